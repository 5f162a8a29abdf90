#pragma once
// The battlefield's 3D library: the device, the view's objects beside the
// world the battle stands on (env/world/world_environment.h), and the
// world-file loader with the chunks the view reads (settings, trees, lights),
// reached by the rest of the program through these entry points. Diagnostics
// go to the debug output only.
//
// The drawing-only effects (projectiles, muzzle flashes, tracers, dirt
// kick-ups, explosions) exist only with a device: callers skip null ones.
//
// Headless: InitEnvironmentHeadless creates the same objects with no camera
// or device, so a world loads its heights, logic grid and ground collision
// with no window; textures and drawing need InitEnvironmentSystem's device.

#include <cstdint>
#include <string>

#include "env/world/world_environment.h"
#include "view/environment_settings.h"

namespace kit
{
struct Camera;
struct World;
}  // namespace kit
namespace gfx
{
class Device;
}

class EnvironmentSettings;
class LandSystemClass;
class SkyClass;
class TextureManager;
class LineClass;
class TerrainLogicGrid;
class ProjectileController;
class MuzzleFlashController;
class SmokeController;
class DirtKickupController;
class LightSystemClass;
class GrenadeExplosionController;
class TracerControllerClass;
class SoundEffectPlayer;
class SkirtClass;
class LandView;
class SmokeView;
class DividersView;
class ShellHole;

struct EnvironmentInitParams
{
    std::uint8_t createSky = 1;
    kit::Camera* camera = nullptr;
    kit::World* world = nullptr;
};

struct EnvironmentObjects
{
    EnvironmentSettings* settings = nullptr;
    LandSystemClass* land = nullptr;
    SkyClass* sky = nullptr;
    TextureManager* textureManager = nullptr;
    LineClass* lines = nullptr;
    TerrainLogicGrid* logicGrid = nullptr;
    ProjectileController* projectiles = nullptr;
    MuzzleFlashController* muzzleFlashes = nullptr;
    SmokeController* smokes = nullptr;
    DirtKickupController* dirtKickups = nullptr;
    LightSystemClass* lights = nullptr;
    GrenadeExplosionController* grenadeExplosions = nullptr;
    TracerControllerClass* tracers = nullptr;
    SoundEffectPlayer* soundEffects = nullptr;
    // The view's side of the land, the smokes and the walls, and the crater pool.
    LandView* landView = nullptr;
    SmokeView* smokeView = nullptr;
    DividersView* dividers = nullptr;
    ShellHole* craters = nullptr;
};

// False only when the camera cannot be updated or there is no device.
bool InitEnvironmentSystem(const EnvironmentInitParams& params);
// The same objects without a camera or device; always true. Shut down as usual.
bool InitEnvironmentHeadless();
EnvironmentObjects& GetEnvironmentObjects(EnvironmentObjects& out);
// The world's load (LoadWorld) and the view's preparation after it, in one.
// True only when the world file was read to its end; a broken file leaves nothing loaded.
bool LoadEnvironment(const std::string& path);
// The view's side of the world loaded now from `path` (LoadWorld, or a battle's
// load): what it held of an earlier world goes, then it reads the chunks only
// the view uses (settings, lights) and the land's textures from the file,
// places the trees and shows or hides the skirt. False when some of that could
// not be read (the world is drawn without it); the world stays loaded.
bool PrepareWorldView(const std::string& path);
// Empties the view's side of the world: trees, lights, effects, craters, ground textures.
void ClearWorldView();
// Empties what a world load filled (the view's side, then the world's objects).
bool ResetEnvironment();
bool UnloadEnvironment();
void SetEnvironmentCameraPosition(float x, float y, float z);
void GetEnvironmentCameraPosition(float (&out)[3]);
// The world-edge skirt that LoadEnvironment shows or hides (the caller keeps it; null forgets it).
void SetEnvironmentSkirt(SkirtClass* skirt);
bool ShutdownEnvironmentSystem();
// The texture search path for the chosen detail level (texture_manager.h).
void ApplyTextureSearchPath();
// The device the environment draws with (null before start-up and after shut-down).
gfx::Device* EnvironmentDevice();
// The kit world models and lights join is the world's (EnvironmentWorld in
// env/world/world_environment.h); InitEnvironmentSystem sets it to the start-up's.
