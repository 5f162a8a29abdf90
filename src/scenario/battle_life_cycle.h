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

// The cover the men's first searches read (scenario/cover_schedule.h).
struct cover_search;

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
// How long a battle's set-up may spend computing cover cells before it hands
// the rest to the workers and goes on to the deployment, in milliseconds;
// negative: until they are done. Returns the previous budget.
int set_battle_cover_setup_budget_ms(int ms);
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
