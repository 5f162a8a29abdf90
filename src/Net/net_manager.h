#pragma once
// The turn engine: the one way by which anything that must happen identically
// on both machines is carried out.
//
// Turn schedule: every order or game step is an event handed to Enqueue and
// waits in the queue of its phase. A frame is filled (queue 0, then the queue
// of the current phase) on the first tick after the previous frame ran, and
// runs when the 64-bit turn counter reaches the frame end; the frame end then
// moves on by 10 turns. So in one-player play an event queued in the frame
// step of the filling tick runs 9 turns later, one queued a tick later 18
// turns later, and one queued by an executing event 10 turns later. In a
// network game the client sends its events in a ClientFrame; the host merges
// them behind a fresh SeedRandom and its own events into the HostFrame that
// both machines run at the same turn. A machine that reaches the frame end
// without the next frame stalls: no turn, no game time. While paused the
// turns and frames go on and only the game clock stands still.
//
// Time enters as values: the game clock moves by the milliseconds per turn of
// each executed turn; only the connection watchdog reads the real clock.
// Everything runs on the main thread.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Net/dp8/dp_transport.h"
#include "Net/event.h"
#include "Net/frame.h"
#include "Net/packet.h"
#include "Net/ping.h"
#include "Net/replay.h"

namespace HB_Net
{

// What the turn engine needs of the transport, the network session and the
// player roster. The default is one-player play: no session, nothing sent or
// received, not a network game, local player 0. Network sessions install
// their own link.
class SessionLink
{
public:
    virtual ~SessionLink() = default;

    // Transport pump on the game thread (dp_update).
    virtual void Update() {}
    // dp_is_connected, dp_is_host.
    virtual bool IsConnected() const { return false; }
    virtual bool IsHost() const { return false; }
    // server_send_all and client_send: one guaranteed message.
    virtual bool ServerSendAll(const std::uint8_t* /*bytes*/, int /*size*/) { return false; }
    virtual bool ClientSend(const std::uint8_t* /*bytes*/, int /*size*/) { return false; }
    // server_receive and client_receive of the oldest message: its bytes are
    // copied into `bytes`; false when nothing is waiting.
    virtual bool ServerReceive(std::vector<std::uint8_t>& /*bytes*/) { return false; }
    virtual bool ClientReceive(std::vector<std::uint8_t>& /*bytes*/) { return false; }

    // The roster: SAI::CPlayerManager::IsNetworkGame and GetLocalPlayerIndex.
    virtual bool IsNetworkGame() const { return false; }
    virtual int GetLocalPlayerIndex() const { return 0; }

    // The host's new seed at each merge (the performance timer's milliseconds).
    virtual std::uint32_t NewSessionSeed() { return 0; }
    // The host's check on one event of the client's frame: true to take it into
    // the host frame (the check may correct the event's player index). The
    // default takes nothing.
    virtual bool AcceptClientEvent(Event& /*event*/) { return false; }
    // Ends the transport's session; called by CloseSession, also when the
    // transport already thinks it is disconnected.
    virtual void CloseSession() {}
    // The watchdog gave up: first CloseMessageBox closes any message box, then
    // the session ends (CloseSession), then ShowConnectionLost shows
    // kConnectionLostText with an OK button that returns to the multiplayer screen.
    virtual void CloseMessageBox() {}
    virtual void ShowConnectionLost() {}
    // The host ends its client's connection and goes on hosting; the
    // transport then reports the departure as for a client that left.
    virtual void DropClient() {}
    // Another client has proved itself and waits for the host's seat.
    virtual bool PlayerWaiting() const { return false; }
    // While open, a client may join and prove itself although the seat is
    // held; while closed it is told the game is full.
    virtual void OpenSeat(bool /*open*/) {}
};

inline constexpr const char* kConnectionLostText = "Connection lost. Press okay to abort.";
inline constexpr std::uint32_t kWatchdogPeriodMs = 30000;
// A turn held this long for the other machine's frame ends as a lost
// connection, even while the other answers pings. A machine that holds its
// own turn (for cover cells) says so in its ping answers (Ping::kHoldingReply),
// and each such answer starts the wait again, up to kHeldFrameWaitMs.
inline constexpr std::uint32_t kFrameWaitMs = 60000;
// Holding answers keep a turn waiting for the other machine's frame this long
// at most, from the wait's start: a real hold lasts seconds, and a peer that
// only ever says it holds would freeze the game for good.
inline constexpr std::uint32_t kHeldFrameWaitMs = 90000;
// The local player's surrender or quit waits this long at most for the other
// machine's frames: past it, a turn held for that frame ends as a lost
// connection, so that the player can always leave.
inline constexpr std::uint32_t kLeaveWaitMs = 10000;
// In the host's lobby a client whose frames stop this long is dropped, so
// that it does not hold the only seat. Frames come every 10 turns there.
// Not in the deployment and battle phases, even for a host that never left
// its lobby: a turn held for cover cells stops the frames there for longer.
inline constexpr std::uint32_t kLobbySilenceMs = 10000;
// The lobby's seat is held by a client that keeps up: every turn the host
// waits for its frames counts against it, and every four turns it lets the
// host run count off one. Past kLobbyOpenSeatMs other clients may join and
// prove themselves; past kLobbyYieldMs the seat goes to one of them that has.
// A new client starts at kLobbyTrialMs, on trial: one that plays every frame
// closes the seat within about two seconds and never comes near kLobbyYieldMs.
inline constexpr std::uint32_t kLobbyOpenSeatMs = 500;
inline constexpr std::uint32_t kLobbyTrialMs = 1000;
inline constexpr std::uint32_t kLobbyYieldMs = 1500;
inline constexpr std::uint32_t kLobbyLateLimitMs = 10000;
// Frames read while the held frame waits to run, kept for after it. In
// lockstep the other machine sends at most one before it has our next frame;
// past this many the rest wait in the transport.
inline constexpr std::size_t kFramesAheadLimit = 4;

class NetManager
{
public:
    NetManager();
    ~NetManager();
    NetManager(const NetManager&) = delete;
    NetManager& operator=(const NetManager&) = delete;

    // 50, 67 or 100 for game speed 0, 1 or 2; 67 for anything else.
    static std::int32_t MillisecondsPerTurnForSpeed(int gameSpeed);

    // Installs the link (not owned; null restores one-player play).
    void SetSessionLink(SessionLink* link);
    SessionLink& Link() const { return *link_; }

    // Queues the event for the next frame of its phase. Null, phase -1, any
    // phase outside 0-5 and a Ping (sent directly, never in a frame) are
    // dropped.
    void Enqueue(Event* event);
    // Stores the requested phase and queues an EventPhaseChange (phase 0, turn
    // -1, the local player), which takes it when its barrier passes.
    void RequestPhase(std::int32_t phase);
    // Takes the phase an EventPhaseChange brings: the turn counter starts again.
    void EnterPhase(std::int32_t phase);
    // The phase whose queue the next frames take: the one asked for while its
    // change is still on its way, the current one otherwise.
    std::int32_t PhaseAhead() const;
    // Each queues its game event with the frame end and the local player: the
    // start with the current phase, a pause or its end with PhaseAhead(), so
    // that one given in the frame that starts the battle is not left in the
    // deployment's queue, which no frame takes once the battle runs.
    void StartGame();
    void PauseGame();
    void UnpauseGame();
    // Turn 0, frame end one frame length, game time 0; frame ready unchanged.
    void ResetTurnCounter();
    // A battle is being set up: the replay list, a replay still being fed and
    // the deployment and battle queues are emptied (the last battle's orders
    // mean nothing here), and in one-player play the turn counter starts again
    // from 0, so the battle's replay holds this battle alone, stamped from its
    // start. In a network game the counter is left to the phase change that
    // follows, which resets both machines in the same frame.
    void ResetForBattle();
    // The replay console's run: empties the deployment and battle queues,
    // schedules the replay list's orders, then the turn counter from 0. Each
    // order goes into its phase's queue when the frame whose end is its turn
    // stamp is filled (a stamp already passed: the next frame filled), so the
    // orders run at the turns at which they ran when recorded.
    void RunReplay();
    // A replay runs: orders of its list are still to be fed. The computer
    // player gives no orders of its own then, since its recorded ones run.
    bool Replaying() const { return !replaySchedule_.empty(); }

    // One turn: pump, frames, receive or fill, execute at the frame end, stall, advance.
    void Tick();
    // Empties the frame, stamps it with the current phase and frame end, and
    // moves queue 0, then the current phase's queue, into it in order.
    void FillFrame(Frame& frame);
    // Runs the host frame's events oldest first, each taken out before it runs;
    // events they queue go to the queues, never into this frame. In the
    // deployment and battle phases each replayable event is recorded in the
    // replay list with the turn it ran at (Replay::Record).
    void ExecuteFrame();
    // The one question about a turn's cover (TurnCoverCheck in
    // Net/frame_cover.h): the frame that runs at it, if any, and whether its
    // groups may halt (every man's halt in the battle's first turns, for at
    // most kStartWait). False: the turn waits a pass. A test's CoverCheck
    // decides the frames in its place, and then no turn waits for halts.
    // Both machines run the same frame at the same turn whenever each gets there.
    bool CoverReady(const HostFrame* frame, bool halts) const;
    // The battle has started: its first turns wait for every man's halt.
    void AwaitStartHalts();
    // Tests: decides CoverReady in place of the battle's cover map (null
    // restores the battle's).
    using CoverCheck = std::function<bool(const HostFrame& frame)>;
    void SetCoverCheck(CoverCheck check) { coverCheck_ = std::move(check); }
    // Frames that came while a frame was ready, oldest first, not yet taken.
    std::size_t FramesAhead() const { return framesAhead_.size(); }
    // Drops them: they belong to a connection that has ended.
    void ForgetFramesAhead() { framesAhead_.clear(); }
    // Send nothing unless the roster says network game.
    void SendFrame(Frame* frame);
    // A client that has just joined fills and sends its first frame now, with
    // its data checksums: the host seats it once that frame has passed, and
    // a frame end's wait (up to a frame of turns) would leave it that long
    // among joiners that never prove themselves. The next frame end sends none.
    void SendFirstFrame();
    // Fills the client's frame with the orders queued for the host, marks them
    // sent for the replay list and sends it.
    void SendClientFrame();
    void SendPing(Ping* ping);
    // The packet's bytes to every client (host side) or to the host (connected
    // client); false for none or when the transport refuses.
    bool SendPacket(Packet* packet);
    // The oldest received message as a new packet (no references), or null.
    Packet* ReceivePacket();
    // Hosts a two-player session on the session port (net_session.h); true
    // when the transport could. Nothing else changes until a client joins.
    bool HostSession();
    // Joins the host at the address; true when connected (roster as client,
    // phase 1 asked for, running, the first frame with the data checksums
    // sent). On failure the last error holds the transport's refusal.
    bool JoinSession(const char* address);
    // Ends network mode: the transport closed, connected false, the watchdog at
    // rest, the roster against the computer, every barrier cleared and the
    // one-player link back. Harmless when repeated.
    void CloseSession();

    // A connected client: the transport is connected and not the host. Every
    // other machine acts as the host side.
    bool IsConnectedClient() const;
    // The host before it has left its lobby for the scenario selection, with
    // or without a client: a misbehaving client is dropped here and hosting
    // goes on.
    bool HostingLobby() const;
    // The same, with a client connected.
    bool InHostLobby() const;
    // Drops the client (InHostLobby only): a system chat line of its name and
    // the reason (none for an empty one), the link's DropClient, the watchdog
    // at rest.
    void DropLobbyClient(const std::string& reason);
    // The same line now (HostingLobby only; the client may have gone already);
    // the client is dropped at its next frame unless it leaves first, or
    // after the lobby's silence.
    void DropLobbyClientAtItsNextFrame(const std::string& reason);

    // --- state that the game reads and writes directly ---
    std::int32_t currentPhase = kPhaseMenus;
    std::int32_t requestedPhase = kPhaseNone;  // nothing reads it before the first RequestPhase
    bool phaseChangeDue = false;               // asked for, not yet entered
    bool stalled = false;
    bool frameReady = false;
    std::int32_t millisecondsPerTurn = 67;
    std::int32_t gameTime = 0;
    std::int64_t turn = 0;
    const std::int64_t frameLength = 10;
    std::int64_t frameEnd = 10;
    bool running = false;
    bool started = false;
    bool paused = false;
    std::int32_t timeLimit = 0;  // game milliseconds; -1 none
    bool watchdogEnabled = true;
    std::int32_t lastError = 0;
    bool connected = false;
    // Set on both machines when the host leaves its lobby for the scenario
    // selection: from then on a client that drops without saying goodbye is a
    // lost connection, not a departure to wait out in the lobby.
    bool lobbyLeft = false;
    // The other player's quit or cancel has run here: its connection may now drop.
    bool peerLeaving = false;
    // The host's lobby: a client whose data does not match is dropped at its
    // next frame (a client with other data closes as it runs the mismatch).
    bool dropClient = false;
    // Real-clock milliseconds at which the host last merged a frame of its
    // client (or the client joined); the lobby's silence is counted from it.
    std::uint32_t clientHeardMs = 0;
    // How far the client is behind in the host's lobby (real-clock
    // milliseconds, see kLobbyOpenSeatMs), as reckoned at lobbyPaceMs.
    std::uint32_t lobbyLateMs = 0;
    std::uint32_t lobbyPaceMs = 0;
    // The name of the host's last client, kept past its departure for the lobby's lines.
    std::string clientName;
    // Passed to the transport when hosting; the join takes its port. TCP/IP,
    // adapter 1, port 1944 (tests use a free port).
    dp_settings connectionSettings;
    std::array<EventQueue, kPhaseCount> eventQueues;
    Replay replay;
    // On a client the frame it fills and sends; on the host the last one received.
    HB_Util::RefPtr<ClientFrame> clientFrame;
    // On the host or a single player the frame it fills; on a client the last one received.
    HB_Util::RefPtr<HostFrame> hostFrame;

    // The session seed: set by Init from the performance counter's
    // milliseconds, replaced by the host at every merge.
    std::uint32_t sessionSeed = 0;

    // The watchdog's state (real-clock milliseconds).
    bool watchdogWaiting = false;
    std::uint32_t watchdogStart = 0;
    std::int32_t watchdogCount = 0;
    // A turn is held at the frame end for the other machine's frame, since
    // this real-clock time (moved on by the other's holding answers).
    bool peerWaiting = false;
    std::uint32_t peerWaitStart = 0;
    // When that wait began; holding answers do not move it.
    std::uint32_t peerWaitBegan = 0;
    // Real-clock milliseconds the turn has been held for the other machine's
    // frame so far; 0 while it is not.
    std::uint32_t PeerWaitMs() const;
    // The local player asked to leave (a surrender, a quit or a cancel was
    // queued) in this phase, at this real-clock time; cleared when the
    // session ends or another client joins.
    bool leaveAsked = false;
    std::int32_t leavePhase = kPhaseNone;
    std::uint32_t leaveAskedMs = 0;

    // Sees each host frame just before it runs and once it has run (the
    // two-process harness logs frames with it). Not owned; null for none.
    class FrameObserver
    {
    public:
        virtual ~FrameObserver() = default;
        virtual void BeforeExecute(const HostFrame& frame) = 0;
        virtual void AfterExecute() = 0;
    };
    void SetFrameObserver(FrameObserver* observer) { frameObserver_ = observer; }

private:
    void ReceiveFrames(bool connectedClient);
    // While the frame is ready (waiting for its turn, or held for cover
    // cells): pings are answered and replies taken, so the other machine's
    // watchdog sees this one alive; frames are kept in order for later.
    void ReadWhileReady();
    // The oldest frame kept by ReadWhileReady, else the transport's oldest message.
    HB_Util::RefPtr<Packet> NextPacket();
    void MergeClientFrame();
    void WatchdogStep();
    // A tick stalled at the frame end for the other machine's frame.
    void PeerWaitStep();
    // The connection is given up: any box closed, the session closed, the
    // connection-lost box shown.
    void GiveUpConnection();
    void LobbyStep();
    // Every host tick: reckons how far the lobby's client is behind, opens
    // or closes the seat to others, and gives it to one waiting.
    void LobbyPace();
    void LobbyLine(const std::string& reason);
    void HandlePing(Ping& ping);
    // A new game event by class name with the given header, or null while its
    // class is not registered.
    HB_Util::RefPtr<Event> NewGameEvent(const char* className, std::int32_t phase, std::int64_t eventTurn,
                                        std::int32_t player) const;

    // Moves the scheduled replay orders due by the frame end into their queues.
    void FeedReplay(std::int64_t end);

    SessionLink* link_;
    FrameObserver* frameObserver_ = nullptr;
    // The orders of a running replay not yet queued, in list order.
    std::vector<HB_Util::RefPtr<Event>> replaySchedule_;
    std::deque<HB_Util::RefPtr<Packet>> framesAhead_;
    CoverCheck coverCheck_;
    // Turns from the battle's start that wait for every man's halt, for at most kStartWait in all.
    static constexpr int kStartTurnsChecked = 45;
    static constexpr std::chrono::milliseconds kStartWait{2000};
    int startTurnsLeft_ = 0;
    std::uint32_t lobbyPaceRest_ = 0;  // milliseconds not yet counted off lobbyLateMs
    // A joining client's first frame went as it joined; the frame end that
    // would have sent it sends nothing.
    bool sentAtJoin_ = false;
    std::chrono::steady_clock::time_point startWaitEnds_{};
};

// Creates the turn engine and installs it as the game clock. Always true.
bool Init();
// Deletes the turn engine; its frames, queues and replay list release their events. Always true.
bool Shutdown();
// The engine's Tick; true.
bool Tick();
// The engine between Init and Shutdown, else null.
NetManager* GetNetManager();
// ReceivePacket of the engine; null without one.
Packet* ReceivePacket();

// The main loop tells the time stamp of its current pass (real-clock milliseconds).
void SetPassTime(std::uint32_t stamp);
// The pass time stamp minus the one read at the previous call; 0 at the first
// call after Init (and always, while no stamp was told).
std::int32_t GetElapsedTime();

}  // namespace HB_Net
