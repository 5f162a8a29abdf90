/*
 * Writes small BMP files into a working folder, loads them through the static functions of Texture
 * and checks the sizes, names, flags and 16-bit words that come back. Pixel checks go through
 * Word, which reads the surface itself, so a word shows which file a pixel came from and how its
 * colour was reduced. The loader keeps state between calls, so the order of writing and reading a
 * file matters within a test. Several tests overwrite a file on purpose: the size returned then
 * tells whether the answer came from memory or from disk.
 */
#include "ui/texture.h"

#include <cstring>

#include "ui/bitmap.h"
#include "ui_fixture.h"
#include "util/options.h"

namespace
{
using HB_Util::Texture;
using HB_Util::TileRect;
using HB_Util::TileSize;
using uitest::Bmp;
using uitest::SolidBmp;

// The fixture clears the loader before and after each test, so a name such as a.bmp can be used
// again in another test without meeting an old texture.
class TextureTest : public uitest::UiTest
{
protected:
    // The 16-bit word at (x, y) of a surface's CPU copy.
    static std::uint16_t Word(gfx::Surface* s, int x, int y)
    {
        int pitch = 0;
        auto* bits = static_cast<std::uint8_t*>(s->Lock(&pitch));
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
        // The early return keeps the copy below from reading through null.
        EXPECT_NE(bits, nullptr);
        if (!bits) return 0xDEAD;
        std::uint16_t w;
        // Rows start pitch bytes apart, which may be more than the width times 2. Copying the
        // bytes avoids a cast to a 16-bit pointer.
        std::memcpy(&w, bits + y * pitch + x * 2, 2);
        s->Unlock();
        return w;
    }
};

TEST_F(TextureTest, BmpRowsBecomeTopFirstWordsAndBadHeadersFailWhole)
{
    // 3 x 2: rows of 9 bytes padded to 12; the file's first row is the bottom one.
    dir.Write("a.bmp", Bmp(3, 2, {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x010203}));
    std::vector<std::uint32_t> buf;
    std::int32_t w = 0, h = 0;
    ASSERT_TRUE(Texture::ReadBmp("a.bmp", w, h, buf));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(buf, (std::vector<std::uint32_t>{0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x010203}));

    const std::string good = SolidBmp(4, 4, 0x112233);
    // Returns a copy of the good file, or of base, with the low bytes of v written at offset at,
    // lowest byte first: patched(28, 16, 2) stores 10 00. The range is not checked, so at + bytes
    // must lie within the file.
    auto patched = [&](std::size_t at, std::uint32_t v, int bytes = 4, const std::string* base = nullptr)
    {
        std::string s = base ? *base : good;
        for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
        return s;
    };
    std::string topDown = patched(22, static_cast<std::uint32_t>(-4));
    // This file really has 769 rows. Patching -769 into the 4-row file would also leave it short
    // of pixels, and the height limit would not be what is tested.
    const std::string tall = SolidBmp(4, 769, 1);
    struct Case
    {
        const char* what;
        std::string bytes;
        bool ok;
    };
    // Each rejected file differs from a valid one in a single respect, so one missing check shows
    // up as one failing case. The bit count is patched with 2 bytes because the compression field
    // starts right after it, at 30.
    const Case cases[] = {
        {"1024 x 768", SolidBmp(1024, 768, 1), true},
        {"1025 x 768", SolidBmp(1025, 768, 1), false},
        {"1024 x 769", SolidBmp(1024, 769, 1), false},
        {"negative width", patched(18, static_cast<std::uint32_t>(-4)), false},
        {"zero width", patched(18, 0), false},
        {"zero height", patched(22, 0), false},
        {"top-down", topDown, true},
        {"top-down 769 high", patched(22, static_cast<std::uint32_t>(-769), 4, &tall), false},
        {"core header", patched(14, 12), false},
        {"pixels inside the header", patched(10, 40), false},
        {"16 bits", patched(28, 16, 2), false},
        {"compressed", patched(30, 1), false},
        {"not BM", patched(0, 'X', 1), false},
        {"offset past the end", patched(10, 1000000), false},
        {"cut short", good.substr(0, good.size() - 1), false},
        {"header only", good.substr(0, 30), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        dir.Write("c.bmp", c.bytes);
        // Two marker words stand in for an earlier picture. A failed read must neither clear,
        // resize nor partly fill the buffer.
        buf.assign(2, 0xABCDEF);
        EXPECT_EQ(Texture::ReadBmp("c.bmp", w, h, buf), c.ok);
        if (!c.ok)
        {
            EXPECT_EQ(buf, (std::vector<std::uint32_t>{0xABCDEF, 0xABCDEF}));
        }
    }
    // A top-down file keeps its first row on top.
    dir.Write("t.bmp", patched(22, static_cast<std::uint32_t>(-4)));
    ASSERT_TRUE(Texture::ReadBmp("t.bmp", w, h, buf));
    // The height comes back positive although the header holds -4; the sign only gives the row
    // order.
    EXPECT_EQ(h, 4);
}

TEST_F(TextureTest, SharedByPathWithTheirFormatBitsAndTileNamesAsSpelled)
{
    dir.Write("menus/a.bmp", SolidBmp(300, 20, 0x808080));
    // Holding the texture for the whole test keeps its address from being reused, so equal
    // pointers below really mean the same texture.
    HB_Util::RefPtr<Texture> one = Texture::Load("a.bmp", 0);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->name, "menus\\a.bmp");
    // Flag 0x2 does not split the sharing, while 0x8 further down needs another pixel format and
    // so gets a texture of its own.
    EXPECT_EQ(Texture::Load("a.bmp", 0x2), one.Get());
    // Found under the same path: the same texture.
    EXPECT_EQ(Texture::Load("menus\\a.bmp", 0), one.Get());
    HB_Util::RefPtr<Texture> keyed = Texture::Load("a.bmp", 0x8);
    ASSERT_TRUE(keyed);
    EXPECT_NE(keyed.Get(), one.Get());  // black must turn transparent
    EXPECT_EQ(keyed->surface->GetSurfaceDesc().format, gfx::PixelFormat::Argb1555());

    // The rectangle is given by its corners, right and bottom excluded: 256 x 20 pixels out of the
    // 300 x 20 picture. The name holds the rectangle but not the surface size.
    HB_Util::RefPtr<Texture> tile = Texture::LoadTile("a.bmp", TileSize{256, 32}, TileRect{0, 0, 256, 20}, 2);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->name, "menus\\a.bmp Tile(0,0,256,20)");
    EXPECT_EQ(Texture::LoadTile("a.bmp", TileSize{256, 32}, TileRect{0, 0, 256, 20}, 2), tile.Get());
    // TileName only builds the text: a bottom edge of 256 is accepted though the picture has 20
    // rows.
    EXPECT_EQ(Texture::TileName("menus\\a.bmp", TileRect{0, 0, 256, 256}), "menus\\a.bmp Tile(0,0,256,256)");
}

TEST_F(TextureTest, SixteenBitConversionsWithColourKeyAndAlpha)
{
    // The key is tested after reduction to 5 bits. 07, 03 and 07 all shift to 0, so the pixel is
    // transparent. Red 08 becomes 1, giving 0x0400 plus the alpha bit 0x8000.
    dir.Write("k.bmp", Bmp(2, 1, {0x070307, 0x080000}));
    HB_Util::RefPtr<Texture> key = Texture::Load("k.bmp", 0x8);
    ASSERT_TRUE(key);
    EXPECT_EQ(Word(key->surface.get(), 0, 0), 0x0000);  // reduces to black: transparent
    EXPECT_EQ(Word(key->surface.get(), 1, 0), 0x8400);

    // With 0x1000 the colour is white throughout and the red byte becomes the alpha: 0x80 reduces
    // to 8, giving 0x8FFF. The green 0x12 and blue 0x34 leave no trace.
    dir.Write("w.bmp", Bmp(2, 1, {0x801234, 0xFF0000}));
    HB_Util::RefPtr<Texture> white = Texture::Load("w.bmp", 0x1000);
    ASSERT_TRUE(white);
    EXPECT_EQ(white->surface->GetSurfaceDesc().format, gfx::PixelFormat::Argb4444());
    EXPECT_EQ(Word(white->surface.get(), 0, 0), 0x8FFF);
    EXPECT_EQ(Word(white->surface.get(), 1, 0), 0xFFFF);

    // Opaque: (byte >> (8 - w)) << s per channel.
    dir.Write("o.bmp", Bmp(1, 1, {0xFF8040}));
    HB_Util::RefPtr<Texture> opaque = Texture::Load("o.bmp", 0);
    ASSERT_TRUE(opaque);
    // FF >> 3 is 1F, 80 >> 2 is 20 and 40 >> 3 is 8, which together make 0xFC08.
    EXPECT_EQ(Word(opaque->surface.get(), 0, 0), (0x1F << 11) | (0x20 << 5) | 0x08);

    // A 100 x 40 tile in a 128 x 64 surface: the rest is 0.
    dir.Write("big.bmp", SolidBmp(200, 50, 0xFFFFFF));
    HB_Util::RefPtr<Texture> tile =
        Texture::LoadTile("big.bmp", TileSize{128, 64}, TileRect{10, 5, 110, 45}, 0x2);
    ASSERT_TRUE(tile);
    // The last copied pixel is (99, 39). The next three checks look just past the right edge, just
    // below the bottom edge and at the far corner.
    EXPECT_EQ(Word(tile->surface.get(), 99, 39), 0xFFFF);
    EXPECT_EQ(Word(tile->surface.get(), 100, 0), 0);
    EXPECT_EQ(Word(tile->surface.get(), 0, 40), 0);
    EXPECT_EQ(Word(tile->surface.get(), 127, 63), 0);
}

TEST_F(TextureTest, MaskAndMipFallbacks)
{
    dir.Write("p.bmp", SolidBmp(4, 4, 0xFFFFFF));
    HB_Util::RefPtr<Texture> noMask = Texture::Load("p.bmp", 0x4);
    ASSERT_TRUE(noMask);
    // The flags report what the texture got, not what was asked for: without a mask file 0x4 is
    // cleared and the format stays opaque.
    EXPECT_EQ(noMask->flags & 0x4, 0u);
    EXPECT_EQ(noMask->surface->GetSurfaceDesc().format, gfx::PixelFormat::Rgb565());

    dir.Write("m.bmp", SolidBmp(4, 4, 0x000000));
    // The mask is found by adding MASK to the name before the extension. The picture is black, so
    // any bit set in the word must come from the mask.
    dir.Write("mMASK.bmp", SolidBmp(4, 4, 0x800000));
    HB_Util::RefPtr<Texture> masked = Texture::Load("m.bmp", 0x4);
    ASSERT_TRUE(masked);
    EXPECT_EQ(masked->flags & 0x4, 0x4u);
    EXPECT_EQ(Word(masked->surface.get(), 3, 3), 0x8000);  // alpha from the mask's red, reduced

    // A mask of another size would misplace the alpha: it is dropped.
    dir.Write("n.bmp", SolidBmp(4, 4, 0x000000));
    dir.Write("nMASK.bmp", SolidBmp(8, 4, 0xFF0000));
    HB_Util::RefPtr<Texture> wrongMask = Texture::Load("n.bmp", 0x4);
    ASSERT_TRUE(wrongMask);
    EXPECT_EQ(wrongMask->flags & 0x4, 0u);

    dir.Write("t.bmp", SolidBmp(64, 64, 0xFF0000));
    dir.Write("t_MIP2.bmp", SolidBmp(32, 32, 0x00FF00));
    dir.Write("t_MIP3.bmp", SolidBmp(16, 16, 0x0000FF));
    // Only the extra levels count, and their numbering starts at 2; t.bmp itself is the first
    // level.
    EXPECT_EQ(Texture::CountMipFiles("t.bmp"), 2);
    HB_Util::RefPtr<Texture> mips = Texture::Load("t.bmp", 0x40);
    ASSERT_TRUE(mips);
    EXPECT_EQ(mips->flags & 0x40, 0x40u);
    // The levels form a chain, each surface attached to the one above it: 64, 32, 16, then null.
    // Each file has its own colour, so a swapped level would show.
    gfx::Surface* l2 = mips->surface->GetAttachedSurface();
    ASSERT_NE(l2, nullptr);
    gfx::Surface* l3 = l2->GetAttachedSurface();
    ASSERT_NE(l3, nullptr);
    EXPECT_EQ(l3->GetAttachedSurface(), nullptr);
    EXPECT_EQ(Word(l2, 0, 0), 0x07E0);
    EXPECT_EQ(Word(l3, 15, 15), 0x001F);

    // A level of the wrong size is skipped (it stays 0), the others load.
    dir.Write("u.bmp", SolidBmp(64, 64, 0xFF0000));
    dir.Write("u_MIP2.bmp", SolidBmp(30, 32, 0x00FF00));
    dir.Write("u_MIP3.bmp", SolidBmp(16, 16, 0x0000FF));
    // The second level must be 32 wide and its file is 30, yet the chain keeps its place for it,
    // so the third level is still reached through it.
    HB_Util::RefPtr<Texture> sheared = Texture::Load("u.bmp", 0x40);
    ASSERT_TRUE(sheared);
    gfx::Surface* s2 = sheared->surface->GetAttachedSurface();
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(Word(s2, 0, 0), 0);
    EXPECT_EQ(Word(s2->GetAttachedSurface(), 0, 0), 0x001F);

    dir.Write("v.bmp", SolidBmp(8, 8, 0xFF0000));
    HB_Util::RefPtr<Texture> noMips = Texture::Load("v.bmp", 0x40 | 0x80);
    ASSERT_TRUE(noMips);
    EXPECT_EQ(noMips->flags & 0x40, 0u);
    EXPECT_EQ(noMips->surface->GetSurfaceDesc().textureStage, 1);
}

TEST_F(TextureTest, DetailFoldersAndCaseInsensitiveLookup)
{
    // The two files share a name but not a size, so the width tells which folder was used.
    dir.Write("textures/X.bmp", SolidBmp(8, 8, 0xFF0000));
    dir.Write("textureslr/X.bmp", SolidBmp(4, 4, 0x00FF00));
    dir.Write("menus/Gizmos/A_Cable_1.BMP", SolidBmp(2, 2, 0));
    HB_Util::RefPtr<AIOptionsC> low = new AIOptionsC();
    low->full_detail_textures = false;
    // The guard takes the old options before they are replaced and puts them back even if an
    // ASSERT leaves the test early. Declared after low, it runs before low is released.
    hbtest::OnExit restore{[old = current_options] { current_options = old; }};
    current_options = low;

    HB_Util::RefPtr<Texture> whole = Texture::Load("X.bmp", 0);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->name, "textureslr\\X.bmp");
    EXPECT_EQ(whole->width, 4);
    // Low detail applies to whole textures only. Tiles and GetImageSize keep to the full picture,
    // whose 8 x 8 size the tile rectangle relies on.
    HB_Util::RefPtr<Texture> tile = Texture::LoadTile("X.bmp", TileSize{8, 8}, TileRect{0, 0, 8, 8}, 2);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->name, "textures\\X.bmp Tile(0,0,8,8)");
    std::int32_t w = 0, h = 0;
    ASSERT_TRUE(Texture::GetImageSize("X.bmp", w, h));
    EXPECT_EQ(w, 8);

    std::string name = "Gizmos\\A_cable_1.bmp";
    // LocateTile rewrites name in place, adding the folder but keeping the caller's spelling,
    // although the file on disk is spelled A_Cable_1.BMP.
    ASSERT_TRUE(Texture::LocateTile(name));
    EXPECT_EQ(name, "menus\\Gizmos\\A_cable_1.bmp");
    EXPECT_TRUE(HB_Util::RefPtr<Texture>(Texture::Load("Gizmos\\A_cable_1.bmp", 0)));
}

TEST_F(TextureTest, FailuresLeaveNothingAndAreNotRemembered)
{
    std::int32_t w = -1, h = -1;
    dir.Write("late.bmp", SolidBmp(1025, 768, 0));
    EXPECT_FALSE(Texture::GetImageSize("late.bmp", w, h));
    EXPECT_FALSE(Texture::GetImageSize("late.bmp", w, h));  // not a cached 0 x 0 success
    // The same name now holds a valid picture. A remembered failure would make the next call fail
    // as well.
    dir.Write("late.bmp", SolidBmp(20, 10, 0));
    ASSERT_TRUE(Texture::GetImageSize("late.bmp", w, h));
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 10);

    EXPECT_FALSE(Texture::Load("missing.bmp", 0));
    EXPECT_FALSE(Texture::Load("", 0));
    // Rectangles from files must lie in the picture; sizes stay within 1024.
    const TileRect bad[] = {{-1, 0, 4, 4}, {0, -3, 4, 4}, {0, 0, 21, 4}, {0, 0, 4, 11}, {5, 0, 4, 4}};
    // The picture is 20 x 10. The first four rectangles each cross one edge by a few pixels at
    // most; the last has its left edge, 5, beyond its right edge, 4.
    for (const TileRect& r : bad)
        EXPECT_FALSE(Texture::LoadTile("late.bmp", TileSize{32, 32}, r, 2))
            << r.x0 << "," << r.y0 << "," << r.x1;
    // 2^30 x 16 is 2^34 pixels, more than 32 bits can hold, so the size has to be refused before
    // it is multiplied.
    EXPECT_FALSE(Texture::LoadTile("late.bmp", TileSize{1 << 30, 16}, TileRect{0, 0, 4, 4}, 2));
    EXPECT_FALSE(Texture::LoadTile("late.bmp", TileSize{0, 16}, TileRect{0, 0, 0, 4}, 2));

    // No render target, or no surface factory: null.
    dev().SetRenderTargetFailure(true);
    // The device is shared by the whole suite, so a failure switch left on would break later
    // tests.
    hbtest::OnExit undoTarget{[] { dev().SetRenderTargetFailure(false); }};
    EXPECT_FALSE(Texture::Load("late.bmp", 0));
    // Switched off here already, so that the next failure can only come from the surface factory.
    dev().SetRenderTargetFailure(false);
    dev().SetFactoryFailure(true);
    hbtest::OnExit undoFactory{[] { dev().SetFactoryFailure(false); }};
    EXPECT_FALSE(Texture::LoadTile("late.bmp", TileSize{32, 16}, TileRect{0, 0, 20, 10}, 2));
    dev().SetFactoryFailure(false);
    EXPECT_TRUE(HB_Util::RefPtr<Texture>(Texture::Load("late.bmp", 0)));
}

// Pictures read ahead on the helper thread serve the first read of their file
// once, as the helper decoded them; later reads and dropped batches see the file.
TEST_F(TextureTest, PicturesReadAheadServeTheFirstReadOfTheirFileOnce)
{
    dir.Write("menus/ahead.bmp", SolidBmp(4, 2, 0x102030));
    dir.Write("other.bmp", SolidBmp(2, 2, 0));
    Texture::ReadAhead({"ahead.bmp", "missing.bmp"});
    // Without this wait the helper might read the file only after it is overwritten below.
    Texture::WaitForReadAhead();
    // Changed after the helper read it: the first read still gets the helper's picture.
    dir.Write("menus/ahead.bmp", SolidBmp(8, 8, 0));
    std::string path = "ahead.bmp";
    // ReadImage takes the located path, while ReadAhead was given the short name; both must lead
    // to the same picture.
    ASSERT_TRUE(Texture::LocateTile(path));
    std::int32_t w = 0, h = 0;
    ASSERT_TRUE(Texture::ReadImage(path, w, h));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    // Moves the image buffer to another file. Otherwise the next read of path would be answered
    // from that buffer and never reach the disk.
    ASSERT_TRUE(Texture::ReadImage("other.bmp", w, h));
    ASSERT_TRUE(Texture::ReadImage(path, w, h));
    EXPECT_EQ(w, 8) << "a picture read ahead serves one read only";

    // A screen's bitmap finds its picture decoded and cut into tiles.
    HB_Util::RefPtr<HB_Util::Bitmap> shown;
    Texture::ReadAhead({"ahead.bmp"});
    Texture::WaitForReadAhead();
    dir.Write("menus/ahead.bmp", SolidBmp(6, 6, 0));
    ASSERT_TRUE(Texture::ReadImage("other.bmp", w, h));
    shown = new HB_Util::Bitmap("ahead.bmp", 0);
    EXPECT_TRUE(shown->IsLoaded());
    // 8 is the size the helper read; 6 would mean the bitmap went to the disk.
    EXPECT_EQ(shown->DestRect.right, 8);

    // Dropped pictures serve nothing.
    dir.Write("menus/ahead.bmp", SolidBmp(3, 3, 0));
    Texture::ReadAhead({"ahead.bmp"});
    // There is no wait before this: whether the helper has finished or not, its 3 x 3 picture must
    // not turn up later.
    Texture::DropReadAhead();
    dir.Write("menus/ahead.bmp", SolidBmp(5, 5, 0));
    ASSERT_TRUE(Texture::ReadImage("other.bmp", w, h));
    ASSERT_TRUE(Texture::ReadImage(path, w, h));
    EXPECT_EQ(w, 5);
}

TEST_F(TextureTest, SharedBuffersRememberTheirFileAndKeepItOnAFailedRead)
{
    std::int32_t w = 0, h = 0;
    dir.Write("one.bmp", SolidBmp(4, 2, 0));
    ASSERT_TRUE(Texture::ReadImage("one.bmp", w, h));
    EXPECT_EQ(w, 4);
    // The same path again is answered from the buffer without reading the file.
    dir.Write("one.bmp", SolidBmp(8, 8, 0));
    ASSERT_TRUE(Texture::ReadImage("one.bmp", w, h));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    // A failed read leaves the buffer holding its file.
    EXPECT_FALSE(Texture::ReadImage("none.bmp", w, h));
    ASSERT_TRUE(Texture::ReadImage("one.bmp", w, h));
    EXPECT_EQ(w, 4);
    // The mask buffer is a separate one.
    dir.Write("two.bmp", SolidBmp(3, 3, 0));
    ASSERT_TRUE(Texture::ReadMask("two.bmp", w, h));
    EXPECT_EQ(w, 3);
    ASSERT_TRUE(Texture::ReadImage("one.bmp", w, h));
    EXPECT_EQ(w, 4);
}

}  // namespace
