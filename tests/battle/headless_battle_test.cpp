#include <gtest/gtest.h>

#include "demodata/headless_battle.h"
#include "scenario/scenario.h"
#include "support/test_env.h"

TEST(HeadlessBattleSmoke, Starts)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    for (auto& b : battle.Boxes()) ADD_FAILURE() << b;
    EXPECT_GT(current_scenario->group_count, 0);
    EXPECT_GT(current_scenario->soldier_count, 0);
    for (int i = 0; i < 100; ++i) battle.Tick();
    EXPECT_EQ(battle.Turn(), 100);
}
