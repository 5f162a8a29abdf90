#pragma once
// The loop's clocks and per-pass bookkeeping. One thread: the loop takes
// window events first; when none wait and the window is shown it measures real
// time and, once a whole turn has built up, runs one tick and one picture.

#include <cstdint>

#include "platform/sys/events.h"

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

// Window events that are not input: activation, close, wheel. Returns true for
// a quit (the loop ends). The application switch on losing or regaining the
// application runs through `onApplicationSwitch` when one is given.
bool HandleWindowEvent(const sys::Event& event, void (*onApplicationSwitch)(bool active) = nullptr);
