// The demo world with all its scenery drawn in one 1024 x 768 frame: each
// kind of scenery shows where its position projects, seen as the pixels that
// change when that one part is left out.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <vector>

#include "demodata/demo_scenery.h"
#include "demodata/demo_world.h"
#include "env/world/clump_wrapper.h"
#include "env/world/divider.h"
#include "env/world/land_system.h"
#include "env/world/scenery_objects.h"
#include "env/world/tree_placements.h"
#include "env/world/world_file.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/draw/render.h"
#include "platform/kit/image.h"
#include "platform/kit/world.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "view/dividers_view.h"
#include "view/environment.h"
#include "view/environment_settings.h"
#include "view/gfx/gfx_fixture.h"
#include "view/gfx/kit_engine_fixture.h"
#include "view/land_view.h"
#include "view/lights.h"
#include "view/scenery.h"
#include "view/sky.h"
#include "view/texture_manager.h"
#include "view/trees.h"

namespace
{
const gfx::Vec3 kEye{150, 25, 400};
const gfx::Vec3 kTarget{190, 0, 120};

class SceneryFrame : public envgfx::KitEngineTest
{
protected:
    void SetUp() override
    {
        ASSERT_NE(kit::GetDevice(), nullptr);
        Dev().ResetStates();
        ASSERT_TRUE(demodata::WriteDemoWorlds(dir_.Path()));
        ASSERT_TRUE(demodata::WriteDemoScenery(dir_.Path()));
        InitEnvironmentHeadless();
        EnvironmentObjects o;
        GetEnvironmentObjects(o);
        o.textureManager->SetDevice(&Dev());
        SetTextureResolution(1);
        kit::BBox box;
        box.sup = {5000, 5000, 5000};
        box.inf = {-5000, -5000, -5000};
        world_ = kit::WorldCreate(box);
        SetEnvironmentWorld(world_);
        sky_ = std::make_unique<SkyClass>();
        skirt_ = std::make_unique<SkirtClass>();
        LoadTreeModels();
        ASSERT_TRUE(LoadEnvironment("models\\world\\Crossroads.wld"));
        o.settings->Apply(nullptr, sky_.get());
        SetEnvironmentCameraPosition(kEye.x, kEye.y, kEye.z);
    }
    void TearDown() override
    {
        SetEnvironmentCameraPosition(0, 0, 0);
        sky_.reset();
        skirt_.reset();
        ReleaseTreeModels();
        ShutdownEnvironmentSystem();
        CleanupAllClumps();
        SetEnvironmentWorld(nullptr);
        kit::WorldDestroy(world_);
    }
    // One frame: the passes before the world, the world's models, the passes after it.
    // A weather of 1-4 draws its fog, as the battle does; 0 the world's own.
    gfx::Image Frame(std::int32_t weather = 0)
    {
        gfx::Device& d = Dev();
        envgfx::SetBattleCamera(d, kEye, kTarget);
        UpdateAll(0.1f, 0);
        UpdateAll(0.1f, 1);
        EnvironmentObjects o;
        GetEnvironmentObjects(o);
        d.BeginScene();
        const DrawnFog fog = o.settings->FogFor(weather, kEye.y);
        d.Clear(gfx::kClearTarget | gfx::kClearZBuffer, weather == 0 ? o.settings->FogArgb() : fog.Argb());
        if (weather == 0)
            o.settings->SetFogStates(&d);
        else
            EnvironmentSettings::SetFogStates(&d, fog);
        o.lights->ApplyToDevice();
        RenderPassBeforeWorld();
        for (kit::Clump* c : kit::WorldClumps(world_)) kit::ClumpRender(d, c);
        RenderPassAfterWorld();
        o.lights->RestoreDevice();
        d.EndScene();
        gfx::Image img;
        EXPECT_TRUE(d.ReadBack(img));
        return img;
    }
    // Screen position of a world point.
    static bool Project(gfx::Vec3 p, float& sx, float& sy)
    {
        const gfx::Matrix4& v = Dev().GetTransform(gfx::Transform::View);
        const gfx::Matrix4& pr = Dev().GetTransform(gfx::Transform::Projection);
        float e[4], c[4];
        const float in[4] = {p.x, p.y, p.z, 1};
        for (int j = 0; j < 4; ++j)
            e[j] = in[0] * v.m[0][j] + in[1] * v.m[1][j] + in[2] * v.m[2][j] + in[3] * v.m[3][j];
        for (int j = 0; j < 4; ++j)
            c[j] = e[0] * pr.m[0][j] + e[1] * pr.m[1][j] + e[2] * pr.m[2][j] + e[3] * pr.m[3][j];
        if (c[3] <= 0) return false;
        sx = (c[0] / c[3] * 0.5f + 0.5f) * 1024.0f;
        sy = (0.5f - c[1] / c[3] * 0.5f) * 768.0f;
        return true;
    }
    struct Change
    {
        int count = 0;
        float cx = 0, cy = 0;
    };
    static Change Difference(const gfx::Image& a, const gfx::Image& b)
    {
        Change c;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
            {
                const auto* p = a.Pixel(x, y);
                const auto* q = b.Pixel(x, y);
                if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 12)
                {
                    ++c.count;
                    c.cx += static_cast<float>(x);
                    c.cy += static_cast<float>(y);
                }
            }
        if (c.count)
        {
            c.cx /= static_cast<float>(c.count);
            c.cy /= static_cast<float>(c.count);
        }
        return c;
    }

    hbtest::TempWorkDir dir_;
    hbtest::DebugSinkGuard quiet_{[](std::string_view) {}};
    kit::World* world_ = nullptr;
    std::unique_ptr<SkyClass> sky_;
    std::unique_ptr<SkirtClass> skirt_;
};

TEST_F(SceneryFrame, EveryPartShowsWhereItStands)
{
    Frame();  // the land's patch visibility of this view, read by the trees' next update
    const gfx::Image full = Frame();
    ASSERT_EQ(full.width, 1024);
    if (const char* out = std::getenv("HB_SCENERY_PNG")) kit::WritePng(out, full);
    // Sky above the horizon: bluish, not the fog colour.
    const auto* top = full.Pixel(512, 20);
    EXPECT_GT(top[2], top[0]) << int(top[0]) << "," << int(top[1]) << "," << int(top[2]);
    // Down to the horizon (row 330 here) the added horizon glow must not wash the sky out white.
    for (int y = 40; y <= 320; y += 40)
        for (int x = 64; x < 1024; x += 128)
        {
            const auto* p = full.Pixel(x, y);
            EXPECT_FALSE(p[0] >= 248 && p[1] >= 248 && p[2] >= 248) << "white sky at " << x << "," << y;
        }

    struct Part
    {
        const char* name;
        std::function<void(std::uint8_t)> show;
        gfx::Vec3 where;
        int minPixels;
        float tolerance;
    };
    WorldBuilding* house = BuildingTable::Get(0);
    ASSERT_NE(house, nullptr);
    EnvironmentObjects o;
    GetEnvironmentObjects(o);
    DividerClass* hedge = FirstDivider();
    ASSERT_NE(hedge, nullptr);
    const DividerVertex& mid = hedge->Vertices()[hedge->Vertices().size() / 2];
    const Part parts[] = {
        {"ground", [&](std::uint8_t v) { o.landView->visible = v; }, {190, 0, 150}, 20000, 400},
        {"building",
         [&](std::uint8_t v)
         {
             if (v)
                 house->model->AddToWorld();
             else
                 house->model->RemoveFromWorld();
         },
         {house->position.x, house->position.y + 4, house->position.z},
         50,
         40},
        {"trees", [&](std::uint8_t v) { Trees::Updater()->Renderable::visible = v; }, {165, 5, 80}, 50, 200},
        // The skirt fills the frame's right half beyond the land's edge: its presence only.
        {"skirt", [&](std::uint8_t v) { skirt_->visible = v; }, {190, 0, 150}, 20000, 1e6f},
        {"divider", [&](std::uint8_t v) { o.dividers->visible = v; }, {mid.x, mid.y, mid.z}, 50, 200},
    };
    for (const Part& p : parts)
    {
        SCOPED_TRACE(p.name);
        p.show(0);
        const gfx::Image without = Frame();
        p.show(1);
        const Change c = Difference(full, without);
        EXPECT_GE(c.count, p.minPixels);
        float sx = 0, sy = 0;
        ASSERT_TRUE(Project(p.where, sx, sy));
        EXPECT_NEAR(c.cx, sx, p.tolerance);
        EXPECT_NEAR(c.cy, sy, p.tolerance);
    }
    if (HasFailure()) kit::WritePng(dir_.Path().parent_path() / "scenery_frame_failed.png", full);
}
TEST_F(SceneryFrame, InMistTheSkyTakesTheFogsColour)
{
    EnvironmentObjects o;
    GetEnvironmentObjects(o);
    // Light fog, heavy fog and night; rain is a haze the sky shows through.
    for (std::int32_t weather : {2, 3, 4})
    {
        SCOPED_TRACE(weather);
        const DrawnFog fog = o.settings->FogFor(weather, kEye.y);
        Frame(weather);
        const gfx::Image img = Frame(weather);
        // The sky is far beyond the fog's end, so all of it is the fog's colour.
        for (int x : {20, 512, 1000})
        {
            const auto* p = img.Pixel(x, 20);
            EXPECT_LE(std::abs(p[0] - fog.red) + std::abs(p[1] - fog.green) + std::abs(p[2] - fog.blue), 6)
                << x << ": " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
        }
    }
}

// A wood of more oaks than one GL mesh holds (the copies of a nearer level's
// model for every oak take two meshes): drawn from those copies it looks as
// the same trees streamed one by one.
TEST_F(SceneryFrame, AWoodTooBigForOneMeshLooksAsStreamed)
{
    Frame();  // the world's own models made into meshes
    std::vector<TreePlacement> wood;
    for (int i = 0; i < 30; ++i)
        for (int k = 0; k < 58; ++k)
        {
            TreePlacement t;
            // Jittered, so that no two crowns near each other share a panel's plane
            // (where they overlap, the order of drawing picks the pixel).
            t.x = 110.0f + 4.0f * static_cast<float>(i) + 0.37f * static_cast<float>((i * 7 + k * 3) % 5);
            t.z = 150.0f + 4.0f * static_cast<float>(k) + 0.53f * static_cast<float>((i * 5 + k * 11) % 7);
            t.scale = 0.9f + 0.05f * static_cast<float>((i + k) % 4);
            wood.push_back(t);
        }
    Trees::Place(wood);
    const std::uint64_t made = Dev().Stats().meshesMade;
    Frame();  // the land's patch visibility of this view, read by the trees' next update
    const gfx::Image placed = Frame();
    std::set<int> levels;
    for (const Tree* t : Trees::DrawList()) levels.insert(t->level);
    EXPECT_GE(levels.size(), 3u);
    EXPECT_GT(Dev().Stats().meshesMade - made, levels.size()) << "no level's copies took two meshes";
    ASSERT_GT(Trees::DrawnLastFrame(), 500);
    gfx::Image streamed;
    {
        kit::SetModelBuffers(false);
        hbtest::OnExit restore([] { kit::SetModelBuffers(true); });
        streamed = Frame();
    }
    int differing = 0;
    for (std::size_t i = 0; i < placed.rgba.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(placed.rgba[i + c] - streamed.rgba[i + c]) > 2)
            {
                ++differing;
                break;
            }
    // Crowns this close cut through each other: where two tie in depth at a
    // pixel, the order of drawing (by kind here, farthest first streamed) picks it.
    EXPECT_LE(differing, 20);
}

TEST_F(SceneryFrame, TreesShowTheGroundBetweenTheirLeaves)
{
    // The leaves' texture is black where its colour key leaves gaps: a drawn
    // black texel means the key was not applied and the crown is a solid block.
    Frame();
    const gfx::Image with = Frame();
    Trees::Updater()->Renderable::visible = 0;
    const gfx::Image without = Frame();
    Trees::Updater()->Renderable::visible = 1;
    int changed = 0, black = 0;
    for (int y = 0; y < with.height; ++y)
        for (int x = 0; x < with.width; ++x)
        {
            const auto* p = with.Pixel(x, y);
            const auto* q = without.Pixel(x, y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) <= 12) continue;
            ++changed;
            if (p[0] + p[1] + p[2] < 24) ++black;
        }
    ASSERT_GT(changed, 50);
    EXPECT_LT(black, changed / 100) << black << " of " << changed;
}
}  // namespace
