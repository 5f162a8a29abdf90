#include "battle_ui/debriefing_screen.h"

#include <new>

#include "Net/game_events.h"
#include "Net/net_manager.h"
#include "battle_ui/soldier_detail_screen.h"
#include "battle_ui/task_force_screen.h"
#include "battle_ui/victory_video_screen.h"
#include "platform/sys/path.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/saved_forces.h"
#include "scenario/scenario.h"
#include "ui/interface_controller.h"
#include "ui/popups/message_box.h"
#include "ui/popups/save_popup.h"
#include "ui/screen_id.h"
#include "ui/screens/main_menu.h"
#include "util/options.h"
#include "view/audio/audio_layer.h"
#include "view/environment.h"
#include "view/sound_effects.h"

namespace
{
enum Gadgets
{
    kContinue = 0,
    kRecords = 1,
    kAlliedResult = 2,
    kAxisResult = 3,
    kSave = 4,
    kVideo = 5,
    kTextUp = 6,
    kTextDown = 7,
    kToMainLabel = 8,
};
constexpr const char* kNextBattleTag = "to the next battle";
constexpr const char* kResultPictureNames[5] = {"Major_Defeat", "Minor_Defeat", "Draw", "Minor_Victory",
                                                "Major_Victory"};

void EmptyStack(InterfaceControllerClass& stack)
{
    while (stack.PopScreen())
    {
    }
}

HB_UI::Button* MakeButton(const char* picture, std::uint32_t flags, bool pressedToo, const HB_UI::Rect& rect,
                          bool hoverSound)
{
    auto* b = new HB_UI::Button();
    b->SetStateImage(1, picture, flags);
    if (pressedToo) b->SetStateImage(2, picture, flags);
    b->SetRect(rect);
    if (hoverSound) b->SetHoverSound("highbeep.wav");
    b->SetClickSound("ClickD.wav");
    return b;
}

HB_UI::Gadget* MakePicture(const std::string& picture, const HB_UI::Rect& rect)
{
    auto* g = new HB_UI::Gadget();
    g->SetStateCount(1);
    if (!picture.empty()) g->SetStateImage(0, picture, 0);
    g->SetRect(rect);
    g->stateLocked = true;
    g->SetState(0);
    return g;
}

std::string ResultPicture(const char* sideName, int level)
{
    if (level < 0 || level > 4) return {};
    return std::string("Debriefing\\") + sideName + "_" + kResultPictureNames[level] + ".bmp";
}

void Waiting() {}

void ReportSaveFailure()
{
    const std::string path = current_options ? std::string(current_options->GetSavePath()) : std::string();
    ShowMessageBox("Unable to open " + path, MSGBOX_OK, nullptr, nullptr);
}
void CancelWait()
{
    TheDebriefingScreen().OnConnectionLost();
}
}  // namespace

std::int32_t SideResultLevel(int side)
{
    SAI::CPlayerManager* roster = SAI::current_player_manager;
    if (!roster) return -1;
    const int player = roster->FindPlayerBySide(side);
    if (player < 0) return -1;
    const int level = roster->GetBattleResult(player);
    return level >= 0 && level <= 4 ? level : -1;
}

bool IsUsableScenarioLink(const std::string& link)
{
    return sys::IsPlainName(link, false, 24);
}

DebriefingScreen& TheDebriefingScreen()
{
    static DebriefingScreen screen;
    return screen;
}

DebriefingScreen::DebriefingScreen() : GameWindowClass(false)
{
    flags = SCREEN_FLAG_OPAQUE | SCREEN_FLAG_SHOW_CURSOR;
}

DebriefingScreen::~DebriefingScreen()
{
    titleFont = nullptr;
    textFont = nullptr;
}

void DebriefingScreen::Load()
{
    if (loaded) return;
    GameWindowClass::Load();
    CurrentScreenId = 13;
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    // Every return from the records or the video loads again; a second request
    // would leave this player's barrier flag set for the next phase change.
    if (engine && engine->currentPhase != HB_Net::kPhaseDebriefing &&
        engine->requestedPhase != HB_Net::kPhaseDebriefing)
        engine->RequestPhase(HB_Net::kPhaseDebriefing);

    titleFont = HB_Util::Font::Load("Cornerstone_AA_14");
    textFont = HB_Util::Font::Load("Times_AA_14");
    if (textFont)
    {
        textFont->red = textFont->green = textFont->blue = 0;
        textFont->alpha = 255;
    }
    transition = -1;
    transitionTimer = 1.0f;

    sideResult = {SideResultLevel(0), SideResultLevel(1)};
    SAI::CPlayerManager* roster = SAI::current_player_manager;
    const int localSide = roster ? roster->GetLocalPlayerSide() : -1;
    victoryText.clear();
    if (current_scenario && (localSide == 0 || localSide == 1) && sideResult[localSide] >= 0)
        victoryText = current_scenario->get_text(5 + 5 * localSide + (4 - sideResult[localSide]));
    victoryTextLines = textFont ? textFont->CountWrappedLines(victoryText, 1.0f, 687) : 0;
    victoryTextFirstLine = 0;

    nextScenario.clear();
    AIOptionsC* options = current_options.Get();
    const int kind = options ? options->game_kind : 0;
    if (options && (kind == 1 || kind == 2))
    {
        if (current_scenario && sideResult[0] >= 0) nextScenario = current_scenario->get_text(sideResult[0]);
        // A link that would leave the scenario folder is no link at all.
        if (!IsUsableScenarioLink(nextScenario)) nextScenario.clear();
        options->scenario_name = nextScenario;
        if (!nextScenario.empty() && !sys::PathExists(std::string(options->GetScenarioPath())))
            nextScenario.clear();
    }
    else if (options)
    {
        options->scenario_name.clear();
    }

    static constexpr int kTallies[6][2] = {{1, 0}, {0, 0}, {1, 3}, {0, 3}, {1, 1}, {0, 1}};
    for (int i = 0; i < 6; ++i)
        tallyTexts[static_cast<std::size_t>(i)] = std::to_string(
            current_scenario ? current_scenario->count_losses(kTallies[i][0], kTallies[i][1]) : 0);

    SetBackground(0, "Debriefing\\Debrief_screen.bmp", 0);
    if (HB_Util::Bitmap* b = GetBackground(0))
    {
        b->DestRect = HB_UI::Rect{0, 0, 1024, 768};
        b->TilesDirty = true;
    }
    SelectBackground(0);
    SetGadget(MakeButton("Gizmos\\B_cable_1.bmp", 8, true, {908, 655, 991, 739}, true), kContinue);
    SetGadget(MakeButton("Gizmos\\A_cable_1.bmp", 8, true, {32, 657, 109, 736}, true), kRecords);
    SetGadget(MakePicture(ResultPicture("Allied", sideResult[0]), {116, 154, 475, 346}), kAlliedResult);
    SetGadget(MakePicture(ResultPicture("Axis", sideResult[1]), {553, 156, 915, 354}), kAxisResult);
    HB_UI::Button* save = MakeButton("Gizmos\\A_Button_1.bmp", 0, false, {920, 486, 974, 540}, false);
    save->SetEnabled(!nextScenario.empty());
    SetGadget(save, kSave);
    SetGadget(MakeButton("Gizmos\\B_cable_1.bmp", 8, true, {906, 556, 989, 640}, true), kVideo);
    SetGadget(MakeButton("Gizmos\\Up_Arrow_2.bmp", 0, false, {107, 451, 128, 496}, false), kTextUp);
    SetGadget(MakeButton("Gizmos\\Down_Arrow_2.bmp", 0, false, {107, 506, 128, 551}, false), kTextDown);
    HB_UI::Gadget* label = MakePicture("Debriefing\\To_Main_Screen.bmp", {876, 642, 988, 656});
    label->SetHidden(!nextScenario.empty());
    SetGadget(label, kToMainLabel);

    EnvironmentObjects env;
    GetEnvironmentObjects(env);
    if (env.soundEffects)
        for (int slot = 1; slot <= 23; ++slot) env.soundEffects->StopSound(slot);
    stop_music();
    if (!is_music_playing() && options && options->menu_music) play_music("music0.wav");

    continueReady = waitBoxShown = continueCommitted = false;
    if (engine) engine->watchdogEnabled = false;
    StartFade(false, 0.4f);
    loaded = true;
}

void DebriefingScreen::Unload()
{
    if (!loaded) return;
    GameWindowClass::Unload();
    titleFont = nullptr;
    textFont = nullptr;
}

void DebriefingScreen::OnConnectionLost()
{
    transitionTimer = 0.5f;
    StartFade(true, 0.4f);
    connectionLost = true;
}

bool DebriefingScreen::HandleInput(float dt)
{
    if (IsFading() || transition >= 0) return false;
    const bool used = GameWindowClass::HandleInput(dt);
    for (int i = 0; i <= kToMainLabel; ++i)
    {
        HB_UI::Gadget* g = GetGadget(i);
        if (!g || !g->clicked) continue;
        switch (i)
        {
            case kContinue:
                if (!nextScenario.empty())
                    if (HB_Net::NetManager* engine = HB_Net::GetNetManager())
                    {
                        // Phase 0 runs in every phase: the after-battle phase
                        // asked for at Load may not have begun yet.
                        const int local = SAI::current_player_manager
                                              ? SAI::current_player_manager->GetLocalPlayerIndex()
                                              : 0;
                        engine->Enqueue(new (std::nothrow) HB_Net::EventContinueOp(HB_Net::kPhaseEveryFrame,
                                                                                   engine->frameEnd, local));
                    }
                transition = kContinue;
                break;
            case kRecords:
            case kVideo:
                transition = i;
                transitionTimer = 0.45f;
                StartFade(true, 0.4f);
                break;
            case kSave:
                transition = kSave;
                transitionTimer = 0;
                break;
            case kTextUp:
                if (victoryTextFirstLine > 0) --victoryTextFirstLine;
                break;
            case kTextDown:
                if (victoryTextFirstLine < victoryTextLines - 5) ++victoryTextFirstLine;
                break;
            default:
                break;
        }
        if (transition >= 0) break;
    }
    return used;
}

void DebriefingScreen::Update(float dt)
{
    GameWindowClass::Update(dt);
    update_music();
    SAI::CPlayerManager* roster = SAI::current_player_manager;
    if (transition == kContinue && !nextScenario.empty() && !continueCommitted)
    {
        bool waiting = false;
        if (roster && roster->IsNetworkGame())
        {
            if (connectionLost)
            {
                if (waitBoxShown) CloseMessageBox();
                waitBoxShown = false;
                transition = -1;
            }
            else if (!continueReady)
            {
                if (!waitBoxShown)
                {
                    ShowMessageBox(kWaitingForContinueText, MSGBOX_CANCEL, &Waiting, &CancelWait);
                    waitBoxShown = true;
                }
                waiting = true;
            }
            else if (waitBoxShown)
            {
                CloseMessageBox();
                waitBoxShown = false;
            }
        }
        if (transition == kContinue)
        {
            if (waiting || !continueReady) return;
            transitionTimer = 0.45f;
            StartFade(true, 0.4f);
            continueCommitted = true;
        }
    }
    transitionTimer -= dt;
    if (transitionTimer > 0) return;
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    if (!stack) return;
    switch (transition)
    {
        case kContinue:
        {
            bool ok = false;
            if (!nextScenario.empty())
            {
                // A new operation's forces go under its own name, beside the player's saves.
                if (current_options && needs_own_save_name(*current_options))
                    current_options->save_name = own_save_name(*current_options);
                ok = SaveForces();
            }
            else if (HB_Net::NetManager* engine = HB_Net::GetNetManager();
                     engine && engine->Link().IsConnected())
            {
                engine->CloseSession();
            }
            EmptyStack(*stack);
            if (current_scenario) end_battle();
            stack->PushScreen(
                ok ? static_cast<GameWindowClass*>(&TheTaskForceScreen()) : &TheMainMenuScreen(), 0);
            // Shown over the main menu, so the player knows the forces were not kept.
            if (!ok && !nextScenario.empty()) ReportSaveFailure();
            return;
        }
        case kRecords:
            EmptyStack(*stack);
            stack->PushScreen(&TheSoldierDetailScreen(), 0);
            return;
        case kSave:
        {
            transition = -1;
            SavePopupScreen& popup = TheSavePopup();
            popup.saveName = !current_options ? std::string()
                             : needs_own_save_name(*current_options)
                                 ? own_save_name(*current_options)
                                 : std::string(current_options->save_name);
            popup.finishCallback = &DebriefingScreen::OnSaveNameEntered;
            stack->PushScreen(&popup, 0);
            return;
        }
        case kVideo:
            EmptyStack(*stack);
            stack->PushScreen(&TheVictoryVideoScreen(), 0);
            return;
        case -1:
            if (!connectionLost) return;
            connectionLost = false;
            EmptyStack(*stack);
            {
                GameWindowClass* target = MainMenuTarget(2);
                stack->PushScreen(target ? target : &TheMainMenuScreen(), 0);
            }
            return;
        default:
            return;
    }
}

bool DebriefingScreen::SaveForces()
{
    AIOptionsC* options = current_options.Get();
    SAI::CPlayerManager* roster = SAI::current_player_manager;
    return options && roster && current_scenario && save_forces(*options, *roster, *current_scenario);
}

void DebriefingScreen::OnSaveNameEntered()
{
    if (!current_options) return;
    const HB_Util::String previous = current_options->save_name;
    current_options->save_name = TheSavePopup().saveName;
    // A failed save keeps the name under which the last one was written.
    if (TheDebriefingScreen().SaveForces()) return;
    ReportSaveFailure();
    current_options->save_name = previous;
}

void DebriefingScreen::Render()
{
    GameWindowClass::Render();
    if (titleFont)
    {
        titleFont->red = titleFont->green = titleFont->blue = 0;
        titleFont->alpha = 255;
        for (int s = 0; s < 2; ++s)
            if (sideResult[static_cast<std::size_t>(s)] >= 0)
                titleFont->DrawText(ResultLevelText[sideResult[static_cast<std::size_t>(s)]], s ? 728 : 281,
                                    s ? 93 : 90, 1.5f, 2);
        static constexpr const char* kLabels[6] = {"Axis Soldiers Killed or Captured",
                                                   "Allied Soldiers Killed or Captured",
                                                   "Axis Tanks Destroyed",
                                                   "Allied Tanks Destroyed",
                                                   "Axis Guns Destroyed",
                                                   "Allied Guns Destroyed"};
        for (int i = 0; i < 6; ++i)
        {
            const int x = (i % 2) ? 585 : 217;
            const int y = 630 + 39 * (i / 2);
            titleFont->DrawText(kLabels[i], x + 8, y, 0.9f, 0);
            titleFont->DrawText(tallyTexts[static_cast<std::size_t>(i)], x, y, 0.9f, 1);
        }
    }
    if (textFont)
    {
        textFont->red = textFont->green = textFont->blue = 0;
        textFont->alpha = 255;
        textFont->DrawWrappedText(victoryText, 172, 417, 1.0f, 687, 0, 5, victoryTextFirstLine);
        // In an operation Continue leads on to its next battle: said where the
        // main-menu tag stands in a one-off battle.
        if (!nextScenario.empty())
        {
            textFont->red = 255, textFont->green = 196, textFont->blue = 60;
            textFont->DrawText(kNextBattleTag, 932, 642, 0.8f, 2);
        }
    }
    RenderFade();
}
