// One full frame of the demo world with all its scenery (sky, ground, skirt,
// hedge, building, prop, trees, lights and fog) at 1024 x 768 on the kit's device.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "demodata/demo_scenery.h"
#include "demodata/demo_world.h"
#include "env/world/clump_wrapper.h"
#include "env/world/world_file.h"
#include "platform/gfx/device.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/draw/render.h"
#include "platform/kit/world.h"
#include "view/environment.h"
#include "view/lights.h"
#include "view/scenery.h"
#include "view/skirt.h"
#include "view/sky.h"
#include "view/texture_manager.h"
#include "view/trees.h"

namespace
{
namespace fs = std::filesystem;

// The view of the scenery frame test: the whole demo land from beyond its edge.
void SetCamera(gfx::Device& d)
{
    // Builds a look-at view matrix and a perspective projection by hand. The eye looks along (40,
    // -25, -280), about (0.141, -0.088, -0.986) once normalized.
    const gfx::Vec3 eye{150, 25, 400}, target{190, 0, 120};
    auto sub = [](gfx::Vec3 a, gfx::Vec3 b) { return gfx::Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; };
    auto norm = [](gfx::Vec3 v)
    {
        const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return gfx::Vec3{v.x / l, v.y / l, v.z / l};
    };
    auto cross = [](gfx::Vec3 a, gfx::Vec3 b) {
        return gfx::Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    const gfx::Vec3 at = norm(sub(target, eye));
    // Needs a view direction that is not vertical, since the cross product would then be zero and
    // norm would divide by zero. Here right is about (-0.990, 0, -0.141).
    const gfx::Vec3 right = norm(cross({0, 1, 0}, at));
    // The cross product of two perpendicular unit vectors already has length 1, so it is not
    // normalized.
    const gfx::Vec3 up = cross(at, right);
    // The first axis is negated: looking towards -z, screen right becomes about (0.990, 0, 0.141),
    // which is towards +x.
    const gfx::Vec3 axes[3] = {{-right.x, -right.y, -right.z}, up, at};
    gfx::Matrix4 v;
    for (int i = 0; i < 3; ++i)
    {
        v.m[0][i] = axes[i].x;
        v.m[1][i] = axes[i].y;
        v.m[2][i] = axes[i].z;
        v.m[3][i] = -(eye.x * axes[i].x + eye.y * axes[i].y + eye.z * axes[i].z);
    }
    d.SetTransform(gfx::Transform::View, v);
    gfx::Matrix4 p;
    const float n = 1.0f, f = 2000.0f;
    p.m[0][0] = 1.0f / 0.7f;
    p.m[1][1] = 1.0f / 0.525f;
    // With w taken from view z through m[2][3], depth runs from 0 at n = 1 to 1 at f = 2000.
    p.m[2][2] = f / (f - n);
    p.m[2][3] = 1;
    p.m[3][2] = -n * f / (f - n);
    p.m[3][3] = 0;
    d.SetTransform(gfx::Transform::Projection, p);
    // The environment is told the eye position separately from the device's matrices, so both must
    // come from the same eye.
    SetEnvironmentCameraPosition(eye.x, eye.y, eye.z);
}

void BM_SceneryFrame1024(benchmark::State& state)
{
    const fs::path folder =
        fs::temp_directory_path() / ("halbrinth-bench-scenery-" + std::to_string(::getpid()));
    if (!demodata::WriteDemoWorlds(folder) || !demodata::WriteDemoScenery(folder))
    {
        state.SkipWithError("cannot write the demo data");
        return;
    }
    // The world is loaded by a relative path, so the data folder has to be the working folder
    // first.
    fs::current_path(folder);
    if (!kit::EngineInit() || !kit::EngineOpen() || !kit::SetVideoMode(0) || !kit::EngineStart())
    {
        state.SkipWithError("no kit device");
        return;
    }
    gfx::Device& d = *kit::GetDevice();
    InitEnvironmentHeadless();
    EnvironmentObjects o;
    GetEnvironmentObjects(o);
    o.textureManager->SetDevice(&d);
    SetTextureResolution(1);
    kit::BBox box;
    box.sup = {5000, 5000, 5000};
    box.inf = {-5000, -5000, -5000};
    kit::World* world = kit::WorldCreate(box);
    // The frame below draws the clumps of this world, so it is handed to the environment before
    // anything is loaded.
    SetEnvironmentWorld(world);
    {
        // The block ends the lives of sky and skirt before the world is destroyed and the engine
        // stops.
        SkyClass sky;
        SkirtClass skirt;
        LoadTreeModels();
        if (!LoadEnvironment("models\\world\\Crossroads.wld")) state.SkipWithError("load failed");
        o.settings->Apply(nullptr, &sky);
        SetCamera(d);
        // One whole frame: both update phases, then the drawing. The world's clumps are drawn
        // between the two scenery passes, and the lights put on the device are taken back before
        // the scene ends, so that the next frame starts from the restored state.
        auto frame = [&]
        {
            UpdateAll(0.067f, 0);
            UpdateAll(0.067f, 1);
            d.BeginScene();
            // Clearing to the fog colour lets fogged distant scenery blend into whatever is left
            // undrawn.
            d.Clear(gfx::kClearTarget | gfx::kClearZBuffer, o.settings->FogArgb());
            o.settings->SetFogStates(&d);
            o.lights->ApplyToDevice();
            RenderPassBeforeWorld();
            for (kit::Clump* c : kit::WorldClumps(world)) kit::ClumpRender(d, c);
            RenderPassAfterWorld();
            o.lights->RestoreDevice();
            d.EndScene();
        };
        // An untimed frame first, so that work done only on first drawing stays out of the
        // measurement.
        frame();
        gfx::Image img;
        for (auto _ : state)
        {
            frame();
            // Reading the frame back waits for the drawing to finish.
            d.ReadBack(img);
            benchmark::DoNotOptimize(img.rgba.data());
        }
        // The frame must hold the scenery: sky at the top differs from the ground at the bottom.
        const auto* top = img.Pixel(512, 20);
        const auto* bottom = img.Pixel(200, 700);
        // A difference in one colour channel is enough to pass. The frame fails only when all
        // three are equal or the width is not 1024.
        if (img.width != 1024 || (top[0] == bottom[0] && top[1] == bottom[1] && top[2] == bottom[2]))
            state.SkipWithError("frame did not change");
        ReleaseTreeModels();
        ShutdownEnvironmentSystem();
        CleanupAllClumps();
    }
    // Detaches the world before destroying it, so the environment does not keep a pointer to a
    // dead one.
    SetEnvironmentWorld(nullptr);
    kit::WorldDestroy(world);
    // Stop, close and term undo start, open and init in reverse order.
    kit::EngineStop();
    kit::EngineClose();
    kit::EngineTerm();
    std::error_code ec;
    // Steps out of the folder before deleting it, so the process is not left in a removed working
    // directory.
    fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(folder, ec);
}
BENCHMARK(BM_SceneryFrame1024)->Unit(benchmark::kMillisecond)->MinTime(2.0);
}  // namespace
