// The demo tank drawn in a read-back frame after its turret has come round
// toward a target: the gun shows on the target's side of the hull, not on
// the other.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "demodata/headless_battle.h"
#include "env/world/clump_wrapper.h"
#include "platform/gfx/device.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/frame.h"
#include "platform/kit/image.h"
#include "platform/kit/world.h"
#include "scenario/battle_world.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/vehicle.h"
#include "support/test_env.h"
#include "view/gfx/gfx_fixture.h"
#include "view/units/clump_frame.h"

namespace
{
class TankFrame : public battlegfx::ClumpFrame
{
protected:
    // Whether anything was drawn within a few pixels of the projection of `p`.
    static bool DrawnNear(const gfx::Image& drawn, const gfx::Image& empty, gfx::Vec3 p)
    {
        float sx = 0, sy = 0;
        if (!Project(p, sx, sy)) return false;
        for (int y = static_cast<int>(sy) - 3; y <= static_cast<int>(sy) + 3; ++y)
            for (int x = static_cast<int>(sx) - 3; x <= static_cast<int>(sx) + 3; ++x)
            {
                if (x < 0 || y < 0 || x >= drawn.width || y >= drawn.height) continue;
                if (Differs(drawn, empty, x, y)) return true;
            }
        return false;
    }
};
}  // namespace

TEST_F(TankFrame, TheTurretPointsAtItsTarget)
{
    ASSERT_NE(kit::GetDevice(), nullptr);
    demodata::HeadlessBattle battle(dir_.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    current_scenario->basic_training = true;
    soldier* tank = FirstTank(0);
    ASSERT_NE(tank, nullptr);
    vehicle& v = *tank->get_vehicle();
    const world_point at{100.0f, tank->position.y, 170.0f};
    tank->set_pose(at, 0.0f);
    CameraAt(at.x, at.y + 20.0f, at.z);
    tank->destination = at;
    // A target a quarter turn to the right of the hull (forward is (sin h, 0, -cos h)).
    const world_point target{at.x + 40.0f, at.y, at.z};
    tank->turn_mount(target, 4);
    ASSERT_NE(v.turret_target, 0.0f);
    for (int t = 0; t < 200; ++t) battle.Tick();
    EXPECT_NEAR(v.turret_bearing, v.turret_target, 0.02f);
    ClumpWrapperClass* w = tank->current_wrapper();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(v.turret_frame, nullptr);

    const kit::V3 turret = kit::FrameGetLTM(v.turret_frame).pos;
    const gfx::Vec3 look{turret.x, turret.y, turret.z};
    const gfx::Vec3 eye{turret.x, turret.y + 20.0f, turret.z + 0.01f};
    const gfx::Image empty = Draw(nullptr, eye, look);
    const gfx::Image drawn = Draw(w->GetClump(), eye, look);
    ASSERT_EQ(drawn.width, 1024);
    // Past the hull's side (1.5 across), 3.2 units out: the gun on the target's side, nothing on the other.
    EXPECT_TRUE(DrawnNear(drawn, empty, {turret.x + 3.2f, turret.y, turret.z}));
    EXPECT_FALSE(DrawnNear(drawn, empty, {turret.x - 3.2f, turret.y, turret.z}));
    if (HasFailure()) kit::WritePng(dir_.Path().parent_path() / "tank_frame_failed.png", drawn);
    if (const char* out = std::getenv("HB_TANK_PNG")) kit::WritePng(out, drawn);
}
