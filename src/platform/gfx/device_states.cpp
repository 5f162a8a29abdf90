// The drawing device: render and stage states, transforms and viewport, and
// how a draw hands them to GL (depth, culling, blending, texture stages).
#include "platform/gfx/device.h"

#include <algorithm>
#include <cstring>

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
    ++stateVersion_;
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
    if (i >= 0 && i < kRs(RenderState::Count) && renderStates_[i] != value)
    {
        renderStates_[i] = value;
        ++stateVersion_;
    }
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
    if (stageStates_[stage][i] == value) return;
    stageStates_[stage][i] = value;
    ++stateVersion_;
}

void Device::SetTexture(int stage, Surface* surface)
{
    if (stage < 0 || stage >= kMaxStages) return;
    Surface* top = surface ? surface->top_ : nullptr;
    if (textures_[stage] == top) return;
    textures_[stage] = top;
    ++stateVersion_;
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
    ++stateVersion_;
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
    ++stateVersion_;
}

void Device::SetClipRect(const FrameRect& r)
{
    FrameRect c;
    c.x0 = std::clamp(r.x0, 0, options_.width);
    c.y0 = std::clamp(r.y0, 0, options_.height);
    c.x1 = std::clamp(r.x1, c.x0, options_.width);
    c.y1 = std::clamp(r.y1, c.y0, options_.height);
    if (c == clip_) return;
    clip_ = c;
    ++stateVersion_;
}

void Device::ApplyDepthAndCulling()
{
    const auto& rs = renderStates_;
    detail::GlCache& c = impl_->cache;
    // Depth.
    if (rs[kRs(RenderState::ZEnable)])
    {
        c.Enable(detail::GlCache::kDepthTest, true);
        const GLenum func = GlCompare(rs[kRs(RenderState::ZFunc)]);
        if (c.depthFunc != func)
        {
            glDepthFunc(func);
            c.depthFunc = func;
        }
    }
    else
    {
        c.Enable(detail::GlCache::kDepthTest, false);
    }
    c.DepthMask(rs[kRs(RenderState::ZWriteEnable)] != 0);
    // Culling: the winding as seen on screen, which GL and the classic device agree on.
    const std::uint32_t cull = rs[kRs(RenderState::CullMode)];
    if (cull == Cull::CW || cull == Cull::CCW)
    {
        c.Enable(detail::GlCache::kCullFace, true);
        if (c.frontFace != GL_CW)
        {
            glFrontFace(GL_CW);
            c.frontFace = GL_CW;
        }
        const GLenum face = cull == Cull::CCW ? GL_BACK : GL_FRONT;
        if (c.cullFace != face)
        {
            glCullFace(face);
            c.cullFace = face;
        }
    }
    else
    {
        c.Enable(detail::GlCache::kCullFace, false);
    }
    const GLenum shade = rs[kRs(RenderState::ShadeMode)] == Shade::Flat ? GL_FLAT : GL_SMOOTH;
    if (c.shadeModel != shade)
    {
        glShadeModel(shade);
        c.shadeModel = shade;
    }
}

void Device::ApplyBlendAndAlphaTest()
{
    const auto& rs = renderStates_;
    detail::GlCache& c = impl_->cache;
    // Blending and alpha test.
    if (rs[kRs(RenderState::AlphaBlendEnable)])
    {
        c.Enable(detail::GlCache::kBlend, true);
        const GLenum src = GlBlend(rs[kRs(RenderState::SrcBlend)]),
                     dst = GlBlend(rs[kRs(RenderState::DestBlend)]);
        if (c.blendSrc != src || c.blendDst != dst)
        {
            glBlendFunc(src, dst);
            c.blendSrc = src;
            c.blendDst = dst;
        }
    }
    else
    {
        c.Enable(detail::GlCache::kBlend, false);
    }
    if (rs[kRs(RenderState::AlphaTestEnable)])
    {
        c.Enable(detail::GlCache::kAlphaTest, true);
        const GLenum func = GlCompare(rs[kRs(RenderState::AlphaFunc)]);
        const GLfloat ref = static_cast<float>(rs[kRs(RenderState::AlphaRef)] & 0xFF) / 255.0f;
        if (c.alphaFunc != func || c.alphaRef != ref)
        {
            glAlphaFunc(func, ref);
            c.alphaFunc = func;
            c.alphaRef = ref;
        }
    }
    else
    {
        c.Enable(detail::GlCache::kAlphaTest, false);
    }
    c.ColorMaskAll();
}

void Device::ApplyTextureStages(int texSets)
{
    Impl& im = *impl_;
    detail::GlCache& c = im.cache;
    const auto& rs = renderStates_;
    // Texture stages: the first disabled colour op ends the cascade.
    GLfloat factor[4];
    ArgbToFloats(rs[kRs(RenderState::TextureFactor)], factor);
    bool cascade = true;
    for (int s = 0; s < kMaxStages; ++s)
    {
        const auto& st = stageStates_[s];
        detail::GlCache::Unit& u = c.units[s];
        if (!cascade || st[kSs(StageState::ColorOp)] == TexOp::Disable)
        {
            cascade = false;
            if (u.texture2D != 0)
            {
                c.ActiveUnit(im.gl, s);
                glDisable(GL_TEXTURE_2D);
                u.texture2D = 0;
            }
            if (u.coordArray != 0)
            {
                c.ClientUnit(im.gl, s);
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                u.coordArray = 0;
            }
            continue;
        }
        if (u.texture2D != 1)
        {
            c.ActiveUnit(im.gl, s);
            glEnable(GL_TEXTURE_2D);
            u.texture2D = 1;
        }
        Surface* tex = textures_[s];
        if (tex && tex->texture_)
        {
            if (u.bound != tex->texture_)
            {
                c.ActiveUnit(im.gl, s);
                glBindTexture(GL_TEXTURE_2D, tex->texture_);
                u.bound = tex->texture_;
            }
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
                c.ActiveUnit(im.gl, s);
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
        else if (u.bound != im.whiteTexture)
        {
            c.ActiveUnit(im.gl, s);
            glBindTexture(GL_TEXTURE_2D, im.whiteTexture);
            u.bound = im.whiteTexture;
        }
        if (!u.combine)
        {
            c.ActiveUnit(im.gl, s);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            u.combine = true;
        }
        if (std::memcmp(u.envColor, factor, sizeof factor))
        {
            c.ActiveUnit(im.gl, s);
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
            std::memcpy(u.envColor, factor, sizeof factor);
        }
        const std::uint32_t rgb[3] = {st[kSs(StageState::ColorOp)], st[kSs(StageState::ColorArg1)],
                                      st[kSs(StageState::ColorArg2)]};
        if (std::memcmp(u.rgb, rgb, sizeof rgb))
        {
            c.ActiveUnit(im.gl, s);
            SetCombiner(s, false, rgb[0], rgb[1], rgb[2]);
            std::memcpy(u.rgb, rgb, sizeof rgb);
        }
        const std::uint32_t alpha[3] = {st[kSs(StageState::AlphaOp)], st[kSs(StageState::AlphaArg1)],
                                        st[kSs(StageState::AlphaArg2)]};
        if (std::memcmp(u.alpha, alpha, sizeof alpha))
        {
            c.ActiveUnit(im.gl, s);
            SetCombiner(s, true, alpha[0], alpha[1], alpha[2]);
            std::memcpy(u.alpha, alpha, sizeof alpha);
        }
        const int set = static_cast<int>(st[kSs(StageState::TexCoordIndex)] & 0xFFFF);
        if (set < texSets)
        {
            if (u.coordArray != 1)
            {
                c.ClientUnit(im.gl, s);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                u.coordArray = 1;
                u.fixedCoord = false;
            }
            if (u.coordPointer != im.arrays.texcoords[set])
            {
                c.ClientUnit(im.gl, s);
                glTexCoordPointer(2, GL_FLOAT, 0, im.arrays.texcoords[set]);
                u.coordPointer = im.arrays.texcoords[set];
            }
        }
        else
        {
            if (u.coordArray != 0)
            {
                c.ClientUnit(im.gl, s);
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                u.coordArray = 0;
            }
            if (!u.fixedCoord)
            {
                im.gl.MultiTexCoord4f(GL_TEXTURE0 + s, 0, 0, 0, 1);
                u.fixedCoord = true;
            }
        }
    }
}

}  // namespace gfx
