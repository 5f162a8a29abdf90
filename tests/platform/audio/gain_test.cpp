#include <gtest/gtest.h>

#include "platform/audio/device.h"

namespace
{

TEST(AudioGain, VolumeAndPanInHundredthsOfADecibel)
{
    struct Case
    {
        int volume;
        float gain;
    };
    // gain = 10^(v / 2000); the floor and anything below it is silence, above 0 is full.
    const Case volumes[] = {
        {0, 1.0f},       {250, 1.0f},         {-1, 0.99885f}, {-600, 0.50119f}, {-2000, 0.1f},
        {-6000, 0.001f}, {-9999, 1.0012e-5f}, {-10000, 0.0f}, {-99999, 0.0f},   {-2147483647 - 1, 0.0f}};
    for (const Case& c : volumes)
        EXPECT_NEAR(audio::GainFromHundredths(c.volume), c.gain, c.gain * 1e-4f) << c.volume;

    struct PanCase
    {
        int pan;
        float left, right;
    };
    const PanCase pans[] = {{0, 1.0f, 1.0f},        {500, 0.56234f, 1.0f},    {1000, 0.31623f, 1.0f},
                            {-500, 1.0f, 0.56234f}, {-1000, 1.0f, 0.31623f},  {-10000, 1.0f, 0.0f},
                            {10000, 0.0f, 1.0f},    {2147483647, 0.0f, 1.0f}, {-2147483647 - 1, 1.0f, 0.0f}};
    for (const PanCase& c : pans)
    {
        audio::StereoGain g = audio::PanGains(c.pan);
        EXPECT_NEAR(g.left, c.left, 1e-4f) << c.pan;
        EXPECT_NEAR(g.right, c.right, 1e-4f) << c.pan;
    }
}

}  // namespace
