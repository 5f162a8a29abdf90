#pragma once
// A line per turn of the loop for whoever measures the running program (the
// environment's HALBRINTH_TICK_LOG names the file): when the turn ended, the
// turn engine's phase and game clock, and the CPU and wall time the turn and
// its picture took on the main thread. Nothing is written unless asked for.

#include <string>

struct MainLoopHooks;

// Opens the log (emptied) and wraps the hooks' turn, engine tick and picture
// so that each turn writes its line. False when the file cannot be made: the
// hooks are left as they were.
bool StartTickLog(const std::string& path, MainLoopHooks& hooks);
// Closes the log; harmless when none is open.
void StopTickLog();
