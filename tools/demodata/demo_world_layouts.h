#pragma once
// The ground plans of the demo worlds beyond the first: where the hills, the
// roads, the woods, the fields, the hedges and walls, the houses and the trees
// of a world lie. A plan is made by our own code from fixed numbers (no
// random state, no clock), so every run writes the same world.

#include <cstdint>
#include <string>
#include <vector>

namespace demodata
{

// Element rows of the demo element table that the plans write into the grid.
enum DemoElement : std::uint8_t
{
    kOpenGround = 0,
    kRoad = 1,
    kLowWall = 2,
    kBuildingFloor = 3,
    kWoods = 4,
    kHedge = 5,
    kWheatField = 6,
    kOrchard = 7,
};

// A model placed by the world file: a house (buildings chunk) or a prop.
struct PlacedModel
{
    std::string name;  // the file name the loader appends to its folder
    float x = 0, z = 0, heading = 0;
    float halfX = 0, halfZ = 0;  // footprint half sizes, model axes (houses only)
};

// A hedge or a wall: a strip laid through its points.
struct DividerStrip
{
    float thickness = 0.5f, height = 1.0f;
    std::string texture;
    std::vector<std::pair<float, float>> points;  // (x, z)
};

struct TreeSpot
{
    float x = 0, z = 0;
    int kind = 0;  // the tree table's kind, 0-23
};

// A whole plan: heights every 10 units, the element of every 2.5-unit cell
// with its building number (the cell's second byte), and what stands on it.
struct WorldPlan
{
    int samplesX = 0, samplesZ = 0;                // height samples: 18 per patch + 1
    int width = 0, depth = 0;                      // grid cells: 72 per patch
    std::vector<float> heights;                    // samplesX x samplesZ, row by row
    std::vector<std::uint8_t> cells, buildingIds;  // width x depth, row by row
    std::vector<PlacedModel> houses, props;
    std::vector<DividerStrip> dividers;
    std::vector<TreeSpot> trees;

    float Height(int i, int k) const;
    std::uint8_t Cell(int column, int row) const;
};

enum class DemoLayout
{
    Crossroads,  // the first demo world: open fields, a road, a house
    Village,     // a village at a crossroads in bocage country
    Country,     // rolling farmland with villages, woods and hedgerows (full size)
};

// The plan of `layout` on patchesX x patchesZ land patches of 180 units.
WorldPlan MakeWorldPlan(DemoLayout layout, int patchesX, int patchesZ);

// A land texture pixel (RGB565) painted from the plan: grass, fields, roads and woods
// where the grid has them, so that the ground shows what the battle reads.
std::uint16_t PlanTexel(const WorldPlan& plan, int patch, int patchesX, int level, int x, int y, int size);

}  // namespace demodata
