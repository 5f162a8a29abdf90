// Fire control's shot effects and fire sound: nothing until fire control lands.
#include "scenario/soldier.h"

void soldier::shot_effects(weapon_instance*) {}
void soldier::play_fire_sound(int) {}
