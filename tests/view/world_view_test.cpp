// The battle loads its world alone; the view prepares its drawing from the
// loaded world afterwards (its own chunks, the ground textures) and lets go
// of it when the world goes, each time once.
#include "view/world_view.h"

#include <gtest/gtest.h>

#include "demodata/demo_world.h"
#include "env/world/land_system.h"
#include "env/world/tree_placements.h"
#include "env/world/world_file.h"
#include "scenario/battle_world.h"
#include "support/test_env.h"
#include "view/environment.h"
#include "view/land_textures.h"
#include "view/land_view.h"
#include "view/lights.h"
#include "view/world_support.h"

namespace
{
bool AnyLightOn(LightSystemClass& lights)
{
    for (int i = 0; i < LightSystemClass::kLightCount; ++i)
        if (lights.Record(i).on) return true;
    return false;
}

class WorldView : public testing::Test
{
protected:
    WorldView()
    {
        EXPECT_TRUE(demodata::WriteDemoWorld(dir_.Path() / "w.wld", demodata::DemoWorldOptions{}));
        SyncWorldView();  // whatever an earlier test left is the view's already
    }
    ~WorldView() override
    {
        battle_unload_level();
        SyncWorldView();
        WorldFileVersion = savedVersion_;
    }
    EnvironmentObjects Env() const { return env_.Objects(); }

    hbtest::TempWorkDir dir_;
    worldtest::HeadlessEnvironment env_;
    std::int32_t savedVersion_ = WorldFileVersion;
};

TEST_F(WorldView, BattleLoadsAloneAndTheViewPreparesFromTheLoadedWorldAfterwards)
{
    ASSERT_TRUE(battle_load_level("w.wld"));
    // The load read only what the battle reads: nothing of the view ran in it.
    EXPECT_TRUE(Env().land->Loaded());
    EXPECT_FALSE(TreePlacements::Loaded().empty());
    EXPECT_EQ(Env().landView->Textures()->RecordCount(), 0);
    EXPECT_FALSE(AnyLightOn(*Env().lights));

    const WorldViewChange change = SyncWorldView();
    EXPECT_TRUE(change.changed);
    EXPECT_TRUE(change.loaded);
    EXPECT_EQ(change.path, "w.wld");
    EXPECT_TRUE(change.failure.empty());
    EXPECT_EQ(Env().landView->Textures()->RecordCount(), 4) << "the 2 x 2 patches' textures";
    EXPECT_TRUE(AnyLightOn(*Env().lights));
    EXPECT_FALSE(SyncWorldView().changed) << "prepared once";

    battle_unload_level();
    const WorldViewChange gone = SyncWorldView();
    EXPECT_TRUE(gone.changed);
    EXPECT_FALSE(gone.loaded);
    EXPECT_EQ(Env().landView->Textures()->RecordCount(), 0);
    EXPECT_FALSE(AnyLightOn(*Env().lights));
}

// Two loads before the view looks: it prepares the world loaded last, with no
// texture of the one before.
TEST_F(WorldView, ALoadReplacingAnUnseenOneIsPreparedAsTheLastLoaded)
{
    demodata::DemoWorldOptions big;
    big.patchesX = big.patchesZ = 3;
    ASSERT_TRUE(demodata::WriteDemoWorld(dir_.Path() / "big.wld", big));
    ASSERT_TRUE(battle_load_level("w.wld"));
    ASSERT_TRUE(battle_load_level("big.wld"));
    const WorldViewChange change = SyncWorldView();
    EXPECT_TRUE(change.changed);
    EXPECT_EQ(change.path, "big.wld");
    EXPECT_EQ(Env().landView->Textures()->RecordCount(), 9);
}

TEST_F(WorldView, AFailedLoadIsToldOnceWithItsPath)
{
    ASSERT_TRUE(battle_load_level("w.wld"));
    SyncWorldView();
    EXPECT_FALSE(battle_load_level("models\\world\\none.wld"));
    EXPECT_EQ(battle_level_failure(), "Unable to open models\\world\\none.wld");
    const WorldViewChange change = SyncWorldView();
    EXPECT_TRUE(change.changed);
    EXPECT_FALSE(change.loaded) << "the old world went with the new load";
    EXPECT_EQ(change.failure, "Unable to open models\\world\\none.wld");
    EXPECT_EQ(Env().landView->Textures()->RecordCount(), 0);
    ASSERT_TRUE(battle_load_level("w.wld"));
    EXPECT_TRUE(SyncWorldView().failure.empty()) << "told already";
}

// The view's land lets go of patches the world freed before the view looked.
TEST_F(WorldView, LandViewDropsItsWindowWhenTheLandWentUnseen)
{
    ASSERT_TRUE(battle_load_level("w.wld"));
    SyncWorldView();
    const float camera[3] = {10.0f, 10.0f, 10.0f};
    Env().landView->UpdateWindow(camera);
    ASSERT_NE(Env().landView->WindowSlot(LandView::kWindow / 2, LandView::kWindow / 2), nullptr);
    battle_unload_level();
    Env().landView->Render();  // before the view was told: no freed patch may be touched
    for (int r = 0; r < LandView::kWindow; ++r)
        for (int c = 0; c < LandView::kWindow; ++c) EXPECT_EQ(Env().landView->WindowSlot(c, r), nullptr);
}
}  // namespace
