/*
 * Keeps the frame tree and one shared registry of frame extensions and stream callbacks. Local
 * matrices are changed in place through Combine3, and FrameGetLTM multiplies them up the parent
 * chain when asked. The registry counts living frames, and the extension layout may change only
 * while that count is zero, because FrameCreate sizes each frame's block from it.
 */
#include "platform/kit/frame.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/kit/detail/frame_impl.h"
#include "platform/kit/hanim.h"

namespace kit
{

namespace
{
struct Extension
{
    std::uint32_t pluginId;
    std::size_t offset, size;
    FrameExtCallback construct, destruct;
};

struct Registry
{
    std::vector<Extension> extensions;
    std::size_t extSize = 0;
    std::map<std::uint32_t, FrameStreamCallbacks> streams;
    int alive = 0;
};

Registry& Reg()
{
    static Registry r;
    return r;
}

void Detach(Frame* child)
{
    if (!child->parent) return;
    auto& sib = child->parent->children;
    sib.erase(std::remove(sib.begin(), sib.end(), child), sib.end());
    child->parent = nullptr;
}

// With row vectors the left factor acts first: PreConcat applies t before m, so a translation runs
// along the frame's own axes, while PostConcat runs it along the parent's. m is input and output
// at once, which MatrixMultiply has to allow.
void Combine3(Matrix& m, const Matrix& t, Combine combine)
{
    switch (combine)
    {
        case Combine::Replace:
            m = t;
            break;
        case Combine::PreConcat:
            MatrixMultiply(m, t, m);
            break;
        case Combine::PostConcat:
            MatrixMultiply(m, m, t);
            break;
    }
}
}  // namespace

Frame* FrameCreate()
{
    auto* f = new Frame();
    Registry& r = Reg();
    f->ext.assign(r.extSize, 0);
    for (auto& e : r.extensions)
        if (e.construct) e.construct(f->ext.data() + e.offset, f);
    ++r.alive;
    return f;
}

void FrameDestroy(Frame* frame)
{
    if (!frame) return;
    Detach(frame);
    for (Frame* c : frame->children) c->parent = nullptr;
    frame->children.clear();
    Registry& r = Reg();
    // Reverse order of construction, so a later extension goes before the ones it may build on.
    for (auto it = r.extensions.rbegin(); it != r.extensions.rend(); ++it)
        if (it->destruct) it->destruct(frame->ext.data() + it->offset, frame);
    // Clears frame->hierarchy through the back pointer, so it has to run before the delete.
    HierarchyDestroy(frame->hierarchy);
    --r.alive;
    delete frame;
}

void FrameDestroyHierarchy(Frame* frame)
{
    if (!frame) return;
    // Copied because each child's FrameDestroy takes it out of frame->children.
    const std::vector<Frame*> children = frame->children;
    for (Frame* c : children) FrameDestroyHierarchy(c);
    FrameDestroy(frame);
}

bool FrameAddChild(Frame* parent, Frame* child)
{
    if (!parent || !child || parent == child) return false;
    // Climbing from parent finds a child that is its ancestor; linking it would close a loop and
    // FrameGetRoot would not end. Nothing is detached before this check, so a refusal leaves the
    // tree as it was.
    for (Frame* p = parent; p; p = p->parent)
        if (p == child) return false;
    Detach(child);
    child->parent = parent;
    parent->children.push_back(child);
    return true;
}

void FrameRemoveChild(Frame* child)
{
    if (child) Detach(child);
}

Frame* FrameGetParent(const Frame* frame)
{
    return frame ? frame->parent : nullptr;
}

Frame* FrameGetRoot(Frame* frame)
{
    while (frame && frame->parent) frame = frame->parent;
    return frame;
}

void FrameForAllChildren(Frame* frame, const std::function<bool(Frame*)>& callback)
{
    if (!frame) return;
    const std::vector<Frame*> children = frame->children;  // callbacks may re-parent
    for (Frame* c : children)
        if (!callback(c)) return;
}

void FrameWalkDepthFirst(Frame* frame, const std::function<void(Frame*)>& callback)
{
    if (!frame) return;
    // Walks the live list, unlike FrameForAllChildren, so the callback must not change a list
    // being walked. The children of c itself may change, as they are read after the call.
    for (Frame* c : frame->children)
    {
        callback(c);
        FrameWalkDepthFirst(c, callback);
    }
}

Matrix* FrameGetMatrix(Frame* frame)
{
    return frame ? &frame->modelling : nullptr;
}

// The reference is to the frame's own ltm, which the next query rewrites along with that of every
// ancestor.
const Matrix& FrameGetLTM(Frame* frame)
{
    static const Matrix identity;
    if (!frame) return identity;
    // Recomputed on every query: hierarchies are shallow, and no stale state.
    if (frame->parent)
        MatrixMultiply(frame->ltm, frame->modelling, FrameGetLTM(frame->parent));
    else
        frame->ltm = frame->modelling;
    return frame->ltm;
}

// Nothing to mark, since FrameGetLTM recomputes every time.
void FrameUpdate(Frame*) {}

void FrameRotate(Frame* frame, V3 axis, float degrees, Combine combine)
{
    if (frame) Combine3(frame->modelling, MatrixRotation(axis, degrees), combine);
}

void FrameTranslate(Frame* frame, V3 offset, Combine combine)
{
    if (frame) Combine3(frame->modelling, MatrixTranslation(offset), combine);
}

void FrameScale(Frame* frame, V3 scale, Combine combine)
{
    if (frame) Combine3(frame->modelling, MatrixScale(scale), combine);
}

void FrameTransform(Frame* frame, const Matrix& matrix, Combine combine)
{
    if (frame) Combine3(frame->modelling, matrix, combine);
}

std::int32_t RegisterFrameExtension(std::uint32_t pluginId, std::size_t size, FrameExtCallback construct,
                                    FrameExtCallback destruct)
{
    Registry& r = Reg();
    if (r.alive > 0 || size > 4096) return -1;
    // Rounds up to a multiple of 8: after 12 bytes the next block starts at 16.
    const std::size_t offset = (r.extSize + 7) & ~std::size_t{7};
    r.extensions.push_back({pluginId, offset, size, std::move(construct), std::move(destruct)});
    r.extSize = offset + size;
    return static_cast<std::int32_t>(offset);
}

bool ResetFrameRegistry()
{
    Registry& r = Reg();
    if (r.alive > 0) return false;
    r.extensions.clear();
    r.extSize = 0;
    r.streams.clear();
    return true;
}

void* FrameExtension(Frame* frame, std::int32_t offset, std::size_t size)
{
    if (!frame || offset < 0 || static_cast<std::size_t>(offset) + size > frame->ext.size()) return nullptr;
    return frame->ext.data() + offset;
}

bool RegisterFrameStream(std::uint32_t pluginId, FrameStreamCallbacks callbacks)
{
    Reg().streams[pluginId] = std::move(callbacks);
    return true;
}

const FrameStreamCallbacks* FindFrameStream(std::uint32_t pluginId)
{
    auto& s = Reg().streams;
    auto it = s.find(pluginId);
    // Map nodes stay put, so the pointer holds until ResetFrameRegistry; registering the id again
    // changes what it points to.
    return it == s.end() ? nullptr : &it->second;
}

void ForAllFrameStreams(const std::function<void(std::uint32_t, const FrameStreamCallbacks&)>& callback)
{
    for (const auto& [id, callbacks] : Reg().streams) callback(id, callbacks);
}

int FrameCount()
{
    return Reg().alive;
}

}  // namespace kit
