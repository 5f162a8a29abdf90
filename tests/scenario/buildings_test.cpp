// Destructible houses: parts and facings from tagged model frames, damage
// stages from the files beside the model, marks and rubble on the terrain
// grid, the cut-aways for the camera and the nearest building of a hit.
#include "scenario/buildings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "battle_fixture.h"
#include "demodata/demo_models.h"
#include "demodata/demo_scenery.h"
#include "env/world/clump_wrapper.h"
#include "platform/kit/model.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/soldier.h"
#include "sim/line_of_sight.h"
#include "sim/test_world.h"
#include "support/guards.h"
#include "util/archive.h"

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;

// Building ids of the logic cells of the test world, by x * 16 + z.
std::vector<std::uint8_t> ids(16 * 16, 0);
// A free function over a file-level table, so that its address can be given to the terrain without
// a fixture object. Nothing checks the index: x and z must stay within 0 to 15, and cell (3, 2)
// reads entry 50.
std::uint8_t IdAt(int x, int z)
{
    return ids[static_cast<std::size_t>(x * 16 + z)];
}

class Buildings : public BattleTest
{
protected:
    void SetUp() override
    {
        BattleTest::SetUp();
        // The building table is global, so anything left in it goes first. The first house of a
        // test then gets index 0, the id that the floor around (8, 8) carries.
        free_buildings();
        // Zero makes building 0 the owner of the cells around (8, 8) without a write of its own.
        // Cells that are no floor read 0 as well, so an id means something only together with the
        // floor element.
        std::fill(ids.begin(), ids.end(), 0);
        // The thresholds are global and are put back in TearDown. With one value in all 15
        // entries, the limit in these tests is 40 times the size factor, whichever entry is looked
        // up.
        thresholds_ = building_damage_thresholds;
        building_damage_thresholds.fill(40);
        // Floor cells of building 0 around cell (8, 8) and of building 1 around (3, 3).
        for (int x = 7; x <= 9; ++x)
            for (int z = 7; z <= 9; ++z) world_.set(x, z, 3);
        for (int x = 2; x <= 4; ++x)
            for (int z = 2; z <= 4; ++z)
            {
                world_.set(x, z, 3);
                ids[static_cast<std::size_t>(x * 16 + z)] = 1;
            }
        // Built only after the last cell is set. The terrain keeps the address of grid_, so a test
        // that assigns a new grid to the member reaches the building code without registering it
        // again.
        grid_ = make_grid(world_, elements_);
        terrain_.grid = &grid_;
        terrain_.building_id = &IdAt;
        previous_ = set_building_terrain(&terrain_);
    }
    void TearDown() override
    {
        // The registered terrain points into this fixture object, so the previous one must be back
        // before the object is destroyed.
        set_building_terrain(previous_);
        free_buildings();
        building_damage_thresholds = thresholds_;
        BattleTest::TearDown();
    }
    // Writes "models\Buildings\<name>.dff" and stage files 1..stages.
    void WriteHouse(const std::string& name, int stages)
    {
        // A failed ASSERT here leaves only this helper, not the calling test. Stage n is the same
        // house scaled by 1 + 0.1 n, so "housed2.dff" is 1.2 times the size.
        const auto folder = dir.Path() / "models" / "Buildings";
        ASSERT_TRUE(demodata::WriteClump(folder / (name + ".dff"), demodata::MakeTaggedHouse(1.0f)));
        for (int n = 1; n <= stages; ++n)
            ASSERT_TRUE(demodata::WriteClump(folder / (name + "d" + std::to_string(n) + ".dff"),
                                             demodata::MakeTaggedHouse(1.0f + 0.1f * static_cast<float>(n))));
    }
    // A building of the table at the point, its own model loaded from the file.
    building& AddHouse(const std::string& name, world_point at, float heading = 0.0f)
    {
        // The order matters: the facings are built on the heading, and the stages are counted from
        // files named after model_name. WriteHouse must therefore run before AddHouse.
        auto b = std::make_unique<building>();
        auto* model = new ClumpWrapperClass();
        b->model_name = "models\\Buildings\\" + name + ".dff";
        EXPECT_TRUE(model->Load(b->model_name, -1));
        b->own_model(model);
        b->position = at;
        b->heading = heading;
        b->set_part_facings();
        b->count_damage_stages();
        // Taken before the move, which hands over the pointer but leaves the building at its
        // address. The reference holds as long as the table accepts the building and keeps it.
        building& ref = *b;
        EXPECT_TRUE(add_building(std::move(b)));
        return ref;
    }
    terrain_cell Cell(int x, int z) const { return grid_.cell(x, z); }

    test_world world_{16, 16};
    element_table elements_ = make_elements();
    terrain_grid grid_;
    building_terrain terrain_;
    const building_terrain* previous_ = nullptr;
    std::array<std::int32_t, 15> thresholds_{};
};

// The tens digit of a tag matches the side: 3 (tens 0) gives a half turn, 12 three quarters, 27
// none and 31 a quarter, each added to the heading. Tag 45 and the untagged part get a plain 0
// without the heading.
TEST_F(Buildings, PartsSizeAndFacingsComeFromTheFrameTags)
{
    WriteHouse("house", 0);
    const float h = 0.3f;
    building& b = AddHouse("house", {21.0f, 0.0f, 21.0f}, h);
    ASSERT_EQ(b.part_count, 6);
    const std::int32_t tags[] = {3, 12, 27, 31, 45, -1};
    const float facings[] = {h + kPi, h + 3 * kPi / 2, h, h + kPi / 2, 0.0f, 0.0f};
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.parts[i].tag, tags[i]);
        EXPECT_EQ(b.parts[i].value, tags[i]);
        EXPECT_NEAR(b.parts[i].facing, facings[i], 1e-5f);
        EXPECT_NE(b.parts[i].part, nullptr);
    }
    EXPECT_EQ(b.size_factor, 4);  // the last tagged part, 45 / 10
    EXPECT_GT(b.radius, 5.0f);
    EXPECT_EQ(b.stage_count, 0);
    EXPECT_FALSE(b.has_damage_stages);

    // A facing past a full turn comes back once.
    b.heading = 5.0f;
    // Changing the heading alone leaves the stored facings as they were, so they are computed
    // again. 5.0 + 3.1416 is 8.1416, and one full turn less gives 1.8584.
    b.set_part_facings();
    EXPECT_NEAR(b.parts[0].facing, 5.0f + kPi - 2 * kPi, 1e-5f);
}

TEST_F(Buildings, DamageSwitchesStagesUntilTheLastTurnsToRubble)
{
    WriteHouse("house", 2);
    building& b = AddHouse("house", {21.0f, 0.0f, 21.0f});
    ASSERT_EQ(b.stage_count, 2);
    ASSERT_TRUE(b.has_damage_stages);
    // Replaces the 4 read from the model, which brings the limit down to 40 x 2 = 80. The
    // comparison is strict: a total of 80 stays at stage 0, and one more point switches.
    b.size_factor = 2;
    const world_point hit{21.0f, 1.0f, 21.0f};

    damage_building_at(hit, 80.0f, 0);  // 80 is not above 40 x 2
    EXPECT_EQ(b.current_stage, 0);
    EXPECT_EQ(b.accumulated_damage, 80);
    damage_building_at(hit, 1.0f, 0);
    EXPECT_EQ(b.current_stage, 1);
    EXPECT_STREQ(b.model->GetName(), "models\\Buildings\\housed1.dff");
    EXPECT_NE(b.model->GetClump(), nullptr);
    EXPECT_EQ(b.size_factor, 4);  // the stage model's parts again
    // The first of two stages changes the model only; the floor keeps element 3 until the last
    // stage is reached.
    EXPECT_EQ(Cell(8, 8) & cell_bits::kElement, 3u);

    b.size_factor = 0;  // nothing tagged: any damage switches
    damage_building_at(hit, 0.5f, 0);
    EXPECT_EQ(b.current_stage, 2);
    EXPECT_STREQ(b.model->GetName(), "models\\Buildings\\housed2.dff");
    // The last stage: building 0's floor is rubble, building 1's is not.
    EXPECT_EQ(Cell(8, 8) & cell_bits::kElement, 55u);
    EXPECT_EQ(Cell(7, 9) & cell_bits::kElement, 55u);
    EXPECT_EQ(Cell(3, 3) & cell_bits::kElement, 3u);

    b.size_factor = 0;
    damage_building_at(hit, 500.0f, 0);  // a third hit has nothing left to switch
    EXPECT_EQ(b.current_stage, 2);
    EXPECT_FALSE(b.switch_damage_stage(1));
}

TEST_F(Buildings, RubbleBlocksTheSightLinesOverIt)
{
    // Rubble here is a wall-high heap, so the lines across the floor must change.
    elements_.count = 56;
    // Element 55 becomes a copy of element 1, and the count of 56 makes that index valid. The grid
    // has to be made again, since the one from SetUp was built with the old elements.
    elements_.rows[55] = elements_.rows[1];
    grid_ = make_grid(world_, elements_);
    WriteHouse("house", 1);
    building& b = AddHouse("house", {21.0f, 0.0f, 21.0f});
    const world_point from{5 * 2.5f + 1.25f, 1.5f, 8 * 2.5f + 1.25f},
        to{12 * 2.5f + 1.25f, 1.5f, 8 * 2.5f + 1.25f};
    // The first query leaves a clear answer for the pair 0, 1. The second asks for the same pair
    // and points, so it can differ only if the switch to rubble makes the memo drop what it
    // remembered.
    sight_pair_memo memo(2);
    ASSERT_TRUE(memo.clear(grid_, 0, 1, from, to));
    ASSERT_TRUE(b.switch_damage_stage(1));  // the last stage
    ASSERT_EQ(Cell(8, 8) & cell_bits::kElement, 55u);
    EXPECT_FALSE(memo.clear(grid_, 0, 1, from, to));
}

TEST_F(Buildings, StageFilesStopAtNine)
{
    WriteHouse("tall", 10);
    building& b = AddHouse("tall", {21.0f, 0.0f, 21.0f});
    EXPECT_EQ(b.stage_count, 9);
    // One call can jump several stages, here from 0 to 9. The tenth file exists but is not
    // counted, so one more step is refused.
    ASSERT_TRUE(b.switch_damage_stage(9));
    EXPECT_STREQ(b.model->GetName(), "models\\Buildings\\talld9.dff");
    EXPECT_FALSE(b.switch_damage_stage(1));
}

TEST_F(Buildings, MarksSetTheBlockedBitOfTheBuildingsOwnCells)
{
    WriteHouse("house", 2);
    building& b = AddHouse("house", {21.0f, 0.0f, 21.0f});
    // Zero damage still delivers the mark value 7. The marks cover the floor cells whose id is
    // this building's index, so an unowned floor or a bare cell stays unblocked.
    damage_building_at({21.0f, 0.0f, 21.0f}, 0.0f, 7);
    EXPECT_EQ(b.marked_value, 7);
    EXPECT_TRUE(Cell(8, 8) & cell_bits::kBlocked);
    EXPECT_TRUE(Cell(9, 7) & cell_bits::kBlocked);
    EXPECT_FALSE(Cell(10, 8) & cell_bits::kBlocked);  // not a floor
    EXPECT_FALSE(Cell(3, 3) & cell_bits::kBlocked);   // another building's floor

    // A size factor of 2 refuses the mark. It is then set to 1 so that the second refusal comes
    // from the last stage. Neither refused call overwrites the stored 7.
    b.size_factor = 2;
    EXPECT_EQ(b.mark_cells(9), -1);
    b.size_factor = 1;
    b.current_stage = b.stage_count;
    EXPECT_EQ(b.mark_cells(9), -1);
    EXPECT_EQ(b.marked_value, 7);
}

// Walls and roof have separate pitch limits. The facing wall is cut away at 0.2 and 0.5 but stands
// from 0.619252 on; the untagged last part is cut away at 0.5 and above but not at 0.2.
TEST_F(Buildings, CutAwaysFollowTheCameraPitchAndYaw)
{
    WriteHouse("house", 0);
    building& b = AddHouse("house", {21.0f, 0.0f, 21.0f}, 0.3f);
    b.near = true;
    struct Case
    {
        float pitch;
        bool wallHidden, roofHidden;
    } cases[] = {{0.5f, true, true}, {0.2f, true, false}, {0.7f, false, true}, {0.619252f, false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pitch);
        apply_building_cutaways(0.3f, c.pitch);  // looking the way the wall of tag 27 faces
        for (int i = 0; i < 6; ++i)
        {
            const bool hidden = (i == 2 && c.wallHidden) || (i == 5 && c.roofHidden);
            EXPECT_EQ(b.parts[i].visible, !hidden) << i;
            // A hidden part loses the collision flag along with the render flag, so it no longer
            // takes part in collision tests either. The conditional binds last: a visible part
            // must carry both flags.
            EXPECT_EQ(b.parts[i].part->flags, hidden ? 0u : kit::kAtomicRender | kit::kAtomicCollisionTest)
                << i;
        }
    }
    // No separate restore is needed: the next call shows the parts of a building that is no longer
    // near.
    b.near = false;
    apply_building_cutaways(0.3f, 0.5f);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(b.parts[i].visible);
}

TEST_F(Buildings, OnlyUnitsTheLocalPlayerSeesInsideMakeABuildingNear)
{
    WriteHouse("house", 0);
    building& b = AddHouse("house", {21.0f, 0.0f, 21.0f});
    const int slot = current_scenario->new_soldier(1000, false);
    soldier& s = *soldier_slots[static_cast<std::size_t>(slot)];
    s.position = {22.0f, 0.0f, 21.0f};
    s.side = 1;  // not the local side without a roster
    s.building_index = 0;
    mark_near_buildings();
    EXPECT_FALSE(b.near);
    s.side = 0;
    ASSERT_NE(SAI::current_player_manager, nullptr);
    SAI::current_player_manager->CreateDefaultPlayers();
    // The player manager outlives the test, so the roster is cleared on any way out, a failed
    // assertion included.
    hbtest::OnExit clear([] { SAI::current_player_manager->ClearPlayers(); });
    SAI::current_player_manager->SetPlayerSide(0, 0);
    mark_near_buildings();
    EXPECT_TRUE(b.near);
    s.building_index = -1;
    // The near flag is worked out afresh on each call, so it falls as soon as no visible unit is
    // inside.
    mark_near_buildings();
    EXPECT_FALSE(b.near);
}

// A man on a floor cell stands on the building's floor; off it he forgets the building.
TEST_F(Buildings, AManOnAFloorCellStandsOnTheFloorHeight)
{
    WriteHouse("house", 0);
    building& b = AddHouse("house", {21.0f, 0.0f, 21.0f});
    b.floor_height = 3.5f;
    // Soldiers read the battle's own grid, not the registered building terrain, so the test floor
    // is swapped in there as well. The guard puts the old grid back at the end.
    std::unique_ptr<terrain_grid> previous =
        exchange_battle_terrain_grid(std::make_unique<terrain_grid>(make_grid(world_, elements_)));
    hbtest::OnExit restore{[&] { exchange_battle_terrain_grid(std::move(previous)); }};
    soldier& s = *soldier_slots[static_cast<std::size_t>(current_scenario->new_soldier(1000, false))];
    world_point on{21.0f, 0.0f, 21.0f};
    s.surface_height(on);
    EXPECT_EQ(s.building_index, 0);
    EXPECT_FLOAT_EQ(on.y, 3.5f);
    // This is cell (2, 14). Its id entry is 0 too, but it holds no floor element, so the man's
    // building index goes back to -1.
    world_point off{5.0f, 7.0f, 35.0f};
    s.surface_height(off);
    EXPECT_EQ(s.building_index, -1);
}

// The point at x = 22 is 2 away from both houses and the lower index wins. At 23.5 the distances
// are 3.5 and 0.5, so the second is hit.
TEST_F(Buildings, TheNearestContainingBuildingIsHitAndTheEarlierOfEqualOnes)
{
    WriteHouse("house", 0);
    AddHouse("house", {20.0f, 0.0f, 20.0f});
    AddHouse("house", {24.0f, 0.0f, 20.0f});
    AddHouse("house", {60.0f, 0.0f, 60.0f});
    EXPECT_EQ(find_nearest_building({22.0f, 0.0f, 20.0f}), 0);  // equal distances
    EXPECT_EQ(find_nearest_building({23.5f, 0.0f, 20.0f}), 1);
    EXPECT_EQ(find_nearest_building({61.0f, 0.0f, 60.0f}), 2);
    EXPECT_EQ(find_nearest_building({40.0f, 0.0f, 40.0f}), -1);
    get_building(2)->radius = 4.0f;
    EXPECT_EQ(find_nearest_building({64.0f, 0.0f, 60.0f}), 2);  // on the radius is inside
    EXPECT_EQ(find_nearest_building({64.5f, 0.0f, 60.0f}), -1);
    damage_building_at({40.0f, 0.0f, 40.0f}, 1000.0f, 3);  // no building there: nothing
    // The point lies inside building 0, so it is the NaN itself that must be ignored; it must not
    // reach the integer total.
    damage_building_at({22.0f, 0.0f, 20.0f}, NAN, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(get_building(i)->accumulated_damage, 0);

    // The table keeps 50.
    for (int i = 3; i < building_table_type::kMaxBuildings; ++i) add_building(std::make_unique<building>());
    EXPECT_FALSE(add_building(std::make_unique<building>()));
    EXPECT_EQ(building_table.count, building_table_type::kMaxBuildings);
}

TEST_F(Buildings, DamageEntersTheStateHash)
{
    WriteHouse("house", 1);
    building& b = AddHouse("house", {21.0f, 0.0f, 21.0f});
    auto hash = []
    {
        HB_Util::StateHash h;
        feed_buildings(h);
        return h.Value();
    };
    // Every field the hash takes: damage, stage, stage count, size and the marked value.
    std::int32_t* fields[] = {&b.accumulated_damage, &b.current_stage, &b.stage_count, &b.size_factor,
                              &b.marked_value};
    for (std::int32_t* field : fields)
    {
        // The hash is taken again for each field, because earlier changes are not undone. Each
        // comparison therefore differs by one field only.
        const std::uint64_t before = hash();
        *field += 5;
        EXPECT_NE(hash(), before);
    }
}
}  // namespace
