/*
 * Drives the visual effect pools without drawing anything: the tests pass hand-picked tick lengths
 * to Update and read the records directly. An add call returns the index of the record it took,
 * and an empty pool fills from index 0 upwards, so the tests can predict it. Full dirt, explosion,
 * tracer and projectile pools reuse record 0, while craters and muzzle flashes refuse with -1.
 * Effects also feed one another: a landing tracer adds a dirt kick-up, and an explosion calls the
 * debris spawner and adds a crater through TheShellHoles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "support/guards.h"
#include "util/random.h"
#include "view/effect_pools.h"
#include "view/shell_hole.h"
#include "view/tracers.h"

namespace
{

TEST(DirtKickups, FullPoolOverwritesRecordZeroAndFramesRunOut)
{
    DirtKickupController dirt;
    for (int i = 0; i < 200; ++i) EXPECT_EQ(dirt.AddKickup(1.0f * i, 0, 0, 1, 0, 1.0f / 33), i);
    EXPECT_EQ(dirt.AddKickup(7, 8, 9, 2, 0, 1.0f / 33), 0);
    EXPECT_EQ(dirt.records[0].position.x, 7.0f);
    EXPECT_EQ(dirt.ActiveCount(), 200);

    dirt.Update(0.0f);
    EXPECT_EQ(dirt.records[0].frame, 0);
    EXPECT_EQ(dirt.records[0].frameTimer, 0.0f);
    dirt.Update(0.5f);  // 16 frames at once: all end in this update
    EXPECT_EQ(dirt.ActiveCount(), 0);
    // A huge tick ends the record without looping for ever.
    dirt.AddKickup(0, 0, 0, 1, 0, 1e-30f);
    // Taking 1e-30 from 1e30 leaves a float unchanged, so a loop that only drained the timer would
    // not finish; running out of frames has to stop it.
    dirt.Update(1e30f);
    EXPECT_EQ(dirt.ActiveCount(), 0);
    // The last frame shown is kFrames - 1.
    const int k = dirt.AddKickup(0, 0, 0, 1, 0, 1.0f);
    // Ticks and frame time are both 1.0, which is exact in float, so each update moves one frame
    // and kFrames - 1 updates stop on the last one.
    for (int f = 1; f < DirtKickupController::kFrames; ++f) dirt.Update(1.0f);
    EXPECT_TRUE(dirt.records[k].active);
    EXPECT_EQ(dirt.records[k].frame, DirtKickupController::kFrames - 1);
    dirt.Update(1.0f);
    EXPECT_FALSE(dirt.records[k].active);
    // No frame time of zero or less: the pools' own rates instead.
    GrenadeExplosionController explosions;
    for (float bad : {0.0f, -1.0f})
    {
        EXPECT_FLOAT_EQ(dirt.records[dirt.AddKickup(0, 0, 0, 1, 0, bad)].frameTime, 1.0f / 33);
        EXPECT_FLOAT_EQ(
            explosions.records[explosions.AddExplosion(0, 0, 0, 0, 1, 0, 0, false, bad)].frameTime,
            1.0f / 15);
    }
}

TEST(DirtKickups, TrailsStartFollowersOncePastTheInterval)
{
    DirtKickupController dirt;
    // A follower's size varies, but choosing it must leave this shared generator state as it was,
    // or showing an effect would change later simulation draws.
    const std::uint32_t simulation = HB_Util::GetRandState();
    const int k = dirt.AddKickup(10, 0, 10, 1.0f, 0, 0.1f);
    dirt.records[k].trailFlag = 1;
    dirt.records[k].followInterval = 0.25f;
    dirt.records[k].followOffset = {1, 0, 0};
    // 0.2 is still short of the 0.25 interval; the next tick brings the total to 0.3 and passes
    // it.
    dirt.Update(0.2f);
    EXPECT_EQ(dirt.ActiveCount(), 1);
    dirt.Update(0.1f);  // past 0.25: one follower
    ASSERT_EQ(dirt.ActiveCount(), 2);
    const DirtKickupRecord& f = dirt.records[1];
    EXPECT_EQ(f.position.x, 11.0f);
    // A follower carries no trail flag, so it starts no followers of its own. That is why the next
    // update gives 3 records and not 4.
    EXPECT_EQ(f.trailFlag, 0);
    EXPECT_GE(f.size, 0.91f - 1e-6f);
    EXPECT_LE(f.size, 1.0882f + 1e-6f);
    dirt.Update(0.1f);  // and one more each update while the record lives
    EXPECT_EQ(dirt.ActiveCount(), 3);
    EXPECT_EQ(HB_Util::GetRandState(), simulation);
    // A trail flag of 0 (weapon row value 1) starts none.
    dirt.Clear();
    const int q = dirt.AddKickup(10, 0, 10, 1.0f, 0, 0.1f);
    // With an interval of 0 any tick is past it, so only the flag can be what holds the follower
    // back.
    dirt.records[q].followInterval = 0.0f;
    dirt.Update(0.05f);
    EXPECT_EQ(dirt.ActiveCount(), 1);
}

class ExplosionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TheShellHoles = &holes;
        // The spawner is static and the lambda captures this fixture, so TearDown must replace it
        // before the fixture and its counter are gone.
        GrenadeExplosionController::SetDebrisSpawner([this](const kit::V3&, float, std::int32_t, std::int32_t)
                                                     { ++debris; });
    }
    void TearDown() override
    {
        TheShellHoles = nullptr;
        GrenadeExplosionController::SetDebrisSpawner({});
        // One test turns this global off; restoring it here also covers a test that stops early at
        // a failed ASSERT.
        DebrisSwitch = true;
    }
    ShellHole holes;
    int debris = 0;
};

TEST_F(ExplosionTest, TimelineDebrisCraterBillboardAndSmoke)
{
    GrenadeExplosionController explosions;
    // The heading is cut towards zero to a whole number: 2.9 becomes 2, and -0.5 further down
    // becomes 0, where rounding down would give -1.
    const int e = explosions.AddExplosion(3, 100, 5, 200, 4.7f, 1, 2.9f, true, 1.0f / 15);
    const GrenadeExplosionRecord& r = explosions.records[e];
    EXPECT_EQ(r.craterHeading, 2);
    EXPECT_EQ(debris, 0);
    explosions.Update(1.0f / 15);
    EXPECT_EQ(debris, 1);
    EXPECT_EQ(holes.added, 0);
    // Debris comes with the first frame and the crater with the fifth, so updates 2 to 4 must add
    // nothing.
    for (int i = 2; i <= 4; ++i) explosions.Update(1.0f / 15);
    EXPECT_EQ(holes.added, 0);
    explosions.Update(1.0f / 15);
    ASSERT_EQ(holes.added, 1);
    EXPECT_EQ(holes.records[0].heading, 2.0f);
    EXPECT_EQ(holes.records[0].texture, 2);
    EXPECT_FLOAT_EQ(holes.records[0].scale, 1.0f);
    // Ticks of exactly 1/15 s gather one frame each (the timer may run a hair short of it).
    int updates = 5;
    // The limit of 200 makes a record that never ends fail the checks below instead of hanging the
    // test.
    while (r.active && updates < 200)
    {
        explosions.Update(1.0f / 15);
        ++updates;
    }
    EXPECT_NEAR(updates, 90, 1);
    EXPECT_EQ(r.frame, 90);
    // The smoke climbs 18 units over the 90 frames, which is 0.2 a frame.
    EXPECT_NEAR(r.smokePosition.y - 5.0f, 18.0f, 1e-3f);
    EXPECT_EQ(debris, 1);
    EXPECT_EQ(holes.added, 1);

    // Heading -0.5 gives 0; the debris switch off still makes the crater.
    DebrisSwitch = false;
    const int g = explosions.AddExplosion(0, 0, 0, 0, 1, 0, -0.5f, true, 1.0f / 15);
    EXPECT_EQ(explosions.records[g].craterHeading, 0);
    // One tick spans six frames, and the crater due at the fifth must still be made although the
    // record jumps past it. The extra 0.001 keeps rounding from leaving the tick short.
    explosions.Update(6.0f / 15 + 0.001f);
    EXPECT_EQ(debris, 1);
    EXPECT_EQ(holes.added, 2);
    explosions.Update(0.0f);
}

TEST_F(ExplosionTest, TwentyFirstOverwritesRecordZero)
{
    GrenadeExplosionController explosions;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(explosions.AddExplosion(0, 1.0f * i, 0, 0, 1, 1, 0, true, 0.1f), i);
    EXPECT_EQ(explosions.AddExplosion(0, 99, 0, 0, 1, 1, 0, true, 0.1f), 0);
    EXPECT_EQ(explosions.records[0].position.x, 99.0f);
    EXPECT_EQ(explosions.ActiveCount(), 20);
}

TEST(Craters, TexturesScaleAndTheBattleLimit)
{
    ShellHole holes;
    std::set<int> fire;
    // Forty holes give both textures of a pair ample chance to turn up; the set drops repeats, so
    // it also shows that no third one is used.
    for (int i = 0; i < 40; ++i)
        fire.insert(holes.records[holes.AddHole({0, 0, 0}, 2, 0, 4.7f, true)].texture);
    EXPECT_EQ(fire, (std::set<int>{3, 4}));
    std::set<int> plain;
    for (int i = 0; i < 40; ++i)
        plain.insert(holes.records[holes.AddHole({0, 0, 0}, 1, 0, 4.7f, false)].texture);
    EXPECT_EQ(plain, (std::set<int>{0, 1}));
    EXPECT_EQ(holes.records[holes.AddHole({0, 0, 0}, 1, 0, 4.7f, true)].texture, 2);
    while (holes.added < ShellHole::kRecords) ASSERT_GE(holes.AddHole({1, 2, 3}, 1, 0, 9.4f, true), 0);
    // Craters are not recycled: at the limit the call returns -1 and neither the count nor an
    // existing record changes.
    EXPECT_EQ(holes.AddHole({5, 5, 5}, 1, 0, 1, true), -1);
    EXPECT_EQ(holes.added, ShellHole::kRecords);
    // A size of 4.7 is scale 1, so the 9.4 used by the filling loop gives 9.4 / 4.7 = 2.
    EXPECT_FLOAT_EQ(holes.records[1999].scale, 2.0f);
}

TEST(TracerPool, ProgressSpeedsArrivalAndImpact)
{
    DirtKickupController dirt;
    // The tracers are handed the address of the dirt pool, so it is declared first and destroyed
    // last.
    TracerControllerClass tracers(&dirt);
    const int t = tracers.AddTracer({0, 0, 0}, {0, 0, -150}, 100.0f, 0, 2, true);
    const TracerRecord& r = tracers.records[t];
    tracers.Update(0.5f);
    // Progress is taken before the step is added. The shot has moved 75 * 0.5 = 37.5 of its 150
    // units, yet progress still shows the starting point.
    EXPECT_EQ(r.progress, 0.0f);
    EXPECT_NEAR(r.current.z, -37.5f, 1e-4f);
    tracers.Update(0.0f);
    EXPECT_NEAR(r.current.z, -37.5f, 1e-4f);
    EXPECT_EQ(tracers.Flying(), 1);
    tracers.Update(1.5f);  // step 112.5 equals the remaining way: lands, arrives next update
    // 37.5 / 150 = 0.25 is the position before this step, so the shot already stands on its target
    // while still active. The dust waits for the update that sees it there.
    EXPECT_NEAR(r.progress, 0.25f, 1e-5f);
    EXPECT_TRUE(r.active);
    EXPECT_NEAR(r.current.z, -150.0f, 1e-3f);
    EXPECT_EQ(dirt.ActiveCount(), 0);
    tracers.Update(0.01f);
    EXPECT_FALSE(r.active);
    EXPECT_NEAR(r.progress, 1.0f, 1e-5f);
    EXPECT_EQ(tracers.Flying(), 0);
    ASSERT_EQ(dirt.ActiveCount(), 1);
    EXPECT_EQ(dirt.records[0].trailFlag, 2);
    EXPECT_EQ(dirt.records[0].followInterval, 0.25f);
    EXPECT_EQ(dirt.records[0].followOffset.x, 1.0f);
    EXPECT_EQ(dirt.records[0].size, 0.5f);

    for (int type : {4, 5, 7})
    {
        const int k = tracers.AddTracer({0, 0, 0}, {100, 0, 0}, 999.0f, type, 0, false);
        // The speed follows from the type, not from the 999 passed in: 30 for type 4, 20 for type
        // 5 and 75 for type 7.
        EXPECT_EQ(tracers.records[k].speed, type == 4 ? 30.0f : type == 5 ? 20.0f : 75.0f);
    }
    // A shot at its own firing point arrives at once.
    const int z = tracers.AddTracer({5, 5, 5}, {5, 5, 5}, 1, 0, 0, false);
    tracers.Update(0.01f);
    EXPECT_FALSE(tracers.records[z].active);
    // The whole way is 0 here, so a plain quotient would be 0 / 0; progress must still come out as
    // 1.
    EXPECT_EQ(tracers.records[z].progress, 1.0f);
    // Without the impact flag no dust rises; a target at infinity ends the shot at once.
    dirt.Clear();
    const int n = tracers.AddTracer({0, 0, 0}, {0, 0, -10}, 1, 0, 2, false);
    tracers.Update(1.0f);
    EXPECT_FALSE(tracers.records[n].active);
    EXPECT_EQ(dirt.ActiveCount(), 0);
    const int far =
        tracers.AddTracer({0, 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0}, 1, 0, 0, false);
    // No finite step covers an infinite way, so the shot would otherwise keep its record for good.
    tracers.Update(0.01f);
    EXPECT_FALSE(tracers.records[far].active);
    tracers.Clear();
    for (int i = 0; i < 64; ++i) tracers.AddTracer({0, 0, 0}, {0, 0, -1000}, 1, 0, 0, false);
    EXPECT_EQ(tracers.AddTracer({9, 0, 0}, {0, 0, -1000}, 1, 0, 0, false), 0);
    EXPECT_EQ(tracers.records[0].firing.x, 9.0f);
}

}  // namespace

#include "platform/kit/frame.h"
#include "view/muzzle_flashes.h"

namespace
{

TEST(MuzzleFlashPool, ScalesStagesAndAFullPoolRefuses)
{
    EXPECT_FLOAT_EQ(MuzzleFlashController::ScaleFor(20), 10.0f);
    EXPECT_NEAR(MuzzleFlashController::ScaleFor(21), 6.0f, 1e-5f);
    // 7 and 20 are simply halved, but 21 gives 6 and not 10.5, so it needs its own case.
    EXPECT_FLOAT_EQ(MuzzleFlashController::ScaleFor(7), 3.5f);

    kit::Frame* frame = kit::FrameCreate();
    // The guard destroys the frame even if an ASSERT leaves the test early. The flash pool is
    // declared later and so goes first, while the frame still exists.
    hbtest::OnExit destroy([frame] { kit::FrameDestroy(frame); });
    kit::FrameGetMatrix(frame)->pos = {10, 2, 30};
    kit::FrameUpdate(frame);
    MuzzleFlashController flashes;
    EXPECT_EQ(flashes.AddFlashAtDistance(nullptr, 1, 7, true), -1);
    const kit::V3 point{0, 0, 0};
    EXPECT_EQ(flashes.AddFlashAtPoint(frame, nullptr, true, 7), -1);
    const int f = flashes.AddFlashAtDistance(frame, 0.5f, 20, true);
    // Index 0 also shows that the two refused calls above took no record.
    ASSERT_EQ(f, 0);
    const MuzzleFlashRecord& r = flashes.records[f];
    // at (0,0,1) from the identity frame: the flash sits half a unit along it and 0.05 up, scaled by 10.
    EXPECT_NEAR(r.placement.m[3][0], 10.0f, 1e-5f);
    EXPECT_NEAR(r.placement.m[3][1], 2.05f, 1e-5f);
    EXPECT_NEAR(r.placement.m[3][2], 30.5f, 1e-5f);
    // The sum is 10 only if one of the two parts carries the whole length, as after a turn by a
    // multiple of 90 degrees about the vertical; at 45 degrees it would be about 14.1.
    EXPECT_NEAR(std::fabs(r.placement.m[0][0]) + std::fabs(r.placement.m[0][2]), 10.0f, 1e-4f);

    // Not visible: stays, never advances.
    flashes.Update(1.0f);
    EXPECT_EQ(r.stage, 0);
    EXPECT_TRUE(r.active);
    flashes.records[f].pause = 0.0125f;
    flashes.records[f].visible = 1;
    flashes.Update(0.0f);
    EXPECT_EQ(r.stage, 0);
    // 1/15 is more than five pauses of 0.0125, yet the flash moves a single stage: an update does
    // not catch up on missed ones.
    flashes.Update(1.0f / 15);
    EXPECT_EQ(r.stage, 1);
    flashes.Update(1.0f / 15);
    EXPECT_FALSE(r.active);
    EXPECT_EQ(r.stage, 0);

    // The finished flash gave its record back, so filling starts at 0 again. Both add calls share
    // these 200 records.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(flashes.AddFlashAtPoint(frame, &point, true, 7), i);
    EXPECT_EQ(flashes.AddFlashAtPoint(frame, &point, true, 7), -1);
    EXPECT_EQ(flashes.AddFlashAtDistance(frame, 1, 7, true), -1);
    EXPECT_EQ(flashes.ActiveCount(), 200);
}

}  // namespace

#include "view/projectiles.h"

namespace
{

TEST(Projectiles, LaunchArcNumbersAndTheFlight)
{
    ProjectileController projectiles;
    const int p = projectiles.Launch(0, 8, 0, 0, 0, 20, 0, 0);
    const ProjectileRecord& r = projectiles.records[p];
    // Height 8 needs an upward speed of sqrt(2 * 9.8 * 8) = 12.522. Rising and falling take 2 *
    // 12.522 / 9.8 = 2.5555 s, and 20 / 2.5555 = 7.826 is the level speed.
    EXPECT_NEAR(r.velocity.y, 12.522f, 1e-3f);
    EXPECT_NEAR(r.flightTime, 2.5555f, 1e-3f);
    EXPECT_NEAR(r.velocity.x, 7.826f, 1e-3f);
    EXPECT_EQ(r.target.x, 20.0f);
    projectiles.Update(0.0f);
    EXPECT_EQ(r.position.x, 0.0f);
    float top = 0;
    while (r.active)
    {
        projectiles.Update(0.01f);
        top = std::max(top, r.position.y);
    }
    EXPECT_NEAR(top, 8.0f, 0.15f);
    // A step of 0.01 s covers about 0.078 along x, so the flight can end that far from the target;
    // the tolerance allows for it.
    EXPECT_NEAR(r.position.x, 20.0f, 0.1f);

    // A target 10 above: the top of the arc reaches it.
    const int q = projectiles.Launch(1, 8, 0, 0, 0, 0, 10, 0);
    // The requested height of 8 is below the target, so 10 is used instead: sqrt(196) = 14.
    EXPECT_NEAR(projectiles.records[q].velocity.y, std::sqrt(2 * 9.8f * 10), 1e-4f);
    // No arc and a target below: a short flight, never a division by zero.
    const int z = projectiles.Launch(2, 0, 0, 5, 0, 3, 0, 0);
    // Height 0 gives no upward speed and so no flight time to divide the distance by; the lower
    // limit on flight time keeps the level speed finite.
    EXPECT_TRUE(std::isfinite(projectiles.records[z].velocity.x));
    EXPECT_GE(projectiles.records[z].flightTime, ProjectileController::kMinFlightTime);

    projectiles.Clear();
    for (int i = 0; i < 200; ++i) ASSERT_EQ(projectiles.AddProjectile(0, 1.0f * i, 0, 0, 0, 0, 0, 5), i);
    EXPECT_EQ(projectiles.AddProjectile(1, 99, 0, 0, 0, 0, 0, 5), 0);
    EXPECT_EQ(projectiles.records[0].kind, 1);
}

}  // namespace
