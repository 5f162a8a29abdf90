/*
 * Keeps a fixed pool of line records and draws them as one vertex list on top of the scene.
 * Adding, removing or recolouring only changes records and sets dirty_; the next non-zero Update
 * rebuilds the vertices, and Render draws that list.
 */
#include "view/lines.h"

#include <algorithm>

#include "platform/gfx/device.h"
#include "platform/kit/draw/engine.h"

namespace
{
std::int32_t Part(float v)
{
    const float s = v * 255.0f;
    if (!(s > 0)) return 0;
    return s >= 255 ? 255 : static_cast<std::int32_t>(s);
}

// Takes red, green, blue, alpha and puts alpha on top: {255, 127, 0, 255} becomes 0xFFFF7F00.
std::uint32_t Pack(const std::int32_t (&c)[4])
{
    auto b = [](std::int32_t v) { return static_cast<std::uint32_t>(v & 0xFF); };
    return (b(c[3]) << 24) | (b(c[0]) << 16) | (b(c[1]) << 8) | b(c[2]);
}
}  // namespace

// The pool is allocated at full size and never resized, so an index stays valid until its line is
// removed.
LineClass::LineClass() : Updateable(2, "LineClass"), Renderable(100, "LineClass"), segments_(kMaxLines)
{
    vertices_.reserve(64);
}

std::int32_t LineClass::AddLine(const kit::V3& start, const kit::V3& end)
{
    if (nextFree_ < 0 || nextFree_ >= kMaxLines) return -1;
    const std::int32_t index = nextFree_;
    LineSegment& s = segments_[index];
    s.start = start;
    s.end = end;
    s.inUse = 1;
    s.shown = 1;
    nextFree_ = -1;
    // Finds the lowest free record for the next call; nextFree_ stays -1 when there is none. If
    // records 0 and 2 are freed in that order, the next line takes 2 and this scan then finds 0.
    for (int i = 0; i < kMaxLines; ++i)
    {
        if (!segments_[i].inUse)
        {
            nextFree_ = i;
            break;
        }
    }
    dirty_ = 1;
    ++count_;
    return index;
}

bool LineClass::RemoveLine(std::int32_t index)
{
    // Refusing a record that is not in use keeps count_ from dropping twice for one line.
    if (index < 0 || index >= kMaxLines || !segments_[index].inUse) return false;
    segments_[index].inUse = 0;
    nextFree_ = index;
    --count_;
    dirty_ = 1;
    return true;
}

void LineClass::SetLineColor(std::int32_t index, float r, float g, float b, float a)
{
    if (index < 0 || index >= kMaxLines) return;
    LineSegment& s = segments_[index];
    const std::int32_t c[4] = {Part(r), Part(g), Part(b), Part(a)};
    for (int k = 0; k < 4; ++k) s.startColor[k] = s.endColor[k] = c[k];
    dirty_ = 1;
}

void LineClass::Update(float dt)
{
    // On a zero step dirty_ stays set, so the change is picked up later.
    if (dt == 0.0f || !dirty_) return;
    vertices_.clear();
    for (const LineSegment& s : segments_)
    {
        if (!s.inUse) continue;
        vertices_.push_back({s.start.x, s.start.y, s.start.z, Pack(s.startColor)});
        vertices_.push_back({s.end.x, s.end.y, s.end.z, Pack(s.endColor)});
    }
    dirty_ = 0;
}

void LineClass::Render()
{
    gfx::Device* d = kit::GetDevice();
    if (!d || count_ == 0 || vertices_.empty()) return;
    using RS = gfx::RenderState;
    d->SetTransform(gfx::Transform::World, gfx::Matrix4{});
    // Lighting is off so the vertex colours show as they are, and depth is off so terrain cannot
    // hide the lines.
    d->SetRenderState(RS::Lighting, 0);
    d->SetRenderState(RS::ZWriteEnable, 0);
    d->SetRenderState(RS::ZEnable, 0);
    // The list may be a tick old: never draw past what it holds.
    const std::size_t n = std::min(vertices_.size(), static_cast<std::size_t>(2 * count_));
    // With 3 lines listed and 5 now in use, n is min(6, 10) = 6.
    d->DrawPrimitive(gfx::Primitive::LineList, gfx::Fvf::Xyz | gfx::Fvf::Diffuse, vertices_.data(),
                     static_cast<std::uint32_t>(n));
    d->SetRenderState(RS::Lighting, 1);
    d->SetRenderState(RS::ZWriteEnable, 1);
    d->SetRenderState(RS::ZEnable, 1);
}
