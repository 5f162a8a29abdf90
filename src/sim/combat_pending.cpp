// Cover moves and fire control are built with the combat work. Until they
// land: a cover move walks straight to the point at once, and nothing fires.
#include "scenario/soldier.h"

// Fire control's shot effects and fire sound: nothing until fire control lands.
void soldier::shot_effects(weapon_instance*) {}
void soldier::play_fire_sound(int) {}

// The think step; until it lands the soldier only carries out its order.
void soldier::think()
{
    execute_order();
}

void soldier::move_to_cover(const world_point& point, int /*posture*/, int /*randomRange*/, int /*baseDelay*/)
{
    clear_path();
    set_destination(point, 0);
    queue_action(21, -1, 0, 0);
}

bool soldier::fire_at_unit(int /*targetSlot*/, bool /*armoured*/, bool /*forced*/)
{
    return false;
}

bool soldier::fire_at_location(const world_point& /*point*/, bool /*smoke*/, bool /*forced*/)
{
    return false;
}

bool soldier::can_engage_at_range(int /*range*/) const
{
    return false;
}

// A killing hit puts the man out; the wounds and their effects come with the combat work.
void soldier::take_hit(int /*location*/, int severity, soldier* /*shooter*/)
{
    if (severity >= 3) condition = 4;
}

void soldier::surrender()
{
    out_of_action = true;
}
