/*
 * Runs one tick of the battle in a fixed order: sector map and players, shells and danger, smoke,
 * spotting, each soldier, then victory locations, debris, timers and the scenario's own thinking.
 * Later steps read what earlier ones wrote, so moving a step changes the outcome. Two interval
 * timers keep the costlier passes from running every tick; they are part of the hashed state.
 */
#include "scenario/battle_tick.h"

#include "env/world/smokes.h"
#include "env/world/world_environment.h"
#include "sai/map_manager.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_world.h"
#include "scenario/buildings.h"
#include "scenario/cover_schedule.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "scenario/victory_locations.h"
#include "sim/action_queue.h"
#include "sim/presentation.h"
#include "sim/shells.h"
#include "sim/soldier_tick.h"
#include "util/archive.h"
#include "util/stopwatch.h"

namespace
{
// Index of the list_next chain that runs through the battle's soldiers from
// scenario::first_soldier.
constexpr int kScenarioLink = 6;

// These outlive a battle, so reset_battle_tick_timers must run for a new one, or old start times
// would shift its first passes.
IntervalTimer spottingTimer{0};
IntervalTimer occupancyTimer{0};
}  // namespace

void reset_battle_tick_timers()
{
    spottingTimer.Restart(0);
    occupancyTimer.Restart(0);
}

void feed_battle_tick_state(HB_Util::StateHash& hash)
{
    const std::int32_t values[] = {spottingTimer.startTime, static_cast<std::int32_t>(spottingTimer.period),
                                   occupancyTimer.startTime,
                                   static_cast<std::int32_t>(occupancyTimer.period)};
    hash.Add(values, sizeof values);
}

void battle_tick(std::int32_t tickMs)
{
    // A tick without time returns before the presentation list is cleared, so records not yet
    // drained survive it.
    if (tickMs <= 0) return;
    // Only a turn that runs: the cover forecast takes each man's step over one.
    service_battle_cover_map();
    // What the last tick told the view is gone: the view drained it, or there is none.
    battle_presentation().clear();
    const float seconds = static_cast<float>(tickMs) * 0.001f;
    SAI::MapManager().Update();
    if (SAI::current_player_manager) SAI::current_player_manager->Update();
    scenario* battle = current_scenario.Get();
    // An ended battle still gets the map and player updates above, but no shells, soldiers or
    // timers.
    if (battle && battle->ended) return;

    update_shells(tickMs);
    decay_battle_danger(static_cast<std::uint32_t>(HB_Util::GameClockNow()));
    if (!BattleActive || !battle_level_loaded() || !battle) return;

    // Smoke and fire age on the battle's turns: their marks on the terrain grid
    // hinder sight and their fires burn, so they run here, before the spotting.
    if (SmokeController* smokes = GetWorldObjects().smokes)
    {
        smokes->SetTerrainGrid(battle_terrain_to_update());
        smokes->SimulationTick(seconds);
    }

    // The timer restarts only inside the block, so before the battle has started it stays due and
    // the first started tick spots at once.
    if (spottingTimer.IsDue() && battle->started)
    {
        // Old sightings go first, the men then set new ones, and group visibility is worked out
        // last from the result.
        clear_sighting_flags();
        for (soldier* s = battle->first_soldier; s; s = s->list_next[kScenarioLink])
            if (s->life_state != 4 && s->crew_role != 1) spot_enemies(*s);
        battle->update_group_visibility();
        spottingTimer.Restart(500);
    }
    if (occupancyTimer.IsDue() && battle->started)
    {
        refresh_path_occupancy();
        occupancyTimer.Restart(9300);
    }
    // The link is read after soldier_tick returns, so a man must stay in the chain during his own
    // tick.
    for (soldier* s = battle->first_soldier; s; s = s->list_next[kScenarioLink]) soldier_tick(*s, tickMs);
    mark_near_buildings();
    {
        presentation_record r;
        r.what = presentation_kind::building_cutaways;
        battle_presentation().append(r);
    }
    const int localSide = SAI::current_player_manager ? SAI::current_player_manager->GetLocalPlayerSide() : 0;
    if (battle_victory_locations)
        battle_victory_locations->update_victory_locations(battle->running, seconds, battle_block_access(),
                                                           localSide);
    if (battle_debris) battle_debris->update_debris(seconds);
    update_countdown_timers(tickMs);
    battle->think(tickMs);
}

void refresh_path_occupancy() {}
