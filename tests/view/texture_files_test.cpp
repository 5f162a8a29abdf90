// The texture manager's file side, without a device: the 24-bit BMP reader,
// the search folders, and stream textures skipped headless.
#include <gtest/gtest.h>

#include "demodata/demo_models.h"
#include "env/world/world_file.h"
#include "platform/kit/image.h"
#include "support/test_env.h"
#include "view/texture_manager.h"
#include "view/world_support.h"

namespace
{
using worldtest::Bytes;

// Byte i of the pixel data is i * 7 modulo 256, so the value expected for a pixel follows from its
// place in the top-down RGB array. Row padding takes no part in that count.
std::string Bmp(int w, int h)
{
    // The cast comes first so that the whole product is worked out in size_t, not in int.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> b = demodata::Bmp24(w, h, rgb);
    return std::string(b.begin(), b.end());
}

// The search folders are module data: put high detail back after each test.
struct Resolution : testing::Test
{
    // A destructor runs even when an ASSERT leaves the test body early, so a failing test can't
    // leave the low detail folders set for the next one.
    ~Resolution() override { SetTextureResolution(1); }
};

// The 129-wide image has just 258 pixels against 2000 in the 100-wide one, so its new array comes
// from its width, not from its pixel count. The 5 x 3 image would be small enough for the scratch
// buffer, but passing true as the second argument gives it an array of its own. The test passes to
// FreeBmpPixels just the arrays that are not the scratch buffer.
TEST(ReadBmp24, ScratchForSmallImagesNewArrayOtherwiseRowsPadded)
{
    hbtest::TempWorkDir dir;
    dir.Write("a.bmp", Bmp(100, 20));
    dir.Write("b.bmp", Bmp(129, 2));
    dir.Write("c.bmp", Bmp(5, 3));
    EXPECT_EQ(Bmp(5, 3).size(), 54u + 3 * 16);  // 15 bytes a row + 1 padding
    int w, h;
    std::uint32_t* a = ReadBmp24("a.bmp", false, w, h);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(IsBmpScratchBuffer(a));
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 20);
    // Top-left pixel: rgb bytes 0, 7, 14.
    EXPECT_EQ(a[0], 0x0000070Eu);
    std::uint32_t* b = ReadBmp24("b.bmp", false, w, h);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(IsBmpScratchBuffer(b));
    FreeBmpPixels(b);
    std::uint32_t* c = ReadBmp24("c.bmp", true, w, h);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(IsBmpScratchBuffer(c));
    // Second row starts at byte 15 of the top-down RGB: 105, 112, 119 (mod 256).
    EXPECT_EQ(c[5], (105u << 16) | (112u << 8) | 119u);
    FreeBmpPixels(c);
}

TEST(ReadBmp24, BrokenHeadersAreRefused)
{
    hbtest::TempWorkDir dir;
    const std::string good = Bmp(4, 4);
    struct Row
    {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        int bytes;
    };
    // Each row damages one header field of a whole 4 x 4 image: offset 0 is the magic, 10 the
    // pixel offset, 18 the width, 22 the height, 28 the bits per pixel and 30 the compression.
    // Height 5 fails because five rows of 12 bytes need 60 bytes and the file holds 48.
    const Row rows[] = {{"not BM", 0, 'X', 1},
                        {"32 bits", 28, 32, 2},
                        {"compressed", 30, 1, 4},
                        {"width 1025", 18, 1025, 4},
                        {"width 0", 18, 0, 4},
                        {"height 0", 22, 0, 4},
                        {"height past the file", 22, 5, 4},
                        {"pixel offset past the file", 10, 9999, 4},
                        {"width negative", 18, 0xFFFFFFF0u, 4}};
    for (const Row& r : rows)
    {
        std::string bad = good;
        // BMP fields are little-endian, so the low byte goes first: 1025 is written as 01 04 00
        // 00.
        for (int i = 0; i < r.bytes; ++i) bad[r.at + i] = static_cast<char>((r.value >> (8 * i)) & 0xFF);
        dir.Write("bad.bmp", bad);
        // Starting from 7 shows that a refused read sets the width to 0 itself.
        int w = 7, h = 7;
        EXPECT_EQ(ReadBmp24("bad.bmp", false, w, h), nullptr) << r.what;
        EXPECT_EQ(w, 0) << r.what;
    }
    int w, h;
    EXPECT_EQ(ReadBmp24("missing.bmp", false, w, h), nullptr);
    // Top-down images (negative height) read too.
    std::string topDown = good;
    // The bytes FC FF FF FF are -4 in little-endian: the same four rows, now taken as stored from
    // the top down.
    topDown[22] = static_cast<char>(0xFC);
    for (int i = 23; i < 26; ++i) topDown[i] = static_cast<char>(0xFF);
    dir.Write("td.bmp", topDown);
    std::uint32_t* t = ReadBmp24("td.bmp", false, w, h);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(h, 4);
    // Its first stored row is its top: the generator's bottom row, rgb bytes 36, 37, 38 (times 7).
    EXPECT_EQ(t[0], 0x00FC030Au);
    // Rows are read through a 1024-pixel buffer: a wider image is refused even when whole.
    dir.Write("wide.bmp", Bmp(1025, 1));
    EXPECT_EQ(ReadBmp24("wide.bmp", false, w, h), nullptr);
    // 1024 pixels is the widest row accepted, the other side of the limit just tested.
    dir.Write("widest.bmp", Bmp(1024, 1));
    std::uint32_t* widest = ReadBmp24("widest.bmp", false, w, h);
    EXPECT_NE(widest, nullptr);
    FreeBmpPixels(widest);
}

TEST_F(Resolution, SearchFoldersAndFindFile)
{
    hbtest::TempWorkDir dir;
    SetTextureResolution(1);
    EXPECT_EQ(TextureSearchPath(),
              "textures\\;textures\\effects\\;menus\\;textures\\buildings\\;textures\\Interface\\;"
              "textures\\Models\\;textures\\Sky\\;textures\\Trees\\;");
    EXPECT_EQ(kit::ImagePath().size(), 8u);
    dir.Write("textures/buildings/wall.bmp", "x");
    // A search for an empty name has to clear what the caller's string held before, not just
    // return false.
    std::string path = "junk";
    EXPECT_FALSE(FindFile("", path));
    EXPECT_EQ(path, "");
    ASSERT_TRUE(FindFile("wall.bmp", path));
    EXPECT_EQ(path, "textures\\buildings\\wall.bmp");
    std::FILE* f = OpenTextureFile("wall.bmp");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_FALSE(FindFile("none.bmp", path));
    SetTextureResolution(0);
    EXPECT_EQ(TextureSearchFolder(3), "textureslr\\buildings\\");
    EXPECT_EQ(TextureSearchFolder(2), "menus\\");
    // Value 2 comes after 0 here, so the folders it keeps are the low detail ones. Index 8 is one
    // past the last of the eight folders and gives an empty string.
    SetTextureResolution(2);  // keeps the folders
    EXPECT_EQ(TextureSearchFolder(0), "textureslr\\");
    EXPECT_EQ(TextureSearchFolder(8), "");
    // The file lies in textures\buildings, which is not among the low detail folders.
    EXPECT_FALSE(FindFile("wall.bmp", path));
}

TEST(TextureManagerHeadless, StreamTexturesAreSkippedAndCheckedWithoutADevice)
{
    hbtest::TempWorkDir dir;
    TextureManager tm;
    Bytes b;
    // Four records start at bytes 0, 16, 24 and 32. The first is whole: width 2, height 2 and four
    // 16-bit pixels, 16 bytes in all. The others are a width and a height with no pixels of their
    // own.
    b.I(2).I(2).U16(1).U16(2).U16(3).U16(4).I(0x7FFFFFFF).I(2).I(200).I(200).I(-1).I(4);
    dir.Write("t.bin", b.Str());
    FileStream s("t.bin", "rb");
    bool ok = false;
    // The null result alone can't tell a skipped texture from a broken one; ok does. A skipped
    // texture is still read past, which leaves the stream at 16, where the next record starts.
    EXPECT_EQ(tm.ReadFromStream(s, s.Size(), &ok), nullptr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(s.Tell(), 16);
    EXPECT_EQ(tm.ReadFromStream(s, s.Size(), &ok), nullptr);  // huge width
    EXPECT_FALSE(ok);
    // Each refused record is followed by a seek, so the next check doesn't depend on where the
    // failed read stopped.
    ASSERT_TRUE(s.Seek(24, 0));
    EXPECT_EQ(tm.ReadFromStream(s, s.Size(), &ok), nullptr);  // 40000 pixels
    EXPECT_FALSE(ok);
    ASSERT_TRUE(s.Seek(32, 0));
    EXPECT_EQ(tm.ReadFromStream(s, s.Size(), &ok), nullptr);  // negative
    EXPECT_FALSE(ok);
    // 40000 pixels with all their bytes present: still past the scratch buffer's 32768.
    Bytes big;
    big.I(200).I(200).Zero(200 * 200 * 2);
    dir.Write("big.bin", big.Str());
    FileStream bs("big.bin", "rb");
    EXPECT_EQ(tm.ReadFromStream(bs, bs.Size(), &ok), nullptr);
    EXPECT_FALSE(ok);
    // All pixels in the file, the last one past the reader's limit.
    FileStream cut("t.bin", "rb");
    // The first record needs 16 bytes, so a limit of 15 refuses it though the file goes on.
    EXPECT_EQ(tm.ReadFromStream(cut, 15, &ok), nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(tm.MakeTextureFromArray(nullptr, 1, 1, 1, 1, 1, 0), nullptr);
    EXPECT_EQ(tm.TextureCount(), 0);
    EXPECT_FALSE(tm.Release(nullptr));
}

TEST(TextureManagerHeadless, FormatChoiceTakesTheLastOfEachKind)
{
    TextureManager tm;
    gfx::PixelFormat rgb555{gfx::PixelFlags::Rgb, 16, 0x7C00, 0x03E0, 0x001F, 0};
    gfx::PixelFormat lum{gfx::PixelFlags::Luminance, 16, 0xFFFF, 0, 0, 0};
    // Two of these formats must not win: lum comes after rgb555 but isn't taken as the opaque
    // format, and Argb8888 comes after Argb4444 but doesn't replace it as the multi-bit one.
    tm.ChooseFormats({gfx::PixelFormat::Rgb565(), gfx::PixelFormat::Argb4444(), rgb555, lum,
                      gfx::PixelFormat::Argb8888(), gfx::PixelFormat::Argb1555()});
    EXPECT_EQ(tm.OpaqueFormat(), rgb555);
    EXPECT_EQ(tm.OneBitAlphaFormat(), gfx::PixelFormat::Argb1555());
    EXPECT_EQ(tm.MultiBitAlphaFormat(), gfx::PixelFormat::Argb4444());
    // A second call starts the choice afresh: the Argb1555 found before is not kept.
    tm.ChooseFormats({gfx::PixelFormat::Rgb565()});  // no alpha kinds: they fall back
    EXPECT_EQ(tm.OneBitAlphaFormat(), gfx::PixelFormat::Rgb565());
}

}  // namespace
