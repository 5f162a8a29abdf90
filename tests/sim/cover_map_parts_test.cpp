// The reading thread's cover work in slices (cover_map::advance): a wide
// world's cell computed an eighth of its lines at a time, across calls, has
// the bytes of the plain build; a call past its deadline still does one part;
// a cell stored meanwhile by another read is passed over. A read of one
// sector computes only the octants whose lines count in it, and what it
// computed is not computed again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "platform/sys/diag.h"
#include "sim/combat_rules.h"
#include "sim/cover_map.h"
#include "sim/cover_search.h"
#include "support/child_process.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "test_world.h"
#include "util/random.h"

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
    EXPECT_EQ(map.cell_parts_computed() - before, 7) << "the part done before it was dropped is kept";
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

// A search reads one sector of each cell: the battle computes a quarter of a
// missing cell's lines for it, with the bytes the whole cell has there.
TEST(CoverMapParts, ASectorReadComputesOnlyItsOctantsWithTheWholeCellsBytes)
{
    const hbtest::TempWorkDir dir;
    const hbtest::DebugSinkGuard quiet{[](std::string_view) {}};
    const element_table el = make_elements();
    const int n = 192;
    const terrain_grid g = make_grid(crowded(n, 7), el);
    ASSERT_EQ(cover_automatic_method(g), cover_method::sweep);
    cover_map map;
    ASSERT_TRUE(map.allocate(g));
    ASSERT_FALSE(map.load_or_build(g, "sectors", 0));
    // Corner, edge and middle cells, each read sector by sector in a different order.
    const struct
    {
        int x, z;
        std::vector<int> order;
    } cases[] = {{0, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
                 {5, n - 1, {7, 3, 5, 1, 6, 2, 4, 0}},
                 {n / 2, n / 3, {2, 6, 0, 4, 1, 5, 3, 7}}};
    for (const auto& c : cases)
    {
        const int index = c.x * n + c.z;
        const cover_cell whole = cover_cell_reference(g, c.x, c.z);
        int parts = map.sector_parts_computed();
        for (std::size_t k = 0; k < c.order.size(); ++k)
        {
            const int sector = c.order[k];
            const auto bytes = map.sector_bytes(index, sector);
            EXPECT_EQ(bytes[0], whole[static_cast<std::size_t>(2 * sector)])
                << c.x << "," << c.z << " " << sector;
            EXPECT_EQ(bytes[1], whole[static_cast<std::size_t>(2 * sector + 1)])
                << c.x << "," << c.z << " " << sector;
            EXPECT_TRUE(map.sector_ready(index, sector));
            if (k == 0)
            {
                EXPECT_LE(map.sector_parts_computed() - parts, 2) << "a sector needs two octants at most";
                EXPECT_FALSE(map.cell_ready(index)) << "one sector does not store the cell";
            }
        }
        EXPECT_EQ(map.sector_parts_computed() - parts, 8) << "each octant once";
        ASSERT_TRUE(map.cell_ready(index)) << "every sector read: the cell is stored";
        EXPECT_EQ(map.cell(index), whole);
    }
    EXPECT_EQ(map.cells_computed_here(), 0);

    // What a sector read computed, slices and whole reads do not compute again.
    const int a = 60 * n + 70, b = 61 * n + 70;
    map.sector_bytes(a, 4);
    map.sector_bytes(b, 0);
    int parts = map.cell_parts_computed();
    int left = 1;
    for (int k = 0; k < 20 && left > 0; ++k) left = map.advance({a}, kPast);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(map.cell_parts_computed() - parts, 6) << "the two octants read are kept";
    EXPECT_EQ(map.cell(a), cover_cell_reference(g, 60, 70));
    EXPECT_EQ(map.cell(b), cover_cell_reference(g, 61, 70));
    EXPECT_EQ(map.cells_computed_here(), 1);
    EXPECT_FALSE(map.advance_sector(b, 3)) << "stored whole: nothing left";

    // Sliced a part at a time: advance_sector does one of the sector's octants per call.
    const int c = 100 * n + 20;
    const cover_cell whole = cover_cell_reference(g, 100, 20);
    int calls = 0;
    while (map.advance_sector(c, 5) && calls < 10) ++calls;
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(map.sector_ready(c, 5));
    EXPECT_FALSE(map.cell_ready(c));
    EXPECT_EQ(map.sector_bytes(c, 5)[0], whole[10]);
    EXPECT_EQ(map.sector_bytes(c, 5)[1], whole[11]);

    // A narrow world computes its cells whole: a sector read stores the cell.
    const terrain_grid small = make_grid(crowded(40, 9), el);
    cover_map plain;
    ASSERT_TRUE(plain.allocate(small));
    ASSERT_FALSE(plain.load_or_build(small, "small", 0));
    const cover_cell smallWhole = cover_cell_reference(small, 20, 21);
    EXPECT_EQ(plain.sector_bytes(20 * 40 + 21, 3)[0], smallWhole[6]);
    EXPECT_TRUE(plain.cell_ready(20 * 40 + 21));
    EXPECT_EQ(plain.sector_bytes(-1, 3)[0], 0) << "outside the map reads as no cover";
    EXPECT_EQ(plain.sector_bytes(0, 8)[0], 0) << "no ninth sector";
}

// A man halting searches the 2 x 2 cells where he stands in the sector he
// faces: on a map still filling, that costs a quarter of each cell's lines,
// and he picks the cell he would pick with the whole map at hand.
TEST(CoverMapParts, AHaltReadsOnlyTheSectorItFacesAndChoosesAsWithTheWholeMap)
{
    const hbtest::TempWorkDir dir;
    const hbtest::DebugSinkGuard quiet{[](std::string_view) {}};
    const element_table el = make_elements();
    const int n = 192;
    terrain_grid g = make_grid(crowded(n, 11), el);
    ASSERT_EQ(cover_automatic_method(g), cover_method::sweep);
    // `full` has the cells around each start computed whole before its search.
    cover_map full, filling;
    ASSERT_TRUE(full.allocate(g) && filling.allocate(g));
    ASSERT_FALSE(full.load_or_build(g, (dir.Path() / "full").string(), 0));
    ASSERT_FALSE(filling.load_or_build(g, (dir.Path() / "filling").string(), 0));
    cover_search_input in;
    in.grid = &g;
    in.elements = &el;
    in.stance = 1;
    const world_point o = g.origin();
    for (int k = 0; k < 8; ++k)
        for (const int at : {20, 95, 170})
        {
            const float heading = static_cast<float>(k) * 0.785398f;
            const world_point start{o.x + 2.5f * static_cast<float>(at) + 1.0f, 0.0f,
                                    o.z + 2.5f * static_cast<float>(at + k) + 1.0f};
            world_point withWhole = start, withFilling = start;
            std::vector<int> around;
            for (int dx = -2; dx <= 1; ++dx)
                for (int dz = -2; dz <= 1; ++dz) around.push_back((at + dx) * n + at + k + dz);
            full.ensure(around.data(), static_cast<int>(around.size()));
            in.cover = &full;
            HB_Util::srand(7 + k);
            const int a = search_cover_cell(in, withWhole, 2, heading, 0, 0);
            in.cover = &filling;
            HB_Util::srand(7 + k);
            const int parts = filling.sector_parts_computed();
            const int b = search_cover_cell(in, withFilling, 2, heading, 0, 0);
            EXPECT_EQ(a, b) << k << " " << at;
            EXPECT_EQ(withWhole.x, withFilling.x) << k << " " << at;
            EXPECT_EQ(withWhole.z, withFilling.z) << k << " " << at;
            EXPECT_LE(filling.sector_parts_computed() - parts, 4 * 2)
                << "four cells, the two octants of sector " << angle_to_octant(heading) << " each";
        }
    EXPECT_EQ(filling.cells_computed_here(), 0) << "no cell computed whole";
    EXPECT_GT(filling.sector_parts_computed(), 0);
}

// What the idle work forecasts a halt reads is what the search reads: the
// free cells of the smallest square round the man that has any, in the
// sector he faces. Men standing close take the cells next to him.
TEST(CoverMapParts, AHaltsForecastCellsAreTheCellsItsSearchReads)
{
    const hbtest::TempWorkDir dir;
    const hbtest::DebugSinkGuard quiet{[](std::string_view) {}};
    const element_table el = make_elements();
    const int n = 192;
    const struct
    {
        const char* what;
        int taken;  // cells of the square round the man marked taken, from its middle out
    } cases[] = {{"a free square", 0}, {"one cell taken", 1}, {"the 2 x 2 taken", 4}, {"the 3 x 3 taken", 9}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        terrain_grid g = make_grid(crowded(n, 13), el);
        const int x = 100, z = 80;
        // Open ground round him, so that only the taken marks decide.
        for (int dx = -3; dx <= 3; ++dx)
            for (int dz = -3; dz <= 3; ++dz)
                g.cells()[static_cast<std::size_t>(g.cell_index(x + dx, z + dz))] &=
                    static_cast<terrain_cell>(~cell_bits::kElement);
        const std::pair<int, int> order[] = {{0, 0},  {-1, 0}, {0, -1}, {-1, -1}, {1, 0},
                                             {1, -1}, {1, 1},  {0, 1},  {-1, 1}};
        for (int k = 0; k < c.taken; ++k)
            g.cells()[static_cast<std::size_t>(g.cell_index(x + order[k].first, z + order[k].second))] |=
                k % 2 ? cell_bits::kOccupied : cell_bits::kReserved;
        cover_map map;
        ASSERT_TRUE(map.allocate(g));
        ASSERT_FALSE(map.load_or_build(g, (dir.Path() / c.what).string(), 0));
        cover_search_input in;
        in.grid = &g;
        in.elements = &el;
        in.stance = 1;
        const world_point o = g.origin();
        const world_point at{o.x + 2.5f * static_cast<float>(x) + 1.0f, 0.0f,
                             o.z + 2.5f * static_cast<float>(z) + 1.0f};
        const float heading = 2.0f;
        std::vector<int> forecast;
        const int sector = cover_search_reads(in, at, 2, heading, 0, forecast);
        EXPECT_EQ(sector, angle_to_octant(heading));
        ASSERT_FALSE(forecast.empty());
        in.cover = &map;
        world_point p = at;
        HB_Util::srand(3);
        ASSERT_GE(search_cover_cell(in, p, 2, heading, 0, 0), 0);
        std::vector<int> read;
        for (int dx = -4; dx <= 4; ++dx)
            for (int dz = -4; dz <= 4; ++dz)
                if (const int cell = g.cell_index(x + dx, z + dz); map.sector_ready(cell, sector))
                    read.push_back(cell);
        std::sort(forecast.begin(), forecast.end());
        EXPECT_EQ(forecast, read);
        EXPECT_EQ(forecast.size(),
                  c.taken < 4 ? 4u - static_cast<unsigned>(c.taken) : (c.taken < 9 ? 5u : 7u))
            << "the free cells of the smallest square with any";
    }
}

// Cells begun by sector reads keep their octants' sums until stored. The sums
// of cells stored meanwhile by a worker or a whole read are swept out once
// many are kept; a long battle can hold that many cells still unfinished,
// and then the sweep must not walk them all again on every read.
TEST(CoverMapParts, TheSumsOfManyUnfinishedCellsAreNotSweptOnEveryRead)
{
    const hbtest::TempWorkDir dir;
    const hbtest::DebugSinkGuard quiet{[](std::string_view) {}};
    struct SweepFrom
    {
        SweepFrom() { set_cover_partial_sweep_from(64); }
        ~SweepFrom() { set_cover_partial_sweep_from(-1); }
    } sweepFrom;
    const element_table el = make_elements();
    const int n = 192;
    const terrain_grid g = make_grid(crowded(n, 11), el);
    ASSERT_EQ(cover_automatic_method(g), cover_method::sweep);
    cover_map map;
    ASSERT_TRUE(map.allocate(g));
    ASSERT_FALSE(map.load_or_build(g, "unfinished", 0));
    constexpr int kCells = 600;
    std::vector<int> cells;
    for (int k = 0; k < kCells; ++k) cells.push_back((k * 7 % n) * n + (k * 13 + k / n) % n);
    for (int index : cells) map.sector_bytes(index, 2);
    const int parts = map.sector_parts_computed();
    const std::int64_t swept = map.partial_sums_swept();
    EXPECT_GT(swept, 0) << "past 64 kept, the sums were swept";
    EXPECT_LE(swept, 4 * kCells) << "each sweep waits for the map to double";

    // Read again, nothing is computed or swept, and the sums kept give the plain build's bytes.
    for (int index : cells) map.sector_bytes(index, 2);
    EXPECT_EQ(map.sector_parts_computed(), parts);
    EXPECT_EQ(map.partial_sums_swept(), swept);
    for (int k = 0; k < kCells; k += 97)
    {
        const int index = cells[static_cast<std::size_t>(k)];
        const cover_cell whole = cover_cell_reference(g, index / n, index % n);
        EXPECT_EQ(map.sector_bytes(index, 2)[0], whole[4]) << index;
        EXPECT_EQ(map.sector_bytes(index, 2)[1], whole[5]) << index;
        EXPECT_FALSE(map.cell_ready(index));
    }
}

// finish() leaves every cell done even while a worker that stored one has
// not yet counted it (starved between the two): the map is complete and its
// file is written at once.
TEST(CoverMapParts, FinishedMapIsCompleteWhileAWorkerHasNotCountedItsCell)
{
    const hbtest::TempWorkDir dir;
    const hbtest::DebugSinkGuard quiet{[](std::string_view) {}};
    struct restore_guard
    {
        ~restore_guard() { hold_cover_worker_counts(false); }
    } guard;
    const element_table el = make_elements();
    const terrain_grid g = make_grid(crowded(16, 3), el);
    hold_cover_worker_counts(true);
    cover_map map;
    ASSERT_TRUE(map.allocate(g));
    ASSERT_FALSE(map.load_or_build(g, "counted", 1));
    // The worker has stored a cell and waits to count it.
    ASSERT_TRUE(hbtest::WaitFor(
        [&]
        {
            for (int i = 0; i < g.cell_count(); ++i)
                if (map.cell_ready(i)) return true;
            return false;
        },
        std::chrono::seconds(60)));
    map.finish();
    EXPECT_LT(map.cells_done(), g.cell_count()) << "the worker was to be still holding its count";
    EXPECT_TRUE(map.complete());
    EXPECT_TRUE(map.save_when_complete());
    EXPECT_TRUE(std::filesystem::exists("counted.cov"));
    hold_cover_worker_counts(false);
}

// A cell the reading thread began and then dropped from its list goes back to
// the workers, who finish the map with it; one dropped after every worker
// has ended is done at the drop. Either way the map comes whole and its file
// is written.
TEST(CoverMapParts, ACellDroppedFromTheReadersListIsFinishedAndTheFileWritten)
{
    const hbtest::TempWorkDir dir;
    const hbtest::DebugSinkGuard quiet{[](std::string_view) {}};
    struct restore_guard
    {
        ~restore_guard()
        {
            hold_cover_workers(false);
            set_cover_sweep_from_width(-1);
        }
    } guard;
    set_cover_sweep_from_width(0);  // in eighths: a cell begun is carried on across calls
    const element_table el = make_elements();
    const int n = 48;
    const terrain_grid g = make_grid(crowded(n, 11), el);
    cover_map map;
    ASSERT_TRUE(map.allocate(g));
    auto waitFor = [](auto&& done)
    {
        for (int k = 0; k < 120000 && !done(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    };
    // Waits while the workers still finish cells: a busy machine slows them, and
    // only a cell left to nobody stops the count for good.
    auto finishes = [&map](int target)
    {
        return hbtest::WaitWhileProgressing([&] { return map.cells_done() == target; },
                                            [&] { return map.cells_done(); }, std::chrono::seconds(60));
    };
    // The worker holds the first cell; this thread begins one, then drops it for another.
    hold_cover_workers(true);
    ASSERT_FALSE(map.load_or_build(g, "dropped", 1));
    // As while a battle waits for them, the workers share the cores with other work.
    map.set_workers_urgent(true);
    ASSERT_TRUE(waitFor([&] { return map.cell_in_hand(0); }));
    const int dropped = 5, last = n * n - 1;
    EXPECT_EQ(map.advance({dropped}, kPast), 1);
    EXPECT_EQ(map.advance({last}, kPast), 1);
    EXPECT_EQ(map.cell_begun(), last);
    EXPECT_FALSE(map.cell_ready(dropped));
    hold_cover_workers(false);
    // The worker finishes every cell but the one this thread still holds, and ends.
    ASSERT_TRUE(finishes(n * n - 1)) << "a dropped cell was left to nobody";
    EXPECT_TRUE(map.cell_ready(dropped));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Dropped now, it is nobody's but this thread's.
    EXPECT_EQ(map.advance({}, kPast), 0);
    EXPECT_TRUE(map.complete());
    EXPECT_TRUE(map.save_when_complete());
    EXPECT_TRUE(std::filesystem::exists("dropped.cov"));
    EXPECT_EQ(map.cell(dropped), cover_cell_reference(g, dropped / n, dropped % n));
    EXPECT_EQ(map.cell(last), cover_cell_reference(g, last / n, last % n));
}

// The cell the reading thread began and dropped goes on the workers' list of
// cells read soon, before the ones in index order: its parts are done, and a
// read is likely to come back to it.
TEST(CoverMapParts, ACellDroppedFromTheReadersListIsAskedForSoon)
{
    const hbtest::TempWorkDir dir;
    const hbtest::DebugSinkGuard quiet{[](std::string_view) {}};
    struct restore_guard
    {
        ~restore_guard()
        {
            hold_cover_workers(false);
            set_cover_sweep_from_width(-1);
        }
    } guard;
    set_cover_sweep_from_width(0);
    const element_table el = make_elements();
    const int n = 48;
    const terrain_grid g = make_grid(crowded(n, 12), el);
    cover_map map;
    ASSERT_TRUE(map.allocate(g));
    hold_cover_workers(true);
    ASSERT_FALSE(map.load_or_build(g, "soon", 1));
    ASSERT_TRUE(hbtest::WaitFor([&] { return map.cell_in_hand(0); }, std::chrono::seconds(60)));
    EXPECT_TRUE(map.cells_asked_soon(8).empty());
    // Idle work's lists, which leave the workers' order alone.
    const int dropped = 700, next = 900;
    EXPECT_EQ(map.advance({dropped}, kPast, false), 1);
    EXPECT_EQ(map.cell_begun(), dropped);
    EXPECT_TRUE(map.cells_asked_soon(8).empty());
    EXPECT_EQ(map.advance({next}, kPast, false), 1);
    EXPECT_EQ(map.cell_begun(), next);
    EXPECT_EQ(map.cells_asked_soon(8), std::vector<int>{dropped});
}
