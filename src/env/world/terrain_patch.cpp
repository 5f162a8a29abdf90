/*
 * Reads one square of ground from the world file and builds its drawable meshes. Load checks the
 * counts, then for each level of detail expands the stored positions and normals into full
 * vertices with computed texture coordinates, and reads the triangle indices. ComputeBounds then
 * derives a centre and radius from the most detailed stored level, number 0. Fields are written as
 * reading goes on, so after a false return the patch may hold a mix of old and new data.
 */
#include "env/world/terrain_patch.h"

#include <cmath>
#include <cstdio>

#include "env/world/world_file.h"
#include "platform/sys/diag.h"

bool TerrainPatch::Load(FileStream& stream, std::int64_t limit, std::int32_t indexColumn,
                        std::int32_t indexRow)
{
    std::int32_t head[2];
    // 56 bytes: two ints of place (8), the reserved block (24), and three vertex and three index
    // counts (12 each).
    if (limit - stream.Tell() < 56 || !stream.Read(head, sizeof head) ||
        !stream.Read(reserved, sizeof reserved) || !stream.Read(vertexCount, sizeof vertexCount) ||
        !stream.Read(indexCount, sizeof indexCount))
        return false;
    if (head[0] != indexColumn || head[1] != indexRow)
    {
        char line[160];
        std::snprintf(line, sizeof line,
                      "TerrainPatch::Load() - patch says column %d row %d, placed at %d %d by its index\n",
                      head[0], head[1], indexColumn, indexRow);
        sys::DebugOut(line);
    }
    column = indexColumn;
    row = indexRow;
    // All counts are checked before any of them sizes a buffer.
    for (int l = 0; l < kLevels; ++l)
        if (vertexCount[l] < 0 || vertexCount[l] > kMaxVertices || indexCount[l] < 0 ||
            indexCount[l] > kMaxIndices || indexCount[l] % 3 != 0)
            return false;
    const float x0 = kSize * static_cast<float>(column), z0 = kSize * static_cast<float>(row);
    for (int l = 0; l < kLevels; ++l)
    {
        // A vertex is stored as six floats, an index as two bytes: 361 vertices and 1944 indices
        // need 8664 + 3888 = 12552 bytes.
        const std::int64_t need = 24LL * vertexCount[l] + 2LL * indexCount[l];
        if (need > limit - stream.Tell()) return false;
        std::vector<float> raw(static_cast<std::size_t>(vertexCount[l]) * 6);
        if (!stream.Read(raw.data(), raw.size() * 4)) return false;
        vertices[l].resize(static_cast<std::size_t>(vertexCount[l]));
        for (std::int32_t i = 0; i < vertexCount[l]; ++i)
        {
            const float* s = &raw[static_cast<std::size_t>(i) * 6];
            LandVertex& v = vertices[l][static_cast<std::size_t>(i)];
            v = LandVertex{s[0], s[1], s[2], s[3], s[4], s[5], 0, 0, 0, 0, 0, 0};
            // The factor is 1 / 180, the patch side. In column 2 the patch starts at x 360, so a
            // vertex at 450 gets u 0.5 and detailU 5.
            v.u = (v.x - x0) * 0.0055555557f;
            v.v = (v.z - z0) * 0.0055555557f;
            v.detailU = v.u * 10.0f;
            v.detailV = v.v * 10.0f;
        }
        indices[l].resize(static_cast<std::size_t>(indexCount[l]));
        if (!stream.Read(indices[l].data(), indices[l].size() * 2)) return false;
        // Each index must name a vertex of its own level, or drawing would read past the array.
        for (std::uint16_t i : indices[l])
            if (i >= vertexCount[l]) return false;
    }
    float origin[3];
    // The three floats are read only to reach the texture number behind them.
    if (limit - stream.Tell() < 16 || !stream.Read(origin, sizeof origin) || !stream.ReadInt(textureNumber))
        return false;
    visible = 1;
    lod = 0;
    ComputeBounds();
    return true;
}

void TerrainPatch::ComputeBounds()
{
    // Only the level's real vertices: unused slots would pull the box to the origin.
    if (vertexCount[0] == 0)
    {
        // An empty level has no box, so the centre is the middle of the square at height 0.
        centre = {kSize * (static_cast<float>(column) + 0.5f), 0.0f,
                  kSize * (static_cast<float>(row) + 0.5f)};
        radius = 0.0f;
        return;
    }
    // Starts inside out, so the first vertex replaces both corners.
    kit::V3 lo{9999999.0f, 9999999.0f, 9999999.0f}, hi{-9999999.0f, -9999999.0f, -9999999.0f};
    for (const LandVertex& v : vertices[0])
    {
        lo = {std::fmin(lo.x, v.x), std::fmin(lo.y, v.y), std::fmin(lo.z, v.z)};
        hi = {std::fmax(hi.x, v.x), std::fmax(hi.y, v.y), std::fmax(hi.z, v.z)};
    }
    centre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    const float dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
    // A flat patch of 180 by 180 gives about 254.6, while its corners lie 127.3 from the centre.
    radius = std::sqrt(dx * dx + dy * dy + dz * dz);
}
