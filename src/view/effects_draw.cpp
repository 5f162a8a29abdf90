/*
 * Supplies what effect renderers share: the device to draw on, saved and restored draw states,
 * masked textures, near fading and billboard matrices. An EffectStates lives for one render pass:
 * its constructor reads the current states, BeginBlended, SetDepth and SetAlpha change them, and
 * its destructor puts them back, so effects must be drawn while it is in scope.
 */
#include "view/effects_draw.h"

#include <algorithm>
#include <cmath>

#include "env/world/vecmath.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/texture.h"
#include "view/environment.h"

gfx::Device* EffectDevice()
{
    // The environment's device goes first and the kit's serves when there is none; callers still
    // test the result for null.
    if (gfx::Device* d = EnvironmentDevice()) return d;
    return kit::GetDevice();
}

EffectStates::EffectStates(gfx::Device& device) : device_(device)
{
    using gfx::RenderState;
    using gfx::StageState;
    src_ = device.GetRenderState(RenderState::SrcBlend);
    dest_ = device.GetRenderState(RenderState::DestBlend);
    blend_ = device.GetRenderState(RenderState::AlphaBlendEnable);
    alphaOp_ = device.GetTextureStageState(0, StageState::AlphaOp);
    alphaArg1_ = device.GetTextureStageState(0, StageState::AlphaArg1);
    alphaArg2_ = device.GetTextureStageState(0, StageState::AlphaArg2);
    material_ = device.GetMaterial();
    world_ = device.GetTransform(gfx::Transform::World);
    // Both depth states must be readable, or the destructor leaves depth alone.
    haveDepth_ = kit::GetRenderState(kit::State::ZTestEnable, zTest_) &&
                 kit::GetRenderState(kit::State::ZWriteEnable, zWrite_);
}

EffectStates::~EffectStates()
{
    using gfx::RenderState;
    using gfx::StageState;
    device_.SetRenderState(RenderState::SrcBlend, src_);
    device_.SetRenderState(RenderState::DestBlend, dest_);
    device_.SetRenderState(RenderState::AlphaBlendEnable, blend_);
    device_.SetTextureStageState(0, StageState::AlphaOp, alphaOp_);
    device_.SetTextureStageState(0, StageState::AlphaArg1, alphaArg1_);
    device_.SetTextureStageState(0, StageState::AlphaArg2, alphaArg2_);
    device_.SetMaterial(material_);
    device_.SetTransform(gfx::Transform::World, world_);
    device_.SetTexture(0, nullptr);
    if (haveDepth_)
    {
        kit::SetRenderState(kit::State::ZTestEnable, zTest_);
        kit::SetRenderState(kit::State::ZWriteEnable, zWrite_);
    }
    // The constructor doesn't save culling, so it goes to a fixed CW after BeginBlended turned it
    // off.
    device_.SetRenderState(RenderState::CullMode, gfx::Cull::CW);
}

void EffectStates::BeginBlended(std::uint32_t destBlend)
{
    using gfx::RenderState;
    using gfx::StageState;
    // Pixel alpha becomes texture alpha times diffuse alpha, which lets the material alpha from
    // SetAlpha fade a picture.
    device_.SetTextureStageState(0, StageState::AlphaOp, gfx::TexOp::Modulate);
    device_.SetTextureStageState(0, StageState::AlphaArg1, gfx::Arg::Texture);
    device_.SetTextureStageState(0, StageState::AlphaArg2, gfx::Arg::Diffuse);
    device_.SetRenderState(RenderState::AlphaBlendEnable, 1);
    device_.SetRenderState(RenderState::SrcBlend, gfx::Blend::SrcAlpha);
    device_.SetRenderState(RenderState::DestBlend, destBlend);
    device_.SetRenderState(RenderState::CullMode, gfx::Cull::None);
}

void EffectStates::SetDepth(bool test, bool write)
{
    // The kit goes first, as the constructor saves depth through it; the device is set directly
    // when the kit call returns false.
    if (!kit::SetRenderState(kit::State::ZTestEnable, test ? 1 : 0))
        device_.SetRenderState(gfx::RenderState::ZEnable, test ? 1 : 0);
    if (!kit::SetRenderState(kit::State::ZWriteEnable, write ? 1 : 0))
        device_.SetRenderState(gfx::RenderState::ZWriteEnable, write ? 1 : 0);
}

void EffectStates::SetAlpha(float alpha)
{
    gfx::Material m;
    m.diffuse = {1, 1, 1, alpha};
    m.ambient = {1, 1, 1, 1};
    m.specular = {1, 1, 1, 1};
    // Self-lit: flames, flashes and smoke show their texture whatever lights the scene has.
    m.emissive = {1, 1, 1, 1};
    device_.SetMaterial(m);
}

kit::Texture* ReadEffectTexture(const std::string& name, const std::string& mask)
{
    return kit::TextureRead(name, mask);
}

void ReleaseEffectTexture(kit::Texture*& texture)
{
    if (texture) kit::TextureDestroy(texture);
    // Cleared so that a second release does nothing.
    texture = nullptr;
}

float NearFade(const kit::V3& camera, const kit::V3& point, float width)
{
    const float dx = point.x - camera.x, dy = point.y - camera.y, dz = point.z - camera.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float w = std::fabs(width);
    // A zero or NaN width would make the division below meaningless, so the effect stays fully
    // visible.
    if (!(w > 0.0f) || !std::isfinite(distance)) return 1.0f;
    // Invisible up to half the width away, full from one width on: for width 10, distance 5 gives
    // 0, 7.5 gives 0.5 and 10 gives 1.
    return std::clamp((distance - 0.5f * w) / (0.5f * w), 0.0f, 1.0f);
}

gfx::Matrix4 BillboardMatrix(const kit::V3& point, const kit::V3& direction, float scale)
{
    kit::Matrix facing{};
    FacingMatrix(facing, direction);
    gfx::Matrix4 m;
    const kit::V3 rows[3] = {facing.right, facing.up, facing.at};
    for (int r = 0; r < 3; ++r)
    {
        // Scale applies to the axis rows and not to the position in row 3, so the billboard grows
        // around its point.
        m.m[r][0] = rows[r].x * scale;
        m.m[r][1] = rows[r].y * scale;
        m.m[r][2] = rows[r].z * scale;
        m.m[r][3] = 0.0f;
    }
    m.m[3][0] = point.x;
    m.m[3][1] = point.y;
    m.m[3][2] = point.z;
    m.m[3][3] = 1.0f;
    return m;
}
