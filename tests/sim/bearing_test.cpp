/*
 * Compares the quick bearing functions with slower reference calculations. The bearing itself may
 * differ by a small bound, but the whole degrees and the view factor decided from it must come out
 * equal. Each test adds random vectors from a fixed seed to the hand-picked ones of
 * awkward_vectors, so a failure repeats on the next run. Bearings run from 0 towards -z through a
 * quarter turn towards +x, which is why sin goes with x and -cos with z throughout.
 */
#include "sim/detail/bearing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Degrees in a radian as a float. Both sides of the whole-degree comparison use this same value,
// since a different last bit could move a truncation.
constexpr float kDegrees = 57.29578f;

// Signed zeros, the axes and diagonals, the smallest and nearly the largest floats, infinity, NaN,
// and vectors just beside the seam where a full turn meets 0.
std::vector<world_point> awkward_vectors()
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<world_point> v = {
        {0.0f, 0.0f, 0.0f},      {-0.0f, 0.0f, 0.0f},   {0.0f, 0.0f, -0.0f},   {-0.0f, 0.0f, -0.0f},
        {1.0f, 0.0f, 0.0f},      {-1.0f, 0.0f, 0.0f},   {0.0f, 0.0f, 1.0f},    {0.0f, 0.0f, -1.0f},
        {-0.0f, 0.0f, -1.0f},    {-0.0f, 0.0f, 1.0f},   {1.0f, 0.0f, 1.0f},    {-1.0f, 0.0f, 1.0f},
        {1.0f, 0.0f, -1.0f},     {-1.0f, 0.0f, -1.0f},  {1e-30f, 0.0f, -1.0f}, {-1e-30f, 0.0f, -1.0f},
        {1e-45f, 0.0f, 1e-45f},  {3e38f, 0.0f, -3e38f}, {inf, 0.0f, 1.0f},     {1.0f, 0.0f, nan},
        {-1e-7f, 0.0f, -200.0f}, {2.0f, 0.0f, -3e-8f},
    };
    // Whole-degree bearings, where truncation changes, and a float step either side.
    for (int deg = 0; deg <= 360; ++deg)
    {
        const double a = deg * sight_detail::kPiD / 180.0;
        for (float r : {1.0f, 37.5f, 250.0f})
        {
            const float x = static_cast<float>(std::sin(a) * r), z = static_cast<float>(-std::cos(a) * r);
            // dx of 0 gives x itself; -1 and 1 give the next float below and above it.
            for (float dx : {-1.0f, 0.0f, 1.0f}) v.push_back({std::nextafter(x, x + dx * r), 0.0f, z});
        }
    }
    return v;
}
}  // namespace

TEST(Bearing, CloseBearingStaysWithinItsBound)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-300.0f, 300.0f);
    for (int i = 0; i < 200000; ++i)
    {
        const float x = d(rng), z = d(rng);
        const double a = sight_detail::approx_bearing(x, z);
        long double exact = std::atan2(static_cast<long double>(x), -static_cast<long double>(z));
        // atan2 gives -pi to pi; the negative half is moved up to match bearings from 0 to a full
        // turn.
        if (exact < 0) exact += 2 * 3.141592653589793238462643383279L;
        long double err = std::fabs(static_cast<long double>(a) - exact);
        // A bearing just above 0 against one just below a full turn differs by about 6.283, though
        // the two directions almost agree.
        if (err > 3.0L) err = 2 * 3.141592653589793238462643383279L - err;  // across the seam
        ASSERT_LE(static_cast<double>(err), 2e-7) << x << " " << z;
    }
    for (const world_point& v : awkward_vectors())
    {
        const double a = sight_detail::approx_bearing(v.x, v.z);
        // Without a direction to measure, the answer is -1, which no real bearing can be.
        if ((v.x == 0.0f && v.z == 0.0f) || !std::isfinite(v.x) || !std::isfinite(v.z))
            EXPECT_EQ(a, -1.0) << v.x << " " << v.z;
        else
            EXPECT_TRUE(a >= 0.0 && a <= 2 * sight_detail::kPiD) << v.x << " " << v.z;
    }
}

TEST(Bearing, WholeDegreesAsTheFloatBearingTruncates)
{
    std::vector<world_point> v = awkward_vectors();
    // Vectors that are not finite are left out because converting a NaN bearing to int is
    // undefined.
    v.erase(std::remove_if(v.begin(), v.end(),
                           [](const world_point& p) { return !std::isfinite(p.x) || !std::isfinite(p.z); }),
            v.end());
    std::mt19937 rng(11);
    for (float range : {1e-3f, 1.0f, 30.0f, 600.0f, 1e6f})
    {
        std::uniform_real_distribution<float> d(-range, range);
        for (int i = 0; i < 100000; ++i) v.push_back({d(rng), 0.0f, d(rng)});
    }
    // Small whole numbers, the positions men stand at.
    for (int x = -40; x <= 40; ++x)
        for (int z = -40; z <= 40; ++z) v.push_back({static_cast<float>(x), 0.0f, static_cast<float>(z)});
    // Equality without tolerance: a bearing of 89.99999 degrees truncates to 89 and one of 90 to
    // 90, so the slightest error near a whole degree shows.
    for (const world_point& p : v)
        ASSERT_EQ(sight_detail::whole_degrees_bearing(p, kDegrees),
                  static_cast<int>(heading_of_vector(p) * kDegrees))
            << p.x << " " << p.z;
}

TEST(Bearing, ViewFactorAsTheFloatAngleDecides)
{
    std::vector<world_point> v = awkward_vectors();
    // Headings of more than a full turn, negative ones and NaN must give matching answers too.
    std::vector<float> headings = {0.0f,       -0.0f,       1.0f,  3.1415927f,
                                   6.2831855f, -6.2831855f, 15.9f, -15.9f,
                                   16.0f,      40.0f,       -1e6f, std::numeric_limits<float>::quiet_NaN()};
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> d(-300.0f, 300.0f), h(-20.0f, 20.0f);
    for (int i = 0; i < 20000; ++i) v.push_back({d(rng), 0.0f, d(rng)});
    for (int i = 0; i < 20; ++i) headings.push_back(h(rng));
    // Bearings a hair either side of every place where the answer changes, seen from a few headings.
    const double quarter = static_cast<double>(3.14159265f / 4.0f);
    for (const double edge :
         {quarter, quarter + 0.2618, quarter + 0.5236, quarter + 0.6676, 2 * quarter, 4 * quarter, 0.0})
        for (const float heading : {0.3f, 2.0f, 5.9f, -4.0f})
            for (const double side : {-1.0, 1.0})
                for (int k = -30; k <= 30; ++k)
                {
                    // k runs up to 30 steps of 2e-7 either side, so each edge is crossed within
                    // 6e-6 rad.
                    const double a = heading + side * edge + k * 2e-7;
                    v.push_back({static_cast<float>(std::sin(a) * 40.0), 0.0f,
                                 static_cast<float>(-std::cos(a) * 40.0)});
                }
    for (const float heading : headings)
        for (const world_point& p : v)
            for (const bool moving : {false, true})
                for (const int stance : {0, 1, 2})
                    for (const float speed : {1.0f, 3.0f})
                    {
                        const float fast = sight_detail::view_factor_of(p, heading, moving, stance, speed);
                        const float slow = sight_detail::view_factor(sight_detail::view_angle(p, heading),
                                                                     moving, stance, speed);
                        // NaN never equals NaN, so even for a NaN heading or vector both ways must
                        // return an ordinary number.
                        ASSERT_EQ(fast, slow) << p.x << " " << p.z << " heading " << heading << " moving "
                                              << moving << " stance " << stance << " speed " << speed;
                    }
}
