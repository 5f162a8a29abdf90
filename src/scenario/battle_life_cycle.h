#pragma once
// A battle's life cycle: set-up from its scenario file, the flags the turn
// engine's events switch, the scenario's share of every tick, and the end.
//
// start_battle replaces every per-battle object (grids, tables, the current
// scenario) whether or not a battle was ended before; a failed set-up ends the
// battle again, so no half-built battle stays behind. end_battle leaves every
// slot entry null, every per-battle object gone and BattleActive false.
// Main thread only. What the view does about it (the camera placed, the
// selection set and cleared, the play-time clock, textures released, the
// error text) comes out as records of the presentation list (sim/presentation.h).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scenario/world_point.h"

class debris_table;
class victory_location_table;
class victory_block_access;
class soldier;

// Set while a battle runs (set-up to end).
extern bool BattleActive;

// The per-battle tables; null outside a battle.
extern std::unique_ptr<debris_table> battle_debris;
extern std::unique_ptr<victory_location_table> battle_victory_locations;

// The set-up's steps as the loading box shows them.
extern const char* const kLoadingWorldStep;     // "Loading the world"
extern const char* const kPreparingBattleStep;  // "Preparing the battlefield"

// One cover search: from the point, of the size.
struct cover_search
{
    world_point at;
    int size = 0;
};

// How far a battle's set-up has got: what it is doing and the per cent of the whole.
struct battle_loading
{
    const char* step = nullptr;
    int percent = 0;
};

// A battle's set-up from the scenario `name` in steps, for a caller that shows
// how far it is between them (start_battle runs them all at once). Each
// advance does the next step and returns true while steps remain; the cover
// cells the men's first searches read are computed in slices of about
// `sliceMs` (negative: in one go), within the set-up's budget. A failed step
// ends the battle; so does destroying a set-up left half-way. Only one set-up
// at a time, and nothing else touches the battle while it runs.
class battle_setup
{
public:
    explicit battle_setup(std::string_view name);
    ~battle_setup();
    battle_setup(const battle_setup&) = delete;
    battle_setup& operator=(const battle_setup&) = delete;

    bool advance(int sliceMs = -1);
    // True once the last step is done and the battle stands.
    bool succeeded() const { return succeeded_; }
    // The last step's progress (nothing before the first advance).
    battle_loading progress() const { return progress_; }

private:
    enum class stage
    {
        begin,
        read,
        ground,
        deploy,
        start_cover,
        place_teams,
        first_cover,
        done
    };
    void begin_cover(std::vector<cover_search> searches, int from, int span);
    // One slice of the cover cells; true when they are done or the budget is spent.
    bool cover_slice(int sliceMs);
    void fail();
    void finish();

    std::string name_;
    stage stage_ = stage::begin;
    bool succeeded_ = false;
    battle_loading progress_;
    std::vector<world_point> starts_;
    std::vector<cover_search> coverSearches_;
    int coverTotal_ = 0;
    int coverFrom_ = 0;
    int coverSpan_ = 0;
    class team* nextTeam_ = nullptr;
    int placed_ = 0;
};

// The error text of the last failed start_battle / load_battle_world.
extern const char* const kNeedWorldText;

// Builds the battle from the scenario `name` (plain name in the options'
// scenario folder) with every step of a battle_setup. False when it cannot be
// set up; the battle is then ended.
bool start_battle(std::string_view name);
// The grids and a new scenario for the selection screen's map view, without a battle.
bool load_battle_world(std::string_view name);
// Ends the running battle (also when only partly set up) and clears every slot.
void end_battle();
// Deletes every destructible building's state.
void reset_buildings();

// The per-battle grids of the simulation. Built by the set-up once the world
// is loaded; released by end_battle. False when they cannot be built.
bool build_battle_grids(bool withCoverMap);
void release_battle_grids();
// The block map as the victory-location table reaches it; null without grids.
victory_block_access* battle_block_access();
// The battle's grids; null outside a battle.
const class terrain_grid* battle_terrain_grid();
// Tests: puts a hand-made terrain grid in the battle's place (null for none)
// and hands back the one it replaced.
std::unique_ptr<class terrain_grid> exchange_battle_terrain_grid(std::unique_ptr<class terrain_grid> grid);
// The battle's path grid (null without grids); the soldiers book cells in it.
class path_grid* battle_path_grid();
// The countdown timer's block-owner refresh over the battle's units.
void refresh_battle_block_owners(int);
const class block_map* battle_block_map();
// Tests: puts a hand-made block map in the battle's place (null for none) and
// hands back the one it replaced.
std::unique_ptr<class block_map> exchange_battle_block_map(std::unique_ptr<class block_map> blocks);
// The same for the rules that raise danger (casualties, blasts); null without grids.
class block_map* battle_blocks_to_update();
// The terrain grid for searches that use its footprint scratch; null without grids.
class terrain_grid* battle_terrain_to_update();
// The battle's cover map; null without grids or when set up without one.
const class cover_map* battle_cover_map();
// The cover map's work behind the battle, from the battle's thread: now and
// then the workers are pointed at the cells around the men and their
// destinations, and once every cell is done the cache file is written.
void service_battle_cover_map();
// The cover map has cells still to compute: only then is there work to point anywhere.
bool battle_cover_filling();
// A move order's point, known turns before the order runs there: the cover
// map's workers take the cells around it next (the men search for cover
// there when the order starts). Order of work only; nothing else changes.
void prefer_battle_cover_near(float x, float z);
// A group's order at the point runs now: the cover map's workers start at
// once on every cell its men's first cover searches read, while the searches
// run one by one. Order of work only.
void ready_battle_cover_near(float x, float z);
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
// What those orders are known to read that is not computed yet: the sector
// of a cell a search reads, or the whole cell (sector -1).
struct battle_cover_read
{
    int cell = -1;
    int sector = -1;
};
std::vector<battle_cover_read> battle_cover_missing_for_moves(const std::vector<battle_move>& moves);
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
// A turn waits for its cover now (a frame of move orders or the men's halts):
// how far the wait has come, 0-99 (what is done of what it first found
// missing); -1 when no turn waits. For the screen while the battle starts.
int battle_cover_wait_percent();
// While the deployment waits for the player, the cover every man's halt
// reads where he stands (the battle's first turns halt every group): true
// once it is computed; otherwise the workers are asked for it and false is
// returned. Reads the battle without changing it.
bool battle_cover_start_halts_ready();
// The cover map's workers leave the idle class while the battle's thread
// waits for them (see cover_map::set_workers_urgent); harmless without a
// map filling. Changes only who gets the machine's cores.
void set_battle_cover_urgent(bool urgent);
bool battle_cover_urgent();
// Eighths of cover cells men's halts have computed on reading them since the
// battle's grids were built (measuring: the wait above leaves them none).
int battle_halt_cover_reads();
void count_halt_cover_reads(int eighths);
// The slice, in milliseconds (20; 0: a part of one cell a pass). Returns the previous one.
int set_battle_cover_wait_slice_ms(int ms);
// The same for searches of `size` from the points (men halting where they stand).
void ready_battle_cover_for_searches(const std::vector<world_point>& points, int size);
// Searches of `size` from the points are to come (men halting where they were
// placed or where they go): the workers take their cells after those of the
// orders already known. Order of work only.
void prefer_battle_cover_for_searches(const std::vector<world_point>& points, int size);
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
// How long a battle's set-up may spend computing cover cells before it hands
// the rest to the workers and goes on to the deployment, in milliseconds;
// negative: until they are done. Returns the previous budget.
int set_battle_cover_setup_budget_ms(int ms);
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
// What that work has done since the battle's grids were built (measuring).
struct battle_cover_idle_counts
{
    int parts = 0, cells = 0;
    int dropped = 0;  // cells begun here that another caller's list dropped (their parts are kept)
};
battle_cover_idle_counts battle_cover_idle_work_done();
// Tests and tools: computes every missing cell of the battle's cover map now
// (with its workers) and writes the cache file.
void finish_battle_cover_map();
// A soldier as the block rules see it (its block from its position).
struct block_unit battle_block_unit(const soldier& s);
// The block map's danger decay (every 90 s of game time) when the grids exist.
void decay_battle_danger(std::uint32_t gameMs);

// Tests watch the time slicing: called with (0, group slot) before a group
// thinks and (1, soldier slot) before a soldier does. Null removes it.
using think_probe = void (*)(int kind, int slot);
think_probe set_think_probe(think_probe probe);
// The cursors to 0, the group pass due at once (every battle set-up does it).
void reset_battle_slicing();

// Every non-crew man crouches and rests; teams go to their start points (sim/combat.h). True.
bool init_soldier_stances();
// The same, with `progress(done, total)` called every few men.
bool init_soldier_stances(const std::function<void(int, int)>& progress);
