// The battle's frame step with every soldier slot filled (280 men) and all
// of them walking; and the animation choice with a change of animation every
// tick.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_tick.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/unit_models.h"
#include "util/grid_bounds.h"

namespace
{
namespace fs = std::filesystem;

fs::path Folder()
{
    return fs::temp_directory_path() / ("hb_soldier_tick_bench_" + std::to_string(::getpid()));
}

// Fills the free slots with walking men linked into the battle's soldier list.
std::vector<soldier*> FillSlots()
{
    std::vector<soldier*> added;
    scenario& battle = *current_scenario;
    soldier* last = battle.first_soldier;
    while (last && last->list_next[6]) last = last->list_next[6];
    const float w = TerrainGridBounds.worldWidth, d = TerrainGridBounds.worldDepth;
    const float ox = TerrainGridBounds.originX, oz = TerrainGridBounds.originZ;
    int k = 0;
    for (int i = 0; i < kSoldierSlots; ++i)
    {
        if (soldier_slots[static_cast<std::size_t>(i)]) continue;
        soldier* s = new soldier;
        s->slot = i;
        s->kind = SOLDIER_MAN;
        s->side = k % 2;
        s->life_state = 1;
        s->condition = 1;
        s->stance = 2;
        s->action = 1;
        s->cover_search_size = 3;
        const float x = ox + 20.0f + static_cast<float>((k * 7) % 20) * (w - 40.0f) / 20.0f;
        const float z = oz + 20.0f + static_cast<float>((k * 3) % 14) * (d - 40.0f) / 14.0f;
        s->set_pose({x, 0.0f, z}, 0.0f);
        s->destination = s->position;
        soldier_slots[static_cast<std::size_t>(i)] = s;
        if (last)
            last->list_next[6] = s;
        else
            battle.first_soldier = s;
        last = s;
        added.push_back(s);
        ++k;
    }
    return added;
}

void RemoveSlots(const std::vector<soldier*>& added)
{
    scenario& battle = *current_scenario;
    for (soldier* s : added)
    {
        for (soldier** p = &battle.first_soldier; *p; p = &(*p)->list_next[6])
            if (*p == s)
            {
                *p = s->list_next[6];
                break;
            }
        soldier_slots[static_cast<std::size_t>(s->slot)] = nullptr;
        s->clear_path();
        delete s;
    }
}

void FrameStep280Moving(benchmark::State& state)
{
    demodata::HeadlessBattle battle(Folder(), 1);
    if (!battle.ok())
    {
        state.SkipWithError("the demo battle did not start");
        return;
    }
    for (int t = 0; t < 10; ++t) battle.Tick();
    std::vector<soldier*> added = FillSlots();
    const float w = TerrainGridBounds.worldWidth, d = TerrainGridBounds.worldDepth;
    const float ox = TerrainGridBounds.originX, oz = TerrainGridBounds.originZ;
    unsigned n = 0;
    long long walking = 0;
    auto keepMoving = [&]
    {
        for (soldier* s : added)
        {
            if (s->has_route() || s->action == 21 || s->actions.find(21) >= 0) continue;
            ++n;
            s->destination = {ox + 15.0f + static_cast<float>((n * 37) % 97) / 97.0f * (w - 30.0f), 0.0f,
                              oz + 15.0f + static_cast<float>((n * 61) % 89) / 89.0f * (d - 30.0f)};
            s->queue_action(21, -1, 0, 0);
        }
    };
    // Everybody under way before timing.
    keepMoving();
    for (int t = 0; t < 30; ++t) battle_tick(100);
    auto modelLoads = [&]
    {
        long long n = 0;
        for (const soldier* s : added) n += s->models ? s->models->model_loads : 0;
        return n;
    };
    const long long loadsBefore = modelLoads();
    for (auto _ : state)
    {
        state.PauseTiming();
        keepMoving();
        state.ResumeTiming();
        battle_tick(100);
        for (const soldier* s : added) walking += s->has_route() ? 1 : 0;
    }
    state.counters["soldiers"] = static_cast<double>(added.size() + 0);
    state.counters["model_loads_per_tick"] =
        static_cast<double>(modelLoads() - loadsBefore) / static_cast<double>(state.iterations());
    state.counters["walking_share"] =
        static_cast<double>(walking) / static_cast<double>(state.iterations() * added.size());
    RemoveSlots(added);
    end_battle();
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
}
BENCHMARK(FrameStep280Moving)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void AnimationChoiceChangingEveryTick(benchmark::State& state)
{
    soldier s;
    s.kind = SOLDIER_MAN;
    s.life_state = 1;
    s.stance = 1;
    int i = 0;
    for (auto _ : state)
    {
        // Rest, walk, fire, turn in turn: each tick starts another animation.
        static constexpr int kActions[] = {1, 21, 13, 4};
        s.action = kActions[i++ & 3];
        s.animate_for_state();
        benchmark::DoNotOptimize(s.anim.current_animation);
    }
}
BENCHMARK(AnimationChoiceChangingEveryTick);

// start_animation on a man of the demo battle with the demo models: another
// animation every call (a tick) and another model every tenth (once a second).
void StartAnimationWithModelChangePerSecond(benchmark::State& state)
{
    demodata::HeadlessBattle battle(Folder(), 1);
    if (!battle.ok())
    {
        state.SkipWithError("the demo battle did not start");
        return;
    }
    soldier* man = nullptr;
    for (soldier* s = current_scenario->first_soldier; s && !man; s = s->list_next[6])
        if (s->is_man() && s->crew_role == 0) man = s;
    if (!man)
    {
        state.SkipWithError("no man in the demo battle");
        return;
    }
    man->anim_weapon_class = 0;
    int i = 0;
    for (auto _ : state)
    {
        static constexpr int kCodes[] = {208, 2, 203, 207, 6};
        if (i % 10 == 0) man->anim_weapon_id = (i / 10) % 2 ? 12001 : 1001;
        man->anim.current_code = -1;
        benchmark::DoNotOptimize(man->start_animation(kCodes[i % 5]));
        ++i;
    }
    state.counters["model_loads"] = man->models ? man->models->model_loads : 0;
    end_battle();
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
}
BENCHMARK(StartAnimationWithModelChangePerSecond)->Unit(benchmark::kMicrosecond);
}  // namespace
