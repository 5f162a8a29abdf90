/*
 * Turns a brightness into a 256-entry gamma ramp and offers it to an installed callback, whose
 * answer decides whether the new value sticks.
 */
#include "view/brightness.h"

#include <utility>

float Brightness = 0.5f;

namespace
{
// A function-local static, so a target installed during another file's static initialization finds
// it already constructed.
std::function<bool(const GammaRamp&)>& Target()
{
    static std::function<bool(const GammaRamp&)> target;
    return target;
}
}  // namespace

GammaRamp BuildGammaRamp(float value)
{
    // Double precision so that 0.5 gives exactly 257 i at every entry.
    const double v = value;
    // At 0.25 the ramp runs from 0 to 32767; at 0.75 it runs from 32767 to 65535.
    double low, high;
    if (v < 0.5)
    {
        low = 0.0;
        high = 131070.0 * v;
    }
    else
    {
        low = 131070.0 * (v - 0.5);
        high = 65535.0;
    }
    GammaRamp ramp;
    for (int i = 0; i < 256; ++i)
    {
        double entry = low + static_cast<double>(i) * (high - low) / 255.0;
        auto out = static_cast<std::uint16_t>(entry < 0.0 ? 0.0 : entry > 65535.0 ? 65535.0 : entry);
        ramp.red[static_cast<std::size_t>(i)] = out;
        ramp.green[static_cast<std::size_t>(i)] = out;
        ramp.blue[static_cast<std::size_t>(i)] = out;
    }
    return ramp;
}

void SetBrightness(float value)
{
    if (value >= 0.999f) value = 0.999f;
    if (!(value > 0.0f)) value = 0.0f;  // also NaN
    if (!Target()) return;
    if (Target()(BuildGammaRamp(value))) Brightness = value;
}

void SetGammaRampTarget(std::function<bool(const GammaRamp&)> target)
{
    Target() = std::move(target);
}
