#pragma once
// The per-battle record of a gun or vehicle beside the unit that moves and is
// drawn: a copy of its vehicle row, four mounts with a primary and a
// secondary weapon each, their stocks, the mount crew and the damage state.
//
// So far only the set-up the battle model needs: the record is linked to its
// team and group, its mounts get weapon instances, and the tests the groups
// ask. Stocks are not drawn yet (all 0) and nobody is put on a mount yet.

#include <array>
#include <cstdint>

#include "scenario/data_bases.h"
#include "scenario/facts.h"
#include "scenario/world_point.h"

class soldier;
class team;

class vehicle
{
public:
    // Status bytes.
    static constexpr int kImmobilised = 8, kDamaged = 16, kAbandoned = 17, kDestroyed = 18;

    void init_facts() { facts.reset(); }
    void reset(int newSlot);
    // Copies row `rowIndex`, links team, group and record. False (nothing
    // linked) for a row outside the table.
    bool setup(team& owner, int rowIndex, int supplyFactor);
    bool create_weapon_instances();
    int create_mount_instance(int weaponRow, int value, int vehicleSlot, int mount, int mountKind);
    bool assign_crew_to_weapons();

    // The mount's weapon instance of kind 0 (primary) or 1 (secondary), -1 none or another kind.
    int weapon_at(int mountKind, int mount) const;
    bool has_weapon(int mountKind, int mount) const { return weapon_at(mountKind, mount) >= 0; }
    bool has_ammunition(int mountKind, int mount, int type) const;
    bool weapon_disabled(int mountKind, int mount) const;
    std::int32_t& stock(int mountKind, int mount, int type);
    std::int32_t stock(int mountKind, int mount, int type) const;

    // --- damage ---
    // Armour of a part (0-5) against a facing (0 front, 1 side, 2 rear, 3 top).
    int part_armour(int part, int facing) const;
    // Hit weights of parts 0-4 for a facing (front and rear share one set; top
    // uses words for parts 0, 3 and 2 in their places) and of part 5.
    std::array<int, 5> part_weights(int facing) const;
    int rest_weight() const;
    // Draws: top roll; side roll unless top; part roll (none when the weights sum to 0).
    void roll_hit(const world_point& shotVector, float shotHeading, int& part, int& facing) const;
    // Ammunition type 2 never gets through part 4 (no draw); otherwise protection_stops.
    bool armour_stops(int part, int facing, int ammo, int penetration, int cover) const;
    int stopped_damage(int part) const;
    void penetrating_damage(int part, int& level, int& effect) const;
    void apply_damage(int part, int facing, int level, int effect, soldier* shooter);
    // Kills one crew member by index into the group's members; false when none was left.
    bool kill_crew_member(int index, soldier* shooter);

    // The vehicle-wide outcomes (mount knock-outs, immobilising, abandoning, destroying).
    bool knock_out_mount(int mountKind, int mount);
    bool immobilise();
    bool abandon();
    bool destroy(soldier* shooter, bool explode);

    bool immobilised() const { return status[kImmobilised] != 0; }
    bool abandoned() const { return status[kAbandoned] != 0; }
    bool destroyed() const { return status[kDestroyed] != 0; }

    vehicle_facts facts;
    std::uint8_t status[20] = {};
    std::int32_t armour_class = 0;
    soldier* unit = nullptr;
    std::int32_t unit_slot = -1;
    std::int32_t team_slot = -1;
    std::int32_t group_slot = -1;
    std::int32_t slot = -1;
    std::int32_t side = -1;
    std::int32_t team_value = -1;
    std::int32_t value = -1;
    std::int32_t supply_factor = 0;  // per mille, as set up
    float motion_factor = 0.2f;
    std::int32_t motion_mode = 2;
    vehicle_row row;
    std::int32_t mount_crew[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // Where the mounts traverse to (world bearings in radians, 0 none), set by soldier::turn_mount.
    float turret_bearing = 0.0f;
    world_point turret_aim[2];
    float desired_bearing[4] = {};
    std::uint8_t hatch_open = 0;
    std::uint8_t hatch_commander = 0;  // the vehicle has a commander's hatch that opens
    std::int32_t living_crew = 0;
    bool abandon_marked = false;
    std::int32_t damaged_model = -1;      // model words of the damaged and knocked-out look
    std::int32_t knocked_out_model = -1;
};
