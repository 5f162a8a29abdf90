/*
 * Holds a grid of ground samples and interpolates heights between them. Load checks the counts
 * against the bytes left, reads into a local buffer and passes it to Assign, which replaces the
 * field only when sizes agree. Samples lie row by row with x running fastest, and both lookups
 * depend on that layout.
 */
#include "env/world/height_field.h"

#include <cstring>

#include "env/world/world_file.h"

void HeightField::Clear()
{
    heights_.clear();
    heights_.shrink_to_fit();
    nx_ = nz_ = total_ = 0;
}

bool HeightField::Assign(std::int32_t nx, std::int32_t nz, std::vector<float> heights)
{
    if (nx < 2 || nz < 2 || static_cast<std::int64_t>(nx) * nz != static_cast<std::int64_t>(heights.size()))
        return false;
    heights_ = std::move(heights);
    nx_ = nx;
    nz_ = nz;
    total_ = nx * nz;
    return true;
}

bool HeightField::Load(FileStream& stream, std::int64_t limit)
{
    std::int32_t nx = 0, nz = 0;
    if (stream.Tell() + 8 > limit || !stream.ReadInt(nx) || !stream.ReadInt(nz)) return false;
    if (nx < 2 || nz < 2) return false;
    // The count is checked before it is turned into bytes, which could overflow.
    const std::int64_t count = static_cast<std::int64_t>(nx) * nz;
    if (count > (limit - stream.Tell()) / 4) return false;
    const std::int64_t bytes = count * 4;
    std::vector<float> h(static_cast<std::size_t>(bytes / 4));
    if (!stream.Read(h.data(), static_cast<std::size_t>(bytes))) return false;
    return Assign(nx, nz, std::move(h));
}

const float* HeightField::GetSample(std::int32_t column, std::int32_t row) const
{
    if (total_ == 0) return nullptr;
    if (column < 0) column = 0;
    if (column > nx_ - 1) column = nx_ - 1;
    if (row < 0) row = 0;
    if (row > nz_ - 1) row = nz_ - 1;
    return &heights_[static_cast<std::size_t>(column) + static_cast<std::size_t>(nx_) * row];
}

// Finds the cell, then blends three of its corners. For x = 13, z = 4 the cell is (1, 0) with dx =
// 0.3 and dz = 0.4; dz is larger, so the result is h00 + 0.4 (h01 - h00) + 0.3 (h11 - h01).
bool HeightField::GetHeight(float x, float z, float& out) const
{
    if (total_ == 0)
    {
        out = 0.0f;
        return false;
    }
    const float fx = x * 0.1f, fz = z * 0.1f;
    // Truncation toward zero, kept within int range for far-off points.
    auto cell = [](float f, std::int32_t n, bool& inside)
    {
        std::int32_t i;
        // The negated test also sends NaN here, keeping it away from the integer cast.
        if (!(f > -1.0e9f))
            i = -1;
        else if (f > 1.0e9f)
            i = n;
        else
            i = static_cast<std::int32_t>(f);
        // The last cell is n - 2 because a cell also reads sample i + 1. With 3 samples, f = 2
        // moves to cell 1 and clears inside.
        if (i > n - 2)
        {
            i = n - 2;
            inside = false;
        }
        if (i < 0)
        {
            i = 0;
            inside = false;
        }
        return i;
    };
    bool inside = true;
    const std::int32_t i = cell(fx, nx_, inside);
    const std::int32_t k = cell(fz, nz_, inside);
    // After clamping these may fall outside 0 to 1, which is what extends the edge cell's plane.
    const float dx = fx - static_cast<float>(i), dz = fz - static_cast<float>(k);
    const float* row0 = &heights_[static_cast<std::size_t>(nx_) * k + i];
    const float* row1 = row0 + nx_;
    const float h00 = row0[0], h10 = row0[1], h01 = row1[0], h11 = row1[1];
    if (dz > dx)
        out = h00 + dz * (h01 - h00) + dx * (h11 - h01);
    else
        out = h00 + dx * (h10 - h00) + dz * (h11 - h10);
    return inside;
}
