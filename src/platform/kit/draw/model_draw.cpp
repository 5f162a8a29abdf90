#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/kit/draw/render.h"
#include "platform/kit/frame.h"
#include "platform/kit/hanim.h"
#include "platform/kit/model.h"
#include "platform/kit/world.h"

namespace kit
{

namespace
{
struct DrawVertex
{
    float x, y, z, nx, ny, nz;
    std::uint32_t color;
    float u, v;
};
static_assert(sizeof(DrawVertex) == 36);
constexpr std::uint32_t kDrawFvf = gfx::Fvf::Xyz | gfx::Fvf::Normal | gfx::Fvf::Diffuse | gfx::Fvf::Tex1;

bool modelBuffers = true;

float Unit(std::uint8_t c)
{
    return c / 255.0f;
}

// A geometry as the device draws it, made once: per material the vertices
// its triangles use (a vertex shared by two materials takes each one's colour)
// and its triangles' indices into them. A geometry that is not skinned lies in
// a device mesh; a skinned one has its positions and normals filled in every
// frame and streamed.
struct GeometryDraw
{
    struct Part
    {
        std::uint32_t firstVertex = 0, vertexCount = 0;
        std::uint32_t firstIndex = 0, indexCount = 0;  // indices local to the part's vertices
    };
    // What it was made from: a geometry whose counts differ is made again.
    int vertexCount = 0;
    std::size_t triangleCount = 0, materialCount = 0;
    bool drawable = false;
    bool hasNormals = false, lit = false;
    std::vector<Part> parts;  // one per material
    std::vector<DrawVertex> vertices;
    std::vector<std::uint32_t> source;  // the geometry's vertex for each of `vertices`
    std::vector<std::uint16_t> indices;
    gfx::MeshPtr mesh;  // unskinned geometry, on the device that drew it
    // A skinned geometry's drawn vertices, bounded per bone: a sphere in model
    // space around the vertices the bone moves. Kept only when every drawn
    // vertex is a weighted mean of its bones' placings (finite, weights not
    // negative, summing to 1): it then lies within a sphere around its bones'
    // placed spheres, and a model whose sphere is out of view draws nothing.
    struct BoneBound
    {
        std::uint32_t bone = 0;
        V3 centre{0, 0, 0};
        float radius = 0;
    };
    std::vector<BoneBound> boneBounds;
    std::uint32_t boundBones = 0;  // the highest bone the bounds name, plus one
};

// Weights may sum to 1 only so nearly; the bound grows to cover the rest.
constexpr float kWeightSlack = 1e-4f;

void BoundSkin(const Geometry* g, GeometryDraw& gd)
{
    const Skin* skin = g->skin.get();
    const std::vector<V3>& pos = g->morphTargets[0].positions;
    if (!skin || skin->weights.size() < pos.size() || skin->boneIndices.size() < pos.size()) return;
    struct Box
    {
        V3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
        bool used = false;
    };
    std::array<Box, 256> boxes;
    std::uint32_t bones = 0;
    for (const std::uint32_t i : gd.source)
    {
        const V3 p = pos[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
        float sum = 0;
        for (int k = 0; k < 4; ++k)
        {
            const float w = skin->weights[i][k];
            if (!(w >= 0) || !std::isfinite(w)) return;
            if (w == 0) continue;
            sum += w;
            Box& b = boxes[skin->boneIndices[i][k]];
            b.used = true;
            b.lo = {std::min(b.lo.x, p.x), std::min(b.lo.y, p.y), std::min(b.lo.z, p.z)};
            b.hi = {std::max(b.hi.x, p.x), std::max(b.hi.y, p.y), std::max(b.hi.z, p.z)};
            bones = std::max<std::uint32_t>(bones, skin->boneIndices[i][k] + 1u);
        }
        if (!(std::abs(sum - 1.0f) <= kWeightSlack)) return;
    }
    for (std::uint32_t b = 0; b < bones; ++b)
    {
        const Box& box = boxes[b];
        if (!box.used) continue;
        const V3 half{(box.hi.x - box.lo.x) * 0.5f, (box.hi.y - box.lo.y) * 0.5f,
                      (box.hi.z - box.lo.z) * 0.5f};
        gd.boneBounds.push_back({b,
                                 {box.lo.x + half.x, box.lo.y + half.y, box.lo.z + half.z},
                                 std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z)});
    }
    gd.boundBones = bones;
}

// True when no drawn vertex of the skinned atomic can reach the view of the
// device's view and projection (the world transform must be the identity).
bool SkinnedOutOfView(const gfx::Device& d, const Atomic* a, const Geometry* g, const GeometryDraw& gd)
{
    if (gd.boneBounds.empty()) return false;
    const Skin& skin = *g->skin;
    const Hierarchy* h = a->hierarchy;
    const int count =
        std::min({skin.boneCount, HierarchyNodeCount(h), static_cast<int>(skin.inverseBind.size()),
                  static_cast<int>(h->matrices.size())});
    if (count < 0 || gd.boundBones > static_cast<std::uint32_t>(count)) return false;
    thread_local std::vector<std::pair<V3, float>> placed;
    placed.clear();
    V3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (const GeometryDraw::BoneBound& bb : gd.boneBounds)
    {
        Matrix m;
        MatrixMultiply(m, skin.inverseBind[bb.bone], h->matrices[bb.bone]);
        const V3 c = TransformPoint(m, bb.centre);
        // The 3 x 3 part stretches no length by more than its Frobenius norm.
        const float stretch = std::sqrt(Dot(m.right, m.right) + Dot(m.up, m.up) + Dot(m.at, m.at));
        placed.push_back({c, bb.radius * stretch});
        lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
        hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
    }
    const gfx::Vec3 centre{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    float radius = 0;
    for (const auto& [c, r] : placed)
    {
        const float dx = c.x - centre.x, dy = c.y - centre.y, dz = c.z - centre.z;
        radius = std::max(radius, std::sqrt(dx * dx + dy * dy + dz * dz) + r);
    }
    // A mean whose weights miss 1 by the slack moves towards the origin, and
    // the sums round: room for both.
    const float far = std::sqrt(centre.x * centre.x + centre.y * centre.y + centre.z * centre.z);
    radius = radius * (1.0f + 2 * kWeightSlack) + 2 * kWeightSlack * far + 0.01f;
    if (!std::isfinite(radius)) return false;
    std::uint32_t result = 0;
    d.ComputeSphereVisibility(&centre, &radius, 1, &result);
    return (result & gfx::kSphereOutsideAny) != 0;
}

std::shared_ptr<GeometryDraw> MakeGeometryDraw(const Geometry* g)
{
    auto out = std::make_shared<GeometryDraw>();
    GeometryDraw& gd = *out;
    gd.vertexCount = g->vertexCount;
    gd.triangleCount = g->triangles.size();
    gd.materialCount = g->materials.size();
    if (g->morphTargets.empty() || g->vertexCount <= 0 || g->triangles.empty() || !GeometryIsConsistent(g))
        return out;
    const MorphTarget& t = g->morphTargets[0];
    if (t.positions.size() != static_cast<std::size_t>(g->vertexCount)) return out;
    gd.drawable = true;
    gd.hasNormals = (g->flags & kGeometryNormals) && t.normals.size() == t.positions.size();
    gd.lit = gd.hasNormals && (g->flags & kGeometryLight);
    const std::vector<V2>* uv = g->texCoords.empty() ? nullptr : &g->texCoords[0];
    std::vector<std::int32_t> slot(t.positions.size(), -1);
    for (std::size_t m = 0; m < g->materials.size(); ++m)
    {
        const Material& mat = *g->materials[m];
        GeometryDraw::Part part;
        part.firstVertex = static_cast<std::uint32_t>(gd.vertices.size());
        part.firstIndex = static_cast<std::uint32_t>(gd.indices.size());
        for (const Triangle& tr : g->triangles)
        {
            if (tr.material != m) continue;
            for (const std::uint16_t vi : tr.vertex)
            {
                if (slot[vi] < 0)
                {
                    const std::size_t i = vi;
                    slot[vi] = static_cast<std::int32_t>(gd.vertices.size() - part.firstVertex);
                    DrawVertex& v = gd.vertices.emplace_back();
                    v.x = t.positions[i].x;
                    v.y = t.positions[i].y;
                    v.z = t.positions[i].z;
                    const V3 n = gd.hasNormals ? t.normals[i] : V3{0, 1, 0};
                    v.nx = n.x;
                    v.ny = n.y;
                    v.nz = n.z;
                    RGBA c = mat.color;
                    if (!g->prelit.empty())
                    {
                        const RGBA& pc = g->prelit[i];
                        c = {static_cast<std::uint8_t>(c.r * pc.r / 255),
                             static_cast<std::uint8_t>(c.g * pc.g / 255),
                             static_cast<std::uint8_t>(c.b * pc.b / 255),
                             static_cast<std::uint8_t>(c.a * pc.a / 255)};
                    }
                    v.color = gfx::Argb(c.a, c.r, c.g, c.b);
                    v.u = uv ? (*uv)[i].x : 0;
                    v.v = uv ? (*uv)[i].y : 0;
                    gd.source.push_back(vi);
                }
                gd.indices.push_back(static_cast<std::uint16_t>(slot[vi]));
            }
        }
        // The slots of this material's vertices are free again for the next.
        for (const Triangle& tr : g->triangles)
            if (tr.material == m)
                for (const std::uint16_t vi : tr.vertex) slot[vi] = -1;
        part.vertexCount = static_cast<std::uint32_t>(gd.vertices.size()) - part.firstVertex;
        part.indexCount = static_cast<std::uint32_t>(gd.indices.size()) - part.firstIndex;
        gd.parts.push_back(part);
    }
    if (g->skin) BoundSkin(g, gd);
    return out;
}

// The geometry's drawing copy, made or made again when the geometry changed.
GeometryDraw* DrawOf(Geometry* g)
{
    auto* gd = static_cast<GeometryDraw*>(g->drawCache.get());
    if (!gd || gd->vertexCount != g->vertexCount || gd->triangleCount != g->triangles.size() ||
        gd->materialCount != g->materials.size())
    {
        std::shared_ptr<GeometryDraw> made = MakeGeometryDraw(g);
        gd = made.get();
        g->drawCache = std::move(made);
    }
    return gd;
}

// The unskinned geometry's mesh on this device: its parts' vertices one after
// another, each part's indices moved past the parts before it. Null when the
// parts do not fit 16-bit indices (they are streamed then).
const gfx::Mesh* MeshOf(gfx::Device& d, GeometryDraw& gd)
{
    if (gd.mesh && gd.mesh->Owner() == &d) return gd.mesh.get();
    gd.mesh.reset();
    if (gd.vertices.empty() || gd.vertices.size() > 65536 || gd.indices.empty()) return nullptr;
    std::vector<std::uint16_t> all(gd.indices.size());
    for (const GeometryDraw::Part& p : gd.parts)
        for (std::uint32_t i = 0; i < p.indexCount; ++i)
            all[p.firstIndex + i] = static_cast<std::uint16_t>(gd.indices[p.firstIndex + i] + p.firstVertex);
    gd.mesh = d.CreateMesh(kDrawFvf, gd.vertices.data(), static_cast<std::uint32_t>(gd.vertices.size()),
                           all.data(), static_cast<std::uint32_t>(all.size()));
    return gd.mesh.get();
}

void DrawAtomic(gfx::Device& d, Atomic* a, float distance)
{
    Geometry* g = AtomicGeometryAt(a, distance);
    if (!g) return;
    GeometryDraw& gd = *DrawOf(g);
    if (!gd.drawable) return;
    const bool skinned = g->skin && a->hierarchy;
    const gfx::Mesh* mesh = nullptr;
    // Skinned vertices move every frame: they are placed here and streamed.
    static std::vector<DrawVertex> moved;
    if (skinned)
    {
        d.SetTransform(gfx::Transform::World, ToMatrix4(Matrix{}));
        // Placing the vertices is the cost of a man: none for one out of view.
        if (SkinnedOutOfView(d, a, g, gd)) return;
        static std::vector<V3> pos, nrm;
        SkinVertices(a, g, pos, &nrm);
        const bool normals = gd.hasNormals && nrm.size() == pos.size();
        moved = gd.vertices;
        for (std::size_t k = 0; k < moved.size(); ++k)
        {
            const std::uint32_t i = gd.source[k];
            DrawVertex& v = moved[k];
            v.x = pos[i].x;
            v.y = pos[i].y;
            v.z = pos[i].z;
            if (normals)
            {
                v.nx = nrm[i].x;
                v.ny = nrm[i].y;
                v.nz = nrm[i].z;
            }
        }
    }
    else
    {
        d.SetTransform(gfx::Transform::World, ToMatrix4(FrameGetLTM(a->frame)));
        if (modelBuffers) mesh = MeshOf(d, gd);
    }
    const bool uv = !g->texCoords.empty();

    d.SetRenderState(gfx::RenderState::Lighting, gd.lit ? 1 : 0);
    d.SetRenderState(gfx::RenderState::ColorVertex, 0);
    for (std::size_t m = 0; m < gd.parts.size() && m < g->materials.size(); ++m)
    {
        const GeometryDraw::Part& part = gd.parts[m];
        if (part.indexCount == 0) continue;
        const Material& mat = *g->materials[m];
        if (gd.lit)
        {
            gfx::Material gm;
            gm.diffuse = {Unit(mat.color.r) * mat.diffuse, Unit(mat.color.g) * mat.diffuse,
                          Unit(mat.color.b) * mat.diffuse, Unit(mat.color.a)};
            gm.ambient = {Unit(mat.color.r) * mat.ambient, Unit(mat.color.g) * mat.ambient,
                          Unit(mat.color.b) * mat.ambient, Unit(mat.color.a)};
            d.SetMaterial(gm);
        }
        d.SetTexture(0, mat.texture && uv ? TextureSurface(mat.texture) : nullptr);
        if (mesh)
        {
            d.DrawMesh(gfx::Primitive::TriangleList, *mesh, part.firstIndex, part.indexCount);
            continue;
        }
        const std::vector<DrawVertex>& verts = skinned ? moved : gd.vertices;
        d.DrawIndexedPrimitive(gfx::Primitive::TriangleList, kDrawFvf, verts.data() + part.firstVertex,
                               part.vertexCount, gd.indices.data() + part.firstIndex, part.indexCount);
    }
    d.SetTexture(0, nullptr);
}
}  // namespace

void SetModelBuffers(bool on)
{
    modelBuffers = on;
}

bool ModelBuffers()
{
    return modelBuffers;
}

void ClumpRender(gfx::Device& d, Clump* clump)
{
    if (!clump || clump->RenderSelf(d)) return;
    const std::uint32_t cull = d.GetRenderState(gfx::RenderState::CullMode);
    const std::uint32_t lighting = d.GetRenderState(gfx::RenderState::Lighting);
    const std::uint32_t colorVertex = d.GetRenderState(gfx::RenderState::ColorVertex);
    // Models are drawn two-sided: files differ in their winding.
    d.SetRenderState(gfx::RenderState::CullMode, gfx::Cull::None);
    for (Atomic* a : clump->Atomics())
        if (a->flags & kAtomicRender) DrawAtomic(d, a, clump->LODDistance());
    d.SetRenderState(gfx::RenderState::CullMode, cull);
    d.SetRenderState(gfx::RenderState::Lighting, lighting);
    d.SetRenderState(gfx::RenderState::ColorVertex, colorVertex);
}

}  // namespace kit
