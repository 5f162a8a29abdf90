// The battlefield ground on the 576 x 576-cell world (8 x 8 patches): loading
// it headless, ground-height queries, and one frame of its land at 1024 x 768.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "demodata/demo_world.h"
#include "env/world/land_system.h"
#include "env/world/world_file.h"
#include "platform/gfx/device.h"
#include "view/environment.h"
#include "view/land_view.h"
#include "view/texture_manager.h"

namespace
{
namespace fs = std::filesystem;

// The big world lives in the benchmark's own folder, which becomes the working folder.
const fs::path& BenchFolder()
{
    // The worlds are written once, on the first call, and each benchmark calls this function
    // before it opens a file by relative path.
    static const fs::path folder = []
    {
        const fs::path f =
            fs::temp_directory_path() / ("halbrinth-bench-ground-" + std::to_string(::getpid()));
        demodata::DemoWorldOptions o;
        o.patchesX = o.patchesZ = 8;
        o.version = 2;
        demodata::WriteDemoWorld(f / "models" / "world" / "big.wld", o);
        // The same options are used again, so the second file differs from the first only in its
        // version.
        o.version = 1;
        demodata::WriteDemoWorld(f / "models" / "world" / "big_v1.wld", o);
        demodata::WriteDemoWorlds(f);
        fs::current_path(f);
        std::atexit(
            []
            {
                std::error_code ec;
                fs::remove_all(BenchFolder(), ec);
            });
        return f;
    }();
    return folder;
}

void BM_LoadWorld576Headless(benchmark::State& state)
{
    BenchFolder();
    InitEnvironmentHeadless();
    // Each pass loads over the world of the pass before, and shutdown comes only after the last
    // one. The time therefore includes whatever LoadEnvironment does to replace a loaded world.
    for (auto _ : state)
    {
        if (!LoadEnvironment("models\\world\\big.wld"))
        {
            state.SkipWithError("load failed");
            // SkipWithError does not leave a range-based benchmark loop by itself, so the break is
            // needed.
            break;
        }
    }
    EnvironmentObjects o;
    GetEnvironmentObjects(o);
    state.counters["patches"] = o.land->CountX() * o.land->CountZ();
    // Iterations times the file's size gives the bytes-per-second figure. std::filesystem on POSIX
    // does not take a backslash as a separator, hence the forward slashes here, unlike in the path
    // given to the loader.
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(fs::file_size("models/world/big.wld")));
    ShutdownEnvironmentSystem();
}
BENCHMARK(BM_LoadWorld576Headless)->Unit(benchmark::kMillisecond);

void BM_GetHeight(benchmark::State& state)
{
    BenchFolder();
    InitEnvironmentHeadless();
    LoadEnvironment("models\\world\\big.wld");
    EnvironmentObjects o;
    GetEnvironmentObjects(o);
    // Borrowed from the land, so the environment may be shut down only after the last query.
    const HeightField* f = o.land->heightField.get();
    if (!f)
    {
        state.SkipWithError("no height field");
        ShutdownEnvironmentSystem();
        return;
    }
    // A fixed seed gives every run the same sequence of points.
    std::uint32_t seed = 7;
    float sum = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 1024; ++i)
        {
            // The unsigned product wraps modulo 2^32, which is the generator's modulus. x takes
            // the top 12 bits and z the next 12, leaving out the weakest low bits. Each is 0 to
            // 4095, scaled to 0 up to just under 1440. From seed 7 the first value is 1025555898,
            // giving 978 and 189, so x is about 343.8 and z about 66.4.
            seed = seed * 1664525u + 1013904223u;
            const float x = static_cast<float>(seed >> 20) * (1440.0f / 4096.0f);
            const float z = static_cast<float>((seed >> 8) & 0xFFF) * (1440.0f / 4096.0f);
            float h;
            f->GetHeight(x, z, h);
            sum += h;
        }
    }
    // Using the sum keeps the compiler from dropping the queries as dead code.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 1024);
    ShutdownEnvironmentSystem();
}
BENCHMARK(BM_GetHeight);

// One frame of the land from a battle camera 60 units above the middle of the
// field, looking ahead and down; textures streamed from the world file.
void BM_LandFrame576(benchmark::State& state)
{
    BenchFolder();
    // The last argument 0 leaves a driver already chosen in the environment in place.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::unique_ptr<gfx::Device> d = gfx::Device::Create(gfx::DeviceOptions{});
    if (!d)
    {
        state.SkipWithError("no drawing device");
        return;
    }
    auto tm = std::make_unique<TextureManager>();
    tm->SetDevice(d.get());
    auto land = std::make_unique<LandSystemClass>();
    auto view = std::make_unique<LandView>(*land, tm.get());
    // The reader's lambda holds land by reference, so it is taken out again right after the read,
    // on the failing path too, before land can go away.
    SetWorldChunkReader(25, [&](FileStream& s, std::int64_t end) { return land->Load(s, end); });
    FileStream stream("models\\world\\big.wld", "rb");
    // The land loads; its view reads the ground textures from the loaded land's file afterwards.
    const bool loaded = stream.GetFile() && WorldFileReader(stream).Read() && view->ReadTextures(stream);
    SetWorldChunkReader(25, {});
    if (!loaded)
    {
        state.SkipWithError("load failed");
        return;
    }
    const float eye[3] = {720, 60, 520};
    SetEnvironmentCameraPosition(eye[0], eye[1], eye[2]);
    view->Update(0.1f);
    // The kit's battle-camera matrices: frame right = up x at, screen right along -right.
    const float at[3] = {0, -0.5f, 0.866f};
    gfx::Matrix4 v;
    const float right[3] = {at[2], 0, -at[0]};  // up x at, up = (0,1,0)
    const float up[3] = {at[1] * right[2] - at[2] * right[1], at[2] * right[0] - at[0] * right[2],
                         at[0] * right[1] - at[1] * right[0]};
    const float* axes[3] = {right, up, at};
    for (int i = 0; i < 3; ++i)
    {
        const float s = i == 0 ? -1.0f : 1.0f;
        v.m[0][i] = s * axes[i][0];
        v.m[1][i] = s * axes[i][1];
        v.m[2][i] = s * axes[i][2];
        // Moves the eye to the origin: a row vector times this matrix gives zero on each axis for
        // the eye itself. The sign s has to appear here as well as in the rows above, or the
        // mirrored first axis would be shifted the wrong way.
        v.m[3][i] = -s * (eye[0] * axes[i][0] + eye[1] * axes[i][1] + eye[2] * axes[i][2]);
    }
    gfx::Matrix4 p;
    // 0.7 and 0.525 are the half width and half height of the view at distance 1, in the ratio 4/3
    // of the picture.
    p.m[0][0] = 1 / 0.7f;
    p.m[1][1] = 1 / 0.525f;
    // Depth for a near plane of 1 and a far plane of 1600. The 1 in m[2][3] makes w the view depth
    // z, so after the division z = 1 gives 0 and z = 1600 gives 1.
    p.m[2][2] = 1600.0f / 1599.0f;
    p.m[2][3] = 1;
    p.m[3][2] = -1600.0f / 1599.0f;
    p.m[3][3] = 0;
    d->SetTransform(gfx::Transform::View, v);
    d->SetTransform(gfx::Transform::Projection, p);
    d->SetRenderState(gfx::RenderState::Ambient, 0xFF808080);
    gfx::Image frame;
    // Alpha, red, green, blue from the high byte down. The count after the loop compares against
    // the same 0x14, 0x28 and 0xC8, so the two must change together.
    const std::uint32_t clear = 0xFF1428C8;
    for (auto _ : state)
    {
        d->BeginScene();
        d->Clear(gfx::kClearTarget | gfx::kClearZBuffer, clear);
        view->Render();
        d->EndScene();
        d->ReadBack(frame);  // waits for the frame to finish
        // Runs inside the timed loop, so the view's update counts towards the frame time.
        view->Update(0.1f);
    }
    std::int64_t ground = 0;
    for (std::size_t i = 0; i + 3 < frame.rgba.size(); i += 4)
        if (frame.rgba[i] != 0x14 || frame.rgba[i + 1] != 0x28 || frame.rgba[i + 2] != 0xC8) ++ground;
    if (ground == 0) state.SkipWithError("no ground drawn");
    state.counters["patches_drawn"] = view->LastDrawn();
    // Four bytes make a pixel, so this is the share of the picture, from 0 to 1, that differs from
    // the clear colour.
    state.counters["covered"] = static_cast<double>(ground) / static_cast<double>(frame.rgba.size() / 4);
    // The view goes first, as it was built on both the land and the texture manager. The device is
    // declared before them and outlives all three.
    view.reset();
    land.reset();
    tm.reset();
}
// Wall time is reported because the wait for the finished frame may use little of this thread's
// CPU time.
BENCHMARK(BM_LandFrame576)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
