/*
 * Keeps a fixed array of arrow records and draws those in use as textured strips laid along the
 * land. A caller takes an index, stores start, end and colour through the setters, then builds;
 * the setters only record values, so the strip on screen changes at the next build. Render draws
 * the vertices last built and then, when the marker renderer has counted arrows, frees the records
 * for the next frame. MakePool wraps the same calls as functions, so other code can use the array
 * without knowing the class.
 */
#include "battle_ui/order_arrows.h"

#include <cmath>

#include "env/world/height_field.h"
#include "env/world/land_system.h"
#include "env/world/world_file.h"
#include "platform/gfx/device.h"
#include "platform/kit/draw/engine.h"
#include "ui/texture.h"
#include "view/effects_draw.h"
#include "view/environment.h"

namespace
{
constexpr std::uint32_t kArrowFvf = gfx::Fvf::Xyz | gfx::Fvf::Normal | gfx::Fvf::Tex1;

struct ColourFile
{
    const char* file;
    std::uint32_t flags;
};
// Indexed by an arrow's colour, so the rows must stay in the order of ArrowColour: row 8 belongs
// to ARROW_TARGET.
constexpr ColourFile kColourFiles[ArrowGraphicsClass::kColourCount] = {
    {"ArrowTextureBlue.bmp", 2},  {"ArrowTextureRed.bmp", 2},     {"ArrowTextureYellow.bmp", 2},
    {"ArrowTextureGreen.bmp", 2}, {"ArrowTextureLtGreen.bmp", 2}, {"ArrowTextureOrange.bmp", 2},
    {"ArrowTextureBlack.bmp", 2}, {"ArrowTextureGrey.bmp", 2},    {"Arti_Target.bmp", 6}};

bool ValidIndex(std::int32_t index)
{
    return index >= 0 && index < ArrowGraphicsClass::kArrowCount;
}
}  // namespace

// Vertices 0-8 run along one edge and 9-17 along the other, so quad q joins q, q + 9, q + 10 and q
// + 1. The last quad, q = 7, gives triangles 7, 16, 17 and 7, 17, 8. The pattern does not depend
// on the end points, so it is filled once and BuildGeometry leaves it alone.
OrderArrow::OrderArrow()
{
    for (int i = 0; i < 8; ++i)
    {
        const auto q = static_cast<std::uint16_t>(i);
        std::uint16_t* t = indices + i * 6;
        t[0] = q;
        t[1] = static_cast<std::uint16_t>(q + 9);
        t[2] = static_cast<std::uint16_t>(q + 10);
        t[3] = q;
        t[4] = static_cast<std::uint16_t>(q + 10);
        t[5] = static_cast<std::uint16_t>(q + 1);
    }
}

void OrderArrow::BuildGeometry(const HeightField* land)
{
    float dx = end.x - start.x;
    float dz = end.z - start.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    // A zero-length (or non-finite) arrow collapses onto its start point
    // rather than normalising a zero vector into NaN vertices.
    float nx = 0.0f, nz = 0.0f;
    if (length > 0.0f && std::isfinite(length))
    {
        nx = dx / length;
        nz = dz / length;
    }
    // Eight equal segments need nine cross-sections, hence the inclusive loop below. A length of
    // 40 gives a step of 5.
    const float step = std::isfinite(length) ? length / 8.0f : 0.0f;
    const float half = colour == ARROW_TARGET ? 2.5f : 0.625f;
    // The direction turned by a right angle gives the sideways offset. For an arrow along +x, wx
    // is half and wz is 0, so the edges lie at z - half and z + half.
    const float wx = nx * half, wz = nz * half;
    for (int i = 0; i <= 8; ++i)
    {
        const float x = start.x + nx * static_cast<float>(i) * step;
        const float z = start.z + nz * static_cast<float>(i) * step;
        // Height is sampled once on the centre line and shared by both edges, so the strip follows
        // slopes along its length but stays level across its width.
        float y = 0.0f;
        if (land) land->GetHeight(x, z, y);
        const float u = static_cast<float>(i) / 8.0f;
        vertices[i] = {x + wz, y, z - wx, 0.0f, 1.0f, 0.0f, u, 0.0f};
        vertices[9 + i] = {x - wz, y, z + wx, 0.0f, 1.0f, 0.0f, u, 1.0f};
    }
}

ArrowGraphicsClass::ArrowGraphicsClass() : Renderable(-200, "ArrowGfx")
{
    // Without a device the textures stay empty, and SetDevice can fill them later.
    if (!EffectDevice()) return;
    for (int c = 0; c < kColourCount; ++c)
        textures_[c] = HB_Util::Texture::Load(kColourFiles[c].file, kColourFiles[c].flags);
}

ArrowGraphicsClass::~ArrowGraphicsClass() = default;

void ArrowGraphicsClass::SetDevice(gfx::Device* device)
{
    device_ = device;
    if (!device) return;
    // Only empty slots are loaded, so calling this again keeps the loaded textures and retries the
    // failed ones.
    for (int c = 0; c < kColourCount; ++c)
        if (!textures_[c]) textures_[c] = HB_Util::Texture::Load(kColourFiles[c].file, kColourFiles[c].flags);
}

std::int32_t ArrowGraphicsClass::AllocateArrow()
{
    for (std::int32_t i = 0; i < kArrowCount; ++i)
    {
        if (arrows_[i].inUse) continue;
        arrows_[i].inUse = 1;
        // FreeArrow leaves this flag as it was, so a record hidden by its last user must be shown
        // again here.
        arrows_[i].visible = 1;
        return i;
    }
    // This value fails ValidIndex, so a caller can pass it on to the setters and to BuildArrow,
    // which then do nothing.
    return kArrowCount;
}

// Checks the range only, so it also returns records that are not in use.
OrderArrow* ArrowGraphicsClass::Arrow(std::int32_t index)
{
    return ValidIndex(index) ? &arrows_[index] : nullptr;
}

std::int32_t ArrowGraphicsClass::CountInUse() const
{
    std::int32_t n = 0;
    for (const OrderArrow& a : arrows_) n += a.inUse ? 1 : 0;
    return n;
}

void ArrowGraphicsClass::FreeArrow(std::int32_t index)
{
    if (ValidIndex(index)) arrows_[index].inUse = 0;
}

void ArrowGraphicsClass::SetArrowStart(std::int32_t index, const kit::V3& point)
{
    if (ValidIndex(index) && arrows_[index].inUse) arrows_[index].start = point;
}

void ArrowGraphicsClass::SetArrowEnd(std::int32_t index, const kit::V3& point)
{
    if (ValidIndex(index) && arrows_[index].inUse) arrows_[index].end = point;
}

void ArrowGraphicsClass::SetArrowColour(std::int32_t index, std::int32_t colour)
{
    // The width also depends on the colour, so a change to or from ARROW_TARGET needs a new build
    // to show it.
    if (colour < 0 || colour >= kColourCount) return;
    if (ValidIndex(index) && arrows_[index].inUse) arrows_[index].colour = colour;
}

void ArrowGraphicsClass::BuildArrow(std::int32_t index)
{
    if (ValidIndex(index) && arrows_[index].inUse) arrows_[index].BuildGeometry(Land());
}

// The environment is asked on each call and the answer is not stored, so a build follows whichever
// land is current.
const HeightField* ArrowGraphicsClass::Land() const
{
    if (land_) return land_;
    EnvironmentObjects objects;
    GetEnvironmentObjects(objects);
    return objects.land ? objects.land->heightField.get() : nullptr;
}

OrderArrowPool ArrowGraphicsClass::MakePool()
{
    OrderArrowPool pool;
    // The functions capture this object by pointer, so the pool must not be used after the object
    // is gone.
    pool.allocate = [this] { return AllocateArrow(); };
    pool.setStart = [this](int i, const kit::V3& p) { SetArrowStart(i, p); };
    pool.setEnd = [this](int i, const kit::V3& p) { SetArrowEnd(i, p); };
    pool.setColour = [this](int i, int c) { SetArrowColour(i, c); };
    pool.clearAdditive = [this](int i)
    {
        if (OrderArrow* a = Arrow(i)) a->additive = 0;
    };
    pool.build = [this](int i) { BuildArrow(i); };
    return pool;
}

void ArrowGraphicsClass::Render()
{
    if (gfx::Device* device = device_ ? device_ : EffectDevice())
    {
        // Blend states and the world transform are saved here and put back after the loop.
        const std::uint32_t srcBlend = device->GetRenderState(gfx::RenderState::SrcBlend);
        const std::uint32_t destBlend = device->GetRenderState(gfx::RenderState::DestBlend);
        const std::uint32_t blendOn = device->GetRenderState(gfx::RenderState::AlphaBlendEnable);
        const gfx::Matrix4 world = device->GetTransform(gfx::Transform::World);
        kit::SetRenderState(kit::State::ZTestEnable, 0);
        kit::SetRenderState(kit::State::ZWriteEnable, 0);
        device->SetRenderState(gfx::RenderState::ZEnable, 0);
        device->SetRenderState(gfx::RenderState::ZWriteEnable, 0);
        device->SetRenderState(gfx::RenderState::ZEnable, 0);
        device->SetRenderState(gfx::RenderState::ZWriteEnable, 0);
        device->SetRenderState(gfx::RenderState::AlphaBlendEnable, 1);
        device->SetRenderState(gfx::RenderState::SrcBlend, gfx::Blend::SrcAlpha);
        // The vertices already hold world positions, so a transform left by an earlier draw must
        // not apply to them.
        device->SetTransform(gfx::Transform::World, gfx::Matrix4{});
        for (const OrderArrow& a : arrows_)
        {
            if (!a.inUse || !a.visible) continue;
            // Set for each arrow, because additive and ordinary blended arrows can be mixed in one
            // pass.
            device->SetRenderState(gfx::RenderState::DestBlend,
                                   a.additive ? gfx::Blend::One : gfx::Blend::InvSrcAlpha);
            HB_Util::Texture* texture = textures_[a.colour].Get();
            device->SetTexture(0, texture ? texture->surface.get() : nullptr);
            device->DrawIndexedPrimitive(gfx::Primitive::TriangleList, kArrowFvf, a.vertices,
                                         OrderArrow::kVertices, a.indices, OrderArrow::kIndices);
        }
        device->SetTexture(0, nullptr);
        device->SetTransform(gfx::Transform::World, world);
        // The depth states are set to 1 here, not to a saved value.
        device->SetRenderState(gfx::RenderState::ZWriteEnable, 1);
        device->SetRenderState(gfx::RenderState::ZEnable, 1);
        device->SetRenderState(gfx::RenderState::ZWriteEnable, 1);
        device->SetRenderState(gfx::RenderState::ZEnable, 1);
        kit::SetRenderState(kit::State::ZWriteEnable, 1);
        kit::SetRenderState(kit::State::ZTestEnable, 1);
        device->SetRenderState(gfx::RenderState::AlphaBlendEnable, blendOn);
        device->SetRenderState(gfx::RenderState::SrcBlend, srcBlend);
        device->SetRenderState(gfx::RenderState::DestBlend, destBlend);
    }
    // The markers take their arrows afresh every frame.
    if (markers_ && markers_->arrowCount != 0)
    {
        // Runs even when no device was found, so marker arrows do not pile up in the array.
        for (OrderArrow& a : arrows_) a.inUse = 0;
        markers_->arrowCount = 0;
    }
}
