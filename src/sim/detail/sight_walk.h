#pragma once
// The one integer walk behind every sight line; folder-private so the cover
// map's build can run it on its own arrays.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sim/terrain_grid.h"

namespace sight_detail
{

enum class walk_kind
{
    spotting,  // smoke counts, obscuration doubles at each element
    cover,     // no smoke; otherwise as spotting
    trace      // as spotting, with the four thresholds
};

struct walk_end
{
    bool blocked = false;
    int stop_x = 0, stop_z = 0;  // the cell where a blocked walk stopped
    std::int32_t obscuration = 0;
    int points = 0;  // trace: threshold points recorded
    int point_x[3] = {}, point_z[3] = {};
};

// One octant pair of the walk: the major axis is fixed, the cell index is
// stepped directly and the minor step is taken without a branch (its pattern
// follows the line's slope and defeats the branch predictor).
template <walk_kind Kind, bool MajorX>
inline walk_end walk_axis(const terrain_cell* cells, int rowStride, const element_info* elements, int x0,
                          int z0, std::int32_t y0, int n, int m, int sx, int sz, std::int32_t y1,
                          std::int32_t weather, const std::int32_t* thresholds)
{
    walk_end out;
    // 64-bit so that high ground cannot overflow the fixed point.
    std::int64_t h = static_cast<std::int64_t>(y0) * 65536;
    const std::int64_t slope = (static_cast<std::int64_t>(y1 - y0) * 65536) / n;
    const std::ptrdiff_t majorStep = MajorX ? static_cast<std::ptrdiff_t>(sx) * rowStride : sz;
    const std::ptrdiff_t minorStep = MajorX ? sz : static_cast<std::ptrdiff_t>(sx) * rowStride;
    const terrain_cell* p = cells + static_cast<std::ptrdiff_t>(x0) * rowStride + z0;
    int e = n / 2;
    int i = 0, minor = 0;
    std::int32_t obs = 0;
    int state = 0;
    for (; i < n; ++i)
    {
        const terrain_cell c = *p;
        const std::int64_t sight = h / 65536 + ((h >> 15) & 1);
        const std::int64_t clearance = sight - static_cast<std::int64_t>(c >> cell_bits::kHeightShift);
        if (clearance <= 0)
        {
            out.blocked = true;
            break;
        }
        if (i != 0)
        {
            if constexpr (Kind != walk_kind::cover)
                obs += static_cast<std::int32_t>((c & cell_bits::kSmoke) >> cell_bits::kSmokeShift) * 128;
            const element_info& el = elements[c & cell_bits::kElement];
            if (el.height >= clearance)
            {
                if (el.flags & 1)
                {
                    out.blocked = true;
                    break;
                }
                const int band = clearance <= 6 ? 0 : clearance <= 12 ? 1 : clearance <= 16 ? 2 : 3;
                // Wrapping arithmetic: a hostile table cannot make this undefined.
                obs = static_cast<std::int32_t>(2u * static_cast<std::uint32_t>(obs) +
                                                static_cast<std::uint32_t>(el.sight_cost[band]));
            }
        }
        obs =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(obs) + static_cast<std::uint32_t>(weather));
        if constexpr (Kind == walk_kind::trace)
        {
            const int x = x0 + sx * (MajorX ? i : minor), z = z0 + sz * (MajorX ? minor : i);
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
            if (state == 3 && obs >= thresholds[3]) stop = true;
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
        p += majorStep;
        e += m;
        // All ones when the minor axis steps.
        const int carry = -static_cast<int>(e >= n);
        e -= n & carry;
        p += minorStep & static_cast<std::ptrdiff_t>(carry);
        minor -= carry;
    }
    out.obscuration = obs;
    out.stop_x = x0 + sx * (MajorX ? i : minor);
    out.stop_z = z0 + sz * (MajorX ? minor : i);
    return out;
}

// Cells and heights in eighths must already lie inside the grid. The end cell
// is never examined.
template <walk_kind Kind>
inline walk_end walk(const terrain_cell* cells, int rowStride, const element_info* elements, int x0, int z0,
                     std::int32_t y0, int x1, int z1, std::int32_t y1, std::int32_t weather,
                     const std::int32_t* thresholds = nullptr)
{
    const int dx = std::abs(x1 - x0), dz = std::abs(z1 - z0);
    const int sx = x1 >= x0 ? 1 : -1, sz = z1 >= z0 ? 1 : -1;
    if (dx > dz)
        return walk_axis<Kind, true>(cells, rowStride, elements, x0, z0, y0, dx, dz, sx, sz, y1, weather,
                                     thresholds);
    if (dz == 0) return walk_end{};
    return walk_axis<Kind, false>(cells, rowStride, elements, x0, z0, y0, dz, dx, sx, sz, y1, weather,
                                  thresholds);
}

// Height in eighths of a world y, truncated toward zero and kept in range.
inline std::int32_t eighths(float y)
{
    const float v = y * 8.0f;
    if (!(v > -1.0e9f)) return -1000000000;
    if (v > 1.0e9f) return 1000000000;
    return static_cast<std::int32_t>(v);
}

}  // namespace sight_detail
