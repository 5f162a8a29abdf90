#include "app/main_loop.h"

#include "app/app_state.h"
#include "platform/sys/clock.h"
#include "ui/screen_id.h"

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
}

bool HandleWindowEvent(const sys::Event& event, void (*onApplicationSwitch)(bool active))
{
    switch (event.type)
    {
    case sys::EventType::Quit:
    case sys::EventType::Close: return true;
    case sys::EventType::Activate:
        WindowActive = event.active ? 1 : 0;
        WindowMinimised = event.minimised ? 1 : 0;
        WindowShown = event.minimised ? 0 : 1;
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
    default: return false;
    }
}
