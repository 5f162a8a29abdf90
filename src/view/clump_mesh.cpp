/*
 * Turns a model's first atomic into a flat vertex array plus one index list per material, and
 * resizes models in place. MeshFromClump hands its first atomic to MeshFromAtomic, which checks
 * the geometry, interleaves its arrays and shares the textures by reference. ScaleClumpToSize
 * changes the clump's own geometry, so a mesh copied earlier keeps the old size.
 */
#include "view/clump_mesh.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/model.h"
#include "platform/kit/texture.h"
#include "platform/kit/world.h"

ClumpMesh::~ClumpMesh()
{
    for (ClumpMeshMaterial& m : materials)
        if (m.texture) kit::TextureDestroy(m.texture);
}

std::unique_ptr<ClumpMesh> MeshFromAtomic(kit::Atomic* atomic)
{
    if (!atomic || !atomic->geometry) return nullptr;
    const kit::Geometry* g = atomic->geometry;
    if (g->morphTargets.empty() || g->texCoords.empty() || g->triangles.empty()) return nullptr;
    const kit::MorphTarget& t = g->morphTargets[0];
    const std::size_t n = static_cast<std::size_t>(g->vertexCount);
    // The loop below reads all three arrays by the same i, so their lengths must agree. 65536
    // vertices is the most that 16-bit indices can reach, the last being 65535.
    if (n == 0 || n > 65536 || t.positions.size() != n || t.normals.size() != n ||
        g->texCoords[0].size() != n)
        return nullptr;
    auto mesh = std::make_unique<ClumpMesh>();
    mesh->vertexCount = g->vertexCount;
    mesh->vertices.resize(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const kit::V3 p = t.positions[i], q = t.normals[i];
        const kit::V2 uv = g->texCoords[0][i];
        mesh->vertices[i] = {p.x, p.y, p.z, q.x, q.y, q.z, uv.x, uv.y};
    }
    mesh->materialCount = static_cast<std::int32_t>(g->materials.size());
    mesh->materials.resize(g->materials.size());
    for (std::size_t m = 0; m < g->materials.size(); ++m)
    {
        ClumpMeshMaterial& out = mesh->materials[m];
        out.texture = g->materials[m]->texture;
        // Balances the TextureDestroy in the destructor.
        if (out.texture) kit::TextureAddRef(out.texture);
        for (const kit::Triangle& tri : g->triangles)
        {
            // A triangle whose material number is past the list lands in no index list and so is
            // dropped.
            if (tri.material != m) continue;
            // The kit checks indices against the vertex count when it reads a model.
            for (std::uint16_t v : tri.vertex) out.indices.push_back(v < n ? v : 0);
        }
    }
    return mesh;
}

std::unique_ptr<ClumpMesh> MeshFromClump(kit::Clump* clump)
{
    if (!clump || clump->Atomics().empty()) return nullptr;
    return MeshFromAtomic(clump->Atomics().front());
}

void ScaleClumpToSize(kit::Clump* clump, float size)
{
    if (!clump || !std::isfinite(size)) return;
    std::vector<kit::Geometry*> done;
    for (kit::Atomic* atomic : clump->Atomics())
    {
        kit::Geometry* g = atomic ? atomic->geometry : nullptr;
        if (!g || g->morphTargets.empty() || std::find(done.begin(), done.end(), g) != done.end()) continue;
        const float radius = g->morphTargets[0].bound.radius;
        if (!(radius > 0.0f) || !std::isfinite(radius)) continue;
        // The sphere is 2 * radius across: radius 2.5 and size 10 give k = 10 / 5 = 2.
        const float k = size / (2.0f * radius);
        kit::GeometryTransform(g, kit::MatrixScale(kit::V3{k, k, k}));
        kit::AtomicGetBoundingSphere(atomic);
        done.push_back(g);
    }
}
