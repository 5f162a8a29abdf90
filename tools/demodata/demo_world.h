#pragma once
// The demo battlefield's world files: a rolling ground of P x Q patches of
// 180 units, its patch meshes at three levels, per-patch ground textures of
// our own patterns, a terrain-logic grid with a few element kinds, default
// settings and one sun, a hedge, trees, a building and a prop. Same bytes on
// every run.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "demodata/demo_world_layouts.h"

namespace demodata
{

struct DemoWorldOptions
{
    int patchesX = 2, patchesZ = 2;
    int version = 1;  // 1: land textures read at load; 2: streamed
    int textureSizes[3] = {64, 32, 16};
    bool scenery = true;  // settings, lights, hedge, trees, building, prop
    // The first demo world's fields, or the ground plan of another world.
    DemoLayout layout = DemoLayout::Crossroads;
};

// The world files of the play set (under "models\world\") and the patches of each.
inline constexpr const char* kVillageWorldFile = "models\\world\\Village.wld";
inline constexpr const char* kBocageWorldFile = "models\\world\\Bocage.wld";
inline constexpr int kBocagePatches = 8;  // 576 x 576 cells, a full-size battlefield

// The generator's ground height at a sample point (x = 10 i, z = 10 k).
float DemoGroundHeight(int i, int k);
// The element type the generator writes into grid cell (c, r).
std::uint8_t DemoCellType(int column, int row, int width, int height);
// A land texture pixel (RGB565) of patch `index`, level `level`, at (x, y).
std::uint16_t DemoTexel(int index, int level, int x, int y, int size);

std::vector<std::uint8_t> BuildDemoWorld(const DemoWorldOptions& options);
bool WriteDemoWorld(const std::filesystem::path& file, const DemoWorldOptions& options);
// "models/world/Crossroads.wld" (version 1), "models/world/Crossroads II.wld"
// (version 2), the village world (2 x 2 patches), the full-size bocage world
// (8 x 8 patches, streamed), "textures/detail.bmp", "textures/hedge.bmp",
// "textures/stonewall.bmp" and the element table "3D_Elements.txt" in the root.
bool WriteDemoWorlds(const std::filesystem::path& root);

}  // namespace demodata
