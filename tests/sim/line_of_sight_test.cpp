#include <gtest/gtest.h>

#include <cmath>

#include "sim/line_of_sight.h"
#include "test_world.h"

namespace
{
struct weather_guard
{
    std::int32_t saved = weather_sight_cost;
    explicit weather_guard(std::int32_t v) { weather_sight_cost = v; }
    ~weather_guard() { weather_sight_cost = saved; }
};
world_point eye_at(int x, int z, float y = 1.5f)
{
    return {x * 2.5f + 1.25f, y, z * 2.5f + 1.25f};
}
}  // namespace

TEST(LineOfSight, SameCellIsVisibleWithNoObscuration)
{
    const element_table el = make_elements();
    test_world world(16, 16);
    const terrain_grid g = make_grid(world, el);
    const weather_guard w(10);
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
        for (int i = 1; i <= c.brushCells; ++i) world.set(2 + i, 5, 4);
        const terrain_grid g = make_grid(world, el);
        const weather_guard w(c.weather);
        std::int32_t obs = -1;
        // Start cell 2, cells 3.. walked, end cell 7 not examined.
        EXPECT_EQ(sight_line_clear(g, eye_at(2, 5), eye_at(7, 5), obs), c.visible) << c.brushCells;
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
    EXPECT_EQ(obs, 2 * 384);
    float d = 0;
    EXPECT_TRUE(cover_sight_line(g, eye_at(2, 5), eye_at(12, 5), 0, d, obs));
    EXPECT_EQ(obs, 0);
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
    EXPECT_FLOAT_EQ(d[0], 19.0f);
    EXPECT_FLOAT_EQ(d[1], 49.0f);
    EXPECT_FLOAT_EQ(d[2], 74.0f);
    EXPECT_FLOAT_EQ(d[3], 99.0f);
    // A short line reaches its end with only the points it passed.
    std::array<float, 4> e{};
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
    hill.height = [](float x, float) { return x < 2.5f * 3 ? 0.0f : 2.0f; };
    const terrain_grid hg = make_grid(hill, el);
    EXPECT_FALSE(trace_line_of_sight(hg, from, to, 0, 0, f, t));
    EXPECT_FLOAT_EQ(f[3], 1.0f);
}
