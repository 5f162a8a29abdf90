#pragma once
// The developer console's switches and the frame-rate counter. The console is
// never drawn; its command table and the scenario console lines come with the
// console's own work.

#include <cstdint>

extern std::int32_t ShowFrameRate;  // the frame-rate line is drawn
extern float FramesPerSecond;

// Creates the console's text window on the battle camera's frame buffer;
// false when it cannot. Called once by the 3D start-up.
bool ConsoleStart();
bool ConsoleStop();
// Called inside the frame buffer's raster context; the console draws nothing.
void ConsoleRender();
// Adds one tick's length to the running time and recomputes the rate.
void UpdateFps(std::int32_t milliseconds);
