// The demo tank drawn from the side in read-back frames: its commander shows
// above the turret while the hatch is open and not while it is closed, and
// the collision and stowage boxes are never drawn.

#include <gtest/gtest.h>

#include <cstdlib>

#include "demodata/headless_battle.h"
#include "env/world/clump_wrapper.h"
#include "platform/kit/frame.h"
#include "platform/kit/image.h"
#include "platform/kit/model.h"
#include "platform/kit/world.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/vehicle.h"
#include "view/battle_view.h"
#include "view/unit_view.h"
#include "view/units/clump_frame.h"

namespace
{
// One tick, and the view's share of it (what the local screen draws).
void TickAndShow(demodata::HeadlessBattle& battle)
{
    battle.Tick();
    PlayBattlePresentation();
}

class TankCrewFrame : public battlegfx::ClumpFrame
{
protected:
    static int Differing(const gfx::Image& a, const gfx::Image& b)
    {
        int n = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
            {
                if (ClumpFrame::Differs(a, b, x, y)) ++n;
            }
        return n;
    }
};
}  // namespace

TEST_F(TankCrewFrame, TheCommanderShowsOnlyWhileTheHatchIsOpen)
{
    ASSERT_NE(kit::GetDevice(), nullptr);
    demodata::HeadlessBattle battle(dir_.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    current_scenario->basic_training = true;
    soldier* tank = FirstTank(0);
    ASSERT_NE(tank, nullptr);
    vehicle& v = *tank->get_vehicle();
    CameraAt(tank->position.x, tank->position.y + 10.0f, tank->position.z);
    ClumpWrapperClass* w = tank->current_wrapper();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(v.turret_frame, nullptr);

    v.hatch_open = 0;
    TickAndShow(battle);
    ASSERT_TRUE(UnitViewStateOf(tank->slot).rendered);
    const kit::V3 turret = kit::FrameGetLTM(v.turret_frame).pos;
    const gfx::Vec3 look{turret.x, turret.y + 0.3f, turret.z};
    const gfx::Vec3 eye{turret.x + 14.0f, turret.y + 0.6f, turret.z + 0.01f};
    const gfx::Image closed = Draw(w->GetClump(), eye, look);
    v.hatch_open = 1;
    TickAndShow(battle);
    const gfx::Image open = Draw(w->GetClump(), eye, look);
    ASSERT_EQ(open.width, 1024);
    // The figure above the turret: some dozens of pixels at this distance.
    EXPECT_GT(Differing(open, closed), 40);
    v.hatch_open = 0;
    TickAndShow(battle);
    EXPECT_EQ(Differing(Draw(w->GetClump(), eye, look), closed), 0);

    // The two hidden boxes would show if they were drawn.
    for (kit::Atomic* a : v.hidden_atomics)
    {
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->flags, 0u);
        a->flags = kit::kAtomicRender;
    }
    EXPECT_GT(Differing(Draw(w->GetClump(), eye, look), closed), 40);
    if (HasFailure()) kit::WritePng(dir_.Path().parent_path() / "tank_crew_failed.png", open);
    if (const char* out = std::getenv("HB_TANK_CREW_PNG")) kit::WritePng(out, open);
}
