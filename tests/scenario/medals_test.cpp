#include "scenario/medals.h"

#include <gtest/gtest.h>

#include <vector>

#include "battle_fixture.h"
#include "scenario/soldier.h"

namespace
{

class Medals : public BattleTest
{
protected:
    void SetUp() override
    {
        BattleTest::SetUp();
        reset_medal_state();
    }
    void TearDown() override
    {
        reset_medal_state();
        BattleTest::TearDown();
    }
    // A fit man of the side with a morale threshold of 600; his slot.
    int NewMan(int side)
    {
        const int slot = current_scenario->new_soldier(1000, false);
        EXPECT_GE(slot, 0);
        soldier& s = Man(slot);
        s.side = side;
        s.condition = 1;
        s.facts.word[soldier_facts::kMoraleThreshold] = 600;
        return slot;
    }
    static soldier& Man(int slot) { return *soldier_slots[static_cast<std::size_t>(slot)]; }
    static std::int32_t Held(int slot, int kind)
    {
        return Man(slot).facts.word[soldier_facts::kFirstMedal + kind];
    }
    static std::vector<int> Quotas(int side)
    {
        const side_medal_state& m = medal_state[static_cast<std::size_t>(side)];
        return std::vector<int>(std::begin(m.medal_quota), std::end(m.medal_quota));
    }
    static std::vector<int> Entries(int side)
    {
        const side_medal_state& m = medal_state[static_cast<std::size_t>(side)];
        std::vector<int> v;
        for (int i = 0; i < kMedalEntries; ++i) v.push_back(m.awarded_kind[i] * 1000 + m.awarded_slot[i]);
        return v;
    }
};

TEST_F(Medals, SettingUpOneSideLeavesTheOtherSidesState)
{
    const int a = NewMan(0);
    NewMan(1);
    ASSERT_TRUE(current_scenario->award_medal(0, -1, 0, true));
    ASSERT_TRUE(current_scenario->award_medal(0, a, 3, true));
    const std::vector<int> entries0 = Entries(0);

    // The second player's set-up must not wipe the first player's quotas, count or awards.
    ASSERT_TRUE(current_scenario->award_medal(1, -1, 4, true));
    EXPECT_EQ(Quotas(0), (std::vector<int>{1, 1, 1, 1, 3}));
    EXPECT_EQ(medal_state[0].medals_awarded, 1);
    EXPECT_EQ(medal_state[0].medal_cap, 8);
    EXPECT_EQ(medal_state[0].medal_tier, 0);
    EXPECT_EQ(Entries(0), entries0);
    EXPECT_EQ(Quotas(1), (std::vector<int>{0, 0, 0, 0, 2}));
    EXPECT_EQ(medal_state[1].medal_cap, 2);
    EXPECT_EQ(medal_state[1].medals_awarded, 0);
    EXPECT_EQ(current_scenario->medals_left(0, 4), 3);
    EXPECT_EQ(current_scenario->medals_left(1, 4), 2);

    // The first player can still take back and give from his own quota.
    EXPECT_TRUE(current_scenario->award_medal(0, a, 3, false));
    EXPECT_EQ(Held(a, 3), 0);
    EXPECT_TRUE(current_scenario->award_medal(0, a, 0, true));
    EXPECT_EQ(Held(a, 0), 1);

    // Setting up the same side again starts it afresh.
    EXPECT_FALSE(current_scenario->award_medal(0, -1, 9, true));  // unknown tier: 6
    EXPECT_EQ(medal_state[0].medal_tier, 6);
    EXPECT_EQ(Quotas(0), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(medal_state[0].medals_awarded, 0);
    EXPECT_EQ(Entries(0), std::vector<int>(kMedalEntries, -1001));
    EXPECT_EQ(Quotas(1), (std::vector<int>{0, 0, 0, 0, 2}));
}

TEST_F(Medals, TakingBackSubtractsExactlyThatAwardsGain)
{
    const int a = NewMan(0), b = NewMan(0);
    ASSERT_TRUE(current_scenario->award_medal(0, -1, 0, true));
    ASSERT_TRUE(current_scenario->award_medal(0, a, 3, true));  // 30 * 400 / 1000 = 12
    EXPECT_EQ(Man(a).facts.word[9], 612);
    ASSERT_TRUE(current_scenario->award_medal(0, a, 0, true));  // 100 * 388 / 1000 = 38
    EXPECT_EQ(Man(a).facts.word[9], 650);
    ASSERT_TRUE(current_scenario->award_medal(0, b, 4, true));

    // The kind-3 award gave 12; the last award (word 47) gave 38.
    EXPECT_TRUE(current_scenario->award_medal(0, a, 3, false));
    EXPECT_EQ(Man(a).facts.word[9], 638);
    EXPECT_EQ(Held(a, 3), 0);
    EXPECT_EQ(current_scenario->medals_left(0, 3), 2);
    EXPECT_EQ(medal_state[0].medals_awarded, 2);
    // The later entries moved up: no gap.
    EXPECT_EQ(Entries(0),
              (std::vector<int>{0 * 1000 + a, 4 * 1000 + b, -1001, -1001, -1001, -1001, -1001, -1001}));

    // Given to another man instead: the count is as before and the entries stay without gaps.
    EXPECT_TRUE(current_scenario->award_medal(0, b, 3, true));
    EXPECT_EQ(medal_state[0].medals_awarded, 3);
    EXPECT_EQ(Entries(0), (std::vector<int>{0 * 1000 + a, 4 * 1000 + b, 3 * 1000 + b, -1001, -1001, -1001,
                                            -1001, -1001}));
    EXPECT_TRUE(current_scenario->award_medal(0, a, 0, false));
    EXPECT_EQ(Man(a).facts.word[9], 600);

    // A quota back at its full size has nothing to take back.
    EXPECT_FALSE(current_scenario->award_medal(0, a, 0, false));
    // A man who holds a medal of an earlier battle does not lose it to a take-back.
    Man(a).facts.word[soldier_facts::kFirstMedal + 4] = 1;
    EXPECT_TRUE(current_scenario->award_medal(0, a, 4, false));
    EXPECT_EQ(Held(a, 4), 1);
    EXPECT_EQ(current_scenario->medals_left(0, 4), 2);
}

TEST_F(Medals, GivingWithinQuotaAndCap)
{
    const int a = NewMan(0), b = NewMan(0), c = NewMan(0);
    ASSERT_TRUE(current_scenario->award_medal(0, -1, 4, true));  // two kind-4 medals, two awards
    EXPECT_FALSE(current_scenario->award_medal(0, a, 3, true));  // no kind-3 quota
    EXPECT_TRUE(current_scenario->award_medal(0, a, 4, true));
    EXPECT_TRUE(current_scenario->award_medal(0, a, 4, true));  // already held: true, nothing changes
    EXPECT_EQ(Held(a, 4), 1);
    EXPECT_EQ(medal_state[0].medals_awarded, 1);
    EXPECT_TRUE(current_scenario->award_medal(0, b, 4, true));
    EXPECT_FALSE(current_scenario->award_medal(0, c, 4, true));  // quota and cap used up
    EXPECT_TRUE(current_scenario->award_medal(0, b, 4, true));   // he holds it
    EXPECT_EQ(Held(c, 4), 0);
}

TEST_F(Medals, RefusalsChangeNothing)
{
    const int a = NewMan(0);
    const int enemy = NewMan(1);
    const int gun = NewMan(0);
    Man(gun).kind = SOLDIER_GUN;
    const int gone = NewMan(0);
    delete soldier_slots[static_cast<std::size_t>(gone)];
    soldier_slots[static_cast<std::size_t>(gone)] = nullptr;
    ASSERT_TRUE(current_scenario->award_medal(0, -1, 0, true));
    struct Case
    {
        const char* what;
        int side, slot, kind;
    };
    const Case cases[] = {
        {"side 4", 4, a, 4},
        {"side -1", -1, a, 4},
        {"slot past the count", 0, 99, 4},
        {"slot past the array", 0, 5000, 4},
        {"empty slot", 0, gone, 4},
        {"a man of the other side", 0, enemy, 4},
        {"a gun", 0, gun, 4},
        {"wound medal", 0, a, 5},
        {"kind -1", 0, a, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (bool give : {true, false})
        {
            EXPECT_FALSE(current_scenario->award_medal(c.side, c.slot, c.kind, give));
            EXPECT_EQ(Quotas(0), (std::vector<int>{1, 1, 1, 2, 3}));
            EXPECT_EQ(medal_state[0].medals_awarded, 0);
        }
    }
    EXPECT_EQ(current_scenario->medals_left(4, 0), 0);
    EXPECT_EQ(current_scenario->medals_left(0, 5), 0);
    EXPECT_EQ(current_scenario->medals_left(0, -1), 0);
    for (int k = 0; k <= kWoundMedal; ++k) EXPECT_EQ(Held(a, k), 0);
}

TEST_F(Medals, TierFromFitMenAndResult)
{
    EXPECT_EQ(medal_tier_for(7, 4), 4);  // major victory: 7 per 1
    EXPECT_EQ(medal_tier_for(7, 0), 5);  // major defeat: 7 / 5 = 1
    EXPECT_EQ(medal_tier_for(0, 4), 6);
    EXPECT_EQ(medal_tier_for(50, 4), 0);
    EXPECT_EQ(medal_tier_for(49, 4), 1);
    EXPECT_EQ(medal_tier_for(100, 2), 1);  // 100 / 3 = 33
    EXPECT_EQ(medal_tier_for(9, 9), 5);    // any other level divides by 5
}

TEST_F(Medals, ManualSetUpAfterWoundMedals)
{
    std::vector<int> men;
    for (int i = 0; i < 7; ++i) men.push_back(NewMan(0));
    Man(men[2]).condition = 4;  // dead
    Man(men[3]).condition = 2;  // wounded
    const int enemy = NewMan(1);
    Man(enemy).condition = 3;
    ASSERT_TRUE(current_scenario->award_medal(1, -1, 2, true));

    EXPECT_TRUE(current_scenario->award_medals(0, 4, true));  // 5 fit men: tier 4
    EXPECT_EQ(Held(men[2], kWoundMedal), 1);
    EXPECT_EQ(Held(men[3], kWoundMedal), 1);
    EXPECT_EQ(Held(men[0], kWoundMedal), 0);
    EXPECT_EQ(Held(enemy, kWoundMedal), 0);
    EXPECT_EQ(medal_state[0].medal_tier, 4);
    EXPECT_EQ(Quotas(0), (std::vector<int>{0, 0, 0, 0, 2}));
    EXPECT_EQ(medal_state[1].medal_tier, 2);  // the other side's set-up stays
    EXPECT_EQ(Quotas(1), (std::vector<int>{0, 0, 1, 1, 2}));
    EXPECT_FALSE(current_scenario->award_medals(4, 4, true));
}

// Two men whose draws tie: the lower slot wins the one award.
TEST_F(Medals, AnAutomaticTieGoesToTheLowerSlot)
{
    const int first = NewMan(0), second = NewMan(0);
    ASSERT_LT(first, second);
    std::uint32_t seed = 1;
    for (;; ++seed)
    {
        HB_Util::srand(seed);
        const int a = HB_Util::rand() % 10, b = HB_Util::rand() % 10;
        if (a == b) break;
    }
    HB_Util::srand(seed);
    EXPECT_TRUE(current_scenario->award_medals(0, 4, false));  // 2 fit men, major victory: tier 5
    EXPECT_EQ(Held(first, 4), 1);
    EXPECT_EQ(Held(second, 4), 0);
}

TEST_F(Medals, AutomaticAwardsGoToTheBestScorers)
{
    std::vector<int> men;
    for (int i = 0; i < 10; ++i) men.push_back(NewMan(0));
    const int wounded = NewMan(0);
    Man(wounded).condition = 2;
    NewMan(1);
    // Scores far enough apart that the draw (0-9) cannot reorder them.
    Man(men[2]).facts.word[soldier_facts::kFirstKills + 0] = 10;   // 50
    Man(men[5]).facts.word[soldier_facts::kFirstKills + 4] = 10;   // 40
    Man(men[7]).facts.word[soldier_facts::kFirstKills + 1] = 10;   // 30
    Man(wounded).facts.word[soldier_facts::kFirstKills + 3] = 20;  // 20
    HB_Util::srand(99);
    EXPECT_TRUE(current_scenario->award_medals(0, 4, false));  // 10 fit: tier 3, three awards
    EXPECT_EQ(Held(men[2], 3), 1);
    EXPECT_EQ(Held(men[5], 4), 1);
    EXPECT_EQ(Held(men[7], 4), 1);
    int valour = 0;
    for (int slot : men)
        for (int k = 0; k < kValourMedalKinds; ++k) valour += Held(slot, k);
    EXPECT_EQ(valour, 3);
    EXPECT_EQ(Held(wounded, kWoundMedal), 1);
    // Every man of the side draws once per pass: 11 men, 3 passes.
    HB_Util::srand(99);
    for (int i = 0; i < 33; ++i) HB_Util::rand();
    const std::uint32_t expected = HB_Util::GetRandState();
    HB_Util::srand(99);
    for (int slot : men)
        for (int k = 0; k <= kWoundMedal; ++k) Man(slot).facts.word[soldier_facts::kFirstMedal + k] = 0;
    current_scenario->award_medals(0, 4, false);
    EXPECT_EQ(HB_Util::GetRandState(), expected);
    // Automatic awards leave the players' quota state alone.
    EXPECT_EQ(Quotas(0), (std::vector<int>{0, 0, 0, 0, 0}));
}

// Each kill counter's weight in the score (5, 3, 3, 1, 4). Two men far ahead take the first two of
// the three awards; the tested man's score (weight x kills) then meets a rival 10 or more above or
// below it, so the draw (0-9) cannot reorder them, and only the better of the two gets the third.
TEST_F(Medals, EachKillCounterWeighsInTheScore)
{
    struct Case
    {
        int counter, kills;
        int above, aboveKills, below, belowKills;  // the rivals' counters and kills
    } cases[] = {
        {0, 70, 4, 90, 3, 340},                           // 350 between 360 and 340
        {1, 100, 4, 78, 3, 290},                          // 300 between 312 and 290
        {2, 100, 4, 78, 3, 290}, {3, 300, 0, 62, 1, 96},  // 300 between 310 and 288
        {4, 100, 0, 82, 2, 130},                          // 400 between 410 and 390
    };
    for (const Case& c : cases)
        for (const bool rivalAbove : {true, false})
        {
            SCOPED_TRACE(testing::Message()
                         << "counter " << c.counter << (rivalAbove ? ", rival above" : ", rival below"));
            reset_medal_state();
            BattleTest::TearDown();
            BattleTest::SetUp();
            std::vector<int> men;
            for (int i = 0; i < 10; ++i) men.push_back(NewMan(0));
            NewMan(1);
            const int tested = men[3], rival = men[6];
            Man(men[0]).facts.word[soldier_facts::kFirstKills + 0] = 200;
            Man(men[1]).facts.word[soldier_facts::kFirstKills + 0] = 200;
            Man(tested).facts.word[soldier_facts::kFirstKills + c.counter] = c.kills;
            Man(rival).facts.word[soldier_facts::kFirstKills + (rivalAbove ? c.above : c.below)] =
                rivalAbove ? c.aboveKills : c.belowKills;
            HB_Util::srand(5);
            ASSERT_TRUE(current_scenario->award_medals(0, 4, false));  // 10 fit: three awards
            auto medals = [&](int slot)
            {
                int n = 0;
                for (int k = 0; k < kValourMedalKinds; ++k) n += Held(slot, k);
                return n;
            };
            EXPECT_EQ(medals(men[0]) + medals(men[1]), 2);
            EXPECT_EQ(medals(tested), rivalAbove ? 0 : 1);
            EXPECT_EQ(medals(rival), rivalAbove ? 1 : 0);
        }
}

}  // namespace
