// The cover map filled in on demand and by workers behind the battle: the
// same bytes whoever computes a cell and in whatever order, reads that race
// with the workers, the workers' order, and release while they run.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numeric>
#include <random>
#include <sstream>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "cover_fixture.h"
#include "platform/sys/diag.h"
#include "sim/cover_map.h"
#include "support/child_process.h"
#include "support/sanitizers.h"
#include "support/test_env.h"
#include "test_world.h"

namespace
{
struct quiet_debug
{
    sys::DebugSink saved = sys::SetDebugSink([](std::string_view) {});
    ~quiet_debug() { sys::SetDebugSink(saved); }
};

// Rolling hills with houses, walls, brush and trenches.
test_world hills(int n, unsigned seed, int density)
{
    std::mt19937 rng(seed);
    test_world w(n, n);
    w.o = {-40.0f, 0.0f, 25.0f};
    w.height = [o = w.o](float x, float z)
    { return 12.0f + 5.0f * std::sin((x - o.x) * 0.07f) + 3.0f * std::cos((z - o.z) * 0.11f); };
    static constexpr std::uint8_t kTypes[] = {1, 2, 4, 4, 5, 17};
    for (int x = 0; x < n; ++x)
        for (int z = 0; z < n; ++z)
            if (static_cast<int>(rng() % 100) < density) w.set(x, z, kTypes[rng() % 6]);
    return w;
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lets held workers go at the end of a test, even one that failed on the way.
struct held_workers_released_at_exit
{
    ~held_workers_released_at_exit() { hold_cover_workers(false); }
};

// Waits, bounded by progress: true once `done` holds; false when the map
// stopped getting on for 60 s.
template <class Done>
bool wait_for(const cover_map& map, Done done)
{
    int last = -1;
    auto since = std::chrono::steady_clock::now();
    while (!done())
    {
        if (map.cells_done() != last)
        {
            last = map.cells_done();
            since = std::chrono::steady_clock::now();
        }
        if (std::chrono::steady_clock::now() - since > std::chrono::seconds(60)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A hills world with its one-thread build, made once per program.
const computed_world& hills_built(int n, unsigned seed, int density)
{
    const std::string key =
        "hills " + std::to_string(n) + " " + std::to_string(seed) + " " + std::to_string(density);
    return built_once<computed_world>(
        key,
        [&]
        {
            computed_world w{make_grid(hills(n, seed, density), make_elements()), {}};
            w.cells = build_cover_cells(w.grid, 1);
            return w;
        });
}

struct worker_count_guard
{
    ~worker_count_guard() { set_cover_worker_count(-1); }
};
}  // namespace

// Full build on one thread, full build on several, and on demand in random
// cell order while workers fill in the rest: the same cells and the same file.
TEST(CoverMapThreads, ThreeWaysGiveTheSameBytes)
{
#if HB_THREAD_SANITIZER
    GTEST_SKIP()
        << "far too slow under the thread sanitizer; ReadsRaceWithTheWorkers covers the threads there";
#endif
    const hbtest::TempWorkDir dir;
    quiet_debug quiet;
    struct Case
    {
        int n, density;
    } cases[] = {{72, 8}, {144, 25}};
#if HB_ADDRESS_SANITIZER
    constexpr int kWidest = 72;  // the wider one takes minutes under the sanitizers
#else
    constexpr int kWidest = 144;
#endif
    const int many = std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
    for (const Case& c : cases)
    {
        if (c.n > kWidest) continue;
        SCOPED_TRACE(c.n);
        const computed_world& built = hills_built(c.n, static_cast<unsigned>(c.n), c.density);
        const terrain_grid& g = built.grid;
        const std::vector<cover_cell>& one = built.cells;
        EXPECT_EQ(build_cover_cells(g, many), one);

        cover_map map;
        ASSERT_TRUE(map.allocate(g));
        ASSERT_FALSE(map.load_or_build(g, "hills", 3));
        std::vector<int> order(static_cast<std::size_t>(g.cell_count()));
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(c.n)));
        int computedHere = 0;
        for (int i : order)
        {
            computedHere += map.cell_ready(i) ? 0 : 1;
            ASSERT_EQ(map.cell(i), one[static_cast<std::size_t>(i)]) << "cell " << i;
        }
        EXPECT_GT(computedHere, 0) << "the reading thread computed some cells itself";
        EXPECT_LT(computedHere, g.cell_count()) << "and the workers the others";
        ASSERT_TRUE(wait_for(map, [&] { return map.complete(); }));
        ASSERT_TRUE(map.save_when_complete());
        EXPECT_EQ(read_file(dir.Path() / "hills.cov"), cover_map::file_bytes(g, one));
        const std::vector<cover_block> blocks = build_cover_blocks(g, one);
        for (int b = 0; b < map.block_count(); ++b)
            ASSERT_EQ(map.block(b), blocks[static_cast<std::size_t>(b)]) << "block " << b;
    }
}

// Small enough for the thread sanitizer: reads of cells and blocks race with
// four workers, and the map is released while they run.
TEST(CoverMapThreads, ReadsRaceWithTheWorkers)
{
    const hbtest::TempWorkDir dir;
    quiet_debug quiet;
    const computed_world& built = hills_built(28, 5, 12);
    const terrain_grid& g = built.grid;
    const std::vector<cover_cell>& full = built.cells;
    const std::vector<cover_block> blocks = build_cover_blocks(g, full);
    std::mt19937 rng(3);
    for (int round = 0; round < 4; ++round)
    {
        cover_map map;
        ASSERT_TRUE(map.allocate(g));
        ASSERT_FALSE(map.load_or_build(g, "race", 4));
        const int reads = round == 3 ? g.cell_count() : 40;
        for (int k = 0; k < reads; ++k)
        {
            const int i = static_cast<int>(rng() % static_cast<unsigned>(g.cell_count()));
            ASSERT_EQ(map.cell(i), full[static_cast<std::size_t>(i)]) << i;
            const int b = static_cast<int>(rng() % static_cast<unsigned>(map.block_count()));
            ASSERT_EQ(map.block(b), blocks[static_cast<std::size_t>(b)]) << b;
            map.prefer(static_cast<int>(rng() % 28), static_cast<int>(rng() % 28), 2);
        }
        if (round == 3)
        {
            EXPECT_EQ(map.cells(), full);
            ASSERT_TRUE(map.save_when_complete());
        }
        // Rounds 0-2 end here, workers still running: release stops and joins them.
    }
    EXPECT_EQ(read_file(dir.Path() / "race.cov"), cover_map::file_bytes(g, full));
}

// The workers take the cells asked for first, the newest request first; the
// rest come in index order.
TEST(CoverMapThreads, PreferredCellsComeFirst)
{
    const hbtest::TempWorkDir dir;
    quiet_debug quiet;
    const element_table el = make_elements();
    const terrain_grid g = make_grid(hills(48, 7, 10), el);
    cover_map map;
    ASSERT_TRUE(map.allocate(g));
    ASSERT_FALSE(map.load_or_build(g, "order", 1));
    // The far corner comes last in index order.
    map.prefer(44, 44, 3);
    auto corner = [&]
    {
        for (int x = 41; x < 48; ++x)
            for (int z = 41; z < 48; ++z)
                if (!map.cell_ready(x * 48 + z)) return false;
        return true;
    };
    ASSERT_TRUE(wait_for(map, corner));
    EXPECT_LT(map.cells_done(), g.cell_count() / 2) << "the corner came before most of the map";
    map.release();
}

// Cells asked for soon come before the other requests, the first asked
// first; a read now comes before them all, the workers sharing it with the
// reading thread.
TEST(CoverMapThreads, SoonCellsComeFirstAndAReadNowBeforeThem)
{
    const hbtest::TempWorkDir dir;
    quiet_debug quiet;
    const element_table el = make_elements();
    const terrain_grid g = make_grid(hills(48, 9, 10), el);
    keep_cover_store_order(true);
    cover_map map;
    ASSERT_TRUE(map.allocate(g));
    keep_cover_store_order(false);
    ASSERT_FALSE(map.load_or_build(g, "soon", 1));
    std::vector<int> first, second;
    for (int c = 40 * 48; c < 44 * 48; ++c) first.push_back(c);
    for (int c = 44 * 48; c < 48 * 48; ++c) second.push_back(c);
    map.prefer(20, 20, 6);  // an older, plain request
    map.prefer_cells(first);
    map.prefer_cells(second);
    // What the worker stored before the lists came (a slow start) is not theirs to order.
    const std::size_t given = map.store_order().size();
    auto all = [&](const std::vector<int>& cells)
    {
        for (const int c : cells)
            if (!map.cell_ready(c)) return false;
        return true;
    };
    ASSERT_TRUE(wait_for(map, [&] { return all(first) && all(second); }));
    // Read from the order the cells were stored in, whatever this thread's timing.
    const std::vector<int> order = map.store_order();
    auto in = [](const std::vector<int>& cells, int c)
    { return std::find(cells.begin(), cells.end(), c) != cells.end(); };
    std::size_t lastFirst = 0, firstSecond = order.size(), lastSecond = 0;
    for (std::size_t k = 0; k < order.size(); ++k)
    {
        if (in(first, order[k])) lastFirst = k;
        if (in(second, order[k])) firstSecond = std::min(firstSecond, k), lastSecond = k;
    }
    EXPECT_LT(lastFirst, firstSecond) << "the first list came before the second";
    int others = 0;
    for (std::size_t k = given; k < lastSecond; ++k) others += !in(first, order[k]) && !in(second, order[k]);
    // The worker may have held one cell of its own when the lists came.
    EXPECT_LE(others, 1) << "the soon cells came before the plain request";

    // With the worker on a long list, a read of 400 cells: every one is done
    // when the read returns, whether or not the worker (at idle priority, so
    // it may get no core on a busy machine) took some of them.
    std::vector<int> later;
    for (int c = 8 * 48; c < 40 * 48; ++c) later.push_back(c);
    map.prefer_cells(later);
    std::vector<int> now;
    for (int c = 0; c < 400; ++c) now.push_back(c);
    map.ensure(now.data(), static_cast<int>(now.size()));
    EXPECT_TRUE(all(now)) << "a read returned before its cells were done";
    EXPECT_LE(map.cells_computed_here(), 400);
    ASSERT_TRUE(wait_for(map, [&] { return all(second) && all(later); }));
    map.release();
}

// The cells a reader is about to read are all done when ensure returns,
// whoever computed them; indices outside the map are passed over.
TEST(CoverMapThreads, EnsureLeavesEveryCellDone)
{
    const hbtest::TempWorkDir dir;
    quiet_debug quiet;
    const computed_world& built = hills_built(24, 6, 10);
    const terrain_grid& g = built.grid;
    const std::vector<cover_cell>& full = built.cells;
    for (int workers : {0, 3})
    {
        cover_map map;
        ASSERT_TRUE(map.allocate(g));
        ASSERT_FALSE(map.load_or_build(g, "ensure", workers));
        std::vector<int> wanted = {-1, g.cell_count()};
        for (int i = 100; i < 160; ++i) wanted.push_back(i);
        map.ensure(wanted.data(), static_cast<int>(wanted.size()));
        for (int i = 100; i < 160; ++i)
        {
            ASSERT_TRUE(map.cell_ready(i)) << i;
            ASSERT_EQ(map.cell(i), full[static_cast<std::size_t>(i)]) << i;
        }
        if (workers == 0)
        {
            EXPECT_EQ(map.cells_computed_here(), 60);
        }
        else
        {
            EXPECT_LE(map.cells_computed_here(), 60);
            // The first cell not yet done is most often one a worker is
            // computing right now: ensure waits for it or computes it too.
            for (int c = 0; c < g.cell_count(); ++c)
            {
                if (map.cell_ready(c)) continue;
                map.ensure(&c, 1);
                ASSERT_TRUE(map.cell_ready(c)) << c;
                ASSERT_EQ(map.cell(c), full[static_cast<std::size_t>(c)]) << c;
            }
        }
    }
}

// A worker that has claimed cells and gets no CPU holds up no read: cell,
// ensure, prepare and finish compute what it holds on the calling thread,
// the same bytes, and the worker's late copy changes nothing.
TEST(CoverMapThreads, CellsInAStarvedWorkersHandsAreComputedByTheReader)
{
    const hbtest::TempWorkDir dir;
    quiet_debug quiet;
    const held_workers_released_at_exit guard;
    const computed_world& built = hills_built(64, 4, 10);
    const terrain_grid& g = built.grid;
    const std::vector<cover_cell>& full = built.cells;
    for (const int way : {0, 1, 2, 3})
    {
        SCOPED_TRACE(way);
        hold_cover_workers(true);
        cover_map map;
        ASSERT_TRUE(map.allocate(g));
        ASSERT_FALSE(map.load_or_build(g, "held" + std::to_string(way), 2));
        // Each worker claims a cell in index order and holds it.
        std::vector<int> held;
        ASSERT_TRUE(wait_for(map,
                             [&]
                             {
                                 held.clear();
                                 for (int c = 0; c < 8; ++c)
                                     if (map.cell_in_hand(c)) held.push_back(c);
                                 return held.size() == 2;
                             }));
        const auto t0 = std::chrono::steady_clock::now();
        if (way == 0)
            for (const int c : held) EXPECT_EQ(map.cell(c), full[static_cast<std::size_t>(c)]) << c;
        else if (way == 1)
            map.ensure(held.data(), static_cast<int>(held.size()));
        else if (way == 2)
            map.prepare(held, nullptr, std::chrono::steady_clock::now() + std::chrono::seconds(60));
        else
            map.finish();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The held workers never let go: a read that waited would not return at all.
        // The bound is only a sanity check, generous for a loaded machine (a sanitizer
        // build computes slowly too).
#if HB_THREAD_SANITIZER || HB_ADDRESS_SANITIZER
        constexpr double kBound = 300.0;
#else
        constexpr double kBound = 120.0;
#endif
        EXPECT_LT(seconds, kBound) << "the read waited for the held cells";
        for (const int c : held)
        {
            ASSERT_TRUE(map.cell_ready(c)) << c;
            EXPECT_EQ(map.cell(c), full[static_cast<std::size_t>(c)]) << c;
        }
        if (way < 2)
        {
            EXPECT_EQ(map.cells_taken_from_workers(), 2);
        }
        hold_cover_workers(false);
        EXPECT_EQ(map.cells(), full);
    }
}

// Cells known to be read soon are taken by the reading thread as well, a
// bounded number at a time, in the workers' order, while the workers hold
// theirs and get nowhere.
TEST(CoverMapThreads, TheReaderComputesSoonCellsAheadWhileTheWorkersStarve)
{
    const hbtest::TempWorkDir dir;
    quiet_debug quiet;
    const held_workers_released_at_exit guard;
    const computed_world& built = hills_built(40, 5, 10);
    const terrain_grid& g = built.grid;
    const std::vector<cover_cell>& full = built.cells;
    hold_cover_workers(true);
    cover_map map;
    ASSERT_TRUE(map.allocate(g));
    ASSERT_FALSE(map.load_or_build(g, "ahead", 1));
    ASSERT_TRUE(wait_for(map, [&] { return map.cell_in_hand(0); }));
    EXPECT_EQ(map.compute_ahead(4), 0) << "nothing is known to be read soon";
    const std::vector<int> soon = {900, 901, 1500, 0, 1200};  // 0: the worker's
    map.prefer_cells(soon);
    EXPECT_EQ(map.compute_ahead(2), 2);
    EXPECT_TRUE(map.cell_ready(900));
    EXPECT_TRUE(map.cell_ready(901));
    EXPECT_FALSE(map.cell_ready(1500));
    EXPECT_EQ(map.compute_ahead(5), 2) << "the held cell is left to its worker";
    for (const int c : {900, 901, 1500, 1200})
    {
        ASSERT_TRUE(map.cell_ready(c)) << c;
        EXPECT_EQ(map.cell(c), full[static_cast<std::size_t>(c)]) << c;
    }
    EXPECT_EQ(map.cells_computed_ahead(), 4);
    EXPECT_EQ(map.cells_computed_here(), 0);
    hold_cover_workers(false);
}

// Reads of many cells and of one while workers run: every cell read is done
// when the read returns, with the bytes of the plain build.
TEST(CoverMapThreads, ReadsBesideTheWorkersGiveTheirBytesAtOnce)
{
    const hbtest::TempWorkDir dir;
    quiet_debug quiet;
    const computed_world& built = hills_built(48, 8, 12);
    const terrain_grid& g = built.grid;
    const std::vector<cover_cell>& full = built.cells;
    cover_map map;
    ASSERT_TRUE(map.allocate(g));
    ASSERT_FALSE(map.load_or_build(g, "share", 2));
    // Far from where the workers' own order starts.
    std::vector<int> many;
    for (int c = g.cell_count() - 300; c < g.cell_count(); ++c) many.push_back(c);
    map.ensure(many.data(), static_cast<int>(many.size()));
    for (const int c : many) ASSERT_TRUE(map.cell_ready(c)) << c;
    for (const int c : many) ASSERT_EQ(map.cell(c), full[static_cast<std::size_t>(c)]) << c;
    for (int c = g.cell_count() - 320; c < g.cell_count() - 300; ++c)
        ASSERT_EQ(map.cell(c), full[static_cast<std::size_t>(c)]) << c;
    EXPECT_GT(map.cells_computed_here(), 0);
}

// Without workers nothing is computed until it is read; release of an
// unfinished map writes no file.
TEST(CoverMapThreads, OnDemandOnlyComputesWhatIsRead)
{
    const hbtest::TempWorkDir dir;
    quiet_debug quiet;
    const element_table el = make_elements();
    const terrain_grid g = make_grid(hills(20, 2, 10), el);
    {
        cover_map map;
        ASSERT_TRUE(map.allocate(g));
        ASSERT_FALSE(map.load_or_build(g, "lazy", 0));
        EXPECT_EQ(map.cells_done(), 0);
        EXPECT_EQ(map.cell(47), cover_cell_reference(g, 2, 7));
        EXPECT_EQ(map.cells_done(), 1);
        map.block(1);  // block (0, 1): 16 cells, one of them done already
        EXPECT_EQ(map.cells_done(), 16);
        EXPECT_FALSE(map.save_when_complete());
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "lazy.cov"));
}

// A later mark on the battle's grid (smoke, a booked cell) or a changed
// element does not change cells computed afterwards: the map keeps the
// ground as it was at set-up.
TEST(CoverMapThreads, CellsComeFromTheGroundAsItWasAtSetUp)
{
    const hbtest::TempWorkDir dir;
    quiet_debug quiet;
    const element_table el = make_elements();
    terrain_grid g = make_grid(hills(20, 4, 10), el);
    const std::vector<cover_cell> before = build_cover_cells(g, 1);
    cover_map map;
    ASSERT_TRUE(map.allocate(g));
    ASSERT_FALSE(map.load_or_build(g, "marks", 0));
    for (terrain_cell& c : g.cells())
        c = (c & ~cell_bits::kElement) | 2 | cell_bits::kSmoke;  // houses everywhere
    for (int i = 0; i < g.cell_count(); ++i) ASSERT_EQ(map.cell(i), before[static_cast<std::size_t>(i)]) << i;
}

// All cores but two: one for the battle, one for the drawing.
TEST(CoverMapThreads, WorkersAreAllCoresButTwo)
{
    worker_count_guard guard;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    EXPECT_EQ(cover_worker_count(), std::max(1, cores - 2));
    set_cover_worker_count(0);
    EXPECT_EQ(cover_worker_count(), 0);
    set_cover_worker_count(3);
    EXPECT_EQ(cover_worker_count(), 3);
    set_cover_worker_count(-1);
    EXPECT_EQ(cover_worker_count(), std::max(1, cores - 2));
}

namespace
{
// The nice value and scheduling class of every thread of this process but
// the calling one, from /proc (fields 19 and 41 of a thread's stat line).
std::vector<std::pair<int, int>> other_threads_priority()
{
    std::vector<std::pair<int, int>> out;
    const std::string self = std::to_string(static_cast<long>(::syscall(SYS_gettid)));
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
    {
        if (e.path().filename() == self) continue;
        std::ifstream in(e.path() / "stat");
        std::string line;
        std::getline(in, line);
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
        // After the name: field 3 is f[0], so field n is f[n - 3].
        if (f.size() < 39) continue;
        out.emplace_back(std::stoi(f[16]), std::stoi(f[38]));
    }
    return out;
}
}  // namespace

// The workers run below the game's threads from their start: in the idle
// class where the system gives it, else at the nicest value.
TEST(CoverMapThreads, WorkersRunBelowTheGame)
{
    const hbtest::TempWorkDir dir;
    quiet_debug quiet;
    const held_workers_released_at_exit guard;
    hold_cover_workers(true);  // they stay alive, each holding a cell
    const element_table el = make_elements();
    const terrain_grid g = make_grid(hills(32, 3, 10), el);
    cover_map map;
    ASSERT_TRUE(map.allocate(g));
    ASSERT_FALSE(map.load_or_build(g, "low", 3));
    ASSERT_TRUE(
        wait_for(map, [&] { return map.cell_in_hand(0) && map.cell_in_hand(1) && map.cell_in_hand(2); }));
    int lowered = 0;
    for (const auto& [nice, policy] : other_threads_priority()) lowered += policy == SCHED_IDLE || nice == 19;
    EXPECT_EQ(lowered, 3);
    hold_cover_workers(false);
}

// While the reading thread waits for cells the workers share the cores with
// the rest of the machine: in the idle class a busy machine gives them none.
// Set from the reading thread while each worker sleeps over its cell, so it
// cannot be the workers' own doing; afterwards they go back below the game.
TEST(CoverMapThreads, UrgentWorkersLeaveTheIdleClassUntilTheWaitIsOver)
{
    const hbtest::TempWorkDir dir;
    quiet_debug quiet;
    const held_workers_released_at_exit guard;
    hold_cover_workers(true);
    const element_table el = make_elements();
    const terrain_grid g = make_grid(hills(32, 3, 10), el);
    cover_map map;
    ASSERT_TRUE(map.allocate(g));
    ASSERT_FALSE(map.load_or_build(g, "urgent", 3));
    ASSERT_TRUE(
        wait_for(map, [&] { return map.cell_in_hand(0) && map.cell_in_hand(1) && map.cell_in_hand(2); }));
    auto idle = []
    {
        int n = 0;
        for (const auto& [nice, policy] : other_threads_priority()) n += policy == SCHED_IDLE;
        return n;
    };
    if (idle() != 3) GTEST_SKIP() << "the system refuses the idle class";
    // A full share is the test's own nice value: the run may itself be niced.
    const int own_nice = getpriority(PRIO_PROCESS, 0);
    auto normal = [own_nice]
    {
        int n = 0;
        for (const auto& [nice, policy] : other_threads_priority())
            n += policy == SCHED_OTHER && nice == own_nice;
        return n;
    };
    // Threads besides the workers (a sanitizer runs one of its own).
    const int others = normal();
    EXPECT_FALSE(map.workers_urgent());
    map.set_workers_urgent(true);
    EXPECT_TRUE(map.workers_urgent());
    EXPECT_EQ(map.workers_in_idle_class(), 0);
    EXPECT_EQ(normal(), others + 3) << "a full share, not the nicest value";
    map.set_workers_urgent(false);
    EXPECT_EQ(map.workers_in_idle_class(), 3);
    EXPECT_EQ(idle(), 3);
    hold_cover_workers(false);
}

// When the system gives no more threads, the map goes on with the workers it
// got, or with none (every cell computed where it is read), and a whole
// build with fewer threads: no exception leaves the set-up, no read waits
// for a worker that does not exist.
TEST(CoverMapThreads, ThreadsThatCannotStartLeaveTheWorkToTheOthers)
{
    const hbtest::TempWorkDir dir;
    quiet_debug quiet;
    struct limit_guard
    {
        ~limit_guard() { limit_cover_thread_starts(-1); }
    } guard;
    const computed_world& built = hills_built(20, 6, 10);
    const terrain_grid& g = built.grid;
    const std::vector<cover_cell>& reference = built.cells;
    for (const int starts : {0, 1})
    {
        SCOPED_TRACE(starts);
        limit_cover_thread_starts(starts);
        EXPECT_EQ(build_cover_cells(g, 4), reference);
        limit_cover_thread_starts(starts);
        cover_map map;
        ASSERT_TRUE(map.allocate(g));
        ASSERT_FALSE(map.load_or_build(g, "few" + std::to_string(starts), 3));
        for (int i = g.cell_count() - 1; i >= 0; i -= 7)
            ASSERT_EQ(map.cell(i), reference[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(wait_for(map, [&] { return map.complete() || starts == 0; }));
    }
}

// The map's release (a battle's end) does not wait for the cells in its
// workers' hands: they run below the game, and on a busy machine a worker's
// whole cell could hold the player up for seconds. Workers held with a cell
// each are let go by the release itself: the CPU the other threads spend
// during the release (the process's less this thread's own teardown) must be
// under what two of those cells cost, where the three workers finishing their
// cells would spend three. The threads' own ending takes some (a few ms under
// the address sanitizer). Counted in CPU, the machine's load does not count;
// the least of three runs keeps other threads' stray work out.
TEST(CoverMapThreads, ReleaseDoesNotWaitForTheCellsInTheWorkersHands)
{
    const hbtest::TempWorkDir dir;
    quiet_debug quiet;
    const held_workers_released_at_exit guard;
    const element_table el = make_elements();
    const terrain_grid g = make_grid(hills(576, 5, 12), el);
    const auto cpuMs = [](clockid_t clock)
    {
        timespec t{};
        clock_gettime(clock, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    };
    cover_map reference;
    ASSERT_TRUE(reference.allocate(g));
    ASSERT_FALSE(reference.load_or_build(g, "reference", 0));
    double cellMs = 1e9;
    for (int index : {0, 1, 2})
    {
        const double c0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        reference.cell(index);
        cellMs = std::min(cellMs, cpuMs(CLOCK_THREAD_CPUTIME_ID) - c0);
    }
    double least = 1e9;
    for (int run = 0; run < 3; ++run)
    {
        hold_cover_workers(true);
        cover_map map;
        ASSERT_TRUE(map.allocate(g));
        ASSERT_FALSE(map.load_or_build(g, "held", 3));
        ASSERT_TRUE(
            wait_for(map, [&] { return map.cell_in_hand(0) && map.cell_in_hand(1) && map.cell_in_hand(2); }));
        const double p0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID), t0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        map.release();
        const double others = (cpuMs(CLOCK_PROCESS_CPUTIME_ID) - p0) - (cpuMs(CLOCK_THREAD_CPUTIME_ID) - t0);
        least = std::min(least, others);
        hold_cover_workers(false);
    }
    EXPECT_LT(least, 2 * cellMs) << "a cell costs " << cellMs << " ms of CPU here";
}

// A release lifts its workers out of the idle class before it joins them: a
// worker told to stop on a busy machine would otherwise wait seconds for a
// core even to see it. Read from inside the release, while the worker is held
// between storing a cell and counting it (where it does not look at the stop).
TEST(CoverMapThreads, ReleaseLiftsItsWorkersOutOfTheIdleClassBeforeJoiningThem)
{
    const hbtest::TempWorkDir dir;
    quiet_debug quiet;
    struct counts_released_at_exit
    {
        ~counts_released_at_exit() { hold_cover_worker_counts(false); }
    } guard;
    const element_table el = make_elements();
    const terrain_grid g = make_grid(hills(24, 7, 10), el);
    hold_cover_worker_counts(true);
    cover_map map;
    ASSERT_TRUE(map.allocate(g));
    ASSERT_FALSE(map.load_or_build(g, "lifted", 1));
    ASSERT_TRUE(wait_for(map, [&] { return map.cell_ready(0); }));
    auto idle = []
    {
        int n = 0;
        for (const auto& [nice, policy] : other_threads_priority()) n += policy == SCHED_IDLE;
        return n;
    };
    if (idle() != 1) GTEST_SKIP() << "the system refuses the idle class";
    std::thread releasing([&map] { map.release(); });
    // Bounded well under the 30 s a held worker waits at most.
    const bool lifted = hbtest::WaitFor([&] { return idle() == 0; }, std::chrono::seconds(10));
    hold_cover_worker_counts(false);
    releasing.join();
    EXPECT_TRUE(lifted) << "the worker was still in the idle class inside the release";
}
