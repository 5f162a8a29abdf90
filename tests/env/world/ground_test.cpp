// Height field, terrain-logic grid and collision routines.
#include <gtest/gtest.h>

#include <cmath>

#include "env/world/collision.h"
#include "env/world/height_field.h"
#include "env/world/terrain_logic_grid.h"
#include "env/world/world_bytes.h"
#include "env/world/world_file.h"
#include "support/test_env.h"

namespace
{
using worldtest::Bytes;

// --- height field ---

HeightField Field2x2()
{
    HeightField f;
    EXPECT_TRUE(f.Assign(2, 2, {0, 10, 20, 30}));
    return f;
}

TEST(HeightField, InterpolatesOnTheCellTrianglesAndExtrapolatesOffTheField)
{
    const HeightField f = Field2x2();
    struct Row
    {
        float x, z, height;
        bool inside;
    };
    // h00 = 0, h10 = 10, h01 = 20, h11 = 30.
    const Row rows[] = {
        {0, 0, 0, true},      {5, 0, 5, true},     {0, 5, 10, true},
        {5, 5, 15, true},     {10, 10, 30, false},  // the far edge counts as clamped
        {25, 5, 35, false},                         // dx = 2.5 on the lower triangle's plane
        {-5, 5, 5, true},                           // column 0 by truncation, dx = -0.5
        {-15, 5, -5, false},                        // west of the field: column -1 clamped, dx = -1.5
        {5, -15, -25, false},                       // north of it: row -1 clamped, dz = -1.5
        {2, 8, 18, true},                           // upper triangle: 0 + 0.8 * 20 + 0.2 * 10
    };
    for (const Row& r : rows)
    {
        float h = -1;
        EXPECT_EQ(f.GetHeight(r.x, r.z, h), r.inside) << r.x << "," << r.z;
        EXPECT_NEAR(h, r.height, 1e-4f) << r.x << "," << r.z;
    }
}

TEST(HeightField, NonPlanarCellUsesTheDiagonalSplit)
{
    HeightField f;
    // h00 = 0, h10 = 0, h01 = 0, h11 = 10: the two triangles disagree off the diagonal.
    ASSERT_TRUE(f.Assign(2, 2, {0, 0, 0, 10}));
    float h;
    f.GetHeight(7, 3, h);  // lower triangle: 0 + 0.7 * 0 + 0.3 * 10
    EXPECT_NEAR(h, 3.0f, 1e-5f);
    f.GetHeight(3, 7, h);  // upper triangle: 0 + 0.7 * 0 + 0.3 * 10
    EXPECT_NEAR(h, 3.0f, 1e-5f);
    f.GetHeight(8, 2, h);  // 0.2 * 10
    EXPECT_NEAR(h, 2.0f, 1e-5f);
}

TEST(HeightField, SamplesAreClampedAndAnEmptyFieldIsSafe)
{
    const HeightField f = Field2x2();
    EXPECT_EQ(*f.GetSample(-3, 0), 0);
    EXPECT_EQ(*f.GetSample(9, 9), 30);
    EXPECT_EQ(*f.GetSample(2, 2), 30);  // one past the last is the last
    HeightField empty;
    EXPECT_EQ(empty.GetSample(0, 0), nullptr);
    float h = 1;
    EXPECT_FALSE(empty.GetHeight(5, 5, h));
    EXPECT_EQ(h, 0);
    float far;
    EXPECT_FALSE(f.GetHeight(1e30f, -1e30f, far));
}

TEST(HeightField, LoadRefusesCountsTheChunkCannotHold)
{
    hbtest::TempWorkDir dir;
    struct Row
    {
        const char* what;
        std::int32_t nx, nz;
        int floats;
        bool ok;
        int beyondLimit = 0;  // floats in the file past the reader's limit
    };
    const Row rows[] = {{"2 x 2", 2, 2, 4, true},
                        {"zero", 0, 0, 0, false},
                        {"one column", 1, 5, 5, false},
                        {"negative", -2, -2, 4, false},
                        {"short", 3, 3, 8, false},
                        {"product overflow", 65536, 65536, 4, false},
                        {"last sample past the limit", 2, 2, 4, false, 1}};
    for (const Row& r : rows)
    {
        Bytes b;
        b.I(r.nx).I(r.nz);
        for (int i = 0; i < r.floats; ++i) b.F(static_cast<float>(i));
        dir.Write("h.bin", b.Str());
        FileStream s("h.bin", "rb");
        HeightField f = Field2x2();
        EXPECT_EQ(f.Load(s, s.Size() - 4 * r.beyondLimit), r.ok) << r.what;
        if (!r.ok)
        {
            EXPECT_EQ(*f.GetSample(1, 1), 30) << r.what << ": the old field stays";
        }
    }
}

// --- terrain-logic grid ---

TEST(TerrainLogicGrid, ChunkCellsAndBounds)
{
    hbtest::TempWorkDir dir;
    Bytes b;
    b.I(2).I(3).F(1).F(2).F(3);
    for (int i = 0; i < 6; ++i) b.I(0x03020100 + i * 0x10);
    ASSERT_EQ(b.b.size(), 44u);
    dir.Write("g.bin", b.Str());
    FileStream s("g.bin", "rb");
    TerrainLogicGrid g;
    ASSERT_TRUE(g.ReadChunk(s, s.Size()));
    EXPECT_EQ(s.Tell(), 44);
    const std::uint8_t* c = g.GetCell(0, 2);  // bytes 36-39
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c[0], 0x40);
    EXPECT_EQ(c[3], 0x03);
    EXPECT_EQ(g.GetCell(2, 0), nullptr);
    EXPECT_EQ(g.GetCell(0, -1), nullptr);
    EXPECT_EQ(g.GetElementType(5, 5), TerrainLogicGrid::kNone);
    EXPECT_EQ(g.OriginZ(), 3);
}

TEST(TerrainLogicGrid, BadChunksKeepThePreviousGrid)
{
    hbtest::TempWorkDir dir;
    TerrainLogicGrid g;
    ASSERT_TRUE(g.Create(1, 1, 0, 0, 0));
    g.GetCell(0, 0)[0] = 9;
    struct Row
    {
        const char* what;
        std::int32_t w, h;
        int cells;
    };
    for (const Row& r : {Row{"zero width", 0, 3, 0}, Row{"negative", -1, -4, 4}, Row{"short", 2, 2, 3},
                         Row{"overflow", 0x40000000, 0x40000000, 1}})
    {
        Bytes b;
        b.I(r.w).I(r.h).F(0).F(0).F(0);
        for (int i = 0; i < r.cells; ++i) b.I(0);
        dir.Write("g.bin", b.Str());
        FileStream s("g.bin", "rb");
        EXPECT_FALSE(g.ReadChunk(s, s.Size())) << r.what;
        EXPECT_EQ(g.Width(), 1) << r.what;
        EXPECT_EQ(g.GetCell(0, 0)[0], 9) << r.what;
    }
}

TEST(TerrainLogicGrid, CreateFillsWithTheRefillType)
{
    TerrainLogicGrid g;
    ASSERT_TRUE(g.Create(3, 2, 0, 0, 0));
    EXPECT_EQ(g.GetCell(2, 1)[0], 128);
    EXPECT_EQ(g.GetCell(2, 1)[1], 0);
}

TEST(TerrainLogicGrid, ElementTable)
{
    {
        TerrainLogicGrid g;
        g.ParseElementTable("heading\nGround\t1\t2\n");  // no '&' line: no record
        EXPECT_STREQ(g.Element(0).name, "");
        EXPECT_EQ(g.Element(0).values[0], -1);
    }
    {
        TerrainLogicGrid g;
        std::string text = "heading\n\n&\n";
        text += "\"Open\tfield\"\t1\t2\t3\n";  // a quoted name keeps its tab
        text += "\r\n";                        // skipped
        text += "Road\t7\n";
        text += "Mud\t-4\n";
        text += "#\nAfter\t9\n";
        g.ParseElementTable(text);
        EXPECT_STREQ(g.Element(0).name, "Open\tfield");
        EXPECT_EQ(g.Element(0).values[0], 1);
        EXPECT_EQ(g.Element(0).values[2], 3);
        EXPECT_EQ(g.Element(0).values[3], 0);  // missing fields read as 0
        EXPECT_STREQ(g.Element(1).name, "Road");
        EXPECT_EQ(g.Element(2).values[0], -4);
        EXPECT_STREQ(g.Element(3).name, "");  // '#' ended the table
        EXPECT_EQ(g.Element(3).values[0], -1);
    }
    {
        TerrainLogicGrid g;
        g.ParseElementTable("&\n" + std::string(80, 'N') + "\t1\n");
        EXPECT_EQ(std::string(g.Element(0).name), std::string(49, 'N'));
    }
}

// --- collision ---

// A closed unit box of 12 triangles from (0,0,0) to (1,1,1).
struct Box : Collideable
{
    explicit Box(std::int32_t type = CollisionType::Model) : Collideable(type)
    {
        const float c[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                               {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
        for (auto& p : c) verts.push_back({p[0], p[1], p[2]});
        tris = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                3, 2, 6, 3, 6, 7, 0, 3, 7, 0, 7, 4, 1, 5, 6, 1, 6, 2};
    }
    bool FindAgainstLine(const kit::V3& s, const kit::V3& e) override
    {
        ++asked;
        return SegmentTrianglesToHitList(s, e, verts.data(), sizeof(kit::V3), tris.data(), 12, this);
    }
    bool IntersectsLine(const kit::V3& s, const kit::V3& e) override
    {
        return SegmentHitsTriangles(s, e, verts.data(), sizeof(kit::V3), tris.data(), 12);
    }
    void UpdateBounds() override
    {
        FitSphereToTriangles(*this, verts.data(), sizeof(kit::V3), tris.data(), 12);
    }
    std::vector<kit::V3> verts;
    std::vector<std::uint16_t> tris;
    int asked = 0;
};

TEST(Collision, SegmentThroughABoxHitsEntryAndExitInTriangleOrder)
{
    Box box;
    // Off the faces' diagonals, so each face has one triangle in the way.
    ASSERT_TRUE(FindAllAgainstLine({0.3f, 0.6f, -1}, {0.3f, 0.6f, 2}, CollisionType::Model));
    ASSERT_EQ(HitList.count, 2);
    EXPECT_EQ(HitList.entries[0].owner, &box);
    EXPECT_FLOAT_EQ(HitList.entries[0].z, 0.0f);  // the z = 0 face comes first in the list
    EXPECT_FLOAT_EQ(HitList.entries[1].z, 1.0f);
    EXPECT_TRUE(box.IntersectsLine({0.3f, 0.6f, -1}, {0.3f, 0.6f, 2}));
    EXPECT_FALSE(FindAllAgainstLine({5, 5, 5}, {6, 6, 6}, 63));
    EXPECT_EQ(HitList.count, 0);
}

TEST(Collision, TriangleEdgeCases)
{
    const kit::V3 a{0, 0, 0}, b{1, 0, 0}, c{0, 0, 1};
    kit::V3 hit;
    EXPECT_TRUE(SegmentHitsTriangle({0.2f, 1, 0.2f}, {0.2f, 0, 0.2f}, a, b, c, &hit));  // ends on it: t = 1
    EXPECT_FLOAT_EQ(hit.y, 0.0f);
    EXPECT_TRUE(
        SegmentHitsTriangle({0.2f, 0, 0.2f}, {0.2f, -1, 0.2f}, a, b, c, &hit));  // starts on it: t = 0
    EXPECT_FALSE(SegmentHitsTriangle({0.2f, 2, 0.2f}, {0.2f, 1, 0.2f}, a, b, c, &hit));   // short of it
    EXPECT_FALSE(SegmentHitsTriangle({-1, 0, 0.2f}, {2, 0, 0.2f}, a, b, c, &hit));        // edge-on
    EXPECT_FALSE(SegmentHitsTriangle({0.8f, 1, 0.8f}, {0.8f, -1, 0.8f}, a, b, c, &hit));  // beside it
    // Nearly along the plane: det = 5e-7 is inside the +-1e-6 band, so no hit though it crosses.
    EXPECT_FALSE(SegmentHitsTriangle({0.2f, -2.5e-7f, 0.2f}, {0.3f, 2.5e-7f, 0.2f}, a, b, c, &hit));
    // Corner b (u = 1) and the edge from b to c (u + v = 1) belong to the triangle.
    EXPECT_TRUE(SegmentHitsTriangle({1, 1, 0}, {1, -1, 0}, a, b, c, &hit));
    EXPECT_FLOAT_EQ(hit.x, 1.0f);
    EXPECT_TRUE(SegmentHitsTriangle({0.5f, 1, 0.5f}, {0.5f, -1, 0.5f}, a, b, c, &hit));
    EXPECT_FLOAT_EQ(hit.z, 0.5f);
}

TEST(Collision, MaskSelectsWhoIsAsked)
{
    Box land(CollisionType::Land), model(CollisionType::Model);
    FindAllAgainstLine({0, 0, 0}, {0, 0, 0}, 0);
    EXPECT_EQ(land.asked + model.asked, 0);
    FindAllAgainstLine({0, 0, 0}, {0, 0, 0}, 63);
    EXPECT_EQ(land.asked, 1);
    EXPECT_EQ(model.asked, 1);
    FindAllAgainstLine({0, 0, 0}, {0, 0, 0}, CollisionType::Land);
    EXPECT_EQ(land.asked, 2);
    EXPECT_EQ(model.asked, 1);
    EXPECT_EQ(FirstCollideable(), &model);  // newest first
}

TEST(Collision, HitListNeverWritesPastItsCapacity)
{
    Box box;
    HitList.entries[HitListType::kCapacity - 1].owner = nullptr;
    HitList.count = 0;
    for (int i = 0; i < HitListType::kCapacity + 20; ++i)
        SegmentTrianglesToHitList({0.5f, 0.5f, -1}, {0.5f, 0.5f, 2}, box.verts.data(), sizeof(kit::V3),
                                  box.tris.data(), 12, &box);
    EXPECT_EQ(HitList.count, HitListType::kCapacity);
    EXPECT_EQ(HitList.entries[HitListType::kCapacity - 1].owner, &box);
}

// A tree of hand-set spheres: the root and its two children.
struct Spheres : Collideable
{
    Spheres() : Collideable(CollisionType::Model) { sphereTree.SetNodeCount(3); }
    bool FindAgainstLine(const kit::V3&, const kit::V3&) override { return false; }
    bool IntersectsLine(const kit::V3&, const kit::V3&) override { return false; }
    void UpdateBounds() override {}
    static void Set(SphereNode& n, float x, float r)
    {
        n.x = x;
        n.y = n.z = 0.0f;
        n.radius = r;
        n.radiusSquared = r * r;
    }
    // Root at 0 (radius 10) over children at x = a and x = b (radius 1).
    void Shape(float a, float b)
    {
        SphereNode& root = sphereTree.Root();
        SphereNode* first = sphereTree.GetNode(1);
        SphereNode* second = sphereTree.GetNode(2);
        Set(root, 0.0f, 10.0f);
        Set(*first, a, 1.0f);
        Set(*second, b, 1.0f);
        root.firstChild = first;
        first->nextSibling = second;
        second->nextSibling = nullptr;
    }
};

// When a node of this tree misses, the walk tries its next sibling before the
// other tree's next sibling.
TEST(Collision, OverlapTriesTheNextSiblingOfEitherTree)
{
    Spheres a, b;
    a.Shape(-8.0f, 8.0f);
    b.Shape(8.5f, 8.5f);  // both of b's leaves sit by a's second child only
    EXPECT_TRUE(a.Overlaps(b));
    EXPECT_TRUE(b.Overlaps(a));
    b.Shape(-30.0f, 30.0f);  // b's root overlaps, none of its leaves does
    EXPECT_FALSE(a.Overlaps(b));
}

// Spheres that only touch (the centres exactly the sum of the radii apart) do not overlap.
TEST(Collision, TouchingSpheresDoNotOverlap)
{
    Spheres a, b;
    a.Shape(-8.0f, 8.0f);
    b.Shape(10.0f, 10.0f);  // b's leaves touch a's leaf at 8 from the far side
    EXPECT_FALSE(a.Overlaps(b));
    kit::V3 push{};
    EXPECT_FALSE(a.OverlapPushOut(b, push));
    b.Shape(9.75f, 9.75f);
    EXPECT_TRUE(a.Overlaps(b));
}

TEST(Collision, SphereTreeAndCoarseTests)
{
    Box a, b;
    a.UpdateBounds();
    EXPECT_FLOAT_EQ(a.sphereTree.Root().x, 0.5f);
    EXPECT_NEAR(a.sphereTree.Root().radius, std::sqrt(3.0f) / 2, 1e-6f);
    EXPECT_TRUE(
        LineNearRootSphere({-5, 0.5f, 0.5f}, {-4, 0.5f, 0.5f}, a.sphereTree));  // beyond the end counts
    EXPECT_FALSE(LineNearSphere({-5, 5, 0}, {5, 5, 0}, {0, 0, 0}, 1));
    for (auto& v : b.verts) v.x += 1.5f;
    b.UpdateBounds();
    EXPECT_TRUE(a.Overlaps(b));
    kit::V3 push{};
    EXPECT_TRUE(a.OverlapPushOut(b, push));
    EXPECT_LT(push.x, 0.0f);
    for (auto& v : b.verts) v.x += 5.0f;
    b.UpdateBounds();
    EXPECT_FALSE(a.Overlaps(b));

    SphereTree t;
    EXPECT_EQ(t.GetNode(1), nullptr);
    t.SetNodeCount(4);
    EXPECT_NE(t.GetNode(3), nullptr);
    EXPECT_EQ(t.GetNode(4), nullptr);
    EXPECT_EQ(t.GetNode(-1), nullptr);
    t.Clear();
    EXPECT_EQ(t.NodeCount(), 1);
}

}  // namespace
