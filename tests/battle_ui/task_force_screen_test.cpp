// The task-force purchase screen's list rules, its Start button and the
// other player's force, over the demo data bases and the roster.
#include <gtest/gtest.h>

#include <memory>

#include "Net/event.h"
#include "Net/game_events.h"
#include "Net/net_manager.h"
#include "Net/net_screens.h"
#include "Net/setup_messages.h"
#include "battle_ui/battle_flow_sink.h"
#include "battle_ui/task_force_screen.h"
#include "demodata/headless_battle.h"
#include "sai/player_manager.h"
#include "scenario/data_bases.h"
#include "scenario/scenario.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "ui/popups/message_box.h"
#include "ui/screen_id.h"
#include "ui/screen_input.h"
#include "ui/screens/game_screen.h"
#include "ui/screens/multiplayer_screen.h"
#include "util/options.h"

namespace
{
constexpr int kTypeA = 0, kTypeB = 1;

class TaskForceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        battle = std::make_unique<demodata::HeadlessBattle>(dir.Path() / "battle", 7, "Crossroads", false);
        ASSERT_NE(Group_data_base, nullptr);
        ASSERT_GE(Group_data_base->count, 2);
        roster = SAI::current_player_manager;
        ASSERT_NE(roster, nullptr);
        stack = std::make_unique<InterfaceControllerClass>();
        stack->PushScreen(&screen(), 0);
        ASSERT_TRUE(screen().loaded);
        // Player 0: force [A x 1], reserve [B x 2], points for two of B and a little more.
        priceB = SAI::GroupList::GetGroupPrice(kTypeB);
        ASSERT_GT(priceB, 0);
        points = 2 * priceB + priceB / 2;
        SetRoster({kTypeA}, {kTypeB, kTypeB}, points);
    }
    void TearDown() override
    {
        stack->PopAllScreens();
        stack.reset();
        battle.reset();
    }
    static TaskForceScreen& screen() { return TheTaskForceScreen(); }
    void SetRoster(std::initializer_list<int> force, std::initializer_list<int> reserve, int pts)
    {
        SAI::GroupList f, r;
        for (int t : force) f.Add(t);
        for (int t : reserve) r.Add(t);
        roster->SetPlayerGroups(0, f);
        roster->SetPlayerReserve(0, r);
        roster->SetPurchasePoints(0, pts);
        screen().shownPlayer = 0;
        screen().CopyFromRoster(2);
        screen().UpdateStartButton();
    }
    // The on-screen row of a type in a list, -1 when absent.
    static int RowOf(const SAI::GroupList& list, int type)
    {
        for (int i = 0; i < list.GetSize(); ++i)
            if (list.GetEntry(i).type == type) return i;
        return -1;
    }
    SAI::GroupList& available() { return screen().availableLists[0]; }
    SAI::GroupList& chosen() { return screen().chosenLists[0]; }
    int& pointsLeft() { return TaskForceScreen::purchasePoints[0]; }
    bool StartEnabled() { return screen().GetGadget(1)->enabled; }

    hbtest::TempWorkDir dir;
    std::unique_ptr<demodata::HeadlessBattle> battle;
    std::unique_ptr<InterfaceControllerClass> stack;
    SAI::CPlayerManager* roster = nullptr;
    int priceB = 0;
    int points = 0;
};

TEST_F(TaskForceTest, LoadShowsTheScreenAndClearsAnOldLostConnection)
{
    EXPECT_EQ(CurrentScreenId, 11);
    stack->PopAllScreens();
    screen().connectionLost = true;
    stack->PushScreen(&screen(), 0);
    EXPECT_FALSE(screen().connectionLost);
    // Nothing happens a second after Load: no jump to another screen.
    for (int i = 0; i < 30; ++i) stack->Update(0.067f);
    EXPECT_EQ(stack->TopScreen(), &screen());
}

TEST_F(TaskForceTest, ANetworkVisitAsksForTheTaskForcePhase)
{
    // After a debriefing the engine is in phase 5, where task forces are never carried.
    stack->PopAllScreens();
    roster->SetupNetworkHost();
    hbtest::OnExit back([this] { roster->SetupVsComputer(); });
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    engine->currentPhase = HB_Net::kPhaseDebriefing;
    engine->requestedPhase = HB_Net::kPhaseNone;
    stack->PushScreen(&screen(), 0);
    EXPECT_EQ(engine->requestedPhase, HB_Net::kPhaseSession);
    EXPECT_FALSE(screen().GetGadget(0)->enabled) << "no side switch in a network game";
    // Disabled, it still shows the player's side plate.
    stack->Update(0.067f);
    const HB_UI::Gadget* side = screen().GetGadget(0);
    EXPECT_GE(side->state, 2);
    EXPECT_NE(side->GetStateImage(side->state), nullptr) << "side plate in state " << side->state;
}

TEST_F(TaskForceTest, TheSideSwitchShowsThePictureOfTheSideWhoseListsAreShown)
{
    hbtest::OnExit input([] { SetScreenInput(ScreenInputRecord{}); });
    auto tick = [this](bool down)
    {
        ScreenInputRecord in;
        in.mouseX = 515;
        in.mouseY = 400;
        in.buttonDown[0] = down;
        SetScreenInput(in);
        stack->HandleInput(0.067f);
        stack->Update(0.067f);
    };
    for (int i = 0; i < 10; ++i) tick(false);  // past the fade-in
    const HB_UI::Gadget* side = screen().GetGadget(0);
    ASSERT_TRUE(side->enabled);
    const int first = roster->GetPlayerSide(screen().shownPlayer);
    ASSERT_TRUE(first == 0 || first == 1);
    EXPECT_EQ(side->state, first);
    for (int click = 1; click <= 3; ++click)
    {
        tick(true);
        tick(false);
        tick(false);
        const int shown = roster->GetPlayerSide(screen().shownPlayer);
        EXPECT_EQ(shown, click % 2 ? 1 - first : first) << "click " << click;
        EXPECT_EQ(side->state, shown) << "the picture after click " << click;
    }
}

TEST_F(TaskForceTest, BuyingReturningAndFreeGroupsFollowTheRoster)
{
    EXPECT_EQ(chosen().GetCount(kTypeA), 1);
    EXPECT_EQ(available().GetCount(kTypeB), 2);
    EXPECT_TRUE(StartEnabled());

    screen().BuyRow(RowOf(available(), kTypeB));
    EXPECT_EQ(pointsLeft(), points - priceB);
    EXPECT_EQ(chosen().GetCount(kTypeB), 1);

    // The initial force's A goes back as a free group, without a refund.
    screen().ReturnRow(RowOf(chosen(), kTypeA));
    EXPECT_EQ(pointsLeft(), points - priceB);
    EXPECT_EQ(available().GetFreeCount(kTypeA), 1);
    // Taking it again costs nothing, even with no points left.
    pointsLeft() = 0;
    screen().BuyRow(RowOf(available(), kTypeA));
    EXPECT_EQ(pointsLeft(), 0);
    EXPECT_EQ(chosen().GetCount(kTypeA), 1);
    EXPECT_EQ(available().GetCount(kTypeA), 0);
    // A type that costs more than the points left cannot be bought.
    screen().BuyRow(RowOf(available(), kTypeB));
    EXPECT_EQ(chosen().GetCount(kTypeB), 1);
    pointsLeft() = points - priceB;
    screen().BuyRow(RowOf(available(), kTypeB));
    EXPECT_EQ(pointsLeft(), points - 2 * priceB);
    // A bought B comes back with its price.
    screen().ReturnRow(RowOf(chosen(), kTypeB));
    EXPECT_EQ(pointsLeft(), points - priceB);

    // Rows past the end and the computer's lists take no clicks.
    screen().BuyRow(available().GetSize());
    screen().ReturnRow(-1);
    screen().shownPlayer = 1;
    const int before = screen().chosenLists[1].GetTotalCount();
    screen().BuyRow(0);
    EXPECT_EQ(screen().chosenLists[1].GetTotalCount(), before);
    screen().shownPlayer = 0;

    // Start writes the lists back: free groups are dropped from the reserve.
    screen().ReturnRow(RowOf(chosen(), kTypeA));
    ASSERT_EQ(available().GetFreeCount(kTypeA), 1);
    screen().WriteBackToRoster();
    EXPECT_EQ(roster->GetPlayerReserve(0)->GetCount(kTypeA), 0);
    EXPECT_EQ(roster->GetPlayerGroups(0)->GetCount(kTypeB), 1);
    EXPECT_EQ(roster->GetPurchasePoints(0), points - priceB);
}

TEST_F(TaskForceTest, StartIsEnabledForOneToTwentyChosenGroups)
{
    struct Case
    {
        int groups;
        bool enabled;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{20, true}, Case{21, false}})
    {
        chosen().Clear();
        for (int i = 0; i < c.groups; ++i) chosen().Add(kTypeA);
        screen().UpdateStartButton();
        EXPECT_EQ(StartEnabled(), c.enabled) << c.groups << " groups";
    }
}

TEST_F(TaskForceTest, ScrollingStopsAtTheLastFullPageAndFollowsShorterLists)
{
    // 25 types: copies of the first row past the demo table's end, for this test only.
    auto& table = *Group_data_base;
    const int rows = table.count;
    hbtest::OnExit restore([&table, rows] { table.count = rows; });
    for (int i = rows; i < 25; ++i) table.rows[static_cast<std::size_t>(i)] = table.rows[0];
    table.count = std::max(rows, 25);
    SAI::GroupList many;
    for (int t = 0; t < 25; ++t) many.Add(t);
    roster->SetPlayerReserve(0, many);
    roster->SetPurchasePoints(0, 1000000);
    screen().CopyFromRoster(2);
    TaskForceScreen::availableScroll = 0;
    for (int i = 0; i < 10; ++i) screen().ScrollAvailable(1);
    EXPECT_EQ(TaskForceScreen::availableScroll, 6);
    screen().BuyRow(24);
    screen().BuyRow(23);
    EXPECT_EQ(TaskForceScreen::availableScroll, 4);
    for (int i = 0; i < 10; ++i) screen().ScrollAvailable(-1);
    EXPECT_EQ(TaskForceScreen::availableScroll, 0);
}

TEST_F(TaskForceTest, TheOtherPlayersForceIsTakenOnlyWithinTheRules)
{
    auto& table = *Group_data_base;
    const int rows = table.count;
    hbtest::OnExit restore([&table, rows] { table.count = rows; });
    const int priceA = SAI::GroupList::GetGroupPrice(kTypeA);
    // What the other player (1) may spend: its points and its initial force.
    SAI::GroupList initial;
    initial.Add(kTypeA);
    roster->SetPlayerGroups(1, initial);
    roster->SetPurchasePoints(1, 3 * priceA);
    const int allowance = 4 * priceA;

    struct Case
    {
        const char* what;
        int count;
        bool lastTypeOutsideTable;
        int points;
        bool taken;
        int peerPoints = 3;  // in prices of A, on top of the initial force
    };
    const Case cases[] = {
        {"within the points", allowance / std::max(priceA, 1), false, 0, true},
        {"more than 20 groups", 21, false, 0, false},
        {"more than 20 groups that it could pay for", 21, false, 0, false, 40},
        {"20 groups that it can pay for", 20, false, 0, true, 40},
        {"a type outside the group table", 1, true, 0, false},
        {"costing more than the points and the force", allowance / std::max(priceA, 1) + 1, false, 0, false},
        {"negative points left", 1, false, -5, false},
    };
    ASSERT_GT(priceA, 0);
    for (const Case& c : cases)
    {
        table.count = rows;
        roster->SetPurchasePoints(1, c.peerPoints * priceA);
        screen().chosenLists[1].Clear();
        screen().chosenLists[1].Add(kTypeB);
        TaskForceScreen::purchasePoints[1] = 77;
        screen().remoteRefused = false;
        SAI::GroupList available, chosen;
        for (int i = 0; i < c.count; ++i) chosen.Add(kTypeA);
        if (c.lastTypeOutsideTable)
        {
            chosen.Add(rows - 1);
            table.count = rows - 1;  // the peer's table is larger than ours
        }
        EXPECT_EQ(screen().SetRemoteTaskForce(available, chosen, c.points), c.taken) << c.what;
        table.count = rows;
        if (c.taken) continue;
        EXPECT_TRUE(screen().remoteRefused) << c.what;
        EXPECT_EQ(screen().chosenLists[1].GetCount(kTypeB), 1) << c.what << ": the old lists stay";
        EXPECT_EQ(TaskForceScreen::purchasePoints[1], 77) << c.what;
    }
}

// One machine may press Start before the other's screen has read the
// scenario: its force waits for that screen's Load and is checked then,
// against the scenario's points rather than against nothing.
TEST_F(TaskForceTest, AForceThatComesBeforeTheScreenIsCheckedOnceItHasReadTheScenario)
{
    hbtest::OnExit sink{[old = HB_Net::SetScreenSink(&TheBattleFlowScreenSink())]
                        { HB_Net::SetScreenSink(old); }};
    hbtest::OnExit back(
        [this]
        {
            roster->SetupVsComputer();
            HB_Net::TaskForceData::ResetFlags();
            screen().remotePending = false;
        });
    struct Case
    {
        const char* what;
        int groups;
        bool taken;
    };
    for (const Case& c : {Case{"within the rules", 1, true}, Case{"more than 20 groups", 21, false}})
    {
        SCOPED_TRACE(c.what);
        stack->PopAllScreens();
        ASSERT_FALSE(screen().loaded);
        roster->SetupNetworkHost();
        HB_Net::TaskForceData::ResetFlags();
        screen().remoteRefused = false;
        screen().chosenLists[1].Clear();
        // Nothing of the scenario is known yet.
        roster->SetPlayerGroups(1, SAI::GroupList());
        roster->SetPurchasePoints(1, 0);
        SAI::GroupList available, chosen;
        for (int i = 0; i < c.groups; ++i) chosen.Add(kTypeA);
        HB_Util::RefPtr<HB_Net::TaskForceData> force(new HB_Net::TaskForceData(available, chosen, 0, 1));
        force->Execute();
        EXPECT_FALSE(screen().remoteRefused);
        stack->PushScreen(&screen(), 0);
        EXPECT_EQ(screen().remoteRefused, !c.taken);
        EXPECT_EQ(screen().chosenLists[1].GetCount(kTypeA), c.taken ? 1 : 0);
        EXPECT_EQ(stack->TopScreen() == &TheMessageBox(), !c.taken) << "a refusal ends the game with its box";
    }
}

// A network battle that ends with a lost connection is still up when the
// player is back on the multiplayer screen. The next session's roster must
// come through to the task force, where the other player's force is checked
// against it.
TEST_F(TaskForceTest, ANewNetworkGameAfterALostConnectionTakesTheOtherPlayersForce)
{
    hbtest::OnExit sink{[old = HB_Net::SetScreenSink(&TheBattleFlowScreenSink())]
                        { HB_Net::SetScreenSink(old); }};
    hbtest::OnExit back(
        [this]
        {
            roster->SetupVsComputer();
            HB_Net::TaskForceData::ResetFlags();
        });
    stack->PopAllScreens();
    ASSERT_TRUE(battle->Start("Crossroads", false, 7));
    ASSERT_NE(current_scenario, nullptr);
    if (!roster->IsStarted()) roster->StartAI();  // as the battle runs it
    HB_Net::GetNetManager()->started = true;
    stack->PopAllScreens();
    // The lost connection's OK leads to the multiplayer screen; this machine hosts again and a client joins.
    stack->PushScreen(&TheMultiplayerScreen(), 0);
    EXPECT_EQ(current_scenario, nullptr);
    EXPECT_FALSE(HB_Net::GetNetManager()->started);
    roster->SetupNetworkHost();
    roster->SetClientPlayer("Bob");
    stack->PopAllScreens();
    // The host picks the scenario; both go to the task force.
    stack->PushScreen(&TheGameScreen(), 0);
    EXPECT_EQ(roster->GetPlayerCount(), 2);
    stack->PopAllScreens();
    stack->PushScreen(&screen(), 0);
    ASSERT_TRUE(screen().loaded);
    SAI::GroupList available, chosen;
    chosen.Add(kTypeA);
    EXPECT_TRUE(screen().SetRemoteTaskForce(available, chosen, 0));
    EXPECT_FALSE(screen().remoteRefused);
    EXPECT_EQ(screen().chosenLists[1].GetCount(kTypeA), 1);
}

TEST_F(TaskForceTest, ARefusedForceBuildsNoBattle)
{
    int builds = 0;
    TaskForceLinks links;
    links.startBattle = [&builds](const std::string&)
    {
        ++builds;
        return true;
    };
    SetTaskForceLinks(links);
    hbtest::OnExit unlink([] { SetTaskForceLinks({}); });
    SAI::GroupList available, chosen;
    for (int i = 0; i < 21; ++i) chosen.Add(kTypeA);
    EXPECT_FALSE(screen().SetRemoteTaskForce(available, chosen, 0));
    TaskForceScreen::startRequested = true;
    screen().SetTaskForcesReady();
    for (int i = 0; i < 5; ++i) stack->Update(0.067f);
    EXPECT_EQ(builds, 0);
    EXPECT_FALSE(TaskForceScreen::loadPending);
}

TEST_F(TaskForceTest, OnePlayerStartShowsTheBoxThenBuildsThenFadesIntoTheBattle)
{
    int builds = 0;
    TaskForceLinks links;
    links.startBattle = [&builds](const std::string&)
    {
        ++builds;
        return true;
    };
    SetTaskForceLinks(links);
    hbtest::OnExit unlink([] { SetTaskForceLinks({}); });
    for (int i = 0; i < 10; ++i) stack->Update(0.067f);  // the fade-in
    TaskForceScreen::startRequested = true;
    screen().taskForcesReady = screen().dataLoadedReady = true;
    stack->Update(0.067f);
    EXPECT_TRUE(TaskForceScreen::loadPending);
    EXPECT_EQ(builds, 0);
    stack->Update(0.067f);
    EXPECT_EQ(builds, 1);
    EXPECT_FALSE(HB_Net::GetNetManager()->watchdogEnabled);
    stack->Update(0.067f);
    EXPECT_EQ(screen().transition, 1);
    EXPECT_TRUE(HB_Net::GetNetManager()->watchdogEnabled);
    EXPECT_FLOAT_EQ(screen().transitionTimer, 0.5f);
}

class Target : public GameWindowClass
{
public:
    Target() : GameWindowClass(false) {}
};

TEST_F(TaskForceTest, BackLeavesHalfASecondLaterAndTellsTheOtherPlayerInANetworkGame)
{
    for (bool network : {false, true})
    {
        stack->PopAllScreens();
        if (network) roster->SetupNetworkHost();
        hbtest::OnExit back([this] { roster->SetupVsComputer(); });
        Target target;
        TaskForceLinks links;
        links.backTarget = [&target](int, bool) -> GameWindowClass* { return &target; };
        SetTaskForceLinks(links);
        hbtest::OnExit unlink([] { SetTaskForceLinks({}); });
        hbtest::OnExit input([] { SetScreenInput(ScreenInputRecord{}); });
        HB_Net::NetManager* engine = HB_Net::GetNetManager();
        engine->eventQueues[0].Clear();
        stack->PushScreen(&screen(), 0);
        for (int i = 0; i < 10; ++i) stack->Update(0.067f);  // the fade-in
        ScreenInputRecord r;
        r.mouseX = 500;
        r.mouseY = 500;
        SetScreenInput(r);
        stack->HandleInput(0.067f);  // the first position only places the cursor
        stack->Update(0.067f);
        r.mouseX = 70;
        r.mouseY = 696;
        for (bool down : {false, true, false})
        {
            r.buttonDown[0] = down;
            SetScreenInput(r);
            stack->HandleInput(0.067f);
            stack->Update(0.067f);
        }
        ASSERT_EQ(screen().transition, 2) << network;
        int quits = 0;
        for (int i = 0; i < engine->eventQueues[0].GetCount(); ++i)
            if (dynamic_cast<HB_Net::EventPlayerQuit*>(engine->eventQueues[0].At(i))) ++quits;
        EXPECT_EQ(quits, network ? 1 : 0);
        int updates = 0;
        while (stack->TopScreen() != &target && updates < 30)
        {
            stack->Update(0.067f);
            ++updates;
        }
        EXPECT_EQ(stack->TopScreen(), &target) << network;
        EXPECT_NEAR(updates * 0.067f, 0.5f, 0.07f) << network;
        stack->PopAllScreens();
    }
}

// A battle that cannot be built tells the player so and stays on this screen.
TEST_F(TaskForceTest, AStartThatBuildsNoBattleSaysSoAndStays)
{
    TaskForceLinks links;
    links.startBattle = [](const std::string&) { return false; };
    SetTaskForceLinks(links);
    hbtest::OnExit unlink([] { SetTaskForceLinks({}); });
    for (int i = 0; i < 10; ++i) stack->Update(0.067f);
    TaskForceScreen::startRequested = true;
    screen().taskForcesReady = screen().dataLoadedReady = true;
    stack->Update(0.067f);  // "Loading world..."
    stack->Update(0.067f);  // the build fails
    ASSERT_TRUE(IsMessageBoxShown());
    EXPECT_EQ(TheMessageBox().text, "The selected scenario file is corrupt and cannot be used.");
    EXPECT_EQ(TheMessageBox().buttonMask, MSGBOX_OK);
    EXPECT_FALSE(TaskForceScreen::loadPending);
    EXPECT_TRUE(HB_Net::GetNetManager()->watchdogEnabled);
    for (int i = 0; i < 20; ++i) stack->Update(0.067f);
    EXPECT_NE(screen().transition, 1) << "no battle screen without a battle";
}

// A scenario file that is not there (a basic-training school without its
// scenario) leaves the lists empty and tells the player which file is missing.
TEST_F(TaskForceTest, AMissingScenarioFileIsNamedInABox)
{
    stack->PopAllScreens();
    const int kind = current_options->game_kind;
    const std::string name = current_options->scenario_name;
    hbtest::OnExit restore(
        [kind, name]
        {
            current_options->game_kind = kind;
            current_options->scenario_name = name;
        });
    current_options->game_kind = 3;
    current_options->scenario_name = "No Such School";  // the data set has the five real ones
    stack->PushScreen(&screen(), 0);
    EXPECT_FALSE(IsMessageBoxShown()) << "not pushed during the screen's own push";
    // The box comes once the screen has faded in.
    for (int i = 0; i < 100 && !IsMessageBoxShown(); ++i) stack->Update(0.067f);
    ASSERT_TRUE(IsMessageBoxShown());
    EXPECT_EQ(TheMessageBox().text, "Unable to open game\\Basic\\No Such School.scn");
    stack->Update(0.067f);
    EXPECT_EQ(stack->Depth(), 2) << "said once";
}

// The details show how many men a group has: every member code of its row,
// whatever unit row each code led to (the first unit row is a man too).
TEST_F(TaskForceTest, GroupDetailsCountEveryMemberOfTheGroup)
{
    const struct
    {
        const char* name;
        const char* men;
    } cases[] = {{"Rifle squad", "7"},   {"Tank section", "3"},    {"Infantry squad", "12"}, {"MG team", "4"},
                 {"Anti-tank gun", "2"}, {"Schuetzengruppe", "6"}, {"Pak section", "2"}};
    for (const auto& c : cases)
    {
        int type = -1;
        for (int t = 0; t < Group_data_base->count && type < 0; ++t)
            if (group_row_name(t) == c.name) type = t;
        ASSERT_GE(type, 0) << c.name;
        screen().ShowGroupDetails(type);
        auto* members = static_cast<HB_UI::TextEdit*>(screen().GetGadget(17));
        ASSERT_NE(members, nullptr);
        EXPECT_EQ(members->GetText(), c.men) << c.name;
    }
}

}  // namespace
