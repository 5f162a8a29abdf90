// Every game kind of the demo data set played headless from its own screen to
// its debriefing through the scripted-input harness: a battle; the operation's
// three days in turn, each with an enemy on the field; a campaign step; and
// each school of basic training.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Net/net_manager.h"
#include "battle_ui/basic_training_screen.h"
#include "battle_ui/battle_popups.h"
#include "battle_ui/debriefing_screen.h"
#include "battle_ui/in_game_screen.h"
#include "battle_ui/task_force_screen.h"
#include "sai/player_manager.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "screen_steps.h"
#include "support/scripted_battle.h"
#include "support/test_env.h"
#include "ui/interface_controller.h"
#include "ui/popups/message_box.h"
#include "ui/screen_id.h"
#include "util/options.h"

using hbtest::OnTop;
using hbtest::RunUntil;

namespace
{
// A press and release of the left button over a point, as a player clicks a button.
void Press(hbtest::ScriptedBattle& h, int x, int y)
{
    h.MouseTo(x, y);
    h.Run(1);
    h.ButtonDown(0);
    h.Run(1);
    h.ButtonUp(0);
    h.Run(1);
}

// Fit men of a side's groups in action.
int FitMen(int side)
{
    int men = 0;
    for (int g = 0; g < current_scenario->group_count; ++g)
        if (const full_group* p = get_group(g); p && p->side == side && p->status == GROUP_IN_ACTION)
            men += p->fit_count;
    return men;
}

struct Played
{
    std::string scenario;
    int ownMen = 0, enemyMen = 0;
    bool debriefed = false;
};

// From the task-force screen: Start, the battle screen's deployment, its Start switch, then
// a short time limit that ends the battle, to the debriefing. The men each side fields
// when the battle begins are recorded.
void PlayFromTaskForce(hbtest::ScriptedBattle& h, Played& out)
{
    ASSERT_TRUE(RunUntil(h, [&] { return OnTop(h, TheTaskForceScreen()); }));
    out.scenario = std::string(current_options->scenario_name);
    Press(h, 950, 697);  // Start
    ASSERT_TRUE(RunUntil(
        h, [&] { return OnTop(h, TheInGameScreen()); }, 400))
        << out.scenario << ": the battle screen did not come";
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->currentPhase, HB_Net::kPhaseDeployment);
    // A school's briefing is its lesson: it opens by itself; other battles keep it behind its button.
    const bool school = current_options->game_kind == 3;
    const bool briefed = RunUntil(
        h, [&] { return OnTop(h, TheInGameBriefingScreen()); }, 40);
    ASSERT_EQ(briefed, school) << out.scenario;
    if (school)
    {
        h.Click(510, 490);  // OK
        ASSERT_TRUE(RunUntil(
            h, [&] { return OnTop(h, TheInGameScreen()) && !engine->paused; }, 60))
            << out.scenario << ": the briefing did not close";
    }
    h.Click(811, 751);  // the Start switch ends deployment
    ASSERT_TRUE(RunUntil(
        h, [&] { return engine->currentPhase == HB_Net::kPhaseBattle && engine->started; }, 60));
    const int local = SAI::current_player_manager->GetLocalPlayerSide();
    out.ownMen = FitMen(local);
    out.enemyMen = FitMen(1 - local);
    engine->timeLimit = engine->gameTime + 3000;
    ASSERT_TRUE(RunUntil(
        h, [&] { return OnTop(h, TheDebriefingScreen()); }, 600))
        << out.scenario << ": no debriefing";
    out.debriefed = CurrentScreenId == 13;
}

// The debriefing's Continue, once its fade-in is over.
void Continue(hbtest::ScriptedBattle& h)
{
    ASSERT_TRUE(RunUntil(
        h, [&] { return OnTop(h, TheDebriefingScreen()); }, 40));
    h.Click(950, 697);
}
}  // namespace

TEST(GameKinds, ABattleFromTheSelectionToTheDebriefing)
{
    hbtest::TempWorkDir dir;
    hbtest::ScriptedBattle::FromFrontEnd from;
    from.scenario = "Village Church";
    hbtest::ScriptedBattle h(dir.Path(), from);
    ASSERT_TRUE(h.ok());
    ASSERT_EQ(CurrentScreenId, 8);
    h.Click(950, 697);  // the selection's proceed button
    Played p;
    PlayFromTaskForce(h, p);
    if (HasFatalFailure()) return;
    EXPECT_EQ(p.scenario, "Village Church");
    EXPECT_GT(p.ownMen, 0);
    EXPECT_GT(p.enemyMen, 0);
    EXPECT_TRUE(p.debriefed);
}

TEST(GameKinds, EachDayOfTheOperationHasAnEnemy)
{
    hbtest::TempWorkDir dir;
    hbtest::ScriptedBattle::FromFrontEnd from;
    from.gameKind = 1;
    from.scenario = "River Line";
    hbtest::ScriptedBattle h(dir.Path(), from);
    ASSERT_TRUE(h.ok());
    h.Click(950, 697);
    for (const char* day : {"River Line", "River Line 2", "River Line 3"})
    {
        SCOPED_TRACE(day);
        Played p;
        PlayFromTaskForce(h, p);
        if (HasFatalFailure()) return;
        std::printf("%s: %d men against %d\n", day, p.ownMen, p.enemyMen);
        EXPECT_EQ(p.scenario, day);
        EXPECT_GT(p.enemyMen, 0) << day << " has no enemy";
        EXPECT_TRUE(p.debriefed);
        if (std::string(day) == "River Line 3")
        {
            EXPECT_TRUE(TheDebriefingScreen().nextScenario.empty())
                << "the operation ends with its third day";
            break;
        }
        EXPECT_FALSE(TheDebriefingScreen().nextScenario.empty());
        Continue(h);
        if (HasFatalFailure()) return;
    }
}

TEST(GameKinds, ACampaignGoesOnFromItsFirstBattleToTheNext)
{
    hbtest::TempWorkDir dir;
    hbtest::ScriptedBattle::FromFrontEnd from;
    from.gameKind = 2;
    from.scenario = "Village Road";
    hbtest::ScriptedBattle h(dir.Path(), from);
    ASSERT_TRUE(h.ok());
    h.Click(950, 697);
    Played p;
    PlayFromTaskForce(h, p);
    if (HasFatalFailure()) return;
    EXPECT_EQ(p.scenario, "Village Road");
    EXPECT_GT(p.enemyMen, 0);
    EXPECT_EQ(TheDebriefingScreen().nextScenario, "Village Road 2");
    Continue(h);
    if (HasFatalFailure()) return;
    // The next battle's purchase screen, with the force that came through.
    ASSERT_TRUE(RunUntil(h, [&] { return OnTop(h, TheTaskForceScreen()); }));
    EXPECT_EQ(current_options->scenario_name, "Village Road 2");
    const int local = SAI::current_player_manager->GetLocalPlayerIndex();
    EXPECT_GT(TheTaskForceScreen().chosenLists[local].GetTotalCount(), 0);
}

TEST(GameKinds, EverySchoolOfBasicTrainingStartsAndPlays)
{
    // The schools' buttons, top to bottom.
    const int buttonY[5] = {232, 323, 415, 508, 601};
    for (int school = 0; school < 5; ++school)
    {
        SCOPED_TRACE(kSchoolNames[school]);
        hbtest::TempWorkDir dir;
        hbtest::ScriptedBattle::FromFrontEnd from;
        from.basicTraining = true;
        hbtest::ScriptedBattle h(dir.Path(), from);
        ASSERT_TRUE(h.ok());
        h.Click(173, buttonY[school]);
        ASSERT_TRUE(RunUntil(h, [&] { return OnTop(h, TheTaskForceScreen()); }));
        EXPECT_EQ(current_options->game_kind, 3);
        EXPECT_EQ(current_options->scenario_name, kSchoolNames[school]);
        // The school's force is chosen: Start can be pressed.
        EXPECT_TRUE(TheTaskForceScreen().GetGadget(1)->enabled);
        Played p;
        PlayFromTaskForce(h, p);
        if (HasFatalFailure()) return;
        EXPECT_GT(p.ownMen, 0);
        EXPECT_GT(p.enemyMen, 0);
        EXPECT_TRUE(p.debriefed);
    }
}

TEST(GameKinds, AMissingSchoolTellsThePlayerWhyNothingCanBeBought)
{
    hbtest::TempWorkDir dir;
    hbtest::ScriptedBattle::FromFrontEnd from;
    from.basicTraining = true;
    hbtest::ScriptedBattle h(dir.Path(), from);
    ASSERT_TRUE(h.ok());
    ASSERT_TRUE(std::filesystem::remove(dir.Path() / "battle" / "game" / "Basic" / "NCO School.scn"));
    h.Click(173, 232);
    ASSERT_TRUE(RunUntil(h, [] { return IsMessageBoxShown(); }));
    EXPECT_EQ(TheMessageBox().text, "Unable to open game\\Basic\\NCO School.scn");
    EXPECT_FALSE(TheTaskForceScreen().GetGadget(1)->enabled) << "no force to start with";
}
