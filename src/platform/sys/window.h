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

}  // namespace sys
