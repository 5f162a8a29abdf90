#pragma once
// The world a battle stands on, as the battle set-up reaches it. The
// application installs its LoadLevel / UnloadLevel (which also prepare the
// drawing); without them the headless loader is used, which loads only what
// the simulation reads. Main thread only.

#include <cstdint>
#include <string>

#include "scenario/world_point.h"

struct battle_world_hooks
{
    // Loads the world file; false (nothing loaded) when it cannot.
    bool (*load_level)(const std::string& path) = nullptr;
    void (*unload_level)() = nullptr;
};

// Null restores the headless loader. Returns the previous hooks (null for the headless one).
const battle_world_hooks* set_battle_world_hooks(const battle_world_hooks* hooks);

// Loads the world and fills TerrainGridBounds; false when it cannot be loaded.
bool battle_load_level(const std::string& path);
// Unloads the world when one is loaded.
void battle_unload_level();
// A world is loaded.
bool battle_level_loaded();
// The world file loaded ("" when none).
const std::string& battle_level_path();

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
