// The result video and basic training through the screen stack.
#include <string>
#include <vector>

#include "after_battle_fixture.h"
#include "battle_ui/basic_training_screen.h"
#include "battle_ui/task_force_screen.h"
#include "battle_ui/victory_video_screen.h"
#include "demodata/videos.h"
#include "support/guards.h"
#include "ui/screens/game_screen.h"
#include "ui/screens/main_menu.h"

namespace
{
using abtest::AfterBattle;
using abtest::Mouse;

// Endless frames of one colour.
class EndlessSource : public HB_Util::VideoSource
{
public:
    int Width() const override { return 64; }
    int Height() const override { return 48; }
    std::int64_t FrameTime() const override { return 666667; }
    // There is always another frame, so a video made from this source runs until something stops
    // it; a test that sees playing turn false knows the video did not simply end.
    bool NextFrame() override { return true; }
    const std::uint8_t* Pixels() const override { return pixels_.data(); }
    int Pitch() const override { return 64 * 3; }
    void Stop() override {}

private:
    // Width 64 by height 48 at three bytes a pixel makes 9216 bytes. The size has to change
    // together with Width(), Height() and Pitch(), or reading the last rows would run past the end
    // of the buffer.
    std::vector<std::uint8_t> pixels_ = std::vector<std::uint8_t>(64 * 48 * 3, 90);
};

// Three frames, then the end of the file.
class ShortSource : public EndlessSource
{
public:
    // The count goes up before the comparison: calls one to three return true, the fourth returns
    // false, and so does every later call.
    bool NextFrame() override { return ++frames_ <= 3; }

private:
    int frames_ = 0;
};

// One list shared by all the tests in the process. The fixture's SetUp empties it, as the tests
// compare its exact size and names from an earlier test would be counted too.
std::vector<std::string>& Opened()
{
    static std::vector<std::string> names;
    return names;
}
// Notes the name before deciding whether to open, so a refused file also shows up in Opened().
HB_Util::Video* FakeOpen(const std::string& name, std::string*)
{
    Opened().push_back(name);
    if (name == "AMDraw.avi") return nullptr;  // the file left out on purpose
    return HB_Util::Video::FromSource(std::make_unique<EndlessSource>());
}

// Fails without writing a reason to its second argument, the case where the log can name only the
// file.
HB_Util::Video* FakeNothing(const std::string&, std::string*)
{
    return nullptr;
}

// The side picks the prefix (0 AM, 1 GE) and the level, from 0 to 4, the outcome; five levels for
// each of two sides make the ten names.
TEST(ResultVideoNames, TenVideosBySideAndLevel)
{
    EXPECT_EQ(ResultVideoName(1, 3), "GEVictory.avi");
    EXPECT_EQ(ResultVideoName(0, 0), "AMMDefeat.avi");
    EXPECT_EQ(ResultVideoName(0, 4), "AMMVictory.avi");
    EXPECT_EQ(ResultVideoName(1, 1), "GEDefeat.avi");
    // Each pair puts one argument a single step outside its range: sides -1 and 2, levels -1 and
    // 5. The answer is an empty name, not the nearest valid one.
    for (auto [side, level] : {std::pair{-1, 0}, {2, 0}, {0, -1}, {0, 5}})
        EXPECT_EQ(ResultVideoName(side, level), "") << side << " " << level;
}

class ResultVideo : public AfterBattle
{
protected:
    void SetUp() override
    {
        AfterBattle::SetUp();
        Opened().clear();
        FinishBattle();
        // The screen looks at this id when it is pushed and opens a video only for 13, the
        // debriefing. It must be set before the push.
        CurrentScreenId = 13;
    }
    VictoryVideoScreen& Screen() { return TheVictoryVideoScreen(); }
    // Swaps in FakeOpen when the fixture is constructed and keeps the opener it replaced. The
    // destructor puts that one back, so a test can set another opener without cleaning up.
    hbtest::OnExit openerGuard{[old = SetResultVideoOpener(&FakeOpen)] { SetResultVideoOpener(old); }};
};

TEST_F(ResultVideo, TheLocalSidesVideoPlaysUntilSpaceAndTheDebriefingReturnsFourSecondsLater)
{
    stack.PushScreen(&Screen(), 0);
    const int side = Roster().GetLocalPlayerSide();
    ASSERT_EQ(Opened().size(), 1u);
    EXPECT_EQ(Opened()[0], ResultVideoName(side, SideResultLevel(side)));
    Run(5);
    EXPECT_TRUE(Screen().playing);
    ScreenInputRecord space;
    space.held[UiKey::Space] = true;
    Tick(space);
    EXPECT_FALSE(Screen().playing);
    // The tick that skipped the video already counted 67 ms. After 58 more the total is 59 * 67 =
    // 3953 ms, still short of 4000; the 59th brings it to 4020 ms and the screen leaves.
    int ticks = 0;
    while (stack.TopScreen() == &Screen() && ticks < 100)
    {
        Tick();
        ++ticks;
    }
    EXPECT_EQ(stack.TopScreen(), &TheDebriefingScreen());
    // 4 s at 67 ms a tick, counted from the skip's own update.
    EXPECT_EQ(ticks, 59);
}

TEST_F(ResultVideo, AHeldLeftButtonSkipsInTheFirstUpdate)
{
    stack.PushScreen(&Screen(), 0);
    // The button is already down in the first input after the push, with no released state before
    // it, so the skip must go by the button being held and not by a new press.
    Tick(Mouse(10, 10, true));
    EXPECT_FALSE(Screen().playing);
}

TEST_F(ResultVideo, EachSkipKeyAndTheVideosOwnEndStopIt)
{
    for (auto key : {UiKey::Space, UiKey::Escape, UiKey::Enter, UiKey::KeypadEnter})
    {
        // The screen is one shared object. Taking it off and pushing it again opens a new video,
        // so each key has its own to stop.
        stack.PopAllScreens();
        stack.PushScreen(&Screen(), 0);
        ScreenInputRecord in;
        in.held[key] = true;
        Tick(in);
        EXPECT_FALSE(Screen().playing) << static_cast<int>(key);
    }
    stack.PopAllScreens();
    SetResultVideoOpener([](const std::string&, std::string*)
                         { return HB_Util::Video::FromSource(std::make_unique<ShortSource>()); });
    stack.PushScreen(&Screen(), 0);
    for (int i = 0; i < 10 && Screen().playing; ++i)
    {
        Tick();
        Screen().Render();
    }
    EXPECT_FALSE(Screen().playing);
    EXPECT_EQ(stack.TopScreen(), &Screen());  // black for 4 s first
    Run(60);
    EXPECT_EQ(stack.TopScreen(), &TheDebriefingScreen());
}

// FILM on the debriefing, with the demo data's own result videos: the local
// side's video plays until its end, not a moment of black and back.
TEST_F(ResultVideo, FilmOnTheDebriefingPlaysTheDemoResultVideo)
{
    ASSERT_TRUE(demodata::WriteDemoResultVideos(std::filesystem::current_path()));
    // A null opener selects the real one, which reads the files written just above.
    SetResultVideoOpener(nullptr);
    stack.PushScreen(&TheDebriefingScreen(), 0);
    for (int i = 0; i < 8 && TheDebriefingScreen().IsFading(); ++i) Tick();
    Click(947, 598);
    ASSERT_TRUE(RunUntilTop(&Screen(), 30));
    ASSERT_TRUE(Screen().video) << "no video opened";
    // 15 ticks of 67 ms are about one second, half the length of the video.
    for (int i = 0; i < 15; ++i)
    {
        Tick();
        Screen().Render();
    }
    EXPECT_EQ(stack.TopScreen(), &Screen());
    EXPECT_TRUE(Screen().playing) << "the 2 s video ended within one second";
}

TEST_F(ResultVideo, OnlyTheDebriefingOpensAVideo)
{
    // Replaces the 13 from SetUp. The screen still goes up, but leaves at its first update without
    // the four seconds of black.
    CurrentScreenId = 12;
    stack.PushScreen(&Screen(), 0);
    EXPECT_TRUE(Opened().empty());
    Tick();
    EXPECT_EQ(stack.TopScreen(), &TheDebriefingScreen());
}

TEST_F(ResultVideo, AMissingFileReturnsToTheDebriefingAtOnce)
{
    SetResultVideoOpener(
        [](const std::string& name, std::string*) -> HB_Util::Video*
        {
            Opened().push_back(name);
            return nullptr;
        });
    stack.PushScreen(&Screen(), 0);
    EXPECT_EQ(Opened().size(), 1u);
    Tick();
    EXPECT_EQ(stack.TopScreen(), &TheDebriefingScreen());
}

// A screen that only blinks black must leave a trace of why: the file it
// wanted and what was wrong with it, or what it lacked to choose one.
TEST_F(ResultVideo, NoVideoSaysWhyInTheLog)
{
    std::vector<std::string> lines;
    // The sink writes into lines, so lines is declared first and outlives it. Each text is copied,
    // as a string_view does not own its characters.
    hbtest::DebugSinkGuard sink([&lines](std::string_view text) { lines.emplace_back(text); });
    const int side = Roster().GetLocalPlayerSide();
    const std::string wanted = ResultVideoName(side, SideResultLevel(side));
    ASSERT_FALSE(wanted.empty());
    // rfind with position 0 tests for the start of the line; the part may then stand anywhere in
    // it. An empty part matches any line with that start, which the last check uses to show that
    // there is none.
    auto logged = [&lines](const std::string& part)
    {
        for (const std::string& l : lines)
            if (l.rfind("VictoryVideoScreen::Load() - no result video: ", 0) == 0 &&
                l.find(part) != std::string::npos)
                return true;
        return false;
    };
    struct Case
    {
        const char* what;
        std::int32_t screen;
        bool realOpener;
        std::string expected;
    } cases[] = {
        // No result videos are in this data set: the real opener finds no file.
        {"missing file", 13, true, "cannot play " + GetVideoFolder() + wanted + ": no such file"},
        {"opener failed", 13, false, "cannot play " + GetVideoFolder() + wanted},
        {"not from the debriefing", 12, false, "not reached from the debriefing (screen 12)"},
    };
    for (const Case& c : cases)
    {
        // Without this the second case could pass on the first one's line, which contains the same
        // text followed by ": no such file".
        lines.clear();
        stack.PopAllScreens();
        CurrentScreenId = c.screen;
        SetResultVideoOpener(c.realOpener ? nullptr : &FakeNothing);
        stack.PushScreen(&Screen(), 0);
        EXPECT_EQ(Screen().video, nullptr) << c.what;
        EXPECT_TRUE(logged(c.expected)) << c.what << ": wanted \"" << c.expected << "\" in the log";
    }
    // A video that opens says nothing.
    lines.clear();
    stack.PopAllScreens();
    // The last case left 12 here, which would keep the video from opening.
    CurrentScreenId = 13;
    SetResultVideoOpener(&FakeOpen);
    stack.PushScreen(&Screen(), 0);
    EXPECT_NE(Screen().video, nullptr);
    EXPECT_TRUE(Screen().noVideoReason.empty());
    EXPECT_FALSE(logged(""));
}

class BasicTraining : public AfterBattle
{
protected:
    BasicTrainingScreen& Screen() { return TheBasicTrainingScreen(); }
    // Ticks until the fade-in is over, eight times at most, so that a test's clicks come after it.
    void Enter()
    {
        stack.PushScreen(&Screen(), 0);
        for (int i = 0; i < 8 && Screen().IsFading(); ++i) Tick();
    }
};

TEST_F(BasicTraining, EnteringEndsALeftOverBattleAndClearsTheTimeLimit)
{
    Engine().timeLimit = 900000;
    ASSERT_NE(current_scenario, nullptr);
    // Leaves the roster in a network role on purpose, so the checks below show that entering the
    // screen changes it back.
    Roster().SetupNetworkClient();
    stack.PushScreen(&Screen(), 0);
    EXPECT_EQ(current_scenario, nullptr);
    EXPECT_EQ(Engine().timeLimit, -1);
    EXPECT_EQ(Roster().GetPlayerCount(), 2);
    // A school is a local game against the computer.
    EXPECT_FALSE(Roster().IsNetworkGame());
    EXPECT_TRUE(Roster().IsHost());
    EXPECT_EQ(std::string(Roster().GetPlayerName(1)), "COMPUTER");
}

TEST_F(BasicTraining, ASchoolLeavesFortyFiveHundredthsLaterForItsTaskForce)
{
    const std::int32_t keptSide = PlayerSide;
    const hbtest::OnExit restore([keptSide] { PlayerSide = keptSide; });
    // A value that is no side, so the last check can pass only if choosing a school sets
    // PlayerSide. The guard above restores the global.
    PlayerSide = -1;
    Enter();
    Tick(Mouse(170, 230));
    Tick(Mouse(170, 230, true));
    Tick(Mouse(170, 230));
    EXPECT_TRUE(Screen().IsFading());
    EXPECT_EQ(Screen().choice, 0);
    // A second click during the fade changes nothing.
    Tick(Mouse(170, 600, true));
    Tick(Mouse(170, 600));
    EXPECT_EQ(Screen().choice, 0);
    // 0.45 s takes seven ticks of 67 ms (469 ms), so ten leave some room.
    ASSERT_TRUE(RunUntilTop(&TheTaskForceScreen(), 10));
    EXPECT_EQ(current_options->scenario_name, "NCO School");
    EXPECT_EQ(current_options->game_kind, 3);
    EXPECT_EQ(current_options->time_limit, 0);
    // Entering the screen set this to -1, so the value comes from choosing the school.
    EXPECT_EQ(Engine().timeLimit, 900000);
    EXPECT_EQ(std::string(current_options->GetScenarioPath()), "game\\Basic\\NCO School.scn");
    EXPECT_EQ(PlayerSide, Roster().GetLocalPlayerSide());
}

TEST_F(BasicTraining, ThePictureKeepsTheLastSchoolHoveredAndBackLeadsToTheMenu)
{
    Enter();
    Tick(Mouse(170, 505));  // school 3
    // The picture's state is the school's index plus one: school 3 gives 4. Moving on to the back
    // button must not change it.
    EXPECT_EQ(Screen().GetGadget(5)->state, 4);
    Tick(Mouse(70, 700));
    Tick(Mouse(70, 700, true));
    Tick(Mouse(70, 700));
    EXPECT_EQ(Screen().GetGadget(5)->state, 4);
    EXPECT_TRUE(RunUntilTop(&TheMainMenuScreen(), 10));
}
}  // namespace
