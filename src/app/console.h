#pragma once
// The developer console: a fixed table of fifteen commands, the text window
// its replies go to (80 x 16, created at start-up, never drawn), the switches
// the commands set, and the frame-rate counter.
//
// Its input is the scenario's console lines (ConsoleLines, filled by the
// scenario reader). Those come from files, so RunConsoleLines runs only the
// harmless commands (fps, treet, treed, skirt, rocks, addjoe) and each line on
// a copy: a stored line runs the same way every time. ExecuteConsoleLine with
// fromFile false runs any command; file arguments are still plain names in a
// fixed folder. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>

extern std::int32_t ShowFrameRate;  // the frame-rate line is drawn
extern float FramesPerSecond;
// Trees nearer than this distance's root fade (TreeFadeRadiusSq lives with the app state).
extern float TreeFadeMinimum;

// Creates the text window and writes the kit's version banner on its last
// row; false when it cannot. Called once by the 3D start-up.
bool ConsoleStart();
// Releases the text window; harmless without one. True.
bool ConsoleStop();
// Called inside the frame buffer's raster context; the console draws nothing.
void ConsoleRender();
// Formats at most 127 characters into the text window.
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Runs one command line (on a copy: `line` is not changed).
void ExecuteConsoleLine(std::string_view line, bool fromFile = false);
// Runs every stored scenario console line in order, as file input.
void RunConsoleLines();
// One tick's length in milliseconds: FramesPerSecond = 1000 / length.
void UpdateFps(std::int32_t milliseconds);

// The text window's row (0-15) as text, empty without a window or for another row.
std::string ConsoleRowText(int row);
// The cursor's column and row.
int ConsoleCursorColumn();
int ConsoleCursorRow();

// What the replay and network commands reach; the defaults use the turn
// engine and the transport. Tests install fakes; a null hooks pointer restores
// the defaults, and so does any hook left null. Returns the hooks installed
// before (null for the defaults).
struct ConsoleHooks
{
    bool (*isConnected)() = nullptr;
    bool (*openTransport)() = nullptr;
    void (*closeSession)() = nullptr;
    bool (*hostSession)() = nullptr;
    bool (*loadReplay)(std::string_view path) = nullptr;
    bool (*saveReplay)(std::string_view path) = nullptr;
    // Copies the replay into the deployment and battle queues; true when both copies succeed.
    bool (*copyReplay)() = nullptr;
    void (*resetTurnCounter)() = nullptr;
    void (*stopSounds)() = nullptr;
    void (*showSkirt)(bool show) = nullptr;
};
const ConsoleHooks* SetConsoleHooks(const ConsoleHooks* hooks);

// The folder replay file names from the console resolve in.
inline constexpr const char* kConsoleReplayFolder = "game\\replays\\";
