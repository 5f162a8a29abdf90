// The number rules of morale, fire, hits and shells.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/combat_rules.h"
#include "util/random.h"

namespace
{
struct rand_guard
{
    std::uint32_t state = HB_Util::GetRandState();
    ~rand_guard() { HB_Util::SetRandState(state); }
};
}  // namespace

TEST(CombatRules, OctantBoundsAreInclusive)
{
    const struct
    {
        float heading;
        int octant;
    } rows[] = {// pi/8 itself is the last heading of sector 0 (0.3927 already lies past it).
                {0.0f, 0}, {0.39269f, 0}, {0.3927f, 1}, {0.3928f, 1},    {1.1780972f, 1}, {1.2f, 2},
                {3.1f, 4}, {4.4f, 6},     {5.2f, 7},    {5.8904862f, 0}, {6.0f, 0},       {-0.5f, 0}};
    for (const auto& r : rows) EXPECT_EQ(angle_to_octant(r.heading), r.octant) << r.heading;
}

TEST(CombatRules, MoraleCheckValues)
{
    // Threshold 1000, no leader, factor 1000, danger 0: 801..1199, never below 0.
    EXPECT_EQ(morale_check_value(1000, 0, 1000, 0, 199, 0), 801);
    EXPECT_EQ(morale_check_value(1000, 0, 1000, 0, 0, 199), 1199);
    // Danger 1000 against threshold 700 at factor 500: at most 550 - 1000.
    EXPECT_LT(morale_check_value(700, 0, 500, 1000, 0, 199), 0);
    // A leader's bonus raises the threshold before the class factor.
    EXPECT_EQ(morale_check_value(1000, 200, 500, 0, 0, 0), 600);
    // Remainders of the unsigned values: a draw is never negative here, but the rule holds for 32767.
    EXPECT_EQ(morale_check_value(0, 0, 1000, 0, 32767, 32767), 0);
    EXPECT_EQ(leader_rank_bonus(3), 200);
    EXPECT_EQ(leader_radius(3), 30);
    EXPECT_EQ(group_class_factor(2), 750);
    EXPECT_EQ(recover_chance(0), 0);
}

TEST(CombatRules, AimTimeAcrossMoraleLevels)
{
    // (1499 - skill) * 1000 / 999 * factor / 999, integer steps.
    const int factors[] = {900, 950, 1000, 1100, 1200, 1400, 1800};
    for (int level = 0; level <= 6; ++level)
    {
        EXPECT_EQ(fire_delay_factor_for(level), factors[level]);
        const long long a = (1499LL - 500) * 1000 / 999;
        EXPECT_EQ(aim_time_extra(500, factors[level]), static_cast<int>(a * factors[level] / 999));
    }
    EXPECT_EQ(aim_time_extra(1499, 1800), 0);
    EXPECT_EQ(aim_time_extra(500, 1000), 1001);  // 1000 x 1000 / 999
}

TEST(CombatRules, BurstLengthsAndTheRoundsCap)
{
    rand_guard g;
    HB_Util::srand(7);
    const struct
    {
        int kind, caseKind;
        bool crew;
        int lo, hi;
        bool draws;
    } rows[] = {
        {4, 0, false, 1, 1, false}, {12, 1, false, 1, 1, false}, {3, 2, false, 1, 1, false},
        {8, 0, false, 6, 6, false}, {3, 0, true, 1, 5, true},    {3, 0, false, 1, 7, true},
        {3, 1, false, 1, 4, true},
    };
    for (const auto& r : rows)
    {
        for (int i = 0; i < 50; ++i)
        {
            const std::uint32_t before = HB_Util::GetRandState();
            const int b = roll_burst(r.kind, r.caseKind, r.crew);
            EXPECT_GE(b, r.lo);
            EXPECT_LE(b, r.hi);
            EXPECT_EQ(HB_Util::GetRandState() != before, r.draws) << r.kind << " " << r.caseKind;
        }
    }
    // A rifleman with 3 rounds and a rolled burst of 7 fires 3.
    EXPECT_EQ(cap_burst(7, 3, 1), 3);
    EXPECT_EQ(cap_burst(7, 9, 2), 4);
    EXPECT_EQ(cap_burst(2, 9, 2), 2);
    EXPECT_EQ(cap_burst(5, 3, 0), 3);
}

TEST(CombatRules, HitChanceAndMissSpread)
{
    EXPECT_FLOAT_EQ(hit_chance(0.0f, 0, 400.0f, 0.8f), 0.8f);
    EXPECT_NEAR(hit_chance(400.0f, 0, 400.0f, 1.0f), 0.01005f, 0.00002f);
    // R is at least 100.
    EXPECT_FLOAT_EQ(hit_chance(50.0f, 0, 20.0f, 1.0f), hit_chance(50.0f, 0, 100.0f, 1.0f));
    // Extra rounds of a shot pull the distance in by 0.05R each.
    EXPECT_FLOAT_EQ(hit_chance(40.0f, 2, 400.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(miss_spread(100.0f, 1.5f), 2.0f);
    EXPECT_FLOAT_EQ(miss_spread(100.0f, 2.0f), 2.0f);
    EXPECT_FLOAT_EQ(miss_spread(100.0f, 1.0f), 10.0f);
    EXPECT_FLOAT_EQ(experience_term(1000), 0.2f);
    EXPECT_FLOAT_EQ(experience_term(199), -0.2f);
    EXPECT_FLOAT_EQ(morale_term(5), -0.2f);
    EXPECT_FLOAT_EQ(target_stance_term(3), 0.2f);
}

TEST(CombatRules, WoundsAndSeverity)
{
    const struct
    {
        int location, set, roll, severity;
    } rows[] = {{2, 0, 499, 0}, {2, 0, 500, 1}, {2, 0, 899, 2}, {2, 0, 900, 3}, {3, 1, 0, 1},
                {3, 1, 399, 1}, {3, 1, 400, 2}, {4, 1, 900, 3}, {4, 2, 199, 1}, {3, 2, 500, 3}};
    for (const auto& r : rows) EXPECT_EQ(wound_from_roll(r.location, r.set, r.roll), r.severity);
    // Condition 1 fit, 2 wounded, 3 incapacitated.
    const int escalate[4][4] = {
        {0, 0, 0, 0}, {1, 1, 2, 3}, {2, 2, 3, 3}, {3, 3, 3, 3}};  // [severity][condition]
    for (int s = 0; s < 4; ++s)
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(escalate_severity(s, c), escalate[s][c]) << s << c;
    EXPECT_EQ(blast_band(0, 9), 2);
    EXPECT_EQ(blast_band(2, 9), 2);
    EXPECT_EQ(blast_band(3, 9), 1);
    EXPECT_EQ(blast_band(6, 9), 0);
}

TEST(CombatRules, ProtectionRollsWithAFixedSeed)
{
    rand_guard g;
    HB_Util::srand(99);
    int passed = 0;
    for (int i = 0; i < 4000; ++i) passed += protection_stops(100, 100) ? 0 : 1;
    EXPECT_NEAR(passed / 4000.0, 0.5, 0.03);
    // Half the protection: the pass share is 0, so only a roll of exactly 0 gets through.
    int halfPassed = 0;
    for (int i = 0; i < 4000; ++i) halfPassed += protection_stops(100, 50) ? 0 : 1;
    EXPECT_LE(halfPassed, 10);
    for (int i = 0; i < 500; ++i) EXPECT_TRUE(protection_stops(100, 30));
    for (int i = 0; i < 500; ++i) EXPECT_FALSE(protection_stops(100, 200));
    // No protection (or less) never stops and takes no draw: both machines stay in step.
    for (int a : {0, -5})
    {
        const std::uint32_t before = HB_Util::GetRandState();
        EXPECT_FALSE(protection_stops(a, 0));
        EXPECT_FALSE(protection_stops(a, 30));
        EXPECT_EQ(HB_Util::GetRandState(), before) << a;
    }
}

TEST(CombatRules, VehicleDamageTables)
{
    for (int roll = 0; roll < 1000; roll += 7)
        for (int part = 0; part <= 5; ++part)
        {
            const int l = armour_class_level(1, damage_level_from_roll(part, roll));
            EXPECT_TRUE(l == 0 || l == 4);
        }
    EXPECT_EQ(damage_level_from_roll(1, 899), 1);
    EXPECT_EQ(damage_level_from_roll(5, 0), 4);
    EXPECT_EQ(effect_from_roll(0, 199), 0);
    EXPECT_EQ(effect_from_roll(0, 200), 1);
    EXPECT_EQ(effect_from_roll(3, 150), 5);  // zero thresholds never match
    EXPECT_EQ(effect_from_roll(3, 950), 10);
    EXPECT_EQ(effect_from_roll(5, 0), 10);
    // Support fire's vector (0, -50, 0): chance (50 - 10) * 0.025 = 1 beats every roll.
    for (int roll = 0; roll < 1000; ++roll) EXPECT_EQ(facing_from_rolls(1.0f, roll * 0.001f, 0.0f, 0.0f), 3);
    EXPECT_EQ(facing_from_rolls(0.0f, 0.5f, 3.0f, 0.1f), 0);
    EXPECT_EQ(facing_from_rolls(0.0f, 0.5f, 0.2f, 0.1f), 2);
    EXPECT_EQ(facing_from_rolls(0.0f, 0.5f, 1.5f, 0.9f), 1);
}

TEST(CombatRules, VehiclePartRoll)
{
    rand_guard g;
    HB_Util::srand(3);
    // No weight anywhere: part 5 and no draw, never a division by zero.
    const std::uint32_t before = HB_Util::GetRandState();
    EXPECT_EQ(roll_vehicle_part({0, 0, 0, 0, 0}, 0, false), 5);
    EXPECT_EQ(roll_vehicle_part({0, 0, 0, 0, 0}, 0, true), 5);
    EXPECT_EQ(HB_Util::GetRandState(), before);
    // A single weight always gives its part; top hits read parts 0, 3, 2.
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(roll_vehicle_part({0, 0, 7, 0, 0}, 0, false), 2);
        EXPECT_EQ(roll_vehicle_part({0, 0, 0, 4, 0}, 0, true), 3);
        EXPECT_EQ(roll_vehicle_part({0, 0, 0, 0, 0}, 3, false), 5);
    }
}

TEST(CombatRules, ShellFlightTimes)
{
    EXPECT_EQ(shell_flight_ms(9, 150.0f), 1997);  // base 214, 700 / 75 x 214
    EXPECT_EQ(shell_flight_ms(5, 150.0f), 7490);  // 700 / 20 x 214
    EXPECT_EQ(shell_flight_ms(4, 150.0f), 4993);
    EXPECT_EQ(shell_flight_ms(9, 0.0f), 0);
}
