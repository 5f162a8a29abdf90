#include "app/input.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>
#include <algorithm>

#include "app/app_state.h"
#include "battle_ui/chat_line.h"
#include "platform/sys/diag.h"
#include "support/guards.h"
#include "ui/screen_id.h"
#include "view/brightness.h"
#include "view/markers_state.h"

namespace
{

class InputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sink_.emplace([this](std::string_view t) { debug_ += t; });
        records_.CreateStates();
        ASSERT_TRUE(poller_.Initialize());
        AppState.quit = 0;
        CurrentScreenId = 0;
        SetBattleChatOpen(false);
    }
    void TearDown() override
    {
        CurrentScreenId = 0;
        SetBattleChatOpen(false);
    }

    // One tick: the poll (-6000) then the clear (-4000) runs later; tests read in between.
    void Poll(float dt = 0.067f) { poller_.Update(dt); }
    void Key(SDL_Scancode k, bool down) { devices_.OnKey(k, down, t_++); }

    input::Devices devices_;
    InputClass records_;
    DirectInputClass poller_{devices_, records_};
    std::string debug_;
    std::optional<hbtest::DebugSinkGuard> sink_;
    std::uint32_t t_ = 0;
};

TEST_F(InputTest, EnumerationLines)
{
    EXPECT_EQ(debug_,
              "\n--- Input Devices -----------------------------\n"
              "Found: Mouse (Type: Mouse)\n"
              "Found: Keyboard (Type: Keyboard)\n"
              "--- End Input Devices -------------------------\n\n");
}

TEST_F(InputTest, TypedTextFollowsShiftAndEventOrder)
{
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_A, false);
    Key(SDL_SCANCODE_LSHIFT, true);
    Key(SDL_SCANCODE_RSHIFT, true);
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_A, false);
    Key(SDL_SCANCODE_RSHIFT, false);  // one Shift up clears the shift state
    Key(SDL_SCANCODE_1, true);
    Key(SDL_SCANCODE_F2, true);
    Key(SDL_SCANCODE_TAB, true);
    Key(SDL_SCANCODE_ESCAPE, true);
    Key(SDL_SCANCODE_KP_7, true);
    Poll();
    KeyboardState& kb = *records_.Keyboard();
    EXPECT_EQ(kb.GetTypedText(), std::string("aA1\a7"));
    EXPECT_TRUE(kb.WentDown(ScanCode::Tab));
    EXPECT_TRUE(kb.WentDown(ScanCode::Escape));
    // Pressed and released within the tick: went down and up at once.
    EXPECT_EQ(kb.keys[ScanCode::A].wentDown, 1);
    EXPECT_EQ(kb.keys[ScanCode::A].up, 1);
    EXPECT_EQ(kb.keys[ScanCode::A].presses, 2);
    EXPECT_EQ(kb.keys[0x02].up, 0);  // '1' still held
    records_.Update(0.067f);
    EXPECT_FALSE(kb.AnyWentDown());
    EXPECT_TRUE(kb.GetTypedText().empty());
    EXPECT_EQ(kb.keys[0x02].up, 0);  // held state survives the clear
}

TEST_F(InputTest, MouseButtonsAndOverflow)
{
    devices_.OnMouseMotion(100, 200, 3, 4, t_++);
    devices_.OnMouseButton(0, true, t_++);
    devices_.OnMouseButton(2, true, t_++);  // middle: device state only
    devices_.OnMouseButton(1, true, t_++);
    devices_.OnMouseButton(1, false, t_++);
    Poll();
    MouseState& m = *records_.Mouse();
    EXPECT_TRUE(m.IsButtonDown(0));
    EXPECT_EQ(m.buttons[0].pressX, 100);
    EXPECT_EQ(m.buttons[0].pressY, 200);
    EXPECT_FALSE(m.IsButtonDown(1));
    EXPECT_EQ(m.buttons[1].wentDown, 1);
    EXPECT_EQ(m.buttons[2].presses, 0);
    EXPECT_TRUE(poller_.IsMouseButtonDown(2));
    EXPECT_EQ(poller_.CountButtonPresses(1), 1);
    std::int32_t x, y;
    poller_.GetMousePosition(x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 200);

    // Key events between two polls: a slow picture brings many. Every one up
    // to the keyboard's buffer is processed in order (typing at 16 keys a
    // second, 30 s of them); past it the newest are lost.
    struct Row
    {
        int presses;
        int arrive;
    };
    for (const Row& row : {Row{16, 16}, Row{17, 17}, Row{480, 480}, Row{512, 512}, Row{530, 512}})
    {
        SCOPED_TRACE(row.presses);
        records_.Update(0.067f);
        std::string expected;
        for (int i = 0; i < row.presses; ++i)
        {
            const bool b = i % 3 != 0;
            Key(b ? SDL_SCANCODE_B : SDL_SCANCODE_N, true);
            Key(b ? SDL_SCANCODE_B : SDL_SCANCODE_N, false);
            if (i < row.arrive) expected += b ? 'b' : 'n';
        }
        Poll();
        EXPECT_EQ(records_.Keyboard()->GetTypedText(), expected);
        EXPECT_EQ(poller_.CountKeyPresses(0x30), std::count(expected.begin(), expected.end(), 'b'));
    }
    // The mouse keeps its 32: a burst of clicks that long is not a player's.
    records_.Update(0.067f);
    for (int i = 0; i < 20; ++i)
    {
        devices_.OnMouseButton(0, false, t_++);
        devices_.OnMouseButton(0, true, t_++);
    }
    Poll();
    EXPECT_EQ(poller_.CountButtonPresses(0), input::kEventBufferSize / 2);
}

TEST_F(InputTest, HotKeys)
{
    // Ctrl+Q quits anywhere but in the open battle chat.
    CurrentScreenId = kBattleScreenId;
    SetBattleChatOpen(true);
    Key(SDL_SCANCODE_RCTRL, true);
    Key(SDL_SCANCODE_Q, true);
    Poll();
    EXPECT_EQ(AppState.quit, 0);
    SetBattleChatOpen(false);
    CurrentScreenId = 8;
    Poll();
    EXPECT_EQ(AppState.quit, 1);
    Key(SDL_SCANCODE_RCTRL, false);
    Key(SDL_SCANCODE_Q, false);

    // Comma toggles once per press, and only in the battle screen.
    TreeFadeRadiusSq = 225.0f;
    Key(SDL_SCANCODE_COMMA, true);
    Poll();
    EXPECT_EQ(TreeFadeRadiusSq, 225.0f);
    CurrentScreenId = kBattleScreenId;
    Key(SDL_SCANCODE_COMMA, false);
    Key(SDL_SCANCODE_COMMA, true);
    Poll();
    Poll();
    EXPECT_EQ(TreeFadeRadiusSq, 5625.0f);
    Key(SDL_SCANCODE_COMMA, false);
    Poll();
    Key(SDL_SCANCODE_COMMA, true);
    Poll();
    EXPECT_EQ(TreeFadeRadiusSq, 225.0f);

    // Space: held from the first tick seen down until seen up, also if chat opens meanwhile.
    Key(SDL_SCANCODE_SPACE, true);
    Poll();
    EXPECT_EQ(SpaceKeyHeld, 1);
    SetBattleChatOpen(true);
    Key(SDL_SCANCODE_SPACE, false);
    Poll();
    EXPECT_EQ(SpaceKeyHeld, 0);
}

// A key pressed and released between two polls is not held at the poll, yet
// it was pressed once: the records count it, and the keys that act on a press
// (comma, Ctrl+Q, the camera's) see it through HeldOrPressed.
TEST_F(InputTest, ATapBetweenTwoPollsIsOnePressAndOneRelease)
{
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_A, false);
    Poll();
    const ButtonState& a = records_.Keyboard()->keys[ScanCode::A];
    EXPECT_EQ(a.presses, 1);
    EXPECT_EQ(a.releases, 1);
    EXPECT_EQ(a.wentDown, 1);
    EXPECT_EQ(a.up, 1);
    EXPECT_EQ(poller_.keyState[ScanCode::A], 0);
    EXPECT_EQ(poller_.CountKeyPresses(ScanCode::A), 1);
    EXPECT_TRUE(poller_.HeldOrPressed(ScanCode::A));
    records_.Update(0.067f);
    Poll();
    EXPECT_EQ(poller_.CountKeyPresses(ScanCode::A), 0);
    EXPECT_FALSE(poller_.HeldOrPressed(ScanCode::A));

    // Comma: each tap switches once; so does a release and a press again
    // between two polls while it was held and latched.
    CurrentScreenId = kBattleScreenId;
    const float fade = TreeFadeRadiusSq;
    hbtest::OnExit restoreFade([fade] { TreeFadeRadiusSq = fade; });
    TreeFadeRadiusSq = 5625.0f;
    Key(SDL_SCANCODE_COMMA, true);
    Key(SDL_SCANCODE_COMMA, false);
    Poll();
    EXPECT_EQ(TreeFadeRadiusSq, 225.0f);
    Poll();
    EXPECT_EQ(TreeFadeRadiusSq, 225.0f);
    Key(SDL_SCANCODE_COMMA, true);
    Poll();
    EXPECT_EQ(TreeFadeRadiusSq, 5625.0f);
    Key(SDL_SCANCODE_COMMA, false);
    Key(SDL_SCANCODE_COMMA, true);
    Poll();
    EXPECT_EQ(TreeFadeRadiusSq, 225.0f);
    Poll();
    EXPECT_EQ(TreeFadeRadiusSq, 225.0f);
    Key(SDL_SCANCODE_COMMA, false);
    Poll();
    // While chatting a tap does nothing.
    SetBattleChatOpen(true);
    Key(SDL_SCANCODE_COMMA, true);
    Key(SDL_SCANCODE_COMMA, false);
    Poll();
    EXPECT_EQ(TreeFadeRadiusSq, 225.0f);
    SetBattleChatOpen(false);

    // Ctrl held, Q tapped: the program quits.
    Key(SDL_SCANCODE_LCTRL, true);
    Poll();
    EXPECT_EQ(AppState.quit, 0);
    Key(SDL_SCANCODE_Q, true);
    Key(SDL_SCANCODE_Q, false);
    Poll();
    EXPECT_EQ(AppState.quit, 1);
    Key(SDL_SCANCODE_LCTRL, false);
}

TEST_F(InputTest, BrightnessKeysFollowTheTick)
{
    bool deviceTakesRamp = true;
    SetGammaRampTarget([&](const GammaRamp&) { return deviceTakesRamp; });
    Brightness = 0.5f;
    CurrentScreenId = kBattleScreenId;
    Key(SDL_SCANCODE_KP_PLUS, true);
    for (int i = 0; i < 30; ++i) Poll(0.067f);
    EXPECT_NEAR(Brightness, 0.761f, 0.002f);
    Key(SDL_SCANCODE_KP_PLUS, false);
    Key(SDL_SCANCODE_KP_MINUS, true);
    deviceTakesRamp = false;  // no gamma support: the value stays
    Poll(0.067f);
    EXPECT_NEAR(Brightness, 0.761f, 0.002f);
    SetGammaRampTarget({});
}

TEST(Brightness, Ramps)
{
    GammaRamp identity = BuildGammaRamp(0.5f);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(identity.red[static_cast<std::size_t>(i)], 257 * i) << i;
    GammaRamp dark = BuildGammaRamp(0.25f);
    EXPECT_EQ(dark.green[0], 0);
    EXPECT_EQ(dark.green[255], 32767);
    GammaRamp bright = BuildGammaRamp(0.999f);
    EXPECT_EQ(bright.blue[0], 65403);
    EXPECT_EQ(bright.blue[255], 65535);

    GammaRamp last;
    SetGammaRampTarget(
        [&](const GammaRamp& r)
        {
            last = r;
            return true;
        });
    SetBrightness(1.0f);
    EXPECT_FLOAT_EQ(Brightness, 0.999f);
    SetBrightness(-3.0f);
    EXPECT_EQ(Brightness, 0.0f);
    EXPECT_EQ(last.red[255], 0);
    SetGammaRampTarget({});
    SetBrightness(0.7f);
    EXPECT_EQ(Brightness, 0.0f);  // no device: unchanged
}

}  // namespace
