/*
 * Loads the scenario tables from text files under data\base and answers lookups into them. Each
 * unit, weapon, vehicle and group file is read into a temporary table, then merged by key into a
 * global one, so the first row with a given key wins. Once all merges are done, a linking pass
 * replaces the stored keys with row indexes. The global tables must therefore be created first,
 * loaded once, and created anew before another load. Animations and elements skip the merge and go
 * straight into their tables. Soldier names are picked separately, with per-side marks that make
 * repeats less likely.
 */
#include "scenario/data_bases.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/sys/path.h"
#include "util/error_box.h"
#include "util/file_routines.h"
#include "util/hb_string.h"
#include "util/parser.h"

// These tables are null until create_data_base_tables runs and again after free_data_base_tables.
// While a keyed table is null, its lookups return -1 and its merge does nothing.
std::unique_ptr<unit_table> Unit_data_base;
std::unique_ptr<weapon_table> Weapon_data_base;
std::unique_ptr<vehicle_table> Vehicle_data_base;
std::unique_ptr<group_table> Group_data_base;
std::unique_ptr<element_table> elements_data_base;
std::unique_ptr<animation_table> animation_data_base;
// Maps an animation number to the record number that serves it. A number read from a file maps to
// itself; the others keep the fallback from build_animation_index.
std::array<std::int32_t, kAnimationCapacity> animation_index{};
std::array<std::int32_t, 15> building_damage_thresholds{};
std::array<std::int32_t, 5> weather_sight_penalty{};
// Indexed by position in a name list, with one bit per side: bit 0 for side 0 and bit 1 for side
// 1. Both sides share a byte, so marks must be set with OR.
std::array<std::uint8_t, 1000> used_names{};

namespace
{
// This must stay above the widest file form (146 columns). Fields past the limit are dropped by
// the splitter, so a lower limit would hide extra columns from ColumnCheck.
constexpr std::size_t kMaxFields = 160;
// Matches the 499 characters that the longest text column, the last one of the group file, can
// store.
constexpr std::size_t kMaxFieldChars = 499;

// Columns of each file form.
constexpr std::size_t kUnitColumns = 49, kWeaponColumns = 146, kVehicleColumns = 143, kGroupColumns = 30;
constexpr std::size_t kElementColumns = 52, kAnimationColumns = 10;
constexpr std::string_view kAnimationFileName = "animdatabase.azz";

// The same five steps three times over. They apply to any trigger that MINI_DATA.TXT does not set.
constexpr std::array<std::int32_t, 15> kInitialThresholds = {40,  100, 170, 270, 300, 40,  100, 170,
                                                             270, 300, 40,  100, 170, 270, 300};

// Each thread has its own collector, so setting one redirects only the messages raised through
// ShowError on that same thread.
thread_local std::vector<std::string>* errorCollector = nullptr;

// Either appends the text to the collector or shows it in a message box, never both.
void ShowError(const std::string& text)
{
    if (errorCollector)
    {
        errorCollector->push_back(text);
        return;
    }
    SharedErrorText() = text;
    ShowErrorMessage(SharedErrorText());
}

// Reads the open file line by line (a line of any length is one line) and closes it.
template <class OnLine>
void ForEachLine(std::FILE* file, OnLine onLine)
{
    // One buffer is reused for all lines, so a callback must copy whatever it wants to keep. The
    // callback cannot stop the loop either; callers that finish early set a flag and ignore the
    // remaining lines.
    std::string line;
    int lineNumber = 0;
    // Held as int so that EOF stays distinct from every byte value.
    int c;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF)
    {
        any = true;
        if (c == '\n')
        {
            onLine(++lineNumber, line);
            line.clear();
            any = false;
            continue;
        }
        line.push_back(static_cast<char>(c));
    }
    // Delivers a last line that has no newline. A file that does end in a newline gives no extra
    // empty line, because the flag was cleared there.
    if (any) onLine(++lineNumber, line);
    std::fclose(file);
}

// A column past the end of the row reads 0, which is what lets short rows load without a check in
// each reader.
std::int32_t Int(const std::vector<std::string>& f, std::size_t col)
{
    return col < f.size() ? HB_Util::LeadingInt(f[col].c_str()) : 0;
}

// A decimal real; not a number or infinite reads 0, so no later sum is poisoned.
float Real(const std::vector<std::string>& f, std::size_t col)
{
    if (col >= f.size()) return 0.0f;
    float v = std::strtof(f[col].c_str(), nullptr);
    return std::isfinite(v) ? v : 0.0f;
}

// The view points into the field vector and is valid only until the next line is split into it.
std::string_view Text(const std::vector<std::string>& f, std::size_t col)
{
    return col < f.size() ? std::string_view(f[col]) : std::string_view();
}

// Reports, once per file each, rows with fewer and with more columns than the
// file form has. Short rows are read with their missing columns as 0 or empty;
// extra columns are ignored.
class ColumnCheck
{
public:
    ColumnCheck(std::string_view path, std::size_t columns) : path_(path), columns_(columns) {}
    void operator()(std::size_t fields)
    {
        if (fields < columns_ && !shortShown_)
        {
            ShowError("Data base row with missing columns in " + path_);
            shortShown_ = true;
        }
        if (fields > columns_ && !longShown_)
        {
            ShowError("Data base row with extra columns in " + path_);
            longShown_ = true;
        }
    }

private:
    std::string path_;
    std::size_t columns_;
    bool shortShown_ = false;
    bool longShown_ = false;
};

// Shared reader for the four keyed tables: title, version line, headings, rows.
// Calls fillRow(fields, rowIndex) for each row that fits; messages once per file.
template <class Table, class Fill>
bool ReadKeyedFile(std::string_view path, const char* tableName, std::size_t columns, Table& table,
                   Fill fillRow)
{
    std::FILE* file = OpenFileWithRetry(path, "rb");
    if (!file) return false;
    // versionSeen stays false when the file has fewer than two lines, so an empty or cut-off file
    // is reported as a wrong version too.
    bool versionSeen = false, versionOk = false, overflowShown = false;
    ColumnCheck checkColumns(path, columns);
    std::vector<std::string> fields;
    ForEachLine(file,
                [&](int lineNumber, const std::string& line)
                {
                    // Returns before splitting, so the wording of the title and heading lines has
                    // no effect.
                    if (lineNumber == 1 || lineNumber == 3) return;
                    split_data_base_line(line, fields);
                    if (lineNumber == 2)
                    {
                        versionSeen = true;
                        // The version number must be 0. A blank version line has no fields, so it
                        // also reads as 0 and passes.
                        versionOk = Int(fields, 0) == 0;
                        return;
                    }
                    // Blank lines and lines of nothing but tabs take up no row.
                    if (fields.empty()) return;
                    if (table.count >= Table::kCapacity)
                    {
                        if (!overflowShown)
                            ShowError("Data base has more units then game expects " + std::string(path));
                        overflowShown = true;
                        return;
                    }
                    checkColumns(fields.size());
                    // The row is filled at index count before count grows, so count is both the
                    // number of finished rows and the next free index. Rows are added after any
                    // already in the table, so callers pass a fresh one.
                    fillRow(fields, table.count);
                    ++table.count;
                });
    // A wrong version is only reported. The rows read so far stay in the table and the function
    // still returns true; false means the file could not be opened.
    if (!versionSeen || !versionOk)
        ShowError(std::string("Wrong version of ") + tableName + " " + std::string(path));
    return true;
}

template <class Table, class Row>
int FindRow(const Table* table, int keyWord, std::int32_t key)
{
    // A missing table gives the same -1 as a missing key, so callers need just one test.
    if (!table) return -1;
    // Scans in row order and returns the first match. Only rows below count are looked at, since
    // the rest of the array holds no loaded data.
    for (int i = 0; i < table->count; ++i)
    {
        if (table->rows[static_cast<std::size_t>(i)].word[keyWord] == key) return i;
    }
    return -1;
}

// Appends the new-keyed rows of temp; adjust(row, tempIndex, mergedIndex) finishes each.
template <class Table, class Known, class Adjust>
void MergeRows(Table* merged, const Table& temp, std::string_view path, Known known, Adjust adjust)
{
    if (!merged) return;
    bool overflowShown = false;
    for (int i = 0; i < temp.count; ++i)
    {
        const auto& row = temp.rows[static_cast<std::size_t>(i)];
        // The test runs against the merged table as it grows, so it drops keys repeated within one
        // file as well as keys from an earlier file. It comes before the capacity test so that a
        // duplicate never causes an overflow message.
        if (known(row)) continue;
        if (merged->count >= Table::kCapacity)
        {
            if (!overflowShown) ShowError("Data base has more units then game expects " + std::string(path));
            overflowShown = true;
            continue;
        }
        // The row is counted and copied before adjust runs, so adjust changes the merged copy and
        // leaves temp as it was read.
        const int at = merged->count++;
        merged->rows[static_cast<std::size_t>(at)] = row;
        adjust(merged->rows[static_cast<std::size_t>(at)], i, at);
    }
}

}  // namespace

// Cuts a line at tabs and line ends, and returns the number of fields kept. A run of tabs is one
// separator, so "a", two tabs, "b" gives two fields: an empty column cannot be expressed, and
// later values would move left. Files must write a 0 or some text there. Spaces are kept as part
// of a field, and no field is ever empty.
int split_data_base_line(std::string_view line, std::vector<std::string>& fields)
{
    fields.clear();
    std::size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && (line[i] == '\t' || line[i] == '\r' || line[i] == '\n')) ++i;
        if (i >= line.size()) break;
        std::size_t start = i;
        while (i < line.size() && line[i] != '\t' && line[i] != '\r' && line[i] != '\n') ++i;
        // Past the limit the loop goes on scanning but stores nothing, so the result never exceeds
        // kMaxFields.
        if (fields.size() < kMaxFields)
        {
            fields.emplace_back(line.substr(start, std::min(i - start, kMaxFieldChars)));
        }
    }
    return static_cast<int>(fields.size());
}

// Replaces all six tables with new ones, which ends the life of any pointer into the old ones. It
// also restores the default thresholds and penalties, so it has to run before read_mini_data,
// whose values it would otherwise wipe out.
void create_data_base_tables()
{
    Unit_data_base = std::make_unique<unit_table>();
    Weapon_data_base = std::make_unique<weapon_table>();
    Vehicle_data_base = std::make_unique<vehicle_table>();
    Group_data_base = std::make_unique<group_table>();
    elements_data_base = std::make_unique<element_table>();
    animation_data_base = std::make_unique<animation_table>();
    building_damage_thresholds = kInitialThresholds;
    weather_sight_penalty.fill(0);
}

// Releases the tables only; the fixed arrays, such as animation_index and used_names, keep their
// contents.
void free_data_base_tables()
{
    Unit_data_base.reset();
    Weapon_data_base.reset();
    Vehicle_data_base.reset();
    Group_data_base.reset();
    elements_data_base.reset();
    animation_data_base.reset();
}

unit_table::unit_table()
{
    for (soldier_facts& f : facts) f.set_name("");
}

// Fills the fallback map in 13 blocks of 500 numbers. Each block points at the block starting at
// base[b], keeping the offset: 6007 is block 12, offset 7, and maps to 500 + 7 = 507. Blocks whose
// base equals their own start, such as 1500, map to themselves. This must run before the animation
// files are read, because it overwrites the entries they set.
void build_animation_index()
{
    static constexpr std::int32_t base[13] = {0, 500, 500, 1500, 0, 500, 500, 500, 4000, 500, 0, 500, 500};
    for (int b = 0; b < 13; ++b)
    {
        for (int i = 0; i < 500; ++i) animation_index[static_cast<std::size_t>(500 * b + i)] = base[b] + i;
        // The first number of a block maps to offset 1 of the target block instead of offset 0, so
        // 6000 gives 501.
        animation_index[static_cast<std::size_t>(500 * b)] = base[b] + 1;
    }
    // Numbers from 6500 up have no fallback block; they stay 0 until a file supplies a row for
    // them.
    for (int n = 6500; n < kAnimationCapacity; ++n) animation_index[static_cast<std::size_t>(n)] = 0;
}

// Reads one animation file straight into the global records. Unlike the keyed tables, a later row
// with the same number replaces the whole earlier record, so the order of the files matters.
bool read_animation_file(std::string_view path)
{
    std::FILE* file = OpenFileWithRetry(path, "rb");
    if (!file) return false;
    std::vector<std::string> f;
    bool rangeShown = false;
    ColumnCheck checkColumns(path, kAnimationColumns);
    ForEachLine(file,
                [&](int, const std::string& line)
                {
                    if (split_data_base_line(line, f) == 0) return;
                    // A line whose first field starts with a letter is treated as a heading. The
                    // index is valid because the splitter never makes an empty field, and the cast
                    // keeps isalpha defined for bytes above 127.
                    if (std::isalpha(static_cast<unsigned char>(f[0][0]))) return;
                    const std::int32_t n = Int(f, 0);
                    // The number is used directly as an index into both the records and
                    // animation_index, so it has to be checked before either is touched.
                    if (n < 0 || n >= kAnimationCapacity)
                    {
                        if (!rangeShown) ShowError("Animation number out of range in " + std::string(path));
                        rangeShown = true;
                        return;
                    }
                    checkColumns(f.size());
                    if (!animation_data_base) return;
                    anim_record& r = animation_data_base->records[static_cast<std::size_t>(n)];
                    r = anim_record{};
                    r.word[anim_record::kNumber] = n;
                    r.word[anim_record::kEventFrame] = Int(f, 1);
                    r.word[anim_record::kValue] = Int(f, 2);
                    r.set_real(anim_record::kDistance, Real(f, 3));
                    r.word[anim_record::kLoop] = Int(f, 4);
                    // A frame count below 1 would be a division by zero when the animation plays.
                    r.word[anim_record::kFrameCount] = std::max(1, Int(f, 6));
                    r.word[anim_record::kModel] = Int(f, 7);
                    r.word[anim_record::kStartMode] = Int(f, 8);
                    r.word[anim_record::kChain] = Int(f, 9);
                    // The file gives the follow-up as a full animation number, but the record
                    // keeps its position within a block; -1 means there is none.
                    const std::int32_t follow = Int(f, 5);
                    std::int32_t position = -1;
                    if (follow != -1)
                    {
                        if (n <= 8000)
                        {
                            // Up to 8000 the blocks hold 500 numbers: 1507 becomes 7, while 1500
                            // becomes 0 and is moved to 1, in line with the first entry of each
                            // block in the fallback map.
                            position = follow % 500;
                            if (position == 0) position = 1;
                        }
                        else
                        {
                            // Above 8000 the blocks hold 30 numbers: 8065 becomes 65 % 30 = 5.
                            // Here position 0 is kept. The subtraction is done in 64 bits because
                            // a very low value from the file would overflow 32.
                            position =
                                static_cast<std::int32_t>((static_cast<std::int64_t>(follow) - 8000) % 30);
                        }
                        if (position < 0) position = -1;  // never a position before the block
                    }
                    r.word[anim_record::kFollowUp] = position;
                    // From here on the number stands for its own record instead of the fallback.
                    animation_index[static_cast<std::size_t>(n)] = n;
                });
    return true;
}

void read_animation_data_bases()
{
    bool mainFileSeen = false;
    for (const std::string& name : sys::FindFiles("Data\\base\\*.azz"))
    {
        // Compared without regard to case, so the spelling of the name on disk does not matter.
        mainFileSeen = mainFileSeen || sys::EqualNoCase(name, kAnimationFileName);
        read_animation_file("Data\\base\\" + name);
    }
    // Without the main file every unit animation falls back to nothing: say which file is missing.
    if (!mainFileSeen) read_animation_file("Data\\base\\" + std::string(kAnimationFileName));
}

bool read_elements_data_base(std::string_view path)
{
    if (!elements_data_base) return false;
    element_table& table = *elements_data_base;
    std::FILE* file = OpenFileWithRetry(path, "rb");
    if (!file) return false;
    table.count = 0;
    bool versionOk = false, overflowShown = false;
    ColumnCheck checkColumns(path, kElementColumns);
    std::vector<std::string> f;
    ForEachLine(file,
                [&](int lineNumber, const std::string& line)
                {
                    split_data_base_line(line, f);
                    if (lineNumber == 1)
                    {
                        versionOk = Int(f, 0) == 0;
                        return;
                    }
                    if (lineNumber <= 4 || f.empty()) return;
                    if (table.count >= element_table::kCapacity)
                    {
                        if (!overflowShown)
                            ShowError("Data base has more units then game expects " + std::string(path));
                        overflowShown = true;
                        return;
                    }
                    checkColumns(f.size());
                    element_row& r = table.rows[static_cast<std::size_t>(table.count++)];
                    r = element_row{};
                    put_text_field(r.bytes(), 28, Text(f, 0), 24);
                    // The name fills the first 28 bytes, which are words 0 to 6, so columns 1 to
                    // 14 land in words 7 to 20.
                    for (int c = 1; c <= 14; ++c) r.word[c + 6] = Int(f, static_cast<std::size_t>(c));
                    std::int32_t flags = 0;
                    // Only the lowest bit of each flag column counts: 1 sets the flag, 0 or 2
                    // leaves it clear.
                    flags |= (Int(f, 15) & 1) << 0;
                    flags |= (Int(f, 16) & 1) << 1;
                    for (int c = 17; c <= 29; ++c) r.word[c + 4] = Int(f, static_cast<std::size_t>(c));
                    // Continues after the two flags above: column 30 becomes bit 2 and column 46
                    // becomes bit 18.
                    for (int c = 30; c <= 46; ++c)
                        flags |= (Int(f, static_cast<std::size_t>(c)) & 1) << (c - 28);
                    r.word[element_row::kFlags] = flags;
                    for (int c = 47; c <= 51; ++c) r.word[c - 12] = Int(f, static_cast<std::size_t>(c));
                });
    if (!versionOk) ShowError("Wrong version of elements_data_base " + std::string(path));
    return true;
}

// Fills two parallel arrays: the row and the soldier facts at the same index belong together, and
// a merge has to move both.
bool read_unit_data_base(std::string_view path, unit_table& temp)
{
    return ReadKeyedFile(path, "Unit_data_base", kUnitColumns, temp,
                         [&](const std::vector<std::string>& f, int at)
                         {
                             unit_row& r = temp.rows[static_cast<std::size_t>(at)];
                             soldier_facts& facts = temp.facts[static_cast<std::size_t>(at)];
                             r = unit_row{};
                             put_text_field(r.bytes(), 28, Text(f, 0), 25);
                             r.word[unit_row::kClass] = class_of_type_code(Int(f, 1));
                             r.word[unit_row::kKey] = Int(f, 2);
                             for (int c = 3; c <= 9; ++c) r.word[c + 6] = Int(f, static_cast<std::size_t>(c));
                             for (int slot = 0; slot < 4; ++slot)
                             {
                                 // Each weapon slot takes six columns, one weapon key and five
                                 // ammo values. Slot 2 starts at column 10 + 12 = 22 and has its
                                 // ammo in columns 23 to 27; the last slot ends at column 33.
                                 const std::size_t col = 10 + 6 * static_cast<std::size_t>(slot);
                                 r.word[unit_row::kFirstWeapon + slot] = Int(f, col);
                                 for (int t = 0; t < 5; ++t)
                                     r.word[unit_row::kFirstAmmo + 5 * slot + t] = Int(f, col + 1 + t);
                             }
                             // Columns 34 to 41 go to words 7 to 14 of the facts. Column 42 has
                             // its own place, so the loop after it uses a different offset and
                             // puts columns 43 to 48 in words 15 to 20.
                             for (int c = 34; c <= 41; ++c)
                                 facts.word[c - 27] = Int(f, static_cast<std::size_t>(c));
                             facts.word[soldier_facts::kLastFileValue] = Int(f, 42);
                             for (int c = 43; c <= 48; ++c)
                                 facts.word[c - 28] = Int(f, static_cast<std::size_t>(c));
                         });
}

bool read_weapon_data_base(std::string_view path, weapon_table& temp)
{
    return ReadKeyedFile(path, "Weapon_data_base", kWeaponColumns, temp,
                         [&](const std::vector<std::string>& f, int at)
                         {
                             weapon_row& r = temp.rows[static_cast<std::size_t>(at)];
                             r = weapon_row{};
                             put_text_field(r.bytes(), 28, Text(f, 0), 25);
                             r.word[weapon_row::kAnimationId] = Int(f, 1);
                             r.word[weapon_row::kKey] = Int(f, 2);
                             r.word[weapon_row::kAnimationClass] = Int(f, 3);
                             // Columns 4 to 145 are copied in order into words 10 to 151.
                             for (int c = 4; c <= 145; ++c)
                                 r.word[c + 6] = Int(f, static_cast<std::size_t>(c));
                         });
}

bool read_vehicle_data_base(std::string_view path, vehicle_table& temp)
{
    return ReadKeyedFile(path, "Vehicle_data_base", kVehicleColumns, temp,
                         [&](const std::vector<std::string>& f, int at)
                         {
                             vehicle_row& r = temp.rows[static_cast<std::size_t>(at)];
                             r = vehicle_row{};
                             put_text_field(r.bytes(), 28, Text(f, 0), 25);
                             r.word[vehicle_row::kTypeCode] = Int(f, 1);
                             r.word[vehicle_row::kKey] = Int(f, 2);
                             r.word[vehicle_row::kAnimationBase] = Int(f, 3);
                             put_text_field(r.bytes() + 44, 26, Text(f, 4), 25);
                             put_text_field(r.bytes() + 70, 26, Text(f, 5), 25);
                             r.word[vehicle_row::kVehicleClass] = Int(f, 6);
                             // Columns 7 to 11 are stored as reals in words 25 to 29. Columns 12
                             // and 13 go to words 31 and 32, past a gap of one word, so they
                             // cannot join this loop.
                             for (int c = 7; c <= 11; ++c)
                                 r.set_real(c + 18, Real(f, static_cast<std::size_t>(c)));
                             r.set_real(31, Real(f, 12));
                             r.set_real(32, Real(f, 13));
                             for (int c = 14; c <= 142; ++c)
                                 r.word[c + 19] = Int(f, static_cast<std::size_t>(c));
                         });
}

bool read_group_data_base(std::string_view path, group_table& temp)
{
    return ReadKeyedFile(path, "Group_data_base", kGroupColumns, temp,
                         [&](const std::vector<std::string>& f, int at)
                         {
                             group_row& r = temp.rows[static_cast<std::size_t>(at)];
                             r = group_row{};
                             put_text_field(r.bytes(), 26, Text(f, 0), 25);
                             put_text_field(r.bytes() + 26, 26, Text(f, 1), 25);
                             r.word[group_row::kTypeCode] = Int(f, 2);
                             r.word[group_row::kKey] = Int(f, 3);
                             for (int c = 4; c <= 11; ++c)
                                 r.word[c + 11] = Int(f, static_cast<std::size_t>(c));
                             r.word[group_row::kVehicle] = Int(f, 12);
                             for (int c = 13; c <= 24; ++c)
                                 r.word[c + 11] = Int(f, static_cast<std::size_t>(c));
                             for (int c = 25; c <= 28; ++c)
                                 r.word[c + 11] = Int(f, static_cast<std::size_t>(c));
                             // The text starts at byte 160, directly after word 39, which the loop
                             // above filled last.
                             put_text_field(r.bytes() + 160, 500, Text(f, 29), 499);
                         });
}

bool unit_key_known(const unit_row& row)
{
    return find_unit_row(row.word[unit_row::kKey]) >= 0;
}
// Searches by key directly instead of through find_weapon_row, which answers -1 for key 0. With
// that function, a row with key 0 would never count as known and could be added again and again.
bool weapon_key_known(const weapon_row& row)
{
    return FindRow<weapon_table, weapon_row>(Weapon_data_base.get(), weapon_row::kKey,
                                             row.word[weapon_row::kKey]) >= 0;
}
bool vehicle_key_known(const vehicle_row& row)
{
    return find_vehicle_row(row.word[vehicle_row::kKey]) >= 0;
}
bool group_key_known(const group_row& row)
{
    return find_group_row(row.word[group_row::kKey]) >= 0;
}

void merge_unit_rows(const unit_table& temp, std::string_view path)
{
    MergeRows(Unit_data_base.get(), temp, path, &unit_key_known,
              [&](unit_row& r, int from, int at)
              {
                  r.word[unit_row::kUnfilled] = r.word[unit_row::kSecondUnfilled] = 0;
                  r.word[unit_row::kKeyAgain] = r.word[unit_row::kKey];
                  // The facts must follow their row to its new index. If row 0 of a file lands at
                  // merged row 40, facts 0 must be copied to facts 40.
                  Unit_data_base->facts[static_cast<std::size_t>(at)] =
                      temp.facts[static_cast<std::size_t>(from)];
              });
}

void merge_weapon_rows(const weapon_table& temp, std::string_view path)
{
    MergeRows(Weapon_data_base.get(), temp, path, &weapon_key_known,
              [](weapon_row& r, int, int)
              {
                  const std::int32_t key = r.word[weapon_row::kKey];
                  r.word[weapon_row::kKeyAgain] = key;
                  // An animation id of -1 asks for a default chosen by key: key 6200 gets 12001,
                  // key 300 gets 1001. The class is reset along with it so that the pair stays
                  // consistent.
                  if (r.word[weapon_row::kAnimationId] == -1)
                  {
                      r.word[weapon_row::kAnimationId] = key >= 6000 ? 12001 : 1001;
                      r.word[weapon_row::kAnimationClass] = 0;
                  }
              });
}

void merge_vehicle_rows(const vehicle_table& temp, std::string_view path)
{
    MergeRows(Vehicle_data_base.get(), temp, path, &vehicle_key_known,
              [](vehicle_row& r, int, int)
              {
                  r.word[vehicle_row::kClass] = class_of_type_code(r.word[vehicle_row::kTypeCode]);
                  r.word[vehicle_row::kKeyAgain] = r.word[vehicle_row::kKey];
              });
}

void merge_group_rows(const group_table& temp, std::string_view path)
{
    MergeRows(Group_data_base.get(), temp, path, &group_key_known,
              [](group_row& r, int, int)
              {
                  r.word[group_row::kClass] = class_of_type_code(r.word[group_row::kTypeCode]);
                  r.word[group_row::kKeyAgain] = r.word[group_row::kKey];
                  // Counts the members while the words still hold file codes. After linking they
                  // hold row indexes, where 0 is a valid row and -1 an unused place, so the same
                  // test would give another number.
                  int members = 0;
                  for (int m = 0; m < group_row::kMemberCount; ++m)
                  {
                      if (r.word[group_row::kFirstMember + m] > 0) ++members;
                  }
                  r.word[group_row::kMembers] = members;
              });
}

// Returns a row index, not a key, or -1 when nothing matches. Merging only appends, so an index
// stays valid until the tables are created again or freed.
int find_unit_row(std::int32_t key)
{
    return FindRow<unit_table, unit_row>(Unit_data_base.get(), unit_row::kKey, key);
}

int find_weapon_row(std::int32_t key)
{
    // Key 0 stands for no weapon in the unit and vehicle slots, so it never matches, even if a row
    // has that key.
    if (key == 0) return -1;
    return FindRow<weapon_table, weapon_row>(Weapon_data_base.get(), weapon_row::kKey, key);
}

int find_vehicle_row(std::int32_t key)
{
    return FindRow<vehicle_table, vehicle_row>(Vehicle_data_base.get(), vehicle_row::kKey, key);
}

int find_group_row(std::int32_t key)
{
    return FindRow<group_table, group_row>(Group_data_base.get(), group_row::kKey, key);
}

// Turns keys into row indexes in place. It needs all four merged tables complete, since a key
// missing at this point becomes -1 for good. It must run once per load: a second pass would take
// the row indexes for keys and look them up again.
void resolve_data_base_links()
{
    if (Unit_data_base)
    {
        for (int i = 0; i < Unit_data_base->count; ++i)
        {
            unit_row& r = Unit_data_base->rows[static_cast<std::size_t>(i)];
            for (int s = 0; s < 4; ++s)
            {
                // An empty slot (key 0) and an unknown weapon both end as -1.
                r.word[unit_row::kFirstWeapon + s] = find_weapon_row(r.word[unit_row::kFirstWeapon + s]);
            }
        }
    }
    if (Group_data_base)
    {
        for (int i = 0; i < Group_data_base->count; ++i)
        {
            group_row& r = Group_data_base->rows[static_cast<std::size_t>(i)];
            int m = 0;
            // The member list ends at the first 0; codes after a gap are not linked, and the next
            // loop overwrites them with -1.
            for (; m < group_row::kMemberCount && r.word[group_row::kFirstMember + m] != 0; ++m)
            {
                const std::int32_t code = r.word[group_row::kFirstMember + m];
                r.word[group_row::kFirstCode + m] = code;
                // The unit key is the last five digits of the code: 301234 % 100000 gives key
                // 1234. The full code is saved first because this line overwrites it.
                r.word[group_row::kFirstMember + m] = find_unit_row(code % 100000);
            }
            for (; m < group_row::kMemberCount; ++m)
            {
                r.word[group_row::kFirstCode + m] = -1;
                r.word[group_row::kFirstMember + m] = -1;
            }
            // Word 180 keeps the merge's count of every code above 0, after a gap too.
            if (r.word[group_row::kVehicle] != 0)
            {
                r.word[group_row::kVehicleKey] = r.word[group_row::kVehicle];
                r.word[group_row::kVehicle] = find_vehicle_row(r.word[group_row::kVehicle]);
            }
            else
            {
                r.word[group_row::kVehicleKey] = 0;
            }
        }
    }
    if (Vehicle_data_base)
    {
        for (int i = 0; i < Vehicle_data_base->count; ++i)
        {
            vehicle_row& r = Vehicle_data_base->rows[static_cast<std::size_t>(i)];
            for (int m = 0; m < 4; ++m)
            {
                for (int w : {vehicle_row::kFirstWeapon + m, vehicle_row::kSecondWeapon + m})
                {
                    if (r.word[w] != -1) r.word[w] = find_weapon_row(r.word[w]);
                }
            }
        }
    }
}

// Overrides defaults one value at a time. A missing file, section or key leaves the current value
// in place.
void read_mini_data()
{
    ParserClass parser;
    if (!parser.ParseFile("data\\base\\MINI_DATA.TXT")) return;
    if (parser.SelectSection("DAMAGE_TRIGGER"))
    {
        for (int i = 0; i < 15; ++i)
        {
            char key[24];
            std::snprintf(key, sizeof key, "TRIGGER_%d", i);
            if (ParserValue* v = parser.FindValue(key))
                building_damage_thresholds[static_cast<std::size_t>(i)] = v->integer;
        }
    }
    if (parser.SelectSection("WEATHER"))
    {
        // The order of these names fixes the meaning of each index in weather_sight_penalty: 0 is
        // CLEAR and 4 is NIGHT.
        static constexpr const char* kinds[5] = {"CLEAR", "RAIN", "LIGHTFOG", "HEAVYFOG", "NIGHT"};
        for (int i = 0; i < 5; ++i)
        {
            if (ParserValue* v = parser.FindValue(kinds[i]))
                weather_sight_penalty[static_cast<std::size_t>(i)] = v->integer;
        }
    }
}

void clear_used_names()
{
    used_names.fill(0);
}

// Writes a name into the caller's buffer, which must hold 26 bytes. The default text goes in
// first, so it remains when the side is not 0 or 1, the file does not open, the count is not
// positive, or the list ends too early.
void random_soldier_name(int side, char* name, random_draw& draw)
{
    if (!name) return;
    put_text_field(name, 26, "Unknown", 25);
    if (side != 0 && side != 1) return;
    std::FILE* file =
        OpenFileWithRetry(side == 0 ? "data\\base\\usnames.txt" : "data\\base\\genames.txt", "rb");
    if (!file) return;

    std::int64_t count = -1;  // N, once line 1 is read
    std::int64_t wanted = 0;  // the line that holds the name: k + 1
    bool done = false;
    std::vector<std::string> f;
    ForEachLine(file,
                [&](int lineNumber, const std::string& line)
                {
                    if (done) return;
                    if (lineNumber == 1)
                    {
                        count = HB_Util::LeadingInt(line.c_str());
                        if (count <= 0)
                        {
                            done = true;
                            return;
                        }
                        const std::uint32_t bit = 1u << side;
                        const auto pick = [&]
                        {
                            const auto r = static_cast<std::uint32_t>(draw());
                            return static_cast<std::int64_t>(r % static_cast<std::uint32_t>(count)) + 1;
                        };
                        std::int64_t k = pick();
                        // A used position is drawn again just once, and the second result stands
                        // even if it is used too. Repeats thus get rarer but remain possible, and
                        // the function ends even when every name is taken. Positions from 1000 up
                        // are not tracked.
                        if (k < 1000 && (used_names[static_cast<std::size_t>(k)] & bit)) k = pick();
                        if (k < 1000)
                            used_names[static_cast<std::size_t>(k)] |= static_cast<std::uint8_t>(bit);
                        wanted = k + 1;
                        return;
                    }
                    if (split_data_base_line(line, f) == 0)
                    {
                        done = true;  // an empty line ends the list
                        return;
                    }
                    if (lineNumber == wanted)
                    {
                        put_text_field(name, 26, f[0], 25);
                        done = true;
                    }
                });
}

// Marks names that are already in use, so that random_soldier_name tends to avoid them. If a name
// appears on several lines of the list, each of those positions is marked.
void mark_names_used(int side, const std::vector<std::string>& names)
{
    if ((side != 0 && side != 1) || names.empty()) return;
    std::FILE* file =
        OpenFileWithRetry(side == 0 ? "data\\base\\usnames.txt" : "data\\base\\genames.txt", "rb");
    if (!file) return;
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << side);
    std::vector<std::string> f;
    bool done = false;
    ForEachLine(file,
                [&](int lineNumber, const std::string& line)
                {
                    // Line k + 1 holds position k; the picker tracks positions below 1000.
                    if (done || lineNumber == 1) return;
                    if (lineNumber > 1000 || split_data_base_line(line, f) == 0)
                    {
                        done = true;
                        return;
                    }
                    char field[26] = {};
                    // Cuts the name the same way as the picker does, so a long list entry still
                    // matches the 25 characters that a soldier was given.
                    put_text_field(field, 26, f[0], 25);
                    const std::string name(text_field(field, 26));
                    if (std::find(names.begin(), names.end(), name) != names.end())
                        used_names[static_cast<std::size_t>(lineNumber - 1)] |= bit;
                });
}

// The vector stays owned by the caller and must outlive its use here; pass null to return to
// message boxes.
void set_data_base_error_collector(std::vector<std::string>* errors)
{
    errorCollector = errors;
}

// Runs the whole load in the order the steps depend on: fallback map before animation files, all
// merges before linking. The tables must already exist, as nothing here creates them.
void load_data_bases()
{
    build_animation_index();
    read_animation_data_bases();
    clear_used_names();
    read_elements_data_base("data\\base\\3d_elements.txt");

    {
        // The US file comes first, so its row is kept when both files use the same key. The same
        // holds for the three pairs below.
        for (const char* path : {"data\\base\\US_UNITS.TXT", "data\\base\\GE_UNITS.TXT"})
        {
            // A new table for each file makes its rows start at 0 and keeps rows of the previous
            // file from being merged twice.
            auto temp = std::make_unique<unit_table>();
            read_unit_data_base(path, *temp);
            merge_unit_rows(*temp, path);
        }
        for (const char* path : {"data\\base\\US_WEAPONS.TXT", "data\\base\\GE_WEAPONS.TXT"})
        {
            auto temp = std::make_unique<weapon_table>();
            read_weapon_data_base(path, *temp);
            merge_weapon_rows(*temp, path);
        }
        for (const char* path : {"data\\base\\US_VEHICLE.TXT", "data\\base\\GE_VEHICLE.TXT"})
        {
            auto temp = std::make_unique<vehicle_table>();
            read_vehicle_data_base(path, *temp);
            merge_vehicle_rows(*temp, path);
        }
        for (const char* path : {"data\\base\\US_GROUPS.TXT", "data\\base\\GE_GROUPS.TXT"})
        {
            auto temp = std::make_unique<group_table>();
            read_group_data_base(path, *temp);
            merge_group_rows(*temp, path);
        }
    }
    resolve_data_base_links();
    read_mini_data();
}

namespace
{
const group_row* group_row_at(int row)
{
    return Group_data_base ? Group_data_base->at(row) : nullptr;
}
}  // namespace

// Returns a copy, so the text stays usable after the tables are freed. With no group table or no
// such row, the result is empty.
std::string group_row_name(int row)
{
    const group_row* r = group_row_at(row);
    return r ? std::string(r->group_name().substr(0, 25)) : std::string();
}

std::string group_row_second_text(int row)
{
    const group_row* r = group_row_at(row);
    return r ? std::string(r->second_name().substr(0, 25)) : std::string();
}

std::string group_row_description(int row)
{
    const group_row* r = group_row_at(row);
    return r ? std::string(r->description().substr(0, 499)) : std::string();
}
