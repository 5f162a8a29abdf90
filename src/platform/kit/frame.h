#pragma once
// Frames: a tree of local (modelling) matrices. A frame's world matrix is its
// modelling matrix followed by its parent's world matrix. Plugins may add a
// fixed block of bytes to every frame (extensions), registered before the
// first frame is created.
//
// Ownership: FrameCreate returns a frame owned by the caller until it is
// attached to a parent; FrameDestroy destroys only that frame (children are
// detached and become roots), FrameDestroyHierarchy the whole subtree.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/kit/types.h"

namespace kit
{

struct Frame;

Frame* FrameCreate();
void FrameDestroy(Frame* frame);
void FrameDestroyHierarchy(Frame* frame);

// Makes `child` a child of `parent` (removing it from any former parent).
// False for null arguments or when `parent` lies under `child`.
bool FrameAddChild(Frame* parent, Frame* child);
void FrameRemoveChild(Frame* child);
Frame* FrameGetParent(const Frame* frame);
Frame* FrameGetRoot(Frame* frame);
// Direct children in insertion order; the callback returns false to stop.
void FrameForAllChildren(Frame* frame, const std::function<bool(Frame*)>& callback);
// The whole subtree below `frame`, depth first, parents before children.
void FrameWalkDepthFirst(Frame* frame, const std::function<void(Frame*)>& callback);

Matrix* FrameGetMatrix(Frame* frame);     // modelling matrix, writable
const Matrix& FrameGetLTM(Frame* frame);  // world matrix (recomputed when needed)
// Marks the frame's matrix changed after a direct write through FrameGetMatrix.
void FrameUpdate(Frame* frame);

// Rotation in degrees about an axis, right-hand rule.
void FrameRotate(Frame* frame, V3 axis, float degrees, Combine combine);
void FrameTranslate(Frame* frame, V3 offset, Combine combine);
void FrameScale(Frame* frame, V3 scale, Combine combine);
void FrameTransform(Frame* frame, const Matrix& matrix, Combine combine);

// Frame extensions. The constructor / destructor receive the frame's block at
// the returned offset; copy is unused by now. -1 when frames already exist.
using FrameExtCallback = std::function<void(void* block, Frame* frame)>;
std::int32_t RegisterFrameExtension(std::uint32_t pluginId, std::size_t size, FrameExtCallback construct,
                                    FrameExtCallback destruct);
// The extension block at `offset` (null for a bad offset or size).
void* FrameExtension(Frame* frame, std::int32_t offset, std::size_t size);
// Back to the start: no extensions and no frame stream plugins, so a test can
// register its own. Offsets handed out before are void. False, and nothing
// changed, while frames exist.
bool ResetFrameRegistry();

// Stream callbacks of a frame plugin, kept for the model reader.
struct Stream;
struct FrameStreamCallbacks
{
    std::function<bool(Stream* stream, std::int32_t length, Frame* frame)> read;
    std::function<bool(Stream* stream, std::int32_t length, const Frame* frame)> write;
    std::function<std::int32_t(const Frame* frame)> size;
};
bool RegisterFrameStream(std::uint32_t pluginId, FrameStreamCallbacks callbacks);
const FrameStreamCallbacks* FindFrameStream(std::uint32_t pluginId);
// Every registered frame stream plugin in ascending id order (the model writer).
void ForAllFrameStreams(const std::function<void(std::uint32_t, const FrameStreamCallbacks&)>& callback);

// The number of frames alive (leak checks in tests).
int FrameCount();

}  // namespace kit
