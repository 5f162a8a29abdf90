#pragma once
// Walls and hedges laid along a smooth curve through picked ground points:
// a strip of constant height and thickness following the terrain, cut into
// segments about twice its height long, each a collideable (type divider).
// One divider per world-file chunk 8; all stand on one global list until
// DeleteAllDividers. Main thread only.
//
// Chunk 8 is refused whole (nothing built) when a count lies outside 0..256,
// the points do not fill the body exactly, or 2 x height + thickness is not
// positive. A spline shorter than half a segment builds no segments.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "env/world/collision.h"
#include "platform/kit/types.h"

namespace kit
{
struct Texture;
}
class FileStream;
class DividerClass;

class DividerSegment final : public Collideable
{
public:
    DividerSegment() : Collideable(CollisionType::Divider) {}
    bool FindAgainstLine(const kit::V3& start, const kit::V3& end) override;
    bool IntersectsLine(const kit::V3& start, const kit::V3& end) override;
    void UpdateBounds() override;

    std::uint8_t startCap = 0, endCap = 0;
    DividerClass* divider = nullptr;
    std::uint16_t indices[30] = {};
    std::int32_t indexCount = 0;
    std::int32_t number = 0;
};

struct DividerVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

// The wall's geometry and the texture it is drawn with (the view draws it,
// view/dividers_view.h).
class DividerClass
{
public:
    static constexpr int kMaxPoints = 256;
    static constexpr int kMaxSegments = 8191;  // 8 vertices each within 16-bit indices
    static constexpr std::int64_t kPointBytes = 60;

    DividerClass();
    virtual ~DividerClass();

    // The chunk 8 body; false (nothing built) for a body that does not fit.
    bool ReadFromStream(FileStream& stream, std::int64_t bodyEnd);
    bool ReadBody(const std::uint8_t* body, std::int64_t size);
    // Builds from control points; false (no segments) for bad sizes or no segments.
    bool Build(const std::vector<kit::V3>& points, float height, float thickness, const std::string& texture);

    int SegmentCount() const { return static_cast<int>(segments_.size()); }
    DividerSegment* Segment(int i) { return segments_[static_cast<std::size_t>(i)].get(); }
    const std::vector<DividerVertex>& Vertices() const { return vertices_; }
    const std::vector<kit::V3>& Positions() const { return positions_; }
    const std::vector<std::uint16_t>& Indices() const { return indices_; }
    float Length() const { return length_; }
    kit::Texture* Texture() const { return texture_; }

    DividerClass* nextDivider = nullptr;

private:
    void ClearGeometry();

    std::vector<kit::V3> points_;
    float height_ = 0, thickness_ = 0;
    std::string textureName_;
    std::int32_t reserved_ = 0;
    kit::Texture* texture_ = nullptr;
    std::vector<std::unique_ptr<DividerSegment>> segments_;
    std::vector<kit::V3> positions_;
    std::vector<DividerVertex> vertices_;
    std::vector<std::uint16_t> indices_;
    float length_ = 0;
};

// The newest divider; each links to the one made before it.
DividerClass* FirstDivider();
void DeleteAllDividers();
