#include "Net/replay.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Net/net_manager.h"
#include "Net/ping.h"
#include "net_test_support.h"
#include "support/guards.h"
#include "support/test_env.h"

namespace
{
using namespace nettest;
using HB_Net::Replay;
using HB_Util::RefPtr;

std::string FileBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Replay, EmptySaveWritesTheStreamHeaderOnly)
{
    hbtest::TempWorkDir dir;
    Replay replay;
    ASSERT_TRUE(replay.Save("empty.rep"));
    EXPECT_EQ(FileBytes(dir.Path() / "empty.rep"), std::string("\x01\0\0\0\x0A\0\0\0", 8));
}

TEST(Replay, LoadChecksTheHeaderAndKeepsTheListOnFailure)
{
    hbtest::TempWorkDir dir;
    Replay replay;
    RefPtr<TestOrder> kept(new TestOrder(4, 1));
    ASSERT_TRUE(replay.Add(kept.Get()));
    EXPECT_FALSE(replay.Add(kept.Get()));  // once only
    EXPECT_FALSE(replay.Add(nullptr));

    struct Case
    {
        const char* name;
        std::string bytes;
        bool loads;
    };
    const std::string order = []
    {
        RefPtr<TestOrder> o(new TestOrder(4, 9));
        Bytes b = Serialise(o.Get());
        return std::string(b.begin(), b.end());
    }();
    const Case cases[] = {
        {"major 10", std::string("\x0A\0\0\0\x0A\0\0\0", 8), false},
        {"minor 100", std::string("\x01\0\0\0\x64\0\0\0", 8), false},
        {"short", std::string("\x01\0\0\0\x0A\0\0", 7), false},
        {"missing", "", false},
        {"cut order", std::string("\x01\0\0\0\x0A\0\0\0", 8) + order.substr(0, order.size() - 1), false},
        {"unknown class", std::string("\x01\0\0\0\x0A\0\0\0", 8) + order + std::string("\x03\0\0\0Zzz", 7),
         false},
        {"low bytes only", std::string("\x02\xFF\xFF\xFF\x05\0\0\0", 8), true},
        {"one order", std::string("\x01\0\0\0\x0A\0\0\0", 8) + order, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Replay list;
        list.Add(kept.Get());
        if (std::string(c.name) != "missing")
            dir.Write("r.rep", c.bytes);
        else
            std::filesystem::remove(dir.Path() / "r.rep");
        EXPECT_EQ(list.Load("r.rep"), c.loads);
        if (!c.loads)
        {
            ASSERT_EQ(list.GetCount(), 1);
            EXPECT_EQ(list.GetAt(0), kept.Get());
        }
    }
    Replay one;
    dir.Write("one.rep", cases[7].bytes);
    ASSERT_TRUE(one.Load("ONE.REP"));  // game paths match without regard to case
    ASSERT_EQ(one.GetCount(), 1);
    EXPECT_EQ(static_cast<TestOrder*>(one.GetAt(0))->value, 9);
}

TEST(Replay, CopyToQueuePassesOnlyReplayableEvents)
{
    Replay replay;
    replay.SetReplayableClasses({"TestOrder"});
    HB_Net::EventQueue queue;
    queue.Push(new TestOrder(4, 100));
    queue.Push(new TestOrder(4, 101));
    for (int i = 1; i <= 5; ++i)
    {
        replay.Add(new TestOrder(4, i));
        if (i == 2) replay.Add(new HB_Net::SeedRandom(0, -1, -1, 3));  // not replayable here: passed over
    }
    ASSERT_EQ(replay.GetCount(), 6);
    EXPECT_TRUE(replay.CopyToQueue(queue));
    ASSERT_EQ(queue.GetCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(static_cast<TestOrder*>(queue.At(i))->value, i + 1);

    Replay orders;  // by default the five order classes and the host's seed
    orders.Add(new TestOrder(4, 1));
    orders.CopyToQueue(queue);
    EXPECT_EQ(queue.GetCount(), 0);
}

// Orders given here wait until they run; each then takes its place behind the
// orders that ran before it, stamped with the turn it ran at. A copy of an
// order given here (the host frame's, on a client) takes the waiting entry's
// place; an order that differs in a field or in its player does not.
TEST(Replay, RecordKeepsTheOrdersAsTheyRan)
{
    Replay replay;
    auto order = [](std::int32_t value, std::int64_t turn, std::int32_t player)
    {
        RefPtr<TestOrder> o(new TestOrder(HB_Net::kPhaseBattle, value));
        o->turn = turn;
        o->playerIndex = player;
        return o;
    };
    auto listed = [&replay]
    {
        std::vector<Executed> v;  // value and stamp of each entry in list order
        for (int i = 0; i < replay.GetCount(); ++i)
        {
            const auto* o = static_cast<const TestOrder*>(replay.GetAt(i));
            v.push_back({o->value, o->turn});
        }
        return v;
    };
    RefPtr<TestOrder> a = order(1, 10, 1), b = order(2, 10, 1), c = order(3, 20, 1);
    ASSERT_TRUE(replay.Add(a.Get()));
    ASSERT_TRUE(replay.Add(b.Get()));
    ASSERT_TRUE(replay.Add(c.Get()));
    EXPECT_FALSE(replay.Add(b.Get()));
    replay.Record(b.Get(), 30);
    EXPECT_EQ(listed(), (std::vector<Executed>{{2, 30}, {1, 10}, {3, 20}}));
    // The host's copies: a's stands in for it; one of another player and one
    // with another value are new orders.
    replay.Record(order(1, 10, 1).Get(), 40);
    replay.Record(order(3, 20, 0).Get(), 40);
    replay.Record(order(4, 20, 1).Get(), 40);
    EXPECT_EQ(listed(), (std::vector<Executed>{{2, 30}, {1, 40}, {3, 40}, {4, 40}, {3, 20}}));
    // An entry of a replay running again keeps its place.
    replay.Record(b.Get(), 30);
    EXPECT_EQ(replay.GetCount(), 5);
    replay.Record(nullptr, 50);
    EXPECT_EQ(replay.GetCount(), 5);
}

// Record three orders, save, load into a fresh engine and run: the same orders
// run in the same order at the same turn.
TEST(Replay, SaveLoadAndRunAgain)
{
    hbtest::TempWorkDir dir;
    auto play = [](auto prepare, bool save = false)
    {
        TestOrder::log.clear();
        HB_Net::Init();
        HB_Net::NetManager* engine = HB_Net::GetNetManager();
        engine->running = true;
        engine->currentPhase = HB_Net::kPhaseBattle;
        engine->replay.SetReplayableClasses({"TestOrder"});
        prepare(*engine);
        for (int i = 0; i < 25; ++i) HB_Net::Tick();
        if (save)
        {
            EXPECT_TRUE(engine->replay.Save("battle.rep"));
        }
        std::vector<Executed> log = TestOrder::log;
        HB_Net::Shutdown();
        return log;
    };
    const std::vector<Executed> recorded = play(
        [](HB_Net::NetManager& engine)
        {
            for (int value : {11, 12, 13})
            {
                RefPtr<TestOrder> order(new TestOrder(HB_Net::kPhaseBattle, value));
                order->turn = engine.frameEnd;
                engine.replay.Add(order.Get());
                engine.Enqueue(order.Get());
            }
        },
        true);
    ASSERT_EQ(recorded, (std::vector<Executed>{{11, 10}, {12, 10}, {13, 10}}));

    const std::vector<Executed> replayed = play(
        [](HB_Net::NetManager& engine)
        {
            ASSERT_TRUE(engine.replay.Load("battle.rep"));
            engine.RunReplay();
        });
    EXPECT_EQ(replayed, recorded);

    // Run later in a battle: the frame already filled still runs at the reset
    // frame end, so the orders come one frame later, together and in order.
    const std::vector<Executed> later = play(
        [](HB_Net::NetManager& engine)
        {
            for (int i = 0; i < 33; ++i) HB_Net::Tick();
            ASSERT_TRUE(engine.replay.Load("battle.rep"));
            engine.RunReplay();
            EXPECT_EQ(engine.turn, 0);
            EXPECT_EQ(engine.frameEnd, 10);
        });
    EXPECT_EQ(later, (std::vector<Executed>{{11, 20}, {12, 20}, {13, 20}}));
    TestOrder::log.clear();
}

// Orders given over a battle, some on the filling tick and some after it, and a
// deployment copy waiting for its phase: RunReplay puts each back at the turn
// it ran at, not all into the first frame. One that never ran is not saved.
TEST(Replay, RunReplayFeedsEachOrderAtItsRecordedTurn)
{
    hbtest::TempWorkDir dir;
    struct Given
    {
        int beforeTick;  // given in the pass before this many ticks
        int value;
        std::int32_t phase;
    };
    const std::vector<Given> script = {
        {0, 1, HB_Net::kPhaseBattle},   // before the first fill: runs at 10
        {4, 2, HB_Net::kPhaseBattle},   // after the fill: the next frame
        {11, 3, HB_Net::kPhaseBattle},  // on the filling tick of frame 20
        {11, 4, HB_Net::kPhaseDeployment}, {47, 5, HB_Net::kPhaseBattle},
        {47, 6, HB_Net::kPhaseBattle},     {60, 7, HB_Net::kPhaseBattle},
    };
    auto play = [&](bool record)
    {
        TestOrder::log.clear();
        HB_Net::Init();
        HB_Net::NetManager* engine = HB_Net::GetNetManager();
        engine->running = true;
        engine->currentPhase = HB_Net::kPhaseBattle;
        engine->replay.SetReplayableClasses({"TestOrder"});
        if (!record)
        {
            EXPECT_TRUE(engine->replay.Load("battle.rep"));
            engine->RunReplay();
        }
        for (int t = 0; t < 90; ++t)
        {
            for (const Given& g : script)
                if (record && g.beforeTick == t)
                {
                    RefPtr<TestOrder> order(new TestOrder(g.phase, g.value));
                    order->turn = g.phase == engine->currentPhase ? engine->frameEnd : 1;
                    engine->Enqueue(order.Get());
                    engine->replay.Add(order.Get());
                }
            if (t == 70) engine->currentPhase = HB_Net::kPhaseDeployment;  // the copy's phase comes late
            HB_Net::Tick();
        }
        if (record)
        {
            // Given once the battle was decided, stamped with a turn it had passed: it never ran.
            RefPtr<TestOrder> late(new TestOrder(HB_Net::kPhaseBattle, 8));
            late->turn = 50;
            engine->replay.Add(late.Get());
            EXPECT_TRUE(engine->replay.Save("battle.rep"));
        }
        std::vector<Executed> log = TestOrder::log;
        HB_Net::Shutdown();
        return log;
    };
    const std::vector<Executed> recorded = play(true);
    ASSERT_EQ(recorded,
              (std::vector<Executed>{{1, 10}, {2, 20}, {3, 20}, {5, 60}, {6, 60}, {7, 70}, {4, 80}}));
    EXPECT_EQ(play(false), recorded);
    TestOrder::log.clear();
}

// Only the battle's frames go into the list: a seed run in the menus means
// nothing to a battle run again.
TEST(Replay, OnlyDeploymentAndBattleFramesAreRecorded)
{
    HB_Net::Init();
    hbtest::OnExit shutdown([] { HB_Net::Shutdown(); });
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    engine->running = true;
    for (const std::int32_t phase : {HB_Net::kPhaseMenus, HB_Net::kPhaseSession, HB_Net::kPhaseDeployment,
                                     HB_Net::kPhaseBattle, HB_Net::kPhaseDebriefing})
    {
        SCOPED_TRACE(phase);
        engine->replay.Clear();
        engine->currentPhase = phase;
        engine->Enqueue(new HB_Net::SeedRandom(HB_Net::kPhaseEveryFrame, -1, -1, 9));
        for (int i = 0; i < 10; ++i) HB_Net::Tick();
        const bool battle = phase == HB_Net::kPhaseDeployment || phase == HB_Net::kPhaseBattle;
        EXPECT_EQ(engine->replay.GetCount(), battle ? 1 : 0);
    }
}

// A loaded list may hold any class: a replay runs only the replayable ones.
TEST(Replay, RunReplaySchedulesOnlyReplayableClasses)
{
    HB_Net::Init();
    hbtest::OnExit shutdown([] { HB_Net::Shutdown(); });
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    engine->running = true;
    engine->currentPhase = HB_Net::kPhaseBattle;
    TestOrder::log.clear();
    engine->replay.Add(new TestOrder(HB_Net::kPhaseBattle, 5));  // not among the default classes
    engine->RunReplay();
    EXPECT_FALSE(engine->Replaying());
    for (int i = 0; i < 25; ++i) HB_Net::Tick();
    EXPECT_TRUE(TestOrder::log.empty());
}

// A battle being set up empties the list and the battle's queues; one-player
// play also starts the turns again, while a network game leaves that to the
// phase change both machines run in the same frame.
TEST(Replay, ResetForBattle)
{
    struct NetworkLink : HB_Net::SessionLink
    {
        bool IsNetworkGame() const override { return true; }
    } networkLink;
    HB_Net::Init();
    hbtest::OnExit shutdown([] { HB_Net::Shutdown(); });
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    for (const bool network : {false, true})
    {
        SCOPED_TRACE(network ? "network game" : "one player");
        engine->SetSessionLink(network ? &networkLink : nullptr);
        engine->turn = 37;
        engine->frameEnd = 40;
        engine->gameTime = 500;
        RefPtr<TestOrder> given(new TestOrder(HB_Net::kPhaseBattle, 1));
        engine->replay.Add(given.Get());
        for (std::int32_t phase = 0; phase < HB_Net::kPhaseCount; ++phase)
            engine->Enqueue(new TestOrder(phase, 2));
        engine->ResetForBattle();
        EXPECT_EQ(engine->replay.GetCount(), 0);
        for (std::int32_t phase = 0; phase < HB_Net::kPhaseCount; ++phase)
        {
            const bool emptied = phase == HB_Net::kPhaseDeployment || phase == HB_Net::kPhaseBattle;
            EXPECT_EQ(engine->eventQueues[static_cast<std::size_t>(phase)].GetCount(), emptied ? 0 : 1)
                << "queue " << phase;
            engine->eventQueues[static_cast<std::size_t>(phase)].Clear();
        }
        EXPECT_EQ(engine->turn, network ? 37 : 0);
        EXPECT_EQ(engine->frameEnd, network ? 40 : 10);
        EXPECT_EQ(engine->gameTime, network ? 500 : 0);
    }
    engine->SetSessionLink(nullptr);
}

}  // namespace
