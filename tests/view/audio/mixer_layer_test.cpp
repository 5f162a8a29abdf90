// The audio layer on the real mixer device (SDL's dummy driver), measured at the mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "demodata/sounds.h"
#include "platform/audio/mix_capture.h"
#include "platform/sys/diag.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "view/audio/audio_layer.h"

namespace hbtest
{
namespace
{

class MixerLayerTest : public ::testing::Test
{
protected:
    // The overwrite argument is 0, so a driver already named in the environment is kept.
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 0); }

    void SetUp() override
    {
        // Kept in the fixture because the volume test compares the mixed output with this tone's
        // own energy, which counts as 0 dB.
        tone = Tone(0.15);
        std::filesystem::create_directories(dir.Path() / "Data/Music");
        std::filesystem::create_directories(dir.Path() / "Data/Effects");
        ASSERT_TRUE(
            demodata::WriteWavFile(dir.Path() / "Data/Music/Music0.wav", Tone(0.05, 660.0), 44100, 1));
        ASSERT_TRUE(demodata::WriteWavFile(dir.Path() / "Data/Effects/tone.wav", tone, 44100, 1));
        // Takes away any scripted device, so that open_audio works on the real mixer.
        install_audio_device(nullptr);
        sink.emplace([this](std::string_view l) { lines.emplace_back(l); });
    }

    // Runs before the members are destroyed, so the layer closes while its folder and debug sink
    // still exist.
    void TearDown() override { close_audio(); }

    TempWorkDir dir;
    std::vector<std::int16_t> tone;
    std::vector<std::string> lines;
    std::optional<DebugSinkGuard> sink;
};

TEST_F(MixerLayerTest, PositionalSoundsReachTheirSidesAtTheirVolumes)
{
    ASSERT_EQ(open_audio(nullptr, 24, "Data\\Music", "Data\\Effects", "", false), 1);
    MixCapture capture;
    // Hard left at the camera (full volume); hard right 50 units away (-600).
    ASSERT_EQ(play_3d_sound("TONE.wav", 0, -10000, false, false), 1);
    // Volumes count in hundredths of a decibel: 50 units at 12 each give -600, hence the -6 dB
    // expected on the right.
    ASSERT_EQ(play_3d_sound("tone.wav", 50, 10000, false, false), 2);
    EXPECT_EQ(is_sound_slot_playing(1), 1);
    WaitForSilence();
    EXPECT_EQ(is_sound_slot_playing(1), 0);
    EXPECT_EQ(is_sound_slot_playing(2), 0);
    const double e = Energy(tone);
    EXPECT_NEAR(Decibels(capture.Left(), e), 0.0, 1.0);
    EXPECT_NEAR(Decibels(capture.Right(), e), -6.0, 1.0);
}

TEST_F(MixerLayerTest, MusicLoopsOnSlotZeroUntilStopped)
{
    ASSERT_EQ(open_audio(nullptr, 24, "Data\\Music", "Data\\Effects", "music0.wav", false), 1);
    SDL_Delay(250);  // five times the track's length
    EXPECT_EQ(is_sound_slot_playing(0), 1);
    EXPECT_NE(Mix_Playing(0), 0);
    // The result is a success flag here, not a slot as with play_3d_sound: the sound runs on slot
    // 24, the channel count given at opening.
    EXPECT_EQ(play_2d_sound("tone.wav"), 1);
    EXPECT_EQ(is_sound_slot_playing(24), 1);
    // Leaves slot 0 alone; the music needs its own stop_music.
    EXPECT_EQ(stop_all_sounds(), 1);
    EXPECT_EQ(is_sound_slot_playing(24), 0);
    EXPECT_EQ(is_sound_slot_playing(0), 1);
    EXPECT_EQ(stop_music(), 1);
    EXPECT_EQ(is_sound_slot_playing(0), 0);
    // Channel -1 asks SDL_mixer for the number of channels playing in total.
    EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST_F(MixerLayerTest, WithoutASoundDeviceEverythingStaysSilent)
{
    EnvironmentGuard driver("SDL_AUDIODRIVER", "nosuchdriver");
    EXPECT_EQ(open_audio(nullptr, 24, "Data\\Music", "Data\\Effects", "music0.wav", false), 0);
    EXPECT_EQ(play_2d_sound("tone.wav"), 0);
    EXPECT_EQ(play_3d_sound("tone.wav", 0, 0, true, true), 0);
    EXPECT_EQ(update_music(), 0);
    EXPECT_EQ(is_music_playing(), 0);
    EXPECT_EQ(close_audio(), 0);
    // The failed opening writes its line although the debug flag is false; the refused calls after
    // it add none.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no sound device"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace hbtest
