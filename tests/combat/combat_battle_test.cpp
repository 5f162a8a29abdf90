// The demo battle headless with both sides firing at each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "sim/combat.h"
#include "sim/distances.h"
#include "sim/shells.h"
#include "support/test_env.h"

namespace
{
// Every fit man who is not firing yet takes the nearest fit enemy man under fire.
void OpenFire()
{
    for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
    {
        if (s->kind != SOLDIER_MAN || s->crew_role == 1 || !s->is_fit() || s->fire.engaged) continue;
        soldier* best = nullptr;
        int bestDistance = 1 << 30;
        for (soldier* e = current_scenario->first_soldier; e; e = e->list_next[6])
        {
            if (e->side == s->side || e->kind != SOLDIER_MAN || e->crew_role == 1 || !e->is_fit() ||
                e->out_of_action)
                continue;
            const int d = chebyshev_distance_int(s->position, e->position);
            if (d < bestDistance) bestDistance = d, best = e;
        }
        if (best) s->fire_at_unit(best->slot, false, false);
    }
}

struct tally
{
    int fit[2] = {}, hit[2] = {};
};

tally Count()
{
    tally t;
    for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
    {
        if (s->kind != SOLDIER_MAN || s->crew_role == 1 || s->side < 0 || s->side > 1) continue;
        (s->condition == 1 ? t.fit : t.hit)[s->side]++;
    }
    return t;
}

// Brings the first group of each side within rifle range of each other in the open.
void FaceOff()
{
    float x[2] = {120.0f, 150.0f};
    for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
    {
        if (s->kind != SOLDIER_MAN || s->crew_role == 1 || s->side < 0 || s->side > 1) continue;
        world_point p{x[s->side], s->position.y, 150.0f + static_cast<float>(s->slot % 8) * 3.0f};
        s->set_pose(p, s->side == 0 ? 1.5707964f : 4.712389f);
        s->destination = p;
    }
}
}  // namespace

TEST(CombatBattle, TwoSidesFiringTakeCasualtiesAndHashesFollowTheSeed)
{
    hbtest::TempWorkDir dir;
    std::vector<std::uint64_t> hashes[3];
    tally end[3];
    int shaken = 0;
    for (int run = 0; run < 3; ++run)
    {
        demodata::HeadlessBattle battle(dir.Path() / ("b" + std::to_string(run)), run < 2 ? 7 : 8);
        ASSERT_TRUE(battle.ok());
        free_shells();
        FaceOff();
        for (int t = 0; t < 3000; ++t)
        {
            if (t % 10 == 0) OpenFire();
            battle.Tick();
            hashes[run].push_back(battle.Hash());
        }
        end[run] = Count();
        if (run == 0)
        {
            // Seed 7: side 1 wins the exchange of fire.
            EXPECT_EQ(end[run].fit[0], 0);
            // The squad is gone; a fire on its tank finishes the side and the battle is decided.
            for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
                if (s->side == 0 && s->kind == SOLDIER_VEHICLE) burn_units_in_radius(s->position, 2.0f);
            for (int t = 0; t < 200 && !current_scenario->decided; ++t) battle.Tick();
            EXPECT_TRUE(current_scenario->decided);
            EXPECT_EQ(current_scenario->defeated_side, 0);
        }
        if (run == 0)
            for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
                shaken += s->kind == SOLDIER_MAN && s->morale_level > 2 ? 1 : 0;
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_NE(hashes[0], hashes[2]);
    // Both sides lose men, and losses shake the rest.
    EXPECT_GT(end[0].hit[0], 0);
    EXPECT_GT(end[0].hit[1], 0);
    EXPECT_GT(shaken, 0);
    RecordProperty("side0_hit", end[0].hit[0]);
    RecordProperty("side1_hit", end[0].hit[1]);
}

TEST(CombatBattle, TwoCoverMovesToOnePointBookDifferentCells)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    std::vector<soldier*> men;
    for (soldier* s = current_scenario->first_soldier; s && men.size() < 4; s = s->list_next[6])
        if (s->kind == SOLDIER_MAN && s->crew_role != 1 && s->side == 0) men.push_back(s);
    ASSERT_GE(men.size(), 4u);
    const world_point point{150.0f, 0.0f, 150.0f};
    for (soldier* s : men) s->move_to_cover(point, 1, 1, 0);
    for (std::size_t i = 0; i < men.size(); ++i)
        for (std::size_t j = i + 1; j < men.size(); ++j)
            EXPECT_NE(men[i]->destination_cell, men[j]->destination_cell) << i << " " << j;
}

namespace
{
// Side 1's first men, placed in the open at the given x and z offsets from (130, 150).
std::vector<soldier*> PlaceMen(const std::vector<std::pair<float, float>>& offsets)
{
    std::vector<soldier*> men;
    for (soldier* s = current_scenario->first_soldier; s && men.size() < offsets.size(); s = s->list_next[6])
        if (s->kind == SOLDIER_MAN && s->crew_role != 1 && s->side == 1 && s->is_fit()) men.push_back(s);
    for (std::size_t i = 0; i < men.size(); ++i)
    {
        const world_point p{130.0f + offsets[i].first, men[i]->position.y, 150.0f + offsets[i].second};
        men[i]->set_pose(p, men[i]->heading);
        men[i]->destination = p;
    }
    return men;
}
}  // namespace

TEST(CombatBattle, AGrenadeBurstsAmongTheMenItLandsOnAndSmokeHurtsNoOne)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    free_shells();
    // Two men on the point of impact, two a unit off, one 3 and one 5 off (inside the grenade's
    // radius of 6), one 8 off.
    const std::vector<std::pair<float, float>> offsets = {
        {0.2f, 0.2f}, {0.6f, -0.3f}, {1.2f, 0.4f}, {-0.5f, 1.3f}, {3.2f, 0.0f}, {0.0f, -5.4f}, {8.5f, 0.0f}};
    const std::vector<soldier*> men = PlaceMen(offsets);
    ASSERT_EQ(men.size(), offsets.size());
    battle.Tick();
    const world_point impact{130.0f, men[0]->position.y, 150.0f};
    const int grenade = 1;  // weapon row 1, slot 3 of every man
    shell_explosion(impact, -1, grenade, 3);
    for (const soldier* s : men) EXPECT_EQ(s->condition, 1) << "a smoke grenade hurt a man";
    shell_explosion(impact, -1, grenade, 1);
    // Within a unit of the burst nothing a man in the open wears or crouches behind stops it.
    for (int i = 0; i < 4; ++i) EXPECT_GT(men[static_cast<std::size_t>(i)]->condition, 1) << "man " << i;
    EXPECT_EQ(men[6]->condition, 1) << "hurt beyond the grenade's radius";
}

TEST(CombatBattle, MenOrderedToAttackAGroupWithinAGrenadesReachThrowExplosiveGrenades)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    free_shells();
    FaceOff();
    // The squads 20 units apart: the first team of side 0 is told to attack the enemy.
    soldier* attacker = nullptr;
    soldier* target = nullptr;
    for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
    {
        if (s->kind != SOLDIER_MAN || s->crew_role == 1) continue;
        if (s->side == 1)
        {
            const world_point p{140.0f, s->position.y, s->position.z};
            s->set_pose(p, s->heading);
            s->destination = p;
            if (!target) target = s;
        }
        else if (!attacker)
            attacker = s;
    }
    ASSERT_TRUE(attacker && target);
    for (int t = 0; t < 30; ++t) battle.Tick();
    team* own = get_team(attacker->team_slot);
    ASSERT_TRUE(own);
    // Men at rest, not yet firing on their own.
    for (soldier* s = own->first_member; s; s = s->list_next[4])  // the team's chain
    {
        s->clear_actions();
        s->fire.reset_target();
        s->fire.engaged = 0;
        s->fire_delay = -1;
    }
    own->attack(target->position, target);
    int explosive = 0;
    for (soldier* s = own->first_member; s; s = s->list_next[4])  // the team's chain
        if (s->fire.engaged && s->fire.weapon_slot == 3) explosive += s->fire.ammunition_type == 1 ? 1 : -100;
    // A third of the team (at least one man) throws; none throws smoke.
    EXPECT_GE(explosive, std::max(1, own->member_count / 3));
}
