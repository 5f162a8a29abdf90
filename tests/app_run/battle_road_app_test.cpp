// The program's own wiring of the road into a battle: from the scenario
// selection with the demo battle chosen, through the task-force screen's
// start, to the battle screen over the loaded battlefield, on the real
// start-up and main loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Net/net_manager.h"
#include "app/app_main.h"
#include "app/main_loop.h"
#include "battle_ui/in_game_screen.h"
#include "battle_ui/task_force_screen.h"
#include "demodata/demo_data_bases.h"
#include "demodata/demo_models.h"
#include "demodata/demo_scenarios.h"
#include "demodata/demo_scenery.h"
#include "demodata/demo_world.h"
#include "demodata/interface_art.h"
#include "demodata/sounds.h"
#include "sai/player_manager.h"
#include "scenario/scenario.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "ui/interface_controller.h"
#include "ui/screen_id.h"
#include "ui/screens/game_screen.h"
#include "util/options.h"

namespace
{

// Drives the start of a one-player battle by setting the screens' own flags instead of sending
// clicks, then lets main loop passes carry out each change of screen. The fixture fills a
// temporary directory with demo data before the test body starts the program, and its guards
// collect message boxes and discard debug output. The test then waits for screen 11, sets that
// screen's ready flags, and waits for screen 12 before it checks the battle.
class AppBattleRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto& root = dir_.Path();
        // The chain stops at the first writer that fails, and a fatal failure here keeps the test
        // body from running.
        ASSERT_TRUE(WriteDemoDataBases(root) && demodata::WriteDemoScenarios(root) &&
                    demodata::WriteDemoModels(root) && demodata::WriteDemoWorlds(root) &&
                    demodata::WriteDemoScenery(root) && demodata::WriteDemoSounds(root) &&
                    demodata::WriteDemoInterface(root));
    }
    hbtest::TempWorkDir dir_;
    std::vector<std::string> boxes_;
    // Declared after dir_ because its initialiser reads the directory's path; members are built in
    // the order of declaration.
    hbtest::EnvironmentGuard settings_{"HALBRINTH_SETTINGS", (dir_.Path() / "install.ini").string()};
    hbtest::MessageBoxSinkGuard box_{[this](std::string_view c, std::string_view t)
                                     { boxes_.push_back(std::string(c) + "|" + std::string(t)); }};
    hbtest::DebugSinkGuard debug_{[](std::string_view) {}};
};

TEST_F(AppBattleRoad, StartOnThePurchaseScreenReachesABattleAgainstTheComputer)
{
    AppOptions options;
    options.visible = false;
    ASSERT_TRUE(AppInit({"halbrinth"}, options));
    // Runs on early returns from a failed ASSERT too, and before the fixture's members are
    // destroyed, so the directory and guards outlive the shutdown.
    hbtest::OnExit shutdown([] { AppShutdown(); });
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    ASSERT_NE(stack, nullptr);
    const MainLoopHooks hooks = DefaultMainLoopHooks();
    // Past the intro, on the scenario selection with the demo battle.
    while (stack->TopScreen()) stack->PopScreen();
    current_options->scenario_name = "Crossroads";
    current_options->SetGameKind(0);
    stack->PushScreen(&TheGameScreen(), 0);
    TheGameScreen().toTaskForce = TheGameScreen().leaving = true;
    TheGameScreen().leaveDelay = 0;
    // The limit of 400 passes turns a screen that never comes into a failure at the next check
    // instead of an endless loop.
    for (int i = 0; i < 400 && CurrentScreenId != 11; ++i) ASSERT_TRUE(MainLoopPass(hooks));
    ASSERT_EQ(CurrentScreenId, 11);
    TaskForceScreen& tf = TheTaskForceScreen();
    ASSERT_GE(tf.chosenLists[0].GetTotalCount(), 1);
    // What the Start click does in a one-player game.
    TaskForceScreen::startRequested = true;
    tf.SetTaskForcesReady();
    tf.SetDataLoadedReady();
    // Reaching screen 12 is not enough: passes go on until its fade has ended as well.
    for (int i = 0; i < 2000 && !(CurrentScreenId == 12 && !TheInGameScreen().IsFading()); ++i)
        ASSERT_TRUE(MainLoopPass(hooks));
    ASSERT_EQ(CurrentScreenId, 12);
    EXPECT_TRUE(current_scenario);
    EXPECT_EQ(LevelLoaded, 1) << "the battlefield is loaded for drawing";
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->currentPhase, HB_Net::kPhaseDeployment);
    EXPECT_TRUE(SAI::current_player_manager->IsComputerPlayer(1));
    // The streamed front() is evaluated only when the check fails, so an empty list is never read.
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

}  // namespace
