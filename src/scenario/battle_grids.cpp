#include "scenario/battle_life_cycle.h"
#include "scenario/battle_state_hash.h"

// The simulation's grids (terrain grid, block map, path grid, cover map) are
// wired in here once they exist; until then a battle has none.
bool build_battle_grids(bool)
{
    return true;
}

void release_battle_grids() {}

victory_block_access* battle_block_access()
{
    return nullptr;
}

void feed_battle_grids(HB_Util::StateHash&) {}
