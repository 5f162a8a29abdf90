// After the battle: captures, experience, losses and the reorganisation of the
// groups into result_list, on groups and men built by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle_fixture.h"
#include "sai/group_list.h"
#include "sai/player_manager.h"
#include "scenario/full_group.h"
#include "scenario/medals.h"
#include "scenario/soldier.h"
#include "sim/vehicle.h"
#include "support/guards.h"

namespace
{
// Index into list_next of the link that chains the men of one group.
constexpr int kGroupLink = 5;

class Results : public BattleTest
{
protected:
    // The medal state is reset both before and after each test, so that awards made in one cannot
    // show up in another.
    void SetUp() override
    {
        BattleTest::SetUp();
        reset_medal_state();
    }
    void TearDown() override
    {
        reset_medal_state();
        BattleTest::TearDown();
    }

    // The key picks the group's row in the data base. Both are stored in the facts, as the
    // player's force is counted by row. The player equals the side, so a group of side 0 belongs
    // to player 0.
    full_group& NewGroup(int side, std::int32_t key = 1000)
    {
        const int slot = current_scenario->new_group();
        full_group& g = *group_slots[static_cast<std::size_t>(slot)];
        g.reset_for_scenario();
        g.slot = slot;
        g.side = side;
        g.player = side;
        g.facts.word[group_facts::kRow] = find_group_row(key);
        g.facts.word[group_facts::kKey] = key;
        return g;
    }
    // A man of the group's side in its chain; condition 1 is fit.
    soldier& NewMan(full_group& g, int condition, int rank = 1, std::int32_t unitKey = 1000)
    {
        // The unit is always created from key 1000. A different unitKey changes only the key in
        // the man's facts, further down.
        const int slot = current_scenario->new_soldier(1000, false);
        EXPECT_GE(slot, 0);
        soldier& s = *soldier_slots[static_cast<std::size_t>(slot)];
        s.side = g.side;
        s.group_slot = g.slot;
        s.condition = condition;
        s.facts.word[soldier_facts::kRank] = rank;
        s.facts.word[soldier_facts::kKey] = unitKey;
        // The slot makes the name unique, so a test can tell by name which man stands in a place
        // of the copied group.
        s.facts.set_name("Man " + std::to_string(slot));
        g.add_soldier(slot);
        // The member count is kept by hand here. NewVehicleUnit links its unit without raising it.
        ++g.members;
        return s;
    }
    // A gun or vehicle unit heading the group's chain, with a vehicle record.
    soldier& NewVehicleUnit(full_group& g, vehicle*& record)
    {
        // Men are chained in the order they are added, so call this before NewMan when the vehicle
        // has to head the chain.
        const int slot = current_scenario->new_soldier(1000, false);
        soldier& u = *soldier_slots[static_cast<std::size_t>(slot)];
        u.kind = SOLDIER_VEHICLE;
        u.side = g.side;
        u.group_slot = g.slot;
        u.condition = 1;
        const int v = current_scenario->new_vehicle();
        record = vehicle_slots[static_cast<std::size_t>(v)];
        // The record is reset before its fields are filled, so the reset cannot wipe them.
        record->reset(v);
        record->side = g.side;
        record->group_slot = g.slot;
        // Unit and record refer to each other: the record holds a pointer to the unit, the unit
        // holds the record's slot.
        record->unit = &u;
        u.vehicle_slot = v;
        u.vehicle_record = v;
        g.add_soldier(slot);
        return u;
    }
    // Names in chain order, so index n is the n-th man added, counting from 0.
    static std::vector<std::string> Names(const full_group& g)
    {
        std::vector<std::string> names;
        for (const soldier* s = g.first_soldier; s; s = s->list_next[kGroupLink])
            names.emplace_back(s->facts.get_name());
        return names;
    }
    // Walks result_list to the copy at the index, or gives null when the list is shorter. The
    // copies stand in the order of the group slots, which lets the tests use one index for both.
    static full_group* Copy(int index)
    {
        full_group* g = current_scenario->result_list;
        while (g && index-- > 0) g = g->next_group;
        return g;
    }
};

TEST_F(Results, DefeatedSideIsLostAndAbandonedVehiclesNearTheEnemyAreCaptured)
{
    full_group& us = NewGroup(0);
    soldier& fit = NewMan(us, 1);
    soldier& dead = NewMan(us, 4);
    full_group& ge = NewGroup(1, 12000);
    ge.centre = {100.0f, 0.0f, 100.0f};
    vehicle* record = nullptr;
    soldier& tank = NewVehicleUnit(ge, record);
    soldier& crew = NewMan(ge, 2);
    tank.position = {90.0f, 0.0f, 100.0f};
    record->status[vehicle::kAbandoned] = 1;
    // The tank at x = 90 is 5 units from this group and 10 from the centre of its own.
    us.centre = {95.0f, 0.0f, 100.0f};  // nearer the tank than its own side's other groups
    full_group& far = NewGroup(1, 12000);
    far.centre = {300.0f, 0.0f, 300.0f};
    NewMan(far, 1);

    // With no defeated side, only the distance rule can take anyone.
    current_scenario->defeated_side = -1;
    current_scenario->resolve_captures();
    EXPECT_EQ(ge.status, GROUP_SURRENDERED);
    EXPECT_TRUE(tank.out_of_action);
    EXPECT_TRUE(crew.out_of_action);  // the men after the vehicle go with it
    EXPECT_FALSE(fit.out_of_action);
    EXPECT_EQ(current_scenario->count_losses(0, 0), 1);  // the dead man only

    // Nearest group of its own side: nothing captured.
    tank.out_of_action = crew.out_of_action = false;
    // The capture is undone by hand. The vehicle stays marked abandoned, so the next call judges
    // it again by distance alone.
    ge.status = GROUP_IN_ACTION;
    // Now a group of the tank's own side is 1 unit away, against 5 for the enemy.
    far.centre = {91.0f, 0.0f, 100.0f};
    current_scenario->resolve_captures();
    EXPECT_EQ(ge.status, GROUP_IN_ACTION);
    EXPECT_FALSE(tank.out_of_action);

    // Of equal distances the first group found wins: here the enemy in slot 0.
    far.centre = {85.0f, 0.0f, 100.0f};
    // The centres at 85 and 95 are both 5 units from the tank at 90. The previous call captured
    // nothing, so there is nothing to undo first.
    current_scenario->resolve_captures();
    EXPECT_EQ(ge.status, GROUP_SURRENDERED);
    EXPECT_TRUE(tank.out_of_action);

    // A defeated side loses every man still standing; the dead are lost already.
    current_scenario->defeated_side = 0;
    current_scenario->resolve_captures();
    EXPECT_TRUE(fit.out_of_action);
    // The dead man is not flagged as well. The count of 2 below is one dead and one captured man,
    // each counted once.
    EXPECT_FALSE(dead.out_of_action);
    EXPECT_EQ(current_scenario->count_losses(0, 0), 2);
}

TEST_F(Results, ExperienceAndSkillsApproachButNeverReachAThousand)
{
    full_group& g = NewGroup(0);
    // The gain is (1000 - value) x b / 1000, rounded down, with b for experience and half of b for
    // the skills. A man without kills still has b = 50, which gives the wounded man 50 and 25. For
    // the gain the old value is held within the range, but it is added to the value as stored: a
    // skill of -20 gains 1000 x 499 / 1000 = 499 and becomes 479, while an experience of 5000
    // gains nothing.
    struct Case
    {
        const char* what;
        int condition;
        bool outOfAction;
        // The first three kinds add 10 each to b, the last two 3 each.
        std::int32_t kills[5];
        std::int32_t experience, skill;
        std::int32_t wantExperience, wantSkill;
    } cases[] = {
        // b = 10 x (1 + 0 + 2 + 5) + 3 x (1 + 1) = 86: (1000 - 300) x 86 / 1000 = 60; skills 43.
        {"plain", 1, false, {1, 0, 2, 1, 1}, 300, 300, 360, 330},
        {"wounded still learn", 3, false, {0, 0, 0, 0, 0}, 0, 0, 50, 25},
        // b would be 10 x 105 = 1050 and 998 + 2 x 1050 / 1000 = 1000; capped at 999 it gives 999.
        {"many kills", 1, false, {100, 0, 0, 0, 0}, 998, 998, 999, 998},
        {"saved values past the range", 1, false, {9999, 9999, 9999, 9999, 9999}, 5000, -20, 5000, 479},
        {"dead learn nothing", 4, false, {5, 0, 0, 0, 0}, 100, 100, 100, 100},
        {"captured learn nothing", 1, true, {5, 0, 0, 0, 0}, 100, 100, 100, 100},
    };
    std::vector<soldier*> men;
    for (const Case& c : cases)
    {
        soldier& s = NewMan(g, c.condition);
        s.out_of_action = c.outOfAction;
        for (int k = 0; k < 5; ++k) s.facts.word[soldier_facts::kFirstKills + k] = c.kills[k];
        s.facts.word[soldier_facts::kExperience] = c.experience;
        // Both skills start equal and follow the same rule, so one expected value serves for both.
        s.facts.word[soldier_facts::kFirstSkill] = s.facts.word[soldier_facts::kSecondSkill] = c.skill;
        men.push_back(&s);
    }
    current_scenario->award_experience();
    for (std::size_t i = 0; i < men.size(); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(men[i]->facts.word[soldier_facts::kExperience], cases[i].wantExperience);
        EXPECT_EQ(men[i]->facts.word[soldier_facts::kFirstSkill], cases[i].wantSkill);
        EXPECT_EQ(men[i]->facts.word[soldier_facts::kSecondSkill], cases[i].wantSkill);
        // Holds for the skills in every row. Experience is left out because a saved value of 5000
        // is kept.
        EXPECT_LT(men[i]->facts.word[soldier_facts::kFirstSkill], 1000);
    }
    // The gain is also stored by itself, next to the new total: 360 - 300 = 60, and 330 - 300 = 30
    // for the skill.
    EXPECT_EQ(men[0]->facts.word[soldier_facts::kExperienceGain], 60);
    EXPECT_EQ(men[0]->facts.word[soldier_facts::kFirstSkillGain], 30);
}

TEST_F(Results, LossesCountMenAndVehiclesByArmourClass)
{
    full_group& g = NewGroup(1, 12000);
    // Conditions 0 and 5 and the captured man make the 3 lost men expected below. The man of
    // condition 2 is still there, and the vehicle units are not counted as men.
    NewMan(g, 0);
    NewMan(g, 1).out_of_action = true;
    NewMan(g, 5);
    NewMan(g, 2);
    for (int armour : {1, 2, 2})
    {
        vehicle* v = nullptr;
        NewVehicleUnit(g, v);
        v->armour_class = armour;
        v->status[vehicle::kDestroyed] = 1;
    }
    // An abandoned vehicle of a group still in action is no loss until it is captured.
    vehicle* abandoned = nullptr;
    NewVehicleUnit(g, abandoned);
    abandoned->armour_class = 1;
    abandoned->status[vehicle::kAbandoned] = 1;
    // Only the destroyed vehicle of class 1 counts so far.
    EXPECT_EQ(current_scenario->count_losses(1, 1), 1);
    g.status = GROUP_SURRENDERED;
    EXPECT_EQ(current_scenario->count_losses(1, 1), 2);
    // Neither abandoned nor of class 1 any more, this vehicle drops out of the class 1 count,
    // which goes back to 1.
    abandoned->status[vehicle::kAbandoned] = 0;
    abandoned->armour_class = 3;
    g.status = GROUP_IN_ACTION;
    EXPECT_EQ(current_scenario->count_losses(1, 0), 3);
    EXPECT_EQ(current_scenario->count_losses(1, 1), 1);
    EXPECT_EQ(current_scenario->count_losses(1, 2), 2);
    EXPECT_EQ(current_scenario->count_losses(1, 3), 2);
    EXPECT_EQ(current_scenario->count_losses(0, 1), 0);
    // An unknown kind gives -1, which cannot be mistaken for the 0 of a side without losses.
    EXPECT_EQ(current_scenario->count_losses(1, 4), -1);
    EXPECT_EQ(current_scenario->count_losses(1, -1), -1);
}

TEST_F(Results, StatusFollowsEffectiveness)
{
    struct Case
    {
        const char* what;
        // Only condition 1 counts as fit here. If condition 2 did too, {1, 2, 3, 4} would have 2
        // of 4 and be effective. This is stricter than the test for an eliminated side, where a
        // man of condition 2 still counts.
        std::vector<int> conditions;
        std::int32_t status, want;
    } cases[] = {
        {"2 of 4 fit is effective", {1, 1, 3, 4}, GROUP_IN_ACTION, GROUP_IN_ACTION},
        {"1 of 4 is not", {1, 2, 3, 4}, GROUP_IN_ACTION, GROUP_OUT_AFTER_BATTLE},
        {"surrendered and ineffective stays", {1, 4, 4, 4}, GROUP_SURRENDERED, GROUP_SURRENDERED},
        {"abandoned but effective returns", {1, 1, 1, 4}, GROUP_VEHICLE_ABANDONED, GROUP_IN_ACTION},
        {"no men at all is not effective", {}, GROUP_IN_ACTION, GROUP_OUT_AFTER_BATTLE},
    };
    // One group per case, made in order, so case i is both group slot i and copy i after the
    // single call below.
    for (const Case& c : cases)
    {
        full_group& g = NewGroup(0);
        g.status = c.status;
        for (int condition : c.conditions) NewMan(g, condition);
    }
    current_scenario->reorganise_after_battle();
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        ASSERT_NE(Copy(i), nullptr);
        EXPECT_EQ(Copy(i)->status, cases[i].want);
        // The live groups keep their status: only the copies are reorganised.
        EXPECT_EQ(group_slots[static_cast<std::size_t>(i)]->status, cases[i].status);
    }
}

TEST_F(Results, AFallenLeaderIsReplacedByTheFirstOfTheHighestRank)
{
    full_group& g = NewGroup(0);
    soldier& leader = NewMan(g, 4, 6);
    NewMan(g, 1, 3);
    soldier& first5 = NewMan(g, 1, 5);
    NewMan(g, 1, 5);
    // The two start values differ so that the result shows whose was used: 600 gives 620, while
    // the leader's 400 would give 430.
    leader.facts.word[soldier_facts::kPromotionAttribute] = 400;
    first5.facts.word[soldier_facts::kPromotionAttribute] = 600;
    // Taken as a string of its own before the reorganisation, which may rewrite the records.
    const std::string name(first5.facts.get_name());

    current_scenario->reorganise_after_battle();
    const full_group* copy = Copy(0);
    ASSERT_NE(copy, nullptr);
    // The leader's place is the head of the chain, and the promoted man moves into it.
    const soldier* leaderRecord = copy->first_soldier;
    EXPECT_EQ(leaderRecord->facts.get_name(), name);
    EXPECT_EQ(leaderRecord->facts.word[soldier_facts::kRank], 6);  // the leader's rank stays
    // (1000 - 600) x 50 / 1000 = 20 on the man's value.
    EXPECT_EQ(leaderRecord->facts.word[soldier_facts::kPromotionGain], 20);
    EXPECT_EQ(leaderRecord->facts.word[soldier_facts::kPromotionAttribute], 620);
    EXPECT_EQ(leaderRecord->condition, 1);
    // The promoted man's live record carries the promotion.
    EXPECT_EQ(first5.facts.word[soldier_facts::kRank], 6);
    EXPECT_EQ(first5.facts.word[soldier_facts::kPromotionAttribute], 620);
    // His own place in the copy was refilled: every man of the copy is fit again.
    for (const soldier* s = copy->first_soldier; s; s = s->list_next[kGroupLink])
    {
        EXPECT_FALSE(s->out_of_action);
        EXPECT_EQ(s->condition, 1);
    }
    // The man of rank 3 was fit and not chosen, so he keeps his name and his place.
    EXPECT_EQ(Names(*copy)[1], std::string(soldier_slots[1]->facts.get_name()));
}

TEST_F(Results, CasualtiesAreRefilledFromBrokenGroupsOfTheSameUnitKey)
{
    // With 2 of 4 fit this group stays effective and is refilled. The other has 1 of 4, so it
    // breaks up and its fit man can be given away.
    full_group& strong = NewGroup(0);
    NewMan(strong, 1);
    NewMan(strong, 1);
    NewMan(strong, 3, 1, 1001);  // no donor of this key: a new recruit
    NewMan(strong, 3);           // refilled from the broken group
    full_group& broken = NewGroup(0);
    NewMan(broken, 4);
    NewMan(broken, 4);
    NewMan(broken, 4);
    soldier& donor = NewMan(broken, 1);
    const std::string donorName(donor.facts.get_name());

    current_scenario->reorganise_after_battle();
    full_group* copy = Copy(0);
    full_group* brokenCopy = Copy(1);
    ASSERT_TRUE(copy && brokenCopy);
    const std::vector<std::string> names = Names(*copy);
    EXPECT_EQ(names[3], donorName);
    // Only the name shows that the place went to somebody else, since no man of key 1001 was there
    // to take it.
    EXPECT_NE(names[2], std::string(soldier_slots[2]->facts.get_name()));
    EXPECT_EQ(brokenCopy->status, GROUP_OUT_AFTER_BATTLE);
    // The fourth man of the broken copy is the donor. His record there is marked out of action, so
    // he does not stand as fit in two groups.
    EXPECT_TRUE(brokenCopy->first_soldier->list_next[kGroupLink]
                    ->list_next[kGroupLink]
                    ->list_next[kGroupLink]
                    ->out_of_action);
    EXPECT_FALSE(donor.out_of_action);  // the live man is not touched
}

TEST_F(Results, EveryIneffectiveGroupLeavesThePlayersForce)
{
    ASSERT_NE(SAI::current_player_manager, nullptr);  // the program's roster
    SAI::CPlayerManager& roster = *SAI::current_player_manager;
    // The roster outlives the test, so it is emptied on the way out, also when an ASSERT leaves
    // early.
    hbtest::OnExit clear([&] { roster.ClearPlayers(); });
    roster.ClearPlayers();
    roster.CreateDefaultPlayers();
    roster.SetPlayerSide(0, 0);
    roster.SetPlayerSide(1, 1);
    // The force lists group types by data base row, not by key, so the keys are looked up first.
    const int squad = find_group_row(1000), other = find_group_row(1001);
    SAI::GroupList* force = roster.GetPlayerGroups(0);
    ASSERT_NE(force, nullptr);
    force->Clear();
    for (int type : {squad, squad, squad, other}) force->Add(type);

    // Each of these squads has 1 of 3 fit, which is below the half that kept a group effective
    // above.
    for (int n = 0; n < 2; ++n)
    {
        full_group& g = NewGroup(0);  // two broken squads
        NewMan(g, 1);
        NewMan(g, 4);
        NewMan(g, 4);
    }
    full_group& g = NewGroup(0);  // one effective squad
    // One fit man of one is enough, so this squad stays. Of the three listed squads two leave and
    // one remains.
    NewMan(g, 1);
    current_scenario->reorganise_after_battle();
    const SAI::GroupList* after = roster.GetPlayerGroups(0);
    EXPECT_EQ(after->GetCount(squad), 1);  // both broken squads leave, not just one
    EXPECT_EQ(after->GetCount(other), 1);
}

TEST_F(Results, MedalsChangeTheLiveManAndHisRecord)
{
    full_group& g = NewGroup(0);
    soldier& man = NewMan(g, 1);
    // Set before the reorganisation, so the live man and his copied record start from the same
    // 600.
    man.facts.word[soldier_facts::kMoraleThreshold] = 600;
    // This must come before the lookup, because find_result_soldier searches the copies made here
    // and not the live slots.
    current_scenario->reorganise_after_battle();
    soldier* record = current_scenario->find_result_soldier(man.slot);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record, &man);
    // A slot that no copied man came from gives null.
    EXPECT_EQ(current_scenario->find_result_soldier(999), nullptr);

    ASSERT_TRUE(current_scenario->award_medal(0, -1, 3, true));
    ASSERT_TRUE(current_scenario->award_medal(0, man.slot, 3, true));
    EXPECT_EQ(record->facts.word[soldier_facts::kFirstMedal + 3], 1);
    EXPECT_EQ(record->facts.word[soldier_facts::kMoraleThreshold], 612);  // 600 + 30 x 400 / 1000
    ASSERT_TRUE(current_scenario->award_medal(0, man.slot, 3, false));
    EXPECT_EQ(record->facts.word[soldier_facts::kFirstMedal + 3], 0);
    // Taking the medal back must restore the exact old value. Working the same formula backwards
    // from 612 would take off 30 x 388 / 1000 = 11 and leave 601.
    EXPECT_EQ(record->facts.word[soldier_facts::kMoraleThreshold], 600);
    // The live man's threshold also stands at 600 after the award and its withdrawal.
    EXPECT_EQ(man.facts.word[soldier_facts::kMoraleThreshold], 600);
}
}  // namespace
