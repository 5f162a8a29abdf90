#include "sai/ai_order.h"

namespace SAI
{

namespace
{
AIOrderSink orderSink = nullptr;

AIOrder Make(AIOrder::Kind kind, int player, int group, int mode, const float (&p)[3])
{
    AIOrder o;
    o.kind = kind;
    o.player = player;
    o.group = group;
    o.mode = mode;
    for (int i = 0; i < 3; ++i) o.point[i] = p[i];
    return o;
}
}  // namespace

AIOrder AIOrder::Move(int player, int group, int mode, const float (&p)[3])
{
    return Make(kMove, player, group, mode, p);
}

AIOrder AIOrder::Defend(int player, int group, const float (&p)[3])
{
    return Make(kDefend, player, group, 0, p);
}

AIOrder AIOrder::AttackGroup(int player, int group, int target)
{
    const float none[3] = {0.0f, 0.0f, 0.0f};
    AIOrder o = Make(kAttackGroup, player, group, 0, none);
    o.targetGroup = target;
    return o;
}

AIOrder AIOrder::AttackLocation(int player, int group, const float (&p)[3])
{
    return Make(kAttackLocation, player, group, 0, p);
}

AIOrder AIOrder::Support(int player, int kind, const float (&p)[3])
{
    return Make(kSupport, player, -1, kind, p);
}

AIOrderSink SetAIOrderSink(AIOrderSink sink)
{
    const AIOrderSink previous = orderSink;
    orderSink = sink;
    return previous;
}

void SendAIOrder(const AIOrder& order)
{
    if (orderSink)
        orderSink(order);
    else
        SendAIOrderToTurnEngine(order);
}

}  // namespace SAI
