#pragma once
// The loading box while a battle is built. start_battle holds the main loop
// for the whole set-up, so the set-up reports its progress, and each report
// puts it in the box ("Preparing the battlefield: 42%") and, when the screens
// were last drawn kLoadingRedrawMs or more ago, lets the window's messages in
// and draws the screens again: the box never stands still for long.

#include <cstdint>
#include <string>

inline constexpr std::uint32_t kLoadingRedrawMs = 100;

// The box's text for a step and a per cent.
std::string LoadingText(const char* step, int percent);
// The set-up's progress report (the battle hooks' loading_progress). Nothing
// happens unless the message box is the top screen.
void ShowBattleLoading(const char* step, int percent);
// Frames the reports have drawn since the program started (tests).
int LoadingFramesDrawn();
// Tests: how a report draws the screens (null: on the battle camera, as the
// main loop draws). Returns the previous one.
using LoadingDraw = void (*)();
LoadingDraw SetLoadingDraw(LoadingDraw draw);
