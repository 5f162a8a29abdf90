#pragma once
// The immediate drawing device: render and texture-stage states with their
// classic fixed-function defaults, flexible vertex formats, indexed triangle and
// line lists, transforms, material and lights, fog, alpha test and blend,
// 16-bit texture surfaces and a gamma ramp. It draws into a 1024 x 768 logical
// frame that is shown letterboxed in its window and can be read back.
//
// Errors: creation returns null with a message; draws return false on bad
// arguments (nothing is drawn); nothing throws. One device at a time.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/states.h"
#include "platform/gfx/surface.h"
#include "platform/gfx/types.h"

namespace gfx
{

struct DeviceOptions
{
    int width = 1024;  // logical frame; the window has the same size unless fullscreen
    int height = 768;
    bool visible = false;  // hidden windows still render (tests, CI)
    bool fullscreen = false;
    std::string title = "Halbrinth";
};

enum class Transform
{
    World,
    View,
    Projection
};

enum class Primitive
{
    TriangleList,
    LineList
};

struct Material
{
    ColorF diffuse{1, 1, 1, 1};
    ColorF ambient{0, 0, 0, 0};
    ColorF specular{0, 0, 0, 0};
    ColorF emissive{0, 0, 0, 0};
    float power = 0;
};

enum class LightType
{
    Point = 1,
    Spot = 2,
    Directional = 3
};

struct Light
{
    LightType type = LightType::Directional;
    ColorF diffuse{1, 1, 1, 0};
    ColorF specular{0, 0, 0, 0};
    ColorF ambient{0, 0, 0, 0};
    Vec3 position{0, 0, 0};
    Vec3 direction{0, 0, 1};  // the way the light travels
    float range = 1000.0f;
    float falloff = 1.0f;
    float attenuation0 = 1.0f, attenuation1 = 0.0f, attenuation2 = 0.0f;
    float theta = 0.0f, phi = 0.0f;  // spot inner and outer cone, full angles in radians
};

struct Viewport
{
    int x = 0, y = 0, width = 1024, height = 768;
    float minZ = 0.0f, maxZ = 1.0f;
};

// A rectangle of frame pixels, top row first (x1, y1 exclusive).
struct FrameRect
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const FrameRect&) const = default;
};

// Clear flags.
constexpr std::uint32_t kClearTarget = 1;
constexpr std::uint32_t kClearZBuffer = 2;

// Sphere visibility result bits: bit (kSphereOutsideBase << plane) when the
// sphere lies wholly outside that frustum plane (left, right, top, bottom,
// near, far); bit (1 << plane) when it crosses it.
constexpr std::uint32_t kSphereOutsideBase = 0x1000;
constexpr std::uint32_t kSphereOutsideAny = 0x3F000;
constexpr std::uint32_t kSphereNotVisibleInDepth = 0x1000000;

// What the device did since it was made (benchmarks and tests read it).
struct DeviceStats
{
    std::uint64_t draws = 0;            // accepted DrawIndexedPrimitive / DrawPrimitive calls
    std::uint64_t glDraws = 0;          // draw calls handed to GL
    std::uint64_t screenDraws = 0;      // of the draws: screen-space (XyzRhw) ones
    std::uint64_t screenGlDraws = 0;    // of the GL draws: screen-space ones
    std::uint64_t presents = 0;         // Present calls
    std::uint64_t framesShown = 0;      // ... that copied the frame to the window
    std::uint64_t framesUnchanged = 0;  // ... that found the frame as the last one shown
    std::uint64_t rampPasses = 0;       // frames shown through the gamma ramp's shader
    std::uint64_t meshDraws = 0;        // of the draws: DrawMesh calls
    std::uint64_t meshesMade = 0;       // meshes created (each uploads its vertices once)
    std::uint64_t meshBytes = 0;        // bytes those uploads wrote
};

class Device;

// Vertices and indices the device keeps in GL buffer objects, written once at
// creation and drawn by Device::DrawMesh as often as asked, placed by the world
// transform then in force. Owned by its creator (MeshPtr); releasing it sends
// the gathered draws first. A mesh may outlive its device: it then draws nothing
// and holds no GL names (Alive turns false).
class Mesh
{
public:
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh();
    // The device that made it, or null once that device is gone.
    Device* Owner() const { return device_; }
    std::uint32_t Fvf() const { return fvf_; }
    std::uint32_t VertexCount() const { return vertexCount_; }
    std::uint32_t IndexCount() const { return indexCount_; }

private:
    friend class Device;
    Mesh() = default;

    Device* device_ = nullptr;
    std::uint64_t serial_ = 0;  // unique per device: a frame's record names the mesh by it
    std::uint32_t fvf_ = 0, vertexCount_ = 0, indexCount_ = 0;
    unsigned buffer_ = 0, indexBuffer_ = 0;  // GL names; 0 when GL has no buffer objects
    // Byte offsets of the arrays in buffer_ (or, without buffers, into cpu_).
    std::size_t normals_ = 0, colors_ = 0, texcoords_[3] = {0, 0, 0};
    std::vector<std::uint8_t> cpu_;  // the arrays and indices, kept only when GL has no buffers
    std::size_t indexOffset_ = 0;    // where the indices start in cpu_
};
using MeshPtr = std::unique_ptr<Mesh>;

// 3 x 256 entries, 0..65535; the identity ramp is i * 257.
struct GammaRamp
{
    std::array<std::uint16_t, 256> red{}, green{}, blue{};
    static GammaRamp Identity();
};

class Device
{
public:
    // Creates the window and the context. Null with `error` set on failure.
    static std::unique_ptr<Device> Create(const DeviceOptions& options, std::string* error = nullptr);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    int Width() const { return options_.width; }
    int Height() const { return options_.height; }

    // States: get returns what was last set (or the default); every state can be
    // saved and restored through these. Unknown stages are ignored / read 0.
    std::uint32_t GetRenderState(RenderState state) const;
    void SetRenderState(RenderState state, std::uint32_t value);
    void SetRenderStateFloat(RenderState state, float value);  // FogStart/End/Density
    std::uint32_t GetTextureStageState(int stage, StageState state) const;
    void SetTextureStageState(int stage, StageState state, std::uint32_t value);
    // Every state back to its default (the start state).
    void ResetStates();

    // The texture of a stage (null draws as opaque white). The device does not
    // take a reference: the caller keeps the surface alive while it is set.
    void SetTexture(int stage, Surface* surface);
    Surface* GetTexture(int stage) const;

    void SetTransform(Transform which, const Matrix4& matrix);
    const Matrix4& GetTransform(Transform which) const;
    void SetMaterial(const Material& material)
    {
        material_ = material;
        ++stateVersion_;
    }
    const Material& GetMaterial() const { return material_; }
    // Lights by index (0..kMaxLights-1); false for a bad index.
    bool SetLight(int index, const Light& light);
    bool GetLight(int index, Light& out) const;
    bool LightEnable(int index, bool on);
    bool IsLightEnabled(int index) const;
    void SetViewport(const Viewport& viewport);
    const Viewport& GetViewport() const { return viewport_; }
    // Draws, 3D and screen-space alike, touch only pixels inside this rectangle
    // as well as inside the viewport (a 3D draw is still placed by the
    // viewport alone). Clears are not clipped. Clamped to the frame; the whole
    // frame from the start (the rectangle from (0, 0) to Width x Height).
    void SetClipRect(const FrameRect& rect);
    const FrameRect& GetClipRect() const { return clip_; }

    bool BeginScene();
    void EndScene();
    // Clears the viewport's rectangle.
    void Clear(std::uint32_t flags, std::uint32_t argb, float z = 1.0f);

    // `fvf` is a combination of the Fvf bits (see states.h). Vertices are read
    // as tightly packed records of FvfStride(fvf) bytes; every index must be
    // below `vertexCount`, else nothing is drawn and the result is false.
    //
    // Draws are gathered: draws with the same vertex format, primitive and
    // states (render and stage states, textures, viewport; for 3D draws also
    // the transforms, material and lights) go to GL as one draw, their
    // vertices streamed through one buffer. A screen-space (XyzRhw) draw joins
    // an earlier batch of its states when it touches no pixel of the batches
    // drawn after that one; a solid 3D draw (depth tested with Less or
    // LessEqual and written, not blended) joins one when only solid 3D batches
    // lie between, as the nearest surface wins whatever the order (surfaces at
    // exactly the same depth aside). The vertices are copied at the call, so
    // the caller's buffer may change at once. Clears wait among them; whatever
    // else touches the frame or a texture (ReadBack, Present, a texture upload
    // or release) sends the gathered ones first.
    bool DrawIndexedPrimitive(Primitive type, std::uint32_t fvf, const void* vertices,
                              std::uint32_t vertexCount, const std::uint16_t* indices,
                              std::uint32_t indexCount);
    bool DrawPrimitive(Primitive type, std::uint32_t fvf, const void* vertices, std::uint32_t vertexCount);

    // A mesh of `vertexCount` records of 3D format `fvf` (no XyzRhw) and its
    // 16-bit indices, uploaded once. Null (nothing made) on bad arguments, as
    // DrawIndexedPrimitive would refuse them.
    MeshPtr CreateMesh(std::uint32_t fvf, const void* vertices, std::uint32_t vertexCount,
                       const std::uint16_t* indices, std::uint32_t indexCount);
    // Draws `indexCount` of the mesh's indices from `firstIndex` on, under the
    // states in force, gathered like DrawIndexedPrimitive (draws of one mesh
    // under the same states go to GL as one draw of their runs of indices).
    // False (nothing drawn) for a mesh of another device or a range outside it.
    bool DrawMesh(Primitive type, const Mesh& mesh, std::uint32_t firstIndex, std::uint32_t indexCount);

    // Sends gathered draws to GL now (the device does so itself wherever order matters).
    void Flush();
    // Off: every draw goes to GL on its own, as it comes (tests compare the two).
    void SetBatching(bool on);

    // Tests spheres (in world space) against the frustum of world x view x
    // projection; writes one result word per sphere.
    void ComputeSphereVisibility(const Vec3* centres, const float* radii, std::uint32_t count,
                                 std::uint32_t* results) const;

    // Offers the texture formats in a fixed order (RGB565, ARGB1555, ARGB4444);
    // the callback returns false to stop.
    void EnumTextureFormats(const std::function<bool(const PixelFormat&)>& callback) const;
    // A texture surface (with its mip chain). Null when the description is bad.
    SurfacePtr CreateSurface(const SurfaceDesc& desc);
    // The frame surface (1024 x 768, 32-bit); locking it reads the frame back.
    // Null only when a test asked for the failure path.
    Surface* GetRenderTarget();
    // Managed textures always keep their CPU copy: nothing to evict.
    void EvictManagedTextures() {}

    // The ramp applies to what is shown and to what is read back.
    void SetGammaRamp(const GammaRamp& ramp) { gamma_ = ramp; }
    const GammaRamp& GetGammaRamp() const { return gamma_; }

    // The current frame as RGBA, top row first, gamma ramp applied.
    bool ReadBack(Image& out);
    // Shows the frame in the window (letterboxed, through the gamma ramp).
    // A frame asked for exactly as the last one shown (the same clear of the
    // whole frame first, then the same draws under the same states, with no
    // texture, ramp or window change since) is neither drawn nor copied
    // again: the window and the read-back frame keep it.
    void Present();
    // The window lost its picture (exposed, resized): the next Present copies
    // the frame again. The device notices its window's events by itself.
    void RedrawWindow();

    // Maps a window pixel to the logical frame (the frame is letterboxed in the
    // window). False when the point lies in the black borders.
    bool WindowToFrame(int windowX, int windowY, float& frameX, float& frameY) const;

    // Test seams: GetRenderTarget returns null; Surface::Factory returns null.
    void SetRenderTargetFailure(bool fail) { failRenderTarget_ = fail; }
    void SetFactoryFailure(bool fail) { failFactory_ = fail; }
    bool FactoryFailure() const { return failFactory_; }

    const DeviceStats& Stats() const { return stats_; }

    struct Impl;  // GL side (detail)
    static constexpr int kMaxStages = 8;
    static constexpr int kMaxLights = 8;

private:
    explicit Device(const DeviceOptions& options);
    friend class Surface;
    friend class Mesh;
    void Forget(Surface* surface);
    void Forget(Mesh* mesh);
    // The mesh's arrays as the ones the next Submit reads; its indices from `first` on.
    void SetMeshArrays(const Mesh& mesh);
    static const void* MeshIndices(const Mesh& mesh, std::uint32_t first);

    // The steps of a draw, in the order DrawIndexedPrimitive takes them
    // (`rhw`: screen-space vertices). Each hands GL only what differs from
    // what the device last gave it (see detail::GlCache).
    void UnpackVertices(std::uint32_t fvf, const void* vertices, std::uint32_t vertexCount,
                        std::uint32_t base);
    void AppendToBatch(Primitive type, std::uint32_t fvf, const void* vertices, std::uint32_t vertexCount,
                       const std::uint16_t* indices, std::uint32_t indexCount);
    void AppendClear(std::uint32_t flags, std::uint32_t argb, float z);
    void ClearNow(std::uint32_t flags, std::uint32_t argb, float z);
    // Sends the gathered commands (Flush without ending the frame's record).
    void SendGathered();
    // This frame's gathered commands, when they start with a clear of the
    // whole frame, as bytes (false when the frame cannot be told from them).
    bool RecordFrame(std::vector<std::uint8_t>& out) const;
    bool BatchMatches(std::size_t batch, Primitive type, std::uint32_t fvf, const Mesh* mesh);
    // The batch a draw goes into (a new one when none can take it); `box` is the
    // screen rectangle a screen-space draw may touch (x0, y0, x1, y1).
    std::size_t BatchFor(Primitive type, std::uint32_t fvf, const Mesh* mesh, const float box[4]);
    bool SolidSceneDraw(std::uint32_t fvf) const;
    void UploadGathered();
    // The GL side of one draw under the states in force, from the arrays in
    // Impl::arrays; `indices` is a pointer, or an offset into their index
    // buffer, of 32-bit indices when `wide`, else 16-bit.
    void Submit(Primitive type, std::uint32_t fvf, const void* indices, std::uint32_t indexCount,
                bool wide = false);
    // Runs (first, count) of the mesh's indices, whose arrays are set, as one
    // GL draw (one each when GL cannot draw several at once).
    void SubmitRuns(Primitive type, const Mesh& mesh, const std::pair<std::uint32_t, std::uint32_t>* runs,
                    std::size_t count);
    // Hands GL the states and arrays of a draw of this format (Submit's first part).
    void PrepareSubmit(std::uint32_t fvf);
    void ApplyTransforms(bool rhw);
    // GL's scissor: the viewport's rectangle (or the whole frame when `viewport`
    // is false) within the clip rectangle; off when that is the whole frame.
    void ApplyScissor(bool viewport);
    void ApplyLighting(bool rhw, bool hasDiffuse);
    void LoadViewMatrix();
    Matrix4 ViewMatrixForLights() const;
    void LoadWorldViewMatrix();
    void LoadModelview(const Matrix4& matrix);
    void ApplyDepthAndCulling();
    void ApplyBlendAndAlphaTest();
    void ApplyFog(bool rhw);
    void ApplyTextureStages(int texSets);
    void ShowThroughRamp();
    void BindVertexArrays(bool hasNormal, bool hasDiffuse);

    DeviceOptions options_;
    std::unique_ptr<Impl> impl_;
    std::array<std::uint32_t, static_cast<int>(RenderState::Count)> renderStates_{};
    std::array<std::array<std::uint32_t, static_cast<int>(StageState::Count)>, kMaxStages> stageStates_{};
    std::array<Surface*, kMaxStages> textures_{};
    Matrix4 world_, view_, projection_;
    Material material_;
    std::array<Light, kMaxLights> lights_{};
    std::array<bool, kMaxLights> lightOn_{};
    Viewport viewport_;
    FrameRect clip_;
    GammaRamp gamma_ = GammaRamp::Identity();
    DeviceStats stats_;
    // Counts changes of the states a draw reads (a gathered draw whose count
    // is unchanged needs no comparison).
    std::uint64_t stateVersion_ = 1;
    // Counts texture creations, uploads and releases.
    std::uint64_t textureGeneration_ = 0;
    bool batching_ = true;
    bool inScene_ = false;
    bool failRenderTarget_ = false;
    bool failFactory_ = false;
};

}  // namespace gfx
