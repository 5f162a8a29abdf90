#pragma once
// The game's data bases: tab-separated tables read once at start-up into
// program-wide tables of fixed capacity, and the key -> row-index links.
//
// Rows are plain arrays of signed 32-bit words (reals stored in a word, names
// as characters in the first words); other modules address them by word
// number. Outside input: every row count is checked against the capacity,
// every animation number against the table, and unknown keys link to -1.
// Failures show the error box and loading goes on with what was read.
//
// Call order: create_data_base_tables, then load_data_bases; the tables live
// until free_data_base_tables.

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scenario/facts.h"

template <int N>
struct data_row
{
    static constexpr int kWords = N;
    std::int32_t word[N] = {};

    char* bytes() { return reinterpret_cast<char*>(word); }
    const char* bytes() const { return reinterpret_cast<const char*>(word); }
    float real(int w) const { return std::bit_cast<float>(word[w]); }
    void set_real(int w, float v) { word[w] = std::bit_cast<std::int32_t>(v); }
    // The row's name in words 0-6.
    std::string_view name() const { return text_field(bytes(), 28); }
};

// The word numbers below are the ones the rest of the program reads; the
// readers fill the other words by column as the file form lists them.
struct unit_row : data_row<45>
{
    static constexpr int kClass = 7, kFirstWeapon = 17, kFirstAmmo = 21, kKey = 41, kKeyAgain = 44;
    // Words 9-11: body armour by hit location; 12-15: values. No column fills words 8 and 16.
    static constexpr int kFirstArmour = 9, kFirstValue = 12, kLastValue = 15;
    static constexpr int kUnfilled = 8, kSecondUnfilled = 16;
};
struct weapon_row : data_row<198>
{
    static constexpr int kAnimationId = 7, kAnimationClass = 8, kKey = 9, kKeyAgain = 157;
    static constexpr int kPicture = 10, kKind = 11, kFlags = 13, kImpactSound = 14, kSound = 15;
    static constexpr int kTraverse = 18, kMinRange = 19, kFireMode = 20, kMagazine = 21, kRoundsPerShot = 22;
    static constexpr int kWeaponClass = 34, kFlash = 60;
    // Five words each, one per ammunition type.
    static constexpr int kFirstExplosionSize = 40, kFirstBlastStrength = 45, kFirstBlastRadius = 50;
    static constexpr int kFirstMaxRange = 55, kFirstShellRadius = 127;
};
struct vehicle_row : data_row<188>
{
    static constexpr int kClass = 7, kTypeCode = 8, kKey = 9, kAnimationBase = 10, kVehicleClass = 24;
    static constexpr int kBaseSpeed = 28, kMovementClass = 33, kCrewCount = 35, kMainMountKind = 36;
    // Mounts 0-3: first and second weapon; their ammunition stocks, five types per mount.
    static constexpr int kFirstWeapon = 40, kSecondWeapon = 72, kFirstStocks = 52, kSecondStocks = 84;
    static constexpr int kKeyAgain = 162;
    std::string_view text2() const { return text_field(bytes() + 44, 26); }
    std::string_view text3() const { return text_field(bytes() + 70, 26); }
};
struct group_row : data_row<181>
{
    // kClass is the class of the type code (type code / 1000 - 1); kGroupClass
    // (0-3) is the column that spotting, morale and target scoring index by.
    static constexpr int kClass = 13, kKey = 14, kPoints = 15, kQuality = 16, kGroupClass = 20,
                         kGroupType = 21;
    static constexpr int kVehicle = 23;
    static constexpr int kFirstMember = 24, kMemberCount = 12, kFirstCode = 165, kKeyAgain = 177;
    static constexpr int kVehicleKey = 178, kTypeCode = 179, kMembers = 180;
    std::string_view group_name() const { return text_field(bytes(), 26); }
    std::string_view second_name() const { return text_field(bytes() + 26, 26); }
    std::string_view description() const { return text_field(bytes() + 160, 500); }
    // The member codes above 0, counted when the row was read: once the links
    // are resolved the member words hold unit row indices, where 0 is a man too.
    int member_count() const { return word[kMembers]; }
};
struct element_row : data_row<40>
{
    static constexpr int kHeight = 8, kFlags = 34;
    static constexpr int kFlagBlocksSight = 1 << 0, kFlagLowWall = 1 << 2, kFlagBuildingFloor = 1 << 3;
    static constexpr int kFlagFlammable = 1 << 17;
};
struct anim_record : data_row<10>
{
    static constexpr int kNumber = 0, kEventFrame = 1, kValue = 2, kDistance = 3, kFrameCount = 4, kLoop = 5;
    static constexpr int kStartMode = 6, kFollowUp = 7, kModel = 8, kChain = 9;
};
static_assert(sizeof(unit_row) == 180 && sizeof(weapon_row) == 792 && sizeof(vehicle_row) == 752);
static_assert(sizeof(group_row) == 724 && sizeof(element_row) == 160 && sizeof(anim_record) == 40);

inline constexpr int kUnitCapacity = 500;
inline constexpr int kWeaponCapacity = 500;
inline constexpr int kVehicleCapacity = 200;
inline constexpr int kGroupCapacity = 500;
inline constexpr int kElementCapacity = 500;
inline constexpr int kAnimationCapacity = 12000;

// A table of rows in one contiguous block; `count` rows are in use.
template <class Row, int Capacity>
struct row_table
{
    static constexpr int kCapacity = Capacity;
    std::array<Row, Capacity> rows{};
    int count = 0;

    Row* at(int index)
    {
        return (index >= 0 && index < count) ? &rows[static_cast<std::size_t>(index)] : nullptr;
    }
    const Row* at(int index) const
    {
        return (index >= 0 && index < count) ? &rows[static_cast<std::size_t>(index)] : nullptr;
    }
};

// Units keep a soldier_facts template per row, filled from the unit file.
struct unit_table : row_table<unit_row, kUnitCapacity>
{
    std::array<soldier_facts, kUnitCapacity> facts;
    unit_table();
};
using weapon_table = row_table<weapon_row, kWeaponCapacity>;
using vehicle_table = row_table<vehicle_row, kVehicleCapacity>;
using group_table = row_table<group_row, kGroupCapacity>;
// Element rows are addressed by file position; count is how many the file had.
using element_table = row_table<element_row, kElementCapacity>;
// Indexed by animation number; records no file defines stay zero.
struct animation_table
{
    std::array<anim_record, kAnimationCapacity> records{};
    const anim_record* at(int n) const
    {
        return (n >= 0 && n < kAnimationCapacity) ? &records[static_cast<std::size_t>(n)] : nullptr;
    }
};

// The program-wide tables; null before create_data_base_tables.
extern std::unique_ptr<unit_table> Unit_data_base;
extern std::unique_ptr<weapon_table> Weapon_data_base;
extern std::unique_ptr<vehicle_table> Vehicle_data_base;
extern std::unique_ptr<group_table> Group_data_base;
extern std::unique_ptr<element_table> elements_data_base;
extern std::unique_ptr<animation_table> animation_data_base;
extern std::array<std::int32_t, kAnimationCapacity> animation_index;
extern std::array<std::int32_t, 15> building_damage_thresholds;
extern std::array<std::int32_t, 5> weather_sight_penalty;
extern std::array<std::uint8_t, 1000> used_names;

// Frees and recreates every table empty; thresholds and penalties to their initial values.
void create_data_base_tables();
void free_data_base_tables();
// The whole start-up read: animation, elements, the eight unit/weapon/vehicle/
// group files, links, mini data. Needs the tables created.
void load_data_bases();
// While set, the calling thread's reading errors are appended to `errors`
// instead of shown (a reading on a loader thread shows no box of its own).
void set_data_base_error_collector(std::vector<std::string>* errors);

// --- the steps, for the loader and for tests ---
// Fields of one line: split at tab, CR and LF, a run of separators counting as
// one; at most 160 fields of at most 499 characters.
int split_data_base_line(std::string_view line, std::vector<std::string>& fields);
inline int class_of_type_code(std::int32_t code)
{
    return code / 1000 - 1;
}
void build_animation_index();
// Reads every "Data\\base\\*.azz" file in name order.
void read_animation_data_bases();
bool read_animation_file(std::string_view path);
bool read_elements_data_base(std::string_view path);
// Read one file into a fresh temporary table.
bool read_unit_data_base(std::string_view path, unit_table& temp);
bool read_weapon_data_base(std::string_view path, weapon_table& temp);
bool read_vehicle_data_base(std::string_view path, vehicle_table& temp);
bool read_group_data_base(std::string_view path, group_table& temp);
// Append the temporary table's rows whose keys are new; rows past the merged
// table's capacity are dropped with one message. `path` names the file in it.
void merge_unit_rows(const unit_table& temp, std::string_view path);
void merge_weapon_rows(const weapon_table& temp, std::string_view path);
void merge_vehicle_rows(const vehicle_table& temp, std::string_view path);
void merge_group_rows(const group_table& temp, std::string_view path);
bool unit_key_known(const unit_row& row);
bool weapon_key_known(const weapon_row& row);
bool vehicle_key_known(const vehicle_row& row);
bool group_key_known(const group_row& row);
void resolve_data_base_links();
void read_mini_data();

// Row index of the first merged row with the key, or -1 (also without tables).
int find_unit_row(std::int32_t key);
int find_weapon_row(std::int32_t key);
int find_vehicle_row(std::int32_t key);
int find_group_row(std::int32_t key);

// A group row's texts by row index: name and second text (at most 25
// characters each) and description (at most 499); empty outside the table.
std::string group_row_name(int row);
std::string group_row_second_text(int row);
std::string group_row_description(int row);

// One draw of a random generator. The battle set-up passes the kit's
// generator (kit::Random), which the seed event resets on both machines of a
// network game, so both draw the same names.
using random_draw = std::uint32_t();

// Writes a random name of side 0 (US) or 1 (GE) into a 26-byte field;
// "Unknown" for any other side, a missing file, no count, or a missing line.
// Takes one draw from `draw`, or two when the first position was handed out
// before; none when the name stays "Unknown" before the draw.
void random_soldier_name(int side, char* name, random_draw& draw);
void clear_used_names();
// Marks the positions of `names` in the side's name list as handed out, so that
// the picker does not give them to new men (the names of men carried over from
// an earlier battle). Names not in the list mark nothing.
void mark_names_used(int side, const std::vector<std::string>& names);
