// A battle whose cover map is still filling in holds a frame of move orders
// back until the cover cells the orders are known to read are computed, a
// slice of work a pass: it plays turn for turn as the same battle with its
// map at hand, and the passes that run the orders find their cells done.
// Cells computed in the idle time between passes change nothing either, and
// the battle's first turns wait for the cover of the men's halts. Where cells
// are computed in eighths, the wait computes only the sectors the men face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "Net/frame.h"
#include "Net/net_manager.h"
#include "Net/orders.h"
#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/team.h"
#include "sim/combat_rules.h"
#include "sim/cover_map.h"
#include "sim/terrain_grid.h"
#include "support/guards.h"
#include "support/test_env.h"

namespace
{
namespace fs = std::filesystem;

struct Played
{
    std::vector<std::uint64_t> hashes;  // after every pass that ran a turn
    int held = 0;                       // passes whose turn waited for cover cells
    int mostCellsInARunningPass = 0;    // cells a pass that ran a frame computed on reading them
    int framesWithMoves = 0;
    int idleParts = 0;  // parts of cells computed in the idle time
    // Cells computed on reading them in the battle's first turns after its
    // start, when every group halts as its set-up order ends.
    int cellsReadAtTheStart = 0;
};

constexpr int kTurns = 450;

// The demo battle, both sides played by the computer, for kTurns turns from
// the deployment on: with its cover map whole, or filling in with no workers
// and a slice of one cell a pass; `idlePartsPerPass` parts of cells after each
// pass, as the main loop computes them before the next turn.
Played Play(const fs::path& folder, bool filling, int idlePartsPerPass = 0)
{
    Played p;
    set_cover_worker_count(filling ? 0 : -1);
    const int slice = set_battle_cover_wait_slice_ms(filling ? 0 : 20);
    {
        demodata::HeadlessBattle battle(folder, 5, "Crossroads", false);
        battle.UseCoverCache(!filling);
        battle.EnableComputerPlayers(true);
        std::error_code ignored;
        if (filling)
            for (const auto& e : fs::directory_iterator(folder / "models/world", ignored))
                if (e.path().extension() == ".cov") fs::remove(e.path(), ignored);
        if (battle.Start("Crossroads", false, 5, true))
        {
            const cover_map* cover = battle_cover_map();
            const HB_Net::NetManager* engine = HB_Net::GetNetManager();
            EXPECT_EQ(cover && !cover->complete(), filling);
            int startTurns = 0;
            for (int pass = 0; pass < 20000 && static_cast<int>(p.hashes.size()) < kTurns; ++pass)
            {
                const std::int64_t turn = battle.Turn(), frameEnd = engine->frameEnd;
                const int here = cover ? cover->cells_computed_here() : 0;
                battle.Tick();
                for (int part = 0; part < idlePartsPerPass; ++part) advance_battle_cover_in_idle_time();
                if (engine->stalled)
                {
                    ++p.held;
                    continue;
                }
                // A frame ran in this pass: the turn engine moved its end on.
                if (engine->frameEnd != frameEnd && cover && turn == frameEnd)
                    p.mostCellsInARunningPass =
                        std::max(p.mostCellsInARunningPass, cover->cells_computed_here() - here);
                if (engine->started && startTurns < 45 && cover)
                {
                    ++startTurns;
                    p.cellsReadAtTheStart += cover->cells_computed_here() - here;
                }
                p.hashes.push_back(battle.Hash());
            }
            p.idleParts = battle_cover_idle_work_done().parts;
        }
    }
    set_battle_cover_wait_slice_ms(slice);
    set_cover_worker_count(-1);
    return p;
}
}  // namespace

TEST(CoverWait, MoveOrdersWaitForTheirCellsAndTheBattlePlaysAsWithItsMapAtHand)
{
    hbtest::TempWorkDir dir;
    const Played whole = Play(dir.Path() / "whole", false);
    const Played filling = Play(dir.Path() / "filling", true);
    ASSERT_EQ(whole.hashes.size(), static_cast<std::size_t>(kTurns));
    ASSERT_EQ(filling.hashes.size(), static_cast<std::size_t>(kTurns));
    EXPECT_EQ(whole.held, 0);
    EXPECT_GT(filling.held, 0) << "the first move orders' cells were missing";
    for (int t = 0; t < kTurns; ++t)
        ASSERT_EQ(filling.hashes[static_cast<std::size_t>(t)], whole.hashes[static_cast<std::size_t>(t)])
            << "turn " << t << " of " << kTurns;
    // The orders' own cells are ready when their frame runs; a few reads the
    // forecast does not cover (a man halting, a reaction to fire) may still be
    // computed in the pass when the idle-priority workers got no core. Without
    // the wait, the first orders' pass computed 45.
    EXPECT_LE(filling.mostCellsInARunningPass, 12);
    // The battle's first turns wait for the cover the men's halts read where
    // they stand, as every group halts when its set-up order ends: without
    // that wait 19 cells were computed on reading them then.
    EXPECT_LE(filling.cellsReadAtTheStart, 3);

    const Played idle = Play(dir.Path() / "idle", true, 3);
    ASSERT_EQ(idle.hashes.size(), static_cast<std::size_t>(kTurns));
    for (int t = 0; t < kTurns; ++t)
        ASSERT_EQ(idle.hashes[static_cast<std::size_t>(t)], whole.hashes[static_cast<std::size_t>(t)])
            << "turn " << t << " of " << kTurns << " with idle work";
    EXPECT_GE(idle.idleParts, 3 * kTurns / 2) << "the idle time computed cells";
}

TEST(CoverWait, WhereCellsAreComputedInEighthsMoveOrdersWaitOnlyForTheSectorsTheirMenFace)
{
    hbtest::TempWorkDir dir;
    // The demo battle's world, its cells computed in eighths as a wide world's;
    // no workers, an eighth a pass: every eighth is the wait's or a read's.
    set_cover_sweep_from_width(0);
    set_cover_worker_count(0);
    const int slice = set_battle_cover_wait_slice_ms(0);
    hbtest::OnExit restore(
        [slice]
        {
            set_cover_sweep_from_width(-1);
            set_cover_worker_count(-1);
            set_battle_cover_wait_slice_ms(slice);
        });
    demodata::HeadlessBattle battle(dir.Path(), 6, "Crossroads", false);
    battle.UseCoverCache(false);
    battle.EnableComputerPlayers(true);
    std::error_code ignored;
    for (const auto& e : fs::directory_iterator(dir.Path() / "models/world", ignored))
        if (e.path().extension() == ".cov") fs::remove(e.path(), ignored);
    ASSERT_TRUE(battle.Start("Crossroads", false, 6, true));
    const cover_map* cover = battle_cover_map();
    ASSERT_TRUE(cover && !cover->complete());
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    ASSERT_NE(engine, nullptr);

    int frames = 0, deployFrames = 0;
    int forecastCells = 0;      // distinct cells first found missing for each frame
    int waitEighths = 0;        // eighths its waits computed
    int eighthsAtRun = 0;       // read eighths when the last frame ran
    int mostReadAfterARun = 0;  // eighths computed on reading them by the frame and the next pass
    bool fresh = true;
    // The first frame of moves held back: its cover by the idle time alone.
    int idleReads = 0, idleParts = -1;
    engine->SetCoverCheck(
        [&](const HB_Net::HostFrame& frame)
        {
            const std::vector<battle_move> moves = HB_Net::NetManager::FrameMoves(frame);
            if (moves.empty()) return true;
            if (fresh)
            {
                std::vector<int> cells;
                for (const battle_cover_read& r : battle_cover_missing_for_moves(moves))
                    cells.push_back(r.cell);
                std::sort(cells.begin(), cells.end());
                forecastCells += static_cast<int>(std::unique(cells.begin(), cells.end()) - cells.begin());
                fresh = false;
                if (idleParts < 0 && !moves.front().deploy && !cells.empty() &&
                    !battle_cover_ready_for_moves(moves))
                {
                    // Held: the idle time between passes takes up what it waits for first.
                    idleReads = static_cast<int>(battle_cover_missing_for_moves(moves).size());
                    idleParts = 0;
                    for (int part = 0; part < 10000 && !battle_cover_missing_for_moves(moves).empty(); ++part)
                    {
                        const int before = battle_cover_idle_work_done().parts;
                        advance_battle_cover_in_idle_time();
                        idleParts += battle_cover_idle_work_done().parts - before;
                    }
                }
            }
            const int parts = cover->cell_parts_computed();
            const bool ready = battle_cover_ready_for_moves(moves);
            waitEighths += cover->cell_parts_computed() - parts;
            if (ready)
            {
                ++frames;
                deployFrames += moves.front().deploy;
                eighthsAtRun = cover->read_eighths_computed();
                fresh = true;
            }
            return ready;
        });
    // Read eighths from a frame's run to the end of the pass after it.
    for (int pass = 0, pending = 0, from = 0; pass < 20000 && (frames < 4 || pending > 0); ++pass)
    {
        const int before = frames;
        battle.Tick();
        if (pending > 0 && --pending == 0)
            mostReadAfterARun = std::max(mostReadAfterARun, cover->read_eighths_computed() - from);
        if (frames != before)
        {
            from = eighthsAtRun;
            pending = 1;
        }
    }
    engine->SetCoverCheck(nullptr);
    ASSERT_GE(frames, 4);
    ASSERT_GE(deployFrames, 1);
    ASSERT_GT(forecastCells, 50);
    // A man reads the sector he faces, two eighths at most; whole cells would take eight.
    EXPECT_LE(waitEighths, 2 * forecastCells + forecastCells / 4);
    ASSERT_GT(idleReads, 10);
    EXPECT_LE(idleParts, 2 * idleReads) << "the idle time went to other cover first";
    // And the sectors waited for are those read: the frames' halts and searches
    // find them done, but for a few the forecast misses (a search going on to a
    // wider square, a man halting elsewhere).
    EXPECT_LE(mostReadAfterARun, 16);

    // Where a move goes, its men search squares sized by the move: 6 cells on
    // an assault, 5 or 4 on a march, 4 on a cautious move (3 for a team with
    // its own weapon). The forecast reads as far, at a point nothing has read yet.
    const terrain_grid* grid = battle_terrain_grid();
    ASSERT_NE(grid, nullptr);
    const world_point corner =
        grid->origin() + world_point{2.5f * static_cast<float>(grid->width() - 12), 0.0f,
                                     2.5f * static_cast<float>(grid->depth() - 12)};
    full_group* rifles = current_scenario->first_group;
    ASSERT_NE(rifles, nullptr);
    for (team* t = rifles->first_team; t; t = t->next_in_group) t->armed = false;
    auto forecast = [&](int mode) {
        return battle_cover_missing_for_moves({{rifles->slot, false, corner.x, corner.z, mode}}).size();
    };
    const std::size_t assault = forecast(HB_Net::MOVE_ASSAULT), march = forecast(HB_Net::MOVE_MARCH),
                      cautious = forecast(HB_Net::MOVE_CAUTIOUS);
    EXPECT_LT(march, assault);
    EXPECT_LE(cautious, march);

    // A deployment's men face the enemy's teams: its forecast reads that
    // sector, with the enemy's groups deployed earlier in the frame standing
    // at their points.
    const full_group *ours = nullptr, *theirs = nullptr;
    for (const full_group* g = current_scenario->first_group; g; g = g->next_group)
        if (g->first_team) (g->side == 0 ? ours : theirs) = g;
    ASSERT_TRUE(ours && theirs);
    auto sectorsNear = [&](const std::vector<battle_cover_read>& reads, const world_point& p)
    {
        int px = 0, pz = 0, sectors = 0;
        grid->cell_of(p, px, pz);
        for (const battle_cover_read& r : reads)
            if (std::abs(r.cell / grid->width() - px) <= 8 && std::abs(r.cell % grid->width() - pz) <= 8)
                sectors |= r.sector < 0 ? 0x100 : 1 << r.sector;
        return sectors;
    };
    auto facingSectors = [](float h)
    { return 1 << angle_to_octant(h - 0.1f) | 1 << angle_to_octant(h + 0.1f); };
    const int alone =
        sectorsNear(battle_cover_missing_for_moves({{theirs->slot, true, corner.x, corner.z}}), corner);
    EXPECT_EQ(alone, facingSectors(theirs->first_team->facing_to_enemy(corner)));
    // Our group deployed first, where it turns their facing into another sector.
    int moved = 0;
    for (const float fx : {0.1f, 0.5f, 0.9f})
        for (const float fz : {0.1f, 0.5f, 0.9f})
        {
            const world_point at =
                grid->origin() + world_point{2.5f * fx * static_cast<float>(grid->width()), 0.0f,
                                             2.5f * fz * static_cast<float>(grid->depth())};
            if (std::abs(at.x - corner.x) < 60.0f && std::abs(at.z - corner.z) < 60.0f) continue;
            const float facing = theirs->first_team->facing_to_enemy(
                corner, [&](const team& t) { return t.group_slot == ours->slot ? at : t.centre; });
            if (facingSectors(facing) == alone) continue;
            ++moved;
            const int afterOurs =
                sectorsNear(battle_cover_missing_for_moves(
                                {{ours->slot, true, at.x, at.z}, {theirs->slot, true, corner.x, corner.z}}),
                            corner);
            EXPECT_EQ(afterOurs, facingSectors(facing)) << "ours at " << fx << ", " << fz;
        }
    EXPECT_GT(moved, 0) << "no place of our group turns their facing";
}
