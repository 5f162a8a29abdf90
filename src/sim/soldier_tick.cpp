// The soldier's tick: timers, the action state machine, animation choice and
// locomotion along the route. Runs headless; the model and sound steps come
// with the unit models.

#include <algorithm>
#include <cmath>

#include "env/world/collision.h"
#include "platform/sys/diag.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_world.h"
#include "scenario/cover_schedule.h"
#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/action_queue.h"
#include "sim/cover_map.h"
#include "sim/distances.h"
#include "sim/path_finder.h"
#include "sim/path_grid.h"
#include "sim/presentation.h"
#include "sim/route.h"
#include "sim/soldier_tick.h"
#include "sim/terrain_grid.h"
#include "sim/unit_model_files.h"
#include "sim/vehicle.h"
#include "util/options.h"

namespace
{
constexpr float kPi = 3.14159265358979f;
// Milliseconds that wait_to_walk_again puts on the next move entry before a route is sought again.
constexpr int kNoRouteRetryMs = 3000;

// One finder serves all units and is built at first use, so plans made on two threads at once
// would share it.
path_finder& route_finder()
{
    static path_finder finder;
    return finder;
}

// Radians from 0 up to 2 pi: (0, -1) gives 0, (1, 0) gives pi/2, and (-1, 0) comes out as -pi/2
// and is raised to 3 pi/2. No displacement gives 0.
float heading_of(float dx, float dz)
{
    // Forward is (sin h, 0, -cos h).
    if (dx == 0.0f && dz == 0.0f) return 0.0f;
    float h = std::atan2(dx, -dz);
    if (h < 0.0f) h += 2.0f * kPi;
    return h;
}

bool is_walk_code(int r)
{
    switch (r)
    {
        case 2:
        case 15:
        case 19:
        case 25:
        case 138:
        case 139:
        case 140:
        case 141:
        case 142:
        case 143:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Describes the unit to the path grid as it is at this moment. movement_class keeps its default
// when there is no vehicle.
route_unit route_unit_of(const soldier& s)
{
    route_unit u;
    u.slot = s.slot;
    u.kind = s.kind;
    u.crew = s.crew_role == 1;
    u.stance = s.stance;
    if (const vehicle* v = s.get_vehicle()) u.movement_class = v->row.word[vehicle_row::kMovementClass];
    return u;
}

// Seconds for a half turn, indexed by stance 0 to 2; turn_towards clamps the stance before
// reading.
std::array<float, 3> stance_turn_seconds = {1.0f, 1.0f, 1.0f};

// The number goes through animation_index to find its row in the database. A missing database or a
// number outside the table gives null.
const anim_record* animation_record_for(int number)
{
    if (!animation_data_base || number < 0 || number >= kAnimationCapacity) return nullptr;
    const int i = animation_index[static_cast<std::size_t>(number)];
    return animation_data_base->at(i);
}

// --- queue and turning ---

bool soldier::queue_action(std::int32_t type, std::int32_t value, std::int32_t duration,
                           std::int32_t parameter)
{
    return actions.queue(type, value, duration, parameter, surrender_marker == 6, crew_role == 1);
}

void soldier::clear_actions()
{
    actions.clear();
}

void soldier::pop_action()
{
    actions.pop();
}

// Stores the wanted heading, then lets plan_turn choose how to reach it: at once, by the turret,
// over time through the action queue, or not at all. The dead and crew are left out.
void soldier::turn_towards(const world_point& point, int reason)
{
    if (life_state > 2 || crew_role == 1) return;
    desired_heading = heading_of(point.x - position.x, point.z - position.z);
    turn_input in;
    in.kind = kind;
    in.weapon_class = kind == SOLDIER_MAN ? anim_weapon_class : -1;
    in.reason = reason;
    in.heading = heading;
    in.desired = desired_heading;
    in.stance_half_turn_s = stance_turn_seconds[static_cast<std::size_t>(std::clamp(stance, 0, 2))];
    if (const vehicle* v = get_vehicle())
    {
        in.immobile = v->immobilised() || v->abandoned();
        // The turn rate is a real of the row (degrees per second); a moving vehicle turns slower.
        float rate = v->row.real(29);
        if (!std::isfinite(rate)) rate = 0.0f;
        // At 45 degrees per second a half turn takes 4 seconds. This is worked out before
        // move_mode_factor changes the rate, so only vehicle_turn_rate_deg carries the changed
        // figure. A rate of 0 gives 0 instead of a division by zero.
        in.gun_half_turn_s = rate > 0.0f ? 180.0f / rate : 0.0f;
        if (kind == SOLDIER_VEHICLE && has_route()) move_mode_factor(rate);
        in.vehicle_turn_rate_deg = rate;
        in.turret = v->turret_flag != 0;
    }
    const turn_plan plan = plan_turn(in);
    anim.turn_left = plan.turn_left;
    switch (plan.kind)
    {
        case turn_plan::kSnap:
            set_pose(position, desired_heading);
            break;
        case turn_plan::kTurret:
            turn_mount(point, 4);
            break;
        case turn_plan::kTimed:
            // The first entry makes turning the action. The one behind it waits plan.ms with the
            // heading's bits in its parameter, from which run_actions sets the final pose, so the
            // two must be queued in this order.
            queue_action(4, -1, 0, 0);
            queue_action(-1, 208, plan.ms, float_bits(desired_heading));
            break;
        case turn_plan::kNone:
            break;
    }
}

void soldier::turn_mount(const world_point& point, int mount)
{
    if (kind == SOLDIER_MAN || life_state >= 3 || crew_role != 0) return;
    vehicle* v = get_vehicle();
    if (!v || v->abandoned() || mount < 0 || mount > 7) return;
    const float b = heading_of(point.x - position.x, point.z - position.z);
    // The shorter way round is wanted: headings of 350 and 10 degrees differ by 340, which becomes
    // 20.
    float d = std::fabs(heading - b);
    if (d > kPi) d = 2.0f * kPi - d;
    if (d < 0.0174533f) return;  // within a degree: the mount already bears
    // Number 4 is the turret, which has target and aim fields of its own; the others use their
    // entry in mount_parts.
    if (mount == 4)
    {
        v->turret_target = b;
        v->turret_aim[0] = v->turret_aim[1] = point;
    }
    else
        v->mount_parts[mount].desired_bearing = b;
}

// --- the tick ---

void soldier::tick(std::int32_t frameMs)
{
    if (life_state > 2) return;
    // The order of the steps counts: a lost target is dropped before the queue runs, the animation
    // is chosen before the move that reads its speed, and the record is taken after the move so
    // that it holds the new pose.
    update_timers(frameMs);
    update_weapon_animation();
    check_idle_motion(frameMs);
    animate_for_state(run_actions(frameMs));
    move_along_route(frameMs);
    turn_to_target();
    {
        presentation_record r;
        r.what = presentation_kind::unit_ticked;
        r.unit = slot;
        r.at = position;
        r.heading = heading;
        r.number = stance;
        r.side = kind;
        battle_presentation().append(r);
    }
    update_player_visibility(frameMs);
    crew_fire();
    if (key_frame_fire) key_frame_fire_step();
    update_engine_sound();
}

void soldier::step_idle(std::int32_t frameMs)
{
    run_idle_callback(idle.step_idle(frameMs));
}

void soldier::update_timers(std::int32_t frameMs)
{
    const scenario* battle = current_scenario.Get();
    if (!battle || !battle->running || frameMs <= 0) return;
    step_idle(frameMs);
    drop_dead_target();
    // Counts on below zero, which execute_order reads as no burst running. The floor near -1000000
    // keeps a long idle spell from overflowing the counter.
    if (fire_delay > -1000000) fire_delay -= frameMs;
    report_fire_to_team();
}

void soldier::report_fire_to_team()
{
    // A report halts a marching group: one each tick would clear its men's queued fire for as
    // long as the fire lasts, so only a count above the last one reported is news.
    if (fired_on_reported > fired_on_count) fired_on_reported = std::max(0, fired_on_count);
    // Goes on only for a man under fire with no target of his own and a queue head of type -1. The
    // line above lets the reported count fall with the real one: after 3 reported and 1 now, a
    // rise to 2 is news again.
    if (actions.entries[0].type != -1 || fired_on_count <= 0 || fire.target_slot != -1) return;
    bool reported = false;
    const auto report = [&]
    {
        if (reported || fired_on_count <= fired_on_reported) return;
        reported = true;
        fired_on_reported = fired_on_count;
        notify_team(1);
    };
    if (action == UNIT_ACT_TURN || is_move_action(action))
    {
        report();
        // When a turning or moving man's attacker is gone, the whole count is forgotten. The
        // report is made first, since after the reset there would be nothing left to report.
        if (!last_attacker || !last_attacker->is_fit())
        {
            last_attacker = nullptr;
            fired_on_count = 0;
            fired_on_reported = 0;
            fired_on_timer.Restart(120000);
            return;
        }
    }
    if (action != UNIT_ACT_AIM && action != UNIT_ACT_FIRE && action != UNIT_ACT_MOVE_AVG &&
        action != UNIT_ACT_H2H)
        report();
}

// A target is kept while he exists, his condition is 1 to 3 and he is not out of action. Dropping
// him leaves fire.engaged set; execute_order clears it once no burst, aim or move is left.
void soldier::drop_dead_target()
{
    const int t = fire.target_slot;
    if (!fire.engaged || t == -1) return;
    // Any slot outside the soldier table is dropped too, never used as an index.
    soldier* target = get_soldier(t);
    if (target && target->condition >= 1 && target->condition <= 3 && !target->out_of_action) return;
    if (target && last_attacker == target) last_attacker = nullptr;
    if (target)
    {
        // The target's burst ends, and its link goes with it.
        target->end_burst();
        target->fire.target_slot = -1;
    }
    // Called while target_slot still names the man; the slot is emptied only afterwards.
    release_fired_on();
    fire.target_slot = -1;
}

// Puts right two mismatches between animation and route: a unit walking with nowhere to go is sent
// to rest, and one stranded short of its destination is sent on. Neither is done while a shot is
// current or queued.
void soldier::check_idle_motion(std::int32_t frameMs)
{
    const scenario* battle = current_scenario.Get();
    if (life_state >= 3 || crew_role == 1 || !battle || !battle->running || frameMs <= 0) return;
    if (action == UNIT_ACT_FIRE || find_action(UNIT_ACT_FIRE) >= 0) return;
    const int r = anim.current_animation - animation_base();
    if (is_walk_code(r) && (!has_route() || anim.terrain_speed == 0.0f))
    {
        queue_action(UNIT_ACT_REST, -1, 0, 0);
        return;
    }
    // The move waits a second and run_actions then plans its route. The first two entries are
    // checked so that another is not added on each tick.
    if (anim.distance_per_cycle != 0.0f && !has_route() && action != UNIT_ACT_MOVE_AVG &&
        actions.entries[0].type != UNIT_ACT_MOVE_AVG && actions.entries[1].type != UNIT_ACT_MOVE_AVG &&
        chebyshev_distance(position, destination) > 3.0f)
        queue_action(UNIT_ACT_MOVE_AVG, -1, 1000, 0);
}

// Takes at most one entry per tick and returns true only when that was a shot or a blow. A head
// entry with type and value both -1 means there is nothing to do.
bool soldier::run_actions(std::int32_t frameMs)
{
    if (crew_role == 1) return false;
    if (take_idle_request(frameMs)) anim.override_active = false;
    action_entry& e0 = actions.entries[0];
    action_entry& e1 = actions.entries[1];
    if ((e1.type >= 0 || (e1.type == -1 && e1.value != -1)) && e0.type == -2) e0.type = -1;
    // A wait of 100 at 40 per frame leaves 60, 20, -20, and the entry is taken on the fourth tick.
    // Both counters run down together, so the longer one decides.
    if (e0.duration > 0 || e0.extra_wait > 0)
    {
        e0.duration -= frameMs;
        e0.extra_wait -= frameMs;
        return false;
    }
    // A man's shot, throw or blow holds him until its animation has played out: whatever was
    // queued behind it (a stance change, a rest) would cut it off, and the shot with it. Death
    // and surrender do not wait.
    const bool finalEntry = e0.type == UNIT_ACT_SURRENDER || (e0.type >= 24 && e0.type <= 26);
    if ((action == UNIT_ACT_FIRE || action == UNIT_ACT_H2H) && fire.engaged && !anim.looping && !anim.ended &&
        !finalEntry)
        return false;
    if (e0.type == -1)
    {
        if (e0.value == -1) return false;
        anim.override_code = e0.value;
        anim.override_active = true;
        // A duration below zero starts the override at once and puts its size on the next entry:
        // the -750 from set_stance makes the rest behind it wait 750. An overshoot of -20 likewise
        // adds 20.
        const std::int32_t d = std::min(e0.duration, 0);
        if (e1.duration > 0)
            e1.duration -= d;
        else
            e1.extra_wait -= d;
    }
    else
        anim.override_active = false;
    // Once surrendered, a man answers only to 26; in 25 or 26 nothing more is taken.
    if (action == UNIT_ACT_SURRENDER && e0.type != 26) return false;
    if (action == 25 || action == 26) return false;
    if (action == UNIT_ACT_TURN && e0.parameter != 0)
    {
        // The turn's wait is over and the exact heading is read from the parameter's bits. Unless
        // a move stands among the first three entries, this one becomes a rest, or the unit would
        // stay in the turning action.
        set_pose(position, bits_float(e0.parameter));
        const int move = find_action(UNIT_ACT_MOVE_AVG);
        if (move < 0 || move > 2) e0.type = UNIT_ACT_REST;
    }
    const std::int32_t type = e0.type;
    bool fireActionTaken = false;
    switch (type)
    {
        case UNIT_ACT_REST:
            previous_action = action;
            // A rest entry leaves REST_AIM standing instead of replacing it with plain rest.
            action = previous_action == UNIT_ACT_REST_AIM ? UNIT_ACT_REST_AIM : UNIT_ACT_REST;
            break;
        case UNIT_ACT_REST_AIM:
        case UNIT_ACT_COWER:
        case UNIT_ACT_TURN:
        case UNIT_ACT_AIM:
        case UNIT_ACT_FIRE:
        case UNIT_ACT_RELOAD:
        case UNIT_ACT_H2H:
            previous_action = action;
            action = type;
            if (type == UNIT_ACT_H2H) play_sound_at(801, position, true);
            fireActionTaken = type == UNIT_ACT_FIRE || type == UNIT_ACT_H2H;
            break;
        case UNIT_ACT_SURRENDER:
        case 24:
        case 25:
        case 26:
            action = previous_action = type;
            break;
        case UNIT_ACT_MOVE_AVG:
        {
            previous_action = action;
            action = move_pace();
            const vehicle* v = get_vehicle();
            if (kind == SOLDIER_VEHICLE && v && v->immobilised())
            {
                previous_action = UNIT_ACT_MOVE_AVG;
                action = UNIT_ACT_REST;
                break;
            }
            // Popped before planning, because the steps below queue new entries or clear the
            // queue. The common pop at the end would throw one of those away, hence the early
            // return.
            pop_action();
            if (!has_route())
            {
                if (plan_route(position, destination))
                {
                    move_retries = 0;
                    turn_towards(route.first_point, UNIT_ACT_MOVE_AVG);
                    // The move is queued again behind the turn. When it comes up, the route
                    // already exists and the unit walks without a second plan.
                    queue_action(UNIT_ACT_MOVE_AVG, -1, 0, 0);
                }
                else
                {
                    wait_to_walk_again();
                    action = UNIT_ACT_REST;
                }
            }
            // The entry was taken above; the destination is booked again.
            set_destination(destination, 0);
            return false;
        }
        default:
            break;
    }
    pop_action();
    return fireActionTaken;
}

// Guns and vehicles go by move mode, 5 fast and 3 slow; men by stance, 2 fast and 0 slow. The
// rest, a missing vehicle included, move at the average pace.
std::int32_t soldier::move_pace() const
{
    if (kind != SOLDIER_MAN)
    {
        const vehicle* v = get_vehicle();
        const int mode = v ? v->move_mode : 4;
        return mode == 5 ? UNIT_ACT_MOVE_FAST : (mode == 3 ? UNIT_ACT_MOVE_SLOW : UNIT_ACT_MOVE_AVG);
    }
    return stance == 2 ? UNIT_ACT_MOVE_FAST : (stance == 0 ? UNIT_ACT_MOVE_SLOW : UNIT_ACT_MOVE_AVG);
}

// A man's animations lie in blocks of 500 by weapon class, so class 3 starts at 1500. For the
// others the vehicle row's number is lowered by one, but not below 0.
int soldier::animation_base() const
{
    if (kind == SOLDIER_MAN) return std::clamp(anim_weapon_class, 0, 12) * 500;
    if (const vehicle* v = get_vehicle()) return std::max(0, v->row.word[vehicle_row::kAnimationBase] - 1);
    return 0;
}

void soldier::run_idle_callback(std::int32_t callback)
{
    if (callback == kIdleLookSideways)
    {
        // A quarter turn to the right: the side vector is the forward of h + pi/2.
        const float h = heading + kPi / 2;
        // With heading 0 he faces -z; h is then pi/2 and the point lies 100 along +x.
        turn_towards({position.x + 100.0f * std::sin(h), position.y, position.z - 100.0f * std::cos(h)}, 0);
    }
    else if (callback == kIdleShiftPosition)
    {
        world_point p = position;
        const int mode = stance == 1 ? 1 : (stance == 2 ? 2 : 0);
        const cover_read_reason why("an idle shift of his place");
        // The search moves p to the cell it found. Without one he stays where he is and neither
        // his grid position nor his route is touched.
        if (!find_cover_cell(p, cover_search_size, cover_facing, mode)) return;
        set_grid_position(p, 0);
        if (plan_route(position, p))
        {
            turn_towards(route.first_point, 0);
            queue_action(21, -1, 0, 0);
        }
    }
}

bool unit_animation::set_stance(soldier& unit, int newStance)
{
    // Guns and vehicles have no stances: a transition would play from their own block.
    if (unit.kind != SOLDIER_MAN) return false;
    // Cleared first, so a refused change leaves no transition pending.
    stance_target = -1;
    if (newStance < 0 || newStance > 2 || newStance == unit.stance) return false;
    // stance_taken has the last word: an answer other than the wanted stance refuses the change.
    if (unit.stance_taken(newStance) != newStance) return false;
    previous_stance = unit.stance;
    stance_target = newStance;
    unit.stance = newStance;
    unit.tilt_to_ground();  // a man going prone lies along the slope where he is
    // The negative duration starts transition 210 at once and holds the rest behind it for 750 ms,
    // through the carry-over in run_actions. Without that wait the rest could follow on the next
    // tick.
    unit.queue_action(-1, 210, -750, 0);
    unit.queue_action(1, -1, 0, 0);
    return true;
}

// --- movement ---

bool soldier::plan_route(const world_point& start, const world_point& target)
{
    // The old route goes first, and with it the claim on its destination cell, so a failed plan
    // leaves the unit with no route at all.
    clear_path();
    path_grid* grid = battle_path_grid();
    if (!grid) return false;
    route_planning plan;
    plan.grid = grid;
    plan.finder = &route_finder();
    plan.unit = route_unit_of(*this);
    plan.current_cell = grid->cell_index_at(position);
    plan.ground_height = [](float x, float z) { return battle_terrain_height(x, z); };
    const bool ok = ::plan_route(plan, start, target, route);
    if (ok)
    {
        // The planner's own destination is kept, not the target passed in, together with its cell,
        // because clear_path later releases that cell.
        destination = plan.destination;
        destination_cell = plan.destination_cell;
    }
    else
        route = unit_route{};
    return ok;
}

// Returns true only when a route was found. Otherwise a retry is queued and a move action is
// changed to rest at once, so the unit does not count as walking without a route.
bool soldier::replan_route(const world_point& target)
{
    if (plan_route(position, target)) return true;
    // The walk is not over: without this he would rest short of his destination for good.
    wait_to_walk_again();
    if (is_move_action(action))
    {
        previous_action = action;
        action = 1;
    }
    return false;
}

// Empties the queue, so a waiting shot or turn is lost as well. After the rest, entry 21 waits
// 3000 ms and then makes run_actions plan a new route to the destination.
void soldier::wait_to_walk_again()
{
    ++move_retries;
    clear_actions();
    queue_action(1, -1, 0, 0);
    queue_action(21, -1, kNoRouteRetryMs, 0);
}

void soldier::clear_path()
{
    // Without a route there is no claim to release, so a second call does nothing. Dropping a
    // route also zeroes vehicle_speed, and the next one begins from a standstill.
    if (!has_route()) return;
    if (path_grid* grid = battle_path_grid())
        grid->release_destination(destination_cell, route_unit_of(*this));
    route = unit_route{};
    vehicle_speed = 0.0f;
}

// Ends a leg and goes on to the next waypoint. Returns false, changing nothing, for a man in a
// group who has no move order of his own or the group's, no close assault or pending arrival, and
// is neither turning, walking nor on a route.
bool soldier::arrive()
{
    if (full_group* g = get_group(group_slot))
    {
        const AIGroupOrder own = orders.queue_mode ? orders.get_current() : orders.get_immediate();
        bool move = own.is_move();
        if (!move)
        {
            const std::int32_t kind = g->current_order_kind(true);
            move = kind >= ORDER_ASSAULT && kind <= ORDER_CAUTION;
        }
        if (!move && !close_assault[0] && !pending_arrival)
        {
            // Still under way: the leg ends, but its report is swallowed.
            if (action == 20 || action == 21 || action == 22 || action == 4 || has_route())
                pending_arrival = true;
            else
                return false;
        }
    }
    if (animation_value == -1) animation_value = 1;
    clear_path();
    if (is_move_action(action))
    {
        previous_action = action;
        action = 1;
    }
    // A move still at the head of the queue would plan a route to the point just reached, so it is
    // taken out before the rest is queued.
    if (find_action(21) == 0) pop_action();
    queue_action(1, -1, 0, 0);
    update_occupied_cell();
    next_waypoint(0);
    pending_arrival = false;
    return true;
}

void soldier::update_occupied_cell()
{
    path_grid* grid = battle_path_grid();
    if (!grid || grid->empty() || crew_role == 1) return;
    const int now = grid->cell_index_at(position);
    // Nothing to do off the grid or when his own mark is already on the cell. Standing on a cell
    // another unit holds, he passes this test on later calls too and marks the cell once it is
    // free.
    if (now < 0 || (now == cell_index && grid->cell(now).occupant == slot)) return;
    const route_unit u = route_unit_of(*this);
    // Only our own mark is lifted: the old cell may hold someone else's by now.
    if (cell_index >= 0 && cell_index < grid->width() * grid->depth() &&
        grid->cell(cell_index).occupant == slot)
        grid->vacate_cell(cell_index, u);
    previous_cell = cell_index;
    cell_index = now;
    if (grid->cell(now).occupant < 0) grid->occupy_cell(now, u);
}

void soldier::halt()
{
    clear_path();
    // The waypoints of the old route go too: the next arrival must not walk on along them.
    path_index = path_count = 0;
    // A man settles into the best cover close by; that spot is where he now stands to.
    world_point point = position;
    if (kind == SOLDIER_MAN && crew_role != 1)
    {
        // Measured: cover the search computed on reading it, which the turn's wait is there to do first.
        const cover_map* cover = battle_cover_map();
        const int read = cover ? cover->read_eighths_computed() : 0;
        const cover_read_reason why("a halt where he stands");
        find_cover_cell(point, 2, cover_facing, 0);
        if (cover) count_halt_cover_reads(cover->read_eighths_computed() - read);
    }
    clear_actions();
    clear_idle_requests();
    // The cover spot becomes the destination, but no move is queued here; when it lies more than 3
    // away, check_idle_motion can start the walk. Guns, vehicles and crew keep their own position
    // as the point.
    destination = point;
    action = 1;
}

// Returns the ground covered in this frame and sets playback_multiplier to match, so that the
// animation keeps step with the movement.
float soldier::move_distance(float seconds)
{
    anim.playback_multiplier = anim.speed_factor;
    if (kind == SOLDIER_GUN)
    {
        // A gun takes its speed from its stance while a walk code plays: 1.5, 0.962 or 0.203. With
        // other codes terrain_speed is 0 and the function returns just below.
        if (is_walk_code(anim.current_code))
            anim.terrain_speed = anim.animation_speed = stance == 2 ? 1.5f : (stance == 1 ? 0.962f : 0.203f);
        else
        {
            anim.terrain_speed = 0.0f;
            anim.animation_speed = 1.0f;
        }
    }
    if (anim.terrain_speed == 0.0f)
    {
        anim.playback_multiplier = 1.0f;
        return 0.0f;
    }
    const terrain_grid* terrain = battle_terrain_grid();
    if (terrain && elements_data_base)
    {
        int x = 0, z = 0;
        terrain->cell_of(position, x, z);
        if (x >= 0 && z >= 0 && x < terrain->width() && z < terrain->depth())
        {
            const element_info& el = terrain->element_of(terrain->cell(x, z));
            int m = 0;
            if (kind == SOLDIER_MAN)
                m = el.stance_move[static_cast<std::size_t>(std::clamp(stance, 0, 2))];
            else if (const vehicle* v = get_vehicle())
            {
                const int c = v->row.word[vehicle_row::kMovementClass];
                if (c >= 0 && c <= 4) m = el.passable[static_cast<std::size_t>(c)];
            }
            // m is a percentage: 50 with a speed factor of 1 gives 0.5. A 0, also left by a
            // missing vehicle or a class out of range, keeps the speed factor alone and does not
            // stop the unit.
            if (m != 0) anim.playback_multiplier = static_cast<float>(m) * 0.01f * anim.speed_factor;
        }
    }
    float d = 0.0f;
    if (kind == SOLDIER_MAN)
        d = anim.distance_per_cycle * anim.playback_multiplier * seconds;
    else if (has_route())
    {
        if (kind == SOLDIER_VEHICLE) anim.distance_per_cycle = 2.021f;
        const vehicle* v = get_vehicle();
        float target = v ? v->row.real(vehicle_row::kBaseSpeed) : 1.5f;
        if (!std::isfinite(target) || target < 0.0f) target = 0.0f;
        float a = 1.0f;
        if (kind == SOLDIER_VEHICLE)
        {
            move_mode_factor(target);
            move_mode_factor(a);
        }
        // At a factor of 1 the speed grows by 0.7083 per second. It can pass the target by one
        // step and is set back to it on the next tick.
        if (vehicle_speed > target)
            vehicle_speed = target;
        else
            vehicle_speed += seconds * a * 0.7083f;
        if (anim.distance_per_cycle != 0.0f)
        {
            // The distance must be taken first, because the next line overwrites the multiplier
            // with the playback rate: speed 4.042 over a cycle of 2.021 at multiplier 1 gives 2.
            d = vehicle_speed * anim.playback_multiplier * seconds;
            anim.playback_multiplier = vehicle_speed * anim.playback_multiplier / anim.distance_per_cycle;
        }
        else
            anim.playback_multiplier = 1.0f;
    }
    if (d == 0.0f) anim.playback_multiplier = 1.0f;
    return d;
}

void soldier::move_along_route(std::int32_t frameMs)
{
    if (crew_role == 1) return;
    const float seconds = static_cast<float>(frameMs) * 0.001f;
    anim.playback_multiplier = 1.0f;
    const float d = move_distance(seconds);
    // After the distance: a turn that ends here stops the animation for this tick.
    turn_vehicle(seconds);
    turn_in_place(seconds);
    // Animation advance.
    float g = d != 0.0f && anim.distance_per_cycle != 0.0f
                  ? d / anim.distance_per_cycle
                  : anim.animation_speed * anim.playback_multiplier * seconds;
    // Written so that a value that is not a number fails the test too; such a step, a negative one
    // or a huge one counts as 0.
    if (!(g >= 0.0f) || g > 20000.0f) g = 0.0f;
    anim.pending += g;
    anim.time += g;
    const float frameLength = anim.length / static_cast<float>(std::max(1, anim.frame_count));
    // At most one frame per tick: with length 2 and 10 frames a frame lasts 0.2, and counter 3
    // moves on once the time passes 0.8.
    if (anim.time > static_cast<float>(anim.frame_counter + 1) * frameLength || anim.length < 0.5f)
        ++anim.frame_counter;
    if (anim.time >= anim.length)
    {
        if (anim.looping)
        {
            // The remainder is kept so that a loop loses no time: 2.05 on length 2 goes on at
            // 0.05. A zero length is replaced by 1, since fmod by zero yields no number.
            anim.time = std::fmod(anim.time, anim.length > 0.0f ? anim.length : 1.0f);
            anim.frame_counter = 0;
        }
        else
        {
            anim.time = anim.length;
            anim.pending = 0.0f;
            // Once for each play: an animation that holds its last pose has no further ends, or a
            // burst would shoot on every tick while its next fire action still waits.
            if (!anim.ended)
            {
                anim.ended = true;
                animation_ended();
            }
        }
    }
    // A man's model is advanced only when his frame changes, by all that has gathered in pending;
    // guns and vehicles are advanced on each tick.
    if (anim.frame_counter != anim.applied_frame || kind != SOLDIER_MAN)
    {
        advance_models(anim.pending);
        anim.pending = 0.0f;
    }
    // The posed frames take the parts' stored angles; with a route the wheels roll by the distance.
    if (kind != SOLDIER_MAN)
    {
        roll_wheels(has_route() ? d : 0.0f, seconds);
        if (kind == SOLDIER_VEHICLE)
        {
            traverse_mounts(seconds);
            traverse_turret(seconds);
        }
    }

    if (has_route())
    {
        // Progress is a fraction of the whole route: 0.5 along a route of 50 adds 0.01. A turning
        // unit adds nothing.
        const float step = (d != 0.0f && action != 4 && route.length > 0.0f) ? d / route.length : 0.0f;
        check_route_ahead();
        if (!has_route()) return;  // given way or re-planned
        route.progress += step;
        if (route.progress > 1.0f) route.progress = 1.0f;
        const kit::V3 p = kit::SplineFindPosition(route.spline.get(), route.progress);
        const kit::V3 t = kit::SplineFindTangent(route.spline.get(), route.progress);
        anim.applied_frame = anim.frame_counter;
        // The cell reached along the route.
        const terrain_grid* terrain = battle_terrain_grid();
        if (terrain)
        {
            int x = 0, z = 0;
            terrain->cell_of({p.x, p.y, p.z}, x, z);
            // Searches forward from the last cell reached, so a route that crosses a cell twice is
            // not set back. Without a match the index stays.
            for (int i = route.cell_index; i < static_cast<int>(route.cells.size()); ++i)
                if (route.cells[static_cast<std::size_t>(i)].x == x &&
                    route.cells[static_cast<std::size_t>(i)].z == z)
                {
                    route.cell_index = i;
                    break;
                }
        }
        const float h = (t.x == 0.0f && t.z == 0.0f) ? heading : heading_of(t.x, t.z);
        if (route.progress >= 1.0f)
        {
            route.progress -= 1.0f;
            if (anim.terrain_speed > 0.0f)
            {
                set_pose({p.x, p.y, p.z}, h);
                arrive();
            }
            return;
        }
        // With a 4 or 13 at the head of the queue, or an action that is no move, the unit keeps
        // its heading while its position still follows the route.
        const bool faceRoute =
            is_move_action(action) && actions.entries[0].type != 4 && actions.entries[0].type != 13;
        set_pose({p.x, p.y, p.z}, faceRoute ? h : heading);
        update_occupied_cell();
        return;
    }
    const float dx = position.x - destination.x, dz = position.z - destination.z;
    // Without a route, a unit still walking within 0.8 of its destination has arrived; height is
    // not counted.
    if (std::sqrt(dx * dx + dz * dz) < 0.8f && action != 4)
    {
        if (anim.distance_per_cycle != 0.0f && is_move_action(action)) arrive();
    }
}

// Deals with whatever stands in the next route cell, then sets the speed factor from the cells
// around. Each path returns 0, so the caller must ask has_route: give_way or avoid_blocked_cell
// may have dropped the route.
int soldier::check_route_ahead()
{
    const terrain_grid* terrain = battle_terrain_grid();
    path_grid* grid = battle_path_grid();
    if (!terrain || !grid || route.cells.empty()) return 0;
    const int n = static_cast<int>(route.cells.size());
    int cells[4];
    for (int k = 0; k < 4; ++k)
    {
        // Past the end the last cell repeats: index 8 of 10 gives 8, 9, 9, 9. A cell equal to the
        // present one becomes -1, so on the last cell nothing lies ahead and the check ends.
        const route_cell& c = route.cells[static_cast<std::size_t>(std::min(route.cell_index + k, n - 1))];
        cells[k] = (c.x >= 0 && c.z >= 0 && c.x < terrain->width() && c.z < terrain->depth())
                       ? terrain->cell_index(c.x, c.z)
                       : -1;
        if (k > 0 && cells[k] == cells[0]) cells[k] = -1;
    }
    if (cells[1] < 0) return 0;
    const std::vector<terrain_cell>& t = terrain->cells();
    auto occupied = [&](int c)
    {
        return c >= 0 && c < static_cast<int>(t.size()) &&
               (t[static_cast<std::size_t>(c)] & cell_bits::kOccupied) && grid->cell(c).occupant != slot;
    };
    const route_cell& next = route.cells[static_cast<std::size_t>(std::min(route.cell_index + 1, n - 1))];
    if (!(next.x == grid_x && next.z == grid_z))
    {
        if (occupied(cells[1]))
        {
            give_way(cells[1]);
            if (!has_route()) return 0;
        }
        else if (t[static_cast<std::size_t>(cells[1])] & cell_bits::kBlocked)
        {
            avoid_blocked_cell(cells[1]);
            if (!has_route()) return 0;
        }
    }
    float f = 1.0f;
    if (kind == SOLDIER_MAN)
    {
        // With both next cells taken by others, f is 0.8 * 0.95 = 0.76.
        if (occupied(cells[1])) f = 0.8f;
        if (occupied(cells[2])) f *= 0.95f;
    }
    else
    {
        // Offsets by direction code: 0 is -x, 2 is -z, 4 is +x, 6 is +z, and the odd codes are the
        // diagonals. Codes next to each other are 45 degrees apart, so side looks left and right
        // of the route; direction 0 with side -1 wraps to 7.
        static constexpr int kDx[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
        static constexpr int kDz[8] = {0, -1, -1, -1, 0, 1, 1, 1};
        for (int k = 1; k <= 2; ++k)
        {
            const route_cell& c =
                route.cells[static_cast<std::size_t>(std::min(route.cell_index + k, n - 1))];
            if (cells[k] < 0 || c.direction < 0 || c.direction > 7) continue;
            const int dir = c.direction;
            for (int side : {-1, 0, 1})
            {
                const int dd = (dir + side + 8) % 8;
                const int x = c.x + kDx[dd], z = c.z + kDz[dd];
                if (x < 0 || z < 0 || x >= terrain->width() || z >= terrain->depth()) continue;
                if (occupied(terrain->cell_index(x, z))) f *= k == 1 ? 0.95f : 0.8f;
            }
        }
    }
    // With the way clear the factor recovers by a tenth per tick up to speed_max. Otherwise it
    // shrinks tick by tick, at 0.76 from 1 to 0.76 to 0.578, but not below 0.2, so the unit does
    // not stall.
    if (f >= 0.96f)
        anim.speed_factor = std::min(anim.speed_factor * 1.1f, anim.speed_max);
    else
        anim.speed_factor = std::max(anim.speed_factor * f, 0.2f);
    if (kind == SOLDIER_MAN)
    {
        bool low[2] = {false, false};
        for (int k = 0; k < 2; ++k)
            if (cells[k] >= 0)
            {
                low[k] = is_low_obstacle(t[static_cast<std::size_t>(cells[k])]);
            }
        try_vault(low);
    }
    return 0;
}

bool soldier::try_vault(const bool low[2])
{
    if (kind != SOLDIER_MAN) return false;
    for (int k = 0; k < 2; ++k)
    {
        // A vault in the history or now playing bars another, or a new one could begin on each
        // tick before the same obstacle.
        if (find_in_history(206) >= 0 || anim.current_animation - animation_base() == 53) return false;
        if (!low[k]) continue;
        const kit::V3 forward{std::sin(heading), 0.0f, -std::cos(heading)};
        // A low cell alone does not show that the obstacle is in his way. The probe runs 0.5 above
        // his position from 1.1 to 3.0 ahead, and a hit must lie within 2.5 of him.
        const kit::V3 from{position.x + 1.1f * forward.x, position.y + 0.5f, position.z + 1.1f * forward.z};
        const kit::V3 to{position.x + 3.0f * forward.x, position.y + 0.5f, position.z + 3.0f * forward.z};
        if (!FindAllAgainstLine(from, to, CollisionType::Divider)) continue;
        float nearest = 1e30f;
        for (int i = 0; i < std::min(HitList.count, HitListType::kCapacity); ++i)
        {
            const HitEntry& e = HitList.entries[i];
            const float dx = e.x - position.x, dy = e.y - position.y, dz = e.z - position.z;
            nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
        if (!(nearest <= 2.5f)) continue;
        if (stance != 2)
        {
            anim.previous_stance = stance;
            stance = 2;
        }
        anim.previous_stance = stance;
        anim.insert_request = 53;
        // The override starts at once; its -10 becomes a wait of 10 on the entry behind it.
        queue_action(-1, 206, -10, 0);
        return true;
    }
    return false;
}

// A blocked destination cell ends the leg where the unit is. Another cell that is still blocked
// moves the destination to a cover cell and ends the leg as well; only when the block has gone is
// a new route planned.
int soldier::avoid_blocked_cell(int cell)
{
    const terrain_grid* terrain = battle_terrain_grid();
    if (cell == destination_cell)
    {
        arrive();
        return 1;
    }
    if (terrain && cell >= 0 && cell < static_cast<int>(terrain->cells().size()) &&
        (terrain->cells()[static_cast<std::size_t>(cell)] & cell_bits::kBlocked))
    {
        const cover_read_reason why("a destination found blocked");
        find_cover_cell(destination, cover_search_size, cover_facing, 0);
        arrive();
        return 1;
    }
    replan_route(destination);
    return 1;
}

int soldier::give_way(int cell)
{
    path_grid* grid = battle_path_grid();
    if (!grid || cell < 0) return 0;
    const int qs = grid->cell(cell).occupant;
    soldier* q = (qs >= 0 && qs < static_cast<int>(soldier_slots.size()))
                     ? soldier_slots[static_cast<std::size_t>(qs)]
                     : nullptr;
    if (!q || q == this) return 0;
    // Adds 4 for an enemy, 8 when the other is no man and 16 when this unit is none: a man meeting
    // an enemy vehicle has 12, returned as 13 when they come from opposite directions.
    int code = (q->side == side ? 0 : 4) + (q->kind != SOLDIER_MAN ? 8 : 0) + (kind != SOLDIER_MAN ? 16 : 0);
    float diff = std::fabs(heading - q->heading);
    diff = std::fmod(diff, 2.0f * kPi);
    if (diff > kPi) diff = 2.0f * kPi - diff;
    // A copy is kept because planning writes to destination.
    const world_point target = destination;
    if (diff > kPi / 2)
    {
        replan_route(target);
        return code + 1;
    }
    if (q->anim.distance_per_cycle < 0.1f)
    {
        // The standing unit is on or beside the goal, and a way round him would end at the same
        // spot, so a cover cell near the goal is sought instead.
        if (std::fabs(target.x - q->position.x) < 2.6f && std::fabs(target.z - q->position.z) < 2.6f)
        {
            world_point p = target;
            const cover_read_reason why("a way blocked by another man");
            find_cover_cell(p, 3, cover_facing, 1);
            replan_route(p);
        }
        else
            replan_route(target);
        return 0;
    }
    if (q->anim.distance_per_cycle < anim.distance_per_cycle)
    {
        // This unit speeds up and the slower one drops to 0.3 of his factor: 0.6 becomes 0.18,
        // which is under 0.2, so he plans a new route and is set to 0.2. A gun or vehicle does not
        // plan anew on account of a man.
        anim.speed_factor = std::min(anim.speed_factor * 1.4f, anim.speed_max);
        q->anim.speed_factor *= 0.3f;
        if (q->anim.speed_factor < 0.2f)
        {
            if (!(q->kind != SOLDIER_MAN && kind == SOLDIER_MAN)) q->replan_route(q->destination);
            q->anim.speed_factor = 0.2f;
        }
        return 0;
    }
    q->anim.speed_factor = std::min(q->anim.speed_factor * 1.4f, q->anim.speed_max);
    // Halved at each meeting: 1, then 0.5, then 0.25, which is under 0.3 and brings a new route
    // with the factor back at speed_max.
    anim.speed_factor *= 0.5f;
    if (anim.speed_factor < 0.3f)
    {
        replan_route(target);
        anim.speed_factor = anim.speed_max;
    }
    return 1;
}

void soldier_tick(soldier& s, std::int32_t tickMs)
{
    s.tick(tickMs);
}

// Needs both the low wall flag and a height under 13, so 12 counts as low and 13 does not. Without
// a terrain grid nothing does.
bool is_low_obstacle(terrain_cell cell)
{
    const terrain_grid* terrain = battle_terrain_grid();
    if (!terrain) return false;
    const element_info& el = terrain->element_of(cell);
    return (el.flags & element_row::kFlagLowWall) && el.height < 13;
}

// Appends a record on each tick while the battle runs and vehicle sounds are on, standing or
// moving. An immobilised, abandoned or destroyed vehicle is still reported, marked kOut.
void soldier::update_engine_sound()
{
    if (kind != SOLDIER_VEHICLE) return;
    const scenario* battle = current_scenario.Get();
    if (!battle || !battle->running || !current_options || !current_options->vehicle_sounds) return;
    const vehicle* v = get_vehicle();
    const bool out = v && (v->immobilised() || v->abandoned() || v->destroyed());
    const full_group* g = get_group(group_slot);
    const group_row* row = g ? g->row_data() : nullptr;
    const bool moving = action == UNIT_ACT_TURN || is_move_action(action);
    // How far the camera stands decides whether it is heard: the view's part.
    presentation_record r;
    r.what = presentation_kind::engine_sound;
    r.unit = slot;
    r.number = engine_sound_number(row ? row->word[group_row::kGroupType] : -1, moving);
    r.at = position;
    r.extra = battle->vehicle_count;
    r.flags = out ? presentation_record::kOut : 0;
    battle_presentation().append(r);
}

// Group types 8 and 9 give 606 moving and 607 standing. Other types, and the -1 passed when the
// group has no row, give 604 and 605.
int engine_sound_number(int groupType, bool moving)
{
    const bool tracked = groupType == 8 || groupType == 9;
    return tracked ? (moving ? 606 : 607) : (moving ? 604 : 605);
}
