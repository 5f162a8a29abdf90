/*
 * Keeps the units of a battle in global slot arrays and reads a scenario's settings and texts from
 * its parsed file. The new_ methods put each object into the lowest free slot and raise the
 * scenario's count; groups, teams and soldiers are also linked into lists. The get_ functions look
 * slots up within the counts of current_scenario. The arrays are shared by all scenario objects
 * while counts and lists belong to one, so clearing, resetting and deleting have to keep the two
 * in step.
 */
#include "scenario/scenario.h"

#include <algorithm>
#include <string>

#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/saved_forces.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "sim/line_of_sight.h"
#include "sim/vehicle.h"
#include "util/options.h"
#include "util/parser.h"

const HB_Util::ClassDescriptor scenario::ClassInfo{&HB_Util::Object::ClassInfo, "scenario"};

std::array<full_group*, kGroupSlots> group_slots{};
std::array<team*, kTeamSlots> team_slots{};
std::array<soldier*, kSoldierSlots> soldier_slots{};
std::array<vehicle*, kVehicleSlots> vehicle_slots{};
std::array<weapon_instance*, kWeaponSlots> weapon_slots{};

HB_Util::RefPtr<scenario> current_scenario;

namespace
{
// Raised whenever the whole soldier array is emptied, so code that keeps soldier pointers can
// compare a remembered value and notice that they are stale. Adding a soldier does not raise it.
std::uint32_t soldierSlotsGeneration = 0;

// The part of the object's own record that GetMemorySize adds.
constexpr int kRecordBytes = 4344;

template <class T, std::size_t N>
int first_free(const std::array<T*, N>& slots)
{
    for (std::size_t i = 0; i < N; ++i)
    {
        if (!slots[i]) return static_cast<int>(i);
    }
    return -1;
}

// The count can serve as the bound because slots fill from the bottom: three creations from an
// empty start take slots 0, 1 and 2 and leave a count of 3.
template <class T, std::size_t N>
T* entry_if_valid(const std::array<T*, N>& slots, int slot, std::int32_t count)
{
    if (slot < 0 || slot >= count || slot >= static_cast<int>(N)) return nullptr;
    return slots[static_cast<std::size_t>(slot)];
}

// Clears an array entry that still points at `object`.
template <class T, std::size_t N>
void forget(std::array<T*, N>& slots, const T* object)
{
    for (T*& e : slots)
    {
        if (e == object) e = nullptr;
    }
}

// Bounds every loop over players, whatever the roster says: a count of 5 gives 2 and a negative
// one gives 0.
int used_players(const scenario_roster& roster)
{
    return std::clamp(roster.player_count, 0, 2);
}

// The order fixes where each text is stored: key k of side s goes to texts[5 + 5 * s + k], so DRAW
// of side 1 lands in texts[12].
const char* const kVictoryKeys[5] = {"MAJOR_VICTORY", "MINOR_VICTORY", "DRAW", "MINOR_DEFEAT",
                                     "MAJOR_DEFEAT"};
}  // namespace

std::uint32_t soldier_slots_generation()
{
    return soldierSlotsGeneration;
}

int scenario::Register()
{
    return HB_Util::RegisterClass<scenario>();
}

scenario::scenario() = default;

// Deletes the groups and teams still in this scenario's lists. Each one is first taken out of the
// global array, which would otherwise keep a pointer to freed memory. After delete_battle_units
// both lists are already empty.
scenario::~scenario()
{
    while (first_group)
    {
        full_group* g = first_group;
        first_group = g->next_group;
        forget(group_slots, g);
        delete g;
    }
    while (first_team)
    {
        team* t = first_team;
        first_team = t->next_team;
        forget(team_slots, t);
        delete t;
    }
    // A scenario read from a saved-forces file or made for one never built
    // vehicles: it must not take the battle's records with it.
    if (owns_vehicle_records)
    {
        // This empties the whole global array, not only the records that this scenario created.
        for (vehicle*& v : vehicle_slots)
        {
            delete v;
            v = nullptr;
        }
    }
    // Copies made after the battle belong to nobody else.
    release_group_list(result_list);
    result_list = nullptr;
}

int scenario::GetMemorySize() const
{
    return HB_Util::Object::GetMemorySize() + kRecordBytes;
}

// Only drops the list heads and counts and frees nothing. Units still linked here must be deleted
// before, or they can no longer be reached through the lists.
void scenario::set_defaults()
{
    selected_soldier = selected_team = -2;
    selected_group = 0;
    selection_level = 2;
    sight_height[0] = 0.67f;
    sight_height[1] = 1.5f;
    sight_height[2] = 2.0f;
    sight_height[3] = 3.0f;
    side_count = 2;
    team_count = group_count = soldier_count = weapon_count = vehicle_count = 0;
    first_group = nullptr;
    first_team = nullptr;
    first_soldier = nullptr;
}

const HB_Util::String& scenario::get_text(int index) const
{
    // Static, so the reference returned for an index out of range stays valid after the call.
    static const HB_Util::String kEmpty;
    return (index >= 0 && index < kTextCount) ? texts[index] : kEmpty;
}

// Later steps override earlier ones: the default 1, then SUPPLY_STATUS for all players, then
// SUPPLY_STATUS_0 and SUPPLY_STATUS_1 for one each. With SUPPLY_STATUS = 2 and SUPPLY_STATUS_1 = 0
// the players end with 2 and 0. The default is set before the parser is checked, so it holds even
// when no file is loaded.
bool scenario::read_miscellaneous(ParserClass& parser, const scenario_roster& roster)
{
    const int players = used_players(roster);
    for (int i = 0; i < players; ++i) supply_status[i] = 1;
    if (!parser.IsLoaded()) return false;
    parser.SelectSection("MISCELLANEOUS");
    if (const ParserValue* v = parser.FindValue("SUPPLY_STATUS"))
    {
        for (int i = 0; i < players; ++i) supply_status[i] = v->integer;
    }
    for (int i = 0; i < players; ++i)
    {
        if (const ParserValue* v = parser.FindValue("SUPPLY_STATUS_" + std::to_string(i)))
            supply_status[i] = v->integer;
    }
    if (const ParserValue* v = parser.FindValue("WEATHER"))
    {
        weather = v->integer;
        // The range check guards the table lookup; a weather outside the table leaves
        // weather_sight_cost as it was.
        if (weather >= 0 && weather < static_cast<int>(weather_sight_penalty.size()))
            weather_sight_cost = weather_sight_penalty[static_cast<std::size_t>(weather)];
    }
    return true;
}

// Links are optional: a file without the section, or without some of the keys, leaves those texts
// empty and still counts as read.
bool scenario::read_links(ParserClass& parser)
{
    for (int i = 0; i < 5; ++i) texts[i].clear();
    if (!parser.IsLoaded() || !parser.SelectSection("LINKS")) return true;
    for (int i = 0; i < 5; ++i)
    {
        const ParserValue* v = parser.FindValue("SCENARIO_" + std::to_string(i));
        if (v && v->text) texts[i] = *v->text;
    }
    return true;
}

bool scenario::read_victory_from(ParserClass& parser)
{
    if (!parser.IsLoaded() || !parser.SelectSection("VICTORY_0")) return false;
    // Collected here first, so that a missing key returns false with the former victory texts
    // intact instead of half replaced.
    HB_Util::String found[10];
    for (int side = 0; side < 2; ++side)
    {
        if (side == 1) parser.SelectSection("VICTORY_1");
        for (int k = 0; k < 5; ++k)
        {
            const ParserValue* v = parser.FindValue(kVictoryKeys[k]);
            if (!v || !v->text) return false;
            found[side * 5 + k] = *v->text;
        }
    }
    for (int i = 0; i < 10; ++i) texts[5 + i] = found[i];
    return true;
}

bool scenario::read_victory_sections(ParserClass& parser)
{
    return read_victory_from(parser);
}

// Reads the same two sections as a scenario file, but from the common base file. On failure the
// texts stay as they were.
bool scenario::read_victory_texts()
{
    ParserClass parser;
    if (!parser.ParseFile("Data\\Base\\VictoryText.txt")) return false;
    return read_victory_from(parser);
}

// Both briefings are found before either is stored, so the result is two texts or none. The old
// ones are cleared at once and do not survive a failure.
bool scenario::read_briefings(ParserClass& parser)
{
    texts[15].clear();
    texts[16].clear();
    if (!parser.IsLoaded() || !parser.SelectSection("BRIEFING_TEXT")) return false;
    const ParserValue* first = parser.FindValue("BRIEFING_0");
    if (!first || !first->text) return false;
    const ParserValue* second = parser.FindValue("BRIEFING_1");
    if (!second || !second->text) return false;
    texts[15] = first->text->substr(0, kBriefingLength);
    texts[16] = second->text->substr(0, kBriefingLength);
    return true;
}

// The section follows the player's side but the counts are stored by player: player 0 on side 1
// reads SUPPORT_LIST_1 into support_counts[0]. A missing key counts as 0. A player on neither
// side, or a parser without a file, leaves that player's counts unchanged.
bool scenario::read_support_lists(ParserClass& parser, const scenario_roster& roster)
{
    const int players = used_players(roster);
    for (int i = 0; i < players; ++i)
    {
        const int side = roster.player_side[i];
        if (!parser.IsLoaded() || (side != 0 && side != 1)) continue;
        parser.SelectSection(side == 0 ? "SUPPORT_LIST_0" : "SUPPORT_LIST_1");
        for (int k = 0; k < kSupportKinds; ++k)
        {
            const ParserValue* v = parser.FindValue("SUPPORT_" + std::to_string(k));
            // A negative count would make a strike kind unlimited.
            support_counts[i][k] = v ? std::max<std::int32_t>(v->integer, 0) : 0;
        }
    }
    return true;
}

void scenario::build_side_list(int side)
{
    if (side < 0 || side >= 4) return;
    soldier_list& list = side_soldier_lists[side];
    // Cleared first so that building the list again does not enter the same soldiers twice.
    list.clear(side);
    for (soldier* s = first_soldier; s; s = s->list_next[6])
    {
        if (s->side == side) list.append(s);
    }
}

// Forgets the pointers without deleting the objects, and leaves the counts and list heads alone.
// delete_battle_units is the one that frees units, and set_defaults resets the counts.
void scenario::clear_slot_arrays()
{
    ++soldierSlotsGeneration;
    group_slots.fill(nullptr);
    team_slots.fill(nullptr);
    soldier_slots.fill(nullptr);
    vehicle_slots.fill(nullptr);
    weapon_slots.fill(nullptr);
}

// Returns the new slot, or -1 with nothing changed when the array is full. The group goes to the
// end of the list, so the list keeps the order of creation even if a lower slot is used again.
int scenario::new_group()
{
    const int index = first_free(group_slots);
    if (index < 0) return -1;
    full_group* g = new full_group();
    group_slots[static_cast<std::size_t>(index)] = g;
    if (!first_group)
        first_group = g;
    else
    {
        full_group* last = first_group;
        while (last->next_group) last = last->next_group;
        last->next_group = g;
    }
    g->slot = index;
    // A negative count is taken as none, so the first group makes it 1.
    group_count = std::max(group_count, 0) + 1;
    return index;
}

int scenario::new_team()
{
    const int index = first_free(team_slots);
    if (index < 0) return -1;
    team* t = new team();
    team_slots[static_cast<std::size_t>(index)] = t;
    if (!first_team)
        first_team = t;
    else
    {
        team* last = first_team;
        while (last->next_team) last = last->next_team;
        last->next_team = t;
    }
    t->reset(index);
    team_count = std::max(team_count, 0) + 1;
    return index;
}

// Every refusal comes before the first allocation, so -1 means that neither the array, the list
// nor the count has changed.
int scenario::new_soldier(std::int32_t unit_key, bool vehicle_flag)
{
    const unit_table* units = Unit_data_base.get();
    if (!units) return -1;
    // A key without a row creates nothing: its row would be read out of bounds.
    const int row = vehicle_flag ? find_vehicle_row(unit_key) : find_unit_row(unit_key);
    if (row < 0) return -1;
    // Guns and vehicles have no row of their own in the unit table. They start from a copy of row
    // 0, so the table must hold at least one row for them too.
    const int unitRow = vehicle_flag ? 0 : row;
    if (unitRow >= units->count) return -1;
    const int index = first_free(soldier_slots);
    if (index < 0) return -1;

    soldier* s = new soldier();
    soldier_slots[static_cast<std::size_t>(index)] = s;
    s->list_next[6] = nullptr;
    if (!first_soldier)
        first_soldier = s;
    else
    {
        soldier* last = first_soldier;
        while (last->list_next[6]) last = last->list_next[6];
        last->list_next[6] = s;
    }
    s->slot = index;
    s->unit_row_copy = units->rows[static_cast<std::size_t>(unitRow)];
    s->facts = units->facts[static_cast<std::size_t>(unitRow)];
    // Replaces the copied values with the soldier's own. For a gun or vehicle this row is an index
    // into the vehicle table, not the unit table, so readers must look at the kind first.
    s->facts.word[soldier_facts::kUnitClass] = row;
    s->facts.word[soldier_facts::kKey] = unit_key;
    if (vehicle_flag)
    {
        const vehicle_row* v = Vehicle_data_base->at(row);
        // Classes below 4 become vehicles and the rest guns: class 3 is a vehicle, class 4 a gun.
        s->kind = v->word[vehicle_row::kVehicleClass] < 4 ? SOLDIER_VEHICLE : SOLDIER_GUN;
    }
    else
    {
        // The key alone decides: 11999 gives 0 and 12000 gives 1.
        s->facts.word[soldier_facts::kNationality] = unit_key >= 12000 ? 1 : 0;
        s->kind = SOLDIER_MAN;
    }
    soldier_count = std::max(soldier_count, 0) + 1;
    return index;
}

int scenario::new_vehicle()
{
    const int index = first_free(vehicle_slots);
    if (index < 0) return -1;
    vehicle_slots[static_cast<std::size_t>(index)] = new vehicle();
    // From here on this scenario's destructor deletes the vehicle records; without the flag they
    // would outlive it.
    owns_vehicle_records = true;
    vehicle_count = std::max(vehicle_count, 0) + 1;
    return index;
}

int scenario::new_weapon_instance()
{
    const int index = first_free(weapon_slots);
    if (index < 0) return -1;
    weapon_instance* w = new weapon_instance();
    w->owner_slot = -1;
    weapon_slots[static_cast<std::size_t>(index)] = w;
    weapon_count = std::max(weapon_count, 0) + 1;
    return index;
}

// Frees soldiers, teams, groups and weapon instances through the arrays, not the lists, so an
// object without a slot is not reached. Vehicle records stay for the destructor, and the groups in
// result_list are not touched.
void scenario::delete_battle_units()
{
    ++soldierSlotsGeneration;
    // Entries are nulled as their objects go, so nothing scans freed memory.
    for (soldier*& s : soldier_slots)
    {
        delete s;
        s = nullptr;
    }
    for (team*& t : team_slots)
    {
        delete t;
        t = nullptr;
    }
    for (full_group*& g : group_slots)
    {
        delete g;
        g = nullptr;
    }
    for (weapon_instance*& w : weapon_slots)
    {
        delete w;
        w = nullptr;
    }
    soldier_count = team_count = group_count = weapon_count = 0;
    // The lists, the cursors and the side lists pointed at objects that are now freed, so all of
    // them are reset together with the counts.
    first_soldier = soldier_cursor = nullptr;
    first_team = team_cursor = nullptr;
    first_group = nullptr;
    for (soldier_list& l : side_soldier_lists) l.head = nullptr;
}

// Gives null without a current scenario, for a slot outside its count and for an empty slot, so
// callers need a single null check. The other get_ functions work the same way.
full_group* get_group(int slot)
{
    return current_scenario ? entry_if_valid(group_slots, slot, current_scenario->group_count) : nullptr;
}

team* get_team(int slot)
{
    return current_scenario ? entry_if_valid(team_slots, slot, current_scenario->team_count) : nullptr;
}

soldier* get_soldier(int slot)
{
    return current_scenario ? entry_if_valid(soldier_slots, slot, current_scenario->soldier_count) : nullptr;
}

vehicle* get_vehicle_record(int slot)
{
    return current_scenario ? entry_if_valid(vehicle_slots, slot, current_scenario->vehicle_count) : nullptr;
}

weapon_instance* get_weapon_instance(int slot)
{
    return current_scenario ? entry_if_valid(weapon_slots, slot, current_scenario->weapon_count) : nullptr;
}

// Status 0 gives 1000 and status 2 gives 600. Any other status gives 900, the same as a missing
// scenario or an unknown side, so the default status 1 also yields 900.
int supply_factor_of_side(int side)
{
    if (!current_scenario || (side != 0 && side != 1)) return 900;
    switch (current_scenario->supply_status[side])
    {
        case 0:
            return 1000;
        case 2:
            return 600;
        default:
            return 900;
    }
}

// Parses the chosen scenario file with a parser of its own and stores nothing, so it can run
// before a battle is set up. It checks only for the entries named here.
bool check_scenario_file()
{
    if (!current_options) return false;
    ParserClass parser;
    if (!parser.ParseFile(current_options->GetScenarioPath())) return false;
    if (!parser.SelectSection("ENVIRONMENT")) return false;
    const ParserValue* world = parser.FindValue("WORLDFILE");
    if (!world || !world->text) return false;
    for (const char* section : {"CONTROL_0", "CONTROL_1"})
    {
        if (!parser.SelectSection(section)) return false;
        const ParserValue* n = parser.FindValue("NUM_CONTROL");
        // Each side needs a positive count and at least its first location; the locations after
        // LOCATION_0 are not compared with the count.
        if (!n || n->integer <= 0 || !parser.FindValue("LOCATION_0")) return false;
    }
    // Only the presence of NUM_VLOCS is tested, so a value of 0 passes.
    return parser.SelectSection("VICTORY_LOCATIONS") && parser.FindValue("NUM_VLOCS");
}
