// What task forces do when they act, and where they deploy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "ai_fixture.h"
#include "scenario/soldier.h"

using SAI::AIOrder;
using SAI::CTaskForce;
using saitest::AIFixture;
using saitest::SentOrders;

namespace
{
class TaskForceActions : public AIFixture
{
protected:
    // Every player's groups are known to the others (as after set-up).
    void SetUpPlayers()
    {
        for (int i = 0; i < 2; ++i) Player(i).SetUp();
    }
    CTaskForce& TaskForce(int player, int id) { return *Player(player).FindTaskForce(id); }
    const AIOrder& LastQueued(int player) { return Player(player).GetQueuedOrders().back(); }
    // A fit man of the group at (x, z) carrying grenades of the built-in weapon row 1 (explosive
    // ones of type 1, smoke of type 3) that reach 30 units; linked into the group's chain.
    soldier& AddMan(int group, float x, float z, int explosive, int smoke = 0)
    {
        if (Unit_data_base->count == 0)
        {
            Unit_data_base->count = 1;
            Unit_data_base->rows[0].word[unit_row::kKey] = 1000;
            Weapon_data_base->count = 2;
            for (int t = 0; t < 5; ++t) Weapon_data_base->rows[1].word[weapon_row::kFirstMaxRange + t] = 30;
        }
        const int slot = current_scenario->new_soldier(1000, false);
        EXPECT_GE(slot, 0);
        soldier& s = *soldier_slots[static_cast<std::size_t>(slot)];
        s.condition = 1;
        s.position = {x, 0.0f, z};
        s.ammunition[3][1] = explosive;
        s.ammunition[3][3] = smoke;
        full_group& g = Group(group);
        s.group_slot = group;
        s.side = g.side;
        soldier** link = &g.first_soldier;
        while (*link) link = &(*link)->list_next[5];
        *link = &s;
        return s;
    }
    // The deploy moves sent for a group, in sending order.
    std::vector<AIOrder> DeployMovesOf(int group)
    {
        std::vector<AIOrder> out;
        for (const AIOrder& o : SentOrders())
            if (o.group == group) out.push_back(o);
        return out;
    }
};

int CoverForSpreading(float x, float z)
{
    // Sector (1, 1) has its centre at (15, 15), sector (0, 1) at (5, 15).
    if (std::fabs(x - 15.0f) < 1.0f && std::fabs(z - 15.0f) < 1.0f) return 50;
    if (std::fabs(x - 5.0f) < 1.0f && std::fabs(z - 15.0f) < 1.0f) return 30;
    return 10;
}
}  // namespace

TEST_F(TaskForceActions, TankAttackMoveMarchesAtTheLastArmourThenAnyoneAndDefendsWhenClose)
{
    const int tank = AddGroup(1, 11, 300.0f, 150.0f);
    const int armourA = AddGroup(0, 12, 100.0f, 150.0f);
    const int infantry = AddGroup(0, 1, 280.0f, 150.0f);
    const int armourB = AddGroup(0, 9, 200.0f, 100.0f);
    SetUpPlayers();
    Player(1).SetDefensive(false);
    CTaskForce& tf = TaskForce(1, 1);
    ASSERT_EQ(tf.GetStartMission(), CTaskForce::kMissionHold);

    tf.HoldAction();
    ASSERT_EQ(Player(1).GetQueuedOrders().size(), 1u);
    EXPECT_EQ(tf.GetTargetGroup(), armourB);
    const AIOrder& march = LastQueued(1);
    EXPECT_EQ(march.kind, AIOrder::kMove);
    EXPECT_EQ(march.mode, AIOrder::kMarch);
    EXPECT_EQ(march.group, tank);
    EXPECT_EQ(march.player, 1);
    EXPECT_EQ(march.chained, 0);
    // Two thirds of the 111.8 units toward (200, 100).
    const float d = std::sqrt(100.0f * 100.0f + 50.0f * 50.0f);
    EXPECT_NEAR(march.point[0], 300.0f - 100.0f / d * (d * 2.0f / 3.0f), 1e-3f);
    EXPECT_NEAR(march.point[2], 150.0f - 50.0f / d * (d * 2.0f / 3.0f), 1e-3f);

    Group(armourB).status = GROUP_KILLED;
    tf.HoldAction();
    EXPECT_EQ(tf.GetTargetGroup(), armourA);
    EXPECT_EQ(LastQueued(1).point[0], 200.0f);  // 200 units away: at most 100 per order

    Group(armourA).status = GROUP_SURRENDERED;
    Group(infantry).centre = {305.0f, 0.0f, 150.0f};
    tf.HoldAction();
    EXPECT_EQ(tf.GetTargetGroup(), infantry);
    const AIOrder& hold = LastQueued(1);
    EXPECT_EQ(hold.kind, AIOrder::kDefend);  // within 10 units: no approach point
    EXPECT_EQ(hold.point[0], 50.0f);
    EXPECT_EQ(hold.point[1], 50.0f);
    EXPECT_EQ(hold.point[2], 50.0f);

    Group(infantry).centre = {310.0f, 0.0f, 150.0f};  // exactly 10 units: still approached
    tf.HoldAction();
    EXPECT_EQ(LastQueued(1).kind, AIOrder::kMove);
}

TEST_F(TaskForceActions, ADefenderFollowsItsFirstGroupBelowNineTenthsStrength)
{
    const int g = AddGroup(1, 1, 100.0f, 100.0f, 900, 1000);
    AddGroup(1, 1, 120.0f, 100.0f, 1000, 1000);
    SetUpPlayers();
    CTaskForce& tf = TaskForce(1, 1);
    tf.CheckDamagedGroups();  // 900 per mille is not hurt
    EXPECT_EQ(tf.GetPendingMission(), CTaskForce::kToHold);
    EXPECT_EQ(tf.GetFollowGroup(), -1);
    Group(g).strength_per_mille = 899;
    tf.CheckDamagedGroups();
    EXPECT_EQ(tf.GetPendingMission(), CTaskForce::kToReinforce);
    EXPECT_EQ(tf.GetFollowGroup(), g);
}

TEST_F(TaskForceActions, IndirectFireWaitsTwoMinutesThenOneOrderPerGroup)
{
    const int gunA = AddGroup(1, 7), gunB = AddGroup(1, 7);
    const int target = AddGroup(0, 1, 120.0f, 80.0f);
    SetUpPlayers();
    CTaskForce& tf = TaskForce(1, 1);
    ASSERT_EQ(tf.Kind(), 3);
    tf.OnStart();
    const struct
    {
        std::int32_t at;
        std::size_t orders;
    } steps[] = {{60000, 0}, {120000, 0}, {120001, 2}, {130000, 4}};
    for (const auto& s : steps)
    {
        saitest::ClockNow() = s.at;
        for (auto action : {&CTaskForce::HoldAction}) (tf.*action)();
        EXPECT_EQ(Player(1).GetQueuedOrders().size(), s.orders) << s.at;
    }
    const auto& q = Player(1).GetQueuedOrders();
    EXPECT_EQ(q[0].kind, AIOrder::kAttackLocation);
    EXPECT_EQ(q[0].group, gunA);
    EXPECT_EQ(q[1].group, gunB);
    EXPECT_EQ(q[1].point[0], 120.0f);
    EXPECT_EQ(q[1].point[2], 80.0f);
    EXPECT_EQ(q[1].mode, 0);
    (void)target;
    // Every mission fires.
    tf.AttackAction();
    tf.ReinforceAction();
    tf.AdvanceAction();
    EXPECT_EQ(q.size(), 10u);
}

TEST_F(TaskForceActions, ADefendingTankHoldsBehindTheFrontOrAtItsVictoryLocation)
{
    Own(0, 0, 11, 35, 0);
    Own(13, 0, 35, 35, 1);
    const int tank = AddGroup(1, 11, 300.0f, 150.0f);
    const int infantry = AddGroup(1, 1, 300.0f, 160.0f);
    const int infantry2 = AddGroup(1, 1, 300.0f, 170.0f);
    for (int i = 0; i < 4; ++i) AddGroup(0, 1, 50.0f, 50.0f + static_cast<float>(i));
    SetUpPlayers();
    Player(1).Plan();
    ASSERT_TRUE(Player(1).IsDefensive());
    // Front (13, 0) facing (-2, 0): the defend point is (19, 0), whose centre is (195, 5).
    CTaskForce& tf = TaskForce(1, 1);
    tf.HoldAction();
    ASSERT_EQ(Player(1).GetQueuedOrders().size(), 2u);  // the tank and its escort
    for (const AIOrder& o : Player(1).GetQueuedOrders())
    {
        EXPECT_EQ(o.kind, AIOrder::kDefend);
        EXPECT_EQ(o.point[0], 195.0f);
        EXPECT_EQ(o.point[2], 5.0f);
    }
    EXPECT_EQ(tf.GetDefendPoint().x, 19.0f);
    // A held victory location comes first.
    map_->SetVictoryLocation(30, 5, 1, 5);
    tf.HoldAction();
    EXPECT_EQ(LastQueued(1).point[0], 305.0f);
    EXPECT_EQ(LastQueued(1).point[2], 55.0f);
    // The infantry task force (starting mission 3) attack-moves even in mission 1.
    CTaskForce& foot = TaskForce(1, 2);
    ASSERT_EQ(foot.GetStartMission(), CTaskForce::kMissionAdvance);
    foot.HoldAction();
    EXPECT_EQ(LastQueued(1).kind, AIOrder::kMove);
    EXPECT_EQ(LastQueued(1).group, infantry2);
    // Advancing: a defender stays put.
    const auto before = Player(1).GetQueuedOrders().size();
    foot.AdvanceAction();
    EXPECT_EQ(Player(1).GetQueuedOrders().size(), before);
    (void)tank;
    (void)infantry;
}

TEST_F(TaskForceActions, FollowingEndsWhenTheFollowedGroupFalls)
{
    const int a = AddGroup(1, 1, 100.0f, 100.0f), b = AddGroup(1, 1, 200.0f, 100.0f);
    const int c = AddGroup(1, 1, 100.0f, 300.0f);
    SetUpPlayers();
    CTaskForce& tf = TaskForce(1, 1);  // groups a and b
    tf.Reinforce(c);
    EXPECT_EQ(tf.GetPendingMission(), CTaskForce::kToReinforce);
    ASSERT_EQ(Player(1).GetQueuedOrders().size(), 2u);
    EXPECT_EQ(Player(1).GetQueuedOrders()[0].group, a);
    EXPECT_EQ(Player(1).GetQueuedOrders()[0].point[2], 200.0f);
    EXPECT_EQ(Player(1).GetQueuedOrders()[1].group, b);
    Group(c).status = GROUP_KILLED;
    tf.ReinforceAction();
    EXPECT_EQ(tf.GetFollowGroup(), -1);
    tf.ReinforceAction();
    EXPECT_EQ(Player(1).GetQueuedOrders().size(), 2u);

    // A group that broke and runs is not followed either.
    const int d = AddGroup(1, 1, 300.0f, 300.0f);
    Group(d).orders.morale.state = 3;
    tf.Reinforce(d);
    EXPECT_EQ(tf.GetFollowGroup(), -1);
    EXPECT_EQ(Player(1).GetQueuedOrders().size(), 2u);
}

TEST_F(TaskForceActions, ACommanderFollowsTheFirstTaskForceNobodyFollows)
{
    const int command = AddGroup(1, 17, 100.0f, 100.0f);
    AddGroup(1, 18, 300.0f, 300.0f);  // a second commander is never followed
    const int foot = AddGroup(1, 1, 100.0f, 250.0f);
    SetUpPlayers();
    CTaskForce& commander = TaskForce(1, 1);
    ASSERT_EQ(commander.Kind(), 4);
    ASSERT_EQ(TaskForce(1, 2).Kind(), 4);
    commander.AttackAction();
    EXPECT_FALSE(TaskForce(1, 2).IsFollowed());
    EXPECT_TRUE(TaskForce(1, 3).IsFollowed());
    EXPECT_EQ(commander.GetFollowGroup(), foot);
    ASSERT_EQ(Player(1).GetQueuedOrders().size(), 1u);
    EXPECT_EQ(LastQueued(1).group, command);
    EXPECT_EQ(LastQueued(1).kind, AIOrder::kMove);
    EXPECT_EQ(LastQueued(1).point[2], 200.0f);
}

TEST_F(TaskForceActions, AGroupWithinAGrenadesThrowOfAnEnemyGroupIsOrderedToAttackIt)
{
    const int own = AddGroup(1, 1, 100.0f, 100.0f);
    const int far = AddGroup(0, 1, 125.0f, 100.0f);
    const int near = AddGroup(0, 1, 80.0f, 100.0f);
    soldier& thrower = AddMan(own, 100.0f, 100.0f, 2, 1);
    AddMan(own, 104.0f, 100.0f, 0);  // no grenade: his reach does not count
    soldier& farMan = AddMan(far, 125.0f, 100.0f, 2);
    soldier& nearMan = AddMan(near, 78.0f, 100.0f, 2);
    SetUpPlayers();
    Player(1).SetDefensive(false);
    CTaskForce& tf = TaskForce(1, 1);
    ASSERT_EQ(Player(1).GetQueuedOrders().size(), 0u);

    // The nearest enemy group within a throw of a man who carries an explosive grenade.
    EXPECT_TRUE(tf.AttackInReach(own));
    ASSERT_EQ(Player(1).GetQueuedOrders().size(), 1u);
    EXPECT_EQ(LastQueued(1).kind, AIOrder::kAttackGroup);
    EXPECT_EQ(LastQueued(1).group, own);
    EXPECT_EQ(LastQueued(1).targetGroup, near);
    EXPECT_EQ(LastQueued(1).player, 1);

    struct Case
    {
        const char* what;
        std::function<void()> change, undo;
    };
    const Case refused[] = {
        {"the near group out of action and the far one a unit beyond the throw",
         [&] { Group(near).status = GROUP_KILLED, farMan.position.x = 131.0f; },
         [&] { Group(near).status = GROUP_IN_ACTION, farMan.position.x = 125.0f; }},
        {"the enemy men down", [&] { nearMan.condition = farMan.condition = 3; },
         [&] { nearMan.condition = farMan.condition = 1; }},
        {"only a smoke grenade left", [&] { thrower.ammunition[3][1] = 0; },
         [&] { thrower.ammunition[3][1] = 2; }},
        {"the thrower wounded out of the fight", [&] { thrower.condition = 3; },
         [&] { thrower.condition = 1; }},
        {"the own group shaken: it takes no order", [&] { Group(own).orders.morale.state = 1; },
         [&] { Group(own).orders.morale.state = 0; }},
    };
    for (const Case& c : refused)
    {
        c.change();
        EXPECT_FALSE(tf.AttackInReach(own)) << c.what;
        EXPECT_EQ(Player(1).GetQueuedOrders().size(), 1u) << c.what;
        c.undo();
    }

    // A group already attacking that group is left to go on.
    Group(near).status = GROUP_KILLED;
    ASSERT_TRUE(Group(own).orders.add_fire_group(false, ORDER_FIRE_GROUP, 0, far));
    Group(own).orders.queue_mode = true;
    Group(own).orders.current = 0;
    EXPECT_TRUE(tf.AttackInReach(own));
    EXPECT_EQ(Player(1).GetQueuedOrders().size(), 1u);
    Group(own).orders.reset();

    // Acting, the attack takes the place of the march; reviewing every 10 s, it comes between acts.
    tf.AttackMove();
    ASSERT_EQ(Player(1).GetQueuedOrders().size(), 2u);
    EXPECT_EQ(LastQueued(1).kind, AIOrder::kAttackGroup);
    EXPECT_EQ(LastQueued(1).targetGroup, far);
    tf.SetPendingLife(CTaskForce::kLifeStart);
    tf.Update();
    tf.Update();
    ASSERT_EQ(tf.GetLifeState(), CTaskForce::kLifeRunning);
    const std::size_t queued = Player(1).GetQueuedOrders().size();
    saitest::ClockNow() += 10001;
    tf.Review();
    ASSERT_EQ(Player(1).GetQueuedOrders().size(), queued + 1);
    EXPECT_EQ(LastQueued(1).kind, AIOrder::kAttackGroup);
    EXPECT_EQ(LastQueued(1).targetGroup, far);
}

TEST_F(TaskForceActions, ObjectiveMarchesToTheSectorCentreAndWithoutOneIssuesNothing)
{
    TwoTerritories();
    map_->SetVictoryLocation(30, 30, 1, 5);
    const int g = AddGroup(0, 1, 95.0f, 95.0f);
    AddGroup(1, 1, 300.0f, 300.0f);
    SetUpPlayers();
    CTaskForce& tf = TaskForce(0, 1);
    tf.ObjectiveAction();
    EXPECT_TRUE(Player(0).GetQueuedOrders().empty());
    // The enemy is weak (one group): the first check after the delay takes the objective.
    tf.SetPendingLife(CTaskForce::kLifeStart);
    tf.Update();
    tf.Update();
    ASSERT_EQ(tf.GetLifeState(), CTaskForce::kLifeRunning);
    saitest::ClockNow() = static_cast<std::int32_t>(tf.GetDelay()) + 1;
    tf.Review();
    EXPECT_EQ(tf.GetObjectiveSector(), map_->GetIndex(30, 30));
    EXPECT_EQ(tf.GetPendingMission(), CTaskForce::kToObjective);
    tf.ObjectiveAction();
    ASSERT_EQ(Player(0).GetQueuedOrders().size(), 1u);
    EXPECT_EQ(LastQueued(0).group, g);
    EXPECT_EQ(LastQueued(0).mode, AIOrder::kMarch);
    EXPECT_EQ(LastQueued(0).point[0], 305.0f);
}

TEST_F(TaskForceActions, BothSidesGoForTheLocationBetweenThem)
{
    // One location on nobody's ground between the territories, one further off on side 1's
    // side: each side's nearest task force takes the one between, whoever checks first.
    TwoTerritories();
    map_->SetVictoryLocation(17, 17, 2, 3);
    map_->SetVictoryLocation(30, 2, 2, 1);
    AddGroup(0, 1, 105.0f, 175.0f);
    AddGroup(1, 1, 245.0f, 175.0f);
    SetUpPlayers();
    for (int player = 0; player < 2; ++player)
    {
        CTaskForce& tf = TaskForce(player, 1);
        tf.SetPendingLife(CTaskForce::kLifeStart);
        tf.Update();
        tf.Update();
        ASSERT_EQ(tf.GetLifeState(), CTaskForce::kLifeRunning);
    }
    // The enemy is weak (one group), so the first check after each delay takes an objective.
    for (int player = 0; player < 2; ++player)
    {
        CTaskForce& tf = TaskForce(player, 1);
        saitest::ClockNow() = std::max(saitest::ClockNow(), static_cast<std::int32_t>(tf.GetDelay()) + 1);
        tf.UpdateCentre();
        tf.Review();
        EXPECT_EQ(tf.GetObjectiveSector(), map_->GetIndex(17, 17)) << "player " << player;
        EXPECT_EQ(tf.GetPendingMission(), CTaskForce::kToObjective) << "player " << player;
    }
}

TEST_F(TaskForceActions, AnObjectiveHeldLeadsOnToTheNextLocationThenToTheEnemyLeft)
{
    TwoTerritories();
    map_->SetVictoryLocation(30, 10, 1, 5);  // near: the first objective
    map_->SetVictoryLocation(30, 30, 1, 3);  // taken by another task force
    map_->SetVictoryLocation(2, 2, 0, 1);    // the side's own
    const int g = AddGroup(0, 1, 95.0f, 95.0f);
    const int enemy = AddGroup(1, 1, 305.0f, 200.0f);
    SetUpPlayers();
    CTaskForce& tf = TaskForce(0, 1);
    tf.SetPendingLife(CTaskForce::kLifeStart);
    tf.Update();
    tf.Update();
    saitest::ClockNow() = static_cast<std::int32_t>(tf.GetDelay()) + 1;
    tf.Review();
    ASSERT_EQ(tf.GetObjectiveSector(), map_->GetIndex(30, 10));
    ASSERT_EQ(map_->TakeNextObjective(0, 0.0f, 0.0f, 0.0f), map_->GetIndex(30, 30));
    auto hold = [&](int x, int y)
    { map_->sectors[static_cast<std::size_t>(map_->GetIndex(x, y))].holder = 0; };

    // Reached and held: on to the location the side does not hold yet, though it was taken.
    Group(g).centre = {305.0f, 0.0f, 105.0f};
    hold(30, 10);
    tf.ObjectiveAction();
    EXPECT_EQ(tf.GetObjectiveSector(), map_->GetIndex(30, 30));
    ASSERT_EQ(Player(0).GetQueuedOrders().size(), 1u);
    EXPECT_EQ(LastQueued(0).kind, AIOrder::kMove);
    EXPECT_EQ(LastQueued(0).point[0], 305.0f);
    EXPECT_EQ(LastQueued(0).point[2], 305.0f);

    // Every location held: the task force goes after the enemy group that is left.
    hold(30, 30);
    tf.ObjectiveAction();
    ASSERT_EQ(Player(0).GetQueuedOrders().size(), 2u);
    EXPECT_EQ(LastQueued(0).kind, AIOrder::kMove);
    EXPECT_EQ(LastQueued(0).group, g);
    EXPECT_EQ(tf.GetTargetGroup(), enemy);
    EXPECT_GT(LastQueued(0).point[2], 105.0f);
    EXPECT_LT(LastQueued(0).point[2], 200.0f);
}

TEST_F(TaskForceActions, OffensivePlanFillsTheFrontFirst)
{
    TwoTerritories();
    // The player's index is not its side: player 1 plays side 0 here.
    Player(0).SetSide(1);
    Player(1).SetSide(0);
    const int g1 = AddGroup(0, 1), g2 = AddGroup(0, 1), g3 = AddGroup(0, 1), g4 = AddGroup(0, 1);
    SAI::CInfantryTF tf(Player(1));
    tf.AddGroup(g1);
    tf.AddGroup(g2);
    tf.AddGroup(g3);
    tf.Init(1, 3, 1, 0);
    tf.PlanOffensive();
    ASSERT_EQ(SentOrders().size(), 3u);
    const struct
    {
        int group;
        float x, z;
    } expected[] = {{g1, 115.0f, 5.0f}, {g2, 105.0f, 5.0f}, {g3, 115.0f, 5.0f}};
    for (std::size_t i = 0; i < 3; ++i)
    {
        const AIOrder& o = SentOrders()[i];
        EXPECT_EQ(o.group, expected[i].group);
        EXPECT_EQ(o.kind, AIOrder::kMove);
        EXPECT_EQ(o.mode, AIOrder::kDeploy);
        EXPECT_TRUE(SAI::IsDeploymentOrder(o));
        EXPECT_EQ(o.player, 1);
        EXPECT_EQ(o.chained, 0);
        EXPECT_EQ(o.point[0], expected[i].x);
        EXPECT_EQ(o.point[2], expected[i].z);
    }
    EXPECT_EQ(Sector(11, 0).group_ids, (std::vector<int>{g1, g3}));
    EXPECT_TRUE(Player(1).GetQueuedOrders().empty());  // straight to the turn engine

    // A second task force keeps two sectors away from the first one's groups.
    SAI::CInfantryTF second(Player(1));
    second.AddGroup(g4);
    second.Init(2, 3, 1, 0);
    second.PlanOffensive();
    ASSERT_EQ(SentOrders().size(), 4u);
    EXPECT_EQ(Sector(11, 3).group_ids, std::vector<int>{g4});

    // A third one with four groups. Its second pass takes the first frontier
    // sector again (the frontier copies date from before any placement), and
    // there a neighbour that holds a group is not free.
    const int h1 = AddGroup(0, 1), h2 = AddGroup(0, 1), h3 = AddGroup(0, 1), h4 = AddGroup(0, 1);
    SAI::CInfantryTF third(Player(1));
    for (int slot : {h1, h2, h3, h4}) third.AddGroup(slot);
    third.Init(3, 3, 1, 0);
    third.PlanOffensive();
    ASSERT_EQ(SentOrders().size(), 8u);
    EXPECT_EQ(SentOrders()[6].group, h3);
    EXPECT_EQ(SentOrders()[6].point[0], 115.0f);  // (11, 0)
    EXPECT_EQ(SentOrders()[6].point[2], 5.0f);
    EXPECT_EQ(SentOrders()[7].group, h4);
    EXPECT_EQ(SentOrders()[7].point[0], 105.0f);  // (10, 1): (10, 0) holds g2
    EXPECT_EQ(SentOrders()[7].point[2], 15.0f);
}

TEST_F(TaskForceActions, DefensivePlanSkipsAVictoryLocationNextToAPlacedGroup)
{
    Own(0, 0, 6, 6, 0);
    map_->SetVictoryLocation(1, 1, 0, 5);
    map_->SetVictoryLocation(2, 1, 0, 5);
    map_->SetVictoryLocation(5, 5, 0, 5);
    const int g1 = AddGroup(0, 11), g2 = AddGroup(0, 11);
    SAI::CTankTF tf(Player(0));
    tf.AddGroup(g1);
    tf.AddGroup(g2);
    tf.Init(1, 1, 0, 0);
    Player(0).SetDefensive(true);
    tf.Plan();
    // The first move of each group is its placement; spreading moves come after.
    const auto first = DeployMovesOf(g1), second = DeployMovesOf(g2);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(first.front().point[0], 15.0f);
    EXPECT_EQ(first.front().point[2], 15.0f);
    EXPECT_EQ(second.front().point[0], 55.0f);  // (5, 5): (2, 1) lies next to g1
    EXPECT_EQ(second.front().point[2], 55.0f);
}

TEST_F(TaskForceActions, DefensiveSurplusGoesToTheNearestSectorAndSpreadsIntoCover)
{
    Own(0, 0, 1, 1, 0);
    Own(5, 0, 6, 1, 1);
    const SAI::CoverScoreQuery none = nullptr;
    hbtest::OnExit restore([none] { SAI::CMap::SetCoverQuery(none); });
    SAI::CMap::SetCoverQuery(&CoverForSpreading);
    int g[4];
    for (int& slot : g) slot = AddGroup(0, 11);
    SAI::CTankTF tf(Player(0));
    for (int slot : g) tf.AddGroup(slot);
    tf.Init(1, 1, 0, 0);
    Player(0).SetDefensive(true);
    tf.Plan();
    // Placed: g1 (1, 0), g2 its neighbour (0, 0), g3 and g4 the nearest sector (1, 0);
    // then spread: g1 to the best cover (1, 1), g3 to the next best (0, 1), g4 and g2 stay.
    ASSERT_EQ(SentOrders().size(), 8u);
    const struct
    {
        int group;
        std::size_t moves;
        float x, z;
    } expected[] = {
        {g[0], 2, 15.0f, 15.0f}, {g[1], 2, 5.0f, 5.0f}, {g[2], 2, 5.0f, 15.0f}, {g[3], 2, 15.0f, 5.0f}};
    for (const auto& e : expected)
    {
        const auto moves = DeployMovesOf(e.group);
        ASSERT_EQ(moves.size(), e.moves) << e.group;
        EXPECT_EQ(moves.front().point[0], e.group == g[1] ? 5.0f : 15.0f) << e.group;
        EXPECT_EQ(moves.back().point[0], e.x) << e.group;
        EXPECT_EQ(moves.back().point[2], e.z) << e.group;
    }
    EXPECT_EQ(Sector(1, 1).group_ids, std::vector<int>{g[0]});
    EXPECT_EQ(Sector(1, 0).group_ids, std::vector<int>{g[3]});
}
