#pragma once
// The window's event pump: SDL events turned into the few kinds the game
// handles. Keyboard and mouse events go to the input devices; window events
// to the main window's handler. Main thread only.

#include <cstdint>

namespace sys
{

enum class EventType
{
    Quit,         // the program is asked to end
    Close,        // the window's close button / Alt+F4
    Activate,     // focus gained or lost: `active`
    Minimise,     // iconified (`minimised` true) or restored (false); focus comes as its own event
    Key,          // `scancode` (SDL numbering), `down`
    MouseButton,  // `button` 0 left, 1 right, 2 middle, 3.. further; `down`
    MouseMotion,  // `x`, `y` in window pixels; `dx`, `dy`
    MouseWheel,   // `wheelDelta` (120 per notch), `keyFlags`
};

// Key flags of a wheel event, as the window messages give them.
constexpr std::uint32_t kKeyFlagLeftButton = 0x01, kKeyFlagRightButton = 0x02, kKeyFlagShift = 0x04,
                        kKeyFlagControl = 0x08, kKeyFlagMiddleButton = 0x10;

struct Event
{
    EventType type = EventType::Quit;
    std::uint32_t timeMs = 0;
    bool active = false, minimised = false;
    int scancode = 0;
    bool down = false;
    bool repeat = false;
    int button = 0;
    int x = 0, y = 0, dx = 0, dy = 0;
    int wheelDelta = 0;
    std::uint32_t keyFlags = 0;
};

// Starts the event subsystem if nothing has; false when SDL cannot start it.
bool InitEvents();
// Takes one pending event; false when none is waiting (events of other kinds are skipped).
bool PollEvent(Event& event);
// Waits up to timeoutMs for an event, looking every twentieth of a second (an
// event may be taken that much after it came); false on time-out.
bool WaitEvent(Event& event, std::uint32_t timeoutMs);
// Queues a quit event (what the window's destroy handler does).
void PostQuit();
// Lets the window system's messages in without taking any (a long step on the
// main thread keeps the window answering); they wait for PollEvent.
void PumpEvents();

}  // namespace sys
