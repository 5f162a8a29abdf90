#pragma once
// The scenario selection: game kind, new or saved game, one entry of the
// list found on disk, and the battle settings (time limit, speed, experience
// per side, four realism switches, the side, aim adjustment). Every choice is
// written at once into the options record; time limit and speed also go to
// the turn engine, the side to the roster. Back, map preview and task force
// leave 0.5 s after the click.
//
// On the network client everything but map, task force and back is disabled
// and the selection the host sent is kept as it is (no list choice, no keys).
// Names from disk and from saves are plain names; a save whose selection is
// not valid clears the selection and disables map and task force.

#include <array>
#include <string>

#include "ui/font.h"
#include "ui/game_window.h"

inline constexpr int GAMESCREEN_MAX_ENTRIES = 100;
inline constexpr int GAMESCREEN_VISIBLE_ROWS = 15;
inline constexpr const char* kCorruptScenarioText =
    "The selected scenario file is corrupt and cannot be used.";
// The client could not follow: it has neither the save nor its folder.
inline constexpr const char* kNetworkSavedMissionText =
    "A saved operation or campaign cannot be played in a network game.";

class GameScreen : public GameWindowClass
{
public:
    GameScreen();
    ~GameScreen() override;
    bool HandleInput(float dt) override;
    void Render() override;
    void Update(float dt) override;
    void Load() override;
    void Unload() override;

    void ScanList();
    // False when a saved selection could not be read (the selection is then empty).
    bool ApplySelection();
    void RefreshSettings();
    void UpdateListButtons();
    void DrawList();
    // What the list pane says when it has no entry: which list is empty and
    // what to do about it (two lines); empty while the list has entries.
    std::array<std::string, 2> EmptyListText() const;
    void OnConnectionLost();
    std::string MakeFileErrorText() const;

    bool leaving = false;
    bool toTaskForce = false;
    bool backRequested = false;
    bool toMap = false;
    float leaveDelay = 0;
    bool isClient = false;
    bool connectionLost = false;
    std::int32_t selectedIndex = 0;
    std::int32_t firstVisible = 0;
    std::int32_t entryCount = 0;
    std::array<std::string, GAMESCREEN_MAX_ENTRIES> entries;
    HB_Util::RefPtr<HB_Util::Font> listFont;

private:
    void RebuildList();
    void MoveSelection(int step);
    bool SendSelection();
    bool selectionUsable_ = true;
};

GameScreen& TheGameScreen();

// The turn-engine values of the choices: 900000, 1800000, 2700000 ms or -1
// for time limits 0-3 (-1 for others); 50, 67, 100 ms for speeds 0-2 (67 else).
std::int32_t TurnEngineTimeLimit(int choice);
std::int32_t TurnEngineMilliseconds(int speed);
// One step of a cycling gadget: the direction turns first at either end.
int CycleState(int state, int last, bool& up);
// Back to "up" for the four cycling gadgets (tests).
void ResetGameScreenDirections();

// The screens the selection leads to: the task-force purchase (set by whoever
// builds it; without one the transition stops at the selection with a debug
// line) and the map preview (the map screen unless set). The multiplayer
// screen is the main menu's choice 2 (the main menu while there is none).
void SetTaskForceScreen(GameWindowClass* screen);
void SetMapScreen(GameWindowClass* screen);
// Runs the scenario's stored console lines before the map is shown (start-up
// installs it; returns the previous one).
using ConsoleLinesRunner = void (*)();
ConsoleLinesRunner SetConsoleLinesRunner(ConsoleLinesRunner runner);

// The local player's side, set when the task-force screen is entered.
extern std::int32_t PlayerSide;
