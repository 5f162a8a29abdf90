#pragma once
// The battlefield's ground heights: one sample every 10 world units, sample
// (i, k) at x = 10 i, z = 10 k. The one height source of the game; owned by
// the land and alive while a world is loaded.

#include <cstdint>
#include <vector>

class FileStream;

class HeightField
{
public:
    static constexpr float kSpacing = 10.0f;

    void Clear();
    // Reads the stream form (int32 nx, int32 nz, nx * nz floats, z outer) whose
    // bytes must all lie before `limit`. Refused (false, the field unchanged)
    // when a count is below 2 or the samples do not fit; the stream is then
    // left where it stood or inside the block.
    bool Load(FileStream& stream, std::int64_t limit);
    // For tests and generators: takes nx * nz samples (false, unchanged, when below 2 x 2 or the size
    // differs).
    bool Assign(std::int32_t nx, std::int32_t nz, std::vector<float> heights);

    // Clamped into the field; null while it is empty.
    const float* GetSample(std::int32_t column, std::int32_t row) const;
    // The height on the cell's triangle (split on its (i,k)-(i+1,k+1) diagonal);
    // false when the point lay off the field and the edge cell's plane was
    // extrapolated. An empty field writes 0 and returns false.
    bool GetHeight(float x, float z, float& out) const;

    std::int32_t CountX() const { return nx_; }
    std::int32_t CountZ() const { return nz_; }
    std::int32_t Total() const { return total_; }
    bool Empty() const { return total_ == 0; }
    // World extent covered by the samples (0 when empty).
    float SizeX() const { return nx_ > 1 ? kSpacing * static_cast<float>(nx_ - 1) : 0.0f; }
    float SizeZ() const { return nz_ > 1 ? kSpacing * static_cast<float>(nz_ - 1) : 0.0f; }
    float OriginX() const { return 0.0f; }
    float OriginZ() const { return 0.0f; }

private:
    std::int32_t nx_ = 0, nz_ = 0, total_ = 0;
    std::vector<float> heights_;
};
