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
        {5, 0, false, 1, 1, false}, {6, 1, true, 1, 1, false},   {10, 0, false, 1, 1, false},
        {10, 1, true, 1, 1, false}, {8, 0, false, 6, 6, false},  {3, 0, true, 1, 5, true},
        {3, 0, false, 1, 7, true},  {3, 1, false, 1, 4, true},
    };
    for (const auto& r : rows)
    {
        bool seen[8] = {};
        for (int i = 0; i < 200; ++i)
        {
            const std::uint32_t before = HB_Util::GetRandState();
            const int b = roll_burst(r.kind, r.caseKind, r.crew);
            ASSERT_GE(b, r.lo);
            ASSERT_LE(b, r.hi);
            seen[b] = true;
            EXPECT_EQ(HB_Util::GetRandState() != before, r.draws) << r.kind << " " << r.caseKind;
        }
        // "Random 1-n" reaches every length from 1 to n.
        for (int b = r.lo; b <= r.hi; ++b) EXPECT_TRUE(seen[b]) << r.kind << " " << r.caseKind << " " << b;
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
    // A roll equal to the pass share passes: with equal values a roll of exactly 500 gets through.
    int equalRolls = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const std::uint32_t s = HB_Util::GetRandState();
        const int roll = HB_Util::rand() % 1000;
        HB_Util::SetRandState(s);
        equalRolls += roll == 500 ? 1 : 0;
        ASSERT_EQ(protection_stops(100, 100), roll * 0.001 > 0.5) << roll;
    }
    EXPECT_GT(equalRolls, 0);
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
    // Armour class 1 reads levels 0-1 as 0 and 2-3 as 4; other classes keep the level.
    const int class1[5] = {0, 0, 4, 4, 4};
    for (int level = 0; level <= 4; ++level)
    {
        EXPECT_EQ(armour_class_level(1, level), class1[level]) << level;
        EXPECT_EQ(armour_class_level(2, level), level) << level;
    }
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

namespace
{
// The value the next draw will have, per mille, without moving the generator.
int next_per_mille()
{
    const std::uint32_t s = HB_Util::GetRandState();
    const int r = HB_Util::rand() % 1000;
    HB_Util::SetRandState(s);
    return r;
}
}  // namespace

TEST(CombatRules, MoraleAndLeadershipTablesByLevel)
{
    const struct
    {
        int level, threshold, delay, recover;
    } levels[] = {{0, 1100, 900, 0},    {1, 1050, 950, 50},  {2, 1000, 1000, 50},
                  {3, 1000, 1100, 200}, {4, 900, 1200, 200}, {5, 800, 1400, 100},
                  {6, 700, 1800, 100},  {-1, 0, 0, 0},       {7, 0, 0, 0}};
    for (const auto& r : levels)
    {
        EXPECT_EQ(morale_threshold_factor(r.level), r.threshold) << r.level;
        EXPECT_EQ(fire_delay_factor_for(r.level), r.delay) << r.level;
        EXPECT_EQ(recover_chance(r.level), r.recover) << r.level;
    }
    const int classFactor[] = {500, 500, 750, 1000};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(group_class_factor(c), classFactor[c]) << c;
    EXPECT_EQ(group_class_factor(-1), 1000);
    EXPECT_EQ(group_class_factor(4), 1000);
    const int radius[] = {0, 10, 20, 30, 40, 50, 60, 70};
    const int bonus[] = {0, 100, 150, 200, 250, 300, 350, 400};
    for (int rank = 0; rank < 8; ++rank)
    {
        EXPECT_EQ(leader_radius(rank), radius[rank]) << rank;
        EXPECT_EQ(leader_rank_bonus(rank), bonus[rank]) << rank;
    }
    EXPECT_EQ(leader_radius(8), 0);
    EXPECT_EQ(leader_rank_bonus(-1), 0);
}

TEST(CombatRules, HitMultiplierTermsAtEveryBandEdge)
{
    const struct
    {
        int experience;
        float term;
    } experience[] = {{0, -0.2f},  {199, -0.2f}, {200, -0.1f}, {399, -0.1f}, {400, 0.0f}, {599, 0.0f},
                      {600, 0.1f}, {799, 0.1f},  {800, 0.2f},  {999, 0.2f},  {1000, 0.2f}};
    for (const auto& r : experience) EXPECT_FLOAT_EQ(experience_term(r.experience), r.term) << r.experience;
    const float morale[] = {0.15f, 0.15f, 0.0f, -0.1f, -0.1f, -0.2f, -0.2f};
    for (int level = 0; level < 7; ++level) EXPECT_FLOAT_EQ(morale_term(level), morale[level]) << level;
    // Stances 0 prone, 1 crouch, 2 stand, 3.
    const float shooter[] = {0.1f, 0.05f, 0.0f, 0.0f};
    const float target[] = {-0.1f, 0.0f, 0.1f, 0.2f};
    for (int stance = 0; stance < 4; ++stance)
    {
        EXPECT_FLOAT_EQ(shooter_stance_term(stance), shooter[stance]) << stance;
        EXPECT_FLOAT_EQ(target_stance_term(stance), target[stance]) << stance;
    }
}

TEST(CombatRules, HitLocationAndWoundTablesAtEveryThreshold)
{
    rand_guard g;
    HB_Util::srand(12345);
    // Every roll 0-999 turns up; each must land on its side of 100 and 700.
    bool seen[1000] = {};
    for (int i = 0; i < 20000; ++i)
    {
        const int roll = next_per_mille();
        seen[roll] = true;
        EXPECT_EQ(roll_hit_location(), roll < 100 ? 2 : (roll < 700 ? 3 : 4)) << roll;
    }
    for (int roll : {0, 99, 100, 699, 700, 999}) EXPECT_TRUE(seen[roll]) << roll;
    // [set][location 2-4]: the first threshold above the roll is the severity.
    const int table[3][3][4] = {
        {{500, 700, 900, 1000}, {500, 800, 950, 1000}, {500, 900, 975, 1000}},
        {{0, 100, 400, 1000}, {0, 400, 700, 1000}, {0, 600, 900, 1000}},
        {{0, 50, 200, 1000}, {0, 100, 500, 1000}, {0, 200, 700, 1000}},
    };
    for (int set = 0; set < 3; ++set)
        for (int location = 2; location <= 4; ++location)
            for (int s = 0; s < 4; ++s)
            {
                const int t = table[set][location - 2][s];
                if (t > 0)
                {
                    EXPECT_EQ(wound_from_roll(location, set, t - 1), s) << set << location << t;
                }
                if (s < 3 && t < 1000)
                {
                    EXPECT_EQ(wound_from_roll(location, set, t), s + 1) << set << location << t;
                }
            }
    // Out-of-range location and set read as location 3, set 1.
    EXPECT_EQ(wound_from_roll(9, 7, 400), wound_from_roll(3, 1, 400));
}

TEST(CombatRules, DamageLevelAndEffectTablesAtEveryRoll)
{
    // Per mille thresholds by part; a 0 never matches; past every threshold reads 0.
    const int level[5][5] = {{100, 500, 800, 900, 1000},
                             {750, 900, 1000, 0, 0},
                             {100, 500, 650, 750, 1000},
                             {100, 650, 800, 900, 1000},
                             {400, 700, 900, 1000, 0}};
    const int effect[5][11] = {{200, 300, 450, 500, 550, 0, 0, 0, 0, 700, 1000},
                               {100, 0, 0, 0, 0, 0, 0, 0, 0, 750, 1000},
                               {100, 200, 350, 400, 450, 500, 0, 0, 0, 700, 1000},
                               {150, 0, 0, 0, 0, 400, 700, 800, 900, 0, 1000},
                               {300, 0, 400, 0, 0, 0, 0, 0, 0, 700, 1000}};
    auto first_above = [](const int* row, int n, int roll)
    {
        for (int i = 0; i < n; ++i)
            if (row[i] != 0 && roll < row[i]) return i;
        return 0;
    };
    for (int part = 0; part < 5; ++part)
        for (int roll = 0; roll < 1000; ++roll)
        {
            ASSERT_EQ(damage_level_from_roll(part, roll), first_above(level[part], 5, roll))
                << part << " " << roll;
            ASSERT_EQ(effect_from_roll(part, roll), first_above(effect[part], 11, roll))
                << part << " " << roll;
        }
    // Part 5 (the rest of the vehicle) is always level 4 and destroyed.
    for (int roll : {0, 500, 999})
    {
        EXPECT_EQ(damage_level_from_roll(5, roll), 4);
        EXPECT_EQ(effect_from_roll(5, roll), 10);
    }
}
