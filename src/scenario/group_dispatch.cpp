/*
 * Turns order messages into queued orders for a group, its teams and its fit soldiers, and puts
 * the current order in force. execute_group_order picks a handler by message class; the handler
 * checks the mode, fixes the points, adds the order to the group's list and then to the members'
 * lists, and finish_order decides whether it starts at once. start_current_order halts the men,
 * then moves, turns or fires them from the group's own current order. The lists run in parallel,
 * so queue_mode and done are written to group, teams and fit soldiers together.
 */
#include "scenario/group_dispatch.h"

#include <cmath>
#include <vector>

#include "Net/net_manager.h"
#include "Net/orders.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_world.h"
#include "scenario/cover_schedule.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "sim/terrain_grid.h"
#include "util/grid_bounds.h"

namespace
{
// Index into a soldier's list_next for the chain that links the men of one group.
constexpr int kGroupLink = 5;

// Defenders spread their facings so a group watches a fan, not a line.
constexpr std::int32_t kDefendOffsets[12] = {0, -45, 45, -15, 15, -60, 60, 0, -30, 30, -15, 15};

// Stamp put on each new order: the low 32 bits of the network turn, or 0 when there is no network
// manager.
std::int32_t current_turn()
{
    const HB_Net::NetManager* engine = HB_Net::GetNetManager();
    return engine ? static_cast<std::int32_t>(engine->turn & 0xFFFFFFFF) : 0;
}

bool battle_started()
{
    return current_scenario && current_scenario->started;
}

// The next link is read after the visit, so a visitor must not unlink the soldier it is given.
template <class Visit>
void for_each_fit_soldier(full_group& g, Visit visit)
{
    for (soldier* s = g.first_soldier; s; s = s->list_next[kGroupLink])
        if (s->is_fit()) visit(*s);
}

template <class Visit>
void for_each_team(full_group& g, Visit visit)
{
    for (team* t = g.first_team; t; t = t->next_in_group) visit(*t);
}

world_point to_point(const float (&p)[3])
{
    return {p[0], p[1], p[2]};
}
}  // namespace

// The clamp works in grid coordinates, so the point is converted there and back. Without a terrain
// grid it makes the round trip unclamped.
world_point clamp_to_battlefield(const world_point& p)
{
    float v[3] = {p.x, p.y, p.z};
    TerrainGridBounds.WorldToGrid(v);
    if (const terrain_grid* grid = battle_terrain_grid()) grid->clamp_to_grid(v);
    TerrainGridBounds.GridToWorld(v);
    return {v[0], v[1], v[2]};
}

bool execute_group_order(HB_Util::RefPtr<HB_Net::Order> order)
{
    scenario* battle = current_scenario.Get();
    if (!order || !battle || battle->ended) return false;
    // Classes are compared by descriptor address, so a class derived from one of these orders
    // would match no branch and be refused.
    const HB_Util::ClassDescriptor* c = order->GetClass();
    if (c == &HB_Net::OrderSupport::ClassInfo)
    {
        // Before the battle starts, a support order is reported as taken but nothing is asked of
        // the scenario.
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
    // Looked up after the support branch, because support orders do not go through a group.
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

namespace
{
// The steps every handler shares once the order is on the group's list.
bool finish_order(full_group& g, bool accepted, bool append, bool startsInDeployment)
{
    // The flag is on only for an accepted order while the group's morale state is 0; a refused
    // order switches it off in every list.
    g.set_queue_mode(accepted && g.orders.morale.state == 0);
    // A replacing order starts now once the battle runs; a defend order also starts during
    // deployment. A first move given in deployment therefore stays queued. When the order is
    // started, the caller gets the result of the start, which can be false although the order is
    // on the list.
    if (accepted && !append && g.orders.queue_mode && (startsInDeployment || battle_started()))
        return g.start_current_order(true);
    return accepted;
}

// Appending needs a queued move to follow; otherwise the order replaces the queue.
bool appends(const full_group& g, std::uint8_t chained)
{
    return chained != 0 && g.orders.count > 0 && g.orders.last_is_move();
}

// Where the group's men who search for cover on a halt stand, or go.
std::vector<world_point> member_points(const full_group& g, bool destinations)
{
    std::vector<world_point> points;
    for (const soldier* s = g.first_soldier; s; s = s->list_next[kGroupLink])
        if (s->crew_role != 1 && s->kind == SOLDIER_MAN)
            points.push_back(destinations ? s->destination : s->position);
    return points;
}

// Must run before the new order is added: an appended order begins at point_a of the last one
// queued, and afterwards that index would name the new order. appends has already made sure the
// count is above 0. Otherwise the start is the centre, refreshed here from where the group is now.
world_point start_point(full_group& g, bool append)
{
    if (append) return g.orders.order_at(g.orders.count - 1).point_a;
    g.update_centre();
    return g.centre;
}
}  // namespace

bool full_group::order_move(const HB_Net::OrderMove& order)
{
    if (order.mode == HB_Net::MOVE_DEPLOY)
    {
        // Placing is for deployment only. It takes effect at once and adds nothing to the order
        // lists.
        if (battle_started()) return false;
        destination = clamp_to_battlefield(to_point(order.point));
        ready_battle_cover_near(destination.x, destination.z);
        deploy_at_destination();
        return true;
    }
    // The range test relies on assault and cautious being the lowest and highest of the movement
    // modes. The mode is then passed on as the order kind, so its numbers must agree with the
    // ORDER_ kinds that start_current_order switches on.
    if (!can_move || order.mode < HB_Net::MOVE_ASSAULT || order.mode > HB_Net::MOVE_CAUTIOUS) return false;
    const bool append = appends(*this, order.chained);
    const world_point start = start_point(*this, append);
    const world_point target = clamp_to_battlefield(to_point(order.point));
    // Members get the shift as well as the target. From a start of (100, 0, 100) to a target of
    // (160, 0, 80) it is (60, 0, -20).
    const world_point offset = target - start;
    const std::int32_t value = current_turn();
    bool accepted = orders.add_move(append, order.mode, value, target);
    if (accepted) accepted = pass_move_order(append, order.mode, value, target, offset);
    return finish_order(*this, accepted, append, false);
}

bool full_group::order_defend(const HB_Net::OrderDefend& order)
{
    const bool append = appends(*this, order.chained);
    const world_point start = start_point(*this, append);
    const world_point target = clamp_to_battlefield(to_point(order.facing));
    const world_point d = target - start;
    // Radians become whole degrees, cut toward zero, so 45.9 is stored as 45. The range below is
    // cut the same way and includes the height difference.
    const std::int32_t facing = static_cast<std::int32_t>(heading_of_vector(d) * 57.2957763671875f);
    const std::int32_t range = static_cast<std::int32_t>(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    const std::int32_t value = current_turn();
    bool accepted = orders.add_defend(append, ORDER_DEFEND, value, facing, range, 90);
    if (accepted) accepted = pass_defend_order(append, ORDER_DEFEND, value, facing, range, 90);
    return finish_order(*this, accepted, append, true);
}

bool full_group::order_attack_location(const HB_Net::OrderAttackLocation& order)
{
    std::int32_t kind;
    if (order.mode == HB_Net::FIRE_SHOOT && can_fire)
        kind = ORDER_FIRE_LOCATION;
    else if (order.mode == HB_Net::FIRE_SMOKE && can_smoke)
        kind = ORDER_SMOKE;
    else
        return false;
    // Fire orders append behind anything queued.
    const bool append = order.chained != 0 && orders.count > 0;
    const world_point point = clamp_to_battlefield(to_point(order.point));
    const std::int32_t value = current_turn();
    bool accepted = orders.add_fire_location(append, kind, value, point);
    if (accepted) accepted = pass_fire_location_order(append, kind, value, point);
    return finish_order(*this, accepted, append, false);
}

bool full_group::order_attack_group(const HB_Net::OrderAttackGroup& order)
{
    std::int32_t kind;
    if (order.mode == HB_Net::FIRE_SHOOT && can_fire)
        kind = ORDER_FIRE_GROUP;
    else if (order.mode == HB_Net::FIRE_SMOKE && can_smoke)
        kind = ORDER_SMOKE;
    else
        return false;
    full_group* target = get_group(order.target);
    // The side test also refuses an order aimed at the group itself.
    if (!target || target->side == side) return false;
    const bool append = order.chained != 0 && orders.count > 0;
    const std::int32_t value = current_turn();
    bool accepted;
    if (kind == ORDER_SMOKE)
    {
        // Smoke against a group becomes a location order on its centre at this moment, so the aim
        // does not follow the target if it moves later.
        target->update_centre();
        const world_point point = clamp_to_battlefield(target->centre);
        accepted = orders.add_fire_location(append, kind, value, point);
        if (accepted) accepted = pass_fire_location_order(append, kind, value, point);
    }
    else
    {
        // The slot is stored, not the pointer; start_current_order looks the group up again when
        // the order comes into force.
        accepted = orders.add_fire_group(append, kind, value, target->slot);
        if (accepted) accepted = pass_fire_group_order(append, kind, value, target->slot);
    }
    return finish_order(*this, accepted, append, false);
}

bool full_group::pass_move_order(bool append, std::int32_t kind, std::int32_t value,
                                 const world_point& target, const world_point& offset)
{
    bool all = true;
    // The call stands before "&& all" so that each team is handed the order even after an earlier
    // one refused. Turned round, the first refusal would skip the rest.
    for_each_team(*this, [&](team& t) { all = t.queue_move(append, kind, value, target, offset) && all; });
    for_each_fit_soldier(*this, [&](soldier& s)
                         { all = s.add_relative_move_order(append, kind, value, target, offset) && all; });
    return all;
}

bool full_group::pass_defend_order(bool append, std::int32_t kind, std::int32_t value, std::int32_t facing,
                                   std::int32_t range, std::int32_t arc)
{
    bool all = true;
    for_each_team(*this,
                  [&](team& t) { all = t.queue_defend(append, kind, value, facing, range, arc) && all; });
    int i = 0;
    for_each_fit_soldier(*this,
                         [&](soldier& s)
                         {
                             // With a facing of 90 the first four fit men get 90, 45, 135 and 75,
                             // and the thirteenth starts the table again. The sum is not wrapped,
                             // so 350 + 45 gives 395, which the sine and cosine used later treat
                             // as 35.
                             const std::int32_t own = facing + kDefendOffsets[i];
                             i = (i + 1) % 12;
                             all = s.add_defend_order(append, kind, value, own, range, arc) && all;
                         });
    return all;
}

bool full_group::pass_fire_location_order(bool append, std::int32_t kind, std::int32_t value,
                                          const world_point& point)
{
    bool all = true;
    for_each_team(*this, [&](team& t) { all = t.queue_fire_location(append, kind, value, point) && all; });
    for_each_fit_soldier(
        *this, [&](soldier& s) { all = s.add_fire_location_order(append, kind, value, point) && all; });
    return all;
}

bool full_group::pass_fire_group_order(bool append, std::int32_t kind, std::int32_t value,
                                       std::int32_t targetGroup)
{
    bool all = true;
    for_each_team(*this, [&](team& t) { all = t.queue_fire_group(append, kind, value, targetGroup) && all; });
    for_each_fit_soldier(
        *this, [&](soldier& s) { all = s.add_fire_group_order(append, kind, value, targetGroup) && all; });
    return all;
}

void full_group::set_queue_mode(bool flag)
{
    orders.queue_mode = flag;
    for_each_team(*this, [&](team& t) { t.orders.queue_mode = flag; });
    for_each_fit_soldier(*this, [&](soldier& s) { s.orders.queue_mode = flag; });
}

void full_group::set_done(bool flag)
{
    orders.done = flag;
    for_each_team(*this, [&](team& t) { t.orders.done = flag; });
    for_each_fit_soldier(*this, [&](soldier& s) { s.orders.done = flag; });
}

void full_group::halt_members()
{
    // Each man's halt searches for cover where he stands: their cells are read together.
    if (battle_cover_filling()) ready_battle_cover_for_searches(member_points(*this, false), 2);
    // Walks every linked man, fit or not, unlike the passes that hand out orders; crew role 1 is
    // left alone.
    for (soldier* s = first_soldier; s; s = s->list_next[kGroupLink])
        if (s->crew_role != 1) s->halt();
}

void full_group::pass_route_to_teams()
{
    for_each_team(*this,
                  [&](team& t)
                  {
                      t.route_count = route_count;
                      for (int i = 0; i < route_count && i < kRouteWaypoints; ++i) t.route[i] = route[i];
                      t.pass_route_to_members();
                  });
}

void full_group::move_teams(std::int32_t kind)
{
    std::int32_t base = 0;
    for_each_team(*this,
                  [&](team& t)
                  {
                      t.destination = destination;
                      t.move_to_destination(kind, base);
                      base += 2000;
                  });
}

void full_group::deploy_at_destination()
{
    for_each_team(*this,
                  [&](team& t)
                  {
                      t.destination = destination;
                      t.deploy_members();
                      t.update_centre();
                  });
    // Comes after the teams have placed their men, so the group's centre is taken from the new
    // positions.
    update_centre();
    // The men halt where they were placed when the battle starts.
    if (battle_cover_filling()) prefer_battle_cover_for_searches(member_points(*this, false), 2);
}

bool full_group::start_current_order(bool keepStart)
{
    const AIGroupOrder order = orders.get_current();
    if (order.valid &&
        (order.kind == ORDER_ASSAULT || order.kind == ORDER_MARCH || order.kind == ORDER_CAUTION))
        ready_battle_cover_near(order.point_b.x, order.point_b.z);
    // The halt comes before the validity test, so a group with nothing queued is stopped too,
    // although the result is false.
    halt_members();
    if (!order.valid) return false;
    bool result = true;
    switch (order.kind)
    {
        case ORDER_ASSAULT:
        case ORDER_MARCH:
        case ORDER_CAUTION:
        {
            // The route is a single waypoint at the ordered point. The destination must be set
            // before move_teams, which copies it into each team.
            route[0] = route_waypoint{order.point_b, order.kind, 0, 0};
            route_count = 1;
            pass_route_to_teams();
            destination = order.point_b;
            move_teams(order.kind);
            // They halt where they arrive.
            if (battle_cover_filling()) prefer_battle_cover_for_searches(member_points(*this, true), 2);
            double x = 0.0, z = 0.0;
            int n = 0;
            for_each_fit_soldier(*this,
                                 [&](soldier& s)
                                 {
                                     if (s.crew_role == 1) return;
                                     const int c = s.orders.current;
                                     // Each man's order now records where he is really going,
                                     // whatever keepStart says. The index is checked because it
                                     // may lie outside the list.
                                     if (c >= 0 && c < AIGroupOrderList::kMaxOrders)
                                         s.orders.orders[c].point_a = s.destination;
                                     x += s.destination.x;
                                     z += s.destination.z;
                                     ++n;
                                 });
            const int c = orders.current;
            // With keepStart the group's point_a stays as queued. Otherwise it becomes the mean of
            // the men's destinations, from which an appended order is measured in start_point: men
            // bound for x 10 and 14 give x 12. n above 0 also guards the division.
            if (!keepStart && n > 0 && c >= 0 && c < AIGroupOrderList::kMaxOrders)
            {
                world_point mean =
                    clamp_to_battlefield({static_cast<float>(x / n), 0.0f, static_cast<float>(z / n)});
                // The mean was built with height 0, so the ground height is put in after clamping.
                mean.y = battle_ground_height(mean.x, mean.z);
                orders.orders[c].point_a = mean;
            }
            break;
        }
        case ORDER_DEFEND:
        {
            const float f = static_cast<float>(order.facing) * 0.017453292f;
            const float r = static_cast<float>(order.range);
            // Turns facing and range back into a point, with heading 0 along negative z. From a
            // centre at x 100, z 100, facing 90 and range 50 give x 150, z 100.
            world_point point =
                clamp_to_battlefield({centre.x + r * std::sin(f), centre.y, centre.z - r * std::cos(f)});
            point.y = battle_ground_height(point.x, point.z);
            for_each_team(*this, [&](team& t) { t.face_point(point); });
            // Each man then turns to his own share of the arc.
            for_each_fit_soldier(*this,
                                 [&](soldier& s)
                                 {
                                     if (s.crew_role == 1) return;
                                     const AIGroupOrder own = s.orders.get_current();
                                     // A man whose own current order is not a defence keeps the
                                     // direction his team gave him.
                                     if (!own.valid || own.kind != ORDER_DEFEND) return;
                                     const float h = static_cast<float>(own.facing) * 0.017453292f;
                                     // The distance of 10 only sets a direction; his own facing,
                                     // with its offset from the fan, decides where the point lies.
                                     s.turn_towards({s.position.x + 10.0f * std::sin(h), s.position.y,
                                                     s.position.z - 10.0f * std::cos(h)},
                                                    0);
                                 });
            break;
        }
        case ORDER_SMOKE:
            for_each_team(*this, [&](team& t) { t.fire_smoke(order.point_a); });
            break;
        case ORDER_FIRE_GROUP:
        {
            full_group* target = get_group(order.target_group);
            // The target may have left the battle or lost its men since the order was queued. The
            // first soldier must exist because he serves as both aim point and target.
            if (!target || target->status != GROUP_IN_ACTION || !target->first_soldier)
            {
                result = false;
                break;
            }
            for_each_team(*this,
                          [&](team& t) { t.attack(target->first_soldier->position, target->first_soldier); });
            break;
        }
        case ORDER_FIRE_LOCATION:
            for_each_team(*this, [&](team& t) { t.attack(order.point_a, nullptr); });
            break;
        default:
            break;
    }
    // Reached after a lost target as well, so the done flags are cleared in that case too.
    set_done(false);
    return result;
}
