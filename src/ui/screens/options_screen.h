#pragma once
// The options screen: edits working copies of the persistent options (view
// distance, texture detail, trees, markers, music, unit sounds, ambience,
// jump map, orders menu, camera heights). Music takes effect at once; back
// writes everything into the options record with clamps, applies a changed
// texture detail, saves "options.sav" and returns to the main menu.

#include "ui/game_window.h"

class OptionsScreen : public GameWindowClass
{
public:
    OptionsScreen();
    bool HandleInput(float dt) override;
    void Render() override;
    void Update(float dt) override;
    void Load() override;
    void Unload() override;

    float leaveDelay = 1.0f;
    int choice = -1;
    // Working copies.
    int viewDistance = 100;
    bool fullDetailTextures = true;
    bool trees = true, unitMarkers = true, casualtyMarks = true, music = true, unitSounds = true;
    int ambience = 1;  // 0, 1, or 2 for none
    bool jumpMap = true, ordersMenuOnSelect = true;
    int cameraMinHeight = 2, cameraMaxHeight = 300;

private:
    void RefreshGroups(int index);
    void ShowNumber(int field, int value);
    void StepNumber(int field, int minusButton, int plusButton, int& value, int direction);
};

OptionsScreen& TheOptionsScreen();

// What back calls when the texture detail changed (tests count the calls).
struct OptionsApplyHooks
{
    void (*setTextureResolution)(int level);
    bool (*loadTreeModels)();
};
OptionsApplyHooks SetOptionsApplyHooks(const OptionsApplyHooks& hooks);
