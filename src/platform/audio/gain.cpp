#include <algorithm>
#include <cmath>

#include "platform/audio/device.h"

namespace audio
{

float GainFromHundredths(int hundredthsDb)
{
    if (hundredthsDb >= 0) return 1.0f;
    if (hundredthsDb <= kMinimumVolume) return 0.0f;
    return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

StereoGain PanGains(int pan)
{
    pan = std::clamp(pan, -kMaximumPan, kMaximumPan);
    StereoGain g;
    if (pan < 0) g.right = GainFromHundredths(pan);
    if (pan > 0) g.left = GainFromHundredths(-pan);
    return g;
}

}  // namespace audio
