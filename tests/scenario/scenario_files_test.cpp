// Reading a scenario's territory, victory locations and companion file, the
// world path a scenario may name, and the custom battle written back.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "battle_fixture.h"
#include "demodata/demo_world.h"
#include "sai/map_manager.h"
#include "scenario/battle_world.h"
#include "scenario/scenario_files.h"
#include "scenario/victory_locations.h"
#include "util/options.h"
#include "util/parser.h"

namespace
{
// Gives each test a sector map of 36 by 36, so sectors 0 to 35 are valid on both axes, and an
// empty ConsoleLines. Both are global, which is why TearDown clears them again before the base
// class takes the battle down.
class ScenarioFiles : public BattleTest
{
protected:
    void SetUp() override
    {
        BattleTest::SetUp();
        SAI::MapManager().Init();
        SAI::MapManager().Resize(36, 36);
        ConsoleLines.clear();
    }
    void TearDown() override
    {
        SAI::MapManager().Shutdown();
        ConsoleLines.clear();
        BattleTest::TearDown();
    }
    // Opened as binary so that line ends arrive as they were written; the custom battle test looks
    // for carriage returns in this text.
    static std::string Read(const std::string& relative)
    {
        std::ifstream in(relative, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

const char* const kTerritory =
    "[CONTROL_0]\nNUM_CONTROL = 2\nLOCATION_0 = <12.9 0 30.2>\nLOCATION_1 = <2 0 2>\n"
    "[CONTROL_1]\nNUM_CONTROL = 3\nLOCATION_0 = <20 0 20>\nLOCATION_2 = <13 0 30>\n"  // LOCATION_1 missing:
                                                                                      // skipped
    "[VICTORY_LOCATIONS]\nNUM_VLOCS = 5\n"
    "[VLOC_0]\nCONTROL = 0\nLOCATION = <12.9 0 30.2>\nPOINT_VALUE = 3\n"
    "[VLOC_1]\nLOCATION = <5 0 5>\nPOINT_VALUE = 2\n"                // no CONTROL: a flag only
    "[VLOC_2]\nCONTROL = 1\nLOCATION = <40 0 5>\nPOINT_VALUE = 2\n"  // outside the sector map
    "[VLOC_3]\nCONTROL = 1\nLOCATION = <20 0 20>\nPOINT_VALUE = 1\n"
    "[VLOC_4]\nCONTROL = 1\nLOCATION = <36 0 5>\nPOINT_VALUE = 2\n";  // one past the last sector
}  // namespace

// The same text is read twice under different rules. The sector map takes a victory location only
// if it has a CONTROL and lies on the map; the flag table asks only that it lies on the map.
TEST_F(ScenarioFiles, TerritoryAndVictoryLocationsGoToTheSectorMapAndTheFlagTable)
{
    ParserClass parser;
    parser.ParseText(kTerritory, "t.scn");
    read_scenario_territory(parser);
    SAI::CMapManager& map = SAI::MapManager();
    // Fractions are cut, not rounded: <12.9 0 30.2> is sector 12, 30. The third entry of CONTROL_1
    // at 13, 30 is its neighbour, which is why side 1 does not get it.
    EXPECT_EQ(map.GetSectorOwner(12, 30), 0);
    EXPECT_EQ(map.GetSectorOwner(2, 2), 0);
    EXPECT_EQ(map.GetSectorOwner(20, 20), 1);
    EXPECT_EQ(map.GetSectorOwner(13, 30), 2);  // beside side 0: refused
    EXPECT_EQ(map.GetSector(12, 30).points, 3);
    EXPECT_EQ(map.GetSector(12, 30).holder, 0);
    // VLOC_1 has a POINT_VALUE of 2 but no CONTROL, so the sector map gives it no points.
    EXPECT_EQ(map.GetSector(5, 5).points, 0);
    EXPECT_EQ(map.GetSector(20, 20).holder, 1);
    // VLOC_0 and VLOC_3. VLOC_1 has no CONTROL, and VLOC_2 and VLOC_4 have x at 40 and 36, beyond
    // sector 35.
    EXPECT_EQ(map.GetCurrentMap()->victory_locations.size(), 2u);

    victory_location_table table;
    table.read(parser);
    ASSERT_EQ(table.count, 3);  // the ones outside the map are skipped
    EXPECT_EQ(table.records[0].sector_x, 12);
    EXPECT_EQ(table.records[0].sector_z, 30);
    EXPECT_EQ(table.records[1].sector_x, 5);  // shown although it has no CONTROL
    EXPECT_EQ(table.records[1].points, 2);
    EXPECT_EQ(table.records[1].holder, 2);
    // Records are packed without gaps, so VLOC_3 stands at index 2. A record's index is not the
    // number in its section name.
    EXPECT_EQ(table.records[2].holder, 1);
}

// The companion is found by changing the scenario's extension to .ext. Of 25 lines the first 20
// are kept; in the second file CONSOLE3 is missing, so CONSOLE4 is not reached, and the 100
// characters of CONSOLE2 are cut to 79.
TEST_F(ScenarioFiles, CompanionKeepsTwentyConsoleLinesAndStopsAtAGap)
{
    std::string many = "[END_STUFF]\n";
    for (int i = 0; i < 25; ++i)
        many += "CONSOLE" + std::to_string(i) + " = \"fps " + std::to_string(i) + "\"\n";
    dir.Write("game/battles/many.ext", many);
    dir.Write("game/battles/gap.ext", "[END_STUFF]\nCONSOLE0 = \"a\"\nCONSOLE1 = \"b\"\nCONSOLE2 = \"" +
                                          std::string(100, 'x') + "\"\nCONSOLE4 = \"d\"\n");
    ASSERT_TRUE(read_scenario_companion("game\\battles\\many.scn"));
    ASSERT_EQ(ConsoleLines.lines.size(), 20u);
    EXPECT_EQ(ConsoleLines.lines[19], "fps 19");
    // A second scenario's lines replace the first one's.
    ASSERT_TRUE(read_scenario_companion("game\\battles\\gap.scn"));
    ASSERT_EQ(ConsoleLines.lines.size(), 3u);
    EXPECT_EQ(ConsoleLines.lines[2], std::string(79, 'x'));
}

TEST_F(ScenarioFiles, CompanionFallsBackToTheDefaultAndChecksTheEnemyTable)
{
    // Fills the table with a value that neither file contains, so any entry the reader writes
    // stands out.
    for (auto& row : enemy_sides)
        for (auto& v : row) v = 7;
    // The first triple sets enemy_sides[0][1] to 1. The second names slot 4, one past the last
    // column 3, and must write nothing; the loops below check that the other fifteen entries are
    // still 7.
    dir.Write(
        "game/battles/default.ext",
        "[GENERAL]\nVELKLOAD = 1\n[END_STUFF]\nWHICH_SIDE_0 = 0\nFIRST_ENEMY_SLOT_0 = 1\nTHE_ENEMY_0 = 1\n"
        "WHICH_SIDE_1 = 1\nFIRST_ENEMY_SLOT_1 = 4\nTHE_ENEMY_1 = 0\n");
    ASSERT_TRUE(read_scenario_companion("game\\battles\\none.scn"));
    EXPECT_TRUE(unit_model_flag);
    EXPECT_EQ(enemy_sides[0][1], 1);
    for (int s = 0; s < 4; ++s)
    {
        for (int k = 0; k < 4; ++k)
        {
            if (!(s == 0 && k == 1))
            {
                EXPECT_EQ(enemy_sides[s][k], 7) << s << "," << k;
            }
        }
    }
    // This companion exists, so the default file is not used. It has no VELKLOAD, and the flag
    // must fall back to false instead of keeping the value of the scenario before.
    dir.Write("game/battles/own.ext", "[GENERAL]\nVERSION = 1\n");
    ASSERT_TRUE(read_scenario_companion("game\\battles\\own.scn"));
    EXPECT_FALSE(unit_model_flag);
    for (auto& row : enemy_sides)
        for (auto& v : row) v = 0;
}

TEST_F(ScenarioFiles, ReadingABattleLoadsItsWorldAndSetsTheAccuracyModifier)
{
    // Leaves no world, options or scenario world name behind, also when a check fails.
    struct Restore
    {
        // A failed ASSERT returns from the test at once, so the globals are put back by a
        // destructor and not by lines at the end.
        ~Restore()
        {
            battle_unload_level();
            current_options = nullptr;
            scenario_world_file.clear();
            accuracy_modifier = 0.0f;
        }
    } restore;
    ASSERT_TRUE(demodata::WriteDemoWorlds(dir.Path()));
    const std::string file = "[ENVIRONMENT]\nWORLDFILE = \"models\\world\\Crossroads.wld\"\n";
    dir.Write("game/battles/fight.scn", file);
    // A real file where the refused name points, so the refusal below can't be put down to a
    // missing file.
    dir.Write("game/outside.scn", file);
    current_options = new AIOptionsC;
    current_options->accuracy_level = 9;

    ASSERT_TRUE(read_scenario_file("fight"));
    EXPECT_EQ(scenario_world_file, "models\\world\\Crossroads.wld");
    EXPECT_EQ(accuracy_modifier, 3.0f);  // the accuracy level less 6

    // A name that would leave the scenario folder is refused before anything is read.
    accuracy_modifier = 0.0f;
    // The modifier was set to 0 just before, so a read that got going would show as 3 again. The
    // refusal also empties the world name left by the first read.
    EXPECT_FALSE(read_scenario_file("..\\outside"));
    EXPECT_EQ(accuracy_modifier, 0.0f);
    EXPECT_EQ(scenario_world_file, "");
}

// The result always has the folder in one spelling: the prefix matches in any case and a bare name
// gets it added. Other folders, parent steps, absolute paths, drive prefixes and the empty name
// give an empty string.
TEST_F(ScenarioFiles, AWorldIsAPlainNameUnderTheWorldFolder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"models\\world\\Crossroads.wld", "models\\world\\Crossroads.wld"},
        {"MODELS\\WORLD\\Crossroads.wld", "models\\world\\Crossroads.wld"},
        {"Crossroads.wld", "models\\world\\Crossroads.wld"},
        {"models\\noon.wld", ""},
        {"models\\world\\..\\..\\x.wld", ""},
        {"..\\x.wld", ""},
        {"/etc/passwd", ""},
        {"c:x.wld", ""},
        {"", ""},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(scenario_world_path(value), expected) << value;
}

TEST_F(ScenarioFiles, CustomBattleCarriesTheCountsInItsFixedLines)
{
    current_scenario->group_count = 4;
    current_scenario->team_count = 9;
    current_scenario->soldier_count = 30;
    scenario_world_file = "models\\world\\Crossroads.wld";
    ASSERT_TRUE(write_custom_battle("mine"));
    const std::string text = Read("game/save/custombattles/mine.scn");
    // rfind with position 0 can match only at the start, so this checks that the file begins with
    // these lines. The blank before each line end is part of the expected text.
    EXPECT_EQ(text.rfind(
                  "[General] \nVELKLOAD = 1 \nVERSION = 1 \nNUMGROUPS = 4 \nNUMTEAMS = 9 \nNUMUNITS = 30 \n\n"
                  "[Environment] \nWORLDFILE = \"models\\world\\Crossroads.wld\" \n\n",
                  0),
              0u);
    EXPECT_NE(
        text.find("[END_STUFF] \nNUM_ENEMY_ARRAY_LOOPS = 2 \nWHICH_SIDE_0 = 0 \nFIRST_ENEMY_SLOT_0 = 0 \n"
                  "THE_ENEMY_0 = 1 \nWHICH_SIDE_1 = 1 \nFIRST_ENEMY_SLOT_1 = 0 \nTHE_ENEMY_1 = 0 \n\n[END] \n"
                  "FILECHECK = 31415\n"),
        std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    scenario_world_file.clear();
}

TEST_F(ScenarioFiles, CustomBattleNamesArePlainNames)
{
    for (const char* name : {"..\\x", "a/b", "a\\b", "", "c:x", ".."})
        EXPECT_FALSE(write_custom_battle(name)) << name;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "game/x.scn"));
}
