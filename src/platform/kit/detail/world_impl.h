#pragma once
// The world and light records, shared by the kit's model side (world.cpp) and
// its drawing side (draw/world_draw.cpp).

#include <vector>

#include "platform/kit/types.h"
#include "platform/kit/world.h"

namespace kit
{

struct Camera;

struct World
{
    BBox box;
    // Cameras are the drawing side's (render.h): it adds them, and leaves here
    // how a camera forgets a world that goes away.
    std::vector<Camera*> cameras;
    void (*forgetCamera)(Camera* camera) = nullptr;
    std::vector<Clump*> clumps;
    std::vector<Light*> lights;
};

struct Light
{
    LightType type = LightType::Directional;
    RGBAReal color{1, 1, 1, 1};
    float radius = 0;
    float cone = 0;
    Frame* frame = nullptr;
    World* world = nullptr;
};

}  // namespace kit
