// Runs the demo data generator and loads what it wrote through the game's readers.
#include <gtest/gtest.h>
#include "platform/kit/random.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "demodata/demo_data_bases.h"
#include "demodata/sounds.h"
#include "generate.h"
#include "platform/kit/image.h"
#include "platform/sys/diag.h"
#include "scenario/data_bases.h"
#include "scenario/game_data.h"
#include "sim/combat_rules.h"
#include "sim/soldier_tick.h"
#include "sim/weapon_evaluation.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "util/common_tables.h"
#include "util/options.h"
#include "util/random.h"
#include "view/texture_manager.h"

namespace
{
namespace fs = std::filesystem;

using demotest::Generate;
using demotest::Generator;

// Every regular file under root, by relative path, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
    {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        files[fs::relative(e.path(), root).generic_string()] =
            std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

class DemoData : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(fs::exists(Generator())) << Generator(); }
    hbtest::TempWorkDir dir;
};

TEST_F(DemoData, TwoRunsWriteTheSameBytes)
{
    ASSERT_TRUE(demotest::GenerateFresh(dir.Path() / "one"));
    ASSERT_TRUE(demotest::GenerateFresh(dir.Path() / "two"));
    const auto one = Tree(dir.Path() / "one");
    const auto two = Tree(dir.Path() / "two");
    EXPECT_EQ(one, two);
    for (std::string_view name : HB_Util::kDataFileNames)
    {
        EXPECT_TRUE(one.count("Data/Base/" + std::string(name))) << name;
    }
    EXPECT_TRUE(one.count("Data/Base/VictoryText.txt"));
    for (const char* folder :
         {"game/battles", "game/save/custombattles", "game/save/operations", "game/save/campaigns"})
    {
        EXPECT_TRUE(fs::is_directory(dir.Path() / "one" / folder)) << folder;
    }
}

TEST_F(DemoData, NoFolderHoldsTwoNamesThatDifferOnlyInCase)
{
    // The game matches each path component without regard to case and takes the
    // exact spelling first: of two such folders it would search only one.
    ASSERT_TRUE(Generate(dir.Path()));
    std::map<std::string, std::string> seen;
    for (const auto& e : fs::recursive_directory_iterator(dir.Path()))
    {
        std::string key = fs::relative(e.path(), dir.Path()).generic_string();
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string name = fs::relative(e.path(), dir.Path()).generic_string();
        const auto [at, fresh] = seen.emplace(key, name);
        EXPECT_TRUE(fresh) << name << " and " << at->second;
    }
}

TEST_F(DemoData, TablesHaveNoEmptyFieldAndTheirHeaderLines)
{
    ASSERT_TRUE(Generate(dir.Path()));
    const std::map<std::string, std::pair<int, int>> tables = {
        // file, (header lines, columns)
        {"US_Units.txt", {3, 49}},     {"GE_Units.txt", {3, 49}},    {"US_Weapons.txt", {3, 146}},
        {"GE_Weapons.txt", {3, 146}},  {"US_Vehicle.txt", {3, 143}}, {"GE_Vehicle.txt", {3, 143}},
        {"US_Groups.txt", {3, 30}},    {"GE_Groups.txt", {3, 30}},   {"3D_Elements.txt", {4, 52}},
        {"animdatabase.azz", {0, 10}},
    };
    for (const auto& [name, layout] : tables)
    {
        SCOPED_TRACE(name);
        std::ifstream in(dir.Path() / "Data/Base" / name, std::ios::binary);
        std::string line;
        int lineNumber = 0;
        while (std::getline(in, line))
        {
            ++lineNumber;
            if (line.find('\r') != std::string::npos) ADD_FAILURE() << "CR in line " << lineNumber;
            if (lineNumber <= layout.first || std::isalpha(static_cast<unsigned char>(line[0]))) continue;
            int fields = 1;
            for (std::size_t i = 0; i < line.size(); ++i)
            {
                if (line[i] != '\t') continue;
                ++fields;
                if (i + 1 == line.size() || line[i + 1] == '\t')
                    ADD_FAILURE() << "empty field in line " << lineNumber;
            }
            EXPECT_EQ(fields, layout.second) << "line " << lineNumber;
            EXPECT_FALSE(line.empty() || line[0] == '\t') << "line " << lineNumber;
        }
    }
}

TEST_F(DemoData, LoadsWithoutAnyMessageAndHonoursTheFixedRowsAndKeys)
{
    ASSERT_TRUE(Generate(dir.Path()));
    std::vector<std::string> boxes;
    {
        hbtest::MessageBoxSinkGuard sink([&](std::string_view, std::string_view text)
                                         { boxes.emplace_back(text); });
        load_game_data();
    }
    for (const std::string& b : boxes) ADD_FAILURE() << b;
    ASSERT_TRUE(current_options);
    EXPECT_EQ(current_options->player_name, "Player");

    // Weapon rows 0, 1 and 4, and the support and picture keys.
    ASSERT_GE(Weapon_data_base->count, 5);
    EXPECT_EQ(Weapon_data_base->rows[0].name(), "Close combat");
    EXPECT_EQ(Weapon_data_base->rows[1].name(), "Hand grenade");
    EXPECT_EQ(Weapon_data_base->rows[4].name(), "Vehicle explosion");
    for (int key : {1004, 1038, 1039, 1040, 1041, 1042, 1043, 1044, 12000, 12001, 12065, 12066, 12075, 12076,
                    12077, 12078, 12079})
    {
        EXPECT_GE(find_weapon_row(key), 0) << key;
    }
    EXPECT_EQ(Weapon_data_base->rows[static_cast<std::size_t>(find_weapon_row(1002))].name(), "M1 rifle");
    EXPECT_EQ(Weapon_data_base->rows[static_cast<std::size_t>(find_weapon_row(1003))].name(), "Thompson SMG");

    // Unit key 1000 is the first row, a plain rifleman; US classes 0, GE classes 1.
    EXPECT_EQ(find_unit_row(1000), 0);
    EXPECT_EQ(Unit_data_base->rows[0].name(), "Rifleman");
    for (int i = 0; i < Unit_data_base->count; ++i)
    {
        const unit_row& u = Unit_data_base->rows[static_cast<std::size_t>(i)];
        EXPECT_EQ(u.word[unit_row::kClass], u.word[unit_row::kKey] >= 12000 ? 1 : 0) << u.name();
        EXPECT_GE(u.word[unit_row::kFirstWeapon], 0) << u.name();
    }
    // Each side's riflemen, machine gunners, leaders and crews.
    EXPECT_EQ(Unit_data_base->count, 16);

    // Element row 55 is rubble; rows 0-127 exist; row 127 is open ground.
    ASSERT_EQ(elements_data_base->count, 128);
    EXPECT_EQ(elements_data_base->rows[55].name(), "Rubble");
    EXPECT_EQ(elements_data_base->rows[127].name(), "Open ground");
    EXPECT_EQ(elements_data_base->rows[3].word[element_row::kFlags] & element_row::kFlagBuildingFloor,
              element_row::kFlagBuildingFloor);

    // A US and a German infantry squad, a tank and a gun, every member linked.
    const group_row* squads[2] = {&Group_data_base->rows[static_cast<std::size_t>(find_group_row(1000))],
                                  &Group_data_base->rows[static_cast<std::size_t>(find_group_row(12000))]};
    for (const group_row* g : squads)
    {
        EXPECT_LT(g->word[group_row::kGroupType], 8);
        EXPECT_GT(g->word[group_row::kMembers], 0);
    }
    ASSERT_EQ(Vehicle_data_base->count, 4);
    EXPECT_LT(Vehicle_data_base->rows[0].word[vehicle_row::kVehicleClass], 4);  // US tank
    EXPECT_GE(Vehicle_data_base->rows[1].word[vehicle_row::kVehicleClass], 4);  // US gun
    EXPECT_GE(Vehicle_data_base->rows[2].word[vehicle_row::kVehicleClass], 4);  // German gun
    EXPECT_LT(Vehicle_data_base->rows[3].word[vehicle_row::kVehicleClass], 4);  // German tank
    for (int i = 0; i < Group_data_base->count; ++i)
    {
        const group_row& g = Group_data_base->rows[static_cast<std::size_t>(i)];
        EXPECT_GT(g.word[group_row::kPoints], 0);
        for (int m = 0; m < g.word[group_row::kMembers]; ++m)
            EXPECT_GE(g.word[group_row::kFirstMember + m], 0);
        const bool vehicleGroup = g.word[group_row::kGroupType] >= 8 && g.word[group_row::kGroupType] != 17;
        EXPECT_EQ(vehicleGroup, g.word[group_row::kVehicleKey] != 0) << g.group_name();
        if (vehicleGroup)
        {
            EXPECT_GE(g.word[group_row::kVehicle], 0);
        }
    }
    for (int i = 0; i < Vehicle_data_base->count; ++i)
    {
        const vehicle_row& v = Vehicle_data_base->rows[static_cast<std::size_t>(i)];
        EXPECT_EQ(v.word[vehicle_row::kAnimationBase] % 10, 1);
        EXPECT_GE(v.word[vehicle_row::kFirstWeapon], 0);
        // The vehicle's own block is defined: its records are their own index entries.
        for (int r = 0; r <= 30; ++r)
        {
            const int n = v.word[vehicle_row::kAnimationBase] - 1 + r;
            EXPECT_EQ(animation_index[static_cast<std::size_t>(n)], n);
        }
    }
    // The rifle block: every relative index defined, frame counts at least 1.
    for (int n = 0; n < 1000; ++n)
    {
        EXPECT_EQ(animation_index[static_cast<std::size_t>(n)], n);
        EXPECT_GE(animation_data_base->at(n)->word[4], 1);
    }
    EXPECT_EQ(building_damage_thresholds[5], 50);
    EXPECT_EQ(weather_sight_penalty[2], 20);

    char name[26];
    random_soldier_name(1, name, kit::Random);
    EXPECT_STRNE(name, "Unknown");
    free_game_data();
    EXPECT_FALSE(current_options);
    EXPECT_FALSE(Unit_data_base);
    EXPECT_TRUE(fs::exists(dir.Path() / "options.sav"));
}

}  // namespace

TEST_F(DemoData, EachGroupOfASideShowsItsOwnIconInTheBattleScreen)
{
    ASSERT_TRUE(Generate(dir.Path()));
    load_game_data();
    ASSERT_TRUE(Group_data_base);
    std::map<std::pair<int, int>, std::string> owner;  // (side, icon) -> group
    for (int i = 0; i < Group_data_base->count; ++i)
    {
        const group_row& g = Group_data_base->rows[static_cast<std::size_t>(i)];
        const int side = g.word[group_row::kKey] / 1000 - 1 == 0 ? 0 : 1;
        const int icon = g.word[group_row::kPoints + 3];
        const std::string name(g.group_name());
        const auto [at, fresh] = owner.emplace(std::pair{side, icon}, name);
        EXPECT_TRUE(fresh) << name << " shows the icon of " << at->second;
        const std::string base =
            std::string(side ? "menus/GEGroupIcons/" : "menus/USGroupIcons/") + std::to_string(icon);
        for (const char* state : {"", "_Y", "_R", "_B"})
            EXPECT_TRUE(fs::exists(dir.Path() / (base + state + ".bmp"))) << base << state;
    }
    EXPECT_GE(owner.size(), 8u);
}

TEST_F(DemoData, TheLowTextureDetailFindsEveryTextureOfTheFullDetail)
{
    ASSERT_TRUE(Generate(dir.Path()));
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir.Path() / "textures"))
    {
        if (!e.is_regular_file()) continue;
        ++files;
        const fs::path rel = fs::relative(e.path(), dir.Path() / "textures");
        EXPECT_TRUE(fs::exists(dir.Path() / "textureslr" / rel)) << rel;
    }
    EXPECT_GT(files, 100);
}

TEST_F(DemoData, TreeLeavesLeaveGapsForTheColourKeyAndTheBarkNone)
{
    // The trees load their texture with the colour key: a pixel that is black in
    // 16 bits is not drawn. Without gaps a crown is a solid block of green.
    ASSERT_TRUE(Generate(dir.Path()));
    for (const char* name : {"Oak", "Maple", "Apple", "Fir", "Bush_A"})
    {
        SCOPED_TRACE(name);
        std::ifstream in(dir.Path() / "textures" / (std::string(name) + ".bmp"), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        kit::Image image;
        ASSERT_TRUE(kit::ReadBmp(bytes.data(), bytes.size(), image));
        // The top three quarters are leaves, the bottom quarter bark.
        const int leafRows = image.height * 3 / 4;
        int leafGaps = 0, barkGaps = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const std::uint8_t* p = image.Pixel(x, y);
                const bool keyed = p[0] < 8 && p[1] < 8 && p[2] < 8;
                (y < leafRows ? leafGaps : barkGaps) += keyed ? 1 : 0;
            }
        const int leafPixels = leafRows * image.width;
        EXPECT_GT(leafGaps, leafPixels / 10);
        EXPECT_LT(leafGaps, leafPixels / 2);
        EXPECT_EQ(barkGaps, 0);
    }
}

TEST_F(DemoData, LoadingTheGameDataChoosesTheTextureFoldersOfTheSavedOptions)
{
    ASSERT_TRUE(Generate(dir.Path()));
    const HB_Util::RefPtr<AIOptionsC> saved = current_options;
    hbtest::OnExit restore{[saved]
                           {
                               current_options = saved;
                               SetTextureResolution(1);
                           }};
    for (const bool full : {false, true})
    {
        SCOPED_TRACE(full);
        AIOptionsC written;
        written.full_detail_textures = full;
        ASSERT_TRUE(written.SaveOptions());
        SetTextureResolution(full ? 0 : 1);  // the other level before
        load_game_data();
        ApplyTextureDetailOption();
        ASSERT_TRUE(current_options);
        EXPECT_EQ(current_options->full_detail_textures, full);
        EXPECT_EQ(TextureSearchFolder(0), full ? "textures\\" : "textureslr\\");
        EXPECT_EQ(TextureSearchFolder(7), full ? "textures\\Trees\\" : "textureslr\\Trees\\");
    }
}

namespace
{
// Rounds a player would believe for a weapon by its magazine: a rifle's clips (at most ten a
// clip), a submachine gun's magazines (up to forty), a machine gun's belts; a gun fires one shell
// a load. A man's load, and a vehicle's stowed stock for each of its mounts.
struct Believable
{
    const char* kind;
    int lowest, highest;
};

Believable ManLoad(int magazine)
{
    if (magazine <= 10) return {"rifle", 40, 120};
    if (magazine <= 40) return {"submachine gun", 60, 250};
    return {"machine gun", 300, 1500};
}

Believable StowedLoad(int magazine)
{
    if (magazine == 1) return {"gun", 30, 120};
    return {"machine gun", 1000, 5000};
}
}  // namespace

// The tables' contents, read from one data set written for the whole suite (the working folder
// while it runs).
class DemoTables : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new hbtest::TempWorkDir;
        generated = Generate(dir->Path());
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(generated); }
    static hbtest::TempWorkDir* dir;
    static bool generated;
};
hbtest::TempWorkDir* DemoTables::dir = nullptr;
bool DemoTables::generated = false;

TEST_F(DemoTables, EveryWeaponCarriesALoadAPlayerWouldBelieve)
{
    load_game_data();
    ASSERT_TRUE(Unit_data_base && Weapon_data_base && Vehicle_data_base);
    const auto weapon = [](int row) { return Weapon_data_base->at(row); };
    for (int i = 0; i < Unit_data_base->count; ++i)
    {
        const unit_row& u = Unit_data_base->rows[static_cast<std::size_t>(i)];
        for (int slot = 0; slot < 3; ++slot)
        {
            const int row = u.word[unit_row::kFirstWeapon + slot];
            int magazines = 0;
            for (int t = 0; t < 5; ++t) magazines += u.word[unit_row::kFirstAmmo + 5 * slot + t];
            // A crewman's seat is told by a weapon of rows 0-2 with one load in slot 0; he takes
            // the mount's weapon in its place.
            if (row < 0 || (slot == 0 && row <= 2 && magazines == 1)) continue;
            const weapon_row* w = weapon(row);
            ASSERT_TRUE(w) << u.name();
            const Believable b = ManLoad(w->word[weapon_row::kMagazine]);
            const int rounds = magazines * w->word[weapon_row::kMagazine];
            EXPECT_GE(rounds, b.lowest) << u.name() << "'s " << b.kind << " " << w->name();
            EXPECT_LE(rounds, b.highest) << u.name() << "'s " << b.kind << " " << w->name();
        }
    }
    int mounts = 0;
    for (int i = 0; i < Vehicle_data_base->count; ++i)
    {
        const vehicle_row& v = Vehicle_data_base->rows[static_cast<std::size_t>(i)];
        for (const auto& [weapons, stocks] :
             {std::pair{vehicle_row::kFirstWeapon, vehicle_row::kFirstStocks},
              std::pair{vehicle_row::kSecondWeapon, vehicle_row::kSecondStocks}})
            for (int m = 0; m < 4; ++m)
            {
                const weapon_row* w = weapon(v.word[weapons + m]);
                if (!w) continue;
                ++mounts;
                int magazines = 0;
                for (int t = 0; t < 5; ++t) magazines += v.word[stocks + 5 * m + t];
                const Believable b = StowedLoad(w->word[weapon_row::kMagazine]);
                const int rounds = magazines * w->word[weapon_row::kMagazine];
                EXPECT_GE(rounds, b.lowest) << v.name() << "'s " << b.kind << " " << w->name();
                EXPECT_LE(rounds, b.highest) << v.name() << "'s " << b.kind << " " << w->name();
            }
    }
    EXPECT_GE(mounts, 7);  // two tanks of three weapons and two guns: none left out above
}

// A sound the battle asks for and the data set lacks falls back to another one:
// an engine that sounds like a rifle shot.
TEST_F(DemoTables, EverySoundTheBattleAsksForIsInTheDataSet)
{
    load_game_data();
    ASSERT_TRUE(Weapon_data_base);
    std::set<int> numbers;
    for (int i = 0; i < Weapon_data_base->count; ++i)
    {
        const weapon_row& w = Weapon_data_base->rows[static_cast<std::size_t>(i)];
        for (int word : {weapon_row::kSound, weapon_row::kImpactSound})
            if (w.word[word] > 0) numbers.insert(w.word[word]);
    }
    for (int groupType : {0, 7, 8, 9})
        for (bool moving : {false, true}) numbers.insert(engine_sound_number(groupType, moving));
    for (int number : numbers)
    {
        const std::string name = demodata::EffectFileName(number);
        EXPECT_TRUE(fs::is_regular_file(dir->Path() / "Data" / "Effects" / name)) << number << " " << name;
    }
}

TEST_F(DemoTables, EveryVehicleMountsItsOwnSidesWeaponsAndItsGunsOpenWithArmourPiercing)
{
    load_game_data();
    ASSERT_TRUE(Weapon_data_base && Vehicle_data_base);
    int guns = 0;
    for (int i = 0; i < Vehicle_data_base->count; ++i)
    {
        const vehicle_row& v = Vehicle_data_base->rows[static_cast<std::size_t>(i)];
        const bool german = v.word[vehicle_row::kTypeCode] >= 2000;
        for (const auto& [weapons, stocks] :
             {std::pair{vehicle_row::kFirstWeapon, vehicle_row::kFirstStocks},
              std::pair{vehicle_row::kSecondWeapon, vehicle_row::kSecondStocks}})
            for (int m = 0; m < 4; ++m)
            {
                const int row = v.word[weapons + m];
                const weapon_row* w = Weapon_data_base->at(row);
                if (!w) continue;
                SCOPED_TRACE(std::string(v.name()) + "'s " + std::string(w->name()));
                EXPECT_EQ(w->word[weapon_row::kKey] >= 12000, german) << "a weapon of the other side";
                if (w->word[weapon_row::kMagazine] != 1) continue;
                ++guns;
                // Type 0 (the HUD's "AP") is loaded first and is the bigger share; type 1 "HE" next.
                const int ap = v.word[stocks + 5 * m], he = v.word[stocks + 5 * m + 1];
                EXPECT_GT(ap, 0);
                EXPECT_GT(he, 0);
                EXPECT_GE(ap, he);
                // The crew picks armour-piercing against a tank and high explosive against men.
                for (int range : {100, 500, 1200})
                {
                    const weapon_table& t = *Weapon_data_base;
                    EXPECT_GT(fire_power_score(t, row, range, 1, 0), fire_power_score(t, row, range, 1, 1))
                        << range;
                    EXPECT_GT(fire_power_score(t, row, range, 0, 1), fire_power_score(t, row, range, 0, 0))
                        << range;
                }
                EXPECT_NE(DemoWeaponLookOf(w->word[weapon_row::kPicture]), DemoWeaponLook::SmallArms)
                    << "a gun drawn as a hand-held weapon";
            }
    }
    EXPECT_EQ(guns, 4);  // two tanks and two anti-tank guns
}

TEST_F(DemoTables, RanksFitTheMenWhoHoldThem)
{
    load_game_data();
    ASSERT_TRUE(Unit_data_base);
    // Privates in the ranks, a corporal on the machine gun, a sergeant (ranks 2-4) leading a squad,
    // a tank or a gun; no officer below a platoon.
    const struct
    {
        const char* unit;
        int lowest, highest;
    } cases[] = {
        {"Rifleman", 0, 0},         {"Machine gunner", 1, 1}, {"Squad leader", 2, 4},
        {"Tank commander", 2, 4},   {"Tank driver", 0, 1},    {"Gun commander", 2, 4},
        {"Gun loader", 0, 1},       {"Schuetze", 0, 0},       {"MG-Schuetze", 1, 1},
        {"Gruppenfuehrer", 2, 4},   {"Feldwebel", 2, 4},      {"Panzerkommandant", 2, 4},
        {"Geschuetzfuehrer", 2, 4}, {"Richtschuetze", 0, 1},
    };
    for (const auto& c : cases)
    {
        int found = -1;
        for (int i = 0; i < Unit_data_base->count; ++i)
            if (Unit_data_base->rows[static_cast<std::size_t>(i)].name() == c.unit) found = i;
        ASSERT_GE(found, 0) << c.unit;
        const int rank = Unit_data_base->facts[static_cast<std::size_t>(found)].word[soldier_facts::kRank];
        EXPECT_GE(rank, c.lowest) << c.unit;
        EXPECT_LE(rank, c.highest) << c.unit;
    }
}

TEST_F(DemoTables, EachSideHasEnoughSoldierNamesForItsBiggestBattle)
{
    for (const char* file : {"USNames.txt", "GENames.txt"})
    {
        std::ifstream in(dir->Path() / "Data" / "Base" / file, std::ios::binary);
        std::string line;
        ASSERT_TRUE(std::getline(in, line)) << file;
        const int count = std::stoi(line);
        std::set<std::string> names, lastNames;
        while (std::getline(in, line))
        {
            EXPECT_TRUE(names.insert(line).second) << file << " holds " << line << " twice";
            EXPECT_LE(line.size(), 25u) << line;  // the name field's width
            const auto blank = line.find(' ');
            EXPECT_NE(blank, std::string::npos) << line << ": a first and a last name";
            lastNames.insert(line.substr(blank + 1));
            for (char c : line) EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(c)) || c == ' ') << line;
        }
        // Every line is reachable by the picker, which marks the first 999 positions as handed out
        // so that a run repeats a name only when two draws both land on used ones.
        EXPECT_EQ(count, static_cast<int>(names.size())) << file;
        EXPECT_GE(count, 900) << file;
        EXPECT_LT(count, 1000) << file;
        // Every last name once: two men of one squad never share one.
        EXPECT_EQ(lastNames.size(), names.size()) << file;
    }
}

TEST_F(DemoTables, AGroupsSecondTextNamesTheUnitItBelongsTo)
{
    load_game_data();
    ASSERT_TRUE(Group_data_base);
    for (int i = 0; i < Group_data_base->count; ++i)
    {
        const group_row& g = Group_data_base->rows[static_cast<std::size_t>(i)];
        EXPECT_FALSE(g.second_name().starts_with(g.group_name()))
            << g.group_name() << ": " << g.second_name();
        EXPECT_FALSE(g.second_name().empty()) << g.group_name();
    }
}

// A group's class is read from its own column, apart from its member list, and lets a shaken man
// of a squad steady again with its best-ranked man near him, and a gun's or vehicle's crewman
// alone (a team of four, such as the machine guns, may be of a class that does not). His morale
// check, at the shaken level with no danger about and the best roll, must beat the threshold it
// is measured against (the unit table's values, before the roll).
TEST_F(DemoTables, EveryGroupsClassLetsItsShakenMenSteady)
{
    load_game_data();
    ASSERT_TRUE(Group_data_base && Unit_data_base);
    constexpr int kShaken = 4;
    for (int i = 0; i < Group_data_base->count; ++i)
    {
        const group_row& g = Group_data_base->rows[static_cast<std::size_t>(i)];
        const int groupClass = g.word[group_row::kGroupClass];
        EXPECT_GE(groupClass, 0) << g.group_name();
        EXPECT_LE(groupClass, 3) << g.group_name();
        const int type = g.word[group_row::kGroupType];
        const bool crew = type >= 8 && type != 17;
        if (!crew && g.word[group_row::kMembers] <= 4) continue;
        int bestRank = 0;
        for (int m = 0; m < g.word[group_row::kMembers]; ++m)
        {
            const int unit = g.word[group_row::kFirstMember + m];
            ASSERT_GE(unit, 0) << g.group_name();
            bestRank = std::max(
                bestRank, Unit_data_base->facts[static_cast<std::size_t>(unit)].word[soldier_facts::kRank]);
        }
        for (int m = 0; m < g.word[group_row::kMembers]; ++m)
        {
            const soldier_facts& man =
                Unit_data_base->facts[static_cast<std::size_t>(g.word[group_row::kFirstMember + m])];
            const int threshold =
                morale_threshold_factor(kShaken) * man.word[soldier_facts::kMoraleThreshold] / 1000;
            const int bonus = crew ? 0 : leader_rank_bonus(bestRank);
            EXPECT_GT(morale_check_value(threshold, bonus, group_class_factor(groupClass), 0, 0, 199),
                      threshold)
                << g.group_name() << " member " << m;
        }
    }
}

// The end of an animation hands the unit on: the next shot, throw or blow, the rest after a walk
// or a wound, the move after a vault, the death. Such an animation must play once; a looping one
// never ends, and its unit stays where it was for good.
TEST_F(DemoTables, EveryAnimationWhoseEndARuleAwaitsPlaysOnce)
{
    load_game_data();
    ASSERT_TRUE(animation_data_base && Vehicle_data_base);
    std::vector<int> infantry = {3,  20, 26, 6,  33, 47, 8,  32, 48, 121, 122, 123, 9,  16, 27, 43, 10,
                                 28, 44, 12, 13, 35, 39, 46, 36, 37, 38,  66,  53,  54, 56, 57, 58, 59};
    for (int w = 67; w <= 96; ++w) infantry.push_back(w);
    for (int base : {0, 500})  // the rifle and submachine-gun blocks
        for (int rel : infantry)
        {
            const anim_record* r = animation_data_base->at(base + rel);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->word[anim_record::kLoop], 0) << "infantry animation " << base + rel;
        }
    for (int i = 0; i < Vehicle_data_base->count; ++i)
    {
        const int base =
            Vehicle_data_base->rows[static_cast<std::size_t>(i)].word[vehicle_row::kAnimationBase] - 1;
        for (int rel : {10, 12, 29})  // fire, death, knocked out
            EXPECT_EQ(animation_data_base->at(base + rel)->word[anim_record::kLoop], 0)
                << "vehicle animation " << base + rel;
    }
    // Walking and resting go on until the unit is told otherwise.
    EXPECT_NE(animation_data_base->at(19)->word[anim_record::kLoop], 0);
    EXPECT_NE(animation_data_base->at(1)->word[anim_record::kLoop], 0);
}

// A shell hurts the men and vehicles within its radius by the blast penetration of their distance
// band: a load that bursts must get through at every distance it reaches, smoke nowhere.
TEST_F(DemoTables, EveryBurstingLoadHurtsAcrossItsWholeRadiusAndSmokeNowhere)
{
    load_game_data();
    ASSERT_TRUE(Weapon_data_base);
    int bursting = 0;
    for (int i = 0; i < Weapon_data_base->count; ++i)
    {
        const weapon_row& w = Weapon_data_base->rows[static_cast<std::size_t>(i)];
        for (int t = 0; t < 5; ++t)
        {
            const int radius = w.word[weapon_row::kFirstShellRadius + t];
            for (int d = 0; d < radius; ++d)
            {
                const int p = blast_penetration(w, t, d);
                if (t == 3)
                    EXPECT_EQ(p, 0) << w.name() << " smoke at " << d;
                else
                    EXPECT_GT(p, 0) << w.name() << " type " << t << " at " << d;
                if (d > 0 && t != 3)
                {
                    EXPECT_LE(p, blast_penetration(w, t, d - 1)) << w.name() << " at " << d;
                }
            }
            if (radius > 0 && t != 3) ++bursting;
        }
    }
    EXPECT_GT(bursting, 0);
    // A grenade on the point of impact gets through the armour (at most 10) of a man standing in
    // the open (concealment 10) every time, and still hurts 5 units out.
    const weapon_row& grenade = Weapon_data_base->rows[1];
    EXPECT_GE(blast_penetration(grenade, 1, 0), 2 * 20);
    EXPECT_GT(blast_penetration(grenade, 1, 5), 0);
}
