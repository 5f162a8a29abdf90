#pragma once
// The front end's shared pieces: the screen the start-up sequence ends in,
// the way a screen asks the program to quit, and the version text.
// Start-up (src/app) sets them before the first screen is pushed.

#include <string>

class GameWindowClass;

// The screen the intro and logo screens end in: the main menu unless start-up
// chose another (the lobbies, once they exist).
GameWindowClass* GetStartScreen();
// Null goes back to the main menu.
void SetStartScreen(GameWindowClass* screen);

// Sets the program's quit flag (the main loop ends after the current pass).
// Without a handler (tests) a request is only counted.
using QuitRequestHandler = void (*)();
QuitRequestHandler SetQuitRequestHandler(QuitRequestHandler handler);
void RequestQuit();
int QuitRequestCount();

// "Halbrinth Version 1.0".
const std::string& VersionText();

// The skip input of the intro and logo screens: Space, Escape, Return or
// keypad Enter held, or the left button held (a state, not an edge).
bool SkipInputPresent();
