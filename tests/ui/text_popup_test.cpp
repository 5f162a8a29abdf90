#include "demodata/interface_art.h"
#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "ui/popups/message_box.h"
#include "ui/popups/save_popup.h"
#include "ui_fixture.h"

namespace
{
using HB_UI::TextEdit;
using HB_Util::Rect;
using uitest::Mouse;

class TextEditTest : public uitest::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Every printable character 14 wide and 10 high.
        std::string list;
        for (int c = 32; c < 127; ++c) list += "+" + std::string(1, static_cast<char>(c)) + " 0 0 14 10\n";
        dir.Write("menus/Fonts/Fixed.bmp", uitest::SolidBmp(16, 16, 0xFFFFFF));
        dir.Write("menus/Fonts/Fixed.txt", list);
        dir.Write("menus/Fonts/Empty.bmp", uitest::SolidBmp(16, 16, 0xFFFFFF));
        dir.Write("menus/Fonts/Empty.txt", "no glyphs here\n");
    }
    // Types `text` into a focused field, with the editing keys that went down.
    static void Type(TextEdit& f, const std::string& text, std::initializer_list<std::uint8_t> keys = {})
    {
        ScreenInputRecord r;
        for (std::uint8_t k : keys) r.wentDown[k] = 1;
        r.typed = text;
        SetScreenInput(r);
        f.OnTextInput(text);
    }
    static TextEdit* Field(int maxLength, const std::string& allowed = "")
    {
        auto* f = new TextEdit();
        f->SetFont("Fixed");
        f->SetMaxLength(maxLength);
        f->SetRect(0, 0, 300, 40);
        f->SetAllowedCharacters(allowed);
        f->OnFocusGained();
        return f;
    }
};

TEST_F(TextEditTest, EditingKeysFiltersAndLimits)
{
    HB_Util::RefPtr<TextEdit> f = Field(19);
    EXPECT_EQ(f->GetVisibleLineCount(), 2);  // 41 / 14
    f->SetRect(0, 0, 300, 41);
    EXPECT_EQ(f->GetVisibleLineCount(), 3);  // both edges count: 42 / 14
    f->SetRect(0, 0, 300, 40);
    Type(*f, "abcdefghijklmnopqrst");
    EXPECT_EQ(f->GetText(), "abcdefghijklmnopqrs");  // the 20th is dropped
    Type(*f, "\bT");
    EXPECT_EQ(f->GetText(), "abcdefghijklmnopqrT");

    HB_Util::RefPtr<TextEdit> save = Field(19, kSaveNameCharacters);
    Type(*save, "a-b");
    EXPECT_EQ(save->GetText(), "ab");

    HB_Util::RefPtr<TextEdit> mid = Field(10);
    mid->SetText("abc", true);
    mid->cursor = 1;
    Type(*mid, "X");
    EXPECT_EQ(mid->GetText(), "aXbc");
    EXPECT_EQ(mid->cursor, 2);
    Type(*mid, "", {UiKey::Home, UiKey::Delete});
    EXPECT_EQ(mid->GetText(), "Xbc");
    Type(*mid, "\b", {UiKey::End});
    EXPECT_EQ(mid->GetText(), "Xb");
    Type(*mid, "\n");
    EXPECT_EQ(mid->GetText(), "Xb");
    mid->SetText("abcde", false);
    EXPECT_EQ(mid->cursor, 2);
    mid->cursor = 10;
    mid->SetText("abcde", false);
    EXPECT_EQ(mid->cursor, 5);
    Type(*mid, "Z", {UiKey::Right});  // Right at the end stays at the end
    EXPECT_EQ(mid->GetText(), "abcdeZ");
    EXPECT_EQ(mid->cursor, 6);

    HB_Util::RefPtr<TextEdit> none = Field(0);
    none->SetText("ab", true);
    Type(*none, "c\b");
    EXPECT_EQ(none->GetText(), "a");  // no typing, but Backspace works
}

TEST_F(TextEditTest, WrapsIntoLinesAndPlacesTheCursor)
{
    HB_Util::RefPtr<TextEdit> f = Field(100);
    f->SetRect(10, 20, 10 + 14 * 5, 20 + 60);
    f->SetText("abc defg hijklmnop", true);
    ASSERT_EQ(f->GetLineCount(), 4);
    EXPECT_EQ(f->lines[0], "abc");
    EXPECT_EQ(f->lines[1], "defg");
    EXPECT_EQ(f->lines[2], "hijkl");
    EXPECT_EQ(f->lines[3], "mnop");
    EXPECT_EQ(f->cursorY, 20 + 3 * 14);
    EXPECT_EQ(f->cursorX, 10 + 4 * 14);
    // A field narrower than one glyph still wraps, one character a line.
    HB_Util::RefPtr<TextEdit> narrow = Field(100);
    narrow->SetRect(0, 0, 5, 100);
    narrow->SetText("abcd", true);
    EXPECT_EQ(narrow->GetLineCount(), 4);
    EXPECT_EQ(narrow->cursorY, 3 * 14);

    // Only lines from firstLine, at most visibleLines of them, are drawn.
    f->SetFirstLine(1);
    uitest::QuadLog log;
    f->Render();
    ASSERT_EQ(f->GetVisibleLineCount(), 4);  // 61 / 14
    int drawn = 0;
    for (const auto& q : log.quads) drawn += q.vertices[0].y >= 20 ? 1 : 0;
    EXPECT_EQ(drawn, 4 + 5 + 4 + 1);  // lines 1..3 and the cursor

    // A font without glyphs is as no font: nothing fits, nothing breaks.
    HB_Util::RefPtr<TextEdit> empty = new TextEdit();
    empty->SetFont("Empty");
    empty->SetRect(0, 0, 100, 40);
    ASSERT_NE(empty->GetFont(), nullptr);
    EXPECT_EQ(empty->GetVisibleLineCount(), 0);
    empty->SetText("abc", true);
    empty->Render();
}

TEST_F(TextEditTest, CursorBlinksWhileFocused)
{
    HB_Util::RefPtr<TextEdit> f = Field(5);
    EXPECT_TRUE(f->cursorVisible);
    f->Update(0.3f);
    EXPECT_TRUE(f->cursorVisible);
    EXPECT_EQ(f->state, 1);
    f->Update(0.3f);
    EXPECT_FALSE(f->cursorVisible);
    f->OnFocusLost();
    f->Update(0.1f);
    EXPECT_EQ(f->state, 0);
    f->SetEnabled(false);
    f->Update(0.1f);
    EXPECT_EQ(f->state, 2);
}

// ---- pop-ups over a screen, with the demo art ----

int okCalls = 0, cancelCalls = 0, finishCalls = 0;
std::vector<std::string> order;
void OnOk()
{
    ++okCalls;
    order.push_back("ok");
}
void OnCancel()
{
    ++cancelCalls;
}
void OnFinish()
{
    ++finishCalls;
}

struct Below : GameWindowClass
{
    Below() : GameWindowClass(false) { flags = 0x18; }
    bool HandleInput(float) override
    {
        ++inputs;
        return false;
    }
    void Update(float dt) override
    {
        GameWindowClass::Update(dt);
        order.push_back("below");
    }
    int inputs = 0;
};

class PopupTest : public uitest::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(demodata::WriteDemoInterface(dir.Path()));
        okCalls = cancelCalls = finishCalls = 0;
        order.clear();
        stack.PushScreen(&below, 0);
    }
    void TearDown() override
    {
        stack.PopAllScreens();
        UiTest::TearDown();
    }
    void Tick(const ScreenInputRecord& in)
    {
        SetScreenInput(in);
        stack.HandleInput(0.05f);
        order.push_back("input done");
        stack.Update(0.05f);
    }
    // Moves onto (x, y), presses and releases there.
    void Click(int x, int y)
    {
        Tick(Mouse(x, y));
        Tick(Mouse(x, y, true));
        Tick(Mouse(x, y, false));
    }
    InterfaceControllerClass stack;
    Below below;
};

TEST_F(PopupTest, MessageBoxAnswersInTheInputPassAndLeavesInThatTicksUpdate)
{
    ShowMessageBox("Hello", MSGBOX_OK | MSGBOX_CANCEL, &OnOk, nullptr);
    ASSERT_TRUE(IsMessageBoxShown());
    MessageBoxScreen& box = TheMessageBox();
    EXPECT_EQ(box.buttonMask, MSGBOX_OK);
    ASSERT_NE(box.GetBackground(0), nullptr);
    EXPECT_TRUE(box.GetBackground(0)->IsLoaded());
    EXPECT_EQ(box.GetBackground(0)->DestRect, (Rect{387, 309, 637, 459}));
    EXPECT_TRUE(box.GetGadget(1)->enabled);
    EXPECT_TRUE(box.GetGadget(2)->hidden);
    // The OK window, not the Cancel one: its tile is named after the file.
    EXPECT_NE(box.GetBackground(0)->TileTexture(0)->name.find("OK_Window"), std::string::npos);

    Tick(Mouse(500, 430));
    Tick(Mouse(500, 430, true));
    order.clear();
    Tick(Mouse(500, 430, false));
    EXPECT_EQ(okCalls, 1);
    EXPECT_EQ(order, (std::vector<std::string>{"ok", "input done", "below"}));
    EXPECT_FALSE(IsMessageBoxShown());
    EXPECT_EQ(stack.TopScreen(), &below);
    EXPECT_EQ(below.inputs, 0);  // the box kept every input while it was up
    EXPECT_EQ(uitest::PlayedSounds(), (std::vector<std::string>{"ClickD.wav"}));
}

TEST_F(PopupTest, SecondBoxReplacesTheFirst)
{
    ShowMessageBox("First", MSGBOX_CANCEL, nullptr, &OnCancel);
    // A Cancel-only box: OK hidden and off, the Cancel window behind.
    EXPECT_TRUE(TheMessageBox().GetGadget(1)->hidden);
    EXPECT_FALSE(TheMessageBox().GetGadget(1)->enabled);
    EXPECT_FALSE(TheMessageBox().GetGadget(2)->hidden);
    ASSERT_NE(TheMessageBox().GetBackground(0), nullptr);
    ASSERT_NE(TheMessageBox().GetBackground(0)->TileTexture(0), nullptr);
    EXPECT_NE(TheMessageBox().GetBackground(0)->TileTexture(0)->name.find("Cancel_Window"),
              std::string::npos);
    ShowMessageBox("Connection lost. Press okay to abort.", MSGBOX_OK, &OnOk, nullptr);
    EXPECT_EQ(stack.Depth(), 2);
    auto* text = static_cast<HB_UI::TextEdit*>(TheMessageBox().GetGadget(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), "Connection lost. Press okay to abort.");
    EXPECT_TRUE(TheMessageBox().GetGadget(1)->enabled);
    EXPECT_FALSE(TheMessageBox().GetGadget(1)->hidden);
    Click(500, 430);
    EXPECT_EQ(okCalls, 1);
    EXPECT_EQ(cancelCalls, 0);
    EXPECT_EQ(stack.TopScreen(), &below);
    EXPECT_EQ(stack.Depth(), 1);
}

// Return answers a box as its OK button and Escape as its Cancel button, each
// only while that button is shown; a box without buttons waits for the program.
TEST_F(PopupTest, ReturnAndEscapeAnswerAsTheButtonTheBoxShows)
{
    struct Case
    {
        std::int32_t buttons;
        std::uint8_t key;
        int ok, cancel;
        bool closed;
    } cases[] = {
        {MSGBOX_OK, UiKey::Enter, 1, 0, true},
        {MSGBOX_OK, UiKey::KeypadEnter, 1, 0, true},
        {MSGBOX_OK, UiKey::Escape, 0, 0, false},
        {MSGBOX_CANCEL, UiKey::Escape, 0, 1, true},
        {MSGBOX_CANCEL, UiKey::Enter, 0, 0, false},
        {0, UiKey::Enter, 0, 0, false},
        {MSGBOX_OK | MSGBOX_CANCEL, UiKey::Enter, 1, 0, true},
    };
    for (const Case& c : cases)
    {
        okCalls = cancelCalls = 0;
        ShowMessageBox("Saved as Demo.", c.buttons, &OnOk, &OnCancel);
        Tick(Mouse(100, 100));
        ScreenInputRecord key = Mouse(100, 100);
        key.wentDown[c.key] = 1;
        Tick(key);
        Tick(Mouse(100, 100));
        EXPECT_EQ(okCalls, c.ok) << c.buttons << " " << int(c.key);
        EXPECT_EQ(cancelCalls, c.cancel) << c.buttons << " " << int(c.key);
        EXPECT_EQ(IsMessageBoxShown(), !c.closed) << c.buttons << " " << int(c.key);
        if (IsMessageBoxShown()) CloseMessageBox();
        while (stack.TopScreen() != &below) stack.PopScreen();
    }
}

// A message too long for the box at the font's size is drawn smaller, every
// line inside the field; a short one keeps the full size.
TEST_F(PopupTest, ALongMessageIsDrawnSmallerToFitTheBox)
{
    const std::string cause =
        "Failed to create game session.  Port 1944 is in use by another program. Close it and try again.";
    const std::string longText = cause + " " + cause + " " + cause;
    for (const std::string& text :
         {std::string("Hello"), longText, longText + " " + longText + " " + longText})
    {
        SCOPED_TRACE(text);
        ShowMessageBox(text, MSGBOX_OK, nullptr, nullptr);
        auto* field = static_cast<HB_UI::TextEdit*>(TheMessageBox().GetGadget(0));
        ASSERT_NE(field, nullptr);
        ASSERT_GT(field->GetVisibleLineCount(), 0);
        if (text == "Hello")
        {
            EXPECT_EQ(field->scale, 1.0f);
        }
        else if (text == longText)
        {
            EXPECT_LT(field->scale, 1.0f);
            EXPECT_LE(field->GetLineCount(), field->GetVisibleLineCount());
        }
        else
        {
            EXPECT_GT(field->scale, 0.4f);  // never too small to read; the rest may be cut
        }
        CloseMessageBox();
    }
}

Below* pushedOver = nullptr;
void PushOver()
{
    InterfaceControllerClass::Current()->PushScreen(pushedOver, 0);
}

TEST_F(PopupTest, BoxLeavesByItsOwnNodeWhenACallbackPushedOverIt)
{
    Below over;
    over.flags = 0x11;  // a pop-up: the box below it is still updated
    pushedOver = &over;
    ShowMessageBox("Go on?", MSGBOX_OK, &PushOver, nullptr);
    Click(500, 430);
    EXPECT_EQ(stack.TopScreen(), &over);
    EXPECT_FALSE(stack.IsOnStack(&TheMessageBox()));
    EXPECT_TRUE(stack.IsOnStack(&below));
    stack.PopScreen();
}

TEST_F(PopupTest, SavePopupEnablesFinishByTheName)
{
    SavePopupScreen& save = TheSavePopup();
    save.saveName = "Operation";
    save.finishCallback = &OnFinish;
    stack.PushScreen(&save, 0);
    HB_UI::Gadget* finish = save.GetGadget(1);
    ASSERT_NE(finish, nullptr);
    EXPECT_FALSE(finish->enabled);
    Tick(Mouse(0, 0));
    EXPECT_TRUE(finish->enabled);
    // Blanks only: no name.
    Click(400, 390);  // focus the field
    ScreenInputRecord typed = Mouse(400, 390);
    typed.wentDown[UiKey::End] = 1;
    typed.typed = std::string(9, '\b') + "  ";
    Tick(typed);
    Tick(Mouse(400, 390));
    EXPECT_FALSE(finish->enabled);
    typed.typed = " Day 1 ";
    Tick(typed);
    Tick(Mouse(400, 390));
    EXPECT_TRUE(finish->enabled);
    Click(580, 425);
    EXPECT_EQ(finishCalls, 1);
    EXPECT_EQ(save.saveName, "Day 1");
    EXPECT_FALSE(stack.IsOnStack(&save));

    // Cancel keeps the proposed name and calls nothing.
    save.saveName = "Keep";
    save.finishCallback = &OnFinish;
    stack.PushScreen(&save, 0);
    Click(440, 425);
    EXPECT_EQ(finishCalls, 1);
    EXPECT_EQ(save.saveName, "Keep");
    EXPECT_FALSE(stack.IsOnStack(&save));
}

// The name field has the keyboard as soon as the pop-up is up, so what is typed
// before any click is kept; Return finishes as Finish does, only with a name,
// and Escape cancels. Typed and Return in one pass save what was typed.
TEST_F(PopupTest, SavePopupTakesTypingAtOnceAndFinishesOnReturn)
{
    struct Case
    {
        const char* proposed;
        std::string typed;  // typed at the end of the proposed name, before any click
        std::uint8_t key;   // in the pass after the typing; 0: in the same pass
        int finished;
        const char* saved;  // saveName afterwards
        bool open;
    } cases[] = {
        {"", "Day 1", UiKey::Enter, 1, "Day 1", false},
        {"", "Day 1", UiKey::KeypadEnter, 1, "Day 1", false},
        {"", "Ridge", 0, 1, "Ridge", false},
        {"Operation", " Two", UiKey::Enter, 1, "Operation Two", false},
        {"Operation", std::string(9, '\b') + "Hill 203", UiKey::Enter, 1, "Hill 203", false},
        {"", "a/b\\..c:d", UiKey::Enter, 1, "abcd", false},
        {"", std::string(25, 'x'), UiKey::Enter, 1, "xxxxxxxxxxxxxxxxxxx", false},
        {"", "   ", UiKey::Enter, 0, "", true},
        {"", "", UiKey::Enter, 0, "", true},
        {"Keep", "er", UiKey::Escape, 0, "Keep", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.proposed) + "|" + c.typed + "|" + std::to_string(c.key));
        finishCalls = 0;
        below.inputs = 0;
        SavePopupScreen& save = TheSavePopup();
        save.saveName = c.proposed;
        save.finishCallback = &OnFinish;
        stack.PushScreen(&save, 0);
        Tick(Mouse(100, 100));
        ScreenInputRecord typed = Mouse(100, 100);
        typed.typed = c.typed;
        if (!c.typed.empty()) typed.wentDown[UiKey::Space] = 1;
        if (c.key == 0) typed.wentDown[UiKey::Enter] = 1;
        Tick(typed);
        if (c.key != 0)
        {
            ScreenInputRecord key = Mouse(100, 100);
            key.wentDown[c.key] = 1;
            Tick(key);
        }
        EXPECT_EQ(below.inputs, 0) << "a key went through the pop-up";
        Tick(Mouse(100, 100));
        EXPECT_EQ(finishCalls, c.finished);
        EXPECT_EQ(save.saveName, c.saved);
        EXPECT_EQ(stack.IsOnStack(&save), c.open);
        if (stack.IsOnStack(&save))
        {
            Click(440, 425);  // Cancel
            EXPECT_FALSE(stack.IsOnStack(&save));
        }
    }
}

}  // namespace
