#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "sim/block_map.h"
#include "sim/distances.h"
#include "sim/terrain_grid.h"
#include "support/test_env.h"
#include "test_world.h"

namespace
{
int density(const terrain_grid& g, int x, int z)
{
    return static_cast<int>((g.cell(x, z) >> 12) & 3);
}
world_point at_cell(int x, int z)
{
    return {x * 2.5f + 1.25f, 0.0f, z * 2.5f + 1.25f};
}
}  // namespace

TEST(TerrainGrid, CellWordsFromHeightsElementsAndBorder)
{
    const element_table el = make_elements();
    test_world world(16, 16);
    world.height = [](float, float) { return 3.3f; };
    world.set(5, 5, 5);
    world.set(9, 9, 0x80 | 4);  // blocked brush
    const terrain_grid g = make_grid(world, el);
    EXPECT_EQ(g.cell(5, 5), 0x001A0005u);
    EXPECT_EQ(g.cell(9, 9) & 0xFFu, 0x84u);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(g.cell(0, i) & 0xF00u, 0xF00u);
        EXPECT_EQ(g.cell(15, i) & 0xF00u, 0xF00u);
        EXPECT_EQ(g.cell(i, 0) & 0xF00u, 0xF00u);
        EXPECT_EQ(g.cell(i, 15) & 0xF00u, 0xF00u);
    }
    EXPECT_EQ(g.row_table()[3], 48);
}

TEST(TerrainGrid, HeightsAreSampledAtTheCellCentre)
{
    const element_table el = make_elements();
    test_world world(8, 8);
    world.o = {100.0f, 0.0f, 200.0f};
    world.height = [](float x, float) { return (x - 100.0f) / 2.5f; };  // height = cell coordinate
    const terrain_grid g = make_grid(world, el);
    // Centre of cell x is x + 0.5 cells: 8 * (x + 0.5) eighths.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(g.cell(x, 3) >> 16, static_cast<unsigned>(8 * x + 4)) << x;
}

TEST(TerrainGrid, ImpassableNeighbourSetsTheClassBits)
{
    const element_table el = make_elements();
    test_world world(16, 16);
    world.set(6, 6, 6);  // water: no class may enter
    const terrain_grid g = make_grid(world, el);
    EXPECT_EQ(g.cell(5, 5) & 0xF00u, 0xF00u);
    EXPECT_EQ(g.cell(6, 6) & 0xF00u, 0u) << "the cell itself is not tested";
    EXPECT_EQ(g.cell(8, 8) & 0xF00u, 0u);
}

TEST(TerrainGrid, RefusesWorldsThatAreNotSquareOrOutOfRange)
{
    const element_table el = make_elements();
    struct Case
    {
        int w, h;
        bool ok;
    } cases[] = {{16, 16, true}, {16, 20, false}, {0, 0, false},
                 {4, 4, false},  {8, 8, true},    {5000, 5000, false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(grid_size_error(c.w, c.h).empty(), c.ok) << c.w << "x" << c.h;
    }
    test_world world(16, 20);
    terrain_grid g;
    EXPECT_EQ(g.set_dimensions(world), 0);
    EXPECT_FALSE(g.build_cells(world, &el));
    EXPECT_NE(grid_size_error(16, 20).find("square"), std::string::npos);
}

TEST(TerrainGrid, SmokeMarksAndSaturates)
{
    const element_table el = make_elements();
    test_world world(16, 16);
    terrain_grid g = make_grid(world, el);
    g.add_smoke(at_cell(8, 8), 2);
    EXPECT_EQ(density(g, 8, 8), 2);
    EXPECT_EQ(density(g, 7, 7), 1);
    EXPECT_EQ(density(g, 7, 8), 1);
    EXPECT_EQ(density(g, 9, 8), 0) << "half-open square";
    g.add_smoke(at_cell(8, 8), 2);
    g.add_smoke(at_cell(8, 8), 2);
    EXPECT_EQ(density(g, 8, 8), 3);
    EXPECT_EQ(density(g, 7, 7), 3);
    // Clearing with the radius in units clears a wider square.
    g.clear_smoke(at_cell(8, 8), 2);
    EXPECT_EQ(density(g, 8, 8), 0);
    EXPECT_EQ(density(g, 6, 6), 0);
    // Radius 10 units: r = 4 over x and z 4-11, and a core of r / 3 = 1 over 7-8.
    terrain_grid wide = make_grid(world, el);
    wide.add_smoke(at_cell(8, 8), 10);
    const struct
    {
        int x, z, d;
    } cells[] = {{8, 8, 2}, {7, 7, 2},   {7, 8, 2}, {9, 9, 1},  {6, 8, 1},
                 {4, 4, 1}, {11, 11, 1}, {3, 8, 0}, {12, 8, 0}, {8, 12, 0}};
    for (const auto& c : cells) EXPECT_EQ(density(wide, c.x, c.z), c.d) << c.x << "," << c.z;
    // Off the map: clamped to the border, no write outside.
    g.add_smoke({-1000.0f, 0.0f, 1.0e9f}, 10);
    EXPECT_EQ(density(g, 0, 14), 2);
    EXPECT_EQ(density(g, 0, 15), 0) << "the upper bounds are exclusive";
}

TEST(TerrainGrid, MarkBlockedUsesTheRadiusInUnits)
{
    const element_table el = make_elements();
    test_world world(16, 16);
    terrain_grid g = make_grid(world, el);
    g.mark_blocked(at_cell(8, 8), 5.9f, true);  // trunc 5 * 10 / 25 = 2 cells
    EXPECT_TRUE(g.cell(6, 6) & cell_bits::kBlocked);
    EXPECT_TRUE(g.cell(9, 9) & cell_bits::kBlocked);
    EXPECT_FALSE(g.cell(10, 10) & cell_bits::kBlocked);
    g.mark_blocked(at_cell(8, 8), 5.9f, false);
    EXPECT_FALSE(g.cell(8, 8) & cell_bits::kBlocked);
    // 12.9 units: trunc 12 * 10 / 25 = 4 cells, over 4-11.
    g.mark_blocked(at_cell(8, 8), 12.9f, true);
    EXPECT_TRUE(g.cell(4, 4) & cell_bits::kBlocked);
    EXPECT_TRUE(g.cell(11, 11) & cell_bits::kBlocked);
    EXPECT_FALSE(g.cell(3, 8) & cell_bits::kBlocked);
    EXPECT_FALSE(g.cell(12, 8) & cell_bits::kBlocked);
}

TEST(TerrainGrid, FootprintsStayInsideTheGrid)
{
    const element_table el = make_elements();
    test_world world(16, 16);
    terrain_grid g = make_grid(world, el);
    struct Case
    {
        world_point p;
        int size, mode, dir, count;
    } cases[] = {
        {at_cell(8, 8), 3, 0, 0, 9},    {at_cell(0, 0), 4, 0, 0, 16},   {at_cell(15, 15), 5, 0, 0, 25},
        {at_cell(8, 8), 4, 1, 0, 16},   {at_cell(8, 8), 4, 1, 2, 16},   {at_cell(0, 15), 6, 1, 1, 36},
        {at_cell(15, 0), 6, 1, 3, 36},  {at_cell(15, 15), 6, 1, 5, 36}, {at_cell(0, 0), 6, 1, 7, 36},
        {at_cell(8, 8), 40, 0, 0, 256}, {at_cell(8, 8), 3, 1, 9, 9},    {at_cell(8, 8), 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        const int n = g.footprint_cells(c.p, c.size, c.mode, c.dir);
        EXPECT_EQ(n, c.count) << c.size << " " << c.mode << " " << c.dir;
        std::vector<int> seen;
        for (int i = 0; i < n; ++i)
        {
            const int cell = g.footprint()[static_cast<std::size_t>(i)];
            EXPECT_GE(cell, 0);
            EXPECT_LT(cell, 256);
            seen.push_back(cell);
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "no cell twice";
    }
    // The square around the clamped centre: size 3 at the corner starts at cell 0.
    g.footprint_cells(at_cell(0, 0), 3, 0, 0);
    EXPECT_EQ(g.footprint()[0], 0);
    EXPECT_EQ(g.footprint()[8], 2 * 16 + 2);
    // Mode 1 facing 0 or 4: 2s rows (x) of s / 2 cells (z); facing 2 or 6 the other way.
    ASSERT_EQ(g.footprint_cells(at_cell(8, 8), 4, 1, 4), 16);
    EXPECT_EQ(g.footprint()[0], 4 * 16 + 7);
    EXPECT_EQ(g.footprint()[1], 4 * 16 + 8);
    EXPECT_EQ(g.footprint()[15], 11 * 16 + 8);
    ASSERT_EQ(g.footprint_cells(at_cell(8, 8), 4, 1, 6), 16);
    EXPECT_EQ(g.footprint()[0], 7 * 16 + 4);
    EXPECT_EQ(g.footprint()[15], 8 * 16 + 11);
}

TEST(BlockMap, WeightedOwnerAndEvaluation)
{
    const element_table el = make_elements();
    test_world world(16, 16);
    terrain_grid g = make_grid(world, el);
    path_grid paths;
    ASSERT_TRUE(paths.build(g));
    block_map blocks;
    blocks.build(g);
    std::vector<block_unit> units(8);
    auto man = [&](int slot, int side, int cellX, int cellZ)
    {
        units[static_cast<std::size_t>(slot)] = {side, 0, 1, false, false, false, 0, 3};
        paths.occupy_cell(cellX * 16 + cellZ, {slot, 0, false, 0, 2});
    };
    // Block 0: a rifleman of side 0 and a tank of side 1.
    man(0, 0, 0, 0);
    units[1] = {1, 2, 1, false, true, false, 0, 0};
    paths.occupy_cell(2 * 16 + 2, {1, 2, false, 0, 2});
    EXPECT_EQ(blocks.weighted_owner(0, paths, units), 1);
    EXPECT_EQ(blocks.evaluate_owner(0, paths, units), 1);
    EXPECT_EQ(blocks.at(0).owner, 1);
    // Block 1 (x 0-3, z 4-7): one of each side, side met first wins.
    man(2, 1, 0, 4);
    man(3, 0, 1, 5);
    EXPECT_EQ(blocks.weighted_owner(1, paths, units), 1);
    // Block 5 (x 4-7, z 4-7): three of side 0 against two of side 1.
    man(4, 1, 4, 4);
    man(5, 0, 4, 5);
    man(6, 0, 5, 5);
    man(7, 0, 6, 6);
    units.push_back({1, 0, 1, false, false, false, 0, 3});
    paths.occupy_cell(7 * 16 + 7, {8, 0, false, 0, 2});
    EXPECT_EQ(blocks.weighted_owner(5, paths, units), 0);
    // An empty block keeps its stored owner, read as signed.
    EXPECT_EQ(blocks.evaluate_owner(15, paths, units), -1);
}

// A gun or vehicle weighs 8 men; on equal weights the side met first holds the
// block, and with no side at half the weight it is contested (254 when stored).
TEST(BlockMap, AVehicleWeighsEightMenAndThreeSidesContest)
{
    const element_table el = make_elements();
    test_world world(16, 16);
    terrain_grid g = make_grid(world, el);
    path_grid paths;
    ASSERT_TRUE(paths.build(g));
    block_map blocks;
    blocks.build(g);
    std::vector<block_unit> units;
    std::vector<int> order;
    auto put = [&](int side, int kind, int x, int z)
    {
        const int slot = static_cast<int>(units.size());
        units.push_back({side, kind, 1, false, kind != 0, false, (x / 4) * 4 + z / 4, 0});
        paths.occupy_cell(x * 16 + z, {slot, kind, false, 0, 2});
        order.push_back(slot);
    };
    // Block 10 (x 8-11, z 8-11): a tank of side 1 met first, then seven men of side 0.
    put(1, 2, 8, 8);
    for (int i = 0; i < 7; ++i) put(0, 0, 9 + i / 4, 8 + i % 4);
    EXPECT_EQ(blocks.weighted_owner(10, paths, units), 1);
    EXPECT_EQ(blocks.evaluate_owner(10, paths, units), 1);
    put(0, 0, 10, 11);  // 8 against 8: the side met first
    EXPECT_EQ(blocks.weighted_owner(10, paths, units), 1);
    put(0, 0, 11, 8);  // 9 against 8
    EXPECT_EQ(blocks.weighted_owner(10, paths, units), 0);
    // Block 15 (x 12-15, z 12-15), held by side 0: one man each of sides 0, 1 and 2.
    blocks.at(15).owner = 0;
    order.clear();
    put(0, 0, 12, 12);
    put(1, 0, 13, 13);
    put(2, 0, 14, 14);
    EXPECT_EQ(blocks.weighted_owner(15, paths, units), -2);
    blocks.refresh_owners(order, units, paths);
    EXPECT_EQ(blocks.at(15).owner, 254);
    EXPECT_EQ(blocks.evaluate_owner(15, paths, units), -2);
}

TEST(BlockMap, RefreshListHoldsEveryBlockOfAFullBattle)
{
    const element_table el = make_elements();
    test_world world(80, 80);
    terrain_grid g = make_grid(world, el);
    path_grid paths;
    ASSERT_TRUE(paths.build(g));
    block_map blocks;
    blocks.build(g);
    ASSERT_EQ(blocks.count(), 400);
    // 200 blocks held by side 0, each with a lone side-1 man in it: all must be re-weighed.
    std::vector<block_unit> units;
    std::vector<int> order;
    for (int b = 0; b < 200; ++b)
    {
        blocks.at(b).owner = 0;
        const int bx = b / 20, bz = b % 20;
        const int slot = static_cast<int>(units.size());
        units.push_back({1, 0, 1, false, false, false, b, 0});
        paths.occupy_cell((bx * 4) * 80 + bz * 4, {slot, 0, false, 0, 2});
        order.push_back(slot);
    }
    blocks.refresh_owners(order, units, paths);
    for (int b = 0; b < 200; ++b) EXPECT_EQ(blocks.at(b).owner, 1) << b;
}

TEST(BlockMap, DangerRaisesAndDecays)
{
    const element_table el = make_elements();
    test_world world(16, 16);
    terrain_grid g = make_grid(world, el);
    block_map blocks;
    blocks.build(g);
    const block_unit rifleman{0, 0, 4, false, false, false, 5, 3};
    ASSERT_TRUE(blocks.raise_danger_for_casualty(&rifleman));
    EXPECT_EQ(blocks.at(5).floor[0], 50);
    EXPECT_EQ(blocks.at(5).danger[0], 100);
    EXPECT_FALSE(blocks.raise_danger_for_casualty(nullptr));
    const block_unit crewman{0, 0, 4, false, false, true, 5, 3};
    EXPECT_FALSE(blocks.raise_danger_for_casualty(&crewman));
    blocks.decay_danger(1000000);  // the first call after build acts at once
    EXPECT_EQ(blocks.at(5).danger[0], 90);
    blocks.decay_danger(1000000 + 89999);
    EXPECT_EQ(blocks.at(5).danger[0], 90);
    blocks.decay_danger(1000000 + 90000);
    EXPECT_EQ(blocks.at(5).danger[0], 81);
    // A new battle starts its own timer: acts at once again.
    blocks.build(g);
    ASSERT_TRUE(blocks.raise_danger_for_casualty(&rifleman));
    blocks.decay_danger(1000000 + 90001);
    EXPECT_EQ(blocks.at(5).danger[0], 90);

    const block_unit tank{1, 2, 1, false, true, false, 3, 0};
    ASSERT_TRUE(blocks.raise_danger_for_vehicle_loss(&tank));
    EXPECT_EQ(blocks.at(3).floor[1], 200);
    EXPECT_EQ(blocks.at(3).danger[1], 400);
    // Further losses raise the floor toward its cap of 500.
    const int floors[] = {360, 488, 500}, dangers[] = {640, 784, 871};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(blocks.raise_danger_for_vehicle_loss(&tank));
        EXPECT_EQ(blocks.at(3).floor[1], floors[i]) << i;
        EXPECT_EQ(blocks.at(3).danger[1], dangers[i]) << i;
    }
    // Rank 5 and above counts double; a gun or vehicle is not a casualty.
    const block_unit rank4{1, 0, 4, false, false, false, 9, 4}, rank5{1, 0, 4, false, false, false, 10, 5};
    ASSERT_TRUE(blocks.raise_danger_for_casualty(&rank4));
    ASSERT_TRUE(blocks.raise_danger_for_casualty(&rank5));
    EXPECT_EQ(blocks.at(9).floor[1], 50);
    EXPECT_EQ(blocks.at(9).danger[1], 100);
    EXPECT_EQ(blocks.at(10).floor[1], 100);
    EXPECT_EQ(blocks.at(10).danger[1], 200);
    EXPECT_FALSE(blocks.raise_danger_for_casualty(&tank));
    // The floor of a casualty is capped at 500, the danger at 1000.
    for (int i = 0; i < 20; ++i) blocks.raise_danger_for_casualty(&rank5);
    EXPECT_EQ(blocks.at(10).floor[1], 500);
    EXPECT_EQ(blocks.at(10).danger[1], 993);
}

TEST(BlockMap, BlastRadiusReach)
{
    const element_table el = make_elements();
    test_world world(32, 32);
    terrain_grid g = make_grid(world, el);
    block_map blocks;
    blocks.build(g);
    ASSERT_TRUE(blocks.raise_danger_by_blast(g, at_cell(17, 17), 100, 4));
    for (int b = 0; b < blocks.count(); ++b) EXPECT_EQ(blocks.at(b).danger[2], b == 4 * 8 + 4 ? 100 : 0) << b;
    blocks.build(g);
    // Radius 15: rb 2, per 100 / 16 = 6; centre raised by 18, ring 1 by 12, ring 2 by 6.
    ASSERT_TRUE(blocks.raise_danger_by_blast(g, at_cell(17, 17), 100, 15));
    EXPECT_EQ(blocks.at(4 * 8 + 4).danger[0], 18);
    EXPECT_EQ(blocks.at(5 * 8 + 5).danger[0], 12);
    EXPECT_EQ(blocks.at(6 * 8 + 2).danger[0], 6);
    EXPECT_EQ(blocks.at(7 * 8 + 4).danger[0], 0);
    // Radius 5 already reaches a block further: rb 1, per 100 / 6 = 16.
    blocks.build(g);
    ASSERT_TRUE(blocks.raise_danger_by_blast(g, at_cell(17, 17), 100, 5));
    EXPECT_EQ(blocks.at(4 * 8 + 4).danger[3], 32);
    EXPECT_EQ(blocks.at(3 * 8 + 5).danger[3], 16);
    EXPECT_EQ(blocks.at(2 * 8 + 4).danger[3], 0);
    // Off the map: clamped into the last block.
    EXPECT_TRUE(blocks.raise_danger_by_blast(g, {1.0e6f, 0, 1.0e6f}, 50, 0));
    EXPECT_EQ(blocks.at(63).danger[0], 50);
}

TEST(BlockMap, EdgeCellsOfAWorldNotDivisibleByFour)
{
    const element_table el = make_elements();
    test_world world(18, 18);
    terrain_grid g = make_grid(world, el);
    block_map blocks;
    blocks.build(g);
    ASSERT_EQ(blocks.count(), 16);
    EXPECT_EQ(blocks.block_of_cell(17 * 18 + 17), 15);
    EXPECT_EQ(blocks.block_of_cell(17 * 18 + 0), 12);
    EXPECT_EQ(blocks.block_of_cell(-5), 0);
    EXPECT_EQ(blocks.block_of_cell(1 << 30), 0) << "past the grid";
}

TEST(Distances, ChebyshevMeasures)
{
    EXPECT_FLOAT_EQ(chebyshev_distance({0, 0, 0}, {0.7f, 5, 0.9f}), 0.7f);
    EXPECT_EQ(chebyshev_distance_int({0, 0, 0}, {0.7f, 5, 0.9f}), 0);
    EXPECT_FLOAT_EQ(chebyshev_distance({0, 0, 0}, {1.5f, 0, -3.7f}), 3.0f);
    EXPECT_EQ(chebyshev_distance_int({10, 0, 0}, {-3.5f, 0, 2}), 13);
    EXPECT_EQ(chebyshev_distance_int({0, 0, 0}, {1e20f, 0, 0}), 2147483647);
    EXPECT_EQ(block_distance(1, 2, 4, -3), 5);
}

TEST(TerrainGrid, ElementTableFromAHandWrittenFile)
{
    const hbtest::TempWorkDir dir;
    struct tables
    {
        tables() { create_data_base_tables(); }
        ~tables() { free_data_base_tables(); }
    } guard;
    // Rows: open, wall, opaque house wall, floor, trench (type 4 here), flammable brush, and two with
    // wild move values.
    auto row =
        [](const std::string& name, int height, int cost, bool opaque, int move, int flag30, int flag45)
    {
        std::string line = name;
        for (int c = 1; c <= 51; ++c)
        {
            int v = 0;
            if (c == 2) v = height;
            if (c >= 11 && c <= 14) v = cost;
            if (c == 15) v = opaque;
            if (c >= 20 && c <= 27) v = move;
            if (c == 30) v = flag30;
            if (c == 45) v = flag45;
            line += "\t" + std::to_string(v);
        }
        return line + "\n";
    };
    dir.Write("data/base/3d_elements.txt",
              "0\nheader\nheader\nheader\n" + row("open", 0, 0, false, 100, 0, 0) +
                  row("wall", 40, 0, true, 0, 0, 0) + row("house", 80, 0, true, 0, 0, 0) +
                  row("floor", 0, 0, false, 100, 0, 0) + row("trench", -8, 0, false, 80, 0, 0) +
                  row("brush", 24, 100, false, 60, 0, 1) + row("wild low", 0, 0, false, INT32_MIN, 0, 0) +
                  row("wild high", 0, 0, false, INT32_MAX, 0, 0));
    ASSERT_TRUE(load_element_table());
    ASSERT_EQ(elements_data_base->count, 8);
    const element_lookup e = make_element_lookup(elements_data_base.get());
    EXPECT_EQ(e[1].height, 40);
    EXPECT_EQ(e[1].flags & 1, 1);
    EXPECT_EQ(e[5].sight_cost[2], 100);
    EXPECT_EQ(e[5].passable[4], 60);
    EXPECT_EQ(e[5].flags & element_row::kFlagFlammable, element_row::kFlagFlammable);
    EXPECT_EQ(e[4].height, -8);
    EXPECT_EQ(e[100].height, 0) << "types past the table read as zero rows";
    // Move values far outside any percentage are held where a step's cost (100 minus it) cannot overflow.
    EXPECT_EQ(e[6].stance_move[0], -10000);
    EXPECT_EQ(e[6].passable[4], -10000);
    EXPECT_EQ(e[7].stance_move[2], 10000);
    EXPECT_EQ(e[7].passable[0], 10000);
}
