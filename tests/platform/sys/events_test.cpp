/*
 * Checks how SDL events become sys::Event values by pushing hand-made SDL events and reading them
 * back through sys::PollEvent. The tests share SDL's one event queue, so each starts the event
 * system, drains it, pushes its input and then polls in the same order. A final poll that returns
 * false shows that nothing extra was produced.
 */
#include "platform/sys/window/events.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace
{

TEST(SysEvents, PumpConvertsTheKindsTheGameHandles)
{
    ASSERT_TRUE(sys::InitEvents());
    sys::Event e;
    // Anything already queued would come out ahead of the pushed events and shift every
    // expectation below.
    while (sys::PollEvent(e))
    {
    }

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_A;
    SDL_PushEvent(&key);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONUP;
    button.button.button = SDL_BUTTON_RIGHT;
    button.button.x = 10;
    button.button.y = 20;
    SDL_PushEvent(&button);
    SDL_Event ignored{};
    // Placed between two handled kinds, so a single poll has to step over it and still return the
    // wheel event behind it.
    ignored.type = SDL_USEREVENT;
    SDL_PushEvent(&ignored);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    SDL_PushEvent(&wheel);
    // Queued last, so the quit must arrive after the wheel event and not overtake it.
    sys::PostQuit();

    ASSERT_TRUE(sys::PollEvent(e));
    EXPECT_EQ(e.type, sys::EventType::Key);
    EXPECT_EQ(e.scancode, SDL_SCANCODE_A);
    EXPECT_TRUE(e.down);
    ASSERT_TRUE(sys::PollEvent(e));
    EXPECT_EQ(e.type, sys::EventType::MouseButton);
    // SDL numbers the right button 3 and the middle one 2; here right is 1 and middle is 2.
    EXPECT_EQ(e.button, 1);
    EXPECT_FALSE(e.down);
    EXPECT_EQ(e.x, 10);
    ASSERT_TRUE(sys::PollEvent(e));  // the user event is skipped
    EXPECT_EQ(e.type, sys::EventType::MouseWheel);
    // One wheel step counts as 120, so -2 steps give -240.
    EXPECT_EQ(e.wheelDelta, -240);
    ASSERT_TRUE(sys::WaitEvent(e, 100));
    EXPECT_EQ(e.type, sys::EventType::Quit);
    EXPECT_FALSE(sys::PollEvent(e));
    EXPECT_FALSE(sys::WaitEvent(e, 5));  // times out
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace

namespace
{

TEST(SysEvents, FocusAndMinimisingAreSeparateEvents)
{
    ASSERT_TRUE(sys::InitEvents());
    sys::Event e;
    while (sys::PollEvent(e))
    {
    }
    for (Uint8 kind : {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_RESTORED,
                       SDL_WINDOWEVENT_FOCUS_GAINED})
    {
        SDL_Event w{};
        w.type = SDL_WINDOWEVENT;
        w.window.event = kind;
        SDL_PushEvent(&w);
    }
    struct Expected
    {
        sys::EventType type;
        bool active, minimised;
    };
    // Each row holds only what its own event reports. The second has minimised false although the
    // window was minimised just before, and the third has active false on a restore, because focus
    // comes back as a separate event.
    const Expected expected[] = {
        {sys::EventType::Minimise, false, true},
        {sys::EventType::Activate, false, false},
        {sys::EventType::Minimise, false, false},
        {sys::EventType::Activate, true, false},
    };
    for (const Expected& x : expected)
    {
        ASSERT_TRUE(sys::PollEvent(e));
        EXPECT_EQ(e.type, x.type);
        // The same e is reused for each poll, so a flag left over from the previous event would
        // show up here.
        EXPECT_EQ(e.active, x.active);
        EXPECT_EQ(e.minimised, x.minimised);
    }
    EXPECT_FALSE(sys::PollEvent(e));
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace

namespace
{

TEST(SysEvents, ButtonsMotionKeysAndWheelKeepTheirFields)
{
    ASSERT_TRUE(sys::InitEvents());
    sys::Event e;
    while (sys::PollEvent(e))
    {
    }
    // Left, middle and the first extra button: 0, 2, 3 (right is checked above).
    for (Uint8 b : {Uint8{SDL_BUTTON_LEFT}, Uint8{SDL_BUTTON_MIDDLE}, Uint8{SDL_BUTTON_X1}})
    {
        SDL_Event button{};
        button.type = SDL_MOUSEBUTTONDOWN;
        button.button.button = b;
        SDL_PushEvent(&button);
    }
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 30;
    motion.motion.y = 40;
    // Opposite signs and different sizes reveal swapped axes or a lost sign.
    motion.motion.xrel = -3;
    motion.motion.yrel = 5;
    SDL_PushEvent(&motion);
    SDL_Event key{};
    key.type = SDL_KEYUP;
    key.key.keysym.scancode = SDL_SCANCODE_SPACE;
    // Set on a key release, so down and repeat must be filled independently of each other.
    key.key.repeat = 1;
    SDL_PushEvent(&key);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    SDL_PushEvent(&wheel);

    // SDL's 1, 2 and 4 become 0, 2 and 3, in the order pushed.
    for (int expected : {0, 2, 3})
    {
        ASSERT_TRUE(sys::PollEvent(e));
        EXPECT_EQ(e.type, sys::EventType::MouseButton);
        EXPECT_EQ(e.button, expected);
        EXPECT_TRUE(e.down);
    }
    ASSERT_TRUE(sys::PollEvent(e));
    EXPECT_EQ(e.type, sys::EventType::MouseMotion);
    EXPECT_EQ(e.x, 30);
    EXPECT_EQ(e.y, 40);
    EXPECT_EQ(e.dx, -3);
    EXPECT_EQ(e.dy, 5);
    ASSERT_TRUE(sys::PollEvent(e));
    EXPECT_EQ(e.type, sys::EventType::Key);
    EXPECT_EQ(e.scancode, SDL_SCANCODE_SPACE);
    EXPECT_FALSE(e.down);
    EXPECT_TRUE(e.repeat);
    ASSERT_TRUE(sys::PollEvent(e));
    EXPECT_EQ(e.type, sys::EventType::MouseWheel);
    EXPECT_EQ(e.wheelDelta, -120);  // a flipped wheel turns the other way
    EXPECT_FALSE(sys::PollEvent(e));
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace
