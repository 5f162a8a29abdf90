// Every interface picture and font of the demo data loads through the readers
// the screens use, under the names the screens spell.
#include <fstream>
#include <sstream>

#include "demodata/demo_data_bases.h"
#include "demodata/interface_art.h"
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
}  // namespace
