// The device sends GL only the state that changed since its last draw: a
// sequence of draws must look exactly like each draw made on a fresh device,
// whatever the draws before it and whatever touched GL in between.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"

namespace
{
using namespace gfx;

// Laid out in the order of the XyzRhw, Diffuse and Tex1 flags. The draw call gets only a pointer
// and the flag word, so a member added or moved here changes what the device reads. The position
// is already in frame pixels, so no transform moves it into a cell.
struct VtxRhw
{
    float x, y, z, rhw;
    std::uint32_t color;
    float u, v;
};
// The counterpart for transformed, lit draws, in the order of Xyz, Normal, Diffuse and Tex1.
// Quad3D passes exactly that flag combination.
struct VtxNormal
{
    float x, y, z, nx, ny, nz;
    std::uint32_t color;
    float u, v;
};

// Cells repeat every 205 by 192 pixels, five to a row, which leaves gaps of 5 and 12 pixels
// between them. The seventeen steps need four rows: the last column ends at 4 * 205 + 200 = 1020
// and the last row at 3 * 192 + 180 = 756, so the default frame has to hold 1020 by 756.
constexpr int kCellW = 200, kCellH = 180;
constexpr std::uint32_t kBackground = Argb(255, 60, 60, 60);

// Two small textures: an ARGB4444 one with alpha steps, an RGB565 one in stripes.
struct Textures
{
    // These hold the surfaces while SetTexture is handed only raw pointers, so a Textures has to
    // outlive the draws that use it.
    SurfacePtr a, b;
};

// Alpha rises in four columns of four texels, green in rows of two, and red and blue stay
// constant. Texel (13, 6) has alpha 15 and green 3, which packs to 0xFF33. A step can also call
// this again to force a new upload with the same contents.
void FillA(Surface& s)
{
    int pitch = 0;
    auto* p = static_cast<std::uint16_t*>(s.Lock(&pitch));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const int alpha = (x / 4) * 5;  // 0, 5, 10, 15
            // The pitch is in bytes and the pointer steps in 16-bit texels, hence the division by
            // two. Rows may be padded, so the width can't stand in for the pitch.
            p[y * pitch / 2 + x] = static_cast<std::uint16_t>(alpha << 12 | 0xF << 8 | (y / 2) << 4 | 0x3);
        }
    s.Unlock();
}

// Diagonal stripes two texels wide: a sum x + y of 0 or 1 gives blue, 2 or 3 green, 4 or 5 blue
// again. Texel (4, 4) has the sum 8, so it is blue, and the centre pixel checks further down count
// on that.
void FillB(Surface& s)
{
    int pitch = 0;
    auto* p = static_cast<std::uint16_t*>(s.Lock(&pitch));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) p[y * pitch / 2 + x] = (x + y) & 2 ? 0x07E0 : 0x001F;
    s.Unlock();
}

Textures MakeTextures(Device& d)
{
    Textures t;
    SurfaceDesc desc;
    desc.width = desc.height = 16;
    desc.format = PixelFormat::Argb4444();
    t.a = d.CreateSurface(desc);
    desc.width = desc.height = 8;
    desc.format = PixelFormat::Rgb565();
    t.b = d.CreateSurface(desc);
    // A surface that could not be made is left null and unfilled. The tests check both pointers
    // before the first draw.
    if (t.a) FillA(*t.a);
    if (t.b) FillB(*t.b);
    return t;
}

// A left-handed projection for row vectors: w takes the view depth, so depth 1 maps to 0 and depth
// 100 to (10000 - 100) / 99 / 100 = 1. The vertical field of view is one radian, and the cell's
// aspect ratio scales x so that squares stay square.
Matrix4 Perspective()
{
    Matrix4 p;
    const float ys = 1.0f / std::tan(0.5f), xs = ys * kCellH / kCellW;
    p.m[0][0] = xs;
    p.m[1][1] = ys;
    p.m[2][2] = 100.0f / 99.0f;
    p.m[2][3] = 1;
    p.m[3][2] = -100.0f / 99.0f;
    // A default matrix is the identity, so this corner has to be zeroed, or w would be the depth
    // plus one.
    p.m[3][3] = 0;
    return p;
}

// Everything a fresh device starts with, but the GL side left as it is.
void BackToStart(Device& d)
{
    // The parameters given to SetLight are not reset here, only the enable flags below. That is
    // why a lit step calls SetLight itself before it enables light 0.
    d.ResetStates();
    for (int s = 0; s < Device::kMaxStages; ++s) d.SetTexture(s, nullptr);
    for (int i = 0; i < Device::kMaxLights; ++i) d.LightEnable(i, false);
    d.SetTransform(Transform::World, Matrix4{});
    d.SetTransform(Transform::View, Matrix4{});
    d.SetTransform(Transform::Projection, Matrix4{});
    d.SetMaterial(Material{});
    d.SetViewport(Viewport{});
}

// Index 7 is column 2, row 1, so its viewport starts at (410, 192). The same arithmetic is
// repeated in Quad2D, in SameCell and in the steps that build their own screen-space vertices; all
// of them have to change together.
void Cell(Device& d, int index)
{
    d.SetViewport(Viewport{(index % 5) * 205, (index / 5) * 192, kCellW, kCellH, 0.0f, 1.0f});
}

// A screen-space quad at (x, y) inside the cell, uv 0..repeat.
void Quad2D(Device& d, int cell, float x, float y, float w, float h, std::uint32_t color, float repeat = 1,
            std::uint32_t fvf = Fvf::XyzRhw | Fvf::Diffuse | Fvf::Tex1)
{
    // Screen-space vertices are not moved by the viewport, only clipped by it, so the cell's
    // origin is added by hand.
    const float ox = static_cast<float>((cell % 5) * 205) + x, oy = static_cast<float>((cell / 5) * 192) + y;
    const VtxRhw v[4] = {{ox, oy, 0.5f, 1, color, 0, 0},
                         {ox + w, oy, 0.5f, 1, color, repeat, 0},
                         {ox, oy + h, 0.5f, 1, color, 0, repeat},
                         {ox + w, oy + h, 0.5f, 1, color, repeat, repeat}};
    // The two triangles share the diagonal from corner 1 to corner 2 and both run clockwise on
    // screen. Quad3D uses the same order.
    const std::uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    EXPECT_TRUE(d.DrawIndexedPrimitive(Primitive::TriangleList, fvf, v, 4, idx, 6));
}

// A lit, textured quad facing the camera at depth z, in view space.
void Quad3D(Device& d, float cx, float cy, float z, float half, std::uint32_t color)
{
    // The normal points back along -z to a camera that looks along +z. Here y grows upwards, so
    // the first corner is again the top left one. The coordinates are in view space only while
    // world and view cancel out or are the identity; a step that moves the world moves the quad
    // too.
    const VtxNormal v[4] = {{cx - half, cy + half, z, 0, 0, -1, color, 0, 0},
                            {cx + half, cy + half, z, 0, 0, -1, color, 1, 0},
                            {cx - half, cy - half, z, 0, 0, -1, color, 0, 1},
                            {cx + half, cy - half, z, 0, 0, -1, color, 1, 1}};
    const std::uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    EXPECT_TRUE(d.DrawIndexedPrimitive(Primitive::TriangleList,
                                       Fvf::Xyz | Fvf::Normal | Fvf::Diffuse | Fvf::Tex1, v, 4, idx, 6));
}

// A step's place in the list is also its cell number and its index in the reference images. The
// name appears in the failure message.
struct Step
{
    const char* name;
    std::function<void(Device&, Textures&, int cell)> draw;
};

// Each step draws only inside its own cell (its viewport) and sets every
// state it needs from the start state, so that it looks the same after any
// other step.
std::vector<Step> Steps()
{
    using RS = RenderState;
    using SS = StageState;
    return {
        {"blended texture, point filter",
         [](Device& d, Textures& t, int c)
         {
             Cell(d, c);
             d.SetRenderState(RS::AlphaBlendEnable, 1);
             d.SetRenderState(RS::SrcBlend, Blend::SrcAlpha);
             d.SetRenderState(RS::DestBlend, Blend::InvSrcAlpha);
             d.SetTexture(0, t.a.get());
             Quad2D(d, c, 10, 10, 150, 120, Argb(255, 255, 255, 255));
         }},
        {"other texture, linear filter, alpha from diffuse",
         [](Device& d, Textures& t, int c)
         {
             Cell(d, c);
             d.SetRenderState(RS::AlphaBlendEnable, 1);
             d.SetRenderState(RS::SrcBlend, Blend::SrcAlpha);
             d.SetRenderState(RS::DestBlend, Blend::InvSrcAlpha);
             d.SetTextureStageState(0, SS::MinFilter, Filter::Linear);
             d.SetTextureStageState(0, SS::MagFilter, Filter::Linear);
             d.SetTextureStageState(0, SS::AlphaArg1, Arg::Diffuse);
             // This texture has no alpha channel, so the blend takes its alpha from the diffuse
             // colour, 128, about half. The repeat of 2 runs the coordinates past 1, so addressing
             // matters as well as the filter.
             d.SetTexture(0, t.b.get());
             Quad2D(d, c, 20, 5, 170, 140, Argb(128, 255, 200, 100), 2);
         }},
        {"after showing the frame, the first step's states again",
         [](Device& d, Textures& t, int c)
         {
             // Cells drawn before this call are still compared at the end of the pass, so the
             // frame's contents have to survive Present. In the forwards order the step before
             // left the other texture and linear filters in GL, and both must be replaced here.
             d.Present();
             Cell(d, c);
             d.SetRenderState(RS::AlphaBlendEnable, 1);
             d.SetRenderState(RS::SrcBlend, Blend::SrcAlpha);
             d.SetRenderState(RS::DestBlend, Blend::InvSrcAlpha);
             d.SetTexture(0, t.a.get());
             Quad2D(d, c, 30, 20, 150, 120, Argb(255, 255, 255, 255));
         }},
        {"lit, fogged, depth-tested 3D with a light",
         [](Device& d, Textures& t, int c)
         {
             Cell(d, c);
             // Clear keeps to the viewport, so it has to come after Cell. Only depth is cleared;
             // the colours already in the frame stay.
             d.Clear(kClearZBuffer, 0);
             d.SetTransform(Transform::Projection, Perspective());
             Light light;
             light.diffuse = {0.8f, 0.6f, 0.4f, 1};
             light.direction = {0.3f, -0.2f, 1};
             d.SetLight(0, light);
             d.LightEnable(0, true);
             Material m;
             m.diffuse = {1, 1, 0.5f, 1};
             m.ambient = {0.2f, 0.2f, 0.2f, 1};
             d.SetMaterial(m);
             d.SetRenderState(RS::Ambient, Argb(255, 80, 80, 80));
             // With vertex colours off, lighting uses the material set above and the white passed
             // to Quad3D has no part in the result.
             d.SetRenderState(RS::ColorVertex, 0);
             d.SetRenderState(RS::FogEnable, 1);
             d.SetRenderState(RS::FogTableMode, Fog::Linear);
             d.SetRenderState(RS::FogColor, Argb(255, 0, 40, 200));
             // Linear fog from 4 to 12 leaves (12 - 10) / 8 = 0.25 of the far quad's own colour
             // and (12 - 5) / 8 = 0.875 of the near one's, so a stale fog range or colour shows in
             // both.
             d.SetRenderStateFloat(RS::FogStart, 4);
             d.SetRenderStateFloat(RS::FogEnd, 12);
             d.SetRenderState(RS::CullMode, Cull::None);
             d.SetTexture(0, t.b.get());
             Quad3D(d, -0.5f, 0, 10, 2, Argb(255, 255, 255, 255));
             Quad3D(d, 0.5f, 0.3f, 5, 1, Argb(255, 255, 255, 255));
         }},
        // Lit with vertex colours tracked, then (in the other order, before it)
        // the same material without tracking: GL keeps a tracked colour as its
        // diffuse, so the material must reach GL again.
        {"lit, vertex colours as the diffuse",
         [](Device& d, Textures&, int c)
         {
             Cell(d, c);
             d.Clear(kClearZBuffer, 0);
             d.SetTransform(Transform::Projection, Perspective());
             Light light;
             light.direction = {0.3f, -0.2f, 1};
             d.SetLight(0, light);
             d.LightEnable(0, true);
             Material m;
             // The material is green and the vertices are red, so it is plain which of the two the
             // lighting used. The next step sets an equal material.
             m.diffuse = {0.2f, 0.9f, 0.3f, 1};
             d.SetMaterial(m);
             d.SetRenderState(RS::CullMode, Cull::None);
             Quad3D(d, 0, 0, 6, 2, Argb(255, 250, 30, 30));
         }},
        {"lit, the same material without vertex colours",
         [](Device& d, Textures&, int c)
         {
             Cell(d, c);
             d.Clear(kClearZBuffer, 0);
             d.SetTransform(Transform::Projection, Perspective());
             Light light;
             light.direction = {0.3f, -0.2f, 1};
             d.SetLight(0, light);
             d.LightEnable(0, true);
             Material m;
             m.diffuse = {0.2f, 0.9f, 0.3f, 1};
             d.SetMaterial(m);
             d.SetRenderState(RS::CullMode, Cull::None);
             // The quad must now come out in the material's green. If the device took the equal
             // material as already sent, the red tracked from the vertices could remain in GL.
             d.SetRenderState(RS::ColorVertex, 0);
             Quad3D(d, 0, 0, 6, 2, Argb(255, 250, 30, 30));
         }},
        // The same light under a turned view (the world turned back, so the quad
        // stands where it did): lights are placed under the view and must be again.
        {"lit under a turned view",
         [](Device& d, Textures&, int c)
         {
             Cell(d, c);
             d.Clear(kClearZBuffer, 0);
             d.SetTransform(Transform::Projection, Perspective());
             const float a = 1.0f, cs = std::cos(a), sn = std::sin(a);
             Matrix4 view, world;
             // The two matrices are transposes of each other, so their product is the identity and
             // the quad keeps its place. The light's direction is in world space and does not
             // cancel: the cosine between it and the normal falls from about 0.94 in the steps
             // above to about 0.27. A light left as placed under the old view would be far too
             // bright.
             view.m[0][0] = cs;
             view.m[0][2] = -sn;
             view.m[2][0] = sn;
             view.m[2][2] = cs;
             world.m[0][0] = cs;
             world.m[0][2] = sn;
             world.m[2][0] = -sn;
             world.m[2][2] = cs;
             d.SetTransform(Transform::View, view);
             d.SetTransform(Transform::World, world);
             Light light;
             light.direction = {0.3f, -0.2f, 1};
             d.SetLight(0, light);
             d.LightEnable(0, true);
             d.SetRenderState(RS::CullMode, Cull::None);
             d.SetRenderState(RS::ColorVertex, 0);
             Quad3D(d, 0, 0, 6, 2, Argb(255, 250, 30, 30));
         }},
        {"unlit vertex colours, culling, a moved world, no texture",
         [](Device& d, Textures&, int c)
         {
             Cell(d, c);
             d.Clear(kClearZBuffer, 0);
             d.SetTransform(Transform::Projection, Perspective());
             Matrix4 world;
             // Row 3 holds the translation, as vectors multiply from the left. The quad given at
             // (-1, 0) lands at (0, -0.5).
             world.m[3][0] = 1.0f;
             world.m[3][1] = -0.5f;
             d.SetTransform(Transform::World, world);
             d.SetRenderState(RS::Lighting, 0);
             d.SetRenderState(RS::ShadeMode, Shade::Flat);
             Quad3D(d, -1, 0, 6, 1.5f, Argb(255, 250, 20, 20));
             // The second quad winds clockwise on screen, so this mode drops it. It is nearer than
             // the first and green, so a cull mode that failed to reach GL would be easy to see.
             d.SetRenderState(RS::CullMode, Cull::CW);
             Quad3D(d, 0, 0, 5, 1, Argb(255, 20, 250, 20));  // culled
         }},
        {"depth written off: a farther quad still shows",
         [](Device& d, Textures&, int c)
         {
             Cell(d, c);
             d.Clear(kClearZBuffer, 0);
             d.SetTransform(Transform::Projection, Perspective());
             d.SetRenderState(RS::Lighting, 0);
             d.SetRenderState(RS::CullMode, Cull::None);
             d.SetRenderState(RS::ZWriteEnable, 0);
             // The near quad goes first. Had it written its depth, the farther one drawn next
             // would be hidden where they overlap.
             Quad3D(d, 0, 0, 5, 1, Argb(255, 200, 0, 0));
             Quad3D(d, 0.5f, 0, 8, 2, Argb(255, 0, 0, 200));
         }},
        {"a depth clear between draws with depth writes off",
         [](Device& d, Textures&, int c)
         {
             Cell(d, c);
             // In both orders a step that drew with depth writes off runs just before this one or
             // just after it. Resetting the device leaves GL alone, so GL's depth mask can still
             // be off at this point, and glClear obeys that mask.
             d.Clear(kClearZBuffer, 0);
             d.SetTransform(Transform::Projection, Perspective());
             d.SetRenderState(RS::Lighting, 0);
             d.SetRenderState(RS::CullMode, Cull::None);
             d.SetRenderState(RS::ZWriteEnable, 0);
             Quad3D(d, 0, 0.5f, 5, 1, Argb(255, 200, 200, 0));
             Quad3D(d, 0.5f, 0, 8, 2, Argb(255, 0, 200, 200));
         }},
        {"alpha test, texture factor, clamped addressing",
         [](Device& d, Textures& t, int c)
         {
             Cell(d, c);
             d.SetRenderState(RS::AlphaTestEnable, 1);
             d.SetRenderState(RS::AlphaFunc, Cmp::GreaterEqual);
             // The texture's alpha steps 0, 5, 10 and 15 widen to 0, 85, 170 and 255. Against 112
             // only the last two pass, so texels from column 8 on are drawn.
             d.SetRenderState(RS::AlphaRef, 0x70);
             d.SetRenderState(RS::TextureFactor, Argb(255, 30, 160, 250));
             d.SetTextureStageState(0, SS::ColorArg2, Arg::TFactor);
             d.SetTextureStageState(0, SS::AddressU, Address::Clamp);
             d.SetTextureStageState(0, SS::AddressV, Address::Clamp);
             d.SetTexture(0, t.a.get());
             // Coordinates run to 1.5. Clamping repeats the opaque last column beyond 1, where
             // wrapping would bring back the transparent ones. With the alpha test, the left third
             // of the quad, 60 of 180 pixels, stays background.
             Quad2D(d, c, 5, 5, 180, 160, Argb(255, 255, 255, 255), 1.5f);
         }},
        {"re-uploading a texture between two draws that use the other one",
         [](Device& d, Textures& t, int c)
         {
             Cell(d, c);
             d.SetTexture(0, t.a.get());
             d.SetTexture(1, t.b.get());
             d.SetTextureStageState(1, SS::ColorOp, TexOp::Modulate);
             // The vertices carry a single coordinate set, so stage 1 has to read set 0 as well.
             d.SetTextureStageState(1, SS::TexCoordIndex, 0);
             Quad2D(d, c, 10, 10, 80, 80, Argb(255, 255, 255, 255));
             // The texels are the same as before, so only the upload itself can disturb anything.
             // Uploading in GL means binding the texture, and no SetTexture follows, so the device
             // has to see to it that both stages have their own textures for the second quad.
             FillA(*t.a);
             Quad2D(d, c, 100, 90, 80, 80, Argb(255, 255, 255, 255));
         }},
        {"a texture released and another made in its place",
         [](Device& d, Textures&, int c)
         {
             Cell(d, c);
             SurfaceDesc desc;
             desc.width = desc.height = 8;
             desc.format = PixelFormat::Rgb565();
             SurfacePtr first = d.CreateSurface(desc);
             // A failed ASSERT here returns from the lambda only. The test goes on with the
             // remaining steps.
             ASSERT_TRUE(first);
             FillB(*first);
             d.SetTexture(0, first.get());
             Quad2D(d, c, 10, 10, 80, 80, Argb(255, 255, 255, 255));
             // The second surface has the same size and format, and may get the same address or
             // the same GL texture name as the one released. A cache that compares only those
             // could take the new texture for the old one and skip work it needs.
             first.reset();
             SurfacePtr second = d.CreateSurface(desc);
             ASSERT_TRUE(second);
             FillB(*second);
             d.SetTexture(0, second.get());
             Quad2D(d, c, 100, 90, 80, 80, Argb(255, 255, 255, 255));
             // The surface dies with the lambda, so the stage must not keep a pointer to it.
             d.SetTexture(0, nullptr);
         }},
        {"a large draw after small ones (the vertex arrays grow)",
         [](Device& d, Textures&, int c)
         {
             Cell(d, c);
             const float ox = static_cast<float>((c % 5) * 205), oy = static_cast<float>((c / 5) * 192);
             std::vector<VtxRhw> v;
             std::vector<std::uint16_t> idx;
             // 40 * 40 separate triangles make 4800 vertices, well within 16-bit indices. The last
             // one reaches 39 * 5 + 4 = 199 across and 39 * 4.5 + 4 = 179.5 down, just inside the
             // cell, and the colour terms stop at 39 * 6 = 234, within a byte.
             for (int y = 0; y < 40; ++y)
                 for (int x = 0; x < 40; ++x)
                 {
                     const auto base = static_cast<std::uint16_t>(v.size());
                     const std::uint32_t color = Argb(255, x * 6, y * 6, 128);
                     const float px = ox + x * 5.0f, py = oy + y * 4.5f;
                     v.push_back({px, py, 0, 1, color, 0, 0});
                     v.push_back({px + 4, py, 0, 1, color, 0, 0});
                     v.push_back({px, py + 4, 0, 1, color, 0, 0});
                     for (int k : {0, 1, 2}) idx.push_back(static_cast<std::uint16_t>(base + k));
                 }
             EXPECT_TRUE(d.DrawIndexedPrimitive(
                 Primitive::TriangleList, Fvf::XyzRhw | Fvf::Diffuse | Fvf::Tex1, v.data(),
                 static_cast<std::uint32_t>(v.size()), idx.data(), static_cast<std::uint32_t>(idx.size())));
         }},
        {"two stages adding a second texture, coordinates from set 0",
         [](Device& d, Textures& t, int c)
         {
             Cell(d, c);
             d.SetTexture(0, t.a.get());
             d.SetTexture(1, t.b.get());
             d.SetTextureStageState(1, SS::ColorOp, TexOp::Add);
             // Stage 1 adds texture b to the result of stage 0, so a stage 1 left over from, or
             // missing after, another step changes the whole quad.
             d.SetTextureStageState(1, SS::ColorArg1, Arg::Texture);
             d.SetTextureStageState(1, SS::ColorArg2, Arg::Current);
             d.SetTextureStageState(1, SS::TexCoordIndex, 0);
             Quad2D(d, c, 10, 10, 170, 150, Argb(255, 120, 60, 60), 2);
         }},
        {"a quad larger than its viewport, without texture coordinates",
         [](Device& d, Textures& t, int c)
         {
             Cell(d, c);
             // Starting from the viewport Cell has just set keeps the smaller one in this step's
             // cell: it covers 40 to 120 across and 30 to 90 down.
             Viewport v = d.GetViewport();
             v.x += 40;
             v.y += 30;
             v.width = 80;
             v.height = 60;
             d.SetViewport(v);
             d.SetTexture(0, t.b.get());
             Quad2D(d, c, 0, 0, 200, 180, Argb(255, 240, 120, 0), 1, Fvf::XyzRhw | Fvf::Diffuse);
         }},
        {"screen-space lines and an unindexed quad",
         [](Device& d, Textures&, int c)
         {
             Cell(d, c);
             const float ox = static_cast<float>((c % 5) * 205), oy = static_cast<float>((c / 5) * 192);
             // The two diagonals of the cell, each in one colour, followed by a triangle. Neither
             // draw has an index array, and the primitive type changes between them.
             const VtxRhw line[4] = {{ox + 5, oy + 5, 0, 1, Argb(255, 255, 255, 0), 0, 0},
                                     {ox + 190, oy + 170, 0, 1, Argb(255, 255, 255, 0), 0, 0},
                                     {ox + 5, oy + 170, 0, 1, Argb(255, 0, 255, 255), 0, 0},
                                     {ox + 190, oy + 5, 0, 1, Argb(255, 0, 255, 255), 0, 0}};
             EXPECT_TRUE(
                 d.DrawPrimitive(Primitive::LineList, Fvf::XyzRhw | Fvf::Diffuse | Fvf::Tex1, line, 4));
             const VtxRhw tri[3] = {{ox + 50, oy + 50, 0, 1, Argb(255, 90, 0, 160), 0, 0},
                                    {ox + 150, oy + 50, 0, 1, Argb(255, 90, 0, 160), 1, 0},
                                    {ox + 50, oy + 150, 0, 1, Argb(255, 90, 0, 160), 0, 1}};
             EXPECT_TRUE(
                 d.DrawPrimitive(Primitive::TriangleList, Fvf::XyzRhw | Fvf::Diffuse | Fvf::Tex1, tri, 3));
         }},
    };
}

// Compares red, green and blue exactly and ignores alpha. No tolerance is needed, as both images
// have the step at the same place in the frame. The gaps between cells are not looked at. On the
// first difference it fills in the position and both colours; on a match the string is left alone.
bool SameCell(const Image& a, const Image& b, int cell, std::string* where)
{
    const int x0 = (cell % 5) * 205, y0 = (cell / 5) * 192;
    for (int y = y0; y < y0 + kCellH; ++y)
        for (int x = x0; x < x0 + kCellW; ++x)
        {
            const std::uint8_t *p = a.Pixel(x, y), *q = b.Pixel(x, y);
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2])
            {
                *where = "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " +
                         std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) +
                         " against " + std::to_string(q[0]) + " " + std::to_string(q[1]) + " " +
                         std::to_string(q[2]);
                return false;
            }
        }
    return true;
}

// First each step is drawn alone on its own device for a reference image, then all of them run on
// one device in two orders. A step uses the same cell both times, so position plays no part in a
// difference.
TEST(GfxDeviceStateCache, DrawsInSequenceMatchEachDrawOnAFreshDevice)
{
    const std::vector<Step> steps = Steps();
    // Forwards and backwards, so each step follows two different ones.
    std::vector<int> orders[2];
    for (int i = 0; i < static_cast<int>(steps.size()); ++i)
    {
        orders[0].push_back(i);
        // Inserting at the front reverses the list: three steps would give 0, 1, 2 and 2, 1, 0.
        orders[1].insert(orders[1].begin(), i);
    }
    std::vector<Image> fresh(steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        std::string error;
        std::unique_ptr<Device> d = Device::Create(DeviceOptions{}, &error);
        ASSERT_NE(d, nullptr) << error;
        // Declared after the device, so the textures are released before it at the end of each
        // round.
        Textures t = MakeTextures(*d);
        ASSERT_TRUE(t.a && t.b);
        d->Clear(kClearTarget | kClearZBuffer, kBackground);
        steps[i].draw(*d, t, static_cast<int>(i));
        ASSERT_TRUE(d->ReadBack(fresh[i]));
    }

    std::string error;
    std::unique_ptr<Device> d = Device::Create(DeviceOptions{}, &error);
    ASSERT_NE(d, nullptr) << error;
    Textures t = MakeTextures(*d);
    ASSERT_TRUE(t.a && t.b);
    for (int pass = 0; pass < 2; ++pass)
    {
        const std::vector<int>& order = orders[pass];
        BackToStart(*d);  // the whole frame: Clear keeps to the viewport
        d->Clear(kClearTarget | kClearZBuffer, kBackground);
        for (int i : order)
        {
            // Only the device's own state goes back. What the previous step left in GL is still
            // there, and that leftover is what the comparison puts to the test.
            BackToStart(*d);
            steps[i].draw(*d, t, i);
        }
        Image frame;
        ASSERT_TRUE(d->ReadBack(frame));
        // Cells are compared only after the whole pass, so a step that draws outside its cell can
        // show up as a failure of its neighbour.
        for (int i : order)
        {
            std::string where;
            EXPECT_TRUE(SameCell(frame, fresh[i], i, &where))
                << (pass == 0 ? "forwards" : "backwards") << ", step \"" << steps[i].name << "\": " << where;
        }
    }
}

// One setter between two otherwise equal draws must change what the second draws.
TEST(GfxDeviceStateCache, ASetterBetweenDrawsTakesEffect)
{
    using RS = RenderState;
    using SS = StageState;
    std::string error;
    std::unique_ptr<Device> d = Device::Create(DeviceOptions{}, &error);
    ASSERT_NE(d, nullptr) << error;
    Textures t = MakeTextures(*d);
    ASSERT_TRUE(t.a && t.b);
    struct Row
    {
        const char* name;
        std::function<void(Device&)> before, change;
        // Red, green and blue for the left quad, drawn before the change, then for the right one,
        // drawn after it.
        int r0, g0, b0, r1, g1, b1;  // the centre pixel before and after the change
    };
    // The quad is white with alpha 128 over the grey background; texture b's
    // centre texel (point filter) is blue.
    const Row rows[] = {
        {"blend on", [](Device& dev) { dev.SetTextureStageState(0, SS::AlphaArg1, Arg::Diffuse); },
         [](Device& dev)
         {
             dev.SetRenderState(RS::AlphaBlendEnable, 1);
             dev.SetRenderState(RS::SrcBlend, Blend::SrcAlpha);
             // 128 / 255 of white plus 127 / 255 of the background's 60 gives 128 + 29.9, about
             // 158.
             dev.SetRenderState(RS::DestBlend, Blend::InvSrcAlpha);
         },
         255, 255, 255, 158, 158, 158},
        {"texture set", [](Device&) {}, [&](Device& dev) { dev.SetTexture(0, t.b.get()); }, 255, 255, 255, 0,
         0, 255},
        {"texture cleared", [&](Device& dev) { dev.SetTexture(0, t.b.get()); },
         [](Device& dev) { dev.SetTexture(0, nullptr); }, 0, 0, 255, 255, 255, 255},
        {"colour op selects the diffuse", [&](Device& dev) { dev.SetTexture(0, t.b.get()); },
         [](Device& dev)
         {
             dev.SetTextureStageState(0, SS::ColorOp, TexOp::SelectArg1);
             dev.SetTextureStageState(0, SS::ColorArg1, Arg::Diffuse);
         },
         0, 0, 255, 255, 255, 255},
        {"texture factor", [](Device& dev) { dev.SetTextureStageState(0, SS::ColorArg2, Arg::TFactor); },
         [](Device& dev) { dev.SetRenderState(RS::TextureFactor, Argb(255, 255, 0, 0)); }, 255, 255, 255, 255,
         0, 0},
        {"alpha test refuses", [](Device& dev) { dev.SetTextureStageState(0, SS::AlphaArg1, Arg::Diffuse); },
         [](Device& dev)
         {
             dev.SetRenderState(RS::AlphaTestEnable, 1);
             dev.SetRenderState(RS::AlphaFunc, Cmp::Greater);
             // The quad's alpha of 128 is not above 200, so nothing is drawn and the background's
             // 60 remains.
             dev.SetRenderState(RS::AlphaRef, 200);
         },
         255, 255, 255, 60, 60, 60},
        {"viewport moved away", [](Device&) {},
         [](Device& dev) {
             // The new viewport spans 600 to 700 across, while the right quad spans 255 to 355, so
             // all of it is clipped.
             dev.SetViewport(Viewport{600, 0, 100, 100, 0, 1});
         },
         255, 255, 255, 60, 60, 60},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // One device serves all rows, so a row also starts with whatever the row before left in
        // GL.
        BackToStart(*d);
        d->Clear(kClearTarget | kClearZBuffer, kBackground);
        row.before(*d);
        Quad2D(*d, 0, 50, 50, 100, 80, Argb(128, 255, 255, 255));
        row.change(*d);
        // The same quad one cell to the right, so both results can be read from one frame. Cell is
        // not called: the viewport stays the whole frame unless the row changes it.
        Quad2D(*d, 1, 50, 50, 100, 80, Argb(128, 255, 255, 255));
        Image frame;
        ASSERT_TRUE(d->ReadBack(frame));
        // The left quad covers 50 to 150 by 50 to 130, so this is its centre. With texture b it
        // falls on texel (4, 4), which is blue. The tolerance of 2 allows for rounding in the
        // blend.
        const std::uint8_t* p = frame.Pixel(100, 90);
        EXPECT_NEAR(p[0], row.r0, 2);
        EXPECT_NEAR(p[1], row.g0, 2);
        EXPECT_NEAR(p[2], row.b0, 2);
        const std::uint8_t* q = frame.Pixel(205 + 100, 90);
        EXPECT_NEAR(q[0], row.r1, 2);
        EXPECT_NEAR(q[1], row.g1, 2);
        EXPECT_NEAR(q[2], row.b1, 2);
    }
}

}  // namespace
