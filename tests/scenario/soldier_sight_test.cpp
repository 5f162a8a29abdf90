// Spotting, target sectors and the order step of single soldiers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

#include "Net/net_manager.h"
#include "battle_fixture.h"
#include "platform/kit/random.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_state_hash.h"
#include "scenario/battle_tick.h"
#include "scenario/full_group.h"
#include "scenario/scenario_files.h"
#include "scenario/soldier.h"
#include "sim/test_world.h"
#include "support/guards.h"
#include "util/grid_bounds.h"
#include "util/random.h"
#include "util/stopwatch.h"

namespace
{
constexpr float kPi = 3.14159265f;

// One man of a side-0 group of class 0 at the origin facing -z, and one man of
// a side-1 group whose class each test chooses. No terrain: lines are clear.
class Sight : public BattleTest
{
protected:
    void SetUp() override
    {
        BattleTest::SetUp();
        for (std::int32_t key : {1000, 12000})
        {
            group_row& row = Group_data_base->rows[static_cast<std::size_t>(find_group_row(key))];
            for (int m = 0; m < group_row::kMemberCount; ++m)
                row.word[group_row::kFirstCode + m] = m < 1 ? key : -1;
        }
        observer = Build(1000, 0);
        target = Build(12000, 1);
        SetClass(1000, 0);
        SetClass(12000, 2);
        target->concealment = 0;
    }
    soldier* Build(std::int32_t key, int side)
    {
        const int slot = current_scenario->new_group();
        full_group& g = *group_slots[static_cast<std::size_t>(slot)];
        g.reset_for_scenario();
        g.side = g.player = side;
        EXPECT_TRUE(g.build_from_row(key, nullptr, kit::Random));
        soldier* s = g.first_soldier;
        s->side = side;
        s->condition = 1;
        s->stance = 2;
        s->heading = 0.0f;
        s->position = {};
        return s;
    }
    static void SetClass(std::int32_t key, int cls)
    {
        Group_data_base->rows[static_cast<std::size_t>(find_group_row(key))].word[group_row::kGroupClass] =
            cls;
    }
    // Places the target at distance d and `degrees` off the observer's heading (clockwise).
    void Place(float d, float degrees)
    {
        const float a = degrees * kPi / 180.0f;
        target->position = {d * std::sin(a), 0.0f, -d * std::cos(a)};
    }

    soldier* observer = nullptr;
    soldier* target = nullptr;
};

TEST_F(Sight, FieldOfViewMoversAndConcealment)
{
    struct Row
    {
        const char* what;
        int targetClass;
        float distance, degrees;
        int stance, action, concealment;
        bool seen;
    };
    const Row rows[] = {
        {"class 2 close behind: spotted automatically", 2, 39.0f, 180.0f, 2, 1, 999, true},
        {"class 2 past 40 behind", 2, 41.0f, 180.0f, 2, 1, 0, false},
        {"class 0 at 11 behind", 0, 11.0f, 180.0f, 2, 1, 0, false},
        {"91 degrees off, far", 2, 100.0f, 91.0f, 2, 1, 0, false},
        {"89 degrees off, still", 2, 100.0f, 89.0f, 2, 1, 0, true},
        {"crouching mover at 70 degrees, concealment 800 at 400", 2, 400.0f, 70.0f, 1, 21, 800, true},
        {"the same standing still", 2, 400.0f, 70.0f, 1, 1, 800, false},
        // Concealments that only the right factor brings under 750 at 400.
        {"crouching mover, concealment 1000: 700", 2, 400.0f, 70.0f, 1, 21, 1000, true},
        {"crouching mover, concealment 1072: 750", 2, 400.0f, 70.0f, 1, 21, 1072, false},
        {"prone mover at 55 degrees, concealment 880: 748", 2, 400.0f, 55.0f, 0, 20, 880, true},
        {"standing mover at 75 degrees, concealment 1150: 747", 2, 400.0f, 75.0f, 2, 22, 1150, true},
        {"crouching mover at 76 degrees", 2, 100.0f, 76.0f, 1, 21, 0, false},
        {"prone mover at 59 degrees", 2, 100.0f, 59.0f, 0, 20, 0, true},
        {"prone mover at 61 degrees", 2, 100.0f, 61.0f, 0, 20, 0, false},
        {"at 250 no band applies", 2, 250.0f, 0.0f, 2, 1, 999, true},
        {"at 300 the first band applies", 2, 300.0f, 0.0f, 2, 1, 750, false},
        {"at 500 concealment 749", 2, 500.0f, 0.0f, 2, 1, 749, true},
        {"at 600 concealment 500", 2, 600.0f, 0.0f, 2, 1, 500, false},
        {"beyond 1000 concealment 249", 2, 1100.0f, 0.0f, 2, 1, 249, true},
        {"beyond 1000 concealment 250", 2, 1100.0f, 0.0f, 2, 1, 250, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        SetClass(12000, row.targetClass);
        Place(row.distance, row.degrees);
        target->stance = row.stance;
        target->action = row.action;
        target->concealment = row.concealment;
        EXPECT_EQ(observer->can_see(*target), row.seen);
    }
    // A heading several turns around still looks the same way.
    target->action = 1;
    target->concealment = 0;
    Place(100.0f, 10.0f);
    observer->heading = 6.0f * kPi;
    EXPECT_TRUE(observer->can_see(*target));
    observer->heading = 7.0f * kPi;
    EXPECT_FALSE(observer->can_see(*target));
    observer->heading = 0.0f;
    // In basic training nobody sees anything.
    current_scenario->basic_training = true;
    EXPECT_FALSE(observer->can_see(*target));
}

TEST_F(Sight, SpottedEnemiesStayShownForTwoSeconds)
{
    current_scenario->started = true;
    Place(50.0f, 0.0f);
    clear_sighting_flags();
    spot_enemies(*observer);
    EXPECT_TRUE(target->spotted);
    EXPECT_EQ(target->spotted_time, 2000);
    // A second sighting in the same pass does not renew the time.
    target->spotted_time = 700;
    spot_enemies(*observer);
    EXPECT_EQ(target->spotted_time, 700);
    // Out of sight: shown while the time runs, hidden after (the local side is 0).
    target->spotted_time = 2000;
    Place(50.0f, 180.0f);
    clear_sighting_flags();
    spot_enemies(*observer);
    EXPECT_FALSE(target->spotted);
    target->update_player_visibility(1999);
    EXPECT_TRUE(target->shown);
    EXPECT_EQ(target->shown_code, 3);
    target->update_player_visibility(1);
    EXPECT_FALSE(target->shown);
    EXPECT_EQ(target->shown_code, 0);
    // Before the battle starts the enemy stays hidden even when spotted.
    current_scenario->started = false;
    target->spotted = true;
    target->update_player_visibility(10);
    EXPECT_FALSE(target->shown);
}

// What each machine shows its own player differs between the two; the sightings do not.
TEST_F(Sight, TheLocalViewStaysOutOfTheStateHash)
{
    const std::uint64_t before = battle_state_hash(5);
    target->shown = !target->shown;
    target->shown_code = 3;
    get_group(target->group_slot)->visibility = 3;
    EXPECT_EQ(battle_state_hash(5), before);
    target->spotted = true;
    const std::uint64_t spotted = battle_state_hash(5);
    EXPECT_NE(spotted, before);
    target->spotted_time = 2000;
    EXPECT_NE(battle_state_hash(5), spotted);
}

// The two machines compare the hash to find a divergence: each piece of
// simulation state must move it.
TEST_F(Sight, EverySimulationFieldMovesTheStateHash)
{
    struct Restore
    {
        float accuracy = accuracy_modifier;
        std::int32_t enemy = enemy_sides[2][3];
        std::uint32_t rand = HB_Util::GetRandState();
        ~Restore()
        {
            accuracy_modifier = accuracy;
            enemy_sides[2][3] = enemy;
            HB_Util::SetRandState(rand);
        }
    } restore;
    scenario& sc = *current_scenario;
    full_group& group = *get_group(observer->group_slot);
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"a man's condition", [&] { observer->condition = 2; }},
        {"a man's ammunition", [&] { ++observer->ammunition[0][0]; }},
        {"a man's position", [&] { observer->position.x += 1.0f; }},
        {"a group's status", [&] { group.status = GROUP_SURRENDERED; }},
        {"the weather", [&] { ++sc.weather; }},
        {"a support count", [&] { ++sc.support_counts[1][scenario::kSupportKinds - 1]; }},
        {"a supply status", [&] { ++sc.supply_status[1]; }},
        {"the rand generator", [] { HB_Util::rand(); }},
        {"the accuracy modifier", [] { accuracy_modifier += 1.0f; }},
        {"the enemy table", [] { ++enemy_sides[2][3]; }},
    };
    for (const auto& [what, change] : changes)
    {
        const std::uint64_t before = battle_state_hash(5);
        change();
        EXPECT_NE(battle_state_hash(5), before) << what;
    }
}

TEST_F(Sight, OrderSectors)
{
    struct Row
    {
        const char* what;
        bool defend;
        int kind;
        float distance, degrees;
        bool inside;
    };
    const Row rows[] = {
        {"defend 60/45: 50 at 44", true, 3, 50.0f, 44.0f, true},
        {"defend 60/45: 50 at 45.5", true, 3, 50.0f, 45.5f, false},
        {"defend 60/45: 61 ahead", true, 3, 61.5f, 0.0f, false},
        {"march: 249 at 89", false, 1, 249.0f, 89.0f, true},
        {"march: 251 ahead", false, 1, 251.5f, 0.0f, false},
        {"march: 9 behind", false, 1, 9.0f, 180.0f, true},
        {"assault: 10 ahead", false, 0, 10.5f, 0.0f, true},
        {"assault: 12 ahead", false, 0, 12.0f, 0.0f, false},
        {"cautious: 25 ahead", false, 2, 25.5f, 0.0f, true},
        {"other kinds: 16 ahead", false, 6, 16.0f, 0.0f, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        observer->orders.reset();
        if (row.defend)
            observer->orders.add_defend(false, 3, 0, 0, 60, 45);
        else
            observer->orders.add_move(false, 1, 0, {});
        Place(row.distance, row.degrees);
        EXPECT_EQ(observer->in_order_sector(target, row.kind), row.inside);
    }
    // A heading several turns around: the target straight ahead is still inside.
    observer->orders.reset();
    observer->orders.add_move(false, 1, 0, {});
    Place(50.0f, 0.0f);
    observer->heading = 6.0f * kPi;
    EXPECT_TRUE(observer->in_order_sector(target, 1));
    observer->heading = 0.0f;
    // Crew and the unfit are never inside.
    observer->orders.reset();
    Place(5.0f, 0.0f);
    target->crew_role = 1;
    EXPECT_FALSE(observer->in_order_sector(target, 1));
    target->crew_role = 0;
    for (const int condition : {3, 4})
    {
        target->condition = condition;
        EXPECT_FALSE(observer->in_order_sector(target, 1)) << condition;
    }
}

TEST_F(Sight, TargetChoiceTakesOnlySpottedVisibleEnemies)
{
    Place(30.0f, 0.0f);
    target->spotted = false;
    EXPECT_EQ(observer->choose_target(-1), -1);
    EXPECT_EQ(observer->chosen_target, nullptr);
    target->spotted = true;
    EXPECT_EQ(observer->choose_target(-1), target->slot);
    EXPECT_EQ(observer->chosen_target, target);
    EXPECT_EQ(observer->choose_target(target->group_slot), target->slot);
    EXPECT_EQ(observer->choose_target(observer->group_slot), -1);
    // A march takes targets up to 250 ahead; out of its sector there is none.
    observer->orders.reset();
    observer->orders.add_move(false, 1, 0, {});
    EXPECT_EQ(observer->choose_order_target(1), target->slot);
    EXPECT_EQ(observer->choose_order_target(0), -1);
    // A wounded man is still a target; an incapacitated one is not, else the fight over
    // him never ends.
    const struct
    {
        int condition;
        bool target;
    } conditions[] = {{2, true}, {3, false}, {4, false}};
    for (const auto& c : conditions)
    {
        SCOPED_TRACE(c.condition);
        target->condition = c.condition;
        EXPECT_EQ(observer->choose_target(-1), c.target ? target->slot : -1);
        EXPECT_EQ(observer->choose_order_target(1), c.target ? target->slot : -1);
        EXPECT_EQ(observer->target_score(target) >= 0, c.target);
    }
    // A man who joins the battle after a search is a candidate of the next one.
    target->condition = 1;
    EXPECT_EQ(observer->choose_target(-1), target->slot);
    soldier* late = Build(12000, 1);
    late->position = target->position;
    late->spotted = true;
    EXPECT_EQ(observer->choose_target(late->group_slot), late->slot);
}

// Target choice passes over enemies whose remembered line is blocked before
// paying for sectors and bearings; an enemy near enough to be spotted without
// a line must still be taken.
TEST_F(Sight, ARememberedBlockedLineSkipsOnlyEnemiesTooFarToSpotWithoutIt)
{
    // 64 x 64 cells of 2.5 units around the origin; a wall row 10 units ahead.
    test_world world(64, 64);
    world.o = {-80.0f, 0.0f, -80.0f};
    for (int x = 0; x < 64; ++x) world.set(x, 28, 1);
    const element_table elements = make_elements();
    std::unique_ptr<terrain_grid> previous =
        exchange_battle_terrain_grid(std::make_unique<terrain_grid>(make_grid(world, elements)));
    hbtest::OnExit restore{[&] { exchange_battle_terrain_grid(std::move(previous)); }};
    target->spotted = true;
    const struct
    {
        const char* what;
        float distance;
        int classWhenWalked, classWhenChosen;
        bool chosen;
    } rows[] = {
        {"far: the remembered wall decides", 50.0f, 2, 2, false},
        {"within 40: walked as class 0, spotted as class 2", 39.0f, 0, 2, true},
        {"within 10 either way", 9.0f, 0, 0, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        Place(row.distance, 0.0f);
        SetClass(12000, row.classWhenWalked);
        // Walks the line (blocked) unless spotted without one; the answer is remembered.
        const bool seen = observer->can_see(*target);
        SetClass(12000, row.classWhenChosen);
        EXPECT_EQ(observer->can_see(*target), row.chosen);
        EXPECT_EQ(observer->surely_unseen(*target), !seen && !row.chosen);
        EXPECT_EQ(observer->choose_target(-1), row.chosen ? target->slot : -1);
        EXPECT_EQ(observer->choose_target(target->group_slot), row.chosen ? target->slot : -1);
    }
}

TEST_F(Sight, OwnMoveRestartWaitsForAQuietGroup)
{
    ASSERT_TRUE(HB_Net::Init());
    hbtest::OnExit engineDown([] { HB_Net::Shutdown(); });
    HB_Net::NetManager& engine = *HB_Net::GetNetManager();
    full_group& g = *get_group(observer->group_slot);
    observer->orders.add_move(false, 1, 0, {100.0f, 0.0f, 0.0f});
    observer->orders.queue_mode = true;
    engine.frameEnd = 151;
    engine.gameTime = 50000;
    g.last_engaged = 30000;  // engaged 20 s ago
    observer->clear_actions();
    observer->action = 1;
    EXPECT_TRUE(observer->execute_order());
    EXPECT_FLOAT_EQ(observer->destination.x, 0.0f);
    g.last_engaged = 20000;  // 30 s ago
    EXPECT_TRUE(observer->execute_order());
    EXPECT_FLOAT_EQ(observer->destination.x, 100.0f);
    // An unknown order kind is refused (the group holds a defence, so nothing is planned over it).
    g.orders.reset();
    g.orders.queue_mode = false;
    g.orders.immediate.set_defend(3, 0, 0, 100, 90);
    observer->orders.reset();
    observer->orders.immediate.valid = true;
    observer->orders.immediate.kind = 7;
    observer->orders.queue_mode = false;
    EXPECT_FALSE(observer->execute_order());
}

}  // namespace

// Target scoring adds the table entry of the shooter's and the target's class
// columns; the same draw is taken for every pair.
TEST_F(Sight, TargetScoreAddsTheClassTableOfBothGroups)
{
    const int table[4][4] = {{5, 7, 5, 3}, {3, 5, 7, 10}, {3, 7, 7, 7}, {5, 8, 5, 7}};
    Place(30.0f, 0.0f);
    auto score = [&](int o, int t)
    {
        SetClass(1000, o);
        SetClass(12000, t);
        HB_Util::srand(3);
        return observer->target_score(target);
    };
    const int base = score(0, 0);
    ASSERT_GE(base, 0);
    for (int o = 0; o < 4; ++o)
        for (int t = 0; t < 4; ++t) EXPECT_EQ(score(o, t) - base, table[o][t] - table[0][0]) << o << " " << t;
}

TEST_F(Sight, AutomaticSpottingDistanceByBothClasses)
{
    // [observer class][target class]; behind the observer only automatic spotting sees.
    const float distance[4][4] = {{10, 20, 40, 40}, {10, 20, 40, 40}, {5, 10, 20, 20}, {5, 10, 20, 20}};
    target->concealment = 999;
    for (int o = 0; o < 4; ++o)
        for (int t = 0; t < 4; ++t)
        {
            SCOPED_TRACE(testing::Message() << o << " " << t);
            SetClass(1000, o);
            SetClass(12000, t);
            Place(distance[o][t], 180.0f);
            EXPECT_TRUE(observer->can_see(*target));
            Place(distance[o][t] + 0.5f, 180.0f);
            EXPECT_FALSE(observer->can_see(*target));
        }
    // The concealment bands end below 750 up to 500 units and below 500 up to 1000.
    SetClass(1000, 0);
    SetClass(12000, 2);
    const struct
    {
        float distance;
        int concealment;
        bool seen;
    } bands[] = {{400.0f, 749, true}, {400.0f, 750, false}, {1000.0f, 499, true}, {1000.0f, 500, false}};
    for (const auto& b : bands)
    {
        target->concealment = b.concealment;
        Place(b.distance, 0.0f);
        EXPECT_EQ(observer->can_see(*target), b.seen) << b.distance << " " << b.concealment;
    }
}
