/*
 * Shows the window, reports on it and moves the cursor in it, looking the window up afresh on each
 * call so that no pointer is kept.
 */
#include "platform/sys/window.h"

#include <SDL.h>

namespace sys
{
namespace
{
SDL_Window* MainWindow()
{
    // Null before video is up or without a current context.
    return SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GL_GetCurrentWindow() : nullptr;
}
}  // namespace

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

}  // namespace sys
