#pragma once
// The per-tick update of every unit and the tables it reads.

#include <array>
#include <cstdint>

#include "scenario/world_point.h"

struct anim_record;
class soldier;
struct route_unit;

// Seconds per half turn by stance (prone, crouch, stand); the rifle turn animations set them.
extern std::array<float, 3> stance_turn_seconds;

// The animation table's record for an animation number (through animation_index), or null.
const anim_record* animation_record_for(int number);
// The playing time of an animation file in seconds (unit_model_files.h).
float animation_length_seconds(int number);

void soldier_tick(soldier& s, std::int32_t tickMs);

// Sound `number` at p for the view (a record of the battle's presentation list).
void play_sound_at(int number, const world_point& p, bool large);

// The vehicle engine sound the tick tells the view of: group types 8 and 9 use 606 moving /
// 607 idle, others 604 / 605.
int engine_sound_number(int groupType, bool moving);

// What the path grid and the route search know of the man: his slot, kind,
// crew seat, stance and, in a vehicle, its movement class.
route_unit route_unit_of(const soldier& s);

// A terrain cell's element is a low wall a man vaults: element flag 4 and height below 13.
// False without a battle terrain grid.
bool is_low_obstacle(std::uint32_t cell);
