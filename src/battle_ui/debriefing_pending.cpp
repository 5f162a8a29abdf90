// The least debriefing: the phase request, a fade-in and Continue to the main
// menu. The results, records and saving come with the after-action work.
#include "Net/event.h"
#include "Net/net_manager.h"
#include "battle_ui/debriefing_screen.h"
#include "env/audio/audio_layer.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/scenario.h"
#include "ui/interface_controller.h"
#include "ui/screen_id.h"
#include "ui/screens/main_menu.h"

DebriefingScreen& TheDebriefingScreen()
{
    static DebriefingScreen screen;
    return screen;
}

DebriefingScreen::DebriefingScreen() : GameWindowClass(false)
{
    flags = SCREEN_FLAG_OPAQUE | SCREEN_FLAG_SHOW_CURSOR;
}

void DebriefingScreen::Load()
{
    if (loaded) return;
    GameWindowClass::Load();
    CurrentScreenId = 13;
    transitionTimer = 1.0f;
    transition = -1;
    if (HB_Net::NetManager* engine = HB_Net::GetNetManager()) engine->RequestPhase(HB_Net::kPhaseDebriefing);
    auto* next = new HB_UI::Button();
    next->SetStateImage(1, "Gizmos\\B_cable_1.bmp", 8);
    next->SetStateImage(2, "Gizmos\\B_cable_1.bmp", 8);
    next->SetRect({908, 655, 991, 739});
    next->SetClickSound("ClickD.wav");
    next->SetState(0);
    SetGadget(next, 0);
    StartFade(false, 0.4f);
    loaded = true;
}

void DebriefingScreen::Unload()
{
    if (!loaded) return;
    GameWindowClass::Unload();
}

bool DebriefingScreen::HandleInput(float dt)
{
    if (IsFading() || transition >= 0) return false;
    const bool used = GameWindowClass::HandleInput(dt);
    if (HB_UI::Gadget* next = GetGadget(0); next && next->clicked) transition = 0;
    return used;
}

void DebriefingScreen::Update(float dt)
{
    GameWindowClass::Update(dt);
    update_music();
    transitionTimer -= dt;
    if (transition != 0 || transitionTimer > 0) return;
    transition = -1;
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    if (!stack) return;
    if (current_scenario) end_battle();
    stack->PopScreenIfTop(this);
    stack->PushScreen(&TheMainMenuScreen(), 0);
}

void DebriefingScreen::Render()
{
    GameWindowClass::Render();
    RenderFade();
}
