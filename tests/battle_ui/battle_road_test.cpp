// One whole battle as a player plays it, from the scenario selection to the
// debriefing, through the scripted-input harness: screen ids, texts, frames
// and the turn engine's replay list are checked at each step, and two runs
// with the same seed must end in the same state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "Net/battle_end.h"
#include "Net/game_events.h"
#include "Net/net_manager.h"
#include "Net/orders.h"
#include "battle_ui/battle_popups.h"
#include "battle_ui/debriefing_screen.h"
#include "battle_ui/in_game_screen.h"
#include "battle_ui/order_controller.h"
#include "battle_ui/task_force_screen.h"
#include "sai/player_manager.h"
#include "scenario/battle_state_hash.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "support/scripted_battle.h"
#include "support/test_env.h"
#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "ui/popups/message_box.h"
#include "ui/screen_id.h"
#include "ui/screens/main_menu.h"

namespace
{
constexpr std::uint8_t kP = 25, kZ = 44, kEscape = 1;

struct RoadResult
{
    std::uint64_t hash = 0;
    std::vector<std::tuple<std::string, std::int32_t, std::int64_t>> replay;
};

template <class T>
int CountReplayed()
{
    int n = 0;
    const HB_Net::NetManager* engine = HB_Net::GetNetManager();
    for (int i = 0; engine && i < engine->replay.GetCount(); ++i)
        if (dynamic_cast<T*>(engine->replay.GetAt(i))) ++n;
    return n;
}

// The move orders for one group in the replay list (the computer's are for its own groups).
int MovesFor(std::int32_t groupSlot)
{
    int n = 0;
    const HB_Net::NetManager* engine = HB_Net::GetNetManager();
    for (int i = 0; engine && i < engine->replay.GetCount(); ++i)
        if (const auto* o = dynamic_cast<HB_Net::OrderMove*>(engine->replay.GetAt(i));
            o && o->group == groupSlot)
            ++n;
    return n;
}

// Events of one class waiting in the turn engine's queues.
template <class T>
int Queued()
{
    int n = 0;
    const HB_Net::NetManager* engine = HB_Net::GetNetManager();
    for (const HB_Net::EventQueue& q : engine->eventQueues)
        for (int i = 0; i < q.GetCount(); ++i)
            if (dynamic_cast<T*>(q.At(i))) ++n;
    return n;
}

int Changed(const gfx::Image& a, const gfx::Image& b, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (!std::equal(a.Pixel(x, y), a.Pixel(x, y) + 3, b.Pixel(x, y))) ++n;
    return n;
}

// Ticks until `done` holds (at most `limit` ticks); false when it never did.
template <class F>
bool RunUntil(hbtest::ScriptedBattle& h, F done, int limit = 200)
{
    for (int i = 0; i < limit; ++i)
    {
        if (done()) return true;
        h.Run(1);
    }
    return done();
}

// A ground pixel some way beside the group's first man, above the HUD band.
void GroundBeside(const full_group& g, float dx, std::int32_t& x, std::int32_t& y)
{
    const soldier* man = g.first_soldier;
    const kit::V3 goal{man ? man->position.x + dx : 50.0f, 0.0f, man ? man->position.z : 50.0f};
    hbtest::ScriptedBattle::PixelOf(goal, x, y);
    y = std::min(y, kBattleScreenHudTop - 40);
}

void PlayTheRoad(const std::filesystem::path& folder, RoadResult& out)
{
    hbtest::ScriptedBattle h(folder, hbtest::ScriptedBattle::FromFrontEnd{}, 7, true);
    ASSERT_TRUE(h.FramesEnabled());
    ASSERT_TRUE(h.ok());
    ASSERT_EQ(CurrentScreenId, 8);

    // The scenario selection's proceed button leads to the purchase screen.
    h.Click(950, 697);
    ASSERT_TRUE(RunUntil(h, [&] { return CurrentScreenId == 11 && !TheTaskForceScreen().IsFading(); }));
    TaskForceScreen& tf = TheTaskForceScreen();
    ASSERT_EQ(h.Stack().TopScreen(), &tf);
    const int local = SAI::current_player_manager->GetLocalPlayerIndex();
    const int chosenBefore = tf.chosenLists[local].GetTotalCount();
    const int availableBefore = tf.availableLists[local].GetTotalCount();
    ASSERT_GT(availableBefore, 0);
    const std::int32_t bought = tf.availableLists[local].GetEntry(0).type;
    const int pointsBefore = TaskForceScreen::purchasePoints[local];
    gfx::Image beforeBuy, afterBuy;
    ASSERT_TRUE(h.ReadFrame(beforeBuy));
    h.Click(200, 149);  // the first available row
    EXPECT_EQ(tf.chosenLists[local].GetTotalCount(), chosenBefore + 1);
    EXPECT_EQ(TaskForceScreen::purchasePoints[local], pointsBefore - SAI::GroupList::GetGroupPrice(bought));
    ASSERT_TRUE(h.ReadFrame(afterBuy));
    EXPECT_GT(Changed(beforeBuy, afterBuy, 600, 140, 900, 480), 0)
        << "the chosen list shows the bought group";
    EXPECT_GT(Changed(beforeBuy, afterBuy, 780, 590, 840, 625), 0) << "the points text changed";

    // Start: the box, the build, the box closed, then the battle screen within 0.5 s and a tick.
    h.MouseTo(950, 697);
    h.Run(1);
    h.ButtonDown(0);
    h.Run(1);
    h.ButtonUp(0);
    h.Run(1);  // the click lands; Update shows "Loading world..."
    EXPECT_TRUE(IsMessageBoxShown());
    EXPECT_EQ(TheMessageBox().text, "Loading world...");
    EXPECT_EQ(h.BattleBuilds(), 0);
    h.Run(1);
    EXPECT_EQ(h.BattleBuilds(), 1);
    ASSERT_TRUE(current_scenario);
    // The roster holds the bought force.
    EXPECT_EQ(SAI::current_player_manager->GetPlayerGroups(local)->GetTotalCount(), chosenBefore + 1);
    ASSERT_TRUE(RunUntil(
        h, [&] { return CurrentScreenId == 12; }, 20));
    EXPECT_EQ(h.BattleBuilds(), 1);
    // Black until the deployment: the box over it says the battle is starting.
    ASSERT_TRUE(IsMessageBoxShown());
    EXPECT_EQ(TheMessageBox().text.rfind("Starting the battle: ", 0), 0u) << TheMessageBox().text;
    EXPECT_NE(std::find(h.Sounds().begin(), h.Sounds().end(), "music:amb_gunshotsnobirds(lower).wav"),
              h.Sounds().end());

    // Deployment, with the first group selected.
    InGameScreen& battle = TheInGameScreen();
    ASSERT_TRUE(RunUntil(h, [&] { return !battle.IsFading(); }));
    EXPECT_FALSE(IsMessageBoxShown());
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    EXPECT_EQ(engine->currentPhase, HB_Net::kPhaseDeployment);
    EXPECT_EQ(battle.selectedRow, 0);
    ASSERT_NE(battle.selectedGroup, nullptr);

    // A march order in deployment: one for the deployment and one for the battle phase.
    const std::int32_t squad = battle.selectedGroup->slot;
    const int movesBefore = MovesFor(squad);
    std::int32_t gx, gy;
    GroundBeside(*battle.selectedGroup, 20.0f, gx, gy);
    h.Press(kZ);
    h.Run(1);
    EXPECT_TRUE(h.Orders().IsActive());
    h.Click(gx, gy);
    h.Run(2);
    EXPECT_EQ(MovesFor(squad), movesBefore + 2);
    EXPECT_FALSE(h.Orders().IsActive());

    // The Start switch ends deployment; the game clock runs.
    h.Click(811, 751);
    ASSERT_TRUE(RunUntil(
        h, [&] { return engine->currentPhase == HB_Net::kPhaseBattle && engine->started; }, 30));
    const std::int32_t t0 = engine->gameTime;
    h.Run(5);
    EXPECT_GT(engine->gameTime, t0);

    GroundBeside(*battle.selectedGroup, -20.0f, gx, gy);
    h.Press(kZ);
    h.Run(1);
    h.Click(gx, gy);
    h.Run(3);
    EXPECT_EQ(MovesFor(squad), movesBefore + 3);

    // Pause and unpause.
    h.Press(kP);
    ASSERT_TRUE(RunUntil(
        h, [&] { return engine->paused; }, 40))
        << battle.battleOver << " " << battle.chatOpen << " " << h.Orders().IsActive() << " "
        << (h.Stack().TopScreen() == &battle) << " " << battle.endSent;
    const std::int32_t frozen = engine->gameTime;
    h.Run(5);
    EXPECT_EQ(engine->gameTime, frozen);
    h.Press(kP);
    ASSERT_TRUE(RunUntil(
        h, [&] { return !engine->paused; }, 40));

    // The briefing: the game pauses, the pop-up shows the side's text and leaves after the unpause.
    gfx::Image beforeBriefing, withBriefing;
    ASSERT_TRUE(h.ReadFrame(beforeBriefing));
    h.Click(753, 752);
    ASSERT_TRUE(RunUntil(
        h, [&] { return h.Stack().TopScreen() == &TheInGameBriefingScreen(); }, 20));
    EXPECT_TRUE(engine->paused);
    auto* text = static_cast<HB_UI::TextEdit*>(TheInGameBriefingScreen().GetGadget(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), std::string(current_scenario->texts[15]));
    ASSERT_TRUE(h.ReadFrame(withBriefing));
    EXPECT_GT(Changed(beforeBriefing, withBriefing, 260, 270, 760, 500), 1000);
    h.MouseTo(510, 490);
    h.Run(1);
    h.ButtonDown(0);
    h.Run(1);
    h.ButtonUp(0);
    h.Run(1);
    EXPECT_EQ(TheInGameBriefingScreen().transition, 1);
    ASSERT_TRUE(RunUntil(
        h, [&] { return h.Stack().TopScreen() == &battle; }, 30));
    EXPECT_FALSE(engine->paused);

    // Escape, then Surrender: the battle ends at once (no wait after a surrender request).
    h.Press(kEscape);
    h.Run(2);
    ASSERT_EQ(h.Stack().TopScreen(), &TheSurrenderPopUpScreen());
    h.MouseTo(568, 361);
    h.Run(1);
    h.ButtonDown(0);
    h.Run(1);
    h.ButtonUp(0);
    h.Run(1);
    EXPECT_EQ(Queued<HB_Net::EventSurrender>(), 1);
    EXPECT_NE(h.Stack().TopScreen(), &TheSurrenderPopUpScreen());
    // The end event's barrier lets the screen go: the debriefing is pushed only after it ran.
    ASSERT_TRUE(RunUntil(
        h, [&] { return CurrentScreenId == 13; }, 40));
    EXPECT_EQ(h.Stack().TopScreen(), &TheDebriefingScreen());
    EXPECT_TRUE(battle.endSent);
    EXPECT_TRUE(battle.endReady);
    EXPECT_EQ(current_scenario->defeated_side, 0);
    EXPECT_EQ(engine->requestedPhase, HB_Net::kPhaseDebriefing);
    EXPECT_FALSE(h.Orders().IsActive());
    EXPECT_EQ(h.Orders().PendingCount(), 0);
    EXPECT_EQ(h.Selected(), nullptr);

    out.hash = battle_state_hash(engine->turn);
    for (int i = 0; i < engine->replay.GetCount(); ++i)
        if (const auto* e = dynamic_cast<const HB_Net::Event*>(engine->replay.GetAt(i)))
            out.replay.emplace_back(e->GetClass()->name, e->phase, e->turn);

    // Continue leads to the main menu and frees the battle.
    ASSERT_TRUE(RunUntil(
        h, [&] { return !TheDebriefingScreen().IsFading(); }, 20));
    h.Click(950, 697);
    ASSERT_TRUE(RunUntil(
        h, [&] { return h.Stack().TopScreen() == &TheMainMenuScreen(); }, 40));
    EXPECT_FALSE(current_scenario);
}

}  // namespace

TEST(BattleRoad, AOnePlayerBattleFromTheSelectionToTheDebriefingEndsTheSameEveryRun)
{
    RoadResult first, second;
    {
        hbtest::TempWorkDir dir;
        PlayTheRoad(dir.Path(), first);
    }
    if (HasFatalFailure()) return;
    {
        hbtest::TempWorkDir dir;
        PlayTheRoad(dir.Path(), second);
    }
    if (HasFatalFailure()) return;
    EXPECT_NE(first.hash, 0u);
    EXPECT_EQ(first.hash, second.hash);
    EXPECT_EQ(first.replay, second.replay);
    RecordProperty("final_state_hash", std::to_string(first.hash));
}
