#pragma once
// The keyboard and mouse as the game reads them: the device poller fills
// per-frame records once per tick (priority -6000), the in-battle controller
// reads them (-5000), and InputClass clears them (-4000), so later updates of
// the same tick see only what is held.

#include <array>
#include <cstdint>
#include <string>

#include "platform/input/devices.h"
#include "view/registry.h"

struct ButtonState
{
    std::int32_t presses = 0;
    std::int32_t releases = 0;
    std::int32_t up = 1;  // not cleared per frame
    std::uint8_t wentDown = 0;
    std::int32_t pressX = -1, pressY = -1;

    void Press()
    {
        ++presses;
        wentDown = 1;
        up = 0;
    }
    void Release()
    {
        ++releases;
        up = 1;
    }
    void ClearFrame()
    {
        presses = releases = 0;
        wentDown = 0;
        pressX = pressY = -1;
    }
};

class KeyboardState
{
public:
    std::array<ButtonState, 256> keys;

    bool WentDown(std::uint8_t scanCode) const { return keys[scanCode].wentDown != 0; }
    bool AnyWentDown() const;
    const std::string& GetTypedText() const { return typed_; }
    void AppendTyped(char c)
    {
        if (c != 0) typed_.push_back(c);
    }
    void ClearFrame();

private:
    std::string typed_;
};

class MouseState
{
public:
    std::array<ButtonState, 4> buttons;  // 0 left, 1 right; 2 and 3 never pressed

    bool IsButtonDown(int button) const
    {
        return InRange(button) && buttons[static_cast<std::size_t>(button)].up == 0;
    }
    void Press(int button, std::int32_t x, std::int32_t y);
    void Release(int button);
    void ClearFrame();

private:
    static bool InRange(int b) { return b >= 0 && b < 4; }
};

class InputClass final : public Updateable
{
public:
    InputClass();
    ~InputClass();
    bool CreateStates();
    void Update(float dt) override;

    KeyboardState* Keyboard() const { return keyboard_; }
    MouseState* Mouse() const { return mouse_; }

private:
    KeyboardState* keyboard_ = nullptr;
    MouseState* mouse_ = nullptr;
};

// Scan codes the game names.
namespace ScanCode
{
inline constexpr std::uint8_t Escape = 0x01, Tab = 0x0F, Q = 0x10, LeftCtrl = 0x1D, A = 0x1E,
                              LeftShift = 0x2A, Comma = 0x33, RightShift = 0x36, Space = 0x39, F2 = 0x3C,
                              KeypadMinus = 0x4A, KeypadPlus = 0x4E, RightCtrl = 0x9D;
}

class DirectInputClass final : public Updateable
{
public:
    // The devices and the records outlive this object. Start-up creates the
    // records after the devices are set up and hands them over with SetRecords;
    // until then the poll reads the devices and drops their events.
    explicit DirectInputClass(input::Devices& devices);
    DirectInputClass(input::Devices& devices, InputClass& records);
    void SetRecords(InputClass* records) { records_ = records; }
    ~DirectInputClass();

    bool Initialize();
    void Update(float dt) override;

    bool IsMouseButtonDown(int button) const;
    void GetMousePosition(std::int32_t& x, std::int32_t& y) const
    {
        x = cursorX_;
        y = cursorY_;
    }
    int CountButtonPresses(int button) const;
    // Down events of a key among the last poll's events: a key pressed and
    // released between two polls is not held at the poll, yet was pressed.
    int CountKeyPresses(std::uint8_t code) const;
    // Held at the last poll, or pressed since the one before.
    bool HeldOrPressed(std::uint8_t code) const { return Held(code) || CountKeyPresses(code) > 0; }

    // Immediate key bytes of the last poll (bit 7 while held); all 0 when unreadable.
    std::array<std::uint8_t, 256> keyState{};

    // Character tables by scan code (0: no character).
    std::array<char, 256> unshifted{};
    std::array<char, 256> shifted{};

private:
    void BuildKeyTables();
    bool PollMouse();
    bool PollKeyboard();
    void ProcessMouseEvents();
    void ProcessKeyEvents();
    void HandleHotKeys(float dt);
    bool Held(std::uint8_t code) const { return (keyState[code] & 0x80) != 0; }

    input::Devices& devices_;
    InputClass* records_ = nullptr;
    bool keyboardPresent_ = false, mousePresent_ = false;
    // Created and configured by Initialize; only these are polled.
    bool keyboardSetUp_ = false, mouseSetUp_ = false;
    input::MouseImmediate mouseState_;
    std::int32_t cursorX_ = 0, cursorY_ = 0;
    std::array<input::BufferedEvent, input::kEventBufferSize> mouseEvents_{};
    int mouseEventCount_ = 0;
    std::array<input::BufferedEvent, input::kKeyEventBufferSize> keyEvents_{};
    int keyEventCount_ = 0;
    std::uint8_t shift_ = 0;
    bool spaceLatch_ = false, commaLatch_ = false;
};
