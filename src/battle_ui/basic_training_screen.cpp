/*
 * Shows a menu of five lessons and starts the chosen one. Load builds the gadgets and sets up the
 * player roster, HandleInput records the first click in choice and starts the fade-out, and Update
 * waits out leaveDelay before it replaces this screen on the stack. The chosen school's settings
 * are written at that last step, just before the next screen is pushed.
 */
#include "battle_ui/basic_training_screen.h"

#include "Net/net_manager.h"
#include "battle_ui/task_force_screen.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/scenario.h"
#include "ui/interface_controller.h"
#include "ui/screens/game_screen.h"
#include "ui/screens/main_menu.h"
#include "util/options.h"
#include "view/audio/audio_layer.h"

namespace
{
// Gadgets 0 to 4 are the school buttons, and the same number indexes kSchoolPictures and
// kSchoolNames, so the three must keep one order. choice holds a gadget number too.
constexpr int kPicture = 5;
constexpr int kBack = 6;
constexpr const char* kSchoolPictures[5] = {
    "BasicTraining\\NCO_Pic.bmp", "BasicTraining\\Comm_Pic.bmp", "BasicTraining\\View_Battle_Pic.bmp",
    "BasicTraining\\Inf_School_Pic.bmp", "BasicTraining\\Armor_School_Pic.bmp"};
}  // namespace

BasicTrainingScreen& TheBasicTrainingScreen()
{
    static BasicTrainingScreen screen;
    return screen;
}

BasicTrainingScreen::BasicTrainingScreen() : GameWindowClass(false)
{
    flags = SCREEN_FLAG_OPAQUE | SCREEN_FLAG_SHOW_CURSOR;
}

void BasicTrainingScreen::Load()
{
    if (loaded) return;
    GameWindowClass::Load();
    if (current_scenario) end_battle();
    leaveDelay = 1.0f;
    choice = -1;

    SetBackground(0, "BasicTraining\\Basic_Screen.bmp", 0);
    if (HB_Util::Bitmap* b = GetBackground(0))
    {
        b->DestRect = HB_UI::Rect{0, 0, 1024, 768};
        b->TilesDirty = true;
    }
    SelectBackground(0);
    static constexpr int kTops[5] = {217, 308, 400, 493, 586};
    for (int i = 0; i < 5; ++i)
    {
        auto* button = new HB_UI::Button();
        button->SetStateImage(1, "Gizmos\\Red_Button_1.bmp", 8);
        button->SetRect(HB_UI::Rect{148, kTops[i], 199, kTops[i] + 31});
        button->SetClickSound("ClickD.wav");
        SetGadget(button, i);
    }
    auto* picture = new HB_UI::Gadget();
    picture->SetStateCount(6);
    picture->SetStateImage(0, "BasicTraining\\Basic_Train_Pic.bmp", 0);
    for (int i = 0; i < 5; ++i) picture->SetStateImage(i + 1, kSchoolPictures[i], 0);
    picture->SetRect(HB_UI::Rect{510, 112, 914, 534});
    picture->stateLocked = true;
    picture->SetState(0);
    SetGadget(picture, kPicture);
    auto* back = new HB_UI::Button();
    back->SetStateImage(2, "Gizmos\\A_cable_1.bmp", 8);
    back->SetStateImage(1, "Gizmos\\A_Cable_1.bmp", 8);
    back->SetRect(HB_UI::Rect{32, 662, 109, 741});
    back->SetHoverSound("highbeep.wav");
    back->SetClickSound("ClickD.wav");
    SetGadget(back, kBack);

    if (SAI::CPlayerManager* roster = SAI::current_player_manager)
    {
        roster->CreateDefaultPlayers();
        roster->SetupVsComputer();
    }
    if (HB_Net::NetManager* engine = HB_Net::GetNetManager()) engine->timeLimit = -1;
    StartFade(false, 0.4f);
    loaded = true;
}

void BasicTrainingScreen::Unload()
{
    if (loaded) GameWindowClass::Unload();
}

bool BasicTrainingScreen::HandleInput(float dt)
{
    // Input is dropped during a fade and after a choice, so a second click cannot change where the
    // screen leads.
    if (IsFading() || choice >= 0) return false;
    const bool used = GameWindowClass::HandleInput(dt);
    HB_UI::Gadget* picture = GetGadget(kPicture);
    for (int i = 0; i <= kBack; ++i)
    {
        HB_UI::Gadget* g = GetGadget(i);
        if (!g || i == kPicture) continue;
        // State 0 is the general picture, so school i has state i + 1: hovering button 2 shows
        // View_Battle_Pic in state 3.
        if (i <= 4 && g->hover && picture) picture->SetState(i + 1);
        if (g->clicked && choice < 0) choice = i;
    }
    if (choice >= 0)
    {
        // Slightly longer than the 0.4 s fade, so the fade can finish before the screen is popped.
        leaveDelay = 0.45f;
        StartFade(true, 0.4f);
    }
    return used;
}

void BasicTrainingScreen::Update(float dt)
{
    GameWindowClass::Update(dt);
    update_music();
    if (choice < 0) return;
    leaveDelay -= dt;
    if (leaveDelay > 0) return;
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    if (!stack) return;
    // Copied before the reset, as the one screen object is used again. Without a stack the choice
    // stays and is tried again on the next update.
    const int chosen = choice;
    choice = -1;
    stack->PopScreenIfTop(this);
    if (chosen == kBack)
    {
        stack->PushScreen(&TheMainMenuScreen(), 0);
        return;
    }
    if (current_options)
    {
        // Back has returned above and the picture is never a choice, so chosen is 0 to 4 and fits
        // the table.
        current_options->scenario_name = kSchoolNames[chosen];
        current_options->SetGameKind(3);
        current_options->SetTimeLimit(0);
    }
    if (SAI::current_player_manager) PlayerSide = SAI::current_player_manager->GetLocalPlayerSide();
    // The same limit value 0 goes to the options and, converted, to the engine, where it replaces
    // the -1 set by Load.
    if (HB_Net::NetManager* engine = HB_Net::GetNetManager()) engine->timeLimit = TurnEngineTimeLimit(0);
    stack->PushScreen(&TheTaskForceScreen(), 0);
}

void BasicTrainingScreen::Render()
{
    GameWindowClass::Render();
    RenderFade();
}
