// Start-up's window, input and command-line steps, the application switch and
// the fog states of a picture, on the real start-up.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_main.h"
#include "app/app_state.h"
#include "app/console.h"
#include "app/main_loop.h"
#include "demodata/demo_data_bases.h"
#include "demodata/interface_art.h"
#include "platform/input/devices.h"
#include "platform/kit/draw/camera.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/frame.h"
#include "platform/sys/diag.h"
#include "platform/sys/path.h"
#include "platform/sys/window/window.h"
#include "scenario/battle_world.h"
#include "scenario/data_bases.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "ui/bitmap.h"
#include "ui/screens/front_end.h"
#include "ui/screens/lobby_screens.h"
#include "ui/screens/main_menu.h"
#include "ui/texture.h"
#include "view/camera.h"
#include "view/environment.h"
#include "view/registry.h"
#include "view/render_list.h"
#include "view/skirt.h"

namespace
{

// Sets an environment variable for the life of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Replaces the debug sink for the life of the object.
class ScopedDebugSink
{
public:
    explicit ScopedDebugSink(sys::DebugSink sink) : old_(sys::SetDebugSink(std::move(sink))) {}
    ~ScopedDebugSink() { sys::SetDebugSink(old_); }
    ScopedDebugSink(const ScopedDebugSink&) = delete;
    ScopedDebugSink& operator=(const ScopedDebugSink&) = delete;

private:
    sys::DebugSink old_;
};

// Records message boxes and silences debug lines for the life of the object.
class DiagCapture
{
public:
    DiagCapture()
        : oldBox_(sys::SetMessageBoxSink([this](std::string_view c, std::string_view t)
                                         { boxes.push_back(std::string(c) + "|" + std::string(t)); })),
          oldDebug_(sys::SetDebugSink([](std::string_view) {}))
    {
    }
    ~DiagCapture()
    {
        sys::SetMessageBoxSink(oldBox_);
        sys::SetDebugSink(oldDebug_);
    }
    DiagCapture(const DiagCapture&) = delete;
    DiagCapture& operator=(const DiagCapture&) = delete;
    std::vector<std::string> boxes;

private:
    sys::MessageBoxSink oldBox_;
    sys::DebugSink oldDebug_;
};

// The whole start-up, shut down again when the test ends however it ends.
class AppStart : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(WriteDemoDataBases(dir_.Path())); }
    void TearDown() override
    {
        if (started_) AppShutdown();
        TheMPHostScreen().autoStart = false;
        TheMPJoinScreen().autoJoin = false;
    }
    bool Start(const std::vector<std::string>& arguments, bool visible = false)
    {
        AppOptions options;
        options.visible = visible;
        started_ = AppInit(arguments, options);
        return started_;
    }

    hbtest::TempWorkDir dir_;
    ScopedEnv settings_{"HALBRINTH_SETTINGS", (dir_.Path() / "install.ini").string()};
    DiagCapture diag_;
    bool started_ = false;
};

TEST_F(AppStart, ShowsTheWindowAndPutsTheCursorAtItsCentre)
{
    ASSERT_TRUE(Start({"halbrinth"}, true));
    EXPECT_TRUE(sys::MainWindowShown());
    // The cursor move arrives as motion through the event pump.
    const MainLoopHooks hooks = DefaultMainLoopHooks();
    for (int i = 0; i < 5; ++i) MainLoopPass(hooks);
    int x = -1, y = -1;
    InputDevices().CursorPosition(x, y);
    EXPECT_EQ(x, 512);
    EXPECT_EQ(y, 384);
    EXPECT_TRUE(diag_.boxes.empty());
}

TEST_F(AppStart, HiddenRunsKeepTheWindowHidden)
{
    ASSERT_TRUE(Start({"halbrinth"}));
    EXPECT_FALSE(sys::MainWindowShown());
}

// The temporaries that saves cut short left go at start in every folder the
// program writes, also beside files it may never save again; the user's own
// files of like names stay.
TEST_F(AppStart, StartUpRemovesTheTemporariesOfSavesCutShort)
{
    const std::vector<std::string> stale = {"options.sav.hbtmp-a1B2c3",
                                            "game/save/custombattles/Mine.scn.hbtmp-b2C3d4",
                                            "game/save/operations/Op1.sav.hbtmp-c3D4e5",
                                            "game/save/campaigns/Camp.sav.hbtmp-d4E5f6",
                                            "game/replays/battle1.hbtmp-e5F6g7",
                                            "game/operations/Op/Sent.scn.hbtmp-f6G7h8",
                                            "models/world/hedge.cov.hbtmp-g7H8i9"};
    const std::vector<std::string> kept = {"options.sav.backup",
                                           "game/save/custombattles/Mine.scn.old123",
                                           "game/save/operations/Op1.sav.a1B2c3",
                                           "game/replays/battle1.second",
                                           "game/replays/battle1.final2",
                                           "models/world/hedge.cov.backup"};
    for (const std::string& name : stale) dir_.Write(name, "cut short");
    for (const std::string& name : kept) dir_.Write(name, "the user's");
    ASSERT_TRUE(Start({"halbrinth"}));
    for (const std::string& name : stale) EXPECT_FALSE(std::filesystem::exists(dir_.Path() / name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(dir_.Path() / name)) << name;
}

// The bayonet sprite stands in for the system's pointer from start-up to shut-down.
TEST_F(AppStart, TheSystemPointerIsHiddenWhileTheProgramRuns)
{
    ASSERT_TRUE(Start({"halbrinth"}, true));
    EXPECT_FALSE(sys::SystemCursorShown());
    AppShutdown();
    started_ = false;
    EXPECT_TRUE(sys::SystemCursorShown());
}

// The devices are set up before the per-frame records exist.
TEST_F(AppStart, InputDevicesComeBeforeTheirRecords)
{
    int recordsAtDeviceSetUp = -1;
    {
        const ScopedDebugSink sink(
            [&](std::string_view line)
            {
                if (line.find("--- End Input Devices") == std::string_view::npos) return;
                recordsAtDeviceSetUp = 0;
                for (Updateable* u = FirstUpdateable(); u; u = u->next)
                    if (u->GetPriority() == -4000) ++recordsAtDeviceSetUp;
            });
        ASSERT_TRUE(Start({"halbrinth"}));
    }
    EXPECT_EQ(recordsAtDeviceSetUp, 0);
    int records = 0;
    for (Updateable* u = FirstUpdateable(); u; u = u->next)
        if (u->GetPriority() == -4000) ++records;
    EXPECT_EQ(records, 1);
}

TEST_F(AppStart, CommandLineReachesTheLobbies)
{
    ASSERT_TRUE(Start({"halbrinth", "client", "-10.1.2.3", "-Anna"}));
    EXPECT_EQ(StartScreen, StartMode::JoinLobby);
    EXPECT_EQ(GetStartScreen(), &TheMPJoinScreen());
    EXPECT_TRUE(TheMPJoinScreen().autoJoin);
    EXPECT_FALSE(TheMPHostScreen().autoStart);
    EXPECT_EQ(TheMPJoinScreen().autoName, "Anna");
    EXPECT_EQ(TheMPJoinScreen().autoAddress, "10.1.2.3");
    AppShutdown();
    started_ = false;
    TheMPJoinScreen().autoJoin = false;

    ASSERT_TRUE(Start({"halbrinth", "host", "-Bert"}));
    EXPECT_EQ(StartScreen, StartMode::HostLobby);
    EXPECT_EQ(GetStartScreen(), &TheMPHostScreen());
    EXPECT_TRUE(TheMPHostScreen().autoStart);
    EXPECT_FALSE(TheMPJoinScreen().autoJoin);
    EXPECT_EQ(TheMPHostScreen().autoName, "Bert");
    EXPECT_EQ(TheMPHostScreen().autoAddress, "127.0.0.1");
}

TEST_F(AppStart, SwitchingAwayKeepsTheCameraFrameAndBringsItBack)
{
    ASSERT_TRUE(Start({"halbrinth"}));
    kit::Camera* camera = BattleCamera.GetRwCamera();
    ASSERT_NE(camera, nullptr);
    kit::Frame* frame = kit::CameraGetFrame(camera);
    kit::Matrix placed = kit::MatrixRotation({0, 1, 0}, 30.0f);
    placed.pos = {100.0f, 25.0f, -40.0f};
    *kit::FrameGetMatrix(frame) = placed;
    kit::FrameUpdate(frame);

    ApplicationSwitch(false);
    const kit::Matrix away = *kit::FrameGetMatrix(frame);
    EXPECT_EQ(away.pos.x, 0.0f);
    EXPECT_EQ(away.pos.y, 0.0f);
    EXPECT_EQ(away.pos.z, 0.0f);
    EXPECT_EQ(away.at.z, -1.0f);
    EXPECT_EQ(kit::CameraGetFarClip(camera), 1200.0f);  // the blank picture's planes are put back
    EXPECT_EQ(kit::CameraGetNearClip(camera), 0.5f);
    EXPECT_EQ(SavedCameraPosition[0], 100.0f);
    EXPECT_EQ(SavedCameraPosition[1], 25.0f);
    EXPECT_EQ(SavedCameraPosition[2], -40.0f);
    ApplicationSwitch(false);  // a second switch away must not lose the kept frame
    EXPECT_EQ(SavedCameraPosition[0], 100.0f);

    const std::uint32_t evictions = HB_Util::Texture::EvictionCount();
    ApplicationSwitch(true);
    EXPECT_EQ(HB_Util::Texture::EvictionCount(), evictions + 1);  // managed textures reload on use
    const kit::Matrix back = *kit::FrameGetMatrix(frame);
    EXPECT_EQ(back.pos.x, 100.0f);
    EXPECT_EQ(back.pos.y, 25.0f);
    EXPECT_EQ(back.pos.z, -40.0f);
    EXPECT_FLOAT_EQ(back.at.x, placed.at.x);
    EXPECT_FLOAT_EQ(back.at.z, placed.at.z);
}

// A scenario's console line "skirt" reaches the program's world-edge skirt.
TEST_F(AppStart, TheConsoleShowsAndHidesTheSkirt)
{
    ASSERT_TRUE(Start({"halbrinth"}));
    SkirtClass* skirt = nullptr;
    for (Renderable* r = FirstRenderable(); r; r = r->next)
        if (std::string_view(r->GetName()) == "Skirt") skirt = dynamic_cast<SkirtClass*>(r);
    ASSERT_NE(skirt, nullptr);
    ASSERT_FALSE(skirt->IsHidden());
    ExecuteConsoleLine("skirt off", true);
    EXPECT_TRUE(skirt->IsHidden());
    ExecuteConsoleLine("skirt off", true);
    EXPECT_TRUE(skirt->IsHidden());
    ExecuteConsoleLine("skirt on", true);
    EXPECT_FALSE(skirt->IsHidden());
    ExecuteConsoleLine("skirt", true);  // no argument: nothing
    EXPECT_FALSE(skirt->IsHidden());
}

TEST_F(AppStart, RenderSetsTheWorldsFog)
{
    ASSERT_TRUE(Start({"halbrinth"}));
    EnvironmentSettings settings;
    settings.fogRed = 10;
    settings.fogGreen = 20;
    settings.fogBlue = 30;
    settings.fogTable = 0.25f;
    SetRenderWorld(EmptyWorld, RasterCharset, &settings);
    Render(BattleCamera.GetRwCamera());
    std::uintptr_t value = 0;
    ASSERT_TRUE(kit::GetRenderState(kit::State::FogTable, value));
    EXPECT_EQ(value, std::bit_cast<std::uint32_t>(0.25f));
    ASSERT_TRUE(kit::GetRenderState(kit::State::FogColor, value));
    EXPECT_EQ(value, 0xFF0A141Eu);
    ASSERT_TRUE(kit::GetRenderState(kit::State::FogEnable, value));
    EXPECT_EQ(value, 1u);
}

// The battle loads its world alone; the failure reaches the player once, as
// the program brings its drawing in line after the step.
TEST_F(AppStart, BattleWorldThatFailsToLoadIsReportedOnceAndLoadsNothing)
{
    ASSERT_TRUE(Start({"halbrinth"}));
    ASSERT_EQ(LevelLoaded, 0);
    EXPECT_FALSE(battle_load_level("Maps\\Nowhere.wld"));
    EXPECT_TRUE(diag_.boxes.empty()) << "nothing of the program runs inside the load";
    SyncBattleWorld();
    EXPECT_EQ(LevelLoaded, 0);
    EXPECT_EQ(diag_.boxes,
              std::vector<std::string>{"Halbrinth Application Error|Unable to open Maps\\Nowhere.wld"});
    SyncBattleWorld();
    EXPECT_EQ(diag_.boxes.size(), 1u);
}

// The data bases are read beside the window's making: their errors still reach
// the player as boxes, in reading order, from the thread the program runs on,
// and the rows that were good are there once start-up is done.
TEST_F(AppStart, DataBaseErrorsReadBesideTheWindowAreShownInOrderOnTheMainThread)
{
    auto appendRow = [](const std::filesystem::path& file, const std::string& row)
    {
        std::ofstream out(file, std::ios::app | std::ios::binary);
        out << row << "\r\n";
    };
    const std::filesystem::path base = dir_.Path() / "Data" / "Base";
    std::string longRow = "1999";
    for (int i = 0; i < 60; ++i) longRow += "\t1";
    appendRow(base / "US_Units.txt", longRow);          // more columns than the form
    appendRow(base / "GE_Weapons.txt", "2999\tshort");  // fewer columns than the form
    std::mutex lock;
    std::vector<std::thread::id> boxThreads;
    sys::MessageBoxSink recorder = sys::SetMessageBoxSink(
        [&](std::string_view c, std::string_view t)
        {
            std::lock_guard<std::mutex> hold(lock);
            boxThreads.push_back(std::this_thread::get_id());
            diag_.boxes.push_back(std::string(c) + "|" + std::string(t));
        });
    const bool started = Start({"halbrinth"});
    sys::SetMessageBoxSink(recorder);
    ASSERT_TRUE(started);
    EXPECT_EQ(
        diag_.boxes,
        (std::vector<std::string>{
            "Halbrinth Application Error|Data base row with extra columns in data\\base\\US_UNITS.TXT",
            "Halbrinth Application Error|Data base row with missing columns in data\\base\\GE_WEAPONS.TXT"}));
    for (std::thread::id id : boxThreads) EXPECT_EQ(id, std::this_thread::get_id());
    ASSERT_TRUE(Unit_data_base);
    EXPECT_GT(Unit_data_base->count, 0);
    ASSERT_TRUE(Group_data_base);
    EXPECT_GT(Group_data_base->count, 0);
}

// Start-up has the main menu's pictures decoded while it makes the window:
// the menu, loaded once the intro is skipped, finds them ready (here the
// pictures as they were when start-up read them, not as the files are now).
TEST_F(AppStart, TheMainMenuFindsItsPicturesDecodedByStartUp)
{
    ASSERT_TRUE(demodata::WriteDemoInterface(dir_.Path()));
    ASSERT_TRUE(Start({"halbrinth"}));
    HB_Util::Texture::WaitForReadAhead();
    int replaced = 0;
    for (const std::string& name : MainMenuPictures())
    {
        std::string path = name;
        if (!HB_Util::Texture::LocateTile(path)) continue;  // the demo art lacks some
        std::ofstream(sys::ResolvePath(path), std::ios::binary | std::ios::trunc) << "not a picture";
        ++replaced;
    }
    ASSERT_GE(replaced, 3);
    MainMenuScreen& menu = TheMainMenuScreen();
    menu.Load();
    hbtest::OnExit unload{[&menu] { menu.Unload(); }};
    const HB_Util::Bitmap* background = menu.GetBackground(0);
    ASSERT_NE(background, nullptr);
    EXPECT_TRUE(background->IsLoaded());
    EXPECT_EQ(background->SourceRect.right, 1024);
    for (int i = 0; i <= 5; ++i)
    {
        const HB_UI::Gadget* button = menu.GetGadget(i);
        ASSERT_NE(button, nullptr);
        ASSERT_GT(button->StateCount(), 1);
        ASSERT_NE(button->images[1].Get(), nullptr);
        EXPECT_TRUE(button->images[1]->IsLoaded()) << "button " << i;
    }
}

// The loop's clocks start with start-up's end: the intro's first tick (which
// sees a key held to skip it) comes at the first pass a turn later, not a
// turn after the loop's second pass.
TEST_F(AppStart, TheFirstTickComesATurnAfterStartUp)
{
    std::uint32_t now = 500000;
    hbtest::MillisecondSourceGuard clock([&now] { return now; });
    TickAccumulator = 5000;  // what an earlier run of the loop left owing
    ASSERT_TRUE(Start({"halbrinth"}));
    MainLoopHooks hooks = DefaultMainLoopHooks();
    hooks.waitEvent = nullptr;
    const std::int32_t before = LoopTickCount();
    now += 1;
    MainLoopPass(hooks);
    EXPECT_EQ(LoopTickCount(), before) << "a tick 1 ms after start-up: time owed from before it";
    now += static_cast<std::uint32_t>(hooks.millisecondsPerTurn()) - 1;
    for (int pass = 0; pass < 20 && LoopTickCount() == before; ++pass) MainLoopPass(hooks);
    EXPECT_EQ(LoopTickCount(), before + 1);
}

}  // namespace
