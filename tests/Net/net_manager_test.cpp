#include "Net/net_manager.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "Net/chat.h"
#include "Net/game_events.h"
#include "Net/orders.h"
#include "Net/ping.h"
#include "net_test_support.h"
#include "platform/kit/random.h"
#include "platform/sys/clock.h"
#include "support/guards.h"
#include "util/random.h"
#include "util/stopwatch.h"

namespace
{
using namespace nettest;
using HB_Net::NetManager;
using HB_Util::RefPtr;

class TurnEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestOrder::log.clear();
        HB_Net::Init();
        engine = HB_Net::GetNetManager();
        ASSERT_NE(engine, nullptr);
        engine->running = true;
    }
    void TearDown() override
    {
        HB_Net::Shutdown();
        TestOrder::log.clear();
    }
    // Ticks until the turn counter shows `turn` (the next Tick is the one at `turn`).
    void TickTo(std::int64_t turn)
    {
        for (int guard = 0; engine->turn < turn && guard < 100000; ++guard) HB_Net::Tick();
        ASSERT_EQ(engine->turn, turn);
    }
    void Queue(std::int32_t phase, std::int32_t value) { engine->Enqueue(new TestOrder(phase, value)); }

    NetManager* engine = nullptr;
};

TEST_F(TurnEngine, StartsAsTheGameExpects)
{
    EXPECT_EQ(engine->currentPhase, 2);
    EXPECT_EQ(engine->millisecondsPerTurn, 67);
    EXPECT_EQ(engine->turn, 0);
    EXPECT_EQ(engine->frameEnd, 10);
    EXPECT_EQ(engine->frameLength, 10);
    EXPECT_TRUE(engine->watchdogEnabled);
    EXPECT_FALSE(engine->connected);
    EXPECT_FALSE(engine->started);
    // The settings it hosts with: TCP/IP, adapter 1, no address, port 1944.
    EXPECT_EQ(engine->connectionSettings.provider, 2);
    EXPECT_EQ(engine->connectionSettings.adapter, 1);
    EXPECT_EQ(engine->connectionSettings.address[0], '\0');
    EXPECT_EQ(engine->connectionSettings.port, 1944);
    EXPECT_EQ(NetManager::MillisecondsPerTurnForSpeed(0), 50);
    EXPECT_EQ(NetManager::MillisecondsPerTurnForSpeed(1), 67);
    EXPECT_EQ(NetManager::MillisecondsPerTurnForSpeed(2), 100);
}

TEST_F(TurnEngine, EmptyFramesAreFilledAfterEachExecutionAndRunAtTheFrameEnd)
{
    HB_Net::Tick();  // the tick at turn 0 fills the frame for turn 10
    ASSERT_TRUE(engine->hostFrame);
    EXPECT_TRUE(engine->frameReady);
    EXPECT_EQ(engine->hostFrame->turn, 10);
    EXPECT_EQ(engine->hostFrame->phase, 2);
    EXPECT_EQ(engine->hostFrame->playerIndex, -3);
    EXPECT_EQ(engine->turn, 1);

    TickTo(10);
    EXPECT_TRUE(engine->frameReady);
    EXPECT_EQ(engine->frameEnd, 10);
    HB_Net::Tick();  // turn 10 executes
    EXPECT_FALSE(engine->frameReady);
    EXPECT_EQ(engine->frameEnd, 20);
    EXPECT_FALSE(engine->stalled);
    EXPECT_EQ(engine->turn, 11);
    HB_Net::Tick();  // turn 11 fills the frame for 20
    EXPECT_TRUE(engine->frameReady);
    EXPECT_EQ(engine->hostFrame->turn, 20);
    TickTo(21);
    EXPECT_EQ(engine->frameEnd, 30);
}

// The frame step runs before the engine's tick, so "queued before the tick at turn T".
TEST_F(TurnEngine, AnEventRunsAtTheFrameEndAfterTheNextFill)
{
    struct Case
    {
        std::int64_t queuedBeforeTurn;
        std::int64_t runsAt;
    };
    for (const Case& c : {Case{0, 10}, Case{1, 20}, Case{10, 20}, Case{11, 20}, Case{12, 30}, Case{21, 30}})
    {
        SCOPED_TRACE(c.queuedBeforeTurn);
        TearDown();
        SetUp();
        TickTo(c.queuedBeforeTurn);
        Queue(2, 7);
        TickTo(c.runsAt + 15);
        EXPECT_EQ(TestOrder::log, (std::vector<Executed>{{7, c.runsAt}}));
    }
}

TEST_F(TurnEngine, EventsQueuedWhileExecutingRunOneFrameLater)
{
    RefPtr<TestOrder> first(new TestOrder(2, 1));
    first->onExecute = [this] { Queue(2, 2); };
    engine->Enqueue(first.Get());
    TickTo(35);
    EXPECT_EQ(TestOrder::log, (std::vector<Executed>{{1, 10}, {2, 20}}));
}

TEST_F(TurnEngine, PhasesDecideWhichQueueFeedsTheFrame)
{
    Queue(2, 1);   // current phase
    Queue(4, 2);   // battle: waits
    Queue(0, 3);   // every frame: first
    Queue(-1, 4);  // no phase: dropped
    Queue(6, 5);   // no such queue: dropped
    Queue(-7, 6);
    engine->Enqueue(nullptr);
    Queue(2, 8);
    TickTo(45);
    EXPECT_EQ(TestOrder::log, (std::vector<Executed>{{3, 10}, {1, 10}, {8, 10}}));
    EXPECT_EQ(engine->eventQueues[4].GetCount(), 1);

    engine->currentPhase = 4;  // at turn 45: the frame for 50 is already filled
    TickTo(65);
    EXPECT_EQ(TestOrder::log.back(), (Executed{2, 60}));
    for (const auto& queue : engine->eventQueues) EXPECT_EQ(queue.GetCount(), 0);
}

TEST_F(TurnEngine, GameClockRunsOnlyWhileStartedAndNotPaused)
{
    TickTo(5);
    EXPECT_EQ(engine->gameTime, 0);  // not started
    engine->started = true;
    GameClockStopwatch watch;
    EXPECT_EQ(watch.Start(), 0);
    TickTo(8);
    EXPECT_EQ(engine->gameTime, 3 * 67);
    EXPECT_EQ(watch.Elapsed(), 3u * 67u);

    engine->paused = true;
    Queue(2, 1);
    TickTo(25);  // turns and frames go on
    EXPECT_EQ(engine->gameTime, 3 * 67);
    EXPECT_EQ(watch.Elapsed(), 3u * 67u);
    EXPECT_EQ(TestOrder::log, (std::vector<Executed>{{1, 20}}));

    engine->paused = false;
    engine->millisecondsPerTurn = 100;
    TickTo(27);
    EXPECT_EQ(engine->gameTime, 3 * 67 + 200);

    engine->running = false;  // not running: the turn stands, nothing runs
    Queue(2, 2);
    for (int i = 0; i < 50; ++i) HB_Net::Tick();
    EXPECT_EQ(engine->turn, 27);
    EXPECT_EQ(engine->gameTime, 3 * 67 + 200);
    EXPECT_EQ(TestOrder::log.size(), 1u);
}

TEST_F(TurnEngine, ResetInsideAnExecutionKeepsTheFirstFrameEnd)
{
    engine->started = true;
    RefPtr<TestOrder> reset(new TestOrder(2, 1));
    std::int64_t turnAfterReset = -1, frameEndAfterReset = -1;
    reset->onExecute = [&]
    {
        engine->ResetTurnCounter();
        turnAfterReset = engine->turn;
        frameEndAfterReset = engine->frameEnd;
        Queue(2, 2);
    };
    engine->Enqueue(reset.Get());
    TickTo(10);
    HB_Net::Tick();
    EXPECT_EQ(turnAfterReset, 0);
    EXPECT_EQ(frameEndAfterReset, 10);
    EXPECT_EQ(engine->frameEnd, 10);  // not moved on to 20
    EXPECT_EQ(engine->turn, 1);
    EXPECT_EQ(engine->gameTime, 67);  // reset to 0, then this tick's turn
    TickTo(12);
    EXPECT_EQ(TestOrder::log, (std::vector<Executed>{{1, 10}, {2, 10}}));
}

TEST_F(TurnEngine, GameEventsAreQueuedByNameOnceTheirClassesExist)
{
    engine->RequestPhase(4);
    EXPECT_EQ(engine->requestedPhase, 4);
    engine->StartGame();
    engine->PauseGame();
    engine->UnpauseGame();
    // Each class is queued only when registered; its header is the one the game expects.
    auto expect =
        [](const HB_Net::EventQueue& q, const char* name, int index, std::int32_t phase, std::int64_t turn)
    {
        if (!HB_Util::ClassRegistry::FindCreator(name)) return;
        HB_Net::Event* e = nullptr;
        for (int i = 0; i < q.GetCount(); ++i)
        {
            if (std::string(q.At(i)->GetClass()->name) == name) e = q.At(i);
        }
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->phase, phase);
        EXPECT_EQ(e->turn, turn);
        EXPECT_EQ(e->playerIndex, index);
    };
    expect(engine->eventQueues[0], "EventPhaseChange", 0, 0, -1);
    expect(engine->eventQueues[2], "EventStartGame", 0, 2, 10);
    // The phase change asked for is on its way: a pause goes to the phase it brings.
    expect(engine->eventQueues[4], "EventPauseGame", 0, 4, 10);
    expect(engine->eventQueues[4], "EventUnpauseGame", 0, 4, 10);
}

// The start's frame asks for the battle phase, which the frame after it
// brings: a pause given between the two (the player's key, the briefing
// button, a start held while cover is computed) holds in the battle, and so
// does its end.
TEST_F(TurnEngine, APauseGivenAsTheBattleStartsHoldsInTheBattle)
{
    ASSERT_NE(HB_Util::ClassRegistry::FindCreator("EventStartGame"), nullptr);
    engine->currentPhase = HB_Net::kPhaseDeployment;
    engine->StartGame();
    TickTo(12);  // turn 10 ran the start, turn 11 filled the frame that changes the phase
    ASSERT_TRUE(engine->started);
    ASSERT_EQ(engine->currentPhase, HB_Net::kPhaseDeployment);
    EXPECT_EQ(engine->PhaseAhead(), HB_Net::kPhaseBattle);
    engine->PauseGame();
    for (int i = 0; i < 40 && !engine->paused; ++i) HB_Net::Tick();
    EXPECT_EQ(engine->currentPhase, HB_Net::kPhaseBattle);
    EXPECT_EQ(engine->PhaseAhead(), HB_Net::kPhaseBattle);
    EXPECT_TRUE(engine->paused);
    for (const auto& queue : engine->eventQueues) EXPECT_EQ(queue.GetCount(), 0);

    engine->UnpauseGame();
    for (int i = 0; i < 40 && engine->paused; ++i) HB_Net::Tick();
    EXPECT_FALSE(engine->paused);
}

// A surrender given between the frame that starts the battle and the phase change
// runs in the battle, as a pause does.
TEST_F(TurnEngine, ASurrenderGivenAsTheBattleStartsIsCarriedOut)
{
    ASSERT_NE(HB_Util::ClassRegistry::FindCreator("EventStartGame"), nullptr);
    engine->currentPhase = HB_Net::kPhaseDeployment;
    engine->StartGame();
    TickTo(12);
    ASSERT_EQ(engine->currentPhase, HB_Net::kPhaseDeployment);
    ASSERT_EQ(engine->PhaseAhead(), HB_Net::kPhaseBattle);
    HB_Net::SendSurrender();
    const auto queued = [&]
    {
        int n = 0;
        for (const auto& queue : engine->eventQueues) n += queue.GetCount();
        return n;
    };
    EXPECT_EQ(queued(), 1);
    for (int i = 0; i < 40 && queued() > 0; ++i) HB_Net::Tick();
    EXPECT_EQ(engine->currentPhase, HB_Net::kPhaseBattle);
    EXPECT_EQ(queued(), 0) << "the surrender was left in the deployment's queue";
}

TEST_F(TurnEngine, ElapsedTimeFollowsThePassTimeStamps)
{
    hbtest::OnExit noStamp([] { HB_Net::SetPassTime(0); });
    HB_Net::SetPassTime(5000);
    EXPECT_EQ(HB_Net::GetElapsedTime(), 0);
    HB_Net::SetPassTime(5067);
    EXPECT_EQ(HB_Net::GetElapsedTime(), 67);
    // Across the 32-bit wrap it still counts forward.
    HB_Net::SetPassTime(0xFFFFFFF0u);
    HB_Net::GetElapsedTime();
    HB_Net::SetPassTime(0x10u);
    EXPECT_EQ(HB_Net::GetElapsedTime(), 0x20);
}

// Both machines of a battle, and a battle played without the program around it, draw
// the same numbers from both generators once the seed event has run.
TEST_F(TurnEngine, TheSeedEventSeedsBothGeneratorsWithNoProgramAround)
{
    kit::RandomSeed(1);
    HB_Util::srand(1);
    RefPtr<HB_Net::Event> seed(new HB_Net::SeedRandom(HB_Net::kPhaseEveryFrame, -1, -1, 0x1234));
    seed->Execute();
    EXPECT_EQ(HB_Util::GetRandState(), 0x1234u);
    EXPECT_EQ(kit::RandomState(), 0x1234u);
    EXPECT_EQ(HB_Util::GetKitRandomSeed(), 0x1234u);
}

TEST(TurnEngineLifetime, GameClockReadsZeroWithoutAnEngine)
{
    GameClockStopwatch watch;
    EXPECT_EQ(watch.Start(), 0);
    EXPECT_EQ(watch.Elapsed(), 0u);
    HB_Net::Init();
    HB_Net::GetNetManager()->gameTime = 1234;
    EXPECT_EQ(watch.Start(), 1234);
    HB_Net::Shutdown();
    EXPECT_EQ(HB_Net::GetNetManager(), nullptr);
    EXPECT_EQ(HB_Util::GameClockNow(), 0);
    EXPECT_TRUE(HB_Net::Tick());  // harmless without an engine
    EXPECT_EQ(HB_Net::ReceivePacket(), nullptr);
}

// ---- the network paths through a scripted link ----

class ScriptedLink : public HB_Net::SessionLink
{
public:
    bool IsConnected() const override { return linkConnected; }
    bool IsHost() const override { return host; }
    bool IsNetworkGame() const override { return true; }
    int GetLocalPlayerIndex() const override { return host ? 0 : 1; }
    bool ServerSendAll(const std::uint8_t* b, int n) override { return Keep(b, n); }
    bool ClientSend(const std::uint8_t* b, int n) override { return Keep(b, n); }
    bool ServerReceive(std::vector<std::uint8_t>& b) override { return Take(b); }
    bool ClientReceive(std::vector<std::uint8_t>& b) override { return Take(b); }
    std::uint32_t NewSessionSeed() override { return 4242; }
    bool AcceptClientEvent(HB_Net::Event& e) override
    {
        e.playerIndex = 1;
        return e.GetClass() == &TestOrder::ClassInfo;
    }
    void CloseSession() override
    {
        ++closes;
        linkConnected = false;
        calls.push_back("CloseSession");
    }
    void CloseMessageBox() override { calls.push_back("CloseMessageBox"); }
    void ShowConnectionLost() override
    {
        ++lostMessages;
        calls.push_back("ShowConnectionLost");
    }
    void DropClient() override { calls.push_back("DropClient"); }

    bool Keep(const std::uint8_t* b, int n)
    {
        sent.emplace_back(b, b + n);
        return true;
    }
    bool Take(std::vector<std::uint8_t>& b)
    {
        if (incoming.empty()) return false;
        b = incoming.front();
        incoming.pop_front();
        return true;
    }

    bool linkConnected = true;
    bool host = true;
    int closes = 0;
    int lostMessages = 0;
    std::deque<Bytes> incoming;
    std::vector<Bytes> sent;
    std::vector<std::string> calls;
};

class TurnEngineSession : public TurnEngine
{
protected:
    void SetUp() override
    {
        TurnEngine::SetUp();
        engine->SetSessionLink(&link);
        engine->connected = true;
        // Past the host's lobby: the turn engine's own rules hold (the lobby drops instead).
        engine->lobbyLeft = true;
    }
    ScriptedLink link;
};

TEST_F(TurnEngineSession, HostStallsWithoutTheClientFrameThenMergesIt)
{
    engine->watchdogEnabled = false;
    TickTo(5);
    EXPECT_FALSE(engine->frameReady);
    TickTo(10);
    for (int i = 0; i < 5; ++i) HB_Net::Tick();
    EXPECT_EQ(engine->turn, 10);
    EXPECT_TRUE(engine->stalled);

    Queue(0, 1);  // the host's every-frame event
    Queue(2, 2);  // the host's event of the current phase
    RefPtr<HB_Net::ClientFrame> client(new HB_Net::ClientFrame);
    client->AddEvent(new TestOrder(2, 3));
    client->AddEvent(new HB_Net::SeedRandom(0, -1, 1, 666));  // refused by the host's check
    link.incoming.push_back(Serialise(client.Get()));
    HB_Net::Tick();
    EXPECT_FALSE(engine->stalled);
    ASSERT_EQ(link.sent.size(), 1u);  // the merged frame went to the client before it ran
    RefPtr<HB_Net::Packet> sent(
        new HB_Net::Packet(link.sent[0].data(), static_cast<int>(link.sent[0].size())));
    auto* merged = dynamic_cast<HB_Net::HostFrame*>(sent->GetObject());
    ASSERT_NE(merged, nullptr);
    ASSERT_EQ(merged->GetCount(), 4);
    EXPECT_EQ(static_cast<TestOrder*>(merged->At(0))->value, 1);
    EXPECT_EQ(static_cast<HB_Net::SeedRandom*>(merged->At(1))->seed, 4242);
    EXPECT_EQ(static_cast<TestOrder*>(merged->At(2))->value, 2);
    EXPECT_EQ(static_cast<TestOrder*>(merged->At(3))->value, 3);
    EXPECT_EQ(merged->At(3)->playerIndex, 1);
    EXPECT_EQ(TestOrder::log, (std::vector<Executed>{{1, 10}, {2, 10}, {3, 10}}));
    EXPECT_EQ(engine->sessionSeed, 4242u);
}

TEST_F(TurnEngineSession, ClientRunsTheHostFrameAndSendsItsOwn)
{
    link.host = false;
    engine->watchdogEnabled = false;
    TickTo(10);
    HB_Net::Tick();
    EXPECT_TRUE(engine->stalled);
    RefPtr<HB_Net::HostFrame> frame(new HB_Net::HostFrame);
    frame->turn = 10;
    frame->AddEvent(new TestOrder(2, 9));
    link.incoming.push_back(Serialise(frame.Get()));
    Queue(2, 5);  // the client's own order travels in its frame
    HB_Net::Tick();
    EXPECT_EQ(TestOrder::log, (std::vector<Executed>{{9, 10}}));
    ASSERT_EQ(link.sent.size(), 1u);
    RefPtr<HB_Net::Packet> sent(
        new HB_Net::Packet(link.sent[0].data(), static_cast<int>(link.sent[0].size())));
    auto* own = dynamic_cast<HB_Net::ClientFrame*>(sent->GetObject());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->turn, 20);
    ASSERT_EQ(own->GetCount(), 1);
    EXPECT_EQ(static_cast<TestOrder*>(own->At(0))->value, 5);
}

// In a network game each machine gives orders only as its own player, so a
// host's frame holds no order of the client's that the client did not send.
TEST_F(TurnEngineSession, AMachineQueuesOrdersOnlyAsItsOwnPlayer)
{
    engine->currentPhase = HB_Net::kPhaseBattle;
    for (bool host : {true, false})
    {
        SCOPED_TRACE(host ? "host" : "client");
        link.host = host;
        const int own = host ? 0 : 1, other = 1 - own;
        HB_Net::EventQueue& queue = engine->eventQueues[HB_Net::kPhaseBattle];
        queue.Clear();
        std::vector<std::string> lines;
        hbtest::DebugSinkGuard sink([&](std::string_view line) { lines.emplace_back(line); });
        engine->Enqueue(new HB_Net::OrderSupport(other, HB_Net::SUPPORT_ARTILLERY, false, 5, 0, 5));
        engine->Enqueue(new HB_Net::OrderMove(other, 3, HB_Net::MOVE_MARCH, false, 5, 0, 5));
        engine->Enqueue(new HB_Net::OrderSupport(own, HB_Net::SUPPORT_ARTILLERY, false, 5, 0, 5));
        engine->Enqueue(new HB_Net::OrderMove(own, 3, HB_Net::MOVE_MARCH, false, 5, 0, 5));
        engine->Enqueue(new TestOrder(HB_Net::kPhaseBattle, 1));  // not an order: any player may raise it
        ASSERT_EQ(queue.GetCount(), 3);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(queue.At(i)->playerIndex, own);
        EXPECT_EQ(lines.size(), 2u);
    }
}

// An order the host's answer leaves out was refused there and never runs: it
// leaves the client's replay list. The host's copy of an accepted order takes
// its waiting entry's place, and an order not yet sent keeps waiting.
TEST_F(TurnEngineSession, OrdersTheHostRefusedLeaveTheClientsReplayList)
{
    link.host = false;
    engine->watchdogEnabled = false;
    engine->currentPhase = HB_Net::kPhaseBattle;
    engine->replay.SetReplayableClasses({"TestOrder"});
    auto give = [this](std::int32_t value)
    {
        RefPtr<TestOrder> o(new TestOrder(HB_Net::kPhaseBattle, value));
        o->playerIndex = 1;
        o->turn = engine->frameEnd;
        engine->Enqueue(o.Get());
        engine->replay.Add(o.Get());
        return o;
    };
    auto hostFrame = [this](std::int64_t turn, std::vector<std::int32_t> values)
    {
        RefPtr<HB_Net::HostFrame> frame(new HB_Net::HostFrame);
        frame->phase = HB_Net::kPhaseBattle;
        frame->turn = turn;
        for (std::int32_t v : values)
        {
            auto* o = new TestOrder(HB_Net::kPhaseBattle, v);
            o->playerIndex = 1;
            frame->AddEvent(o);
        }
        link.incoming.push_back(Serialise(frame.Get()));
    };
    auto listed = [this]
    {
        std::vector<std::int32_t> v;
        for (int i = 0; i < engine->replay.GetCount(); ++i)
            v.push_back(static_cast<TestOrder*>(engine->replay.GetAt(i))->value);
        return v;
    };
    TickTo(10);
    give(5);
    give(6);  // the host will refuse this one
    hostFrame(10, {});
    HB_Net::Tick();  // runs the host's frame, then sends 5 and 6
    ASSERT_EQ(link.sent.size(), 1u);
    give(7);  // after the send: it goes in the next frame
    EXPECT_EQ(listed(), (std::vector<std::int32_t>{5, 6, 7}));

    hostFrame(20, {5});  // the answer: 5 taken, 6 refused
    TickTo(20);
    HB_Net::Tick();
    EXPECT_EQ(TestOrder::log, (std::vector<Executed>{{5, 20}}));
    EXPECT_EQ(listed(), (std::vector<std::int32_t>{5, 7}));
    EXPECT_EQ(static_cast<TestOrder*>(engine->replay.GetAt(0))->turn, 20);

    hostFrame(30, {7});
    TickTo(30);
    HB_Net::Tick();
    EXPECT_EQ(listed(), (std::vector<std::int32_t>{5, 7}));
    EXPECT_EQ(static_cast<TestOrder*>(engine->replay.GetAt(1))->turn, 30);
}

TEST_F(TurnEngineSession, PingsAreAnsweredAndTheWatchdogGivesUpAfterSixtySeconds)
{
    static std::uint32_t now = 0;
    now = 0xFFFFF000u;  // the wait spans the 32-bit wrap
    hbtest::MillisecondSourceGuard clock([] { return now; });

    RefPtr<HB_Net::Ping> ping(new HB_Net::Ping(0, -1, 1, 3));
    link.incoming.push_back(Serialise(ping.Get()));
    HB_Net::Tick();
    ASSERT_EQ(link.sent.size(), 1u);  // answered once, as a reply
    RefPtr<HB_Net::Packet> reply(
        new HB_Net::Packet(link.sent[0].data(), static_cast<int>(link.sent[0].size())));
    ASSERT_NE(dynamic_cast<HB_Net::Ping*>(reply->GetObject()), nullptr);
    EXPECT_EQ(static_cast<HB_Net::Ping*>(reply->GetObject())->sequence, -1);
    link.sent.clear();

    HB_Net::Tick();  // silent: the wait begins
    EXPECT_TRUE(engine->watchdogWaiting);
    now += 29999;
    HB_Net::Tick();
    EXPECT_TRUE(link.sent.empty());
    now += 1;
    HB_Net::Tick();
    ASSERT_EQ(link.sent.size(), 1u);
    RefPtr<HB_Net::Packet> out(
        new HB_Net::Packet(link.sent[0].data(), static_cast<int>(link.sent[0].size())));
    auto* first = dynamic_cast<HB_Net::Ping*>(out->GetObject());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->sequence, 1);
    EXPECT_EQ(first->playerIndex, 0);

    now += 30000;
    HB_Net::Tick();
    EXPECT_EQ(link.lostMessages, 1);
    EXPECT_EQ(link.closes, 1);
    // The box goes before the session ends, the message after.
    EXPECT_EQ(link.calls,
              (std::vector<std::string>{"CloseMessageBox", "CloseSession", "ShowConnectionLost"}));
    EXPECT_FALSE(engine->connected);
    EXPECT_FALSE(engine->watchdogWaiting);  // a later session starts afresh

    // Back in one-player mode the engine fills its own frames again.
    TickTo(engine->frameEnd + 1);
    EXPECT_FALSE(engine->stalled);
}

// In the host's lobby a client whose frames stop is dropped after the
// lobby's wait, with a chat line, and the host goes on hosting; its frames
// keep the wait from running out. A client that runs a data mismatch and
// sends another frame is dropped at that frame, unmerged.
TEST_F(TurnEngineSession, TheHostsLobbyDropsASilentOrMismatchedClientAndGoesOnHosting)
{
    static std::uint32_t now = 0;
    now = 0xFFFFE000u;  // the wait spans the 32-bit wrap
    hbtest::MillisecondSourceGuard clock([] { return now; });
    engine->lobbyLeft = false;
    engine->clientHeardMs = now;
    ASSERT_TRUE(engine->InHostLobby());
    TickTo(engine->frameEnd);
    auto sendClientFrame = [this]
    {
        RefPtr<HB_Net::ClientFrame> client(new HB_Net::ClientFrame);
        link.incoming.push_back(Serialise(client.Get()));
    };
    // Frames coming in time keep it.
    for (int i = 0; i < 3; ++i)
    {
        now += HB_Net::kLobbySilenceMs - 1;
        HB_Net::Tick();
        EXPECT_TRUE(link.calls.empty());
        sendClientFrame();
        HB_Net::Tick();
        ASSERT_FALSE(engine->stalled);
        TickTo(engine->frameEnd);
    }
    // Silence for the lobby's wait: dropped once, a line says why.
    now += HB_Net::kLobbySilenceMs - 1;
    HB_Net::Tick();
    EXPECT_TRUE(link.calls.empty());
    now += 1;
    HB_Net::Tick();
    HB_Net::Tick();
    EXPECT_EQ(link.calls, (std::vector<std::string>{"DropClient"}));
    EXPECT_EQ(link.closes, 0);
    EXPECT_EQ(link.lostMessages, 0);
    const auto& queue0 = engine->eventQueues[0];
    ASSERT_GE(queue0.GetCount(), 1);
    const auto* line = dynamic_cast<const HB_Net::Chat*>(queue0.At(queue0.GetCount() - 1));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->playerIndex, -1);
    EXPECT_NE(std::string(line->GetText()).find(" stopped answering."), std::string::npos) << line->GetText();

    // A mismatch: the line at once, the drop at the client's next frame.
    link.calls.clear();
    engine->clientHeardMs = now;
    engine->DropLobbyClientAtItsNextFrame("'s data differ.");
    EXPECT_TRUE(link.calls.empty());
    const int sentBefore = static_cast<int>(link.sent.size());
    sendClientFrame();
    HB_Net::Tick();
    EXPECT_EQ(link.calls, (std::vector<std::string>{"DropClient"}));
    EXPECT_EQ(static_cast<int>(link.sent.size()), sentBefore);  // not merged, nothing sent back
    EXPECT_FALSE(engine->dropClient);

    // Messages that are not frames do not keep it either.
    link.calls.clear();
    engine->clientHeardMs = now;
    for (int i = 0; i < 5; ++i)
    {
        now += HB_Net::kLobbySilenceMs / 4;
        link.incoming.push_back(Bytes(16, 0xAB));
        HB_Net::Tick();
    }
    EXPECT_EQ(link.calls, (std::vector<std::string>{"DropClient"}));

    // Past the lobby nothing is dropped: the turn engine's own rules hold.
    engine->lobbyLeft = true;
    EXPECT_FALSE(engine->InHostLobby());
    engine->DropLobbyClientAtItsNextFrame("'s data differ.");
    EXPECT_FALSE(engine->dropClient);
}

TEST_F(TurnEngineSession, AReplyEndsTheWait)
{
    static std::uint32_t now = 0;
    now = 1000;
    hbtest::MillisecondSourceGuard clock([] { return now; });
    HB_Net::Tick();
    EXPECT_TRUE(engine->watchdogWaiting);
    RefPtr<HB_Net::Ping> reply(new HB_Net::Ping(0, -1, 1, -1));
    link.incoming.push_back(Serialise(reply.Get()));
    HB_Net::Tick();
    EXPECT_FALSE(engine->watchdogWaiting);
    EXPECT_TRUE(link.sent.empty());
    // Our own ping coming back is ignored.
    RefPtr<HB_Net::Ping> own(new HB_Net::Ping(0, -1, 0, 2));
    link.incoming.push_back(Serialise(own.Get()));
    HB_Net::Tick();
    EXPECT_TRUE(link.sent.empty());
}

// Frames the engine never runs, on either side: a ping inside (pings travel
// alone), message counts that do not fit what follows, and a frame of the
// other side's class (a client never sends a host frame, nor the host a client frame). Each is passed over;
// the machine stays stalled and sends nothing, then runs the next good frame.
TEST_F(TurnEngineSession, FramesWithAPingOrABadCountAreNeverRun)
{
    const Bytes order = Cat({Str("TestOrder"), I32(0), I32(2), I64(10), I32(0), I32(7)});
    const Bytes ping = Cat({Str("Ping"), I32(0), I32(0), I64(-1), I32(1), I32(1)});
    struct Row
    {
        const char* what;
        std::int32_t count;
        std::vector<Bytes> events;
        bool otherSidesClass = false;
    };
    const Row rows[] = {
        {"a ping", 2, {order, ping}},
        {"a negative count", -1, {}},
        // Two events cannot fit in what follows; read on, the unknown class
        // would end the list and the frame would run with the first event.
        {"a count past the bytes", 2, {order, Str("X")}},
        {"the other side's frame", 1, {order}, true},
    };
    for (const bool host : {true, false})
    {
        link.host = host;
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(host ? "host: " : "client: ") + row.what);
            const char* className = host ? "ClientFrame" : "HostFrame";
            const bool clientFrame = host != row.otherSidesClass;
            Bytes bytes = Cat({Str(clientFrame ? "ClientFrame" : "HostFrame"), I32(0), I32(2), I64(10),
                               I32(-3), I32(row.count)});
            for (const Bytes& e : row.events) bytes.insert(bytes.end(), e.begin(), e.end());
            if (clientFrame) bytes.push_back(0);  // the client frame's extra byte

            HB_Net::Shutdown();
            HB_Net::Init();
            engine = HB_Net::GetNetManager();
            engine->running = true;
            engine->connected = true;
            engine->watchdogEnabled = false;
            engine->SetSessionLink(&link);
            link.sent.clear();
            link.incoming.clear();
            TestOrder::log.clear();
            TickTo(10);
            link.incoming.push_back(bytes);
            HB_Net::Tick();
            EXPECT_TRUE(engine->stalled);
            EXPECT_EQ(engine->turn, 10);
            EXPECT_TRUE(link.sent.empty());
            EXPECT_TRUE(link.incoming.empty());
            EXPECT_TRUE(TestOrder::log.empty());

            // The same frame without the fault runs.
            Bytes good = Cat({Str(className), I32(0), I32(2), I64(10), I32(-3), I32(1), order});
            if (host) good.push_back(0);
            link.incoming.push_back(good);
            HB_Net::Tick();
            EXPECT_FALSE(engine->stalled);
            EXPECT_EQ(TestOrder::log, (std::vector<Executed>{{7, 10}}));
        }
    }
}

TEST_F(TurnEngine, PingsAreNeverQueued)
{
    engine->Enqueue(new HB_Net::Ping(0, -1, 0, 1));
    engine->Enqueue(new HB_Net::Ping(2, -1, 0, 1));
    EXPECT_EQ(engine->eventQueues[0].GetCount(), 0);
    EXPECT_EQ(engine->eventQueues[2].GetCount(), 0);
}

// The session seed is set at start-up from the performance counter's
// milliseconds, before any merge.
TEST(TurnEngineStartup, SessionSeedFromThePerformanceCounter)
{
    struct Restore
    {
        ~Restore()
        {
            sys::SetPerformanceSource(nullptr);
            HB_Net::Shutdown();
        }
    } restore;
    HB_Net::Shutdown();
    sys::SetPerformanceSource([] { return std::int64_t{0x1234567890}; }, 1000000);
    HB_Net::Init();
    ASSERT_NE(HB_Net::GetNetManager(), nullptr);
    EXPECT_EQ(HB_Net::GetNetManager()->sessionSeed, static_cast<std::uint32_t>(0x1234567890ll / 1000));
}

}  // namespace
