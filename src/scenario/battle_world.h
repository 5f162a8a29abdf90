#pragma once
// The world a battle stands on, as the battle set-up reaches it. The battle
// loads it itself, with or without a view: only what the simulation reads
// (env/world/world_environment.h). The program around it learns of each load
// and unload after the set-up step from the generation, the path and the last
// failure below, and prepares its drawing from the loaded world then; nothing
// of it runs inside the load. Main thread only.

#include <cstdint>
#include <string>

#include "scenario/world_point.h"

// Loads the world and fills TerrainGridBounds; false when it cannot be loaded
// (nothing is loaded then, and the failure's message is kept).
bool battle_load_level(const std::string& path);
// Unloads the world when one is loaded.
void battle_unload_level();
// A world is loaded.
bool battle_level_loaded();
// The world file loaded ("" when none).
const std::string& battle_level_path();
// Counts every load tried and every unload: it changes whenever what is loaded does.
std::uint32_t battle_level_generation();
// The message for the last load that failed ("Unable to open <path>") and the
// generation it failed at: what the player is told. Empty and 0 before any failure.
const std::string& battle_level_failure();
std::uint32_t battle_level_failure_generation();

// The environment the headless loader started is shut down again (tests).
void battle_shutdown_headless_world();

// The terrain-logic grid's size and the element type of a cell (0 without a world).
int battle_logic_width();
int battle_logic_depth();
std::uint8_t battle_logic_type(int column, int row);
// The building id (second byte) of a logic cell; 0 outside the grid or without a world.
std::uint8_t battle_logic_building(int column, int row);

// Ground height at a world point (0 without a world).
float battle_ground_height(float x, float z);
// Puts the point on the ground: y = the ground height; unchanged without a world.
void PlaceOnGround(world_point& point);
// Puts the point on the ground and lifts it 0.36 onto a building's floor when
// its terrain cell's element is a floor (flag 8). A point outside the terrain
// grid, or a battle without one, gets no lift.
void PlaceOnTerrain(world_point& point);
// The point's terrain cell is a building floor (flag 8); false outside the grid.
bool battle_on_building_floor(const world_point& point);
// The height PlaceOnTerrain gives a point at (x, z) (0 without a world, 0.36 on a floor).
float battle_terrain_height(float x, float z);
