#include "battle_ui/in_game_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "Net/chat.h"
#include "Net/game_events.h"
#include "Net/net_manager.h"
#include "battle_ui/battle_popups.h"
#include "battle_ui/chat_line.h"
#include "battle_ui/order_controller.h"
#include "battle_ui/orders_menu.h"
#include "sai/map_manager.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/cover_schedule.h"
#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "ui/gadgets/gadget.h"
#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "ui/popups/message_box.h"
#include "ui/screen_id.h"
#include "ui/screen_input.h"
#include "util/options.h"

bool deploymentPhase = true;
bool briefingRequested = false;

namespace
{
BattleScreenLinks screenLinks;
// A basic-training school's briefing is its lesson: shown once, before the first order.
bool schoolBriefingShown = false;

constexpr std::uint8_t kKeyEscape = 1, kKeyEnter = 28, kKeyP = 25, kKeyM = 50;
constexpr std::uint8_t kHotKeys[7] = {44, 45, 46, 47, 48, 49, 50};
constexpr std::int32_t kHotModes[7] = {1, 2, 3, 5, 6, 4, 7};
constexpr std::int32_t kSlotX[6] = {12, 178, 345, 512, 679, 846};
constexpr std::int32_t kSlotY[2] = {589, 625};
constexpr float kJumpMapScale = 0.0055555557f;  // 1 / 180
constexpr float kJumpMapLeft = 839.0f, kJumpMapTop = 5.0f, kJumpMapRight = 1019.0f, kJumpMapBottom = 185.0f;
constexpr int kStartGadget = 1;
constexpr const char* kBattleOverText = "THE BATTLE IS OVER";
constexpr const char* kSurrenderingText = "SURRENDERING";
constexpr int kSupportGadget = 3;  // artillery, air, naval follow in that order

HB_Net::NetManager* Engine()
{
    return HB_Net::GetNetManager();
}
bool Paused()
{
    return Engine() && Engine()->paused;
}
std::int32_t LocalPlayerIndex()
{
    return Engine() ? Engine()->Link().GetLocalPlayerIndex() : 0;
}
bool Able(const soldier* s)
{
    return s && (s->condition == 1 || s->condition == 2);
}
bool OrdersMenuOnSelect()
{
    return current_options && current_options->orders_menu_on_select;
}
bool OrdersMenuOnTop()
{
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    return stack && stack->TopScreen() == &TheOrdersMenu();
}
void PopOrdersMenuIfTop()
{
    if (InterfaceControllerClass* stack = InterfaceControllerClass::Current())
        stack->PopScreenIfTop(&TheOrdersMenu());
}
const group_row* RowOf(const full_group& g)
{
    return Group_data_base ? Group_data_base->at(g.row()) : nullptr;
}
std::int32_t GroupType(const full_group& g)
{
    const group_row* row = RowOf(g);
    return row ? row->word[group_row::kGroupType] : 0;
}
// Guns and vehicles are not listed in the soldier slots.
bool Listed(const soldier& s)
{
    return s.kind != 1 && s.kind != 2 && s.kind != 3;
}
void SetState(const HB_Util::RefPtr<HB_UI::Gadget>& g, std::int32_t state)
{
    if (g) g->SetState(state);
}
}  // namespace

void SetBattleScreenLinks(BattleScreenLinks links)
{
    screenLinks = std::move(links);
}

BattleScreenLinks& GetBattleScreenLinks()
{
    return screenLinks;
}

OrderControllerClass* BattleOrderController()
{
    return screenLinks.orders;
}

bool BattleJumpMapShown()
{
    return current_options && current_options->show_overview_map;
}

InGameScreen& TheInGameScreen()
{
    static InGameScreen screen;
    return screen;
}

InGameScreen::InGameScreen() : GameWindowClass(false)
{
    flags = SCREEN_FLAG_SHOW_CURSOR;
    rowGroup.fill(-1);
    slotSoldier.fill(-1);
}

void InGameScreen::PlaySound(const char* kind, const std::string& file)
{
    if (screenLinks.sound) screenLinks.sound(kind, file);
}

void InGameScreen::CancelOrder()
{
    if (OrderControllerClass* orders = BattleOrderController(); orders && orders->IsActive())
        orders->Cancel();
}

void InGameScreen::SlotOrigin(int s, std::int32_t& x, std::int32_t& y)
{
    x = kSlotX[(s / 2) % 6];
    y = kSlotY[s % 2];
}

std::string InGameScreen::RankAbbreviation(std::int32_t side, std::int32_t rank)
{
    static const char* const kAllied[8] = {"Pvt.", "Cpl.", "Sgt.", "SSt.", "MSt.", "SLt.", "FLt.", "Cpt."};
    static const char* const kAxis[8] = {"Sch.", "Ogf.", "Uo.", "Fw.", "Sfw.", "Ltt.", "OLt.", "Hpt."};
    if (rank < 0 || rank > 7) return {};
    if (side == 0) return kAllied[rank];
    if (side == 1) return kAxis[rank];
    return {};
}

void InGameScreen::ClockTexts(std::int32_t gameTimeMs, std::string& minutes, std::string& seconds)
{
    const std::int32_t total = (gameTimeMs < 0 ? 0 : gameTimeMs) / 1000;
    const std::int32_t s = total % 60;
    minutes = std::to_string(total / 60);
    seconds = ":" + std::to_string(s / 10) + std::to_string(s % 10);
}

int InGameScreen::StartingWaitPercent(bool deployment, bool startGiven, bool battle, std::int32_t gameTimeMs,
                                      int coverWait)
{
    if (coverWait < 0) return -1;
    return (deployment && startGiven) || (battle && gameTimeMs == 0) ? std::min(coverWait, 99) : -1;
}

std::string InGameScreen::WeatherText(std::int32_t weather)
{
    static const char* const kWords[5] = {"Clear", "Rain", "Light Fog", "Heavy Fog", "Night"};
    return weather >= 0 && weather < 5 ? kWords[weather] : "";
}

std::int32_t InGameScreen::OrderSymbolState(std::int32_t orderKind)
{
    switch (orderKind)
    {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            return 3;
        case 3:
            return 4;
        case 4:
            return 6;
        case 5:
        case 6:
            return 5;
        default:
            return 0;
    }
}

std::int32_t InGameScreen::StrengthLightState(std::int32_t strength, std::int32_t full)
{
    if (strength == full) return 1;
    if (strength <= 0) return 3;
    return 2;
}

std::int32_t InGameScreen::StateLightState(std::int32_t strength, std::int32_t full, std::int32_t actionState,
                                           std::int32_t status)
{
    if (strength == full || strength > 0)
    {
        static const std::int32_t kByState[6] = {1, 2, 4, 3, 5, 3};
        return actionState >= 0 && actionState < 6 ? kByState[actionState] : 3;
    }
    return status == GROUP_SURRENDERED ? 5 : 6;
}

std::int32_t InGameScreen::MoraleState(std::int32_t condition, std::int32_t moraleLevel)
{
    if (condition == 4) return 8;
    return moraleLevel >= 0 && moraleLevel <= 6 ? moraleLevel + 1 : 0;
}

std::int32_t InGameScreen::HealthState(std::int32_t condition)
{
    return condition >= 1 && condition <= 4 ? condition : 0;
}

bool InGameScreen::IsOverHud(std::int32_t x, std::int32_t y) const
{
    if (x >= 0 && x <= 1024 && y >= kBattleScreenHudTop && y <= 768) return true;
    return BattleJumpMapShown() && x >= 839 && x <= 1019 && y >= 5 && y <= 185;
}

// --- load and unload ---

void InGameScreen::Load()
{
    if (loaded) return;
    GameWindowClass::Load();
    CurrentScreenId = SCREEN_IN_GAME;
    hudFont = HB_Util::Font::Load("Cornerstone_AA_14");
    chatFont = HB_Util::Font::Load("Times_AA_14");
    briefingRequested = false;
    schoolBriefingShown = false;
    endDelay = 1.0f;
    battleOver = surrenderRequested = surrenderSent = chatOpen = false;
    SetBattleChatOpen(false);
    deploymentPhase = true;

    SetBackground(0, "InGame\\InGameScreen.bmp", 8);
    if (HB_Util::Bitmap* b = GetBackground(0)) b->DestRect = HB_Util::Rect{0, kBattleScreenHudTop, 1024, 768};
    SelectBackground(0);
    struct Fixed
    {
        HB_UI::Gadget* gadget;
        const char* file;
        std::int32_t states[3];
        HB_UI::Rect rect;
    };
    const Fixed fixed[6] = {
        {new HB_UI::Button(), "Gizmos\\Surrender_h.bmp", {1, -1, -1}, {12, 734, 62, 768}},
        {new HB_UI::Switch(), "Gizmos\\Start_1.bmp", {1, 3, 2}, {786, 734, 836, 768}},
        {new HB_UI::Button(), "Gizmos\\View_Brief.bmp", {1, 3, -1}, {728, 735, 778, 769}},
        {new HB_UI::Button(), "Gizmos\\Support_Artillery_g.bmp", {0, 1, -1}, {844, 734, 894, 768}},
        {new HB_UI::Button(), "Gizmos\\Support_Air_g.bmp", {0, 1, -1}, {902, 734, 952, 768}},
        {new HB_UI::Button(), "Gizmos\\Support_Naval_g.bmp", {0, 1, -1}, {960, 734, 1010, 768}},
    };
    for (int i = 0; i < 6; ++i)
    {
        SetGadget(fixed[i].gadget, i);
        for (std::int32_t s : fixed[i].states)
            if (s >= 0) fixed[i].gadget->SetStateImage(s, fixed[i].file, 0);
        fixed[i].gadget->SetRect(fixed[i].rect);
        fixed[i].gadget->SetClickSound("ClickD.wav");
    }
    // Start is the deployment's button: its own picture while there is a
    // deployment to end; disabled once given or once the battle runs.
    fixed[kStartGadget].gadget->SetStateImage(0, "Gizmos\\Start_0.bmp", 0);
    // A support button the local player has no support of that kind for draws nothing and takes no click.
    const int localPlayer =
        SAI::current_player_manager ? SAI::current_player_manager->GetLocalPlayerIndex() : 0;
    if (current_scenario)
    {
        const bool support[3] = {current_scenario->has_artillery(localPlayer),
                                 current_scenario->has_air_support(localPlayer),
                                 current_scenario->has_naval_support(localPlayer)};
        for (int k = 0; k < 3; ++k)
            if (!support[k]) fixed[kSupportGadget + k].gadget->SetEnabled(false);
    }
    auto* jump = new HB_UI::Gadget();
    SetGadget(jump, 6);
    jump->SetRect({839, 5, 1019, 185});
    if (const std::string file = JumpMapFile(screenLinks.worldName ? screenLinks.worldName() : std::string());
        !file.empty())
        jump->SetStateImage(0, file, 0);
    jump->SetState(0);
    if (!BattleJumpMapShown())
    {
        jump->SetEnabled(false);
        jump->SetHidden(true);
    }
    auto* chat = new HB_UI::TextEdit();
    SetGadget(chat, 7);
    chat->SetRect(15, 8, 820, 28);
    chat->SetFont("Times_AA_14");
    chat->SetFontScale(1.0f);
    chat->SetColor(249, 121, 7, 255);
    chat->SetMaxLength(40);
    chat->SetText("", true);
    chat->SetEnabled(false);
    chat->SetHidden(true);
    HB_Net::Chat::ClearHistory();
    HB_Net::Chat::SetHistoryLimit(5);

    nextGadgetIndex = kFirstSlotGadget;
    blueDot = new HB_Util::Bitmap("Gizmos\\Blue_Dot.bmp", 8);
    redDot = new HB_Util::Bitmap("Gizmos\\Red_Dot.bmp", 8);
    yellowDot = new HB_Util::Bitmap("Gizmos\\Yellow_Dot.bmp", 8);
    soldierHighlight = new HB_Util::Bitmap("Gizmos\\Soldier_Selection.bmp", 8);
    cameraArrow = HB_Util::Texture::Load("Gizmos\\Camera_Arrow1.bmp", 8);
    highlightShown = false;
    for (int s = 0; s < kSlots; ++s)
    {
        auto* area = new HB_UI::Gadget();
        std::int32_t x, y;
        SlotOrigin(s, x, y);
        area->SetRect({x, y, x + 166, y + 36});
        area->SetEnabled(false);
        SetGadget(area, kFirstSlotGadget + s);
        slotBackground[static_cast<std::size_t>(s)] = area;
        ++nextGadgetIndex;
    }
    localSide = SAI::current_player_manager ? SAI::current_player_manager->GetLocalPlayerSide() : 0;
    SAI::MapManager().Activate();

    BuildGroupPanel();
    selectedSlot = -1;
    selectedSoldier = nullptr;
    selectedRow = -1;
    selectedGroup = nullptr;
    SelectGroupPanel(0);
    BuildSoldierSlots();

    const std::int32_t ambient = current_options ? current_options->ambient_track : 1;
    PlaySound("stop", "");
    if (ambient == 0) PlaySound("music", "birds.wav");
    if (ambient == 1) PlaySound("music", "amb_gunshotsnobirds(lower).wav");

    if (HB_Net::NetManager* engine = Engine())
    {
        engine->eventQueues[HB_Net::kPhaseDeployment].Clear();
        engine->eventQueues[HB_Net::kPhaseBattle].Clear();
        engine->running = true;
    }
    TheOrdersMenu().Load();
    TheInGameBriefingScreen().Load();
    CurrentScreenId = SCREEN_IN_GAME;
    // The screen starts black and deaf to input until the host's fade-in event runs.
    fadeAlpha = 1.0f;
    // A fade-in the last battle left unfinished must not run on here.
    fading = false;
    awaitingFadeIn = true;
    awaitedSeconds = 0.0f;
    if (HB_Net::NetManager* engine = Engine(); engine && !engine->IsConnectedClient())
        engine->Enqueue(new HB_Net::EventStartInGameFade(engine->currentPhase, engine->frameEnd, -1));
    loaded = true;
    endReady = endSent = false;
    connectionLost = false;
    victoryCountdownRunning = false;
    victoryCountdownEnd = 0;
}

void InGameScreen::Unload()
{
    if (!loaded) return;
    StopAwaitingFadeIn();
    // Nothing of this battle may reach the next: no mode, no queued order, no selection.
    if (OrderControllerClass* orders = BattleOrderController()) orders->EndBattle();
    if (screenLinks.setSelectedSoldier) screenLinks.setSelectedSoldier(nullptr);
    TheOrdersMenu().unit = nullptr;
    if (chatOpen) CloseChat();
    if (screenLinks.unloadLevel) screenLinks.unloadLevel();
    GameWindowClass::Unload();
    hudFont = nullptr;
    chatFont = nullptr;
    SAI::MapManager().Deactivate();
    if (screenLinks.endBattleResults) screenLinks.endBattleResults();
    for (int p = 0; p < kPanels; ++p)
    {
        rowGroup[p] = -1;
        rowIcon[p] = rowOrderSymbol[p] = rowStateLight[p] = rowStrengthLight[p] = nullptr;
    }
    for (int s = 0; s < kSlots; ++s)
    {
        slotSoldier[s] = -1;
        slotBackground[s] = slotMorale[s] = slotHealth[s] = nullptr;
        slotWeapon[s] = slotAmmo[s] = slotGrenade[s] = slotSmoke[s] = slotPanzerfaust[s] = nullptr;
        slotName[s].clear();
    }
    weaponPictures.clear();
    selectedRow = selectedSlot = -1;
    selectedGroup = nullptr;
    selectedSoldier = nullptr;
    TheOrdersMenu().Unload();
    TheInGameBriefingScreen().Unload();
    blueDot = redDot = yellowDot = soldierHighlight = nullptr;
    cameraArrow = nullptr;
    loaded = false;
}

// --- panels and slots ---

void InGameScreen::BuildGroupPanel()
{
    int p = 0;
    const int count = current_scenario ? current_scenario->group_count : 0;
    for (int slot = 0; slot < count && p < kPanels; ++slot)
    {
        full_group* g = get_group(slot);
        if (!g || g->side != localSide || g->row() == -1 || (g->side != 0 && g->side != 1)) continue;
        auto* icon = new HB_UI::Gadget();
        const std::string base = GroupIconBase(g->side, g->row());
        const char* suffix[4] = {".bmp", "_Y.bmp", "_R.bmp", "_B.bmp"};
        for (int s = 0; s < 4; ++s) icon->SetStateImage(s, base + suffix[s], 0);
        icon->SetRect({PanelX(p), 694, PanelX(p) + 44, 723});
        icon->SetState(0);
        SetGadget(icon, nextGadgetIndex++);
        rowIcon[p] = icon;
        rowGroup[p] = slot;
        ++p;
    }
    static const char* const kSymbols[7] = {"",
                                            "Gizmos\\assault_icon.bmp",
                                            "Gizmos\\march_icon.bmp",
                                            "Gizmos\\caution_icon.bmp",
                                            "Gizmos\\defend_icon.bmp",
                                            "Gizmos\\fire_icon.bmp",
                                            "Gizmos\\smoke_icon.bmp"};
    static const char* const kLights[7] = {"",
                                           "Gizmos\\status_light_g.bmp",
                                           "Gizmos\\status_light_y.bmp",
                                           "Gizmos\\status_light_b.bmp",
                                           "Gizmos\\status_light_r.bmp",
                                           "Gizmos\\status_light_w.bmp",
                                           "Gizmos\\status_light_b.bmp"};
    for (int q = 0; q < kPanels; ++q)
    {
        const std::int32_t x = PanelX(q);
        auto* symbol = new HB_UI::Gadget();
        for (int s = 1; s < 7; ++s) symbol->SetStateImage(s, kSymbols[s], 0);
        symbol->SetRect({x + 8, 664, x + 35, 682});
        auto* state = new HB_UI::Gadget();
        for (int s = 1; s < 7; ++s) state->SetStateImage(s, kLights[s], 0);
        state->SetRect({x, 685, x + 44, 691});
        auto* strength = new HB_UI::Gadget();
        for (int s = 1; s < 4; ++s) strength->SetStateImage(s, kLights[s], 0);
        strength->SetRect({x, 726, x + 44, 732});
        for (HB_UI::Gadget* g : {symbol, state, strength})
        {
            g->SetState(0);
            g->SetEnabled(false);
            SetGadget(g, nextGadgetIndex++);
        }
        rowOrderSymbol[q] = symbol;
        rowStateLight[q] = state;
        rowStrengthLight[q] = strength;
    }
}

void InGameScreen::BuildSoldierSlots()
{
    static const char* const kMorale[9] = {"",
                                           "Gizmos\\D-blue_M.bmp",
                                           "Gizmos\\L-blue_M.bmp",
                                           "Gizmos\\D-green_M.bmp",
                                           "Gizmos\\L-green_M.bmp",
                                           "Gizmos\\yellow_M.bmp",
                                           "Gizmos\\orange_M.bmp",
                                           "Gizmos\\red_M.bmp",
                                           "Gizmos\\black_M.bmp"};
    static const char* const kHealth[5] = {"", "Gizmos\\green_health.bmp", "Gizmos\\orange_health.bmp",
                                           "Gizmos\\red_health.bmp", "Gizmos\\black_health.bmp"};
    for (int s = 0; s < kSlots; ++s)
    {
        std::int32_t x, y;
        SlotOrigin(s, x, y);
        auto* morale = new HB_UI::Gadget();
        for (int k = 1; k < 9; ++k) morale->SetStateImage(k, kMorale[k], 0);
        morale->SetRect({x, y, x + 10, y + 17});
        auto* health = new HB_UI::Gadget();
        for (int k = 1; k < 5; ++k) health->SetStateImage(k, kHealth[k], 0);
        health->SetRect({x, y + 17, x + 10, y + 34});
        auto* grenade = new HB_UI::Gadget();
        grenade->SetStateImage(1, localSide == 1 ? "Gizmos\\GE_Grenade.bmp" : "Gizmos\\US_Grenade.bmp", 0);
        grenade->SetRect({x + 140, y + 1, x + 152, y + 19});
        auto* smoke = new HB_UI::Gadget();
        smoke->SetStateImage(1, "Gizmos\\Smoke_Grenade.bmp", 0);
        smoke->SetRect({x + 154, y + 1, x + 165, y + 19});
        auto* panzerfaust = new HB_UI::Gadget();
        panzerfaust->SetStateImage(1, "Gizmos\\Panzerfaust.bmp", 0);
        panzerfaust->SetRect({x + 121, y + 1, x + 137, y + 18});
        for (HB_UI::Gadget* g : {morale, health, grenade, smoke, panzerfaust})
        {
            g->SetState(0);
            g->SetEnabled(false);
            SetGadget(g, nextGadgetIndex++);
        }
        slotMorale[s] = morale;
        slotHealth[s] = health;
        slotGrenade[s] = grenade;
        slotSmoke[s] = smoke;
        slotPanzerfaust[s] = panzerfaust;
    }
    for (int s = 0; s < kSlots; ++s)
    {
        auto* weapon = new HB_UI::Gadget();
        weapon->SetEnabled(false);
        SetGadget(weapon, nextGadgetIndex++);
        slotWeapon[s] = weapon;
    }
    // Every weapon picture gadget holds the pictures of every weapon the local side carries.
    weaponPictures.clear();
    std::int32_t next = 1;
    const int soldiers = current_scenario ? std::min(current_scenario->soldier_count, kSoldierSlots) : 0;
    for (int slot = 0; slot < soldiers; ++slot)
    {
        const soldier* man = get_soldier(slot);
        if (!man || man->side != localSide) continue;
        for (int w = 0; w < 5; ++w)
        {
            if (man->weapon_row(w) == -1) continue;
            const std::int32_t picture = man->weapon_picture(w);
            if (picture < 0 || weaponPictures.count(picture)) continue;
            const std::string file = "Guns\\" + std::to_string(picture) + ".bmp";
            for (auto& g : slotWeapon)
            {
                g->SetStateCount(next + 1);
                g->SetStateImage(next, file, 0);
            }
            weaponPictures[picture] = next++;
        }
    }
    for (int s = 0; s < kSlots; ++s)
    {
        std::int32_t x, y;
        SlotOrigin(s, x, y);
        slotWeapon[s]->SetState(0);
        slotWeapon[s]->SetRect({x + 8, y + 8, x + 124, y + 26});
    }
    static const char* const kAmmo[6] = {
        "", "Gizmos\\AP.bmp", "Gizmos\\HE.bmp", "Gizmos\\HT.bmp", "Gizmos\\SK.bmp", "Gizmos\\SC.bmp"};
    for (int s = 0; s < kSlots; ++s)
    {
        std::int32_t x, y;
        SlotOrigin(s, x, y);
        auto* ammo = new HB_UI::Gadget();
        ammo->SetStateCount(6);
        for (int k = 1; k < 6; ++k) ammo->SetStateImage(k, kAmmo[k], 0);
        ammo->SetRect({x + 122, y + 18, x + 139, y + 26});
        ammo->SetState(0);
        ammo->SetEnabled(false);
        SetGadget(ammo, nextGadgetIndex++);
        slotAmmo[s] = ammo;
    }
}

std::int32_t InGameScreen::AmmoTypeShown(std::int32_t chosenType, std::int32_t typeInUse)
{
    if (chosenType != -1) return chosenType;
    if (typeInUse != -1) return typeInUse;
    return 0;
}

std::int32_t InGameScreen::AmmoState(std::int32_t type)
{
    return type >= 0 && type <= 4 ? type + 1 : 0;
}

void InGameScreen::PlaceHighlight()
{
    highlightShown = selectedSlot >= 0 && selectedSlot < kSlots;
    if (!highlightShown || !soldierHighlight) return;
    std::int32_t x, y;
    SlotOrigin(selectedSlot, x, y);
    soldierHighlight->DestRect = HB_Util::Rect{x - 2, y - 1, x + 167, y + 36};
    soldierHighlight->TilesDirty = true;
}

void InGameScreen::MaybeOpenOrdersMenu(bool able)
{
    if (!able || !OrdersMenuOnSelect() || OrdersMenuOnTop()) return;
    if (InterfaceControllerClass* stack = InterfaceControllerClass::Current())
        stack->PushScreen(&TheOrdersMenu(), 0);
}

void InGameScreen::SelectGroupPanel(std::int32_t position)
{
    if (position < 0 || position >= kPanels || rowGroup[position] == -1) return;
    full_group* g = get_group(rowGroup[position]);
    if (!g) return;
    selectedGroup = g;
    CancelOrder();
    if (position == selectedRow)
    {
        if (g->status == GROUP_IN_ACTION && OrdersMenuOnSelect() && !OrdersMenuOnTop()) return;
        soldier* unit = screenLinks.selectedSoldier ? screenLinks.selectedSoldier() : nullptr;
        if (unit && screenLinks.followSoldier) screenLinks.followSoldier(*unit);
        return;
    }
    selectedRow = position;
    groupName = group_row_name(g->row());
    groupText = group_row_second_text(g->row());
    int k = 0;
    for (soldier* s = g->first_soldier; s && k < kSlots; s = s->list_next[5])
    {
        if (!Listed(*s) || s->side != localSide) continue;
        slotSoldier[k] = s->slot;
        if (slotBackground[k]) slotBackground[k]->SetEnabled(true);
        ++k;
    }
    for (; k < kSlots; ++k)
    {
        slotSoldier[k] = -1;
        if (slotBackground[k]) slotBackground[k]->SetEnabled(false);
    }
    selectedSlot = -1;
    selectedSoldier = nullptr;
    for (int s = 0; s < kSlots; ++s)
    {
        soldier* man = slotSoldier[s] >= 0 ? get_soldier(slotSoldier[s]) : nullptr;
        if (!man)
        {
            slotName[s].clear();
            continue;
        }
        if (!selectedSoldier && Able(man))
        {
            selectedSoldier = man;
            selectedSlot = s;
        }
        slotName[s] = RankAbbreviation(man->side, man->facts.word[soldier_facts::kRank]) + " " +
                      std::string(man->facts.get_name());
    }
    if (!selectedSoldier)
    {
        selectedSlot = 0;
        selectedSoldier = slotSoldier[0] >= 0 ? get_soldier(slotSoldier[0]) : nullptr;
    }
    const std::int32_t type = GroupType(*g);
    soldier* unit = (type < 8 || type == 17) ? selectedSoldier : g->first_soldier;
    if (screenLinks.setSelectedSoldier) screenLinks.setSelectedSoldier(unit);
    PlaceHighlight();
}

void InGameScreen::OnGroupIconClicked(std::int32_t position)
{
    SelectGroupPanel(position);
    if (selectedGroup) MaybeOpenOrdersMenu(selectedGroup->status == GROUP_IN_ACTION);
}

void InGameScreen::ChooseOrderUnit()
{
    if (!selectedGroup) return;
    const std::int32_t type = GroupType(*selectedGroup);
    soldier* unit = selectedSoldier;
    if (type < 8 || type == 17)
    {
        if (!Able(unit))
            for (int s = 0; s < kSlots; ++s)
                if (soldier* man = slotSoldier[s] >= 0 ? get_soldier(slotSoldier[s]) : nullptr; Able(man))
                {
                    unit = man;
                    break;
                }
    }
    else
        unit = selectedGroup->first_soldier;
    if (screenLinks.setSelectedSoldier) screenLinks.setSelectedSoldier(unit);
}

void InGameScreen::OnSoldierSlotClicked(std::int32_t slot)
{
    if (slot < 0 || slot >= kSlots || slotSoldier[slot] < 0) return;
    soldier* man = get_soldier(slotSoldier[slot]);
    if (!man) return;
    CancelOrder();
    if (slot == selectedSlot && !(Able(man) && OrdersMenuOnSelect() && !OrdersMenuOnTop()))
    {
        soldier* unit = screenLinks.selectedSoldier ? screenLinks.selectedSoldier() : nullptr;
        if (unit && screenLinks.followSoldier) screenLinks.followSoldier(*unit);
        return;
    }
    selectedSlot = slot;
    selectedSoldier = man;
    ChooseOrderUnit();
    PlaceHighlight();
    MaybeOpenOrdersMenu(Able(screenLinks.selectedSoldier ? screenLinks.selectedSoldier() : nullptr));
}

void InGameScreen::SelectSoldier(std::int32_t soldierSlot)
{
    soldier* man = soldierSlot >= 0 ? get_soldier(soldierSlot) : nullptr;
    if (!man) return;
    CancelOrder();
    int p = kPanels;
    for (int q = 0; q < kPanels; ++q)
        if (rowGroup[q] != -1 && rowGroup[q] == man->group_slot)
        {
            p = q;
            break;
        }
    const std::int32_t before = selectedRow;
    if (p != selectedRow) SelectGroupPanel(p);
    // A man the slots do not list keeps the slot selection, and no frame marks him.
    std::int32_t j = -1;
    if (!Listed(*man))
        j = 0;
    else
        for (int k = 0; k < kSlots; ++k)
            if (slotSoldier[k] == soldierSlot) j = k;
    if (j < 0)
    {
        highlightShown = false;
        return;
    }
    if (selectedRow != before || j != selectedSlot)
    {
        selectedSlot = j;
        selectedSoldier = man;
    }
    ChooseOrderUnit();
    PlaceHighlight();
    MaybeOpenOrdersMenu(Able(screenLinks.selectedSoldier ? screenLinks.selectedSoldier() : nullptr));
}

// --- input ---

void InGameScreen::OpenChat()
{
    if (chatOpen) return;
    if (auto* edit = dynamic_cast<HB_UI::TextEdit*>(GetGadget(7)))
    {
        edit->SetText("", true);
        edit->SetHidden(false);
        SetFocusGadget(edit);
    }
    chatOpen = true;
    SetBattleChatOpen(true);
}

void InGameScreen::CloseChat()
{
    if (!chatOpen) return;
    if (auto* edit = dynamic_cast<HB_UI::TextEdit*>(GetGadget(7)))
    {
        edit->SetText("", true);
        edit->SetHidden(true);
    }
    SetFocusGadget(nullptr);
    chatOpen = false;
    SetBattleChatOpen(false);
}

void InGameScreen::SendChat()
{
    auto* edit = dynamic_cast<HB_UI::TextEdit*>(GetGadget(7));
    if (edit && !edit->GetText().empty())
        if (HB_Net::NetManager* engine = Engine())
            engine->Enqueue(new HB_Net::Chat(LocalPlayerIndex(), edit->GetText(), HB_Net::Chat::kEverybody));
    CloseChat();
}

bool InGameScreen::HandleChatKeys(const ScreenInputRecord& in)
{
    // A slow picture brings many keys in one pass: Enter's place among the
    // letters (its character 10) says which line each letter belongs to, so
    // none is lost and none lands in the wrong line. A record with Enter but
    // no text for it takes the Enter after the text.
    auto* edit = dynamic_cast<HB_UI::TextEdit*>(GetGadget(7));
    bool chatted = chatOpen;
    bool enterSeen = false;
    auto enter = [this, &chatted, &enterSeen]
    {
        if (chatOpen)
            SendChat();
        else
            OpenChat();
        chatted = enterSeen = true;
    };
    std::string_view text = in.typed;
    for (;;)
    {
        const std::size_t end = text.find('\n');
        if (chatOpen && edit && in.AnyWentDown()) edit->OnTextInput(std::string(text.substr(0, end)));
        if (end == std::string_view::npos) break;
        enter();
        text.remove_prefix(end + 1);
    }
    if (!enterSeen && in.WentDown(kKeyEnter)) enter();
    // Enter and Escape in one pass: Enter's, as ever.
    if (!enterSeen && chatOpen && in.WentDown(kKeyEscape)) CloseChat();
    return chatted;
}

void InGameScreen::PassTypedText(const ScreenInputRecord& in)
{
    if (focusGadget && focusGadget.Get() == GetGadget(7)) return;
    GameWindowClass::PassTypedText(in);
}

void InGameScreen::HotKeys()
{
    const ScreenInputRecord& in = CurrentScreenInput();
    soldier* unit = screenLinks.selectedSoldier ? screenLinks.selectedSoldier() : nullptr;
    OrderControllerClass* orders = BattleOrderController();
    if (chatOpen || chatTookKeys || !unit || !selectedGroup || selectedGroup->status != GROUP_IN_ACTION ||
        !orders)
        return;
    for (int k = 0; k < 7; ++k)
    {
        if (!in.WentDown(kHotKeys[k])) continue;
        if (kHotKeys[k] == kKeyM)
        {
            if (!deploymentPhase) continue;
            PlaySound("2d", "ClickF.wav");
            if (orders->IsActive()) orders->Cancel();
            orders->StartMode(kHotModes[k], unit);
            return;
        }
        PlaySound("2d", "ClickF.wav");
        if (orders->IsActive())
            orders->ChangeMode(kHotModes[k]);
        else
            orders->StartMode(kHotModes[k], unit);
        return;
    }
}

void InGameScreen::JumpMapClick(std::int32_t x, std::int32_t y)
{
    if (!screenLinks.cameraPose || !screenLinks.placeCamera || !screenLinks.worldExtent) return;
    float position[3];
    float yaw = 0.0f;
    if (!screenLinks.cameraPose(position, yaw)) return;
    float w = 0.0f, d = 0.0f;
    screenLinks.worldExtent(w, d);
    auto ground = [](float gx, float gz)
    { return screenLinks.groundHeight ? screenLinks.groundHeight(gx, gz) : 0.0f; };
    const float g0 = ground(position[0], position[2]);
    const float nx = static_cast<float>(x - 839) * w * kJumpMapScale;
    const float nz = static_cast<float>(y - 5) * d * kJumpMapScale;
    screenLinks.placeCamera(nx, ground(nx, nz) + (position[1] - g0), nz);
}

void InGameScreen::HandleHudClicks()
{
    const ScreenInputRecord& in = CurrentScreenInput();
    for (int i = 0; i < 8; ++i)
    {
        HB_UI::Gadget* g = GetGadget(i);
        if (!g || !g->clicked) continue;
        switch (i)
        {
            case 0:
                if (!surrenderRequested && !battleOver)
                {
                    CancelOrder();
                    surrenderRequested = true;
                    endDelay = 0.0f;
                }
                break;
            case 1:
                // Once the battle runs there is no deployment left to end.
                if (g->hidden || !deploymentPhase) break;
                if (HB_Net::NetManager* engine = Engine()) engine->StartGame();
                // The switch would take the click in its update after this
                // pass, which disabling it cancels: on, it says START is given.
                g->SetState(HB_UI::SWITCH_STATE_ON);
                g->SetEnabled(false);
                break;
            case 2:
                if (HB_Net::NetManager* engine = Engine()) engine->PauseGame();
                briefingRequested = true;
                break;
            case 3:
            case 4:
            case 5:
                CancelOrder();
                if (OrderControllerClass* orders = BattleOrderController())
                    orders->StartMode(ORDER_MODE_ARTILLERY + (i - 3), nullptr);
                break;
            case 6:
                if (BattleJumpMapShown()) JumpMapClick(in.mouseX, in.mouseY);
                break;
            default:
                break;
        }
    }
    for (int p = 0; p < kPanels && rowIcon[p]; ++p)
        if (rowIcon[p]->clicked) OnGroupIconClicked(p);
    for (int s = 0; s < kSlots; ++s)
        if (slotBackground[s] && slotBackground[s]->clicked) OnSoldierSlotClicked(s);
}

bool InGameScreen::HandleInput(float dt)
{
    if (IsFading()) return false;
    const ScreenInputRecord& in = CurrentScreenInput();
    OrderControllerClass* orders = BattleOrderController();
    // A Shift release over the panels still sends the queued orders.
    if (orders) orders->CheckShift();
    chatTookKeys = HandleChatKeys(in);
    if (!chatTookKeys)
    {
        if (in.WentDown(kKeyEscape) && !surrenderRequested && !battleOver)
        {
            surrenderRequested = true;
            endDelay = 0.0f;
            CancelOrder();
            return true;
        }
        if (in.WentDown(kKeyP) && !surrenderRequested && !battleOver)
            if (HB_Net::NetManager* engine = Engine())
            {
                if (engine->paused)
                    engine->UnpauseGame();
                else
                    engine->PauseGame();
            }
    }
    // While paused the chat line still takes its keys (above); nothing else is handled.
    if (Paused()) return true;
    GameWindowClass::HandleInput(dt);
    HotKeys();
    if (!IsOverHud(in.mouseX, in.mouseY)) return orders ? orders->Update(dt) : false;
    HandleHudClicks();
    return true;
}

// --- update ---

void InGameScreen::UpdateGroupIcons()
{
    for (int p = 0; p < kPanels && rowGroup[p] != -1 && rowIcon[p]; ++p)
    {
        const full_group* g = get_group(rowGroup[p]);
        if (!g) break;
        rowIcon[p]->SetState((g->status != GROUP_IN_ACTION ? 2 : 0) + (p == selectedRow ? 1 : 0));
    }
}

void InGameScreen::RefreshHud()
{
    for (int p = 0; p < kPanels; ++p)
    {
        const full_group* g = rowGroup[p] >= 0 ? get_group(rowGroup[p]) : nullptr;
        if (!g) continue;
        const AIGroupOrder current = g->orders.get_current();
        SetState(rowOrderSymbol[p], OrderSymbolState(current.valid ? current.kind : -1));
        const std::int32_t action = screenLinks.groupActionState ? screenLinks.groupActionState(*g) : 0;
        SetState(rowStateLight[p], StateLightState(g->strength, g->base_strength, action, g->status));
        SetState(rowStrengthLight[p], StrengthLightState(g->strength, g->base_strength));
    }
    for (int s = 0; s < kSlots; ++s)
    {
        if (slotSoldier[s] < 0)
        {
            for (auto* pictures : {&slotMorale, &slotHealth, &slotGrenade, &slotSmoke, &slotPanzerfaust,
                                   &slotWeapon, &slotAmmo})
                SetState((*pictures)[s], 0);
            continue;
        }
        const soldier* man = get_soldier(slotSoldier[s]);
        if (!man) continue;
        SetState(slotMorale[s], MoraleState(man->condition, man->morale_level));
        SetState(slotHealth[s], HealthState(man->condition));
        const auto& grenades = man->ammunition[3];
        SetState(slotGrenade[s], grenades[1] > 0 || grenades[2] > 0 ? 1 : 0);
        SetState(slotSmoke[s], grenades[3] > 0 ? 1 : 0);
        SetState(slotPanzerfaust[s], man->has_panzerfaust() ? 1 : 0);
        const int w = man->current_weapon_slot();
        const std::int32_t picture = w < 0 ? -1 : man->weapon_picture(w);
        const auto found = picture < 0 ? weaponPictures.end() : weaponPictures.find(picture);
        if (found == weaponPictures.end())
        {
            SetState(slotWeapon[s], 0);
            SetState(slotAmmo[s], 0);
            continue;
        }
        SetState(slotWeapon[s], found->second);
        SetState(slotAmmo[s], AmmoState(AmmoTypeShown(man->fire.chosen_type, man->fire.ammunition_type)));
    }
}

bool StartingBoxShown()
{
    return IsMessageBoxShown() && TheMessageBox().text.rfind(kStartingBattleStep, 0) == 0;
}

void InGameScreen::StopAwaitingFadeIn()
{
    if (!awaitingFadeIn) return;
    awaitingFadeIn = false;
    if (StartingBoxShown()) CloseMessageBox();
}

std::string StartingBattleText(int percent)
{
    return std::string(kStartingBattleStep) + ": " + std::to_string(percent) + "%";
}

int StartingFadeOutPercent(float remaining)
{
    const float done = 1.0f - std::clamp(remaining, 0.0f, kStartingFadeOutSeconds) / kStartingFadeOutSeconds;
    return static_cast<int>(static_cast<float>(kStartingFadeOutPercent) * done);
}

int StartingWaitBoxPercent(float awaitedSeconds, std::int64_t frameLength, std::int32_t millisecondsPerTurn)
{
    // The phase change passes the players' barrier at the end of the frame
    // after the one it was asked in: about two frames of turns.
    const float turns =
        frameLength > 0 && frameLength <= 1000 ? 2.0f * static_cast<float>(frameLength) : 20.0f;
    const float turnSeconds =
        (millisecondsPerTurn > 0 && millisecondsPerTurn <= 10000 ? static_cast<float>(millisecondsPerTurn)
                                                                 : 67.0f) *
        0.001f;
    // The share is clamped as a float: a long wait must not overflow the whole
    // number it becomes, and a full wait shows 99, the box closing at 100.
    const float done = std::isfinite(awaitedSeconds) || awaitedSeconds > 0.0f
                           ? std::clamp(awaitedSeconds / (turns * turnSeconds), 0.0f, 1.0f)
                           : 0.0f;
    const int share = 100 - kStartingFadeOutPercent;
    return std::min(kStartingFadeOutPercent + static_cast<int>(static_cast<float>(share) * done), 99);
}

std::string InGameScreen::StartingText() const
{
    const HB_Net::NetManager* engine = Engine();
    return StartingBattleText(StartingWaitBoxPercent(awaitedSeconds, engine ? engine->frameLength : 0,
                                                     engine ? engine->millisecondsPerTurn : 0));
}

void InGameScreen::StartFadeIn()
{
    StopAwaitingFadeIn();
    StartFade(false, 0.4f);
}

void InGameScreen::Update(float dt)
{
    GameWindowClass::Update(dt);
    if (awaitingFadeIn)
    {
        // Not a still black screen while the turns run up to the deployment:
        // the box says so and counts. Another box already up is left alone.
        awaitedSeconds += dt;
        const std::string text = StartingText();
        if (!IsMessageBoxShown())
            ShowMessageBox(text, 0, nullptr, nullptr);
        else if (StartingBoxShown() && TheMessageBox().text != text)
            TheMessageBox().SetText(text);
    }
    if (HB_Net::NetManager* engine = Engine())
        deploymentPhase = engine->currentPhase == HB_Net::kPhaseDeployment;
    if (HB_UI::Gadget* start = GetGadget(kStartGadget))
    {
        const HB_Net::NetManager* engine = Engine();
        const bool given =
            start->state == HB_UI::SWITCH_STATE_ON || start->state == HB_UI::SWITCH_STATE_DISABLED_ON;
        startingPercent = StartingWaitPercent(deploymentPhase, given,
                                              engine && engine->currentPhase == HB_Net::kPhaseBattle,
                                              engine ? engine->gameTime : 0, battle_cover_wait_percent());
        // Once the battle runs there is no deployment left to end: the switch
        // stays in its place, disabled, and shows its disabled picture (READY).
        // The engine may still be in the last battle's phases when the screen
        // comes up: a deployment that follows gets a live START back, unless
        // it was given.
        const int phase = engine ? engine->currentPhase : HB_Net::kPhaseDeployment;
        if (phase >= HB_Net::kPhaseBattle && start->enabled)
            start->SetEnabled(false);
        else if (phase == HB_Net::kPhaseDeployment && start->state == HB_UI::SWITCH_STATE_DISABLED_OFF)
            start->SetEnabled(true);
        if ((startingPercent >= 0) != startingShown)
        {
            startingShown = startingPercent >= 0;
            for (int state = 0; state < 4; ++state)
                start->SetStateImage(state,
                                     startingShown
                                         ? "Gizmos\\Start_2.bmp"
                                         : (state == 0 ? "Gizmos\\Start_0.bmp" : "Gizmos\\Start_1.bmp"),
                                     0);
        }
    }
    if (!schoolBriefingShown && deploymentPhase && current_options && current_options->game_kind == 3)
    {
        // As the briefing button does: pause, then the pop-up once the pause has come.
        schoolBriefingShown = true;
        if (HB_Net::NetManager* engine = Engine())
        {
            engine->PauseGame();
            briefingRequested = true;
        }
    }
    if (briefingRequested && Paused())
    {
        if (!battleOver)
        {
            PopOrdersMenuIfTop();
            CancelOrder();
            if (screenLinks.pushBriefing) screenLinks.pushBriefing();
        }
        briefingRequested = false;
    }
    if (selectedGroup && selectedGroup->status != GROUP_IN_ACTION)
    {
        PopOrdersMenuIfTop();
        CancelOrder();
    }
    LeaveFallenSelection();
    UpdateGroupIcons();
    if (current_scenario && current_scenario->group_count > 0) RefreshHud();
    if (UpdateEndOfBattle(dt)) return;
    if (surrenderRequested)
    {
        surrenderRequested = false;
        if (screenLinks.pushSurrenderPopUp) screenLinks.pushSurrenderPopUp();
    }
}

void InGameScreen::LeaveFallenSelection()
{
    soldier* unit = screenLinks.selectedSoldier ? screenLinks.selectedSoldier() : nullptr;
    if (!unit || Able(unit) || !unit->is_man()) return;
    // A man who can no longer act hands the orders to the first able man
    // listed, or to nobody; an order being placed for him ends.
    OrderControllerClass* orders = BattleOrderController();
    if (orders && orders->unit == unit) orders->Cancel();
    soldier* next = nullptr;
    for (int s = 0; s < kSlots && !next; ++s)
        if (soldier* man = slotSoldier[s] >= 0 ? get_soldier(slotSoldier[s]) : nullptr; Able(man)) next = man;
    if (next == nullptr) PopOrdersMenuIfTop();
    if (screenLinks.setSelectedSoldier) screenLinks.setSelectedSoldier(next);
}

// --- render ---

void InGameScreen::RenderHud()
{
    if (hudFont)
    {
        HB_Util::Font& f = *hudFont;
        f.red = f.green = f.blue = 0;
        f.alpha = 255;
        const OrderControllerClass* orders = BattleOrderController();
        if (orders && orders->orderDistanceShown)
            f.DrawText(std::to_string(static_cast<std::int32_t>(orders->orderDistance)) + " METERS", 511, 560,
                       0.5f, 2);
        if (selectedRow != -1)
        {
            f.DrawText(groupName, 511, 571, 0.75f, 2);
            f.DrawText(groupText, 511, 742, 0.75f, 2);
            for (int s = 0; s < kSlots; ++s)
            {
                if (slotName[s].empty() || slotSoldier[s] < 0 || !get_soldier(slotSoldier[s])) continue;
                std::int32_t x, y;
                SlotOrigin(s, x, y);
                f.DrawText(slotName[s], x + 9, y - 1, 0.6f, 0);
            }
            for (int s = 0; s < kSlots; ++s)
            {
                const soldier* man = slotSoldier[s] >= 0 ? get_soldier(slotSoldier[s]) : nullptr;
                const int w = man ? man->current_weapon_slot() : -1;
                if (w < 0) continue;
                std::int32_t x, y;
                SlotOrigin(s, x, y);
                f.DrawText(man->weapon_name(w), x + 9, y + 25, 0.6f, 0);
                const std::int32_t type = AmmoTypeShown(man->fire.chosen_type, man->fire.ammunition_type);
                f.DrawText(std::to_string(man->rounds_available(w, type)), x + 140, y + 17, 0.6f, 0);
            }
        }
        std::string minutes, seconds;
        ClockTexts(Engine() ? Engine()->gameTime : 0, minutes, seconds);
        if (startingPercent >= 0)
        {
            // The battle is starting: how far, where its clock will run.
            f.DrawText(std::to_string(startingPercent) + "%", 195, 742, 0.75f, 2);
        }
        else
        {
            // The minutes end where the colon starts: the clock reads as one word.
            f.DrawText(minutes, 195, 742, 0.75f, 1);
            f.DrawText(seconds, 195, 742, 0.75f, 0);
        }
        f.DrawText(WeatherText(current_scenario ? current_scenario->weather : -1), 334, 742, 0.75f, 0);
    }
    // Between the surrender or the end of the battle and the debriefing the
    // screen says so, and the player does not take the quiet for a hang. A
    // pause holds only the clock and the surrender still runs, so that text
    // takes the place of "PAUSED".
    const std::int32_t step = EndOfBattleStep();
    if (chatFont && Paused() && !briefingRequested && step == 0)
        chatFont->DrawText("PAUSED", 462, 309, 1.5f, 0);
    if (chatFont && step > 0)
    {
        chatFont->red = 255, chatFont->green = 220, chatFont->blue = 120, chatFont->alpha = 255;
        chatFont->DrawText(battleOver ? kBattleOverText : kSurrenderingText, 512, 300, 1.5f, 2);
        chatFont->DrawText(EndOfBattleStepText(step), 512, 330, 1.0f, 2);
    }
    // A turn held for the other machine: a lost connection is declared only
    // after a long wait, and until then the player should not take the
    // standstill for a hang.
    if (const HB_Net::NetManager* engine = Engine(); chatFont && engine)
    {
        const int other = 1 - LocalPlayerIndex();
        const std::string name = SAI::current_player_manager
                                     ? SAI::current_player_manager->GetShownPlayerName(other)
                                     : std::string();
        std::string heading, line;
        PeerWaitTexts(engine->PeerWaitMs(), name, heading, line);
        if (!heading.empty())
        {
            chatFont->red = 255, chatFont->green = 220, chatFont->blue = 120, chatFont->alpha = 255;
            chatFont->DrawText(heading, 512, 380, 1.25f, 2);
            chatFont->DrawText(line, 512, 408, 1.0f, 2);
        }
    }
    if (BattleJumpMapShown()) RenderJumpMap();
    if (highlightShown && soldierHighlight) soldierHighlight->Draw(0);
    RenderVictoryCountdown();
}

void InGameScreen::PeerWaitTexts(std::uint32_t waitedMs, const std::string& name, std::string& heading,
                                 std::string& line)
{
    heading.clear();
    line.clear();
    if (waitedMs < kPeerWaitShownMs) return;
    heading = "WAITING FOR THE OTHER PLAYER";
    line = (name.empty() ? std::string("The other player") : name) + "'s turn is " +
           std::to_string(waitedMs / 1000) + " s late";
}

std::string InGameScreen::JumpMapFile(const std::string& worldPath)
{
    std::string name = worldPath.substr(
        worldPath.find_last_of("\\/") == std::string::npos ? 0 : worldPath.find_last_of("\\/") + 1);
    if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    if (name.empty()) return {};
    return "JumpMaps\\" + name + "_jump.bmp";
}

std::string InGameScreen::GroupIconBase(int side, int groupRow)
{
    const group_row* row = Group_data_base ? Group_data_base->at(groupRow) : nullptr;
    if (!row || (side != 0 && side != 1)) return {};
    return std::string(side == 0 ? "USGroupIcons\\" : "GEGroupIcons\\") +
           std::to_string(row->word[group_row::kPoints + 3]);
}

bool InGameScreen::JumpMapPoint(float x, float z, float width, float depth, std::int32_t& px,
                                std::int32_t& py)
{
    if (!(width > 0.0f) || !(depth > 0.0f) || !std::isfinite(x) || !std::isfinite(z)) return false;
    const float fx = 180.0f * x / width, fz = 180.0f * z / depth;
    // A point far off the battlefield must not overflow the conversion.
    if (std::fabs(fx) > 1.0e6f || std::fabs(fz) > 1.0e6f) return false;
    px = 839 + static_cast<std::int32_t>(fx);
    py = 5 + static_cast<std::int32_t>(fz);
    return true;
}

void InGameScreen::CameraArrowCorners(float pivotX, float pivotY, float yaw, HB_UI::Vertex2D (&v)[4])
{
    const float theta = (yaw * 57.2958f - 45.0f) * 0.017453292f;
    const float c = std::cos(theta), s = std::sin(theta);
    const float corners[4][4] = {{-16, 0, 0, 0}, {0, 0, 1, 0}, {-16, 16, 0, 1}, {0, 16, 1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        const float x = corners[i][0], z = corners[i][1];
        v[i] = {pivotX + x * c - z * s, pivotY + x * s + z * c, 0.0f, 2.0f, 0xFFFFFFFFu,
                corners[i][2],          corners[i][3]};
    }
}

void InGameScreen::KeepOnJumpMap(HB_UI::Vertex2D (&v)[4])
{
    float left = v[0].x, right = v[0].x, top = v[0].y, bottom = v[0].y;
    for (const HB_UI::Vertex2D& c : v)
    {
        left = std::fmin(left, c.x);
        right = std::fmax(right, c.x);
        top = std::fmin(top, c.y);
        bottom = std::fmax(bottom, c.y);
    }
    const float dx = left < kJumpMapLeft     ? kJumpMapLeft - left
                     : right > kJumpMapRight ? kJumpMapRight - right
                                             : 0.0f;
    const float dy = top < kJumpMapTop         ? kJumpMapTop - top
                     : bottom > kJumpMapBottom ? kJumpMapBottom - bottom
                                               : 0.0f;
    for (HB_UI::Vertex2D& c : v)
    {
        c.x += dx;
        c.y += dy;
    }
}

void InGameScreen::RenderJumpMap()
{
    float width = 0.0f, depth = 0.0f;
    if (screenLinks.worldExtent) screenLinks.worldExtent(width, depth);
    const bool deployment = Engine() && Engine()->currentPhase == HB_Net::kPhaseDeployment;
    const bool showAllEnemies = current_options && current_options->rule_enemies_visible;
    const std::int32_t selectedSlotOfRow =
        selectedRow >= 0 && selectedRow < kPanels ? rowGroup[static_cast<std::size_t>(selectedRow)] : -1;
    auto dot = [&](HB_Util::Bitmap* picture, const full_group& g, std::int32_t size)
    {
        std::int32_t px, py;
        if (!picture || !JumpMapPoint(g.centre.x, g.centre.z, width, depth, px, py)) return;
        // A group at the battlefield's very edge still shows on the map.
        px = std::clamp(px, 839, 1019 - size);
        py = std::clamp(py, 5, 185 - size);
        picture->DestRect = HB_Util::Rect{px, py, px + size, py + size};
        picture->TilesDirty = true;
        picture->Draw(0);
    };
    for (int slot = 0; slot < kGroupSlots; ++slot)
    {
        const full_group* g = get_group(slot);
        if (!g) continue;
        if (g->side == localSide)
        {
            if (slot != selectedSlotOfRow && g->status == GROUP_IN_ACTION) dot(blueDot.Get(), *g, 4);
        }
        else if (!deployment && (showAllEnemies || g->visibility == 3) && g->status == GROUP_IN_ACTION)
            dot(redDot.Get(), *g, 4);
    }
    if (selectedGroup) dot(yellowDot.Get(), *selectedGroup, 3);

    float position[3];
    float yaw = 0.0f;
    gfx::Device* device = HB_UI::InterfaceDevice();
    if (!cameraArrow || !cameraArrow->surface || !device || !(width > 0.0f) || !(depth > 0.0f) ||
        !screenLinks.cameraPose || !screenLinks.cameraPose(position, yaw))
        return;
    HB_UI::Vertex2D v[4];
    CameraArrowCorners(839.0f + 180.0f * position[0] / width, 5.0f + 180.0f * position[2] / depth, yaw, v);
    KeepOnJumpMap(v);
    {
        HB_UI::Saved2DStates saved(*device, true);
        using gfx::RenderState;
        using gfx::StageState;
        device->SetTextureStageState(0, StageState::AlphaArg1, gfx::Arg::Texture);
        device->SetTextureStageState(0, StageState::AlphaArg2, gfx::Arg::Diffuse);
        device->SetTextureStageState(0, StageState::AlphaOp, gfx::TexOp::Modulate);
        device->SetRenderState(RenderState::AlphaBlendEnable, 1);
        device->SetRenderState(RenderState::SrcBlend, gfx::Blend::SrcAlpha);
        device->SetRenderState(RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
        device->SetRenderState(RenderState::ZWriteEnable, 0);
        device->SetRenderState(RenderState::ZEnable, 0);
        device->SetRenderState(RenderState::CullMode, gfx::Cull::None);
        HB_UI::DrawQuad2D(*device, cameraArrow->surface.get(), v);
    }
    device->SetRenderState(gfx::RenderState::CullMode, gfx::Cull::CCW);
}

void InGameScreen::Render()
{
    GameWindowClass::Render();
    RenderHud();
    if (chatFont)
    {
        int row = 0;
        for (int i = 0; i < HB_Net::Chat::GetHistoryCount(); ++i)
        {
            const HB_Net::Chat* line = HB_Net::Chat::GetHistoryEntry(i);
            if (!line) continue;
            std::string text;
            if (line->playerIndex == -1)
            {
                text = "System: " + std::string(line->GetText());
                chatFont->red = 240, chatFont->green = 249, chatFont->blue = 7;
            }
            else
            {
                const std::string name =
                    SAI::current_player_manager
                        ? SAI::current_player_manager->GetShownPlayerName(line->playerIndex)
                        : std::string();
                text = name + ": " + std::string(line->GetText());
                const bool local = line->playerIndex == LocalPlayerIndex();
                chatFont->red = 249, chatFont->green = local ? 121 : 7, chatFont->blue = local ? 7 : 172;
            }
            chatFont->alpha = 255;
            chatFont->DrawWrappedText(text, 15, 36 + 50 * row, 1.0f, 806, 0, 2, 0);
            ++row;
        }
    }
    RenderFade();
    if (awaitingFadeIn) RenderStartingBackdrop();
}

void InGameScreen::RenderStartingBackdrop()
{
    // Until the fade-in the screen is black with the starting box: the battlefield's
    // map stands behind the box, so that the last of the loading reads as loading
    // rather than as a lone box on a dead screen.
    HB_UI::Gadget* jump = GetGadget(6);
    HB_Util::Bitmap* map = jump ? jump->GetStateImage(0) : nullptr;
    if (!map || !map->IsLoaded()) return;
    const HB_Util::Rect kept = map->DestRect;
    const float keptAlpha = map->alpha;
    map->DestRect = HB_Util::Rect{232, 104, 792, 664};
    map->alpha = 0.6f;
    map->TilesDirty = true;
    map->Draw(1);
    map->DestRect = kept;
    map->alpha = keptAlpha;
    map->TilesDirty = true;
}
