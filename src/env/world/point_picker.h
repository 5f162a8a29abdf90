#pragma once
// The control points of a divider as the world file stores them: up to 256
// points on the ground, each with its direction vectors (kept, not used).

#include <array>
#include <cstdint>
#include <limits>

#include "platform/kit/types.h"

class FileStream;
namespace kit
{
struct Spline;
}

struct PickedPoint
{
    kit::V3 up{}, right{}, left{}, direction{};
    kit::V3 position{};
    std::int32_t line = -1;  // a line of the line pool drawn to this point, or -1
};

class PointPicker
{
public:
    static constexpr std::int32_t kMaxPoints = 256;
    static constexpr std::int32_t kRecordSize = 60;

    // Count, then five 12-byte vectors per point, every byte before `limit`.
    // A count outside 0..256 or a short read fails whole and leaves the points as they were.
    bool Read(FileStream& stream, std::int64_t limit = std::numeric_limits<std::int64_t>::max());
    // An open B-spline through the positions in order; the caller destroys it.
    // Null for fewer than two points or when the kit cannot make it.
    kit::Spline* MakeSpline() const;

    std::int32_t count = 0;
    std::array<PickedPoint, kMaxPoints> points{};
};
