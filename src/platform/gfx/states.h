#pragma once
// Render states, texture-stage states, their values and the vertex formats of
// the drawing device. Values follow the classic fixed-function numbering so
// saved words can be compared and restored as they are.

#include <cstdint>

namespace gfx
{

enum class RenderState : int
{
    ZEnable,           // bool, default true (a depth buffer is always attached)
    ZWriteEnable,      // bool, default true
    ZFunc,             // Cmp, default LessEqual
    ShadeMode,         // Shade, default Gouraud
    CullMode,          // Cull, default CCW
    Lighting,          // bool, default true
    Ambient,           // ARGB, default 0
    AlphaBlendEnable,  // bool, default false
    SrcBlend,          // Blend, default One
    DestBlend,         // Blend, default Zero
    AlphaTestEnable,   // bool, default false
    AlphaFunc,         // Cmp, default Always
    AlphaRef,          // 0..255, default 0
    FogEnable,         // bool, default false
    FogTableMode,      // Fog, default None
    FogColor,          // ARGB, default 0
    FogStart,          // float bits, default 0.0
    FogEnd,            // float bits, default 1.0
    FogDensity,        // float bits, default 1.0
    DitherEnable,      // bool, default false
    SpecularEnable,    // bool, default false
    ColorVertex,       // bool, default true
    NormalizeNormals,  // bool, default false
    TextureFactor,     // ARGB, default 0xFFFFFFFF
    Count
};

enum class StageState : int
{
    ColorOp,        // TexOp: stage 0 Modulate, others Disable
    ColorArg1,      // Arg: Texture
    ColorArg2,      // Arg: Current
    AlphaOp,        // TexOp: stage 0 SelectArg1, others Disable
    AlphaArg1,      // Arg: Texture
    AlphaArg2,      // Arg: Current
    TexCoordIndex,  // default = stage number
    AddressU,       // Address: Wrap
    AddressV,       // Address: Wrap
    MagFilter,      // Filter: Point
    MinFilter,      // Filter: Point
    MipFilter,      // Filter: None
    Count
};

namespace Cmp
{
enum : std::uint32_t
{
    Never = 1,
    Less,
    Equal,
    LessEqual,
    Greater,
    NotEqual,
    GreaterEqual,
    Always
};
}
namespace Blend
{
enum : std::uint32_t
{
    Zero = 1,
    One,
    SrcColor,
    InvSrcColor,
    SrcAlpha,
    InvSrcAlpha,
    DestAlpha,
    InvDestAlpha,
    DestColor,
    InvDestColor
};
}
namespace Cull
{
enum : std::uint32_t
{
    None = 1,
    CW,
    CCW
};
}
namespace Shade
{
enum : std::uint32_t
{
    Flat = 1,
    Gouraud
};
}
namespace Fog
{
enum : std::uint32_t
{
    None = 0,
    Exp,
    Exp2,
    Linear
};
}
namespace TexOp
{
enum : std::uint32_t
{
    Disable = 1,
    SelectArg1,
    SelectArg2,
    Modulate,
    Modulate2X,
    Modulate4X,
    Add,
    AddSigned,
    AddSigned2X,
    Subtract
};
}
namespace Arg
{
enum : std::uint32_t
{
    Diffuse = 0,
    Current = 1,
    Texture = 2,
    TFactor = 3,
    Complement = 0x10,
    AlphaReplicate = 0x20
};
}
namespace Address
{
enum : std::uint32_t
{
    Wrap = 1,
    Mirror,
    Clamp
};
}
namespace Filter
{
enum : std::uint32_t
{
    None = 1,
    Point,
    Linear
};
}

// Vertex format bits. Records hold, in this order: position (xyz, or xyz + rhw
// for screen-space vertices), normal, diffuse ARGB word, then 1-3 pairs u v.
namespace Fvf
{
enum : std::uint32_t
{
    Xyz = 0x002,
    XyzRhw = 0x004,
    Normal = 0x010,
    Diffuse = 0x040,
    Tex1 = 0x100,
    Tex2 = 0x200,
    Tex3 = 0x300,
    TexCountMask = 0xF00
};
}

// Bytes per vertex of a format; 0 for a format the device does not draw.
std::uint32_t FvfStride(std::uint32_t fvf);

// Start state of a render state / a stage's state.
std::uint32_t DefaultRenderState(RenderState state);
std::uint32_t DefaultStageState(int stage, StageState state);

// A float stored in a state word, and back.
std::uint32_t FloatBits(float value);
float BitsFloat(std::uint32_t bits);

}  // namespace gfx
