#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "battle_fixture.h"
#include "demodata/headless_battle.h"
#include "sai/sector_map.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_world.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "sim/path_grid.h"
#include "sim/terrain_grid.h"
#include "sim/test_world.h"
#include "util/grid_bounds.h"

namespace
{

// A hand-made terrain grid of 72 x 72 cells at the origin, open ground but
// for one building-floor cell (element 3 of the test elements) at (10, 12).
class PlaceOnTerrainTest : public BattleTest
{
protected:
    void SetUp() override
    {
        BattleTest::SetUp();
        GridBoundsSource source;
        source.landPatchesX = source.landPatchesZ = 1;
        source.logicCellsX = source.logicCellsZ = 72;
        TerrainGridBounds.Init(source);
        test_world world(72, 72);
        world.set(10, 12, 3);
        elements = make_elements();
        previous = exchange_battle_terrain_grid(std::make_unique<terrain_grid>(make_grid(world, elements)));
    }
    void TearDown() override
    {
        exchange_battle_terrain_grid(std::move(previous));
        TerrainGridBounds = boundsBefore;
        BattleTest::TearDown();
    }

    static constexpr float kFloorX = 10 * 2.5f + 1.0f, kFloorZ = 12 * 2.5f + 2.0f;
    element_table elements;
    std::unique_ptr<terrain_grid> previous;
    const TerrainGridBoundsClass boundsBefore = TerrainGridBounds;
};

TEST_F(PlaceOnTerrainTest, FloorCellsLiftThePointAndNothingElseDoes)
{
    // No world is loaded: there is no height field, so the point keeps its own height.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        float x, z;
        float y;
    } cases[] = {
        {"a building floor", kFloorX, kFloorZ, 2.36f},  {"the floor cell's low corner", 25.0f, 30.0f, 2.36f},
        {"the next cell across", 27.5f, kFloorZ, 2.0f}, {"open ground", 100.0f, 100.0f, 2.0f},
        {"before the grid", -0.5f, kFloorZ, 2.0f},      {"past the grid", 72 * 2.5f, kFloorZ, 2.0f},
        {"far away", 3.0e38f, -3.0e38f, 2.0f},          {"not a number", nan, kFloorZ, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        world_point p{c.x, 2.0f, c.z};
        PlaceOnTerrain(p);
        EXPECT_FLOAT_EQ(p.y, c.y);
        world_point ground{c.x, 2.0f, c.z};
        PlaceOnGround(ground);
        EXPECT_EQ(ground.y, 2.0f);
    }
}

TEST_F(PlaceOnTerrainTest, TeamsDeployedOnAFloorStandOnIt)
{
    // Without a world the running point keeps its height from team to team: open ground first.
    const int outside = current_scenario->new_team();
    const int onFloor = current_scenario->new_team();
    ASSERT_GE(onFloor, 0);
    ASSERT_GE(outside, 0);
    team_slots[static_cast<std::size_t>(onFloor)]->deploy_point = world_point{kFloorX, 0.0f, kFloorZ};
    team_slots[static_cast<std::size_t>(outside)]->deploy_point = world_point{100.0f, 0.0f, 100.0f};
    current_scenario->place_teams_at_start();
    EXPECT_FLOAT_EQ(team_slots[static_cast<std::size_t>(onFloor)]->destination.y, 0.36f);
    EXPECT_EQ(team_slots[static_cast<std::size_t>(outside)]->destination.y, 0.0f);
}

// A soldier's destination is set on the terrain: on a building floor it lies
// on the floor, not on the ground under it.
TEST_F(PlaceOnTerrainTest, ADestinationOnAFloorLiesOnTheFloor)
{
    const int slot = current_scenario->new_soldier(1000, false);
    ASSERT_GE(slot, 0);
    soldier& man = *soldier_slots[static_cast<std::size_t>(slot)];
    man.set_grid_position({kFloorX, 0.0f, kFloorZ}, 0);
    EXPECT_FLOAT_EQ(man.destination.y, 0.36f);
    man.set_destination({100.0f, 0.0f, 100.0f}, 0);
    EXPECT_EQ(man.destination.y, 0.0f);
    man.set_destination({kFloorX, 0.0f, kFloorZ}, 0);
    EXPECT_FLOAT_EQ(man.destination.y, 0.36f);
    EXPECT_EQ(man.position.y, 0.0f) << "the man walks there; his model stays";
}

// On the demo world: the ground comes from its height field, and a cell made
// a building floor (element 3 of the demo elements) stands 0.36 above it.
TEST(PlaceOnTerrainDemo, GroundHeightAndBuildingFloors)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "battle", 5);
    ASSERT_TRUE(battle.ok());
    terrain_grid* grid = battle_terrain_to_update();
    ASSERT_NE(grid, nullptr);
    ASSERT_GT(grid->width(), 21);
    ASSERT_GT(grid->depth(), 21);
    auto centre = [](int x, int z)
    {
        return world_point{TerrainGridBounds.originX + (static_cast<float>(x) + 0.5f) * 2.5f, -50.0f,
                           TerrainGridBounds.originZ + (static_cast<float>(z) + 0.5f) * 2.5f};
    };
    bool hills = false;
    for (int x = 0; x < grid->width(); x += 5)
    {
        for (int z = 0; z < grid->depth(); z += 5)
        {
            const world_point c = centre(x, z);
            const float ground = battle_ground_height(c.x, c.z);
            hills = hills || std::fabs(ground) > 0.5f;
            world_point g = c, t = c;
            PlaceOnGround(g);
            PlaceOnTerrain(t);
            const bool floor = grid->element_of(grid->cell(x, z)).flags & element_row::kFlagBuildingFloor;
            ASSERT_EQ(g.y, ground) << x << ", " << z;
            ASSERT_FLOAT_EQ(t.y, floor ? ground + 0.36f : ground) << x << ", " << z;
        }
    }
    EXPECT_TRUE(hills) << "a flat demo ground would not show where the height comes from";

    terrain_cell& cell = grid->cells()[static_cast<std::size_t>(grid->cell_index(20, 20))];
    const terrain_cell kept = cell;
    hbtest::OnExit restore{[&] { cell = kept; }};
    cell = static_cast<terrain_cell>((cell & ~cell_bits::kElement) | 3);
    world_point onFloor = centre(20, 20), beside = centre(21, 20);
    PlaceOnTerrain(onFloor);
    PlaceOnTerrain(beside);
    EXPECT_FLOAT_EQ(onFloor.y, battle_ground_height(onFloor.x, onFloor.z) + 0.36f);
    EXPECT_EQ(beside.y, battle_ground_height(beside.x, beside.z));
    EXPECT_FLOAT_EQ(battle_terrain_height(onFloor.x, onFloor.z), onFloor.y);

    // The computer opponent's map reads the same heights.
    EXPECT_FLOAT_EQ(SAI::CMap::GroundHeight(onFloor.x, onFloor.z), onFloor.y);
    EXPECT_EQ(SAI::CMap::GroundHeight(beside.x, beside.z), beside.y);
}

// A route that ends on a building floor runs onto the floor: its end point,
// the destination and the last control point stand 0.36 above the ground.
TEST(PlaceOnTerrainDemo, RoutesEndOnTheFloor)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "battle", 5);
    ASSERT_TRUE(battle.ok());
    terrain_grid* grid = battle_terrain_to_update();
    ASSERT_NE(grid, nullptr);
    soldier* man = nullptr;
    for (soldier* s = current_scenario->first_soldier; s && !man; s = s->list_next[6])
        if (s->kind == SOLDIER_MAN && s->crew_role == 0 && s->is_fit()) man = s;
    ASSERT_NE(man, nullptr);
    int x = 0, z = 0;
    grid->cell_of(man->position, x, z);
    // A free cell three over (his team stands in a row beside him); the floor is as open as the ground.
    path_grid* paths = battle_path_grid();
    ASSERT_NE(paths, nullptr);
    paths->routed.kind = SOLDIER_MAN;
    paths->routed.stance = man->stance;
    bool found = false;
    for (const auto& [dx, dz] : {std::pair{0, 3}, std::pair{0, -3}, std::pair{3, 3}, std::pair{-3, -3}})
        if (!found && paths->step_cost(x + dx, z + dz) >= 0)
        {
            x += dx;
            z += dz;
            found = true;
        }
    ASSERT_TRUE(found);
    terrain_cell& cell = grid->cells()[static_cast<std::size_t>(grid->cell_index(x, z))];
    const terrain_cell kept = cell;
    hbtest::OnExit restore{[&] { cell = kept; }};
    cell = static_cast<terrain_cell>((cell & ~cell_bits::kElement) | 3);
    const world_point target{TerrainGridBounds.originX + (static_cast<float>(x) + 0.5f) * 2.5f, 0.0f,
                             TerrainGridBounds.originZ + (static_cast<float>(z) + 0.5f) * 2.5f};
    const float floor = battle_ground_height(target.x, target.z) + 0.36f;
    ASSERT_TRUE(man->plan_route(man->position, target));
    EXPECT_FLOAT_EQ(man->destination.y, floor);
    EXPECT_FLOAT_EQ(man->route.end_point.y, floor);
    ASSERT_FALSE(man->route.control_points.empty());
    EXPECT_FLOAT_EQ(man->route.control_points.back().y, floor);
    EXPECT_FLOAT_EQ(man->route.control_points[1].y,
                    battle_ground_height(man->route.control_points[1].x, man->route.control_points[1].z))
        << "cells off the floor keep the ground height";
}

}  // namespace
