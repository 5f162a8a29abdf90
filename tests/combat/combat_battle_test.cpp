// The demo battle headless with both sides firing at each other.
#include <gtest/gtest.h>

#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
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
