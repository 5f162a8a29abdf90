// What the poll keeps when events crowd in, and how the devices are set up.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <string>

#include "app/app_state.h"
#include "app/input.h"
#include "platform/input/devices.h"
#include "platform/sys/diag.h"
#include "ui/screen_id.h"

namespace
{

// Captures the debug lines for the life of the object.
class DebugCapture
{
public:
    DebugCapture() : old_(sys::SetDebugSink([this](std::string_view t) { text += t; })) {}
    ~DebugCapture() { sys::SetDebugSink(old_); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;
    std::string text;

private:
    sys::DebugSink old_;
};

class InputEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        records_.CreateStates();
        AppState.quit = 0;
        CurrentScreenId = 0;
    }
    // One tick: the poll, then the clear that the tick's later update runs.
    void Tick()
    {
        poller_.Update(0.067f);
        typed_ += records_.Keyboard()->GetTypedText();
        presses_ += records_.Mouse()->buttons[0].presses;
        records_.Update(0.067f);
    }
    void Key(SDL_Scancode k, bool down) { devices_.OnKey(k, down, t_++); }

    DebugCapture debug_;
    input::Devices devices_;
    InputClass records_;
    DirectInputClass poller_{devices_, records_};
    std::uint32_t t_ = 0;
    std::string typed_;
    int presses_ = 0;
};

TEST_F(InputEvents, ClicksSurviveAnyBurstOfMotionAndWheel)
{
    ASSERT_TRUE(poller_.Initialize());
    for (int motions : {16, 100})
    {
        SCOPED_TRACE(motions);
        presses_ = 0;
        for (int i = 1; i <= motions; ++i)
        {
            devices_.OnMouseMotion(10 + i, 20 + i, 1, 1, t_++);
            devices_.OnMouseWheel(1, t_++);
        }
        devices_.OnMouseButton(0, true, t_++);
        devices_.OnMouseButton(0, false, t_++);
        poller_.Update(0.067f);
        MouseState& m = *records_.Mouse();
        EXPECT_EQ(m.buttons[0].presses, 1);
        EXPECT_EQ(m.buttons[0].releases, 1);
        EXPECT_EQ(poller_.CountButtonPresses(0), 1);
        // The press is placed at the latest position.
        EXPECT_EQ(m.buttons[0].pressX, 10 + motions);
        EXPECT_EQ(m.buttons[0].pressY, 20 + motions);
        records_.Update(0.067f);
    }
}

TEST_F(InputEvents, AnEventPastTheBufferIsLostForGood)
{
    ASSERT_TRUE(poller_.Initialize());
    // Keys: a full keyboard buffer of B, then C goes down.
    constexpr int kPresses = input::kKeyEventBufferSize / 2;
    for (int i = 0; i < kPresses; ++i)
    {
        Key(SDL_SCANCODE_B, true);
        Key(SDL_SCANCODE_B, false);
    }
    Key(SDL_SCANCODE_C, true);
    Tick();
    EXPECT_EQ(typed_, std::string(kPresses, 'b'));
    EXPECT_NE(poller_.keyState[0x2E] & 0x80, 0);  // the immediate state still knows C is held
    Tick();
    Tick();
    EXPECT_EQ(typed_, std::string(kPresses, 'b'));  // a lost event never comes later

    // Buttons: 32 events of the right button, then a left press.
    for (int i = 0; i < 16; ++i)
    {
        devices_.OnMouseButton(1, true, t_++);
        devices_.OnMouseButton(1, false, t_++);
    }
    devices_.OnMouseButton(0, true, t_++);
    poller_.Update(0.067f);
    EXPECT_EQ(poller_.CountButtonPresses(1), 16);
    EXPECT_EQ(records_.Mouse()->buttons[1].presses, 16);
    records_.Update(0.067f);
    Tick();
    Tick();
    EXPECT_EQ(presses_, 0);
    EXPECT_TRUE(poller_.IsMouseButtonDown(0));  // held in the immediate state
}

TEST_F(InputEvents, DevicesAreSetUpOnTheirOwnAndOnlyThoseArePolled)
{
    struct Case
    {
        input::DeviceType failing;
        const char* line;
    };
    const Case cases[] = {
        {input::DeviceType::Keyboard, "InitKeyboard() - Error creating device.\n"},
        {input::DeviceType::Mouse, "InitMouse() - Error creating device.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        input::Devices devices;
        InputClass records;
        records.CreateStates();
        DirectInputClass poller(devices, records);
        devices.SetSetUpFailure(c.failing, true);
        debug_.text.clear();
        EXPECT_FALSE(poller.Initialize());
        EXPECT_NE(debug_.text.find(c.line), std::string::npos) << debug_.text;

        devices.OnKey(SDL_SCANCODE_A, true, 1);
        devices.OnMouseMotion(30, 40, 1, 1, 2);
        devices.OnMouseButton(0, true, 3);
        poller.Update(0.067f);
        const bool keyboardWorks = c.failing != input::DeviceType::Keyboard;
        EXPECT_EQ(records.Keyboard()->GetTypedText(), keyboardWorks ? "a" : "");
        EXPECT_EQ(poller.keyState[0x1E] != 0, keyboardWorks);
        EXPECT_EQ(records.Mouse()->buttons[0].presses, keyboardWorks ? 0 : 1);
        EXPECT_EQ(poller.IsMouseButtonDown(0), !keyboardWorks);
    }
}

TEST_F(InputEvents, ADeviceWithoutFocusAtStartRecoversWhenFocusComes)
{
    devices_.OnFocus(false);
    EXPECT_FALSE(poller_.Initialize());  // set up, but not acquired
    devices_.OnFocus(true);
    Key(SDL_SCANCODE_A, true);
    devices_.OnMouseButton(0, true, t_++);
    Tick();
    EXPECT_EQ(typed_, "a");
    EXPECT_EQ(presses_, 1);
}

}  // namespace
