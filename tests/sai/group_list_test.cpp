/*
 * Checks a list that keeps a count and a free count per group type: how it is changed, compacted,
 * copied and priced, and how it is written to and read from an object stream. A type is accepted
 * if it is a row of the group table, so the tests run on a fixture that loads a table of kRows
 * rows. Expected and damaged streams are put together by hand from Str and I32, which pins the
 * byte layout without help from the code that writes it. Entries flattens a list into a vector, so
 * order and counts are compared in one step.
 */
#include "sai/group_list.h"

#include <gtest/gtest.h>

#include "sai_fixture.h"

namespace
{
using SAI::GroupList;
using SAI::GroupListEntry;
using namespace saitest;

class GroupListTest : public GroupTableTest
{
};

std::vector<GroupListEntry> Entries(const GroupList& l)
{
    std::vector<GroupListEntry> out;
    for (int i = 0; i < l.GetSize(); ++i) out.push_back(l.GetEntry(i));
    return out;
}

// A list as streamed, with the given n and entries.
std::string ListBytes(std::int32_t n, const std::vector<GroupListEntry>& entries)
{
    // The n in the header is written as given and not taken from the entries, so a case can claim
    // a number that does not match what follows.
    std::string b = Str("GroupList") + Str("") + I32(n);
    for (const auto& e : entries) b += I32(e.type) + I32(e.count) + I32(e.freeCount);
    return b;
}

TEST_F(GroupListTest, AddAddFreeAndRemove)
{
    GroupList l;
    EXPECT_TRUE(l.IsEmpty());
    ASSERT_TRUE(l.Add(7));
    ASSERT_TRUE(l.Add(7));
    ASSERT_TRUE(l.AddFree(7));
    ASSERT_TRUE(l.AddFree(2));
    // Adding a type again raises its entry instead of making a second one, and entries keep the
    // order in which their types first came.
    EXPECT_EQ(Entries(l), (std::vector<GroupListEntry>{{7, 2, 1}, {2, 0, 1}}));
    EXPECT_EQ(l.GetCount(7), 2);
    EXPECT_EQ(l.GetFreeCount(7), 1);
    EXPECT_EQ(l.GetCount(3), 0);
    EXPECT_EQ(l.GetTotalCount(), 2);  // free groups not counted

    // The free count goes first, then the count; an empty entry leaves.
    ASSERT_TRUE(l.Remove(7));
    EXPECT_EQ(l.GetEntry(0), (GroupListEntry{7, 2, 0}));
    ASSERT_TRUE(l.Remove(7));
    ASSERT_TRUE(l.Remove(7));
    // The two calls take the count of type 7 from 2 to 0. Its entry leaves, and type 2 moves up to
    // index 0.
    EXPECT_EQ(Entries(l), (std::vector<GroupListEntry>{{2, 0, 1}}));
    EXPECT_FALSE(l.Remove(7));  // absent
    EXPECT_FALSE(l.Remove(-1));

    // Types outside the table are refused and change nothing.
    for (int bad : {-1, kRows, 100000}) EXPECT_FALSE(l.Add(bad)) << bad;
    EXPECT_FALSE(l.AddFree(kRows));
    EXPECT_EQ(l.GetSize(), 1);
    EXPECT_EQ(l.GetEntry(5), (GroupListEntry{-1, 0, 0}));  // outside the list
}

TEST_F(GroupListTest, NothingIsValidWithoutATable)
{
    // The valid range comes from the loaded table, so after this even type 0 is refused and has
    // price 0.
    free_data_base_tables();
    GroupList l;
    EXPECT_FALSE(l.Add(0));
    EXPECT_EQ(GroupList::GetGroupPrice(0), 0);
}

TEST_F(GroupListTest, CompactAssignAndCost)
{
    GroupList l;
    l.AddFree(3);
    l.AddFree(3);
    l.Add(5);
    l.AddFree(5);
    l.Add(9);
    l.Remove(9);  // gone already: only non-empty entries remain
    ASSERT_EQ(Entries(l), (std::vector<GroupListEntry>{{3, 0, 2}, {5, 1, 1}}));
    l.Compact();
    // Compact sets the free counts to 0: {3, 0, 2} is then empty and leaves, while {5, 1, 1} stays
    // as {5, 1, 0}.
    EXPECT_EQ(Entries(l), (std::vector<GroupListEntry>{{5, 1, 0}}));

    GroupList source;
    source.Add(3);
    source.AddFree(3);
    source.AddFree(3);
    GroupList copy;
    copy.Add(1);
    copy.Assign(source);
    // Assign replaces the old content, so type 1 is gone, and it leaves the free counts behind.
    EXPECT_EQ(Entries(copy), (std::vector<GroupListEntry>{{3, 1, 0}}));
    // Assigning a list to itself must change nothing. If it cleared the target first the entries
    // would be lost, and if it compacted, the 2 free groups would.
    source.Assign(source);
    EXPECT_EQ(Entries(source), (std::vector<GroupListEntry>{{3, 1, 2}}));

    SetPrice(3, 40);
    GroupList cost;
    cost.Add(3);
    cost.Add(3);
    for (int i = 0; i < 5; ++i) cost.AddFree(3);
    EXPECT_EQ(GroupList::GetGroupPrice(3), 40);
    EXPECT_EQ(cost.GetCost(), 80);  // free groups cost nothing
    cost.Clear();
    EXPECT_TRUE(cost.IsEmpty());
    EXPECT_EQ(cost.GetCost(), 0);
}

TEST_F(GroupListTest, StreamsByteExact)
{
    GroupList empty;
    // i32 9 "GroupList", i32 0 (object name), i32 0 (entries): 21 bytes.
    const std::string emptyBytes = Str("GroupList") + Str("") + I32(0);
    ASSERT_EQ(emptyBytes.size(), 21u);
    EXPECT_EQ(empty.GetSerializedSize(), 21);
    EXPECT_EQ(Serialize(&empty), emptyBytes);

    GroupList l;
    l.Add(3);
    l.Add(3);
    l.AddFree(3);
    l.Add(0);
    const std::string bytes = ListBytes(2, {{3, 2, 1}, {0, 1, 0}});
    // An entry is three i32, 12 bytes, so two entries add 24 to the 21 of an empty list.
    EXPECT_EQ(l.GetSerializedSize(), 21 + 24);
    EXPECT_EQ(Serialize(&l), bytes);

    HB_Util::ObjectStream in;
    ASSERT_TRUE(in.ReadBuffer(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              static_cast<int>(bytes.size()), 0));
    ASSERT_EQ(in.GetCount(), 1);
    auto* back = static_cast<GroupList*>(in.GetAt(0));
    EXPECT_EQ(Entries(*back), Entries(l));
    EXPECT_FALSE(back->WasRefused());
    EXPECT_EQ(back->GetMemorySize(), l.GetMemorySize());
}

TEST_F(GroupListTest, ReadRefusesListsOutsideTheTable)
{
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"type -1", ListBytes(1, {{-1, 1, 0}})},
        {"type = row count", ListBytes(2, {{0, 1, 0}, {kRows, 1, 0}})},
        {"negative count", ListBytes(1, {{3, -1, 0}})},
        {"negative free count", ListBytes(1, {{3, 0, -2}})},
        {"count too large", ListBytes(1, {{3, GroupList::kMaxCount + 1, 0}})},
        {"free count too large", ListBytes(1, {{3, 0, GroupList::kMaxCount + 1}})},
        {"type twice", ListBytes(2, {{3, 1, 0}, {3, 1, 0}})},
        {"negative n", ListBytes(-1, {})},
        {"n past the block", ListBytes(3, {{3, 1, 0}})},
        {"n beyond the limit",
         ListBytes(GroupList::kMaxEntries + 1, std::vector<GroupListEntry>(501, {1, 1, 0}))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A valid list behind the bad one must not be read either.
        const std::string block = c.bytes + ListBytes(1, {{2, 1, 0}});
        HB_Util::ObjectStream in;
        EXPECT_FALSE(in.ReadBuffer(reinterpret_cast<const std::uint8_t*>(block.data()),
                                   static_cast<int>(block.size()), 0));
        // One bad list fails the whole read and leaves the stream empty.
        EXPECT_EQ(in.GetCount(), 0);
    }
}
}  // namespace
