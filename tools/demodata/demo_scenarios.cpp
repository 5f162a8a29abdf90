#include "demodata/demo_scenarios.h"

#include <array>
#include <fstream>
#include <utility>
#include <vector>

namespace demodata
{
namespace
{
namespace fs = std::filesystem;

// Section and "key = value" lines in the form the keyed text writer gives them.
class KeyedText
{
public:
    KeyedText& Comment(const std::string& text) { return Line("# " + text); }
    KeyedText& Blank() { return Line(""); }
    KeyedText& Section(const std::string& name) { return Line("[" + name + "]"); }
    KeyedText& Int(const std::string& key, int value) { return Line(key + " = " + std::to_string(value)); }
    // Texts are written unchanged: a double quote would end the value for the reader.
    KeyedText& Text(const std::string& key, const std::string& text)
    {
        return Line(key + " = \"" + text + "\"");
    }
    // Sector coordinates are whole numbers, written without a decimal point.
    KeyedText& Vector(const std::string& key, int x, int y, int z)
    {
        return Line(key + " = <" + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) +
                    ">");
    }
    const std::string& Str() const { return text_; }

private:
    KeyedText& Line(const std::string& line)
    {
        text_ += line + "\n";
        return *this;
    }
    std::string text_;
};

struct Sector
{
    int column, row;
};

struct VictoryLocation
{
    int holder;  // the side whose territory holds it
    Sector sector;
    int points;  // above 2 shows the big flag
};

struct Side
{
    std::vector<int> groups;   // group keys, one per group built
    std::vector<int> reserve;  // group keys the side may buy
    int purchasePoints;
    std::array<int, 9> support;      // kinds 0-3 artillery, 4 naval, 5-8 air
    Sector firstSector, lastSector;  // the block of sectors the side holds
};

struct Scenario
{
    std::string folder;  // relative to the root, '/' separated
    std::string name;
    std::array<Side, 2> sides;
    std::vector<VictoryLocation> locations;
    std::vector<int> supply;  // one value: SUPPLY_STATUS for all; two: per side
    int weather;
    int groundCondition;
    std::array<std::string, 5> links;  // next scenario by result level, major defeat first
    bool victoryTexts;                 // false: the shared victory-text file is used
    std::array<std::string, 2> briefings;
    bool companion;  // false: the default companion file is used
    std::vector<std::string> consoleLines;
};

// The two sides stand apart: a claim beside the other side's territory is refused.
const Sector kUsFirst{2, 16}, kUsLast{4, 19};
const Sector kGeFirst{31, 16}, kGeLast{33, 19};

std::vector<Scenario> Scenarios()
{
    std::vector<Scenario> list;

    Scenario battle;
    battle.folder = "game/battles";
    battle.name = "demo";
    battle.sides[0] = {{1000, 1001}, {1000}, 60, {2, 1, 0, 0, 1, 1, 0, 0, 0}, kUsFirst, kUsLast};
    battle.sides[1] = {{12000, 12001, 12002}, {12000}, 60, {2, 0, 1, 0, 0, 1, 0, 0, 0}, kGeFirst, kGeLast};
    battle.locations = {{0, {3, 17}, 2}, {1, {32, 17}, 3}, {1, {32, 19}, 2}};
    battle.supply = {1, 1};
    battle.weather = 0;
    battle.groundCondition = 0;
    battle.links = {"", "", "", "", ""};  // a battle leads nowhere
    battle.victoryTexts = true;
    battle.briefings = {"Take the crossroads held by the Axis squad and its anti-tank gun. Your tank leads.",
                        "Hold the crossroads against an Allied squad supported by one tank."};
    battle.companion = true;
    battle.consoleLines = {"fps off"};
    list.push_back(battle);

    Scenario first;
    first.folder = "game/operations/demo_op";
    first.name = "demo_op";
    first.sides[0] = {{1000, 1000, 1001}, {1000}, 60, {1, 0, 0, 0, 0, 1, 0, 0, 0}, kUsFirst, kUsLast};
    first.sides[1] = {{12000, 12001}, {12000, 12000}, 120, {1, 0, 0, 0, 0, 0, 0, 0, 0}, kGeFirst, kGeLast};
    first.locations = {{0, {4, 18}, 2}, {1, {31, 18}, 3}};
    first.supply = {1};
    first.weather = 1;
    first.groundCondition = 1;
    first.links = {"demo_op_2", "demo_op_2", "demo_op_2", "demo_op_2", "demo_op_2"};
    first.victoryTexts = true;
    first.briefings = {"First day: push the Axis screen back from the river line.",
                       "First day: delay the Allied advance at the river line."};
    first.companion = true;
    list.push_back(first);

    // The second battle carries the same group keys so the saved groups are found;
    // it leaves out the victory sections and the companion file, so the shared
    // victory texts and the default companion are read.
    Scenario second = first;
    second.name = "demo_op_2";
    second.sides[0].firstSector = {3, 14};
    second.sides[0].lastSector = {5, 17};
    second.sides[1].firstSector = {30, 18};
    second.sides[1].lastSector = {32, 21};
    second.locations = {{0, {4, 15}, 2}, {1, {31, 20}, 3}, {1, {30, 19}, 2}};
    second.supply = {2, 1};
    second.weather = 2;
    second.links = {"", "", "", "", ""};  // the last battle of the operation
    second.victoryTexts = false;
    second.briefings = {"Second day: take the village beyond the river.",
                        "Second day: hold the village at all costs."};
    second.companion = false;
    list.push_back(second);
    return list;
}

std::vector<Sector> Sectors(const Side& side)
{
    std::vector<Sector> sectors;
    for (int c = side.firstSector.column; c <= side.lastSector.column; ++c)
        for (int r = side.firstSector.row; r <= side.lastSector.row; ++r) sectors.push_back({c, r});
    return sectors;
}

std::string ScenarioText(const Scenario& s)
{
    static const char* const kVictoryKeys[5] = {"MAJOR_VICTORY", "MINOR_VICTORY", "DRAW", "MINOR_DEFEAT",
                                                "MAJOR_DEFEAT"};
    KeyedText t;
    t.Comment("Scenario file " + s.name).Comment("").Blank();
    t.Section("Environment").Text("WORLDFILE", kDemoWorldFile).Blank();
    for (int side = 0; side < 2; ++side)
    {
        const Side& d = s.sides[static_cast<std::size_t>(side)];
        t.Section("GROUPS_" + std::to_string(side)).Int("NUM_GROUPS", static_cast<int>(d.groups.size()));
        for (std::size_t i = 0; i < d.groups.size(); ++i) t.Int("GROUP_ID_" + std::to_string(i), d.groups[i]);
        t.Int("NUM_RESERVE", static_cast<int>(d.reserve.size()));
        for (std::size_t i = 0; i < d.reserve.size(); ++i)
            t.Int("RESERVE_ID_" + std::to_string(i), d.reserve[i]);
        t.Blank();
    }
    for (int side = 0; side < 2; ++side)
    {
        const std::vector<Sector> sectors = Sectors(s.sides[static_cast<std::size_t>(side)]);
        t.Section("CONTROL_" + std::to_string(side)).Int("NUM_CONTROL", static_cast<int>(sectors.size()));
        for (std::size_t i = 0; i < sectors.size(); ++i)
            t.Vector("LOCATION_" + std::to_string(i), sectors[i].column, 0, sectors[i].row);
        t.Blank();
    }
    t.Section("VICTORY_LOCATIONS").Int("NUM_VLOCS", static_cast<int>(s.locations.size())).Blank();
    for (std::size_t i = 0; i < s.locations.size(); ++i)
    {
        const VictoryLocation& v = s.locations[i];
        t.Section("VLOC_" + std::to_string(i)).Int("CONTROL", v.holder);
        t.Vector("LOCATION", v.sector.column, 0, v.sector.row).Int("POINT_VALUE", v.points).Blank();
    }
    for (int side = 0; side < 2; ++side)
    {
        t.Section("SUPPORT_LIST_" + std::to_string(side));
        for (int k = 0; k < 9; ++k)
            t.Int("SUPPORT_" + std::to_string(k),
                  s.sides[static_cast<std::size_t>(side)].support[static_cast<std::size_t>(k)]);
        t.Blank();
    }
    t.Section("MISCELLANEOUS");
    t.Int("PURCHASE_POINTS_0", s.sides[0].purchasePoints).Int("PURCHASE_POINTS_1", s.sides[1].purchasePoints);
    if (s.supply.size() == 1)
        t.Int("SUPPLY_STATUS", s.supply[0]);
    else
        t.Int("SUPPLY_STATUS_0", s.supply[0]).Int("SUPPLY_STATUS_1", s.supply[1]);
    t.Int("WEATHER", s.weather).Int("GROUND_CONDITION", s.groundCondition).Blank();
    t.Section("LINKS");
    for (std::size_t i = 0; i < s.links.size(); ++i) t.Text("SCENARIO_" + std::to_string(i), s.links[i]);
    t.Blank();
    if (s.victoryTexts)
    {
        for (int side = 0; side < 2; ++side)
        {
            const std::string who = side == 0 ? "The Allied force" : "The Axis force";
            const std::string texts[5] = {who + " took " + s.name + " with ease.",
                                          who + " took " + s.name + ".", "Neither side held " + s.name + ".",
                                          who + " lost ground at " + s.name + ".",
                                          who + " was routed at " + s.name + "."};
            t.Section("VICTORY_" + std::to_string(side));
            for (int k = 0; k < 5; ++k) t.Text(kVictoryKeys[k], texts[k]);
            t.Blank();
        }
    }
    t.Section("BRIEFING_TEXT").Text("BRIEFING_0", s.briefings[0]).Text("BRIEFING_1", s.briefings[1]).Blank();
    t.Section("END_OF_FILE");
    return t.Str();
}

// Side 0 treats side 1 as its first enemy and side 1 side 0, as in a written custom battle.
std::string CompanionText(const std::vector<std::string>& consoleLines)
{
    KeyedText t;
    t.Section("General").Int("VELKLOAD", 1).Int("VERSION", 1).Blank();
    t.Section("END_STUFF").Int("NUM_ENEMY_ARRAY_LOOPS", 2);
    t.Int("WHICH_SIDE_0", 0).Int("FIRST_ENEMY_SLOT_0", 0).Int("THE_ENEMY_0", 1);
    t.Int("WHICH_SIDE_1", 1).Int("FIRST_ENEMY_SLOT_1", 0).Int("THE_ENEMY_1", 0);
    for (std::size_t i = 0; i < consoleLines.size(); ++i)
        t.Text("CONSOLE" + std::to_string(i), consoleLines[i]);
    t.Blank();
    t.Section("END").Int("FILECHECK", kDemoFileCheck);
    return t.Str();
}

bool WriteText(const fs::path& path, const std::string& text)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

bool WriteDemoScenarios(const std::filesystem::path& root)
{
    if (!WriteText(root / "game/battles/default.ext", CompanionText({}))) return false;
    for (const Scenario& s : Scenarios())
    {
        const fs::path folder = root / s.folder;
        if (!WriteText(folder / (s.name + ".scn"), ScenarioText(s))) return false;
        if (s.companion && !WriteText(folder / (s.name + ".ext"), CompanionText(s.consoleLines)))
            return false;
    }
    return true;
}

std::string DemoScenariosManifest()
{
    std::string m = "scenarios: world " + std::string(kDemoWorldFile) +
                    " named by every scenario (the world file comes with the world data)\n"
                    "GROUP_ID_n and RESERVE_ID_n values are group keys of the side's own group table\n"
                    "sector coordinates are for the 36 x 36 sector map; the sides' territories never touch\n"
                    "game/battles/default.ext: the companion of scenarios without their own\n";
    for (const Scenario& s : Scenarios())
    {
        m += s.folder + "/" + s.name + ".scn: groups";
        for (const Side& side : s.sides)
        {
            m += " [";
            for (std::size_t i = 0; i < side.groups.size(); ++i)
                m += (i ? " " : "") + std::to_string(side.groups[i]);
            m += "]";
        }
        m += s.companion ? ", own .ext" : ", default .ext";
        m += s.victoryTexts ? ", own victory texts" : ", shared victory texts";
        m += s.links[0].empty() ? "" : ", links to " + s.links[0];
        m += "\n";
    }
    return m;
}

}  // namespace demodata
