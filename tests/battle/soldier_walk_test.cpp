// The demo battle's squad walks to a scripted destination along its route.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_world.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/path_grid.h"
#include "sim/terrain_grid.h"
#include "support/test_env.h"

namespace
{
struct walk_watch
{
    int walking_ticks = 0;
    int frames_advanced = 0;
    bool had_route = false;
};

std::vector<soldier*> Men(int group)
{
    std::vector<soldier*> men;
    if (const full_group* g = get_group(group))
        for (soldier* s = g->first_soldier; s; s = s->list_next[5])
            if (s->crew_role != 1 && s->is_fit() && s->is_man()) men.push_back(s);
    return men;
}

float Flat(const world_point& a, const world_point& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}
}  // namespace

TEST(SoldierWalk, AScriptedMoveWalksTheSquadToItsDestinationAndStops)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 11);
    ASSERT_TRUE(battle.ok());
    // Walking alone: nobody fires (the enemy stands within reach in the demo battle).
    current_scenario->basic_training = true;
    for (int t = 0; t < 20; ++t) battle.Tick();
    std::vector<soldier*> men = Men(0);
    ASSERT_FALSE(men.empty());
    const world_point start = men[0]->position;
    const float tx = start.x + 20.0f, tz = start.z + 10.0f;
    const std::vector<demodata::scripted_order> script{{battle.Turn() + 1, 0, tx, tz, 1}};
    std::vector<walk_watch> watch(men.size());
    for (int t = 0; t < 1200; ++t)
    {
        std::vector<int> frames;
        for (soldier* s : men) frames.push_back(s->anim.frame_counter);
        battle.Tick(script);
        for (std::size_t i = 0; i < men.size(); ++i)
        {
            const soldier& s = *men[i];
            if (s.has_route()) watch[i].had_route = true;
            if (is_move_action(s.action) && s.anim.distance_per_cycle > 0.0f) ++watch[i].walking_ticks;
            if (s.anim.frame_counter != frames[i]) ++watch[i].frames_advanced;
        }
    }
    for (std::size_t i = 0; i < men.size(); ++i)
    {
        const soldier& s = *men[i];
        SCOPED_TRACE(i);
        EXPECT_TRUE(watch[i].had_route);
        EXPECT_GT(watch[i].walking_ticks, 20);
        EXPECT_GT(watch[i].frames_advanced, 5);
        EXPECT_FALSE(s.has_route());
        EXPECT_FALSE(is_move_action(s.action));
        EXPECT_LT(Flat(s.position, s.destination), 2.6f);
        EXPECT_GT(Flat(s.position, start), 10.0f);
        // On the ground, his mark on his cell.
        EXPECT_NEAR(s.position.y, battle_ground_height(s.position.x, s.position.z), 0.3f);
        const path_grid& grid = *battle_path_grid();
        EXPECT_EQ(grid.cell(grid.cell_index_at(s.position)).occupant, s.slot);
    }
}

namespace
{
// Puts `q` standing on cell (x, z), his mark moved with him.
void StandOn(soldier& q, int x, int z, float heading)
{
    path_grid& grid = *battle_path_grid();
    const terrain_grid& terrain = *battle_terrain_grid();
    route_unit u;
    u.slot = q.slot;
    grid.vacate_cell(grid.cell_index_at(q.position), u);
    const world_point o = terrain.origin();
    world_point p{o.x + static_cast<float>(x) * 2.5f + 1.25f, 0.0f,
                  o.z + static_cast<float>(z) * 2.5f + 1.25f};
    p.y = battle_ground_height(p.x, p.z);
    q.halt();
    q.set_pose(p, heading);
    q.destination = p;
    grid.occupy_cell(terrain.cell_index(x, z), u);
}

// A point 25 units west of `q`. Without a deployment every group stands at its default point,
// one a little further east for each group slot, so the way west crosses none of them.
world_point OpenGroundAhead(const soldier& q)
{
    return {q.position.x - 25.0f, 0.0f, q.position.z};
}

// The tick on which the first man of group 0 arrives; with `block`, a man of
// the other side stands on a cell in the middle of his route once he walks.
int ArrivalTick(const std::filesystem::path& folder, bool block, int* replans)
{
    demodata::HeadlessBattle battle(folder, 11);
    if (!battle.ok()) return -1;
    current_scenario->basic_training = true;  // walking alone: nobody fires
    for (int t = 0; t < 20; ++t) battle.Tick();
    std::vector<soldier*> men = Men(0);
    std::vector<soldier*> others = Men(2);
    if (men.empty() || others.empty()) return -2;
    soldier& walker = *men[0];
    // He alone walks, on open ground; his squad mates stand.
    walker.set_destination(OpenGroundAhead(walker), 0);
    walker.queue_action(21, -1, 0, 0);
    bool placed = false;
    std::vector<std::pair<int, int>> cells;
    auto cellsOf = [](const unit_route& r)
    {
        std::vector<std::pair<int, int>> v;
        for (const route_cell& c : r.cells) v.emplace_back(c.x, c.z);
        return v;
    };
    for (int t = 0; t < 2000; ++t)
    {
        battle.Tick();
        if (!placed && walker.has_route() && walker.route.cells.size() > 6)
        {
            cells = cellsOf(walker.route);
            placed = true;
            if (block) StandOn(*others[0], walker.route.cells[4].x, walker.route.cells[4].z, walker.heading);
        }
        if (placed && walker.has_route() && cellsOf(walker.route) != cells)
        {
            ++*replans;
            cells = cellsOf(walker.route);
        }
        if (placed && !walker.has_route() && !is_move_action(walker.action) && walker.actions.find(21) < 0)
            return t;
    }
    return -3;
}
}  // namespace

TEST(SoldierWalk, AManOnTheRouteMakesTheWalkerGiveWayAndArriveLater)
{
    hbtest::TempWorkDir dir;
    int freeReplans = 0, blockedReplans = 0;
    const int free = ArrivalTick(dir.Path() / "a", false, &freeReplans);
    const int blocked = ArrivalTick(dir.Path() / "b", true, &blockedReplans);
    ASSERT_GT(free, 0);
    ASSERT_GT(blocked, 0);
    EXPECT_EQ(freeReplans, 0);
    EXPECT_GE(blockedReplans, 1);
    EXPECT_GT(blocked, free);
}

TEST(SoldierWalk, AWalkerWhoseWayRoundFindsNoRouteWalksOnOnceTheWayClears)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 11);
    ASSERT_TRUE(battle.ok());
    current_scenario->basic_training = true;  // walking alone: nobody fires
    for (int t = 0; t < 20; ++t) battle.Tick();
    std::vector<soldier*> men = Men(0);
    std::vector<soldier*> others = Men(2);
    ASSERT_FALSE(men.empty());
    ASSERT_GE(others.size(), 2u);
    soldier& walker = *men[0];
    walker.set_destination(OpenGroundAhead(walker), 0);
    walker.queue_action(21, -1, 0, 0);
    soldier& onRoute = *others[0];
    soldier& onEnd = *others[1];
    const world_point endHome = onEnd.position;
    const float endHeading = onEnd.heading;
    world_point end{};
    int placed = -1, stopped = -1;
    float stoppedShort = 0.0f;
    bool walkedOn = false;
    for (int t = 0; t < 3000; ++t)
    {
        battle.Tick();
        if (placed < 0 && walker.has_route() && walker.route.cells.size() > 6)
        {
            // Men on his way and on his end cell: giving way finds no route at all.
            placed = t;
            end = walker.destination;
            const route_cell& last = walker.route.cells.back();
            StandOn(onRoute, walker.route.cells[4].x, walker.route.cells[4].z, walker.heading);
            StandOn(onEnd, last.x, last.z, walker.heading);
        }
        if (placed >= 0 && stopped < 0 && !walker.has_route())
        {
            stopped = t;
            stoppedShort = Flat(walker.position, end);
        }
        // The end cell clears a while after he lost his route.
        if (stopped >= 0 && t == stopped + 150)
        {
            int x = 0, z = 0;
            battle_terrain_grid()->cell_of(endHome, x, z);
            StandOn(onEnd, x, z, endHeading);
        }
        if (stopped >= 0 && t > stopped + 150 && walker.has_route()) walkedOn = true;
        if (walkedOn && !walker.has_route() && !is_move_action(walker.action) &&
            Flat(walker.position, end) < 2.6f)
            break;
    }
    ASSERT_GE(placed, 0);
    ASSERT_GE(stopped, 0);
    ASSERT_GT(stoppedShort, 2.6f);  // he lost his route short of his end
    EXPECT_TRUE(walkedOn);
    EXPECT_LT(Flat(walker.position, end), std::min(2.6f, stoppedShort - 1.0f));
    EXPECT_FALSE(walker.has_route());
}
