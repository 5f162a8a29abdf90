#include "ui/bitmap.h"
#include "ui/font.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demodata/interface_art.h"
#include "platform/kit/image.h"
#include "ui_fixture.h"

namespace
{
using HB_Util::Bitmap;
using HB_Util::Font;
using HB_Util::Rect;
using uitest::SolidBmp;

class BitmapTest : public uitest::UiTest
{
};

TEST_F(BitmapTest, TilesCutThePictureWithPowerOfTwoEdges)
{
    dir.Write("p640.bmp", SolidBmp(640, 480, 0x336699));
    HB_Util::RefPtr<Bitmap> b = new Bitmap("p640.bmp", 0);
    ASSERT_TRUE(b->IsLoaded());
    EXPECT_EQ(b->TilesAcross(), 3);
    EXPECT_EQ(b->TilesDown(), 2);
    EXPECT_EQ(b->TileRectangle(2).x1 - b->TileRectangle(2).x0, 128);
    EXPECT_EQ(b->TileTextureSize(2).width, 128);
    EXPECT_EQ(b->TileRectangle(5).y1 - b->TileRectangle(5).y0, 224);
    EXPECT_EQ(b->TileTextureSize(5).height, 256);
    for (int i = 0; i < 6; ++i) EXPECT_NE(b->TileTexture(i), nullptr) << i;

    dir.Write("p300.bmp", SolidBmp(300, 20, 0x336699));
    HB_Util::RefPtr<Bitmap> s = new Bitmap("p300.bmp", 0);
    ASSERT_EQ(s->TileCount(), 2);
    EXPECT_EQ(s->TileRectangle(0).x1, 256);
    EXPECT_EQ(s->TileTextureSize(0).width, 256);
    EXPECT_EQ(s->TileTextureSize(0).height, 32);
    EXPECT_EQ(s->TileRectangle(1).x0, 256);
    EXPECT_EQ(s->TileRectangle(1).x1, 300);
    EXPECT_EQ(s->TileTextureSize(1).width, 64);
    // A second bitmap of the file shares its tiles.
    HB_Util::RefPtr<Bitmap> again = new Bitmap("p300.bmp", 0);
    EXPECT_EQ(again->TileTexture(1), s->TileTexture(1));

    HB_Util::RefPtr<Bitmap> missing = new Bitmap("none.bmp", 0);
    EXPECT_FALSE(missing->IsLoaded());
    uitest::QuadLog log;
    missing->Draw(0);
    EXPECT_TRUE(log.quads.empty());
}

TEST_F(BitmapTest, DrawPlacesTheSourceOnTheDestinationAndPutsStatesBack)
{
    dir.Write("full.bmp", SolidBmp(1024, 768, 0xFFFFFF));
    HB_Util::RefPtr<Bitmap> b = new Bitmap("full.bmp", 0);
    ASSERT_EQ(b->TileCount(), 12);
    b->SourceRect = Rect{0, 0, 100, 100};
    b->DestRect = Rect{0, 0, 1024, 768};
    b->TilesDirty = true;
    b->alpha = 0.999f;
    dev().SetRenderState(gfx::RenderState::CullMode, gfx::Cull::CCW);
    dev().SetTextureStageState(0, gfx::StageState::AlphaOp, gfx::TexOp::SelectArg2);
    dev().SetRenderState(gfx::RenderState::ZWriteEnable, 1);
    uitest::QuadLog log;
    b->Draw(1);
    ASSERT_EQ(log.quads.size(), 1u);
    const auto& q = log.quads[0];
    EXPECT_FLOAT_EQ(q.vertices[0].x, -0.5f);
    EXPECT_FLOAT_EQ(q.vertices[0].y, -0.5f);
    EXPECT_FLOAT_EQ(q.vertices[3].x, 1023.5f);
    EXPECT_FLOAT_EQ(q.vertices[3].y, 767.5f);
    EXPECT_FLOAT_EQ(q.vertices[0].u, 0.0f);
    EXPECT_FLOAT_EQ(q.vertices[3].u, 0.390625f);
    EXPECT_FLOAT_EQ(q.vertices[3].v, 0.390625f);
    EXPECT_EQ(q.vertices[0].color, 0xFEFFFFFFu);
    EXPECT_EQ(q.vertices[0].rhw, 2.0f);
    EXPECT_EQ(q.minFilter, gfx::Filter::Linear);
    EXPECT_EQ(q.cullMode, gfx::Cull::None);
    EXPECT_EQ(q.zWrite, 0u);
    EXPECT_EQ(q.alphaBlend, 1u);
    EXPECT_EQ(dev().GetRenderState(gfx::RenderState::CullMode), gfx::Cull::CW);
    EXPECT_EQ(dev().GetTextureStageState(0, gfx::StageState::AlphaOp), gfx::TexOp::SelectArg2);
    EXPECT_EQ(dev().GetRenderState(gfx::RenderState::ZWriteEnable), 1u);
    EXPECT_EQ(dev().GetRenderState(gfx::RenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(dev().GetTextureStageState(0, gfx::StageState::MinFilter), gfx::Filter::Point);

    // A new DestRect without TilesDirty keeps the old placement.
    log.quads.clear();
    b->DestRect = Rect{0, 0, 10, 10};
    b->Draw(0);
    ASSERT_EQ(log.quads.size(), 1u);
    EXPECT_FLOAT_EQ(log.quads[0].vertices[3].x, 1023.5f);
    EXPECT_EQ(log.quads[0].minFilter, gfx::Filter::Point);
}

TEST_F(BitmapTest, PointSampledPictureReadsBackTexelExact)
{
    // Two columns: red and blue (exact in 5-6-5), stretched 2x onto the screen.
    dir.Write("two.bmp", uitest::Bmp(2, 1, {0xF80000, 0x0000F8}));
    HB_Util::RefPtr<Bitmap> b = new Bitmap("two.bmp", 0);
    b->DestRect = Rect{100, 200, 104, 202};
    b->TilesDirty = true;
    dev().Clear(gfx::kClearTarget | gfx::kClearZBuffer, gfx::Argb(255, 0, 0, 0));
    b->Draw(0);
    gfx::Image img = Frame();
    // 5-bit 0x1F reads back as 255.
    auto rgb = [&](int x, int y)
    {
        const std::uint8_t* p = img.Pixel(x, y);
        return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    EXPECT_EQ(rgb(100, 200), 0xFF0000);
    EXPECT_EQ(rgb(101, 201), 0xFF0000);
    EXPECT_EQ(rgb(102, 200), 0x0000FF);
    EXPECT_EQ(rgb(103, 201), 0x0000FF);
    EXPECT_EQ(rgb(104, 200), 0);
    EXPECT_EQ(rgb(100, 202), 0);
    EXPECT_EQ(rgb(99, 200), 0);
}

// A picture promises an opaque rectangle only where its draw sets every pixel
// to its own colour: at full alpha, point sampled, from tiles with no
// colour-keyed black among the texels it uses.
TEST_F(BitmapTest, OpaqueRectIsWhereTheDrawHidesWhatLiesBeneath)
{
    std::vector<std::uint32_t> holed(300 * 20, 0x336699);
    holed[5 * 300 + 280] = 0;  // black in the second tile
    dir.Write("holed.bmp", uitest::Bmp(300, 20, holed));
    dir.Write("whole.bmp", SolidBmp(300, 20, 0x336699));
    struct Case
    {
        const char* name;
        const char* file;
        std::uint32_t flags;
        float alpha;
        int filter;
        Rect source;  // empty: the whole picture
        bool opaque;
    };
    const Case cases[] = {
        {"colour-keyed, no black", "whole.bmp", 8, 1.0f, 0, {}, true},
        {"not keyed, black drawn as black", "holed.bmp", 0, 1.0f, 0, {}, true},
        {"colour-keyed black in a tile drawn", "holed.bmp", 8, 1.0f, 0, {}, false},
        {"colour-keyed black in a tile not drawn", "holed.bmp", 8, 1.0f, 0, {0, 0, 256, 20}, true},
        {"faded", "whole.bmp", 8, 0.99f, 0, {}, false},
        {"linear filtering", "whole.bmp", 8, 1.0f, 1, {}, false},
        {"source beyond the picture", "whole.bmp", 8, 1.0f, 0, {0, 0, 301, 20}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HB_Util::RefPtr<Bitmap> b = new Bitmap(c.file, c.flags);
        ASSERT_TRUE(b->IsLoaded());
        b->alpha = c.alpha;
        if (c.source.right > 0) b->SourceRect = c.source;
        b->DestRect = Rect{10, 600, 1014, 768};
        b->TilesDirty = true;
        Rect r;
        ASSERT_EQ(b->OpaqueRect(c.filter, r), c.opaque);
        if (!c.opaque) continue;
        EXPECT_EQ(r, b->DestRect);
        // Every pixel of it shows the picture over a green frame, none outside it.
        dev().Clear(gfx::kClearTarget | gfx::kClearZBuffer, gfx::Argb(255, 0, 255, 0));
        b->Draw(c.filter);
        const gfx::Image img = Frame();
        int green = 0;
        for (int y = 599; y < 768; ++y)
            for (int x = 9; x < 1016; ++x)
            {
                const std::uint8_t* p = img.Pixel(x, y);
                const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                if ((p[0] == 0 && p[1] == 255 && p[2] == 0) == inside) ++green;
            }
        EXPECT_EQ(green, 0) << "pixels inside showing the frame beneath, or outside drawn";
    }
}

class FontTest : public uitest::UiTest
{
protected:
    void WriteFont(const std::string& name, const std::string& list)
    {
        dir.Write("menus/Fonts/" + name + ".bmp", SolidBmp(64, 32, 0xFFFFFF));
        dir.Write("menus/Fonts/" + name + ".txt", list);
    }
};

TEST_F(FontTest, GlyphListGivesBoxesTexturesAndSkipsWhatItCannotUse)
{
    // A line is taken in pieces of 254: the second piece is a glyph line of its own.
    const std::string pieces =
        std::string(254, ';') + "+J 0 0 3 3\n" + std::string(253, ';') + "+K 0 0 3 3\n";
    WriteFont("F3",
              "; three glyphs\n+A 0 0 12 16\n+B12 0 24 16\r\n+C\t24\t0\t30\t10\n"
              "xD 0 0 5 5\n+E 9 0 3 4\n+\xFF 0 0 4 4\n+\x80 0 0 6 6\n+F -5 0 4 4\n+G 0 0 65 4\n+H 1 2\n"
              "+I 5 0 4 4\n" +
                  pieces);
    HB_Util::RefPtr<Font> f = Font::Load("F3");
    ASSERT_TRUE(f);
    EXPECT_EQ(Font::Load("F3"), f.Get());
    EXPECT_EQ(f->GlyphWidth('A'), 12);
    EXPECT_EQ(f->GlyphHeight('A'), 16);
    // Every glyph on the one texture, its corners a texel per pixel apart.
    ASSERT_NE(f->GlyphTexture('A'), nullptr);
    EXPECT_EQ(f->GlyphTexture('C'), f->GlyphTexture('A'));
    const HB_Util::Texture& atlas = *f->GlyphTexture('A');
    const Font::GlyphCorners a = f->Corners('A');
    EXPECT_FLOAT_EQ((a.u1 - a.u0) * static_cast<float>(atlas.width), 12.0f);
    EXPECT_FLOAT_EQ((a.v1 - a.v0) * static_cast<float>(atlas.height), 16.0f);
    EXPECT_EQ(f->GlyphWidth('B'), 12);  // first number right after the character
    const Font::GlyphCorners c = f->Corners('C');
    EXPECT_FLOAT_EQ((c.u1 - c.u0) * static_cast<float>(atlas.width), 6.0f);
    EXPECT_TRUE(c.u0 >= a.u1 || c.u1 <= a.u0 || c.v0 >= a.v1 || c.v1 <= a.v0) << "glyphs overlap";
    EXPECT_FALSE(f->HasGlyph('D'));  // line not starting with '+'
    EXPECT_EQ(f->GlyphWidth('E'), 0);
    EXPECT_FALSE(f->HasGlyph('E'));
    EXPECT_TRUE(f->HasGlyph(0xFF));  // byte 255 has its own entry
    EXPECT_TRUE(f->HasGlyph(0x80));
    EXPECT_FALSE(f->HasGlyph('F'));  // box outside the picture
    EXPECT_FALSE(f->HasGlyph('G'));
    EXPECT_FALSE(f->HasGlyph('H'));
    EXPECT_EQ(f->GlyphWidth('I'), 0);  // right one short of left
    EXPECT_TRUE(f->HasGlyph('J'));
    EXPECT_FALSE(f->HasGlyph('K'));
    EXPECT_EQ(f->TallestGlyph, 16);
    // High bytes measure as themselves, never as negative indices.
    EXPECT_FLOAT_EQ(f->GetTextWidth("A\xFF\x80Z", 1.0f), 12 + 4 + 6);
    EXPECT_FALSE(Font::Load("nofont"));
}

TEST_F(FontTest, GlyphsWithCoordinatesBeyondAnyPictureAreRefused)
{
    // Numbers are read up to 2^30; widths and heights of such boxes do not fit 32 bits.
    const struct
    {
        const char* what;
        const char* box;
    } refused[] = {
        {"left alone beyond", "-65537 0 5 4"},
        {"top alone beyond", "0 -65537 4 5"},
        {"right alone beyond", "0 0 65537 4"},
        {"bottom alone beyond", "0 0 4 65537"},
        {"width past 32 bits", "-1073741824 0 1073741824 4"},
        {"height past 32 bits", "0 -1073741824 4 1073741824"},
        {"right far left of left", "1073741824 0 -1073741824 4"},
        {"left at the reading limit", "-1073741824 0 5 4"},
        {"top past the reading limit", "0 -99999999999 4 5"},
    };
    std::string list = "+A 0 0 8 10\n";
    for (std::size_t i = 0; i < std::size(refused); ++i)
        list += "+" + std::string(1, static_cast<char>('B' + i)) + " " + refused[i].box + "\n";
    // Within the bound, but outside the 64 x 32 picture: listed, never drawn.
    list += "+a 0 0 60000 4\n+b 0 0 4 60000\n+c -5 0 4 4\n";
    WriteFont("Far", list);
    HB_Util::RefPtr<Font> f = Font::Load("Far");
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->HasGlyph('A'));
    for (std::size_t i = 0; i < std::size(refused); ++i)
    {
        SCOPED_TRACE(refused[i].what);
        const unsigned char c = static_cast<unsigned char>('B' + i);
        EXPECT_FALSE(f->HasGlyph(c));
        EXPECT_EQ(f->GlyphWidth(c), 0);
        EXPECT_EQ(f->GlyphHeight(c), 0);
    }
    for (unsigned char c : {'a', 'b', 'c'}) EXPECT_FALSE(f->HasGlyph(c)) << c;
    // The refused and the undrawn boxes leave the line spacing and the widest glyph to the drawn ones.
    EXPECT_EQ(f->WidestGlyph, 8);
    EXPECT_EQ(f->TallestGlyph, 10);
    EXPECT_FLOAT_EQ(f->GetTextWidth("ABCDEFGHIJabc", 1.0f), 8.0f);
}

TEST_F(FontTest, AlignmentPlacesGlyphQuads)
{
    WriteFont("F2", "+A 0 0 12 16\n+B 12 0 24 16\n");
    HB_Util::RefPtr<Font> f = Font::Load("F2");
    ASSERT_TRUE(f);
    uitest::QuadLog log;
    f->DrawText("AB", 100, 50, 1.0f, 1);
    ASSERT_EQ(log.quads.size(), 2u);
    // Drawn last to first: B ends at 100.
    EXPECT_FLOAT_EQ(log.quads[0].vertices[0].x, 88);
    EXPECT_FLOAT_EQ(log.quads[0].vertices[3].x, 100);
    EXPECT_EQ(log.quads[0].texture, f->GlyphTexture('B')->surface.get());
    EXPECT_FLOAT_EQ(log.quads[1].vertices[0].x, 76);
    EXPECT_FLOAT_EQ(log.quads[1].vertices[0].y, 50);
    EXPECT_FLOAT_EQ(log.quads[1].vertices[3].y, 66);
    log.quads.clear();
    f->DrawText("A?B", 100, 50, 1.0f, 2);  // '?' has no glyph: no gap
    ASSERT_EQ(log.quads.size(), 2u);
    EXPECT_FLOAT_EQ(log.quads[0].vertices[0].x, 88);
    EXPECT_FLOAT_EQ(log.quads[1].vertices[3].x, 112);
    EXPECT_EQ(log.quads[0].minFilter, gfx::Filter::Linear);
    log.quads.clear();
    f->DrawText("AB", 0, 0, 1.0f, 3);
    EXPECT_TRUE(log.quads.empty());
}

TEST_F(FontTest, SplitLineIsGreedyByWordsAndAlwaysEnds)
{
    // Every glyph 10 wide, the blank too.
    std::string list;
    for (char c : std::string("abcdefghij ")) list += "+" + std::string(1, c) + " 0 0 10 10\n";
    WriteFont("S", list);
    HB_Util::RefPtr<Font> f = Font::Load("S");
    ASSERT_TRUE(f);
    struct Case
    {
        const char* text;
        int width;
        const char* line;
        const char* rest;
    };
    const Case cases[] = {
        {"ab cd ef", 50, "ab cd", "ef"},
        {"ab cd ef", 80, "ab cd ef", ""},
        {"abcdefgh ij", 50, "abcde", "fgh ij"},
        {"  ab", 40, "  ab", ""},
        {"abc", 1, "a", "bc"},  // nothing fits: one character anyway
        {"abc", -5, "a", "bc"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::string line, rest;
        f->SplitLine(c.text, 1.0f, c.width, line, rest);
        // Stop here on a wrong split: the counting below would never end.
        ASSERT_EQ(line, c.line);
        ASSERT_EQ(rest, c.rest);
    }
    EXPECT_EQ(f->CountWrappedLines("", 1.0f, 50), 0);
    EXPECT_EQ(f->CountWrappedLines("ab cd", 1.0f, 50), 1);
    EXPECT_EQ(f->CountWrappedLines("abcdefghij", 1.0f, 1), 10);

    uitest::QuadLog log;
    f->DrawWrappedText("ab cd ef gh ij", 0, 100, 1.0f, 20, 0, 2, 1);  // lines "cd" and "ef"
    ASSERT_EQ(log.quads.size(), 4u);
    EXPECT_FLOAT_EQ(log.quads[0].vertices[0].y, 100);
    EXPECT_FLOAT_EQ(log.quads[2].vertices[0].y, 110);
    EXPECT_EQ(log.quads[0].texture, f->GlyphTexture('c')->surface.get());
}

// The demo font, drawn and read back: every glyph shows its own coverage from
// the glyph sheet, one texel to one pixel, and nothing lies past the text.
TEST_F(FontTest, DemoFontTextIsLegibleInTheFrame)
{
    for (const auto& style : demodata::DemoFonts()) ASSERT_TRUE(demodata::WriteDemoFont(dir.Path(), style));
    HB_Util::RefPtr<Font> f = Font::Load("Cornerstone_AA_14");
    ASSERT_TRUE(f);
    // The boxes as the glyph list gives them, and the sheet they come from.
    std::map<unsigned char, std::array<int, 4>> boxes;
    {
        std::ifstream list(dir.Path() / "menus" / "Fonts" / "Cornerstone_AA_14.txt");
        std::string line;
        while (std::getline(list, line))
            if (line.size() > 2 && line[0] == '+')
            {
                std::istringstream in(line.substr(2));
                std::array<int, 4> b{};
                in >> b[0] >> b[1] >> b[2] >> b[3];
                boxes[static_cast<unsigned char>(line[1])] = b;
            }
    }
    gfx::Image sheet;
    ASSERT_TRUE(kit::ReadImageFile("menus\\Fonts\\Cornerstone_AA_14.bmp", sheet));

    const std::string text = "Halbrinth Version 1.0";
    f->red = f->green = f->blue = 255;
    dev().Clear(gfx::kClearTarget | gfx::kClearZBuffer, gfx::Argb(255, 0, 0, 0));
    const int x0 = 100, y0 = 300;
    f->DrawText(text, x0, y0, 1.0f, 0);
    gfx::Image img = Frame();
    // Glyph quads get no half-pixel offset, so each pixel samples the corner
    // of four texels: it shows their mean (inside the box, where all four are).
    int x = x0, mismatches = 0, ink = 0;
    for (char ch : text)
    {
        const auto& b = boxes.at(static_cast<unsigned char>(ch));
        auto texel = [&](int i, int j) { return static_cast<int>(sheet.Pixel(b[0] + i, b[1] + j)[0]); };
        for (int j = 1; j < b[3] - b[1]; ++j)
            for (int i = 1; i < b[2] - b[0]; ++i)
            {
                const int want = (texel(i - 1, j - 1) + texel(i, j - 1) + texel(i - 1, j) + texel(i, j)) / 4;
                const int got = img.Pixel(x + i, y0 + j)[0];
                if (texel(i, j) > 128) ++ink;
                if (std::abs(want - got) > 40) ++mismatches;
            }
        x += b[2] - b[0];
    }
    EXPECT_GT(ink, 100) << "the glyphs carry ink";
    EXPECT_EQ(mismatches, 0);
    if (HasFailure())
    {
        std::string art;
        for (int y = y0 - 2; y < y0 + f->TallestGlyph + 2; ++y)
        {
            for (int px = x0 - 2; px < x0 + 80; ++px) art += " .:#"[img.Pixel(px, y)[0] / 64];
            art += "\n";
        }
        ADD_FAILURE() << art;
    }
    EXPECT_EQ(x, x0 + static_cast<int>(f->GetTextWidth(text, 1.0f)));
    for (int y = y0; y < y0 + f->TallestGlyph; ++y) EXPECT_LT(img.Pixel(x + 2, y)[0], 16);
}

// The way text was drawn before the glyphs shared a texture, kept here to
// compare with: every glyph a texture of its own (its box in the corner of a
// power-of-two tile), one quad each, under the same states.
void DrawGlyphByGlyph(const std::string& picture, const std::map<unsigned char, HB_Util::TileRect>& boxes,
                      const std::string& text, float x, float y, float scale, std::uint32_t colour)
{
    gfx::Device& device = *HB_UI::InterfaceDevice();
    using gfx::RenderState;
    using gfx::StageState;
    HB_UI::Saved2DStates saved(device, true);
    device.SetTextureStageState(0, StageState::ColorArg1, gfx::Arg::Diffuse);
    device.SetTextureStageState(0, StageState::ColorArg2, gfx::Arg::Texture);
    device.SetTextureStageState(0, StageState::ColorOp, gfx::TexOp::Modulate);
    device.SetTextureStageState(0, StageState::AlphaArg1, gfx::Arg::Texture);
    device.SetTextureStageState(0, StageState::AlphaArg2, gfx::Arg::Texture);
    device.SetTextureStageState(0, StageState::AlphaOp, gfx::TexOp::SelectArg1);
    device.SetRenderState(RenderState::AlphaBlendEnable, 1);
    device.SetRenderState(RenderState::SrcBlend, gfx::Blend::SrcAlpha);
    device.SetRenderState(RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
    device.SetTextureStageState(0, StageState::MinFilter, gfx::Filter::Linear);
    device.SetTextureStageState(0, StageState::MagFilter, gfx::Filter::Linear);
    device.SetRenderState(RenderState::ZWriteEnable, 0);
    device.SetRenderState(RenderState::ZEnable, 0);
    device.SetRenderState(RenderState::CullMode, gfx::Cull::None);
    auto pow2 = [](int v)
    {
        int p = 1;
        while (p < v) p <<= 1;
        return p;
    };
    for (char ch : text)
    {
        const auto it = boxes.find(static_cast<unsigned char>(ch));
        if (it == boxes.end()) continue;
        const HB_Util::TileRect& r = it->second;
        const int w = r.x1 - r.x0, h = r.y1 - r.y0;
        HB_Util::RefPtr<HB_Util::Texture> tile =
            HB_Util::Texture::LoadTile(picture, HB_Util::TileSize{pow2(w), pow2(h)}, r,
                                       HB_Util::TextureFlags::WhiteAlpha | HB_Util::TextureFlags::Mask);
        ASSERT_TRUE(tile);
        const float u = static_cast<float>(w) / static_cast<float>(pow2(w));
        const float v = static_cast<float>(h) / static_cast<float>(pow2(h));
        const float x2 = x + static_cast<float>(w) * scale, y2 = y + static_cast<float>(h) * scale;
        const HB_UI::Vertex2D q[4] = {{x, y, 0, 2, colour, 0, 0},
                                      {x2, y, 0, 2, colour, u, 0},
                                      {x, y2, 0, 2, colour, 0, v},
                                      {x2, y2, 0, 2, colour, u, v}};
        HB_UI::DrawQuad2D(device, tile->surface.get(), q);
        x = x2;
    }
}

// Text from the font's shared texture looks as it did with a texture for each
// glyph: glyphs of power-of-two sizes (whose tiles wrapped onto themselves)
// and others, at whole and half pixels, at scales that sample between texels.
TEST_F(FontTest, TextFromTheSharedTextureLooksAsFromATextureForEachGlyph)
{
    // Glyphs 5, 8, 13 and 16 pixels wide, 7 to 16 tall, coverage in ramps
    // that run into every edge.
    const int widths[4] = {5, 8, 13, 16}, heights[4] = {16, 7, 12, 16};
    std::vector<std::uint32_t> pixels(64 * 20, 0);
    std::map<unsigned char, HB_Util::TileRect> boxes;
    std::string list;
    int left = 0;
    for (int g = 0; g < 4; ++g)
    {
        for (int y = 0; y < heights[g]; ++y)
            for (int x = 0; x < widths[g]; ++x)
            {
                const std::uint32_t c = static_cast<std::uint32_t>((x * 40 + y * 23 + g * 50) % 256);
                pixels[static_cast<std::size_t>(y) * 64 + left + x] = c << 16 | c << 8 | c;
            }
        const unsigned char ch = static_cast<unsigned char>('a' + g);
        boxes[ch] = HB_Util::TileRect{left, 0, left + widths[g], heights[g]};
        list += "+" + std::string(1, static_cast<char>(ch)) + " " + std::to_string(left) + " 0 " +
                std::to_string(left + widths[g]) + " " + std::to_string(heights[g]) + "\n";
        left += widths[g] + 1;
    }
    dir.Write("menus/Fonts/Ramps.bmp", uitest::Bmp(64, 20, pixels));
    dir.Write("menus/Fonts/Ramps.txt", list);
    HB_Util::RefPtr<Font> f = Font::Load("Ramps");
    ASSERT_TRUE(f);
    const std::string text = "abcdcbadd";
    f->red = 255;
    f->green = 220;
    f->blue = 120;
    const std::uint32_t colour = 0xFFFFDC78;

    struct Case
    {
        float x, y, scale;
    };
    const Case cases[] = {
        {100, 100, 1.0f}, {100.5f, 200, 1.0f}, {100, 300, 0.75f}, {100, 400, 1.5f}, {100.5f, 500, 2.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " scale " << c.scale);
        gfx::Image shared, own;
        for (int pass = 0; pass < 2; ++pass)
        {
            dev().Clear(gfx::kClearTarget | gfx::kClearZBuffer, gfx::Argb(255, 30, 60, 90));
            if (pass == 0)
            {
                // DrawText starts at whole pixels; a half-pixel start comes from centring.
                const float width = f->GetTextWidth(text, c.scale);
                if (c.x != static_cast<float>(static_cast<int>(c.x)))
                    f->DrawText(text, static_cast<int>(c.x) + static_cast<int>(width / 2),
                                static_cast<int>(c.y), c.scale, 2);
                else
                    f->DrawText(text, static_cast<int>(c.x), static_cast<int>(c.y), c.scale, 0);
            }
            else
            {
                const float width = f->GetTextWidth(text, c.scale);
                const float x =
                    c.x != static_cast<float>(static_cast<int>(c.x))
                        ? static_cast<float>(static_cast<int>(c.x) + static_cast<int>(width / 2)) -
                              width * 0.5f
                        : c.x;
                DrawGlyphByGlyph("menus\\Fonts\\Ramps.bmp", boxes, text, x, c.y, c.scale, colour);
            }
            (pass == 0 ? shared : own) = Frame();
        }
        int differing = 0, worst = 0, inked = 0;
        for (std::size_t i = 0; i < shared.rgba.size(); i += 4)
        {
            int most = 0;
            for (std::size_t k = 0; k < 3; ++k)
                most = std::max(most, std::abs(shared.rgba[i + k] - own.rgba[i + k]));
            worst = std::max(worst, most);
            differing += most > 1 ? 1 : 0;
            inked += own.rgba[i] != 30 ? 1 : 0;
        }
        EXPECT_GT(inked, 500) << "the text is not on the frame";
        EXPECT_EQ(differing, 0) << "worst channel difference " << worst;
    }
}

}  // namespace
