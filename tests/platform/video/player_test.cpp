#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "demodata/videos.h"
#include "platform/audio/device.h"
#include "platform/video/video.h"
#include "support/test_env.h"

namespace
{
namespace fs = std::filesystem;

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

video::PlayerOptions Silent()
{
    video::PlayerOptions o;
    o.playSound = false;
    return o;
}

struct ClipCase
{
    const char* name;
    demodata::VideoClip clip;
    int width, height;  // as handed out
};

class PlayerClips : public testing::TestWithParam<ClipCase>
{
protected:
    hbtest::TempWorkDir dir_;
};

// Every clip decodes to its frame count at its rate and then ends for good;
// one larger than the screen comes out shrunk with its aspect kept.
TEST_P(PlayerClips, DecodesEveryFrameThenEnds)
{
    const ClipCase& c = GetParam();
    const fs::path file = dir_.Path() / "clip.avi";
    ASSERT_TRUE(demodata::WriteDemoVideo(file, c.clip));
    std::string error;
    auto player = video::Player::Open(file, Silent(), &error);
    ASSERT_NE(player, nullptr) << error;
    EXPECT_EQ(player->Width(), c.width);
    EXPECT_EQ(player->Height(), c.height);
    EXPECT_EQ(player->Pitch(), c.width * 3);
    EXPECT_EQ(player->FrameTime(), (10000000 + c.clip.fps / 2) / c.clip.fps);
    int frames = 0;
    while (frames < c.clip.frames + 10 && player->NextFrame()) ++frames;
    EXPECT_EQ(frames, c.clip.frames);
    EXPECT_TRUE(player->Finished());
    EXPECT_FALSE(player->NextFrame());
    EXPECT_EQ(player->FramesDecoded(), c.clip.frames);
    if (c.clip.toneHz > 0)
    {
        const double seconds = static_cast<double>(c.clip.frames) / c.clip.fps;
        EXPECT_NEAR(static_cast<double>(player->SoundFramesQueued()), 44100.0 * seconds, 44100.0 * 0.05);
    }
    else
        EXPECT_EQ(player->SoundFramesQueued(), 0);
}

INSTANTIATE_TEST_SUITE_P(Clips, PlayerClips,
                         testing::Values(ClipCase{"logo", {320, 240, 15, 20, 440, 0xC03030}, 320, 240},
                                         ClipCase{"odd", {641, 481, 10, 5, 0, 0x30C030}, 641, 481},
                                         ClipCase{"wide", {2048, 600, 10, 3, 0, 0x3030C0}, 1024, 300},
                                         ClipCase{"tall", {400, 1536, 25, 3, 220, 0xFFFFFF}, 200, 768}),
                         [](const testing::TestParamInfo<ClipCase>& i) { return std::string(i.param.name); });

TEST(Player, FramePixelsShowTheMovingBar)
{
    hbtest::TempWorkDir dir;
    demodata::VideoClip clip{160, 120, 10, 8, 0, 0xE00000};
    const fs::path file = dir.Path() / "bar.avi";
    ASSERT_TRUE(demodata::WriteDemoVideo(file, clip));
    auto player = video::Player::Open(file, Silent());
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->NextFrame());
    // Frame 0: the red bar covers the left eighth; the field is dark grey.
    const std::uint8_t* bar = player->Pixels() + 60 * player->Pitch() + 5 * 3;
    const std::uint8_t* field = player->Pixels() + 60 * player->Pitch() + 120 * 3;
    EXPECT_GT(bar[0], 150);
    EXPECT_LT(bar[1], 80);
    EXPECT_NEAR(field[0], field[1], 12);
    EXPECT_LT(field[0], 80);
    // Four frames on, the bar has moved right: the left edge is field again.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(player->NextFrame());
    const std::uint8_t* left = player->Pixels() + 60 * player->Pitch() + 5 * 3;
    EXPECT_LT(left[0], 80);
}

// A missing file, a file that is not a video, and a valid clip cut short:
// the first two fail to open, the cut one opens or not but ends in bounded
// calls without a crash.
TEST(Player, BrokenFilesFailOrEndQuietly)
{
    hbtest::TempWorkDir dir;
    std::string error;
    EXPECT_EQ(video::Player::Open(dir.Path() / "missing.avi", Silent(), &error), nullptr);
    EXPECT_FALSE(error.empty());

    dir.Write("text.avi", std::string(4000, 'x'));
    EXPECT_EQ(video::Player::Open(dir.Path() / "text.avi", Silent()), nullptr);
    dir.Write("empty.avi", "");
    EXPECT_EQ(video::Player::Open(dir.Path() / "empty.avi", Silent()), nullptr);

    const fs::path whole = dir.Path() / "whole.avi";
    ASSERT_TRUE(demodata::WriteDemoVideo(whole, demodata::VideoClip{160, 120, 10, 10, 440, 0x808080}));
    const std::string bytes = Slurp(whole);
    for (std::size_t cut :
         {std::size_t{12}, std::size_t{200}, bytes.size() / 3, bytes.size() / 2, bytes.size() - 9})
    {
        dir.Write("cut.avi", bytes.substr(0, cut));
        auto player = video::Player::Open(dir.Path() / "cut.avi", Silent());
        if (!player) continue;
        int frames = 0;
        while (frames < 100 && player->NextFrame()) ++frames;
        EXPECT_LE(frames, 10) << cut;
        EXPECT_TRUE(player->Finished()) << cut;
    }
}

TEST(Player, DemoVideosOpenWithSound)
{
    hbtest::TempWorkDir dir;
    ASSERT_TRUE(demodata::WriteDemoVideos(dir.Path()));
    for (const char* name : {"publisher-logo long.avi", "HLBIntro.avi"})
    {
        auto player = video::Player::Open(dir.Path() / "Videos" / name);  // sound on the dummy output
        ASSERT_NE(player, nullptr) << name;
        int frames = 0;
        while (frames < 1000 && player->NextFrame()) ++frames;
        EXPECT_GE(frames, 30) << name;
        EXPECT_GT(player->SoundFramesQueued(), 44100) << name;
    }
}

}  // namespace

namespace
{
// The program opens its sound output after a video may already have been
// opened, and plays videos while it is open: a video must never hold the
// audio device itself.
TEST(PlayerSound, TheMixerOpensWhileAVideoPlaysAndTheVideoSoundGoesIntoIt)
{
    hbtest::TempWorkDir dir;
    const fs::path file = dir.Path() / "tone.avi";
    ASSERT_TRUE(demodata::WriteDemoVideo(file, demodata::VideoClip{160, 120, 10, 10, 440, 0x808080}));
    auto before = video::Player::Open(file);
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(before->NextFrame());
    auto mixer = audio::CreateMixerDevice();
    ASSERT_TRUE(mixer->Open(8));
    auto during = video::Player::Open(file);
    ASSERT_NE(during, nullptr);
    int frames = 0;
    while (during->NextFrame()) ++frames;
    EXPECT_EQ(frames, 10);
    EXPECT_NEAR(static_cast<double>(during->SoundFramesQueued()), 44100.0, 44100.0 * 0.05);
    during.reset();
    before.reset();
    mixer->Close();
}
}  // namespace
