/*
 * Keeps one world loaded for the battle and answers questions about its ground and logic cells. A
 * load first drops the world before it, then loads the new one, checks it and passes its sizes to
 * TerrainGridBounds, which the floor test uses to turn points into cells. The state at the top is
 * shared by all the functions: most queries look at the loaded flag first and fall back to 0 or
 * leave the point alone. A change of generation tells a caller that what it prepared from the
 * world is out of date.
 */
#include "scenario/battle_world.h"

#include <cmath>

#include "env/world/height_field.h"
#include "env/world/land_system.h"
#include "env/world/terrain_logic_grid.h"
#include "env/world/world_environment.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/data_bases.h"
#include "sim/terrain_grid.h"
#include "util/grid_bounds.h"

namespace
{
bool loaded = false;
std::uint32_t generation = 0;
std::uint32_t failureGeneration = 0;
std::string failure;
bool headlessStarted = false;
std::string loadedPath;

// Fetched anew by each caller, so no pointer is kept here across a ResetWorld.
WorldObjects Objects()
{
    return GetWorldObjects();
}

// Without a program that started the world (its view stands beside it), it is started here.
bool Load(const std::string& path)
{
    // A missing land object means nobody has started the world yet; the flag makes the headless
    // shutdown end only a world started here.
    if (!Objects().land)
    {
        InitWorld();
        headlessStarted = true;
    }
    return LoadWorld(path);
}
}  // namespace

bool battle_load_level(const std::string& path)
{
    // Unloading a loaded world counts too, so a reload at generation 1 ends at 3, while a first
    // load goes from 0 to 1.
    battle_unload_level();
    ++generation;
    bool ok = Load(path);
    const WorldObjects objects = Objects();
    // A world without ground or logic grid cannot carry a battle.
    ok = ok && objects.land && objects.land->Loaded() && objects.logicGrid && objects.logicGrid->Width() > 0;
    if (ok)
    {
        GridBoundsSource source;
        source.landPatchesX = objects.land->CountX();
        source.landPatchesZ = objects.land->CountZ();
        source.logicCellsX = objects.logicGrid->Width();
        source.logicCellsZ = objects.logicGrid->Height();
        source.originX = objects.logicGrid->OriginX();
        source.originY = objects.logicGrid->OriginY();
        source.originZ = objects.logicGrid->OriginZ();
        TerrainGridBounds.Init(source);
    }
    else
    {
        // Drops whatever a failed load left behind. The message outlives later successful loads: a
        // non-empty one belongs to the latest attempt only while both generations are equal.
        ResetWorld();
        failure = "Unable to open " + path;
        failureGeneration = generation;
    }
    loaded = ok;
    loadedPath = ok ? path : std::string();
    return ok;
}

void battle_unload_level()
{
    // With nothing loaded the generation stays as it is, so repeated calls do not look like a
    // change.
    if (!loaded) return;
    ResetWorld();
    ++generation;
    loaded = false;
    loadedPath.clear();
}

std::uint32_t battle_level_generation()
{
    return generation;
}

const std::string& battle_level_failure()
{
    return failure;
}

std::uint32_t battle_level_failure_generation()
{
    return failureGeneration;
}

void battle_shutdown_headless_world()
{
    battle_unload_level();
    if (headlessStarted) ShutdownWorld();
    headlessStarted = false;
}

bool battle_level_loaded()
{
    return loaded;
}

const std::string& battle_level_path()
{
    return loadedPath;
}

float battle_ground_height(float x, float z)
{
    if (!loaded) return 0.0f;
    const WorldObjects objects = Objects();
    float height = 0.0f;
    if (objects.land && objects.land->heightField) objects.land->heightField->GetHeight(x, z, height);
    return height;
}

int battle_logic_width()
{
    const WorldObjects objects = Objects();
    return loaded && objects.logicGrid ? objects.logicGrid->Width() : 0;
}

int battle_logic_depth()
{
    const WorldObjects objects = Objects();
    return loaded && objects.logicGrid ? objects.logicGrid->Height() : 0;
}

std::uint8_t battle_logic_type(int column, int row)
{
    const WorldObjects objects = Objects();
    return loaded && objects.logicGrid ? objects.logicGrid->GetElementType(column, row) : 0;
}

std::uint8_t battle_logic_building(int column, int row)
{
    const WorldObjects objects = Objects();
    const std::uint8_t* cell =
        loaded && objects.logicGrid ? objects.logicGrid->GetCell(column, row) : nullptr;
    return cell ? cell[1] : 0;
}

void PlaceOnGround(world_point& point)
{
    if (!loaded) return;
    const WorldObjects objects = Objects();
    // The height goes straight into the point; without a height field its old y stays.
    if (objects.land && objects.land->heightField)
        objects.land->heightField->GetHeight(point.x, point.z, point.y);
}

namespace
{
// The floor a building stands on lies this far above the ground under it.
constexpr float kBuildingFloorLift = 0.36f;
}  // namespace

bool battle_on_building_floor(const world_point& point)
{
    const terrain_grid* grid = battle_terrain_grid();
    if (!grid || grid->cell_count() <= 0) return false;
    // Rounding down, not towards zero, keeps points just outside out: -0.2 cells becomes -1 and is
    // refused, where a plain cast would give cell 0.
    const float gx = std::floor((point.x - TerrainGridBounds.originX) * TerrainGridBounds.inverseCellSize);
    const float gz = std::floor((point.z - TerrainGridBounds.originZ) * TerrainGridBounds.inverseCellSize);
    // Compared as floats first: a point far outside (or not a number) never becomes a cell.
    if (!(gx >= 0.0f && gz >= 0.0f && gx < static_cast<float>(grid->width()) &&
          gz < static_cast<float>(grid->depth())))
        return false;
    const terrain_cell cell = grid->cell(static_cast<int>(gx), static_cast<int>(gz));
    return (grid->element_of(cell).flags & element_row::kFlagBuildingFloor) != 0;
}

void PlaceOnTerrain(world_point& point)
{
    // Ground first: it resets y, so with a world loaded, placing a point again does not add the
    // lift twice. The floor test reads only x and z.
    PlaceOnGround(point);
    if (battle_on_building_floor(point)) point.y += kBuildingFloorLift;
}

float battle_terrain_height(float x, float z)
{
    world_point p{x, 0.0f, z};
    PlaceOnTerrain(p);
    return p.y;
}
