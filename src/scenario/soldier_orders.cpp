// A soldier's intake of the orders its group hands down.
#include "scenario/soldier.h"

namespace
{
bool append_after_move(const AIGroupOrderList& list, bool append)
{
    return append && list.last_is_move();
}
}  // namespace

bool soldier::add_relative_move_order(bool append, std::int32_t orderKind, std::int32_t value,
                                      const world_point& /*target*/, const world_point& offset)
{
    // Every man moves by the group's offset, so the group keeps its formation.
    if (append_after_move(orders, append))
        return orders.add_move(true, orderKind, value, orders.order_at(orders.count - 1).point_a + offset);
    return orders.add_move(false, orderKind, value, position + offset);
}

bool soldier::add_defend_order(bool append, std::int32_t orderKind, std::int32_t value, std::int32_t facing,
                               std::int32_t range, std::int32_t arc)
{
    return orders.add_defend(append_after_move(orders, append), orderKind, value, facing, range, arc);
}

bool soldier::add_fire_location_order(bool append, std::int32_t orderKind, std::int32_t value,
                                      const world_point& point)
{
    return orders.add_fire_location(append_after_move(orders, append), orderKind, value, point);
}

bool soldier::add_fire_group_order(bool append, std::int32_t orderKind, std::int32_t value,
                                   std::int32_t targetGroup)
{
    return orders.add_fire_group(append_after_move(orders, append), orderKind, value, targetGroup);
}
