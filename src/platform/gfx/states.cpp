#include "platform/gfx/states.h"

#include <cstring>

namespace gfx
{

std::uint32_t FvfStride(std::uint32_t fvf)
{
    std::uint32_t size = 0;
    const bool xyz = (fvf & Fvf::Xyz) != 0;
    const bool rhw = (fvf & Fvf::XyzRhw) != 0;
    if (xyz == rhw) return 0;  // exactly one position kind
    size += rhw ? 16 : 12;
    if (fvf & Fvf::Normal) size += 12;
    if (fvf & Fvf::Diffuse) size += 4;
    const std::uint32_t tex = (fvf & Fvf::TexCountMask) >> 8;
    if (tex > 3) return 0;
    size += tex * 8;
    return size;
}

std::uint32_t FloatBits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

float BitsFloat(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

std::uint32_t DefaultRenderState(RenderState state)
{
    switch (state)
    {
        case RenderState::ZEnable:
            return 1;
        case RenderState::ZWriteEnable:
            return 1;
        case RenderState::ZFunc:
            return Cmp::LessEqual;
        case RenderState::ShadeMode:
            return Shade::Gouraud;
        case RenderState::CullMode:
            return Cull::CCW;
        case RenderState::Lighting:
            return 1;
        case RenderState::Ambient:
            return 0;
        case RenderState::AlphaBlendEnable:
            return 0;
        case RenderState::SrcBlend:
            return Blend::One;
        case RenderState::DestBlend:
            return Blend::Zero;
        case RenderState::AlphaTestEnable:
            return 0;
        case RenderState::AlphaFunc:
            return Cmp::Always;
        case RenderState::AlphaRef:
            return 0;
        case RenderState::FogEnable:
            return 0;
        case RenderState::FogTableMode:
            return Fog::None;
        case RenderState::FogColor:
            return 0;
        case RenderState::FogStart:
            return FloatBits(0.0f);
        case RenderState::FogEnd:
            return FloatBits(1.0f);
        case RenderState::FogDensity:
            return FloatBits(1.0f);
        case RenderState::DitherEnable:
            return 0;
        case RenderState::SpecularEnable:
            return 0;
        case RenderState::ColorVertex:
            return 1;
        case RenderState::NormalizeNormals:
            return 0;
        case RenderState::TextureFactor:
            return 0xFFFFFFFFu;
        case RenderState::Count:
            break;
    }
    return 0;
}

std::uint32_t DefaultStageState(int stage, StageState state)
{
    switch (state)
    {
        case StageState::ColorOp:
            return stage == 0 ? TexOp::Modulate : TexOp::Disable;
        case StageState::AlphaOp:
            return stage == 0 ? TexOp::SelectArg1 : TexOp::Disable;
        case StageState::ColorArg1:
        case StageState::AlphaArg1:
            return Arg::Texture;
        case StageState::ColorArg2:
        case StageState::AlphaArg2:
            return Arg::Current;
        case StageState::TexCoordIndex:
            return static_cast<std::uint32_t>(stage);
        case StageState::AddressU:
        case StageState::AddressV:
            return Address::Wrap;
        case StageState::MagFilter:
        case StageState::MinFilter:
            return Filter::Point;
        case StageState::MipFilter:
            return Filter::None;
        case StageState::Count:
            break;
    }
    return 0;
}

}  // namespace gfx
