#pragma once
// The debriefing after a battle (screen id 13). Until the after-action work
// lands it only requests the debriefing phase and offers Continue, which
// frees the battle and returns to the main menu.

#include "ui/game_window.h"

class DebriefingScreen : public GameWindowClass
{
public:
    DebriefingScreen();
    bool HandleInput(float dt) override;
    void Render() override;
    void Update(float dt) override;
    void Load() override;
    void Unload() override;

    float transitionTimer = 1.0f;
    int transition = -1;
};

DebriefingScreen& TheDebriefingScreen();
