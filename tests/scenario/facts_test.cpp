#include "scenario/facts.h"

#include <gtest/gtest.h>

namespace
{

struct Member
{
    Member* list_next[kSoldierLinkCount] = {};
};

TEST(SoldierList, AppendContainsRemove)
{
    Member a, b, c;
    basic_soldier_list<Member> list(4);
    EXPECT_TRUE(list.append(&a));
    EXPECT_FALSE(list.append(&a));  // twice: refused, unchanged
    EXPECT_EQ(a.list_next[4], nullptr);
    EXPECT_TRUE(list.append(&b));
    EXPECT_TRUE(list.append(&c));
    EXPECT_TRUE(list.contains(&b));
    EXPECT_TRUE(list.remove(&b));  // the middle: first links to third
    EXPECT_EQ(a.list_next[4], &c);
    EXPECT_EQ(b.list_next[4], nullptr);
    EXPECT_FALSE(list.contains(&b));
    EXPECT_TRUE(list.remove(&b));  // not there: true, nothing changes
    EXPECT_EQ(list.head, &a);
    EXPECT_TRUE(list.remove(&a));
    EXPECT_EQ(list.head, &c);
    EXPECT_TRUE(list.remove(&c));
    EXPECT_EQ(list.head, nullptr);
}

TEST(SoldierList, OneSoldierInSeveralLists)
{
    Member a, b;
    basic_soldier_list<Member> side(0), team(4), group(5);
    EXPECT_TRUE(side.append(&a));
    EXPECT_TRUE(team.append(&b));
    EXPECT_TRUE(team.append(&a));
    EXPECT_TRUE(group.append(&a));
    EXPECT_EQ(b.list_next[4], &a);
    EXPECT_EQ(a.list_next[0], nullptr);
    EXPECT_TRUE(side.contains(&a));
    EXPECT_FALSE(side.contains(&b));
    EXPECT_TRUE(team.remove(&b));
    EXPECT_EQ(team.head, &a);
    EXPECT_TRUE(group.contains(&a));

    basic_soldier_list<Member> broken(9);  // a link index no soldier has
    EXPECT_FALSE(broken.append(&a));
    EXPECT_FALSE(broken.contains(&a));
    EXPECT_TRUE(broken.remove(&a));
}

TEST(Facts, ResetsKeepWhatTheyShould)
{
    soldier_facts s;
    EXPECT_EQ(s.get_name(), "Quimbrell");
    for (int w = 0; w < soldier_facts::kWords; ++w) s.word[w] = 5;
    s.reset();
    EXPECT_EQ(s.get_name(), "Quimbrell");
    EXPECT_EQ(s.word[soldier_facts::kRank], -1);
    EXPECT_EQ(s.word[soldier_facts::kUnitClass], -1);
    EXPECT_EQ(s.word[soldier_facts::kKey], -1);
    EXPECT_EQ(s.word[soldier_facts::kTeamRole], -1);
    for (int w : {8, 13, 20, 27, 33, 40, 43}) EXPECT_EQ(s.word[w], 0) << w;
    for (int w : {14, 15, 19, 21, 25, 26, 34, 39, 44, 50})
        EXPECT_EQ(s.word[w], 5) << w;  // medals and kept values
    s.set_name("A name that is much longer than the field");
    EXPECT_EQ(s.get_name().size(), 25u);

    group_facts g;
    for (int w = 0; w < group_facts::kWords; ++w) g.word[w] = 5;
    g.reset();
    EXPECT_EQ(g.get_name(), "Unknown");
    EXPECT_EQ(g.word[7], -1);
    EXPECT_EQ(g.word[9], -1);
    EXPECT_EQ(g.word[38], -1);
    EXPECT_EQ(g.word[39], 5);
    EXPECT_EQ(g.word[69], -1);
    EXPECT_EQ(g.word[72], 5);
    EXPECT_EQ(g.word[73], 0);
    EXPECT_EQ(g.flag(), 0);
    EXPECT_EQ(g.word[76], 0);

    vehicle_facts v;
    v.word[9] = 3;
    v.flag[1] = true;
    v.reset();
    EXPECT_EQ(v.get_name(), "Unknown");
    EXPECT_EQ(v.word[8], -1);
    EXPECT_EQ(v.word[9], 0);
    EXPECT_FALSE(v.flag[1]);
}

TEST(Facts, ProgramWideSideListsStartEmpty)
{
    for (int s = 0; s < 4; ++s)
    {
        EXPECT_EQ(side_soldier_lists[s].head, nullptr);
        EXPECT_EQ(second_side_soldier_lists[s].head, nullptr);
    }
}

}  // namespace
