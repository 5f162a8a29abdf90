#pragma once
// The demo battlefield's scenery assets, made by our own code: a house and a
// crate (textured boxes), a tree kind ("Oak") at five levels of crossed quads,
// the four world-edge skirt pieces, the sky textures with a cloud mask, and a
// few test models (two atomics with a "2000" tag, two materials in the order
// m1, m0, m1). Models face +Z with Y up. Same bytes on every run.

#include <filesystem>
#include <string>

#include "platform/kit/types.h"

namespace kit
{
class Clump;
}

namespace demodata
{
// Builders (the caller destroys with kit::ClumpDestroy).
// One atomic: a box from lo to hi with one textured material.
kit::Clump* MakeSceneryBox(kit::V3 lo, kit::V3 hi, const std::string& texture);
// Two atomics, each a unit box: the first at the origin, the second at (0, 0, 4)
// on a frame whose user data holds `tag` (empty: no user data at all).
kit::Clump* MakeTaggedPair(const std::string& tag);
// A destructible house of six atomics on frames tagged "3", "12", "27", "31",
// "45" and none: four walls (front, right, back, left as the tags' decades
// say), a floor slab and the roof last. `scale` sizes the whole house.
kit::Clump* MakeTaggedHouse(float scale);
// One atomic, three triangles with materials 1, 0, 1 ("matA", "matB"); with or without texture coordinates.
kit::Clump* MakeTwoMaterialModel(bool texCoords);
// The oak at `level` (0 farthest .. 4 nearest): MakeDemoTreeKind (0, level).
kit::Clump* MakeDemoTree(int level);
// Skirt piece 1..4 in the x-y plane (drawn turned): 1 the flat ground around and under
// the land, 2..4 low hills on three sides.
kit::Clump* MakeSkirtPiece(int part);
// How far the skirt's flat piece lies below height 0 (world y, its model -z): it lies
// under the land too, so below the lowest ground of every demo world (-3.5).
inline constexpr float kSkirtDepth = 10.0f;

// The houses of the demo worlds, each a destructible building: four walls tagged as the
// cut-away code reads them (front 3, right 12, back 27, left 31), a floor (45), a roof and,
// for the church, a tower. Stage 0 is whole; stage 1 has lost half its roof; stage 2 is a
// roofless ruin of broken walls.
enum class HouseStyle
{
    Cottage,    // house01: plastered walls, tiled gable roof
    Barn,       // house02: planked walls, slate roof
    Townhouse,  // house03: two storeys of stone
    Church,     // church: nave and tower
};
kit::Clump* MakeDemoHouse(HouseStyle style, int stage);
// A farm cart: its bed, two wheels and shafts.
kit::Clump* MakeDemoCart();
// Tree kind `kind` of the tree table (0 Oak, 3 Maple, 5 Apple, 7 Fir, 13 Bush_A) at `level`
// (0 farthest, fewest panels .. 4 nearest, most): shaped crossed panels (a trunk and a crown
// whose outline is in the geometry, not in a mask).
kit::Clump* MakeDemoTreeKind(int kind, int level);
// Writes models\Buildings\house01.dff, house02.dff, house03.dff, church.dff with their
// damage stages ("d1", "d2"), models\brolts_objects\crate.dff and cart.dff, the trees
// Oak, Maple, Apple, Fir and Bush_A at levels 0..4, models\World\world_skirt1..4.dff and their textures,
// and the sky textures (textures\Sky7.bmp with sky7Mask.bmp, SkyBG_Standardblue2.bmp,
// Horizon2.bmp). False on any write error.
bool WriteDemoScenery(const std::filesystem::path& root);
}  // namespace demodata
