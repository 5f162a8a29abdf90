// One full interface frame through the screen stack: a 1024 x 768 background,
// 20 buttons and 40 lines of text in the demo font (offscreen, llvmpipe).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "demodata/interface_art.h"
#include "platform/gfx/device.h"
#include "ui/draw2d.h"
#include "ui/font.h"
#include "ui/gadgets/gadget.h"
#include "ui/interface_controller.h"

namespace
{
struct FrameScreen : GameWindowClass
{
    FrameScreen() : GameWindowClass(false) { flags = 0x18; }
    ~FrameScreen() override
    {
        if (loaded) GameWindowClass::Unload();
    }
    void Load() override
    {
        if (loaded) return;
        GameWindowClass::Load();
        SetBackground(0, "MainMenu\\Main_Screen.bmp", 0);
        for (int i = 0; i < 20; ++i)
        {
            auto* b = new HB_UI::Button();
            SetGadget(b, i);
            b->SetStateImage(0, "Gizmos\\OK_Unpressed.bmp", 0);
            b->SetStateImage(1, "Gizmos\\OK_But1.bmp", 0);
            b->SetRect(
                HB_Util::Rect{20 + (i % 4) * 80, 40 + (i / 4) * 40, 85 + (i % 4) * 80, 68 + (i / 4) * 40});
        }
        font = HB_Util::Font::Load("Times_AA_14");
        loaded = true;
    }
    void Render() override
    {
        GameWindowClass::Render();
        if (!font) return;
        font->red = font->green = font->blue = 255;
        for (int line = 0; line < 40; ++line)
            font->DrawText("Line " + std::to_string(line) + ": the quick brown fox jumps", 400,
                           20 + line * 18, 1.0f, 0);
    }
    HB_Util::RefPtr<HB_Util::Font> font;
};

void BM_InterfaceFrame(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::unique_ptr<gfx::Device> device = gfx::Device::Create(gfx::DeviceOptions{});
    if (!device)
    {
        state.SkipWithError("no drawing device");
        return;
    }
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path data = std::filesystem::temp_directory_path() / "hb_interface_frame_bench";
    std::filesystem::remove_all(data);
    if (!demodata::WriteDemoInterface(data))
    {
        state.SkipWithError("cannot write the demo interface");
        return;
    }
    std::filesystem::current_path(data);
    gfx::Device* old = HB_UI::SetInterfaceDevice(device.get());
    {
        InterfaceControllerClass stack;
        FrameScreen screen;
        stack.PushScreen(&screen, 0);
        gfx::Image img;
        for (auto _ : state)
        {
            device->Clear(gfx::kClearTarget | gfx::kClearZBuffer, gfx::Argb(255, 255, 0, 255));
            stack.Render();
            // Reading back waits for the frame to be finished.
            device->ReadBack(img);
            benchmark::DoNotOptimize(img.rgba.data());
        }
        // The frame must show the picture (not the clear colour) and text.
        const std::uint8_t* bg = img.Pixel(10, 700);
        const std::uint8_t* text = nullptr;
        int white = 0;
        for (int x = 400; x < 700; ++x)
        {
            text = img.Pixel(x, 24);
            if (text[0] > 200 && text[1] > 200 && text[2] > 200) ++white;
        }
        if (bg[0] == 255 && bg[2] == 255) state.SkipWithError("background not drawn");
        if (white == 0) state.SkipWithError("text not drawn");
        stack.PopAllScreens();
    }
    HB_UI::SetInterfaceDevice(old);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_InterfaceFrame)->Unit(benchmark::kMillisecond);
}  // namespace
