/*
 * Reads and writes key frame animations and plays them on node hierarchies. AnimationStreamRead
 * checks links and times, and HierarchySetCurrentAnim sorts the keys into one run per node. To
 * play, HierarchyAddAnimTime or HierarchySubAnimTime moves the clock, HierarchyUpdateMatrices
 * evaluates the nodes at that time and chains the results, and HierarchyGetMatrix hands them out.
 * HierarchyAttach ties nodes to frames by id, so that frames can supply or receive poses. A
 * hierarchy only borrows its animation, which must live as long as it is current.
 */
#include "platform/kit/hanim.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "platform/kit/detail/frame_impl.h"
#include "platform/kit/frame.h"
#include "platform/kit/stream.h"
#include "platform/kit/world.h"

namespace kit
{

namespace
{
constexpr std::int32_t kAnimVersion = 0x100;
constexpr std::int32_t kKeySize = 36;
constexpr std::size_t kMaxNodes = 1024;

constexpr std::int32_t kKeyTypeStandard = 1;
constexpr std::int32_t kKeyTypeCompressed = 2;

bool Finite(float v)
{
    return std::isfinite(v);
}

std::string& LastError()
{
    static std::string e;
    return e;
}
}  // namespace

// ---- quaternions ----

Quat QuatFromAxisAngle(V3 axis, float degrees)
{
    if (Normalize(axis) == 0) return {};
    // Degrees to half the angle in radians: 90 gives 0.785, which is 45 degrees.
    const float half = degrees * 3.14159265358979323846f / 360.0f;
    const float s = std::sin(half);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

Quat QuatSlerp(Quat a, Quat b, float t)
{
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (d < 0)  // the shorter way round
    {
        // A quaternion and its negative are the same rotation, so flipping b keeps the end pose
        // and makes d positive.
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    float wa = 1 - t, wb = t;
    // From a dot product of 0.9995 up, an angle of about 1.8 degrees or less, the sine is near
    // zero, so the linear weights stay and the division is avoided. The normalisation below
    // restores unit length.
    if (d < 0.9995f)
    {
        const float angle = std::acos(std::min(d, 1.0f));
        const float s = std::sin(angle);
        wa = std::sin((1 - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    Quat r{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
    const float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    if (len > 0) r = {r.x / len, r.y / len, r.z / len, r.w / len};
    return r;
}

Matrix MatrixFromQuat(Quat q, V3 t)
{
    // Expects a unit q. A quarter turn about z, q = (0, 0, 0.707, 0.707), gives right = (0, 1, 0):
    // x goes to y.
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    Matrix m;
    // Rows are the images of the unit axes (row vectors).
    m.right = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)};
    m.up = {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)};
    m.at = {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)};
    m.pos = t;
    return m;
}

// ---- animations ----

Animation* AnimationCreate()
{
    return new Animation();
}

void AnimationDestroy(Animation* a)
{
    delete a;
}

Animation* AnimationStreamRead(Stream* s)
{
    ChunkHeader h;
    if (!StreamReadChunkHeader(s, h)) return nullptr;
    if (h.type != kChunkAnimation)
    {
        StreamSetError(s, "not an animation chunk");
        return nullptr;
    }
    // From here on each path has to reach StreamPopLimit, so failures fall through with result
    // still null instead of returning.
    if (!StreamPushLimit(s, h.length)) return nullptr;
    std::int32_t head[4];
    float duration = 0;
    Animation* result = nullptr;
    if (StreamRead(s, head, sizeof head) && StreamRead(s, &duration, 4))
    {
        // Checked below against what the chunk can hold at 36 bytes a key, so that a bad count is
        // refused before memory is taken for it.
        const std::int32_t count = head[2];
        if (head[0] != kAnimVersion)
            StreamSetError(s, "unknown animation version");
        else if (head[1] == kKeyTypeCompressed)
            StreamSetError(s, "compressed animations are not supported");
        else if (head[1] != kKeyTypeStandard)
            StreamSetError(s, "unknown key frame type");
        else if (count < 0 || static_cast<std::size_t>(count) > StreamRemaining(s) / kKeySize)
            StreamSetError(s, "key count larger than the chunk");
        else if (!Finite(duration) || duration < 0)
            StreamSetError(s, "bad duration");
        else
        {
            auto a = std::make_unique<Animation>();
            a->typeId = head[1];
            a->flags = head[3];
            a->duration = duration;
            a->keys.resize(count);
            bool ok = true;
            // The first keys (time 0, one per node, before any later key) have
            // no previous key; real files leave anything in their link.
            bool leading = true;
            for (std::int32_t i = 0; i < count && ok; ++i)
            {
                float f[8];
                std::int32_t prev;
                if (!StreamRead(s, f, sizeof f) || !StreamRead(s, &prev, 4))
                {
                    ok = false;
                    break;
                }
                for (float v : f) ok = ok && Finite(v);
                KeyFrame& k = a->keys[i];
                k.time = f[0];
                k.rotation = {f[1], f[2], f[3], f[4]};
                k.translation = {f[5], f[6], f[7]};
                // Stored as the byte offset of the previous key in the key array.
                const bool linked = prev >= 0 && prev % kKeySize == 0 && prev / kKeySize < i;
                // Once a key with another time has been read, leading stays false, and an unusable
                // link of 0 or more is then an error. A negative link passes here, but
                // HierarchySetCurrentAnim takes it only from the first key of a node.
                leading = leading && k.time == 0;
                if (linked)
                    k.previous = prev / kKeySize;
                else if (prev < 0 || leading)
                    k.previous = -1;
                else
                    ok = false;
                if (k.time < 0 || k.time > duration + 1e-4f) ok = false;
            }
            if (ok)
                result = a.release();
            else
                StreamSetError(s, "bad key frame");
        }
    }
    StreamPopLimit(s);
    return result;
}

namespace
{
// Reads the first animation chunk of a stream holding a whole file; the
// reason of a failure goes to AnimationLastError.
Animation* ReadFirstAnimation(Stream* s)
{
    std::uint32_t length = 0;
    if (!StreamFindChunk(s, kChunkAnimation, &length, nullptr))
    {
        LastError() = "no animation chunk";
        if (!StreamError(s).empty()) LastError() += " (" + StreamError(s) + ")";
        return nullptr;
    }
    // Put the header back: AnimationStreamRead reads it itself.
    Stream* body = StreamOpenMemory(StreamBytes(s).data() + StreamPosition(s) - 12, length + 12);
    // body spans the 12-byte header and the chunk: two keys give length 92 (20 + 2 * 36), so 104
    // bytes.
    Animation* a = AnimationStreamRead(body);
    if (!a) LastError() = StreamError(body).empty() ? "bad animation chunk" : StreamError(body);
    StreamClose(body);
    return a;
}
}  // namespace

Animation* AnimationReadFile(std::string_view gamePath)
{
    Stream* s = StreamOpenFile(gamePath);
    if (!s)
    {
        LastError() = "cannot read " + std::string(gamePath);
        return nullptr;
    }
    Animation* a = ReadFirstAnimation(s);
    StreamClose(s);
    return a;
}

Animation* AnimationReadMemory(const void* data, std::size_t size)
{
    Stream* s = StreamOpenMemory(data, size);
    if (!s)
    {
        LastError() = "no image";
        return nullptr;
    }
    Animation* a = ReadFirstAnimation(s);
    StreamClose(s);
    return a;
}

const std::string& AnimationLastError()
{
    return LastError();
}

bool AnimationStreamWrite(Stream* s, const Animation& a)
{
    // 20 is the 16-byte head and the 4-byte duration; three keys give 20 + 108 = 128.
    const std::uint32_t length = 20 + kKeySize * static_cast<std::uint32_t>(a.keys.size());
    StreamWriteChunkHeader(s, kChunkAnimation, length);
    const std::int32_t head[4] = {kAnimVersion, a.typeId, static_cast<std::int32_t>(a.keys.size()), a.flags};
    if (!StreamWrite(s, head, sizeof head) || !StreamWrite(s, &a.duration, 4)) return false;
    for (const KeyFrame& k : a.keys)
    {
        const float f[8] = {k.time,       k.rotation.x,    k.rotation.y,    k.rotation.z,
                            k.rotation.w, k.translation.x, k.translation.y, k.translation.z};
        // Back to the byte offset the reader expects: key 2 is written as 72, no previous key as
        // -1.
        const std::int32_t prev = k.previous < 0 ? -1 : k.previous * kKeySize;
        StreamWrite(s, f, sizeof f);
        StreamWrite(s, &prev, 4);
    }
    return true;
}

std::vector<std::uint8_t> AnimationToBytes(const Animation& a)
{
    Stream* s = StreamOpenWrite();
    AnimationStreamWrite(s, a);
    std::vector<std::uint8_t> bytes = StreamBytes(s);
    StreamClose(s);
    return bytes;
}

// ---- hierarchies ----

Hierarchy* HierarchyCreate(const std::vector<HierarchyNode>& nodes, std::uint32_t flags)
{
    if (nodes.empty() || nodes.size() > kMaxNodes) return nullptr;
    auto* h = new Hierarchy();
    h->flags = flags;
    h->nodes = nodes;
    for (HierarchyNode& n : h->nodes) n.frame = nullptr;
    h->matrices.resize(nodes.size());
    return h;
}

void HierarchyDestroy(Hierarchy* h)
{
    if (!h) return;
    // The frame may hold another hierarchy by now, or none when FrameSetHierarchy has cleared it,
    // so its pointer is cleared only if it is this one.
    if (h->parentFrame && h->parentFrame->hierarchy == h) h->parentFrame->hierarchy = nullptr;
    delete h;
}

int HierarchyNodeCount(const Hierarchy* h)
{
    return h ? static_cast<int>(h->nodes.size()) : 0;
}

int HierarchyIdToIndex(const Hierarchy* h, std::int32_t id)
{
    if (!h) return -1;
    for (std::size_t i = 0; i < h->nodes.size(); ++i)
        if (h->nodes[i].id == id) return static_cast<int>(i);
    return -1;
}

// Each node takes the first frame with its id, the parent frame before its subtree, or null
// without a match. The pointers do not follow later changes to the tree, so it has to be called
// again after frames are added or destroyed.
void HierarchyAttach(Hierarchy* h)
{
    if (!h || !h->parentFrame) return;
    std::vector<Frame*> frames{h->parentFrame};
    FrameWalkDepthFirst(h->parentFrame, [&](Frame* f) { frames.push_back(f); });
    for (HierarchyNode& n : h->nodes)
    {
        n.frame = nullptr;
        for (Frame* f : frames)
            if (f->hanimId == n.id)
            {
                n.frame = f;
                break;
            }
    }
}

bool HierarchySetCurrentAnim(Hierarchy* h, Animation* a)
{
    if (!h) return false;
    // The old state is dropped first, so a refusal below leaves the hierarchy with no animation
    // rather than the former one.
    h->current = nullptr;
    h->time = 0;
    h->nodeKeys.clear();
    h->nodeStart.clear();
    h->keyAt.clear();
    if (!a) return true;
    const std::size_t n = h->nodes.size();
    // Asks for two keys a node over the whole animation: 3 nodes need 6. Each node surely gets
    // one, from the first n keys.
    if (a->keys.size() < 2 * n) return false;
    // The sorted runs are kept in the animation, so another hierarchy with the same node count
    // copies them instead of sorting again. Key count and the key array's address have to match
    // too.
    if (a->laidOutNodes == n && a->laidOutCount == a->keys.size() && a->laidOutFrom == a->keys.data())
    {
        h->nodeKeys = a->laidOutKeys;
        h->nodeStart = a->laidOutStart;
        h->keyAt.assign(n, 0);
        h->current = a;
        return true;
    }
    std::vector<std::int32_t> node(a->keys.size());
    std::vector<std::vector<std::int32_t>> perNode(n);
    for (std::size_t i = 0; i < a->keys.size(); ++i)
    {
        // The first n keys belong to nodes 0 to n - 1 in order; a later one takes the node of its
        // previous key. With 3 nodes, key 5 linked to key 2 goes to node 2, and key 8 linked to
        // key 5 follows it there.
        if (i < n)
            node[i] = static_cast<std::int32_t>(i);
        else
        {
            const std::int32_t p = a->keys[i].previous;
            if (p < 0 || static_cast<std::size_t>(p) >= i) return false;
            node[i] = node[p];
        }
        perNode[node[i]].push_back(static_cast<std::int32_t>(i));
    }
    // nodeStart holds n + 1 offsets, so node i owns the keys from nodeStart[i] up to, not
    // including, nodeStart[i + 1]: runs of 3 and 2 keys give 0, 3, 5.
    h->nodeStart.assign(1, 0);
    h->nodeKeys.reserve(a->keys.size());
    for (auto& keys : perNode)
    {
        // Stable, so keys with equal times stay in the order of the key array.
        std::stable_sort(keys.begin(), keys.end(),
                         [&](std::int32_t x, std::int32_t y) { return a->keys[x].time < a->keys[y].time; });
        for (std::int32_t k : keys) h->nodeKeys.push_back(a->keys[static_cast<std::size_t>(k)]);
        h->nodeStart.push_back(static_cast<std::int32_t>(h->nodeKeys.size()));
    }
    h->keyAt.assign(n, 0);
    h->current = a;
    a->laidOutKeys = h->nodeKeys;
    a->laidOutStart = h->nodeStart;
    a->laidOutNodes = n;
    a->laidOutCount = a->keys.size();
    a->laidOutFrom = a->keys.data();
    return true;
}

Animation* HierarchyGetCurrentAnim(const Hierarchy* h)
{
    return h ? h->current : nullptr;
}

void HierarchyAddAnimTime(Hierarchy* h, float seconds)
{
    if (!h || !h->current || !Finite(seconds)) return;
    const float d = h->current->duration;
    h->time += seconds;
    // With duration 2, 1.5 + 1 wraps to 0.5. A time equal to the duration is kept, so the last
    // pose can be reached. A negative step that ends below 0 is wrapped by HierarchySubAnimTime
    // with nothing more to subtract.
    if (d <= 0)
        h->time = 0;
    else if (h->time > d)
        h->time = std::fmod(h->time, d);
    else if (h->time < 0)
        HierarchySubAnimTime(h, 0);
}

void HierarchySubAnimTime(Hierarchy* h, float seconds)
{
    if (!h || !h->current || !Finite(seconds)) return;
    const float d = h->current->duration;
    h->time -= seconds;
    // With duration 2, 0.5 - 1 gives -0.5 and wraps to 1.5. The last branch is for negative
    // seconds.
    if (d <= 0)
        h->time = 0;
    else if (h->time < 0)
        h->time = d - std::fmod(-h->time, d);
    else if (h->time > d)
        h->time = std::fmod(h->time, d);
}

float HierarchyGetAnimTime(const Hierarchy* h)
{
    return h ? h->time : 0.0f;
}

void HierarchySetFlags(Hierarchy* h, std::uint32_t flags)
{
    if (h) h->flags = flags;
}

std::uint32_t HierarchyGetFlags(const Hierarchy* h)
{
    return h ? h->flags : 0;
}

namespace
{
// MatrixMultiply's arithmetic, the same operations in the same order, where the compiler can
// inline it: the per-node loop of every posed soldier calls it.
inline V3 RotateBy(const Matrix& m, const V3& v)
{
    return {v.x * m.right.x + v.y * m.up.x + v.z * m.at.x, v.x * m.right.y + v.y * m.up.y + v.z * m.at.y,
            v.x * m.right.z + v.y * m.up.z + v.z * m.at.z};
}

// a acts first, then b. The result is built in r, so out may be a or b.
inline void MultiplyInto(Matrix& out, const Matrix& a, const Matrix& b)
{
    Matrix r;
    r.right = RotateBy(b, a.right);
    r.up = RotateBy(b, a.up);
    r.at = RotateBy(b, a.at);
    r.pos = Add(RotateBy(b, a.pos), b.pos);
    r.flags = a.flags;
    out = r;
}

Matrix Evaluate(Hierarchy* h, std::size_t node)
{
    const KeyFrame* keys = h->nodeKeys.data() + h->nodeStart[node];
    const std::size_t count = static_cast<std::size_t>(h->nodeStart[node + 1] - h->nodeStart[node]);
    // The pair is the last key not later than the time (the first key whatever its time) and
    // the next. The keys are in time order, so a search from a key not later than the time
    // ends where a search from the first key would.
    std::size_t k = static_cast<std::size_t>(h->keyAt[node]);
    // Forward play goes on from the key of the last call; when the time has gone back or wrapped,
    // the search starts at key 0.
    if (k >= count || !(keys[k].time <= h->time)) k = 0;
    while (k + 1 < count && keys[k + 1].time <= h->time) ++k;
    h->keyAt[node] = static_cast<std::int32_t>(k);
    const KeyFrame& ka = keys[k];
    if (k + 1 >= count) return MatrixFromQuat(ka.rotation, ka.translation);
    const KeyFrame& kb = keys[k + 1];
    const float span = kb.time - ka.time;
    // Keys at 0.5 and 1.0 with the time at 0.75 give 0.25 / 0.5 = 0.5. A time before the first key
    // is clamped to 0, and a span of 0 is not divided by.
    const float t = span > 0 ? std::clamp((h->time - ka.time) / span, 0.0f, 1.0f) : 0.0f;
    const V3 pos = Add(ka.translation, Scale(Sub(kb.translation, ka.translation), t));
    return MatrixFromQuat(QuatSlerp(ka.rotation, kb.rotation, t), pos);
}
}  // namespace

void HierarchyUpdateMatrices(Hierarchy* h)
{
    if (!h || h->nodes.empty()) return;
    const std::size_t n = h->nodes.size();
    h->matrices.resize(n);
    std::vector<Matrix>& local = h->localScratch;
    local.resize(n);
    const bool animated = h->current && h->nodeStart.size() == n + 1 && h->keyAt.size() == n;
    for (std::size_t i = 0; i < n; ++i)
    {
        if (animated)
            local[i] = Evaluate(h, i);
        else if (h->nodes[i].frame)
            local[i] = h->nodes[i].frame->modelling;
        else
            local[i] = Matrix{};
        if (h->current && (h->flags & kHierarchyUpdateModelling) && h->nodes[i].frame)
            h->nodes[i].frame->modelling = local[i];
    }
    // The chain starts above the first node's frame (or at the hierarchy frame).
    Matrix base;
    // Read after the loop above has written the frames. A first frame without a parent gives
    // identity, and in local space base keeps its default.
    if (!(h->flags & kHierarchyLocalSpace))
    {
        Frame* first = h->nodes[0].frame;
        if (first)
            base = FrameGetLTM(first->parent);
        else if (h->parentFrame)
            base = FrameGetLTM(h->parentFrame);
    }
    std::vector<Matrix>& stack = h->stackScratch;
    stack.clear();
    Matrix parent = base;
    for (std::size_t i = 0; i < n; ++i)
    {
        MultiplyInto(h->matrices[i], local[i], parent);
        // Push saves this node's parent for a later sibling, and pop goes back to it. With push on
        // node 1 and pop on node 2, node 2 hangs on node 1 and node 3 on node 0 again. Push comes
        // first, so a node with both flags leaves the parent as it was.
        if (h->nodes[i].flags & kNodePush) stack.push_back(parent);
        if (h->nodes[i].flags & kNodePop)
        {
            if (stack.empty())
                parent = base;
            else
            {
                parent = stack.back();
                stack.pop_back();
            }
        }
        else
            parent = h->matrices[i];
    }
}

Matrix* HierarchyGetMatrix(Hierarchy* h, int index)
{
    if (!h || index < 0 || index >= static_cast<int>(h->matrices.size())) return nullptr;
    return &h->matrices[index];
}

// ---- frame side ----

void FrameSetHAnimId(Frame* f, std::int32_t id)
{
    if (f) f->hanimId = id;
}

std::int32_t FrameGetHAnimId(Frame* f)
{
    return f ? f->hanimId : -1;
}

void FrameSetHierarchy(Frame* f, Hierarchy* h)
{
    if (!f || f->hierarchy == h) return;
    Hierarchy* old = f->hierarchy;
    // Cleared first, so the frame does not point at the old hierarchy while that is destroyed. The
    // frame owns h from here on: FrameDestroy or the next FrameSetHierarchy destroys it.
    f->hierarchy = nullptr;
    HierarchyDestroy(old);
    f->hierarchy = h;
    if (h) h->parentFrame = f;
}

Hierarchy* FrameGetHierarchy(Frame* f)
{
    return f ? f->hierarchy : nullptr;
}

Hierarchy* ClumpFindHierarchy(Clump* clump)
{
    Frame* root = clump ? clump->GetFrame() : nullptr;
    if (!root) return nullptr;
    if (root->hierarchy) return root->hierarchy;
    Hierarchy* found = nullptr;
    // The walk cannot be stopped early, so found keeps the first match in depth first order.
    FrameWalkDepthFirst(root,
                        [&](Frame* f)
                        {
                            if (!found && f->hierarchy) found = f->hierarchy;
                        });
    return found;
}

}  // namespace kit
