#pragma once
// A walk through every screen and pop-up of the program and a battle, on the
// program's own start-up and main loop, headless. At each stop the screens
// are set up as a player would meet them, every fade has ended, and one more
// picture is drawn; the caller hears of that picture just before and just
// after it is drawn (to read it back, or to watch what it draws).
//
// Call order: the working folder holds a demo data set (tools/demodata);
// RunScreenTour starts the program, walks, and shuts it down again. It uses
// the program's globals, so only one tour runs at a time.

#include <functional>
#include <string>
#include <vector>

namespace gallery
{

struct TourCallbacks
{
    // Called with the stop's name once its screens have settled, before its
    // picture is drawn; the top screen is the stop's own.
    std::function<void(const std::string& stop)> atStop;
    // Called with the stop's name ("main_menu", "battle", ...) before and after
    // the stop's picture is drawn; either may be empty.
    std::function<void(const std::string& stop)> beforeFrame;
    std::function<void(const std::string& stop)> afterFrame;
    // Ticks the battle runs after the deployment before its picture (a walk that
    // only looks at the screens' layout can keep it short).
    int battleTicks = 120;
};

// The stops in the order they are visited.
const std::vector<std::string>& TourStops();

// False, with a reason in `error`, when the program does not start or a stop
// cannot be reached (the stops before it have been reported).
bool RunScreenTour(const TourCallbacks& callbacks, std::string& error);

}  // namespace gallery
