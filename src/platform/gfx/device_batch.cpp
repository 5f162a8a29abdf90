// The drawing device: draws gathered into batches and sent to GL together,
// their vertices streamed through one buffer object.
//
// Interface drawing asks for many small quads, each under states of its own
// (one texture per picture, states set and put back around every call). On
// llvmpipe every draw whose states differ from the last one's makes the
// driver copy its whole fragment state (tens of kilobytes) into the scene, so
// the cost is in the number of state changes, not in the vertices. Draws with
// the same states are joined; a draw may also join an earlier batch than the
// last when it covers no pixel of the batches drawn after that one, which
// leaves every pixel's sequence of writes as it was.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/detail/device_impl.h"
#include "platform/gfx/device.h"

namespace gfx
{
namespace
{
// How far back a draw looks for a batch of its states, and how many batches
// wait at most: enough for a screen of gadgets or a few dozen men's parts,
// bounded for the search.
constexpr std::size_t kLookBack = 24;
constexpr std::size_t kSceneLookBack = 64;
constexpr std::size_t kMaxBatches = 1024;
// Vertices gathered at most before they are sent.
constexpr std::uint32_t kMaxGathered = 1u << 20;
// A frame of more vertices than this is not kept for comparison: it is a
// moving scene, and copying it costs more than it could save.
constexpr std::uint32_t kMaxRecorded = 1u << 16;
constexpr detail::Box kEverywhere{-INFINITY, -INFINITY, INFINITY, INFINITY};
// Boxes a batch keeps before they are merged into one.
constexpr std::size_t kMaxBoxes = 12;

// The pixels a draw may touch: its vertices' extent and one pixel around it
// (rasterisation rules, the half-pixel shift, line width). A vertex that is
// not finite could land anywhere.
detail::Box BoundsOf(const float* positions, std::uint32_t count)
{
    detail::Box b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const float w = positions[i * 4 + 3];
        const float x = positions[i * 4] / w, y = positions[i * 4 + 1] / w;
        if (!std::isfinite(x) || !std::isfinite(y)) return kEverywhere;
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
    }
    return {std::floor(b.x0) - 1.0f, std::floor(b.y0) - 1.0f, std::ceil(b.x1) + 1.0f, std::ceil(b.y1) + 1.0f};
}

bool Overlaps(const std::vector<detail::Box>& boxes, const detail::Box& box)
{
    for (const detail::Box& b : boxes)
        if (b.Overlaps(box)) return true;
    return false;
}

void AddBox(std::vector<detail::Box>& boxes, const detail::Box& box)
{
    if (boxes.size() < kMaxBoxes)
    {
        boxes.push_back(box);
        return;
    }
    detail::Box& all = boxes.front();
    for (const detail::Box& b : boxes)
        all = {std::min(all.x0, b.x0), std::min(all.y0, b.y0), std::max(all.x1, b.x1),
               std::max(all.y1, b.y1)};
    all = {std::min(all.x0, box.x0), std::min(all.y0, box.y0), std::max(all.x1, box.x1),
           std::max(all.y1, box.y1)};
    boxes.resize(1);
}
}  // namespace

void Device::SetBatching(bool on)
{
    Flush();
    batching_ = on;
}

bool Device::BatchMatches(std::size_t index, Primitive type, std::uint32_t fvf, const Mesh* mesh)
{
    Impl::Batch& b = impl_->batches[index];
    if (b.clear || b.type != type || b.fvf != fvf || b.mesh != mesh) return false;
    if (b.stateVersion == stateVersion_) return true;
    // States set and put back (as the 2D helpers do around every call) still match.
    if (b.textures != textures_ || b.renderStates != renderStates_ || b.stageStates != stageStates_ ||
        std::memcmp(&b.viewport, &viewport_, sizeof viewport_) || b.clip != clip_)
        return false;
    if (b.scene &&
        (std::memcmp(&b.material, &material_, sizeof material_) ||
         std::memcmp(&b.world, &world_, sizeof world_) || std::memcmp(&b.view, &view_, sizeof view_) ||
         std::memcmp(&b.projection, &projection_, sizeof projection_) || b.lightOn != lightOn_ ||
         std::memcmp(&b.lights, &lights_, sizeof lights_)))
        return false;
    b.stateVersion = stateVersion_;
    return true;
}

// A 3D draw whose pixels come out the same in any order among its kind: the
// nearest surface wins, and nothing reads the colour already there.
bool Device::SolidSceneDraw(std::uint32_t fvf) const
{
    const auto& rs = renderStates_;
    const std::uint32_t func = rs[static_cast<int>(RenderState::ZFunc)];
    return !(fvf & Fvf::XyzRhw) && rs[static_cast<int>(RenderState::ZEnable)] &&
           rs[static_cast<int>(RenderState::ZWriteEnable)] &&
           !rs[static_cast<int>(RenderState::AlphaBlendEnable)] &&
           (func == Cmp::Less || func == Cmp::LessEqual);
}

std::size_t Device::BatchFor(Primitive type, std::uint32_t fvf, const Mesh* mesh, const float box4[4])
{
    Impl& im = *impl_;
    const bool scene = !(fvf & Fvf::XyzRhw);
    const bool solid = SolidSceneDraw(fvf);
    // Where a 3D draw lands on the screen is not worked out: it may touch any pixel.
    const detail::Box box = box4 ? detail::Box{box4[0], box4[1], box4[2], box4[3]} : kEverywhere;

    // The latest batch of these states this draw can join without changing a pixel.
    const std::size_t back = scene ? kSceneLookBack : kLookBack;
    const std::size_t stop = im.batchCount > back ? im.batchCount - back : 0;
    for (std::size_t i = im.batchCount; i-- > stop;)
    {
        if (BatchMatches(i, type, fvf, mesh))
        {
            AddBox(im.batches[i].boxes, box);
            return i;
        }
        const Impl::Batch& passed = im.batches[i];
        if (scene ? !(solid && passed.solid) : Overlaps(passed.boxes, box)) break;
    }
    if (im.batches.size() == im.batchCount) im.batches.emplace_back();
    Impl::Batch& b = im.batches[im.batchCount];
    b.clear = false;
    b.type = type;
    b.fvf = fvf;
    b.stateVersion = stateVersion_;
    b.renderStates = renderStates_;
    b.stageStates = stageStates_;
    b.textures = textures_;
    b.viewport = viewport_;
    b.clip = clip_;
    b.scene = scene;
    b.solid = solid;
    if (scene)
    {
        b.world = world_;
        b.view = view_;
        b.projection = projection_;
        b.material = material_;
        b.lights = lights_;
        b.lightOn = lightOn_;
    }
    b.indices.clear();
    b.boxes.clear();
    b.mesh = mesh;
    b.meshSerial = mesh ? mesh->serial_ : 0;
    b.ranges.clear();
    AddBox(b.boxes, box);
    return im.batchCount++;
}

void Device::AppendToBatch(Primitive type, std::uint32_t fvf, const void* vertices, std::uint32_t vertexCount,
                           const std::uint16_t* indices, std::uint32_t indexCount)
{
    Impl& im = *impl_;
    if (im.gathered + vertexCount > kMaxGathered || im.batchCount == kMaxBatches) Flush();
    const std::uint32_t base = im.gathered;
    UnpackVertices(fvf, vertices, vertexCount, base);
    const bool scene = !(fvf & Fvf::XyzRhw);
    float box[4];
    if (!scene)
    {
        const detail::Box b = BoundsOf(&im.positions[static_cast<std::size_t>(base) * 4], vertexCount);
        box[0] = b.x0, box[1] = b.y0, box[2] = b.x1, box[3] = b.y1;
    }
    Impl::Batch& b = im.batches[BatchFor(type, fvf, nullptr, scene ? nullptr : box)];
    const std::size_t at = b.indices.size();
    b.indices.resize(at + indexCount);
    for (std::uint32_t i = 0; i < indexCount; ++i) b.indices[at + i] = indices[i] + base;
    im.gathered += vertexCount;
}

bool Device::DrawMesh(Primitive type, const Mesh& mesh, std::uint32_t firstIndex, std::uint32_t indexCount)
{
    const std::uint32_t per = type == Primitive::TriangleList ? 3 : 2;
    if (mesh.device_ != this || indexCount == 0 || indexCount % per != 0 || firstIndex > mesh.indexCount_ ||
        indexCount > mesh.indexCount_ - firstIndex)
        return false;
    ++stats_.draws;
    ++stats_.meshDraws;
    Impl& im = *impl_;
    if (!batching_)
    {
        Flush();
        im.frameWhole = false;
        SetMeshArrays(mesh);
        Submit(type, mesh.fvf_, MeshIndices(mesh, firstIndex), indexCount);
        return true;
    }
    if (im.batchCount == kMaxBatches) Flush();
    Impl::Batch& b = im.batches[BatchFor(type, mesh.fvf_, &mesh, nullptr)];
    // A run that continues the last one is drawn with it.
    if (!b.ranges.empty() && b.ranges.back().first + b.ranges.back().second == firstIndex)
        b.ranges.back().second += indexCount;
    else
        b.ranges.emplace_back(firstIndex, indexCount);
    return true;
}

// A clear waits among the gathered draws (a frame that starts with one can be
// told from the last frame shown before anything is drawn). Nothing drawn after
// it moves before it within its rectangle.
void Device::AppendClear(std::uint32_t flags, std::uint32_t argb, float z)
{
    Impl& im = *impl_;
    if (im.batchCount == kMaxBatches) Flush();
    if (im.batches.size() == im.batchCount) im.batches.emplace_back();
    Impl::Batch& b = im.batches[im.batchCount++];
    b.clear = true;
    b.clearFlags = flags;
    b.clearArgb = argb;
    b.clearZ = z;
    b.type = Primitive::TriangleList;
    b.fvf = 0;
    b.stateVersion = 0;
    b.renderStates = renderStates_;
    b.stageStates = stageStates_;
    b.textures = textures_;
    b.viewport = viewport_;
    b.clip = clip_;
    b.scene = false;
    b.solid = false;
    b.indices.clear();
    b.mesh = nullptr;
    b.meshSerial = 0;
    b.ranges.clear();
    b.boxes.assign(1,
                   detail::Box{static_cast<float>(viewport_.x) - 1.0f, static_cast<float>(viewport_.y) - 1.0f,
                               static_cast<float>(viewport_.x + viewport_.width) + 1.0f,
                               static_cast<float>(viewport_.y + viewport_.height) + 1.0f});
}

// The gathered vertices and every batch's indices into the stream buffers:
// each upload takes fresh storage, so GL never waits for a frame still
// reading the old one.
void Device::UploadGathered()
{
    Impl& im = *impl_;
    const std::size_t n = im.gathered;
    im.allIndices.clear();
    for (std::size_t i = 0; i < im.batchCount; ++i)
        im.allIndices.insert(im.allIndices.end(), im.batches[i].indices.begin(), im.batches[i].indices.end());
    im.arrays = detail::DrawArrays{};
    if (!im.gl.buffersAvailable)
    {
        im.arrays.positions = im.positions.data();
        im.arrays.normals = im.normals.data();
        im.arrays.colors = im.colors.data();
        for (int t = 0; t < 3; ++t) im.arrays.texcoords[t] = im.texcoords[t].data();
        im.streamArrays = im.arrays;
        return;
    }
    if (!im.vertexBuffer) im.gl.GenBuffers(1, &im.vertexBuffer);
    if (!im.indexBuffer) im.gl.GenBuffers(1, &im.indexBuffer);
    // An array holds values up to the last gathered draw that has it (none: no room).
    auto bytes = [n](const auto& v, std::size_t per) { return std::min(v.size(), n * per) * sizeof v[0]; };
    const std::size_t parts[6] = {bytes(im.positions, 4),    bytes(im.normals, 3),
                                  bytes(im.colors, 4),       bytes(im.texcoords[0], 2),
                                  bytes(im.texcoords[1], 2), bytes(im.texcoords[2], 2)};
    const void* sources[6] = {im.positions.data(),    im.normals.data(),      im.colors.data(),
                              im.texcoords[0].data(), im.texcoords[1].data(), im.texcoords[2].data()};
    std::size_t total = 0;
    for (std::size_t p : parts) total += p;
    im.cache.ArrayBuffer(im.gl, im.vertexBuffer);
    im.gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(total), nullptr, GL_STREAM_DRAW);
    const void** slots[6] = {&im.arrays.positions,    &im.arrays.normals,      &im.arrays.colors,
                             &im.arrays.texcoords[0], &im.arrays.texcoords[1], &im.arrays.texcoords[2]};
    std::size_t offset = 0;
    for (int i = 0; i < 6; ++i)
    {
        if (parts[i])
            im.gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), parts[i], sources[i]);
        *slots[i] = reinterpret_cast<const void*>(offset);
        offset += parts[i];
    }
    im.cache.ElementBuffer(im.gl, im.indexBuffer);
    im.gl.BufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(im.allIndices.size() * sizeof(std::uint32_t)),
                     im.allIndices.data(), GL_STREAM_DRAW);
    im.arrays.vertexBuffer = im.vertexBuffer;
    im.arrays.indexBuffer = im.indexBuffer;
    im.streamArrays = im.arrays;
}

void Device::Flush()
{
    Impl& im = *impl_;
    if (im.batchCount == 0) return;
    // Drawn before the frame is shown: the frame buffer no longer holds the last frame shown.
    im.frameWhole = false;
    SendGathered();
    // GL starts on them now: a software rasteriser's threads draw while the caller goes on.
    glFlush();
}

void Device::SendGathered()
{
    Impl& im = *impl_;
    if (im.batchCount == 0) return;
    SDL_GL_MakeCurrent(im.window, im.context);
    UploadGathered();
    std::size_t first = 0;
    for (std::size_t i = 0; i < im.batchCount; ++i)
    {
        Impl::Batch& b = im.batches[i];
        const std::size_t count = b.indices.size();
        const void* indices = im.arrays.indexBuffer
                                  ? reinterpret_cast<const void*>(first * sizeof(std::uint32_t))
                                  : static_cast<const void*>(im.allIndices.data() + first);
        first += count;
        // Each batch goes out under the states it was asked under; the ones set since come back after.
        auto swapStates = [&]
        {
            std::swap(renderStates_, b.renderStates);
            std::swap(stageStates_, b.stageStates);
            std::swap(textures_, b.textures);
            std::swap(viewport_, b.viewport);
            std::swap(clip_, b.clip);
            if (!b.scene) return;
            std::swap(world_, b.world);
            std::swap(view_, b.view);
            std::swap(projection_, b.projection);
            std::swap(material_, b.material);
            std::swap(lights_, b.lights);
            std::swap(lightOn_, b.lightOn);
        };
        swapStates();
        if (b.clear)
        {
            ClearNow(b.clearFlags, b.clearArgb, b.clearZ);
        }
        else if (b.mesh)
        {
            SetMeshArrays(*b.mesh);
            SubmitRuns(b.type, *b.mesh, b.ranges.data(), b.ranges.size());
            im.arrays = im.streamArrays;
        }
        else
        {
            Submit(b.type, b.fvf, indices, static_cast<std::uint32_t>(count), true);
        }
        swapStates();
    }
    im.batchCount = 0;
    im.gathered = 0;
}

bool Device::RecordFrame(std::vector<std::uint8_t>& out) const
{
    const Impl& im = *impl_;
    out.clear();
    if (im.batchCount == 0 || im.gathered > kMaxRecorded) return false;
    const Impl::Batch& first = im.batches[0];
    const std::uint32_t whole = kClearTarget | kClearZBuffer;
    if (!first.clear || (first.clearFlags & whole) != whole || first.viewport.x != 0 ||
        first.viewport.y != 0 || first.viewport.width != options_.width ||
        first.viewport.height != options_.height)
        return false;
    auto put = [&out](const void* p, std::size_t n)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    for (std::size_t i = 0; i < im.batchCount; ++i)
    {
        const Impl::Batch& b = im.batches[i];
        const std::uint32_t head[5] = {b.clear ? 1u : 0u, static_cast<std::uint32_t>(b.type), b.fvf,
                                       b.clear ? b.clearFlags : 0u, b.clear ? b.clearArgb : 0u};
        put(head, sizeof head);
        put(&b.clearZ, sizeof b.clearZ);
        put(&b.viewport, sizeof b.viewport);
        put(&b.clip, sizeof b.clip);
        put(b.renderStates.data(), sizeof b.renderStates);
        put(b.stageStates.data(), sizeof b.stageStates);
        put(b.textures.data(), sizeof b.textures);
        if (b.scene)
        {
            put(&b.world, sizeof b.world);
            put(&b.view, sizeof b.view);
            put(&b.projection, sizeof b.projection);
            put(&b.material, sizeof b.material);
            put(b.lights.data(), sizeof b.lights);
            put(b.lightOn.data(), sizeof b.lightOn);
        }
        const std::uint64_t count = b.indices.size();
        put(&count, sizeof count);
        put(b.indices.data(), count * sizeof(std::uint32_t));
        // A mesh's contents never change: its serial stands for them.
        const std::uint64_t mesh[2] = {b.meshSerial, b.ranges.size()};
        put(mesh, sizeof mesh);
        put(b.ranges.data(), b.ranges.size() * sizeof b.ranges[0]);
    }
    const std::size_t n = im.gathered;
    auto array = [&](const auto& v, std::size_t per)
    {
        const std::uint64_t size = std::min(v.size(), n * per);
        put(&size, sizeof size);
        put(v.data(), size * sizeof v[0]);
    };
    array(im.positions, 4);
    array(im.normals, 3);
    array(im.colors, 4);
    for (const auto& t : im.texcoords) array(t, 2);
    return true;
}

}  // namespace gfx
