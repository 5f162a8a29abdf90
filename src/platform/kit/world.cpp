#include "platform/kit/world.h"

#include <algorithm>
#include <vector>

#include "platform/kit/detail/world_impl.h"

namespace kit
{

namespace
{
template <typename T>
void Erase(std::vector<T*>& v, T* item)
{
    v.erase(std::remove(v.begin(), v.end(), item), v.end());
}
}  // namespace

Light* LightCreate(LightType type)
{
    switch (type)
    {
        case LightType::Directional:
        case LightType::Ambient:
        case LightType::Point:
        case LightType::Spot:
        case LightType::SoftSpot:
            break;
        default:
            return nullptr;
    }
    auto* l = new Light();
    l->type = type;
    return l;
}

void LightDestroy(Light* light)
{
    if (!light) return;
    if (light->world) Erase(light->world->lights, light);
    delete light;
}

LightType LightGetType(const Light* l)
{
    return l ? l->type : LightType::Ambient;
}
void LightSetColor(Light* l, RGBAReal c)
{
    if (l) l->color = c;
}
RGBAReal LightGetColor(const Light* l)
{
    return l ? l->color : RGBAReal{};
}
void LightSetRadius(Light* l, float r)
{
    if (l) l->radius = r;
}
float LightGetRadius(const Light* l)
{
    return l ? l->radius : 0;
}
void LightSetConeAngle(Light* l, float a)
{
    if (l) l->cone = a;
}
float LightGetConeAngle(const Light* l)
{
    return l ? l->cone : 0;
}
void LightSetFrame(Light* l, Frame* f)
{
    if (l) l->frame = f;
}
Frame* LightGetFrame(const Light* l)
{
    return l ? l->frame : nullptr;
}
World* LightGetWorld(const Light* l)
{
    return l ? l->world : nullptr;
}

World* WorldCreate(const BBox& box)
{
    auto* w = new World();
    w->box = box;
    return w;
}

void WorldDestroy(World* world)
{
    if (!world) return;
    if (world->forgetCamera)
        for (Camera* c : world->cameras) world->forgetCamera(c);
    const std::vector<Clump*> clumps = world->clumps;
    for (Clump* c : clumps) WorldRemoveClump(world, c);
    for (Light* l : world->lights) l->world = nullptr;
    delete world;
}

bool WorldAddClump(World* world, Clump* clump)
{
    if (!world || !clump) return false;
    if (clump->world_) WorldRemoveClump(clump->world_, clump);
    world->clumps.push_back(clump);
    clump->world_ = world;
    return true;
}

void WorldRemoveClump(World* world, Clump* clump)
{
    if (!world || !clump || clump->world_ != world) return;
    clump->world_ = nullptr;
    Erase(world->clumps, clump);
}

bool WorldAddLight(World* world, Light* light)
{
    if (!world || !light) return false;
    if (light->world) WorldRemoveLight(light->world, light);
    world->lights.push_back(light);
    light->world = world;
    return true;
}

void WorldRemoveLight(World* world, Light* light)
{
    if (!world || !light || light->world != world) return;
    Erase(world->lights, light);
    light->world = nullptr;
}

const std::vector<Clump*>& WorldClumps(const World* world)
{
    static const std::vector<Clump*> none;
    return world ? world->clumps : none;
}

V3 WorldOrigin(const World*)
{
    return V3{0, 0, 0};
}

}  // namespace kit
