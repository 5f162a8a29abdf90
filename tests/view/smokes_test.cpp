#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../sim/test_world.h"
#include "env/world/smokes.h"
#include "util/random.h"
#include "view/smoke_view.h"

namespace
{

TEST(Smokes, SupportSmokeReleaseTimingAndEnd)
{
    SmokeController smokes;
    const std::uint32_t simulation = HB_Util::GetRandState();
    const int n = smokes.AddSmoke(20, 100, 0, 100, 15.0f, 20, 5, 10, 4);
    ASSERT_EQ(n, 0);
    const SmokeEmitter& e = smokes.emitters[n];
    EXPECT_FLOAT_EQ(e.respawnInterval, 0.75f);
    smokes.SimulationTick(0.5f);
    EXPECT_EQ(e.liveCount, 0);
    smokes.SimulationTick(0.0f);
    smokes.SimulationTick(0.25f);  // exactly 0.75: not yet past it
    EXPECT_EQ(e.liveCount, 0);
    smokes.SimulationTick(0.01f);
    EXPECT_EQ(e.liveCount, 1);
    float t = 0.76f;
    while (smokes.emitters[n].inUse && t < 100.0f)
    {
        smokes.SimulationTick(0.1f);
        t += 0.1f;
    }
    EXPECT_NEAR(t, 30.0f, 0.3f);
    EXPECT_EQ(smokes.InUse(), 0);
    EXPECT_EQ(HB_Util::GetRandState(), simulation);
}

TEST(Smokes, BrownFramesPingPongAndDriftGrowsWithHeight)
{
    SmokeEmitter e;
    e.Start(1, {0, 0, 0}, 100.0f, 0, 1, 2, 0, FireHooks{});
    SmokeParticle& p = e.particles[0];
    p.dead = 0;
    p.lifetime = 100.0f;
    p.frame = 0;
    p.frameTimer = 0.0f;
    std::vector<int> shown;
    for (int i = 0; i < 16; ++i)
    {
        shown.push_back(std::abs(p.frame));
        SmokeView::Animate(e, 1.0f / 15 + 1e-6f);
        p.frameTimer = 0.0f;
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, 1}));

    for (const auto& [height, perSecond] : {std::pair{100.0f, 0.84f}, std::pair{10.0f, 0.14f}})
    {
        p.position = {0, height, 0};
        p.frameTimer = 0.0f;
        SmokeView::Animate(e, 0.01f);
        EXPECT_NEAR(p.position.x / 0.01f, perSecond, 0.01f) << height;
    }
}

class SmokeGrid : public ::testing::Test
{
protected:
    SmokeGrid() : world(40, 40), elements(make_elements())
    {
        world.set(20, 20, 0x80);  // blocked by the world itself
        grid = make_grid(world, elements);
        smokes.SetTerrainGrid(&grid);
    }
    ~SmokeGrid() override { smokes.SetTerrainGrid(nullptr); }
    int SmokeCells() const
    {
        int n = 0;
        for (terrain_cell c : grid.cells()) n += (c & cell_bits::kSmoke) ? 1 : 0;
        return n;
    }
    bool Blocked(float x, float z) const
    {
        int cx, cz;
        grid.cell_of(world_point{x, 0, z}, cx, cz);
        return (grid.cell(cx, cz) & cell_bits::kBlocked) != 0;
    }
    test_world world;
    element_table elements;
    terrain_grid grid;
    SmokeController smokes;
};

TEST_F(SmokeGrid, MarksFollowTheEmittersInUse)
{
    const int a = smokes.AddSmoke(4, 20, 0, 20, 6, 4, 2, 10, 1);
    const int marked = SmokeCells();
    EXPECT_GT(marked, 0);
    const int b = smokes.AddSmoke(4, 80, 0, 80, 6, 4, 2, 10, 1);
    EXPECT_GT(SmokeCells(), marked);
    smokes.RemoveSmoke(b);
    EXPECT_EQ(SmokeCells(), marked);
    smokes.RemoveSmoke(b);  // not in use: nothing changes
    EXPECT_EQ(SmokeCells(), marked);
    smokes.RemoveSmoke(a);
    EXPECT_EQ(SmokeCells(), 0);
}

TEST_F(SmokeGrid, AFullPoolStopsEmitterZeroAndKeepsTheCount)
{
    // Emitter 0 is a fire.
    ASSERT_EQ(smokes.AddSmoke(15, 30, 0, 30, 60, 15, 1, 5, 3), 0);
    EXPECT_TRUE(Blocked(30, 30));
    for (int i = 1; i < 25; ++i) ASSERT_EQ(smokes.AddSmoke(4, 5.0f * i, 0, 90, 6, 4, 1, 2, 1), i);
    EXPECT_EQ(smokes.InUse(), 25);
    EXPECT_EQ(smokes.AddSmoke(4, 70, 0, 70, 6, 4, 1, 2, 1), 0);
    EXPECT_EQ(smokes.InUse(), 25);
    EXPECT_FALSE(Blocked(30, 30));  // the overwritten fire freed its cells
    smokes.RemoveSmoke(7);
    EXPECT_EQ(smokes.InUse(), 24);
    EXPECT_EQ(smokes.AddSmoke(4, 70, 0, 70, 6, 4, 1, 2, 1), 7);  // a free emitter, not 0 again
}

TEST_F(SmokeGrid, AFireGoingOutKeepsOtherBlockedCells)
{
    const int f1 = smokes.AddSmoke(15, 50, 0, 50, 60, 15, 1, 10, 3);
    const int f2 = smokes.AddSmoke(15, 55, 0, 50, 60, 15, 1, 10, 3);
    EXPECT_TRUE(Blocked(50, 50));
    EXPECT_TRUE(Blocked(55, 50));
    EXPECT_TRUE(Blocked(50.5f, 50.5f));
    smokes.RemoveSmoke(f1);
    EXPECT_TRUE(Blocked(55, 50));        // still under the other fire
    EXPECT_TRUE(Blocked(50.5f, 50.5f));  // the world's own blocked cell
    smokes.RemoveSmoke(f2);
    EXPECT_FALSE(Blocked(55, 50));
    EXPECT_TRUE(Blocked(50.5f, 50.5f));
}

}  // namespace
