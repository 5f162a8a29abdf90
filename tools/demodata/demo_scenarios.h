#pragma once
// The demo data set's scenarios: the battle "demo" in "game/battles" with its
// companion file, the default companion file that scenarios without their own
// fall back to, and a two-battle operation in "game/operations/demo_op".
// Every group key named is one of the demo group tables' keys for that side.

#include <filesystem>
#include <string>

namespace demodata
{

// The world every demo scenario names. The world file itself is not written here.
inline constexpr const char* kDemoWorldFile = "models\\world\\demo.wld";

// The check number closing every companion file (no reader compares it).
inline constexpr int kDemoFileCheck = 31415;

// Writes the scenario files under root (folders created). False on any write error.
bool WriteDemoScenarios(const std::filesystem::path& root);

// The manifest lines of the scenario files.
std::string DemoScenariosManifest();

}  // namespace demodata
