/*
 * Copies vertices into one static batch with a world matrix, then draws lines between them by
 * index. Im3DTransform replaces the batch, Im3DRenderLine may use it many times, and Im3DEnd
 * empties it, after which every index is refused.
 */
#include "platform/kit/draw/im3d.h"

#include <cstring>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/kit/draw/engine.h"

namespace kit
{
namespace
{
struct LineVertex
{
    // The order must match the Xyz | Diffuse format used for drawing: position first, then the
    // packed colour.
    float x, y, z;
    std::uint32_t color;
};

struct Im3DState
{
    std::vector<LineVertex> vertices;
    gfx::Matrix4 world;
};

Im3DState& Im3D()
{
    static Im3DState s;
    return s;
}
}  // namespace

bool Im3DTransform(const Im3DVertex* vertices, int count, const Matrix* ltm)
{
    auto& s = Im3D();
    // Emptied before the checks, so a rejected call also discards the previous batch.
    s.vertices.clear();
    if (!vertices || count <= 0 || count > 65536) return false;
    for (int i = 0; i < count; ++i)
    {
        const Im3DVertex& v = vertices[i];
        s.vertices.push_back(
            {v.pos.x, v.pos.y, v.pos.z, gfx::Argb(v.color.a, v.color.r, v.color.g, v.color.b)});
    }
    // Positions are stored untransformed; the device applies this matrix when a line is drawn.
    s.world = ltm ? ToMatrix4(*ltm) : gfx::Matrix4{};
    return true;
}

bool Im3DRenderLine(int first, int second)
{
    auto& s = Im3D();
    gfx::Device* d = GetDevice();
    const int n = static_cast<int>(s.vertices.size());
    if (!d || first < 0 || second < 0 || first >= n || second >= n) return false;
    const gfx::Matrix4 savedWorld = d->GetTransform(gfx::Transform::World);
    const std::uint32_t savedLighting = d->GetRenderState(gfx::RenderState::Lighting);
    gfx::Surface* savedTexture = d->GetTexture(0);
    d->SetTransform(gfx::Transform::World, s.world);
    d->SetRenderState(gfx::RenderState::Lighting, 0);
    d->SetTexture(0, nullptr);
    const LineVertex line[2] = {s.vertices[first], s.vertices[second]};
    const bool ok = d->DrawPrimitive(gfx::Primitive::LineList, gfx::Fvf::Xyz | gfx::Fvf::Diffuse, line, 2);
    // Put back even when the draw failed, so later drawing finds its own settings.
    d->SetTexture(0, savedTexture);
    d->SetRenderState(gfx::RenderState::Lighting, savedLighting);
    d->SetTransform(gfx::Transform::World, savedWorld);
    return ok;
}

void Im3DEnd()
{
    Im3D().vertices.clear();
}

}  // namespace kit
