/*
 * Checks the seeded random generator against recorded values and the spline code against geometry
 * worked out by hand. The random test sets the generator's shared state first and then depends on
 * the exact number of draws made since. The spline tests build curves from two to six control
 * points and compare positions, tangents and frame vectors through ExpectV3. The second spline
 * test pins the inner shape of curved paths, which the end-point checks of the first leave open.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/kit/random.h"
#include "platform/kit/spline.h"

namespace
{
TEST(KitRandom, FixedSequenceForASeed)
{
    kit::RandomSeed(1);
    std::vector<std::uint32_t> a;
    for (int i = 0; i < 5; ++i) a.push_back(kit::Random());
    // Written down once from the documented algorithm; any change breaks lockstep.
    const std::vector<std::uint32_t> golden = {0x96A0F96Bu, 0x12BC8390u, 0x971E9964u, 0x79ADC7E7u,
                                               0x591C8DD8u};
    EXPECT_EQ(a, golden);
    kit::RandomSeed(1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(kit::Random(), a[i]);
    kit::RandomSeed(2);
    EXPECT_NE(kit::Random(), a[0]);
    // Exactly one draw has been made since the seed was set to 2, inside the check above, so the
    // state is the seed plus one step of 0x9E3779B9. Another draw in between would fail this line.
    EXPECT_EQ(kit::RandomState(), 2u + 0x9E3779B9u);
}

void ExpectV3(const kit::V3& v, float x, float y, float z, float tol = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

TEST(KitSpline, PassesThroughItsEndsForEveryDegree)
{
    const std::vector<kit::V3> pts = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 5}, {6, 1, 2}, {7, 7, 7}};
    for (std::size_t n = 2; n <= pts.size(); ++n)
    {
        SCOPED_TRACE(n);
        kit::Spline* s = kit::SplineCreate(std::vector<kit::V3>(pts.begin(), pts.begin() + n));
        ASSERT_NE(s, nullptr);
        ExpectV3(kit::SplineFindPosition(s, 0), 0, 0, 0);
        const kit::V3 last = pts[n - 1];
        ExpectV3(kit::SplineFindPosition(s, 1), last.x, last.y, last.z);
        ExpectV3(kit::SplineFindPosition(s, 7), last.x, last.y, last.z);  // clamped
        // The start tangent points at the second control point.
        kit::V3 t0 = kit::SplineFindTangent(s, 0);
        kit::Normalize(t0);
        kit::V3 d = kit::Sub(pts[1], pts[0]);
        kit::Normalize(d);
        ExpectV3(t0, d.x, d.y, d.z, 1e-4f);
        // The tangent matches a finite difference in the middle.
        const kit::V3 a = kit::SplineFindPosition(s, 0.49f), b = kit::SplineFindPosition(s, 0.51f);
        // The samples lie 0.02 apart in the parameter, so this is the derivative per unit of t;
        // the tangent is expected unnormalised.
        const kit::V3 fd = kit::Scale(kit::Sub(b, a), 1 / 0.02f);
        const kit::V3 tm = kit::SplineFindTangent(s, 0.5f);
        // The allowed error grows with the tangent: 0.05 near zero length, 0.55 at length 10.
        ExpectV3(tm, fd.x, fd.y, fd.z, 0.05f * (1 + kit::Length(tm)));
        kit::SplineDestroy(s);
    }
    kit::Spline* line = kit::SplineCreate({{0, 0, 0}, {0, 0, -10}});
    ExpectV3(kit::SplineFindPosition(line, 0.25f), 0, 0, -2.5f);
    kit::Matrix m;
    ASSERT_TRUE(kit::SplineFindMatrix(line, kit::kSplinePathSmooth, 0.5f, {0, 1, 0}, m));
    ExpectV3(m.at, 0, 0, -1);
    // right is up cross at: (0,1,0) x (0,0,-1) = (-1,0,0). With up along the path, as below, that
    // product is zero and no frame exists.
    ExpectV3(m.right, -1, 0, 0);  // the game's yaw-0 frame
    ExpectV3(m.up, 0, 1, 0);
    ExpectV3(m.pos, 0, 0, -5);
    EXPECT_FALSE(
        kit::SplineFindMatrix(line, kit::kSplinePathSmooth, 0.5f, {0, 0, 1}, m));  // up along the path
    kit::SplineDestroy(line);
    EXPECT_EQ(kit::SplineCreate({{1, 1, 1}}), nullptr);
    EXPECT_FALSE(kit::SplineFindMatrix(nullptr, 10, 0, {0, 1, 0}, m));
}

// Interior points against the clamped uniform B-spline written out by hand:
// Bezier weights for three and four points, an inner knot at 0.5 for five.
TEST(KitSpline, InteriorPointsFollowTheClampedUniformBasis)
{
    const std::vector<float> x = {0, 1, 4, 9, 16};
    struct Case
    {
        std::size_t n;
        float t;
        std::vector<float> weights;
    };
    const Case cases[] = {
        {3, 0.5f, {0.25f, 0.5f, 0.25f}},
        {4, 0.25f, {27 / 64.0f, 27 / 64.0f, 9 / 64.0f, 1 / 64.0f}},
        {5, 0.5f, {0, 0.25f, 0.5f, 0.25f, 0}},
        {5, 0.25f, {0.125f, 0.59375f, 0.25f, 0.03125f, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.n << " points at " << c.t);
        std::vector<kit::V3> pts;
        float expected = 0;
        for (std::size_t i = 0; i < c.n; ++i)
        {
            // y is 1 at every point, so getting 1 back also proves that the weights add up to 1.
            // For x, four points at 0.25 give (27 x 1 + 9 x 4 + 1 x 9) / 64 = 1.125.
            pts.push_back({x[i], 1, 0});
            expected += c.weights[i] * x[i];
        }
        kit::Spline* s = kit::SplineCreate(pts);
        ASSERT_NE(s, nullptr);
        ExpectV3(kit::SplineFindPosition(s, c.t), expected, 1, 0);
        // A NaN parameter is taken as the start, never evaluated.
        ExpectV3(kit::SplineFindPosition(s, std::nanf("")), 0, 1, 0);
        kit::SplineDestroy(s);
    }
}

}  // namespace
