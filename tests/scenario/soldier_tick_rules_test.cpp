// The tick's timer step in a running battle: reports of fire to the team and
// dead targets.
#include <gtest/gtest.h>

#include <vector>

#include "battle_fixture.h"
#include "platform/kit/random.h"
#include "scenario/full_group.h"
#include "scenario/soldier.h"
#include "scenario/team.h"

namespace
{
// One rifle squad a side (three men each), the battle running.
class TickRules : public BattleTest
{
protected:
    void SetUp() override
    {
        BattleTest::SetUp();
        group_row& row = Group_data_base->rows[static_cast<std::size_t>(find_group_row(1000))];
        for (int m = 0; m < group_row::kMemberCount; ++m)
            row.word[group_row::kFirstCode + m] = m < 3 ? 1000 : -1;
        for (int side = 0; side < 2; ++side)
        {
            const int slot = current_scenario->new_group();
            full_group& g = *group_slots[static_cast<std::size_t>(slot)];
            g.reset_for_scenario();
            g.side = g.player = side;
            ASSERT_TRUE(g.build_from_row(1000, nullptr, kit::Random));
            int k = 0;
            for (soldier* s = g.first_soldier; s; s = s->list_next[5], ++k)
            {
                s->side = side;
                s->condition = 1;
                s->action = 1;
                s->position = s->destination = {100.0f + 2.0f * k, 0.0f, side == 0 ? 200.0f : 150.0f};
                men[side].push_back(s);
            }
            groups[side] = &g;
        }
        ASSERT_EQ(men[0].size(), 3u);
        ASSERT_EQ(men[1].size(), 3u);
        current_scenario->running = true;
        // Side 0 marches: a report of fire halts it.
        groups[0]->orders.immediate.set_move(ORDER_MARCH, 0, {100.0f, 0.0f, 100.0f});
    }

    std::vector<soldier*> men[2];
    full_group* groups[2] = {};
};

TEST_F(TickRules, FireOnAUnitWithNoTargetReachesTheTeamOncePerAttacker)
{
    soldier& man = *men[0][0];
    soldier& mate = *men[0][1];
    man.action = 21;
    man.fired_on_count = 1;
    man.last_attacker = men[1][0];
    man.update_timers(100);
    EXPECT_TRUE(groups[0]->engaged);
    // The group halts its members and answers 12, kept as a rest.
    EXPECT_EQ(man.action, 1);
    EXPECT_EQ(man.actions.entries[0].type, 1);
    EXPECT_EQ(man.fired_on_reported, 1);

    // Nothing new: no further report, so his mate's queued fire survives the next ticks.
    groups[0]->engaged = false;
    man.run_actions(100);
    ASSERT_EQ(man.actions.entries[0].type, -1);
    mate.queue_action(13, -1, 500, 0);
    for (int t = 0; t < 5; ++t) man.update_timers(100);
    EXPECT_FALSE(groups[0]->engaged);
    EXPECT_EQ(mate.actions.entries[0].type, 13);

    // A second attacker is news: reported again, and the halt empties the mate's queue.
    man.fired_on_count = 2;
    man.update_timers(100);
    EXPECT_TRUE(groups[0]->engaged);
    EXPECT_EQ(mate.find_action(13), -1);

    // Once the fire stops, the next attacker is reported again.
    groups[0]->engaged = false;
    man.run_actions(100);
    man.fired_on_count = 0;
    man.update_timers(100);
    EXPECT_EQ(man.fired_on_reported, 0);
    man.fired_on_count = 1;
    man.update_timers(100);
    EXPECT_TRUE(groups[0]->engaged);
}

TEST_F(TickRules, WhoReportsFireAndWhoDoesNot)
{
    struct Case
    {
        const char* what;
        std::int32_t action, target, queued;
        bool reports;
    } cases[] = {
        {"resting", 1, -1, -1, true},         {"turning", 4, -1, -1, true},
        {"walking slowly", 20, -1, -1, true}, {"aiming", 12, -1, -1, false},
        {"firing", 13, -1, -1, false},        {"in close combat", 23, -1, -1, false},
        {"with a target", 1, 0, -1, false},   {"with an action waiting", 1, -1, 16, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        soldier& man = *men[0][0];
        man.clear_actions();
        man.action = c.action;
        man.fire.target_slot = c.target < 0 ? -1 : men[1][0]->slot;
        if (c.queued >= 0) man.queue_action(c.queued, -1, 1000, 0);
        man.fired_on_count = 1;
        man.fired_on_reported = 0;
        man.last_attacker = men[1][0];
        groups[0]->engaged = false;
        man.update_timers(100);
        EXPECT_EQ(groups[0]->engaged, c.reports);
        man.fire.target_slot = -1;
    }
}

TEST_F(TickRules, MovingUnderFireFromAFallenAttackerForgetsTheAttack)
{
    soldier& man = *men[0][0];
    soldier& attacker = *men[1][0];
    man.action = 21;
    man.fired_on_count = 2;
    man.last_attacker = &attacker;
    attacker.condition = 4;
    man.fired_on_timer.Restart(5);
    man.update_timers(100);
    EXPECT_TRUE(groups[0]->engaged);
    EXPECT_EQ(man.last_attacker, nullptr);
    EXPECT_EQ(man.fired_on_count, 0);
    EXPECT_EQ(man.fired_on_timer.period, 120000u);
}

TEST_F(TickRules, ADeadTargetEndsItsOwnBurstOnce)
{
    soldier& a = *men[0][0];
    soldier& e = *men[0][1];
    soldier& b = *men[1][0];
    soldier& c = *men[0][2];
    // a and e fire at b; b was firing at c, as another enemy still does.
    for (soldier* s : {&a, &e})
    {
        s->fire.engaged = true;
        s->fire.target_slot = b.slot;
        s->mark_fired_on(b);
    }
    a.last_attacker = &b;
    b.fire.engaged = true;
    b.fire.target_slot = c.slot;
    b.mark_fired_on(c);
    men[1][1]->mark_fired_on(c);
    ASSERT_EQ(c.fired_on_count, 2);
    b.condition = 4;

    a.update_timers(100);
    EXPECT_EQ(a.fire.target_slot, -1);
    EXPECT_EQ(a.last_attacker, nullptr);
    EXPECT_FALSE(b.fire.engaged);
    EXPECT_EQ(c.fired_on_count, 1);
    e.update_timers(100);
    EXPECT_EQ(e.fire.target_slot, -1);
    EXPECT_EQ(c.fired_on_count, 1);
    // The end of b's death animation counts him off nobody a second time.
    b.release_fire_links();
    EXPECT_EQ(c.fired_on_count, 1);
}

// Only a target out of conditions 1-3 or out of action is dropped: an
// incapacitated man (condition 3) still in the fight is kept.
TEST_F(TickRules, ATargetIsDroppedOnlyPastConditionThreeOrOutOfAction)
{
    soldier& a = *men[0][0];
    soldier& b = *men[1][0];
    const struct
    {
        std::int32_t condition;
        bool outOfAction, kept;
    } rows[] = {{1, false, true}, {2, false, true}, {3, false, true}, {4, false, false}, {2, true, false}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(testing::Message() << r.condition << " " << r.outOfAction);
        b.condition = r.condition;
        b.out_of_action = r.outOfAction;
        a.fire.engaged = true;
        a.fire.target_slot = b.slot;
        a.drop_dead_target();
        EXPECT_EQ(a.fire.target_slot, r.kept ? b.slot : -1);
    }
}

// A team's move ends the fire its crewman held: his target is no longer under it.
TEST_F(TickRules, ATeamMoveReleasesItsCrewmansFire)
{
    soldier& crewman = *men[0][0];
    soldier& target = *men[1][0];
    team* own = get_team(crewman.team_slot);
    ASSERT_NE(own, nullptr);
    crewman.crew_role = 1;
    crewman.fire.engaged = true;
    crewman.fire.target_slot = target.slot;
    crewman.mark_fired_on(target);
    ASSERT_EQ(target.fired_on_count, 1);
    own->destination = {120.0f, 0.0f, 220.0f};
    own->move_to_destination(1, 0);
    EXPECT_FALSE(crewman.fire.engaged);
    EXPECT_EQ(target.fired_on_count, 0);
}
}  // namespace
