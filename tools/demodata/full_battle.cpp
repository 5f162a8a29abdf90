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
    out.close();
    return static_cast<bool>(out);
}
}  // namespace

bool WriteFullBattleOn(const fs::path& root, const std::string& world, const std::string& name)
{
    const fs::path battles = root / "game/battles";
    std::string scenario, companion;
    if (!ReadText(battles / "Hedgerows.scn", scenario) || !ReadText(battles / "Hedgerows.ext", companion))
        return false;
    const std::string from = std::string("WORLDFILE = \"") + kBocageWorld + "\"";
    const std::size_t at = scenario.find(from);
    if (at == std::string::npos) return false;
    scenario.replace(at, from.size(), "WORLDFILE = \"" + world + "\"");
    return WriteText(battles / (name + ".scn"), scenario) && WriteText(battles / (name + ".ext"), companion);
}

std::string FullBattleOnTheVillage(const fs::path& root)
{
    return WriteFullBattleOn(root, kVillageWorld, "hedgerows_village") ? "hedgerows_village" : "";
}

}  // namespace demodata
