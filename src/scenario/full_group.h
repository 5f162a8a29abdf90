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

    // The group's behaviour once a second (its morale and order cycle come with their own work).
    void think();

    // --- orders from the messages (group_dispatch.cpp) ---
    // Each queues the order on the group, hands it to the teams and fit
    // soldiers and starts it when it is the only one; false, with nothing
    // changed, for a mode the group cannot carry out.
    bool order_move(const HB_Net::OrderMove& order);
    bool order_defend(const HB_Net::OrderDefend& order);
    bool order_attack_group(const HB_Net::OrderAttackGroup& order);
    bool order_attack_location(const HB_Net::OrderAttackLocation& order);
};

// Direction (x, 0, z) from a side's front toward its enemy, as the computer
// opponent's player records know it; (0, 0, 0) until the roster provides it.
world_point side_enemy_direction(int side);
