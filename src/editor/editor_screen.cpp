/*
 * Runs the scenario editor as sixty gadgets known by index: Load creates them, Click and
 * RightClick give an index its meaning, and RefreshGadget sets its look from the document.
 * HandleInput walks the indices in order once a pass, so the numbers in these methods must agree.
 * Opening the briefing and leaving the editor go through pendingAction, which shuts out input
 * until Update has carried it out. Saving comes in two halves: Save checks and opens the pop-up,
 * and OnSaveNameChosen writes. The Render methods draw rows from the same tops, row height and
 * scroll offsets that the click code divides by.
 */
#include "editor/editor_screen.h"

#include <algorithm>
#include <cstdlib>

#include "editor/briefing_text_screen.h"
#include "platform/sys/file.h"
#include "platform/sys/path.h"
#include "sai/map_manager.h"
#include "scenario/data_bases.h"
#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "ui/popups/message_box.h"
#include "ui/popups/save_popup.h"
#include "ui/screen_input.h"
#include "view/audio/audio_layer.h"

namespace
{
EditorExitScreen exitScreen = nullptr;

constexpr int kRowHeight = 17;
// Left, top, right, bottom of the available, reserve and force lists. The heights leave a few
// spare pixels below the last row: the first is 120 high for 7 rows of 17, so y = 217 gives row 7,
// which the row checks in Click must turn away.
constexpr HB_Util::Rect kListRects[3] = {{67, 98, 292, 218}, {67, 257, 292, 427}, {67, 492, 292, 664}};
constexpr int kListGadget[3] = {5, 8, 11};
constexpr int kSupportY[9] = {192, 213, 234, 256, 277, 298, 319, 340, 361};

// Puts a new gadget at `index` and gives it its place. With an image it gets that picture for
// state 1, the one SetOn shows for a chosen switch; without one it has state 0 alone, as the lists
// and the map do.
HB_UI::Gadget* Make(EditorScreen& s, HB_UI::Gadget* g, int index, const char* image, HB_Util::Rect r,
                    std::uint32_t imageFlags = 0)
{
    s.SetGadget(g, index);
    if (image)
    {
        g->SetStateImage(1, image, imageFlags);
        g->SetClickSound("ClickD.wav");
    }
    else
    {
        g->SetStateCount(1);
        g->SetState(0);
    }
    g->SetRect(r);
    return g;
}

// Makes a switch follow the document: the chosen one shows state 1 and is disabled while it stays
// chosen, and the others of its group are enabled. The state is locked first, so the look comes
// from here.
void SetOn(HB_UI::Gadget* g, bool on)
{
    if (!g) return;
    g->stateLocked = true;
    g->SetState(on ? 1 : 0);
    g->SetEnabled(!on);
}

// The cast is unchecked: index 59 must hold the TextEdit that Load puts there, so this is for use
// after Load.
HB_UI::TextEdit* PointsField(EditorScreen& s)
{
    return static_cast<HB_UI::TextEdit*>(s.GetGadget(59));
}
}  // namespace

// Hands back the former function, so a caller can put it back later. Update calls the function
// only when the editor is left, so it may be set at any time before that.
EditorExitScreen SetEditorExitScreen(EditorExitScreen screen)
{
    const EditorExitScreen old = exitScreen;
    exitScreen = screen;
    return old;
}

// Built on the first call, which also brings up the briefing screen, because the constructor
// passes that screen's texts to the document.
EditorScreen& TheEditorScreen()
{
    static EditorScreen screen;
    return screen;
}

void OnSaveNameChosen()
{
    EditorScreen& editor = TheEditorScreen();
    const std::string name = TheSavePopup().saveName;
    if (!editor.document.WriteScenario(name))
        ShowMessageBox(editor.document.message, MSGBOX_OK, nullptr, nullptr);
    else
        // Says it worked and where a player finds the battle to play it.
        ShowMessageBox(SavedScenarioText(name), MSGBOX_OK, nullptr, nullptr);
}

// The wording names the menu path to the saved battle, so it has to change if those menu entries
// do.
std::string SavedScenarioText(std::string_view name)
{
    return "Saved as " + std::string(name) + ". Play it from PLAY: BATTLE, SAVED GAME.";
}

EditorScreen::EditorScreen()
    : GameWindowClass(false), document(SAI::MapManager(), TheBriefingTextScreen().texts)
{
    flags = SCREEN_FLAG_OPAQUE | SCREEN_FLAG_SHOW_CURSOR;
}

// The qualified name says outright which Unload runs: during destruction a virtual call would not
// reach a derived class anyway.
EditorScreen::~EditorScreen()
{
    if (loaded) EditorScreen::Unload();
}

void EditorScreen::Load()
{
    if (loaded) return;
    GameWindowClass::Load();
    document.Load();
    font = HB_Util::Font::Load("Times_AA_14");
    actionTimer = 1.0f;
    // An action left pending would make HandleInput turn away all input, so each load starts with
    // none.
    pendingAction = -1;
    SetBackground(0, "Editor\\Editor_Screen.bmp", 0);
    if (HB_Util::Bitmap* b = GetBackground(0))
    {
        b->DestRect = HB_Util::Rect{0, 0, 1024, 768};
        b->TilesDirty = true;
    }
    // The third button sits one pixel further right: 129 + 81 * 2 + 1 = 292, which lines its right
    // edge up with the lists below.
    for (int i = 0; i < 3; ++i)
        Make(*this, new HB_UI::Switch(), i, "Gizmos\\Editor_Button.bmp",
             {67 + 81 * i + (i == 2 ? 1 : 0), 56, 129 + 81 * i + (i == 2 ? 1 : 0), 78});
    for (int l = 0; l < 3; ++l)
    {
        // Each list takes three indices in a row: up arrow, down arrow, rows. That gives 3, 4, 5
        // for the available groups, 6, 7, 8 for the reserve and 9, 10, 11 for the force, and Click
        // gets the list back by dividing by 3.
        const int up = 3 + 3 * l;
        const int top = l == 0 ? 120 : l == 1 ? 332 : 567;
        Make(*this, new HB_UI::Button(), up, "Gizmos\\Up_Arrow_1.bmp", {26, top, 44, top + 33});
        Make(*this, new HB_UI::Button(), up + 1, "Gizmos\\Down_Arrow_1.bmp", {26, top + 45, 44, top + 78});
        Make(*this, new HB_UI::Gadget(), kListGadget[l], nullptr, kListRects[l]);
    }
    // From here the order within a group is the value stored in the document: index minus 12 is
    // the side, minus 14 the supply status, minus 17 the weather.
    Make(*this, new HB_UI::Switch(), 12, "Gizmos\\Allied_Select.bmp", {324, 67, 454, 94});
    Make(*this, new HB_UI::Switch(), 13, "Gizmos\\Axis_Select.bmp", {324, 102, 454, 129});
    for (int i = 0; i < 3; ++i)
        Make(*this, new HB_UI::Switch(), 14 + i, "Gizmos\\Editor_but_1.bmp",
             {403, 454 + 36 * i, 449, 471 + 36 * i});
    for (int i = 0; i < 5; ++i)
        Make(*this, new HB_UI::Switch(), 17 + i, "Gizmos\\Editor_but_1.bmp",
             {317 + 47 * i, 657, 363 + 47 * i, 674});
    Make(*this, new HB_UI::Button(), 22, "Gizmos\\Editor_but_1.bmp", {476, 719, 522, 736});
    const char* tools[6] = {"Gizmos\\VL_A1.bmp", "Gizmos\\VL_A2.bmp", "Gizmos\\VL_X1.bmp",
                            "Gizmos\\VL_X2.bmp", "Gizmos\\VL_N1.bmp", "Gizmos\\VL_N2.bmp"};
    // The territory tools wear the major locations' pictures: colour-keyed, a chosen
    // tool lights its button's own label ("X", not "X1") where the picture is black.
    constexpr std::uint32_t kKeyed = 8;
    for (int i = 0; i < 6; ++i)
        Make(*this, new HB_UI::Switch(), 23 + i, tools[i], {562 + 37 * i, 24, 590 + 37 * i, 52}, kKeyed);
    // These three reuse pictures 0, 2 and 4 of the table and become map tools 6 to 8, the ones
    // HandleInput lets paint by dragging.
    for (int i = 0; i < 3; ++i)
        Make(*this, new HB_UI::Switch(), 29 + i, tools[2 * i], {870 + 44 * i, 25, 898 + 44 * i, 53}, kKeyed);
    // The plus button of counter k is even (32 + 2k) and its minus button odd (33 + 2k); Click and
    // RefreshGadget tell them apart by that parity.
    for (int k = 0; k < 9; ++k)
    {
        const int y = kSupportY[k];
        Make(*this, new HB_UI::Button(), 32 + 2 * k, "Gizmos\\Plus_Down.bmp", {387, y, 410, y + 17});
        Make(*this, new HB_UI::Button(), 33 + 2 * k, "Gizmos\\Minus_Down.bmp", {410, y, 433, y + 17})
            ->SetEnabled(false);
    }
    // The file list and its arrows stay disabled until OpenFileList fills the list, and Save until
    // PickFile has taken a file.
    Make(*this, new HB_UI::Gadget(), 50, nullptr, {606, 615, 927, 717})->SetEnabled(false);
    Make(*this, new HB_UI::Button(), 51, "Gizmos\\Up_Arrow_1.bmp", {568, 638, 586, 671})->SetEnabled(false);
    Make(*this, new HB_UI::Button(), 52, "Gizmos\\Down_Arrow_1.bmp", {568, 683, 586, 716})->SetEnabled(false);
    Make(*this, new HB_UI::Button(), 53, "Gizmos\\Editor_Save.bmp", {943, 710, 997, 732})->SetEnabled(false);
    Make(*this, new HB_UI::Button(), 54, "Gizmos\\Editor_Load.bmp", {943, 681, 997, 703});
    Make(*this, new HB_UI::Button(), 55, "Gizmos\\Editor_Saved.bmp", {943, 651, 997, 673});
    Make(*this, new HB_UI::Button(), 56, "Gizmos\\Editor_New.bmp", {943, 620, 997, 642});
    Make(*this, new HB_UI::Button(), 57, "Gizmos\\Editor_Exit.bmp", {26, 722, 80, 744});
    Make(*this, new HB_UI::Gadget(), 58, nullptr,
         {EditorDocument::kMapLeft, EditorDocument::kMapTop, EditorDocument::kMapRight,
          EditorDocument::kMapBottom});
    territorySquare = new HB_Util::Bitmap("Editor\\whitebox.bmp", 0);
    // Half transparent, so the map picture shows through the territory colour. RenderMap moves and
    // recolours this one bitmap for each owned sector.
    territorySquare->alpha = 0.5f;
    const char* markerFiles[6] = {"Gizmos\\Allied_VL_Major.bmp",  "Gizmos\\Allied_VL_Minor.bmp",
                                  "Gizmos\\Axis_VL_Major.bmp",    "Gizmos\\Axis_VL_Minor.bmp",
                                  "Gizmos\\Neutral_VL_Major.bmp", "Gizmos\\Neutral_VL_Minor.bmp"};
    // The order is holder times two, plus one for the minor location; RenderMap computes its index
    // the same way.
    for (int i = 0; i < 6; ++i) markers[i] = new HB_Util::Bitmap(markerFiles[i], 0);
    // Drawn over the background's support labels only while side 1 is being edited.
    labelOverlays[0] = new HB_Util::Bitmap("Editor\\Arty_Support_Swap.bmp", 0);
    labelOverlays[0]->DestRect = {322, 191, 379, 275};
    labelOverlays[1] = new HB_Util::Bitmap("Editor\\Air_Support_Swap.bmp", 0);
    labelOverlays[1]->DestRect = {323, 296, 380, 380};
    auto* points = new HB_UI::TextEdit();
    SetGadget(points, 59);
    points->SetFont("Times_AA_14");
    // Seven digits at most, so the largest entry is 9999999, which fits a 32-bit integer.
    points->SetMaxLength(7);
    points->SetFontScale(0.8f);
    points->SetColor(0, 0, 0, 255);
    points->SetAlignment(1);
    points->SetAllowedCharacters("0123456789");
    points->SetRect(180, 723, 250, 741);
    points->SetText("0", true);
    for (int i = 0; i < 3; ++i) listScroll[i] = 0;
    files.clear();
    fileScroll = 0;
    fileMode = EDITOR_FILES_NONE;
    selectedFile = -1;
    SetWorldPicture("");
    UpdateListCounts();
    // Comes after all the gadgets exist and the document is loaded, since it sets switches and
    // support buttons from the document's values.
    for (int i = 0; i < kGadgets; ++i) RefreshGadget(i);
    StartFade(false, 0.4f);
    loaded = true;
}

// Also shuts down the map manager, which is shared with the rest of the program, so the sector map
// does not outlive the editor's stay on screen. Setting the RefPtrs to null gives up this screen's
// hold on the font and bitmaps.
void EditorScreen::Unload()
{
    if (!loaded) return;
    GameWindowClass::Unload();
    SAI::MapManager().Shutdown();
    font = nullptr;
    territorySquare = nullptr;
    for (auto& m : markers) m = nullptr;
    for (auto& l : labelOverlays) l = nullptr;
    document.ClearGroupLists();
    document.world_path.clear();
    files.clear();
    for (int i = 0; i < 3; ++i) listScroll[i] = listRows[i] = 0;
    fileScroll = 0;
    selectedFile = -1;
    fileMode = EDITOR_FILES_NONE;
}

// Caches the row counts that limit the down arrows in Click. It must run after anything that
// changes a list, the side or the category. It leaves listScroll alone; Click zeroes that itself
// when the side or category changes.
void EditorScreen::UpdateListCounts()
{
    const int side = document.current_side, cat = document.category;
    listRows[0] = static_cast<int>(document.Available(side, cat).size());
    listRows[1] = document.Reserve(side, cat).GetSize();
    listRows[2] = document.Force(side, cat).GetSize();
}

// The extension is dropped for display, and PickFile adds ".scn" again when it builds a scenario's
// path.
void EditorScreen::FillFileList(const std::string& pattern)
{
    files.clear();
    fileScroll = 0;
    for (const std::string& name : sys::FindFiles(pattern))
    {
        const std::size_t dot = name.rfind('.');
        files.push_back(dot == std::string::npos ? name : name.substr(0, dot));
    }
}

// Finds the picture by the world's bare name: "models\\world\\abc.wld" gives
// "Menus\\Editor\\abc.bmp". Without a separator find_last_of returns npos, and npos + 1 wraps to
// 0, so the whole string is kept. A negative file size counts as no picture.
void EditorScreen::SetWorldPicture(const std::string& worldPath)
{
    HB_UI::Gadget* map = GetGadget(58);
    if (!map) return;
    std::string name = worldPath.substr(worldPath.find_last_of("\\/") + 1);
    name = name.substr(0, name.rfind('.'));
    const std::string picture = "Menus\\Editor\\" + name + ".bmp";
    if (!worldPath.empty() && sys::FileSize(picture) >= 0)
        map->SetStateImage(0, picture, 0);
    else
        map->SetStateImage(0, "", 0);
}

void EditorScreen::OpenFileList(std::int32_t mode, const char* pattern)
{
    // Pressing the button of the list that is already open changes nothing, so its scroll position
    // and selection survive.
    if (fileMode == mode) return;
    fileMode = mode;
    FillFileList(pattern);
    // The arrows are switched on only when there are more files than the six visible rows.
    const bool scroll = files.size() > static_cast<std::size_t>(kFileRows);
    if (scroll)
    {
        GetGadget(51)->SetEnabled(true);
        GetGadget(52)->SetEnabled(true);
    }
    GetGadget(50)->SetEnabled(true);
    selectedFile = -1;
}

// Turns a clicked row into a file and loads it as the open list's mode demands. Rows past the end
// of the list are ignored, so a click below a short list does nothing.
void EditorScreen::PickFile(int row)
{
    if (fileMode == EDITOR_FILES_NONE || row < 0 || row >= kFileRows) return;
    const int index = fileScroll + row;
    if (index < 0 || index >= static_cast<int>(files.size())) return;
    selectedFile = index;
    const std::string& name = files[static_cast<std::size_t>(index)];
    if (fileMode == EDITOR_FILES_WORLDS)
    {
        // When the world cannot be taken, the list stays open with the chosen row in red, and Save
        // keeps the state it had.
        if (!document.PickWorld(name)) return;
        SetWorldPicture(document.world_path);
    }
    else
    {
        if (name.empty()) return;
        // These folders must match the search patterns Click passes to OpenFileList, or the listed
        // names would not lead back to their files.
        const char* folder =
            fileMode == EDITOR_FILES_BATTLES ? "game\\battles\\" : "game\\save\\custombattles\\";
        if (document.ReadScenario(folder + name + ".scn"))
        {
            SetWorldPicture(document.world_path);
            // RefreshGadget only carries text from the field to the document, never a fresh value
            // the other way, so the loaded points have to be put into the field here.
            PointsField(*this)->SetText(std::to_string(document.purchase_points[document.current_side]),
                                        true);
        }
        UpdateListCounts();
    }
    fileMode = EDITOR_FILES_NONE;
    for (int g : {50, 51, 52}) GetGadget(g)->SetEnabled(false);
    // Undoes what the New button did: saving and the briefing are open again now that a file has
    // been taken.
    GetGadget(53)->SetEnabled(true);
    GetGadget(22)->SetEnabled(true);
}

// Nothing is written here: the name is not known until the pop-up calls OnSaveNameChosen. The old
// name is cleared and the callback set before the pop-up is pushed.
void EditorScreen::Save()
{
    std::string failure;
    if (!document.CheckBeforeSave(failure))
    {
        ShowMessageBox(failure, MSGBOX_OK, nullptr, nullptr);
        return;
    }
    SavePopupScreen& popup = TheSavePopup();
    popup.saveName.clear();
    popup.finishCallback = &OnSaveNameChosen;
    if (InterfaceControllerClass* stack = InterfaceControllerClass::Current()) stack->PushScreen(&popup, 0);
    // Hides the file list. Its gadget may still be enabled, but PickFile ignores clicks while the
    // mode is none.
    fileMode = EDITOR_FILES_NONE;
}

// Carries out a left click on gadget `index`; mouseY matters only for the lists, where it picks
// the row. Index 11, the force list, has no branch, because groups leave it by right click.
void EditorScreen::Click(int index, int mouseY)
{
    EditorDocument& d = document;
    const int side = d.current_side, cat = d.category;
    // Whole rows down from the list's top: y = 300 in the reserve list gives (300 - 257) / 17 = 2,
    // the third visible row. Adding the scroll offset gives the entry.
    auto rowAt = [mouseY](int list) { return (mouseY - kListRects[list].top) / kRowHeight; };
    if (index <= 2)
    {
        if (d.category != index)
        {
            d.category = index;
            for (int& s : listScroll) s = 0;
            UpdateListCounts();
        }
    }
    else if (index == 3 || index == 6 || index == 9)
    {
        int& s = listScroll[(index - 3) / 3];
        if (s > 0) --s;
    }
    else if (index == 4 || index == 7 || index == 10)
    {
        const int l = (index - 4) / 3;
        // Stops when the last row is in view: 12 reserve rows with 10 visible allow a scroll of 2.
        // For a short list the limit is negative, so it never scrolls.
        if (listScroll[l] < listRows[l] - kVisibleRows[l]) ++listScroll[l];
    }
    else if (index == 5)
    {
        const int row = rowAt(0);
        const std::vector<int>& avail = d.Available(side, cat);
        const int entry = listScroll[0] + row;
        if (row < kVisibleRows[0] && entry >= 0 && entry < static_cast<int>(avail.size()))
            d.AddReserveGroup(avail[static_cast<std::size_t>(entry)]);
        UpdateListCounts();
    }
    else if (index == 8)
    {
        const int row = rowAt(1), entry = listScroll[1] + row;
        if (row < kVisibleRows[1] && entry >= 0 && entry < d.Reserve(side, cat).GetSize())
            d.MoveReserveToForce(d.Reserve(side, cat).GetEntry(entry).type);
        UpdateListCounts();
    }
    else if (index == 12 || index == 13)
    {
        if (side != index - 12)
        {
            d.current_side = index - 12;
            for (int& s : listScroll) s = 0;
            UpdateListCounts();
            // If the points field has focus, RefreshGadget(59) stores its text under the current
            // side later in this same pass. Without the new text here, the old side's points would
            // be written to the new side.
            PointsField(*this)->SetText(std::to_string(d.purchase_points[d.current_side]), true);
        }
    }
    else if (index >= 14 && index <= 16)
        d.supply_status[side] = index - 14;
    else if (index >= 17 && index <= 21)
        d.weather = index - 17;
    else if (index == 22)
    {
        pendingAction = EDITOR_ACTION_BRIEFING;
        // A zero timer lets the next Update open the briefing at once; there is no fade to wait
        // for.
        actionTimer = 0;
    }
    else if (index >= 23 && index <= 31)
        d.map_tool = index - 23;
    else if (index >= 32 && index <= 49)
        d.StepSupport(side, (index - 32) / 2, index % 2 == 0 ? 1 : -1);
    else if (index == 50)
        PickFile((mouseY - 615) / kRowHeight);
    else if (index == 51)
    {
        if (fileScroll > 0) --fileScroll;
    }
    else if (index == 52)
    {
        // The size is made an int before the subtraction. With 4 files the limit is then -2 and
        // nothing scrolls, where unsigned arithmetic would wrap to a huge limit.
        if (fileScroll < static_cast<int>(files.size()) - kFileRows) ++fileScroll;
    }
    else if (index == 53)
        Save();
    else if (index == 54)
        OpenFileList(EDITOR_FILES_BATTLES, "game\\battles\\*.scn");
    else if (index == 55)
        OpenFileList(EDITOR_FILES_CUSTOM, "game\\save\\custombattles\\*.scn");
    else if (index == 56)
    {
        // OpenFileList would return by itself here, but the clearing below would still run;
        // leaving early keeps a second press from repeating it.
        if (fileMode == EDITOR_FILES_WORLDS) return;
        OpenFileList(EDITOR_FILES_WORLDS, "models\\world\\*.wld");
        // No saving or briefing until PickFile has taken a world, since the lines below empty the
        // scenario's world, texts, points and support.
        GetGadget(53)->SetEnabled(false);
        GetGadget(22)->SetEnabled(false);
        d.world_path.clear();
        SetWorldPicture("");
        d.LoadDefaultVictoryTexts();
        d.purchase_points[0] = d.purchase_points[1] = 0;
        PointsField(*this)->SetText("0", true);
        d.ClearSupportCounters();
    }
    else if (index == 57)
    {
        pendingAction = EDITOR_ACTION_EXIT;
        // Longer than the 0.4 second fade, so the screen is dark before Update empties the stack.
        actionTimer = 0.5f;
        StartFade(true, 0.4f);
    }
    else if (index == 58)
    {
        int column = 0, row = 0;
        if (d.WorldLoaded() && EditorDocument::MouseToSector(CurrentScreenInput().mouseX,
                                                             CurrentScreenInput().mouseY, column, row))
            d.PlaceVictoryLocation(column, row);
    }
}

// The way back for groups: a right click in the force list returns one to the reserve, and one in
// the reserve list removes it. Other gadgets ignore the right button.
void EditorScreen::RightClick(int index, int mouseY)
{
    EditorDocument& d = document;
    const int side = d.current_side, cat = d.category;
    if (index != 8 && index != 11) return;
    const int l = index == 8 ? 1 : 2;
    const int row = (mouseY - kListRects[l].top) / kRowHeight, entry = listScroll[l] + row;
    const SAI::GroupList& list = l == 1 ? d.Reserve(side, cat) : d.Force(side, cat);
    if (row < kVisibleRows[l] && entry >= 0 && entry < list.GetSize())
    {
        // Read before the calls below, which change the very list the entry is in.
        const int type = list.GetEntry(entry).type;
        if (l == 1)
            d.RemoveReserveGroup(type);
        else
            d.MoveForceToReserve(type);
    }
    UpdateListCounts();
}

// Brings one gadget into line with the document. The points field works the other way round: while
// it has focus, its text is stored in the document.
void EditorScreen::RefreshGadget(int index)
{
    HB_UI::Gadget* g = GetGadget(index);
    if (!g) return;
    const EditorDocument& d = document;
    const int side = d.current_side;
    if (index <= 2)
        SetOn(g, d.category == index);
    else if (index == 12 || index == 13)
        SetOn(g, side == index - 12);
    else if (index >= 14 && index <= 16)
        SetOn(g, d.supply_status[side] == index - 14);
    else if (index >= 17 && index <= 21)
        SetOn(g, d.weather == index - 17);
    else if (index >= 23 && index <= 31)
        SetOn(g, d.map_tool == index - 23);
    else if (index >= 32 && index <= 49)
    {
        const int value = d.support[side][(index - 32) / 2];
        // Plus goes dead at the counter's maximum and minus at zero, which keeps clicks within the
        // range.
        g->SetEnabled(index % 2 == 0 ? value < EditorDocument::kCounterMax : value > 0);
    }
    else if (index == 59 && g->focused)
    {
        auto* field = static_cast<HB_UI::TextEdit*>(g);
        document.SetPurchasePointsText(side, field->GetText());
        const std::string shown = std::to_string(document.purchase_points[side]);
        // Shows what was really stored: "007" never equals the text of a number, so it is
        // replaced. The comparison avoids resetting text that is already right.
        if (shown != field->GetText()) field->SetText(shown, false);
    }
}

// Gives way entirely during a fade or a pending action. Otherwise each gadget is handled and then
// refreshed in index order, so a click on switch 13 updates switch 12 only on the next pass.
bool EditorScreen::HandleInput(float dt)
{
    if (IsFading() || pendingAction != -1) return false;
    const bool base = GameWindowClass::HandleInput(dt);
    const ScreenInputRecord& in = CurrentScreenInput();
    for (int i = 0; i < kGadgets; ++i)
    {
        HB_UI::Gadget* g = GetGadget(i);
        if (g && g->clicked)
            Click(i, in.mouseY);
        else if (g && g->rightClicked)
            RightClick(i, in.mouseY);
        else if (g && i == 58 && document.WorldLoaded() && g->hover && in.IsMouseButtonDown(0) &&
                 document.map_tool >= 6)
            DragPaint(in.mouseX, in.mouseY);
        else if (i == 58)
            dragX_ = dragY_ = -1;
        RefreshGadget(i);
    }
    return base;
}

void EditorScreen::DragPaint(int mouseX, int mouseY)
{
    // The pointer is read once a pass: a quick drag jumps several sectors between
    // two reads, and each one it crossed is claimed, in the order crossed.
    const int fromX = dragX_ >= 0 ? dragX_ : mouseX, fromY = dragX_ >= 0 ? dragY_ : mouseY;
    // One step per pixel of the longer axis, so no step moves more than a pixel either way. From
    // (100, 100) to (110, 104) there are 10 steps, and step 5 tests (105, 102).
    const int steps = std::max(std::abs(mouseX - fromX), std::abs(mouseY - fromY));
    // The `s == 1` part gives a pointer that has not moved one pass; steps is then 0, and the
    // tests inside avoid dividing by it.
    for (int s = 1; s <= steps || s == 1; ++s)
    {
        const int x = steps ? fromX + (mouseX - fromX) * s / steps : mouseX;
        const int y = steps ? fromY + (mouseY - fromY) * s / steps : mouseY;
        int column = 0, row = 0;
        if (EditorDocument::MouseToSector(x, y, column, row)) document.PaintTerritory(column, row);
    }
    dragX_ = mouseX;
    dragY_ = mouseY;
}

void EditorScreen::Update(float dt)
{
    GameWindowClass::Update(dt);
    update_music();
    if (pendingAction == -1) return;
    actionTimer -= dt;
    if (actionTimer > 0) return;
    const std::int32_t action = pendingAction;
    // Cleared before acting, so the action runs once and input is accepted again even when there
    // is no screen stack.
    pendingAction = -1;
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    if (!stack) return;
    if (action == EDITOR_ACTION_BRIEFING)
        stack->PushScreen(&TheBriefingTextScreen(), 0);
    else if (action == EDITOR_ACTION_EXIT)
    {
        // Empties the whole stack, this screen included, before the replacement goes on.
        while (stack->PopScreen())
        {
        }
        if (exitScreen)
            if (GameWindowClass* next = exitScreen()) stack->PushScreen(next, 0);
    }
}

// `row` is an index into the group data base, not a place on screen. A group without data leaves
// its line blank, and the rows below keep their places.
void EditorScreen::DrawListRow(int row, int x, int y, int count, bool withCount)
{
    if (!font || !Group_data_base || !Group_data_base->at(row)) return;
    font->DrawText(group_row_name(row), x, y, 0.67f, 0);
    font->DrawText(std::to_string(SAI::GroupList::GetGroupPrice(row)), 252, y, 0.67f, 1);
    if (withCount) font->DrawText(std::to_string(count), 282, y, 0.67f, 1);
}

void EditorScreen::RenderLists()
{
    if (!font) return;
    // The font's colour is shared state. Render draws the two cost totals right after this method
    // and relies on the black set here.
    font->red = font->green = font->blue = 0;
    font->alpha = 255;
    const int side = document.current_side, cat = document.category;
    const std::vector<int>& avail = document.Available(side, cat);
    for (int i = 0; i < kVisibleRows[0] && listScroll[0] + i < static_cast<int>(avail.size()); ++i)
        DrawListRow(avail[static_cast<std::size_t>(listScroll[0] + i)], 67, 98 + kRowHeight * i, 0, false);
    for (int l = 1; l < 3; ++l)
    {
        SAI::GroupList copy;
        copy.Assign(l == 1 ? document.Reserve(side, cat) : document.Force(side, cat));
        for (int j = 0; j < kVisibleRows[l] && listScroll[l] + j < copy.GetSize(); ++j)
        {
            const SAI::GroupListEntry e = copy.GetEntry(listScroll[l] + j);
            DrawListRow(e.type, 67, kListRects[l].top + kRowHeight * j, e.count, true);
        }
    }
}

void EditorScreen::RenderSupportCounters()
{
    if (!font) return;
    font->red = font->green = font->blue = 205;
    // The step of 21 follows kSupportY closely enough to keep each number beside its buttons:
    // counter 3 is drawn at 257, its buttons start at 256.
    for (int k = 0; k < 9; ++k)
        font->DrawText(std::to_string(document.support[document.current_side][k]), 451, 194 + 21 * k, 0.75f,
                       1);
}

void EditorScreen::RenderFileList()
{
    if (!font) return;
    for (int i = 0; i < kFileRows && fileScroll + i < static_cast<int>(files.size()); ++i)
    {
        const bool picked = fileScroll + i == selectedFile;
        font->red = picked ? 255 : 0;
        font->green = font->blue = 0;
        font->DrawText(files[static_cast<std::size_t>(fileScroll + i)], 606, 615 + kRowHeight * i, 0.67f, 0);
    }
}

void EditorScreen::RenderMap()
{
    if (!territorySquare) return;
    constexpr int L = EditorDocument::kMapLeft, T = EditorDocument::kMapTop, P = EditorDocument::kMapPixels;
    constexpr int N = EditorDocument::kMapSectors;
    for (const SAI::SectorCell& c : SAI::MapManager().GetSectors())
    {
        if (c.owner == 0 || c.owner == 1)
        {
            // Multiplying before dividing makes one sector's right edge the next one's left edge,
            // even when a sector is not a whole number of pixels. With 100 pixels for 8 sectors,
            // the first would span 0 to 12 and the second 12 to 25.
            territorySquare->DestRect = {L + P * c.X / N, T + P * c.Y / N, L + P * (c.X + 1) / N,
                                         T + P * (c.Y + 1) / N};
            territorySquare->red = c.owner == 0 ? 0 : 255;
            territorySquare->green = 0;
            territorySquare->blue = c.owner == 0 ? 255 : 0;
            territorySquare->TilesDirty = true;
            territorySquare->Draw(0);
        }
        if (c.holder >= 0 && c.holder <= 2 && (c.points == 4 || c.points == 2))
        {
            // Holder 1 with 2 points gives 1 * 2 + 1 = 3, the minor Axis marker. Sectors with
            // other point values get none.
            HB_Util::Bitmap* m = markers[c.holder * 2 + (c.points == 4 ? 0 : 1)].Get();
            if (!m) continue;
            // The sector's centre; half a sector is added before the division so that less is lost
            // to rounding.
            const int x = L + (P * c.X + P / 2) / N, y = T + (P * c.Y + P / 2) / N;
            m->DestRect = c.points == 4 ? HB_Util::Rect{x - 11, y - 7, x + 11, y + 6}
                                        : HB_Util::Rect{x - 8, y - 5, x + 8, y + 4};
            m->TilesDirty = true;
            m->Draw(0);
        }
    }
}

void EditorScreen::Render()
{
    GameWindowClass::Render();
    if (document.current_side == 1)
        for (auto& l : labelOverlays)
            if (l && l->IsLoaded()) l->Draw(0);
    if (document.WorldLoaded()) RenderMap();
    if (fileMode != EDITOR_FILES_NONE) RenderFileList();
    RenderLists();
    if (font)
    {
        font->DrawText(std::to_string(document.GetReserveCost(document.current_side)), 291, 451, 0.67f, 1);
        font->DrawText(std::to_string(document.GetForceCost(document.current_side)), 291, 686, 0.67f, 1);
    }
    RenderSupportCounters();
    // Last, so that the fade covers everything drawn above.
    RenderFade();
}
