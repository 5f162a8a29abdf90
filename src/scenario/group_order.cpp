#include "scenario/group_order.h"

#include "scenario/scenario.h"

void AIGroupOrder::clear()
{
    valid = false;
    kind = value = -1;
    reserved[0] = reserved[1] = -1;
    point_a = point_b = world_point{-1.0f, -1.0f, -1.0f};
    facing = range = arc = target_group = -1;
}

bool AIGroupOrder::set_move(std::int32_t k, std::int32_t v, const world_point& point)
{
    clear();
    if (k < ORDER_ASSAULT || k > ORDER_CAUTION) return false;
    kind = k;
    value = v;
    point_a = point_b = point;
    valid = true;
    return true;
}

bool AIGroupOrder::set_fire_location(std::int32_t k, std::int32_t v, const world_point& point)
{
    clear();
    if (k != ORDER_SMOKE && k != ORDER_FIRE_LOCATION) return false;
    kind = k;
    value = v;
    point_a = point_b = point;
    valid = true;
    return true;
}

bool AIGroupOrder::set_fire_group(std::int32_t k, std::int32_t v, std::int32_t group)
{
    clear();
    if (k != ORDER_SMOKE && k != ORDER_FIRE_GROUP) return false;
    kind = k;
    value = v;
    target_group = group;
    valid = true;
    return true;
}

bool AIGroupOrder::set_defend(std::int32_t k, std::int32_t v, std::int32_t f, std::int32_t r, std::int32_t a)
{
    clear();
    if (k != ORDER_DEFEND) return false;
    kind = k;
    value = v;
    facing = f;
    range = r;
    arc = a;
    valid = true;
    return true;
}

AIGroupOrderList::AIGroupOrderList()
{
    morale.timer.Start();
}

template <class SetUp>
bool AIGroupOrderList::add(bool append, SetUp setUp)
{
    if (!append)
    {
        for (AIGroupOrder& o : orders)
        {
            if (o.valid) o.clear();
        }
        count = 0;
        current = -1;
    }
    else if (count >= kMaxOrders)
    {
        return false;
    }
    const bool stored = setUp(orders[count]);
    if (stored) ++count;
    current = 0;
    return stored;
}

bool AIGroupOrderList::add_move(bool append, std::int32_t kind, std::int32_t value, const world_point& point)
{
    return add(append, [&](AIGroupOrder& o) { return o.set_move(kind, value, point); });
}

bool AIGroupOrderList::add_fire_location(bool append, std::int32_t kind, std::int32_t value,
                                         const world_point& point)
{
    return add(append, [&](AIGroupOrder& o) { return o.set_fire_location(kind, value, point); });
}

bool AIGroupOrderList::add_fire_group(bool append, std::int32_t kind, std::int32_t value, std::int32_t group)
{
    return add(append, [&](AIGroupOrder& o) { return o.set_fire_group(kind, value, group); });
}

bool AIGroupOrderList::add_defend(bool append, std::int32_t kind, std::int32_t value, std::int32_t facing,
                                  std::int32_t range, std::int32_t arc)
{
    return add(append, [&](AIGroupOrder& o) { return o.set_defend(kind, value, facing, range, arc); });
}

void AIGroupOrderList::reset()
{
    for (AIGroupOrder& o : orders) o.clear();
    immediate.clear();
    count = 0;
    current = -1;
    state_changed = done = repeat = false;
    queue_mode = true;
}

void AIGroupOrderList::clear_queue()
{
    for (AIGroupOrder& o : orders) o.clear();
    count = 0;
    current = -1;
}

AIGroupOrder AIGroupOrderList::order_at(int index) const
{
    if (index >= 0 && index < count) return orders[index];
    return orders[0];
}

bool AIGroupOrderList::is_valid(int index) const
{
    return index >= 0 && index < count && orders[index].valid;
}

bool AIGroupOrderList::is_move(int index) const
{
    return is_valid(index) && orders[index].is_move();
}

std::int32_t AIGroupOrderList::kind_at(int index) const
{
    return is_valid(index) ? orders[index].kind : ORDER_DEFEND;
}

std::int32_t AIGroupOrderList::immediate_kind() const
{
    return immediate.valid ? immediate.kind : ORDER_DEFEND;
}

bool AIGroupOrderList::morale_transition_allowed(std::int32_t from, std::int32_t to)
{
    // Rows: from 0-5; bit n set when state n may follow.
    static constexpr std::uint8_t kAllowed[6] = {
        0b111110,  // 0 -> 1-5
        0b111101,  // 1 -> 0, 2-5
        0b100011,  // 2 -> 0, 1, 5
        0b110000,  // 3 -> 4, 5
        0b100000,  // 4 -> 5
        0b000000,  // 5 -> none
    };
    if (from < 0 || from > 5 || to < 0 || to > 5) return false;
    return (kAllowed[from] >> to) & 1;
}

bool AIGroupOrderList::morale_transition_allowed(std::int32_t new_state) const
{
    return morale_transition_allowed(morale.state, new_state);
}

bool AIGroupOrderList::morale_target_valid() const
{
    return current_scenario && morale.target_group >= 0 &&
           morale.target_group < current_scenario->group_count;
}

full_group* AIGroupOrderList::morale_target() const
{
    return get_group(morale.target_group);
}
