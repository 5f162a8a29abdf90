/*
 * Checks the line-of-sight walks in two ways: small hand-built worlds with totals and distances
 * worked out by hand, and a plain branching walk that the fast template walk must match field by
 * field on random ground. A walk steps from the eye's cell towards the target's, stops at ground
 * or an opaque element, and adds up smoke, element and weather costs until a limit is reached. The
 * weather cost is a global, so tests that change it do so through a scope guard. The memo test
 * also checks that remembered answers lapse when cells, weather, end points or grid change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "sim/detail/sight_walk.h"
#include "sim/line_of_sight.h"
#include "test_world.h"

namespace
{
// Sets the global weather cost for one scope. The member initialiser saves the old value before
// the constructor body overwrites it, and the destructor puts it back even when a failed ASSERT
// returns early, so later tests start from the same cost.
struct weather_guard
{
    std::int32_t saved = weather_sight_cost;
    explicit weather_guard(std::int32_t v) { weather_sight_cost = v; }
    ~weather_guard() { weather_sight_cost = saved; }
};
// Gives the centre of a cell 2.5 wide, so cell 3 maps to 8.75. Staying 1.25 from each edge keeps
// float rounding from moving a point into a neighbouring cell.
world_point eye_at(int x, int z, float y = 1.5f)
{
    return {x * 2.5f + 1.25f, y, z * 2.5f + 1.25f};
}

// The walk as first written, one cell coordinate pair stepped with branches:
// the fast walk must stop where it stops and add up the same total.
template <sight_detail::walk_kind Kind>
sight_detail::walk_end reference_walk(const terrain_cell* cells, int rowStride, const element_info* elements,
                                      int x0, int z0, std::int32_t y0, int x1, int z1, std::int32_t y1,
                                      std::int32_t weather, const std::int32_t* thresholds)
{
    sight_detail::walk_end out;
    const int dx = std::abs(x1 - x0), dz = std::abs(z1 - z0);
    const int sx = x1 >= x0 ? 1 : -1, sz = z1 >= z0 ? 1 : -1;
    // A tie makes z the major axis. On a true diagonal m equals n, so the minor axis then steps in
    // each round as well and the order does not change the path.
    const bool majorX = dx > dz;
    const int n = majorX ? dx : dz;
    const int m = majorX ? dz : dx;
    if (n == 0) return out;
    // 64-bit so that high ground cannot overflow the fixed point.
    std::int64_t h = static_cast<std::int64_t>(y0) * 65536;
    // Height gained per major step in 16.16 fixed point: a rise of 6 over 4 steps gives 98304,
    // which is 1.5. The division truncates, so the fast walk has to drop the same remainder to
    // agree.
    const std::int64_t slope = (static_cast<std::int64_t>(y1 - y0) * 65536) / n;
    // Starting at half of n centres the minor steps. With n 10 and m 4, e runs 5, 9, 13, so the
    // first minor step comes after the second major one. Over n rounds there are exactly m minor
    // steps, which lands the walk on the end cell.
    int e = n / 2;
    int x = x0, z = z0;
    std::int32_t obs = 0;
    int state = 0;
    // Runs n times from the start cell, so the end cell is reached but not examined: a wall in the
    // target's own cell does not hide it.
    for (int i = 0; i < n; ++i)
    {
        const terrain_cell c = cells[x * rowStride + z];
        // Adding bit 15 rounds a non-negative height with halves going up: 98304 (1.5) gives 1 + 1
        // = 2.
        const std::int64_t sight = h / 65536 + ((h >> 15) & 1);
        const std::int64_t clearance = sight - static_cast<std::int64_t>(c >> cell_bits::kHeightShift);
        // Ground is tested in the start cell too, and a sight height equal to the ground already
        // blocks.
        if (clearance <= 0)
        {
            out.blocked = true;
            break;
        }
        // The start cell's smoke and element are skipped, but its weather is still added below.
        // That is why five walked cells at weather 10 total 50.
        if (i != 0)
        {
            // Smoke goes in before the element doubles the total, so smoke in a cell with an
            // element the line passes through counts twice. Density 3 adds 384.
            if constexpr (Kind != sight_detail::walk_kind::cover)
                obs += static_cast<std::int32_t>((c & cell_bits::kSmoke) >> cell_bits::kSmokeShift) * 128;
            const element_info& el = elements[c & cell_bits::kElement];
            // The element matters only if it reaches up to the line. One of height 10 is ignored
            // at clearance 11 and counted at clearance 10.
            if (el.height >= clearance)
            {
                // Bit 0 marks an opaque element. The break comes before the weather is added, so
                // the reported total includes this cell's smoke but not its weather.
                if (el.flags & 1)
                {
                    out.blocked = true;
                    break;
                }
                // Picks the cost by height above ground: up to 6 is band 0, 7 to 12 band 1, 13 to
                // 16 band 2, and anything higher band 3.
                const int band = clearance <= 6 ? 0 : clearance <= 12 ? 1 : clearance <= 16 ? 2 : 3;
                // Wrapping arithmetic: a hostile table cannot make this undefined.
                obs = static_cast<std::int32_t>(2u * static_cast<std::uint32_t>(obs) +
                                                static_cast<std::uint32_t>(el.sight_cost[band]));
            }
        }
        // Added after the doubling, so weather from earlier cells is doubled by a later element
        // while this cell's own is not.
        obs =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(obs) + static_cast<std::uint32_t>(weather));
        // A trace has no fixed limit of 1000: it ends at the fourth threshold, and the first three
        // just record the cell where they were passed.
        if constexpr (Kind == sight_detail::walk_kind::trace)
        {
            bool stop = false;
            // The states fall through: one cell can pass several thresholds.
            if (state == 0 && static_cast<std::uint32_t>(obs) >= static_cast<std::uint32_t>(thresholds[0]))
            {
                out.point_x[0] = x, out.point_z[0] = z, state = 1;
            }
            if (state == 1 && static_cast<std::uint32_t>(obs) >= static_cast<std::uint32_t>(thresholds[1]))
            {
                out.point_x[1] = x, out.point_z[1] = z, state = 2;
            }
            if (state == 2 && static_cast<std::uint32_t>(obs) >= static_cast<std::uint32_t>(thresholds[2]))
            {
                out.point_x[2] = x, out.point_z[2] = z, state = 3;
            }
            // This comparison is signed, unlike the three above, so a negative total can pass
            // those and still not stop the walk.
            if (state == 3 && obs >= thresholds[3]) stop = true;
            // Stored for each cell so that a later stop by ground or an opaque element still
            // reports the points passed before it.
            out.points = state;
            if (stop)
            {
                out.blocked = true;
                break;
            }
        }
        else if (obs >= 1000)
        {
            out.blocked = true;
            break;
        }
        h += slope;
        if (majorX)
            x += sx;
        else
            z += sz;
        e += m;
        if (e >= n)
        {
            e -= n;
            if (majorX)
                z += sz;
            else
                x += sx;
        }
    }
    // Both ways out of the loop meet here. After a break, x and z are the blocking cell; after a
    // full run they are the end cell.
    out.obscuration = obs;
    out.stop_x = x;
    out.stop_z = z;
    return out;
}

// Runs both walks on the same arguments and compares all result fields. The message leaves out the
// threshold points, so a failure whose printed pairs look equal means that the points differ.
template <sight_detail::walk_kind Kind>
void expect_same_walk(const std::vector<terrain_cell>& cells, int width, const element_info* elements, int x0,
                      int z0, std::int32_t y0, int x1, int z1, std::int32_t y1, std::int32_t weather,
                      const std::int32_t* thresholds)
{
    const sight_detail::walk_end a =
        sight_detail::walk<Kind>(cells.data(), width, elements, x0, z0, y0, x1, z1, y1, weather, thresholds);
    const sight_detail::walk_end b =
        reference_walk<Kind>(cells.data(), width, elements, x0, z0, y0, x1, z1, y1, weather, thresholds);
    const auto same = [](const sight_detail::walk_end& p, const sight_detail::walk_end& q)
    {
        return p.blocked == q.blocked && p.stop_x == q.stop_x && p.stop_z == q.stop_z &&
               p.obscuration == q.obscuration && p.points == q.points && p.point_x[0] == q.point_x[0] &&
               p.point_x[1] == q.point_x[1] && p.point_x[2] == q.point_x[2] && p.point_z[0] == q.point_z[0] &&
               p.point_z[1] == q.point_z[1] && p.point_z[2] == q.point_z[2];
    };
    EXPECT_TRUE(same(a, b)) << "kind " << static_cast<int>(Kind) << " from " << x0 << "," << z0 << " y " << y0
                            << " to " << x1 << "," << z1 << " y " << y1 << " weather " << weather
                            << ": blocked " << a.blocked << "/" << b.blocked << " stop " << a.stop_x << ","
                            << a.stop_z << "/" << b.stop_x << "," << b.stop_z << " obs " << a.obscuration
                            << "/" << b.obscuration;
}
}  // namespace

TEST(LineOfSight, SameCellIsVisibleWithNoObscuration)
{
    const element_table el = make_elements();
    test_world world(16, 16);
    const terrain_grid g = make_grid(world, el);
    const weather_guard w(10);
    // Starts at -1 so that the check for 0 proves the call wrote the total even though no cell was
    // walked.
    std::int32_t obs = -1;
    EXPECT_TRUE(sight_line_clear(g, eye_at(3, 3), eye_at(3, 3), obs));
    EXPECT_EQ(obs, 0);
}

TEST(LineOfSight, ElementsDoubleTheObscurationUntilBlocked)
{
    const element_table el = make_elements();
    struct Case
    {
        int brushCells, weather;
        bool visible;
        std::int32_t obs;
    } cases[] = {
        {1, 0, true, 100}, {2, 0, true, 300},  {3, 0, true, 700},
        {4, 0, false, 0},  {3, 10, true, 860},  // 10, 130, 370, 850, 860: the weather doubles with the total
        {0, 10, true, 50},
    };
    for (const Case& c : cases)
    {
        test_world world(16, 16);
        // Fills cells 3 onwards along row 5. Each one doubles the total and adds 100, giving 100,
        // 300, 700 and then 1500, which passes the limit of 1000.
        for (int i = 1; i <= c.brushCells; ++i) world.set(2 + i, 5, 4);
        const terrain_grid g = make_grid(world, el);
        const weather_guard w(c.weather);
        std::int32_t obs = -1;
        // Start cell 2, cells 3.. walked, end cell 7 not examined.
        EXPECT_EQ(sight_line_clear(g, eye_at(2, 5), eye_at(7, 5), obs), c.visible) << c.brushCells;
        // The total of a blocked line is not checked, so the 0 in the four-cell row is a filler.
        if (c.visible)
        {
            EXPECT_EQ(obs, c.obs) << c.brushCells << " " << c.weather;
        }
    }
}

TEST(LineOfSight, GroundOpaqueElementsAndTheStartCell)
{
    const element_table el = make_elements();
    test_world world(16, 16);
    world.set(5, 8, 1);  // wall
    world.set(2, 2, 1);  // wall in a start cell is not examined
    const terrain_grid g = make_grid(world, el);
    std::int32_t obs = 0;
    EXPECT_FALSE(sight_line_clear(g, eye_at(5, 2), eye_at(5, 12), obs));
    // This line leaves from the wall's own cell, so the wall is skipped; the line above crosses
    // its wall at z 8 and is blocked.
    EXPECT_TRUE(sight_line_clear(g, eye_at(2, 2), eye_at(2, 12), obs));
    EXPECT_FALSE(sight_line_clear(g, eye_at(3, 3, 0.0f), eye_at(3, 9), obs)) << "clearance 0 at the start";
    // A wall lower than the line does not block.
    EXPECT_TRUE(sight_line_clear(g, eye_at(5, 2, 6.0f), eye_at(5, 12, 6.0f), obs));
    // Out-of-grid points are clamped, never read outside.
    EXPECT_TRUE(sight_line_clear(g, {-100.0f, 1.5f, -100.0f}, {1.0e7f, 1.5f, 1.25f}, obs));
}

TEST(LineOfSight, SmokeCountsInSpottingOnly)
{
    const element_table el = make_elements();
    test_world world(16, 16);
    terrain_grid g = make_grid(world, el);
    for (int i = 0; i < 3; ++i) g.add_smoke(eye_at(8, 5), 1);  // cells 7-8 x 4-5, density 3 at (8, 5)
    std::int32_t obs = 0;
    ASSERT_TRUE(sight_line_clear(g, eye_at(2, 5), eye_at(12, 5), obs));
    // Two smoked cells, 7 and 8, lie on row 5, each adding 3 * 128 = 384. No guard is used here,
    // so the sum relies on the weather cost being zero outside guarded scopes.
    EXPECT_EQ(obs, 2 * 384);
    float d = 0;
    EXPECT_TRUE(cover_sight_line(g, eye_at(2, 5), eye_at(12, 5), 0, d, obs));
    EXPECT_EQ(obs, 0);
}

// Lines between numbered viewers are remembered; every change of what a line
// reads must give the answer a fresh walk gives.
TEST(LineOfSight, RememberedLinesFollowTheCells)
{
    const element_table el = make_elements();
    test_world open(16, 16), walled(16, 16);
    walled.set(7, 5, 1);
    terrain_grid g = make_grid(open, el);
    // Three slots, numbered 0 to 2. Viewers outside that range still get answers, but nothing is
    // remembered for them.
    sight_pair_memo memo(3);
    const world_point a = eye_at(2, 5), b = eye_at(12, 5);
    // Walks without the memo, giving the answer the memo has to agree with.
    const auto fresh = [](const terrain_grid& grid, const world_point& eye, const world_point& target)
    {
        std::int32_t obs = 0;
        return sight_line_clear(grid, eye, target, obs);
    };
    ASSERT_TRUE(memo.clear(g, 0, 1, a, b));

    // known never guesses: 1 is visible, 0 is hidden and -1 means no answer that still holds. Only
    // clear learns, so each expected 1 below follows a call to clear.
    ASSERT_EQ(memo.known(g, 0, 1, a, b), 1);
    // The lines of one eye, taken once, see answers learnt after they were taken.
    const sight_pair_memo::eye_lines fromA = memo.lines_from(g, 0, a);
    EXPECT_EQ(fromA.known(g, 1, b), 1);
    EXPECT_EQ(fromA.known(g, 2, b), -1);
    ASSERT_TRUE(memo.clear(g, 0, 2, a, b));
    EXPECT_EQ(fromA.known(g, 2, b), 1);
    EXPECT_EQ(fromA.known(g, 2, eye_at(12, 9)), -1) << "another target cell";
    for (int i = 0; i < 3; ++i) g.add_smoke(eye_at(7, 5), 10);
    ASSERT_FALSE(fresh(g, a, b));
    EXPECT_EQ(memo.known(g, 0, 1, a, b), -1) << "smoke added";
    EXPECT_EQ(fromA.known(g, 1, b), -1) << "smoke added";
    EXPECT_FALSE(memo.clear(g, 0, 1, a, b)) << "smoke added";
    g.clear_smoke(eye_at(7, 5), 10);
    EXPECT_TRUE(memo.clear(g, 0, 1, a, b)) << "smoke cleared";
    const sight_pair_memo::eye_lines cleared = memo.lines_from(g, 0, a);
    ASSERT_EQ(cleared.known(g, 1, b), 1);
    {
        // At 200 a cell the total reaches 1000 in the fifth cell, so an open line turns blocked
        // with no cell changed. The memo therefore has to notice the global weather cost as well
        // as the grid.
        const weather_guard w(200);
        ASSERT_FALSE(fresh(g, a, b));
        EXPECT_EQ(memo.known(g, 0, 1, a, b), -1) << "weather";
        EXPECT_EQ(cleared.known(g, 1, b), -1) << "weather";
        EXPECT_FALSE(memo.clear(g, 0, 1, a, b)) << "weather";
    }
    // The guard has restored the weather, so the blocked answer learnt inside the scope must not
    // survive it.
    EXPECT_TRUE(memo.clear(g, 0, 1, a, b));

    // The same grid built again over another world.
    g.set_dimensions(walled);
    // Same grid object, same size and same end points: only the rebuilt contents differ, so an
    // answer keyed on those alone would be stale.
    g.build_cells(walled, &el);
    EXPECT_EQ(memo.known(g, 0, 1, a, b), -1) << "rebuilt with a wall";
    EXPECT_FALSE(memo.clear(g, 0, 1, a, b)) << "rebuilt with a wall";

    // The viewer or the target steps or rises past the wall and back: each row flips the answer.
    struct Case
    {
        int from, to;
        world_point eye, target;
        const char* what;
    } cases[] = {
        {0, 1, eye_at(2, 9), b, "viewer beside the wall"},
        {0, 1, a, b, "viewer back"},
        {0, 1, a, eye_at(12, 9), "target beside the wall"},
        {0, 1, a, b, "target back"},
        {0, 1, eye_at(2, 5, 12.0f), b, "viewer higher"},
        {0, 1, a, b, "viewer down again"},
        {0, 1, a, eye_at(12, 5, 12.0f), "target higher"},
        {0, 1, a, b, "target down again"},
        {1, 0, b, a, "the other way"},
        {0, 2, a, b, "another target"},
        {-1, 7, a, b, "slots outside the memo"},
    };
    // The second round starts from what the first left behind. A viewer at (2, 9) looking at (12,
    // 5) crosses column 7 at row 7 and so misses the wall at (7, 5); the direct line along row 5
    // hits it.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases)
        {
            // Asked from memory alone, the memo says nothing or the walk's own answer.
            const int before = memo.known(g, c.from, c.to, c.eye, c.target);
            EXPECT_TRUE(before == -1 || before == static_cast<int>(fresh(g, c.eye, c.target))) << c.what;
            EXPECT_EQ(memo.clear(g, c.from, c.to, c.eye, c.target), fresh(g, c.eye, c.target)) << c.what;
            // Once clear has been asked, the memo must know the answer, except for the row with
            // slots outside its range, which stays unknown.
            const int expected = c.from >= 0 ? static_cast<int>(fresh(g, c.eye, c.target)) : -1;
            EXPECT_EQ(memo.known(g, c.from, c.to, c.eye, c.target), expected) << c.what;
        }
    // Another grid asked alike in turn keeps its own answer.
    const terrain_grid other = make_grid(open, el);
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_FALSE(memo.clear(g, 0, 1, a, b));
        // The two grids share a slot pair: learning for one displaces the other's answer, so known
        // gives -1 rather than the wrong grid's result.
        EXPECT_EQ(memo.known(other, 0, 1, a, b), -1);
        EXPECT_TRUE(memo.clear(other, 0, 1, a, b));
        EXPECT_EQ(memo.known(g, 0, 1, a, b), -1);
    }
}

TEST(LineOfSight, CoverWalkReportsTheStopDistance)
{
    const element_table el = make_elements();
    test_world world(16, 16);
    world.set(6, 8, 2);
    const terrain_grid g = make_grid(world, el);
    float d = 0;
    std::int32_t obs = 0;
    EXPECT_FALSE(cover_sight_line(g, eye_at(2, 4), eye_at(10, 12), 10, d, obs));
    // The diagonal from (2, 4) meets the element at (6, 8) after four steps on each axis, so the
    // distance is measured in cells: sqrt(16 + 16).
    EXPECT_FLOAT_EQ(d, std::sqrt(32.0f));
}

TEST(LineOfSight, TraceThresholdPoints)
{
    const element_table el = make_elements();
    test_world world(128, 128);
    const terrain_grid g = make_grid(world, el);
    const weather_guard w(10);
    std::array<float, 4> d{};
    const std::array<std::int32_t, 4> t{200, 500, 750, 1000};
    // Man (0.67) to man over flat ground: every cell adds 10.
    EXPECT_FALSE(trace_line_of_sight(g, {1.25f, 0, 1.25f}, {120 * 2.5f + 1.25f, 0, 1.25f}, 0, 0, d, t));
    // The start cell adds its 10 too, so the total after k steps is 10 * (k + 1): 200 comes at
    // step 19 and 1000 at step 99.
    EXPECT_FLOAT_EQ(d[0], 19.0f);
    EXPECT_FLOAT_EQ(d[1], 49.0f);
    EXPECT_FLOAT_EQ(d[2], 74.0f);
    EXPECT_FLOAT_EQ(d[3], 99.0f);
    // A short line reaches its end with only the points it passed.
    std::array<float, 4> e{};
    // Thirty cells add up to 300, which passes 200 but not 500. The later entries stay 0, and
    // entry 3 is 0 because nothing blocked the line.
    EXPECT_TRUE(trace_line_of_sight(g, {1.25f, 0, 1.25f}, {1.25f, 0, 30 * 2.5f + 1.25f}, 0, 3, e, t));
    EXPECT_FLOAT_EQ(e[0], 19.0f);
    EXPECT_FLOAT_EQ(e[1], 0.0f);
    EXPECT_FLOAT_EQ(e[3], 0.0f);
}

TEST(LineOfSight, TraceEdgesAtTheStartAndBelowZero)
{
    element_table el = make_elements();
    // A data row whose costs are negative drives the total below zero.
    el.rows[7].word[element_row::kHeight] = 100;
    // All four bands get the same cost, so the result does not depend on the clearance at cell 5.
    // The total there goes from 30 to 60 - 2000 + 10 = -1930.
    for (int k = 17; k <= 20; ++k) el.rows[7].word[k] = -2000;
    test_world world(32, 32);
    world.set(5, 5, 7);
    const terrain_grid g = make_grid(world, el);
    const weather_guard w(10);
    const std::array<std::int32_t, 4> t{200, 500, 750, 1000};
    const world_point from{2 * 2.5f + 1.25f, 0.0f, 5 * 2.5f + 1.25f},
        to{20 * 2.5f + 1.25f, 0.0f, 5 * 2.5f + 1.25f};
    // The first three thresholds compare unsigned, so the negative total passes them at
    // cell 5; the last compares signed, so it never stops the walk.
    std::array<float, 4> d{};
    EXPECT_TRUE(trace_line_of_sight(g, from, to, 0, 0, d, t));
    EXPECT_FLOAT_EQ(d[0], 3.0f);
    EXPECT_FLOAT_EQ(d[1], 3.0f);
    EXPECT_FLOAT_EQ(d[2], 3.0f);
    EXPECT_FLOAT_EQ(d[3], 0.0f);
    // An eye below the ground stops the walk in its own cell: that counts as reaching the end.
    std::array<float, 4> e{};
    EXPECT_TRUE(trace_line_of_sight(g, {from.x, -1.0f, from.z}, to, 0, 0, e, t));
    EXPECT_FLOAT_EQ(e[3], 0.0f);
    // One cell further on, the same stop is a blocked line.
    std::array<float, 4> f{};
    test_world hill(32, 32);
    // Cells 0 to 2 are flat and the ground rises to 2 from cell 3 on. The walk starts in cell 2,
    // so it stops after one step and reports distance 1.
    hill.height = [](float x, float) { return x < 2.5f * 3 ? 0.0f : 2.0f; };
    const terrain_grid hg = make_grid(hill, el);
    EXPECT_FALSE(trace_line_of_sight(hg, from, to, 0, 0, f, t));
    EXPECT_FLOAT_EQ(f[3], 1.0f);
}

TEST(LineOfSight, FastWalkMatchesTheFirstWalk)
{
    // Rough ground with elements of every kind (opaque, see-through with costs of
    // both signs), smoke, and lines in every direction, of every length down to
    // none, from under, on and high above the ground.
    constexpr int kSize = 48;
    // The fixed seed repeats the same run with one toolchain. Another standard library may draw
    // different values, since the distribution's algorithm is not standardised.
    std::mt19937 rng(45);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::array<element_info, 128> elements{};
    for (element_info& e : elements)
    {
        e.height = pick(0, 40);
        e.flags = pick(0, 7) == 0 ? 1 : 0;
        // About one cost in ten is drawn from nearly the whole 32-bit range, so totals wrap and
        // both walks must wrap alike.
        for (std::int32_t& c : e.sight_cost)
            c = pick(0, 9) == 0 ? pick(-2000000000, 2000000000) : pick(-50, 400);
    }
    // Two cells in three carry element 0, so it is reset to a default entry instead of keeping its
    // random one.
    elements[0] = element_info{};
    std::vector<terrain_cell> cells(kSize * kSize);
    for (terrain_cell& c : cells)
    {
        const auto height = static_cast<terrain_cell>(pick(0, 60));
        const auto element = static_cast<terrain_cell>(pick(0, 2) == 0 ? pick(1, 127) : 0);
        c = height << cell_bits::kHeightShift | element |
            static_cast<terrain_cell>(pick(0, 3)) << cell_bits::kSmokeShift;
    }
    // Includes a negative cost, which pulls totals below zero, and 1000, which reaches the
    // spotting and cover limit in the start cell.
    const std::int32_t weathers[] = {0, 10, 333, -25, 1000};
    // All zeros can pass every threshold in a single cell. In the last row -1 compares as the
    // largest unsigned value, so the first point needs a total of exactly -1.
    const std::int32_t thresholds[][4] = {{200, 500, 750, 1000}, {0, 0, 0, 0}, {-1, 100, 50, -5}};
    const auto walk_all = [&](int x0, int z0, std::int32_t y0, int x1, int z1, std::int32_t y1)
    {
        for (std::int32_t w : weathers)
        {
            // The thresholds are read by the trace kind alone, so the other two kinds pass null.
            expect_same_walk<sight_detail::walk_kind::spotting>(cells, kSize, elements.data(), x0, z0, y0, x1,
                                                                z1, y1, w, nullptr);
            expect_same_walk<sight_detail::walk_kind::cover>(cells, kSize, elements.data(), x0, z0, y0, x1,
                                                             z1, y1, w, nullptr);
            for (const auto& t : thresholds)
                expect_same_walk<sight_detail::walk_kind::trace>(cells, kSize, elements.data(), x0, z0, y0,
                                                                 x1, z1, y1, w, t);
        }
    };
    // Every end cell from one start: axes, diagonals, the start itself, all octants.
    for (int x1 = 0; x1 < kSize; ++x1)
        for (int z1 = 0; z1 < kSize; ++z1) walk_all(20, 27, 80, x1, z1, pick(-100, 600));
    // Every seventh line may end far below the ground and every eleventh far above it, up to a
    // billion units. Such heights times 65536 exceed 32 bits, which exercises the wide fixed
    // point. The order in which the pick arguments are evaluated is up to the compiler, so the
    // lines drawn can differ between compilers.
    for (int k = 0; k < 20000; ++k)
        walk_all(pick(0, kSize - 1), pick(0, kSize - 1), pick(-100, 700), pick(0, kSize - 1),
                 pick(0, kSize - 1), pick(k % 7 == 0 ? -1000000000 : -100, k % 11 == 0 ? 1000000000 : 700));
}
