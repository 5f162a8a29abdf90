#include "scenario/world_point.h"

#include <cmath>

float heading_of_vector(const world_point& v)
{
    constexpr float kTwoPi = 6.2831855f;
    float h = std::atan2(v.x, -v.z);
    if (h < 0.0f) h += kTwoPi;
    if (h >= kTwoPi) h -= kTwoPi;
    return h;
}
