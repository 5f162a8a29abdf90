// One 1024 x 768 frame of the battlefield effects with every pool near full:
// 200 muzzle flashes, 200 dirt kick-ups, 25 smoke emitters (plus 20
// explosions and 64 tracers), drawn through the battle camera on the kit's device.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "demodata/demo_effects.h"
#include "env/world/smokes.h"
#include "platform/gfx/device.h"
#include "platform/kit/draw/camera.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/frame.h"
#include "platform/kit/image.h"
#include "sim/presentation.h"
#include "util/grid_bounds.h"
#include "view/camera.h"
#include "view/effect_pools.h"
#include "view/muzzle_flashes.h"
#include "view/smoke_view.h"
#include "view/tracers.h"

namespace
{
namespace fs = std::filesystem;

// The benchmark library may call a benchmark function several times while it settles the iteration
// count, so the one-time work sits in a static initializer. It runs on the first call, and later
// calls get the stored result, a failure included.
bool Setup()
{
    static const bool ok = []
    {
        // The process id in the name keeps two runs at the same time out of each other's data.
        const fs::path f =
            fs::temp_directory_path() / ("halbrinth-bench-effects-" + std::to_string(::getpid()));
        if (!demodata::WriteDemoEffects(f)) return false;
        fs::current_path(f);
        // atexit takes a plain function, so the lambda can capture nothing and builds the same
        // path again from the process id. The error_code form of remove_all reports a failed
        // removal without throwing during exit.
        std::atexit(
            []
            {
                std::error_code ec;
                fs::remove_all(
                    fs::temp_directory_path() / ("halbrinth-bench-effects-" + std::to_string(::getpid())),
                    ec);
            });
        kit::ImageSetPath("textures\\effects\\");
        if (!kit::EngineInit() || !kit::EngineOpen() || !kit::SetVideoMode(0) || !kit::EngineStart())
            return false;
        TerrainGridBounds.worldWidth = TerrainGridBounds.worldDepth = 1000.0f;
        if (!BattleCamera.CreateCamera(1024, 768, true)) return false;
        // The 4/3 ratio is that of the 1024 x 768 camera created above.
        BattleCamera.SetViewWindow(nullptr, 0.7f, 4.0f / 3.0f);
        BattleCamera.SetNearClipPlane(0.5f);
        BattleCamera.SetFarClipPlane(1200.0f);
        BattleCamera.MoveTo(500, 12, 520, 0);
        BattleCamera.TurnTo(0, 0.1f, 0, 0);
        BattleCamera.Update(0.0f);
        return true;
    }();
    return ok;
}

void BM_EffectsFrameNearFull(benchmark::State& state)
{
    if (!Setup())
    {
        state.SkipWithError("no drawing device");
        return;
    }
    // These controllers are rebuilt on every call. The view is built from smokes and the tracers
    // hold a pointer to dirt, so both are declared after what they use and are destroyed before
    // it.
    MuzzleFlashController flashes;
    DirtKickupController dirt;
    SmokeController smokes;
    SmokeView smokeView(smokes);
    GrenadeExplosionController explosions;
    TracerControllerClass tracers(&dirt);
    std::vector<kit::Frame*> weapons;
    for (int i = 0; i < 200; ++i)
    {
        kit::Frame* w = kit::FrameCreate();
        kit::Matrix* m = kit::FrameGetMatrix(w);
        // Spreads the frames over 20 columns and 10 rows. For i = 45 the position is x = 470 + 5 *
        // 3 = 485, y = 9 + 2 * 0.5 = 10, z = 480 - 3 = 477.
        m->pos = {470.0f + (i % 20) * 3.0f, 9.0f + (i / 20) * 0.5f, 480.0f - (i % 7)};
        m->at = {0, 0, -1};
        m->right = {-1, 0, 0};
        kit::FrameUpdate(w);
        weapons.push_back(w);
        const int f = flashes.AddFlashAtDistance(w, 0.5f, 20, true);
        // A negative result is no record index, so it must not reach the array.
        if (f >= 0) flashes.records[f].visible = 1;
        dirt.AddKickup(460.0f + (i % 25) * 3.2f, 8.0f, 470.0f - (i / 25) * 4.0f, 2.0f, 0, 1.0f / 33);
    }
    // A 5 x 5 grid of emitters, x from 450 to 530 and z from 430 down to 370. Every third one,
    // starting with the first, passes 3 as the last argument and the other 16 pass 4.
    for (int i = 0; i < 25; ++i)
        smokes.AddSmoke(20, 450.0f + (i % 5) * 20.0f, 5.0f, 430.0f - (i / 5) * 15.0f, 15.0f, 20, 5, 10,
                        i % 3 == 0 ? 3 : 4);
    // Smoke reaches its view through the presentation records. They are emptied first so that the
    // loop below passes on no release left from an earlier call, and emptied again once the view
    // has them.
    battle_presentation().clear();
    smokes.SimulationTick(15.5f);  // every particle out
    for (const presentation_record& r : battle_presentation().records())
        if (r.what == presentation_kind::smoke_release)
            smokeView.Release(r.number, r.extra, r.side, {r.at.x, r.at.y, r.at.z});
    battle_presentation().clear();
    for (int i = 0; i < 20; ++i)
        explosions.AddExplosion(0, 460.0f + i * 4.0f, 10, 450, 6, i % 4, 0, true, 1.0f / 15);
    for (int i = 0; i < 64; ++i)
        tracers.AddTracer({480.0f + i, 10, 500}, {500, 8, 400}, 100, i % 14, 0, false);
    tracers.Update(0.05f);

    gfx::Device* d = kit::GetDevice();
    kit::Camera* camera = BattleCamera.GetRwCamera();
    gfx::Image frame;
    long changed = 0;
    // Nothing in the loop advances the effects, so every pass draws the state prepared above. The
    // Render calls must stay between the camera's begin and end.
    for (auto _ : state)
    {
        kit::CameraClear(camera, kit::RGBA{10, 20, 60, 255}, kit::kClearImage | kit::kClearZ);
        kit::CameraBeginUpdate(camera);
        smokeView.Render();
        tracers.Render();
        dirt.Render();
        flashes.Render();
        explosions.Render();
        kit::CameraEndUpdate(camera);
        d->ReadBack(frame);  // waits for the frame to finish
    }
    // Looks at one pixel in 16 of the last frame, 256 x 192 samples at 1024 x 768, and counts
    // those that differ from the clear colour 10, 20, 60. Changing the clear colour means changing
    // this test as well.
    for (int y = 0; y < frame.height; y += 4)
        for (int x = 0; x < frame.width; x += 4)
        {
            const std::uint8_t* p = frame.Pixel(x, y);
            if (p[0] != 10 || p[1] != 20 || p[2] != 60) ++changed;
        }
    state.counters["changed_px/16"] = static_cast<double>(changed);
    if (changed == 0) state.SkipWithError("no pixel drawn");
    for (kit::Frame* w : weapons) kit::FrameDestroy(w);
}
BENCHMARK(BM_EffectsFrameNearFull)->Unit(benchmark::kMillisecond);

}  // namespace
