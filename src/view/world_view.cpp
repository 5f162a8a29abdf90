/*
 * Compares the battle's level generation with the last one seen and, only when they differ,
 * prepares or clears the view and reports the change.
 */
#include "view/world_view.h"

#include "scenario/battle_world.h"
#include "view/environment.h"

namespace
{
std::uint32_t seen = 0;
}

WorldViewChange SyncWorldView()
{
    WorldViewChange out;
    const std::uint32_t now = battle_level_generation();
    if (now == seen) return out;
    const std::uint32_t before = seen;
    seen = now;
    out.changed = true;
    out.loaded = battle_level_loaded();
    if (out.loaded)
    {
        out.path = battle_level_path();
        PrepareWorldView(out.path);
    }
    else
        ClearWorldView();
    // A failure older than the last look was told then.
    const std::uint32_t failedAt = battle_level_failure_generation();
    // With before 3 and now 5, a failure at 4 or 5 is reported, one at 3 is not.
    if (failedAt > before && failedAt <= now) out.failure = battle_level_failure();
    return out;
}

std::uint32_t WorldViewGeneration()
{
    return seen;
}
