// Every interface picture and font of the demo data loads through the readers
// the screens use, under the names the screens spell.
#include <fstream>
#include <sstream>

#include "demodata/art_canvas.h"
#include "demodata/demo_data_bases.h"
#include "demodata/demo_fonts.h"
#include "demodata/interface_art.h"
#include "demodata/interface_art_style.h"
#include "platform/kit/image.h"
#include "support/test_env.h"
#include "ui/bitmap.h"
#include "ui/font.h"
#include "ui_fixture.h"

namespace
{
class DemoArtTest : public uitest::UiTest
{
};

TEST_F(DemoArtTest, EveryPictureAndFontLoadsUnderItsScreenSpelling)
{
    ASSERT_TRUE(WriteDemoDataBases(dir.Path()));
    ASSERT_TRUE(demodata::WriteDemoInterface(dir.Path()));
    std::vector<demodata::InterfacePicture> pictures = demodata::DemoInterfacePictures();
    // The weapons, group icons and thumbnails that the data bases name.
    const std::vector<demodata::InterfacePicture> named = demodata::DemoDataBasePictures(dir.Path());
    EXPECT_FALSE(named.empty());
    pictures.insert(pictures.end(), named.begin(), named.end());
    for (const demodata::InterfacePicture& p : pictures)
    {
        // The screens name pictures without the "menus\" folder; the search finds it.
        const std::string name = p.path.substr(std::string("menus\\").size());
        HB_Util::RefPtr<HB_Util::Bitmap> b = new HB_Util::Bitmap(name, p.colourKey ? 8 : 0);
        ASSERT_TRUE(b->IsLoaded()) << name;
        for (int i = 0; i < b->TileCount(); ++i)
            EXPECT_NE(b->TileTexture(i), nullptr) << name << " tile " << i;
    }
    // Other spellings the screens use.
    for (const char* name : {"common\\blackfade.bmp", "Gizmos\\A_Cable_1.bmp", "Gizmos\\B_Cable_1.bmp",
                             "Gizmos\\Cancel_brf.bmp", "Gizmos\\A_button_1.bmp", "Editor\\WhiteBox.bmp"})
    {
        HB_Util::RefPtr<HB_Util::Bitmap> b = new HB_Util::Bitmap(name, 0);
        EXPECT_TRUE(b->IsLoaded()) << name;
    }
    HB_Util::RefPtr<HB_Util::Bitmap> full = new HB_Util::Bitmap("MainMenu\\Main_Screen.bmp", 0);
    EXPECT_EQ(full->TileCount(), 12);
    for (const char* arrow : {"ArrowTextureBlue.bmp", "ArrowTextureGrey.bmp"})
        EXPECT_TRUE(HB_Util::RefPtr<HB_Util::Texture>(HB_Util::Texture::Load(arrow, 2))) << arrow;
    HB_Util::RefPtr<HB_Util::Texture> target = HB_Util::Texture::Load("Arti_Target.bmp", 6);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->flags & 4, 4u);  // its MASK companion was found
    EXPECT_TRUE(HB_Util::RefPtr<HB_Util::Texture>(HB_Util::Texture::Load("Gizmos\\Camera_Arrow1.bmp", 8)));
    for (const auto& style : demodata::DemoFonts())
    {
        HB_Util::RefPtr<HB_Util::Font> f = HB_Util::Font::Load(style.name);
        ASSERT_TRUE(f) << style.name;
        for (int c = 32; c < 127; ++c)
            EXPECT_TRUE(f->HasGlyph(static_cast<unsigned char>(c))) << style.name << " " << c;
        // Wrapped lines are spaced by the tallest box, text fields by the widest.
        EXPECT_EQ(f->TallestGlyph, demodata::DemoFontBoxes(style).height) << style.name;
        EXPECT_EQ(f->WidestGlyph, demodata::DemoFontBoxes(style).lineSpacing) << style.name;
        EXPECT_GT(f->WidestGlyph, f->TallestGlyph) << style.name;
    }
}

}  // namespace

namespace
{
// Wrapped lines are spaced by the boxes' height: a clear row at the top and
// the bottom of every box keeps the ink of two lines from touching.
TEST(DemoFonts, EveryGlyphBoxKeepsItsInkOffTheEdgesThatWouldShowTwice)
{
    hbtest::TempWorkDir dir;
    for (const auto& style : demodata::DemoFonts())
    {
        ASSERT_TRUE(demodata::WriteDemoFont(dir.Path(), style)) << style.name;
        gfx::Image sheet;
        ASSERT_TRUE(kit::ReadImageFile(std::string("menus\\Fonts\\") + style.name + ".bmp", sheet));
        std::ifstream list(dir.Path() / "menus" / "Fonts" / (std::string(style.name) + ".txt"));
        std::string line;
        int boxes = 0, inked = 0;
        while (std::getline(list, line))
        {
            if (line.size() < 3 || line[0] != '+') continue;
            std::istringstream in(line.substr(2));
            int l = 0, t = 0, r = 0, b = 0;
            in >> l >> t >> r >> b;
            ++boxes;
            EXPECT_EQ(b - t, demodata::DemoFontBoxes(style).height) << style.name << " " << line[1];
            int ink = 0;
            for (int x = l; x < r; ++x)
            {
                EXPECT_LT(sheet.Pixel(x, t)[0], 40) << style.name << " " << line[1] << " top";
                EXPECT_LT(sheet.Pixel(x, b - 1)[0], 40) << style.name << " " << line[1] << " bottom";
                for (int y = t; y < b; ++y) ink += sheet.Pixel(x, y)[0] > 128;
            }
            inked += ink > 0;
            // A box a power of two wide is drawn repeating, so ink in its edge
            // column would show faintly beside the glyph's other edge.
            if (r - l > 0 && ((r - l) & (r - l - 1)) == 0)
                for (int y = t; y < b; ++y)
                {
                    EXPECT_LT(sheet.Pixel(l, y)[0], 40) << style.name << " " << line[1] << " left";
                    EXPECT_LT(sheet.Pixel(r - 1, y)[0], 40) << style.name << " " << line[1] << " right";
                }
        }
        EXPECT_EQ(boxes, 127 - 32 + 1) << "printable ASCII and the spacing box";
        EXPECT_EQ(inked, 126 - 33 + 1) << "every printable glyph but the blank has ink";
    }
}

// A glyph whose ink hangs left of the pen (the hook of j) keeps the ink above
// its baseline where the pen puts it: moved in whole, its stem would stand a
// pixel late and open a gap before it.
TEST(DemoFonts, ANegativeBearingDoesNotPushTheStemRight)
{
    hbtest::TempWorkDir dir;
    demodata::art::Typesetter& type = demodata::art::Typesetter::Get();
    for (const auto& style : demodata::DemoFonts())
    {
        ASSERT_TRUE(demodata::WriteDemoFont(dir.Path(), style)) << style.name;
        gfx::Image sheet;
        ASSERT_TRUE(kit::ReadImageFile(std::string("menus\\Fonts\\") + style.name + ".bmp", sheet));
        std::ifstream list(dir.Path() / "menus" / "Fonts" / (std::string(style.name) + ".txt"));
        const int baseline = demodata::DemoFontBoxes(style).baseline;
        std::string line;
        int hanging = 0;
        while (std::getline(list, line))
        {
            if (line.size() < 3 || line[0] != '+') continue;
            demodata::art::Glyph g;
            ASSERT_TRUE(type.Render(style.face, style.pixels, static_cast<unsigned char>(line[1]), g));
            if (g.left >= 0) continue;
            // The glyph's own first inked column above the baseline, and where the box shows it.
            int own = g.width;
            for (int j = 0; j < g.height && baseline - g.top + j < baseline; ++j)
                for (int i = 0; i < g.width; ++i)
                    if (g.coverage[static_cast<std::size_t>(j) * g.width + i] > 128) own = std::min(own, i);
            if (own == g.width || g.left + own < 0) continue;
            ++hanging;
            std::istringstream in(line.substr(2));
            int l = 0, t = 0, r = 0, b = 0;
            in >> l >> t >> r >> b;
            int shown = r - l;
            for (int y = t; y < t + baseline; ++y)
                for (int x = l; x < r; ++x)
                    if (sheet.Pixel(x, y)[0] > 128) shown = std::min(shown, x - l);
            EXPECT_EQ(shown, g.left + own) << style.name << " " << line[1];
        }
        EXPECT_GT(hanging, 0) << style.name << ": no glyph hangs left of its pen (j does)";
    }
}
}  // namespace

namespace
{
// The editor draws the Axis support names over the Allied labels of the
// background; an Allied label wider than that patch would leave bits of its
// letters beside the Axis name.
TEST(DemoEditorArt, AlliedSupportLabelsStayUnderTheAxisNamePatches)
{
    const demodata::InterfacePicture* editor = nullptr;
    for (const demodata::InterfacePicture& p : demodata::DemoInterfacePictures())
        if (p.path == "menus\\Editor\\Editor_Screen.bmp") editor = &p;
    ASSERT_NE(editor, nullptr);
    demodata::art::Canvas c(editor->width, editor->height);
    editor->draw(c);
    // The rows the two patches cover (le. FH .. Werfer, Jaeger .. Bomber), and
    // the columns both patches cover (the screen draws them at 322-379 and 323-380).
    const int rows[8] = {192, 213, 234, 256, 298, 319, 340, 361};
    for (int top : rows)
        for (int y = top; y < top + 17; ++y)
            for (int x = 312; x < 387; ++x)
            {
                if (x >= 323 && x < 379) continue;
                const demodata::art::Rgb p = c.Get(x, y);
                // Cream ink on the dark olive panel; the panel itself stays far below this.
                EXPECT_LT(p.r + p.g + p.b, 3 * 120) << "ink at " << x << "," << y;
            }
}
}  // namespace

namespace
{
// Headings are set in capitals: a heading fitted to a width must fit there
// once its letters are capitals, as the previews' titles of the menus are.
TEST(DemoArtType, AFittedHeadingStaysInsideItsWidth)
{
    demodata::art::Typesetter& type = demodata::art::Typesetter::Get();
    for (const char* title :
         {"Communications School", "Viewing the Battlefield", "Armor School", "Basic Training"})
    {
        demodata::art::TextStyle head = demodata::style::Heading(24, demodata::style::kInk);
        const int width = 330;
        head.pixels = type.Fit(title, width, head);
        demodata::art::Canvas canvas(400, 60);
        int inkWidth = 0;
        auto previous = type.SetObserver([&](const demodata::art::Rect& r, std::string_view)
                                         { inkWidth = r.right - r.left; });
        type.Draw(canvas, title, 0, 40, head);
        type.SetObserver(previous);
        EXPECT_GT(inkWidth, 0) << title;
        EXPECT_LE(inkWidth, width) << title << " at " << head.pixels << " pixels";
    }
}
}  // namespace

namespace
{
// The territory tools wear the victory tools' pictures (A1, X1, N1): a chosen
// tool's picture is a lit frame, keyed in its middle, so that each button reads
// as its own label ("X" for territory, "X1" for the major location) under it.
TEST(DemoEditorArt, AChosenMapToolShowsTheLabelUnderIt)
{
    int tools = 0;
    for (const demodata::InterfacePicture& p : demodata::DemoInterfacePictures())
    {
        if (p.path.rfind("menus\\Gizmos\\VL_", 0) != 0) continue;
        ++tools;
        EXPECT_TRUE(p.colourKey) << p.path;
        demodata::art::Canvas c(p.width, p.height);
        p.draw(c);
        for (int y = 8; y < p.height - 8; ++y)
            for (int x = 8; x < p.width - 8; ++x)
            {
                const demodata::art::Rgb k = c.Get(x, y);
                EXPECT_EQ(k.r + k.g + k.b, 0) << p.path << " covers its label at " << x << "," << y;
            }
        const demodata::art::Rgb edge = c.Get(1, p.height / 2);
        EXPECT_GT(edge.r + edge.g + edge.b, 0) << p.path << ": no lit frame";
    }
    EXPECT_EQ(tools, 6);
}
}  // namespace
