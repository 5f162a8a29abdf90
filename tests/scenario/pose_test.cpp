// Models lying on sloping ground: prone men, guns and vehicles take the
// pitch and roll of the land under them; standing men and building floors
// stay level.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "demodata/headless_battle.h"
#include "env/world/clump_wrapper.h"
#include "env/world/height_field.h"
#include "env/world/land_system.h"
#include "env/world/world_environment.h"
#include "env/world/world_file.h"
#include "platform/kit/frame.h"
#include "platform/kit/model.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_world.h"
#include "scenario/pose_tilt.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/terrain_grid.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "util/grid_bounds.h"

namespace
{
constexpr float kPi = 3.14159265358979f;
const float kHalfSlope = std::atan(0.5f);

TEST(GroundTilt, FollowsTheGroundAheadAndToTheSide)
{
    auto rampUpX = [](float x, float) { return 0.5f * x; };  // rises toward +x
    auto valley = [](float x, float) { return std::fabs(x); };
    auto flat = [](float, float) { return 3.0f; };
    const struct
    {
        const char* what;
        ground_height_query ground;
        float heading;
        bool wholeUnit;
        float pitch, roll;
    } cases[] = {
        // Forward is (sin h, 0, -cos h): heading pi/2 faces +x, uphill; the side then runs along z.
        {"a vehicle facing uphill lifts its front", rampUpX, kPi / 2, true, -kHalfSlope, 0.0f},
        {"a vehicle facing downhill dips its front", rampUpX, 3 * kPi / 2, true, kHalfSlope, 0.0f},
        // Heading 0: the side (cos h, 0, sin h) is +x, uphill, so the right side rises.
        {"a vehicle across the slope rolls", rampUpX, 0.0f, true, 0.0f, -kHalfSlope},
        {"a prone man on the ramp", rampUpX, kPi / 2, false, -kHalfSlope, 0.0f},
        // In a valley a vehicle rests on both slopes; a man lies from his own point up one.
        {"a vehicle across a valley floor stays level", valley, kPi / 2, true, 0.0f, 0.0f},
        {"a man at the valley floor looks up its side", valley, kPi / 2, false, -kPi / 4, 0.0f},
        {"flat ground", flat, 1.0f, true, 0.0f, 0.0f},
        {"no ground", nullptr, 1.0f, true, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const model_tilt t = ground_tilt({0.0f, 7.0f, 0.0f}, c.heading, c.wholeUnit, c.ground);
        EXPECT_NEAR(t.pitch, c.pitch, 1e-5f);
        EXPECT_NEAR(t.roll, c.roll, 1e-5f);
    }
}

// The demo battle on a land that rises toward +x by half a unit per unit.
class PoseOnASlope : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(battle.ok());
        const WorldObjects objects = GetWorldObjects();
        ASSERT_TRUE(objects.land && objects.land->heightField);
        auto ramp = std::make_unique<HeightField>();
        std::vector<float> heights;
        constexpr int kSamples = 81;
        for (int z = 0; z < kSamples; ++z)
            for (int x = 0; x < kSamples; ++x)
                heights.push_back(0.5f * HeightField::kSpacing * static_cast<float>(x));
        ASSERT_TRUE(ramp->Assign(kSamples, kSamples, std::move(heights)));
        land = objects.land;
        kept = std::exchange(land->heightField, std::move(ramp));
    }
    void TearDown() override
    {
        if (land && kept) land->heightField = std::move(kept);
    }
    static soldier* First(int kind, bool withModel)
    {
        for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
            if (s->kind == kind && s->crew_role == 0 && (!withModel || s->current_wrapper())) return s;
        return nullptr;
    }

    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle{dir.Path() / "battle", 5};
    LandSystemClass* land = nullptr;
    std::unique_ptr<HeightField> kept;
};

TEST_F(PoseOnASlope, ProneMenGunsAndVehiclesLieAlongTheLand)
{
    const world_point at{TerrainGridBounds.originX + 100.0f, 0.0f, TerrainGridBounds.originZ + 100.0f};
    soldier* man = First(SOLDIER_MAN, false);
    ASSERT_NE(man, nullptr);
    man->stance = 2;
    man->set_pose(at, kPi / 2);
    EXPECT_EQ(man->model_pitch, 0.0f) << "a standing man stays upright";
    EXPECT_EQ(man->model_roll, 0.0f);
    man->stance = 0;
    man->set_pose(at, kPi / 2);
    EXPECT_NEAR(man->model_pitch, -kHalfSlope, 1e-4f);
    EXPECT_NEAR(man->model_roll, 0.0f, 1e-4f);
    // Changing stance where he lies tilts or straightens him at once.
    ASSERT_TRUE(man->anim.set_stance(*man, 1));
    EXPECT_EQ(man->model_pitch, 0.0f);
    man->set_pose(at, 0.0f);
    ASSERT_TRUE(man->anim.set_stance(*man, 0));
    EXPECT_NEAR(man->model_pitch, 0.0f, 1e-4f);
    EXPECT_NEAR(man->model_roll, -kHalfSlope, 1e-4f);
    man->set_pose(at, kPi / 2);

    soldier* tank = First(SOLDIER_VEHICLE, true);
    ASSERT_NE(tank, nullptr) << "the demo battle's vehicle has a model";
    tank->set_pose(at, 0.0f);
    EXPECT_NEAR(tank->model_pitch, 0.0f, 1e-4f);
    EXPECT_NEAR(tank->model_roll, -kHalfSlope, 1e-4f);

    // The drawn model's up axis is the ground's normal, whichever way it faces.
    const float n = std::sqrt(1.25f);
    for (float h : {0.0f, kPi / 2, 2.5f})
    {
        SCOPED_TRACE(h);
        tank->set_pose(at, h);
        tank->advance_models(0.0f);
        ClumpWrapperClass* w = tank->current_wrapper();
        ASSERT_NE(w, nullptr);
        kit::Frame* f = w->GetClump()->GetFrame();
        ASSERT_NE(f, nullptr);
        const kit::V3 up = kit::FrameGetLTM(f).up;
        const float len = std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
        ASSERT_GT(len, 0.0f);
        EXPECT_NEAR(up.x / len, -0.5f / n, 0.03f);
        EXPECT_NEAR(up.y / len, 1.0f / n, 0.03f);
        EXPECT_NEAR(up.z / len, 0.0f, 0.03f);
    }

    // A building's floor is level: nothing lying on it tilts.
    terrain_grid* grid = battle_terrain_to_update();
    ASSERT_NE(grid, nullptr);
    int cx = 0, cz = 0;
    grid->cell_of(at, cx, cz);
    terrain_cell& cell = grid->cells()[static_cast<std::size_t>(grid->cell_index(cx, cz))];
    const terrain_cell before = cell;
    hbtest::OnExit restore{[&] { cell = before; }};
    cell = static_cast<terrain_cell>((cell & ~cell_bits::kElement) | 3);
    ASSERT_TRUE(battle_on_building_floor(at));
    tank->set_pose(at, 0.0f);
    man->set_pose(at, kPi / 2);
    EXPECT_EQ(tank->model_pitch, 0.0f);
    EXPECT_EQ(tank->model_roll, 0.0f);
    EXPECT_EQ(man->model_pitch, 0.0f);
}

}  // namespace
