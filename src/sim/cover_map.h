#pragma once
// The cover map: per terrain cell and each of 8 compass sectors, the share of
// sight lines from a man standing there (ground + 1.5) to every cell outside
// his 3 x 3 neighbourhood that the ground or elements block, and their mean
// blocking distance; plus a 24-byte summary per 4 x 4 block.
//
// Every cell's bytes are a pure function of the ground and the elements as
// they were when the map was set up, so a cell may be computed by any thread,
// at any time, even twice: the bytes are the same. A battle therefore starts
// with the map unbuilt (or read from its cache file): the first read of a
// missing cell computes it on the reading thread, while worker threads fill
// in the rest. Both machines of a network game read the same bytes whatever
// was computed first.
//
// The cache file, "<world>.cov" beside the world file, is the cells in cell
// index order (16 bytes each), then the row table (W 32-bit values x * W),
// then a trailer of ours with the key the file was built for. A file with no
// trailer is taken as it is; one whose trailer does not fit this world is
// rebuilt. It is written (replacing the old file) once every cell is done.
//
// Sector s: 0 looks along -Z, 2 along +X, 4 along +Z, 6 along -X; sector 0
// holds headings up to pi/8 or from 15 pi/8 on, sector k those in
// (k pi/4 - pi/8, k pi/4 + pi/8].

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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
// that walk; its cost per eye is nearly fixed, so it pays on wide worlds and
// costs more than it saves on small ones. `automatic` takes the sweep from
// kCoverSweepFromWidth on, or from kCoverSweepFromWidthCrowded where at least
// one cell in kCoverCrowdedOneIn holds an element: measured per cell, the
// sweep overtakes the plain walk at about 180 cells on ground crowded with
// walls, houses and brush (9 % of the cells), and at about 250 on open
// rolling ground. `reuse` needs every eye at a height >= 0 and walks plainly
// otherwise; the sweep walks the lines to targets below 0 plainly. Every
// method gives the same bytes.
enum class cover_method
{
    automatic,
    plain,
    reuse,
    sweep
};
inline constexpr int kCoverSweepFromWidth = 256;
inline constexpr int kCoverSweepFromWidthCrowded = 184;
inline constexpr int kCoverCrowdedOneIn = 20;
// What `automatic` takes on this grid: plain or sweep.
cover_method cover_automatic_method(const terrain_grid& grid);
// Tests: `automatic` sweeps square grids from this width on, whatever their
// ground (a small world then has its cells computed in eighths, as a wide
// one); -1 goes back to the widths above.
void set_cover_sweep_from_width(int width);
// Tests: the sums of cells begun by sector reads are first swept for cells
// stored since once this many are kept (-1: the game's 16,384).
void set_cover_partial_sweep_from(int cells);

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

// The file: cells, row table, then the trailer: "HBCV", the layout version,
// W, H (32-bit each), the key (64-bit) and a checksum of the cells and the
// row table (32-bit). All little-endian.
inline constexpr std::uint32_t kCoverFileVersion = 2;
inline constexpr std::size_t kCoverTrailerSize = 28;

// Worker threads a battle's cover map fills in with: all cores but two (at
// least one), leaving a core each to the battle and the drawing, unless set
// otherwise (tests; -1 goes back to that). The workers run at the lowest
// priority the system gives, below the game's threads, but for the time the
// battle's thread waits for them (cover_map::set_workers_urgent): then they
// share the cores with the rest of the machine.
int cover_worker_count();
void set_cover_worker_count(int workers);
// Maps allocated from now on keep the order their cells were stored in, by
// any thread (tests of the order of work); off by default.
void keep_cover_store_order(bool keep);
// Tests: thread starts after the next `starts` fail as they do when the
// system has no threads left; -1 lifts the limit.
void limit_cover_thread_starts(int starts);
// Tests: while on, a worker that has claimed a cell holds it without
// computing it (as one starved of CPU does), for at most 30 s; off lets it go on.
void hold_cover_workers(bool hold);
// Tests: as hold_cover_workers, for that one cell alone (the others are
// computed); a cell below 0 lets every worker go on.
void hold_cover_workers_on(int cell);
// Tests: while on, a worker that has stored a cell waits before counting it
// (as one starved of CPU between the two may), for at most 30 s.
void hold_cover_worker_counts(bool hold);
// Tests: sweepers made from now on take their slopes without vector
// instructions (as on processors that lack them); false goes back.
void use_plain_cover_slopes(bool plain);

// One cell's computation, set up once for a grid (it keeps its own copy of
// the ground and elements) and shared by every thread that computes.
class cover_engine;
struct cover_scratch;

class cover_map
{
public:
    cover_map();
    ~cover_map();
    cover_map(const cover_map&) = delete;
    cover_map& operator=(const cover_map&) = delete;

    // Sizes the arrays for the grid (every cell missing); false when the grid is empty.
    bool allocate(const terrain_grid& grid);
    // Reads "<worldName>.cov" (worldName: the world file's path without its
    // extension) when it fits the grid: every cell is then done, and true is
    // returned. Otherwise the map is set up to compute its cells from the
    // grid as it is now (later marks on the grid do not matter), on demand
    // and on `workers` background threads (0: on demand only); the file is
    // written by save_when_complete once all are done. Call after allocate.
    bool load_or_build(const terrain_grid& grid, const std::string& worldName, int workers);
    // Stops and joins the workers, then frees everything (no file is written).
    void release();

    // The cell's bytes. A cell not done yet is computed on the calling
    // thread, even one a worker is computing right now (the bytes are the
    // same, and whichever finishes first stores them): a read never waits
    // for a worker, which may be starved by the rest of the machine.
    // Calls from one thread at a time (the simulation's); workers run beside it.
    cover_cell cell(int index) const;
    // Makes sure the cells are done before the calling thread reads them:
    // the missing ones are computed here first, then those still in a
    // worker's hands. Indices outside the map are passed over.
    void ensure(const int* indices, int count) const;
    // Before the battle's clock runs: computes the missing cells among
    // `indices` on this thread and the workers (which take them before
    // anything else, in the list's order) and returns once all are done, or
    // at `deadline`, leaving the rest first in the workers' hands. A cell a
    // worker still holds at the end is computed here too, never waited for.
    // `progress(done, total)` is called after each cell this thread computes.
    // Not counted in cells_computed_here. The first `atLeast` cells this
    // thread can claim are computed whatever the deadline, so that a caller
    // slicing the work always gets on.
    void prepare(
        const std::vector<int>& indices, const std::function<void(int, int)>& progress,
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max(),
        int atLeast = 0) const;
    // Sector `sector` (0-7) of a cell: the two bytes cell(index) holds at
    // 2 * sector. A cell not done yet gets only the lines of that sector
    // computed on the calling thread (on a wide world a quarter of its work);
    // its other lines wait for a later read, the idle work or a worker. The
    // bytes are the same whoever computes what. From the reading thread.
    std::array<std::uint8_t, 2> sector_bytes(int index, int sector) const;
    // Makes sure sector `sector` of each cell can be read, as ensure does for whole cells.
    void ensure_sector(const int* indices, int count, int sector) const;
    // Sector `sector` of the cell is read without computing anything.
    bool sector_ready(int index, int sector) const;
    // The reading thread computes one more part of sector `sector` of the
    // cell (on a wide world an eighth of its lines; counted in
    // cell_parts_computed); false when the sector was ready already.
    bool advance_sector(int index, int sector) const;
    // Parts of cells the reading thread computed on reading a sector (measuring).
    int sector_parts_computed() const { return sectorParts_; }
    // Eighths of cells the reading thread computed on reading them, whole
    // cells counting eight (measuring).
    int read_eighths_computed() const { return computedHere_ * 8 + sectorParts_; }
    // Begun cells' sums looked at by the sweeps that drop those of cells
    // stored since (measuring, tests).
    std::int64_t partial_sums_swept() const { return partialSwept_; }
    // The block's bytes, from its 16 cells (computed when missing).
    const cover_block& block(int index) const;
    int cell_count() const { return count_; }
    int block_count() const { return static_cast<int>(blocks_.size()); }
    // Cells done so far by any thread; complete() once all are.
    int cells_done() const { return done_.load(std::memory_order_acquire); }
    bool complete() const
    {
        return count_ > 0 && (cells_done() == count_ || finished_.load(std::memory_order_acquire));
    }
    bool cell_ready(int index) const;
    // A worker is computing the cell right now (measuring and tests).
    bool cell_in_hand(int index) const;
    // Cells the reading thread had to compute itself, and those of them a
    // worker was computing at the same time (measuring).
    int cells_computed_here() const { return computedHere_; }
    int cells_taken_from_workers() const { return takenFromWorkers_; }
    // The cells in the order they were stored, when keep_cover_store_order
    // was on at allocate; else empty.
    std::vector<int> store_order() const;

    // Asks the workers to do the cells within `radius` cells of (x, z) before
    // the rest; the newest request first. Nothing changes but their order.
    void prefer(int x, int z, int radius) const;
    // Cells a read is known to come to soon (an order's first searches,
    // the halts where the men stop): the workers take them before every
    // other request, the oldest first, as their reads come in that order;
    // `now`: before those too (the battle's thread reads them next).
    // Nothing changes but the workers' order.
    void prefer_cells(const std::vector<int>& indices, bool now = false) const;
    // The reading thread takes up to `most` cells off those lists itself,
    // in the workers' order: what it reads soon gets done even while the
    // workers get no core. Nothing changes but who computes the cells.
    // Returns how many it computed (counted in cells_computed_ahead).
    int compute_ahead(int most) const;
    // The first `most` cells still missing on the lists prefer_cells feeds, in
    // the order the workers take them; the ones done are dropped from the
    // lists' front on the way. Nothing else changes.
    std::vector<int> cells_asked_soon(int most) const;
    int cells_computed_ahead() const { return computedAhead_; }
    // The workers run in the idle class, where a busy machine may give them
    // no core for seconds. While the reading thread waits for cells (a turn
    // held for them, or due to be), they are urgent: they run in the normal
    // class, sharing the cores with the rest of the machine. From the reading
    // thread; harmless without workers.
    void set_workers_urgent(bool urgent) const;
    bool workers_urgent() const;
    // Workers running in the idle class now (tests).
    int workers_in_idle_class() const;
    // The reading thread works on the missing cells among `indices`, in the
    // list's order, those no worker holds first (claimed, so that no worker
    // takes one up beside it; one dropped from a later list goes back to
    // them), a part of a cell at a time (on a wide world an eighth of
    // its lines), until none is missing or `deadline` has passed; at least
    // one part per call, so that a caller slicing the work always gets on. A
    // cell begun is carried on at the next call; the workers take the cells
    // first meanwhile. Computed cells count in cells_computed_ahead. Returns
    // how many of them are still missing. Nothing changes but who computes
    // the cells and when: the bytes are those cell() gives. Without
    // `pointWorkers` the list leaves the workers' order alone (idle work that
    // picks its own cells; they pass over the one claimed here).
    int advance(const std::vector<int>& indices, std::chrono::steady_clock::time_point deadline,
                bool pointWorkers = true) const;
    // The cell advance has begun and not stored yet, or -1: a caller that
    // keeps it in its next list loses none of the parts done.
    int cell_begun() const;
    // Parts of cells advance has computed (measuring and tests).
    int cell_parts_computed() const { return partsComputed_; }
    // Computes every missing cell, on this thread and the workers, and
    // returns once all are done (a tool or test that wants the whole map now).
    void finish() const;
    // Writes the cache file once, when every cell is done; true when it was
    // written by this call. From the thread that calls cell().
    bool save_when_complete();

    // W 32-bit row starts: x * W, or what a cache file without trailer held.
    const std::vector<std::int32_t>& row_table() const { return rows_; }
    // Every cell, in index order (computes the missing ones first).
    std::vector<cover_cell> cells() const;

    // The whole ".cov" file for these cells.
    static std::vector<std::uint8_t> file_bytes(const terrain_grid& grid,
                                                const std::vector<cover_cell>& cells);
    // The cells (and the row table) from file bytes, or false (both untouched)
    // when they do not fit the grid: shorter than cells and row table, our
    // trailer for another world or layout, or a damaged file of ours.
    static bool parse_file(const terrain_grid& grid, const std::vector<std::uint8_t>& bytes,
                           std::vector<cover_cell>& cells, std::vector<std::int32_t>& rows);

private:
    struct workers;
    bool publish(int index, const cover_cell& bytes, bool worker = false) const;
    void store_cell(int index, const cover_cell& bytes) const;
    cover_cell load_cell(int index) const;
    // Every cell's stored bytes, in index order.
    std::vector<cover_cell> stored_cells() const;
    // Claims a missing cell, computes and stores it with `scratch`: false
    // when another thread had claimed or finished it.
    bool claim_and_compute(int index, cover_scratch& scratch) const;
    // The reading thread computes a cell not done yet, claimed or not, and
    // returns its bytes; counted and the hook called.
    cover_cell compute_here(int index) const;
    void start_workers(int count);

    int count_ = 0, width_ = 0, depth_ = 0;
    std::string path_;
    std::uint64_t key_ = 0;  // of the grid the cells are computed from
    bool saved_ = false;
    // Two words a cell. Whoever computes a cell stores its words and then
    // marks it done; two threads computing one cell store the same words.
    // Readers take them after seeing the state done (acquire).
    mutable std::unique_ptr<std::atomic<std::uint64_t>[]> words_;
    mutable std::unique_ptr<std::atomic<std::uint8_t>[]> state_;
    mutable std::atomic<int> done_{0};
    // finish() saw every cell done: the count may lag behind a worker that has
    // marked its cell done and not yet counted it.
    mutable std::atomic<bool> finished_{false};
    mutable int computedHere_ = 0, takenFromWorkers_ = 0, computedAhead_ = 0, partsComputed_ = 0;
    mutable int sectorParts_ = 0;
    mutable std::int64_t partialSwept_ = 0;
    struct partial;
    mutable std::unique_ptr<partial> partial_;  // advance's cell begun, the reading thread's
    // Cells the reading thread has computed some octants of, with their sums so far.
    struct octant_sums;
    mutable std::unique_ptr<octant_sums> octants_;
    // Computes up to `most` of the octants among `want` the cell still lacks
    // on the reading thread; stores the cell once all eight are in (`stored`:
    // by this call). Returns how many were computed.
    int add_octants_here(int index, std::uint8_t want, int most, bool& stored) const;
    mutable std::vector<int> missing_;  // ensure's list, the reading thread's
    struct store_log;
    std::unique_ptr<store_log> storeLog_;
    std::vector<std::int32_t> rows_;
    // Blocks are the reading thread's own.
    mutable std::vector<cover_block> blocks_;
    mutable std::vector<std::uint8_t> block_done_;
    std::vector<std::uint8_t> block_words_;  // element values 10 and 14 per block (bytes 18, 19)
    std::unique_ptr<const cover_engine> engine_;
    mutable std::unique_ptr<struct cover_scratch> scratch_;  // the reading thread's
    mutable std::unique_ptr<workers> workers_;
};
