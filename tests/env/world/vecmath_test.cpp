#include "env/world/vecmath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979323846f;

void ExpectV3(const kit::V3& v, float x, float y, float z, float tol = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

TEST(VecMath, HeadingOfFollowsTheBattlefieldConvention)
{
    struct Row
    {
        kit::V3 v;
        float heading;
    };
    const Row rows[] = {
        {{0, 0, -1}, 0},          {{1, 0, 0}, kPi / 2},
        {{0, 0, 1}, kPi},         {{-1, 0, 0}, 3 * kPi / 2},
        {{1, 0, -1}, kPi / 4},    {{-1, 0, 1}, 5 * kPi / 4},
        {{1, 0, 1}, 3 * kPi / 4}, {{-1, 0, -1}, 7 * kPi / 4},
        {{0, 5, 0}, 0},           {{0, 0, 0}, 0},
        {{3, 7, -3}, kPi / 4},
    };
    for (const auto& r : rows)
    {
        const float h = HeadingOf(r.v);
        EXPECT_NEAR(h, r.heading, 1e-5f) << r.v.x << "," << r.v.y << "," << r.v.z;
        EXPECT_GE(h, 0.0f);
        EXPECT_LT(h, 2 * kPi);
    }
}

TEST(VecMath, RotationsAndPitch)
{
    kit::V3 v{0, 2, -3};
    RotateAboutY(v, v, kPi / 2);  // in place
    ExpectV3(v, 3, 2, 0);

    EXPECT_NEAR(PitchOf({0, 1, -1}), -kPi / 4, 1e-6f);
    EXPECT_NEAR(PitchOf({3, 0, 4}), 0, 1e-6f);
    EXPECT_NEAR(PitchOf({0, 2, 0}), -kPi / 2, 1e-6f);
    EXPECT_NEAR(PitchOf({0, -2, 0}), kPi / 2, 1e-6f);
    EXPECT_EQ(PitchOf({0, 0, 0}), 0.0f);

    kit::V3 p;
    RotatePitch(p, {0, 0, -1}, kPi / 4);
    ExpectV3(p, 0, -0.70710678f, -0.70710678f);
    // Pitching past straight down wraps and keeps the length.
    RotatePitch(p, {2, 0, 0}, 3 * kPi);
    EXPECT_NEAR(kit::Length(p), 2.0f, 1e-5f);
    ExpectV3(p, -2, 0, 0, 1e-4f);
    // An angle too large to step down by whole turns still comes back, at full length.
    RotatePitch(p, {0, 0, -1}, 1e30f);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_NEAR(kit::Length(p), 1.0f, 1e-4f);
}

TEST(VecMath, FacingMatrixRowsAndKeptPosition)
{
    kit::Matrix m;
    m.pos = {7, 8, 9};
    FacingMatrix(m, {0, 0, -5});
    ExpectV3(m.at, 0, 0, -1);
    ExpectV3(m.right, -1, 0, 0);
    ExpectV3(m.up, 0, 1, 0);
    ExpectV3(m.pos, 7, 8, 9);
    FacingMatrix(m, {1, 0, 0});  // heading pi/2: right = (-cos h, 0, -sin h)
    ExpectV3(m.right, 0, 0, -1);
    ExpectV3(m.up, 0, 1, 0);
    FacingMatrix(m, {0, -1, 0});
    ExpectV3(m.right, -1, 0, 0);
    ExpectV3(m.up, 0, 0, -1);
}

TEST(VecMath, DeviceMatrices)
{
    InitIdentityMatrix();
    gfx::Matrix4 m, b;
    MatrixTranslation(m, {4, 5, 6});
    MatrixTranslation(b, {1, 2, 3});
    MatrixMultiply(m, m, b);  // out aliases a
    EXPECT_EQ(m.m[3][0], 5);
    EXPECT_EQ(m.m[3][1], 7);
    EXPECT_EQ(m.m[3][2], 9);
    EXPECT_EQ(m.m[0][0], 1);
    MatrixScaling(b, {2, 3, 4});
    MatrixMultiply(b, m, b);  // out aliases b: translation scaled
    EXPECT_EQ(b.m[3][0], 10);
    EXPECT_EQ(b.m[3][2], 36);

    // Rotations take cos and sin of the negated angle.
    MatrixRotationY(m, kPi / 2);
    EXPECT_NEAR(m.m[0][0], 0, 1e-6f);
    EXPECT_NEAR(m.m[0][2], 1, 1e-6f);   // -sin(-a)
    EXPECT_NEAR(m.m[2][0], -1, 1e-6f);  // sin(-a)
    MatrixRotationX(m, kPi / 2);
    EXPECT_NEAR(m.m[1][2], -1, 1e-6f);
    EXPECT_NEAR(m.m[2][1], 1, 1e-6f);

    kit::Matrix rw;
    rw.right = {1, 2, 3};
    rw.up = {4, 5, 6};
    rw.at = {7, 8, 9};
    rw.pos = {10, 11, 12};
    RwMatrixToD3DMatrix(rw, m);
    const float want[4][4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(m.m[i][j], want[i][j]);
    MatrixIdentity(m);
    EXPECT_EQ(m.m[3][3], 1);
    EXPECT_EQ(m.m[0][1], 0);
}

}  // namespace
