// One start of the game's code in a fresh process, linked as the game is:
// the start-up, the screens stepped with Space held (as a player skips the
// logos) until the main menu is on top and past its fade, and that frame
// drawn and read back. Prints the real time and the process's CPU time (all
// its threads) at that frame; the front-end benchmark starts it.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app_main.h"
#include "main_menu_frame.h"
#include "platform/sys/diag.h"

namespace
{
// Starts the program, steps its screens with Space held until the main menu
// is on top and past its fade, and draws that frame. Empty when it failed.
std::string StartAndDrawMainMenu()
{
    AppOptions options;
    options.visible = false;

    if (!AppInit({"halbrinth"}, options)) return "start-up failed";
    int ticks = 0;
    return StepToMainMenuAndDraw(ticks);
}

double Ms(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
}  // namespace

// argv[1]: the data folder the game runs in.
int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    std::filesystem::current_path(argv[1]);
    setenv("HALBRINTH_SETTINGS", (std::filesystem::path(argv[1]) / "install.ini").c_str(), 1);
    sys::SetMessageBoxSink([](std::string_view, std::string_view) {});
    sys::SetDebugSink([](std::string_view) {});
    const std::string error = StartAndDrawMainMenu();
    const double wall = Ms(CLOCK_REALTIME), cpu = Ms(CLOCK_PROCESS_CPUTIME_ID);
    AppShutdown();
    if (!error.empty())
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%.3f %.3f\n", wall, cpu);
    return 0;
}
