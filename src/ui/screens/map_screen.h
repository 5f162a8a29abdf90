#pragma once
// The map preview: a panel over the bottom of the screen with the local
// side's briefing and a back button, the battlefield of the selected scenario
// drawn above it (the screen is not opaque), "PAUSED" while the turn engine is
// paused. Back tears the preview world down and returns to the selection.

#include <cstdint>

#include "ui/font.h"
#include "ui/game_window.h"

class MapScreen : public GameWindowClass
{
public:
    MapScreen();
    ~MapScreen() override;
    bool HandleInput(float dt) override;
    void Render() override;
    void Update(float dt) override;
    void Load() override;
    void Unload() override;
    void OnConnectionLost();

    float leaveDelay = 1.0f;
    int choice = -1;
    bool connectionLost = false;
    HB_Util::RefPtr<HB_Util::Font> textFont;
};

extern std::int32_t briefingFirstLine;

MapScreen& TheMapScreen();

// Lines of the briefing field shown at once: the field's height over the
// font's widest glyph; 0 without a usable font (nothing scrolls then).
int BriefingVisibleLines(const HB_Util::Font* font);

// The battlefield world the start-up loads: whether one is loaded and how to
// release it (start-up installs them; without them nothing is released).
struct LevelHooks
{
    bool (*isLoaded)();
    void (*unload)();
};
LevelHooks SetLevelHooks(const LevelHooks& hooks);
