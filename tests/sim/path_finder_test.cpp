/*
 * Checks path_finder and path_grid on generated worlds. Some tests expect exact routes, listed
 * from the end back to the start. The randomized comparisons give path_finder and reference_search
 * the same grid, start, goal and budget and require the same outcome, points and visit count. An
 * unfinished search goes on when the same path_request is passed again, so those tests keep one
 * request over many calls. The PathGrid tests set routed before they ask for step costs, because
 * the cost depends on the unit, and they read marks back from the terrain.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <map>
#include <random>

#include "reference_route_search.h"
#include "sim/path_finder.h"
#include "test_world.h"

namespace
{
// Cells are numbered x * n + z: in a grid of 10, index 12 is (1, 2). Marks made through paths show
// up in terrain, so the two belong together; terrain is declared first and is therefore destroyed
// after paths.
struct grid_fixture
{
    element_table el = make_elements();
    test_world world;
    terrain_grid terrain;
    path_grid paths;
    explicit grid_fixture(int n, const std::function<void(test_world&)>& shape = {}) : world(n, n)
    {
        if (shape) shape(world);
        terrain = make_grid(world, el);
        paths.build(terrain);
    }
};

std::vector<grid_point> route(const path_grid& grid, grid_point s, grid_point g, bool* finished = nullptr,
                              int budget = path_finder::kRouteBudget)
{
    // One finder serves all calls of this helper, but the request is new each time, so no call
    // continues an earlier search. Points are empty both when the budget ran out and when start
    // equals goal; only finished tells the two apart.
    static path_finder finder;
    path_request request;
    const bool done = finder.search(request, grid, s, g, budget);
    if (finished) *finished = done;
    return request.points;
}
}  // namespace

TEST(PathFinder, SameStartAndGoalGivesNoPoints)
{
    grid_fixture f(10);
    bool done = false;
    EXPECT_TRUE(route(f.paths, {3, 3}, {3, 3}, &done).empty());
    EXPECT_TRUE(done);
    // Clamped into the grid first: both become (9, 9).
    EXPECT_TRUE(route(f.paths, {20, 9}, {9, 50}, &done).empty());
}

TEST(PathFinder, NewestNodeFirstAmongEqualF)
{
    grid_fixture f(10, [](test_world& w) { w.set(5, 4, 6); });
    // From (5, 5) both (4, 4) and (6, 4) get f = 1 + 4 + 1 = 6: squared distance to (5, 2) plus
    // one step. The later one goes in front of its equal and is closed first. It opens (5, 3) with
    // f = 1 + 2 = 3, and the goal follows from there.
    const auto points = route(f.paths, {5, 5}, {5, 2});
    const std::vector<grid_point> expected{{5, 2}, {5, 3}, {6, 4}, {5, 5}};
    EXPECT_EQ(points, expected) << "(6, 4) was opened after (4, 4) with the same f";
}

// Around a wall the f of the nodes below it is lowered when a shorter way
// reaches them; the nodes opened after that are placed against the lowered f,
// which takes the search round the low end of the wall.
TEST(PathFinder, InsertionsCompareWithTheLoweredF)
{
    // The wall leaves (4, 0) and (4, 8) open, both four rows from z = 4, so a way round either end
    // takes eight steps. Length cannot decide between them; the order of the open list does.
    grid_fixture f(10,
                   [](test_world& w)
                   {
                       for (int z = 1; z <= 7; ++z) w.set(4, z, 6);
                   });
    const std::vector<grid_point> expected{{7, 4}, {7, 3}, {6, 2}, {5, 1}, {4, 0},
                                           {3, 1}, {3, 2}, {2, 3}, {1, 4}};
    EXPECT_EQ(route(f.paths, {1, 4}, {7, 4}), expected);
}

TEST(PathFinder, WallColumnRoute)
{
    // A wall across x = 5 with a gap at z = 8.
    grid_fixture f(10,
                   [](test_world& w)
                   {
                       for (int z = 0; z < 10; ++z)
                           if (z != 8) w.set(5, z, 6);
                   });
    const auto points = route(f.paths, {2, 2}, {8, 2});
    ASSERT_GE(points.size(), 2u);
    EXPECT_EQ(points.front(), (grid_point{8, 2}));
    EXPECT_EQ(points.back(), (grid_point{2, 2}));
    bool throughGap = false;
    // The last point is the start, checked above, so the loop stops one short of it and can
    // compare pairs. Steps may be diagonal: both coordinates may change by one at once.
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
    {
        EXPECT_LE(std::abs(points[i].x - points[i + 1].x), 1);
        EXPECT_LE(std::abs(points[i].z - points[i + 1].z), 1);
        throughGap = throughGap || (points[i].x == 5 && points[i].z == 8);
        EXPECT_FALSE(points[i].x == 5 && points[i].z != 8);
    }
    EXPECT_TRUE(throughGap);
}

TEST(PathFinder, ReservedGoalEndsNextToIt)
{
    grid_fixture f(10);
    // Index 7 * 10 + 7 is the goal cell itself. As it cannot be entered, the search runs until no
    // open node is left and then ends at the closed cell nearest to the goal.
    f.paths.reserve_destination(7 * 10 + 7, {3, 0, false, 0, 2});
    const auto points = route(f.paths, {1, 1}, {7, 7});
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(std::max(std::abs(points.front().x - 7), std::abs(points.front().z - 7)), 1);
}

TEST(PathFinder, BudgetSpentGivesNoRouteAndCanContinue)
{
    // The goal sits inside a closed ring: the whole open side is searched.
    grid_fixture f(64,
                   [](test_world& w)
                   {
                       for (int i = 40; i <= 44; ++i)
                           w.set(i, 40, 6), w.set(i, 44, 6), w.set(40, i, 6), w.set(44, i, 6);
                   });
    path_finder finder;
    path_request request;
    EXPECT_FALSE(finder.search(request, f.paths, {0, 0}, {42, 42}, 100));
    EXPECT_TRUE(request.points.empty());
    bool done = false;
    // Outside the ring lie 64 * 64 - 25 = 4071 cells, each closed at most once, and one more round
    // finds the open list empty. At 100 rounds a call that takes 41 calls, the first one included,
    // so the limit of 100 leaves room.
    for (int i = 0; i < 100 && !done; ++i) done = finder.search(request, f.paths, {0, 0}, {42, 42}, 100);
    ASSERT_TRUE(done);
    // Nearest reachable by Manhattan distance: just outside the ring.
    ASSERT_FALSE(request.points.empty());
    const grid_point end = request.points.front();
    EXPECT_EQ(std::abs(end.x - 42) + std::abs(end.z - 42), 3);
    // A full budget is not enough on a big open map with the goal walled in.
    grid_fixture big(300,
                     [](test_world& w)
                     {
                         for (int i = 140; i <= 144; ++i)
                             w.set(i, 140, 6), w.set(i, 144, 6), w.set(140, i, 6), w.set(144, i, 6);
                     });
    // The request still holds the finished route of the smaller grid. Another grid and goal must
    // start a new search, and the old points must not remain when it runs out of budget.
    EXPECT_FALSE(finder.search(request, big.paths, {0, 0}, {142, 142}, path_finder::kRouteBudget));
    EXPECT_TRUE(request.points.empty());
}

TEST(PathFinder, MatchesThePlainListSearchOnRandomGrids)
{
    // The standard fixes the sequence of mt19937, and draws inside braces are made from left to
    // right, so the seed gives the same trials on each platform. Adding or moving a draw changes
    // the grids that follow, and with them the counts checked at the end.
    std::mt19937 rng(1234);
    path_finder finder;
    int compared = 0, unfinished = 0, unreachable = 0;
    for (int trial = 0; trial < 300; ++trial)
    {
        const int n = 12 + static_cast<int>(rng() % 29);
        grid_fixture f(n,
                       [&](test_world& w)
                       {
                           const int density = static_cast<int>(rng() % 40);
                           for (int x = 0; x < n; ++x)
                               for (int z = 0; z < n; ++z)
                               {
                                   const int r = static_cast<int>(rng() % 100);
                                   if (r < density) w.set(x, z, static_cast<std::uint8_t>(1 + rng() % 6));
                               }
                       });
        // Units standing and moving about.
        for (int u = 0; u < 6; ++u)
        {
            const route_unit other{u, static_cast<int>(rng() % 3), false, 0, 2};
            const int cell = static_cast<int>(rng() % static_cast<unsigned>(n * n));
            if (rng() % 2)
                f.paths.occupy_cell(cell, other);
            else
                f.paths.reserve_destination(cell, other);
        }
        // Unit 99 is none of the six placed above, so all marks belong to others. Every third
        // trial routes a vehicle, which needs its whole 3 x 3 block free.
        f.paths.routed = {99, (trial % 3 == 0) ? 2 : 0, false, static_cast<int>(rng() % 6),
                          static_cast<int>(rng() % 3)};
        const grid_point s{static_cast<int>(rng() % n), static_cast<int>(rng() % n)};
        const grid_point g{static_cast<int>(rng() % n), static_cast<int>(rng() % n)};
        // Every fifth trial gets 0 to 199 rounds so that some searches stop early. With 0 a search
        // is done only if start equals goal.
        const int budget = (trial % 5 == 0) ? static_cast<int>(rng() % 200) : path_finder::kRouteBudget;
        path_request request;
        const bool done = finder.search(request, f.paths, s, g, budget);
        reference_search ref;
        std::vector<grid_point> expected;
        const bool refDone = ref.run(f.paths, s, g, budget, expected);
        ASSERT_EQ(done, refDone) << trial;
        if (!done)
            ++unfinished, expected.clear();
        else if (!expected.empty() && !(expected.front() == g))
            ++unreachable;
        ASSERT_EQ(request.points, expected) << trial;
        // Equal routes can hide different work; this also compares how many neighbours were
        // reached.
        EXPECT_EQ(request.visits, ref.visits) << trial;
        if (done && !expected.empty())
        {
            // point_count is the number of steps, not of points: nine points give 8, and a start
            // that cannot be left gives one point and 0.
            EXPECT_EQ(request.point_count, static_cast<int>(expected.size()) - 1);
        }
        ++compared;
    }
    EXPECT_EQ(compared, 300);
    // These keep the test from passing after a change of seed or ranges that no longer produces
    // early stops or goals out of reach.
    EXPECT_GT(unfinished, 0);
    EXPECT_GT(unreachable, 0);
}

// Wide grids with walls, brush, low walls (negative step costs) and walled-in
// goals: the open list grows long, so insertions go through the ordered set
// of records; every route and every unfinished search must still be the plain list's.
TEST(PathFinder, MatchesThePlainListSearchOnWideGrids)
{
    std::mt19937 rng(77);
    path_finder finder;
    int unreachable = 0, unfinished = 0;
    for (int trial = 0; trial < 24; ++trial)
    {
        const int n = 60 + static_cast<int>(rng() % 40);
        // The goal is drawn before the fixture because the shape needs it. It keeps far enough
        // from the border for a ring three cells out: with n = 60 it lies between 10 and 49, and
        // the ring between 7 and 52.
        const grid_point g{10 + static_cast<int>(rng() % (n - 20)), 10 + static_cast<int>(rng() % (n - 20))};
        const bool walledIn = trial % 3 == 0;
        grid_fixture f(n,
                       [&](test_world& w)
                       {
                           const int density = 5 + static_cast<int>(rng() % 30);
                           for (int x = 0; x < n; ++x)
                               for (int z = 0; z < n; ++z)
                                   if (static_cast<int>(rng() % 100) < density)
                                       w.set(x, z, static_cast<std::uint8_t>(1 + rng() % 6));
                           // The ring comes after the random fill and replaces what the fill put
                           // there, so it has no gaps.
                           if (walledIn)
                               for (int i = -3; i <= 3; ++i)
                                   for (int k : {-3, 3})
                                   {
                                       w.set(g.x + i, g.z + k, 1);
                                       w.set(g.x + k, g.z + i, 1);
                                   }
                       });
        f.paths.routed = {99, 0, false, 0, static_cast<int>(rng() % 3)};
        const grid_point s{static_cast<int>(rng() % n), static_cast<int>(rng() % n)};
        const int budget = trial % 4 == 1 ? 1500 : path_finder::kRouteBudget;
        path_request request;
        const bool done = finder.search(request, f.paths, s, g, budget);
        reference_search ref;
        std::vector<grid_point> expected;
        const bool refDone = ref.run(f.paths, s, g, budget, expected);
        ASSERT_EQ(done, refDone) << trial;
        if (!done)
            ++unfinished, expected.clear();
        else if (!expected.empty() && !(expected.front() == g))
            ++unreachable;
        ASSERT_EQ(request.points, expected) << trial;
        EXPECT_EQ(request.visits, ref.visits) << trial;
    }
    EXPECT_GT(unreachable + unfinished, 0);
}

// Searches stopped after every few nodes on a wide walled-in flood: the open
// list's record marks and the ordered set agree with the list at every stop.
TEST(PathFinder, RecordSetFollowsTheOpenList)
{
    std::mt19937 rng(5);
    grid_fixture f(90,
                   [&](test_world& w)
                   {
                       for (int x = 0; x < 90; ++x)
                           for (int z = 0; z < 90; ++z)
                               if (rng() % 100 < 25) w.set(x, z, static_cast<std::uint8_t>(1 + rng() % 6));
                       for (int i = 40; i <= 50; ++i)
                           for (int k : {40, 50}) w.set(i, k, 1), w.set(k, i, 1);
                   });
    path_finder finder;
    path_request request;
    bool kept = false;
    for (int call = 0; call < 400; ++call)
    {
        // Seven calls in a row spend 1 + 2 + ... + 7 = 28 rounds, so 400 calls spend at most 57 *
        // 28 + 1 = 1597. The changing budget makes the stops fall at uneven distances.
        if (finder.search(request, f.paths, {5, 5}, {45, 45}, 1 + call % 7)) break;
        kept = kept || finder.records_kept();
        ASSERT_TRUE(finder.open_list_consistent()) << call;
    }
    // If the set was never in use at a stop, the consistency checks above would have compared
    // nothing.
    EXPECT_TRUE(kept);
}

// A search continued over many calls while men and vehicles come and go
// between the calls: cells that could not be entered in one call may be free
// in the next, and the cells of nodes made earlier may be taken since.
TEST(PathFinder, MatchesThePlainListSearchWhenTheGridChangesBetweenCalls)
{
    std::mt19937 rng(4242);
    path_finder finder;
    int resumed = 0, unreachable = 0;
    for (int trial = 0; trial < 40; ++trial)
    {
        const int n = 20 + static_cast<int>(rng() % 30);
        const grid_point g{static_cast<int>(rng() % n), static_cast<int>(rng() % n)};
        grid_fixture f(n,
                       [&](test_world& w)
                       {
                           const int density = static_cast<int>(rng() % 30);
                           for (int x = 0; x < n; ++x)
                               for (int z = 0; z < n; ++z)
                                   if (static_cast<int>(rng() % 100) < density)
                                       w.set(x, z, static_cast<std::uint8_t>(1 + rng() % 6));
                           if (trial % 4 == 0)
                               for (int i = -2; i <= 2; ++i)
                                   for (int k : {-2, 2})
                                   {
                                       // The goal may lie at the border here, so the ring is
                                       // clamped into the grid. With g.x = 0 the side for x = -2
                                       // falls on x = 0 and covers the goal cell too.
                                       w.set(std::clamp(g.x + i, 0, n - 1), std::clamp(g.z + k, 0, n - 1), 1);
                                       w.set(std::clamp(g.x + k, 0, n - 1), std::clamp(g.z + i, 0, n - 1), 1);
                                   }
                       });
        f.paths.routed = {99, (trial % 3 == 0) ? 2 : 0, false, static_cast<int>(rng() % 5),
                          static_cast<int>(rng() % 3)};
        const grid_point s{static_cast<int>(rng() % n), static_cast<int>(rng() % n)};
        // Units that stand on a cell or move between calls.
        struct mover
        {
            route_unit unit;
            int cell;
        };
        std::vector<mover> units;
        for (int u = 0; u < 12; ++u)
        {
            units.push_back(
                {{u, static_cast<int>(rng() % 3), false, 0, 2}, static_cast<int>(rng() % (n * n))});
            f.paths.occupy_cell(units.back().cell, units.back().unit);
        }
        path_request request;
        reference_search ref;
        std::vector<grid_point> expected;
        for (int call = 0;; ++call)
        {
            // A call that does not finish closes at least one node, and no cell is closed twice.
            // With n at most 49 there are 2401 cells at most, so a search that reaches 5000 calls
            // is stuck.
            ASSERT_LT(call, 5000) << trial;
            const int budget = 1 + static_cast<int>(rng() % 12);
            const bool done = finder.search(request, f.paths, s, g, budget);
            // Both searches run before any unit moves, so they see the same grid in each call. ref
            // lives as long as request and keeps its nodes while the grid changes under them.
            ASSERT_EQ(done, ref.run(f.paths, s, g, budget, expected)) << trial << " " << call;
            ASSERT_EQ(request.visits, ref.visits) << trial << " " << call;
            if (done)
            {
                ASSERT_EQ(request.points, expected) << trial << " " << call;
                resumed += call > 0;
                unreachable += !expected.empty() && !(expected.front() == g);
                break;
            }
            for (mover& m : units)
                if (rng() % 3 == 0)
                {
                    // The old cell is given up before m.cell is overwritten, with the same unit in
                    // both calls, so the marks move along with it. New cells are drawn without
                    // looking who stands there, so units may share one.
                    f.paths.vacate_cell(m.cell, m.unit);
                    m.cell = static_cast<int>(rng() % (n * n));
                    f.paths.occupy_cell(m.cell, m.unit);
                }
            if (rng() % 2) f.paths.reserve_destination(static_cast<int>(rng() % (n * n)), units[0].unit);
        }
    }
    EXPECT_GT(resumed, 20);
    EXPECT_GT(unreachable, 0);
}

// The same path grid object built again over a bigger world between two calls:
// the nodes of the small grid mean nothing there, so the search starts again.
TEST(PathFinder, AGridRebuiltToAnotherSizeStartsTheSearchAgain)
{
    grid_fixture small(16), big(48, [](test_world&w) { w.set(20, 20, 6); });
    // The same object is built over both terrains, so its address gives the finder no sign of the
    // change.
    path_grid paths;
    paths.build(small.terrain);
    path_finder finder;
    path_request request;
    // Reaching (15, 15) takes at least 15 steps, so 4 rounds leave the search under way.
    ASSERT_FALSE(finder.search(request, paths, {0, 0}, {15, 15}, 4));
    paths.build(big.terrain);
    bool done = false;
    // 1000 calls of 3 rounds make 3000, more than the 48 * 48 = 2304 cells of the bigger grid.
    for (int call = 0; call < 1000 && !done; ++call)
        done = finder.search(request, paths, {40, 44}, {15, 15}, 3);
    ASSERT_TRUE(done);
    // This reference has not seen the small grid and runs in a single call, so equal points show
    // that neither the first search nor the stops left a trace in the route.
    reference_search ref;
    std::vector<grid_point> expected;
    ASSERT_TRUE(ref.run(paths, {40, 44}, {15, 15}, path_finder::kRouteBudget, expected));
    EXPECT_EQ(request.points, expected);
}

TEST(PathGrid, StepCosts)
{
    grid_fixture f(10,
                   [](test_world& w)
                   {
                       w.set(2, 2, 5);  // low wall, height 16
                       w.set(4, 4, 0x80);
                   });
    f.paths.routed = {1, 0, false, 0, 2};
    // -150 is a real cost that makes the cell attractive; only -1 means that it cannot be entered.
    // Treating all costs below zero as blocked would close the low wall.
    EXPECT_EQ(f.paths.step_cost(2, 2), -150);
    EXPECT_EQ(f.paths.step_cost(3, 3), 0);
    EXPECT_EQ(f.paths.step_cost(4, 4), -1) << "blocked";
    // With the height down from 16 to 12, the terrain and the paths are made again, and the same
    // cell costs 100 instead of -150.
    f.el.rows[5].word[element_row::kHeight] = 12;
    f.terrain = make_grid(f.world, f.el);
    f.paths.build(f.terrain);
    f.paths.routed = {1, 0, false, 0, 2};
    EXPECT_EQ(f.paths.step_cost(2, 2), 100);
    // A vehicle cannot enter where its 3 x 3 block touches a reservation or the border.
    f.paths.routed = {1, 2, false, 4, 2};
    // The block round (6, 6) covers 5 to 7 on both axes, so a reservation at (7, 7) touches its
    // corner and turns 0 into -1. Round (0, 5) the block would reach x = -1.
    EXPECT_EQ(f.paths.step_cost(6, 6), 0);
    f.paths.reserve_destination(7 * 10 + 7, {3, 0, false, 0, 2});
    EXPECT_EQ(f.paths.step_cost(6, 6), -1);
    EXPECT_EQ(f.paths.step_cost(0, 5), -1);
    EXPECT_EQ(f.paths.step_cost(-1, 5), -1);
}

TEST(PathGrid, OccupancyFootprintsAndCellIndex)
{
    grid_fixture f(10);
    const route_unit gun{4, 1, false, 0, 2}, crew{5, 0, true, 0, 2};
    f.paths.occupy_cell(0, gun);  // corner: only the 2 x 2 inside the grid
    EXPECT_EQ(f.paths.cell(0).occupant, 4);
    // The footprint round (0, 0) keeps indices 0, 1, 10 and 11. Index 11 is (1, 1), while index 2
    // is (0, 2), just beyond it.
    EXPECT_EQ(f.paths.cell(11).occupant, 4);
    EXPECT_TRUE(f.terrain.cells()[11] & cell_bits::kOccupied);
    EXPECT_EQ(f.paths.cell(2).occupant, -1);
    // A copy, so the comparison below is with the cells as they were before the two calls.
    const auto before = f.terrain.cells();
    f.paths.occupy_cell(55, crew);
    f.paths.reserve_destination(55, crew);
    EXPECT_EQ(f.terrain.cells(), before) << "crew marks nothing";
    f.paths.vacate_cell(0, gun);
    EXPECT_EQ(f.paths.cell(11).occupant, -1);
    // x falls in cell 1 and z in cell 2: 1 * 10 + 2 = 12. A position of -0.1 must not be cut
    // towards zero into cell 0, and 25.0 is already outside.
    EXPECT_EQ(f.paths.cell_index_at({3.0f, 0, 5.1f}), 12);
    EXPECT_EQ(f.paths.cell_index_at({-0.1f, 0, 5.0f}), -1);
    EXPECT_EQ(f.paths.cell_index_at({25.0f, 0, 5.0f}), -1);
}

TEST(PathGrid, RefreshSendsTheLaterUnitOfADoubledCellToCover)
{
    grid_fixture f(10);
    std::vector<occupancy_unit> units(8);
    // After the route_unit come a state number, the flags for out of action and moving, the cell,
    // the destination or -1, and pending_arrival. Units 0, 1, 3 and 4 all name cell 33: unit 0
    // keeps it, unit 1 is sent away, and crew and moving units get no order.
    units[0] = {{0, 0, false, 0, 2}, 1, false, false, 33, -1, false};
    units[1] = {{1, 0, false, 0, 0}, 2, false, false, 33, -1, false};
    units[2] = {{2, 2, false, 0, 2}, 1, false, true, 66, 77, false};
    units[3] = {{3, 0, true, 0, 2}, 1, false, false, 33, -1, false};
    units[4] = {{4, 0, false, 0, 2}, 1, false, true, 33, 55, false};   // moving over a taken cell
    units[5] = {{5, 0, false, 0, 2}, 3, false, false, 44, -1, false};  // incapacitated: still there
    units[6] = {{6, 0, false, 0, 2}, 4, false, false, 45, -1, false};  // dead
    units[7] = {{7, 0, false, 0, 2}, 1, true, false, 46, -1, false};   // out of action
    f.paths.occupy_cell(5, {9, 0, false, 0, 2});                       // a stale mark goes
    const auto moves = f.paths.refresh_occupancy(units);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].slot, 1);
    EXPECT_EQ(moves[0].posture, 2);
    EXPECT_TRUE(units[1].pending_arrival);
    EXPECT_FALSE(units[0].pending_arrival);
    EXPECT_EQ(f.paths.cell(33).occupant, 0);
    EXPECT_EQ(f.paths.cell(5).occupant, -1);
    EXPECT_TRUE(f.terrain.cells()[77] & cell_bits::kReserved);
    EXPECT_TRUE(f.terrain.cells()[88] & cell_bits::kReserved) << "the vehicle's 3 x 3 block";
    // The vehicle stands on (6, 6), so index 67, (6, 7), belongs to its block.
    EXPECT_EQ(f.paths.cell(67).occupant, 2);
    // A moving unit reserves its destination but leaves a taken cell to the unit on it.
    EXPECT_TRUE(f.terrain.cells()[55] & cell_bits::kReserved);
    // Cell 55 is outside the block from (6, 6) to (8, 8) that the vehicle reserves, so the mark
    // checked above comes from this unit.
    EXPECT_FALSE(units[4].pending_arrival);
    EXPECT_EQ(f.paths.cell(44).occupant, 5);
    EXPECT_EQ(f.paths.cell(45).occupant, -1);
    EXPECT_EQ(f.paths.cell(46).occupant, -1);
    EXPECT_FALSE(f.terrain.cells()[45] & cell_bits::kOccupied);
}

TEST(PathGrid, VehicleStepCostsByMovementClassAndAtTheBorder)
{
    grid_fixture f(10);
    // A class bit closes the cell to its own movement class: kClass2 stops class 2 but not 1 or 3.
    // kClass0 stops both 0 and 1.
    const struct
    {
        terrain_cell bit;
        int movementClass, cost;
    } rows[] = {
        {cell_bits::kClass0, 0, -1}, {cell_bits::kClass0, 1, -1},  {cell_bits::kClass0, 2, 0},
        {cell_bits::kClass2, 1, 0},  {cell_bits::kClass2, 2, -1},  {cell_bits::kClass2, 3, 0},
        {cell_bits::kClass3, 3, -1}, {cell_bits::kClass3, 4, 0},   {cell_bits::kClass4, 4, -1},
        {cell_bits::kClass4, 0, 0},  {cell_bits::kClass0, 5, 100},  // no class column: v 0, no bit test
    };
    const std::size_t centre = 5 * 10 + 5;
    const terrain_cell open = f.terrain.cells()[centre];
    for (const auto& r : rows)
    {
        // The bit is added to the saved value, so no row inherits the bit of the row before.
        // step_cost sees the change without a new build.
        f.terrain.cells()[centre] = open | r.bit;
        f.paths.routed = {1, 2, false, r.movementClass, 2};
        EXPECT_EQ(f.paths.step_cost(5, 5), r.cost) << r.bit << " " << r.movementClass;
    }
    f.terrain.cells()[centre] = open;
    // A class without border bits still cannot put its 3 x 3 block off the grid.
    f.paths.routed = {1, 1, false, 7, 2};
    EXPECT_EQ(f.paths.step_cost(5, 5), 100);
    // One point on each of the four sides.
    for (const grid_point p : {grid_point{0, 5}, grid_point{9, 5}, grid_point{5, 0}, grid_point{5, 9}})
        EXPECT_EQ(f.paths.step_cost(p.x, p.z), -1) << p.x << " " << p.z;
}
