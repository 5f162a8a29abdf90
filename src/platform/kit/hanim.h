#pragma once
// Hierarchical animation (plugin 0x11E) and ".anm" animation files.
//
// A hierarchy lists animated nodes in depth-first order; each node has an id,
// flags (kNodePop: no children follow; kNodePush: a sibling follows) and,
// once bound, the frame whose hierarchy id matches. Updating evaluates the
// current animation at the current time into a local matrix per node and
// walks the push/pop order into world matrices, starting from the world
// matrix of the hierarchy frame's parent. After an update the matrix array
// holds world matrices in node order (callers may scale entries in place;
// skinned drawing uses them as they are). With kHierarchyUpdateModelling the
// bound frames' modelling matrices are rewritten with the local matrices too.
//
// Ownership: a frame owns the hierarchy attached to it (FrameSetHierarchy);
// animations are owned by whoever read them (AnimationDestroy). A hierarchy
// does not own its current animation; set another or null before destroying it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/types.h"

namespace kit
{

struct Frame;
struct Stream;
class Clump;

struct Quat
{
    float x = 0, y = 0, z = 0, w = 1;
};

struct KeyFrame
{
    float time = 0;
    Quat rotation;
    V3 translation;
    std::int32_t previous = -1;  // index of the key this one interpolates from (-1 for the first keys)
};

// Keys: first the time-0 key of every node in node order, then each node's
// second key in node order, then the rest, each after its previous key.
struct Animation
{
    std::int32_t typeId = 1;  // standard key frames
    std::int32_t flags = 0;
    float duration = 0;  // seconds
    std::vector<KeyFrame> keys;
    // The keys laid out node after node for hierarchies of `laidOutNodes` nodes, made by the
    // first HierarchySetCurrentAnim that takes the animation and copied by the later ones.
    // A change of the key list's size or storage makes it again; the keys must not be
    // rewritten in place once a hierarchy has taken them.
    std::vector<KeyFrame> laidOutKeys;
    std::vector<std::int32_t> laidOutStart;
    std::size_t laidOutNodes = 0, laidOutCount = 0;
    const KeyFrame* laidOutFrom = nullptr;
};

Animation* AnimationCreate();
void AnimationDestroy(Animation* animation);
// Reads an animation chunk (27) from the stream (the header included) or the
// first one in a file. Null on any bad size, count, time or key link, and for
// compressed key frames (type 2), which are not read. The first keys' links
// are not trusted: a leading time-0 key whose link does not point at an
// earlier key reads as having none. The reason of a failure is in the
// stream's error (AnimationLastError for the file and memory readers).
Animation* AnimationStreamRead(Stream* stream);
Animation* AnimationReadFile(std::string_view gamePath);
Animation* AnimationReadMemory(const void* data, std::size_t size);
// The reason of the last failed AnimationReadFile / AnimationReadMemory.
const std::string& AnimationLastError();
// Writes the whole chunk; false for a stream that is not writable.
bool AnimationStreamWrite(Stream* stream, const Animation& animation);
std::vector<std::uint8_t> AnimationToBytes(const Animation& animation);

constexpr std::uint32_t kNodePop = 0x1;
constexpr std::uint32_t kNodePush = 0x2;
constexpr std::uint32_t kHierarchyUpdateModelling = 0x1000;
constexpr std::uint32_t kHierarchyUpdateLTMs = 0x2000;
constexpr std::uint32_t kHierarchyLocalSpace = 0x4000;

struct HierarchyNode
{
    std::int32_t id = 0;
    std::int32_t index = 0;
    std::uint32_t flags = 0;
    Frame* frame = nullptr;  // bound by HierarchyAttach
};

struct Hierarchy
{
    std::uint32_t flags = 0;
    std::int32_t keyFrameSize = 36;
    std::vector<HierarchyNode> nodes;
    std::vector<Matrix> matrices;  // node count; world matrices after an update
    Frame* parentFrame = nullptr;  // the frame holding the hierarchy
    Animation* current = nullptr;
    float time = 0;
    // The animation's keys copied node after node, each node's in time order, so that
    // posing reads one small array per hierarchy (built when an animation is set); node i's
    // keys are nodeKeys[nodeStart[i]] up to nodeKeys[nodeStart[i + 1]].
    std::vector<KeyFrame> nodeKeys;
    std::vector<std::int32_t> nodeStart;
    // Per node, the key the last update started from: time mostly moves forward, so the
    // search starts there rather than at the node's first key.
    std::vector<std::int32_t> keyAt;
    // Scratch for updates, kept so that posing allocates nothing.
    std::vector<Matrix> localScratch, stackScratch;
};

// A hierarchy for the given nodes; null when a node list is bad (duplicate ids,
// push/pop order that does not describe a tree).
Hierarchy* HierarchyCreate(const std::vector<HierarchyNode>& nodes, std::uint32_t flags);
void HierarchyDestroy(Hierarchy* hierarchy);
int HierarchyNodeCount(const Hierarchy* hierarchy);
// The node whose id is `id`, or -1.
int HierarchyIdToIndex(const Hierarchy* hierarchy, std::int32_t id);
// Binds every node to the frame below (or at) the hierarchy frame carrying its id.
void HierarchyAttach(Hierarchy* hierarchy);
// Makes `animation` current at time 0 (null detaches). False when its keys do
// not fit the node count (fewer than two keys per node, a key linked to a later
// one); the hierarchy then has no current animation.
bool HierarchySetCurrentAnim(Hierarchy* hierarchy, Animation* animation);
Animation* HierarchyGetCurrentAnim(const Hierarchy* hierarchy);
// Moves the time forward; past the duration it wraps (the animation loops).
void HierarchyAddAnimTime(Hierarchy* hierarchy, float seconds);
// Moves the time back; below 0 it wraps from the end.
void HierarchySubAnimTime(Hierarchy* hierarchy, float seconds);
float HierarchyGetAnimTime(const Hierarchy* hierarchy);
void HierarchySetFlags(Hierarchy* hierarchy, std::uint32_t flags);
std::uint32_t HierarchyGetFlags(const Hierarchy* hierarchy);
// Evaluates the animation and fills the matrices (see the top of this file).
void HierarchyUpdateMatrices(Hierarchy* hierarchy);
// Node matrices in node order (null for a bad index).
Matrix* HierarchyGetMatrix(Hierarchy* hierarchy, int index);

// Frame side of the plugin: the node id (-1 none) and an owned hierarchy.
void FrameSetHAnimId(Frame* frame, std::int32_t id);
std::int32_t FrameGetHAnimId(Frame* frame);
// The frame takes ownership (the old one is destroyed); sets parentFrame.
void FrameSetHierarchy(Frame* frame, Hierarchy* hierarchy);
Hierarchy* FrameGetHierarchy(Frame* frame);
// The clump's hierarchy: the one on its root frame, else the first found depth first.
Hierarchy* ClumpFindHierarchy(Clump* clump);

// Quaternion helpers (unit quaternions; right-hand rule, row-vector matrices).
Quat QuatFromAxisAngle(V3 axis, float degrees);
Quat QuatSlerp(Quat a, Quat b, float t);
Matrix MatrixFromQuat(Quat q, V3 translation);

}  // namespace kit
