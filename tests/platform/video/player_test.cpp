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
                         testing::Values(ClipCase{"logo", {320, 240, 15, 20, 440, 0xC03030, {}}, 320, 240},
                                         ClipCase{"odd", {641, 481, 10, 5, 0, 0x30C030, {}}, 641, 481},
                                         ClipCase{"wide", {2048, 600, 10, 3, 0, 0x3030C0, {}}, 1024, 300},
                                         ClipCase{"tall", {400, 1536, 25, 3, 220, 0xFFFFFF, {}}, 200, 768}),
                         [](const testing::TestParamInfo<ClipCase>& i) { return std::string(i.param.name); });

TEST(Player, FramePixelsShowTheMovingBar)
{
    hbtest::TempWorkDir dir;
    demodata::VideoClip clip{160, 120, 10, 8, 0, 0xE00000, {}};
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
    ASSERT_TRUE(demodata::WriteDemoVideo(whole, demodata::VideoClip{160, 120, 10, 10, 440, 0x808080, {}}));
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

std::string FromHex(const char* hex)
{
    std::string bytes;
    for (const char* p = hex; p[0] && p[1]; p += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
    return bytes;
}

// 312 bytes made by hand: the header of a 160 x 120 MPEG-4 AVI of one frame,
// and one chunk holding the first 80 bytes of a demo clip's first frame in
// which the VOL header's picture size was set to 8000 x 8000 (13 bits each,
// at bits 200 and 214 of the chunk). The decoder sets itself up for the size
// in the stream before it checks any limit: seconds of work for nothing.
constexpr const char* kOversizeVol =
    "5249464630010000415649204c495354c00000006864726c6176696838000000"
    "a086010000000000000000001000000001000000000000000100000000000000"
    "a000000078000000000000000000000000000000000000004c49535474000000"
    "7374726c737472683800000076696473464d5034000000000000000000000000"
    "010000000a000000000000000100000000000000000000000000000000000000"
    "a0007800737472662800000028000000a00000007800000001001800464d5034"
    "00000000000000000000000000000000000000004c4953545c0000006d6f7669"
    "3030646350000000000001b001000001b58913000001000000012000c48d8800"
    "55fa07e81463000001b24c61766335392e33372e313030000001b30010070000"
    "01b610c0a396dfca17c1e020910783ff247e0f0f015a7078";

// Pictures larger than any video the game shows are refused before anything
// is decoded: one announced by the stream itself, and one in the AVI header.
TEST(Player, APictureFarLargerThanTheScreenIsRefusedBeforeDecoding)
{
    hbtest::TempWorkDir dir;
    const std::string damaged = FromHex(kOversizeVol);
    ASSERT_EQ(damaged.size(), 312u);
    dir.Write("vol.avi", damaged);
    std::string error;
    EXPECT_EQ(video::Player::Open(dir.Path() / "vol.avi", Silent(), &error), nullptr);
    EXPECT_EQ(error, "bad video size");
    // Cut anywhere, it still opens to nothing or ends without a picture.
    for (std::size_t cut = 200; cut < damaged.size(); cut += 16)
    {
        SCOPED_TRACE(cut);
        dir.Write("cut.avi", damaged.substr(0, cut));
        auto player = video::Player::Open(dir.Path() / "cut.avi", Silent());
        EXPECT_TRUE(!player || !player->NextFrame());
    }

    // The demo clip with its header's size words (avih and the video's strf) set to 3000 x 3000.
    const fs::path whole = dir.Path() / "whole.avi";
    ASSERT_TRUE(demodata::WriteDemoVideo(whole, demodata::VideoClip{160, 120, 10, 5, 0, 0x808080, {}}));
    std::string bytes = Slurp(whole);
    auto put32 = [&bytes](std::size_t at, std::uint32_t v)
    {
        for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(v >> (8 * k));
    };
    const std::size_t avih = bytes.find("avih"), strf = bytes.find("strf");
    ASSERT_NE(avih, std::string::npos);
    ASSERT_NE(strf, std::string::npos);
    put32(avih + 8 + 32, 3000);
    put32(avih + 8 + 36, 3000);
    put32(strf + 8 + 4, 3000);
    put32(strf + 8 + 8, 3000);
    dir.Write("header.avi", bytes);
    error.clear();
    EXPECT_EQ(video::Player::Open(dir.Path() / "header.avi", Silent(), &error), nullptr);
    EXPECT_EQ(error, "bad video size");
}

// Only an AVI file on the local disk is opened: a "video" holding a playlist
// that names another local video (in any of the forms a media library would
// follow) opens nothing, while a file whose name has a colon is still a file.
TEST(Player, OnlyAnAviFileOnTheLocalDiskOpens)
{
    hbtest::TempWorkDir dir;
    ASSERT_TRUE(demodata::WriteDemoVideo(dir.Path() / "other.avi",
                                         demodata::VideoClip{160, 120, 10, 5, 0, 0x808080, {}}));
    const std::string other = (dir.Path() / "other.avi").string();
    const std::string playlists[] = {
        "ffconcat version 1.0\nfile other.avi\n",
        "ffconcat version 1.0\nfile '" + other + "'\n",
        "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nother.avi\n#EXT-X-ENDLIST\n",
        "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nfile:" + other + "\n#EXT-X-ENDLIST\n",
        "[playlist]\nFile1=" + other + "\nNumberOfEntries=1\n",
    };
    for (const std::string& list : playlists)
    {
        SCOPED_TRACE(list);
        dir.Write("list.avi", list);
        EXPECT_EQ(video::Player::Open(dir.Path() / "list.avi", Silent()), nullptr);
    }
    fs::copy_file(dir.Path() / "other.avi", dir.Path() / "take:2.avi");
    auto player = video::Player::Open(dir.Path() / "take:2.avi", Silent());
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->NextFrame());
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
    ASSERT_TRUE(demodata::WriteDemoVideo(file, demodata::VideoClip{160, 120, 10, 10, 440, 0x808080, {}}));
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
