// Least behaviour of the destructible buildings until they are built: no
// building takes damage and no unit stands on a floor.
#include "scenario/world_point.h"

#include <cstdint>

void damage_building_at(const world_point&, float, std::int32_t) {}
int find_nearest_building(const world_point&)
{
    return -1;
}
