#include "scenario/battle_life_cycle.h"

bool BattleActive = false;

void end_battle()
{
    BattleActive = false;
}

void reset_buildings() {}
