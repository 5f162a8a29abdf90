// The generator's world files load headless: the play set's two 2 x 2 worlds,
// and the full-size 8 x 8 world written into the test's own folder.
#include <gtest/gtest.h>

#include "demodata/demo_world.h"
#include "env/view/environment.h"
#include "env/world/land_system.h"
#include "env/world/terrain_logic_grid.h"
#include "env/world/world_file.h"
#include "generate.h"
#include "support/guards.h"
#include "support/test_env.h"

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
    for (const char* path : {"models\\world\\demo.wld", "models\\world\\demo_streamed.wld"})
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

}  // namespace
