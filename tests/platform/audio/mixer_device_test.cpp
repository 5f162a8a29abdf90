#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "demodata/sounds.h"
#include "mix_capture.h"
#include "platform/audio/device.h"
#include "platform/sys/diag.h"
#include "support/guards.h"
#include "support/test_env.h"

namespace hbtest
{
namespace
{
namespace fs = std::filesystem;

class MixerDeviceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 0); }

    void SetUp() override
    {
        tone = Tone(0.15);
        ASSERT_TRUE(demodata::WriteWavFile(dir.Path() / "tone.wav", tone, 44100, 1));
        ASSERT_TRUE(demodata::WriteWavFile(dir.Path() / "short.wav", Tone(0.05, 880.0), 44100, 1));
    }

    TempWorkDir dir;
    std::vector<std::int16_t> tone;
};

TEST_F(MixerDeviceTest, MeasuredLevelsFollowVolumeAndPan)
{
    auto device = audio::CreateMixerDevice();
    ASSERT_TRUE(device->Open(30));
    int freq = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_EQ(Mix_QuerySpec(&freq, &format, &channels), 1);
    ASSERT_EQ(freq, 44100);  // the tone is not resampled, so its energy is known exactly
    ASSERT_EQ(channels, 2);
    ASSERT_EQ(format, AUDIO_S16SYS);

    struct Case
    {
        int volume, pan;
        double left, right;  // expected linear gains
    };
    const Case cases[] = {
        {0, -10000, 1.0, 0.0},        // hard left at full volume
        {-600, 10000, 0.0, 0.50119},  // hard right at -6 dB
        {-1200, -500, 0.25119, 0.14125},
        {-2000, 1000, 0.031623, 0.1},
    };
    const double e = Energy(tone);
    MixCapture capture;
    int channel = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.volume << " pan " << c.pan);
        ASSERT_TRUE(device->Load(channel, dir.Path() / "tone.wav"));
        ASSERT_TRUE(device->SetVolume(channel, c.volume));
        ASSERT_TRUE(device->SetPan(channel, c.pan));
        capture.Reset();
        ASSERT_TRUE(device->Play(channel, false));
        EXPECT_TRUE(device->IsPlaying(channel));
        WaitForSilence();
        EXPECT_FALSE(device->IsPlaying(channel));
        for (auto [measured, gain] : {std::pair{capture.Left(), c.left}, std::pair{capture.Right(), c.right}})
        {
            if (gain == 0.0)
                EXPECT_LT(measured, e * 1e-6);
            else
                EXPECT_NEAR(Decibels(measured, e * gain * gain), 0.0, 1.0);
        }
        ++channel;
    }
    device->Close();
}

TEST_F(MixerDeviceTest, LoopsUntilStoppedAndStopsOnRequest)
{
    auto device = audio::CreateMixerDevice();
    ASSERT_TRUE(device->Open(30));
    ASSERT_TRUE(device->Load(0, dir.Path() / "short.wav"));
    ASSERT_TRUE(device->Play(0, true));
    SDL_Delay(200);  // four times the sound's length
    EXPECT_TRUE(device->IsPlaying(0));
    device->Stop(0);
    EXPECT_FALSE(device->IsPlaying(0));

    // Played again from the same load; ends by itself after the delay.
    ASSERT_TRUE(device->Play(0, true));
    const Uint32 asked = SDL_GetTicks();
    device->StopAfter(0, 100);
    SDL_Delay(30);
    // A loaded machine may sleep past the stop: only a check made in time counts.
    const bool playing = device->IsPlaying(0);
    if (SDL_GetTicks() - asked < 80)
    {
        EXPECT_TRUE(playing);
    }
    for (int waited = 0; device->IsPlaying(0) && waited < 2000; waited += 10) SDL_Delay(10);
    EXPECT_FALSE(device->IsPlaying(0));

    // Unload empties the channel.
    device->Unload(0);
    EXPECT_FALSE(device->Play(0, false));
    device->Close();
}

TEST_F(MixerDeviceTest, CacheNeverFreesASoundAChannelHolds)
{
    // A tiny cache: every load goes over the limit and trims what it may.
    auto device = audio::CreateMixerDevice(1);
    ASSERT_TRUE(device->Open(30));
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        ASSERT_TRUE(demodata::WriteWavFile(dir.Path() / name, Tone(0.05), 44100, 1));
    ASSERT_TRUE(device->Load(1, dir.Path() / "a.wav"));
    ASSERT_TRUE(device->Play(1, true));
    ASSERT_TRUE(device->Load(2, dir.Path() / "b.wav"));
    fs::remove(dir.Path() / "a.wav");
    fs::remove(dir.Path() / "b.wav");

    // Held sounds come from the cache even with their files gone.
    EXPECT_TRUE(device->Load(4, dir.Path() / "a.wav"));
    device->Unload(2);
    ASSERT_TRUE(device->Load(3, dir.Path() / "c.wav"));
    // b was held by nobody when c came in: it is gone, a is not.
    EXPECT_FALSE(device->Load(5, dir.Path() / "b.wav"));
    EXPECT_TRUE(device->Load(6, dir.Path() / "a.wav"));
    EXPECT_TRUE(device->IsPlaying(1));
    SDL_Delay(100);
    EXPECT_TRUE(device->IsPlaying(1));
    device->Close();
}

TEST_F(MixerDeviceTest, CacheFreesTheLeastRecentlyLoadedSoundFirst)
{
    // 0.05 s of mono tone is 2205 stereo 16-bit frames, 8820 bytes: two fit in 20000, three do not.
    auto device = audio::CreateMixerDevice(20000);
    ASSERT_TRUE(device->Open(30));
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        ASSERT_TRUE(demodata::WriteWavFile(dir.Path() / name, Tone(0.05), 44100, 1));
    ASSERT_TRUE(device->Load(1, dir.Path() / "a.wav"));
    ASSERT_TRUE(device->Load(2, dir.Path() / "b.wav"));
    device->Unload(1);
    device->Unload(2);
    fs::remove(dir.Path() / "a.wav");
    fs::remove(dir.Path() / "b.wav");
    ASSERT_TRUE(device->Load(3, dir.Path() / "c.wav"));
    // c pushed the cache over: a, loaded before b, went.
    EXPECT_TRUE(device->Load(4, dir.Path() / "b.wav"));
    EXPECT_FALSE(device->Load(5, dir.Path() / "a.wav"));
    device->Close();
}

TEST_F(MixerDeviceTest, BadCallsAnswerFalse)
{
    auto device = audio::CreateMixerDevice();
    EXPECT_FALSE(device->Load(1, dir.Path() / "tone.wav"));  // not open
    EXPECT_FALSE(device->IsPlaying(1));
    EXPECT_FALSE(device->Open(0));
    ASSERT_TRUE(device->Open(30));
    EXPECT_EQ(device->Channels(), 30);
    for (int c : {-1, 30, 64})
    {
        EXPECT_FALSE(device->Load(c, dir.Path() / "tone.wav")) << c;
        EXPECT_FALSE(device->Play(c, false)) << c;
        EXPECT_FALSE(device->SetVolume(c, 0)) << c;
        EXPECT_FALSE(device->IsPlaying(c)) << c;
        device->Stop(c);
        device->StopAfter(c, 10);
    }
    dir.Write("broken.wav", "RIFF\x10\x00\x00\x00WAVEfmt ");
    EXPECT_FALSE(device->Load(1, dir.Path() / "broken.wav"));
    EXPECT_FALSE(device->Load(1, dir.Path() / "missing.wav"));
    EXPECT_FALSE(device->Play(1, false));
    device->Close();
    device->Close();
    EXPECT_FALSE(device->IsOpen());
}

TEST_F(MixerDeviceTest, WithoutASoundDeviceOpenFailsWithOneLine)
{
    EnvironmentGuard driver("SDL_AUDIODRIVER", "nosuchdriver");
    std::vector<std::string> lines;
    {
        DebugSinkGuard sink([&](std::string_view l) { lines.emplace_back(l); });
        auto device = audio::CreateMixerDevice();
        EXPECT_FALSE(device->Open(30));
        EXPECT_FALSE(device->IsOpen());
        EXPECT_FALSE(device->Load(1, dir.Path() / "tone.wav"));
        device->Close();
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("MixerDevice::Open() - no sound device (", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].back(), '\n');
}

}  // namespace
}  // namespace hbtest
