#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "sim/route.h"
#include "test_world.h"

namespace
{
struct route_fixture
{
    element_table el = make_elements();
    test_world world{16, 16};
    terrain_grid terrain = make_grid(world, el);
    path_grid paths;
    path_finder finder;
    route_planning plan;
    route_fixture()
    {
        paths.build(terrain);
        plan.grid = &paths;
        plan.finder = &finder;
        plan.unit = {7, 0, false, 0, 2};
        plan.ground_height = [](float, float) { return 2.0f; };
    }
    world_point centre(int x, int z) const { return {x * 2.5f + 1.25f, 0.0f, z * 2.5f + 1.25f}; }
};
}  // namespace

TEST(Route, ShortAndLongRoutesControlPointsAndCells)
{
    struct Case
    {
        int steps;
        std::size_t controls;
        bool densified;
    } cases[] = {{1, 4, true}, {3, 10, true}, {4, 5, false}, {9, 10, false}};
    for (const Case& c : cases)
    {
        route_fixture f;
        f.plan.current_cell = 2 * 16 + 2;
        f.paths.occupy_cell(f.plan.current_cell, f.plan.unit);
        const world_point s{2 * 2.5f + 1.0f, 2.0f, 2 * 2.5f + 1.0f};
        unit_route r;
        ASSERT_TRUE(plan_route(f.plan, s, f.centre(2 + c.steps, 2), r)) << c.steps;
        EXPECT_EQ(r.cell_count, c.steps);
        EXPECT_EQ(r.control_points.size(), c.controls);
        EXPECT_EQ(r.densified, c.densified);
        EXPECT_FLOAT_EQ(r.control_points.front().x, s.x) << "the first point is the start exactly";
        EXPECT_FLOAT_EQ(r.control_points.back().y, 2.0f) << "on the ground";
        ASSERT_EQ(r.cells.size(), static_cast<std::size_t>(c.steps) + 1);
        EXPECT_EQ(r.cells.front().x, 2);
        EXPECT_EQ(r.cells.front().direction, 4) << "towards +X";
        EXPECT_EQ(r.cells.back().direction, -1);
        EXPECT_NE(r.spline, nullptr);
        EXPECT_FLOAT_EQ(r.progress, 0.001f);
        EXPECT_TRUE(f.terrain.cell(2, 2) & cell_bits::kOccupied) << "the unit stands on its cell again";
        EXPECT_TRUE(f.terrain.cell(2 + c.steps, 2) & cell_bits::kReserved);
    }
}

TEST(Route, NoRouteUnderACellOrWhenNothingIsNearer)
{
    route_fixture f;
    f.plan.current_cell = 5 * 16 + 5;
    unit_route r;
    EXPECT_FALSE(plan_route(f.plan, f.centre(5, 5), {5 * 2.5f + 2.0f, 0, 5 * 2.5f + 1.25f}, r));
    EXPECT_EQ(r.cell_count, 0);
    // Just as short but over the cell's edge: he steps there, or he would rest on a cell not his.
    EXPECT_TRUE(plan_route(f.plan, f.centre(5, 5), {6 * 2.5f + 0.5f, 0, 5 * 2.5f + 1.25f}, r));
    EXPECT_EQ(r.cell_count, 1);
    EXPECT_EQ(r.cells.back().x, 6);
    EXPECT_EQ(r.cells.back().z, 5);
    EXPECT_EQ(f.plan.destination_cell, 6 * 16 + 5);
    // Walled in on every side: no step is possible.
    route_fixture g;
    for (int x = 4; x <= 6; ++x)
        for (int z = 4; z <= 6; ++z)
            if (x != 5 || z != 5) g.paths.occupy_cell(x * 16 + z, {20 + x * 3 + z, 0, false, 0, 2});
    g.plan.current_cell = 5 * 16 + 5;
    EXPECT_FALSE(plan_route(g.plan, g.centre(5, 5), g.centre(12, 12), r));
    EXPECT_TRUE(g.terrain.cell(5, 5) & cell_bits::kOccupied);
    EXPECT_EQ(g.paths.cell(5 * 16 + 5).occupant, 7);
}

// A gun or vehicle needs a free 3 x 3 patch: a goal beside another unit is
// never reached, and on a field too big for the search to look everywhere
// there was no route at all. Its route now ends at the nearest cell whose patch
// is free (the first in scan order on a tie). A man still waits for his end cell.
TEST(Route, AVehicleGoalBesideAnotherUnitBecomesTheNearestFreePatch)
{
    constexpr int kSide = 100;  // 10,000 cells: more than one search's budget
    struct Case
    {
        const char* what;
        route_unit unit;
        std::vector<std::pair<int, int>> taken;  // cells where a man stands
        bool routes;
        int endX, endZ;
    };
    const route_unit man{7, 0, false, 0, 2}, tank{8, 2, false, 0, 2}, gun{9, 1, false, 0, 2};
    const Case cases[] = {
        {"a man beside the tank's goal", tank, {{61, 60}}, true, 59, 60},
        {"a man on the tank's goal", tank, {{60, 60}}, true, 58, 60},
        {"a man on the gun's goal", gun, {{60, 60}}, true, 58, 60},
        {"the tank's goal free", tank, {}, true, 60, 60},
        {"a man on the goal of a man", man, {{60, 60}}, false, 0, 0},
        {"the man's goal free", man, {}, true, 60, 60},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const element_table el = make_elements();
        const test_world world(kSide, kSide);
        terrain_grid terrain = make_grid(world, el);
        path_grid paths;
        ASSERT_TRUE(paths.build(terrain));
        path_finder finder;
        route_planning plan;
        plan.grid = &paths;
        plan.finder = &finder;
        plan.unit = c.unit;
        plan.ground_height = [](float, float) { return 0.0f; };
        int n = 100;
        for (const auto& [x, z] : c.taken) paths.occupy_cell(x * kSide + z, {n++, 0, false, 0, 2});
        plan.current_cell = 10 * kSide + 60;
        paths.occupy_cell(plan.current_cell, c.unit);
        auto centre = [](int x, int z) { return world_point{x * 2.5f + 1.25f, 0.0f, z * 2.5f + 1.25f}; };
        unit_route r;
        ASSERT_EQ(plan_route(plan, centre(10, 60), centre(60, 60), r), c.routes);
        if (!c.routes) continue;
        ASSERT_FALSE(r.cells.empty());
        EXPECT_EQ(r.cells.back().x, c.endX);
        EXPECT_EQ(r.cells.back().z, c.endZ);
        EXPECT_FLOAT_EQ(plan.destination.x, centre(c.endX, c.endZ).x);
        EXPECT_FLOAT_EQ(plan.destination.z, centre(c.endX, c.endZ).z);
        EXPECT_FLOAT_EQ(r.end_point.x, plan.destination.x);
        EXPECT_EQ(plan.destination_cell, c.endX * kSide + c.endZ);
        EXPECT_TRUE(terrain.cell(c.endX, c.endZ) & cell_bits::kReserved);
    }
}
