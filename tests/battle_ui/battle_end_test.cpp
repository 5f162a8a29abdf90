// The end of a battle on the battle screen, and its two pop-ups, over the
// demo battle in the scripted-input harness with the program's screen sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Net/battle_end.h"
#include "Net/game_events.h"
#include "Net/net_manager.h"
#include "Net/net_screens.h"
#include "battle_ui/battle_flow_sink.h"
#include "battle_ui/battle_popups.h"
#include "battle_ui/in_game_screen.h"
#include "sai/map_manager.h"
#include "sai/player_manager.h"
#include "scenario/scenario.h"
#include "support/guards.h"
#include "support/scripted_battle.h"
#include "support/test_env.h"
#include "ui/font.h"
#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "util/options.h"

namespace
{
constexpr std::uint8_t kEscape = 1, kP = 25;

template <class T>
int Queued(int phase = -1)
{
    int n = 0;
    const HB_Net::NetManager* engine = HB_Net::GetNetManager();
    for (int p = 0; p < static_cast<int>(engine->eventQueues.size()); ++p)
    {
        if (phase >= 0 && p != phase) continue;
        const HB_Net::EventQueue& q = engine->eventQueues[static_cast<std::size_t>(p)];
        for (int i = 0; i < q.GetCount(); ++i)
            if (dynamic_cast<T*>(q.At(i))) ++n;
    }
    return n;
}

class BattleEnd : public testing::Test
{
protected:
    void SetUp() override { Start(false); }
    // The battle afresh; with frames, fonts load and the screen's texts are drawn.
    void Start(bool frames)
    {
        if (harness)
        {
            HB_Net::SetScreenSink(previous);
            harness.reset();
        }
        harness = std::make_unique<hbtest::ScriptedBattle>(dir.Path(), 7, frames);
        previous = HB_Net::SetScreenSink(&TheBattleFlowScreenSink());
        ASSERT_TRUE(harness->ok());
        BattleScreenLinks& links = GetBattleScreenLinks();
        links.pushDebriefing = [this] { ++debriefings; };
        links.pushSurrenderPopUp = [this] { harness->Stack().PushScreen(&TheSurrenderPopUpScreen(), 0); };
        links.pushBriefing = [this] { harness->Stack().PushScreen(&TheInGameBriefingScreen(), 0); };
        engine = HB_Net::GetNetManager();
        engine->timeLimit = -1;
    }
    void TearDown() override
    {
        HB_Net::SetScreenSink(previous);
        harness.reset();
    }
    InGameScreen& screen() { return harness->Screen(); }
    // Escape opens the give-up pop-up; a click on SURRENDER, pressed and released.
    void SurrenderByThePopUp()
    {
        harness->Press(kEscape);
        harness->Run(2);
        ASSERT_EQ(harness->Stack().TopScreen(), &TheSurrenderPopUpScreen());
        harness->MouseTo(568, 361);
        harness->Run(1);
        harness->ButtonDown(0);
        harness->Run(1);
        harness->ButtonUp(0);
    }
    // Every victory location of the battlefield held by `side` (-1: shared).
    void GiveLocations(int side)
    {
        holder = side;
        BattleScreenLinks& links = GetBattleScreenLinks();
        links.sideHoldsAllLocations = [this](int s) { return s == holder; };
        links.anyVictoryLocation = [this] { return locations; };
    }
    int holder = -1;
    bool locations = true;

    hbtest::TempWorkDir dir;
    std::unique_ptr<hbtest::ScriptedBattle> harness;
    HB_Net::ScreenSink* previous = nullptr;
    HB_Net::NetManager* engine = nullptr;
    int debriefings = 0;
};

TEST(BattleEndTexts, CountdownShowsMinutesAndTwoDigitSeconds)
{
    struct Case
    {
        std::int32_t ms;
        const char* minutes;
        const char* seconds;
    };
    for (const Case c : {Case{119500, "1", ":59"}, Case{120000, "2", ":00"}, Case{60999, "1", ":00"},
                         Case{9000, "0", ":09"}, Case{0, "0", ":00"}})
    {
        std::string m, s;
        InGameScreen::CountdownTexts(c.ms, m, s);
        EXPECT_EQ(m, c.minutes) << c.ms;
        EXPECT_EQ(s, c.seconds) << c.ms;
    }
}

TEST_F(BattleEnd, TheTimeLimitEndsTheBattleAndTheDebriefingFollowsASecondAfterTheBarrier)
{
    engine->timeLimit = engine->gameTime + 2000;
    const std::int32_t limit = engine->timeLimit;
    for (int i = 0; i < 200 && !screen().battleOver; ++i)
    {
        const std::int32_t before = engine->gameTime;
        harness->Run(1);
        if (!screen().battleOver)
        {
            EXPECT_LT(before, limit);
        }
    }
    ASSERT_TRUE(screen().battleOver);
    EXPECT_GE(engine->gameTime, limit);
    // One end event, once; then the barrier, then one second of screen time.
    int ticksAfterReady = -1;
    for (int i = 0; i < 100 && debriefings == 0; ++i)
    {
        harness->Run(1);
        if (screen().endReady) ++ticksAfterReady;
    }
    EXPECT_EQ(debriefings, 1);
    EXPECT_NEAR(ticksAfterReady * hbtest::ScriptedBattle::kTick, 1.0f, 0.15f);
    EXPECT_FALSE(engine->started);
    EXPECT_TRUE(current_scenario->ended);
    EXPECT_FALSE(screen().loaded) << "popping every screen unloads the battle screen";
}

TEST_F(BattleEnd, WithoutALimitOrWithALimitNeverSetTheBattleGoesOn)
{
    for (std::int32_t limit : {-1, 0})
    {
        engine->timeLimit = limit;
        harness->Run(40);
        EXPECT_FALSE(screen().battleOver) << limit;
    }
}

TEST_F(BattleEnd, TheDecidedFlagEndsTheBattle)
{
    current_scenario->decided = true;
    harness->Run(1);
    EXPECT_TRUE(screen().battleOver);
    EXPECT_TRUE(screen().endSent);
}

TEST_F(BattleEnd, HoldingEveryLocationEndsTheBattleTwoMinutesLaterUnlessOneIsRetaken)
{
    current_options->rule_locations_end = true;
    deploymentPhase = false;
    GiveLocations(0);
    engine->gameTime = 5000;
    screen().UpdateVictoryCountdown();
    ASSERT_TRUE(screen().victoryCountdownRunning);
    EXPECT_EQ(screen().victoryCountdownEnd, 125000);
    engine->gameTime = 124999;
    screen().UpdateVictoryCountdown();
    EXPECT_FALSE(screen().battleOver);
    // Retaken: the countdown stops, and a new hold starts a full two minutes.
    GiveLocations(-1);
    screen().UpdateVictoryCountdown();
    EXPECT_FALSE(screen().victoryCountdownRunning);
    GiveLocations(0);
    engine->gameTime = 130000;
    screen().UpdateVictoryCountdown();
    EXPECT_EQ(screen().victoryCountdownEnd, 250000);
    engine->gameTime = 250000;
    screen().UpdateVictoryCountdown();
    EXPECT_TRUE(screen().battleOver);
    EXPECT_FALSE(screen().victoryCountdownRunning);
}

TEST_F(BattleEnd, NoCountdownInDeploymentWithoutTheSwitchOrWithoutLocations)
{
    GiveLocations(0);
    engine->gameTime = 1000;
    current_options->rule_locations_end = true;
    deploymentPhase = true;
    screen().UpdateVictoryCountdown();
    EXPECT_FALSE(screen().victoryCountdownRunning);
    current_options->rule_locations_end = false;
    deploymentPhase = false;
    screen().UpdateVictoryCountdown();
    EXPECT_FALSE(screen().victoryCountdownRunning);
    // A battlefield without victory locations has nothing to hold.
    current_options->rule_locations_end = true;
    locations = false;
    for (std::int32_t t : {2000, 200000, 400000})
    {
        engine->gameTime = t;
        screen().UpdateVictoryCountdown();
        EXPECT_FALSE(screen().victoryCountdownRunning);
        EXPECT_FALSE(screen().battleOver);
    }
}

TEST_F(BattleEnd, ASurrenderInDeploymentStillCarriesTheHostsFigures)
{
    // A network host in deployment: the figures go in the current phase, where they are carried.
    SAI::current_player_manager->SetupNetworkHost();
    hbtest::OnExit back([] { SAI::current_player_manager->SetupVsComputer(); });
    engine->currentPhase = HB_Net::kPhaseDeployment;
    screen().SetBattleOver();
    screen().Update(0.067f);
    EXPECT_TRUE(screen().endSent);
    EXPECT_EQ(Queued<HB_Net::DataSync>(HB_Net::kPhaseDeployment), 1);
    EXPECT_EQ(Queued<HB_Net::DataSync>(HB_Net::kPhaseBattle), 0);
    EXPECT_EQ(Queued<HB_Net::EventEndBattle>(), 1);
    screen().Update(0.067f);
    EXPECT_EQ(Queued<HB_Net::EventEndBattle>(), 1) << "queued once";
}

TEST_F(BattleEnd, SurrenderPopUpEscapeFightsOnSurrenderSendsOneEvent)
{
    struct Case
    {
        const char* what;
        bool escape;
        std::int32_t x, y;
        int surrenders;
    };
    for (const Case& c : {Case{"Escape", true, 0, 0, 0}, Case{"Charge", false, 457, 362, 0},
                          Case{"Surrender", false, 568, 361, 1}})
    {
        harness->Press(kEscape);
        harness->Run(2);
        ASSERT_EQ(harness->Stack().TopScreen(), &TheSurrenderPopUpScreen()) << c.what;
        const int before = Queued<HB_Net::EventSurrender>();
        if (c.escape)
        {
            harness->Press(kEscape);
            harness->Run(1);
        }
        else
        {
            harness->MouseTo(c.x, c.y);
            harness->Run(1);
            harness->ButtonDown(0);
            harness->Run(1);
            harness->ButtonUp(0);
            // A second click is swallowed.
            TheSurrenderPopUpScreen().HandleInput(0.0f);
            harness->Run(1);
        }
        EXPECT_NE(harness->Stack().TopScreen(), &TheSurrenderPopUpScreen()) << c.what;
        EXPECT_EQ(Queued<HB_Net::EventSurrender>() - before, c.surrenders) << c.what;
        EXPECT_FLOAT_EQ(screen().endDelay, 0.0f);
    }
    harness->Run(30);
    EXPECT_EQ(current_scenario->defeated_side, 0);
    EXPECT_EQ(debriefings, 1);
}

// A surrender while the forces are still being placed ends the battle as soon
// as one in the battle does: the debriefing within two seconds of the click.
TEST_F(BattleEnd, ASurrenderInDeploymentReachesTheDebriefingAtOnce)
{
    engine->currentPhase = HB_Net::kPhaseDeployment;
    harness->Run(2);
    ASSERT_NO_FATAL_FAILURE(SurrenderByThePopUp());
    int ticks = 0;
    while (debriefings == 0 && ticks < 200)
    {
        harness->Run(1);
        ++ticks;
    }
    EXPECT_EQ(debriefings, 1);
    EXPECT_LE(ticks * hbtest::ScriptedBattle::kTick, 2.0f) << ticks << " ticks";
}

// The surrender runs some turns after the click, and turns follow the
// pictures: on a slow machine that is seconds. The screen says at once that the
// surrender is under way, and each step after it, up to the debriefing.
TEST_F(BattleEnd, ASurrenderShowsAtOnceThatItIsHandledAndHowFar)
{
    engine->currentPhase = HB_Net::kPhaseDeployment;
    harness->Run(2);
    EXPECT_EQ(screen().EndOfBattleStep(), 0);
    ASSERT_NO_FATAL_FAILURE(SurrenderByThePopUp());
    harness->Run(1);
    // The tick after the click: the event waits for its turn, the battle goes on.
    ASSERT_NE(harness->Stack().TopScreen(), &TheSurrenderPopUpScreen());
    EXPECT_FALSE(screen().battleOver);
    EXPECT_EQ(screen().EndOfBattleStep(), 1);
    EXPECT_NE(InGameScreen::EndOfBattleStepText(1).find("step 1 of 3"), std::string::npos);
    int last = 1;
    for (int i = 0; i < 200 && debriefings == 0; ++i)
    {
        harness->Run(1);
        if (debriefings) break;
        const int step = screen().EndOfBattleStep();
        EXPECT_GE(step, last) << "the steps never go back";
        last = step;
    }
    EXPECT_EQ(debriefings, 1);
    EXPECT_EQ(last, InGameScreen::kEndOfBattleSteps);
    EXPECT_TRUE(InGameScreen::EndOfBattleStepText(0).empty());
    EXPECT_TRUE(InGameScreen::EndOfBattleStepText(4).empty());
}

// A pause holds the clock, not the turns: a surrender given while paused is
// carried out and the debriefing follows. Until then the surrender's text
// stands in the place of "PAUSED", never over it.
TEST_F(BattleEnd, APausedBattleSurrendersAndItsTextReplacesPaused)
{
    std::vector<HB_Util::DrawnText> texts;
    HB_Util::SetTextObserver([&](const HB_Util::DrawnText& t) { texts.push_back(t); });
    hbtest::OnExit observerGuard([] { HB_Util::SetTextObserver(nullptr); });
    auto drawn = [&]
    {
        texts.clear();
        screen().Render();
        std::vector<std::string> out;
        for (const HB_Util::DrawnText& t : texts) out.push_back(t.text);
        return out;
    };
    auto shows = [](const std::vector<std::string>& v, const std::string& s)
    { return std::find(v.begin(), v.end(), s) != v.end(); };
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_TRUE(harness->FramesEnabled());

    harness->Run(2);
    harness->Press(kP);
    for (int i = 0; i < 60 && !engine->paused; ++i) harness->Run(1);
    ASSERT_TRUE(engine->paused);
    ASSERT_TRUE(shows(drawn(), "PAUSED"));
    ASSERT_NO_FATAL_FAILURE(SurrenderByThePopUp());
    harness->Run(1);
    ASSERT_NE(harness->Stack().TopScreen(), &TheSurrenderPopUpScreen());
    ASSERT_EQ(screen().EndOfBattleStep(), 1);
    EXPECT_TRUE(engine->paused) << "the surrender waits for its turn; the pause stands until then";
    // Each tick from the surrender to the debriefing drawn; the first fault found is told.
    int shownWhilePaused = 0;
    std::string fault;
    for (int i = 0; i < 300 && debriefings == 0; ++i)
    {
        if (screen().EndOfBattleStep() > 0 && fault.empty())
        {
            const std::vector<std::string> now = drawn();
            const bool told = shows(now, "SURRENDERING") || shows(now, "THE BATTLE IS OVER");
            if (told && engine->paused) ++shownWhilePaused;
            if (!told) fault = "no surrender text";
            for (std::size_t a = 0; a < texts.size() && fault.empty(); ++a)
                for (std::size_t b = a + 1; b < texts.size() && fault.empty(); ++b)
                {
                    const HB_Util::DrawnText &p = texts[a], &q = texts[b];
                    if (p.left + 0.5f < q.right && q.left + 0.5f < p.right && p.top + 0.5f < q.bottom &&
                        q.top + 0.5f < p.bottom)
                        fault = "\"" + p.text + "\" overlaps \"" + q.text + "\"";
                }
            if (!fault.empty())
                fault += " at step " + std::to_string(screen().EndOfBattleStep()) +
                         (engine->paused ? ", paused" : ", running");
        }
        harness->Run(1);
    }
    EXPECT_EQ(fault, "");
    EXPECT_GT(shownWhilePaused, 0) << "the surrender's text was never seen while paused";
    EXPECT_EQ(current_scenario->defeated_side, 0);
    EXPECT_EQ(debriefings, 1) << "the surrender was never carried out";
}

// Start belongs to the deployment, but its place never turns into an empty
// plate: up to and while the forces are placed it is the live button; once the
// battle runs it stays disabled in its disabled state, whose picture reads
// READY, whether START was clicked on this machine or not.
TEST_F(BattleEnd, StartKeepsAPictureInItsPlaceForTheWholeBattle)
{
    struct Case
    {
        std::int32_t phase;
        bool given;
        bool enabled;
        std::int32_t state;
    } cases[] = {
        {HB_Net::kPhaseMenus, false, true, HB_UI::SWITCH_STATE_OFF},
        {HB_Net::kPhaseDeployment, false, true, HB_UI::SWITCH_STATE_OFF},
        {HB_Net::kPhaseBattle, true, false, HB_UI::SWITCH_STATE_DISABLED_ON},
        {HB_Net::kPhaseBattle, false, false, HB_UI::SWITCH_STATE_DISABLED_OFF},
        {HB_Net::kPhaseDebriefing, true, false, HB_UI::SWITCH_STATE_DISABLED_ON},
    };
    // Shown in the last battle's phases, then a new deployment: live again.
    struct Step
    {
        std::int32_t phase;
        bool enabled;
    };
    HB_UI::Gadget* start = screen().GetGadget(1);
    ASSERT_NE(start, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.phase) + (c.given ? " given" : " not given"));
        engine->currentPhase = HB_Net::kPhaseDeployment;
        engine->gameTime = 0;
        start->SetEnabled(true);
        start->SetState(HB_UI::SWITCH_STATE_OFF);
        screen().Update(0.067f);
        if (c.given)
        {
            start->SetState(HB_UI::SWITCH_STATE_ON);
            start->SetEnabled(false);
        }
        engine->currentPhase = c.phase;
        // Well into the battle: the starting count is over.
        if (c.phase == HB_Net::kPhaseBattle) engine->gameTime = 60000;
        for (int i = 0; i < 3; ++i) screen().Update(0.067f);
        EXPECT_FALSE(start->hidden);
        EXPECT_EQ(start->enabled, c.enabled);
        EXPECT_EQ(start->state, c.state);
        const HB_Util::Bitmap* picture = start->GetStateImage(start->state);
        EXPECT_NE(picture, nullptr) << "an empty plate in Start's place";
    }
    start->SetEnabled(true);
    start->SetState(HB_UI::SWITCH_STATE_OFF);
    for (const Step& step : {Step{HB_Net::kPhaseDebriefing, false}, Step{HB_Net::kPhaseMenus, false},
                             Step{HB_Net::kPhaseDeployment, true}})
    {
        engine->currentPhase = step.phase;
        screen().Update(0.067f);
        EXPECT_EQ(start->enabled, step.enabled) << step.phase;
        EXPECT_FALSE(start->hidden) << step.phase;
    }
    screen().Update(0.067f);  // the switch's state follows in its next update
    EXPECT_EQ(start->state, HB_UI::SWITCH_STATE_OFF);
}

TEST_F(BattleEnd, SurrenderWithoutTheBattleScreenSendsNothing)
{
    harness->Stack().PopAllScreens();
    ASSERT_FALSE(screen().loaded);
    harness->Stack().PushScreen(&TheSurrenderPopUpScreen(), 0);
    const int before = Queued<HB_Net::EventSurrender>();
    harness->Click(568, 361);
    EXPECT_EQ(Queued<HB_Net::EventSurrender>(), before);
    EXPECT_EQ(harness->Stack().TopScreen(), nullptr);
}

TEST_F(BattleEnd, BriefingShowsTheLocalSidesTextAndLeavesOnlyAfterTheUnpause)
{
    // Side 1's text for a local player of side 1.
    SAI::current_player_manager->SetPlayerSide(0, 1);
    TheInGameBriefingScreen().Unload();
    TheInGameBriefingScreen().Load();
    auto* text = static_cast<HB_UI::TextEdit*>(TheInGameBriefingScreen().GetGadget(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), std::string(current_scenario->texts[16]));
    SAI::current_player_manager->SetPlayerSide(0, 0);
    TheInGameBriefingScreen().Unload();
    TheInGameBriefingScreen().Load();
    text = static_cast<HB_UI::TextEdit*>(TheInGameBriefingScreen().GetGadget(0));
    EXPECT_EQ(text->GetText(), std::string(current_scenario->texts[15]));
    // A briefing of the longest size a scenario carries shows whole.
    const std::string kept(current_scenario->texts[15]);
    const std::string longest(256, 'b');
    current_scenario->texts[15] = longest.c_str();
    TheInGameBriefingScreen().Unload();
    TheInGameBriefingScreen().Load();
    text = static_cast<HB_UI::TextEdit*>(TheInGameBriefingScreen().GetGadget(0));
    EXPECT_EQ(text->GetText(), longest);
    EXPECT_LE(text->GetLineCount(), text->GetVisibleLineCount());
    // Below it, apart from it, the camera's keys: the battle tells them nowhere else.
    auto* keys = static_cast<HB_UI::TextEdit*>(TheInGameBriefingScreen().GetGadget(2));
    ASSERT_NE(keys, nullptr);
    for (const char* key : {"CAMERA", "W S", "A D", "Q E", "R F", "wheel", "edge", "Shift", "map"})
        EXPECT_NE(keys->GetText().find(key), std::string::npos) << key;
    EXPECT_GE(keys->drawRect.top, text->drawRect.bottom);
    EXPECT_LE(keys->GetLineCount(), keys->GetVisibleLineCount());
    current_scenario->texts[15] = kept.c_str();
    // No briefing for a side that is neither.
    SAI::current_player_manager->SetPlayerSide(0, 2);
    TheInGameBriefingScreen().Unload();
    TheInGameBriefingScreen().Load();
    text = static_cast<HB_UI::TextEdit*>(TheInGameBriefingScreen().GetGadget(0));
    EXPECT_EQ(text->GetText(), "");
    SAI::current_player_manager->SetPlayerSide(0, 0);
    TheInGameBriefingScreen().Unload();
    TheInGameBriefingScreen().Load();

    for (int visit = 0; visit < 2; ++visit)
    {
        harness->Click(753, 752);  // View briefing
        harness->Run(30);
        ASSERT_EQ(harness->Stack().TopScreen(), &TheInGameBriefingScreen()) << visit;
        ASSERT_TRUE(engine->paused);
        HB_UI::Gadget* ok = TheInGameBriefingScreen().GetGadget(1);
        EXPECT_TRUE(ok->enabled) << "OK is enabled again on every visit";
        harness->Press(kEscape);
        harness->Run(2);
        EXPECT_EQ(harness->Stack().TopScreen(), &TheInGameBriefingScreen()) << "Escape does nothing";
        harness->MouseTo(510, 490);
        harness->Run(1);
        harness->ButtonDown(0);
        harness->Run(1);
        harness->ButtonUp(0);
        harness->Run(1);
        EXPECT_FALSE(ok->enabled);
        // The unpause runs in a later turn; the pop-up leaves at the first Update after it.
        for (int ticks = 0; ticks < 60 && harness->Stack().TopScreen() == &TheInGameBriefingScreen(); ++ticks)
        {
            const bool pausedBefore = engine->paused;
            harness->Run(1);
            if (harness->Stack().TopScreen() != &TheInGameBriefingScreen())
            {
                EXPECT_FALSE(pausedBefore) << "left while the game was paused";
            }
        }
        EXPECT_FALSE(engine->paused);
        EXPECT_EQ(harness->Stack().TopScreen(), &screen());
    }
}

}  // namespace
