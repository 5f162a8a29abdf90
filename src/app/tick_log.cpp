/*
 * Measures what each turn of the main loop costs by replacing three loop hooks with wrappers that
 * time the originals kept in wrapped. The frame step starts a fresh record in turn, the engine
 * tick adds its cost to it, and the picture is timed apart, writes the line and closes the record.
 * The tick therefore has to run between the step and the picture to be counted in the right turn.
 */
#include "app/tick_log.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "Net/net_manager.h"
#include "app/main_loop.h"
#include "platform/sys/clock.h"

namespace
{
std::FILE* logFile = nullptr;
MainLoopHooks wrapped;

// What the turn of this pass has taken so far; the picture ends the line.
struct TurnCost
{
    std::int64_t cpuUs = 0, wallUs = 0;
    bool open = false;
};
TurnCost turn;

std::int64_t WallUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

template <typename F>
void Measure(std::int64_t& cpuUs, std::int64_t& wallUs, F&& work)
{
    const std::int64_t c0 = sys::ThreadCpuMicroseconds(), w0 = WallUs();
    work();
    cpuUs += sys::ThreadCpuMicroseconds() - c0;
    wallUs += WallUs() - w0;
}

bool LoggedFrameStep(std::int32_t tickMs)
{
    bool result = true;
    // Clears the sums here, so time from a turn that never reached a picture is not carried over.
    turn = TurnCost{};
    turn.open = true;
    Measure(turn.cpuUs, turn.wallUs, [&] { result = wrapped.frameStep ? wrapped.frameStep(tickMs) : true; });
    return result;
}

void LoggedNetTick()
{
    Measure(turn.cpuUs, turn.wallUs,
            []
            {
                if (wrapped.netTick) wrapped.netTick();
            });
}

void LoggedRender()
{
    std::int64_t cpuUs = 0, wallUs = 0;
    Measure(cpuUs, wallUs,
            []
            {
                if (wrapped.render) wrapped.render();
            });
    // The picture itself has been drawn by now; only the line is left out when the log is closed
    // or no turn ran since the last one.
    if (!logFile || !turn.open) return;
    const HB_Net::NetManager* engine = HB_Net::GetNetManager();
    std::fprintf(logFile, "%" PRId64 " %d %d %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 "\n",
                 sys::EpochMilliseconds(), engine ? engine->currentPhase : -1, engine ? engine->gameTime : 0,
                 turn.cpuUs, turn.wallUs, cpuUs, wallUs);
    turn.open = false;
}
}  // namespace

bool StartTickLog(const std::string& path, MainLoopHooks& hooks)
{
    StopTickLog();
    logFile = std::fopen(path.c_str(), "w");
    if (!logFile) return false;
    // A line at a time, so that a reader sees each turn as it ends.
    std::setvbuf(logFile, nullptr, _IOLBF, 0);
    std::fprintf(logFile,
                 "# epoch_ms phase game_ms turn_cpu_us turn_wall_us picture_cpu_us picture_wall_us"
                 " (phases: 2 menus, 3 deployment, 4 battle, 5 debriefing)\n");
    if (hooks.frameStep == &LoggedFrameStep) return true;  // wrapped already: a second wrap would call itself
    wrapped = hooks;
    hooks.frameStep = &LoggedFrameStep;
    hooks.netTick = &LoggedNetTick;
    hooks.render = &LoggedRender;
    return true;
}

// Leaves the wrappers in the hooks: they go on forwarding, and the null file keeps LoggedRender
// from writing.
void StopTickLog()
{
    if (logFile) std::fclose(logFile);
    logFile = nullptr;
}
