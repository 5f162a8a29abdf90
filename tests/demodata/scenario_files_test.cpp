// The demo scenarios as the scenario readers, the roster and the selection
// screen find and read them, checked against the demo data bases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "generate.h"
#include "platform/sys/path.h"
#include "sai/map_manager.h"
#include "sai/sector_map.h"
#include "scenario/data_bases.h"
#include "scenario/game_data.h"
#include "scenario/scenario.h"
#include "scenario/scenario_files.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "util/options.h"
#include "util/parser.h"

namespace
{
namespace fs = std::filesystem;

struct Selection
{
    int gameKind;
    const char* folder;  // operation folder, empty for a battle
    const char* name;
};

// Every scenario of the demo set, as the selection and training screens would choose it:
// battles, the operation's days, the campaign's battles and the five schools.
const Selection kScenarios[] = {
    {0, "", "Crossroads"},
    {0, "", "Village Church"},
    {0, "", "Hedgerows"},
    {1, "River Line", "River Line"},
    {1, "River Line", "River Line 2"},
    {1, "River Line", "River Line 3"},
    {2, "Village Road", "Village Road"},
    {2, "Village Road", "Village Road 2"},
    {2, "Village Road", "Village Road 3"},
    {3, "", "NCO School"},
    {3, "", "Communications School"},
    {3, "", "Viewing the Battlefield"},
    {3, "", "Infantry School"},
    {3, "", "Armor School"},
};

std::string ScenarioPath(const Selection& s)
{
    AIOptionsC options;
    options.SetGameKind(s.gameKind);
    if (*s.folder)
    {
        EXPECT_TRUE(options.SetCampaignFolder(s.folder));
    }
    options.scenario_name = s.name;
    return options.GetScenarioPath();
}

std::string ScenarioFolder(const Selection& s)
{
    AIOptionsC options;
    options.SetGameKind(s.gameKind);
    if (*s.folder)
    {
        EXPECT_TRUE(options.SetCampaignFolder(s.folder));
    }
    return options.GetScenarioFolder();
}

// The integer of a key in the selected section; fails the test when it is missing.
int Int(ParserClass& p, const std::string& key)
{
    const ParserValue* v = p.FindValue(key);
    EXPECT_TRUE(v) << key;
    return v ? v->integer : 0;
}

std::string Text(ParserClass& p, const std::string& key)
{
    const ParserValue* v = p.FindValue(key);
    EXPECT_TRUE(v && v->text) << key;
    return v && v->text ? *v->text : std::string();
}

using Sector = std::pair<int, int>;

Sector SectorOf(const ParserValue& v)
{
    return {static_cast<int>(v.vector.x), static_cast<int>(v.vector.z)};
}

class DemoScenarios : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(demotest::Generate(dir.Path()));
        load_game_data();
    }
    void TearDown() override { free_game_data(); }

    // The slots a group of the row takes: its members, and its vehicle or gun.
    static int GroupSlots(int row)
    {
        const group_row& g = Group_data_base->rows[static_cast<std::size_t>(row)];
        const int type = g.word[group_row::kGroupType];
        return g.word[group_row::kMembers] + (type >= 8 && type != 17 ? 1 : 0);
    }

    // Every group key of a GROUPS section names a group row of that side.
    void CheckGroupKeys(ParserClass& p, int side, const char* countKey, const char* idKey,
                        std::vector<int>& rows)
    {
        const int n = Int(p, countKey);
        for (int i = 0; i < n; ++i)
        {
            const int key = Int(p, idKey + std::to_string(i));
            const int row = find_group_row(key);
            ASSERT_GE(row, 0) << idKey << i << " = " << key;
            const group_row& g = Group_data_base->rows[static_cast<std::size_t>(row)];
            EXPECT_EQ(g.word[group_row::kKey] / 1000 - 1 != 0, side == 1)
                << key << " is not a group of side " << side;
            rows.push_back(row);
        }
    }

    hbtest::TempWorkDir dir;
};

TEST_F(DemoScenarios, EveryScenarioHasWhatItsReadersLookUp)
{
    ParserClass shared;
    ASSERT_TRUE(shared.ParseFile("Data\\Base\\VictoryText.txt"));
    for (const Selection& s : kScenarios)
    {
        const std::string path = ScenarioPath(s);
        SCOPED_TRACE(path);
        ParserClass p;
        ASSERT_TRUE(p.ParseFile(path));

        // The world: a plain file name in the world folder, and the file is there.
        ASSERT_TRUE(p.SelectSection("ENVIRONMENT"));
        const std::string world = Text(p, "WORLDFILE");
        const std::string worldFolder = "models\\world\\";
        ASSERT_EQ(world.rfind(worldFolder, 0), 0u) << world;
        ASSERT_GT(world.size(), worldFolder.size() + 4);
        EXPECT_EQ(world.substr(world.size() - 4), ".wld");
        EXPECT_TRUE(sys::IsPlainName(world.substr(worldFolder.size())));
        EXPECT_TRUE(sys::PathExists(world)) << world;

        // Territory: both sides hold sectors of the 36 x 36 map, never side by side
        // (a claim next to the other side's territory is refused).
        std::set<Sector> held[2];
        for (int side = 0; side < 2; ++side)
        {
            ASSERT_TRUE(p.SelectSection("CONTROL_" + std::to_string(side)));
            const int n = Int(p, "NUM_CONTROL");
            EXPECT_GT(n, 0);
            for (int i = 0; i < n; ++i)
            {
                const ParserValue* v = p.FindValue("LOCATION_" + std::to_string(i));
                ASSERT_TRUE(v) << "LOCATION_" << i;
                const Sector sector = SectorOf(*v);
                EXPECT_TRUE(sector.first >= 0 && sector.first < 36 && sector.second >= 0 &&
                            sector.second < 36);
                held[side].insert(sector);
            }
        }
        for (const Sector& a : held[0])
            for (const Sector& b : held[1])
                EXPECT_FALSE(std::abs(a.first - b.first) <= 1 && std::abs(a.second - b.second) <= 1)
                    << a.first << "," << a.second << " touches " << b.first << "," << b.second;

        // Victory locations: on neither side's ground (holder 2), where each counts for whoever
        // holds it (the test below reads them as the battle does).
        ASSERT_TRUE(p.SelectSection("VICTORY_LOCATIONS"));
        const int locations = Int(p, "NUM_VLOCS");
        EXPECT_TRUE(locations > 0 && locations <= 40);
        for (int i = 0; i < locations; ++i)
        {
            ASSERT_TRUE(p.SelectSection("VLOC_" + std::to_string(i))) << i;
            const int holder = Int(p, "CONTROL");
            const ParserValue* where = p.FindValue("LOCATION");
            ASSERT_TRUE(where);
            EXPECT_GT(Int(p, "POINT_VALUE"), 0);
            EXPECT_EQ(holder, 2);
            EXPECT_FALSE(held[0].count(SectorOf(*where)) || held[1].count(SectorOf(*where))) << "VLOC_" << i;
        }

        // Forces and reserves: group keys of the side's own table; each side has
        // groups from the start (in a later battle of an operation or campaign the
        // player's are reinforcements for the survivors) and a reserve its points can
        // buy from. In basic training the computer's men only stand and wait.
        int slots[2] = {0, 0};
        bool panzer = false;  // the Axis force fields a tank from the start
        for (int side = 0; side < 2; ++side)
        {
            ASSERT_TRUE(p.SelectSection("GROUPS_" + std::to_string(side)));
            std::vector<int> force, reserve;
            CheckGroupKeys(p, side, "NUM_GROUPS", "GROUP_ID_", force);
            CheckGroupKeys(p, side, "NUM_RESERVE", "RESERVE_ID_", reserve);
            for (int row : force)
                panzer |=
                    side == 1 &&
                    Group_data_base->rows[static_cast<std::size_t>(row)].word[group_row::kGroupType] == 8;
            EXPECT_FALSE(force.empty());
            EXPECT_LE(force.size(), 20u);
            ASSERT_FALSE(reserve.empty());
            ASSERT_TRUE(p.SelectSection("MISCELLANEOUS"));
            const int points = Int(p, "PURCHASE_POINTS_" + std::to_string(side));
            bool affordable = false;
            int cheapest = 1 << 30;
            for (int row : reserve)
            {
                const int price =
                    Group_data_base->rows[static_cast<std::size_t>(row)].word[group_row::kPoints];
                affordable |= price <= points;
                cheapest = std::min(cheapest, price);
            }
            EXPECT_TRUE(affordable || (s.gameKind == 3 && side == 1)) << "side " << side;
            // The men and vehicles of the force and of every purchase its points allow.
            for (int row : force) slots[side] += GroupSlots(row);
            int left = points;
            for (int row : reserve)
            {
                const int price =
                    Group_data_base->rows[static_cast<std::size_t>(row)].word[group_row::kPoints];
                if (price > left) continue;
                left -= price;
                slots[side] += GroupSlots(row);
            }

            ASSERT_TRUE(p.SelectSection("SUPPORT_LIST_" + std::to_string(side)));
            for (int k = 0; k < 9; ++k) EXPECT_GE(Int(p, "SUPPORT_" + std::to_string(k)), 0);
        }
        // Both forces with what they may buy fit the battle's slots (more would be left out).
        EXPECT_LE(slots[0] + slots[1], kSoldierSlots);

        ASSERT_TRUE(p.SelectSection("MISCELLANEOUS"));
        const int weather = Int(p, "WEATHER");
        EXPECT_TRUE(weather >= 0 && weather <= 4);
        Int(p, "GROUND_CONDITION");
        EXPECT_TRUE(p.FindValue("SUPPLY_STATUS") ||
                    (p.FindValue("SUPPLY_STATUS_0") && p.FindValue("SUPPLY_STATUS_1")));

        // Links name scenarios of the same folder.
        ASSERT_TRUE(p.SelectSection("LINKS"));
        for (int i = 0; i < 5; ++i)
        {
            const std::string link = Text(p, "SCENARIO_" + std::to_string(i));
            if (link.empty()) continue;
            EXPECT_TRUE(sys::PathExists(ScenarioFolder(s) + link + ".scn")) << link;
        }

        // Victory texts: all ten in the file, or none and then the shared file's.
        ParserClass& victory = p.SelectSection("VICTORY_0") ? p : shared;
        if (&victory == &shared)
        {
            EXPECT_FALSE(p.SelectSection("VICTORY_1"));
        }
        for (const char* section : {"VICTORY_0", "VICTORY_1"})
        {
            ASSERT_TRUE(victory.SelectSection(section)) << section;
            for (const char* key : {"MAJOR_VICTORY", "MINOR_VICTORY", "DRAW", "MINOR_DEFEAT", "MAJOR_DEFEAT"})
            {
                const std::string text = Text(victory, key);
                EXPECT_FALSE(text.empty()) << section << " " << key;
                // A place the player knows from the briefing, not the scenario's file name.
                const std::string fileName = " " + std::string(s.name) + ".";
                EXPECT_FALSE(text.ends_with(fileName)) << section << " " << key << ": " << text;
                for (const char* before : {"took ", "held ", "at "})
                    EXPECT_EQ(text.find(before + std::string(s.name)), std::string::npos)
                        << section << " " << key << ": " << text;
            }
        }

        // Briefings short enough for the editor to keep whole.
        ASSERT_TRUE(p.SelectSection("BRIEFING_TEXT"));
        for (const char* key : {"BRIEFING_0", "BRIEFING_1"})
        {
            const std::string text = Text(p, key);
            EXPECT_TRUE(!text.empty() && text.size() <= 256) << key;
            // The Allied player is told of the Panzer his riflemen cannot stop.
            if (panzer && std::string(key) == "BRIEFING_0")
            {
                EXPECT_NE(text.find("Panzer"), std::string::npos) << text;
            }
            // An order named with its key ("a march order (X)") names the key the battle screen
            // gives that order.
            static const std::map<std::string, char> kOrderKeys = {
                {"assault", 'Z'}, {"march", 'X'}, {"caution", 'C'}, {"defend", 'V'},
                {"smoke", 'B'},   {"fire", 'N'},  {"deploy", 'M'}};
            for (std::size_t at = text.find(" order ("); at != std::string::npos;
                 at = text.find(" order (", at + 1))
            {
                const std::size_t word = text.rfind(' ', at - 1) + 1;
                const std::string order = text.substr(word, at - word);
                const auto key = kOrderKeys.find(order);
                ASSERT_NE(key, kOrderKeys.end()) << order << " in " << text;
                EXPECT_EQ(text[at + 8], key->second) << order << " order in " << text;
            }
        }

        // Texts hold no quote of their own (it would end the value), and the
        // file ends with its empty END_OF_FILE section.
        std::ifstream in(sys::ResolvePath(path), std::ios::binary);
        std::string line, last;
        while (std::getline(in, line))
        {
            EXPECT_TRUE(std::count(line.begin(), line.end(), '"') % 2 == 0) << line;
            if (!line.empty()) last = line;
        }
        EXPECT_EQ(last, "[END_OF_FILE]");
    }
}

// Every battle, operation day, campaign battle and school, read into the sector map as the battle
// reads it: each victory location scores for either side that comes to hold it (a location on one
// side's ground would never score for the other, which could only take it), and the sides'
// territories lie far enough apart that neither deploys within a short rush of the other.
TEST_F(DemoScenarios, EveryVictoryLocationScoresForWhicheverSideHoldsIt)
{
    SAI::CMapManager& manager = SAI::MapManager();
    hbtest::OnExit fresh{[&] { manager.Init(); }};
    for (const Selection& s : kScenarios)
    {
        SCOPED_TRACE(s.name);
        ParserClass p;
        ASSERT_TRUE(p.ParseFile(ScenarioPath(s)));
        manager.Init();
        manager.Resize(36, 36);
        read_scenario_territory(p);
        SAI::COwnershipMap& map = *manager.GetCurrentMap();
        ASSERT_FALSE(map.victory_locations.empty());
        for (int index : map.victory_locations)
        {
            const SAI::SectorCell at = map.GetSectorAt(index);
            SCOPED_TRACE(testing::Message() << "location at " << at.X << "," << at.Y);
            EXPECT_GT(at.points, 0);
            for (int side = 0; side < 2; ++side)
            {
                for (int other : map.victory_locations)
                    map.sectors[static_cast<std::size_t>(other)].holder = -1;
                map.sectors[static_cast<std::size_t>(index)].holder = side;
                EXPECT_EQ(map.GetVictoryPoints(side), at.points) << "side " << side << " can never score it";
            }
        }
        // The nearest sectors of the two territories, in world units on the world the scenario names
        // (a sector is the world's width less 2 over 36).
        ASSERT_TRUE(p.SelectSection("ENVIRONMENT"));
        const std::string world = Text(p, "WORLDFILE");
        const float sector = (world.find("Bocage") != std::string::npos ? 576.0f : 360.0f) - 2.0f;
        float nearest = 1.0e9f;
        for (const SAI::SectorCell& a : map.GetSectorsOfSide(0))
            for (const SAI::SectorCell& b : map.GetSectorsOfSide(1))
                nearest = std::min(nearest, SAI::SectorDistance(a.X, a.Y, b.X, b.Y) * sector / 36.0f);
        EXPECT_GE(nearest, 75.0f) << "the sides deploy " << nearest << " units apart";
    }
}

TEST_F(DemoScenarios, CompanionFilesSetTheEnemiesAndEveryScenarioFindsOne)
{
    int own = 0, fallback = 0;
    for (const Selection& s : kScenarios)
    {
        std::string path = ScenarioFolder(s) + s.name + ".ext";
        if (sys::PathExists(path))
            ++own;
        else
            path = "game\\battles\\default.ext", ++fallback;
        SCOPED_TRACE(path);
        ParserClass p;
        ASSERT_TRUE(p.ParseFile(path));
        ASSERT_TRUE(p.SelectSection("GENERAL"));
        EXPECT_TRUE(p.FindValue("VELKLOAD"));
        Int(p, "VERSION");

        ASSERT_TRUE(p.SelectSection("END_STUFF"));
        Int(p, "NUM_ENEMY_ARRAY_LOOPS");
        int enemy[4][4] = {};
        for (int i = 0; i < 2; ++i)
        {
            const int side = Int(p, "WHICH_SIDE_" + std::to_string(i));
            const int slot = Int(p, "FIRST_ENEMY_SLOT_" + std::to_string(i));
            ASSERT_TRUE(side >= 0 && side < 4 && slot >= 0 && slot < 4);
            enemy[side][slot] = Int(p, "THE_ENEMY_" + std::to_string(i));
        }
        EXPECT_EQ(enemy[0][0], 1);
        EXPECT_EQ(enemy[1][0], 0);
        int lines = 0;
        for (; p.FindValue("CONSOLE" + std::to_string(lines)); ++lines)
        {
            const std::string text = Text(p, "CONSOLE" + std::to_string(lines));
            EXPECT_TRUE(!text.empty() && text.size() <= 79) << text;
        }
        EXPECT_LE(lines, 20);

        ASSERT_TRUE(p.SelectSection("END"));
        Int(p, "FILECHECK");
    }
    EXPECT_GT(own, 0);
    EXPECT_GT(fallback, 0);  // one scenario exercises the default companion
    EXPECT_TRUE(sys::PathExists("game\\battles\\default.ext"));
}

TEST_F(DemoScenarios, TheSelectionScreensListEveryGameKind)
{
    // Battles: the ".scn" files of the battle folder.
    AIOptionsC options;
    options.SetGameKind(0);
    std::vector<std::string> battles = sys::FindFiles(options.GetSearchPattern());
    std::sort(battles.begin(), battles.end());
    EXPECT_EQ(battles, (std::vector<std::string>{"Crossroads.scn", "Hedgerows.scn", "Village Church.scn"}));

    // Operations and campaigns: "*." lists the folders, each holding a scenario named like the folder.
    for (const auto& [kind, folder] : {std::pair{1, "River Line"}, std::pair{2, "Village Road"}})
    {
        options.SetGameKind(kind);
        EXPECT_EQ(sys::FindFiles(options.GetSearchPattern()), std::vector<std::string>{folder});
        ASSERT_TRUE(options.SetCampaignFolder(folder));
        options.scenario_name = folder;
        EXPECT_TRUE(sys::PathExists(options.GetScenarioPath())) << options.GetScenarioPath();
    }

    // Basic training: each school's scenario under its own name, as the training screen asks.
    options.SetGameKind(3);
    for (const char* school : {"NCO School", "Communications School", "Viewing the Battlefield",
                               "Infantry School", "Armor School"})
    {
        options.scenario_name = school;
        EXPECT_TRUE(sys::PathExists(options.GetScenarioPath())) << school;
    }
}

// The lists show file names as they are: each must read as a title to a player
// (a capital first, words of letters and digits, no underscores or "demo").
TEST_F(DemoScenarios, EveryListedScenarioAndWorldNameReadsAsATitle)
{
    AIOptionsC options;
    std::vector<std::string> listed;
    for (int kind : {0, 1, 2})
    {
        options.SetGameKind(kind);
        for (std::string name : sys::FindFiles(options.GetSearchPattern()))
            listed.push_back(name.substr(0, name.rfind(".scn")));
    }
    for (std::string name : sys::FindFiles("models\\world\\*.wld"))
        listed.push_back(name.substr(0, name.size() - 4));
    ASSERT_GE(listed.size(), 9u);
    for (const std::string& name : listed)
    {
        SCOPED_TRACE(name);
        ASSERT_FALSE(name.empty());
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(name[0])));
        EXPECT_TRUE(std::all_of(name.begin(), name.end(),
                                [](char c)
                                { return std::isalnum(static_cast<unsigned char>(c)) || c == ' '; }));
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(lower.find("demo"), std::string::npos);
    }
}

TEST_F(DemoScenarios, TheFullSizeBattleFieldsAboutAHundredAndFortyMenASide)
{
    ParserClass p;
    ASSERT_TRUE(p.ParseFile("game\\battles\\Hedgerows.scn"));
    ASSERT_TRUE(p.SelectSection("ENVIRONMENT"));
    EXPECT_EQ(Text(p, "WORLDFILE"), "models\\world\\Bocage.wld");
    for (int side = 0; side < 2; ++side)
    {
        SCOPED_TRACE(side);
        ASSERT_TRUE(p.SelectSection("GROUPS_" + std::to_string(side)));
        std::vector<int> rows;
        CheckGroupKeys(p, side, "NUM_GROUPS", "GROUP_ID_", rows);
        int men = 0;
        for (int row : rows)
            men += Group_data_base->rows[static_cast<std::size_t>(row)].word[group_row::kMembers];
        EXPECT_GE(men, 125);
        EXPECT_LE(men, 140);
    }
}

TEST_F(DemoScenarios, TheDemoBattleFieldsAnInfantrySquadAndAVehicleGroupPerSide)
{
    ParserClass p;
    ASSERT_TRUE(p.ParseFile(ScenarioPath(kScenarios[0])));
    for (int side = 0; side < 2; ++side)
    {
        SCOPED_TRACE(side);
        ASSERT_TRUE(p.SelectSection("GROUPS_" + std::to_string(side)));
        std::vector<int> rows;
        CheckGroupKeys(p, side, "NUM_GROUPS", "GROUP_ID_", rows);
        bool infantry = false, tank = false, gun = false;
        for (int row : rows)
        {
            const group_row& g = Group_data_base->rows[static_cast<std::size_t>(row)];
            const int type = g.word[group_row::kGroupType];
            if (type < 8) infantry = true;
            if (type >= 8 && type != 17)
            {
                ASSERT_GE(g.word[group_row::kVehicle], 0);
                const int vehicleClass =
                    Vehicle_data_base->rows[static_cast<std::size_t>(g.word[group_row::kVehicle])]
                        .word[vehicle_row::kVehicleClass];
                (vehicleClass >= 4 ? gun : tank) = true;
            }
        }
        // A tank on each side; the Germans also hold a gun.
        EXPECT_TRUE(infantry);
        EXPECT_TRUE(tank);
        EXPECT_EQ(gun, side == 1);
    }
}

TEST_F(DemoScenarios, CrewmenOfEveryVehicleGroupSitInSeatsFromZero)
{
    int vehicleGroups = 0;
    for (int i = 0; i < Group_data_base->count; ++i)
    {
        const group_row& g = Group_data_base->rows[static_cast<std::size_t>(i)];
        const int type = g.word[group_row::kGroupType];
        if (type < 8 || type == 17) continue;
        SCOPED_TRACE(g.group_name());
        ++vehicleGroups;
        const int members = g.word[group_row::kMembers];
        ASSERT_TRUE(members > 0 && members <= 8);
        // A crewman's seat is his unit row's slot 0 weapon row index.
        std::set<int> seats;
        for (int m = 0; m < members; ++m)
        {
            const int unit = g.word[group_row::kFirstMember + m];
            ASSERT_GE(unit, 0);
            seats.insert(Unit_data_base->rows[static_cast<std::size_t>(unit)].word[unit_row::kFirstWeapon]);
        }
        std::set<int> expected;
        for (int m = 0; m < members; ++m) expected.insert(m);
        EXPECT_EQ(seats, expected);
        // The vehicle row's crew count (word 35) matches the men who crew it.
        const int crewCount =
            Vehicle_data_base->rows[static_cast<std::size_t>(g.word[group_row::kVehicle])].word[35];
        EXPECT_EQ(crewCount, members);
    }
    EXPECT_EQ(vehicleGroups, 4);  // the Sherman, the Pak, the Panzer and the American gun
}

}  // namespace
