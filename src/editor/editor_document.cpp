/*
 * Holds what the scenario editor changes and turns it into a scenario file and back. Clicks on
 * groups move table rows between per-side, per-category lists, while map tools change sectors in
 * the map manager passed in. ScenarioText gathers lists, sectors, counters and texts into one
 * string, which WriteScenario puts on disk; ReadScenario walks the same sections and drops or
 * limits values the editor could not have made. Lists sit in flat arrays indexed by side *
 * kCategories + category. Load comes first, and a world must be set before the map tools do
 * anything.
 */
#include "editor/editor_document.h"

#include <algorithm>
#include <cmath>

#include "platform/sys/file.h"
#include "platform/sys/path.h"
#include "sai/map_manager.h"
#include "scenario/data_bases.h"
#include "scenario/keyed_text_writer.h"
#include "scenario/scenario_files.h"
#include "util/parser.h"

namespace
{
constexpr const char* kCustomFolder = "game\\save\\custombattles\\";
constexpr const char* kWorldFolder = "models\\world\\";
constexpr const char* kVictoryTextFile = "Data\\Base\\VictoryText.txt";
constexpr const char* kVictoryKeys[5] = {"MAJOR_VICTORY", "MINOR_VICTORY", "DRAW", "MINOR_DEFEAT",
                                         "MAJOR_DEFEAT"};
// Reader line length less room for the key and quotes.
constexpr std::size_t kReaderLine = 998;

// Null when the table is not loaded; the Row functions below turn a null row into -1.
const group_row* Row(int row)
{
    return Group_data_base ? Group_data_base->at(row) : nullptr;
}

// Holder and points of victory-location tools 0-5.
constexpr int kToolHolder[6] = {0, 0, 1, 1, 2, 2};
// Read together with kToolHolder: tool 3, for example, places a location of holder 1 worth 2
// points.
constexpr int kToolPoints[6] = {4, 2, 4, 2, 4, 2};

bool IsFileHolder(int holder)
{
    return holder >= 0 && holder <= 2;
}

bool IsFilePoints(int points)
{
    return points == 2 || points == 4;
}

// The scenario file's lines, each ending CR LF. Texts go through the same
// rules as keyed_text_writer: '"' cannot be carried, line breaks become blanks.
class ScenarioLines
{
public:
    // Section, Int, Vector, Text, Comment and Blank all end in Line, the one place that adds the
    // CR LF.
    void Section(const std::string& name) { Line("[" + name + "]"); }
    void Int(const std::string& key, long long value) { Line(key + " = " + std::to_string(value)); }
    // A sector's column goes into the vector's first part and its row into the third; the middle
    // part is a fixed 0. ReadScenario takes them back from vector.x and vector.z.
    void Vector(const std::string& key, int x, int z)
    {
        Line(key + " = <" + keyed_text_writer::format_real(static_cast<float>(x)) + " 0 " +
             keyed_text_writer::format_real(static_cast<float>(z)) + ">");
    }
    void Text(const std::string& key, std::string_view text, std::size_t limit)
    {
        std::string line = key + " = \"";
        std::size_t n = 0;
        for (char c : text)
        {
            // Two limits apply: the caller's, and the reader's line length counted with key and
            // quotes. MAJOR_VICTORY = " takes 17 characters, so 900 more give 917 and fit; a very
            // long world path is cut by the second limit, with the closing quote still to be
            // added.
            if (n >= limit || line.size() + 2 >= kReaderLine) break;
            line += c == '"' ? '\'' : (c == '\r' || c == '\n') ? ' ' : c;
            ++n;
        }
        Line(line + "\"");
    }
    void Comment(std::string_view text)
    {
        std::string line = "# ";
        // A line break inside the text would end the comment, and the rest would be read as
        // scenario data.
        for (char c : text) line += (c == '\r' || c == '\n') ? ' ' : c;
        Line(line);
    }
    void Blank() { Line(std::string()); }
    void Line(const std::string& line) { text += line + "\r\n"; }

    std::string text;
};

}  // namespace

// The path is not looked at; both outputs are set for any world, so callers can use them without
// testing the result.
bool GetWorldSectorSize(std::string_view, int& columns, int& rows)
{
    columns = rows = EditorDocument::kMapSectors;
    return true;
}

namespace
{
// The ten texts lie side by side in one array: side * 5 + t, in the order of kVictoryKeys. Side
// 1's DRAW is therefore entry 7. ReadVictoryTexts uses the same formula and keys, so the two must
// change together.
void WriteVictoryTexts(ScenarioLines& out,
                       const std::array<std::string, EditorDocument::kVictoryTexts>& texts)
{
    for (int side = 0; side < 2; ++side)
    {
        out.Section("VICTORY_" + std::to_string(side));
        for (int t = 0; t < 5; ++t)
            out.Text(kVictoryKeys[t], texts[static_cast<std::size_t>(side * 5 + t)],
                     EditorDocument::kMaxVictoryText);
        out.Blank();
    }
}

void WriteBriefingTexts(ScenarioLines& out, const BriefingTexts& briefing)
{
    out.Section("BRIEFING_TEXT");
    out.Text("BRIEFING_0", briefing.text[0], BriefingTexts::kMaxLength);
    out.Text("BRIEFING_1", briefing.text[1], BriefingTexts::kMaxLength);
    out.Blank();
}
}  // namespace

// --- briefing texts ---

bool BriefingTexts::IsAllowedCharacter(char c)
{
    // Where char is signed, bytes from 0x80 up are negative and would fail the test against 0x20
    // without this cast.
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u != 0x7F && c != '"';
}

std::string BriefingTexts::Clean(std::string_view text)
{
    std::string out;
    for (char c : text)
    {
        // The limit counts kept characters only: 300 quotes followed by "abc" still give "abc".
        if (out.size() >= kMaxLength) break;
        if (IsAllowedCharacter(c)) out += c;
    }
    return out;
}

void BriefingTexts::BeginEdit()
{
    editing[0] = text[0];
    editing[1] = text[1];
}

bool BriefingTexts::Type(int field, char c)
{
    if (field < 0 || field > 1 || !IsAllowedCharacter(c)) return false;
    std::string& t = editing[field];
    if (t.size() >= kMaxLength) return false;
    t += c;
    return true;
}

// Cleans again because the pop-up fills `editing` straight from its fields and does not go through
// Type.
void BriefingTexts::Finish()
{
    text[0] = Clean(editing[0]);
    text[1] = Clean(editing[1]);
}

void BriefingTexts::Cancel()
{
    editing[0] = text[0];
    editing[1] = text[1];
}

// --- document ---

EditorDocument::EditorDocument(SAI::CMapManager& map, BriefingTexts& texts) : briefing(texts), map_(map) {}

void EditorDocument::Load()
{
    map_.Init();
    supply_status[0] = supply_status[1] = 0;
    weather = 0;
    // AddAvailableGroupType appends, so without this a second Load would list every row twice.
    for (auto& list : available_) list.clear();
    ClearGroupLists();
    if (Group_data_base)
        for (int row = 0; row < Group_data_base->count; ++row) AddAvailableGroupType(row);
    world_path.clear();
    for (auto& t : victory_texts) t.clear();
    ClearSupportCounters();
    message.clear();
}

int EditorDocument::RowSide(int row)
{
    const group_row* r = Row(row);
    if (!r) return -1;
    // The key's nation (key / 1000 - 1: 0 US): the type code's class tells a vehicle's kind.
    return r->word[group_row::kKey] / 1000 - 1 == 0 ? 0 : 1;
}

int EditorDocument::RowCategory(int row)
{
    const group_row* r = Row(row);
    if (!r) return -1;
    // Types 2 and 3 share category 1; type 1 and everything from 4 up fall into category 2.
    const std::int32_t type = r->word[group_row::kGroupType];
    if (type == 0) return 0;
    if (type == 2 || type == 3) return 1;
    return 2;
}

int EditorDocument::RowKey(int row)
{
    const group_row* r = Row(row);
    return r ? r->word[group_row::kKey] : -1;
}

void EditorDocument::AddAvailableGroupType(int row)
{
    const int side = RowSide(row);
    if (side < 0) return;
    available_[side * kCategories + RowCategory(row)].push_back(row);
}

// Does no range check, unlike the public Reserve. Callers must pass a side and category taken from
// a row that exists, which is why they test RowSide for -1 first.
SAI::GroupList& EditorDocument::ReserveList(int side, int cat)
{
    return reserve_[side * kCategories + cat];
}

SAI::GroupList& EditorDocument::ForceList(int side, int cat)
{
    return force_[side * kCategories + cat];
}

bool EditorDocument::AddReserveGroup(int row)
{
    const int side = RowSide(row);
    return side >= 0 && ReserveList(side, RowCategory(row)).Add(row);
}

bool EditorDocument::AddForceGroup(int row)
{
    const int side = RowSide(row);
    return side >= 0 && ForceList(side, RowCategory(row)).Add(row);
}

// Takes the row out of the reserve before adding it to the force, so a row the reserve does not
// hold adds nothing and returns false. Side and category come from the row itself, so a group
// cannot change sides by moving.
bool EditorDocument::MoveReserveToForce(int row)
{
    const int side = RowSide(row);
    if (side < 0 || !ReserveList(side, RowCategory(row)).Remove(row)) return false;
    return ForceList(side, RowCategory(row)).Add(row);
}

bool EditorDocument::MoveForceToReserve(int row)
{
    const int side = RowSide(row);
    if (side < 0 || !ForceList(side, RowCategory(row)).Remove(row)) return false;
    return ReserveList(side, RowCategory(row)).Add(row);
}

bool EditorDocument::RemoveReserveGroup(int row)
{
    const int side = RowSide(row);
    return side >= 0 && ReserveList(side, RowCategory(row)).Remove(row);
}

void EditorDocument::ClearGroupLists()
{
    for (auto& l : reserve_) l.Clear();
    for (auto& l : force_) l.Clear();
}

namespace
{
template <class F>
int SumLists(const SAI::GroupList* lists, int side, F f)
{
    if (side != 0 && side != 1) return 0;
    long long sum = 0;
    for (int c = 0; c < EditorDocument::kCategories; ++c)
        sum += f(lists[side * EditorDocument::kCategories + c]);
    return static_cast<int>(std::min<long long>(sum, INT32_MAX));
}
}  // namespace

int EditorDocument::GetReserveCount(int side) const
{
    return SumLists(reserve_, side, [](const SAI::GroupList& l) { return l.GetTotalCount(); });
}

int EditorDocument::GetForceCount(int side) const
{
    return SumLists(force_, side, [](const SAI::GroupList& l) { return l.GetTotalCount(); });
}

int EditorDocument::GetReserveCost(int side) const
{
    return SumLists(reserve_, side, [](const SAI::GroupList& l) { return l.GetCost(); });
}

int EditorDocument::GetForceCost(int side) const
{
    return SumLists(force_, side, [](const SAI::GroupList& l) { return l.GetCost(); });
}

const std::vector<int>& EditorDocument::Available(int side, int cat) const
{
    // Static because a reference is returned: an out-of-range side or category yields a lasting
    // empty list, and a caller can loop over it without a test.
    static const std::vector<int> kNone;
    if (side < 0 || side >= kSides || cat < 0 || cat >= kCategories) return kNone;
    return available_[side * kCategories + cat];
}

const SAI::GroupList& EditorDocument::Reserve(int side, int cat) const
{
    static const SAI::GroupList kNone;
    if (side < 0 || side >= kSides || cat < 0 || cat >= kCategories) return kNone;
    return reserve_[side * kCategories + cat];
}

const SAI::GroupList& EditorDocument::Force(int side, int cat) const
{
    static const SAI::GroupList kNone;
    if (side < 0 || side >= kSides || cat < 0 || cat >= kCategories) return kNone;
    return force_[side * kCategories + cat];
}

void EditorDocument::ClearSupportCounters()
{
    for (auto& side : support)
        for (int& k : side) k = 0;
}

bool EditorDocument::StepSupport(int side, int kind, int delta)
{
    if (side < 0 || side >= kSides || kind < 0 || kind >= kSupportKinds) return false;
    const int next = support[side][kind] + delta;
    // A step that would leave the range is refused whole, not cut to the limit: 98 plus 5 stays 98
    // and returns false.
    if (next < 0 || next > kCounterMax) return false;
    support[side][kind] = next;
    return true;
}

void EditorDocument::SetPurchasePointsText(int side, std::string_view text)
{
    if (side < 0 || side >= kSides) return;
    // Reads leading digits and stops at the first other character, so "12a5" gives 12 and an empty
    // text gives 0. The limit is applied after each digit, which keeps the next multiplication by
    // 10 far inside long long: "9999999999" ends as 2147483647.
    long long value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9') break;
        value = std::min<long long>(value * 10 + (c - '0'), INT32_MAX);
    }
    purchase_points[side] = static_cast<int>(value);
}

// A refused name returns before anything changes. A good one empties the map and briefings, but
// group lists, support counters, purchase points and victory texts stay.
bool EditorDocument::PickWorld(std::string_view worldName)
{
    if (!sys::IsPlainName(worldName)) return false;
    world_path = std::string(kWorldFolder) + std::string(worldName) + ".wld";
    map_.Init();
    int columns = 0, rows = 0;
    GetWorldSectorSize(world_path, columns, rows);
    map_.Resize(columns, rows);
    briefing.text[0].clear();
    briefing.text[1].clear();
    return true;
}

bool EditorDocument::MouseToSector(int mouseX, int mouseY, int& column, int& row)
{
    // Both edges belong to the map. The offset therefore runs from 0 to 533 and, divided by 534,
    // never reaches sector 36: 533 * 36 / 534 is 35. Multiplying before dividing matters, since
    // sectors are not a whole number of pixels wide; offset 14 is still column 0 and offset 15 is
    // column 1.
    if (mouseX < kMapLeft || mouseX > kMapRight || mouseY < kMapTop || mouseY > kMapBottom) return false;
    column = (mouseX - kMapLeft) * kMapSectors / kMapPixels;
    row = (mouseY - kMapTop) * kMapSectors / kMapPixels;
    return true;
}

int EditorDocument::CountVictoryLocations() const
{
    int n = 0;
    // Only holders 0 to 2 mark a location; a sector with any other holder counts as having none.
    for (const SAI::SectorCell& c : map_.GetSectors()) n += IsFileHolder(c.holder) ? 1 : 0;
    return n;
}

bool EditorDocument::PlaceVictoryLocation(int column, int row)
{
    if (map_tool < 0 || map_tool > 5) return false;
    return ToggleVictoryLocation(column, row, kToolHolder[map_tool], kToolPoints[map_tool]);
}

bool EditorDocument::ToggleVictoryLocation(int column, int row, int holder, int points)
{
    if (!WorldLoaded() || column < 0 || row < 0 || column >= kMapSectors || row >= kMapSectors) return false;
    const SAI::SectorCell cell = map_.GetSector(column, row);
    // Only an exact match of holder and points clears the location; a different tool on the same
    // sector replaces it.
    if (cell.holder == holder && cell.points == points)
    {
        map_.ClearVictoryLocation(column, row);
        return true;
    }
    // The battle keeps 40 locations; a new one past that would be lost there.
    if (!IsFileHolder(cell.holder) && CountVictoryLocations() >= kMaxVictoryLocations)
    {
        message = "A scenario can have at most 40 victory locations.";
        return false;
    }
    map_.SetVictoryLocation(column, row, holder, points);
    return true;
}

bool EditorDocument::PaintTerritory(int column, int row)
{
    if (!WorldLoaded() || map_tool < 6 || map_tool > 8) return false;
    if (column < 0 || row < 0 || column >= kMapSectors || row >= kMapSectors) return false;
    // Keeps a held mouse button from claiming the same sector again on each call. The tool is part
    // of the comparison, so a newly chosen tool can repaint the sector just painted.
    if (last_painted[0] == column && last_painted[1] == row && last_painted[2] == map_tool) return false;
    // Tools 6, 7 and 8 become owners 0, 1 and 2. ScenarioText writes control sections for owners 0
    // and 1 only, so sectors of owner 2 are not listed in the file.
    const bool claimed = map_.ClaimSector({column, row, 1, map_tool - 6}, 0);
    last_painted[0] = column;
    last_painted[1] = row;
    last_painted[2] = map_tool;
    return claimed;
}

// One group in the force is enough. Otherwise the reserve must hold at least one group whose price
// alone is within the side's purchase points; with 100 points, a reserve holding only groups at
// 120 does not count.
bool EditorDocument::IsSidePlayable(int side) const
{
    if (side != 0 && side != 1) return false;
    if (GetForceCount(side) > 0) return true;
    for (int c = 0; c < kCategories; ++c)
    {
        const SAI::GroupList& l = reserve_[side * kCategories + c];
        for (int i = 0; i < l.GetSize(); ++i)
            if (SAI::GroupList::GetGroupPrice(l.GetEntry(i).type) <= purchase_points[side]) return true;
    }
    return false;
}

bool EditorDocument::SideControlsTerritory(int side) const
{
    for (const SAI::SectorCell& c : map_.GetSectors())
        if (c.owner == side) return true;
    return false;
}

// Groups are tested before territory, so when both are wrong the player sees the group message.
// `failure` is left alone on success. WriteScenario does not repeat these checks.
bool EditorDocument::CheckBeforeSave(std::string& failure) const
{
    static const char* kGroups =
        "This scenario is invalid - Each side must have at least one playable group.";
    static const char* kTerritory = "This scenario is invalid - Each side must control some territory.";
    if (!IsSidePlayable(0) || !IsSidePlayable(1))
        failure = kGroups;
    else if (!SideControlsTerritory(0) || !SideControlsTerritory(1))
        failure = kTerritory;
    else
        return true;
    return false;
}

std::string EditorDocument::ScenarioPath(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    // Cut before the plain-name test, so a name typed with its extension works: "battle.scn" and
    // "battle" give the same path. Only the last dot counts.
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    if (!sys::IsPlainName(name)) return std::string();
    return std::string(kCustomFolder) + std::string(name) + ".scn";
}

std::string EditorDocument::ScenarioText(std::string_view name) const
{
    ScenarioLines out;
    out.Comment("Scenario file " + std::string(name));
    out.Comment("");
    out.Blank();
    out.Section("Environment");
    out.Text("WORLDFILE", world_path, kReaderLine);
    out.Blank();
    for (int side = 0; side < kSides; ++side)
    {
        out.Section("GROUPS_" + std::to_string(side));
        for (int pass = 0; pass < 2; ++pass)
        {
            // The force is written in the first pass and the reserve in the second, both into the
            // side's one GROUPS section under different keys.
            const SAI::GroupList* lists = pass == 0 ? force_ : reserve_;
            out.Int(pass == 0 ? "NUM_GROUPS" : "NUM_RESERVE",
                    pass == 0 ? GetForceCount(side) : GetReserveCount(side));
            // Runs on across the three categories, because the reader expects one unbroken series
            // from 0. An entry with count 3 writes three lines with the same key and consecutive
            // numbers.
            int i = 0;
            for (int c = 0; c < kCategories; ++c)
            {
                const SAI::GroupList& l = lists[side * kCategories + c];
                for (int e = 0; e < l.GetSize(); ++e)
                {
                    const SAI::GroupListEntry entry = l.GetEntry(e);
                    for (int k = 0; k < entry.count; ++k)
                        out.Int((pass == 0 ? "GROUP_ID_" : "RESERVE_ID_") + std::to_string(i++),
                                RowKey(entry.type));
                }
            }
        }
        out.Blank();
    }
    const std::vector<SAI::SectorCell> sectors = map_.GetSectors();
    for (int side = 0; side < kSides; ++side)
    {
        out.Section("CONTROL_" + std::to_string(side));
        int n = 0;
        for (const SAI::SectorCell& c : sectors) n += c.owner == side ? 1 : 0;
        out.Int("NUM_CONTROL", n);
        int i = 0;
        for (const SAI::SectorCell& c : sectors)
            if (c.owner == side) out.Vector("LOCATION_" + std::to_string(i++), c.X, c.Y);
        out.Blank();
    }
    // Only holders 0-2 are numbered, so the numbers stay consecutive and every
    // section is within NUM_VLOCS.
    out.Section("VICTORY_LOCATIONS");
    out.Int("NUM_VLOCS", CountVictoryLocations());
    out.Blank();
    int k = 0;
    for (const SAI::SectorCell& c : sectors)
    {
        if (!IsFileHolder(c.holder)) continue;
        out.Section("VLOC_" + std::to_string(k++));
        out.Int("CONTROL", c.holder);
        out.Vector("LOCATION", c.X, c.Y);
        out.Int("POINT_VALUE", c.points);
        out.Blank();
    }
    for (int side = 0; side < kSides; ++side)
    {
        out.Section("SUPPORT_LIST_" + std::to_string(side));
        for (int kind = 0; kind < kSupportKinds; ++kind)
            out.Int("SUPPORT_" + std::to_string(kind), support[side][kind]);
        out.Blank();
    }
    out.Section("MISCELLANEOUS");
    out.Int("PURCHASE_POINTS_0", purchase_points[0]);
    out.Int("PURCHASE_POINTS_1", purchase_points[1]);
    out.Int("SUPPLY_STATUS_0", supply_status[0]);
    out.Int("SUPPLY_STATUS_1", supply_status[1]);
    out.Int("WEATHER", weather);
    out.Int("GROUND_CONDITION", ground_condition);
    out.Blank();
    WriteVictoryTexts(out, victory_texts);
    WriteBriefingTexts(out, briefing);
    out.Section("END_OF_FILE");
    return out.text;
}

bool EditorDocument::WriteScenario(std::string_view name)
{
    const std::string path = ScenarioPath(name);
    if (path.empty())
    {
        message = "Unable to open " + std::string(name);
        return false;
    }
    // The whole text is built before the disk is touched.
    const std::string text = ScenarioText(name);
    sys::MakeFolders(kCustomFolder);
    if (!sys::WriteFileReplacing(path, text.data(), text.size()))
    {
        message = "Unable to open " + path;
        return false;
    }
    return true;
}

namespace
{
bool ReadVictoryTexts(ParserClass& parser, std::array<std::string, EditorDocument::kVictoryTexts>& out)
{
    // Gathers all ten texts here first, so a missing section or key leaves the caller's texts as
    // they were.
    std::array<std::string, EditorDocument::kVictoryTexts> found;
    for (int side = 0; side < 2; ++side)
    {
        if (!parser.SelectSection("VICTORY_" + std::to_string(side))) return false;
        for (int t = 0; t < 5; ++t)
        {
            const ParserValue* v = parser.FindValue(kVictoryKeys[t]);
            if (!v || !v->text) return false;
            found[static_cast<std::size_t>(side * 5 + t)] =
                v->text->substr(0, EditorDocument::kMaxVictoryText);
        }
    }
    out = found;
    return true;
}

// Both texts or neither: a file with only one leaves both empty.
bool ReadBriefingTexts(ParserClass& parser, BriefingTexts& briefing)
{
    briefing.text[0].clear();
    briefing.text[1].clear();
    if (!parser.SelectSection("BRIEFING_TEXT")) return false;
    const ParserValue* a = parser.FindValue("BRIEFING_0");
    const ParserValue* b = parser.FindValue("BRIEFING_1");
    if (!a || !a->text || !b || !b->text) return false;
    briefing.text[0] = BriefingTexts::Clean(*a->text);
    briefing.text[1] = BriefingTexts::Clean(*b->text);
    return true;
}

bool ReadVictoryTextFile(std::string_view path, std::array<std::string, EditorDocument::kVictoryTexts>& out)
{
    ParserClass parser;
    return parser.ParseFile(path) && ReadVictoryTexts(parser, out);
}

// The fallback covers only a missing key; range limits are left to the caller.
int IntOr(ParserClass& parser, const std::string& key, int fallback)
{
    const ParserValue* v = parser.FindValue(key);
    return v ? v->integer : fallback;
}
}  // namespace

bool EditorDocument::LoadDefaultVictoryTexts()
{
    return ReadVictoryTextFile(kVictoryTextFile, victory_texts);
}

bool EditorDocument::ReadScenario(std::string_view path)
{
    ParserClass parser;
    // Parsing comes before any change, so a missing or unreadable file leaves the document as it
    // was.
    if (path.empty() || !parser.ParseFile(path)) return false;

    if (parser.SelectSection("ENVIRONMENT"))
    {
        const ParserValue* v = parser.FindValue("WORLDFILE");
        // Only a world the battle would load: a plain name under the world folder.
        const std::string world = v && v->text ? scenario_world_path(*v->text) : std::string();
        if (!world.empty())
        {
            world_path = world;
            // The map must be emptied and sized before the control and location sections below put
            // their sectors into it.
            map_.Init();
            int columns = 0, rows = 0;
            GetWorldSectorSize(world_path, columns, rows);
            map_.Resize(columns, rows);
        }
    }

    ClearGroupLists();
    for (int side = 0; side < kSides; ++side)
    {
        if (!parser.SelectSection("GROUPS_" + std::to_string(side))) continue;
        for (int pass = 0; pass < 2; ++pass)
        {
            // A negative count simply skips the loop, and a huge one stops at 280 for each list.
            const int n =
                std::min(IntOr(parser, pass == 0 ? "NUM_GROUPS" : "NUM_RESERVE", 0), kMaxFileGroups);
            for (int i = 0; i < n; ++i)
            {
                const ParserValue* v =
                    parser.FindValue((pass == 0 ? "GROUP_ID_" : "RESERVE_ID_") + std::to_string(i));
                if (!v) continue;
                const int row = find_group_row(v->integer);
                // A key the group table does not know is skipped, and the remaining groups are
                // still read.
                if (row < 0) continue;
                if (pass == 0)
                    AddForceGroup(row);
                else
                    AddReserveGroup(row);
            }
        }
    }

    for (int side = 0; side < kSides; ++side)
    {
        if (!parser.SelectSection("CONTROL_" + std::to_string(side))) continue;
        const int n = std::min(IntOr(parser, "NUM_CONTROL", 0), kMaxFileSectors);
        for (int i = 0; i < n; ++i)
        {
            const ParserValue* v = parser.FindValue("LOCATION_" + std::to_string(i));
            if (!v) continue;
            const float x = v->vector.x, z = v->vector.z;
            // Written as a negated range test so that NaN is dropped as well, before the cast to
            // int. Fractions are cut off: 35.9 becomes sector 35, while 36 is refused.
            if (!(x >= 0.0f && x < kMapSectors && z >= 0.0f && z < kMapSectors)) continue;
            map_.ClaimSector({static_cast<int>(x), static_cast<int>(z), 1, side}, 0);
        }
    }

    if (parser.SelectSection("VICTORY_LOCATIONS"))
    {
        // Read before the loop because selecting a VLOC section moves the parser away from this
        // one.
        const int n = std::min(IntOr(parser, "NUM_VLOCS", 0), kMaxVictoryLocations);
        for (int i = 0; i < n; ++i)
        {
            if (!parser.SelectSection("VLOC_" + std::to_string(i))) continue;
            const ParserValue* location = parser.FindValue("LOCATION");
            const int holder = IntOr(parser, "CONTROL", 0);
            const int points = IntOr(parser, "POINT_VALUE", 0);
            // Locations no tool could place are dropped, not carried to the next save.
            if (!location || !IsFileHolder(holder) || !IsFilePoints(points)) continue;
            const float x = location->vector.x, z = location->vector.z;
            if (!(x >= 0.0f && x < kMapSectors && z >= 0.0f && z < kMapSectors)) continue;
            // The record takes points before holder, the reverse of SetVictoryLocation's
            // arguments.
            map_.SetVictoryLocationFromRecord({static_cast<int>(x), static_cast<int>(z), points, holder});
        }
    }

    // A side without a SUPPORT_LIST section thus ends with zeros instead of the counters held
    // before the read.
    ClearSupportCounters();
    for (int side = 0; side < kSides; ++side)
    {
        if (!parser.SelectSection("SUPPORT_LIST_" + std::to_string(side))) continue;
        for (int k = 0; k < kSupportKinds; ++k)
            support[side][k] = std::clamp(IntOr(parser, "SUPPORT_" + std::to_string(k), 0), 0, kCounterMax);
    }

    const bool misc = parser.SelectSection("MISCELLANEOUS");
    for (int side = 0; side < kSides; ++side)
    {
        purchase_points[side] =
            misc ? std::max(0, IntOr(parser, "PURCHASE_POINTS_" + std::to_string(side), 0)) : 0;
        // SUPPLY_STATUS serves as the value for a side that has no key of its own. With
        // SUPPLY_STATUS 1 and SUPPLY_STATUS_0 2, side 0 gets 2 and side 1 gets 1.
        const int all = misc ? IntOr(parser, "SUPPLY_STATUS", 0) : 0;
        supply_status[side] =
            std::clamp(misc ? IntOr(parser, "SUPPLY_STATUS_" + std::to_string(side), all) : 0, 0, 2);
    }
    weather = misc ? std::clamp(IntOr(parser, "WEATHER", 0), 0, 4) : 0;
    ground_condition = misc ? IntOr(parser, "GROUND_CONDITION", 0) : 0;

    // The texts are taken as a set: one missing out of ten sends all of them to the default file.
    if (!ReadVictoryTexts(parser, victory_texts)) LoadDefaultVictoryTexts();

    // The result is not used, because a scenario without briefing texts is still a complete read;
    // both are then empty.
    ReadBriefingTexts(parser, briefing);
    return true;
}
