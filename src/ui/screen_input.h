#pragma once
// The tick's input as the screens read it: the mouse in 1024 x 768 screen
// pixels with buttons 0 (left) and 1 (right) held or not and the presses and
// releases of each since the last poll, the keys that went down this tick by
// scan code, and the text typed this tick (8 backspace, 10 Enter). A click or
// a key tapped between two polls is not held at the poll, yet shows in its
// counts. The input wiring of start-up fills it each tick before the screen
// stack's input pass; tests fill it with scripted records.

#include <array>
#include <cstdint>
#include <string>

struct ScreenInputRecord
{
    std::int32_t mouseX = 0, mouseY = 0;
    std::array<bool, 2> buttonDown{};
    std::array<std::int32_t, 2> buttonPresses{}, buttonReleases{};  // since the last poll
    std::array<std::uint8_t, 256> wentDown{};
    std::array<bool, 256> held{};  // keys down now, by scan code (held from before counts)
    std::string typed;

    bool WentDown(std::uint8_t scanCode) const { return wentDown[scanCode] != 0; }
    bool AnyWentDown() const;
    bool IsHeld(std::uint8_t scanCode) const { return held[scanCode]; }
    bool IsMouseButtonDown(int button) const { return button >= 0 && button < 2 && buttonDown[button]; }
    // Held now or pressed since the last poll: what a "press any key" check asks.
    bool IsHeldOrWentDown(std::uint8_t scanCode) const { return held[scanCode] || wentDown[scanCode] != 0; }
    bool IsMouseButtonDownOrPressed(int button) const
    {
        return IsMouseButtonDown(button) || (button >= 0 && button < 2 && buttonPresses[button] > 0);
    }
};

const ScreenInputRecord& CurrentScreenInput();
void SetScreenInput(const ScreenInputRecord& record);

// The software cursor's hidden flag, which the screens set (the cursor object
// reads it when it draws).
void SetSoftwareCursorHidden(bool hidden);
bool IsSoftwareCursorHidden();

// Editing keys by scan code.
namespace UiKey
{
inline constexpr std::uint8_t Home = 0xC7, End = 0xCF, Left = 0xCB, Right = 0xCD, Delete = 0xD3, Enter = 0x1C,
                              Escape = 0x01, Space = 0x39, KeypadEnter = 0x9C, Up = 0xC8, Down = 0xD0;
}
