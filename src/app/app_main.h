#pragma once
// The program's outer shell: start-up in a fixed order, the loop, shut-down in
// reverse, and loading a battlefield world.

#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace kit
{
struct World;
struct Charset;
}  // namespace kit

struct AppOptions
{
    bool visible = true;      // show the window (tests keep it hidden)
    bool fullscreen = false;  // the install settings' "Fullscreen"
    // The exclusive mode start-up looks for; a test asks for one that does not exist.
    int modeWidth = 1024, modeHeight = 768;
    // Quit by itself after this much time; 0 runs until asked to quit.
    std::uint32_t quitAfterMs = 0;
    // Where each turn's times go (app/tick_log.h); empty writes none.
    std::string tickLog;
};

// The program: start-up, loop, shut-down. 0 when start-up fails, else the loop's result.
int WinMain(const std::vector<std::string>& arguments, const AppOptions& options);
// The options from the install settings and the environment (HALBRINTH_QUIT_AFTER_MS,
// HALBRINTH_TICK_LOG).
AppOptions AppOptionsFromEnvironment(const sys::InstallSettings& settings);

bool AppInit(const std::vector<std::string>& arguments, const AppOptions& options);
bool AppShutdown();
bool InitRenderWare(const AppOptions& options);

// The application switch the loop runs when the window loses (false) or regains
// (true) the focus: the camera's frame is kept and one blank picture drawn while
// away, and the frame put back on return.
void ApplicationSwitch(bool active);

// Brings the drawing in line with the battle's world after a step that may have
// loaded or unloaded it: prepares the view and the render world for a world
// now loaded (LevelLoaded, CurrentWorldName), lets go of one that went, and
// shows "Unable to open <path>" for a load that failed. Nothing when nothing changed.
void SyncBattleWorld();
// Unloads the battle's world and its shells in flight, and the drawing with it.
void UnloadLevel();

extern std::uint8_t ExclusiveVideoMode;
extern std::int32_t RandomSeed;
extern StartMode StartScreen;
extern std::uint8_t LevelLoaded;
extern std::string CurrentWorldName;
extern kit::World* EmptyWorld;
extern kit::Charset* RasterCharset;
// Where the camera stood when the application was switched away.
extern float SavedCameraPosition[3];
