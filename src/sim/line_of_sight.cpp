/*
 * Turns world points into cell coordinates and heights in eighths, then runs the shared walk in
 * one of its modes: spotting, cover or trace. The plain functions walk on each call. The memo
 * stores only the yes or no of a spotting walk, in a table with one row per viewer, and the row's
 * generation decides which stored answers still count. Both known() functions only read that
 * table, so clear() has to fill a line before they can answer for it.
 */
#include "sim/line_of_sight.h"

#include <cmath>
#include <limits>

#include "sim/detail/sight_walk.h"

// Spotting and trace walks read this global directly, while cover_sight_line takes its cost as an
// argument. The memo compares it on each question, so a change voids old answers without a reset
// call.
std::int32_t weather_sight_cost = 0;

namespace
{
// Measured between cell indices, not world units: from (2, 3) to (5, 7) is 5.
float cell_distance(int x0, int z0, int x1, int z1)
{
    const float dx = static_cast<float>(x1 - x0), dz = static_cast<float>(z1 - z0);
    return std::sqrt(dx * dx + dz * dz);
}

// A kind outside 0-3 adds no height, so the line then runs at the point's own y.
float eye_height(const sight_heights& heights, int kind)
{
    return (kind >= 0 && kind < 4) ? heights[static_cast<std::size_t>(kind)] : 0.0f;
}
}  // namespace

// `obscuration` is written only when the line is clear. A blocked line or an empty grid leaves the
// caller's value as it was.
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

// A count of zero or less gives empty tables, and clear() then walks every line. The pair table
// grows with the square of the count: 200 slots need 40,000 pairs.
sight_pair_memo::sight_pair_memo(int slots) : slots_(slots > 0 ? slots : 0)
{
    rows_.resize(static_cast<std::size_t>(slots_));
    pairs_.resize(static_cast<std::size_t>(slots_) * static_cast<std::size_t>(slots_));
}

bool sight_pair_memo::clear(const terrain_grid& grid, int from, int to, const world_point& eye,
                            const world_point& target)
{
    std::int32_t obscuration = 0;
    // Pairs keep the end cell in 16 bits, where x 65536 would look like x 0. Wider grids therefore
    // bypass the memo.
    if (from < 0 || to < 0 || from >= slots_ || to >= slots_ || grid.cell_count() <= 0 ||
        grid.width() > std::numeric_limits<std::uint16_t>::max())
        return sight_line_clear(grid, eye, target, obscuration);
    int x0, z0, x1, z1;
    grid.cell_of(eye, x0, z0);
    grid.cell_of(target, x1, z1);
    const std::int32_t y0 = sight_detail::eighths(eye.y), y1 = sight_detail::eighths(target.y);
    row& r = rows_[static_cast<std::size_t>(from)];
    // The generation test is needed because a fresh row is all zeros and could otherwise match a
    // real eye at cell (0, 0), height 0.
    if (r.revision != grid.sight_revision() || r.x0 != x0 || r.z0 != z0 || r.y0 != y0 ||
        r.weather != weather_sight_cost || r.generation == 0)
    {
        // A new eye: every line remembered from the old one is void at once.
        r = {grid.sight_revision(), x0, z0, y0, weather_sight_cost, r.generation + 1};
        // Generation 0 marks pairs that were never filled, so a counter that wraps skips it.
        if (r.generation == 0) r.generation = 1;
    }
    pair& p = pairs_[static_cast<std::size_t>(from) * static_cast<std::size_t>(slots_) +
                     static_cast<std::size_t>(to)];
    const auto px = static_cast<std::uint16_t>(x1), pz = static_cast<std::uint16_t>(z1);
    // A pair counts only under its row's current generation, so raising that one number voids the
    // whole row without touching its pairs. A target that moved fails on its own cell or height
    // and is walked again alone.
    if (p.generation != r.generation || p.y1 != y1 || p.x1 != px || p.z1 != pz)
    {
        const auto end = sight_detail::walk<sight_detail::walk_kind::spotting>(
            grid.cells().data(), grid.width(), grid.elements().data(), x0, z0, y0, x1, z1, y1,
            weather_sight_cost);
        p = {r.generation, y1, px, pz, !end.blocked};
    }
    return p.clear;
}

int sight_pair_memo::known(const terrain_grid& grid, int from, int to, const world_point& eye,
                           const world_point& target) const
{
    return lines_from(grid, from, eye).known(grid, to, target);
}

sight_pair_memo::eye_lines sight_pair_memo::lines_from(const terrain_grid& grid, int from,
                                                       const world_point& eye) const
{
    eye_lines lines;
    if (from < 0 || from >= slots_ || grid.cell_count() <= 0 ||
        grid.width() > std::numeric_limits<std::uint16_t>::max())
        return lines;
    int x0, z0;
    grid.cell_of(eye, x0, z0);
    const row& r = rows_[static_cast<std::size_t>(from)];
    // The same test as in clear(), but a mismatch returns an empty view instead of starting a new
    // generation.
    if (r.generation == 0 || r.revision != grid.sight_revision() || r.x0 != x0 || r.z0 != z0 ||
        r.y0 != sight_detail::eighths(eye.y) || r.weather != weather_sight_cost)
        return lines;
    // Points into the live table, so answers clear() adds later for this eye are seen through the
    // view.
    lines.pairs_ = pairs_.data() + static_cast<std::size_t>(from) * static_cast<std::size_t>(slots_);
    lines.revision_ = r.revision;
    lines.weather_ = r.weather;
    // A copy, not a reference: if clear() later restarts this row for a moved eye, the new pairs
    // no longer match this view.
    lines.generation_ = r.generation;
    lines.slots_ = slots_;
    return lines;
}

int sight_pair_memo::eye_lines::known(const terrain_grid& grid, int to, const world_point& target) const
{
    if (!pairs_ || to < 0 || to >= slots_ || revision_ != grid.sight_revision() ||
        weather_ != weather_sight_cost)
        return -1;
    int x1, z1;
    grid.cell_of(target, x1, z1);
    const pair& p = pairs_[static_cast<std::size_t>(to)];
    if (p.generation != generation_ || p.y1 != sight_detail::eighths(target.y) ||
        p.x1 != static_cast<std::uint16_t>(x1) || p.z1 != static_cast<std::uint16_t>(z1))
        return -1;
    return p.clear ? 1 : 0;
}

// Each result sets at most one output: `distance` when blocked, `obscuration` when clear, and
// neither on an empty grid.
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
    // Done before the blocked test, so thresholds reached ahead of the stop are reported too.
    // Entries from w.points up to 2 keep the caller's values.
    for (int k = 0; k < w.points; ++k)
        distances[static_cast<std::size_t>(k)] = cell_distance(x0, z0, w.point_x[k], w.point_z[k]);
    if (!w.blocked) return true;
    const float d = cell_distance(x0, z0, w.stop_x, w.stop_z);
    distances[3] = d;
    // The exact comparison works because equal cells give exactly 0 and different cells at least
    // 1.
    return d == 0.0f;
}
