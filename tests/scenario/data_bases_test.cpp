/*
 * Writes small text tables into a temporary work folder, loads them through the game's readers and
 * checks the global tables that result. The row helpers build tab-separated lines with telling
 * values in chosen columns, Keyed and ElementsFile put the header lines in front, and BoxRecorder
 * catches the error boxes so that their texts can be compared. Units, weapons, vehicles and groups
 * are merged by key and linked to each other by row index; elements go by file position and
 * animations by record number. The tables must be created before any load, and the soldier name
 * marks are global state that the tests clear themselves.
 */
#include "scenario/data_bases.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/sys/diag.h"
#include "support/guards.h"
#include "support/test_env.h"

namespace
{

// Records every error box while it lives.
class BoxRecorder
{
public:
    // The installed sink holds the address of this object, so a recorder must stay where it was
    // built. Recorders that overlap have to end in reverse order, as each puts back the sink it
    // found.
    BoxRecorder()
    {
        // The text is copied into a string, since the view need not outlive the call. The first
        // argument is ignored.
        old_ = sys::SetMessageBoxSink([this](std::string_view, std::string_view text)
                                      { texts.emplace_back(text); });
    }
    ~BoxRecorder() { sys::SetMessageBoxSink(old_); }
    std::vector<std::string> texts;

private:
    sys::MessageBoxSink old_;
};

// One tab-separated row of `columns` fields: "0" unless given.
std::string Row(int columns, const std::map<int, std::string>& set)
{
    // Unset fields are "0" and not empty, because the reader takes a run of tabs as one separator:
    // an empty field would shift all later columns to the left. Entries of the map at or beyond
    // the column count are dropped silently.
    std::string line;
    for (int c = 0; c < columns; ++c)
    {
        if (c) line += '\t';
        auto it = set.find(c);
        line += it != set.end() ? it->second : "0";
    }
    return line + "\r\n";
}

std::string Keyed(const std::vector<std::string>& rows, const std::string& version = "0")
{
    // Three lines come before the rows, and the version is the first field of the second line; "0"
    // is the one accepted. An element of rows is appended as it is, so a single string may hold
    // many rows or none.
    std::string s = "Title\r\n" + version + "\tversion\r\nName\tHeadings\r\n";
    for (const std::string& r : rows) s += r;
    return s;
}

// A full row has 49 columns. Several fields carry marker values, such as 42 in column 42 and 48 in
// column 48, so a check on a stored word shows which column it was filled from.
std::string UnitRow(const std::string& name, int type, int key, int weapon0 = 0, int rank = 0)
{
    return Row(49, {{0, name},
                    {1, std::to_string(type)},
                    {2, std::to_string(key)},
                    {10, std::to_string(weapon0)},
                    {11, "8"},
                    {34, std::to_string(rank)},
                    {36, "500"},
                    {42, "42"},
                    {43, "7"},
                    {48, "48"}});
}

// A full row has 146 columns, and the last one holds its own number, 145. An animation id of -1
// asks the loader for a default that depends on the key.
std::string WeaponRow(const std::string& name, int key, int animId = 1001, int animClass = 0)
{
    return Row(146, {{0, name},
                     {1, std::to_string(animId)},
                     {2, std::to_string(key)},
                     {3, std::to_string(animClass)},
                     {4, "44"},
                     {15, "8"},
                     {145, "145"}});
}

std::string GroupRow(const std::string& name, int key, const std::vector<int>& members, int vehicleKey = 0)
{
    std::map<int, std::string> set{{0, name},
                                   {1, "Second"},
                                   {2, "1000"},
                                   {3, std::to_string(key)},
                                   {4, "10"},
                                   {12, std::to_string(vehicleKey)},
                                   {29, "A description"}};
    // Member codes start at column 13, so twelve of them fill columns 13 to 24. More than sixteen
    // would run into the description in column 29.
    for (std::size_t m = 0; m < members.size(); ++m)
        set[13 + static_cast<int>(m)] = std::to_string(members[m]);
    return Row(30, set);
}

// A full row has 143 columns. Columns 7 and 13 hold fractions and end up in words 25 and 32, so
// the distance between column and word is not constant: 18 for the first, 19 for the second.
std::string VehicleRow(const std::string& name, int key, int mount0)
{
    return Row(143, {{0, name},
                     {1, "1500"},
                     {2, std::to_string(key)},
                     {3, "9001"},
                     {4, "Text two"},
                     {5, "Three"},
                     {7, "1.5"},
                     {13, "-2.25"},
                     {21, std::to_string(mount0)},
                     {22, "-1"},
                     {53, "0"},
                     {142, "142"}});
}

class DataBases : public ::testing::Test
{
protected:
    // The tables are globals, made new for each test so that no rows or links carry over. The work
    // folder is a member, which is why the readers' relative paths find the files written through
    // dir.
    void SetUp() override { create_data_base_tables(); }
    void TearDown() override { free_data_base_tables(); }
    hbtest::TempWorkDir dir;
};

// Only tabs and line ends separate, so a space stays inside its field. A line yields at most 160
// fields, and a field is cut to 499 characters with its remainder dropped, not turned into a
// second field.
TEST(DataBaseLines, SplitAtTabsAndLineEndsOnly)
{
    std::vector<std::string> f;
    EXPECT_EQ(split_data_base_line("M1 Garand\t\t12\r\n", f), 2);  // a run of separators is one
    EXPECT_EQ(f[0], "M1 Garand");
    EXPECT_EQ(f[1], "12");
    EXPECT_EQ(split_data_base_line("\r\n", f), 0);
    std::string many;
    for (int i = 0; i < 170; ++i) many += std::to_string(i) + "\t";
    EXPECT_EQ(split_data_base_line(many, f), 160);
    EXPECT_EQ(f[159], "159");
    EXPECT_EQ(split_data_base_line(std::string(600, 'x') + "\ty", f), 2);
    EXPECT_EQ(f[0].size(), 499u);

    // The class is the type code divided by 1000, less one: 3000 gives 2, 1999 still gives 0, and
    // 999 falls to -1, which means no class.
    EXPECT_EQ(class_of_type_code(3000), 2);
    EXPECT_EQ(class_of_type_code(999), -1);
    EXPECT_EQ(class_of_type_code(1999), 0);
    EXPECT_EQ(class_of_type_code(12000), 11);
}

// The US file is read first, so "Thief" with key 1000 loses to "Rifleman" just as "Copy" does
// within one file. Three of five units remain, and six of seven weapons because "Dup" repeats key
// 1001.
TEST_F(DataBases, MergeKeepsTheFirstRowOfAKeyAndUsBeforeGe)
{
    BoxRecorder boxes;
    dir.Write("Data/Base/US_Units.txt",
              Keyed({UnitRow("Rifleman", 1000, 1000, 1001, 2), UnitRow("Copy", 1000, 1000),
                     UnitRow("Gunner", 1000, 1002, 0)}));
    dir.Write("Data/Base/GE_Units.txt",
              Keyed({UnitRow("Thief", 2000, 1000), UnitRow("Schuetze", 2000, 12000, 4242)}));
    dir.Write("Data/Base/US_Weapons.txt",
              Keyed({WeaponRow("Fists", 1000), WeaponRow("Rifle", 1001), WeaponRow("Odd", 7000, -1, 5),
                     WeaponRow("Low", 100, -1, 3), WeaponRow("Dup", 1001), WeaponRow("Edge", 6000, -1, 2)}));
    dir.Write("Data/Base/GE_Weapons.txt", Keyed({WeaponRow("Faust", 12000)}));
    load_data_bases();

    ASSERT_EQ(Unit_data_base->count, 3);
    EXPECT_EQ(Unit_data_base->rows[0].name(), "Rifleman");
    EXPECT_EQ(Unit_data_base->rows[1].name(), "Gunner");
    EXPECT_EQ(Unit_data_base->rows[2].name(), "Schuetze");
    // Lookups turn a key into a row index in the merged table, so the German row comes after the
    // two US rows. An unknown key gives -1.
    EXPECT_EQ(find_unit_row(12000), 2);
    EXPECT_EQ(find_unit_row(4), -1);
    const unit_row& rifleman = Unit_data_base->rows[0];
    EXPECT_EQ(rifleman.word[unit_row::kClass], 0);
    EXPECT_EQ(Unit_data_base->rows[2].word[unit_row::kClass], 1);
    EXPECT_EQ(rifleman.word[unit_row::kKey], 1000);
    EXPECT_EQ(rifleman.word[unit_row::kKeyAgain], 1000);
    // Weapon keys are replaced by row indexes once the weapon table is filled. Such an index is
    // valid only for the table it was made from.
    EXPECT_EQ(rifleman.word[unit_row::kFirstWeapon], 1);       // key 1001 is weapon row 1
    EXPECT_EQ(rifleman.word[unit_row::kFirstWeapon + 1], -1);  // key 0
    EXPECT_EQ(rifleman.word[unit_row::kFirstAmmo], 8);
    EXPECT_EQ(Unit_data_base->rows[2].word[unit_row::kFirstWeapon], -1);  // unknown key 4242
    const soldier_facts& facts = Unit_data_base->facts[0];
    // The unit's name is not copied into the facts; they begin without one.
    EXPECT_EQ(facts.get_name(), "");
    EXPECT_EQ(facts.word[soldier_facts::kRank], 2);
    EXPECT_EQ(facts.word[soldier_facts::kMoraleThreshold], 500);
    EXPECT_EQ(facts.word[soldier_facts::kNationality], 7);
    EXPECT_EQ(facts.word[20], 48);
    EXPECT_EQ(facts.word[soldier_facts::kLastFileValue], 42);

    ASSERT_EQ(Weapon_data_base->count, 6);
    const weapon_row& odd = Weapon_data_base->rows[2];
    // Weapon key 7000 has id -1 and receives 12001, while its class 5 is reset to 0. Key 100
    // receives 1001 instead, and 6000 itself already belongs to the upper range.
    EXPECT_EQ(odd.word[weapon_row::kAnimationId], 12001);
    EXPECT_EQ(odd.word[weapon_row::kAnimationClass], 0);
    EXPECT_EQ(Weapon_data_base->rows[3].word[weapon_row::kAnimationId], 1001);
    EXPECT_EQ(Weapon_data_base->rows[4].word[weapon_row::kAnimationId], 12001);  // key 6000 itself
    EXPECT_EQ(Weapon_data_base->rows[1].word[weapon_row::kAnimationClass], 0);
    EXPECT_EQ(odd.word[weapon_row::kKeyAgain], 7000);
    EXPECT_EQ(odd.word[weapon_row::kPicture], 44);
    EXPECT_EQ(odd.word[weapon_row::kMagazine], 8);
    EXPECT_EQ(odd.word[151], 145);
    // Key 0 stands for no weapon and must not match a row.
    EXPECT_EQ(find_weapon_row(0), -1);
    EXPECT_EQ(find_weapon_row(12000), 5);

    // Only the missing files were reported.
    for (const std::string& t : boxes.texts) EXPECT_EQ(t.rfind("Unable to open ", 0), 0u) << t;
}

TEST_F(DataBases, GroupAndVehicleLinks)
{
    BoxRecorder boxes;
    dir.Write("Data/Base/US_Units.txt", Keyed({UnitRow("A", 1000, 1000), UnitRow("B", 1000, 1001)}));
    // Rows keyed 0 and -1 must never stand for "no weapon".
    dir.Write("Data/Base/US_Weapons.txt",
              Keyed({WeaponRow("Gun", 1050), WeaponRow("Zero", 0), WeaponRow("Minus", -1)}));
    dir.Write("Data/Base/US_Vehicle.txt",
              Keyed({VehicleRow("Tank", 1100, 1050), VehicleRow("Bad", 1101, 0)}));
    std::vector<int> twelve;
    // A member code holds the unit key in its last five digits: for m = 3 the code is 301001,
    // whose key 1001 is unit row 1. The group keeps the full code beside the linked row index.
    for (int m = 0; m < 12; ++m) twelve.push_back(m * 100000 + 1000 + (m % 2));
    dir.Write("Data/Base/US_Groups.txt",
              Keyed({GroupRow("Full", 1, twelve), GroupRow("Empty", 2, {}),
                     GroupRow("Gap", 3, {1000, 0, 1001}), GroupRow("Lost tank", 4, {1000}, 999),
                     GroupRow("Tank", 5, {1000}, 1100), GroupRow("Negative code", 6, {1000, -1001})}));
    load_data_bases();

    ASSERT_EQ(Group_data_base->count, 6);
    const group_row& full = Group_data_base->rows[0];
    EXPECT_EQ(full.group_name(), "Full");
    EXPECT_EQ(full.second_name(), "Second");
    EXPECT_EQ(full.description(), "A description");
    // The screens ask by row index, -1 for no group: outside the table the texts are empty.
    EXPECT_EQ(group_row_name(0), "Full");
    EXPECT_EQ(group_row_second_text(0), "Second");
    EXPECT_EQ(group_row_description(0), "A description");
    for (int outside : {-1, 6})
    {
        EXPECT_EQ(group_row_name(outside), "");
        EXPECT_EQ(group_row_second_text(outside), "");
        EXPECT_EQ(group_row_description(outside), "");
    }
    EXPECT_EQ(full.word[group_row::kClass], 0);
    EXPECT_EQ(full.word[group_row::kKeyAgain], 1);
    EXPECT_EQ(full.word[group_row::kMembers], 12);
    for (int m = 0; m < 12; ++m)
    {
        EXPECT_EQ(full.word[group_row::kFirstMember + m], m % 2);
        EXPECT_EQ(full.word[group_row::kFirstCode + m], twelve[static_cast<std::size_t>(m)]);
    }
    // A vehicle key of 0 leaves the vehicle word at 0, which is also the index of the first
    // vehicle row. Readers must look at the key as well: 0 means none, 1100 means row 0, and the
    // unknown 999 gives -1.
    const group_row& empty = Group_data_base->rows[1];
    EXPECT_EQ(empty.word[group_row::kMembers], 0);
    for (int m = 0; m < 12; ++m) EXPECT_EQ(empty.word[group_row::kFirstMember + m], -1);
    EXPECT_EQ(empty.word[group_row::kVehicle], 0);
    EXPECT_EQ(empty.word[group_row::kVehicleKey], 0);
    // The member count is no bound for linked slots: here it is 2, yet the third slot, where the
    // second code stands, stays at -1.
    const group_row& gap = Group_data_base->rows[2];
    // Every code above 0 is counted, also the one after the gap, though only the first is linked.
    EXPECT_EQ(gap.word[group_row::kMembers], 2);
    EXPECT_EQ(gap.word[group_row::kFirstMember + 2], -1);
    EXPECT_EQ(Group_data_base->rows[3].word[group_row::kVehicle], -1);
    EXPECT_EQ(Group_data_base->rows[3].word[group_row::kVehicleKey], 999);
    EXPECT_EQ(Group_data_base->rows[4].word[group_row::kVehicle], 0);
    EXPECT_EQ(Group_data_base->rows[4].word[group_row::kVehicleKey], 1100);
    // Only member codes above 0 count.
    EXPECT_EQ(Group_data_base->rows[5].word[group_row::kMembers], 1);
    EXPECT_EQ(Group_data_base->rows[5].word[group_row::kFirstMember + 1], -1);

    const vehicle_row& tank = Vehicle_data_base->rows[0];
    EXPECT_EQ(tank.word[vehicle_row::kClass], 0);
    EXPECT_EQ(tank.word[vehicle_row::kTypeCode], 1500);
    EXPECT_EQ(tank.word[vehicle_row::kKeyAgain], 1100);
    EXPECT_EQ(tank.text2(), "Text two");
    EXPECT_EQ(tank.text3(), "Three");
    // Fractions share the word array with the integers and are read back through real(); reading
    // such a word as an integer would give its bit pattern.
    EXPECT_EQ(tank.real(25), 1.5f);
    EXPECT_EQ(tank.real(32), -2.25f);
    EXPECT_EQ(tank.word[30], 0);
    EXPECT_EQ(tank.word[161], 142);
    // A mount key is resolved to a weapon row, while 0 and -1 both end as -1 although this weapon
    // file has rows with those very keys.
    EXPECT_EQ(tank.word[vehicle_row::kFirstWeapon], 0);       // key 1050 is weapon row 0
    EXPECT_EQ(tank.word[vehicle_row::kFirstWeapon + 1], -1);  // -1 stays
    EXPECT_EQ(tank.word[vehicle_row::kSecondWeapon], -1);     // key 0
    EXPECT_EQ(Vehicle_data_base->rows[1].word[vehicle_row::kFirstWeapon], -1);
}

TEST_F(DataBases, AnimationRecordsAndIndex)
{
    BoxRecorder boxes;
    // The first line is skipped because it starts with a letter. Columns do not map straight to
    // words: the follow-up in column 5 goes to word 7 and the frame count in column 6 to word 4.
    dir.Write("Data/Base/animdatabase.azz",
              "Number\tEvent\tHeading line starting with a letter\n"
              "9050\t3\t0\t1.5\t0\t8031\t12\t2\t0\t-1\n"
              "120\t0\t0\t0\t0\t1000\t0\t0\t0\t-1\n"
              "121\t0\t0\t0\t1\t-1\t5\t0\t0\t-1\n"
              // The follow-up boundary: 8000 still counts in blocks of 500, 8001 in blocks of 30.
              "8000\t0\t0\t0\t0\t8031\t1\t0\t0\t-1\n"
              "8001\t0\t0\t0\t0\t8031\t1\t0\t0\t-1\n"
              // A negative follow-up other than -1 would point before the block.
              "122\t0\t0\t0\t0\t-7\t1\t0\t0\t-1\n"
              "12000\t0\t0\t0\t0\t1\t1\t0\t0\t-1\n");
    dir.Write("Data/Base/extra.AZZ", "1250\t0\t0\t0\t0\t1\t1\t0\t0\t-1\n");
    // Before any record is read the index holds fallbacks. 1250 is 250 into its block of 500 and
    // points to 500 + 250 = 750; 1000 is at position 0 and points to 501. 4100 points to itself.
    build_animation_index();
    EXPECT_EQ(animation_index[1250], 750);
    EXPECT_EQ(animation_index[1000], 501);
    EXPECT_EQ(animation_index[4100], 4100);
    read_animation_data_bases();
    // The record from the second file replaces the fallback, so 1250 now points to itself. That
    // file is found although its extension is in capitals.
    EXPECT_EQ(animation_index[1250], 1250);
    const anim_record& vehicle = *animation_data_base->at(9050);
    EXPECT_EQ(vehicle.word[0], 9050);
    EXPECT_EQ(vehicle.word[1], 3);
    EXPECT_EQ(vehicle.real(3), 1.5f);
    // The follow-up is reduced to a place within its block: 8031 - 8000 = 31, and 31 mod 30 is 1.
    EXPECT_EQ(vehicle.word[7], 1);
    EXPECT_EQ(vehicle.word[4], 12);
    EXPECT_EQ(vehicle.word[8], 2);
    EXPECT_EQ(vehicle.word[9], -1);
    EXPECT_EQ(animation_index[9050], 9050);
    // 1000 mod 500 is 0, which is raised to 1; a place of 0 is not used. -1 means no follow-up and
    // stays.
    EXPECT_EQ(animation_data_base->at(120)->word[7], 1);
    EXPECT_EQ(animation_data_base->at(120)->word[4], 1);  // frame count 0 read as 1
    EXPECT_EQ(animation_data_base->at(121)->word[7], -1);
    EXPECT_EQ(animation_data_base->at(122)->word[7], -1);
    EXPECT_EQ(animation_data_base->at(121)->word[5], 1);
    // Both records name the same follow-up, 8031. The block size is chosen by the record's own
    // number, so 8000 and 8001 get different results.
    EXPECT_EQ(animation_data_base->at(8000)->word[7], 31);  // 8031 mod 500
    EXPECT_EQ(animation_data_base->at(8001)->word[7], 1);   // (8031 - 8000) mod 30
    EXPECT_EQ(animation_data_base->at(12000), nullptr);
    ASSERT_EQ(boxes.texts.size(), 1u);  // the out-of-range record, once
    EXPECT_NE(boxes.texts[0].find("animdatabase.azz"), std::string::npos);
}

// A lost main file is reported under its fixed path, but it does not stop the reading of the other
// ".azz" files in the folder.
TEST_F(DataBases, MissingMainAnimationFileIsNamed)
{
    dir.Write("Data/Base/extra.azz", "1250\t0\t0\t0\t0\t1\t1\t0\t0\t-1\n");
    {
        BoxRecorder boxes;
        read_animation_data_bases();
        EXPECT_EQ(boxes.texts, std::vector<std::string>{"Unable to open Data\\base\\animdatabase.azz"});
        EXPECT_EQ(animation_index[1250], 1250);  // the other files are still read
    }
    // The second read goes into the tables already filled; they are not created again in between.
    // A new recorder starts with an empty list, so the earlier message cannot hide a second one.
    dir.Write("Data/Base/AnimDataBase.AZZ", "1251\t0\t0\t0\t0\t1\t1\t0\t0\t-1\n");
    BoxRecorder boxes;
    read_animation_data_bases();
    EXPECT_TRUE(boxes.texts.empty());  // matched without regard to case
    EXPECT_EQ(animation_index[1251], 1251);
}

// Elements have no key: the row index is the position in the file after four header lines. A blank
// line takes no position, so "Wall" is row 1.
TEST_F(DataBases, ElementsByFilePositionWithFlagBits)
{
    BoxRecorder boxes;
    std::string s = "0\nignored\nignored\nignored\n";
    s += Row(52, {{0, "Open ground with a long name"}, {2, "-1"}, {20, "90"}});
    s += "\n";  // blank lines are not rows
    s += Row(52, {{0, "Wall"},
                  {2, "8"},
                  {15, "1"},
                  {16, "3"},
                  {30, "1"},
                  {31, "1"},
                  {45, "1"},
                  {46, "1"},
                  {51, "51"}});
    dir.Write("Data/Base/3D_Elements.txt", s);
    // The path given differs in case from the file on disk and uses backslashes; both must be
    // resolved for the read to succeed.
    ASSERT_TRUE(read_elements_data_base("data\\base\\3d_elements.txt"));
    EXPECT_TRUE(boxes.texts.empty());
    ASSERT_EQ(elements_data_base->count, 2);
    EXPECT_EQ(elements_data_base->rows[0].name(), "Open ground with a long ");  // 24 characters
    EXPECT_EQ(elements_data_base->rows[0].word[8], -1);
    EXPECT_EQ(elements_data_base->rows[0].word[24], 90);
    const element_row& wall = elements_data_base->rows[1];
    EXPECT_EQ(wall.word[8], 8);
    // Six columns that are not zero give six bits. Column 16 holds 3 and still sets a single bit,
    // so the value is tested for being nonzero and not shifted in as it is.
    EXPECT_EQ(wall.word[element_row::kFlags],
              (1 << 0) | (1 << 1) | (1 << 2) | (1 << 3) | (1 << 17) | (1 << 18));
    EXPECT_EQ(wall.word[39], 51);
}

TEST_F(DataBases, MiniDataDefaultsAndValues)
{
    // Reading without a file first shows the defaults, three runs of the same five values. The
    // later file then overwrites only the keys it names.
    read_mini_data();  // no file
    const std::array<std::int32_t, 15> defaults = {40,  100, 170, 270, 300, 40,  100, 170,
                                                   270, 300, 40,  100, 170, 270, 300};
    EXPECT_EQ(building_damage_thresholds, defaults);
    EXPECT_EQ(weather_sight_penalty, (std::array<std::int32_t, 5>{}));
    dir.Write("Data/Base/Mini_data.txt",
              "[DAMAGE_TRIGGER]\nTRIGGER_0 = 11\nTRIGGER_14 = 99\n[WEATHER]\nRAIN = 2\nNIGHT = 9\n");
    read_mini_data();
    EXPECT_EQ(building_damage_thresholds[0], 11);
    EXPECT_EQ(building_damage_thresholds[1], 100);  // a missing key keeps its value
    EXPECT_EQ(building_damage_thresholds[14], 99);
    // RAIN is entry 1 and NIGHT entry 4; the entries without a key stay 0.
    EXPECT_EQ(weather_sight_penalty, (std::array<std::int32_t, 5>{0, 2, 0, 0, 9}));
}

std::uint32_t fixedDraw = 0;
// Returns the counter and then raises it, so a test sets the first draw and knows each redraw:
// from 1 the picker gets 1, 2, 3 and so on.
std::uint32_t FixedRandom()
{
    return fixedDraw++;
}

TEST_F(DataBases, RandomSoldierNames)
{
    BoxRecorder boxes;
    // The marks outlive a single call and are shared by the cases below, so they are cleared once
    // here and not between cases. Changing the order of the cases changes the results.
    clear_used_names();
    char name[26];
    struct Case
    {
        const char* what;
        std::string file;
        int side;
        std::uint32_t draw;
        const char* expected;
    };
    // The name position is the draw modulo the count, plus 1, so a count of 0 has to be caught
    // before the division. The count in the file is not to be relied on either: a draw of 5 asks
    // for position 6 of a file with one name and ends in "Unknown".
    const Case cases[] = {
        {"first draw", "3\nAble\nBaker\tx\nCharlie\n", 0, 1, "Baker"},  // k = 1 mod 3 + 1 = 2
        {"used position draws again", "3\nAble\nBaker\nCharlie\n", 0, 1,
         "Charlie"},  // 1 is used, next draw 2 -> k 3
        {"no names", "0\nAble\n", 0, 0, "Unknown"},
        {"not a number", "many\nAble\n", 0, 0, "Unknown"},
        {"blank line before the name", "3\nAble\n\nCharlie\n", 0, 1, "Unknown"},  // 1 used: k 3
        {"file shorter than its count", "2000000000\nAble\n", 0, 5, "Unknown"},
        {"side 1 has its own bits", "3\nAnton\nBerta\nCaesar\n", 1, 1, "Berta"},
        {"no such side", "3\nA\nB\nC\n", 11, 0, "Unknown"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        dir.Write(c.side == 1 ? "Data/Base/GENames.txt" : "Data/Base/USNames.txt", c.file);
        fixedDraw = c.draw;
        random_soldier_name(c.side, name, FixedRandom);
        EXPECT_STREQ(name, c.expected);
    }
    EXPECT_EQ(used_names[2], 3);  // position 2 handed out for both sides
    std::filesystem::remove(dir.Path() / "Data/Base/USNames.txt");
    random_soldier_name(0, name, FixedRandom);
    EXPECT_STREQ(name, "Unknown");
    EXPECT_EQ(boxes.texts.back(), "Unable to open data\\base\\usnames.txt");
}

// The names of men carried over from an earlier battle are marked as handed out: a new battle's
// picker, which starts from cleared marks and may draw the same positions again, gives them to no
// new man. Names not in the list mark nothing.
TEST_F(DataBases, CarriedNamesAreNotHandedOutAgain)
{
    BoxRecorder boxes;
    dir.Write("Data/Base/USNames.txt", "4\nAble\nBaker\nCharlie\nDog\n");
    dir.Write("Data/Base/GENames.txt", "3\nAnton\nBerta\nCaesar\n");
    char name[26];
    // Draw 1 gives position 2 (Baker) on a fresh list, and position 3 once 2 is taken.
    clear_used_names();
    fixedDraw = 1;
    random_soldier_name(0, name, FixedRandom);
    EXPECT_STREQ(name, "Baker");
    clear_used_names();  // the next battle
    // Marking looks the name up in the side's list: Baker is position 2, and side 0 owns bit 0, so
    // the entry becomes 1. "Nobody" is not listed and changes nothing.
    mark_names_used(0, {"Baker", "Nobody"});
    EXPECT_EQ(used_names[2], 1);
    fixedDraw = 1;
    random_soldier_name(0, name, FixedRandom);
    EXPECT_STREQ(name, "Charlie");
    // Each side's own list and bit.
    mark_names_used(1, {"Berta", "Baker"});
    // Berta is position 2 of the other list and adds bit 1, giving 1 + 2 = 3. Baker is unknown to
    // side 1 and leaves no mark.
    EXPECT_EQ(used_names[2], 3);
    EXPECT_EQ(used_names[4], 0);
    clear_used_names();
}

enum class Table
{
    units,
    weapons,
    vehicles,
    groups,
    elements,
    animation
};

// Rows the table holds after loading (animation: records 7000-7099 read).
int RowsOf(Table t)
{
    switch (t)
    {
        case Table::units:
            return Unit_data_base->count;
        case Table::weapons:
            return Weapon_data_base->count;
        case Table::vehicles:
            return Vehicle_data_base->count;
        case Table::groups:
            return Group_data_base->count;
        case Table::elements:
            return elements_data_base->count;
        case Table::animation:
        {
            int n = 0;
            // A slot counts as read when its first word equals its own number. The comparison
            // yields 0 or 1 and is added to the total.
            for (int i = 7000; i < 7100; ++i) n += animation_data_base->at(i)->word[0] == i;
            return n;
        }
    }
    return -1;
}

std::string ElementsFile(const std::vector<std::string>& rows)
{
    // Four lines stand before the element rows, one more than in the keyed tables, and no version
    // is checked in these tests.
    std::string s = "0\r\nignored\r\nignored\r\nignored\r\n";
    for (const std::string& r : rows) s += r;
    return s;
}

std::string AnimationRow(int number, int columns = 10)
{
    // Columns 5 and 9 are -1, so the row names no follow-up. No heading line is put in front, as
    // the reader does not need one.
    return Row(columns, {{0, std::to_string(number)}, {5, "-1"}, {9, "-1"}});
}

TEST_F(DataBases, BrokenFilesGiveTheirMessageAndNoCrash)
{
    const std::string good = UnitRow("A", 1000, 1000);
    std::string longLine = UnitRow("Long", 1000, 1001);
    // Inserted before the final "\r\n", so the characters extend the last field and the text
    // remains one line. If the rest of it were read as a new line, the count would be 3 instead of
    // 2.
    longLine.insert(longLine.size() - 2, std::string(20000, 'x'));  // one line, longer than 9,999 characters
    std::string manyWeapons;
    for (int i = 0; i < 502; ++i) manyWeapons += WeaponRow("W", 1000 + i);
    // Each case is one damaged file, the exact messages it must cause in order, and the number of
    // rows that must still be loaded.
    struct Case
    {
        const char* what;
        const char* file;
        std::string bytes;
        Table table;
        std::vector<std::string> boxes;
        int rows;
    };
    const std::string unitsPath = "data\\base\\US_UNITS.TXT";
    const std::string weaponsPath = "data\\base\\US_WEAPONS.TXT";
    const std::string vehiclesPath = "data\\base\\US_VEHICLE.TXT";
    const std::string groupsPath = "data\\base\\US_GROUPS.TXT";
    const std::string elementsPath = "data\\base\\3d_elements.txt";
    const std::string animationPath = "Data\\base\\animdatabase.azz";
    const std::string shortText = "Data base row with missing columns in ";
    const std::string longText = "Data base row with extra columns in ";
    // An empty row gives no field and is no row; a run of tabs is one separator.
    const std::string empty = "\r\n\t\t\r\n";
    // A fault is reported but does not lose the row: a wrong version or a short row is still
    // loaded. The cut row keeps 30 characters, which hold fields 0 to 11 of 49. Of 502 weapons,
    // 500 are kept and the two refused ones give a single message. Rows of one file use different
    // keys, since equal ones would be merged and spoil the count.
    const Case cases[] = {
        {"wrong version",
         "US_Units.txt",
         Keyed({good}, "1"),
         Table::units,
         {"Wrong version of Unit_data_base " + unitsPath},
         1},
        {"weapon version",
         "US_Weapons.txt",
         Keyed({}, "7"),
         Table::weapons,
         {"Wrong version of Weapon_data_base " + weaponsPath},
         0},
        {"cut after the title",
         "US_Units.txt",
         "Title\r\n",
         Table::units,
         {"Wrong version of Unit_data_base " + unitsPath},
         0},
        {"empty file", "US_Units.txt", "", Table::units, {"Wrong version of Unit_data_base " + unitsPath}, 0},
        {"cut inside a row",
         "US_Units.txt",
         Keyed({good.substr(0, 30)}),
         Table::units,
         {shortText + unitsPath},
         1},
        {"non-numbers and huge numbers",
         "US_Units.txt",
         Keyed({Row(49, {{0, "N"}, {1, "abc"}, {2, "99999999999"}, {3, "-99999999999"}})}),
         Table::units,
         {},
         1},
        {"over-long line is one row", "US_Units.txt", Keyed({good, longLine}), Table::units, {}, 2},
        {"more weapons than the table holds",
         "US_Weapons.txt",
         Keyed({manyWeapons}),
         Table::weapons,
         {"Data base has more units then game expects " + weaponsPath},
         500},

        // Short, long and empty rows of every table: each kind is reported once per file.
        {"short unit rows",
         "US_Units.txt",
         Keyed({"Short\t1000\t7\r\n", "S\r\n", good}),
         Table::units,
         {shortText + unitsPath},
         3},
        {"unit row with an extra column",
         "US_Units.txt",
         Keyed({Row(50, {{2, "1"}}), Row(51, {{2, "2"}})}),
         Table::units,
         {longText + unitsPath},
         2},
        {"empty unit rows", "US_Units.txt", Keyed({empty, good, empty}), Table::units, {}, 1},
        {"short and extra in one file",
         "US_Units.txt",
         Keyed({"S\r\n", Row(50, {{2, "1"}}), "T\t1000\t2\r\n"}),
         Table::units,
         {shortText + unitsPath, longText + unitsPath},
         3},
        {"short weapon rows",
         "US_Weapons.txt",
         Keyed({"W\r\n", "X\t1001\t5\r\n"}),
         Table::weapons,
         {shortText + weaponsPath},
         2},
        {"weapon rows with extra columns",
         "US_Weapons.txt",
         Keyed({Row(147, {{2, "5"}}), Row(160, {{2, "6"}})}),
         Table::weapons,
         {longText + weaponsPath},
         2},
        {"empty weapon rows", "US_Weapons.txt", Keyed({empty, WeaponRow("W", 1000)}), Table::weapons, {}, 1},
        {"vehicle row of a name only",
         "US_Vehicle.txt",
         Keyed({"Tank\r\n", "Gun\t1000\t7\t1\r\n"}),
         Table::vehicles,
         {shortText + vehiclesPath},
         2},
        {"vehicle rows with extra columns",
         "US_Vehicle.txt",
         Keyed({Row(144, {{2, "5"}}), Row(150, {{2, "6"}})}),
         Table::vehicles,
         {longText + vehiclesPath},
         2},
        {"empty vehicle rows",
         "US_Vehicle.txt",
         Keyed({empty, VehicleRow("V", 1, -1), empty}),
         Table::vehicles,
         {},
         1},
        {"group row of a name only",
         "US_Groups.txt",
         Keyed({"Squad\r\n", "Team\tSecond\t1000\t5\r\n"}),
         Table::groups,
         {shortText + groupsPath},
         2},
        {"group rows with extra columns",
         "US_Groups.txt",
         Keyed({Row(31, {{3, "5"}}), Row(40, {{3, "6"}})}),
         Table::groups,
         {longText + groupsPath},
         2},
        {"empty group rows",
         "US_Groups.txt",
         Keyed({empty, GroupRow("G", 1, {}), empty}),
         Table::groups,
         {},
         1},
        {"element row of a name only",
         "3D_Elements.txt",
         ElementsFile({"Grass\r\n", "Mud\t1\r\n"}),
         Table::elements,
         {shortText + elementsPath},
         2},
        {"element rows with extra columns",
         "3D_Elements.txt",
         ElementsFile({Row(53, {}), Row(60, {})}),
         Table::elements,
         {longText + elementsPath},
         2},
        {"empty element rows",
         "3D_Elements.txt",
         ElementsFile({empty, Row(52, {}), empty}),
         Table::elements,
         {},
         1},
        {"animation rows of a number only",
         "animdatabase.azz",
         "7000\r\n7001\t2\r\n",
         Table::animation,
         {shortText + animationPath},
         2},
        {"animation rows with extra columns",
         "animdatabase.azz",
         AnimationRow(7000, 11) + AnimationRow(7001, 30),
         Table::animation,
         {longText + animationPath},
         2},
        {"empty animation rows",
         "animdatabase.azz",
         empty + AnimationRow(7000) + empty,
         Table::animation,
         {},
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        hbtest::TempWorkDir inner;
        // New tables for every case, and a new folder above, so neither rows nor files of one case
        // reach the next.
        create_data_base_tables();
        inner.Write(std::string("Data/Base/") + c.file, c.bytes);
        BoxRecorder boxes;
        load_data_bases();
        std::vector<std::string> shown;
        for (const std::string& t : boxes.texts)
        {
            // The other tables have no file in this folder, so their open errors are expected and
            // left out. What remains is compared as a whole, which also catches repeated or
            // reordered messages.
            if (t.rfind("Unable to open ", 0) != 0) shown.push_back(t);
        }
        EXPECT_EQ(shown, c.boxes);
        EXPECT_EQ(RowsOf(c.table), c.rows);
    }
    // Huge numbers saturate; a field that is no number reads 0.
    hbtest::TempWorkDir inner;
    create_data_base_tables();
    inner.Write("Data/Base/US_Units.txt",
                Keyed({Row(49, {{0, "N"}, {1, "abc"}, {2, "99999999999"}, {3, "-99999999999"}})}));
    BoxRecorder boxes;
    load_data_bases();
    ASSERT_EQ(Unit_data_base->count, 1);
    // "abc" reads as 0, and 0 / 1000 - 1 gives class -1.
    EXPECT_EQ(Unit_data_base->rows[0].word[unit_row::kClass], -1);
    EXPECT_EQ(Unit_data_base->rows[0].word[unit_row::kKey], 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest value has
    // no plain literal.
    EXPECT_EQ(Unit_data_base->rows[0].word[9], -2147483647 - 1);
}

// The limit of 500 holds for both files together. After 300 US rows there is room for 200 German
// ones, so key 12199 lands in row 300 + 199 = 499 and 12200 is the first refused.
TEST_F(DataBases, MergedTableOverflowIsRefusedOnce)
{
    std::string us, ge;
    for (int i = 0; i < 300; ++i) us += UnitRow("U", 1000, 1000 + i);
    for (int i = 0; i < 300; ++i) ge += UnitRow("G", 2000, 12000 + i);
    dir.Write("Data/Base/US_Units.txt", Keyed({us}));
    dir.Write("Data/Base/GE_Units.txt", Keyed({ge}));
    BoxRecorder boxes;
    load_data_bases();
    EXPECT_EQ(Unit_data_base->count, 500);
    // A hundred rows are refused, yet the message must appear once, naming the file in which the
    // table ran full.
    int overflow = 0;
    for (const std::string& t : boxes.texts)
        overflow += t == "Data base has more units then game expects data\\base\\GE_UNITS.TXT";
    EXPECT_EQ(overflow, 1);
    EXPECT_EQ(find_unit_row(12199), 499);
    EXPECT_EQ(find_unit_row(12200), -1);
}

}  // namespace
