/*
 * Connects the program to the 3D kit: it attaches plugins, keeps names on frames, and manages the
 * world and its camera. A name is a heap string whose pointer sits in an extension block of the
 * frame, found through the shared FrameNameOffset. AttachRenderWarePlugins has to run first,
 * because until that offset is set SetFrameName does nothing and GetFrameName returns an empty
 * string. The stream callbacks go through the same two functions, so names read from a file and
 * names set by code are stored alike.
 */
#include "app/kit_glue.h"

#include "platform/kit/draw/camera.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/draw/render.h"
#include "platform/kit/frame.h"
#include "platform/kit/spline.h"
#include "platform/kit/stream.h"
#include "platform/kit/types.h"
#include "platform/kit/world.h"

namespace
{
constexpr std::uint32_t FrameNamePlugin = 0x1FF;
// Names longer than this in a file are refused (the frame stays unnamed).
constexpr std::int32_t kMaxFrameNameChunk = 256;
std::int32_t FrameNameOffset = -1;

// Returns the address of the pointer inside the frame's block, so a caller can replace or free the
// string as well as read it.
std::string** NameSlot(kit::Frame* frame)
{
    if (FrameNameOffset < 0 || !frame) return nullptr;
    return static_cast<std::string**>(kit::FrameExtension(frame, FrameNameOffset, sizeof(std::string*)));
}

bool AttachFrameNames()
{
    if (FrameNameOffset >= 0) return true;
    // The pointer must start as null because a non-null slot is taken to own a string; the second
    // callback frees that string.
    FrameNameOffset = kit::RegisterFrameExtension(
        FrameNamePlugin, sizeof(std::string*),
        [](void* block, kit::Frame*) { *static_cast<std::string**>(block) = nullptr; },
        [](void* block, kit::Frame*)
        {
            auto** slot = static_cast<std::string**>(block);
            delete *slot;
            *slot = nullptr;
        });
    if (FrameNameOffset < 0) return false;
    kit::FrameStreamCallbacks callbacks;
    callbacks.read = [](kit::Stream* stream, std::int32_t length, kit::Frame* frame)
    {
        // A refused chunk is still skipped so that reading can go on behind it: length 300 skips
        // 300 bytes, a negative length skips none.
        if (length <= 0 || length > kMaxFrameNameChunk)
            return kit::StreamSkip(stream, length > 0 ? length : 0);
        char buffer[kMaxFrameNameChunk + 1] = {};
        if (!kit::StreamRead(stream, buffer, static_cast<std::size_t>(length))) return false;
        buffer[length] = '\0';  // a chunk without its NUL still gives a terminated name
        SetFrameName(frame, buffer);
        return true;
    };
    callbacks.write = [](kit::Stream* stream, std::int32_t length, const kit::Frame* frame)
    {
        const std::string name = GetFrameName(const_cast<kit::Frame*>(frame));
        // The length must count the NUL: "hips" needs 5, and any other value fails before a byte
        // is written.
        return length == static_cast<std::int32_t>(name.size() + 1) &&
               kit::StreamWrite(stream, name.c_str(), name.size() + 1);
    };
    callbacks.size = [](const kit::Frame* frame)
    {
        const std::string name = GetFrameName(const_cast<kit::Frame*>(frame));
        // An unnamed frame gives 0, not 1 for a lone NUL.
        return name.empty() ? 0 : static_cast<std::int32_t>(name.size() + 1);
    };
    return kit::RegisterFrameStream(FrameNamePlugin, callbacks);
}
}  // namespace

void SetFrameName(kit::Frame* frame, const std::string& name)
{
    std::string** slot = NameSlot(frame);
    if (!slot) return;
    if (name.empty())
    {
        // An empty name frees the string, which puts the frame back in its unnamed state.
        delete *slot;
        *slot = nullptr;
        return;
    }
    if (*slot)
        **slot = name;
    else
        *slot = new std::string(name);
}

std::string GetFrameName(kit::Frame* frame)
{
    std::string** slot = NameSlot(frame);
    return slot && *slot ? **slot : std::string();
}

bool AttachRenderWarePlugins()
{
    // Random, world, spline, collision, key-frame and hierarchical animation,
    // skin, atomic level of detail, user data.
    const unsigned ids[] = {0x10C, 0x501, 0x102, 0x11D, 0x108, 0x11E, 0x116, 0x112, 0x11F};
    for (unsigned id : ids)
    {
        if (!kit::AttachPlugin(id)) return false;
    }
    return AttachFrameNames();
}

kit::World* CreateEmptyWorld()
{
    kit::BBox box;
    box.inf = {0, 0, 0};
    box.sup = {3000, 3000, 3000};
    return kit::WorldCreate(box);
}

void DestroyEmptyWorld(kit::World* world)
{
    if (world) kit::WorldDestroy(world);
}

bool AddCameraToWorld(kit::World* world, kit::Camera* camera)
{
    // A camera without a frame has no place to render from.
    if (!world || !camera || !kit::CameraGetFrame(camera) || !kit::WorldAddCamera(world, camera))
        return false;
    // Reached only once the world has taken the camera, so a failed add leaves the level-of-detail
    // camera as it was.
    kit::LODSetCamera(camera);
    return true;
}

bool RemoveCameraFromWorld(kit::World* world, kit::Camera* camera)
{
    if (!world || !camera) return false;
    kit::WorldRemoveCamera(world, camera);
    return true;
}

bool GetSplineMatrix(const kit::Spline* spline, float t, kit::Matrix* out)
{
    if (!spline || !out) return false;
    return kit::SplineFindMatrix(spline, kit::kSplinePathSmooth, t, kit::V3{0, 1, 0}, *out);
}
