/*
 * Fills the order controller's link table on the turn engine's side. MakeOrderMessageBuilder
 * supplies lambdas that turn plain order values into new HB_Net messages, copy them, mark them as
 * chained and read their class back. LinkOrdersToTurnEngine puts that builder into the links and
 * adds the callbacks that reach the engine. The callbacks hold no engine pointer but ask
 * GetNetManager at every call, so the links can be filled before an engine exists.
 */
#include "battle_ui/order_events.h"

#include "Net/net_manager.h"
#include "Net/orders.h"

OrderEventBuilder MakeOrderMessageBuilder()
{
    using namespace HB_Net;
    OrderEventBuilder b;
    b.move = [](std::int32_t player, std::int32_t group, std::int32_t kind, const kit::V3& p) -> Event*
    { return new OrderMove(player, group, kind, false, p.x, p.y, p.z); };
    b.attackLocation = [](std::int32_t player, std::int32_t group, std::int32_t kind,
                          const kit::V3& p) -> Event*
    { return new OrderAttackLocation(player, group, kind, false, p.x, p.y, p.z); };
    // OrderDefend takes no kind, so the argument is dropped here and describe reports kind 0 for
    // such a message.
    b.defend = [](std::int32_t player, std::int32_t group, std::int32_t, const kit::V3& p) -> Event*
    { return new OrderDefend(player, group, false, p.x, p.y, p.z); };
    b.attackGroup = [](std::int32_t player, std::int32_t group, std::int32_t kind,
                       std::int32_t target) -> Event*
    { return new OrderAttackGroup(player, group, kind, false, target); };
    b.support = [](std::int32_t player, std::int32_t kind, const kit::V3& p) -> Event*
    { return new OrderSupport(player, kind, false, p.x, p.y, p.z); };
    // The concrete class has to be found first, because a copy made through Event itself would
    // slice off the derived fields. An event that is none of the five order classes gives null, so
    // the caller must check the result.
    b.copy = [](const Event& e) -> Event*
    {
        if (auto* m = dynamic_cast<const OrderMove*>(&e)) return new OrderMove(*m);
        if (auto* g = dynamic_cast<const OrderAttackGroup*>(&e)) return new OrderAttackGroup(*g);
        if (auto* l = dynamic_cast<const OrderAttackLocation*>(&e)) return new OrderAttackLocation(*l);
        if (auto* d = dynamic_cast<const OrderDefend*>(&e)) return new OrderDefend(*d);
        if (auto* s = dynamic_cast<const OrderSupport*>(&e)) return new OrderSupport(*s);
        return nullptr;
    };
    b.setChained = [](Event& e, std::int32_t chained)
    {
        // Any nonzero value is stored as 1; an event for which AsOrder gives null stays as it was.
        if (Order* o = AsOrder(e)) o->chained = chained ? 1 : 0;
    };
    b.describe = [](const Event& e, std::int32_t& kind)
    {
        // Cleared first because the Defend and Other answers set no kind of their own.
        kind = 0;
        if (auto* m = dynamic_cast<const OrderMove*>(&e))
        {
            kind = m->mode;
            return OrderEventClass::Move;
        }
        if (auto* g = dynamic_cast<const OrderAttackGroup*>(&e))
        {
            kind = g->mode;
            return OrderEventClass::AttackGroup;
        }
        if (auto* l = dynamic_cast<const OrderAttackLocation*>(&e))
        {
            kind = l->mode;
            return OrderEventClass::AttackLocation;
        }
        if (dynamic_cast<const OrderDefend*>(&e)) return OrderEventClass::Defend;
        if (auto* s = dynamic_cast<const OrderSupport*>(&e))
        {
            kind = s->kind;
            return OrderEventClass::Support;
        }
        return OrderEventClass::Other;
    };
    return b;
}

void LinkOrdersToTurnEngine(OrderControllerLinks& links)
{
    using namespace HB_Net;
    links.events = MakeOrderMessageBuilder();
    links.phase = []
    {
        const NetManager* engine = GetNetManager();
        return engine ? engine->currentPhase : kPhaseBattle;
    };
    links.frameEnd = []
    {
        const NetManager* engine = GetNetManager();
        return engine ? engine->frameEnd : std::int64_t{0};
    };
    links.localPlayer = []
    {
        const NetManager* engine = GetNetManager();
        return engine ? engine->Link().GetLocalPlayerIndex() : 0;
    };
    links.enqueue = [](Event& e)
    {
        if (NetManager* engine = GetNetManager()) engine->Enqueue(&e);
    };
    links.addReplay = [](Event& e)
    {
        if (NetManager* engine = GetNetManager()) engine->replay.Add(&e);
    };
}
