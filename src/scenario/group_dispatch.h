#pragma once
// The road from an order message to a group: execute_group_order runs when
// the message's frame runs (on both machines at the same turn) and turns it
// into a queued order of the group, its teams and its fit soldiers, or into a
// support-fire mission.
//
// Every refusal leaves the battle unchanged and answers false; the caller
// (Order::Execute) ignores the result.

#include "scenario/world_point.h"
#include "util/object.h"

namespace HB_Net
{
class Order;
}

// False once the battle has ended, for a group slot that holds no group, for
// a class other than the five orders, and whenever the group's handler refuses.
bool execute_group_order(HB_Util::RefPtr<HB_Net::Order> order);

// The point with x, y, z clamped into the terrain grid (unchanged without one).
world_point clamp_to_battlefield(const world_point& point);
