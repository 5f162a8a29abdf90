// The computer's orders leave as the turn engine's order messages, exactly
// like a human player's, and are kept in the replay list.
#include "Net/net_manager.h"
#include "Net/orders.h"
#include "sai/ai_order.h"

namespace SAI
{

namespace
{
HB_Util::RefPtr<HB_Net::Event> MakeMessage(const AIOrder& o)
{
    const bool chained = o.chained != 0;
    switch (o.kind)
    {
        case AIOrder::kMove:
            return HB_Util::RefPtr<HB_Net::Event>(new HB_Net::OrderMove(o.player, o.group, o.mode, chained,
                                                                        o.point[0], o.point[1], o.point[2]));
        case AIOrder::kAttackGroup:
            return HB_Util::RefPtr<HB_Net::Event>(
                new HB_Net::OrderAttackGroup(o.player, o.group, o.mode, chained, o.targetGroup));
        case AIOrder::kAttackLocation:
            return HB_Util::RefPtr<HB_Net::Event>(new HB_Net::OrderAttackLocation(
                o.player, o.group, o.mode, chained, o.point[0], o.point[1], o.point[2]));
        case AIOrder::kDefend:
            return HB_Util::RefPtr<HB_Net::Event>(
                new HB_Net::OrderDefend(o.player, o.group, chained, o.point[0], o.point[1], o.point[2]));
        case AIOrder::kSupport:
            return HB_Util::RefPtr<HB_Net::Event>(
                new HB_Net::OrderSupport(o.player, o.mode, chained, o.point[0], o.point[1], o.point[2]));
        default:
            return {};
    }
}
}  // namespace

void SendAIOrderToTurnEngine(const AIOrder& order)
{
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    // A replay runs the computer's recorded orders; new ones would run twice.
    if (!engine || engine->Replaying()) return;
    // Both machines plan for both players (the plans feed the shared state);
    // each sends only its own player's orders, or the other's groups get every
    // order twice.
    if (engine->Link().IsNetworkGame() && order.player != engine->Link().GetLocalPlayerIndex()) return;
    HB_Util::RefPtr<HB_Net::Event> message = MakeMessage(order);
    if (!message.Get()) return;
    // A deploy move keeps the stamp its constructor gave (0 outside the
    // deployment); every other order runs at the current frame's end.
    if (!IsDeploymentOrder(order)) message->turn = engine->frameEnd;
    engine->Enqueue(message.Get());
    engine->replay.Add(message.Get());
}

}  // namespace SAI
