// The land and its view with a device: version-1 and streamed textures, their ageing and
// re-reading, and the demo world drawn at 1024 x 768.
#include "env/world/land_system.h"

#include <gtest/gtest.h>

#include "demodata/demo_world.h"
#include "env/world/world_file.h"
#include "gfx_fixture.h"
#include "platform/kit/image.h"
#include "support/test_env.h"
#include "view/land_view.h"
#include "view/texture_manager.h"

namespace
{

class LandGl : public envgfx::DeviceTest
{
protected:
    void SetUp() override
    {
        envgfx::DeviceTest::SetUp();
        savedVersion_ = WorldFileVersion;
        ASSERT_TRUE(demodata::WriteDemoWorlds(dir_.Path()));
        tm_ = std::make_unique<TextureManager>();
        tm_->SetDevice(&Dev());
        land_ = std::make_unique<LandSystemClass>();
        view_ = std::make_unique<LandView>(*land_, tm_.get());
        SetWorldChunkReader(25, [this](FileStream& s, std::int64_t end) { return land_->Load(s, end); });
    }
    void TearDown() override
    {
        SetWorldChunkReader(25, {});
        view_.reset();
        land_.reset();
        tm_.reset();
        WorldFileVersion = savedVersion_;
    }
    bool Load(const char* path)
    {
        // The land loads; the view reads its textures from the loaded land's file afterwards.
        FileStream s(path, "rb");
        return s.GetFile() && WorldFileReader(s).Read() && view_->ReadTextures(s);
    }
    // Land textures held (the detail texture is the one other texture).
    int LandTextures() const { return tm_->TextureCount() - 1; }

    hbtest::TempWorkDir dir_;
    std::unique_ptr<TextureManager> tm_;
    std::unique_ptr<LandSystemClass> land_;
    std::unique_ptr<LandView> view_;
    std::int32_t savedVersion_ = -1;
};

TEST_F(LandGl, VersionOneReadsEveryTextureAtLoad)
{
    ASSERT_EQ(tm_->TextureCount(), 1);  // detail.bmp
    ASSERT_TRUE(Load("models\\world\\Crossroads.wld"));
    EXPECT_EQ(LandTextures(), 12);
    ManagedTexture* t = view_->Textures()->Get(2, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 64);
    EXPECT_EQ(t->systemCopy[5 * 64 + 7], demodata::DemoTexel(2, 0, 7, 5, 64));
    // The view lets go of the textures at its next step after the land went.
    land_->Unload();
    view_->Update(0.0f);
    EXPECT_EQ(LandTextures(), 0);
}

TEST_F(LandGl, StreamedTexturesLoadOnUseAgeOutAndReReadTheSamePixels)
{
    ASSERT_TRUE(Load("models\\world\\Crossroads II.wld"));
    EXPECT_EQ(LandTextures(), 0);
    LandFieldTextures& lt = *view_->Textures();
    ManagedTexture* t = lt.Get(1, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 32);
    const std::vector<std::uint16_t> first = t->systemCopy;
    EXPECT_EQ(first[3 * 32 + 4], demodata::DemoTexel(1, 1, 4, 3, 32));
    EXPECT_EQ(LandTextures(), 1);
    // Used every update: kept.
    for (int i = 0; i < 10; ++i)
    {
        lt.Get(1, 1);
        lt.Age();
    }
    EXPECT_EQ(LandTextures(), 1);
    // Not used any more: the loop's last update was the first without a draw;
    // the seventh (age 6 > 5) releases it.
    for (int i = 0; i < 5; ++i) lt.Age();
    EXPECT_EQ(LandTextures(), 1);
    lt.Age();
    EXPECT_EQ(LandTextures(), 0);
    ManagedTexture* again = lt.Get(1, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->systemCopy, first);
}

TEST_F(LandGl, TwoLevelsOfOneRecordShareTheUseCount)
{
    ASSERT_TRUE(Load("models\\world\\Crossroads II.wld"));
    LandFieldTextures& lt = *view_->Textures();
    ASSERT_NE(lt.Get(0, 0), nullptr);
    ASSERT_NE(lt.Get(0, 2), nullptr);
    EXPECT_EQ(lt.GetRecord(0).useCount, 2);
    for (int i = 0; i < 7; ++i) lt.Age();
    // Both aged out on the same update: the first attempt only lowered the count.
    EXPECT_EQ(LandTextures(), 1);
    lt.Age();
    EXPECT_EQ(LandTextures(), 0);
    EXPECT_EQ(lt.Get(-1, 0), nullptr);
    EXPECT_EQ(lt.Get(4, 0), nullptr);  // past the records
}

TEST_F(LandGl, DemoGroundDrawsTexturedBelowTheClearedSky)
{
    ASSERT_TRUE(Load("models\\world\\Crossroads II.wld"));
    gfx::Device& d = Dev();
    const float eye[3] = {180, 120, -60};
    view_->UpdateWindow(eye);
    envgfx::SetBattleCamera(d, {eye[0], eye[1], eye[2]}, {180, 0, 200});
    d.SetRenderState(gfx::RenderState::Ambient, gfx::Argb(255, 90, 90, 90));
    gfx::Light sun;
    sun.direction = {0.4f, -0.8f, 0.4f};
    sun.diffuse = {0.8f, 0.8f, 0.7f, 1};
    d.SetLight(0, sun);
    d.LightEnable(0, true);
    ASSERT_TRUE(d.BeginScene());
    const std::uint32_t sky = gfx::Argb(255, 20, 40, 200);
    d.Clear(gfx::kClearTarget | gfx::kClearZBuffer, sky);
    view_->Render();
    d.EndScene();
    gfx::Image frame;
    ASSERT_TRUE(d.ReadBack(frame));
    EXPECT_EQ(view_->LastDrawn(), 4);
    if (HasFailure()) return;
    auto isSky = [](const std::uint8_t* p) { return p[0] == 20 && p[1] == 40 && p[2] == 200; };
    EXPECT_TRUE(isSky(frame.Pixel(512, 5)));  // above the horizon
    EXPECT_TRUE(isSky(frame.Pixel(5, 5)));
    // The lower half is ground: not the sky, greenish, and textured (many different colours).
    int ground = 0, greenish = 0;
    std::vector<std::uint32_t> colours;
    for (int y = 500; y < 760; y += 7)
        for (int x = 200; x < 824; x += 11)
        {
            const std::uint8_t* p = frame.Pixel(x, y);
            if (isSky(p)) continue;
            ++ground;
            greenish += p[1] > p[2];
            colours.push_back((p[0] << 16) | (p[1] << 8) | p[2]);
        }
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    EXPECT_EQ(ground, 38 * 57);
    EXPECT_GT(greenish, ground * 9 / 10);
    EXPECT_GT(colours.size(), 50u);
    if (HasFailure()) kit::WritePng(dir_.Path().parent_path() / "land_render_failed.png", frame);
}

TEST_F(LandGl, PatchesOutsideTheViewAreNotDrawn)
{
    ASSERT_TRUE(Load("models\\world\\Crossroads.wld"));
    gfx::Device& d = Dev();
    // Looking away from far enough that no bounding sphere reaches the view.
    const float eye[3] = {180, 50, -600};
    view_->UpdateWindow(eye);
    envgfx::SetBattleCamera(d, {eye[0], eye[1], eye[2]}, {180, 50, -1100});
    ASSERT_TRUE(d.BeginScene());
    view_->Render();
    d.EndScene();
    EXPECT_EQ(view_->LastDrawn(), 0);
    EXPECT_EQ(land_->GetPatch(0, 0)->visible, 0);
}

}  // namespace
