// The model wrapper: placement, collision spheres by load mode, line tests and clean-up.

#include <gtest/gtest.h>

#include <cmath>

#include "demodata/demo_scenery.h"
#include "env/world/clump_wrapper.h"
#include "platform/kit/frame.h"
#include "platform/kit/model.h"
#include "platform/kit/model_stream.h"
#include "platform/kit/world.h"
#include "support/test_env.h"
#include "view/environment.h"
#include "view/registry.h"
#include "world_support.h"

namespace
{
constexpr float kPi = 3.14159265358979f;

std::string Bytes(kit::Clump* c)
{
    const std::vector<std::uint8_t> b = kit::ClumpToBytes(c);
    kit::ClumpDestroy(c);
    return std::string(b.begin(), b.end());
}

// A headless environment with a kit world, and a folder for model files.
class WrapperTest : public testing::Test
{
protected:
    WrapperTest()
    {
        // The view places wrappers in update phase 0 only; another test may have left phase 1.
        keptPhase_ = CurrentUpdatePhase;
        CurrentUpdatePhase = 0;
        kit::BBox box;
        box.sup = {1000, 1000, 1000};
        box.inf = {-1000, -1000, -1000};
        world_ = kit::WorldCreate(box);
        SetEnvironmentWorld(world_);
    }
    ~WrapperTest() override
    {
        CleanupAllClumps();
        SetEnvironmentWorld(nullptr);
        kit::WorldDestroy(world_);
        CurrentUpdatePhase = keptPhase_;
    }
    void Model(const std::string& name, kit::Clump* c) { dir_.Write(name, Bytes(c)); }
    ClumpWrapperClass* Make(const std::string& name, std::int32_t mode)
    {
        auto* w = new ClumpWrapperClass();
        EXPECT_TRUE(w->Load(name, mode));
        w->Place();
        return w;
    }

    hbtest::TempWorkDir dir_;
    kit::World* world_ = nullptr;
    std::int32_t keptPhase_ = 0;
};

TEST_F(WrapperTest, HeadingTurnsTheFrontAndAPausedTickLeavesTheModel)
{
    Model("box.dff", demodata::MakeSceneryBox({-1, 0, -1}, {1, 1, 1}, "crate"));
    ClumpWrapperClass* w = Make("box.dff", 0);
    EXPECT_EQ(w->GetClump()->GetWorld(), world_);
    w->SetHeading(kPi / 2);
    w->SetPosition({10, 2, 5});
    w->Place();
    const kit::Matrix& m = kit::FrameGetLTM(w->GetClump()->GetFrame());
    // The model's +Z (its front) now points along +X.
    EXPECT_NEAR(m.at.x, 1.0f, 1e-5f);
    EXPECT_NEAR(m.at.z, 0.0f, 1e-5f);
    EXPECT_NEAR(m.pos.x, 10.0f, 1e-5f);
    kit::V3 f;
    w->GetForward(f);
    EXPECT_NEAR(f.x, 1.0f, 1e-6f);
    EXPECT_NEAR(f.z, 0.0f, 1e-6f);
    w->SetHeading(0);
    w->GetForward(f);
    EXPECT_NEAR(f.z, -1.0f, 1e-6f);
    w->GetSide(f);
    EXPECT_NEAR(f.x, 1.0f, 1e-6f);
    // The view's pass: paused, a new position waits for a real step; phase 1 places nothing.
    w->SetPosition({50, 0, 50});
    UpdateAll(0.0f, 0);
    EXPECT_NEAR(kit::FrameGetLTM(w->GetClump()->GetFrame()).pos.x, 10.0f, 1e-5f);
    UpdateAll(0.1f, 1);
    EXPECT_NEAR(kit::FrameGetLTM(w->GetClump()->GetFrame()).pos.x, 10.0f, 1e-5f);
    UpdateAll(0.1f, 0);
    EXPECT_NEAR(kit::FrameGetLTM(w->GetClump()->GetFrame()).pos.x, 50.0f, 1e-5f);
}

TEST_F(WrapperTest, LoadModesDecideTheCollisionSpheres)
{
    Model("tagged.dff", demodata::MakeTaggedPair("2000"));
    Model("plain.dff", demodata::MakeTaggedPair("3"));
    Model("untagged.dff", demodata::MakeTaggedPair(""));
    Model("blank.dff", demodata::MakeTaggedPair(" \t"));
    const struct
    {
        const char* file;
        std::int32_t mode;
        int spheres;
        int firstAtomic;  // which atomic slot 0 covers
    } rows[] = {
        {"tagged.dff", 101, 0, -1}, {"tagged.dff", 0, 2, 0},   {"tagged.dff", 2, 1, 1},
        {"plain.dff", 2, 2, 0},     {"untagged.dff", 2, 2, 0}, {"blank.dff", 2, 2, 0},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(std::string(r.file) + " mode " + std::to_string(r.mode));
        ClumpWrapperClass* w = Make(r.file, r.mode);
        ASSERT_EQ(w->GetSphereCount(), r.spheres);
        EXPECT_EQ(w->sphereTree.NodeCount(), r.spheres + 1);
        if (r.firstAtomic >= 0)
        {
            EXPECT_EQ(w->GetSphereAtomic(0), w->GetClump()->Atomics()[r.firstAtomic]);
        }
        delete w;
    }
    // The tagged atomic becomes an invisible collision shape.
    ClumpWrapperClass* w = Make("tagged.dff", 2);
    EXPECT_EQ(w->GetClump()->Atomics()[1]->flags, 0u);
    // A line through both boxes hits only the tagged one's sphere.
    HitList.count = 0;
    EXPECT_TRUE(w->FindAgainstLine({0, 0, -10}, {0, 0, 10}));
    EXPECT_NEAR(HitList.entries[0].z, -4.0f, 1e-4f);  // heading 0 turns model +Z to -Z
}

TEST_F(WrapperTest, SphereSlotsStopAt528)
{
    // 530 tagged atomics on one frame: both passes fill the 528 slots and no more.
    kit::Clump* c = kit::ClumpCreate();
    kit::Frame* root = kit::FrameCreate();
    c->SetFrame(root);
    kit::UserDataArray tag;
    tag.name = "collision";
    tag.format = kit::UserDataFormat::Text;
    tag.texts = {"2000"};
    kit::FrameUserData(root)->push_back(tag);
    kit::Geometry* g = kit::GeometryCreate(3);
    g->flags = kit::kGeometryPositions;
    g->morphTargets[0].positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    kit::GeometryComputeBounds(g);
    for (int i = 0; i < 530; ++i)
    {
        kit::Atomic* a = kit::AtomicCreate();
        a->frame = root;
        kit::AtomicSetGeometry(a, g);
        kit::ClumpAddAtomic(c, a);
    }
    kit::GeometryDestroy(g);
    Model("many.dff", c);
    for (std::int32_t mode : {2, 0})
    {
        ClumpWrapperClass* w = Make("many.dff", mode);
        EXPECT_EQ(w->GetSphereCount(), ClumpWrapperClass::kMaxSpheres) << mode;
        EXPECT_EQ(w->sphereTree.NodeCount(), ClumpWrapperClass::kMaxSpheres + 1) << mode;
        delete w;
    }
}

TEST_F(WrapperTest, NoCollisionModelIsNeverHit)
{
    Model("box.dff", demodata::MakeSceneryBox({-1, 0, -1}, {1, 1, 1}, "crate"));
    ClumpWrapperClass* w = Make("box.dff", ClumpLoadMode::NoCollision);
    EXPECT_FALSE(w->IntersectsLine({0, 0.5f, -10}, {0, 0.5f, 10}));
    EXPECT_FALSE(FindAllAgainstLine({0, 0.5f, -10}, {0, 0.5f, 10}, CollisionType::Model));
}

TEST_F(WrapperTest, LineTestsUseTheSegmentAndTheNearestSphere)
{
    Model("pair.dff", demodata::MakeTaggedPair(""));
    ClumpWrapperClass* w = Make("pair.dff", 0);  // spheres at z = 0 and z = -4
    // From +z the nearer sphere is the one at 0.
    HitList.count = 0;
    ASSERT_TRUE(w->FindAgainstLine({0, 0, 10}, {0, 0, -10}));
    EXPECT_EQ(HitList.count, 1);
    EXPECT_NEAR(HitList.entries[0].z, 0.0f, 1e-4f);
    HitList.count = 0;
    ASSERT_TRUE(w->FindAgainstLine({0, 0, -10}, {0, 0, 10}));
    EXPECT_NEAR(HitList.entries[0].z, -4.0f, 1e-4f);
    // A segment that stops short of the model, or starts beyond it, misses
    // (its infinite line would pass through both spheres).
    EXPECT_FALSE(w->IntersectsLine({0, 0, 20}, {0, 0, 10}));
    EXPECT_FALSE(w->IntersectsLine({0, 0, -20}, {0, 0, -30}));
    HitList.count = 0;
    EXPECT_FALSE(w->FindAgainstLine({0, 0, 20}, {0, 0, 10}));
    EXPECT_EQ(HitList.count, 0);
    EXPECT_TRUE(w->IntersectsLine({0, 0, 5}, {0, 0, 0.2f}));
}

TEST_F(WrapperTest, SpheresFollowTheFrameScale)
{
    Model("box.dff", demodata::MakeSceneryBox({-1, -1, -1}, {1, 1, 1}, "crate"));
    ClumpWrapperClass* w = Make("box.dff", 0);
    const float plain = w->sphereTree.GetNode(1)->radius;
    // A scaled model (grenades, debris) keeps a sphere of its drawn size.
    kit::Frame* f = w->GetClump()->GetFrame();
    kit::FrameScale(f, {0.3f, 0.3f, 0.3f}, kit::Combine::PreConcat);
    kit::Atomic* a = w->GetClump()->Atomics()[0];
    kit::Frame* child = kit::FrameCreate();
    kit::FrameScale(child, {0.3f, 0.3f, 0.3f}, kit::Combine::Replace);
    kit::FrameAddChild(f, child);
    a->frame = child;
    w->Place();
    EXPECT_NEAR(w->sphereTree.GetNode(1)->radius, plain * 0.3f, 1e-4f);
}

TEST_F(WrapperTest, MissingFileLeavesAnEmptyWrapperWithItsName)
{
    auto* w = new ClumpWrapperClass();
    EXPECT_FALSE(w->Load("models\\none.dff", 0));
    EXPECT_EQ(w->GetClump(), nullptr);
    EXPECT_STREQ(w->GetName(), "models\\none.dff");
    w->Place();  // nothing to move
    EXPECT_FALSE(w->IntersectsLine({0, 0, -1}, {0, 0, 1}));
    const std::string junk = "not a model";
    EXPECT_FALSE(w->LoadFromMemory(junk.data(), junk.size()));
    EXPECT_STREQ(w->GetName(), "");
    const std::string longName(200, 'a');
    EXPECT_FALSE(w->Load(longName, 0));
    EXPECT_EQ(std::string(w->GetName()).size(), 79u);
    // File names are at most 399 characters: one more is refused even when the file is there.
    const std::string longest = std::string(200, 'd') + "/" + std::string(194, 'm') + ".dff";
    const std::string tooLong = std::string(200, 'd') + "/" + std::string(195, 'm') + ".dff";
    Model(longest, demodata::MakeTaggedPair(""));
    Model(tooLong, demodata::MakeTaggedPair(""));
    EXPECT_TRUE(w->Load(longest, 0));
    EXPECT_FALSE(w->Load(tooLong, 0));
    EXPECT_EQ(w->GetClump(), nullptr);
}

TEST_F(WrapperTest, CleanupAllClumpsReportsModelsStillInTheWorld)
{
    Model("box.dff", demodata::MakeSceneryBox({-1, 0, -1}, {1, 1, 1}, "crate"));
    {
        worldtest::DebugLines lines;
        CleanupAllClumps();
        EXPECT_EQ(lines.text, "");
    }
    Make("box.dff", 0);
    ClumpWrapperClass* out = Make("box.dff", 0);
    out->RemoveFromWorld();
    new ClumpWrapperClass();
    worldtest::DebugLines lines;
    CleanupAllClumps();
    EXPECT_EQ(lines.text, "CleanupAllClumps() - Clump box.dff was still in world.\n");
    EXPECT_EQ(FirstClumpWrapper(), nullptr);
    EXPECT_TRUE(kit::WorldClumps(world_).empty());
}

TEST_F(WrapperTest, TaggedPassSkipsArraysTooShortForTheirIndex)
{
    // Array 1 holds one text only: its element 1 does not exist.
    kit::Clump* c = demodata::MakeTaggedPair("");
    kit::Frame* f = c->Atomics()[1]->frame;
    kit::UserDataArray a0;
    a0.format = kit::UserDataFormat::Int;
    a0.ints = {1};
    kit::UserDataArray a1;
    a1.format = kit::UserDataFormat::Text;
    a1.texts = {"2000"};
    kit::FrameUserData(f)->push_back(a0);
    kit::FrameUserData(f)->push_back(a1);
    Model("short.dff", c);
    ClumpWrapperClass* w = Make("short.dff", 2);
    EXPECT_EQ(w->GetSphereCount(), 2);  // no tag found: one sphere per atomic
    EXPECT_NE(w->GetClump()->Atomics()[1]->flags, 0u);
}

TEST_F(WrapperTest, UnloadAndReloadReplaceTheModel)
{
    Model("box.dff", demodata::MakeSceneryBox({-1, 0, -1}, {1, 1, 1}, "crate"));
    Model("pair.dff", demodata::MakeTaggedPair(""));
    ClumpWrapperClass* w = Make("box.dff", 0);
    ASSERT_TRUE(w->Load("pair.dff", 0));
    EXPECT_EQ(kit::WorldClumps(world_).size(), 1u);
    EXPECT_EQ(w->GetSphereCount(), 2);
    w->Unload();
    EXPECT_EQ(w->GetClump(), nullptr);
    EXPECT_EQ(w->GetFlags(), 0u);
    EXPECT_TRUE(kit::WorldClumps(world_).empty());
    EXPECT_STREQ(w->GetName(), "");
}
}  // namespace
