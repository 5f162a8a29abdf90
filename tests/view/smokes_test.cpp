#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../sim/test_world.h"
#include "env/world/smokes.h"
#include "sim/presentation.h"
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

TEST(Smokes, BrownFramesPingPong)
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
        p.age += 1.0f / 15 + 1e-6f;
        SmokeView::Animate(e);
        p.frameTimer = 0.0f;
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, 1}));
}

// One puff of each smoke kind, released as the view releases it and followed
// through its life in steps of a frame, on ground at the height given.
struct PuffPath
{
    std::vector<SmokeView::Puff> puffs;
    std::vector<kit::V3> positions;
    kit::V3 released{};
};
PuffPath FollowPuff(int kind, float ground, float lifetime, float start, float end)
{
    // The same draws for every ground: the puff's spread and pace.
    HB_Util::PresentationSRand(11);
    SmokeController smokes;
    SmokeView view(smokes);
    const int n = smokes.AddSmoke(1, 10, ground, 10, lifetime, 1, start, end, kind);
    SmokeEmitter& e = smokes.emitters[static_cast<std::size_t>(n)];
    PuffPath path;
    e.particles[0].dead = 0;
    e.particles[0].age = 0.0f;
    e.particles[0].lifetime = lifetime;
    view.Release(n, 0, kind, {10, ground, 10});
    path.released = e.particles[0].position;
    const float dt = 1.0f / 15.0f;
    for (float t = 0.0f; t < lifetime; t += dt)
    {
        path.puffs.push_back(SmokeView::PuffOf(e, e.particles[0]));
        path.positions.push_back(e.particles[0].position);
        e.particles[0].age += dt;
        SmokeView::Animate(e);
    }
    return path;
}

// Smoke is drawn as puffs that billow, drift and thin: never a sprite taller
// than it is wide, each growing as it ages, densest early and fading to
// nothing at its end, its foot off the ground it left so that no hard edge is
// cut there, for every smoke kind and its callers' sizes.
TEST(Smokes, EveryPuffIsRoundGrowsAndThinsAway)
{
    struct Case
    {
        int kind;
        float lifetime, start, end;
    } cases[] = {
        {4, 15.0f, 5.0f, 10.0f},  // support fire
        {0, 60.0f, 3.0f, 8.0f},   // over a fire
        {2, 20.0f, 2.0f, 6.0f},
        {1, 12.0f, 2.0f, 4.0f},  // a smoke shell's screen
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        const PuffPath path = FollowPuff(c.kind, 0.0f, c.lifetime, c.start, c.end);
        ASSERT_GT(path.puffs.size(), 20u);
        std::size_t peak = 0;
        for (std::size_t i = 0; i < path.puffs.size(); ++i)
            if (path.puffs[i].alpha > path.puffs[peak].alpha) peak = i;
        EXPECT_LT(peak, path.puffs.size() / 10) << "densest only after a tenth of its life";
        EXPECT_LE(path.puffs[peak].alpha, 0.95f);
        for (std::size_t i = 0; i < path.puffs.size(); ++i)
        {
            const SmokeView::Puff& p = path.puffs[i];
            EXPECT_LE(p.height, p.width * 1.01f) << "a pillar at step " << i;
            EXPECT_LE(p.height, 2.1f * c.end) << "at step " << i;
            EXPECT_GE(p.centre.y - 0.5f * p.height, path.released.y - 0.2f * p.height)
                << "its foot sunk into the ground at step " << i;
            if (i == 0) continue;
            EXPECT_GE(p.width, path.puffs[i - 1].width) << "shrank at step " << i;
            if (i > peak)
            {
                EXPECT_LE(p.alpha, path.puffs[i - 1].alpha + 1e-6f) << "thickened at step " << i;
            }
        }
        EXPECT_GT(path.puffs.back().width, 1.3f * path.puffs.front().width);
        EXPECT_LT(path.puffs.back().alpha, 0.02f);
        EXPECT_LT(path.puffs[path.puffs.size() * 3 / 4].alpha, 0.5f * path.puffs[peak].alpha);
    }
}

// A puff rises fast from its source and slows, and the wind carries it the
// more the higher it has risen above where it left: the same on ground at
// height 0 as on ground at 100 or below 0. Before, the drift grew with the
// height above the world's zero, so smoke on high ground raced sideways at
// once and smoke on low ground stood as a column.
TEST(Smokes, PuffsRiseSlowAndDriftWithTheWindOnAnyGround)
{
    const PuffPath low = FollowPuff(4, 0.0f, 15.0f, 5.0f, 10.0f);
    for (float ground : {100.0f, -40.0f, 400.0f})
    {
        SCOPED_TRACE(ground);
        const PuffPath other = FollowPuff(4, ground, 15.0f, 5.0f, 10.0f);
        ASSERT_EQ(other.positions.size(), low.positions.size());
        for (std::size_t i = 0; i < low.positions.size(); i += 15)
        {
            EXPECT_NEAR(other.positions[i].x - other.released.x, low.positions[i].x - low.released.x, 0.01f);
            EXPECT_NEAR(other.positions[i].y - other.released.y, low.positions[i].y - low.released.y, 0.01f);
            EXPECT_NEAR(other.positions[i].z - other.released.z, low.positions[i].z - low.released.z, 0.01f);
        }
    }
    // Rise over the first and the last second: fast, then slow.
    const std::size_t n = low.positions.size();
    const float firstRise = low.positions[15].y - low.positions[0].y;
    const float lastRise = low.positions[n - 1].y - low.positions[n - 16].y;
    EXPECT_GT(firstRise, 2.0f * lastRise);
    EXPECT_GT(lastRise, 0.0f);
    // Downwind, the more per second the higher: over its life it moves away
    // from the source by more than it rises, so the plume leans.
    const float firstDrift = low.positions[15].x - low.positions[0].x;
    const float lastDrift = low.positions[n - 1].x - low.positions[n - 16].x;
    EXPECT_GT(lastDrift, 1.3f * firstDrift);
    const kit::V3 end = low.positions.back();
    const float away = std::hypot(end.x - low.released.x, end.z - low.released.z);
    EXPECT_GT(away, end.y - low.released.y);
    EXPECT_GT(end.z - low.released.z, 0.0f);
    // High smoke moves at the wind's speed and a little more, not at a runaway one.
    EXPECT_LT(lastDrift, 2.0f * SmokeView::kWindSpeed);
}

// The view draws many frames while the battle stands (paused, or a turn
// waiting for its cover): the smoke stands with it, not rising a step with
// every frame drawn while its puffs, which age only with the battle, neither
// grow nor fade. When the battle goes on, the smoke goes on from where it
// stood, as far as a plume that never stood.
TEST(Smokes, SmokeStandsWhileTheBattleStands)
{
    struct Plume
    {
        SmokeController smokes;
        SmokeView view{smokes};
        int n = -1;
        void Tick(bool battleRuns)
        {
            battle_presentation().clear();
            if (battleRuns) smokes.SimulationTick(0.067f);
            for (const presentation_record& r : battle_presentation().records())
                if (r.what == presentation_kind::smoke_release)
                    view.Release(r.number, r.extra, r.side, {r.at.x, r.at.y, r.at.z});
            battle_presentation().clear();
            view.Update(0.067f);
        }
        std::vector<kit::V3> Positions() const
        {
            std::vector<kit::V3> out;
            for (const SmokeParticle& p : smokes.emitters[static_cast<std::size_t>(n)].particles)
                if (!p.dead) out.push_back(p.position);
            return out;
        }
    };
    for (int kind : {4, 0, 1, 3})
    {
        SCOPED_TRACE(kind);
        HB_Util::PresentationSRand(7);
        Plume stood;
        stood.n = stood.smokes.AddSmoke(20, 100, 30, 100, 15.0f, 20, 5.0f, 10.0f, kind);
        for (int i = 0; i < 75; ++i) stood.Tick(true);
        const std::vector<kit::V3> before = stood.Positions();
        ASSERT_GT(before.size(), 3u);
        for (int i = 0; i < 600; ++i) stood.Tick(false);  // 40 s of frames, the battle standing
        const std::vector<kit::V3> after = stood.Positions();
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i)
        {
            EXPECT_FLOAT_EQ(after[i].x, before[i].x) << i;
            EXPECT_FLOAT_EQ(after[i].y, before[i].y) << i;
            EXPECT_FLOAT_EQ(after[i].z, before[i].z) << i;
        }
        if (kind == 3) continue;  // a fire's flicker draws from the generator as it goes
        for (int i = 0; i < 75; ++i) stood.Tick(true);
        HB_Util::PresentationSRand(7);
        Plume ran;
        ran.n = ran.smokes.AddSmoke(20, 100, 30, 100, 15.0f, 20, 5.0f, 10.0f, kind);
        for (int i = 0; i < 150; ++i) ran.Tick(true);
        const std::vector<kit::V3> a = stood.Positions(), b = ran.Positions();
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
        {
            EXPECT_NEAR(a[i].x, b[i].x, 1e-3f) << i;
            EXPECT_NEAR(a[i].y, b[i].y, 1e-3f) << i;
            EXPECT_NEAR(a[i].z, b[i].z, 1e-3f) << i;
        }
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
