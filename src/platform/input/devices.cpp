#include "platform/input/devices.h"

#include <SDL_scancode.h>

namespace input
{
namespace
{
struct Mapping
{
    SDL_Scancode sdl;
    std::uint8_t code;
};

// US layout positions; keypad keys keep their own codes whatever Num Lock says.
constexpr Mapping kMappings[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},      {SDL_SCANCODE_1, 0x02},           {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},           {SDL_SCANCODE_4, 0x05},           {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},           {SDL_SCANCODE_7, 0x08},           {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},           {SDL_SCANCODE_0, 0x0B},           {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},      {SDL_SCANCODE_BACKSPACE, 0x0E},   {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},           {SDL_SCANCODE_W, 0x11},           {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},           {SDL_SCANCODE_T, 0x14},           {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},           {SDL_SCANCODE_I, 0x17},           {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},           {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},      {SDL_SCANCODE_LCTRL, 0x1D},       {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},           {SDL_SCANCODE_D, 0x20},           {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},           {SDL_SCANCODE_H, 0x23},           {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},           {SDL_SCANCODE_L, 0x26},           {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},  {SDL_SCANCODE_GRAVE, 0x29},       {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},   {SDL_SCANCODE_Z, 0x2C},           {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},           {SDL_SCANCODE_V, 0x2F},           {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},           {SDL_SCANCODE_M, 0x32},           {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},      {SDL_SCANCODE_SLASH, 0x35},       {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},        {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},    {SDL_SCANCODE_F1, 0x3B},          {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},          {SDL_SCANCODE_F4, 0x3E},          {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},          {SDL_SCANCODE_F7, 0x41},          {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},          {SDL_SCANCODE_F10, 0x44},         {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},  {SDL_SCANCODE_KP_7, 0x47},        {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},        {SDL_SCANCODE_KP_MINUS, 0x4A},    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},        {SDL_SCANCODE_KP_6, 0x4D},        {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},        {SDL_SCANCODE_KP_2, 0x50},        {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},        {SDL_SCANCODE_KP_PERIOD, 0x53},   {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},         {SDL_SCANCODE_KP_ENTER, 0x9C},    {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5},   {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5},       {SDL_SCANCODE_HOME, 0xC7},        {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9},      {SDL_SCANCODE_LEFT, 0xCB},        {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF},         {SDL_SCANCODE_DOWN, 0xD0},        {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2},      {SDL_SCANCODE_DELETE, 0xD3},      {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC},        {SDL_SCANCODE_APPLICATION, 0xDD},
};

std::array<std::uint8_t, SDL_NUM_SCANCODES> BuildTable()
{
    std::array<std::uint8_t, SDL_NUM_SCANCODES> table{};
    for (const Mapping& m : kMappings) table[static_cast<std::size_t>(m.sdl)] = m.code;
    return table;
}
}  // namespace

std::uint8_t ScanCodeFromSdl(int sdlScancode)
{
    static const auto table = BuildTable();
    if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) return 0;
    return table[static_cast<std::size_t>(sdlScancode)];
}

void Devices::Push(Buffer& buffer, int capacity, std::uint32_t offset, std::uint32_t data, std::uint32_t time)
{
    if (static_cast<int>(buffer.events.size()) >= capacity)
    {
        buffer.overflow = true;  // the newest are lost, as with a full device buffer
        return;
    }
    buffer.events.push_back(BufferedEvent{offset, data, time, ++sequence_});
}

void Devices::OnKey(int sdlScancode, bool down, std::uint32_t timeMs)
{
    std::uint8_t code = ScanCodeFromSdl(sdlScancode);
    if (code == 0 || !focused_) return;
    if (((keys_[code] & 0x80) != 0) == down) return;  // auto-repeat is not an event
    keys_[code] = down ? 0x80 : 0;
    Push(keyEvents_, kKeyEventBufferSize, code, down ? 0x80 : 0, timeMs);
}

void Devices::OnMouseButton(int button, bool down, std::uint32_t timeMs)
{
    if (button < 0 || button >= 8 || !focused_) return;
    mouse_.buttons[static_cast<std::size_t>(button)] = down ? 0x80 : 0;
    Push(mouseEvents_, kEventBufferSize, kMouseButton0 + static_cast<std::uint32_t>(button), down ? 0x80 : 0,
         timeMs);
}

void Devices::OnMouseMotion(int x, int y, int dx, int dy, std::uint32_t)
{
    cursorX_ = x;
    cursorY_ = y;
    if (!focused_) return;
    mouse_.x += dx;
    mouse_.y += dy;
}

void Devices::OnMouseWheel(int notches, std::uint32_t)
{
    if (!focused_) return;
    mouse_.z += notches * 120;
}

void Devices::OnFocus(bool focused)
{
    focused_ = focused;
    if (!focused)
    {
        Unacquire();
        keys_.fill(0);
        mouse_.buttons.fill(0);
        keyEvents_ = Buffer{};
        mouseEvents_ = Buffer{};
    }
}

std::vector<DeviceInfo> Devices::Enumerate() const
{
    return {{"Mouse", static_cast<std::uint32_t>(DeviceType::Mouse)},
            {"Keyboard", static_cast<std::uint32_t>(DeviceType::Keyboard)}};
}

bool Devices::SetUp(DeviceType type) const
{
    switch (type)
    {
        case DeviceType::Keyboard:
            return !keyboardSetUpFails_;
        case DeviceType::Mouse:
            return !mouseSetUpFails_;
        default:
            return false;  // no joystick is offered
    }
}

void Devices::SetSetUpFailure(DeviceType type, bool fail)
{
    if (type == DeviceType::Keyboard) keyboardSetUpFails_ = fail;
    if (type == DeviceType::Mouse) mouseSetUpFails_ = fail;
}

Result Devices::AcquireKeyboard()
{
    if (!focused_) return Result::NotAcquired;
    if (keyboardAcquired_) return Result::AlreadyAcquired;
    keyboardAcquired_ = true;
    return Result::Ok;
}

Result Devices::AcquireMouse()
{
    if (!focused_) return Result::NotAcquired;
    if (mouseAcquired_) return Result::AlreadyAcquired;
    mouseAcquired_ = true;
    return Result::Ok;
}

void Devices::Unacquire()
{
    keyboardAcquired_ = false;
    mouseAcquired_ = false;
}

Result Devices::ReadKeyboard(std::array<std::uint8_t, 256>& keys) const
{
    if (!keyboardAcquired_) return Result::NotAcquired;
    keys = keys_;
    return Result::Ok;
}

Result Devices::ReadMouse(MouseImmediate& state) const
{
    if (!mouseAcquired_) return Result::NotAcquired;
    state = mouse_;
    return Result::Ok;
}

Result Devices::Drain(Buffer& buffer, bool acquired, BufferedEvent* out, int max, int& count)
{
    count = 0;
    if (!acquired) return Result::NotAcquired;
    while (count < max && !buffer.events.empty())
    {
        out[count++] = buffer.events.front();
        buffer.events.pop_front();
    }
    bool lost = buffer.overflow;
    buffer.overflow = false;
    return lost ? Result::BufferOverflow : Result::Ok;
}

Result Devices::ReadKeyEvents(BufferedEvent* out, int max, int& count)
{
    return Drain(keyEvents_, keyboardAcquired_, out, max, count);
}

Result Devices::ReadMouseEvents(BufferedEvent* out, int max, int& count)
{
    return Drain(mouseEvents_, mouseAcquired_, out, max, count);
}

}  // namespace input
