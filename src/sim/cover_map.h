#pragma once
// The cover map: per terrain cell and each of 8 compass sectors, the share of
// sight lines from a man standing there (ground + 1.5) to every cell outside
// his 3 x 3 neighbourhood that the ground or elements block, and their mean
// blocking distance; plus a 24-byte summary per 4 x 4 block.
//
// Building casts about (W x H)^2 lines, so the result is cached in a ".cov"
// file beside the world: a header of ours (magic, version, W, H, a key of the
// ground and the element table), the cells, then the row table. A cache whose
// header, size or row table does not match this world is rebuilt. The build
// is a pure function of the terrain grid, so columns run on several threads;
// the bytes are the same whatever the thread count.
//
// Sector s: 0 looks along -Z, 2 along +X, 4 along +Z, 6 along -X; sector 0
// holds headings up to pi/8 or from 15 pi/8 on, sector k those in
// (k pi/4 - pi/8, k pi/4 + pi/8].

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/terrain_grid.h"

using cover_cell = std::array<std::uint8_t, 16>;
using cover_block = std::array<std::uint8_t, 24>;

// Sector of the line from a cell to the cell (dx, dz) away.
int cover_sector(int dx, int dz);
// A sector's two bytes: blocked share x 255 and mean blocking distance in
// cells (at most 255). Distances are summed in units of 2^-23 cells.
std::array<std::uint8_t, 2> cover_sector_bytes(int lines, int blocked, std::int64_t scaledDistanceSum);

// The plain build, one line at a time through cover_sight_line (tests compare with it).
std::vector<cover_cell> build_cover_cells_reference(const terrain_grid& grid);
// One cell of the plain build.
cover_cell cover_cell_reference(const terrain_grid& grid, int x, int z);

// How the fast build walks. `reuse` keeps the stops of earlier walks from the
// same eye and answers later lines through the same first cells without
// walking. `sweep` groups the lines from one eye by the cells they cross
// (which depend only on the ratio of their minor to major length), walks
// each group once for all slopes together and reads every line's stop off
// that walk; it pays on wide worlds, where a class holds many lines, and
// costs more than it saves on small ones. `automatic` picks by width. Both
// shortcuts need every eye at a height >= 0 and walk plainly otherwise.
// Every method gives the same bytes.
enum class cover_method
{
    automatic,
    plain,
    reuse,
    sweep
};
inline constexpr int kCoverSweepFromWidth = 288;

// The fast build on `threads` threads (at least 1); the same bytes.
std::vector<cover_cell> build_cover_cells(const terrain_grid& grid, int threads,
                                          cover_method method = cover_method::automatic);
// Only columns [x0, x1) of `out` (sized W x H) are computed: for progress and measuring.
void build_cover_columns(const terrain_grid& grid, int x0, int x1, int threads, std::vector<cover_cell>& out,
                         cover_method method = cover_method::automatic);
// Blocks of (W / 4) x (H / 4); the leftover edge cells belong to none.
std::vector<cover_block> build_cover_blocks(const terrain_grid& grid, const std::vector<cover_cell>& cells);
// The cache key of a grid: its size, origin, cell words, eye heights and element rows.
std::uint64_t cover_key(const terrain_grid& grid);

inline constexpr std::uint32_t kCoverFileVersion = 1;
inline constexpr std::size_t kCoverHeaderSize = 24;

class cover_map
{
public:
    // Sizes the arrays for the grid; false when the grid is empty.
    bool allocate(const terrain_grid& grid);
    // Reads "<worldName>.cov" (worldName: the world file's path without its
    // extension) when it matches the grid, else builds on `threads` threads and
    // writes it (replacing the old file; a write failure is not reported).
    // Returns true when the cache was used.
    bool load_or_build(const terrain_grid& grid, const std::string& worldName, int threads);
    void release();

    const std::vector<cover_cell>& cells() const { return cells_; }
    const std::vector<cover_block>& blocks() const { return blocks_; }
    const std::vector<std::int32_t>& row_table() const { return rows_; }

    // The whole ".cov" file for these cells.
    static std::vector<std::uint8_t> file_bytes(const terrain_grid& grid,
                                                const std::vector<cover_cell>& cells);
    // The cells from file bytes, or false (cells untouched) when they do not fit the grid.
    static bool parse_file(const terrain_grid& grid, const std::vector<std::uint8_t>& bytes,
                           std::vector<cover_cell>& cells);

private:
    std::vector<cover_cell> cells_;
    std::vector<cover_block> blocks_;
    std::vector<std::int32_t> rows_;
};
