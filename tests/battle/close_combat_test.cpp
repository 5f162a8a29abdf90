// Close combat in a running battle: two men who meet hand to hand trade blows,
// each blow at the end of its animation, and the fight is over within seconds:
// a man is hit, or the bursts end and both go back to their other business.
#include <gtest/gtest.h>

#include <algorithm>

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

namespace
{
// Two men of the battle 4 units apart, the first told to fight the second hand to hand; ticks
// until he is in close combat. False when he never got there.
bool StartAFight(demodata::HeadlessBattle& battle, soldier*& us, soldier*& them)
{
    for (int i = 0; i < 20; ++i) battle.Tick();
    us = FirstMan(0);
    them = FirstMan(1);
    if (!us || !them) return false;
    them->set_pose({us->position.x + 4.0f, us->position.y, us->position.z}, them->heading);
    for (soldier* s : {us, them})
    {
        s->clear_actions();
        s->clear_path();
    }
    us->fire.reset_target();
    us->fire.target_slot = them->slot;
    us->fire.engaged = 1;
    us->fire.weapon_slot = 4;
    us->fire.burst = 6;
    us->fire.shots_fired = 0;
    if (!us->close_to_melee(true)) return false;
    for (int i = 0; i < 300 && us->action != 23; ++i) battle.Tick();
    return us->action == 23;
}
}  // namespace

TEST(CloseCombat, ABlowDoesNotReachAManWhoHasGoneAway)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 1);
    ASSERT_TRUE(battle.ok());
    soldier* us = nullptr;
    soldier* them = nullptr;
    ASSERT_TRUE(StartAFight(battle, us, them));
    // His man is 40 units off when the swing ends: the burst is over, no blow is struck.
    them->set_pose({us->position.x + 40.0f, us->position.y, us->position.z}, them->heading);
    them->clear_actions();
    them->fire.reset_target();
    const int blows = us->fire.shots_fired, themCondition = them->condition;
    int most = blows;
    const std::int32_t start = HB_Util::GameClockNow();
    while (HB_Util::GameClockNow() - start < 20000 && (us->action == 23 || us->fire.engaged))
    {
        battle.Tick();
        most = std::max(most, us->fire.shots_fired);
    }
    EXPECT_NE(us->action, 23) << "still fighting a man 40 units away";
    EXPECT_FALSE(us->fire.engaged);
    EXPECT_EQ(most, blows) << "a blow was struck at 40 units";
    EXPECT_EQ(them->condition, themCondition);
}

TEST(CloseCombat, AManWoundedInAFightIsGivenBackToHisQueue)
{
    for (std::uint32_t seed : {1u, 2u})
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        hbtest::TempWorkDir dir;
        demodata::HeadlessBattle battle(dir.Path() / "b", seed);
        ASSERT_TRUE(battle.ok());
        soldier* us = nullptr;
        soldier* them = nullptr;
        ASSERT_TRUE(StartAFight(battle, us, them));
        // Wounded mid-fight while his man walks off: the wound plays, then he leaves the fight.
        us->take_hit(3, 1, nullptr);
        ASSERT_EQ(us->condition, 2);
        them->set_pose({us->position.x + 40.0f, us->position.y, us->position.z}, them->heading);
        them->clear_actions();
        them->fire.reset_target();
        bool wound = false;
        const std::int32_t start = HB_Util::GameClockNow();
        while (HB_Util::GameClockNow() - start < 20000)
        {
            battle.Tick();
            const int rel = us->anim.current_animation - us->animation_base();
            wound = wound || (rel >= 67 && rel <= 96);
            if (wound && !us->anim.override_active && us->action != 23) break;
        }
        EXPECT_TRUE(wound) << "no wound was played";
        EXPECT_FALSE(us->anim.override_active) << "still held in animation " << us->anim.current_animation;
        EXPECT_NE(us->action, 23) << "still fighting a man 40 units away";
        EXPECT_LT(HB_Util::GameClockNow() - start, 20000);
    }
}
