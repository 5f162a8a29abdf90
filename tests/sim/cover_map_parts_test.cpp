// The reading thread's cover work in slices (cover_map::advance): a wide
// world's cell computed an eighth of its lines at a time, across calls, has
// the bytes of the plain build; a call past its deadline still does one part;
// a cell stored meanwhile by another read is passed over.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "platform/sys/diag.h"
#include "sim/cover_map.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "test_world.h"

namespace
{
// Rolling ground with walls, houses and brush on one cell in eight: crowded
// enough that the map sweeps its cells (in eight parts) from 184 cells wide.
test_world crowded(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    test_world w(n, n);
    w.o = {-40.0f, 0.0f, 25.0f};
    w.height = [o = w.o](float x, float z)
    { return 12.0f + 5.0f * std::sin((x - o.x) * 0.07f) + 3.0f * std::cos((z - o.z) * 0.11f); };
    static constexpr std::uint8_t kTypes[] = {1, 2, 4, 4, 5, 17};
    for (int x = 0; x < n; ++x)
        for (int z = 0; z < n; ++z)
            if (rng() % 8 == 0) w.set(x, z, kTypes[rng() % 6]);
    return w;
}

const auto kPast = std::chrono::steady_clock::time_point::min();
}  // namespace

TEST(CoverMapParts, CellsComputedAPartAtATimeHaveThePlainBuildsBytes)
{
    const hbtest::TempWorkDir dir;
    const hbtest::DebugSinkGuard quiet{[](std::string_view) {}};
    const element_table el = make_elements();
    const int n = 192;
    const terrain_grid g = make_grid(crowded(n, 3), el);
    ASSERT_EQ(cover_automatic_method(g), cover_method::sweep);
    cover_map map;
    ASSERT_TRUE(map.allocate(g));
    ASSERT_FALSE(map.load_or_build(g, "parts", 0));
    // A corner, an edge and the middle: each octant of a different length.
    const std::vector<int> cells = {0, 5 * n + (n - 1), (n / 2) * n + n / 3};
    // Past the deadline each call does exactly one part: eight per cell.
    int calls = 0;
    int left = static_cast<int>(cells.size());
    for (; left > 0 && calls < 100; ++calls)
    {
        const int now = map.advance(cells, kPast);
        EXPECT_LE(now, left);
        left = now;
        if (calls == 3)
        {
            EXPECT_FALSE(map.cell_ready(cells[0])) << "half a cell is not stored";
        }
    }
    EXPECT_EQ(left, 0);
    EXPECT_EQ(calls, 24);
    EXPECT_EQ(map.cell_parts_computed(), 24);
    EXPECT_EQ(map.cells_computed_ahead(), 3);
    for (const int c : cells)
    {
        ASSERT_TRUE(map.cell_ready(c));
        EXPECT_EQ(map.cell(c), cover_cell_reference(g, c / n, c % n)) << c;
    }
    EXPECT_EQ(map.cells_computed_here(), 0) << "the reads found every cell done";
    EXPECT_EQ(map.advance(cells, kPast), 0);
    EXPECT_EQ(map.cell_parts_computed(), 24) << "nothing left to do";
}

TEST(CoverMapParts, ACellStoredMeanwhileIsPassedOverAndTheRestCarriedOn)
{
    const hbtest::TempWorkDir dir;
    const hbtest::DebugSinkGuard quiet{[](std::string_view) {}};
    const element_table el = make_elements();
    const int n = 192;
    const terrain_grid g = make_grid(crowded(n, 5), el);
    cover_map map;
    ASSERT_TRUE(map.allocate(g));
    ASSERT_FALSE(map.load_or_build(g, "parts", 0));
    const std::vector<int> cells = {40 * n + 40, 41 * n + 40};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(map.advance(cells, kPast), 2);
    // The battle reads the half-done cell: computed whole there, as ever.
    const cover_cell read = map.cell(cells[0]);
    EXPECT_EQ(map.cells_computed_here(), 1);
    EXPECT_EQ(map.advance(cells, kPast), 1) << "the stored cell is passed over, the next one begun";
    // A list without the cell begun drops it; a later list with it starts it again.
    EXPECT_EQ(map.advance({cells[0]}, kPast), 0) << "nothing missing, nothing dropped";
    EXPECT_EQ(map.advance({90 * n + 90}, kPast), 1);
    const int before = map.cell_parts_computed();
    int left = 1;
    for (int k = 0; k < 20 && left > 0; ++k) left = map.advance(cells, kPast);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(map.cell_parts_computed() - before, 8) << "the second cell from its first part";
    EXPECT_EQ(read, cover_cell_reference(g, 40, 40));
    EXPECT_EQ(map.cell(cells[1]), cover_cell_reference(g, 41, 40));
    // With time to spare one call does them all.
    const std::vector<int> more = {10 * n + 10, 10 * n + 11};
    EXPECT_EQ(map.advance(more, std::chrono::steady_clock::now() + std::chrono::minutes(5)), 0);
    EXPECT_EQ(map.cell(more[1]), cover_cell_reference(g, 10, 11));
}

// The reading thread takes up the cells no worker holds, so that it and the
// workers never compute one cell side by side; a cell a starved worker holds
// it takes last, all the same, rather than wait for it.
TEST(CoverMapParts, TheReaderTakesTheCellsNoWorkerHoldsFirst)
{
    const hbtest::TempWorkDir dir;
    const hbtest::DebugSinkGuard quiet{[](std::string_view) {}};
    struct hold_guard
    {
        ~hold_guard() { hold_cover_workers(false); }
    } guard;
    const element_table el = make_elements();
    const int n = 192;
    const terrain_grid g = make_grid(crowded(n, 7), el);
    hold_cover_workers(true);
    cover_map map;
    ASSERT_TRUE(map.allocate(g));
    ASSERT_FALSE(map.load_or_build(g, "parts", 1));
    // The worker claims the first cell in index order and holds it.
    for (int k = 0; k < 60000 && !map.cell_in_hand(0); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(map.cell_in_hand(0));
    const std::vector<int> cells = {0, 60 * n + 70};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(map.advance(cells, kPast), k < 7 ? 2 : 1) << k;
    EXPECT_TRUE(map.cell_ready(cells[1])) << "the free cell first";
    EXPECT_FALSE(map.cell_ready(cells[0]));
    EXPECT_TRUE(map.cell_in_hand(cells[0]));
    int left = 1;
    for (int k = 0; k < 8 && left > 0; ++k) left = map.advance(cells, kPast);
    EXPECT_EQ(left, 0) << "the held cell is not waited for";
    EXPECT_EQ(map.cell_parts_computed(), 16);
    EXPECT_EQ(map.cell(cells[0]), cover_cell_reference(g, 0, 0));
    EXPECT_EQ(map.cell(cells[1]), cover_cell_reference(g, 60, 70));
    EXPECT_EQ(map.cells_computed_here(), 0);
}
