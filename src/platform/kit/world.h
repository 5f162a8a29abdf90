#pragma once
// Worlds, lights and clumps. A world holds its clumps and lights; drawing them
// for a camera is render.h's. A clump is a model: a frame and its atomics; the
// model reader fills it in.
//
// Ownership: worlds do not own what is added to them; remove before destroying.

#include <cstdint>
#include <vector>

#include "platform/kit/types.h"

namespace gfx
{
class Device;
}

namespace kit
{

struct Frame;
struct World;

// A drawable model: a frame and the atomics drawn at it (model.h).
struct Atomic;
class Clump
{
public:
    Clump();
    // Destroys the atomics it owns (not the frames: see ClumpDestroy).
    virtual ~Clump();
    Clump(const Clump&) = delete;
    Clump& operator=(const Clump&) = delete;
    Frame* GetFrame() const { return frame_; }
    void SetFrame(Frame* frame) { frame_ = frame; }
    World* GetWorld() const { return world_; }
    // Atomics in the kit's stable order (the order they were read or added).
    const std::vector<Atomic*>& Atomics() const { return atomics_; }
    float LODDistance() const { return lodDistance_; }
    void SetLODDistance(float distance) { lodDistance_ = distance; }
    // A model that draws itself (tests, special models) draws here and returns
    // true; the default returns false and ClumpRender (render.h) draws the atomics.
    virtual bool RenderSelf(gfx::Device&) { return false; }

private:
    friend bool WorldAddClump(World*, Clump*);
    friend void WorldRemoveClump(World*, Clump*);
    friend void ClumpAddAtomic(Clump*, Atomic*);
    friend void ClumpRemoveAtomic(Clump*, Atomic*);
    Frame* frame_ = nullptr;
    World* world_ = nullptr;
    std::vector<Atomic*> atomics_;
    float lodDistance_ = 0;
};

enum class LightType
{
    Directional = 1,
    Ambient = 2,
    Point = 0x80,
    Spot = 0x81,
    SoftSpot = 0x82,
};

struct Light;
Light* LightCreate(LightType type);
void LightDestroy(Light* light);
LightType LightGetType(const Light* light);
void LightSetColor(Light* light, RGBAReal color);
RGBAReal LightGetColor(const Light* light);
void LightSetRadius(Light* light, float radius);
float LightGetRadius(const Light* light);
// Cone half-angle in radians (spot lights).
void LightSetConeAngle(Light* light, float radians);
float LightGetConeAngle(const Light* light);
void LightSetFrame(Light* light, Frame* frame);
Frame* LightGetFrame(const Light* light);
World* LightGetWorld(const Light* light);

World* WorldCreate(const BBox& box);
void WorldDestroy(World* world);
bool WorldAddClump(World* world, Clump* clump);
void WorldRemoveClump(World* world, Clump* clump);
bool WorldAddLight(World* world, Light* light);
void WorldRemoveLight(World* world, Light* light);
const std::vector<Clump*>& WorldClumps(const World* world);
V3 WorldOrigin(const World* world);

}  // namespace kit
