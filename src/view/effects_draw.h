#pragma once
// Drawing helpers shared by the battlefield effects: textured squares with a
// normal, the device states an effect pass saves and restores, and textures
// read by name with a mask. Every helper does nothing without a device.

#include <cstdint>
#include <string>

#include "platform/gfx/device.h"
#include "platform/kit/types.h"

namespace kit
{
struct Texture;
}

struct EffectVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
inline constexpr std::uint32_t kEffectFvf = gfx::Fvf::Xyz | gfx::Fvf::Normal | gfx::Fvf::Tex1;
inline constexpr std::uint16_t kQuadIndices[6] = {0, 2, 3, 0, 3, 1};

// The device effects draw with: the environment's, else the kit's; null headless.
gfx::Device* EffectDevice();

// Saves blend factors, the blend switch, stage 0's alpha operation and
// arguments, the material, the world transform and the kit's depth states;
// puts them back when it goes away and leaves clockwise culling set.
class EffectStates
{
public:
    explicit EffectStates(gfx::Device& device);
    ~EffectStates();
    EffectStates(const EffectStates&) = delete;
    EffectStates& operator=(const EffectStates&) = delete;

    // Alpha = texture alpha x diffuse alpha, blending on from source alpha, culling off.
    void BeginBlended(std::uint32_t destBlend);
    void SetDepth(bool test, bool write);
    void SetAlpha(float alpha);

private:
    gfx::Device& device_;
    std::uint32_t src_, dest_, blend_, alphaOp_, alphaArg1_, alphaArg2_;
    gfx::Material material_;
    gfx::Matrix4 world_;
    std::uintptr_t zTest_ = 1, zWrite_ = 1;
    bool haveDepth_ = false;
};

// A texture read by name and mask through the kit (null when either is missing).
kit::Texture* ReadEffectTexture(const std::string& name, const std::string& mask);
void ReleaseEffectTexture(kit::Texture*& texture);

// How much of a camera-facing square `width` across at `point` to show: all of
// it from one width away, fading to nothing at half a width, where it would
// cover the whole view as one blurred bright patch.
float NearFade(const kit::V3& camera, const kit::V3& point, float width);

// World = uniform scale, facing along `direction`, then moved to `point`.
gfx::Matrix4 BillboardMatrix(const kit::V3& point, const kit::V3& direction, float scale);
