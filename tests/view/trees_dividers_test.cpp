// Trees (chunk 19, fade, levels, visibility), the skirt's origin and dividers (chunk 8).

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "demodata/demo_scenery.h"
#include "demodata/demo_world.h"
#include "env/world/divider.h"
#include "env/world/land_system.h"
#include "env/world/world_environment.h"
#include "env/world/world_file.h"
#include "platform/kit/random.h"
#include "support/test_env.h"
#include "util/options.h"
#include "view/clump_mesh.h"
#include "view/environment.h"
#include "view/scenery.h"
#include "view/skirt.h"
#include "view/texture_manager.h"
#include "view/trees.h"
#include "world_support.h"

namespace
{
using worldtest::Bytes;

TEST(Trees, FadeAndLevelByDistance)
{
    const struct
    {
        float distance;
        float fade;
        int level;
    } rows[] = {{10, 100.0f / 225.0f, 4}, {2, 0.02f, 4}, {15, 1.0f, 4},
                {300, 1.0f, 1},           {60, 1.0f, 3}, {3, 0.04f, 4},
                {500, 1.0f, 0},           {150, 1.0f, 2}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.distance);
        EXPECT_NEAR(Trees::FadeFor(r.distance * r.distance), r.fade, 1e-4f);
        EXPECT_EQ(Trees::LevelFor(r.distance * r.distance), r.level);
    }
}

// A chunk 19 body is a count and then 16 bytes a tree. The y of each position is not written,
// because a tree takes its height from the land.
Bytes TreeRecords(const std::vector<std::pair<kit::V3, std::int32_t>>& trees)
{
    Bytes o;
    o.I(static_cast<std::int32_t>(trees.size()));
    for (const auto& [p, kind] : trees)
        o.F(p.x).F(p.z).I(kind).I(0x7FFFFFFF);  // the fourth word does nothing
    return o;
}

// A headless environment whose land is a flat 2 x 2 patch field made by the demo generator.
class SceneryWorld : public testing::Test
{
protected:
    SceneryWorld()
    {
        demodata::DemoWorldOptions o;
        o.scenery = false;
        EXPECT_TRUE(demodata::WriteDemoWorld(dir_.Path() / "ground.wld", o));
        EXPECT_TRUE(demodata::WriteDemoScenery(dir_.Path()));
        SetTextureResolution(1);
        EXPECT_TRUE(LoadEnvironment("ground.wld"));
        // The land is fetched once. The files LoadChunk writes hold no land of their own, and the
        // tests go on using this pointer after loading them.
        land_ = env_.Objects().land;
    }
    // The body of a destructor runs before the members go, so the tree models are released while
    // the environment still exists.
    ~SceneryWorld() override { ReleaseTreeModels(); }
    // Wraps one chunk in a file with a header and an end and loads it. The loader's result is
    // passed on, so a test can ask for failure as well as success.
    bool LoadChunk(std::int32_t type, const Bytes& body)
    {
        Bytes f;
        f.Header(1).Chunk(type, body).End();
        dir_.Write("w.wld", f.Str());
        return LoadEnvironment("w.wld");
    }
    // Members are destroyed in reverse order, so the environment goes before the folder its files
    // were loaded from. land_ is borrowed and never deleted here.
    hbtest::TempWorkDir dir_;
    worldtest::HeadlessEnvironment env_;
    LandSystemClass* land_ = nullptr;
};

TEST_F(SceneryWorld, TreesStandOnTheGroundWithScaleFromTheKitGenerator)
{
    ASSERT_TRUE(LoadTreeModels());
    ASSERT_NE(Trees::Model(0, 0), nullptr);
    EXPECT_EQ(Trees::Model(1, 0), nullptr);  // other kinds are missing: tolerated
    EXPECT_FLOAT_EQ(Trees::Model(0, 2)->vertices[0].ny, 1.0f);
    // The two draws are taken ahead of time and the seed is set again, so the loader draws the
    // same two numbers, in file order: the first record gets the first draw even though it ends up
    // second in the list.
    kit::RandomSeed(1234);
    const std::uint32_t first = kit::Random(), second = kit::Random();
    kit::RandomSeed(1234);
    ASSERT_TRUE(LoadChunk(19, TreeRecords({{{100, 0, 50}, 0}, {{250, 0, 300}, 99}})));
    // Newest first: the second record heads the list.
    Tree* b = Trees::First();
    ASSERT_NE(b, nullptr);
    Tree* a = b->nextTree;
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->scale, 1.0f + static_cast<float>(first % 1000) * 0.001f * 0.05f);
    EXPECT_FLOAT_EQ(b->scale, 1.0f + static_cast<float>(second % 1000) * 0.001f * 0.05f);
    EXPECT_GE(a->scale, 1.0f);
    // The largest remainder is 999, and 1 + 999 * 0.001 * 0.05 is 1.04995.
    EXPECT_LE(a->scale, 1.04995f);
    float ground = 0;
    land_->heightField->GetHeight(100, 50, ground);
    EXPECT_FLOAT_EQ(a->position.y, ground);
    EXPECT_EQ(a->patch, land_->GetPatch(0, 0));
    // Patches are 180 units wide, so x 250 and z 300 both fall in the second column and row.
    EXPECT_EQ(b->patch, land_->GetPatch(1, 1));
    // A kind outside the known ones is kept as read, and its record doesn't make the load fail.
    EXPECT_EQ(b->kind, 99);
}

// The level a tree is drawn at comes nearer the camera with more detail: for
// each of the data set's kinds the model chosen never loses triangles as the
// tree comes nearer, and the nearest has more than the farthest.
TEST_F(SceneryWorld, NearerTreesAreDrawnInMoreDetail)
{
    ASSERT_TRUE(LoadTreeModels());
    // The order matters, since each count is compared with the one before it. Distances 10 and 3
    // both give level 4, so neighbours may have equal counts; the check after the loop asks for a
    // real gain between the two ends.
    const float distances[] = {600, 300, 150, 60, 30, 10, 3};  // farthest first
    for (int kind : {0, 3, 5, 7, 13})
    {
        SCOPED_TRACE(Trees::KindName(kind));
        std::size_t farthest = 0, last = 0;
        for (float d : distances)
        {
            SCOPED_TRACE(d);
            const ClumpMesh* model = Trees::Model(kind, Trees::LevelFor(d * d));
            ASSERT_NE(model, nullptr);
            ASSERT_FALSE(model->materials.empty());
            const std::size_t triangles = model->materials[0].indices.size() / 3;
            if (d == distances[0]) farthest = triangles;
            EXPECT_GE(triangles, last);
            last = triangles;
        }
        EXPECT_GT(last, farthest);
    }
}

// The first two trees stand in patch (0, 0), the only one left visible, and the third in patch (1,
// 1). A hidden patch takes its trees out of the draw list, but line tests still hit them.
TEST_F(SceneryWorld, HiddenPatchesHideTreesButNotTheirSpheres)
{
    ASSERT_TRUE(LoadTreeModels());
    ASSERT_TRUE(LoadChunk(19, TreeRecords({{{100, 0, 50}, 0}, {{120, 0, 50}, 0}, {{300, 0, 300}, 0}})));
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 2; ++r) land_->GetPatch(c, r)->visible = 0;
    land_->GetPatch(0, 0)->visible = 1;
    SetEnvironmentCameraPosition(0, 0, 50);
    // The camera position outlives the test, so it is put back on every way out, a failed ASSERT
    // included.
    hbtest::OnExit camera([] { SetEnvironmentCameraPosition(0, 0, 0); });
    UpdateAll(0.1f, 1);
    ASSERT_EQ(Trees::DrawList().size(), 2u);
    EXPECT_FLOAT_EQ(Trees::DrawList()[0]->position.x, 120.0f);  // farthest first
    // The newest tree heads the list, so this is the third record, the one at (300, 300).
    Tree* far = Trees::First();
    EXPECT_EQ(far->visible, 0);
    float y = far->position.y;
    // This line passes through the trunk's position at z 300; the second one stops at z 295, short
    // of the sphere.
    EXPECT_TRUE(FindAllAgainstLine({300, y + 1, 290}, {300, y + 1, 310}, CollisionType::Tree));
    EXPECT_EQ(HitList.entries[0].owner, far);
    EXPECT_FALSE(FindAllAgainstLine({300, y + 1, 290}, {300, y + 1, 295}, CollisionType::Tree));
    // With the options' trees flag off nothing is updated.
    HB_Util::RefPtr<AIOptionsC> kept = current_options;
    // Declared after kept, so it runs while kept still holds the earlier options.
    hbtest::OnExit restore([&] { current_options = kept; });
    current_options = new AIOptionsC();
    current_options->show_trees = false;
    // With this patch visible an update would put the third tree in the list. A size still at 2
    // shows that the update was skipped.
    land_->GetPatch(1, 1)->visible = 1;
    UpdateAll(0.1f, 1);
    EXPECT_EQ(Trees::DrawList().size(), 2u);
}

// The battle may unload its world before the view hears of it: the next update
// lets go of the trees, whose patches went with the land, and draws none.
TEST_F(SceneryWorld, TreesGoWithALandUnloadedBehindTheViewsBack)
{
    ASSERT_TRUE(LoadTreeModels());
    ASSERT_TRUE(LoadChunk(19, TreeRecords({{{100, 0, 50}, 0}, {{250, 0, 300}, 0}})));
    ASSERT_NE(Trees::First(), nullptr);
    EXPECT_TRUE(Trees::OnCurrentLand());
    // From here on land_ points at a land that is gone and must not be used. The trees stay listed
    // until UpdateAll finds that they are no longer on the current land.
    ResetWorld();
    EXPECT_FALSE(Trees::OnCurrentLand());
    UpdateAll(0.1f, 1);
    EXPECT_EQ(Trees::First(), nullptr);
    EXPECT_TRUE(Trees::DrawList().empty());
}

TEST_F(SceneryWorld, BrokenTreeChunksFailWhole)
{
    const Bytes good = TreeRecords({{{10, 0, 10}, 0}, {{20, 0, 20}, 1}});
    // The whole body is 4 + 2 * 16 = 36 bytes. The cuts leave nothing, part of the count, the
    // count with one whole tree, and all but the last byte. The cut at 20 shows that a good first
    // record is not kept when the second is missing.
    for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{20}, good.b.size() - 1})
    {
        Bytes body;
        body.Raw(good.b.data(), cut);
        EXPECT_FALSE(LoadChunk(19, body));
        EXPECT_EQ(Trees::First(), nullptr);
    }
    // A count of 3 asks for one record more than the body holds. With 1 << 30 the records would
    // take 2^34 bytes, which no longer fits in 32 bits, so a size worked out in 32 bits would wrap
    // to 0.
    for (std::int32_t count : {-1, 3, 1 << 30})
    {
        Bytes body = good;
        worldtest::PutInt(body.b, 0, count);
        EXPECT_FALSE(LoadChunk(19, body));
        EXPECT_EQ(Trees::First(), nullptr);
    }
}

TEST_F(SceneryWorld, SkirtSitsAtTheLandCentre)
{
    float o[3];
    // The land is two patches of 180 units each way, so its centre is at 180.
    SkirtClass::Origin(o);
    EXPECT_FLOAT_EQ(o[0], 180.0f);
    EXPECT_FLOAT_EQ(o[2], 180.0f);
    SkirtClass skirt;
    ASSERT_NE(skirt.Mesh(1), nullptr);
    EXPECT_FLOAT_EQ(skirt.Mesh(1)->vertices[0].nz, 1.0f);
    EXPECT_NE(skirt.Mesh(4), nullptr);
    EXPECT_EQ(skirt.Mesh(5), nullptr);
}

// A chunk 8 body for control points.
Bytes DividerBody(float thickness, float height, const std::vector<kit::V3>& pts,
                  std::int32_t count = INT32_MIN)
{
    // The fixed part is 272 bytes: three 4-byte fields, the 256-byte name at offset 12 and the
    // count at 268. Each point then takes 60 bytes, 48 of them zero before its position.
    Bytes o;
    o.I(0).F(thickness).F(height);
    char name[256] = {};
    std::strcpy(name, "hedge.bmp");
    o.Raw(name, 256);
    // INT32_MIN stands for the real number of points, which leaves -1 and other false counts free
    // for the tests of broken chunks.
    o.I(count == INT32_MIN ? static_cast<std::int32_t>(pts.size()) : count);
    for (const kit::V3& p : pts) o.Zero(48).F(p.x).F(p.y).F(p.z);
    return o;
}

TEST(Dividers, SegmentsVerticesAndCaps)
{
    worldtest::HeadlessEnvironment env;
    const struct
    {
        float length;
        // At this height and thickness a segment is nominally 2.5 long and the count is rounded to
        // nearest: 4 / 2.5 = 1.6 gives 2, and 1 / 2.5 = 0.4 gives none. Each segment has 8
        // vertices and 18 indices, and each cap adds 6 indices: 10 * 18 + 2 * 6 = 192. A lone
        // segment has just its start cap, hence 18 + 6 = 24.
        int segments, vertices, indices;
    } rows[] = {{25, 10, 80, 192}, {2.5f, 1, 8, 24}, {4.0f, 2, 16, 48}, {1.0f, 0, 0, 0}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.length);
        DividerClass d;
        d.Build({{0, 0, 0}, {r.length, 0, 0}}, 1.0f, 0.5f, "");
        EXPECT_EQ(d.SegmentCount(), r.segments);
        EXPECT_EQ(d.Vertices().size(), static_cast<std::size_t>(r.vertices));
        EXPECT_EQ(d.Indices().size(), static_cast<std::size_t>(r.indices));
        if (r.segments == 1)
        {
            EXPECT_TRUE(d.Segment(0)->startCap);
            EXPECT_FALSE(d.Segment(0)->endCap);
        }
        if (r.segments > 1)
        {
            EXPECT_TRUE(d.Segment(r.segments - 1)->endCap);
        }
        for (std::uint16_t i : d.Indices()) ASSERT_LT(i, d.Vertices().size());
    }
    {
        // More segments than 16-bit indices reach: capped, every index inside the vertices.
        DividerClass fine;
        fine.Build({{0, 0, 0}, {25, 0, 0}}, 0.001f, 0.001f, "");
        ASSERT_EQ(fine.SegmentCount(), DividerClass::kMaxSegments);
        EXPECT_EQ(fine.Vertices().size(), 8u * DividerClass::kMaxSegments);
        // The last index names the last vertex, so the cap on segments also keeps the highest
        // index in step with the vertex count.
        EXPECT_EQ(fine.Indices().back(), 8 * DividerClass::kMaxSegments - 1);
    }
    DividerClass d;
    // Building the divider is enough for the line tests below to find it; nothing is loaded from a
    // file.
    d.Build({{0, 0, 0}, {25, 0, 0}}, 1.0f, 0.5f, "");
    EXPECT_NEAR(d.Length(), 25.0f, 1e-3f);
    // The far end of the last segment: u at most 1 (not stretched past its share).
    const float lastU = d.Vertices()[79].u;
    // Ten segments of eight vertices make 80, so 79 is the last one.
    EXPECT_LE(lastU, 1.0f);
    EXPECT_GT(lastU, 0.9f);
    // Vertices 4 to 7 are the far cross-section of the first segment; 5 is a top one, at the
    // wall's height of 1.
    EXPECT_FLOAT_EQ(d.Vertices()[5].y, 1.0f);  // P + up of a far cross-section
    EXPECT_FLOAT_EQ(d.Vertices()[5].v, 0.45f);
    // A line through the wall hits, one over its top misses.
    EXPECT_TRUE(FindAllAgainstLine({12, 0.5f, -5}, {12, 0.5f, 5}, CollisionType::Divider));
    EXPECT_FALSE(FindAllAgainstLine({12, 1.5f, -5}, {12, 1.5f, 5}, CollisionType::Divider));
    // The wall runs along z 0, and this line ends at z -3 before reaching it.
    EXPECT_FALSE(FindAllAgainstLine({12, 0.5f, -5}, {12, 0.5f, -3}, CollisionType::Divider));
}

TEST_F(SceneryWorld, DividerCrossSectionsSitOnTheGround)
{
    // The control points float at y 50: every bottom vertex follows the ground instead.
    ASSERT_TRUE(LoadChunk(8, DividerBody(0.5f, 1.0f, {{40, 50, 300}, {120, 50, 310}, {200, 50, 300}})));
    DividerClass* d = FirstDivider();
    ASSERT_NE(d, nullptr);
    // Makes sure the loop below has many cross-sections to check, not an empty list.
    ASSERT_GT(d->SegmentCount(), 10);
    // Each cross-section is four vertices: the first is at the bottom and the second is one wall
    // height above it.
    for (std::size_t i = 0; i < d->Vertices().size(); i += 4)
    {
        const DividerVertex& v = d->Vertices()[i];
        float ground = 0;
        land_->heightField->GetHeight(v.x, v.z, ground);
        ASSERT_FLOAT_EQ(v.y, ground) << i;
        ASSERT_FLOAT_EQ(d->Vertices()[i + 1].y, ground + 1.0f);
    }
}

TEST_F(SceneryWorld, BrokenDividerChunksFailWhole)
{
    const std::vector<kit::V3> pts = {{40, 0, 300}, {120, 0, 310}};
    const Bytes good = DividerBody(0.5f, 1.0f, pts);
    struct Row
    {
        const char* what;
        Bytes body;
    };
    std::vector<Row> rows;
    // The cuts leave nothing, the three leading fields without a name, one byte less than the
    // 272-byte fixed part, and all but the last byte of the second point.
    for (std::size_t cut : {std::size_t{0}, std::size_t{12}, std::size_t{271}, good.b.size() - 1})
    {
        Bytes b;
        b.Raw(good.b.data(), cut);
        rows.push_back({"cut", b});
    }
    // This body holds two points, so it would also fail for want of data. The 257 real points
    // further down test the limit itself.
    rows.push_back({"count 257", DividerBody(0.5f, 1.0f, pts, 257)});
    rows.push_back({"count -1", DividerBody(0.5f, 1.0f, pts, -1)});
    rows.push_back({"count 3", DividerBody(0.5f, 1.0f, pts, 3)});
    rows.push_back({"no size", DividerBody(0.0f, 0.0f, pts)});
    // Every ordered comparison with NaN is false, so a check such as height <= 0 would let it
    // through.
    rows.push_back({"nan", DividerBody(0.5f, std::numeric_limits<float>::quiet_NaN(), pts)});
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(LoadChunk(8, r.body));
        // A refused chunk must leave no half-built divider in the list.
        EXPECT_EQ(FirstDivider(), nullptr);
    }
    // 257 real points: more than a point set holds, refused from the stream and from memory.
    std::vector<kit::V3> tooMany(257);
    for (int i = 0; i < 257; ++i) tooMany[static_cast<std::size_t>(i)] = {static_cast<float>(i), 0, 300};
    const Bytes big = DividerBody(0.5f, 1.0f, tooMany);
    EXPECT_FALSE(LoadChunk(8, big));
    {
        DividerClass d;
        // Called directly, without the chunk loader, the body reader has to refuse the same points
        // and leave the divider without segments.
        EXPECT_FALSE(d.ReadBody(big.b.data(), static_cast<std::int64_t>(big.b.size())));
        EXPECT_EQ(d.SegmentCount(), 0);
    }
    // An unterminated 256-byte name is cut at 255.
    Bytes named = good;
    // Offset 12 is where the name starts. Filling all 256 bytes leaves no terminator, and the
    // chunk must still load.
    std::memset(&named.b[12], 'a', 256);
    EXPECT_TRUE(LoadChunk(8, named));
    EXPECT_NE(FirstDivider(), nullptr);
}
}  // namespace

namespace
{
TEST_F(SceneryWorld, DrawListKeepsTheNearest2999)
{
    std::vector<std::pair<kit::V3, std::int32_t>> many;
    // The grid is 55 trees wide with steps of 3, so x and z run from 10 to 10 + 54 * 3 = 172. All
    // 3005 trees therefore stand in the first patch. No tree models are loaded in this test: the
    // list is filled without them.
    for (int i = 0; i < 3005; ++i)
        many.push_back(
            {{10.0f + static_cast<float>(i % 55) * 3.0f, 0, 10.0f + static_cast<float>(i / 55) * 3.0f}, 0});
    ASSERT_TRUE(LoadChunk(19, TreeRecords(many)));
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 2; ++r) land_->GetPatch(c, r)->visible = 1;
    SetEnvironmentCameraPosition(0, 0, 0);
    UpdateAll(0.1f, 1);
    const std::vector<Tree*>& list = Trees::DrawList();
    ASSERT_EQ(list.size(), 2999u);
    // The six left out are the farthest.
    float farthestKept = list.front()->distanceSquared;
    int fartherLeftOut = 0;
    // The chain from First() holds all the trees, those left out of the draw list too. The
    // comparison is strict: a left-out tree exactly as far as the last one kept would not be
    // counted, and the total would fall below 3005 - 2999 = 6.
    for (Tree* t = Trees::First(); t; t = t->nextTree)
        if (t->distanceSquared > farthestKept) ++fartherLeftOut;
    EXPECT_EQ(fartherLeftOut, 6);
}
}  // namespace
