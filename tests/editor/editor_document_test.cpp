// The editor's document: lists, counters, map tools and the scenario file it
// writes and reads, without the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "demodata/demo_data_bases.h"
#include "editor/editor_document.h"
#include "platform/sys/file.h"
#include "sai/map_manager.h"
#include "scenario/data_bases.h"
#include "support/test_env.h"

namespace
{
// Binary mode keeps each CR LF as it is on disk, which the byte-for-byte checks depend on. A file
// that cannot be opened gives an empty string, so a missing file shows up as a failed comparison.
std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets its own work folder, freshly loaded data base tables, and a document with a world
// already picked. The tables are shared by the whole program, not owned by the fixture, so every
// test has to load and free them.
class EditorDocumentTest : public ::testing::Test
{
protected:
    // The order matters: the demo files must exist before the tables are loaded from them, and the
    // document loads and picks its world last. A failed ASSERT here makes GoogleTest skip the test
    // body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(WriteDemoDataBases(dir.Path()));
        create_data_base_tables();
        load_data_bases();
        doc.Load();
        ASSERT_TRUE(doc.PickWorld("Crossroads"));
    }
    void TearDown() override { free_data_base_tables(); }

    // The document's group methods take table rows, while scenario files and these tests speak of
    // group keys. This turns a key such as 1001 into its row.
    static int Row(int key) { return find_group_row(key); }

    // The tool stays chosen afterwards, so a test that goes on to place a victory location must
    // set map_tool again. The result of the painting is dropped; tests that check it call
    // PaintTerritory themselves.
    void Paint(int tool, int column, int row)
    {
        doc.map_tool = tool;
        doc.PaintTerritory(column, row);
    }

    // The scripted state of the byte-for-byte check.
    void BuildDemoState()
    {
        ASSERT_TRUE(doc.AddForceGroup(Row(1001)));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(doc.AddReserveGroup(Row(1000)));
        // 12001 is added before 12000, yet the expected file lists 12000 first. This shows that
        // the written order follows the lists and not the order of adding.
        ASSERT_TRUE(doc.AddForceGroup(Row(12001)));
        ASSERT_TRUE(doc.AddForceGroup(Row(12000)));
        // Tool 6 paints for side 0 and tool 7 for side 1. A sector is written as <column 0 row>,
        // so these three become <0 0 0>, <0 0 1> and <1 0 0>, and column 10, row 10 becomes <10 0
        // 10>.
        Paint(6, 0, 0);
        Paint(6, 0, 1);
        Paint(6, 1, 0);
        Paint(7, 10, 10);
        doc.map_tool = 0;
        // Tool 0 gives a location held by side 0 and worth 4 points; tool 5 below gives holder 2
        // and 2 points. Both numbers appear in the expected VLOC sections.
        ASSERT_TRUE(doc.PlaceVictoryLocation(1, 1));
        doc.map_tool = 5;
        ASSERT_TRUE(doc.PlaceVictoryLocation(20, 3));
        doc.StepSupport(0, 0, 1);
        doc.StepSupport(0, 0, 1);
        // Counter 8 is the last of a side's nine, so the expected text also covers the end of the
        // support list.
        doc.StepSupport(1, 8, 1);
        doc.purchase_points[0] = 100;
        doc.purchase_points[1] = 50;
        doc.supply_status[0] = 1;
        doc.supply_status[1] = 2;
        doc.weather = 3;
        // Ten different texts make a swapped pair visible. Index is side * 5 + outcome: V0 to V4
        // go to VICTORY_0 and V5 to V9 to VICTORY_1, so V7 is side 1's DRAW.
        for (int i = 0; i < 10; ++i) doc.victory_texts[static_cast<std::size_t>(i)] = "V" + std::to_string(i);
        doc.briefing.text[0] = "Take the bridge.";
        doc.briefing.text[1] = "Hold the bridge.";
    }

    // Declared first, so it is destroyed last, after the document and the map.
    hbtest::TempWorkDir dir;
    SAI::CMapManager map;
    BriefingTexts texts;
    // Must stay below map and texts: members are initialised in the order of declaration, and the
    // document is built from those two.
    EditorDocument doc{map, texts};
};

// Derived by hand from the section order: head comments, Environment, the
// groups by side (force categories 0-2, then reserve; count 3 gives three
// lines), owned sectors column by column, locations with holders 0-2 numbered
// in the same order, support, miscellaneous, texts, END_OF_FILE; CR LF each.
constexpr const char* kDemoFile =
    "# Scenario file Demo\r\n# \r\n\r\n"
    "[Environment]\r\nWORLDFILE = \"models\\world\\Crossroads.wld\"\r\n\r\n"
    "[GROUPS_0]\r\nNUM_GROUPS = 1\r\nGROUP_ID_0 = 1001\r\n"
    "NUM_RESERVE = 3\r\nRESERVE_ID_0 = 1000\r\nRESERVE_ID_1 = 1000\r\nRESERVE_ID_2 = 1000\r\n\r\n"
    "[GROUPS_1]\r\nNUM_GROUPS = 2\r\nGROUP_ID_0 = 12000\r\nGROUP_ID_1 = 12001\r\nNUM_RESERVE = 0\r\n\r\n"
    "[CONTROL_0]\r\nNUM_CONTROL = 3\r\nLOCATION_0 = <0 0 0>\r\nLOCATION_1 = <0 0 1>\r\nLOCATION_2 = <1 0 "
    "0>\r\n\r\n"
    "[CONTROL_1]\r\nNUM_CONTROL = 1\r\nLOCATION_0 = <10 0 10>\r\n\r\n"
    "[VICTORY_LOCATIONS]\r\nNUM_VLOCS = 2\r\n\r\n"
    "[VLOC_0]\r\nCONTROL = 0\r\nLOCATION = <1 0 1>\r\nPOINT_VALUE = 4\r\n\r\n"
    "[VLOC_1]\r\nCONTROL = 2\r\nLOCATION = <20 0 3>\r\nPOINT_VALUE = 2\r\n\r\n"
    "[SUPPORT_LIST_0]\r\nSUPPORT_0 = 2\r\nSUPPORT_1 = 0\r\nSUPPORT_2 = 0\r\nSUPPORT_3 = 0\r\nSUPPORT_4 = "
    "0\r\n"
    "SUPPORT_5 = 0\r\nSUPPORT_6 = 0\r\nSUPPORT_7 = 0\r\nSUPPORT_8 = 0\r\n\r\n"
    "[SUPPORT_LIST_1]\r\nSUPPORT_0 = 0\r\nSUPPORT_1 = 0\r\nSUPPORT_2 = 0\r\nSUPPORT_3 = 0\r\nSUPPORT_4 = "
    "0\r\n"
    "SUPPORT_5 = 0\r\nSUPPORT_6 = 0\r\nSUPPORT_7 = 0\r\nSUPPORT_8 = 1\r\n\r\n"
    "[MISCELLANEOUS]\r\nPURCHASE_POINTS_0 = 100\r\nPURCHASE_POINTS_1 = 50\r\nSUPPLY_STATUS_0 = 1\r\n"
    "SUPPLY_STATUS_1 = 2\r\nWEATHER = 3\r\nGROUND_CONDITION = 0\r\n\r\n"
    "[VICTORY_0]\r\nMAJOR_VICTORY = \"V0\"\r\nMINOR_VICTORY = \"V1\"\r\nDRAW = \"V2\"\r\nMINOR_DEFEAT = "
    "\"V3\"\r\n"
    "MAJOR_DEFEAT = \"V4\"\r\n\r\n"
    "[VICTORY_1]\r\nMAJOR_VICTORY = \"V5\"\r\nMINOR_VICTORY = \"V6\"\r\nDRAW = \"V7\"\r\nMINOR_DEFEAT = "
    "\"V8\"\r\n"
    "MAJOR_DEFEAT = \"V9\"\r\n\r\n"
    "[BRIEFING_TEXT]\r\nBRIEFING_0 = \"Take the bridge.\"\r\nBRIEFING_1 = \"Hold the bridge.\"\r\n\r\n"
    "[END_OF_FILE]\r\n";
}  // namespace

// Checks both directions: the written file against text derived by hand, then a second document
// that reads the file and must produce the same bytes again.
TEST_F(EditorDocumentTest, TheScriptedStateIsWrittenByteForByteAndReadsBackToTheSameBytes)
{
    BuildDemoState();
    ASSERT_TRUE(doc.WriteScenario("Demo"));
    const std::string written = ReadFile(dir.Path() / "game/save/custombattles/Demo.scn");
    EXPECT_EQ(written, kDemoFile);

    // A separate map and separate texts make sure that the values checked below came from the file
    // and were not left over from the first document.
    SAI::CMapManager otherMap;
    BriefingTexts otherTexts;
    EditorDocument back(otherMap, otherTexts);
    // No world is picked here, so the world path checked below can only come from the file's
    // WORLDFILE line.
    back.Load();
    ASSERT_TRUE(back.ReadScenario("game\\save\\custombattles\\Demo.scn"));
    EXPECT_EQ(back.world_path, "models\\world\\Crossroads.wld");
    EXPECT_EQ(back.Force(0, 2).GetCount(Row(1001)), 1);
    EXPECT_EQ(back.Reserve(0, 0).GetCount(Row(1000)), 3);
    EXPECT_EQ(back.GetForceCount(1), 2);
    EXPECT_EQ(otherMap.GetSectorOwner(1, 0), 0);
    EXPECT_EQ(otherMap.GetSectorOwner(10, 10), 1);
    EXPECT_EQ(otherMap.GetSector(20, 3).holder, 2);
    EXPECT_EQ(back.support[0][0], 2);
    EXPECT_EQ(back.supply_status[1], 2);
    EXPECT_EQ(back.weather, 3);
    EXPECT_EQ(back.victory_texts[9], "V9");
    EXPECT_EQ(back.briefing.text[1], "Hold the bridge.");
    // The same name has to be passed, because the head comment of the text contains it.
    EXPECT_EQ(back.ScenarioText("Demo"), written);
}

TEST_F(EditorDocumentTest, ReadingFillsListsByTheRowsOwnSideAndFallsBackForSupplyTextsAndBriefings)
{
    const std::string longBriefing(300, 'b');
    // This file uses bare LF line ends and lacks most sections, unlike the files the editor
    // writes. The single SUPPLY_STATUS has no side number and must fill both sides.
    dir.Write("in.scn",
              "[GROUPS_0]\nNUM_GROUPS = 2\nGROUP_ID_0 = 12001\nGROUP_ID_1 = 4242\n"
              "[MISCELLANEOUS]\nSUPPLY_STATUS = 2\n"
              "[VICTORY_0]\nMAJOR_VICTORY = \"only one\"\n"
              "[BRIEFING_TEXT]\nBRIEFING_0 = \"" +
                  longBriefing + "\"\nBRIEFING_1 = \"\"\n");
    // A marker that must disappear: it shows that the default texts replace what the document held
    // before.
    doc.victory_texts[0] = "old";
    ASSERT_TRUE(doc.ReadScenario("in.scn"));
    EXPECT_EQ(doc.GetForceCount(0), 0);  // an Axis key in GROUPS_0 fills the Axis list
    EXPECT_EQ(doc.Force(1, 2).GetCount(Row(12001)), 1);
    EXPECT_EQ(doc.GetForceCount(1), 1);  // the unknown key is skipped
    EXPECT_EQ(doc.supply_status[0], 2);
    EXPECT_EQ(doc.supply_status[1], 2);
    // Incomplete victory texts: all ten from the default file.
    EXPECT_EQ(doc.victory_texts[0], "The Allied force has won a clear victory.");
    EXPECT_EQ(doc.victory_texts[7], "Neither side could claim the day.");
    EXPECT_EQ(doc.briefing.text[0], longBriefing.substr(0, 256));
    EXPECT_EQ(doc.briefing.text[1], "");

    // A file that cannot be parsed changes nothing.
    doc.weather = 4;
    EXPECT_FALSE(doc.ReadScenario("missing.scn"));
    EXPECT_EQ(doc.weather, 4);
    EXPECT_EQ(doc.GetForceCount(1), 1);

    // Both sides' sections with one text missing: still all ten defaults, no
    // mix; no briefing section empties both briefings.
    std::string victory;
    // Nine of the ten texts are present; only side 1's DRAW is left out.
    for (int side = 0; side < 2; ++side)
    {
        victory += "[VICTORY_" + std::to_string(side) + "]\n";
        for (const char* key : {"MAJOR_VICTORY", "MINOR_VICTORY", "DRAW", "MINOR_DEFEAT", "MAJOR_DEFEAT"})
            if (side == 0 || std::string(key) != "DRAW") victory += key + std::string(" = \"file\"\n");
    }
    dir.Write("partial.scn", victory);
    doc.briefing.text[0] = "a";
    doc.briefing.text[1] = "b";
    ASSERT_TRUE(doc.ReadScenario("partial.scn"));
    EXPECT_EQ(doc.victory_texts[0], "The Allied force has won a clear victory.");
    // Index 5 is side 1's MAJOR_VICTORY, which the file does supply. It must still be the default,
    // since one missing text discards the other nine.
    EXPECT_EQ(doc.victory_texts[5].find("file"), std::string::npos);
    EXPECT_EQ(doc.briefing.text[0], "");
    EXPECT_EQ(doc.briefing.text[1], "");
}

TEST_F(EditorDocumentTest, HostileCountsAndHoldersInAFileAreBounded)
{
    // Every count is the largest 32-bit value while only a few entries exist, and the entries mix
    // valid values with values just outside their range. Reading must succeed, keep the valid
    // entries and drop or limit the others.
    dir.Write("huge.scn",
              "[Environment]\nWORLDFILE = \"models\\world\\..\\..\\x.wld\"\n"
              "[GROUPS_0]\nNUM_GROUPS = 2147483647\nNUM_RESERVE = 2147483647\n"
              "[CONTROL_0]\nNUM_CONTROL = 2147483647\nLOCATION_0 = <3 0 3>\nLOCATION_1 = <nan 0 1e30>\n"
              "LOCATION_2 = <20 0 36>\n"
              "[VICTORY_LOCATIONS]\nNUM_VLOCS = 2147483647\n"
              "[VLOC_0]\nCONTROL = 7\nLOCATION = <5 0 5>\nPOINT_VALUE = 4\n"
              "[VLOC_1]\nCONTROL = 1\nLOCATION = <6 0 6>\nPOINT_VALUE = 2\n"
              "[VLOC_2]\nCONTROL = 0\nLOCATION = <7 0 7>\nPOINT_VALUE = 9\n"
              "[VLOC_3]\nCONTROL = 0\nLOCATION = <36 0 8>\nPOINT_VALUE = 4\n"
              "[VLOC_4]\nCONTROL = 0\nLOCATION = <9 0 36>\nPOINT_VALUE = 4\n"
              "[SUPPORT_LIST_0]\nSUPPORT_0 = 500\nSUPPORT_1 = -3\n"
              "[MISCELLANEOUS]\nPURCHASE_POINTS_0 = -40\nSUPPLY_STATUS_0 = 3\nSUPPLY_STATUS_1 = -1\n"
              "WEATHER = 5\n");
    // The time limit catches a reader that loops over the stated counts: two billion lookups would
    // not finish in two seconds.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(doc.ReadScenario("huge.scn"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(doc.world_path, "models\\world\\Crossroads.wld");  // a path out of the world folder is refused
    EXPECT_EQ(map.GetSectorOwner(3, 3), 0);
    // LOCATION_2 names row 36, one past the last. Had it been pulled back onto the map, row 35
    // would now belong to side 0.
    EXPECT_NE(map.GetSectorOwner(20, 35), 0);
    // Holder 7 and points 9 are dropped; the valid location after them is kept
    // and written as VLOC_0, inside NUM_VLOCS.
    EXPECT_EQ(map.GetSector(5, 5).holder, -1);
    EXPECT_EQ(map.GetSector(7, 7).holder, -1);
    EXPECT_EQ(map.GetSector(6, 6).holder, 1);
    // Off the 36 x 36 map: dropped, not pulled onto the edge sector.
    EXPECT_EQ(map.GetSector(35, 8).holder, -1);
    EXPECT_EQ(map.GetSector(9, 35).holder, -1);
    // Numbers are held to what the editor's own controls can set.
    EXPECT_EQ(doc.support[0][0], 99);
    // Values are moved to the nearest limit rather than refused: support 500 becomes 99 and -3
    // becomes 0, supply 3 becomes 2 and -1 becomes 0, and weather 5 becomes 4.
    EXPECT_EQ(doc.support[0][1], 0);
    EXPECT_EQ(doc.purchase_points[0], 0);
    EXPECT_EQ(doc.supply_status[0], 2);
    EXPECT_EQ(doc.supply_status[1], 0);
    EXPECT_EQ(doc.weather, 4);
    // Only the file's VLOC_1 survived. Writing counts and numbers the locations afresh, so it
    // comes out as VLOC_0 with a count of 1.
    const std::string text = doc.ScenarioText("x");
    EXPECT_NE(text.find("NUM_VLOCS = 1\r\n\r\n[VLOC_0]\r\nCONTROL = 1\r\nLOCATION = <6 0 6>"),
              std::string::npos);
    EXPECT_EQ(text.find("[VLOC_1]"), std::string::npos);
}

TEST_F(EditorDocumentTest, QuotesNeverReachTheFileAndVictoryTextsStayOnOneReaderLine)
{
    // Written straight into the edit buffer, because Type refuses a quote. Finish has to strip the
    // quotes by itself.
    doc.briefing.editing[0] = "say \"go\"";
    doc.briefing.Finish();
    EXPECT_EQ(doc.briefing.text[0], "say go");
    EXPECT_FALSE(doc.briefing.Type(1, '"'));
    doc.briefing.text[1] = "a \"raw\" b";  // set directly, past the field
    doc.victory_texts[0] = std::string(2000, 'v');
    const std::string text = doc.ScenarioText("q");
    // The two paths differ: Finish removes double quotes, while the writer turns those still in a
    // stored text into single quotes.
    EXPECT_NE(text.find("BRIEFING_1 = \"a 'raw' b\"\r\n"), std::string::npos);
    // The closing quote directly after the 900th letter proves the cut: 2000 letters go in and
    // exactly 900 are written.
    EXPECT_NE(text.find("MAJOR_VICTORY = \"" + std::string(900, 'v') + "\"\r\n"), std::string::npos);
}

TEST_F(EditorDocumentTest, AFortyFirstVictoryLocationIsRefused)
{
    doc.map_tool = 4;
    // Fills row 0 with 36 locations and row 1 with four more, the last at column 3, row 1. Sector
    // (20, 20) therefore stays free for the forty-first attempt.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(doc.PlaceVictoryLocation(i % 36, i / 36));
    EXPECT_FALSE(doc.PlaceVictoryLocation(20, 20));
    EXPECT_EQ(map.GetSector(20, 20).holder, -1);
    // Changing or removing one of the forty still works.
    doc.map_tool = 1;
    // The sector already has a location, so another tool changes it and the count stays at forty.
    // Using the same tool on it a second time removes it, which leaves 39.
    EXPECT_TRUE(doc.PlaceVictoryLocation(0, 0));
    EXPECT_EQ(map.GetSector(0, 0).holder, 0);
    EXPECT_TRUE(doc.PlaceVictoryLocation(0, 0));
    EXPECT_EQ(map.GetSector(0, 0).holder, -1);
    EXPECT_EQ(doc.CountVictoryLocations(), 39);

    // Forty saved locations all come back.
    EXPECT_TRUE(doc.PlaceVictoryLocation(0, 0));
    dir.Write("forty.scn", doc.ScenarioText("forty"));
    SAI::CMapManager otherMap;
    BriefingTexts otherTexts;
    EditorDocument back(otherMap, otherTexts);
    back.Load();
    ASSERT_TRUE(back.ReadScenario("forty.scn"));
    EXPECT_EQ(back.CountVictoryLocations(), 40);
}

TEST_F(EditorDocumentTest, ChecksBeforeSaving)
{
    struct Case
    {
        // Points of side 0, whether its force and its reserve hold one rifle squad, and the
        // expected answer. A group in the force is enough by itself; a reserve group counts only
        // if the points can pay for it, so 59 fails and 60 passes.
        int points;
        bool force;
        bool reserve;
        bool playable;
    };
    // The Allied rifle squad costs 60.
    const Case cases[] = {{0, false, false, false},
                          {1000, false, false, false},
                          {59, false, true, false},
                          {60, false, true, true},
                          {0, true, false, true}};
    for (const Case& c : cases)
    {
        // Emptied for each case, or a group from an earlier row would make the later ones
        // playable.
        doc.ClearGroupLists();
        doc.purchase_points[0] = c.points;
        if (c.force) doc.AddForceGroup(Row(1000));
        if (c.reserve) doc.AddReserveGroup(Row(1000));
        EXPECT_EQ(doc.IsSidePlayable(0), c.playable) << c.points;
    }
    std::string failure;
    doc.ClearGroupLists();
    // Neither side has groups or territory at this point. The message about groups shows that this
    // check comes before the one for territory.
    EXPECT_FALSE(doc.CheckBeforeSave(failure));
    EXPECT_EQ(failure, "This scenario is invalid - Each side must have at least one playable group.");
    doc.AddForceGroup(Row(1000));
    doc.AddForceGroup(Row(12000));
    // Only side 0 gets land, so the territory check must fail because of side 1 alone.
    Paint(6, 0, 0);
    EXPECT_FALSE(doc.CheckBeforeSave(failure));
    EXPECT_EQ(failure, "This scenario is invalid - Each side must control some territory.");
    Paint(7, 30, 30);
    EXPECT_TRUE(doc.CheckBeforeSave(failure));
}

TEST_F(EditorDocumentTest, MouseToSectorAndTheDragRule)
{
    struct Case
    {
        int x, y;
        bool inside;
        int column, row;
    };
    // Sectors are 15 pixels wide and start at (473, 59): x 487 is 14 pixels in and gives column 0,
    // x 488 gives column 1. The last accepted pixel is 1006, (1006 - 473) / 15 = 35, so the last
    // column is only 9 pixels wide.
    const Case cases[] = {{473, 59, true, 0, 0},    {1006, 592, true, 35, 35}, {487, 73, true, 0, 0},
                          {488, 74, true, 1, 1},    {472, 100, false, 0, 0},   {600, 593, false, 0, 0},
                          {1007, 300, false, 0, 0}, {600, 58, false, 0, 0}};
    for (const Case& c : cases)
    {
        int column = -1, row = -1;
        EXPECT_EQ(EditorDocument::MouseToSector(c.x, c.y, column, row), c.inside) << c.x << "," << c.y;
        if (c.inside)
        {
            // Rows stay below 100, so one number compares column and row together.
            EXPECT_EQ(column * 100 + row, c.column * 100 + c.row) << c.x << "," << c.y;
        }
    }

    doc.map_tool = 6;
    EXPECT_TRUE(doc.PaintTerritory(5, 5));
    EXPECT_FALSE(doc.PaintTerritory(5, 5));  // held in the same sector: once
    doc.map_tool = 8;
    EXPECT_TRUE(doc.PaintTerritory(5, 5));  // neutral always works
    EXPECT_EQ(map.GetSectorOwner(5, 5), 2);
    doc.map_tool = 7;
    EXPECT_TRUE(doc.PaintTerritory(9, 9));
    doc.map_tool = 6;
    // Sector (9, 9) was just given to side 1, and touching it at a corner is enough to refuse side
    // 0. Tool 8 is not bound by this and paints the same sector below, storing owner 2.
    EXPECT_FALSE(doc.PaintTerritory(10, 10));  // diagonal to Axis
    EXPECT_NE(map.GetSectorOwner(10, 10), 0);
    doc.map_tool = 8;
    EXPECT_TRUE(doc.PaintTerritory(10, 10));
    EXPECT_EQ(map.GetSectorOwner(10, 10), 2);
}

TEST_F(EditorDocumentTest, CountersListsAndPurchasePoints)
{
    for (int i = 0; i < 99; ++i) ASSERT_TRUE(doc.StepSupport(1, 4, 1));
    EXPECT_FALSE(doc.StepSupport(1, 4, 1));
    EXPECT_EQ(doc.support[1][4], 99);
    EXPECT_FALSE(doc.StepSupport(0, 4, -1));
    // Valid counters are 0 to 8, so 9 is refused and not written past the end of the list.
    EXPECT_FALSE(doc.StepSupport(0, 9, 1));

    // Leading zeros do not make the number octal: the result is 42, not 34.
    doc.SetPurchasePointsText(0, "0042");
    EXPECT_EQ(doc.purchase_points[0], 42);
    doc.SetPurchasePointsText(0, "12a3");  // read up to the first non-digit
    EXPECT_EQ(doc.purchase_points[0], 12);
    doc.SetPurchasePointsText(1, "99999999999");
    // A number too large for 32 bits stops at the largest value instead of wrapping round.
    EXPECT_EQ(doc.purchase_points[1], INT32_MAX);

    EXPECT_EQ(doc.Available(0, 0).size(), 3u);  // the rifle squad, the full squad and the MG team
    EXPECT_EQ(doc.Available(1, 2).size(), 2u);  // the gun and the tank section
    // The Allied tank and gun are filed under the Allies whatever their type codes' classes.
    EXPECT_EQ(doc.Available(0, 2).size(), 2u);
    for (std::int32_t key : {1000, 1001, 1002, 1003, 1004})
        EXPECT_EQ(EditorDocument::RowSide(Row(key)), 0) << key;
    for (std::int32_t key : {12000, 12001, 12002, 12003, 12004})
        EXPECT_EQ(EditorDocument::RowSide(Row(key)), 1) << key;
    // Two tank sections at 200 each. Moving one leaves one in each list; moving it back empties
    // the force, so a second move fails; removing one of the two in reserve leaves a cost of 200.
    doc.AddReserveGroup(Row(1001));
    doc.AddReserveGroup(Row(1001));
    EXPECT_TRUE(doc.MoveReserveToForce(Row(1001)));
    EXPECT_EQ(doc.GetReserveCount(0), 1);
    EXPECT_EQ(doc.GetForceCount(0), 1);
    EXPECT_EQ(doc.GetForceCost(0), 200);
    EXPECT_TRUE(doc.MoveForceToReserve(Row(1001)));
    EXPECT_FALSE(doc.MoveForceToReserve(Row(1001)));
    EXPECT_TRUE(doc.RemoveReserveGroup(Row(1001)));
    EXPECT_EQ(doc.GetReserveCost(0), 200);  // one tank section left
    // A side outside 0 and 1 counts as empty.
    EXPECT_EQ(doc.GetReserveCount(2), 0);
}

TEST_F(EditorDocumentTest, NamesArePlainAndAnExistingScenarioIsReplacedWhole)
{
    // The extension typed by the player is replaced, not added to. Names that are empty or contain
    // a path give an empty path, and writing under them fails with a message.
    EXPECT_EQ(EditorDocument::ScenarioPath("Demo.old"), "game\\save\\custombattles\\Demo.scn");
    for (const char* bad : {"", "..", "a\\b", "c:x", "../x"})
    {
        EXPECT_EQ(EditorDocument::ScenarioPath(bad), "") << bad;
        EXPECT_FALSE(doc.WriteScenario(bad)) << bad;
        // rfind with position 0 looks only at the start of the string, so this means "begins
        // with".
        EXPECT_EQ(doc.message.rfind("Unable to open ", 0), 0u) << bad;
    }
    // A long old file: if the new text were written over it without cutting it off, the remaining
    // x's would show in the comparison.
    dir.Write("game/save/custombattles/Demo.scn", std::string(20000, 'x'));
    ASSERT_TRUE(doc.WriteScenario("Demo"));
    EXPECT_EQ(ReadFile(dir.Path() / "game/save/custombattles/Demo.scn"), doc.ScenarioText("Demo"));
    // The temporary name beside the scenario must be gone after a successful save.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "game/save/custombattles/Demo.scn.tmp"));

    // A folder in the file's place cannot be written: the player is told.
    std::filesystem::create_directories(dir.Path() / "game/save/custombattles/Blocked.scn");
    EXPECT_FALSE(doc.WriteScenario("Blocked"));
    EXPECT_EQ(doc.message, "Unable to open game\\save\\custombattles\\Blocked.scn");
}

TEST_F(EditorDocumentTest, PickingAWorldEmptiesTheMapAndBriefingsAndKeepsGroups)
{
    doc.AddForceGroup(Row(1000));
    doc.supply_status[0] = 2;
    Paint(6, 1, 1);
    doc.map_tool = 0;
    doc.PlaceVictoryLocation(2, 2);
    doc.briefing.text[0] = "x";
    // Picking the world that is already loaded still clears the map and the briefings; it is not
    // skipped as a repeat.
    ASSERT_TRUE(doc.PickWorld("Crossroads"));
    EXPECT_FALSE(doc.SideControlsTerritory(0));
    EXPECT_EQ(doc.CountVictoryLocations(), 0);
    EXPECT_EQ(doc.briefing.text[0], "");
    EXPECT_EQ(doc.GetForceCount(0), 1);
    EXPECT_EQ(doc.supply_status[0], 2);
    EXPECT_FALSE(doc.PickWorld("..\\x"));
}

// Needs no document or data base, so it runs without the fixture.
TEST(BriefingTexts, FinishKeepsTypingCancelDropsItAndFieldsHold256)
{
    BriefingTexts b;
    b.text[0] = "old";
    b.BeginEdit();
    for (int i = 0; i < 300; ++i) b.Type(1, 'a');
    EXPECT_EQ(b.editing[1].size(), 256u);
    EXPECT_FALSE(b.Type(1, 'a'));
    b.Type(0, '!');
    b.Cancel();
    EXPECT_EQ(b.text[0], "old");
    EXPECT_EQ(b.text[1], "");
    // Editing starts again from the stored text. The result "old!" with a single mark shows that
    // the one typed before Cancel is gone.
    b.BeginEdit();
    b.Type(0, '!');
    b.Finish();
    EXPECT_EQ(b.text[0], "old!");
    // There are only fields 0 and 1. Control characters are refused as well, both the line feed
    // and 0x7F.
    EXPECT_FALSE(b.Type(2, 'a'));
    EXPECT_FALSE(b.Type(0, '\n'));
    EXPECT_FALSE(b.Type(0, '\x7F'));
}

// The editor files a group type by its row's type value: 0 under category 0, 2 and 3 under
// category 1, every other value under category 2.
TEST_F(EditorDocumentTest, RowCategoryByTypeValue)
{
    const int row = Row(1001);
    ASSERT_GE(row, 0);
    // A reference into the shared table, so the writes below change the row that RowCategory
    // reads. The ASSERT above must come first, as a negative row cannot be used as an index.
    group_row& r = *Group_data_base->at(row);
    const std::int32_t saved = r.word[group_row::kGroupType];
    const struct
    {
        std::int32_t type;
        int category;
    } cases[] = {{0, 0}, {1, 2}, {2, 1}, {3, 1}, {4, 2}, {17, 2}, {-1, 2}};
    // EXPECT rather than ASSERT: a wrong category does not leave the function, so the saved type
    // is put back after the loop.
    for (const auto& c : cases)
    {
        r.word[group_row::kGroupType] = c.type;
        EXPECT_EQ(EditorDocument::RowCategory(row), c.category) << "type value " << c.type;
    }
    r.word[group_row::kGroupType] = saved;
    // A negative row means no group and gives -1, which is none of the categories 0 to 2.
    EXPECT_EQ(EditorDocument::RowCategory(-1), -1);
}
