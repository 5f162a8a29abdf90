// The territory outlines the view draws from the sector map during the
// deployment: their colours, their coming once, and their going when the
// battle starts.
#include <gtest/gtest.h>

#include "Net/game_events.h"
#include "Net/net_manager.h"
#include "Net/net_screens.h"
#include "sai/ai_fixture.h"
#include "sai/map_manager.h"
#include "sim/presentation.h"
#include "support/guards.h"
#include "util/grid_bounds.h"
#include "view/battle_view.h"
#include "view/environment.h"
#include "view/lines.h"

using saitest::AIFixture;
using namespace HB_Net;
using HB_Util::RefPtr;

namespace
{
class SectorOutlines : public AIFixture
{
};

TEST_F(SectorOutlines, OutlinesColourEachSideOnceAndShowAtOnce)
{
    Own(0, 0, 1, 1, 0);
    Own(34, 34, 35, 35, 1);
    battle_presentation().clear();
    hbtest::OnExit clear(
        []
        {
            ClearSectorOutlines();
            battle_presentation().clear();
        });
    LineClass lines;
    map_->MakeSectorOutlines(0);
    ASSERT_EQ(map_->outline_segments.size(), 32u);  // 8 owned sectors, 4 lines each; the rest are nobody's
    EXPECT_TRUE(map_->outlines_added);
    ASSERT_EQ(battle_presentation().records().size(), 1u);  // the view is told once
    EXPECT_EQ(battle_presentation().records()[0].what, presentation_kind::sector_outlines);
    ShowSectorOutlines(&lines, *map_);
    const std::vector<int>& ids = SectorOutlineIds();
    ASSERT_EQ(ids.size(), 32u);
    const LineSegment& blue = lines.Segment(ids.front());
    EXPECT_EQ(blue.startColor[0], 127);
    EXPECT_EQ(blue.startColor[1], 127);
    EXPECT_EQ(blue.startColor[2], 255);
    EXPECT_EQ(blue.startColor[3], 255);
    const LineSegment& red = lines.Segment(ids.back());
    EXPECT_EQ(red.startColor[0], 255);
    EXPECT_EQ(red.startColor[1], 127);
    EXPECT_EQ(red.startColor[2], 127);
    // The first outline of sector (0, 0): from (x1, z0) to (x0, z0).
    EXPECT_EQ(blue.start.x, 10.0f);
    EXPECT_EQ(blue.end.x, 0.0f);
    EXPECT_EQ(blue.start.z, 0.0f);
    // Already in the drawn vertices, before any frame's update.
    EXPECT_EQ(lines.Vertices().size(), 64u);
    // Every player's set-up asks again: nothing more is added.
    map_->MakeSectorOutlines(0);
    map_->MakeSectorOutlines(1);
    EXPECT_EQ(battle_presentation().records().size(), 1u);
    ShowSectorOutlines(&lines, *map_);
    EXPECT_EQ(SectorOutlineIds().size(), 32u);
    EXPECT_EQ(lines.Count(), 32);
}

// The territory outlines are a deployment aid: the program's screens leave
// the start-game handler's clearing to the default, which must reach the map.
TEST(StartOfBattle, TheDeploymentOutlinesGoWhenTheBattleStarts)
{
    Init();
    hbtest::OnExit engine([] { Shutdown(); });
    ScreenSink* previousSink = SetScreenSink(nullptr);
    hbtest::OnExit sink([previousSink] { SetScreenSink(previousSink); });
    InitEnvironmentHeadless();
    hbtest::OnExit environment([] { ShutdownEnvironmentSystem(); });
    const auto savedBounds = TerrainGridBounds;
    TerrainGridBounds.worldWidth = 362.0f;
    TerrainGridBounds.worldDepth = 362.0f;
    hbtest::OnExit bounds([savedBounds] { TerrainGridBounds = savedBounds; });
    // A battle torn down earlier in the program leaves the map manager shut down.
    ASSERT_TRUE(SAI::MapManager().Init());
    SAI::MapManager().Resize(36, 36);
    hbtest::OnExit map([] { SAI::MapManager().Resize(0, 0); });
    ResetBarriers();

    SAI::COwnershipMap& sectors = *SAI::MapManager().GetCurrentMap();
    sectors.SetClaim({2, 2, 1, 0}, 0);
    sectors.SetClaim({30, 30, 1, 1}, 0);
    EnvironmentObjects objects;
    LineClass* lines = GetEnvironmentObjects(objects).lines;
    ASSERT_NE(lines, nullptr);
    sectors.MakeSectorOutlines(0);
    PlayBattlePresentation();
    ASSERT_EQ(lines->Count(), 8);

    RefPtr<EventStartGame> start(new EventStartGame(kPhaseDeployment, 10, 0));
    start->Execute();
    EXPECT_TRUE(GetNetManager()->started);
    PlayBattlePresentation();
    EXPECT_EQ(lines->Count(), 0);
    EXPECT_TRUE(SectorOutlineIds().empty());
}
}  // namespace
