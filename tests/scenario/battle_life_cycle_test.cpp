// The scenario's share of a tick and the battle flags, on slot arrays built
// by hand (no world): time slicing, elimination, team placement.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "battle_fixture.h"
#include "platform/kit/random.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/full_group.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "support/guards.h"
#include "util/stopwatch.h"

namespace
{
// Filled by Record in call order as (kind, slot) pairs. In the expected lists below, kind 0 stands
// for a group pass and kind 1 for a soldier.
std::vector<std::pair<int, int>> thoughts;
void Record(int kind, int slot)
{
    thoughts.emplace_back(kind, slot);
}
// Game time in ms, read through GameNow. Tick moves it on only after think, so a tick sees the
// time at which it starts.
std::int32_t gameNow = 0;
std::int32_t GameNow()
{
    return gameNow;
}

class BattleTicks : public BattleTest
{
protected:
    // The base set-up comes first because it creates the scenario. The slicing is reset too, so
    // that a test does not start from where an earlier test's ticks stopped.
    void SetUp() override
    {
        BattleTest::SetUp();
        thoughts.clear();
        gameNow = 0;
        HB_Util::SetGameClockSource(&GameNow);
        set_think_probe(&Record);
        reset_battle_slicing();
    }
    // The probe and the clock are unhooked before the base deletes the units, so neither hook can
    // run during that clean-up.
    void TearDown() override
    {
        set_think_probe(nullptr);
        HB_Util::SetGameClockSource(nullptr);
        BattleTest::TearDown();
    }
    // One group of `side` with one team; returns the group.
    full_group& NewGroup(int side)
    {
        const int slot = current_scenario->new_group();
        full_group& g = *group_slots[static_cast<std::size_t>(slot)];
        g.reset_for_scenario();
        g.slot = slot;
        g.side = side;
        g.player = side;
        return g;
    }
    // Sets the man's group_slot but does not link him into the group's first_soldier chain. A test
    // that needs the chain sets it by hand.
    soldier& NewMan(full_group& g, int condition)
    {
        const int slot = current_scenario->new_soldier(1000, false);
        EXPECT_GE(slot, 0);
        soldier& s = *soldier_slots[static_cast<std::size_t>(slot)];
        s.side = g.side;
        s.group_slot = g.slot;
        s.condition = condition;
        return s;
    }
    // Returns only the thoughts of this tick, since the list is emptied first.
    std::vector<std::pair<int, int>> Tick(std::int32_t ms = 67)
    {
        thoughts.clear();
        current_scenario->think(ms);
        gameNow += ms;
        return thoughts;
    }
};
}  // namespace

TEST_F(BattleTicks, GroupPassFirstThenFitSoldiersInSlotOrder)
{
    full_group& g = NewGroup(0);
    NewMan(g, 1);
    NewMan(g, 4);
    NewMan(g, 2);
    current_scenario->start();
    using V = std::vector<std::pair<int, int>>;
    EXPECT_EQ(Tick(), (V{{0, 0}}));  // the first tick is a group pass; no soldier thinks
    // Slots 0 and 2 think, with conditions 1 and 2. Slot 1, with condition 4, is passed over.
    EXPECT_EQ(Tick(), (V{{1, 0}, {1, 2}}));
    EXPECT_EQ(Tick(), (V{{1, 0}, {1, 2}}));
    // A zero-length tick thinks nothing and keeps the cursors.
    EXPECT_EQ(Tick(0), V{});
    // The next group pass comes 1000 ms of game time after the previous one ended.
    gameNow = 999;
    // At 999 the pass is not due yet. Tick then adds 67, so the next think reads 1066 and makes
    // the group pass.
    EXPECT_EQ(Tick(), (V{{1, 0}, {1, 2}}));
    EXPECT_EQ(Tick(), (V{{0, 0}}));
}

TEST_F(BattleTicks, FlagsFollowTheEventsAndFinishIsFinal)
{
    scenario& s = *current_scenario;
    s.start();
    EXPECT_TRUE(s.running && s.started);
    s.pause();
    EXPECT_FALSE(s.running);
    s.resume();
    EXPECT_TRUE(s.running);
    s.finish();
    EXPECT_TRUE(s.ended);
    s.resume();
    EXPECT_FALSE(s.running);
    // Nothing thinks in a finished battle.
    NewMan(NewGroup(0), 1);
    // The fit man added above would think in a running battle, so the empty list comes from finish
    // and not from a lack of men.
    EXPECT_TRUE(Tick().empty());
}

TEST_F(BattleTicks, ASideWhoseLastFitMenAreInABrokenGroupIsEliminated)
{
    full_group& us = NewGroup(0);
    full_group& them = NewGroup(1);
    NewMan(us, 1);
    NewMan(them, 2);
    NewMan(them, 3);  // incapacitated men do not hold a side in the battle
    // The man of condition 2 still counts as fit here and keeps side 1 in the battle.
    EXPECT_FALSE(current_scenario->check_side_eliminated());
    them.orders.morale.state = 3;
    EXPECT_TRUE(current_scenario->check_side_eliminated());
    EXPECT_EQ(current_scenario->defeated_side, 1);
    // Once decided the test is not made again.
    them.orders.morale.state = 0;
    // The morale states are now swapped. A fresh test would name side 0, so the 1 below shows that
    // the first verdict is kept.
    us.orders.morale.state = 3;
    EXPECT_TRUE(current_scenario->check_side_eliminated());
    EXPECT_EQ(current_scenario->defeated_side, 1);
}

TEST_F(BattleTicks, AManOutOfActionDoesNotHoldHisSide)
{
    full_group& us = NewGroup(0);
    NewMan(NewGroup(1), 1);
    NewMan(us, 1).out_of_action = true;
    EXPECT_TRUE(current_scenario->check_side_eliminated());
    EXPECT_EQ(current_scenario->defeated_side, 0);
}

TEST_F(BattleTicks, TeamsWithoutDeployPointsContinueFromThePreviousPoint)
{
    for (int i = 0; i < 3; ++i)
    {
        const int slot = current_scenario->new_team();
        ASSERT_EQ(slot, i);
        // A negative x marks the team as having no deploy point.
        team_slots[static_cast<std::size_t>(slot)]->deploy_point = world_point{-1.0f, 0.0f, 0.0f};
    }
    current_scenario->place_teams_at_start();
    // The first team gets 50 on both axes, and each later one stands at twice the previous value.
    const float expected[3] = {50.0f, 100.0f, 200.0f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(team_slots[static_cast<std::size_t>(i)]->destination.x, expected[i]) << i;
        EXPECT_EQ(team_slots[static_cast<std::size_t>(i)]->destination.z, expected[i]) << i;
    }
}

TEST_F(BattleTicks, GroupVisibilityNeedsAFitShownManWhoIsNoCrewman)
{
    full_group& g = NewGroup(0);
    soldier& s = NewMan(g, 1);
    // Linked by hand, as NewMan leaves the chain alone.
    g.first_soldier = &s;
    current_scenario->update_group_visibility();
    EXPECT_EQ(g.visibility, 0);
    s.shown = true;
    current_scenario->update_group_visibility();
    EXPECT_EQ(g.visibility, 3);
    s.crew_role = 1;
    current_scenario->update_group_visibility();
    EXPECT_EQ(g.visibility, 0);
    s.crew_role = 0;
    // The man is shown and no crewman again, so the group's own status alone brings the visibility
    // back to 0.
    g.status = 1;
    current_scenario->update_group_visibility();
    EXPECT_EQ(g.visibility, 0);
}
