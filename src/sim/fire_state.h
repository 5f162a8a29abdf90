#pragma once
// The fire-control state every soldier carries: which weapon slot and
// ammunition type are in use, the chosen and default choices, the target.
// Only the fields the battle model reads are here so far.

#include <cstdint>

#include "scenario/world_point.h"

struct fire_state
{
    std::int32_t weapon_slot = -1;
    std::int32_t ammunition_type = -1;
    std::int32_t target_slot = -1;
    world_point target_point{-1.0f, -1.0f, -1.0f};  // y stays -1 while no point is held
    bool engaged = false;
    std::int32_t chosen_slot = -1;
    std::int32_t chosen_type = -1;
    std::int32_t default_slot = -1;
};
