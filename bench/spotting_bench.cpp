// The spotting pass at its worst: 140 soldiers a side in the open demo
// ground, every enemy in front and in range, so every pair reaches the line
// of sight. Measured twice: the real pass (an enemy seen once is skipped by
// later observers) and the full sight test of every pair.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_tick.h"
#include "scenario/battle_world.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "util/grid_bounds.h"

namespace
{
namespace fs = std::filesystem;

fs::path Folder()
{
    return fs::temp_directory_path() / ("hb_spotting_bench_" + std::to_string(::getpid()));
}

// Replaces the demo battle's units with two lines of 140 men facing each other 120 units apart.
bool FillTheField()
{
    scenario& s = *current_scenario;
    s.delete_battle_units();
    const int groups[2] = {s.new_group(), s.new_group()};
    if (groups[0] < 0 || groups[1] < 0) return false;
    const float cx = TerrainGridBounds.originX + TerrainGridBounds.worldWidth * 0.5f;
    const float cz = TerrainGridBounds.originZ + TerrainGridBounds.worldDepth * 0.5f;
    for (int side = 0; side < 2; ++side)
    {
        get_group(groups[side])->side = side;
        for (int i = 0; i < 140; ++i)
        {
            const int slot = s.new_soldier(1000, false);
            if (slot < 0) return false;
            soldier& m = *get_soldier(slot);
            m.side = side;
            m.group_slot = groups[side];
            m.condition = 1;
            m.stance = 2;
            m.kind = SOLDIER_MAN;
            m.concealment = 0;
            m.eye_height[2] = 2.0f;
            const float x = cx - 30.0f + 3.0f * static_cast<float>(i % 20);
            const float z =
                cz + (side == 0 ? 60.0f : -60.0f) + (side == 0 ? 3.0f : -3.0f) * static_cast<float>(i / 20);
            m.position = {x, battle_ground_height(x, z), z};
            m.heading = side == 0 ? 0.0f : 3.14159265f;  // each side faces the other
        }
    }
    return true;
}

template <bool EveryPair>
void Spotting(benchmark::State& state)
{
    demodata::HeadlessBattle battle(Folder(), 1);
    if (!battle.ok() || !FillTheField())
    {
        state.SkipWithError("the demo battle did not start");
        return;
    }
    int seen = 0;
    for (auto _ : state)
    {
        seen = 0;
        if constexpr (EveryPair)
        {
            for (soldier* a = current_scenario->first_soldier; a; a = a->list_next[6])
                for (soldier* b = current_scenario->first_soldier; b; b = b->list_next[6])
                    if (a->side != b->side && a->can_see(*b)) ++seen;
        }
        else
        {
            clear_sighting_flags();
            for (soldier* a = current_scenario->first_soldier; a; a = a->list_next[6]) spot_enemies(*a);
            for (soldier* a = current_scenario->first_soldier; a; a = a->list_next[6])
                seen += a->spotted ? 1 : 0;
        }
        benchmark::DoNotOptimize(seen);
    }
    // The work was real: enemies were seen.
    if (seen == 0) state.SkipWithError("nobody saw anybody");
    state.counters["seen"] = seen;
    end_battle();
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
}
BENCHMARK_TEMPLATE(Spotting, false)->Name("SpottingPass140v140")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Spotting, true)->Name("SightTestEveryPair140v140")->Unit(benchmark::kMillisecond);
}  // namespace
