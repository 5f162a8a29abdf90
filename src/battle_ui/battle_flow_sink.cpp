/*
 * Passes the turn engine's calls on to the screens a battle goes through: task force, battle and
 * debriefing. The sink keeps no state of its own; the call decides which screen receives it,
 * except that a lost connection is sent by CurrentScreenId. The end-of-battle barrier and the
 * fade-in are dropped when the battle screen is not loaded.
 */
#include "battle_ui/battle_flow_sink.h"

#include <string>

#include "Net/game_events.h"
#include "Net/net_manager.h"
#include "battle_ui/debriefing_screen.h"
#include "battle_ui/in_game_screen.h"
#include "battle_ui/task_force_screen.h"
#include "ui/popups/message_box.h"
#include "ui/screen_id.h"

BattleFlowScreenSink& TheBattleFlowScreenSink()
{
    static BattleFlowScreenSink sink;
    return sink;
}

void BattleFlowScreenSink::ReturnToMultiplayerScreen()
{
    // Ids 11, 12 and 13 are task force, battle and debriefing; other ids go to the base class. A
    // task-force or battle screen that is not loaded gets no call.
    if (CurrentScreenId == 11 && TheTaskForceScreen().loaded) TheTaskForceScreen().OnConnectionLost();
    if (CurrentScreenId == 12 && TheInGameScreen().loaded) TheInGameScreen().OnConnectionLost();
    // The records and the video leave CurrentScreenId at 13: the debriefing takes it when shown again.
    if (CurrentScreenId == 13) TheDebriefingScreen().OnConnectionLost();
    if (CurrentScreenId < 11 || CurrentScreenId > 13) InterfaceScreenSink::ReturnToMultiplayerScreen();
}

void BattleFlowScreenSink::SetRemoteTaskForce(const SAI::GroupList& available, const SAI::GroupList& chosen,
                                              std::int32_t points)
{
    // False means the force was refused; only then is the session closed, before a box tells the
    // player, whose OK leads to the multiplayer screen.
    if (TheTaskForceScreen().SetRemoteTaskForce(available, chosen, points)) return;
    // A force outside the rules is a data mismatch: the game ends here.
    if (HB_Net::NetManager* engine = HB_Net::GetNetManager()) engine->CloseSession();
    ShowMessageBox(HB_Net::kDataMismatchText, HB_Net::kButtonOk, HB_Net::BoxAction::ReturnToMultiplayerScreen,
                   HB_Net::BoxAction::None);
}

void BattleFlowScreenSink::SetTaskForcesReady()
{
    TheTaskForceScreen().SetTaskForcesReady();
}

void BattleFlowScreenSink::SetDataLoadedReady()
{
    TheTaskForceScreen().SetDataLoadedReady();
}

bool BattleFlowScreenSink::IsBattleScreenLoaded() const
{
    return TheInGameScreen().loaded;
}

void BattleFlowScreenSink::SetEndBattleReady()
{
    if (IsBattleScreenLoaded()) TheInGameScreen().SetEndBattleReady();
}

void BattleFlowScreenSink::SetBattleOver()
{
    TheInGameScreen().SetBattleOver();
}

void BattleFlowScreenSink::StartFadeIn()
{
    if (IsBattleScreenLoaded()) TheInGameScreen().StartFadeIn();
}

void BattleFlowScreenSink::SetContinueReady()
{
    TheDebriefingScreen().SetContinueReady();
}
