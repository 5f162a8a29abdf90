#include "platform/kit/world.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/device.h"
#include "platform/kit/camera.h"
#include "platform/kit/detail/engine_state.h"
#include "platform/kit/frame.h"

namespace kit
{

struct World
{
    BBox box;
    std::vector<Camera*> cameras;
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

namespace
{
template <typename T>
void Erase(std::vector<T*>& v, T* item)
{
    v.erase(std::remove(v.begin(), v.end(), item), v.end());
}

std::uint8_t Channel(float v)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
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
    for (Camera* c : world->cameras) detail::SetCameraWorld(c, nullptr);
    const std::vector<Clump*> clumps = world->clumps;
    for (Clump* c : clumps) WorldRemoveClump(world, c);
    for (Light* l : world->lights) l->world = nullptr;
    delete world;
}

bool WorldAddCamera(World* world, Camera* camera)
{
    if (!world || !camera) return false;
    if (World* old = CameraGetWorld(camera)) WorldRemoveCamera(old, camera);
    world->cameras.push_back(camera);
    detail::SetCameraWorld(camera, world);
    return true;
}

void WorldRemoveCamera(World* world, Camera* camera)
{
    if (!world || !camera || CameraGetWorld(camera) != world) return;
    Erase(world->cameras, camera);
    detail::SetCameraWorld(camera, nullptr);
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

void WorldRender(World* world)
{
    gfx::Device* d = GetDevice();
    Camera* cam = CameraCurrent();
    if (!world || !d || !cam) return;
    // Ambient lights add up into the device's ambient; the others take device lights in order.
    RGBAReal ambient{0, 0, 0, 1};
    int slot = 0;
    for (Light* l : world->lights)
    {
        if (l->type == LightType::Ambient)
        {
            ambient.r += l->color.r;
            ambient.g += l->color.g;
            ambient.b += l->color.b;
            continue;
        }
        if (slot >= gfx::Device::kMaxLights) continue;
        const Matrix& m = FrameGetLTM(l->frame);
        gfx::Light g;
        g.diffuse = {l->color.r, l->color.g, l->color.b, l->color.a};
        g.position = m.pos;
        g.direction = m.at;
        g.range = l->radius;
        if (l->type == LightType::Directional)
        {
            g.type = gfx::LightType::Directional;
        }
        else if (l->type == LightType::Point)
        {
            g.type = gfx::LightType::Point;
            // Fades to nothing at the radius, as near as the fixed pipeline allows.
            g.attenuation0 = 1.0f;
            g.attenuation1 = l->radius > 0 ? 1.0f / l->radius : 0.0f;
        }
        else
        {
            g.type = gfx::LightType::Spot;
            g.phi = 2 * l->cone;
            g.theta = l->type == LightType::Spot ? g.phi : 0.0f;
            g.falloff = l->type == LightType::Spot ? 0.0f : 1.0f;
        }
        d->SetLight(slot, g);
        d->LightEnable(slot, true);
        ++slot;
    }
    for (int i = slot; i < gfx::Device::kMaxLights; ++i) d->LightEnable(i, false);
    d->SetRenderState(gfx::RenderState::Ambient,
                      gfx::Argb(255, Channel(ambient.r), Channel(ambient.g), Channel(ambient.b)));
    const std::vector<Clump*> clumps = world->clumps;
    for (Clump* c : clumps) c->Render(*d);
}

void LODSetCamera(Camera* camera)
{
    detail::Engine().lodCamera = camera;
}
Camera* LODGetCamera()
{
    return detail::Engine().lodCamera;
}

}  // namespace kit
