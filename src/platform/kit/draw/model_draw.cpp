#include <cstdint>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/kit/frame.h"
#include "platform/kit/model.h"
#include "platform/kit/render.h"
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

float Unit(std::uint8_t c)
{
    return c / 255.0f;
}

void DrawAtomic(gfx::Device& d, Atomic* a, float distance)
{
    Geometry* g = AtomicGeometryAt(a, distance);
    if (!g || g->morphTargets.empty() || g->vertexCount <= 0 || g->triangles.empty()) return;
    if (!GeometryIsConsistent(g)) return;
    const MorphTarget& t = g->morphTargets[0];
    if (t.positions.size() != static_cast<std::size_t>(g->vertexCount)) return;
    const bool skinned = g->skin && a->hierarchy;
    static std::vector<V3> pos, nrm;
    if (skinned)
    {
        SkinVertices(a, g, pos, &nrm);
        d.SetTransform(gfx::Transform::World, ToMatrix4(Matrix{}));
    }
    else
    {
        d.SetTransform(gfx::Transform::World, ToMatrix4(FrameGetLTM(a->frame)));
    }
    const std::vector<V3>& P = skinned ? pos : t.positions;
    const std::vector<V3>& N = skinned ? nrm : t.normals;
    const bool hasNormals = (g->flags & kGeometryNormals) && N.size() == P.size();
    const bool lit = hasNormals && (g->flags & kGeometryLight);
    const std::vector<V2>* uv = g->texCoords.empty() ? nullptr : &g->texCoords[0];

    d.SetRenderState(gfx::RenderState::Lighting, lit ? 1 : 0);
    d.SetRenderState(gfx::RenderState::ColorVertex, 0);
    // Each material's draw carries only the vertices its triangles use, in
    // scratch arrays kept between draws (a battle draws thousands of parts).
    static std::vector<DrawVertex> verts;
    static std::vector<std::uint16_t> idx;
    static std::vector<std::int32_t> slot;
    slot.assign(P.size(), -1);
    for (std::size_t m = 0; m < g->materials.size(); ++m)
    {
        const Material& mat = *g->materials[m];
        verts.clear();
        idx.clear();
        for (const Triangle& tr : g->triangles)
        {
            if (tr.material != m) continue;
            for (const std::uint16_t vi : tr.vertex)
            {
                if (slot[vi] < 0)
                {
                    const std::size_t i = vi;
                    slot[vi] = static_cast<std::int32_t>(verts.size());
                    DrawVertex& v = verts.emplace_back();
                    v.x = P[i].x;
                    v.y = P[i].y;
                    v.z = P[i].z;
                    const V3 n = hasNormals ? N[i] : V3{0, 1, 0};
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
                }
                idx.push_back(static_cast<std::uint16_t>(slot[vi]));
            }
        }
        // The slots of this material's vertices are free again for the next.
        for (const Triangle& tr : g->triangles)
            if (tr.material == m)
                for (const std::uint16_t vi : tr.vertex) slot[vi] = -1;
        if (idx.empty()) continue;
        if (lit)
        {
            gfx::Material gm;
            gm.diffuse = {Unit(mat.color.r) * mat.diffuse, Unit(mat.color.g) * mat.diffuse,
                          Unit(mat.color.b) * mat.diffuse, Unit(mat.color.a)};
            gm.ambient = {Unit(mat.color.r) * mat.ambient, Unit(mat.color.g) * mat.ambient,
                          Unit(mat.color.b) * mat.ambient, Unit(mat.color.a)};
            d.SetMaterial(gm);
        }
        d.SetTexture(0, mat.texture && uv ? TextureSurface(mat.texture) : nullptr);
        d.DrawIndexedPrimitive(gfx::Primitive::TriangleList,
                               gfx::Fvf::Xyz | gfx::Fvf::Normal | gfx::Fvf::Diffuse | gfx::Fvf::Tex1,
                               verts.data(), static_cast<std::uint32_t>(verts.size()), idx.data(),
                               static_cast<std::uint32_t>(idx.size()));
    }
    d.SetTexture(0, nullptr);
}
}  // namespace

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
