/*
 * Checks the scenario object from three sides: its form in an object stream, the sections it reads
 * from parsed text, and the slot arrays that hold a battle's units. The stream tests write bytes,
 * alter or cut them, and read them back. The section tests parse a text and call one reader at a
 * time on a scenario of their own, while the slot tests work on current_scenario. Weather costs,
 * current_options and the slot arrays are global, so tests that change them set a known value
 * first or put them back afterwards.
 */
#include "scenario/scenario.h"

#include <gtest/gtest.h>

#include <cstring>

#include "battle_fixture.h"
#include "scenario/full_group.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "sim/line_of_sight.h"
#include "util/object_stream.h"
#include "util/options.h"
#include "util/parser.h"

namespace
{
TEST(ScenarioObject, WritesZeroAndGroupCountAndReadsBack)
{
    HB_Util::RefPtr<scenario> s(new scenario());
    EXPECT_EQ(s->stream_version, -1);
    EXPECT_EQ(s->group_count, -1);
    // Four different bytes, so the expected block also fixes the byte order: the lowest byte, 4,
    // comes first.
    s->group_count = 0x01020304;
    HB_Util::ObjectStream out;
    ASSERT_TRUE(out.Add(s.Get()));
    std::vector<std::uint8_t> block;
    ASSERT_TRUE(out.WriteBuffer(block));
    // i32 8 "scenario", i32 0 (no object name), i32 0 for the version, then the count.
    const std::vector<std::uint8_t> expected = {8, 0, 0, 0, 's', 'c', 'e', 'n', 'a', 'r', 'i', 'o',
                                                0, 0, 0, 0, 0,   0,   0,   0,   4,   3,   2,   1};
    EXPECT_EQ(block, expected);
    // Four bytes for the name length, eight for "scenario", four for the empty object name, four
    // for the version and four for the count.
    EXPECT_EQ(s->GetSerializedSize(), 24);
    EXPECT_EQ(s->GetMemorySize() - s->HB_Util::Object::GetMemorySize(), 4344);

    // That count passes the group slots: the read refuses it whole. One that fits reads back.
    HB_Util::ObjectStream in;
    EXPECT_FALSE(in.ReadBuffer(block.data(), static_cast<int>(block.size()), 0));
    EXPECT_EQ(in.GetCount(), 0);
    s->group_count = kGroupSlots;
    ASSERT_TRUE(out.WriteBuffer(block));
    ASSERT_TRUE(in.ReadBuffer(block.data(), static_cast<int>(block.size()), 0));
    auto* back = static_cast<scenario*>(in.GetAt(0));
    ASSERT_NE(back, nullptr);
    // A new object has version -1, but the stream carries 0, so the object read back differs from
    // the one written in this field.
    EXPECT_EQ(back->stream_version, 0);
    EXPECT_EQ(back->group_count, kGroupSlots);

    // A block cut short fails whole.
    HB_Util::ObjectStream cut;
    // Two bytes less cuts into the count, the last field of the block.
    EXPECT_FALSE(cut.ReadBuffer(block.data(), static_cast<int>(block.size()) - 2, 0));
}

TEST(ScenarioObject, GarbledGroupCountsAreRefused)
{
    HB_Util::RefPtr<scenario> s(new scenario());
    s->group_count = 3;
    HB_Util::ObjectStream out;
    ASSERT_TRUE(out.Add(s.Get()));
    std::vector<std::uint8_t> good;
    ASSERT_TRUE(out.WriteBuffer(good));
    struct Row
    {
        std::int32_t count;
        bool reads;
    };
    // Accepted counts run from -1, the value of a new scenario, up to kGroupSlots. The rows sit on
    // both sides of each end of that range.
    for (const Row& row : {Row{-5, false}, Row{-2, false}, Row{kGroupSlots + 1, false},
                           Row{kGroupSlots, true}, Row{-1, true}, Row{0, true}})
    {
        SCOPED_TRACE(row.count);
        std::vector<std::uint8_t> block = good;
        // The count is the last four bytes of the block, so it can be replaced there without
        // touching the rest.
        std::memcpy(block.data() + block.size() - 4, &row.count, 4);
        HB_Util::ObjectStream in;
        EXPECT_EQ(in.ReadBuffer(block.data(), static_cast<int>(block.size()), 0), row.reads);
        EXPECT_EQ(in.GetCount(), row.reads ? 1 : 0);
    }
}

TEST(ScenarioObject, DefaultsAndTexts)
{
    scenario s;
    s.set_defaults();
    EXPECT_EQ(s.selected_soldier, -2);
    EXPECT_EQ(s.selected_team, -2);
    EXPECT_EQ(s.selected_group, 0);
    EXPECT_EQ(s.selection_level, 2);
    EXPECT_FLOAT_EQ(s.sight_height[0], 0.67f);
    EXPECT_EQ(s.team_count + s.group_count + s.soldier_count + s.weapon_count + s.vehicle_count, 0);
    s.texts[3] = "next";
    EXPECT_EQ(s.get_text(3), "next");
    // Valid texts are 0 to 16. An index on either side of that gives an empty text and does not
    // reach outside the array.
    EXPECT_EQ(s.get_text(-1), "");
    EXPECT_EQ(s.get_text(17), "");
}

class ScenarioSections : public ::testing::Test
{
protected:
    void Parse(const std::string& text) { parser.ParseText(text, "test.scn"); }
    scenario s;
    ParserClass parser;
    // Two players, with player 0 on side 0 and player 1 on side 1. Tests change player_side to see
    // which index a reader goes by.
    scenario_roster roster{2, {0, 1}};
};

TEST_F(ScenarioSections, Miscellaneous)
{
    // Only weather kind 3 gets a penalty, and the cost starts at 5. A cost of 42 can then come
    // only from a lookup of kind 3, and an unchanged 5 shows that no penalty was taken over.
    std::fill(std::begin(weather_sight_penalty), std::end(weather_sight_penalty), 0);
    weather_sight_penalty[3] = 42;
    weather_sight_cost = 5;
    Parse("[MISCELLANEOUS]\nSUPPLY_STATUS = 2\nSUPPLY_STATUS_1 = 0\nWEATHER = 5\n");
    s.supply_status[0] = s.supply_status[1] = 9;
    EXPECT_TRUE(s.read_miscellaneous(parser, roster));
    EXPECT_EQ(s.supply_status[0], 2);
    EXPECT_EQ(s.supply_status[1], 0);
    EXPECT_EQ(s.weather, 5);
    EXPECT_EQ(weather_sight_cost, 5);  // one past the five kinds: no penalty

    ParserClass heavyFog;
    heavyFog.ParseText("[MISCELLANEOUS]\nWEATHER = 3\n", "b.scn");
    EXPECT_TRUE(s.read_miscellaneous(heavyFog, roster));
    EXPECT_EQ(s.supply_status[0], 1);  // back to the default
    EXPECT_EQ(weather_sight_cost, 42);

    // A roster of more than two players touches only indices 0 and 1.
    scenario_roster crowded{5, {0, 1}};
    EXPECT_TRUE(s.read_miscellaneous(heavyFog, crowded));

    ParserClass empty;
    // A text without the section makes the reader return false.
    EXPECT_FALSE(s.read_miscellaneous(empty, roster));
    weather_sight_cost = 0;
}

// Links go to texts 0 to 4 by their number and the two briefings to 15 and 16. A link missing from
// the file empties its text, so nothing stays from an earlier scenario. A briefing is cut at 1024
// characters, and one of exactly that length is kept whole.
TEST_F(ScenarioSections, LinksAndBriefings)
{
    const std::string longText(1500, 'b');
    const std::string exact(1024, 'c');
    Parse("[LINKS]\nSCENARIO_0 = \"lost\"\nSCENARIO_4 = \"won\"\n[BRIEFING_TEXT]\nBRIEFING_0 = \"" +
          longText + "\"\nBRIEFING_1 = \"" + exact + "\"\n");
    s.texts[2] = "old";
    EXPECT_TRUE(s.read_links(parser));
    EXPECT_EQ(s.texts[0], "lost");
    EXPECT_EQ(s.texts[2], "");
    EXPECT_EQ(s.texts[4], "won");
    EXPECT_TRUE(s.read_briefings(parser));
    EXPECT_EQ(s.texts[15], std::string(1024, 'b'));
    EXPECT_EQ(s.texts[16], exact);

    ParserClass oneBriefing;
    oneBriefing.ParseText("[BRIEFING_TEXT]\nBRIEFING_0 = \"only\"\n", "c.scn");
    // Both briefings are needed. With only one in the file the call fails and both texts are
    // emptied, including the one that was there.
    EXPECT_FALSE(s.read_briefings(oneBriefing));
    EXPECT_EQ(s.texts[15], "");
    EXPECT_EQ(s.texts[16], "");
}

// Side s and key k go to texts[5 + 5 * s + k], so s1k0 is text 10 and s1k4 is text 14. Nothing is
// stored until both sides have all five keys.
TEST_F(ScenarioSections, VictoryTextsAllOrNothing)
{
    auto section = [](int side, bool complete)
    {
        std::string t = "[VICTORY_" + std::to_string(side) + "]\n";
        const char* keys[] = {"MAJOR_VICTORY", "MINOR_VICTORY", "DRAW", "MINOR_DEFEAT", "MAJOR_DEFEAT"};
        for (int k = 0; k < 5; ++k)
        {
            if (!complete && k == 3) continue;
            t += std::string(keys[k]) + " = \"s" + std::to_string(side) + "k" + std::to_string(k) + "\"\n";
        }
        return t;
    };
    for (int i = 5; i < 15; ++i) s.texts[i] = "before";
    // Side 0 is complete and comes first, yet its texts must not change either, because side 1
    // lacks MINOR_DEFEAT.
    Parse(section(0, true) + section(1, false));
    EXPECT_FALSE(s.read_victory_sections(parser));
    for (int i = 5; i < 15; ++i) EXPECT_EQ(s.texts[i], "before") << i;

    ParserClass full;
    full.ParseText(section(0, true) + section(1, true), "v.scn");
    EXPECT_TRUE(s.read_victory_sections(full));
    EXPECT_EQ(s.texts[5], "s0k0");
    EXPECT_EQ(s.texts[14], "s1k4");

    // The shared file: missing here, then present.
    hbtest::TempWorkDir dir;
    scenario fresh;
    EXPECT_FALSE(fresh.read_victory_texts());
    dir.Write("Data/Base/VictoryText.txt", section(0, true) + section(1, true));
    EXPECT_TRUE(fresh.read_victory_texts());
    EXPECT_EQ(fresh.texts[10], "s1k0");
}

// The first index of support_counts is the player, while the section is chosen by that player's
// side. With player 0 on side 1, SUPPORT_LIST_1 fills support_counts[0], and SUPPORT_0, which that
// list lacks, becomes 0.
TEST_F(ScenarioSections, SupportListsBySide)
{
    Parse("[SUPPORT_LIST_0]\nSUPPORT_0 = 3\nSUPPORT_2 = -1\n[SUPPORT_LIST_1]\nSUPPORT_8 = 4\n");
    s.support_counts[1][0] = 77;
    roster.player_side[0] = 1;  // player 0 plays side 1
    roster.player_side[1] = 2;  // player 1 has no side: untouched
    s.support_counts[1][5] = 6;
    EXPECT_TRUE(s.read_support_lists(parser, roster));
    EXPECT_EQ(s.support_counts[0][8], 4);
    EXPECT_EQ(s.support_counts[0][0], 0);
    EXPECT_EQ(s.support_counts[1][0], 77);
    EXPECT_EQ(s.support_counts[1][5], 6);

    roster.player_side[0] = 0;
    EXPECT_TRUE(s.read_support_lists(parser, roster));
    EXPECT_EQ(s.support_counts[0][0], 3);
    EXPECT_EQ(s.support_counts[0][2], 0);  // a negative count would be unlimited
}

// check_scenario_file takes no argument; it finds the file through current_options. Each bad case
// is cut from the good text so that one thing is wrong at a time. CONTROL_1 in the good text
// announces two controls and lists one, which still counts as complete, as does a victory section
// with none.
TEST(ScenarioFile, Completeness)
{
    hbtest::TempWorkDir dir;
    current_options = new AIOptionsC();
    current_options->scenario_name = "test";
    const std::string path = current_options->GetScenarioPath();
    const std::string good =
        "[ENVIRONMENT]\nWORLDFILE = \"w.wld\"\n[CONTROL_0]\nNUM_CONTROL = 1\nLOCATION_0 = <1 2 3>\n"
        "[CONTROL_1]\nNUM_CONTROL = 2\nLOCATION_0 = <1 2 3>\n[VICTORY_LOCATIONS]\nNUM_VLOCS = 0\n";
    struct Case
    {
        std::string what, text;
        bool complete;
    };
    const std::vector<Case> cases = {
        {"complete", good, true},
        {"no file", "", false},
        {"world is a number", "[ENVIRONMENT]\nWORLDFILE = 3\n" + good.substr(good.find("[CONTROL_0]")),
         false},
        {"CONTROL_1 without controls",
         good.substr(0, good.find("NUM_CONTROL = 2")) + "NUM_CONTROL = 0\n" +
             good.substr(good.find("LOCATION_0", good.find("[CONTROL_1]"))),
         false},
        {"no victory locations", good.substr(0, good.find("[VICTORY_LOCATIONS]")), false},
    };
    // The scenario path uses backslashes, which are turned into slashes for the file calls of the
    // test.
    std::string file = path;
    for (char& c : file)
        if (c == '\\') c = '/';
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Removes the file of the case before. Without this the case with empty text, which writes
        // nothing, would find the old file.
        std::filesystem::remove(dir.Path() / file);
        if (!c.text.empty()) dir.Write(file, c.text);
        EXPECT_EQ(check_scenario_file(), c.complete);
    }
    current_options = nullptr;
}

// --- slot arrays ---

class SlotArrays : public BattleTest
{
};

// Each kind of unit takes the lowest free slot, starting at 0, and a full array gives -1 without
// raising the count.
TEST_F(SlotArrays, FirstFreeSlotsAndMinusOneWhenFull)
{
    scenario& s = *current_scenario;
    for (int i = 0; i < kSoldierSlots; ++i) ASSERT_EQ(s.new_soldier(1000, false), i);
    EXPECT_EQ(s.new_soldier(1000, false), -1);  // the 281st
    EXPECT_EQ(s.soldier_count, kSoldierSlots);
    // The list follows creation order.
    int n = 0;
    // list_next[6] links all soldiers of the scenario. In a new battle slots are given out in
    // order, so following the chain must count up from 0.
    for (soldier* p = s.first_soldier; p; p = p->list_next[6]) EXPECT_EQ(p->slot, n++);
    EXPECT_EQ(n, kSoldierSlots);

    for (int i = 0; i < kGroupSlots; ++i) ASSERT_EQ(s.new_group(), i);
    EXPECT_EQ(s.new_group(), -1);
    for (int i = 0; i < kTeamSlots; ++i) ASSERT_EQ(s.new_team(), i);
    EXPECT_EQ(s.new_team(), -1);
    EXPECT_EQ(team_slots[17]->slot, 17);
    for (int i = 0; i < kVehicleSlots; ++i) ASSERT_EQ(s.new_vehicle(), i);
    EXPECT_EQ(s.new_vehicle(), -1);
    for (int i = 0; i < kWeaponSlots; ++i) ASSERT_EQ(s.new_weapon_instance(), i);
    EXPECT_EQ(s.new_weapon_instance(), -1);

    // Deleting the units nulls every entry they had.
    s.delete_battle_units();
    for (soldier* p : soldier_slots) EXPECT_EQ(p, nullptr);
    for (team* p : team_slots) EXPECT_EQ(p, nullptr);
    for (full_group* p : group_slots) EXPECT_EQ(p, nullptr);
    for (weapon_instance* p : weapon_slots) EXPECT_EQ(p, nullptr);
    EXPECT_EQ(s.first_soldier, nullptr);
    EXPECT_EQ(s.soldier_count, 0);
    EXPECT_EQ(s.vehicle_count, kVehicleSlots);  // vehicles go with the scenario
}

TEST_F(SlotArrays, ValidityAndIdentity)
{
    scenario& s = *current_scenario;
    const int g = s.new_group();
    EXPECT_EQ(get_group(g), group_slots[0]);
    EXPECT_EQ(get_group(-1), nullptr);
    // Slot 1 now holds a real pointer while group_count is 1. get_group(1) must still give null,
    // so it goes by the count and not by what the entry holds.
    group_slots[1] = group_slots[0];  // an entry past the count is still invalid
    EXPECT_EQ(get_group(s.group_count), nullptr);
    group_slots[1] = nullptr;

    // Unknown keys create nothing.
    EXPECT_EQ(s.new_soldier(4242, false), -1);
    EXPECT_EQ(s.new_soldier(4242, true), -1);
    EXPECT_EQ(s.soldier_count, 0);

    const int ge = s.new_soldier(12001, false);
    ASSERT_GE(ge, 0);
    const soldier& man = *soldier_slots[static_cast<std::size_t>(ge)];
    EXPECT_EQ(man.kind, SOLDIER_MAN);
    EXPECT_EQ(man.facts.word[soldier_facts::kKey], 12001);
    EXPECT_EQ(man.facts.word[soldier_facts::kUnitClass], find_unit_row(12001));
    EXPECT_EQ(man.facts.word[soldier_facts::kNationality], 1);
    EXPECT_EQ(man.unit_row_copy.name(), "Gruppenfuehrer");

    const int tank = s.new_soldier(1100, true);
    const int gun = s.new_soldier(12100, true);
    ASSERT_GE(tank, 0);
    ASSERT_GE(gun, 0);
    EXPECT_EQ(soldier_slots[static_cast<std::size_t>(tank)]->kind, SOLDIER_VEHICLE);
    // Guns come from the vehicle table as well, so the same flag gives SOLDIER_VEHICLE for key
    // 1100 and SOLDIER_GUN for 12100. For such records kUnitClass is a row of the vehicle table,
    // not of the unit table.
    EXPECT_EQ(soldier_slots[static_cast<std::size_t>(gun)]->kind, SOLDIER_GUN);
    EXPECT_EQ(soldier_slots[static_cast<std::size_t>(gun)]->facts.word[soldier_facts::kUnitClass],
              find_vehicle_row(12100));
    EXPECT_EQ(soldier_slots[static_cast<std::size_t>(gun)]->unit_row_copy.name(), "Rifleman");  // unit row 0
}

TEST_F(SlotArrays, SideListsAndSupplyFactor)
{
    scenario& s = *current_scenario;
    for (int i = 0; i < 5; ++i)
        soldier_slots[static_cast<std::size_t>(s.new_soldier(1000, false))]->side = i % 2;
    // Five soldiers were given sides 0, 1, 0, 1, 0, so the list for side 1 holds two. It runs
    // through list_next[1] and leaves the chain of all soldiers in list_next[6] alone.
    s.build_side_list(1);
    int n = 0;
    for (soldier* p = side_soldier_lists[1].head; p; p = p->list_next[1])
    {
        EXPECT_EQ(p->side, 1);
        ++n;
    }
    EXPECT_EQ(n, 2);

    s.supply_status[0] = 0;
    s.supply_status[1] = 2;
    EXPECT_EQ(supply_factor_of_side(0), 1000);
    EXPECT_EQ(supply_factor_of_side(1), 600);
    // Side 2 has no supply status, and 900 is the fallback for it. A status outside the known
    // values gets the same factor below.
    EXPECT_EQ(supply_factor_of_side(2), 900);
    s.supply_status[1] = 7;  // out of range from a file
    EXPECT_EQ(supply_factor_of_side(1), 900);
}
}  // namespace
