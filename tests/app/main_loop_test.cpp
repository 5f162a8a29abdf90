#include "app/main_loop.h"

#include <gtest/gtest.h>

#include "platform/sys/clock.h"
#include "ui/screen_id.h"

namespace
{

TEST(MainLoopClock, FrameDeltaAndPlayTime)
{
    std::uint32_t now = 5000;
    sys::SetMillisecondSource([&] { return now; });
    ResetFrameClock();
    PlayTimeMs = 0;
    WindowActive = 1;
    WindowMinimised = 0;
    CurrentScreenId = kBattleScreenId;
    now += 70;
    EXPECT_EQ(UpdateFrameDelta(false), 70);
    EXPECT_EQ(FrameDelta, 70);
    EXPECT_EQ(PlayTimeMs, 70);
    EXPECT_EQ(LastPassTimeMs(), 5070u);
    now += 30;
    UpdateFrameDelta(true);  // paused: no play time
    EXPECT_EQ(PlayTimeMs, 70);
    WindowMinimised = 1;
    now += 2000;
    EXPECT_EQ(UpdateFrameDelta(false), 2000);  // the raw difference is still returned
    EXPECT_EQ(FrameDelta, 0);
    WindowMinimised = 0;
    CurrentScreenId = 0;
    now = 10;  // the 32-bit clock wraps
    ResetFrameClock();
    now = 0xFFFFFFF0u;
    ResetFrameClock();
    now = 0x10;
    EXPECT_EQ(UpdateFrameDelta(false), 0x20);
    sys::SetMillisecondSource({});

    std::int64_t ticks = 123456789;
    sys::SetPerformanceSource([&] { return ticks; }, 10000);
    PerformanceTimer.Init();
    EXPECT_EQ(PerformanceTimer.countsPerMs, 10);
    EXPECT_EQ(PerformanceTimer.GetMilliseconds(), 12345678);
    sys::SetPerformanceSource({});
}

int switches = 0;
bool lastSwitch = false;
void OnSwitch(bool active)
{
    ++switches;
    lastSwitch = active;
}

TEST(MainLoopClock, WindowEvents)
{
    SkipFirstActivateApp = 1;
    sys::Event e;
    e.type = sys::EventType::Activate;
    e.active = true;
    EXPECT_FALSE(HandleWindowEvent(e, &OnSwitch));
    EXPECT_EQ(switches, 0);  // the first activation changes nothing
    e.active = false;
    e.minimised = true;
    HandleWindowEvent(e, &OnSwitch);
    EXPECT_EQ(WindowMinimised, 1);
    EXPECT_EQ(WindowShown, 0);
    EXPECT_EQ(WindowActive, 0);
    EXPECT_EQ(switches, 1);
    EXPECT_FALSE(lastSwitch);
    e.active = true;
    e.minimised = false;
    HandleWindowEvent(e, &OnSwitch);
    EXPECT_EQ(WindowShown, 1);
    EXPECT_TRUE(lastSwitch);

    sys::Event wheel;
    wheel.type = sys::EventType::MouseWheel;
    wheel.wheelDelta = -120;
    wheel.keyFlags = sys::kKeyFlagMiddleButton;
    HandleWindowEvent(wheel);
    EXPECT_EQ(MouseWheelDelta, -120);
    EXPECT_EQ(MouseWheelKeys, 1);
    EXPECT_EQ(MouseWheelDeltaMiddle, -120);

    sys::Event close;
    close.type = sys::EventType::Close;
    EXPECT_TRUE(HandleWindowEvent(close));
}

}  // namespace

#include "app/grid_bounds.h"

namespace
{
TEST(GridBounds, InitAndConversions)
{
    GridBoundsSource s;
    s.landPatchesX = 8;
    s.landPatchesZ = 8;
    s.logicCellsX = 576;
    s.logicCellsZ = 500;
    TerrainGridBounds.Init(s);
    EXPECT_EQ(TerrainGridBounds.worldWidth, 1440.0f);
    EXPECT_EQ(TerrainGridBounds.worldDepth, 1440.0f);
    EXPECT_EQ(TerrainGridBounds.lastCellX, 572.0f);
    EXPECT_EQ(TerrainGridBounds.lastCellY, 76.0f);
    EXPECT_EQ(TerrainGridBounds.lastCellZ, 496.0f);
    float v[3] = {7.4f, 0.0f, 0.0f};
    TerrainGridBounds.WorldToGrid(v);
    EXPECT_NEAR(v[0], 2.96f, 1e-5f);
    EXPECT_EQ(static_cast<int>(v[0]), 2);
    float g[3] = {2.0f, 0.0f, 1.0f};
    TerrainGridBounds.GridToWorld(g);
    EXPECT_EQ(g[0], 5.0f);
    EXPECT_EQ(g[2], 2.5f);
    TerrainGridBoundsClass again = TerrainGridBounds;
    TerrainGridBounds.Init(s);
    EXPECT_EQ(again.worldWidth, TerrainGridBounds.worldWidth);
    EXPECT_EQ(again.lastCellX, TerrainGridBounds.lastCellX);
}
}  // namespace
