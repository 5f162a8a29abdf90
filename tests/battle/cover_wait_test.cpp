// A battle whose cover map is still filling in holds a frame of move orders
// back until the cover cells the orders are known to read are computed, a
// slice of work a pass: it plays turn for turn as the same battle with its
// map at hand, and the passes that run the orders find their cells done.
// Cells computed in the idle time between passes change nothing either, and
// the battle's first turns wait for the cover of the men's halts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "Net/net_manager.h"
#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "sim/cover_map.h"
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
