// Fire control: from a decision to shoot to the shots of a burst.
#include <algorithm>
#include <cmath>

#include "platform/kit/frame.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_world.h"
#include "scenario/cover_schedule.h"
#include "scenario/data_bases.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "sim/combat.h"
#include "sim/combat_rules.h"
#include "sim/line_of_sight.h"
#include "sim/presentation.h"
#include "sim/shells.h"
#include "sim/terrain_grid.h"
#include "sim/unit_models.h"
#include "sim/vehicle.h"
#include "sim/weapon_evaluation.h"
#include "util/random.h"

namespace
{
// Gives null both for a negative row number and when no weapon data base is loaded, so a caller
// tests one pointer for the two cases.
const ::weapon_row* row_of(int w)
{
    return (Weapon_data_base && w >= 0) ? Weapon_data_base->at(w) : nullptr;
}

// Reads the column of ammunition type t in a block of five that starts at `first`. A null row or a
// type outside 0 to 4 reads as 0, so an unset type of -1 gives a maximum range of 0 instead of a
// neighbouring column.
int by_type(const ::weapon_row* row, int first, int t)
{
    return (row && t >= 0 && t <= 4) ? row->word[first + t] : 0;
}

// Gives thousandths below 1, so 1 itself never comes up. Each call moves the generator on, so
// adding, removing or reordering draws changes the results of the later ones.
float draw_unit()
{
    return static_cast<float>(HB_Util::rand() % 1000) * 0.001f;
}

// A straight sight line from the shooter's eye to a point on the ground.
bool point_in_sight(const soldier& s, const world_point& p, std::int32_t& obscuration)
{
    const terrain_grid* grid = battle_terrain_grid();
    // Cleared before the early return, so a caller without a battle grid gets 0 and not its old
    // value.
    obscuration = 0;
    if (!grid || grid->cell_count() <= 0) return true;
    world_point eye = s.position;
    eye.y += s.eye_height[std::clamp(s.stance, 0, 2)];
    world_point target = p;
    target.y += 1.0f;
    return sight_line_clear(*grid, eye, target, obscuration);
}

// Close combat begins within this distance, and a blow reaches no farther.
constexpr float kMeleeReach = 5.0f;

// Measured on the ground plane, so a difference in height does not count; exactly 5.0 is still
// within reach.
bool within_melee_reach(const soldier& a, const soldier& b)
{
    const float dx = b.position.x - a.position.x, dz = b.position.z - a.position.z;
    return std::sqrt(dx * dx + dz * dz) <= kMeleeReach;
}

// A round type is usable when rounds are left, the range lies between the row's minimum and that
// type's own maximum (both ends included) and, in fire mode 2 alone, the target point is in sight.
bool type_usable(const soldier& s, const ::weapon_row& row, int slot, int t, int range, bool inSight)
{
    if (s.rounds_available(slot, t) <= 0) return false;
    if (range < row.word[::weapon_row::kMinRange] || range > by_type(&row, ::weapon_row::kFirstMaxRange, t))
        return false;
    return !(row.word[::weapon_row::kFireMode] == 2 && !inSight);
}

// On a floor-flagged cell with the building found under him (`soldier::surface_height`).
bool stands_on_building_floor(const soldier& u)
{
    const terrain_grid* grid = battle_terrain_grid();
    if (u.building_index < 0 || !grid || grid->cell_count() <= 0) return false;
    int x = 0, z = 0;
    grid->cell_of(u.position, x, z);
    return (grid->element_of(grid->cell(x, z)).flags & element_row::kFlagBuildingFloor) != 0;
}

// The element row of the cell under p, or null without a battle grid.
const element_row* element_at(const world_point& p)
{
    const terrain_grid* grid = battle_terrain_grid();
    if (!grid || grid->cell_count() <= 0 || !elements_data_base) return nullptr;
    int x = 0, z = 0;
    grid->cell_of(p, x, z);
    return elements_data_base->at(static_cast<int>(grid->cell(x, z) & cell_bits::kElement));
}
}  // namespace

// Fills in the aim that the rest of the fire code reads. For a mounted crewman the vector starts
// at his vehicle, not at himself. The distance includes the height difference, and the range is
// that distance without its fraction: a target at 100.9 is tested against the weapon table as 100.
void fire_state::set_target(const soldier& shooter, const soldier* target, const world_point& point)
{
    const soldier* shooterUnit =
        (shooter.crew_role == 1 && shooter.vehicle_unit) ? shooter.vehicle_unit : &shooter;
    world_point p = point;
    if (target)
    {
        // A gun or vehicle is aimed at through its team's centre; its own position serves only
        // when the team is not found.
        p = target->position;
        if (target->kind != SOLDIER_MAN)
            if (const team* t = get_team(target->team_slot)) p = t->centre;
    }
    // With a level loaded the height comes from the ground under the final point, whatever y was
    // passed. This has to precede to_target, which uses it.
    if (battle_level_loaded()) p.y = battle_ground_height(p.x, p.z);
    target_point = p;
    to_target = {p.x - shooterUnit->position.x, p.y - shooterUnit->position.y, p.z - shooterUnit->position.z};
    // With x given before z, heading 0 points along +z and a quarter turn along +x. The degrees
    // run from -180 to 180 and lose their fraction.
    heading = std::atan2(to_target.x, to_target.z);
    bearing_deg = static_cast<std::int32_t>(heading * 57.295776f);
    target_x = static_cast<std::int32_t>(p.x);
    target_z = static_cast<std::int32_t>(p.z);
    distance = std::sqrt(to_target.x * to_target.x + to_target.y * to_target.y + to_target.z * to_target.z);
    range = static_cast<std::int32_t>(distance);
}

// Adds a base for a unit with a vehicle whose action is not 2 (1500 for weapon class 9, else 500)
// to the man's own time from his second skill and delay factor. A gun or vehicle gets the base
// alone.
int soldier::aim_time() const
{
    int base = 0;
    if (action != 2 && get_vehicle()) base = anim_weapon_class == 9 ? 1500 : 500;
    if (kind != SOLDIER_MAN) return base;
    return base + aim_time_extra(facts.word[soldier_facts::kSecondSkill], fire_delay_factor);
}

// Starts the wait before a shot. Action 13 goes to the man himself, or to the gun when he crews
// its first mount and the first test does not hold. For other mounted crew no action is queued and
// fire_delay alone is set; the result is true in that case too.
bool soldier::queue_fire()
{
    fire_delay = aim_time();
    const bool ownClass = anim_weapon_class == 5 || anim_weapon_class == 7 || anim_weapon_class == 9 ||
                          anim_weapon_class == 11 || anim_weapon_class == 12;
    if ((action != 2 && ownClass) || crew_role != 1)
        queue_action(13, -1, fire_delay, 0);
    else if (vehicle_unit && vehicle_unit->kind == SOLDIER_GUN && mount_index == 0)
    {
        vehicle_unit->queue_action(13, -1, fire_delay, 0);
        // From here the gun's key frame gives the shot. Without this mark the end of the man's own
        // animation would fire another one in continue_fire_sequence.
        key_frame_fire = 1;
    }
    return true;
}

// Picks the weapon slot and round type for the aim, so fire.set_target must have run before it.
// Smoke takes the first slot that can deliver type 3; other fire takes close combat (slot 4) or
// the best score among the slots. A mounted crewman has slot 0 alone, and slot 3 needs `forced`.
// On false the earlier choice in `fire` is left as it was.
bool soldier::choose_weapon(bool area, bool targetIsVehicle, bool smoke, bool forced)
{
    if (kind != SOLDIER_MAN) return false;
    const bool inSight = can_see_point(fire.target_point);
    const int range = fire.range;
    int slot = -1, type = -1;
    if (smoke)
    {
        for (int s = 0; s <= 3 && slot < 0; ++s)
        {
            if ((s == 3 && !forced) || (crew_role == 1 && s != 0)) continue;
            const ::weapon_row* row = row_of(weapon_row(s));
            if (!row || rounds_available(s, 3) <= 0) continue;
            if (range < row->word[::weapon_row::kMinRange] ||
                range > by_type(row, ::weapon_row::kFirstMaxRange, 3))
                continue;
            // Modes 1 and 3 may put smoke on an unseen point, while the others need it in sight.
            // This is stricter than type_usable, which asks for sight in mode 2 alone.
            const int mode = row->word[::weapon_row::kFireMode];
            if (mode == 1 || mode == 3 || inSight) slot = s, type = 3;
        }
    }
    else
    {
        // Close combat is for a man on foot against a man at range 10 or less. It is dropped again
        // when slot 1 or 2 holds a weapon of class 2 or 3 with a usable round other than type 3;
        // weapons of other classes do not prevent it.
        bool closeCombat = crew_role != 1 && !area && !targetIsVehicle && range <= 10;
        if (closeCombat)
            for (int s = 1; s <= 2; ++s)
            {
                const ::weapon_row* row = row_of(weapon_row(s));
                if (!row) continue;
                const int c = row->word[::weapon_row::kWeaponClass];
                if (c != 2 && c != 3) continue;
                for (int t = 0; t < 5; ++t)
                    if (t != 3 && type_usable(*this, *row, s, t, range, inSight)) closeCombat = false;
            }
        if (closeCombat)
            slot = 4, type = 0;
        else
        {
            int best = -1000000;
            const int last = crew_role == 1 ? 0 : 3;
            for (int s = 0; s <= last; ++s)
            {
                if (s == 3 && !forced) continue;
                const int r = weapon_row(s);
                const ::weapon_row* row = row_of(r);
                if (!row) continue;
                const int key = row->word[::weapon_row::kKey];
                const bool special =
                    key == 1017 || (key >= 12023 && key <= 12025) || (key >= 12027 && key <= 12030);
                // Weapons with these keys are held back when a man on foot fires at a man. They
                // stay open for area fire, for guns and vehicles as targets, and for mounted crew.
                if (special && !area && !targetIsVehicle && crew_role != 1) continue;
                for (int t = 0; t < 5; ++t)
                {
                    if (t == 3 || !type_usable(*this, *row, s, t, range, inSight)) continue;
                    const int score = fire_power_score(*Weapon_data_base, r, range,
                                                       area ? 2 : (targetIsVehicle ? 1 : 0), t);
                    // The comparison is strict, so on equal scores the lower slot wins, and within
                    // a slot the lower type.
                    if (score > best) best = score, slot = s, type = t;
                }
            }
        }
    }
    if (slot < 0) return false;
    fire.weapon_slot = fire.chosen_slot = slot;
    fire.ammunition_type = fire.chosen_type = type;
    const ::weapon_row* row = row_of(weapon_row(slot));
    // An unloaded weapon takes the chosen type at once. One loaded with another type keeps that
    // round and only notes the request.
    if (slot <= 2)
        if (weapon_instance* w = get_weapon_instance(carried_weapons[slot]))
        {
            if (!w->loaded())
                w->loaded_type = type;
            else if (w->loaded_type != type)
                w->requested_type = type;
        }
    // Mode 1 makes this area fire in every case, mode 3 only when the point is out of sight, and
    // other modes never. So an order against a unit can still end as area fire. A missing row
    // counts as mode 2, with kind -1.
    const int mode = row ? row->word[::weapon_row::kFireMode] : 2;
    fire.area_fire = mode == 1 ? 1 : (mode == 3 ? (inSight ? 0 : 1) : 0);
    fire.weapon_kind = row ? row->word[::weapon_row::kKind] : -1;
    return true;
}

// Turns an order against a unit into an aimed burst: it checks the shooter, sets the aim, chooses
// the weapon, counts the man on his target and starts the first shot or the melee. A target who is
// unseen or on a building floor is passed to fire_at_location, and a gun or vehicle passes the
// order to its team. When a step after the aim fails, the aim and any count raised on the target
// are taken back.
bool soldier::fire_at_unit(int targetSlot, bool /*armoured*/, bool forced)
{
    // A man with a shot (13) or a blow (23) still waiting keeps his present aim, because this
    // refusal comes before anything is cleared.
    if (find_action(13) >= 0 || find_action(23) >= 0) return false;
    // A new aim ends the old one, and the old target is no longer under this man's fire.
    release_fired_on();
    fire.reset_target();
    soldier* t = get_soldier(targetSlot);
    if (!t) return false;
    if (kind != SOLDIER_MAN)
    {
        // A gun or vehicle does not aim itself: it stops and its crew fire the mounts.
        team* own = get_team(team_slot);
        if (!own || own->vehicle_slot < 0) return false;  // a team without its vehicle would turn back here
        // It thinks every tick: while a crewman still aims, fires or rests, handing the target
        // on again would stop the vehicle's turns and restart his aim.
        if (const vehicle* v = get_vehicle())
            for (const std::int32_t slot : v->mount_crew)
                if (const soldier* c = get_soldier(slot); c && (c->fire.engaged || c->fire_delay >= 0))
                    return true;
        halt();
        own->attack(t->position, t);
        return true;
    }
    // A fire_delay of 0 or more means that he is still aiming or resting, so 0 itself refuses as
    // well.
    if (fire_delay >= 0 || !is_fit()) return false;
    if (crew_role == 1)
    {
        const vehicle* v = get_vehicle();
        if (weapon_row(0) < 0 || !v || v->destroyed() || v->abandoned()) return false;
    }
    // A man on a building's floor is fired at where he stands, as area fire.
    if (stands_on_building_floor(*t)) return fire_at_location(t->position, false, forced);
    // Mounted crew cannot be targets in their own right.
    if (t->crew_role == 1) return false;
    std::int32_t obscuration = 0;
    // fire_at_location sets its own aim without a target slot, so no count is raised on a man who
    // is not seen.
    if (!t->spotted || !can_see_for_fire(*t)) return fire_at_location(t->position, false, forced);
    // Called for the obscuration alone. Its answer is dropped, since can_see_for_fire has already
    // decided that the target may be fired at.
    point_in_sight(*this, t->position, obscuration);
    fire.obscuration = obscuration;
    fire.target_slot = t->slot;
    // Stays -1 for a man, and fire_shot then applies a hit to the unit instead of a vehicle.
    fire.target_vehicle = t->kind != SOLDIER_MAN ? t->vehicle_slot : -1;
    fire.target_team = t->team_slot;
    fire.target_group = t->group_slot;
    fire.target_side = t->side;
    fire.shots_fired = 0;
    fire.set_target(*this, t, t->position);
    if (!choose_weapon(false, t->kind != SOLDIER_MAN, false, forced))
    {
        fire.reset_target();
        return false;
    }
    const ::weapon_row* row = row_of(weapon_row(fire.weapon_slot));
    fire.penetration = row ? penetration_at_range(*row, fire.ammunition_type, fire.range) : 0;
    // Protection columns 9-12 and concealment columns 13-16 of the element by direction: area fire
    // reads the fourth, a gun or vehicle the first behind a vehicle screen, else the third.
    if (fire.area_fire || t->kind != SOLDIER_MAN)
    {
        if (const element_row* e = element_at(t->position))
        {
            // Area fire gives d = 3, so protection is read from column 12 and concealment from
            // column 16. A gun or vehicle without a screen gives d = 2, columns 11 and 15.
            const int d = fire.area_fire ? 3 : (e->word[23] != 0 ? 0 : 2);
            fire.target_cover = e->word[9 + d];
            fire.target_concealment = e->word[13 + d];
        }
    }
    else
    {
        fire.target_cover = t->cover;
        fire.target_concealment = t->concealment;
    }
    // A shot that choose_weapon made area fire raises no count on the target, yet last_attacker
    // below is set for it too.
    if (!fire.area_fire) mark_fired_on(*t);
    t->last_attacker = (crew_role == 1 && vehicle_unit) ? vehicle_unit : this;
    if (crew_role == 1)
        aim_mount(fire.target_point);
    else
        turn_towards(fire.target_point, 0);
    rounds_ready = rounds_available(fire.weapon_slot, fire.ammunition_type);
    fire.engaged = true;
    // Close combat queues no fire action. close_to_melee queues the approach or the first blow,
    // and 6 is the most blows one engagement can hold.
    if (fire.weapon_slot == 4)
    {
        if (close_to_melee(forced))
        {
            fire_delay = aim_time();
            fire.burst = 6;
            fire.shots_fired = 0;
            return true;
        }
        release_fired_on();
        fire.reset_target();
        return false;
    }
    // queue_fire stands last in this condition because it sets fire_delay and queues actions,
    // which must not happen for a shot out of range.
    if (row && fire.range >= row->word[::weapon_row::kMinRange] &&
        fire.range <= by_type(row, ::weapon_row::kFirstMaxRange, fire.ammunition_type) && queue_fire())
    {
        const vehicle* v = get_vehicle();
        // The second argument tells the roll what the fire is aimed at: 0 here for a unit, and in
        // fire_at_location 1 for a place and 2 for smoke.
        const int b = roll_burst(fire.weapon_kind, 0, crew_role == 1 && v && v->armour_class == 1);
        fire.burst = cap_burst(b, rounds_ready, row->word[::weapon_row::kRoundsPerShot]);
        return true;
    }
    // Out of range: no fire started, so nobody is under it.
    release_fired_on();
    fire.reset_target();
    return false;
}

// Aims at a point, along the same path as fire_at_unit but with no target slot, cover values or
// count on anybody. The missing target slot is what later sends each shot to fire_area_shot and
// the end of the burst to end_area_burst.
bool soldier::fire_at_location(const world_point& point, bool smoke, bool forced)
{
    if (find_action(13) >= 0) return false;
    release_fired_on();
    fire.reset_target();
    if (kind != SOLDIER_MAN)
    {
        // A gun or vehicle does not aim itself: it stops and its crew fire the mounts.
        team* own = get_team(team_slot);
        if (!own || own->vehicle_slot < 0) return false;  // a team without its vehicle would turn back here
        halt();
        if (smoke) return own->fire_smoke(point);
        own->attack(point, nullptr);
        return true;
    }
    if (fire_delay >= 0 || !is_fit()) return false;
    if (crew_role == 1)
    {
        const vehicle* v = get_vehicle();
        if (weapon_row(0) < 0 || !v || v->destroyed() || v->abandoned()) return false;
    }
    // Fire at a place is not made less accurate by what lies between: hit_multiplier subtracts
    // nothing for an obscuration of 0.
    fire.obscuration = 0;
    fire.set_target(*this, nullptr, point);
    if (!choose_weapon(true, false, smoke, forced))
    {
        fire.reset_target();
        return false;
    }
    const ::weapon_row* row = row_of(weapon_row(fire.weapon_slot));
    fire.penetration = row ? penetration_at_range(*row, fire.ammunition_type, fire.range) : 0;
    if (crew_role == 1)
        aim_mount(fire.target_point);
    else
        turn_towards(fire.target_point, 0);
    rounds_ready = rounds_available(fire.weapon_slot, fire.ammunition_type);
    fire.engaged = true;
    fire.shots_fired = 0;
    if (row && fire.range >= row->word[::weapon_row::kMinRange] &&
        fire.range <= by_type(row, ::weapon_row::kFirstMaxRange, fire.ammunition_type) && queue_fire())
    {
        const vehicle* v = get_vehicle();
        const int b =
            roll_burst(fire.weapon_kind, smoke ? 2 : 1, crew_role == 1 && v && v->armour_class == 1);
        fire.burst = cap_burst(b, rounds_ready, row->word[::weapon_row::kRoundsPerShot]);
        return true;
    }
    // No count was raised on this path, so only the aim has to be undone.
    fire.reset_target();
    return false;
}

// Sums small terms around 1. Obscuration and target cover each take 0.0002 a point, so 500 and 250
// give 1 - 0.1 - 0.05 = 0.85 before experience, morale and stance are added. The sum is not
// clamped here, and without a target unit the target's term is left out.
float soldier::hit_multiplier() const
{
    float m = 1.0f - 0.0002f * static_cast<float>(fire.obscuration) -
              0.0002f * static_cast<float>(fire.target_cover);
    m += experience_term(facts.word[soldier_facts::kExperience]);
    m += morale_term(morale_level);
    m += shooter_stance_term(stance);
    if (const soldier* t = get_soldier(fire.target_slot))
    {
        if (t->kind == SOLDIER_MAN)
            m += target_stance_term(t->stance);
        else
        {
            const terrain_grid* grid = battle_terrain_grid();
            int screen = 0;
            if (grid && grid->cell_count() > 0 && elements_data_base)
            {
                int x = 0, z = 0;
                grid->cell_of(t->position, x, z);
                const element_row* e =
                    elements_data_base->at(static_cast<int>(grid->cell(x, z) & cell_bits::kElement));
                screen = e ? e->word[23] : 0;
            }
            // A gun or vehicle in a cell with 0 in column 23, or with no element row, is easier to
            // hit by 0.1; any other value there makes it harder by the same amount.
            m += screen == 0 ? 0.1f : -0.1f;
        }
    }
    return m;
}

// Resolves one aimed shot within the tick. If the target or the shooter can no longer take part,
// the engagement ends before any draw is made. A hit is applied here at once, while a miss only
// moves the impact point. In both cases launch_shot then spends the round.
bool soldier::fire_shot()
{
    soldier* t = get_soldier(fire.target_slot);
    const vehicle* tv = get_vehicle_record(fire.target_vehicle);
    if (!fire.engaged || !t || !t->is_fit() || t->out_of_action ||
        (tv && (tv->abandoned() || tv->destroyed() || tv->is_out_of_action())))
    {
        release_fired_on();
        fire.reset_target();
        return false;
    }
    if (!is_fit() || rounds_available(fire.weapon_slot, fire.ammunition_type) <= 0)
    {
        release_fired_on();
        fire.reset_target();
        // No count of shots lies below -1, so the tests that would queue another shot fail.
        fire.burst = -1;
        return false;
    }
    const ::weapon_row* row = row_of(weapon_row(fire.weapon_slot));
    // The maximum range enters the hit chance as at least 100, also when the row is missing and
    // by_type gives 0.
    const float r = std::max(
        100.0f, static_cast<float>(by_type(row, ::weapon_row::kFirstMaxRange, fire.ammunition_type)));
    turn_towards(fire.target_point, 0);
    int e = 0;
    const int n = row ? row->word[::weapon_row::kRoundsPerShot] : 0;
    // e is the number of rounds this shot has beyond its first: with 5 per shot and 3 left in the
    // weapon it is min(5, 3) - 1 = 2. An empty weapon gives 0, not -1.
    if (fire.weapon_slot >= 0 && fire.weapon_slot <= 2 && n > 0)
        if (const weapon_instance* w = get_weapon_instance(carried_weapons[fire.weapon_slot]))
            e = std::max(0, std::min(n, w->rounds) - 1);
    const float m = hit_multiplier();
    const float chance = hit_chance(fire.distance, e, r, m);
    // A roll equal to the chance still hits. The four spread draws are made on a miss alone,
    // whereas fire_area_shot makes them for every shot.
    const float roll = draw_unit();
    if (roll > chance)
    {
        const float spread = miss_spread(fire.distance, m);
        // Four draws in a fixed order: u0, u1, u2, u3.
        const float u0 = draw_unit();
        const float u1 = draw_unit();
        const float u2 = draw_unit();
        const float u3 = draw_unit();
        world_point p = fire.target_point;
        // The difference of two draws lies between -0.999 and 0.999 and is more often near 0, so
        // misses gather around the target. With a spread of 10, draws of 0.7 and 0.2 move x by 5.
        p.x += (u1 - u0) * spread;
        p.z += (u3 - u2) * spread;
        if (const terrain_grid* grid = battle_terrain_grid(); grid && grid->cell_count() > 0)
        {
            const world_point o = grid->origin();
            // Keeps the impact on the grid, whose cells are 2.5 wide. On 100 cells from origin 0
            // the limit is 249.99, which still lies in the last cell.
            p.x = std::clamp(p.x, o.x, o.x + static_cast<float>(grid->width()) * 2.5f - 0.01f);
            p.z = std::clamp(p.z, o.z, o.z + static_cast<float>(grid->depth()) * 2.5f - 0.01f);
        }
        if (battle_level_loaded()) p.y = battle_ground_height(p.x, p.z);
        fire.impact_point = p;
    }
    else
    {
        fire.impact_point = fire.target_point;
        if (fire.target_vehicle >= 0)
            hit_target_vehicle();
        else
            hit_target_unit();
    }
    launch_shot();
    // launch_shot may just have ended the burst. shots_fired is then back at 0 and below the burst
    // again, so fire.engaged is the test that prevents another shot.
    if (kind == SOLDIER_MAN && crew_role != 1 && fire.engaged && fire.shots_fired < fire.burst) queue_fire();
    return true;
}

// Resolves one shot at a place. No unit is hit directly: the roll only chooses between a wide and
// a narrow spread, and the effect comes from what launch_shot creates at the impact point.
bool soldier::fire_area_shot()
{
    if (!fire.engaged) return false;
    if (!is_fit() || rounds_available(fire.weapon_slot, fire.ammunition_type) <= 0)
    {
        fire.reset_target();
        fire.burst = -1;
        return false;
    }
    const ::weapon_row* row = row_of(weapon_row(fire.weapon_slot));
    const float r = std::max(
        100.0f, static_cast<float>(by_type(row, ::weapon_row::kFirstMaxRange, fire.ammunition_type)));
    const float m = hit_multiplier();
    const float chance = hit_chance(fire.distance, 0, r, m);
    const float roll = draw_unit();
    // Drawn whatever the roll was, so an area shot takes five draws up to this point.
    const float u0 = draw_unit();
    const float u1 = draw_unit();
    const float u2 = draw_unit();
    const float u3 = draw_unit();
    // At distance 200 with m = 1 the spread is 200 * 0.5 * 0.25 = 25 when the roll fails and 200 *
    // 0.5 * 0.1 = 10 when it succeeds.
    const float spread = fire.distance * (1.5f - m) * (roll > chance ? 0.25f : 0.1f);
    world_point p = fire.target_point;
    p.x += (u1 - u0) * spread;
    p.z += (u3 - u2) * spread;
    if (battle_level_loaded()) p.y = battle_ground_height(p.x, p.z);
    fire.impact_point = p;
    launch_shot();
    if (kind == SOLDIER_MAN && crew_role != 1 && fire.engaged && fire.shots_fired < fire.burst) queue_fire();
    return true;
}

// Deals one blow in close combat. It returns true even when nothing was struck, so the result does
// not tell whether the target was hit.
bool soldier::strike()
{
    soldier* t = get_soldier(fire.target_slot);
    if (!is_fit() || !t) return true;
    if (crew_role == 1)
        if (const vehicle* v = get_vehicle(); v && (v->destroyed() || v->abandoned())) return true;
    turn_towards(t->position, 0);
    // The skill counts in thousandths. 600 gives 0.6, a weapon of class 1 or 3 in slot 1 or 2
    // makes it 0.7 (added once, even for two), and a multiplier of 0.9 then leaves a chance of
    // 0.63.
    float c = static_cast<float>(facts.word[soldier_facts::kFirstSkill]) * 0.001f;
    for (int s = 1; s <= 2; ++s)
        if (const ::weapon_row* row = row_of(weapon_row(s)))
        {
            const int cls = row->word[::weapon_row::kWeaponClass];
            if (cls == 1 || cls == 3)
            {
                c += 0.1f;
                break;
            }
        }
    if (draw_unit() <= hit_multiplier() * c)
    {
        const int location = roll_hit_location();
        t->take_hit(location, roll_wound(location, 1), this);
    }
    return true;
}

void soldier::launch_shot()
{
    // The one place a shot is spent: effects, sound, ammunition and the burst count, all in
    // the tick, so a battle shoots the same whether or not its soldiers are ever posed.
    const int slot = fire.weapon_slot, t = fire.ammunition_type;
    const ::weapon_row* row = row_of(weapon_row(slot));
    const int radius = by_type(row, ::weapon_row::kFirstShellRadius, t);
    // Turned off when the round goes out later on the key frame or the crewman has no weapon. Such
    // a shot is not counted here, so it does not shorten the burst.
    bool spent = true;
    if (crew_role == 1 && vehicle_unit && vehicle_unit->kind == SOLDIER_VEHICLE)
    {
        weapon_instance* w = get_weapon_instance(carried_weapons[0]);
        if (fire.area_fire && t == 3)
        {
            // A type 3 area shot from a vehicle goes straight to a shell and skips shot_effects
            // and the fire sound.
            create_shell(weapon_row(slot), position, fire.impact_point, t, false, this->slot);
            use_ammunition(w);
        }
        else if (w && get_vehicle() && get_vehicle()->main_gun_spent_on_key_frame(*w))
            spent = false;  // fire_key_frame_shot spends it
        else if (w)
        {
            // Area fire of any other round is a shot too: without it the burst never ends and
            // the crewman stays engaged on the point for the rest of the battle.
            shot_effects(w);
            play_fire_sound(0);
            use_ammunition(w);
        }
        else
            spent = false;
    }
    else if (slot == 3 || slot == 4)
    {
        use_ammunition(nullptr);
        if (radius > 0)
            create_shell(weapon_row(slot), position, fire.impact_point, t, fire.area_fire == 0, this->slot);
    }
    else
    {
        // shot_effects creates the shell for these slots itself, so this branch must not create
        // another.
        weapon_instance* w = (slot >= 0 && slot <= 2) ? get_weapon_instance(carried_weapons[slot]) : nullptr;
        shot_effects(w);
        play_fire_sound(0);
        if (w) use_ammunition(w);
    }
    // Rounds with a shell radius go through create_shell, so the danger is raised here only for
    // the others.
    if (radius <= 0 && row)
        raise_blast_danger(fire.impact_point, blast_strength(*row, t),
                           by_type(row, ::weapon_row::kFirstBlastRadius, t));
    if (spent) count_shot();
}

// Returns true when this was the last shot of the burst. With a burst of 3 the count goes 1, 2,
// and the third call sets it back to 0 and ends the burst.
bool soldier::count_shot()
{
    ++fire.shots_fired;
    if (fire.shots_fired < fire.burst) return false;
    fire.shots_fired = 0;
    if (fire.target_slot >= 0)
        end_burst();
    else
        end_area_burst();
    return true;
}

// Decides what follows an animation, by its code: a fire or throw code resolves one shot, a close
// combat code one blow, and any other code does nothing. The sequence keeps itself going, as a
// shot or blow that leaves some of the burst queues the action for the next.
void soldier::continue_fire_sequence(int code)
{
    const bool fireCode = code == 10 || code == 28 || code == 44;
    const bool throwCode = code == 8 || code == 32 || code == 48 || (code >= 121 && code <= 123);
    const bool closeCode = (code >= 36 && code <= 38) || code == 66;
    if (fireCode && kind != SOLDIER_MAN)
    {
        queue_action(1, -1, 0, 0);
        queue_action(1, -1, 0, 0);
        return;
    }
    // Each shot waits for its own fire action: an animation that ends while that action still
    // waits (a stance change starts the new stance's fire animation at once) resolves nothing.
    if ((fireCode || throwCode) && find_action(13) >= 0) return;
    if (closeCode && find_action(23) >= 0) return;
    if (fireCode || throwCode)
    {
        // A gun's crew shoots on the key frame; the animation end only paces it.
        if (!fire.engaged || key_frame_fire) return;
        // One shot per completed fire animation, spent and counted by launch_shot; the next is
        // queued while the burst lasts.
        if (fire.target_slot >= 0)
            fire_shot();
        else
            fire_area_shot();
        return;
    }
    if (!closeCode) return;
    if (!fire.engaged || fire.target_slot < 0)
    {
        end_area_burst();
        return;
    }
    const soldier* t = get_soldier(fire.target_slot);
    // Tested again before each blow, so a target who has moved more than 5 units away ends the
    // fight, as does one whose condition has left 1 to 3.
    if (!t || t->condition < 1 || t->condition > 3 || t->out_of_action || !within_melee_reach(*this, *t))
    {
        end_burst();
        return;
    }
    strike();
    ++fire.shots_fired;
    // The target's state is read after strike, since that blow may have put him out of the fight.
    if (fire.shots_fired < fire.burst && t->is_fit() && !t->out_of_action)
    {
        fire_delay = aim_time();
        queue_action(23, -1, 50, 0);
        return;
    }
    fire.shots_fired = 0;
    end_burst();
    queue_action(1, -1, 1200, 0);
}

// A shooter holds at most one count: the old one is released before the new one is raised, and
// fired_on_slot remembers whom to release. Raising fired_on_count elsewhere without that slot
// would leave a count that nobody takes back.
void soldier::mark_fired_on(soldier& target)
{
    release_fired_on();
    ++target.fired_on_count;
    target.fired_on_timer.Restart(120000);
    fire.fired_on_slot = target.slot;
}

void soldier::release_fired_on()
{
    soldier* t = get_soldier(fire.fired_on_slot);
    // Forgotten before the count is lowered, and even when the man is gone, so a repeated call
    // does not lower the same count twice.
    fire.fired_on_slot = -1;
    if (t && t->fired_on_count > 0) --t->fired_on_count;
}

void soldier::end_burst()
{
    end_area_burst();
}

void soldier::end_area_burst()
{
    // Only an aimed burst raised a count; an area burst holds none to release.
    release_fired_on();
    // While this is 0 or more, fire_at_unit and fire_at_location refuse him, which makes it his
    // rest between bursts.
    fire_delay = 3000;
    fire.engaged = false;
    if (crew_role == 1)
    {
        if (vehicle_unit) vehicle_unit->queue_action(1, -1, 1000, 0);
    }
    else
        queue_action(2, -1, 0, 0);
}

// Finds the frame, and the distance along it, from which a mount's shots leave. `out` is written
// only after every check has passed, so on false it keeps its old contents.
bool find_mount_muzzle(const weapon_instance* w, mount_muzzle& out)
{
    if (!w || w->vehicle_slot < 0 || w->mount_index < 0 || w->mount_index > 3 || w->mount_kind < 0 ||
        w->mount_kind > 1)
        return false;
    vehicle* v = get_vehicle_record(w->vehicle_slot);
    if (!v) return false;
    // Two kinds of four mounts share one array: kind 1, mount 2 is part 1 * 4 + 2 = 6. The range
    // checks above keep the index within 0 to 7.
    mount_part& part = v->mount_parts[w->mount_kind * 4 + w->mount_index];
    if (!part.frame) return false;
    out.record = v;
    out.part = &part;
    out.main_gun = w->mount_index == 0 && w->mount_kind == v->row.word[vehicle_row::kMainMountKind];
    // The main gun's flash stands the barrel's length out along its frame; any other mount's at
    // its barrel's end (the part's own frame when it has no barrel). The tracer leaves from there.
    out.frame = part.barrel ? part.barrel : part.frame;
    out.reach = out.main_gun ? v->main_gun_length : 0.0f;
    return true;
}

// Goes m.reach along the frame's `at` axis from its world position: reach 4 along (0, 0, 1) from
// (10, 2, 5) gives (10, 2, 9). `muzzle` changes only when all three coordinates are finite.
bool soldier::crew_muzzle(const weapon_instance* instance, world_point& muzzle) const
{
    mount_muzzle m;
    if (!find_mount_muzzle(instance, m)) return false;
    const kit::Matrix& ltm = kit::FrameGetLTM(m.frame);
    const world_point at{ltm.pos.x + ltm.at.x * m.reach, ltm.pos.y + ltm.at.y * m.reach,
                         ltm.pos.z + ltm.at.z * m.reach};
    if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z)) return false;
    muzzle = at;
    return true;
}

void soldier::shot_effects(weapon_instance* instance)
{
    if (kind != SOLDIER_MAN) return;
    int t = fire.ammunition_type;
    // A type outside 0 to 4 is treated as 1, for the column read below and for the shell.
    if (t < 0 || t > 4) t = 1;
    const world_point from{position.x, position.y + 1.0f, position.z};
    // The shot as it is fired: the view places its flash and tracer at the weapon as it
    // draws it (a crewman's mount, a man's weapon bone). The shell below starts at the
    // fixed point, the same whatever is drawn.
    const bool crewman = crew_role == 1;
    const bool tracer = !fire.area_fire;
    // Area fire by a man on foot leaves no record; a crewman's does, but without the tracer flag.
    if (crewman || tracer)
    {
        presentation_record r;
        r.what = presentation_kind::shot;
        r.unit = slot;
        r.extra = instance ? instance->slot : -1;
        r.number = std::max(0, fire.weapon_kind);
        r.at = from;
        r.to = fire.impact_point;
        r.flags = static_cast<std::uint8_t>((crewman ? presentation_record::kMounted : 0) |
                                            (tracer ? presentation_record::kTracer : 0));
        battle_presentation().append(r);
    }
    const ::weapon_row* row = row_of(weapon_row(fire.weapon_slot));
    if (by_type(row, ::weapon_row::kFirstShellRadius, t) > 0)
        create_shell(weapon_row(fire.weapon_slot), from, fire.impact_point, t, fire.area_fire == 0, slot);
}

void soldier::play_fire_sound(int /*variant*/)
{
    if (fire.weapon_slot == 3) return;
    const ::weapon_row* row = row_of(weapon_row(fire.weapon_slot));
    if (!row) return;
    const int number = row->word[::weapon_row::kSound];
    present_sound(number, position, number > 400);
}

// Brings two men on foot to blows. Within 5 units the first blow is queued as action 23; farther
// off the man first goes towards the halfway point with action 21. It refuses mounted men, a
// target whose condition is outside 1 to 3, and a distance over 10 unless `forced`.
bool soldier::close_to_melee(bool forced)
{
    soldier* t = get_soldier(fire.target_slot);
    if (!t || kind != SOLDIER_MAN || crew_role == 1 || t->kind != SOLDIER_MAN || t->crew_role == 1)
        return false;
    if (t->condition < 1 || t->condition > 3) return false;
    const float dx = t->position.x - position.x, dz = t->position.z - position.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (d > 10.0f && !forced) return false;
    // Read before set_stance below, which could otherwise make him count as standing already and
    // lose the 1000 allowed for getting up.
    const int standMs = stance == 2 ? 0 : 1000;
    if (stance != 2) anim.set_stance(*this, 2);
    if (d > kMeleeReach)
    {
        // Marks him as closing in. An opponent who reaches him meanwhile does not make him answer,
        // as the close_assault[0] test below shows. Both flags are cleared when he queues his own
        // blow.
        close_assault[0] = close_assault[1] = true;
        // For a target 8 units away along x the goal is 4 units along, which is then given to the
        // cover search.
        world_point half{position.x + dx * 0.5f, position.y, position.z + dz * 0.5f};
        const cover_read_reason why("a close assault's halfway point");
        find_cover_cell(half, 2, cover_facing, 0, 0);
        if (battle_level_loaded()) half.y = battle_ground_height(half.x, half.z);
        set_destination(half, 0);
        queue_action(21, -1, standMs, 0);
        return true;
    }
    queue_action(23, -1, standMs, 0);
    // The target answers only if he is not already aiming at this man. fire_at_unit has set this
    // man's target slot by now, so the answering call fails this test in turn and the two do not
    // call each other endlessly.
    if (t->is_fit() && !t->close_assault[0] && t->fire.target_slot != slot)
    {
        // fire_at_unit refuses a man whose delay is 0 or more, so it is cleared to let him strike
        // back at once.
        t->fire_delay = -1;
        t->fire_at_unit(slot, false, false);
    }
    for (bool& f : close_assault) f = false;
    return true;
}

// Asks about round type 3 alone, the one choose_weapon takes for smoke: true when one of slots 0
// to 3 has such rounds and the range fits. Sight and `forced` play no part.
bool soldier::can_engage_at_range(int range) const
{
    for (int s = 0; s <= 3; ++s)
    {
        const ::weapon_row* row = row_of(weapon_row(s));
        if (row && rounds_available(s, 3) > 0 && range >= row->word[::weapon_row::kMinRange] &&
            range <= row->word[::weapon_row::kFirstMaxRange + 3])
            return true;
    }
    return false;
}

bool soldier::has_panzerfaust() const
{
    for (int s = 1; s <= 2; ++s)
    {
        const weapon_instance* w = get_weapon_instance(carried_weapons[s]);
        const ::weapon_row* row = w ? row_of(w->weapon_row) : nullptr;
        const int key = row ? row->word[::weapon_row::kKey] : -1;
        // A weapon that is still loaded counts even when no type 2 rounds are left for its slot.
        if (key >= 12027 && key <= 12029 && (rounds_available(s, 2) > 0 || w->loaded())) return true;
    }
    return false;
}

// Makes the mount's weapon this man's slot 0 and copies the vehicle's stock of each type into his
// own table. The copy shows the stock at this moment; leave_mount clears it.
void soldier::take_mount(vehicle& v, int mountKind, int mount)
{
    const int instance = v.weapon_at(mountKind, mount);
    carried_weapons[0] = instance;
    for (int t = 0; t < kAmmoTypes; ++t) ammunition[0][t] = v.stock(mountKind, mount, t);
    fire.chosen_slot = 0;
    const weapon_instance* w = get_weapon_instance(instance);
    fire.chosen_type = w ? w->loaded_type : -1;
}

// Undoes take_mount. The copied rounds are set to 0 and not added back to the vehicle here.
void soldier::leave_mount()
{
    carried_weapons[0] = -1;
    for (int t = 0; t < kAmmoTypes; ++t) ammunition[0][t] = 0;
    fire.chosen_slot = fire.chosen_type = -1;
}
