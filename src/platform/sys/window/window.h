#pragma once
// The program's one window as start-up handles it after the drawing device has
// made it: shown once everything is ready to draw, and the cursor placed in it.
// The window is the one whose GL context is current on this thread. Every call
// does nothing and returns false when there is none. Main thread only.

namespace sys
{

// Shows the window (the device creates it hidden).
bool ShowMainWindow();
// True while the window exists and is shown.
bool MainWindowShown();
// Puts the cursor at a pixel of the window's client area.
bool WarpCursorInMainWindow(int x, int y);
// The system's pointer, counted as the system counts it: each call raises
// (true) or lowers (false) the count, and the pointer shows while the count is
// 0 or more. Returns the new count. Works before a window exists; the state is
// applied once video is up.
int ShowSystemCursor(bool show);
// True while the system's pointer is shown.
bool SystemCursorShown();

// Readies the process for the X window system before its start: the input
// method that the window system's start opens reads an empty compose table
// instead of parsing the locale's whole one (tens of milliseconds of the
// start). The game's text fields compose nothing: they map keys themselves.
// An XCOMPOSEFILE the user set stays. Call before any other thread runs (it
// sets the environment).
void PrepareWindowSystem();

// From now on MessageBox (diag.h) also shows a real box when a display is
// present (not under the offscreen or dummy video driver). Any thread, before
// video is up too.
void ShowMessageBoxesOnDisplay();

}  // namespace sys
