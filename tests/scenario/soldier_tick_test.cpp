// The action state machine on a lone soldier (no battle, no path grid).
#include <gtest/gtest.h>

#include "env/world/collision.h"
#include "scenario/data_bases.h"
#include "scenario/soldier.h"
#include "sim/action_queue.h"
#include "sim/soldier_tick.h"

namespace
{
soldier Man()
{
    soldier s;
    s.kind = SOLDIER_MAN;
    s.life_state = 1;
    s.condition = 1;
    s.action = 1;
    s.stance = 1;
    return s;
}
}  // namespace

TEST(SoldierActions, AValueOnlyEntryPlaysAtOnceAndDelaysTheNext)
{
    soldier s = Man();
    s.queue_action(-1, 210, -750, 0);
    s.queue_action(16, -1, 0, 0);
    s.run_actions(100);
    EXPECT_TRUE(s.anim.override_active);
    EXPECT_EQ(s.anim.override_code, 210);
    EXPECT_EQ(s.actions.entries[0].type, 16);
    EXPECT_EQ(s.actions.entries[0].extra_wait, 750);
    int ticks = 0;
    while (s.action != 16 && ticks < 100)
    {
        s.run_actions(100);
        ++ticks;
    }
    EXPECT_EQ(ticks, 9);  // eight ticks wait out the 750 ms, the ninth takes the entry
    EXPECT_FALSE(s.anim.override_active);
    EXPECT_EQ(s.previous_action, 1);
    EXPECT_EQ(s.find_in_history(210), 1);
}

TEST(SoldierActions, ATurnRunsForItsTimeThenTakesTheExactHeading)
{
    struct restore
    {
        std::array<float, 3> saved = stance_turn_seconds;
        ~restore() { stance_turn_seconds = saved; }
    } guard;
    stance_turn_seconds = {1.0f, 1.0f, 1.0f};
    soldier s = Man();
    s.turn_towards({s.position.x + 1.0f, 0.0f, s.position.z}, 0);  // east: pi/2
    ASSERT_EQ(s.actions.entries[0].type, 4);
    EXPECT_EQ(s.actions.entries[1].value, 208);
    EXPECT_EQ(s.actions.entries[1].duration, 800);  // pi/2 / pi x 1 s + 300 ms
    s.run_actions(100);
    EXPECT_EQ(s.action, 4);
    int ticks = 0;
    while (s.action == 4 && ticks < 100)
    {
        s.run_actions(100);
        ++ticks;
    }
    EXPECT_EQ(ticks, 9);
    EXPECT_EQ(s.action, 1);
    EXPECT_NEAR(s.heading, 1.5707963f, 1e-5f);
}

TEST(SoldierActions, AMoveThatCannotBePlannedRetriesEveryThreeSeconds)
{
    soldier s = Man();
    s.destination = {40.0f, 0.0f, 40.0f};
    s.queue_action(21, -1, 0, 0);
    s.run_actions(100);
    EXPECT_EQ(s.action, 1);
    EXPECT_EQ(s.move_retries, 1);
    ASSERT_EQ(s.actions.entries[0].type, 21);
    EXPECT_EQ(s.actions.entries[0].duration, 3000);
    for (int t = 0; t < 30; ++t) s.run_actions(100);
    EXPECT_EQ(s.move_retries, 1);
    s.run_actions(100);
    EXPECT_EQ(s.move_retries, 2);
    EXPECT_EQ(s.actions.entries[0].duration, 3000);
}

TEST(SoldierActions, FinalActionsAndUnknownCodes)
{
    soldier s = Man();
    s.queue_action(14, -1, 0, 0);
    s.run_actions(100);
    EXPECT_EQ(s.action, 14);
    s.queue_action(16, -1, 0, 0);
    s.run_actions(100);
    EXPECT_EQ(s.action, 14);  // a surrendered unit only leaves for death
    s.actions.clear();
    s.queue_action(26, -1, 0, 0);
    s.run_actions(100);
    EXPECT_EQ(s.action, 26);
    soldier t = Man();
    t.queue_action(9, -1, 0, 0);
    t.run_actions(100);
    EXPECT_EQ(t.action, 1);
    EXPECT_EQ(t.actions.filled(), 0);  // removed without a change
}

TEST(SoldierActions, StanceChanges)
{
    soldier s = Man();
    EXPECT_TRUE(s.anim.set_stance(s, 2));
    EXPECT_EQ(s.actions.entries[0].type, -1);
    EXPECT_EQ(s.actions.entries[0].value, 210);
    EXPECT_EQ(s.actions.entries[0].duration, -750);
    EXPECT_EQ(s.actions.entries[1].type, 1);
    // Heavy machine-gun crews (classes 5, 7, 11, 12) stay crouched; the classes between lie down.
    for (const int cls : {5, 7, 11, 12})
    {
        soldier mg = Man();
        mg.anim_weapon_class = cls;
        EXPECT_FALSE(mg.anim.set_stance(mg, 2)) << cls;
        EXPECT_FALSE(mg.anim.set_stance(mg, 0)) << cls;
        EXPECT_EQ(mg.actions.filled(), 0) << cls;
    }
    for (const int cls : {4, 6, 8, 10})
    {
        soldier light = Man();
        light.anim_weapon_class = cls;
        EXPECT_TRUE(light.anim.set_stance(light, 0)) << cls;
    }
    // Guns and vehicles have no stances: nothing changes and no transition is queued.
    for (const soldier_kind k : {SOLDIER_GUN, SOLDIER_VEHICLE})
    {
        soldier v = Man();
        v.kind = k;
        const int before = v.stance;
        EXPECT_FALSE(v.anim.set_stance(v, before == 0 ? 2 : 0)) << k;
        EXPECT_EQ(v.stance, before) << k;
        EXPECT_EQ(v.actions.filled(), 0) << k;
    }
    // A call that changes nothing leaves no stance change pending.
    s.anim.stance_target = 2;
    EXPECT_FALSE(s.anim.set_stance(s, s.stance));
    EXPECT_EQ(s.anim.stance_target, -1);
}

// The turn on the spot runs after the tick's distance, so a gun whose turn ends this tick
// stands still in it: the end of the turn is not undone by the gun's animation speed.
TEST(SoldierMovement, AGunEndingItsTurnStopsItsAnimationThatTick)
{
    soldier gun;
    gun.kind = SOLDIER_GUN;
    gun.life_state = 1;
    gun.action = 4;
    gun.heading = 1.0f;
    gun.desired_heading = 1.01f;
    gun.anim.current_code = 1;
    gun.anim.length = 10.0f;
    gun.move_along_route(100);
    EXPECT_FLOAT_EQ(gun.heading, 1.01f);
    EXPECT_EQ(gun.anim.animation_speed, 0.0f);
    EXPECT_EQ(gun.anim.time, 0.0f);
    // Still turning: the animation runs.
    gun.desired_heading = 2.0f;
    gun.move_along_route(100);
    EXPECT_GT(gun.anim.time, 0.0f);
}

// A gun moves only while it plays a walking animation, at its stance's speed.
TEST(SoldierMovement, AGunsSpeedFollowsItsStance)
{
    const struct
    {
        int stance;
        std::int32_t code;
        float speed, playback;
    } cases[] = {
        {2, 2, 1.5f, 1.5f},      {1, 15, 0.962f, 0.962f}, {0, 19, 0.203f, 0.203f},
        {0, 25, 0.203f, 0.203f}, {2, 1, 0.0f, 1.0f},  // not walking: no speed, the animation at its own pace
    };
    for (const auto& c : cases)
    {
        soldier gun;
        gun.kind = SOLDIER_GUN;
        gun.stance = c.stance;
        gun.anim.current_code = c.code;
        gun.move_distance(0.1f);
        EXPECT_FLOAT_EQ(gun.anim.terrain_speed, c.speed) << "stance " << c.stance << ", code " << c.code;
        EXPECT_FLOAT_EQ(gun.anim.animation_speed, c.playback) << "stance " << c.stance << ", code " << c.code;
    }
}

TEST(SoldierMovement, AVehicleKeepsItsDistancePerCycleToItself)
{
    const bool had = animation_data_base != nullptr;
    if (!had) create_data_base_tables();
    anim_record& shared = animation_data_base->records[8002];
    const anim_record saved = shared;
    shared.set_real(anim_record::kDistance, 0.5f);
    soldier v;
    v.kind = SOLDIER_VEHICLE;
    v.anim.current_animation = 8002;
    v.anim.distance_per_cycle = 0.5f;
    v.anim.terrain_speed = 0.5f;
    v.route.spline.reset(kit::SplineCreate({{0, 0, 0}, {10, 0, 0}}));
    v.route.length = 10.0f;
    const float d = v.move_distance(0.1f);
    EXPECT_GT(d, 0.0f);
    // From standing, a tenth of a second at the unscaled acceleration: 0.1 x 0.7083.
    EXPECT_NEAR(v.vehicle_speed, 0.07083f, 1e-6f);
    EXPECT_FLOAT_EQ(v.anim.distance_per_cycle, 2.021f);
    EXPECT_FLOAT_EQ(animation_data_base->records[8002].real(anim_record::kDistance), 0.5f);
    shared = saved;
    if (!had) free_data_base_tables();
}

namespace
{
// A wall across the way: every segment that crosses z = -2 hits it there.
class test_wall final : public Collideable
{
public:
    test_wall() : Collideable(CollisionType::Divider) {}
    bool FindAgainstLine(const kit::V3& a, const kit::V3& b) override
    {
        if ((a.z + 2.0f) * (b.z + 2.0f) > 0.0f) return false;
        const float t = (-2.0f - a.z) / (b.z - a.z);
        HitList.Add(this, {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, -2.0f});
        return true;
    }
    bool IntersectsLine(const kit::V3& a, const kit::V3& b) override
    {
        return (a.z + 2.0f) * (b.z + 2.0f) <= 0.0f;
    }
    void UpdateBounds() override {}
};
}  // namespace

TEST(SoldierMovement, AWallTwoUnitsAheadIsVaultedOnce)
{
    soldier s = Man();  // crouching, heading 0: forward is -z
    const bool low[2] = {false, true};
    {
        const bool none[2] = {false, false};
        test_wall wall;
        EXPECT_FALSE(s.try_vault(none));  // no low obstacle on the route
        EXPECT_TRUE(s.try_vault(low));
        EXPECT_EQ(s.stance, 2);
        EXPECT_EQ(s.anim.insert_request, 53);
        EXPECT_EQ(s.actions.entries[0].value, 206);
        EXPECT_EQ(s.actions.entries[0].duration, -10);
        s.run_actions(100);
        EXPECT_EQ(s.find_in_history(206), 0);
        EXPECT_FALSE(s.try_vault(low));  // not while the vault is in the history
        EXPECT_EQ(s.actions.filled(), 0);
    }
    // Without the wall nothing is hit.
    soldier t = Man();
    EXPECT_FALSE(t.try_vault(low));
    EXPECT_EQ(t.stance, 1);
}
