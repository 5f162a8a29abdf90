/*
 * Sets an existing battle on another world by copying its .scn and .ext files under a new name and
 * swapping the world named in the .scn. The public functions differ only in the source battle, the
 * world it must name and the result's name; WriteBattleOn does the work and needs the source files
 * on disk.
 */
#include "demodata/full_battle.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "demodata/demo_scenarios.h"

namespace demodata
{
namespace fs = std::filesystem;

namespace
{
bool ReadText(const fs::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a write that fails only then still shows in the state
    // returned below.
    out.close();
    return static_cast<bool>(out);
}

// Copies battle `source` (naming `sourceWorld`) as `name`, naming `world` in its place.
bool WriteBattleOn(const fs::path& root, const std::string& source, const char* sourceWorld,
                   const std::string& world, const std::string& name)
{
    const fs::path battles = root / "game/battles";
    std::string scenario, companion;
    if (!ReadText(battles / (source + ".scn"), scenario) || !ReadText(battles / (source + ".ext"), companion))
        return false;
    const std::string from = std::string("WORLDFILE = \"") + sourceWorld + "\"";
    // The match includes spacing and quotes; a source naming another world fails here, before
    // either file is written.
    const std::size_t at = scenario.find(from);
    if (at == std::string::npos) return false;
    scenario.replace(at, from.size(), "WORLDFILE = \"" + world + "\"");
    // The companion is copied unchanged, and only once the scenario has been written.
    return WriteText(battles / (name + ".scn"), scenario) && WriteText(battles / (name + ".ext"), companion);
}
}  // namespace

bool WriteFullBattleOn(const fs::path& root, const std::string& world, const std::string& name)
{
    return WriteBattleOn(root, "Hedgerows", kBocageWorld, world, name);
}

std::string FullBattleOnTheVillage(const fs::path& root)
{
    return WriteFullBattleOn(root, kVillageWorld, "hedgerows_village") ? "hedgerows_village" : "";
}

std::string CrossroadsOnTheVillage(const fs::path& root)
{
    return WriteBattleOn(root, "Crossroads", kDemoWorldFile, kVillageWorld, "crossroads_village")
               ? "crossroads_village"
               : "";
}

}  // namespace demodata
