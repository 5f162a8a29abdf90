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
// The playing time of an animation file in seconds (1.0 until the model files are read).
float animation_length_seconds(int number);

void soldier_tick(soldier& s, std::int32_t tickMs);
