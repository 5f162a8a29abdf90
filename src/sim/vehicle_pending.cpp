// Least behaviour of the vehicle outcomes until the vehicle work builds them:
// each only sets its status byte (a knocked-out mount disables its weapon).
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/vehicle.h"

bool vehicle::knock_out_mount(int mountKind, int mount)
{
    weapon_instance* w = get_weapon_instance(weapon_at(mountKind, mount));
    if (!w || w->disabled()) return false;
    w->flags |= weapon_instance::kFlagDisabled;
    return true;
}

bool vehicle::immobilise()
{
    if (status[kImmobilised]) return false;
    status[kImmobilised] = 1;
    return true;
}

bool vehicle::abandon()
{
    if (status[kAbandoned]) return false;
    status[kAbandoned] = 1;
    return true;
}

bool vehicle::destroy(soldier*, bool)
{
    if (status[kDestroyed]) return false;
    status[kDestroyed] = 1;
    return true;
}
