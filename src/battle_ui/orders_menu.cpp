/*
 * Runs the pop-up box that starts a group order by mouse row or by key. Update compares the
 * engine's phase with the one last applied and switches the deploy row and the taller background
 * to match. HandleInput works in a fixed order: pause key, the base window's gadgets, escape,
 * order keys, mouse button 1, and then either the battle screen or the clicked rows, depending on
 * where the pointer is. Starting an order hands the mode and the selected unit to the order
 * controller and pops the menu.
 */
#include "battle_ui/orders_menu.h"

#include "Net/net_manager.h"
#include "battle_ui/in_game_screen.h"
#include "battle_ui/order_controller.h"
#include "ui/gadgets/gadget.h"
#include "ui/interface_controller.h"
#include "ui/screen_input.h"

bool DeploymentPhaseShown = false;
bool DeploymentPhaseApplied = false;

namespace
{
struct Row
{
    const char* file;
    HB_UI::Rect draw, hit;
};
constexpr Row kRows[7] = {
    {"OrdersMenu\\OM_Assault_1.bmp", {68, 61, 85, 79}, {59, 58, 150, 84}},
    {"OrdersMenu\\OM_March_1.bmp", {68, 90, 85, 108}, {59, 86, 150, 112}},
    {"OrdersMenu\\OM_Caution_1.bmp", {68, 118, 85, 136}, {59, 114, 150, 140}},
    {"OrdersMenu\\OM_Defend_1.bmp", {68, 147, 85, 165}, {59, 143, 150, 169}},
    {"OrdersMenu\\OM_Smoke_1.bmp", {68, 175, 85, 193}, {59, 172, 150, 198}},
    {"OrdersMenu\\OM_Fire_1.bmp", {68, 204, 85, 222}, {59, 200, 150, 226}},
    {"OrdersMenu\\OM_deploy_1.bmp", {68, 232, 85, 250}, {59, 228, 150, 254}},
};
// Z X C V B N M and their modes.
constexpr std::uint8_t kKeys[7] = {44, 45, 46, 47, 48, 49, 50};
// Paired by index with kKeys, and in the same sequence as kRowModes, so key k starts the same
// order as row k. The three tables must change together.
constexpr std::int32_t kKeyModes[7] = {1, 2, 3, 5, 6, 4, 7};
constexpr std::uint8_t kKeyP = 25, kKeyEscape = 1;

bool InDeployment()
{
    const HB_Net::NetManager* engine = HB_Net::GetNetManager();
    return engine && engine->currentPhase == HB_Net::kPhaseDeployment;
}
bool Paused()
{
    const HB_Net::NetManager* engine = HB_Net::GetNetManager();
    return engine && engine->paused;
}
void TogglePause()
{
    if (HB_Net::NetManager* engine = HB_Net::GetNetManager())
    {
        if (engine->paused)
            engine->UnpauseGame();
        else
            engine->PauseGame();
    }
}
void CloseMenu(OrdersMenu& menu)
{
    if (InterfaceControllerClass* stack = InterfaceControllerClass::Current()) stack->PopScreenIfTop(&menu);
}
}  // namespace

OrdersMenu::OrdersMenu() : GameWindowClass(true)
{
    flags = SCREEN_FLAG_SHOW_CURSOR;
}

OrdersMenu& TheOrdersMenu()
{
    static OrdersMenu menu;
    return menu;
}

void OrdersMenu::Load()
{
    if (loaded) return;
    GameWindowClass::Load();
    SetBackground(0, "OrdersMenu\\OrdersMenu.bmp", 8);
    SetBackground(1, "OrdersMenu\\Pre_battle_orders_box.bmp", 8);
    if (HB_Util::Bitmap* b = GetBackground(0)) b->DestRect = HB_Util::Rect{50, 50, 160, 234};
    if (HB_Util::Bitmap* b = GetBackground(1)) b->DestRect = HB_Util::Rect{50, 50, 160, 261};
    for (int i = 0; i < 7; ++i)
    {
        auto* button = new HB_UI::Button();
        SetGadget(button, i);
        button->SetStateImage(1, kRows[i].file, 0);
        button->SetStateImage(2, kRows[i].file, 0);
        button->SetRect(kRows[i].draw);
        button->SetHitRect(kRows[i].hit);
        button->SetClickSound("ClickF.wav");
    }
    // Both flags go back to false together with the row itself, so the next Update sees a
    // difference if deployment is running and shows the row.
    DeploymentPhaseShown = false;
    DeploymentPhaseApplied = false;
    ApplyDeploymentRow(false);
    loaded = true;
}

void OrdersMenu::Unload()
{
    if (!loaded) return;
    GameWindowClass::Unload();
    loaded = false;
}

void OrdersMenu::ApplyDeploymentRow(bool shown)
{
    SelectBackground(shown ? 1 : 0);
    if (HB_UI::Gadget* deploy = GetGadget(6))
    {
        deploy->SetHidden(!shown);
        deploy->SetEnabled(shown);
    }
}

void OrdersMenu::Activate()
{
    GameWindowClass::Activate();
    // Uses the phase seen by the last Update; a change since then is picked up by the next one.
    ApplyDeploymentRow(DeploymentPhaseShown);
    DeploymentPhaseApplied = DeploymentPhaseShown;
    for (int i = 0; i < 7; ++i)
        if (HB_UI::Gadget* g = GetGadget(i))
        {
            // Switched off first and back on only when visible, which keeps a hidden deploy row
            // out of use.
            g->SetEnabled(false);
            if (!g->hidden) g->SetEnabled(true);
        }
}

void OrdersMenu::Update(float dt)
{
    GameWindowClass::Update(dt);
    DeploymentPhaseShown = InDeployment();
    if (DeploymentPhaseShown != DeploymentPhaseApplied)
    {
        ApplyDeploymentRow(DeploymentPhaseShown);
        DeploymentPhaseApplied = DeploymentPhaseShown;
    }
}

bool OrdersMenu::IsInsideBox(std::int32_t x, std::int32_t y) const
{
    // The same two bottoms as the background rectangles set in Load; the hit area must follow if
    // those change.
    const std::int32_t bottom = DeploymentPhaseShown ? 261 : 234;
    return x >= 50 && x <= 160 && y >= 50 && y <= bottom;
}

void OrdersMenu::StartAndClose(std::int32_t mode)
{
    if (OrderControllerClass* orders = BattleOrderController()) orders->StartMode(mode, unit);
    CloseMenu(*this);
}

bool OrdersMenu::HandleInput(float dt)
{
    const ScreenInputRecord& in = CurrentScreenInput();
    // Tested ahead of the pause check, otherwise the key could not end a pause. While paused, all
    // other input is swallowed here.
    if (in.WentDown(kKeyP)) TogglePause();
    if (Paused()) return true;
    GameWindowClass::HandleInput(dt);
    if (in.WentDown(kKeyEscape))
    {
        CloseMenu(*this);
        return true;
    }
    for (int k = 0; k < 7; ++k)
    {
        if (!in.WentDown(kKeys[k])) continue;
        // The deploy key counts only while its row is shown; at other times it falls through as if
        // not pressed.
        if (kKeyModes[k] == 7 && !DeploymentPhaseShown) continue;
        if (GetBattleScreenLinks().sound) GetBattleScreenLinks().sound("2d", "ClickF.wav");
        StartAndClose(kKeyModes[k]);
        return true;
    }
    // Comes before the box test, so this button closes the menu wherever the pointer is.
    if (in.IsMouseButtonDownOrPressed(1))
    {
        CloseMenu(*this);
        return true;
    }
    if (!IsInsideBox(in.mouseX, in.mouseY)) return TheInGameScreen().HandleInput(dt);
    for (int i = 0; i < 7; ++i)
    {
        HB_UI::Gadget* g = GetGadget(i);
        if (!g || !g->clicked) continue;
        if (i == 6 && !DeploymentPhaseShown) continue;
        // The row index picks the mode, and the loop stops after one row because the menu may
        // already be off the stack.
        StartAndClose(kRowModes[i]);
        break;
    }
    return true;
}
