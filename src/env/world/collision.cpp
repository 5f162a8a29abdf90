/*
 * Keeps the list of collideable objects and supplies the geometry they are tested with. A query
 * empties the shared hit list, walks the objects whose type matches the mask and lets each add its
 * own hits, with the triangle and line helpers here for use in those tests. Overlap between two
 * objects is decided by descending their sphere trees together until two leaves meet. The sphere
 * tests rely on radiusSquared matching radius, so code that sets one must set the other.
 */
#include "env/world/collision.h"

#include <cmath>
#include <cstring>

HitListType HitList;

namespace
{
// Initialised as a constant, so it is already null when an object with static storage registers
// itself during start-up.
Collideable* listHead = nullptr;

kit::V3 Sub(const kit::V3& a, const kit::V3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
kit::V3 Cross(const kit::V3& a, const kit::V3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const kit::V3& a, const kit::V3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
kit::V3 VertexAt(const void* vertices, int stride, int i)
{
    float f[3];
    // Copied bytewise, because an arbitrary stride may leave the floats unaligned.
    std::memcpy(f, static_cast<const std::uint8_t*>(vertices) + static_cast<std::size_t>(i) * stride,
                sizeof f);
    return {f[0], f[1], f[2]};
}
void Corners(const void* vertices, int stride, const std::uint16_t* triangles, int t, kit::V3 (&c)[3])
{
    for (int k = 0; k < 3; ++k)
        c[k] = VertexAt(vertices, stride, triangles ? triangles[t * 3 + k] : t * 3 + k);
}

bool NodesOverlap(const SphereNode& a, const SphereNode& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    // The squared sum of the radii, multiplied out to reuse the stored squares. Radii 1 and 2 give
    // 4 + 1 + 4 = 9, so centres exactly 3 apart only touch and do not count.
    const float sum = 2.0f * a.radius * b.radius + a.radiusSquared + b.radiusSquared;
    return sum > dx * dx + dy * dy + dz * dz;
}

// Returns a's leaf and puts b's in otherLeaf, which is written only when a pair is found. An
// overlapping pair is opened into its children, b's first; a pair that misses moves on along the
// siblings.
const SphereNode* OverlapPair(const SphereNode* a, const SphereNode* b, const SphereNode** otherLeaf)
{
    if (NodesOverlap(*a, *b))
    {
        if (!a->firstChild && !b->firstChild)
        {
            *otherLeaf = b;
            return a;
        }
        if (b->firstChild)
            if (const SphereNode* r = OverlapPair(a, b->firstChild, otherLeaf)) return r;
        if (a->firstChild) return OverlapPair(a->firstChild, b, otherLeaf);
        return nullptr;
    }
    if (a->nextSibling)
        if (const SphereNode* r = OverlapPair(a->nextSibling, b, otherLeaf)) return r;
    if (b->nextSibling) return OverlapPair(a, b->nextSibling, otherLeaf);
    return nullptr;
}
}  // namespace

SphereTree::SphereTree()
{
    root_.tree = this;
}

void SphereTree::SetNodeCount(std::int32_t n)
{
    // An equal count returns early and keeps the nodes with their links and coordinates. A
    // different one frees them, so pointers got from GetNode and the root's firstChild must be
    // renewed by the caller.
    if (n < 1 || n == count_) return;
    nodes_.clear();
    if (n > 1)
    {
        nodes_.assign(static_cast<std::size_t>(n - 1), SphereNode{});
        for (SphereNode& node : nodes_) node.tree = this;
    }
    count_ = n;
}

SphereNode* SphereTree::GetNode(std::int32_t i)
{
    if (i < 0 || i >= count_) return nullptr;
    // The root lives outside the vector, so its address survives a change of count. With a count
    // of 3, indices 1 and 2 are nodes_[0] and nodes_[1], and 3 gives null.
    return i == 0 ? &root_ : &nodes_[static_cast<std::size_t>(i - 1)];
}

void SphereTree::Clear()
{
    nodes_.clear();
    count_ = 1;
}

Collideable::Collideable(std::int32_t type_) : next(listHead), type(type_)
{
    listHead = this;
}

Collideable::~Collideable()
{
    for (Collideable** p = &listHead; *p; p = &(*p)->next)
        if (*p == this)
        {
            *p = next;
            break;
        }
}

bool Collideable::Overlaps(Collideable& other)
{
    const SphereNode* leaf = nullptr;
    return OverlapPair(&sphereTree.Root(), &other.sphereTree.Root(), &leaf) != nullptr;
}

bool Collideable::OverlapPushOut(Collideable& other, kit::V3& out)
{
    const SphereNode* theirs = nullptr;
    const SphereNode* mine = OverlapPair(&sphereTree.Root(), &other.sphereTree.Root(), &theirs);
    if (!mine) return false;
    kit::V3 d{mine->x - theirs->x, mine->y - theirs->y, mine->z - theirs->z};
    const float len = std::sqrt(Dot(d, d));
    // Example: both radii 2 and centres 3 apart along x give a depth of 1 and a push of (1, 0, 0)
    // when this object lies on the +x side.
    const float depth = mine->radius + theirs->radius - len;
    if (len > 0.0f)
        out = {d.x / len * depth, d.y / len * depth, d.z / len * depth};
    else
        out = {0.0f, depth, 0.0f};
    return true;
}

bool HitListType::Add(Collideable* owner, const kit::V3& p)
{
    if (count >= kCapacity) return false;
    entries[count++] = HitEntry{owner, p.x, p.y, p.z};
    return true;
}

Collideable* FirstCollideable()
{
    return listHead;
}

bool FindAllAgainstLine(const kit::V3& start, const kit::V3& end, std::int32_t mask)
{
    HitList.count = 0;
    bool any = false;
    for (Collideable* c = listHead; c;)
    {
        // Read before the call, so the walk does not depend on c afterwards.
        Collideable* following = c->next;
        // A mask of Land | Building is 33; Model is 8 and shares no bit with it, so models are
        // skipped.
        if (c->type & mask)
            if (c->FindAgainstLine(start, end)) any = true;
        c = following;
    }
    return any;
}

bool SegmentHitsTriangle(const kit::V3& start, const kit::V3& end, const kit::V3& a, const kit::V3& b,
                         const kit::V3& c, kit::V3* hit)
{
    const kit::V3 d = Sub(end, start), e1 = Sub(b, a), e2 = Sub(c, a);
    const kit::V3 p = Cross(d, e2);
    const float det = Dot(e1, p);
    // Near zero the segment runs parallel to the triangle's plane, or one of them has no extent;
    // dividing by it would be meaningless. The sign is kept, which makes the test two-sided.
    if (det > -0.000001f && det < 0.000001f) return false;
    const kit::V3 s = Sub(start, a);
    const float u = Dot(s, p) / det;
    if (u < 0.0f || u > 1.0f) return false;
    const kit::V3 q = Cross(s, e1);
    const float v = Dot(d, q) / det;
    if (v < 0.0f || u + v > 1.0f) return false;
    // Example: a (0,0,0), b (4,0,0), c (0,0,4) and a segment from (1,2,1) to (1,-2,1) give det
    // -64, u and v 0.25 and t 0.5, so the hit is (1, 0, 1).
    const float t = Dot(e2, q) / det;
    if (t < 0.0f || t > 1.0f) return false;
    if (hit) *hit = {start.x + t * d.x, start.y + t * d.y, start.z + t * d.z};
    return true;
}

bool SegmentHitsTriangles(const kit::V3& start, const kit::V3& end, const void* vertices, int stride,
                          const std::uint16_t* triangles, int count)
{
    for (int t = 0; t < count; ++t)
    {
        kit::V3 c[3];
        Corners(vertices, stride, triangles, t, c);
        if (SegmentHitsTriangle(start, end, c[0], c[1], c[2], nullptr)) return true;
    }
    return false;
}

bool SegmentTrianglesToHitList(const kit::V3& start, const kit::V3& end, const void* vertices, int stride,
                               const std::uint16_t* triangles, int count, Collideable* owner)
{
    bool any = false;
    for (int t = 0; t < count; ++t)
    {
        kit::V3 c[3], hit;
        Corners(vertices, stride, triangles, t, c);
        // Each triangle hit gets its own entry, in triangle order and not by distance. Hits that
        // no longer fit do not count towards the result.
        if (SegmentHitsTriangle(start, end, c[0], c[1], c[2], &hit) && HitList.Add(owner, hit)) any = true;
    }
    return any;
}

namespace
{
float LineDistanceSquared(const kit::V3& start, const kit::V3& end, const kit::V3& centre)
{
    const kit::V3 d = Sub(end, start);
    const float dd = Dot(d, d);
    kit::V3 nearest = start;
    if (dd > 0.0f)
    {
        // t is not clamped, unlike in SegmentNearSphere, so the nearest point may lie beyond
        // either end. With equal ends the start itself is used.
        const float t = Dot(Sub(centre, start), d) / dd;
        nearest = {start.x + t * d.x, start.y + t * d.y, start.z + t * d.z};
    }
    const kit::V3 off = Sub(nearest, centre);
    return Dot(off, off);
}
}  // namespace

bool LineNearSphere(const kit::V3& start, const kit::V3& end, const kit::V3& centre, float radius)
{
    return LineDistanceSquared(start, end, centre) < radius * radius;
}

bool LineNearRootSphere(const kit::V3& start, const kit::V3& end, const SphereTree& tree)
{
    const SphereNode& r = tree.Root();
    // Uses the stored square, which must be up to date. Written as a negation, so a NaN distance
    // counts as near.
    return !(LineDistanceSquared(start, end, {r.x, r.y, r.z}) >= r.radiusSquared);
}

void FitSphereToTriangles(Collideable& owner, const void* vertices, int stride,
                          const std::uint16_t* triangles, int count)
{
    kit::V3 lo{9999999.0f, 9999999.0f, 9999999.0f}, hi{-9999999.0f, -9999999.0f, -9999999.0f};
    for (int t = 0; t < count; ++t)
    {
        kit::V3 c[3];
        Corners(vertices, stride, triangles, t, c);
        for (const kit::V3& v : c)
        {
            lo = {std::fmin(lo.x, v.x), std::fmin(lo.y, v.y), std::fmin(lo.z, v.z)};
            hi = {std::fmax(hi.x, v.x), std::fmax(hi.y, v.y), std::fmax(hi.z, v.z)};
        }
    }
    SphereNode& root = owner.sphereTree.Root();
    root.x = (lo.x + hi.x) * 0.5f;
    root.y = (lo.y + hi.y) * 0.5f;
    root.z = (lo.z + hi.z) * 0.5f;
    const kit::V3 diag = Sub(hi, lo);
    // Half the box's diagonal, so the sphere reaches the corners and holds every vertex used. A
    // box of 2 by 4 by 4 has a diagonal of 6 and gives radius 3.
    root.radius = std::sqrt(Dot(diag, diag)) * 0.5f;
    root.radiusSquared = root.radius * root.radius;
}
