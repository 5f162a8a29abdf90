#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "demodata/sounds.h"
#include "platform/audio/device.h"
#include "support/test_env.h"

namespace hbtest
{
namespace
{
namespace fs = std::filesystem;

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t Le(const std::string& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

TEST(DemoSounds, EffectFileNames)
{
    const std::pair<int, const char*> cases[] = {
        {1, "Snd001.wav"},    {7, "Snd007.wav"}, {42, "Snd042.wav"}, {999, "Snd999.wav"}, {1000, "1000.wav"},
        {12205, "12205.wav"}, {0, ""},           {-3, ""},           {100000, ""}};
    for (auto [number, name] : cases) EXPECT_EQ(demodata::EffectFileName(number), name) << number;
}

TEST(DemoSounds, EveryNamedSoundIsAPlayableWav)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    TempWorkDir dir;
    ASSERT_TRUE(demodata::WriteDemoSounds(dir.Path()));
    const std::vector<std::string> files = demodata::DemoSoundFiles();
    // The files the screens, the ambient choice, the sound tables and the spoken events name.
    for (const char* needed : {"Data/Music/music0.wav",
                               "Data/Music/birds.wav",
                               "Data/Music/amb_gunshotsnobirds(lower).wav",
                               "Data/Effects/highbeep.wav",
                               "Data/Effects/ClickA.wav",
                               "Data/Effects/ClickB.wav",
                               "Data/Effects/ClickC.wav",
                               "Data/Effects/ClickD.wav",
                               "Data/Effects/ClickF.wav",
                               "Data/Effects/MouseClick.wav",
                               "Data/Effects/quickstatic.wav",
                               "Data/Effects/Snd001.wav",
                               "Data/Effects/Snd042.wav",
                               "Data/Effects/Snd703.wav",
                               "Data/Effects/Snd704.wav",
                               "Data/Effects/Snd705.wav",
                               "Data/Effects/Snd801.wav",
                               "Data/Effects/1000.wav",
                               "Data/Effects/1110.wav",
                               "Data/Effects/1125.wav",
                               "Data/Effects/1205.wav",
                               "Data/Effects/12110.wav",
                               "Data/Effects/12137.wav",
                               "Data/Effects/12205.wav"})
        EXPECT_NE(std::find(files.begin(), files.end(), needed), files.end()) << needed;

    auto device = audio::CreateMixerDevice();
    ASSERT_TRUE(device->Open(30));
    for (const std::string& f : files)
    {
        SCOPED_TRACE(f);
        const std::string b = Slurp(dir.Path() / f);
        ASSERT_GE(b.size(), 46u);
        EXPECT_EQ(b.substr(0, 4), "RIFF");
        EXPECT_EQ(Le(b, 4, 4), b.size() - 8);
        EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(Le(b, 16, 4), 16u);
        EXPECT_EQ(Le(b, 20, 2), 1u);  // PCM
        const std::uint32_t channels = Le(b, 22, 2), rate = Le(b, 24, 4);
        EXPECT_EQ(channels, 1u);
        EXPECT_EQ(rate, 22050u);
        EXPECT_EQ(Le(b, 28, 4), rate * channels * 2);
        EXPECT_EQ(Le(b, 32, 2), channels * 2);
        EXPECT_EQ(Le(b, 34, 2), 16u);
        EXPECT_EQ(b.substr(36, 4), "data");
        EXPECT_EQ(Le(b, 40, 4), b.size() - 44);
        // Short but audible: at most a few seconds, loud enough to hear.
        const std::size_t samples = (b.size() - 44) / 2;
        EXPECT_GE(samples, 22050u / 50);
        EXPECT_LE(samples, 22050u * 5);
        int peak = 0;
        for (std::size_t i = 0; i < samples; ++i)
            peak = std::max(peak, std::abs(static_cast<std::int16_t>(Le(b, 44 + 2 * i, 2))));
        EXPECT_GT(peak, 20000);
        EXPECT_TRUE(device->Load(1, dir.Path() / f));
    }
    device->Close();

    // Made by our code alone: the same bytes every time.
    TempWorkDir again;
    ASSERT_TRUE(demodata::WriteDemoSounds(again.Path()));
    for (const std::string& f : files) EXPECT_EQ(Slurp(dir.Path() / f), Slurp(again.Path() / f)) << f;
    EXPECT_FALSE(fs::exists(dir.Path() / "Data/Music/music0.wav.tmp"));
}

}  // namespace
}  // namespace hbtest
