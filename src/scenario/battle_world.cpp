#include "scenario/battle_world.h"

#include "platform/sys/path.h"
#include "util/grid_bounds.h"

namespace
{
const battle_world_hooks* installed = nullptr;
bool loaded = false;
std::string loadedPath;

// Until the environment's headless world load is wired in, a world that
// exists is taken as a flat square of two land patches (360 units, 144 logic cells).
bool HeadlessLoad(const std::string& path)
{
    if (!sys::PathExists(path)) return false;
    GridBoundsSource source;
    source.landPatchesX = source.landPatchesZ = 2;
    source.logicCellsX = source.logicCellsZ = 144;
    TerrainGridBounds.Init(source);
    return true;
}

void HeadlessUnload() {}
}  // namespace

const battle_world_hooks* set_battle_world_hooks(const battle_world_hooks* hooks)
{
    const battle_world_hooks* previous = installed;
    installed = hooks;
    return previous;
}

bool battle_load_level(const std::string& path)
{
    battle_unload_level();
    const bool ok = installed && installed->load_level ? installed->load_level(path) : HeadlessLoad(path);
    loaded = ok;
    loadedPath = ok ? path : std::string();
    return ok;
}

void battle_unload_level()
{
    if (!loaded) return;
    if (installed && installed->unload_level)
        installed->unload_level();
    else
        HeadlessUnload();
    loaded = false;
    loadedPath.clear();
}

bool battle_level_loaded()
{
    return loaded;
}

const std::string& battle_level_path()
{
    return loadedPath;
}

float battle_ground_height(float, float)
{
    return 0.0f;
}

void PlaceOnTerrain(world_point& point)
{
    point.y = battle_ground_height(point.x, point.z);
}
