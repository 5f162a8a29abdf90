#include "ui/screens/game_screen.h"

#include <algorithm>

#include "Net/dp8/dp_server.h"
#include "Net/dp8/dp_transport.h"
#include "Net/game_events.h"
#include "Net/net_manager.h"
#include "Net/net_screens.h"
#include "Net/setup_messages.h"
#include "platform/sys/diag.h"
#include "platform/sys/path.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/scenario.h"
#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "ui/popups/message_box.h"
#include "ui/screen_id.h"
#include "ui/screen_input.h"
#include "ui/screens/main_menu.h"
#include "ui/screens/map_screen.h"
#include "util/data_checksums.h"
#include "util/options.h"
#include "view/audio/audio_layer.h"

std::int32_t PlayerSide = 0;

namespace
{
// Time limit, Allied experience, Axis experience, speed: up at program start.
std::array<bool, 4> directionUp = {true, true, true, true};
int rememberedTimeLimit = 0;
int rememberedSpeed = 1;
GameWindowClass* taskForceScreen = nullptr;
GameWindowClass* mapScreen = nullptr;
std::string lastChecksumPath;
ConsoleLinesRunner consoleLinesRunner = nullptr;

enum Gadgets
{
    kDial = 0,
    kTimeLimit = 1,
    kSavedGame = 2,
    kGameKind = 3,
    kAlliedExperience = 4,
    kAxisExperience = 5,
    kBack = 6,
    kTaskForce = 7,
    kMap = 8,
    kRealism0 = 9,
    kList = 13,
    kSide = 14,
    kAim = 15,
    kPlus = 16,
    kMinus = 17,
    kUp = 18,
    kDown = 19,
    kSpeed = 20
};

AIOptionsC& Options()
{
    if (!current_options) current_options = new AIOptionsC();
    return *current_options;
}

void ApplyTurnEngine()
{
    if (HB_Net::NetManager* net = HB_Net::GetNetManager())
    {
        net->timeLimit = TurnEngineTimeLimit(rememberedTimeLimit);
        net->millisecondsPerTurn = TurnEngineMilliseconds(rememberedSpeed);
    }
}

bool NetworkGame()
{
    return SAI::current_player_manager && SAI::current_player_manager->IsNetworkGame();
}

int RealismOffCount(const AIOptionsC& o)
{
    return !o.rule_no_morale + !o.rule_no_variation + !o.rule_enemies_visible + !o.rule_locations_end;
}

bool* RealismFlag(AIOptionsC& o, int i)
{
    bool* flags[4] = {&o.rule_no_morale, &o.rule_no_variation, &o.rule_enemies_visible,
                      &o.rule_locations_end};
    return (i >= 0 && i < 4) ? flags[i] : nullptr;
}

void ReturnToMultiplayer()
{
    HB_Net::Screens().ReturnToMultiplayerScreen();
}

struct GadgetSpec
{
    int index;
    HB_UI::Rect rect;
};

HB_UI::Gadget* MakeGadget(GameWindowClass& s, int index, HB_UI::Gadget* g, const HB_UI::Rect& rect,
                          const char* click = nullptr)
{
    g->SetRect(rect);
    if (click) g->SetClickSound(click);
    return s.SetGadget(g, index);
}
}  // namespace

std::int32_t TurnEngineTimeLimit(int choice)
{
    switch (choice)
    {
        case 0:
            return 900000;
        case 1:
            return 1800000;
        case 2:
            return 2700000;
        default:
            return -1;
    }
}

std::int32_t TurnEngineMilliseconds(int speed)
{
    switch (speed)
    {
        case 0:
            return 50;
        case 2:
            return 100;
        default:
            return 67;
    }
}

int CycleState(int state, int last, bool& up)
{
    if (up && state + 1 > last) up = false;
    if (!up && state - 1 < 0) up = true;
    return std::clamp(state + (up ? 1 : -1), 0, last);
}

void ResetGameScreenDirections()
{
    directionUp = {true, true, true, true};
}

void SetTaskForceScreen(GameWindowClass* screen)
{
    taskForceScreen = screen;
}
void SetMapScreen(GameWindowClass* screen)
{
    mapScreen = screen;
}

ConsoleLinesRunner SetConsoleLinesRunner(ConsoleLinesRunner runner)
{
    const ConsoleLinesRunner old = consoleLinesRunner;
    consoleLinesRunner = runner;
    return old;
}

GameScreen::GameScreen() : GameWindowClass(false)
{
    flags = SCREEN_FLAG_OPAQUE | SCREEN_FLAG_SHOW_CURSOR;
}

GameScreen::~GameScreen()
{
    listFont = nullptr;
}

void GameScreen::Load()
{
    if (loaded) return;
    GameWindowClass::Load();
    CurrentScreenId = 8;
    if (current_scenario) end_battle();
    if (SAI::current_player_manager && !SAI::current_player_manager->IsNetworkGame())
        SAI::current_player_manager->CreateDefaultPlayers();
    listFont = HB_Util::Font::Load("Times_AA_14");
    leaveDelay = 0;
    leaving = toTaskForce = backRequested = toMap = false;
    // A loss reported for an earlier visit is not this one's.
    connectionLost = false;
    isClient = SAI::current_player_manager && SAI::current_player_manager->GetLocalPlayerIndex() == 1;
    AIOptionsC& o = Options();
    rememberedTimeLimit = o.time_limit;
    rememberedSpeed = o.game_speed;
    if (o.game_kind == 3) o.game_kind = 0;

    SetBackground(0, "GameScreen\\Scenario_Selection.bmp", 0);
    if (HB_Util::Bitmap* b = GetBackground(0))
    {
        b->DestRect = HB_Util::Rect{0, 0, 1024, 768};
        b->TilesDirty = true;
    }
    SelectBackground(0);

    auto* dial = new HB_UI::Gadget();
    dial->SetStateCount(6);
    const char* dials[4] = {"Gizmos\\Realism_0.bmp", "Gizmos\\Realism_25.bmp", "Gizmos\\Realism_50.bmp",
                            "Gizmos\\Realism_75.bmp"};
    for (int i = 0; i < 4; ++i) dial->SetStateImage(i, dials[i], 0);
    dial->stateLocked = true;
    dial->SetState(0);
    MakeGadget(*this, kDial, dial, {163, 308, 315, 452});

    const char* allied[3] = {"Gizmos\\A_Recruit_Pos.bmp", "Gizmos\\A_Vet_Pos.bmp", "Gizmos\\A_Exp_Pos.bmp"};
    const char* axis[3] = {"Gizmos\\G_Recruit_Pos.bmp", "Gizmos\\G_Vet_Pos.bmp", "Gizmos\\G_Exp_Pos.bmp"};
    for (int side = 0; side < 2; ++side)
    {
        auto* g = new HB_UI::Gadget();
        g->SetStateCount(3);
        for (int i = 0; i < 3; ++i) g->SetStateImage(i, side == 0 ? allied[i] : axis[i], 0);
        g->stateLocked = true;
        g->SetState(o.GetExperienceLevel(side));
        MakeGadget(*this, side == 0 ? kAlliedExperience : kAxisExperience, g,
                   side == 0 ? HB_UI::Rect{82, 236, 169, 303} : HB_UI::Rect{314, 239, 401, 306},
                   "MouseClick.wav");
    }
    auto* timer = new HB_UI::Gadget();
    timer->SetStateCount(4);
    timer->SetStateImage(1, "Gizmos\\Timer_30.bmp", 0);
    timer->SetStateImage(2, "Gizmos\\Timer_45.bmp", 0);
    timer->SetStateImage(3, "Gizmos\\Timer_Open.bmp", 0);
    timer->stateLocked = true;
    timer->SetState(o.time_limit);
    MakeGadget(*this, kTimeLimit, timer, {474, 633, 583, 737}, "ClickA.wav");
    auto* saved = new HB_UI::Switch();
    saved->SetStateImage(1, "Gizmos\\save_game_1.bmp", 0);
    saved->SetState(o.saved_game ? 1 : 0);
    MakeGadget(*this, kSavedGame, saved, {676, 640, 817, 705}, isClient ? nullptr : "ClickC.wav");
    auto* kind = new HB_UI::Gadget();
    kind->SetStateCount(3);
    kind->SetStateImage(1, "Gizmos\\Mission_Operation.bmp", 0);
    kind->SetStateImage(2, "Gizmos\\Mission_Campaign.bmp", 0);
    kind->stateLocked = true;
    kind->SetState(o.game_kind);
    MakeGadget(*this, kGameKind, kind, {473, 515, 881, 578}, isClient ? nullptr : "ClickC.wav");

    // On the client the host's selection stands: no list from this machine's disk.
    if (!isClient) o.campaign_folder.clear();
    selectedIndex = firstVisible = entryCount = 0;
    ScanList();
    if (!o.scenario_name.empty())
        for (int i = 0; i < entryCount; ++i)
            if (entries[static_cast<std::size_t>(i)] == o.scenario_name)
            {
                selectedIndex = i;
                if (i >= firstVisible + GAMESCREEN_VISIBLE_ROWS)
                    firstVisible = i - (GAMESCREEN_VISIBLE_ROWS - 1);
                break;
            }
    UpdateListButtons();
    selectionUsable_ = isClient ? true : ApplySelection();

    const HB_UI::Rect realism[4] = {
        {343, 445, 394, 476}, {343, 506, 394, 537}, {343, 568, 394, 599}, {343, 632, 394, 663}};
    for (int i = 0; i < 4; ++i)
    {
        auto* sw = new HB_UI::Switch();
        sw->SetStateImage(1, "Gizmos\\Red_Button_1.bmp", 8);
        sw->SetStateImage(3, "Gizmos\\Red_Button_1.bmp", 8);
        MakeGadget(*this, kRealism0 + i, sw, realism[i], "ClickD.wav");
    }
    auto* back = new HB_UI::Button();
    back->SetStateImage(1, "Gizmos\\A_cable_1.bmp", 8);
    back->SetStateImage(2, "Gizmos\\A_cable_1.bmp", 8);
    back->SetHoverSound("highbeep.wav");
    MakeGadget(*this, kBack, back, {32, 657, 109, 736}, "ClickD.wav");
    for (int which : {kMap, kTaskForce})
    {
        auto* b = new HB_UI::Button();
        b->SetStateImage(1, "Gizmos\\B_cable_1.bmp", 8);
        b->SetStateImage(2, "Gizmos\\B_cable_1.bmp", 8);
        b->SetStateImage(3, "Gizmos\\B_cable_2.bmp", 8);
        b->SetHoverSound("highbeep.wav");
        MakeGadget(*this, which, b,
                   which == kMap ? HB_UI::Rect{906, 537, 989, 621} : HB_UI::Rect{908, 655, 991, 739},
                   "ClickD.wav");
    }
    auto* list = new HB_UI::Gadget();
    list->SetStateCount(1);
    list->SetState(0);
    MakeGadget(*this, kList, list, {542, 121, 906, 454}, isClient ? nullptr : "quickstatic.wav");
    auto* side = new HB_UI::Switch();
    side->SetStateImage(0, "Gizmos\\Side_Selection_0.bmp", 8);
    side->SetStateImage(2, "Gizmos\\Side_Selection_0.bmp", 8);
    side->SetStateImage(1, "Gizmos\\Side_Selection_1.bmp", 8);
    side->SetStateImage(3, "Gizmos\\Side_Selection_1.bmp", 8);
    MakeGadget(*this, kSide, side, {189, 38, 288, 201}, "ClickA.wav");
    auto* aim = new HB_UI::TextEdit();
    SetGadget(aim, kAim);
    aim->SetFont("Times_AA_14");
    aim->SetAlignment(1);
    aim->SetMaxLength(1);
    aim->SetFontScale(1.0f);
    aim->SetColor(0, 0, 0, 255);
    aim->SetRect(330, 696, 360, 716);
    aim->SetEnabled(false);
    const struct
    {
        int index;
        const char* picture;
        HB_UI::Rect rect;
    } small[4] = {{kPlus, "Gizmos\\Plus_Down.bmp", {362, 728, 385, 745}},
                  {kMinus, "Gizmos\\Minus_Down.bmp", {327, 728, 350, 745}},
                  {kUp, "Gizmos\\Up_Arrow_2.bmp", {468, 142, 489, 187}},
                  {kDown, "Gizmos\\Down_Arrow_2.bmp", {468, 197, 489, 242}}};
    for (const auto& s : small)
    {
        auto* b = new HB_UI::Button();
        b->SetStateImage(1, s.picture, 0);
        MakeGadget(*this, s.index, b, s.rect, isClient ? nullptr : "ClickD.wav");
    }
    auto* speed = new HB_UI::Gadget();
    speed->SetStateCount(3);
    speed->SetStateImage(0, "Gizmos\\GS_Low.bmp", 0);
    speed->SetStateImage(2, "Gizmos\\GS_High.bmp", 0);
    speed->stateLocked = true;
    speed->SetState(1);
    MakeGadget(*this, kSpeed, speed, {322, 344, 407, 413}, "ClickC.wav");
    if (isClient)
        for (int i : {kSavedGame, kGameKind, kList, kPlus, kMinus, kUp, kDown})
            GetGadget(i)->SetEnabled(false);

    RefreshSettings();
    UpdateListButtons();
    ApplyTurnEngine();
    StartFade(false, 0.4f);
    loaded = true;
}

void GameScreen::Unload()
{
    if (!loaded) return;
    GameWindowClass::Unload();
    listFont = nullptr;
}

void GameScreen::ScanList()
{
    AIOptionsC& o = Options();
    for (auto& e : entries) e.clear();
    entryCount = 0;
    const bool mission = o.game_kind == 1 || o.game_kind == 2;
    const bool folderMode = !o.saved_game && mission;
    const std::string base =
        (o.saved_game && mission) ? std::string(o.GetSaveFolder()) : std::string(o.GetScenarioFolder());
    for (const std::string& found : sys::FindFiles(std::string(o.GetSearchPattern())))
    {
        if (entryCount >= GAMESCREEN_MAX_ENTRIES) break;
        std::string name = found;
        if (folderMode)
        {
            if (name == "." || name == "..") continue;
            if (!sys::PathExists(base + "\\" + name + "\\" + name + ".scn")) continue;
        }
        else if (const auto dot = name.rfind('.'); dot != std::string::npos)
            name.erase(dot);
        if (!sys::IsPlainName(name)) continue;  // never a path piece from disk
        entries[static_cast<std::size_t>(entryCount++)] = name;
    }
}

bool GameScreen::ApplySelection()
{
    AIOptionsC& o = Options();
    if (entryCount == 0)
    {
        o.scenario_name.clear();
        o.campaign_folder.clear();
        return true;
    }
    if (selectedIndex >= entryCount) selectedIndex = entryCount - 1;
    if (selectedIndex < 0) selectedIndex = 0;
    const std::string& entry = entries[static_cast<std::size_t>(selectedIndex)];
    if (o.saved_game && (o.game_kind == 1 || o.game_kind == 2))
    {
        o.save_name = entry;
        // The save replaces the selection only when it reads whole with plain
        // names; otherwise nothing is selected and map and task force stay off.
        if (!o.LoadScenarioOptions(o.GetSavePath()))
        {
            o.scenario_name.clear();
            o.campaign_folder.clear();
            return false;
        }
        return true;
    }
    o.save_name = "default";
    o.scenario_name = entry;
    o.campaign_folder = (o.game_kind == 1 || o.game_kind == 2) ? entry + "\\" : std::string();
    return true;
}

void GameScreen::RefreshSettings()
{
    AIOptionsC& o = Options();
    const bool locked = o.saved_game && (o.game_kind == 1 || o.game_kind == 2) && !o.scenario_name.empty();
    SAI::CPlayerManager* roster = SAI::current_player_manager;
    for (int i = 0; i <= kSpeed; ++i)
    {
        HB_UI::Gadget* g = GetGadget(i);
        if (!g) continue;
        switch (i)
        {
            case kDial:
                g->SetState(RealismOffCount(o));
                break;
            case kTimeLimit:
                g->SetState(o.time_limit);
                rememberedTimeLimit = o.time_limit;
                break;
            case kAlliedExperience:
                g->SetState(o.experience_level[0]);
                break;
            case kAxisExperience:
                g->SetState(o.experience_level[1]);
                break;
            case kRealism0:
            case kRealism0 + 1:
            case kRealism0 + 2:
            case kRealism0 + 3:
                g->SetState(*RealismFlag(o, i - kRealism0) ? 1 : 0);
                break;
            case kSide:
                if (roster)
                {
                    const int a = roster->GetLocalPlayerIndex();
                    const int b = roster->IsNetworkGame() ? roster->GetRemotePlayerIndex()
                                                          : roster->GetComputerPlayerIndex();
                    if (o.player_side == 0 || o.player_side == 1)
                    {
                        roster->SetPlayerSide(a, o.player_side);
                        roster->SetPlayerSide(b, 1 - o.player_side);
                    }
                }
                g->SetState(o.player_side == 1 ? 1 : 0);
                break;
            case kAim:
                static_cast<HB_UI::TextEdit*>(g)->SetText(std::to_string(o.accuracy_level), true);
                break;
            case kSpeed:
                g->SetState(o.game_speed);
                rememberedSpeed = o.game_speed;
                break;
            default:
                break;
        }
        switch (i)
        {
            case kTimeLimit:
            case kAlliedExperience:
            case kAxisExperience:
            case kRealism0:
            case kRealism0 + 1:
            case kRealism0 + 2:
            case kRealism0 + 3:
            case kSide:
            case kAim:
            case kSpeed:
                g->SetEnabled(!locked && !isClient);
                break;
            default:
                break;
        }
    }
    ApplyTurnEngine();
}

void GameScreen::UpdateListButtons()
{
    const bool on = entryCount > 0 && selectionUsable_;
    for (int i : {kTaskForce, kMap})
        if (HB_UI::Gadget* g = GetGadget(i)) g->SetEnabled(on);
}

void GameScreen::RebuildList()
{
    Options().campaign_folder.clear();
    selectedIndex = firstVisible = entryCount = 0;
    ScanList();
    selectionUsable_ = true;
    UpdateListButtons();
    selectionUsable_ = ApplySelection();
    UpdateListButtons();
    RefreshSettings();
}

void GameScreen::MoveSelection(int step)
{
    if (isClient) return;  // the host's selection stands
    if (step < 0 && selectedIndex > 0)
    {
        --selectedIndex;
        if (selectedIndex < firstVisible) firstVisible = selectedIndex;
    }
    else if (step > 0 && selectedIndex < entryCount - 1)
    {
        ++selectedIndex;
        if (selectedIndex >= firstVisible + GAMESCREEN_VISIBLE_ROWS)
            firstVisible = selectedIndex - (GAMESCREEN_VISIBLE_ROWS - 1);
    }
    else
        return;
    selectionUsable_ = ApplySelection();
    UpdateListButtons();
    RefreshSettings();
}

std::string GameScreen::MakeFileErrorText() const
{
    return "Error! Unable to open or locate file: " + lastChecksumPath;
}

bool GameScreen::SendSelection()
{
    HB_Net::NetManager* net = HB_Net::GetNetManager();
    if (!net) return false;
    HB_Util::RefPtr<HB_Net::ScenarioData> data = HB_Net::ScenarioData::FromOptions();
    std::uint8_t checksum = 0;
    lastChecksumPath = Options().GetScenarioPath();
    if (!data || !HB_Util::ChecksumFile(lastChecksumPath, checksum))
    {
        // Nothing is sent and nothing moves on: the box leads back to the lobby.
        if (dp_is_connected()) net->CloseSession();
        ShowMessageBox(MakeFileErrorText(), MSGBOX_OK, &ReturnToMultiplayer, nullptr);
        return false;
    }
    data->checksum = checksum;
    net->Enqueue(data.Get());
    net->Enqueue(new HB_Net::EventProceedToTaskForce(net->currentPhase, net->frameEnd, -1));
    return true;
}

bool GameScreen::HandleInput(float dt)
{
    if (leaving) return false;
    const bool used = GameWindowClass::HandleInput(dt);
    const ScreenInputRecord& in = CurrentScreenInput();
    AIOptionsC& o = Options();
    SAI::CPlayerManager* roster = SAI::current_player_manager;
    auto leave = [this](bool& target)
    {
        leaveDelay = 0.5f;
        StartFade(true, 0.4f);
        leaving = true;
        target = true;
    };
    for (int i = 1; i <= kSpeed && !leaving; ++i)
    {
        HB_UI::Gadget* g = GetGadget(i);
        if (!g || !g->clicked) continue;
        switch (i)
        {
            case kTimeLimit:
                g->SetState(CycleState(g->state, 3, directionUp[0]));
                rememberedTimeLimit = g->state;
                ApplyTurnEngine();
                o.SetTimeLimit(g->state);
                break;
            case kSavedGame:
                o.saved_game = g->state == 0;
                RebuildList();
                break;
            case kGameKind:
            {
                const int x = in.mouseX, y = in.mouseY;
                int kind = -1;
                if (y >= 515 && y < 578)
                {
                    if (x >= 473 && x < 608)
                        kind = 0;
                    else if (x >= 609 && x < 744)
                        kind = 1;
                    else if (x >= 745 && x < 882)
                        kind = 2;
                }
                if (kind < 0 || kind == g->state) break;  // the gaps between the zones choose nothing
                g->SetState(kind);
                o.SetGameKind(kind);
                RebuildList();
                break;
            }
            case kAlliedExperience:
            case kAxisExperience:
            {
                const int side = i == kAlliedExperience ? 0 : 1;
                g->SetState(CycleState(g->state, 2, directionUp[static_cast<std::size_t>(1 + side)]));
                o.SetExperienceLevel(side, g->state);
                break;
            }
            case kBack:
                leave(backRequested);
                if (NetworkGame())
                    if (HB_Net::NetManager* net = HB_Net::GetNetManager())
                        net->Enqueue(new HB_Net::EventPlayerQuit(0, -1, roster->GetLocalPlayerIndex()));
                break;
            case kTaskForce:
                if (NetworkGame() && !isClient && o.saved_game && (o.game_kind == 1 || o.game_kind == 2))
                {
                    ShowMessageBox(kNetworkSavedMissionText, MSGBOX_OK, nullptr, nullptr);
                    break;
                }
                if (!check_scenario_file())
                {
                    ShowMessageBox(kCorruptScenarioText, MSGBOX_OK, nullptr, nullptr);
                    break;
                }
                if ((!dp_is_connected() || server_is_initialized()) && NetworkGame() && !isClient)
                {
                    if (!SendSelection()) break;
                }
                leave(toTaskForce);
                break;
            case kMap:
                if (!check_scenario_file())
                {
                    ShowMessageBox(kCorruptScenarioText, MSGBOX_OK, nullptr, nullptr);
                    break;
                }
                leave(toMap);
                break;
            case kRealism0:
            case kRealism0 + 1:
            case kRealism0 + 2:
            case kRealism0 + 3:
                *RealismFlag(o, i - kRealism0) = g->state != 1;
                if (HB_UI::Gadget* dial = GetGadget(kDial)) dial->SetState(RealismOffCount(o));
                break;
            case kList:
            {
                const int step = listFont ? listFont->WidestGlyph + 1 : 0;
                if (entryCount <= 0 || step <= 0 || isClient) break;  // no font: the rows are unknown
                const int row = std::clamp(firstVisible + (in.mouseY - 121) / step, 0, entryCount - 1);
                if (row != selectedIndex)
                {
                    selectedIndex = row;
                    selectionUsable_ = ApplySelection();
                    UpdateListButtons();
                    RefreshSettings();
                }
                break;
            }
            case kSide:
                if (roster)
                {
                    const int a = roster->GetLocalPlayerIndex();
                    const int b = roster->IsNetworkGame() ? roster->GetRemotePlayerIndex()
                                                          : roster->GetComputerPlayerIndex();
                    const int current = roster->GetPlayerSide(a);
                    if (current == 0 || current == 1)
                    {
                        o.player_side = 1 - current;
                        roster->SetPlayerSide(a, o.player_side);
                        roster->SetPlayerSide(b, current);
                    }
                }
                break;
            case kPlus:
            case kMinus:
                if (isClient) break;
                if (i == kPlus && o.accuracy_level < 9)
                    o.accuracy_level = std::min(9, o.accuracy_level + 1);
                else if (i == kMinus && o.accuracy_level > 0)
                    o.accuracy_level = std::max(0, o.accuracy_level - 1);
                else
                    break;
                static_cast<HB_UI::TextEdit*>(GetGadget(kAim))
                    ->SetText(std::to_string(o.accuracy_level), false);
                break;
            case kUp:
                MoveSelection(-1);
                break;
            case kDown:
                MoveSelection(1);
                break;
            case kSpeed:
                g->SetState(CycleState(g->state, 2, directionUp[3]));
                rememberedSpeed = g->state;
                ApplyTurnEngine();
                o.game_speed = std::clamp(g->state, 0, 2);
                break;
            default:
                break;
        }
    }
    if (!leaving)
    {
        if (in.WentDown(UiKey::Up)) MoveSelection(-1);
        if (in.WentDown(UiKey::Down)) MoveSelection(1);
    }
    return used;
}

void GameScreen::Update(float dt)
{
    GameWindowClass::Update(dt);
    update_music();
    if (!leaving) return;
    leaveDelay -= dt;
    if (leaveDelay > 0) return;
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    if (!stack) return;
    auto go = [&](GameWindowClass* target, const char* what)
    {
        stack->PopScreenIfTop(this);
        if (!target)
        {
            sys::DebugOut(std::string("GameScreen::Update() - no ") + what +
                          " screen yet: back to the selection");
            target = this;
        }
        stack->PushScreen(target, 0);
    };
    if (backRequested)
        go(NetworkGame() && MainMenuTarget(2) ? MainMenuTarget(2) : &TheMainMenuScreen(), "main menu");
    else if (toTaskForce)
    {
        PlayerSide = SAI::current_player_manager ? SAI::current_player_manager->GetLocalPlayerSide() : 0;
        go(taskForceScreen, "task-force");
    }
    else if (toMap)
    {
        // The selection's scenario, not the list entry (a save's entry is not a scenario name).
        if (!load_battle_world(Options().scenario_name))
        {
            // The set-up reported why; the selection stays.
            go(nullptr, "battle world for the map");
            return;
        }
        if (consoleLinesRunner) consoleLinesRunner();
        go(mapScreen ? mapScreen : &TheMapScreen(), "map");
    }
    else if (connectionLost)
    {
        connectionLost = false;
        while (stack->TopScreen()) stack->PopScreen();
        stack->PushScreen(MainMenuTarget(2) ? MainMenuTarget(2) : &TheMainMenuScreen(), 0);
    }
}

void GameScreen::OnConnectionLost()
{
    leaveDelay = 0.5f;
    StartFade(true, 0.4f);
    connectionLost = true;
    leaving = true;
}

void GameScreen::Render()
{
    GameWindowClass::Render();
    DrawList();
    RenderFade();
}

std::array<std::string, 2> GameScreen::EmptyListText() const
{
    if (entryCount > 0) return {};
    const AIOptionsC* o = current_options.Get();
    const int kind = o ? o->game_kind : 0;
    const bool saved = o && o->saved_game;
    static const char* const kinds[3] = {"battles", "operations", "campaigns"};
    const char* what = kinds[kind == 1 || kind == 2 ? kind : 0];
    if (saved)
        return {std::string("No saved ") + what + ".",
                kind == 0 ? "Switch SAVED GAME off for a new battle."
                          : std::string("Switch SAVED GAME off to begin one.")};
    return {std::string("No ") + what + " found.", "Reinstall the game data to get them back."};
}

void GameScreen::DrawList()
{
    if (!listFont || listFont->WidestGlyph <= 0) return;
    int y = 121;
    // An empty list says why, or TASK FORCE and MAP would stay off unexplained.
    for (const std::string& line : EmptyListText())
    {
        if (line.empty()) continue;
        listFont->red = listFont->green = listFont->blue = 0;
        listFont->alpha = 255;
        listFont->DrawText(line, 542, y, 1.0f, 0);
        y += listFont->WidestGlyph + 1;
    }
    for (int i = 0; i < std::min(entryCount, GAMESCREEN_VISIBLE_ROWS); ++i)
    {
        const int entry = firstVisible + i;
        if (entry < 0 || entry >= entryCount) break;
        const bool selected = entry == selectedIndex;
        listFont->red = selected ? 255 : 0;
        listFont->green = listFont->blue = 0;
        listFont->alpha = 255;
        listFont->DrawText(entries[static_cast<std::size_t>(entry)], 542, y, 1.0f, 0);
        y += listFont->WidestGlyph + 1;
    }
}

GameScreen& TheGameScreen()
{
    static GameScreen screen;
    return screen;
}
