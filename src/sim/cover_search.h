#pragma once
// The cover search over the battle's grids, as a function over what it reads
// so a test can hand it a small hand-made grid.

#include <vector>

#include "scenario/data_bases.h"
#include "scenario/world_point.h"
#include "sim/cover_map.h"
#include "sim/path_grid.h"
#include "sim/terrain_grid.h"

class soldier;

struct cover_search_input
{
    terrain_grid* grid = nullptr;             // its footprint scratch is written
    const cover_map* cover = nullptr;         // null reads as all 0
    const element_table* elements = nullptr;  // null: no element values, nothing passable
    const path_grid* paths = nullptr;
    int stance = 1;  // 0 prone, 1 crouch, 2 stand
    bool infantry = true;
    int movement_class = 0;  // guns and vehicles
};

// One rand % (i * i) per footprint size i tried, from max(size, 2) to 20,
// stopping at the first size that takes a cell. -1 when none qualifies (the
// point is unchanged); else the point's x and z move to the cell.
int search_cover_cell(const cover_search_input& in, world_point& point, int size, float heading, int mode,
                      int footprintMode);
// The cells that search reads if run now: the free, passable cells of the
// first footprint size that has any. Returns the sector it reads of them.
int cover_search_reads(const cover_search_input& in, const world_point& point, int size, float heading,
                       int footprintMode, std::vector<int>& cells);
// The cells that search may read a little later, whoever then stands on or
// has booked the cells near the point and whatever the man's stance: every
// unblocked cell passable in some stance, of each footprint size from
// max(size, 2) until one holds at least `freeNow` cells the search could take
// now (each man who comes in takes one). Returns the sector, as above.
int cover_search_possible_reads(const cover_search_input& in, const world_point& point, int size,
                                float heading, int freeNow, std::vector<int>& cells);
// A forecast search's last square, in cells (inclusive bounds): the man who
// searches there takes one of its cells before the searches after his.
struct cover_search_square
{
    int x0 = 0, z0 = 0, x1 = -1, z1 = -1;
    bool meets(const cover_search_square& o) const
    {
        return x0 <= o.x1 && o.x0 <= x1 && z0 <= o.z1 && o.z0 <= z1;
    }
};
// The cells that search reads, as far as it can be told now: each footprint
// size's cells the search may take (whoever then stands on them), until one
// holds `found` free cells whose cover scores beside one each for the
// searches `before` it whose squares meet it, as the search stops at the
// first that holds one (each man who comes in takes one). Adds to `cells`;
// `last` gets the square it stopped at. False when it stopped at a size
// whose cover is not computed yet: the scores that tell whether the search
// goes on are not known before.
bool cover_search_forecast_reads(const cover_search_input& in, const world_point& point, int size,
                                 float heading, int mode, int footprintMode, int found,
                                 const std::vector<cover_search_square>& before, std::vector<int>& cells,
                                 cover_search_square* last = nullptr);
// The same for the search the man's move of `orderKind` to `target` makes
// there, in the stance and with the size that move gives him.
bool move_search_forecast_reads(const soldier& s, const world_point& target, int orderKind, int found,
                                std::vector<int>& cells);
// The same for the search placing the man at `target` facing `facing` makes
// (a deployment), in his stance and search size.
bool place_search_forecast_reads(const soldier& s, const world_point& target, float facing,
                                 const std::vector<cover_search_square>& before, std::vector<int>& cells,
                                 cover_search_square* last = nullptr);
