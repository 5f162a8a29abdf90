#include "scenario/group_dispatch.h"

#include "Net/orders.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"

bool execute_group_order(HB_Util::RefPtr<HB_Net::Order> order)
{
    scenario* battle = current_scenario.Get();
    if (!order || !battle || battle->ended) return false;
    const HB_Util::ClassDescriptor* c = order->GetClass();
    if (c == &HB_Net::OrderSupport::ClassInfo)
    {
        if (!battle->started) return true;
        const auto& support = static_cast<const HB_Net::OrderSupport&>(*order);
        switch (support.kind)
        {
            case HB_Net::SUPPORT_ARTILLERY:
                return battle->order_artillery(support);
            case HB_Net::SUPPORT_AIR:
                return battle->order_air_support(support);
            case HB_Net::SUPPORT_NAVAL:
                return battle->order_naval_support(support);
            default:
                return false;
        }
    }
    full_group* group = get_group(order->group);
    if (!group) return false;
    if (c == &HB_Net::OrderMove::ClassInfo)
        return group->order_move(static_cast<const HB_Net::OrderMove&>(*order));
    if (c == &HB_Net::OrderDefend::ClassInfo)
        return group->order_defend(static_cast<const HB_Net::OrderDefend&>(*order));
    if (c == &HB_Net::OrderAttackGroup::ClassInfo)
        return group->order_attack_group(static_cast<const HB_Net::OrderAttackGroup&>(*order));
    if (c == &HB_Net::OrderAttackLocation::ClassInfo)
        return group->order_attack_location(static_cast<const HB_Net::OrderAttackLocation&>(*order));
    return false;
}

bool full_group::order_move(const HB_Net::OrderMove& /*order*/)
{
    return false;
}

bool full_group::order_defend(const HB_Net::OrderDefend& /*order*/)
{
    return false;
}

bool full_group::order_attack_group(const HB_Net::OrderAttackGroup& /*order*/)
{
    return false;
}

bool full_group::order_attack_location(const HB_Net::OrderAttackLocation& /*order*/)
{
    return false;
}
