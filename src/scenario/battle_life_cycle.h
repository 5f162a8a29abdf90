#pragma once
// A battle's life cycle as the application sees it.

// Set while a battle runs (set-up to end).
extern bool BattleActive;
// Ends the running battle and clears every slot.
void end_battle();
// Deletes every destructible building's state.
void reset_buildings();
