#pragma once
// The loading box while a battle is built. The set-up holds the main loop, so
// the program runs it step by step and, after each step, puts its progress
// in the box ("Preparing the battlefield: 42%") and, when the screens were
// last drawn kLoadingRedrawMs or more ago, lets the window's messages in and
// draws the screens again: the box never stands still for long.

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::uint32_t kLoadingRedrawMs = 100;

// The box's text for a step and a per cent.
std::string LoadingText(const char* step, int percent);
// Shows a progress in the box. Nothing happens unless the message box is the top screen.
void ShowBattleLoading(const char* step, int percent);
// Builds the battle from the scenario `name` as start_battle does, showing its
// progress after every step. False when it cannot be set up (the battle is ended).
bool StartBattleShowingProgress(std::string_view name);
// The cover cells' slices between two reports, in milliseconds.
inline constexpr int kLoadingSliceMs = 50;
// Frames the reports have drawn since the program started (tests).
int LoadingFramesDrawn();
// Tests: how a report draws the screens (null: on the battle camera, as the
// main loop draws). Returns the previous one.
using LoadingDraw = void (*)();
LoadingDraw SetLoadingDraw(LoadingDraw draw);
