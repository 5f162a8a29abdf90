#pragma once
// Obscuration added for every cell a sight line walks; the scenario's weather
// selects it. 0 until a scenario sets it.

#include <cstdint>

extern std::int32_t weather_sight_cost;
