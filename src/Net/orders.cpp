#include "Net/orders.h"

#include <cmath>
#include <string>

#include "Net/net_manager.h"
#include "Net/net_session.h"
#include "platform/sys/diag.h"
#include "sai/map_manager.h"
#include "sai/player_manager.h"
#include "sai/sector_map.h"
#include "scenario/full_group.h"
#include "scenario/group_dispatch.h"
#include "scenario/scenario.h"
#include "util/grid_bounds.h"

namespace HB_Net
{

const HB_Util::ClassDescriptor Order::ClassInfo{&Event::ClassInfo, "Order"};
const HB_Util::ClassDescriptor OrderMove::ClassInfo{&Order::ClassInfo, "OrderMove"};
const HB_Util::ClassDescriptor OrderAttackGroup::ClassInfo{&Order::ClassInfo, "OrderAttackGroup"};
const HB_Util::ClassDescriptor OrderAttackLocation::ClassInfo{&Order::ClassInfo, "OrderAttackLocation"};
const HB_Util::ClassDescriptor OrderDefend::ClassInfo{&Order::ClassInfo, "OrderDefend"};
const HB_Util::ClassDescriptor OrderSupport::ClassInfo{&Order::ClassInfo, "OrderSupport"};

Order::~Order() = default;

namespace
{
bool WellFormed(const Event& event, const char*& why);
const char* WhyNotOwned(const Order& order);
}  // namespace

std::int64_t Order::StampTurn(std::int32_t orderPhase)
{
    const NetManager* engine = GetNetManager();
    return engine && engine->currentPhase == orderPhase ? engine->frameEnd : 0;
}

void Order::Execute()
{
    // The dispatcher checks what it reads; a forged order goes no further, and
    // an order acts only for the player it names, whoever carried it here.
    const char* why = nullptr;
    if (!WellFormed(*this, why) || (why = WhyNotOwned(*this)) != nullptr)
    {
        sys::DebugOut(std::string("Order::Execute() - dropped ") + GetClass()->name + ": " + why + "\n");
        return;
    }
    HB_Util::RefPtr<Order> self(this);
    execute_group_order(self);
}

OrderMove::OrderMove(std::int32_t player, std::int32_t groupSlot, std::int32_t moveMode, bool isChained,
                     float x, float y, float z)
    : OrderOf(moveMode == MOVE_DEPLOY ? kPhaseDeployment : kPhaseBattle, 0, player, groupSlot, isChained),
      mode(moveMode),
      point{x, y, z}
{
    turn = StampTurn(phase);
}

OrderAttackGroup::OrderAttackGroup(std::int32_t player, std::int32_t groupSlot, std::int32_t fireMode,
                                   bool isChained, std::int32_t targetGroup)
    : OrderOf(kPhaseBattle, StampTurn(kPhaseBattle), player, groupSlot, isChained),
      mode(fireMode),
      target(targetGroup)
{
}

OrderAttackLocation::OrderAttackLocation(std::int32_t player, std::int32_t groupSlot, std::int32_t fireMode,
                                         bool isChained, float x, float y, float z)
    : OrderOf(kPhaseBattle, StampTurn(kPhaseBattle), player, groupSlot, isChained),
      mode(fireMode),
      point{x, y, z}
{
}

OrderDefend::OrderDefend(std::int32_t player, std::int32_t groupSlot, bool isChained, float x, float y,
                         float z)
    : OrderOf(kPhaseBattle, StampTurn(kPhaseBattle), player, groupSlot, isChained), facing{x, y, z}
{
}

OrderSupport::OrderSupport(std::int32_t player, std::int32_t supportKind, bool isChained, float x, float y,
                           float z)
    : OrderOf(kPhaseBattle, StampTurn(kPhaseBattle), player, -1, isChained), kind(supportKind), point{x, y, z}
{
}

const Order* AsOrder(const Event& event)
{
    const HB_Util::ClassDescriptor* c = event.GetClass();
    const bool order = c == &OrderMove::ClassInfo || c == &OrderAttackGroup::ClassInfo ||
                       c == &OrderAttackLocation::ClassInfo || c == &OrderDefend::ClassInfo ||
                       c == &OrderSupport::ClassInfo;
    return order ? static_cast<const Order*>(&event) : nullptr;
}

Order* AsOrder(Event& event)
{
    return const_cast<Order*>(AsOrder(static_cast<const Event&>(event)));
}

namespace
{
// Heights have no field bound; this keeps them from reaching float-to-int casts.
constexpr float kHeightLimit = 100000.0f;

// Finite and on the battlefield (x across, z along; y only finite and bounded).
bool OnField(const float (&p)[3])
{
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
    if (std::fabs(p[1]) > kHeightLimit) return false;
    const TerrainGridBoundsClass& b = TerrainGridBounds;
    return p[0] >= b.originX && p[0] <= b.originX + b.worldWidth && p[2] >= b.originZ &&
           p[2] <= b.originZ + b.worldDepth;
}

bool FiniteFacing(const float (&p)[3])
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) &&
           std::fabs(p[0]) <= kHeightLimit && std::fabs(p[1]) <= kHeightLimit &&
           std::fabs(p[2]) <= kHeightLimit;
}

// A deploy move must end in the deploying side's own territory (when the map knows one).
bool InTerritoryOf(int side, const float (&p)[3])
{
    const SAI::COwnershipMap* map =
        SAI::current_map_manager ? SAI::current_map_manager->GetCurrentMap() : nullptr;
    if (!map || map->sectors.empty()) return true;
    const int index = map->WorldToIndex(p[0], p[2]);
    if (index < 0 || index >= static_cast<int>(map->sectors.size())) return false;
    const SAI::SectorCell& cell = map->sectors[static_cast<std::size_t>(index)];
    for (const SAI::SectorCell& own : map->GetSectorsOfSide(side))
        if (own.X == cell.X && own.Y == cell.Y) return true;
    return false;
}

const char* WhyWrong(const Order& order)
{
    if (order.chained > 1) return "chained flag";
    const HB_Util::ClassDescriptor* c = order.GetClass();
    if (c == &OrderSupport::ClassInfo)
    {
        const auto& o = static_cast<const OrderSupport&>(order);
        if (o.group != -1) return "support group";
        if (o.kind < SUPPORT_ARTILLERY || o.kind > SUPPORT_NAVAL) return "support kind";
        if (!OnField(o.point)) return "point";
        return nullptr;
    }
    const full_group* group = get_group(order.group);
    if (!group) return "group slot";
    if (c == &OrderMove::ClassInfo)
    {
        const auto& o = static_cast<const OrderMove&>(order);
        if (o.mode < MOVE_ASSAULT || o.mode > MOVE_DEPLOY) return "move mode";
        if (!OnField(o.point)) return "point";
    }
    else if (c == &OrderAttackGroup::ClassInfo)
    {
        const auto& o = static_cast<const OrderAttackGroup&>(order);
        if (o.mode != FIRE_SHOOT && o.mode != FIRE_SMOKE) return "fire mode";
        const full_group* target = get_group(o.target);
        if (!target || target->side == group->side) return "target group";
    }
    else if (c == &OrderAttackLocation::ClassInfo)
    {
        const auto& o = static_cast<const OrderAttackLocation&>(order);
        if (o.mode != FIRE_SHOOT && o.mode != FIRE_SMOKE) return "fire mode";
        if (!OnField(o.point)) return "point";
    }
    else if (c == &OrderDefend::ClassInfo)
    {
        if (!FiniteFacing(static_cast<const OrderDefend&>(order).facing)) return "facing point";
    }
    else
    {
        return "class";
    }
    return nullptr;
}

// Whose order it is: the player it names must be in the roster, a group order
// must be for a group of that player's side, and a deploy move must end in
// that side's territory. The same on every machine, from every source.
const char* WhyNotOwned(const Order& order)
{
    const SAI::CPlayerManager* roster = SAI::current_player_manager;
    const int player = order.playerIndex;
    if (!roster || player < 0 || player >= roster->GetPlayerCount()) return "player index";
    if (order.GetClass() == &OrderSupport::ClassInfo) return nullptr;
    const int side = roster->GetPlayerSide(player);
    const full_group* group = get_group(order.group);
    if (!group || side < 0 || group->side != side) return "another player's group";
    if (order.GetClass() == &OrderMove::ClassInfo)
    {
        const auto& move = static_cast<const OrderMove&>(order);
        if (move.mode == MOVE_DEPLOY && !InTerritoryOf(side, move.point))
            return "deployment outside its territory";
    }
    return nullptr;
}

bool WellFormed(const Event& event, const char*& why)
{
    const Order* order = AsOrder(event);
    if (!order)
    {
        why = "class";
        return false;
    }
    if (!current_scenario)
    {
        why = "no battle";
        return false;
    }
    why = WhyWrong(*order);
    return why == nullptr;
}
}  // namespace

bool IsOrderWellFormed(const Event& event)
{
    const char* why = nullptr;
    return WellFormed(event, why);
}

bool IsClientOrderAcceptable(Event& event)
{
    const char* why = nullptr;
    bool ok = WellFormed(event, why);
    if (ok && event.playerIndex != 1)
    {
        why = "player index";
        ok = false;
    }
    if (ok && (why = WhyNotOwned(*AsOrder(event))) != nullptr) ok = false;
    if (!ok)
        sys::DebugOut(std::string("IsClientOrderAcceptable() - dropped ") + event.GetClass()->name + ": " +
                      why + "\n");
    return ok;
}

void InstallClientOrderCheck()
{
    SetClientOrderCheck(&IsClientOrderAcceptable);
}

}  // namespace HB_Net
