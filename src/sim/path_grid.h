#pragma once
// The path grid: per terrain cell the movement classes that cannot stand
// there, the element type and the unit standing on it, plus the occupancy
// protocol (bit 14 reserved destination, bit 15 occupied, kept in the
// terrain cells). A man marks one cell, a gun or vehicle the 3 x 3 block
// around its cell (clipped to the grid), a crew member nothing.
//
// The grid keeps a pointer to the terrain grid it was built over; that grid
// must outlive it (or be rebuilt together with it).

#include <cstdint>
#include <span>
#include <vector>

#include "scenario/world_point.h"
#include "sim/terrain_grid.h"

struct path_cell
{
    std::uint8_t mask = 0;  // bit k: movement class k cannot stand here
    std::uint8_t type = 0;  // the logic grid's element type
    std::int16_t occupant = -1;
};
static_assert(sizeof(path_cell) == 4);

// What the grid reads of a unit: its slot, kind (0 man, 1 gun, 2 vehicle),
// crew flag, its vehicle's movement class (vehicle row word 33) and stance
// (0 prone, 1 crouch, 2 stand).
struct route_unit
{
    int slot = -1;
    int kind = 0;
    bool crew = false;
    int movement_class = 0;
    int stance = 2;
};

// A unit as the occupancy refresh sees it; pending_arrival is set on the way out.
struct occupancy_unit
{
    route_unit unit;
    int condition = 0;
    bool out_of_action = false;
    bool moving = false;  // the running action or one of the first two queued ones is a move
    int cell = -1;
    int destination_cell = -1;
    bool pending_arrival = false;
};
// A unit found standing on an occupied cell: it goes to cover at once.
struct cover_move_request
{
    int slot = -1;
    int posture = 1;  // 2 prone, 1 crouch, 0 stand
};

class path_grid
{
public:
    // Builds over a terrain grid whose cells are built; false (grid empty) when it has none.
    bool build(terrain_grid& terrain);
    void release();

    void reserve_destination(int cell, const route_unit& unit);
    void release_destination(int cell, const route_unit& unit);
    void occupy_cell(int cell, const route_unit& unit);
    void vacate_cell(int cell, const route_unit& unit);
    // Index of the cell holding a world point, -1 outside the grid.
    int cell_index_at(const world_point& p) const;
    // Cost of stepping onto (x, z) for `routed`, -1 when it cannot.
    int step_cost(int x, int z) const;
    // For a routed man: the cost of a cell of element `el` that carries none of
    // the reserved, occupied and blocked marks (-1 when he cannot stand there).
    int man_step_cost(const element_info& el) const;
    // Drops every mark and sets them again from the units (in slot order).
    // Returns the units that must move to cover, in slot order.
    std::vector<cover_move_request> refresh_occupancy(std::span<occupancy_unit> units);

    route_unit routed;

    int width() const { return width_; }
    int depth() const { return depth_; }
    bool empty() const { return cells_.empty(); }
    const path_cell& cell(int index) const { return cells_[static_cast<std::size_t>(index)]; }
    const std::vector<std::int32_t>& row_table() const { return rows_; }
    terrain_grid* terrain() const { return terrain_; }

private:
    template <class F>
    void for_footprint(int cell, const route_unit& unit, F&& f);
    terrain_grid* terrain_ = nullptr;
    std::vector<std::int32_t> rows_;
    int width_ = 0, depth_ = 0;
    std::vector<path_cell> cells_;
};

// Inline: the route search calls it for every neighbour it visits.
inline int path_grid::step_cost(int x, int z) const
{
    if (cells_.empty() || x < 0 || z < 0 || x >= width_ || z >= depth_) return -1;
    const std::vector<terrain_cell>& t = terrain_->cells();
    const terrain_cell c = t[static_cast<std::size_t>(x * width_ + z)];
    const element_info& el = terrain_->element_of(c);
    if (routed.kind == 1 || routed.kind == 2)
    {
        for (int i = x - 1; i <= x + 1; ++i)
            for (int k = z - 1; k <= z + 1; ++k)
            {
                // A block that leaves the grid is not free.
                if (i < 0 || k < 0 || i >= width_ || k >= depth_) return -1;
                if (t[static_cast<std::size_t>(i * width_ + k)] &
                    (cell_bits::kReserved | cell_bits::kOccupied))
                    return -1;
            }
        if (c & cell_bits::kBlocked) return -1;
        const int m = routed.movement_class;
        const int v = (m >= 0 && m <= 4) ? el.passable[static_cast<std::size_t>(m)] : 0;
        const int cost = 100 - v;
        switch (m)
        {
            case 0:
            case 1:
                return (c & cell_bits::kClass0) ? -1 : cost;
            case 2:
                return (c & cell_bits::kClass2) ? -1 : cost;
            case 3:
                return (c & cell_bits::kClass3) ? -1 : cost;
            case 4:
                return (c & cell_bits::kClass4) ? -1 : cost;
            default:
                return cost;
        }
    }
    if (c & (cell_bits::kReserved | cell_bits::kOccupied | cell_bits::kBlocked)) return -1;
    return man_step_cost(el);
}

inline int path_grid::man_step_cost(const element_info& el) const
{
    const int s = routed.stance;
    const int v = (s >= 0 && s <= 2) ? el.stance_move[static_cast<std::size_t>(s)] : 0;
    if (v == 0) return -1;
    if (!(el.flags & element_row::kFlagLowWall)) return 100 - v;
    return el.height < 13 ? 100 : -150;
}
