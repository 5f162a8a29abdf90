#pragma once
#include <cstdint>

// 1 while Space is held in the battle screen; the unit-marker renderer reads it.
extern std::uint8_t SpaceKeyHeld;
