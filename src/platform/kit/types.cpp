#include "platform/kit/types.h"

#include <cmath>

namespace kit
{

float Length(V3 a)
{
    return std::sqrt(Dot(a, a));
}

float Normalize(V3& a)
{
    const float len = Length(a);
    if (len > 0) a = Scale(a, 1.0f / len);
    return len;
}

void MatrixIdentity(Matrix& m)
{
    m = Matrix{};
}

void MatrixMultiply(Matrix& out, const Matrix& a, const Matrix& b)
{
    Matrix r;
    r.right = TransformVector(b, a.right);
    r.up = TransformVector(b, a.up);
    r.at = TransformVector(b, a.at);
    r.pos = TransformPoint(b, a.pos);
    r.flags = a.flags;
    out = r;
}

Matrix MatrixRotation(V3 axis, float degrees)
{
    Matrix m;
    if (Normalize(axis) == 0) return m;
    const float rad = degrees * 3.14159265358979323846f / 180.0f;
    const float c = std::cos(rad), s = std::sin(rad), t = 1 - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    // Rows are the images of the unit axes (row-vector convention).
    m.right = {t * x * x + c, t * x * y + s * z, t * x * z - s * y};
    m.up = {t * x * y - s * z, t * y * y + c, t * y * z + s * x};
    m.at = {t * x * z + s * y, t * y * z - s * x, t * z * z + c};
    return m;
}

Matrix MatrixTranslation(V3 t)
{
    Matrix m;
    m.pos = t;
    return m;
}

Matrix MatrixScale(V3 s)
{
    Matrix m;
    m.right = {s.x, 0, 0};
    m.up = {0, s.y, 0};
    m.at = {0, 0, s.z};
    return m;
}

Matrix MatrixInvert(const Matrix& m)
{
    const float a = m.right.x, b = m.right.y, c = m.right.z;
    const float d = m.up.x, e = m.up.y, f = m.up.z;
    const float g = m.at.x, h = m.at.y, i = m.at.z;
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    Matrix r;
    if (det == 0) return r;
    const float k = 1.0f / det;
    r.right = {A * k, -(b * i - c * h) * k, (b * f - c * e) * k};
    r.up = {B * k, (a * i - c * g) * k, -(a * f - c * d) * k};
    r.at = {C * k, -(a * h - b * g) * k, (a * e - b * d) * k};
    r.pos = Scale(TransformVector(r, m.pos), -1.0f);
    return r;
}

V3 TransformVector(const Matrix& m, V3 v)
{
    return {v.x * m.right.x + v.y * m.up.x + v.z * m.at.x, v.x * m.right.y + v.y * m.up.y + v.z * m.at.y,
            v.x * m.right.z + v.y * m.up.z + v.z * m.at.z};
}

V3 TransformPoint(const Matrix& m, V3 p)
{
    return Add(TransformVector(m, p), m.pos);
}

gfx::Matrix4 ToMatrix4(const Matrix& m)
{
    gfx::Matrix4 r;
    const V3 rows[4] = {m.right, m.up, m.at, m.pos};
    for (int i = 0; i < 4; ++i)
    {
        r.m[i][0] = rows[i].x;
        r.m[i][1] = rows[i].y;
        r.m[i][2] = rows[i].z;
        r.m[i][3] = i == 3 ? 1.0f : 0.0f;
    }
    return r;
}

void BBoxInit(BBox& box, V3 p)
{
    box.sup = box.inf = p;
}

void BBoxAdd(BBox& box, V3 p)
{
    box.sup = {std::fmax(box.sup.x, p.x), std::fmax(box.sup.y, p.y), std::fmax(box.sup.z, p.z)};
    box.inf = {std::fmin(box.inf.x, p.x), std::fmin(box.inf.y, p.y), std::fmin(box.inf.z, p.z)};
}

Sphere SphereOfPoints(const V3* points, int count)
{
    Sphere s;
    if (!points || count <= 0) return s;
    BBox box;
    BBoxInit(box, points[0]);
    for (int i = 1; i < count; ++i) BBoxAdd(box, points[i]);
    s.center = Scale(Add(box.sup, box.inf), 0.5f);
    for (int i = 0; i < count; ++i) s.radius = std::fmax(s.radius, Length(Sub(points[i], s.center)));
    return s;
}

}  // namespace kit
