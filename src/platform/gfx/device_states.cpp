// The drawing device: render and stage states, transforms and viewport, and
// how a draw hands them to GL (depth, culling, blending, texture stages).
#include "platform/gfx/device.h"

#include <algorithm>

#include "platform/gfx/detail/device_impl.h"

namespace gfx
{
using detail::ArgbToFloats;
using detail::kRs;
using detail::kSs;

namespace
{
GLenum GlCompare(std::uint32_t cmp)
{
    switch (cmp)
    {
        case Cmp::Never:
            return GL_NEVER;
        case Cmp::Less:
            return GL_LESS;
        case Cmp::Equal:
            return GL_EQUAL;
        case Cmp::LessEqual:
            return GL_LEQUAL;
        case Cmp::Greater:
            return GL_GREATER;
        case Cmp::NotEqual:
            return GL_NOTEQUAL;
        case Cmp::GreaterEqual:
            return GL_GEQUAL;
        default:
            return GL_ALWAYS;
    }
}

GLenum GlBlend(std::uint32_t b)
{
    switch (b)
    {
        case Blend::Zero:
            return GL_ZERO;
        case Blend::One:
            return GL_ONE;
        case Blend::SrcColor:
            return GL_SRC_COLOR;
        case Blend::InvSrcColor:
            return GL_ONE_MINUS_SRC_COLOR;
        case Blend::SrcAlpha:
            return GL_SRC_ALPHA;
        case Blend::InvSrcAlpha:
            return GL_ONE_MINUS_SRC_ALPHA;
        case Blend::DestAlpha:
            return GL_DST_ALPHA;
        case Blend::InvDestAlpha:
            return GL_ONE_MINUS_DST_ALPHA;
        case Blend::DestColor:
            return GL_DST_COLOR;
        case Blend::InvDestColor:
            return GL_ONE_MINUS_DST_COLOR;
        default:
            return GL_ONE;
    }
}

// Combiner source and operand of a stage argument.
void ArgSource(std::uint32_t arg, bool alpha, int stage, GLint& source, GLint& operand)
{
    switch (arg & 0x0F)
    {
        case Arg::Diffuse:
            source = GL_PRIMARY_COLOR;
            break;
        case Arg::Texture:
            source = GL_TEXTURE;
            break;
        case Arg::TFactor:
            source = GL_CONSTANT;
            break;
        default:
            source = stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS;
            break;
    }
    const bool complement = (arg & Arg::Complement) != 0;
    if (alpha || (arg & Arg::AlphaReplicate))
        operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
        operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

void SetCombiner(int stage, bool alpha, std::uint32_t op, std::uint32_t arg1, std::uint32_t arg2)
{
    const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum src0 = alpha ? GL_SOURCE0_ALPHA : GL_SOURCE0_RGB;
    const GLenum src1 = alpha ? GL_SOURCE1_ALPHA : GL_SOURCE1_RGB;
    const GLenum opd0 = alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB;
    const GLenum opd1 = alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB;
    const GLenum scaleName = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
    GLint mode = GL_MODULATE;
    float scale = 1.0f;
    std::uint32_t first = arg1, second = arg2;
    switch (op)
    {
        case TexOp::SelectArg1:
            mode = GL_REPLACE;
            break;
        case TexOp::SelectArg2:
            mode = GL_REPLACE;
            first = arg2;
            break;
        case TexOp::Modulate:
            break;
        case TexOp::Modulate2X:
            scale = 2;
            break;
        case TexOp::Modulate4X:
            scale = 4;
            break;
        case TexOp::Add:
            mode = GL_ADD;
            break;
        case TexOp::AddSigned:
            mode = GL_ADD_SIGNED;
            break;
        case TexOp::AddSigned2X:
            mode = GL_ADD_SIGNED;
            scale = 2;
            break;
        case TexOp::Subtract:
            mode = GL_SUBTRACT;
            break;
        default:  // a disabled alpha op under an enabled colour op passes alpha on
            mode = GL_REPLACE;
            first = Arg::Current;
            break;
    }
    GLint s0, o0, s1, o1;
    ArgSource(first, alpha, stage, s0, o0);
    ArgSource(second, alpha, stage, s1, o1);
    glTexEnvi(GL_TEXTURE_ENV, combine, mode);
    glTexEnvi(GL_TEXTURE_ENV, src0, s0);
    glTexEnvi(GL_TEXTURE_ENV, opd0, o0);
    glTexEnvi(GL_TEXTURE_ENV, src1, s1);
    glTexEnvi(GL_TEXTURE_ENV, opd1, o1);
    glTexEnvf(GL_TEXTURE_ENV, scaleName, scale);
}
}  // namespace

void Device::ResetStates()
{
    for (int i = 0; i < kRs(RenderState::Count); ++i)
        renderStates_[i] = DefaultRenderState(static_cast<RenderState>(i));
    for (int s = 0; s < kMaxStages; ++s)
        for (int i = 0; i < kSs(StageState::Count); ++i)
            stageStates_[s][i] = DefaultStageState(s, static_cast<StageState>(i));
}

std::uint32_t Device::GetRenderState(RenderState state) const
{
    const int i = kRs(state);
    return i >= 0 && i < kRs(RenderState::Count) ? renderStates_[i] : 0;
}

void Device::SetRenderState(RenderState state, std::uint32_t value)
{
    const int i = kRs(state);
    if (i >= 0 && i < kRs(RenderState::Count)) renderStates_[i] = value;
}

void Device::SetRenderStateFloat(RenderState state, float value)
{
    SetRenderState(state, FloatBits(value));
}

std::uint32_t Device::GetTextureStageState(int stage, StageState state) const
{
    const int i = kSs(state);
    if (stage < 0 || stage >= kMaxStages || i < 0 || i >= kSs(StageState::Count)) return 0;
    return stageStates_[stage][i];
}

void Device::SetTextureStageState(int stage, StageState state, std::uint32_t value)
{
    const int i = kSs(state);
    if (stage < 0 || stage >= kMaxStages || i < 0 || i >= kSs(StageState::Count)) return;
    stageStates_[stage][i] = value;
}

void Device::SetTexture(int stage, Surface* surface)
{
    if (stage >= 0 && stage < kMaxStages) textures_[stage] = surface ? surface->top_ : nullptr;
}

Surface* Device::GetTexture(int stage) const
{
    return stage >= 0 && stage < kMaxStages ? textures_[stage] : nullptr;
}

void Device::SetTransform(Transform which, const Matrix4& matrix)
{
    switch (which)
    {
        case Transform::World:
            world_ = matrix;
            break;
        case Transform::View:
            view_ = matrix;
            break;
        case Transform::Projection:
            projection_ = matrix;
            break;
    }
}

const Matrix4& Device::GetTransform(Transform which) const
{
    switch (which)
    {
        case Transform::View:
            return view_;
        case Transform::Projection:
            return projection_;
        default:
            return world_;
    }
}

void Device::SetViewport(const Viewport& v)
{
    Viewport c = v;
    c.x = std::clamp(c.x, 0, options_.width);
    c.y = std::clamp(c.y, 0, options_.height);
    c.width = std::clamp(c.width, 0, options_.width - c.x);
    c.height = std::clamp(c.height, 0, options_.height - c.y);
    viewport_ = c;
}

void Device::ApplyDepthAndCulling()
{
    const auto& rs = renderStates_;
    // Depth.
    if (rs[kRs(RenderState::ZEnable)])
    {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GlCompare(rs[kRs(RenderState::ZFunc)]));
    }
    else
    {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(rs[kRs(RenderState::ZWriteEnable)] ? GL_TRUE : GL_FALSE);
    // Culling: the winding as seen on screen, which GL and the classic device agree on.
    const std::uint32_t cull = rs[kRs(RenderState::CullMode)];
    if (cull == Cull::CW || cull == Cull::CCW)
    {
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glCullFace(cull == Cull::CCW ? GL_BACK : GL_FRONT);
    }
    else
    {
        glDisable(GL_CULL_FACE);
    }
    glShadeModel(rs[kRs(RenderState::ShadeMode)] == Shade::Flat ? GL_FLAT : GL_SMOOTH);
}

void Device::ApplyBlendAndAlphaTest()
{
    const auto& rs = renderStates_;
    // Blending and alpha test.
    if (rs[kRs(RenderState::AlphaBlendEnable)])
    {
        glEnable(GL_BLEND);
        glBlendFunc(GlBlend(rs[kRs(RenderState::SrcBlend)]), GlBlend(rs[kRs(RenderState::DestBlend)]));
    }
    else
    {
        glDisable(GL_BLEND);
    }
    if (rs[kRs(RenderState::AlphaTestEnable)])
    {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GlCompare(rs[kRs(RenderState::AlphaFunc)]),
                    static_cast<float>(rs[kRs(RenderState::AlphaRef)] & 0xFF) / 255.0f);
    }
    else
    {
        glDisable(GL_ALPHA_TEST);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void Device::ApplyTextureStages(int texSets)
{
    Impl& im = *impl_;
    const auto& rs = renderStates_;
    // Texture stages: the first disabled colour op ends the cascade.
    GLfloat factor[4];
    ArgbToFloats(rs[kRs(RenderState::TextureFactor)], factor);
    bool cascade = true;
    for (int s = 0; s < kMaxStages; ++s)
    {
        const auto& st = stageStates_[s];
        im.gl.ActiveTexture(GL_TEXTURE0 + s);
        im.gl.ClientActiveTexture(GL_TEXTURE0 + s);
        if (!cascade || st[kSs(StageState::ColorOp)] == TexOp::Disable)
        {
            cascade = false;
            glDisable(GL_TEXTURE_2D);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            continue;
        }
        glEnable(GL_TEXTURE_2D);
        Surface* tex = textures_[s];
        if (tex && tex->texture_)
        {
            glBindTexture(GL_TEXTURE_2D, tex->texture_);
            auto glFilter = [](std::uint32_t f) { return f == Filter::Linear ? GL_LINEAR : GL_NEAREST; };
            auto glWrap = [](std::uint32_t a) {
                return a == Address::Clamp    ? GL_CLAMP_TO_EDGE
                       : a == Address::Mirror ? GL_MIRRORED_REPEAT
                                              : GL_REPEAT;
            };
            const std::uint32_t minF = st[kSs(StageState::MinFilter)], magF = st[kSs(StageState::MagFilter)];
            const std::uint32_t mipF =
                tex->levelsUploaded_ > 1 ? st[kSs(StageState::MipFilter)] : Filter::None;
            const std::uint32_t au = st[kSs(StageState::AddressU)], av = st[kSs(StageState::AddressV)];
            const std::uint32_t key =
                (minF & 0xF) | (magF & 0xF) << 4 | (mipF & 0xF) << 8 | (au & 0xF) << 12 | (av & 0xF) << 16;
            if (tex->appliedSampler_ != key)
            {
                tex->appliedSampler_ = key;
                GLint minGl = glFilter(minF);
                if (mipF == Filter::Point)
                    minGl = minF == Filter::Linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
                else if (mipF == Filter::Linear)
                    minGl = minF == Filter::Linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minGl);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, glFilter(magF));
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, glWrap(au));
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, glWrap(av));
            }
        }
        else
        {
            glBindTexture(GL_TEXTURE_2D, im.whiteTexture);
        }
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
        SetCombiner(s, false, st[kSs(StageState::ColorOp)], st[kSs(StageState::ColorArg1)],
                    st[kSs(StageState::ColorArg2)]);
        SetCombiner(s, true, st[kSs(StageState::AlphaOp)], st[kSs(StageState::AlphaArg1)],
                    st[kSs(StageState::AlphaArg2)]);
        const int set = static_cast<int>(st[kSs(StageState::TexCoordIndex)] & 0xFFFF);
        if (set < texSets)
        {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, 0, im.texcoords[set].data());
        }
        else
        {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            im.gl.MultiTexCoord4f(GL_TEXTURE0 + s, 0, 0, 0, 1);
        }
    }
    im.gl.ActiveTexture(GL_TEXTURE0);
    im.gl.ClientActiveTexture(GL_TEXTURE0);
}

}  // namespace gfx
