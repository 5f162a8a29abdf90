#pragma once
// Keyboard and mouse devices fed from the window's events: immediate state
// plus a buffer of events each (32 for the mouse, kKeyEventBufferSize for the
// keyboard), in the shape the game's input code polls.
// The mouse buffer holds only button events: motion and the wheel are positions
// (the latest wins) and live in the immediate state, so a burst of motion can
// never push a click out of the buffer.
// Keys are numbered by the classic PC scan codes (0x1E is A, 0x2A left Shift).
// Foreground, non-exclusive: while the window has no focus the devices cannot
// be acquired. No joystick is offered. Main thread only.

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace input
{

constexpr int kEventBufferSize = 32;
// The game polls once a picture: a slow picture leaves many keys between two
// polls, and every key typed meanwhile must still reach its text.
constexpr int kKeyEventBufferSize = 1024;

enum class DeviceType : std::uint8_t
{
    Mouse = 0x12,
    Keyboard = 0x13,
    Joystick = 0x14,
};

struct DeviceInfo
{
    std::string name;
    std::uint32_t type;  // low byte: DeviceType
};

// One buffered event: offset is the scan code (keys) or the axis/button offset
// (mouse); bit 7 of data is set for a press.
struct BufferedEvent
{
    std::uint32_t offset = 0;
    std::uint32_t data = 0;
    std::uint32_t time = 0;
    std::uint32_t sequence = 0;
};

enum class Result
{
    Ok,
    AlreadyAcquired,
    NotAcquired,     // no focus, or never acquired
    BufferOverflow,  // events were lost since the last read; the rest are returned
};

// Mouse offsets in the extended mouse record.
constexpr std::uint32_t kMouseX = 0, kMouseY = 4, kMouseZ = 8, kMouseButton0 = 12;

struct MouseImmediate
{
    std::int32_t x = 0, y = 0, z = 0;
    std::array<std::uint8_t, 8> buttons{};  // bit 7 while held
};

// Classic scan code for an SDL scancode number; 0 when the key has none.
std::uint8_t ScanCodeFromSdl(int sdlScancode);

class Devices
{
public:
    Devices() = default;
    Devices(const Devices&) = delete;
    Devices& operator=(const Devices&) = delete;

    // --- fed by the window's event pump ---
    void OnKey(int sdlScancode, bool down, std::uint32_t timeMs);
    // button: 0 left, 1 right, 2 middle, 3.. further buttons
    void OnMouseButton(int button, bool down, std::uint32_t timeMs);
    // Cursor position in window coordinates and the motion since the last event.
    void OnMouseMotion(int x, int y, int dx, int dy, std::uint32_t timeMs);
    void OnMouseWheel(int notches, std::uint32_t timeMs);
    // Losing focus unacquires both devices and releases every held key and button.
    void OnFocus(bool focused);

    // --- polled by the game ---
    std::vector<DeviceInfo> Enumerate() const;
    // Creates and configures one device for the game; false when it cannot be
    // used at all (acquiring is separate and may fail until the window has focus).
    bool SetUp(DeviceType type) const;
    // Makes SetUp fail for a kind, as a device that cannot be created would (tests).
    void SetSetUpFailure(DeviceType type, bool fail);
    Result AcquireKeyboard();
    Result AcquireMouse();
    void Unacquire();
    // Immediate key bytes (bit 7 while held).
    Result ReadKeyboard(std::array<std::uint8_t, 256>& keys) const;
    Result ReadMouse(MouseImmediate& state) const;
    // Moves up to `max` buffered events out, oldest first.
    Result ReadKeyEvents(BufferedEvent* out, int max, int& count);
    Result ReadMouseEvents(BufferedEvent* out, int max, int& count);
    // The cursor in window coordinates.
    void CursorPosition(int& x, int& y) const
    {
        x = cursorX_;
        y = cursorY_;
    }

private:
    struct Buffer
    {
        std::deque<BufferedEvent> events;
        bool overflow = false;
    };
    void Push(Buffer& buffer, int capacity, std::uint32_t offset, std::uint32_t data, std::uint32_t time);
    Result Drain(Buffer& buffer, bool acquired, BufferedEvent* out, int max, int& count);

    bool focused_ = true;
    bool keyboardSetUpFails_ = false, mouseSetUpFails_ = false;
    bool keyboardAcquired_ = false;
    bool mouseAcquired_ = false;
    std::array<std::uint8_t, 256> keys_{};
    MouseImmediate mouse_;
    int cursorX_ = 0, cursorY_ = 0;
    Buffer keyEvents_, mouseEvents_;
    std::uint32_t sequence_ = 0;
};

}  // namespace input
