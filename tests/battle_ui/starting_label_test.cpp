// The HUD's START once given, while the battle's turns wait for their cover:
// the button reads STARTING and the clock shows how far the wait has come,
// until the battle's clock moves; then it reads READY for the rest of the battle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Net/net_manager.h"
#include "battle_ui/in_game_screen.h"
#include "battle_ui/task_force_screen.h"
#include "platform/kit/image.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/cover_schedule.h"
#include "screen_steps.h"
#include "sim/cover_map.h"
#include "support/guards.h"
#include "support/scripted_battle.h"
#include "support/test_env.h"
#include "ui/interface_controller.h"
#include "ui/screen_id.h"

using hbtest::Changed;
using hbtest::OnTop;
using hbtest::RunUntil;

TEST(StartingLabel, TheGivenStartSaysTheBattleIsStartingWhileItsTurnsWaitForCover)
{
    // No workers, no set-up budget and one part of a cell a pass: the
    // deployment's moves wait for their cover over many passes.
    const int slice = set_battle_cover_wait_slice_ms(0);
    const int budget = set_battle_cover_setup_budget_ms(0);
    set_cover_worker_count(0);
    hbtest::OnExit restore(
        [=]
        {
            set_battle_cover_wait_slice_ms(slice);
            set_battle_cover_setup_budget_ms(budget);
            set_cover_worker_count(-1);
        });
    hbtest::TempWorkDir dir;
    hbtest::ScriptedBattle h(dir.Path() / "road", hbtest::ScriptedBattle::FromFrontEnd{}, 7, true);
    ASSERT_TRUE(h.FramesEnabled());
    ASSERT_TRUE(h.ok());
    // The cover cache the harness copied in is gone: the battle computes its map.
    h.LeaveCoverMapFilling();
    std::error_code ignored;
    for (const auto& e :
         std::filesystem::directory_iterator(dir.Path() / "road/battle/models/world", ignored))
        if (e.path().extension() == ".cov") std::filesystem::remove(e.path(), ignored);
    h.Click(950, 697);  // the scenario selection's proceed button
    ASSERT_TRUE(RunUntil(h, [&] { return OnTop(h, TheTaskForceScreen()); }));
    h.Click(950, 697);  // the task force's Start
    InGameScreen& screen = TheInGameScreen();
    ASSERT_TRUE(RunUntil(
        h, [&] { return OnTop(h, screen); }, 400));
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->currentPhase, HB_Net::kPhaseDeployment);
    ASSERT_TRUE(RunUntil(
        h, [&] { return battle_cover_wait_percent() >= 0; }, 200))
        << "the deployment's moves found their cover computed";
    EXPECT_FALSE(screen.startingShown) << "not before the player gives the START";
    gfx::Image before;
    ASSERT_TRUE(h.ReadFrame(before));

    h.Click(811, 751);  // the HUD's START
    h.Run(1);
    ASSERT_GE(battle_cover_wait_percent(), 0) << "the turn still waits";
    EXPECT_TRUE(screen.startingShown);
    EXPECT_GE(screen.startingPercent, 0);
    gfx::Image starting;
    ASSERT_TRUE(h.ReadFrame(starting));
    EXPECT_GT(Changed(before, starting, 786, 734, 836, 768), 50) << "the button's picture changed";
    if (const char* out = std::getenv("HB_STARTING_BUTTON_PNG")) kit::WritePng(out, starting);

    // The label stays while a turn waits, until the battle's clock moves;
    // then the button goes. The screen reads the wait as the pass before left it.
    int waits = 0, shownInWaits = 0;
    bool running = false;
    for (int pass = 0; pass < 2000 && !running; ++pass)
    {
        const bool waiting = battle_cover_wait_percent() >= 0;
        running = engine->currentPhase == HB_Net::kPhaseBattle && engine->gameTime > 0;
        h.Run(1);
        if (!waiting || running) continue;
        ++waits;
        shownInWaits += screen.startingShown;
    }
    ASSERT_TRUE(running);
    EXPECT_GT(waits, 0);
    EXPECT_EQ(shownInWaits, waits);
    EXPECT_FALSE(screen.startingShown);

    // For the rest of the battle the place shows START given: READY with its
    // lit lamp, not an empty plate and not a live START.
    h.Run(3);
    gfx::Image battle;
    ASSERT_TRUE(h.ReadFrame(battle));
    int lit = 0;
    for (int y = 738; y < 764; ++y)
        for (int x = 790; x < 796; ++x)
        {
            const std::uint8_t* p = battle.Pixel(x, y);
            lit += p[1] > 180 && p[0] < 170 && p[2] < 140 ? 1 : 0;
        }
    EXPECT_GT(lit, 100) << "no lit lamp in Start's place once the battle runs";
    EXPECT_GT(Changed(before, battle, 786, 734, 836, 768), 50) << "Start still as it was in the deployment";
    if (const char* out = std::getenv("HB_STARTING_BUTTON_PNG"))
        kit::WritePng(std::string(out) + ".battle.png", battle);
}
