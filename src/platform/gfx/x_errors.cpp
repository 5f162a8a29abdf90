// Xlib's header comes in through SDL_syswm.h; its macros (None, Bool, Status)
// stay in this file. Xlib itself is only looked up: SDL's X driver opened it.
#include "platform/gfx/detail/x_errors.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "platform/sys/window/events.h"

namespace gfx::detail
{
namespace
{
#if defined(SDL_VIDEO_DRIVER_X11)
using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
using SetIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
using GetErrorText = int (*)(Display*, int, char*, int);
using Sync = int (*)(Display*, int);

GetErrorText getErrorText = nullptr;
Sync sync = nullptr;
#endif
std::atomic<bool> quitPosted{false};
std::atomic<int> reports{0};

#if defined(SDL_VIDEO_DRIVER_X11)
int OnXError(Display* display, XErrorEvent* e)
{
    char text[160] = "";
    if (getErrorText && display) getErrorText(display, e->error_code, text, static_cast<int>(sizeof text));
    HandleXError(e->error_code, text);
    return 0;
}

int OnXIOError(Display*)
{
    EndForLostDisplay();
}
#endif
}  // namespace

XErrorAction ActionForXError(int errorCode)
{
    // Xlib's BadWindow and BadDrawable.
    return errorCode == 3 || errorCode == 9 ? XErrorAction::Quit : XErrorAction::Report;
}

void HandleXError(int errorCode, const char* text)
{
    if (ActionForXError(errorCode) == XErrorAction::Quit)
    {
        // Every frame drawn after the window went meets the same error: one quit is enough.
        if (!quitPosted.exchange(true))
        {
            std::fprintf(stderr, "The game's window was closed from outside; the game ends.\n");
            sys::PostQuit();
        }
        return;
    }
    // A few reports are enough to diagnose; a flood would hide everything else.
    if (reports.fetch_add(1) < 5)
        std::fprintf(stderr, "X error %d (%s); the game goes on.\n", errorCode, text ? text : "");
}

void EndForLostDisplay()
{
    // Xlib cannot go on with a broken connection, and exit() would run the
    // static destructors while other threads still compute and draw: they
    // walked freed tables, or spun on the dead display. _exit ends every
    // thread at once and leaves the display alone.
    static const char text[] = "The connection to the X display was lost; the game ends.\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
    ::_exit(kLostDisplayExitCode);
}

void InstallXErrorHandler()
{
    quitPosted = false;
#if defined(SDL_VIDEO_DRIVER_X11)
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || SDL_strcmp(driver, "x11") != 0) return;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return;
    auto set = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"));
    getErrorText = reinterpret_cast<GetErrorText>(dlsym(xlib, "XGetErrorText"));
    sync = reinterpret_cast<Sync>(dlsym(xlib, "XSync"));
    if (set) set(&OnXError);
    auto setIO = reinterpret_cast<SetIOErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
    if (setIO) setIO(&OnXIOError);
#endif
}

void DestroyWindow(SDL_Window* window)
{
    if (!window) return;
#if defined(SDL_VIDEO_DRIVER_X11)
    // The requests of the destruction are answered before SDL closes the
    // display and puts Xlib's handler back: a window already gone gives its
    // error to this file's handler, not to one that ends the process.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    Display* display = nullptr;
    if (sync && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        display = info.info.x11.display;
    SDL_DestroyWindow(window);
    if (display) sync(display, False);
#else
    SDL_DestroyWindow(window);
#endif
}

}  // namespace gfx::detail
