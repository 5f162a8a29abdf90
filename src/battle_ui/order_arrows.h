#pragma once
// The order arrows: flat textured strips lying on the land from a start to an
// end point, drawn from a fixed pool of 32 records. The order graphic sets and
// the unit markers allocate from the pool; nothing is allocated while drawing.
//
// Every per-arrow call takes an index; an index outside 0-31 (AllocateArrow's
// "pool full" answer is 32) or a record not in use is ignored. Main thread only.

#include <array>
#include <cstdint>

#include "platform/kit/types.h"
#include "util/object.h"
#include "view/render_list.h"
#include "view/soldier_markers.h"

class HeightField;
namespace gfx
{
class Device;
}
namespace HB_Util
{
class Texture;
}

enum ArrowColour : std::int32_t
{
    ARROW_BLUE = 0,
    ARROW_RED,
    ARROW_YELLOW,
    ARROW_GREEN,
    ARROW_LIGHT_GREEN,
    ARROW_ORANGE,
    ARROW_BLACK,
    ARROW_GREY,
    ARROW_TARGET
};

struct OrderArrow
{
    struct Vertex
    {
        float x, y, z;
        float nx, ny, nz;
        float u, v;
    };
    static constexpr int kVertices = 18, kIndices = 48;

    OrderArrow();
    // Rebuilds the strip from start, end and colour; heights from `land` (0 without one).
    void BuildGeometry(const HeightField* land);

    Vertex vertices[kVertices] = {};
    std::uint16_t indices[kIndices] = {};
    std::int32_t colour = ARROW_BLUE;
    kit::V3 start{0, 0, 0};
    kit::V3 end{0, 0, 0};
    std::uint8_t inUse = 0;
    std::uint8_t visible = 1;
    std::uint8_t additive = 1;
};

class ArrowGraphicsClass final : public Renderable
{
public:
    static constexpr std::int32_t kArrowCount = 32;
    static constexpr std::int32_t kColourCount = 9;

    // Loads the nine colour textures when a drawing device is up; a failed
    // load leaves that colour without a texture (drawn untextured).
    ArrowGraphicsClass();
    ~ArrowGraphicsClass();

    // The lowest free index, marked in use and visible; 32 when all are taken.
    // Colour, additive flag and geometry stay as the last user left them.
    std::int32_t AllocateArrow();
    void FreeArrow(std::int32_t index);
    void SetArrowStart(std::int32_t index, const kit::V3& point);
    void SetArrowEnd(std::int32_t index, const kit::V3& point);
    // Colours outside 0-8 are ignored: Render indexes the textures by colour.
    void SetArrowColour(std::int32_t index, std::int32_t colour);
    void BuildArrow(std::int32_t index);

    void Render() override;
    std::int32_t GetDrawnCount() override { return 0; }

    // Null for an index outside the pool.
    OrderArrow* Arrow(std::int32_t index);
    std::int32_t CountInUse() const;

    // The land the strips follow; null asks the environment's land each build.
    // Not owned.
    void SetHeightField(const HeightField* land) { land_ = land; }
    // The unit markers whose per-frame arrows are freed after each draw (null: none).
    void SetMarkerRenderer(SoldierDataGraphicsController* markers) { markers_ = markers; }
    // The device to draw with instead of the effects' (null: the effects'); the
    // colour textures are loaded for it now.
    void SetDevice(gfx::Device* device);
    // The pool as the unit markers take it.
    OrderArrowPool MakePool();

private:
    const HeightField* Land() const;

    std::array<OrderArrow, kArrowCount> arrows_;
    HB_Util::RefPtr<HB_Util::Texture> textures_[kColourCount];
    const HeightField* land_ = nullptr;
    SoldierDataGraphicsController* markers_ = nullptr;
    gfx::Device* device_ = nullptr;
};
