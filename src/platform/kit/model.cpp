/*
 * Manages the lifetime and sharing of geometries, atomics and clumps, and computes skinned
 * vertices. Geometries are reference counted: an atomic holds one reference for its main geometry
 * and one per filled detail level. A clump destroys the atomics still in it, while hierarchies
 * belong to frames and atomics only point at them. Cloning copies the frame tree first, then binds
 * the copied hierarchies, then makes atomics that share the source's geometries. SkinVertices
 * reads the matrices a hierarchy last computed, so the hierarchy must be updated before it is
 * called.
 */
#include "platform/kit/model.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/detail/frame_impl.h"
#include "platform/kit/frame.h"
#include "platform/kit/hanim.h"
#include "platform/kit/stream.h"
#include "platform/kit/texture.h"

namespace kit
{

// ---- user data ----

int UserDataArray::Count() const
{
    // Only the vector that matches the format counts; the other two are ignored even if filled.
    switch (format)
    {
        case UserDataFormat::Int:
            return static_cast<int>(ints.size());
        case UserDataFormat::Real:
            return static_cast<int>(reals.size());
        case UserDataFormat::Text:
            return static_cast<int>(texts.size());
    }
    return 0;
}

std::vector<UserDataArray>* FrameUserData(Frame* frame)
{
    return frame ? &frame->userData : nullptr;
}

int FrameUserDataCount(Frame* frame)
{
    return frame ? static_cast<int>(frame->userData.size()) : 0;
}

bool FrameUserDataIsText(Frame* frame, int index)
{
    return frame && index >= 0 && index < static_cast<int>(frame->userData.size()) &&
           frame->userData[index].format == UserDataFormat::Text;
}

// Null for a bad index, a non-text array or a bad element. The pointer belongs to the stored
// string and lasts only while that string is unchanged.
const char* FrameUserDataText(Frame* frame, int index, int element)
{
    if (!FrameUserDataIsText(frame, index)) return nullptr;
    const auto& texts = frame->userData[index].texts;
    if (element < 0 || element >= static_cast<int>(texts.size())) return nullptr;
    return texts[element].c_str();
}

// ---- materials and geometry ----

Material::~Material()
{
    if (texture) TextureDestroy(texture);
}

Geometry* GeometryCreate(int vertexCount)
{
    if (vertexCount < 0) return nullptr;
    auto* g = new Geometry();
    g->vertexCount = vertexCount;
    // One morph target exists from the start because bounds and skinning read the first one. Its
    // normals stay empty, which the functions here take as having none.
    g->morphTargets.resize(1);
    g->morphTargets[0].positions.resize(vertexCount);
    return g;
}

void GeometryAddRef(Geometry* g)
{
    if (g) ++g->refs;
}

// Drops one reference and returns how many remain: from 3 it returns 2. Zero means the geometry
// was deleted or null, so the pointer must not be used again.
int GeometryDestroy(Geometry* g)
{
    if (!g) return 0;
    if (--g->refs > 0) return g->refs;
    delete g;
    return 0;
}

bool GeometryHasSkin(const Geometry* g)
{
    return g && g->skin != nullptr;
}

// Edits made directly to the positions leave the spheres stale until this is called;
// GeometryTransform calls it itself.
void GeometryComputeBounds(Geometry* g)
{
    if (!g) return;
    for (MorphTarget& t : g->morphTargets)
        t.bound = SphereOfPoints(t.positions.data(), static_cast<int>(t.positions.size()));
}

// Changes the vertices in place, so every atomic sharing this geometry sees the result.
void GeometryTransform(Geometry* g, const Matrix& m)
{
    if (!g) return;
    g->drawCache.reset();
    for (MorphTarget& t : g->morphTargets)
    {
        for (V3& p : t.positions) p = TransformPoint(m, p);
        for (V3& n : t.normals)
        {
            n = TransformVector(m, n);
            // A matrix with scale would change the length of the normals, so they are brought back
            // to unit length.
            Normalize(n);
        }
    }
    GeometryComputeBounds(g);
}

// Stops at the first mismatch and writes `why` only then. Empty positions, normals or prelit
// colours count as absent and pass, but each texture coordinate set must have one entry per
// vertex.
bool GeometryIsConsistent(const Geometry* g, std::string* why)
{
    auto fail = [&](const char* reason)
    {
        if (why) *why = reason;
        return false;
    };
    if (!g) return fail("no geometry");
    const std::size_t n = static_cast<std::size_t>(g->vertexCount);
    if (g->morphTargets.empty()) return fail("no morph target");
    for (const MorphTarget& t : g->morphTargets)
        if ((!t.positions.empty() && t.positions.size() != n) ||
            (!t.normals.empty() && t.normals.size() != n))
            return fail("morph target arrays do not match the vertex count");
    if (!g->prelit.empty() && g->prelit.size() != n)
        return fail("prelit colours do not match the vertex count");
    for (const auto& set : g->texCoords)
        if (set.size() != n) return fail("texture coordinates do not match the vertex count");
    for (const Triangle& t : g->triangles)
    {
        if (t.vertex[0] >= n || t.vertex[1] >= n || t.vertex[2] >= n)
            return fail("triangle vertex out of range");
        if (t.material >= g->materials.size()) return fail("triangle material out of range");
    }
    if (g->skin)
    {
        const Skin& s = *g->skin;
        if (s.boneIndices.size() != n || s.weights.size() != n)
            return fail("skin arrays do not match the vertex count");
        if (s.inverseBind.size() != static_cast<std::size_t>(s.boneCount)) return fail("skin matrix count");
        // All four indices of a vertex are checked, even those with zero weight. With no bones the
        // indices are not checked, since skinning then falls back to the frame matrix.
        for (const auto& b : s.boneIndices)
            for (std::uint8_t i : b)
                if (i >= s.boneCount && s.boneCount > 0) return fail("skin bone index out of range");
    }
    return true;
}

// ---- atomics ----

Atomic* AtomicCreate()
{
    return new Atomic();
}

void AtomicDestroy(Atomic* a)
{
    if (!a) return;
    // Leaves the clump first so that its list does not keep a pointer to a deleted atomic.
    if (a->clump) ClumpRemoveAtomic(a->clump, a);
    GeometryDestroy(a->geometry);
    // Each level holds its own reference, so a geometry used both as main and as a level is
    // released once per use.
    for (Geometry* g : a->lod) GeometryDestroy(g);
    delete a;
}

void AtomicSetGeometry(Atomic* a, Geometry* g)
{
    if (!a) return;
    // The new reference is taken before the old one is dropped. Setting the same geometry again
    // takes a count of 1 to 2 and back to 1; the other order would delete it.
    GeometryAddRef(g);
    GeometryDestroy(a->geometry);
    a->geometry = g;
    a->boundOutOfDate = true;
}

Sphere AtomicGetBoundingSphere(Atomic* a)
{
    if (!a) return {};
    // Always taken from the geometry: a transformed geometry may be shared by other atomics.
    a->bound =
        a->geometry && !a->geometry->morphTargets.empty() ? a->geometry->morphTargets[0].bound : Sphere{};
    a->boundOutOfDate = false;
    return a->bound;
}

Sphere AtomicGetWorldBoundingSphere(Atomic* a)
{
    Sphere s = AtomicGetBoundingSphere(a);
    if (!a || !a->frame) return s;
    const Matrix& m = FrameGetLTM(a->frame);
    s.center = TransformPoint(m, s.center);
    // The longest axis scales the radius so that the sphere still encloses the geometry under
    // uneven scale: axis lengths 1, 2 and 3 turn radius 2 into 6.
    const float scale = std::max({Length(m.right), Length(m.up), Length(m.at)});
    s.radius *= scale;
    return s;
}

bool AtomicSetLODGeometry(Atomic* a, int level, Geometry* g)
{
    if (!a || level < 0 || level >= kLODLevels) return false;
    // Same order as in AtomicSetGeometry, for the same reason. A null geometry empties the level.
    GeometryAddRef(g);
    GeometryDestroy(a->lod[level]);
    a->lod[level] = g;
    return true;
}

Geometry* AtomicGetLODGeometry(const Atomic* a, int level)
{
    if (!a || level < 0 || level >= kLODLevels) return nullptr;
    return a->lod[level];
}

void AtomicSetLODRange(Atomic* a, float range)
{
    if (a) a->lodRange = range;
}

int AtomicLODLevel(const Atomic* a, float distance)
{
    // The negated comparisons also catch NaN, which would pass a plain "<= 0" test.
    if (!a || !(a->lodRange > 0) || !(distance > 0)) return 0;
    // The range is divided into ten steps: range 100 and distance 35 give floor(3.5) = 3, before
    // the clamp to the last level. Clamping while still a float keeps huge values out of the int
    // conversion.
    const float level = std::floor(distance * 10.0f / a->lodRange);
    return level >= kLODLevels - 1 ? kLODLevels - 1 : static_cast<int>(level);
}

Geometry* AtomicGeometryAt(const Atomic* a, float distance)
{
    if (!a) return nullptr;
    // Empty levels fall back to lower ones: if level 3 and 2 are empty and 1 is filled, level 1 is
    // used. The main geometry serves when none is found.
    for (int level = AtomicLODLevel(a, distance); level >= 0; --level)
        if (a->lod[level]) return a->lod[level];
    return a->geometry;
}

// Stores the pointer without owning it; the frame holding the hierarchy must outlive this use, or
// the pointer must be reset.
void AtomicSetHierarchy(Atomic* a, Hierarchy* h)
{
    if (a) a->hierarchy = h;
}

// ---- clumps ----

Clump::Clump() = default;

Clump::~Clump()
{
    const std::vector<Atomic*> atomics = atomics_;
    for (Atomic* a : atomics)
    {
        // With the link cleared, AtomicDestroy does not call back into ClumpRemoveAtomic on the
        // clump being destroyed.
        a->clump = nullptr;
        AtomicDestroy(a);
    }
}

Clump* ClumpCreate()
{
    return new Clump();
}

void ClumpDestroy(Clump* clump)
{
    if (!clump) return;
    if (clump->GetWorld()) WorldRemoveClump(clump->GetWorld(), clump);
    // The root is remembered and detached, and the frames are destroyed last, because the atomics
    // deleted with the clump still point at them.
    Frame* root = clump->GetFrame();
    clump->SetFrame(nullptr);
    delete clump;
    FrameDestroyHierarchy(root);
}

Clump* ClumpClone(const Clump* source)
{
    if (!source || !source->GetFrame()) return nullptr;
    std::vector<std::pair<Frame*, Frame*>> frames;  // source, copy; parents before children
    std::vector<Hierarchy*> hierarchies;
    // Maps a source frame to its copy, or null when it lies outside the copied tree. The source
    // root's parent is such a frame, so the new root is attached to nothing.
    auto copyOf = [&](const Frame* f) -> Frame*
    {
        for (const auto& [from, to] : frames)
            if (from == f) return to;
        return nullptr;
    };
    auto copyFrame = [&](Frame* from)
    {
        Frame* to = FrameCreate();
        to->modelling = from->modelling;
        to->userData = from->userData;
        to->hanimId = from->hanimId;
        if (const Hierarchy* h = from->hierarchy)
            if (Hierarchy* c = HierarchyCreate(h->nodes, h->flags))
            {
                // The current animation and its time are not carried over; the caller sets an
                // animation on the copy.
                c->keyFrameSize = h->keyFrameSize;
                FrameSetHierarchy(to, c);
                hierarchies.push_back(c);
            }
        // Plugin data goes through the plugin's own writer and reader, as in a file.
        ForAllFrameStreams(
            [&](std::uint32_t, const FrameStreamCallbacks& cb)
            {
                if (!cb.size || !cb.write || !cb.read) return;
                const std::int32_t size = cb.size(from);
                if (size <= 0) return;
                Stream* out = StreamOpenWrite();
                if (cb.write(out, size, from))
                {
                    // This refers to bytes held by the output stream, so that stream is closed
                    // only after the reader has finished with them.
                    const std::vector<std::uint8_t>& bytes = StreamBytes(out);
                    Stream* in = StreamOpenMemory(bytes.data(), bytes.size());
                    cb.read(in, size, to);
                    StreamClose(in);
                }
                StreamClose(out);
            });
        // Works only because a parent is copied and recorded before its children.
        if (Frame* parent = copyOf(from->parent)) FrameAddChild(parent, to);
        frames.emplace_back(from, to);
    };
    // The root must be the first pair recorded: frames.front() below becomes the new clump's
    // frame.
    copyFrame(source->GetFrame());
    FrameWalkDepthFirst(source->GetFrame(), copyFrame);
    Clump* clump = ClumpCreate();
    clump->SetFrame(frames.front().second);
    clump->SetLODDistance(source->LODDistance());
    // Binding waits until the whole tree is copied, because it looks for node ids in the frames
    // below the hierarchy's own frame.
    for (Hierarchy* h : hierarchies) HierarchyAttach(h);
    for (const Atomic* from : source->Atomics())
    {
        Atomic* to = AtomicCreate();
        to->frame = copyOf(from->frame);
        to->flags = from->flags;
        // Shares the geometry by adding a reference, so a later GeometryTransform affects source
        // and copy alike.
        AtomicSetGeometry(to, from->geometry);
        for (int level = 0; level < kLODLevels; ++level)
            if (from->lod[static_cast<std::size_t>(level)])
                AtomicSetLODGeometry(to, level, from->lod[static_cast<std::size_t>(level)]);
        to->lodRange = from->lodRange;
        // The pointer is translated through the frame that holds the hierarchy, so that the copy
        // follows its own skeleton rather than the source's.
        if (from->hierarchy)
            for (const auto& [f, c] : frames)
                if (f->hierarchy == from->hierarchy) to->hierarchy = c->hierarchy;
        // Copied after AtomicSetGeometry, which marks the bound out of date.
        to->bound = from->bound;
        to->boundOutOfDate = from->boundOutOfDate;
        ClumpAddAtomic(clump, to);
    }
    return clump;
}

void ClumpAddAtomic(Clump* clump, Atomic* a)
{
    // An atomic is in one clump at a time: adding it again does nothing, and adding it elsewhere
    // first removes it from the old clump.
    if (!clump || !a || a->clump == clump) return;
    if (a->clump) ClumpRemoveAtomic(a->clump, a);
    clump->atomics_.push_back(a);
    a->clump = clump;
}

// Only unlinks the atomic; it stays alive and the caller has to destroy it or add it elsewhere.
// The order of the others is kept.
void ClumpRemoveAtomic(Clump* clump, Atomic* a)
{
    if (!clump || !a || a->clump != clump) return;
    auto& v = clump->atomics_;
    v.erase(std::remove(v.begin(), v.end(), a), v.end());
    a->clump = nullptr;
}

void ClumpSetLODDistance(Clump* clump, float distance)
{
    if (clump) clump->SetLODDistance(distance);
}

float ClumpGetLODDistance(const Clump* clump)
{
    return clump ? clump->LODDistance() : 0.0f;
}

namespace
{
// As TransformVector, TransformPoint and Normalize (types.cpp), here where the
// compiler can keep them in the loop.
inline V3 Turn(const Matrix& m, V3 v)
{
    // The components of v weigh the matrix rows, leaving position out: (0, 0, 2) becomes twice the
    // `at` row. This suits directions such as normals.
    return {v.x * m.right.x + v.y * m.up.x + v.z * m.at.x, v.x * m.right.y + v.y * m.up.y + v.z * m.at.y,
            v.x * m.right.z + v.y * m.up.z + v.z * m.at.z};
}
inline V3 Place(const Matrix& m, V3 p)
{
    return Add(Turn(m, p), m.pos);
}
inline void Unit(V3& a)
{
    const float len = std::sqrt(Dot(a, a));
    // A zero vector stays zero instead of being divided by zero.
    if (len > 0) a = Scale(a, 1.0f / len);
}
}  // namespace

void SkinVertices(const Atomic* a, const Geometry* g, std::vector<V3>& positions, std::vector<V3>* normals)
{
    positions.clear();
    if (normals) normals->clear();
    if (!g || g->morphTargets.empty()) return;
    const MorphTarget& t = g->morphTargets[0];
    const std::size_t n = t.positions.size();
    positions.resize(n);
    // Normals are written only when there is one per position; otherwise the caller's array stays
    // empty.
    const bool withNormals = normals && t.normals.size() == n;
    if (withNormals) normals->resize(n);
    const Skin* skin = g->skin.get();
    Hierarchy* h = a ? a->hierarchy : nullptr;
    const Matrix& frameLtm = FrameGetLTM(a ? a->frame : nullptr);
    // One matrix per bone: model space -> bone space -> world.
    thread_local std::vector<Matrix> bones;
    // The storage is reused between calls on a thread, so it must be emptied: a call without a
    // skin has to find no bones here.
    bones.clear();
    if (skin && h)
    {
        // The smallest of the four counts, so that each bone built has both an inverse bind matrix
        // and a node matrix.
        const int count =
            std::min({skin->boneCount, HierarchyNodeCount(h), static_cast<int>(skin->inverseBind.size()),
                      static_cast<int>(h->matrices.size())});
        bones.resize(count);
        // Node matrices are already in world space after an update, so skinned vertices do not go
        // through the frame's matrix as well.
        for (int b = 0; b < count; ++b) MatrixMultiply(bones[b], skin->inverseBind[b], h->matrices[b]);
    }
    const std::size_t weighted =
        bones.empty() ? 0 : std::min({n, skin->weights.size(), skin->boneIndices.size()});
    for (std::size_t i = 0; i < n; ++i)
    {
        V3 p{0, 0, 0}, nn{0, 0, 0};
        float used = 0;
        if (i < weighted)
        {
            const std::array<float, 4>& w = skin->weights[i];
            const std::array<std::uint8_t, 4>& bi = skin->boneIndices[i];
            if (w[0] == 1 && w[1] == 0 && w[2] == 0 && w[3] == 0 && bi[0] < bones.size())
            {
                // Held by one bone alone (rigid parts): the sum below is this one term.
                const Matrix& m = bones[bi[0]];
                p = Place(m, t.positions[i]);
                if (withNormals) nn = Turn(m, t.normals[i]);
                used = 1;
            }
            else
            {
                for (int k = 0; k < 4; ++k)
                {
                    const int b = bi[k];
                    // Slots without weight, or naming a bone that was not built, add nothing to
                    // the sum or to `used`.
                    if (w[k] == 0 || b >= static_cast<int>(bones.size())) continue;
                    // Bones that place the vertex at x = 4 and x = 8 with weights 0.75 and 0.25
                    // give 3 + 2 = 5.
                    p = Add(p, Scale(Place(bones[b], t.positions[i]), w[k]));
                    if (withNormals) nn = Add(nn, Scale(Turn(bones[b], t.normals[i]), w[k]));
                    used += w[k];
                }
            }
        }
        // No bone contributed: there is no skin or hierarchy, the vertex has no weights, or none
        // of its bones was usable. It then moves rigidly with the atomic's frame.
        if (used == 0)
        {
            p = Place(frameLtm, t.positions[i]);
            if (withNormals) nn = Turn(frameLtm, t.normals[i]);
        }
        positions[i] = p;
        if (withNormals)
        {
            // A sum of differently turned normals is shorter than one, and bone matrices may
            // scale, so the length is restored here.
            Unit(nn);
            (*normals)[i] = nn;
        }
    }
}

}  // namespace kit
