#include "Net/net_session.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Net/battle_end.h"
#include "Net/chat.h"
#include "Net/data_check.h"
#include "Net/dp8/dp_client.h"
#include "Net/dp8/dp_server.h"
#include "Net/dp8/dp_transport.h"
#include "Net/game_events.h"
#include "Net/net_screens.h"
#include "Net/setup_messages.h"
#include "platform/sys/clock.h"
#include "platform/sys/diag.h"
#include "sai/player_manager.h"
#include "util/options.h"

namespace HB_Net
{
namespace
{
DpSessionLink sessionLink;
ClientOrderCheck orderCheck = nullptr;
std::string buildOverride;
SessionCallbackObserver callbackObserver;

std::string RealBuildIdentifier()
{
    std::string id = "Halbrinth";
#if defined(__clang__)
    id += " clang ";
#elif defined(__GNUC__)
    id += " gcc ";
#endif
#ifdef __VERSION__
    id += __VERSION__;
#endif
#if defined(__x86_64__)
    id += " x86_64";
#elif defined(__aarch64__)
    id += " aarch64";
#endif
    return id;
}

SAI::CPlayerManager* Roster()
{
    return SAI::current_player_manager;
}

std::string RosterName(int index)
{
    return Roster() ? std::string(Roster()->GetPlayerName(index)) : std::string();
}

int LocalIndex()
{
    return Roster() ? Roster()->GetLocalPlayerIndex() : 0;
}

void Enqueue(NetManager& engine, Event* event)
{
    engine.Enqueue(event);
}

// The order classes by name: they belong to the order messages.
bool IsOrderClass(const char* name)
{
    static constexpr const char* kOrders[] = {"OrderMove", "OrderAttackGroup", "OrderAttackLocation",
                                              "OrderDefend", "OrderSupport"};
    for (const char* order : kOrders)
        if (std::strcmp(order, name) == 0) return true;
    return false;
}

// The join's connect data: the build identifier. Checked on the host's
// worker thread; the text does not change while a session is open.
bool ConnectDataMatches(const std::uint8_t* data, std::size_t size)
{
    const std::string& id = BuildIdentifier();
    return data && size == id.size() && std::memcmp(data, id.data(), size) == 0;
}
// A joining client's first message: its first frame, which carries its data
// checksums. It takes the seat only with the host's data; one with other
// data is answered with a frame that runs the mismatch on it, so that it
// closes and tells its player why.
int JoinProof(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& reply)
{
    if (!bytes || size == 0 || size > net::kMaxMessageBytes) return dp_proof_not_a_client;
    HB_Util::RefPtr<Packet> packet(new (std::nothrow) Packet(bytes, static_cast<int>(size)));
    HB_Util::Object* object = packet ? packet->GetObject() : nullptr;
    if (!object || object->GetClass() != &ClientFrame::ClassInfo) return dp_proof_not_a_client;
    const auto& frame = *static_cast<const ClientFrame*>(object);
    for (int i = 0; i < frame.GetCount(); ++i)
    {
        const Event* event = frame.At(i);
        if (event && event->GetClass() == &DataChecksum::ClassInfo &&
            static_cast<const DataChecksum*>(event)->MatchesLocalData())
            return dp_proof_passed;
    }
    HB_Util::RefPtr<HostFrame> answer(new (std::nothrow) HostFrame);
    HB_Util::RefPtr<Event> mismatch(new (std::nothrow) EventFileMismatch(kPhaseEveryFrame, -1, -1));
    if (!answer || !mismatch) return dp_proof_not_a_client;
    answer->AddEvent(mismatch.Get());
    HB_Util::RefPtr<Packet> out(new (std::nothrow) Packet(answer.Get()));
    if (const std::vector<std::uint8_t>* b = out ? out->Serialize() : nullptr) reply = *b;
    return dp_proof_refused;
}
std::vector<std::uint8_t> Serialized(HB_Util::Object* object)
{
    HB_Util::RefPtr<Packet> packet(new (std::nothrow) Packet(object));
    const std::vector<std::uint8_t>* bytes = packet ? packet->Serialize() : nullptr;
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// This machine's data checksums as a client's first frame carries them: the
// transport looks for them in a joiner's first message as it comes, so that
// one proving itself keeps its place among any number that do not.
std::vector<std::uint8_t> ProofMark()
{
    HB_Util::RefPtr<DataChecksum> own(DataChecksum::FromLocalTable());
    return own ? Serialized(own.Get()) : std::vector<std::uint8_t>{};
}

// A frame that tells a joining client the game is full, sent as the host
// lets it go after it waited for the held seat in vain.
std::vector<std::uint8_t> GameFullReply()
{
    HB_Util::RefPtr<HostFrame> frame(new (std::nothrow) HostFrame);
    HB_Util::RefPtr<Event> full(new (std::nothrow) EventGameFull(kPhaseEveryFrame, -1, -1));
    if (!frame || !full) return {};
    frame->AddEvent(full.Get());
    return Serialized(frame.Get());
}
}  // namespace

const std::string& BuildIdentifier()
{
    static const std::string real = RealBuildIdentifier();
    return buildOverride.empty() ? real : buildOverride;
}

void SetBuildIdentifierForTest(const std::string& identifier)
{
    buildOverride = identifier;
}

void SetSessionCallbackObserver(SessionCallbackObserver observer)
{
    callbackObserver = std::move(observer);
}

ClientOrderCheck SetClientOrderCheck(ClientOrderCheck check)
{
    ClientOrderCheck previous = orderCheck;
    orderCheck = check;
    return previous;
}

bool AcceptClientEvent(Event& event)
{
    const HB_Util::ClassDescriptor* c = event.GetClass();
    const char* name = c->name;
    // Raised by the client's player: must carry the client's index.
    const bool playerRaised = c == &EventPhaseChange::ClassInfo || c == &EventStartGame::ClassInfo ||
                              c == &EventPauseGame::ClassInfo || c == &EventUnpauseGame::ClassInfo ||
                              c == &EventSurrender::ClassInfo || c == &EventDataLoaded::ClassInfo ||
                              c == &EventEndBattle::ClassInfo || c == &EventContinueOp::ClassInfo ||
                              c == &EventPlayerQuit::ClassInfo || c == &EventClientCanceled::ClassInfo ||
                              c == &Chat::ClassInfo || c == &MedalData::ClassInfo;
    if (playerRaised) return event.playerIndex == 1;
    if (c == &DataChecksum::ClassInfo || c == &EventFileMissing::ClassInfo) return event.playerIndex == -1;
    if (c == &TaskForceData::ClassInfo) return static_cast<TaskForceData&>(event).owner == 1;
    if (IsOrderClass(name)) return orderCheck && event.playerIndex == 1 && orderCheck(event);
    return false;
}

DpSessionLink& SessionLinkInstance()
{
    return sessionLink;
}

void DpSessionLink::Update()
{
    dp_update();
}

bool DpSessionLink::IsConnected() const
{
    return dp_is_connected();
}

bool DpSessionLink::IsHost() const
{
    return dp_is_host();
}

bool DpSessionLink::ServerSendAll(const std::uint8_t* bytes, int size)
{
    return bytes && size > 0 && server_send_all(bytes, static_cast<std::size_t>(size));
}

bool DpSessionLink::ClientSend(const std::uint8_t* bytes, int size)
{
    return bytes && size > 0 && client_send(bytes, static_cast<std::size_t>(size));
}

bool DpSessionLink::ServerReceive(std::vector<std::uint8_t>& bytes)
{
    std::uint32_t sender = 0, size = 0;
    std::int8_t first = 0;
    return server_receive(0, sender, bytes, size, first);
}

bool DpSessionLink::ClientReceive(std::vector<std::uint8_t>& bytes)
{
    std::uint32_t sender = 0, size = 0;
    std::int8_t first = 0;
    return client_receive(0, sender, bytes, size, first);
}

bool DpSessionLink::IsNetworkGame() const
{
    return Roster() && Roster()->IsNetworkGame();
}

int DpSessionLink::GetLocalPlayerIndex() const
{
    return LocalIndex();
}

std::uint32_t DpSessionLink::NewSessionSeed()
{
    const std::int64_t frequency = sys::PerformanceFrequency();
    if (frequency <= 0) return 0;
    const std::int64_t ticks = sys::PerformanceCounter();
    return static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(ticks / frequency * 1000 + ticks % frequency * 1000 / frequency));
}

bool DpSessionLink::AcceptClientEvent(Event& event)
{
    return HB_Net::AcceptClientEvent(event);
}

void DpSessionLink::CloseSession()
{
    dp_shutdown();
}

void DpSessionLink::DropClient()
{
    server_drop_clients();
}

bool DpSessionLink::PlayerWaiting() const
{
    return server_is_initialized() && server_player_waiting();
}

void DpSessionLink::OpenSeat(bool open)
{
    server_open_seat(open);
}

void DpSessionLink::CloseMessageBox()
{
    Screens().CloseMessageBox();
}

void DpSessionLink::ShowConnectionLost()
{
    Screens().ShowMessageBox(kConnectionLostText, kButtonOk, BoxAction::ReturnToMultiplayerScreen,
                             BoxAction::None);
}

bool NetManager::HostSession()
{
    if (dp_providers().empty()) dp_startup(nullptr);
    ResetBarriers();
    TaskForceData::ResetFlags();
    SetSessionLink(&sessionLink);
    server_set_connect_check(&ConnectDataMatches);
    server_set_proof_check(&JoinProof);
    server_set_proof_mark(ProofMark());
    server_set_full_reply(GameFullReply());
    const std::string name = RosterName(LocalIndex());
    const bool hosted = server_host(name.c_str(), connectionSettings, 2, "", nullptr, &HostSessionCallback);
    watchdogEnabled = true;
    lastError = hosted ? net::kOk : server_last_host_failure();
    if (!hosted) SetSessionLink(nullptr);
    return hosted;
}

std::string HostFailureCause(std::int32_t result, std::int32_t port)
{
    const std::string portText = std::to_string(port);
    char code[16];
    std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(result));
    switch (result)
    {
        case net::kOk:
            return {};
        case net::kAddressInUse:
            return "Port " + portText + " is in use by another program. Close it and try again.";
        case net::kProviderNotFound:
            return "No network is available on this computer.";
        default:
            return "The network could not be opened on port " + portText + " (error " + code + ").";
    }
}

bool NetManager::JoinSession(const char* address)
{
    if (dp_providers().empty()) dp_startup(nullptr);
    ResetBarriers();
    TaskForceData::ResetFlags();
    FileXfer::CancelExpectedFile();
    const std::string name = current_options ? std::string(current_options->player_name) : std::string();
    const std::string& build = BuildIdentifier();
    const bool joined = client_join(name.c_str(), address ? address : "", connectionSettings.port, nullptr,
                                    build.data(), build.size());
    client_set_session_callback(&ClientSessionCallback);
    if (!joined)
    {
        lastError = client_last_refusal();
        if (lastError == net::kHostRejected)
            Screens().ShowMessageBox(kOtherBuildText, kButtonOk, BoxAction::None, BoxAction::None);
        return false;
    }
    SetSessionLink(&sessionLink);
    // The first frame after the join is this machine's own; the host's frames follow it.
    if (!frameReady)
    {
        if (!hostFrame) hostFrame = new (std::nothrow) HostFrame;
        if (hostFrame) FillFrame(*hostFrame);
        frameReady = hostFrame != nullptr;
    }
    if (Roster()) Roster()->SetupNetworkClient();
    connected = true;
    RequestPhase(kPhaseSession);
    running = true;
    watchdogEnabled = true;
    Enqueue(DataChecksum::FromLocalTable());
    SendFirstFrame();
    return true;
}

namespace
{
// The client's quit or cancel is in the host frame that has been sent (on the
// client: received) but not run yet. On the host the client may run it first
// and close before the host gets there; on the client the host may close
// right after sending it.
bool GoodbyeWaiting(const NetManager& engine)
{
    if (!engine.frameReady || !engine.hostFrame) return false;
    const HostFrame& frame = *engine.hostFrame;
    for (int i = 0; i < frame.GetCount(); ++i)
    {
        const Event* event = frame.At(i);
        if (!event || event->playerIndex != 1) continue;
        const HB_Util::ClassDescriptor* c = event->GetClass();
        if (c == &EventPlayerQuit::ClassInfo || c == &EventClientCanceled::ClassInfo) return true;
    }
    return false;
}
}  // namespace

void LostConnection()
{
    NetManager* engine = GetNetManager();
    Screens().CloseMessageBox();
    if (!engine) return;
    // Whatever the transport still thinks: the game goes back to one-player mode.
    engine->CloseSession();
    if (engine->currentPhase != kPhaseDebriefing)
        Screens().ShowMessageBox(kConnectionLostText, kButtonOk, BoxAction::ReturnToMultiplayerScreen,
                                 BoxAction::None);
}

void HostSessionCallback(std::int32_t code, void* pointer)
{
    if (callbackObserver) callbackObserver(true, code);
    NetManager* engine = GetNetManager();
    if (!engine) return;
    const auto* player = static_cast<const dp_player*>(pointer);
    switch (code)
    {
        case 0:
        {
            if (!player) return;
            const std::string clientName(player->name, strnlen(player->name, sizeof player->name));
            ResetBarriers();
            TaskForceData::ResetFlags();
            engine->lobbyLeft = false;
            engine->peerLeaving = false;
            // A new client starts with its own wait, not one left by the last.
            engine->dropClient = false;
            engine->watchdogWaiting = false;
            engine->watchdogCount = 0;
            engine->peerWaiting = false;
            engine->leaveAsked = false;
            engine->ForgetFramesAhead();  // the last client's, read before it left
            engine->clientHeardMs = sys::Milliseconds();
            // On trial: the seat stays open to others until it has kept up.
            engine->lobbyLateMs = kLobbyTrialMs;
            engine->lobbyPaceMs = engine->clientHeardMs;
            engine->clientName = clientName;
            if (Roster()) Roster()->SetupNetworkHost();
            engine->RequestPhase(kPhaseSession);
            engine->running = true;
            if (Roster()) Roster()->SetClientPlayer(clientName);
            engine->connected = true;
            engine->frameReady = true;
            const int hostSide = Roster() ? Roster()->GetPlayerSide(0) : 0;
            Enqueue(*engine, new (std::nothrow) ClientWelcome(RosterName(0), hostSide == 1 ? 1 : 0));
            Enqueue(*engine, new (std::nothrow) Chat(-1, SAI::ShownName(clientName) + " has joined the game.",
                                                     LocalIndex()));
            Enqueue(*engine, new (std::nothrow) SeedRandom(kPhaseEveryFrame, -1, -1,
                                                           static_cast<std::int32_t>(engine->sessionSeed)));
            return;
        }
        case 2:
        {
            if (!player) return;
            // Past the lobby a client leaves only by a quit or a cancel that runs
            // here; one whose connection just drops (killed, cable out) is lost.
            const bool goodbyeWaiting = GoodbyeWaiting(*engine);
            if (engine->lobbyLeft && !engine->peerLeaving && !goodbyeWaiting)
            {
                LostConnection();
                return;
            }
            const std::string name(player->name, strnlen(player->name, sizeof player->name));
            Enqueue(*engine,
                    new (std::nothrow) Chat(-1, SAI::ShownName(name) + " has left the game.", LocalIndex()));
            engine->connected = false;
            // That goodbye still runs and shows its box while this is a network game.
            if (goodbyeWaiting) return;
            ResetBarriers();
            TaskForceData::ResetFlags();
            if (Roster()) Roster()->SetupVsComputer();
            return;
        }
        case 3:
            LostConnection();
            return;
        case 5:
        {
            // A joiner with other data, never seated: told why, and gone. The
            // line is this machine's alone, shown now: no frames may be running.
            if (!player) return;
            const std::string name(player->name, strnlen(player->name, sizeof player->name));
            HB_Util::RefPtr<Chat> line(
                new (std::nothrow) Chat(-1, SAI::ShownName(name) + kDataMismatchLobbyText, LocalIndex()));
            // One line for a pest that comes back again and again under one name.
            const int count = Chat::GetHistoryCount();
            const Chat* last = count > 0 ? Chat::GetHistoryEntry(count - 1) : nullptr;
            if (line && !(last && last->GetText() == line->GetText())) line->Execute();
            return;
        }
        default:
            return;
    }
}

void ClientSessionCallback(std::int32_t code, void* /*pointer*/)
{
    if (callbackObserver) callbackObserver(false, code);
    NetManager* engine = GetNetManager();
    if (!engine) return;
    if (code == 2)
    {
        engine->connected = false;
        ResetBarriers();
        TaskForceData::ResetFlags();
    }
    else if (code == 3)
    {
        // That frame runs and ends the session as the player asked.
        if (GoodbyeWaiting(*engine)) return;
        LostConnection();
    }
}

}  // namespace HB_Net
