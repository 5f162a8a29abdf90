#pragma once
// Leaving a network game: ReturnToMultiplayerScreen asks the network-aware
// screen named by CurrentScreenId to leave in its own way (a 0.5 s timer and
// a fade, then the stack emptied and the multiplayer screen pushed; the
// battle screen at its next update). It acts only when that screen is loaded
// and on the stack: an id left over from a screen the player has since left
// does nothing. Id 9 (briefing text) and ids without a screen do nothing.
//
// The screens of subsystem 8 (task force 11, battle 12, debriefing 13) are
// registered by whoever builds them. Main thread only.

#include <cstdint>
#include <functional>
#include <string_view>

#include "Net/net_screens.h"
#include "view/screen_sounds.h"

class GameWindowClass;

void ReturnToMultiplayerScreen();

// The screen of a network-aware id and the call that makes it leave; null
// screen or call removes the entry. Ids 5 to 8 and 10 are this folder's own.
using ConnectionLostCall = void (*)();
void SetConnectionLostScreen(std::int32_t id, GameWindowClass* screen, ConnectionLostCall onLost);

// The battle screen's share of the turn engine's calls; whoever builds that
// screen registers them. An empty call keeps the sink's default (no battle
// screen loaded, no fade).
struct BattleScreenCalls
{
    std::function<bool()> isLoaded;
    std::function<void()> startFadeIn;
};
void SetBattleScreenCalls(BattleScreenCalls calls);

// What the turn engine's handlers ask of the screens, for the program's
// screens: message boxes, the lost connection, the join lobby's flag and the
// battle screen's fade-in, the music through the audio layer. The task-force and debriefing calls keep the
// sink's defaults until those screens derive from it.
class InterfaceScreenSink : public AudioScreenSink
{
public:
    void ShowMessageBox(std::string_view text, int buttons, HB_Net::BoxAction onOk,
                        HB_Net::BoxAction onCancel) override;
    void CloseMessageBox() override;
    void ReturnToMultiplayerScreen() override;
    void SetHostProceeded() override;
    // The battle screen is up: only then does it take its calls.
    virtual bool IsBattleScreenLoaded() const;
    void StartFadeIn() override;
};

InterfaceScreenSink& TheInterfaceScreenSink();
