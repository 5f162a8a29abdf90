#pragma once
// What the battle grids read of the loaded world: the terrain-logic grid
// (its size, origin and one type byte per cell) and the land's height field.
// Battle set-up passes an adapter over the world's height field and logic
// grid; tests pass an in-memory flat or ramp world.

#include <cstdint>
#include <string>

#include "scenario/world_point.h"

class terrain_source
{
public:
    virtual ~terrain_source() = default;
    // Cells across x and along z of the terrain-logic grid.
    virtual int logic_width() const = 0;
    virtual int logic_depth() const = 0;
    // World position of the grid's corner (cell (0, 0) starts here).
    virtual world_point origin() const = 0;
    // False when no land is loaded: every cell then stands at the default height.
    virtual bool has_land() const = 0;
    // Ground height at a world position inside the field.
    virtual float ground_height(float x, float z) const = 0;
    // The logic grid's type byte of cell (x, z): bits 0-6 the element row, 128 and above blocked.
    virtual std::uint8_t logic_type(int x, int z) const = 0;
};

// Battle grids index cells x * W + z, so only square worlds work, and the
// route search's tables bound the size. Sizes allowed: 8 to kMaxGridCells.
inline constexpr int kMinGridCells = 8;
inline constexpr int kMaxGridCells = 2048;

// Empty when a world of W x H cells can carry a battle, else the message to show.
std::string grid_size_error(int width, int depth);
