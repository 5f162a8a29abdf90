#pragma once
// One organised unit of a battle (squad, section, platoon, or a gun or vehicle
// with its crew), built from a group row. Lives in a slot of group_slots;
// streamed as "full_group" with four values {group_id, key, slot, members};
// a read refuses a slot outside the group slots, a member count outside its
// member slots or a key below -1.
//
// The group links its teams and soldiers but owns neither: the slot arrays do.

#include <cstdint>

#include "scenario/data_bases.h"
#include "scenario/facts.h"
#include "scenario/group_order.h"
#include "scenario/world_point.h"
#include "util/archive.h"
#include "util/object.h"
#include "util/object_stream.h"

namespace HB_Net
{
class OrderMove;
class OrderDefend;
class OrderAttackGroup;
class OrderAttackLocation;
}  // namespace HB_Net

class team;
class soldier;
class vehicle;
struct group_row;

enum group_status : std::int32_t
{
    GROUP_OUT_AFTER_BATTLE = -1,
    GROUP_IN_ACTION = 0,
    GROUP_SURRENDERED = 2,
    GROUP_VEHICLE_ABANDONED = 3,
    GROUP_KILLED = 5,
};

class full_group : public HB_Util::Object
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;
    static int Register();

    full_group();
    // For saved forces: identity, row, key, member slots and counters, strength
    // and threat; no route, links or orders.
    full_group(const full_group& source);
    full_group& operator=(const full_group&) = delete;
    ~full_group() override;

    const HB_Util::ClassDescriptor* GetClass() const override { return &ClassInfo; }
    HB_STREAMED_OBJECT
    int GetMemorySize() const override;
    std::uint8_t Checksum() const override;

    template <class Archive>
    void Serialize(Archive& ar)
    {
        Object::Serialize(ar);
        ar.Value(group_id);
        ar.Value(facts.word[8]);  // the key
        ar.Value(slot);
        ar.Value(members);
        ar.Check(StreamedValuesValid());
    }
    bool StreamedValuesValid() const;

    void reset_for_scenario();
    // Builds teams and soldiers from the row of `key`; a `previous` group of
    // the same key gives its men's records to the new soldiers in order.
    // False when the key has no row or a slot array ran full (what was built
    // stays linked and counted). New men's names are drawn from `draw`, which
    // the battle set-up gives as the simulation's generator.
    bool build_from_row(std::int32_t key, const full_group* previous, random_draw& draw);
    void add_team(int teamSlot);
    void add_soldier(int soldierSlot);
    void count_members();
    void update_strength();
    void update_strength_value();
    void update_capabilities();
    void update_centre();

    // The group row, or null.
    const group_row* row_data() const;
    // Row index and key of the group row live in the facts (words 7 and 8).
    std::int32_t row() const { return facts.word[group_facts::kRow]; }
    std::int32_t key() const { return facts.word[group_facts::kKey]; }
    bool is_vehicle_group() const;

    std::int32_t group_id = -1;
    full_group* next_group = nullptr;
    team* first_team = nullptr;
    soldier* first_soldier = nullptr;
    std::int32_t slot = -1;
    std::int32_t copied_value = -1;
    std::int32_t side = -1;
    std::int32_t player = -1;
    world_point centre;
    world_point deploy_point;
    bool any_team_active = true;
    group_facts facts;
    vehicle* vehicle_record = nullptr;
    std::int32_t team_count = 0;
    std::int32_t soldier_count = 0;
    std::int32_t status = GROUP_IN_ACTION;
    std::int32_t members = 0;
    std::int32_t fit_count = 0;
    std::int32_t able_count = 0;
    std::int32_t cover = 0;
    std::int32_t concealment = 0;
    std::int32_t morale_value = 0;
    std::int32_t best_value = 0;
    std::int32_t strength = 0;
    std::int32_t base_strength = 0;
    std::int32_t strength_per_mille = 0;
    bool can_fire = true;
    bool can_smoke = true;
    bool can_move = true;
    float threat_heading = -1.0f;
    AIGroupOrderList orders;
    // 3 when the local player sees a fit man of the group, else 0.
    std::int32_t visibility = 0;

    // The group's behaviour once a second: centre, threat, strength, the
    // morale step on its timer and the order cycle (group_think.cpp). The
    // order step's result when it ran, else true.
    bool think();
    void morale_step();
    // The state the morale rules ask for, or -1 for no change.
    std::int32_t next_morale_state() const;
    bool order_step();
    bool order_finished();
    bool next_order();
    bool continue_current();
    bool plan_default_defend();
    bool plan_by_morale();
    bool apply_immediate_order();
    // A soldier's report through its team: -1, 1, 2 or 12 (an action for the soldier).
    int on_team_event(team* reporter, soldier* man, int code);
    // A point up to 100 units toward the other group; false when it is gone or within 10.
    bool approach_point(int otherSlot, world_point& point) const;
    // Isolated near the enemy: an enemy group within 20, no friendly one.
    bool isolated_near_enemy() const;

    // --- orders from the messages (group_dispatch.cpp) ---
    // Each queues the order on the group, hands it to the teams and fit
    // soldiers and starts it when it is the only one; false, with nothing
    // changed, for a mode the group cannot carry out.
    bool order_move(const HB_Net::OrderMove& order);
    bool order_defend(const HB_Net::OrderDefend& order);
    bool order_attack_group(const HB_Net::OrderAttackGroup& order);
    bool order_attack_location(const HB_Net::OrderAttackLocation& order);
    // Hand the group's new order to every team and fit soldier; true when all took it.
    bool pass_move_order(bool append, std::int32_t kind, std::int32_t value, const world_point& target,
                         const world_point& offset);
    bool pass_defend_order(bool append, std::int32_t kind, std::int32_t value, std::int32_t facing,
                           std::int32_t range, std::int32_t arc);
    bool pass_fire_location_order(bool append, std::int32_t kind, std::int32_t value,
                                  const world_point& point);
    bool pass_fire_group_order(bool append, std::int32_t kind, std::int32_t value, std::int32_t targetGroup);
    // Written into the group's, every team's and every fit soldier's list.
    void set_queue_mode(bool flag);
    void set_done(bool flag);
    // Puts the current queued order in force; false when there is none or its target is gone.
    bool start_current_order(bool keepStart);
    void halt_members();
    // Every team to the group's destination, team j starting its men from 2000 j ms.
    void move_teams(std::int32_t kind);
    void pass_route_to_teams();
    // Deployment: the teams stand at the destination in formation, facing the enemy.
    void deploy_at_destination();

    // The kind of the order in force and a copy of it: -1 / invalid for a
    // group out of action; with `plan` an empty immediate order is first
    // planned as the default defence (kind 3 when it stays empty).
    std::int32_t current_order_kind(bool plan = true);
    AIGroupOrder get_current_order(bool plan = true);

    // Route and destination of the group's move in force.
    world_point destination;
    route_waypoint route[kRouteWaypoints];
    std::int32_t route_count = 0;
    // The threat record: engaged while a man fought in the last 30 s.
    bool engaged = false;
    std::int32_t last_engaged = -30000;  // game time, ms
    std::int32_t threat_group = -1;
    world_point threat_point;
    std::int32_t remembered_team = -1;  // the last enemy team that fired on the group
};

// Direction (x, 0, z) from a side's front toward its enemy, as the computer
// opponent's player records know it; (0, 0, 0) until the roster provides it.
world_point side_enemy_direction(int side);
