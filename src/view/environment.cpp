/*
 * Keeps one set of battlefield view objects in a block private to this code and takes it through
 * start-up, world loading, clearing and shut-down. Both ways of starting end in the same creation
 * routine, which makes the world before the views that refer to it; shut-down frees those views
 * before the world. Loading a world empties the view, lets the world read its file, then opens the
 * same file again for the chunks and ground textures the view needs. Callers receive plain
 * pointers, while ownership stays here.
 */
#include "view/environment.h"

#include <memory>
#include <string>

#include "env/world/land_system.h"
#include "env/world/world_file.h"
#include "platform/kit/draw/camera.h"
#include "platform/kit/draw/engine.h"
#include "platform/sys/diag.h"
#include "view/dividers_view.h"
#include "view/effect_pools.h"
#include "view/land_view.h"
#include "view/lights.h"
#include "view/lines.h"
#include "view/muzzle_flashes.h"
#include "view/projectiles.h"
#include "view/scenery.h"
#include "view/shell_hole.h"
#include "view/sky.h"
#include "view/smoke_view.h"
#include "view/sound_effects.h"
#include "view/texture_manager.h"
#include "view/tracers.h"
#include "view/trees.h"

namespace
{
// Owns the view's objects through the unique pointers; the device, camera and skirt are borrowed.
// Some members are handed raw pointers to others, as the land view is to the texture manager, so
// the order in which they are made and freed matters.
struct EnvBlock
{
    std::unique_ptr<EnvironmentSettings> settings;
    std::unique_ptr<SkyClass> sky;
    std::unique_ptr<LineClass> lines;
    gfx::Device* device = nullptr;
    kit::Camera* camera = nullptr;
    std::unique_ptr<TextureManager> textureManager;
    std::unique_ptr<LandView> landView;
    std::unique_ptr<DividersView> dividers;
    // Effects draw only: made with a device, absent headless (callers then skip them).
    std::unique_ptr<ProjectileController> projectiles;
    std::unique_ptr<MuzzleFlashController> muzzleFlashes;
    std::unique_ptr<TracerControllerClass> tracers;
    std::unique_ptr<SmokeView> smokeView;
    std::unique_ptr<DirtKickupController> dirtKickups;
    std::unique_ptr<LightSystemClass> lights;
    std::unique_ptr<GrenadeExplosionController> grenadeExplosions;
    std::unique_ptr<SoundEffectPlayer> soundEffects;
    std::unique_ptr<ShellHole> craters;
    SkirtClass* skirt = nullptr;
    float cameraPosition[3] = {};
} EnvLib;

constexpr const char* kSkirtlessWorld = "models\\world\\Pont du Hoc.wld";

// Creates the objects in the start-up order; those whose work comes later stay null.
void CreateObjects(gfx::Device* device, bool createSky)
{
    // The world first: its land, logic grid, smokes and readers; the view's objects stand beside them.
    InitWorld();
    // The land and the smokes are dereferenced further down, so this must follow InitWorld.
    const WorldObjects world = GetWorldObjects();
    EnvLib.settings = std::make_unique<EnvironmentSettings>();
    if (createSky && device) EnvLib.sky = std::make_unique<SkyClass>();
    EnvLib.lines = std::make_unique<LineClass>();
    EnvLib.textureManager = std::make_unique<TextureManager>();
    // Without a device the manager still exists and is given null, so the land view has a manager
    // in both modes.
    EnvLib.textureManager->SetDevice(device);
    EnvLib.landView = std::make_unique<LandView>(*world.land, EnvLib.textureManager.get());
    EnvLib.dividers = std::make_unique<DividersView>();
    if (device)
    {
        EnvLib.projectiles = std::make_unique<ProjectileController>();
        EnvLib.muzzleFlashes = std::make_unique<MuzzleFlashController>();
        EnvLib.tracers = std::make_unique<TracerControllerClass>(nullptr);
    }
    EnvLib.smokeView = std::make_unique<SmokeView>(*world.smokes);
    if (device)
    {
        EnvLib.dirtKickups = std::make_unique<DirtKickupController>();
        // The tracers are made before the kick-up pool they use, so they start with null and are
        // linked here. Both exist only with a device, which keeps the unchecked call valid.
        EnvLib.tracers->SetDirtKickups(EnvLib.dirtKickups.get());
    }
    EnvLib.lights = std::make_unique<LightSystemClass>();
    if (device) EnvLib.grenadeExplosions = std::make_unique<GrenadeExplosionController>();
    // Hands out a raw pointer to the lights; shut-down takes it back before the lights are freed.
    SetPassLights(EnvLib.lights.get());
    EnvLib.soundEffects = std::make_unique<SoundEffectPlayer>();
    EnvLib.craters = std::make_unique<ShellHole>();
    TheShellHoles = EnvLib.craters.get();
}

// Applies the one exception to the skirt being shown. The path is compared character by character,
// so a different case, slash or folder prefix counts as another world and shows the skirt. Without
// a registered skirt nothing happens.
void ShowSkirtFor(const std::string& path)
{
    if (!EnvLib.skirt) return;
    if (path == kSkirtlessWorld)
        EnvLib.skirt->Hide();
    else
        EnvLib.skirt->Show();
}
}  // namespace

bool InitEnvironmentSystem(const EnvironmentInitParams& params)
{
    EnvLib.camera = params.camera;
    SetEnvironmentWorld(params.world);
    sys::DebugOut(
        "------------------------------------------\nInitEnvironmentSystem() - Starting up system!\n");
    sys::DebugOut(std::string("Environment System, built ") + __DATE__ + " at " + __TIME__ + "\n");
    // The device is asked for between the begin and end of a camera update. Once the begin has
    // succeeded, both ways out must end the update, which is why the failure branch below has its
    // own end call. No view object has been made when this function returns false.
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
    // Frees whatever an earlier start left, so this can be called repeatedly; on a first call the
    // pointers are null and their resets do nothing.
    ShutdownEnvironmentSystem();
    sys::DebugOut("InitEnvironmentHeadless() - Starting up without a device\n");
    CreateObjects(nullptr, false);
    return true;
}

// Fills `out` with borrowed pointers as they stand at this moment. Fields whose object was not
// made stay null, and a copy kept across a shut-down points at freed objects, so fetch it again
// after a restart.
EnvironmentObjects& GetEnvironmentObjects(EnvironmentObjects& out)
{
    out = EnvironmentObjects{};
    out.settings = EnvLib.settings.get();
    out.sky = EnvLib.sky.get();
    out.lines = EnvLib.lines.get();
    const WorldObjects world = GetWorldObjects();
    // Land, logic grid and smokes belong to the world, so they come from its own record and not
    // from the block here.
    out.land = world.land;
    out.textureManager = EnvLib.textureManager.get();
    out.logicGrid = world.logicGrid;
    out.projectiles = EnvLib.projectiles.get();
    out.muzzleFlashes = EnvLib.muzzleFlashes.get();
    out.tracers = EnvLib.tracers.get();
    out.smokes = world.smokes;
    out.dirtKickups = EnvLib.dirtKickups.get();
    out.lights = EnvLib.lights.get();
    out.grenadeExplosions = EnvLib.grenadeExplosions.get();
    out.soundEffects = EnvLib.soundEffects.get();
    out.landView = EnvLib.landView.get();
    out.smokeView = EnvLib.smokeView.get();
    out.dividers = EnvLib.dividers.get();
    out.craters = EnvLib.craters.get();
    return out;
}

bool LoadEnvironment(const std::string& path)
{
    ShowSkirtFor(path);
    sys::DebugOut("LoadEnvironment: Enter\n");
    // The old view goes before the world changes underneath it: trees, craters and ground textures
    // all belong to the earlier land.
    ClearWorldView();
    const bool result = LoadWorld(path);
    // A broken file leaves no half-loaded ground behind (the world emptied its own).
    if (!result)
        ResetEnvironment();
    else
        PrepareWorldView(path);
    // Reports the world's load alone. If the view's preparation fails, the message goes to the
    // debug output and the result is still true.
    return result;
}

// Each pointer is tested because the effects are absent headless and all of them are null before
// start-up. The objects themselves survive, ready for the next world, and the atmosphere settings
// keep their values.
void ClearWorldView()
{
    if (EnvLib.lights) EnvLib.lights->Reset();
    Trees::FreeTrees();
    if (EnvLib.dirtKickups) EnvLib.dirtKickups->Clear();
    if (EnvLib.tracers) EnvLib.tracers->Clear();
    if (EnvLib.muzzleFlashes) EnvLib.muzzleFlashes->Clear();
    if (EnvLib.projectiles) EnvLib.projectiles->Clear();
    // Craters lie on the world they were made on.
    if (EnvLib.craters) EnvLib.craters->Clear();
    if (EnvLib.landView) EnvLib.landView->ClearTextures();
}

bool PrepareWorldView(const std::string& path)
{
    // Repeats the clearing and the skirt choice that LoadEnvironment has already made, because a
    // caller may load the world by itself and come straight here.
    ClearWorldView();
    ShowSkirtFor(path);
    // The trees stand on the land as the world has it now.
    Trees::Place(TreePlacements::Loaded());
    // The explosions' frames come with the first battle's world, not at start-up.
    if (EnvLib.grenadeExplosions) EnvLib.grenadeExplosions->LoadTextures();
    // The trees are placed and the explosion frames requested before this point, so a file that
    // cannot be opened costs only the settings, lights and ground textures.
    FileStream stream(path, "rb");
    if (!stream.GetFile())
    {
        sys::DebugOut("PrepareWorldView() - Error opening file.\n");
        return false;
    }
    // The world's own chunks were read by its load: this pass reads only the view's.
    WorldChunkReaders readers;
    // A chunk gets a reader only if the object that receives it exists. The lambdas need no
    // capture since EnvLib has static storage.
    if (EnvLib.settings)
        readers[6] = [](FileStream& s, std::int64_t end)
        {
            // Applying waits for a successful read, so a rejected chunk leaves the camera fog and
            // sky textures as they were.
            if (!EnvLib.settings->Read(s, end)) return false;
            EnvLib.settings->Apply(EnvLib.camera, EnvLib.sky.get());
            return true;
        };
    if (EnvLib.lights)
        readers[23] = [](FileStream& s, std::int64_t end) { return EnvLib.lights->ReadFromStream(s, end); };
    bool ok = WorldFileReader(stream, readers).Read();
    if (!ok) sys::DebugOut("PrepareWorldView() - the view's chunks of " + path + " were not all read.\n");
    const WorldObjects world = GetWorldObjects();
    // Tried even when a chunk above failed, so bad lights do not also cost the ground its
    // textures. A world without loaded land skips the read, and that does not count as a failure.
    if (EnvLib.landView && world.land && world.land->Loaded() && !EnvLib.landView->ReadTextures(stream))
    {
        sys::DebugOut("PrepareWorldView() - no ground textures in " + path + ".\n");
        ok = false;
    }
    return ok;
}

bool ResetEnvironment()
{
    // The view is emptied first because its objects refer to the world's.
    ClearWorldView();
    ResetWorld();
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
    // Only stores the pointer; the skirt is next shown or hidden when a world is loaded or
    // prepared.
    EnvLib.skirt = skirt;
}

bool ShutdownEnvironmentSystem()
{
    Trees::FreeTrees();
    EnvLib.lines.reset();
    EnvLib.sky.reset();
    EnvLib.settings.reset();
    // Must come before the lights are freed, or the pass would keep a pointer to a destroyed
    // object.
    SetPassLights(nullptr);
    EnvLib.grenadeExplosions.reset();
    EnvLib.lights.reset();
    EnvLib.dirtKickups.reset();
    EnvLib.smokeView.reset();
    EnvLib.tracers.reset();
    EnvLib.muzzleFlashes.reset();
    EnvLib.projectiles.reset();
    EnvLib.soundEffects.reset();
    EnvLib.craters.reset();
    // The view's side of the land goes before the land.
    EnvLib.dividers.reset();
    // The land view was built on a reference to the world's land and a pointer to the texture
    // manager, so it has to go before both of them.
    EnvLib.landView.reset();
    ShutdownWorld();
    EnvLib.textureManager.reset();
    EnvLib.device = nullptr;
    return true;
}

gfx::Device* EnvironmentDevice()
{
    return EnvLib.device;
}
