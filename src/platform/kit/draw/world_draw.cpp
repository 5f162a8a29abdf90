#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/kit/detail/world_impl.h"
#include "platform/kit/draw/camera.h"
#include "platform/kit/draw/detail/engine_state.h"
#include "platform/kit/draw/render.h"
#include "platform/kit/frame.h"

namespace kit
{
namespace
{
std::uint8_t Channel(float v)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
}  // namespace

bool WorldAddCamera(World* world, Camera* camera)
{
    if (!world || !camera) return false;
    if (World* old = CameraGetWorld(camera)) WorldRemoveCamera(old, camera);
    world->cameras.push_back(camera);
    world->forgetCamera = [](Camera* c) { detail::SetCameraWorld(c, nullptr); };
    detail::SetCameraWorld(camera, world);
    return true;
}

void WorldRemoveCamera(World* world, Camera* camera)
{
    if (!world || !camera || CameraGetWorld(camera) != world) return;
    world->cameras.erase(std::remove(world->cameras.begin(), world->cameras.end(), camera),
                         world->cameras.end());
    detail::SetCameraWorld(camera, nullptr);
}

void WorldRender(World* world)
{
    gfx::Device* d = GetDevice();
    Camera* cam = CameraCurrent();
    if (!world || !d || !cam) return;
    // What is drawn so far (the sky, the land) goes to GL while the models are
    // placed. A world without models keeps the frame whole (a frame like the
    // last one shown is then not drawn again).
    const std::vector<Clump*> clumps = world->clumps;
    if (!clumps.empty()) d->Flush();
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
    for (Clump* c : clumps) ClumpRender(*d, c);
    // And the models while the rest of the frame is asked for.
    if (!clumps.empty()) d->Flush();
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
