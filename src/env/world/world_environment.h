#pragma once
// The world a battle stands on, as the world file gives it: the land (heights
// and ground patches), the terrain-logic grid, the walls, the placed houses and
// props, and the smoke emitters. No device, camera or sound is needed: a
// battle loads and plays its world headless. The view starts it with its own
// objects (view/environment.h) and adds the world file's chunks it reads.
//
// Main thread only. The objects live from InitWorld to ShutdownWorld; a
// world load fills them and ResetWorld empties them.

#include <string>

namespace kit
{
struct World;
}

class LandSystemClass;
class TerrainLogicGrid;
class SmokeController;

struct WorldObjects
{
    LandSystemClass* land = nullptr;
    TerrainLogicGrid* logicGrid = nullptr;
    SmokeController* smokes = nullptr;
};

// Creates the objects and installs the readers of the world file's land (25),
// logic grid (13), walls (8), houses (21), props (29) and tree placements (19).
// Again: everything is made anew.
void InitWorld();
bool WorldStarted();
// The objects (all null before InitWorld and after ShutdownWorld).
WorldObjects GetWorldObjects();
// True only when the world file was read to its end; a broken file leaves
// nothing loaded (ResetWorld).
bool LoadWorld(const std::string& path);
// Empties what a world load filled: the land, the houses (the battle's own
// first), the props, the walls, the smoke.
void ResetWorld();
// Removes the readers and frees the objects.
void ShutdownWorld();
// The kit world models and lights join (null: models are placed but in no world). Not owned.
kit::World* EnvironmentWorld();
void SetEnvironmentWorld(kit::World* world);
