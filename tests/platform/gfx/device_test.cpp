/*
 * Exercises a Device through its public calls and judges it by what comes back: pixels of the
 * frame, stored state values, or refused calls. One device is created for the whole suite and
 * shared by the tests, so SetUp puts states, gamma, viewport, textures, lights, transforms and
 * material back before a test body runs. A typical drawing test then clears, sets states, draws,
 * reads the picture with Frame, compares single pixels with ExpectNear and hands the picture to
 * KeepOnFailure. Expected colours are worked out from the clear colour, states and vertex data, so
 * a change to the defaults or to Perspective shifts what several tests expect.
 */
#include "platform/gfx/device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/kit/image.h"
#include "support/guards.h"

namespace
{
using namespace gfx;

// The field order and the lack of padding must match Fvf::XyzRhw | Diffuse | Tex1: 16 + 4 + 8 = 28
// bytes, the stride DrawsRefuseBadInput expects.
struct VtxRhw
{
    float x, y, z, rhw;
    std::uint32_t color;
    float u, v;
};
// Matches Fvf::Xyz | Normal | Tex1: eight floats, 32 bytes.
struct VtxNormalTex
{
    float x, y, z, nx, ny, nz, u, v;
};
// Matches Fvf::Xyz | Diffuse: 12 + 4 = 16 bytes.
struct VtxColor
{
    float x, y, z;
    std::uint32_t color;
};

// Left-handed perspective (view space looks down +Z), depth 0..1 from near to far.
Matrix4 Perspective(float fovY, float aspect, float n, float f)
{
    Matrix4 p;
    const float ys = 1.0f / std::tan(fovY / 2), xs = ys / aspect;
    p.m[0][0] = xs;
    p.m[1][1] = ys;
    // Rows times matrix: depth before the divide is z * f/(f-n) - n*f/(f-n). With n = 1 and f =
    // 100, z = 1 gives 0, z = 100 gives 1, and z = 10 already gives about 0.909.
    p.m[2][2] = f / (f - n);
    p.m[2][3] = 1;
    p.m[3][2] = -n * f / (f - n);
    // Together with m[2][3] = 1 this makes w equal to the eye depth alone, so the divide shrinks
    // things in proportion to distance.
    p.m[3][3] = 0;
    return p;
}

// Fixture that holds the shared device and the helpers for drawing and checking pixels. The tests
// rely on SetUp for a known start and so need not undo most of the states they change.
class GfxDevice : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        // release() hands ownership to the static raw pointer, which TearDownTestSuite deletes. On
        // failure the pointer stays null and the error text goes into the message.
        device_ = Device::Create(DeviceOptions{}, &error).release();
        ASSERT_NE(device_, nullptr) << error;
    }
    static void TearDownTestSuite()
    {
        delete device_;
        device_ = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so dev() is not dereferenced when
        // the device could not be created.
        ASSERT_NE(device_, nullptr);
        dev().ResetStates();
        dev().SetGammaRamp(GammaRamp::Identity());
        dev().SetViewport(Viewport{});
        // Clears any binding that an earlier test left when it stopped at a failed ASSERT before
        // reaching its own unbind.
        for (int s = 0; s < Device::kMaxStages; ++s) dev().SetTexture(s, nullptr);
        for (int i = 0; i < Device::kMaxLights; ++i) dev().LightEnable(i, false);
        dev().SetTransform(Transform::World, Matrix4{});
        dev().SetTransform(Transform::View, Matrix4{});
        // The aspect ratio is that of the 1024 x 768 frame. With a vertical field of view of 1
        // radian the scales are about 1.83 in y and 1.37 in x; the pixel positions in the 3D tests
        // depend on them.
        dev().SetTransform(Transform::Projection, Perspective(1.0f, 1024.0f / 768.0f, 1.0f, 100.0f));
        dev().SetMaterial(Material{});
    }
    static Device& dev() { return *device_; }

    // Reads the frame; on a failing test the picture is kept for a look.
    Image Frame()
    {
        Image img;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a failed read the caller still receives img.
        EXPECT_TRUE(dev().ReadBack(img));
        return img;
    }
    // Writes the picture when the current test has already failed, or in any case when
    // HB_KEEP_FRAMES is set. The path is built from the test name, so several calls within one
    // test share one file. Call it after the checks on img, since it looks at the failures
    // recorded so far.
    void KeepOnFailure(const Image& img)
    {
        if (!HasFailure() && !std::getenv("HB_KEEP_FRAMES")) return;
        const char* bin = std::getenv("HB_BINARY_DIR");
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::filesystem::path file = std::filesystem::path(bin ? bin : ".") / ("gfx_" + name + ".png");
        kit::WritePng(file, img);
        // Adds the path to the output of a test that has already failed; a passing test with
        // HB_KEEP_FRAMES set stays passing.
        if (HasFailure()) ADD_FAILURE() << "frame written to " << file;
    }
    // Compares the first three bytes of a pixel as red, green and blue; alpha is not checked. Use
    // a tolerance of 0 where a colour should arrive unchanged, and a larger one where lighting,
    // fog or blending rounds.
    static void ExpectNear(const std::uint8_t* px, int r, int g, int b, int tol = 3)
    {
        EXPECT_NEAR(px[0], r, tol);
        EXPECT_NEAR(px[1], g, tol);
        EXPECT_NEAR(px[2], b, tol);
    }
    // Draws a screen-space rectangle as two triangles with texture coordinates running 0..1 across
    // it. The corners go clockwise on the screen, where y points down, so the quad survives the
    // default Cull::CCW. A failed ASSERT here leaves only Quad, not the calling test.
    void Quad(float x0, float y0, float x1, float y1, std::uint32_t color, float z = 0.5f)
    {
        const VtxRhw v[4] = {{x0, y0, z, 1, color, 0, 0},
                             {x1, y0, z, 1, color, 1, 0},
                             {x1, y1, z, 1, color, 1, 1},
                             {x0, y1, z, 1, color, 0, 1}};
        const std::uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        ASSERT_TRUE(dev().DrawIndexedPrimitive(Primitive::TriangleList,
                                               Fvf::XyzRhw | Fvf::Diffuse | Fvf::Tex1, v, 4, idx, 6));
    }

    // Owned by the suite: null before SetUpTestSuite and again after TearDownTestSuite.
    static Device* device_;
};
Device* GfxDevice::device_ = nullptr;

TEST_F(GfxDevice, StartStateIsTheClassicDefaultsAndEveryStateRoundTrips)
{
    struct Row
    {
        RenderState state;
        std::uint32_t value;
    };
    // Written out as literals so that the check does not lean on DefaultRenderState, which is
    // compared separately further down. Float states are stored as their bit pattern, hence
    // FloatBits for FogEnd.
    const Row defaults[] = {
        {RenderState::ZEnable, 1},
        {RenderState::ZWriteEnable, 1},
        {RenderState::CullMode, Cull::CCW},
        {RenderState::Lighting, 1},
        {RenderState::Ambient, 0},
        {RenderState::AlphaBlendEnable, 0},
        {RenderState::SrcBlend, Blend::One},
        {RenderState::DestBlend, Blend::Zero},
        {RenderState::AlphaTestEnable, 0},
        {RenderState::AlphaFunc, Cmp::Always},
        {RenderState::AlphaRef, 0},
        {RenderState::FogEnable, 0},
        {RenderState::FogTableMode, Fog::None},
        {RenderState::ShadeMode, Shade::Gouraud},
        {RenderState::ZFunc, Cmp::LessEqual},
        {RenderState::FogEnd, FloatBits(1.0f)},
    };
    for (const auto& row : defaults)
        EXPECT_EQ(dev().GetRenderState(row.state), row.value) << static_cast<int>(row.state);
    for (int s = 0; s < Device::kMaxStages; ++s)
    {
        SCOPED_TRACE(s);
        // Only stage 0 starts active; the later ones are disabled until a test gives them an
        // operation.
        EXPECT_EQ(dev().GetTextureStageState(s, StageState::ColorOp),
                  s == 0 ? TexOp::Modulate : TexOp::Disable);
        EXPECT_EQ(dev().GetTextureStageState(s, StageState::AlphaOp),
                  s == 0 ? TexOp::SelectArg1 : TexOp::Disable);
        EXPECT_EQ(dev().GetTextureStageState(s, StageState::ColorArg1), Arg::Texture);
        EXPECT_EQ(dev().GetTextureStageState(s, StageState::ColorArg2), Arg::Current);
        EXPECT_EQ(dev().GetTextureStageState(s, StageState::AlphaArg1), Arg::Texture);
        EXPECT_EQ(dev().GetTextureStageState(s, StageState::AlphaArg2), Arg::Current);
        EXPECT_EQ(dev().GetTextureStageState(s, StageState::TexCoordIndex), static_cast<std::uint32_t>(s));
        EXPECT_EQ(dev().GetTextureStageState(s, StageState::AddressU), Address::Wrap);
        EXPECT_EQ(dev().GetTextureStageState(s, StageState::MagFilter), Filter::Point);
        EXPECT_EQ(dev().GetTextureStageState(s, StageState::MinFilter), Filter::Point);
        EXPECT_EQ(dev().GetTextureStageState(s, StageState::MipFilter), Filter::None);
    }

    // Save every state, scribble over all of them, restore, compare.
    std::uint32_t savedRs[static_cast<int>(RenderState::Count)];
    std::uint32_t savedSs[Device::kMaxStages][static_cast<int>(StageState::Count)];
    // Reading back at once proves the write, while the final comparison catches two states sharing
    // one slot: the later one would save the earlier one's scribble, such as 0xABC03, and restore
    // that instead of its default. Nothing may be drawn until the restore, as the scribbles are
    // not meaningful settings.
    for (int i = 0; i < static_cast<int>(RenderState::Count); ++i)
    {
        savedRs[i] = dev().GetRenderState(static_cast<RenderState>(i));
        dev().SetRenderState(static_cast<RenderState>(i), 0xABC00 + i);
        EXPECT_EQ(dev().GetRenderState(static_cast<RenderState>(i)), 0xABC00u + i);
    }
    for (int s = 0; s < Device::kMaxStages; ++s)
        for (int i = 0; i < static_cast<int>(StageState::Count); ++i)
        {
            savedSs[s][i] = dev().GetTextureStageState(s, static_cast<StageState>(i));
            // The values differ between stages as long as a stage has no more than 16 states:
            // stage 1, state 2 gets 0x512.
            dev().SetTextureStageState(s, static_cast<StageState>(i), 0x500 + s * 16 + i);
        }
    for (int i = 0; i < static_cast<int>(RenderState::Count); ++i)
        dev().SetRenderState(static_cast<RenderState>(i), savedRs[i]);
    for (int s = 0; s < Device::kMaxStages; ++s)
        for (int i = 0; i < static_cast<int>(StageState::Count); ++i)
            dev().SetTextureStageState(s, static_cast<StageState>(i), savedSs[s][i]);
    // Compares with the default functions rather than the saved arrays, so this also shows that
    // the saved values were the defaults to begin with.
    for (int i = 0; i < static_cast<int>(RenderState::Count); ++i)
        EXPECT_EQ(dev().GetRenderState(static_cast<RenderState>(i)),
                  DefaultRenderState(static_cast<RenderState>(i)));
    for (int s = 0; s < Device::kMaxStages; ++s)
        for (int i = 0; i < static_cast<int>(StageState::Count); ++i)
            EXPECT_EQ(dev().GetTextureStageState(s, static_cast<StageState>(i)),
                      DefaultStageState(s, static_cast<StageState>(i)));
    // Out-of-range stages are ignored.
    dev().SetTextureStageState(99, StageState::ColorOp, 7);
    EXPECT_EQ(dev().GetTextureStageState(99, StageState::ColorOp), 0u);
}

TEST_F(GfxDevice, ClearAndGammaRampChangeTheReadBack)
{
    dev().Clear(kClearTarget | kClearZBuffer, Argb(255, 200, 100, 50));
    Image img = Frame();
    ASSERT_EQ(img.width, 1024);
    ASSERT_EQ(img.height, 768);
    ExpectNear(img.Pixel(0, 0), 200, 100, 50, 0);
    ExpectNear(img.Pixel(1023, 767), 200, 100, 50, 0);

    GammaRamp half = GammaRamp::Identity();
    // Ramp entries are 16 bits wide, so i * 128 is about half of full scale: input 200 gives
    // 25600, which is close to 100 in 8 bits. The tolerance of 1 below allows for the rounding.
    for (int i = 0; i < 256; ++i)
        half.red[i] = half.green[i] = half.blue[i] = static_cast<std::uint16_t>(i * 128);
    dev().SetGammaRamp(half);
    // Nothing is cleared or drawn in between: the same frame is read again, so the change in
    // colour comes from the ramp alone.
    img = Frame();
    ExpectNear(img.Pixel(512, 384), 100, 50, 25, 1);
    dev().Present();  // the final pass runs without error
    dev().SetGammaRamp(GammaRamp::Identity());
    KeepOnFailure(img);
}

// Screen-space pixel centres lie on whole numbers, and an edge through a
// centre belongs to the top or left side: a quad from 10 to 20 covers 10..19.
TEST_F(GfxDevice, ScreenQuadWithWholeNumberEdgesCoversItsFirstAndNotItsLastRowAndColumn)
{
    dev().Clear(kClearTarget | kClearZBuffer, Argb(255, 0, 0, 0));
    struct Case
    {
        float x0, y0, x1, y1;
    };
    // The cases must not overlap, since the pixels just outside a quad are expected to be black.
    // The second stops at 767 so that the row below its last one, 766, can still be read; the
    // third is a single pixel in the frame's corner.
    const Case cases[] = {{10, 10, 20, 20}, {300, 701, 302, 767}, {0, 0, 1, 1}};
    for (const Case& c : cases) Quad(c.x0, c.y0, c.x1, c.y1, Argb(255, 255, 255, 255));
    Image img = Frame();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "quad " << c.x0 << "," << c.y0 << " .. " << c.x1 << "," << c.y1);
        const int x0 = static_cast<int>(c.x0), y0 = static_cast<int>(c.y0);
        const int x1 = static_cast<int>(c.x1), y1 = static_cast<int>(c.y1);
        ExpectNear(img.Pixel(x0, y0), 255, 255, 255, 0);          // first row and column
        ExpectNear(img.Pixel(x1 - 1, y1 - 1), 255, 255, 255, 0);  // last row and column
        ExpectNear(img.Pixel(x1, y0), 0, 0, 0, 0);
        ExpectNear(img.Pixel(x0, y1), 0, 0, 0, 0);
        // A quad that starts at 0 has no neighbour on that side inside the frame, so the lookup is
        // skipped.
        if (x0 > 0) ExpectNear(img.Pixel(x0 - 1, y0), 0, 0, 0, 0);
        if (y0 > 0) ExpectNear(img.Pixel(x0, y0 - 1), 0, 0, 0, 0);
    }
    KeepOnFailure(img);
}

TEST_F(GfxDevice, Argb1555SurfaceUploadsBitForBitAndPixelCentresMeetTexelCentres)
{
    std::vector<PixelFormat> formats;
    dev().EnumTextureFormats(
        [&](const PixelFormat& f)
        {
            formats.push_back(f);
            return true;
        });
    ASSERT_EQ(formats.size(), 3u);
    // The position in the enumeration is checked too, not just that the format is present.
    EXPECT_EQ(formats[1], PixelFormat::Argb1555());

    SurfaceDesc desc;
    desc.width = 4;
    desc.height = 4;
    desc.format = PixelFormat::Argb1555();
    SurfacePtr tex = dev().CreateSurface(desc);
    ASSERT_TRUE(tex);
    int pitch = 0;
    auto* px = static_cast<std::uint8_t*>(tex->Lock(&pitch));
    ASSERT_NE(px, nullptr);
    // Four texels of two bytes; the copy below still steps by the returned pitch.
    EXPECT_EQ(pitch, 8);
    EXPECT_EQ(tex->Lock(&pitch), nullptr);  // already locked
    // Columns: red, green, blue, transparent white.
    const std::uint16_t cols[4] = {0x8000 | 0x7C00, 0x8000 | 0x03E0, 0x8000 | 0x001F, 0x7FFF};
    // The top bit is alpha, so 0x7FFF is white with alpha 0. If the alpha test let that column
    // through, it would show as white instead of the clear colour.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) std::memcpy(px + y * pitch + x * 2, &cols[x], 2);
    tex->Unlock();

    dev().Clear(kClearTarget | kClearZBuffer, Argb(255, 10, 20, 30));
    dev().SetTexture(0, tex.get());
    // By default stage 0 takes its alpha straight from the texture, so NotEqual to 0 drops exactly
    // the transparent column. Colour is modulated by the quad's white and so stays that of the
    // texel.
    dev().SetRenderState(RenderState::AlphaTestEnable, 1);
    dev().SetRenderState(RenderState::AlphaFunc, Cmp::NotEqual);
    dev().SetRenderState(RenderState::AlphaRef, 0);
    // Each texel covers 8 x 8 pixels; the -0.5 makes texel centres meet pixel centres.
    Quad(100 - 0.5f, 100 - 0.5f, 132 - 0.5f, 132 - 0.5f, 0xFFFFFFFF);
    Image img = Frame();
    // Steps of 7 visit rows 100, 107, 114, 121 and 128, which touch all four texel rows. Columns
    // 107 and 108 straddle a texel border: (107 - 99.5) / 8 = 0.94 is still texel 0, while (108 -
    // 99.5) / 8 = 1.06 is texel 1.
    for (int y = 100; y < 132; y += 7)
    {
        ExpectNear(img.Pixel(100, y), 255, 0, 0, 0);
        ExpectNear(img.Pixel(107, y), 255, 0, 0, 0);
        ExpectNear(img.Pixel(108, y), 0, 255, 0, 0);
        ExpectNear(img.Pixel(116, y), 0, 0, 255, 0);
        ExpectNear(img.Pixel(124, y), 10, 20, 30, 0);  // alpha 0 failed the alpha test
    }
    ExpectNear(img.Pixel(99, 100), 10, 20, 30, 0);
    ExpectNear(img.Pixel(132, 100), 10, 20, 30, 0);
    // Unbound while tex is still alive, because the local SurfacePtr gives up its reference at the
    // end of the test.
    dev().SetTexture(0, nullptr);
    KeepOnFailure(img);
}

TEST_F(GfxDevice, DepthFogLightingAndBlendIn3D)
{
    dev().Clear(kClearTarget | kClearZBuffer, Argb(255, 0, 0, 0));
    // With y pointing up, the quads and the triangle below run counterclockwise on the screen, and
    // the default Cull::CCW would drop them.
    dev().SetRenderState(RenderState::CullMode, Cull::None);
    dev().SetRenderState(RenderState::Lighting, 0);
    // A red far quad, then a green nearer one drawn after it but half overlapping it.
    auto quad = [&](float cx, float cy, float z, float half, std::uint32_t color)
    {
        const VtxColor v[4] = {{cx - half, cy - half, z, color},
                               {cx + half, cy - half, z, color},
                               {cx + half, cy + half, z, color},
                               {cx - half, cy + half, z, color}};
        const std::uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        ASSERT_TRUE(
            dev().DrawIndexedPrimitive(Primitive::TriangleList, Fvf::Xyz | Fvf::Diffuse, v, 4, idx, 6));
    };
    // The nearer quad is drawn first, so the depth test has to reject the red pixels that come
    // later: depth is about 0.81 at z 5 and 0.91 at z 10, which fails LessEqual.
    quad(-1, 0, 5, 1, Argb(255, 0, 255, 0));  // nearer, left
    quad(0, 0, 10, 2, Argb(255, 255, 0, 0));  // farther, centred: behind the green one
    Image img = Frame();
    // Screen centre: x = 512 lies where both overlap (green quad spans -2..0 at z 5).
    const int cx = 512, cy = 384;
    // On the screen green spans x of about 231 to 512 and red about 371 to 653. So cx - 20 lies in
    // both, and cx + 60 in red only.
    ExpectNear(img.Pixel(cx - 20, cy), 0, 255, 0);
    ExpectNear(img.Pixel(cx + 60, cy), 255, 0, 0);
    KeepOnFailure(img);

    // Fog: linear 0..10 in eye depth; a quad at depth 10 is all fog colour, at 5 half.
    dev().Clear(kClearTarget | kClearZBuffer, Argb(255, 0, 0, 0));
    dev().SetRenderState(RenderState::FogEnable, 1);
    dev().SetRenderState(RenderState::FogTableMode, Fog::Linear);
    dev().SetRenderState(RenderState::FogColor, Argb(255, 0, 0, 255));
    dev().SetRenderStateFloat(RenderState::FogStart, 0.0f);
    dev().SetRenderStateFloat(RenderState::FogEnd, 10.0f);
    quad(0, 0, 10, 2, Argb(255, 255, 0, 0));
    quad(-1, 0, 5, 1, Argb(255, 0, 255, 0));
    img = Frame();
    ExpectNear(img.Pixel(cx + 60, cy), 0, 0, 255, 4);
    // The fog factor is (end - depth) / (end - start) = (10 - 5) / 10 = 0.5, which leaves half of
    // the green and adds half of the blue fog colour.
    ExpectNear(img.Pixel(cx - 20, cy), 0, 128, 128, 6);
    KeepOnFailure(img);
    // Must be off before the lit triangle, which at depth 4 would otherwise take on 40 % of the
    // fog colour.
    dev().SetRenderState(RenderState::FogEnable, 0);

    // Lighting: material diffuse x light + material ambient x ambient state.
    dev().Clear(kClearTarget | kClearZBuffer, Argb(255, 0, 0, 0));
    dev().SetRenderState(RenderState::Lighting, 1);
    dev().SetRenderState(RenderState::Ambient, Argb(255, 64, 64, 64));
    Material mat;
    mat.diffuse = {0.5f, 0.25f, 0.0f, 1.0f};
    mat.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    dev().SetMaterial(mat);
    Light light;
    light.type = LightType::Directional;
    light.direction = {0, 0, 1};  // travelling away from the viewer: hits faces whose normal is -Z
    light.diffuse = {1, 1, 1, 1};
    dev().SetLight(0, light);
    dev().LightEnable(0, true);
    const VtxNormalTex v[3] = {
        {-1, -1, 4, 0, 0, -1, 0, 0}, {1, -1, 4, 0, 0, -1, 1, 0}, {0, 1, 4, 0, 0, -1, 0, 1}};
    const std::uint16_t idx[3] = {0, 1, 2};
    ASSERT_TRUE(dev().DrawIndexedPrimitive(Primitive::TriangleList, Fvf::Xyz | Fvf::Normal | Fvf::Tex1, v, 3,
                                           idx, 3));
    img = Frame();
    // The light meets the normal head on, so diffuse counts in full: 0.5 * 255 = 128 in red, 0.25
    // * 255 = 64 in green, nothing in blue. Ambient adds 64 to each channel, giving 192, 128, 64.
    ExpectNear(img.Pixel(cx, cy), 128 + 64, 64 + 64, 64, 3);
    KeepOnFailure(img);

    // Blend: 50 % white over the lit colour with SRCALPHA / INVSRCALPHA.
    dev().SetRenderState(RenderState::Lighting, 0);
    // There is no clear before this part: the lit triangle still in the frame is what the white
    // quad blends over.
    dev().SetRenderState(RenderState::AlphaBlendEnable, 1);
    dev().SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    dev().SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    // The overlay should cover the whole frame whatever depth the triangle left behind.
    dev().SetRenderState(RenderState::ZEnable, 0);
    // Without a texture the stage's texture reads as opaque white: take alpha from the vertices.
    dev().SetTextureStageState(0, StageState::AlphaArg1, Arg::Diffuse);
    Quad(0, 0, 1024, 768, Argb(128, 255, 255, 255));
    img = Frame();
    ExpectNear(img.Pixel(cx, cy), (192 + 255) / 2, (128 + 255) / 2, (64 + 255) / 2, 3);
    KeepOnFailure(img);
}

TEST_F(GfxDevice, MaterialAlphaFadesLitGeometryAndThreeCoordinateSetsReachTheirStages)
{
    dev().Clear(kClearTarget | kClearZBuffer, Argb(255, 0, 0, 200));
    dev().SetRenderState(RenderState::CullMode, Cull::None);
    dev().SetRenderState(RenderState::Ambient, Argb(255, 255, 255, 255));
    dev().SetRenderState(RenderState::AlphaBlendEnable, 1);
    dev().SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    dev().SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    // Final alpha becomes texture alpha times diffuse alpha. The Rgb565 texture has no alpha bits
    // and counts as opaque, so the material's 0.25 comes through alone.
    dev().SetTextureStageState(0, StageState::AlphaOp, TexOp::Modulate);
    dev().SetTextureStageState(0, StageState::AlphaArg2, Arg::Diffuse);
    Material mat;
    mat.ambient = {1, 1, 1, 1};
    // With black diffuse and no light enabled, the lit colour is the full white ambient; only the
    // alpha of this entry has an effect.
    mat.diffuse = {0, 0, 0, 0.25f};  // the fade of an effect
    dev().SetMaterial(mat);
    // Land-style vertices: three coordinate sets; stage 0 samples set 2.
    SurfaceDesc desc;
    desc.width = 2;
    desc.height = 1;
    desc.format = PixelFormat::Rgb565();
    SurfacePtr tex = dev().CreateSurface(desc);
    int pitch = 0;
    auto* p = static_cast<std::uint16_t*>(tex->Lock(&pitch));
    p[0] = 0xF800;  // red
    p[1] = 0x07E0;  // green
    tex->Unlock();
    dev().SetTexture(0, tex.get());
    // Sets 0 and 1 point at u = 0.25, the middle of the red texel, and set 2 at u = 0.75, the
    // middle of the green one. A stage reading the wrong set would therefore show red.
    dev().SetTextureStageState(0, StageState::TexCoordIndex, 2);
    // Twelve floats without padding, 48 bytes, as Fvf::Xyz | Normal | Tex3 requires.
    struct V
    {
        float x, y, z, nx, ny, nz, u0, v0, u1, v1, u2, v2;
    };
    const V v[3] = {{-9, -9, 5, 0, 0, -1, 0.25f, 0, 0.25f, 0, 0.75f, 0.5f},
                    {9, -9, 5, 0, 0, -1, 0.25f, 0, 0.25f, 0, 0.75f, 0.5f},
                    {0, 9, 5, 0, 0, -1, 0.25f, 0, 0.25f, 0, 0.75f, 0.5f}};
    const std::uint16_t idx[3] = {0, 1, 2};
    ASSERT_TRUE(dev().DrawIndexedPrimitive(Primitive::TriangleList, Fvf::Xyz | Fvf::Normal | Fvf::Tex3, v, 3,
                                           idx, 3));
    // Lit white times the green texel is (0, 255, 0). At alpha 0.25 over blue 200 that leaves 255
    // * 0.25 = 64 in green and 200 * 0.75 = 150 in blue.
    Image img = Frame();
    // Green texel at a quarter over blue.
    ExpectNear(img.Pixel(512, 384), 0, 64, 150, 3);
    dev().SetTexture(0, nullptr);
    KeepOnFailure(img);
}

// A lit draw with vertex colours makes the material's diffuse follow them; the
// next lit draw without them must get its own material back, fade included.
TEST_F(GfxDevice, LitDrawAfterVertexColouredLineKeepsItsMaterial)
{
    dev().Clear(kClearTarget | kClearZBuffer, Argb(255, 0, 0, 200));
    dev().SetRenderState(RenderState::CullMode, Cull::None);
    // At y = 2 and z = 5 the line lands near row 103, far from the centre pixel checked later, so
    // it can influence the result only through state it leaves behind.
    const VtxColor line[2] = {{-1, 2, 5, Argb(255, 255, 0, 0)}, {1, 2, 5, Argb(255, 255, 0, 0)}};
    ASSERT_TRUE(dev().DrawPrimitive(Primitive::LineList, Fvf::Xyz | Fvf::Diffuse, line, 2));

    dev().SetRenderState(RenderState::Ambient, Argb(255, 255, 255, 255));
    dev().SetRenderState(RenderState::AlphaBlendEnable, 1);
    dev().SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    dev().SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    dev().SetTextureStageState(0, StageState::AlphaArg1, Arg::Diffuse);
    Material mat;
    mat.ambient = {1, 1, 1, 1};
    // If the material still followed the vertex colours, this 0.25 would be lost, and the centre
    // would come out opaque white instead of a quarter of white over the blue.
    mat.diffuse = {0, 0, 0, 0.25f};
    dev().SetMaterial(mat);
    const VtxNormalTex tri[3] = {
        {-9, -9, 5, 0, 0, -1, 0, 0}, {9, -9, 5, 0, 0, -1, 0, 0}, {0, 9, 5, 0, 0, -1, 0, 0}};
    ASSERT_TRUE(dev().DrawPrimitive(Primitive::TriangleList, Fvf::Xyz | Fvf::Normal | Fvf::Tex1, tri, 3));
    Image img = Frame();
    // White at a quarter over blue.
    ExpectNear(img.Pixel(512, 384), 64, 64, 64 + 150, 3);
    KeepOnFailure(img);
}

TEST_F(GfxDevice, AddSignedSecondStageUsesDefaultArguments)
{
    SurfaceDesc desc;
    desc.width = desc.height = 2;
    desc.format = PixelFormat::Rgb565();
    SurfacePtr a = dev().CreateSurface(desc), b = dev().CreateSurface(desc);
    ASSERT_TRUE(a && b);
    // Writes exactly 2 x 2 texels of 16 bits, so it fits only surfaces made from desc above. It
    // does not check Lock, so the surface must not already be locked.
    auto fill = [](Surface& s, std::uint16_t value)
    {
        int pitch = 0;
        auto* p = static_cast<std::uint8_t*>(s.Lock(&pitch));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) std::memcpy(p + y * pitch + x * 2, &value, 2);
        s.Unlock();
    };
    fill(*a, 0x8410);  // mid grey (16, 32, 16): 132, 130, 132
    fill(*b, 0xFFFF);  // white
    dev().Clear(kClearTarget | kClearZBuffer, 0);
    dev().SetTexture(0, a.get());
    dev().SetTexture(1, b.get());
    // The arguments are left alone on purpose: the defaults, Texture and Current, are what this
    // test is about.
    dev().SetTextureStageState(1, StageState::ColorOp, TexOp::AddSigned);
    // Quad supplies a single coordinate set, while stage 1 would by default look for set 1.
    dev().SetTextureStageState(1, StageState::TexCoordIndex, 0);
    Quad(0, 0, 64, 64, 0xFFFFFFFF);
    Image img = Frame();
    // texture + current - 0.5: 255 + 132 - 128 saturates.
    ExpectNear(img.Pixel(10, 10), 255, 255, 255, 2);
    // The surface stays bound while it is rewritten, so the next draw must pick up the new texels
    // and not the white used before.
    fill(*b, 0x0000);  // black: 132 - 128 = 4
    // Covers the same pixels at the same depth without a clear, which works because the default
    // depth test, LessEqual, accepts equal values.
    Quad(0, 0, 64, 64, 0xFFFFFFFF);
    img = Frame();
    ExpectNear(img.Pixel(10, 10), 4, 2, 4, 3);
    dev().SetTexture(0, nullptr);
    dev().SetTexture(1, nullptr);
    KeepOnFailure(img);
}

TEST_F(GfxDevice, SurfacesRefuseBadDescriptionsAndChainMipLevels)
{
    SurfaceDesc desc;
    desc.width = 0;
    desc.height = 4;
    desc.format = PixelFormat::Rgb565();
    EXPECT_FALSE(dev().CreateSurface(desc));
    // The width is repaired before the bit count is spoiled, so the refusal can only come from the
    // format.
    desc.width = 4;
    desc.format.bitCount = 24;
    EXPECT_FALSE(dev().CreateSurface(desc));
    desc.format = PixelFormat::Argb4444();
    desc.width = 8;
    desc.height = 3;
    desc.caps |= Caps::Mipmap;
    // Sizes halve, rounding down but not below 1: 8x3, 4x1, 2x1, 1x1. A fifth level would have
    // nothing left to halve.
    desc.mipCount = 5;  // 8x3 has 4 levels
    EXPECT_FALSE(dev().CreateSurface(desc));
    desc.mipCount = 4;
    SurfacePtr s = dev().CreateSurface(desc);
    ASSERT_TRUE(s);
    const int sizes[4][2] = {{8, 3}, {4, 1}, {2, 1}, {1, 1}};
    // Walks the chain from the top surface, which s keeps alive; the last level must answer null.
    Surface* level = s.get();
    for (const auto& sz : sizes)
    {
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->GetSurfaceDesc().width, sz[0]);
        EXPECT_EQ(level->GetSurfaceDesc().height, sz[1]);
        level = level->GetAttachedSurface();
    }
    EXPECT_EQ(level, nullptr);
    s->AddRef();
    // Release returns the count that remains, so 1 means that s is the sole holder again.
    EXPECT_EQ(s->Release(), 1);

    Surface* rt = dev().GetRenderTarget();
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->GetSurfaceDesc().width, 1024);
    EXPECT_EQ(rt->GetSurfaceDesc().height, 768);
    EXPECT_EQ(rt->Factory(), &dev());
    {
        // The device outlives this test and SetUp does not touch this switch, so the guard turns
        // it off again when the block ends.
        dev().SetRenderTargetFailure(true);
        hbtest::OnExit undo([] { dev().SetRenderTargetFailure(false); });
        EXPECT_EQ(dev().GetRenderTarget(), nullptr);
    }
    {
        dev().SetFactoryFailure(true);
        hbtest::OnExit undo([] { dev().SetFactoryFailure(false); });
        EXPECT_EQ(rt->Factory(), nullptr);
    }

    // Locking the frame surface reads the frame back as ARGB words.
    dev().Clear(kClearTarget, Argb(255, 1, 2, 3));
    int pitch = 0;
    auto* words = static_cast<const std::uint32_t*>(rt->Lock(&pitch));
    ASSERT_NE(words, nullptr);
    // 1024 pixels of 4 bytes.
    EXPECT_EQ(pitch, 4096);
    // The mask drops alpha, leaving red in the high byte: 1, 2, 3 reads as 0x010203.
    EXPECT_EQ(words[5] & 0xFFFFFF, 0x010203u);
    rt->Unlock();

    float fx = 0, fy = 0;  // hidden 1024 x 768 window: no borders
    EXPECT_TRUE(dev().WindowToFrame(10, 20, fx, fy));
    EXPECT_FLOAT_EQ(fx, 10);
    EXPECT_FLOAT_EQ(fy, 20);
    EXPECT_FALSE(dev().WindowToFrame(-1, 20, fx, fy));
}

TEST_F(GfxDevice, DrawsRefuseBadInput)
{
    const VtxColor v[2] = {{0, 0, 1, 0}, {1, 1, 1, 0}};
    // Index 2 is one past the end of a two-vertex array.
    const std::uint16_t bad[2] = {0, 2};
    EXPECT_FALSE(dev().DrawIndexedPrimitive(Primitive::LineList, Fvf::Xyz | Fvf::Diffuse, v, 2, bad, 2));
    // The indices are all in range here; the count is what is wrong, since a line list needs two
    // per line.
    const std::uint16_t odd[3] = {0, 1, 0};
    EXPECT_FALSE(dev().DrawIndexedPrimitive(Primitive::LineList, Fvf::Xyz | Fvf::Diffuse, v, 2, odd, 3));
    EXPECT_FALSE(dev().DrawPrimitive(Primitive::LineList, Fvf::Xyz | Fvf::XyzRhw, v, 2));
    EXPECT_FALSE(dev().DrawPrimitive(Primitive::LineList, Fvf::Xyz | Fvf::Diffuse, nullptr, 2));
    // The same vertices and format with nothing spoiled must draw, which shows that the refusals
    // above come from the bad argument and not from the setup.
    EXPECT_TRUE(dev().DrawPrimitive(Primitive::LineList, Fvf::Xyz | Fvf::Diffuse, v, 2));
    // The sums are position 12 (16 with rhw), normal 12, colour 4 and 8 for each coordinate set.
    // For example, Xyz | Normal | Tex3 is 12 + 12 + 24 = 48.
    EXPECT_EQ(FvfStride(Fvf::Xyz | Fvf::Normal | Fvf::Tex1), 32u);
    EXPECT_EQ(FvfStride(Fvf::Xyz | Fvf::Normal | Fvf::Tex3), 48u);
    EXPECT_EQ(FvfStride(Fvf::Xyz | Fvf::Diffuse | Fvf::Tex1), 24u);
    EXPECT_EQ(FvfStride(Fvf::Xyz | Fvf::Diffuse), 16u);
    EXPECT_EQ(FvfStride(Fvf::XyzRhw | Fvf::Diffuse | Fvf::Tex1), 28u);
}

TEST_F(GfxDevice, SphereVisibilityAgainstTheFrustum)
{
    // World and view are the identity from SetUp, so these are eye-space positions. At z = 10 the
    // frustum reaches only about 7.3 to either side, so x = 100 is well outside even with radius
    // 1; near and far lie at 1 and 100.
    const Vec3 centres[4] = {{0, 0, 10}, {0, 0, -10}, {100, 0, 10}, {0, 0, 200}};
    const float radii[4] = {1, 1, 1, 1};
    std::uint32_t out[4] = {};
    dev().ComputeSphereVisibility(centres, radii, 4, out);
    EXPECT_EQ(out[0] & kSphereOutsideAny, 0u);
    // Only the expected plane's bit is tested for the outside spheres, since one sphere can lie
    // outside several planes: a centre behind the eye is on the outer side of the side planes as
    // well.
    EXPECT_NE(out[1] & (kSphereOutsideBase << 4), 0u);  // behind the near plane
    EXPECT_NE(out[2] & (kSphereOutsideBase << 1), 0u);  // right of the right plane
    EXPECT_NE(out[3] & (kSphereOutsideBase << 5), 0u);  // past the far plane
}

}  // namespace
