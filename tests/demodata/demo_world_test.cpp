// The generator's world files load headless: the play set's 2 x 2 worlds, its
// full-size bocage world, and an 8 x 8 world written into the test's own folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "demodata/demo_world.h"
#include "demodata/demo_world_layouts.h"
#include "env/world/divider.h"
#include "env/world/height_field.h"
#include "env/world/land_system.h"
#include "env/world/scenery_objects.h"
#include "env/world/terrain_logic_grid.h"
#include "env/world/tree_placements.h"
#include "env/world/vecmath.h"
#include "env/world/world_file.h"
#include "generate.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "view/clump_mesh.h"
#include "view/environment.h"
#include "view/skirt.h"
#include "view/trees.h"

namespace
{

struct Headless
{
    Headless() { InitEnvironmentHeadless(); }
    ~Headless() { ShutdownEnvironmentSystem(); }
    EnvironmentObjects Objects() const
    {
        EnvironmentObjects o;
        GetEnvironmentObjects(o);
        return o;
    }
};

TEST(DemoWorldFiles, PlaySetWorldsLoadHeadless)
{
    hbtest::TempWorkDir dir;
    ASSERT_TRUE(demotest::Generate(dir.Path()));
    const std::int32_t savedVersion = WorldFileVersion;
    hbtest::OnExit restore([savedVersion] { WorldFileVersion = savedVersion; });
    Headless env;
    for (const char* path : {"models\\world\\Crossroads.wld", "models\\world\\Crossroads II.wld"})
    {
        ASSERT_TRUE(LoadEnvironment(path)) << path;
        LandSystemClass& land = *env.Objects().land;
        ASSERT_TRUE(land.Loaded());
        EXPECT_EQ(land.CountX() * land.CountZ(), 4);
        float h;
        land.heightField->GetHeight(120, 240, h);
        EXPECT_NEAR(h, demodata::DemoGroundHeight(12, 24), 1e-4f);
        // The element table the grid reads from the working folder.
        EXPECT_STREQ(env.Objects().logicGrid->Element(1).name, "Road");
    }
}

TEST(DemoWorldFiles, FullSizeWorldLoadsHeadless)
{
    hbtest::TempWorkDir dir;
    demodata::DemoWorldOptions o;
    o.patchesX = o.patchesZ = 8;
    o.version = 2;
    ASSERT_TRUE(demodata::WriteDemoWorld(dir.Path() / "models" / "world" / "big.wld", o));
    const std::int32_t savedVersion = WorldFileVersion;
    hbtest::OnExit restore([savedVersion] { WorldFileVersion = savedVersion; });
    Headless env;
    ASSERT_TRUE(LoadEnvironment("models\\world\\big.wld"));
    const EnvironmentObjects objects = env.Objects();
    EXPECT_EQ(objects.land->CountX(), 8);
    EXPECT_EQ(objects.land->heightField->CountX(), 145);
    EXPECT_EQ(objects.logicGrid->Width(), 576);
    EXPECT_EQ(objects.logicGrid->Height(), 576);
    EXPECT_EQ(objects.logicGrid->GetElementType(300, 288), 1);  // the road across the middle
    ASSERT_TRUE(FindAllAgainstLine({1000, 300, 1300}, {1000, -300, 1300}, 1));
    float h;
    objects.land->heightField->GetHeight(1000, 1300, h);
    EXPECT_NEAR(HitList.entries[0].y, h, 1e-3f);
}

// The world-edge skirt's flat ground spreads under the land as well as around it, and is
// drawn after the land: on every world of the data set it lies, as the skirt draws it,
// below the lowest ground, or it would cover the land lower than itself.
TEST(DemoWorldFiles, TheSkirtsFlatGroundLiesBelowTheLandOfEveryWorld)
{
    hbtest::TempWorkDir dir;
    ASSERT_TRUE(demotest::Generate(dir.Path()));
    const std::int32_t savedVersion = WorldFileVersion;
    hbtest::OnExit restore([savedVersion] { WorldFileVersion = savedVersion; });
    Headless env;
    SkirtClass skirt;
    const ClumpMesh* plane = skirt.Mesh(1);
    ASSERT_NE(plane, nullptr);
    ASSERT_FALSE(plane->vertices.empty());
    gfx::Matrix4 turn;
    MatrixRotationX(turn, 1.5707963267948966f);
    float top = -1e30f;
    for (const ClumpMeshVertex& v : plane->vertices)
        top = std::max(top, v.x * turn.m[0][1] + v.y * turn.m[1][1] + v.z * turn.m[2][1]);
    std::vector<std::string> worlds;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path() / "models" / "world"))
        if (e.path().extension() == ".wld") worlds.push_back(e.path().filename().string());
    std::sort(worlds.begin(), worlds.end());
    ASSERT_GE(worlds.size(), 4u);
    for (const std::string& name : worlds)
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(LoadEnvironment("models\\world\\" + name));
        const HeightField& field = *env.Objects().land->heightField;
        ASSERT_FALSE(field.Empty());
        float lowest = 1e30f;
        for (std::int32_t k = 0; k < field.CountZ(); ++k)
            for (std::int32_t i = 0; i < field.CountX(); ++i)
                lowest = std::min(lowest, *field.GetSample(i, k));
        // By a unit at least: the depth buffer tells nearer ground apart.
        EXPECT_LT(top + 1.0f, lowest) << "the skirt at " << top;
    }
}

// The village and the bocage: every house stands on floor cells that carry its number (so the
// battle finds its cells to damage), the roads, hedges and woods are in the grid, and hedges
// and trees stand in the world.
TEST(DemoWorldFiles, VillageAndBocageWorldsCarryTheirHousesHedgesAndWoods)
{
    hbtest::TempWorkDir dir;
    ASSERT_TRUE(demotest::Generate(dir.Path()));
    const std::int32_t savedVersion = WorldFileVersion;
    hbtest::OnExit restore([savedVersion] { WorldFileVersion = savedVersion; });
    Headless env;
    const struct
    {
        const char* file;
        int cells;
        int minHouses;
    } worlds[] = {{"models\\world\\Village.wld", 144, 9}, {"models\\world\\Bocage.wld", 576, 40}};
    for (const auto& w : worlds)
    {
        SCOPED_TRACE(w.file);
        ASSERT_TRUE(LoadEnvironment(w.file));
        const EnvironmentObjects o = env.Objects();
        ASSERT_EQ(o.logicGrid->Width(), w.cells);
        ASSERT_EQ(o.logicGrid->Height(), w.cells);
        const int houses = BuildingTable::Count();
        EXPECT_GE(houses, w.minHouses);
        EXPECT_LE(houses, BuildingTable::kMaxBuildings);
        std::map<int, int> floorCells, elements;
        for (int r = 0; r < w.cells; ++r)
            for (int c = 0; c < w.cells; ++c)
            {
                const std::uint8_t* cell = o.logicGrid->GetCell(c, r);
                ++elements[cell[0]];
                if (cell[0] == demodata::kBuildingFloor) ++floorCells[cell[1]];
            }
        for (int id = 1; id <= houses; ++id) EXPECT_GE(floorCells[id], 9) << "house " << id;
        EXPECT_EQ(floorCells.count(0), 0u) << "a floor cell of no house";
        for (int e :
             {demodata::kRoad, demodata::kWoods, demodata::kHedge, demodata::kWheatField, demodata::kOrchard})
            EXPECT_GT(elements[e], 0) << "element " << e;
        // Each house's first floor cell lies under it.
        for (int i = 0; i < houses; ++i)
        {
            const WorldBuilding* b = BuildingTable::Get(i);
            ASSERT_NE(b, nullptr);
            const std::uint8_t* under = o.logicGrid->GetCell(static_cast<int>(b->position.x / 2.5f),
                                                             static_cast<int>(b->position.z / 2.5f));
            ASSERT_NE(under, nullptr);
            EXPECT_EQ(under[0], demodata::kBuildingFloor) << "house " << i;
            EXPECT_EQ(under[1], i + 1) << "house " << i;
        }
        int hedges = 0, trees = 0;
        for (DividerClass* d = FirstDivider(); d; d = d->nextDivider) ++hedges;
        for (Tree* t = Trees::First(); t; t = t->nextTree) ++trees;
        EXPECT_GE(hedges, 4);
        EXPECT_GT(trees, 50);
        EXPECT_LT(trees, 3000);  // the trees' draw list
        // Hills: the ground is not flat.
        float low = 1e9f, high = -1e9f;
        for (int k = 0; k < o.land->heightField->CountX(); k += 3)
            for (int i = 0; i < o.land->heightField->CountX(); i += 3)
            {
                float h = 0;
                o.land->heightField->GetHeight(10.0f * i, 10.0f * k, h);
                low = std::min(low, h);
                high = std::max(high, h);
            }
        EXPECT_GT(high - low, 4.0f);
    }
}

}  // namespace

namespace
{
// The red of an RGB565 texel, 0-255.
int Red(std::uint16_t t)
{
    return (t >> 11) * 255 / 31;
}

// The mean red of a square of `n` x `n` texels of a patch's level, from (x, y).
float MeanRed(const std::function<std::uint16_t(int, int)>& texel, int x, int y, int n)
{
    int sum = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) sum += Red(texel(x + i, y + j));
    return static_cast<float>(sum) / static_cast<float>(n * n);
}
}  // namespace

// Seen from afar the land is drawn with the smaller levels of its textures: a
// stretch of ground must keep its shade there. Every 45-unit square of wheat
// (four texels of the smallest level) has the mean red of the full-size level
// (less the levels' 3 a step), and a patch's edge is as bright as its middle.
TEST(DemoWorldFiles, LandTextureLevelsKeepTheShadeOfTheGround)
{
    const int patches = 4;
    const demodata::WorldPlan plan = demodata::MakeWorldPlan(demodata::DemoLayout::Country, patches, patches);
    const int sizes[3] = {64, 32, 16};
    int squares = 0;
    for (int patch = 0; patch < patches * patches; ++patch)
        for (int by = 0; by < 4; ++by)
            for (int bx = 0; bx < 4; ++bx)
            {
                const int c0 = (patch % patches) * 72 + bx * 18, r0 = (patch / patches) * 72 + by * 18;
                bool wheat = true;
                for (int r = r0; r < r0 + 18 && wheat; ++r)
                    for (int c = c0; c < c0 + 18 && wheat; ++c)
                        wheat = plan.Cell(c, r) == demodata::kWheatField;
                if (!wheat) continue;
                ++squares;
                float mean[3];
                for (int l = 0; l < 3; ++l)
                {
                    const int n = sizes[l] / 4;
                    mean[l] =
                        MeanRed([&](int x, int y)
                                { return demodata::PlanTexel(plan, patch, patches, l, x, y, sizes[l]); },
                                bx * n, by * n, n) +
                        3.0f * static_cast<float>(l);
                }
                EXPECT_NEAR(mean[1], mean[0], 8.0f) << "patch " << patch << " square " << bx << "," << by;
                EXPECT_NEAR(mean[2], mean[0], 8.0f) << "patch " << patch << " square " << bx << "," << by;
            }
    EXPECT_GT(squares, 4);
    // The first world's patches: the rim against the rows and columns inside it.
    for (int patch = 0; patch < 4; ++patch)
        for (int l = 0; l < 3; ++l)
        {
            const int size = sizes[l];
            int rim = 0, rims = 0, inner = 0, inners = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                {
                    const bool edge = x == 0 || y == 0 || x == size - 1 || y == size - 1;
                    (edge ? rim : inner) += Red(demodata::DemoTexel(patch, l, x, y, size));
                    ++(edge ? rims : inners);
                }
            EXPECT_NEAR(static_cast<float>(rim) / rims, static_cast<float>(inner) / inners, 12.0f)
                << "patch " << patch << " level " << l;
        }
}
