// Tiled screen bitmaps: tiling, placement against the source and screen
// rectangles, and what a draw leaves in the frame and on the device.
#include "view/tiled_bitmap.h"

#include <gtest/gtest.h>

#include <functional>

#include "demodata/demo_models.h"
#include "gfx_fixture.h"
#include "support/test_env.h"
#include "view/texture_manager.h"
#include "view/world_support.h"

namespace
{

using Colour = std::function<std::uint32_t(int x, int y)>;

// Makes a 24-bit BMP file in memory by asking the colour function for each pixel, row by row from
// y = 0. Colours are 0x00RRGGBB, the same form that At returns, so one constant can serve for the
// image and for the expected frame. The bytes come back as a string because that is what the tests
// write to disk.
std::string Bmp(int w, int h, const Colour& colour)
{
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const std::uint32_t p = colour(x, y);
            rgb.push_back(static_cast<std::uint8_t>(p >> 16));
            rgb.push_back(static_cast<std::uint8_t>(p >> 8));
            rgb.push_back(static_cast<std::uint8_t>(p));
        }
    const auto bytes = demodata::Bmp24(w, h, rgb);
    return std::string(bytes.begin(), bytes.end());
}

// Differs from the black, white, red and green of the test images, so a pixel the draw never
// touched can be told from a drawn one. The top byte is 0 to match what At returns.
constexpr std::uint32_t kBackground = 0x002040C0;

// Draws bitmaps from files in a temporary directory and reads the frame back. A test's TiledBitmap
// is a local that takes its textures from tm_, so it is gone before the manager is, and
// tm_.TextureCount() tells how many tiles are alive.
class TiledBitmapGl : public envgfx::DeviceTest
{
protected:
    void SetUp() override
    {
        envgfx::DeviceTest::SetUp();
        tm_.SetDevice(&Dev());
    }
    // Clears to the background, draws, and reads the frame back.
    gfx::Image DrawFrame(TiledBitmap& b, int filter = 0)
    {
        gfx::Image frame;
        // When no scene can begin, the frame stays empty; tests therefore check its size before
        // they look at pixels far inside it.
        if (!Dev().BeginScene()) return frame;
        // kBackground has no alpha, so an opaque one is added for the clear.
        Dev().Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF000000u | kBackground);
        b.Draw(filter);
        Dev().EndScene();
        Dev().ReadBack(frame);
        return frame;
    }
    // Packs the first three bytes of a pixel, red first, into 0x00RRGGBB, so frame pixels compare
    // directly with kBackground and the image colours.
    static std::uint32_t At(const gfx::Image& f, int x, int y)
    {
        const std::uint8_t* p = f.Pixel(x, y);
        return (static_cast<std::uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2];
    }
    hbtest::TempWorkDir dir_;
    TextureManager tm_;
};

TEST_F(TiledBitmapGl, WideImageMakesTwoTilesWithPowerOfTwoTextures)
{
    // 300 columns split into a tile of 256 and a rest of 44, whose texture is rounded up to 64.
    // The 40 rows fit one tile, also rounded up to 64.
    dir_.Write("wide.bmp", Bmp(300, 40, [](int, int) { return 0x00FFFFFFu; }));
    TiledBitmap b(&tm_);
    ASSERT_TRUE(b.Load("wide.bmp", 0));
    EXPECT_EQ(b.Columns(), 2);
    EXPECT_EQ(b.Rows(), 1);
    ASSERT_EQ(b.TileCount(), 2);
    EXPECT_EQ(tm_.TextureCount(), 2);
    EXPECT_EQ(b.SourceRect().width, 300.0f);
    EXPECT_EQ(b.SourceRect().height, 40.0f);
    ASSERT_NE(b.TileTexture(0), nullptr);
    ASSERT_NE(b.TileTexture(1), nullptr);
    EXPECT_EQ(b.TileTexture(0)->width, 256);
    EXPECT_EQ(b.TileTexture(0)->height, 64);
    EXPECT_EQ(b.TileTexture(1)->width, 64);
    EXPECT_EQ(b.TileTexture(1)->height, 64);
    EXPECT_EQ(b.TileTexture(1)->flags, 2u);
    // The same size as the image, so one image pixel covers one screen pixel and the tile
    // positions below can be read as image columns.
    b.SetScreenRect({0, 0, 300, 40});
    const TiledBitmap::Tile& t0 = b.TileAt(0);
    EXPECT_EQ(t0.usedWidth, 256.0f);
    EXPECT_EQ(t0.usedHeight, 40.0f);
    EXPECT_FLOAT_EQ(t0.uR, 1.0f);
    // Only 40 of the 64 texture rows hold picture, so the quad has to stop at 0.625 or the padding
    // would be drawn.
    EXPECT_FLOAT_EQ(t0.vB, 40.0f / 64.0f);
    const TiledBitmap::Tile& t1 = b.TileAt(1);
    EXPECT_TRUE(t1.visible);
    EXPECT_EQ(t1.x, 256.0f);
    EXPECT_EQ(t1.usedWidth, 44.0f);
    EXPECT_FLOAT_EQ(t1.uL, 0.0f);
    EXPECT_FLOAT_EQ(t1.uR, 44.0f / 64.0f);
    EXPECT_FLOAT_EQ(t1.vT, 0.0f);
    EXPECT_FLOAT_EQ(t1.vB, 40.0f / 64.0f);
    EXPECT_FLOAT_EQ(t1.screen.x, 256.0f);
    EXPECT_FLOAT_EQ(t1.screen.width, 44.0f);

    // The second tile's texture holds the image's columns 256..299, black beyond.
    const gfx::Image f = DrawFrame(b);
    ASSERT_GT(f.width, 300);
    // The last image pixel is drawn, while column 300 and row 40 still show the background: the
    // black padding never reaches the frame.
    EXPECT_EQ(At(f, 299, 39), 0x00FFFFFFu);
    EXPECT_EQ(At(f, 300, 20), kBackground);
    EXPECT_EQ(At(f, 150, 40), kBackground);
}

TEST_F(TiledBitmapGl, CursorFillsItsScreenRectangleAndFlag8HidesBlack)
{
    // White with a black 8 x 8 square in the middle.
    dir_.Write(
        "cursor.bmp",
        Bmp(32, 32, [](int x, int y) { return x >= 12 && x < 20 && y >= 12 && y < 20 ? 0u : 0x00FFFFFFu; }));
    // The same file is loaded with and without the colour key; the colour expected in the black
    // square is all that differs.
    struct Case
    {
        std::uint32_t flags;
        std::uint32_t middle;
    };
    for (const Case c : {Case{TextureFlags::ColourKey, kBackground}, Case{0, 0u}})
    {
        SCOPED_TRACE(c.flags);
        TiledBitmap b(&tm_);
        ASSERT_TRUE(b.Load("cursor.bmp", c.flags));
        // The 32 x 32 image is squeezed across and stretched down, so the edges checked below
        // follow the screen rectangle and not the image size.
        b.SetScreenRect({100, 200, 22, 44});
        const gfx::Image f = DrawFrame(b);
        ASSERT_GT(f.height, 250);
        // The quad runs 99.5..121.5 x 199.5..243.5: pixels 100..121 and 200..243.
        EXPECT_EQ(At(f, 100, 200), 0x00FFFFFFu);
        EXPECT_EQ(At(f, 121, 243), 0x00FFFFFFu);
        EXPECT_EQ(At(f, 99, 220), kBackground);
        EXPECT_EQ(At(f, 122, 220), kBackground);
        EXPECT_EQ(At(f, 110, 199), kBackground);
        EXPECT_EQ(At(f, 110, 244), kBackground);
        // The middle of the rectangle, 11 of 22 pixels across and 22 of 44 down, falls on texel
        // (16, 16), inside the black square that spans 12 to 19.
        EXPECT_EQ(At(f, 111, 222), c.middle);
    }
}

TEST_F(TiledBitmapGl, OneToOneDrawHitsTexelCentresEvenWhenFilteringLinearly)
{
    // One-pixel stripes blur to grey when the quad is half a pixel off.
    dir_.Write("stripes.bmp", Bmp(16, 16, [](int x, int) { return x % 2 ? 0x00FFFFFFu : 0u; }));
    TiledBitmap b(&tm_);
    ASSERT_TRUE(b.Load("stripes.bmp", 0));
    b.SetScreenRect({40, 40, 16, 16});
    const gfx::Image f = DrawFrame(b, 1);
    ASSERT_GT(f.width, 60);
    // Image column x - 40 has the same parity as x, so odd screen columns must be pure white and
    // even ones pure black. The outermost columns, 40 and 55, are left out.
    for (int x = 41; x < 55; ++x) EXPECT_EQ(At(f, x, 48), x % 2 ? 0x00FFFFFFu : 0u) << x;
}

TEST_F(TiledBitmapGl, SourceRectangleShowsPartOfTheImageScaledAcrossTiles)
{
    // Red left of column 256, green from it: the source straddles both tiles.
    dir_.Write("wide.bmp", Bmp(300, 40, [](int x, int) { return x < 256 ? 0x00FF0000u : 0x0000FF00u; }));
    TiledBitmap b(&tm_);
    ASSERT_TRUE(b.Load("wide.bmp", 0));
    // Source columns 236 to 275 give 20 columns to each tile. The screen rectangle is four times
    // as large, so each tile covers 80 pixels: the first from x = 10, the second from 90. Rows 10
    // to 29 become v = 10/64 to 30/64.
    b.SetSourceRect({236, 10, 40, 20});
    b.SetScreenRect({10, 20, 160, 80});
    const TiledBitmap::Tile& t0 = b.TileAt(0);
    EXPECT_FLOAT_EQ(t0.uL, 236.0f / 256.0f);
    EXPECT_FLOAT_EQ(t0.vT, 10.0f / 64.0f);
    EXPECT_FLOAT_EQ(t0.vB, 30.0f / 64.0f);
    EXPECT_FLOAT_EQ(t0.screen.x, 10.0f);
    EXPECT_FLOAT_EQ(t0.screen.width, 80.0f);
    EXPECT_FLOAT_EQ(b.TileAt(1).uR, 20.0f / 64.0f);
    EXPECT_FLOAT_EQ(b.TileAt(1).screen.x, 90.0f);

    const gfx::Image f = DrawFrame(b, 0);
    ASSERT_GT(f.width, 200);
    // The samples sit just inside the drawn area, x 10 to 169 and y 20 to 99, and on both sides of
    // the seam at 90. The two background checks lie just outside it.
    EXPECT_EQ(At(f, 12, 22), 0x00FF0000u);
    EXPECT_EQ(At(f, 88, 98), 0x00FF0000u);
    EXPECT_EQ(At(f, 91, 22), 0x0000FF00u);
    EXPECT_EQ(At(f, 168, 98), 0x0000FF00u);
    EXPECT_EQ(At(f, 171, 50), kBackground);
    EXPECT_EQ(At(f, 50, 101), kBackground);

    // A source wholly inside the first tile hides the second.
    b.SetSourceRect({0, 0, 100, 40});
    EXPECT_TRUE(b.TileAt(0).visible);
    EXPECT_FALSE(b.TileAt(1).visible);
}

TEST_F(TiledBitmapGl, NeverLoadedOrFailedLoadDrawsNothing)
{
    dir_.Write("good.bmp", Bmp(16, 16, [](int, int) { return 0x00FFFFFFu; }));
    // Starts with the BMP signature but has no valid header after it, so the load gets past
    // opening the file and fails on the content.
    dir_.Write("bad.bmp", "BM not a picture");
    TiledBitmap never(&tm_);
    // A screen rectangle is set although there is no image, so the missing tiles are the only
    // thing that can keep the frame empty.
    never.SetScreenRect({0, 0, 64, 64});
    EXPECT_EQ(At(DrawFrame(never), 10, 10), kBackground);

    for (const char* name : {"missing.bmp", "bad.bmp", ""})
    {
        SCOPED_TRACE(name);
        TiledBitmap b(&tm_);
        // A good image is loaded first so that the failing load has something to drop; otherwise
        // the zero counts below would prove nothing.
        ASSERT_TRUE(b.Load("good.bmp", 0));
        EXPECT_EQ(tm_.TextureCount(), 1);
        EXPECT_FALSE(b.Load(name, 0));
        EXPECT_FALSE(b.IsLoaded());
        EXPECT_EQ(b.TileCount(), 0);
        EXPECT_EQ(tm_.TextureCount(), 0);  // the old image went first
        b.SetScreenRect({0, 0, 64, 64});
        EXPECT_EQ(At(DrawFrame(b), 10, 10), kBackground);
    }
}

TEST_F(TiledBitmapGl, ImageNeedingMoreThanTwelveTilesIsRefused)
{
    // Tiles are 256 pixels a side: 1024 x 1024 needs 4 x 4 = 16, while 1024 x 768 needs 4 x 3 =
    // 12, exactly the limit.
    dir_.Write("big.bmp", Bmp(1024, 1024, [](int, int) { return 0x00FFFFFFu; }));
    dir_.Write("largest.bmp", Bmp(1024, 768, [](int, int) { return 0x00FFFFFFu; }));
    TiledBitmap b(&tm_);
    ASSERT_TRUE(b.Load("largest.bmp", 0));
    EXPECT_EQ(b.TileCount(), 12);
    EXPECT_EQ(tm_.TextureCount(), 12);
    // Starts collecting just before the refused load, so the text holds that one message.
    worldtest::DebugLines lines;
    EXPECT_FALSE(b.Load("big.bmp", 0));
    EXPECT_EQ(lines.text, "TiledBitmap: big.bmp needs 16 tiles, more than 12\n");
    EXPECT_FALSE(b.IsLoaded());
    EXPECT_EQ(b.TileCount(), 0);
    // The refused load has also dropped the twelve tiles of the image before it.
    EXPECT_EQ(tm_.TextureCount(), 0);
}

TEST_F(TiledBitmapGl, DrawPutsEveryStateBackAndLeavesCullingClockwise)
{
    dir_.Write("img.bmp", Bmp(8, 8, [](int, int) { return 0x00FFFFFFu; }));
    TiledBitmap b(&tm_);
    ASSERT_TRUE(b.Load("img.bmp", 0));
    b.SetScreenRect({0, 0, 8, 8});
    gfx::Device& d = Dev();
    using gfx::RenderState;
    using gfx::StageState;
    // Each table serves twice, first to set the states and then to compare them after the draw.
    // Culling starts as CCW, so finding CW afterwards can only come from the draw.
    const std::pair<RenderState, std::uint32_t> render[] = {
        {RenderState::ZWriteEnable, 1},           {RenderState::ZEnable, 1},
        {RenderState::SrcBlend, gfx::Blend::One}, {RenderState::DestBlend, gfx::Blend::Zero},
        {RenderState::AlphaBlendEnable, 0},       {RenderState::CullMode, gfx::Cull::CCW}};
    const std::pair<StageState, std::uint32_t> stage[] = {{StageState::MinFilter, gfx::Filter::Linear},
                                                          {StageState::MagFilter, gfx::Filter::Linear},
                                                          {StageState::AlphaArg1, gfx::Arg::Texture},
                                                          {StageState::AlphaArg2, gfx::Arg::Current},
                                                          {StageState::AlphaOp, gfx::TexOp::SelectArg1}};
    for (auto [s, v] : render) d.SetRenderState(s, v);
    for (auto [s, v] : stage) d.SetTextureStageState(0, s, v);
    DrawFrame(b, 0);
    // Culling is left clockwise whatever it was.
    for (auto [s, v] : render)
        EXPECT_EQ(d.GetRenderState(s), s == RenderState::CullMode ? gfx::Cull::CW : v) << static_cast<int>(s);
    for (auto [s, v] : stage) EXPECT_EQ(d.GetTextureStageState(0, s), v) << static_cast<int>(s);
    // The tile's texture must not stay bound, since the bitmap may release it while the device
    // would still refer to it.
    EXPECT_EQ(d.GetTexture(0), nullptr);
}

TEST_F(TiledBitmapGl, AlphaFadesThePicture)
{
    dir_.Write("img.bmp", Bmp(8, 8, [](int, int) { return 0x00FFFFFFu; }));
    TiledBitmap b(&tm_);
    ASSERT_TRUE(b.Load("img.bmp", 0));
    b.SetScreenRect({0, 0, 8, 8});
    // At alpha 0 even a white picture must leave the background as it was.
    b.alpha = 0.0f;
    EXPECT_EQ(At(DrawFrame(b), 4, 4), kBackground);
    b.alpha = 0.5f;
    const std::uint32_t half = At(DrawFrame(b), 4, 4);
    // An even mix of white and the background: red (255 + 32) / 2 = 143 and blue (255 + 192) / 2 =
    // 223. The tolerance of 3 allows for rounding in the blend.
    EXPECT_NEAR(static_cast<int>(half >> 16), (255 + 0x20) / 2, 3);
    EXPECT_NEAR(static_cast<int>(half & 0xFF), (255 + 0xC0) / 2, 3);
}

}  // namespace
