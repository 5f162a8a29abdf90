// Close combat in a running battle: two men who meet hand to hand trade blows,
// each blow at the end of its animation, and the fight is over within seconds:
// a man is hit, or the bursts end and both go back to their other business.
#include <gtest/gtest.h>

#include "demodata/headless_battle.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "support/test_env.h"
#include "util/stopwatch.h"

namespace
{
soldier* FirstMan(int side)
{
    for (int i = 0; i < current_scenario->soldier_count; ++i)
        if (soldier* s = get_soldier(i);
            s && s->side == side && s->is_man() && s->crew_role == 0 && s->is_fit())
            return s;
    return nullptr;
}
}  // namespace

TEST(CloseCombat, AFightHandToHandEndsWithinSeconds)
{
    for (std::uint32_t seed : {1u, 2u, 3u})
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        hbtest::TempWorkDir dir;
        demodata::HeadlessBattle battle(dir.Path() / "b", seed);
        ASSERT_TRUE(battle.ok());
        for (int i = 0; i < 20; ++i) battle.Tick();
        soldier* us = FirstMan(0);
        soldier* them = FirstMan(1);
        ASSERT_TRUE(us && them);
        // Four units apart, as the two who met by the church.
        them->set_pose({us->position.x + 4.0f, us->position.y, us->position.z}, them->heading);
        them->clear_actions();
        them->clear_path();
        us->clear_actions();
        us->clear_path();
        us->fire.reset_target();
        us->fire.target_slot = them->slot;
        us->fire.engaged = 1;
        us->fire.weapon_slot = 4;
        us->fire.burst = 6;
        us->fire.shots_fired = 0;
        ASSERT_TRUE(us->close_to_melee(true));
        const int usCondition = us->condition, themCondition = them->condition;
        const std::int32_t start = HB_Util::GameClockNow();
        bool met = false;
        std::int32_t firstBlow = -1;
        while (HB_Util::GameClockNow() - start < 60000)
        {
            battle.Tick();
            const bool fighting = us->action == 23 || them->action == 23;
            met = met || fighting;
            const bool hit = us->condition != usCondition || them->condition != themCondition;
            if (firstBlow < 0 && (hit || us->fire.shots_fired > 0 || them->fire.shots_fired > 0))
                firstBlow = HB_Util::GameClockNow() - start;
            if (met && firstBlow >= 0 && (!fighting || hit)) break;
        }
        EXPECT_TRUE(met) << "the two never fought";
        EXPECT_GE(firstBlow, 0) << "no blow was struck";
        EXPECT_LT(firstBlow, 10000) << "the first blow came late";
        EXPECT_LT(HB_Util::GameClockNow() - start, 60000) << "still fighting after a minute";
    }
}
