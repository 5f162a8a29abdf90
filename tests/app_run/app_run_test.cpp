/*
 * Runs the real program start to finish with a hidden window, on demo data bases written to a
 * temporary folder. One test drives start-up, loop passes and shut-down by hand and reads the
 * picture back; the other two go through WinMain, once to a timed quit and once into a failed
 * start-up. Message boxes are collected as "caption|text" strings, so each test can check exactly
 * what the player would have been told.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_main.h"
#include "app/app_state.h"
#include "app/main_loop.h"
#include "demodata/demo_data_bases.h"
#include "demodata/sounds.h"
#include "platform/gfx/device.h"
#include "platform/kit/draw/engine.h"
#include "platform/sys/diag.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "view/camera.h"

namespace
{

class AppRun : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(WriteDemoDataBases(dir_.Path())); }
    hbtest::TempWorkDir dir_;
    std::vector<std::string> boxes_;
    // Member order matters: the folder must exist before its path is used here, and boxes_ before
    // the sink below that fills it.
    hbtest::EnvironmentGuard settings_{"HALBRINTH_SETTINGS", (dir_.Path() / "install.ini").string()};
    hbtest::MessageBoxSinkGuard box_{[this](std::string_view c, std::string_view t)
                                     { boxes_.push_back(std::string(c) + "|" + std::string(t)); }};
    hbtest::DebugSinkGuard debug_{[](std::string_view) {}};
};

TEST_F(AppRun, StartsTicksDrawsTheFogColourAndQuitsByItself)
{
    AppOptions options;
    options.visible = false;
    ASSERT_TRUE(AppInit({"halbrinth"}, options));
    EXPECT_EQ(StartScreen, StartMode::MainMenu);
    const MainLoopHooks hooks = DefaultMainLoopHooks();
    // Ticks are measured from this baseline, so the check does not depend on the counter starting
    // at zero.
    const std::int32_t before = LoopTickCount();
    // Bounded by time, not passes: start-up's first frame is owed to the loop,
    // whose passes within one millisecond of a tick cannot tick again.
    const std::uint32_t start = GetTimeMs();
    while (LoopTickCount() < before + 3 && GetTimeMs() - start < 5000) ASSERT_TRUE(MainLoopPass(hooks));
    EXPECT_GE(LoopTickCount(), before + 3);
    EXPECT_EQ(TickMs, 67);

    gfx::Image frame;
    ASSERT_TRUE(kit::GetDevice()->ReadBack(frame));
    ASSERT_EQ(frame.width, 1024);
    // Two opposite corners and the centre of the 1024 by 768 picture stand for the whole frame.
    for (auto [x, y] : {std::pair{0, 0}, {512, 384}, {1023, 767}})
    {
        // Summing the channels, 570 in total, makes the check independent of the order in which
        // they are stored.
        const auto* p = frame.Pixel(x, y);
        // No world loaded: the default fog colour (198, 166, 208) and nothing else.
        EXPECT_EQ(p[0] + p[1] + p[2], 198 + 166 + 208) << x << "," << y;
    }
    EXPECT_TRUE(AppShutdown());
    // The streamed front() is evaluated only when the expectation fails, which is when the list
    // has an entry.
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

TEST_F(AppRun, WholeProgramQuitsAfterTheSetTime)
{
    AppOptions options;
    options.visible = false;
    // At 67 ms a tick, 300 ms leaves room for about four ticks before the quit.
    options.quitAfterMs = 300;
    EXPECT_EQ(WinMain({"halbrinth"}, options), 0);
    EXPECT_GT(LoopTickCount(), 0);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(AppRun, MissingVideoModeFailsWithBothBoxes)
{
    AppOptions options;
    options.visible = false;
    options.modeWidth = 800;
    options.modeHeight = 600;
    // A failed start-up also returns 0, so the boxes and the quit flag are what tell it apart.
    EXPECT_EQ(WinMain({"halbrinth"}, options), 0);
    const std::vector<std::string> expected = {
        "Halbrinth Application Error|Could not Initialize the 3D Environment.",
        "Halbrinth Application Error|Error in initialization!",
    };
    // Order counts: the 3D environment's message comes before the general one.
    EXPECT_EQ(boxes_, expected);
    EXPECT_EQ(AppState.quit, 1);
}

}  // namespace
