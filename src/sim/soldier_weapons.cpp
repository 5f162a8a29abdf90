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

namespace
{
// The animation class and id of the weapon row in `weaponSlot` (0-2); false when the slot holds no
// instance or its row is unknown, or its class lies outside the animation folders.
bool weapon_animation_of(const soldier& s, int weaponSlot, std::int32_t& cls, std::int32_t& id)
{
    if (weaponSlot < 0 || weaponSlot > 2) return false;
    const weapon_instance* w = get_weapon_instance(s.carried_weapons[weaponSlot]);
    const weapon_row* row = (w && Weapon_data_base) ? Weapon_data_base->at(w->weapon_row) : nullptr;
    if (!row) return false;
    cls = row->word[weapon_row::kAnimationClass];
    id = row->word[weapon_row::kAnimationId];
    return cls >= 0 && cls <= 12;
}
}  // namespace

void soldier::choose_weapon_animation()
{
    if (kind != SOLDIER_MAN) return;
    for (int i = 0; i < 3; ++i)
    {
        if (!get_weapon_instance(carried_weapons[i])) continue;
        std::int32_t cls = 0, id = 0;
        if (!weapon_animation_of(*this, i, cls, id)) break;
        anim_weapon_class = cls;
        anim_weapon_id = id;
        return;
    }
    // Unarmed: the bare-handed set of the man's side.
    anim_weapon_class = 0;
    anim_weapon_id = side == 1 ? 12001 : 1001;
}

void soldier::update_weapon_animation()
{
    if (kind != SOLDIER_MAN || crew_role == 1) return;
    int weaponSlot = fire.chosen_slot;
    if (weaponSlot < 0)
    {
        if (fire.engaged)
            weaponSlot = fire.weapon_slot;
        else if (fire.default_slot >= 0)
            weaponSlot = fire.default_slot;
        else
        {
            weaponSlot = 1;
            for (int i = 0; i < kWeaponSlotsCarried; ++i)
                if (get_weapon_instance(carried_weapons[i]))
                {
                    weaponSlot = i;
                    break;
                }
        }
    }
    // Grenades and close combat (slots 3 and 4) keep the weapon animations they interrupt.
    std::int32_t cls = 0, id = 0;
    if (!weapon_animation_of(*this, weaponSlot, cls, id)) return;
    if (id >= 12027 && id <= 12029) return;
    anim_weapon_class = cls;
    anim_weapon_id = id;
}
