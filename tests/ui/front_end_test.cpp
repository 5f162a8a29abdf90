// The front end from start-up to the main menu, driven headless at the
// game's tick: videos (real and fake), the logo screens, skips, the menu.
#include <algorithm>
#include <memory>

#include "demodata/demo_scenarios.h"
#include "demodata/interface_art.h"
#include "demodata/videos.h"
#include "ui/interface_controller.h"
#include "ui/screens/front_end.h"
#include "ui/screens/game_screen.h"
#include "ui/screens/intro_screens.h"
#include "ui/screens/main_menu.h"
#include "ui/video.h"
#include "ui_fixture.h"
#include "util/options.h"

namespace
{
using HB_Util::Rect;
using uitest::Mouse;

// Endless (or `frames` long) frames of one colour; counts what it was asked.
class FakeSource : public HB_Util::VideoSource
{
public:
    // A negative `frames` means endless and zero means a source that has already ended. The single
    // buffer holds three bytes per pixel, all 200, with no padding between rows, which is why
    // Pitch() can return w * 3. `stops` may be null; if given, the int must outlive the source.
    FakeSource(int w, int h, std::int64_t frameTime, int frames, int* stops)
        : w_(w),
          h_(h),
          frameTime_(frameTime),
          left_(frames),
          stops_(stops),
          pixels_(static_cast<std::size_t>(w) * h * 3, 200)
    {
    }
    int Width() const override { return w_; }
    int Height() const override { return h_; }
    std::int64_t FrameTime() const override { return frameTime_; }
    // Counts `left_` down to 0 and then reports the end on each further call. A negative count
    // matches neither test, so it stays as it is and the stream never ends.
    bool NextFrame() override
    {
        if (left_ == 0) return false;
        if (left_ > 0) --left_;
        return true;
    }
    const std::uint8_t* Pixels() const override { return pixels_.data(); }
    int Pitch() const override { return w_ * 3; }
    void Stop() override
    {
        if (stops_) ++*stops_;
    }

private:
    int w_, h_;
    std::int64_t frameTime_;
    int left_;
    int* stops_;
    std::vector<std::uint8_t> pixels_;
};

// Times are in units of 100 ns: the default 666667 is 1/15 s, and 400000 would be 1/25 s. The
// result is a raw pointer, so each caller puts it straight into a RefPtr.
HB_Util::Video* FakeVideo(int w, int h, std::int64_t frameTime = 666667, int frames = -1,
                          int* stops = nullptr)
{
    return HB_Util::Video::FromSource(std::make_unique<FakeSource>(w, h, frameTime, frames, stops));
}

// Half the video's size, rounded down, is taken from the centre (512, 384), and the result is then
// clipped. A width of 641 starts at 512 - 320 = 192 and ends at 833; 1025 starts at 0 and loses
// its last column; 4000 would start far left of the screen and is cut to 0..1024.
TEST(VideoPlacement, CentredAtItsOwnSizeAndClippedToTheScreen)
{
    struct Case
    {
        std::uint32_t vw, vh;
        Rect expected;
    } cases[] = {
        {640, 480, {192, 144, 832, 624}}, {641, 481, {192, 144, 833, 625}}, {1, 1, {512, 384, 513, 385}},
        {1024, 768, {0, 0, 1024, 768}},   {1025, 769, {0, 0, 1024, 768}},   {4000, 100, {0, 334, 1024, 434}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HB_Util::VideoRectangle(1024, 768, c.vw, c.vh), c.expected) << c.vw << "x" << c.vh;
}

// Frames presented per tick for a frame time of 1/15 s.
std::vector<int> PresentedPerTick(float tick, int ticks)
{
    HB_Util::RefPtr<HB_Util::Video> v = FakeVideo(64, 48);
    std::vector<int> per;
    for (int i = 0; i < ticks; ++i)
    {
        // FramesPresented() is a running total, so the count for one tick is the difference across
        // its Update().
        const int before = v->FramesPresented();
        v->AddTime(tick);
        EXPECT_TRUE(v->Update());
        per.push_back(v->FramesPresented() - before);
        // Update() may leave up to one whole frame time on the clock, because a frame is shown
        // when the clock is above the frame time, not when it equals it.
        EXPECT_LE(v->clock, v->frameTime);
    }
    return per;
}

TEST(VideoPacing, FramesFollowTheTickAtFiftySixtySevenAndHundredMs)
{
    // Each tick adds 1000000 to the clock. Tick 1 shows a frame and leaves 333333, tick 2 shows
    // one and leaves 666666, which is just not enough for another. Tick 3 starts from 1666666 and
    // shows two.
    const std::vector<int> at100 = PresentedPerTick(0.1f, 6);
    EXPECT_EQ(at100, (std::vector<int>{1, 1, 2, 1, 2, 1}));

    // A tick adds 670000, which is 3333 more than a frame needs. The surplus reaches 666600 after
    // 200 ticks, still below 666667, and 669933 on tick 201, where a second frame fits. As one
    // tick is longer than one frame, no tick goes without a frame.
    const std::vector<int> at67 = PresentedPerTick(0.067f, 420);
    const auto firstTwo = std::find(at67.begin(), at67.end(), 2);
    ASSERT_NE(firstTwo, at67.end());
    EXPECT_EQ(firstTwo - at67.begin() + 1, 201);  // tick 201
    EXPECT_EQ(std::count(at67.begin(), at67.end(), 0), 0);

    // With 500000 a tick the clock after tick 4 stands at 666666, one unit short of a frame. The
    // third frame therefore falls into tick 5, and the list of four ends in 0.
    const std::vector<int> at50 = PresentedPerTick(0.05f, 4);
    EXPECT_EQ(at50, (std::vector<int>{0, 1, 1, 0}));  // 3 frames every 4 ticks

    HB_Util::RefPtr<HB_Util::Video> v = FakeVideo(64, 48);
    v->AddTime(0.0005f);
    EXPECT_EQ(v->clock, 0);  // under a millisecond adds nothing
    // Time is cut to whole milliseconds before it is added: 66.7 ms counts as 66, which gives
    // 660000. The 0.5 ms from before was dropped and is not carried over.
    v->AddTime(0.0667f);
    EXPECT_EQ(v->clock, 660000);
    EXPECT_TRUE(v->Update());
    EXPECT_EQ(v->FramesPresented(), 0);  // not above one frame time yet
}

TEST(VideoPacing, AnUnknownFrameTimeUsesOneTwentyFifth)
{
    // The stream is finite on purpose. If a frame time of 0 were used as it stands, the clock
    // would never fall and Update() would run through all 100 frames. With 400000, the 1000000
    // units of one 0.1 s tick go to 600000 and then 200000, so two frames are shown.
    HB_Util::RefPtr<HB_Util::Video> v = FakeVideo(64, 48, 0, 100);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->frameTime, 400000);
    v->AddTime(0.1f);
    EXPECT_TRUE(v->Update());
    EXPECT_EQ(v->FramesPresented(), 2);  // not the whole stream in one call
}

// Drives a real screen stack one tick at a time and logs each change of the top screen with its
// tick number. Tests read order from Screens() and durations from the differences between log
// entries. The options, start screen, menu targets and video folder are globals, so the fixture
// puts them back after each test.
class FrontEndTest : public uitest::UiTest
{
protected:
    // The base goes first because it provides `dir`, where the interface art is written. Each test
    // gets fresh options, so a changed setting can't leak into the next one, and the cycling
    // directions are reset for the same reason.
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(demodata::WriteDemoInterface(dir.Path()));
        savedOptions_ = current_options;
        current_options = new AIOptionsC();
        current_options->menu_music = false;
        ResetGameScreenDirections();
        stack_.Start();
    }
    // Screens are popped while the test's options and the base fixture are still there. The start
    // screen and the five menu targets are cleared because tests point them at local objects that
    // no longer exist by now.
    void TearDown() override
    {
        stack_.PopAllScreens();
        SetStartScreen(nullptr);
        for (int i = 0; i < 5; ++i) SetMainMenuTarget(i, nullptr);
        SetVideoFolder(oldFolder_);
        current_options = savedOptions_;
        UiTest::TearDown();
    }
    // Input, update and render run in this order, so a key acts in the update of its own tick and
    // the returned frame already shows the result. The target is cleared to magenta first: a pixel
    // that nothing drew reads 255, 0, 255, a sum of 510.
    gfx::Image Tick(const ScreenInputRecord& in = {}, float dt = 0.067f)
    {
        SetScreenInput(in);
        stack_.HandleInput(dt);
        stack_.Update(dt);
        ++ticks_;
        // The top screen is read after the update and added only when it differs from the last
        // entry. A screen that replaces itself in its very first update therefore never appears in
        // the log.
        if (log_.empty() || log_.back().screen != stack_.TopScreen())
            log_.push_back({stack_.TopScreen(), ticks_});
        dev().Clear(gfx::kClearTarget | gfx::kClearZBuffer, gfx::Argb(255, 255, 0, 255));
        stack_.Render();
        return Frame();
    }
    // Ticks until the top screen is `screen` (at most `limit`); the tick count.
    int RunUntil(GameWindowClass* screen, int limit, const ScreenInputRecord& in = {})
    {
        // At least one tick runs even if `screen` is already on top. Running out of ticks gives
        // -1, which is why callers check for a result above 0.
        for (int i = 0; i < limit; ++i)
        {
            Tick(in);
            if (stack_.TopScreen() == screen) return ticks_;
        }
        return -1;
    }
    std::vector<GameWindowClass*> Screens() const
    {
        std::vector<GameWindowClass*> s;
        for (const auto& e : log_) s.push_back(e.screen);
        return s;
    }
    struct Entry
    {
        GameWindowClass* screen;
        int tick;
    };
    HB_Util::RefPtr<AIOptionsC> savedOptions_;
    InterfaceControllerClass stack_;
    std::vector<Entry> log_;
    int ticks_ = 0;
    // This initialiser runs when the fixture is constructed, before SetUp() or a test can change
    // the folder, so it holds the value TearDown() must restore.
    std::string oldFolder_ = GetVideoFolder();
    // The capture takes the quit handler out at construction and keeps the old one, which is put
    // back when the fixture is destroyed. Quit requests made by a test then don't reach the
    // program's own handler.
    hbtest::OnExit quitGuard_{[old = SetQuitRequestHandler(nullptr)] { SetQuitRequestHandler(old); }};
};

// Sets the held state alone and leaves `wentDown` untouched, so it stands for a key kept down, not
// for a fresh press.
ScreenInputRecord Held(std::uint8_t key)
{
    ScreenInputRecord r;
    r.held[key] = true;
    return r;
}

TEST_F(FrontEndTest, WithoutVideosTheThreeLogosRunFourSecondsEachThenTheMenu)
{
    stack_.PushScreen(&TheIntroVideoScreen(), 0);
    PublisherLogoScreen& publisher = ThePublisherLogoScreen();
    int fadeTick = -1;
    float fadeLength = 0;
    int loadTick = -1;
    for (int i = 0; i < 300 && stack_.TopScreen() != &TheMainMenuScreen(); ++i)
    {
        // The flag is sampled before the tick so that the change from false to true is caught on
        // the exact update that causes it.
        const bool before = publisher.fadingOut;
        const gfx::Image img = Tick();
        if (loadTick < 0 && stack_.TopScreen() == &publisher) loadTick = ticks_;
        if (!before && publisher.fadingOut && fadeTick < 0)
        {
            // Counted from the tick in which the logo became the top screen, so 45 is the number
            // of updates the logo itself has had. After 44 of them 4 - 44 * 0.067 = 1.052 s
            // remain, after 45 it is 0.985 s, the first value under 1.0.
            fadeTick = ticks_ - loadTick;
            fadeLength = publisher.fadeLength;
        }
    }
    // The intro screen was pushed first but is not in this list: with no video to play it hands
    // over during the first update, before anything is logged.
    const std::vector<GameWindowClass*> expected = {&publisher, &TheKestruneLogoScreen(), &TheHLBLogoScreen(),
                                                    &TheMainMenuScreen()};
    ASSERT_EQ(Screens(), expected);
    EXPECT_EQ(fadeTick, 45);  // the countdown passes 1.0 on update 45
    EXPECT_NEAR(fadeLength, 0.885f, 0.002f);
    // Four seconds at 0.067 s a tick are 59.7 ticks, so each logo lasts 60.
    for (std::size_t i = 1; i < log_.size(); ++i) EXPECT_EQ(log_[i].tick - log_[i - 1].tick, 60) << i;
}

TEST_F(FrontEndTest, LogoFramesFadeInShowThePictureAndFadeOut)
{
    stack_.PushScreen(&TheIntroVideoScreen(), 0);
    gfx::Image first = Tick();  // the publisher logo loads, fully black
    const std::uint8_t* p = first.Pixel(512, 384);
    EXPECT_LT(p[0] + p[1] + p[2], 30);
    gfx::Image mid;
    for (int i = 0; i < 20; ++i) mid = Tick();
    p = mid.Pixel(512, 384);
    EXPECT_GT(p[0] + p[1] + p[2], 100);  // the picture shows
    gfx::Image late;
    // 58 updates are 3.886 s. The fade began on update 45 and is about 0.885 s long; 13 updates,
    // or 0.871 s, of it have passed, so the picture is almost black but the logo is still on top.
    for (int i = 0; i < 38; ++i) late = Tick();  // 58 updates: near the end of the fade out
    p = late.Pixel(512, 384);
    EXPECT_LT(p[0] + p[1] + p[2], 30);
}

TEST_F(FrontEndTest, HoldingSpaceLeavesEveryScreenAFifthOfASecondAfterItLoads)
{
    stack_.PushScreen(&TheIntroVideoScreen(), 0);
    // Without videos the log starts at the publisher logo, so the four entries checked below are
    // the three logos and the menu.
    const int end = RunUntil(&TheMainMenuScreen(), 100, Held(UiKey::Space));
    ASSERT_GT(end, 0);
    ASSERT_EQ(log_.size(), 4u);
    for (std::size_t i = 1; i < log_.size(); ++i) EXPECT_EQ(log_[i].tick - log_[i - 1].tick, 4) << i;
    // A left click two seconds into a logo: 0.18 s fade, next screen 0.2 s after.
    stack_.PopAllScreens();
    stack_.Start();
    log_.clear();
    stack_.PushScreen(&TheKestruneLogoScreen(), 0);
    // 30 ticks are 2.01 s, well before the logo's own fade at update 45, so the fade seen next
    // comes from the click.
    for (int i = 0; i < 30; ++i) Tick();
    Tick(Mouse(5, 5, true));
    EXPECT_TRUE(TheKestruneLogoScreen().fadingOut);
    EXPECT_FLOAT_EQ(TheKestruneLogoScreen().fadeLength, 0.18f);
    Tick();
    Tick();
    // The click's update starts the fade, and three more updates, 0.201 s, must pass. Two have run
    // here, so the logo is still on top; the next tick makes the change.
    EXPECT_EQ(stack_.TopScreen(), &TheKestruneLogoScreen());
    Tick();
    EXPECT_EQ(stack_.TopScreen(), &TheHLBLogoScreen());
}

TEST_F(FrontEndTest, TheGeneratedVideosPlayThenBlackThenTheMenu)
{
    ASSERT_TRUE(demodata::WriteDemoVideos(dir.Path()));
    SetVideoFolder("Videos\\");
    stack_.PushScreen(&TheIntroVideoScreen(), 0);
    int videoFrames = 0, stageOneTick = -1, blackTicks = 0;
    for (int i = 0; i < 400 && stack_.TopScreen() != &TheMainMenuScreen(); ++i)
    {
        const gfx::Image img = Tick();
        // The videos are made at the screen's size: they fill it, corner to corner.
        const std::uint8_t* p = img.Pixel(512, 384);
        const std::uint8_t* corner = img.Pixel(8, 8);
        // Both points must be lit, so a picture that covers just the middle doesn't count, and
        // neither do the black ticks after the second video.
        if (p[0] + p[1] + p[2] > 60 && corner[0] + corner[1] + corner[2] > 30) ++videoFrames;
        // Keeps the first tick at which the second video is current; later ticks must not
        // overwrite it.
        if (stageOneTick < 0 && VideoStage == 1) stageOneTick = ticks_;
        if (TheIntroVideoScreen().skipping) ++blackTicks;
    }
    EXPECT_EQ(Screens(), (std::vector<GameWindowClass*>{&TheIntroVideoScreen(), &TheMainMenuScreen()}));
    EXPECT_GT(videoFrames, 60);
    EXPECT_NEAR(stageOneTick, 30, 2);  // two seconds of logo video
    EXPECT_NEAR(blackTicks, 60, 1);    // four seconds of black
    // The parts are 30 ticks (2 s) of logo video, 45 (3 s) of intro video and 60 (4 s) of black.
    // The tolerance covers a tick or so of rounding at each change.
    EXPECT_NEAR(ticks_, 30 + 45 + 60, 4);
}

TEST_F(FrontEndTest, EscapeDuringTheLogoVideoGoesStraightToTheMenu)
{
    ASSERT_TRUE(demodata::WriteDemoVideos(dir.Path()));
    SetVideoFolder("Videos\\");
    stack_.PushScreen(&TheIntroVideoScreen(), 0);
    // Ten ticks are 0.67 s, so the two-second logo video is still playing when the key goes down.
    for (int i = 0; i < 10; ++i) Tick();
    const int escTick = ticks_ + 1;
    const int end = RunUntil(&TheMainMenuScreen(), 10, Held(UiKey::Escape));
    EXPECT_EQ(end - escTick, 2);  // the third update after the key: 0.2 s at 67 ms
    // Still the first stage: the skip covers both videos, and the second one is not started on the
    // way out.
    EXPECT_EQ(VideoStage, 0);
    EXPECT_EQ(Screens(), (std::vector<GameWindowClass*>{&TheIntroVideoScreen(), &TheMainMenuScreen()}));
}

TEST_F(FrontEndTest, MissingIntroVideoGoesToTheDeveloperLogo)
{
    ASSERT_TRUE(demodata::WriteDemoVideos(dir.Path()));
    // Removed before the intro is pushed. The first video still plays and takes the place of the
    // publisher logo, so the sequence resumes at the logo after it.
    std::filesystem::remove(dir.Path() / "Videos" / "HLBIntro.avi");
    SetVideoFolder("Videos\\");
    stack_.PushScreen(&TheIntroVideoScreen(), 0);
    ASSERT_GT(RunUntil(&TheMainMenuScreen(), 400), 0);
    EXPECT_EQ(Screens(), (std::vector<GameWindowClass*>{&TheIntroVideoScreen(), &TheKestruneLogoScreen(),
                                                        &TheHLBLogoScreen(), &TheMainMenuScreen()}));
}

TEST_F(FrontEndTest, ABrokenVideoFallsBackToTheLogos)
{
    // The file exists but its 3000 equal bytes are no video, so this covers a failed open and not
    // a missing file.
    dir.Write("Videos/publisher-logo long.avi", std::string(3000, '\x7f'));
    SetVideoFolder("Videos\\");
    stack_.PushScreen(&TheIntroVideoScreen(), 0);
    Tick();
    EXPECT_EQ(stack_.TopScreen(), &ThePublisherLogoScreen());
}

// While the decoder's libraries are still loading, the intro does not wait
// for them: with Space held it counts its video as there and opens it only as
// it leaves, 0.2 s after the key as ever; a video that then fails still leads
// to the logos.
TEST_F(FrontEndTest, ASkippedIntroWaitsForTheDecoderOnlyAsItLeaves)
{
    // The setter returns the query it replaces, which the guard below puts back even if an
    // assertion ends the test early.
    const auto notYet = HB_Util::Video::SetDecoderReadyQuery([] { return false; });
    hbtest::OnExit restore{[notYet] { HB_Util::Video::SetDecoderReadyQuery(notYet); }};
    ASSERT_TRUE(demodata::WriteDemoVideos(dir.Path()));
    SetVideoFolder("Videos\\");
    // The good video must come first: the broken case overwrites the same file and the good one is
    // not written again.
    const struct
    {
        bool broken;
        GameWindowClass* next;
    } cases[] = {{false, &TheMainMenuScreen()}, {true, &ThePublisherLogoScreen()}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.broken ? "broken video" : "good video");
        if (c.broken) dir.Write("Videos/publisher-logo long.avi", std::string(3000, '\x7f'));
        stack_.PopAllScreens();
        stack_.Start();
        stack_.PushScreen(&TheIntroVideoScreen(), 0);
        IntroVideoScreen& intro = TheIntroVideoScreen();
        ASSERT_NE(intro.video.Get(), nullptr);
        EXPECT_TRUE(intro.video->Opening());
        // Each tick adds 0.067 s. Two make 0.134 s, so the intro stays and its video is still
        // unopened; the third makes 0.201 s, passes the 0.2 s limit and forces the open whose
        // result picks the next screen.
        Tick(Held(UiKey::Space));
        Tick(Held(UiKey::Space));
        ASSERT_EQ(stack_.TopScreen(), &intro);
        ASSERT_NE(intro.video.Get(), nullptr);
        EXPECT_TRUE(intro.video->Opening());  // not waited for yet
        Tick(Held(UiKey::Space));
        EXPECT_EQ(stack_.TopScreen(), c.next);
    }
}

TEST_F(FrontEndTest, TheStartScreenChosenAtStartUpEndsTheSequence)
{
    struct Lobby : GameWindowClass
    {
        Lobby() : GameWindowClass(false) { flags = SCREEN_FLAG_OPAQUE; }
    } lobby;
    // `lobby` is a local object. It has to be popped before the test returns, because TearDown()
    // runs after it is destroyed; the start screen pointer itself is cleared there.
    SetStartScreen(&lobby);
    stack_.PushScreen(&TheHLBLogoScreen(), 0);
    // One logo takes 60 ticks, so a limit of 70 is enough for this one and too short for a second.
    EXPECT_GT(RunUntil(&lobby, 70), 0);
    stack_.PopAllScreens();
}

class MainMenuTest : public FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        stack_.PushScreen(&TheMainMenuScreen(), 0);
        // Leaves `ticks_` at 8, a number PlayLeavesAfterTheFadeForItsScreen relies on in its
        // count.
        for (int i = 0; i < 8; ++i) Tick();  // past the fade in
    }
    // Moves, presses and releases over three ticks, so the button is seen going both down and up
    // with the pointer already in place.
    void Click(int x, int y)
    {
        Tick(Mouse(x, y));
        Tick(Mouse(x, y, true));
        Tick(Mouse(x, y));
    }
};

TEST_F(MainMenuTest, PreviewKeepsTheLastItemHoveredAndTheVersionEndsAt1001)
{
    MainMenuScreen& menu = TheMainMenuScreen();
    HB_UI::Gadget* preview = menu.GetGadget(6);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->state, 0);
    // The preview's state is the number of the menu row, counted from 0: options is 3 and editor
    // is 4. The quit cable and the preview are not rows and leave it alone.
    Tick(Mouse(173, 508));  // options
    EXPECT_EQ(preview->state, 3);
    Tick(Mouse(69, 699));  // the quit cable
    EXPECT_EQ(preview->state, 3);
    Tick(Mouse(700, 300));  // the preview itself
    EXPECT_EQ(preview->state, 3);
    Tick(Mouse(173, 601));
    EXPECT_EQ(preview->state, 4);

    uitest::QuadLog log;
    menu.Render();
    // The starting values fail both checks below if no glyph is found in the band, so a missing
    // version text can't pass.
    float right = 0, top = 1e9f;
    for (const auto& q : log.quads)
        if (q.vertices[0].y >= 10 && q.vertices[0].y < 60)  // the glyphs (the background starts at -0.5)
        {
            right = std::max(right, q.vertices[3].x);
            top = std::min(top, q.vertices[0].y);
        }
    EXPECT_NEAR(right, 1001.0f, 1.0f);
    EXPECT_NEAR(top, 24.0f, 0.01f);
    ASSERT_TRUE(menu.versionFont);
    EXPECT_EQ(menu.versionFont->red + menu.versionFont->green + menu.versionFont->blue, 0);
}

TEST_F(MainMenuTest, PlayLeavesAfterTheFadeForItsScreen)
{
    struct Target : GameWindowClass
    {
        Target() : GameWindowClass(false) { flags = SCREEN_FLAG_OPAQUE; }
    } game;
    SetMainMenuTarget(0, &game);
    Click(173, 232);
    EXPECT_EQ(TheMainMenuScreen().choice, 0);
    // Takes ticks 12 to 14 while the menu is fading out. The choice has to stay at 0, or the menu
    // would leave for another row's screen.
    Click(173, 323);  // a second click while leaving is ignored
    EXPECT_EQ(TheMainMenuScreen().choice, 0);
    // 0.45 s after the click (7 ticks of 67 ms); three ticks have passed.
    for (int i = 0; i < 4 && stack_.TopScreen() != &game; ++i) Tick();
    EXPECT_EQ(stack_.TopScreen(), &game);
    // The click counts on its third tick, number 11, and the game screen is on top after tick 17:
    // 17 - 11 + 1 = 7 updates, the first count at which 0.067 s steps exceed 0.45 s.
    EXPECT_EQ(ticks_ - (8 + 3) + 1, 7);  // the click's update and six more
    stack_.PopAllScreens();
}

TEST_F(MainMenuTest, QuitSetsTheFlagWithTheMenuStillOnTheStack)
{
    // The counter is not reset between tests, so the check is for one more than before.
    const int before = QuitRequestCount();
    Click(69, 699);
    for (int i = 0; i < 8; ++i) Tick();
    EXPECT_EQ(QuitRequestCount(), before + 1);
    EXPECT_EQ(stack_.TopScreen(), &TheMainMenuScreen());
    EXPECT_EQ(stack_.Depth(), 1);
    EXPECT_EQ(TheMainMenuScreen().choice, -1);  // loaded afresh
}

TEST_F(MainMenuTest, AChoiceWithoutItsScreenComesBackToTheMenu)
{
    // Choices outside the five menu rows set nothing.
    SetMainMenuTarget(5, &TheMainMenuScreen());
    SetMainMenuTarget(-1, &TheMainMenuScreen());
    EXPECT_EQ(MainMenuTarget(5), nullptr);
    EXPECT_EQ(MainMenuTarget(-1), nullptr);
    Click(173, 601);  // editor: no screen set in this test
    // Leaving takes seven updates, so after eight the menu has left, found no screen for the
    // choice and come back as the single entry on the stack.
    for (int i = 0; i < 8; ++i) Tick();
    EXPECT_EQ(stack_.TopScreen(), &TheMainMenuScreen());
    EXPECT_EQ(stack_.Depth(), 1);
    const gfx::Image img = Tick();
    const std::uint8_t* p = img.Pixel(300, 700);  // the menu picture shows again (fading in)
    EXPECT_NE(p[0] + p[1] + p[2], 255 * 2);       // not the magenta clear colour
}

// Start, skip the videos, reach the menu, choose Play, pick the demo
// scenario, change settings and reach the task-force step, checking the
// read-back frame at each screen.
TEST_F(FrontEndTest, ScriptedRunFromStartToTheTaskForceStep)
{
    ASSERT_TRUE(demodata::WriteDemoVideos(dir.Path()));
    ASSERT_TRUE(demodata::WriteDemoScenarios(dir.Path()));
    SetVideoFolder("Videos\\");
    struct Stub : GameWindowClass
    {
        Stub() : GameWindowClass(false) { flags = SCREEN_FLAG_OPAQUE; }
    } taskForce;
    SetTaskForceScreen(&taskForce);
    // The fixture's TearDown() doesn't clear this pointer. The guard is declared after the stub
    // and so runs before the stub is destroyed, on an early exit too.
    hbtest::OnExit taskForceGuard{[] { SetTaskForceScreen(nullptr); }};
    auto lit = [](const gfx::Image& img, int x, int y)
    {
        const std::uint8_t* p = img.Pixel(x, y);
        return p[0] + p[1] + p[2];
    };

    stack_.PushScreen(&TheIntroVideoScreen(), 0);
    gfx::Image img;
    for (int i = 0; i < 5; ++i) img = Tick();
    EXPECT_GT(lit(img, 512, 384), 60);  // the logo video shows
    ASSERT_GT(RunUntil(&TheMainMenuScreen(), 10, Held(UiKey::Escape)), 0);
    // The pointer rests away from the menu rows while the eight ticks carry the menu past its fade
    // in.
    for (int i = 0; i < 8; ++i) img = Tick(Mouse(600, 700));
    const std::uint8_t* bg = img.Pixel(300, 700);
    EXPECT_GT(bg[0] + bg[1] + bg[2], 60);  // the menu picture, faded in
    EXPECT_FALSE(bg[0] == 255 && bg[2] == 255 && bg[1] == 0);

    Tick(Mouse(173, 232));
    Tick(Mouse(173, 232, true));
    Tick(Mouse(173, 232));
    ASSERT_GT(RunUntil(&TheGameScreen(), 10), 0);
    for (int i = 0; i < 8; ++i) img = Tick(Mouse(700, 300));
    GameScreen& game = TheGameScreen();
    ASSERT_GE(game.entryCount, 1);
    int demo = -1;
    // The row is looked up by name, so the test doesn't depend on where the scenario stands in the
    // list.
    for (int i = 0; i < game.entryCount; ++i)
        if (game.entries[static_cast<std::size_t>(i)] == "Crossroads") demo = i;
    ASSERT_GE(demo, 0);
    const int rowHeight = game.listFont->WidestGlyph + 1;
    // The list starts at y = 121 and its rows are as high as the widest glyph plus one. Aiming at
    // the middle of the row keeps the click clear of its neighbours.
    const int rowY = 121 + (demo - game.firstVisible) * rowHeight + rowHeight / 2;
    Tick(Mouse(560, rowY));
    Tick(Mouse(560, rowY, true));
    img = Tick(Mouse(560, rowY));
    EXPECT_EQ(current_options->scenario_name, "Crossroads");
    // The selected row is drawn in red.
    int red = 0;
    for (int x = 542; x < 700; ++x)
        for (int y = rowY - 7; y < rowY + 7; ++y)
            if (img.Pixel(x, y)[0] - img.Pixel(x, y)[1] > 80) ++red;
    EXPECT_GT(red, 10);

    Tick(Mouse(360, 380));
    Tick(Mouse(360, 380, true));
    Tick(Mouse(360, 380));
    EXPECT_EQ(current_options->game_speed, 2);
    Tick(Mouse(949, 697));
    Tick(Mouse(949, 697, true));
    Tick(Mouse(949, 697));
    ASSERT_TRUE(game.toTaskForce);
    ASSERT_GT(RunUntil(&taskForce, 10), 0);
    img = Tick();
    EXPECT_EQ(lit(img, 512, 384), 255 * 2);  // the stub draws nothing: the clear colour
    stack_.PopAllScreens();                  // before the stub goes
}

}  // namespace
