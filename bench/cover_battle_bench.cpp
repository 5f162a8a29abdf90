// A battle on a full-size world (576 x 576 cells, the demo world's writer at
// 8 x 8 land patches) with no ".cov" beside it: the time from loading the
// world to the deployment phase, and the first minute of a 280-man battle
// (the demo groups, 20 for one side and 24 for the other) played by the
// computer on both sides while the cover map fills in behind it: per tick
// the battle thread's CPU time, cells it computed itself included, and the
// wall time; and the whole map filled in behind a battle. The workers are
// the game's (all cores but two) unless a benchmark's argument says. Also the
// data set's own full-size battle, "Hedgerows", from its start to the
// deployment phase. Each benchmark's label names the world, the forces, the
// cover state and the workers; one that did not get them fails.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demodata/demo_world.h"
#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/cover_schedule.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/cover_map.h"
#include "sim/terrain_grid.h"
#include "support/scenario_forces.h"

namespace
{
namespace fs = std::filesystem;

fs::path Folder()
{
    return fs::temp_directory_path() / ("hb_cover_battle_bench_" + std::to_string(::getpid()));
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The demo scenario's forces grown to 278 men: 19 rifle squads of 7 and a
// tank against 23 squads of 6 and a gun.
std::string WithBigForces(const std::string& scenario)
{
    std::vector<int> us(19, 1000), ge(23, 12000);
    us.push_back(1001);
    ge.push_back(12001);
    std::istringstream in(scenario);
    return WithForces(in, us, ge);
}

// The demo data with the full-size world and the big forces; nothing started.
std::unique_ptr<demodata::HeadlessBattle> PrepareBigBattle()
{
    auto battle = std::make_unique<demodata::HeadlessBattle>(Folder(), 1, "Crossroads", false);
    demodata::DemoWorldOptions world;
    world.patchesX = world.patchesZ = 8;
    if (!demodata::WriteDemoWorld(Folder() / "models/world/Crossroads.wld", world)) return nullptr;
    const fs::path scn = Folder() / "game/battles/Crossroads.scn";
    std::stringstream text;
    text << std::ifstream(scn).rdbuf();
    std::ofstream(scn) << WithBigForces(text.str());
    std::error_code ignored;
    fs::remove(Folder() / "models/world/Crossroads.cov", ignored);
    battle->UseCoverCache(false);
    return battle;
}

int Soldiers()
{
    return current_scenario ? current_scenario->soldier_count : 0;
}

// The loading box's reports during a set-up: the longest stretch without one.
double lastReport = 0.0, longestGap = 0.0;
int reportCount = 0;
void RecordReport(const char*, int)
{
    const double now = WallSeconds();
    if (lastReport > 0.0) longestGap = std::max(longestGap, now - lastReport);
    lastReport = now;
    ++reportCount;
}

// What a benchmark ran: the world and its size, the forces, the cover map's
// state when the battle started, the workers.
std::string Label(const char* world, const char* forces, int men, int workers)
{
    const cover_map* cover = battle_cover_map();
    const int cells = cover ? cover->cell_count() : 0;
    const int across = static_cast<int>(std::lround(std::sqrt(cells)));
    return std::string("world ") + world + " " + std::to_string(across) + "x" + std::to_string(across) +
           ", " + forces + " " + std::to_string(men) + " men, no .cov (" +
           std::to_string(cover ? cover->cells_done() : 0) + " of " + std::to_string(cells) +
           " cover cells at start), " + std::to_string(workers) + " cover workers";
}

void Cleanup()
{
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
}

// start_battle of the full-size world without its ".cov": the world file,
// the grids, the scenario and the men, the cover map left to fill in.
void LoadFullSizeWorldWithoutCoverFile(benchmark::State& state)
{
    double wall = 0.0, cpu = 0.0, wallMax = 0.0, cpuMax = 0.0, tickWall = 0.0, tickCpu = 0.0;
    int soldiers = 0, width = 0, here = 0, done = 0, loads = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<demodata::HeadlessBattle> battle = PrepareBigBattle();
        if (!battle)
        {
            state.SkipWithError("the world was not written");
            break;
        }
        state.ResumeTiming();
        const double w0 = WallSeconds(), c0 = ThreadSeconds();
        const bool ok = battle->Start("Crossroads", false, 1);
        const double c1 = ThreadSeconds(), w1 = WallSeconds();
        state.PauseTiming();
        soldiers = Soldiers();
        const cover_map* cover = battle_cover_map();
        state.SetLabel(Label("Crossroads", "demo groups", soldiers, cover_worker_count()));
        width = cover ? static_cast<int>(std::lround(std::sqrt(cover->cell_count()))) : 0;
        here = cover ? cover->cells_computed_here() : 0;
        done = cover ? cover->cells_done() : 0;
        // The first tick after the load, apart: what the player waits for
        // from pressing start until the battle moves.
        if (ok) battle->Tick();
        const double c2 = ThreadSeconds(), w2 = WallSeconds();
        cpu += c1 - c0;
        wall += w1 - w0;
        cpuMax = std::max(cpuMax, c1 - c0);
        wallMax = std::max(wallMax, w1 - w0);
        tickCpu = std::max(tickCpu, c2 - c1);
        tickWall = std::max(tickWall, w2 - w1);
        ++loads;
        if (!ok || !cover || cover->complete() || width != 576)
        {
            state.SkipWithError("the battle did not start with an unbuilt full-size map");
            break;
        }
        battle.reset();
        state.ResumeTiming();
    }
    state.counters["load_wall_mean_s"] = loads ? wall / loads : 0.0;
    state.counters["load_wall_max_s"] = wallMax;
    state.counters["load_thread_cpu_mean_s"] = loads ? cpu / loads : 0.0;
    state.counters["load_thread_cpu_max_s"] = cpuMax;
    state.counters["first_tick_wall_max_s"] = tickWall;
    state.counters["first_tick_thread_cpu_max_s"] = tickCpu;
    state.counters["soldiers"] = soldiers;
    state.counters["cells_across"] = width;
    state.counters["cells_computed_in_the_load"] = here;
    state.counters["cells_done_at_start"] = done;
    Cleanup();
}
BENCHMARK(LoadFullSizeWorldWithoutCoverFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// The data set's own full-size battle as a player starts it: the bocage
// world with no ".cov", both companies, the computer commanding the Axis.
// From start_battle to the deployment phase, and the first tick after it;
// then on to the computer's deployment carried out (the battle thread's
// passes one after the other: the cells its moves read, computed while their
// turn waits, are most of it).
// Arguments: the set-up's budget for cover cells in milliseconds (the
// game's), the cover workers.
void LoadTheHedgerowsBattleWithoutCoverFile(benchmark::State& state)
{
    const int budget = set_battle_cover_setup_budget_ms(static_cast<int>(state.range(0)));
    const int workers = static_cast<int>(state.range(1));
    set_cover_worker_count(workers);
    double wall = 0.0, cpu = 0.0, wallMax = 0.0, tickWall = 0.0, gapMax = 0.0, threadCpu = 0.0;
    double deployedWall = 0.0, deployedCpu = 0.0;
    int soldiers = 0, width = 0, done = 0, loads = 0, reports = 0, deployPasses = 0, deployCells = 0,
        deployParts = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto battle = std::make_unique<demodata::HeadlessBattle>(Folder(), 1, "Hedgerows", false);
        std::error_code ignored;
        fs::remove(Folder() / "models/world/Bocage.cov", ignored);
        battle->UseCoverCache(false);
        battle->EnableComputerPlayers(false);
        // Built in steps as the loading box does (50 ms slices), each step's
        // progress taken as the box would show it.
        battle->BuildWith(
            [](std::string_view name)
            {
                battle_setup setup(name);
                for (bool more = true; more;)
                {
                    more = setup.advance(50);
                    if (setup.progress().step) RecordReport(setup.progress().step, setup.progress().percent);
                }
                return setup.succeeded();
            });
        longestGap = 0.0;
        reportCount = 0;
        state.ResumeTiming();
        const double w0 = WallSeconds(), c0 = ProcessSeconds(), t0 = ThreadSeconds();
        lastReport = w0;
        const bool ok = battle->Start("Hedgerows", false, 1, true);
        const double c1 = ProcessSeconds(), w1 = WallSeconds(), t1 = ThreadSeconds();
        state.PauseTiming();
        gapMax = std::max({gapMax, longestGap, w1 - lastReport});
        reports += reportCount;
        soldiers = Soldiers();
        const cover_map* cover = battle_cover_map();
        state.SetLabel(Label("Bocage", "Hedgerows", soldiers, workers));
        width = cover ? static_cast<int>(std::lround(std::sqrt(cover->cell_count()))) : 0;
        done = cover ? cover->cells_done() : 0;
        if (ok) battle->Tick();
        tickWall = std::max(tickWall, WallSeconds() - w1);
        // Then the passes (one after the other, not paced) until the
        // computer's deployment moves have run and the battle starts: a pass
        // whose turn waits for the cells those moves read works on them.
        const int aheadBefore = cover ? cover->cells_computed_ahead() + cover->cells_computed_here() : 0;
        const int partsBefore = cover ? cover->cell_parts_computed() : 0;
        int passes = 0;
        while (ok && battle->Deploying() && passes < 20000)
        {
            battle->Tick();
            ++passes;
        }
        const bool deployed = ok && !battle->Deploying();
        deployedWall += WallSeconds() - w0;
        deployedCpu += ThreadSeconds() - t0;
        deployPasses += passes;
        deployParts += cover ? cover->cell_parts_computed() - partsBefore : 0;
        deployCells += cover ? cover->cells_computed_ahead() + cover->cells_computed_here() - aheadBefore : 0;
        threadCpu += t1 - t0;
        cpu += c1 - c0;
        wall += w1 - w0;
        wallMax = std::max(wallMax, w1 - w0);
        ++loads;
        battle.reset();
        if (!ok || !cover || done >= width * width || soldiers < 250 || width != 576 || !deployed)
        {
            state.SkipWithError(
                "the hedgerows battle did not start on its unbuilt full-size map or did not deploy");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["load_wall_mean_s"] = loads ? wall / loads : 0.0;
    state.counters["load_wall_max_s"] = wallMax;
    state.counters["load_process_cpu_mean_s"] = loads ? cpu / loads : 0.0;
    state.counters["load_thread_cpu_mean_s"] = loads ? threadCpu / loads : 0.0;
    state.counters["first_tick_wall_max_s"] = tickWall;
    state.counters["to_computer_deployed_wall_mean_s"] = loads ? deployedWall / loads : 0.0;
    state.counters["to_computer_deployed_thread_cpu_mean_s"] = loads ? deployedCpu / loads : 0.0;
    state.counters["deployment_passes"] = loads ? deployPasses / loads : 0;
    state.counters["deployment_cells_on_battle_thread"] = loads ? deployCells / loads : 0;
    // Eighths of cells worked on in the waiting passes, stored or not.
    state.counters["deployment_cell_parts_on_battle_thread"] = loads ? deployParts / loads : 0;
    state.counters["soldiers"] = soldiers;
    state.counters["cells_done_at_start"] = done;
    state.counters["cover_workers"] = workers;
    state.counters["longest_wait_for_a_loading_report_s"] = gapMax;
    state.counters["loading_reports"] = loads ? reports / loads : 0;
    set_battle_cover_setup_budget_ms(budget);
    set_cover_worker_count(-1);
    Cleanup();
}
BENCHMARK(LoadTheHedgerowsBattleWithoutCoverFile)
    ->Args({3000, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The first minute of game time (896 ticks of 67 ms) from the start, the
// computer moving both sides; the map still filling in. Argument 1: the
// ticks come every 67 ms of wall time as in the game, the workers filling in
// between them; 0: one after the other.
void FirstMinuteOf280MenBattle(benchmark::State& state)
{
    const bool paced = state.range(0) != 0;
    std::unique_ptr<demodata::HeadlessBattle> battle = PrepareBigBattle();
    if (!battle)
    {
        state.SkipWithError("the world was not written");
        return;
    }
    battle->EnableComputerPlayers(true);
    if (!battle->Start("Crossroads", false, 1))
    {
        state.SkipWithError("the battle did not start");
        return;
    }
    const cover_map* cover = battle_cover_map();
    state.SetLabel(Label("Crossroads", "demo groups", Soldiers(), cover_worker_count()));
    if (!cover || cover->cell_count() != 576 * 576 || cover->complete())
    {
        state.SkipWithError("the battle did not start on an unbuilt full-size map");
        return;
    }
    constexpr int kTicks = 60000 / 67;
    std::vector<double> cpu, wall;
    std::vector<int> cells;
    int doneAtStart = cover ? cover->cells_done() : 0;
    const std::uint64_t hashAtStart = battle->Hash();
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int t = 0; t < kTicks; ++t)
        {
            if (paced) std::this_thread::sleep_until(start + std::chrono::milliseconds(67 * t));
            const int here = cover ? cover->cells_computed_here() : 0;
            const double w0 = WallSeconds(), c0 = ThreadSeconds();
            battle->Tick();
            cpu.push_back(ThreadSeconds() - c0);
            wall.push_back(WallSeconds() - w0);
            cells.push_back((cover ? cover->cells_computed_here() : 0) - here);
        }
    }
    if (!cover || cpu.empty() || battle->Hash() == hashAtStart)
    {
        state.SkipWithError("the battle did not run with a cover map");
        return;
    }
    auto most = [](std::vector<double> v, double share)
    {
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, static_cast<std::size_t>(share * static_cast<double>(v.size())))];
    };
    double sum = 0.0;
    for (double c : cpu) sum += c;
    int onDemand = 0, ticksWithCells = 0;
    for (int c : cells)
    {
        onDemand += c;
        ticksWithCells += c > 0;
    }
    state.counters["soldiers"] = Soldiers();
    state.counters["ticks"] = static_cast<double>(cpu.size());
    state.counters["tick_cpu_max_ms"] = 1000.0 * most(cpu, 1.0);
    state.counters["tick_cpu_p99_ms"] = 1000.0 * most(cpu, 0.99);
    state.counters["tick_cpu_mean_ms"] = 1000.0 * sum / static_cast<double>(cpu.size());
    state.counters["tick_wall_max_ms"] = 1000.0 * most(wall, 1.0);
    int over = 0;
    for (double c : cpu) over += c > 0.050;
    state.counters["ticks_over_50ms_cpu"] = over;
    state.counters["cells_on_demand"] = onDemand;
    state.counters["ticks_with_on_demand_cells"] = ticksWithCells;
    state.counters["most_cells_in_a_tick"] = *std::max_element(cells.begin(), cells.end());
    // Which tick was the worst, and whether cells computed in it made it so.
    const auto worst = std::max_element(cpu.begin(), cpu.end()) - cpu.begin();
    state.counters["worst_tick"] = static_cast<double>(worst);
    state.counters["cells_in_worst_tick"] = cells[static_cast<std::size_t>(worst)];
    state.counters["cells_taken_from_workers"] = cover->cells_taken_from_workers();
    state.counters["cells_done_at_start"] = doneAtStart;
    state.counters["cells_done_after"] = cover->cells_done();
    battle.reset();
    Cleanup();
}
BENCHMARK(FirstMinuteOf280MenBattle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole cover map of the full-size world filled in behind a battle that
// stands still: from the end of the load until every cell is done and the
// ".cov" written. Minutes; the workers are all cores but one.
void WholeMapInTheBackground(benchmark::State& state)
{
    std::unique_ptr<demodata::HeadlessBattle> battle = PrepareBigBattle();
    if (!battle || !battle->Start("Crossroads", false, 1) || !battle_cover_map())
    {
        state.SkipWithError("the battle did not start");
        return;
    }
    const cover_map& cover = *battle_cover_map();
    state.SetLabel(Label("Crossroads", "demo groups", Soldiers(), cover_worker_count()));
    const int atStart = cover.cells_done();
    double wall = 0.0, cpu = 0.0;
    for (auto _ : state)
    {
        const double w0 = WallSeconds(), c0 = ProcessSeconds();
        while (!cover.complete())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            service_battle_cover_map();  // the file is written as the next tick would
        }
        wall = WallSeconds() - w0;
        cpu = ProcessSeconds() - c0;
        service_battle_cover_map();  // writes the file, as the next tick would
    }
    std::error_code ec;
    const auto bytes = fs::file_size(Folder() / "models/world/Crossroads.cov", ec);
    if (ec || bytes != 576u * 576u * 16u + 576u * 4u + kCoverTrailerSize)
        state.SkipWithError("the whole file was not written");
    state.counters["cells"] = cover.cell_count();
    state.counters["done_at_start"] = atStart;
    state.counters["workers"] = cover_worker_count();
    state.counters["wall_s"] = wall;
    state.counters["cpu_s"] = cpu;
    battle.reset();
    Cleanup();
}
BENCHMARK(WholeMapInTheBackground)->Unit(benchmark::kSecond)->Iterations(1);

// The full-size world's battle started with no cover workers of its own
// (its grid is what the background benchmarks fill in); null when it fails.
std::unique_ptr<demodata::HeadlessBattle> BattleWithoutCoverWorkers()
{
    set_cover_worker_count(0);
    std::unique_ptr<demodata::HeadlessBattle> battle = PrepareBigBattle();
    const bool started = battle && battle->Start("Crossroads", false, 1) && battle_terrain_grid();
    set_cover_worker_count(-1);
    if (!started) battle.reset();
    return battle;
}

// The first range(1) cells of the full-size world's map filled in by
// range(0) workers, nothing else running: the per-cell CPU of the
// background fill in a minute, against the same cells on one worker. The
// world's grid comes from a battle started with no workers of its own.
void BackgroundFirstCells(benchmark::State& state)
{
    const int workers = static_cast<int>(state.range(0));
    const int cells = static_cast<int>(state.range(1));
    std::unique_ptr<demodata::HeadlessBattle> battle = BattleWithoutCoverWorkers();
    if (!battle)
    {
        state.SkipWithError("the battle did not start");
        return;
    }
    state.SetLabel("world Crossroads 576x576, no battle, no .cov (0 cells at start), " +
                   std::to_string(workers) + " cover workers");
    if (battle_terrain_grid()->width() != 576)
    {
        state.SkipWithError("not the full-size world");
        return;
    }
    double wall = 0.0, cpu = 0.0;
    int done = 0;
    for (auto _ : state)
    {
        cover_map map;
        map.allocate(*battle_terrain_grid());
        // The engine's set-up (on this thread, before the workers start) is not counted.
        map.load_or_build(*battle_terrain_grid(), (Folder() / "no_such_world").string(), workers);
        const double w0 = WallSeconds(), c0 = ProcessSeconds();
        while (map.cells_done() < cells) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        wall = WallSeconds() - w0;
        cpu = ProcessSeconds() - c0;
        done = map.cells_done();
        map.release();
    }
    state.counters["workers"] = workers;
    state.counters["cells_done"] = done;
    state.counters["wall_s"] = wall;
    state.counters["cpu_s"] = cpu;
    state.counters["cpu_ms_per_cell"] = done ? 1e3 * cpu / done : 0.0;
    state.counters["whole_map_wall_s"] = done ? wall / done * 576.0 * 576.0 : 0.0;
    battle.reset();
    Cleanup();
}
// One thread's CPU per cell of the full-size world over a spread of the
// map: 8 runs of 8 cells along z at each of 8 x 8 places, by the place's
// ring (0 the border band, 3 the middle); none is computed by anything else.
void BackgroundCellSpread(benchmark::State& state)
{
    std::unique_ptr<demodata::HeadlessBattle> battle = BattleWithoutCoverWorkers();
    if (!battle)
    {
        state.SkipWithError("the battle did not start");
        return;
    }
    state.SetLabel("world Crossroads 576x576, no battle, no .cov (0 cells at start), no workers");
    if (battle_terrain_grid()->width() != 576)
    {
        state.SkipWithError("not the full-size world");
        return;
    }
    std::array<double, 4> ringCpu{};
    std::array<int, 4> ringCells{};
    double firstCpu = 0.0;
    // FNV-1a over the cells' bytes: a faster build must print the same.
    std::uint64_t bytesHash = 14695981039346656037ull;
    for (auto _ : state)
    {
        cover_map map;
        map.allocate(*battle_terrain_grid());
        map.load_or_build(*battle_terrain_grid(), (Folder() / "no_such_world").string(), 0);
        const int w = 576;
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j)
            {
                const int x = 4 + i * (w - 8) / 7, z0 = 4 + j * (w - 16) / 7;
                const int ring = std::min({i, j, 7 - i, 7 - j});
                std::array<cover_cell, 8> run{};
                const double c0 = ThreadSeconds();
                run[0] = map.cell(x * w + z0);
                const double c1 = ThreadSeconds();
                for (int z = z0 + 1; z < z0 + 8; ++z)
                    run[static_cast<std::size_t>(z - z0)] = map.cell(x * w + z);
                firstCpu += c1 - c0;
                ringCpu[static_cast<std::size_t>(ring)] += ThreadSeconds() - c0;
                ringCells[static_cast<std::size_t>(ring)] += 8;
                for (const cover_cell& c : run)
                    for (const std::uint8_t byte : c) bytesHash = (bytesHash ^ byte) * 1099511628211ull;
            }
        map.release();
    }
    double all = 0.0;
    int cells = 0;
    for (std::size_t r = 0; r < 4; ++r)
    {
        state.counters["ring" + std::to_string(r) + "_ms_per_cell"] = 1e3 * ringCpu[r] / ringCells[r];
        all += ringCpu[r];
        cells += ringCells[r];
    }
    state.counters["ms_per_cell"] = 1e3 * all / cells;
    // What this world's ground holds: elements, and eyes below height 0.
    const terrain_grid& g = *battle_terrain_grid();
    int withElement = 0, eyeBelowZero = 0;
    for (int x = 0; x < g.width(); ++x)
        for (int z = 0; z < g.depth(); ++z)
        {
            withElement +=
                g.elements()[g.cells()[static_cast<std::size_t>(g.cell_index(x, z))] & cell_bits::kElement]
                    .height >= 1;
            eyeBelowZero += g.centre_height(x, z) + 1.5f < 0.0f;
        }
    state.counters["share_with_element"] = static_cast<double>(withElement) / g.cell_count();
    state.counters["share_eye_below_0"] = static_cast<double>(eyeBelowZero) / g.cell_count();
    // The first cell of a run against the 7 after it, next to it along z.
    state.counters["first_of_run_ms"] = 1e3 * firstCpu / 64;
    state.counters["rest_of_run_ms"] = 1e3 * (all - firstCpu) / (cells - 64);
    // In two halves: a counter is a double.
    state.counters["bytes_hash_hi"] = static_cast<double>(bytesHash >> 32);
    state.counters["bytes_hash_lo"] = static_cast<double>(bytesHash & 0xffffffffu);
    battle.reset();
    Cleanup();
}
BENCHMARK(BackgroundCellSpread)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK(BackgroundFirstCells)
    ->Args({7, 20000})
    ->Args({1, 3000})
    ->Args({7, 3000})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
