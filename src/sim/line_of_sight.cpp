#include "sim/line_of_sight.h"

#include <cmath>

#include "sim/detail/sight_walk.h"

std::int32_t weather_sight_cost = 0;

namespace
{
float cell_distance(int x0, int z0, int x1, int z1)
{
    const float dx = static_cast<float>(x1 - x0), dz = static_cast<float>(z1 - z0);
    return std::sqrt(dx * dx + dz * dz);
}

float eye_height(const sight_heights& heights, int kind)
{
    return (kind >= 0 && kind < 4) ? heights[static_cast<std::size_t>(kind)] : 0.0f;
}
}  // namespace

bool sight_line_clear(const terrain_grid& grid, const world_point& eye, const world_point& target,
                      std::int32_t& obscuration)
{
    if (grid.cell_count() <= 0) return false;
    int x0, z0, x1, z1;
    grid.cell_of(eye, x0, z0);
    grid.cell_of(target, x1, z1);
    const auto end = sight_detail::walk<sight_detail::walk_kind::spotting>(
        grid.cells().data(), grid.width(), grid.elements().data(), x0, z0, sight_detail::eighths(eye.y), x1,
        z1, sight_detail::eighths(target.y), weather_sight_cost);
    if (end.blocked) return false;
    obscuration = end.obscuration;
    return true;
}

bool cover_sight_line(const terrain_grid& grid, const world_point& start, const world_point& end,
                      std::int32_t weather, float& distance, std::int32_t& obscuration)
{
    if (grid.cell_count() <= 0) return false;
    int x0, z0, x1, z1;
    grid.cell_of(start, x0, z0);
    grid.cell_of(end, x1, z1);
    const auto w = sight_detail::walk<sight_detail::walk_kind::cover>(
        grid.cells().data(), grid.width(), grid.elements().data(), x0, z0, sight_detail::eighths(start.y), x1,
        z1, sight_detail::eighths(end.y), weather);
    if (w.blocked)
    {
        distance = cell_distance(x0, z0, w.stop_x, w.stop_z);
        return false;
    }
    obscuration = w.obscuration;
    return true;
}

bool trace_line_of_sight(const terrain_grid& grid, const world_point& start, const world_point& end,
                         int startKind, int endKind, std::array<float, 4>& distances,
                         const std::array<std::int32_t, 4>& thresholds, const sight_heights& heights)
{
    if (grid.cell_count() <= 0) return false;
    int x0, z0, x1, z1;
    grid.cell_of(start, x0, z0);
    grid.cell_of(end, x1, z1);
    const auto w = sight_detail::walk<sight_detail::walk_kind::trace>(
        grid.cells().data(), grid.width(), grid.elements().data(), x0, z0,
        sight_detail::eighths(start.y + eye_height(heights, startKind)), x1, z1,
        sight_detail::eighths(end.y + eye_height(heights, endKind)), weather_sight_cost, thresholds.data());
    for (int k = 0; k < w.points; ++k)
        distances[static_cast<std::size_t>(k)] = cell_distance(x0, z0, w.point_x[k], w.point_z[k]);
    if (!w.blocked) return true;
    const float d = cell_distance(x0, z0, w.stop_x, w.stop_z);
    distances[3] = d;
    return d == 0.0f;
}
