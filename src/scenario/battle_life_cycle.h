#pragma once
// A battle's life cycle as the application sees it.

#include <string>

// Set while a battle runs (set-up to end).
extern bool BattleActive;
// Ends the running battle and clears every slot.
void end_battle();
// Builds the grids and a new current scenario from the named scenario's world
// file, without a battle (the map preview of the scenario selection).
// Placeholder until the battle set-up exists: does nothing.
void load_battle_world(const std::string& name);
// Deletes every destructible building's state.
void reset_buildings();
