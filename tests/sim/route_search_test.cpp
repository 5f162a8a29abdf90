// The one-call route search that plan_route makes, on the demo data's real
// worlds in a battle under way (men, guns and tanks standing on cells and
// booked for others): for every start, goal and unit it gives what the plain
// search gives, whether the goal is reached, out of reach with the search
// running dry, or walled in while the start reaches more cells than the
// budget (the search is then given up unsearched, and must be right to).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "demodata/full_battle.h"
#include "demodata/headless_battle.h"
#include "reference_route_search.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/path_finder.h"
#include "sim/path_grid.h"
#include "sim/soldier_tick.h"
#include "sim/terrain_grid.h"
#include "sim/vehicle.h"
#include "support/test_env.h"

namespace
{
struct outcomes
{
    int reached = 0, dry = 0, spent = 0, givenUp = 0;
};

// One search both ways on the grid as it stands; false (with a failure) when they differ.
bool Compare(path_finder& finder, const path_grid& grid, grid_point s, grid_point g, const std::string& what,
             outcomes& seen)
{
    path_request request;
    const bool done = finder.route(request, grid, s, g, path_finder::kRouteBudget);
    reference_search ref;
    std::vector<grid_point> expected;
    const bool refDone = ref.run(grid, s, g, path_finder::kRouteBudget, expected);
    EXPECT_EQ(done, refDone) << what;
    if (!refDone) expected.clear();
    EXPECT_EQ(request.points, expected) << what;
    EXPECT_EQ(request.point_count, expected.empty() ? 0 : static_cast<int>(expected.size()) - 1) << what;
    if (done != refDone || request.points != expected) return false;
    if (!done)
        ++seen.spent, seen.givenUp += finder.visits() == 0;
    else if (!expected.empty() && expected.front() == g)
        ++seen.reached;
    else
        ++seen.dry;
    return true;
}

// Searches on the running battle's path grid: every man's, gun's and tank's own
// route to where he is bound, random pairs for every kind of unit, and goals
// and starts walled in by rings of occupied cells, some with a gap.
outcomes SearchTheBattle(std::uint32_t seed)
{
    outcomes seen;
    path_grid* grid = battle_path_grid();
    const terrain_grid* terrain = battle_terrain_grid();
    EXPECT_TRUE(grid && terrain && !grid->empty());
    if (!grid || !terrain || grid->empty()) return seen;
    const int w = grid->width(), d = grid->depth();
    path_finder finder;
    std::vector<terrain_cell>& cells = grid->terrain()->cells();
    const std::vector<terrain_cell> asPlayed = cells;
    const route_unit before = grid->routed;

    for (const soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
    {
        if (!s->is_fit() || s->out_of_action || (s->kind == SOLDIER_MAN && s->crew_role == 1)) continue;
        int x = 0, z = 0;
        terrain->cell_of(s->position, x, z);
        int gx = 0, gz = 0;
        terrain->cell_of(s->destination, gx, gz);
        // As plan_route searches: the unit's own cell and booking lifted.
        const route_unit u = route_unit_of(*s);
        grid->routed = u;
        grid->release_destination(s->destination_cell, u);
        grid->vacate_cell(terrain->cell_index(x, z), u);
        const bool same =
            Compare(finder, *grid, {x, z}, {gx, gz}, "soldier " + std::to_string(s->slot), seen);
        cells = asPlayed;
        if (!same) return seen;
    }

    std::mt19937 rng(seed);
    auto cell = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto random_unit = [&]
    {
        const int kind = cell(4) == 0 ? 1 + cell(2) : 0;  // a quarter guns and tanks
        return route_unit{900, kind, false, cell(5), cell(3)};
    };
    // A ring of occupied cells at distance r around c; `gap` leaves the cell at that
    // place of the ring open (-1 none).
    auto ring = [&](grid_point c, int r, int gap)
    {
        int k = 0;
        for (int x = c.x - r; x <= c.x + r; ++x)
            for (int z = c.z - r; z <= c.z + r; ++z)
            {
                if (std::max(std::abs(x - c.x), std::abs(z - c.z)) != r) continue;
                if (x < 0 || z < 0 || x >= w || z >= d || k++ == gap) continue;
                cells[static_cast<std::size_t>(x) * static_cast<std::size_t>(d) +
                      static_cast<std::size_t>(z)] |= cell_bits::kOccupied;
            }
    };
    for (int trial = 0; trial < 160; ++trial)
    {
        grid->routed = random_unit();
        grid_point s{cell(w), cell(d)}, g{cell(w), cell(d)};
        const int shape = trial % 8;
        if (shape == 1 || shape == 2 || shape == 3)
            ring(g, 1 + cell(4), shape == 3 ? cell(16) : -1);  // the goal walled in, with a gap at times
        else if (shape == 4)
            ring(s, 1 + cell(3), -1);  // the start walled in
        else if (shape == 5)
            g = {std::clamp(s.x + cell(7) - 3, 0, w - 1), std::clamp(s.z + cell(7) - 3, 0, d - 1)};  // near
        else if (shape == 7)
        {
            // The start on the wall itself, next to the walled-in goal's cells.
            const int r = 1 + cell(4);
            g = {r + cell(w - 2 * r), r + cell(d - 2 * r)};
            ring(g, r, -1);
            s = {g.x + r, g.z - r + cell(2 * r + 1)};
        }
        else if (shape == 6)
            cells[static_cast<std::size_t>(g.x) * static_cast<std::size_t>(d) +
                  static_cast<std::size_t>(g.z)] |= cell_bits::kOccupied;  // the goal taken
        const bool same = Compare(finder, *grid, s, g, "trial " + std::to_string(trial), seen);
        cells = asPlayed;
        if (!same) break;
    }
    std::printf("reached %d, ran dry %d, budget spent %d (given up unsearched %d)\n", seen.reached, seen.dry,
                seen.spent, seen.givenUp);
    grid->routed = before;
    return seen;
}
}  // namespace

TEST(RouteSearch, MatchesThePlainSearchOnTheDemoWorldsInBattle)
{
    struct world_case
    {
        const char* what;
        std::string (*scenario)(const std::filesystem::path&);
    };
    const world_case worlds[] = {
        {"the demo battle on its own world",
         [](const std::filesystem::path&) { return std::string("Crossroads"); }},
        {"the full-size forces on the village world", &demodata::FullBattleOnTheVillage},
    };
    outcomes all;
    std::uint32_t seed = 11;
    for (const world_case& c : worlds)
    {
        hbtest::TempWorkDir dir;
        demodata::HeadlessBattle battle(dir.Path() / "b", seed, "Crossroads", false);
        const std::string name = c.scenario(dir.Path() / "b");
        battle.EnableComputerPlayers(true);
        ASSERT_TRUE(!name.empty() && battle.Start(name, false, seed, true)) << c.what;
        for (int i = 0; i < 2000 && battle.Deploying(); ++i) battle.Tick();
        // The men spread out, bound for places with routes under way.
        for (int i = 0; i < 120; ++i) battle.Tick();
        const outcomes seen = SearchTheBattle(seed++);
        SCOPED_TRACE(c.what);
        EXPECT_GT(seen.reached, 0);
        all.reached += seen.reached, all.dry += seen.dry, all.spent += seen.spent,
            all.givenUp += seen.givenUp;
        if (HasFailure()) return;
    }
    // Each way a search can end came up, the search given up unsearched among them.
    EXPECT_GT(all.dry, 0);
    EXPECT_GT(all.spent, 0);
    EXPECT_GT(all.givenUp, 0);
}
