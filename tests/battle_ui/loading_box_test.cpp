// The loading box while the task-force screen builds the battle: the set-up's
// reports put what it does and how far into the box and draw the screens
// again whenever 100 ms have passed since the last picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/loading_view.h"
#include "battle_ui/in_game_screen.h"
#include "battle_ui/task_force_screen.h"
#include "demodata/world_pictures.h"
#include "platform/gfx/device.h"
#include "platform/kit/image.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_world.h"
#include "support/guards.h"
#include "support/scripted_battle.h"
#include "support/test_env.h"
#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "ui/popups/message_box.h"
#include "ui/screen_id.h"

namespace
{
struct Picture
{
    std::string text;
    std::uint32_t at = 0;
    gfx::Image image;
};
std::vector<Picture> pictures;
std::uint32_t clockMs = 0;

void Capture()
{
    gfx::Device* device = hbtest::ScriptedBattle::SharedDevice();
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    if (!device || !stack) return;
    Picture p;
    p.text = TheMessageBox().text;
    p.at = clockMs;
    device->BeginScene();
    device->Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF000000);
    stack->Render();
    device->EndScene();
    device->ReadBack(p.image);
    pictures.push_back(std::move(p));
}

int Changed(const gfx::Image& a, const gfx::Image& b, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (!std::equal(a.Pixel(x, y), a.Pixel(x, y) + 3, b.Pixel(x, y))) ++n;
    return n;
}

template <class F>
bool RunUntil(hbtest::ScriptedBattle& h, F done, int limit = 200)
{
    for (int i = 0; i < limit; ++i)
    {
        if (done()) return true;
        h.Run(1);
    }
    return done();
}
}  // namespace

TEST(LoadingBox, ShowsWhatTheBuildDoesAndHowFar)
{
    hbtest::TempWorkDir dir;
    hbtest::ScriptedBattle h(dir.Path() / "road", hbtest::ScriptedBattle::FromFrontEnd{}, 7, true);
    ASSERT_TRUE(h.FramesEnabled());
    ASSERT_TRUE(h.ok());
    h.Click(950, 697);  // the scenario selection's proceed button
    ASSERT_TRUE(RunUntil(h, [&] { return CurrentScreenId == 11 && !TheTaskForceScreen().IsFading(); }));

    // The worlds' pictures, as the data set has them: the battlefield's map among them.
    ASSERT_TRUE(demodata::WriteDemoWorldPictures(std::filesystem::current_path()));
    BattleScreenLinks& links = GetBattleScreenLinks();
    const auto keptWorldName = links.worldName;
    hbtest::OnExit restoreName([&] { GetBattleScreenLinks().worldName = keptWorldName; });
    links.worldName = [] { return std::filesystem::path(battle_level_path()).replace_extension().string(); };
    h.BuildBattleWith(&StartBattleShowingProgress);
    const LoadingDraw previousDraw = SetLoadingDraw(&Capture);
    hbtest::OnExit restore([&] { SetLoadingDraw(previousDraw); });
    pictures.clear();

    h.MouseTo(950, 697);  // Start
    h.Run(1);
    h.ButtonDown(0);
    h.Run(1);
    h.ButtonUp(0);
    h.Run(1);
    ASSERT_EQ(TheMessageBox().text, "Loading world...");
    gfx::Image waiting;
    ASSERT_TRUE(h.ReadFrame(waiting));
    {
        // 40 ms pass between two readings of the clock while the battle is built.
        clockMs = 100000;
        hbtest::MillisecondSourceGuard clock([] { return clockMs += 40; });
        const int framesBefore = LoadingFramesDrawn();
        h.Run(1);
        ASSERT_EQ(h.BattleBuilds(), 1);
        EXPECT_EQ(LoadingFramesDrawn() - framesBefore, static_cast<int>(pictures.size()));
    }
    ASSERT_GE(pictures.size(), 3u);
    EXPECT_EQ(pictures.front().text, "Loading the world: 0%");
    bool preparing = false;
    for (std::size_t i = 0; i < pictures.size(); ++i)
    {
        if (i > 0)
        {
            EXPECT_GE(pictures[i].at - pictures[i - 1].at, kLoadingRedrawMs) << "at most every 100 ms";
            // A report draws once 100 ms have passed; with 40 ms a reading, never 200 ms apart.
            EXPECT_LE(pictures[i].at - pictures[i - 1].at, 2 * kLoadingRedrawMs);
        }
        preparing = preparing || pictures[i].text.rfind("Preparing the battlefield: ", 0) == 0;
    }
    EXPECT_TRUE(preparing);
    // The box's text is in the picture: it differs from the waiting box's where the text stands.
    const Picture& shown = pictures[pictures.size() / 2];
    EXPECT_GT(Changed(waiting, shown.image, 410, 329, 614, 405), 50) << shown.text;
    EXPECT_EQ(Changed(waiting, shown.image, 0, 0, 380, 300), 0) << "the screen behind stays as it was";
    if (const char* out = std::getenv("HB_LOADING_PNG")) kit::WritePng(out, shown.image);

    // However far the build is, its number keeps its per cent sign on its line of the box.
    auto* field = dynamic_cast<HB_UI::TextEdit*>(TheMessageBox().GetGadget(0));
    ASSERT_NE(field, nullptr);
    const std::string kept = TheMessageBox().text;
    for (const char* step : {kLoadingWorldStep, kPreparingBattleStep})
        for (int percent : {0, 8, 62, 100})
        {
            TheMessageBox().SetText(LoadingText(step, percent));
            for (const std::string& line : field->lines)
            {
                const std::size_t at = line.find('%');
                if (at == std::string::npos) continue;
                EXPECT_LT(line.find_first_of("0123456789"), at)
                    << "\"" << line << "\" in \"" << TheMessageBox().text << "\"";
            }
        }
    TheMessageBox().SetText(kept);

    // The build is over: through the fade-out, the change of screens and the
    // black battle screen up to the deployment a box says so, counting up
    // every frame of the fade-out and every turn on the battle screen, never
    // back, and closes as that screen fades in.
    auto percentOf = [](const std::string& t) { return std::atoi(t.c_str() + 21); };
    InGameScreen& screen = TheInGameScreen();
    std::vector<std::string> fadingOut;
    for (int i = 0; i < 40 && CurrentScreenId != 12; ++i)
    {
        h.Run(1);
        fadingOut.push_back(IsMessageBoxShown() ? TheMessageBox().text : "");
    }
    ASSERT_EQ(CurrentScreenId, 12);
    ASSERT_GE(fadingOut.size(), 5u) << "the task-force screen fades out";
    // However long a slow machine takes over each frame, the box moves with
    // every one: a still number there stood for over a second.
    int fadeLast = -1;
    for (std::size_t i = 0; i < fadingOut.size(); ++i)
    {
        const std::string& t = fadingOut[i];
        ASSERT_EQ(t.rfind("Starting the battle: ", 0), 0u) << "fade-out frame " << i << ": \"" << t << "\"";
        EXPECT_GT(percentOf(t), fadeLast) << "fade-out frame " << i << ": \"" << t << "\"";
        fadeLast = percentOf(t);
    }
    EXPECT_EQ(fadeLast, kStartingFadeOutPercent)
        << "the battle screen takes the count over where the fade ends";
    std::vector<std::string> texts;
    int backdrops = 0;
    for (int i = 0; i < 100 && !(screen.IsFading() && screen.fadeAlpha < 1.0f); ++i)
    {
        if (screen.fadeAlpha >= 1.0f) texts.push_back(IsMessageBoxShown() ? TheMessageBox().text : "");
        if (screen.fadeAlpha >= 1.0f && backdrops++ == 2)
        {
            // Behind the box the screen is no dead black: the battlefield's map stands there.
            gfx::Image starting;
            ASSERT_TRUE(h.ReadFrame(starting));
            int lit = 0, all = 0;
            for (int y = 0; y < starting.height; y += 4)
                for (int x = 0; x < starting.width; x += 4)
                {
                    if (x >= 380 && x < 645 && y >= 300 && y < 465) continue;  // the box
                    ++all;
                    const std::uint8_t* p = starting.Pixel(x, y);
                    if (p[0] + p[1] + p[2] > 60) ++lit;
                }
            EXPECT_GT(lit, all / 4) << "a lone box on a black screen";
            if (const char* out = std::getenv("HB_STARTING_PNG")) kit::WritePng(out, starting);
        }
        h.Run(1);
    }
    ASSERT_LT(screen.fadeAlpha, 1.0f) << "the screen fades in";
    EXPECT_FALSE(IsMessageBoxShown());
    ASSERT_GE(texts.size(), 6u) << "the phase change takes turns";
    int last = fadeLast - 1;
    for (std::size_t i = 0; i + 1 < texts.size(); ++i)
    {
        const std::string& t = texts[i];
        ASSERT_EQ(t.rfind("Starting the battle: ", 0), 0u) << "turn " << i << ": \"" << t << "\"";
        const int percent = percentOf(t);
        EXPECT_GT(percent, last) << t;
        EXPECT_LE(percent, 99) << t;
        last = percent;
    }
    EXPECT_GE(last, 50) << "the count reaches near its end as the fade-in comes";
}

TEST(LoadingBox, ABattleScreenLoadedAfterAnUnfinishedFadeInStaysBlackForItsFadeEvent)
{
    hbtest::TempWorkDir dir;
    hbtest::ScriptedBattle h(dir.Path() / "battle");
    ASSERT_TRUE(h.ok());
    InGameScreen& screen = TheInGameScreen();
    screen.StartFadeIn();
    h.Stack().Update(hbtest::ScriptedBattle::kTick);
    ASSERT_TRUE(screen.IsFading());
    ASSERT_LT(screen.fadeAlpha, 1.0f);
    // Left mid-fade, then the next battle's screen: no turn runs, so no fade event.
    h.Stack().PopScreen();
    ASSERT_FALSE(screen.loaded);
    h.Stack().PushScreen(&screen, 0);
    ASSERT_TRUE(screen.loaded);
    for (int i = 0; i < 3; ++i) h.Stack().Update(hbtest::ScriptedBattle::kTick);
    EXPECT_EQ(screen.fadeAlpha, 1.0f) << "black until the host's fade event";
    EXPECT_TRUE(IsMessageBoxShown());
    EXPECT_EQ(TheMessageBox().text.rfind("Starting the battle: ", 0), 0u) << TheMessageBox().text;
    screen.StartFadeIn();
    EXPECT_FALSE(IsMessageBoxShown());
}
