#pragma once
// The per-tick update of every unit and the tables it reads.

#include <array>
#include <cstdint>

struct anim_record;
class soldier;

// Seconds per half turn by stance (prone, crouch, stand); the rifle turn animations set them.
extern std::array<float, 3> stance_turn_seconds;

// The animation table's record for an animation number (through animation_index), or null.
const anim_record* animation_record_for(int number);
// The playing time of an animation file in seconds (unit_model_files.h).
float animation_length_seconds(int number);

void soldier_tick(soldier& s, std::int32_t tickMs);

// The vehicle engine sound: heard within 400 / (vehicle records + 1), integer division; group
// types 8 and 9 use 606 moving / 607 idle, others 604 / 605. Presentation only: draws nothing.
int engine_sound_limit(int vehicleRecords);
int engine_sound_number(int groupType, bool moving);
