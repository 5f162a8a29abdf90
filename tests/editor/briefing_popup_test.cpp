// The briefing pop-up over a screen, with the demo art: typed texts kept by
// Finish and dropped by Cancel; the quote cannot be typed.
#include <memory>

#include "demodata/interface_art.h"
#include "editor/briefing_text_screen.h"
#include "support/guards.h"
#include "ui/interface_controller.h"
#include "ui/screen_id.h"
#include "ui/ui_fixture.h"
#include "view/audio/audio_layer.h"
#include "view/audio/fake_device.h"

namespace
{
using uitest::Mouse;

struct Below : GameWindowClass
{
    Below() : GameWindowClass(false) { flags = 0x18; }
};

class BriefingPopupTest : public uitest::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(demodata::WriteDemoInterface(dir.Path()));
        stack.PushScreen(&below, 0);
        popup.texts = BriefingTexts{};
    }
    void TearDown() override
    {
        stack.PopAllScreens();
        popup.texts = BriefingTexts{};
        CurrentScreenId = 0;
        UiTest::TearDown();
    }
    void Tick(const ScreenInputRecord& in)
    {
        SetScreenInput(in);
        stack.HandleInput(0.05f);
        stack.Update(0.05f);
    }
    void Click(int x, int y)
    {
        Tick(Mouse(x, y));
        Tick(Mouse(x, y, true));
        Tick(Mouse(x, y, false));
    }
    void TypeInto(int x, int y, const std::string& text)
    {
        Click(x, y);
        ScreenInputRecord typed = Mouse(x, y);
        typed.wentDown[UiKey::End] = 1;  // typing arrives with a key that went down
        typed.typed = text;
        Tick(typed);
        Tick(Mouse(x, y));
    }
    InterfaceControllerClass stack;
    Below below;
    BriefingTextScreen& popup = TheBriefingTextScreen();
};

TEST_F(BriefingPopupTest, FinishStoresBothTextsAndCancelDropsTheTyping)
{
    popup.texts.text[1] = "Hold.";
    stack.PushScreen(&popup, 0);
    EXPECT_EQ(CurrentScreenId, 9);
    TypeInto(300, 200, "Take \"the\" bridge.");
    TypeInto(300, 430, " Now~");
    Click(700, 610);  // Finish
    EXPECT_FALSE(stack.IsOnStack(&popup));
    EXPECT_EQ(popup.texts.text[0], "Take the bridge.");
    EXPECT_EQ(popup.texts.text[1], "Hold. Now~");

    stack.PushScreen(&popup, 0);
    TypeInto(300, 200, std::string(300, 'x'));
    Click(600, 610);  // Cancel
    EXPECT_FALSE(stack.IsOnStack(&popup));
    EXPECT_EQ(popup.texts.text[0], "Take the bridge.");

    // At most 256 characters go into a field.
    stack.PushScreen(&popup, 0);
    TypeInto(300, 430, std::string(300, 'y'));
    Click(700, 610);
    EXPECT_EQ(popup.texts.text[1], "Hold. Now~" + std::string(246, 'y'));
}

// The pop-up's update keeps the menu music going, as every pop-up's does: music
// that has stopped while it is open starts again.
TEST_F(BriefingPopupTest, TheMusicKeepsPlayingWhileThePopUpIsOpen)
{
    dir.Write("Data/Music/music0.wav", "wav");
    std::uint32_t now = 100000;
    hbtest::MillisecondSourceGuard clock([&now] { return now; });
    hbtest::FakeScript script;
    install_audio_device(std::make_unique<hbtest::FakeDevice>(script));
    hbtest::OnExit device(
        []
        {
            close_audio();
            install_audio_device(nullptr);
        });
    ASSERT_EQ(open_audio(nullptr, 24, "Data\\Music", "Data\\Effects", "", false), 1);
    ASSERT_EQ(play_music("music0.wav"), 1);
    stack.PushScreen(&popup, 0);
    Tick(Mouse(10, 10));
    ASSERT_EQ(script.ch[0].plays, 1);

    // The track has ended and its grace is over.
    now += 7000;
    ASSERT_EQ(is_music_playing(), 0);
    Tick(Mouse(10, 10));
    EXPECT_EQ(script.ch[0].plays, 2);
}
}  // namespace
