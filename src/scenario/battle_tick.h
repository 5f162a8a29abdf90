#pragma once
// The battle's share of one fixed tick, in the frame step's order: the
// computer opponent's map and roster, shells and danger decay, then while a
// battle is set up with its world: spotting and visibility every 500 ms,
// occupancy every 9300 ms, every soldier's tick, the buildings' near flags, victory flags, debris,
// countdown timers and scenario::think. Game time enters as the tick length;
// the interval timers run on the game clock. What a player should see and hear
// of the tick goes to the presentation list (sim/presentation.h), emptied when
// the tick starts: the view drains it before the next one.
//
// Called by FrameStep with a non-zero tick, and by the headless battle.

#include <cstdint>

namespace HB_Util
{
class StateHash;
}

void battle_tick(std::int32_t tickMs);
// The spotting and occupancy timers start again (every battle set-up).
void reset_battle_tick_timers();
void feed_battle_tick_state(HB_Util::StateHash& hash);

// The spotting pass (sim/spotting.cpp): every spotted flag cleared, then each observer's sightings.
void clear_sighting_flags();
void spot_enemies(class soldier& s);

// A step that later work supplies; it does nothing yet.
void refresh_path_occupancy();
