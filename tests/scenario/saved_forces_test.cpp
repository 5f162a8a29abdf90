// The saved forces of an operation: what write_group_list puts in the stream,
// the save that replaces the old file only when everything worked, and the
// saved chain read back and taken apart by key.
#include "scenario/saved_forces.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "battle_fixture.h"
#include "platform/sys/file.h"
#include "sai/group_list.h"
#include "sai/player_manager.h"
#include "scenario/full_group.h"
#include "scenario/soldier.h"
#include "util/options.h"

namespace
{
// Index into soldier::list_next for the chain of one group's men. The chain starts at
// full_group::first_soldier; AddCopy builds it through this link and the reading test walks it.
constexpr int kGroupLink = 5;
// Where save_forces puts the file for the options SetUp makes: game kind 1 selects the operations
// folder and save_name gives the file name. The tests read it relative to the working directory.
const char* const kSave = "game/save/operations/op1.sav";

// A battle plus the options and player roster that save_forces takes. Tests fill
// current_scenario->result_list through AddCopy, then save, read back or take the chain apart.
class SavedForces : public BattleTest
{
protected:
    void SetUp() override
    {
        BattleTest::SetUp();
        options_ = new AIOptionsC;
        options_->SetGameKind(1);
        options_->save_name = "op1";
        options_->scenario_name = "River Line";
        options_->campaign_folder = "River Line\\";
        roster_.CreateDefaultPlayers();
    }

    // A copy group in result_list (appended) with men of the given conditions;
    // a vehicle group heads its chain with the vehicle's record.
    full_group& AddCopy(std::int32_t key, std::int32_t status, std::vector<int> conditions,
                        bool vehicle = false)
    {
        // The chains hold plain pointers, so the reference that keeps a group or a man alive is
        // taken by hand.
        auto* g = new full_group();
        g->AddRef();
        g->reset_for_scenario();
        g->facts.word[group_facts::kRow] = find_group_row(key);
        g->facts.word[group_facts::kKey] = key;
        g->slot = next_slot_++;
        g->status = status;
        // Points at the link to fill next: first the group's own head, then list_next of the man
        // just added. Men are thus appended in order and the first needs no special case.
        soldier** last = &g->first_soldier;
        auto add = [&](int kind, int condition)
        {
            auto* s = new soldier();
            s->AddRef();
            s->kind = kind;
            // Slots run on across groups, and the name is made from the slot. Two groups of two
            // and three men hold "Saved 0" and "Saved 1", then "Saved 2" to "Saved 4".
            s->slot = next_man_++;
            s->group_slot = g->slot;
            s->condition = condition;
            s->facts.word[soldier_facts::kKey] = 1000;
            s->facts.word[soldier_facts::kRank] = 2;
            s->facts.set_name("Saved " + std::to_string(s->slot));
            *last = s;
            last = &s->list_next[kGroupLink];
        };
        if (vehicle) add(SOLDIER_VEHICLE, 1);
        for (int c : conditions) add(SOLDIER_MAN, c);
        // Counts the men only. A vehicle group with conditions {1, 6} has three records in its
        // chain but members is 2, and write_group_list accepts that.
        g->members = static_cast<std::int32_t>(conditions.size());
        full_group** tail = &current_scenario->result_list;
        while (*tail) tail = &(*tail)->next_group;
        *tail = g;
        return *g;
    }
    static std::vector<std::string> Classes(const HB_Util::ObjectStream& stream)
    {
        std::vector<std::string> names;
        for (int i = 0; i < stream.GetCount(); ++i) names.emplace_back(stream.GetAt(i)->GetClass()->name);
        return names;
    }
    static std::vector<std::int32_t> Keys(const full_group* head)
    {
        std::vector<std::int32_t> keys;
        for (; head; head = head->next_group) keys.push_back(head->key());
        return keys;
    }
    // A file that can't be opened gives an empty string, so a test must check that its first read
    // is not empty before it compares later reads with it.
    static std::string FileBytes(const char* path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    HB_Util::RefPtr<AIOptionsC> options_;
    SAI::CPlayerManager roster_;
    int next_slot_ = 0;
    int next_man_ = 0;
};

// Three groups go in and seven objects come out: the scenario, group 1000 with two men, and group
// 12001 with two men. The group that is out after the battle is left out whole, so its man of
// condition 4 does not stop the save.
TEST_F(SavedForces, OnlyGroupsInActionAreWrittenWithTheirMen)
{
    // Differs on purpose from the two groups that get written, which shows that the saved count
    // comes from the groups in action and not from this field.
    current_scenario->group_count = 7;
    AddCopy(1000, GROUP_IN_ACTION, {1, 1});
    AddCopy(1001, GROUP_OUT_AFTER_BATTLE, {4, 1});
    AddCopy(12001, GROUP_IN_ACTION, {1, 6}, true);

    HB_Util::ObjectStream stream;
    ASSERT_TRUE(current_scenario->write_group_list(stream));
    EXPECT_EQ(Classes(stream), (std::vector<std::string>{"scenario", "full_group", "soldier", "soldier",
                                                         "full_group", "soldier", "soldier"}));
    EXPECT_EQ(static_cast<const scenario*>(stream.GetAt(0))->group_count, 2);
    EXPECT_EQ(current_scenario->group_count, 7);  // the battle's own count is untouched
    // The vehicle group's men only: its vehicle record is not saved.
    EXPECT_EQ(static_cast<const full_group*>(stream.GetAt(4))->key(), 12001);
    // Object 0 is the scenario, 1 to 3 are the first group and its men, 4 is the second group.
    // Object 5 is therefore the first record after the vehicle group, where the vehicle would
    // stand if it were written.
    EXPECT_TRUE(static_cast<const soldier*>(stream.GetAt(5))->is_man());

    // The scenario object's bytes: class, empty name, version 0, then the saved count.
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(stream.WriteBuffer(bytes));
    const std::uint8_t head[] = {8, 0, 0, 0, 's', 'c', 'e', 'n', 'a', 'r', 'i', 'o',
                                 0, 0, 0, 0, 0,   0,   0,   0,   2,   0,   0,   0};
    // std::equal below reads as many bytes from the buffer as head has, so a shorter buffer must
    // stop the test here.
    ASSERT_GE(bytes.size(), sizeof head);
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), bytes.begin()));
}

// Two separate reasons to refuse a group in action: a man of condition 3, and a members field that
// disagrees with the men in the chain. Each is set up alone, and after each the file must still
// hold the bytes of the first save.
TEST_F(SavedForces, ASurvivingCasualtyOrAWrongMemberCountWritesNoFile)
{
    AddCopy(1000, GROUP_IN_ACTION, {1, 1});
    ASSERT_TRUE(save_forces(*options_, roster_, *current_scenario));
    const std::string first = FileBytes(kSave);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(options_->saved_game);

    full_group& g = AddCopy(1001, GROUP_IN_ACTION, {1, 3});
    HB_Util::ObjectStream stream;
    EXPECT_FALSE(current_scenario->write_group_list(stream));
    EXPECT_EQ(stream.GetCount(), 0);  // nothing half written
    EXPECT_FALSE(save_forces(*options_, roster_, *current_scenario));
    EXPECT_EQ(FileBytes(kSave), first);

    // Mends the condition so that only the count is wrong now: members says 3 while the chain has
    // two men.
    g.first_soldier->list_next[kGroupLink]->condition = 1;
    g.members = 3;
    EXPECT_FALSE(save_forces(*options_, roster_, *current_scenario));
    EXPECT_EQ(FileBytes(kSave), first);
    g.members = 2;
    EXPECT_TRUE(save_forces(*options_, roster_, *current_scenario));
    // With both faults gone the second group is written too, so the bytes must change. This also
    // shows that the equal bytes above came from the refusals.
    EXPECT_NE(FileBytes(kSave), first);
}

TEST_F(SavedForces, AFailedWriteLeavesThePreviousSave)
{
    AddCopy(1000, GROUP_IN_ACTION, {1, 1});
    ASSERT_TRUE(save_forces(*options_, roster_, *current_scenario));
    const std::string first = FileBytes(kSave);
    // Adds a group so that a save that did go through would give a different file.
    AddCopy(1001, GROUP_IN_ACTION, {1});
    {
        // The disk fills up: the data never reaches it.
        sys::SyncFunction previous = sys::SetSyncFunction([](int) { return false; });
        // The sync function is global. The inner block ends before the file is read back, so the
        // real function is in place again by then.
        hbtest::OnExit restore([&] { sys::SetSyncFunction(previous); });
        EXPECT_FALSE(save_forces(*options_, roster_, *current_scenario));
    }
    EXPECT_EQ(FileBytes(kSave), first);
    // The path is given with backslashes here and names the same file as kSave. The chain read
    // back belongs to the test, which hands it to release_group_list.
    full_group* saved = read_group_list("game\\save\\operations\\op1.sav");
    EXPECT_EQ(Keys(saved), (std::vector<std::int32_t>{1000}));
    release_group_list(saved);
}

// save_name becomes part of a path, so parent steps, either kind of slash, a drive prefix and the
// empty name all make save_forces return false. The last checks show that no file was made on the
// way.
TEST_F(SavedForces, SaveNamesThatLeaveTheSaveFolderAreRefused)
{
    AddCopy(1000, GROUP_IN_ACTION, {1});
    for (const char* name : {"..", "../op1", "a\\b", "a/b", "c:op", ""})
    {
        SCOPED_TRACE(name);
        options_->save_name = name;
        EXPECT_FALSE(save_forces(*options_, roster_, *current_scenario));
    }
    options_->save_name = "op1";
    options_->SetGameKind(0);  // a single battle has no save folder
    EXPECT_FALSE(save_forces(*options_, roster_, *current_scenario));
    EXPECT_FALSE(std::filesystem::exists("game/save/op1.sav"));
    EXPECT_FALSE(std::filesystem::exists(kSave));
}

// The reader has to find its way by object class. Objects before the scenario are passed over, a
// soldier where a group should start is skipped, and a list between two men does not end the
// group.
TEST_F(SavedForces, ReadingSkipsOtherObjectsAndTakesTheMenThatAreThere)
{
    // A stray player before the scenario, a player where a group is expected,
    // a list where a man is expected, and a last group short of men.
    HB_Util::ObjectStream out;
    auto* header = new scenario();
    header->group_count = 2;
    auto* list = new SAI::GroupList();
    full_group& a = AddCopy(1000, GROUP_IN_ACTION, {1, 1});
    full_group& b = AddCopy(1001, GROUP_IN_ACTION, {1, 1, 1});
    roster_.AddPlayersToStream(out);
    ASSERT_TRUE(out.Add(header));
    ASSERT_TRUE(out.Add(new soldier()));
    ASSERT_TRUE(out.Add(&a));
    ASSERT_TRUE(out.Add(a.first_soldier));
    ASSERT_TRUE(out.Add(list));
    ASSERT_TRUE(out.Add(a.first_soldier->list_next[kGroupLink]));
    ASSERT_TRUE(out.Add(&b));
    // Group b says it has three members but only its first man is written. The reader keeps the
    // group with the one man it finds, hence "Saved 2;" below.
    ASSERT_TRUE(out.Add(b.first_soldier));
    ASSERT_TRUE(out.WriteFile("forces.sav"));

    full_group* head = read_group_list("forces.sav");
    ASSERT_EQ(Keys(head), (std::vector<std::int32_t>{1000, 1001}));
    // Each group's men in chain order: the list between a's men is no man of a.
    std::vector<std::string> names;
    for (const full_group* g = head; g; g = g->next_group)
    {
        std::string men;
        for (const soldier* s = g->first_soldier; s; s = s->list_next[kGroupLink])
            men += std::string(s->facts.get_name()) + ";";
        names.push_back(men);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Saved 0;Saved 1;", "Saved 2;"}));
    release_group_list(head);

    // No file, a cut file, and a file without a scenario object give nothing.
    EXPECT_EQ(read_group_list("missing.sav"), nullptr);
    std::string bytes = FileBytes("forces.sav");
    // Three bytes short, the last object can't be read. The result is no chain at all, not the
    // groups that came before the cut.
    bytes.resize(bytes.size() - 3);
    dir.Write("cut.sav", bytes);
    EXPECT_EQ(read_group_list("cut.sav"), nullptr);
    HB_Util::ObjectStream players;
    roster_.AddPlayersToStream(players);
    ASSERT_TRUE(players.WriteFile("players.sav"));
    EXPECT_EQ(read_group_list("players.sav"), nullptr);
}

// find_saved_group returns the first group with the key and unlinks it, changing the head it is
// given when that group was first. Key 1000 is in the chain twice, with one and two members, so
// the order of the matches can be seen.
TEST_F(SavedForces, LookupsTakeGroupsOutInChainOrder)
{
    AddCopy(1000, GROUP_IN_ACTION, {1});
    AddCopy(1001, GROUP_IN_ACTION, {1});
    AddCopy(1000, GROUP_IN_ACTION, {1, 1});
    full_group* head = current_scenario->result_list;
    // Takes the chain away from the scenario, so that the releases at the end of the test are the
    // only ones for these groups.
    current_scenario->result_list = nullptr;
    full_group* const second = head->next_group;

    full_group* empty = nullptr;
    EXPECT_EQ(find_saved_group(empty, 1000), nullptr);
    EXPECT_EQ(find_saved_group(head, 4242), nullptr);
    EXPECT_EQ(Keys(head), (std::vector<std::int32_t>{1000, 1001, 1000}));

    full_group* first = find_saved_group(head, 1000);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->members, 1);
    EXPECT_EQ(first->next_group, nullptr);
    EXPECT_EQ(head, second);  // the head moved on
    // This match is the last in the chain, behind 1001, so here a link inside the chain changes
    // and the head stays.
    full_group* again = find_saved_group(head, 1000);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->members, 2);
    EXPECT_EQ(Keys(head), (std::vector<std::int32_t>{1001}));
    EXPECT_EQ(find_saved_group(head, 1000), nullptr);
    // Each group taken out is a chain of its own by now, so it is released apart from what is left
    // under head.
    release_group_list(first);
    release_group_list(again);
    release_group_list(head);
}
}  // namespace
