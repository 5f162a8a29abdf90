/*
 * Feeds the battle's state into one running hash, so that two simulations can be compared by a
 * single number. feed_battle_state goes through the turn, the random generators, the scenario, the
 * slot arrays, the maps and the parts that other modules feed themselves, in a fixed order;
 * battle_state_hash wraps it with a fresh hash. Objects that may be absent mostly put a presence
 * flag first, and lists of varying length put their size first. The order and width of what is fed
 * are part of the result, so values compare only between programs that feed alike.
 */
#include "scenario/battle_state_hash.h"

#include <type_traits>

#include "env/world/smokes.h"
#include "env/world/world_environment.h"
#include "platform/kit/random.h"
#include "sai/map_manager.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_tick.h"
#include "scenario/buildings.h"
#include "scenario/full_group.h"
#include "scenario/group_order.h"
#include "scenario/scenario.h"
#include "scenario/scenario_files.h"
#include "scenario/soldier.h"
#include "scenario/state_hash_visit.h"
#include "scenario/team.h"
#include "scenario/victory_locations.h"
#include "sim/action_queue.h"
#include "sim/path_grid.h"
#include "sim/shells.h"
#include "sim/soldier_tick.h"
#include "sim/terrain_grid.h"
#include "sim/vehicle.h"
#include "util/archive.h"
#include "util/random.h"
#include "util/state_fields.h"

namespace
{
using HB_Util::StateHash;
using state_hash_detail::HashVisit;
using state_hash_detail::Link;
using state_hash_detail::Put;
using state_hash_detail::PutAll;

// The record type lists its own fields in visit_state, so a field added to a soldier or team
// enters the hash there and not in this file.
template <class T>
void PutRecord(StateHash& h, const T& record)
{
    T::visit_state(record, HashVisit{h});
}

// Each slot array: a presence byte per slot, then the record.
template <class T, std::size_t N, class F>
void PutSlots(StateHash& h, const std::array<T*, N>& slots, F put)
{
    for (const T* p : slots)
    {
        // An empty slot still feeds its flag, so the same record in slot 3 and in slot 4 gives
        // different hashes.
        Put(h, p != nullptr);
        if (p) put(h, *p);
    }
}

// The counts and list heads go in beside the slot arrays, since the simulation walks by them:
// equal records under a different count would behave differently.
void PutScenario(StateHash& h, const scenario& s)
{
    Put(h, s.side_count);
    Put(h, s.team_count);
    Put(h, s.group_count);
    Put(h, s.soldier_count);
    Put(h, s.weapon_count);
    Put(h, s.vehicle_count);
    Link(h, s.first_group);
    Link(h, s.first_team);
    Link(h, s.first_soldier);
    Put(h, s.running);
    Put(h, s.started);
    Put(h, s.ended);
    Put(h, s.decided);
    Put(h, s.defeated_side);
    Put(h, s.basic_training);
    PutAll(h, s.supply_status);
    Put(h, s.weather);
    for (const auto& row : s.support_counts) PutAll(h, row);
    PutAll(h, s.sight_height);
    feed_support_queue(s.support_queue, h);
}

void PutSectorMap(StateHash& h)
{
    const SAI::COwnershipMap* map = SAI::MapManager().GetCurrentMap();
    Put(h, map != nullptr);
    // The flag already fed tells a missing map from one whose values are all zero.
    if (!map) return;
    Put(h, map->width);
    Put(h, map->height);
    Put(h, map->active);
    Put(h, map->refresh.startTime);
    for (const SAI::SectorCell& c : map->sectors)
    {
        Put(h, c.holder);
        Put(h, c.points);
        Put(h, c.owner);
        Put(h, c.strength);
        for (const SAI::SectorClaim& claim : c.claims) Put(h, claim.strength);
        // The length goes before the ids, so an id moving from the end of this list into the data
        // behind it cannot yield the same bytes.
        Put(h, static_cast<std::int32_t>(c.group_ids.size()));
        for (int id : c.group_ids) Put(h, id);
    }
    Put(h, static_cast<std::int32_t>(map->victory_locations.size()));
    for (int i : map->victory_locations) Put(h, i);
    // Both sides' taken objectives as one list, side 1's marked in the high half (sector indices
    // stay below 2^16), so a battle in which only side 0 has taken any hashes as before.
    const auto& taken = map->taken_objectives;
    Put(h, static_cast<std::int32_t>(taken[0].size() + taken[1].size()));
    // Sector 37 is fed as 37 for side 0 and as 65536 + 37 = 65573 for side 1. The order in which
    // objectives stand in each list counts too.
    for (int side = 0; side < 2; ++side)
        for (int i : taken[side]) Put(h, static_cast<std::int32_t>(side << 16 | i));
}

void PutVictoryTable(StateHash& h)
{
    const victory_location_table* t = battle_victory_locations.get();
    Put(h, t != nullptr);
    if (!t) return;
    Put(h, t->count);
    // Only the first `count` records are fed; leftovers behind them cannot make two equal battles
    // differ.
    for (int i = 0; i < t->count; ++i)
    {
        const auto& r = t->records[static_cast<std::size_t>(i)];
        Put(h, r.sector_x);
        Put(h, r.sector_z);
        Put(h, r.points);
        Put(h, r.holder);
        Put(h, r.block);
    }
}
}  // namespace

void feed_battle_state(HB_Util::StateHash& hash, std::int64_t turn)
{
    Put(hash, turn);
    // With the generator states in, one extra random draw shows at once, even before it has
    // changed a field of the battle.
    Put(hash, HB_Util::GetRandState());
    Put(hash, kit::RandomState());
    Put(hash, BattleActive);
    for (const auto& row : enemy_sides) PutAll(hash, row);
    Put(hash, unit_model_flag);
    Put(hash, accuracy_modifier);
    const scenario* s = current_scenario.Get();
    Put(hash, s != nullptr);
    if (s) PutScenario(hash, *s);
    PutSlots(hash, group_slots, PutRecord<full_group>);
    PutSlots(hash, team_slots, PutRecord<team>);
    PutSlots(hash, soldier_slots, PutRecord<soldier>);
    PutSlots(hash, vehicle_slots, PutRecord<vehicle>);
    PutSlots(hash, weapon_slots, PutRecord<weapon_instance>);
    PutSectorMap(hash);
    if (SAI::current_player_manager) SAI::current_player_manager->FeedState(hash);
    PutVictoryTable(hash);
    feed_slicing_state(hash);
    feed_shells(hash);
    feed_battle_tick_state(hash);
    for (const countdown_slot& t : countdown_timers.slots)
    {
        // The fields are copied into a plain integer array, with the bool widened to 0 or 1, so
        // padding bytes of the slot never reach the hash.
        const std::int32_t v[] = {t.id, t.remaining, t.repeat ? 1 : 0, t.template_index};
        hash.Add(v, sizeof v);
    }
    hash.Add(&countdown_timers.in_use, sizeof countdown_timers.in_use);
    // Floats are hashed by their bit patterns, so values that differ only in the last bit, or 0.0
    // and -0.0, count as different.
    hash.Add(stance_turn_seconds.data(), sizeof(float) * stance_turn_seconds.size());
    // The occupancy and reservation marks the soldiers write.
    if (const terrain_grid* t = battle_terrain_grid(); t && !t->cells().empty())
        hash.Add(t->cells().data(), t->cells().size() * sizeof(terrain_cell));
    // Only the occupant of each path cell is fed here, cell by cell rather than as one block,
    // which leaves the rest of the cell out.
    if (const path_grid* p = battle_path_grid(); p && !p->empty())
        for (int i = 0; i < p->width() * p->depth(); ++i)
            hash.Add(&p->cell(i).occupant, sizeof(std::int16_t));
    for (const idle_row& row : idle_behaviour)
    {
        hash.Add(&row.step_count, sizeof row.step_count);
        for (const idle_step_row& st : row.steps)
        {
            const std::int32_t v[] = {st.base_ms, st.range_ms, st.callback};
            hash.Add(v, sizeof v);
        }
    }
    feed_battle_grids(hash);
    feed_buildings(hash);
    if (const SmokeController* smokes = GetWorldObjects().smokes) smokes->FeedState(hash);
}

std::uint64_t battle_state_hash(std::int64_t turn)
{
    // A new hash for each call, so the value depends on the present state and turn alone and not
    // on earlier calls.
    HB_Util::StateHash hash;
    feed_battle_state(hash, turn);
    return hash.Value();
}
