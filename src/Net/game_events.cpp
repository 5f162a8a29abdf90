#include "Net/game_events.h"

#include <new>

#include "Net/data_check.h"
#include "Net/net_manager.h"
#include "Net/net_screens.h"
#include "sai/player_manager.h"
#include "scenario/scenario.h"
#include "util/options.h"

namespace HB_Net
{

#define HB_NET_EVENT_BASICS(ClassName)                                                  \
    const HB_Util::ClassDescriptor ClassName::ClassInfo{&Event::ClassInfo, #ClassName}; \
    void ClassName::Execute()                                                           \
    {                                                                                   \
        Handle##ClassName(this);                                                        \
    }

HB_NET_EVENT_BASICS(EventStartGame)
HB_NET_EVENT_BASICS(EventPauseGame)
HB_NET_EVENT_BASICS(EventUnpauseGame)
HB_NET_EVENT_BASICS(EventSurrender)
HB_NET_EVENT_BASICS(EventHostToScenario)
HB_NET_EVENT_BASICS(EventProceedToTaskForce)
HB_NET_EVENT_BASICS(EventEndGame)
HB_NET_EVENT_BASICS(EventDataLoaded)
HB_NET_EVENT_BASICS(EventStartInGameFade)
HB_NET_EVENT_BASICS(EventPlayerQuit)
HB_NET_EVENT_BASICS(EventClientCanceled)
HB_NET_EVENT_BASICS(EventFileMismatch)
HB_NET_EVENT_BASICS(EventFileMissing)
HB_NET_EVENT_BASICS(EventPhaseChange)
HB_NET_EVENT_BASICS(EventEndBattle)
HB_NET_EVENT_BASICS(EventContinueOp)
HB_NET_EVENT_BASICS(EventGameFull)

#undef HB_NET_EVENT_BASICS

namespace
{
constexpr int kBarrierCount = static_cast<int>(Barrier::Count);
bool barrierFlags[kBarrierCount][2] = {};
// The phase each player asked for in its pending phase change.
std::int32_t phaseAsked[2] = {kPhaseNone, kPhaseNone};

SessionLink* LinkOrNull()
{
    NetManager* engine = GetNetManager();
    return engine ? &engine->Link() : nullptr;
}

bool IsNetworkGame()
{
    SessionLink* link = LinkOrNull();
    return link && link->IsNetworkGame();
}

int LocalIndex()
{
    SessionLink* link = LinkOrNull();
    return link ? link->GetLocalPlayerIndex() : 0;
}

bool IsTransportConnected()
{
    SessionLink* link = LinkOrNull();
    return link && link->IsConnected();
}

bool IsConnectedClient()
{
    NetManager* engine = GetNetManager();
    return engine && engine->IsConnectedClient();
}

// Also when only the engine still thinks it is connected: the session must end either way.
void CloseSessionIfConnected()
{
    NetManager* engine = GetNetManager();
    if (engine && (IsTransportConnected() || engine->connected)) engine->CloseSession();
}

// The other player's goodbye has run here. A client ends the session at once.
// The host leaves the closing to the client: closing now would drop the frame
// carrying that goodbye on its way out, and the client would see a lost
// connection instead. The client closes as it runs the same frame, and the
// host's own way back to the multiplayer screen closes it in any case.
void CloseAfterPeerLeft(bool onClient)
{
    NetManager* engine = GetNetManager();
    if (!engine) return;
    engine->peerLeaving = true;
    if (onClient) CloseSessionIfConnected();
}

template <class T>
bool IsExactly(const Event* event)
{
    return event && event->GetClass() == &T::ClassInfo;
}

bool IsPlayer(int p)
{
    return p == 0 || p == 1;
}

// True when the handler's step is to be taken now.
bool BarrierStep(Barrier barrier, const Event& event)
{
    const int p = event.playerIndex;
    if (!IsPlayer(p)) return false;
    bool* flags = barrierFlags[static_cast<int>(barrier)];
    if (IsNetworkGame())
    {
        flags[p] = true;
        if (!flags[0] || !flags[1]) return false;
    }
    flags[0] = flags[1] = false;
    return true;
}

void Enqueue(Event* event)
{
    if (NetManager* engine = GetNetManager())
        engine->Enqueue(event);
    else
        HB_Util::RefPtr<Event> drop(event);
}

template <class T>
void SendGameEvent(std::int32_t phase, std::int64_t turn, std::int32_t player)
{
    Enqueue(new (std::nothrow) T(phase, turn, player));
}

// With `phaseAhead` the event goes to the phase a change on its way brings, so
// that one given in the frame that starts the battle still runs in it.
template <class T>
void SendFromLocalPlayer(bool phaseAhead = false)
{
    NetManager* engine = GetNetManager();
    if (!engine) return;
    SendGameEvent<T>(phaseAhead ? engine->PhaseAhead() : engine->currentPhase, engine->frameEnd,
                     engine->Link().GetLocalPlayerIndex());
}
}  // namespace

void ResetBarriers()
{
    for (auto& pair : barrierFlags) pair[0] = pair[1] = false;
    phaseAsked[0] = phaseAsked[1] = kPhaseNone;
}

bool BarrierFlag(Barrier barrier, int player)
{
    const int b = static_cast<int>(barrier);
    if (b < 0 || b >= kBarrierCount || !IsPlayer(player)) return false;
    return barrierFlags[b][player];
}

void SendSurrender()
{
    SendFromLocalPlayer<EventSurrender>(true);
}
void SendDataLoaded()
{
    SendFromLocalPlayer<EventDataLoaded>();
}
void SendEndBattle()
{
    SendFromLocalPlayer<EventEndBattle>();
}
void SendContinueOp()
{
    SendFromLocalPlayer<EventContinueOp>();
}
void SendClientCanceled()
{
    SendFromLocalPlayer<EventClientCanceled>();
}
void SendPlayerQuit()
{
    SendGameEvent<EventPlayerQuit>(kPhaseEveryFrame, -1, LocalIndex());
}

void HandleEventStartGame(const Event* event)
{
    if (!IsExactly<EventStartGame>(event)) return;
    if (!BarrierStep(Barrier::StartGame, *event))
    {
        if (IsPlayer(event->playerIndex) && event->playerIndex == LocalIndex())
            Screens().ShowMessageBox(kWaitingForDeploymentText, kButtonNone, BoxAction::None,
                                     BoxAction::None);
        return;
    }
    Screens().CloseMessageBox();
    NetManager* engine = GetNetManager();
    if (engine) engine->RequestPhase(kPhaseBattle);
    if (SAI::current_player_manager) SAI::current_player_manager->StartComputerPlayers();
    if (current_scenario) current_scenario->start();
    if (engine)
    {
        engine->started = true;
        engine->AwaitStartHalts();
    }
    Screens().ClearDebugLines();
}

void HandleEventPauseGame(const Event* event)
{
    if (!IsExactly<EventPauseGame>(event)) return;
    if (NetManager* engine = GetNetManager()) engine->paused = true;
    if (current_scenario) current_scenario->pause();
    Screens().StopMusic();
    Screens().StopAllSounds();
}

void HandleEventUnpauseGame(const Event* event)
{
    if (!IsExactly<EventUnpauseGame>(event)) return;
    NetManager* engine = GetNetManager();
    if (!engine || !engine->paused) return;
    engine->paused = false;
    if (current_scenario) current_scenario->resume();
    Screens().StopMusic();
    const int ambient = current_options ? current_options->ambient_track : 0;
    if (ambient == 0)
        Screens().PlayMusic(kBirdsAmbientFile);
    else if (ambient == 1)
        Screens().PlayMusic(kGunshotsAmbientFile);
}

void HandleEventSurrender(const Event* event)
{
    if (!IsExactly<EventSurrender>(event) || !IsPlayer(event->playerIndex)) return;
    if (NetManager* engine = GetNetManager()) engine->UnpauseGame();
    if (current_scenario && SAI::current_player_manager)
        current_scenario->defeated_side = SAI::current_player_manager->GetPlayerSide(event->playerIndex);
    Screens().SetBattleOver();
}

void HandleEventHostToScenario(const Event* event)
{
    if (!IsExactly<EventHostToScenario>(event)) return;
    if (NetManager* engine = GetNetManager(); engine && IsNetworkGame()) engine->lobbyLeft = true;
    if (!IsConnectedClient()) return;
    Screens().ShowMessageBox(kHostEnteredScenarioText, kButtonCancel, BoxAction::None,
                             BoxAction::SendClientCanceled);
}

void HandleEventProceedToTaskForce(const Event* event)
{
    if (!IsExactly<EventProceedToTaskForce>(event) || !IsConnectedClient()) return;
    Screens().SetHostProceeded();
}

void HandleEventEndGame(const Event* event)
{
    if (!IsExactly<EventEndGame>(event)) return;
    if (IsTransportConnected())
        if (NetManager* engine = GetNetManager()) engine->CloseSession();
}

void HandleEventDataLoaded(const Event* event)
{
    if (!IsExactly<EventDataLoaded>(event) || !BarrierStep(Barrier::DataLoaded, *event)) return;
    Screens().SetDataLoadedReady();
}

void HandleEventStartInGameFade(const Event* event)
{
    if (!IsExactly<EventStartInGameFade>(event)) return;
    Screens().StartFadeIn();
}

void HandleEventPlayerQuit(const Event* event)
{
    if (!IsExactly<EventPlayerQuit>(event)) return;
    if (event->playerIndex == LocalIndex() || !IsNetworkGame())
    {
        Screens().ReturnToMultiplayerScreen();
        return;
    }
    Screens().CloseMessageBox();
    const bool client = IsConnectedClient();
    Screens().ShowMessageBox(client ? kHostLeftText : kClientLeftText, kButtonOk,
                             BoxAction::ReturnToMultiplayerScreen, BoxAction::None);
    CloseAfterPeerLeft(LocalIndex() == 1);
}

void HandleEventClientCanceled(const Event* event)
{
    if (!IsExactly<EventClientCanceled>(event)) return;
    if (event->playerIndex == LocalIndex())
    {
        Screens().ReturnToMultiplayerScreen();
        CloseSessionIfConnected();
        return;
    }
    Screens().ShowMessageBox(kClientLeftText, kButtonOk, BoxAction::ReturnToMultiplayerScreen,
                             BoxAction::None);
    CloseAfterPeerLeft(LocalIndex() == 1);
}

void HandleEventFileMismatch(const Event* event)
{
    if (!IsExactly<EventFileMismatch>(event)) return;
    // In the host's lobby only the client goes and hosting goes on: the client
    // runs this same event, closes and shows the box (it may be gone before the
    // host runs it); the host drops one that sends another frame instead (or
    // falls silent).
    if (NetManager* engine = GetNetManager(); engine && engine->HostingLobby())
    {
        engine->DropLobbyClientAtItsNextFrame(kDataMismatchLobbyText);
        return;
    }
    CloseSessionIfConnected();
    Screens().ShowMessageBox(kDataMismatchText, kButtonOk, BoxAction::ReturnToMultiplayerScreen,
                             BoxAction::None);
}

void HandleEventGameFull(const Event* event)
{
    // The host lets this client go as it sends it: the player reads why, as
    // for a join the host turned away at once.
    if (!IsExactly<EventGameFull>(event) || !IsConnectedClient()) return;
    CloseSessionIfConnected();
    Screens().CloseMessageBox();
    Screens().ShowMessageBox(kGameFullText, kButtonOk, BoxAction::ReturnToMultiplayerScreen, BoxAction::None);
}

void HandleEventFileMissing(const Event* event)
{
    if (!IsExactly<EventFileMissing>(event) || IsConnectedClient()) return;
    NetManager* engine = GetNetManager();
    if (!engine) return;
    const std::string path =
        current_options ? std::string(current_options->GetScenarioPath()) : std::string();
    HB_Util::RefPtr<FileXfer> transfer(new (std::nothrow) FileXfer(path));
    if (transfer && transfer->Loaded())
        engine->Enqueue(transfer.Get());
    else  // never send a file we could not read: both sides end the game instead
        SendGameEvent<EventFileMismatch>(engine->currentPhase, engine->frameEnd, -1);
}

void HandleEventPhaseChange(const Event* event)
{
    if (!IsExactly<EventPhaseChange>(event) || !IsPlayer(event->playerIndex)) return;
    NetManager* engine = GetNetManager();
    const auto* change = static_cast<const EventPhaseChange*>(event);
    phaseAsked[event->playerIndex] = change->requested;
    if (!BarrierStep(Barrier::PhaseChange, *event)) return;
    // Both machines take the host's request, so they cannot part ways here.
    const std::int32_t phase = IsNetworkGame() ? phaseAsked[0] : change->requested;
    phaseAsked[0] = phaseAsked[1] = kPhaseNone;
    if (!engine || phase < 0 || phase >= kPhaseCount) return;
    engine->EnterPhase(phase);
    // The battle screen is up for deployment. The players' set-up draws from the
    // simulation's generator, so it must begin here, at the same turn on both
    // machines, and not when each screen happens to finish loading.
    SAI::CPlayerManager* roster = SAI::current_player_manager;
    if (phase == kPhaseDeployment && roster && roster->IsStarted() &&
        roster->GetState() == SAI::CPlayerManager::kStateIdle)
        roster->SetPendingInput(SAI::CPlayerManager::kInputBattleLoaded);
}

void HandleEventEndBattle(const Event* event)
{
    // The pair is cleared on the client too, so a later session cannot pass it with one player.
    if (!IsExactly<EventEndBattle>(event) || !BarrierStep(Barrier::EndBattle, *event)) return;
    if (!IsConnectedClient()) Screens().SetEndBattleReady();
}

void HandleEventContinueOp(const Event* event)
{
    if (!IsExactly<EventContinueOp>(event) || !BarrierStep(Barrier::ContinueOp, *event)) return;
    Screens().SetContinueReady();
}

}  // namespace HB_Net
