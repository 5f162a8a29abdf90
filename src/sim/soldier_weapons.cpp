// Fire-control and set-up services of the soldier that the battle model calls.
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/vehicle.h"

int weapon_instance::reset(int newSlot)
{
    slot = newSlot;
    weapon_row = owner_slot = owner_team = weapon_slot = vehicle_slot = mount_index = mount_kind = value = -1;
    loaded_type = previous_type = requested_type = -1;
    flags &= 0xF0;
    rounds = counter = magazine_average = 0;
    low_reported = out_reported = false;
    return 0;
}

int soldier::weapon_row(int weaponSlot) const
{
    if (weaponSlot >= 0 && weaponSlot <= 2)
    {
        const weapon_instance* w = get_weapon_instance(carried_weapons[weaponSlot]);
        return w ? w->weapon_row : -1;
    }
    if (weaponSlot == 3) return 1;
    if (weaponSlot == 4) return 0;
    return -1;
}

vehicle* soldier::get_vehicle() const
{
    return vehicle_slot < 0 ? nullptr : get_vehicle_record(vehicle_slot);
}

void soldier::choose_weapon_animation()
{
    if (kind != SOLDIER_MAN || crew_role == 1) return;
    int weaponSlot = -1;
    if (fire.engaged)
        weaponSlot = fire.weapon_slot;
    else
    {
        for (int i = 0; i < kWeaponSlotsCarried && weaponSlot < 0; ++i)
            if (i < 3 && get_weapon_instance(carried_weapons[i])) weaponSlot = i;
        if (weaponSlot < 0) weaponSlot = 1;
    }
    // Grenades and close combat keep the weapon animations they interrupt.
    if (weaponSlot < 0 || weaponSlot > 2) return;
    const weapon_instance* w = get_weapon_instance(carried_weapons[weaponSlot]);
    const ::weapon_row* row = (w && Weapon_data_base) ? Weapon_data_base->at(w->weapon_row) : nullptr;
    if (!row) return;
    const int model = row->word[::weapon_row::kAnimationId];
    if (model >= 12027 && model <= 12029) return;
    const int cls = row->word[::weapon_row::kAnimationClass];
    if (cls < 0 || cls > 12) return;
    anim_weapon_class = cls;
    anim_weapon_id = model;
}
