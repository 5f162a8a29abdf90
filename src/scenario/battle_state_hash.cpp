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

namespace
{
using HB_Util::StateHash;

template <class T>
void Put(StateHash& h, const T& v)
{
    static_assert(std::is_arithmetic_v<T>);
    if constexpr (std::is_same_v<T, bool>)
    {
        const std::uint8_t b = v ? 1 : 0;
        h.Add(&b, 1);
    }
    else
        h.Add(&v, sizeof v);
}

template <class T, std::size_t N>
void PutAll(StateHash& h, const T (&values)[N])
{
    for (const T& v : values) Put(h, v);
}

void Put(StateHash& h, const world_point& p)
{
    Put(h, p.x);
    Put(h, p.y);
    Put(h, p.z);
}

void Put(StateHash& h, const IntervalTimer& t)
{
    Put(h, t.startTime);
    Put(h, t.period);
}

// A link as the slot of what it points at.
template <class T>
void Link(StateHash& h, const T* p)
{
    const std::int32_t slot = p ? p->slot : -1;
    Put(h, slot);
}

void Put(StateHash& h, const action_entry& e)
{
    const std::int32_t v[] = {e.type, e.value, e.duration, e.parameter, e.extra_wait, e.last};
    h.Add(v, sizeof v);
}

void Put(StateHash& h, const action_record& e)
{
    const std::int32_t v[] = {e.type, e.value, e.duration, e.last};
    h.Add(v, sizeof v);
}

void Put(StateHash& h, const idle_state& s)
{
    const std::int32_t v[] = {s.idle_kind,      s.idle_step,  s.previous_idle_kind,
                              s.idle_remaining, s.idle_range, s.idle_callback};
    h.Add(v, sizeof v);
    for (const idle_request& r : s.idle_requests)
    {
        Put(h, r.kind);
        Put(h, r.delay);
        Put(h, r.x);
        Put(h, r.y);
        Put(h, r.z);
    }
}

void Put(StateHash& h, const unit_animation& a)
{
    const std::int32_t v[] = {a.current_code, a.current_animation, a.frame_counter,  a.applied_frame,
                              a.frame_count,  a.override_code,     a.insert_request, a.previous_stance};
    h.Add(v, sizeof v);
    const std::int32_t look[] = {a.stance_target, a.start_mode, a.face_variant, a.look_variant,
                                 a.marker_variant};
    h.Add(look, sizeof look);
    Put(h, a.look_scale);
    Put(h, a.gun_turn_time);
    Put(h, a.override_active);
    Put(h, a.turn_left);
    Put(h, a.looping);
    const float f[] = {a.time,      a.length,        a.pending,         a.distance_per_cycle, a.speed_factor,
                       a.speed_max, a.terrain_speed, a.animation_speed, a.playback_multiplier};
    h.Add(f, sizeof f);
}

void Put(StateHash& h, const unit_route& r)
{
    Put(h, r.spline != nullptr);
    Put(h, static_cast<std::int32_t>(r.control_points.size()));
    for (const world_point& p : r.control_points) Put(h, p);
    Put(h, r.first_point);
    Put(h, r.end_point);
    Put(h, r.progress);
    Put(h, r.length);
    Put(h, r.densified);
    Put(h, static_cast<std::int32_t>(r.cells.size()));
    for (const route_cell& c : r.cells)
    {
        const std::int32_t v[] = {c.x, c.z, c.direction};
        h.Add(v, sizeof v);
    }
    Put(h, r.cell_count);
    Put(h, r.cell_index);
}

void Put(StateHash& h, const route_waypoint& w)
{
    Put(h, w.point);
    Put(h, w.move_kind);
    Put(h, w.value1);
    Put(h, w.value2);
}

void Put(StateHash& h, const AIGroupOrder& o)
{
    Put(h, o.valid);
    Put(h, o.kind);
    Put(h, o.value);
    PutAll(h, o.reserved);
    Put(h, o.point_a);
    Put(h, o.point_b);
    Put(h, o.facing);
    Put(h, o.range);
    Put(h, o.arc);
    Put(h, o.target_group);
}

void Put(StateHash& h, const AIGroupOrderList& l)
{
    Put(h, l.count);
    for (const AIGroupOrder& o : l.orders) Put(h, o);
    Put(h, l.current);
    Put(h, l.state_changed);
    Put(h, l.queue_mode);
    Put(h, l.immediate);
    Put(h, l.done);
    Put(h, l.repeat);
    Put(h, l.morale.state);
    Put(h, l.morale.previous_state);
    Put(h, l.morale.timer);
    Put(h, l.morale.target_group);
}

void Put(StateHash& h, const fire_state& f)
{
    Put(h, f.weapon_slot);
    Put(h, f.ammunition_type);
    Put(h, f.weapon_kind);
    Put(h, f.area_fire);
    Put(h, f.target_slot);
    Put(h, f.target_vehicle);
    Put(h, f.target_team);
    Put(h, f.target_group);
    Put(h, f.target_side);
    Put(h, f.target_x);
    Put(h, f.target_z);
    Put(h, f.shots_fired);
    Put(h, f.obscuration);
    Put(h, f.range);
    Put(h, f.bearing_deg);
    Put(h, f.heading);
    Put(h, f.target_cover);
    Put(h, f.target_concealment);
    Put(h, f.target_point);
    Put(h, f.to_target);
    Put(h, f.distance);
    Put(h, f.impact_point);
    Put(h, f.penetration);
    Put(h, f.engaged);
    Put(h, f.burst);
    Put(h, f.chosen_slot);
    Put(h, f.chosen_type);
    Put(h, f.default_slot);
    Put(h, f.fired_on_slot);
}

void PutSoldier(StateHash& h, const soldier& s)
{
    Put(h, s.slot);
    Put(h, s.team_slot);
    Put(h, s.group_slot);
    Put(h, s.group_value);
    Put(h, s.vehicle_slot);
    Put(h, s.reserved_identity);
    Put(h, s.side);
    Put(h, s.player);
    Put(h, s.position);
    Put(h, s.deployed_position);
    Put(h, s.heading);
    Put(h, s.cell_index);
    Put(h, s.previous_cell);
    Put(h, s.destination_cell);
    Put(h, s.grid_x);
    Put(h, s.grid_z);
    Put(h, s.previous_grid_x);
    Put(h, s.previous_grid_z);
    Put(h, s.direction8);
    Put(h, s.vehicle_record);
    Put(h, s.mount_index);
    Put(h, s.crew_role);
    Put(h, s.kind);
    Link(h, s.vehicle_unit);
    Put(h, s.stance);
    Put(h, s.animation_value);
    PutAll(h, s.scale);
    PutAll(h, s.facts.word);
    PutAll(h, s.unit_row_copy.word);
    for (const soldier* next : s.list_next) Link(h, next);
    Put(h, s.team_index);
    Put(h, s.model_index);
    PutAll(h, s.carried_weapons);
    PutAll(h, s.weapon_values);
    for (const auto& row : s.ammunition) PutAll(h, row);
    PutAll(h, s.armour);
    PutAll(h, s.unit_values);
    Put(h, s.unit_word16);
    PutAll(h, s.medal_gain);
    Put(h, s.pending_arrival);
    Put(h, s.cover_search_size);
    PutAll(h, s.eye_height);
    Put(h, s.fire);
    Put(h, s.behaviour_timer);
    Put(h, s.destination);
    for (const route_waypoint& w : s.path) Put(h, w);
    Put(h, s.path_index);
    Put(h, s.path_count);
    Put(h, s.life_state);
    Put(h, s.condition);
    Put(h, s.morale_level);
    Put(h, s.morale_threshold);
    Put(h, s.morale_threshold_copy);
    Put(h, s.cover);
    Put(h, s.concealment);
    Put(h, s.cover_facing);
    Put(h, s.out_of_action);
    Put(h, s.danger);
    Put(h, s.wound_count);
    Put(h, s.move_posture);
    Put(h, s.building_index);
    Put(h, s.fire_delay_factor);
    PutAll(h, s.close_assault);
    Put(h, s.rounds_ready);
    Put(h, s.share_timer);
    Put(h, s.fired_on_timer);
    // What the local player is shown differs between the two machines; the sightings do not.
    Put(h, s.spotted);
    Put(h, s.spotted_time);
    Link(h, s.chosen_target);
    Put(h, s.fired_on_count);
    Link(h, s.last_attacker);
    Put(h, s.action);
    for (const action_entry& e : s.actions.entries) Put(h, e);
    for (const action_record& e : s.actions.action_history) Put(h, e);
    Put(h, s.idle);
    Put(h, s.anim);
    Put(h, s.route);
    Put(h, s.previous_action);
    Put(h, s.desired_heading);
    Put(h, s.anim_weapon_class);
    Put(h, s.anim_weapon_id);
    Put(h, s.surrender_marker);
    Put(h, s.key_frame_fire);
    Put(h, s.fire_delay);
    Put(h, s.move_retries);
    Put(h, s.vehicle_speed);
    Put(h, s.orders);
    Put(h, s.situation_timer);
    Put(h, s.smoke_timer);
    Put(h, s.fired_on_reported);
}

void PutTeam(StateHash& h, const team& t)
{
    Put(h, t.slot);
    Put(h, t.group_slot);
    Put(h, t.group_value);
    Put(h, t.vehicle_slot);
    Put(h, t.reserved);
    Put(h, t.side);
    Put(h, t.player);
    Put(h, t.kind);
    for (const route_waypoint& w : t.route) Put(h, w);
    Put(h, t.route_count);
    Link(h, t.next_team);
    Link(h, t.next_in_group);
    Link(h, t.first_member);
    Put(h, t.armed);
    Put(h, t.facing);
    Put(h, t.centre);
    Put(h, t.destination);
    Put(h, t.deploy_point);
    Put(h, t.active);
    PutAll(h, t.member_slots);
    for (const soldier* s : t.move_order) Link(h, s);
    Link(h, t.vehicle_record);
    PutAll(h, t.facts.word);
    Put(h, t.status);
    Put(h, t.member_count);
    Put(h, t.orders);
}

void PutGroup(StateHash& h, const full_group& g)
{
    Put(h, g.group_id);
    Link(h, g.next_group);
    Link(h, g.first_team);
    Link(h, g.first_soldier);
    Put(h, g.slot);
    Put(h, g.copied_value);
    Put(h, g.side);
    Put(h, g.player);
    Put(h, g.centre);
    Put(h, g.deploy_point);
    Put(h, g.any_team_active);
    PutAll(h, g.facts.word);
    Link(h, g.vehicle_record);
    Put(h, g.team_count);
    Put(h, g.soldier_count);
    Put(h, g.status);
    Put(h, g.members);
    Put(h, g.fit_count);
    Put(h, g.able_count);
    Put(h, g.cover);
    Put(h, g.concealment);
    Put(h, g.morale_value);
    Put(h, g.best_value);
    Put(h, g.strength);
    Put(h, g.base_strength);
    Put(h, g.strength_per_mille);
    Put(h, g.can_fire);
    Put(h, g.can_smoke);
    Put(h, g.can_move);
    Put(h, g.threat_heading);
    Put(h, g.orders);
    Put(h, g.destination);
    for (const route_waypoint& w : g.route) Put(h, w);
    Put(h, g.route_count);
    Put(h, g.engaged);
    Put(h, g.last_engaged);
    Put(h, g.threat_group);
    Put(h, g.threat_point);
    Put(h, g.remembered_team);
}

void PutVehicle(StateHash& h, const vehicle& v)
{
    PutAll(h, v.status);
    Put(h, v.armour_class);
    Put(h, v.unit_slot);
    Put(h, v.team_slot);
    Put(h, v.group_slot);
    Put(h, v.slot);
    Put(h, v.side);
    Put(h, v.team_value);
    Put(h, v.value);
    Put(h, v.supply_factor);
    Put(h, v.motion_factor);
    Put(h, v.move_mode);
    PutAll(h, v.row.word);
    PutAll(h, v.mount_crew);
    Put(h, v.turret_angle);
    Put(h, v.turret_step);
    Put(h, v.turret_target);
    Put(h, v.turret_bearing);
    for (const world_point& p : v.turret_aim) Put(h, p);
    Put(h, v.hull_turn_step);
    Put(h, v.turret_flag);
    for (const mount_part& m : v.mount_parts)
    {
        // Frames are references into the model: only whether they are there counts.
        Put(h, m.frame != nullptr);
        Put(h, m.barrel != nullptr);
        Put(h, m.arc_low);
        Put(h, m.arc_high);
        Put(h, m.centre);
        Put(h, m.angle);
        Put(h, m.desired_bearing);
        Put(h, m.heading);
        Put(h, m.speed);
        Put(h, m.muzzle_offset);
    }
    for (const wheel_part& w : v.wheels)
    {
        Put(h, w.side);
        Put(h, w.roll_length);
        Put(h, w.angle);
    }
    Put(h, v.main_gun_length);
    Put(h, v.crew_figure_count);
    Put(h, v.wheel_count);
    Put(h, v.hatch_open);
    Put(h, v.hatch_commander);
    Put(h, v.living_crew);
    Put(h, v.abandon_marked);
    Put(h, v.damaged_model);
    Put(h, v.knocked_out_model);
}

void PutWeapon(StateHash& h, const weapon_instance& w)
{
    Put(h, w.slot);
    Put(h, w.weapon_row);
    Put(h, w.owner_slot);
    Put(h, w.owner_team);
    Put(h, w.value);
    Put(h, w.vehicle_slot);
    Put(h, w.mount_index);
    Put(h, w.mount_kind);
    Put(h, w.weapon_slot);
    Put(h, w.flags);
    Put(h, w.loaded_type);
    Put(h, w.previous_type);
    Put(h, w.requested_type);
    Put(h, w.rounds);
    Put(h, w.counter);
    Put(h, w.magazine_average);
    Put(h, w.low_reported);
    Put(h, w.out_reported);
}

// Each slot array: a presence byte per slot, then the record.
template <class T, std::size_t N, class F>
void PutSlots(StateHash& h, const std::array<T*, N>& slots, F put)
{
    for (const T* p : slots)
    {
        Put(h, p != nullptr);
        if (p) put(h, *p);
    }
}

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
        Put(h, static_cast<std::int32_t>(c.group_ids.size()));
        for (int id : c.group_ids) Put(h, id);
    }
    for (const auto* list : {&map->victory_locations, &map->taken_objectives})
    {
        Put(h, static_cast<std::int32_t>(list->size()));
        for (int i : *list) Put(h, i);
    }
}

void PutVictoryTable(StateHash& h)
{
    const victory_location_table* t = battle_victory_locations.get();
    Put(h, t != nullptr);
    if (!t) return;
    Put(h, t->count);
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
    Put(hash, HB_Util::GetRandState());
    Put(hash, kit::RandomState());
    Put(hash, BattleActive);
    for (const auto& row : enemy_sides) PutAll(hash, row);
    Put(hash, unit_model_flag);
    Put(hash, accuracy_modifier);
    const scenario* s = current_scenario.Get();
    Put(hash, s != nullptr);
    if (s) PutScenario(hash, *s);
    PutSlots(hash, group_slots, PutGroup);
    PutSlots(hash, team_slots, PutTeam);
    PutSlots(hash, soldier_slots, PutSoldier);
    PutSlots(hash, vehicle_slots, PutVehicle);
    PutSlots(hash, weapon_slots, PutWeapon);
    PutSectorMap(hash);
    if (SAI::current_player_manager) SAI::current_player_manager->FeedState(hash);
    PutVictoryTable(hash);
    feed_slicing_state(hash);
    feed_shells(hash);
    feed_battle_tick_state(hash);
    for (const countdown_slot& t : countdown_timers.slots)
    {
        const std::int32_t v[] = {t.id, t.remaining, t.repeat ? 1 : 0, t.template_index};
        hash.Add(v, sizeof v);
    }
    hash.Add(&countdown_timers.in_use, sizeof countdown_timers.in_use);
    hash.Add(stance_turn_seconds.data(), sizeof(float) * stance_turn_seconds.size());
    // The occupancy and reservation marks the soldiers write.
    if (const terrain_grid* t = battle_terrain_grid(); t && !t->cells().empty())
        hash.Add(t->cells().data(), t->cells().size() * sizeof(terrain_cell));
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
    HB_Util::StateHash hash;
    feed_battle_state(hash, turn);
    return hash.Value();
}
