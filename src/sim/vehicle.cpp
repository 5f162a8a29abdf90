#include <algorithm>
#include "sim/vehicle.h"

#include <cstring>

#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "scenario/team.h"

void vehicle::reset(int newSlot)
{
    motion_factor = 0.2f;
    motion_mode = 2;
    slot = newSlot;
}

bool vehicle::setup(team& owner, int rowIndex, int supplyFactor)
{
    const vehicle_row* source = Vehicle_data_base ? Vehicle_data_base->at(rowIndex) : nullptr;
    if (!source) return false;
    row = *source;
    supply_factor = supplyFactor;
    row.word[vehicle_row::kKey] = rowIndex;
    owner.vehicle_record = this;
    owner.vehicle_slot = slot;
    full_group* group = get_group(owner.group_slot);
    if (group) group->vehicle_record = this;
    const std::int32_t c = row.word[vehicle_row::kVehicleClass];
    armour_class = c <= 3 ? 2 : (c < 6 ? 1 : 3);
    owner.kind = armour_class;
    for (int k = 0; k < 2; ++k)
        for (int m = 0; m < 4; ++m)
            for (int t = 0; t < 5; ++t) stock(k, m, t) = 0;
    team_slot = owner.slot;
    group_slot = owner.group_slot;
    side = owner.side;
    team_value = owner.group_value;
    value = -1;
    living_crew = std::max(0, row.word[vehicle_row::kCrewCount]);
    hatch_open = 0;
    abandon_marked = false;
    return true;
}

bool vehicle::create_weapon_instances()
{
    for (int m = 0; m < 4; ++m)
    {
        for (int k : {1, 0})
        {
            std::int32_t& w = row.word[(k == 0 ? vehicle_row::kFirstWeapon : vehicle_row::kSecondWeapon) + m];
            if (w == -1) continue;
            w = create_mount_instance(w, -1, slot, m, k);
        }
    }
    return true;
}

int vehicle::create_mount_instance(int weaponRow, int instanceValue, int vehicleSlot, int mount,
                                   int mountKind)
{
    if (!current_scenario) return -1;
    const int index = current_scenario->new_weapon_instance();
    if (index < 0) return -1;
    weapon_instance& w = *weapon_slots[static_cast<std::size_t>(index)];
    w.reset(index);
    w.weapon_row = weaponRow;
    w.owner_slot = unit_slot;
    w.owner_team = team_slot;
    w.vehicle_slot = vehicleSlot;
    w.mount_index = mount;
    w.mount_kind = mountKind;
    w.value = instanceValue;
    w.flags =
        static_cast<std::uint8_t>((w.flags & ~weapon_instance::kFlagLoaded) | weapon_instance::kFlagGiven);
    w.loaded_type = w.previous_type = -1;
    for (int t = 0; t < 5; ++t)
    {
        if (stock(mountKind, mount, t) <= 0) continue;
        --stock(mountKind, mount, t);
        w.flags |= weapon_instance::kFlagLoaded;
        w.loaded_type = w.previous_type = w.requested_type = t;
        break;
    }
    const weapon_row* wr = Weapon_data_base ? Weapon_data_base->at(weaponRow) : nullptr;
    w.rounds = wr ? wr->word[weapon_row::kMagazine] : 0;
    w.magazine_average = (stock(mountKind, mount, 0) + stock(mountKind, mount, 1) +
                          stock(mountKind, mount, 2) + stock(mountKind, mount, 4)) /
                         4;
    return index;
}

bool vehicle::assign_crew_to_weapons()
{
    for (std::int32_t& c : mount_crew) c = -1;
    return true;
}

int vehicle::weapon_at(int mountKind, int mount) const
{
    if (mount < 0 || mount > 3) return -1;
    if (mountKind == 0) return row.word[vehicle_row::kFirstWeapon + mount];
    if (mountKind == 1) return row.word[vehicle_row::kSecondWeapon + mount];
    return -1;
}

std::int32_t& vehicle::stock(int mountKind, int mount, int type)
{
    return row
        .word[(mountKind == 0 ? vehicle_row::kFirstStocks : vehicle_row::kSecondStocks) + 5 * mount + type];
}

std::int32_t vehicle::stock(int mountKind, int mount, int type) const
{
    return row
        .word[(mountKind == 0 ? vehicle_row::kFirstStocks : vehicle_row::kSecondStocks) + 5 * mount + type];
}

bool vehicle::has_ammunition(int mountKind, int mount, int type) const
{
    if ((mountKind != 0 && mountKind != 1) || mount < 0 || mount > 3 || type < 0 || type > 4) return false;
    return stock(mountKind, mount, type) > 0;
}

bool vehicle::weapon_disabled(int mountKind, int mount) const
{
    const weapon_instance* w = get_weapon_instance(weapon_at(mountKind, mount));
    return w && w->disabled();
}
