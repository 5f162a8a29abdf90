/*
 * Handles the main window, looked up afresh on each call, and the system pointer, whose show count
 * is kept here and passed on to SDL.
 */
#include "platform/sys/window/window.h"

#include <SDL.h>

#include <stdlib.h>

namespace sys
{
namespace
{
SDL_Window* MainWindow()
{
    return SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GL_GetCurrentWindow() : nullptr;
}

// Starts as shown: one hide gives -1 and hides the pointer, and after two hides it takes two shows
// to bring it back.
int cursorCount = 0;
}  // namespace

void PrepareWindowSystem()
{
    // An empty table: the input method opens with no compose sequences.
    setenv("XCOMPOSEFILE", "/dev/null", 0);
}

bool ShowMainWindow()
{
    SDL_Window* window = MainWindow();
    if (!window) return false;
    SDL_ShowWindow(window);
    return true;
}

bool MainWindowShown()
{
    SDL_Window* window = MainWindow();
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0;
}

bool WarpCursorInMainWindow(int x, int y)
{
    SDL_Window* window = MainWindow();
    if (!window) return false;
    SDL_WarpMouseInWindow(window, x, y);
    return true;
}

int ShowSystemCursor(bool show)
{
    cursorCount += show ? 1 : -1;
    // The total count decides, not this call's argument; before video is up only the count
    // changes.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return cursorCount;
}

bool SystemCursorShown()
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
    return cursorCount >= 0;
}

}  // namespace sys
