// The battle tick at full size: the full-size battle's forces (about 140 men a
// side in groups, with weapons, tanks and guns), both sides played by the
// computer, the turn engine's 67 ms turns. After the deployment and a warm-up
// the ticks are timed one by one (thread CPU time and wall time); the
// counters give the median, the 99th percentile and the worst of each, and
// what the ticks did: men fit before and after, men under way and men firing
// (means over the timed ticks).
//
// The battle runs on the full-size world when its cover map is in the cover
// cache, else on the village world (see FullBattleScenario); the "world"
// label says which.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "demodata/full_battle.h"
#include "demodata/headless_battle.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"

namespace
{
namespace fs = std::filesystem;

constexpr int kWarmUpTicks = 300;

fs::path Folder()
{
    return fs::temp_directory_path() / ("hb_battle_tick_bench_" + std::to_string(::getpid()));
}

double ThreadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
    return v[i];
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

void FullBattleTick(benchmark::State& state)
{
    {
        demodata::HeadlessBattle battle(Folder(), static_cast<std::uint32_t>(state.range(0)), "Crossroads",
                                        false);
        const std::string scenario = demodata::FullBattleScenario(Folder());
        battle.EnableComputerPlayers(true);
        if (scenario.empty() ||
            !battle.Start(scenario, false, static_cast<std::uint32_t>(state.range(0)), true))
        {
            state.SkipWithError("the full-size battle did not start");
            return;
        }
        state.SetLabel(scenario);
        for (int i = 0; i < 2000 && battle.Deploying(); ++i) battle.Tick();
        for (int i = 0; i < kWarmUpTicks; ++i) battle.Tick();
        const Census before = Count();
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
        // What was measured is a battle of this size, still going, with men on the move.
        if (before.men < 250) state.SkipWithError("fewer than 250 men in the battle");
        if (moving == 0) state.SkipWithError("no man moved while timed");
    }
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
}
// Range: the seed. 1500 ticks: 100 s of battle after the warm-up.
BENCHMARK(FullBattleTick)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Iterations(1500);
}  // namespace
