#include "Net/net_manager.h"

#include <new>

#include "Net/chat.h"
#include "Net/data_check.h"
#include "Net/frame_cover.h"
#include "Net/game_events.h"
#include "Net/net_session.h"
#include "Net/orders.h"
#include "Net/setup_messages.h"
#include "platform/sys/clock.h"
#include "platform/sys/diag.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "util/stopwatch.h"

namespace HB_Net
{
namespace
{
SessionLink onePlayerLink;
NetManager* theNetManager = nullptr;

std::uint32_t passTime = 0;
std::uint32_t previousPassTime = 0;
bool firstElapsedCall = true;

std::int32_t ReadGameClock()
{
    return theNetManager ? theNetManager->gameTime : 0;
}

bool IsValidPhase(std::int32_t phase)
{
    return phase >= 0 && phase < kPhaseCount;
}

// A frame never carries a ping: one that does was not built by the turn engine.
bool CarriesPing(const Frame& frame)
{
    for (int i = 0; i < frame.GetCount(); ++i)
        if (frame.At(i)->IsKindOf(Ping::ClassInfo)) return true;
    return false;
}

// The player's own way out of a game: it must go through even when the
// other machine's frames do not come.
bool IsLeave(const Event& event)
{
    const HB_Util::ClassDescriptor* c = event.GetClass();
    return c == &EventSurrender::ClassInfo || c == &EventPlayerQuit::ClassInfo ||
           c == &EventClientCanceled::ClassInfo;
}

// The low 32 bits of the performance counter in milliseconds.
std::uint32_t PerformanceMilliseconds()
{
    const std::int64_t frequency = sys::PerformanceFrequency();
    if (frequency <= 0) return 0;
    const std::int64_t ticks = sys::PerformanceCounter();
    const std::int64_t ms = ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}
}  // namespace

NetManager::NetManager() : link_(&onePlayerLink) {}

NetManager::~NetManager()
{
    // Frames first: an event's destructor must not find the queues half gone.
    hostFrame.Reset();
    clientFrame.Reset();
    replaySchedule_.clear();
    for (EventQueue& queue : eventQueues) queue.Clear();
}

std::int32_t NetManager::MillisecondsPerTurnForSpeed(int gameSpeed)
{
    switch (gameSpeed)
    {
        case 0:
            return 50;
        case 2:
            return 100;
        default:
            return 67;
    }
}

void NetManager::SetSessionLink(SessionLink* link)
{
    link_ = link ? link : &onePlayerLink;
}

void NetManager::Enqueue(Event* event)
{
    if (!event) return;
    HB_Util::RefPtr<Event> hold(event);  // an unqueued event is released, not leaked
    if (!IsValidPhase(event->phase) || event->IsKindOf(Ping::ClassInfo)) return;
    // In a network game a machine gives orders only as its own player; the
    // other player's come in the other machine's frames.
    if (const Order* order = AsOrder(*event);
        order && link_->IsNetworkGame() && order->playerIndex != link_->GetLocalPlayerIndex())
    {
        sys::DebugOut(std::string("NetManager::Enqueue() - dropped ") + event->GetClass()->name +
                      " of player " + std::to_string(order->playerIndex) + "\n");
        return;
    }
    PreferCoverForQueued(*event);
    if (connected && IsLeave(*event) && event->playerIndex == link_->GetLocalPlayerIndex())
    {
        leaveAsked = true;
        leavePhase = currentPhase;
        leaveAskedMs = sys::Milliseconds();
    }
    eventQueues[static_cast<std::size_t>(event->phase)].Push(event);
}

HB_Util::RefPtr<Event> NetManager::NewGameEvent(const char* className, std::int32_t phase,
                                                std::int64_t eventTurn, std::int32_t player) const
{
    HB_Util::ObjectCreator create = HB_Util::ClassRegistry::FindCreator(className);
    if (!create) return {};
    HB_Util::RefPtr<HB_Util::Object> object(create());
    if (!object || !object->IsKindOf(Event::ClassInfo)) return {};
    HB_Util::RefPtr<Event> event(static_cast<Event*>(object.Get()));
    event->phase = phase;
    event->turn = eventTurn;
    event->playerIndex = player;
    return event;
}

void NetManager::RequestPhase(std::int32_t phase)
{
    requestedPhase = phase;
    phaseChangeDue = true;
    // The event carries the phase, so both machines leave its barrier for the same one.
    Enqueue(new (std::nothrow) EventPhaseChange(kPhaseEveryFrame, -1, link_->GetLocalPlayerIndex(), phase));
}

void NetManager::EnterPhase(std::int32_t phase)
{
    currentPhase = phase;
    phaseChangeDue = false;
    ResetTurnCounter();
}

std::int32_t NetManager::PhaseAhead() const
{
    return phaseChangeDue && IsValidPhase(requestedPhase) ? requestedPhase : currentPhase;
}

void NetManager::StartGame()
{
    Enqueue(NewGameEvent("EventStartGame", currentPhase, frameEnd, link_->GetLocalPlayerIndex()).Get());
}

void NetManager::PauseGame()
{
    Enqueue(NewGameEvent("EventPauseGame", PhaseAhead(), frameEnd, link_->GetLocalPlayerIndex()).Get());
}

void NetManager::UnpauseGame()
{
    Enqueue(NewGameEvent("EventUnpauseGame", PhaseAhead(), frameEnd, link_->GetLocalPlayerIndex()).Get());
}

void NetManager::ResetTurnCounter()
{
    turn = 0;
    frameEnd = frameLength;
    gameTime = 0;
}

void NetManager::AwaitStartHalts()
{
    startTurnsLeft_ = kStartTurnsChecked;
    startWaitEnds_ = std::chrono::steady_clock::now() + kStartWait;
}

void NetManager::ResetForBattle()
{
    startTurnsLeft_ = 0;
    replay.Clear();
    replaySchedule_.clear();
    eventQueues[kPhaseDeployment].Clear();
    eventQueues[kPhaseBattle].Clear();
    if (!link_->IsNetworkGame()) ResetTurnCounter();
}

void NetManager::RunReplay()
{
    eventQueues[kPhaseDeployment].Clear();
    eventQueues[kPhaseBattle].Clear();
    replaySchedule_.clear();
    for (int i = 0; i < replay.GetCount(); ++i)
    {
        HB_Util::Object* object = replay.GetAt(i);
        if (object && replay.IsReplayable(*object)) replaySchedule_.emplace_back(static_cast<Event*>(object));
    }
    ResetTurnCounter();
}

void NetManager::FeedReplay(std::int64_t end)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < replaySchedule_.size(); ++i)
    {
        Event* event = replaySchedule_[i].Get();
        if (event->turn <= end)
        {
            if (IsValidPhase(event->phase)) eventQueues[static_cast<std::size_t>(event->phase)].Push(event);
        }
        else
        {
            replaySchedule_[kept++] = std::move(replaySchedule_[i]);
        }
    }
    replaySchedule_.resize(kept);
}

void NetManager::FillFrame(Frame& frame)
{
    frame.Clear();
    frame.phase = currentPhase;
    frame.turn = frameEnd;
    if (!replaySchedule_.empty()) FeedReplay(frameEnd);
    auto take = [&frame](EventQueue& queue)
    {
        while (Event* event = queue.Front())
        {
            frame.AddEvent(event);  // the frame's reference first, then the queue lets go
            queue.Pop();
        }
    };
    take(eventQueues[kPhaseEveryFrame]);
    if (IsValidPhase(currentPhase) && currentPhase != kPhaseEveryFrame)
    {
        take(eventQueues[static_cast<std::size_t>(currentPhase)]);
    }
}

void NetManager::ExecuteFrame()
{
    HB_Util::RefPtr<HostFrame> frame = hostFrame;  // an event may replace the held frame
    if (!frame) return;
    if (frameObserver_) frameObserver_->BeforeExecute(*frame);
    while (frame->GetCount() > 0)
    {
        HB_Util::RefPtr<Event> event(frame->Front());
        frame->Pop();
        // Only the battle's own frames go into the replay: the seeds of the
        // menus' frames mean nothing to a battle run again.
        const bool battle = currentPhase == kPhaseDeployment || currentPhase == kPhaseBattle;
        const bool record = battle && replay.IsReplayable(*event);
        const std::int64_t ranAt = turn;
        event->Execute();
        if (record) replay.Record(event.Get(), ranAt);
    }
    if (frameObserver_) frameObserver_->AfterExecute();
}

bool NetManager::CoverReady(const HostFrame* frame, bool halts) const
{
    if (coverCheck_) return !frame || coverCheck_(*frame);
    TurnCover ask;
    ask.frame = frame;
    // The next frame is filled as the one before it runs, turns before its own:
    // in the battle, past its first turns, its orders' cover is computed in
    // those turns rather than in its wait.
    if (!frame && frameReady && turn < frameEnd && currentPhase == kPhaseBattle && started &&
        startTurnsLeft_ == 0)
        ask.coming = hostFrame.Get();
    ask.halts = halts;
    ask.everyone = halts && startTurnsLeft_ > 0 && std::chrono::steady_clock::now() < startWaitEnds_;
    ask.deploying = !frame && !halts && running && !started && currentPhase == kPhaseDeployment;
    return TurnCoverCheck(ask);
}

bool NetManager::IsConnectedClient() const
{
    return link_->IsConnected() && !link_->IsHost();
}

bool NetManager::HostingLobby() const
{
    return link_->IsHost() && !lobbyLeft;
}

bool NetManager::InHostLobby() const
{
    return connected && HostingLobby();
}

void NetManager::LobbyLine(const std::string& reason)
{
    if (reason.empty()) return;
    Enqueue(new (std::nothrow) Chat(-1, (clientName.empty() ? "The client" : clientName) + reason,
                                    link_->GetLocalPlayerIndex()));
}

void NetManager::DropLobbyClientAtItsNextFrame(const std::string& reason)
{
    if (!HostingLobby()) return;
    LobbyLine(reason);
    dropClient = connected;
}

void NetManager::DropLobbyClient(const std::string& reason)
{
    if (!InHostLobby()) return;
    LobbyLine(reason);
    sys::DebugOut("NetManager::DropLobbyClient() - the host drops its client and goes on hosting\n");
    dropClient = false;
    watchdogWaiting = false;
    watchdogCount = 0;
    clientHeardMs = sys::Milliseconds();  // one drop, not one a tick until the transport reports it
    lobbyLateMs = 0;
    lobbyPaceMs = clientHeardMs;
    framesAhead_.clear();
    link_->DropClient();
}

void NetManager::SendFrame(Frame* frame)
{
    if (!frame || !link_->IsNetworkGame()) return;
    HB_Util::RefPtr<Packet> packet(new (std::nothrow) Packet(frame));
    SendPacket(packet.Get());
}

void NetManager::SendFirstFrame()
{
    if (!IsConnectedClient() || !link_->IsNetworkGame()) return;
    if (!clientFrame) clientFrame = new (std::nothrow) ClientFrame;
    if (!clientFrame) return;
    SendClientFrame();
    sentAtJoin_ = true;
}

void NetManager::SendClientFrame()
{
    FillFrame(*clientFrame);
    for (int i = 0; i < clientFrame->GetCount(); ++i) replay.MarkSent(clientFrame->At(i));
    SendFrame(clientFrame.Get());
}

void NetManager::SendPing(Ping* ping)
{
    if (!ping || !link_->IsNetworkGame()) return;
    HB_Util::RefPtr<Packet> packet(new (std::nothrow) Packet(ping));
    SendPacket(packet.Get());
}

bool NetManager::SendPacket(Packet* packet)
{
    if (!packet) return false;
    const std::vector<std::uint8_t>* bytes = packet->Serialize();
    const std::uint8_t* data = bytes ? bytes->data() : nullptr;
    const int size = bytes ? static_cast<int>(bytes->size()) : 0;
    if (IsConnectedClient()) return link_->ClientSend(data, size);
    return link_->ServerSendAll(data, size);
}

Packet* NetManager::ReceivePacket()
{
    std::vector<std::uint8_t> bytes;
    const bool got = IsConnectedClient() ? link_->ClientReceive(bytes) : link_->ServerReceive(bytes);
    if (!got || bytes.empty()) return nullptr;
    return new (std::nothrow) Packet(bytes.data(), static_cast<int>(bytes.size()));
}

void NetManager::CloseSession()
{
    link_->CloseSession();
    connected = false;
    lobbyLeft = false;
    peerLeaving = false;
    dropClient = false;
    // A later session starts its watchdog afresh (a stale wait would never count to 2 again).
    watchdogWaiting = false;
    watchdogCount = 0;
    peerWaiting = false;
    leaveAsked = false;
    framesAhead_.clear();
    sentAtJoin_ = false;
    if (SAI::current_player_manager) SAI::current_player_manager->SetupVsComputer();
    // A stale flag would let the next session's first barrier pass with one player.
    ResetBarriers();
    TaskForceData::ResetFlags();
    FileXfer::CancelExpectedFile();
    if (link_ == &SessionLinkInstance()) link_ = &onePlayerLink;
}

void NetManager::Tick()
{
    link_->Update();

    const bool connectedClient = IsConnectedClient();
    if (!connectedClient)
    {
        if (!hostFrame) hostFrame = new (std::nothrow) HostFrame;
    }
    else if (!clientFrame)
    {
        clientFrame = new (std::nothrow) ClientFrame;
    }

    if (!frameReady)
    {
        if (connected)
        {
            ReceiveFrames(connectedClient);
            // Only before a battle: there a turn held for cover cells stops
            // the frames without the client being gone, and the watchdog judges.
            if (!frameReady && !connectedClient && InHostLobby() && currentPhase < kPhaseDeployment)
                LobbyStep();
        }
        else if (hostFrame)
        {
            FillFrame(*hostFrame);
            frameReady = true;
        }
    }
    if (!connectedClient) LobbyPace();
    if (!connected)
        framesAhead_.clear();
    else if (frameReady)
        ReadWhileReady();

    if (connected && !frameReady && turn >= frameEnd && watchdogEnabled)
        PeerWaitStep();
    else
        peerWaiting = false;

    // A battle turn may halt groups (fire reported to one, its order's point
    // reached, its next order starting), each man searching for cover where he stands then: the turn
    // waits until the cover those halts may read is computed, as a frame of
    // move orders does (only when it runs changes, never what it does). A
    // frame's turn waits before the frame runs, so the next frame is filled
    // after that turn's tick, as ever. The battle's first turns halt every
    // group as its set-up order ends, near where the men were placed: they
    // wait for every man's halt, for at most kStartWait of wall time (a
    // player's pause or first orders are not held back for long on a machine
    // too busy to compute them soon).
    const bool haltsDue =
        running && !paused && started && (currentPhase == kPhaseBattle || startTurnsLeft_ > 0);
    const bool startedBefore = started;
    if (turn == frameEnd && frameReady)
    {
        if (!CoverReady(hostFrame.Get(), haltsDue))
        {
            // Held back a pass, as while a frame is awaited: the screen goes on.
            stalled = true;
            return;
        }
        ExecuteFrame();
        if (turn == frameEnd) frameEnd += frameLength;  // not after a reset inside the frame
        if (sentAtJoin_)
        {
            // The frame sent as it joined is the one this frame end sends: the
            // host's answer to it runs next.
            sentAtJoin_ = false;
        }
        else if (link_->IsNetworkGame() && connected && IsConnectedClient() && clientFrame)
        {
            // The frame just run was the host's answer to the last one sent.
            const int refused = replay.DropUnanswered();
            if (refused > 0) sys::DebugOut("NetManager::Tick() - the host refused an order of ours\n");
            SendClientFrame();
        }
        frameReady = false;
        // The frame that starts the battle: its turn waits for every man's halt.
        if (!startedBefore && started && startTurnsLeft_ > 0 && running && !CoverReady(nullptr, true))
        {
            stalled = true;
            return;
        }
    }
    else if (haltsDue && turn < frameEnd && !CoverReady(nullptr, true))
    {
        stalled = true;
        return;
    }
    // No turn waits for cover now, which the schedule is told too. In the
    // deployment the START's first turns will wait for every man's halt:
    // what they read is made ready while the player looks at the field.
    CoverReady(nullptr, false);

    stalled = turn >= frameEnd && !frameReady;

    if (!stalled && running)
    {
        if (startTurnsLeft_ > 0) --startTurnsLeft_;
        ++turn;
        if (started && !paused)
        {
            // Wraps like the 32-bit clock it is, rather than overflowing.
            gameTime = static_cast<std::int32_t>(static_cast<std::uint32_t>(gameTime) +
                                                 static_cast<std::uint32_t>(millisecondsPerTurn));
        }
    }
}

void NetManager::ReceiveFrames(bool connectedClient)
{
    bool first = true;
    for (;;)
    {
        HB_Util::RefPtr<Packet> packet = NextPacket();
        if (!packet)
        {
            if (first && watchdogEnabled) WatchdogStep();
            return;
        }
        first = false;
        HB_Util::Object* object = packet->GetObject();
        if (!object)
        {
            sys::DebugOut("NetManager::ReceiveFrames() - dropped a message that does not read\n");
            continue;
        }

        if (object->IsKindOf(Frame::ClassInfo))
        {
            if (CarriesPing(*static_cast<Frame*>(object)))
            {
                sys::DebugOut("NetManager::ReceiveFrames() - dropped a frame carrying a ping\n");
                continue;
            }
            if (!connectedClient)
            {
                if (object->GetClass() != &ClientFrame::ClassInfo)
                {
                    clientFrame.Reset();
                    continue;
                }
                // It ran the mismatch and did not leave: it goes now, unmerged.
                if (dropClient && InHostLobby())
                {
                    DropLobbyClient("");
                    return;
                }
                clientFrame = static_cast<ClientFrame*>(object);
                MergeClientFrame();
            }
            else
            {
                if (object->GetClass() != &HostFrame::ClassInfo)
                {
                    hostFrame.Reset();
                    continue;
                }
                hostFrame = static_cast<HostFrame*>(object);
            }
            frameReady = true;
            return;
        }
        if (object->GetClass() == &Ping::ClassInfo) HandlePing(*static_cast<Ping*>(object));
    }
}

HB_Util::RefPtr<Packet> NetManager::NextPacket()
{
    if (framesAhead_.empty()) return HB_Util::RefPtr<Packet>(ReceivePacket());
    HB_Util::RefPtr<Packet> packet = std::move(framesAhead_.front());
    framesAhead_.pop_front();
    return packet;
}

void NetManager::ReadWhileReady()
{
    // A held turn can last tens of seconds: unread pings would let the other
    // machine's watchdog end a game that is only slow. A frame is kept, never
    // run early: ReceiveFrames takes it once this one has run.
    while (framesAhead_.size() < kFramesAheadLimit)
    {
        HB_Util::RefPtr<Packet> packet(ReceivePacket());
        if (!packet) return;
        HB_Util::Object* object = packet->GetObject();
        if (!object)
        {
            sys::DebugOut("NetManager::ReadWhileReady() - dropped a message that does not read\n");
            continue;
        }
        if (object->IsKindOf(Frame::ClassInfo))
            framesAhead_.push_back(std::move(packet));
        else if (object->GetClass() == &Ping::ClassInfo)
            HandlePing(*static_cast<Ping*>(object));
    }
}

void NetManager::MergeClientFrame()
{
    if (!hostFrame) hostFrame = new (std::nothrow) HostFrame;
    if (!hostFrame) return;
    clientHeardMs = sys::Milliseconds();
    sessionSeed = link_->NewSessionSeed();
    Enqueue(new (std::nothrow) SeedRandom(kPhaseEveryFrame, -1, -1, static_cast<std::int32_t>(sessionSeed)));
    FillFrame(*hostFrame);
    for (int i = 0; i < clientFrame->GetCount(); ++i)
    {
        Event* event = clientFrame->At(i);
        if (link_->AcceptClientEvent(*event))
            hostFrame->AddEvent(event);
        else
            sys::DebugOut(std::string("NetManager::MergeClientFrame() - dropped a client ") +
                          event->GetClass()->name + "\n");
    }
    SendFrame(hostFrame.Get());
}

void NetManager::HandlePing(Ping& ping)
{
    if (ping.sequence == Ping::kReply || ping.sequence == Ping::kHoldingReply)
    {
        watchdogWaiting = false;
        // The other machine is at work on its turn: its frame is late, not lost.
        if (ping.sequence == Ping::kHoldingReply) peerWaitStart = sys::Milliseconds();
        return;
    }
    if (ping.playerIndex == link_->GetLocalPlayerIndex()) return;
    // With the next frame in hand, any wait of the other's for ours is this machine's doing.
    ping.sequence = frameReady ? Ping::kHoldingReply : Ping::kReply;
    SendPing(&ping);
}

void NetManager::PeerWaitStep()
{
    const std::uint32_t now = sys::Milliseconds();
    if (!peerWaiting)
    {
        peerWaiting = true;
        peerWaitStart = peerWaitBegan = now;
    }
    // Unsigned differences: safe across the clock's wrap.
    const bool frameOverdue = now - peerWaitStart >= kFrameWaitMs || now - peerWaitBegan >= kHeldFrameWaitMs;
    const bool leaveOverdue = leaveAsked && leavePhase == currentPhase && now - leaveAskedMs >= kLeaveWaitMs;
    if (!frameOverdue && !leaveOverdue) return;
    sys::DebugOut(frameOverdue
                      ? "NetManager::PeerWaitStep() - the other machine's frame never came\n"
                      : "NetManager::PeerWaitStep() - the player leaves without the other machine\n");
    GiveUpConnection();
}

std::uint32_t NetManager::PeerWaitMs() const
{
    return peerWaiting ? sys::Milliseconds() - peerWaitBegan : 0;
}

void NetManager::GiveUpConnection()
{
    SessionLink* link = link_;  // CloseSession puts the one-player link back
    link->CloseMessageBox();
    CloseSession();  // whatever the transport thinks, so the game returns to one-player mode
    link->ShowConnectionLost();
}

void NetManager::LobbyStep()
{
    // Unsigned difference: safe across the clock's wrap.
    if (sys::Milliseconds() - clientHeardMs < kLobbySilenceMs) return;
    DropLobbyClient(" stopped answering.");
}

void NetManager::LobbyPace()
{
    const bool inLobby =
        connected && !IsConnectedClient() && InHostLobby() && currentPhase < kPhaseDeployment;
    if (!inLobby)
    {
        link_->OpenSeat(false);
        return;
    }
    const std::uint32_t now = sys::Milliseconds();
    // Unsigned difference: safe across the clock's wrap. A long pass of the
    // host's own counts for no more than a few turns.
    const std::uint32_t step = std::min<std::uint32_t>(now - lobbyPaceMs, 250);
    lobbyPaceMs = now;
    if (!frameReady && turn >= frameEnd)
    {
        lobbyLateMs = std::min(lobbyLateMs + step, kLobbyLateLimitMs);
    }
    else
    {
        lobbyPaceRest_ += step;
        lobbyLateMs -= std::min(lobbyLateMs, lobbyPaceRest_ / 4);
        lobbyPaceRest_ %= 4;
    }
    link_->OpenSeat(lobbyLateMs >= kLobbyOpenSeatMs);
    // A client that proves itself and then plays slowly or not at all would
    // otherwise keep a waiting player out for as long as it likes.
    if (lobbyLateMs >= kLobbyYieldMs && link_->PlayerWaiting())
        DropLobbyClient(" did not keep up; the seat goes to the next player.");
}

void NetManager::WatchdogStep()
{
    const std::uint32_t now = sys::Milliseconds();  // the real clock: a silent peer is real time
    if (!watchdogWaiting)
    {
        watchdogCount = 0;
        watchdogWaiting = true;
        watchdogStart = now;
        return;
    }
    if (now - watchdogStart < kWatchdogPeriodMs) return;  // unsigned difference: safe across the wrap
    ++watchdogCount;
    if (watchdogCount == 2)
    {
        GiveUpConnection();
        return;
    }
    HB_Util::RefPtr<Ping> ping(new (std::nothrow)
                                   Ping(kPhaseEveryFrame, -1, link_->GetLocalPlayerIndex(), watchdogCount));
    SendPing(ping.Get());
    watchdogStart = now;
}

bool Init()
{
    if (!theNetManager)
    {
        ResetBarriers();
        InstallClientOrderCheck();
        theNetManager = new NetManager;
        theNetManager->sessionSeed = PerformanceMilliseconds();
    }
    HB_Util::SetGameClockSource(&ReadGameClock);
    previousPassTime = 0;
    firstElapsedCall = true;
    return true;
}

bool Shutdown()
{
    HB_Util::SetGameClockSource(nullptr);
    NetManager* engine = theNetManager;
    theNetManager = nullptr;
    delete engine;
    return true;
}

bool Tick()
{
    if (theNetManager) theNetManager->Tick();
    return true;
}

NetManager* GetNetManager()
{
    return theNetManager;
}

Packet* ReceivePacket()
{
    return theNetManager ? theNetManager->ReceivePacket() : nullptr;
}

void SetPassTime(std::uint32_t stamp)
{
    passTime = stamp;
}

std::int32_t GetElapsedTime()
{
    const std::uint32_t now = passTime;
    if (firstElapsedCall)
    {
        firstElapsedCall = false;
        previousPassTime = now;
        return 0;
    }
    const auto elapsed = static_cast<std::int32_t>(now - previousPassTime);
    previousPassTime = now;
    return elapsed;
}

}  // namespace HB_Net
