// The shots of a burst in a running battle: each waits for its own fire action
// (the aim time it was queued with) and plays its own animation, whose end
// resolves it. A man's second grenade, his rifle's, machine gun's or
// submachine gun's next round, each blow of a close-combat burst and a tank
// gun's next round come that long after the last one, never on the next turns.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "demodata/headless_battle.h"
#include "scenario/data_bases.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/vehicle.h"
#include "support/test_env.h"
#include "util/stopwatch.h"

namespace
{
constexpr int kTickMs = 67;

const ::weapon_row* SlotRow(const soldier& s, int slot)
{
    return Weapon_data_base ? Weapon_data_base->at(s.weapon_row(slot)) : nullptr;
}

int SlotKey(const soldier& s, int slot)
{
    const ::weapon_row* row = SlotRow(s, slot);
    return row ? row->word[::weapon_row::kKey] : -1;
}

soldier* Find(const std::function<bool(const soldier&)>& fits)
{
    for (int i = 0; i < current_scenario->soldier_count; ++i)
        if (soldier* s = get_soldier(i); s && s->is_fit() && fits(*s)) return s;
    return nullptr;
}

soldier* ManWith(int side, const std::vector<int>& keys)
{
    return Find(
        [&](const soldier& s)
        {
            if ((side >= 0 && s.side != side) || !s.is_man() || s.crew_role != 0) return false;
            for (int key : keys)
                if (SlotKey(s, 0) == key) return true;
            return false;
        });
}

// A crewman who serves his tank's main gun.
soldier* MainGunner(int side)
{
    return Find(
        [&](const soldier& s)
        {
            if (s.side != side || s.crew_role != 1 || !s.vehicle_unit ||
                s.vehicle_unit->kind != SOLDIER_VEHICLE)
                return false;
            const weapon_instance* w = get_weapon_instance(s.carried_weapons[0]);
            const vehicle* v = s.get_vehicle();
            return w && v && w->mount_index == 0 && w->mount_kind == v->row.word[vehicle_row::kMainMountKind];
        });
}

// The man stands still and alone: no route, no queued action, no idle behaviour.
void Settle(soldier& s)
{
    s.clear_actions();
    s.clear_path();
    s.clear_idle_requests();
    s.idle.idle_kind = 0;
}

// A burst of `burst` rounds from `slot` at a point 20 units ahead, with the fire action of
// its first round queued as fire control queues it.
void StartAreaBurst(soldier& s, int slot, int type, int burst)
{
    const world_point point{s.position.x + 20.0f, s.position.y, s.position.z};
    s.fire.reset_target();
    s.fire.set_target(s, nullptr, point);
    s.fire.weapon_slot = s.fire.chosen_slot = slot;
    s.fire.ammunition_type = s.fire.chosen_type = type;
    const ::weapon_row* row = SlotRow(s, slot);
    s.fire.weapon_kind = row ? row->word[::weapon_row::kKind] : 0;
    s.fire.area_fire = 1;
    s.fire.engaged = true;
    s.fire.burst = burst;
    s.fire.shots_fired = 0;
    s.queue_fire();
}

// A close-combat burst of six blows at an enemy four units off. Neither man can land a blow
// (no close-combat skill), and the other does not strike back, so the burst runs its length.
void StartFight(soldier& s)
{
    soldier* them =
        Find([&](const soldier& o) { return o.side != s.side && o.is_man() && o.crew_role == 0; });
    ASSERT_NE(them, nullptr);
    Settle(*them);
    them->set_pose({s.position.x + 4.0f, s.position.y, s.position.z}, them->heading);
    them->close_assault[0] = true;
    them->facts.word[soldier_facts::kFirstSkill] = 0;
    s.facts.word[soldier_facts::kFirstSkill] = 0;
    s.fire.reset_target();
    s.fire.target_slot = them->slot;
    s.fire.engaged = true;
    s.fire.weapon_slot = 4;
    s.fire.burst = 6;
    s.fire.shots_fired = 0;
    ASSERT_TRUE(s.close_to_melee(true));
}

int LoadedType(const soldier& s, int slot)
{
    const weapon_instance* w = get_weapon_instance(s.carried_weapons[slot]);
    return w && w->loaded_type >= 0 ? w->loaded_type : 0;
}

struct Shot
{
    std::int32_t at = 0;         // game ms
    std::int32_t queuedAt = 0;   // when its fire action was queued
    std::int32_t wait = 0;       // the wait it was queued with
    std::int32_t animation = 0;  // ms of the animation that ended in it (men only)
};

struct Burst
{
    std::vector<Shot> shots;
    bool over = false;
    std::int32_t heldAfter = 0;  // ms the man stayed in the fire action after the burst ended
};

// Ticks until the burst is over (or a minute has gone), noting each shot and the fire action
// it waited for. A shot counts once in shots_fired (the last one ends the burst instead).
Burst Play(demodata::HeadlessBattle& battle, soldier& s, int fireAction)
{
    Burst b;
    soldier& pace = (s.crew_role == 1 && s.vehicle_unit) ? *s.vehicle_unit : s;
    auto queuedWait = [&]() -> std::int32_t
    {
        const int i = pace.find_action(fireAction);
        if (i < 0) return -1;
        const action_entry& e = pace.actions.entries[i];
        return e.duration + e.extra_wait;
    };
    Shot next;
    next.queuedAt = HB_Util::GameClockNow();
    next.wait = queuedWait();
    bool waiting = next.wait >= 0;
    int fired = s.fire.shots_fired;
    bool engaged = s.fire.engaged;
    const std::int32_t start = HB_Util::GameClockNow();
    while (HB_Util::GameClockNow() - start < 60000)
    {
        battle.Tick();
        const std::int32_t now = HB_Util::GameClockNow();
        const bool shot = s.fire.shots_fired > fired || (engaged && !s.fire.engaged);
        if (shot)
        {
            next.at = now;
            next.animation = static_cast<std::int32_t>(s.anim.length * 1000.0f);
            b.shots.push_back(next);
            next = Shot{};
            waiting = false;
        }
        fired = s.fire.shots_fired;
        engaged = s.fire.engaged;
        if (!engaged)
        {
            b.over = true;
            const std::int32_t end = HB_Util::GameClockNow();
            while (pace.action == fireAction && HB_Util::GameClockNow() - end < 5000) battle.Tick();
            b.heldAfter = HB_Util::GameClockNow() - end;
            break;
        }
        if (!waiting)
            if (const std::int32_t w = queuedWait(); w >= 0)
            {
                next.queuedAt = now;
                next.wait = w;
                waiting = true;
            }
    }
    return b;
}
}  // namespace

TEST(Bursts, EachShotWaitsForItsFireActionAndPlaysItsOwnAnimation)
{
    struct Case
    {
        const char* what;
        int side;
        std::function<soldier*()> shooter;
        std::function<void(soldier&)> start;
        int fireAction;
        int shots;
        bool animationEnds;  // the animation's end resolves the shot (a tank's gun fires on a key frame)
        std::int32_t restAfter = 0;  // the rest queued after the last round
    };
    const std::vector<Case> cases = {
        {"an American's two grenades", 0, [] { return ManWith(0, {1002}); },
         [](soldier& s) { StartAreaBurst(s, 3, 1, 2); }, 13, 2, true},
        {"a German's two grenades", 1, [] { return ManWith(1, {12002}); },
         [](soldier& s) { StartAreaBurst(s, 3, 1, 2); }, 13, 2, true},
        {"a rifle", 0, [] { return ManWith(0, {1002}); },
         [](soldier& s) { StartAreaBurst(s, 0, LoadedType(s, 0), 4); }, 13, 4, true},
        {"a German machine gun", 1, [] { return ManWith(1, {12003}); },
         [](soldier& s) { StartAreaBurst(s, 0, LoadedType(s, 0), 5); }, 13, 5, true},
        {"an American machine gun", 0, [] { return ManWith(0, {1006}); },
         [](soldier& s) { StartAreaBurst(s, 0, LoadedType(s, 0), 3); }, 13, 3, true},
        {"close-combat blows", 0, [] { return ManWith(0, {1002}); }, [](soldier& s) { StartFight(s); }, 23, 6,
         true, 1200},
        {"tank gun", 1, [] { return MainGunner(1); },
         [](soldier& s)
         {
             ASSERT_TRUE(s.fire_at_location({s.position.x + 60.0f, s.position.y, s.position.z}, false, true));
             s.fire.burst = 3;
         },
         13, 3, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        hbtest::TempWorkDir dir;
        demodata::HeadlessBattle battle(dir.Path() / "b", 1);
        ASSERT_TRUE(battle.ok());
        for (int i = 0; i < 20; ++i) battle.Tick();
        soldier* s = c.shooter();
        ASSERT_NE(s, nullptr) << "no such man in the battle";
        Settle(s->crew_role == 1 && s->vehicle_unit ? *s->vehicle_unit : *s);
        s->fire_delay = -1;
        c.start(*s);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(s->fire.engaged);
        const int slot = s->fire.weapon_slot, type = s->fire.ammunition_type;
        const int roundsBefore = s->rounds_available(slot, type);
        const Burst b = Play(battle, *s, c.fireAction);
        EXPECT_TRUE(b.over) << "the burst never ended";
        // The rest that closes a burst is not cut short: its last animation, held in its last
        // pose, ends the burst once.
        EXPECT_GE(b.heldAfter, c.restAfter - kTickMs);
        EXPECT_EQ(static_cast<int>(b.shots.size()), c.shots);
        if (s->crew_role == 0 && slot <= 3)
        {
            const ::weapon_row* row = SlotRow(*s, slot);
            const int perShot = slot <= 2 && row ? std::max(1, row->word[::weapon_row::kRoundsPerShot]) : 1;
            EXPECT_EQ(s->rounds_available(slot, type),
                      roundsBefore - static_cast<int>(b.shots.size()) * perShot);
        }
        for (std::size_t k = 0; k < b.shots.size(); ++k)
        {
            const Shot& shot = b.shots[k];
            SCOPED_TRACE(testing::Message() << "round " << k + 1);
            // Every round after the first had a fire action of its own, queued with the aim time.
            ASSERT_GE(shot.wait, 0) << "no fire action was queued for it";
            if (k > 0)
            {
                EXPECT_GT(shot.wait, 0);
                EXPECT_GE(shot.queuedAt, b.shots[k - 1].at);
            }
            // It came no sooner than its wait (and its own animation, where its end fires it).
            const std::int32_t least = shot.wait + (c.animationEnds ? shot.animation : 0);
            EXPECT_GE(shot.at - shot.queuedAt, least - 1);
            if (k > 0)
            {
                EXPECT_GE(shot.at - b.shots[k - 1].at, kTickMs * 10) << "on the turns after the last one";
            }
        }
    }
}
