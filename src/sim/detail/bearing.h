#pragma once
// A bearing without atan2 for tests that only compare it: within 2e-7 rad of
// the true bearing, so a caller that keeps well clear of its thresholds gets
// the answer the float bearing (heading_of_vector) would give and asks that
// only near them.

#include <cmath>

#include "scenario/world_point.h"

namespace sight_detail
{

inline constexpr double kPiD = 3.14159265358979323846;

// atan of u for |u| <= tan(pi/8): the alternating series to u^13, so the error
// is below u^15 / 15 < 1.2e-7.
inline double small_atan(double u)
{
    const double u2 = u * u;
    return u * (1.0 + u2 * (-1.0 / 3 +
                            u2 * (1.0 / 5 +
                                  u2 * (-1.0 / 7 + u2 * (1.0 / 9 + u2 * (-1.0 / 11 + u2 * (1.0 / 13)))))));
}

// The bearing of (x, z) as heading_of_vector measures it (clockwise from -z,
// in [0, 2 pi], 2 pi only by rounding), or -1 when there is none to rely on
// (zero or not finite).
inline double approx_bearing(float x, float z)
{
    const double ax = std::fabs(static_cast<double>(x)), ay = std::fabs(static_cast<double>(z));
    const double hi = ax > ay ? ax : ay, lo = ax > ay ? ay : ax;
    if (!(hi > 0.0) || !(hi < 1.0e300)) return -1.0;
    const double r = lo / hi;  // in [0, 1]
    constexpr double kTanPiOver8 = 0.41421356237309503;
    double a = r <= kTanPiOver8 ? small_atan(r) : kPiD / 4 + small_atan((r - 1.0) / (r + 1.0));
    if (ax > ay) a = kPiD / 2 - a;  // now the angle from the z axis, in [0, pi/2]
    // Forward is -z; x to the right.
    if (z > 0.0f) a = kPiD - a;
    return x < 0.0f ? 2 * kPiD - a : a;
}

// static_cast<int>(heading_of_vector(v) * degrees), with atan2 asked only
// when the bearing lies within a hundredth of a degree of a whole degree:
// elsewhere the close bearing (within 1e-5 degrees) and the float one (a few
// float steps, 1e-4 degrees) truncate alike. For degrees near 180 / pi.
inline int whole_degrees_bearing(const world_point& v, float degrees)
{
    const double a = approx_bearing(v.x, v.z);
    if (a >= 0.0)
    {
        const double t = a * static_cast<double>(degrees);
        const int whole = static_cast<int>(t);
        const double part = t - static_cast<double>(whole);
        if (part > 0.01 && part < 0.99) return whole;
    }
    return static_cast<int>(heading_of_vector(v) * degrees);
}

}  // namespace sight_detail
