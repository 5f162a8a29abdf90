/*
 * Turns raw keyboard and mouse device data into press and release counts, typed text and a few
 * immediate hot-key effects. Initialize decides which devices may be polled; each Update then
 * polls the mouse, polls the keyboard and runs the hot keys, in that order, because the hot keys
 * read the key bytes and events the poll has just stored. The same event batches feed two readers:
 * the shared records, when they exist, and the count methods, which scan the raw events and need
 * no records.
 */
#include "app/input.h"

#include <cstdio>

#include "app/app_state.h"
#include "battle_ui/chat_line.h"
#include "platform/sys/diag.h"
#include "ui/screen_id.h"
#include "view/brightness.h"
#include "view/markers_state.h"

bool KeyboardState::AnyWentDown() const
{
    for (const ButtonState& k : keys)
    {
        if (k.wentDown) return true;
    }
    return false;
}

// Resets the counts and the press flags but leaves each key's up field alone, so a key held across
// ticks still reads as down.
void KeyboardState::ClearFrame()
{
    for (ButtonState& k : keys) k.ClearFrame();
    typed_.clear();
}

void MouseState::Press(int button, std::int32_t x, std::int32_t y)
{
    // A button index outside 0-3 is ignored. The position is that of the latest press in the
    // frame: a second press overwrites the first, and ClearFrame puts back -1.
    if (!InRange(button)) return;
    ButtonState& b = buttons[static_cast<std::size_t>(button)];
    b.pressX = x;
    b.pressY = y;
    b.Press();
}

void MouseState::Release(int button)
{
    if (InRange(button)) buttons[static_cast<std::size_t>(button)].Release();
}

void MouseState::ClearFrame()
{
    for (ButtonState& b : buttons) b.ClearFrame();
}

InputClass::InputClass() : Updateable(-4000, "InputController") {}

InputClass::~InputClass()
{
    // The states are owned here and die with this object, so pointers from Keyboard() and Mouse()
    // must not outlive it. Deleting null is harmless when CreateStates never ran.
    delete keyboard_;
    delete mouse_;
}

// May be called again: an existing state is kept, so pointers already handed out stay valid. Until
// the first call both accessors return null, which the event processing checks for.
bool InputClass::CreateStates()
{
    if (!keyboard_) keyboard_ = new KeyboardState;
    if (!mouse_) mouse_ = new MouseState;
    return true;
}

void InputClass::Update(float)
{
    if (keyboard_) keyboard_->ClearFrame();
    if (mouse_) mouse_->ClearFrame();
}

DirectInputClass::DirectInputClass(input::Devices& devices)
    : Updateable(-6000, "DirectInput interface"), devices_(devices)
{
    // Reads the cursor once now, so GetMousePosition has a position to give before the first poll.
    devices_.CursorPosition(cursorX_, cursorY_);
    BuildKeyTables();
}

DirectInputClass::DirectInputClass(input::Devices& devices, InputClass& records) : DirectInputClass(devices)
{
    records_ = &records;
}

DirectInputClass::~DirectInputClass()
{
    devices_.Unacquire();
}

void DirectInputClass::BuildKeyTables()
{
    // A zero entry means the key types nothing, as AppendTyped drops zero characters.
    unshifted.fill(0);
    shifted.fill(0);
    auto set = [this](std::uint8_t code, char plain, char withShift)
    {
        unshifted[code] = plain;
        shifted[code] = withShift;
    };
    const char* digits = "1234567890";
    const char* digitsShifted = "!@#$%^&*()";
    // The digit row runs 1 to 9 and then 0, so i = 0 maps 0x02 to '1' and '!', and i = 9 maps 0x0B
    // to '0' and ')'.
    for (int i = 0; i < 10; ++i) set(static_cast<std::uint8_t>(0x02 + i), digits[i], digitsShifted[i]);
    set(0x0C, '-', '_');
    set(0x0D, '=', '+');
    const std::pair<std::uint8_t, char> letters[] = {
        {0x10, 'q'}, {0x11, 'w'}, {0x12, 'e'}, {0x13, 'r'}, {0x14, 't'}, {0x15, 'y'}, {0x16, 'u'},
        {0x17, 'i'}, {0x18, 'o'}, {0x19, 'p'}, {0x1E, 'a'}, {0x1F, 's'}, {0x20, 'd'}, {0x21, 'f'},
        {0x22, 'g'}, {0x23, 'h'}, {0x24, 'j'}, {0x25, 'k'}, {0x26, 'l'}, {0x2C, 'z'}, {0x2D, 'x'},
        {0x2E, 'c'}, {0x2F, 'v'}, {0x30, 'b'}, {0x31, 'n'}, {0x32, 'm'},
    };
    // The capital is derived from the small letter: 'q' is 16 after 'a', and 16 after 'A' is 'Q'.
    for (auto [code, c] : letters) set(code, c, static_cast<char>(c - 'a' + 'A'));
    set(0x1A, '[', '{');
    set(0x1B, ']', '}');
    set(0x27, ';', ':');
    set(0x28, '\'', '"');
    set(0x29, '`', '~');
    set(0x2B, '\\', '|');
    set(0x33, ',', '<');
    set(0x34, '.', '>');
    set(0x35, '/', '?');
    set(0x39, ' ', ' ');
    set(0x0E, 8, 8);    // Backspace
    set(0x1C, 10, 10);  // Enter
    set(0x3C, 7, 7);    // F2
    const std::pair<std::uint8_t, char> keypad[] = {
        {0x52, '0'}, {0x4F, '1'}, {0x50, '2'}, {0x51, '3'}, {0x4B, '4'}, {0x4C, '5'}, {0x4D, '6'},
        {0x47, '7'}, {0x48, '8'}, {0x49, '9'}, {0x37, '*'}, {0x4A, '-'}, {0x4E, '+'}, {0x53, '.'},
    };
    // Keypad keys type the same character with or without Shift.
    for (auto [code, c] : keypad) set(code, c, c);
}

bool DirectInputClass::Initialize()
{
    sys::DebugOut("\n--- Input Devices -----------------------------\n");
    for (const input::DeviceInfo& d : devices_.Enumerate())
    {
        const char* kind = "Other";
        // Only the low byte selects the kind, so higher bits in the type do not disturb the match.
        switch (d.type & 0xFF)
        {
            case 0x12:
                kind = "Mouse", mousePresent_ = true;
                break;
            case 0x13:
                kind = "Keyboard", keyboardPresent_ = true;
                break;
            case 0x14:
                kind = "Joystick";
                break;
            default:
                break;
        }
        char line[300];
        // A long device name is cut to fit the buffer, and the text still ends in a zero.
        std::snprintf(line, sizeof line, "Found: %s (Type: %s)\n", d.name.c_str(), kind);
        sys::DebugOut(line);
    }
    sys::DebugOut("--- End Input Devices -------------------------\n\n");

    // Each present device is set up on its own: a keyboard that fails leaves the mouse working.
    auto acquired = [](input::Result r)
    { return r == input::Result::Ok || r == input::Result::AlreadyAcquired; };
    bool ok = true;
    if (keyboardPresent_)
    {
        keyboardSetUp_ = devices_.SetUp(input::DeviceType::Keyboard);
        if (!keyboardSetUp_) sys::DebugOut("InitKeyboard() - Error creating device.\n");
        // A failed set-up short-circuits past the acquire, so a device that was not created is
        // never acquired.
        ok = keyboardSetUp_ && acquired(devices_.AcquireKeyboard()) && ok;
    }
    if (mousePresent_)
    {
        mouseSetUp_ = devices_.SetUp(input::DeviceType::Mouse);
        if (!mouseSetUp_) sys::DebugOut("InitMouse() - Error creating device.\n");
        // The earlier result stands last in the chain on purpose: placed first, a keyboard failure
        // would skip acquiring the mouse.
        ok = mouseSetUp_ && acquired(devices_.AcquireMouse()) && ok;
    }
    return ok;  // no joystick is offered
}

void DirectInputClass::Update(float dt)
{
    // Only devices that were set up are polled. One set up but not yet acquired
    // (no focus at start) is polled: acquiring again is how it recovers.
    if (mouseSetUp_) PollMouse();
    if (keyboardSetUp_) PollKeyboard();
    // With only a mouse set up the key bytes stay zero and there are no key events, so no hot key
    // fires.
    if (keyboardSetUp_ || mouseSetUp_) HandleHotKeys(dt);
}

bool DirectInputClass::PollMouse()
{
    input::Result r = devices_.AcquireMouse();
    if (r != input::Result::Ok && r != input::Result::AlreadyAcquired) return false;
    devices_.ReadMouse(mouseState_);
    // Must come before the events are processed: each press in the batch is recorded at this one
    // cursor position, not at the position of the moment it happened.
    devices_.CursorPosition(cursorX_, cursorY_);
    devices_.ReadMouseEvents(mouseEvents_.data(), input::kEventBufferSize, mouseEventCount_);
    ProcessMouseEvents();
    return true;
}

void DirectInputClass::ProcessMouseEvents()
{
    MouseState* mouse = records_ ? records_->Mouse() : nullptr;
    if (!mouse) return;
    for (int i = 0; i < mouseEventCount_; ++i)
    {
        const input::BufferedEvent& e = mouseEvents_[static_cast<std::size_t>(i)];
        // Offsets are counted from the first button, giving 0 for left and 1 for right. Events
        // with another offset share the buffer and are skipped below.
        int button = static_cast<int>(e.offset) - static_cast<int>(input::kMouseButton0);
        if (button != 0 && button != 1) continue;
        if (e.data & 0x80)
            mouse->Press(button, cursorX_, cursorY_);
        else
            mouse->Release(button);
    }
}

bool DirectInputClass::PollKeyboard()
{
    bool ok = false;
    input::Result r = devices_.AcquireKeyboard();
    if (r == input::Result::Ok || r == input::Result::AlreadyAcquired)
        ok = devices_.ReadKeyboard(keyState) == input::Result::Ok;
    // An unreadable keyboard counts as all keys up. If Space was latched, the hot keys then see it
    // released and clear SpaceKeyHeld, instead of leaving it stuck.
    if (!ok) keyState.fill(0);
    // Runs even when the immediate read failed, which refreshes the event count that
    // CountKeyPresses relies on. After an overflow the events that were delivered are still
    // processed.
    input::Result read =
        devices_.ReadKeyEvents(keyEvents_.data(), input::kKeyEventBufferSize, keyEventCount_);
    if (keyEventCount_ > 0 && (read == input::Result::Ok || read == input::Result::BufferOverflow))
        ProcessKeyEvents();
    return ok;
}

// Events are replayed in order, so Shift applies as it stood at each key press. Shift down, A
// down, Shift up within one poll types 'A', although Shift is up by the time of the poll.
void DirectInputClass::ProcessKeyEvents()
{
    KeyboardState* keyboard = records_ ? records_->Keyboard() : nullptr;
    if (!keyboard) return;
    for (int i = 0; i < keyEventCount_; ++i)
    {
        const input::BufferedEvent& e = keyEvents_[static_cast<std::size_t>(i)];
        // The key array and both character tables have 256 entries, so a larger offset would index
        // past their ends.
        if (e.offset > 0xFF) continue;
        auto code = static_cast<std::uint8_t>(e.offset);
        const bool down = (e.data & 0x80) != 0;
        if (down)
            keyboard->keys[code].Press();
        else
            keyboard->keys[code].Release();
        if (code == ScanCode::LeftShift || code == ScanCode::RightShift)
        {
            shift_ = down ? 1 : 0;
            continue;
        }
        // Text is added on the press only; a release adds nothing.
        if (down) keyboard->AppendTyped(shift_ ? shifted[code] : unshifted[code]);
    }
}

void DirectInputClass::HandleHotKeys(float dt)
{
    const bool chatting = IsBattleChatOpen();
    const bool battle = CurrentScreenId == kBattleScreenId;
    // A tap of Q between two polls still counts, with Ctrl held then or tapped before it.
    if (!chatting && HeldOrPressed(ScanCode::Q) &&
        (HeldOrPressed(ScanCode::LeftCtrl) || HeldOrPressed(ScanCode::RightCtrl)))
        AppState.quit = 1;
    if (battle && !chatting)
    {
        // The step scales with dt, so the rate does not depend on tick length: ten ticks of 0.1
        // change the brightness by 0.13, as one tick of 1.0 does.
        if (Held(ScanCode::KeypadMinus)) SetBrightness(Brightness - dt * 0.13f);
        if (Held(ScanCode::KeypadPlus)) SetBrightness(Brightness + dt * 0.13f);
    }
    // Space and comma act once per press; chatting stops the press, never the release.
    if (Held(ScanCode::Space))
    {
        // The latch is set only when the press acts. Space held while chatting therefore stays
        // unlatched and takes effect on the first poll after the chat closes, if it is still down.
        if (!spaceLatch_ && battle && !chatting)
        {
            spaceLatch_ = true;
            SpaceKeyHeld = 1;
        }
    }
    else if (spaceLatch_)
    {
        // Reached only after this code set SpaceKeyHeld, and without a screen check, so leaving
        // the battle with Space down still ends in a release.
        spaceLatch_ = false;
        SpaceKeyHeld = 0;
    }
    // A press since the last poll switches once even when the key is up again
    // (a tap) or was already latched (released and pressed again in between).
    const bool commaPress = CountKeyPresses(ScanCode::Comma) > 0 || (Held(ScanCode::Comma) && !commaLatch_);
    const bool commaActs = commaPress && battle && !chatting;
    // Swaps the squared radius between 75 squared and 15 squared; a value other than 5625 goes to
    // 5625. Two presses within one poll switch once.
    if (commaActs) TreeFadeRadiusSq = TreeFadeRadiusSq == 5625.0f ? 225.0f : 5625.0f;
    // Once a press has acted, the latch holds until the key is up, so holding comma does not
    // switch on each tick.
    commaLatch_ = Held(ScanCode::Comma) && (commaLatch_ || commaActs);
}

// Reports the state at the last poll. A click that began and ended between two polls is missed
// here but counted by CountButtonPresses.
bool DirectInputClass::IsMouseButtonDown(int button) const
{
    if (button < 0 || button >= 4) return false;
    return (mouseState_.buttons[static_cast<std::size_t>(button)] & 0x80) != 0;
}

int DirectInputClass::CountKeyPresses(std::uint8_t code) const
{
    int n = 0;
    for (int i = 0; i < keyEventCount_; ++i)
    {
        const input::BufferedEvent& e = keyEvents_[static_cast<std::size_t>(i)];
        if (e.offset == code && (e.data & 0x80)) ++n;
    }
    return n;
}

int DirectInputClass::CountButtonPresses(int button) const
{
    int n = 0;
    for (int i = 0; i < mouseEventCount_; ++i)
    {
        const input::BufferedEvent& e = mouseEvents_[static_cast<std::size_t>(i)];
        if (e.offset == input::kMouseButton0 + static_cast<std::uint32_t>(button) && (e.data & 0x80)) ++n;
    }
    return n;
}
