#include "platform/gfx/detail/x_errors.h"

#include <gtest/gtest.h>

#include "platform/sys/window/events.h"

namespace
{

int QueuedQuits()
{
    int quits = 0;
    sys::Event e;
    while (sys::PollEvent(e))
        if (e.type == sys::EventType::Quit) ++quits;
    return quits;
}

// A window closed from outside ends the game through its quit event, once
// however many frames meet the error; any other X error is only reported.
TEST(XErrors, AWindowGoneAsksOnceToQuitAndOtherErrorsOnlyReport)
{
    ASSERT_TRUE(sys::InitEvents());
    QueuedQuits();
    gfx::detail::InstallXErrorHandler();
    // BadValue, BadMatch, BadAccess, BadAlloc.
    for (int code : {2, 8, 10, 11})
    {
        EXPECT_EQ(gfx::detail::ActionForXError(code), gfx::detail::XErrorAction::Report) << code;
        gfx::detail::HandleXError(code, "a test's error");
    }
    EXPECT_EQ(QueuedQuits(), 0);
    // BadWindow, then BadDrawable and BadWindow again from the frames after it.
    for (int code : {3, 9, 3})
    {
        EXPECT_EQ(gfx::detail::ActionForXError(code), gfx::detail::XErrorAction::Quit) << code;
        gfx::detail::HandleXError(code, "");
    }
    EXPECT_EQ(QueuedQuits(), 1);
    // A new window may be closed again.
    gfx::detail::InstallXErrorHandler();
    gfx::detail::HandleXError(9, nullptr);
    EXPECT_EQ(QueuedQuits(), 1);
}

}  // namespace
