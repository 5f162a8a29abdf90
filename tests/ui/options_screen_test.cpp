// The options screen: step lists, exclusive groups, write-back with clamps,
// the texture detail applied once, and "options.sav".
#include "ui/screens/options_screen.h"
#include "demodata/interface_art.h"
#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "ui/screens/main_menu.h"
#include "ui_fixture.h"
#include "util/options.h"

namespace
{
using uitest::Mouse;

// Written by the two fake hooks below and reset in SetUp; a lastResolution of -1 means that the
// hook has not run.
int resolutionCalls = 0, lastResolution = -1, treeCalls = 0;
void CountResolution(int level)
{
    ++resolutionCalls;
    lastResolution = level;
}
bool CountTrees()
{
    ++treeCalls;
    return true;
}

class OptionsScreenTest : public uitest::ScreenStackTest
{
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        ASSERT_TRUE(demodata::WriteDemoInterface(dir.Path()));
        saved_ = current_options;
        current_options = new AIOptionsC();
        current_options->menu_music = false;
        resolutionCalls = treeCalls = 0;
        lastResolution = -1;
        stack_.Start();
    }
    void TearDown() override
    {
        // The screens go while the test's own options are still the current ones; the saved
        // options return after that.
        stack_.PopAllScreens();
        current_options = saved_;
        ScreenStackTest::TearDown();
    }
    void Open() { ScreenStackTest::Open(TheOptionsScreen()); }
    // Clicks the Back button, then ticks on, because the options are written and the screen is
    // left in updates after the click.
    void Back()
    {
        Click(69, 699);
        for (int i = 0; i < 8; ++i) Tick();
    }
    // Returns the text a value field displays: 0 is the view distance, 15 the lowest and 18 the
    // highest camera height. The cast is unchecked, so other indices must not be passed unless
    // they are TextEdits.
    std::string Shown(int field)
    {
        return static_cast<HB_UI::TextEdit*>(TheOptionsScreen().GetGadget(field))->text;
    }

    HB_Util::RefPtr<AIOptionsC> saved_;
    // Set at construction and restored after TearDown, so whatever the screen applies during a
    // test goes to the counters and reloads nothing.
    hbtest::OnExit hooks_{[old = SetOptionsApplyHooks({&CountResolution, &CountTrees})]
                          { SetOptionsApplyHooks(old); }};
};

TEST_F(OptionsScreenTest, ViewDistanceStepsAndBackWritesTheFile)
{
    current_options->view_distance = 100.0f;
    Open();
    OptionsScreen& s = TheOptionsScreen();
    // 100 is the first entry of the step list, so minus is off. The write-back range is wider and
    // reaches down to 0.
    EXPECT_FALSE(s.GetGadget(1)->enabled);
    EXPECT_TRUE(s.GetGadget(2)->enabled);
    EXPECT_EQ(Shown(0), "100");
    Click(322, 206);
    EXPECT_EQ(Shown(0), "150");
    EXPECT_TRUE(s.GetGadget(1)->enabled);
    // Lowest camera height from 2: up to 8; highest from 300: plus is off.
    Click(780, 589);
    EXPECT_EQ(Shown(15), "8");
    EXPECT_FALSE(s.GetGadget(20)->enabled);
    Back();
    EXPECT_EQ(stack_.TopScreen(), &TheMainMenuScreen());
    EXPECT_FLOAT_EQ(current_options->view_distance, 150.0f);
    EXPECT_EQ(current_options->camera_min_height, 8);
    ASSERT_TRUE(std::filesystem::exists(dir.Path() / "options.sav"));
    // A fresh object loads the file, so the values checked next come from disk and not from the
    // options in memory.
    AIOptionsC read;
    read.LoadOptions();
    EXPECT_FLOAT_EQ(read.view_distance, 150.0f);
    EXPECT_EQ(read.camera_min_height, 8);
    EXPECT_EQ(resolutionCalls, 0);  // no change, no reload
    EXPECT_EQ(treeCalls, 0);
}

TEST_F(OptionsScreenTest, ValuesOutOfTheirRangesAreWrittenBackClamped)
{
    struct Case
    {
        float view;
        int low, high;
        float viewOut;
        int lowOut, highOut;
    };
    // The two rows hit both ends of each range: view distance 0 to 300, lowest height 2 to 25,
    // highest height 100 to 300. In the first row 500 becomes 300, 1 becomes 2 and 400 becomes
    // 300.
    const Case cases[] = {{500.0f, 1, 400, 300.0f, 2, 300}, {-20.0f, 30, 50, 0.0f, 25, 100}};
    for (const Case& c : cases)
    {
        current_options->view_distance = c.view;
        current_options->camera_min_height = c.low;
        current_options->camera_max_height = c.high;
        Open();
        // Nothing is stepped in between, so it is leaving the screen that clamps.
        Back();
        EXPECT_FLOAT_EQ(current_options->view_distance, c.viewOut);
        EXPECT_EQ(current_options->camera_min_height, c.lowOut);
        EXPECT_EQ(current_options->camera_max_height, c.highOut);
        // Back leaves the main menu on the stack; it is cleared before the next case opens the
        // screen again.
        stack_.PopAllScreens();
    }
}

TEST_F(OptionsScreenTest, AValueOffItsListStaysUnderPlusAndMinus)
{
    // Both values lie inside the write-back ranges but are not entries of the step lists, so there
    // is no neighbour to step to.
    current_options->view_distance = 175.0f;
    current_options->camera_max_height = 120;
    Open();
    Click(322, 206);
    Click(215, 206);
    EXPECT_EQ(Shown(0), "175");
    Click(780, 673);
    EXPECT_EQ(Shown(18), "120");
    // The buttons go off at the ends of a list, and a value that is not on it is at neither end.
    EXPECT_TRUE(TheOptionsScreen().GetGadget(1)->enabled);
    EXPECT_TRUE(TheOptionsScreen().GetGadget(2)->enabled);
}

TEST_F(OptionsScreenTest, ChangedTextureDetailIsAppliedOnce)
{
    current_options->full_detail_textures = true;
    Open();
    EXPECT_EQ(TheOptionsScreen().GetGadget(3)->state, 1);
    // The chosen button of an exclusive group is disabled, so a second click cannot switch it off
    // and leave the group without a choice.
    EXPECT_FALSE(TheOptionsScreen().GetGadget(3)->enabled);
    Click(323, 288);  // off
    EXPECT_EQ(TheOptionsScreen().GetGadget(3)->state, 0);
    EXPECT_EQ(TheOptionsScreen().GetGadget(4)->state, 1);
    Back();
    EXPECT_FALSE(current_options->full_detail_textures);
    // Back ticks several times after its click, yet the change is applied in just one of them.
    // Full detail switched off is passed as level 0.
    EXPECT_EQ(resolutionCalls, 1);
    EXPECT_EQ(lastResolution, 0);
    EXPECT_EQ(treeCalls, 1);
}

TEST_F(OptionsScreenTest, AmbienceNoneShowsTheThirdAndTheFirstStoresZero)
{
    current_options->ambient_track = -1;
    Open();
    OptionsScreen& s = TheOptionsScreen();
    // Gadgets 10 and 12 are the first and third choice. They store 0 and -1, so the stored value
    // is not the position in the group.
    EXPECT_EQ(s.GetGadget(12)->state, 1);
    EXPECT_FALSE(s.GetGadget(12)->enabled);
    EXPECT_EQ(s.GetGadget(10)->state, 0);
    Click(818, 314);
    EXPECT_EQ(s.GetGadget(10)->state, 1);
    EXPECT_EQ(s.GetGadget(12)->state, 0);
    Back();
    EXPECT_EQ(current_options->ambient_track, 0);
    // Back again with the third chosen stores -1.
    stack_.PopAllScreens();
    // Back ended on the main menu, so the stack is emptied and started afresh before the screen is
    // opened a second time.
    stack_.Start();
    Open();
    Click(818, 398);
    Back();
    EXPECT_EQ(current_options->ambient_track, -1);
}

TEST_F(OptionsScreenTest, ASaveThatFailsIsLoggedAndTheScreenStillLeaves)
{
    // A directory that bears the file's name cannot be opened for writing, and the entry inside
    // keeps it from being removed as an empty one.
    std::filesystem::create_directories(dir.Path() / "options.sav" / "blocked");
    std::vector<std::string> lines;
    hbtest::DebugSinkGuard sink{[&](std::string_view l) { lines.emplace_back(l); }};
    Open();
    Back();
    EXPECT_EQ(stack_.TopScreen(), &TheMainMenuScreen());
    // The whole line has to match, so a change to the message's wording breaks this test.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "OptionsScreen::Update() - cannot write options.sav"),
              lines.end());
}

}  // namespace
