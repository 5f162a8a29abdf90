// A soldier carrying out the order in force: taking over the group's move,
// walking it, firing the queued fire orders, and picking targets by the rules
// of the order kind. Movement and firing themselves are delegated.
#include <cmath>
#include <vector>

#include "Net/net_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_world.h"
#include "scenario/cover_schedule.h"
#include "scenario/full_group.h"
#include "scenario/group_dispatch.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/detail/bearing.h"
#include "sim/detail/unseen_filter.h"
#include "sim/distances.h"
#include "sim/line_of_sight.h"
#include "sim/terrain_grid.h"
#include "sim/vehicle.h"
#include "util/random.h"
#include "util/stopwatch.h"

namespace
{
// Degrees per radian. Headings are held in radians and the sector tests use whole degrees, so a
// product with this is cut toward zero: 1.57 becomes 89.
constexpr float kDegrees = 57.29578f;
// The weapon row's range value of target scoring.
constexpr int kScoreRangeWord = 32;

// Score added by the shooter's and the target's group class.
constexpr int kClassScore[4][4] = {{5, 7, 5, 3}, {3, 5, 7, 10}, {3, 7, 7, 7}, {5, 8, 5, 7}};

std::int32_t current_turn()
{
    const HB_Net::NetManager* engine = HB_Net::GetNetManager();
    return engine ? static_cast<std::int32_t>(engine->turn & 0xFFFFFFFF) : 0;
}

// Without a net manager this is 0, and step 2 of execute_order then finds no order stamped 0 or
// later old enough to take up again.
std::int64_t frame_end()
{
    const HB_Net::NetManager* engine = HB_Net::GetNetManager();
    return engine ? engine->frameEnd : 0;
}

// Gives -1 for a missing group, a missing row or a class outside 0 to 3, so a caller need only
// rule out negatives before indexing kClassScore.
int group_class_of(const full_group* g)
{
    const group_row* row = g ? g->row_data() : nullptr;
    if (!row) return -1;
    const int c = row->word[group_row::kGroupClass];
    return c >= 0 && c < 4 ? c : -1;
}

int group_type_of(const full_group* g)
{
    const group_row* row = g ? g->row_data() : nullptr;
    return row ? row->word[group_row::kGroupType] : -1;
}

bool fit_or_wounded(const soldier* s)
{
    return s && s->is_fit() && !s->out_of_action;
}

bool armoured(const soldier& t)
{
    return (t.kind >= 1 && t.kind <= 3) || t.crew_role == 1;
}

// An entry leaves the queue as it becomes the action, so both places must be asked; the queue
// alone would miss the action under way.
bool action_waiting(const soldier& s, int type)
{
    return s.action == type || s.find_action(type) >= 0;
}

// With current at -1, order_in_force and order_kind fall back to the immediate order. The queue
// mode, the done mark and the immediate order itself are left as they are.
void empty_orders(AIGroupOrderList& list)
{
    for (AIGroupOrder& o : list.orders) o.clear();
    list.count = 0;
    list.current = -1;
}

// Visits the battle's soldiers in list order. The list is also kept as an
// array, so the next soldier's address need not wait for the previous one's
// link to load; every link is still compared on the way, and from the first
// that differs the list itself is walked and the array rebuilt.
template <class Visit>
void for_each_listed(const scenario& battle, Visit visit)
{
    thread_local std::vector<soldier*> listed;
    std::size_t n = 0;
    soldier* expected = battle.first_soldier;
    // An entry is followed only once it equals the live link, so a pointer left from an earlier
    // list is not read through.
    for (; n < listed.size() && listed[n] == expected; ++n)
    {
        soldier* s = listed[n];
        expected = s->list_next[6];
        visit(*s);
    }
    if (n == listed.size() && !expected) return;
    // With A B C D stored and A C D linked, A matches, C differs from B, the array is cut to A,
    // and C and D are visited and appended.
    listed.resize(n);
    for (soldier* s = expected; s; s = s->list_next[6])
    {
        listed.push_back(s);
        visit(*s);
    }
}

// The enemies a man's searches in one engagement step may pick from: those
// that passed the first tests (side, fit, spotted, not crew, not surely
// unseen) in the step's first search, in list order. A later search of the
// same step asks only these. Between the searches lines only become known,
// never forgotten, while the man's eye stays put (checked); so an enemy left
// out stays out, and one kept but since found blocked fails the sight test
// as it would have failed the filter, with no score drawn either way.
struct enemy_shortlist
{
    const soldier* self = nullptr;
    // Stays false until the first search has walked the whole list, so a half-built selection is
    // not reused.
    bool filled = false;
    world_point eye{};
    std::uint64_t revision = 0;
    std::int32_t weather = 0;
    const soldier* first = nullptr;
    std::vector<soldier*> enemies;

    // The eye is compared exactly: a man who moves or changes his eye height between two searches
    // walks the full list again.
    bool holds_for(const soldier& viewer, const world_point& at, const terrain_grid* grid,
                   const soldier* head) const
    {
        return filled && self == &viewer && eye.x == at.x && eye.y == at.y && eye.z == at.z &&
               revision == (grid ? grid->sight_revision() : 0) && weather == weather_sight_cost &&
               first == head;
    }
};
thread_local enemy_shortlist* active_shortlist = nullptr;

// Shares the first tests of the target searches within one engagement step
// of one man (see enemy_shortlist); searches outside a step test everything.
class shortlist_scope
{
public:
    // There is one list per thread, emptied here. A scope opened inside another for a different
    // man leaves the list under his name, and the outer man's later searches then walk the full
    // list.
    explicit shortlist_scope(const soldier& self)
    {
        thread_local enemy_shortlist list;
        list.self = &self;
        list.filled = false;
        list.enemies.clear();
        previous_ = active_shortlist;
        active_shortlist = &list;
    }
    ~shortlist_scope() { active_shortlist = previous_; }
    shortlist_scope(const shortlist_scope&) = delete;
    shortlist_scope& operator=(const shortlist_scope&) = delete;

private:
    enemy_shortlist* previous_ = nullptr;
};

world_point eye_of(const soldier& s)
{
    return {s.position.x, s.position.y + s.stance_eye_height(), s.position.z};
}

// The candidates of a target search: fit enemies that are spotted, not crew, visible.
template <class Accept>
int best_target(soldier& self, Accept accept)
{
    const scenario* battle = current_scenario.Get();
    // Starting at -1 means a candidate scored -1 or lower cannot win, and -1 is what target_score
    // gives for someone who is no target.
    int best = -1, bestSlot = -1;
    soldier* winner = nullptr;
    auto consider = [&](soldier& e)
    {
        // The score comes last because target_score draws a random number: scoring a man who is
        // then refused would shift the draws for those after him.
        if (!accept(e) || !self.can_see(e)) return;
        const int score = self.target_score(&e);
        // The first of equal scores stays.
        if (score > best)
        {
            best = score;
            bestSlot = e.slot;
            winner = &e;
        }
    };
    auto eligible = [&](const soldier& e)
    { return e.side != self.side && fit_or_wounded(&e) && e.spotted && e.crew_role != 1; };
    enemy_shortlist* shared =
        active_shortlist && active_shortlist->self == &self ? active_shortlist : nullptr;
    const terrain_grid* grid = battle_terrain_grid();
    const world_point eye = eye_of(self);
    if (battle && shared && shared->holds_for(self, eye, grid, battle->first_soldier))
    {
        // Eligibility is asked again, since an enemy may have fallen or lost his spotted mark
        // after the list was filled.
        for (soldier* e : shared->enemies)
            if (eligible(*e)) consider(*e);
    }
    else if (battle)
    {
        const unseen_filter unseen(self);
        if (shared)
        {
            shared->enemies.clear();
            shared->eye = eye;
            shared->revision = grid ? grid->sight_revision() : 0;
            shared->weather = weather_sight_cost;
            shared->first = battle->first_soldier;
        }
        for_each_listed(*battle,
                        [&](soldier& e)
                        {
                            if (!eligible(e)) return;
                            // A line already known blocked rules the enemy out before the sector and view
                            // are paid for.
                            if (unseen.surely_unseen(e)) return;
                            // Kept before the caller's rule is applied, so a first search limited
                            // to one group still leaves the other groups' enemies for the sector
                            // search that follows.
                            if (shared) shared->enemies.push_back(&e);
                            consider(e);
                        });
        if (shared) shared->filled = true;
    }
    // Written by each search, null when nobody qualified; smoke_contact and face_threat read it
    // afterwards.
    self.chosen_target = winner;
    return bestSlot;
}
}  // namespace

// The queued order counts only in queue mode, with current in range and the entry valid; otherwise
// the immediate order holds, even in queue mode. The result is a copy, so emptying the list later
// does not change it.
AIGroupOrder soldier::order_in_force() const
{
    const int c = orders.current;
    if (orders.queue_mode && c >= 0 && c < AIGroupOrderList::kMaxOrders && orders.orders[c].valid)
        return orders.orders[c];
    return orders.immediate;
}

// Must select by the same test as order_in_force, or the kind would belong to a different order
// than the range and point read beside it.
std::int32_t soldier::order_kind() const
{
    const int c = orders.current;
    if (orders.queue_mode && c >= 0 && c < AIGroupOrderList::kMaxOrders && orders.orders[c].valid)
        return orders.kind_at(c);
    return orders.immediate_kind();
}

// A slot that names no group, such as the -1 passed by execute_order, opens the search to all
// enemies. Returns the winner's slot or -1.
int soldier::choose_target(int groupSlot)
{
    const bool oneGroup = get_group(groupSlot) != nullptr;
    return best_target(*this, [&](const soldier& e) { return !oneGroup || e.group_slot == groupSlot; });
}

namespace
{
// What an order's sector test needs of the shooter; it does not change while targets are scored.
struct order_sector
{
    int range = 0;
    int half_arc = 90;
    int heading = 0;  // whole degrees
};

// The man's own order decides first: under a defend order its range and arc apply. Otherwise the
// kind passed in picks 5, 250, 25 or 15 and the half arc stays 90. Since inside_sector takes
// anyone within 10, kind 0 in effect reaches 10.
order_sector sector_of(const soldier& self, int orderKind)
{
    order_sector s;
    s.heading = static_cast<int>(self.heading * kDegrees);
    if (self.order_kind() == ORDER_DEFEND)
    {
        const AIGroupOrder o = self.order_in_force();
        s.range = o.range;
        s.half_arc = o.arc;
    }
    else
        s.range = orderKind == 0 ? 5 : orderKind == 1 ? 250 : orderKind == 2 ? 25 : 15;
    return s;
}

bool inside_sector(const soldier& self, const soldier* target, const order_sector& s)
{
    if (!target || !fit_or_wounded(target) || target->crew_role == 1) return false;
    const world_point v = target->position - self.position;
    const int d = static_cast<int>(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
    if (d <= 10) return true;
    // The range decides before the bearing is paid for.
    if (d > s.range) return false;
    const int b = sight_detail::whole_degrees_bearing(v, kDegrees);
    // With heading 350 and bearing 10 the difference is -340; adding 360 gives 20, which is inside
    // a half arc of 90.
    int diff = b - s.heading;
    // Headings may come from outside one turn; bring the difference fully into range.
    diff %= 360;
    if (diff < -180) diff += 360;
    if (diff > 180) diff -= 360;
    return diff > -s.half_arc && diff < s.half_arc;
}
}  // namespace

int soldier::choose_order_target(int orderKind)
{
    const order_sector sector = sector_of(*this, orderKind);
    return best_target(*this, [&](const soldier& e) { return inside_sector(*this, &e, sector); });
}

// Tests fitness, crew role, range and bearing only; side and line of sight are not looked at here.
bool soldier::in_order_sector(const soldier* target, int orderKind) const
{
    return inside_sector(*this, target, sector_of(*this, orderKind));
}

// Adds up the target's own value, nearness, the weapon's range, the group classes and who is
// aiming at whom. Returns -1 for no usable target, though a usable one can also sum below zero.
int soldier::target_score(const soldier* target) const
{
    if (!target || !fit_or_wounded(target) || target->crew_role == 1) return -1;
    int score = target->facts.word[16];
    // The weapon judged is the chosen one; failing that, slot 0 for crew, the weapon in use when
    // engaged, or the first slot carried. Slot 1 stands in when nothing is carried.
    int weaponSlot = fire.chosen_slot;
    if (weaponSlot < 0)
    {
        if (crew_role == 1)
            weaponSlot = 0;
        else if (fire.engaged && fire.weapon_slot >= 0)
            weaponSlot = fire.weapon_slot;
        else
        {
            weaponSlot = 1;
            for (int w = 0; w < kWeaponSlotsCarried; ++w)
                if (carried_weapons[w] >= 0)
                {
                    weaponSlot = w;
                    break;
                }
        }
    }
    const int row = weapon_row(weaponSlot);
    const int d = chebyshev_distance_int(position, target->position);
    // Nearness weighs heavily: distance 4 adds 70, distance 10 adds 10, 11 to 25 add 5, and beyond
    // that nothing is added.
    if (d <= 10)
        score += 110 - 10 * d;
    else if (d <= 25)
        score += 5;
    const ::weapon_row* w = Weapon_data_base && row >= 0 ? Weapon_data_base->at(row) : nullptr;
    if (w)
    {
        const int r = w->word[kScoreRangeWord];
        // A twentieth of the range in whole units. Range 200 gives 10, so distance 60 adds 10 - 6
        // = 4 and distance 200 takes off 10. A range below 20 gives 0, which must be caught before
        // the division.
        const int step = static_cast<int>(static_cast<float>(r) * 0.05f);
        if (r < d || step < 1)
            score -= 10;
        else
            score += 10 - d / step;
    }
    const int shooterClass = group_class_of(get_group(group_slot));
    const int targetClass = group_class_of(get_group(target->group_slot));
    // The shooter picks the row and the target the column: class 1 firing at class 3 adds 10, the
    // reverse adds 8.
    if (shooterClass >= 0 && targetClass >= 0) score += kClassScore[shooterClass][targetClass];
    if (target->fired_on_count > 0) score -= 5;
    if (target->fire.target_slot == slot)
        score += 15;
    else
    {
        const soldier* aim = get_soldier(target->fire.target_slot);
        if (aim && aim->group_slot == group_slot) score += 5;
    }
    // The draw adds at most 4, so near-equal targets can change places from one search to the
    // next.
    return score + HB_Util::rand() % 5;
}

// Looks for something to face in this order: the chosen target, the group of the man aimed at, the
// group's threat if still in action, then the side's enemy direction. The result becomes the
// immediate defend order.
void soldier::face_threat()
{
    world_point point;
    int range;
    const full_group* own = get_group(group_slot);
    const full_group* aimed =
        get_group(fire.target_slot >= 0
                      ? (get_soldier(fire.target_slot) ? get_soldier(fire.target_slot)->group_slot : -1)
                      : -1);
    const full_group* threat = own ? get_group(own->threat_group) : nullptr;
    if (threat && threat->status != GROUP_IN_ACTION) threat = nullptr;
    bool found = true;
    if (fit_or_wounded(chosen_target))
        point = chosen_target->position;
    else if (aimed)
        point = aimed->centre;
    else if (threat)
        point = threat->centre;
    else
        found = false;
    if (found)
    {
        const world_point v = point - position;
        range = static_cast<int>(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
        if (range < 15) range = 15;
    }
    else
    {
        world_point dir = side_enemy_direction(side);
        if (dir.x == 0.0f && dir.z == 0.0f) dir = {0.0f, 0.0f, -1.0f};
        point = position + dir;
        range = 100;
    }
    const int facing = static_cast<int>(heading_of_vector(point - position) * kDegrees);
    orders.immediate.set_defend(ORDER_DEFEND, current_turn(), facing, range, 90);
    turn_towards(point, 0);
    if (crew_role != 1) queue_action(1, -1, 0, 0);
}

namespace
{
// Some mount's weapon, primary or secondary, is there, works and has smoke in stock or loaded.
bool mounts_have_smoke(const vehicle* v)
{
    if (!v) return false;
    for (int k = 0; k < 2; ++k)
        for (int m = 0; m < 4; ++m)
        {
            const weapon_instance* w = get_weapon_instance(v->weapon_at(k, m));
            if (!w || w->disabled()) continue;
            if (v->has_ammunition(k, m, 3) || (w->loaded() && w->loaded_type == 3)) return true;
        }
    return false;
}
}  // namespace

// Returns true only when fire_at_location accepted the smoke. Once the period has passed, the
// timer restarts whether or not anything was fired, so a failed draw also costs the wait.
bool soldier::smoke_contact()
{
    if (smoke_timer.Elapsed() < smoke_timer.period) return false;
    const full_group* g = get_group(group_slot);
    const bool groupEngaged = g && g->engaged;
    bool havePoint = false;
    world_point toward;
    if (fit_or_wounded(chosen_target))
    {
        toward = chosen_target->position;
        havePoint = true;
    }
    else if (groupEngaged)
    {
        const full_group* threat = get_group(g->threat_group);
        toward = threat ? threat->centre : g->threat_point;
        havePoint = true;
    }
    float d = 0.0f;
    world_point aim;
    if (havePoint)
    {
        const world_point v = toward - position;
        d = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // The aim lies about a third of the way to the enemy, at most 30 out: distance 60 gives
        // 19.8, distance 100 gives 30.
        const float step = d * 0.33f < 30.0f ? d * 0.33f : 30.0f;
        aim = d > 0.0f ? world_point{position.x + v.x / d * step, position.y, position.z + v.z / d * step}
                       : position;
        aim = clamp_to_battlefield(aim);
        aim.y = battle_ground_height(aim.x, aim.z);
    }
    bool fired = false;
    const bool busy = action_waiting(*this, 12) || action_waiting(*this, 13) || action_waiting(*this, 23);
    // At 15 or less the aim would fall under 5 from the man himself, so no smoke is used. None is
    // used either while a fire delay runs or one of the three actions is current or queued.
    if (groupEngaged && !busy && havePoint && d > 15.0f && fire_delay < 0)
    {
        if (kind == SOLDIER_MAN && crew_role != 1)
        {
            bool smoke = false;
            for (int w = 0; w < 4; ++w)
                if (ammunition[w][3] > 0) smoke = true;
            // The draw is made only when smoke is at hand. The threshold out of 1000 is 200 for a
            // man, 800 for a gun and 500 for a vehicle.
            if (smoke && HB_Util::rand() % 1000 < 200) fired = fire_at_location(aim, true, true);
        }
        else if (kind == SOLDIER_GUN || kind == SOLDIER_VEHICLE)
        {
            if (mounts_have_smoke(get_vehicle()) &&
                HB_Util::rand() % 1000 < (kind == SOLDIER_GUN ? 800 : 500))
                fired = fire_at_location(aim, true, false);
        }
    }
    smoke_timer.Restart(90000);
    return fired;
}

// orders.done links the steps: steps 1 and 2 set it on arrival and step 3 acts on it. The order
// kind is read afresh between steps because each may change it. Returns false only for a final
// kind outside 0 to 6.
bool soldier::execute_order()
{
    if (crew_role == 1) return true;
    full_group* g = get_group(group_slot);
    const std::int32_t now = HB_Util::GameClockNow();

    // 1. Take over the group's move.
    const int own = order_kind();
    if ((own < ORDER_ASSAULT || own > ORDER_CAUTION) && g && !orders.done)
    {
        const AIGroupOrder go = g->get_current_order();
        const bool copied = go.valid && go.is_move();
        if (g->current_order_kind() >= ORDER_ASSAULT && g->current_order_kind() <= ORDER_CAUTION)
        {
            if (!orders.queue_mode || !copied)
                orders.done = true;
            else if (chebyshev_distance(go.point_a, position) < 5.0f)
                orders.done = true;
            else
            {
                add_relative_move_order(false, go.kind, current_turn(), go.point_a, go.point_a - position);
                const cover_read_reason why("a man taking up his group's move");
                move_to_cover(go.point_a, posture_for_move(go.kind), 1, 0);
            }
        }
    }

    // 2. Follow the own move.
    const int kind2 = order_kind();
    if (kind2 >= ORDER_ASSAULT && kind2 <= ORDER_CAUTION && !orders.done)
    {
        const AIGroupOrder o = order_in_force();
        if (chebyshev_distance(o.point_a, position) < 2.5f)
            orders.done = true;
        else if (!has_route() && action != 4 && action != 20 && action != 21 && action != 22 &&
                 find_action(21) < 0)
        {
            // Reached only with no route, turn or walk under way and no move waiting;
            // wait_to_walk_again leaves a delayed 21 in the queue, so its pause is not cut short.
            // The order must also be older than 150 and the group out of contact for 30000 on the
            // game clock.
            const bool old = frame_end() > static_cast<std::int64_t>(o.value) + 150;
            const bool calm = !g || now - g->last_engaged >= 30000;
            const bool repeat = g && g->orders.repeat;
            const cover_read_reason why("a man's own move taken up again");
            if (old && calm && !repeat) move_to_cover(o.point_a, posture_for_move(o.kind), 1, 0);
        }
    }

    // 3. Orders reached.
    if (orders.done)
    {
        if (orders.queue_mode)
        {
            const int c = orders.current;
            const bool fireOrder = c >= 0 && c < AIGroupOrderList::kMaxOrders && orders.orders[c].valid &&
                                   orders.orders[c].kind >= ORDER_SMOKE &&
                                   orders.orders[c].kind <= ORDER_FIRE_LOCATION;
            if (!fireOrder)
            {
                // A finished order that is no fire order empties the whole queue, not just its own
                // entry.
                if (orders.count > 0) empty_orders(orders);
            }
            else if (fire_delay >= 0)
            {
            }
            else
            {
                // A fire order keeps its place with done set until a shot is accepted. That clears
                // done, and step 3 is passed over until it is set again.
                const AIGroupOrder o = orders.orders[c];
                if (o.kind == ORDER_FIRE_GROUP)
                {
                    soldier* t = get_soldier(fire.target_slot);
                    bool handled = false;
                    // The present target is kept while he can be seen and fired at; only when that
                    // fails is another man of the target group sought.
                    if (fit_or_wounded(t) && can_see(*t) && fire_at_unit(t->slot, armoured(*t), false))
                    {
                        orders.done = false;
                        handled = true;
                    }
                    full_group* tg = get_group(o.target_group);
                    if (!handled && tg && tg->status == GROUP_IN_ACTION)
                    {
                        const int pick = choose_target(tg->slot);
                        const int type = group_type_of(tg);
                        if (get_soldier(pick) && fire_at_unit(pick, type >= 8 && type != 17, false))
                        {
                            orders.done = false;
                            handled = true;
                        }
                    }
                    if (!handled)
                    {
                        // With the group still there but no shot to be had, he faces its centre
                        // and tries again next time. With the group gone, the queue is dropped and
                        // the later steps are left out of this call.
                        if (tg)
                        {
                            turn_towards(tg->centre, 0);
                            queue_action(1, -1, 0, 0);
                        }
                        else
                        {
                            empty_orders(orders);
                            return true;
                        }
                    }
                }
                else if (o.kind == ORDER_FIRE_LOCATION)
                {
                    if (fire_at_location(o.point_a, false, false)) orders.done = false;
                }
                else
                {
                    turn_towards(o.point_a, 0);
                    queue_action(1, -1, 0, 0);
                }
            }
        }
        else
            orders.immediate.clear();
    }

    // 4. Guns and vehicles report their arrival to the group.
    if (orders.done && kind >= 1 && kind <= 3 && g && g->orders.morale.state == 0) g->orders.done = true;

    // 5. Without an immediate order, face the threat.
    if (!orders.immediate.valid) face_threat();

    // 6. Clear engaged once nothing of the fight is left.
    if (fire.engaged && fire_delay < 0 && !action_waiting(*this, 12) && !action_waiting(*this, 13) &&
        !action_waiting(*this, 23) && !is_move_action(action) && find_action(21) < 0 && find_action(4) < 0)
    {
        // A halt can empty the queue before the burst ends: its target is no longer under fire.
        fire.engaged = false;
        release_fired_on();
    }

    // 7. Engage by order kind.
    const int k = order_kind();
    if (k < 0 || k > 6) return false;
    const bool training = current_scenario && current_scenario->basic_training;
    // No target is picked for kinds above defend, in training, without a group, or while a fight
    // or fire delay is still running.
    if (k > ORDER_DEFEND || fire.engaged || fire_delay >= 0 || training || !g) return true;
    if (k != ORDER_DEFEND && g->orders.morale.state != 0) return true;

    // Only an assaulting man passes over the search for the group's threat and looks straight into
    // his order's sector.
    const bool marching = k != ORDER_ASSAULT;
    // Opened before the first search so that the group search and the sector search share their
    // first tests; it closes when the function returns.
    const shortlist_scope searches(*this);
    bool mark = false;
    if (g->engaged && (k == ORDER_DEFEND || marching))
    {
        if (smoke_contact())
            mark = true;
        else
        {
            const full_group* threat = get_group(g->threat_group);
            const int slot = threat && threat->status == GROUP_IN_ACTION ? threat->slot : -1;
            const soldier* t = get_soldier(choose_target(slot));
            if (t && fire_at_unit(t->slot, armoured(*t), false)) mark = true;
        }
    }
    if (!mark)
    {
        const soldier* t = get_soldier(choose_order_target(k));
        if (t && fire_at_unit(t->slot, armoured(*t), false)) mark = true;
    }
    if (!mark && g->engaged && (k == ORDER_DEFEND || marching)) mark = true;
    if (mark)
    {
        // The repeat mark keeps step 2 from restarting a walk. A defender whose group has some
        // other order leaves it alone.
        if (k != ORDER_DEFEND || g->current_order_kind() == ORDER_DEFEND) g->orders.repeat = true;
        if (!g->engaged)
        {
            // The time is stamped only as the group enters the fight here; a group already engaged
            // keeps its earlier one.
            g->engaged = true;
            g->last_engaged = now;
        }
    }
    return true;
}
