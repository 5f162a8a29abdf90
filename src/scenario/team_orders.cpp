// The team's share of the group's orders: its own queue, and the moves,
// attacks, smoke and facing it hands to its members.
#include <cmath>

#include "scenario/cover_schedule.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "sim/vehicle.h"
#include "sim/weapon_evaluation.h"

namespace
{
// Index of the link in soldier::list_next that chains a team's members; the member loops here
// start at first_member and follow this link until null.
constexpr int kTeamLink = 4;

// Decides whether a new order joins the queue: the caller must ask for it and the last queued
// order must be a move. queue_move reads entry count - 1 once this holds, so it relies on
// last_is_move being false for an empty list.
bool append_after_move(const AIGroupOrderList& list, bool append)
{
    return append && list.last_is_move();
}

// Role classes of the member order: 0 and 9, then 8, then 1-3, then 4-7, 10, 11.
int role_class(int role)
{
    // The result is the pass in which order_members picks the man up. A role outside 0-11 gives
    // -1, which matches no pass, so such a man is left out of move_order and gets no move from
    // move_to_destination.
    if (role == 0 || role == 9) return 0;
    if (role == 8) return 1;
    if (role >= 1 && role <= 3) return 2;
    if ((role >= 4 && role <= 7) || role == 10 || role == 11) return 3;
    return -1;
}
}  // namespace

bool team::queue_move(bool append, std::int32_t orderKind, std::int32_t value, const world_point& /*target*/,
                      const world_point& offset)
{
    // An appended move is measured from point A of the last queued move, any other from the team's
    // present centre; the target itself is not used. With a last point A of (100, 0, 50) and an
    // offset of (10, 0, 0) the new point is (110, 0, 50).
    if (append_after_move(orders, append))
        return orders.add_move(true, orderKind, value, orders.order_at(orders.count - 1).point_a + offset);
    return orders.add_move(false, orderKind, value, centre + offset);
}

bool team::queue_fire_location(bool append, std::int32_t orderKind, std::int32_t value,
                               const world_point& point)
{
    return orders.add_fire_location(append_after_move(orders, append), orderKind, value, point);
}

bool team::queue_fire_group(bool append, std::int32_t orderKind, std::int32_t value, std::int32_t targetGroup)
{
    return orders.add_fire_group(append_after_move(orders, append), orderKind, value, targetGroup);
}

bool team::queue_defend(bool append, std::int32_t orderKind, std::int32_t value, std::int32_t orderFacing,
                        std::int32_t range, std::int32_t arc)
{
    return orders.add_defend(append_after_move(orders, append), orderKind, value, orderFacing, range, arc);
}

void team::order_members(int /*mode*/)
{
    int n = 0;
    // One pass over the chain per role class, so men of the same class keep their chain order.
    // Roles 4, 0, 8, 1 along the chain come out as 0, 8, 1, 4.
    for (int cls = 0; cls < 4; ++cls)
        for (soldier* s = first_member; s && n < kMaxMembers; s = s->list_next[kTeamLink])
            if (role_class(s->facts.word[soldier_facts::kTeamRole]) == cls) move_order[n++] = s;
    // Clears what an earlier, longer ordering left behind; move_to_destination stops at the first
    // null entry.
    for (int i = n; i < kMaxMembers; ++i) move_order[i] = nullptr;
}

void team::move_to_destination(std::int32_t moveKind, std::int32_t startBase)
{
    order_members(0);
    // Clamped because member_count is a stored number, not a count of the chain, and it sizes the
    // permutation that is indexed below.
    const int members = member_count < 0 ? 0 : (member_count > kMaxMembers ? kMaxMembers : member_count);
    const auto& permutation = random_permutation(members);
    int j = 0, k = 0;
    for (soldier* s : move_order)
    {
        if (!s) break;
        // Crew men and unfit men get no move; they drop their engagement instead. They use up
        // neither a start window (j) nor a formation place (k), so the movers stay evenly spaced.
        if (s->crew_role != 0 || !s->is_fit())
        {
            s->fire.engaged = false;
            s->release_fired_on();
            continue;
        }
        // Guns, vehicles and single men go to the destination itself. In larger infantry teams the
        // shuffled number is taken modulo 10, since only the first ten offsets are set: with 12
        // members a drawn 11 uses offset 1.
        world_point target = destination;
        // The permutation only covers `members` entries; past them the formation slot is k itself.
        if (kind == 0 && member_count >= 2)
            target = target +
                     team_formation_offsets[k < members ? permutation[static_cast<std::size_t>(k)] % 10 : k];
        // A named object lives until the end of this loop pass, so it covers the move_to_cover
        // call; an unnamed temporary would be gone before it.
        const cover_read_reason why("a group's move to its point");
        // Each mover's window is 1500 ms longer than that of the one before: with a start base of
        // 0 the ranges are 501, 2001, 3501 and so on.
        s->move_to_cover(target, s->posture_for_move(moveKind), start_range(startBase, j), 0);
        s->path_index = 1;
        ++j;
        if (kind == 0) k = (k + 1) % 10;
    }
}

void team::pass_route_to_members()
{
    // Bounds the copy to the waypoints that route really has; a negative count gives the men an
    // empty path.
    const int n = route_count < 0 ? 0 : (route_count > kRouteWaypoints ? kRouteWaypoints : route_count);
    for (soldier* s = first_member; s; s = s->list_next[kTeamLink])
    {
        if (!s->is_fit()) continue;
        s->path_index = 0;
        s->path_count = n;
        for (int i = 0; i < n; ++i) s->path[i] = route[i];
    }
}

void team::face_point(const world_point& point)
{
    for (soldier* s = first_member; s; s = s->list_next[kTeamLink])
    {
        if (!s->is_fit()) continue;
        // In a gun or vehicle team only the gun or vehicle itself turns.
        if (vehicle_slot >= 0 && s->kind == SOLDIER_MAN) continue;
        s->turn_towards(point, 0);
    }
}

void team::attack(const world_point& point, soldier* target)
{
    team* targetTeam = target ? get_team(target->team_slot) : nullptr;
    const full_group* targetGroup = target ? get_group(target->group_slot) : nullptr;
    // A killed group offers no targets to choose from, so the men then share out the target's team
    // through the cursor below.
    if (targetGroup && targetGroup->status == GROUP_KILLED) targetGroup = nullptr;
    const bool vehicleAttack = targetTeam && targetTeam->kind >= 1 && targetTeam->kind <= 3;
    soldier* targetUnit = target;
    // A crew man stands for his gun or vehicle: the fire goes to the first member of his team that
    // is not a man, or to himself if there is none.
    if (vehicleAttack && target->kind == SOLDIER_MAN)
    {
        targetUnit = nullptr;
        for (soldier* s = targetTeam->first_member; s; s = s->list_next[kTeamLink])
            if (s->kind != SOLDIER_MAN)
            {
                targetUnit = s;
                break;
            }
        if (!targetUnit) targetUnit = target;
    }
    // A team without members as the target: fire at the target itself, never follow an empty chain.
    soldier* cursor = targetTeam && targetTeam->first_member ? targetTeam->first_member : target;
    soldier* remembered = targetUnit;

    // Number of forced shooters still wanted: 7 members give 2, 2 members give 1, a gun or vehicle
    // team none. It goes down only when a man starts firing with weapon slot 3 current, so starts
    // with other slots leave it as it is.
    int quota = kind != 0 ? 0 : (member_count / 3 > 0 ? member_count / 3 : 1);
    for (soldier* s = first_member; s; s = s->list_next[kTeamLink])
    {
        if (!s->is_fit() || s->kind != SOLDIER_MAN) continue;
        bool started;
        if (vehicleAttack)
            started = s->fire_at_unit(targetUnit->slot, true, quota > 0);
        else if (target)
        {
            soldier* choice = targetGroup ? get_soldier(s->choose_target(targetGroup->slot)) : nullptr;
            if (choice && choice->condition >= 1 && choice->condition <= 3)
                started = s->fire_at_unit(choice->slot, false, quota > 0);
            else
            {
                // Without a usable choice of his own, each man takes the next member of the
                // target's team, wrapping at the end: four men against three targets fire at 1, 2,
                // 3, 1.
                started = s->fire_at_unit(cursor->slot, false, quota > 0);
                remembered = cursor;
                soldier* next = cursor->list_next[kTeamLink];
                cursor = next ? next
                              : (targetTeam && targetTeam->first_member ? targetTeam->first_member : target);
            }
        }
        else
            started = s->fire_at_location(point, false, quota > 0);
        if (started && s->current_weapon_slot() == 3) --quota;
        // An infantryman who could not start turns to the unit last handed out by the cursor, or
        // to the original target unit if the cursor was not used yet.
        if (!started && kind == 0) s->turn_towards(target ? remembered->position : point, 101);
    }
}

bool team::fire_smoke(const world_point& point)
{
    // Measured from the team's centre, not from each man, and cut to whole units for the range
    // checks below.
    const world_point d = point - centre;
    const int distance = static_cast<int>(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    if (vehicle_slot < 0)
    {
        face_point(point);
        // A quarter of the team, at least one: 9 members give 2, 3 give 1. Only men who really
        // start are counted, so a refusal passes the task to the next man.
        int n = member_count / 4 > 0 ? member_count / 4 : 1;
        bool any = false;
        for (soldier* s = first_member; s && n > 0; s = s->list_next[kTeamLink])
        {
            if (!s->is_fit()) continue;
            bool smoke = false;
            for (int w = 0; w < 4; ++w)
                if (s->ammunition[w][3] > 0) smoke = true;
            if (!smoke || !s->can_engage_at_range(distance)) continue;
            if (s->fire_at_location(point, true, true))
            {
                any = true;
                --n;
            }
        }
        return any;
    }
    const vehicle* v = vehicle_record ? vehicle_record : get_vehicle_record(vehicle_slot);
    if (!v || v->abandoned() || v->destroyed()) return false;
    // A gun or vehicle lays smoke through the first mount that has smoke rounds, a man
    // on it and the range: secondary mounts first, each kind from mount 3 down.
    for (int k : {1, 0})
        for (int m = 3; m >= 0; --m)
        {
            if (!get_weapon_instance(v->weapon_at(k, m)) || v->stock(k, m, 3) <= 0) continue;
            // The crew array is flat, four mounts to a kind: secondary mount 3 is entry 7, primary
            // mount 0 is entry 0.
            soldier* crew = get_soldier(v->mount_crew[k * 4 + m]);
            if (!crew) continue;
            const ::weapon_row* row = Weapon_data_base ? Weapon_data_base->at(crew->weapon_row(0)) : nullptr;
            if (!row || distance < row->word[::weapon_row::kMinRange] ||
                distance > row->word[::weapon_row::kFirstMaxRange + 3])
                continue;
            // The first mount that passes the checks settles the result, even if its crew man then
            // refuses to fire.
            return crew->fire_at_location(point, true, false);
        }
    face_point(point);
    return false;
}

int team::notify_group(soldier* man, int code)
{
    full_group* g = get_group(group_slot);
    return g ? g->on_team_event(this, man, code) : -1;
}

bool team::find_support_weapon(std::int32_t& minRange, std::int32_t& maxRange) const
{
    for (const soldier* s = first_member; s; s = s->list_next[kTeamLink])
    {
        if (!s->is_fit() || s->out_of_action) continue;
        const weapon_instance* w = get_weapon_instance(s->carried_weapons[0]);
        const ::weapon_row* row = w && Weapon_data_base ? Weapon_data_base->at(w->weapon_row) : nullptr;
        if (!row) continue;
        const int mode = row->word[::weapon_row::kFireMode];
        if (mode != 1 && mode != 3) continue;
        // The two outputs are written only once a weapon is found; on false the caller's values
        // stay untouched.
        minRange = row->word[::weapon_row::kMinRange];
        maxRange = 0;
        for (int t = 0; t < 5; ++t)
            if (row->word[::weapon_row::kFirstMaxRange + t] > maxRange)
                maxRange = row->word[::weapon_row::kFirstMaxRange + t];
        return true;
    }
    return false;
}

void team::kill_all()
{
    // The link is read after take_hit returns, so a hit must leave the man on the team's chain.
    // Members outside condition 1-3 are passed over.
    for (soldier* s = first_member; s; s = s->list_next[kTeamLink])
        if (s->condition >= 1 && s->condition <= 3) s->take_hit(0, 3, nullptr);
    // Set after the loop, so 5 stands whatever the hits did to the status on the way.
    status = 5;
}

void team::surrender()
{
    for (soldier* s = first_member; s; s = s->list_next[kTeamLink])
        if (s->condition >= 1 && s->condition <= 3) s->surrender();
    status = 2;
}
