// The battlefield effects drawn headless through the battle camera with the
// demo effect textures: each shows up in the read-back frame where it stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "demodata/demo_effects.h"
#include "env/world/smokes.h"
#include "platform/gfx/device.h"
#include "platform/kit/draw/camera.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/frame.h"
#include "platform/kit/image.h"
#include "scenario/scenario.h"
#include "sim/presentation.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "util/grid_bounds.h"
#include "util/random.h"
#include "util/stopwatch.h"
#include "view/battle_view.h"
#include "view/camera.h"
#include "view/effect_pools.h"
#include "view/gfx/kit_engine_fixture.h"
#include "view/muzzle_flashes.h"
#include "view/projectiles.h"
#include "view/shell_hole.h"
#include "view/smoke_view.h"
#include "view/soldier_markers.h"
#include "view/tracers.h"

namespace
{

struct Centroid
{
    int count = 0;
    double x = 0, y = 0;
    int r = 0, g = 0, b = 0;  // mean colour of the changed pixels
    int peak[3] = {0, 0, 0};  // colour of the brightest changed pixel
};

class EffectsRender : public envgfx::KitEngineTest
{
protected:
    static void SetUpTestSuite()
    {
        dir_ = new hbtest::TempWorkDir;
        ASSERT_TRUE(demodata::WriteDemoEffects(dir_->Path()));
        kit::ImageSetPath("textures\\effects\\;textures\\Models\\");
        KitEngineTest::SetUpTestSuite();
    }
    static void TearDownTestSuite()
    {
        KitEngineTest::TearDownTestSuite();
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        oldWidth_ = TerrainGridBounds.worldWidth;
        oldDepth_ = TerrainGridBounds.worldDepth;
        TerrainGridBounds.worldWidth = TerrainGridBounds.worldDepth = 1000.0f;
        ASSERT_TRUE(BattleCamera.CreateCamera(1024, 768, true));
        BattleCamera.SetViewWindow(nullptr, 0.7f, 4.0f / 3.0f);
        BattleCamera.SetNearClipPlane(0.5f);
        BattleCamera.SetFarClipPlane(1200.0f);
        // At (500, 10, 500) looking along -Z, level.
        BattleCamera.SetPosition(500, 10, 500);
        BattleCamera.SetAngles(0, 0, 0);
        BattleCamera.MoveTo(500, 10, 500, 0);
        BattleCamera.TurnTo(0, 0, 0, 0);
        BattleCamera.Update(0.0f);
    }
    void TearDown() override
    {
        BattleCamera.DestroyCamera();
        TerrainGridBounds.worldWidth = oldWidth_;
        TerrainGridBounds.worldDepth = oldDepth_;
    }

    template <class Draw>
    gfx::Image Frame(Draw draw)
    {
        kit::Camera* camera = BattleCamera.GetRwCamera();
        EXPECT_TRUE(kit::CameraClear(camera, kit::RGBA{10, 20, 60, 255}, kit::kClearImage | kit::kClearZ));
        EXPECT_TRUE(kit::CameraBeginUpdate(camera));
        draw();
        kit::CameraEndUpdate(camera);
        gfx::Image img;
        EXPECT_TRUE(kit::GetDevice()->ReadBack(img));
        return img;
    }
    static Centroid Changed(const gfx::Image& before, const gfx::Image& after)
    {
        Centroid c;
        long r = 0, g = 0, b = 0;
        for (int y = 0; y < after.height; ++y)
            for (int x = 0; x < after.width; ++x)
            {
                const std::uint8_t* p = after.Pixel(x, y);
                const std::uint8_t* q = before.Pixel(x, y);
                if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) < 24) continue;
                ++c.count;
                c.x += x;
                c.y += y;
                if (p[0] + p[1] + p[2] > c.peak[0] + c.peak[1] + c.peak[2])
                    for (int k = 0; k < 3; ++k) c.peak[k] = p[k];
                r += p[0];
                g += p[1];
                b += p[2];
            }
        if (c.count)
        {
            c.x /= c.count;
            c.y /= c.count;
            c.r = static_cast<int>(r / c.count);
            c.g = static_cast<int>(g / c.count);
            c.b = static_cast<int>(b / c.count);
        }
        return c;
    }
    // What a white smoke cloud released at (x, y, z) changes on the frame, 2.4 s after its start
    // (its first puff released 1.5 s in).
    Centroid SmokeCloudAt(const gfx::Image& empty, float x, float y, float z)
    {
        SmokeController smokes;
        SmokeView smokeView(smokes);
        battle_presentation().clear();
        smokes.AddSmoke(4, x, y, z, 6, 4, 4, 8, 1);
        for (int i = 0; i < 36; ++i)
        {
            smokes.SimulationTick(0.067f);
            for (const presentation_record& r : battle_presentation().records())
                if (r.what == presentation_kind::smoke_release)
                    smokeView.Release(r.number, r.extra, r.side, {r.at.x, r.at.y, r.at.z});
            battle_presentation().clear();
            smokeView.Update(0.067f);
        }
        return Changed(empty, Frame([&] { smokeView.Render(); }));
    }
    // Screen column of a point dx to the side and dz ahead of the camera (positive x to the right).
    static double ScreenX(float dx, float ahead) { return 512.0 + dx / ahead / 0.7 * 512.0; }
    static double ScreenY(float dy, float ahead) { return 384.0 - dy / ahead / 0.525 * 384.0; }

    static inline hbtest::TempWorkDir* dir_ = nullptr;
    float oldWidth_ = 0, oldDepth_ = 0;
};

TEST_F(EffectsRender, ExplosionTracerSmokeAndDirtAppearWhereTheyStand)
{
    const gfx::Image empty = Frame([] {});

    GrenadeExplosionController explosions;
    explosions.AddExplosion(0, 500, 10, 470, 6.0f, 1, 0, true, 1.0f / 15);  // straight ahead, 30 away
    const gfx::Image burst = Frame([&] { explosions.Render(); });
    const Centroid boom = Changed(empty, burst);
    EXPECT_GT(boom.count, 2000);
    EXPECT_NEAR(boom.x, 512, 12);
    EXPECT_NEAR(boom.y, 384, 12);
    // The fireball at the centre (under its added grey smoke) is orange.
    const std::uint8_t* centre = burst.Pixel(512, 384);
    EXPECT_GT(centre[0], centre[2] + 60) << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);

    DirtKickupController dirt;
    TracerControllerClass tracers(&dirt);
    // From the right of the view across to a point 40 ahead, 8 to the left.
    const int t = tracers.AddTracer({510, 8, 480}, {492, 8, 460}, 100, 0, 0, true);
    for (int i = 0; i < 4; ++i) tracers.Update(0.05f);
    ASSERT_TRUE(tracers.records[t].active);
    const Centroid streak = Changed(empty, Frame([&] { tracers.Render(); }));
    EXPECT_GT(streak.count, 100);
    EXPECT_GT(streak.y, 384);  // below the eye line (2 units down)
    // Bright: its faint glow counts among the changed pixels, so the average
    // stays below the white-hot core.
    EXPECT_GT(streak.r, 110);
    for (int i = 0; i < 10; ++i) tracers.Update(0.05f);
    EXPECT_FALSE(tracers.records[t].active);
    ASSERT_EQ(dirt.ActiveCount(), 1);
    dirt.records[0].position.y = 9.0f;  // no ground here: lift it into view
    const Centroid kick = Changed(empty, Frame([&] { dirt.Render(); }));
    EXPECT_GT(kick.count, 20);
    EXPECT_NEAR(kick.x, ScreenX(-8, 40), 15);
    EXPECT_LT(kick.x, 512);

    const Centroid cloud = SmokeCloudAt(empty, 512, 6, 470);  // white smoke 12 to the right
    EXPECT_GT(cloud.count, 1000);
    EXPECT_GT(cloud.x, 600);
    // White at its thickest; its soft edges thin into the sky behind.
    EXPECT_GT(cloud.peak[0], 130);
    EXPECT_GT(cloud.peak[1], 130);
    EXPECT_GT(cloud.peak[2], 130);
}

// The explosions' 424 frames are not read at start-up, where they would hold
// up the way to the main menu; the first explosion reads them (a battle's
// world load does so ahead of it) and is drawn with them.
TEST_F(EffectsRender, ExplosionFramesAreReadWithTheFirstExplosionNotAtStart)
{
    GrenadeExplosionController explosions;
    EXPECT_FALSE(explosions.TexturesLoaded());
    explosions.AddExplosion(0, 500, 10, 470, 6.0f, 1, 0, true, 1.0f / 15);
    EXPECT_TRUE(explosions.TexturesLoaded());
    const gfx::Image burst = Frame([&] { explosions.Render(); });
    const std::uint8_t* centre = burst.Pixel(512, 384);
    EXPECT_GT(centre[0], centre[2] + 60) << "drawn without its frames";
}

// A burst or a smoke cloud right at the camera (the camera low among the men of
// a firefight) does not wash the whole view out with a blurred bright square;
// the same burst further off still shows.
TEST_F(EffectsRender, EffectsAtTheCameraFadeInsteadOfFillingTheView)
{
    const gfx::Image empty = Frame([] {});
    const int screen = empty.width * empty.height;
    struct Case
    {
        float ahead;
        bool shown;
    } cases[] = {{1.0f, false}, {2.0f, false}, {30.0f, true}};
    for (const Case& c : cases)
    {
        GrenadeExplosionController explosions;
        explosions.AddExplosion(0, 500, 10, 500 - c.ahead, 6.0f, 1, 0, true, 1.0f / 15);
        const Centroid burst = Changed(empty, Frame([&] { explosions.Render(); }));
        if (c.shown)
            EXPECT_GT(burst.count, 2000) << c.ahead;
        else
            EXPECT_LT(burst.count, screen / 10) << c.ahead << ": the burst fills the view";
    }

    const Centroid cloud = SmokeCloudAt(empty, 500, 9.5f, 499);  // white smoke where the camera stands
    EXPECT_LT(cloud.count, screen / 2) << "the smoke fills the view";
}

// Where a streak's changed pixels lie on screen.
struct Extent
{
    int count = 0, left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
};
Extent ExtentOf(const gfx::Image& before, const gfx::Image& after)
{
    Extent e;
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x)
        {
            const std::uint8_t* p = after.Pixel(x, y);
            const std::uint8_t* q = before.Pixel(x, y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) < 24) continue;
            ++e.count;
            e.left = std::min(e.left, x);
            e.right = std::max(e.right, x);
            e.top = std::min(e.top, y);
            e.bottom = std::max(e.bottom, y);
        }
    return e;
}

// Across the view, 30 ahead: a streak covers only the way its shot has come.
// A short rifle shot's streak trails its head but never back past the weapon
// (past it, through a camera that follows the man who fired, it would fill
// the screen); an anti-tank round's reaches from the weapon up towards a
// target above it, not down.
TEST_F(EffectsRender, AStreakLiesBetweenTheWeaponAndTheHead)
{
    const gfx::Image empty = Frame([] {});
    DirtKickupController dirt;
    TracerControllerClass tracers(&dirt);
    // 16 along: after three steps of 5 the head is at x 505, the 28.8 streak's
    // share of its way (0.63) would reach back to x 487.
    const int rifle = tracers.AddTracer({490, 10, 470}, {506, 10, 470}, 100, 1, 0, false);
    for (int i = 0; i < 3; ++i) tracers.Update(0.067f);
    ASSERT_TRUE(tracers.records[rifle].active);
    const Extent trail = ExtentOf(empty, Frame([&] { tracers.Render(); }));
    EXPECT_GT(trail.count, 50);
    EXPECT_GE(trail.left, ScreenX(-10.3f, 30)) << "reaches back past the weapon";
    EXPECT_LE(trail.right, ScreenX(5.4f, 30));
    tracers.Clear();

    // Rising 10 over 20: the streak goes up to the right from the weapon at (490, 5).
    const int round = tracers.AddTracer({490, 5, 470}, {510, 15, 470}, 100, 4, 0, false);
    for (int i = 0; i < 4; ++i) tracers.Update(0.067f);
    ASSERT_TRUE(tracers.records[round].active);
    const Extent rising = ExtentOf(empty, Frame([&] { tracers.Render(); }));
    EXPECT_GT(rising.count, 20);
    EXPECT_LT(rising.top, ScreenY(-3.5f, 30)) << "the streak does not rise towards its target";
    EXPECT_LE(rising.bottom, ScreenY(-5.0f, 30) + 15);
    EXPECT_GE(rising.left, ScreenX(-10.5f, 30));
}

// A shot is a short dash that flies from the weapon towards the target, a rifle
// round's, an anti-tank round's and a tank gun's alike: 40 ahead, across the view,
// it covers no more than a few units of its way, and a moment later it lies further on.
TEST_F(EffectsRender, AShotIsAShortDashFlyingAlongItsWay)
{
    const gfx::Image empty = Frame([] {});
    for (int type : {1, 4, 9})
    {
        DirtKickupController dirt;
        TracerControllerClass tracers(&dirt);
        tracers.AddTracer({460, 10, 460}, {540, 10, 460}, 100, type, 0, false);
        const float speed = tracers.records[0].speed;
        // Its head 30 along, at x 490.
        const float step = 30.0f / speed / 6.0f;
        for (int i = 0; i < 6; ++i) tracers.Update(step);
        const Extent early = ExtentOf(empty, Frame([&] { tracers.Render(); }));
        ASSERT_GT(early.count, 10) << type;
        // 3 units of streak at 40 ahead are 55 pixels; its glow adds a little.
        EXPECT_LT(early.right - early.left, 90) << type << ": a beam, not a dash";
        EXPECT_GE(early.left, ScreenX(-14.0f, 40)) << type << ": reaches back towards the weapon";
        EXPECT_LE(early.right, ScreenX(-9.0f, 40)) << type;
        for (int i = 0; i < 4; ++i) tracers.Update(step);  // 20 further
        const Extent later = ExtentOf(empty, Frame([&] { tracers.Render(); }));
        ASSERT_GT(later.count, 10) << type;
        EXPECT_NEAR((later.left + later.right) / 2.0 - (early.left + early.right) / 2.0,
                    ScreenX(20.0f, 40) - 512.0, 30.0)
            << type << ": the dash did not fly on";
    }
}

// A tracer passing 3 units in front of the camera is a thin bright line with a
// glow, not a strip as wide as its 1.44-unit model; a shell burst is a shaded
// cloud, and the smoke risen above it adds a faint haze, not a lit disc.
TEST_F(EffectsRender, TracersAreThinLinesAndBurstsShadedCloudsWithAFaintHaze)
{
    const gfx::Image empty = Frame([] {});
    DirtKickupController dirt;
    TracerControllerClass tracers(&dirt);
    tracers.AddTracer({485, 10, 497}, {530, 10, 497}, 100, 7, 0, false);
    // Its head just past the middle of the view: the short streak behind it crosses the left half.
    for (int i = 0; i < 3; ++i) tracers.Update(0.067f);
    const gfx::Image streak = Frame([&] { tracers.Render(); });
    const Extent all = ExtentOf(empty, streak);
    ASSERT_GT(all.count, 100);
    // The model at 3 units is some 350 pixels from edge to edge; its lit line a few dozen.
    int tallest = 0, blownOut = 0;
    for (int x = all.left; x <= all.right; ++x)
    {
        int lit = 0;
        for (int y = 0; y < streak.height; ++y)
        {
            const std::uint8_t* p = streak.Pixel(x, y);
            const std::uint8_t* q = empty.Pixel(x, y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) >= 24) ++lit;
            if (p[0] > 240 && p[1] > 240 && p[2] > 200) ++blownOut;
        }
        tallest = std::max(tallest, lit);
    }
    EXPECT_LT(tallest, 90) << "a blade, not a line";
    EXPECT_LT(blownOut, all.count / 4) << "the streak is blown out white";

    GrenadeExplosionController explosions;
    explosions.AddExplosion(0, 500, 4, 470, 8.0f, 1, 0, true, 1.0f / 15);
    for (int i = 0; i < 20; ++i) explosions.Update(1.0f / 15);
    const gfx::Image burst = Frame([&] { explosions.Render(); });
    const Centroid cloud = Changed(empty, burst);
    ASSERT_GT(cloud.count, 1000);
    // Shaded: the brightness inside the cloud varies; a flat disc's does not.
    double sum = 0, squares = 0;
    int n = 0;
    for (int y = 0; y < burst.height; ++y)
        for (int x = 0; x < burst.width; ++x)
        {
            const std::uint8_t* p = burst.Pixel(x, y);
            const std::uint8_t* q = empty.Pixel(x, y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) < 60) continue;
            const double l = (p[0] + p[1] + p[2]) / 3.0;
            sum += l;
            squares += l * l;
            ++n;
        }
    ASSERT_GT(n, 0);
    const double mean = sum / n;
    EXPECT_GT(std::sqrt(squares / n - mean * mean), 8.0) << "a flat disc";
    EXPECT_LT(mean, 200.0) << "a white disc";
    // Past its burst only the risen smoke is drawn: a haze over the sky.
    for (int i = 0; i < 30; ++i) explosions.Update(1.0f / 15);
    const gfx::Image haze = Frame([&] { explosions.Render(); });
    int brightest = 0;
    for (int y = 0; y < haze.height; ++y)
        for (int x = 0; x < haze.width; ++x)
        {
            const std::uint8_t* p = haze.Pixel(x, y);
            const std::uint8_t* q = empty.Pixel(x, y);
            brightest = std::max(brightest, p[0] - q[0] + p[1] - q[1] + p[2] - q[2]);
        }
    EXPECT_LT(brightest, 150) << "the smoke is a lit disc in the sky";
}

TEST_F(EffectsRender, UnitMarkersLieUnderTheirMen)
{
    BattleCamera.SetPosition(500, 30, 520);
    BattleCamera.SetAngles(0, 1.2f, 0);  // looking down ahead
    BattleCamera.Update(0.0f);
    const gfx::Image empty = Frame([] {});
    SoldierDataGraphicsController markers;
    MarkerUnit man;
    man.slot = 0;
    man.side = 0;
    man.rank = 3;  // centred on the man
    man.position = {500, 0, 500};
    markers.SetSource(
        [&man](MarkerFrame& f)
        {
            f.battleRunning = true;
            f.selectedSoldier = 0;
            f.units = {man};
            f.selectedUnit = &f.units[0];
        });
    MarkerScale = 3.0f;
    hbtest::OnExit scale([] { MarkerScale = 1.0f; });
    const Centroid mark = Changed(empty, Frame([&] { markers.Render(); }));
    EXPECT_GT(mark.count, 100);
    markers.SetSource([](MarkerFrame& f) { f.battleRunning = false; });
    EXPECT_EQ(Changed(empty, Frame([&] { markers.Render(); })).count, 0);
    // The marker lies where the man stands: compare with a man a few units to the side.
    man.position.x = 505;
    markers.SetSource(
        [&man](MarkerFrame& f)
        {
            f.battleRunning = true;
            f.selectedSoldier = 0;
            f.units = {man};
            f.selectedUnit = &f.units[0];
        });
    const Centroid moved = Changed(empty, Frame([&] { markers.Render(); }));
    EXPECT_GT(std::fabs(moved.x - mark.x), 40.0);
    EXPECT_NEAR(moved.y, mark.y, 3.0);
}

TEST_F(EffectsRender, AThrownGrenadeIsDrawnFromItsDemoModel)
{
    ProjectileController projectiles;
    ASSERT_TRUE(projectiles.HasModel(0));
    ASSERT_TRUE(projectiles.HasModel(1));
    const gfx::Image empty = Frame([] {});
    const int p = projectiles.AddProjectile(0, 500, 10, 498, 0, 0, 0, 2.0f);
    projectiles.records[p].elapsed = 2.0f;  // fully faded in
    const Centroid grenade = Changed(empty, Frame([&] { projectiles.Render(); }));
    EXPECT_GT(grenade.count, 200);
    EXPECT_NEAR(grenade.x, 512, 10);
    EXPECT_NEAR(grenade.y, 384, 10);
    projectiles.records[p].kind = 2;  // flies, never drawn
    EXPECT_EQ(Changed(empty, Frame([&] { projectiles.Render(); })).count, 0);
}

TEST_F(EffectsRender, MuzzleFlashAndCraterDraw)
{
    const gfx::Image empty = Frame([] {});
    kit::Frame* weapon = kit::FrameCreate();
    hbtest::OnExit destroy([weapon] { kit::FrameDestroy(weapon); });
    kit::Matrix* m = kit::FrameGetMatrix(weapon);
    m->right = {-1, 0, 0};
    m->at = {0, 0, -1};
    m->pos = {500, 9.5f, 496};
    kit::FrameUpdate(weapon);
    MuzzleFlashController flashes;
    const int f = flashes.AddFlashAtDistance(weapon, 0.5f, 20, true);
    ASSERT_GE(f, 0);
    flashes.records[f].visible = 1;
    const Centroid flash = Changed(empty, Frame([&] { flashes.Render(); }));
    EXPECT_GT(flash.count, 200);
    EXPECT_NEAR(flash.x, 512, 40);

    // Craters lie flat: seen from above.
    BattleCamera.SetPosition(500, 40, 500);
    BattleCamera.SetAngles(0, 1.5f, 0);
    BattleCamera.Update(0.0f);
    ShellHole holes;
    holes.AddHole({500, 0, 499}, 1, 0, 47.0f, true);
    const gfx::Image top = Frame([] {});
    Centroid crater = Changed(top, Frame([&] { holes.Render(); }));
    EXPECT_EQ(crater.count, 0);  // no battle runs
    HB_Util::RefPtr<scenario> previous = current_scenario;
    hbtest::OnExit restore([previous] { current_scenario = previous; });
    current_scenario = HB_Util::RefPtr<scenario>(new scenario);
    current_scenario->running = true;
    crater = Changed(top, Frame([&] { holes.Render(); }));
    EXPECT_GT(crater.count, 500);
    EXPECT_NEAR(crater.x, 512, 30);
}

}  // namespace

namespace
{
std::int32_t testClock = 0;
std::int32_t TestClock()
{
    return testClock;
}
// The game clock read from testClock while it lives.
struct TestClockSource
{
    TestClockSource() { HB_Util::SetGameClockSource(&TestClock); }
    ~TestClockSource() { HB_Util::SetGameClockSource(nullptr); }
};

// A support round is seen falling: its record names the time it lands, and in the
// moment before, a short streak comes down onto the point, then the burst.
TEST_F(EffectsRender, ASupportRoundFallsAsAStreakJustBeforeItLands)
{
    const TestClockSource clock;
    DirtKickupController dirt;
    TracerControllerClass tracers(&dirt);
    battle_presentation().clear();
    testClock = 1000;
    presentation_record r;
    r.what = presentation_kind::shell_incoming;
    r.at = {500, 0, 450};
    r.number = 3000;  // lands at 4000
    battle_presentation().append(r);
    PlayBattlePresentation();
    int seen = -1;
    for (testClock = 1000; testClock <= 4000; testClock += 67)
    {
        PlayBattlePresentation();
        tracers.Update(0.067f);
        if (seen < 0 && tracers.Flying() > 0) seen = testClock;
    }
    ASSERT_GE(seen, 0) << "no falling streak";
    EXPECT_GE(seen, 4000 - 1200);
    EXPECT_LE(seen, 4000 - 300);
    // It fell onto the point and is gone; no second one comes.
    for (int i = 0; i < 30; ++i)
    {
        testClock += 67;
        PlayBattlePresentation();
        tracers.Update(0.067f);
    }
    EXPECT_EQ(tracers.Flying(), 0);
}

// The marker smoke of a support strike (its emitter kind 4) billows, drifts
// and thins: seen level from 10 over the ground 40 away, and from the height
// and pitch the battle camera keeps at 30 over the ground 60 away, it is a
// cloud about as wide as it is tall, well under the top of the view, that
// moves downwind (to the right here) as it goes on and is fainter where its
// puffs are older (higher and downwind) than at its source.
TEST_F(EffectsRender, SupportSmokeBillowsDriftsAndThins)
{
    struct View
    {
        float above, ahead;
    } views[] = {{10.0f, 40.0f}, {30.0f, 60.0f}};
    for (const View& v : views)
    {
        SCOPED_TRACE(v.above);
        const float pitch = v.above > 10.0f ? CameraPitchAbove(v.above) : 0.0f;
        BattleCamera.SetPosition(500, v.above, 500);
        BattleCamera.SetAngles(0, pitch, 0);
        BattleCamera.MoveTo(500, v.above, 500, 0);
        BattleCamera.TurnTo(0, pitch, 0, 0);
        BattleCamera.Update(0.0f);
        const gfx::Image empty = Frame([] {});
        SmokeController smokes;
        SmokeView smokeView(smokes);
        battle_presentation().clear();
        HB_Util::PresentationSRand(5);  // the same puffs whatever ran before
        smokes.AddSmoke(20, 500, 0, 500 - v.ahead, 15.0f, 20, 5.0f, 10.0f, 4);
        struct Seen
        {
            Extent extent;
            Centroid centroid;
        };
        std::vector<Seen> seen;
        float now = 0;
        // Releasing (8 s), released (20 s), the last puffs old (27 s).
        for (float at : {8.0f, 20.0f, 27.0f})
        {
            for (; now < at; now += 0.067f)
            {
                smokes.SimulationTick(0.067f);
                for (const presentation_record& p : battle_presentation().records())
                    if (p.what == presentation_kind::smoke_release)
                        smokeView.Release(p.number, p.extra, p.side, {p.at.x, p.at.y, p.at.z});
                battle_presentation().clear();
                smokeView.Update(0.067f);
            }
            const gfx::Image frame = Frame([&] { smokeView.Render(); });
            Seen s;
            s.extent = ExtentOf(empty, frame);
            s.centroid = Changed(empty, frame);
            seen.push_back(s);
        }
        for (const Seen& s : seen)
        {
            ASSERT_GT(s.extent.count, 100);
            const int width = s.extent.right - s.extent.left, height = s.extent.bottom - s.extent.top;
            EXPECT_LT(height, 1.3 * width) << "a column";
            EXPECT_GT(s.extent.top, 768 / 8) << "up to the top of the view";
        }
        EXPECT_GT(seen[1].centroid.x, seen[0].centroid.x + 10) << "the cloud does not drift";
        // Its oldest puffs, furthest downwind, have thinned away by the last look.
        EXPECT_GT(seen[2].centroid.x, seen[0].centroid.x + 10) << "the cloud does not drift";
        // Thinner with age: its pixels nearer the sky behind it.
        auto shade = [](const Centroid& c) { return c.r + c.g + c.b; };
        EXPECT_LT(shade(seen[2].centroid), shade(seen[0].centroid) - 60) << "as thick when old as when new";
    }
}
}  // namespace
