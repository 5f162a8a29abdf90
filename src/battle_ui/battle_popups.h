#pragma once
// The battle screen's two pop-ups. Both sit over the running battle screen
// (not opaque), take all input while on top and draw the cursor.
//
// InGameBriefingScreen: the local side's briefing; kept loaded by the battle
// screen (it loads and unloads it with itself). OK asks the turn engine to
// unpause; the pop-up leaves only once an Update finds the game unpaused.
//
// SurrenderPopUpScreen: Charge or Escape fights on; Surrender queues one
// surrender event (only while the battle screen is loaded). The pop-up leaves
// at the next Update either way; the battle ends when the event runs.

#include <cstdint>

#include "ui/game_window.h"

class InGameBriefingScreen : public GameWindowClass
{
public:
    InGameBriefingScreen();
    bool HandleInput(float dt) override;
    void Render() override;
    void Update(float dt) override;
    void Load() override;
    void Unload() override;
    void Activate() override;

    std::int32_t transition = -1;
    std::int32_t transitionTimer = 1;
};

class SurrenderPopUpScreen : public GameWindowClass
{
public:
    SurrenderPopUpScreen();
    bool HandleInput(float dt) override;
    void Render() override;
    void Update(float dt) override;
    void Load() override;
    void Unload() override;

    std::int32_t transition = -1;
    float transitionTimer = 1.0f;
};

InGameBriefingScreen& TheInGameBriefingScreen();
SurrenderPopUpScreen& TheSurrenderPopUpScreen();
