#include "platform/gfx/device.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gfx/detail/gl_api.h"

namespace gfx
{

struct Device::Impl
{
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    detail::GlApi gl;
    GLuint fbo = 0, colorTexture = 0, depthBuffer = 0;
    GLuint whiteTexture = 0;
    GLuint presentProgram = 0;
    GLuint rampTexture = 0;
    std::vector<Surface*> surfaces;  // live texture surfaces (top levels)
    std::unique_ptr<Surface> renderTarget;
    // Scratch arrays of the last draw, in GL's layout.
    std::vector<float> positions, normals;
    std::vector<std::uint8_t> colors;
    std::vector<float> texcoords[3];
    bool videoInit = false;
};

namespace
{
constexpr int kRs(RenderState s)
{
    return static_cast<int>(s);
}
constexpr int kSs(StageState s)
{
    return static_cast<int>(s);
}

Matrix4 Multiply(const Matrix4& a, const Matrix4& b)
{
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

// Screen-space y to GL's half-pixel centres (see the 2D path of the draw).
constexpr float kScreenYOffset = 0.5f - 1.0f / 128.0f;

// Eye space in GL looks down -Z; the device's view space looks down +Z.
Matrix4 FlipZ()
{
    Matrix4 s;
    s.m[2][2] = -1;
    return s;
}

// Depth in [0, w] becomes GL's [-w, w].
Matrix4 DepthToGl()
{
    Matrix4 c;
    c.m[2][2] = 2;
    c.m[3][2] = -1;
    return c;
}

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

void ArgbToFloats(std::uint32_t argb, GLfloat out[4])
{
    out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    out[3] = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
}

void ColorToFloats(const ColorF& c, GLfloat out[4])
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

struct GlTexFormat
{
    GLint internal;
    GLenum format;
    GLenum type;
    int bytes;
};

bool TexFormatOf(const PixelFormat& f, GlTexFormat& out)
{
    if (f == PixelFormat::Rgb565())
        out = {GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
    else if (f == PixelFormat::Argb1555())
        out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2};
    else if (f == PixelFormat::Argb4444())
        out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2};
    else if (f == PixelFormat::Argb8888())
        out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4};
    else
        return false;
    return true;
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

const char* kPresentVertex = R"(#version 120
void main() { gl_Position = gl_Vertex; gl_TexCoord[0] = gl_MultiTexCoord0; }
)";
const char* kPresentFragment = R"(#version 120
uniform sampler2D frame;
uniform sampler2D ramp;
void main()
{
    vec3 c = texture2D(frame, gl_TexCoord[0].xy).rgb * (255.0 / 256.0) + 0.5 / 256.0;
    gl_FragColor = vec4(texture2D(ramp, vec2(c.r, 0.5)).r, texture2D(ramp, vec2(c.g, 0.5)).g,
                        texture2D(ramp, vec2(c.b, 0.5)).b, 1.0);
}
)";

GLuint BuildProgram(const detail::GlApi& gl)
{
    if (!gl.shadersAvailable) return 0;
    auto compile = [&](GLenum kind, const char* text) -> GLuint
    {
        GLuint s = gl.CreateShader(kind);
        gl.ShaderSource(s, 1, &text, nullptr);
        gl.CompileShader(s);
        GLint ok = 0;
        gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok)
        {
            gl.DeleteShader(s);
            return 0;
        }
        return s;
    };
    GLuint vs = compile(GL_VERTEX_SHADER, kPresentVertex);
    GLuint fs = compile(GL_FRAGMENT_SHADER, kPresentFragment);
    if (!vs || !fs)
    {
        if (vs) gl.DeleteShader(vs);
        if (fs) gl.DeleteShader(fs);
        return 0;
    }
    GLuint p = gl.CreateProgram();
    gl.AttachShader(p, vs);
    gl.AttachShader(p, fs);
    gl.LinkProgram(p);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint ok = 0;
    gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        gl.DeleteProgram(p);
        return 0;
    }
    gl.UseProgram(p);
    gl.Uniform1i(gl.GetUniformLocation(p, "frame"), 0);
    gl.Uniform1i(gl.GetUniformLocation(p, "ramp"), 1);
    gl.UseProgram(0);
    return p;
}

}  // namespace

GammaRamp GammaRamp::Identity()
{
    GammaRamp r;
    for (int i = 0; i < 256; ++i) r.red[i] = r.green[i] = r.blue[i] = static_cast<std::uint16_t>(i * 257);
    return r;
}

Device::Device(const DeviceOptions& options) : options_(options), impl_(std::make_unique<Impl>()) {}

std::unique_ptr<Device> Device::Create(const DeviceOptions& options, std::string* error)
{
    auto fail = [&](const std::string& text) -> std::unique_ptr<Device>
    {
        if (error) *error = text;
        return nullptr;
    };
    if (options.width <= 0 || options.height <= 0 || options.width > 8192 || options.height > 8192)
        return fail("bad frame size");
    std::unique_ptr<Device> dev(new Device(options));
    Impl& im = *dev->impl_;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string("video init: ") + SDL_GetError());
    im.videoInit = true;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | (options.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    im.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 options.width, options.height, flags);
    if (!im.window) return fail(std::string("window: ") + SDL_GetError());
    im.context = SDL_GL_CreateContext(im.window);
    if (!im.context) return fail(std::string("context: ") + SDL_GetError());
    SDL_GL_MakeCurrent(im.window, im.context);
    if (!im.gl.Load()) return fail("missing GL entry points (multitexture or framebuffer objects)");

    // The logical frame lives in a framebuffer object of fixed size, so the
    // window's drawable may differ (fullscreen, odd desktops).
    glGenTextures(1, &im.colorTexture);
    glBindTexture(GL_TEXTURE_2D, im.colorTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, options.width, options.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    im.gl.GenRenderbuffers(1, &im.depthBuffer);
    im.gl.BindRenderbuffer(GL_RENDERBUFFER, im.depthBuffer);
    im.gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, options.width, options.height);
    im.gl.GenFramebuffers(1, &im.fbo);
    im.gl.BindFramebuffer(GL_FRAMEBUFFER, im.fbo);
    im.gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, im.colorTexture, 0);
    im.gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, im.depthBuffer);
    if (im.gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return fail("frame buffer object incomplete");

    const std::uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &im.whiteTexture);
    glBindTexture(GL_TEXTURE_2D, im.whiteTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenTextures(1, &im.rampTexture);
    glBindTexture(GL_TEXTURE_2D, im.rampTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    im.presentProgram = BuildProgram(im.gl);

    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glHint(GL_FOG_HINT, GL_NICEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
    dev->viewport_ = Viewport{0, 0, options.width, options.height, 0.0f, 1.0f};
    dev->ResetStates();
    dev->impl_->renderTarget.reset(new Surface());
    Surface& rt = *dev->impl_->renderTarget;
    rt.device_ = dev.get();
    rt.top_ = &rt;
    rt.renderTarget_ = true;
    rt.desc_.width = options.width;
    rt.desc_.height = options.height;
    rt.desc_.format = PixelFormat::Argb8888();
    rt.desc_.caps = 0;
    rt.desc_.pitch = options.width * 4;
    return dev;
}

Device::~Device()
{
    Impl& im = *impl_;
    for (Surface* s : im.surfaces)
    {
        // Surfaces may outlive the device; they keep their CPU copy only.
        for (Surface* l = s; l; l = l->next_.get()) l->device_ = nullptr;
        s->texture_ = 0;
    }
    if (im.context)
    {
        if (im.fbo) im.gl.DeleteFramebuffers(1, &im.fbo);
        if (im.depthBuffer) im.gl.DeleteRenderbuffers(1, &im.depthBuffer);
        if (im.presentProgram) im.gl.DeleteProgram(im.presentProgram);
        GLuint textures[3] = {im.colorTexture, im.whiteTexture, im.rampTexture};
        glDeleteTextures(3, textures);
        SDL_GL_DeleteContext(im.context);
    }
    if (im.window) SDL_DestroyWindow(im.window);
    if (im.videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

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

bool Device::SetLight(int index, const Light& light)
{
    if (index < 0 || index >= kMaxLights) return false;
    lights_[index] = light;
    return true;
}

bool Device::GetLight(int index, Light& out) const
{
    if (index < 0 || index >= kMaxLights) return false;
    out = lights_[index];
    return true;
}

bool Device::LightEnable(int index, bool on)
{
    if (index < 0 || index >= kMaxLights) return false;
    lightOn_[index] = on;
    return true;
}

bool Device::IsLightEnabled(int index) const
{
    return index >= 0 && index < kMaxLights && lightOn_[index];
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

bool Device::BeginScene()
{
    if (inScene_) return false;
    inScene_ = true;
    SDL_GL_MakeCurrent(impl_->window, impl_->context);
    impl_->gl.BindFramebuffer(GL_FRAMEBUFFER, impl_->fbo);
    return true;
}

void Device::EndScene()
{
    inScene_ = false;
}

void Device::Clear(std::uint32_t flags, std::uint32_t argb, float z)
{
    Impl& im = *impl_;
    im.gl.BindFramebuffer(GL_FRAMEBUFFER, im.fbo);
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport_.x, options_.height - viewport_.y - viewport_.height, viewport_.width,
              viewport_.height);
    GLbitfield mask = 0;
    if (flags & kClearTarget)
    {
        GLfloat c[4];
        ArgbToFloats(argb, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & kClearZBuffer)
    {
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (mask) glClear(mask);
    glDisable(GL_SCISSOR_TEST);
}

bool Device::DrawPrimitive(Primitive type, std::uint32_t fvf, const void* vertices, std::uint32_t vertexCount)
{
    if (vertexCount > 65536) return false;
    std::vector<std::uint16_t> idx(vertexCount);
    for (std::uint32_t i = 0; i < vertexCount; ++i) idx[i] = static_cast<std::uint16_t>(i);
    return DrawIndexedPrimitive(type, fvf, vertices, vertexCount, idx.data(), vertexCount);
}

bool Device::DrawIndexedPrimitive(Primitive type, std::uint32_t fvf, const void* vertices,
                                  std::uint32_t vertexCount, const std::uint16_t* indices,
                                  std::uint32_t indexCount)
{
    const std::uint32_t stride = FvfStride(fvf);
    if (stride == 0 || !vertices || !indices || vertexCount == 0 || vertexCount > 65536) return false;
    const std::uint32_t per = type == Primitive::TriangleList ? 3 : 2;
    if (indexCount == 0 || indexCount % per != 0) return false;
    for (std::uint32_t i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount) return false;

    Impl& im = *impl_;
    SDL_GL_MakeCurrent(im.window, im.context);
    im.gl.BindFramebuffer(GL_FRAMEBUFFER, im.fbo);
    const bool rhw = (fvf & Fvf::XyzRhw) != 0;
    const bool hasNormal = (fvf & Fvf::Normal) != 0;
    const bool hasDiffuse = (fvf & Fvf::Diffuse) != 0;
    const int texSets = static_cast<int>((fvf & Fvf::TexCountMask) >> 8);

    // Unpack the records into GL's arrays.
    const auto* bytes = static_cast<const std::uint8_t*>(vertices);
    im.positions.resize(vertexCount * 4);
    if (hasNormal) im.normals.resize(vertexCount * 3);
    if (hasDiffuse) im.colors.resize(vertexCount * 4);
    for (int t = 0; t < texSets; ++t) im.texcoords[t].resize(vertexCount * 2);
    for (std::uint32_t v = 0; v < vertexCount; ++v)
    {
        const std::uint8_t* p = bytes + static_cast<std::size_t>(v) * stride;
        float f[4];
        std::memcpy(f, p, rhw ? 16 : 12);
        p += rhw ? 16 : 12;
        float* out = &im.positions[v * 4];
        if (rhw)
        {
            // Screen pixels have their centres on whole numbers here and on
            // halves in GL. An edge through a centre belongs to the top side
            // here, but GL's y runs upwards and gives it to the bottom: a y a
            // 1/128 pixel short of the half (above the rasterizer's 1/256
            // sub-pixel step) settles the tie our way. Homogeneous w = 1/rhw
            // keeps texturing perspective-correct.
            const float w = f[3] > 0 ? 1.0f / f[3] : 1.0f;
            out[0] = (f[0] + 0.5f) * w;
            out[1] = (f[1] + kScreenYOffset) * w;
            out[2] = f[2] * w;
            out[3] = w;
        }
        else
        {
            out[0] = f[0];
            out[1] = f[1];
            out[2] = f[2];
            out[3] = 1.0f;
        }
        if (hasNormal)
        {
            std::memcpy(&im.normals[v * 3], p, 12);
            p += 12;
        }
        if (hasDiffuse)
        {
            std::uint32_t c;
            std::memcpy(&c, p, 4);
            p += 4;
            std::uint8_t* o = &im.colors[v * 4];
            o[0] = static_cast<std::uint8_t>(c >> 16);
            o[1] = static_cast<std::uint8_t>(c >> 8);
            o[2] = static_cast<std::uint8_t>(c);
            o[3] = static_cast<std::uint8_t>(c >> 24);
        }
        for (int t = 0; t < texSets; ++t)
        {
            std::memcpy(&im.texcoords[t][v * 2], p, 8);
            p += 8;
        }
    }

    const auto& rs = renderStates_;
    // Transforms.
    if (rhw)
    {
        glViewport(0, 0, options_.width, options_.height);
        glDepthRange(0.0, 1.0);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, options_.width, options_.height, 0, 0, -1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_SCISSOR_TEST);
        glScissor(viewport_.x, options_.height - viewport_.y - viewport_.height, viewport_.width,
                  viewport_.height);
    }
    else
    {
        glDisable(GL_SCISSOR_TEST);
        glViewport(viewport_.x, options_.height - viewport_.y - viewport_.height, viewport_.width,
                   viewport_.height);
        glDepthRange(viewport_.minZ, viewport_.maxZ);
        const Matrix4 proj = Multiply(Multiply(FlipZ(), projection_), DepthToGl());
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(&proj.m[0][0]);
        glMatrixMode(GL_MODELVIEW);
        const Matrix4 viewGl = Multiply(view_, FlipZ());
        glLoadMatrixf(&viewGl.m[0][0]);
    }

    // Lighting (screen-space vertices are never lit).
    const bool lit = !rhw && rs[kRs(RenderState::Lighting)] != 0;
    if (lit)
    {
        glEnable(GL_LIGHTING);
        // While tracking is on, GL ignores material calls for the tracked colour:
        // a former vertex-coloured draw would keep its last colour as our diffuse.
        glDisable(GL_COLOR_MATERIAL);
        GLfloat c[4];
        ArgbToFloats(rs[kRs(RenderState::Ambient)], c);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, c);
        const bool specular = rs[kRs(RenderState::SpecularEnable)] != 0;
        const ColorF none{0, 0, 0, 0};
        ColorToFloats(material_.diffuse, c);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
        ColorToFloats(material_.ambient, c);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c);
        ColorToFloats(specular ? material_.specular : none, c);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, c);
        ColorToFloats(material_.emissive, c);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, c);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(material_.power, 0.0f, 128.0f));
        if (hasDiffuse && rs[kRs(RenderState::ColorVertex)])
        {
            glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
            glEnable(GL_COLOR_MATERIAL);
        }
        else
        {
            glDisable(GL_COLOR_MATERIAL);
        }
        // Light positions are given in world space: set them under the view matrix.
        for (int i = 0; i < kMaxLights; ++i)
        {
            const GLenum id = GL_LIGHT0 + i;
            if (!lightOn_[i])
            {
                glDisable(id);
                continue;
            }
            const Light& L = lights_[i];
            glEnable(id);
            ColorToFloats(L.diffuse, c);
            glLightfv(id, GL_DIFFUSE, c);
            ColorToFloats(specular ? L.specular : none, c);
            glLightfv(id, GL_SPECULAR, c);
            ColorToFloats(L.ambient, c);
            glLightfv(id, GL_AMBIENT, c);
            if (L.type == LightType::Directional)
            {
                const GLfloat pos[4] = {-L.direction.x, -L.direction.y, -L.direction.z, 0};
                glLightfv(id, GL_POSITION, pos);
                glLightf(id, GL_SPOT_CUTOFF, 180.0f);
                glLightf(id, GL_CONSTANT_ATTENUATION, 1);
                glLightf(id, GL_LINEAR_ATTENUATION, 0);
                glLightf(id, GL_QUADRATIC_ATTENUATION, 0);
            }
            else
            {
                const GLfloat pos[4] = {L.position.x, L.position.y, L.position.z, 1};
                glLightfv(id, GL_POSITION, pos);
                glLightf(id, GL_CONSTANT_ATTENUATION, L.attenuation0);
                glLightf(id, GL_LINEAR_ATTENUATION, L.attenuation1);
                glLightf(id, GL_QUADRATIC_ATTENUATION, L.attenuation2);
                if (L.type == LightType::Spot)
                {
                    const GLfloat dir[3] = {L.direction.x, L.direction.y, L.direction.z};
                    glLightfv(id, GL_SPOT_DIRECTION, dir);
                    const float cutoff = std::clamp(L.phi * 0.5f * 57.2957795f, 0.0f, 90.0f);
                    glLightf(id, GL_SPOT_CUTOFF, cutoff);
                    glLightf(id, GL_SPOT_EXPONENT, std::clamp(L.falloff, 0.0f, 128.0f));
                }
                else
                {
                    glLightf(id, GL_SPOT_CUTOFF, 180.0f);
                }
            }
        }
        if (rs[kRs(RenderState::NormalizeNormals)])
            glEnable(GL_NORMALIZE);
        else
            glDisable(GL_NORMALIZE);
    }
    else
    {
        glDisable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL);
    }
    if (!rhw)
    {
        const Matrix4 mv = Multiply(Multiply(world_, view_), FlipZ());
        glLoadMatrixf(&mv.m[0][0]);
    }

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
    // Fog: table fog on eye depth; the 2D path never fogs.
    const std::uint32_t fogMode = rs[kRs(RenderState::FogTableMode)];
    if (!rhw && rs[kRs(RenderState::FogEnable)] && fogMode != Fog::None)
    {
        glEnable(GL_FOG);
        GLfloat c[4];
        ArgbToFloats(rs[kRs(RenderState::FogColor)], c);
        glFogfv(GL_FOG_COLOR, c);
        glFogi(GL_FOG_MODE, fogMode == Fog::Linear ? GL_LINEAR : fogMode == Fog::Exp ? GL_EXP : GL_EXP2);
        glFogf(GL_FOG_START, BitsFloat(rs[kRs(RenderState::FogStart)]));
        glFogf(GL_FOG_END, BitsFloat(rs[kRs(RenderState::FogEnd)]));
        glFogf(GL_FOG_DENSITY, BitsFloat(rs[kRs(RenderState::FogDensity)]));
    }
    else
    {
        glDisable(GL_FOG);
    }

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

    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(4, GL_FLOAT, 0, im.positions.data());
    if (hasNormal)
    {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, im.normals.data());
    }
    else
    {
        glDisableClientState(GL_NORMAL_ARRAY);
        glNormal3f(0, 0, 0);
    }
    if (hasDiffuse)
    {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, im.colors.data());
    }
    else
    {
        // Unlit vertices without a colour are white.
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4f(1, 1, 1, 1);
    }
    glDrawElements(type == Primitive::TriangleList ? GL_TRIANGLES : GL_LINES,
                   static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, indices);
    glDisable(GL_SCISSOR_TEST);
    return true;
}

void Device::ComputeSphereVisibility(const Vec3* centres, const float* radii, std::uint32_t count,
                                     std::uint32_t* results) const
{
    if (!centres || !radii || !results) return;
    const Matrix4 m = Multiply(Multiply(world_, view_), projection_);
    // Planes from the columns of the combined matrix: left, right, top, bottom, near, far.
    float planes[6][4];
    for (int k = 0; k < 4; ++k)
    {
        const float cx = m.m[k][0], cy = m.m[k][1], cz = m.m[k][2], cw = m.m[k][3];
        planes[0][k] = cw + cx;
        planes[1][k] = cw - cx;
        planes[2][k] = cw - cy;
        planes[3][k] = cw + cy;
        planes[4][k] = cz;
        planes[5][k] = cw - cz;
    }
    for (auto& p : planes)
    {
        const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (len > 0)
            for (float& v : p) v /= len;
    }
    for (std::uint32_t i = 0; i < count; ++i)
    {
        std::uint32_t r = 0;
        for (int p = 0; p < 6; ++p)
        {
            const float d = planes[p][0] * centres[i].x + planes[p][1] * centres[i].y +
                            planes[p][2] * centres[i].z + planes[p][3];
            if (d < -radii[i])
                r |= kSphereOutsideBase << p;
            else if (d < radii[i])
                r |= 1u << p;
        }
        results[i] = r;
    }
}

void Device::EnumTextureFormats(const std::function<bool(const PixelFormat&)>& callback) const
{
    const PixelFormat formats[] = {PixelFormat::Rgb565(), PixelFormat::Argb1555(), PixelFormat::Argb4444()};
    for (const auto& f : formats)
        if (!callback(f)) return;
}

SurfacePtr Device::CreateSurface(const SurfaceDesc& desc)
{
    GlTexFormat tf;
    if (!TexFormatOf(desc.format, tf)) return nullptr;
    if (desc.width <= 0 || desc.height <= 0 || desc.width > 4096 || desc.height > 4096) return nullptr;
    int levels = 1;
    if (desc.caps & Caps::Mipmap)
    {
        levels = desc.mipCount;
        int maxLevels = 1;
        for (int w = desc.width, h = desc.height; w > 1 || h > 1;
             w = std::max(1, w / 2), h = std::max(1, h / 2))
            ++maxLevels;
        if (levels < 1 || levels > maxLevels) return nullptr;
    }
    Impl& im = *impl_;
    SDL_GL_MakeCurrent(im.window, im.context);
    auto* top = new Surface();
    Surface* level = top;
    int w = desc.width, h = desc.height;
    for (int i = 0; i < levels; ++i)
    {
        level->device_ = this;
        level->top_ = top;
        level->level_ = i;
        level->desc_ = desc;
        level->desc_.width = w;
        level->desc_.height = h;
        level->desc_.pitch = w * tf.bytes;
        level->desc_.mipCount = levels - i;
        level->pixels_.assign(static_cast<std::size_t>(level->desc_.pitch) * h, 0);
        if (i + 1 < levels)
        {
            level->next_.reset(new Surface());
            level = level->next_.get();
        }
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    glGenTextures(1, &top->texture_);
    glBindTexture(GL_TEXTURE_2D, top->texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    for (Surface* l = top; l; l = l->next_.get())
        glTexImage2D(GL_TEXTURE_2D, l->level_, tf.internal, l->desc_.width, l->desc_.height, 0, tf.format,
                     tf.type, l->pixels_.data());
    top->levelsUploaded_ = levels;
    im.surfaces.push_back(top);
    return SurfacePtr(top);
}

Surface* Device::GetRenderTarget()
{
    if (failRenderTarget_) return nullptr;
    return impl_->renderTarget.get();
}

void Device::Forget(Surface* surface)
{
    auto& v = impl_->surfaces;
    v.erase(std::remove(v.begin(), v.end(), surface), v.end());
    for (auto& t : textures_)
        if (t == surface) t = nullptr;
    if (surface->texture_)
    {
        SDL_GL_MakeCurrent(impl_->window, impl_->context);
        glDeleteTextures(1, &surface->texture_);
        surface->texture_ = 0;
    }
}

bool Device::ReadBack(Image& out)
{
    Impl& im = *impl_;
    SDL_GL_MakeCurrent(im.window, im.context);
    im.gl.BindFramebuffer(GL_FRAMEBUFFER, im.fbo);
    glFinish();
    const int w = options_.width, h = options_.height;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(w) * h * 4);
    while (glGetError() != GL_NO_ERROR)
    {
        // Errors of earlier calls are not this read's.
    }
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    if (glGetError() != GL_NO_ERROR) return false;
    out.width = w;
    out.height = h;
    out.rgba.resize(raw.size());
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    for (int y = 0; y < h; ++y) std::memcpy(&out.rgba[y * row], &raw[(h - 1 - y) * row], row);
    for (std::size_t i = 0; i < out.rgba.size(); i += 4)
    {
        out.rgba[i] = static_cast<std::uint8_t>(gamma_.red[out.rgba[i]] >> 8);
        out.rgba[i + 1] = static_cast<std::uint8_t>(gamma_.green[out.rgba[i + 1]] >> 8);
        out.rgba[i + 2] = static_cast<std::uint8_t>(gamma_.blue[out.rgba[i + 2]] >> 8);
    }
    return true;
}

bool Device::WindowToFrame(int windowX, int windowY, float& frameX, float& frameY) const
{
    int ww = 0, wh = 0;
    SDL_GetWindowSize(impl_->window, &ww, &wh);
    if (ww <= 0 || wh <= 0) return false;
    const double scale =
        std::min(static_cast<double>(ww) / options_.width, static_cast<double>(wh) / options_.height);
    const double ox = (ww - options_.width * scale) / 2, oy = (wh - options_.height * scale) / 2;
    frameX = static_cast<float>((windowX - ox) / scale);
    frameY = static_cast<float>((windowY - oy) / scale);
    return frameX >= 0 && frameY >= 0 && frameX < options_.width && frameY < options_.height;
}

void Device::Present()
{
    Impl& im = *impl_;
    SDL_GL_MakeCurrent(im.window, im.context);
    glFinish();
    im.gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(im.window, &dw, &dh);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, dw, dh);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Letterbox: keep the frame's aspect.
    const double scale =
        std::min(static_cast<double>(dw) / options_.width, static_cast<double>(dh) / options_.height);
    const int vw = static_cast<int>(options_.width * scale), vh = static_cast<int>(options_.height * scale);
    glViewport((dw - vw) / 2, (dh - vh) / 2, vw, vh);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (int s = kMaxStages - 1; s >= 0; --s)
    {
        im.gl.ActiveTexture(GL_TEXTURE0 + s);
        glDisable(GL_TEXTURE_2D);
    }
    im.gl.ActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, im.colorTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    if (im.presentProgram)
    {
        std::uint8_t ramp[256 * 3];
        for (int i = 0; i < 256; ++i)
        {
            ramp[i * 3] = static_cast<std::uint8_t>(gamma_.red[i] >> 8);
            ramp[i * 3 + 1] = static_cast<std::uint8_t>(gamma_.green[i] >> 8);
            ramp[i * 3 + 2] = static_cast<std::uint8_t>(gamma_.blue[i] >> 8);
        }
        im.gl.ActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, im.rampTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 256, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, ramp);
        im.gl.ActiveTexture(GL_TEXTURE0);
        im.gl.UseProgram(im.presentProgram);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    if (im.presentProgram) im.gl.UseProgram(0);
    SDL_GL_SwapWindow(im.window);
    im.gl.BindFramebuffer(GL_FRAMEBUFFER, im.fbo);
}

// ---- surfaces

Surface::~Surface() = default;

int Surface::Release()
{
    if (top_ != this)  // a mip level lives as long as its chain
        return top_ ? top_->Release() : 0;
    const int left = --refs_;
    if (left <= 0)
    {
        if (renderTarget_) return 0;  // the device owns its frame surface
        if (device_) device_->Forget(this);
        delete this;
        return 0;
    }
    return left;
}

SurfaceDesc Surface::GetSurfaceDesc() const
{
    return desc_;
}

Device* Surface::Factory() const
{
    return device_ && !device_->FactoryFailure() ? device_ : nullptr;
}

unsigned Surface::TextureName() const
{
    return top_ ? top_->texture_ : 0;
}

void* Surface::Lock(int* pitch)
{
    if (locked_) return nullptr;
    if (renderTarget_)
    {
        if (!device_) return nullptr;
        Image frame;
        if (!device_->ReadBack(frame)) return nullptr;
        pixels_.resize(frame.rgba.size());
        // Frame words are ARGB: bytes B G R A in memory.
        for (std::size_t i = 0; i < frame.rgba.size(); i += 4)
        {
            pixels_[i] = frame.rgba[i + 2];
            pixels_[i + 1] = frame.rgba[i + 1];
            pixels_[i + 2] = frame.rgba[i];
            pixels_[i + 3] = 255;
        }
    }
    locked_ = true;
    if (pitch) *pitch = desc_.pitch;
    return pixels_.data();
}

void Surface::Unlock()
{
    if (!locked_) return;
    locked_ = false;
    if (renderTarget_ || !device_ || !top_ || !top_->texture_) return;
    GlTexFormat tf;
    if (!TexFormatOf(desc_.format, tf)) return;
    SDL_GL_MakeCurrent(device_->impl_->window, device_->impl_->context);
    glBindTexture(GL_TEXTURE_2D, top_->texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, level_, tf.internal, desc_.width, desc_.height, 0, tf.format, tf.type,
                 pixels_.data());
}

}  // namespace gfx
