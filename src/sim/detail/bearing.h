#pragma once
// A bearing without atan2 for tests that only compare it: within 2e-7 rad of
// the true bearing, so a caller that keeps well clear of its thresholds gets
// the answer the float bearing (heading_of_vector) would give and asks that
// only near them.

#include <cmath>
#include <initializer_list>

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

// The field of view of spotting, from the angle d (radians, 0 to pi) between
// the view heading and the bearing to the target: the factor the target's
// concealment is multiplied by, or 0 when the target is out of view. A moving
// target seen from the side is harder to see, by its stance and speed.
inline float view_factor(float d, bool moving, int stance, float speedFactor)
{
    constexpr float kPi = 3.14159265f;
    if (d > kPi / 2.0f) return 0.0f;
    if (!(d > kPi / 4.0f && moving)) return 1.0f;
    const float extra = d - kPi / 4.0f;
    switch (stance)
    {
        case 0:
            return extra > 0.2618f ? 0.0f : 0.85f;
        case 1:
            return extra > 0.5236f ? 0.0f : 0.7f;
        default:
            if (speedFactor >= 3.0f) return 0.6f;
            return extra > 0.6676f ? 0.0f : 0.65f;
    }
}

// The angle between a view heading and the float bearing of v, as spotting
// has always measured it: float steps, headings that wrap more than once.
inline float view_angle(const world_point& v, float viewHeading)
{
    constexpr float kPi = 3.14159265f;
    const float b = heading_of_vector(v);
    float d = std::fabs(viewHeading - b);
    d = std::fmod(d, 2.0f * kPi);
    if (d > kPi) d = 2.0f * kPi - d;
    return d;
}

// view_factor(view_angle(v, viewHeading), ...) with atan2 asked only when the
// close bearing puts the angle within 1e-4 rad of a threshold, or the heading
// lies far outside one turn; elsewhere the float angle (a few float steps,
// below 1e-5 rad off for headings within 16 rad) falls on the same side of
// every threshold. The wrap and the fold at pi move the angle continuously.
inline float view_factor_of(const world_point& v, float viewHeading, bool moving, int stance,
                            float speedFactor)
{
    constexpr float kPi = 3.14159265f;
    constexpr double kMargin = 1e-4;
    constexpr double kTurn = static_cast<double>(2.0f * kPi), kHalf = static_cast<double>(kPi);
    constexpr double kRight = static_cast<double>(kPi / 2.0f), kQuarter = static_cast<double>(kPi / 4.0f);
    const double a = approx_bearing(v.x, v.z);
    if (a >= 0.0 && std::fabs(viewHeading) < 16.0f)
    {
        double d = std::fabs(static_cast<double>(viewHeading) - a);
        while (d >= kTurn) d -= kTurn;
        if (d > kHalf) d = kTurn - d;
        if (d > kRight + kMargin) return 0.0f;
        if (d < kQuarter - kMargin || (!moving && d < kRight - kMargin)) return 1.0f;
        bool near = std::fabs(d - kRight) < kMargin || std::fabs(d - kQuarter) < kMargin;
        for (const float extra : {0.2618f, 0.5236f, 0.6676f})
            near = near || std::fabs(d - kQuarter - static_cast<double>(extra)) < kMargin;
        if (!near) return view_factor(static_cast<float>(d), moving, stance, speedFactor);
    }
    return view_factor(view_angle(v, viewHeading), moving, stance, speedFactor);
}

}  // namespace sight_detail
