#pragma once
// A pool of coloured 3D line segments drawn over the battlefield (lines of
// sight, routes): never hidden by terrain, rebuilt at most once per tick, so a
// change shows from the next non-zero update on. Main thread only.

#include <cstdint>
#include <vector>

#include "platform/kit/types.h"
#include "view/registry.h"
#include "view/render_list.h"

struct LineSegment
{
    std::uint8_t inUse = 0;
    std::uint8_t shown = 0;
    kit::V3 start, end;
    std::int32_t startColor[4] = {255, 255, 255, 255};
    std::int32_t endColor[4] = {255, 255, 255, 255};
};

class LineClass final : public Updateable, public Renderable
{
public:
    static constexpr int kMaxLines = 10000;

    LineClass();

    // The record index, or -1 when every record is in use. Takes the record
    // freed last, else the lowest free one; the colours stay as the record had them.
    std::int32_t AddLine(const kit::V3& start, const kit::V3& end);
    // False for a bad index or a record not in use.
    bool RemoveLine(std::int32_t index);
    // Parts 0..1, x 255 truncated, both ends; bad indexes are ignored.
    void SetLineColor(std::int32_t index, float r, float g, float b, float a);

    void Update(float dt) override;
    void Render() override;
    std::int32_t GetDrawnCount() override { return 0; }

    std::int32_t Count() const { return count_; }
    const LineSegment& Segment(int i) const { return segments_[i]; }
    struct Vertex
    {
        float x, y, z;
        std::uint32_t color;
    };
    const std::vector<Vertex>& Vertices() const { return vertices_; }

private:
    std::vector<LineSegment> segments_;
    std::int32_t count_ = 0;
    std::int32_t nextFree_ = 0;
    std::vector<Vertex> vertices_;
    std::uint8_t dirty_ = 1;
};
