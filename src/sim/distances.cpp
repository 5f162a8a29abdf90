/*
 * Measures distance as the larger of the two axis differences, in float, saturated int or whole
 * cells.
 */
#include "sim/distances.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
int trunc_to_int(float v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return 2147483647;
    // Stops at -2147483647, one above the lowest int, so that std::abs of the result cannot
    // overflow.
    if (v <= -2147483520.0f) return -2147483647;
    return static_cast<int>(v);
}
}  // namespace

float chebyshev_distance(const world_point& a, const world_point& b)
{
    const float dz = std::fabs(std::trunc(a.z - b.z));
    return std::max(std::fabs(a.x - b.x), dz);
}

int chebyshev_distance_int(const world_point& a, const world_point& b)
{
    return std::max(std::abs(trunc_to_int(a.x - b.x)), std::abs(trunc_to_int(a.z - b.z)));
}

int block_distance(int x1, int z1, int x2, int z2)
{
    // Widened first, as the difference of two ints can need 33 bits.
    const long long dx = std::llabs(static_cast<long long>(x1) - x2),
                    dz = std::llabs(static_cast<long long>(z1) - z2);
    return static_cast<int>(std::min<long long>(std::max(dx, dz), 2147483647LL));
}
