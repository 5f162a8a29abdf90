#include "env/view/environment.h"

#include <memory>
#include <string>

#include "env/view/effect_pools.h"
#include "env/view/lights.h"
#include "env/view/lines.h"
#include "env/view/muzzle_flashes.h"
#include "env/view/projectiles.h"
#include "env/view/scenery.h"
#include "env/view/sky.h"
#include "env/view/sound_effects.h"
#include "env/view/texture_manager.h"
#include "env/view/tracers.h"
#include "env/view/trees.h"
#include "env/world/divider.h"
#include "env/world/land_system.h"
#include "env/world/scenery_objects.h"
#include "env/world/smokes.h"
#include "env/world/terrain_logic_grid.h"
#include "env/world/world_file.h"
#include "platform/kit/camera.h"
#include "platform/kit/engine.h"
#include "platform/sys/diag.h"
#include "scenario/buildings.h"

namespace
{
struct EnvBlock
{
    std::unique_ptr<EnvironmentSettings> settings;
    std::unique_ptr<SkyClass> sky;
    std::unique_ptr<LineClass> lines;
    kit::World* world = nullptr;
    gfx::Device* device = nullptr;
    kit::Camera* camera = nullptr;
    std::unique_ptr<TextureManager> textureManager;
    std::unique_ptr<LandSystemClass> land;
    std::unique_ptr<TerrainLogicGrid> logicGrid;
    // Effects draw only: made with a device, absent headless (callers then skip them).
    std::unique_ptr<ProjectileController> projectiles;
    std::unique_ptr<MuzzleFlashController> muzzleFlashes;
    std::unique_ptr<TracerControllerClass> tracers;
    std::unique_ptr<SmokeController> smokes;
    std::unique_ptr<DirtKickupController> dirtKickups;
    std::unique_ptr<LightSystemClass> lights;
    std::unique_ptr<GrenadeExplosionController> grenadeExplosions;
    std::unique_ptr<SoundEffectPlayer> soundEffects;
    SkirtClass* skirt = nullptr;
    float cameraPosition[3] = {};
} EnvLib;

constexpr const char* kSkirtlessWorld = "models\\world\\Pont du Hoc.wld";

// Creates the objects in the start-up order; those whose work comes later stay null.
void CreateObjects(gfx::Device* device, bool createSky)
{
    EnvLib.settings = std::make_unique<EnvironmentSettings>();
    if (createSky && device) EnvLib.sky = std::make_unique<SkyClass>();
    EnvLib.lines = std::make_unique<LineClass>();
    SetWorldChunkReader(6,
                        [](FileStream& s, std::int64_t end)
                        {
                            if (!EnvLib.settings->Read(s, end)) return false;
                            EnvLib.settings->Apply(EnvLib.camera, EnvLib.sky.get());
                            return true;
                        });
    SetWorldChunkReader(21, [](FileStream& s, std::int64_t end) { return BuildingTable::ReadChunk(s, end); });
    SetWorldChunkReader(19, [](FileStream& s, std::int64_t end) { return Trees::ReadChunk(s, end); });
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
    EnvLib.textureManager = std::make_unique<TextureManager>();
    EnvLib.textureManager->SetDevice(device);
    EnvLib.land = std::make_unique<LandSystemClass>(EnvLib.textureManager.get());
    EnvLib.logicGrid = std::make_unique<TerrainLogicGrid>();
    SetWorldChunkReader(25, [](FileStream& s, std::int64_t end) { return EnvLib.land->Load(s, end); });
    SetWorldChunkReader(13,
                        [](FileStream& s, std::int64_t end) { return EnvLib.logicGrid->ReadChunk(s, end); });
    if (device)
    {
        EnvLib.projectiles = std::make_unique<ProjectileController>();
        EnvLib.muzzleFlashes = std::make_unique<MuzzleFlashController>();
        EnvLib.tracers = std::make_unique<TracerControllerClass>(nullptr);
    }
    // Smoke and fire mark the terrain grid: simulation state, so headless too.
    EnvLib.smokes = std::make_unique<SmokeController>();
    if (device)
    {
        EnvLib.dirtKickups = std::make_unique<DirtKickupController>();
        EnvLib.tracers->SetDirtKickups(EnvLib.dirtKickups.get());
    }
    EnvLib.lights = std::make_unique<LightSystemClass>();
    if (device) EnvLib.grenadeExplosions = std::make_unique<GrenadeExplosionController>();
    SetPassLights(EnvLib.lights.get());
    SetWorldChunkReader(
        23, [](FileStream& s, std::int64_t end) { return EnvLib.lights->ReadFromStream(s, end); });
    EnvLib.soundEffects = std::make_unique<SoundEffectPlayer>();
}
}  // namespace

bool InitEnvironmentSystem(const EnvironmentInitParams& params)
{
    EnvLib.camera = params.camera;
    EnvLib.world = params.world;
    sys::DebugOut(
        "------------------------------------------\nInitEnvironmentSystem() - Starting up system!\n");
    sys::DebugOut(std::string("Environment System, built ") + __DATE__ + " at " + __TIME__ + "\n");
    if (!EnvLib.camera || !kit::CameraBeginUpdate(EnvLib.camera)) return false;
    EnvLib.device = kit::GetDevice();
    if (!EnvLib.device)
    {
        sys::DebugOut("InitEnvironmentSystem(): Failed to get Direct 3d Device!\n");
        kit::CameraEndUpdate(EnvLib.camera);
        return false;
    }
    kit::CameraEndUpdate(EnvLib.camera);
    CreateObjects(EnvLib.device, params.createSky != 0);
    return true;
}

bool InitEnvironmentHeadless()
{
    ShutdownEnvironmentSystem();
    sys::DebugOut("InitEnvironmentHeadless() - Starting up without a device\n");
    CreateObjects(nullptr, false);
    return true;
}

EnvironmentObjects& GetEnvironmentObjects(EnvironmentObjects& out)
{
    out = EnvironmentObjects{};
    out.settings = EnvLib.settings.get();
    out.sky = EnvLib.sky.get();
    out.lines = EnvLib.lines.get();
    out.land = EnvLib.land.get();
    out.textureManager = EnvLib.textureManager.get();
    out.logicGrid = EnvLib.logicGrid.get();
    out.projectiles = EnvLib.projectiles.get();
    out.muzzleFlashes = EnvLib.muzzleFlashes.get();
    out.tracers = EnvLib.tracers.get();
    out.smokes = EnvLib.smokes.get();
    out.dirtKickups = EnvLib.dirtKickups.get();
    out.lights = EnvLib.lights.get();
    out.grenadeExplosions = EnvLib.grenadeExplosions.get();
    out.soundEffects = EnvLib.soundEffects.get();
    return out;
}

bool LoadEnvironment(const std::string& path)
{
    if (EnvLib.skirt)
    {
        if (path == kSkirtlessWorld)
            EnvLib.skirt->Hide();
        else
            EnvLib.skirt->Show();
    }
    sys::DebugOut("LoadEnvironment: Enter\n");
    if (!EnvLib.land)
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
    WorldFileReader reader(stream);
    const bool result = reader.Read();
    stream.Close();
    // A broken file leaves no half-loaded ground behind.
    if (!result) ResetEnvironment();
    return result;
}

bool ResetEnvironment()
{
    if (EnvLib.land) EnvLib.land->Unload();
    if (EnvLib.lights) EnvLib.lights->Reset();
    SceneryObjectList::Clear();
    // The battle's houses use the world's models: they go with them.
    free_buildings();
    BuildingTable::Clear();
    Trees::FreeTrees();
    DeleteAllDividers();
    if (EnvLib.dirtKickups) EnvLib.dirtKickups->Clear();
    if (EnvLib.smokes) EnvLib.smokes->Clear();
    if (EnvLib.tracers) EnvLib.tracers->Clear();
    if (EnvLib.muzzleFlashes) EnvLib.muzzleFlashes->Clear();
    if (EnvLib.projectiles) EnvLib.projectiles->Clear();
    return true;
}

bool UnloadEnvironment()
{
    return ResetEnvironment();
}

void SetEnvironmentCameraPosition(float x, float y, float z)
{
    EnvLib.cameraPosition[0] = x;
    EnvLib.cameraPosition[1] = y;
    EnvLib.cameraPosition[2] = z;
}

void GetEnvironmentCameraPosition(float (&out)[3])
{
    for (int i = 0; i < 3; ++i) out[i] = EnvLib.cameraPosition[i];
}

void SetEnvironmentSkirt(SkirtClass* skirt)
{
    EnvLib.skirt = skirt;
}

bool ShutdownEnvironmentSystem()
{
    SetWorldChunkReader(25, {});
    SetWorldChunkReader(13, {});
    SetWorldChunkReader(23, {});
    for (int type : {6, 8, 19, 21, 29}) SetWorldChunkReader(type, {});
    SceneryObjectList::Clear();
    BuildingTable::Clear();
    Trees::FreeTrees();
    DeleteAllDividers();
    EnvLib.lines.reset();
    EnvLib.sky.reset();
    EnvLib.settings.reset();
    SetPassLights(nullptr);
    EnvLib.grenadeExplosions.reset();
    EnvLib.lights.reset();
    EnvLib.dirtKickups.reset();
    EnvLib.smokes.reset();
    EnvLib.tracers.reset();
    EnvLib.muzzleFlashes.reset();
    EnvLib.projectiles.reset();
    EnvLib.soundEffects.reset();
    EnvLib.land.reset();
    EnvLib.logicGrid.reset();
    EnvLib.textureManager.reset();
    EnvLib.device = nullptr;
    return true;
}

gfx::Device* EnvironmentDevice()
{
    return EnvLib.device;
}

kit::World* EnvironmentWorld()
{
    return EnvLib.world;
}

void SetEnvironmentWorld(kit::World* world)
{
    EnvLib.world = world;
}
