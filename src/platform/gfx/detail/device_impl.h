#pragma once
// The drawing device's GL side, shared by its .cpp files (folder-private).

#include <SDL.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gfx/detail/gl_api.h"
#include "platform/gfx/device.h"

namespace gfx
{
namespace detail
{

// What the device last handed to GL, so that a draw sends only what changed
// (every GL call costs on llvmpipe, and matrix loads and current-value calls
// make Mesa revalidate even when the value is the same). The draw goes through
// it for every piece of state it sets; any other code that changes that state
// calls Forget (or ForgetBindings after binding textures) so the next draw
// sends it all again. Unknown values never compare equal to real ones.
struct GlCache
{
    enum Cap
    {
        kScissor,
        kDepthTest,
        kCullFace,
        kBlend,
        kAlphaTest,
        kFog,
        kLighting,
        kColorMaterial,
        kNormalize,
        kCapCount
    };
    static constexpr GLuint kUnknown = 0xFFFFFFFFu;
    // No array pointer known (0 is a real offset into a buffer object).
    inline static const void* const kNoPointer = reinterpret_cast<const void*>(~std::uintptr_t{0});
    enum MatrixKind
    {
        kMatrixUnknown,
        kMatrixScreen,  // the 2D path's ortho projection / identity model-view
        kMatrixLoaded
    };
    struct Unit
    {
        std::int8_t texture2D = -1;  // -1 unknown, 0 off, 1 on
        GLuint bound = kUnknown;
        bool combine = false;  // GL_TEXTURE_ENV_MODE is GL_COMBINE
        GLfloat envColor[4] = {-1, -1, -1, -1};
        std::uint32_t rgb[3] = {kUnknown, kUnknown, kUnknown};  // op, arg1, arg2
        std::uint32_t alpha[3] = {kUnknown, kUnknown, kUnknown};
        std::int8_t coordArray = -1;
        const void* coordPointer = kNoPointer;
        bool fixedCoord = false;  // current coordinate is (0, 0, 0, 1)
    };

    std::array<std::int8_t, kCapCount> caps{-1, -1, -1, -1, -1, -1, -1, -1, -1};
    bool framebuffer = false;  // the frame's FBO is bound
    GLenum depthFunc = kUnknown, cullFace = kUnknown, frontFace = kUnknown, shadeModel = kUnknown;
    std::int8_t depthMask = -1;
    GLenum blendSrc = kUnknown, blendDst = kUnknown;
    GLenum alphaFunc = kUnknown;
    GLfloat alphaRef = -1;
    bool colorMaskAll = false;
    GLint scissor[4] = {-1, -1, -1, -1};
    GLint viewport[4] = {-1, -1, -1, -1};
    GLfloat depthRange[2] = {-1, -1};
    GLenum matrixMode = kUnknown;
    MatrixKind projectionKind = kMatrixUnknown, modelviewKind = kMatrixUnknown;
    Matrix4 projection, modelview;
    int activeUnit = -1, clientUnit = -1;
    std::array<Unit, Device::kMaxStages> units{};
    std::int8_t vertexArray = -1, normalArray = -1, colorArray = -1;
    const void* vertexPointer = kNoPointer;
    const void* normalPointer = kNoPointer;
    const void* colorPointer = kNoPointer;
    GLuint arrayBuffer = kUnknown, elementBuffer = kUnknown;
    bool normalZero = false, colorWhite = false;  // current normal (0,0,0), colour white
    // The material and lights GL holds (lights placed under lightView).
    bool materialKnown = false, lightsKnown = false;
    Material material;
    std::uint32_t ambient = 0;
    bool specular = false, lightSpecular = false;
    std::array<Light, Device::kMaxLights> lights{};
    std::array<bool, Device::kMaxLights> lightOn{};
    Matrix4 lightView;

    void Forget() { *this = GlCache{}; }
    // After code outside the draw bound a texture (or deleted one).
    void ForgetBindings()
    {
        for (Unit& u : units) u.bound = kUnknown;
    }

    void Enable(Cap cap, bool on)
    {
        static constexpr GLenum kNames[kCapCount] = {GL_SCISSOR_TEST, GL_DEPTH_TEST,     GL_CULL_FACE,
                                                     GL_BLEND,        GL_ALPHA_TEST,     GL_FOG,
                                                     GL_LIGHTING,     GL_COLOR_MATERIAL, GL_NORMALIZE};
        const std::int8_t v = on ? 1 : 0;
        if (caps[cap] == v) return;
        caps[cap] = v;
        if (on)
            glEnable(kNames[cap]);
        else
            glDisable(kNames[cap]);
    }
    void Scissor(GLint x, GLint y, GLint w, GLint h)
    {
        if (scissor[0] == x && scissor[1] == y && scissor[2] == w && scissor[3] == h) return;
        scissor[0] = x, scissor[1] = y, scissor[2] = w, scissor[3] = h;
        glScissor(x, y, w, h);
    }
    void Viewport(GLint x, GLint y, GLint w, GLint h)
    {
        if (viewport[0] == x && viewport[1] == y && viewport[2] == w && viewport[3] == h) return;
        viewport[0] = x, viewport[1] = y, viewport[2] = w, viewport[3] = h;
        glViewport(x, y, w, h);
    }
    void DepthRange(GLfloat n, GLfloat f)
    {
        if (depthRange[0] == n && depthRange[1] == f) return;
        depthRange[0] = n, depthRange[1] = f;
        glDepthRange(n, f);
    }
    void DepthMask(bool on)
    {
        if (depthMask == (on ? 1 : 0)) return;
        depthMask = on ? 1 : 0;
        glDepthMask(on ? GL_TRUE : GL_FALSE);
    }
    void ColorMaskAll()
    {
        if (colorMaskAll) return;
        colorMaskAll = true;
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    void MatrixMode(GLenum mode)
    {
        if (matrixMode == mode) return;
        matrixMode = mode;
        glMatrixMode(mode);
    }
    void ActiveUnit(const GlApi& gl, int unit)
    {
        if (activeUnit == unit) return;
        activeUnit = unit;
        gl.ActiveTexture(GL_TEXTURE0 + unit);
    }
    void ClientUnit(const GlApi& gl, int unit)
    {
        if (clientUnit == unit) return;
        clientUnit = unit;
        gl.ClientActiveTexture(GL_TEXTURE0 + unit);
    }
    // Array pointers are taken relative to the buffer bound when they are set:
    // a new binding makes every pointer unknown.
    void ArrayBuffer(const GlApi& gl, GLuint buffer)
    {
        if (arrayBuffer == buffer) return;
        arrayBuffer = buffer;
        if (gl.BindBuffer) gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
        vertexPointer = normalPointer = colorPointer = kNoPointer;
        for (Unit& u : units) u.coordPointer = kNoPointer;
    }
    void ElementBuffer(const GlApi& gl, GLuint buffer)
    {
        if (elementBuffer == buffer) return;
        elementBuffer = buffer;
        if (gl.BindBuffer) gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    }
};

// Where a draw's vertex arrays and indices are: client memory (buffers 0) or
// offsets into buffer objects.
struct DrawArrays
{
    GLuint vertexBuffer = 0, indexBuffer = 0;
    const void* positions = nullptr;
    const void* normals = nullptr;
    const void* colors = nullptr;
    const void* texcoords[3] = {nullptr, nullptr, nullptr};
};

// A screen rectangle a gathered draw may touch (whole pixels, inclusive).
struct Box
{
    float x0, y0, x1, y1;
    bool Overlaps(const Box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

}  // namespace detail

struct Device::Impl
{
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    detail::GlApi gl;
    GLuint fbo = 0, colorTexture = 0, depthBuffer = 0;
    GLuint whiteTexture = 0;
    GLuint presentProgram = 0;
    GLuint rampTexture = 0;
    GammaRamp uploadedRamp;  // what the ramp texture holds, once rampUploaded
    bool rampUploaded = false;
    std::vector<Surface*> surfaces;  // live texture surfaces (top levels)
    std::unique_ptr<Surface> renderTarget;
    // Scratch arrays of the last draw, in GL's layout.
    std::vector<float> positions, normals;
    std::vector<std::uint8_t> colors;
    std::vector<float> texcoords[3];
    std::vector<std::uint16_t> sequence;  // 0, 1, 2, ... for DrawPrimitive
    std::vector<std::uint8_t> readBack;   // the frame as GL gives it, bottom row first
    detail::GlCache cache;
    bool videoInit = false;

    // The arrays the draw being sent reads.
    detail::DrawArrays arrays;

    // Draws waiting to go to GL (device_batch.cpp). Their vertices lie in
    // the scratch arrays from 0 to `gathered`; each batch is a run of draws
    // asked under the same states, and the batches go out in order. A
    // screen-space draw may join an earlier batch when it touches no pixel of
    // the batches after that one; a solid 3D draw (depth tested and written,
    // not blended) may join one past other solid 3D batches, whose pixels come
    // out the same in any order. Either way the frame looks as if drawn in order.
    struct Batch
    {
        bool clear = false;  // a Clear waiting in its place among the draws
        std::uint32_t clearFlags = 0, clearArgb = 0;
        float clearZ = 1.0f;
        Primitive type = Primitive::TriangleList;
        std::uint32_t fvf = 0;
        std::uint64_t stateVersion = 0;  // the device's count when the states last matched
        decltype(Device::renderStates_) renderStates{};
        decltype(Device::stageStates_) stageStates{};
        decltype(Device::textures_) textures{};
        Viewport viewport;
        FrameRect clip;
        // 3D draws also keep what places and lights them.
        bool scene = false;
        bool solid = false;  // scene, depth tested and written, not blended
        Matrix4 world, view, projection;
        Material material;
        decltype(Device::lights_) lights{};
        decltype(Device::lightOn_) lightOn{};
        std::vector<std::uint32_t> indices;
        std::vector<detail::Box> boxes;
        // A batch of mesh draws reads the mesh's own buffers: runs of its
        // indices (first, count) instead of gathered ones.
        const Mesh* mesh = nullptr;
        std::uint64_t meshSerial = 0;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    };
    std::vector<Batch> batches;  // the first `batchCount` are pending
    std::size_t batchCount = 0;
    std::uint32_t gathered = 0;
    GLuint vertexBuffer = 0, indexBuffer = 0;
    std::vector<std::uint32_t> allIndices;  // every batch's indices, as sent
    detail::DrawArrays streamArrays;        // where UploadGathered put the gathered arrays
    std::vector<Mesh*> meshes;              // live meshes
    std::vector<GLsizei> runCounts;         // a multiple draw's runs, as GL takes them
    std::vector<const void*> runStarts;
    std::uint64_t meshSerial = 0;  // the last serial given

    // Since the last Present nothing has gone to GL but through it: the frame
    // buffer still holds the frame shown last.
    bool frameWhole = true;
    // The frame shown last as RecordFrame gave it, and what it was shown with.
    std::vector<std::uint8_t> frame, shownFrame;
    bool shownValid = false;
    std::uint64_t shownTextures = 0;
    GammaRamp shownRamp;
    std::atomic<bool> windowDirty{true};
    bool watching = false;  // WatchWindow is installed
};

namespace detail
{
constexpr int kRs(RenderState s)
{
    return static_cast<int>(s);
}
constexpr int kSs(StageState s)
{
    return static_cast<int>(s);
}

inline void ArgbToFloats(std::uint32_t argb, GLfloat out[4])
{
    out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    out[3] = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
}

// The program that shows the frame through the gamma ramp; 0 when shaders are
// missing (the frame is then shown without the ramp).
GLuint BuildProgram(const GlApi& gl);

}  // namespace detail
}  // namespace gfx
