// The computer player's brain and its task forces: creation, stance, timing,
// pacing of orders, missions, help and support.
#include <gtest/gtest.h>

#include <functional>

#include "Net/net_manager.h"
#include "Net/orders.h"
#include "ai_fixture.h"
#include "util/archive.h"

using SAI::AIOrder;
using SAI::CPlayer;
using SAI::CTaskForce;
using saitest::AIFixture;
using saitest::SentOrders;

namespace
{
class ComputerPlayer : public AIFixture
{
protected:
    // Set-up as the roster does it: every player, in index order.
    void SetUpPlayers()
    {
        for (int i = 0; i < 2; ++i)
        {
            Player(i).SetUp();
            Player(i).Plan();
        }
    }
    std::vector<int> Groups(const CTaskForce& tf) { return {tf.GetGroups().begin(), tf.GetGroups().end()}; }
    CTaskForce& TaskForce(int player, int id) { return *Player(player).FindTaskForce(id); }
    int Kind(int player, int id) { return TaskForce(player, id).Kind(); }
};
}  // namespace

TEST_F(ComputerPlayer, TaskForcesByGroupKindInAFixedOrder)
{
    // Side 1: three infantry groups (codes 2, 5, 0) and one armour group of code 11.
    const int i0 = AddGroup(1, 2), i1 = AddGroup(1, 5), armour = AddGroup(1, 11), i2 = AddGroup(1, 0);
    // Side 0: three indirect-fire groups, one of code 20.
    const int f0 = AddGroup(0, 7), f1 = AddGroup(0, 20), f2 = AddGroup(0, 7);
    SetUpPlayers();
    ASSERT_EQ(Player(1).GetTaskForces().size(), 2u);
    EXPECT_EQ(Kind(1, 1), 1);  // tank: the armour and the lowest-slot infantry
    EXPECT_EQ(Groups(TaskForce(1, 1)), (std::vector<int>{i0, armour}));
    EXPECT_EQ(TaskForce(1, 1).GetStartMission(), 1);
    EXPECT_EQ(Kind(1, 2), 2);  // infantry: the other two, starting in mission 3
    EXPECT_EQ(Groups(TaskForce(1, 2)), (std::vector<int>{i1, i2}));
    EXPECT_EQ(TaskForce(1, 2).GetStartMission(), 3);
    // Two task forces swap places in the shuffle; their ids stay.
    EXPECT_EQ(Player(1).GetTaskForces()[0]->GetId(), 2);

    ASSERT_EQ(Player(0).GetTaskForces().size(), 2u);
    EXPECT_EQ(Kind(0, 1), 3);
    EXPECT_EQ(Groups(TaskForce(0, 1)), (std::vector<int>{f0, f1}));
    EXPECT_EQ(Kind(0, 2), 3);
    EXPECT_EQ(Groups(TaskForce(0, 2)), (std::vector<int>{f2}));
    // Code 20 is an attacker: that task force asks for mission 2 from the start.
    EXPECT_EQ(TaskForce(0, 1).GetPendingMission(), CTaskForce::kToAttack);
    EXPECT_EQ(TaskForce(0, 2).GetPendingMission(), 0);
}

TEST_F(ComputerPlayer, TheShuffleDrawsOneNumberPerStep)
{
    for (int i = 0; i < 8; ++i) AddGroup(1, 1);
    HB_Util::srand(4242);
    SetUpPlayers();
    // Four task forces draw 891, 171, 669 and 693 hundred ms of objective delay
    // (13891, 22171, 8669, 6693 from the generator), then the shuffle draws
    // 17999 (k 1: swap with 0), 22841 (k 2: 22841 % 2 = 1, stays) and
    // 5878 (k 3: swap with 1): 2, 4, 1, 3.
    std::vector<int> ids;
    for (const auto& tf : Player(1).GetTaskForces()) ids.push_back(tf->GetId());
    EXPECT_EQ(ids, (std::vector<int>{2, 4, 1, 3}));
    EXPECT_EQ(TaskForce(1, 1).GetDelay(), 89100u);
}

TEST_F(ComputerPlayer, CommandAndArmourKindsFollowTheTable)
{
    const int command = AddGroup(0, 18), a8 = AddGroup(0, 9), a14 = AddGroup(0, 15), inf = AddGroup(0, 23);
    const int command19 = AddGroup(0, 19);
    SetUpPlayers();
    ASSERT_EQ(Player(0).GetTaskForces().size(), 4u);
    EXPECT_EQ(Kind(0, 1), 4);
    EXPECT_EQ(Groups(TaskForce(0, 1)), (std::vector<int>{command}));
    EXPECT_EQ(Kind(0, 2), 4);  // 19 commands too, though it counts as armour for targets
    EXPECT_EQ(Groups(TaskForce(0, 2)), (std::vector<int>{command19}));
    EXPECT_EQ(Kind(0, 3), 1);
    EXPECT_EQ(Groups(TaskForce(0, 3)), (std::vector<int>{a8, inf}));  // code 23 is infantry
    EXPECT_EQ(Kind(0, 4), 1);
    EXPECT_EQ(Groups(TaskForce(0, 4)), (std::vector<int>{a14}));
}

TEST_F(ComputerPlayer, DefensiveWhenTheEnemyHasMoreGroups)
{
    const struct
    {
        int side0, side1;
        bool defensive1;
    } cases[] = {{5, 8, false}, {9, 8, true}, {8, 8, false}};
    for (const auto& c : cases)
    {
        current_scenario->delete_battle_units();
        for (int i = 0; i < c.side0; ++i) AddGroup(0, 1);
        for (int i = 0; i < c.side1; ++i) AddGroup(1, 1);
        SetUpPlayers();
        EXPECT_FALSE(Player(0).IsDefensive()) << c.side0;  // it plans before player 1 has groups
        EXPECT_EQ(Player(1).IsDefensive(), c.defensive1) << c.side0 << " vs " << c.side1;
    }
}

TEST_F(ComputerPlayer, FrontFromTheClosestOpposingPairOrTheOwnGround)
{
    AddGroup(0, 1);
    AddGroup(1, 1);
    TwoTerritories();
    SetUpPlayers();
    EXPECT_EQ(Player(0).GetFrontSector().x, 11.0f);
    EXPECT_EQ(Player(0).GetFrontDirection().x, 13.0f);
    EXPECT_EQ(Player(0).GetFrontDirection().z, 0.0f);
    EXPECT_EQ(Player(1).GetFrontSector().x, 24.0f);
    EXPECT_EQ(Player(1).GetFrontDirection().x, -13.0f);

    // Side 1 owns nothing: no pair, the middle of side 0's own ground and no direction.
    SAI::MapManager().Resize(36, 36);
    Own(0, 10, 3, 13, 0);
    SentOrders().clear();
    SetUpPlayers();
    EXPECT_EQ(Player(0).GetFrontSector().x, 1.0f);
    EXPECT_EQ(Player(0).GetFrontSector().y, 11.0f);
    EXPECT_EQ(Player(0).GetFrontDirection().x, 0.0f);
    EXPECT_EQ(Player(1).GetFrontSector().x, 18.0f);  // no ground at all: the grid's middle
    // Player 0 still deploys into its ground; player 1 places nothing.
    ASSERT_FALSE(SentOrders().empty());
    for (const AIOrder& o : SentOrders()) EXPECT_EQ(o.player, 0);
}

TEST_F(ComputerPlayer, ThinksOnTheFirstTickPastThreeSecondsThenRuns)
{
    AddGroup(1, 1);
    CPlayer& p = Player(1);
    p.SetPendingInput(CPlayer::kInputSetUp);
    p.Update();
    EXPECT_EQ(p.GetState(), CPlayer::kStateSettingUp);
    EXPECT_EQ(p.GetOwnGroupCount(), 1);
    EXPECT_EQ(p.IsGroupDone(0), -1);
    p.Update();
    EXPECT_EQ(p.GetState(), CPlayer::kStateWaiting);
    p.StartThinking();
    int ticks = 0;
    while (p.GetState() != CPlayer::kStateRunning && ticks < 100)
    {
        Advance(67);
        p.Update();
        ++ticks;
        if (p.IsGroupDone(0) == 1)
        {
            EXPECT_GT(saitest::ClockNow(), 3000);
        }
    }
    // 45 x 67 = 3015 is the first time past 3000 ms; the next tick runs.
    EXPECT_EQ(ticks, 46);
    EXPECT_EQ(p.IsGroupDone(0), 1);
    EXPECT_EQ(TaskForce(1, 1).GetReadiness(), CTaskForce::kReady);

    // Exactly 3000 ms is not yet past the delay.
    CPlayer& q = Player(0);
    q.SetPendingInput(CPlayer::kInputSetUp);
    q.Update();
    q.Update();
    q.StartThinking();
    Advance(3000);
    q.Update();
    EXPECT_EQ(q.GetState(), CPlayer::kStateThinking);
    EXPECT_EQ(q.GetPendingInput(), CPlayer::kInputStartThinking);
    Advance(1);
    q.Update();
    EXPECT_EQ(q.GetPendingInput(), CPlayer::kInputThinkingDone);
}

TEST_F(ComputerPlayer, QueuedOrdersLeaveOnePerTickAndNoneWhilePaused)
{
    CPlayer& p = Player(1);
    const float at[3] = {1.0f, 2.0f, 3.0f};
    for (int g = 0; g < 4; ++g) p.QueueOrder(AIOrder::Move(1, g, AIOrder::kMarch, at));
    Advance(67);
    p.SendQueuedOrder();
    for (int tick = 0; tick < 3; ++tick) p.SendQueuedOrder();  // paused: the clock stands still
    EXPECT_EQ(SentOrders().size(), 1u);
    for (std::size_t tick = 0; tick < 3; ++tick)
    {
        Advance(67);
        p.SendQueuedOrder();
        EXPECT_EQ(SentOrders().size(), 2 + tick);
    }
    ASSERT_EQ(SentOrders().size(), 4u);
    for (int g = 0; g < 4; ++g) EXPECT_EQ(SentOrders()[static_cast<std::size_t>(g)].group, g);
    EXPECT_TRUE(p.GetQueuedOrders().empty());
}

TEST_F(ComputerPlayer, MissionMachineAttackersAndTheFinalObjective)
{
    const int armour = AddGroup(1, 14);
    AddGroup(0, 1, 300.0f, 300.0f);
    SetUpPlayers();
    CTaskForce& tf = TaskForce(1, 1);
    EXPECT_EQ(Groups(tf), std::vector<int>{armour});
    EXPECT_EQ(tf.GetMission(), CTaskForce::kMissionHold);
    tf.Update();
    EXPECT_EQ(tf.GetMission(), CTaskForce::kMissionAttack);
    const std::int32_t inputs[] = {CTaskForce::kToObjective, CTaskForce::kToHold, CTaskForce::kToAttack,
                                   CTaskForce::kToAdvance, CTaskForce::kToReinforce};
    for (std::int32_t input : inputs)
    {
        tf.SetPendingMission(input);
        tf.ApplyInputs();
        EXPECT_EQ(tf.GetMission(), CTaskForce::kMissionObjective) << input;
    }
}

// With 50-ms turns the clock can stand exactly on a gap's end: that is not past it.
TEST_F(ComputerPlayer, ActsOnlyPastTheTenSecondGapAndLaterDelaysAddTwentyMs)
{
    AddGroup(1, 1);
    AddGroup(0, 1, 300.0f, 300.0f);
    SetUpPlayers();
    CPlayer& p = Player(1);
    p.StartThinking();
    Advance(3001);
    p.Update();  // thinks
    const auto sent = [&] { return p.GetQueuedOrders().size() + SentOrders().size(); };
    const auto before = sent();
    saitest::ClockNow() = 10000;
    p.Update();
    EXPECT_EQ(sent(), before);
    saitest::ClockNow() = 10001;
    p.Update();
    EXPECT_GT(sent(), before);
    // Past any first delay (at most 99900 ms) the objective check has run and drawn the next one.
    saitest::ClockNow() = 120000;
    p.Update();
    EXPECT_EQ(TaskForce(1, 1).GetDelay() % 100u, 20u);
}

TEST_F(ComputerPlayer, ABusyTaskForceIsReadyAgainAfterTwoMinutes)
{
    AddGroup(1, 1);
    AddGroup(0, 1, 300.0f, 300.0f);
    SetUpPlayers();
    CPlayer& p = Player(1);
    p.StartThinking();
    Advance(3001);
    p.Update();  // thinks
    CTaskForce& tf = TaskForce(1, 1);
    int acts = 0;
    std::int32_t lastAct = -1;
    for (int tick = 0; tick < 3000; ++tick)
    {
        Advance(67);
        const auto before = p.GetQueuedOrders().size() + SentOrders().size();
        p.Update();
        if (p.GetQueuedOrders().size() + SentOrders().size() > before)
        {
            if (lastAct >= 0)
            {
                EXPECT_GE(saitest::ClockNow() - lastAct, 120000);
            }
            lastAct = saitest::ClockNow();
            ++acts;
        }
    }
    // 201 s of game time: acts at about 10 s and 140 s (never done, so only the limit frees it).
    EXPECT_EQ(acts, 2);
    EXPECT_EQ(tf.GetReadiness(), CTaskForce::kBusy);
}

TEST_F(ComputerPlayer, HelpOnlyStrictlyBetweenTheThresholds)
{
    const struct
    {
        int value;  // of 100
        bool help;
    } cases[] = {{25, false}, {26, true}, {98, true}, {99, false}, {100, false}, {0, false}};
    for (const auto& c : cases)
    {
        current_scenario->delete_battle_units();
        // Two task forces: the hurt armour group alone, and an infantry group.
        const int hurt = AddGroup(1, 15, 50.0f, 50.0f, c.value, 100);
        AddGroup(1, 1, 60.0f, 60.0f, 100, 100);
        for (int i = 0; i < 5; ++i) AddGroup(0, 1);
        SetUpPlayers();
        CPlayer& p = Player(1);
        ASSERT_TRUE(p.IsDefensive());
        CTaskForce* hurtTf = nullptr;
        for (const auto& tf : p.GetTaskForces())
            if (tf->HasGroup(hurt)) hurtTf = tf.get();
        ASSERT_NE(hurtTf, nullptr);
        hurtTf->CheckLosses();
        bool helped = false;
        for (const auto& tf : p.GetTaskForces())
            if (tf.get() != hurtTf && tf->GetFollowGroup() == *hurtTf->GetGroups().begin()) helped = true;
        EXPECT_EQ(helped, c.help) << c.value;
    }
}

TEST_F(ComputerPlayer, SupportWaitsTwoMinutesThenOneAndPrefersArmour)
{
    current_scenario->support_counts[1][0] = 2;  // artillery
    const int own = AddGroup(1, 1, 300.0f, 150.0f);
    const int nearInfantry = AddGroup(0, 1, 250.0f, 150.0f);
    const int farTank = AddGroup(0, 12, 20.0f, 20.0f);
    AddGroup(0, 1, 250.0f, 150.0f);  // as near as nearInfantry: the first one found keeps the target
    (void)nearInfantry;
    TwoTerritories();
    SetUpPlayers();
    // Planning is over: the moves have gone out and the sectors forget the placements.
    EXPECT_FALSE(SentOrders().empty());
    for (const SAI::SectorCell& sector : map_->sectors) EXPECT_TRUE(sector.group_ids.empty());
    CPlayer& p = Player(1);
    p.StartThinking();
    p.Update();  // thinking restarts the support clock
    auto supports = [&]
    {
        int n = 0;
        for (const AIOrder& o : p.GetQueuedOrders()) n += o.kind == AIOrder::kSupport;
        return n;
    };
    const struct
    {
        std::int32_t at;
        int total;
    } asks[] = {{60000, 0}, {120000, 0}, {120001, 1}, {150000, 1}, {180001, 1}, {180002, 2}};
    std::int32_t start = saitest::ClockNow();
    for (const auto& a : asks)
    {
        saitest::ClockNow() = start + a.at;
        p.RequestHelp(99, own);
        EXPECT_EQ(supports(), a.total) << a.at;
    }
    EXPECT_EQ(p.GetSupportTarget(), farTank);
    const AIOrder& order = p.GetQueuedOrders().back();
    EXPECT_EQ(order.group, -1);
    EXPECT_EQ(order.mode, 0);
    EXPECT_EQ(order.player, 1);
    EXPECT_EQ(order.point[0], 20.0f);

    // Without armour the nearest group in action to the front sector is chosen.
    Group(farTank).status = GROUP_KILLED;
    p.ChooseSupportTarget();
    EXPECT_EQ(p.GetSupportTarget(), nearInfantry);
    // With no support left nothing is queued.
    current_scenario->support_counts[1][0] = 0;
    const auto before = p.GetQueuedOrders().size();
    p.RequestSupport();
    EXPECT_EQ(p.GetQueuedOrders().size(), before);
    // Without artillery the brain asks for naval support (count 4), and air (count 5) comes before it.
    current_scenario->support_counts[1][4] = 1;
    p.RequestSupport();
    ASSERT_EQ(p.GetQueuedOrders().size(), before + 1);
    EXPECT_EQ(p.GetQueuedOrders().back().mode, 2);
    current_scenario->support_counts[1][5] = 1;
    p.RequestSupport();
    ASSERT_EQ(p.GetQueuedOrders().size(), before + 2);
    EXPECT_EQ(p.GetQueuedOrders().back().mode, 1);
}

TEST_F(ComputerPlayer, WeakEnemyAndForceValue)
{
    EXPECT_FALSE(Player(1).IsEnemyWeak());  // no enemy groups at all
    const int a = AddGroup(0, 1), b = AddGroup(0, 1), c = AddGroup(0, 1), d = AddGroup(0, 1);
    AddGroup(1, 1, 50.0f, 50.0f, 7, 10);
    AddGroup(1, 1, 50.0f, 50.0f, 4, 10);
    SetUpPlayers();
    EXPECT_FALSE(Player(1).IsEnemyWeak());
    Group(a).status = GROUP_KILLED;
    Group(b).status = GROUP_SURRENDERED;
    EXPECT_FALSE(Player(1).IsEnemyWeak());  // half in action is not fewer than half
    Group(c).status = GROUP_KILLED;
    EXPECT_TRUE(Player(1).IsEnemyWeak());
    (void)d;
    EXPECT_EQ(Player(1).GetForceValue(), 11);
}

TEST_F(ComputerPlayer, TheBrainEntersTheStateHash)
{
    AddGroup(0, 1);
    AddGroup(1, 1);
    SetUpPlayers();
    auto hash = [&]
    {
        HB_Util::StateHash h;
        roster_.FeedState(h);
        return h.Value();
    };
    const std::uint64_t first = hash();
    EXPECT_EQ(hash(), first);
    const float at[3] = {1.0f, 2.0f, 3.0f};
    Player(1).QueueOrder(AIOrder::Move(1, 1, AIOrder::kMarch, at));
    const std::uint64_t queued = hash();
    EXPECT_NE(queued, first);
    TaskForce(1, 1).SetPendingMission(CTaskForce::kToAttack);
    EXPECT_NE(hash(), queued);
}

// Each field that decides later orders changes the hash on its own.
TEST_F(ComputerPlayer, EveryDecidingFieldChangesTheHash)
{
    const int own = AddGroup(1, 1);
    AddGroup(0, 12);  // armour: the support target
    auto hash = [&]
    {
        HB_Util::StateHash h;
        roster_.FeedState(h);
        return h.Value();
    };
    const float at[3] = {1.0f, 2.0f, 3.0f};
    // The same set-up each time, then one change.
    const struct
    {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"nothing", [] {}},
        {"roster input", [this] { roster_.SetPendingInput(CPlayer::kInputSetUp); }},
        {"support target", [this] { Player(1).ChooseSupportTarget(); }},
        // A second Init draws another objective delay and changes nothing else.
        {"task-force delay", [this] { Player(1).GetTaskForces()[0]->Init(1, 3, 1, 1); }},
    };
    std::vector<std::uint64_t> seen;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        roster_.CreateDefaultPlayers();
        HB_Util::srand(77);
        SetUpPlayers();
        c.change();
        const std::uint64_t h = hash();
        for (std::uint64_t before : seen) EXPECT_NE(h, before);
        seen.push_back(h);
    }
    // Queued orders that differ in one field.
    const AIOrder orders[] = {AIOrder::AttackGroup(1, own, 5), AIOrder::AttackGroup(1, own, 6),
                              AIOrder::AttackGroup(1, own + 1, 5),
                              AIOrder::Move(1, own, AIOrder::kMarch, at)};
    for (const AIOrder& o : orders)
    {
        roster_.CreateDefaultPlayers();
        HB_Util::srand(77);
        SetUpPlayers();
        Player(1).QueueOrder(o);
        const std::uint64_t h = hash();
        for (std::uint64_t before : seen)
            EXPECT_NE(h, before) << o.kind << " " << o.group << " " << o.targetGroup;
        seen.push_back(h);
    }
}

TEST_F(ComputerPlayer, OrdersLeaveAsTurnEngineMessagesAndEnterTheReplay)
{
    // Without a sink the order goes to the turn engine, as a human player's does.
    const SAI::AIOrderSink sink = SAI::SetAIOrderSink(nullptr);
    hbtest::OnExit restoreSink([sink] { SAI::SetAIOrderSink(sink); });
    ASSERT_TRUE(HB_Net::Init());
    hbtest::OnExit endEngine([] { HB_Net::Shutdown(); });
    HB_Net::NetManager& engine = *HB_Net::GetNetManager();
    engine.currentPhase = HB_Net::kPhaseBattle;
    engine.frameEnd = 40;
    const float at[3] = {10.0f, 2.0f, 30.0f};
    SAI::SendAIOrder(AIOrder::Move(1, 4, AIOrder::kMarch, at));
    SAI::SendAIOrder(AIOrder::Move(1, 5, AIOrder::kDeploy, at));
    SAI::SendAIOrder(AIOrder::AttackGroup(1, 4, 9));
    SAI::SendAIOrder(AIOrder::Support(1, 2, at));
    ASSERT_EQ(engine.eventQueues[HB_Net::kPhaseBattle].GetCount(), 3);
    const auto* move = dynamic_cast<const HB_Net::OrderMove*>(engine.eventQueues[HB_Net::kPhaseBattle].At(0));
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->turn, 40);
    EXPECT_EQ(move->playerIndex, 1);
    EXPECT_EQ(move->group, 4);
    EXPECT_EQ(move->mode, 1);
    EXPECT_EQ(move->chained, 0);
    EXPECT_EQ(move->point[2], 30.0f);
    // A deploy move waits in the deployment queue; outside the deployment its turn is 0.
    ASSERT_EQ(engine.eventQueues[HB_Net::kPhaseDeployment].GetCount(), 1);
    EXPECT_EQ(engine.eventQueues[HB_Net::kPhaseDeployment].At(0)->turn, 0);
    const auto* support =
        dynamic_cast<const HB_Net::OrderSupport*>(engine.eventQueues[HB_Net::kPhaseBattle].At(2));
    ASSERT_NE(support, nullptr);
    EXPECT_EQ(support->group, -1);
    EXPECT_EQ(support->kind, 2);
    const auto* attack =
        dynamic_cast<const HB_Net::OrderAttackGroup*>(engine.eventQueues[HB_Net::kPhaseBattle].At(1));
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(attack->group, 4);
    EXPECT_EQ(attack->target, 9);
    EXPECT_EQ(engine.replay.GetCount(), 4);

    // In a network game each machine sends only its own player's orders.
    struct ClientLink : HB_Net::SessionLink
    {
        bool IsNetworkGame() const override { return true; }
        int GetLocalPlayerIndex() const override { return 1; }
    } client;
    engine.SetSessionLink(&client);
    hbtest::OnExit unlink([&engine] { engine.SetSessionLink(nullptr); });
    SAI::SendAIOrder(AIOrder::Move(0, 2, AIOrder::kMarch, at));
    EXPECT_EQ(engine.eventQueues[HB_Net::kPhaseBattle].GetCount(), 3);
    SAI::SendAIOrder(AIOrder::Move(1, 2, AIOrder::kMarch, at));
    EXPECT_EQ(engine.eventQueues[HB_Net::kPhaseBattle].GetCount(), 4);
    EXPECT_EQ(engine.replay.GetCount(), 5);

    // While a replay runs, the recorded orders are the computer's: new ones are dropped.
    engine.RunReplay();
    ASSERT_TRUE(engine.Replaying());
    const int recorded = engine.replay.GetCount();
    SAI::SendAIOrder(AIOrder::Move(1, 3, AIOrder::kMarch, at));
    EXPECT_EQ(engine.replay.GetCount(), recorded);
    EXPECT_EQ(engine.eventQueues[HB_Net::kPhaseBattle].GetCount(), 0);
}

TEST_F(ComputerPlayer, AGroupReportedDoneMakesItsTaskForceReady)
{
    const int a = AddGroup(1, 1), b = AddGroup(1, 1);
    AddGroup(0, 1, 300.0f, 300.0f);
    SetUpPlayers();
    CTaskForce& tf = TaskForce(1, 1);
    ASSERT_EQ(Groups(tf), (std::vector<int>{a, b}));
    tf.SetPendingMission(0);
    // The group think reports through the roster, which has no battle link here.
    roster_.GroupOrdersDone(a);
    EXPECT_EQ(Player(1).IsGroupDone(a), 1);
    tf.ApplyInputs();
    EXPECT_EQ(tf.GetReadiness(), CTaskForce::kBusy);  // b is not done yet
    roster_.GroupOrdersDone(b);
    tf.ApplyInputs();
    EXPECT_EQ(tf.GetReadiness(), CTaskForce::kReady);
    roster_.GroupOrdersDone(200);  // nobody's group: nothing happens
    EXPECT_EQ(Player(0).IsGroupDone(200), -1);
}

TEST_F(ComputerPlayer, AKilledGroupDoesNotHoldItsTaskForceOnceItsPartnerReports)
{
    // A killed group thinks no more and never reports its orders done; the marks the first think
    // set stay, so its partner's next report makes the task force ready to act again.
    const int a = AddGroup(1, 1), b = AddGroup(1, 1);
    AddGroup(0, 1, 300.0f, 300.0f);
    SetUpPlayers();
    CTaskForce& tf = TaskForce(1, 1);
    ASSERT_EQ(Groups(tf), (std::vector<int>{a, b}));
    CPlayer& p = Player(1);
    p.StartThinking();
    Advance(3001);
    p.Update();  // thinks: every group marked done
    ASSERT_EQ(p.IsGroupDone(a), 1);
    p.Update();  // the task force starts
    p.Update();
    Advance(10001);
    p.Update();  // it acts and turns busy
    tf.ApplyInputs();
    ASSERT_EQ(tf.GetReadiness(), CTaskForce::kBusy);
    Group(a).status = GROUP_KILLED;
    roster_.GroupOrdersDone(b);
    tf.ApplyInputs();
    EXPECT_EQ(tf.GetReadiness(), CTaskForce::kReady);
}
