// A soldier's intake of the orders its group hands down.
#include "scenario/cover_schedule.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "scenario/team.h"

namespace
{
// An order extends the list only when the caller asked to append and the last listed order is a
// move; in every other case the intake methods pass false on.
bool append_after_move(const AIGroupOrderList& list, bool append)
{
    return append && list.last_is_move();
}
}  // namespace

// Appended offsets chain from the last move's point_a, others start at the man's position. With
// point_a.x at 15, an appended offset of 3 gives 18; a man standing at x 10 without append gets
// 13.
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

// The point goes on unchanged, unlike the per-man offset of a relative move.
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

// The team's answer doubles as the action to queue. A man without a team gets -1, which queues
// nothing.
int soldier::notify_team(int code)
{
    team* t = get_team(team_slot);
    const int result = t ? t->notify_group(this, code) : -1;
    if (result != -1) queue_action(result, -1, 0, 0);
    return result;
}

void soldier::next_waypoint(int mode)
{
    if (mode == 0)
    {
        // With path_count at 3, three calls send the man to points 0, 1 and 2; the fourth falls
        // through and closes the route.
        if (path_index >= 0 && path_index < path_count && path_index < kRouteWaypoints)
        {
            const route_waypoint& w = path[path_index];
            const cover_read_reason why("a man's next waypoint");
            move_to_cover(w.point, posture_for_move(w.move_kind), 1, 0);
            ++path_index;
            return;
        }
        path_index = path_count = 0;
        // Action 23 ends here with the route cleared, but the order stays open and the team hears
        // nothing.
        if (action == 23) return;
        if (close_assault[0])
        {
            // Only while the target is still within reach: a forced chase
            // would follow a fleeing man across the map.
            if (fire.engaged && close_to_melee(false)) return;
            for (bool& f : close_assault) f = false;
        }
        else if (fire.target_slot >= 0)
        {
            // Runs while fire.target_slot still names the target, before reset_target.
            release_fired_on();
            fire.reset_target();
            fired_on_count = 0;
            last_attacker = nullptr;
            fire.target_point.y = -1.0f;
        }
        else if (idle.idle_kind == 2)
        {
            queue_action(1, -1, 0, 0);
        }
        else
        {
            terrain_stance_check();
        }
        const full_group* g = get_group(group_slot);
        // A pending arrival or a repeating group order must not be marked done or reported.
        if (pending_arrival || (g && g->orders.repeat)) return;
        orders.done = true;
        notify_team(0);
    }
    else if (mode == 1)
    {
        orders.done = true;
        notify_team(9);
    }
}
