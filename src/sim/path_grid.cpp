/*
 * Keeps routing data for each cell (type, blocked directions, occupant) beside a terrain grid that
 * it points to but does not own, and writes the reserved and occupied flags into that terrain's
 * own cells. A successful build has to come first: before it, and after release, footprint changes
 * do nothing and position lookups give -1. Single changes go through for_footprint, while
 * refresh_occupancy wipes both flags and all occupants and sets them again from a unit list.
 */
#include "sim/path_grid.h"

#include <cmath>

bool path_grid::build(terrain_grid& terrain)
{
    // Dropping the old grid first means a build that fails leaves an empty grid, not the previous
    // terrain's data.
    release();
    if (terrain.cell_count() <= 0 || terrain.cells().empty()) return false;
    terrain_ = &terrain;
    width_ = terrain.width();
    depth_ = terrain.depth();
    cells_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(depth_), path_cell{});
    rows_.assign(static_cast<std::size_t>(width_), 0);
    for (int x = 0; x < width_; ++x)
    {
        rows_[static_cast<std::size_t>(x)] = x * width_;
        for (int z = 0; z < depth_; ++z)
        {
            path_cell& c = cells_[static_cast<std::size_t>(x * width_ + z)];
            c.type = terrain.logic_types()[static_cast<std::size_t>(x * width_ + z)];
            // A set bit means blocked: if only directions 1 and 3 are impassable, bits 1 and 3 are
            // set, 2 + 8 = 10.
            for (int k = 0; k < 5; ++k)
                if (!terrain.neighbours_passable(x, z, k)) c.mask |= static_cast<std::uint8_t>(1u << k);
        }
    }
    return true;
}

void path_grid::release()
{
    terrain_ = nullptr;
    rows_.clear();
    cells_.clear();
    width_ = depth_ = 0;
}

// Checks the index for its callers, which then use it unchecked. Crew cover no cells; kinds 1 and
// 2 cover a 3 by 3 block clipped at the edges, so 4 cells in a corner.
template <class F>
void path_grid::for_footprint(int cell, const route_unit& unit, F&& f)
{
    if (unit.crew || cells_.empty() || cell < 0 || cell >= width_ * depth_) return;
    if (unit.kind == 1 || unit.kind == 2)
    {
        const int cx = cell / width_, cz = cell % width_;
        for (int x = cx - 1; x <= cx + 1; ++x)
            for (int z = cz - 1; z <= cz + 1; ++z)
                if (x >= 0 && z >= 0 && x < width_ && z < depth_) f(x * width_ + z);
        return;
    }
    f(cell);
}

void path_grid::reserve_destination(int cell, const route_unit& unit)
{
    for_footprint(cell, unit,
                  [&](int i) { terrain_->cells()[static_cast<std::size_t>(i)] |= cell_bits::kReserved; });
}

void path_grid::release_destination(int cell, const route_unit& unit)
{
    // The flag is one bit without a count, so one release clears it however many units reserved
    // the cell.
    for_footprint(cell, unit,
                  [&](int i) { terrain_->cells()[static_cast<std::size_t>(i)] &= ~cell_bits::kReserved; });
}

void path_grid::occupy_cell(int cell, const route_unit& unit)
{
    for_footprint(cell, unit,
                  [&](int i)
                  {
                      terrain_->cells()[static_cast<std::size_t>(i)] |= cell_bits::kOccupied;
                      cells_[static_cast<std::size_t>(i)].occupant = static_cast<std::int16_t>(unit.slot);
                  });
}

void path_grid::vacate_cell(int cell, const route_unit& unit)
{
    for_footprint(cell, unit,
                  [&](int i)
                  {
                      terrain_->cells()[static_cast<std::size_t>(i)] &= ~cell_bits::kOccupied;
                      cells_[static_cast<std::size_t>(i)].occupant = -1;
                  });
}

int path_grid::cell_index_at(const world_point& p) const
{
    if (cells_.empty()) return -1;
    const world_point o = terrain_->origin();
    const float fx = std::floor((p.x - o.x) * 0.4f), fz = std::floor((p.z - o.z) * 0.4f);
    // Written as a negated test so that NaN also gives -1, and done before the casts, which are
    // undefined for values out of range. With cells 2.5 units wide, an offset of 6 gives 2.4, cell
    // 2.
    if (!(fx >= 0.0f && fz >= 0.0f && fx < static_cast<float>(width_) && fz < static_cast<float>(depth_)))
        return -1;
    return rows_[static_cast<std::size_t>(fx)] + static_cast<int>(fz);
}

// Order in the list matters: the first unit to occupy a cell keeps it, and a later stationary one
// there gets a move request instead.
std::vector<cover_move_request> path_grid::refresh_occupancy(std::span<occupancy_unit> units)
{
    std::vector<cover_move_request> moves;
    if (cells_.empty()) return moves;
    for (path_cell& c : cells_) c.occupant = -1;
    for (terrain_cell& c : terrain_->cells()) c &= ~(cell_bits::kReserved | cell_bits::kOccupied);
    const int count = width_ * depth_;
    for (occupancy_unit& u : units)
    {
        if (u.condition < 1 || u.condition > 3 || u.out_of_action || u.unit.crew) continue;
        const bool onGrid = u.cell >= 0 && u.cell < count;
        const bool taken =
            onGrid && (terrain_->cells()[static_cast<std::size_t>(u.cell)] & cell_bits::kOccupied);
        if (u.moving)
        {
            reserve_destination(u.destination_cell, u.unit);
            // A moving unit on a taken cell still reserves its destination but leaves the occupant
            // alone.
            if (!taken) occupy_cell(u.cell, u.unit);
        }
        else if (taken)
        {
            u.pending_arrival = true;
            moves.push_back({u.unit.slot, u.unit.stance == 0 ? 2 : u.unit.stance == 2 ? 0 : 1});
        }
        else
        {
            occupy_cell(u.cell, u.unit);
        }
    }
    return moves;
}
