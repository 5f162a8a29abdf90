#pragma once
// The battle's terrain cells: one 32-bit word per 2.5-unit cell, built once at
// set-up from the world's heights and terrain-logic grid and the element
// table, then marked during the battle (smoke, fire blocking, the path grid's
// reservation and occupancy bits).
//
// Cell word: bits 0-6 element type, 7 blocked, 8-11 "a neighbour is not
// passable" for movement classes 4, 3, 2, 0, 12-13 smoke density, 14
// reserved destination, 15 occupied, 16-31 ground height in eighths.
// Cell (x, z) has index x * W + z; the grid is always square (grid_size_error).
//
// Call order: set_dimensions, build_cells; release (or destruction) frees.
//
// Sight revision: a number, unique across all grids of the process, that
// changes whenever what a sight line reads (dimensions, heights, element types,
// smoke, the element lookup) may have changed; sight lines are remembered under
// it. The grid's own writers renew it; whoever writes element, smoke or height
// bits through cells() calls sight_cells_changed() afterwards (the blocked,
// reserved and occupied bits are never read by a sight line).

#include <array>
#include <cstdint>
#include <vector>

#include "scenario/data_bases.h"
#include "scenario/world_point.h"
#include "sim/terrain_source.h"

using terrain_cell = std::uint32_t;

namespace cell_bits
{
inline constexpr terrain_cell kElement = 0x7F;
inline constexpr terrain_cell kBlocked = 1u << 7;
inline constexpr terrain_cell kClass4 = 1u << 8, kClass3 = 1u << 9, kClass2 = 1u << 10, kClass0 = 1u << 11;
inline constexpr int kSmokeShift = 12;
inline constexpr terrain_cell kSmoke = 3u << kSmokeShift;
inline constexpr terrain_cell kReserved = 1u << 14;
inline constexpr terrain_cell kOccupied = 1u << 15;
inline constexpr int kHeightShift = 16;
}  // namespace cell_bits

// The element-row words the grids read, copied per element type (0-127) so a
// walk reads one small record instead of a 160-byte row. Types past the
// table's rows read as all zero.
struct element_info
{
    std::int32_t height = 0;
    std::int32_t flags = 0;
    std::array<std::int32_t, 4> sight_cost{};
    std::array<std::int32_t, 3> stance_move{};  // words 24-26
    std::array<std::int32_t, 5> passable{};     // words 27-31
    std::int32_t word10 = 0, word14 = 0;
};
using element_lookup = std::array<element_info, 128>;
element_lookup make_element_lookup(const element_table* table);
// Reads "3d_elements.txt" into the program's element table; false when the reader fails.
bool load_element_table();

struct grid_square
{
    int x0 = 0, x1 = 0, z0 = 0, z1 = 0;
};

class terrain_grid
{
public:
    static constexpr int kFootprintCapacity = 900;
    static constexpr int kVerticalCells = 80;

    // Takes W and H from the logic grid; returns W x H, or 0 (grid left empty)
    // when grid_size_error refuses the size.
    int set_dimensions(const terrain_source& world);
    // Fills every cell from the world and the element table (null: no elements).
    // Needs set_dimensions first; false when it refused the size.
    bool build_cells(const terrain_source& world, const element_table* elements);
    void release();

    std::uint64_t sight_revision() const { return sight_revision_; }
    void sight_cells_changed();

    bool neighbours_passable(int x, int z, int movementClass) const;
    // Direction 0: -W, 1: -W+1, 2: +1, ... 7: -W-1; others the cell itself. No bounds check.
    int neighbour_cell(int cell, int direction) const;
    grid_square square_bounds(int x, int z, int r) const;
    // Writes A x B cell indices into footprint() and returns how many; every
    // index lies inside the grid. Mode 1 stretches or turns the square by direction.
    int footprint_cells(const world_point& p, int size, int mode, int direction);
    const std::array<std::int32_t, kFootprintCapacity>& footprint() const { return scratch_; }

    void add_smoke(const world_point& p, int radiusUnits);
    void clear_smoke(const world_point& p, int radiusCells);
    void mark_blocked(const world_point& p, float radiusUnits, bool set);
    // Grid position clamped to [0, W-1], [0, 79], [0, H-1].
    void clamp_to_grid(float (&v)[3]) const;

    // Cell of a world point, truncated toward zero, then clamped into the grid.
    void cell_of(const world_point& p, int& x, int& z) const;
    int cell_index(int x, int z) const { return x * width_ + z; }
    bool inside(int x, int z) const { return x >= 0 && z >= 0 && x < width_ && z < depth_; }

    int width() const { return width_; }
    int depth() const { return depth_; }
    int cell_count() const { return cell_count_; }
    world_point origin() const { return origin_; }
    const std::vector<terrain_cell>& cells() const { return cells_; }
    std::vector<terrain_cell>& cells() { return cells_; }
    terrain_cell cell(int x, int z) const { return cells_[static_cast<std::size_t>(cell_index(x, z))]; }
    const std::vector<std::int32_t>& row_table() const { return rows_; }
    const element_lookup& elements() const { return elements_; }
    const element_info& element_of(terrain_cell c) const { return elements_[c & cell_bits::kElement]; }
    // The logic grid's type byte per cell as built (the path grid copies it).
    const std::vector<std::uint8_t>& logic_types() const { return types_; }
    // Centre of cell (x, z) at the ground height the build sampled there.
    world_point cell_centre(int x, int z) const;
    float centre_height(int x, int z) const { return heights_[static_cast<std::size_t>(cell_index(x, z))]; }

private:
    int add_density(int cell, int times);
    std::array<std::int32_t, kFootprintCapacity> scratch_{};
    std::vector<std::int32_t> rows_;
    int width_ = 0, depth_ = 0;
    float widthF_ = 0.0f, depthF_ = 0.0f;
    int cell_count_ = 0;
    world_point origin_{};
    std::vector<terrain_cell> cells_;
    std::vector<float> heights_;
    std::vector<std::uint8_t> types_;
    element_lookup elements_{};
    std::uint64_t sight_revision_ = 0;
};
