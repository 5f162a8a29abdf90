// The cover map's workers run in the idle class behind the battle, where a
// busy machine gives them no core. Whenever the battle's thread waits for
// them they share the cores instead: while a turn is held for its cover, and
// in the deployment until every man's halt where he stands is computed, which
// the START's first turns read. Once that is done the START runs its turns
// with no wait.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Net/net_manager.h"
#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/cover_schedule.h"
#include "sim/cover_map.h"
#include "support/test_env.h"

namespace
{
namespace fs = std::filesystem;

// Workers that stay alive, each asleep over a cell: every cell is computed by
// the battle's thread, pass for pass the same whatever the machine does.
struct HeldWorkers
{
    explicit HeldWorkers(int count)
        : slice(set_battle_cover_wait_slice_ms(0)), budget(set_battle_cover_setup_budget_ms(0))
    {
        set_cover_worker_count(count);
        hold_cover_workers(true);
    }
    ~HeldWorkers()
    {
        hold_cover_workers(false);
        set_cover_worker_count(-1);
        set_battle_cover_wait_slice_ms(slice);
        set_battle_cover_setup_budget_ms(budget);
    }
    HeldWorkers(const HeldWorkers&) = delete;
    HeldWorkers& operator=(const HeldWorkers&) = delete;
    int slice, budget;
};

void RemoveCoverCaches(const fs::path& root)
{
    std::error_code ignored;
    for (const auto& e : fs::directory_iterator(root / "models/world", ignored))
        if (e.path().extension() == ".cov") fs::remove(e.path(), ignored);
}
}  // namespace

TEST(CoverUrgency, WorkersShareTheCoresWhileTheBattleWaitsForThemAndTheStartWaitsForNothing)
{
    hbtest::TempWorkDir dir;
    constexpr int kWorkers = 2;
    // Parts of cells the idle time computes between passes: enough for the
    // deployment's halts before the START, too few to spare any wait before.
    constexpr int kIdleParts = 8;
    HeldWorkers held(kWorkers);
    demodata::HeadlessBattle battle(dir.Path(), 4, "Crossroads", false);
    battle.UseCoverCache(false);
    battle.EnableComputerPlayers(true);
    RemoveCoverCaches(dir.Path());
    ASSERT_TRUE(battle.Start("Crossroads", false, 4, true));
    const cover_map* cover = battle_cover_map();
    ASSERT_TRUE(cover && !cover->complete());
    const HB_Net::NetManager* engine = HB_Net::GetNetManager();

    int heldPasses = 0, readyInDeployment = 0, urgentInDeployment = 0;
    int heldAfterStart = 0, turnsAfterStart = 0;
    std::int64_t startTurn = -1, firstBattleTurn = -1;
    bool readyAtStart = false;
    for (int pass = 0; pass < 20000 && firstBattleTurn < 0; ++pass)
    {
        const bool deploying = battle.Deploying();
        // Between passes, as the main loop's idle time does.
        for (int part = 0; part < kIdleParts; ++part) advance_battle_cover_in_idle_time();
        const bool readyBefore = battle_cover_start_halts_ready();
        battle.Tick();
        const std::string at = "pass " + std::to_string(pass) + ", turn " + std::to_string(engine->turn);
        if (deploying && !battle.Deploying())
        {
            startTurn = engine->turn;
            readyAtStart = readyBefore;
        }
        if (engine->stalled)
        {
            ++heldPasses;
            heldAfterStart += startTurn >= 0;
            ASSERT_TRUE(battle_cover_urgent()) << at;
            ASSERT_EQ(cover->workers_in_idle_class(), 0) << at;
            continue;
        }
        turnsAfterStart += startTurn >= 0;
        if (engine->currentPhase == HB_Net::kPhaseDeployment && !engine->started)
        {
            // Asked after the tick: the men may have been placed in it.
            const bool ready = battle_cover_start_halts_ready();
            readyInDeployment += ready;
            urgentInDeployment += !ready;
            ASSERT_EQ(battle_cover_urgent(), !ready) << at;
        }
        if (engine->currentPhase == HB_Net::kPhaseBattle && engine->gameTime > 0)
        {
            firstBattleTurn = engine->turn;
            ASSERT_FALSE(battle_cover_urgent()) << at;
            ASSERT_EQ(cover->workers_in_idle_class(), kWorkers) << at;
        }
    }
    EXPECT_GT(heldPasses, 0) << "the deployment's moves waited for their cover";
    EXPECT_GT(urgentInDeployment, 0) << "the men's halts were missing once they stood";
    EXPECT_GT(readyInDeployment, 0);
    ASSERT_GE(startTurn, 0) << "no START";
    ASSERT_GE(firstBattleTurn, 0) << "no battle turn";
    ASSERT_TRUE(readyAtStart) << "the deployment lasts long enough here for its halts";
    // Nothing left to wait for: the frame the START goes in, the phase
    // change's frame and the battle's first turn, with no pass held on the way.
    EXPECT_EQ(heldAfterStart, 0);
    EXPECT_LE(turnsAfterStart, 3 * engine->frameLength + 1);
}
