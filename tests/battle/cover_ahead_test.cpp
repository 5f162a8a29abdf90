// What the battle is known to read turns before the turn that reads it is
// computed in the turns before, between passes, as the main loop's idle time
// computes it: the move orders of the frame filled for a later turn, and the
// moves the groups' morale checks may start as they fall due together. The
// turn that reads them then waits for little or nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Net/net_manager.h"
#include "Net/orders.h"
#include "demodata/headless_battle.h"
#include "platform/sys/diag.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/cover_schedule.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/cover_map.h"
#include "sim/terrain_grid.h"
#include "support/test_env.h"

namespace
{
namespace fs = std::filesystem;

// No workers, a part of a cell a pass of a turn's wait, cells in eighths as
// a wide world's: every part is the wait's or the idle time's, pass for pass
// the same on every machine.
struct CoverByHand
{
    CoverByHand() : slice(set_battle_cover_wait_slice_ms(0)), budget(set_battle_cover_setup_budget_ms(0))
    {
        set_cover_sweep_from_width(0);
        set_cover_worker_count(0);
    }
    ~CoverByHand()
    {
        set_cover_sweep_from_width(-1);
        set_cover_worker_count(-1);
        set_battle_cover_wait_slice_ms(slice);
        set_battle_cover_setup_budget_ms(budget);
    }
    CoverByHand(const CoverByHand&) = delete;
    CoverByHand& operator=(const CoverByHand&) = delete;
    int slice, budget;
};

void RemoveCoverCaches(const fs::path& root)
{
    std::error_code ignored;
    for (const auto& e : fs::directory_iterator(root / "models/world", ignored))
        if (e.path().extension() == ".cov") fs::remove(e.path(), ignored);
}
}  // namespace

// A move order given in the battle goes into the next frame, filled as the
// frame before it runs and run a frame's length of turns later. The idle
// time between those turns computes its halts and searches, though it has
// little more time than they take: the frame's turn finds them done.
TEST(CoverAhead, AFrameFilledForALaterTurnFindsItsCoverComputedByTheIdleTimeBefore)
{
    hbtest::TempWorkDir dir;
    const CoverByHand byHand;
    demodata::HeadlessBattle battle(dir.Path(), 5, "Crossroads", false);
    battle.UseCoverCache(false);
    battle.EnableComputerPlayers(false);
    RemoveCoverCaches(dir.Path());
    ASSERT_TRUE(battle.Start("Crossroads", false, 5, true));
    const cover_map* cover = battle_cover_map();
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    ASSERT_TRUE(cover && engine && !cover->complete());
    // Past the battle's first turns, which wait for every man's halt.
    for (int pass = 0; pass < 20000 && (battle.Deploying() || !engine->started || battle.Turn() < 90); ++pass)
        battle.Tick();
    ASSERT_TRUE(engine->started);
    full_group* moving = nullptr;
    for (full_group* g = current_scenario->first_group; g && !moving; g = g->next_group)
        if (g->side == 1 && g->first_soldier && g->first_soldier->kind == SOLDIER_MAN) moving = g;
    ASSERT_NE(moving, nullptr);
    // Forty metres towards the middle of the map: ground no search has read.
    const terrain_grid* grid = battle_terrain_grid();
    const world_point middle = grid->origin() + world_point{1.25f * static_cast<float>(grid->width()), 0.0f,
                                                            1.25f * static_cast<float>(grid->depth())};
    world_point to = middle - moving->centre;
    const float length = std::sqrt(to.x * to.x + to.z * to.z);
    ASSERT_GT(length, 50.0f);
    to = moving->centre + world_point{40.0f * to.x / length, 0.0f, 40.0f * to.z / length};
    const std::vector<battle_move> move{{moving->slot, false, to.x, to.z, HB_Net::MOVE_MARCH}};
    const int missing = static_cast<int>(battle_cover_missing_for_moves(move).size());
    ASSERT_GT(missing, 10);
    // The idle time of each pass: twice the order's reads over its frame's turns.
    const int idleParts = 2 * missing / static_cast<int>(engine->frameLength) + 1;
    engine->Enqueue(
        new HB_Net::OrderMove(moving->side, moving->slot, HB_Net::MOVE_MARCH, false, to.x, to.y, to.z));
    int held = 0, ran = -1;
    for (int pass = 0; pass < 2000 && ran < 0; ++pass)
    {
        const int read = cover->read_eighths_computed();
        const world_point before = moving->destination;
        battle.Tick();
        if (engine->stalled) ++held;
        if (moving->destination.x != before.x || moving->destination.z != before.z)
            ran = cover->read_eighths_computed() - read;
        for (int part = 0; part < idleParts; ++part) advance_battle_cover_in_idle_time();
    }
    ASSERT_GE(ran, 0) << "the frame never ran";
    EXPECT_EQ(held, 0) << "passes the order's turn waited for its cover (" << missing << " reads, "
                       << idleParts << " idle parts a pass)";
    EXPECT_EQ(ran, 0) << "eighths computed in the pass that ran the frame";
}

// Every group's morale check falls due at once, every fifteen seconds of the
// battle, and the moves its new state may start are waited for in the turn
// before. Listed seconds ahead, the idle time computes them before: the turns
// of the checks wait fewer passes than where they are listed only in the turn
// before (the same battle: only when cells are computed changes).
TEST(CoverAhead, TheMovesOfTheMoraleChecksFallingDueAreComputedInTheSecondsBefore)
{
    // Passes held for the moves the groups' next orders start, in the
    // battle's first hundred seconds, with the checks listed `aheadMs` before.
    const auto moraleWaits = [](int aheadMs)
    {
        hbtest::TempWorkDir dir;
        const CoverByHand byHand;
        const int previous = set_battle_cover_morale_ahead_ms(aheadMs);
        demodata::HeadlessBattle battle(dir.Path(), 4, "Crossroads", false);
        battle.UseCoverCache(false);
        battle.EnableComputerPlayers(true);
        RemoveCoverCaches(dir.Path());
        int passes = 0;
        if (battle.Start("Crossroads", false, 4, true))
        {
            const HB_Net::NetManager* engine = HB_Net::GetNetManager();
            // The log of the turns' waits says what each waited for.
            const sys::DebugSink before = sys::SetDebugSink(
                [&](std::string_view line)
                {
                    constexpr std::string_view kMoves = "for the moves the groups' next orders start";
                    const std::size_t waited = line.find("a turn waited ");
                    if (waited == std::string_view::npos || line.find(kMoves) == std::string_view::npos)
                        return;
                    passes += std::atoi(std::string(line.substr(waited + 14)).c_str());
                });
            log_battle_cover_waits(true);
            // The main loop's idle time between passes, a little of it.
            constexpr int kIdleParts = 4;
            for (int pass = 0, turns = 0; pass < 40000 && turns < 1500; ++pass)
            {
                battle.Tick();
                turns += !engine->stalled;
                for (int part = 0; part < kIdleParts; ++part) advance_battle_cover_in_idle_time();
            }
            log_battle_cover_waits(false);
            sys::SetDebugSink(before);
        }
        else
            ADD_FAILURE() << "the battle did not start";
        set_battle_cover_morale_ahead_ms(previous);
        return passes;
    };
    const int turnBefore = moraleWaits(0), ahead = moraleWaits(-1);
    ASSERT_GT(turnBefore, 0) << "no turn waited for the moves the morale checks may start";
    EXPECT_LT(ahead, turnBefore);
}
