#include "scenario/battle_life_cycle.h"

bool BattleActive = false;

void end_battle()
{
    BattleActive = false;
}

void load_battle_world(const std::string&) {}

void reset_buildings() {}
