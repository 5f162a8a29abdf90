#pragma once
// The application record every part of the program may read; any part ends
// the program by setting quit to 1.

#include <cstdint>

struct AppStateRecord
{
    const char* title = "Halbrinth";
    std::int32_t width = 1024;
    std::int32_t height = 768;
    std::int32_t quit = 0;
};

extern AppStateRecord AppState;

// Squared radius within which trees fade; the console and a battle key change it.
extern float TreeFadeRadiusSq;
