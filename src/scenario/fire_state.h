#pragma once
// The fire-control state every soldier carries: which weapon slot and
// ammunition type are in use, the chosen and default choices, the target and
// the shot in progress. The cooldown before the next shot is the soldier's
// `fire_delay` (the tick counts it down; a unit fires only while it is negative).

#include <cstdint>

#include "scenario/world_point.h"

class soldier;

struct fire_state
{
    std::int32_t weapon_slot = -1;
    std::int32_t ammunition_type = -1;
    std::int32_t weapon_kind = -1;
    std::int32_t area_fire = 0;
    std::int32_t target_slot = -1;
    std::int32_t target_vehicle = -1;
    std::int32_t target_team = -1;
    std::int32_t target_group = -1;
    std::int32_t target_side = -1;
    std::int32_t target_x = -1;
    std::int32_t target_z = -1;
    std::int32_t shots_fired = 0;
    std::int32_t obscuration = 0;
    std::int32_t range = 0;
    std::int32_t bearing_deg = 0;
    float heading = 0.0f;
    std::int32_t target_cover = -1;
    std::int32_t target_concealment = -1;
    world_point target_point{-1.0f, -1.0f, -1.0f};  // y stays -1 while no point is held
    world_point to_target{-1.0f, -1.0f, -1.0f};
    float distance = -1.0f;
    world_point impact_point{-1.0f, -1.0f, -1.0f};
    std::int32_t penetration = 0;
    bool engaged = false;
    std::int32_t burst = -1;
    std::int32_t chosen_slot = -1;
    std::int32_t chosen_type = -1;
    std::int32_t default_slot = -1;
    // The soldier whose fired_on_count this shooter's aimed burst raised, -1 none. Only the
    // holder of the raise lowers it again, once, so the count cannot run away.
    std::int32_t fired_on_slot = -1;

    template <class Self, class Visit>
    static void visit_state(Self& s, Visit&& visit)
    {
        visit(s.weapon_slot);
        visit(s.ammunition_type);
        visit(s.weapon_kind);
        visit(s.area_fire);
        visit(s.target_slot);
        visit(s.target_vehicle);
        visit(s.target_team);
        visit(s.target_group);
        visit(s.target_side);
        visit(s.target_x);
        visit(s.target_z);
        visit(s.shots_fired);
        visit(s.obscuration);
        visit(s.range);
        visit(s.bearing_deg);
        visit(s.heading);
        visit(s.target_cover);
        visit(s.target_concealment);
        visit(s.target_point);
        visit(s.to_target);
        visit(s.distance);
        visit(s.impact_point);
        visit(s.penetration);
        visit(s.engaged);
        visit(s.burst);
        visit(s.chosen_slot);
        visit(s.chosen_type);
        visit(s.default_slot);
        visit(s.fired_on_slot);
    }

    // The target geometry for an infantry shooter (a crewman aims from his vehicle): the target
    // unit's position (a gun's or vehicle's team centre) or the point, on the ground.
    void set_target(const soldier& shooter, const soldier* target, const world_point& point);

    // Target fields to -1, not engaged; the weapon choice stays, and so does fired_on_slot:
    // only soldier::release_fired_on lowers what it raised.
    void reset_target()
    {
        target_slot = target_vehicle = target_team = target_group = target_side = -1;
        target_cover = target_concealment = -1;
        engaged = false;
    }
};
// Its size changes with its fields: a new one is visited in visit_state or named there as not state.
static_assert(sizeof(fire_state) == 140);
