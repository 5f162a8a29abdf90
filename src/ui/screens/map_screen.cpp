/*
 * Shows the briefing strip at the bottom of the map, with Back and two arrows that scroll the
 * side's text. Back and a lost connection both start a fade and a 0.5 s delay, after which Update
 * leaves for the game screen or the multiplayer choice of the main menu. Unloading the screen also
 * unloads the level, through hooks that other code installs with SetLevelHooks. The first visible
 * line is kept in briefingFirstLine and handed to the text gadget on each change.
 */
#include "ui/screens/map_screen.h"

#include "Net/net_manager.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/scenario.h"
#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "ui/screen_id.h"
#include "ui/screens/game_screen.h"
#include "ui/screens/main_menu.h"
#include "view/audio/audio_layer.h"

std::int32_t briefingFirstLine = 0;

namespace
{
LevelHooks levelHooks{nullptr, nullptr};
constexpr int kFieldTop = 611, kFieldBottom = 729;
}  // namespace

// Returns the hooks that were in place, so a caller can put them back later. Null members are
// allowed, as Unload tests them before use.
LevelHooks SetLevelHooks(const LevelHooks& hooks)
{
    const LevelHooks old = levelHooks;
    levelHooks = hooks;
    return old;
}

// The field is 729 - 611 = 118 high, so a glyph size of 20 gives 5 lines. No font or a size of 0
// gives 0, which turns the arrows off in HandleInput.
int BriefingVisibleLines(const HB_Util::Font* font)
{
    if (!font || font->WidestGlyph <= 0) return 0;
    return (kFieldBottom - kFieldTop) / font->WidestGlyph;
}

MapScreen::MapScreen() : GameWindowClass(false)
{
    // Not opaque, because the background covers only y 570 to 768 and what lies beneath shows
    // above it.
    flags = SCREEN_FLAG_SHOW_CURSOR;
}

MapScreen::~MapScreen()
{
    textFont = nullptr;
}

void MapScreen::Load()
{
    if (loaded) return;
    GameWindowClass::Load();
    CurrentScreenId = 10;
    textFont = HB_Util::Font::Load("Times_AA_14");
    leaveDelay = 1.0f;
    choice = -1;
    // A loss noted on an earlier visit would otherwise throw the player out of the new one.
    connectionLost = false;
    SetBackground(0, "MapScreen\\MapScreen.bmp", 0);
    if (HB_Util::Bitmap* b = GetBackground(0))
    {
        b->DestRect = HB_Util::Rect{0, 570, 1024, 768};
        b->TilesDirty = true;
    }
    SelectBackground(0);
    auto* back = new HB_UI::Button();
    back->SetState(0);
    back->SetStateImage(1, "Gizmos\\A_cable_1.bmp", 8);
    back->SetStateImage(2, "Gizmos\\A_cable_1.bmp", 8);
    back->SetRect(HB_UI::Rect{33, 680, 110, 759});
    back->SetHoverSound("highbeep.wav");
    back->SetClickSound("ClickD.wav");
    SetGadget(back, 0);
    auto* text = new HB_UI::TextEdit();
    SetGadget(text, 1);
    text->SetFont("Times_AA_14");
    text->SetFontScale(0.8f);
    text->SetMaxLength(1024);
    text->SetColor(0, 0, 0, 255);
    text->SetRect(222, kFieldTop, 954, kFieldBottom);
    text->SetEnabled(false);
    const int side = SAI::current_player_manager ? SAI::current_player_manager->GetLocalPlayerSide() : 0;
    // The briefing is text 15 for side 0 and 16 for side 1. Any other side, or no scenario, leaves
    // the field as it was made.
    if (current_scenario && (side == 0 || side == 1)) text->SetText(current_scenario->texts[15 + side], true);
    const char* arrows[2] = {"Gizmos\\Up_Arrow_2.bmp", "Gizmos\\Down_Arrow_2.bmp"};
    const HB_UI::Rect rects[2] = {{141, 625, 162, 670}, {141, 681, 162, 726}};
    for (int i = 0; i < 2; ++i)
    {
        auto* b = new HB_UI::Button();
        b->SetState(0);
        b->SetStateImage(1, arrows[i], 0);
        b->SetRect(rects[i]);
        b->SetClickSound("ClickD.wav");
        SetGadget(b, 2 + i);
    }
    briefingFirstLine = 0;
    text->SetFirstLine(0);
    StartFade(false, 0.4f);
    loaded = true;
}

void MapScreen::Unload()
{
    if (!loaded) return;
    // The level goes only if the hook reports it loaded, and before the base class takes the
    // screen down.
    if (levelHooks.isLoaded && levelHooks.unload && levelHooks.isLoaded()) levelHooks.unload();
    GameWindowClass::Unload();
    textFont = nullptr;
    briefingFirstLine = 0;
}

bool MapScreen::HandleInput(float dt)
{
    if (IsFading() || choice >= 0) return false;
    const bool used = GameWindowClass::HandleInput(dt);
    const int visible = BriefingVisibleLines(textFont.Get());
    auto* text = static_cast<HB_UI::TextEdit*>(GetGadget(1));
    for (int i = 0; i <= 3; ++i)
    {
        HB_UI::Gadget* g = GetGadget(i);
        if (!g || !g->clicked) continue;
        if (i == 0)
        {
            choice = 0;
            leaveDelay = 0.5f;
            StartFade(true, 0.4f);
        }
        else if (i == 2 && visible > 0 && briefingFirstLine > 0)
        {
            --briefingFirstLine;
            if (text) text->SetFirstLine(briefingFirstLine);
        }
        else if (i == 3 && visible > 0 && text && briefingFirstLine < text->GetLineCount() - visible - 1)
        {
            ++briefingFirstLine;
            text->SetFirstLine(briefingFirstLine);
        }
    }
    return used;
}

void MapScreen::Update(float dt)
{
    GameWindowClass::Update(dt);
    update_music();
    // Runs from 1.0 s after loading and may pass below zero. That does no harm, as leaving needs a
    // choice or a loss, and both set the delay to 0.5 s.
    leaveDelay -= dt;
    if (leaveDelay > 0) return;
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    if (!stack) return;
    if (choice >= 0)
    {
        // The battle ends while this screen is still on the stack, before the pop and any
        // unloading of the level.
        if (current_scenario) end_battle();
        choice = -1;
        stack->PopScreenIfTop(this);
        stack->PushScreen(&TheGameScreen(), 0);
    }
    else if (connectionLost)
    {
        connectionLost = false;
        while (stack->TopScreen()) stack->PopScreen();
        // Asks for menu choice 2 instead of naming a screen, so a target set with
        // SetMainMenuTarget is used here too.
        GameWindowClass* target = MainMenuTarget(2);
        stack->PushScreen(target ? target : &TheMainMenuScreen(), 0);
    }
}

// If Back was already clicked, the delay starts again but the choice still wins in Update.
void MapScreen::OnConnectionLost()
{
    leaveDelay = 0.5f;
    StartFade(true, 0.4f);
    connectionLost = true;
}

void MapScreen::Render()
{
    GameWindowClass::Render();
    const HB_Net::NetManager* net = HB_Net::GetNetManager();
    if (textFont && net && net->paused) textFont->DrawText("PAUSED", 462, 309, 1.5f, 0);
    RenderFade();
}

MapScreen& TheMapScreen()
{
    static MapScreen screen;
    return screen;
}
