#pragma once
// The debriefing after a battle (screen id 13): both sides' result levels,
// the losses, the local side's victory text, and the way on: Continue (the
// next battle of an operation or campaign through the task-force screen, else
// the main menu), the soldier records, saving the forces, the result video.
// The records and the video return here, and every return loads the screen
// again from the battle, which stays alive until Continue leaves.
//
// A side without a player, or a level outside 0-4, counts as no result: no
// text, no link, no picture. A link that is not a plain name counts as no next
// scenario. The after-battle phase is asked for only when it is neither
// current nor asked for already, and Continue's event is stamped for every
// phase, so a phase change in flight cannot strand it. A failed save says so
// ("Unable to open <path>") and keeps the old file.

#include <array>
#include <cstdint>
#include <string>

#include "ui/font.h"
#include "ui/game_window.h"

inline constexpr const char* ResultLevelText[5] = {"Major Defeat", "Minor Defeat", "Draw", "Minor Victory",
                                                   "Major Victory"};
inline constexpr const char* kWaitingForContinueText =
    "Waiting for other player.  Pressing cancel will terminate your game";

class DebriefingScreen : public GameWindowClass
{
public:
    DebriefingScreen();
    ~DebriefingScreen() override;
    bool HandleInput(float dt) override;
    void Render() override;
    void Update(float dt) override;
    void Load() override;
    void Unload() override;

    void SetContinueReady() { continueReady = true; }
    void OnConnectionLost();
    // False, with a message box, when the forces could not be written.
    bool SaveForces();
    // The save pop-up's Finish: the typed name becomes the save name unless
    // the save under it fails.
    static void OnSaveNameEntered();

    float transitionTimer = 1.0f;
    int transition = -1;
    bool connectionLost = false;
    bool continueReady = false;
    bool waitBoxShown = false;
    bool continueCommitted = false;
    HB_Util::RefPtr<HB_Util::Font> titleFont;
    HB_Util::RefPtr<HB_Util::Font> textFont;
    std::string victoryText;
    std::string nextScenario;
    std::array<std::string, 6> tallyTexts;
    std::int32_t victoryTextLines = 0;
    std::int32_t victoryTextFirstLine = 0;
    std::array<std::int32_t, 2> sideResult{-1, -1};
};

DebriefingScreen& TheDebriefingScreen();

// The result level of the first player of `side`; -1 when the side has no
// player or the level is outside 0-4.
std::int32_t SideResultLevel(int side);
// A next-scenario link usable as a file name: a plain name (no separator,
// drive colon or "..").
bool IsUsableScenarioLink(const std::string& link);
