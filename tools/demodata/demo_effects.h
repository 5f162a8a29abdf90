#pragma once
// The battlefield effects' textures, made by our own code: every frame of the
// dirt kick-ups, explosions and their smoke, smoke and fire particles, tracers,
// muzzle flashes, craters, unit markers, order arrows and blood marks, each a flat colour with a round soft
// mask (textures/effects, names as the effects read them). Same bytes on every run.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace demodata
{

// Every texture file the effects read (relative to the root), masks included.
std::vector<std::string> DemoEffectTextureFiles();
bool WriteDemoEffects(const std::filesystem::path& root);

}  // namespace demodata
