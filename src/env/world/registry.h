#pragma once
// The two priority-ordered lists that drive everything updated once per tick
// and drawn once per frame. An object joins its list when constructed and
// leaves when destroyed; the lists only link, they never own.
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

class Updateable
{
public:
    Updateable(std::int32_t priority, const char* name);
    ~Updateable();
    Updateable(const Updateable&) = delete;
    Updateable& operator=(const Updateable&) = delete;

    // dt: the tick's length in seconds.
    virtual void Update(float dt) = 0;

    std::int32_t GetPriority() const { return priority; }
    const char* GetName() const { return name; }

    Updateable* next = nullptr;
    Updateable* previous = nullptr;
    std::int32_t priority;
    std::uint8_t phase0 = 0;  // also run in phase 0
    std::uint8_t enabled = 1;
    char name[30] = {};
};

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

// The phase passed to the last UpdateAll.
extern std::int32_t CurrentUpdatePhase;

// Phase 0 runs enabled entries with the phase-0 flag; any other phase runs every enabled entry.
void UpdateAll(float dt, std::int32_t phase);

// Draws visible entries of priority below 0 (before the world) or 0 and above (after it).
void RenderPassBeforeWorld();
void RenderPassAfterWorld();

// The list heads, for tests and diagnostics.
Updateable* FirstUpdateable();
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
