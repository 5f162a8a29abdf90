// Every interface picture and font of the demo data loads through the readers
// the screens use, under the names the screens spell.
#include "demodata/interface_art.h"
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
    ASSERT_TRUE(demodata::WriteDemoInterface(dir.Path()));
    for (const demodata::InterfacePicture& p : demodata::DemoInterfacePictures())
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
