#pragma once
// What the device does with an error the X server reports about its window.
//
// Xlib's own handler prints the error and ends the process with exit(), from
// inside whatever call met the error: a window closed from outside (its
// client killed it, or the window manager destroyed it) then crashed the game
// on its way down. With the window on X the device installs a handler of its
// own: an error that says the window is gone asks the game to quit, as the
// close button does (sys::PostQuit), so it ends through its usual path; any
// other error is written to stderr and the game goes on.
//
// A lost connection to the X server (it ended, or the network to it broke) is
// an I/O error, after which Xlib cannot go on: the handler for it says so on
// stderr and ends the process at once with kLostDisplayExitCode.

struct SDL_Window;

namespace gfx::detail
{

enum class XErrorAction
{
    Quit,    // the window or its drawable is gone
    Report,  // written to stderr, nothing else
};

inline constexpr int kLostDisplayExitCode = 1;

// By the error's code (Xlib's BadWindow, BadDrawable, ...).
XErrorAction ActionForXError(int errorCode);

// Installs the handlers when SDL draws through X; does nothing otherwise (the
// offscreen driver, Wayland). Safe to call more than once; each call lets
// the next window-gone error ask for a quit again.
void InstallXErrorHandler();

// The handler's work, without the X display: acts on one error. `text` is the
// error as Xlib names it (may be empty).
void HandleXError(int errorCode, const char* text);

// What the handler does when the display is lost: the message, then _exit
// (no static destructors, no other thread runs on).
[[noreturn]] void EndForLostDisplay();

// Destroys the window and waits for the X server's answer while the handler
// is still in place.
void DestroyWindow(SDL_Window* window);

}  // namespace gfx::detail
