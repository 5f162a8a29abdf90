#pragma once
// The loop's clocks and per-pass bookkeeping. One thread: the loop takes
// window events first; when none wait and the window is shown it measures real
// time and, once a whole turn has built up, runs one tick and one picture.

#include <cstdint>

#include "platform/sys/window/events.h"

// Real milliseconds since the previous measured pass; 0 while inactive or minimised.
extern std::int32_t FrameDelta;
// Turn-engine milliseconds not yet used by ticks.
extern std::int32_t TickAccumulator;
// Real milliseconds spent in the battle screen while not paused.
extern std::int32_t PlayTimeMs;
// The last non-zero tick: milliseconds, and seconds as handed to every Updateable.
extern std::int32_t TickMs;
extern float TickSeconds;

// The window's state as its handler keeps it.
extern std::uint8_t WindowActive;
extern std::uint8_t WindowShown;
extern std::uint8_t WindowMinimised;
extern std::uint8_t SkipFirstActivateApp;
// The wheel as the camera controls read it: 120 per notch.
extern std::int16_t MouseWheelDelta;
extern std::uint8_t MouseWheelKeys;
extern std::int16_t MouseWheelDeltaMiddle;

// The high-resolution clock; counts per millisecond are 0 until Init.
class PerformanceTimerClass
{
public:
    void Init();
    // Milliseconds of the performance counter (callers keep the low 32 bits).
    std::int64_t GetMilliseconds();

    std::int64_t counter = 0;
    std::int64_t countsPerMs = 0;
};
extern PerformanceTimerClass PerformanceTimer;

// The system millisecond clock.
std::uint32_t GetTimeMs();

// Measures FrameDelta and returns the raw difference. `paused` is the turn
// engine's pause; play time counts only in the battle screen while not paused.
std::int32_t UpdateFrameDelta(bool paused);
// The time stamp of the latest measured pass (the turn engine's elapsed time reads it).
std::uint32_t LastPassTimeMs();
// Sets the previous time to now (battle set-up does, with PlayTimeMs = 0).
void ResetFrameClock();

// Window events that are not input: focus, minimising, close, wheel. Returns true for
// a quit (the loop ends). The application switch on losing or regaining the
// application runs through `onApplicationSwitch` when one is given.
bool MainWindowProc(const sys::Event& event, void (*onApplicationSwitch)(bool active) = nullptr);

namespace kit
{
struct Camera;
struct World;
struct Charset;
}  // namespace kit
namespace input
{
class Devices;
}
class EnvironmentSettings;

// What a pass of the loop calls; tests replace them to count and to script.
struct MainLoopHooks
{
    bool (*frameStep)(std::int32_t tickMs) = nullptr;  // FrameStep
    void (*netTick)() = nullptr;                       // the turn engine's Tick
    void (*render)() = nullptr;                        // Render with the battle camera
    // The turn engine's view: milliseconds per turn, standing still (paused or
    // stalled), paused alone, and the game time elapsed since the last call.
    std::int32_t (*millisecondsPerTurn)() = nullptr;
    bool (*standsStill)() = nullptr;
    bool (*paused)() = nullptr;
    std::int32_t (*elapsedTime)() = nullptr;
    // Waits up to the given milliseconds for a window event; false on time-out.
    bool (*waitEvent)(sys::Event& event, std::uint32_t timeoutMs) = nullptr;
    bool (*pollEvent)(sys::Event& event) = nullptr;
    // One short piece of work for the time the loop would sleep (a part of a
    // cover cell); false when there was none to do. Null: the loop only sleeps.
    bool (*idleWork)() = nullptr;
};

// The hooks bound to the real frame step, turn engine, render and event pump.
MainLoopHooks DefaultMainLoopHooks();

// One pass: take one window event, or measure time and run at most one tick
// and one picture. Returns false once the loop is to end.
bool MainLoopPass(const MainLoopHooks& hooks);
// The time before the next turn, `timeoutMs` from now: pieces of idle work
// while the next one (as long as the longest recent one, at most 8 ms, plus a
// few ms) still fits, each window event ending them; then a sleep for what is left, or until
// an event comes. A due turn or a waiting event is held up by one piece at
// most. Returns the pieces done.
int SpendIdleTime(const MainLoopHooks& hooks, std::uint32_t timeoutMs);
// Runs passes until quit, or until `quitAfterMs` of real time have passed when
// it is not 0 (unattended runs); returns the exit code (0).
int MainLoop(const MainLoopHooks& hooks, std::uint32_t quitAfterMs = 0);
// Ticks and pictures since the loop started (tests, the frame-rate line).
std::int32_t LoopTickCount();

// One fixed tick of `tickMs` (0: game time stands still). Always true.
bool FrameStep(std::int32_t tickMs);
// One picture through the camera. The world (everything drawn before the
// screens) is kept off the frame's part that the screens cover with opaque
// pictures, the HUD band under the battle.
void Render(kit::Camera* camera);
// Off: the world is drawn over the whole frame (tests compare the two).
void SetWorldClip(bool on);
void DrawFpsText(kit::Camera* camera);
// The last formatted frame-rate line (empty before the first).
const char* FrameRateLine();

// What Render draws besides the registries: the kit's world, the character set
// of the frame-rate line and the world's settings (fog); any may be null.
void SetRenderWorld(kit::World* world, kit::Charset* charset, EnvironmentSettings* settings);
// What the loop runs when the application is switched away (false) or back (true).
void SetApplicationSwitchHandler(void (*handler)(bool active));
// The keyboard and mouse the event pump feeds.
input::Devices& InputDevices();
