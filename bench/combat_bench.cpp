// The battle's frame step with every soldier slot filled (280 men, two lines
// facing each other within rifle range) in full combat: every man without a
// burst under way takes the nearest enemy under fire. Besides the whole frame
// step, the phases are timed one by one: spotting, think, fire orders and the
// soldier ticks (movement, animation and the shots they resolve).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_tick.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/distances.h"
#include "sim/shells.h"
#include "sim/soldier_tick.h"

namespace
{
namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr std::int32_t kTickMs = 10;

fs::path Folder()
{
    return fs::temp_directory_path() / ("hb_combat_bench_" + std::to_string(::getpid()));
}

// Armed men from the unit rows in every free slot, side by side in two lines 40 apart.
int FillSlots()
{
    scenario& battle = *current_scenario;
    int k = 0;
    for (int i = 0; i < kSoldierSlots; ++i)
    {
        if (soldier_slots[static_cast<std::size_t>(i)]) continue;
        const int side = k % 2;
        const int slot = battle.new_soldier(side == 0 ? 1000 : 12000, false);
        if (slot < 0) break;
        soldier& s = *soldier_slots[static_cast<std::size_t>(slot)];
        s.side = side;
        s.battle_reset();
        s.facts.word[soldier_facts::kMoraleThreshold] = 1000;
        s.set_morale(2);
        const world_point p{side == 0 ? 100.0f : 140.0f, 0.0f, 20.0f + static_cast<float>(k / 2) * 1.7f};
        s.set_pose(p, side == 0 ? 1.5707964f : 4.712389f);
        s.destination = p;
        ++k;
    }
    return k;
}

void OpenFire()
{
    for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
    {
        if (s->kind != SOLDIER_MAN || s->crew_role == 1 || !s->is_fit() || s->fire.engaged) continue;
        soldier* best = nullptr;
        int bestDistance = 1 << 30;
        for (soldier* e = current_scenario->first_soldier; e; e = e->list_next[6])
        {
            if (e->side == s->side || e->kind != SOLDIER_MAN || !e->is_fit() || e->out_of_action) continue;
            const int d = chebyshev_distance_int(s->position, e->position);
            if (d < bestDistance) bestDistance = d, best = e;
        }
        if (best) s->fire_at_unit(best->slot, false, false);
    }
}

double Ms(clock_type::time_point a, clock_type::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct combat_battle
{
    demodata::HeadlessBattle battle{Folder(), 1};
    int added = 0;
    bool Ready(benchmark::State& state)
    {
        if (!battle.ok())
        {
            state.SkipWithError("the demo battle did not start");
            return false;
        }
        for (int t = 0; t < 10; ++t) battle.Tick();
        added = FillSlots();
        OpenFire();
        for (int t = 0; t < 30; ++t) battle_tick(kTickMs);
        return true;
    }
    void Report(benchmark::State& state, long long engaged, long long ticks)
    {
        int fit = 0;
        for (const soldier* s = current_scenario->first_soldier; s; s = s->list_next[6]) fit += s->is_fit();
        state.counters["soldiers"] = added;
        state.counters["fit_at_end"] = fit;
        state.counters["engaged_share"] = static_cast<double>(engaged) / static_cast<double>(ticks * added);
    }
    ~combat_battle()
    {
        end_battle();
        std::error_code ignored;
        fs::remove_all(Folder(), ignored);
    }
};

long long Engaged()
{
    long long n = 0;
    for (const soldier* s = current_scenario->first_soldier; s; s = s->list_next[6]) n += s->fire.engaged;
    return n;
}

// The whole frame step (battle_tick) with fire orders given between ticks, untimed.
void FrameStep280InCombat(benchmark::State& state)
{
    combat_battle b;
    if (!b.Ready(state)) return;
    long long engaged = 0, ticks = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        OpenFire();
        state.ResumeTiming();
        battle_tick(kTickMs);
        state.PauseTiming();
        engaged += Engaged();
        ++ticks;
        state.ResumeTiming();
    }
    b.Report(state, engaged, ticks);
}
BENCHMARK(FrameStep280InCombat)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Repetitions(3);

// The same steps taken one by one, each timed: spotting (every 500 ms of game
// time, as the frame step does), the slow think step, the fire orders, the
// soldier ticks (movement, animation, the shots they resolve) and the shells.
void PhasesOf280InCombat(benchmark::State& state)
{
    combat_battle b;
    if (!b.Ready(state)) return;
    long long engaged = 0, ticks = 0;
    double spotting = 0, think = 0, fireOrders = 0, soldierTicks = 0, shells = 0;
    for (auto _ : state)
    {
        auto t0 = clock_type::now();
        if (ticks % (500 / kTickMs) == 0)
        {
            clear_sighting_flags();
            for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
                if (s->life_state != 4 && s->crew_role != 1) spot_enemies(*s);
        }
        auto t1 = clock_type::now();
        OpenFire();
        auto t2 = clock_type::now();
        for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6]) soldier_tick(*s, kTickMs);
        auto t3 = clock_type::now();
        update_shells(kTickMs);
        auto t4 = clock_type::now();
        current_scenario->think(kTickMs);
        auto t5 = clock_type::now();
        spotting += Ms(t0, t1);
        fireOrders += Ms(t1, t2);
        soldierTicks += Ms(t2, t3);
        shells += Ms(t3, t4);
        think += Ms(t4, t5);
        engaged += Engaged();
        ++ticks;
    }
    b.Report(state, engaged, ticks);
    const double n = static_cast<double>(ticks);
    state.counters["spotting_ms"] = spotting / n;
    state.counters["think_ms"] = think / n;
    state.counters["fire_orders_ms"] = fireOrders / n;
    state.counters["soldier_ticks_ms"] = soldierTicks / n;
    state.counters["shells_ms"] = shells / n;
}
BENCHMARK(PhasesOf280InCombat)->Unit(benchmark::kMicrosecond)->Iterations(2000);
}  // namespace
