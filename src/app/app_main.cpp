#include "app/app_main.h"

#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include "Net/class_registration.h"
#include "Net/net_manager.h"
#include "app/app_state.h"
#include "app/battle_flow_wiring.h"
#include "app/battle_screen_wiring.h"
#include "app/console.h"
#include "app/input.h"
#include "app/input_controller.h"
#include "app/kit_glue.h"
#include "app/loading_view.h"
#include "app/main_loop.h"
#include "app/marker_source.h"
#include "app/tick_log.h"
#include "battle_ui/battle_flow_sink.h"
#include "battle_ui/in_game_screen.h"
#include "battle_ui/order_arrows.h"
#include "battle_ui/order_controller.h"
#include "battle_ui/order_graphics.h"
#include "platform/gfx/device.h"
#include "platform/kit/draw/camera.h"
#include "platform/kit/draw/charset.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/frame.h"
#include "platform/kit/random.h"
#include "platform/sys/clock.h"
#include "platform/sys/diag.h"
#include "platform/sys/window/window.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_world.h"
#include "scenario/cover_schedule.h"
#include "scenario/game_data.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/shells.h"
#include "ui/connection_lost.h"
#include "ui/interface_controller.h"
#include "ui/screen_id.h"
#include "ui/screens/front_end.h"
#include "ui/screens/game_screen.h"
#include "ui/screens/intro_screens.h"
#include "ui/screens/lobby_screens.h"
#include "ui/screens/main_menu.h"
#include "ui/screens/map_screen.h"
#include "ui/texture.h"
#include "ui/video.h"
#include "util/error_box.h"
#include "util/file_routines.h"
#include "util/random.h"
#include "view/audio/audio_layer.h"
#include "view/battle_view.h"
#include "view/brightness.h"
#include "view/camera.h"
#include "view/environment.h"
#include "view/scenery.h"
#include "view/sound_effects.h"
#include "view/texture_manager.h"
#include "view/world_view.h"

std::uint8_t ExclusiveVideoMode = 0;
std::int32_t RandomSeed = 0;
StartMode StartScreen = StartMode::MainMenu;
std::uint8_t LevelLoaded = 0;
std::string CurrentWorldName;
kit::World* EmptyWorld = nullptr;
kit::Charset* RasterCharset = nullptr;
float SavedCameraPosition[3] = {0.0f, 0.0f, 0.0f};

namespace
{
// The long-lived objects, created in start-up order and deleted in shut-down order.
std::unique_ptr<DirectInputClass> TheDirectInput;
std::unique_ptr<InputClass> TheInput;
std::unique_ptr<InterfaceControllerClass> TheInterfaceController;
std::unique_ptr<InputControllerClass> TheInputController;
std::unique_ptr<MouseCursorClass> TheMouseCursor;
std::unique_ptr<SoldierDataGraphicsController> TheSoldierMarkers;
std::unique_ptr<ArrowGraphicsClass> TheArrowGraphics;
std::unique_ptr<OrderGraphicsManager> TheOrderGraphics;
std::unique_ptr<OrderControllerClass> TheOrderController;
std::unique_ptr<SkirtClass> TheSkirt;

EnvironmentObjects environmentObjects;

// The video decoder's libraries load on a helper thread once start-up has
// done its own work (the intro's video opens once they are there; a skipped
// intro waits for them only as it leaves). Not sooner: a library load holds
// the loader's lock, which the window's and the GL driver's making take too.
// A run that never shuts down (a failed test) still joins it at exit.
struct JoinedThread
{
    std::thread thread;
    ~JoinedThread()
    {
        if (thread.joinable()) thread.join();
    }
} decoderLoader;

void BeginDecoderLoad()
{
    if (decoderLoader.thread.joinable()) return;
    try
    {
        decoderLoader.thread = std::thread([] { HB_Util::Video::LoadDecoder(); });
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the first video loads them itself.
    }
}

void EndDecoderLoad()
{
    if (decoderLoader.thread.joinable()) decoderLoader.thread.join();
}

// The camera's orientation, kept with SavedCameraPosition while the application
// is switched away: a paused game does not update the camera, which would
// otherwise come back looking along -Z.
bool cameraSaved = false;
kit::Matrix savedCameraFrame;

bool ApplyGamma(const GammaRamp& ramp)
{
    gfx::Device* device = kit::GetDevice();
    if (!device) return false;
    gfx::GammaRamp g;
    g.red = ramp.red;
    g.green = ramp.green;
    g.blue = ramp.blue;
    device->SetGammaRamp(g);
    return true;
}

}  // namespace

// The camera's keys, mouse edges and wheel; only on the battle (12) and map (10) screens.
static bool ReadCameraControls(CameraControlInput& in)
{
    if (CurrentScreenId != kBattleScreenId && CurrentScreenId != 10) return false;
    // Letters typed into the battle screen's chat line do not move the camera.
    in.keysBlocked = TheInGameScreen().loaded && TheInGameScreen().chatOpen;
    if (TheDirectInput)
    {
        // A key tapped between two polls counts as held for this tick: the
        // camera moves one tick's worth and a follow key acts once.
        const DirectInputClass& direct = *TheDirectInput;
        auto held = [&direct](std::uint8_t code) { return direct.HeldOrPressed(code); };
        in.shift = held(0x2A) || held(0x36);
        in.ctrl = held(0x1D) || held(0x9D);
        in.strafeRight = held(0x12) || held(0xC7);
        in.strafeLeft = held(0x10) || held(0xCF);
        in.forward = held(0x11) || held(0xC8);
        in.back = held(0x1F) || held(0xD0);
        in.turnLeft = held(0x1E) || held(0xCB);
        in.turnRight = held(0x20) || held(0xCD);
        in.up = held(0x13) || held(0xC9);
        in.down = held(0x21) || held(0xD1);
        in.followSelected = in.shift && held(0x2B);
        in.nextInGroup = held(0x1B);
        in.nextGroup = held(0x1A);
        TheDirectInput->GetMousePosition(in.mouseX, in.mouseY);
    }
    in.wheelDelta = MouseWheelDelta;
    in.wheelWithKeys = MouseWheelKeys != 0;
    in.wheelDeltaMiddle = MouseWheelDeltaMiddle;
    MouseWheelDelta = MouseWheelDeltaMiddle = 0;
    return true;
}

void ApplicationSwitch(bool active)
{
    EnvironmentObjects objects;
    if (SoundEffectPlayer* sounds = GetEnvironmentObjects(objects).soundEffects)
    {
        if (active)
            sounds->StartAmbient();
        else
            sounds->StopAll();
    }
    kit::Camera* camera = BattleCamera.GetRwCamera();
    kit::Frame* frame = camera ? kit::CameraGetFrame(camera) : nullptr;
    if (!active)
    {
        if (!frame) return;
        // Only the first switch away keeps the frame, so a second one cannot lose it.
        if (!cameraSaved)
        {
            savedCameraFrame = *kit::FrameGetMatrix(frame);
            SavedCameraPosition[0] = savedCameraFrame.pos.x;
            SavedCameraPosition[1] = savedCameraFrame.pos.y;
            SavedCameraPosition[2] = savedCameraFrame.pos.z;
            cameraSaved = true;
        }
        kit::Matrix* m = kit::FrameGetMatrix(frame);
        m->at = {0, 0, -1};
        m->right = {-1, 0, 0};
        m->up = kit::Cross(m->at, m->right);
        m->pos = {0, 0, 0};
        kit::FrameUpdate(frame);
        BattleCamera.SetFarClipPlane(0.1f);
        BattleCamera.SetNearClipPlane(0.05f);
        Render(camera);
        BattleCamera.SetFarClipPlane(1200.0f);
        BattleCamera.SetNearClipPlane(0.5f);
        return;
    }
    HB_Util::Texture::EvictManagedTextures();
    if (frame && cameraSaved)
    {
        kit::Matrix* m = kit::FrameGetMatrix(frame);
        *m = savedCameraFrame;
        m->pos = {SavedCameraPosition[0], SavedCameraPosition[1], SavedCameraPosition[2]};
        kit::FrameUpdate(frame);
        cameraSaved = false;
    }
}

AppOptions AppOptionsFromEnvironment(const sys::InstallSettings& settings)
{
    AppOptions o;
    o.fullscreen = settings.GetInt("Fullscreen", 0) == 1;
    long quit = settings.GetInt("QuitAfterMs", 0);
    if (const char* env = std::getenv("HALBRINTH_QUIT_AFTER_MS"); env && *env)
    {
        char* end = nullptr;
        long v = std::strtol(env, &end, 10);
        if (end != env && *end == '\0') quit = v;
    }
    o.quitAfterMs = quit > 0 ? static_cast<std::uint32_t>(quit) : 0;
    if (const char* log = std::getenv("HALBRINTH_TICK_LOG"); log && *log) o.tickLog = log;
    return o;
}

bool InitRenderWare(const AppOptions& options)
{
    if (!kit::EngineInit()) return false;
    if (!AttachRenderWarePlugins()) return false;
    // Made hidden: start-up shows it once the camera is ready.
    kit::EngineOpenParams open;
    open.visible = false;
    open.fullscreen = options.fullscreen;
    open.title = AppState.title;
    if (!kit::EngineOpen(open)) return false;

    auto fail = []
    {
        kit::EngineClose();
        kit::EngineTerm();
        return false;
    };
    if (kit::NumSubSystems() <= 0) return fail();
    const int subSystem = kit::CurrentSubSystem();
    int chosen = -1;
    for (int i = 0; i < kit::NumVideoModes(); ++i)
    {
        kit::VideoMode mode;
        if (kit::GetVideoModeInfo(i, mode) && (mode.flags & kit::kVideoModeExclusive) &&
            mode.width == options.modeWidth && mode.height == options.modeHeight)
        {
            chosen = i;
            break;
        }
    }
    if (chosen < 0 || !kit::SetSubSystem(subSystem) || !kit::SetVideoMode(chosen)) return fail();
    kit::VideoMode mode;
    kit::GetVideoModeInfo(chosen, mode);
    if (mode.flags & kit::kVideoModeExclusive)
    {
        AppState.width = mode.width;
        AppState.height = mode.height;
        ExclusiveVideoMode = 1;
    }
    if (!kit::EngineStart()) return fail();
    // Both image readers are built in: "bmp" and "png".
    kit::SetResourceArenaSize(4194304);

    if (!BattleCamera.CreateCamera(AppState.width, AppState.height, true)) return false;
    BattleCamera.SetFarClipPlane(1200.0f);
    BattleCamera.SetNearClipPlane(0.5f);
    ConsoleStart();
    EmptyWorld = CreateEmptyWorld();
    if (!EmptyWorld)
    {
        // Going on with a destroyed camera would crash later steps: the 3D start fails.
        BattleCamera.DestroyCamera();
        return false;
    }
    AddCameraToWorld(EmptyWorld, BattleCamera.GetRwCamera());
    BattleCamera.SetWorld(EmptyWorld);
    return true;
}

namespace
{
// What a battle's records ask of the application: the selection, the
// play-time clock, the textures and the error box.
void ResetBattlePlayTime()
{
    PlayTimeMs = 0;
    ResetFrameClock();
}

void ShowBattleError(const char* text)
{
    ShowErrorMessage(text);
}

// The console's "skirt": shown or hidden only when it is not so already.
void ShowSkirtFromConsole(bool show)
{
    if (!TheSkirt) return;
    if (show && TheSkirt->IsHidden())
        TheSkirt->Show();
    else if (!show && !TheSkirt->IsHidden())
        TheSkirt->Hide();
}

const ConsoleHooks& AppConsoleHooks()
{
    static const ConsoleHooks hooks = []
    {
        ConsoleHooks h;  // the rest stay with the console's own defaults
        h.showSkirt = &ShowSkirtFromConsole;
        return h;
    }();
    return hooks;
}

BattleViewLinks AppBattleViewLinks()
{
    BattleViewLinks links;
    links.select = [](std::int32_t slot) { SetBattleSelection(slot >= 0 ? get_soldier(slot) : nullptr); };
    links.resetPlayTime = &ResetBattlePlayTime;
    links.releaseTextures = &HB_Util::Texture::EvictManagedTextures;
    links.showMessage = &ShowBattleError;
    return links;
}
}  // namespace

bool AppInit(const std::vector<std::string>& arguments, const AppOptions& options)
{
    // Every class a file or message may name, before any thread reads one.
    HB_Net::RegisterCommonClasses();
    const sys::InstallSettings settings = sys::InstallSettings::Load();
    ReadInstallPath(settings);
    ReadInstallSettings(settings);
    // Saves cut short leave temporaries; those of files not saved again would stay for good.
    RemoveStaleSaveTemporaries();
    // Before the loader threads start.
    sys::PrepareWindowSystem();
    // The data bases are read beside the window's and the GL device's making
    // (a good part of the start); load_game_data below waits for them.
    begin_game_data_load();
    struct LoaderJoin
    {
        ~LoaderJoin() { end_game_data_load(); }
    } joinOnEveryReturn;
    const CommandLineChoice choice = ParseCommandLine(arguments);
    StartScreen = choice.mode;
    if (choice.mode == StartMode::HostLobby)
        TheMPHostScreen().SetAutoStart(choice.playerName, choice.address);
    if (choice.mode == StartMode::JoinLobby) TheMPJoinScreen().SetAutoJoin(choice.playerName, choice.address);
    // The menu's pictures are decoded while the window and the GL device are made.
    if (choice.mode == StartMode::MainMenu) HB_Util::Texture::ReadAhead(MainMenuPictures());

    AppState.title = "Halbrinth";
    AppState.width = 1024;
    AppState.height = 768;
    AppState.quit = 0;

    if (!InitRenderWare(options))
    {
        sys::MessageBox(kErrorCaption, "Could not Initialize the 3D Environment.", sys::BoxIcon::Error);
        AppState.quit = 1;
        return false;
    }
    RasterCharset = kit::CharsetCreate(kit::RGBA{0, 0, 0, 255}, kit::RGBA{255, 255, 255, 255});
    if (!RasterCharset)
    {
        ShowErrorMessage("Cannot create raster chraset.");
        return false;
    }
    // The window keeps its frame on the desktop (no pop-up style): it can be
    // moved and closed like any other; full screen comes from the install settings.
    CameraRect whole{0, 0, AppState.width, AppState.height};
    BattleCamera.SetViewWindow(&whole, 0.7f, 4.0f / 3.0f);
    if (options.visible)
    {
        sys::ShowMainWindow();
        sys::WarpCursorInMainWindow(AppState.width / 2, AppState.height / 2);
    }
    PerformanceTimer.Init();
    SetGammaRampTarget(&ApplyGamma);

    // Set-up failures of single devices are only reported: the program runs on without them.
    TheDirectInput = std::make_unique<DirectInputClass>(InputDevices());
    TheDirectInput->Initialize();
    TheInput = std::make_unique<InputClass>();
    TheInput->CreateStates();
    TheDirectInput->SetRecords(TheInput.get());

    EnvironmentInitParams env;
    env.createSky = 1;
    env.camera = BattleCamera.GetRwCamera();
    env.world = EmptyWorld;
    if (!InitEnvironmentSystem(env)) return false;
    GetEnvironmentObjects(environmentObjects);
    ApplyTextureSearchPath();
    SetRenderWorld(EmptyWorld, RasterCharset, environmentObjects.settings);

    TheInterfaceController = std::make_unique<InterfaceControllerClass>();
    TheInputController = std::make_unique<InputControllerClass>(*TheInput, TheDirectInput.get());
    TheMouseCursor = std::make_unique<MouseCursorClass>(environmentObjects.textureManager);
    TheSoldierMarkers = std::make_unique<SoldierDataGraphicsController>();
    TheArrowGraphics = std::make_unique<ArrowGraphicsClass>();
    BattleCamera.SetOrderArrowRenderer(TheArrowGraphics.get());
    TheArrowGraphics->SetMarkerRenderer(TheSoldierMarkers.get());
    TheSoldierMarkers->SetArrowPool(TheArrowGraphics->MakePool());
    TheSoldierMarkers->SetSource(
        [](MarkerFrame& frame)
        {
            FillMarkerFrame(frame, TheInputController ? TheInputController->GetSelectedSoldier() : nullptr,
                            TheOrderController && TheOrderController->IsActive());
        });
    BattleCamera.SetControlSource(&ReadCameraControls);
    BattleCamera.SetFollowLinks(
        {[]
         {
             const soldier* s = TheInputController ? TheInputController->GetSelectedSoldier() : nullptr;
             return s ? s->slot : -1;
         },
         [] { return SAI::current_player_manager ? SAI::current_player_manager->GetLocalPlayerSide() : 0; },
         [](std::int32_t slot) { TheInGameScreen().SelectSoldier(slot); }});
    SoundEffectPlayer::SetBattleScreenQuery([] { return CurrentScreenId == kBattleScreenId; });
    TheOrderGraphics = std::make_unique<OrderGraphicsManager>(*TheArrowGraphics);
    TheOrderController = std::make_unique<OrderControllerClass>(*TheOrderGraphics);
    WireBattleScreen(*TheInput, *TheDirectInput, *TheInputController, *TheOrderController, *TheOrderGraphics,
                     environmentObjects.soundEffects);
    WireBattleFlow();
    TheSkirt = std::make_unique<SkirtClass>();
    SetEnvironmentSkirt(TheSkirt.get());
    SetConsoleHooks(&AppConsoleHooks());

    HB_Util::Init();
    HB_Net::Init();
    LoadTreeModels();
    RandomSeed = static_cast<std::int32_t>(HB_Util::StartSeed(PerformanceTimer.GetMilliseconds()));
    HB_Util::SeedKitRandom(static_cast<std::uint32_t>(RandomSeed));
    load_game_data();
    ApplyTextureDetailOption();
    SetBattleViewLinks(AppBattleViewLinks());
    // The front end starts with the intro and logos and ends in the start screen.
    SetQuitRequestHandler([] { AppState.quit = 1; });
    GameWindowClass* lobby = nullptr;
    if (choice.mode == StartMode::HostLobby) lobby = &TheMPHostScreen();
    if (choice.mode == StartMode::JoinLobby) lobby = &TheMPJoinScreen();
    SetStartScreen(lobby);
    // One sink for the whole program: the lobbies' calls and the battle's.
    HB_Net::SetScreenSink(&TheBattleFlowScreenSink());
    SetLevelHooks({[] { return LevelLoaded != 0; }, &UnloadLevel});
    SetConsoleLinesRunner(&RunConsoleLines);
    InterfaceControllerClass::SetFirstScreen(&TheIntroVideoScreen());
    // Sound first: the intro's video mixes its sound into the open output.
    open_audio(nullptr, 24, "Data\\Music", "Data\\Effects", "", true);

    // The loop's clocks start before the intro loads: its first tick comes a
    // turn after this, with the loading counted, not a turn after the loop's
    // second pass.
    ResetFrameClock();
    HB_Net::GetElapsedTime();
    TickAccumulator = 0;  // nothing owed from an earlier run of the loop
    TheInterfaceController->Start();
    // The intro's first frame is drawn now, in the turn the loop waits anyway:
    // the GL driver builds its first shaders here rather than in the first
    // tick. The decoder's libraries load after it, as a library load holds the
    // lock the driver's shader building takes.
    Render(BattleCamera.GetRwCamera());
    BeginDecoderLoad();  // joined by AppShutdown
    HB_Util::srand(static_cast<std::uint32_t>(RandomSeed));
    return true;
}

bool AppShutdown()
{
    // The audio layer answers every call after close_audio, so ending a battle afterwards is safe.
    close_audio();
    EndDecoderLoad();
    HB_Util::Texture::DropReadAhead();
    free_game_data();
    TheMouseCursor.reset();
    SetEnvironmentSkirt(nullptr);
    SetConsoleHooks(nullptr);
    TheSkirt.reset();
    if (BattleActive) end_battle();
    SyncBattleWorld();
    SetBattleViewLinks({});
    if (RasterCharset)
    {
        kit::CharsetDestroy(RasterCharset);
        RasterCharset = nullptr;
    }
    if (TheInterfaceController) TheInterfaceController->PopAllScreens();
    UnwireBattleFlow();
    UnwireBattleScreen(TheInputController.get(), TheOrderController.get(), TheOrderGraphics.get());
    TheDirectInput.reset();
    TheOrderController.reset();
    TheOrderGraphics.reset();
    BattleCamera.SetOrderArrowRenderer(nullptr);
    BattleCamera.SetControlSource({});
    BattleCamera.SetFollowLinks({});
    if (TheSoldierMarkers) TheSoldierMarkers->SetArrowPool({});
    if (TheSoldierMarkers) TheSoldierMarkers->SetSource({});
    TheArrowGraphics.reset();
    TheSoldierMarkers.reset();
    TheInputController.reset();
    TheInput.reset();
    ShutdownEnvironmentSystem();
    ReleaseTreeModels();
    HB_Net::SetScreenSink(nullptr);
    SetStartScreen(nullptr);
    HB_Net::Shutdown();
    HB_Util::Shutdown();
    SetRenderWorld(nullptr, nullptr, nullptr);
    SetGammaRampTarget({});
    if (BattleCamera.GetRwCamera()) RemoveCameraFromWorld(EmptyWorld, BattleCamera.GetRwCamera());
    reset_buildings();
    CleanupAllClumps();
    DestroyEmptyWorld(EmptyWorld);
    EmptyWorld = nullptr;
    if (BattleCamera.GetRwCamera()) BattleCamera.DestroyCamera();
    ConsoleStop();
    TheInterfaceController.reset();
    kit::EngineStop();
    kit::EngineClose();
    kit::EngineTerm();
    return true;
}

void SyncBattleWorld()
{
    const WorldViewChange change = SyncWorldView();
    if (!change.changed) return;
    if (change.loaded)
    {
        StripExtension(change.path, CurrentWorldName);
        GetEnvironmentObjects(environmentObjects);
        SetRenderWorld(EmptyWorld, RasterCharset, environmentObjects.settings);
        LevelLoaded = 1;
    }
    else
        LevelLoaded = 0;
    if (!change.failure.empty())
    {
        SharedErrorText() = change.failure;
        ShowErrorMessage(SharedErrorText());
    }
}

void UnloadLevel()
{
    free_shells();
    battle_unload_level();
    SyncBattleWorld();
}

int WinMain(const std::vector<std::string>& arguments, const AppOptions& options)
{
    sys::ShowMessageBoxesOnDisplay();
    if (!AppInit(arguments, options))
    {
        sys::MessageBox(kErrorCaption, "Error in initialization!", sys::BoxIcon::Error);
        return 0;
    }
    SetApplicationSwitchHandler(&ApplicationSwitch);
    MainLoopHooks hooks = DefaultMainLoopHooks();
    if (!options.tickLog.empty() && !StartTickLog(options.tickLog, hooks))
        sys::DebugOut("WinMain() - cannot write the tick log " + options.tickLog + "\n");
    // Whoever measures the turns is told too why a turn waited for its cover.
    log_battle_cover_waits(!options.tickLog.empty());
    const int result = MainLoop(hooks, options.quitAfterMs);
    StopTickLog();
    AppShutdown();
    return result;
}
