#pragma once
// Blasts, fire and the battle-wide helpers of fire control and damage. The
// soldier's own steps (think, cover moves, fire, hits) are members of
// `soldier`; these work on the battle's slot arrays and grids and do nothing
// without a running battle's grids.
//
// Draw rules both machines share (besides those of sim/combat_rules.h):
// - A satchel or flame carrier's self-explosion roll is made only while that
//   weapon instance is not yet marked.
// - A crew member killed by a partial penetration is picked by rand % the
//   living crew at that moment; only living members are walked.
// - A fire start visits its square row by row (x, then z) and rolls only for
//   a flammable cell that is not blocked.
// - A cover move with a delay range of 0 or less draws nothing for the delay.
// - Shells: see sim/shells.h (new shells wait for the next pass; a grenade of
//   no firer is thrown for side 0).

#include <cstdint>

#include "scenario/world_point.h"

class soldier;

// Side of the unit in a soldier slot, 0 for a slot that holds nobody.
int combat_side_of(int slot);
// Blocks around p get the blast danger; nothing without grids or for radius/strength 0.
void raise_blast_danger(const world_point& p, int strength, int radius);
// A killed man's block gets the casualty danger.
void raise_casualty_danger(const soldier& victim);

struct support_round
{
    int weapon_row = -1;
    int ammo = 0;
    world_point point;
    soldier* unit_hit = nullptr;
};
// True when a shell was created.
bool support_fire_impact(const support_round& round);
// Blast on every unit within the shell radius of P, then a fire may start.
void shell_explosion(const world_point& p, int firer, int weaponRow, int ammo);
// Visits the square's cells row by row (x, then z); a cell rolls only when it
// is flammable and not blocked. True when a fire started.
bool start_fire_at_impact(const world_point& p, int weaponRow, int ammo);
void burn_units_in_radius(const world_point& p, float radius);
// Chance per mille that a cell of the impact catches fire (0: no fire).
int fire_start_chance(int weaponKey, int ammo, bool smokeBurns, int shellRadius);

// Every non-crew man crouches and rests; teams go to their start points. True.
bool init_soldier_stances();
