/*
 * Turns simple solids into indexed triangle lists and packs them into one kit geometry. The shape
 * methods of SkinMesh append to the same arrays through Vertex and Tri, so several shapes can be
 * built up in one mesh, with indices that count from the start of the whole mesh. BuildGeometry
 * copies those arrays, so it has to come after the last shape; the bone numbers stay behind in the
 * SkinMesh. The vector and quaternion helpers keep no state, and their quaternions hold w last.
 */
#pragma once
// Shared pieces of the model builders: vector and rotation helpers and a mesh
// builder of boxes, bars, ellipsoids, bands and flat shapes, each vertex bound
// to one bone (models without a skin use bone 0). For the demo data writers only.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/hanim.h"
#include "platform/kit/model.h"
#include "platform/kit/types.h"

namespace demodata::meshkit
{
using kit::Quat;
using kit::V3;

inline constexpr float kPi = 3.14159265358979f;

inline V3 Add(V3 a, V3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3 Sub(V3 a, V3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V3 Mul(V3 a, float s)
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
inline float Length(V3 a)
{
    return std::sqrt(Dot(a, a));
}
// A vector too short to have a direction becomes straight up, so callers get a usable length-1
// result and no division by zero.
inline V3 Unit(V3 a)
{
    const float l = Length(a);
    return l > 1e-6f ? Mul(a, 1.0f / l) : V3{0, 1, 0};
}

// Hamilton product: rotating by Mul(a, b) applies b first and then a, so the order of the factors
// matters.
inline Quat Mul(Quat a, Quat b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
// This is the inverse only for a quaternion of length 1, which Rotate relies on.
inline Quat Conj(Quat q)
{
    return {-q.x, -q.y, -q.z, q.w};
}
inline V3 Rotate(Quat q, V3 v)
{
    const Quat p{v.x, v.y, v.z, 0};
    const Quat r = Mul(Mul(q, p), Conj(q));
    return {r.x, r.y, r.z};
}
inline Quat AxisAngle(V3 axis, float degrees)
{
    return kit::QuatFromAxisAngle(axis, degrees);
}
// Euler-like joint rotation: yaw about Y, then pitch about X, then roll about Z (degrees).
inline Quat Joint(float pitch, float yaw = 0, float roll = 0)
{
    // Seen from the fixed axes a vector is rolled first, then pitched, then yawed, because the
    // rightmost factor acts first.
    return Mul(Mul(AxisAngle({0, 1, 0}, yaw), AxisAngle({1, 0, 0}, pitch)), AxisAngle({0, 0, 1}, roll));
}
// The shortest rotation that turns direction `from` into direction `to`.
inline Quat Between(V3 from, V3 to)
{
    from = Unit(from);
    to = Unit(to);
    const float d = Dot(from, to);
    // Directions within about a quarter of a degree count as equal. Nearly opposite ones need
    // their own branch too, because the sum below would shrink to almost zero length and could not
    // be normalized.
    if (d > 0.99999f) return {};
    if (d < -0.99999f) return AxisAngle(std::fabs(from.x) < 0.9f ? V3{1, 0, 0} : V3{0, 0, 1}, 180);
    const V3 c = Cross(from, to);
    // The cross product has length sin and w is 1 + cos of the angle, which normalizes to the
    // half-angle quaternion without any trigonometry. From X to Y: d = 0, c = (0, 0, 1), so (0, 0,
    // 1, 1) becomes (0, 0, 0.707, 0.707), 90 degrees about Z.
    Quat q{c.x, c.y, c.z, 1 + d};
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}
inline Quat Nlerp(Quat a, Quat b, float t)
{
    // q and -q are the same rotation; flipping b when the dot product is negative takes the short
    // way round. It also keeps the blend of two unit quaternions well away from zero length for t
    // in 0..1.
    if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0) b = {-b.x, -b.y, -b.z, -b.w};
    Quat q{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}
inline float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}
inline V3 Lerp(V3 a, V3 b, float t)
{
    return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)};
}
// Eases in and out with zero slope at both ends; t outside 0..1 is held at the nearer end. For
// example 0.25 gives 0.0625 * 2.5 = 0.156.
inline float Smooth(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Positions, normals, uvs and bones run in parallel: entry i of each describes vertex i, so add
// vertices only through Vertex.
struct SkinMesh
{
    std::vector<V3> positions, normals;
    std::vector<kit::V2> uvs;
    std::vector<kit::Triangle> triangles;
    std::vector<std::uint8_t> bones;

    // Returns the new vertex's index for Tri. Indices are 16 bits and bones 8 bits, so a mesh has
    // room for 65536 vertices and bone numbers 0..255.
    std::uint16_t Vertex(V3 p, V3 n, kit::V2 uv, int bone)
    {
        positions.push_back(p);
        normals.push_back(n);
        uvs.push_back(uv);
        bones.push_back(static_cast<std::uint8_t>(bone));
        return static_cast<std::uint16_t>(positions.size() - 1);
    }
    // `material` is the position of the texture name in the list later given to BuildGeometry; the
    // range is not checked here.
    void Tri(std::uint16_t a, std::uint16_t b, std::uint16_t c, int material)
    {
        kit::Triangle t;
        t.vertex[0] = a;
        t.vertex[1] = b;
        t.vertex[2] = c;
        t.material = static_cast<std::uint16_t>(material);
        triangles.push_back(t);
    }
    // A box; `uv` picks the part of the texture every face shows (u0, v0, u1, v1).
    void Box(V3 lo, V3 hi, int material, int bone, std::array<float, 4> uv = {0, 0, 1, 1})
    {
        // For each face u and v are the texture's right and up directions, chosen so that u x v =
        // n.
        const struct
        {
            V3 n, u, v;
        } faces[6] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
        const V3 c = Mul(Add(lo, hi), 0.5f), h = Mul(Sub(hi, lo), 0.5f);
        for (const auto& f : faces)
        {
            const float su[4] = {-1, 1, 1, -1}, sv[4] = {1, 1, -1, -1};
            std::uint16_t v[4];
            for (int k = 0; k < 4; ++k)
            {
                // Each component of d is -1 or 1, so scaling by the half size h lands on a corner.
                // With lo (0, 0, 0) and hi (2, 4, 6), the first corner of the +X face has d = (1,
                // 1, 1) and becomes (1, 2, 3) + (1, 2, 3) = hi. Faces don't share corners, since
                // each needs its own flat normal. Keep lo below hi: a negative h would mirror the
                // corners but not the normals.
                const V3 d = Add(f.n, Add(Mul(f.u, su[k]), Mul(f.v, sv[k])));
                v[k] = Vertex(
                    Add(c, V3{d.x * h.x, d.y * h.y, d.z * h.z}), f.n,
                    {Lerp(uv[0], uv[2], (su[k] + 1) * 0.5f), Lerp(uv[1], uv[3], (1 - sv[k]) * 0.5f)}, bone);
            }
            Tri(v[0], v[1], v[2], material);
            Tri(v[0], v[2], v[3], material);
        }
    }
    // A tapered round bar from a to b with `sides` faces and closed ends.
    void Bar(V3 a, V3 b, float ra, float rb, int sides, int material, int bone)
    {
        const V3 axis = Unit(Sub(b, a));
        // Any direction across the bar will do, but a helper vector parallel to it would give a
        // zero cross product, so steep bars use X instead of Y.
        const V3 side = Unit(Cross(axis, std::fabs(axis.y) < 0.9f ? V3{0, 1, 0} : V3{1, 0, 0}));
        const V3 other = Cross(axis, side);
        std::vector<std::uint16_t> ringA, ringB;
        // One extra column repeats the first position with u = 1. Without it the last face would
        // run the texture backwards from its last u to 0. Six sides make seven columns.
        for (int i = 0; i <= sides; ++i)
        {
            const float t = 2 * kPi * static_cast<float>(i) / static_cast<float>(sides);
            const V3 n = Add(Mul(side, std::cos(t)), Mul(other, std::sin(t)));
            const float u = static_cast<float>(i) / static_cast<float>(sides);
            ringA.push_back(Vertex(Add(a, Mul(n, ra)), n, {u, 1}, bone));
            ringB.push_back(Vertex(Add(b, Mul(n, rb)), n, {u, 0}, bone));
        }
        for (int i = 0; i < sides; ++i)
        {
            Tri(ringA[i], ringB[i + 1], ringB[i], material);
            Tri(ringA[i], ringA[i + 1], ringB[i + 1], material);
        }
        // The ends get their own vertices because their normals lie along the axis, while the ring
        // normals point sideways.
        const std::uint16_t ca = Vertex(a, Mul(axis, -1), {0.5f, 0.5f}, bone);
        const std::uint16_t cb = Vertex(b, axis, {0.5f, 0.5f}, bone);
        for (int i = 0; i < sides; ++i)
        {
            const float t0 = 2 * kPi * static_cast<float>(i) / static_cast<float>(sides);
            const float t1 = 2 * kPi * static_cast<float>(i + 1) / static_cast<float>(sides);
            const V3 n0 = Add(Mul(side, std::cos(t0)), Mul(other, std::sin(t0)));
            const V3 n1 = Add(Mul(side, std::cos(t1)), Mul(other, std::sin(t1)));
            // The two ends look in opposite directions, so the rim goes n1, n0 at a and n0, n1 at
            // b.
            Tri(ca, Vertex(Add(a, Mul(n1, ra)), Mul(axis, -1), {0.5f, 0.5f}, bone),
                Vertex(Add(a, Mul(n0, ra)), Mul(axis, -1), {0.5f, 0.5f}, bone), material);
            Tri(cb, Vertex(Add(b, Mul(n0, rb)), axis, {0.5f, 0.5f}, bone),
                Vertex(Add(b, Mul(n1, rb)), axis, {0.5f, 0.5f}, bone), material);
        }
    }
    // An ellipsoid between the heights `from` and `to` (-1 bottom .. 1 top of it), seen from
    // outside; u runs round from the back, so the front (+Z) is u = 0.5.
    void Ellipsoid(V3 c, V3 r, int rings, int sides, int material, int bone, float from = -1, float to = 1)
    {
        // The heights become latitudes, and the rings are then spaced evenly by angle, not by
        // height. from = 0, to = 1 gives 0 to 90 degrees, the upper half. The cut stays open; no
        // cap is added.
        const float a0 = std::asin(std::clamp(from, -1.0f, 1.0f)),
                    a1 = std::asin(std::clamp(to, -1.0f, 1.0f));
        std::vector<std::vector<std::uint16_t>> grid(static_cast<std::size_t>(rings + 1));
        for (int j = 0; j <= rings; ++j)
        {
            const float lat = Lerp(a0, a1, static_cast<float>(j) / static_cast<float>(rings));
            for (int i = 0; i <= sides; ++i)
            {
                // Starting at -pi puts the texture seam at the back. With 8 sides, i = 4 is the
                // front at u = 0.5 and i = 6 is +X at u = 0.75.
                const float lon = 2 * kPi * static_cast<float>(i) / static_cast<float>(sides) - kPi;
                const V3 n{std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon)};
                const V3 p = Add(c, V3{n.x * r.x, n.y * r.y, n.z * r.z});
                // Dividing by the radii tilts the normal to suit a stretched surface, so no radius
                // may be zero. v spans just the part between `from` and `to`, 1 at its lower edge
                // and 0 at its upper one.
                grid[static_cast<std::size_t>(j)].push_back(
                    Vertex(p, Unit(V3{n.x / r.x, n.y / r.y, n.z / r.z}),
                           {static_cast<float>(i) / static_cast<float>(sides),
                            1 - static_cast<float>(j) / static_cast<float>(rings)},
                           bone));
            }
        }
        for (int j = 0; j < rings; ++j)
            for (int i = 0; i < sides; ++i)
            {
                const auto& lo = grid[static_cast<std::size_t>(j)];
                const auto& hi = grid[static_cast<std::size_t>(j + 1)];
                Tri(lo[i], lo[i + 1], hi[i + 1], material);
                Tri(lo[i], hi[i + 1], hi[i], material);
            }
    }
    // A band round the Y axis at c: from radius r0 at height y0 down to a lower edge whose
    // radius and height depend on the angle (0 in front, +Z); seen from both sides.
    template <class Edge>
    void Band(V3 c, float r0, float y0, int sides, Edge lower, int material, int bone)
    {
        for (int i = 0; i < sides; ++i)
        {
            V3 top[2], bottom[2];
            for (int k = 0; k < 2; ++k)
            {
                const float t = 2 * kPi * static_cast<float>(i + k) / static_cast<float>(sides);
                float r1 = 0, y1 = 0;
                // `lower` gets the angle in radians and sets radius and height, both relative to
                // c. Neighbouring strips ask for the same edge separately, and the last one asks
                // at 2 pi where the first asked at 0, so it must give equal results there or the
                // band has a gap.
                lower(t, r1, y1);
                top[k] = Add(c, V3{r0 * std::sin(t), y0, r0 * std::cos(t)});
                bottom[k] = Add(c, V3{r1 * std::sin(t), y1, r1 * std::cos(t)});
            }
            // One flat normal per strip, taken from three of its corners. The strip is then
            // written twice with opposite normals and reversed corner order, using eight vertices.
            const V3 n = Unit(Cross(Sub(bottom[0], top[0]), Sub(top[1], top[0])));
            const std::uint16_t a = Vertex(top[0], Mul(n, -1), {0, 0}, bone),
                                b = Vertex(top[1], Mul(n, -1), {1, 0}, bone),
                                cc = Vertex(bottom[1], Mul(n, -1), {1, 1}, bone),
                                d = Vertex(bottom[0], Mul(n, -1), {0, 1}, bone);
            Tri(a, cc, b, material);
            Tri(a, d, cc, material);
            const std::uint16_t a2 = Vertex(top[0], n, {0, 0}, bone), b2 = Vertex(top[1], n, {1, 0}, bone),
                                c2 = Vertex(bottom[1], n, {1, 1}, bone),
                                d2 = Vertex(bottom[0], n, {0, 1}, bone);
            Tri(a2, b2, c2, material);
            Tri(a2, c2, d2, material);
        }
    }
    // Crossed quads seen from every side: the flash of a muzzle.
    void Star(V3 c, float size, int material, int bone)
    {
        // Each pair holds half extents. Two quads run lengthwise along Z, 4 * size long and 2 *
        // size wide; the third stands across them as a square on its corner, with points about 1.4
        // * size from c.
        const V3 axes[3][2] = {{{size, 0, 0}, {0, 0, size * 2}},
                               {{0, size, 0}, {0, 0, size * 2}},
                               {{size * 0.7f, size * 0.7f, 0}, {-size * 0.7f, size * 0.7f, 0}}};
        for (const auto& ax : axes)
        {
            const V3 n = Unit(Cross(ax[0], ax[1]));
            for (int s = 0; s < 2; ++s)
            {
                const V3 nn = s ? Mul(n, -1) : n;
                const std::uint16_t a = Vertex(Sub(Sub(c, ax[0]), ax[1]), nn, {0, 0}, bone),
                                    b = Vertex(Sub(Add(c, ax[0]), ax[1]), nn, {1, 0}, bone),
                                    d = Vertex(Add(Add(c, ax[0]), ax[1]), nn, {1, 1}, bone),
                                    e = Vertex(Add(Sub(c, ax[0]), ax[1]), nn, {0, 1}, bone);
                // The back copy swaps the corner order along with the normal, so each quad has one
                // copy facing either way.
                if (s)
                {
                    Tri(a, d, b, material);
                    Tri(a, e, d, material);
                }
                else
                {
                    Tri(a, b, d, material);
                    Tri(a, d, e, material);
                }
            }
        }
    }
};

// One geometry from a mesh, with a textured material per name (in material order).
inline kit::Geometry* BuildGeometry(const SkinMesh& m, const std::vector<std::string>& textures,
                                    kit::RGBA color = {255, 255, 255, 255})
{
    // The geometry is created for the final vertex count, so the arrays assigned below must match
    // it. They are copies, and later changes to the mesh don't reach the geometry.
    kit::Geometry* g = kit::GeometryCreate(static_cast<int>(m.positions.size()));
    g->flags = kit::kGeometryPositions | kit::kGeometryNormals | kit::kGeometryLight |
               kit::kGeometryTextured | kit::kGeometryModulateColor;
    g->morphTargets[0].positions = m.positions;
    g->morphTargets[0].normals = m.normals;
    g->texCoords.push_back(m.uvs);
    g->triangles = m.triangles;
    // Materials keep the order of the names, which is what the triangles' material numbers refer
    // to; all of them get the same color.
    for (const std::string& texture : textures)
    {
        auto mat = std::make_unique<kit::Material>();
        mat->textureName = texture;
        mat->color = color;
        mat->ambient = 0.55f;
        mat->diffuse = 0.8f;
        g->materials.push_back(std::move(mat));
    }
    // Bounds are computed last because they depend on the positions filled in above.
    kit::GeometryComputeBounds(g);
    return g;
}

}  // namespace demodata::meshkit
