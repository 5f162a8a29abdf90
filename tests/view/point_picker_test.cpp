/*
 * Feeds hand-built byte streams to PointPicker::Read and checks the points and the spline made
 * from them. PointSet produces the bytes, ReadInto passes them through a temporary file, and each
 * test reuses one picker, so what a read replaces or leaves in place is visible.
 */
#include <gtest/gtest.h>

#include "env/world/point_picker.h"
#include "env/world/world_file.h"
#include "platform/kit/spline.h"
#include "support/test_env.h"
#include "world_support.h"

namespace
{

// Count, then per point up, right, left, direction, position.
worldtest::Bytes PointSet(int count, int stored)
{
    worldtest::Bytes b;
    b.I(count);
    for (int i = 0; i < stored; ++i)
    {
        b.F(0).F(1).F(0);                     // up
        b.F(0).F(0).F(1);                     // right
        b.F(0).F(0).F(-1);                    // left
        b.F(1).F(0).F(0);                     // direction
        b.F(10.0f * i).F(2.0f).F(-3.0f * i);  // position
    }
    return b;
}

// A negative limit stands for the whole size of the data; other values end the readable part
// before the file does.
bool ReadInto(PointPicker& picker, const std::string& bytes, std::int64_t limit = -1)
{
    hbtest::TempWorkDir dir;
    dir.Write("points.bin", bytes);
    FileStream stream("points.bin", "rb");
    return picker.Read(stream, limit < 0 ? static_cast<std::int64_t>(bytes.size()) : limit);
}

TEST(PointPicker, ReadsTheStreamFormAndBuildsTheSplineInOrder)
{
    PointPicker picker;
    ASSERT_TRUE(ReadInto(picker, PointSet(0, 0).Str()));
    EXPECT_EQ(picker.count, 0);
    // An empty set reads successfully but yields no spline, so callers have to handle null.
    EXPECT_EQ(picker.MakeSpline(), nullptr);

    ASSERT_TRUE(ReadInto(picker, PointSet(2, 2).Str()));
    ASSERT_EQ(picker.count, 2);
    EXPECT_EQ(picker.points[1].position.x, 10.0f);
    EXPECT_EQ(picker.points[1].position.z, -3.0f);
    EXPECT_EQ(picker.points[1].up.y, 1.0f);
    EXPECT_EQ(picker.points[1].left.z, -1.0f);
    EXPECT_EQ(picker.points[1].line, -1);
    kit::Spline* spline = picker.MakeSpline();
    ASSERT_NE(spline, nullptr);
    EXPECT_EQ(kit::SplineNumControlPoints(spline), 2);
    // Parameter 1 is the far end of the spline, so reaching point 1 here confirms the order of the
    // points.
    const kit::V3 end = kit::SplineFindPosition(spline, 1.0f);
    EXPECT_FLOAT_EQ(end.x, 10.0f);
    EXPECT_FLOAT_EQ(end.y, 2.0f);
    kit::SplineDestroy(spline);

    ASSERT_TRUE(ReadInto(picker, PointSet(256, 256).Str()));
    EXPECT_EQ(picker.count, 256);
}

TEST(PointPicker, BadCountsAndShortSetsFailWholeAndKeepThePoints)
{
    PointPicker picker;
    ASSERT_TRUE(ReadInto(picker, PointSet(3, 3).Str()));
    // Two full points take 4 + 2 * 60 = 124 bytes: a limit of 64 ends after the first, 120 cuts
    // the last float and 2 splits the count itself. The two-byte string needs its explicit length,
    // as its second byte is a NUL.
    const struct
    {
        std::string bytes;
        std::int64_t limit;
    } cases[] = {
        {PointSet(257, 257).Str(), -1},                                   // past the fixed list
        {PointSet(-1, 0).Str(), -1},         {PointSet(4, 3).Str(), -1},  // file ends early
        {PointSet(2, 2).Str(), 4 + 60},                                   // the chunk ends early
        {PointSet(2, 2).Str(), 4 + 120 - 4},                              // ... inside the last float
        {PointSet(2, 2).Str(), 2},           {std::string("\x01\x00", 2), -1},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(ReadInto(picker, c.bytes, c.limit)) << c.bytes.size() << " " << c.limit;
        EXPECT_EQ(picker.count, 3);
        EXPECT_EQ(picker.points[2].position.x, 20.0f);
    }
}

}  // namespace
