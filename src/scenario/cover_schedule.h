#pragma once
// The cover a battle's turns read, computed ahead of them: the one place
// that knows what the cover map (sim/cover_map.h) must have ready when.
// A turn of a battle whose map is still filling in waits until the cover
// its men may read in it is computed (the halts and moves its frame's
// orders or the men's groups may make, forecast from the battle as it
// stands); the idle time between turns computes what comes next; the map's
// workers are pointed at what is read soon and leave the idle class while
// the battle's thread waits for them. Only when cells are computed and by
// whom changes, never their bytes: a battle plays the same with its map at
// hand. From the battle's thread.

#include <chrono>
#include <functional>
#include <vector>

#include "scenario/world_point.h"

class terrain_grid;

// One cover search: from the point, of the size.
struct cover_search
{
    world_point at;
    int size = 0;
};

// Its life with the battle's grids (build_battle_grids, release_battle_grids):
// the map set up for the grid (read from "<world>.cov" when it fits, else
// computed as it is read and by its workers), and let go, its file written
// when it is whole. start_battle_cover is false when the grid is empty.
bool start_battle_cover(const terrain_grid& grid);
void end_battle_cover();
// The battle's cover map; null without grids or when set up without one.
const class cover_map* battle_cover_map();
// The cover map has cells still to compute: only then is there work to point anywhere.
bool battle_cover_filling();
// The cover map's work behind the battle, from the battle's thread: now and
// then the workers are pointed at the cells around the men and their
// destinations, and once every cell is done the cache file is written.
void service_battle_cover_map();

// What a turn needs ready.
// A move order of the group to the point (x, z); `deploy`: a deployment's;
// `mode` the order's move mode (-1: not known).
struct battle_move
{
    int group = -1;
    bool deploy = false;
    float x = 0.0f, z = 0.0f;
    int mode = -1;
    // Another order of the group (defend, attack): its start halts the men where they stand.
    bool haltOnly = false;
};
// Move orders about to run: true once the cover they are known to read when
// they run is computed (the men's halts, their first searches where they go;
// the sector each man faces, on a wide world a quarter of a cell). Otherwise
// the battle's thread works on it for a slice
// (set_battle_cover_wait_slice_ms; at least a part of one cell) and false is
// returned: the turn engine then holds the orders' turn back, the battle
// standing still while the screen goes on, rather than run a turn that
// computes them all at once. Only when the orders run changes, never what they do.
bool battle_cover_ready_for_moves(const std::vector<battle_move>& moves);
// True once the halts that may come in the next turn find their cover
// computed: the sector each man faces of every cell his search may take from
// each cell his last turn's step may bring him to, whoever stands near then
// and whatever his stance. `everyone`: every man's (the battle's first turns
// halt every group); otherwise those of the men whose group may halt: a man
// under fire, a man or the group at the end of its way, its order done or
// repeated (what one man's own think ends is not told). Otherwise
// works on them for a slice, the men nearest the enemy first, as
// battle_cover_ready_for_moves does (the workers take them up too), and
// returns false: the turn engine then holds the turn back.
bool battle_cover_ready_for_halts(bool everyone);
// One turn of the turn engine, as it asks about it: the moves of the frame
// that runs at the turn (none without one), whether its groups may halt (a
// battle turn; `everyone`: one of the battle's first turns, every man's
// halt) and whether the deployment waits for the player's START.
struct battle_turn_cover
{
    std::vector<battle_move> moves;
    bool halts = false, everyone = false;
    bool deploying = false;
    // The moves of the frame filled for a later turn (none without one): it
    // runs within a few turns, and what it reads is computed meanwhile.
    std::vector<battle_move> coming;
};
// The one question a turn asks: true once what the frame's moves and the
// halts read is computed (battle_cover_ready_for_moves, then
// battle_cover_ready_for_halts); otherwise the battle's thread has worked on
// it for a slice and false is returned. Sets the workers' class: out of the
// idle class while the turn waits, while the deployment's start halts
// are missing (battle_cover_start_halts_ready) or, in the battle past its
// first turns, while what the coming frame or the morale checks falling due
// in the next seconds read is missing; else in it.
bool battle_cover_ready_for_turn(const battle_turn_cover& turn);
// While the deployment waits for the player, the cover every man's halt
// reads where he stands (the battle's first turns halt every group): true
// once it is computed; otherwise the workers are asked for it and false is
// returned. Reads the battle without changing it.
bool battle_cover_start_halts_ready();

// The wait's percent, the workers' class and the idle work.
// A turn waits for its cover now (a frame of move orders or the men's halts):
// how far the wait has come, 0-99 (what is done of what it first found
// missing); -1 when no turn waits. For the screen while the battle starts.
int battle_cover_wait_percent();
// The cover map's workers leave the idle class while the battle's thread
// waits for them (see cover_map::set_workers_urgent); harmless without a
// map filling. Changes only who gets the machine's cores.
void set_battle_cover_urgent(bool urgent);
bool battle_cover_urgent();
// The battle's thread has nothing due: it works on one part of a missing
// cover cell (on a wide world an eighth of its lines; a cell begun is carried
// on at the next call). First every fit man's halt (a group halting under
// fire or for a new order, a read nobody forecasts), the men nearest the
// enemy first, where they may stand in the next turn (what the turn waits
// for) and then where they go: the sector he faces of the cells its search
// may take up, all a halt reads. Then whole cells: those asked
// for soon (orders' searches), the rest of each man's own search square,
// then the rest of the map, nearest the men first. The men's list is made
// again once per turn. False when no part was computed (no battle, or the
// map is whole). Only who computes a cell and when changes, never its bytes.
bool advance_battle_cover_in_idle_time();

// Work to a deadline before the battle's clock runs, and the hints orders
// give of what they will read.
// Set-up, before the battle's clock runs: computes every missing cover cell
// that a cover search of `size` from one of the points tries first (on this
// thread and the workers) and returns once they are done, or at `deadline`
// with the rest first in the workers' hands; `progress(done, total)` as they
// come. The first `atLeast` cells it can claim are computed whatever the deadline.
void prepare_battle_cover_for_searches(
    const std::vector<world_point>& points, int size, const std::function<void(int, int)>& progress,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max(),
    int atLeast = 0);
// How many cells a cover search of `size` from the points would read that are
// not computed yet.
int battle_cover_missing_count(const std::vector<world_point>& points, int size);
// The same two for searches of their own sizes.
void prepare_battle_cover_for_searches(
    const std::vector<cover_search>& searches, const std::function<void(int, int)>& progress,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max(),
    int atLeast = 0);
int battle_cover_missing_count(const std::vector<cover_search>& searches);
// The same for searches of `size` from the points (men halting where they stand).
void ready_battle_cover_for_searches(const std::vector<world_point>& points, int size);
// Searches of `size` from the points are to come (men halting where they were
// placed or where they go): the workers take their cells after those of the
// orders already known. Order of work only.
void prefer_battle_cover_for_searches(const std::vector<world_point>& points, int size);
// A move order's point, known turns before the order runs there: the cover
// map's workers take the cells around it next (the men search for cover
// there when the order starts). Order of work only; nothing else changes.
void prefer_battle_cover_near(float x, float z);
// A group's order at the point runs now: the cover map's workers start at
// once on every cell its men's first cover searches read, while the searches
// run one by one. Order of work only.
void ready_battle_cover_near(float x, float z);

// Tests and measuring.
// What those orders are known to read that is not computed yet: the sector
// of a cell a search reads, or the whole cell (sector -1).
struct battle_cover_read
{
    int cell = -1;
    int sector = -1;
};
std::vector<battle_cover_read> battle_cover_missing_for_moves(const std::vector<battle_move>& moves);
// The slice, in milliseconds (20; 0: a part of one cell a pass). Returns the previous one.
int set_battle_cover_wait_slice_ms(int ms);
// Eighths of cover cells men's halts have computed on reading them since the
// battle's grids were built (measuring: the wait above leaves them none).
int battle_halt_cover_reads();
void count_halt_cover_reads(int eighths);
// What that work has done since the battle's grids were built (measuring).
struct battle_cover_idle_counts
{
    int parts = 0, cells = 0;
    int dropped = 0;  // cells begun here that another caller's list dropped (their parts are kept)
};
battle_cover_idle_counts battle_cover_idle_work_done();
// Tests: how many milliseconds before the groups' morale checks fall due the
// moves they may start are listed for the idle time and the workers (5000;
// 0: only in the turn before, -1: back to the default). Returns the previous.
int set_battle_cover_morale_ahead_ms(int ms);
// Measuring: the debug output gets a line for each turn held for its cover
// (what it waited for, how long) and for the cover each turn computed on
// reading it, per reason (what its forecast did not list).
void log_battle_cover_waits(bool on);
// Tests and tools: computes every missing cell of the battle's cover map now
// (with its workers) and writes the cache file.
void finish_battle_cover_map();
// Tests: the reason the battle's thread reads cover from here to the end of
// the scope, named by the reader (a halt, a move's first search, ...).
class cover_read_reason
{
public:
    explicit cover_read_reason(const char* why);
    ~cover_read_reason();
    cover_read_reason(const cover_read_reason&) = delete;
    cover_read_reason& operator=(const cover_read_reason&) = delete;

private:
    const char* previous_;
};
// Tests: called for every cell (and sector; -1 for the whole cell) a reader
// of the battle's cover map is about to read that is not computed yet,
// with the reader's reason; null stops it. What a turn reads that its wait
// did not have computed is what its forecast did not list.
using cover_read_watch = std::function<void(int cell, int sector, const char* reason)>;
void watch_cover_reads(cover_read_watch watch);
// The readers: the cells (whole when `sector` is -1) of `cover` they read now.
void note_cover_reads(const class cover_map& cover, const int* cells, int count, int sector);
