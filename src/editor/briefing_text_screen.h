#pragma once
// The editor's briefing pop-up: two 256-character fields over the editor.
// Finish stores both typed texts in `texts`; Cancel leaves them as they were.
// `texts` lives as long as the program: the editor's scenario reader and
// writer use it directly, also while the pop-up is unloaded.

#include <cstdint>

#include "editor/editor_document.h"
#include "ui/game_window.h"

class BriefingTextScreen : public GameWindowClass
{
public:
    BriefingTextScreen();
    ~BriefingTextScreen() override;
    bool HandleInput(float dt) override;
    void Render() override;
    void Update(float dt) override;
    void Load() override;
    void Unload() override;

    std::int32_t choice = -1;  // -1 none, 0 Cancel, 1 Finish
    float closeTimer = 1.0f;
    BriefingTexts texts;
};

BriefingTextScreen& TheBriefingTextScreen();

// Screen id of the pop-up while it is loaded.
inline constexpr std::int32_t SCREEN_BRIEFING_TEXT = 9;
