#pragma once
// The priority-ordered list that drives everything drawn once per frame. An
// object joins the list when constructed and leaves when destroyed; the list
// only links, it never owns.
//
// Order: ascending priority; equal priorities keep insertion order. During a
// pass an object must not delete or re-prioritise itself (its next link is
// read after its call returns); other objects may come and go.
// Main thread only.

#include <cstdint>

namespace gfx
{
class Device;
}
namespace kit
{
struct Texture;
}

class Renderable
{
public:
    Renderable(std::int32_t priority, const char* name);
    ~Renderable();
    Renderable(const Renderable&) = delete;
    Renderable& operator=(const Renderable&) = delete;

    virtual void Render() = 0;
    virtual std::int32_t GetDrawnCount() = 0;

    std::int32_t GetPriority() const { return priority; }
    // Moves the object behind every entry of the new priority.
    void SetPriority(std::int32_t newPriority);
    const char* GetName() const { return name; }

    Renderable* next = nullptr;
    Renderable* previous = nullptr;
    std::int32_t priority;
    std::uint8_t visible = 1;  // drawn only while exactly 1
    char name[30] = {};
};

// Draws visible entries of priority below 0 (before the world) or 0 and above (after it).
void RenderPassBeforeWorld();
void RenderPassAfterWorld();

// The list head, for tests and diagnostics.
Renderable* FirstRenderable();

// The device state every renderer starts from; saved and restored around each pass.
// Without a drawing device they do nothing.
// The light system (when set) applies its lights after the states are kept
// and takes them back before they are restored.
void SaveRenderState();
void RestoreRenderState();
class LightSystemClass;
void SetPassLights(LightSystemClass* lights);

// Small device helpers for renderers: a white material, the identity world transform,
// and a texture's surface on stage 0 (none for null).
void SetDefaultMaterial();
void ResetWorldTransform();
void SetStageTexture(gfx::Device& device, kit::Texture* texture);
