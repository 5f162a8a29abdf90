// The battle tick at full size: the data set's full-size battle, "Hedgerows"
// (the bocage world of 576 x 576 cells, about 140 men a side in groups, with
// weapons, tanks and guns), both sides played by the computer, the turn
// engine's 67 ms turns. The battle starts as a player's first does: with no
// ".cov" beside the world, the cover map filling in on demand and behind the
// battle on a given number of workers. Every tick from the start is timed
// (thread CPU time and wall time), the deployment and the first 20 s of play
// included; the counters give the median, the 99th percentile and the worst
// of each, the worst of the first minute, and what the ticks did: men fit
// before and after, men under way and men firing (means over the ticks).
// The label names the world, the forces, the cover state and the workers;
// anything else than that battle fails the benchmark.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demodata/demo_scenery.h"
#include "demodata/full_battle.h"
#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/cover_schedule.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/cover_map.h"
#include "sim/terrain_grid.h"
#include "support/bench_clock.h"
#include "support/scenario_forces.h"

namespace
{
namespace fs = std::filesystem;

fs::path Folder()
{
    return fs::temp_directory_path() / ("hb_battle_tick_bench_" + std::to_string(::getpid()));
}

struct Census
{
    int men = 0, fit = 0, moving = 0, firing = 0;
};

Census Count()
{
    Census c;
    for (const soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
    {
        if (s->kind != SOLDIER_MAN) continue;
        ++c.men;
        if (!s->is_fit() || s->out_of_action) continue;
        ++c.fit;
        if (s->has_route()) ++c.moving;
        if (s->fire.engaged) ++c.firing;
    }
    return c;
}

// The full-size battle's file with other forces: US rifle squads and tank
// sections against German squads, gun and tank sections, no reserves;
// written beside it as `name`. False when it cannot be read or written.
bool WriteArmourForces(const std::string& from, const std::string& name, int usSquads, int usTanks,
                       int geSquads, int geGuns, int geTanks)
{
    const fs::path battles = Folder() / "game/battles";
    std::stringstream text;
    {
        std::ifstream in(battles / (from + ".scn"), std::ios::binary);
        if (!in) return false;
        text << in.rdbuf();
    }
    std::vector<int> us(static_cast<std::size_t>(usSquads), 1000),
        ge(static_cast<std::size_t>(geSquads), 12000);
    us.insert(us.end(), static_cast<std::size_t>(usTanks), 1001);
    ge.insert(ge.end(), static_cast<std::size_t>(geGuns), 12001);
    ge.insert(ge.end(), static_cast<std::size_t>(geTanks), 12002);
    const std::string out = WithForces(text, us, ge);
    std::ofstream scn(battles / (name + ".scn"), std::ios::binary | std::ios::trunc);
    scn << out;
    scn.close();
    std::error_code ec;
    fs::copy_file(battles / (from + ".ext"), battles / (name + ".ext"), fs::copy_options::overwrite_existing,
                  ec);
    return scn && !ec;
}

// The battle with armour: the demo battle "Crossroads" (its deployment zones
// at the west and east ends of the map, where the sides close slowly across
// the fields) on the village world with its houses, trees and objects, its
// forces 16 US rifle squads and 5 tank sections against 18 German squads, 5
// gun and 4 tank sections (267 soldiers), both sides played by the computer
// on the turn engine's 67 ms turns. Timed after the deployment and a warm-up.
// The label says what ran; a battle other than that one, or one where no man
// is alive or on the move, fails the benchmark.
void ArmourBattleTick(benchmark::State& state)
{
    {
        const auto seed = static_cast<std::uint32_t>(state.range(0));
        demodata::HeadlessBattle battle(Folder(), seed, "Crossroads", false);
        const std::string ground = demodata::CrossroadsOnTheVillage(Folder());
        battle.EnableComputerPlayers(true);
        if (ground.empty() || !demodata::WriteDemoScenery(Folder()) ||
            !WriteArmourForces(ground, "armour_battle", 16, 5, 18, 5, 4))
        {
            state.SkipWithError("the battle with armour was not written");
            return;
        }
        // The set-up (start_battle with every man's model and animation) is timed once.
        const double setUp0 = ThreadCpuMs();
        if (!battle.Start("armour_battle", false, seed, true))
        {
            state.SkipWithError("the battle with armour did not start");
            return;
        }
        const double setUpCpu = ThreadCpuMs() - setUp0;
        const cover_map* cover = battle_cover_map();
        const terrain_grid* terrain = battle_terrain_grid();
        int guns = 0, vehicles = 0;
        for (const soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
        {
            guns += s->kind == SOLDIER_GUN;
            vehicles += s->kind == SOLDIER_VEHICLE;
        }
        const int soldiers = current_scenario->soldier_count;
        for (int i = 0; i < 2000 && battle.Deploying(); ++i) battle.Tick();
        for (int i = 0; i < 300; ++i) battle.Tick();  // warm-up: the first plans and routes
        const Census before = Count();
        char label[300];
        std::snprintf(label, sizeof label,
                      "Crossroads zones on world %s (%dx%d cells, scenery), %d men, %d vehicles, %d guns "
                      "(US 16 squads 5 tank sections, German 18 squads 5 gun 4 tank sections), %d fit "
                      "after warm-up, cover map %s, 1 battle thread, %d cover workers, seed %u",
                      ground.c_str(), terrain ? terrain->width() : 0, terrain ? terrain->depth() : 0,
                      before.men, vehicles, guns, before.fit,
                      cover && cover->complete() ? "complete" : "filling", cover_worker_count(), seed);
        state.SetLabel(label);
        std::vector<double> cpu, wall;
        long long moving = 0, firing = 0;
        for (auto _ : state)
        {
            const double c0 = ThreadCpuMs();
            const auto w0 = std::chrono::steady_clock::now();
            battle.Tick();
            const auto w1 = std::chrono::steady_clock::now();
            cpu.push_back(ThreadCpuMs() - c0);
            wall.push_back(std::chrono::duration<double, std::milli>(w1 - w0).count());
            state.PauseTiming();
            const Census now = Count();
            moving += now.moving;
            firing += now.firing;
            state.ResumeTiming();
        }
        const Census after = Count();
        state.counters["soldiers"] = soldiers;
        state.counters["vehicles"] = vehicles;
        state.counters["guns"] = guns;
        state.counters["start_cpu_ms"] = setUpCpu;
        state.counters["men"] = before.men;
        state.counters["fit_before"] = before.fit;
        state.counters["fit_after"] = after.fit;
        state.counters["moving_mean"] = static_cast<double>(moving) / static_cast<double>(state.iterations());
        state.counters["firing_mean"] = static_cast<double>(firing) / static_cast<double>(state.iterations());
        state.counters["cpu_median_ms"] = Percentile(cpu, 0.5);
        state.counters["cpu_p99_ms"] = Percentile(cpu, 0.99);
        state.counters["cpu_max_ms"] = Percentile(cpu, 1.0);
        state.counters["wall_median_ms"] = Percentile(wall, 0.5);
        state.counters["wall_p99_ms"] = Percentile(wall, 0.99);
        std::fprintf(stderr,
                     "ArmourBattleTick: %s; %d soldiers; fit %d -> %d, %.1f men moving and %.1f firing on "
                     "average; CPU median %.3f ms p99 %.3f ms max %.3f ms\n",
                     label, soldiers, before.fit, after.fit,
                     static_cast<double>(moving) / static_cast<double>(state.iterations()),
                     static_cast<double>(firing) / static_cast<double>(state.iterations()),
                     Percentile(cpu, 0.5), Percentile(cpu, 0.99), Percentile(cpu, 1.0));
        // That battle, still going, men alive and on the move: 253 men and the 14 tanks and
        // guns they crew, on the village world's 144 x 144 cells.
        if (soldiers != 267 || vehicles != 9 || guns != 5)
            state.SkipWithError("the battle does not hold the 267 soldiers, 9 tanks and 5 guns it should");
        if (!terrain || terrain->width() != 144 || terrain->depth() != 144)
            state.SkipWithError("the battle is not on the village world");
        if (after.fit == 0) state.SkipWithError("no man left fit");
        if (moving == 0) state.SkipWithError("no man moved while timed");
    }
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
}
// Range: the seed. 1500 ticks: 100 s of battle after the warm-up.
BENCHMARK(ArmourBattleTick)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(1500);

void FullBattleTick(benchmark::State& state)
{
    const auto seed = static_cast<std::uint32_t>(state.range(0));
    const int workers = static_cast<int>(state.range(1));
    set_cover_worker_count(workers);
    {
        demodata::HeadlessBattle battle(Folder(), seed, "Crossroads", false);
        std::error_code ignored;
        fs::remove(Folder() / "models/world/Bocage.cov", ignored);
        battle.UseCoverCache(false);
        battle.EnableComputerPlayers(true);
        const double s0 = WallMs();
        if (!battle.Start("Hedgerows", false, seed, true))
        {
            state.SkipWithError("the full-size battle did not start");
            set_cover_worker_count(-1);
            return;
        }
        const double startMs = WallMs() - s0;
        const cover_map* cover = battle_cover_map();
        const int cells = cover ? cover->cell_count() : 0;
        const int doneAtStart = cover ? cover->cells_done() : 0;
        const Census before = Count();
        char label[200];
        std::snprintf(label, sizeof label,
                      "world Bocage %dx%d, Hedgerows %d men, no .cov (%d of %d cover cells at start), "
                      "%d cover workers, seed %u",
                      static_cast<int>(std::lround(std::sqrt(cells))),
                      static_cast<int>(std::lround(std::sqrt(cells))), before.men, doneAtStart, cells,
                      workers, seed);
        state.SetLabel(label);
        // What is measured is that battle, or nothing.
        if (cells != 576 * 576 || doneAtStart >= cells || before.men < 250)
        {
            state.SkipWithError("not the full-size battle on its unbuilt cover map");
            set_cover_worker_count(-1);
            return;
        }
        std::vector<double> cpu, wall;
        std::vector<bool> turned;
        std::vector<std::int64_t> turnOf;
        std::vector<int> cellsHere;
        long long moving = 0, firing = 0;
        int deploymentTicks = 0, hereAtStart = cover->cells_computed_here(),
            readAtStart = cover->read_eighths_computed();
        for (auto _ : state)
        {
            const bool deploying = battle.Deploying();
            const std::int64_t turn = battle.Turn();
            const int here0 = cover->read_eighths_computed();
            const double c0 = ThreadCpuMs();
            const auto w0 = std::chrono::steady_clock::now();
            battle.Tick();
            const auto w1 = std::chrono::steady_clock::now();
            cpu.push_back(ThreadCpuMs() - c0);
            wall.push_back(std::chrono::duration<double, std::milli>(w1 - w0).count());
            state.PauseTiming();
            turnOf.push_back(deploying ? -1 - turn : turn);
            cellsHere.push_back(cover->read_eighths_computed() - here0);
            // The start event sets the turn back to 0: that pass counts as a turn.
            turned.push_back(battle.Turn() != turn);
            deploymentTicks += deploying;
            const Census now = Count();
            moving += now.moving;
            firing += now.firing;
            state.ResumeTiming();
        }
        const Census after = Count();
        // The first game minute: the passes until 896 turns of 67 ms have run
        // (a pass whose turn waited for cover cells plays no time).
        std::size_t minute = 0;
        int heldInMinute = 0, turns = 0;
        double heldWallMs = 0.0;
        for (; minute < cpu.size() && turns < 896; ++minute)
        {
            turns += turned[minute];
            heldInMinute += !turned[minute];
            if (!turned[minute]) heldWallMs += wall[minute];
        }
        const std::vector<double> cpuMinute(cpu.begin(), cpu.begin() + static_cast<std::ptrdiff_t>(minute));
        const std::vector<double> wallMinute(wall.begin(),
                                             wall.begin() + static_cast<std::ptrdiff_t>(minute));
        int over = 0;
        for (std::size_t i = 0; i < minute; ++i)
            if (cpu[i] > 50.0 || wall[i] > 250.0)
            {
                ++over;
                // Which passes, so that a slow one can be told apart from the rest.
                std::fprintf(stderr,
                             "FullBattleTick: slow pass %zu (%s turn %lld): %.1f ms CPU, %.1f ms wall, %.1f "
                             "cells read\n",
                             i, turnOf[i] < 0 ? "deployment" : "battle",
                             static_cast<long long>(turnOf[i] < 0 ? -1 - turnOf[i] : turnOf[i]), cpu[i],
                             wall[i], cellsHere[i] / 8.0);
            }
        state.counters["men"] = before.men;
        state.counters["cover_workers"] = workers;
        state.counters["start_wall_ms"] = startMs;
        state.counters["deployment_ticks"] = deploymentTicks;
        state.counters["fit_before"] = before.fit;
        state.counters["fit_after"] = after.fit;
        state.counters["moving_mean"] = static_cast<double>(moving) / static_cast<double>(state.iterations());
        state.counters["firing_mean"] = static_cast<double>(firing) / static_cast<double>(state.iterations());
        state.counters["cpu_median_ms"] = Percentile(cpu, 0.5);
        state.counters["cpu_p99_ms"] = Percentile(cpu, 0.99);
        state.counters["cpu_max_ms"] = Percentile(cpu, 1.0);
        state.counters["wall_median_ms"] = Percentile(wall, 0.5);
        state.counters["wall_p99_ms"] = Percentile(wall, 0.99);
        state.counters["wall_max_ms"] = Percentile(wall, 1.0);
        state.counters["minute_cpu_max_ms"] = Percentile(cpuMinute, 1.0);
        state.counters["minute_wall_max_ms"] = Percentile(wallMinute, 1.0);
        state.counters["minute_ticks_over_50cpu_or_250wall"] = over;
        state.counters["minute_passes"] = static_cast<double>(minute);
        state.counters["minute_passes_held_for_cover"] = heldInMinute;
        state.counters["minute_held_wall_s"] = heldWallMs * 1e-3;
        state.counters["cells_computed_ahead"] = cover->cells_computed_ahead();
        state.counters["cells_done_at_start"] = doneAtStart;
        state.counters["cells_done_after"] = cover->cells_done();
        state.counters["cells_computed_by_the_battle"] = cover->cells_computed_here() - hereAtStart;
        state.counters["cells_taken_from_workers"] = cover->cells_taken_from_workers();
        // Eighths of cells the battle computed for searches that read one sector.
        state.counters["sector_parts_by_the_battle"] = cover->sector_parts_computed();
        if (moving == 0) state.SkipWithError("no man moved while timed");
        std::fprintf(
            stderr,
            "FullBattleTick: %zu passes, %d of the first minute's 896 turns in %zu of them (%d held "
            "for cover cells, %.1f s), worst pass %.0f ms CPU %.0f ms wall, %.1f cells read by the battle\n",
            cpu.size(), turns, minute, heldInMinute, heldWallMs * 1e-3, Percentile(cpu, 1.0),
            Percentile(wall, 1.0), (cover->read_eighths_computed() - readAtStart) / 8.0);
        if (turns < 896) state.SkipWithError("the first game minute did not run in the passes timed");
    }
    set_cover_worker_count(-1);
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
}
// Ranges: the seed, the cover workers. 4000 passes: the passes whose turn waits for cover
// cells play no time, the rest up to 4.5 minutes from the start of the battle.
BENCHMARK(FullBattleTick)->Args({1, 2})->Args({2, 2})->Unit(benchmark::kMicrosecond)->Iterations(4000);
}  // namespace
