#include "app/main_loop.h"

#include "app/app_main.h"
#include "app/app_state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "Net/net_manager.h"
#include "app/console.h"
#include "env/world/height_field.h"
#include "env/world/land_system.h"
#include "platform/gfx/device.h"
#include "platform/input/devices.h"
#include "platform/kit/draw/camera.h"
#include "platform/kit/draw/charset.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/draw/render.h"
#include "platform/kit/world.h"
#include "platform/sys/clock.h"
#include "platform/sys/diag.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_tick.h"
#include "scenario/cover_schedule.h"
#include "scenario/scenario.h"
#include "ui/interface_controller.h"
#include "ui/screen_id.h"
#include "util/stopwatch.h"
#include "view/battle_view.h"
#include "view/camera.h"
#include "view/environment.h"
#include "view/environment_settings.h"
#include "view/registry.h"
#include "view/render_list.h"

std::int32_t FrameDelta = 0;
std::int32_t TickAccumulator = 0;
std::int32_t PlayTimeMs = 0;
std::int32_t TickMs = 0;
float TickSeconds = 0.0f;

std::uint8_t WindowActive = 1;
std::uint8_t WindowShown = 1;
std::uint8_t WindowMinimised = 0;
std::uint8_t SkipFirstActivateApp = 1;
std::int16_t MouseWheelDelta = 0;
std::uint8_t MouseWheelKeys = 0;
std::int16_t MouseWheelDeltaMiddle = 0;

PerformanceTimerClass PerformanceTimer;

namespace
{
bool worldClip = true;
std::uint32_t previousTime = 0;
bool previousTimeSet = false;
}  // namespace

void PerformanceTimerClass::Init()
{
    countsPerMs = sys::PerformanceFrequency() / 1000;
}

std::int64_t PerformanceTimerClass::GetMilliseconds()
{
    counter = sys::PerformanceCounter();
    return countsPerMs > 0 ? counter / countsPerMs : 0;
}

std::uint32_t GetTimeMs()
{
    return sys::Milliseconds();
}

std::int32_t UpdateFrameDelta(bool paused)
{
    const std::uint32_t now = GetTimeMs();
    if (!previousTimeSet)
    {
        previousTime = now;
        previousTimeSet = true;
    }
    const auto raw = static_cast<std::int32_t>(now - previousTime);
    previousTime = now;
    HB_Net::SetPassTime(now);
    FrameDelta = raw;
    if (WindowMinimised || !WindowActive)
        FrameDelta = 0;
    else if (!paused && CurrentScreenId == kBattleScreenId)
        PlayTimeMs += FrameDelta;
    return raw;
}

std::uint32_t LastPassTimeMs()
{
    return previousTime;
}

void ResetFrameClock()
{
    previousTime = GetTimeMs();
    previousTimeSet = true;
    HB_Net::SetPassTime(previousTime);
}

bool MainWindowProc(const sys::Event& event, void (*onApplicationSwitch)(bool active))
{
    switch (event.type)
    {
        case sys::EventType::Quit:
        case sys::EventType::Close:
            return true;
        case sys::EventType::Minimise:
            WindowMinimised = event.minimised ? 1 : 0;
            WindowShown = event.minimised ? 0 : 1;
            return false;
        case sys::EventType::Activate:
            WindowActive = event.active ? 1 : 0;
            // The application switch: the first one after the window appears changes nothing.
            if (SkipFirstActivateApp)
            {
                SkipFirstActivateApp = 0;
                return false;
            }
            if (!AppState.quit && onApplicationSwitch) onApplicationSwitch(event.active);
            return false;
        case sys::EventType::MouseWheel:
            MouseWheelDelta = static_cast<std::int16_t>(event.wheelDelta);
            MouseWheelKeys = event.keyFlags != 0 ? 1 : 0;
            if (event.keyFlags & sys::kKeyFlagMiddleButton)
                MouseWheelDeltaMiddle = static_cast<std::int16_t>(event.wheelDelta);
            return false;
        default:
            return false;
    }
}

// ---- the loop ----

namespace
{
std::int32_t tickCount = 0, frameCount = 0;
std::int32_t ticksLastSecond = 0, framesLastSecond = 0;
std::uint32_t shownSeconds = 0;
std::int32_t loopTicks = 0;
char frameRateLine[128] = {};

void (*applicationSwitch)(bool) = nullptr;
bool pendingEvent = false;
sys::Event pending;

HB_Net::NetManager* Engine()
{
    return HB_Net::GetNetManager();
}

std::int32_t EngineMsPerTurn()
{
    return Engine() ? Engine()->millisecondsPerTurn : 67;
}

bool EngineStandsStill()
{
    return Engine() && (Engine()->stalled || Engine()->paused);
}

bool EnginePaused()
{
    return Engine() && Engine()->paused;
}

void EngineTick()
{
    HB_Net::Tick();
    // A turn may have set a battle up: the drawing follows its world before the picture.
    SyncBattleWorld();
    // What the orders and events of the turn told the view, before the picture.
    PlayBattlePresentation();
}

void RenderBattleCamera()
{
    SyncBattleWorld();
    Render(BattleCamera.GetRwCamera());
}

bool DefaultFrameStep(std::int32_t tickMs)
{
    return FrameStep(tickMs);
}

// Input events go straight to the devices; only window events count as a
// pass's message, so a burst of mouse motion cannot starve the ticks.
bool IsInputEvent(const sys::Event& e)
{
    return e.type == sys::EventType::Key || e.type == sys::EventType::MouseButton ||
           e.type == sys::EventType::MouseMotion;
}
}  // namespace

input::Devices& InputDevices()
{
    static input::Devices devices;
    return devices;
}

static void FeedInput(const sys::Event& e)
{
    input::Devices& d = InputDevices();
    switch (e.type)
    {
        case sys::EventType::Key:
            if (!e.repeat) d.OnKey(e.scancode, e.down, e.timeMs);
            break;
        case sys::EventType::MouseButton:
            d.OnMouseButton(e.button, e.down, e.timeMs);
            break;
        case sys::EventType::MouseMotion:
            d.OnMouseMotion(e.x, e.y, e.dx, e.dy, e.timeMs);
            break;
        default:
            break;
    }
}

// Takes the next window event, feeding every input event met on the way.
static bool NextWindowEvent(const MainLoopHooks& hooks, sys::Event& out)
{
    if (pendingEvent)
    {
        pendingEvent = false;
        out = pending;
        return true;
    }
    sys::Event e;
    while (hooks.pollEvent && hooks.pollEvent(e))
    {
        if (IsInputEvent(e))
        {
            FeedInput(e);
            continue;
        }
        out = e;
        return true;
    }
    return false;
}

// Waits for a window event up to timeoutMs; input events are fed while waiting.
static void WaitForEvent(const MainLoopHooks& hooks, std::uint32_t timeoutMs)
{
    if (!hooks.waitEvent) return;
    const std::uint32_t start = GetTimeMs();
    for (;;)
    {
        const std::uint32_t spent = GetTimeMs() - start;
        if (spent >= timeoutMs) return;
        sys::Event e;
        if (!hooks.waitEvent(e, timeoutMs - spent)) return;
        if (IsInputEvent(e))
        {
            FeedInput(e);
            continue;
        }
        pending = e;
        pendingEvent = true;
        return;
    }
}

namespace
{
// What a piece of idle work may run into the time before the next turn: the
// clock's grain and the pass's own overhead.
constexpr std::uint32_t kIdleMarginMs = 3;
// The longest recent piece, decaying: the next one is expected to take as long.
std::uint32_t idlePieceMs = 0;
// A piece is a part of a cell, a few ms of CPU; on a machine busy with other
// work one may take much longer on the wall clock now and then. Expecting that
// of every piece would leave the idle time unused just when the machine is busy.
constexpr std::uint32_t kIdlePieceExpectedAtMostMs = 8;

// A window event waits: it is kept for the next pass; input events met on the way are fed.
bool WindowEventWaiting(const MainLoopHooks& hooks)
{
    if (pendingEvent) return true;
    sys::Event e;
    while (hooks.pollEvent && hooks.pollEvent(e))
    {
        if (IsInputEvent(e))
        {
            FeedInput(e);
            continue;
        }
        pending = e;
        pendingEvent = true;
        return true;
    }
    return false;
}
}  // namespace

int SpendIdleTime(const MainLoopHooks& hooks, std::uint32_t timeoutMs)
{
    const std::uint32_t start = GetTimeMs();
    int pieces = 0;
    // One slow piece (the machine busy for a moment) must not keep the work off for good.
    idlePieceMs -= idlePieceMs / 8;
    if (hooks.idleWork)
    {
        for (;;)
        {
            const std::uint32_t spent = GetTimeMs() - start;
            if (spent >= timeoutMs || timeoutMs - spent < idlePieceMs + kIdleMarginMs) break;
            if (WindowEventWaiting(hooks)) return pieces;
            const std::uint32_t before = GetTimeMs();
            if (!hooks.idleWork()) break;
            ++pieces;
            const std::uint32_t took = GetTimeMs() - before;
            // Quicker pieces bring it down by an eighth, rounded up, so that a
            // few ms come down too.
            idlePieceMs =
                std::min(kIdlePieceExpectedAtMostMs, std::max(took, idlePieceMs - (idlePieceMs + 7) / 8));
        }
    }
    const std::uint32_t spent = GetTimeMs() - start;
    if (spent < timeoutMs) WaitForEvent(hooks, timeoutMs - spent);
    return pieces;
}

void SetApplicationSwitchHandler(void (*handler)(bool active))
{
    applicationSwitch = handler;
}

MainLoopHooks DefaultMainLoopHooks()
{
    MainLoopHooks h;
    h.frameStep = &DefaultFrameStep;
    h.netTick = &EngineTick;
    h.render = &RenderBattleCamera;
    h.millisecondsPerTurn = &EngineMsPerTurn;
    h.standsStill = &EngineStandsStill;
    h.paused = &EnginePaused;
    h.elapsedTime = &HB_Net::GetElapsedTime;
    h.waitEvent = &sys::WaitEvent;
    h.pollEvent = &sys::PollEvent;
    h.idleWork = &advance_battle_cover_in_idle_time;
    return h;
}

bool MainLoopPass(const MainLoopHooks& hooks)
{
    if (AppState.quit) return false;
    sys::Event event;
    if (NextWindowEvent(hooks, event))
    {
        if (event.type == sys::EventType::Activate) InputDevices().OnFocus(event.active);
        if (event.type == sys::EventType::MouseWheel)
            InputDevices().OnMouseWheel(event.wheelDelta / 120, event.timeMs);
        if (MainWindowProc(event, applicationSwitch)) AppState.quit = 1;
        return !AppState.quit;
    }
    if (!WindowShown)
    {
        // Minimised: nothing runs until the next window event.
        WaitForEvent(hooks, 1000);
        return !AppState.quit;
    }
    const bool paused = hooks.paused && hooks.paused();
    UpdateFrameDelta(paused);
    const std::int32_t perTurn = hooks.millisecondsPerTurn ? hooks.millisecondsPerTurn() : 67;
    bool ticked = false;
    if (FrameDelta != 0)
    {
        if (hooks.elapsedTime) TickAccumulator += hooks.elapsedTime();
        if (TickAccumulator >= perTurn)
        {
            const bool still = hooks.standsStill && hooks.standsStill();
            if (hooks.frameStep) hooks.frameStep(still ? 0 : perTurn);
            TickAccumulator -= hooks.millisecondsPerTurn ? hooks.millisecondsPerTurn() : perTurn;
            if (hooks.netTick) hooks.netTick();
            ++tickCount;
            ++loopTicks;
            UpdateFps(hooks.millisecondsPerTurn ? hooks.millisecondsPerTurn() : perTurn);
            if (hooks.render) hooks.render();
            ++frameCount;
            ticked = true;
        }
    }
    if (!ticked && WindowActive && TickAccumulator < perTurn)
    {
        // Nothing due: work or sleep until the next turn could be due or an event comes.
        SpendIdleTime(hooks,
                      static_cast<std::uint32_t>(perTurn - (TickAccumulator > 0 ? TickAccumulator : 0)));
    }
    else if (!ticked && !WindowActive)
    {
        WaitForEvent(hooks, 10);
    }
    return !AppState.quit;
}

int MainLoop(const MainLoopHooks& hooks, std::uint32_t quitAfterMs)
{
    const std::uint32_t start = GetTimeMs();
    while (MainLoopPass(hooks))
    {
        if (quitAfterMs && GetTimeMs() - start >= quitAfterMs) AppState.quit = 1;
    }
    return 0;
}

std::int32_t LoopTickCount()
{
    return loopTicks;
}

bool FrameStep(std::int32_t tickMs)
{
    // What the battle told the view since the last step (set-up, screens, console) comes
    // before the tick, which empties the list; the drawing follows a world loaded since.
    SyncBattleWorld();
    PlayBattlePresentation();
    if (tickMs != 0)
    {
        UpdateFps(tickMs);
        TickMs = tickMs;
        TickSeconds = static_cast<float>(TickMs) * 0.001f;
        // The computer opponent, the battle model and the soldiers; their
        // spotting and occupancy timers live with the battle.
        battle_tick(tickMs);
        PlayBattlePresentation();
    }
    UpdateAll(TickSeconds, 0);
    if (tickMs != 0)
    {
        BattleCamera.Update(TickSeconds);
        float p[3];
        BattleCamera.GetPosition(p);
        SetEnvironmentCameraPosition(p[0], p[1], p[2]);
    }
    UpdateAll(TickSeconds, 1);
    return true;
}

namespace
{
kit::Charset* fpsCharset = nullptr;
kit::World* renderWorld = nullptr;
EnvironmentSettings* renderSettings = nullptr;

// The battle camera's height above the land under it; 0 without land.
float CameraAboveGround()
{
    EnvironmentObjects objects;
    GetEnvironmentObjects(objects);
    if (!objects.land || !objects.land->heightField) return 0.0f;
    float p[3];
    BattleCamera.GetPosition(p);
    float ground = 0.0f;
    objects.land->heightField->GetHeight(p[0], p[2], ground);
    return p[1] - ground;
}
}  // namespace

void SetRenderWorld(kit::World* world, kit::Charset* charset, EnvironmentSettings* settings)
{
    renderWorld = world;
    fpsCharset = charset;
    renderSettings = settings;
}

void Render(kit::Camera* camera)
{
    if (!camera) return;
    // Without the world's settings the picture is cleared to black with fog off.
    kit::RGBA clear{0, 0, 0, 255};
    DrawnFog fog;
    if (renderSettings)
    {
        fog = renderSettings->FogFor(current_scenario ? current_scenario->weather : 0, CameraAboveGround());
        clear = {fog.red, fog.green, fog.blue, 255};
    }
    if (!kit::CameraClear(camera, clear, kit::kClearImage | kit::kClearZ))
        sys::DebugOut("Render() - RwCameraClear failed!\n");
    if (kit::CameraBeginUpdate(camera))
    {
        if (renderSettings)
        {
            const std::uintptr_t argb = 0xFF000000u | (std::uintptr_t{clear.r} << 16) |
                                        (std::uintptr_t{clear.g} << 8) | std::uintptr_t{clear.b};
            kit::SetRenderState(kit::State::FogEnable, 1);
            kit::SetRenderState(kit::State::FogTable, std::bit_cast<std::uint32_t>(renderSettings->fogTable));
            kit::SetRenderState(kit::State::FogColor, argb);
            kit::SetRenderState(kit::State::FogType, static_cast<std::uintptr_t>(kit::FogType::Linear));
            EnvironmentSettings::SetFogStates(kit::GetDevice(), fog);
        }
        else
        {
            kit::SetRenderState(kit::State::FogEnable, 0);
        }
        // Pixels the screens will cover are not worth drawing: the world's
        // draws are clipped to the rest, and the screens lift the clip.
        gfx::Device* device = kit::GetDevice();
        const gfx::FrameRect whole{0, 0, device ? device->Width() : 0, device ? device->Height() : 0};
        InterfaceControllerClass* screens = InterfaceControllerClass::Current();
        if (device && screens && worldClip)
        {
            const HB_Util::Rect r = screens->UncoveredPart(whole.x1, whole.y1);
            device->SetClipRect(gfx::FrameRect{r.left, r.top, r.right, r.bottom});
        }
        RenderPassBeforeWorld();
        kit::SetRenderState(kit::State::ZTestEnable, 1);
        if (renderWorld) kit::WorldRender(renderWorld);
        RenderPassAfterWorld();
        if (device) device->SetClipRect(whole);
        kit::RasterPush(kit::CameraGetRaster(camera));
        ConsoleRender();
        kit::RasterPop();
        DrawFpsText(camera);
        kit::CameraEndUpdate(camera);
    }
    kit::CameraShowRaster(camera);
}

void SetWorldClip(bool on)
{
    worldClip = on;
}

void DrawFpsText(kit::Camera* camera)
{
    if (!ShowFrameRate) return;
    if (shownSeconds != 0)
    {
        float pos[3];
        BattleCamera.GetPosition(pos);
        std::snprintf(frameRateLine, sizeof frameRateLine, "FPS %.0f  %d  %d  %d % 0f %d",
                      static_cast<double>(FramesPerSecond), static_cast<int>(shownSeconds), ticksLastSecond,
                      framesLastSecond, static_cast<double>(pos[1]), 0);
    }
    const auto seconds = static_cast<std::uint32_t>(PlayTimeMs) / 1000u;
    if (seconds != shownSeconds)
    {
        if (seconds != 0)
        {
            ticksLastSecond = tickCount;
            framesLastSecond = frameCount;
        }
        tickCount = frameCount = 0;
        shownSeconds = seconds;
    }
    if (frameRateLine[0] == 0 || !fpsCharset || !camera) return;
    int cw = 0, ch = 0;
    kit::CharsetGetDesc(fpsCharset, cw, ch);
    const int width = kit::RasterWidth(kit::CameraGetRaster(camera));
    const int chars = static_cast<int>(std::char_traits<char>::length(frameRateLine));
    kit::CharsetPrint(fpsCharset, frameRateLine, (width - chars * cw) / 2, 0);
}

const char* FrameRateLine()
{
    return frameRateLine;
}
