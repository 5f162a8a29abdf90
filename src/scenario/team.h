#pragma once
// A fire team of a group, or a group's gun or vehicle with its crew. Lives in
// a slot of team_slots; known by that slot. A vehicle team holds the soldier
// record of its gun or vehicle as its first member, then the crew men.
//
// Members are owned by soldier_slots, never by the team.

#include <cstdint>
#include <functional>

#include "scenario/data_bases.h"
#include "scenario/facts.h"
#include "scenario/group_order.h"
#include "scenario/world_point.h"

class soldier;
class vehicle;

class team
{
public:
    static constexpr int kMaxMemberSlots = 60;
    // move_order holds 30, so a team never takes more members than that.
    static constexpr int kMaxMembers = 30;

    team();
    ~team() = default;
    team(const team&) = delete;
    team& operator=(const team&) = delete;

    void reset(int newSlot);
    // Creates and sets up the vehicle record. False when no vehicle slot is
    // free or the key has no vehicle row (nothing is linked then).
    bool create_vehicle(std::int32_t vehicle_key);
    // Joins the soldier in `soldierSlot`, taking over `saved` when its unit key
    // matches; a man without a saved record is named from `draw`. The new
    // member count, or -1 when the soldier is not valid or the team is full
    // (nothing changes then).
    int add_soldier(int soldierSlot, const soldier* saved, random_draw& draw);
    void assign_crew();
    bool finish_setup();
    void update_centre();
    // The group's once-a-second step for the team: the centre follows the men. Always true.
    bool think();
    float facing_to_enemy(const world_point& point) const;
    // The same with each enemy team standing at `centreOf(team)`.
    float facing_to_enemy(const world_point& point,
                          const std::function<world_point(const team&)>& centreOf) const;
    void deploy_members();

    bool is_vehicle_team() const { return kind != 0; }

    // --- orders relayed from the group (team_orders.cpp) ---
    // The group's order into the team's own list; appended only when asked and
    // the last queued order is a move (a move then starts from its point A).
    bool queue_move(bool append, std::int32_t kind, std::int32_t value, const world_point& target,
                    const world_point& offset);
    bool queue_fire_location(bool append, std::int32_t kind, std::int32_t value, const world_point& point);
    bool queue_fire_group(bool append, std::int32_t kind, std::int32_t value, std::int32_t targetGroup);
    bool queue_defend(bool append, std::int32_t kind, std::int32_t value, std::int32_t facing,
                      std::int32_t range, std::int32_t arc);
    // Sends the fit men to `destination` in formation; the j-th mover starts
    // within base + 501 + 1500 j ms.
    void move_to_destination(std::int32_t moveKind, std::int32_t startBase);
    // Fills move_order by the members' roles; `mode` is unused (always 0).
    void order_members(int mode);
    void pass_route_to_members();
    // Fire at `target` (a soldier) or, without one, at the point; a third of an
    // infantry team (at least one) is forced to fire.
    void attack(const world_point& point, soldier* target);
    // True when any member started to lay smoke at the point.
    bool fire_smoke(const world_point& point);
    void face_point(const world_point& point);
    // A member's report to the group (full_group::on_team_event); its result.
    int notify_group(soldier* man, int code);
    // The first fit member with an indirect-fire weapon in slot 0: its least
    // and greatest range. False when there is none.
    bool find_support_weapon(std::int32_t& minRange, std::int32_t& maxRange) const;
    // Every member of condition 1-3 is killed (or surrenders); the team's status becomes 5 (2).
    void kill_all();
    void surrender();
    // The start range of the j-th moving member for a start base.
    static std::int32_t start_range(std::int32_t startBase, int j) { return startBase + 501 + 1500 * j; }

    std::int32_t slot = -1;
    std::int32_t group_slot = -1;
    std::int32_t group_value = -1;
    std::int32_t vehicle_slot = -1;
    std::int32_t reserved = -1;
    std::int32_t side = -1;
    std::int32_t player = -1;
    std::int32_t kind = 0;
    route_waypoint route[kRouteWaypoints];
    std::int32_t route_count = 0;
    team* next_team = nullptr;
    team* next_in_group = nullptr;
    soldier* first_member = nullptr;
    bool armed = false;
    float facing = -1.0f;
    world_point centre;
    world_point destination;
    world_point deploy_point{-1.0f, 0.0f, 0.0f};
    bool active = true;
    std::int32_t member_slots[kMaxMemberSlots];
    soldier* move_order[kMaxMembers] = {};
    vehicle* vehicle_record = nullptr;
    group_facts facts;
    std::int32_t status = 0;
    std::int32_t member_count = 0;
    AIGroupOrderList orders;

    template <class Self, class Visit>
    static void visit_state(Self& s, Visit&& visit)
    {
        visit(s.slot);
        visit(s.group_slot);
        visit(s.group_value);
        visit(s.vehicle_slot);
        visit(s.reserved);
        visit(s.side);
        visit(s.player);
        visit(s.kind);
        visit(s.route);
        visit(s.route_count);
        visit(s.next_team);
        visit(s.next_in_group);
        visit(s.first_member);
        visit(s.armed);
        visit(s.facing);
        visit(s.centre);
        visit(s.destination);
        visit(s.deploy_point);
        visit(s.active);
        visit(s.member_slots);
        visit(s.move_order);
        visit(s.vehicle_record);
        visit(s.facts.word);
        visit(s.status);
        visit(s.member_count);
        visit(s.orders);
    }
};
// Its size changes with its fields: a new one is visited in visit_state or named there as not state.
static_assert(sizeof(team) == 3440);

// The formation offsets of deployment and moves; entries 10-29 are zero.
extern const world_point team_formation_offsets[30];
