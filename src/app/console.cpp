#include "app/console.h"

std::int32_t ShowFrameRate = 0;
float FramesPerSecond = 0.0f;

namespace
{
float totalSeconds = 0.0f;
float previousTotal = 0.0f;
bool started = false;
}  // namespace

bool ConsoleStart()
{
    started = true;
    return true;
}

bool ConsoleStop()
{
    started = false;
    return true;
}

void ConsoleRender() {}

void UpdateFps(std::int32_t milliseconds)
{
    totalSeconds += static_cast<float>(milliseconds) * 0.001f;
    const float span = totalSeconds - previousTotal;
    FramesPerSecond = span != 0.0f ? 1.0f / span : 0.0f;
    previousTotal = totalSeconds;
}
