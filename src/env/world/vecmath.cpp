#include "env/world/vecmath.h"

#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979323846f;

gfx::Matrix4& SharedIdentity()
{
    static gfx::Matrix4 identity;  // default-constructed as the identity
    return identity;
}
}  // namespace

float HeadingOf(const kit::V3& v)
{
    kit::V3 n = v;
    kit::Normalize(n);
    const float x = n.x, z = n.z;
    if (x == 0 && z == 0) return 0;
    if (x == 0) return z < 0 ? 0 : kPi;
    if (z == 0) return x > 0 ? kPi / 2 : 3 * kPi / 2;
    const float a = std::atan(z / x), b = std::atan(-x / z);
    if (x > 0 && z > 0) return a + kPi / 2;
    if (x > 0) return b;
    if (z > 0) return b + kPi;
    return a + 3 * kPi / 2;
}

void RotateAboutY(kit::V3& out, const kit::V3& in, float angle)
{
    const kit::V3 flat{in.x, 0, in.z};
    const float len = kit::Length(flat);
    const float h = HeadingOf(flat) + angle;
    const float y = in.y;
    out.x = len * std::sin(h);
    out.y = y;
    out.z = -len * std::cos(h);
}

float PitchOf(const kit::V3& v)
{
    const float e = std::sqrt(v.x * v.x + v.z * v.z);
    if (e == 0)
    {
        if (v.y > 0) return -kPi / 2;
        if (v.y < 0) return kPi / 2;
        return 0;
    }
    return -std::atan(v.y / e);
}

void RotatePitch(kit::V3& out, const kit::V3& in, float angle)
{
    const float h = HeadingOf(in);
    const float len = kit::Length(in);
    float p = PitchOf(in) + angle;
    // Bring p into [-pi, pi]; a huge angle is not worth a long loop.
    if (std::fabs(p) > 64 * kPi) p = std::remainder(p, 2 * kPi);
    while (p > kPi) p -= 2 * kPi;
    while (p < -kPi) p += 2 * kPi;
    const kit::V3 tilted{0, -len * std::sin(p), -len * std::cos(p)};
    RotateAboutY(out, tilted, h);
}

void FacingMatrix(kit::Matrix& out, const kit::V3& direction)
{
    kit::V3 at = direction;
    kit::Normalize(at);
    kit::V3 right;
    RotateAboutY(right, kit::V3{-1, 0, 0}, HeadingOf(at));
    kit::Normalize(right);
    kit::V3 up = kit::Cross(at, right);
    kit::Normalize(up);
    out.right = right;
    out.up = up;
    out.at = at;
}

void InitIdentityMatrix()
{
    SharedIdentity() = gfx::Matrix4{};
}

void MatrixIdentity(gfx::Matrix4& out)
{
    out = SharedIdentity();
}

void MatrixTranslation(gfx::Matrix4& out, const kit::V3& v)
{
    out = SharedIdentity();
    out.m[3][0] = v.x;
    out.m[3][1] = v.y;
    out.m[3][2] = v.z;
}

void MatrixScaling(gfx::Matrix4& out, const kit::V3& v)
{
    out = SharedIdentity();
    out.m[0][0] = v.x;
    out.m[1][1] = v.y;
    out.m[2][2] = v.z;
}

void MatrixRotationY(gfx::Matrix4& out, float angle)
{
    const float c = std::cos(-angle), s = std::sin(-angle);
    out = SharedIdentity();
    out.m[0][0] = c;
    out.m[0][2] = -s;
    out.m[2][0] = s;
    out.m[2][2] = c;
}

void MatrixRotationX(gfx::Matrix4& out, float angle)
{
    const float c = std::cos(-angle), s = std::sin(-angle);
    out = SharedIdentity();
    out.m[1][1] = c;
    out.m[1][2] = s;
    out.m[2][1] = -s;
    out.m[2][2] = c;
}

void MatrixMultiply(gfx::Matrix4& out, const gfx::Matrix4& a, const gfx::Matrix4& b)
{
    gfx::Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    out = r;
}

void RwMatrixToD3DMatrix(const kit::Matrix& in, gfx::Matrix4& out)
{
    out = kit::ToMatrix4(in);
}
