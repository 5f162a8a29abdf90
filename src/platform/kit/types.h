#pragma once
// Value types of the 3D kit: vectors, matrices, colours, boxes, spheres.
// The kit is right-handed. A matrix is four rows (right, up, at, position);
// points transform as row vectors: p' = p.x right + p.y up + p.z at + pos.

#include <cstdint>

#include "platform/gfx/types.h"

namespace kit
{

using V3 = gfx::Vec3;

struct V2
{
    float x = 0, y = 0;
};

struct Matrix
{
    V3 right{1, 0, 0};
    std::uint32_t flags = 0;
    V3 up{0, 1, 0};
    std::uint32_t pad1 = 0;
    V3 at{0, 0, 1};
    std::uint32_t pad2 = 0;
    V3 pos{0, 0, 0};
    std::uint32_t pad3 = 0;
};

struct RGBA
{
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct RGBAReal
{
    float r = 0, g = 0, b = 0, a = 1;
};

struct BBox
{
    V3 sup{0, 0, 0};  // maximum corner
    V3 inf{0, 0, 0};  // minimum corner
};

struct Sphere
{
    V3 center;
    float radius = 0;
};

struct Line
{
    V3 start, end;
};

// How a new transformation combines with a frame's current matrix.
enum class Combine
{
    Replace,     // the matrix becomes the transformation
    PreConcat,   // applied before the current matrix (in the frame's own axes)
    PostConcat,  // applied after it (in the parent's axes)
};

// Vector helpers.
inline V3 Add(V3 a, V3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3 Sub(V3 a, V3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V3 Scale(V3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline float Dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline V3 Cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(V3 a);
// Unit vector; a zero vector stays zero. Returns the old length.
float Normalize(V3& a);

// Matrix helpers.
void MatrixIdentity(Matrix& m);
// out = a then b (a's rows transformed by b). Out may alias either.
void MatrixMultiply(Matrix& out, const Matrix& a, const Matrix& b);
// A rotation about an axis through the origin, right-hand rule, in degrees.
Matrix MatrixRotation(V3 axis, float degrees);
Matrix MatrixTranslation(V3 t);
Matrix MatrixScale(V3 s);
// Inverse of a rigid or scaled-rigid matrix (general 3 x 3 inverse + translation).
Matrix MatrixInvert(const Matrix& m);
V3 TransformPoint(const Matrix& m, V3 p);
V3 TransformVector(const Matrix& m, V3 v);
// As the drawing device's 4 x 4 row matrix.
gfx::Matrix4 ToMatrix4(const Matrix& m);

void BBoxInit(BBox& box, V3 p);
void BBoxAdd(BBox& box, V3 p);
// A sphere holding every point: centred on their box, radius to the farthest.
Sphere SphereOfPoints(const V3* points, int count);

}  // namespace kit
