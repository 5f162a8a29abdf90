/*
 * Gathers what the kit's drawing code must remember between calls; Engine() returns it by
 * reference, so a change is seen at once by other callers.
 */
#pragma once
// The kit's one engine state, shared by its .cpp files.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/kit/draw/engine.h"

namespace kit
{
struct Camera;
struct Raster;
}  // namespace kit

namespace kit::detail
{

// Kept in life cycle order, because engine.cpp compares phases with >=.
enum class Phase
{
    None,
    Initialised,
    Opened,
    Started,
};

struct EngineState
{
    Phase phase = Phase::None;
    EngineOpenParams open;
    int subSystem = 0;
    int videoMode = 0;
    std::uint32_t arenaSize = 0;
    std::unique_ptr<gfx::Device> device;
    Camera* current = nullptr;
    Camera* lodCamera = nullptr;
    std::vector<Raster*> rasterStack;
};

EngineState& Engine();

}  // namespace kit::detail

namespace kit
{
struct World;
}
namespace kit::detail
{
void SetCameraWorld(Camera* camera, World* world);
}
