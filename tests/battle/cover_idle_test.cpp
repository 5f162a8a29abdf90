// The battle thread's idle time computes the cover map's missing cells in the
// order the battle comes to read them: the men's halts first, then the cells
// asked for soon, then the square each fit man's cover search reads where he
// stands, then the rest, nearest the men first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/cover_schedule.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/cover_map.h"
#include "sim/terrain_grid.h"
#include "support/test_env.h"

namespace
{
namespace fs = std::filesystem;

struct Men
{
    std::vector<std::uint8_t> inSquare;   // per cell: read by a man's first search where he stands
    std::vector<std::pair<int, int>> at;  // the men's cells
    int Distance(int cell, int width) const
    {
        int best = 1 << 30;
        for (const auto& [x, z] : at)
            best = std::min(best, std::max(std::abs(cell / width - x), std::abs(cell % width - z)));
        return best;
    }
};

Men SearchingMen(terrain_grid& grid)
{
    Men men;
    men.inSquare.assign(static_cast<std::size_t>(grid.cell_count()), 0);
    for (const soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
    {
        if (s->kind != SOLDIER_MAN || !s->is_fit() || s->cover_search_size <= 0) continue;
        // Where he stands, and where he is going.
        for (const world_point& p : {s->position, s->destination_cell >= 0 ? s->destination : s->position})
        {
            const int count = grid.footprint_cells(p, s->cover_search_size, 0, 0);
            for (int k = 0; k < count; ++k)
                men.inSquare[static_cast<std::size_t>(grid.footprint()[static_cast<std::size_t>(k)])] = 1;
        }
        int x = 0, z = 0;
        grid.cell_of(s->position, x, z);
        men.at.emplace_back(x, z);
    }
    return men;
}

// The cells the set-up asked for soon (the men's halts) are computed now: what is asked next is the test's.
void ComputeAskedCells(const cover_map& cover)
{
    for (std::vector<int> soon; !(soon = cover.cells_asked_soon(1024)).empty();)
        cover.ensure(soon.data(), static_cast<int>(soon.size()));
}

// Idle parts until `cells` more cells are stored; the cells in store order.
std::vector<int> IdleUntil(const cover_map& cover, std::size_t cells)
{
    const std::size_t before = cover.store_order().size();
    for (int part = 0; part < 200000 && cover.store_order().size() < before + cells; ++part)
        if (!advance_battle_cover_in_idle_time()) break;
    const std::vector<int> order = cover.store_order();
    return {order.begin() + static_cast<std::ptrdiff_t>(before), order.end()};
}
}  // namespace

// Crossroads started with no ".cov" and one worker that holds the cell it
// takes: every other cell is the idle work's.
class CoverIdle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        keep_cover_store_order(true);
        set_cover_worker_count(1);
        hold_cover_workers(true);
    }
    void TearDown() override
    {
        battle_.reset();
        hold_cover_workers(false);
        set_cover_worker_count(-1);
        keep_cover_store_order(false);
    }
    bool Start()
    {
        battle_ = std::make_unique<demodata::HeadlessBattle>(dir_.Path(), 5, "Crossroads", false);
        battle_->UseCoverCache(false);
        std::error_code ignored;
        for (const auto& e : fs::directory_iterator(dir_.Path() / "models/world", ignored))
            if (e.path().extension() == ".cov") fs::remove(e.path(), ignored);
        return battle_->Start("Crossroads", false, 5);
    }

    hbtest::TempWorkDir dir_;
    std::unique_ptr<demodata::HeadlessBattle> battle_;
};

TEST_F(CoverIdle, HaltsFirstThenAskedCellsThenTheMensOwnSearchSquaresThenTheRestNearestTheMen)
{
    ASSERT_TRUE(Start());
    const cover_map* cover = battle_cover_map();
    terrain_grid* grid = battle_terrain_to_update();
    ASSERT_TRUE(cover && grid && !cover->complete());
    const int width = grid->width();
    ASSERT_GE(SearchingMen(*grid).at.size(), 10u);
    // The set-up computed the squares where the men were placed: a man with
    // the widest search and one with the narrowest go to two corners far from
    // them all. Nearest first alone would take the ground just past the
    // narrow square before the wide square's outer rings.
    std::vector<int> corners;
    for (const int c : {0, width - 1, (width - 1) * width, width * width - 1}) corners.push_back(c);
    const Men placed = SearchingMen(*grid);
    std::sort(corners.begin(), corners.end(),
              [&](int a, int b) { return placed.Distance(a, width) > placed.Distance(b, width); });
    const int corner = corners[0];
    soldier *wide = nullptr, *narrow = nullptr;
    for (soldier* s = current_scenario->first_soldier; s && !narrow; s = s->list_next[6])
        if (s->kind == SOLDIER_MAN && s->is_fit()) (wide ? narrow : wide) = s;
    ASSERT_TRUE(wide && narrow);
    // A man on an assault searches widest; one of a team with its own weapon narrowly.
    wide->cover_search_size = 6;
    narrow->cover_search_size = 3;
    auto moveTo = [&](soldier& s, int cell)
    {
        int x = 0, z = 0;
        grid->cell_of(s.position, x, z);
        const int tx = std::clamp(cell / width, 8, width - 9), tz = std::clamp(cell % width, 8, width - 9);
        s.position.x += 2.5f * static_cast<float>(tx - x);
        s.position.z += 2.5f * static_cast<float>(tz - z);
        s.destination = s.position;
    };
    moveTo(*wide, corners[1]);
    moveTo(*narrow, corners[2]);
    service_battle_cover_map();  // a turn: the men's squares are taken again
    const Men men = SearchingMen(*grid);
    ASSERT_GT(men.Distance(corner, width), 12);
    int movedCells = 0;
    for (const soldier* s : {wide, narrow})
    {
        const int count = grid->footprint_cells(s->position, s->cover_search_size, 0, 0);
        for (int k = 0; k < count; ++k)
            movedCells += !cover->cell_ready(grid->footprint()[static_cast<std::size_t>(k)]);
    }
    ASSERT_GE(movedCells, 9);

    // Cells asked for soon, in the corner farthest from every man.
    std::vector<int> asked;
    const int cx = std::clamp(corner / width, 1, width - 2), cz = std::clamp(corner % width, 1, width - 2);
    for (int dx = -1; dx <= 1; ++dx)
        for (int dz = -1; dz <= 1; ++dz)
            if (!cover->cell_ready((cx + dx) * width + cz + dz)) asked.push_back((cx + dx) * width + cz + dz);
    ASSERT_FALSE(asked.empty());
    ComputeAskedCells(*cover);
    cover->prefer_cells(asked);

    // The halts first: the 2 x 2 cells where each man stands or goes (this
    // world is narrow, so a halt's sector is computed with its whole cell).
    std::vector<int> halts;
    for (const soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
    {
        // Every fit man on foot but a gun's crew, whatever his own search's size.
        if (s->kind != SOLDIER_MAN || s->crew_role == 1 || !s->is_fit()) continue;
        for (const world_point& p : {s->position, s->destination_cell >= 0 ? s->destination : s->position})
        {
            const int count = grid->footprint_cells(p, 2, 0, 0);
            for (int k = 0; k < count; ++k)
            {
                const int c = grid->footprint()[static_cast<std::size_t>(k)];
                if (!cover->cell_ready(c) && std::find(halts.begin(), halts.end(), c) == halts.end())
                    halts.push_back(c);
            }
        }
    }
    ASSERT_FALSE(halts.empty()) << "the moved men's halts are missing";
    const std::vector<int> halted = IdleUntil(*cover, halts.size());
    ASSERT_EQ(halted.size(), halts.size());
    for (const int c : halted)
        EXPECT_NE(std::find(halts.begin(), halts.end(), c), halts.end()) << "cell " << c << " is no halt's";
    // Then the cells asked for soon, then the rest of the men's squares.
    const std::size_t squaresLeft = static_cast<std::size_t>(movedCells) - halts.size();
    const std::vector<int> first = IdleUntil(*cover, asked.size() + squaresLeft);
    ASSERT_EQ(first.size(), asked.size() + squaresLeft);
    EXPECT_EQ(std::vector<int>(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(asked.size())),
              asked);
    for (std::size_t k = asked.size(); k < first.size(); ++k)
        EXPECT_TRUE(men.inSquare[static_cast<std::size_t>(first[k])])
            << "cell " << first[k] << ", " << men.Distance(first[k], width) << " from the nearest man";

    // With every man's square done, the rest comes ring by ring away from the men.
    ComputeAskedCells(*cover);
    std::vector<int> squares;
    for (int c = 0; c < grid->cell_count(); ++c)
        if (men.inSquare[static_cast<std::size_t>(c)]) squares.push_back(c);
    cover->ensure(squares.data(), static_cast<int>(squares.size()));
    const std::vector<int> rest = IdleUntil(*cover, 60);
    ASSERT_EQ(rest.size(), 60u);
    int previous = 0;
    for (const int c : rest)
    {
        EXPECT_FALSE(men.inSquare[static_cast<std::size_t>(c)]);
        const int d = men.Distance(c, width);
        EXPECT_GE(d, previous) << "cell " << c;
        previous = d;
    }
    EXPECT_LE(men.Distance(rest.front(), width), 8) << "next to a man's square";
    EXPECT_GE(battle_cover_idle_work_done().cells,
              static_cast<int>(halted.size() + first.size() + rest.size()));
}

// The idle time takes the halts a turn waits for first: where each man may
// stand in the next turn, the man nearest the enemy first, and only then
// where the men go, however far a man's destination lies from him.
TEST_F(CoverIdle, HaltsWhereTheMenStandComeFirstNearestTheEnemyFirstThenWhereTheyGo)
{
    ASSERT_TRUE(Start());
    const cover_map* cover = battle_cover_map();
    terrain_grid* grid = battle_terrain_to_update();
    ASSERT_TRUE(cover && grid && !cover->complete());
    const int width = grid->width();
    ComputeAskedCells(*cover);
    // Two men of one side, taken to two corners far from everyone, and a third corner for one's destination.
    soldier *near = nullptr, *far = nullptr;
    for (soldier* s = current_scenario->first_soldier; s && !far; s = s->list_next[6])
        if (s->kind == SOLDIER_MAN && s->crew_role == 0 && s->is_fit() && (!near || s->side == near->side))
            (near ? far : near) = s;
    ASSERT_TRUE(near && far);
    auto pointOf = [&](int x, int z)
    {
        return grid->origin() + world_point{2.5f * (static_cast<float>(x) + 0.5f), 0.0f,
                                            2.5f * (static_cast<float>(z) + 0.5f)};
    };
    auto place = [&](soldier& s, const world_point& p)
    {
        s.position.x = p.x;
        s.position.z = p.z;
        s.destination = s.position;
        s.destination_cell = -1;
    };
    const int lo = 8, hi = width - 9;
    place(*near, pointOf(lo, lo));
    place(*far, pointOf(hi, lo));
    const world_point goal = pointOf(lo, hi);
    far->destination = goal;
    far->destination_cell = grid->cell_index(lo, hi);
    service_battle_cover_map();  // a turn: the men stand where they were taken
    auto enemyDistance = [&](const soldier& s)
    {
        float best = std::numeric_limits<float>::max();
        for (const soldier* e = current_scenario->first_soldier; e; e = e->list_next[6])
            if (e->side != s.side && e->kind == SOLDIER_MAN && e->is_fit())
                best = std::min(best, std::hypot(e->position.x - s.position.x, e->position.z - s.position.z));
        return best;
    };
    if (enemyDistance(*far) < enemyDistance(*near)) std::swap(near, far);
    ASSERT_LT(enemyDistance(*near), enemyDistance(*far));
    // What each halt reads there: the cells its search may take, missing yet.
    auto halt = [&](const soldier& s, const world_point& at)
    {
        std::vector<int> cells, missing;
        s.cover_search_possible_cells(at, 2, s.cover_facing, 2, cells);
        for (const int c : cells)
            if (!cover->cell_ready(c)) missing.push_back(c);
        return missing;
    };
    const soldier* going = far->destination_cell >= 0 ? far : near;
    const std::vector<std::vector<int>> expected = {halt(*near, near->position), halt(*far, far->position),
                                                    halt(*going, goal)};
    std::size_t total = 0;
    for (const auto& cells : expected)
    {
        ASSERT_FALSE(cells.empty());
        total += cells.size();
    }
    // Cells on this narrow world are computed whole, a halt's sector with them.
    const std::vector<int> order = IdleUntil(*cover, total);
    ASSERT_EQ(order.size(), total);
    std::size_t at = 0;
    for (std::size_t k = 0; k < expected.size(); ++k)
        for (std::size_t j = 0; j < expected[k].size(); ++j, ++at)
            EXPECT_NE(std::find(expected[k].begin(), expected[k].end(), order[at]), expected[k].end())
                << "stored " << at << ": cell " << order[at] << " is not of halt " << k
                << " (0: nearest the enemy, 1: the other where he stands, 2: where he goes)";
}
