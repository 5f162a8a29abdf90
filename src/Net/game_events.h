#pragma once
// The game-flow events that both machines take at the same turn, and the
// two-player barriers.
//
// Each class is the event header alone under its class name (24 + name
// length bytes), except EventPhaseChange, which also carries the phase its
// player asked for (so two machines cannot leave a barrier for different
// phases). Execute calls the class's handler.
//
// Barriers (start-game, data-loaded, phase-change, end-battle,
// continue-operation): in a network game each player's event sets that
// player's flag, and the step is taken when both flags are set; the events
// run in the same frame on both machines, so the step is taken in the same
// frame. In a one-player game the step follows every event at once. An event
// whose player index is not 0 or 1 is ignored. The flags are cleared when a
// session starts or ends (ResetBarriers).
//
// Handlers reach the roster through SAI::current_player_manager, the
// machine's role through the turn engine's session link, and the screens
// through the screen sink (net_screens.h); each does nothing when handed
// null or an event of another class.

#include <cstdint>

#include "Net/event.h"

namespace HB_Net
{

#define HB_NET_HEADER_EVENT(ClassName)                   \
    class ClassName : public EventOf<ClassName>          \
    {                                                    \
    public:                                              \
        static const HB_Util::ClassDescriptor ClassInfo; \
        using EventOf::EventOf;                          \
        ClassName() = default;                           \
        void Execute() override;                         \
    };                                                   \
    void Handle##ClassName(const Event* event)

HB_NET_HEADER_EVENT(EventStartGame);
HB_NET_HEADER_EVENT(EventPauseGame);
HB_NET_HEADER_EVENT(EventUnpauseGame);
HB_NET_HEADER_EVENT(EventSurrender);
HB_NET_HEADER_EVENT(EventHostToScenario);
HB_NET_HEADER_EVENT(EventProceedToTaskForce);
HB_NET_HEADER_EVENT(EventEndGame);
HB_NET_HEADER_EVENT(EventDataLoaded);
HB_NET_HEADER_EVENT(EventStartInGameFade);
HB_NET_HEADER_EVENT(EventPlayerQuit);
HB_NET_HEADER_EVENT(EventClientCanceled);
HB_NET_HEADER_EVENT(EventFileMismatch);
HB_NET_HEADER_EVENT(EventFileMissing);
HB_NET_HEADER_EVENT(EventEndBattle);
HB_NET_HEADER_EVENT(EventContinueOp);
// The host to a joining client that waited for its held seat in vain.
HB_NET_HEADER_EVENT(EventGameFull);

#undef HB_NET_HEADER_EVENT

// The phase change also carries the phase asked for (-1: the engine's
// requested phase when it executes, as a bare event from an old sender).
class EventPhaseChange : public EventOf<EventPhaseChange>
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;

    EventPhaseChange() = default;
    EventPhaseChange(std::int32_t eventPhase, std::int64_t eventTurn, std::int32_t eventPlayer,
                     std::int32_t phaseAsked)
        : EventOf(eventPhase, eventTurn, eventPlayer), requested(phaseAsked)
    {
    }

    template <class Archive>
    void Serialize(Archive& ar)
    {
        Event::Serialize(ar);
        ar.Value(requested);
        ar.Check(requested >= 0 && requested < kPhaseCount);
    }
    void Execute() override;

    std::int32_t requested = 0;
};
void HandleEventPhaseChange(const Event* event);

// The five barriers.
enum class Barrier
{
    StartGame,
    DataLoaded,
    PhaseChange,
    EndBattle,
    ContinueOp,
    Count
};

// Clears every barrier flag (session start and end, HB_Net::Init).
void ResetBarriers();
// The flag of player 0 or 1 (false for any other index); for tests and diagnostics.
bool BarrierFlag(Barrier barrier, int player);

// Queues an EventSurrender, an EventDataLoaded, ... with the current phase,
// the frame end and the local player: what the screens call.
void SendSurrender();
void SendDataLoaded();
void SendEndBattle();
void SendContinueOp();
void SendPlayerQuit();
void SendClientCanceled();

}  // namespace HB_Net
