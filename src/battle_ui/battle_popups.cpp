/*
 * Runs two boxes over the battle: the briefing, closed with OK, and the choice between fighting on
 * and surrendering. In both, HandleInput records the answer in transition (-1 while waiting) and
 * Update does the popping. The briefing also asks the engine to end its pause and stays up until
 * that has happened; the surrender box sends its event at the click and closes on the next update.
 */
#include "battle_ui/battle_popups.h"

#include "Net/game_events.h"
#include "Net/net_manager.h"
#include "battle_ui/in_game_screen.h"
#include "sai/player_manager.h"
#include "scenario/scenario.h"
#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "ui/screen_input.h"
#include "view/audio/audio_layer.h"

namespace
{
constexpr std::uint8_t kKeyEscape = 1;
// Splits the briefing box: the mission text ends 4 pixels above this, at 407, and the key help
// runs from 411 to 465.
constexpr std::int32_t kCameraKeysTop = 411;
// The camera's keys as the battle reads them. Ctrl slows the camera but Ctrl+Q
// leaves the game, so the text offers End and Home for sideways as well.
constexpr const char* kCameraKeys =
    "CAMERA: W S or Up Down move, A D or Left Right turn, Q E or End Home sideways, R F or "
    "Page Up Down rise and sink, as does the wheel. The mouse at the screen's edge scrolls; "
    "Shift is faster. Click the map at the top right to jump there. Ctrl+Q leaves the game.";

bool Paused()
{
    const HB_Net::NetManager* engine = HB_Net::GetNetManager();
    return engine && engine->paused;
}

void PopSelf(GameWindowClass* self)
{
    // A screen lying above self is left alone; Update repeats the call for as long as transition
    // is set.
    if (InterfaceControllerClass* stack = InterfaceControllerClass::Current()) stack->PopScreenIfTop(self);
}
}  // namespace

InGameBriefingScreen& TheInGameBriefingScreen()
{
    static InGameBriefingScreen screen;
    return screen;
}

SurrenderPopUpScreen& TheSurrenderPopUpScreen()
{
    static SurrenderPopUpScreen screen;
    return screen;
}

// --- briefing ---

InGameBriefingScreen::InGameBriefingScreen() : GameWindowClass(true)
{
    flags = SCREEN_FLAG_POPUP | SCREEN_FLAG_SHOW_CURSOR;
}

void InGameBriefingScreen::Load()
{
    if (loaded) return;
    GameWindowClass::Load();
    transition = -1;
    transitionTimer = 1;
    SetBackground(0, "InGame\\Briefing_InGame.bmp", 0);
    if (HB_Util::Bitmap* b = GetBackground(0)) b->DestRect = HB_Util::Rect{251, 259, 773, 509};
    SelectBackground(0);
    auto* text = new HB_UI::TextEdit();
    SetGadget(text, 0);
    // The lower lines of the box tell the camera's keys, which the battle shows nowhere else.
    text->SetRect(269, 297, 756, kCameraKeysTop - 4);
    text->SetFont("Cornerstone_AA_14");
    text->SetFontScale(1.0f);
    text->SetColor(255, 255, 255, 255);
    text->SetMaxLength(1024);
    // Without a player manager side is -1 and the text stays empty; the scenario's texts 15 and 16
    // are read for sides 0 and 1 only.
    const int side = SAI::current_player_manager ? SAI::current_player_manager->GetLocalPlayerSide() : -1;
    text->SetText((current_scenario && (side == 0 || side == 1))
                      ? std::string(current_scenario->texts[15 + side])
                      : std::string(),
                  true);
    text->SetEnabled(false);
    auto* ok = new HB_UI::Button();
    ok->SetStateImage(0, "Gizmos\\OK_Unpressed.bmp", 0);
    ok->SetStateImage(1, "Gizmos\\OK_But1.bmp", 0);
    ok->SetRect({478, 476, 543, 504});
    ok->SetClickSound("ClickD.wav");
    ok->SetState(0);
    SetGadget(ok, 1);
    auto* keys = new HB_UI::TextEdit();
    SetGadget(keys, 2);
    keys->SetRect(269, kCameraKeysTop, 756, 465);
    keys->SetFont("Cornerstone_AA_14");
    keys->SetFontScale(0.8f);
    keys->SetColor(215, 200, 150, 255);
    keys->SetMaxLength(1024);
    keys->SetText(kCameraKeys, true);
    keys->SetEnabled(false);
    loaded = true;
}

void InGameBriefingScreen::Unload()
{
    if (!loaded) return;
    GameWindowClass::Unload();
}

// Puts the box back to waiting each time it is shown: Load returns early while the screen is still
// loaded, and HandleInput has disabled OK.
void InGameBriefingScreen::Activate()
{
    GameWindowClass::Activate();
    transition = -1;
    transitionTimer = 1;
    if (HB_UI::Gadget* ok = GetGadget(1)) ok->SetEnabled(true);
}

bool InGameBriefingScreen::HandleInput(float dt)
{
    // After OK the box still returns true but looks at no more clicks, so the pause is released
    // once.
    if (transition >= 0) return true;
    GameWindowClass::HandleInput(dt);
    HB_UI::Gadget* ok = GetGadget(1);
    if (ok && ok->clicked)
    {
        transition = 1;
        transitionTimer = 0;
        if (HB_Net::NetManager* engine = HB_Net::GetNetManager()) engine->UnpauseGame();
        ok->SetEnabled(false);
    }
    return true;
}

void InGameBriefingScreen::Update(float dt)
{
    GameWindowClass::Update(dt);
    update_music();
    // The timer is a whole number and the result is cut toward zero: from 0, a dt of 0.016 gives
    // -0.016 and so 0 again, which still passes the test below.
    if (transition >= 0)
        transitionTimer = static_cast<std::int32_t>(static_cast<float>(transitionTimer) - dt);
    // UnpauseGame may not take effect at once, so the box stays while the engine is paused; having
    // no engine counts as not paused.
    if (transitionTimer <= 0 && transition == 1 && !Paused()) PopSelf(this);
}

void InGameBriefingScreen::Render()
{
    GameWindowClass::Render();
    RenderFade();
}

// --- surrender ---

SurrenderPopUpScreen::SurrenderPopUpScreen() : GameWindowClass(false)
{
    flags = SCREEN_FLAG_POPUP | SCREEN_FLAG_SHOW_CURSOR;
}

void SurrenderPopUpScreen::Load()
{
    if (loaded) return;
    GameWindowClass::Load();
    transition = -1;
    transitionTimer = 1.0f;
    SetBackground(0, "InGame\\Surrender_Box.bmp", 0);
    if (HB_Util::Bitmap* b = GetBackground(0)) b->DestRect = HB_Util::Rect{412, 284, 612, 384};
    SelectBackground(0);
    const char* files[2] = {"Gizmos\\Charge_RO.bmp", "Gizmos\\Surrender_RO.bmp"};
    // Index i ties picture, rectangle and gadget together: 0 is charge, 1 is surrender, the
    // numbers HandleInput looks up.
    const HB_UI::Rect rects[2] = {{423, 348, 491, 376}, {534, 348, 602, 375}};
    for (int i = 0; i < 2; ++i)
    {
        auto* b = new HB_UI::Button();
        b->SetStateImage(1, files[i], 0);
        b->SetStateImage(2, files[i], 0);
        b->SetRect(rects[i]);
        b->SetClickSound("ClickD.wav");
        b->SetState(0);
        SetGadget(b, i);
    }
    loaded = true;
}

void SurrenderPopUpScreen::Unload()
{
    if (!loaded) return;
    GameWindowClass::Unload();
}

bool SurrenderPopUpScreen::HandleInput(float dt)
{
    if (transition >= 0) return true;
    GameWindowClass::HandleInput(dt);
    // Escape means the same as charge, and is tested before the buttons, so it wins over a click
    // in the same pass.
    if (CurrentScreenInput().WentDown(kKeyEscape))
    {
        transition = 0;
        transitionTimer = 0;
        return true;
    }
    HB_UI::Gadget* charge = GetGadget(0);
    HB_UI::Gadget* give = GetGadget(1);
    if (charge && charge->clicked)
    {
        transition = 0;
        transitionTimer = 0;
    }
    else if (give && give->clicked)
    {
        transition = 1;
        transitionTimer = 0;
        // Nothing is sent unless the battle screen is loaded; the box closes either way.
        if (TheInGameScreen().loaded)
        {
            HB_Net::SendSurrender();
            TheInGameScreen().NoteSurrenderSent();
        }
    }
    return true;
}

void SurrenderPopUpScreen::Update(float dt)
{
    GameWindowClass::Update(dt);
    update_music();
    if (transition < 0) return;
    transitionTimer -= dt;
    // The timer was set to 0 together with the answer, so the first update after it closes the
    // box.
    if (transitionTimer <= 0 && (transition == 0 || transition == 1)) PopSelf(this);
}

void SurrenderPopUpScreen::Render()
{
    GameWindowClass::Render();
    // The fade comes last so that it covers the box and its buttons.
    RenderFade();
}
