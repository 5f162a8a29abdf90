// Headless scenes through the kit: the engine's life cycle, a camera in a
// world, textures with masks, fog, depth, blending, lighting, lines and text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "bmp_writer.h"
#include "platform/gfx/device.h"
#include "platform/kit/draw/camera.h"
#include "platform/kit/draw/charset.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/draw/im3d.h"
#include "platform/kit/draw/render.h"
#include "platform/kit/frame.h"
#include "platform/kit/texture.h"
#include "platform/kit/world.h"
#include "support/test_env.h"

namespace
{
using kittest::Bmp24;
using kittest::Rgb;

// The device reads this as raw memory, so the field order and packing must match the format flags
// DrawQuad passes: position, normal, one texture coordinate pair.
struct Vtx
{
    float x, y, z, nx, ny, nz, u, v;
};

// A model for the tests: draws what its function draws, placed by its frame.
class TestClump : public kit::Clump
{
public:
    explicit TestClump(std::function<void(gfx::Device&)> draw) : draw_(std::move(draw)) {}
    bool RenderSelf(gfx::Device& d) override
    {
        // The world transform is set before every draw, so the draw functions give their vertices
        // relative to the clump's frame and never inherit the placement of the clump drawn before.
        d.SetTransform(gfx::Transform::World, kit::ToMatrix4(kit::FrameGetLTM(GetFrame())));
        draw_(d);
        return true;
    }

private:
    // The tests' lambdas capture locals by reference, so a clump must not be rendered after the
    // locals of its test are gone.
    std::function<void(gfx::Device&)> draw_;
};

// A quad facing +Z centred at (cx, cy, z) with half size h, normals +Z, uv 0..1 from the top left.
void DrawQuad(gfx::Device& d, float cx, float cy, float z, float h)
{
    const Vtx v[4] = {{cx - h, cy + h, z, 0, 0, 1, 0, 0},
                      {cx + h, cy + h, z, 0, 0, 1, 1, 0},
                      {cx + h, cy - h, z, 0, 0, 1, 1, 1},
                      {cx - h, cy - h, z, 0, 0, 1, 0, 1}};
    // Two triangles share the diagonal from top left to bottom right. An ASSERT here only leaves
    // DrawQuad, not the calling test, but the failure is still recorded.
    const std::uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(d.DrawIndexedPrimitive(gfx::Primitive::TriangleList,
                                       gfx::Fvf::Xyz | gfx::Fvf::Normal | gfx::Fvf::Tex1, v, 4, idx, 6));
}

// Screen position of a camera-space point for the view window (0.7, 0.525) at yaw 0.
int ScreenX(float x, float z)
{
    // Dividing by -z projects the point, dividing by 0.7 scales the window's half width to 1, and
    // 512 is both the centre and half the screen width. For example x = 2.5 at z = -5 gives 512 +
    // 0.5 / 0.7 x 512, rounded to 878. z must be negative, in front of the camera.
    return static_cast<int>(std::lround(512 + x / -z / 0.7f * 512));
}
int ScreenY(float y, float z)
{
    // Screen rows count downwards, hence the minus. 384 / 0.525 equals 512 / 0.7, so pixels are
    // square and a square quad stays square.
    return static_cast<int>(std::lround(384 - y / -z / 0.525f * 384));
}

class KitScene : public testing::Test
{
protected:
    // Brings the engine up in the one order it takes: init, plugins, open, video mode, start. A
    // failed ASSERT here skips the test body, but gtest still runs TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(kit::EngineInit());
        // Plugins go in between init and open; LifeCycleOrderIsEnforced checks that attaching is
        // refused once the engine runs.
        for (std::uint32_t id : {0x10Cu, 0x501u, 0x102u, 0x11Du, 0x108u, 0x11Eu, 0x116u, 0x112u, 0x11Fu})
            ASSERT_TRUE(kit::AttachPlugin(id));
        ASSERT_TRUE(kit::EngineOpen());
        // The 1024 x 768 mode must agree with the rasters created below and with the constants in
        // ScreenX and ScreenY.
        ASSERT_EQ(kit::NumVideoModes(), 1);
        kit::VideoMode mode;
        ASSERT_TRUE(kit::GetVideoModeInfo(0, mode));
        EXPECT_EQ(mode.width, 1024);
        EXPECT_EQ(mode.height, 768);
        EXPECT_TRUE(mode.flags & kit::kVideoModeExclusive);
        ASSERT_TRUE(kit::SetVideoMode(0));
        ASSERT_TRUE(kit::EngineStart());
        ASSERT_NE(kit::GetDevice(), nullptr);

        kit::BBox box;
        kit::BBoxInit(box, {0, 0, 0});
        kit::BBoxAdd(box, {3000, 3000, 3000});
        world_ = kit::WorldCreate(box);
        camera_ = kit::CameraCreate();
        cameraFrame_ = kit::FrameCreate();
        // Yaw 0: right (-1,0,0), up (0,1,0), at (0,0,-1).
        kit::Matrix* m = kit::FrameGetMatrix(cameraFrame_);
        // The frame's right vector points to the left of the screen: with right = (-1,0,0), world
        // +X appears on the right, which the pixel ray test confirms.
        m->right = {-1, 0, 0};
        m->up = {0, 1, 0};
        m->at = {0, 0, -1};
        m->pos = {0, 0, 0};
        // The matrix was written through a pointer, behind the frame's back, so the frame has to
        // be told before its world matrix is used.
        kit::FrameUpdate(cameraFrame_);
        kit::CameraSetFrame(camera_, cameraFrame_);
        raster_ = kit::RasterCreate(1024, 768, kit::RasterType::Camera);
        zRaster_ = kit::RasterCreate(1024, 768, kit::RasterType::ZBuffer);
        kit::CameraSetRaster(camera_, raster_);
        kit::CameraSetZRaster(camera_, zRaster_);
        // Half the width and height seen at distance 1. The ratio 0.7 : 0.525 is 4 : 3, the same
        // as the raster's.
        kit::CameraSetViewWindow(camera_, {0.7f, 0.525f});
        kit::CameraSetNearClip(camera_, 1.0f);
        kit::CameraSetFarClip(camera_, 100.0f);
        // Linear fog runs from here to the far clip at 100, so the quads at depths 4 to 8 keep
        // their own colours and only the backdrop is fogged.
        kit::CameraSetFogDistance(camera_, 50.0f);
        ASSERT_TRUE(kit::WorldAddCamera(world_, camera_));
    }

    // Undoes SetUp from the outside in: the camera leaves the world before either is destroyed,
    // the rasters go after the camera that refers to them, and the engine stops, closes and
    // terminates last.
    void TearDown() override
    {
        kit::WorldRemoveCamera(world_, camera_);
        kit::WorldDestroy(world_);
        kit::CameraDestroy(camera_);
        kit::FrameDestroy(cameraFrame_);
        kit::RasterDestroy(raster_);
        kit::RasterDestroy(zRaster_);
        kit::EngineStop();
        kit::EngineClose();
        kit::EngineTerm();
    }

    gfx::Image Frame()
    {
        gfx::Image img;
        // EXPECT, not ASSERT, because gtest's fatal assertions can only be used in functions that
        // return void.
        EXPECT_TRUE(kit::GetDevice()->ReadBack(img));
        return img;
    }
    // Call it at the end of a test, after the pixel checks, since it looks at whether the test has
    // failed so far. A passing test writes a frame only when HB_KEEP_FRAMES is set, whatever its
    // value.
    void KeepOnFailure(const gfx::Image& img)
    {
        if (!HasFailure() && !std::getenv("HB_KEEP_FRAMES")) return;
        const char* bin = std::getenv("HB_BINARY_DIR");
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::filesystem::path file = std::filesystem::path(bin ? bin : ".") / ("kit_" + name + ".png");
        kit::WritePng(file, img);
        if (HasFailure()) ADD_FAILURE() << "frame written to " << file;
    }
    static void ExpectRgb(const gfx::Image& img, int x, int y, int r, int g, int b, int tol, const char* what)
    {
        // Alpha, the fourth byte, is not compared. The tolerance applies to each channel on its
        // own.
        const std::uint8_t* p = img.Pixel(x, y);
        EXPECT_NEAR(p[0], r, tol) << what << " at " << x << "," << y;
        EXPECT_NEAR(p[1], g, tol) << what << " at " << x << "," << y;
        EXPECT_NEAR(p[2], b, tol) << what << " at " << x << "," << y;
    }

    // Null until SetUp fills them, so that TearDown after an early failure does not read
    // uninitialised pointers.
    kit::World* world_ = nullptr;
    kit::Camera* camera_ = nullptr;
    kit::Frame* cameraFrame_ = nullptr;
    kit::Raster* raster_ = nullptr;
    kit::Raster* zRaster_ = nullptr;
};

TEST_F(KitScene, LifeCycleOrderIsEnforced)
{
    EXPECT_FALSE(kit::EngineInit());   // already running
    EXPECT_FALSE(kit::EngineStart());  // already started
    EXPECT_FALSE(kit::AttachPlugin(0x10C));
    EXPECT_TRUE(kit::EngineStarted());
    kit::SetResourceArenaSize(4 << 20);
    EXPECT_EQ(kit::ResourceArenaSize(), 4u << 20);
    void* p = kit::Malloc(16);
    EXPECT_NE(p, nullptr);
    kit::Free(p);
    // One update at a time; an update needs a frame.
    ASSERT_TRUE(kit::CameraBeginUpdate(camera_));
    EXPECT_FALSE(kit::CameraBeginUpdate(camera_));
    kit::CameraEndUpdate(camera_);
    // The refused second begin leaves the first update open, so it is ended once before this
    // camera is tried. The bare camera has a raster but no frame, and its refusal cannot be blamed
    // on an update still running.
    kit::Camera* bare = kit::CameraCreate();
    kit::CameraSetRaster(bare, raster_);
    EXPECT_FALSE(kit::CameraBeginUpdate(bare));
    kit::CameraDestroy(bare);
}

TEST_F(KitScene, TexturedFoggedDepthTestedBlendedLitScene)
{
    hbtest::TempWorkDir dir;
    // A 4 x 4 blue texture; its mask makes texel (0,0) transparent and (1,0) half transparent.
    std::vector<Rgb> blue(16, Rgb{0, 0, 255});
    std::vector<Rgb> mask(16, Rgb{255, 255, 255});
    mask[0] = {0, 0, 0};
    mask[1] = {128, 128, 128};
    dir.Write("Textures/Tiles.bmp", Bmp24(4, 4, blue));
    dir.Write("Textures/TilesMask.bmp", Bmp24(4, 4, mask));
    // The files were written under "Textures/" with a capital and a forward slash. The lookup must
    // bridge both differences and also find the name without its extension.
    kit::ImageSetPath("textures\\");
    kit::Texture* tex = kit::TextureRead("Tiles", "TilesMask");
    ASSERT_NE(tex, nullptr);

    gfx::Device& d = *kit::GetDevice();
    const std::uint32_t fog = gfx::Argb(255, 180, 170, 160);
    // Far backdrop (almost at the far plane, fully fogged), unlit black.
    TestClump backdrop(
        [&](gfx::Device& dev)
        {
            dev.SetRenderState(gfx::RenderState::Lighting, 0);
            dev.SetTexture(0, nullptr);
            dev.SetTextureStageState(0, gfx::StageState::ColorOp, gfx::TexOp::SelectArg1);
            dev.SetTextureStageState(0, gfx::StageState::ColorArg1, gfx::Arg::TFactor);
            // The stage passes on just this constant black, so whatever colour the backdrop shows
            // comes from fog. At depth 99.5 the fog share is (99.5 - 50) / 50 = 0.99, giving about
            // (178, 168, 158), within the tolerance of 5.
            dev.SetRenderState(gfx::RenderState::TextureFactor, 0xFF000000);
            DrawQuad(dev, 0, 0, -99.5f, 200);
            // Stage states outlive the clump, so the usual texture-times-colour setup is put back
            // for the clumps drawn after this one.
            dev.SetTextureStageState(0, gfx::StageState::ColorOp, gfx::TexOp::Modulate);
            dev.SetTextureStageState(0, gfx::StageState::ColorArg1, gfx::Arg::Texture);
        });
    // Depth: a green quad near, then a bigger red one behind it drawn later.
    TestClump pair(
        [&](gfx::Device& dev)
        {
            dev.SetRenderState(gfx::RenderState::Lighting, 1);
            gfx::Material m;
            // With no diffuse the quads glow in their emissive colour, so the depth check does not
            // depend on the lights.
            m.diffuse = {0, 0, 0, 1};
            m.emissive = {0, 1, 0, 1};
            dev.SetMaterial(m);
            DrawQuad(dev, -2.5f, 0, -4, 0.4f);
            m.emissive = {1, 0, 0, 1};
            dev.SetMaterial(m);
            // Both quads are centred on the same pixel, as -2.5 / 4 = -5 / 8. Their half sizes on
            // screen are 0.4 / 4 and 1 / 8, about 73 and 91 pixels, which leaves a red ring around
            // the green.
            DrawQuad(dev, -5, 0, -8, 1.0f);
        });
    // Lit: diffuse (0.5, 0.25, 0) under a white light straight on, ambient 0.25.
    TestClump lit(
        [&](gfx::Device& dev)
        {
            dev.SetRenderState(gfx::RenderState::Lighting, 1);
            gfx::Material m;
            m.diffuse = {0.5f, 0.25f, 0, 1};
            m.ambient = {1, 1, 1, 1};
            dev.SetMaterial(m);
            DrawQuad(dev, 2.5f, 0, -5, 0.5f);
        });
    // Textured, masked and blended, unlit.
    TestClump textured(
        [&](gfx::Device& dev)
        {
            dev.SetRenderState(gfx::RenderState::Lighting, 0);
            // Turns blending on for this quad alone; it is switched off again below because the
            // state would carry over to later draws.
            kit::SetRenderState(kit::State::VertexAlphaEnable, 1);
            dev.SetTexture(0, kit::TextureSurface(tex));
            DrawQuad(dev, 0, 0, -5, 1);
            dev.SetTexture(0, nullptr);
            kit::SetRenderState(kit::State::VertexAlphaEnable, 0);
        });
    kit::Frame* frames[4];
    // The order matters when they are added to the world: the expected colours need the backdrop
    // drawn before the blended quad, and the near green quad is drawn before the far red one
    // inside pair.
    TestClump* clumps[4] = {&backdrop, &pair, &lit, &textured};
    for (int i = 0; i < 4; ++i)
    {
        frames[i] = kit::FrameCreate();
        clumps[i]->SetFrame(frames[i]);
        ASSERT_TRUE(kit::WorldAddClump(world_, clumps[i]));
    }
    kit::Light* ambient = kit::LightCreate(kit::LightType::Ambient);
    kit::LightSetColor(ambient, {0.25f, 0.25f, 0.25f, 1});
    kit::Light* sun = kit::LightCreate(kit::LightType::Directional);
    kit::Frame* sunFrame = kit::FrameCreate();
    kit::FrameRotate(sunFrame, {0, 1, 0}, 180,
                     kit::Combine::Replace);  // at = (0,0,-1): shining away from the camera
    kit::LightSetFrame(sun, sunFrame);
    kit::WorldAddLight(world_, ambient);
    kit::WorldAddLight(world_, sun);

    ASSERT_TRUE(kit::SetRenderState(kit::State::FogEnable, 1));
    ASSERT_TRUE(kit::SetRenderState(kit::State::FogType, static_cast<std::uintptr_t>(kit::FogType::Linear)));
    ASSERT_TRUE(kit::SetRenderState(kit::State::FogColor, fog));
    ASSERT_TRUE(kit::SetRenderState(kit::State::ZTestEnable, 1));
    // With culling off, the result does not depend on the winding of DrawQuad's triangles.
    d.SetRenderState(gfx::RenderState::CullMode, gfx::Cull::None);
    // The clear colour matches none of the colours expected below, so a spot where nothing was
    // drawn fails its check.
    ASSERT_TRUE(kit::CameraClear(camera_, kit::RGBA{20, 30, 40, 255}, kit::kClearImage | kit::kClearZ));
    ASSERT_TRUE(kit::CameraBeginUpdate(camera_));
    kit::WorldRender(world_);
    kit::CameraEndUpdate(camera_);
    // The pixels are read before the raster is shown, so the checks do not rely on what the buffer
    // holds afterwards.
    const gfx::Image img = Frame();
    kit::CameraShowRaster(camera_);

    // The far plane shows the fog colour.
    ExpectRgb(img, 512, 40, 180, 170, 160, 5, "fog at the far plane");
    // Texture: texel (0,0) is transparent (fogged backdrop shows), (1,0) half blue, (3,3) blue.
    const int x0 = ScreenX(-1, -5), y0 = ScreenY(1, -5), texel = (ScreenX(1, -5) - x0) / 4;
    // The quad's left and top edges fall at 366 and 238 and a texel is 73 pixels wide, so this
    // probes (402, 274). Probing texel centres keeps clear of the edges between texels.
    ExpectRgb(img, x0 + texel / 2, y0 + texel / 2, 180, 170, 160, 6, "masked texel");
    // Alpha is 128 / 255, about 0.5: half of the fog colour gives (90, 85, 80), and half of full
    // blue adds 127 to the last channel.
    ExpectRgb(img, x0 + texel + texel / 2, y0 + texel / 2, 90, 85, 207, 6, "half-masked texel");
    ExpectRgb(img, x0 + 3 * texel + texel / 2, y0 + 3 * texel + texel / 2, 0, 0, 255, 2, "opaque texel");
    // Depth: the near green quad covers the far red one drawn after it.
    const int px = ScreenX(-2.5f, -4);
    ExpectRgb(img, px, 384, 0, 255, 0, 2, "nearer quad");
    // 82 pixels below the centre lies between the two half sizes, 73 and 91, so only the red quad
    // covers it.
    ExpectRgb(img, px, 384 + 82, 255, 0, 0, 2, "farther quad around it");
    // Lit: material diffuse x light + ambient: (0.75, 0.5, 0.25); it lies at world +X, so right of centre.
    ExpectRgb(img, ScreenX(2.5f, -5), 384, 191, 128, 64, 3, "lit quad");
    EXPECT_GT(ScreenX(2.5f, -5), 512);
    KeepOnFailure(img);

    // The clumps live on the stack while the world lasts until TearDown, so they must leave the
    // world before this function returns.
    for (int i = 0; i < 4; ++i)
    {
        kit::WorldRemoveClump(world_, clumps[i]);
        kit::FrameDestroy(frames[i]);
    }
    kit::LightDestroy(ambient);
    kit::LightDestroy(sun);
    kit::FrameDestroy(sunFrame);
    EXPECT_EQ(kit::TextureDestroy(tex), 0);
    kit::ImageSetPath("");
}

TEST_F(KitScene, CameraAtYawZeroLooksDownMinusZWithWorldXToTheRight)
{
    const kit::Line ray = kit::CameraPixelRay(camera_, 512, 384);
    EXPECT_NEAR(ray.start.z, -1.0f, 1e-5f);
    EXPECT_NEAR(ray.end.z, -100.0f, 1e-4f);
    EXPECT_NEAR(ray.end.x, 0.0f, 1e-4f);
    // Pixel coordinates name edges here: x = 1024 is one past the last column and lands exactly on
    // the window's border. The ray starts on the near plane at distance 1, so its start equals the
    // view window itself.
    const kit::Line right = kit::CameraPixelRay(camera_, 1024, 0);
    EXPECT_NEAR(right.start.x, 0.7f, 1e-5f);  // right edge at world +X
    EXPECT_NEAR(right.start.y, 0.525f, 1e-5f);

    // A red line from the immediate 3D path across world +X and a text line at the top left.
    ASSERT_TRUE(kit::CameraClear(camera_, kit::RGBA{0, 0, 0, 255}, kit::kClearImage | kit::kClearZ));
    ASSERT_TRUE(kit::CameraBeginUpdate(camera_));
    const kit::Im3DVertex v[2] = {{{0.5f, 0, -5}, {255, 0, 0, 255}}, {{3, 0, -5}, {255, 0, 0, 255}}};
    ASSERT_TRUE(kit::Im3DTransform(v, 2, nullptr));
    EXPECT_TRUE(kit::Im3DRenderLine(0, 1));
    // Only vertices 0 and 1 were handed to Im3DTransform, so index 2 must be refused.
    EXPECT_FALSE(kit::Im3DRenderLine(0, 2));
    kit::Im3DEnd();
    kit::Charset* cs = kit::CharsetCreate({255, 255, 0, 255}, {0, 0, 0, 0});
    int cw = 0, ch = 0;
    kit::CharsetGetDesc(cs, cw, ch);
    EXPECT_EQ(cw, 8);
    EXPECT_TRUE(kit::CharsetPrint(cs, "H\x01", 16, 16));
    kit::CameraEndUpdate(camera_);
    const gfx::Image img = Frame();
    int reds = 0;
    // y = 0 falls on the border between rows 383 and 384, so either may hold the line. It should
    // run from about x = 585 to 951, some 366 pixels. The right half can add 511 at most, so one
    // red pixel on the left, at -1000, already fails the check.
    for (int x = 0; x < 1024; ++x)
        if (img.Pixel(x, 384)[0] > 200 || img.Pixel(x, 383)[0] > 200) reds += x > 512 ? 1 : -1000;
    EXPECT_GT(reds, 200) << "line on the right half only";
    // "H": column 0 lit on every row, column 2 lit only on the bar row 3.
    const unsigned char* glyph = kit::CharsetGlyph('H');
    for (int row = 0; row < 7; ++row)
    {
        // A glyph row holds five columns with the leftmost in bit 4, so column c is bit 4 - c. The
        // yellow text lights red and green alike, so either channel can be tested.
        const bool left = (glyph[row] >> 4) & 1, mid = (glyph[row] >> 2) & 1;
        EXPECT_EQ(img.Pixel(16, 16 + row)[0] > 128, left) << row;
        EXPECT_EQ(img.Pixel(18, 16 + row)[1] > 128, mid) << row;
    }
    EXPECT_EQ(img.Pixel(16, 16 + 7)[0], 0);  // background row is transparent
    // An unknown character prints as '?' in the next cell ('?' is not
    // symmetric, so a mirrored cell shows too).
    EXPECT_EQ(kit::CharsetGlyph('\x01'), kit::CharsetGlyph('?'));
    const unsigned char* question = kit::CharsetGlyph('?');
    // The cell is 8 pixels wide, so the second character starts at 16 + 8 = 24.
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
            EXPECT_EQ(img.Pixel(24 + col, 16 + row)[0] > 128, ((question[row] >> (4 - col)) & 1) != 0)
                << row << "," << col;
    kit::CharsetDestroy(cs);
    KeepOnFailure(img);
}

// A hostile text can hold any byte: only 32..126 have glyphs of their own,
// everything else (control bytes, DEL, the upper half) is '?'.
TEST(KitCharset, EveryByteHasAGlyph)
{
    const unsigned char* question = kit::CharsetGlyph('?');
    for (int code = 0; code < 256; ++code)
    {
        // Where char is signed, codes from 128 up arrive as negative values, so the lookup must
        // not use them directly as an index.
        const char c = static_cast<char>(code);
        const bool own = code >= 32 && code <= 126;
        // This compares addresses, not glyph shapes: codes without a glyph must return the very
        // pointer that '?' has.
        EXPECT_EQ(kit::CharsetGlyph(c) != question, own && c != '?') << code;
    }
    const unsigned char* space = kit::CharsetGlyph(' ');
    for (int row = 0; row < 7; ++row) EXPECT_EQ(space[row], 0) << row;
    // The glyphs lie in one run in code order, seven bytes each: '~' is 126 and space 32, so they
    // are 94 glyphs apart.
    EXPECT_EQ(kit::CharsetGlyph('~') - kit::CharsetGlyph(' '), 94 * 7);
}

TEST_F(KitScene, SubRasterClearsOnlyItsRectangle)
{
    // Created empty; RasterSubRaster gives it its position and size.
    kit::Raster* sub = kit::RasterCreate(0, 0, kit::RasterType::Camera);
    ASSERT_TRUE(kit::RasterSubRaster(sub, raster_, 100, 50, 2000, 100));  // clipped to the parent
    // From x = 100 only 1024 - 100 = 924 columns are left in the parent. The height fits and
    // covers rows 50 to 149.
    EXPECT_EQ(kit::RasterWidth(sub), 924);
    EXPECT_EQ(kit::RasterHeight(sub), 100);
    ASSERT_TRUE(kit::CameraClear(camera_, kit::RGBA{0, 0, 0, 255}, kit::kClearImage));
    kit::CameraSetRaster(camera_, sub);
    ASSERT_TRUE(kit::CameraClear(camera_, kit::RGBA{0, 200, 0, 255}, kit::kClearImage));
    // The camera gets its full raster back before the sub-raster is destroyed, so it is not left
    // pointing at it.
    kit::CameraSetRaster(camera_, raster_);
    const gfx::Image img = Frame();
    // Two opposite corners just inside the rectangle, then one pixel just left of it and one just
    // below.
    EXPECT_EQ(img.Pixel(100, 50)[1], 200);
    EXPECT_EQ(img.Pixel(1023, 149)[1], 200);
    EXPECT_EQ(img.Pixel(99, 50)[1], 0);
    EXPECT_EQ(img.Pixel(100, 150)[1], 0);
    kit::RasterDestroy(sub);
    KeepOnFailure(img);
}

TEST(KitTexture, SharedByNameWithReferenceCounts)
{
    hbtest::TempWorkDir dir;
    dir.Write("a.bmp", Bmp24(2, 1, {{10, 20, 30}, {40, 50, 60}}));
    // Grey level 60 is the plain mean of 30, 60 and 90; the usual luma weights would give about
    // 54.
    dir.Write("m.bmp", Bmp24(2, 1, {{0, 0, 0}, {30, 60, 90}}));
    dir.Write("small.bmp", Bmp24(1, 1, {{0, 0, 0}}));
    dir.Write("big.bmp", Bmp24(3, 1, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
    // Counted relative to the start, so textures held elsewhere do not matter. The final check
    // also catches entries left behind by the failed reads.
    const int before = kit::TextureCount();
    kit::Texture* a = kit::TextureRead("a");
    kit::Texture* again = kit::TextureRead("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, again);
    EXPECT_EQ(kit::TextureRefCount(a), 2);
    kit::Texture* masked = kit::TextureRead("a", "m");
    ASSERT_NE(masked, nullptr);
    // The mask is part of a texture's identity, so the masked read must not return or alter the
    // shared plain one.
    EXPECT_NE(masked, a);
    EXPECT_EQ(kit::TextureImage(masked).Pixel(0, 0)[3], 0);
    EXPECT_EQ(kit::TextureImage(masked).Pixel(1, 0)[3], 60);  // grey level of the mask
    EXPECT_EQ(kit::TextureImage(a).Pixel(1, 0)[3], 255);
    EXPECT_EQ(kit::TextureRead("a", "small"), nullptr);  // mask of another size
    EXPECT_EQ(kit::TextureRead("a", "big"), nullptr);
    EXPECT_EQ(kit::TextureRead("a", "none"), nullptr);
    EXPECT_EQ(kit::TextureRead("none"), nullptr);
    EXPECT_EQ(kit::TextureSurface(a), nullptr);  // no device: pixels only
    // TextureDestroy returns the references still left. The two reads of "a" need two calls, and
    // only the second frees it.
    EXPECT_EQ(kit::TextureDestroy(again), 1);
    EXPECT_EQ(kit::TextureDestroy(a), 0);
    EXPECT_EQ(kit::TextureDestroy(masked), 0);
    EXPECT_EQ(kit::TextureCount(), before);
}

// Cameras belong to the drawing side; a world going away still lets them go.
TEST(KitWorld, CamerasForgetAWorldDestroyedUnderThem)
{
    kit::World* world = kit::WorldCreate(kit::BBox{});
    kit::World* other = kit::WorldCreate(kit::BBox{});
    kit::Camera* camera = kit::CameraCreate();
    kit::Camera* moved = kit::CameraCreate();
    ASSERT_TRUE(kit::WorldAddCamera(world, camera));
    ASSERT_TRUE(kit::WorldAddCamera(world, moved));
    ASSERT_TRUE(kit::WorldAddCamera(other, moved));  // leaves the first world
    EXPECT_EQ(kit::CameraGetWorld(camera), world);
    // Only the cameras still in this world may be cleared; moved now belongs to the other world
    // and must keep that link.
    kit::WorldDestroy(world);
    EXPECT_EQ(kit::CameraGetWorld(camera), nullptr);
    EXPECT_EQ(kit::CameraGetWorld(moved), other);
    kit::WorldDestroy(other);
    EXPECT_EQ(kit::CameraGetWorld(moved), nullptr);
    kit::CameraDestroy(camera);
    kit::CameraDestroy(moved);
}

}  // namespace
