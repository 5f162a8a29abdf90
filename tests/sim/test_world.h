/*
 * Gives the grid tests a small world they can shape by hand and the element table that goes with
 * it. A test sizes a test_world, writes type bytes with set and may replace the height function,
 * origin or land flag. make_grid then passes world and table to a terrain_grid, setting the
 * dimensions before the cells are built.
 */
#pragma once
// In-memory worlds for the grid tests: a logic grid of type bytes and a
// height function, plus a small element table written in code.

#include <functional>
#include <vector>

#include "scenario/data_bases.h"
#include "sim/terrain_grid.h"
#include "sim/terrain_source.h"

struct test_world : terrain_source
{
    int w = 16, h = 16;
    world_point o{};
    bool land = true;
    // Flat ground at 0 until a test assigns its own function; an empty one would make
    // ground_height throw.
    std::function<float(float, float)> height = [](float, float) { return 0.0f; };
    std::vector<std::uint8_t> types;

    // The byte array is sized once here, so changing w or h afterwards would leave it at the old
    // size.
    test_world(int width, int depth) : w(width), h(depth), types(static_cast<std::size_t>(width * depth), 0)
    {
    }
    int logic_width() const override { return w; }
    int logic_depth() const override { return h; }
    world_point origin() const override { return o; }
    bool has_land() const override { return land; }
    float ground_height(float x, float z) const override { return height(x, z); }
    std::uint8_t logic_type(int x, int z) const override
    {
        // Cells of one x lie together: with h = 16, cell (2, 3) is byte 35. set uses the same
        // formula, and neither checks its range.
        return types[static_cast<std::size_t>(x * h + z)];
    }
    void set(int x, int z, std::uint8_t t) { types[static_cast<std::size_t>(x * h + z)] = t; }
};

// Element rows: 0 open, 1 wall (opaque), 2 opaque house wall, 3 floor,
// 4 brush (cost 100 in every band), 5 low wall (height 16, flag 4),
// 6 impassable water, 17 trench.
inline element_table make_elements()
{
    element_table t;
    t.count = 18;
    for (int i = 0; i < t.count; ++i)
    {
        element_row& r = t.rows[static_cast<std::size_t>(i)];
        // Every row starts with 100 in these words; the wall and water rows zero them below, and
        // the low wall halves the first three.
        for (int k = 24; k <= 31; ++k) r.word[k] = 100;
    }
    auto& wall = t.rows[1].word;
    wall[element_row::kHeight] = 40;
    wall[element_row::kFlags] = element_row::kFlagBlocksSight;
    for (int k = 24; k <= 31; ++k) wall[k] = 0;
    auto& house = t.rows[2].word;
    house[element_row::kHeight] = 80;
    house[element_row::kFlags] = element_row::kFlagBlocksSight;
    t.rows[3].word[element_row::kFlags] = element_row::kFlagBuildingFloor;
    auto& brush = t.rows[4].word;
    brush[element_row::kHeight] = 100;
    for (int k = 17; k <= 20; ++k) brush[k] = 100;
    brush[element_row::kFlags] = element_row::kFlagFlammable;
    brush[10] = 40;
    brush[14] = 8;
    auto& low = t.rows[5].word;
    low[element_row::kHeight] = 16;
    low[element_row::kFlags] = element_row::kFlagLowWall;
    low[24] = low[25] = low[26] = 50;
    auto& water = t.rows[6].word;
    for (int k = 24; k <= 31; ++k) water[k] = 0;
    t.rows[17].word[element_row::kHeight] = -8;
    return t;
}

inline terrain_grid make_grid(const terrain_source& world, const element_table& elements)
{
    terrain_grid g;
    g.set_dimensions(world);
    g.build_cells(world, &elements);
    return g;
}
