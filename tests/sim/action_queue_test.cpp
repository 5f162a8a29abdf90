// Queue rules, turning, idle kinds and the countdown list.
#include <gtest/gtest.h>

#include "sim/action_queue.h"
#include "sim/soldier_tick.h"
#include "util/random.h"

namespace
{
int Filled(const action_queue& q)
{
    return q.filled();
}

// Keeps the shared random state as it was at construction and puts it back on leaving, so a test
// that seeds the generator does not change the draws of the tests after it.
struct rand_guard
{
    std::uint32_t state = HB_Util::GetRandState();
    ~rand_guard() { HB_Util::SetRandState(state); }
};

// Global because the timers take a plain function pointer, which can carry no state. Each test
// that counts sets it to 0 first.
int calls = 0;
void Count(int)
{
    ++calls;
}
}  // namespace

TEST(ActionQueue, QueueRules)
{
    action_queue q;
    // A trailing rest is overwritten by what comes next.
    q.queue(1, -1, 0, 0, false, false);
    // 21 takes the place of the 1 queued before it, so one entry is filled, not two.
    q.queue(21, -1, 0, 0, false, false);
    EXPECT_EQ(Filled(q), 1);
    EXPECT_EQ(q.entries[0].type, 21);
    // 2 and 12 are stored as 1 (and so are overwritten in turn).
    q.queue(12, -1, 0, 0, false, false);
    EXPECT_EQ(q.entries[1].type, 1);
    q.queue(2, -1, 5, 0, false, false);
    EXPECT_EQ(Filled(q), 2);
    // The duration shows that the 1 stored for 12 was replaced by the 1 stored for 2, not merely
    // left there.
    EXPECT_EQ(q.entries[1].duration, 5);
    // Eight filled: the ninth is dropped.
    q.clear();
    // 16 is not a rest, so each call fills an entry of its own.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(q.queue(16, -1, 0, 0, false, false));
    EXPECT_FALSE(q.queue(16, -1, 0, 0, false, false));
    EXPECT_EQ(Filled(q), 8);
    EXPECT_TRUE(q.entries[8].empty());
    // After surrender only death is taken; a crew member's queue is cleared.
    q.clear();
    EXPECT_FALSE(q.queue(21, -1, 0, 0, true, false));
    EXPECT_TRUE(q.queue(26, -1, 0, 0, true, false));
    // Refused, and the 26 queued just before goes too, which leaves nothing filled.
    EXPECT_FALSE(q.queue(21, -1, 0, 0, false, true));
    EXPECT_EQ(Filled(q), 0);
}

TEST(ActionQueue, FindAndHistory)
{
    action_queue q;
    // The entries are then 4, a -1 carrying the value 208, and 21. find() looks at types and
    // find_value() at values, hence 2 and 1 below.
    q.queue(4, -1, 0, 0, false, false);
    q.queue(-1, 208, 427, 0, false, false);
    q.queue(21, -1, 0, 0, false, false);
    EXPECT_EQ(q.find(21), 2);
    EXPECT_EQ(q.find(13), -1);
    EXPECT_EQ(q.find_value(208), 1);
    // Each pop moves the front entry to the head of the history and shifts older records back.
    // After two, 208 is record 0, 4 is record 1, and 21 has come to the front of the queue.
    q.pop();
    q.pop();
    EXPECT_EQ(q.find_in_history(208), 0);
    EXPECT_EQ(q.action_history[1].type, 4);
    EXPECT_EQ(q.find(21), 0);
    // The first of these pops takes the 21 and the other three find the queue empty, yet each
    // still shifts the history by one, which moves 208 from record 0 to 4.
    for (int i = 0; i < 4; ++i) q.pop();
    EXPECT_EQ(q.find_in_history(208), 4);  // the fifth record
    q.pop();
    EXPECT_EQ(q.find_in_history(208), -1);  // pushed out of the five records
}

TEST(Turning, PlansByKind)
{
    // ms is compared only for timed turns; the other kinds carry 0 there.
    struct row
    {
        const char* name;
        turn_input in;
        turn_plan::kind_t kind;
        int ms;
    };
    // With a heading of 0 the desired heading is also the angle to turn, before the short way
    // round is chosen. The other inputs are copies of this one with a few fields changed.
    turn_input man;
    man.heading = 0.0f;
    // Takes its input by value, so the shared inputs stay as they are from row to row.
    auto with = [](turn_input t, float desired)
    {
        t.desired = desired;
        return t;
    };
    turn_input vehicle = man;
    vehicle.kind = 2;
    vehicle.vehicle_turn_rate_deg = 30.0f;
    turn_input stopped = vehicle;
    stopped.vehicle_turn_rate_deg = 0.0f;
    turn_input gun = man;
    gun.kind = 1;
    gun.gun_half_turn_s = 2.0f;
    turn_input mg = man;
    mg.weapon_class = 5;
    turn_input bazooka = man;
    bazooka.weapon_class = 9;
    // Reason 21 is all that separates this input from the one that snaps.
    turn_input bazookaMoving = bazooka;
    bazookaMoving.reason = 21;
    turn_input turret = vehicle;
    turret.turret = true;
    turret.reason = 100;
    // Infantry times are angle / pi * 1000 + 300 ms: 0.4 rad gives 127 + 300 = 427. The gun takes
    // 2 s per half turn with nothing added, so 1 rad gives 636. The vehicle's 0.5236 rad is 30
    // degrees, one second at its rate.
    const row rows[] = {
        {"infantry snaps under pi/10", with(man, 0.3f), turn_plan::kSnap, 0},
        {"infantry 0.4 rad at 1 s per half turn", with(man, 0.4f), turn_plan::kTimed, 427},
        {"nothing under 0.01", with(man, 0.005f), turn_plan::kNone, 0},
        {"the short way round", with(man, 5.5f), turn_plan::kTimed,
         static_cast<int>((6.2831853 - 5.5) * 0.31831 * 1000.0 + 300.0)},
        {"vehicle under 1 degree", with(vehicle, 0.5f * 0.0174533f), turn_plan::kNone, 0},
        {"vehicle at 30 degrees/s", with(vehicle, 0.5236f), turn_plan::kTimed, 1000},
        {"vehicle with turn rate 0", with(stopped, 1.0f), turn_plan::kNone, 0},
        {"vehicle turret", with(turret, 1.0f), turn_plan::kTurret, 0},
        {"gun under pi/100", with(gun, 0.03f), turn_plan::kNone, 0},
        {"gun", with(gun, 1.0f), turn_plan::kTimed, 636},
        {"heavy MG snaps", with(mg, 2.0f), turn_plan::kSnap, 0},
        {"class 9 snaps", with(bazooka, 2.0f), turn_plan::kSnap, 0},
        {"class 9 turns in time to move", with(bazookaMoving, 2.0f), turn_plan::kTimed, 937},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        const turn_plan p = plan_turn(r.in);
        EXPECT_EQ(p.kind, r.kind);
        if (r.kind == turn_plan::kTimed)
        {
            // One millisecond is allowed for rounding: 2 rad works out at 936.6, where the row
            // says 937.
            EXPECT_NEAR(p.ms, r.ms, 1);
        }
    }
    // Left when the heading is above the desired one, the other way round past pi.
    EXPECT_TRUE(plan_turn(with(man, 5.5f)).turn_left);
    EXPECT_FALSE(plan_turn(with(man, 1.0f)).turn_left);
    turn_input left = man;
    left.heading = 1.0f;
    EXPECT_TRUE(plan_turn(with(left, 0.2f)).turn_left);
}

TEST(IdleBehaviour, KindsRunTheirStepsAndEnd)
{
    rand_guard guard;
    HB_Util::srand(5);
    init_idle_behaviours();
    idle_state s;
    // A fresh state counts as running kind 0, so asking for 0 again is refused.
    EXPECT_FALSE(s.request_idle(0, 0, 0, 0, 0));  // already running
    EXPECT_FALSE(s.request_idle(6, 0, 0, 0, 0));  // no such kind
    ASSERT_TRUE(s.request_idle(1, 0, 0, 0, 0));
    // request_idle only files the request; the kind changes here, at once because the delay is 0.
    EXPECT_TRUE(s.take_idle_request(100));
    EXPECT_EQ(s.idle_kind, 1);
    // Kind 1 looks sideways every 10 s for ever.
    int looks = 0;
    for (int t = 0; t < 1000; ++t)
        if (s.step_idle(100) == kIdleLookSideways) ++looks;
    // A 10 s step takes 101 ticks, so nine end by tick 909 and a tenth would need tick 1010.
    EXPECT_EQ(looks, 9);  // 100 s of 100 ms ticks, each 10 s step ends one tick late
    EXPECT_EQ(s.idle_kind, 1);
    // Kind 2 runs eight steps, then starts again as kind 2.
    idle_state two;
    ASSERT_TRUE(two.request_idle(2, 0, 0, 0, 0));
    two.take_idle_request(100);
    int shifts = 0;
    // The previous kind becomes 2 only when kind 2 follows itself, which marks the end of a full
    // round. The tick limit keeps a kind that never restarts from hanging the test.
    for (int t = 0; t < 100000 && !(two.previous_idle_kind == 2 && two.idle_step == 0); ++t)
        if (two.step_idle(100) == kIdleShiftPosition) ++shifts;
    // Steps 0, 2 and 5 are the ones that shift position.
    EXPECT_EQ(shifts, 3);
    EXPECT_EQ(two.idle_kind, 2);
    // Rows without steps end at once and never read past their table.
    for (int kind : {4, 5})
    {
        idle_state e;
        ASSERT_TRUE(e.request_idle(kind, 0, 0, 0, 0));
        e.take_idle_request(100);
        for (int t = 0; t < 50; ++t) EXPECT_EQ(e.step_idle(100), kIdleNoCallback);
        EXPECT_GE(e.idle_step, 0);
        EXPECT_LE(e.idle_step, 20);
    }
}

// A step lasts base + rand % r for r > 0, base + r / 2 + rand % |r| for r < 0
// (base plus or minus half the range), and exactly base for r = 0.
TEST(IdleBehaviour, StepDurationsFromTheTimetable)
{
    rand_guard guard;
    init_idle_behaviours();
    // A negative range is centred on the base: 10000 with -3000 gives 8500 to 11499.
    struct Step
    {
        int kind, step, base, range, callback;
    };
    const Step steps[] = {
        {1, 0, 10000, 0, kIdleLookSideways},      {1, 3, 10000, 0, kIdleLookSideways},
        {2, 0, 10000, -3000, kIdleShiftPosition}, {2, 1, 60000, -3000, kIdleNoCallback},
        {2, 2, 20000, -5000, kIdleShiftPosition}, {2, 3, 60000, -30000, kIdleNoCallback},
        {2, 4, 10000, -2000, kIdleNoCallback},    {2, 5, 10000, -2000, kIdleShiftPosition},
        {2, 6, 60000, -30000, kIdleNoCallback},   {2, 7, 10000, -2000, kIdleNoCallback},
        {3, 2, 60000, -30000, kIdleNothing},
    };
    for (const Step& st : steps)
        for (std::uint32_t seed : {1u, 77u, 123456u})
        {
            SCOPED_TRACE(std::to_string(st.kind) + "/" + std::to_string(st.step) + " seed " +
                         std::to_string(seed));
            HB_Util::srand(seed);
            // The generator is seeded alike again before load_step, so this draw predicts the one
            // that load_step makes.
            const int draw = HB_Util::rand();
            const int expected = st.range == 0 ? st.base : st.base + st.range / 2 + draw % -st.range;
            idle_state s;
            // Kind and step are set directly, so that any row can be loaded without running
            // through the ones before it.
            s.idle_kind = st.kind;
            s.idle_step = st.step;
            HB_Util::srand(seed);
            s.load_step();
            EXPECT_EQ(s.idle_remaining, expected);
            EXPECT_GE(s.idle_remaining, st.base - (-st.range) / 2);
            // The upper bound is exclusive. With range 0 the duration equals the base, so 1 is
            // added to let it through.
            EXPECT_LT(s.idle_remaining, st.base + (-st.range) / 2 + (st.range == 0 ? 1 : 0));
            EXPECT_EQ(s.idle_callback, st.callback);
        }
    // A positive range only adds.
    idle_behaviour[4].step_count = 1;
    idle_behaviour[4].steps[0] = {5000, 400, kIdleNoCallback};
    HB_Util::srand(9);
    const int draw = HB_Util::rand();
    idle_state p;
    p.idle_kind = 4;
    p.idle_step = 0;
    HB_Util::srand(9);
    p.load_step();
    EXPECT_EQ(p.idle_remaining, 5000 + draw % 400);
    init_idle_behaviours();
}

TEST(IdleBehaviour, ARequestWaitsForItsDelay)
{
    idle_state s;
    // The delay is tested before the tick is taken off it: the calls find 250, 150 and 50 ms and
    // then -50, so only the fourth starts the kind.
    ASSERT_TRUE(s.request_idle(3, 250, 1, 2, 3));
    EXPECT_FALSE(s.take_idle_request(100));
    EXPECT_FALSE(s.take_idle_request(100));
    EXPECT_FALSE(s.take_idle_request(100));
    EXPECT_TRUE(s.take_idle_request(100));
    EXPECT_EQ(s.idle_kind, 3);
    // A kind of -1 marks the request's place as free again.
    EXPECT_EQ(s.idle_requests[0].kind, -1);
    // One millisecond still waits one tick.
    idle_state one;
    ASSERT_TRUE(one.request_idle(1, 1, 0, 0, 0));
    EXPECT_FALSE(one.take_idle_request(100));
    EXPECT_TRUE(one.take_idle_request(100));
    // Kind 3 is running, so 1 and 2 are never refused as already running, and the eleventh request
    // can fail only for want of room.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(s.request_idle(i % 2 ? 1 : 2, 0, 0, 0, 0));
    EXPECT_FALSE(s.request_idle(1, 0, 0, 0, 0));  // all ten taken: dropped
}

TEST(CountdownTimers, TheBlockOwnerRefreshRunsOncePerPeriodAfterRepeatedSetUps)
{
    calls = 0;
    // Repeated battle set-ups leave one repeating timer.
    for (int i = 0; i < 25; ++i) reset_countdown_timers_for_battle(&Count);
    EXPECT_EQ(countdown_timers.in_use, 1);
    for (int t = 0; t < 200; ++t) update_countdown_timers(100);  // 20 s
    // 9 or 10 calls in 20 s fit a period of about 2 s; 25 timers left running side by side would
    // give far more.
    EXPECT_GE(calls, 9);
    EXPECT_LE(calls, 10);
    clear_countdown_timers();
    EXPECT_EQ(countdown_timers.in_use, 0);
}

TEST(CountdownTimers, SlotsAndOneShots)
{
    calls = 0;
    clear_countdown_timers();
    init_timer_templates(&Count);
    // A period of 50 ms, the callback, and false for a timer that does not repeat.
    countdown_timers.templates[7] = {50, &Count, false};
    // The result is the slot taken, or -1 when the number names no template.
    EXPECT_EQ(add_countdown_timer(7), 0);
    EXPECT_EQ(add_countdown_timer(-1), -1);
    EXPECT_EQ(add_countdown_timer(300), -1);
    // 60 ms is past the 50 ms period, so the timer fires once and its slot is freed, with id -1.
    update_countdown_timers(60);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(countdown_timers.in_use, 0);
    EXPECT_EQ(countdown_timers.slots[0].id, -1);
    // With all 20 in use, slot 0 is reused and the count stays.
    for (int i = 0; i < 20; ++i) add_countdown_timer(0);
    EXPECT_EQ(countdown_timers.in_use, 20);
    EXPECT_EQ(add_countdown_timer(7), 0);
    EXPECT_EQ(countdown_timers.in_use, 20);
    clear_countdown_timers();
}

TEST(EngineSound, PairsByGroupType)
{
    // In these cases true gives the even number of a pair and false the odd one: types 8 and 9
    // fall on 606 and 607, types 11 and 0 on 604 and 605.
    EXPECT_EQ(engine_sound_number(8, true), 606);
    EXPECT_EQ(engine_sound_number(9, false), 607);
    EXPECT_EQ(engine_sound_number(11, true), 604);
    EXPECT_EQ(engine_sound_number(0, false), 605);
}
