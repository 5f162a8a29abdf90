#include "platform/kit/draw/camera.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/device.h"
#include "platform/kit/draw/detail/engine_state.h"
#include "platform/kit/frame.h"

namespace kit
{

struct Camera
{
    Frame* frame = nullptr;
    Raster* raster = nullptr;
    Raster* zRaster = nullptr;
    V2 viewWindow{1, 1};
    float nearClip = 0.05f;
    float farClip = 10.0f;
    float fogDistance = 5.0f;
    World* world = nullptr;
};

namespace
{
// The rectangle of a raster inside the device frame.
gfx::Viewport ViewportOf(const Raster* r)
{
    gfx::Viewport v;
    v.x = r->x;
    v.y = r->y;
    v.width = r->width;
    v.height = r->height;
    return v;
}

std::uint32_t ArgbOf(RGBA c)
{
    return gfx::Argb(c.a, c.r, c.g, c.b);
}
}  // namespace

Raster* RasterCreate(int width, int height, RasterType type)
{
    if (width < 0 || height < 0 || width > 8192 || height > 8192) return nullptr;
    auto* r = new Raster();
    r->width = width;
    r->height = height;
    r->type = type;
    return r;
}

void RasterDestroy(Raster* raster)
{
    auto& stack = detail::Engine().rasterStack;
    stack.erase(std::remove(stack.begin(), stack.end(), raster), stack.end());
    delete raster;
}

bool RasterSubRaster(Raster* sub, Raster* parent, int x, int y, int width, int height)
{
    if (!sub || !parent || sub == parent || width < 0 || height < 0) return false;
    const int x0 = std::clamp(x, 0, parent->width), y0 = std::clamp(y, 0, parent->height);
    const int x1 = std::clamp(x + width, x0, parent->width), y1 = std::clamp(y + height, y0, parent->height);
    sub->parent = parent;
    sub->x = parent->x + x0;
    sub->y = parent->y + y0;
    sub->width = x1 - x0;
    sub->height = y1 - y0;
    sub->type = parent->type;
    return true;
}

int RasterWidth(const Raster* raster)
{
    return raster ? raster->width : 0;
}
int RasterHeight(const Raster* raster)
{
    return raster ? raster->height : 0;
}

void RasterPush(Raster* raster)
{
    detail::Engine().rasterStack.push_back(raster);
}

void RasterPop()
{
    auto& stack = detail::Engine().rasterStack;
    if (!stack.empty()) stack.pop_back();
}

Raster* RasterCurrent()
{
    auto& stack = detail::Engine().rasterStack;
    return stack.empty() ? nullptr : stack.back();
}

Camera* CameraCreate()
{
    return new Camera();
}

void CameraDestroy(Camera* camera)
{
    if (!camera) return;
    auto& e = detail::Engine();
    if (e.current == camera) e.current = nullptr;
    if (e.lodCamera == camera) e.lodCamera = nullptr;
    delete camera;
}

void CameraSetFrame(Camera* c, Frame* f)
{
    if (c) c->frame = f;
}
Frame* CameraGetFrame(const Camera* c)
{
    return c ? c->frame : nullptr;
}
void CameraSetRaster(Camera* c, Raster* r)
{
    if (c) c->raster = r;
}
Raster* CameraGetRaster(const Camera* c)
{
    return c ? c->raster : nullptr;
}
void CameraSetZRaster(Camera* c, Raster* r)
{
    if (c) c->zRaster = r;
}
Raster* CameraGetZRaster(const Camera* c)
{
    return c ? c->zRaster : nullptr;
}
void CameraSetViewWindow(Camera* c, V2 w)
{
    if (c && w.x > 0 && w.y > 0) c->viewWindow = w;
}
V2 CameraGetViewWindow(const Camera* c)
{
    return c ? c->viewWindow : V2{};
}
void CameraSetNearClip(Camera* c, float d)
{
    if (c && d > 0) c->nearClip = d;
}
float CameraGetNearClip(const Camera* c)
{
    return c ? c->nearClip : 0;
}
void CameraSetFarClip(Camera* c, float d)
{
    if (c && d > 0) c->farClip = d;
}
float CameraGetFarClip(const Camera* c)
{
    return c ? c->farClip : 0;
}
void CameraSetFogDistance(Camera* c, float d)
{
    if (c) c->fogDistance = d;
}
float CameraGetFogDistance(const Camera* c)
{
    return c ? c->fogDistance : 0;
}
World* CameraGetWorld(const Camera* c)
{
    return c ? c->world : nullptr;
}

gfx::Matrix4 CameraViewMatrix(Camera* camera)
{
    const Matrix& m = FrameGetLTM(camera ? camera->frame : nullptr);
    // Camera space: x along -right (the screen's right), y along up, z along at.
    const V3 axes[3] = {Scale(m.right, -1.0f), m.up, m.at};
    gfx::Matrix4 v;
    for (int i = 0; i < 3; ++i)
    {
        v.m[0][i] = axes[i].x;
        v.m[1][i] = axes[i].y;
        v.m[2][i] = axes[i].z;
        v.m[3][i] = -Dot(m.pos, axes[i]);
    }
    return v;
}

gfx::Matrix4 CameraProjectionMatrix(const Camera* camera)
{
    gfx::Matrix4 p;
    if (!camera) return p;
    const float n = camera->nearClip, f = std::max(camera->farClip, camera->nearClip * 1.001f);
    p.m[0][0] = 1.0f / camera->viewWindow.x;
    p.m[1][1] = 1.0f / camera->viewWindow.y;
    p.m[2][2] = f / (f - n);
    p.m[2][3] = 1;
    p.m[3][2] = -n * f / (f - n);
    p.m[3][3] = 0;
    return p;
}

bool CameraClear(Camera* camera, RGBA color, unsigned flags)
{
    gfx::Device* d = GetDevice();
    if (!d || !camera || !camera->raster) return false;
    const gfx::Viewport saved = d->GetViewport();
    d->SetViewport(ViewportOf(camera->raster));
    std::uint32_t f = 0;
    if (flags & kClearImage) f |= gfx::kClearTarget;
    if ((flags & kClearZ) && camera->zRaster) f |= gfx::kClearZBuffer;
    d->Clear(f, ArgbOf(color), 1.0f);
    d->SetViewport(saved);
    return true;
}

bool CameraBeginUpdate(Camera* camera)
{
    auto& e = detail::Engine();
    gfx::Device* d = e.device.get();
    if (!d || !camera || !camera->frame || !camera->raster || e.current) return false;
    d->BeginScene();
    d->SetViewport(ViewportOf(camera->raster));
    d->SetTransform(gfx::Transform::View, CameraViewMatrix(camera));
    d->SetTransform(gfx::Transform::Projection, CameraProjectionMatrix(camera));
    d->SetTransform(gfx::Transform::World, gfx::Matrix4{});
    // Fog runs from the fog distance to the far clip plane.
    d->SetRenderStateFloat(gfx::RenderState::FogStart, camera->fogDistance);
    d->SetRenderStateFloat(gfx::RenderState::FogEnd, camera->farClip);
    e.current = camera;
    RasterPush(camera->raster);
    return true;
}

void CameraEndUpdate(Camera* camera)
{
    auto& e = detail::Engine();
    if (!camera || e.current != camera) return;
    if (e.device) e.device->EndScene();
    e.current = nullptr;
    RasterPop();
}

void CameraShowRaster(Camera* camera)
{
    gfx::Device* d = GetDevice();
    if (d && camera) d->Present();
}

Camera* CameraCurrent()
{
    return detail::Engine().current;
}

Line CameraPixelRay(Camera* camera, float px, float py)
{
    Line line;
    if (!camera || !camera->raster || camera->raster->width == 0 || camera->raster->height == 0) return line;
    const Matrix& m = FrameGetLTM(camera->frame);
    const float sx = (2.0f * px / static_cast<float>(camera->raster->width) - 1.0f) * camera->viewWindow.x;
    const float sy = (1.0f - 2.0f * py / static_cast<float>(camera->raster->height)) * camera->viewWindow.y;
    auto at = [&](float depth)
    {
        V3 p = m.pos;
        p = Add(p, Scale(m.right, -sx * depth));
        p = Add(p, Scale(m.up, sy * depth));
        p = Add(p, Scale(m.at, depth));
        return p;
    };
    line.start = at(camera->nearClip);
    line.end = at(camera->farClip);
    return line;
}

}  // namespace kit

namespace kit::detail
{
void SetCameraWorld(Camera* camera, World* world)
{
    if (camera) camera->world = world;
}
}  // namespace kit::detail
