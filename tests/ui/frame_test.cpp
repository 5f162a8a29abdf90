// A test screen drawn headless at 1024 x 768 and driven by scripted input
// records: every step is checked in the read-back frame.
#include "demodata/interface_art.h"
#include "platform/kit/image.h"
#include "ui/font.h"
#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "ui/popups/message_box.h"
#include "ui_fixture.h"

namespace
{
using HB_Util::Rect;
using uitest::Mouse;

int saved = 0;
void OnSaved()
{
    ++saved;
}

// A background, a button, a switch and a text field; the button asks with a message box.
struct TestScreen : GameWindowClass
{
    TestScreen() : GameWindowClass(false) { flags = 0x18; }
    ~TestScreen() override
    {
        if (loaded) GameWindowClass::Unload();
    }
    void Load() override
    {
        if (loaded) return;
        GameWindowClass::Load();
        SetBackground(0, "MainMenu\\Main_Screen.bmp", 0);
        auto* button = new HB_UI::Button();
        SetGadget(button, 0);
        button->SetStateImage(0, "Gizmos\\OK_Unpressed.bmp", 0);
        button->SetStateImage(1, "Gizmos\\OK_But1.bmp", 0);
        button->SetRect(Rect{100, 100, 165, 128});
        button->SetClickSound("ClickD.wav");
        auto* sw = new HB_UI::Switch();
        SetGadget(sw, 1);
        sw->SetStateImage(0, "Gizmos\\GS_Low.bmp", 0);
        sw->SetStateImage(1, "Gizmos\\Red_Button_1.bmp", 8);
        sw->SetRect(Rect{200, 100, 285, 169});
        auto* field = new HB_UI::TextEdit();
        SetGadget(field, 2);
        field->SetFont("Times_AA_14");
        field->SetMaxLength(19);
        field->SetRect(300, 100, 600, 130);
        loaded = true;
    }
    bool HandleInput(float dt) override
    {
        GameWindowClass::HandleInput(dt);
        if (GetGadget(0)->clicked) ShowMessageBox("Save the game?", MSGBOX_OK, &OnSaved, nullptr);
        return true;
    }
};

constexpr const char* kBackground = "MainMenu\\Main_Screen.bmp";

class FrameTest : public uitest::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(demodata::WriteDemoInterface(dir.Path()));
        saved = 0;
        stack.Start();  // the shared fade picture
        stack.PushScreen(&screen, 0);
    }
    void TearDown() override
    {
        stack.PopAllScreens();
        UiTest::TearDown();
    }
    gfx::Image Tick(const ScreenInputRecord& in)
    {
        SetScreenInput(in);
        stack.HandleInput(0.05f);
        stack.Update(0.05f);
        dev().Clear(gfx::kClearTarget | gfx::kClearZBuffer, gfx::Argb(255, 255, 0, 255));
        stack.Render();
        return Frame();
    }
    gfx::Image Click(int x, int y)
    {
        Tick(Mouse(x, y));
        Tick(Mouse(x, y, true));
        return Tick(Mouse(x, y, false));
    }
    // The frame at (x, y) shows the picture's pixel (px, py), within the
    // 5-6-5 reduction of the texture.
    static void ExpectPicture(const gfx::Image& img, int x, int y, const char* picture, int px, int py)
    {
        gfx::Image pic;
        ASSERT_TRUE(kit::ReadImageFile(std::string("menus\\") + picture, pic)) << picture;
        const std::uint8_t* want = pic.Pixel(px, py);
        const std::uint8_t* p = img.Pixel(x, y);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], want[k], 9) << x << "," << y << " " << picture;
    }
    // Pixels of light text: the glyphs are drawn anti-aliased.
    static int LitPixels(const gfx::Image& img, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const std::uint8_t* p = img.Pixel(x, y);
                if (p[0] > 140 && p[1] > 140 && p[2] > 140) ++n;
            }
        return n;
    }

    InterfaceControllerClass stack;
    TestScreen screen;
};

TEST_F(FrameTest, ScriptedClicksAndTypingShowAtEachStep)
{
    gfx::Image img = Tick(Mouse(0, 0));
    ExpectPicture(img, 50, 50, kBackground, 50, 50);
    ExpectPicture(img, 103, 103, "Gizmos\\OK_Unpressed.bmp", 3, 3);  // button, normal
    ExpectPicture(img, 205, 105, "Gizmos\\GS_Low.bmp", 5, 5);        // switch off
    EXPECT_EQ(LitPixels(img, 300, 100, 600, 130), 0);                // empty field

    // Pressing the button shows its pressed picture.
    Tick(Mouse(110, 110));
    img = Tick(Mouse(110, 110, true));
    ExpectPicture(img, 103, 103, "Gizmos\\OK_But1.bmp", 3, 3);

    // Releasing outside: no click, back to normal.
    img = Tick(Mouse(400, 400, false));
    ExpectPicture(img, 103, 103, "Gizmos\\OK_Unpressed.bmp", 3, 3);
    EXPECT_FALSE(IsMessageBoxShown());

    // The switch turns on: its picture is colour-keyed, so its black border shows the background.
    img = Click(240, 130);
    ExpectPicture(img, 250, 136, "Gizmos\\Red_Button_1.bmp", 30, 16);
    ExpectPicture(img, 201, 101, kBackground, 201, 101);

    // Focus the field and type.
    Click(310, 110);
    ScreenInputRecord typing = Mouse(310, 110);
    typing.wentDown[0x23] = 1;
    typing.typed = "Hi 1";
    img = Tick(typing);
    auto* field = static_cast<HB_UI::TextEdit*>(screen.GetGadget(2));
    EXPECT_EQ(field->GetText(), "Hi 1");
    // Each glyph in its box: ink in "H" and "1", none in the blank, none after
    // the text (a pixel's edge of ink spreads to the next box).
    HB_Util::RefPtr<HB_Util::Font> font = HB_Util::Font::Load("Times_AA_14");
    ASSERT_TRUE(font);
    const int h = font->TallestGlyph;
    const int xH = 300, xBlank = xH + font->GlyphWidth('H') + font->GlyphWidth('i');
    const int x1 = xBlank + font->GlyphWidth(' '), end = x1 + font->GlyphWidth('1');
    EXPECT_GT(LitPixels(img, xH, 100, xH + font->GlyphWidth('H'), 100 + h), 10);
    EXPECT_GT(LitPixels(img, x1, 100, end, 100 + h), 5);
    EXPECT_EQ(LitPixels(img, xBlank + 1, 100, x1, 100 + h), 0);
    EXPECT_EQ(LitPixels(img, end + font->GlyphWidth('|') + 1, 100, 600, 130),
              0);  // the cursor may blink at the end

    // The button asks; the box is drawn over the screen, which is still drawn beneath.
    img = Click(110, 110);
    ASSERT_TRUE(IsMessageBoxShown());
    img = Tick(Mouse(110, 110));
    ExpectPicture(img, 390, 312, "Common\\OK_Window.bmp", 3, 3);
    ExpectPicture(img, 50, 50, kBackground, 50, 50);
    EXPECT_GT(LitPixels(img, 410, 329, 614, 360), 50);  // its text
    // Clicks below the box go nowhere.
    Click(240, 130);
    EXPECT_EQ(screen.GetGadget(1)->state, HB_UI::SWITCH_STATE_ON);

    // OK answers and the box is gone from the very next frame.
    img = Click(500, 430);
    EXPECT_EQ(saved, 1);
    EXPECT_FALSE(IsMessageBoxShown());
    ExpectPicture(img, 390, 312, kBackground, 390, 312);
    {
        // Only the background's own light pixels are left where the text was.
        gfx::Image background;
        ASSERT_TRUE(kit::ReadImageFile(std::string("menus\\") + kBackground, background));
        EXPECT_NEAR(LitPixels(img, 410, 329, 614, 360), LitPixels(background, 410, 329, 614, 360), 4);
    }

    // A fade to black covers everything.
    screen.StartFade(true, 0.1f);
    Tick(Mouse(0, 0));
    Tick(Mouse(0, 0));
    Tick(Mouse(0, 0));
    img = Tick(Mouse(0, 0));
    for (auto [x, y] : {std::pair{50, 50}, {250, 136}})
        for (int k = 0; k < 3; ++k) EXPECT_LT(img.Pixel(x, y)[k], 4) << x << "," << y;
}

}  // namespace
