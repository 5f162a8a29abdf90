#pragma once
// The number rules of morale, fire, hits and shells, as plain functions so a
// test can pin them without a battle. Functions that roll take the
// simulation's `rand` (HB_Util::rand) and say how many draws they make; both
// machines of a network game must make the same draws in the same order.
//
// Choices that both players must share:
// - Burst length: "random 1-n" is rand % n + 1, one draw, only in the cases
//   that say random.
// - protection_stops with protection 0 or less never stops and draws nothing.
// - vehicle part roll with a total weight of 0 or less gives part 5 and draws nothing.

#include <array>
#include <cstdint>

// Heading (radians) to one of the eight sectors; the bounds are inclusive.
int angle_to_octant(float heading);

// Morale tables by level 0 (best) to 6 (worst); out-of-range levels read 0.
int morale_threshold_factor(int level);
int fire_delay_factor_for(int level);
int recover_chance(int level);
// The group row's class column 0-3; others 1000.
int group_class_factor(int groupClass);
// Leadership by rank 0-7 (others 0).
int leader_radius(int rank);
int leader_rank_bonus(int rank);

// The value a morale check compares: threshold raised by the leader bonus,
// scaled by the class factor, less danger, plus r2 % 200 - r1 % 200.
int morale_check_value(int threshold, int leaderBonus, int classFactor, int danger, int r1, int r2);

// Soldier hit location 2, 3 or 4 (one draw).
int roll_hit_location();
// Severity 0-3 for location 2-4 and set 0-2 (one draw); others read as location 3, set 1.
int roll_wound(int location, int set);
int wound_from_roll(int location, int set, int roll);
// Stopped when roll > w (one draw when protection > 0, none otherwise).
bool protection_stops(int protection, int penetration);
// Pass share w of protection_stops (0 when protection <= 0 means "always passes").
double protection_pass_share(int protection, int penetration);
// 2 within a third of the radius, 1 within two thirds, 0 beyond.
int blast_band(int distance, int radius);
// Raises severity by the victim's condition (1 fit, 2 wounded, 3 incapacitated).
int escalate_severity(int severity, int condition);

// Aimed fire: e^((distance - e*0.05R) * -4.6 / R) x multiplier, R at least 100.
float hit_chance(float distance, int extraRounds, float maxRange, float multiplier);
// Miss spread of aimed fire.
float miss_spread(float distance, float multiplier);
// Aim time of infantry past the base: (1499 - skill) * 1000 / 999 * factor / 999.
int aim_time_extra(int firingSkill, int moraleAimFactor);
// Burst before the rounds cap. caseKind: 0 fire_at_unit, 1 fire_at_location,
// 2 fire_at_location with smoke. One draw only in the random cases.
int roll_burst(int weaponKind, int caseKind, bool crewOfArmourClass1);
// The burst cut to the rounds on hand.
int cap_burst(int burst, int roundsAvailable, int roundsPerShot);
// Hit multiplier terms.
float experience_term(int experience);
float morale_term(int level);
float shooter_stance_term(int stance);
float target_stance_term(int stance);

// Vehicle damage tables. Part 0-5; level 0-4; effect 0-10.
int damage_level_from_roll(int part, int roll);
int effect_from_roll(int part, int roll);
// Armour class 1 only knows levels 0 and 4.
int armour_class_level(int armourClass, int level);
// Facing from the two rolls; `top` is (-vy - 10) * 0.025.
int facing_from_rolls(float topChance, float roll1, float relativeHeading, float roll2);
// The part from the weights of the facing's set (five) and part 5's weight;
// a top hit uses parts 0, 3, 2. One draw unless the total is 0 or less.
int roll_vehicle_part(const std::array<int, 5>& weights, int restWeight, bool top);

// Shell flight time in ms: kind 5 flies at 20, 4 at 30, others 75 units a second.
int shell_flight_ms(int weaponKind, float distance);
