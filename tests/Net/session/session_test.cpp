// Network sessions over the real transport on 127.0.0.1: the join, the build
// check, and the two-process lockstep run (a host and a client process, each
// logging one line per executed frame, compared line by line).

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Net/chat.h"
#include "Net/data_check.h"
#include "Net/dp8/dp_client.h"
#include "Net/dp8/dp_server.h"
#include "Net/dp8/dp_transport.h"
#include "Net/frame.h"
#include "Net/game_events.h"
#include "Net/net_manager.h"
#include "Net/net_screens.h"
#include "Net/net_session.h"
#include "Net/packet.h"
#include "Net/setup_messages.h"
#include "platform/net/net.h"
#include "platform/sys/clock.h"
#include "sai/player_manager.h"
#include "support/child_process.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "util/common_tables.h"
#include "util/data_checksums.h"
#include "util/options.h"
#include "util/random.h"

extern char** environ;

namespace
{
using namespace std::chrono_literals;
using namespace HB_Net;
using HB_Util::RefPtr;
namespace fs = std::filesystem;

// ---------------------------------------------------------------- helpers

class RecordingScreens : public ScreenSink
{
public:
    void ShowMessageBox(std::string_view text, int, BoxAction, BoxAction) override
    {
        boxes.emplace_back(text);
    }
    void SetTaskForcesReady() override { taskForcesReady = true; }
    void SetDataLoadedReady() override { dataLoadedReady = true; }
    void SetEndBattleReady() override { endBattleReady = true; }
    void StopMusic() override {}
    void StopAllSounds() override {}
    void PlayMusic(std::string_view) override {}

    std::vector<std::string> boxes;
    bool taskForcesReady = false;
    bool dataLoadedReady = false;
    bool endBattleReady = false;
};

// The next client joins from loopback address 127.0.0.n: the host bars the
// address of a client it dropped for a while, so a second player here stands
// for another machine. SessionWorld puts the settings back.
void JoinFrom(int n)
{
    net::Tuning t = net::GetTuning();
    t.clientAddress = "127.0.0." + std::to_string(n);
    net::SetTuning(t);
}

// A bare transport client's first frame, carrying this machine's data
// checksums as a joining client's does: the host seats a client once it has it.
void SendJoinProof()
{
    RefPtr<ClientFrame> frame(new ClientFrame);
    frame->AddEvent(DataChecksum::FromLocalTable());
    RefPtr<Packet> packet(new Packet(frame.Get()));
    const std::vector<std::uint8_t>* bytes = packet->Serialize();
    ASSERT_NE(bytes, nullptr);
    ASSERT_TRUE(client_send(bytes->data(), bytes->size()));
}

// A process's session set-up: transport on 127.0.0.1, options, roster, data
// files, and every hook back as it was at the end.
class SessionWorld
{
public:
    explicit SessionWorld(const char* playerName)
    {
        savedTuning_ = net::GetTuning();
        net::Tuning t = savedTuning_;
        t.listenAddress = "127.0.0.1";
        t.defaultPort = 0;  // a session port of 0 hosts on any free port
        // Generous: a search ends at the host's answer, a connect when made.
        t.enumRetryIntervalMs = 1000;
        t.connectTimeoutMs = 10000;
        net::SetTuning(t);
        for (std::string_view name : HB_Util::kDataFileNames)
            dir.Write("Data/Base/" + std::string(name), "data of " + std::string(name));
        HB_Util::ResetDataFileChecksums();
        HB_Util::ComputeDataFileChecksums();
        savedOptions_ = current_options;
        current_options = RefPtr<AIOptionsC>(new AIOptionsC);
        current_options->player_name = playerName;
        Init();
        engine = GetNetManager();
        engine->connectionSettings.port = 0;
        SAI::current_player_manager->CreateDefaultPlayers();
        SAI::current_player_manager->SetupVsComputer();
        previousSink_ = SetScreenSink(&screens);
        Chat::ClearHistory();
        Chat::SetHistoryLimit(50);
    }
    ~SessionWorld()
    {
        if (GetNetManager()) GetNetManager()->CloseSession();
        dp_shutdown();
        server_set_connect_check(nullptr);
        server_set_proof_check(nullptr);
        Shutdown();
        Chat::ClearHistory();
        Chat::SetHistoryLimit(0);
        SetScreenSink(previousSink_);
        SAI::current_player_manager->ClearPlayers();
        SAI::current_player_manager->SetupVsComputer();
        current_options = savedOptions_;
        HB_Util::ResetDataFileChecksums();
        net::SetTuning(savedTuning_);
        SetBuildIdentifierForTest("");
        SetSessionCallbackObserver({});
        dp_log_flush();  // its lines go to this test's folder
    }
    SessionWorld(const SessionWorld&) = delete;
    SessionWorld& operator=(const SessionWorld&) = delete;

    hbtest::TempWorkDir dir;
    NetManager* engine = nullptr;
    RecordingScreens screens;

private:
    net::Tuning savedTuning_;
    RefPtr<AIOptionsC> savedOptions_;
    ScreenSink* previousSink_ = nullptr;
};

template <class Pred>
bool TickUntil(Pred pred, std::chrono::milliseconds limit = 60000ms)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until)
    {
        Tick();
        if (pred()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return pred();
}

// ---------------------------------------------------------------- in one process

TEST(NetSession, HostGreetsAJoiningClientAndFallsBackWhenItLeaves)
{
    SessionWorld world("Boss");
    std::vector<int> codes;
    SetSessionCallbackObserver(
        [&](bool host, std::int32_t code)
        {
            if (host) codes.push_back(code);
        });
    SAI::current_player_manager->SetPlayerSide(0, 1);  // the host plays side 1
    ASSERT_TRUE(world.engine->HostSession());
    EXPECT_EQ(&world.engine->Link(), &SessionLinkInstance());
    ASSERT_TRUE(TickUntil([&] { return !codes.empty(); }));
    const auto port = server_listening_port();

    // A bare transport client of the same build joins.
    const std::string& build = BuildIdentifier();
    ASSERT_TRUE(client_join("Gunner", "127.0.0.1", port, nullptr, build.data(), build.size()));
    SendJoinProof();
    ASSERT_TRUE(TickUntil([&] { return world.engine->connected; }));
    EXPECT_EQ(codes, (std::vector<int>{1, 0}));
    EXPECT_TRUE(world.engine->running);
    EXPECT_TRUE(SAI::current_player_manager->IsNetworkGame());
    EXPECT_EQ(std::string(SAI::current_player_manager->GetPlayerName(1)), "Gunner");
    // Phase request, the joined line and the seed wait in queue 0; the welcome in queue 1.
    std::vector<std::string> queued;
    for (int i = 0; i < world.engine->eventQueues[0].GetCount(); ++i)
        queued.push_back(world.engine->eventQueues[0].At(i)->GetClass()->name);
    EXPECT_EQ(queued, (std::vector<std::string>{"EventPhaseChange", "Chat", "SeedRandom"}));
    ASSERT_EQ(world.engine->eventQueues[1].GetCount(), 1);
    ASSERT_EQ(world.engine->eventQueues[1].At(0)->GetClass(), &ClientWelcome::ClassInfo);
    const auto* welcome = static_cast<const ClientWelcome*>(world.engine->eventQueues[1].At(0));
    EXPECT_EQ(std::string(welcome->hostName), "Boss");
    EXPECT_EQ(welcome->hostSide, 1);
    EXPECT_EQ(SAI::current_player_manager->GetPlayerSide(1), 0);

    client_shutdown();
    ASSERT_TRUE(TickUntil([&] { return !world.engine->connected; }));
    // The client left: a system line, one-player frames, the computer as player 1.
    EXPECT_EQ(codes.back(), 2);
    EXPECT_FALSE(SAI::current_player_manager->IsNetworkGame());
    const std::int64_t end = world.engine->frameEnd;
    ASSERT_TRUE(TickUntil([&] { return world.engine->frameEnd > end + 20; }));
    ASSERT_GE(Chat::GetHistoryCount(), 1);
    EXPECT_EQ(std::string(Chat::GetHistoryEntry(Chat::GetHistoryCount() - 1)->GetText()),
              "Gunner has left the game.");

    // A client of another build is refused; the host keeps hosting.
    EXPECT_FALSE(client_join("Other", "127.0.0.1", port, nullptr, "old build", 9));
    EXPECT_EQ(client_last_refusal(), net::kHostRejected);

    world.engine->CloseSession();
    world.engine->CloseSession();  // twice is harmless
    EXPECT_FALSE(SAI::current_player_manager->IsNetworkGame());
    EXPECT_NE(&world.engine->Link(), &SessionLinkInstance());
}

TEST(NetSession, AJoinToAnotherBuildShowsWhy)
{
    SessionWorld world("Gunner");
    dp_startup(nullptr);
    dp_settings settings;
    settings.port = 0;
    server_set_connect_check([](const std::uint8_t*, std::size_t) { return false; });
    ASSERT_TRUE(server_host("Boss", settings, 2, "", nullptr, [](std::int32_t, void*) {}));
    for (int i = 0; i < 50; ++i) dp_update();
    world.engine->connectionSettings.port = server_listening_port();
    EXPECT_FALSE(world.engine->JoinSession("127.0.0.1"));
    EXPECT_EQ(world.engine->lastError, net::kHostRejected);
    EXPECT_EQ(world.screens.boxes, (std::vector<std::string>{kOtherBuildText}));
    EXPECT_FALSE(world.engine->connected);
    EXPECT_FALSE(SAI::current_player_manager->IsNetworkGame());
}

// The host's own check: only the very same build identifier joins, not one
// that merely starts like it or is cut short.
TEST(NetSession, TheHostTakesOnlyItsOwnBuild)
{
    SessionWorld world("Boss");
    ASSERT_TRUE(world.engine->HostSession());
    ASSERT_TRUE(TickUntil([] { return server_listening_port() != 0; }));
    const std::string build = BuildIdentifier();
    std::string oneByteOff = build;
    oneByteOff.back() ^= 1;
    for (const std::string& other :
         {build + " ", build.substr(0, build.size() - 1), oneByteOff, std::string()})
    {
        SCOPED_TRACE(other);
        EXPECT_FALSE(
            client_join("Gunner", "127.0.0.1", server_listening_port(), nullptr, other.data(), other.size()));
        EXPECT_EQ(client_last_refusal(), net::kHostRejected);
    }
    EXPECT_TRUE(
        client_join("Gunner", "127.0.0.1", server_listening_port(), nullptr, build.data(), build.size()));
    SendJoinProof();
    EXPECT_TRUE(TickUntil([&] { return world.engine->connected; }));
}

TEST(NetSession, LostConnectionAlwaysReturnsToOnePlayer)
{
    SessionWorld world("Boss");
    for (const int phase : {kPhaseBattle, kPhaseDebriefing})
    {
        world.screens.boxes.clear();
        world.engine->SetSessionLink(&SessionLinkInstance());
        world.engine->connected = true;
        world.engine->currentPhase = phase;
        SAI::current_player_manager->SetupNetworkHost();
        ClientSessionCallback(3, nullptr);  // the transport no longer thinks it is connected
        EXPECT_FALSE(world.engine->connected);
        EXPECT_FALSE(SAI::current_player_manager->IsNetworkGame());
        // Game kind 0 too; only the debriefing goes without the message.
        EXPECT_EQ(world.screens.boxes.size(), phase == kPhaseDebriefing ? 0u : 1u);
    }
}

// An Axis client whose session ends, in the debriefing (the host left it)
// or in battle (the connection lost): it goes on showing its own side.
TEST(NetSession, AClientWhoseSessionEndsKeepsItsSide)
{
    SessionWorld world("Gunner");
    for (const int phase : {kPhaseDebriefing, kPhaseBattle})
    {
        SCOPED_TRACE(phase);
        world.engine->SetSessionLink(&SessionLinkInstance());
        world.engine->connected = true;
        world.engine->currentPhase = phase;
        SAI::current_player_manager->SetupNetworkClient();
        SAI::current_player_manager->SetHostPlayer("Boss", 0);
        ASSERT_EQ(SAI::current_player_manager->GetLocalPlayerSide(), 1);
        ClientSessionCallback(3, nullptr);
        EXPECT_FALSE(world.engine->connected);
        EXPECT_FALSE(SAI::current_player_manager->IsNetworkGame());
        EXPECT_EQ(SAI::current_player_manager->GetLocalPlayerIndex(), 1);
        EXPECT_EQ(SAI::current_player_manager->GetLocalPlayerSide(), 1);
        world.engine->CloseSession();
        EXPECT_EQ(SAI::current_player_manager->GetLocalPlayerSide(), 1);
        SAI::current_player_manager->CreateDefaultPlayers();
    }
}

// The host left: the client is no longer connected, and no half-passed
// barrier or task-force flag waits for the next session.
TEST(NetSession, AClientWhoseHostLeftClearsItsBarriers)
{
    SessionWorld world("Gunner");
    world.engine->SetSessionLink(&SessionLinkInstance());
    world.engine->connected = true;
    SAI::current_player_manager->SetupNetworkClient();
    RefPtr<EventDataLoaded> loaded(new EventDataLoaded(kPhaseDeployment, 10, 0));
    loaded->Execute();
    RefPtr<TaskForceData> hostForce(new TaskForceData(SAI::GroupList(), SAI::GroupList(), 0, 0));
    hostForce->Execute();
    ASSERT_TRUE(BarrierFlag(Barrier::DataLoaded, 0));
    ASSERT_TRUE(TaskForceData::OtherKnown());
    ClientSessionCallback(2, nullptr);
    EXPECT_FALSE(world.engine->connected);
    EXPECT_FALSE(BarrierFlag(Barrier::DataLoaded, 0));
    EXPECT_FALSE(TaskForceData::OtherKnown());
}

// Garbage and oversize messages from a joined client are dropped; the host
// stays in the session and merges the next good frame.
TEST(NetSession, GarbageFromTheClientIsDropped)
{
    SessionWorld world("Boss");
    ASSERT_TRUE(world.engine->HostSession());
    ASSERT_TRUE(TickUntil([] { return server_listening_port() != 0; }));
    const std::string& build = BuildIdentifier();
    ASSERT_TRUE(
        client_join("Gunner", "127.0.0.1", server_listening_port(), nullptr, build.data(), build.size()));
    SendJoinProof();
    ASSERT_TRUE(TickUntil([&] { return world.engine->connected; }));
    // The host runs its own first frame, then waits for the client's.
    ASSERT_TRUE(TickUntil([&] { return world.engine->stalled; }));

    auto le32 = [](std::uint32_t v)
    {
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                         static_cast<std::uint8_t>(v >> 16),
                                         static_cast<std::uint8_t>(v >> 24)};
    };
    auto cat = [](std::initializer_list<std::vector<std::uint8_t>> parts)
    {
        std::vector<std::uint8_t> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    auto str = [](const std::string& t)
    {
        std::vector<std::uint8_t> b(4 + t.size());
        const auto n = static_cast<std::uint32_t>(t.size());
        for (std::size_t k = 0; k < 4; ++k) b[k] = static_cast<std::uint8_t>(n >> (8 * k));
        std::copy(t.begin(), t.end(), b.begin() + 4);
        return b;
    };
    const auto header = cat({le32(0), le32(2), le32(10), le32(0), le32(0xFFFFFFFDu)});
    std::vector<std::vector<std::uint8_t>> bad = {
        std::vector<std::uint8_t>(64, 0xAB),
        cat({str("ClientFrame"), header, le32(0x7FFFFFFF), std::vector<std::uint8_t>{0}}),
        cat({str("ClientFrame"), header, le32(1), str("Chat"), le32(0), le32(0), le32(0), le32(0), le32(1),
             le32(0x7FFFFFF0u), std::vector<std::uint8_t>(16, 'a')}),
        cat({str("ClientFrame"), header, le32(1), str("HostFrame"), header, le32(0),
             std::vector<std::uint8_t>{0}}),
    };
    for (const auto& b : bad) ASSERT_TRUE(client_send(b.data(), b.size()));
    for (int i = 0; i < 200; ++i) Tick();
    EXPECT_TRUE(world.engine->connected);
    EXPECT_TRUE(world.engine->stalled);

    const auto good = cat({str("ClientFrame"), header, le32(0), std::vector<std::uint8_t>{0}});
    ASSERT_TRUE(client_send(good.data(), good.size()));
    ASSERT_TRUE(TickUntil([&] { return !world.engine->stalled; }));
    std::uint32_t sender = 0, size = 0;
    std::int8_t first = 0;
    std::vector<std::uint8_t> reply;
    ASSERT_TRUE(TickUntil([&] { return client_receive(0, sender, reply, size, first); }));
    ASSERT_GT(reply.size(), 13u);
    EXPECT_EQ(std::string(reply.begin() + 4, reply.begin() + 13), "HostFrame");
}

// A client past the lobby that says nothing: the host pings it after 30 s of
// silence and gives the connection up after 60 s, across the clock's wrap.
TEST(NetSession, WatchdogOverTheTransport)
{
    SessionWorld world("Boss");
    static std::uint32_t now = 0;
    now = 0xFFFFF000u;  // 4 s before the 32-bit clock wraps, in every repeat
    sys::SetMillisecondSource([] { return now; });
    hbtest::OnExit realClock([] { sys::SetMillisecondSource({}); });
    ASSERT_TRUE(world.engine->HostSession());
    ASSERT_TRUE(TickUntil([] { return server_listening_port() != 0; }));
    const std::string& build = BuildIdentifier();
    ASSERT_TRUE(
        client_join("Gunner", "127.0.0.1", server_listening_port(), nullptr, build.data(), build.size()));
    SendJoinProof();
    ASSERT_TRUE(TickUntil([&] { return world.engine->stalled; }));
    world.engine->lobbyLeft = true;  // the host has gone on to the scenario selection

    auto received = []
    {
        std::vector<std::string> classes;
        std::uint32_t sender = 0, size = 0;
        std::int8_t first = 0;
        std::vector<std::uint8_t> bytes;
        while (client_receive(0, sender, bytes, size, first))
            if (bytes.size() > 8) classes.emplace_back(bytes.begin() + 4, bytes.begin() + 4 + bytes[0]);
        return classes;
    };
    received();
    now += 29999;
    for (int i = 0; i < 20; ++i) Tick();
    EXPECT_TRUE(received().empty());
    now += 1;
    Tick();
    std::vector<std::string> got;
    ASSERT_TRUE(TickUntil(
        [&]
        {
            for (auto& c : received()) got.push_back(c);
            return !got.empty();
        }));
    EXPECT_EQ(got, (std::vector<std::string>{"Ping"}));
    EXPECT_TRUE(world.engine->connected);
    now += 30000;
    Tick();
    EXPECT_FALSE(world.engine->connected);
    EXPECT_FALSE(SAI::current_player_manager->IsNetworkGame());
    EXPECT_EQ(world.screens.boxes, (std::vector<std::string>{kConnectionLostText}));
}

}  // namespace

namespace
{
// A client of this build on the bare transport that answers every host frame
// with a frame of its own, as a client that ran it would.
struct ForgedClient
{
    // False once the host has closed the connection.
    bool Answer()
    {
        std::uint32_t sender = 0, size = 0;
        std::int8_t first = 0;
        std::vector<std::uint8_t> bytes;
        while (client_receive(0, sender, bytes, size, first))
        {
            RefPtr<Packet> packet(new Packet(bytes.data(), static_cast<int>(bytes.size())));
            if (packet->GetObject() && packet->GetObject()->GetClass() == &HostFrame::ClassInfo)
            {
                const auto* frame = static_cast<const HostFrame*>(packet->GetObject());
                for (int i = 0; i < frame->GetCount(); ++i) seen.emplace_back(frame->At(i)->GetClass()->name);
                Send(new ClientFrame);
            }
        }
        return client_is_connected();
    }
    // The classes of the events in the host frames it answered, in order.
    std::vector<std::string> seen;
    static void Send(HB_Util::Object* object)
    {
        RefPtr<Packet> packet(new Packet(object));
        const std::vector<std::uint8_t>* bytes = packet->Serialize();
        ASSERT_NE(bytes, nullptr);
        ASSERT_TRUE(client_send(bytes->data(), bytes->size()));
    }
    static void SendChecksum(const std::vector<std::uint8_t>& table)
    {
        auto* frame = new ClientFrame;
        frame->AddEvent(new DataChecksum(table.data(), static_cast<std::int32_t>(table.size())));
        Send(frame);
    }
};

std::vector<std::string> ChatLines()
{
    std::vector<std::string> lines;
    for (int i = 0; i < Chat::GetHistoryCount(); ++i) lines.emplace_back(Chat::GetHistoryEntry(i)->GetText());
    return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
}  // namespace

// A joining client whose data checksums differ (a wrong table, a short one,
// none) never takes the seat: it is answered with a frame that runs the
// mismatch on it (it closes and tells its player), the host says why in a
// line and goes on hosting, without a box, and the next client joins. One
// with the same data stays.
TEST(NetSession, TheLobbyDropsAClientWithOtherDataAndGoesOnHosting)
{
    SessionWorld world("Boss");
    ASSERT_TRUE(world.engine->HostSession());
    ASSERT_TRUE(TickUntil([] { return server_listening_port() != 0; }));
    const std::string& build = BuildIdentifier();
    const auto& own = HB_Util::DataFileChecksumTable();
    const std::vector<std::uint8_t> right(own.begin(), own.end());
    struct Row
    {
        const char* name;
        std::vector<std::uint8_t> table;
    };
    std::vector<std::uint8_t> wrong = right;
    wrong[7] ^= 0x40;
    const Row rows[] = {
        {"Wrong", wrong},
        {"Short", std::vector<std::uint8_t>(right.begin(), right.begin() + 5)},
        {"Empty", {}},
    };
    int from = 2;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string name = std::string("Gunner") + row.name;
        JoinFrom(from++);
        ASSERT_TRUE(client_join(name.c_str(), "127.0.0.1", server_listening_port(), nullptr, build.data(),
                                build.size()));
        ForgedClient client;
        ForgedClient::SendChecksum(row.table);
        // It answers every frame and never leaves by itself: the host lets it go.
        bool seated = false;
        ASSERT_TRUE(TickUntil(
            [&]
            {
                seated = seated || world.engine->connected;
                return !client.Answer();
            },
            20000ms));
        client_shutdown();
        EXPECT_FALSE(seated);
        EXPECT_EQ(client.seen, (std::vector<std::string>{"EventFileMismatch"}));
        EXPECT_TRUE(world.screens.boxes.empty())
            << (world.screens.boxes.empty() ? "" : world.screens.boxes[0]);
        EXPECT_TRUE(dp_is_connected());  // still hosting
        EXPECT_TRUE(server_is_hosting());
        ASSERT_TRUE(TickUntil([&] { return Has(ChatLines(), name + kDataMismatchLobbyText); }));
        EXPECT_FALSE(Has(ChatLines(), name + " has joined the game."));
        EXPECT_FALSE(SAI::current_player_manager->IsNetworkGame());
    }

    // The same data: it stays, frame after frame.
    JoinFrom(from);
    ASSERT_TRUE(
        client_join("Gunner", "127.0.0.1", server_listening_port(), nullptr, build.data(), build.size()));
    ForgedClient client;
    ForgedClient::SendChecksum(right);
    ASSERT_TRUE(TickUntil([&] { return world.engine->connected; }));
    const std::int64_t start = world.engine->frameEnd;
    ASSERT_TRUE(TickUntil(
        [&]
        {
            client.Answer();
            return world.engine->frameEnd >= start + 60;
        },
        20000ms));
    EXPECT_TRUE(world.engine->connected);
    EXPECT_FALSE(Has(ChatLines(), std::string("Gunner") + kDataMismatchLobbyText));
}

// In the host's lobby a client that falls silent is dropped after the
// lobby's wait, across the clock's wrap; the host goes on hosting and the
// next client takes the seat.
TEST(NetSession, TheLobbyDropsASilentClientAndGoesOnHosting)
{
    SessionWorld world("Boss");
    static std::uint32_t now = 0;
    now = 0xFFFFF000u;  // 4 s before the 32-bit clock wraps
    sys::SetMillisecondSource([] { return now; });
    hbtest::OnExit realClock([] { sys::SetMillisecondSource({}); });
    ASSERT_TRUE(world.engine->HostSession());
    ASSERT_TRUE(TickUntil([] { return server_listening_port() != 0; }));
    const std::string& build = BuildIdentifier();
    ASSERT_TRUE(
        client_join("Gunner", "127.0.0.1", server_listening_port(), nullptr, build.data(), build.size()));
    SendJoinProof();
    ASSERT_TRUE(TickUntil([&] { return world.engine->stalled; }));
    now += kLobbySilenceMs - 1;
    for (int i = 0; i < 20; ++i) Tick();
    EXPECT_TRUE(world.engine->connected);
    now += 1;
    ASSERT_TRUE(TickUntil([&] { return !world.engine->connected; }));
    client_shutdown();
    EXPECT_TRUE(world.screens.boxes.empty());
    EXPECT_TRUE(server_is_hosting());
    ASSERT_TRUE(TickUntil([&] { return Has(ChatLines(), "Gunner has left the game."); }));
    EXPECT_TRUE(Has(ChatLines(), "Gunner stopped answering."));

    // The seat is free again, for a player from another machine.
    JoinFrom(3);
    ASSERT_TRUE(
        client_join("Second", "127.0.0.1", server_listening_port(), nullptr, build.data(), build.size()));
    SendJoinProof();
    ASSERT_TRUE(TickUntil([&] { return world.engine->connected; }));
    EXPECT_EQ(std::string(SAI::current_player_manager->GetPlayerName(1)), "Second");
}

// A client that closes just as the host sends to it (its connection gone
// between the host's last look at the transport and the send): in the lobby
// it has left, with a chat line and no box, and the host hosts on; past the
// lobby the same departure is a lost connection.
TEST(NetSession, AClientGoneJustBeforeTheHostsSendHasLeftTheLobby)
{
    SessionWorld world("Boss");
    ASSERT_TRUE(world.engine->HostSession());
    ASSERT_TRUE(TickUntil([] { return server_listening_port() != 0; }));
    const std::string& build = BuildIdentifier();
    for (const bool lobbyLeft : {false, true})
    {
        SCOPED_TRACE(lobbyLeft ? "past the lobby" : "in the lobby");
        ASSERT_TRUE(
            client_join("Gunner", "127.0.0.1", server_listening_port(), nullptr, build.data(), build.size()));
        SendJoinProof();
        ASSERT_TRUE(TickUntil([&] { return world.engine->stalled && server_pending_sends().empty(); }));
        world.engine->lobbyLeft = lobbyLeft;
        ASSERT_EQ(server_system_count(), 0u);
        client_shutdown();
        // The host's worker has seen the connection close; its game thread has not.
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (server_system_count() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(server_system_count(), 1u);
        world.engine->SendFrame(world.engine->hostFrame.Get());
        Tick();
        EXPECT_FALSE(world.engine->connected);
        EXPECT_FALSE(SAI::current_player_manager->IsNetworkGame());
        if (!lobbyLeft)
        {
            EXPECT_TRUE(world.screens.boxes.empty())
                << (world.screens.boxes.empty() ? "" : world.screens.boxes[0]);
            EXPECT_TRUE(server_is_hosting());
            ASSERT_TRUE(TickUntil([&] { return Has(ChatLines(), "Gunner has left the game."); }));
        }
        else
        {
            EXPECT_EQ(world.screens.boxes, (std::vector<std::string>{kConnectionLostText}));
            EXPECT_FALSE(dp_is_host());
        }
    }
}

// Pests join over and over, from the player's own address and from many
// others: once joined some say nothing, some send other data, some send what
// no client sends. None of them takes the seat: it goes to the first client
// that proves itself, and the player, joining from an address a pest uses
// too, gets in at its first try while the pests go on. Then the seat is
// held and every newcomer is refused at once.
TEST(NetSession, PestsNeverKeepAPlayerOut)
{
    SessionWorld world("Boss");
    ASSERT_TRUE(world.engine->HostSession());
    ASSERT_TRUE(TickUntil([] { return server_listening_port() != 0; }));
    const std::string& build = BuildIdentifier();
    auto& own = HB_Util::DataFileChecksumTable();
    std::vector<std::uint8_t> wrong(own.begin(), own.end());
    wrong[3] ^= 1;
    net::ApplicationDesc desc;
    desc.flags = net::kSessionClientServer;
    desc.application = dp_application_guid;
    net::Address device;
    device.SetProvider(net::kProviderTcpIp);
    device.AddComponent("port", std::uint32_t{0});
    net::Address host = device;
    host.AddComponent("hostname", "127.0.0.1");
    host.AddComponent("port", std::uint32_t{server_listening_port()});

    std::vector<std::unique_ptr<net::Client>> pests;
    auto pestJoins = [&](int n) -> net::Result
    {
        // Every third from the player's own address, the others from 40 more.
        JoinFrom(n % 3 == 0 ? 1 : 2 + n % 40);
        auto pest = std::make_unique<net::Client>();
        pest->Initialize([](const net::Message&) { return net::kOk; });
        pest->SetClientInfo("Pest");
        const net::Result joined = pest->Connect(desc, host, device, build.data(), build.size());
        if (joined != net::kOk) return joined;
        std::vector<std::uint8_t> bytes;
        if (n % 3 == 1)
        {
            RefPtr<ClientFrame> frame(new ClientFrame);
            frame->AddEvent(new DataChecksum(wrong.data(), static_cast<std::int32_t>(wrong.size())));
            RefPtr<Packet> packet(new Packet(frame.Get()));
            bytes = *packet->Serialize();
        }
        else if (n % 3 == 2)
        {
            bytes.assign(40, 0xAB);
        }
        if (!bytes.empty()) pest->Send(bytes.data(), bytes.size(), nullptr);
        pests.push_back(std::move(pest));
        if (pests.size() > 6) pests.erase(pests.begin());  // a pest hangs up its oldest
        return joined;
    };
    for (int n = 0; n < 30; ++n)
    {
        pestJoins(n);
        Tick();
    }
    EXPECT_FALSE(world.engine->connected);

    JoinFrom(1);
    ASSERT_TRUE(
        client_join("Gunner", "127.0.0.1", server_listening_port(), nullptr, build.data(), build.size()));
    SendJoinProof();
    int n = 30;
    ASSERT_TRUE(TickUntil(
        [&]
        {
            if (n < 400) pestJoins(n++);
            return world.engine->connected;
        }));
    EXPECT_EQ(std::string(SAI::current_player_manager->GetPlayerName(1)), "Gunner");
    EXPECT_EQ(server_player_count(), 2);
    EXPECT_TRUE(world.screens.boxes.empty());
    // Once it has kept up for a while the seat is closed to newcomers.
    ForgedClient gunner;
    ASSERT_TRUE(TickUntil(
        [&]
        {
            gunner.Answer();
            return world.engine->lobbyLateMs < kLobbyOpenSeatMs;
        }));
    EXPECT_EQ(pestJoins(0), net::kSessionFull);
    EXPECT_EQ(pestJoins(1), net::kSessionFull);
    // The joiners still there go as they hang up or their wait runs out.
    pests.clear();
    ASSERT_TRUE(TickUntil(
        [&]
        {
            gunner.Answer();
            return server_joiner_count() == 0;
        }));
    EXPECT_TRUE(world.engine->connected);
    EXPECT_EQ(std::string(SAI::current_player_manager->GetPlayerName(1)), "Gunner");
    EXPECT_TRUE(Has(ChatLines(), std::string("Pest") + kDataMismatchLobbyText));
}

// A pest proves itself with this game's data and then plays no frame, or one
// now and then, coming back at once whenever it is let go, from the player's
// own address or from a new one each time. It holds the seat only until a
// player proves itself: the player is seated within seconds and, playing
// every frame, keeps the seat while the pest goes on coming back.
TEST(NetSession, APestThatProvesItselfAndIdlesGivesUpTheSeat)
{
    struct Row
    {
        const char* what;
        bool rotating;    // a new address at every join, else the player's own
        int framesEvery;  // the pest answers one host frame in this many; 0 none
    };
    const Row rows[] = {
        {"idle, the player's own address", false, 0},
        {"idle, rotating addresses", true, 0},
        {"one frame in three, the player's own address", false, 3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        SessionWorld world("Boss");
        ASSERT_TRUE(world.engine->HostSession());
        ASSERT_TRUE(TickUntil([] { return server_listening_port() != 0; }));
        const std::string& build = BuildIdentifier();
        net::ApplicationDesc desc;
        desc.flags = net::kSessionClientServer;
        desc.application = dp_application_guid;
        net::Address device;
        device.SetProvider(net::kProviderTcpIp);
        device.AddComponent("port", std::uint32_t{0});
        net::Address host = device;
        host.AddComponent("hostname", "127.0.0.1");
        host.AddComponent("port", std::uint32_t{server_listening_port()});
        RefPtr<ClientFrame> proofFrame(new ClientFrame);
        proofFrame->AddEvent(DataChecksum::FromLocalTable());
        const std::vector<std::uint8_t> proof = *RefPtr<Packet>(new Packet(proofFrame.Get()))->Serialize();
        RefPtr<Packet> emptyPacket(new Packet(new ClientFrame));
        const std::vector<std::uint8_t> empty = *emptyPacket->Serialize();

        struct Pest
        {
            std::unique_ptr<net::Client> client;
            std::shared_ptr<std::atomic<bool>> ended;
            std::shared_ptr<std::atomic<int>> frames;
        } pest;
        int joins = 0;
        int answered = 0;
        auto pestStep = [&]
        {
            if (pest.client && !pest.ended->load())
            {
                // Answers one host frame in framesEvery.
                if (row.framesEvery > 0)
                    while (pest.frames->load() > answered)
                        if (++answered % row.framesEvery == 0)
                            pest.client->Send(empty.data(), empty.size(), nullptr);
                return;
            }
            if (pest.client) pest.client->Close();
            pest.client = std::make_unique<net::Client>();
            pest.ended = std::make_shared<std::atomic<bool>>(false);
            pest.frames = std::make_shared<std::atomic<int>>(0);
            answered = 0;
            pest.client->Initialize(
                [ended = pest.ended, frames = pest.frames](const net::Message& m)
                {
                    if (m.kind == net::MessageKind::TerminateSession) *ended = true;
                    if (m.kind == net::MessageKind::Receive) ++*frames;
                    return net::kOk;
                });
            pest.client->SetClientInfo("Pest");
            JoinFrom(row.rotating ? 2 + joins % 50 : 1);
            if (pest.client->Connect(desc, host, device, build.data(), build.size()) != net::kOk)
            {
                pest.client.reset();
                return;
            }
            ++joins;
            pest.client->Send(proof.data(), proof.size(), nullptr);
        };
        ASSERT_TRUE(TickUntil(
            [&]
            {
                pestStep();
                return world.engine->connected;
            }));
        EXPECT_EQ(std::string(SAI::current_player_manager->GetPlayerName(1)), "Pest");

        JoinFrom(1);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(
            client_join("Gunner", "127.0.0.1", server_listening_port(), nullptr, build.data(), build.size()));
        SendJoinProof();
        ForgedClient client;
        auto gunnerSeated = [&] {
            return world.engine->connected &&
                   std::string(SAI::current_player_manager->GetPlayerName(1)) == "Gunner";
        };
        ASSERT_TRUE(TickUntil(
            [&]
            {
                pestStep();
                client.Answer();
                return gunnerSeated();
            },
            30000ms));
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::printf("  %s: the player seated after %lld ms, %d pest joins\n", row.what,
                    static_cast<long long>(ms.count()), joins);
        ASSERT_TRUE(TickUntil(
            [&]
            {
                pestStep();
                client.Answer();
                return Has(ChatLines(), "Pest did not keep up; the seat goes to the next player.");
            }));

        // Playing every frame, it keeps the seat against the pest that comes back.
        const std::int64_t from = world.engine->frameEnd;
        ASSERT_TRUE(TickUntil(
            [&]
            {
                pestStep();
                client.Answer();
                return world.engine->frameEnd >= from + 100 || !gunnerSeated();
            },
            60000ms));
        EXPECT_TRUE(gunnerSeated());
        EXPECT_TRUE(world.screens.boxes.empty());
        if (pest.client) pest.client->Close();
        client_shutdown();
    }
}

// Clients join and leave as fast as they can, saying nothing, sending what no
// client sends, other data, or this game's data and leaving at once: the
// host's lobby goes on turning, and a player who proves itself is seated.
TEST(NetSession, TheLobbyTurnsOnUnderAJoinAndLeaveLoop)
{
    SessionWorld world("Boss");
    ASSERT_TRUE(world.engine->HostSession());
    ASSERT_TRUE(TickUntil([] { return server_listening_port() != 0; }));
    const std::string build = BuildIdentifier();
    const std::uint16_t port = server_listening_port();
    auto& own = HB_Util::DataFileChecksumTable();
    std::vector<std::uint8_t> wrong(own.begin(), own.end());
    wrong[3] ^= 1;
    auto bytesOf = [](HB_Util::Object* object)
    {
        RefPtr<Packet> packet(new Packet(object));
        return *packet->Serialize();
    };
    RefPtr<ClientFrame> right(new ClientFrame);
    right->AddEvent(DataChecksum::FromLocalTable());
    RefPtr<ClientFrame> other(new ClientFrame);
    other->AddEvent(new DataChecksum(wrong.data(), static_cast<std::int32_t>(wrong.size())));
    const std::vector<std::vector<std::uint8_t>> firsts = {
        {}, std::vector<std::uint8_t>(40, 0xAB), bytesOf(other.Get()), bytesOf(right.Get())};

    std::atomic<bool> stop{false};
    std::atomic<int> joins{0};
    std::thread churn(
        [&]
        {
            net::ApplicationDesc desc;
            desc.flags = net::kSessionClientServer;
            desc.application = dp_application_guid;
            net::Address device;
            device.SetProvider(net::kProviderTcpIp);
            device.AddComponent("port", std::uint32_t{0});
            net::Address host = device;
            host.AddComponent("hostname", "127.0.0.1");
            host.AddComponent("port", std::uint32_t{port});
            for (int n = 0; !stop.load(); ++n)
            {
                net::Client pest;
                pest.Initialize([](const net::Message&) { return net::kOk; });
                pest.SetClientInfo("Pest");
                if (pest.Connect(desc, host, device, build.data(), build.size()) != net::kOk) continue;
                ++joins;
                const auto& first = firsts[static_cast<std::size_t>(n) % firsts.size()];
                if (!first.empty()) pest.Send(first.data(), first.size(), nullptr);
                pest.Close();
            }
        });
    hbtest::OnExit joinChurn(
        [&]
        {
            stop = true;
            churn.join();
        });

    std::chrono::steady_clock::duration longest{};
    int ticks = 0;
    auto timedTick = [&]
    {
        const auto start = std::chrono::steady_clock::now();
        Tick();
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
        ++ticks;
    };
    const auto churnStart = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - churnStart < 3s)
    {
        timedTick();
        std::this_thread::sleep_for(1ms);
    }
    const int joinsBefore = joins.load();

    JoinFrom(1);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(client_join("Gunner", "127.0.0.1", port, nullptr, build.data(), build.size()));
    SendJoinProof();
    ForgedClient client;
    ASSERT_TRUE(TickUntil(
        [&]
        {
            timedTick();
            client.Answer();
            return world.engine->connected &&
                   std::string(SAI::current_player_manager->GetPlayerName(1)) == "Gunner";
        },
        30000ms));
    const auto seated = std::chrono::steady_clock::now() - start;
    std::printf(
        "  %d pest joins in 3 s, %d host ticks, longest tick %.1f ms; the player seated after %lld ms\n",
        joinsBefore, ticks, std::chrono::duration<double, std::milli>(longest).count(),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(seated).count()));
    EXPECT_GT(joinsBefore, 0);
}

// ---------------------------------------------------------------- a real client in a second process

namespace
{
// The real client's way in, in a process of its own: it joins the host at
// HB_SEAT_PORT from 127.0.0.1 through JoinSession and ticks at the game's
// pace (one turn each millisecondsPerTurn, as the main loop does), and writes
// to HB_SEAT_OUT when it began joining ("joining", steady-clock milliseconds)
// and every message box it shows ("boxes").
struct FileScreens : RecordingScreens
{
    std::filesystem::path out;
    void ShowMessageBox(std::string_view text, int buttons, BoxAction ok, BoxAction cancel) override
    {
        RecordingScreens::ShowMessageBox(text, buttons, ok, cancel);
        std::string all;
        for (const std::string& b : boxes) all += b + "\n";
        hbtest::WriteFile(out / "boxes", all);
    }
};

long long SteadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One turn now, then a wait for the next, as the game's loop does.
void PacedTick(std::chrono::steady_clock::time_point& next)
{
    Tick();
    const NetManager* engine = GetNetManager();
    next += std::chrono::milliseconds(engine ? engine->millisecondsPerTurn : 67);
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;
    std::this_thread::sleep_until(next);
}
}  // namespace

TEST(NetSessionChild, RealClient)
{
    const char* outText = std::getenv("HB_SEAT_OUT");
    if (!outText) GTEST_SKIP() << "started only by the tests of a real client's way in";
    const fs::path out = outText;
    const int port = std::atoi(std::getenv("HB_SEAT_PORT"));
    const pid_t parent = getppid();
    {
        SessionWorld world("Gunner");
        FileScreens screens;
        screens.out = out;
        SetScreenSink(&screens);
        JoinFrom(1);
        world.engine->connectionSettings.port = port;
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < 5; ++i) PacedTick(next);  // in the menus, its turns running
        hbtest::WriteFile(out / "joining", std::to_string(SteadyNowMs()));
        const bool joined = world.engine->JoinSession("127.0.0.1");
        hbtest::WriteFile(out / "joined", joined ? "1" : "0");
        const auto until = std::chrono::steady_clock::now() + 120s;
        while (joined && screens.boxes.empty() && std::chrono::steady_clock::now() < until &&
               !hbtest::ParentGone(parent))
            PacedTick(next);
        SetScreenSink(nullptr);
    }
    std::fflush(nullptr);
    _exit(0);  // no static tear-down races with the transport threads
}

namespace
{
// Its files go to `out` (made here).
struct RealClient
{
    fs::path out;
    hbtest::ChildGuard child;
    RealClient(std::uint16_t port, fs::path folder) : out(std::move(folder))
    {
        fs::create_directories(out);
        child.pid = hbtest::SpawnSelf("NetSessionChild.RealClient", {"HB_SEAT_OUT=" + out.string(),
                                                                     "HB_SEAT_PORT=" + std::to_string(port)});
    }
    std::string Boxes() const { return hbtest::ReadFile(out / "boxes"); }
    // Steady-clock milliseconds at which it began joining; 0 before.
    long long Joining() const
    {
        const std::string text = hbtest::ReadFile(out / "joining");
        return text.empty() ? 0 : std::atoll(text.c_str());
    }
};

// Pests that join over and over from this process's client address on
// threads of their own, as fast as they can: each keeps its joiners
// connected and joins again the moment one is let go, sending `first` (none
// when empty) once joined.
class PestThreads
{
public:
    PestThreads(std::uint16_t port, int threads, int each, std::vector<std::vector<std::uint8_t>> firsts)
        : firsts_(std::move(firsts))
    {
        for (int t = 0; t < threads; ++t)
            threads_.emplace_back([this, port, each, t] { Run(port, each, t); });
    }
    ~PestThreads()
    {
        stop_ = true;
        for (auto& t : threads_) t.join();
    }
    PestThreads(const PestThreads&) = delete;
    PestThreads& operator=(const PestThreads&) = delete;
    std::atomic<int> joins{0};

private:
    struct Pest
    {
        std::unique_ptr<net::Client> client;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    void Run(std::uint16_t port, int each, int thread)
    {
        net::ApplicationDesc desc;
        desc.flags = net::kSessionClientServer;
        desc.application = dp_application_guid;
        net::Address device;
        device.SetProvider(net::kProviderTcpIp);
        device.AddComponent("port", std::uint32_t{0});
        net::Address host = device;
        host.AddComponent("hostname", "127.0.0.1");
        host.AddComponent("port", std::uint32_t{port});
        const std::string& build = BuildIdentifier();
        std::vector<Pest> pests(static_cast<std::size_t>(each));
        for (int n = thread; !stop_.load(); n += static_cast<int>(threads_.size()))
        {
            bool joined = false;
            for (Pest& p : pests)
            {
                if (stop_.load()) break;
                if (p.client && !p.ended->load()) continue;
                if (p.client) p.client->Close();
                p.client = std::make_unique<net::Client>();
                p.ended = std::make_shared<std::atomic<bool>>(false);
                p.client->Initialize(
                    [ended = p.ended](const net::Message& m)
                    {
                        if (m.kind == net::MessageKind::TerminateSession) *ended = true;
                        return net::kOk;
                    });
                p.client->SetClientInfo("Pest");
                if (p.client->Connect(desc, host, device, build.data(), build.size()) != net::kOk)
                {
                    *p.ended = true;
                    continue;
                }
                ++joins;
                joined = true;
                const auto& first = firsts_[static_cast<std::size_t>(n++) % firsts_.size()];
                if (!first.empty()) p.client->Send(first.data(), first.size(), nullptr);
            }
            if (!joined) std::this_thread::sleep_for(200us);
        }
        for (Pest& p : pests)
            if (p.client) p.client->Close();
    }
    std::vector<std::vector<std::uint8_t>> firsts_;
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

std::vector<std::uint8_t> BytesOf(HB_Util::Object* object)
{
    RefPtr<Packet> packet(new Packet(object));
    return *packet->Serialize();
}
}  // namespace

// The real client joins through hundreds of joiners that never prove
// themselves (silent, sending what no client sends, or other data), three
// times the waiting room, coming back the moment they are let go, from the
// client's own address or from others, with both machines at the game's
// pace. The client sends its proof as it joins and keeps its place among
// them: it is seated at its first try, every time. HB_SEAT_TRIES sets the
// tries of each row (2).
TEST(NetSession, ARealClientIsSeatedThroughAnyNumberOfPests)
{
    const int tries = std::getenv("HB_SEAT_TRIES") ? std::max(1, std::atoi(std::getenv("HB_SEAT_TRIES"))) : 2;
    struct Row
    {
        const char* what;
        int pestAddress;         // 127.0.0.n; the client's is 127.0.0.1
        std::vector<int> kinds;  // 0 silent, 1 what no client sends, 2 other data
    };
    const Row rows[] = {
        {"silent, the client's own address", 1, {0}},
        {"garbage, the client's own address", 1, {1}},
        {"other data, the client's own address", 1, {2}},
        {"all three, another address", 2, {0, 1, 2}},
    };
    for (const Row& row : rows)
    {
        for (int t = 0; t < tries; ++t)
        {
            SCOPED_TRACE(std::string(row.what) + ", try " + std::to_string(t + 1));
            SessionWorld world("Boss");
            ASSERT_TRUE(world.engine->HostSession());
            ASSERT_TRUE(TickUntil([] { return server_listening_port() != 0; }));
            const std::uint16_t port = server_listening_port();
            auto& own = HB_Util::DataFileChecksumTable();
            std::vector<std::uint8_t> wrong(own.begin(), own.end());
            wrong[3] ^= 1;
            RefPtr<ClientFrame> other(new ClientFrame);
            other->AddEvent(new DataChecksum(wrong.data(), static_cast<std::int32_t>(wrong.size())));
            const std::vector<std::vector<std::uint8_t>> kinds = {
                {}, std::vector<std::uint8_t>(40, 0xAB), BytesOf(other.Get())};
            std::vector<std::vector<std::uint8_t>> firsts;
            for (int k : row.kinds) firsts.push_back(kinds[static_cast<std::size_t>(k)]);
            JoinFrom(row.pestAddress);
            auto pests = std::make_unique<PestThreads>(port, 4, 48, firsts);
            auto next = std::chrono::steady_clock::now();
            // The room is full before the client comes.
            while (pests->joins.load() < 3 * static_cast<int>(dp_joiners_max)) PacedTick(next);
            const int joinsBefore = pests->joins.load();
            RealClient client(port, world.dir.Path() / "client");
            ASSERT_GT(client.child.pid, 0);
            auto seated = [&] {
                return world.engine->connected &&
                       std::string(SAI::current_player_manager->GetPlayerName(1)) == "Gunner";
            };
            const auto limit = std::chrono::steady_clock::now() + 60s;
            while (!seated() && client.Boxes().empty() && std::chrono::steady_clock::now() < limit)
                PacedTick(next);
            const long long seatedAt = SteadyNowMs();
            const int joinsDuring = pests->joins.load() - joinsBefore;
            const std::size_t evicted = server_room_evictions();
            pests.reset();
            EXPECT_TRUE(seated());
            EXPECT_EQ(client.Boxes(), "");
            if (seated() && client.Joining() > 0)
                std::printf(
                    "  %s: seated %lld ms after it began joining; %d pest joins meanwhile, %zu let go "
                    "for room in all\n",
                    row.what, seatedAt - client.Joining(), joinsDuring, evicted);
        }
    }
}

// The real client proves itself while the seat is open to others (its holder
// behind) and waits for it; the holder catches up and keeps it. Let go when
// its wait runs out, the client reads that the game is full, as it does when
// the host turns its join away at once, not that its connection was lost.
TEST(NetSession, AClientLetGoWaitingForTheHeldSeatReadsGameFull)
{
    SessionWorld world("Boss");
    ASSERT_TRUE(world.engine->HostSession());
    ASSERT_TRUE(TickUntil([] { return server_listening_port() != 0; }));
    const std::uint16_t port = server_listening_port();
    const std::string& build = BuildIdentifier();
    JoinFrom(3);
    ASSERT_TRUE(client_join("Holder", "127.0.0.1", port, nullptr, build.data(), build.size()));
    SendJoinProof();
    ForgedClient holder;
    ASSERT_TRUE(TickUntil(
        [&]
        {
            holder.Answer();
            return world.engine->connected;
        }));
    RealClient client(port, world.dir.Path() / "client");
    ASSERT_GT(client.child.pid, 0);
    const auto joinFailed = [&] { return hbtest::ReadFile(client.out / "joined") == "0"; };
    ASSERT_TRUE(TickUntil(
        [&]
        {
            holder.Answer();
            world.engine->lobbyLateMs = (kLobbyOpenSeatMs + kLobbyYieldMs) / 2;  // behind, not yet yielding
            return server_player_waiting() || joinFailed() || !client.Boxes().empty();
        }));
    ASSERT_TRUE(server_player_waiting()) << client.Boxes();
    ASSERT_TRUE(TickUntil(
        [&]
        {
            holder.Answer();
            return !client.Boxes().empty();
        }));
    EXPECT_EQ(client.Boxes(), std::string(kGameFullText) + "\n");
    EXPECT_TRUE(world.engine->connected);
    EXPECT_EQ(std::string(SAI::current_player_manager->GetPlayerName(1)), "Holder");
    client_shutdown();
}
