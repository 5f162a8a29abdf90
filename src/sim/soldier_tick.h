#pragma once
// The per-tick update of every unit and the tables it reads.

#include <array>
#include <cstdint>

#include "scenario/world_point.h"

struct anim_record;
class soldier;

// Seconds per half turn by stance (prone, crouch, stand); the rifle turn animations set them.
extern std::array<float, 3> stance_turn_seconds;

// The animation table's record for an animation number (through animation_index), or null.
const anim_record* animation_record_for(int number);
// The playing time of an animation file in seconds (unit_model_files.h).
float animation_length_seconds(int number);

void soldier_tick(soldier& s, std::int32_t tickMs);

// Sound `number` at p for the view (a record of the battle's presentation list).
void play_sound_at(int number, const world_point& p, bool large);

// The vehicle engine sound: heard within 400 / (vehicle records + 1), integer division; group
// types 8 and 9 use 606 moving / 607 idle, others 604 / 605. Presentation only: draws nothing.
int engine_sound_limit(int vehicleRecords);
int engine_sound_number(int groupType, bool moving);

// A terrain cell's element is a low wall a man vaults: element flag 4 and height below 13.
// False without a battle terrain grid.
bool is_low_obstacle(std::uint32_t cell);

// One tick of a vehicle's engine sound on `player` (the sound-effect player or a test's): while
// not `audible` a sound still playing is stopped and the slot freed (30, id 0); otherwise the
// wanted sound keeps looping at `at`, started again when it ended and swapped when it differs.
template <class Player>
void keep_engine_sound(Player& player, std::int32_t& slot, std::int32_t& id, bool audible,
                       std::int32_t wanted, const world_point& at)
{
    constexpr std::int32_t kNone = 30;
    if (!audible)
    {
        if (player.IsSoundPlaying(slot))
        {
            player.StopSound(slot);
            slot = kNone;
            id = 0;
        }
        return;
    }
    if (slot != kNone)
    {
        const bool playing = player.IsSoundPlaying(slot);
        if (id == wanted && playing)
        {
            player.UpdateSound(slot, at.x, at.y, at.z, true);
            return;
        }
        // A slot whose sound ended may hold someone else's sound by now: leave that alone.
        if (id != wanted && playing) player.StopSound(slot);
    }
    slot = player.PlaySound(wanted, at.x, at.y, at.z, true, true);
    id = wanted;
}
