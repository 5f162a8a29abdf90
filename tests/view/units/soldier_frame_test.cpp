// A soldier of the demo battle drawn in a read-back frame: his posed, skinned
// model shows where he stands, and its lowest drawn row is where the ground
// under him projects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "demodata/headless_battle.h"
#include "env/world/clump_wrapper.h"
#include "platform/gfx/device.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/image.h"
#include "platform/kit/world.h"
#include "scenario/battle_world.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/unit_models.h"
#include "support/test_env.h"
#include "view/gfx/gfx_fixture.h"
#include "view/units/clump_frame.h"

namespace
{
class SoldierFrame : public battlegfx::ClumpFrame
{
};
}  // namespace

TEST_F(SoldierFrame, AWalkingSoldierIsDrawnStandingOnTheGround)
{
    ASSERT_NE(kit::GetDevice(), nullptr);
    demodata::HeadlessBattle battle(dir_.Path() / "b", 11);
    ASSERT_TRUE(battle.ok());
    // Walking alone: the demo battle's enemy (its tank too) stands within reach, and a man who
    // fires first would start his walk late.
    current_scenario->basic_training = true;
    for (int t = 0; t < 5; ++t) battle.Tick();
    // The man standing farthest from any vehicle or gun: a tank set down at the start may
    // cover the cells of men placed before it, and they find no route until it moves.
    soldier* man = nullptr;
    float best = -1.0f;
    if (const full_group* g = get_group(0))
        for (soldier* s = g->first_soldier; s; s = s->list_next[5])
        {
            if (!s->is_man() || s->crew_role != 0) continue;
            float nearest = 1e9f;
            for (const soldier* v : soldier_slots)
                if (v && v->kind != SOLDIER_MAN)
                    nearest = std::min(
                        nearest, std::hypot(v->position.x - s->position.x, v->position.z - s->position.z));
            if (nearest > best)
            {
                best = nearest;
                man = s;
            }
        }
    ASSERT_NE(man, nullptr);
    const world_point start = man->position;
    CameraAt(start.x, start.y + 10.0f, start.z);
    // West, away from the enemy, whose men stand on the cells east of him.
    const std::vector<demodata::scripted_order> script{{battle.Turn() + 1, 0, start.x - 15.0f, start.z, 1}};
    // Caught mid-stride: on his route, a walking animation on, a few steps from his start (he
    // may turn on the spot before he sets off).
    auto striding = [&]
    {
        return is_move_action(man->action) && man->has_route() && man->anim.distance_per_cycle > 0.0f &&
               std::hypot(man->position.x - start.x, man->position.z - start.z) > 1.5f;
    };
    for (int t = 0; t < 400 && !striding(); ++t) battle.Tick(script);
    ASSERT_TRUE(striding()) << "action " << man->action << " slot " << man->slot << " at " << man->position.x
                            << "," << man->position.z << " route " << man->has_route();
    ClumpWrapperClass* w = man->current_wrapper();
    ASSERT_NE(w, nullptr);
    // Posed as the battle view poses a man it draws (the ticks leave the skeleton unposed).
    pose_unit_models(*man);

    // A walker follows his route's spline, which may pass a little above the ground between
    // its points: his feet are drawn at his own point, and that point is near the ground.
    const float ground = battle_ground_height(man->position.x, man->position.z);
    ASSERT_NEAR(man->position.y, ground, 0.25f);
    const gfx::Vec3 feet{man->position.x, man->position.y, man->position.z};
    const gfx::Vec3 target{feet.x, ground + 0.9f, feet.z};
    const gfx::Vec3 eye{feet.x + 4.0f, ground + 1.2f, feet.z + 4.0f};
    const gfx::Image empty = Draw(nullptr, eye, target);
    const gfx::Image drawn = Draw(w->GetClump(), eye, target);
    ASSERT_EQ(drawn.width, 1024);
    int count = 0, lowest = -1;
    float cx = 0;
    for (int y = 0; y < drawn.height; ++y)
        for (int x = 0; x < drawn.width; ++x)
        {
            if (!Differs(drawn, empty, x, y)) continue;
            ++count;
            cx += static_cast<float>(x);
            lowest = std::max(lowest, y);
        }
    ASSERT_GT(count, 500);
    cx /= static_cast<float>(count);
    float sx = 0, sy = 0;
    ASSERT_TRUE(Project(feet, sx, sy));
    EXPECT_NEAR(cx, sx, 40.0f);
    // Feet within a few pixels of the ground point (10 pixels: about 0.1 units at this distance).
    EXPECT_NEAR(static_cast<float>(lowest), sy, 10.0f);
    if (HasFailure()) kit::WritePng(dir_.Path().parent_path() / "soldier_frame_failed.png", drawn);
    if (const char* out = std::getenv("HB_SOLDIER_PNG")) kit::WritePng(out, drawn);
}
