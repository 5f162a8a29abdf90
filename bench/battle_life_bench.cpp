// start_battle of the demo battle (world, grids with a cached cover map,
// groups, territory), ticks per second of the headless demo battle, and one
// state hash of it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/scenario.h"

namespace
{
namespace fs = std::filesystem;

// Times three parts of a headless battle separately: its set-up, one tick and one state hash. Each
// benchmark makes its own HeadlessBattle, gives up if ok() is false, runs its loop, then calls
// end_battle and deletes the folder. The path depends only on the temporary directory and the
// process id, so the clean-up finds the folder the battle was given.
fs::path Folder()
{
    return fs::temp_directory_path() / ("hb_battle_life_bench_" + std::to_string(::getpid()));
}

void StartBattle(benchmark::State& state)
{
    demodata::HeadlessBattle battle(Folder(), 1);
    if (!battle.ok())
    {
        state.SkipWithError("the demo battle did not start");
        return;
    }
    for (auto _ : state)
    {
        // Each pass starts anew on the same battle object, with end_battle called only after the
        // last one.
        const bool ok = battle.Start("Crossroads", false, 1);
        benchmark::DoNotOptimize(ok);
        if (!ok || current_scenario->soldier_count == 0) state.SkipWithError("set-up failed");
    }
    end_battle();
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
}
BENCHMARK(StartBattle)->Unit(benchmark::kMillisecond);

void TicksOfTheDemoBattle(benchmark::State& state)
{
    demodata::HeadlessBattle battle(Folder(), 1);
    if (!battle.ok())
    {
        state.SkipWithError("the demo battle did not start");
        return;
    }
    // Built before the loop so that its allocation is not timed; every tick gets the same script.
    const std::vector<demodata::scripted_order> script = {{30, 0, 100.0f, 150.0f, 1}};
    for (auto _ : state) battle.Tick(script);
    // The ticks did run: the turn counter moved by one per tick.
    if (battle.Turn() != static_cast<std::int64_t>(state.iterations()))
        state.SkipWithError("turns were lost");
    state.SetItemsProcessed(state.iterations());
    // kIsRate divides the count by the elapsed time.
    state.counters["ticks_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    end_battle();
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
}
BENCHMARK(TicksOfTheDemoBattle);

void StateHashOfTheDemoBattle(benchmark::State& state)
{
    demodata::HeadlessBattle battle(Folder(), 1);
    if (!battle.ok())
    {
        state.SkipWithError("the demo battle did not start");
        return;
    }
    std::uint64_t hash = 0;
    // No tick runs between passes, so the battle stands still; the XOR only gives each result a
    // use.
    for (auto _ : state) hash ^= battle.Hash();
    benchmark::DoNotOptimize(hash);
    end_battle();
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
}
BENCHMARK(StateHashOfTheDemoBattle)->Unit(benchmark::kMicrosecond);
}  // namespace
