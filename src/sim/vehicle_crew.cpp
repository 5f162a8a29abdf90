// Crewmen aiming and firing the mounts of their gun or vehicle.
#include <cmath>

#include "scenario/data_bases.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/vehicle.h"

namespace
{
constexpr float kPi = 3.14159265358979f;
}  // namespace

// The crewman's first weapon picks the part: column is the index plus four times the kind, so kind
// 1, index 2 is part 6. The turn is ordered on the vehicle's unit, not on this crewman. A kind 1
// mount without a frame of its own turns part 4 instead.
void soldier::aim_mount(const world_point& point)
{
    soldier* u = vehicle_unit;
    vehicle* v = get_vehicle();
    const weapon_instance* w = get_weapon_instance(carried_weapons[0]);
    if (!u || !v || !w || w->mount_index < 0 || w->mount_index > 3 ||
        (w->mount_kind != 0 && w->mount_kind != 1))
        return;
    const int column = w->mount_index + 4 * w->mount_kind;
    if (v->mount_parts[column].frame)
        u->turn_mount(point, column);
    else if (w->mount_kind == 1)
        u->turn_mount(point, 4);
    if (w->mount_kind == 1) return;
    if (u->kind == SOLDIER_GUN)
    {
        u->turn_towards(point, 0);
        return;
    }
    // Just kind 0 gets this far, so the hull turns for mount 0 of a vehicle whose main mount is
    // also kind 0.
    if (w->mount_index != 0 || v->row.word[vehicle_row::kMainMountKind] != 0) return;
    const mount_part& m = v->mount_parts[0];
    if (!m.frame)
    {
        u->turn_towards(point, 0);  // a hull-mounted gun
        return;
    }
    // A traversing gun turns the hull only when the point lies past its limit on that side.
    const float b = heading_of_vector({point.x - u->position.x, 0.0f, point.z - u->position.z});
    // Wrapped to the shorter way round: heading 6.2 and bearing 0.1 give -6.1, which becomes about
    // 0.18.
    float d = b - u->heading;
    while (d > kPi) d -= 2.0f * kPi;
    while (d < -kPi) d += 2.0f * kPi;
    // With arc_high 20 and d 0.5 the limit is about 0.35, so the hull turns; with 30 it is about
    // 0.52 and the mount manages alone. An arc of 360 exceeds pi and leaves the hull still.
    const float limit = static_cast<float>(d < 0.0f ? m.arc_low : m.arc_high) * 0.017453292f;
    if (std::fabs(d) >= 0.01f && std::fabs(d) >= limit) u->turn_towards(point, 0);
}

bool soldier::mount_bears_on_target() const
{
    const vehicle* v = get_vehicle();
    const weapon_instance* w = get_weapon_instance(carried_weapons[0]);
    if (!v || !w || !vehicle_unit) return false;
    // The aim heading in the vehicle's own convention, from the vehicle to the target point.
    const world_point& at = vehicle_unit->position;
    const float aim = heading_of_vector({fire.target_point.x - at.x, 0.0f, fire.target_point.z - at.z});
    return v->mount_can_bear(aim, w);
}

void soldier::crew_fire()
{
    if (crew_role != 1 || !is_fit() || !fire.engaged) return;
    const vehicle* v = get_vehicle();
    if (!v || v->abandoned() || v->destroyed() || !vehicle_unit) return;
    const weapon_instance* w = get_weapon_instance(carried_weapons[0]);
    if (!w || weapon_row(0) < 0 || !mount_bears_on_target()) return;
    const bool mainGun = w->mount_index == 0 && w->mount_kind == v->row.word[vehicle_row::kMainMountKind];
    if (!mainGun)
    {
        if (fire.target_slot >= 0)
            fire_shot();
        else
            fire_area_shot();
        return;
    }
    soldier& u = *vehicle_unit;
    // If action 13 is already running or queued on the unit, no second one is added. The main
    // gun's shot goes through the unit's action queue, while the other mounts fire at once above.
    if (u.action == 13 || u.find_action(13) >= 0) return;
    u.queue_action(13, -1, aim_time(), 0);
    key_frame_fire = 1;
}
