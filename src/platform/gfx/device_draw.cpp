// The drawing device: scenes, clears and the draw itself (vertex unpacking,
// transforms, vertex arrays), and sphere visibility.
#include "platform/gfx/device.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gfx/detail/device_impl.h"

namespace gfx
{
using detail::ArgbToFloats;

namespace
{
// Turns the caller's vertex records, matrices and viewport into fixed-function GL draws, clears
// and sphere tests. A draw is checked, then either gathered for later or unpacked into shared
// scratch arrays and submitted at once. Submission first brings GL's state in line through a cache
// that skips calls GL has already seen, so GL state changed elsewhere must be voided in that
// cache. Matrices are built for row vectors, so a product applies its left factor first. The order
// inside PrepareSubmit matters: buffers come before array pointers, and lights before the world
// matrix.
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
    // Only the z scale is written, so this counts on a default Matrix4 being the identity.
    // Multiplied on the right of a view it negates eye z; on the left of a projection it undoes
    // that, so clip positions stay the same.
    Matrix4 s;
    s.m[2][2] = -1;
    return s;
}

// Depth in [0, w] becomes GL's [-w, w].
Matrix4 DepthToGl()
{
    Matrix4 c;
    // For a row vector this gives z' = 2z - w and leaves x, y and w alone: z = 0 becomes -w and z
    // = w stays w.
    c.m[2][2] = 2;
    c.m[3][2] = -1;
    return c;
}
}  // namespace

bool Device::BeginScene()
{
    // Scenes do not nest: a second call before EndScene fails and changes nothing.
    if (inScene_) return false;
    inScene_ = true;
    SDL_GL_MakeCurrent(impl_->window, impl_->context);
    impl_->gl.BindFramebuffer(GL_FRAMEBUFFER, impl_->fbo);
    return true;
}

// Ends the scene flag only. Gathered draws are not sent here; they wait for a flush or for
// Present.
void Device::EndScene()
{
    inScene_ = false;
}

void Device::Clear(std::uint32_t flags, std::uint32_t argb, float z)
{
    if (batching_)
    {
        // While batching, the clear is queued among the gathered draws so that it keeps its place
        // in their order.
        AppendClear(flags, argb, z);
        return;
    }
    // Draws gathered earlier have to land before the clear, or they would appear on top of the
    // cleared area.
    Flush();
    // This clear bypasses the gathered list, so Present must not try to record the frame and
    // compare it with the last one.
    impl_->frameWhole = false;
    ClearNow(flags, argb, z);
}

// Clears the viewport rectangle, using the viewport as it stands at the time of the call. It
// neither flushes nor makes the context current; the clip rectangle plays no part.
void Device::ClearNow(std::uint32_t flags, std::uint32_t argb, float z)
{
    Impl& im = *impl_;
    detail::GlCache& c = im.cache;
    im.gl.BindFramebuffer(GL_FRAMEBUFFER, im.fbo);
    c.framebuffer = true;
    // The scissor stays on afterwards: screen-space draws use the same rectangle.
    c.Enable(detail::GlCache::kScissor, true);
    // glClear ignores the GL viewport, so the scissor does the limiting. GL counts y from the
    // bottom: in a frame 480 high, a viewport at y 10 with height 100 starts at 480 - 10 - 100 =
    // 370.
    c.Scissor(viewport_.x, options_.height - viewport_.y - viewport_.height, viewport_.width,
              viewport_.height);
    GLbitfield mask = 0;
    if (flags & kClearTarget)
    {
        GLfloat rgba[4];
        ArgbToFloats(argb, rgba);
        glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        // glClear obeys the write masks, so a colour or depth mask left by an earlier draw would
        // block the clear.
        c.ColorMaskAll();
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & kClearZBuffer)
    {
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        c.DepthMask(true);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (mask) glClear(mask);
}

// Draws unindexed vertices by way of the indexed path, with a kept list 0, 1, 2 and so on as the
// indices. A zero count is turned down there.
bool Device::DrawPrimitive(Primitive type, std::uint32_t fvf, const void* vertices, std::uint32_t vertexCount)
{
    // Indices have 16 bits: 65536 vertices need indices up to 65535, the largest that fits.
    if (vertexCount > 65536) return false;
    std::vector<std::uint16_t>& idx = impl_->sequence;
    // The list grows to the largest count seen and is never rewritten, since entry i is i for
    // every draw.
    if (idx.size() < vertexCount)
    {
        const std::size_t from = idx.size();
        idx.resize(vertexCount);
        for (std::size_t i = from; i < vertexCount; ++i) idx[i] = static_cast<std::uint16_t>(i);
    }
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
    // GL would read past the end of the arrays for an index out of range, so each one is checked
    // before anything is counted, gathered or drawn.
    for (std::uint32_t i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount) return false;
    ++stats_.draws;
    if (fvf & Fvf::XyzRhw) ++stats_.screenDraws;
    if (batching_)
    {
        AppendToBatch(type, fvf, vertices, vertexCount, indices, indexCount);
        return true;
    }
    // Gathered vertices sit in the same scratch arrays that the next line fills from 0. They must
    // be sent first, both to keep the order of drawing and because they would be overwritten.
    Flush();
    UnpackVertices(fvf, vertices, vertexCount, 0);
    Impl& im = *impl_;
    im.frameWhole = false;
    im.arrays = detail::DrawArrays{};
    // The pointers are taken after unpacking, because growing a vector can move its storage.
    im.arrays.positions = im.positions.data();
    im.arrays.normals = im.normals.data();
    im.arrays.colors = im.colors.data();
    for (int t = 0; t < 3; ++t) im.arrays.texcoords[t] = im.texcoords[t].data();
    Submit(type, fvf, indices, indexCount);
    return true;
}

// Sets up the state and issues one GL draw from the arrays described in impl_->arrays, which the
// caller must have filled. The indices are a memory address, or a byte offset when an index buffer
// is bound; `wide` means 32-bit indices.
void Device::Submit(Primitive type, std::uint32_t fvf, const void* indices, std::uint32_t indexCount,
                    bool wide)
{
    PrepareSubmit(fvf);
    glDrawElements(type == Primitive::TriangleList ? GL_TRIANGLES : GL_LINES,
                   static_cast<GLsizei>(indexCount), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, indices);
    ++stats_.glDraws;
    if (fvf & Fvf::XyzRhw) ++stats_.screenGlDraws;
}

// Draws several runs of one mesh's indices, each given as first index and count. The mesh's arrays
// must already be in impl_->arrays. With glMultiDrawElements the state is prepared once for the
// lot and counts as one GL draw; otherwise each run goes through Submit.
void Device::SubmitRuns(Primitive type, const Mesh& mesh, const std::pair<std::uint32_t, std::uint32_t>* runs,
                        std::size_t count)
{
    Impl& im = *impl_;
    if (count == 0) return;
    if (count == 1 || !im.gl.MultiDrawElements)
    {
        for (std::size_t i = 0; i < count; ++i)
            Submit(type, mesh.fvf_, MeshIndices(mesh, runs[i].first), runs[i].second);
        return;
    }
    im.runCounts.resize(count);
    im.runStarts.resize(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        im.runCounts[i] = static_cast<GLsizei>(runs[i].second);
        // The starts are in bytes or addresses, not index numbers: with an index buffer, a run
        // from index 30 starts at offset 60.
        im.runStarts[i] = MeshIndices(mesh, runs[i].first);
    }
    PrepareSubmit(mesh.fvf_);
    im.gl.MultiDrawElements(type == Primitive::TriangleList ? GL_TRIANGLES : GL_LINES, im.runCounts.data(),
                            GL_UNSIGNED_SHORT, im.runStarts.data(), static_cast<GLsizei>(count));
    ++stats_.glDraws;
}

// Brings GL to the state the next draw needs, from the device's settings and the vertex format.
// The steps depend on each other, so keep their order when adding one.
void Device::PrepareSubmit(std::uint32_t fvf)
{
    Impl& im = *impl_;
    SDL_GL_MakeCurrent(im.window, im.context);
    if (!im.cache.framebuffer)
    {
        im.gl.BindFramebuffer(GL_FRAMEBUFFER, im.fbo);
        im.cache.framebuffer = true;
    }
    // Array pointers are read relative to the buffer bound when they are set.
    im.cache.ArrayBuffer(im.gl, im.arrays.vertexBuffer);
    // With an index buffer bound, GL takes the draw's index argument as an offset; with none
    // bound, as a pointer. The binding must therefore match impl_->arrays.
    im.cache.ElementBuffer(im.gl, im.arrays.indexBuffer);
    const bool rhw = (fvf & Fvf::XyzRhw) != 0;
    const bool hasNormal = (fvf & Fvf::Normal) != 0;
    const bool hasDiffuse = (fvf & Fvf::Diffuse) != 0;
    const int texSets = static_cast<int>((fvf & Fvf::TexCountMask) >> 8);

    ApplyTransforms(rhw);
    // Lights are placed under the view matrix alone, before the world matrix joins it.
    ApplyLighting(rhw, hasDiffuse);
    // Lighting may have left the view matrix alone in the model-view slot, so this load comes
    // after it. Screen-space draws keep the identity set by ApplyTransforms.
    if (!rhw) LoadWorldViewMatrix();
    ApplyDepthAndCulling();
    ApplyBlendAndAlphaTest();
    ApplyFog(rhw);
    ApplyTextureStages(texSets);
    BindVertexArrays(hasNormal, hasDiffuse);
}

// Unpacks the records into GL's arrays from vertex `base` on.
void Device::UnpackVertices(std::uint32_t fvf, const void* vertices, std::uint32_t vertexCount,
                            std::uint32_t base)
{
    Impl& im = *impl_;
    const std::uint32_t stride = FvfStride(fvf);
    const bool rhw = (fvf & Fvf::XyzRhw) != 0;
    const bool hasNormal = (fvf & Fvf::Normal) != 0;
    const bool hasDiffuse = (fvf & Fvf::Diffuse) != 0;
    const int texSets = static_cast<int>((fvf & Fvf::TexCountMask) >> 8);
    const auto* bytes = static_cast<const std::uint8_t*>(vertices);
    const std::size_t end = static_cast<std::size_t>(base) + vertexCount;
    // The arrays only grow: shrinking and growing again would fill them with
    // zeros anew every frame. What lies past the gathered vertices is not read.
    auto grow = [](auto& v, std::size_t size)
    {
        if (v.size() < size) v.resize(size);
    };
    grow(im.positions, end * 4);
    if (hasNormal) grow(im.normals, end * 3);
    if (hasDiffuse) grow(im.colors, end * 4);
    for (int t = 0; t < texSets; ++t) grow(im.texcoords[t], end * 2);
    for (std::uint32_t k = 0; k < vertexCount; ++k)
    {
        const std::size_t v = base + k;
        const std::uint8_t* p = bytes + static_cast<std::size_t>(k) * stride;
        float f[4];
        // memcpy is used because the caller's records need not be aligned for floats. Screen-space
        // positions carry a fourth float, rhw; for the others f[3] stays unset and is not read.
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
            // The packed colour is ARGB and GL wants the bytes as R, G, B, A: 0x80FF4020 becomes
            // FF, 40, 20, 80.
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
}

// Sets the scissor to the clip rectangle, cut down to the viewport for screen-space draws or to
// the whole frame for the rest.
void Device::ApplyScissor(bool viewport)
{
    detail::GlCache& c = impl_->cache;
    FrameRect r = viewport ? FrameRect{viewport_.x, viewport_.y, viewport_.x + viewport_.width,
                                       viewport_.y + viewport_.height}
                           : FrameRect{0, 0, options_.width, options_.height};
    // A clip covering the whole frame cuts nothing, so the test is turned off.
    if (!viewport && r == clip_)
    {
        c.Enable(detail::GlCache::kScissor, false);
        return;
    }
    r = {std::max(r.x0, clip_.x0), std::max(r.y0, clip_.y0), std::min(r.x1, clip_.x1),
         std::min(r.y1, clip_.y1)};
    // Rectangles that do not meet would give a negative size, which glScissor rejects. With x from
    // 0 to 100 against a clip from 200 to 300, x0 is 200 and x1 is 100; raising x1 to 200 gives
    // width 0, and nothing is drawn.
    r.x1 = std::max(r.x1, r.x0);
    r.y1 = std::max(r.y1, r.y0);
    c.Enable(detail::GlCache::kScissor, true);
    c.Scissor(r.x0, options_.height - r.y1, r.x1 - r.x0, r.y1 - r.y0);
}

void Device::ApplyTransforms(bool rhw)
{
    detail::GlCache& c = impl_->cache;
    if (rhw)
    {
        // Screen-space positions are in frame pixels, so the GL viewport spans the frame and the
        // scissor does the cutting to the device's viewport.
        c.Viewport(0, 0, options_.width, options_.height);
        c.DepthRange(0.0f, 1.0f);
        // The cache remembers just the kind of matrix, not the frame size it was built from; a
        // change of size would have to reset the kind.
        if (c.projectionKind != detail::GlCache::kMatrixScreen)
        {
            c.MatrixMode(GL_PROJECTION);
            glLoadIdentity();
            // Top is 0 and bottom the height, so y runs downwards. Near 0 and far -1 make z' = 2z
            // - 1, which with the depth range 0 to 1 writes z to the depth buffer unchanged.
            glOrtho(0, options_.width, options_.height, 0, 0, -1);
            c.projectionKind = detail::GlCache::kMatrixScreen;
        }
        if (c.modelviewKind != detail::GlCache::kMatrixScreen)
        {
            c.MatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            c.modelviewKind = detail::GlCache::kMatrixScreen;
        }
        ApplyScissor(true);
    }
    else
    {
        ApplyScissor(false);
        c.Viewport(viewport_.x, options_.height - viewport_.y - viewport_.height, viewport_.width,
                   viewport_.height);
        c.DepthRange(viewport_.minZ, viewport_.maxZ);
        // FlipZ undoes the flip that the model-view matrix ends with, the projection follows, and
        // DepthToGl adapts its depth range last.
        const Matrix4 proj = Multiply(Multiply(FlipZ(), projection_), DepthToGl());
        if (c.projectionKind != detail::GlCache::kMatrixLoaded ||
            std::memcmp(&c.projection, &proj, sizeof proj))
        {
            c.MatrixMode(GL_PROJECTION);
            // The rows go in as GL's columns. That is the transpose needed to go from row vectors
            // to GL's column vectors, so none is done by hand.
            glLoadMatrixf(&proj.m[0][0]);
            c.projection = proj;
            c.projectionKind = detail::GlCache::kMatrixLoaded;
        }
        // The model-view matrix is loaded by the lighting (the view alone, for
        // placing lights) and then by LoadWorldViewMatrix.
    }
}

// Loads the model-view matrix unless GL already holds the same bits. Changing that matrix
// elsewhere without updating the cache would make this skip a load that is needed.
void Device::LoadModelview(const Matrix4& matrix)
{
    detail::GlCache& c = impl_->cache;
    if (c.modelviewKind == detail::GlCache::kMatrixLoaded &&
        !std::memcmp(&c.modelview, &matrix, sizeof matrix))
        return;
    c.MatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&matrix.m[0][0]);
    c.modelview = matrix;
    c.modelviewKind = detail::GlCache::kMatrixLoaded;
}

// Kept apart from LoadViewMatrix so that the lighting can compare the matrix with the cached one
// without loading it.
Matrix4 Device::ViewMatrixForLights() const
{
    return Multiply(view_, FlipZ());
}

void Device::LoadViewMatrix()
{
    LoadModelview(ViewMatrixForLights());
}

void Device::LoadWorldViewMatrix()
{
    LoadModelview(Multiply(Multiply(world_, view_), FlipZ()));
}

// Points GL at the position, normal and colour arrays, or sets a constant where the format has
// none. The flags are tested against 1 and 0 separately, so a cached value that is neither makes
// both the enabling and the disabling calls go out.
void Device::BindVertexArrays(bool hasNormal, bool hasDiffuse)
{
    Impl& im = *impl_;
    detail::GlCache& c = im.cache;
    if (c.vertexArray != 1)
    {
        glEnableClientState(GL_VERTEX_ARRAY);
        c.vertexArray = 1;
    }
    if (c.vertexPointer != im.arrays.positions)
    {
        glVertexPointer(4, GL_FLOAT, 0, im.arrays.positions);
        c.vertexPointer = im.arrays.positions;
    }
    // A value set with the array off stays until it is set again; a draw with
    // the array on leaves it undefined.
    if (hasNormal)
    {
        if (c.normalArray != 1)
        {
            glEnableClientState(GL_NORMAL_ARRAY);
            c.normalArray = 1;
            // Drawing with the array on spoils the current normal, so the zero normal has to be
            // set again once the array goes off.
            c.normalZero = false;
        }
        if (c.normalPointer != im.arrays.normals)
        {
            glNormalPointer(GL_FLOAT, 0, im.arrays.normals);
            c.normalPointer = im.arrays.normals;
        }
    }
    else
    {
        if (c.normalArray != 0)
        {
            glDisableClientState(GL_NORMAL_ARRAY);
            c.normalArray = 0;
        }
        if (!c.normalZero)
        {
            glNormal3f(0, 0, 0);
            c.normalZero = true;
        }
    }
    if (hasDiffuse)
    {
        if (c.colorArray != 1)
        {
            glEnableClientState(GL_COLOR_ARRAY);
            c.colorArray = 1;
            c.colorWhite = false;
        }
        if (c.colorPointer != im.arrays.colors)
        {
            glColorPointer(4, GL_UNSIGNED_BYTE, 0, im.arrays.colors);
            c.colorPointer = im.arrays.colors;
        }
    }
    else
    {
        // Unlit vertices without a colour are white.
        if (c.colorArray != 0)
        {
            glDisableClientState(GL_COLOR_ARRAY);
            c.colorArray = 0;
        }
        if (!c.colorWhite)
        {
            glColor4f(1, 1, 1, 1);
            c.colorWhite = true;
        }
    }
}

// Tests spheres against the six planes of the view volume. For plane p, bit p means the sphere
// crosses it and kSphereOutsideBase << p that it lies wholly outside; 0 means fully inside.
// Centres and radii are in the space before the world matrix, so no scaling of the radii is
// needed.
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
        // A clip coordinate is the point times one column, so x >= -w turns into (cw + cx) · point
        // >= 0, and likewise for the others. Near is cz alone because depth here starts at 0, not
        // -w.
        planes[0][k] = cw + cx;
        planes[1][k] = cw - cx;
        planes[2][k] = cw - cy;
        planes[3][k] = cw + cy;
        planes[4][k] = cz;
        planes[5][k] = cw - cz;
    }
    for (auto& p : planes)
    {
        // Dividing by the normal's length turns the plane value into a true distance that can be
        // held against a radius. A plane without a direction is left as it is.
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
            // With radius 2, a distance of -3 is outside, 1 crosses and 2 is inside. A sphere
            // touching from outside, at -2, still counts as crossing.
            if (d < -radii[i])
                r |= kSphereOutsideBase << p;
            else if (d < radii[i])
                r |= 1u << p;
        }
        results[i] = r;
    }
}

}  // namespace gfx
