#include "sim/route.h"

#include <algorithm>
#include <cmath>

namespace
{
int direction_to(const grid_point& from, const grid_point& to)
{
    const int dx = (to.x > from.x) - (to.x < from.x), dz = (to.z > from.z) - (to.z < from.z);
    static constexpr int kTable[3][3] = {
        // dz: -1  0  +1
        {1, 0, 7},   // dx -1
        {2, -1, 6},  // dx 0
        {3, 4, 5},   // dx +1
    };
    return kTable[dx + 1][dz + 1];
}

float straight(const world_point& a, const world_point& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The cell nearest `goal` that the grid's routed unit can stand on, ring by
// ring out to kGoalSearchCells; the first in scan order on a tie. False when none.
constexpr int kGoalSearchCells = 20;
bool nearest_free_cell(const path_grid& grid, grid_point goal, grid_point& found)
{
    for (int r = 1; r <= kGoalSearchCells; ++r)
    {
        int best = -1;
        for (int x = goal.x - r; x <= goal.x + r; ++x)
            for (int z = goal.z - r; z <= goal.z + r; ++z)
            {
                if (std::max(std::abs(x - goal.x), std::abs(z - goal.z)) != r) continue;
                if (grid.step_cost(x, z) == -1) continue;
                const int d = (x - goal.x) * (x - goal.x) + (z - goal.z) * (z - goal.z);
                if (best < 0 || d < best) best = d, found = {x, z};
            }
        if (best >= 0) return true;
    }
    return false;
}
}  // namespace

bool plan_route(route_planning& plan, const world_point& start, const world_point& destination,
                unit_route& route)
{
    route = unit_route{};
    if (!plan.grid || !plan.finder || plan.grid->empty()) return false;
    path_grid& grid = *plan.grid;
    path_request request;
    grid.routed = plan.unit;
    auto ground = [&](float x, float z) { return plan.ground_height ? plan.ground_height(x, z) : 0.0f; };
    world_point d = destination;
    d.y = ground(d.x, d.z);
    plan.destination = d;
    plan.destination_cell = grid.cell_index_at(d);
    grid.reserve_destination(plan.destination_cell, plan.unit);
    route.end_point = d;
    const float distance = straight(start, d);
    // A short step into the next cell still needs a route: a man resting short
    // of his cell holds one another may be bound for, and would retry for good.
    if (!(distance >= 2.5f) && grid.cell_index_at(start) == plan.destination_cell) return false;

    grid.release_destination(plan.destination_cell, plan.unit);
    grid.vacate_cell(plan.current_cell, plan.unit);
    const world_point o = grid.terrain()->origin();
    auto cell_of = [&](const world_point& p)
    {
        // Far-off points are clamped by the search; keep the float in the int range first.
        const float x = std::clamp(std::floor((p.x - o.x) * 0.4f), -1.0e6f, 1.0e6f);
        const float z = std::clamp(std::floor((p.z - o.z) * 0.4f), -1.0e6f, 1.0e6f);
        return grid_point{static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)};
    };
    grid_point goal = cell_of(d);
    goal.x = std::clamp(goal.x, 0, grid.width() - 1);
    goal.z = std::clamp(goal.z, 0, grid.depth() - 1);
    // A gun or vehicle needs its whole 3 x 3 patch free, but the cover search
    // only picks a free middle cell: a goal beside another unit is never
    // reached, and the search would spend its whole budget looking. The route
    // goes to the nearest cell whose patch is free instead. (A man waits for
    // his end cell to clear.)
    grid_point free{};
    const bool footprint = plan.unit.kind == 1 || plan.unit.kind == 2;
    if (footprint && grid.step_cost(goal.x, goal.z) == -1 && nearest_free_cell(grid, goal, free))
    {
        goal = free;
        d = {static_cast<float>(free.x) * 2.5f + o.x + 1.25f, 0.0f,
             static_cast<float>(free.z) * 2.5f + o.z + 1.25f};
        d.y = ground(d.x, d.z);
        plan.destination = route.end_point = d;
        plan.destination_cell = grid.cell_index_at(d);
    }
    plan.finder->route(request, grid, cell_of(start), goal, path_finder::kRouteBudget);
    const int count = request.point_count;
    route.length = std::max(static_cast<float>(count) * 2.5f, distance);
    route.progress = 0.001f;
    if (count == 0 || request.points.size() != static_cast<std::size_t>(count) + 1)
    {
        grid.occupy_cell(plan.current_cell, plan.unit);
        plan.finder->cancel(request);
        return false;
    }
    auto centre = [&](const grid_point& c)
    {
        world_point p{static_cast<float>(c.x) * 2.5f + o.x + 1.25f, 0.0f,
                      static_cast<float>(c.z) * 2.5f + o.z + 1.25f};
        p.y = ground(p.x, p.z);
        return p;
    };
    route.densified = count < 4;
    for (int j = count; j >= 0; --j)
    {
        const world_point c = centre(request.points[static_cast<std::size_t>(j)]);
        route.control_points.push_back(c);
        if (route.densified && j > 0)
        {
            const world_point next = centre(request.points[static_cast<std::size_t>(j - 1)]);
            for (float t : {0.333f, 2.0f * 0.333f})
            {
                world_point m{c.x + (next.x - c.x) * t, 0.0f, c.z + (next.z - c.z) * t};
                m.y = ground(m.x, m.z);
                route.control_points.push_back(m);
            }
        }
    }
    grid.reserve_destination(plan.destination_cell, plan.unit);
    route.control_points.front() = start;
    route.first_point = route.control_points[1];
    std::vector<kit::V3> points;
    for (const world_point& p : route.control_points) points.push_back({p.x, p.y, p.z});
    route.spline.reset(kit::SplineCreate(points));
    for (int j = count; j >= 0; --j)
    {
        route_cell c{request.points[static_cast<std::size_t>(j)].x,
                     request.points[static_cast<std::size_t>(j)].z, -1};
        if (j > 0)
            c.direction = direction_to(request.points[static_cast<std::size_t>(j)],
                                       request.points[static_cast<std::size_t>(j - 1)]);
        route.cells.push_back(c);
    }
    route.cell_count = count;
    route.cell_index = 0;
    grid.occupy_cell(plan.current_cell, plan.unit);
    plan.finder->cancel(request);
    return true;
}
