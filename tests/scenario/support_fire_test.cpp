// Support fire: counters and the kind an order uses, the strikes each order
// schedules, the queue's order of firing, refusals and the unit a shot hits.
// The battlefield, smoke and impacts are recorded through the hooks, the sounds
// and speech from the battle's presentation list.
#include "scenario/support_fire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Net/orders.h"
#include "battle_fixture.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/soldier.h"
#include "sim/presentation.h"
#include "sim/terrain_grid.h"
#include "sim/test_world.h"
#include "support/guards.h"
#include "util/archive.h"
#include "util/grid_bounds.h"
#include "util/random.h"
#include "util/stopwatch.h"

namespace
{
// One call of the impact hook as it arrived. unit is nullptr when no man or vehicle was in reach
// of the shot.
struct Hit
{
    std::int32_t row, ammo;
    world_point at;
    soldier* unit;
};
// The hook lambdas capture nothing, so what they record has to live at namespace scope. Both lists
// outlive a test, which is why SetUp empties them.
std::vector<world_point> smoke;
std::vector<Hit> hits;
std::int32_t gameNow = 0;

// Registered as the game clock, so a test moves time by assigning gameNow and nothing here depends
// on real time.
std::int32_t Now()
{
    return gameNow;
}

// The four hooks in order: the battlefield test, the ground height, the smoke and the impact. The
// battlefield is a square from 0 up to but not including 500; comparisons with NaN are false, so a
// NaN coordinate counts as outside. The height is a constant 2, which lets a test tell a point put
// on the ground from the 0 it was ordered with.
const support_fire_hooks kRecorders{
    [](const world_point& p) { return p.x >= 0.0f && p.z >= 0.0f && p.x < 500.0f && p.z < 500.0f; },
    [](float, float) { return 2.0f; },
    [](const world_point& p) { smoke.push_back(p); },
    [](std::int32_t row, std::int32_t ammo, const world_point& p, soldier* u) {
        hits.push_back({row, ammo, p, u});
    },
};

// Swaps in a test clock, the recording hooks and a roster of two players, player 0 on side 0 and
// player 1 on side 1. TearDown undoes these steps in the reverse order, with the base class last,
// so the clock and the hooks never stay behind for another test.
class SupportFire : public BattleTest
{
protected:
    void SetUp() override
    {
        BattleTest::SetUp();
        battle_presentation().clear();
        smoke.clear();
        hits.clear();
        gameNow = 0;
        HB_Util::SetGameClockSource(&Now);
        previous_ = set_support_fire_hooks(&kRecorders);
        ASSERT_NE(SAI::current_player_manager, nullptr);
        SAI::current_player_manager->ClearPlayers();
        SAI::current_player_manager->CreateDefaultPlayers();
        SAI::current_player_manager->SetPlayerSide(0, 0);
        SAI::current_player_manager->SetPlayerSide(1, 1);
    }
    void TearDown() override
    {
        SAI::current_player_manager->ClearPlayers();
        set_support_fire_hooks(previous_);
        HB_Util::SetGameClockSource(nullptr);
        BattleTest::TearDown();
    }
    static scenario& S() { return *current_scenario; }
    // Writes the whole row of counters, filling kinds past the end of the list with 0. {0, 2}
    // therefore means two of kind 1 and none of the rest, and nothing is left over from an earlier
    // case.
    static void Counts(int player, std::vector<std::int32_t> counts)
    {
        for (int k = 0; k < scenario::kSupportKinds; ++k)
            S().support_counts[player][k] =
                k < static_cast<int>(counts.size()) ? counts[static_cast<std::size_t>(k)] : 0;
    }
    // The order's own kind stays SUPPORT_ARTILLERY even in the air and naval tests, where the
    // method called decides the strike. The height is 0, so a shot at height 2 must have gone
    // through the ground hook.
    static HB_Net::OrderSupport Order(int player, float x = 200.0f, float z = 200.0f)
    {
        return HB_Net::OrderSupport(player, HB_Net::SUPPORT_ARTILLERY, false, x, 0.0f, z);
    }
    // The queued entries, smallest delay first.
    static std::vector<AISupportFireC> Drain()
    {
        std::vector<AISupportFireC> out;
        // Popping is the way to see the entries in firing order, so a copy is emptied. The
        // scenario's queue stays whole, and a test can call Drain and then Shots on the same
        // orders.
        AISupportFireQueueC copy = S().support_queue;
        while (!copy.empty())
        {
            out.push_back(copy.top());
            copy.pop();
        }
        return out;
    }
    // A sound number of 0 or more marks speech or a sound effect, and the rest are shots.
    // remove_if keeps the order of what stays, so the result still runs from the smallest delay
    // up.
    static std::vector<AISupportFireC> Shots()
    {
        std::vector<AISupportFireC> v = Drain();
        v.erase(std::remove_if(v.begin(), v.end(), [](const AISupportFireC& e) { return e.sound >= 0; }),
                v.end());
        return v;
    }
    // Creates a soldier from key 1000 and then overwrites its kind, so a vehicle made here is a
    // plain unit record with another kind. The position is written directly and not through
    // set_pose.
    soldier& Unit(int kind, world_point at, int condition = 1)
    {
        const int slot = S().new_soldier(1000, false);
        soldier& s = *soldier_slots[static_cast<std::size_t>(slot)];
        s.kind = kind;
        s.position = at;
        s.condition = condition;
        return s;
    }

    // What set_support_fire_hooks returned in SetUp: the hooks that were in force before, handed
    // back in TearDown.
    const support_fire_hooks* previous_ = nullptr;
};

// The expected columns run artillery, air, naval, while naval kind 4 sits before air kinds 5 to 8
// in the counters. For {0, 2, 0, 0, 1, 1}, kind 0 is empty so artillery is 1, air is 5 and naval
// is 4. -1 means no kind can be used, and the has_ functions must agree with it.
TEST_F(SupportFire, TheKindAnOrderUsesFollowsTheCounters)
{
    struct Case
    {
        const char* what;
        std::vector<std::int32_t> counts;
        int artillery, air, naval;
    } cases[] = {
        {"none", {}, -1, -1, -1},
        {"the first kind needs a count above 0", {0, 2, 0, 0, 1, 1}, 1, 5, 4},
        {"a further kind needs a count not 0", {0, 0, -1, 0, 0, 0, 0, 0, 0}, 2, -1, -1},
        {"the first air kind at -1 is none", {0, 0, 0, 0, 0, -1, 0, 0, 0}, -1, -1, -1},
        {"first kinds before the others", {3, 1, 0, 0, 0, 2, 0, 0, 4}, 0, 5, -1},
        {"the last air kind", {0, 0, 0, 0, 0, 0, 0, 0, 1}, -1, 8, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Counts(0, c.counts);
        EXPECT_EQ(S().artillery_kind(0), c.artillery);
        EXPECT_EQ(S().air_kind(0), c.air);
        EXPECT_EQ(S().naval_kind(0), c.naval);
        EXPECT_EQ(S().has_artillery(0), c.artillery >= 0);
        EXPECT_EQ(S().has_air_support(0), c.air >= 0);
        EXPECT_EQ(S().has_naval_support(0), c.naval >= 0);
    }
    Counts(0, {0, 2});
    // Takes one from the kind that artillery_kind picks: kind 0 is empty, so kind 1 goes from 2 to
    // 1.
    S().use_artillery(0);
    EXPECT_EQ(S().support_count(0, 1), 1);
    // Indices from outside: players past the roster or past the two rows, kinds past 8.
    for (int player : {-1, 2, 3})
    {
        EXPECT_EQ(S().support_count(player, 1), -1);
        EXPECT_EQ(S().artillery_kind(player), -1);
        S().decrement_support(player, 1);
        S().use_air_support(player);
    }
    EXPECT_EQ(S().support_count(0, 9), -1);
    EXPECT_EQ(S().support_count(0, -1), -1);
    // Still 1, so the calls with bad player numbers in the loop wrote nothing into player 0's
    // counters.
    EXPECT_EQ(S().support_count(0, 1), 1);
}

// Both players order the same strike at the same point. Only the weapon differs by player, key
// 1041 against 12076, and the speech entry carries the side of the player who ordered.
TEST_F(SupportFire, ArtilleryMarksTheTargetAndQueuesItsSalvos)
{
    Counts(0, {0, 2});
    Counts(1, {0, 2});
    for (int player : {0, 1})
    {
        SCOPED_TRACE(player);
        // Orders add to one shared queue, so without the clearing the second player's entries
        // would mix with the first player's.
        S().support_queue.clear();
        smoke.clear();
        ASSERT_TRUE(S().order_artillery(Order(player)));
        EXPECT_EQ(S().support_count(player, 1), 1);
        ASSERT_EQ(smoke.size(), 1u);
        EXPECT_EQ(smoke[0].x, 200.0f);
        const std::vector<AISupportFireC> all = Drain();
        const auto speechEntry =
            std::find_if(all.begin(), all.end(), [](const auto& e) { return e.sound >= 0; });
        ASSERT_NE(speechEntry, all.end());
        EXPECT_EQ(speechEntry->sound, 27);
        EXPECT_EQ(speechEntry->delay, 5000u);
        EXPECT_EQ(speechEntry->side, player);
        const std::vector<AISupportFireC> shots = Shots();
        // A strike is 3 to 5 salvos of four shots, hence a multiple of 4 between 12 and 20.
        ASSERT_EQ(shots.size() % 4, 0u);
        ASSERT_GE(shots.size(), 12u);
        ASSERT_LE(shots.size(), 20u);
        for (const AISupportFireC& e : shots)
        {
            EXPECT_EQ(e.weapon_row, find_weapon_row(player == 0 ? 1041 : 12076));
            EXPECT_EQ(e.ammo_type, 1);
            EXPECT_EQ(e.point.y, 2.0f);  // on the ground
            // The salvo centre alone can lie almost 50 from the target on an axis, up to 10 from
            // the first scatter term and just under 40 from the second. Each shot then scatters
            // again around its centre.
            EXPECT_LT(std::fabs(e.point.x - 200.0f), 80.0f);
        }
        // The first shot falls at 5000 plus a draw below 5000.
        EXPECT_GE(shots.front().delay, 5000u);
        EXPECT_LT(shots.front().delay, 10000u);
        // Four shots 500 apart, and after the fourth a further pause of 2000. The step into a new
        // salvo, at i = 4, 8 and so on, is thus 500 + 2000 = 2500.
        for (std::size_t i = 1; i < shots.size(); ++i)
            EXPECT_EQ(shots[i].delay - shots[i - 1].delay, i % 4 == 0 ? 2500u : 500u) << i;
    }
}

// Rebuilds the whole strike from the same seed, so it pins the order in which random numbers are
// drawn as well as the timing. An extra or moved draw in the strike code shifts every later point
// and fails here.
TEST_F(SupportFire, GunStrikesScatterSalvosThenShotsInDrawOrder)
{
    struct Case
    {
        const char* what;
        int kind;
        float centreScatter, shotScatter;
        std::uint32_t base, shotStep, salvoStep;
    } cases[] = {
        {"artillery", 0, 40.0f, 10.0f, 5000, 500, 2000},
        {"naval", 4, 60.0f, 6.0f, 15000, 200, 2500},
    };
    const world_point target{200.0f, 0.0f, 200.0f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        S().support_queue.clear();
        std::vector<std::int32_t> counts(9, 0);
        counts[static_cast<std::size_t>(c.kind)] = 1;
        Counts(0, counts);
        // The same draws replayed: salvo count, first delay, then each centre and its four shots.
        HB_Util::srand(991);
        const int salvos = HB_Util::rand() % 3 + 3;
        std::uint32_t t = static_cast<std::uint32_t>(HB_Util::rand() % 5000) + c.base;
        std::vector<std::pair<std::uint32_t, world_point>> expected;
        for (int n = 0; n < salvos; ++n)
        {
            const world_point centre = scatter_point(target, c.centreScatter);
            // t also advances after the fourth shot, so the gap between salvos is both steps
            // together: 500 + 2000 = 2500 for artillery and 200 + 2500 = 2700 for naval fire.
            for (int shot = 0; shot < 4; ++shot, t += c.shotStep)
                expected.push_back({t, scatter_point(centre, c.shotScatter)});
            t += c.salvoStep;
        }
        // The replay above used up the sequence, so the seed is set again and the order starts
        // from the first draw.
        HB_Util::srand(991);
        ASSERT_TRUE(c.kind == 0 ? S().order_artillery(Order(0)) : S().order_naval_support(Order(0)));
        const std::vector<AISupportFireC> shots = Shots();
        ASSERT_EQ(shots.size(), expected.size());
        // t grows with each shot, so the queue's order by delay matches the order of the draws and
        // the lists can be compared index by index. The coordinates are compared exactly because
        // both sides run scatter_point on the same numbers.
        for (std::size_t i = 0; i < shots.size(); ++i)
        {
            EXPECT_EQ(shots[i].delay, expected[i].first) << i;
            EXPECT_EQ(shots[i].point.x, expected[i].second.x) << i;
            EXPECT_EQ(shots[i].point.z, expected[i].second.z) << i;
        }
    }
}

// The same salvo layout as artillery with other timing: the first shot comes at 15000 or later,
// shots are 200 apart, and salvos are 200 + 2500 = 2700 apart.
TEST_F(SupportFire, NavalStrikesComeLaterAndCloser)
{
    Counts(0, {0, 0, 0, 0, 1});
    ASSERT_TRUE(S().order_naval_support(Order(0)));
    EXPECT_EQ(S().support_count(0, 4), 0);
    const std::vector<AISupportFireC> shots = Shots();
    ASSERT_GE(shots.size(), 12u);
    EXPECT_GE(shots.front().delay, 15000u);
    for (std::size_t i = 1; i < shots.size(); ++i)
        EXPECT_EQ(shots[i].delay - shots[i - 1].delay, i % 4 == 0 ? 2700u : 200u) << i;
    EXPECT_EQ(shots.front().weapon_row, find_weapon_row(1044));
    EXPECT_FALSE(S().order_naval_support(Order(0)));  // nothing left
}

TEST_F(SupportFire, OrdersWithoutCountersOrWithABadPointDoNothing)
{
    // A refused order must also leave the random state untouched, so the refusal has to come
    // before the first draw. Otherwise a rejected order would change later random results.
    const std::uint32_t state = HB_Util::GetRandState();
    EXPECT_FALSE(S().order_artillery(Order(0)));
    EXPECT_FALSE(S().order_air_support(Order(0)));
    // With counters for both kinds present, the bad coordinate is the one reason left for the next
    // two orders to be refused.
    Counts(0, {1, 0, 0, 0, 0, 1});
    EXPECT_FALSE(S().order_artillery(Order(0, NAN, 200.0f)));
    EXPECT_FALSE(S().order_air_support(Order(0, 200.0f, INFINITY)));
    EXPECT_FALSE(S().order_artillery(Order(5)));  // no such player
    EXPECT_TRUE(smoke.empty());
    EXPECT_TRUE(S().support_queue.empty());
    EXPECT_EQ(S().support_count(0, 0), 1);
    EXPECT_EQ(HB_Util::GetRandState(), state);
}

// The run is timed from t, with the engine sound queued 3000 before it. Shot i falls at t + 125 f
// + 6000 with f = -45 + 10 i: the first at t - 5625 + 6000 = t + 375, the last, with f = 55, at t
// + 12875.
TEST_F(SupportFire, AirKindEightWarnsAndBombsAlongItsRun)
{
    Counts(0, {0, 0, 0, 0, 0, 0, 0, 0, 1});
    ASSERT_TRUE(S().order_air_support(Order(0)));
    EXPECT_EQ(S().support_count(0, 8), 0);
    const std::vector<AISupportFireC> all = Drain();
    std::vector<AISupportFireC> sound;
    std::copy_if(all.begin(), all.end(), std::back_inserter(sound),
                 [](const auto& e) { return e.sound >= 0; });
    ASSERT_EQ(sound.size(), 2u);
    const auto speechEntry =
        std::find_if(sound.begin(), sound.end(), [](const auto& e) { return e.sound == 29; });
    const auto engine =
        std::find_if(sound.begin(), sound.end(), [](const auto& e) { return e.sound == 601; });
    ASSERT_NE(speechEntry, sound.end());
    ASSERT_NE(engine, sound.end());
    EXPECT_EQ(speechEntry->delay, 10000u);
    EXPECT_EQ(speechEntry->point.x, 200.0f);  // at the target, not the aim point
    EXPECT_EQ(engine->side, -1);
    const std::uint32_t t = engine->delay + 3000;
    EXPECT_GE(t, 10000u);
    EXPECT_LT(t, 15000u);
    const std::vector<AISupportFireC> shots = Shots();
    EXPECT_EQ(shots.size(), 11u);  // the whole run lies on the battlefield
    for (std::size_t i = 0; i < shots.size(); ++i)
    {
        EXPECT_EQ(shots[i].weapon_row, find_weapon_row(1004));
        EXPECT_EQ(shots[i].ammo_type, 1);
        // Signed 64-bit arithmetic, because f is negative for the first shots and the stored delay
        // is unsigned.
        EXPECT_EQ(static_cast<std::int64_t>(shots[i].delay),
                  static_cast<std::int64_t>(t) + 125 * (-45 + 10 * static_cast<int>(i)) + 6000);
    }
}

// Pattern 1 fires weapon 1038 at t + 125 f + 2000 for odd f from -15 to 15. That is 16 possible
// times for 32 shots, so shots share delays. Any other weapon row counts as an extra and is
// compared with the case's list.
TEST_F(SupportFire, AirKindsFiveToSevenLayTheirPatterns)
{
    // Kind 5: pattern 1; 6: pattern 1 and the aim point at t + 6000; 7: pattern 1 and
    // pattern 2's four shots at t + 125 f + 4000.
    struct Case
    {
        int kind;
        std::size_t shots;
        std::vector<std::int64_t> extra;  // delays past t of the shots beyond pattern 1
        int extraKey, extraAmmo;
    } cases[] = {
        {5, 32, {}, 0, 0},
        {6, 33, {6000}, 1004, 1},
        {7, 36, {-750 + 4000, -250 + 4000, 250 + 4000, 750 + 4000}, 1039, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        S().support_queue.clear();
        HB_Util::srand(77);
        std::vector<std::int32_t> counts(9, 0);
        counts[static_cast<std::size_t>(c.kind)] = 1;
        Counts(0, counts);
        ASSERT_TRUE(S().order_air_support(Order(0)));
        const std::vector<AISupportFireC> all = Drain();
        const auto engine =
            std::find_if(all.begin(), all.end(), [](const auto& e) { return e.sound == 602; });
        ASSERT_NE(engine, all.end());
        const std::int64_t t = std::int64_t{engine->delay} + 3000;
        const std::vector<AISupportFireC> shots = Shots();
        ASSERT_EQ(shots.size(), c.shots);
        std::vector<std::int64_t> extra;
        for (const AISupportFireC& e : shots)
        {
            if (e.weapon_row == find_weapon_row(1038))
            {
                EXPECT_EQ(e.ammo_type, 0);
                // The division drops any remainder, so the next line multiplies back to prove that
                // the delay lies exactly on a step of 125. A delay of t + 125 gives (125 - 2000) /
                // 125 = -15.
                const std::int64_t f = (std::int64_t{e.delay} - t - 2000) / 125;
                EXPECT_EQ(std::int64_t{e.delay}, t + 125 * f + 2000);
                EXPECT_TRUE(f >= -15 && f <= 15 && (f & 1) != 0) << f;
                continue;
            }
            EXPECT_EQ(e.weapon_row, find_weapon_row(c.extraKey));
            EXPECT_EQ(e.ammo_type, c.extraAmmo);
            extra.push_back(std::int64_t{e.delay} - t);
        }
        std::sort(extra.begin(), extra.end());
        EXPECT_EQ(extra, c.extra);
    }
}

// The x axis takes draws 0 to 2 and the z axis draws 3 to 5. With draws 0.5, 0.2 and 0.7 the x
// offset is 0 + 40 * (0.7 - 0.2) = 20. The draws go into an array first, which fixes their order.
TEST_F(SupportFire, ScatterDrawsThreeNumbersPerAxis)
{
    HB_Util::srand(4242);
    float d[6];
    for (float& v : d) v = static_cast<float>(HB_Util::rand() % 1000) * 0.001f;
    HB_Util::srand(4242);
    const world_point c{200.0f, 7.0f, 300.0f};
    const world_point p = scatter_point(c, 40.0f);
    EXPECT_FLOAT_EQ(p.x, 200.0f + (d[0] - 0.5f) * 20.0f + 40.0f * (d[2] - d[1]));
    EXPECT_FLOAT_EQ(p.z, 300.0f + (d[3] - 0.5f) * 20.0f + 40.0f * (d[5] - d[4]));
    EXPECT_EQ(p.y, 2.0f);  // put on the ground
}

TEST_F(SupportFire, AHeadingOfZeroStillLaysTheRunOnFinitePoints)
{
    // A seed whose seventh draw (the heading, after the aim point's six) is 0 mod 1000.
    std::uint32_t seed = 0;
    for (;; ++seed)
    {
        HB_Util::srand(seed);
        for (int i = 0; i < 6; ++i) HB_Util::rand();
        if (HB_Util::rand() % 1000 == 0) break;
    }
    // The search consumed seven draws, so the seed is set again to make the order meet the zero
    // heading at its seventh draw.
    HB_Util::srand(seed);
    Counts(0, {0, 0, 0, 0, 0, 1});
    EXPECT_TRUE(S().order_air_support(Order(0)));
    const std::vector<AISupportFireC> shots = Shots();
    // Pattern 1 complete: a point that was not finite would have been refused by the queue, and
    // the count would fall short.
    EXPECT_EQ(shots.size(), 32u);
    for (const AISupportFireC& e : shots) EXPECT_TRUE(std::isfinite(e.point.x) && std::isfinite(e.point.z));
}

// The queue is ordered by delay and not by the time an entry falls due. The first shot is due at 0
// + 8000 and the second at 6000 + 3000 = 9000, but 3000 sorts ahead of 8000, so the second sits on
// top and holds the first back.
TEST_F(SupportFire, OnlyTheFirstEntryIsExaminedSmallestDelayFirst)
{
    const int row = find_weapon_row(1041);
    ASSERT_TRUE(S().queue_support_round({10.0f, 0.0f, 10.0f}, 8000, row, 1, -1, -1));
    gameNow = 6000;
    ASSERT_TRUE(S().queue_support_round({20.0f, 0.0f, 20.0f}, 3000, row, 1, -1, -1));
    gameNow = 8999;
    S().fire_due_support_rounds();
    EXPECT_TRUE(hits.empty());  // the first is due but waits behind the later one
    gameNow = 9000;
    // One call keeps firing while the top entry is due: the later shot goes, which uncovers the
    // earlier one, already overdue.
    S().fire_due_support_rounds();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].at.x, 20.0f);
    EXPECT_EQ(hits[1].at.x, 10.0f);
    EXPECT_TRUE(S().support_queue.empty());

    // Queued 4000 apart with delays 10000 and 2000: each on its own time.
    hits.clear();
    gameNow = 0;
    ASSERT_TRUE(S().queue_support_round({30.0f, 0.0f, 30.0f}, 10000, row, 1, -1, -1));
    gameNow = 4000;
    ASSERT_TRUE(S().queue_support_round({40.0f, 0.0f, 40.0f}, 2000, row, 1, -1, -1));
    // The second shot has both the smaller delay and the earlier due time, 4000 + 2000 = 6000, so
    // here it holds nothing up.
    gameNow = 6000;
    S().fire_due_support_rounds();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].at.x, 40.0f);
    gameNow = 9999;
    S().fire_due_support_rounds();
    EXPECT_EQ(hits.size(), 1u);
    gameNow = 10000;
    S().fire_due_support_rounds();
    EXPECT_EQ(hits.size(), 2u);
}

TEST_F(SupportFire, EqualDelaysKeepTheHeapOrder)
{
    // A tie moves nothing on the way up or down: A, B, C queued come out A, C, B.
    for (float x : {1.0f, 2.0f, 3.0f})
        ASSERT_TRUE(S().queue_support_round({x, 0.0f, x}, 500, -1, -1, -1, 602));
    std::vector<float> order;
    for (const AISupportFireC& e : Drain()) order.push_back(e.point.x);
    // Popping A moves the last entry, C, to the root; B is equal and not smaller, so it does not
    // take C's place. A change of heap or comparison could alter this order and with it the order
    // of firing.
    EXPECT_EQ(order, (std::vector<float>{1.0f, 3.0f, 2.0f}));
}

// An entry with a side of 0 or more is spoken, and one with side -1 is played as a sound at its
// point. Neither reaches the impact hook.
TEST_F(SupportFire, SoundsAndSpeechPlayWhenDue)
{
    ASSERT_TRUE(S().queue_support_round({50.0f, 0.0f, 50.0f}, 100, -1, -1, 0, 27));
    ASSERT_TRUE(S().queue_support_round({60.0f, 0.0f, 60.0f}, 200, -1, -1, -1, 602));
    gameNow = 200;
    S().fire_due_support_rounds();
    const std::vector<presentation_record>& told = battle_presentation().records();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].what, presentation_kind::speech);
    EXPECT_EQ(told[0].number, 27);
    EXPECT_EQ(told[0].side, 1);  // spoken for the other side
    EXPECT_EQ(told[0].at.x, 50.0f);
    EXPECT_EQ(told[1].what, presentation_kind::sound);
    EXPECT_EQ(told[1].number, 602);
    EXPECT_EQ(told[1].at.x, 60.0f);
    EXPECT_TRUE(hits.empty());
}

// Each row differs from an accepted entry in the field it names. Shots need a valid weapon row and
// a point on the battlefield, while a sound is accepted even off it; a speaking side must be 0 or
// 1.
TEST_F(SupportFire, EntriesThatFailTheirChecksAreRefused)
{
    const int row = find_weapon_row(1041);
    const world_point on{10.0f, 0.0f, 10.0f};
    struct Case
    {
        const char* what;
        world_point p;
        int row, ammo, side, sound;
        bool queued;
    } cases[] = {
        {"a shot", on, row, 1, -1, -1, true},
        {"ammunition -1", on, row, -1, -1, -1, true},
        {"ammunition 5", on, row, 5, -1, -1, false},
        {"ammunition -2", on, row, -2, -1, -1, false},
        {"no weapon row", on, -1, 1, -1, -1, false},
        {"a row past the table", on, 100000, 1, -1, -1, false},
        {"off the battlefield", {-5.0f, 0.0f, 10.0f}, row, 1, -1, -1, false},
        {"not a number", {NAN, 0.0f, 10.0f}, row, 1, -1, -1, false},
        {"a sound anywhere", {-5.0f, 0.0f, 10.0f}, -1, -1, -1, 602, true},
        {"speech of side 1", on, -1, -1, 1, 29, true},
        {"speech of side 2", on, -1, -1, 2, 29, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Accepted entries pile up over the cases, so the size is compared with the one just
        // before the call.
        const std::size_t before = S().support_queue.size();
        EXPECT_EQ(S().queue_support_round(c.p, 100, c.row, c.ammo, c.side, c.sound), c.queued);
        EXPECT_EQ(S().support_queue.size(), before + (c.queued ? 1 : 0));
    }
}

TEST_F(SupportFire, TheBattlefieldEndsBeforeTheFarEdgeOfTheGrid)
{
    // The real test against a 64 x 64 cell grid at the origin: 160 units across.
    const test_world world(64, 64);
    const element_table elements = make_elements();
    std::unique_ptr<terrain_grid> previousGrid =
        exchange_battle_terrain_grid(std::make_unique<terrain_grid>(make_grid(world, elements)));
    const TerrainGridBoundsClass previousBounds = TerrainGridBounds;
    support_fire_hooks real = kRecorders;
    // Clearing this one hook brings back the built-in battlefield test, while the other three keep
    // recording.
    real.on_battlefield = nullptr;
    set_support_fire_hooks(&real);
    // Runs on every way out of the test, early returns from ASSERT included. It is declared after
    // real, so the hooks stop pointing at real before that local is destroyed.
    hbtest::OnExit restore{[&]
                           {
                               set_support_fire_hooks(&kRecorders);
                               TerrainGridBounds = previousBounds;
                               exchange_battle_terrain_grid(std::move(previousGrid));
                           }};
    GridBoundsSource source;
    source.landPatchesX = source.landPatchesZ = 1;
    source.logicCellsX = source.logicCellsZ = 64;
    TerrainGridBounds.Init(source);
    const int row = find_weapon_row(1041);
    // The near edge counts as inside and the far edge as outside: 64 cells of 2.5 units end at
    // 160, so 159.9 is accepted and 160 refused, on either axis.
    const struct
    {
        float x, z;
        bool queued;
    } cases[] = {{0.0f, 0.0f, true},     {159.9f, 159.9f, true}, {160.0f, 80.0f, false},
                 {80.0f, 160.0f, false}, {-0.1f, 80.0f, false},  {80.0f, -0.1f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
        EXPECT_EQ(S().queue_support_round({c.x, 0.0f, c.z}, 100, row, 1, -1, -1), c.queued);
    }
}

// A reach of 1.25 applies to men, and vehicles are found up to 2.5 away. The start places both
// just outside: the man at 1.3, the vehicle at 2.6.
TEST_F(SupportFire, AShotHitsTheNearestManOrVehicleInReach)
{
    const world_point p{100.0f, 0.0f, 100.0f};
    soldier& far = Unit(SOLDIER_MAN, {101.3f, 0.0f, 100.0f});
    // Along x the distance is exact (along z it is truncated).
    soldier& tank = Unit(SOLDIER_VEHICLE, {97.4f, 0.0f, 100.0f});
    EXPECT_EQ(S().nearest_unit_at(p, 1.25f), nullptr);
    // A delay of 0 is due at once. The shot still lands and is reported, with no unit.
    ASSERT_TRUE(S().queue_support_round(p, 0, find_weapon_row(1041), 1, -1, -1));
    S().fire_due_support_rounds();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].unit, nullptr);

    tank.position.x = 98.0f;  // within 2.5
    EXPECT_EQ(S().nearest_unit_at(p, 1.25f), &tank);
    far.position.x = 101.0f;  // a man nearer than the vehicle wins
    EXPECT_EQ(S().nearest_unit_at(p, 1.25f), &far);
    tank.position.x = 99.0f;  // as near as the man: the vehicle
    EXPECT_EQ(S().nearest_unit_at(p, 1.25f), &tank);
    tank.position.x = 99.5f;
    EXPECT_EQ(S().nearest_unit_at(p, 1.25f), &tank);
    // Both still stand within reach, so it is the crew role on the one and condition 4 on the
    // other that rule them out.
    tank.crew_role = 1;
    far.condition = 4;
    EXPECT_EQ(S().nearest_unit_at(p, 1.25f), nullptr);
}

// Each hash starts fresh and is fed the queue alone, so a difference can come only from the
// entries. Two queues that differ by a delay of 100 against 101 must not hash alike.
TEST_F(SupportFire, TheQueueIsBoundedAndEntersTheStateHash)
{
    auto hash = []
    {
        HB_Util::StateHash h;
        feed_support_queue(S().support_queue, h);
        return h.Value();
    };
    const std::uint64_t empty = hash();
    ASSERT_TRUE(S().queue_support_round({10.0f, 0.0f, 10.0f}, 100, -1, -1, -1, 602));
    const std::uint64_t one = hash();
    EXPECT_NE(one, empty);
    // The same entry with another delay.
    S().support_queue.clear();
    ASSERT_TRUE(S().queue_support_round({10.0f, 0.0f, 10.0f}, 101, -1, -1, -1, 602));
    EXPECT_NE(hash(), one);
    // The ASSERT also ends the loop: if an entry were refused before the limit, the size would
    // stop growing and the loop would never finish.
    while (S().support_queue.size() < AISupportFireQueueC::kMaxEntries)
        ASSERT_TRUE(S().queue_support_round({10.0f, 0.0f, 10.0f}, 100, -1, -1, -1, 602));
    EXPECT_FALSE(S().queue_support_round({10.0f, 0.0f, 10.0f}, 100, -1, -1, -1, 602));
}
}  // namespace
