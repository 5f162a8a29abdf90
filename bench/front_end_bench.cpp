// Start-up to the first main-menu frame (no videos: the logo screens, skipped
// by a held Space as a player would), and decoding the demo intro video.
// BM_ColdStartToMainMenuFrame starts a program linked as the game is
// (front_end_start_child, beside this one) for each start, as a player's start
// is: the libraries, Mesa and the data are met for the first time in that
// process. Its wall time runs from before the start to the frame.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_main.h"
#include "demodata/demo_data_bases.h"
#include "demodata/interface_art.h"
#include "demodata/videos.h"
#include "platform/sys/diag.h"
#include "platform/video/video.h"
#include "support/bench_clock.h"
#include "support/main_menu_frame.h"

namespace
{
namespace fs = std::filesystem;

// Owns the temporary data set and makes it the working folder for as long as the object lives. The
// constructor also sets process-wide state: environment variables, which a spawned program
// inherits, and the message sinks.
class Folder
{
public:
    Folder()
    {
        // The drivers are set only where the environment names none, while the settings path below
        // is always replaced, so the runs use the settings file in this folder.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        previous_ = fs::current_path();
        folder_ = fs::temp_directory_path() / ("hb_front_end_bench_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        fs::current_path(folder_);
        setenv("HALBRINTH_SETTINGS", (folder_ / "install.ini").c_str(), 1);
        // Both sinks drop their text, so no message box has to be answered during a run.
        sys::SetMessageBoxSink([](std::string_view, std::string_view) {});
        sys::SetDebugSink([](std::string_view) {});
        WriteDemoDataBases(folder_);
        demodata::WriteDemoInterface(folder_);
        demodata::WriteDemoVideos(folder_ / "video_set");
        // As an installed game finds its data: written well before the start.
        const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
        std::error_code ec;
        // Only directories are dated back, and only once everything is written, because creating
        // an entry renews its directory's time. The iterator does not visit its own root, so the
        // folder itself is set afterwards.
        for (const auto& entry : fs::recursive_directory_iterator(folder_, ec))
            if (entry.is_directory(ec)) fs::last_write_time(entry.path(), past, ec);
        fs::last_write_time(folder_, past, ec);
    }
    ~Folder()
    {
        // The working folder is restored first, so that the folder being removed is no longer in
        // use as one.
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    const fs::path& Path() const { return folder_; }

private:
    fs::path previous_, folder_;
};

// Built by whichever benchmark runs first and shared by the rest. The folder is removed when the
// static is destroyed at exit.
Folder& Shared()
{
    static Folder folder;
    return folder;
}

void BM_StartToMainMenuFrame(benchmark::State& state)
{
    Shared();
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
        const std::string error = StepToMainMenuAndDraw(ticks);
        if (!error.empty()) state.SkipWithError(error.c_str());
        // Runs after a failed step too, since AppInit has succeeded by then. Both start-up and
        // shutdown fall within the timed pass.
        AppShutdown();
    }
    state.counters["ticks"] = ticks;
}
BENCHMARK(BM_StartToMainMenuFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ColdStartToMainMenuFrame(benchmark::State& state)
{
    const fs::path folder = Shared().Path();
    std::vector<double> walls, cpus;
    for (auto _ : state)
    {
        int out[2];
        if (pipe(out) != 0)
        {
            state.SkipWithError("no pipe");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the pipe's write end, and its copy of the read end
        // is closed.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // The path comes from the running executable, because the working folder is now the data
        // folder.
        std::string child =
                        (fs::read_symlink("/proc/self/exe").parent_path() / "front_end_start_child").string(),
                    where = folder.string();
        char* argv[] = {child.data(), where.data(), nullptr};
        // The child's first number has this value subtracted from it, so it must be a reading of
        // the same clock in milliseconds.
        const double before = ClockMs(CLOCK_REALTIME);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, child.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy must be closed before reading. While it stays open the pipe never
        // reports its end, and the loop below would wait for ever.
        close(out[1]);
        std::string text;
        char buffer[128];
        // Reads until the write end is closed, and only then waits for the child, so a child with
        // much output cannot block on a full pipe.
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        close(out[0]);
        int status = 0;
        // The order matters: after a failed spawn pid names no child, so waitpid is skipped. Only
        // a normal exit with status 0 counts.
        if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            state.SkipWithError("the started program did not reach the main menu");
            break;
        }
        double wall = 0, cpu = 0;
        if (std::sscanf(text.c_str(), "%lf %lf", &wall, &cpu) != 2)
        {
            state.SkipWithError("no times from the started program");
            break;
        }
        walls.push_back(wall - before);
        cpus.push_back(cpu);
        // The library expects seconds: 1850 ms is reported as 1.85. This is the time UseManualTime
        // picks up.
        state.SetIterationTime((wall - before) / 1e3);
    }
    // With no finished start there is no element for the medians to read.
    if (walls.empty()) return;
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    // With five runs this is index 2, the third smallest. For an even count it is the upper of the
    // two middle values.
    state.counters["wall_median_ms"] = walls[walls.size() / 2];
    state.counters["cpu_median_ms"] = cpus[cpus.size() / 2];
}
BENCHMARK(BM_ColdStartToMainMenuFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_DecodeDemoIntro(benchmark::State& state)
{
    const fs::path file = Shared().Path() / "video_set" / "Videos" / "HLBIntro.avi";
    std::int64_t frames = 0;
    // The player is opened anew on each pass, so the time includes opening the file as well as
    // decoding every frame.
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
    // frames adds up over all passes, and kIsRate divides it by the elapsed time to give frames
    // per second.
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeDemoIntro)->Unit(benchmark::kMillisecond);

}  // namespace
