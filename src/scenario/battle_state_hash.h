#pragma once
// One hash of the battle's simulation state: the slot arrays and every field
// of soldiers, teams, groups, vehicles and weapon instances that the
// simulation reads, their order lists, the sector map, the victory-location
// holders, the grids the simulation writes, the time slicing, both random
// generators' states and the turn counter. Links are hashed as slot numbers,
// never as addresses; presentation state (selection, flag models, camera)
// never enters. Two simulations fed the same orders give equal hashes every
// tick. Work that adds simulation state adds it here.

#include <cstdint>

namespace HB_Util
{
class StateHash;
}

// The hash of the current battle (of the empty state when there is none) at `turn`.
std::uint64_t battle_state_hash(std::int64_t turn);
// The same into a running hash.
void feed_battle_state(HB_Util::StateHash& hash, std::int64_t turn);

// Parts of the state that live with their owners (battle_life_cycle.cpp, battle_grids.cpp).
void feed_slicing_state(HB_Util::StateHash& hash);
void feed_battle_grids(HB_Util::StateHash& hash);
