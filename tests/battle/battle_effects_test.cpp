// The effects in the running battle: smoke and fire age on the battle's turns,
// mark the terrain grid while they live and leave it when they end; an
// explosion's debris flies in the battle's debris table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "demodata/headless_battle.h"
#include "env/world/smokes.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/victory_locations.h"
#include "sim/presentation.h"
#include "sim/terrain_grid.h"
#include "support/test_env.h"
#include "view/effect_pools.h"
#include "view/environment.h"

namespace
{

// Smoke-marked cells within `reach` cells of the cell under (x, z): the battle's own wrecks
// and fires mark cells elsewhere on the grid while it runs.
int SmokeCellsNear(float x, float z, int reach)
{
    const terrain_grid* grid = battle_terrain_grid();
    if (!grid) return 0;
    int cx = 0, cz = 0;
    grid->cell_of(world_point{x, 0.0f, z}, cx, cz);
    int n = 0;
    for (int i = cx - reach; i <= cx + reach; ++i)
        for (int k = cz - reach; k <= cz + reach; ++k)
            if (grid->inside(i, k)) n += (grid->cell(i, k) & cell_bits::kSmoke) ? 1 : 0;
    return n;
}

// Emitters in use other than `own`.
int OtherEmitters(const SmokeController& smokes, int own)
{
    int n = 0;
    for (int i = 0; i < SmokeController::kEmitters; ++i)
        n += (i != own && smokes.emitters[static_cast<std::size_t>(i)].inUse) ? 1 : 0;
    return n;
}

TEST(SmokeBattle, SupportSmokeLivesOnTheTurnsMarksTheGridAndEnds)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    EnvironmentObjects env;
    GetEnvironmentObjects(env);
    ASSERT_NE(env.smokes, nullptr);
    ASSERT_NE(battle_terrain_grid(), nullptr);
    const float x = static_cast<float>(battle_terrain_grid()->width()) * 1.25f;
    const float z = static_cast<float>(battle_terrain_grid()->depth()) * 1.25f;
    // Its marks reach 0.4 cells a unit of its end size (10): four cells, counted with room to spare.
    constexpr int kReach = 8;
    const std::uint64_t quiet = battle.Hash();
    const int n = env.smokes->AddSmoke(20, x, 0.0f, z, 15.0f, 20, 5.0f, 10.0f, 4);
    ASSERT_GE(n, 0);
    const SmokeEmitter& e = env.smokes->emitters[static_cast<std::size_t>(n)];
    // A running emitter is battle state, also before it has marked anything.
    EXPECT_EQ(SmokeCellsNear(x, z, kReach), 0);
    EXPECT_NE(battle.Hash(), quiet);

    battle.Tick();
    EXPECT_GT(SmokeCellsNear(x, z, kReach), 0);
    int ticks = 1;
    for (; ticks < 2000 && e.liveCount == 0; ++ticks) battle.Tick();
    EXPECT_GT(e.liveCount, 0) << "a particle is released after one interval";
    EXPECT_LT(e.respawnsLeft, 20);
    for (; ticks < 4000 && e.inUse; ++ticks) battle.Tick();
    EXPECT_FALSE(e.inUse) << "about 30 s after its start the emitter ends";
    // Its cells are clear again, and the count holds the battle's own emitters only.
    for (const SmokeEmitter& other : env.smokes->emitters)
    {
        if (!other.inUse) continue;
        int ox = 0, oz = 0, sx = 0, sz = 0;
        battle_terrain_grid()->cell_of(world_point{other.position.x, 0.0f, other.position.z}, ox, oz);
        battle_terrain_grid()->cell_of(world_point{x, 0.0f, z}, sx, sz);
        ASSERT_GT(std::max(std::abs(ox - sx), std::abs(oz - sz)), 2 * kReach)
            << "another emitter stands where this one's marks are counted";
    }
    EXPECT_EQ(SmokeCellsNear(x, z, kReach), 0);
    EXPECT_EQ(env.smokes->InUse(), OtherEmitters(*env.smokes, n));
}

TEST(SmokeBattle, TheGridGoesBeforeItsBattleAndAFireBlocksCells)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    EnvironmentObjects env;
    GetEnvironmentObjects(env);
    ASSERT_NE(env.smokes, nullptr);
    const float x = static_cast<float>(battle_terrain_grid()->width()) * 1.25f;
    const float z = static_cast<float>(battle_terrain_grid()->depth()) * 1.25f;
    auto blocked = []
    {
        int b = 0;
        for (terrain_cell c : battle_terrain_grid()->cells()) b += (c & cell_bits::kBlocked) ? 1 : 0;
        return b;
    };
    battle.Tick();
    const int before = blocked();
    ASSERT_GE(env.smokes->AddSmoke(15, x, 0.0f, z, 60.0f, 15, 2.0f, 4.0f, 3), 0);
    EXPECT_GT(blocked(), before);
    // Ending the battle takes the grid away from the smoke before the grid goes.
    end_battle();
    env.smokes->Clear();
    env.smokes->AddSmoke(20, x, 0.0f, z, 15.0f, 20, 5.0f, 10.0f, 4);
    env.smokes->SimulationTick(1.0f);
    env.smokes->Clear();
}

TEST(EffectsBattle, AnExplosionStartsItsDebrisInTheBattlesTable)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    ASSERT_NE(battle_debris, nullptr);
    // The demo data has no debris models: stand-in images let a record start.
    for (auto& image : battle_debris->model_images) image.assign(32, 0);
    for (auto& image : battle_debris->animation_images) image.assign(32, 0);
    GrenadeExplosionController explosions;
    ASSERT_GE(explosions.AddExplosion(0, 10.0f, 0.0f, 10.0f, 4.0f, 1, 0.0f, true, 1.0f / 15), 0);
    explosions.Update(1.0f / 15);
    EXPECT_EQ(battle_debris->active_count(), 1);
}

}  // namespace

// The records the battle hands the view: a sound says whether it may take a playing slot, and a
// tick's records are gone by the next tick, so a view that drains late never replays old shots.
TEST(BattlePresentation, SoundsKeepTheirStealFlag)
{
    battle_presentation().clear();
    present_sound(12, world_point{1.0f, 2.0f, 3.0f}, true);
    present_sound(13, world_point{4.0f, 5.0f, 6.0f}, false);
    const auto& records = battle_presentation().records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].what, presentation_kind::sound);
    EXPECT_EQ(records[0].number, 12);
    EXPECT_EQ(records[0].flags & presentation_record::kSteal, presentation_record::kSteal);
    EXPECT_EQ(records[0].at.z, 3.0f);
    EXPECT_EQ(records[1].number, 13);
    EXPECT_EQ(records[1].flags & presentation_record::kSteal, 0);
    battle_presentation().clear();
}

TEST(BattlePresentation, EachTickStartsAnEmptyList)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 5);
    ASSERT_TRUE(battle.ok());
    battle.EnableComputerPlayers(true);
    std::size_t records = 0;
    for (int tick = 0; tick < 300; ++tick)
    {
        // Left over from the tick before, as when no view drains the list.
        present_sound(-77, world_point{}, false);
        battle.Tick();
        for (const presentation_record& r : battle_presentation().records())
            ASSERT_NE(r.number, -77) << "a record of an earlier tick is still listed at tick " << tick;
        records += battle_presentation().records().size();
    }
    EXPECT_GT(records, 0u) << "the battle told the view nothing";
}
