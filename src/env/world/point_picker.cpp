/*
 * Reads a list of picked points from a stream and builds a spline from their positions. MakeSpline
 * uses only the first count entries, so Read sets count along with the array.
 */
#include "env/world/point_picker.h"

#include <cstring>
#include <vector>

#include "env/world/world_file.h"
#include "platform/kit/spline.h"

bool PointPicker::Read(FileStream& stream, std::int64_t limit)
{
    std::int32_t n = 0;
    if (stream.Tell() + 4 > limit || !stream.ReadInt(n)) return false;
    if (n < 0 || n > kMaxPoints) return false;
    if (stream.Tell() + static_cast<std::int64_t>(n) * kRecordSize > limit) return false;
    // Fifteen floats are the five vectors of one 60-byte record. Reading into a buffer first keeps
    // the old points intact when the read fails.
    std::vector<float> raw(static_cast<std::size_t>(n) * 15);
    if (n > 0 && !stream.Read(raw.data(), raw.size() * sizeof(float))) return false;
    for (std::int32_t i = 0; i < n; ++i)
    {
        const float* f = &raw[static_cast<std::size_t>(i) * 15];
        PickedPoint& p = points[i];
        // This order is the file's order and must not change.
        for (kit::V3* v : {&p.up, &p.right, &p.left, &p.direction, &p.position})
        {
            *v = {f[0], f[1], f[2]};
            f += 3;
        }
        p.line = -1;
    }
    // Resets entries left from a longer earlier list.
    for (std::int32_t i = n; i < kMaxPoints; ++i) points[i] = PickedPoint{};
    count = n;
    return true;
}

kit::Spline* PointPicker::MakeSpline() const
{
    if (count < 2) return nullptr;
    std::vector<kit::V3> control(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) control[i] = points[i].position;
    return kit::SplineCreate(control);
}
