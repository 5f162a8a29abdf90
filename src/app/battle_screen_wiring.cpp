#include "app/battle_screen_wiring.h"

#include <array>

#include "Net/net_manager.h"
#include "app/app_main.h"
#include "app/input.h"
#include "app/input_controller.h"
#include "battle_ui/battle_pick.h"
#include "battle_ui/in_game_screen.h"
#include "battle_ui/order_controller.h"
#include "battle_ui/order_events.h"
#include "battle_ui/order_graphics.h"
#include "battle_ui/orders_menu.h"
#include "env/world/clump_wrapper.h"
#include "env/world/height_field.h"
#include "env/world/land_system.h"
#include "env/world/world_file.h"
#include "sai/map_manager.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_world.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "sim/line_of_sight.h"
#include "sim/terrain_grid.h"
#include "ui/connection_lost.h"
#include "ui/screen_id.h"
#include "util/file_routines.h"
#include "view/audio/audio_layer.h"
#include "view/camera.h"
#include "view/environment.h"
#include "view/sound_effects.h"

namespace
{
InputControllerClass* wiredPicking = nullptr;

float GroundHeight(float x, float z)
{
    EnvironmentObjects objects;
    GetEnvironmentObjects(objects);
    float y = 0.0f;
    if (objects.land && objects.land->heightField) objects.land->heightField->GetHeight(x, z, y);
    return y;
}

std::int32_t LocalSide()
{
    return SAI::current_player_manager ? SAI::current_player_manager->GetLocalPlayerSide() : 0;
}
}  // namespace

soldier* SoldierOfModel(const Collideable* model)
{
    if (!model) return nullptr;
    for (soldier* man : soldier_slots)
    {
        if (!man) continue;
        const ClumpWrapperClass* wrapper = man->current_wrapper();
        if (wrapper && static_cast<const Collideable*>(wrapper) == model) return man;
    }
    return nullptr;
}

void SetBattleSelection(soldier* selected)
{
    if (wiredPicking) wiredPicking->SetSelectedSoldier(selected);
}

void WireBattleScreen(InputClass& input, DirectInputClass& direct, InputControllerClass& picking,
                      OrderControllerClass& orders, OrderGraphicsManager& graphics, SoundEffectPlayer* sounds)
{
    wiredPicking = &picking;
    BattlePickLinks pick;
    pick.paused = [] { return HB_Net::GetNetManager() && HB_Net::GetNetManager()->paused; };
    pick.screenId = [] { return CurrentScreenId; };
    pick.leftPresses = [&direct] { return direct.CountButtonPresses(0); };
    pick.mousePosition = [&direct](std::int32_t& x, std::int32_t& y) { direct.GetMousePosition(x, y); };
    pick.pixelRay = &BattleCameraRay;
    pick.findAgainstLine = &BattleHits;
    pick.localSide = &LocalSide;
    pick.selectSoldier = [](std::int32_t slot) { TheInGameScreen().SelectSoldier(slot); };
    pick.selectionChanged = [](soldier* s) { TheOrdersMenu().unit = s; };
    picking.SetPickLinks(pick);
    SetSoldierModelLookup(&SoldierOfModel);

    OrderControllerLinks links;
    LinkOrdersToTurnEngine(links);
    links.mousePosition = [&direct](std::int32_t& x, std::int32_t& y) { direct.GetMousePosition(x, y); };
    links.buttonWentDown = [&input](int b)
    {
        const MouseState* mouse = input.Mouse();
        return mouse && b >= 0 && b < 2 && mouse->buttons[static_cast<std::size_t>(b)].wentDown != 0;
    };
    links.keyHeld = [&direct](int k)
    { return k >= 0 && k < 256 && (direct.keyState[static_cast<std::size_t>(k)] & 0x80) != 0; };
    links.keyWentDown = [&input](int k)
    {
        const KeyboardState* keys = input.Keyboard();
        return keys && k >= 0 && k < 256 && keys->keys[static_cast<std::size_t>(k)].wentDown;
    };
    links.pixelRay = &BattleCameraRay;
    links.findAgainstLine = &BattleHits;
    links.orderLevel = [] { return current_scenario ? current_scenario->selection_level : 2; };
    links.playerSide = [](std::int32_t player)
    { return SAI::current_player_manager ? SAI::current_player_manager->GetPlayerSide(player) : 0; };
    links.onBattleScreen = [] { return CurrentScreenId == 12; };
    links.modelPosition = [](const soldier& s) { return kit::V3{s.position.x, s.position.y, s.position.z}; };
    links.selectedSoldier = [&picking]() -> const soldier* { return picking.GetSelectedSoldier(); };
    links.playSpeech = [sounds](std::int32_t spoken, std::int32_t side)
    {
        if (!sounds) return;
        float p[3];
        BattleCamera.GetPosition(p);
        sounds->PlaySpeech(spoken, side, p[0], p[1], p[2]);
    };
    links.inOwnTerritory = [](const kit::V3& p) { return SAI::MapManager().IsInOwnTerritory(p.x, p.y, p.z); };
    // Leaving a move mode takes the unit out of the camera's focus and turns focus off.
    links.releaseCameraFocus = [](const soldier& unit)
    {
        if (ClumpWrapperClass* model = unit.current_wrapper()) BattleCamera.RemoveFocus(model);
        BattleCamera.SetFocusMode(false);
    };
    // Soldier and team level act on the battle at once, as those levels do.
    links.fireAt = [](soldier& unit, int level, const kit::V3& p)
    {
        const world_point point{p.x, p.y, p.z};
        if (level == 0)
            unit.fire_at_location(point, false, false);
        else if (team* t = get_team(unit.team_slot))
            t->attack(point, nullptr);
    };
    links.deployAt = [](soldier& unit, int level, const kit::V3& p)
    {
        const world_point point{p.x, p.y, p.z};
        if (level == 0)
            unit.place_at(point, false);
        else if (team* t = get_team(unit.team_slot))
        {
            t->destination = point;
            t->deploy_members();
        }
    };
    links.setRouteEntry = [](soldier& unit, int, int index, const kit::V3& p, int kind)
    {
        if (index < 0 || index >= kRouteWaypoints) return;
        const route_waypoint entry{{p.x, p.y, p.z}, kind, 0, 0};
        unit.path[index] = entry;
        if (team* t = get_team(unit.team_slot)) t->route[index] = entry;
        if (full_group* g = get_group(unit.group_slot)) g->route[index] = entry;
    };
    links.startRoute = [](soldier& unit, int level, int count, int moveKind)
    {
        if (count < 1 || count > kRouteWaypoints) return;
        team* t = get_team(unit.team_slot);
        full_group* g = get_group(unit.group_slot);
        if (t) t->route_count = count;
        if (g) g->route_count = count;
        if (level == 0)
        {
            unit.move_to_cover(unit.path[0].point, moveKind, 100, 0);
            unit.path_count = count;
        }
        else if (t)
        {
            t->pass_route_to_members();
            t->destination = t->route[0].point;
            t->move_to_destination(moveKind, 0);
        }
    };
    orders.SetLinks(links);

    FireLineQuery fire;
    fire.trace = [](const soldier* owner, const kit::V3& s, const kit::V3& e,
                    const std::array<std::int32_t, 4>& th, std::array<float, 4>& t)
    {
        const terrain_grid* grid = battle_terrain_grid();
        if (!grid) return true;
        return trace_line_of_sight(*grid, {s.x, s.y, s.z}, {e.x, e.y, e.z}, owner ? owner->stance : 2, 2, t,
                                   th);
    };
    fire.supportWeapon = [](const soldier* owner, float& range, float& greatest)
    {
        const team* t = owner ? get_team(owner->team_slot) : nullptr;
        std::int32_t least = 0, most = 0;
        if (!t || !t->find_support_weapon(least, most)) return false;
        range = static_cast<float>(least);
        greatest = static_cast<float>(most);
        return true;
    };
    graphics.SetFireLineQuery(fire);

    BattleScreenLinks screen;
    screen.orders = &orders;
    screen.selectedSoldier = [&picking] { return picking.GetSelectedSoldier(); };
    screen.setSelectedSoldier = [&picking](soldier* s) { picking.SetSelectedSoldier(s); };
    screen.cameraPose = [](float(&p)[3], float& yaw)
    {
        if (!BattleCamera.GetRwCamera()) return false;
        BattleCamera.GetPosition(p);
        float angles[3];
        BattleCamera.GetAngles(angles);
        yaw = angles[0];
        return true;
    };
    // A jump ends the follow, as a camera key does: else the next tick pulls the camera back.
    screen.placeCamera = [](float x, float y, float z)
    {
        BattleCamera.SetFollowing(false);
        BattleCamera.SetPosition(x, y, z);
    };
    // The soldier tick moves the camera behind the followed soldier.
    screen.followSoldier = [](soldier& s) { BattleCamera.SetFollowTarget(s.slot, s.group_slot); };
    // The group's state 0-5 (morale: 0 normal order, 4 surrendered).
    screen.groupActionState = [](const full_group& g) { return g.orders.morale.state; };
    screen.groundHeight = &GroundHeight;
    screen.worldExtent = [](float& w, float& d)
    {
        const terrain_grid* grid = battle_terrain_grid();
        w = grid ? static_cast<float>(grid->width()) * 2.5f : 0.0f;
        d = grid ? static_cast<float>(grid->depth()) * 2.5f : 0.0f;
    };
    screen.endBattleResults = []
    {
        if (SAI::current_player_manager) SAI::current_player_manager->EndBattle();
    };
    screen.sound = [](const char* kind, const std::string& file)
    {
        const std::string_view k(kind);
        if (k == "2d") play_2d_sound(file);
        if (k == "music") play_music(file);
        if (k == "stop") stop_music();
    };
    // The battle's own world: the screen may load before the view has caught up with it.
    screen.worldName = []
    {
        std::string name;
        StripExtension(battle_level_path(), name);
        return name;
    };
    SetBattleScreenLinks(screen);
    // The turn engine's fade-in event reaches the battle screen through the program's sink.
    SetBattleScreenCalls({[] { return TheInGameScreen().loaded; }, [] { TheInGameScreen().StartFadeIn(); }});
}

void UnwireBattleScreen(InputControllerClass* picking, OrderControllerClass* orders,
                        OrderGraphicsManager* graphics)
{
    SetBattleScreenCalls({});
    SetSoldierModelLookup({});
    SetBattleScreenLinks({});
    if (orders) orders->SetLinks({});
    if (graphics) graphics->SetFireLineQuery({});
    if (picking)
    {
        picking->SetSelectedSoldier(nullptr);
        picking->SetPickLinks({});
    }
    wiredPicking = nullptr;
}
