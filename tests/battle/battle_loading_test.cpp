// The battle set-up's progress as the loading box shows it: what it is doing
// and how far, after each step and after every slice of the cover cells the
// set-up computes for the men's first cover searches, within its budget; those cells
// done before the battle's first tick; and the cover map's workers pointed at
// a move order's point before the order runs.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Net/net_manager.h"
#include "Net/orders.h"
#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/cover_schedule.h"
#include "scenario/scenario.h"
#include "scenario/team.h"
#include "sim/cover_map.h"
#include "sim/terrain_grid.h"
#include "support/test_env.h"

namespace
{
struct Report
{
    std::string step;
    int percent;
};
std::vector<Report> reports;

// Builds the battle a step at a time, as the program does while it shows the
// loading box, and keeps every step's progress; each cover slice is as short
// as it can be (a cell).
bool BuildReporting(std::string_view name)
{
    battle_setup setup(name);
    bool more = true;
    while (more)
    {
        more = setup.advance(0);
        const battle_loading shown = setup.progress();
        if (shown.step) reports.push_back({shown.step, shown.percent});
    }
    return setup.succeeded();
}

struct LoadingHooks
{
    LoadingHooks()
    {
        reports.clear();
        // Which cells the set-up prepares, whatever this machine's speed.
        budget = set_battle_cover_setup_budget_ms(-1);
    }
    ~LoadingHooks()
    {
        set_cover_worker_count(-1);
        set_battle_cover_setup_budget_ms(budget);
    }
    int budget = 0;
};

// Threads of this process that give way to it: idle-scheduled, or with a nice
// value above the process's own (a program already at nice 19 has none above).
int ThreadsGivingWay()
{
    const int own = getpriority(PRIO_PROCESS, 0);
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    {
        const pid_t tid = static_cast<pid_t>(std::strtol(entry.path().filename().c_str(), nullptr, 10));
        if (tid != getpid() && sched_getscheduler(tid) == SCHED_IDLE)
        {
            ++count;
            continue;
        }
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        if (errno == 0 && nice > own) ++count;
    }
    return count;
}
}  // namespace

TEST(BattleLoading, TheSetUpReportsWhatItDoesAndHowFar)
{
    LoadingHooks hooks;
    set_cover_worker_count(0);  // every cell the set-up reads is computed on its own thread
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 5, "Crossroads", false);
    std::filesystem::remove(dir.Path() / "b/models/world/Crossroads.cov");
    battle.UseCoverCache(false);
    battle.BuildWith(&BuildReporting);
    ASSERT_TRUE(battle.Start("Crossroads", false, 5));
    const cover_map* cover = battle_cover_map();
    ASSERT_NE(cover, nullptr);
    const int computed = cover->cells_computed_here();
    EXPECT_EQ(computed, 0) << "the set-up computed the men's first cover cells before their searches";
    const int prepared = cover->cells_done();
    EXPECT_GT(prepared, 0);
    EXPECT_FALSE(cover->complete());

    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front().step, kLoadingWorldStep);
    EXPECT_EQ(reports.front().percent, 0);
    EXPECT_EQ(reports.back().step, kPreparingBattleStep);
    EXPECT_EQ(reports.back().percent, 100);
    int teamSteps = 0, preparing = 0;
    for (std::size_t i = 1; i < reports.size(); ++i)
    {
        EXPECT_GE(reports[i].percent, reports[i - 1].percent) << i;
        if (reports[i].step == kPreparingBattleStep)
        {
            ++preparing;
            if (reports[i].percent != reports[i - 1].percent && reports[i].percent > 15) ++teamSteps;
        }
    }
    EXPECT_GE(teamSteps, 3) << "the per cent grows as the teams are placed";
    const bool stances = std::any_of(
        reports.begin(), reports.end(),
        [](const Report& r) { return r.step == kPreparingBattleStep && r.percent > 15 && r.percent < 20; });
    EXPECT_TRUE(stances) << "the per cent grows as the men's models are loaded";
    EXPECT_GE(preparing, prepared) << "the box is shown again after every cell the set-up computed";
}

// The set-up computes the cells the men's first cover searches read, at their
// start points and where the computer deploys and sends them first, so the
// first ticks of a battle played by the computer on both sides compute none.
TEST(BattleLoading, TheFirstTicksFindTheirCoverCellsDone)
{
    LoadingHooks hooks;
    set_cover_worker_count(0);  // nothing fills the map behind the battle: what it reads was prepared
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7, "Crossroads", false);
    std::filesystem::remove(dir.Path() / "b/models/world/Crossroads.cov");
    battle.UseCoverCache(false);
    battle.EnableComputerPlayers(true);
    ASSERT_TRUE(battle.Start("Crossroads", false, 7));
    const cover_map* cover = battle_cover_map();
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->cells_computed_here(), 0);
    EXPECT_FALSE(cover->complete());
    for (int t = 0; t < 150; ++t)
    {
        battle.Tick();
        ASSERT_EQ(cover->cells_computed_here(), 0) << "tick " << t;
    }
}

// A full-size world's fronts hold far more cells than a player would wait
// for: past its budget the set-up hands what is left to the workers and the
// deployment opens, the loading box at its end.
TEST(BattleLoading, TheSetUpLeavesTheCoverToTheWorkersOnceItsBudgetIsSpent)
{
    LoadingHooks hooks;
    set_battle_cover_setup_budget_ms(0);
    set_cover_worker_count(0);  // nothing computes a cell unless the set-up does
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 5, "Crossroads", false);
    std::filesystem::remove(dir.Path() / "b/models/world/Crossroads.cov");
    battle.UseCoverCache(false);
    battle.BuildWith(&BuildReporting);
    ASSERT_TRUE(battle.Start("Crossroads", false, 5));
    const cover_map* cover = battle_cover_map();
    ASSERT_NE(cover, nullptr);
    // What is done was read by the set-up itself, cell by cell; it prepared none.
    EXPECT_EQ(cover->cells_done(), cover->cells_computed_here());
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().step, kPreparingBattleStep);
    EXPECT_EQ(reports.back().percent, 100);
    for (std::size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i].percent, reports[i - 1].percent) << i;
}

// The cover map's workers run below the game's threads from the start: the
// set-up and the battle never wait for them, so they take only what the
// game leaves.
TEST(BattleLoading, TheWorkersRunBelowTheGameFromTheStart)
{
    LoadingHooks hooks;
    set_cover_worker_count(2);
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 3, "Crossroads", false);
    std::filesystem::remove(dir.Path() / "b/models/world/Crossroads.cov");
    battle.UseCoverCache(false);
    battle.EnableComputerPlayers(true);
    ASSERT_TRUE(battle.Start("Crossroads", false, 3));
    const cover_map* cover = battle_cover_map();
    ASSERT_TRUE(cover && !cover->complete());
    const scenario* sc = current_scenario.Get();
    ASSERT_NE(sc, nullptr);
    EXPECT_FALSE(sc->started) << "still deploying";
    // Each worker lowers itself as it starts: bounded by their progress.
    int last = -1;
    auto since = std::chrono::steady_clock::now();
    while (ThreadsGivingWay() < 2 && !cover->complete())
    {
        if (cover->cells_done() != last) last = cover->cells_done(), since = std::chrono::steady_clock::now();
        ASSERT_LT(std::chrono::steady_clock::now() - since, std::chrono::seconds(60))
            << "the workers stopped";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!cover->complete())
    {
        EXPECT_EQ(ThreadsGivingWay(), 2);
    }
}

// A move order is known turns before it runs: its point is handed to the
// cover map's workers at once, so the men's cover searches there find their
// cells done. Here the far corner, last in the workers' own order.
TEST(BattleLoading, AMoveOrderPointsTheWorkersAtItsPoint)
{
    LoadingHooks hooks;
    set_cover_worker_count(1);
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 9, "Crossroads", false);
    std::filesystem::remove(dir.Path() / "b/models/world/Crossroads.cov");
    battle.UseCoverCache(false);
    keep_cover_store_order(true);
    const bool started = battle.Start("Crossroads", false, 9);
    keep_cover_store_order(false);
    ASSERT_TRUE(started);
    const cover_map* cover = battle_cover_map();
    const terrain_grid* grid = battle_terrain_grid();
    ASSERT_TRUE(cover && grid);
    const world_point corner = grid->cell_centre(grid->width() - 4, grid->depth() - 4);
    const std::size_t doneBefore = cover->store_order().size();
    HB_Net::GetNetManager()->Enqueue(new HB_Net::OrderMove(0, 0, 1, false, corner.x, 0.0f, corner.z));
    auto cornerDone = [&]
    {
        for (int x = grid->width() - 7; x < grid->width(); ++x)
            for (int z = grid->depth() - 7; z < grid->depth(); ++z)
                if (!cover->cell_ready(grid->cell_index(x, z))) return false;
        return true;
    };
    // No tick runs the order: only the worker computes. Bounded by its progress.
    int last = -1;
    auto since = std::chrono::steady_clock::now();
    while (!cornerDone())
    {
        if (cover->cells_done() != last) last = cover->cells_done(), since = std::chrono::steady_clock::now();
        ASSERT_LT(std::chrono::steady_clock::now() - since, std::chrono::seconds(60)) << "the worker stopped";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Read from the order the cells were stored in, whatever the worker did during the start.
    const std::vector<int> order = cover->store_order();
    std::size_t cornerDoneAt = doneBefore;
    for (std::size_t k = doneBefore; k < order.size(); ++k)
        if (order[k] / grid->width() >= grid->width() - 7 && order[k] % grid->width() >= grid->depth() - 7)
            cornerDoneAt = k + 1;
    EXPECT_LT(cornerDoneAt - doneBefore, 400u) << "the corner came before the rest of the map";
}

// Orders known turns ahead: the cells their men's first cover searches read
// come before anything else the workers do, the first order's first, rather
// than the whole ground around each order newest first. Once they are done
// the orders run and the men's searches compute nothing on the battle's
// thread.
TEST(BattleLoading, QueuedOrdersHaveTheirSearchCellsDoneFirst)
{
    LoadingHooks hooks;
    set_cover_worker_count(1);
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 11, "Crossroads", false);
    std::filesystem::remove(dir.Path() / "b/models/world/Crossroads.cov");
    battle.UseCoverCache(false);
    keep_cover_store_order(true);
    const bool started = battle.Start("Crossroads", false, 11);
    keep_cover_store_order(false);
    ASSERT_TRUE(started);
    const cover_map* cover = battle_cover_map();
    terrain_grid* grid = battle_terrain_to_update();
    ASSERT_TRUE(cover && grid);
    // Three far points, each for one group of the first player, all in the
    // last rows of the workers' own order: however far they got during the
    // start, each point's cells are still to do.
    const world_point points[3] = {grid->cell_centre(grid->width() - 12, grid->depth() - 12),
                                   grid->cell_centre(grid->width() - 40, grid->depth() / 2),
                                   grid->cell_centre(grid->width() - 12, 12)};
    // What a search of 6 cells around each formation place reads: the widest first try.
    std::vector<std::vector<int>> searched(3);
    int missing = 0, missingFirst = 0;
    for (int o = 0; o < 3; ++o)
    {
        for (int k = 0; k < 10; ++k)
        {
            const int count = grid->footprint_cells(points[o] + team_formation_offsets[k], 6, 0, 0);
            for (int i = 0; i < count; ++i)
                searched[o].push_back(grid->footprint()[static_cast<std::size_t>(i)]);
        }
        std::sort(searched[o].begin(), searched[o].end());
        searched[o].erase(std::unique(searched[o].begin(), searched[o].end()), searched[o].end());
        for (const int c : searched[o]) missing += !cover->cell_ready(c);
        if (o == 0) missingFirst = missing;
    }
    ASSERT_GT(missingFirst, 20) << "the first point is not filled in yet";
    ASSERT_GT(missing - missingFirst, 20) << "the later points are not filled in yet";
    const std::size_t doneBefore = cover->store_order().size();
    for (int o = 0; o < 3; ++o)
        HB_Net::GetNetManager()->Enqueue(
            new HB_Net::OrderMove(0, o, 1, false, points[o].x, 0.0f, points[o].z));
    // What the worker stored while this thread was giving the orders (a slow
    // machine may pause it there) came before them.
    const int storedMeanwhile = static_cast<int>(cover->store_order().size() - doneBefore);
    auto allDone = [&](int o)
    {
        for (const int c : searched[o])
            if (!cover->cell_ready(c)) return false;
        return true;
    };
    // No tick runs: only the worker computes. Bounded by its progress.
    int last = -1;
    auto since = std::chrono::steady_clock::now();
    while (!allDone(0) || !allDone(1) || !allDone(2))
    {
        if (cover->cells_done() != last) last = cover->cells_done(), since = std::chrono::steady_clock::now();
        ASSERT_LT(std::chrono::steady_clock::now() - since, std::chrono::seconds(60)) << "the worker stopped";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Read from the order the cells were stored in, whatever this thread's timing.
    const std::vector<int> order = cover->store_order();
    auto storedBy = [&](const std::vector<int>& cells)
    {
        std::size_t at = doneBefore;
        for (std::size_t k = doneBefore; k < order.size(); ++k)
            if (std::binary_search(cells.begin(), cells.end(), order[k])) at = k + 1;
        return static_cast<int>(at - doneBefore);
    };
    const int allDoneAt = std::max({storedBy(searched[0]), storedBy(searched[1]), storedBy(searched[2])});
    // Those, and the one cell the worker held when the orders came, may come on top.
    EXPECT_LE(allDoneAt, missing + storedMeanwhile + 1) << "only the searches' cells came first";
    EXPECT_LE(storedBy(searched[0]), missingFirst + storedMeanwhile + 1)
        << "the first order's cells came before the later orders'";

    // The orders run (their frame a few turns on): the men's searches find their cells done.
    const int here = cover->cells_computed_here();
    for (int t = 0; t < 30; ++t)
    {
        battle.Tick();
        ASSERT_EQ(cover->cells_computed_here(), here) << "tick " << t;
    }
}

// The cells the set-up computes first are those the men's searches read when
// the teams are placed (each man's own place and search size), so that a
// budget spent early leaves none of them behind the cells no one reads.
TEST(BattleLoading, TheSetUpComputesTheCellsThePlacedMenReadFirst)
{
    // With nothing prepared (no budget, no workers) the set-up computes the
    // cells its steps read where they read them: those are what it needs.
    auto build = [](int budgetMs, std::vector<int>& order, std::set<int>* readBySetUp)
    {
        LoadingHooks hooks;
        set_battle_cover_setup_budget_ms(budgetMs);
        set_cover_worker_count(0);
        keep_cover_store_order(true);
        hbtest::TempWorkDir dir;
        demodata::HeadlessBattle battle(dir.Path() / "b", 5, "Crossroads", false);
        std::filesystem::remove(dir.Path() / "b/models/world/Crossroads.cov");
        battle.UseCoverCache(false);
        const bool ok = battle.Start("Crossroads", false, 5);
        keep_cover_store_order(false);
        const cover_map* cover = battle_cover_map();
        if (!ok || !cover) return false;
        order = cover->store_order();
        if (readBySetUp) readBySetUp->insert(order.begin(), order.end());
        return true;
    };
    std::vector<int> unprepared, prepared;
    std::set<int> read;
    ASSERT_TRUE(build(0, unprepared, &read));
    ASSERT_TRUE(build(-1, prepared, nullptr));
    ASSERT_GE(prepared.size(), read.size());
    // As many cells as the men read, the first the set-up computed: nearly all
    // of them read (a man's first try also holds cells his search passes over,
    // blocked or taken). The widest tries around the places read fewer than half.
    std::size_t firstRead = 0;
    for (std::size_t i = 0; i < read.size(); ++i) firstRead += read.count(prepared[i]);
    EXPECT_GE(firstRead * 10, read.size() * 8) << firstRead << " of the first " << read.size();
}
