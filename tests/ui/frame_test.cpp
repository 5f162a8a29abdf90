// A test screen drawn headless at 1024 x 768 and driven by scripted input
// records: every step is checked in the read-back frame.
#include "demodata/interface_art.h"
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
    static void ExpectColour(const gfx::Image& img, int x, int y, int r, int g, int b)
    {
        const std::uint8_t* p = img.Pixel(x, y);
        EXPECT_NEAR(p[0], r, 4) << x << "," << y;
        EXPECT_NEAR(p[1], g, 4) << x << "," << y;
        EXPECT_NEAR(p[2], b, 4) << x << "," << y;
    }
    // Lit pixels (all channels bright) inside a rectangle.
    static int WhitePixels(const gfx::Image& img, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const std::uint8_t* p = img.Pixel(x, y);
                if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++n;
            }
        return n;
    }

    InterfaceControllerClass stack;
    TestScreen screen;
};

// The demo pictures' fills after 5-6-5 reduction: dark (40,70,40), light (150,190,120).
constexpr int kDark[3] = {41, 69, 41};
constexpr int kLight[3] = {148, 190, 123};

TEST_F(FrameTest, ScriptedClicksAndTypingShowAtEachStep)
{
    gfx::Image img = Tick(Mouse(0, 0));
    ExpectColour(img, 50, 50, kDark[0], kDark[1], kDark[2]);    // background
    ExpectColour(img, 103, 103, kDark[0], kDark[1], kDark[2]);  // button, normal
    ExpectColour(img, 205, 105, kDark[0], kDark[1], kDark[2]);  // switch off
    EXPECT_EQ(WhitePixels(img, 300, 100, 600, 130), 0);         // empty field

    // Pressing the button shows its pressed picture.
    Tick(Mouse(110, 110));
    img = Tick(Mouse(110, 110, true));
    ExpectColour(img, 103, 103, kLight[0], kLight[1], kLight[2]);

    // Releasing outside: no click, back to normal.
    img = Tick(Mouse(400, 400, false));
    ExpectColour(img, 103, 103, kDark[0], kDark[1], kDark[2]);
    EXPECT_FALSE(IsMessageBoxShown());

    // The switch turns on: its picture is colour-keyed, so its black border shows the background.
    img = Click(240, 130);
    ExpectColour(img, 240, 135, kLight[0], kLight[1], kLight[2]);
    ExpectColour(img, 201, 101, kDark[0], kDark[1], kDark[2]);

    // Focus the field and type.
    Click(310, 110);
    ScreenInputRecord typing = Mouse(310, 110);
    typing.wentDown[0x23] = 1;
    typing.typed = "Hi 1";
    img = Tick(typing);
    auto* field = static_cast<HB_UI::TextEdit*>(screen.GetGadget(2));
    EXPECT_EQ(field->GetText(), "Hi 1");
    // "H": the left stem of its 5 x 7 pattern, doubled, in the first cell.
    const int cell = demodata::kGlyphCell;
    EXPECT_GT(WhitePixels(img, 300, 100, 300 + cell, 114), 20);
    EXPECT_GT(WhitePixels(img, 300 + 3 * cell, 100, 300 + 4 * cell, 114), 10);  // "1"
    EXPECT_EQ(WhitePixels(img, 300 + 2 * cell, 100, 300 + 3 * cell, 114), 0);   // the blank
    EXPECT_EQ(WhitePixels(img, 300 + 5 * cell, 100, 600, 130),
              0);  // nothing after (the cursor may blink at 4)

    // The button asks; the box is drawn over the screen, which is still drawn beneath.
    img = Click(110, 110);
    ASSERT_TRUE(IsMessageBoxShown());
    img = Tick(Mouse(110, 110));
    ExpectColour(img, 390, 312, kDark[0], kDark[1], kDark[2]);  // OK window
    ExpectColour(img, 50, 50, kDark[0], kDark[1], kDark[2]);
    EXPECT_GT(WhitePixels(img, 410, 329, 614, 360), 50);  // its text
    // Clicks below the box go nowhere.
    Click(240, 130);
    EXPECT_EQ(screen.GetGadget(1)->state, HB_UI::SWITCH_STATE_ON);

    // OK answers and the box is gone from the very next frame.
    img = Click(500, 430);
    EXPECT_EQ(saved, 1);
    EXPECT_FALSE(IsMessageBoxShown());
    ExpectColour(img, 390, 312, kDark[0], kDark[1], kDark[2]);
    EXPECT_EQ(WhitePixels(img, 410, 329, 614, 360), 0);

    // A fade to black covers everything.
    screen.StartFade(true, 0.1f);
    Tick(Mouse(0, 0));
    Tick(Mouse(0, 0));
    Tick(Mouse(0, 0));
    img = Tick(Mouse(0, 0));
    ExpectColour(img, 50, 50, 0, 0, 0);
    ExpectColour(img, 240, 135, 0, 0, 0);
}

}  // namespace
