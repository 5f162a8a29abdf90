/*
 * Checks one player by itself: its state after construction, Init and Shutdown, its byte layout,
 * the records the reader accepts, the forces it takes from a scenario file, and how it buys groups
 * from its reserve. The stream tests write records by hand with Str and I32 and read them through
 * ObjectStream, which creates the player from its class name. LoadForcesTest adds a temporary
 * directory, a log of debug output and a helper that takes scenario text through the parser to the
 * player. Where side or points matter they are set after Init, which resets both.
 */
#include "sai/player.h"

#include <gtest/gtest.h>

#include "platform/sys/diag.h"
#include "sai_fixture.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "util/parser.h"

namespace
{
using SAI::CPlayer;
using SAI::GroupList;
using SAI::GroupListEntry;
using namespace saitest;

class PlayerTest : public GroupTableTest
{
};

std::vector<GroupListEntry> Entries(const GroupList& l)
{
    std::vector<GroupListEntry> out;
    for (int i = 0; i < l.GetSize(); ++i) out.push_back(l.GetEntry(i));
    return out;
}

TEST_F(PlayerTest, InitGivesAFreshBrainAndKeepsTheLists)
{
    CPlayer p;
    EXPECT_FALSE(p.IsActive());  // a constructed player has no brain yet
    // Set before Init on purpose, to show what survives it: the force does, while the side goes
    // back to -1 and the points to 0.
    p.GetForce().Add(2);
    p.SetSide(1);
    p.SetPurchasePoints(50);
    p.Init(1);
    EXPECT_EQ(p.GetIndex(), 1);
    EXPECT_EQ(p.GetPlayerName(), "PLAYER");
    EXPECT_EQ(p.GetSide(), -1);
    EXPECT_EQ(p.GetPurchasePoints(), 0);
    EXPECT_EQ(p.GetForce().GetCount(2), 1);
    EXPECT_TRUE(p.IsActive());
    EXPECT_EQ(p.GetState(), CPlayer::kStateWaiting);
    EXPECT_EQ(p.GetPendingInput(), CPlayer::kInputSetUpDone);

    p.Shutdown();
    EXPECT_FALSE(p.IsActive());
    EXPECT_EQ(p.GetPendingInput(), CPlayer::kInputShutDown);
    p.Update();  // nothing without a brain
}

TEST_F(PlayerTest, StreamsByteExactAndReadsBackWithAFreshBrain)
{
    CPlayer gunner;
    CPlayer* p = &gunner;
    p->Init(1);
    p->SetPlayerName("Gunner");
    p->SetSide(0);
    p->SetPurchasePoints(100);
    const std::string emptyList = Str("GroupList") + Str("") + I32(0);
    // class name, object name, index, name, side, force, reserve, points.
    const std::string expected =
        Str("CPlayer") + Str("") + I32(1) + Str("Gunner") + I32(0) + emptyList + emptyList + I32(100);
    // The sum is 11 for the class name, 4 for the empty object name, 4 for the index, 10 for the
    // name, 4 for the side, 2 x 21 for the lists and 4 for the points. A string takes 4 bytes of
    // length plus its characters.
    ASSERT_EQ(expected.size(), 79u);
    EXPECT_EQ(p->GetSerializedSize(), 79);
    EXPECT_EQ(Serialize(p), expected);

    // With lists, and read back through the registry.
    HB_Util::RefPtr<CPlayer> full(new CPlayer);
    full->Init(0);
    full->SetPlayerName("Sarge");
    full->SetSide(1);
    full->GetForce().Add(4);
    full->GetForce().AddFree(4);
    full->GetReserve().Add(7);
    full->GetReserve().Add(2);
    // Negative points must come back unchanged; reading does not raise them to 0.
    full->SetPurchasePoints(-3);
    full->Update();  // the brain moves on; what is stored does not
    const std::string bytes = Serialize(full.Get());
    ASSERT_EQ(static_cast<int>(bytes.size()), full->GetSerializedSize());

    HB_Util::ObjectStream in;
    ASSERT_TRUE(in.ReadBuffer(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              static_cast<int>(bytes.size()), 0));
    ASSERT_EQ(in.GetCount(), 1);
    ASSERT_TRUE(in.GetAt(0)->IsKindOf(CPlayer::ClassInfo));
    auto* back = static_cast<CPlayer*>(in.GetAt(0));
    EXPECT_EQ(back->GetIndex(), 0);
    EXPECT_EQ(back->GetPlayerName(), "Sarge");
    EXPECT_EQ(back->GetSide(), 1);
    EXPECT_EQ(Entries(back->GetForce()), Entries(full->GetForce()));
    // The reserve keeps its order, 7 before 2. Purchase buys in that order, so sorting the entries
    // on the way would change what a loaded player buys.
    EXPECT_EQ(Entries(back->GetReserve()), (std::vector<GroupListEntry>{{7, 1, 0}, {2, 1, 0}}));
    EXPECT_EQ(back->GetPurchasePoints(), -3);
    EXPECT_TRUE(back->IsActive());
    // The original had already been stepped by Update, but its progress is not stored. A player
    // that was read starts as after Init, waiting with kInputSetUpDone pending.
    EXPECT_EQ(back->GetState(), CPlayer::kStateWaiting);
    EXPECT_EQ(back->GetPendingInput(), CPlayer::kInputSetUpDone);
    EXPECT_EQ(back->GetMemorySize(), full->GetMemorySize());
    EXPECT_EQ(Serialize(back), bytes);
}

TEST_F(PlayerTest, ReadCutsLongNamesAndRefusesBadLists)
{
    const std::string emptyList = Str("GroupList") + Str("") + I32(0);
    const std::string longName = Str("CPlayer") + Str("") + I32(0) + Str(std::string(40, 'x')) + I32(0) +
                                 emptyList + emptyList + I32(0);
    HB_Util::ObjectStream in;
    ASSERT_TRUE(in.ReadBuffer(reinterpret_cast<const std::uint8_t*>(longName.data()),
                              static_cast<int>(longName.size()), 0));
    // An overlong name is shortened, not refused, and the fields behind it still line up: the
    // reader has to pass over all 40 characters, not just those it keeps.
    EXPECT_EQ(static_cast<CPlayer*>(in.GetAt(0))->GetPlayerName(), std::string(CPlayer::kMaxNameLength, 'x'));
    // One character over the limit is cut as well; the limit itself is kept.
    for (std::size_t length : {CPlayer::kMaxNameLength, CPlayer::kMaxNameLength + 1})
    {
        const std::string bytes = Str("CPlayer") + Str("") + I32(0) + Str(std::string(length, 'y')) + I32(0) +
                                  emptyList + emptyList + I32(0);
        HB_Util::ObjectStream one;
        ASSERT_TRUE(one.ReadBuffer(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   static_cast<int>(bytes.size()), 0));
        EXPECT_EQ(static_cast<CPlayer*>(one.GetAt(0))->GetPlayerName(),
                  std::string(CPlayer::kMaxNameLength, 'y'));
    }

    // One entry whose type is kRows, the first value past the table.
    const std::string badList = Str("GroupList") + Str("") + I32(1) + I32(kRows) + I32(1) + I32(0);
    const std::string badPlayer =
        Str("CPlayer") + Str("") + I32(0) + Str("A") + I32(0) + emptyList + badList + I32(0);
    // The force is valid here and the reserve is not; one bad list is enough to refuse the player.
    // The same stream object still held the player read above, and the count of 0 shows that a
    // failed read drops that one too.
    EXPECT_FALSE(in.ReadBuffer(reinterpret_cast<const std::uint8_t*>(badPlayer.data()),
                               static_cast<int>(badPlayer.size()), 0));
    EXPECT_EQ(in.GetCount(), 0);
}

// Index and side index the roster; the lists must be lists.
TEST_F(PlayerTest, GarbledRecordsAreRefused)
{
    const std::string list = Str("GroupList") + Str("") + I32(1) + I32(2) + I32(1) + I32(0);
    auto player =
        [](std::int32_t index, std::int32_t side, const std::string& force, const std::string& reserve)
    { return Str("CPlayer") + Str("") + I32(index) + Str("P") + I32(side) + force + reserve + I32(5); };
    // Changes the class name and keeps the rest of a valid list, so a refusal can be put down to
    // the name alone.
    auto renamed = [&](const std::string& name) { return Str(name) + list.substr(Str("GroupList").size()); };
    struct Row
    {
        const char* what;
        std::string bytes;
        bool reads;
    };
    // The first row shows that the helper builds a readable record; the others differ from it in a
    // field that must be refused. "Grouplist" differs from the right name in the case of one
    // letter, so names are compared exactly.
    const Row rows[] = {
        {"good", player(1, 1, list, list), true},
        {"index 2", player(2, 0, list, list), false},
        {"index -1", player(-1, 0, list, list), false},
        {"side 2", player(0, 2, list, list), false},
        {"side -2", player(0, -2, list, list), false},
        {"force under another class name", player(0, 0, renamed("Grouplist"), list), false},
        {"reserve under another class name", player(0, 0, list, renamed("CPlayer")), false},
        {"force without a class name", player(0, 0, renamed(""), list), false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        HB_Util::ObjectStream in;
        EXPECT_EQ(in.ReadBuffer(reinterpret_cast<const std::uint8_t*>(row.bytes.data()),
                                static_cast<int>(row.bytes.size()), 0),
                  row.reads);
        EXPECT_EQ(in.GetCount(), row.reads ? 1 : 0);
    }
}

TEST_F(PlayerTest, UsableRecordNeedsIndexAndSideInRange)
{
    CPlayer p;
    struct Case
    {
        int index, side;
        bool usable;
    };
    // The index must be 0 or 1. The side may also be -1, which is what Init leaves, so a player
    // without a side is still usable.
    for (const Case& c : {Case{0, -1, true}, Case{1, 1, true}, Case{1, 0, true}, Case{2, 0, false},
                          Case{-1, 0, false}, Case{0, 2, false}, Case{0, -2, false}})
    {
        // Init comes first because it would wipe out the side set on the next line.
        p.Init(c.index);
        p.SetSide(c.side);
        EXPECT_EQ(p.IsUsableRecord(), c.usable) << c.index << " " << c.side;
    }
}

// Runs scenario text through the parser and collects the debug output, where ids that cannot be
// used are reported.
class LoadForcesTest : public PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        // The callback writes to debug_ through this. The guard is therefore removed in TearDown,
        // while the fixture still exists.
        sink_.emplace([this](std::string_view line) { debug_ += line; });
    }
    void TearDown() override
    {
        sink_.reset();
        PlayerTest::TearDown();
    }
    bool Load(CPlayer& p, const std::string& text)
    {
        dir_.Write("test.scn", text);
        ParserClass parser;
        // Checked here so that a false from Load comes from LoadForces and not from a file that
        // did not parse.
        EXPECT_TRUE(parser.ParseFile("test.scn"));
        return p.LoadForces(parser);
    }

    hbtest::TempWorkDir dir_;
    std::string debug_;
    std::optional<hbtest::DebugSinkGuard> sink_;
};

TEST_F(LoadForcesTest, ReadsTheSidesSectionsAndSkipsMissingKeys)
{
    const std::string scn =
        "[GROUPS_0]\n"
        "NUM_GROUPS = 2\n"
        "GROUP_ID_1 = 3\n"  // GROUP_ID_0 missing
        "NUM_RESERVE = 2\n"
        "RESERVE_ID_0 = 4\n"
        "RESERVE_ID_1 = 4\n"
        "[GROUPS_1]\n"
        "NUM_GROUPS = 1\n"
        "GROUP_ID_0 = 9\n"
        "[MISCELLANEOUS]\n"
        "PURCHASE_POINTS_0 = 100\n"
        "PURCHASE_POINTS_1 = 250\n";
    CPlayer p0;
    p0.Init(0);
    p0.SetSide(0);
    p0.GetForce().Add(3);  // the lists are added to, not replaced
    ASSERT_TRUE(Load(p0, scn));
    // One group was there before and one comes from GROUP_ID_1. The missing GROUP_ID_0 is passed
    // over; it neither ends the loop nor counts as row 0.
    EXPECT_EQ(Entries(p0.GetForce()), (std::vector<GroupListEntry>{{3, 2, 0}}));
    EXPECT_EQ(Entries(p0.GetReserve()), (std::vector<GroupListEntry>{{4, 2, 0}}));
    EXPECT_EQ(p0.GetPurchasePoints(), 100);

    CPlayer p1;
    p1.Init(1);
    p1.SetSide(1);
    ASSERT_TRUE(Load(p1, scn));
    // The same text read for side 1 gives the GROUPS_1 entry and PURCHASE_POINTS_1, with nothing
    // from the section of side 0.
    EXPECT_EQ(Entries(p1.GetForce()), (std::vector<GroupListEntry>{{9, 1, 0}}));
    EXPECT_TRUE(p1.GetReserve().IsEmpty());
    EXPECT_EQ(p1.GetPurchasePoints(), 250);
}

TEST_F(LoadForcesTest, GroupIdsAreKeysOrRowIndices)
{
    CPlayer p;
    p.Init(0);
    p.SetSide(0);
    p.SetPurchasePoints(40);  // points left from before do not survive a file without any
    ASSERT_TRUE(Load(p,
                     "[GROUPS_0]\nNUM_GROUPS = 4\n"
                     "GROUP_ID_0 = 5007\n"  // key of row 7
                     "GROUP_ID_1 = 2\n"     // row index
                     "GROUP_ID_2 = 25\n"    // neither
                     "GROUP_ID_3 = -4\n"));
    // 5007 is looked up as a key and gives row 7; 2 is no key and is taken as a row. 25 and -4 are
    // neither, so they are logged and left out, and the load still succeeds.
    EXPECT_EQ(Entries(p.GetForce()), (std::vector<GroupListEntry>{{7, 1, 0}, {2, 1, 0}}));
    EXPECT_NE(debug_.find("GROUP_ID_2 = 25"), std::string::npos) << debug_;
    EXPECT_NE(debug_.find("GROUP_ID_3 = -4"), std::string::npos) << debug_;
    EXPECT_EQ(p.GetPurchasePoints(), 0);  // no MISCELLANEOUS section

    // A key wins over a row index of the same value.
    Group_data_base->rows[12].word[group_row::kKey] = 3;
    CPlayer q;
    q.Init(0);
    q.SetSide(0);
    ASSERT_TRUE(Load(q, "[GROUPS_0]\nNUM_GROUPS = 1\nGROUP_ID_0 = 3\n"));
    // Row 12 now has key 3, so id 3 means type 12 and no longer row 3. Keys have to be searched
    // before the id is tried as a row.
    EXPECT_EQ(Entries(q.GetForce()), (std::vector<GroupListEntry>{{12, 1, 0}}));
}

TEST_F(LoadForcesTest, RefusesWithoutFileOrSideAndBoundsTheCount)
{
    CPlayer p;
    p.Init(0);  // side -1
    // Without a side there is no section to read, so the load is refused and the force stays
    // empty.
    EXPECT_FALSE(Load(p, "[GROUPS_0]\nNUM_GROUPS = 1\nGROUP_ID_0 = 1\n"));
    EXPECT_TRUE(p.GetForce().IsEmpty());

    ParserClass unloaded;
    p.SetSide(0);
    EXPECT_FALSE(p.LoadForces(unloaded));

    // A huge count is cut, so reading ends quickly.
    ASSERT_TRUE(
        Load(p, "[GROUPS_0]\nNUM_GROUPS = 2000000000\nGROUP_ID_0 = 1\nGROUP_ID_499 = 2\nGROUP_ID_500 = 3\n"));
    // The count is cut to 500, so the last id read is GROUP_ID_499, and GROUP_ID_500 is ignored
    // although the file has it.
    EXPECT_EQ(Entries(p.GetForce()), (std::vector<GroupListEntry>{{1, 1, 0}, {2, 1, 0}}));
    // Just past the limit is cut as well.
    p.GetForce().Clear();
    // The force is cleared beforehand because loading adds to it. 501 is one over the limit, so
    // GROUP_ID_500 must be left out here too.
    ASSERT_TRUE(Load(p, "[GROUPS_0]\nNUM_GROUPS = 501\nGROUP_ID_499 = 2\nGROUP_ID_500 = 3\n"));
    EXPECT_EQ(Entries(p.GetForce()), (std::vector<GroupListEntry>{{2, 1, 0}}));
}

TEST_F(PlayerTest, PurchaseBuysInReserveOrderWithinPointsAndLimit)
{
    // 100 points, reserve [A 60 x1, B 50 x2]: A only, 40 left.
    SetPrice(1, 60);
    SetPrice(2, 50);
    CPlayer p;
    p.Init(1);
    p.GetReserve().Add(1);
    p.GetReserve().Add(2);
    p.GetReserve().Add(2);
    p.SetPurchasePoints(100);
    p.Purchase();
    // A leaves 40 points, which is less than the 50 for B, so both B groups stay in the reserve.
    EXPECT_EQ(Entries(p.GetForce()), (std::vector<GroupListEntry>{{1, 1, 0}}));
    EXPECT_EQ(Entries(p.GetReserve()), (std::vector<GroupListEntry>{{2, 2, 0}}));
    EXPECT_EQ(p.GetPurchasePoints(), 40);

    // 1000 points, 30 groups at 10: exactly 20 bought.
    CPlayer q;
    q.Init(1);
    for (int t = 0; t < 15; ++t)
    {
        q.GetReserve().Add(t);
        q.GetReserve().Add(t);
    }
    // Types 1 and 2 go back to 10, the price the other types have, so that 20 groups cost exactly
    // 200.
    SetPrice(1, 10);
    SetPrice(2, 10);
    q.SetPurchasePoints(1000);
    q.Purchase();
    // Neither points nor reserve run out, with 800 and 10 groups left; the limit of 20 groups in
    // the force ends the buying.
    EXPECT_EQ(q.GetForce().GetTotalCount(), 20);
    EXPECT_EQ(q.GetReserve().GetTotalCount(), 10);
    EXPECT_EQ(q.GetPurchasePoints(), 800);

    // Groups already in the force count toward the limit; free groups go first.
    CPlayer r;
    r.Init(1);
    for (int i = 0; i < 19; ++i) r.GetForce().Add(5);
    r.GetReserve().Add(6);
    r.GetReserve().AddFree(6);
    r.SetPurchasePoints(100);
    r.Purchase();
    EXPECT_EQ(r.GetForce().GetTotalCount(), 20);
    // With 19 groups in the force there is room for one. The free count of the reserve entry goes
    // down, as Remove does it, yet the group costs its normal 10 and enters the force as a counted
    // one.
    EXPECT_EQ(Entries(r.GetReserve()), (std::vector<GroupListEntry>{{6, 1, 0}}));
    EXPECT_EQ(r.GetPurchasePoints(), 90);

    // No points: nothing changes.
    CPlayer s;
    s.Init(1);
    s.GetReserve().Add(3);
    // Init left the points at 0, less than the price of the group in the reserve.
    s.Purchase();
    EXPECT_TRUE(s.GetForce().IsEmpty());
    EXPECT_EQ(s.GetReserve().GetTotalCount(), 1);
}

TEST_F(PlayerTest, PurchaseTakesTheMovedUpEntryOnTheNextPass)
{
    // [A 30 x1, B 30 x1, C 30 x1] with 60 points: A is bought, B moves into
    // A's place and waits, C is bought; the next pass has no points left.
    for (int t : {1, 2, 3}) SetPrice(t, 30);
    CPlayer p;
    p.Init(1);
    for (int t : {1, 2, 3}) p.GetReserve().Add(t);
    p.SetPurchasePoints(60);
    // The pass goes by index. Removing A at index 0 moves B there while the pass goes on to index
    // 1, where C now stands, so C is bought before B and 60 - 30 - 30 leaves nothing.
    p.Purchase();
    EXPECT_EQ(Entries(p.GetForce()), (std::vector<GroupListEntry>{{1, 1, 0}, {3, 1, 0}}));
    EXPECT_EQ(p.GetPurchasePoints(), 0);

    // Prices of 0 still stop at the group limit.
    CPlayer q;
    q.Init(1);
    SetPrice(4, 0);
    // At price 0 the points never shrink, so they cannot end the repeated passes. The limit does,
    // with 20 of the 40 bought and the 5 points untouched.
    for (int i = 0; i < 40; ++i) q.GetReserve().Add(4);
    q.SetPurchasePoints(5);
    q.Purchase();
    EXPECT_EQ(q.GetForce().GetTotalCount(), 20);
    EXPECT_EQ(q.GetPurchasePoints(), 5);
}
}  // namespace
