#pragma once
// Everything a segment can hit on the battlefield derives from Collideable
// and stands on one global list (newest first) from construction to
// destruction. FindAllAgainstLine asks every collideable of a type mask and
// gathers the hits in the shared HitList, which keeps them until the next query.
// Main thread only.

#include <cstdint>
#include <vector>

#include "platform/kit/types.h"

namespace CollisionType
{
enum : std::int32_t
{
    Land = 1,
    Divider = 2,
    Model = 8,
    Tree = 16,
    Building = 32
};
}

class SphereTree;

struct SphereNode
{
    float x = 0, y = 0, z = 0;
    float radius = 0;
    float radiusSquared = 0;
    SphereNode* nextSibling = nullptr;
    SphereNode* link = nullptr;  // not used by the traversals
    SphereNode* firstChild = nullptr;
    SphereTree* tree = nullptr;
};

class SphereTree
{
public:
    SphereTree();
    SphereTree(const SphereTree&) = delete;
    SphereTree& operator=(const SphereTree&) = delete;

    // n >= 1; a different count frees the further nodes and makes n - 1 fresh ones.
    void SetNodeCount(std::int32_t n);
    // Node 0 is the root; null at or past the count, or for a negative index.
    SphereNode* GetNode(std::int32_t i);
    void Clear();
    std::int32_t NodeCount() const { return count_; }
    SphereNode& Root() { return root_; }
    const SphereNode& Root() const { return root_; }

private:
    std::vector<SphereNode> nodes_;
    SphereNode root_;
    std::int32_t count_ = 1;
};

class Collideable
{
public:
    explicit Collideable(std::int32_t type);
    ~Collideable();
    Collideable(const Collideable&) = delete;
    Collideable& operator=(const Collideable&) = delete;

    // Adds every hit with this object to the hit list; true when there was one.
    virtual bool FindAgainstLine(const kit::V3& start, const kit::V3& end) = 0;
    // True when the segment hits the object; records nothing.
    virtual bool IntersectsLine(const kit::V3& start, const kit::V3& end) = 0;
    virtual bool Overlaps(Collideable& other);
    // Same traversal as Overlaps; at the first overlapping pair of leaves the
    // vector pushes this object's leaf out of the other's along their centres.
    virtual bool OverlapPushOut(Collideable& other, kit::V3& out);
    virtual void UpdateBounds() = 0;

    Collideable* next = nullptr;
    std::int32_t type;
    SphereTree sphereTree;
};

struct HitEntry
{
    Collideable* owner = nullptr;
    float x = 0, y = 0, z = 0;
};

// At most kCapacity hits; further hits are dropped (the count stays at the capacity).
struct HitListType
{
    static constexpr int kCapacity = 500;
    HitEntry entries[kCapacity];
    std::int32_t count = 0;
    // False when the list is full.
    bool Add(Collideable* owner, const kit::V3& p);
};
extern HitListType HitList;

Collideable* FirstCollideable();
// Empties the hit list and asks every collideable whose type shares a bit with
// mask (all of them, also after a hit); true when any reported a hit.
bool FindAllAgainstLine(const kit::V3& start, const kit::V3& end, std::int32_t mask);

// Two-sided segment-triangle test (t, u, v in [0, 1]); writes the hit point.
bool SegmentHitsTriangle(const kit::V3& start, const kit::V3& end, const kit::V3& a, const kit::V3& b,
                         const kit::V3& c, kit::V3* hit);
// Vertices: x, y, z at the start of each, `stride` bytes apart. Triangles: three
// indices each; null means every three consecutive vertices. Indices are the
// caller's to keep below the vertex count.
bool SegmentHitsTriangles(const kit::V3& start, const kit::V3& end, const void* vertices, int stride,
                          const std::uint16_t* triangles, int count);
bool SegmentTrianglesToHitList(const kit::V3& start, const kit::V3& end, const void* vertices, int stride,
                               const std::uint16_t* triangles, int count, Collideable* owner);
// Infinite-line coarse tests: points of the line beyond the segment's ends count.
bool LineNearSphere(const kit::V3& start, const kit::V3& end, const kit::V3& centre, float radius);
bool LineNearRootSphere(const kit::V3& start, const kit::V3& end, const SphereTree& tree);
void FitSphereToTriangles(Collideable& owner, const void* vertices, int stride,
                          const std::uint16_t* triangles, int count);
