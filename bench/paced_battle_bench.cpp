// The data set's full-size battle, "Hedgerows" (the 576 x 576 bocage world,
// no ".cov"), played by the computer on both sides through the game's own
// main loop pass: a turn every 67 ms of wall time, and between turns the
// time the loop would sleep, spent as the loop spends it (idle work on the
// cover map, or only sleep). What the player meets: the time from start to
// the deployment phase, the deployment carried out, then the battle's clock
// against the wall clock over its first game minute, the worst tick's CPU
// and wall time, and how many cover cells the idle time computed. No warm-up: the first minute after the
// start, with the map filling in, is what is measured; a second run of it
// would find the map filled.
// Arguments: idle work on (1) or off (0, the loop only sleeps), cover
// workers, and the CPU milliseconds a picture takes on the battle's thread
// (the headless run draws nothing; 0 for none).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Net/net_manager.h"
#include "app/app_state.h"
#include "app/main_loop.h"
#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/cover_schedule.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/cover_map.h"
#include "support/bench_clock.h"

namespace
{
namespace fs = std::filesystem;

fs::path Folder()
{
    return fs::temp_directory_path() / ("hb_paced_battle_bench_" + std::to_string(::getpid()));
}

// What the loop's hooks reach: the battle, the clock of the last elapsed
// call, and what the passes measured.
struct Run
{
    demodata::HeadlessBattle* battle = nullptr;
    double lastElapsedMs = 0.0;
    double elapsedCarry = 0.0;
    double pictureMs = 0.0;
    std::int64_t gameMs = 0;
    std::vector<double> tickCpu, tickWall;
    std::vector<double> lag;  // wall minus game time after each turn, ms
    std::vector<int> cells;   // eighths of cover cells each tick computed on reading them
    int held = 0;             // turns held back for their orders' cover cells
    double startWall = 0.0;
};
Run run;

int ReadParts(const cover_map* cover)
{
    return cover ? cover->read_eighths_computed() : 0;
}

bool Step(std::int32_t tickMs)
{
    run.gameMs += tickMs;
    return true;
}

void NetTick()
{
    const cover_map* cover = battle_cover_map();
    const int here = ReadParts(cover);
    const double c0 = ThreadCpuMs(), w0 = WallMs();
    run.battle->Tick();
    run.tickCpu.push_back(ThreadCpuMs() - c0);
    run.tickWall.push_back(WallMs() - w0);
    run.cells.push_back(ReadParts(cover) - here);
    const HB_Net::NetManager* engine = HB_Net::GetNetManager();
    run.held += engine && engine->stalled;
    run.lag.push_back(WallMs() - run.startWall - static_cast<double>(run.gameMs));
}

// The picture's CPU on the battle's thread.
void Picture()
{
    const double until = ThreadCpuMs() + run.pictureMs;
    while (run.pictureMs > 0.0 && ThreadCpuMs() < until)
    {
    }
}

std::int32_t PerTurn()
{
    const HB_Net::NetManager* engine = HB_Net::GetNetManager();
    return engine ? engine->millisecondsPerTurn : 67;
}

bool StandsStill()
{
    const HB_Net::NetManager* engine = HB_Net::GetNetManager();
    return engine && (engine->stalled || engine->paused);
}

// Wall milliseconds since the last call, whole ones; the fraction is carried.
std::int32_t Elapsed()
{
    const double now = WallMs();
    run.elapsedCarry += now - run.lastElapsedMs;
    run.lastElapsedMs = now;
    const auto whole = static_cast<std::int32_t>(run.elapsedCarry);
    run.elapsedCarry -= whole;
    return whole;
}

// No window: the wait takes its whole time.
bool Sleep(sys::Event&, std::uint32_t timeoutMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return false;
}

struct FitMan
{
    const soldier* s;
    world_point at;
};

std::vector<FitMan> FitMen()
{
    std::vector<FitMan> men;
    for (const soldier* s = current_scenario ? current_scenario->first_soldier : nullptr; s;
         s = s->list_next[6])
        if (s->kind == SOLDIER_MAN && s->is_fit()) men.push_back({s, s->position});
    return men;
}

double Most(std::vector<double> v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

void HedgerowsFirstGameMinutePaced(benchmark::State& state)
{
    const bool idle = state.range(0) != 0;
    const int workers = static_cast<int>(state.range(1));
    run = Run{};
    run.pictureMs = static_cast<double>(state.range(2));
    set_cover_worker_count(workers);
    auto battle = std::make_unique<demodata::HeadlessBattle>(Folder(), 1, "Hedgerows", false);
    std::error_code ignored;
    fs::remove(Folder() / "models/world/Bocage.cov", ignored);
    battle->UseCoverCache(false);
    battle->EnableComputerPlayers(true);
    const double s0 = WallMs();
    const bool started = battle->Start("Hedgerows", false, 1, true);
    const double startMs = WallMs() - s0;
    const cover_map* cover = battle_cover_map();
    const int men = current_scenario ? current_scenario->soldier_count : 0;
    const int width = cover ? static_cast<int>(std::lround(std::sqrt(cover->cell_count()))) : 0;
    state.SetLabel("world Bocage " + std::to_string(width) + "x" + std::to_string(width) +
                   ", Hedgerows both sides by the computer, " + std::to_string(men) + " men, no .cov (" +
                   std::to_string(cover ? cover->cells_done() : 0) + " of " +
                   std::to_string(cover ? cover->cell_count() : 0) + " cover cells after the set-up), " +
                   std::to_string(workers) + " cover workers, idle work " + (idle ? "on" : "off") +
                   ", picture " + std::to_string(state.range(2)) + " ms CPU");
    if (!started || !cover || cover->complete() || width != 576 || men < 250 || !battle->Deploying())
    {
        state.SkipWithError("the hedgerows battle did not start on its unbuilt full-size map");
        set_cover_worker_count(-1);
        return;
    }
    const std::vector<FitMan> atStart = FitMen();
    const int hereBefore = ReadParts(cover);
    run.battle = battle.get();

    MainLoopHooks hooks;
    hooks.frameStep = &Step;
    hooks.netTick = &NetTick;
    hooks.render = &Picture;
    hooks.millisecondsPerTurn = &PerTurn;
    hooks.standsStill = &StandsStill;
    hooks.elapsedTime = &Elapsed;
    hooks.waitEvent = &Sleep;
    hooks.idleWork = idle ? DefaultMainLoopHooks().idleWork : nullptr;
    WindowActive = WindowShown = 1;
    WindowMinimised = 0;
    AppState.quit = 0;
    TickAccumulator = 0;
    ResetFrameClock();

    constexpr double kGameMinuteMs = 60000.0, kMostWallMs = 180000.0;
    double wallMs = 0.0;
    double deployMs = 0.0, deployTickCpu = 0.0, deployTickWall = 0.0;
    int deployHeld = 0, deployTurns = 0;
    for (auto _ : state)
    {
        // The deployment phase: the computer places both sides (as a player
        // places his men, the turns standing mostly idle), until the battle starts.
        run.startWall = run.lastElapsedMs = WallMs();
        while (battle->Deploying() && WallMs() - run.startWall < kMostWallMs) MainLoopPass(hooks);
        deployMs = WallMs() - run.startWall;
        deployTickCpu = Most(run.tickCpu);
        deployTickWall = Most(run.tickWall);
        deployHeld = run.held;
        deployTurns = static_cast<int>(run.tickCpu.size());
        // The battle's first game minute from its start, against the wall clock.
        run.tickCpu.clear();
        run.tickWall.clear();
        run.cells.clear();
        run.lag.clear();
        run.held = 0;
        run.gameMs = 0;
        run.startWall = WallMs();
        while (static_cast<double>(run.gameMs) < kGameMinuteMs && WallMs() - run.startWall < kMostWallMs)
            MainLoopPass(hooks);
        wallMs = WallMs() - run.startWall;
    }
    state.counters["deployment_wall_s"] = deployMs / 1e3;
    state.counters["deployment_turns"] = deployTurns;
    state.counters["deployment_turns_held_for_cells"] = deployHeld;
    state.counters["deployment_tick_cpu_max_ms"] = deployTickCpu;
    state.counters["deployment_tick_wall_max_ms"] = deployTickWall;
    // A real battle: men alive, and moving.
    int moved = 0, fit = 0;
    for (const FitMan& m : atStart)
        if (m.s->is_fit())
        {
            ++fit;
            const float dx = m.s->position.x - m.at.x, dz = m.s->position.z - m.at.z;
            moved += dx * dx + dz * dz > 25.0f;
        }
    const battle_cover_idle_counts idleDone = battle_cover_idle_work_done();
    state.counters["start_to_deployment_wall_s"] = startMs / 1e3;
    state.counters["game_s"] = static_cast<double>(run.gameMs) / 1e3;
    state.counters["wall_s"] = wallMs / 1e3;
    state.counters["game_behind_wall_max_s"] = Most(run.lag) / 1e3;
    state.counters["game_behind_wall_end_s"] = run.lag.empty() ? 0.0 : run.lag.back() / 1e3;
    state.counters["turns"] = static_cast<double>(run.tickCpu.size());
    state.counters["tick_cpu_max_ms"] = Most(run.tickCpu);
    state.counters["tick_wall_max_ms"] = Most(run.tickWall);
    int overCpu = 0, overWall = 0;
    for (double c : run.tickCpu) overCpu += c > 50.0;
    for (double w : run.tickWall) overWall += w > 250.0;
    state.counters["ticks_over_50ms_cpu"] = overCpu;
    state.counters["ticks_over_250ms_wall"] = overWall;
    const auto worst = std::max_element(run.tickCpu.begin(), run.tickCpu.end()) - run.tickCpu.begin();
    state.counters["worst_tick"] = static_cast<double>(worst);
    state.counters["cells_in_worst_tick"] =
        run.cells.empty() ? 0 : run.cells[static_cast<std::size_t>(worst)] / 8.0;
    state.counters["most_cells_in_a_tick"] =
        run.cells.empty() ? 0 : *std::max_element(run.cells.begin(), run.cells.end()) / 8.0;
    int withCells = 0;
    for (int c : run.cells) withCells += c > 0;
    state.counters["ticks_with_cells_read"] = withCells;
    state.counters["turns_held_for_cells"] = run.held;
    state.counters["idle_cells"] = idleDone.cells;
    state.counters["idle_cell_parts"] = idleDone.parts;
    state.counters["idle_cells_dropped"] = idleDone.dropped;
    state.counters["cells_read_in_ticks"] = (ReadParts(cover) - hereBefore) / 8.0;
    state.counters["halt_cells_read_in_ticks"] = battle_halt_cover_reads() / 8.0;
    state.counters["cells_done"] = cover->cells_done();
    state.counters["men_fit"] = fit;
    state.counters["men_moved"] = moved;
    run.battle = nullptr;
    battle.reset();
    set_cover_worker_count(-1);
    fs::remove_all(Folder(), ignored);
    if (fit < 200 || moved < 20) state.SkipWithError("the battle did not play: too few men alive or moving");
}
BENCHMARK(HedgerowsFirstGameMinutePaced)
    ->Args({0, 2, 25})
    ->Args({1, 2, 25})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
