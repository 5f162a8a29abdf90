// The texture manager on the drawing device: formats, fills, reference
// counts, stream textures and screenshots.
#include "view/texture_manager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "env/world/world_file.h"
#include "gfx_fixture.h"
#include "support/test_env.h"
#include "view/world_support.h"

namespace
{
using worldtest::Bytes;

// Gives each test a texture manager tied to the fixture's device. Tests release what they make,
// because the counters and the list of textures are part of what is checked.
class TextureManagerGl : public envgfx::DeviceTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the next line already asks for the device.
        envgfx::DeviceTest::SetUp();
        tm_.SetDevice(&Dev());
    }
    // Reads one 16-bit texel through a lock. The pitch counts texels, not bytes, because it
    // indexes a 16-bit pointer. A failed lock gives 0xDEAD, which no test here expects, so it
    // shows up as a mismatch.
    static std::uint16_t Texel(ManagedTexture* t, int x, int y)
    {
        std::uint16_t* p = t->Lock();
        const std::uint16_t v = p ? p[y * t->pitch + x] : 0xDEAD;
        t->Unlock();
        return v;
    }
    TextureManager tm_;
};

TEST_F(TextureManagerGl, DeviceFormatsAreTheLastOfEachKind)
{
    EXPECT_EQ(tm_.OpaqueFormat(), gfx::PixelFormat::Rgb565());
    EXPECT_EQ(tm_.OneBitAlphaFormat(), gfx::PixelFormat::Argb1555());
    EXPECT_EQ(tm_.MultiBitAlphaFormat(), gfx::PixelFormat::Argb4444());
}

TEST_F(TextureManagerGl, ColourKeyMakesBlackTransparentAfterReduction)
{
    // The key is applied after each channel is cut to five bits: 7 >> 3 is 0, so the second pixel
    // turns into black and vanishes, while 8 >> 3 is 1, so the third survives as 0x8000 + 0x0400.
    const std::uint32_t px[4] = {0x00000000, 0x00070307, 0x00080000, 0x00FFFFFF};
    ManagedTexture* t = tm_.MakeTextureFromArray(px, 4, 4, 1, 4, 1, TextureFlags::ColourKey);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->surface->GetSurfaceDesc().format, gfx::PixelFormat::Argb1555());
    EXPECT_EQ(Texel(t, 0, 0), 0x0000);
    EXPECT_EQ(Texel(t, 1, 0), 0x0000);  // every channel reduces to 0
    EXPECT_EQ(Texel(t, 2, 0), 0x8400);  // red 1 of 31, alpha on
    EXPECT_EQ(Texel(t, 3, 0), 0xFFFF);
    EXPECT_EQ(t->name, "@Made from array");
    tm_.Release(t);
}

TEST_F(TextureManagerGl, CopyWindowLeavesBlackAndStrideIsHonoured)
{
    // A 4 x 4 image; the texture takes its top-left 2 x 3 through stride 4, on every format.
    std::uint32_t img[16];
    for (int i = 0; i < 16; ++i) img[i] = 0x00FFFFFF;
    for (std::uint32_t flags : {0u, static_cast<std::uint32_t>(TextureFlags::ColourKey)})
    {
        ManagedTexture* t = tm_.MakeTextureFromArray(img, 4, 4, 4, 2, 3, flags);
        ASSERT_NE(t, nullptr);
        // Texel (1, 2) is the last one inside the copied window; (2, 0) is the first to its right
        // and (0, 3) the first below it.
        EXPECT_NE(Texel(t, 1, 2), 0);
        EXPECT_EQ(Texel(t, 2, 0), 0) << flags;  // black, and transparent under the colour key
        EXPECT_EQ(Texel(t, 0, 3), 0) << flags;
        tm_.Release(t);
    }
}

TEST_F(TextureManagerGl, AlphaFormatsWithoutAndWithAlphaFromRed)
{
    // Four bits per channel remain: 0x10, 0x20 and 0x30 become 1, 2 and 3, which gives F123 with
    // full alpha. With alpha from red the same 0x10 becomes alpha 1 over white, 1FFF.
    const std::uint32_t px[2] = {0x00102030, 0x00F00000};
    // Flag 4 alone: colours kept, fully opaque (not a transparent texture).
    ManagedTexture* a = tm_.MakeTextureFromArray(px, 2, 2, 1, 2, 1, TextureFlags::MultiBitAlpha);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Texel(a, 0, 0), 0xF123);
    // 4 + 4096: white, alpha from red.
    ManagedTexture* b =
        tm_.MakeTextureFromArray(px, 2, 2, 1, 2, 1, TextureFlags::MultiBitAlpha | TextureFlags::AlphaFromRed);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Texel(b, 0, 0), 0x1FFF);
    EXPECT_EQ(Texel(b, 1, 0), 0xFFFF);
    // Red fills bits 8 to 11 of a 4444 texel, hence a width of 4 and a shift of 8.
    EXPECT_EQ(b->redWidth, 4);
    EXPECT_EQ(b->redShift, 8);
    tm_.Release(a);
    tm_.Release(b);
}

TEST_F(TextureManagerGl, ReferenceCountsAndCounters)
{
    const std::uint32_t px[6] = {};
    ManagedTexture* t = tm_.MakeTextureFromArray(px, 3, 3, 2, 3, 2, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(tm_.TextureCount(), 1);
    // 3 x 2 texels of two bytes each.
    EXPECT_EQ(tm_.TextureBytes(), 12);
    // A second owner is registered by raising the count by hand. The first release then only
    // lowers it, and the texture stays listed and counted until the second. Both return true; only
    // the null release returns false.
    ++t->refCount;
    EXPECT_TRUE(tm_.Release(t));
    EXPECT_EQ(tm_.TextureCount(), 1);
    EXPECT_EQ(tm_.First(), t);
    EXPECT_TRUE(tm_.Release(t));
    EXPECT_EQ(tm_.TextureCount(), 0);
    EXPECT_EQ(tm_.TextureBytes(), 0);
    EXPECT_EQ(tm_.First(), nullptr);
    EXPECT_FALSE(tm_.Release(nullptr));
}

TEST_F(TextureManagerGl, StreamTexturesConvert565AndKeepACopy)
{
    hbtest::TempWorkDir dir;
    Bytes b;
    // The stream holds width 2 and height 1, then two 565 texels: full red, and full green with
    // blue.
    b.I(2).I(1).U16(0xF800).U16(0x07FF);
    dir.Write("t.bin", b.Str());
    FileStream s("t.bin", "rb");
    bool ok = false;
    ManagedTexture* t = tm_.ReadFromStream(s, s.Size(), &ok);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(t->name, "Load16GeneratedTexture");
    EXPECT_EQ(t->surface->GetSurfaceDesc().textureStage, 1);
    EXPECT_EQ(Texel(t, 0, 0), 0xF800);
    EXPECT_EQ(Texel(t, 1, 0), 0x07FF);
    ASSERT_EQ(t->systemCopy.size(), 2u);
    EXPECT_EQ(t->systemCopy[1], 0x07FF);
    EXPECT_EQ(t->copyTaken, 1);
    tm_.Release(t);
}

TEST_F(TextureManagerGl, ScreenshotIsTheTopLeft640x480In24Bits)
{
    hbtest::TempWorkDir dir;
    Dev().Clear(gfx::kClearTarget | gfx::kClearZBuffer, gfx::Argb(255, 200, 100, 50));
    ASSERT_TRUE(TextureManager::SaveScreenshot(Dev().GetRenderTarget(), "shot.bmp"));
    // 640 x 480 x 3 is 921600 bytes of pixels, plus 54 bytes of BMP headers. A row of 1920 bytes
    // divides by four, so there is no row padding.
    EXPECT_EQ(std::filesystem::file_size(dir.Path() / "shot.bmp"), 921654u);
    int w, h;
    std::uint32_t* px = ReadBmp24("shot.bmp", true, w, h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // 200, 100 and 50 are C8, 64 and 32 in hex; the top byte stays 0.
    EXPECT_EQ(px[0], 0x00C86432u);
    EXPECT_EQ(px[640 * 480 - 1], 0x00C86432u);
    FreeBmpPixels(px);
    EXPECT_FALSE(TextureManager::SaveScreenshot(nullptr, "none.bmp"));
}

TEST_F(TextureManagerGl, DestructorReleasesWhatIsLeftWithOneLineEach)
{
    // Declared outside the inner block, so it is still collecting when the manager's destructor
    // runs at the block's end.
    worldtest::DebugLines lines;
    {
        TextureManager tm;
        tm.SetDevice(&Dev());
        const std::uint32_t px[1] = {};
        ManagedTexture* t = tm.MakeTextureFromArray(px, 1, 1, 1, 1, 1, 0);
        ASSERT_NE(t, nullptr);
        // The count is now 2, and the destructor must warn once for each reference left, not once
        // for the texture.
        ++t->refCount;
    }
    const std::string line =
        "TextureManager Destructor: Warning, cleaning up unreleased texture: @Made from array\n";
    EXPECT_EQ(lines.text, line + line);
}

}  // namespace
