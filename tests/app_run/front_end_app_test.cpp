// The program's own wiring of the main menu's choices: each leads to its
// screen on the real start-up and main loop, and the editor leads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_main.h"
#include "app/main_loop.h"
#include "demodata/demo_data_bases.h"
#include "demodata/demo_scenarios.h"
#include "demodata/demo_world.h"
#include "demodata/interface_art.h"
#include "editor/editor_screen.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "ui/interface_controller.h"
#include "ui/screens/main_menu.h"

namespace
{

class AppFrontEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto& root = dir_.Path();
        ASSERT_TRUE(WriteDemoDataBases(root) && demodata::WriteDemoScenarios(root) &&
                    demodata::WriteDemoWorlds(root) && demodata::WriteDemoInterface(root));
    }
    hbtest::TempWorkDir dir_;
    hbtest::EnvironmentGuard settings_{"HALBRINTH_SETTINGS", (dir_.Path() / "install.ini").string()};
    hbtest::MessageBoxSinkGuard box_{[](std::string_view, std::string_view) {}};
    hbtest::DebugSinkGuard debug_{[](std::string_view) {}};
};

TEST_F(AppFrontEnd, TheEditorChoiceOpensTheEditorAndItsExitReturnsToTheMenu)
{
    AppOptions options;
    options.visible = false;
    ASSERT_TRUE(AppInit({"halbrinth"}, options));
    hbtest::OnExit shutdown([] { AppShutdown(); });
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    ASSERT_NE(stack, nullptr);
    const MainLoopHooks hooks = DefaultMainLoopHooks();
    while (stack->TopScreen()) stack->PopScreen();
    MainMenuScreen& menu = TheMainMenuScreen();
    stack->PushScreen(&menu, 0);
    // What a click on the fifth item leaves behind.
    menu.choice = 4;
    menu.leaveDelay = 0;
    for (int i = 0; i < 50 && stack->TopScreen() == &menu; ++i) ASSERT_TRUE(MainLoopPass(hooks));
    EditorScreen& editor = TheEditorScreen();
    ASSERT_EQ(stack->TopScreen(), &editor);
    EXPECT_TRUE(editor.loaded);

    // The exit button's pending action: the whole stack gives way to the menu.
    editor.pendingAction = EDITOR_ACTION_EXIT;
    editor.actionTimer = 0;
    for (int i = 0; i < 50 && stack->TopScreen() == &editor; ++i) ASSERT_TRUE(MainLoopPass(hooks));
    EXPECT_EQ(stack->TopScreen(), &menu);
    EXPECT_FALSE(editor.loaded);
    stack->PopScreen();
    EXPECT_EQ(stack->TopScreen(), nullptr) << "the menu stands alone";
}

}  // namespace
