#include "sim/line_of_sight.h"

std::int32_t weather_sight_cost = 0;
