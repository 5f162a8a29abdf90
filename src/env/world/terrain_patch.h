#pragma once
// One 180 x 180 square of ground (18 cells of 10 units) with the meshes of
// its three levels of detail as the world file stores them. The land owns
// every patch; the view picks its level each tick and draws the visible ones
// (`visible` and `lod` are the view's).

#include <array>
#include <cstdint>
#include <vector>

#include "platform/kit/types.h"

class FileStream;
class LandSystemClass;

// XYZ | NORMAL | TEX3, 48 bytes.
struct LandVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;              // land texture, 0..1 across the patch
    float detailU, detailV;  // x 10
    float u2, v2;            // (0, 0)
};
static_assert(sizeof(LandVertex) == 48);

class TerrainPatch
{
public:
    static constexpr float kSize = 180.0f;
    static constexpr int kLevels = 3;
    static constexpr std::int32_t kMaxVertices = 361;
    static constexpr std::int32_t kMaxIndices = 1944;

    // Reads one patch record whose bytes all lie before `limit`. Refused
    // (false) for counts beyond the fixed sizes, an index count that is not a
    // multiple of 3, or an index past its level's vertices. `column`/`row` are
    // the patch's place by its index: a record that says otherwise is logged
    // and placed by the index.
    bool Load(FileStream& stream, std::int64_t limit, std::int32_t column, std::int32_t row);
    // Centre of the level-0 box; radius its full diagonal (twice what the box needs).
    void ComputeBounds();

    LandSystemClass* land = nullptr;
    std::int32_t column = 0, row = 0;
    std::uint8_t reserved[24] = {};
    std::array<std::vector<LandVertex>, kLevels> vertices;
    std::int32_t vertexCount[kLevels] = {};
    std::int32_t indexCount[kLevels] = {};
    std::array<std::vector<std::uint16_t>, kLevels> indices;
    std::int32_t textureNumber = -1;
    std::uint8_t visible = 0;
    std::int32_t lod = 0;
    kit::V3 centre{};
    float radius = 0.0f;
};
