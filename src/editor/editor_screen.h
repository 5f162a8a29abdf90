#pragma once
// The scenario editor's screen over EditorDocument: the lists, switches,
// counters, file lists and the map gadget; it turns clicks into document calls
// and draws the document. One instance (TheEditorScreen); the main menu pushes it.
//
// The sector map it edits is the program's map manager; the briefing texts are
// the briefing pop-up's.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_document.h"
#include "ui/font.h"
#include "ui/game_window.h"

inline constexpr std::int32_t EDITOR_ACTION_BRIEFING = 22;
inline constexpr std::int32_t EDITOR_ACTION_EXIT = 57;
enum EditorFileMode : std::int32_t
{
    EDITOR_FILES_NONE = 0,
    EDITOR_FILES_WORLDS = 1,
    EDITOR_FILES_BATTLES = 2,
    EDITOR_FILES_CUSTOM = 3
};

// The screen that replaces the stack when the editor is left; null leaves an
// empty stack (the front end installs the main menu).
using EditorExitScreen = GameWindowClass* (*)();
EditorExitScreen SetEditorExitScreen(EditorExitScreen screen);

class EditorScreen : public GameWindowClass
{
public:
    static constexpr int kGadgets = 60;
    static constexpr int kVisibleRows[3] = {7, 10, 10};
    static constexpr int kFileRows = 6;

    EditorScreen();
    ~EditorScreen() override;
    bool HandleInput(float dt) override;
    void Render() override;
    void Update(float dt) override;
    void Load() override;
    void Unload() override;

    // Names of the files the pattern finds, each cut at its last '.'.
    void FillFileList(const std::string& pattern);
    void SetWorldPicture(const std::string& worldPath);
    void UpdateListCounts();
    // The Save button: the checks, then the save pop-up.
    void Save();

    EditorDocument document;
    HB_Util::RefPtr<HB_Util::Font> font;
    float actionTimer = 1.0f;
    std::int32_t pendingAction = -1;
    std::int32_t listScroll[3] = {0, 0, 0};
    std::int32_t listRows[3] = {0, 0, 0};
    std::vector<std::string> files;
    std::int32_t fileScroll = 0;
    std::int32_t fileMode = EDITOR_FILES_NONE;
    std::int32_t selectedFile = -1;
    HB_Util::RefPtr<HB_Util::Bitmap> territorySquare;
    HB_Util::RefPtr<HB_Util::Bitmap> markers[6];
    HB_Util::RefPtr<HB_Util::Bitmap> labelOverlays[2];

private:
    // The pointer's place at the last pass that painted (x -1: no drag under way).
    int dragX_ = -1, dragY_ = -1;

    void Click(int index, int mouseY);
    void RightClick(int index, int mouseY);
    void PickFile(int row);
    void OpenFileList(std::int32_t mode, const char* pattern);
    void RefreshGadget(int index);
    void RenderLists();
    void RenderSupportCounters();
    void RenderFileList();
    void RenderMap();
    // The territory tools' drag: every sector on the way from the pointer's last
    // place (while the button stayed held over the map) to where it is now.
    void DragPaint(int mouseX, int mouseY);
    void DrawListRow(int row, int x, int y, int count, bool withCount);
};

EditorScreen& TheEditorScreen();
// The save pop-up's finish callback: writes the scenario under the typed name
// and shows either the failure or SavedScenarioText in a message box.
void OnSaveNameChosen();
// The message after a scenario was saved under `name`.
std::string SavedScenarioText(std::string_view name);
