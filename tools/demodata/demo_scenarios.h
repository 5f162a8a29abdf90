#pragma once
// The demo data set's scenarios, one set for every game kind: the battles
// "Crossroads", "Village Church" and the full-size "Hedgerows" in "game/battles"; the
// three-day operation "game/operations/River Line"; the three-battle campaign
// "game/campaigns/Village Road"; and the five schools of basic training in
// "game/Basic", named as the training screen names them. Also the default
// companion file that scenarios without their own fall back to. Every group
// key named is one of the demo group tables' keys for that side.

#include <filesystem>
#include <string>

namespace demodata
{

// The worlds the scenarios name. The world files themselves are not written here.
inline constexpr const char* kDemoWorldFile = "models\\world\\Crossroads.wld";
inline constexpr const char* kVillageWorld = "models\\world\\Village.wld";
inline constexpr const char* kBocageWorld = "models\\world\\Bocage.wld";

// The check number closing every companion file (no reader compares it).
inline constexpr int kDemoFileCheck = 31415;

// Writes the scenario files under root (folders created). False on any write error.
bool WriteDemoScenarios(const std::filesystem::path& root);

// The manifest lines of the scenario files.
std::string DemoScenariosManifest();

}  // namespace demodata
