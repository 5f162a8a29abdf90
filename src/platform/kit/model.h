#pragma once
// Models: geometries with materials, atomics (a geometry drawn at a frame)
// and the clump that holds them (world.h). Read and written by model_stream.h.
//
// Ownership: a clump owns its atomics and, through ClumpDestroy, its frame
// tree. An atomic holds one reference to its geometry and to each of its
// level-of-detail geometries; a geometry owns its materials and its skin; a
// material holds one reference to its texture.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/types.h"
#include "platform/kit/world.h"

namespace kit
{

struct Frame;
struct Texture;
struct Hierarchy;

// ---- Frame user data (plugin 0x11F): a list of named arrays ----
enum class UserDataFormat : std::int32_t
{
    Int = 1,
    Real = 2,
    Text = 3,
};
struct UserDataArray
{
    std::string name;
    UserDataFormat format = UserDataFormat::Text;
    std::vector<std::int32_t> ints;  // format Int
    std::vector<float> reals;        // format Real
    std::vector<std::string> texts;  // format Text
    int Count() const;
};
// The frame's arrays, writable; null for a null frame.
std::vector<UserDataArray>* FrameUserData(Frame* frame);
int FrameUserDataCount(Frame* frame);
// True when array `index` exists and holds text.
bool FrameUserDataIsText(Frame* frame, int index);
// Element `element` of text array `index`, or null (no such array, not text, out of range).
const char* FrameUserDataText(Frame* frame, int index, int element);

// ---- Materials and geometry ----
struct Material
{
    Material() = default;
    ~Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    RGBA color{255, 255, 255, 255};
    float ambient = 1, specular = 1, diffuse = 1;
    std::string textureName, maskName;     // empty: untextured
    std::uint32_t textureFilter = 0x1106;  // filter and addressing, kept for writing
    Texture* texture = nullptr;            // one reference, null when not found
};

struct Triangle
{
    std::uint16_t vertex[3] = {0, 0, 0};
    std::uint16_t material = 0;
};

struct MorphTarget
{
    Sphere bound;
    std::vector<V3> positions;  // vertex count, or empty
    std::vector<V3> normals;    // vertex count, or empty
};

// Per-vertex bones for skinned drawing (plugin 0x116). Bone b is node b of the
// hierarchy in node order; inverseBind[b] takes a model-space point into the
// bone's space at the pose the model was made in.
struct Skin
{
    int boneCount = 0;
    int maxWeights = 1;
    std::vector<std::uint8_t> usedBones;
    std::vector<std::array<std::uint8_t, 4>> boneIndices;  // vertex count
    std::vector<std::array<float, 4>> weights;             // vertex count
    std::vector<Matrix> inverseBind;                       // bone count
};

constexpr std::uint32_t kGeometryTriStrip = 0x01;
constexpr std::uint32_t kGeometryPositions = 0x02;
constexpr std::uint32_t kGeometryTextured = 0x04;
constexpr std::uint32_t kGeometryPrelit = 0x08;
constexpr std::uint32_t kGeometryNormals = 0x10;
constexpr std::uint32_t kGeometryLight = 0x20;
constexpr std::uint32_t kGeometryModulateColor = 0x40;
constexpr std::uint32_t kGeometryTextured2 = 0x80;

struct Geometry
{
    std::uint32_t flags = kGeometryPositions;
    int vertexCount = 0;
    std::vector<RGBA> prelit;                // vertex count, or empty
    std::vector<std::vector<V2>> texCoords;  // per set: vertex count
    std::vector<Triangle> triangles;
    std::vector<MorphTarget> morphTargets;  // at least one
    std::vector<std::unique_ptr<Material>> materials;
    std::unique_ptr<Skin> skin;
    int refs = 1;
    // The drawing's own copy (GL buffers), made when the geometry is first
    // drawn and dropped with it. Code that changes the arrays above after a
    // draw resets it (GeometryTransform does).
    std::shared_ptr<void> drawCache;
};

// A geometry with one empty morph target of `vertexCount` positions.
Geometry* GeometryCreate(int vertexCount);
void GeometryAddRef(Geometry* geometry);
// Drops one reference; returns those left (the geometry is gone at 0).
int GeometryDestroy(Geometry* geometry);
bool GeometryHasSkin(const Geometry* geometry);
// Recomputes every morph target's bounding sphere from its positions.
void GeometryComputeBounds(Geometry* geometry);
// Transforms every morph target's positions (and normals, renormalised), then the bounds.
void GeometryTransform(Geometry* geometry, const Matrix& matrix);
// Every array sized to the vertex count, every index inside its table.
bool GeometryIsConsistent(const Geometry* geometry, std::string* why = nullptr);

// ---- Atomics ----
constexpr std::uint32_t kAtomicCollisionTest = 0x01;
constexpr std::uint32_t kAtomicRender = 0x04;
constexpr int kLODLevels = 10;

struct Atomic
{
    Frame* frame = nullptr;        // not owned
    Geometry* geometry = nullptr;  // one reference
    std::uint32_t flags = kAtomicCollisionTest | kAtomicRender;
    Clump* clump = nullptr;
    Hierarchy* hierarchy = nullptr;           // skinned drawing; not owned
    std::array<Geometry*, kLODLevels> lod{};  // references; null slots use the nearest level below
    float lodRange = 0;                       // 0: no levels
    Sphere bound;                             // model space, from morph target 0
    bool boundOutOfDate = true;
};

Atomic* AtomicCreate();
// Drops the references; removes the atomic from its clump.
void AtomicDestroy(Atomic* atomic);
// Takes a reference to the new geometry, drops the old one; the bound goes out of date.
void AtomicSetGeometry(Atomic* atomic, Geometry* geometry);
// The model-space sphere: morph target 0's sphere of the atomic's geometry
// (GeometryComputeBounds / GeometryTransform keep it current).
Sphere AtomicGetBoundingSphere(Atomic* atomic);
// The sphere through the frame's world matrix (radius scaled by the largest axis).
Sphere AtomicGetWorldBoundingSphere(Atomic* atomic);
// Level-of-detail geometry (plugin 0x112): a reference is taken; null clears the slot.
bool AtomicSetLODGeometry(Atomic* atomic, int level, Geometry* geometry);
Geometry* AtomicGetLODGeometry(const Atomic* atomic, int level);
void AtomicSetLODRange(Atomic* atomic, float range);
// Level for a camera distance: min(9, floor(distance x 10 / range)); 0 without a range.
int AtomicLODLevel(const Atomic* atomic, float distance);
// The geometry drawn at a distance: the level's slot, else the nearest filled
// slot below it, else the atomic's own geometry.
Geometry* AtomicGeometryAt(const Atomic* atomic, float distance);
// Skinned drawing follows this hierarchy's matrices (null: rigid drawing at the frame).
void AtomicSetHierarchy(Atomic* atomic, Hierarchy* hierarchy);

// ---- Clumps (the class is in world.h) ----
Clump* ClumpCreate();
// Removes it from its world, destroys its atomics and its whole frame tree.
void ClumpDestroy(Clump* clump);
// The clump takes ownership of the atomic.
void ClumpAddAtomic(Clump* clump, Atomic* atomic);
void ClumpRemoveAtomic(Clump* clump, Atomic* atomic);
// A copy of the clump as reading its file again would give it: the frame tree
// (matrices, user data, hierarchies, registered frame plugins' data) and the
// atomics at the copied frames, sharing the geometries (a reference each, so
// the geometries must not be changed through either clump). The caller owns
// the copy (ClumpDestroy); null for a null clump or one without a frame.
Clump* ClumpClone(const Clump* source);
// Distance for level selection, written by the game (the camera's, or far away).
void ClumpSetLODDistance(Clump* clump, float distance);
float ClumpGetLODDistance(const Clump* clump);

// Skinned vertex positions (and normals when `normals` is given) from the
// hierarchy's current matrices, in world space. A vertex whose bones are all
// outside the hierarchy keeps its model-space position through the atomic's frame.
void SkinVertices(const Atomic* atomic, const Geometry* geometry, std::vector<V3>& positions,
                  std::vector<V3>* normals);

}  // namespace kit
