#include "env/world/world_environment.h"

#include <memory>

#include "env/world/divider.h"
#include "env/world/land_system.h"
#include "env/world/scenery_objects.h"
#include "env/world/smokes.h"
#include "env/world/terrain_logic_grid.h"
#include "env/world/tree_placements.h"
#include "env/world/world_file.h"
#include "platform/sys/diag.h"
#include "scenario/buildings.h"

namespace
{
struct WorldBlock
{
    std::unique_ptr<LandSystemClass> land;
    std::unique_ptr<TerrainLogicGrid> logicGrid;
    std::unique_ptr<SmokeController> smokes;
    kit::World* world = nullptr;
    bool started = false;
} World;

void RemoveReaders()
{
    for (int type : {8, 13, 19, 21, 25, 29}) SetWorldChunkReader(type, {});
}
}  // namespace

void InitWorld()
{
    if (World.started) ShutdownWorld();
    SetWorldChunkReader(21, [](FileStream& s, std::int64_t end) { return BuildingTable::ReadChunk(s, end); });
    SetWorldChunkReader(8,
                        [](FileStream& s, std::int64_t end)
                        {
                            auto* divider = new DividerClass();
                            if (divider->ReadFromStream(s, end)) return true;
                            delete divider;
                            return false;
                        });
    SetWorldChunkReader(29,
                        [](FileStream& s, std::int64_t end) { return SceneryObjectList::ReadChunk(s, end); });
    // The trees' scales are draws of the kit's generator: the world reads them, the view draws them.
    SetWorldChunkReader(19,
                        [](FileStream& s, std::int64_t end) { return TreePlacements::ReadChunk(s, end); });
    World.land = std::make_unique<LandSystemClass>();
    World.logicGrid = std::make_unique<TerrainLogicGrid>();
    SetWorldChunkReader(25, [](FileStream& s, std::int64_t end) { return World.land->Load(s, end); });
    SetWorldChunkReader(13,
                        [](FileStream& s, std::int64_t end) { return World.logicGrid->ReadChunk(s, end); });
    // Smoke and fire mark the terrain grid: battle state, with or without a view.
    World.smokes = std::make_unique<SmokeController>();
    World.started = true;
}

bool WorldStarted()
{
    return World.started;
}

WorldObjects GetWorldObjects()
{
    WorldObjects out;
    out.land = World.land.get();
    out.logicGrid = World.logicGrid.get();
    out.smokes = World.smokes.get();
    return out;
}

bool LoadWorld(const std::string& path)
{
    if (!World.land)
    {
        sys::DebugOut(
            "LoadEnvironment(): EnvLib_LandSystem was NULL. Make sure you initialized the environment "
            "system.\n");
        return false;
    }
    sys::DebugOut("LoadEnvironment() - Loading file: " + path + "\n");
    FileStream stream(path, "rb");
    if (!stream.GetFile())
    {
        sys::DebugOut("LoadEnvironment() - Error opening file.\n");
        return false;
    }
    sys::DebugOut("LoadEnvironment() - Ready to parse World file.\n");
    // A world without trees keeps none of the last one's.
    TreePlacements::Clear();
    WorldFileReader reader(stream);
    const bool result = reader.Read();
    stream.Close();
    // A broken file leaves no half-loaded ground behind.
    if (!result) ResetWorld();
    return result;
}

void ResetWorld()
{
    if (World.land) World.land->Unload();
    TreePlacements::Clear();
    SceneryObjectList::Clear();
    // The battle's houses use the world's models: they go with them.
    free_buildings();
    BuildingTable::Clear();
    DeleteAllDividers();
    if (World.smokes) World.smokes->Clear();
}

void ShutdownWorld()
{
    RemoveReaders();
    TreePlacements::Clear();
    SceneryObjectList::Clear();
    BuildingTable::Clear();
    DeleteAllDividers();
    World.smokes.reset();
    World.land.reset();
    World.logicGrid.reset();
    World.started = false;
}

kit::World* EnvironmentWorld()
{
    return World.world;
}

void SetEnvironmentWorld(kit::World* world)
{
    World.world = world;
}
