#pragma once
// The small fixed world the cover-map cache target reads caches against (the
// seeds write its cache).
#include <cmath>
#include <cstdint>

#include "sim/terrain_grid.h"

namespace fuzz
{

struct CoverWorld : terrain_source
{
    int logic_width() const override { return 12; }
    int logic_depth() const override { return 12; }
    world_point origin() const override { return {}; }
    bool has_land() const override { return true; }
    float ground_height(float x, float z) const override
    {
        return 2.0f + std::sin(x * 0.3f) + std::cos(z * 0.2f);
    }
    std::uint8_t logic_type(int x, int z) const override
    {
        return static_cast<std::uint8_t>((x * 7 + z * 3) % 5 == 0);
    }
};

// Walls of 30 eighths on a fifth of the cells.
inline const terrain_grid& CoverWorldGrid()
{
    static const terrain_grid* grid = []
    {
        static element_table elements;
        elements.count = 2;
        elements.rows[1].word[element_row::kHeight] = 30;
        elements.rows[1].word[element_row::kFlags] = 1;
        auto* g = new terrain_grid;
        const CoverWorld world;
        g->set_dimensions(world);
        g->build_cells(world, &elements);
        return g;
    }();
    return *grid;
}

}  // namespace fuzz
