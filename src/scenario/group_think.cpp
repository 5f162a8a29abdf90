// The group's behaviour once a second: threat, morale and the order cycle,
// the events its soldiers report and the orders in force it hands out.
#include <cmath>

#include "Net/net_manager.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_world.h"
#include "scenario/full_group.h"
#include "scenario/group_dispatch.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "sim/block_map.h"
#include "sim/distances.h"
#include "sim/presentation.h"
#include "sim/terrain_grid.h"
#include "util/options.h"
#include "util/random.h"
#include "util/stopwatch.h"

namespace
{
constexpr int kGroupLink = 5;
constexpr std::int32_t kDefendOffsets[12] = {0, -45, 45, -15, 15, -60, 60, 0, -30, 30, -15, 15};
constexpr float kToDegrees = 57.2957763671875f;

std::int32_t current_turn()
{
    const HB_Net::NetManager* engine = HB_Net::GetNetManager();
    return engine ? static_cast<std::int32_t>(engine->turn & 0xFFFFFFFF) : 0;
}

// The speech on entering a state; -1 for none.
std::int32_t morale_speech(std::int32_t state, std::int32_t previous)
{
    switch (state)
    {
        case 0:
            return previous == 2 ? -1 : 17;
        case 1:
            return 15;
        case 2:
            return 18;
        case 3:
            return 16;
        case 4:
            return 19;
        default:
            return -1;
    }
}

std::uint32_t morale_period(std::int32_t state)
{
    if (state == 5) return 3600000;
    return state >= 0 && state <= 4 ? 15000 : 0;
}

// The morale level each state gives its men on entry.
void set_soldier_morale(full_group& g, std::int32_t state, std::int32_t previous)
{
    for (soldier* s = g.first_soldier; s; s = s->list_next[kGroupLink])
    {
        if (!s->is_fit()) continue;
        std::int32_t& level = s->orders.morale.state;
        switch (state)
        {
            case 0:
                level = previous == 2 ? 1 : 2;
                break;
            case 1:
                if (level < 4) level = 4;
                break;
            case 2:
                level = 0;
                break;
            default:
                level = 6;
                break;
        }
    }
}

bool is_infantry(const full_group& g)
{
    const group_row* row = g.row_data();
    const int type = row ? row->word[group_row::kGroupType] : 0;
    return type < 8 || type == 17;
}

bool all_fit_done(const full_group& g)
{
    for (const soldier* s = g.first_soldier; s; s = s->list_next[kGroupLink])
        if (s->is_fit() && !s->orders.done) return false;
    return true;
}

// A unit vector in x-z, or (0, 0, -1) for a zero length.
world_point unit_flat(const world_point& v)
{
    const float len = std::sqrt(v.x * v.x + v.z * v.z);
    if (!(len > 0.0f)) return {0.0f, 0.0f, -1.0f};
    return {v.x / len, 0.0f, v.z / len};
}

world_point on_ground(world_point p)
{
    p = clamp_to_battlefield(p);
    p.y = battle_ground_height(p.x, p.z);
    return p;
}

// The centre's block lies in the outermost ring of blocks.
bool in_outer_ring(const full_group& g)
{
    const terrain_grid* grid = battle_terrain_grid();
    const block_map* blocks = battle_block_map();
    if (!grid || !blocks || blocks->count() == 0 || blocks->across() <= 0) return false;
    int x = 0, z = 0;
    grid->cell_of(g.centre, x, z);
    const int b = blocks->block_of_cell(grid->cell_index(x, z));
    const int bx = b % blocks->across(), bz = b / blocks->across();
    return bx == 0 || bz == 0 || bx == blocks->across() - 1 || bz == blocks->along() - 1;
}
}  // namespace

world_point side_enemy_direction(int side)
{
    const SAI::CPlayerManager* roster = SAI::current_player_manager;
    if (!roster) return {};
    const int index = roster->FindPlayerBySide(side);
    if (index < 0) return {};
    const SAI::FrontDirection d = roster->GetPlayerFrontDirection(index);
    return {d.x, 0.0f, d.z};
}

bool full_group::isolated_near_enemy() const
{
    bool enemy = false;
    for (int i = 0; i < kGroupSlots; ++i)
    {
        const full_group* o = get_group(i);
        if (!o || o == this || o->status != GROUP_IN_ACTION) continue;
        if (chebyshev_distance(o->centre, centre) >= 20.0f) continue;
        if (o->side == side) return false;
        enemy = true;
    }
    return enemy;
}

bool full_group::think()
{
    for (team* t = first_team; t; t = t->next_in_group) t->think();
    update_centre();
    const std::int32_t now = HB_Util::GameClockNow();
    if (now >= last_engaged + 30000) engaged = false;

    // The strongest enemy group among the attackers and chosen targets of the men.
    const full_group* threat = nullptr;
    for (const soldier* s = first_soldier; s; s = s->list_next[kGroupLink])
    {
        if (!s->is_fit() || !s->last_attacker || !s->chosen_target) continue;
        for (const soldier* other : {s->last_attacker, s->chosen_target})
        {
            const full_group* g = get_group(other->group_slot);
            if (g && g->status == GROUP_IN_ACTION && (!threat || g->strength > threat->strength)) threat = g;
        }
    }
    threat_group = threat ? threat->slot : -1;
    const team* remembered = get_team(remembered_team);
    if (threat || remembered)
    {
        threat_point = threat ? threat->centre : remembered->centre;
        const world_point v = threat_point - centre;
        if (v.x != 0.0f || v.z != 0.0f) threat_heading = heading_of_vector(v);
    }
    update_strength();
    if (orders.morale.timer.IsDue()) morale_step();
    if (status == GROUP_IN_ACTION || status == GROUP_SURRENDERED) return order_step();
    return true;
}

std::int32_t full_group::next_morale_state() const
{
    const std::int32_t state = orders.morale.state;
    if (state == 5) return -1;
    if (status == GROUP_KILLED) return 5;
    if (status == GROUP_VEHICLE_ABANDONED && state != 3 && state != 4) return isolated_near_enemy() ? 4 : 3;
    if ((current_options && current_options->rule_no_morale) ||
        (current_scenario && current_scenario->basic_training))
        return -1;

    int men = 0, steady = 0, routed = 0, calmMen = 0;
    for (const soldier* s = first_soldier; s; s = s->list_next[kGroupLink])
    {
        if (!s->is_man()) continue;
        ++men;
        const int level = s->orders.morale.state;
        if (level < 4) ++steady;
        if (level == 6) ++routed;
        if (level <= 3) ++calmMen;
    }
    const std::int32_t now = HB_Util::GameClockNow();
    const bool calmed = now > last_engaged + 60000 && !engaged && calmMen > 0;
    switch (state)
    {
        case 0:
        {
            const bool shaky = engaged && (steady == 0 || routed >= members / 2);
            if (shaky && HB_Util::rand() % 1000 < 250) return HB_Util::rand() % 1000 < 50 ? 2 : 1;
            return -1;
        }
        case 1:
        {
            bool broken = engaged;
            for (const soldier* s = first_soldier; s; s = s->list_next[kGroupLink])
                if (s->is_fit() && s->orders.morale.state < 6) broken = false;
            if (broken) return isolated_near_enemy() ? 4 : 3;
            return calmed ? 0 : -1;
        }
        case 2:
        {
            const full_group* target = orders.morale_target();
            if (target && target->status == GROUP_IN_ACTION) return -1;
            return calmed ? 0 : 1;
        }
        case 3:
            return isolated_near_enemy() ? 4 : -1;
        default:
            return -1;
    }
}

void full_group::morale_step()
{
    const std::int32_t next = next_morale_state();
    if (next >= 0 && next <= 5 && orders.morale_transition_allowed(next))
    {
        const std::int32_t previous = orders.morale.state;
        orders.morale.previous_state = previous;
        orders.morale.state = next;
        // The morale target: whom the group fears or fights.
        std::int32_t target = -1;
        if (next != 0)
        {
            const full_group* threat = get_group(threat_group);
            const team* remembered = get_team(remembered_team);
            if (threat && threat->status == GROUP_IN_ACTION)
                target = threat->slot;
            else if (remembered && remembered->status == 0)
                target = remembered->group_slot;
            else
                for (const soldier* s = first_soldier; s; s = s->list_next[kGroupLink])
                    if (s->is_fit() && s->chosen_target && s->chosen_target->is_fit())
                    {
                        target = s->chosen_target->group_slot;
                        break;
                    }
        }
        orders.morale.target_group = target;
        if (status != GROUP_VEHICLE_ABANDONED && status != GROUP_KILLED)
            status = next == 4 ? GROUP_SURRENDERED : GROUP_IN_ACTION;
        set_soldier_morale(*this, next, previous);
        if (next == 4)
            for (team* t = first_team; t; t = t->next_in_group) t->surrender();
        orders.state_changed = true;
        // The group's word on it is heard where the camera stands.
        const std::int32_t speech = morale_speech(next, previous);
        if (speech >= 0) present_speech_at_camera(speech, side);
    }
    orders.morale.timer.Restart(morale_period(orders.morale.state));
}

bool full_group::order_step()
{
    const std::int32_t state = orders.morale.state;
    if (orders.state_changed)
    {
        if (state != 0)
        {
            if (status != GROUP_SURRENDERED && plan_by_morale()) apply_immediate_order();
            set_queue_mode(false);
        }
        else if ((orders.count > 0 || orders.immediate.valid) && plan_default_defend())
            apply_immediate_order();
        orders.state_changed = false;
        return true;
    }
    if (order_finished()) return next_order();
    return true;
}

bool full_group::order_finished()
{
    if (orders.done) return true;
    if (all_fit_done(*this))
    {
        orders.done = true;
        return true;
    }
    const AIGroupOrder o = get_current_order(true);
    if (o.valid && o.is_move() && chebyshev_distance(centre, o.point_a) < 3.0f)
    {
        halt_members();
        orders.done = true;
        return true;
    }
    if (orders.repeat && !engaged)
    {
        for (const soldier* s = first_soldier; s; s = s->list_next[kGroupLink])
        {
            if (!s->is_fit()) continue;
            for (int a : {12, 13, 23})
                if (s->action == a || s->find_action(a) >= 0) return false;
        }
        orders.done = true;
        return true;
    }
    return false;
}

bool full_group::next_order()
{
    if (orders.morale.state == 0)
    {
        if (SAI::current_player_manager) SAI::current_player_manager->GroupOrdersDone(slot);
        if (continue_current())
        {
            if (start_current_order(false))
            {
                set_done(false);
                return true;
            }
        }
        else if (orders.queue_mode && orders.is_valid(orders.current + 1))
        {
            ++orders.current;
            if (start_current_order(true))
            {
                set_done(false);
                return true;
            }
        }
    }
    orders.reset();
    const bool planned = orders.morale.state == 0 ? plan_default_defend() : plan_by_morale();
    return planned ? apply_immediate_order() : false;
}

bool full_group::continue_current()
{
    if (orders.repeat)
    {
        orders.repeat = false;
        return true;
    }
    const int c = orders.current;
    if (!orders.queue_mode || !orders.is_valid(c)) return false;
    const AIGroupOrder o = orders.order_at(c);
    if (o.is_move()) return chebyshev_distance(centre, o.point_a) > 5.0f;
    if (o.kind == ORDER_DEFEND) return true;
    if (o.kind == ORDER_FIRE_GROUP)
    {
        const full_group* target = get_group(o.target_group);
        return target && target->status == GROUP_IN_ACTION;
    }
    return false;
}

std::int32_t full_group::current_order_kind(bool plan)
{
    const AIGroupOrder o = get_current_order(plan);
    if (status != GROUP_IN_ACTION) return -1;
    return o.valid ? o.kind : (plan || orders.queue_mode ? ORDER_DEFEND : -1);
}

AIGroupOrder full_group::get_current_order(bool plan)
{
    if (status != GROUP_IN_ACTION) return {};
    if (orders.queue_mode)
    {
        const int c = orders.current;
        if (c >= 0 && c < AIGroupOrderList::kMaxOrders && orders.orders[c].valid) return orders.orders[c];
        if (c >= 0 && c < AIGroupOrderList::kMaxOrders && c >= orders.count) return {};
        orders.queue_mode = false;
    }
    if (orders.immediate.valid) return orders.immediate;
    if (plan && plan_default_defend()) apply_immediate_order();
    return orders.immediate;
}

bool full_group::plan_default_defend()
{
    orders.immediate.clear();
    if (threat_heading < 0.0f)
    {
        const world_point d = side_enemy_direction(side);
        threat_heading = heading_of_vector(d.x == 0.0f && d.z == 0.0f ? world_point{0.0f, 0.0f, -1.0f} : d);
    }
    return orders.immediate.set_defend(ORDER_DEFEND, current_turn(),
                                       static_cast<std::int32_t>(threat_heading * kToDegrees), 100, 90);
}

bool full_group::plan_by_morale()
{
    orders.immediate.clear();
    const std::int32_t state = orders.morale.state;
    const full_group* target = orders.morale_target();
    const bool targetActive = target && target->status == GROUP_IN_ACTION;
    const std::int32_t facing =
        static_cast<std::int32_t>((threat_heading < 0.0f ? 0.0f : threat_heading) * kToDegrees);
    switch (state)
    {
        case 0:
            return plan_default_defend();
        case 1:
            if (in_outer_ring(*this)) return plan_default_defend();
            if (!targetActive)
                return orders.immediate.set_defend(ORDER_DEFEND, current_turn(), facing, 100, 90);
            {
                const world_point away = unit_flat(centre - target->centre);
                return orders.immediate.set_move(
                    ORDER_ASSAULT, current_turn(),
                    on_ground({centre.x + 20.0f * away.x, centre.y, centre.z + 20.0f * away.z}));
            }
        case 2:
            if (!targetActive)
                return orders.immediate.set_defend(ORDER_DEFEND, current_turn(), facing, 100, 90);
            return orders.immediate.set_move(ORDER_ASSAULT, current_turn(), target->centre);
        case 3:
        {
            if (in_outer_ring(*this)) return plan_default_defend();
            const int fromSide = target ? target->side : (side == 0 ? 1 : 0);
            const world_point back = unit_flat(side_enemy_direction(fromSide));
            return orders.immediate.set_move(
                ORDER_ASSAULT, current_turn(),
                on_ground({centre.x + 20.0f * back.x, centre.y, centre.z + 20.0f * back.z}));
        }
        default:
            return true;
    }
}

bool full_group::apply_immediate_order()
{
    halt_members();
    const AIGroupOrder o = orders.immediate;
    if (o.valid && o.kind != ORDER_DEFEND && !o.is_move()) return false;
    const bool move = o.valid && o.is_move();
    const world_point offset = move ? o.point_a - centre : world_point{};
    bool all = true;
    for (team* t = first_team; t; t = t->next_in_group)
    {
        t->orders.immediate.clear();
        if (move)
            all = t->orders.immediate.set_move(o.kind, o.value, o.point_a) && all;
        else
            all = t->orders.immediate.set_defend(ORDER_DEFEND, o.value, o.facing, o.range, o.arc) && all;
    }
    int i = 0;
    for (soldier* s = first_soldier; s; s = s->list_next[kGroupLink], i = (i + 1) % 12)
    {
        if (!s->is_fit()) continue;
        s->orders.immediate.clear();
        if (move)
            all = s->orders.immediate.set_move(o.kind, o.value, clamp_to_battlefield(s->position + offset)) &&
                  all;
        else
            all = s->orders.immediate.set_defend(ORDER_DEFEND, o.value, o.facing + kDefendOffsets[i], o.range,
                                                 o.arc) &&
                  all;
    }
    if (move)
    {
        const world_point target = clamp_to_battlefield(centre + offset);
        route[0] = route_waypoint{target, o.kind, 0, 0};
        route_count = 1;
        pass_route_to_teams();
        destination = target;
        move_teams(o.kind);
        double x = 0.0, z = 0.0;
        int n = 0;
        for (soldier* s = first_soldier; s; s = s->list_next[kGroupLink])
        {
            if (!s->is_fit() || s->crew_role == 1) continue;
            s->orders.immediate.point_a = s->destination;
            x += s->destination.x;
            z += s->destination.z;
            ++n;
        }
        if (n > 0)
            orders.immediate.point_a =
                on_ground({static_cast<float>(x / n), 0.0f, static_cast<float>(z / n)});
    }
    else
    {
        const full_group* target = orders.morale_target();
        world_point point;
        if (target)
            point = target->centre;
        else
        {
            const float f = static_cast<float>(o.facing) * 0.017453292f;
            const float r = static_cast<float>(o.range);
            point = on_ground({centre.x + r * std::sin(f), centre.y, centre.z - r * std::cos(f)});
        }
        for (team* t = first_team; t; t = t->next_in_group) t->face_point(point);
    }
    set_done(false);
    return all;
}

int full_group::on_team_event(team* /*reporter*/, soldier* man, int code)
{
    const std::int32_t now = HB_Util::GameClockNow();
    switch (code)
    {
        case 0:
            if (is_infantry(*this) ? all_fit_done(*this) : (man && (man->kind == 1 || man->kind == 2)))
                orders.done = true;
            return engaged ? 2 : 1;
        case 1:
        case 4:
        {
            engaged = true;
            last_engaged = now;
            const soldier* attacker = man ? man->last_attacker : nullptr;
            if (attacker && attacker->is_fit() && get_team(attacker->team_slot))
                remembered_team = attacker->team_slot;
            if (code == 4) return -1;
            const std::int32_t kind = current_order_kind(true);
            if (kind == ORDER_MARCH || kind == ORDER_CAUTION || kind == ORDER_DEFEND)
            {
                // A group on the move stops; one already holding its ground keeps its men's
                // queued fire, which a halt would throw away.
                if (kind != ORDER_DEFEND) halt_members();
                return 12;
            }
            return -1;
        }
        case 9:
            if (all_fit_done(*this))
            {
                const full_group* target = orders.morale_target();
                const bool firing = orders.queue_mode && orders.kind_at(orders.current) == ORDER_FIRE_GROUP &&
                                    target && target->status == GROUP_IN_ACTION;
                if (!firing) orders.done = true;
            }
            return engaged ? 2 : 1;
        default:
            return -1;
    }
}

bool full_group::approach_point(int otherSlot, world_point& point) const
{
    const full_group* other = get_group(otherSlot);
    if (!other || other->status != GROUP_IN_ACTION) return false;
    const world_point v = other->centre - centre;
    const float d = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (d < 10.0f) return false;
    const float step = d >= 100.0f ? 100.0f : d * 0.667f;
    point = on_ground({centre.x + step * v.x / d, centre.y + step * v.y / d, centre.z + step * v.z / d});
    return true;
}
