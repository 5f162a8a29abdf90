// Settings, lines, mesh copy, props and buildings: the headless side.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "demodata/demo_models.h"
#include "demodata/demo_scenery.h"
#include "demodata/demo_world.h"
#include "env/world/divider.h"
#include "env/world/scenery_objects.h"
#include "env/world/world_file.h"
#include "platform/kit/hanim.h"
#include "platform/kit/model.h"
#include "platform/kit/model_stream.h"
#include "platform/kit/world.h"
#include "scenario/buildings.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "view/clump_mesh.h"
#include "view/environment.h"
#include "view/lights.h"
#include "view/lines.h"
#include "view/scenery.h"
#include "view/trees.h"
#include "world_support.h"

namespace
{
using worldtest::Bytes;

// Builds the body in file order, so offsets follow from the writes: nine floats (0-35), three
// colour integers (36-47), fog start (48), the name (52-131), 160 zeros, two floats, 16 zeros, fog
// end 0.95 (316) and 2044 closing zeros. That comes to 2364 bytes, the size ReadBody is given
// below. Adding or dropping a field here moves the ones after it.
Bytes SettingsBody(float fogStart, std::int32_t r, std::int32_t g, std::int32_t b, const char* cloud)
{
    Bytes o;
    for (float f : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, -1.0f, 0.9f}) o.F(f);
    o.I(r).I(g).I(b).F(fogStart);
    char name[80] = {};
    std::memcpy(name, cloud, std::min<std::size_t>(std::strlen(cloud), 80));  // may fill all 80 bytes
    o.Raw(name, 80);
    o.Zero(160).F(-1).F(-1).Zero(16).F(0.95f).Zero(4 + 2040);
    return o;
}

TEST(Settings, DefaultsAndChunkValues)
{
    EnvironmentSettings s;
    // Fog distances are held as fractions and scaled by 1600 for display: 0.8 gives 1280 and 0.99
    // gives 1584.
    EXPECT_FLOAT_EQ(s.fogStart * EnvironmentSettings::kFogScale, 1280.0f);
    EXPECT_FLOAT_EQ(s.fogEnd * EnvironmentSettings::kFogScale, 1584.0f);
    EXPECT_EQ(s.FogArgb(), 0xFFC6A6D0u);
    EXPECT_EQ(s.cloudTexture, "textures\\Sky7.bmp");

    const Bytes body = SettingsBody(0.5f, 0, 0, 255, "textures\\Sky9.bmp");
    ASSERT_EQ(body.b.size(), 2364u);
    ASSERT_TRUE(s.ReadBody(body.b.data(), 2364));
    EXPECT_EQ(s.FogArgb(), 0xFF0000FFu);
    EXPECT_FLOAT_EQ(s.fogStart * EnvironmentSettings::kFogScale, 800.0f);
    EXPECT_FLOAT_EQ(s.fogEnd, 0.95f);
    // The ninth leading float. The eighth is -1, so a reader one place off would fail here.
    EXPECT_FLOAT_EQ(s.sunDirectionZ, 0.9f);
    EXPECT_EQ(s.cloudTexture, "textures\\Sky9.bmp");

    // A name filling its whole block is cut at 79; a short body changes nothing.
    const std::string full(80, 'a');
    // Red 300 and green -5 lie outside a byte on both sides, so both ends of the clamp are
    // exercised. Blue 1 is already in range.
    const Bytes longName = SettingsBody(0.7f, 300, -5, 1, full.c_str());
    ASSERT_TRUE(s.ReadBody(longName.b.data(), 2364));
    EXPECT_EQ(s.cloudTexture.size(), 79u);
    EXPECT_EQ(s.fogRed, 255);  // colours kept in byte range
    EXPECT_EQ(s.fogGreen, 0);
    // One byte short is refused before any field is stored. The refused body holds fog start 0.5,
    // so the 0.7 kept from the previous read shows that nothing was written.
    EXPECT_FALSE(s.ReadBody(body.b.data(), 2363));
    EXPECT_FLOAT_EQ(s.fogStart, 0.7f);
}

TEST(Lines, PoolReusesTheLastFreedRecord)
{
    LineClass lines;
    // A fresh pool hands out its records in ascending order, so the returned number equals the
    // loop counter. Once it is full, AddLine answers -1 instead of growing.
    for (int i = 0; i < LineClass::kMaxLines; ++i) ASSERT_EQ(lines.AddLine({0, 0, 0}, {1, 1, 1}), i);
    EXPECT_EQ(lines.AddLine({0, 0, 0}, {1, 1, 1}), -1);
    EXPECT_TRUE(lines.RemoveLine(3));
    EXPECT_TRUE(lines.RemoveLine(17));
    // A record already free must be refused. Accepting it would free it twice and could hand the
    // same record to two owners.
    EXPECT_FALSE(lines.RemoveLine(17));
    EXPECT_FALSE(lines.RemoveLine(-1));
    EXPECT_FALSE(lines.RemoveLine(LineClass::kMaxLines));
    // Only the two successful removals count; the three refused ones leave the total alone.
    EXPECT_EQ(lines.Count(), LineClass::kMaxLines - 2);
    EXPECT_EQ(lines.AddLine({0, 0, 0}, {1, 1, 1}), 17);  // record 3 is lower but 17 was freed last
    EXPECT_EQ(lines.AddLine({0, 0, 0}, {1, 1, 1}), 3);
    lines.SetLineColor(1, 1.0f, 0.5f, 0.5f, 1.0f);
    // Colour parts are scaled by 255 and truncated, not rounded: 0.5 x 255 = 127.5 is stored as
    // 127. The one call colours both ends of the line.
    EXPECT_EQ(lines.Segment(1).startColor[1], 127);
    EXPECT_EQ(lines.Segment(1).endColor[0], 255);
    lines.SetLineColor(LineClass::kMaxLines, 0, 0, 0, 0);  // ignored
}

TEST(Lines, VertexListFollowsAtTheNextRealTick)
{
    LineClass lines;
    const int a = lines.AddLine({0, 0, 0}, {1, 0, 0});
    const int b = lines.AddLine({0, 2, 0}, {1, 2, 0});
    lines.SetLineColor(b, 1.0f, 0.0f, 0.0f, 1.0f);
    // A tick of zero length leaves the vertex list as it was, here still empty although two lines
    // exist. Code that needs the lines visible must let a tick with real time pass.
    lines.Update(0.0f);
    EXPECT_TRUE(lines.Vertices().empty());
    lines.Update(0.1f);
    ASSERT_EQ(lines.Vertices().size(), 4u);
    // Two vertices per line in record order, so index 2 is the start of the second line. The
    // colour is packed as ARGB: opaque red.
    EXPECT_EQ(lines.Vertices()[2].color, 0xFFFF0000u);
    lines.RemoveLine(a);
    lines.Update(0.1f);
    // The list is rebuilt without the removed line, leaving no gap: line b, at height 2, now comes
    // first.
    ASSERT_EQ(lines.Vertices().size(), 2u);
    EXPECT_FLOAT_EQ(lines.Vertices()[0].y, 2.0f);
}

TEST(MeshCopy, IndicesPerMaterialInTriangleOrder)
{
    kit::Clump* c = demodata::MakeTwoMaterialModel(true);
    auto mesh = MeshFromClump(c);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->vertexCount, 9);
    ASSERT_EQ(mesh->materialCount, 2);
    // The middle triangle uses material 0 and the outer two use material 1. Grouping by material
    // must keep the triangle order within each group, hence 0, 1, 2 before 6, 7, 8.
    EXPECT_EQ(mesh->materials[0].indices, (std::vector<std::uint16_t>{3, 4, 5}));
    EXPECT_EQ(mesh->materials[1].indices, (std::vector<std::uint16_t>{0, 1, 2, 6, 7, 8}));
    EXPECT_EQ(mesh->materials[0].texture, nullptr);  // no texture file: a record without texture
    EXPECT_FLOAT_EQ(mesh->vertices[4].x, 2.0f);
    EXPECT_FLOAT_EQ(mesh->vertices[4].nz, 1.0f);
    kit::ClumpDestroy(c);

    kit::Clump* bare = demodata::MakeTwoMaterialModel(false);
    // The copy answers null instead of an empty mesh, so callers have to test the pointer. The
    // same goes for a clump without atomics and for a null atomic.
    EXPECT_EQ(MeshFromClump(bare), nullptr);
    kit::ClumpDestroy(bare);
    kit::Clump* empty = kit::ClumpCreate();
    EXPECT_EQ(MeshFromClump(empty), nullptr);
    kit::ClumpDestroy(empty);
    EXPECT_EQ(MeshFromAtomic(nullptr), nullptr);
}

// An atomic whose geometry holds the given positions, with its sphere computed.
kit::Atomic* AtomicOfPoints(const std::vector<kit::V3>& points)
{
    kit::Geometry* g = kit::GeometryCreate(static_cast<int>(points.size()));
    g->morphTargets[0].positions = points;
    // The bounds have to be computed after the positions are filled in, because ScaleClumpToSize
    // takes its factor from the sphere.
    kit::GeometryComputeBounds(g);
    kit::Atomic* a = kit::AtomicCreate();
    kit::AtomicSetGeometry(a, g);
    // Gives up only this function's hold on the geometry. The atomic keeps it, and the tests go on
    // reading it through the atomic.
    kit::GeometryDestroy(g);
    return a;
}

TEST(MeshCopy, ScaleClumpToSizeScalesEachAtomicByItsOwnSphereAboutTheOrigin)
{
    kit::Clump* c = kit::ClumpCreate();
    // Radius 4 about (10, 0, 0), and radius 1 about the origin.
    kit::Atomic* far = AtomicOfPoints({{6, 0, 0}, {14, 0, 0}});
    kit::Atomic* near = AtomicOfPoints({{-1, 0, 0}, {1, 0, 0}});
    kit::ClumpAddAtomic(c, far);
    kit::ClumpAddAtomic(c, near);
    // The factor is the wanted size over the sphere's diameter, worked out per atomic: 2 / 8 =
    // 0.25 for the far one and 2 / 2 = 1 for the near one. A single factor for the whole clump
    // would shrink the near one too.
    ScaleClumpToSize(c, 2.0f);
    const std::vector<kit::V3>& p = far->geometry->morphTargets[0].positions;
    EXPECT_FLOAT_EQ(p[0].x, 1.5f);  // 6 x 2 / 8: about the origin, not the sphere's centre
    EXPECT_FLOAT_EQ(p[1].x, 3.5f);
    // The sphere is brought up to date with the points, radius 4 x 0.25 = 1, so a second scaling
    // starts from the right size.
    EXPECT_FLOAT_EQ(kit::AtomicGetBoundingSphere(far).radius, 1.0f);
    EXPECT_FLOAT_EQ(near->geometry->morphTargets[0].positions[1].x, 1.0f);  // already 2 across
    EXPECT_FLOAT_EQ(kit::AtomicGetBoundingSphere(near).radius, 1.0f);

    // A flat point (no sphere) and no clump are left alone.
    kit::Atomic* dot = AtomicOfPoints({{3, 3, 3}});
    kit::ClumpAddAtomic(c, dot);
    // The far atomic is 2 across by now, so its factor is 0.3 / 2 = 0.15. The single point has a
    // diameter of zero, which must be skipped and not divided by.
    ScaleClumpToSize(c, 0.3f);
    EXPECT_FLOAT_EQ(dot->geometry->morphTargets[0].positions[0].x, 3.0f);
    EXPECT_NEAR(kit::AtomicGetBoundingSphere(far).radius, 0.15f, 1e-6f);
    ScaleClumpToSize(nullptr, 1.0f);
    kit::ClumpDestroy(c);
}

// A placed-model record of 117 bytes.
Bytes Record(const std::string& name, float heading, kit::V3 p)
{
    Bytes o;
    char n[80] = {};
    std::memcpy(n, name.data(), std::min<std::size_t>(name.size(), 80));
    // Heading sits at offset 80 and the position at 105, after 21 zero bytes: 80 + 4 + 21 + 12 =
    // 117. A name of 80 characters or more leaves no terminator in its block.
    o.Raw(n, 80).F(heading).Zero(4 + 4 + 12 + 1).F(p.x).F(p.y).F(p.z);
    return o;
}

class PlacedTest : public testing::Test
{
protected:
    PlacedTest()
    {
        kit::BBox box;
        box.sup = {1000, 1000, 1000};
        box.inf = {-1000, -1000, -1000};
        world_ = kit::WorldCreate(box);
        // The environment has to know the world before a chunk is loaded, since placed models are
        // put into it.
        SetEnvironmentWorld(world_);
        // Takes over the clump: it is turned into bytes, destroyed and written under the temporary
        // folder, so callers pass a fresh model and keep no pointer.
        auto write = [this](const std::string& path, kit::Clump* c)
        {
            const auto b = kit::ClumpToBytes(c);
            kit::ClumpDestroy(c);
            dir_.Write(path, std::string(b.begin(), b.end()));
        };
        write("models/Buildings/house01.dff", demodata::MakeSceneryBox({-3, 0, -3}, {3, 4, 3}, "demo_house"));
        write("models/Buildings/house02.dff", demodata::MakeSceneryBox({-2, 0, -2}, {2, 6, 2}, "demo_house"));
        write("models/brolts_objects/crate.dff", demodata::MakeSceneryBox({-1, 0, -1}, {1, 2, 1}, "crate"));
    }
    ~PlacedTest() override
    {
        // Models go first, while the world they stand in still exists. The environment then lets
        // go of the world before it is destroyed, so it is not left holding a dead pointer.
        CleanupAllClumps();
        SetEnvironmentWorld(nullptr);
        kit::WorldDestroy(world_);
    }
    // Loads a world of one chunk through the world-file reader.
    bool LoadChunk(std::int32_t type, const Bytes& body)
    {
        Bytes f;
        f.Header(1).Chunk(type, body).End();
        // The same file name is written again on each call, so a test may load several bodies in
        // turn.
        dir_.Write("w.wld", f.Str());
        return LoadEnvironment("w.wld");
    }
    // Declared before env_ and therefore destroyed after it: the folder outlives the environment
    // that reads from it.
    hbtest::TempWorkDir dir_;
    worldtest::HeadlessEnvironment env_;
    kit::World* world_ = nullptr;
};

TEST_F(PlacedTest, BuildingsStandRaisedWithFallbackAndCollide)
{
    Bytes body;
    // The first seven characters of a stored name are dropped, whatever they are, and the building
    // folder is put in front of the rest. The second record names no existing file and gets
    // house01.
    body.I(2)
        .Add(Record("xxxxxxxhouse02.dff", 1.5f, {10, 2, 20}))
        .Add(Record("models\\missing.dff", 0, {50, 0, 0}));
    ASSERT_TRUE(LoadChunk(21, body));
    ASSERT_EQ(BuildingTable::Count(), 2);
    WorldBuilding* b = BuildingTable::Get(0);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->model->GetName(), "models\\Buildings\\house02.dff");
    // Stored height 2 becomes 2.36 for the model, a lift of 0.36, and the floor lies 0.2 above
    // that at 2.56.
    EXPECT_FLOAT_EQ(b->position.y, 2.36f);
    EXPECT_FLOAT_EQ(b->floorHeight, 2.56f);
    EXPECT_FLOAT_EQ(b->model->GetHeading(), 1.5f);
    EXPECT_EQ(b->model->type, CollisionType::Building);
    EXPECT_STREQ(BuildingTable::Get(1)->model->GetName(), "models\\buildings\\house01.dff");
    UpdateAll(0.1f, 0);
    // The line runs at height 3 through x = 10, and the house stands at z = 20 with its base at
    // 2.36 and its top at 8.36. The same line asked for another collision type finds nothing, so
    // the type filter is what decides.
    EXPECT_TRUE(FindAllAgainstLine({10, 3, 0}, {10, 3, 40}, CollisionType::Building));
    EXPECT_EQ(HitList.entries[0].owner, b->model);
    EXPECT_FALSE(FindAllAgainstLine({10, 3, 0}, {10, 3, 40}, CollisionType::Model));
    EXPECT_EQ(BuildingTable::Get(2), nullptr);
}

// The battle's building table takes each placed house with its tagged parts,
// their facings from the placed heading, the model's radius and the floor.
TEST_F(PlacedTest, TheBattleTakesEachHouseWithItsEntryPoints)
{
    {
        kit::Clump* house = demodata::MakeTaggedHouse(1.0f);
        const auto b = kit::ClumpToBytes(house);
        kit::ClumpDestroy(house);
        dir_.Write("models/Buildings/tagged.dff", std::string(b.begin(), b.end()));
    }
    Bytes body;
    body.I(2)
        .Add(Record("xxxxxxxtagged.dff", 1.5f, {10, 2, 20}))
        .Add(Record("xxxxxxxhouse01.dff", 0.0f, {60, 0, 60}));
    ASSERT_TRUE(LoadChunk(21, body));
    // Runs when the test body ends, also when an ASSERT returns early, and so before the fixture's
    // destructor clears the models that the battle table points to.
    hbtest::OnExit release{[] { free_buildings(); }};
    // Copies from BuildingTable, so the world must be loaded first. The model pointer is shared
    // with the world's entry, not duplicated.
    take_world_buildings();
    ASSERT_EQ(building_table.count, 2);
    const building* b = get_building(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->model, BuildingTable::Get(0)->model);
    EXPECT_FLOAT_EQ(b->position.y, 2.36f);
    EXPECT_FLOAT_EQ(b->floor_height, 2.56f);
    EXPECT_FLOAT_EQ(b->heading, 1.5f);
    EXPECT_FLOAT_EQ(b->radius, b->model->GetRadius());
    EXPECT_GT(b->radius, 0.0f);
    ASSERT_EQ(b->part_count, 6);
    const float pi = 3.14159265f;
    // Parts are expected in model order. A facing is the placed heading plus a turn chosen by the
    // tag: 3 adds a half turn, 12 three quarters, 27 nothing, 31 a quarter. Tag 45 and the
    // untagged part (-1) get a plain 0, without the heading.
    const std::int32_t tags[] = {3, 12, 27, 31, 45, -1};
    const float facings[] = {1.5f + pi, 1.5f + 3 * pi / 2, 1.5f, 1.5f + pi / 2, 0.0f, 0.0f};
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NE(b->parts[i].part, nullptr);
        EXPECT_EQ(b->parts[i].tag, tags[i]);
        EXPECT_NEAR(b->parts[i].facing, facings[i], 1e-5f);
        EXPECT_TRUE(b->parts[i].visible);
    }
    EXPECT_EQ(b->size_factor, 4);
    EXPECT_EQ(b->accumulated_damage, 0);
    EXPECT_EQ(b->current_stage, 0);
    // An untagged house has its parts but no size factor.
    ASSERT_NE(get_building(1), nullptr);
    EXPECT_EQ(get_building(1)->size_factor, 0);
    EXPECT_GT(get_building(1)->part_count, 0);

    // Resetting the world between maps takes the houses with their models.
    ASSERT_TRUE(ResetEnvironment());
    EXPECT_EQ(building_table.count, 0);
    EXPECT_EQ(get_building(0), nullptr);
}

TEST_F(PlacedTest, PropsAreDrawnButNeverHit)
{
    Bytes body;
    body.I(1).Add(Record("xxxxxxxcrate.dff", 0, {5, 1, 5}));
    ASSERT_TRUE(LoadChunk(29, body));
    SceneryProp* p = SceneryObjectList::First();
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->GetName(), "models\\brolts_objects\\crate.dff");
    kit::V3 pos;
    p->GetPosition(pos);
    // Props are lowered by 0.1 from the stored height, 1 to 0.9, where buildings are raised.
    EXPECT_FLOAT_EQ(pos.y, 0.9f);
    EXPECT_EQ(p->GetClump()->GetWorld(), world_);
    UpdateAll(0.1f, 0);
    // The line passes straight through the crate, which spans heights 0.9 to 2.9 at x = 5, and the
    // mask has all bits but the sign set. Finding nothing means the prop takes no part in
    // collision.
    EXPECT_FALSE(FindAllAgainstLine({5, 1.5f, 0}, {5, 1.5f, 10}, 0x7FFFFFFF));
    // Count 0: only the count.
    Bytes none;
    none.I(0);
    // Clears the crate placed above, so that the empty list after the next load belongs to the
    // count of 0.
    ResetEnvironment();
    EXPECT_EQ(SceneryObjectList::First(), nullptr);
    EXPECT_TRUE(LoadChunk(29, none));
    EXPECT_EQ(SceneryObjectList::First(), nullptr);
}

TEST_F(PlacedTest, MoreThanFiftyBuildingsPlaceTheFirstFifty)
{
    Bytes body;
    body.I(53);
    for (int i = 0; i < 53; ++i)
        body.Add(Record("xxxxxxxhouse02.dff", 0, {static_cast<float>(i) * 20, 0, 0}));
    worldtest::DebugLines lines;
    // Too many records is not an error: the load succeeds, the surplus three are dropped and a
    // debug line reports it.
    ASSERT_TRUE(LoadChunk(21, body));
    EXPECT_EQ(BuildingTable::Count(), 50);
    EXPECT_NE(BuildingTable::Get(49), nullptr);
    EXPECT_EQ(BuildingTable::Get(50), nullptr);
    EXPECT_NE(lines.text.find("placing the first 50"), std::string::npos);
}

TEST_F(PlacedTest, NamesThatAreNotPlainAreSkipped)
{
    // In turn: shorter than the seven-character prefix, climbing out by "..", a leading separator
    // after the prefix, a drive letter, a subfolder, and nothing left after the prefix.
    const char* bad[] = {"short",           "models\\..\\..\\etc.dff", "models\\\\abs.dff",
                         "models\\C:x.dff", "models\\sub/house02.dff", "models\\"};
    for (const char* name : bad)
    {
        SCOPED_TRACE(name);
        Bytes body;
        body.I(1).Add(Record(name, 0, {0, 0, 0}));
        worldtest::DebugLines lines;
        // A refused name skips its record but does not fail the load. Unlike a missing file, it
        // gets no house01 in its place, as the empty building table below shows.
        ASSERT_TRUE(LoadChunk(29, body));
        EXPECT_EQ(SceneryObjectList::First(), nullptr);
        EXPECT_NE(lines.text.find("Skipping model name"), std::string::npos);
        ASSERT_TRUE(LoadChunk(21, body));
        EXPECT_EQ(BuildingTable::Get(0), nullptr);
    }
    // An 80-byte name with no terminator is cut at 79 and still read.
    std::string longName = "models\\" + std::string(69, 'a') + ".dff";
    ASSERT_EQ(longName.size(), 80u);
    Bytes body;
    body.I(1).Add(Record(longName, 0, {0, 0, 0}));
    EXPECT_TRUE(LoadChunk(21, body));
    EXPECT_STREQ(BuildingTable::Get(0)->model->GetName(), "models\\buildings\\house01.dff");
}

TEST_F(PlacedTest, BrokenTablesFailWholeAndPlaceNothing)
{
    Bytes two;
    // The crate is not in the building folder, so as type 21 it would fall back to house01 and be
    // placed. An empty table therefore means the body was refused, not that the model was missing.
    two.I(2).Add(Record("xxxxxxxcrate.dff", 0, {0, 0, 0})).Add(Record("xxxxxxxcrate.dff", 0, {9, 0, 0}));
    for (std::int32_t type : {21, 29})
    {
        // The full body is 4 + 2 x 117 = 238 bytes. The cuts leave no count, part of a count, one
        // whole record of the two promised, and a last record one byte short.
        for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{4 + 117}, two.b.size() - 1})
        {
            SCOPED_TRACE(std::to_string(type) + " cut " + std::to_string(cut));
            Bytes body;
            body.Raw(two.b.data(), cut);
            EXPECT_FALSE(LoadChunk(type, body));
            EXPECT_EQ(SceneryObjectList::First(), nullptr);
            EXPECT_EQ(BuildingTable::Count(), 0);
        }
        // The records must fill the body exactly: one too few is as broken as one too many.
        for (std::int32_t count : {-1, 1, 3, 1 << 30})
        {
            Bytes body = two;
            worldtest::PutInt(body.b, 0, count);
            EXPECT_FALSE(LoadChunk(type, body));
            EXPECT_EQ(SceneryObjectList::First(), nullptr);
            EXPECT_EQ(BuildingTable::Count(), 0);
        }
    }
}
}  // namespace

namespace
{
TEST(DemoWorldScenery, LoadsEveryScenerySectionHeadless)
{
    hbtest::TempWorkDir dir;
    ASSERT_TRUE(demodata::WriteDemoWorlds(dir.Path()));
    ASSERT_TRUE(demodata::WriteDemoScenery(dir.Path()));
    worldtest::HeadlessEnvironment env;
    worldtest::DebugLines lines;
    // Tree models are loaded before the world that places trees, and released only after the reset
    // has removed those trees.
    ASSERT_TRUE(LoadTreeModels());
    ASSERT_TRUE(LoadEnvironment("models\\world\\Crossroads.wld"));
    const EnvironmentObjects o = env.Objects();
    EXPECT_FLOAT_EQ(o.settings->fogEnd, 0.99f);
    EXPECT_EQ(o.lights->Record(0).on, 1);
    EXPECT_EQ(BuildingTable::Count(), 1);
    ASSERT_NE(BuildingTable::Get(0), nullptr);
    EXPECT_STREQ(BuildingTable::Get(0)->model->GetName(), "models\\Buildings\\house01.dff");
    EXPECT_NE(SceneryObjectList::First(), nullptr);
    int trees = 0;
    for (Tree* t = Trees::First(); t; t = t->nextTree) ++trees;
    EXPECT_EQ(trees, 10);
    ASSERT_NE(FirstDivider(), nullptr);
    EXPECT_GT(FirstDivider()->SegmentCount(), 50);
    // These messages would mean that a section of the file was passed over, which a successful
    // load alone would not show.
    EXPECT_EQ(lines.text.find("no reader"), std::string::npos);
    EXPECT_EQ(lines.text.find("Unknown chunk"), std::string::npos);
    ResetEnvironment();
    EXPECT_EQ(BuildingTable::Count(), 0);
    EXPECT_EQ(Trees::First(), nullptr);
    EXPECT_EQ(FirstDivider(), nullptr);
    ReleaseTreeModels();
}

TEST(WrapperAnimation, SkinnedModelTakesItsAnimation)
{
    hbtest::TempWorkDir dir;
    kit::Clump* soldier = demodata::MakeDemoSoldier("us_skin_export");
    const auto model = kit::ClumpToBytes(soldier);
    kit::ClumpDestroy(soldier);
    kit::Animation* walk = demodata::MakeDemoSoldierAnimation(demodata::SoldierMove::Walk, 1.0f);
    const auto anim = kit::AnimationToBytes(*walk);
    kit::AnimationDestroy(walk);
    auto* w = new ClumpWrapperClass();
    // Set before the first load, so the cleanup also runs when an ASSERT leaves the test early.
    hbtest::OnExit cleanup([] { CleanupAllClumps(); });
    ASSERT_TRUE(w->LoadFromMemory(model.data(), model.size()));
    ASSERT_TRUE(w->LoadAnimationMemory(anim.data(), anim.size()));
    EXPECT_TRUE(w->GetFlags() & ClumpWrapperClass::kFlagAnimated);
    ASSERT_NE(w->GetHierarchy(), nullptr);
    EXPECT_NE(kit::HierarchyGetCurrentAnim(w->GetHierarchy()), nullptr);
    bool skinned = false;
    // At least one atomic must point to the wrapper's own hierarchy, the one that carries the
    // animation; otherwise the animation would run without moving the skin.
    for (kit::Atomic* a : w->GetClump()->Atomics()) skinned |= a->hierarchy == w->GetHierarchy();
    EXPECT_TRUE(skinned);
    const std::string junk = "no animation here";
    EXPECT_FALSE(w->LoadAnimationMemory(junk.data(), junk.size()));
    // A model without a hierarchy reads the animation but is not animated.
    kit::Clump* box = demodata::MakeSceneryBox({-1, 0, -1}, {1, 1, 1}, "crate");
    const auto boxBytes = kit::ClumpToBytes(box);
    kit::ClumpDestroy(box);
    ASSERT_TRUE(w->LoadFromMemory(boxBytes.data(), boxBytes.size()));
    // True says only that the bytes were read. The animated flag, set by the soldier earlier on
    // this same wrapper, must be gone now that the model has no hierarchy.
    EXPECT_TRUE(w->LoadAnimationMemory(anim.data(), anim.size()));
    EXPECT_FALSE(w->GetFlags() & ClumpWrapperClass::kFlagAnimated);
}
}  // namespace
