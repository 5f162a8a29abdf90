// Start-up to the first main-menu frame (no videos: the logo screens, skipped
// by a held Space as a player would), and decoding the demo intro video.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/app_main.h"
#include "demodata/demo_data_bases.h"
#include "demodata/interface_art.h"
#include "demodata/videos.h"
#include "platform/gfx/device.h"
#include "platform/kit/engine.h"
#include "platform/sys/diag.h"
#include "platform/video/video.h"
#include "ui/interface_controller.h"
#include "ui/screen_input.h"
#include "ui/screens/main_menu.h"

namespace
{
namespace fs = std::filesystem;

class Folder
{
public:
    Folder()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        previous_ = fs::current_path();
        folder_ = fs::temp_directory_path() / ("hb_front_end_bench_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        fs::current_path(folder_);
        setenv("HALBRINTH_SETTINGS", (folder_ / "install.ini").c_str(), 1);
        sys::SetMessageBoxSink([](std::string_view, std::string_view) {});
        sys::SetDebugSink([](std::string_view) {});
        WriteDemoDataBases(folder_);
        demodata::WriteDemoInterface(folder_);
        demodata::WriteDemoVideos(folder_ / "video_set");
        // As an installed game finds its data: written well before the start.
        const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(folder_, ec))
            if (entry.is_directory(ec)) fs::last_write_time(entry.path(), past, ec);
        fs::last_write_time(folder_, past, ec);
    }
    ~Folder()
    {
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    const fs::path& Path() const { return folder_; }

private:
    fs::path previous_, folder_;
};

Folder& Shared()
{
    static Folder folder;
    return folder;
}

void BM_StartToMainMenuFrame(benchmark::State& state)
{
    Shared();
    ScreenInputRecord space;
    space.held[UiKey::Space] = true;
    int ticks = 0;
    for (auto _ : state)
    {
        AppOptions options;
        options.visible = false;
        if (!AppInit({"halbrinth"}, options))
        {
            state.SkipWithError("start-up failed");
            break;
        }
        InterfaceControllerClass* stack = InterfaceControllerClass::Current();
        ticks = 0;
        while (stack->TopScreen() != &TheMainMenuScreen() && ticks < 100)
        {
            SetScreenInput(space);
            stack->HandleInput(0.067f);
            stack->Update(0.067f);
            ++ticks;
        }
        SetScreenInput({});
        for (int i = 0; i < 7; ++i) stack->Update(0.067f);  // past the fade in
        gfx::Device* device = kit::GetDevice();
        device->Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0);
        stack->Render();
        gfx::Image frame;
        device->ReadBack(frame);
        const std::uint8_t* p = frame.Pixel(300, 700);
        if (stack->TopScreen() != &TheMainMenuScreen() || p[0] + p[1] + p[2] == 0)
            state.SkipWithError("no main-menu frame");
        AppShutdown();
    }
    state.counters["ticks"] = ticks;
}
BENCHMARK(BM_StartToMainMenuFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DecodeDemoIntro(benchmark::State& state)
{
    const fs::path file = Shared().Path() / "video_set" / "Videos" / "HLBIntro.avi";
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        video::PlayerOptions o;
        o.playSound = false;
        auto player = video::Player::Open(file, o);
        if (!player)
        {
            state.SkipWithError("cannot open the intro");
            break;
        }
        while (player->NextFrame()) ++frames;
        benchmark::DoNotOptimize(player->Pixels());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeDemoIntro)->Unit(benchmark::kMillisecond);

}  // namespace
