#include "platform/audio/detail/wave_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
using Bytes = std::vector<std::uint8_t>;
using namespace std::string_literals;

void PutLe32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

Bytes FileBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& p, const Bytes& b)
{
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// 8 stereo frames of 16-bit PCM: 44 bytes of header, 32 of data.
Bytes SmallWave()
{
    TempWorkDir dir;
    std::vector<std::int16_t> samples(16);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(1000 * i);
    EXPECT_TRUE(demodata::WriteWavFile(dir.Path() / "w.wav", samples, 22050, 2));
    return FileBytes(dir.Path() / "w.wav");
}

int OpenDescriptors()
{
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

long PeakKilobytes()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss;
}

TEST(WaveFile, CleanCopyHoldsOnlyWhatTheFileHas)
{
    const Bytes plain = SmallWave();
    ASSERT_EQ(plain.size(), 76u);

    // A plain file comes through byte for byte.
    Bytes out{7};
    ASSERT_TRUE(audio::detail::CleanWave(plain, out));
    EXPECT_EQ(out, plain);

    // Sizes claimed past the end: the data is what the file holds, in whole frames.
    Bytes cut(plain.begin(), plain.begin() + 61);  // 17 data bytes: 4 whole frames
    for (std::uint32_t claim : {32u, 0x44000000u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(claim);
        PutLe32(cut, 40, claim);
        PutLe32(cut, 4, claim);
        ASSERT_TRUE(audio::detail::CleanWave(cut, out));
        ASSERT_EQ(out.size(), 44u + 16u);
        EXPECT_EQ(out[40] | out[41] << 8 | out[42] << 16 | out[43] << 24, 16);
        EXPECT_EQ(out[4] | out[5] << 8 | out[6] << 16 | out[7] << 24, 36 + 16);
        EXPECT_TRUE(std::equal(out.begin() + 44, out.end(), plain.begin() + 44));
    }

    // Chunks the mixer does not need are left out; an odd one keeps its pad byte in the walk.
    Bytes extra(plain.begin(), plain.begin() + 36);
    for (std::uint8_t b : Text("LIST\x03\x00\x00\x00"
                               "abc\x00"s))
        extra.push_back(b);
    extra.insert(extra.end(), plain.begin() + 36, plain.end());
    ASSERT_TRUE(audio::detail::CleanWave(extra, out));
    EXPECT_EQ(out, plain);
}

TEST(WaveFile, RefusesWhatIsNoWaveFile)
{
    const Bytes plain = SmallWave();
    Bytes noData(plain.begin(), plain.begin() + 36);
    Bytes cutFormat(plain.begin(), plain.begin() + 30);
    Bytes shortFormat = plain;
    PutLe32(shortFormat, 16, 12);
    Bytes formatPastEnd = plain;
    PutLe32(formatPastEnd, 16, 0x7FFFFFF0);
    Bytes notWave = plain;
    notWave[8] = 'A';
    Bytes dataFirst(plain.begin(), plain.begin() + 12);  // the data swallows the rest: no format
    for (std::uint8_t b : Text("data")) dataFirst.push_back(b);
    for (std::uint8_t b : Bytes{0xFF, 0xFF, 0xFF, 0xFF}) dataFirst.push_back(b);
    dataFirst.insert(dataFirst.end(), plain.begin() + 12, plain.end());
    // The data chunk first, then a format chunk that claims more than the file still holds:
    // all 16 bytes of a format there, or 10 of them.
    Bytes formatAfterDataClaimsMore(plain.begin(), plain.begin() + 12);
    formatAfterDataClaimsMore.insert(formatAfterDataClaimsMore.end(), plain.begin() + 36, plain.end());
    formatAfterDataClaimsMore.insert(formatAfterDataClaimsMore.end(), plain.begin() + 12, plain.begin() + 36);
    Bytes formatAfterDataCut(formatAfterDataClaimsMore.begin(), formatAfterDataClaimsMore.end() - 6);
    PutLe32(formatAfterDataClaimsMore, 12 + 40 + 4, 20);
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"one byte", Text("R")},
        {"eleven bytes", Text("RIFF\x10\x00\x00\x00WAV"s)},
        {"text", Text("hello there")},
        {"ogg", Text("OggS\x00\x02\x00\x00\x00\x00\x00\x00\x00"s)},
        {"no data", noData},
        {"format cut", cutFormat},
        {"format too short", shortFormat},
        {"format past the end", formatPastEnd},
        {"not WAVE", notWave},
        {"data before format", dataFirst},
        {"format after the data claims more than the file has", formatAfterDataClaimsMore},
        {"format after the data cut to 10 bytes", formatAfterDataCut},
    };
    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE(name);
        Bytes out{7};
        EXPECT_FALSE(audio::detail::CleanWave(bytes, out));
        EXPECT_EQ(out, Bytes{7});
    }
}

class WaveDeviceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 0); }
    TempWorkDir dir;
};

TEST_F(WaveDeviceTest, ShortFilesThatAreNoWaveLeaveNoDescriptorOpen)
{
    auto device = audio::CreateMixerDevice();
    ASSERT_TRUE(device->Open(8));
    std::vector<fs::path> files;
    for (std::size_t n = 1; n <= 11; ++n)
    {
        files.push_back(dir.Path() / ("s" + std::to_string(n) + ".wav"));
        Write(files.back(), Bytes(n, static_cast<std::uint8_t>('x')));
    }
    // Once each, then again and again as a sound played in a battle would be.
    const int before = OpenDescriptors();
    for (int round = 0; round < 20; ++round)
        for (const fs::path& f : files) EXPECT_FALSE(device->Load(1, f));
    EXPECT_EQ(OpenDescriptors(), before);

    // A failed file is not read again: mended now, it still fails until the device reopens.
    const Bytes good = SmallWave();
    Write(files[0], good);
    EXPECT_FALSE(device->Load(1, files[0]));
    device->Close();
    ASSERT_TRUE(device->Open(8));
    EXPECT_TRUE(device->Load(1, files[0]));
    device->Close();
}

TEST_F(WaveDeviceTest, HugeClaimedDataLoadsOnlyWhatTheFileHolds)
{
    auto device = audio::CreateMixerDevice();
    ASSERT_TRUE(device->Open(8));
    Bytes wave = SmallWave();
    wave.resize(60);
    const long peak = PeakKilobytes();
    for (std::uint32_t claim : {0x44000000u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(claim);
        PutLe32(wave, 40, claim);
        const fs::path f = dir.Path() / ("claim" + std::to_string(claim) + ".wav");
        Write(f, wave);
        EXPECT_TRUE(device->Load(1, f));
        EXPECT_TRUE(device->Play(1, false));
    }
    // Nothing near the claimed size was ever taken (the claims are 1.1 and 4 GB).
    EXPECT_LT(PeakKilobytes() - peak, 64 * 1024);
    device->Close();
}

}  // namespace
}  // namespace hbtest
