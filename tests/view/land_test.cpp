// The demo worlds loaded headless (no window, no GL context): heights, the
// logic grid, the land's patches, window and levels, ground line tests, and
// broken world files that must fail whole.
#include "env/world/land_system.h"

#include <gtest/gtest.h>

#include <cmath>

#include "demodata/demo_world.h"
#include "env/world/collision.h"
#include "env/world/terrain_logic_grid.h"
#include "env/world/world_file.h"
#include "support/test_env.h"
#include "view/environment.h"
#include "view/land_view.h"
#include "view/shell_hole.h"
#include "view/world_support.h"

namespace
{
using worldtest::Bytes;
using worldtest::DebugLines;
using worldtest::GetInt;
using worldtest::HeadlessEnvironment;
using worldtest::PutInt;

// Byte layout of the 2 x 2 demo world (version 1, with scenery): header 2064,
// settings 2376, lights 11680, then the land chunk.
constexpr std::size_t kLandChunk = 2064 + 2376 + 11680;
// Skips the chunk's type and size, four bytes each.
constexpr std::size_t kLandBody = kLandChunk + 8;
// Skips the two patch counts, x then z.
constexpr std::size_t kHeights = kLandBody + 8;              // nx, nz, samples
// Skips the two sample counts and 37 x 37 float heights. 37 samples a side are two patches of 18
// cells plus the closing sample.
constexpr std::size_t kPatch0 = kHeights + 8 + 37 * 37 * 4;  // 56-byte head, then LOD 0
// The head and level 0 take 56 + 361 * 24 + 1944 * 2 = 12608 bytes; levels 1 and 2, the origin and
// the texture number fill the rest.
constexpr std::size_t kPatchBytes = 16488;
constexpr std::size_t kTextureBlock = kPatch0 + 4 * kPatchBytes;  // T, table, textures
// Head of 8 bytes, then the land body with its 4-byte end marker.
constexpr std::size_t kGridChunk = kLandChunk + 8 + 114620;

// Writes world bytes to a temporary directory and loads them through the real environment without
// a device. Every test goes through LoadBytes, and the accessors fetch the land, its view and the
// logic grid from the environment's objects on each call. They dereference without a check, so
// those objects have to exist even when a load has failed.
class DemoWorld : public testing::Test
{
protected:
    // A load sets this global to the file's version, so it is kept here and put back in TearDown;
    // otherwise one test's version would reach the next.
    void SetUp() override { savedVersion_ = WorldFileVersion; }
    void TearDown() override { WorldFileVersion = savedVersion_; }
    // Overwrites the same file each time and returns the load's result. A second call in one test
    // therefore also exercises replacing a world that is already loaded.
    bool LoadBytes(const std::vector<std::uint8_t>& bytes)
    {
        dir_.Write("models/world/Crossroads.wld", std::string(bytes.begin(), bytes.end()));
        return LoadEnvironment("models\\world\\Crossroads.wld");
    }
    LandSystemClass& Land() { return *env_.Objects().land; }
    LandView& View() { return *env_.Objects().landView; }
    TerrainLogicGrid& Grid() { return *env_.Objects().logicGrid; }

    hbtest::TempWorkDir dir_;
    HeadlessEnvironment env_;

private:
    std::int32_t savedVersion_ = -1;
};

TEST_F(DemoWorld, LayoutHasTheComputedSizes)
{
    // The offsets above are only right for this exact layout. If the generator changes, this test
    // fails first and explains why the tests that patch bytes by offset go wrong.
    const std::vector<std::uint8_t> w = demodata::BuildDemoWorld({});
    EXPECT_EQ(GetInt(w, kLandChunk), 25);
    EXPECT_EQ(GetInt(w, kLandChunk + 4), 114620);  // body 114616 + end marker
    // The table is a count and four 16-byte entries, so the first texture starts at 4 + 64 = 68.
    // Each texture with its three levels takes 10776 bytes, and record 1's level 2 lies 10256
    // bytes into its own.
    EXPECT_EQ(GetInt(w, kTextureBlock), 4);
    EXPECT_EQ(GetInt(w, kTextureBlock + 8), 68);                            // record 0, level 0
    EXPECT_EQ(GetInt(w, kTextureBlock + 4 + 16 + 12), 68 + 10776 + 10256);  // record 1, level 2
    EXPECT_EQ(GetInt(w, kGridChunk), 13);
    EXPECT_EQ(GetInt(w, kGridChunk + 4), 82968);
    EXPECT_EQ(w.size(), 214698u);
}

TEST_F(DemoWorld, BothVariantsLoadHeadlessWithTheGeneratorsHeights)
{
    for (int version : {1, 2})
    {
        demodata::DemoWorldOptions o;
        o.version = version;
        ASSERT_TRUE(LoadBytes(demodata::BuildDemoWorld(o))) << version;
        ASSERT_TRUE(Land().Loaded());
        EXPECT_EQ(WorldFileVersion, version);
        const HeightField& f = *Land().heightField;
        ASSERT_EQ(f.CountX(), 37);
        // Steps of 4 and 3 both land on 36, so the last row and column are among the samples.
        for (int k = 0; k < 37; k += 4)
            for (int i = 0; i < 37; i += 3)
            {
                float h;
                // On the far edge the call may return false, but it must still have written the
                // height, which the next line checks there too.
                EXPECT_TRUE(f.GetHeight(10.0f * i, 10.0f * k, h) || i == 36 || k == 36);
                EXPECT_NEAR(h, demodata::DemoGroundHeight(i, k), 1e-4f) << i << "," << k;
            }
        // Inside a cell: the generator's own split, (v00, v01, v11) above the diagonal.
        float h;
        f.GetHeight(123.0f, 77.0f, h);  // cell (12, 7), dx 0.3, dz 0.7
        const float h00 = demodata::DemoGroundHeight(12, 7), h01 = demodata::DemoGroundHeight(12, 8),
                    h11 = demodata::DemoGroundHeight(13, 8);
        // Goes 0.7 along z from h00 to h01, then 0.3 along x from h01 to h11, the two edges of the
        // triangle that holds the point.
        EXPECT_NEAR(h, h00 + 0.7f * (h01 - h00) + 0.3f * (h11 - h01), 1e-4f);
        EXPECT_EQ(Land().CountX(), 2);
        EXPECT_EQ(View().Textures()->RecordCount(), 4);
        // No device: the table is there, no texture is.
        EXPECT_EQ(View().Textures()->GetRecord(3).textures[0], nullptr);
        EXPECT_EQ(View().Textures()->Get(3, 0), nullptr);
    }
}

TEST_F(DemoWorld, LogicGridHoldsTheWrittenCells)
{
    ASSERT_TRUE(LoadBytes(demodata::BuildDemoWorld({})));
    ASSERT_EQ(Grid().Width(), 144);
    ASSERT_EQ(Grid().Height(), 144);
    int ponds = 0;
    for (int r = 0; r < 144; ++r)
        for (int c = 0; c < 144; ++c)
        {
            ASSERT_EQ(Grid().GetCell(c, r)[0], demodata::DemoCellType(c, r, 144, 144)) << c << "," << r;
            // Counts the cells of type 255 as well, so that the comparison with the generator
            // can't pass on a grid without ponds.
            ponds += Grid().GetCell(c, r)[0] == 255;
        }
    EXPECT_EQ(ponds, 16);
}

TEST_F(DemoWorld, LinesFromTheSkyHitTheGroundWhereTheHeightFieldSays)
{
    ASSERT_TRUE(LoadBytes(demodata::BuildDemoWorld({})));
    // The centres of two patches, a point off the sample grid, one near the far corner at 360, and
    // one just past the seam at 180 and close to the low z edge.
    const float points[][2] = {{90, 90}, {270, 90}, {33.3f, 301.7f}, {355, 355}, {181, 2}};
    for (const auto& p : points)
    {
        ASSERT_TRUE(FindAllAgainstLine({p[0], 200, p[1]}, {p[0], -200, p[1]}, CollisionType::Land)) << p[0];
        ASSERT_GE(HitList.count, 1);
        float h;
        Land().heightField->GetHeight(p[0], p[1], h);
        EXPECT_EQ(HitList.entries[0].owner, &Land());
        // The line test works on patch triangles and the height field on samples, so agreement
        // here shows that both describe the same ground.
        EXPECT_NEAR(HitList.entries[0].y, h, 1e-3f) << p[0] << "," << p[1];
        EXPECT_NEAR(HitList.entries[0].x, p[0], 1e-3f);
    }
    // Nothing but air above the ground.
    EXPECT_FALSE(FindAllAgainstLine({90, 200, 90}, {100, 100, 100}, CollisionType::Land));
    EXPECT_FALSE(Land().IntersectsLine({90, 200, 90}, {100, 100, 100}));
    EXPECT_TRUE(Land().IntersectsLine({90, 200, 90}, {90, -200, 90}));
}

TEST_F(DemoWorld, AVerticalRayOnTheFieldsLowEdgeFindsTheGround)
{
    ASSERT_TRUE(LoadBytes(demodata::BuildDemoWorld({})));
    // The line runs exactly along x = 0, the border of the outermost triangles, so an edge hit has
    // to count as inside. The next line does the same for z = 0.
    EXPECT_TRUE(FindAllAgainstLine({0, 100, 90}, {0, -100, 90}, CollisionType::Land));
    EXPECT_TRUE(FindAllAgainstLine({90, 100, 0}, {90, -100, 0}, CollisionType::Land));
}

TEST_F(DemoWorld, ASlantedRayReportsTheFirstPatchWithHitsOnly)
{
    ASSERT_TRUE(LoadBytes(demodata::BuildDemoWorld({})));
    // Down onto patch 1 (column 1) from above patch 0: it crosses no ground of patch 0.
    ASSERT_TRUE(FindAllAgainstLine({150, 60, 90}, {300, -60, 90}, CollisionType::Land));
    // Patch 1 starts at x = 180. The ray is a fifth of the way along there, at y = 60 - 24 = 36,
    // and still on its way down.
    for (int i = 0; i < HitList.count; ++i) EXPECT_GE(HitList.entries[i].x, 180.0f);
}

TEST_F(DemoWorld, WindowAndLevelsFollowTheCamera)
{
    ASSERT_TRUE(LoadBytes(demodata::BuildDemoWorld({})));
    LandSystemClass& land = Land();
    LandView& view = View();
    view.UpdateWindow({100, 50, 100});
    // The camera at 100 is over patch 0, as patches are 180 wide. The window is 19 slots a side
    // with the camera's patch in slot 9, so it starts at 0 - 9 = -9.
    EXPECT_EQ(view.WindowFirstColumn(), -9);
    EXPECT_EQ(view.WindowFirstRow(), -9);
    int filled = 0;
    for (int r = 0; r < 19; ++r)
        for (int c = 0; c < 19; ++c)
            if (TerrainPatch* p = view.WindowSlot(c, r))
            {
                ++filled;
                // Slot c stands for patch column c - 9, and likewise for rows. Slots outside the 2
                // x 2 land stay null, which leaves the four counted here.
                EXPECT_EQ(p, land.GetPatch(c - 9, r - 9));
            }
    EXPECT_EQ(filled, 4);
    TerrainPatch& p = *land.GetPatch(1, 1);
    // The camera is moved straight up from this centre, so its distance to the patch is exactly
    // the row's value and its window stays the same.
    const kit::V3 c = p.centre;
    struct Row
    {
        float distance;
        int lod;
    };
    // The limits belong to the finer level: 200 still gives level 0 and 400 still gives level 1,
    // while one unit more moves on to the next.
    for (const Row& r : {Row{401, 2}, Row{400, 1}, Row{201, 1}, Row{200, 0}, Row{0, 0}})
    {
        view.UpdateWindow({c.x, c.y + r.distance, c.z});
        EXPECT_EQ(p.lod, r.lod) << r.distance;
    }
    // A tick of length 0 leaves the window where it was.
    SetEnvironmentCameraPosition(5000, 0, 5000);
    view.Update(0.0f);
    EXPECT_NE(view.WindowSlot(9, 9), nullptr);
    // At 5000 the camera is over column 27, far beyond the land, so the middle slot has no patch
    // once a tick of real length has moved the window.
    view.Update(0.1f);
    EXPECT_EQ(view.WindowSlot(9, 9), nullptr);
    // The camera position is set through a free function and not through this fixture, so it is
    // put back for the tests that follow.
    SetEnvironmentCameraPosition(0, 0, 0);
}

// The view's craters go with the world they lie on: every load and unload empties the pool.
TEST_F(DemoWorld, TheCraterPoolEmptiesWithEveryWorld)
{
    ShellHole* craters = env_.Objects().craters;
    ASSERT_NE(craters, nullptr);
    EXPECT_EQ(TheShellHoles, craters);
    ASSERT_TRUE(LoadBytes(demodata::BuildDemoWorld({})));
    // A result of 0 or more means that the crater was taken. Without this check an empty pool
    // after the load would prove nothing.
    ASSERT_GE(craters->AddHole({10, 0, 10}, 0, 0.0f, 4.7f, true), 0);
    ASSERT_TRUE(LoadBytes(demodata::BuildDemoWorld({})));
    EXPECT_EQ(craters->added, 0);
    EXPECT_EQ(craters->records[0].active, 0);
    ASSERT_GE(craters->AddHole({10, 0, 10}, 0, 0.0f, 4.7f, true), 0);
    // The second way a world ends: unloading without loading another.
    ResetEnvironment();
    EXPECT_EQ(craters->added, 0);
}

TEST_F(DemoWorld, PatchBoundsCoverTheRealVerticesOnly)
{
    ASSERT_TRUE(LoadBytes(demodata::BuildDemoWorld({})));
    TerrainPatch& p = *Land().GetPatch(1, 0);
    // Patch (1, 0) spans x 180 to 360 and z 0 to 180.
    EXPECT_NEAR(p.centre.x, 270.0f, 1e-3f);
    EXPECT_NEAR(p.centre.z, 90.0f, 1e-3f);
    EXPECT_GT(p.radius, 254.5f);  // the full diagonal of a 180 x h x 180 box
    // With a ground diagonal of 254.56, a radius below 260 leaves room for a height of about 53,
    // so a stray vertex far outside the patch would break the bound.
    EXPECT_LT(p.radius, 260.0f);
    // Index 9 * 19 + 9 is the middle of the 19 x 19 vertices, hence u = v = 0.5. The detail
    // coordinate runs ten times as fast, hence 5.
    const LandVertex& v = p.vertices[0][9 * 19 + 9];  // (270, y, 90)
    EXPECT_NEAR(v.u, 0.5f, 1e-6f);
    EXPECT_NEAR(v.v, 0.5f, 1e-6f);
    EXPECT_NEAR(v.detailU, 5.0f, 1e-5f);
    EXPECT_EQ(v.u2, 0.0f);
}

// A hand-made land body: one patch whose level 0 holds the given vertices and indices.
Bytes SmallLand(const std::vector<std::array<float, 3>>& verts, const std::vector<std::uint16_t>& idx,
                bool longForm = false, std::int32_t storedColumn = 0)
{
    Bytes b;
    // The long form puts four ints and 512 zero bytes in front of the patch counts; everything
    // after them is the same in both forms.
    if (longForm) b.I(-42).I(0).I(0).I(0).Zero(512);
    // One patch, then a 2 x 2 height field whose four samples are 0.
    b.I(1).I(1).I(2).I(2).F(0).F(0).F(0).F(0);
    // The 56-byte patch head: column, row and 24 zero bytes, then the vertex counts and index
    // counts of three levels. Only level 0 has any.
    b.I(storedColumn).I(0).Zero(24).I(static_cast<std::int32_t>(verts.size())).I(0).I(0);
    b.I(static_cast<std::int32_t>(idx.size())).I(0).I(0);
    // A vertex is 24 bytes: the position and three more floats, here 0, 1, 0.
    for (const auto& v : verts) b.F(v[0]).F(v[1]).F(v[2]).F(0).F(1).F(0);
    for (std::uint16_t i : idx) b.U16(i);
    // The patch's origin, and -1 where its texture number goes.
    b.F(0).F(0).F(0).I(-1);
    b.I(0);  // no texture records
    return b;
}

TEST_F(DemoWorld, SmallPatchesUvBoundsAndLongForm)
{
    for (bool longForm : {false, true})
    {
        Bytes f;
        f.Header(2).Chunk(25, SmallLand({{90, 0, 45}, {0, 0, 0}, {180, 0, 180}}, {0, 1, 2}, longForm)).End();
        ASSERT_TRUE(LoadBytes(f.b)) << longForm;
        TerrainPatch& p = *Land().GetPatch(0, 0);
        // The vertex (90, 0, 45) in a patch 180 wide gives u = 90 / 180 and v = 45 / 180; the
        // detail coordinates are ten times those.
        EXPECT_NEAR(p.vertices[0][0].u, 0.5f, 1e-6f);
        EXPECT_NEAR(p.vertices[0][0].v, 0.25f, 1e-6f);
        EXPECT_NEAR(p.vertices[0][0].detailU, 5.0f, 1e-5f);
        EXPECT_NEAR(p.vertices[0][0].detailV, 2.5f, 1e-5f);
        // The box is 180 x 0 x 180, and the radius is its full diagonal, 180 times the square root
        // of 2.
        EXPECT_NEAR(p.radius, 254.558f, 1e-2f);
        EXPECT_NEAR(p.centre.x, 90.0f, 1e-4f);
        // The patch's texture number of -1 must be accepted by the lookup and give null.
        EXPECT_EQ(View().Textures()->Get(-1, 0), nullptr);
    }
    // Three vertices far from the origin: the box must not reach back to (0, 0, 0).
    Bytes far;
    far.Header(2).Chunk(25, SmallLand({{170, 5, 170}, {175, 5, 170}, {170, 5, 175}}, {0, 1, 2})).End();
    ASSERT_TRUE(LoadBytes(far.b));
    // The real box is 5 x 0 x 5 with a diagonal of about 7.1; one that took in the origin would be
    // over 240.
    EXPECT_LT(Land().GetPatch(0, 0)->radius, 10.0f);
}

TEST_F(DemoWorld, APatchIsPlacedByItsIndexWhateverItSays)
{
    Bytes f;
    // The patch claims column 7 although it is the only one, at index 0.
    f.Header(2).Chunk(25, SmallLand({{0, 0, 0}, {0, 0, 180}, {180, 0, 180}}, {0, 1, 2}, false, 7)).End();
    DebugLines lines;
    ASSERT_TRUE(LoadBytes(f.b));
    EXPECT_NE(lines.text.find("patch says column 7 row 0, placed at 0 0"), std::string::npos);
    EXPECT_EQ(Land().GetPatch(0, 0)->column, 0);
    // The vertex at x = 180 gets u = 1 only when measured from column 0; from column 7, which
    // starts at 1260, it would be -6.
    EXPECT_NEAR(Land().GetPatch(0, 0)->vertices[0][2].u, 1.0f, 1e-6f);
    // The point (20, 100) is inside the single triangle, so the placed patch is also found by line
    // tests.
    EXPECT_TRUE(FindAllAgainstLine({20, 10, 100}, {20, -10, 100}, CollisionType::Land));
}

// --- broken files ---

struct Breakage
{
    const char* what;
    // Byte offset of the int to overwrite. 0 marks the row that adds a chunk instead of changing
    // one.
    std::size_t at;
    std::int32_t value;
};

TEST_F(DemoWorld, BrokenFilesFailWholeAndLeaveNoLand)
{
    const std::vector<std::uint8_t> good = demodata::BuildDemoWorld({});
    // Where the indices of patch 0's level 0 begin, after the head and its 361 vertices of 24
    // bytes.
    const std::size_t lod0Indices = kPatch0 + 56 + 361 * 24;
    const Breakage rows[] = {
        {"land chunk size negative", kLandChunk + 4, -100},
        {"land chunk size past the file", kLandChunk + 4, 0x7FFFFF00},
        {"patch count x too large", kLandBody, 1000},
        {"patch count x negative", kLandBody, -3},
        {"patch count z huge", kLandBody + 4, 0x7FFFFFFF},
        {"heights nx 1", kHeights, 1},
        {"heights nz 0", kHeights + 4, 0},
        {"heights more than the chunk", kHeights, 5000},
        {"heights product overflow", kHeights, 0x10000},
        {"vertex count past 361", kPatch0 + 32, 362},
        {"vertex count negative", kPatch0 + 36, -1},
        {"index count past 1944", kPatch0 + 44, 1947},
        {"index count not triangles", kPatch0 + 48, 485},
        {"index past its level's vertices", lod0Indices, 0x0169'0169},  // indices 361, 361
        {"texture records too many", kTextureBlock, 100000},
        {"texture records negative", kTextureBlock, -1},
        {"texture offset past the block", kTextureBlock + 8, 1 << 20},
        {"texture offset into the table", kTextureBlock + 8, 20},
        {"texture width zero", kTextureBlock + 68, 0},
        {"texture pixels past 32768", kTextureBlock + 68, 40000},
        {"texture height negative", kTextureBlock + 72, -64},
        {"grid width negative", kGridChunk + 8, -144},
        {"grid height past the chunk", kGridChunk + 12, 145},
        {"unknown chunk size negative", 0, 0},  // patched below: an extra chunk
    };
    for (const Breakage& r : rows)
    {
        // Each row starts from a fresh copy, so exactly one thing is wrong in each file.
        std::vector<std::uint8_t> bad = good;
        if (r.at == 0)
        {
            // A chunk 7 with size -8 before the end: would loop forever if followed.
            bad.resize(bad.size() - 8);
            // The end chunk (type 12, size 0) was cut off above and is written again behind the
            // bad chunk, so the size of -8 is the only damage: a reader stepping on by 8 + size
            // would move by 0.
            for (std::int32_t v : {7, -8, 12, 0})
            {
                bad.resize(bad.size() + 4);
                PutInt(bad, bad.size() - 4, v);
            }
        }
        else
            PutInt(bad, r.at, r.value);
        DebugLines lines;
        EXPECT_FALSE(LoadBytes(bad)) << r.what;
        // From the second row on, a good world was loaded just before, so this also shows that a
        // failed load doesn't leave the old land standing.
        EXPECT_FALSE(Land().Loaded()) << r.what;
        EXPECT_NE(lines.text.find("bad chunk: Type"), std::string::npos) << r.what;
        // The good file still loads afterwards.
        ASSERT_TRUE(LoadBytes(good)) << r.what;
    }
    // Streamed textures (version 2) are read on use, so a record whose level would start
    // with its size header across the block end must already fail the load.
    demodata::DemoWorldOptions streamed;
    streamed.version = 2;
    std::vector<std::uint8_t> late = demodata::BuildDemoWorld(streamed);
    const std::size_t blockEnd = kLandChunk + 8 + 114616;  // the land chunk's end marker
    // Offsets count from the start of the texture block. The level is made to start 4 bytes before
    // the block's end, while its width and height need 8.
    PutInt(late, kTextureBlock + 8, static_cast<std::int32_t>(blockEnd - 4 - kTextureBlock));
    EXPECT_FALSE(LoadBytes(late));
    EXPECT_FALSE(Land().Loaded());
}

TEST_F(DemoWorld, PatchLevelsHoldAtMost361VerticesAnd1944IndicesInWholeTriangles)
{
    struct Row
    {
        const char* what;
        std::int32_t vertices, indices;
        bool ok;
    };
    // Each limit is tried at its value and just past it. 1947 is still 649 whole triangles, so
    // only the limit can refuse it; 4 is far below the limit but not a multiple of three.
    const Row rows[] = {{"361 vertices", 361, 0, true},
                        {"362 vertices", 362, 0, false},
                        {"1944 indices", 3, 1944, true},
                        {"1947 indices", 3, 1947, false},
                        {"a triangle and one", 3, 4, false}};
    for (const Row& r : rows)
    {
        // One patch over a 2 x 2 height field; its level 0 as the row says, levels 1 and 2 empty.
        Bytes land;
        land.I(1).I(1).I(2).I(2).F(0).F(0).F(0).F(0);
        land.I(0).I(0).Zero(24).I(r.vertices).I(0).I(0).I(r.indices).I(0).I(0);
        // 24 bytes for each vertex and 2 for each index. Zero indices all name vertex 0, which
        // exists in every row, so the counts alone decide the result.
        land.Zero(24 * static_cast<std::size_t>(r.vertices) + 2 * static_cast<std::size_t>(r.indices));
        land.Zero(12).I(-1).I(0);  // origin, texture number, no texture records
        Bytes f;
        f.Header(1).Chunk(25, land).End();
        EXPECT_EQ(LoadBytes(f.b), r.ok) << r.what;
        EXPECT_EQ(Land().Loaded(), r.ok) << r.what;
    }
}

TEST_F(DemoWorld, ACutAtEveryChunkBoundaryFails)
{
    const std::vector<std::uint8_t> good = demodata::BuildDemoWorld({});
    std::vector<std::size_t> cuts;
    // Walks the chunks after the 2064-byte header: type, size, then a step of 8 plus the size,
    // until the end chunk of type 12.
    for (std::size_t at = 2064; at < good.size();)
    {
        // Three cuts for each chunk: before it, between its type and its size, and one byte into
        // its body.
        cuts.push_back(at);
        cuts.push_back(at + 4);
        cuts.push_back(at + 9);
        const std::int32_t type = GetInt(good, at);
        if (type == 12) break;
        at += 8 + static_cast<std::size_t>(GetInt(good, at + 4));
    }
    // Three more cuts away from the boundaries: among the first patch's vertices, inside the first
    // texture's width, and one byte before the end of the file.
    cuts.push_back(kPatch0 + 100);
    cuts.push_back(kTextureBlock + 70);
    cuts.push_back(good.size() - 1);
    for (std::size_t cut : cuts)
    {
        // For the end chunk, at + 9 lies past the file, and a cut there would leave the good file
        // whole.
        if (cut >= good.size()) continue;
        std::vector<std::uint8_t> bad(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(LoadBytes(bad)) << cut;
        EXPECT_FALSE(Land().Loaded()) << cut;
    }
}

TEST_F(DemoWorld, MutationsNeverCrash)
{
    const std::vector<std::uint8_t> good = demodata::BuildDemoWorld({});
    // Every int field of the chunk heads, the land and patch heads, the texture table and the grid head,
    // set to extreme values; then scattered random bytes.
    std::vector<std::size_t> fields;
    // Here the walk starts at 0, as the header has a type and a size like any other chunk. The end
    // chunk adds only its type, since the loop stops before its size.
    for (std::size_t at = 0; at < good.size(); at += 8 + static_cast<std::size_t>(GetInt(good, at + 4)))
    {
        fields.push_back(at);
        if (GetInt(good, at) == 12) break;
        fields.push_back(at + 4);
    }
    for (std::size_t at = kLandBody; at < kLandBody + 16; at += 4) fields.push_back(at);
    for (std::size_t at = kPatch0; at < kPatch0 + 56; at += 4) fields.push_back(at);
    for (std::size_t at = kTextureBlock; at < kTextureBlock + 76; at += 4) fields.push_back(at);
    // The chunk's own type and size, then the 20 bytes that follow them.
    for (std::size_t at = kGridChunk; at < kGridChunk + 28; at += 4) fields.push_back(at);
    int loaded = 0;
    // Each field gets six values in turn: -1, 0, 1, both ends of the int range, and 65536. Every
    // file has only one field changed.
    for (std::size_t at : fields)
        for (std::int32_t v : {-1, 0, 1, 0x7FFFFFFF, static_cast<std::int32_t>(0x80000000), 0x10000})
        {
            std::vector<std::uint8_t> bad = good;
            PutInt(bad, at, v);
            loaded += LoadBytes(bad);
            // A changed file may load. It then has to stand up to use as well, so a line is tested
            // against it: a bad count or index could pass the loader and do harm only here.
            if (Land().Loaded()) FindAllAgainstLine({90, 200, 90}, {90, -200, 90}, 63);
        }
    // A fixed seed and wrapping 32-bit arithmetic give the same 300 files on every run, so a
    // failure can be repeated.
    std::uint32_t seed = 1;
    for (int i = 0; i < 300; ++i)
    {
        std::vector<std::uint8_t> bad = good;
        for (int k = 0; k < 4; ++k)
        {
            seed = seed * 1664525u + 1013904223u;
            // Mostly in the structured first part of the land chunk.
            const std::size_t at = kLandChunk + (seed >> 8) % (kPatch0 + 200 - kLandChunk);
            // Four bytes are changed in each file, so several fields can be wrong together, which
            // the loop over single fields doesn't cover.
            bad[at] = static_cast<std::uint8_t>(seed >> 3);
        }
        loaded += LoadBytes(bad);
        if (Land().Loaded()) FindAllAgainstLine({10, 200, 350}, {350, -200, 10}, 63);
    }
    EXPECT_GT(loaded, 0);  // many mutations hit heights or reserved bytes and still load
}

}  // namespace
