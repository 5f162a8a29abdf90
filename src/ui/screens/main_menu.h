#pragma once
// The main menu: play, basic training, multiplayer, options, editor and quit,
// a preview of the item last hovered and the version text. A choice fades the
// menu out and leaves 0.45 s after the click; quit sets the quit flag and
// pushes the menu again, so the stack is never empty while the loop ends.

#include <array>
#include <string>
#include <vector>

#include "ui/font.h"
#include "ui/game_window.h"

class MainMenuScreen : public GameWindowClass
{
public:
    MainMenuScreen();
    ~MainMenuScreen() override;
    bool HandleInput(float dt) override;
    void Render() override;
    void Update(float dt) override;
    void Load() override;
    void Unload() override;

    float leaveDelay = 1.0f;
    int choice = -1;
    HB_Util::RefPtr<HB_Util::Font> versionFont;
};

MainMenuScreen& TheMainMenuScreen();

// The pictures the menu shows, the background first: start-up has them decoded
// while it makes the window.
std::vector<std::string> MainMenuPictures();

// The screens behind choices 0-4 (play, basic training, multiplayer, options,
// editor), set by whoever builds them; play, multiplayer and options default
// to the scenario selection, the multiplayer screen and the options screen.
// A choice without a screen returns to the menu.
void SetMainMenuTarget(int choice, GameWindowClass* screen);
GameWindowClass* MainMenuTarget(int choice);
