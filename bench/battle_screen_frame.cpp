// One battle-screen frame at 1024 x 768 over the demo battle (offscreen,
// llvmpipe): the HUD band with its panel row, soldier slots and texts, and
// the order arrows of a march route, a fire line and a defend arc on the land.
// The 3D world itself and the unit markers are drawn by their own benchmarks.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "battle_ui/in_game_screen.h"
#include "battle_ui/order_arrows.h"
#include "battle_ui/order_controller.h"
#include "battle_ui/order_graphics.h"
#include "demodata/headless_battle.h"
#include "demodata/interface_art.h"
#include "platform/gfx/device.h"
#include "ui/draw2d.h"
#include "ui/interface_controller.h"

namespace
{
// Ground x 0-360 across the frame, z 0-360 down it.
gfx::Matrix4 TopDown()
{
    gfx::Matrix4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.m[r][c] = 0.0f;
    m.m[0][0] = 1.0f / 180.0f;
    m.m[3][0] = -1.0f;
    m.m[2][1] = -1.0f / 180.0f;
    m.m[3][1] = 1.0f;
    m.m[3][2] = 0.5f;
    m.m[3][3] = 1.0f;
    return m;
}

void BM_BattleScreenFrame(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::unique_ptr<gfx::Device> device = gfx::Device::Create(gfx::DeviceOptions{});
    if (!device)
    {
        state.SkipWithError("no drawing device");
        return;
    }
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path data = std::filesystem::temp_directory_path() / "hb_battle_screen_bench";
    std::filesystem::remove_all(data);
    gfx::Device* old = HB_UI::SetInterfaceDevice(device.get());
    {
        demodata::HeadlessBattle battle(data, 7);
        if (!battle.ok() || !demodata::WriteDemoInterface(std::filesystem::current_path()))
        {
            state.SkipWithError("no demo battle");
            HB_UI::SetInterfaceDevice(old);
            return;
        }
        ArrowGraphicsClass arrows;
        arrows.SetDevice(device.get());
        OrderGraphicsManager sets(arrows);
        OrderControllerClass orders(sets);
        BattleScreenLinks links;
        links.orders = &orders;
        SetBattleScreenLinks(links);
        InterfaceControllerClass stack;
        GameWindowClass::LoadFadeBitmap();
        InGameScreen& screen = TheInGameScreen();
        stack.PushScreen(&screen, 0);
        screen.fadeAlpha = 0.0f;
        // A three-leg march, a fire line and a defend arc: 16 arrows.
        const kit::V3 route[4] = {{60, 0, 60}, {120, 0, 80}, {180, 0, 70}, {240, 0, 120}};
        for (int i = 0; i < 3; ++i)
        {
            OrderGraphicSet* s = sets.Take(nullptr, ORDER_SHAPE_MARCH);
            s->start = route[i];
            s->end = route[i + 1];
            sets.Build(s);
        }
        OrderGraphicSet* fire = sets.Take(nullptr, ORDER_SHAPE_FIRE);
        fire->start = {100, 0, 250};
        fire->end = {300, 0, 200};
        sets.Build(fire);
        OrderGraphicSet* defend = sets.Take(nullptr, ORDER_SHAPE_DEFEND);
        defend->start = {200, 0, 180};
        defend->end = {200, 0, 120};
        sets.Build(defend);
        orders.orderDistanceShown = 1;
        orders.orderDistance = 123.0f;

        gfx::Image img;
        for (auto _ : state)
        {
            device->BeginScene();
            device->Clear(gfx::kClearTarget | gfx::kClearZBuffer, gfx::Argb(255, 255, 0, 255));
            device->SetRenderState(gfx::RenderState::Lighting, 0);
            device->SetRenderState(gfx::RenderState::CullMode, gfx::Cull::None);
            device->SetTransform(gfx::Transform::View, gfx::Matrix4{});
            device->SetTransform(gfx::Transform::Projection, TopDown());
            arrows.Render();
            screen.Update(0.0f);
            stack.Render();
            device->EndScene();
            device->ReadBack(img);
            benchmark::DoNotOptimize(img.rgba.data());
        }
        // The HUD band and the arrows must be on the frame, not the clear colour.
        auto isClear = [&](int x, int y)
        {
            const std::uint8_t* p = img.Pixel(x, y);
            return p[0] == 255 && p[1] == 0 && p[2] == 255;
        };
        int arrowPixels = 0;
        for (int y = 0; y < 553; y += 2)
            for (int x = 0; x < 1024; x += 2) arrowPixels += isClear(x, y) ? 0 : 1;
        if (isClear(500, 700)) state.SkipWithError("HUD band not drawn");
        if (arrowPixels == 0) state.SkipWithError("arrows not drawn");
        state.counters["arrow_pixels"] = arrowPixels;
        stack.PopAllScreens();
        GameWindowClass::FreeFadeBitmap();
        SetBattleScreenLinks({});
    }
    HB_UI::SetInterfaceDevice(old);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_BattleScreenFrame)->Unit(benchmark::kMillisecond);
}  // namespace
