#pragma once
// A model's geometry copied once into a plain mesh for raw drawing (trees,
// the world-edge skirt, projectiles): vertices with position, normal and one
// texture coordinate, and per material its texture and a 16-bit index list.
//
// Ownership: the mesh holds one reference to each material's texture, dropped
// when the mesh is destroyed; the clump or atomic it came from is left as it was.

#include <cstdint>
#include <memory>
#include <vector>

namespace kit
{
class Clump;
struct Atomic;
struct Texture;
}  // namespace kit

struct ClumpMeshVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

struct ClumpMeshMaterial
{
    kit::Texture* texture = nullptr;     // one reference, or none
    std::vector<std::uint16_t> indices;  // three per triangle, in triangle order
};

struct ClumpMesh
{
    ClumpMesh() = default;
    ~ClumpMesh();
    ClumpMesh(const ClumpMesh&) = delete;
    ClumpMesh& operator=(const ClumpMesh&) = delete;

    std::int32_t vertexCount = 0;
    std::int32_t materialCount = 0;
    std::vector<ClumpMeshVertex> vertices;
    std::vector<ClumpMeshMaterial> materials;
};

// Null unless the atomic has a geometry with morph target 0 positions and
// normals, a first texture-coordinate set and triangles.
std::unique_ptr<ClumpMesh> MeshFromAtomic(kit::Atomic* atomic);
// The clump's first atomic; null for a clump without atomics.
std::unique_ptr<ClumpMesh> MeshFromClump(kit::Clump* clump);

// Scales each atomic's geometry about the model origin so that its bounding
// sphere (morph target 0) becomes `size` across; each atomic by its own sphere.
// A geometry shared by two atomics is scaled once; one without a usable sphere
// is left as it is.
void ScaleClumpToSize(kit::Clump* clump, float size);
