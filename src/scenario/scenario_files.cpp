/*
 * Turns a scenario file into the state of a battle, and writes the current battle out again in the
 * same form of sections and keys. read_scenario_file is the full path: computer players buy their
 * forces, the slot arrays are emptied, the world is loaded, the groups are built from the roster,
 * the sections are read, and the companion file comes last. read_scenario_world is the short path,
 * with the world and the briefings alone. The readers share one parser that remembers its selected
 * section, so a section must be selected before its keys are looked up. Results land in
 * current_scenario, the slot arrays, the sector map and the globals below.
 */
#include "scenario/scenario_files.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/kit/random.h"
#include "platform/sys/diag.h"
#include "platform/sys/file.h"
#include "platform/sys/path.h"
#include "sai/group_list.h"
#include "sai/map_manager.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_world.h"
#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/saved_forces.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "scenario/victory_locations.h"
#include "util/options.h"
#include "util/parser.h"

console_line_list ConsoleLines;
// Indexed by side, then by enemy slot, both 0-3; the value is the enemy side.
std::int32_t enemy_sides[4][4] = {};
// Set by the mere presence of VELKLOAD in the companion's GENERAL section; the key's value is not
// looked at.
bool unit_model_flag = false;
// The accuracy level of the options less 6: level 6 gives 0, level 4 gives -2.
float accuracy_modifier = 0.0f;
// Path of the world last loaded for a scenario, empty after a failed read_scenario_file.
// write_custom_battle writes it as WORLDFILE.
std::string scenario_world_file;

namespace
{
constexpr const char* kWorldFolder = "models\\world\\";
constexpr const char* kDefaultCompanion = "game\\battles\\default.ext";
constexpr const char* kCustomFolder = "game\\save\\custombattles\\";
constexpr int kFileCheck = 31415;
constexpr int kConsoleKeys = 100;

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && sys::EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// Cuts the roster down to the two players that scenario_roster has room for. Without a roster the
// count stays 0 and both sides stay -1.
scenario_roster RosterOf(const SAI::CPlayerManager* roster)
{
    scenario_roster r;
    if (!roster) return r;
    r.player_count = std::min(roster->GetPlayerCount(), 2);
    for (int p = 0; p < r.player_count; ++p) r.player_side[p] = roster->GetPlayerSide(p);
    return r;
}

// The saved groups of a continued operation or campaign; null otherwise, and
// for a save name that would lead out of the save folder.
full_group* ReadSavedForces()
{
    const AIOptionsC* options = current_options.Get();
    // Only game kinds 1 and 2 carry a force over, and only when a saved game is set.
    if (!options || !options->saved_game || (options->game_kind != 1 && options->game_kind != 2))
        return nullptr;
    if (!sys::IsPlainName(std::string(options->save_name), false, AIOptionsC::kMaxNameLength)) return nullptr;
    return read_group_list(std::string(options->GetSavePath()));
}

// Creates one group per unit of count in each player's group list, in player order, so slots
// follow the roster. The forces must be bought and the slot arrays emptied before this runs. The
// saved list is held for the whole build and released on both ways out.
void BuildGroups(SAI::CPlayerManager* roster)
{
    if (!roster || !current_scenario) return;
    full_group* saved = ReadSavedForces();
    // The men carried over keep their names: the picker gives those to no new man, whichever
    // group is built first.
    for (int side = 0; side < 2; ++side)
    {
        // Collected afresh for each side; with no saved list the side's names are still marked,
        // from an empty list.
        std::vector<std::string> names;
        for (const full_group* g = saved; g; g = g->next_group)
            for (const soldier* s = g->first_soldier; s; s = s->list_next[5])
            {
                // The picker's list is the unit row's class, as for the man built from that row.
                const unit_row* row =
                    Unit_data_base ? Unit_data_base->at(find_unit_row(s->facts.word[soldier_facts::kKey]))
                                   : nullptr;
                if (s->kind == SOLDIER_MAN && row && row->word[unit_row::kClass] == side)
                    names.emplace_back(s->facts.get_name());
            }
        mark_names_used(side, names);
    }
    for (int p = 0; p < roster->GetPlayerCount(); ++p)
    {
        const SAI::GroupList* list = roster->GetPlayerGroups(p);
        if (!list) continue;
        for (int e = 0; e < list->GetSize(); ++e)
        {
            const SAI::GroupListEntry entry = list->GetEntry(e);
            const group_row* row = Group_data_base ? Group_data_base->at(entry.type) : nullptr;
            // An entry whose type has no row in the group table is passed over and takes no slot.
            if (!row) continue;
            for (int c = 0; c < entry.count; ++c)
            {
                const int slot = current_scenario->new_group();
                if (slot < 0)  // the group slots are full
                {
                    // Groups built so far stay in their slots; only the saved list has to be let
                    // go before leaving.
                    release_group_list(saved);
                    return;
                }
                full_group* g = group_slots[static_cast<std::size_t>(slot)];
                g->reset_for_scenario();
                g->slot = slot;
                g->player = p;
                g->side = roster->GetPlayerSide(p);
                // A provisional point on the map's diagonal, different for each slot: slot 0 gives
                // 50, slot 10 gives 100.
                const float d = 50.0f + 5.0f * static_cast<float>(slot);
                g->deploy_point = world_point{d, d, 100.0f};
                // Looked up again for every copy, so an entry with count 3 asks three times for a
                // saved group of the same key.
                full_group* previous = find_saved_group(saved, row->word[group_row::kKey]);
                g->build_from_row(row->word[group_row::kKey], previous, kit::Random);
                // Must follow build_from_row, which is handed this group to build from.
                release_group_list(previous);
            }
        }
    }
    release_group_list(saved);
}

// Reads two triples of side, slot and enemy from the section the caller has selected. Side 0, slot
// 0 and enemy 1 set enemy_sides[0][0] to 1. A triple that lacks a key, or has a side or slot
// outside 0-3, is skipped and the other is still read.
void ReadEnemySides(ParserClass& parser)
{
    for (int i = 0; i < 2; ++i)
    {
        const std::string n = std::to_string(i);
        const ParserValue* side = parser.FindValue("WHICH_SIDE_" + n);
        const ParserValue* slot = parser.FindValue("FIRST_ENEMY_SLOT_" + n);
        const ParserValue* enemy = parser.FindValue("THE_ENEMY_" + n);
        if (!side || !slot || !enemy) continue;
        if (side->integer < 0 || side->integer > 3 || slot->integer < 0 || slot->integer > 3) continue;
        enemy_sides[side->integer][slot->integer] = enemy->integer;
    }
}
}  // namespace

// A line longer than kMaxLength is cut, not refused; false means that the list is full.
bool console_line_list::add(std::string_view line)
{
    if (lines.size() >= kMaxLines) return false;
    lines.emplace_back(line.substr(0, kMaxLength));
    return true;
}

// Accepts a world with or without its folder, in any letter case, and gives the same path for
// both. What remains after the folder must be a plain name, so a value cannot lead elsewhere;
// otherwise the result is empty, which callers treat as no world.
std::string scenario_world_path(std::string_view value)
{
    std::string_view name = value;
    if (StartsWithNoCase(name, kWorldFolder)) name.remove_prefix(std::string_view(kWorldFolder).size());
    if (!sys::IsPlainName(name)) return std::string();
    return std::string(kWorldFolder) + std::string(name);
}

// Needs the sector map already sized to 36 by 36. Territory is claimed first because each victory
// location is then stored with the owner its sector has at that moment.
void read_scenario_territory(ParserClass& parser)
{
    SAI::CMapManager& map = SAI::MapManager();
    for (int side = 0; side < 2; ++side)
    {
        if (!parser.SelectSection("CONTROL_" + std::to_string(side))) continue;
        const ParserValue* count = parser.FindValue("NUM_CONTROL");
        // Capped at 1296, the number of sectors; a missing, zero or negative count reads nothing.
        const int n = count ? std::min(count->integer, 36 * 36) : 0;
        for (int i = 0; i < n; ++i)
        {
            const ParserValue* v = parser.FindValue("LOCATION_" + std::to_string(i));
            // Converting a NaN or an infinity to int is undefined, so such a location is dropped
            // before the casts.
            if (!v || !std::isfinite(v->vector.x) || !std::isfinite(v->vector.z)) continue;
            // The clamp keeps the casts in range while leaving far values off the 0-35 grid: 50
            // becomes 36 and -7 becomes -1, rather than an edge sector.
            map.ClaimSector({static_cast<int>(std::clamp(v->vector.x, -1.0f, 36.0f)),
                             static_cast<int>(std::clamp(v->vector.z, -1.0f, 36.0f)), 1, side},
                            0);
        }
    }
    if (!parser.SelectSection("VICTORY_LOCATIONS")) return;
    const ParserValue* count = parser.FindValue("NUM_VLOCS");
    const int n = count ? std::min(count->integer, victory_location_table::kRecords) : 0;
    for (int i = 0; i < n; ++i)
    {
        if (!parser.SelectSection("VLOC_" + std::to_string(i))) continue;
        const ParserValue* location = parser.FindValue("LOCATION");
        // CONTROL has to be present, but its value is not used: the owner comes from the sector
        // map.
        if (!parser.FindValue("CONTROL") || !location) continue;
        const float fx = location->vector.x, fz = location->vector.z;
        // Written as a negated range so that NaN, which fails every comparison, is rejected too.
        // 35.9 passes and becomes sector 35.
        if (!(fx >= 0.0f && fx < 36.0f && fz >= 0.0f && fz < 36.0f)) continue;
        const int x = static_cast<int>(fx), z = static_cast<int>(fz);
        if (const ParserValue* points = parser.FindValue("POINT_VALUE"))
            map.SetVictoryLocation(x, z, map.GetSectorOwner(x, z), points->integer);
    }
}

// Reads the file beside the scenario with the ending .ext, or the default companion when that one
// is absent or does not parse. Console lines and the model flag are reset first, so nothing of
// them remains from an earlier battle, even on failure.
bool read_scenario_companion(std::string_view scenarioPath)
{
    ConsoleLines.clear();
    unit_model_flag = false;
    std::string path(scenarioPath);
    // The ending is replaced, not added to: "hill.scn" and "hill" both lead to "hill.ext".
    if (path.size() >= 4 && sys::EqualNoCase(std::string_view(path).substr(path.size() - 4), ".scn"))
        path.resize(path.size() - 4);
    path += ".ext";
    ParserClass parser;
    if (!sys::PathExists(path) || !parser.ParseFile(path))
    {
        // Drops whatever a failed parse left behind before the default file is read.
        parser.Clear();
        if (!parser.ParseFile(kDefaultCompanion)) return false;
    }
    if (parser.SelectSection("GENERAL")) unit_model_flag = parser.FindValue("VELKLOAD") != nullptr;
    if (parser.SelectSection("END_STUFF"))
    {
        ReadEnemySides(parser);
        for (int i = 0; i < kConsoleKeys; ++i)
        {
            const ParserValue* v = parser.FindValue("CONSOLE" + std::to_string(i));
            // Keys must run without a gap: after CONSOLE0 and CONSOLE1, a missing CONSOLE2 ends
            // the reading even if CONSOLE3 exists. A key without text is merely skipped.
            if (!v) break;
            if (v->text) ConsoleLines.add(*v->text);
        }
    }
    return true;
}

// False means that there is no name, no parsed file or no loaded world. By then the purchases are
// made and the slot arrays emptied, so the caller cannot go on with the previous battle.
bool read_scenario_file(std::string_view name)
{
    SAI::CPlayerManager* roster = SAI::current_player_manager;
    const bool named = current_scenario && current_options && sys::IsPlainName(name);
    const std::string path = named ? current_options->GetScenarioFolder() + std::string(name) + ".scn" : "";
    if (roster)
    {
        // A computer player restored from an operation's save holds only what
        // survived its last battle; this battle's force, reserve and points are
        // the scenario's, whichever way the battle is set up.
        if (named) roster->LoadForcesOfRestoredComputerPlayers(path);
        // Has to come before BuildGroups, which builds from the players' group lists.
        roster->PurchaseForComputerPlayers();
    }
    scenario::clear_slot_arrays();
    scenario_world_file.clear();
    if (!named)
    {
        sys::DebugOut("read_scenario_file() - no scenario name\n");
        return false;
    }
    SAI::MapManager().Init();
    SAI::MapManager().Resize(36, 36);

    ParserClass parser;
    if (!parser.ParseFile(path)) return false;
    std::string world;
    if (parser.SelectSection("ENVIRONMENT"))
        if (const ParserValue* v = parser.FindValue("WORLDFILE"); v && v->text)
            world = scenario_world_path(*v->text);
    // The world comes before any group or section, so a scenario without one stops here with no
    // units created.
    if (world.empty() || !battle_load_level(world))
    {
        sys::DebugOut("read_scenario_file() - no world for " + path + "\n");
        return false;
    }
    scenario_world_file = world;
    const scenario_roster rosterView = RosterOf(roster);
    current_scenario->read_miscellaneous(parser, rosterView);
    BuildGroups(roster);
    read_scenario_territory(parser);
    if (battle_victory_locations) battle_victory_locations->read(parser);
    current_scenario->read_links(parser);
    // The separate victory texts are read only when the scenario file does not supply the victory
    // sections itself.
    if (!current_scenario->read_victory_sections(parser)) current_scenario->read_victory_texts();
    current_scenario->read_briefings(parser);
    current_scenario->read_support_lists(parser, rosterView);
    parser.Clear();

    // The result is not checked: a battle without any readable companion still starts, with no
    // console lines.
    read_scenario_companion(path);
    accuracy_modifier = static_cast<float>(current_options->accuracy_level) - 6.0f;
    return true;
}

// Builds no groups and leaves the slot arrays and sector map calls to read_scenario_file. A
// missing WORLDFILE key is a failure, but a key whose value is not text skips only the loading,
// and the briefings are still read.
bool read_scenario_world()
{
    if (!current_options || !current_scenario) return false;
    if (!sys::IsPlainName(current_options->scenario_name)) return false;
    ParserClass parser;
    if (!parser.ParseFile(current_options->GetScenarioPath())) return false;
    if (!parser.SelectSection("ENVIRONMENT")) return false;
    const ParserValue* v = parser.FindValue("WORLDFILE");
    if (!v) return false;
    if (v->text)
    {
        const std::string world = scenario_world_path(*v->text);
        if (world.empty() || !battle_load_level(world)) return false;
        scenario_world_file = world;
    }
    current_scenario->read_briefings(parser);
    return true;
}

// The fixed lines keep the custom-battle form ("%s \n", a blank before each
// line end). Beyond it the file carries the battle's real world, the sides'
// territory, the victory locations, supply, weather and support, so it reads
// back into the same battle (the groups come from the roster, as always).
bool write_custom_battle(std::string_view name)
{
    if (!current_scenario || !sys::IsPlainName(name)) return false;
    const std::string path = std::string(kCustomFolder) + std::string(name) + ".scn";
    const scenario& s = *current_scenario;
    std::string text;
    auto line = [&text](const std::string& t) { text += t + " \n"; };
    auto key = [&line](const std::string& k, long long v) { line(k + " = " + std::to_string(v)); };
    // Sectors are written as vectors with a middle 0, because the reader takes x and z: sector 3,
    // 7 becomes <3 0 7>.
    auto vec = [&line](const std::string& k, int x, int z)
    { line(k + " = <" + std::to_string(x) + " 0 " + std::to_string(z) + ">"); };
    line("[General]");
    line("VELKLOAD = 1");
    line("VERSION = 1");
    key("NUMGROUPS", s.group_count);
    key("NUMTEAMS", s.team_count);
    key("NUMUNITS", s.soldier_count);
    text += "\n";
    line("[Environment]");
    line("WORLDFILE = \"" + scenario_world_file + "\"");
    text += "\n";

    const std::vector<SAI::SectorCell> sectors = SAI::MapManager().GetSectors();
    for (int side = 0; side < 2; ++side)
    {
        // Gathered before writing, since NUM_CONTROL precedes the locations and must equal their
        // number.
        std::vector<const SAI::SectorCell*> own;
        for (const SAI::SectorCell& c : sectors)
            if (c.owner == side) own.push_back(&c);
        line("[CONTROL_" + std::to_string(side) + "]");
        key("NUM_CONTROL", static_cast<long long>(own.size()));
        for (std::size_t i = 0; i < own.size(); ++i)
            vec("LOCATION_" + std::to_string(i), own[i]->X, own[i]->Y);
        text += "\n";
    }
    const victory_location_table* table = battle_victory_locations.get();
    // Without a table the section is still written, with a count of 0.
    const int vlocs = table ? table->count : 0;
    line("[VICTORY_LOCATIONS]");
    key("NUM_VLOCS", vlocs);
    for (int i = 0; i < vlocs; ++i)
    {
        const auto& r = table->records[static_cast<std::size_t>(i)];
        line("[VLOC_" + std::to_string(i) + "]");
        // CONTROL makes it a location of the sector map, too; without it only the flag shows.
        if (SAI::MapManager().GetSector(r.sector_x, r.sector_z).points > 0) key("CONTROL", 1);
        vec("LOCATION", r.sector_x, r.sector_z);
        key("POINT_VALUE", r.points);
    }
    text += "\n";
    line("[MISCELLANEOUS]");
    key("SUPPLY_STATUS_0", s.supply_status[0]);
    key("SUPPLY_STATUS_1", s.supply_status[1]);
    key("WEATHER", s.weather);
    for (int side = 0; side < 2; ++side)
    {
        line("[SUPPORT_LIST_" + std::to_string(side) + "]");
        for (int k = 0; k < scenario::kSupportKinds; ++k)
            key("SUPPORT_" + std::to_string(k), s.support_counts[side][k]);
    }
    text += "\n";
    line("[END_STUFF]");
    line("NUM_ENEMY_ARRAY_LOOPS = 2");
    line("WHICH_SIDE_0 = 0");
    line("FIRST_ENEMY_SLOT_0 = 0");
    line("THE_ENEMY_0 = 1");
    line("WHICH_SIDE_1 = 1");
    line("FIRST_ENEMY_SLOT_1 = 0");
    line("THE_ENEMY_1 = 0");
    text += "\n";
    line("[END]");
    text += "FILECHECK = " + std::to_string(kFileCheck) + "\n";
    // The folder has to exist before the file can be written into it.
    sys::MakeFolders(kCustomFolder);
    if (!sys::WriteFileReplacing(path, text.data(), text.size()))
    {
        sys::DebugOut("write_custom_battle() - Unable to open " + path + "\n");
        return false;
    }
    return true;
}
