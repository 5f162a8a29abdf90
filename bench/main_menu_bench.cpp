// The program on its real main menu (offscreen, llvmpipe): one frame of the
// main loop's render while the mouse moves over the menu, and the share of a
// core the whole program (llvmpipe's threads included) takes while it sits on
// the menu in its own loop with nothing happening.
//
// Run with LP_NUM_THREADS=2 for the target machine. Set HB_BENCH_PNG_DIR to
// write the last menu frame as a picture.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/app_main.h"
#include "app/app_state.h"
#include "app/main_loop.h"
#include "demodata/demo_data_bases.h"
#include "demodata/interface_art.h"
#include "platform/gfx/device.h"
#include "platform/input/devices.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/image.h"
#include "platform/sys/diag.h"
#include "support/bench_clock.h"
#include "ui/interface_controller.h"
#include "ui/screen_input.h"
#include "ui/screens/main_menu.h"
#include "view/camera.h"

namespace
{
namespace fs = std::filesystem;

// The program started in a folder of the demo data (no videos: the logo
// screens, skipped by a held Space), left on the main menu after its fade.
class MenuProgram
{
public:
    MenuProgram()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // SDL would turn SIGTERM into a quit event that no benchmark reads: the run must end on it.
        setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
        previous_ = fs::current_path();
        folder_ = fs::temp_directory_path() / ("hb_main_menu_bench_" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::current_path(folder_);
        setenv("HALBRINTH_SETTINGS", (folder_ / "install.ini").c_str(), 1);
        sys::SetMessageBoxSink([](std::string_view, std::string_view) {});
        sys::SetDebugSink([](std::string_view) {});
        if (!WriteDemoDataBases(folder_) || !demodata::WriteDemoInterface(folder_)) return;
        AppOptions options;
        options.visible = false;
        if (!AppInit({"halbrinth"}, options)) return;
        started_ = true;
        InterfaceControllerClass* stack = InterfaceControllerClass::Current();
        ScreenInputRecord space;
        space.held[UiKey::Space] = true;
        for (int i = 0; i < 100 && stack->TopScreen() != &TheMainMenuScreen(); ++i)
        {
            SetScreenInput(space);
            stack->HandleInput(0.067f);
            stack->Update(0.067f);
        }
        SetScreenInput({});
        for (int i = 0; i < 15; ++i) FrameStep(67);  // past the fade in
        ok_ = stack->TopScreen() == &TheMainMenuScreen();
    }
    ~MenuProgram()
    {
        if (started_) AppShutdown();
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    bool ok() const { return ok_; }

private:
    fs::path previous_, folder_;
    bool started_ = false, ok_ = false;
};

MenuProgram& Program()
{
    static MenuProgram program;
    return program;
}

// A frame of the main menu as the loop draws it, the mouse a pixel further each time.
void BM_MainMenuFrame(benchmark::State& state)
{
    if (!Program().ok())
    {
        state.SkipWithError("the program did not reach the main menu");
        return;
    }
    gfx::Device* device = kit::GetDevice();
    kit::Camera* camera = BattleCamera.GetRwCamera();
    int step = 0;
    auto moveMouse = [&]
    {
        ++step;
        InputDevices().OnMouseMotion(300 + step % 200, 400 + (step / 200) % 100, 1, 0, 0);
        FrameStep(67);
    };
    for (int i = 0; i < 5; ++i)
    {
        moveMouse();
        Render(camera);
    }
    const gfx::DeviceStats before = device->Stats();
    std::vector<double> wall, cpu, process;
    for (auto _ : state)
    {
        state.PauseTiming();
        moveMouse();
        state.ResumeTiming();
        const double w0 = ClockMs(CLOCK_MONOTONIC), c0 = ClockMs(CLOCK_THREAD_CPUTIME_ID),
                     p0 = ProcessCpuMs();
        Render(camera);
        wall.push_back(ClockMs(CLOCK_MONOTONIC) - w0);
        cpu.push_back(ClockMs(CLOCK_THREAD_CPUTIME_ID) - c0);
        process.push_back(ProcessCpuMs() - p0);
    }
    const gfx::DeviceStats after = device->Stats();
    gfx::Image img;
    device->ReadBack(img);
    // The menu's picture and its choices are on the frame, not one colour.
    int differing = 0;
    const std::uint8_t* corner = img.Pixel(0, 0);
    for (int y = 0; y < 768; y += 4)
        for (int x = 0; x < 1024; x += 4)
        {
            const std::uint8_t* p = img.Pixel(x, y);
            if (std::abs(p[0] - corner[0]) + std::abs(p[1] - corner[1]) + std::abs(p[2] - corner[2]) > 24)
                ++differing;
        }
    if (differing < 2000) state.SkipWithError("the main menu is not on the frame");
    if (after.presents - before.presents != wall.size()) state.SkipWithError("a frame was not shown");
    if (const char* dir = std::getenv("HB_BENCH_PNG_DIR"))
        kit::WritePng(fs::path(dir) / "main_menu.png", img);
    const double frames = std::max<double>(1.0, static_cast<double>(wall.size()));
    state.counters["median_wall_ms"] = Median(wall);
    state.counters["median_cpu_ms"] = Median(cpu);
    state.counters["median_process_cpu_ms"] = Median(process);
    state.counters["gl_draws"] = static_cast<double>(after.glDraws - before.glDraws) / frames;
    state.counters["draws"] = static_cast<double>(after.draws - before.draws) / frames;
}
BENCHMARK(BM_MainMenuFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The program's own loop on the main menu for three seconds with no input:
// the share of one core the process takes (every thread).
void BM_MainMenuIdle(benchmark::State& state)
{
    if (!Program().ok())
    {
        state.SkipWithError("the program did not reach the main menu");
        return;
    }
    double percent = 0, ticks = 0;
    const gfx::DeviceStats before = kit::GetDevice()->Stats();
    for (auto _ : state)
    {
        const std::int32_t ticksBefore = LoopTickCount();
        const double w0 = ClockMs(CLOCK_MONOTONIC), c0 = ProcessCpuMs();
        MainLoop(DefaultMainLoopHooks(), 3000);
        const double wall = ClockMs(CLOCK_MONOTONIC) - w0, cpu = ProcessCpuMs() - c0;
        AppState.quit = 0;
        percent = wall > 0 ? 100.0 * cpu / wall : 0;
        ticks = LoopTickCount() - ticksBefore;
    }
    const gfx::DeviceStats after = kit::GetDevice()->Stats();
    if (ticks < 30) state.SkipWithError("the loop did not run");
    // The loop draws once a tick at most.
    if (static_cast<double>(after.presents - before.presents) > ticks)
        state.SkipWithError("drawn more than ticked");
    if (InterfaceControllerClass::Current()->TopScreen() != &TheMainMenuScreen())
        state.SkipWithError("the main menu left the screen");
    state.counters["core_percent"] = percent;
    state.counters["ticks"] = ticks;
    state.counters["frames_shown"] = static_cast<double>(after.framesShown - before.framesShown);
    state.counters["frames_unchanged"] = static_cast<double>(after.framesUnchanged - before.framesUnchanged);
}
BENCHMARK(BM_MainMenuIdle)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
