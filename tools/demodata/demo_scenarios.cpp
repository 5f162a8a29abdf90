#include "demodata/demo_scenarios.h"

#include <algorithm>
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

// A victory location counts for the side holding it only on that side's ground or on nobody's:
// on a side's ground the other side could take it and never score it. So every location's sector
// is left out of both territories, and counts for whichever side holds it.
struct VictoryLocation
{
    Sector sector;
    int points;  // above 2 shows the big flag
};

// A block of sectors, corners included.
struct Block
{
    Sector first, last;
};

struct Side
{
    std::vector<int> groups;   // group keys, one per group built
    std::vector<int> reserve;  // group keys the side may buy
    int purchasePoints;
    std::array<int, 9> support;    // kinds 0-3 artillery, 4 naval, 5-8 air
    std::vector<Block> territory;  // the sectors the side holds
};

struct Scenario
{
    std::string folder;  // relative to the root, '/' separated
    std::string name;
    std::string world = kDemoWorldFile;
    std::array<Side, 2> sides;
    std::vector<VictoryLocation> locations;
    std::vector<int> supply;  // one value: SUPPLY_STATUS for all; two: per side
    int weather = 0;          // 0 clear, 1 rain, 2 light fog, 3 heavy fog, 4 night
    int groundCondition = 0;
    std::array<std::string, 5> links = {"", "", "", "",
                                        ""};  // next scenario by result level, major defeat first
    bool victoryTexts = true;                 // false: the shared victory-text file is used
    std::array<std::string, 2> briefings;
    std::string place;      // where the fight is, as the victory texts name it
    bool companion = true;  // false: the default companion file is used
    std::vector<std::string> consoleLines;
};

// Group keys of the demo tables.
enum : int
{
    kUsRifleSquad = 1000,
    kUsTank = 1001,
    kUsInfantrySquad = 1002,
    kUsMgTeam = 1003,
    kUsAntiTankGun = 1004,
    kGeSquad = 12000,
    kGePak = 12001,
    kGePanzer = 12002,
    kGeGrenadiers = 12003,
    kGeMgTeam = 12004,
};

std::vector<int> Times(int count, int key)
{
    return std::vector<int>(static_cast<std::size_t>(count), key);
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const std::vector<int>& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const std::array<int, 9> kNoSupport{0, 0, 0, 0, 0, 0, 0, 0, 0};

// The two sides stand apart: a claim beside the other side's territory is refused.
const Block kUsWest{{2, 16}, {4, 19}};
const Block kGeEast{{31, 16}, {33, 19}};

// The village world: the crossroads village lies at sector (18, 23) with the church north-east
// of it at (21, 27); the fields south of it are bocage.
// The village held from the south: its front runs through the houses south of the crossroads.
// A sector on the road into the village stands forward of each line, so that the two nearest
// sectors of the sides, from which the computer deploys outwards, face each other on that road.
const std::vector<Block> kVillageSouth{{{12, 1}, {24, 4}}, {{18, 5}, {18, 5}}};
const std::vector<Block> kVillageItself{{{13, 22}, {24, 29}}, {{18, 21}, {18, 21}}};
// A village held against a counter-attack from the north: eight sectors (about 80 units) of
// open ground between the lines, so that the sides deploy out of each other's reach and a
// player has time to give his orders.
const Block kVillageHeld{{13, 19}, {24, 25}};
const Block kVillageNorth{{10, 33}, {26, 35}};

std::vector<Scenario> Battles()
{
    std::vector<Scenario> list;

    Scenario battle;
    battle.folder = "game/battles";
    battle.name = "Crossroads";
    battle.place = "the crossroads";
    battle.sides[0] = {{kUsRifleSquad, kUsTank}, {kUsTank}, 200, {2, 1, 0, 0, 1, 1, 0, 0, 0}, {kUsWest}};
    // Against the Allied tank and squad the machine guns hold the infantry off: each side wins
    // about half the battles the computer plays on both sides.
    battle.sides[1] = {
        {kGeSquad, kGeMgTeam, kGePak, kGePanzer}, {kGeSquad}, 60, {2, 0, 1, 0, 0, 1, 0, 0, 0}, {kGeEast}};
    // The locations lie on nobody's ground just before each side's line, each side's before it: a
    // location cut out of the Axis block left its squads no ground on the crossroads to hold.
    battle.locations = {{{5, 17}, 3}, {{30, 17}, 3}, {{30, 19}, 2}};
    battle.supply = {1, 1};
    // Morning mist: the squads meet at close range, where a beaten one is overrun.
    battle.weather = 2;
    battle.briefings = {
        "Take the crossroads held by an Axis squad, a machine-gun team, an anti-tank gun and a Panzer "
        "IV in the morning mist. Your tank leads.",
        "Hold the crossroads against an Allied squad and its tanks. The mist hides them until they "
        "are close."};
    battle.consoleLines = {"fps off"};
    list.push_back(battle);

    Scenario village;
    village.folder = "game/battles";
    village.name = "Village Church";
    village.place = "the village church";
    village.world = kVillageWorld;
    // Two rifle squads lead: an attack that goes on from one location to the next took the
    // village too often with an infantry squad of twelve.
    village.sides[0] = {{kUsRifleSquad, kUsRifleSquad, kUsMgTeam, kUsTank},
                        {kUsRifleSquad, kUsMgTeam},
                        130,
                        {2, 1, 0, 0, 0, 1, 0, 0, 0},
                        kVillageSouth};
    // Fewer groups than the attacker, so the computer holds the village; a second platoon of
    // grenadiers in reserve lets it hold. Two full squads from the start: now that the Allies
    // score the village and the church when they take them, the Axis needs the men to hold them.
    // A rifle section beside them: now that each round of a burst waits for its aim, the two
    // squads and the gun alone lost the village nineteen times in twenty.
    village.sides[1] = {{kGeGrenadiers, kGeGrenadiers, kGeSquad, kGePak},
                        {kGePanzer, kGeGrenadiers},
                        330,
                        {1, 1, 0, 0, 0, 0, 0, 0, 0},
                        kVillageItself};
    village.locations = {{{18, 2}, 1}, {{18, 23}, 4}, {{21, 27}, 3}};
    // Heavy fog: the attack meets the village at close range, where a squad that breaks is
    // overrun; the defenders' stores are full.
    village.supply = {1, 2};
    village.weather = 3;
    village.briefings = {
        "Cross the hedgerows south of the village, take the crossroads and the church. "
        "Keep your tank away from the anti-tank gun.",
        "Hold the village and its church. The fog and the hedgerows to the south hide the Allied approach."};
    list.push_back(village);

    // The full-size battle: about 140 men a side on the bocage world. Each side's ground reaches the
    // map's edges behind and beside it: a sector beside nobody's ground is frontier, and the
    // computer deploys on the frontier first, so its frontier is the line that faces the enemy
    // alone. The middle of each line stands a sector forward: the two nearest sectors of the sides,
    // from which each deploys outwards, face each other at the middle of the field, not at one end.
    Scenario big;
    big.folder = "game/battles";
    big.name = "Hedgerows";
    big.place = "the bocage crossroads";
    big.world = kBocageWorld;
    big.sides[0] = {Join({Times(10, kUsInfantrySquad), Times(2, kUsMgTeam), Times(2, kUsTank)}),
                    {kUsMgTeam, kUsAntiTankGun},
                    110,
                    {3, 2, 1, 0, 1, 2, 1, 0, 0},
                    {{{0, 0}, {35, 9}}, {{16, 10}, {24, 10}}}};
    // The Axis calls on as much artillery and air support as the Allies, not on naval guns: with
    // less it won two of sixteen 30-minute battles.
    big.sides[1] = {Join({Times(10, kGeGrenadiers), Times(2, kGeMgTeam), {kGePanzer, kGePak}}),
                    {kGeMgTeam, kGeSquad},
                    70,
                    {3, 2, 1, 0, 0, 2, 1, 0, 0},
                    {{{0, 17}, {35, 35}}, {{16, 16}, {24, 16}}}};
    // The hedgerows between the lines, the main road through them and the eastern farm lie within
    // reach of both sides in the battle's time; the crossroads village behind the Axis line and
    // the Allied start village are each side's stake, which the other can take and score too.
    big.locations = {{{10, 9}, 1}, {{18, 20}, 3}, {{13, 14}, 3}, {{19, 13}, 2}, {{28, 10}, 1}};
    big.supply = {2, 1};
    big.briefings = {
        "A whole company against a German company with a Panzer IV and an anti-tank gun: fight up "
        "through the bocage, take the hedgerows between the lines, the main road and the eastern "
        "farm, and keep the Axis out of the village behind you.",
        "Hold the crossroads village and take the hedgerows, the main road and the eastern farm "
        "before the Allies do. The hedgerows are your walls; the Allied armour must not reach the road."};
    list.push_back(big);
    return list;
}

// Three days of one operation; the forces that come through a battle go on to the next.
// Side 0 lists its first force once; later days add reinforcements to the survivors.
std::vector<Scenario> Operation()
{
    std::vector<Scenario> list;
    Scenario first;
    first.folder = "game/operations/River Line";
    first.name = "River Line";
    first.place = "the river line";
    first.sides[0] = {
        {kUsRifleSquad, kUsRifleSquad, kUsTank}, {kUsRifleSquad}, 60, {1, 0, 0, 0, 0, 1, 0, 0, 0}, {kUsWest}};
    // A machine-gun team and a Panzer hold the screen with the squads: with the squads and the gun
    // alone the Allies won every first day.
    first.sides[1] = {{kGeSquad, kGeMgTeam, kGePak, kGePanzer},
                      {kGeSquad, kGeSquad},
                      120,
                      {1, 0, 0, 0, 0, 0, 0, 0, 0},
                      {kGeEast}};
    first.locations = {{{4, 18}, 2}, {{31, 18}, 3}};
    first.supply = {1};
    first.weather = 1;
    first.groundCondition = 1;
    first.links = {"River Line 2", "River Line 2", "River Line 2", "River Line 2", "River Line 2"};
    first.briefings = {
        "First day: push the Axis screen back from the river line. A Panzer backs it: keep your tank "
        "on its flank.",
        "First day: delay the Allied advance at the river line with your squads, the gun and a Panzer."};
    list.push_back(first);

    // The second day leaves out the victory sections and the companion file, so the shared
    // victory texts and the default companion are read.
    Scenario second;
    second.folder = first.folder;
    second.name = "River Line 2";
    second.place = "the village beyond the river";
    second.world = kVillageWorld;
    // The Allies' later days bring a rifle squad more than their machine-gun team or full squad: a
    // force beaten on the first day still fights the second.
    second.sides[0] = {
        {kUsMgTeam, kUsRifleSquad}, {kUsRifleSquad}, 60, {1, 1, 0, 0, 0, 1, 0, 0, 0}, kVillageSouth};
    // The computer's survivors come through too: its later days list reinforcements. The Allies
    // come with the first day's survivors and theirs, twenty to thirty-five men: the defenders
    // are as many, so the day is fought.
    second.sides[1] = {{kGeGrenadiers, kGeMgTeam, kGePak},
                       {kGeGrenadiers},
                       110,
                       {1, 0, 0, 0, 0, 0, 0, 0, 0},
                       kVillageItself};
    second.locations = {{{18, 2}, 1}, {{18, 23}, 3}, {{21, 27}, 2}};
    second.supply = {2, 1};
    second.weather = 2;
    second.links = {"River Line 3", "River Line 3", "River Line 3", "River Line 3", "River Line 3"};
    second.victoryTexts = false;
    second.briefings = {
        "Second day: an MG team and a rifle squad join you. Take the village beyond the river.",
        "Second day: hold the village at all costs. An anti-tank gun and a machine-gun team "
        "join the grenadiers."};
    second.companion = false;
    list.push_back(second);

    Scenario third;
    third.folder = first.folder;
    third.name = "River Line 3";
    third.place = "the village";
    third.world = kVillageWorld;
    third.sides[0] = {
        {kUsInfantrySquad, kUsRifleSquad}, {kUsMgTeam}, 70, {2, 1, 0, 0, 0, 1, 1, 0, 0}, {kVillageHeld}};
    // Thirty to fifty Allied men hold the village by now: the counter-attack brings as many.
    third.sides[1] = {{kGePanzer, kGeGrenadiers, kGeGrenadiers, kGeMgTeam},
                      {kGeSquad, kGeGrenadiers},
                      170,
                      {1, 1, 0, 0, 0, 0, 0, 0, 0},
                      {kVillageNorth}};
    third.locations = {{{18, 23}, 3}, {{21, 27}, 2}, {{18, 33}, 1}};
    third.supply = {2};
    third.weather = 4;
    third.groundCondition = 1;
    third.briefings = {
        "Third day: two fresh squads come up. Hold the village through the night against a "
        "counter-attack from the north led by a Panzer: rifles cannot stop it, so call the "
        "artillery down on it.",
        "Third day: two grenadier squads and a machine-gun team follow your Panzer. Retake the "
        "village from the north before the Allies dig in."};
    list.push_back(third);
    return list;
}

// A campaign: each battle's result leads on; a defeat in the second battle sends the force
// back to fight for the village again.
std::vector<Scenario> Campaign()
{
    std::vector<Scenario> list;
    Scenario first;
    first.folder = "game/campaigns/Village Road";
    first.name = "Village Road";
    first.place = "the village crossroads";
    first.world = kVillageWorld;
    first.sides[0] = {{kUsInfantrySquad, kUsMgTeam, kUsTank},
                      {kUsRifleSquad},
                      60,
                      {2, 1, 0, 0, 0, 1, 0, 0, 0},
                      kVillageSouth};
    // Two grenadier squads hold the village in the morning mist with their stores full: one squad
    // in clear weather was wiped out in every opening battle, and the campaign's later battles
    // were walked over by the Allies' survivors.
    first.sides[1] = {{kGeGrenadiers, kGeGrenadiers, kGePak},
                      {kGeMgTeam, kGeSquad},
                      130,
                      {1, 0, 0, 0, 0, 0, 0, 0, 0},
                      kVillageItself};
    first.locations = {{{18, 2}, 1}, {{18, 23}, 3}, {{21, 27}, 2}};
    first.supply = {1, 2};
    first.weather = 2;
    first.links = {"Village Road 2", "Village Road 2", "Village Road 2", "Village Road 2", "Village Road 2"};
    first.briefings = {"The campaign opens: clear the village at the crossroads.",
                       "The campaign opens: the village must hold until the armour arrives."};
    list.push_back(first);

    Scenario second;
    second.folder = first.folder;
    second.name = "Village Road 2";
    second.place = "the crossroads east of the village";
    // Each later battle brings each side a company's worth whatever it lost before: a force beaten
    // in the first battle still fights the next.
    second.sides[0] = {
        {kUsInfantrySquad, kUsRifleSquad}, {kUsMgTeam}, 70, {1, 1, 0, 0, 1, 1, 0, 0, 0}, {kUsWest}};
    second.sides[1] = {
        {kGeGrenadiers, kGePanzer, kGeMgTeam}, {kGeSquad}, 60, {1, 0, 1, 0, 0, 0, 0, 0, 0}, {kGeEast}};
    second.locations = {{{3, 17}, 2}, {{32, 17}, 3}, {{32, 19}, 2}};
    second.supply = {1, 2};
    second.weather = 1;
    second.links = {"Village Road", "Village Road 3", "Village Road 3", "Village Road 3", "Village Road 3"};
    second.briefings = {"On to the crossroads east of the village, where a Panzer waits.",
                        "Stop the Allied push at the crossroads; your Panzer has the range."};
    list.push_back(second);

    Scenario third;
    third.folder = first.folder;
    third.name = "Village Road 3";
    third.place = "the village in the fog";
    third.world = kVillageWorld;
    third.sides[0] = {{kUsInfantrySquad, kUsRifleSquad, kUsAntiTankGun},
                      {kUsRifleSquad},
                      60,
                      {2, 1, 1, 0, 0, 1, 1, 0, 0},
                      {kVillageHeld}};
    third.sides[1] = {
        {kGeGrenadiers, kGePanzer, kGeMgTeam}, {kGeSquad}, 60, {1, 1, 0, 0, 0, 0, 0, 0, 0}, {kVillageNorth}};
    third.locations = {{{18, 23}, 3}, {{21, 27}, 2}, {{18, 33}, 1}};
    third.supply = {2, 1};
    third.weather = 3;
    third.briefings = {
        "The last battle: two fresh squads and an anti-tank gun join you. Hold the village in the fog "
        "against the grenadiers and their Panzer.",
        "The last chance: break into the village out of the fog."};
    list.push_back(third);
    return list;
}

// The five schools of basic training, named as the training screen names them. The
// computer's men stay where they are: each school is a practice ground.
std::vector<Scenario> Schools()
{
    std::vector<Scenario> list;
    auto school = [&](const char* name, const char* world, Side us, Side them,
                      std::vector<VictoryLocation> flags, const char* briefing)
    {
        Scenario s;
        s.folder = "game/Basic";
        s.name = name;
        s.place = "the training ground";
        s.world = world;
        s.sides = {us, them};
        s.locations = std::move(flags);
        s.supply = {1};
        s.briefings = {briefing, "A training ground: the Axis men stand and wait."};
        list.push_back(s);
    };
    const Block westNear{{8, 16}, {11, 19}}, eastNear{{22, 16}, {25, 19}};
    school("NCO School", kDemoWorldFile, {{kUsInfantrySquad}, {kUsRifleSquad}, 60, kNoSupport, {westNear}},
           {{kGeSquad}, {kGeSquad}, 0, kNoSupport, {eastNear}}, {{{9, 17}, 1}, {{24, 17}, 2}},
           "Lead a squad: select it, give a march order (X) towards the Axis squad, then a fire order (N). "
           "Watch your men take cover.");
    school(
        "Communications School", kDemoWorldFile,
        {{kUsRifleSquad}, {kUsMgTeam}, 70, {3, 2, 1, 0, 1, 2, 1, 0, 0}, {westNear}},
        {{kGeSquad, kGePak}, {kGeSquad}, 0, kNoSupport, {eastNear}}, {{{9, 17}, 1}, {{24, 18}, 2}},
        "Call for support: use the artillery and air buttons, then click on the Axis gun to bring fire down "
        "on it.");
    school(
        "Viewing the Battlefield", kVillageWorld,
        {{kUsRifleSquad, kUsTank}, {kUsMgTeam}, 70, kNoSupport, kVillageSouth},
        {{kGeSquad}, {kGeSquad}, 0, kNoSupport, kVillageItself}, {{{18, 2}, 1}, {{18, 23}, 3}},
        "Look around: move the camera with the arrow keys and the mouse, zoom in on the village and find the "
        "Axis squad hidden there.");
    school("Infantry School", kVillageWorld,
           {{kUsRifleSquad, kUsRifleSquad, kUsMgTeam}, {kUsInfantrySquad}, 110, kNoSupport, kVillageSouth},
           {{kGeSquad, kGeMgTeam}, {kGeSquad}, 0, kNoSupport, kVillageItself},
           {{{18, 2}, 1}, {{18, 23}, 3}, {{21, 27}, 2}},
           "Fire and movement: let the MG team cover while the squads bound from hedge to hedge towards the "
           "village.");
    school("Armor School", kDemoWorldFile, {{kUsTank, kUsTank}, {kUsRifleSquad}, 60, kNoSupport, {westNear}},
           {{kGePanzer, kGePak}, {kGeSquad}, 0, kNoSupport, {eastNear}}, {{{9, 17}, 1}, {{24, 17}, 2}},
           "Tanks: move your two Shermans up together and knock out the Panzer and the anti-tank gun before "
           "they find your flank.");
    return list;
}

std::vector<Scenario> Scenarios()
{
    std::vector<Scenario> list;
    for (auto part : {Battles(), Operation(), Campaign(), Schools()})
        list.insert(list.end(), part.begin(), part.end());
    return list;
}

// The sectors a side claims: its blocks less the victory locations' sectors.
std::vector<Sector> Sectors(const Scenario& s, int side)
{
    std::vector<Sector> sectors;
    for (const Block& b : s.sides[static_cast<std::size_t>(side)].territory)
        for (int c = b.first.column; c <= b.last.column; ++c)
            for (int r = b.first.row; r <= b.last.row; ++r)
                if (std::none_of(s.locations.begin(), s.locations.end(),
                                 [&](const VictoryLocation& v)
                                 { return v.sector.column == c && v.sector.row == r; }))
                    sectors.push_back({c, r});
    return sectors;
}

std::string ScenarioText(const Scenario& s)
{
    static const char* const kVictoryKeys[5] = {"MAJOR_VICTORY", "MINOR_VICTORY", "DRAW", "MINOR_DEFEAT",
                                                "MAJOR_DEFEAT"};
    KeyedText t;
    t.Comment("Scenario file " + s.name).Comment("").Blank();
    t.Section("Environment").Text("WORLDFILE", s.world).Blank();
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
        const std::vector<Sector> sectors = Sectors(s, side);
        t.Section("CONTROL_" + std::to_string(side)).Int("NUM_CONTROL", static_cast<int>(sectors.size()));
        for (std::size_t i = 0; i < sectors.size(); ++i)
            t.Vector("LOCATION_" + std::to_string(i), sectors[i].column, 0, sectors[i].row);
        t.Blank();
    }
    t.Section("VICTORY_LOCATIONS").Int("NUM_VLOCS", static_cast<int>(s.locations.size())).Blank();
    for (std::size_t i = 0; i < s.locations.size(); ++i)
    {
        const VictoryLocation& v = s.locations[i];
        // Nobody's ground: the reader takes the holder from the sector's owner.
        t.Section("VLOC_" + std::to_string(i)).Int("CONTROL", 2);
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
            const std::string& at = s.place;
            const std::string texts[5] = {
                who + " won a clear victory at " + at + ".",
                who + " held the field at " + at + ", at a cost.", "Neither side could claim " + at + ".",
                who + " had to give ground at " + at + ".", who + " was driven from " + at + "."};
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
    std::string m =
        "scenarios: the world each names comes with the world data\n"
        "GROUP_ID_n and RESERVE_ID_n values are group keys of the side's own group table\n"
        "sector coordinates are for the 36 x 36 sector map; the sides' territories never touch\n"
        "game/battles/default.ext: the companion of scenarios without their own\n";
    for (const Scenario& s : Scenarios())
    {
        m += s.folder + "/" + s.name + ".scn on " + s.world + ": groups";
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
