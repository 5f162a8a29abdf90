#include "platform/sys/window/events.h"

#include <SDL.h>

#include <algorithm>

namespace sys
{
namespace
{
// Converts one SDL event; false for events the game does not handle.
bool Convert(const SDL_Event& e, Event& out)
{
    out = Event{};
    out.timeMs = e.common.timestamp;
    switch (e.type)
    {
        case SDL_QUIT:
            out.type = EventType::Quit;
            return true;
        case SDL_WINDOWEVENT:
            switch (e.window.event)
            {
                case SDL_WINDOWEVENT_CLOSE:
                    out.type = EventType::Close;
                    return true;
                // Focus and minimising are separate states: a window minimised and then
                // unfocused must stay minimised.
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    out.type = EventType::Activate;
                    out.active = true;
                    return true;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    out.type = EventType::Activate;
                    return true;
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_RESTORED:
                    out.type = EventType::Minimise;
                    out.minimised = e.window.event == SDL_WINDOWEVENT_MINIMIZED;
                    return true;
                default:
                    return false;
            }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            out.type = EventType::Key;
            out.scancode = e.key.keysym.scancode;
            out.down = e.type == SDL_KEYDOWN;
            out.repeat = e.key.repeat != 0;
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            out.type = EventType::MouseButton;
            out.down = e.type == SDL_MOUSEBUTTONDOWN;
            out.x = e.button.x;
            out.y = e.button.y;
            switch (e.button.button)
            {
                case SDL_BUTTON_LEFT:
                    out.button = 0;
                    break;
                case SDL_BUTTON_RIGHT:
                    out.button = 1;
                    break;
                case SDL_BUTTON_MIDDLE:
                    out.button = 2;
                    break;
                default:
                    out.button = e.button.button - 1;
                    break;
            }
            return true;
        case SDL_MOUSEMOTION:
            out.type = EventType::MouseMotion;
            out.x = e.motion.x;
            out.y = e.motion.y;
            out.dx = e.motion.xrel;
            out.dy = e.motion.yrel;
            return true;
        case SDL_MOUSEWHEEL:
        {
            out.type = EventType::MouseWheel;
            int notches = e.wheel.y;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            out.wheelDelta = notches * 120;
            Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
            SDL_Keymod mod = SDL_GetModState();
            if (buttons & SDL_BUTTON_LMASK) out.keyFlags |= kKeyFlagLeftButton;
            if (buttons & SDL_BUTTON_RMASK) out.keyFlags |= kKeyFlagRightButton;
            if (buttons & SDL_BUTTON_MMASK) out.keyFlags |= kKeyFlagMiddleButton;
            if (mod & KMOD_SHIFT) out.keyFlags |= kKeyFlagShift;
            if (mod & KMOD_CTRL) out.keyFlags |= kKeyFlagControl;
            return true;
        }
        default:
            return false;
    }
}
}  // namespace

bool InitEvents()
{
    if (SDL_WasInit(SDL_INIT_EVENTS)) return true;
    return SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
}

bool PollEvent(Event& event)
{
    SDL_Event e;
    while (SDL_PollEvent(&e))
    {
        if (Convert(e, event)) return true;
    }
    return false;
}

bool WaitEvent(Event& event, std::uint32_t timeoutMs)
{
    // SDL's own wait looks for events every millisecond wherever the video
    // driver cannot block (offscreen) or joysticks need polling, and every
    // wake-up costs: a program with nothing to do would keep a good share of
    // a core busy waking. The game's loop waits for the next tick (at most a
    // turn) and takes input at that tick, so looking once in the wait, or every
    // twentieth of a second in a long one, loses nothing but a little time on
    // window events.
    constexpr Uint32 kLookEveryMs = 50;
    const Uint32 start = SDL_GetTicks();
    for (;;)
    {
        if (PollEvent(event)) return true;
        const Uint32 spent = SDL_GetTicks() - start;
        if (spent >= timeoutMs) return false;
        SDL_Delay(std::min<Uint32>(kLookEveryMs, timeoutMs - spent));
    }
}

void PostQuit()
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

void PumpEvents()
{
    if (SDL_WasInit(SDL_INIT_EVENTS)) SDL_PumpEvents();
}

}  // namespace sys
