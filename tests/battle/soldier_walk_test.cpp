// The demo battle's squad walks to a scripted destination along its route.
#include <gtest/gtest.h>

#include <cmath>

#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_world.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/path_grid.h"
#include "sim/terrain_grid.h"
#include "support/test_env.h"

namespace
{
struct walk_watch
{
    int walking_ticks = 0;
    int frames_advanced = 0;
    bool had_route = false;
};

std::vector<soldier*> Men(int group)
{
    std::vector<soldier*> men;
    if (const full_group* g = get_group(group))
        for (soldier* s = g->first_soldier; s; s = s->list_next[5])
            if (s->crew_role != 1 && s->is_fit() && s->is_man()) men.push_back(s);
    return men;
}

float Flat(const world_point& a, const world_point& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}
}  // namespace

TEST(SoldierWalk, AScriptedMoveWalksTheSquadToItsDestinationAndStops)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 11);
    ASSERT_TRUE(battle.ok());
    for (int t = 0; t < 20; ++t) battle.Tick();
    std::vector<soldier*> men = Men(0);
    ASSERT_FALSE(men.empty());
    const world_point start = men[0]->position;
    const float tx = start.x + 20.0f, tz = start.z + 10.0f;
    const std::vector<demodata::scripted_order> script{{battle.Turn() + 1, 0, tx, tz, 1}};
    std::vector<walk_watch> watch(men.size());
    for (int t = 0; t < 1200; ++t)
    {
        std::vector<int> frames;
        for (soldier* s : men) frames.push_back(s->anim.frame_counter);
        battle.Tick(script);
        for (std::size_t i = 0; i < men.size(); ++i)
        {
            const soldier& s = *men[i];
            if (s.has_route()) watch[i].had_route = true;
            if (s.action == 21 && s.anim.distance_per_cycle > 0.0f) ++watch[i].walking_ticks;
            if (s.anim.frame_counter != frames[i]) ++watch[i].frames_advanced;
        }
    }
    for (std::size_t i = 0; i < men.size(); ++i)
    {
        const soldier& s = *men[i];
        SCOPED_TRACE(i);
        EXPECT_TRUE(watch[i].had_route);
        EXPECT_GT(watch[i].walking_ticks, 20);
        EXPECT_GT(watch[i].frames_advanced, 5);
        EXPECT_FALSE(s.has_route());
        EXPECT_NE(s.action, 21);
        EXPECT_LT(Flat(s.position, s.destination), 2.6f);
        EXPECT_GT(Flat(s.position, start), 10.0f);
        // On the ground.
        EXPECT_NEAR(s.position.y, battle_ground_height(s.position.x, s.position.z), 0.3f);
    }
}
