#pragma once
// A vehicle's engine as the local player hears it: how far from the camera it carries
// and the looping sound kept on the sound-effect player. The battle only says which
// sound the engine makes (sim/soldier_tick.h); each machine hears its own.

#include <algorithm>
#include <cstdint>

#include "scenario/world_point.h"

// An engine is heard within 400 / (the battle's vehicle records + 1), integer division.
inline int engine_sound_limit(int vehicleRecords)
{
    return 400 / (std::max(0, vehicleRecords) + 1);
}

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
