#pragma once
// The full-size battle's forces ("Hedgerows": 14 groups a side, about 140
// men each, with tanks, guns and MG teams) set on another world, for a
// battle of that size on a world whose cover map is at hand.

#include <filesystem>
#include <string>

namespace demodata
{

// Writes game/battles/<name>.scn and .ext under root: copies of the demo data's
// hedgerows files (written before) naming `world` in place of its world file.
// False when they cannot be read or written.
bool WriteFullBattleOn(const std::filesystem::path& root, const std::string& world, const std::string& name);

// The full-size battle's forces on the village world, written as
// "hedgerows_village" under root; its name, or empty when it cannot be written.
std::string FullBattleOnTheVillage(const std::filesystem::path& root);

// The demo battle "Crossroads" (its deployment zones and locations at the two
// ends of the map) set on the village world, written as "crossroads_village"
// under root; its name, or empty when it cannot be written.
std::string CrossroadsOnTheVillage(const std::filesystem::path& root);

}  // namespace demodata
