// Order messages into group, team and soldier order lists, and the start of
// the order in force.
#include "scenario/group_dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Net/orders.h"
#include "battle_fixture.h"
#include "platform/kit/random.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/full_group.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "sim/block_map.h"
#include "sim/presentation.h"
#include "sim/test_world.h"
#include "support/guards.h"
#include "util/grid_bounds.h"

namespace
{
using namespace HB_Net;
using HB_Util::RefPtr;

// Two rifle squads a side on a 360 x 360 field; each squad is one team of three.
class Dispatch : public BattleTest
{
protected:
    void SetUp() override
    {
        BattleTest::SetUp();
        previousBounds = TerrainGridBounds;
        GridBoundsSource source;
        source.landPatchesX = source.landPatchesZ = 2;
        source.logicCellsX = source.logicCellsZ = 144;
        TerrainGridBounds.Init(source);
        group_row& row = Group_data_base->rows[static_cast<std::size_t>(find_group_row(1000))];
        for (int m = 0; m < group_row::kMemberCount; ++m)
            row.word[group_row::kFirstCode + m] = m < 3 ? 1000 : -1;
        for (int i = 0; i < 4; ++i)
        {
            const int side = i < 2 ? 0 : 1;
            const int slot = current_scenario->new_group();
            full_group& g = *group_slots[static_cast<std::size_t>(slot)];
            g.reset_for_scenario();
            g.side = g.player = side;
            ASSERT_TRUE(g.build_from_row(1000, nullptr, kit::Random));
            // Squads stand in a line across x, 10 units apart; side 1 50 units further along -z.
            int k = 0;
            for (soldier* s = g.first_soldier; s; s = s->list_next[5], ++k)
            {
                s->side = side;
                s->condition = 1;
                s->position = s->destination = {100.0f + 30.0f * static_cast<float>(i % 2) + 2.0f * k, 0.0f,
                                                side == 0 ? 200.0f : 150.0f};
            }
            for (team* t = g.first_team; t; t = t->next_in_group) t->update_centre();
            g.update_centre();
        }
    }
    void TearDown() override
    {
        TerrainGridBounds = previousBounds;
        BattleTest::TearDown();
    }

    static full_group& G(int slot) { return *group_slots[static_cast<std::size_t>(slot)]; }
    static std::vector<soldier*> Men(int slot)
    {
        std::vector<soldier*> men;
        for (soldier* s = G(slot).first_soldier; s; s = s->list_next[5]) men.push_back(s);
        return men;
    }
    static bool Run(Order* order)
    {
        RefPtr<Order> held(order);
        return execute_group_order(held);
    }

    TerrainGridBoundsClass previousBounds;
};

TEST_F(Dispatch, ChainedOrdersAppendOnlyBehindAMove)
{
    current_scenario->started = true;
    // A defence, then a chained move: the move replaces the queue.
    ASSERT_TRUE(Run(new OrderDefend(0, 0, false, 100.0f, 0.0f, 100.0f)));
    ASSERT_EQ(G(0).orders.count, 1);
    EXPECT_TRUE(Run(new OrderMove(0, 0, MOVE_MARCH, true, 120.0f, 0.0f, 180.0f)));
    ASSERT_EQ(G(0).orders.count, 1);
    EXPECT_EQ(G(0).orders.kind_at(0), ORDER_MARCH);
    // A chained move behind the move appends and starts from its point; the
    // soldiers' targets keep the same offset from their own last points.
    const world_point firstTarget = G(0).orders.order_at(0).point_a;
    const std::vector<world_point> ownFirst = [&]
    {
        std::vector<world_point> v;
        for (soldier* s : Men(0)) v.push_back(s->orders.order_at(s->orders.count - 1).point_a);
        return v;
    }();
    EXPECT_TRUE(Run(new OrderMove(0, 0, MOVE_CAUTIOUS, true, 130.0f, 0.0f, 170.0f)));
    ASSERT_EQ(G(0).orders.count, 2);
    EXPECT_EQ(G(0).orders.kind_at(1), ORDER_CAUTION);
    const world_point offset{130.0f - firstTarget.x, 0.0f, 170.0f - firstTarget.z};
    const std::vector<soldier*> men = Men(0);
    for (std::size_t i = 0; i < men.size(); ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_EQ(men[i]->orders.count, 2);
        EXPECT_FLOAT_EQ(men[i]->orders.order_at(1).point_a.x, ownFirst[i].x + offset.x);
        EXPECT_FLOAT_EQ(men[i]->orders.order_at(1).point_a.z, ownFirst[i].z + offset.z);
    }
    // A chained fire order appends behind anything queued.
    Run(new OrderAttackLocation(0, 0, FIRE_SHOOT, true, 110.0f, 0.0f, 150.0f));
    EXPECT_EQ(G(0).orders.count, 3);
    EXPECT_EQ(G(0).orders.kind_at(2), ORDER_FIRE_LOCATION);
}

TEST_F(Dispatch, DeploymentStartsDefencesAndQueuesMoves)
{
    ASSERT_FALSE(current_scenario->started);
    // A move during deployment is queued, not started: nobody walks.
    G(0).orders.done = true;
    EXPECT_TRUE(Run(new OrderMove(0, 0, MOVE_ASSAULT, false, 100.0f, 0.0f, 100.0f)));
    EXPECT_EQ(G(0).orders.count, 1);
    EXPECT_TRUE(G(0).orders.done);
    for (const soldier* s : Men(0)) EXPECT_FLOAT_EQ(s->destination.z, 200.0f);
    // A defence starts at once.
    EXPECT_TRUE(Run(new OrderDefend(0, 0, false, 100.0f, 0.0f, 100.0f)));
    EXPECT_FALSE(G(0).orders.done);
    // A deploy move stands the group at its point during deployment only.
    EXPECT_TRUE(Run(new OrderMove(0, 1, MOVE_DEPLOY, false, 60.0f, 0.0f, 220.0f)));
    EXPECT_NEAR(G(1).destination.x, 60.0f, 0.01f);
    current_scenario->started = true;
    EXPECT_FALSE(Run(new OrderMove(0, 1, MOVE_DEPLOY, false, 60.0f, 0.0f, 220.0f)));
    // Once started, a move is under way at once.
    EXPECT_TRUE(Run(new OrderMove(0, 0, MOVE_ASSAULT, false, 100.0f, 0.0f, 100.0f)));
    for (const soldier* s : Men(0)) EXPECT_LT(s->destination.z, 150.0f);
}

// A squad of two teams of three built from the group row: codes 1000 (team 0) and 101000 (team 1).
full_group& TwoTeamSquad()
{
    group_row& row = Group_data_base->rows[static_cast<std::size_t>(find_group_row(1000))];
    for (int m = 0; m < group_row::kMemberCount; ++m)
        row.word[group_row::kFirstCode + m] = m < 3 ? 1000 : (m < 6 ? 101000 : -1);
    const int slot = current_scenario->new_group();
    full_group& g = *group_slots[static_cast<std::size_t>(slot)];
    g.reset_for_scenario();
    g.side = g.player = 0;
    EXPECT_TRUE(g.build_from_row(1000, nullptr, kit::Random));
    for (soldier* s = g.first_soldier; s; s = s->list_next[5])
    {
        s->condition = 1;
        s->position = {150.0f, 0.0f, 250.0f};
    }
    return g;
}

// The j-th man who moves in the t-th team of the group starts within
// 2000 t + 501 + 1500 j ms; a man who cannot move does not count.
TEST_F(Dispatch, MembersMoveInTheOrderOfTheirRoleClasses)
{
    // Roles 0 and 9 first, then 8, then 1-3, then 4-7, 10 and 11; others not at all.
    struct Case
    {
        std::int32_t roles[3];
        int order[3];  // member indices in move order, -1 for an empty place
    } cases[] = {
        {{5, 8, 9}, {2, 1, 0}},
        {{10, 2, 0}, {2, 1, 0}},
        {{11, 9, 8}, {1, 2, 0}},
        {{3, 12, -1}, {0, -1, -1}},
    };
    team& t = *G(0).first_team;
    const std::vector<soldier*> men = Men(0);
    ASSERT_EQ(men.size(), 3u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.roles[0] << " " << c.roles[1] << " " << c.roles[2]);
        for (int i = 0; i < 3; ++i)
            men[static_cast<std::size_t>(i)]->facts.word[soldier_facts::kTeamRole] = c.roles[i];
        t.order_members(0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(t.move_order[i], c.order[i] < 0 ? nullptr : men[static_cast<std::size_t>(c.order[i])])
                << i;
        EXPECT_EQ(t.move_order[3], nullptr);
    }
}

TEST_F(Dispatch, StartDelaysGrowByTeamAndByMover)
{
    full_group& g = TwoTeamSquad();
    ASSERT_NE(g.first_team, nullptr);
    ASSERT_NE(g.first_team->next_in_group, nullptr);
    team& second = *g.first_team->next_in_group;
    second.first_member->condition = 3;  // incapacitated: the next man is the team's first mover
    g.destination = {150.0f, 0.0f, 150.0f};
    // Bounds by team and mover: {team 0: 501, 2001, 3501}, {team 1: 2501, 4001}.
    const std::vector<std::vector<int>> bounds = {{501, 2001, 3501}, {2501, 4001}};
    std::vector<std::vector<int>> longest = {{0, 0, 0}, {0, 0}};
    HB_Util::srand(4711);
    for (int round = 0; round < 300; ++round)
    {
        for (soldier* s = g.first_soldier; s; s = s->list_next[5]) s->clear_actions();
        g.move_teams(ORDER_MARCH);
        int t = 0;
        for (const team* tm = g.first_team; tm; tm = tm->next_in_group, ++t)
        {
            int j = 0;
            for (const soldier* s = tm->first_member; s; s = s->list_next[4])
            {
                const int a = s->find_action(21);
                if (!s->is_fit())
                {
                    EXPECT_LT(a, 0);
                    continue;
                }
                ASSERT_GE(a, 0);
                const int delay = s->actions.entries[static_cast<std::size_t>(a)].duration;
                EXPECT_GE(delay, 0);
                EXPECT_LT(delay, bounds[t][j]) << "team " << t << " mover " << j;
                longest[t][j] = std::max(longest[t][j], delay);
                ++j;
            }
            EXPECT_EQ(j, static_cast<int>(bounds[t].size()));
        }
    }
    // Over 300 draws each range is used nearly to its end.
    for (std::size_t t = 0; t < bounds.size(); ++t)
        for (std::size_t j = 0; j < bounds[t].size(); ++j)
            EXPECT_GT(longest[t][j], bounds[t][j] * 9 / 10) << "team " << t << " mover " << j;
}

// A third of an infantry team (at least one) is forced to fire and so may throw
// its grenades (slot 3); unforced men never do. The men here carry nothing else.
TEST_F(Dispatch, AttackQuotaIsAThirdOfTheTeam)
{
    group_row& row = Group_data_base->rows[static_cast<std::size_t>(find_group_row(1000))];
    for (int members : {1, 2, 3, 6, 7, 9})
    {
        SCOPED_TRACE(members);
        for (int m = 0; m < group_row::kMemberCount; ++m)
            row.word[group_row::kFirstCode + m] = m < members ? 1000 : -1;
        const int slot = current_scenario->new_group();
        full_group& g = *group_slots[static_cast<std::size_t>(slot)];
        g.reset_for_scenario();
        g.side = g.player = 0;
        ASSERT_TRUE(g.build_from_row(1000, nullptr, kit::Random));
        team& t = *g.first_team;
        ASSERT_EQ(t.member_count, members);
        for (soldier* s = t.first_member; s; s = s->list_next[4])
        {
            s->condition = 1;
            s->fire_delay = -1;
            s->position = {150.0f, 0.0f, 250.0f};
            for (int w = 0; w < 3; ++w) s->carried_weapons[w] = -1;
            for (auto& magazines : s->ammunition)
                for (std::int32_t& m : magazines) m = 0;
            s->ammunition[3][0] = 2;
        }
        t.attack({150.0f, 0.0f, 230.0f}, nullptr);
        int throwing = 0;
        for (const soldier* s = t.first_member; s; s = s->list_next[4])
            if (s->fire.engaged && s->fire.weapon_slot == 3) ++throwing;
        EXPECT_EQ(throwing, std::max(1, members / 3));
    }
}

TEST_F(Dispatch, DefendersFanOutAroundTheFacing)
{
    // The facing point lies straight along -z: facing 0 degrees, range 100.
    const world_point c = G(0).centre;
    ASSERT_TRUE(Run(new OrderDefend(0, 0, false, c.x, 0.0f, c.z - 100.0f)));
    const AIGroupOrder order = G(0).orders.get_current();
    EXPECT_EQ(order.kind, ORDER_DEFEND);
    EXPECT_EQ(order.facing, 0);
    EXPECT_EQ(order.range, 100);
    EXPECT_EQ(order.arc, 90);
    const std::vector<soldier*> men = Men(0);
    ASSERT_EQ(men.size(), 3u);
    const int expected[] = {0, -45, 45};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(men[static_cast<std::size_t>(i)]->orders.get_current().facing, expected[i]);
    // Due east (+x): 90 degrees.
    ASSERT_TRUE(Run(new OrderDefend(0, 0, false, c.x + 50.0f, 0.0f, c.z)));
    EXPECT_EQ(G(0).orders.get_current().facing, 90);
    EXPECT_EQ(men[2]->orders.get_current().facing, 135);
}

TEST_F(Dispatch, RefusedOrdersChangeNothing)
{
    current_scenario->started = true;
    ASSERT_TRUE(Run(new OrderDefend(0, 0, false, 100.0f, 0.0f, 100.0f)));
    struct Row
    {
        const char* what;
        Order* order;
    };
    G(1).can_move = false;
    G(1).can_smoke = false;
    G(0).can_smoke = false;
    RefPtr<OrderMove> badMode(new OrderMove(0, 0, MOVE_ASSAULT, false, 1, 0, 1));
    badMode->mode = 5;
    const Row rows[] = {
        {"fire at its own side", new OrderAttackGroup(0, 0, FIRE_SHOOT, false, 1)},
        {"fire at an empty slot", new OrderAttackGroup(0, 0, FIRE_SHOOT, false, 9)},
        {"smoke without smoke", new OrderAttackLocation(0, 0, FIRE_SMOKE, false, 1, 0, 1)},
        {"a group that cannot move", new OrderMove(0, 1, MOVE_MARCH, false, 1, 0, 1)},
        {"a slot past the table", new OrderDefend(0, 4, false, 1, 0, 1)},
        {"move mode 5", badMode.Get()},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(Run(row.order));
        EXPECT_EQ(G(0).orders.count, 1);
        EXPECT_EQ(G(0).orders.kind_at(0), ORDER_DEFEND);
        EXPECT_EQ(G(1).orders.count, 0);
    }
    // Support waits for the battle's start; after its end nothing is taken.
    current_scenario->started = false;
    EXPECT_TRUE(Run(new OrderSupport(0, SUPPORT_ARTILLERY, false, 1, 0, 1)));
    current_scenario->started = true;
    current_scenario->ended = true;
    EXPECT_FALSE(Run(new OrderDefend(0, 0, false, 1, 0, 1)));
    EXPECT_EQ(G(0).orders.get_current().facing, G(0).orders.order_at(0).facing);
}

TEST_F(Dispatch, MoraleOfAnAbandonedVehicleGroup)
{
    struct Row
    {
        const char* what;
        float enemyDz, friendDx;
        std::int32_t state;
    };
    const Row rows[] = {
        {"enemy within 20, no friend", 15.0f, 50.0f, 4},
        {"enemy within 20 and a friend", 15.0f, 10.0f, 3},
        {"nobody near", 40.0f, 50.0f, 3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        G(0).orders.morale.state = 0;
        G(0).status = GROUP_VEHICLE_ABANDONED;
        G(0).centre = {100.0f, 0.0f, 200.0f};
        G(1).centre = {100.0f + row.friendDx, 0.0f, 200.0f};
        G(2).centre = {100.0f, 0.0f, 200.0f - row.enemyDz};
        G(3).centre = {400.0f, 0.0f, 400.0f};
        G(0).morale_step();
        EXPECT_EQ(G(0).orders.morale.state, row.state);
        EXPECT_EQ(G(0).status, GROUP_VEHICLE_ABANDONED);
        EXPECT_TRUE(G(0).orders.state_changed);
    }
}

TEST_F(Dispatch, MoraleChangesAreSpokenAtTheCamera)
{
    battle_presentation().clear();
    hbtest::OnExit restore([] { battle_presentation().clear(); });
    const std::vector<presentation_record>& heard = battle_presentation().records();
    // Abandoned with nobody near: broken (state 3), event 16 at the camera.
    G(2).status = GROUP_VEHICLE_ABANDONED;
    G(2).centre = {10.0f, 0.0f, 10.0f};
    G(2).morale_step();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].what, presentation_kind::speech_at_camera);
    EXPECT_EQ(heard[0].number, 16);
    EXPECT_EQ(heard[0].side, 1);
    // No change, no speech.
    G(0).morale_step();
    EXPECT_EQ(heard.size(), 1u);
}

// Isolated near the enemy: an enemy group's centre within 20 (Chebyshev) and no
// friendly group's.
TEST_F(Dispatch, IsolatedMeansAnEnemyWithinTwentyAndNoFriend)
{
    const struct
    {
        const char* what;
        float enemyDx, enemyDz, friendDx;
        bool isolated;
    } rows[] = {
        {"enemy at 19.9", 19.9f, 5.0f, 200.0f, true},
        {"enemy at 20", 20.0f, 0.0f, 200.0f, false},
        {"enemy at 25", 5.0f, 25.0f, 200.0f, false},
        {"enemy at 19, friend at 19", 19.0f, 0.0f, -19.0f, false},
        {"enemy at 19, friend at 21", 19.0f, 0.0f, -21.0f, true},
    };
    const world_point c{100.0f, 0.0f, 100.0f};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        G(0).centre = c;
        G(1).centre = {c.x + r.friendDx, 0.0f, c.z};
        G(2).centre = {c.x + r.enemyDx, 0.0f, c.z + r.enemyDz};
        G(3).centre = {c.x + 300.0f, 0.0f, c.z + 300.0f};
        EXPECT_EQ(G(0).isolated_near_enemy(), r.isolated);
    }
}

TEST_F(Dispatch, OrderStepAfterAMoraleChange)
{
    // State 0 with nothing queued: nothing is planned.
    G(0).orders.state_changed = true;
    EXPECT_TRUE(G(0).order_step());
    EXPECT_FALSE(G(0).orders.immediate.valid);
    EXPECT_FALSE(G(0).orders.state_changed);
    // Shaken with an enemy to fear: queue mode goes off and the group moves away from it.
    G(0).orders.morale.state = 1;
    G(0).orders.morale.target_group = 2;
    G(0).orders.state_changed = true;
    G(0).update_centre();
    G(2).update_centre();
    EXPECT_TRUE(G(0).order_step());
    EXPECT_FALSE(G(0).orders.queue_mode);
    ASSERT_TRUE(G(0).orders.immediate.valid);
    EXPECT_EQ(G(0).orders.immediate.kind, ORDER_ASSAULT);
    EXPECT_GT(G(0).destination.z, G(0).centre.z);  // side 1 stands at smaller z
}

// A shaken (1) or broken (3) group whose centre lies in the outermost ring of
// blocks has nowhere to fall back to and defends; inside it moves away. The
// ring rule is not the charging group's (2).
TEST_F(Dispatch, AtTheFieldsEdgeAShakenGroupDefends)
{
    // A 64 x 64 cell field (160 units square): 16 x 16 blocks of 4 x 4 cells.
    const test_world world(64, 64);
    const element_table elements = make_elements();
    auto grid = std::make_unique<terrain_grid>(make_grid(world, elements));
    auto blocks = std::make_unique<block_map>();
    blocks->build(*grid);
    std::unique_ptr<terrain_grid> previousGrid = exchange_battle_terrain_grid(std::move(grid));
    std::unique_ptr<block_map> previousBlocks = exchange_battle_block_map(std::move(blocks));
    hbtest::OnExit restore{[&]
                           {
                               exchange_battle_terrain_grid(std::move(previousGrid));
                               exchange_battle_block_map(std::move(previousBlocks));
                           }};
    struct Row
    {
        const char* what;
        std::int32_t state;
        int cellX, cellZ;
        bool defends;
    };
    const Row rows[] = {
        {"shaken, inside", 1, 32, 32, false},
        {"shaken, first block column", 1, 3, 32, true},
        {"shaken, last block column", 1, 60, 32, true},
        {"shaken, first block row", 1, 32, 0, true},
        {"shaken, last block row", 1, 32, 63, true},
        {"shaken, one block in from the corner", 1, 4, 4, false},
        {"broken, inside", 3, 32, 32, false},
        {"broken, last block row", 3, 32, 61, true},
        {"charging, first block column", 2, 1, 32, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        full_group& g = G(0);
        g.orders.morale.state = row.state;
        g.orders.morale.target_group = 2;
        G(2).centre = {100.0f, 0.0f, 60.0f};
        g.centre = {static_cast<float>(row.cellX) * 2.5f + 1.25f, 0.0f,
                    static_cast<float>(row.cellZ) * 2.5f + 1.25f};
        ASSERT_TRUE(g.plan_by_morale());
        const AIGroupOrder& o = g.orders.immediate;
        ASSERT_TRUE(o.valid);
        if (row.defends)
        {
            EXPECT_EQ(o.kind, ORDER_DEFEND);
            EXPECT_EQ(o.range, 100);
            EXPECT_EQ(o.arc, 90);
        }
        else
            EXPECT_TRUE(o.is_move()) << o.kind;
    }
}

TEST_F(Dispatch, DegenerateTargetsStaySound)
{
    // A target whose team is unknown: the team fires at the target itself, never at a missing chain.
    soldier* target = Men(2)[0];
    target->team_slot = -1;
    G(0).first_team->attack(target->position, target);
    target->team_slot = Men(2)[1]->team_slot;
    // A shaken group standing on its morale target's centre still withdraws to a finite point.
    G(0).orders.morale.state = 1;
    G(0).orders.morale.target_group = 2;
    G(0).centre = G(2).centre = {100.0f, 0.0f, 180.0f};
    ASSERT_TRUE(G(0).plan_by_morale());
    const world_point p = G(0).orders.immediate.point_a;
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z));
    EXPECT_FLOAT_EQ(p.z, 160.0f);  // the fallback direction is -z
}

TEST_F(Dispatch, FiredOnWhileMarchingHalts)
{
    current_scenario->started = true;
    ASSERT_TRUE(Run(new OrderMove(0, 0, MOVE_MARCH, false, 100.0f, 0.0f, 100.0f)));
    soldier* man = Men(0)[0];
    man->last_attacker = Men(2)[0];
    for (const soldier* s : Men(0))
        ASSERT_TRUE(s->has_route() || s->find_action(21) >= 0 || is_move_action(s->action));
    EXPECT_EQ(G(0).on_team_event(nullptr, man, 1), 12);
    EXPECT_TRUE(G(0).engaged);
    EXPECT_EQ(G(0).remembered_team, Men(2)[0]->team_slot);
    for (const soldier* s : Men(0)) EXPECT_LT(s->find_action(21), 0);
    // A hit only marks the group engaged; an unknown code does nothing.
    EXPECT_EQ(G(0).on_team_event(nullptr, man, 4), -1);
    EXPECT_EQ(G(0).on_team_event(nullptr, man, 77), -1);
    // The end of a route reports 2 while engaged.
    EXPECT_EQ(G(0).on_team_event(nullptr, man, 0), 2);
}

// A group already holding its ground does not halt at a report of fire: its men's queued
// fire stays.
TEST_F(Dispatch, FiredOnWhileHoldingKeepsTheQueuedFire)
{
    current_scenario->started = true;
    G(0).orders.reset();
    G(0).orders.queue_mode = false;
    G(0).orders.immediate.set_defend(3, 0, 0, 100, 90);
    ASSERT_EQ(G(0).current_order_kind(true), ORDER_DEFEND);
    soldier* man = Men(0)[0];
    soldier* mate = Men(0)[1];
    man->last_attacker = Men(2)[0];
    mate->clear_actions();
    mate->queue_action(13, -1, 500, 0);
    EXPECT_EQ(G(0).on_team_event(nullptr, man, 1), 12);
    EXPECT_TRUE(G(0).engaged);
    EXPECT_EQ(mate->actions.entries[0].type, 13);
}

TEST_F(Dispatch, TheEndOfTheRouteIsReportedOnce)
{
    const std::vector<soldier*> men = Men(0);
    // A path of two waypoints: the first arrival walks on, the last one reports.
    men[0]->path[0].point = {120.0f, 0.0f, 190.0f};
    men[0]->path[1].point = {125.0f, 0.0f, 185.0f};
    men[0]->path_index = 0;
    men[0]->path_count = 2;
    men[0]->next_waypoint(0);
    EXPECT_EQ(men[0]->path_index, 1);
    EXPECT_FLOAT_EQ(men[0]->destination.x, 120.0f);
    EXPECT_FALSE(men[0]->orders.done);
    men[0]->path_index = 2;
    men[0]->next_waypoint(0);
    EXPECT_TRUE(men[0]->orders.done);
    EXPECT_EQ(men[0]->path_count, 0);
    EXPECT_FALSE(G(0).orders.done);  // an infantry group waits for every fit man
    for (soldier* s : men) s->next_waypoint(0);
    EXPECT_TRUE(G(0).orders.done);
    // While the group repeats its order the report is held back.
    G(1).orders.repeat = true;
    Men(1)[0]->next_waypoint(0);
    EXPECT_FALSE(Men(1)[0]->orders.done);
}

// What a man does at the end of his path before he reports: each case sets up
// one state and says whether the leg is reported (done) afterwards.
TEST_F(Dispatch, TheEndOfThePathSettlesFightsFireAndStance)
{
    struct Case
    {
        const char* name;
        void (*set)(soldier& man, soldier& enemy);
        bool reported;
        void (*check)(const soldier& man);
    };
    const Case cases[] = {
        {"in close combat: nothing yet", [](soldier& m, soldier&) { m.action = 23; }, false,
         [](const soldier& m) { EXPECT_EQ(m.path_count, 0); }},
        {"closing in, still engaged and in reach: the assault goes on",
         [](soldier& m, soldier& e)
         {
             e.position = {m.position.x + 7.0f, 0.0f, m.position.z};
             m.close_assault[0] = m.close_assault[1] = true;
             m.fire.target_slot = e.slot;
             m.fire.engaged = true;
         },
         false, [](const soldier& m) { EXPECT_TRUE(m.close_assault[0]); }},
        {"closing in, no longer engaged: the assault is dropped",
         [](soldier& m, soldier& e)
         {
             e.position = {m.position.x + 7.0f, 0.0f, m.position.z};
             m.close_assault[0] = m.close_assault[1] = m.close_assault[2] = true;
             m.fire.target_slot = e.slot;
         },
         true,
         [](const soldier& m)
         {
             for (bool f : m.close_assault) EXPECT_FALSE(f);
         }},
        {"bound to a target: the binding and the attack record go",
         [](soldier& m, soldier& e)
         {
             m.fire.target_slot = e.slot;
             m.fire.engaged = true;
             m.fire.target_point = {1.0f, 5.0f, 1.0f};
             m.fired_on_count = 2;
             m.last_attacker = &e;
         },
         true,
         [](const soldier& m)
         {
             EXPECT_EQ(m.fire.target_slot, -1);
             EXPECT_FALSE(m.fire.engaged);
             EXPECT_FLOAT_EQ(m.fire.target_point.y, -1.0f);
             EXPECT_EQ(m.fired_on_count, 0);
             EXPECT_EQ(m.last_attacker, nullptr);
         }},
        {"idling in mode 2: he rests", [](soldier& m, soldier&) { m.idle.idle_kind = 2; }, true,
         [](const soldier& m) { EXPECT_GE(m.find_action(1), 0); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        soldier& man = *Men(0)[0];
        soldier& enemy = *Men(2)[0];
        man.clear_actions();
        man.path_index = man.path_count = 2;
        c.set(man, enemy);
        man.next_waypoint(0);
        EXPECT_EQ(man.orders.done, c.reported);
        c.check(man);
    }
}

// Arrival reports a leg only under a move; otherwise a man still under way
// ends it quietly and a man at rest is left as he is.
TEST_F(Dispatch, ArrivalReportsOnlyUnderAMove)
{
    soldier& man = *Men(0)[0];
    ASSERT_EQ(G(0).current_order_kind(true), ORDER_DEFEND);
    man.clear_actions();
    man.action = 1;
    man.path_index = man.path_count = 3;  // the last waypoint reached
    EXPECT_FALSE(man.arrive());
    EXPECT_EQ(man.path_count, 3);  // untouched
    EXPECT_FALSE(man.pending_arrival);

    man.action = 21;
    EXPECT_TRUE(man.arrive());
    EXPECT_FALSE(man.orders.done);  // the report was swallowed
    EXPECT_FALSE(man.pending_arrival);
    EXPECT_EQ(man.path_count, 0);

    ASSERT_TRUE(man.orders.add_move(false, ORDER_MARCH, 1, {120.0f, 0.0f, 190.0f}));
    man.action = 21;
    EXPECT_TRUE(man.arrive());
    EXPECT_TRUE(man.orders.done);
}

// A wound reaches the group through the team as event 4: the group is engaged
// and remembers the attacker's team.
TEST_F(Dispatch, AShakenGroupQueuesOrdersWithoutFollowingThem)
{
    current_scenario->started = true;
    for (const std::int32_t state : {0, 1})
    {
        SCOPED_TRACE(state);
        G(0).orders.morale.state = state;
        EXPECT_TRUE(Run(new OrderMove(0, 0, MOVE_MARCH, false, 120.0f, 0.0f, 100.0f)));
        EXPECT_EQ(G(0).orders.count, 1);
        EXPECT_EQ(G(0).orders.queue_mode, state == 0);
        for (soldier* s : Men(0)) EXPECT_EQ(s->orders.queue_mode, state == 0);
    }
}

TEST_F(Dispatch, StartingTheOrderInForce)
{
    current_scenario->started = true;
    // A new move keeps its own point A; only a leg started over takes the men's mean.
    ASSERT_TRUE(Run(new OrderMove(0, 0, MOVE_MARCH, false, 120.0f, 0.0f, 100.0f)));
    const world_point target = G(0).orders.order_at(0).point_b;
    EXPECT_EQ(G(0).orders.order_at(0).point_a.x, target.x);
    EXPECT_EQ(G(0).orders.order_at(0).point_a.z, target.z);
    // Fire at a group that is out of the fight: nothing starts.
    G(2).status = GROUP_SURRENDERED;
    EXPECT_FALSE(Run(new OrderAttackGroup(0, 0, FIRE_SHOOT, false, 2)));
    for (soldier* s : Men(0)) EXPECT_FALSE(s->fire.engaged);
    G(2).status = GROUP_IN_ACTION;
    EXPECT_TRUE(Run(new OrderAttackGroup(0, 0, FIRE_SHOOT, false, 2)));
}

TEST_F(Dispatch, EngagementLapsesAfterThirtySecondsAndMoraleIsCheckedEveryFifteen)
{
    std::int32_t now = 0;
    static std::int32_t* clock = nullptr;
    clock = &now;
    HB_Util::SetGameClockSource([] { return *clock; });
    hbtest::OnExit restore{[] { HB_Util::SetGameClockSource(nullptr); }};
    full_group& g = G(0);
    g.engaged = true;
    g.last_engaged = 0;
    now = 29999;
    g.think();
    EXPECT_TRUE(g.engaged);
    now = 30000;
    g.think();
    EXPECT_FALSE(g.engaged);
    for (const std::int32_t state : {0, 4, 5})
    {
        SCOPED_TRACE(state);
        g.orders.morale.state = state;
        g.morale_step();
        EXPECT_EQ(g.orders.morale.timer.period, state == 5 ? 3600000u : 15000u);
    }
}

TEST_F(Dispatch, AFinishedFireStepKeepsAGroupFiringAtAnActiveTarget)
{
    current_scenario->started = true;
    ASSERT_TRUE(Run(new OrderAttackGroup(0, 0, FIRE_SHOOT, false, 2)));
    ASSERT_EQ(G(0).orders.kind_at(G(0).orders.current), ORDER_FIRE_GROUP);
    G(0).orders.morale.target_group = 2;
    for (const bool active : {true, false})
    {
        SCOPED_TRACE(active);
        G(2).status = active ? GROUP_IN_ACTION : GROUP_KILLED;
        for (soldier* s : Men(0)) s->orders.done = true;
        G(0).orders.done = false;
        Men(0)[0]->next_waypoint(1);
        EXPECT_EQ(G(0).orders.done, !active);
    }
}

TEST_F(Dispatch, AWoundTellsTheGroupItIsEngaged)
{
    soldier& man = *Men(0)[0];
    soldier& enemy = *Men(2)[0];
    man.last_attacker = &enemy;
    ASSERT_FALSE(G(0).engaged);
    man.take_hit(3, 1, &enemy);
    EXPECT_EQ(man.condition, 2);
    EXPECT_TRUE(G(0).engaged);
    EXPECT_EQ(G(0).remembered_team, enemy.team_slot);
}

TEST_F(Dispatch, TeamsSurrenderOrAreLost)
{
    team& a = *G(0).first_team;
    a.surrender();
    EXPECT_EQ(a.status, 2);
    for (const soldier* s : Men(0)) EXPECT_TRUE(s->out_of_action);
    team& b = *G(2).first_team;
    b.kill_all();
    EXPECT_EQ(b.status, 5);
    for (const soldier* s : Men(2)) EXPECT_FALSE(s->is_fit());
    std::int32_t lo = -1, hi = -1;
    EXPECT_FALSE(b.find_support_weapon(lo, hi));
}

TEST_F(Dispatch, ApproachPoint)
{
    world_point p;
    G(0).centre = {100.0f, 0.0f, 200.0f};
    struct Row
    {
        float dz;
        bool ok;
        float step;
    };
    for (const Row& row : {Row{9.0f, false, 0.0f}, Row{50.0f, true, 33.35f}, Row{200.0f, true, 100.0f}})
    {
        SCOPED_TRACE(row.dz);
        G(2).centre = {100.0f, 0.0f, 200.0f - row.dz};
        EXPECT_EQ(G(0).approach_point(2, p), row.ok);
        if (row.ok)
        {
            EXPECT_NEAR(200.0f - p.z, row.step, 0.01f);
        }
    }
    G(2).status = GROUP_KILLED;
    EXPECT_FALSE(G(0).approach_point(2, p));
    EXPECT_FALSE(G(0).approach_point(99, p));
}

}  // namespace
