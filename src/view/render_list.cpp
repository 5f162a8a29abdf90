/*
 * Runs the drawing list in two passes and brackets each with a save and a restore of device state.
 * RenderPass saves the state, which also sets the defaults, calls Render on the visible entries on
 * its side of priority 0, then puts the state back. The saved values sit in one file-wide slot, so
 * passes must not nest. Cull mode, alpha test and texture addressing are not kept there, so a
 * renderer that changes them has to set them back itself.
 */
#include "view/render_list.h"

#include "platform/gfx/device.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/draw/render.h"
#include "platform/kit/texture.h"
#include "util/priority_list.h"
#include "view/lights.h"
#include "view/registry.h"

namespace
{
Renderable* renderHead = nullptr;

void RenderPass(bool beforeWorld)
{
    SaveRenderState();
    for (Renderable* r = renderHead; r;)
    {
        // The comparison splits the list at 0: an entry of -8 draws only when beforeWorld is true,
        // one of 0 only when it is false.
        if (r->visible == 1 && (r->priority < 0) == beforeWorld) r->Render();
        r = r->next;
    }
    RestoreRenderState();
}
}  // namespace

Renderable::Renderable(std::int32_t priorityValue, const char* nameText) : priority(priorityValue)
{
    HB_Util::CopyListName(name, nameText);
    HB_Util::PriorityListInsert(renderHead, this);
}

Renderable::~Renderable()
{
    priority = 0;
    visible = 0;
    HB_Util::PriorityListUnlink(renderHead, this);
}

void Renderable::SetPriority(std::int32_t newPriority)
{
    // The list is sorted by priority, so the value may change only while the object is unlinked.
    HB_Util::PriorityListUnlink(renderHead, this);
    priority = newPriority;
    HB_Util::PriorityListInsert(renderHead, this);
}

void RenderPassBeforeWorld()
{
    RenderPass(true);
}

void RenderPassAfterWorld()
{
    RenderPass(false);
}

Renderable* FirstRenderable()
{
    return renderHead;
}

namespace
{
// What every renderer may change freely; put back after each pass.
struct SavedState
{
    gfx::Material material;
    std::uint32_t srcBlend = 0, destBlend = 0, alphaBlend = 0, ambient = 0, lighting = 0;
    std::uint32_t alphaArg1 = 0, alphaArg2 = 0, alphaOp = 0, colorArg1 = 0, colorArg2 = 0, colorOp = 0;
    std::uint32_t zWrite = 0, zEnable = 0, minFilter = 0, magFilter = 0;
    gfx::Matrix4 world;
    // Stays false until a first save with a device, which keeps RestoreRenderState from writing
    // the zeros above to the device.
    bool saved = false;
} savedState;
// Not owned. It must be cleared before the light system is destroyed, and changed only between
// passes, so that the system that applied its lights is the one that takes them back.
LightSystemClass* passLights = nullptr;
}  // namespace

void SaveRenderState()
{
    gfx::Device* d = kit::GetDevice();
    if (!d) return;
    using RS = gfx::RenderState;
    using SS = gfx::StageState;
    SavedState& s = savedState;
    // The states are kept before anything of this pass changes them, so the
    // pass leaves no light or fog setting behind.
    s.material = d->GetMaterial();
    s.srcBlend = d->GetRenderState(RS::SrcBlend);
    s.destBlend = d->GetRenderState(RS::DestBlend);
    s.alphaBlend = d->GetRenderState(RS::AlphaBlendEnable);
    s.ambient = d->GetRenderState(RS::Ambient);
    s.lighting = d->GetRenderState(RS::Lighting);
    s.alphaArg1 = d->GetTextureStageState(0, SS::AlphaArg1);
    s.alphaArg2 = d->GetTextureStageState(0, SS::AlphaArg2);
    s.alphaOp = d->GetTextureStageState(0, SS::AlphaOp);
    s.colorArg1 = d->GetTextureStageState(0, SS::ColorArg1);
    s.colorArg2 = d->GetTextureStageState(0, SS::ColorArg2);
    s.colorOp = d->GetTextureStageState(0, SS::ColorOp);
    s.zWrite = d->GetRenderState(RS::ZWriteEnable);
    s.zEnable = d->GetRenderState(RS::ZEnable);
    s.minFilter = d->GetTextureStageState(0, SS::MinFilter);
    s.magFilter = d->GetTextureStageState(0, SS::MagFilter);
    s.world = d->GetTransform(gfx::Transform::World);
    s.saved = true;
    // The lights go on before the defaults below, so where both set a state the default wins.
    // Ambient and Lighting get no default here and stay as the lights leave them.
    if (passLights) passLights->ApplyToDevice();

    SetDefaultMaterial();
    d->SetTextureStageState(0, SS::MinFilter, gfx::Filter::Linear);
    d->SetTextureStageState(0, SS::MagFilter, gfx::Filter::Linear);
    d->SetRenderState(RS::ZWriteEnable, 1);
    d->SetRenderState(RS::ZEnable, 1);
    // Colour is the diffuse colour times the texture, so a white diffuse shows the texture
    // unchanged.
    d->SetTextureStageState(0, SS::ColorArg1, gfx::Arg::Diffuse);
    d->SetTextureStageState(0, SS::ColorArg2, gfx::Arg::Texture);
    d->SetTextureStageState(0, SS::ColorOp, gfx::TexOp::Modulate);
    // The blend factors are set although blending is off, so a renderer only has to switch it on
    // to get ordinary transparency: alpha 0.25 mixes a quarter of the new colour with three
    // quarters of the old.
    d->SetRenderState(RS::SrcBlend, gfx::Blend::SrcAlpha);
    d->SetRenderState(RS::DestBlend, gfx::Blend::InvSrcAlpha);
    d->SetRenderState(RS::AlphaBlendEnable, 0);
    d->SetTextureStageState(0, SS::AlphaArg1, gfx::Arg::Diffuse);
    d->SetTextureStageState(0, SS::AlphaArg2, gfx::Arg::Texture);
    d->SetTextureStageState(0, SS::AlphaOp, gfx::TexOp::Modulate);
}

void RestoreRenderState()
{
    gfx::Device* d = kit::GetDevice();
    if (!d || !savedState.saved) return;
    // The lights are taken back first, so the saved values written below have the last word on
    // states that both touch.
    if (passLights) passLights->RestoreDevice();
    using RS = gfx::RenderState;
    using SS = gfx::StageState;
    const SavedState& s = savedState;
    d->SetMaterial(s.material);
    d->SetRenderState(RS::SrcBlend, s.srcBlend);
    d->SetRenderState(RS::DestBlend, s.destBlend);
    d->SetRenderState(RS::AlphaBlendEnable, s.alphaBlend);
    d->SetRenderState(RS::Ambient, s.ambient);
    d->SetRenderState(RS::Lighting, s.lighting);
    d->SetTextureStageState(0, SS::AlphaArg1, s.alphaArg1);
    d->SetTextureStageState(0, SS::AlphaArg2, s.alphaArg2);
    d->SetTextureStageState(0, SS::AlphaOp, s.alphaOp);
    d->SetTextureStageState(0, SS::ColorArg1, s.colorArg1);
    d->SetTextureStageState(0, SS::ColorArg2, s.colorArg2);
    d->SetTextureStageState(0, SS::ColorOp, s.colorOp);
    d->SetRenderState(RS::ZWriteEnable, s.zWrite);
    d->SetRenderState(RS::ZEnable, s.zEnable);
    d->SetTextureStageState(0, SS::MinFilter, s.minFilter);
    d->SetTextureStageState(0, SS::MagFilter, s.magFilter);
    d->SetTransform(gfx::Transform::World, s.world);
}

void SetPassLights(LightSystemClass* lights)
{
    passLights = lights;
}

void SetDefaultMaterial()
{
    gfx::Device* d = kit::GetDevice();
    if (!d) return;
    // With every factor at 1 and no emission, the material neither tints nor brightens what is
    // drawn.
    gfx::Material m;
    m.diffuse = {1, 1, 1, 1};
    m.ambient = {1, 1, 1, 1};
    m.specular = {1, 1, 1, 1};
    m.emissive = {0, 0, 0, 0};
    m.power = 0;
    d->SetMaterial(m);
}

void ResetWorldTransform()
{
    // A default-built Matrix4 is the identity.
    if (gfx::Device* d = kit::GetDevice()) d->SetTransform(gfx::Transform::World, gfx::Matrix4{});
}

void SetStageTexture(gfx::Device& device, kit::Texture* texture)
{
    device.SetTexture(0, texture ? kit::TextureSurface(texture) : nullptr);
}
