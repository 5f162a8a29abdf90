#include "sim/line_of_sight.h"

#include <cmath>
#include <memory>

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

// Spotting walks remembered by everything they read: the end cells and
// heights, the weather and the grid's sight revision. Men who stand still
// look at the same men tick after tick; the walk is the cost of a sight test.
// Direct-mapped: a new walk overwrites whatever shared its slot.
struct sight_key
{
    std::uint64_t revision = 0;
    std::int32_t x0 = 0, z0 = 0, y0 = 0, x1 = 0, z1 = 0, y1 = 0, weather = 0;
    bool operator==(const sight_key&) const = default;
};

struct sight_entry
{
    sight_key key;
    bool blocked = false;
    std::int32_t obscuration = 0;
};

class sight_memo
{
public:
    static constexpr int kBits = 16;

    sight_entry& slot(const sight_key& k)
    {
        std::uint64_t h = k.revision * 0x9E3779B97F4A7C15ull;
        for (const std::int32_t v : {k.x0, k.z0, k.y0, k.x1, k.z1, k.y1, k.weather})
            h = (h ^ static_cast<std::uint32_t>(v)) * 0xFF51AFD7ED558CCDull;
        return entries_[static_cast<std::size_t>(h >> (64 - kBits))];
    }

private:
    // Revision 0 never names a built grid, so the empty entries never match.
    std::unique_ptr<sight_entry[]> entries_ = std::make_unique<sight_entry[]>(std::size_t{1} << kBits);
};

// One per thread: a walk on one thread never waits for or disturbs another's.
sight_memo& memo()
{
    thread_local sight_memo m;
    return m;
}
}  // namespace

bool sight_line_clear(const terrain_grid& grid, const world_point& eye, const world_point& target,
                      std::int32_t& obscuration)
{
    if (grid.cell_count() <= 0) return false;
    int x0, z0, x1, z1;
    grid.cell_of(eye, x0, z0);
    grid.cell_of(target, x1, z1);
    const sight_key key{
        grid.sight_revision(), x0, z0, sight_detail::eighths(eye.y), x1, z1, sight_detail::eighths(target.y),
        weather_sight_cost};
    sight_entry& e = memo().slot(key);
    if (!(e.key == key))
    {
        const auto end = sight_detail::walk<sight_detail::walk_kind::spotting>(
            grid.cells().data(), grid.width(), grid.elements().data(), x0, z0, key.y0, x1, z1, key.y1,
            weather_sight_cost);
        e.key = key;
        e.blocked = end.blocked;
        e.obscuration = end.obscuration;
    }
    if (e.blocked) return false;
    obscuration = e.obscuration;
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
