#pragma once
// What the network events ask of the screens and the sound: message boxes,
// screen hand-overs, the battle screen's flags and the ambient music.
//
// The turn engine runs headless (tests, the two-process harness, a server
// without screens), so every call goes through one sink. The default sink
// shows nothing and plays nothing (the view's
// AudioScreenSink, view/screen_sounds.h, plays the music calls). The
// program's screens install their own sink; tests install a recording one and
// restore the previous sink with a guard. The sink is only told: nothing it
// knows of the screens changes what the turn engine does. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>

namespace SAI
{
class GroupList;
}

namespace HB_Net
{

inline constexpr const char* kWaitingForDeploymentText = "Waiting for other player to finish deployment";
inline constexpr const char* kHostEnteredScenarioText =
    "The host has entered the game scenario screen.  Please wait.";
inline constexpr const char* kClientLeftText = "The client has left the game";
inline constexpr const char* kHostLeftText = "The host has left the game";
inline constexpr const char* kDataMismatchText = "Data files do not match.  The game will abort";
// The host's lobby chat line after the client's name when its data differ.
inline constexpr const char* kDataMismatchLobbyText = "'s data files do not match this game's.";
inline constexpr const char* kGameFullText = "Game full, failed to join.";
inline constexpr const char* kOtherBuildText =
    "The other player runs a different build of the game.  Both players need the same build.";
inline constexpr const char* kBirdsAmbientFile = "birds.wav";
inline constexpr const char* kGunshotsAmbientFile = "amb_gunshotsnobirds(lower).wav";

// Message box buttons (bits).
inline constexpr int kButtonNone = 0;
inline constexpr int kButtonOk = 1;
inline constexpr int kButtonCancel = 2;

// What a button of a message box does.
enum class BoxAction
{
    None,
    ReturnToMultiplayerScreen,
    SendClientCanceled,
};

class ScreenSink
{
public:
    virtual ~ScreenSink() = default;

    virtual void ShowMessageBox(std::string_view /*text*/, int /*buttons*/, BoxAction /*onOk*/,
                                BoxAction /*onCancel*/)
    {
    }
    virtual void CloseMessageBox() {}
    virtual void ReturnToMultiplayerScreen() {}
    // Join lobby: the host went on to the task-force screen.
    virtual void SetHostProceeded() {}
    // Task-force screen.
    virtual void SetRemoteTaskForce(const SAI::GroupList& /*available*/, const SAI::GroupList& /*chosen*/,
                                    std::int32_t /*points*/)
    {
    }
    virtual void SetTaskForcesReady() {}
    virtual void SetDataLoadedReady() {}
    // Battle screen (each ignored unless it is loaded).
    virtual void SetEndBattleReady() {}
    virtual void SetBattleOver() {}
    virtual void StartFadeIn() {}
    // Debriefing.
    virtual void SetContinueReady() {}
    // The map manager's debug lines (cleared when the battle starts); the
    // default clears the map manager's deployment outlines.
    virtual void ClearDebugLines();
    // Music and sounds; the default plays nothing.
    virtual void StopMusic() {}
    virtual void StopAllSounds() {}
    virtual void PlayMusic(std::string_view /*file*/) {}
};

// The installed sink (never null). Not owned; null restores the default.
ScreenSink& Screens();
// Returns the previous sink (null when it was the default).
ScreenSink* SetScreenSink(ScreenSink* sink);

}  // namespace HB_Net
