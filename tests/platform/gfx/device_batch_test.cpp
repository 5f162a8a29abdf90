// Draws are gathered: draws that share states go to GL as one, a screen-space
// draw joins an earlier batch only when it touches nothing drawn after that
// batch, a 3D draw only past solid 3D batches when it is solid itself, and
// whatever else reaches the frame or a texture sends the gathered draws first. Every scene is drawn gathered
// and again with each draw sent on its own, and the two frames must agree pixel for pixel.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/device.h"

namespace
{
using namespace gfx;
using RS = RenderState;

struct VtxRhw
{
    float x, y, z, rhw;
    std::uint32_t color;
    float u, v;
};
struct VtxColor
{
    float x, y, z;
    std::uint32_t color;
};
struct VtxLit
{
    float x, y, z, nx, ny, nz;
    std::uint32_t color;
};

class GfxBatch : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        device_ = Device::Create(DeviceOptions{}, &error).release();
        ASSERT_NE(device_, nullptr) << error;
        for (int i = 0; i < 3; ++i)
        {
            SurfaceDesc desc;
            desc.width = desc.height = 8;
            desc.format = PixelFormat::Argb4444();
            textures_[i] = device_->CreateSurface(desc).release();
            Fill(*textures_[i], i);
        }
    }
    static void TearDownTestSuite()
    {
        for (Surface*& t : textures_)
        {
            if (t) t->Release();
            t = nullptr;
        }
        delete device_;
        device_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(device_, nullptr);
        Start();
    }
    void TearDown() override { dev().SetBatching(true); }

    static Device& dev() { return *device_; }

    // Texture `i`: its own colour, alpha stepping across the columns.
    static void Fill(Surface& s, int i, std::uint16_t colour = 0)
    {
        static const std::uint16_t kColours[3] = {0xF00, 0x0F0, 0x00F};
        int pitch = 0;
        auto* p = static_cast<std::uint16_t*>(s.Lock(&pitch));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                p[y * pitch / 2 + x] =
                    static_cast<std::uint16_t>((8 + x) << 12 | (colour ? colour : kColours[i]) | y);
        s.Unlock();
    }

    static void Start()
    {
        dev().ResetStates();
        for (int s = 0; s < Device::kMaxStages; ++s) dev().SetTexture(s, nullptr);
        dev().SetViewport(Viewport{});
        dev().SetClipRect(FrameRect{0, 0, dev().Width(), dev().Height()});
        dev().SetTransform(Transform::World, Matrix4{});
        dev().SetTransform(Transform::View, Matrix4{});
        dev().SetTransform(Transform::Projection, Matrix4{});
        dev().Clear(kClearTarget | kClearZBuffer, Argb(255, 40, 40, 40));
    }

    // A blended quad of texture `t` (-1: none) as the 2D helpers draw one:
    // states set, the quad, states put back.
    static void Quad(float x, float y, float w, float h, int t, std::uint32_t colour = 0xFFFFFFFF)
    {
        const std::uint32_t blend = dev().GetRenderState(RS::AlphaBlendEnable);
        dev().SetRenderState(RS::AlphaBlendEnable, 1);
        dev().SetRenderState(RS::SrcBlend, Blend::SrcAlpha);
        dev().SetRenderState(RS::DestBlend, Blend::InvSrcAlpha);
        dev().SetTexture(0, t >= 0 ? textures_[t] : nullptr);
        const VtxRhw v[4] = {{x, y, 0.5f, 2, colour, 0, 0},
                             {x + w, y, 0.5f, 2, colour, 1, 0},
                             {x, y + h, 0.5f, 2, colour, 0, 1},
                             {x + w, y + h, 0.5f, 2, colour, 1, 1}};
        const std::uint16_t idx[6] = {0, 3, 2, 0, 1, 3};
        EXPECT_TRUE(dev().DrawIndexedPrimitive(Primitive::TriangleList,
                                               Fvf::XyzRhw | Fvf::Diffuse | Fvf::Tex1, v, 4, idx, 6));
        dev().SetTexture(0, nullptr);
        dev().SetRenderState(RS::AlphaBlendEnable, blend);
    }

    // The scene drawn gathered and one draw at a time: the GL draws it took
    // gathered, and whether both frames agree exactly.
    struct Outcome
    {
        std::uint64_t glDraws = 0;
        Image frame;
    };
    Outcome Both(const std::function<void()>& scene)
    {
        Outcome gathered;
        Image single;
        for (int pass = 0; pass < 2; ++pass)
        {
            dev().SetBatching(pass == 0);
            Start();
            const std::uint64_t before = dev().Stats().glDraws;
            scene();
            Image img;
            EXPECT_TRUE(dev().ReadBack(img));
            if (pass == 0)
            {
                gathered.glDraws = dev().Stats().glDraws - before;
                gathered.frame = img;
            }
            else
            {
                single = img;
            }
        }
        dev().SetBatching(true);
        EXPECT_EQ(gathered.frame.rgba, single.rgba)
            << "the gathered frame differs from the frame drawn draw by draw";
        return gathered;
    }

    inline static Device* device_ = nullptr;
    inline static Surface* textures_[3] = {};
};

TEST_F(GfxBatch, DrawsOfTheSameStatesGoAsOneAndOverlapsKeepTheirOrder)
{
    struct Case
    {
        const char* name;
        std::vector<int> textures;  // one quad each, left to right
        float step;                 // x advance: under the width the quads overlap
        std::uint64_t glDraws;
    };
    const Case cases[] = {
        {"one texture", {0, 0, 0, 0, 0, 0}, 40, 1},
        {"one texture, overlapping", {0, 0, 0, 0, 0, 0}, 10, 1},
        {"two textures taking turns, apart", {0, 1, 0, 1, 0, 1}, 40, 2},
        {"two textures taking turns, overlapping", {0, 1, 0, 1, 0, 1}, 10, 6},
        {"three textures and none, apart", {0, 1, 2, -1, 0, 1, 2, -1}, 40, 4},
        {"a texture under the next one's neighbour", {0, 1, 1, 0}, 25, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Outcome out = Both(
            [&]
            {
                float x = 20;
                for (int t : c.textures)
                {
                    Quad(x, 50, 30, 30, t);
                    x += c.step;
                }
            });
        EXPECT_EQ(out.glDraws, c.glDraws);
    }
}

TEST_F(GfxBatch, StatesSetAfterADrawDoNotReachIt)
{
    const Outcome out = Both(
        [&]
        {
            Quad(10, 10, 100, 100, 0);
            // Asked for later, under other states: the first quad keeps its own.
            dev().SetTextureStageState(0, StageState::ColorOp, TexOp::SelectArg2);
            dev().SetViewport(Viewport{50, 50, 200, 200, 0, 1});
            Quad(60, 60, 100, 100, 1);
            dev().SetRenderState(RS::TextureFactor, Argb(255, 9, 9, 9));
            Quad(200, 10, 100, 100, 2, Argb(128, 255, 255, 0));
        });
    EXPECT_EQ(out.glDraws, 3u);
    const std::uint8_t* p = out.frame.Pixel(20, 20);
    EXPECT_GT(p[0], 150) << "the first quad lost its texture's red";
}

// A lit triangle of a model's part: `material` picks its colour; `shift`
// moves its vertices across the frame (as a skinned man's are placed) and
// `worldShift` moves it by the world matrix; `z` is its depth.
struct PartDraw
{
    int material;
    float shift, worldShift, z;
    bool blended;
};

void Part(Device& d, const PartDraw& p)
{
    static const ColorF kColours[3] = {
        {0.9f, 0.2f, 0.1f, 1}, {0.1f, 0.8f, 0.2f, 1}, {0.2f, 0.3f, 0.9f, 0.5f}};
    Material m;
    m.diffuse = kColours[p.material];
    m.ambient = {0.2f, 0.2f, 0.2f, 1};
    d.SetMaterial(m);
    d.SetRenderState(RS::AlphaBlendEnable, p.blended ? 1 : 0);
    d.SetRenderState(RS::SrcBlend, Blend::SrcAlpha);
    d.SetRenderState(RS::DestBlend, Blend::InvSrcAlpha);
    Matrix4 world;
    world.m[3][0] = p.worldShift;
    d.SetTransform(Transform::World, world);
    const float x = p.shift, z = p.z;
    const VtxLit v[3] = {{x - 0.6f, -0.5f, z, 0, 0, -1, 0xFFFFFFFF},
                         {x + 0.2f, -0.5f, z + 0.1f, 0, 0, -1, 0xFFFFFFFF},
                         {x - 0.2f, 0.5f, z - 0.1f, 0, 0, -1, 0xFFFFFFFF}};
    const std::uint16_t idx[3] = {0, 1, 2};
    EXPECT_TRUE(
        d.DrawIndexedPrimitive(Primitive::TriangleList, Fvf::Xyz | Fvf::Normal | Fvf::Diffuse, v, 3, idx, 3));
}

void LightTheParts(Device& d)
{
    d.SetRenderState(RS::Lighting, 1);
    d.SetRenderState(RS::ColorVertex, 0);
    d.SetRenderState(RS::CullMode, Cull::None);
    d.SetRenderState(RS::Ambient, Argb(255, 60, 60, 60));
    Light light;
    light.direction = {0.3f, -0.2f, 1};
    d.SetLight(0, light);
    d.LightEnable(0, true);
}

// Solid parts (depth tested and written, not blended) of one material and
// placing go to GL as one whatever solid parts lie between: the nearest
// surface wins either way. Blended parts, and parts placed by other world
// matrices, keep draws of their own and their order.
TEST_F(GfxBatch, SolidPartsOfTheSameStatesGoAsOne)
{
    struct Case
    {
        const char* name;
        std::vector<PartDraw> parts;
        std::uint64_t glDraws;
    };
    const Case cases[] = {
        {"two materials taking turns, crossing in depth",
         {{0, 0, 0, 0.5f, false},
          {1, 0.1f, 0, 0.45f, false},
          {0, 0.2f, 0, 0.4f, false},
          {1, 0.3f, 0, 0.55f, false}},
         2},
        {"one material under two world matrices", {{0, 0, 0, 0.5f, false}, {0, 0, 0.3f, 0.4f, false}}, 2},
        {"a blended part between",
         {{0, 0, 0, 0.5f, false}, {2, 0.1f, 0, 0.3f, true}, {0, 0.2f, 0, 0.4f, false}},
         3},
        {"blended parts taking turns",
         {{2, 0, 0, 0.5f, true}, {1, 0.1f, 0, 0.4f, true}, {2, 0.2f, 0, 0.3f, true}},
         3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Outcome out = Both(
            [&]
            {
                LightTheParts(dev());
                for (const PartDraw& p : c.parts) Part(dev(), p);
            });
        EXPECT_EQ(out.glDraws, c.glDraws);
    }
    dev().LightEnable(0, false);
}

// The clip rectangle keeps 3D and screen-space draws inside it, within the
// viewport; a draw asked for before the clip changed keeps its own clip.
TEST_F(GfxBatch, TheClipRectangleKeepsDrawsInsideIt)
{
    const std::uint8_t clear[3] = {40, 40, 40};
    auto cleared = [&](const Image& img, int x, int y)
    {
        const std::uint8_t* p = img.Pixel(x, y);
        return p[0] == clear[0] && p[1] == clear[1] && p[2] == clear[2];
    };
    // A solid 3D part over the middle of the frame (rows 192-575), then two
    // screen quads: one under the clip, one after the clip is lifted.
    const Outcome out = Both(
        [&]
        {
            dev().SetClipRect(FrameRect{0, 0, 1024, 400});
            LightTheParts(dev());
            Part(dev(), {0, 0.1f, 0, 0.5f, false});
            dev().LightEnable(0, false);
            dev().SetRenderState(RS::Lighting, 0);
            Quad(20, 380, 60, 60, 0);
            dev().SetClipRect(FrameRect{0, 0, 1024, 768});
            Quad(120, 380, 60, 60, 1);
            dev().SetClipRect(FrameRect{-5, 600, 2000, 9000});
            EXPECT_EQ(dev().GetClipRect(), (FrameRect{0, 600, 1024, 768}));
            dev().SetViewport(Viewport{0, 0, 1024, 700, 0, 1});
            Quad(300, 650, 100, 100, 2);
        });
    const Image& f = out.frame;
    // The 3D part: drawn above row 400, not below.
    EXPECT_FALSE(cleared(f, 480, 300));
    EXPECT_TRUE(cleared(f, 480, 420));
    EXPECT_TRUE(cleared(f, 480, 500));
    // The clipped quad stops at row 399; the unclipped one goes on.
    EXPECT_FALSE(cleared(f, 50, 399));
    EXPECT_TRUE(cleared(f, 50, 400));
    EXPECT_FALSE(cleared(f, 150, 430));
    // The last quad lies within the clip from row 600 and the viewport to row 699.
    EXPECT_FALSE(cleared(f, 350, 699));
    EXPECT_TRUE(cleared(f, 350, 700));
    dev().SetViewport(Viewport{});
}

bool Cleared(const Image& img, int x, int y)
{
    const std::uint8_t* p = img.Pixel(x, y);
    return p[0] == 40 && p[1] == 40 && p[2] == 40;
}

// A quad of the texture and states in force, asked for with nothing set around it.
void PlainQuad(Device& d, float x, float y, float w, float h)
{
    const VtxRhw v[4] = {{x, y, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                         {x + w, y, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                         {x, y + h, 0.5f, 1, 0xFFFFFFFF, 0, 1},
                         {x + w, y + h, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
    const std::uint16_t idx[6] = {0, 3, 2, 0, 1, 3};
    EXPECT_TRUE(d.DrawIndexedPrimitive(Primitive::TriangleList, Fvf::XyzRhw | Fvf::Diffuse | Fvf::Tex1, v, 4,
                                       idx, 6));
}

// A 3D triangle over the whole frame, unlit and not depth tested.
void FrameTriangle(Device& d)
{
    const VtxColor v[3] = {{-1, 1, 0.5f, Argb(255, 200, 200, 200)},
                           {3, 1, 0.5f, Argb(255, 200, 200, 200)},
                           {-1, -3, 0.5f, Argb(255, 200, 200, 200)}};
    const std::uint16_t idx[3] = {0, 1, 2};
    d.SetRenderState(RS::Lighting, 0);
    d.SetRenderState(RS::CullMode, Cull::None);
    d.SetRenderState(RS::ZEnable, 0);
    EXPECT_TRUE(d.DrawIndexedPrimitive(Primitive::TriangleList, Fvf::Xyz | Fvf::Diffuse, v, 3, idx, 3));
}

// The clip is each draw's own: two quads of one texture and the same states,
// under different clips, are cut each by its clip (nothing else changed between
// them); and a clip 100 pixels in from each edge in turn keeps a 3D and a
// screen-space draw over the whole frame inside it.
TEST_F(GfxBatch, EachDrawKeepsItsOwnClip)
{
    const Outcome two = Both(
        [&]
        {
            dev().SetTexture(0, textures_[0]);
            dev().SetClipRect(FrameRect{0, 0, 512, 768});
            PlainQuad(dev(), 0, 0, 1024, 300);
            dev().SetClipRect(FrameRect{512, 0, 1024, 768});
            PlainQuad(dev(), 0, 300, 1024, 300);
            dev().SetTexture(0, nullptr);
        });
    EXPECT_FALSE(Cleared(two.frame, 100, 100));
    EXPECT_TRUE(Cleared(two.frame, 900, 100)) << "the first quad went past its clip";
    EXPECT_TRUE(Cleared(two.frame, 100, 400)) << "the second quad took the first one's clip";
    EXPECT_FALSE(Cleared(two.frame, 900, 400));

    struct Case
    {
        const char* name;
        FrameRect clip;
        int insideX, insideY, outsideX, outsideY;  // the pixels either side of the clipped edge
    };
    const Case cases[] = {
        {"left", {100, 0, 1024, 768}, 100, 384, 99, 384},
        {"top", {0, 100, 1024, 768}, 512, 100, 512, 99},
        {"right", {0, 0, 924, 768}, 923, 384, 924, 384},
        {"bottom", {0, 0, 1024, 668}, 512, 667, 512, 668},
    };
    for (const Case& c : cases)
        for (const bool scene : {true, false})
        {
            SCOPED_TRACE(std::string(c.name) + (scene ? ", 3D" : ", screen-space"));
            const Outcome out = Both(
                [&]
                {
                    dev().SetClipRect(c.clip);
                    if (scene)
                        FrameTriangle(dev());
                    else
                        PlainQuad(dev(), 0, 0, 1024, 768);
                });
            EXPECT_FALSE(Cleared(out.frame, c.insideX, c.insideY));
            EXPECT_TRUE(Cleared(out.frame, c.outsideX, c.outsideY));
        }
}

TEST_F(GfxBatch, WhateverElseTouchesTheFrameOrATextureSendsTheGatheredDrawsFirst)
{
    // The quad alone, for the cases that must leave it as it was.
    Fill(*textures_[0], 0);
    Start();
    Quad(10, 10, 80, 80, 0);
    Image alone;
    ASSERT_TRUE(dev().ReadBack(alone));
    const std::uint8_t* q = alone.Pixel(30, 40);
    ASSERT_GT(q[0], 120) << "the quad is not drawn";

    struct Case
    {
        const char* name;
        std::function<void()> between;  // runs after the quad at (10, 10) is asked for
        std::uint8_t red, green, blue;  // what its pixel (30, 40) must show
    };
    const Case cases[] = {
        {"its texture filled again", [] { Fill(*textures_[0], 0, 0x0F0); }, q[0], q[1], q[2]},
        {"showing the frame", [] { dev().Present(); }, q[0], q[1], q[2]},
        {"a clear", [] { dev().Clear(kClearTarget, Argb(255, 0, 0, 90)); }, 0, 0, 90},
        {"a 3D draw over it",
         []
         {
             const VtxColor v[3] = {{-1, 1, 0.5f, Argb(255, 200, 200, 200)},
                                    {3, 1, 0.5f, Argb(255, 200, 200, 200)},
                                    {-1, -3, 0.5f, Argb(255, 200, 200, 200)}};
             const std::uint16_t idx[3] = {0, 1, 2};
             dev().SetRenderState(RS::Lighting, 0);
             dev().SetRenderState(RS::CullMode, Cull::None);
             dev().SetRenderState(RS::ZEnable, 0);
             EXPECT_TRUE(
                 dev().DrawIndexedPrimitive(Primitive::TriangleList, Fvf::Xyz | Fvf::Diffuse, v, 3, idx, 3));
         },
         200, 200, 200},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fill(*textures_[0], 0);
        Start();
        Quad(10, 10, 80, 80, 0);
        c.between();
        Image img;
        ASSERT_TRUE(dev().ReadBack(img));
        const std::uint8_t* p = img.Pixel(30, 40);
        EXPECT_EQ(p[0], c.red);
        EXPECT_EQ(p[1], c.green);
        EXPECT_EQ(p[2], c.blue);
    }
    Fill(*textures_[0], 0);

    // A texture released while a draw of it waits: the draw goes out first.
    SurfaceDesc desc;
    desc.width = desc.height = 8;
    desc.format = PixelFormat::Argb4444();
    Surface* passing = dev().CreateSurface(desc).release();
    ASSERT_NE(passing, nullptr);
    Fill(*passing, 2);
    Start();
    dev().SetRenderState(RS::AlphaBlendEnable, 0);
    dev().SetTexture(0, passing);
    const VtxRhw v[4] = {{10, 10, 0.5f, 2, 0xFFFFFFFF, 0, 0},
                         {90, 10, 0.5f, 2, 0xFFFFFFFF, 1, 0},
                         {10, 90, 0.5f, 2, 0xFFFFFFFF, 0, 1},
                         {90, 90, 0.5f, 2, 0xFFFFFFFF, 1, 1}};
    const std::uint16_t idx[6] = {0, 3, 2, 0, 1, 3};
    ASSERT_TRUE(dev().DrawIndexedPrimitive(Primitive::TriangleList, Fvf::XyzRhw | Fvf::Diffuse | Fvf::Tex1, v,
                                           4, idx, 6));
    EXPECT_EQ(passing->Release(), 0);
    EXPECT_EQ(dev().GetTexture(0), nullptr);
    Image img;
    ASSERT_TRUE(dev().ReadBack(img));
    const std::uint8_t* p = img.Pixel(50, 50);
    EXPECT_TRUE(p[0] < 60 && p[1] < 60 && p[2] > 200)
        << "the released texture's blue did not reach the frame: " << int{p[0]} << " " << int{p[1]} << " "
        << int{p[2]};
}

// A frame asked for exactly as the one shown last is neither drawn nor copied
// to the window again; anything that could change a pixel makes it shown.
TEST_F(GfxBatch, AFrameLikeTheLastShownIsNotDrawnAgain)
{
    float x = 100;
    std::uint32_t clearColour = Argb(255, 40, 40, 40);
    FrameRect clip{0, 0, 1024, 768};
    std::optional<PartDraw> part;  // a model's part in the middle of the frame
    Light light;
    light.direction = {0.3f, -0.2f, 1};
    auto frame = [&]
    {
        dev().ResetStates();
        dev().SetViewport(Viewport{});
        dev().SetClipRect(clip);
        dev().Clear(kClearTarget | kClearZBuffer, clearColour);
        Quad(x, 100, 50, 50, 0);
        Quad(300, 100, 50, 50, 1);
        if (part)
        {
            LightTheParts(dev());
            dev().SetLight(0, light);
            Part(dev(), *part);
        }
        dev().Present();
    };
    struct Case
    {
        const char* name;
        std::function<void()> before;  // runs before the frame is asked for again
        bool drawn, shown;             // drawn into the frame buffer, copied to the window
    };
    const Case cases[] = {
        {"nothing changed", [] {}, false, false},
        {"a quad moved", [&] { x += 1; }, true, true},
        {"back where it was, as the last frame shown", [] {}, false, false},
        {"another clear colour", [&] { clearColour = Argb(255, 41, 40, 40); }, true, true},
        {"a texture filled again", [] { Fill(*textures_[1], 1); }, true, true},
        // Only the window's copy changes: the frame buffer keeps the frame.
        {"the window lost its picture", [] { dev().RedrawWindow(); }, false, true},
        {"a new gamma ramp", [] { dev().SetGammaRamp(GammaRamp{}); }, false, true},
        {"the ramp back", [] { dev().SetGammaRamp(GammaRamp::Identity()); }, false, true},
        {"nothing changed again", [] {}, false, false},
        // The same draws under another clip cut the quads at row 130.
        {"the quads clipped",
         [&] {
             clip = FrameRect{0, 0, 1024, 130};
         },
         true, true},
        {"the same clip again", [] {}, false, false},
        {"the clip lifted",
         [&] {
             clip = FrameRect{0, 0, 1024, 768};
         },
         true, true},
        {"a model's part added",
         [&] {
             part = PartDraw{0, 0, 0, 0.5f, false};
         },
         true, true},
        {"the same part again", [] {}, false, false},
        {"the part moved by its world matrix", [&] { part->worldShift = 0.1f; }, true, true},
        {"the part in another material", [&] { part->material = 1; }, true, true},
        {"the light turned",
         [&] {
             light.direction = {0.2f, -0.2f, 1};
         },
         true, true},
        {"the part again as last shown", [] {}, false, false},
        {"read back first",
         []
         {
             Image img;
             dev().ReadBack(img);
         },
         false, false},
    };
    frame();
    frame();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.before();
        const DeviceStats before = dev().Stats();
        frame();
        const DeviceStats after = dev().Stats();
        EXPECT_EQ(after.presents - before.presents, 1u);
        EXPECT_EQ(after.framesShown - before.framesShown, c.shown ? 1u : 0u);
        EXPECT_EQ(after.framesUnchanged - before.framesUnchanged, c.shown ? 0u : 1u);
        EXPECT_EQ(after.glDraws - before.glDraws, c.drawn ? (part ? 3u : 2u) : 0u);
        // Only a ramp that changes something costs a pass over every pixel.
        const bool black = dev().GetGammaRamp().red[255] == 0;
        EXPECT_EQ(after.rampPasses - before.rampPasses, c.shown && black ? 1u : 0u);
        // The frame buffer holds the frame either way (read through the ramp).
        Image img;
        ASSERT_TRUE(dev().ReadBack(img));
        EXPECT_EQ(img.Pixel(static_cast<int>(x) + 10, 120)[0] > 150, !black);
        EXPECT_EQ(img.Pixel(10, 10)[0], black ? 0u : (clearColour >> 16) & 0xFF);
    }

    // Frames that cannot be told from their commands are always drawn: one that
    // does not start with a clear of the whole frame (it blends over the last,
    // as a 3D draw before the clear does), and one of which some part reached
    // the frame buffer before it was shown (gathered draws sent by a read
    // back), even when what is still gathered at the end looks like the last
    // frame shown.
    const auto draw3d = []
    {
        const VtxColor v[3] = {{-1, 1, 0.5f, Argb(255, 200, 200, 200)},
                               {-0.9f, 1, 0.5f, Argb(255, 200, 200, 200)},
                               {-1, 0.9f, 0.5f, Argb(255, 200, 200, 200)}};
        const std::uint16_t idx[3] = {0, 1, 2};
        dev().SetRenderState(RS::Lighting, 0);
        EXPECT_TRUE(
            dev().DrawIndexedPrimitive(Primitive::TriangleList, Fvf::Xyz | Fvf::Diffuse, v, 3, idx, 3));
    };
    const auto readBack = []
    {
        Image img;
        dev().ReadBack(img);
    };
    const auto clearAndQuad = [&]
    {
        dev().Clear(kClearTarget | kClearZBuffer, clearColour);
        Quad(100, 100, 50, 50, 0, Argb(60, 255, 255, 255));
    };
    const Case always[] = {
        {"no clear first", [] { Quad(100, 100, 50, 50, 0, Argb(60, 255, 255, 255)); }, true, true},
        {"a 3D draw before the clear", [&] { draw3d(), clearAndQuad(); }, true, true},
        {"read back while asked for", [&] { clearAndQuad(), readBack(); }, true, true},
        {"read back, then drawn again", [&] { clearAndQuad(), readBack(), clearAndQuad(); }, true, true},
    };
    for (const Case& c : always)
    {
        SCOPED_TRACE(c.name);
        for (int pass = 0; pass < 2; ++pass)
        {
            const DeviceStats before = dev().Stats();
            c.before();
            dev().Present();
            EXPECT_EQ(dev().Stats().framesShown - before.framesShown, 1u) << "pass " << pass;
        }
    }
}

TEST_F(GfxBatch, ManyDrawsFillSeveralBatchesAndStillMatch)
{
    // More batches than wait at once, across many textures and overlaps.
    const Outcome out = Both(
        [&]
        {
            for (int i = 0; i < 17000; ++i)
                Quad(static_cast<float>((i * 37) % 990), static_cast<float>((i * 53) % 740), 30, 20, i % 3,
                     Argb(static_cast<std::uint8_t>(60 + i % 190), 255, 255, 255));
        });
    EXPECT_GT(out.glDraws, 1u);
}

}  // namespace

namespace
{
// Two lit parts of a model in one vertex array: triangles 0-1 of material 0,
// triangle 2 of material 1, crossing in depth.
const VtxLit kModel[9] = {
    {-0.6f, -0.5f, 0.5f, 0, 0, -1, 0xFFFFFFFF}, {0.2f, -0.5f, 0.6f, 0, 0, -1, 0xFFFFFFFF},
    {-0.2f, 0.5f, 0.4f, 0, 0, -1, 0xFFFFFFFF},  {0.1f, -0.4f, 0.45f, 0, 0, -1, 0xFF00FFFF},
    {0.7f, -0.2f, 0.5f, 0, 0, -1, 0xFFFFFFFF},  {0.3f, 0.6f, 0.55f, 0, 0, -1, 0xFFFFFF00},
    {-0.5f, 0.2f, 0.42f, 0, 0, -1, 0xFFFFFFFF}, {0.5f, 0.1f, 0.58f, 0, 0, -1, 0xFFFFFFFF},
    {0.0f, -0.7f, 0.5f, 0, 0, -1, 0xFFFFFFFF}};
const std::uint16_t kModelIndices[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr std::uint32_t kModelFvf = Fvf::Xyz | Fvf::Normal | Fvf::Diffuse;

// Draws the model's parts at `shift` (world x), each from the mesh when
// there is one, else streamed.
void Model(Device& d, const Mesh* mesh, float shift)
{
    static const ColorF kColours[2] = {{0.9f, 0.2f, 0.1f, 1}, {0.1f, 0.8f, 0.2f, 1}};
    Matrix4 world;
    world.m[3][0] = shift;
    d.SetTransform(Transform::World, world);
    const std::uint32_t parts[2][2] = {{0, 6}, {6, 3}};
    for (int p = 0; p < 2; ++p)
    {
        Material m;
        m.diffuse = kColours[p];
        m.ambient = {0.2f, 0.2f, 0.2f, 1};
        d.SetMaterial(m);
        if (mesh)
            EXPECT_TRUE(d.DrawMesh(Primitive::TriangleList, *mesh, parts[p][0], parts[p][1]));
        else
            EXPECT_TRUE(d.DrawIndexedPrimitive(Primitive::TriangleList, kModelFvf, kModel, 9,
                                               kModelIndices + parts[p][0], parts[p][1]));
    }
}
}  // namespace

// A model's parts drawn from a mesh (written to GL once) look as the same
// parts streamed, gathered or sent one by one; runs of one mesh under the same
// states go as one GL draw, whether they adjoin or not, and drawing uploads nothing.
TEST_F(GfxBatch, MeshPartsLookAsStreamedOnes)
{
    MeshPtr mesh = dev().CreateMesh(kModelFvf, kModel, 9, kModelIndices, 9);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->Owner(), &dev());
    const std::uint64_t made = dev().Stats().meshesMade, bytes = dev().Stats().meshBytes;
    auto scene = [&](const Mesh* m)
    {
        return [&dev = dev(), m]
        {
            LightTheParts(dev);
            Model(dev, m, -0.3f);
            // A blended quad between keeps its place among them.
            Quad(500, 300, 100, 100, 2);
            Model(dev, m, 0.4f);
        };
    };
    const Outcome fromMesh = Both(scene(mesh.get()));
    const Outcome streamed = Both(scene(nullptr));
    EXPECT_EQ(fromMesh.frame.rgba, streamed.frame.rgba) << "the mesh's parts differ from the streamed ones";
    EXPECT_EQ(dev().Stats().meshesMade, made);
    EXPECT_EQ(dev().Stats().meshBytes, bytes) << "drawing a mesh wrote it again";
    // Both halves of material 0's run, asked as two draws, go as one.
    const Outcome runs = Both(
        [&]
        {
            LightTheParts(dev());
            Material m;
            m.diffuse = {0.9f, 0.2f, 0.1f, 1};
            dev().SetMaterial(m);
            EXPECT_TRUE(dev().DrawMesh(Primitive::TriangleList, *mesh, 0, 3));
            EXPECT_TRUE(dev().DrawMesh(Primitive::TriangleList, *mesh, 3, 3));
        });
    EXPECT_EQ(runs.glDraws, 1u);
    // Runs apart from each other (the second part's triangle, then the first
    // part's first) under the same states also go as one, in the order asked.
    const Outcome apart = Both(
        [&]
        {
            LightTheParts(dev());
            Material m;
            m.diffuse = {0.9f, 0.2f, 0.1f, 1};
            dev().SetMaterial(m);
            EXPECT_TRUE(dev().DrawMesh(Primitive::TriangleList, *mesh, 6, 3));
            EXPECT_TRUE(dev().DrawMesh(Primitive::TriangleList, *mesh, 0, 3));
        });
    EXPECT_EQ(apart.glDraws, 1u);
    dev().LightEnable(0, false);
}

// Meshes refuse what a streamed draw refuses, a range outside them and a
// device not theirs; a mesh released with its draws still gathered has them
// drawn first; a mesh outliving its device draws nothing.
TEST_F(GfxBatch, MeshesRefuseBadRangesAndOutliveTheirDevice)
{
    const std::uint16_t past[3] = {0, 1, 9};
    EXPECT_EQ(dev().CreateMesh(kModelFvf, kModel, 9, past, 3), nullptr);
    EXPECT_EQ(dev().CreateMesh(Fvf::XyzRhw | Fvf::Diffuse, kModel, 9, kModelIndices, 9), nullptr);
    EXPECT_EQ(dev().CreateMesh(kModelFvf, kModel, 0, kModelIndices, 9), nullptr);
    MeshPtr mesh = dev().CreateMesh(kModelFvf, kModel, 9, kModelIndices, 9);
    ASSERT_NE(mesh, nullptr);
    EXPECT_FALSE(dev().DrawMesh(Primitive::TriangleList, *mesh, 6, 6));
    EXPECT_FALSE(dev().DrawMesh(Primitive::TriangleList, *mesh, 0, 4));
    EXPECT_FALSE(dev().DrawMesh(Primitive::TriangleList, *mesh, 10, 3));

    // Released while its draw waits: the draw reaches the frame first.
    LightTheParts(dev());
    Model(dev(), mesh.get(), 0.0f);
    mesh.reset();
    Image img;
    ASSERT_TRUE(dev().ReadBack(img));
    const std::uint8_t* p = img.Pixel(512 - 60, 384);
    EXPECT_GT(p[0] + p[1], 150) << "the released mesh's draw was lost";
    dev().LightEnable(0, false);
}

// A mesh kept past its device draws nothing on the next one.
TEST(GfxMesh, AMeshOutlivesItsDevice)
{
    std::string error;
    std::unique_ptr<Device> first = Device::Create(DeviceOptions{}, &error);
    ASSERT_NE(first, nullptr) << error;
    MeshPtr mesh = first->CreateMesh(kModelFvf, kModel, 9, kModelIndices, 9);
    ASSERT_NE(mesh, nullptr);
    first.reset();
    EXPECT_EQ(mesh->Owner(), nullptr);
    std::unique_ptr<Device> second = Device::Create(DeviceOptions{}, &error);
    ASSERT_NE(second, nullptr) << error;
    EXPECT_FALSE(second->DrawMesh(Primitive::TriangleList, *mesh, 0, 9));
    mesh.reset();  // nothing left to free
    EXPECT_EQ(second->Stats().meshDraws, 0u);
}
