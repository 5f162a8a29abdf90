/*
 * Turns morale, fire, wound and vehicle damage rules into numbers through small tables and integer
 * or float arithmetic. The only state it touches is the shared random generator, reached through
 * draw; functions that take a roll as an argument draw nothing themselves. For a man, the location
 * from roll_hit_location selects the row in roll_wound, and escalate_severity adjusts the
 * severity. For a vehicle, the part from roll_vehicle_part selects the rows for damage level and
 * effect.
 */
#include "sim/combat_rules.h"

#include <cmath>

#include "util/random.h"

namespace
{
constexpr std::array<int, 7> kThresholdFactor = {1100, 1050, 1000, 1000, 900, 800, 700};
constexpr std::array<int, 7> kFireDelay = {900, 950, 1000, 1100, 1200, 1400, 1800};
constexpr std::array<int, 7> kRecover = {0, 50, 50, 200, 200, 100, 100};
// Per mille factors, as morale_check_value divides by 1000: 500 halves the threshold.
constexpr std::array<int, 4> kClassFactor = {500, 500, 750, 1000};
constexpr std::array<int, 8> kLeaderRadius = {0, 10, 20, 30, 40, 50, 60, 70};
constexpr std::array<int, 8> kLeaderBonus = {0, 100, 150, 200, 250, 300, 350, 400};

// Rows by set x 3 + location index; the first threshold above the roll is the severity.
constexpr int kWound[9][4] = {
    {500, 700, 900, 1000}, {500, 800, 950, 1000}, {500, 900, 975, 1000},
    {0, 100, 400, 1000},   {0, 400, 700, 1000},   {0, 600, 900, 1000},
    {0, 50, 200, 1000},    {0, 100, 500, 1000},   {0, 200, 700, 1000},
};

// 0 ends a row (part 5 has none: always level 4).
constexpr int kLevel[5][5] = {
    {100, 500, 800, 900, 1000}, {750, 900, 1000, 0, 0},   {100, 500, 650, 750, 1000},
    {100, 650, 800, 900, 1000}, {400, 700, 900, 1000, 0},
};
// Running thresholds per mille, where 0 marks an effect the part cannot have. Part 1 gives effect
// 0 for rolls 0-99, effect 9 for 100-749 and effect 10 for the rest.
constexpr int kEffect[5][11] = {
    {200, 300, 450, 500, 550, 0, 0, 0, 0, 700, 1000},   {100, 0, 0, 0, 0, 0, 0, 0, 0, 750, 1000},
    {100, 200, 350, 400, 450, 500, 0, 0, 0, 700, 1000}, {150, 0, 0, 0, 0, 400, 700, 800, 900, 0, 1000},
    {300, 0, 400, 0, 0, 0, 0, 0, 0, 700, 1000},
};

template <std::size_t N>
int at_or(const std::array<int, N>& table, int i, int fallback)
{
    return (i >= 0 && i < static_cast<int>(N)) ? table[static_cast<std::size_t>(i)] : fallback;
}

// Each call advances the generator, so an added, dropped or reordered call shifts the later
// results and two networked machines drift apart. The unsigned type keeps remainders from going
// negative.
unsigned draw()
{
    return static_cast<unsigned>(HB_Util::rand());
}
}  // namespace

// Sectors are an eighth of a turn wide and centred on their heading, so sector 0 spans the wrap at
// a full turn. A heading of 1.57 gives sector 2.
int angle_to_octant(float h)
{
    if (h <= 0.39269903f || h >= 5.8904862f) return 0;
    if (h <= 1.1780972f) return 1;
    if (h <= 1.9634954f) return 2;
    if (h <= 2.7488937f) return 3;
    if (h <= 3.5342917f) return 4;
    if (h <= 4.31969f) return 5;
    if (h <= 5.105088f) return 6;
    return 7;
}

int morale_threshold_factor(int level)
{
    return at_or(kThresholdFactor, level, 0);
}
int fire_delay_factor_for(int level)
{
    return at_or(kFireDelay, level, 0);
}
int recover_chance(int level)
{
    return at_or(kRecover, level, 0);
}
// An unknown class leaves the threshold unscaled, where the other tables fall back to 0.
int group_class_factor(int groupClass)
{
    return at_or(kClassFactor, groupClass, 1000);
}
int leader_radius(int rank)
{
    return at_or(kLeaderRadius, rank, 0);
}
int leader_rank_bonus(int rank)
{
    return at_or(kLeaderBonus, rank, 0);
}

// Threshold 600, bonus 100, class factor 750 and danger 50 go 660, 495, 445; the two rolls then
// move the result by at most 199 either way.
int morale_check_value(int threshold, int leaderBonus, int classFactor, int danger, int r1, int r2)
{
    long long v = threshold;
    if (leaderBonus != 0) v = v * (leaderBonus + 1000) / 1000;
    v = v * classFactor / 1000 - danger;
    v += static_cast<long long>(static_cast<unsigned>(r2) % 200u) -
         static_cast<long long>(static_cast<unsigned>(r1) % 200u);
    return static_cast<int>(v);
}

// Location 2 comes up in 10 percent of rolls, 3 in 60 and 4 in 30.
int roll_hit_location()
{
    const unsigned r = draw() % 1000u;
    return r < 100 ? 2 : (r < 700 ? 3 : 4);
}

// Set 1 with location 2 reads row 3, so a roll of 250 passes 0 and 100, stops at 400 and gives
// severity 2. A leading 0 means severity 0 cannot occur.
int wound_from_roll(int location, int set, int roll)
{
    if (location < 2 || location > 4) location = 3;
    if (set < 0 || set > 2) set = 1;
    const int* row = kWound[set * 3 + location - 2];
    for (int s = 0; s < 4; ++s)
        if (row[s] > roll) return s;
    return 1;  // a roll past every threshold (none is, per mille)
}

int roll_wound(int location, int set)
{
    return wound_from_roll(location, set, static_cast<int>(draw() % 1000u));
}

// The share reaches 0 when b is half of a, 0.5 when they are equal and 1 when b is twice a. The
// 2.0 for no protection lies above any roll, so it always passes.
double protection_pass_share(int a, int b)
{
    if (a <= 0) return 2.0;
    const double pa = a, pb = b;
    return b < a ? 0.5 * (2.0 * pb / pa - 1.0) : 0.5 * pb / pa;
}

bool protection_stops(int protection, int penetration)
{
    // No protection at all cannot stop anything; no roll either, so 2b/a never divides by 0.
    if (protection <= 0) return false;
    // Protection 100 against penetration 80 gives 0.3, so about 70 percent of rolls stop it.
    const double w = protection_pass_share(protection, penetration);
    const double roll = static_cast<double>(draw() % 1000u) * 0.001;
    return roll > w;
}

int blast_band(int distance, int radius)
{
    // Compare 3d with R so a radius that is no multiple of 3 keeps its thirds exact.
    const long long d3 = 3LL * distance;
    // With radius 100, distance 33 is still band 2, 34 to 66 are band 1 and 67 is 0.
    if (d3 < radius) return 2;
    if (d3 < 2LL * radius) return 1;
    return 0;
}

// An already hurt man gets worse: severity 1 becomes 2 in condition 2 and 3 in condition 3, while
// severity 2 becomes 3 in both. A harmless hit stays 0.
int escalate_severity(int severity, int condition)
{
    if (severity <= 0) return 0;
    if (severity >= 3) return 3;
    if (severity == 1) return condition == 2 ? 2 : (condition == 3 ? 3 : 1);
    return (condition == 2 || condition == 3) ? 3 : 2;
}

// At full range the exponent is -4.6, about one percent of the multiplier. Each extra round counts
// as 5 percent of the range closer. The result is not limited to 1.
float hit_chance(float distance, int extraRounds, float maxRange, float multiplier)
{
    const float r = maxRange < 100.0f ? 100.0f : maxRange;
    const float k = 0.05f * r;
    const float x = (distance - static_cast<float>(extraRounds) * k) * -4.6f / r;
    return std::exp(x) * multiplier;
}

// At distance 100, a multiplier of 0.5 spreads 20 and one of 1.5 or more spreads 2.
float miss_spread(float distance, float m)
{
    return m < 1.5f ? (1.5f - m) * 0.2f * distance : 0.02f * distance;
}

int aim_time_extra(int skill, int factor)
{
    const long long a = (1499LL - skill) * 1000 / 999;
    return static_cast<int>(a * factor / 999);
}

// The crew test comes before kind 8, so such a crew rolls 1-5 even with kind 8; others with kind 8
// get a fixed 6 without a draw.
int roll_burst(int kind, int caseKind, bool crewOfArmourClass1)
{
    if (kind == 4 || kind == 5 || kind == 6 || kind == 10 || kind == 12) return 1;
    if (caseKind == 2) return 1;
    int n = 0;
    if (crewOfArmourClass1)
        n = 5;
    else if (kind == 8)
        return 6;
    else
        n = caseKind == 0 ? 7 : 4;
    return static_cast<int>(draw() % static_cast<unsigned>(n)) + 1;
}

// Ten rounds at three per shot cut a burst of 5 to 3. A perShot below 1 counts as one round per
// shot, which also avoids dividing by 0.
int cap_burst(int burst, int rounds, int perShot)
{
    if (perShot < 1) return rounds < burst ? rounds : burst;
    if (rounds < static_cast<long long>(perShot) * burst) return rounds / perShot;
    return burst;
}

float experience_term(int e)
{
    if (e < 200) return -0.2f;
    if (e < 400) return -0.1f;
    if (e < 600) return 0.0f;
    if (e < 800) return 0.1f;
    // 1000 and above continue the rise instead of falling back to the lowest band.
    return 0.2f;
}

float morale_term(int level)
{
    if (level <= 1) return 0.15f;
    if (level == 2) return 0.0f;
    if (level <= 4) return -0.1f;
    return -0.2f;
}

float shooter_stance_term(int stance)
{
    return stance == 0 ? 0.1f : (stance == 1 ? 0.05f : 0.0f);
}

float target_stance_term(int stance)
{
    switch (stance)
    {
        case 0:
            return -0.1f;
        case 2:
            return 0.1f;
        case 3:
            return 0.2f;
        default:
            return 0.0f;
    }
}

// Part 1 with a roll of 800 passes 750 and gives level 1. The final 0 is reached only by rolls of
// 1000 or more.
int damage_level_from_roll(int part, int roll)
{
    if (part < 0 || part > 4) return 4;
    for (int l = 0; l < 5; ++l)
        if (kLevel[part][l] != 0 && roll < kLevel[part][l]) return l;
    return 0;
}

int effect_from_roll(int part, int roll)
{
    if (part < 0 || part > 4) return 10;
    for (int c = 0; c < 11; ++c)
        if (kEffect[part][c] != 0 && roll < kEffect[part][c]) return c;
    return 0;
}

int armour_class_level(int armourClass, int level)
{
    if (armourClass != 1) return level;
    return level <= 1 ? 0 : 4;
}

// The top test wins over the others. Otherwise, the closer a is to 0 or pi, the likelier facing 2
// or 0; side-on gives 1. The heading must lie within -pi to pi, since its size tells the two ends
// apart.
int facing_from_rolls(float top, float roll1, float a, float roll2)
{
    if (top > roll1) return 3;
    if (roll2 < std::fabs(std::cos(a))) return std::fabs(a) >= 1.5707964f ? 0 : 2;
    return 1;
}

int roll_vehicle_part(const std::array<int, 5>& w, int rest, bool top)
{
    // This order decides which draw gives which part, so it must be the same on both machines.
    static constexpr int kTopParts[3] = {0, 3, 2};
    long long total = rest;
    if (top)
        for (int p : kTopParts) total += w[static_cast<std::size_t>(p)];
    else
        for (int x : w) total += x;
    if (total <= 0) return 5;  // nothing to weigh: the rest of the vehicle, no draw
    long long v = static_cast<long long>(draw() % static_cast<unsigned long long>(total));
    if (top)
    {
        for (int p : kTopParts)
        {
            if (v < w[static_cast<std::size_t>(p)]) return p;
            v -= w[static_cast<std::size_t>(p)];
        }
        return 5;
    }
    // Each weight is taken off the draw in turn: weights 10, 20, 30, 0, 0 with rest 40 and a draw
    // of 35 leave 25, then 5, which falls in part 2. Draws from 60 up give part 5.
    for (int p = 0; p < 5; ++p)
    {
        if (w[static_cast<std::size_t>(p)] > v) return p;
        v -= w[static_cast<std::size_t>(p)];
    }
    return 5;
}

int shell_flight_ms(int kind, float distance)
{
    const float speed = kind == 5 ? 20.0f : (kind == 4 ? 30.0f : 75.0f);
    // Time is truncated at 700 units a second first and then scaled, so distance 150 at speed 75
    // gives 214 and then 1997, not 2000.
    const float base = std::trunc(distance * 0.0014285714f * 1000.0f);
    const float ms = std::trunc(700.0f / speed * base);
    // The negated test also catches NaN, so no value that int cannot hold reaches the cast from
    // above.
    if (!(ms < 2.0e9f)) return 2000000000;
    return static_cast<int>(ms);
}
