/*
 * Puts one model on the battlefield and makes it something a segment can hit. Each load path
 * obtains a clump, adds it to the environment's world, measures a root radius around the position
 * and assigns atomics to sphere slots. The setters only store position and angles; Place turns
 * them into the frame's matrix and then copies the atomics' world spheres into the tree, so line
 * tests answer for the last Place. Both line tests try the root sphere before the slots. An
 * animation hangs on the hierarchy found in the clump and is dropped before that clump is
 * destroyed.
 */
#include "env/world/clump_wrapper.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "env/world/scenery_objects.h"
#include "env/world/vecmath.h"
#include "env/world/world_environment.h"
#include "platform/kit/frame.h"
#include "platform/kit/hanim.h"
#include "platform/kit/model.h"
#include "platform/kit/model_stream.h"
#include "platform/kit/world.h"
#include "platform/sys/diag.h"

namespace
{
// Linked through nextWrapper and separate from the list Collideable keeps, so a wrapper stands on
// both at once.
ClumpWrapperClass* wrapperHead = nullptr;
constexpr float kDegreesPerRadian = 57.29577951308232f;

// Zero stands in when there is no world, so Place and UpdateBounds can do the same arithmetic with
// or without one.
kit::V3 WorldOriginOrZero()
{
    kit::World* w = EnvironmentWorld();
    return w ? kit::WorldOrigin(w) : kit::V3{0, 0, 0};
}

// The tagged pass's reading of one atomic: 0 no sphere, 1 a sphere; `tag` when "2000" was seen.
bool TaggedAtomicWantsSphere(kit::Atomic* atomic, bool& tag)
{
    std::vector<kit::UserDataArray>* arrays = kit::FrameUserData(atomic->frame);
    if (!arrays) return false;
    bool sphere = false;
    for (std::size_t i = 0; i < arrays->size(); ++i)
    {
        const kit::UserDataArray& a = (*arrays)[i];
        // Array i's element i: an array too short for its own index says nothing.
        if (a.format != kit::UserDataFormat::Text || a.texts.size() <= i) continue;
        // strtok_r writes terminators into its input, so the tokens are cut from a copy; text past
        // 239 characters is not read.
        char buffer[240];
        std::strncpy(buffer, a.texts[i].c_str(), sizeof buffer - 1);
        buffer[sizeof buffer - 1] = 0;
        bool anyToken = false;
        char* save = nullptr;
        for (char* tok = strtok_r(buffer, " \t\n\r", &save); tok; tok = strtok_r(nullptr, " \t\n\r", &save))
        {
            anyToken = true;
            // The flags follow the last token read, while sphere and tag stay set once a 2000 was
            // seen: "7 2000" ends with flags 0, "2000 7" ends with kAtomicRender, and both want a
            // sphere.
            if (std::atoi(tok) == 2000)
            {
                sphere = true;
                atomic->flags = 0;  // an invisible collision shape
                tag = true;
            }
            else
            {
                atomic->flags = kit::kAtomicRender;
            }
        }
        // Text without a token asks for a sphere but leaves tag alone, so BuildSpheres honours it
        // only if a 2000 turns up somewhere in the clump. Later arrays are not looked at.
        if (!anyToken) return true;
    }
    return sphere;
}
}  // namespace

bool SegmentNearSphere(const kit::V3& start, const kit::V3& end, const kit::V3& centre, float radius)
{
    const kit::V3 d = kit::Sub(end, start);
    const kit::V3 m = kit::Sub(centre, start);
    const float dd = kit::Dot(d, d);
    // t is the nearest point's place along the segment, and the clamp keeps it between the ends.
    // From (0,0,0) to (10,0,0) with the centre at (12,0,0), t is 120 / 100 = 1.2, cut to 1; the
    // distance is then 2, so radius 1 misses although the endless line would hit. A segment of no
    // length is tested as a point.
    float t = dd > 0 ? kit::Dot(m, d) / dd : 0.0f;
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    const kit::V3 off = kit::Sub(m, kit::Scale(d, t));
    return kit::Dot(off, off) <= radius * radius;
}

ClumpWrapperClass::ClumpWrapperClass() : Collideable(CollisionType::Model)
{
    nextWrapper = wrapperHead;
    wrapperHead = this;
}

ClumpWrapperClass::~ClumpWrapperClass()
{
    if (clump_ && clump_->GetWorld())
    {
        sys::DebugOut(std::string("~ClumpWrapperClass() - Clump ") + fileName_ + " was still in world.\n");
        kit::WorldRemoveClump(clump_->GetWorld(), clump_);
    }
    // Must come before ClumpDestroy, because it still reads the hierarchy that was found in the
    // clump.
    DropAnimation();
    if (clump_) kit::ClumpDestroy(clump_);
    clump_ = nullptr;
    // Walking the links themselves, not the wrappers, lets the head be unlinked the same way as
    // any later entry.
    for (ClumpWrapperClass** p = &wrapperHead; *p; p = &(*p)->nextWrapper)
    {
        if (*p == this)
        {
            *p = nextWrapper;
            break;
        }
    }
}

ClumpWrapperClass* FirstClumpWrapper()
{
    return wrapperHead;
}

void CleanupAllClumps()
{
    // The lists that hold wrappers let go of them first.
    SceneryObjectList::Clear();
    BuildingTable::Clear();
    for (ClumpWrapperClass* w = wrapperHead; w;)
    {
        // Read before the delete, which unlinks and frees w.
        ClumpWrapperClass* next = w->nextWrapper;
        // The flag is set even when there is no world, so wrappers placed headless are reported
        // here as well.
        if (w->GetFlags() & ClumpWrapperClass::kFlagInWorld)
        {
            sys::DebugOut(std::string("CleanupAllClumps() - Clump ") + w->GetName() +
                          " was still in world.\n");
            w->RemoveFromWorld();
        }
        delete w;
        w = next;
    }
}

bool ClumpWrapperClass::Load(const std::string& path, std::int32_t mode)
{
    if (clump_) Unload();
    // Copied after Unload, which blanks the name, and before the read, so a failed read still
    // leaves the name. The array holds 79 characters; the file itself is opened by the full path.
    std::strncpy(fileName_, path.c_str(), sizeof fileName_ - 1);
    fileName_[sizeof fileName_ - 1] = 0;
    if (path.size() > 399) return false;
    clump_ = kit::ReadDffFile(path);
    if (!clump_) return false;
    return FinishLoad(mode);
}

bool ClumpWrapperClass::LoadFromMemory(const void* data, std::size_t size)
{
    if (clump_) Unload();
    fileName_[0] = 0;
    if (!data) return false;
    clump_ = kit::ReadDffMemory(data, size);
    if (!clump_) return false;
    return FinishLoad(ClumpLoadMode::PerAtomic);
}

bool ClumpWrapperClass::LoadClump(kit::Clump* clump)
{
    if (clump_) Unload();
    fileName_[0] = 0;
    // From here the wrapper owns the clump: Unload, DestroyClump or the destructor will destroy
    // it.
    clump_ = clump;
    if (!clump_) return false;
    return FinishLoad(ClumpLoadMode::PerAtomic);
}

bool ClumpWrapperClass::FinishLoad(std::int32_t mode)
{
    // Adding moves the frame by position_, and UpdateBounds then reads the atomics' world spheres.
    // The sphere nodes themselves get their coordinates later, from Place.
    AddToWorld();
    UpdateBounds();
    if (mode == ClumpLoadMode::NoCollision)
    {
        sphereCount_ = 0;
        LinkSpheres();
    }
    else if (mode == ClumpLoadMode::Tagged)
    {
        BuildSpheres(true);
    }
    else
    {
        BuildSpheres(false);
    }
    return true;
}

void ClumpWrapperClass::BuildSpheres(bool tagged)
{
    bool tagFound = false;
    sphereCount_ = 0;
    if (tagged)
    {
        for (kit::Atomic* a : clump_->Atomics())
        {
            // The call stands first in the condition because it also sets the atomic's render
            // flags; that must happen even when all slots are taken.
            if (TaggedAtomicWantsSphere(a, tagFound) && sphereCount_ < kMaxSpheres)
                slots_[sphereCount_++] = a;
        }
        // No atomic was tagged, so slots gained from blank text are discarded and the loop below
        // gives the atomics one sphere each, up to kMaxSpheres.
        if (!tagFound) sphereCount_ = 0;
    }
    if (!tagged || !tagFound)
    {
        for (kit::Atomic* a : clump_->Atomics())
            if (sphereCount_ < kMaxSpheres) slots_[sphereCount_++] = a;
    }
    LinkSpheres();
}

// Builds a flat tree: the slots' nodes become one sibling chain under the root, node k + 1
// belonging to slot k. With no slots the root is itself a leaf, so overlap tests use the whole
// bounding sphere while line tests find nothing.
void ClumpWrapperClass::LinkSpheres()
{
    const float rootRadius = sphereTree.Root().radius;
    sphereTree.SetNodeCount(sphereCount_ + 1);
    SphereNode* root = sphereTree.GetNode(0);
    root->radius = rootRadius;
    root->radiusSquared = rootRadius * rootRadius;
    root->firstChild = nullptr;
    SphereNode* previous = nullptr;
    for (int k = 0; k < sphereCount_; ++k)
    {
        SphereNode* n = sphereTree.GetNode(k + 1);
        // SetNodeCount keeps the old nodes when the count is unchanged, so their links have to be
        // reset here.
        n->nextSibling = nullptr;
        n->firstChild = nullptr;
        if (previous)
            previous->nextSibling = n;
        else
            root->firstChild = n;
        previous = n;
    }
}

void ClumpWrapperClass::Unload()
{
    if (!clump_) return;
    if (clump_->GetWorld()) kit::WorldRemoveClump(clump_->GetWorld(), clump_);
    DropAnimation();
    kit::ClumpDestroy(clump_);
    clump_ = nullptr;
    // Clearing the in-world flag matters for the next load: AddToWorld does nothing while it is
    // set.
    flags_ = 0;
    sphereCount_ = 0;
    LinkSpheres();
    fileName_[0] = 0;
}

void ClumpWrapperClass::DestroyClump()
{
    if (!clump_) return;
    if (EnvironmentWorld() && clump_->GetWorld()) kit::WorldRemoveClump(clump_->GetWorld(), clump_);
    DropAnimation();
    kit::ClumpDestroy(clump_);
    clump_ = nullptr;
}

void ClumpWrapperClass::AddToWorld()
{
    if ((flags_ & kFlagInWorld) || !clump_) return;
    // Only a first position for the frame; Place starts with Replace and so rebuilds the matrix
    // from nothing.
    if (kit::Frame* f = clump_->GetFrame()) kit::FrameTranslate(f, position_, kit::Combine::PostConcat);
    // Headless there is no world: the model still counts as placed.
    if (kit::World* w = EnvironmentWorld()) kit::WorldAddClump(w, clump_);
    flags_ |= kFlagInWorld;
}

void ClumpWrapperClass::RemoveFromWorld()
{
    if (!(flags_ & kFlagInWorld) || !clump_) return;
    if (clump_->GetWorld()) kit::WorldRemoveClump(clump_->GetWorld(), clump_);
    flags_ &= ~kFlagInWorld;
}

void ClumpWrapperClass::DropAnimation()
{
    // Detached only if it is still the current one, so an animation set on the hierarchy by
    // someone else stays.
    if (hierarchy_ && kit::HierarchyGetCurrentAnim(hierarchy_) == animation_)
        kit::HierarchySetCurrentAnim(hierarchy_, nullptr);
    // An empty sharedAnimation_ means the wrapper owns the animation and must destroy it;
    // otherwise letting go of the shared pointer is enough.
    if (animation_ && !sharedAnimation_) kit::AnimationDestroy(animation_);
    animation_ = nullptr;
    sharedAnimation_.reset();
    hierarchy_ = nullptr;
}

bool ClumpWrapperClass::UseAnimation(kit::Animation* animation)
{
    // Returns before DropAnimation, so a failed read leaves the previous animation in use.
    if (!animation) return false;
    kit::Hierarchy* h = clump_ ? kit::ClumpFindHierarchy(clump_) : nullptr;
    DropAnimation();
    animation_ = animation;
    // Without a hierarchy the animation is still kept and owned, and the call succeeds; only the
    // flag tells that nothing will move.
    if (!h)
    {
        flags_ &= ~kFlagAnimated;
        return true;
    }
    hierarchy_ = h;
    kit::HierarchyAttach(h);
    for (kit::Atomic* a : clump_->Atomics())
        if (kit::GeometryHasSkin(a->geometry)) kit::AtomicSetHierarchy(a, h);
    kit::HierarchySetFlags(h, kit::kHierarchyUpdateModelling | kit::kHierarchyUpdateLTMs);
    kit::HierarchySetCurrentAnim(h, animation);
    kit::HierarchyUpdateMatrices(h);
    return true;
}

bool ClumpWrapperClass::LoadAnimationFile(const std::string& path)
{
    // Set before the call, since UseAnimation clears it again for a clump without a hierarchy.
    flags_ |= kFlagAnimated;
    return UseAnimation(kit::AnimationReadFile(path));
}

bool ClumpWrapperClass::LoadAnimationMemory(const void* data, std::size_t size)
{
    flags_ |= kFlagAnimated;
    return data ? UseAnimation(kit::AnimationReadMemory(data, size)) : false;
}

bool ClumpWrapperClass::UseSharedAnimation(std::shared_ptr<kit::Animation> animation)
{
    flags_ |= kFlagAnimated;
    if (!animation) return false;
    kit::Animation* a = animation.get();
    if (!UseAnimation(a)) return false;
    // Stored only after UseAnimation, whose DropAnimation resets this member. Until then the
    // parameter keeps the animation alive.
    sharedAnimation_ = std::move(animation);
    return true;
}

void ClumpWrapperClass::GetForward(kit::V3& out) const
{
    // Level and of unit length, since pitch and roll are ignored. Heading 0 gives (0, 0, -1), and
    // a quarter turn gives (1, 0, 0).
    out = {std::sin(heading_), 0.0f, -std::cos(heading_)};
}

void ClumpWrapperClass::GetSide(kit::V3& out) const
{
    const float h = heading_ + 1.5707963267948966f;
    out = {std::sin(h), 0.0f, -std::cos(h)};
}

float ClumpWrapperClass::PitchBetween(const kit::V3& a, const kit::V3& b)
{
    return PitchOf(kit::Sub(b, a));
}

float ClumpWrapperClass::RollBetween(const kit::V3& a, const kit::V3& b)
{
    return PitchOf(kit::Sub(b, a));
}

void ClumpWrapperClass::Place()
{
    if (!clump_) return;
    const kit::V3 origin = WorldOriginOrZero();
    if (kit::Frame* f = clump_->GetFrame())
    {
        // The order matters: Replace discards the last placement, then roll, pitch and heading
        // turn the model about its own origin, and the translation comes last so that it is not
        // rotated.
        kit::FrameRotate(f, {0, 0, 1}, roll_ * kDegreesPerRadian, kit::Combine::Replace);
        kit::FrameRotate(f, {1, 0, 0}, pitch_ * kDegreesPerRadian, kit::Combine::PostConcat);
        // The extra half turn makes a model built facing +z look along -z at heading 0, matching
        // GetForward.
        kit::FrameRotate(f, {0, -1, 0}, heading_ * kDegreesPerRadian + 180.0f, kit::Combine::PostConcat);
        kit::FrameTranslate(f, kit::Add(position_, origin), kit::Combine::PostConcat);
    }
    // Done after the frame is set, because the world spheres follow from it.
    for (int k = 0; k < sphereCount_; ++k)
    {
        SphereNode* n = sphereTree.GetNode(k + 1);
        if (!n || !slots_[k]->frame) continue;
        // The world sphere scales the radius with the frame, so scaled models keep true spheres.
        const kit::Sphere s = kit::AtomicGetWorldBoundingSphere(slots_[k]);
        // World coordinates become origin-relative, like position_ and the segments they are
        // tested against.
        n->x = s.center.x - origin.x;
        n->y = s.center.y - origin.y;
        n->z = s.center.z - origin.z;
        n->radius = s.radius;
        n->radiusSquared = s.radius * s.radius;
    }
    SphereNode& root = sphereTree.Root();
    // Only the root's centre moves; its radius stays as UpdateBounds last measured it.
    root.x = position_.x;
    root.y = position_.y;
    root.z = position_.z;
}

void ClumpWrapperClass::UpdateBounds()
{
    SphereNode& root = sphereTree.Root();
    root.x = position_.x;
    root.y = position_.y;
    root.z = position_.z;
    if (!clump_ || clump_->Atomics().empty()) return;
    const kit::V3 origin = WorldOriginOrZero();
    kit::BBox box;
    bool first = true;
    for (kit::Atomic* a : clump_->Atomics())
    {
        const kit::Sphere s = kit::AtomicGetWorldBoundingSphere(a);
        const kit::V3 c = kit::Sub(s.center, origin);
        const kit::V3 lo{c.x - s.radius, c.y - s.radius, c.z - s.radius};
        const kit::V3 hi{c.x + s.radius, c.y + s.radius, c.z + s.radius};
        if (first)
            kit::BBoxInit(box, lo);
        else
            kit::BBoxAdd(box, lo);
        kit::BBoxAdd(box, hi);
        first = false;
    }
    const kit::V3 half = kit::Scale(kit::Sub(box.sup, box.inf), 0.5f);
    const float r = kit::Length(half);
    // The box's centre may sit off the position; cover the model from the position.
    const kit::V3 centre = kit::Scale(kit::Add(box.sup, box.inf), 0.5f);
    const float offset = kit::Length(kit::Sub(centre, position_));
    // Example: one sphere of radius 1 whose centre lies 3 from the position gives a half diagonal
    // of 1.732 and a radius of 4.732. Measured from the position, it still covers the model after
    // a turn, which changes no distance from that point.
    root.radius = r + offset;
    root.radiusSquared = root.radius * root.radius;
}

bool ClumpWrapperClass::IntersectsLine(const kit::V3& start, const kit::V3& end)
{
    const SphereNode& root = sphereTree.Root();
    if (!SegmentNearSphere(start, end, {root.x, root.y, root.z}, root.radius)) return false;
    for (int k = 0; k < sphereCount_; ++k)
    {
        const SphereNode* n = sphereTree.GetNode(k + 1);
        if (n && SegmentNearSphere(start, end, {n->x, n->y, n->z}, n->radius)) return true;
    }
    return false;
}

// Records at most one hit per wrapper, unlike a triangle mesh: the sphere whose centre is nearest
// to the start. On equal distances the lower slot wins.
bool ClumpWrapperClass::FindAgainstLine(const kit::V3& start, const kit::V3& end)
{
    const SphereNode& root = sphereTree.Root();
    if (!SegmentNearSphere(start, end, {root.x, root.y, root.z}, root.radius)) return false;
    const SphereNode* best = nullptr;
    float bestDistance = 0;
    for (int k = 0; k < sphereCount_; ++k)
    {
        const SphereNode* n = sphereTree.GetNode(k + 1);
        if (!n || !SegmentNearSphere(start, end, {n->x, n->y, n->z}, n->radius)) continue;
        const kit::V3 d = kit::Sub({n->x, n->y, n->z}, start);
        const float dist = kit::Dot(d, d);
        if (!best || dist < bestDistance)
        {
            best = n;
            bestDistance = dist;
        }
    }
    if (!best) return false;
    // The entry holds the sphere's centre, not the point where the segment enters it. A full hit
    // list makes this false despite the hit.
    return HitList.Add(this, {best->x, best->y, best->z});
}
