// The computer player's think for a full side of 40 groups against 40: the
// set-up with its deployment plans, and the worst running step, in which
// every task force reviews and acts at once (each act searches every enemy
// group for every own group).
#include <benchmark/benchmark.h>

#include "sai/ai_order.h"
#include "sai/map_manager.h"
#include "sai/player.h"
#include "sai/player_manager.h"
#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "util/grid_bounds.h"
#include "util/options.h"
#include "util/random.h"
#include "util/stopwatch.h"

namespace
{
constexpr int kGroupsPerSide = 40;
std::int32_t now = 0;
std::int32_t Clock()
{
    return now;
}
int sent = 0;
void Count(const SAI::AIOrder&)
{
    ++sent;
}

// A fake battle: group rows whose type is their index, 40 groups a side
// spread over their halves of a 360-unit field, the sector map split between the sides.
class FakeBattle
{
public:
    FakeBattle()
    {
        HB_Util::SetGameClockSource(&Clock);
        SAI::SetAIOrderSink(&Count);
        TerrainGridBounds.worldWidth = 362.0f;
        TerrainGridBounds.worldDepth = 362.0f;
        create_data_base_tables();
        Group_data_base->count = 25;
        for (int i = 0; i < 25; ++i)
        {
            Group_data_base->rows[static_cast<std::size_t>(i)].word[group_row::kGroupType] = i;
            Group_data_base->rows[static_cast<std::size_t>(i)].word[group_row::kPoints] = 100;
        }
        current_options = new AIOptionsC;
        current_scenario = new scenario();
        current_scenario->set_defaults();
        scenario::clear_slot_arrays();
        // A realistic mix: mostly infantry, some armour, guns and a commander.
        const int codes[] = {0, 1, 2, 3, 11, 9, 15, 7, 20, 18};
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < kGroupsPerSide; ++i)
            {
                const int slot = current_scenario->new_group();
                full_group& g = *group_slots[static_cast<std::size_t>(slot)];
                g.side = side;
                g.facts.word[group_facts::kRow] = codes[i % 10];
                g.base_strength = 100;
                g.strength = 60 + i;  // some task forces are hurt
                g.strength_per_mille = g.strength * 10;
                g.centre = {side == 0 ? 20.0f + static_cast<float>(i % 8) * 15.0f
                                      : 220.0f + static_cast<float>(i % 8) * 15.0f,
                            0.0f, 20.0f + static_cast<float>(i / 8) * 60.0f};
            }
        SAI::MapManager().Resize(36, 36);
        SAI::COwnershipMap& map = *SAI::MapManager().GetCurrentMap();
        for (int x = 0; x < 36; ++x)
            for (int y = 0; y < 36; ++y)
                if (x != 17 && x != 18)
                    map.sectors[static_cast<std::size_t>(map.GetIndex(x, y))].SetClaim(
                        {x, y, 5, x < 17 ? 0 : 1});
        map.UpdateOwners();
        map.FindFrontierSectors();
        map.ComputeSectorBounds();
        for (int v = 0; v < 6; ++v) map.SetVictoryLocation(6 * v, 6 * v, v % 2, 5);
        roster.CreateDefaultPlayers();
    }
    ~FakeBattle()
    {
        roster.ClearPlayers();
        current_scenario->delete_battle_units();
        current_scenario = nullptr;
        scenario::clear_slot_arrays();
        SAI::MapManager().Resize(0, 0);
        free_data_base_tables();
        SAI::SetAIOrderSink(nullptr);
        HB_Util::SetGameClockSource(nullptr);
    }
    void SetUpPlayers()
    {
        HB_Util::srand(99);
        for (int i = 0; i < 2; ++i)
        {
            roster.GetPlayer(i)->SetUp();
            roster.GetPlayer(i)->Plan();
        }
    }
    SAI::CPlayerManager roster;
};

void BM_SetUpAndDeploy40Groups(benchmark::State& state)
{
    FakeBattle battle;
    for (auto _ : state)
    {
        sent = 0;
        battle.SetUpPlayers();
        benchmark::DoNotOptimize(sent);
    }
    state.counters["task forces"] = static_cast<double>(battle.roster.GetPlayer(1)->GetTaskForces().size());
    state.counters["deploy moves"] = sent;
}
BENCHMARK(BM_SetUpAndDeploy40Groups)->Unit(benchmark::kMillisecond);

// One running step of the computer player in which every one of its task
// forces reviews its losses and acts.
void BM_ThinkEveryTaskForceActs(benchmark::State& state)
{
    FakeBattle battle;
    battle.SetUpPlayers();
    SAI::CPlayer& computer = *battle.roster.GetPlayer(1);
    computer.StartThinking();
    now = 0;
    computer.Update();
    now = 3001;
    computer.Update();  // thinks: every task force starts
    computer.Update();
    std::size_t queued = 0;
    for (auto _ : state)
    {
        now += 10001;
        for (const auto& tf : computer.GetTaskForces()) tf->SetReady();
        const std::size_t before = computer.GetQueuedOrders().size();
        computer.Update();
        queued += computer.GetQueuedOrders().size() + 1 - before;
    }
    state.counters["orders per think"] =
        static_cast<double>(queued) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ThinkEveryTaskForceActs)->Unit(benchmark::kMicrosecond)->Iterations(2000);
}  // namespace
