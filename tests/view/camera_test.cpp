#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "env/world/collision.h"
#include "env/world/height_field.h"
#include "env/world/land_system.h"
#include "env/world/world_file.h"
#include "scenario/soldier.h"
#include "util/grid_bounds.h"
#include "view/camera.h"
#include "view/render_list.h"
#include "world_support.h"

namespace
{
constexpr float kPi = 3.14159265358979f;

// A 1000 x 800 field whose ground rises 0.1 per unit of x.
class CameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oldWidth = TerrainGridBounds.worldWidth;
        oldDepth = TerrainGridBounds.worldDepth;
        TerrainGridBounds.worldWidth = 1000.0f;
        TerrainGridBounds.worldDepth = 800.0f;
        camera.SetControlSource(
            [this](CameraControlInput& in)
            {
                in = input;
                input.wheelDelta = input.wheelDeltaMiddle = 0;
                return controlsApply;
            });
        MarkerScale = 1.0f;
    }
    void TearDown() override
    {
        TerrainGridBounds.worldWidth = oldWidth;
        TerrainGridBounds.worldDepth = oldDepth;
        MarkerScale = 1.0f;
    }
    void AddSlopedLand()
    {
        env = std::make_unique<worldtest::HeadlessEnvironment>();
        std::vector<float> h(101 * 81);
        for (int k = 0; k < 81; ++k)
            for (int i = 0; i < 101; ++i)
                h[k * 101 + i] = static_cast<float>(i);  // 10 units apart: 0.1 per unit
        auto field = std::make_unique<HeightField>();
        ASSERT_TRUE(field->Assign(101, 81, h));
        env->Objects().land->heightField = std::move(field);
    }
    float Yaw() const
    {
        float a[3];
        camera.GetAngles(a);
        return a[0];
    }
    float Pitch() const
    {
        float a[3];
        camera.GetAngles(a);
        return a[1];
    }
    std::vector<float> Position() const
    {
        float p[3];
        camera.GetPosition(p);
        return {p[0], p[1], p[2]};
    }

    CameraClass camera;
    CameraControlInput input;
    bool controlsApply = true;
    std::unique_ptr<worldtest::HeadlessEnvironment> env;
    float oldWidth = 0, oldDepth = 0;
};

TEST_F(CameraTest, MovementPerSecondFollowsShiftAndCtrl)
{
    struct Case
    {
        bool shift, ctrl;
        float seconds, distance;
    } cases[] = {{false, false, 1.0f, 42.0f}, {true, false, 1.0f, 126.0f}, {false, true, 1.0f, 10.5f},
                 {false, false, 2.0f, 42.0f}, {true, true, 1.0f, 126.0f},  {false, false, 0.5f, 21.0f}};
    for (const Case& c : cases)
    {
        camera.SetPosition(500, 50, 400);
        camera.SetAngles(0, 0, 0);
        input = {};
        input.forward = true;
        input.shift = c.shift;
        input.ctrl = c.ctrl;
        camera.Update(c.seconds);
        auto p = Position();
        EXPECT_NEAR(p[2], 400.0f - c.distance, 1e-3f) << c.shift << c.ctrl << c.seconds;
        EXPECT_NEAR(p[0], 500.0f, 1e-3f);
    }
    // Strafe right at yaw 0 goes towards +X; yaw pi/2 looks along +X.
    camera.SetPosition(500, 50, 400);
    camera.SetAngles(kPi / 2, 0, 0);
    input = {};
    input.forward = true;
    camera.Update(1.0f);
    EXPECT_NEAR(Position()[0], 542.0f, 1e-3f);
    camera.SetPosition(500, 50, 400);
    camera.SetAngles(0, 0, 0);
    input = {};
    input.strafeRight = true;
    camera.Update(1.0f);
    EXPECT_NEAR(Position()[0], 542.0f, 1e-3f);
    // Not on the battle or map screen: the keys do nothing.
    controlsApply = false;
    camera.SetPosition(500, 50, 400);
    camera.Update(1.0f);
    EXPECT_NEAR(Position()[0], 500.0f, 1e-3f);
}

TEST_F(CameraTest, TurningPerSecondStaysWithinTheCircle)
{
    struct Case
    {
        bool shift, ctrl, right;
        float turned;
    } cases[] = {{false, false, false, -4.0f},
                 {true, false, false, -16.0f},
                 {false, true, false, -0.25f},
                 {false, false, true, 4.0f},
                 {false, true, true, 0.25f}};
    for (const Case& c : cases)
    {
        camera.SetAngles(3.0f, 0, 0);
        input = {};
        input.shift = c.shift;
        input.ctrl = c.ctrl;
        (c.right ? input.turnRight : input.turnLeft) = true;
        camera.Update(1.0f);
        float expected = std::fmod(3.0f + c.turned, 2 * kPi);
        if (expected < 0) expected += 2 * kPi;
        EXPECT_NEAR(Yaw(), expected, 1e-3f) << c.turned;
        EXPECT_GE(Yaw(), 0.0f);
        EXPECT_LE(Yaw(), 2 * kPi);
    }
}

TEST_F(CameraTest, BoundsGroundHeightAndPitchFromHeight)
{
    AddSlopedLand();
    camera.SetPosition(5000, 50, -900);
    auto p = Position();
    EXPECT_EQ(p[0], 1020.0f);
    EXPECT_EQ(p[2], -20.0f);

    // Ground at x 500 is 50: the camera stays between 52 and 350.
    camera.SetPosition(500, 10, 400);
    camera.Update(0.0f);
    EXPECT_NEAR(Position()[1], 52.0f, 1e-3f);
    EXPECT_NEAR(Pitch(), (10.0f + 75.0f * 2.0f / 298.0f) * kPi / 180.0f, 1e-5f);
    camera.SetPosition(500, 1000, 400);
    camera.Update(0.0f);
    EXPECT_NEAR(Position()[1], 350.0f, 1e-3f);
    EXPECT_NEAR(Pitch() * 180.0f / kPi, 10.0f + 75.0f * 300.0f / 298.0f, 1e-3f);
    EXPECT_NEAR(Pitch() * 180.0f / kPi, 85.5f, 0.1f);
}

// Where the middle of the view meets the ground: the camera's ground reach
// along its yaw, from its height above the ground and the pitch of that height.
std::vector<float> LookPoint(const std::vector<float>& p, float yaw, float ground)
{
    const float above = p[1] - ground;
    const float reach = above / std::tan(CameraPitchAbove(above));
    return {p[0] + std::sin(yaw) * reach, p[2] - std::cos(yaw) * reach};
}

// The share of the picture above the HUD (rows 0 to 553 of 768) that shows flat
// ground at `ground` lying outside the 1000 x 800 field: rays through a grid of
// points of the picture, with the pitch the camera keeps at its height. The sky
// counts as neither.
float ShareBeyondField(const std::vector<float>& p, float yaw, float ground)
{
    const float above = p[1] - ground, pitch = CameraPitchAbove(above);
    int beyond = 0, all = 0;
    for (int row = 0; row < 553; row += 8)
        for (int col = 0; col < 1024; col += 8)
        {
            ++all;
            const float up = 0.525f * (384.0f - static_cast<float>(row)) / 384.0f;
            const float right = 0.7f * (static_cast<float>(col) - 512.0f) / 512.0f;
            // Camera space: ahead (0, -sin, -cos), up (0, cos, -sin), right (1, 0, 0); then the yaw.
            const float dx = right, dy = -std::sin(pitch) + up * std::cos(pitch),
                        dz = -std::cos(pitch) - up * std::sin(pitch);
            if (dy >= 0.0f) continue;  // sky
            const float t = above / -dy;
            const float x = p[0] + t * (dx * std::cos(yaw) - dz * std::sin(yaw));
            const float z = p[2] + t * (dx * std::sin(yaw) + dz * std::cos(yaw));
            if (x < 0.0f || x > 1000.0f || z < 0.0f || z > 800.0f) ++beyond;
        }
    return static_cast<float>(beyond) / static_cast<float>(all);
}

// Each case drives the camera into one edge of the field from near it, or along
// it, so that each edge's clamp is what holds the view: the middle of the view
// stays on the field, and what lies beyond the edge fills no more than a strip
// of the picture, low or high.
TEST_F(CameraTest, TheViewStaysOverTheBattlefieldWhereverTheControlsDriveIt)
{
    AddSlopedLand();
    struct Case
    {
        const char* what;
        float yaw, x, z;
        void (*set)(CameraControlInput&);
    } cases[] = {
        {"forward and up, north", 0.0f, 500, 200, [](CameraControlInput& in) { in.forward = in.up = true; }},
        {"forward, east", kPi / 2, 500, 400, [](CameraControlInput& in) { in.forward = in.shift = true; }},
        {"strafe west", 0.0f, 500, 400, [](CameraControlInput& in) { in.strafeLeft = in.shift = true; }},
        {"back and down, facing north", 0.0f, 500, 600,
         [](CameraControlInput& in) { in.back = in.down = true; }},
        {"back and up, facing west", 3 * kPi / 2, 800, 400,
         [](CameraControlInput& in) { in.back = in.up = true; }},
        {"up and forward, south", kPi, 300, 600, [](CameraControlInput& in) { in.up = in.forward = true; }},
        {"turning at the south edge", 0.0f, 500, 790,
         [](CameraControlInput& in) { in.turnRight = in.ctrl = true; }},
        {"forward at the height limit, north-west", 5.5f, 300, 300,
         [](CameraControlInput& in) { in.forward = in.up = in.shift = true; }},
    };
    for (const Case& c : cases)
    {
        camera.SetAngles(c.yaw, 0, 0);
        camera.SetPosition(c.x, 60, c.z);
        for (int i = 0; i < 90; ++i)
        {
            input = {};
            c.set(input);
            camera.Update(1.0f / 15);
            const auto p = Position();
            const float ground = p[0] * 0.1f;
            const auto look = LookPoint(p, Yaw(), ground);
            ASSERT_GE(look[0], -0.5f) << c.what << " tick " << i;
            ASSERT_LE(look[0], 1000.5f) << c.what << " tick " << i;
            ASSERT_GE(look[1], -0.5f) << c.what << " tick " << i;
            ASSERT_LE(look[1], 800.5f) << c.what << " tick " << i;
            // A climb at an edge moves where the camera may stand faster than the
            // hold, at twice the keys' pace, follows: more shows for a second or two.
            ASSERT_LE(ShareBeyondField(p, Yaw(), ground), 0.45f) << c.what << " tick " << i;
        }
    }
}

// Backing up to an edge, at any height, the ground nearest the camera (the row just
// above the HUD, across most of the width) stays on the field: high up, where the
// camera looks nearly straight down, that row lies behind the camera's place.
TEST_F(CameraTest, BackingUpToAnEdgeKeepsTheRowAboveTheHudOnTheField)
{
    AddSlopedLand();
    for (float height : {5.0f, 60.0f, 150.0f, 300.0f})
        for (float yaw : {0.0f, kPi / 2, kPi, 3 * kPi / 2})
        {
            camera.SetAngles(yaw, 0, 0);
            camera.Overlook(500, 50.0f + height, 400);
            camera.Update(0.0f);
            for (int i = 0; i < 300; ++i)
            {
                input = {};
                input.back = input.shift = true;
                camera.Update(1.0f / 15);
            }
            const auto p = Position();
            // Flat enough that the ground under the camera stands for the row's.
            const float pitch = Pitch(), above = p[1] - p[0] * 0.1f;
            // The ray through row 552 at 0.75 of the half width either side.
            const float up = 0.525f * (384.0f - 552.0f) / 384.0f;
            const float dy = -std::sin(pitch) + up * std::cos(pitch),
                        dz = -std::cos(pitch) - up * std::sin(pitch);
            ASSERT_LT(dy, 0.0f);
            for (float right : {-0.525f, 0.0f, 0.525f})
            {
                const float t = above / -dy;
                const float x = p[0] + t * (right * std::cos(yaw) - dz * std::sin(yaw));
                const float z = p[2] + t * (right * std::sin(yaw) + dz * std::cos(yaw));
                EXPECT_GE(x, -1.0f) << height << " yaw " << yaw << " at " << p[0] << "," << p[2];
                EXPECT_LE(x, 1001.0f) << height << " yaw " << yaw << " at " << p[0] << "," << p[2];
                EXPECT_GE(z, -1.0f) << height << " yaw " << yaw << " at " << p[0] << "," << p[2];
                EXPECT_LE(z, 801.0f) << height << " yaw " << yaw << " at " << p[0] << "," << p[2];
            }
        }
}

// A camera put where the picture shows much beyond the field (a jump, a follow)
// is not thrown back at the first key: it moves no further than the key and the
// way back would take it, shows no more beyond the field, and comes back over the
// field while the keys are held.
TEST_F(CameraTest, ACameraShowingTheGroundBeyondTheFieldComesBackWithoutAJump)
{
    AddSlopedLand();
    camera.SetAngles(0.0f, 0, 0);
    camera.SetPosition(500, 150, 150);  // 100 above the ground, the middle of the view just inside
    camera.Update(0.0f);
    auto p = Position();
    float share = ShareBeyondField(p, Yaw(), p[0] * 0.1f);
    ASSERT_GT(share, 0.3f);
    for (int i = 0; i < 90; ++i)
    {
        input = {};
        input.strafeRight = true;
        camera.Update(1.0f / 15);
        const auto now = Position();
        EXPECT_LE(std::hypot(now[0] - p[0], now[2] - p[2]), 2 * 42.0f / 15 + 1e-3f) << i;
        const float after = ShareBeyondField(now, Yaw(), now[0] * 0.1f);
        EXPECT_LE(after, share + 1e-3f) << i;
        p = now;
        share = after;
    }
    EXPECT_LE(share, 0.3f);
}

// Seeded walks over every key, with Shift and Ctrl, on fields of several sizes,
// with the camera now and then put at once where the field's limits let it stand
// (at -20 looking out, or anywhere): no tick moves it more than twice the keys'
// step at that tick's speed, the hold's pull included.
TEST_F(CameraTest, NoTickMovesTheCameraMoreThanTwiceTheKeysStep)
{
    struct Field
    {
        float width, depth;
    } fields[] = {{360, 360}, {1200, 400}, {400, 1200}, {1440, 1440}};
    for (const Field& f : fields)
    {
        TerrainGridBounds.worldWidth = f.width;
        TerrainGridBounds.worldDepth = f.depth;
        std::uint32_t seed = 7;
        auto next = [&seed](std::uint32_t n)
        {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        camera.SetAngles(0.01f, 0, 0);
        camera.Overlook(f.width / 2, 50, f.depth / 2);
        camera.Update(0.0f);
        float most = 0.0f;
        for (int segment = 0; segment < 300; ++segment)
        {
            if (next(8) == 0)
            {
                // Put at once where the limits let it stand: often at -20 or 20
                // past the far side, looking out of the field.
                const float x =
                    next(2) ? -20.0f : static_cast<float>(next(static_cast<std::uint32_t>(f.width)));
                const float z =
                    next(2) ? f.depth + 20.0f : static_cast<float>(next(static_cast<std::uint32_t>(f.depth)));
                camera.SetAngles(static_cast<float>(next(628)) / 100.0f, 0, 0);
                camera.SetPosition(x, 20.0f + static_cast<float>(next(250)), z);
                camera.Update(0.0f);
            }
            CameraControlInput keys;
            keys.shift = next(4) == 0;
            keys.ctrl = !keys.shift && next(4) == 0;
            bool CameraControlInput::*all[] = {
                &CameraControlInput::forward,    &CameraControlInput::back,
                &CameraControlInput::strafeLeft, &CameraControlInput::strafeRight,
                &CameraControlInput::turnLeft,   &CameraControlInput::turnRight,
                &CameraControlInput::up,         &CameraControlInput::down};
            for (std::uint32_t n = 1 + next(3); n > 0; --n) keys.*all[next(8)] = true;
            const float step = (keys.shift ? 126.0f : keys.ctrl ? 10.5f : 42.0f) / 15.0f;
            auto p = Position();
            for (int t = 1 + static_cast<int>(next(30)); t > 0; --t)
            {
                input = keys;
                camera.Update(1.0f / 15);
                const auto now = Position();
                const float moved = std::hypot(now[0] - p[0], now[2] - p[2]);
                most = std::max(most, moved / step);
                ASSERT_LE(moved, 2.0f * step + 1e-3f) << f.width << " x " << f.depth << ", segment "
                                                      << segment << " at " << now[0] << "," << now[2];
                p = now;
            }
        }
        EXPECT_GT(most, 0.9f) << f.width << " x " << f.depth << ": the keys moved the camera";
    }
}

// On a field hardly wider than the view, from the battle's first view over its
// middle, every key moves the camera its full step at any height: the view's
// bounds hold the middle of the field whatever its size.
TEST_F(CameraTest, OnASmallFieldTheKeysMoveTheCameraFromItsMiddle)
{
    TerrainGridBounds.worldWidth = TerrainGridBounds.worldDepth = 360.0f;
    struct Key
    {
        const char* what;
        void (*set)(CameraControlInput&);
    } keys[] = {{"forward", [](CameraControlInput& in) { in.forward = true; }},
                {"back", [](CameraControlInput& in) { in.back = true; }},
                {"left", [](CameraControlInput& in) { in.strafeLeft = true; }},
                {"right", [](CameraControlInput& in) { in.strafeRight = true; }}};
    for (float height : {20.0f, 50.0f, 100.0f, 200.0f, 300.0f})
        for (float yaw : {0.01f, 2.0f})
            for (const Key& k : keys)
            {
                camera.SetAngles(yaw, 0, 0);
                camera.Overlook(180, height, 180);
                camera.Update(0.0f);
                const auto start = Position();
                input = {};
                k.set(input);
                camera.Update(1.0f / 15);
                const auto p = Position();
                EXPECT_NEAR(std::hypot(p[0] - start[0], p[2] - start[2]), 42.0f / 15, 1e-3f)
                    << k.what << " at " << height << " yaw " << yaw;
            }
}

TEST_F(CameraTest, OverlookPutsTheMiddleOfTheViewOnThePoint)
{
    for (float yaw : {0.01f, kPi / 2, 4.0f})
    {
        camera.SetAngles(yaw, 0, 0);
        camera.Overlook(500, 50, 400);
        camera.Update(0.0f);
        const auto look = LookPoint(Position(), Yaw(), 0.0f);
        EXPECT_NEAR(look[0], 500.0f, 0.5f) << yaw;
        EXPECT_NEAR(look[1], 400.0f, 0.5f) << yaw;
        EXPECT_NEAR(Position()[1], 50.0f, 1e-3f);
    }
}

// The follow camera behind a unit on flat ground, with the pitch it keeps at
// its height: the unit stands whole, centred, in the view above the HUD (which
// covers the screen from y 553), and no larger than a third of the screen.
TEST(FollowEye, ShowsTheUnitWholeAboveTheHud)
{
    struct Case
    {
        std::int32_t kind;
        float height, facingX, facingZ;
    } cases[] = {{SOLDIER_MAN, 1.8f, 0.0f, -1.0f},
                 {SOLDIER_MAN, 1.8f, 3.0f, 4.0f},
                 {SOLDIER_GUN, 1.8f, -1.0f, 0.0f},
                 {SOLDIER_VEHICLE, 2.8f, 0.6f, -0.8f},
                 {SOLDIER_MAN, 1.8f, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        const kit::V3 feet{300.0f, 20.0f, 400.0f};
        const kit::V3 eye = FollowEye(feet, c.facingX, c.facingZ, c.kind);
        const float length = std::hypot(c.facingX, c.facingZ);
        const float fx = length > 0 ? c.facingX / length : 0.0f, fz = length > 0 ? c.facingZ / length : -1.0f;
        const float ahead = (feet.x - eye.x) * fx + (feet.z - eye.z) * fz;
        const float aside = (feet.x - eye.x) * fz - (feet.z - eye.z) * fx;
        EXPECT_NEAR(aside, 0.0f, 1e-3f) << c.kind;
        ASSERT_GT(ahead, 0.0f) << c.kind;
        const float pitch = CameraPitchAbove(eye.y - feet.y);
        // Screen row of a point `up` over his feet: 0.525 is the view window's half height.
        const auto row = [&](float up)
        { return 384.0f + std::tan(std::atan2(eye.y - feet.y - up, ahead) - pitch) / 0.525f * 384.0f; };
        const float top = row(c.height), bottom = row(0.0f);
        EXPECT_GT(top, 40.0f) << c.kind;
        EXPECT_LT(bottom, 553.0f) << c.kind << ": his feet are under the HUD";
        EXPECT_GT(bottom - top, 60.0f) << c.kind << ": too far to make out";
        EXPECT_LT(bottom - top, 256.0f) << c.kind << ": too close to see around him";
    }
}

TEST_F(CameraTest, MarkerScaleAndOrderArrowPriorityFollowTheHeight)
{
    struct Arrows : Renderable
    {
        Arrows() : Renderable(-200, "OrderArrows") {}
        void Render() override {}
        std::int32_t GetDrawnCount() override { return 0; }
    } arrows;
    AddSlopedLand();
    camera.SetOrderArrowRenderer(&arrows);
    camera.SetPosition(0, 150, 400);  // ground 0
    camera.Update(0.0f);
    EXPECT_FLOAT_EQ(MarkerScale, 3.0f);
    EXPECT_EQ(arrows.GetPriority(), 124);
    camera.SetPosition(0, 30, 400);
    camera.Update(0.0f);
    EXPECT_FLOAT_EQ(MarkerScale, 1.0f);
    EXPECT_EQ(arrows.GetPriority(), -200);
    camera.SetOrderArrowRenderer(nullptr);
}

TEST_F(CameraTest, SmoothTurnsTakeTheShorterWayAndZeroTimeJumps)
{
    camera.SetAngles(6.2f, 0, 0);
    camera.TurnTo(0.1f, 0, 0, 1.0f);
    camera.Update(0.5f);
    // Half way from 6.2 forward through 2 pi to 0.1.
    float expected = 6.2f + 0.5f * (0.1f + 2 * kPi - 6.2f);
    expected -= 2 * kPi;
    EXPECT_NEAR(Yaw(), expected < 0 ? expected + 2 * kPi : expected, 1e-3f);
    camera.Update(0.6f);
    EXPECT_NEAR(Yaw(), 0.1f, 0.011f);

    camera.SetPosition(100, 20, 100);
    camera.MoveTo(300, 40, 200, 0.0f);
    camera.TurnTo(1.0f, 0.2f, 0, 0.0f);
    camera.Update(0.0f);
    auto p = Position();
    EXPECT_EQ(p[0], 300.0f);
    EXPECT_EQ(p[1], 40.0f);
    EXPECT_EQ(p[2], 200.0f);
    EXPECT_EQ(Yaw(), 1.0f);
    camera.GoToPreset(3, 0.0f);
    camera.Update(0.016f);
    EXPECT_EQ(Position()[0], 951.0f);

    // A move lands on its target exactly when its time is over.
    camera.SetPosition(1000.1f, 0.3f, 700.3f);
    camera.MoveTo(0.001f, 7.89f, 0.0003f, 0.3f);
    for (int i = 0; i < 4; ++i) camera.Update(0.1f);
    p = Position();
    EXPECT_EQ(p[0], 0.001f);
    EXPECT_EQ(p[1], 7.89f);
    EXPECT_EQ(p[2], 0.0003f);
}

struct Ball final : Collideable
{
    Ball(float x, float y, float z, float r) : Collideable(1)
    {
        sphereTree.Root().x = x;
        sphereTree.Root().y = y;
        sphereTree.Root().z = z;
        sphereTree.Root().radius = r;
    }
    bool FindAgainstLine(const kit::V3&, const kit::V3&) override { return false; }
    bool IntersectsLine(const kit::V3&, const kit::V3&) override { return false; }
    void UpdateBounds() override {}
};

TEST_F(CameraTest, FociHoldThirtyOneAndCentreOnTheirBox)
{
    worldtest::DebugLines lines;
    std::vector<std::unique_ptr<Ball>> balls;
    for (int i = 0; i < 32; ++i) balls.push_back(std::make_unique<Ball>(10.0f * i, 0, 0, 1));
    for (int i = 0; i < 31; ++i) EXPECT_EQ(camera.AddFocus(balls[i].get()), i + 1);
    EXPECT_EQ(camera.AddFocus(balls[31].get()), 31);
    EXPECT_NE(lines.text.find("CameraClass - Out of Foci\n"), std::string::npos);
    for (int i = 2; i < 31; ++i) camera.RemoveFocus(balls[i].get());
    EXPECT_EQ(camera.RemoveFocus(balls[31].get()), 2);
    EXPECT_FALSE(camera.IsFocusActive());
    camera.SetFocusMode(true);
    EXPECT_TRUE(camera.IsFocusActive());
    float c[3];
    camera.GetFociCentre(c);
    EXPECT_FLOAT_EQ(c[0], 5.0f);  // box -1 .. 11
    // The camera turns towards the centre.
    camera.SetPosition(5, 0, 100);
    camera.Update(1.0f);
    EXPECT_NEAR(Yaw(), 0.0f, 0.02f);
}

TEST_F(CameraTest, MovementClearsFollowingButEdgesNotInFocusMode)
{
    input = {};
    input.back = true;
    camera.SetFollowing(true);
    camera.Update(0.1f);
    EXPECT_FALSE(camera.IsFollowing());

    input = {};
    input.mouseX = 1023;
    camera.SetFollowing(true);
    camera.Update(0.1f);
    EXPECT_FALSE(camera.IsFollowing());

    Ball ball(0, 0, 0, 1);
    camera.AddFocus(&ball);
    camera.SetFocusMode(true);
    camera.SetFollowing(true);
    camera.SetPosition(100, 20, 100);
    camera.Update(0.1f);
    EXPECT_TRUE(camera.IsFollowing());
    EXPECT_NEAR(Position()[0], 100.0f, 1e-4f);
    camera.RemoveFocus(&ball);

    // The wheel alone lifts n notches' worth; with a key held it moves forward.
    // (In the middle of the field, where the view stays over it.)
    camera.SetAngles(0, 0, 0);
    camera.SetPosition(500, 20, 400);
    input = {};
    input.wheelDelta = 240;
    camera.Update(0.5f);
    EXPECT_NEAR(Position()[1], 20.0f + 2 * 0.5f * 42.0f, 1e-3f);
    input = {};
    input.wheelDelta = -120;
    input.wheelWithKeys = true;
    camera.Update(0.5f);
    EXPECT_NEAR(Position()[2], 400.0f + 21.0f, 1e-3f);
    // Keys are blocked while the chat entry is open.
    input = {};
    input.keysBlocked = true;
    input.forward = true;
    camera.Update(0.5f);
    EXPECT_NEAR(Position()[2], 421.0f, 1e-3f);
}

}  // namespace

#include "demodata/demo_world.h"
#include "support/test_env.h"
#include "view/environment.h"

namespace
{

// A scripted flight over the demo world: keys held in turn, the mouse at each
// edge, the wheel; after every tick the camera is within the bounds and
// between the ground + minimum and the ground + maximum.
TEST_F(CameraTest, ScriptedFlightOverTheDemoWorldStaysInBoundsAndAboveGround)
{
    hbtest::TempWorkDir dir;
    ASSERT_TRUE(demodata::WriteDemoWorlds(dir.Path()));
    env = std::make_unique<worldtest::HeadlessEnvironment>();
    ASSERT_TRUE(LoadEnvironment("models\\world\\Crossroads.wld"));
    const HeightField* field = env->Objects().land->heightField.get();
    ASSERT_NE(field, nullptr);
    TerrainGridBounds.worldWidth = field->SizeX();
    TerrainGridBounds.worldDepth = field->SizeZ();
    camera.SetPosition(field->SizeX() / 2, 30, field->SizeZ() / 2);
    camera.SetAngles(0.3f, 0, 0);

    struct Step
    {
        int ticks;
        void (*set)(CameraControlInput&);
    };
    const Step script[] = {
        {90, [](CameraControlInput& in) { in.forward = in.shift = true; }},
        {40, [](CameraControlInput& in) { in.turnRight = true; }},
        {60, [](CameraControlInput& in) { in.mouseX = 1023; }},
        {60, [](CameraControlInput& in) { in.mouseY = 0; }},
        {60, [](CameraControlInput& in) { in.down = in.shift = true; }},
        {90, [](CameraControlInput& in) { in.back = in.strafeLeft = in.shift = true; }},
        {60, [](CameraControlInput& in) { in.up = in.shift = true; }},
        {60, [](CameraControlInput& in) { in.mouseX = 0, in.mouseY = 767; }},
        {30, [](CameraControlInput& in) { in.wheelDelta = -360; }},
        {90, [](CameraControlInput& in) { in.forward = in.turnLeft = in.shift = true; }},
    };
    const float width = field->SizeX(), depth = field->SizeZ();
    int ticks = 0;
    for (const Step& s : script)
        for (int i = 0; i < s.ticks; ++i)
        {
            input = {};
            s.set(input);
            camera.Update(1.0f / 30);
            ++ticks;
            auto p = Position();
            float ground = 0;
            field->GetHeight(p[0], p[2], ground);
            ASSERT_GE(p[0], -20.0f) << ticks;
            ASSERT_LE(p[0], width + 20.0f) << ticks;
            ASSERT_GE(p[2], -20.0f) << ticks;
            ASSERT_LE(p[2], depth + 20.0f) << ticks;
            ASSERT_GE(p[1], ground + 2.0f - 1e-3f) << ticks;
            ASSERT_LE(p[1], ground + 300.0f + 1e-3f) << ticks;
            ASSERT_TRUE(std::isfinite(Pitch()));
        }
    ResetEnvironment();
}

}  // namespace
