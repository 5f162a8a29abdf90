#pragma once
// Screen brightness through the gamma ramp: 0 to 0.999, 0.5 leaves the
// picture unchanged. Without a device that takes a ramp the value is kept.

#include <array>
#include <cstdint>
#include <functional>

struct GammaRamp
{
    std::array<std::uint16_t, 256> red{}, green{}, blue{};
};

// The current brightness, 0.5 at start.
extern float Brightness;

// Limits the value, builds the ramp and hands it to the device; stores the
// value only when the device took the ramp.
void SetBrightness(float value);

// The ramp for a brightness already limited to 0..0.999.
GammaRamp BuildGammaRamp(float value);

// The drawing device installs this (true when it applied the ramp); empty means no device.
void SetGammaRampTarget(std::function<bool(const GammaRamp&)> target);
