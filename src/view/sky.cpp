/*
 * Draws a sky that travels with the camera: a background dome, a cloud dome and a glowing band at
 * the horizon. Build computes the geometry once, with base_ as the fixed copy of the cloud dome.
 * Update follows the camera and rewrites only the cloud texture coordinates from that copy. Render
 * draws the three layers from back to front without depth, so whatever comes later covers them.
 */
#include "view/sky.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/gfx/device.h"
#include "platform/kit/texture.h"
#include "platform/sys/diag.h"
#include "view/environment.h"
#include "view/scenery.h"
#include "view/texture_manager.h"

namespace
{
// "<name up to its last '.'>Mask.bmp".
std::string MaskName(const std::string& name)
{
    // Only the last dot counts: "sky7.bmp" gives "sky7Mask.bmp", and a name without a dot gets the
    // ending appended whole.
    const std::size_t dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + "Mask.bmp";
}
}  // namespace

SkyClass::SkyClass() : Updateable(1, "SkyClass"), Renderable(-1000, "SkyClass")
{
    SetCloudTexture("sky7.bmp");
    SetBackgroundTexture("skybg_standardblue2.bmp");
    SetHorizonTexture("horizon2.bmp");
    Build();
}

SkyClass::~SkyClass()
{
    for (kit::Texture* t : {cloudTexture_, horizonTexture_, backgroundTexture_})
        if (t) kit::TextureDestroy(t);
}

bool SkyClass::SetTexture(kit::Texture*& slot, std::string& nameSlot, const std::string& name)
{
    // The old texture goes first, so a failed load leaves the slot null and Render skips that
    // layer.
    if (slot) kit::TextureDestroy(slot);
    slot = nullptr;
    nameSlot = name.substr(0, 199);
    const std::string mask = MaskName(nameSlot);
    // The file is opened only to learn whether a mask exists, and closed before the texture is
    // read.
    if (std::FILE* f = OpenTextureFile(mask))
    {
        std::fclose(f);
        slot = kit::TextureRead(nameSlot, mask);
    }
    else
    {
        slot = kit::TextureRead(nameSlot);
    }
    return slot != nullptr;
}

bool SkyClass::SetCloudTexture(const std::string& name)
{
    // The error_code form keeps a failing directory query from throwing; the message then just
    // lacks the path.
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    sys::DebugOut("Attempting to set CLOUD Texture: " + name + " (cwd=" + cwd + ")\n");
    return SetTexture(cloudTexture_, cloudName_, name);
}

bool SkyClass::SetHorizonTexture(const std::string& name)
{
    sys::DebugOut("Attempting to set HORIZON Texture: " + name + "\n");
    return SetTexture(horizonTexture_, horizonName_, name);
}

bool SkyClass::SetBackgroundTexture(const std::string& name)
{
    sys::DebugOut("Attempting to set BG Texture: " + name + "\n");
    return SetTexture(backgroundTexture_, backgroundName_, name);
}

void SkyClass::SetBackgroundTiling(std::int32_t tiling)
{
    // Only the background depends on the tiling. The formulas must match those in Build, which
    // uses the same member.
    if (tiling == tiling_) return;
    tiling_ = tiling;
    for (int r = 0; r < kGrid; ++r)
        for (int c = 0; c < kGrid; ++c)
        {
            SkyVertex& v = background_[r * kGrid + c];
            v.u = static_cast<float>(tiling_ * c) / 17.0f;
            v.v = static_cast<float>(tiling_ * r) / 17.0f;
        }
}

void SkyClass::Build()
{
    for (int r = 0; r < kGrid; ++r)
        for (int c = 0; c < kGrid; ++c)
        {
            const float xb = static_cast<float>(c - 8) * 21.875f;
            const float zb = static_cast<float>(r - 8) * 21.875f;
            // The dome is a cap of a sphere of radius 350 (122500 is its square), lowered by 290
            // and cut off at -50. The middle is at 60; four steps out d is 148.75 and y about
            // 26.8; eight steps out the sphere would be at about -105.6, so -50 applies. Beyond
            // 350 the root would be of a negative number.
            const float d = 1.7f * std::sqrt(xb * xb + zb * zb);
            float y = d > 350.0f ? -50.0f : std::sqrt(122500.0f - d * d) - 290.0f;
            if (y < -50.0f) y = -50.0f;
            // Alpha is full up to 3.6 grid steps from the middle and falls to 0 at 6. At 5 steps s
            // is 0.833, k 0.167 and alpha 0.417, stored as 106.
            float s = std::sqrt(static_cast<float>((c - 8) * (c - 8) + (r - 8) * (r - 8))) / 6.0f;
            s = s < 0 ? 0 : s > 1 ? 1 : s;
            const float k = 1.0f - s;
            const float alpha = k > 0.4f ? 1.0f : 2.5f * k;
            const auto a = static_cast<std::uint32_t>(alpha * 255.0f);
            SkyVertex& v = base_[r * kGrid + c];
            v = {2.2f * xb,
                 y,
                 2.2f * zb,
                 (a << 24) | 0xFFFFFFu,
                 static_cast<float>(c) * 3.0f / 17.0f,
                 static_cast<float>(r) * 3.0f / 17.0f};
            clouds_[r * kGrid + c] = v;
            SkyVertex b = v;
            // Stretching the height lifts the background's crown from 60 to 105.6, above the
            // clouds.
            b.y *= 1.76f;
            b.u = static_cast<float>(tiling_ * c) / 17.0f;
            b.v = static_cast<float>(tiling_ * r) / 17.0f;
            background_[r * kGrid + c] = b;
        }
    int i = 0;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
        {
            // Each cell is two triangles: n + 1 is the next column, n + 17 the next row, n + 18
            // the opposite corner. The 17 must equal kGrid; the highest index is 270 + 18 = 288,
            // the last of 289 points.
            const auto n = static_cast<std::uint16_t>(17 * r + c);
            for (int o : {0, 18, 17, 18, 0, 1}) domeIndices_[i++] = static_cast<std::uint16_t>(n + o);
        }
    // The band has 20 segments but 21 columns; the last repeats the first, so the ring closes
    // without wrapping indices.
    for (int j = 0; j <= 20; ++j)
    {
        const float a = static_cast<float>(j) * 0.05f * 6.2831853f;
        const float x = 308.0f * std::sin(a), z = 308.0f * std::cos(a);
        // Alternating u mirrors the texture on every other segment, so neighbours meet without a
        // seam.
        const float u = (j % 2 == 0) ? 0.0f : 0.99f;
        // Opaque in the middle row and clear 150 above and below, so the band fades out both ways.
        horizon_[3 * j] = {x, 150.0f, z, 0x00FFFFFFu, u, 0.1f};
        horizon_[3 * j + 1] = {x, 0.0f, z, 0xFFFFFFFFu, u, 0.5f};
        horizon_[3 * j + 2] = {x, -150.0f, z, 0x00FFFFFFu, u, 0.9f};
    }
    i = 0;
    for (int j = 0; j < 20; ++j)
    {
        const int n = 3 * j;
        for (int o : {0, 1, 4, 4, 3, 0, 1, 2, 5, 5, 4, 1})
            horizonIndices_[i++] = static_cast<std::uint16_t>(n + o);
    }
}

void SkyClass::Update(float dt)
{
    // A paused step also skips the camera, so the dome stays put and the next running step takes
    // up the whole movement.
    if (dt == 0.0f) return;
    // Time alone moves the clouds by one texture width in 300 seconds.
    offsetU_ += dt / 300.0f;
    float camera[3];
    GetEnvironmentCameraPosition(camera);
    // The dome moves with the camera, so travel has to be shown by shifting the texture: 260 units
    // shift it by 0.1.
    offsetU_ += (camera[0] - cameraX_) / 2600.0f;
    offsetV_ += (camera[2] - cameraZ_) / 2600.0f;
    cameraX_ = camera[0];
    cameraZ_ = camera[2];
    skyHeight_ = 0.9f * camera[1];
    // Dropping whole repeats does not show on a wrapping texture and keeps the offsets small
    // enough to stay precise.
    offsetU_ -= std::trunc(offsetU_);
    offsetV_ -= std::trunc(offsetV_);
    for (int k = 0; k < kDomeVertices; ++k)
    {
        // Adding to base_ rather than to the last result keeps rounding errors from building up.
        clouds_[k].u = base_[k].u + offsetU_;
        clouds_[k].v = base_[k].v + offsetV_;
    }
}

void SkyClass::Render()
{
    gfx::Device* d = SceneryDevice();
    if (!d) return;
    using RS = gfx::RenderState;
    using SS = gfx::StageState;
    // A fog that ends before the dome's rim hides the whole sky: the picture is
    // cleared to the fog's colour, and a dome drawn nearer than its rim would
    // show through the mist at the top of the view.
    constexpr float kDomeRim = 400.0f;
    if (d->GetRenderState(RS::FogEnable) != 0 &&
        std::bit_cast<float>(d->GetRenderState(RS::FogEnd)) < kDomeRim)
        return;
    gfx::Matrix4 world;
    // Row 3 holds the translation, as vectors are rows here.
    world.m[3][0] = cameraX_;
    world.m[3][1] = skyHeight_;
    world.m[3][2] = cameraZ_;
    d->SetTransform(gfx::Transform::World, world);
    d->SetRenderState(RS::Lighting, 0);
    d->SetRenderState(RS::CullMode, gfx::Cull::None);
    d->SetRenderState(RS::ZWriteEnable, 0);
    d->SetRenderState(RS::ZEnable, 0);
    d->SetRenderState(RS::AlphaBlendEnable, 1);
    // The vertex alpha set in Build takes effect through this product, fading the clouds and the
    // band.
    d->SetTextureStageState(0, SS::AlphaOp, gfx::TexOp::Modulate);
    d->SetTextureStageState(0, SS::AlphaArg1, gfx::Arg::Texture);
    d->SetTextureStageState(0, SS::AlphaArg2, gfx::Arg::Diffuse);
    SetDefaultMaterial();
    const std::uint32_t fvf = gfx::Fvf::Xyz | gfx::Fvf::Diffuse | gfx::Fvf::Tex1;
    if (backgroundTexture_)
    {
        SetStageTexture(*d, backgroundTexture_);
        d->DrawIndexedPrimitive(gfx::Primitive::TriangleList, fvf, background_, kDomeVertices, domeIndices_,
                                kDomeIndices);
    }
    if (cloudTexture_)
    {
        SetStageTexture(*d, cloudTexture_);
        d->DrawIndexedPrimitive(gfx::Primitive::TriangleList, fvf, clouds_, kDomeVertices, domeIndices_,
                                kDomeIndices);
    }
    if (horizonTexture_)
    {
        // The glow is added to what lies below it: in fog it must fade to
        // nothing, not to the fog's colour, or mist would add up to a white sky.
        const std::uint32_t fogColour = d->GetRenderState(RS::FogColor);
        d->SetRenderState(RS::FogColor, 0);
        // With a destination factor of One the band only adds light. It has to go back to
        // InvSrcAlpha, since later renderers in the pass blend with the factors they find.
        d->SetRenderState(RS::DestBlend, gfx::Blend::One);
        SetStageTexture(*d, horizonTexture_);
        d->DrawIndexedPrimitive(gfx::Primitive::TriangleList, fvf, horizon_, kHorizonVertices,
                                horizonIndices_, kHorizonIndices);
        d->SetRenderState(RS::DestBlend, gfx::Blend::InvSrcAlpha);
        d->SetRenderState(RS::FogColor, fogColour);
    }
    // The world transform is left as it is: the pass restores it at its end, and later renderers
    // set their own.
    d->SetTexture(0, nullptr);
    d->SetRenderState(RS::AlphaBlendEnable, 0);
    d->SetRenderState(RS::ZWriteEnable, 1);
    d->SetRenderState(RS::ZEnable, 1);
    d->SetRenderState(RS::CullMode, gfx::Cull::CW);
    d->SetRenderState(RS::Lighting, 1);
}
