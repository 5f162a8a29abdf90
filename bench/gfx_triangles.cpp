// One frame of N textured, lit triangles through the drawing device (offscreen).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"

namespace
{
struct Vtx
{
    float x, y, z, nx, ny, nz, u, v;
};

gfx::Device* SharedDevice()
{
    static std::unique_ptr<gfx::Device> device = []
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        return gfx::Device::Create(gfx::DeviceOptions{});
    }();
    return device.get();
}

void BM_TexturedTriangles(benchmark::State& state)
{
    gfx::Device* d = SharedDevice();
    if (!d)
    {
        state.SkipWithError("no drawing device");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    gfx::SurfaceDesc desc;
    desc.width = desc.height = 64;
    desc.format = gfx::PixelFormat::Rgb565();
    gfx::SurfacePtr tex = d->CreateSurface(desc);
    int pitch = 0;
    auto* p = static_cast<std::uint16_t*>(tex->Lock(&pitch));
    for (int i = 0; i < 64 * 64; ++i) p[i] = ((i / 8 + i / 512) & 1) ? 0xFFFF : 0x001F;
    tex->Unlock();

    // A grid of small triangles filling the view at depth 10 (under 65536 vertices per draw),
    // wound clockwise on screen so that the default cull mode keeps them.
    std::vector<Vtx> verts;
    const int side = 1 + static_cast<int>(std::sqrt(static_cast<double>(n)));
    for (int i = 0; i < n; ++i)
    {
        // The view at depth 10 spans x -13.3..13.3 and y -10..10; each triangle is half its cell.
        const float sx = 80.0f / 3.0f / side, sy = 20.0f / side;
        const float x = -40.0f / 3.0f + sx * static_cast<float>(i % side);
        const float y = -10.0f + sy * static_cast<float>(i / side);
        verts.push_back({x, y, 10, 0, 0, -1, 0, 0});
        verts.push_back({x, y + sy, 10, 0, 0, -1, 0, 1});
        verts.push_back({x + sx, y, 10, 0, 0, -1, 1, 0});
    }
    gfx::Matrix4 proj;
    proj.m[0][0] = 0.75f;
    proj.m[2][2] = 100.0f / 99.0f;
    proj.m[2][3] = 1;
    proj.m[3][2] = -100.0f / 99.0f;
    proj.m[3][3] = 0;
    d->ResetStates();
    d->SetTransform(gfx::Transform::Projection, proj);
    d->SetTexture(0, tex.get());
    gfx::Light light;
    light.direction = {0, 0, 1};
    d->SetLight(0, light);
    d->LightEnable(0, true);
    std::vector<std::uint16_t> local(3 * 21000);
    for (std::size_t i = 0; i < local.size(); ++i) local[i] = static_cast<std::uint16_t>(i);
    gfx::Image frame;
    for (auto _ : state)
    {
        d->BeginScene();
        d->Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF000000);
        for (std::size_t first = 0; first < verts.size(); first += 3 * 21000)
        {
            const std::size_t count = std::min<std::size_t>(3 * 21000, verts.size() - first);
            d->DrawIndexedPrimitive(gfx::Primitive::TriangleList,
                                    gfx::Fvf::Xyz | gfx::Fvf::Normal | gfx::Fvf::Tex1, &verts[first],
                                    static_cast<std::uint32_t>(count), local.data(),
                                    static_cast<std::uint32_t>(count));
        }
        d->EndScene();
        d->ReadBack(frame);  // waits for the frame to finish
        benchmark::DoNotOptimize(frame.rgba.data());
    }
    d->SetTexture(0, nullptr);
    // A benchmark that draws nothing measures nothing: the last frame must show triangles.
    std::int64_t drawn = 0;
    for (std::size_t i = 0; i + 3 < frame.rgba.size(); i += 4)
        if (frame.rgba[i] | frame.rgba[i + 1] | frame.rgba[i + 2]) ++drawn;
    if (drawn == 0)
    {
        state.SkipWithError("no pixel drawn");
        return;
    }
    state.counters["covered"] = static_cast<double>(drawn) / (frame.rgba.size() / 4);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TexturedTriangles)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
