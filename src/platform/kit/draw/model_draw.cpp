#include <cstdint>
#include <memory>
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
};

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
        static std::vector<V3> pos, nrm;
        SkinVertices(a, g, pos, &nrm);
        d.SetTransform(gfx::Transform::World, ToMatrix4(Matrix{}));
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
