#pragma once
// Reading a battle from its scenario file (".scn") and companion (".ext"),
// writing a custom battle, and the program-wide values those files set.
//
// Names that become paths (scenario names, custom-battle names) must be plain
// names; a world file from a scenario resolves under "models\\world\\" only.
// Errors: false with a debug line; a refused read builds nothing.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ParserClass;

// The scenario's developer-console lines: at most 20 of at most 79 characters.
// Emptied whenever a scenario's companion is read, so an earlier scenario's
// lines never run in a later battle.
struct console_line_list
{
    static constexpr std::size_t kMaxLines = 20;
    static constexpr std::size_t kMaxLength = 79;

    // False (nothing kept) when the list is full; the text is cut to 79 characters.
    bool add(std::string_view line);
    void clear() { lines.clear(); }
    std::vector<std::string> lines;
};
extern console_line_list ConsoleLines;

// enemy_sides[side][slot]: the side that `side` treats as its enemy number `slot`.
extern std::int32_t enemy_sides[4][4];
// VELKLOAD was present in the companion file.
extern bool unit_model_flag;
// The options' accuracy level minus 6.
extern float accuracy_modifier;
// Explosions throw debris (a console switch).
extern std::int32_t ExplosionDebris;
// The world file of the last scenario read ("models\\world\\<name>"), empty when none.
extern std::string scenario_world_file;

// The world path a WORLDFILE value names: "models\\world\\" and the plain name
// (a value already starting with that folder is taken as it is); empty when
// the value is no plain name there.
std::string scenario_world_path(std::string_view value);

// Reads the companion of `scenarioPath` (".scn" replaced by ".ext"), falling
// back to "game\\battles\\default.ext": unit_model_flag, enemy_sides, the
// console lines. False when neither file can be read.
bool read_scenario_companion(std::string_view scenarioPath);

// The sector claims and victory locations of a parsed scenario into the map
// manager (which must be sized already).
void read_scenario_territory(ParserClass& parser);

// Builds the battle from the scenario `name` in the options' scenario folder.
// False when the name is no plain name, the file cannot be parsed or its world
// does not load; the caller then ends the battle.
bool read_scenario_file(std::string_view name);
// World and briefing only, for the screens before a battle. False without a world.
bool read_scenario_world();
// "game\\save\\custombattles\\" + name + ".scn". False for a name that is no
// plain name, without a scenario, or when the file cannot be written.
bool write_custom_battle(std::string_view name);
