// Steps the battle screens' tests share: ticking a scripted battle until a
// screen state holds, and comparing two pictures in a rectangle.
#pragma once

#include <algorithm>

#include "platform/kit/image.h"
#include "support/scripted_battle.h"
#include "ui/interface_controller.h"

namespace hbtest
{
// Ticks until `done` holds (at most `limit` ticks); false when it never did.
template <class F>
bool RunUntil(ScriptedBattle& h, F done, int limit = 300)
{
    for (int i = 0; i < limit; ++i)
    {
        if (done()) return true;
        h.Run(1);
    }
    return done();
}

// The screen is on top of the stack and no longer fading in or out.
inline bool OnTop(ScriptedBattle& h, GameWindowClass& screen)
{
    return h.Stack().TopScreen() == &screen && !screen.IsFading();
}

// Pixels that differ between two frames inside a rectangle.
inline int Changed(const gfx::Image& a, const gfx::Image& b, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (!std::equal(a.Pixel(x, y), a.Pixel(x, y) + 3, b.Pixel(x, y))) ++n;
    return n;
}
}  // namespace hbtest
