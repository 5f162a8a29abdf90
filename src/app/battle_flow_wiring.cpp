#include "app/battle_flow_wiring.h"

#include "Net/net_screens.h"
#include "app/console.h"
#include "app/loading_view.h"
#include "battle_ui/basic_training_screen.h"
#include "battle_ui/battle_flow_sink.h"
#include "battle_ui/battle_popups.h"
#include "battle_ui/debriefing_screen.h"
#include "battle_ui/in_game_screen.h"
#include "battle_ui/task_force_screen.h"
#include "editor/editor_screen.h"
#include "ui/interface_controller.h"
#include "ui/screens/game_screen.h"
#include "ui/screens/main_menu.h"

namespace
{
void Push(GameWindowClass* screen)
{
    if (InterfaceControllerClass* stack = InterfaceControllerClass::Current()) stack->PushScreen(screen, 0);
}
GameWindowClass* MultiplayerTarget()
{
    GameWindowClass* target = MainMenuTarget(2);
    return target ? target : &TheMainMenuScreen();
}
}  // namespace

void WireBattleFlow()
{
    SetTaskForceScreen(&TheTaskForceScreen());
    SetMainMenuTarget(1, &TheBasicTrainingScreen());
    SetMainMenuTarget(4, &TheEditorScreen());
    SetEditorExitScreen([]() -> GameWindowClass* { return &TheMainMenuScreen(); });
    TaskForceLinks tf;
    tf.consoleLines = &RunConsoleLines;
    tf.startBattle = [](const std::string& name) { return StartBattleShowingProgress(name); };
    tf.backTarget = [](int gameKind, bool network) -> GameWindowClass*
    {
        if (network) return MultiplayerTarget();
        if (gameKind == 3) return &TheBasicTrainingScreen();
        return &TheGameScreen();
    };
    SetTaskForceLinks(tf);

    BattleScreenLinks& links = GetBattleScreenLinks();
    links.pushSurrenderPopUp = [] { Push(&TheSurrenderPopUpScreen()); };
    links.pushBriefing = [] { Push(&TheInGameBriefingScreen()); };
    links.pushDebriefing = [] { Push(&TheDebriefingScreen()); };
    links.pushMultiplayer = [] { Push(MultiplayerTarget()); };
    HB_Net::SetScreenSink(&TheBattleFlowScreenSink());
    // A box's way back to the multiplayer screen lets these screens leave in their own way.
    SetConnectionLostScreen(11, &TheTaskForceScreen(), [] { TheTaskForceScreen().OnConnectionLost(); });
    SetConnectionLostScreen(12, &TheInGameScreen(), [] { TheInGameScreen().OnConnectionLost(); });
    SetConnectionLostScreen(13, &TheDebriefingScreen(), [] { TheDebriefingScreen().OnConnectionLost(); });
}

void UnwireBattleFlow()
{
    HB_Net::SetScreenSink(nullptr);
    for (int id = 11; id <= 13; ++id) SetConnectionLostScreen(id, nullptr, nullptr);
    SetTaskForceLinks({});
    SetTaskForceScreen(nullptr);
    SetMainMenuTarget(1, nullptr);
    SetMainMenuTarget(4, nullptr);
    SetEditorExitScreen(nullptr);
}
