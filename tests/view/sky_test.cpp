// The sky's geometry, drift and textures, and the settings that choose them.

#include <gtest/gtest.h>

#include "demodata/demo_scenery.h"
#include "platform/kit/draw/camera.h"
#include "platform/kit/texture.h"
#include "support/test_env.h"
#include "view/environment.h"
#include "view/sky.h"
#include "view/texture_manager.h"
#include "world_support.h"

namespace
{
// Puts the camera back at the origin for the next test.
struct CameraAt
{
    CameraAt(float x, float y, float z) { SetEnvironmentCameraPosition(x, y, z); }
    // The camera position is shared state that outlives a test, and the cloud offset depends on
    // it.
    ~CameraAt() { SetEnvironmentCameraPosition(0, 0, 0); }
};

TEST(Sky, DomeAndHorizonGeometry)
{
    worldtest::DebugLines quiet;
    SkyClass sky;
    // The dome is a grid of 17 x 17 vertices indexed as row x 17 + column, so row 8, column 8 is
    // the middle. Alpha falls from 255 there to 0 at the corner, which fades the clouds out
    // towards the rim.
    const SkyVertex& centre = sky.Clouds()[8 * 17 + 8];
    EXPECT_NEAR(centre.x, 0.0f, 1e-4f);
    EXPECT_NEAR(centre.y, 60.0f, 1e-3f);
    EXPECT_EQ(centre.color >> 24, 255u);
    const SkyVertex& corner = sky.Clouds()[0];
    EXPECT_NEAR(corner.x, -385.0f, 1e-3f);
    EXPECT_NEAR(corner.y, -50.0f, 1e-4f);
    EXPECT_NEAR(corner.z, -385.0f, 1e-3f);
    EXPECT_EQ(corner.color >> 24, 0u);
    EXPECT_NEAR(sky.Background()[8 * 17 + 8].y, 60.0f * 1.76f, 1e-3f);
    EXPECT_NEAR(sky.Background()[16].u, 16.0f / 17.0f, 1e-6f);
    // Every index stays inside its vertex array.
    for (int i = 0; i < SkyClass::kDomeIndices; ++i) ASSERT_LT(sky.DomeIndices()[i], SkyClass::kDomeVertices);
    for (int i = 0; i < SkyClass::kHorizonIndices; ++i)
        ASSERT_LT(sky.HorizonIndices()[i], SkyClass::kHorizonVertices);
    EXPECT_EQ(sky.Horizon()[1].color, 0xFFFFFFFFu);
    // Horizon vertices come three to a column, so index 60 below is column 20. The first of a
    // column is fully clear and the second opaque.
    EXPECT_EQ(sky.Horizon()[0].color, 0x00FFFFFFu);
    EXPECT_NEAR(sky.Horizon()[60].z, 308.0f, 1e-3f);  // column 20 closes the ring
}

TEST(Sky, CloudsDriftWithTimeAndCameraButNotWhenPaused)
{
    worldtest::DebugLines quiet;
    CameraAt origin(0, 0, 0);
    SkyClass sky;
    sky.Update(0.0f);
    EXPECT_EQ(sky.OffsetU(), 0.0f);
    SetEnvironmentCameraPosition(1300, 50, 0);
    sky.Update(0.0f);  // paused: nothing moves
    EXPECT_EQ(sky.OffsetU(), 0.0f);
    sky.Update(0.003f);
    // The 1300 units moved during the pause are not lost: the next real tick counts them, at 2600
    // units per repeat, as 0.5. Time adds 0.003 / 300 = 0.00001.
    EXPECT_NEAR(sky.OffsetU(), 0.5f + 0.00001f, 1e-5f);
    EXPECT_NEAR(sky.Clouds()[0].u, 0.5f, 1e-4f);
    // 300 s: one whole repeat, so back near where it was.
    for (int i = 0; i < 3000; ++i) sky.Update(0.1f);
    // The camera stands still here, so only time adds to the offset. It wraps to stay below 1, and
    // the wider tolerance allows for rounding over 3000 steps.
    EXPECT_NEAR(sky.OffsetU(), 0.5f, 2e-3f);
    EXPECT_LT(sky.OffsetU(), 1.0f);
}

TEST(Sky, TexturesWithAndWithoutMask)
{
    hbtest::TempWorkDir dir;
    ASSERT_TRUE(demodata::WriteDemoScenery(dir.Path()));
    SetTextureResolution(1);
    worldtest::DebugLines lines;
    SkyClass sky;  // the default names are found in the textures folder
    ASSERT_NE(sky.CloudTexture(), nullptr) << lines.text;
    ASSERT_NE(sky.BackgroundTexture(), nullptr);
    // The cloud texture takes its alpha from sky7Mask.bmp: not all opaque.
    const kit::Image& clouds = kit::TextureImage(sky.CloudTexture());
    bool someClear = false;
    // Four bytes per pixel with alpha last, hence the + 3.
    for (int i = 0; i < clouds.width * clouds.height; ++i)
        someClear |= clouds.rgba[4 * static_cast<std::size_t>(i) + 3] < 200;
    EXPECT_TRUE(someClear);
    const kit::Image& bg = kit::TextureImage(sky.BackgroundTexture());
    EXPECT_EQ(bg.rgba[3], 255);
    EXPECT_FALSE(sky.SetCloudTexture("textures\\NoSuchSky.bmp"));
    // A failed load leaves no texture instead of keeping the old one, and the horizon's is
    // untouched.
    EXPECT_EQ(sky.CloudTexture(), nullptr);
    EXPECT_NE(sky.HorizonTexture(), nullptr);
    EXPECT_NE(lines.text.find("Attempting to set CLOUD Texture: textures\\NoSuchSky.bmp (cwd="),
              std::string::npos);
}

TEST(Settings, ApplySetsTheFogPlaneAndTheSkyTextures)
{
    hbtest::TempWorkDir dir;
    ASSERT_TRUE(demodata::WriteDemoScenery(dir.Path()));
    SetTextureResolution(1);
    worldtest::DebugLines lines;
    kit::Camera* camera = kit::CameraCreate();
    kit::CameraSetFarClip(camera, 1200.0f);
    EnvironmentSettings s;
    s.fogStart = 0.5f;
    SkyClass sky;
    // A missing name empties the cloud texture first, so finding one after Apply proves that Apply
    // loaded it.
    sky.SetCloudTexture("none.bmp");
    lines.text.clear();
    s.Apply(camera, &sky);
    // Fog start is a fraction of the camera's far clip: 0.5 x 1200 = 600.
    EXPECT_FLOAT_EQ(kit::CameraGetFogDistance(camera), 600.0f);
    EXPECT_NE(sky.CloudTexture(), nullptr);
    const auto bg = lines.text.find("BG Texture");
    const auto cloud = lines.text.find("CLOUD Texture");
    const auto horizon = lines.text.find("HORIZON Texture");
    EXPECT_LT(bg, cloud);
    EXPECT_LT(cloud, horizon);
    // npos is the largest value, so a missing horizon line would pass the order checks above. This
    // one catches it.
    EXPECT_NE(horizon, std::string::npos);
    kit::CameraDestroy(camera);
}
}  // namespace
