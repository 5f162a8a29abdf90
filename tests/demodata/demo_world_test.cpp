// The generator's world files load headless: the play set's 2 x 2 worlds, its
// full-size bocage world, and an 8 x 8 world written into the test's own folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "demodata/demo_world.h"
#include "demodata/demo_world_layouts.h"
#include "env/world/divider.h"
#include "env/world/land_system.h"
#include "env/world/scenery_objects.h"
#include "env/world/terrain_logic_grid.h"
#include "env/world/tree_placements.h"
#include "env/world/world_file.h"
#include "generate.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "view/environment.h"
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
