#include "app/console.h"

std::int32_t ShowFrameRate = 0;
float FramesPerSecond = 0.0f;

namespace
{
float totalSeconds = 0.0f;
float previousTotal = 0.0f;
}  // namespace

// The console's text window is never drawn; nothing is made for it yet.
bool ConsoleStart()
{
    return true;
}

bool ConsoleStop()
{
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
