#pragma once
// Shells in flight: a weapon whose ammunition type has a shell radius creates
// a shell that lands after a flight time worked out from the distance and the
// weapon kind, and explodes then (blast, crater effect, smoke, block danger).
//
// The list keeps creation order. update_shells works on the list as it stood
// when the pass began: a shell created during the pass (by an explosion that
// kills a satchel carrier or destroys a vehicle) is first counted down in the
// next pass. Simulation state: the state hash takes every shell in order.

#include <cstdint>
#include <vector>

#include "scenario/world_point.h"

namespace HB_Util
{
class StateHash;
}

struct shell_in_flight
{
    world_point start;
    world_point impact;
    std::int32_t remaining_ms = 0;
    std::int32_t weapon_row = -1;
    std::int32_t ammo = 0;
    std::int32_t firer = -1;  // soldier slot, -1 none
    bool aimed = false;       // kept for the effects; no rule reads it
};

// Appends a shell and returns its flight time in ms. Row 1 (the grenade) is
// thrown: its flight time is that of a throw rising 8 units from 1.5 above
// the start (the projectile drawn for it, when there is one, flies the same
// time); a firer below 0 throws for side 0.
int create_shell(int weaponRow, const world_point& start, const world_point& impact, int ammo, bool aimed,
                 int firer);
// A thrown grenade's flight: gravity (units per second squared), the height it rises above
// its raised start, and the shortest flight a throw makes (a flat throw with no arc would
// have none). The drawn grenade flies the same.
inline constexpr float kGrenadeGravity = 9.8f, kGrenadeArc = 8.0f, kGrenadeMinFlightSeconds = 0.1f;
// The flight time of a grenade throw (seconds) as create_shell uses it.
float grenade_flight_seconds(const world_point& start, const world_point& impact);
// One battle tick of `tickMs`.
void update_shells(std::int32_t tickMs);
const std::vector<shell_in_flight>& shells_in_flight();
// Frees every shell in flight (world unload).
void free_shells();
void feed_shells(HB_Util::StateHash& hash);

// What a landing shell does, in order; tests replace it to watch the order.
using shell_explosion_hook = void (*)(const shell_in_flight& shell);
shell_explosion_hook set_shell_explosion_hook(shell_explosion_hook hook);
