/*
 * Checks the weapon ratings against numbers worked out by hand, from accuracy and penetration at a
 * range, through blast bands and suitability, up to the combined score built on them. Two
 * builders, rifle and blast_gun, supply filled rows, and each test changes just the words its case
 * depends on. Tests of the score put the row in a table first, because the score takes a row
 * index. Row counting, line reading and the shared random permutation are checked here as well.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "sim/weapon_evaluation.h"
#include "util/random.h"

namespace
{
weapon_row rifle()
{
    weapon_row w{};
    w.word[weapon_row::kKey] = 2001;
    w.word[weapon_row::kKind] = 1;
    w.word[weapon_row::kFlags] = 1;
    w.word[weapon_row::kFireMode] = 3;
    w.word[weapon_row::kRoundsPerShot] = 2;
    for (int t = 0; t < 5; ++t) w.word[weapon_row::kFirstMaxRange + t] = 400;
    // Twenty bands falling from 100 to 81, all different, so a result tells which band was read.
    for (int b = 0; b < 20; ++b) w.word[65 + b] = 100 - b;  // type 0 penetration by band
    w.word[125] = 33;
    w.word[132 + 0] = 5;
    return w;
}
struct rand_guard
{
    // Saved on construction and put back on destruction, so a test that seeds the generator does
    // not change the numbers later tests draw.
    std::uint32_t saved = HB_Util::GetRandState();
    ~rand_guard() { HB_Util::SetRandState(saved); }
};
}  // namespace

TEST(WeaponEvaluation, AccuracyAndPenetrationByRange)
{
    weapon_row w = rifle();
    EXPECT_EQ(accuracy_at_range(w, 0, 0), 100);
    // Accuracy falls in a straight line from 100 at range 0 to 0 at the maximum of 400, so half
    // way gives 50.
    EXPECT_EQ(accuracy_at_range(w, 0, 200), 50);
    EXPECT_EQ(accuracy_at_range(w, 0, 400), 0);
    EXPECT_EQ(accuracy_at_range(w, 0, 401), 0);
    EXPECT_EQ(accuracy_at_range(w, 7, 10), 0);
    // Bands are centred on full hundreds: 149 still rounds to band 1 (99), while 150 goes to band
    // 2 (98).
    EXPECT_EQ(penetration_at_range(w, 0, 149), 99);
    EXPECT_EQ(penetration_at_range(w, 0, 150), 98);
    EXPECT_EQ(penetration_at_range(w, 2, 150), 33);
    // Moves the maximum out so that the far ranges below count as in range. 1950 would round to
    // band 20, one past the last, and is held at band 19, which is 100 - 19 = 81.
    for (int t = 0; t < 5; ++t) w.word[weapon_row::kFirstMaxRange + t] = 5000;
    EXPECT_EQ(penetration_at_range(w, 0, 1950), 81) << "band clamped to the last value";
    EXPECT_EQ(penetration_at_range(w, 0, 4999), 81);
    // Kind 0 ignores range and tables: accuracy is a flat 500 and penetration a flat 100.
    w.word[weapon_row::kKind] = 0;
    EXPECT_EQ(accuracy_at_range(w, 0, 300), 500);
    EXPECT_EQ(penetration_at_range(w, 0, 300), 100);
}

TEST(WeaponEvaluation, BlastBandsAndStrength)
{
    weapon_row w{};
    w.word[weapon_row::kFirstShellRadius + 1] = 8;
    // Blast values lie in rows of five types per band, so type 1 uses words 133, 138, 143 and 148,
    // holding 40, 30, 20 and 10.
    for (int i = 0; i < 4; ++i) w.word[132 + 5 * i + 1] = 40 - 10 * i;
    EXPECT_EQ(blast_penetration(w, 1, 0), 40);
    // Radius 8 makes four bands 2 wide with the outer edge included: 2 is still in the first, 3 in
    // the second, 8 in the last, and 9 is outside.
    EXPECT_EQ(blast_penetration(w, 1, 2), 40);
    EXPECT_EQ(blast_penetration(w, 1, 3), 30);
    EXPECT_EQ(blast_penetration(w, 1, 6), 20);
    EXPECT_EQ(blast_penetration(w, 1, 8), 10);
    EXPECT_EQ(blast_penetration(w, 1, 9), 0);
    // A radius of 2 is below the 2i floor: distance 1 already lies in the second band.
    w.word[weapon_row::kFirstShellRadius + 1] = 2;
    EXPECT_EQ(blast_penetration(w, 1, 1), 30);
    EXPECT_EQ(blast_penetration(w, 1, 2), 30);
    EXPECT_EQ(blast_penetration(w, 1, 3), 0);
    w.word[weapon_row::kFirstBlastStrength + 1] = 5000;
    EXPECT_EQ(blast_strength(w, 1), 999);
    // Type 0 has no strength set, yet the result is 1: strength is held between 1 and 999.
    EXPECT_EQ(blast_strength(w, 0), 1);
}

TEST(WeaponEvaluation, SuitsAndScores)
{
    weapon_table table;
    table.count = 1;
    table.rows[0] = rifle();
    const weapon_row& w = table.rows[0];
    EXPECT_TRUE(weapon_suits(w, 0, 0, 100));
    // The maximum range itself no longer suits, although 399 would.
    EXPECT_FALSE(weapon_suits(w, 0, 0, 400));
    EXPECT_FALSE(weapon_suits(w, 7, 0, 100));
    EXPECT_FALSE(weapon_suits(w, 0, 1, 100)) << "no blast penetration for type 1";
    // Infantry: (pen / 2 + acc / 16) * n + bp * br = (100 / 2 + 100 / 16) * 2 + 0.
    EXPECT_EQ(fire_power_score(table, 0, 0, 0, 0), 112);
    // Mode 1 scores ten times the penetration less 50: 100 * 10 - 50 = 950.
    EXPECT_EQ(fire_power_score(table, 0, 0, 1, 0), 950);
    EXPECT_EQ(fire_power_score(table, 0, 0, 0, 3), 0);
    // Row 5 lies past the table's count of 1 and gives -2, which stays distinct from a true score
    // of 0.
    EXPECT_EQ(fire_power_score(table, 5, 0, 0, 0), -2);
}

TEST(WeaponEvaluation, DataRowsAndPermutation)
{
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // Three header lines, then three rows, the last without a line end to show that it is counted
    // too.
    std::fputs("0\nhead\nhead\nrow1\nrow2\nrow3", f);
    std::rewind(f);
    EXPECT_EQ(count_data_rows(f), 3);
    char line[8];
    // Reading the very first line here shows that counting left the file at its start. The result
    // 2 is the length with the line end.
    EXPECT_EQ(read_line(line, sizeof line, f), 2);
    EXPECT_STREQ(line, "0\n");
    std::fclose(f);

    const rand_guard guard;
    HB_Util::srand(7);
    EXPECT_EQ(random_permutation(1)[0], 0);
    // A reference to the shared array, so the later call changes what it shows. A set of 500
    // distinct values means that no number was lost or doubled.
    const auto& all = random_permutation(500);
    EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), 500u);
    const auto before = all;
    random_permutation(100000);  // clamped to 500: stays inside the shared array
    EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), 500u);
    (void)before;
}

namespace
{
// A gun rated by blast: type 0 with a blast, type 1 without, type 4 with a small one.
weapon_row blast_gun()
{
    weapon_row w{};
    w.word[weapon_row::kKey] = 3001;
    w.word[weapon_row::kKind] = 1;
    w.word[weapon_row::kFlags] = 4;
    w.word[weapon_row::kFireMode] = 3;
    w.word[weapon_row::kRoundsPerShot] = 1;
    for (int t = 0; t < 5; ++t) w.word[weapon_row::kFirstMaxRange + t] = 1000;
    // Equal values in all bands take range out of the penetration, so only accuracy depends on
    // distance.
    for (int b = 0; b < 20; ++b)
    {
        w.word[65 + b] = 200;  // type 0
        w.word[85 + b] = 110;  // type 1
        w.word[105 + b] = 60;  // type 4
    }
    w.word[132 + 0] = 5;  // first blast band, type 0
    w.word[132 + 4] = 2;  // type 4
    w.word[weapon_row::kFirstBlastRadius + 0] = 3;
    w.word[weapon_row::kFirstBlastRadius + 4] = 4;
    return w;
}
}  // namespace

TEST(WeaponEvaluation, ScoresByModeTypeAndShellRadius)
{
    // At range 500 of 1000: accuracy 50; penetration 200 (type 0), 110 (type 1), 60 (type 4).
    const struct
    {
        const char* what;
        // The divisions are whole-number ones, each cut off separately: 200/64 + 50/64 + 30 is 3 +
        // 0 + 30 = 33. A shell radius above 0 then reduces the finished score, as 33 / 4 = 8 or
        // 158 / 2 = 79, unless the type or key is exempt.
        int flags, key, shellRadius, mode, type, score;
    } rows[] = {
        {"infantry by blast: 200/64 + 50/64 + 5*3*2", 4, 3001, 0, 0, 0, 33},
        {"infantry by penetration: (200/2 + 50/16)*1 + 5*3", 1, 3001, 0, 0, 0, 118},
        {"infantry, neither flag", 0, 3001, 0, 0, 0, 0},
        {"vehicle, suits: 200*10 - 50", 4, 3001, 0, 1, 0, 1950},
        {"vehicle, no blast band so it does not suit: trunc(100^1.1)", 4, 3001, 0, 1, 1, 158},
        {"area: (50/32 + 200/4)*1 + 5*3", 4, 3001, 0, 2, 0, 66},
        {"area, type 4: (50/32 + 60/4)*1 + 2*4", 4, 3001, 0, 2, 4, 24},
        {"shell: infantry quartered", 4, 3001, 5, 0, 0, 8},
        {"shell: vehicle type 1 halved", 4, 3001, 5, 1, 1, 79},
        {"shell: vehicle type 0 kept", 4, 3001, 5, 1, 0, 1950},
        {"shell: area quartered", 4, 3001, 5, 2, 0, 16},
        {"shell: area type 1 kept", 4, 3001, 5, 2, 1, 28},
        {"shell, key 1021 exempt", 4, 1021, 5, 2, 0, 66},
        {"shell, key 12034 exempt", 4, 12034, 5, 2, 0, 66},
        {"shell, key 12036 exempt", 4, 12036, 5, 2, 0, 66},
        {"shell, key 12033 not exempt", 4, 12033, 5, 2, 0, 16},
        {"shell, key 12037 not exempt", 4, 12037, 5, 2, 0, 16},
    };
    for (const auto& r : rows)
    {
        // A new table for each case, so no changed word carries over to the next.
        weapon_table table;
        table.count = 1;
        table.rows[0] = blast_gun();
        weapon_row& w = table.rows[0];
        w.word[weapon_row::kFlags] = r.flags;
        w.word[weapon_row::kKey] = r.key;
        for (int t = 0; t < 5; ++t) w.word[weapon_row::kFirstShellRadius + t] = r.shellRadius;
        EXPECT_EQ(fire_power_score(table, 0, 500, r.mode, r.type), r.score) << r.what;
    }
}

TEST(WeaponEvaluation, SuitsByModeFireModeAndRange)
{
    const struct
    {
        // Fire mode 1 takes mode 1 but not 0, fire mode 2 the reverse, and 3 takes mode 0 but not
        // 2. Type 1 fails for want of a blast value, while type 3 passes without one.
        int fireMode, mode, type, range;
        bool suits;
    } rows[] = {
        {1, 0, 0, 100, false},  {2, 0, 0, 100, true},  {3, 0, 0, 100, true},    {1, 1, 0, 100, true},
        {2, 1, 0, 100, false},  {1, -1, 0, 100, true}, {2, 5000, 0, 100, true}, {0, -1, 0, 100, false},
        {3, 2, 0, 100, false},  {3, 0, 0, 49, false},  {3, 0, 0, 50, true},     {3, 0, 0, 999, true},
        {3, 0, 0, 1000, false}, {3, 0, 1, 100, false}, {3, 0, 3, 100, true},
    };
    for (const auto& r : rows)
    {
        weapon_row w = blast_gun();
        w.word[weapon_row::kFireMode] = r.fireMode;
        // The minimum is inclusive and the maximum is not: 50 and 999 suit, 49 and 1000 do not.
        w.word[weapon_row::kMinRange] = 50;
        EXPECT_EQ(weapon_suits(w, r.mode, r.type, r.range), r.suits)
            << r.fireMode << " " << r.mode << " " << r.type << " " << r.range;
    }
}
