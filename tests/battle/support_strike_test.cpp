// A support strike in the headless demo battle: queued on the battle's own
// terrain grid, fired by the battle's ticks through the combat rules' impact,
// and part of the state hash while it waits.
#include <gtest/gtest.h>

#include "Net/orders.h"
#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/buildings.h"
#include "scenario/scenario.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "util/grid_bounds.h"

TEST(SupportStrike, ArtilleryFallsOnTheDemoBattlefieldAndEmptiesTheQueue)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "s", 3);
    ASSERT_TRUE(battle.ok());
    scenario& s = *current_scenario;
    // The battle took the world's house (headless data writes no scenery
    // models, so it stands without parts).
    ASSERT_EQ(building_table.count, 1);
    ASSERT_NE(get_building(0), nullptr);
    EXPECT_NE(get_building(0)->model, nullptr);
    s.support_counts[0][0] = 1;
    // A world whose grid stands above height 0 still takes every shot.
    const float originY = TerrainGridBounds.originY;
    hbtest::OnExit restore([originY] { TerrainGridBounds.originY = originY; });
    TerrainGridBounds.originY = 12.0f;
    const float x = TerrainGridBounds.originX + TerrainGridBounds.worldWidth * 0.5f;
    const float z = TerrainGridBounds.originZ + TerrainGridBounds.worldDepth * 0.5f;

    const std::uint64_t before = battle.Hash();
    ASSERT_TRUE(s.order_artillery(HB_Net::OrderSupport(0, HB_Net::SUPPORT_ARTILLERY, false, x, 0.0f, z)));
    EXPECT_EQ(s.support_counts[0][0], 0);
    EXPECT_GE(s.support_queue.size(), 13u);  // the speech and 3 to 5 salvos of 4
    EXPECT_NE(battle.Hash(), before);

    // The last shot falls within 10 + 5 x 2500 ms of game time.
    for (int i = 0; i < 2000 && !s.support_queue.empty(); ++i) battle.Tick();
    EXPECT_TRUE(s.support_queue.empty());
    EXPECT_TRUE(BattleActive);
}
