#include "app/kit_glue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/kit/draw/camera.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/draw/render.h"
#include "platform/kit/frame.h"
#include "platform/kit/model.h"
#include "platform/kit/model_stream.h"
#include "platform/kit/spline.h"
#include "platform/kit/world.h"

namespace
{

// The program attaches its plugins at start-up, before any frame exists; a
// frame extension cannot be registered while frames live. Done here the same
// way, so that the tests' order (and frames another test still holds) do not
// decide whether the frame names can be attached.
struct PluginsAtStart : testing::Environment
{
    void SetUp() override
    {
        if (kit::EngineInit())
        {
            AttachRenderWarePlugins();
            kit::EngineTerm();
        }
    }
};
const testing::Environment* const kPluginsAtStart = testing::AddGlobalTestEnvironment(new PluginsAtStart);

// Finds the bytes of the first chunk of `type` in a written model.
std::string ChunkBody(const std::vector<std::uint8_t>& bytes, std::uint32_t type)
{
    for (std::size_t i = 0; i + 12 <= bytes.size(); ++i)
    {
        std::uint32_t t, len;
        std::memcpy(&t, &bytes[i], 4);
        std::memcpy(&len, &bytes[i + 4], 4);
        if (t == type && i + 12 + len <= bytes.size())
            return std::string(bytes.begin() + i + 12, bytes.begin() + i + 12 + len);
    }
    return {};
}

TEST(KitGlue, FrameNamesWrittenAndRead)
{
    ASSERT_TRUE(kit::EngineInit());
    ASSERT_TRUE(AttachRenderWarePlugins());

    kit::Clump* clump = kit::ClumpCreate();
    kit::Frame* root = kit::FrameCreate();
    kit::Frame* unnamed = kit::FrameCreate();
    kit::FrameAddChild(root, unnamed);
    clump->SetFrame(root);
    SetFrameName(root, "turret");
    EXPECT_EQ(GetFrameName(root), "turret");
    EXPECT_EQ(GetFrameName(unnamed), "");
    std::vector<std::uint8_t> bytes = kit::ClumpToBytes(clump);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(ChunkBody(bytes, 0x1FF), std::string("turret\0", 7));

    // Only the named frame carries a chunk.
    std::string all(bytes.begin(), bytes.end());
    EXPECT_EQ(all.find("turret"), all.rfind("turret"));

    kit::Clump* back = kit::ReadDffMemory(bytes.data(), bytes.size());
    ASSERT_NE(back, nullptr) << kit::ModelLastError();
    EXPECT_EQ(GetFrameName(back->GetFrame()), "turret");

    // A chunk that lost its NUL still reads as a terminated name.
    std::vector<std::uint8_t> cut = bytes;
    const std::size_t at = all.find(std::string("turret\0", 7));
    cut[at + 6] = 'X';
    kit::Clump* patched = kit::ReadDffMemory(cut.data(), cut.size());
    ASSERT_NE(patched, nullptr);
    EXPECT_EQ(GetFrameName(patched->GetFrame()), "turretX");

    // A name chunk longer than any name is skipped whole; the model still reads.
    for (std::size_t length : {255u, 256u, 4000u})
    {
        SCOPED_TRACE(length);
        SetFrameName(root, std::string(length, 'n'));
        std::vector<std::uint8_t> longBytes = kit::ClumpToBytes(clump);
        kit::Clump* longBack = kit::ReadDffMemory(longBytes.data(), longBytes.size());
        ASSERT_NE(longBack, nullptr) << kit::ModelLastError();
        EXPECT_EQ(GetFrameName(longBack->GetFrame()), length < 256 ? std::string(length, 'n') : "");
        kit::ClumpDestroy(longBack);
    }

    kit::ClumpDestroy(patched);
    kit::ClumpDestroy(back);
    kit::ClumpDestroy(clump);
    kit::EngineTerm();
}

TEST(KitGlue, EmptyWorldAndSplineMatrix)
{
    kit::World* world = CreateEmptyWorld();
    ASSERT_NE(world, nullptr);

    // A camera joins the world only once it has a frame; removing needs both.
    kit::Camera* camera = kit::CameraCreate();
    ASSERT_NE(camera, nullptr);
    EXPECT_FALSE(AddCameraToWorld(world, camera));
    EXPECT_EQ(kit::CameraGetWorld(camera), nullptr);
    kit::Frame* frame = kit::FrameCreate();
    kit::CameraSetFrame(camera, frame);
    EXPECT_TRUE(AddCameraToWorld(world, camera));
    EXPECT_EQ(kit::CameraGetWorld(camera), world);
    EXPECT_EQ(kit::LODGetCamera(), camera);
    EXPECT_FALSE(RemoveCameraFromWorld(nullptr, camera));
    EXPECT_FALSE(RemoveCameraFromWorld(world, nullptr));
    EXPECT_TRUE(RemoveCameraFromWorld(world, camera));
    EXPECT_EQ(kit::CameraGetWorld(camera), nullptr);
    kit::CameraSetFrame(camera, nullptr);
    kit::FrameDestroy(frame);
    kit::CameraDestroy(camera);
    DestroyEmptyWorld(world);

    kit::Matrix m;
    EXPECT_FALSE(GetSplineMatrix(nullptr, 0.5f, &m));
    kit::Spline* line = kit::SplineCreate({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(GetSplineMatrix(line, 0.5f, nullptr));
    ASSERT_TRUE(GetSplineMatrix(line, 0.5f, &m));
    EXPECT_NEAR(m.pos.x, 5.0f, 1e-4f);
    EXPECT_NEAR(m.up.y, 1.0f, 1e-5f);
    kit::SplineDestroy(line);
}

}  // namespace
