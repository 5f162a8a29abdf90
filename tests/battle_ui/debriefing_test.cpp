// The debriefing after the demo battles: results, the way on, the save and
// the continue barrier, driven through the screen stack.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Net/game_events.h"
#include "after_battle_fixture.h"
#include "battle_ui/soldier_detail_screen.h"
#include "battle_ui/task_force_screen.h"
#include "demodata/interface_art.h"
#include "platform/gfx/device.h"
#include "platform/sys/file.h"
#include "platform/sys/path.h"
#include "scenario/full_group.h"
#include "scenario/saved_forces.h"
#include "support/scripted_battle.h"
#include "ui/draw2d.h"
#include "ui/font.h"
#include "ui/popups/message_box.h"
#include "ui/popups/save_popup.h"
#include "ui/screens/main_menu.h"
#include "ui/texture.h"

namespace
{
using abtest::AfterBattle;

// Clicks are given as fixed pixel positions on the debriefing screen, so moving a button there
// means changing the numbers here.
constexpr int kContinueX = 950, kContinueY = 700;
constexpr int kRecordsX = 70, kRecordsY = 700;

// Tests finish a battle first, adjust options, roster or files next, and enter the screen last,
// because entering is when results, next scenario and enabled buttons are settled. A test that
// never calls StartOperation sets game kind 0 after FinishBattle to get a one-off battle.
class Debriefing : public AfterBattle
{
protected:
    DebriefingScreen& Screen() { return TheDebriefingScreen(); }
    // Pushes the debriefing and lets its fade-in end.
    void Enter()
    {
        stack.PushScreen(&Screen(), 0);
        // The limit of eight ticks turns a fade that never ends into a failed assertion instead of
        // a hang. A fatal assertion in this helper returns only from Enter; the calling test is
        // marked failed but runs on.
        for (int i = 0; i < 8 && Screen().IsFading(); ++i) Tick();
        ASSERT_FALSE(Screen().IsFading());
    }
};

TEST(DebriefingLinks, OnlyPlainNamesLeadOn)
{
    struct Case
    {
        const char* link;
        bool usable;
    } cases[] = {{"River Line 2", true},
                 {"b", true},
                 {"", false},
                 {"..\\..\\x", false},
                 {"..", false},
                 {"a\\b", false},
                 {"a/b", false},
                 {"c:x", false},
                 {"Next Battle", true},
                 {"x..y", false},
                 {"1234567890123456789012345", false}};
    for (const Case& c : cases) EXPECT_EQ(IsUsableScenarioLink(c.link), c.usable) << c.link;
}

TEST_F(Debriefing, AOneOffBattleLeadsToTheMainMenuWithoutAnEventOrASave)
{
    FinishBattle();
    current_options->SetGameKind(0);
    Enter();
    EXPECT_EQ(CurrentScreenId, 13);
    EXPECT_TRUE(Screen().nextScenario.empty());
    EXPECT_FALSE(Screen().GetGadget(4)->enabled);  // save
    EXPECT_FALSE(Screen().GetGadget(8)->hidden);   // "to the main screen"
    EXPECT_TRUE(current_options->scenario_name.empty());
    Click(kContinueX, kContinueY);
    // Counted right after the click, before further ticks could take an event out of either queue
    // and hide it.
    EXPECT_EQ(Queued<HB_Net::EventContinueOp>(0) + Queued<HB_Net::EventContinueOp>(5), 0);
    ASSERT_TRUE(RunUntilTop(&TheMainMenuScreen(), 30));
    EXPECT_EQ(current_scenario, nullptr);
    EXPECT_FALSE(sys::PathExists("game\\save\\operations\\default.sav"));
}

TEST_F(Debriefing, ResultsTextsAndTalliesComeFromTheBattle)
{
    FinishBattle();
    current_options->SetGameKind(0);
    Enter();
    const int level0 = SideResultLevel(0), level1 = SideResultLevel(1);
    ASSERT_GE(level0, 0);
    ASSERT_GE(level1, 0);
    EXPECT_EQ(Screen().sideResult[0], level0);
    EXPECT_EQ(Screen().sideResult[1], level1);
    const int side = Roster().GetLocalPlayerSide();
    // The comparisons act as 0 or 1 and pick the local side's level. Each side has five texts in a
    // row, the highest level first: side 0 at level 3 reads 5 + 0 + (4 - 3) = 6, side 1 at level 0
    // reads 5 + 5 + 4 = 14.
    EXPECT_EQ(Screen().victoryText,
              current_scenario->get_text(5 + 5 * side + (4 - level0 * (side == 0) - level1 * (side == 1))));
    // The tally places are crossed against the side numbers: place 1 shows the losses of side 0
    // and place 0 those of side 1.
    EXPECT_EQ(Screen().tallyTexts[1], std::to_string(current_scenario->count_losses(0, 0)));
    EXPECT_EQ(Screen().tallyTexts[0], std::to_string(current_scenario->count_losses(1, 0)));
    EXPECT_GE(current_scenario->count_losses(0, 0), 1);  // the fallen man
}

TEST_F(Debriefing, ASideWithoutAPlayerHasNoResultTextOrLink)
{
    ASSERT_TRUE(StartOperation("River Line", false));
    FinishBattle();
    // Both players on side 0: nobody holds side 1.
    Roster().SetPlayerSide(1, 0);
    ASSERT_EQ(Roster().FindPlayerBySide(1), -1);
    EXPECT_EQ(SideResultLevel(1), -1);
    // The arrangement is now turned round, with side 0 empty, and this is the one the screen is
    // entered with. The first arrangement is checked through SideResultLevel alone.
    Roster().SetPlayerSide(0, 1);
    Roster().SetPlayerSide(1, 1);
    ASSERT_EQ(Roster().FindPlayerBySide(0), -1);
    Enter();
    EXPECT_EQ(Screen().sideResult[0], -1);
    EXPECT_EQ(Screen().GetGadget(2)->GetStateImage(0), nullptr);  // no result picture
    EXPECT_TRUE(Screen().nextScenario.empty());
    EXPECT_FALSE(Screen().GetGadget(4)->enabled);
}

TEST_F(Debriefing, AnOperationSavesAndGoesOnToTheTaskForceScreenWithItsSurvivors)
{
    ASSERT_TRUE(StartOperation("River Line", false));
    FinishBattle();
    Enter();
    EXPECT_EQ(Screen().nextScenario, "River Line 2");
    // The options already name the next battle on entry, before Continue is pressed.
    EXPECT_EQ(current_options->scenario_name, "River Line 2");
    EXPECT_TRUE(Screen().GetGadget(4)->enabled);
    EXPECT_TRUE(Screen().GetGadget(8)->hidden);

    Click(kContinueX, kContinueY);
    EXPECT_EQ(Screen().transition, 0);
    ASSERT_TRUE(RunUntilTop(&TheTaskForceScreen(), 60));
    // The finished battle is gone once the task force screen is up, so what carries over must come
    // from the save.
    EXPECT_EQ(current_scenario, nullptr);
    // Under the operation's name: backing out here leaves no save called "default".
    EXPECT_EQ(current_options->save_name, "River Line");
    EXPECT_FALSE(sys::PathExists("game\\save\\operations\\default.sav"));
    const std::string bytes = abtest::FileBytes("game/save/operations/River Line.sav");
    // The copy below reads eight bytes, so a shorter or absent file has to stop the test here.
    ASSERT_GE(bytes.size(), 8u);
    std::int32_t head[2];
    // The file opens with two 32-bit integers, 1 and then 10. Copying them out avoids reading
    // integers through a char pointer.
    std::memcpy(head, bytes.data(), 8);
    EXPECT_EQ(head[0], 1);
    EXPECT_EQ(head[1], 10);
    EXPECT_NE(bytes.find("_ScenarioOptionsStreamer"), std::string::npos);
    EXPECT_TRUE(current_options->saved_game);
}

// A second run of the operation keeps the first run's save and its own goes
// beside it; a run already saved under a name goes on under that name.
TEST_F(Debriefing, ANewRunOfAnOperationIsSavedBesideTheSavesThereAndNeverOverThem)
{
    std::filesystem::create_directories("game/save/operations");
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the operation starts. Its odd content makes any overwrite show in the comparison
    // further down.
    std::ofstream("game/save/operations/River Line.sav", std::ios::binary) << "earlier run";
    ASSERT_TRUE(StartOperation("River Line", false));
    FinishBattle();
    Enter();
    Click(947, 513);  // save
    ASSERT_TRUE(RunUntilTop(&TheSavePopup(), 30));
    EXPECT_EQ(TheSavePopup().saveName, "River Line 2");  // the proposal is free and fits the field
    stack.PopScreen();
    ASSERT_TRUE(RunUntilTop(&Screen(), 30));
    Click(kContinueX, kContinueY);
    ASSERT_TRUE(RunUntilTop(&TheTaskForceScreen(), 60));
    EXPECT_EQ(abtest::FileBytes("game/save/operations/River Line.sav"), "earlier run");
    EXPECT_FALSE(abtest::FileBytes("game/save/operations/River Line 2.sav").empty());
    EXPECT_FALSE(sys::PathExists("game\\save\\operations\\default.sav"));

    // From here the naming rule is tested on the options alone, without a screen. A saved game
    // with a name of its own keeps it; "default" does not count as such a name, even when
    // saved_game is set.
    stack.PopAllScreens();
    current_options->save_name = "Mine";
    current_options->saved_game = true;
    EXPECT_FALSE(needs_own_save_name(*current_options));
    current_options->save_name = "default";
    EXPECT_TRUE(needs_own_save_name(*current_options));  // a host's saved game on the client
    current_options->campaign_folder = "A Very Long Operation Name\\";
    // The folder's 26 characters, not counting the trailing backslash, are cut to 19.
    EXPECT_EQ(own_save_name(*current_options), "A Very Long Operati");
}

TEST_F(Debriefing, AMissingNextScenarioLeadsToTheMainMenuAndKeepsSaveDisabled)
{
    ASSERT_TRUE(StartOperation("River Line", false));
    FinishBattle();
    // The file has to go before Enter, which looks for it. ResolvePath is needed because
    // std::filesystem treats a backslash as an ordinary character on systems other than Windows.
    std::filesystem::remove(sys::ResolvePath("game\\operations\\River Line\\River Line 2.scn"));
    Enter();
    EXPECT_TRUE(Screen().nextScenario.empty());
    EXPECT_EQ(current_options->scenario_name, "River Line 2");  // the name stays, the way on does not
    EXPECT_FALSE(Screen().GetGadget(4)->enabled);
    Click(kContinueX, kContinueY);
    ASSERT_TRUE(RunUntilTop(&TheMainMenuScreen(), 30));
}

// A network operation: the first to press Continue waits behind a box whose
// Cancel leaves for the multiplayer screen half a second later.
TEST_F(Debriefing, TheFirstToContinueWaitsAndCancelLeavesTheGame)
{
    ASSERT_TRUE(StartOperation("River Line", false));
    FinishBattle();
    Roster().SetupNetworkHost();
    // Puts the roster back to a game against the computer however the test ends, including an
    // early return from a failed ASSERT.
    hbtest::OnExit oneBack([this] { Roster().SetupVsComputer(); });
    Enter();
    ASSERT_FALSE(Screen().nextScenario.empty());
    // The click is spelled out as move, press and release. The release goes straight to the stack
    // instead of through Tick, so the wait can be seen before a turn is run.
    Tick(abtest::Mouse(kContinueX, kContinueY));
    Tick(abtest::Mouse(kContinueX, kContinueY, true));
    SetScreenInput(abtest::Mouse(kContinueX, kContinueY));
    stack.HandleInput(kTick);
    stack.Update(kTick);  // no turn yet: the other player has not continued
    ASSERT_TRUE(IsMessageBoxShown());
    EXPECT_EQ(TheMessageBox().text, "Waiting for other player.  Pressing cancel will terminate your game");
    EXPECT_EQ(TheMessageBox().buttonMask, MSGBOX_CANCEL);
    ASSERT_NE(TheMessageBox().cancelCallback, nullptr);
    // Called directly, in place of a click on the box's Cancel button.
    TheMessageBox().cancelCallback();
    // MainMenuTarget(2) can be null; the main menu is then the screen to expect.
    GameWindowClass* multiplayer = MainMenuTarget(2) ? MainMenuTarget(2) : &TheMainMenuScreen();
    int ticks = 0;
    // Only the stack is driven here, so leaving must work without any turn being run. The limit of
    // 40 keeps a failure from looping forever.
    while (stack.TopScreen() != multiplayer && ticks < 40)
    {
        SetScreenInput({});
        stack.HandleInput(kTick);
        stack.Update(kTick);
        ++ticks;
    }
    EXPECT_EQ(stack.TopScreen(), multiplayer);
    // A lower bound: it fails if Cancel leaves at once instead of after the delay.
    EXPECT_GE(ticks, 7);  // 0.5 s
    // Leaving by choice must not be reported as a lost connection, and the two checks after it
    // show that it writes no save either.
    EXPECT_FALSE(Screen().connectionLost);
    EXPECT_FALSE(sys::PathExists("game\\save\\operations\\default.sav"));
    EXPECT_FALSE(sys::PathExists("game\\save\\operations\\River Line.sav"));
}

// A link that climbs out of the operation's folder is no way on, even when
// the file it names exists.
TEST_F(Debriefing, ALinkThatIsNoPlainNameIsNoNextScenario)
{
    ASSERT_TRUE(StartOperation("River Line", false));
    FinishBattle();
    // Proves that the climbing path does reach a file, so the refusal below cannot be put down to
    // a missing one.
    ASSERT_TRUE(sys::PathExists("game\\operations\\River Line\\..\\River Line\\River Line 2.scn"));
    // Every text is replaced, so whichever one the screen reads as the link is the climbing one.
    for (auto& link : current_scenario->texts) link = "..\\River Line\\River Line 2";
    Enter();
    EXPECT_TRUE(Screen().nextScenario.empty());
    EXPECT_FALSE(Screen().GetGadget(4)->enabled);
    // Unlike a plain name whose file is missing, which stays in the options, a refused link leaves
    // no name there.
    EXPECT_TRUE(current_options->scenario_name.empty());
}

// Continue pressed after the fade-in but before the after-battle phase has
// begun still passes: the event is not left in the battle phase's queue.
TEST_F(Debriefing, ContinueBeforeThePhaseChangeHasRunStillPasses)
{
    ASSERT_TRUE(StartOperation("River Line", false));
    FinishBattle();
    stack.PushScreen(&Screen(), 0);
    int ticks = 0;
    while (Screen().IsFading() && ticks++ < 10) Tick();
    // Guards the test's own premise: had the phase already changed, Continue would pass without
    // the early press being tried at all.
    ASSERT_NE(Engine().currentPhase, HB_Net::kPhaseDebriefing) << "the phase change ran before Continue";
    Click(kContinueX, kContinueY);
    // The limit is generous because the phase change has to run before the Continue can take
    // effect.
    EXPECT_TRUE(RunUntilTop(&TheTaskForceScreen(), 100)) << "soft-locked behind a stranded Continue";
}

TEST_F(Debriefing, ReturningFromTheRecordsAsksForTheAfterBattlePhaseOnce)
{
    FinishBattle();
    current_options->SetGameKind(0);
    Enter();
    // Lets the first phase change finish, so that the counts below can only catch one asked for by
    // a return from the records.
    Run(30);
    ASSERT_EQ(Engine().currentPhase, HB_Net::kPhaseDebriefing);
    // Two visits, because a single return would not show a request that is made again on later
    // ones.
    for (int visit = 0; visit < 2; ++visit)
    {
        Click(kRecordsX, kRecordsY);
        ASSERT_TRUE(RunUntilTop(&TheSoldierDetailScreen(), 30));
        Run(8);
        Click(70, 700);  // back
        ASSERT_TRUE(RunUntilTop(&Screen(), 30));
        // Checked as soon as the debriefing is on top again, before the following ticks could take
        // an event from the queue.
        EXPECT_EQ(Queued<HB_Net::EventPhaseChange>(0), 0) << "visit " << visit;
        Run(8);
    }
    // No half-finished phase change may be left waiting at the barrier after the visits.
    EXPECT_FALSE(HB_Net::BarrierFlag(HB_Net::Barrier::PhaseChange, 0));
    EXPECT_EQ(Engine().currentPhase, HB_Net::kPhaseDebriefing);
}

TEST_F(Debriefing, ASaveUnderATypedNameThatFailsSaysSoAndKeepsTheOldSave)
{
    ASSERT_TRUE(StartOperation("River Line", false));
    FinishBattle();
    Enter();
    // No name has been typed yet, so this save goes to default.sav and becomes the old file that
    // the failures below must not harm.
    ASSERT_TRUE(Screen().SaveForces());
    const std::string first = abtest::FileBytes("game/save/operations/default.sav");
    ASSERT_FALSE(first.empty());

    // A name that is no plain name is refused whole.
    TheSavePopup().saveName = "..";
    DebriefingScreen::OnSaveNameEntered();
    EXPECT_EQ(current_options->save_name, "default");
    ASSERT_TRUE(IsMessageBoxShown());
    // The three dots are the refused name ".." followed by ".sav".
    EXPECT_EQ(TheMessageBox().text, "Unable to open game\\save\\operations\\...sav");
    // Closed so that the next IsMessageBoxShown can only be true for a new box.
    CloseMessageBox();

    // A disk that fails the write: the old file stays.
    {
        // Every sync now reports failure. The guard puts the previous function back at the end of
        // this block, before the last save, which has to succeed.
        sys::SyncFunction previous = sys::SetSyncFunction([](int) { return false; });
        hbtest::OnExit restore([&] { sys::SetSyncFunction(previous); });
        TheSavePopup().saveName = "default";
        DebriefingScreen::OnSaveNameEntered();
    }
    EXPECT_TRUE(IsMessageBoxShown());
    EXPECT_EQ(abtest::FileBytes("game/save/operations/default.sav"), first);

    TheSavePopup().saveName = "Second Try";
    DebriefingScreen::OnSaveNameEntered();
    // An accepted name replaces the one in the options, whereas the refused ".." above left
    // "default" in place.
    EXPECT_EQ(current_options->save_name, "Second Try");
    EXPECT_FALSE(abtest::FileBytes("game/save/operations/Second Try.sav").empty());
}

// Battle one to its end, a medal, Continue, and battle two from the save.
TEST_F(Debriefing, TheNextBattleOfTheOperationStartsWithTheSurvivorsAndTheirMedals)
{
    ASSERT_TRUE(StartOperation("River Line", false));
    FinishBattle();
    const int side = Roster().GetLocalPlayerSide();
    int kind = -1;
    // Takes the first of five medal kinds the side still has to give; kind stays -1 if there is
    // none, which the assertion catches.
    for (int k = 0; k < 5 && kind < 0; ++k)
        if (current_scenario->medals_left(side, k) > 0) kind = k;
    ASSERT_GE(kind, 0);
    soldier* hero = nullptr;
    for (int i = 0; i < current_scenario->soldier_count && !hero; ++i)
        if (soldier* s = get_soldier(i); s && s->side == side && s->is_man() && s->condition == 1) hero = s;
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(current_scenario->award_medal(side, hero->slot, kind, true));
    // Name and experience are copied now because Continue lets this battle go, after which hero
    // must not be used.
    const std::string name(hero->facts.get_name());
    const std::int32_t experience = hero->facts.word[soldier_facts::kExperience];

    Enter();
    Click(kContinueX, kContinueY);
    ASSERT_TRUE(RunUntilTop(&TheTaskForceScreen(), 60));
    EXPECT_EQ(Roster().GetPlayerCount(), 2);  // read back from the save
    ASSERT_EQ(current_options->scenario_name, "River Line 2");
    stack.PopAllScreens();

    Roster().SetupVsComputer();
    // A copy of the name is passed, so it stays intact even if starting the battle rewrites the
    // options.
    ASSERT_TRUE(start_battle(std::string(current_options->scenario_name)));
    soldier* carried = nullptr;
    // The man is looked up by name and side, since his slot in the second battle need not be the
    // one he had in the first.
    for (int i = 0; i < current_scenario->soldier_count && !carried; ++i)
        if (soldier* s = get_soldier(i); s && s->side == side && std::string(s->facts.get_name()) == name)
            carried = s;
    ASSERT_NE(carried, nullptr) << name << " did not come back";
    // The medal counts stand next to each other, one word per kind, so kind is the offset from the
    // first.
    EXPECT_EQ(carried->facts.word[soldier_facts::kFirstMedal + kind], 1);
    EXPECT_GE(carried->facts.word[soldier_facts::kExperience], experience);
}

// The glyph quads drawn with their tops on line y: the leftmost and rightmost x.
struct Span
{
    // The edges start the wrong way round so that the first quad sets both. With quads at 0 they
    // mean nothing, and left stays at 1e9, which fails a comparison with any screen position.
    float left = 1e9f, right = -1e9f;
    int quads = 0;
};
Span SpanOn(const std::vector<HB_UI::RecordedQuad>& quads, float y, float fromX, float toX)
{
    Span s;
    for (const HB_UI::RecordedQuad& q : quads)
    {
        float l = 1e9f, r = -1e9f, t = 1e9f;
        for (const HB_UI::Vertex2D& v : q.vertices)
        {
            l = std::min(l, v.x);
            r = std::max(r, v.x);
            t = std::min(t, v.y);
        }
        // A quad counts only if its top is within half a pixel of the line and it lies wholly
        // between fromX and toX. For y 90 that is a top from 89.5 to 90.5. This keeps neighbouring
        // columns and wider pictures out of the span.
        if (t < y - 0.5f || t > y + 0.5f || l < fromX || r > toX) continue;
        s.left = std::min(s.left, l);
        s.right = std::max(s.right, r);
        ++s.quads;
    }
    return s;
}

// Where Continue leads is said beside it: the main-menu tag after a one-off
// battle, "to the next battle" in an operation.
TEST_F(Debriefing, ContinueSaysWhereItLeads)
{
    gfx::Device* device = DemoInterfaceDevice();
    if (!device) GTEST_SKIP() << "no drawing device";
    struct Case
    {
        bool operation;
        bool tagShown;
        bool nextBattleWritten;
    } cases[] = {{false, true, false}, {true, false, true}};
    for (const Case& c : cases)
    {
        if (c.operation)
        {
            ASSERT_TRUE(StartOperation("River Line", false));
        }
        FinishBattle();
        // Without StartOperation the battle is made a one-off here, after it has ended and before
        // the screen reads the options.
        if (!c.operation) current_options->SetGameKind(0);
        Enter();
        std::vector<std::string> texts;
        // Installed after Enter, so only the single frame rendered below is collected. The guard
        // removes it before texts goes out of scope, since the observer holds a reference to it.
        HB_Util::SetTextObserver([&](const HB_Util::DrawnText& t) { texts.push_back(t.text); });
        hbtest::OnExit observerGuard([] { HB_Util::SetTextObserver(nullptr); });
        device->BeginScene();
        Screen().Render();
        device->EndScene();
        EXPECT_EQ(!Screen().GetGadget(8)->hidden, c.tagShown) << c.operation;
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "to the next battle") == 1, c.nextBattleWritten)
            << c.operation;
        // Clears the stack so that the second case can push the debriefing afresh.
        stack.PopAllScreens();
    }
}

TEST_F(Debriefing, LevelsAreCentredAndTalliesEndAtTheirColumns)
{
    gfx::Device* device = DemoInterfaceDevice();
    if (!device) GTEST_SKIP() << "no drawing device";
    FinishBattle();
    current_options->SetGameKind(0);
    Enter();
    ASSERT_TRUE(Screen().titleFont);
    std::vector<HB_UI::RecordedQuad> quads;
    HB_UI::QuadRecorder old =
        HB_UI::SetQuadRecorder([&](const HB_UI::RecordedQuad& q) { quads.push_back(q); });
    // The recorder refers to the local quads, so the earlier one has to be back before this test
    // returns.
    hbtest::OnExit recorderGuard([&] { HB_UI::SetQuadRecorder(std::move(old)); });
    device->BeginScene();
    Screen().Render();
    device->EndScene();

    // The two level titles stand on different lines, 90 and 93, and are searched for in separate
    // columns. The limits only enclose the text: 116 to 475 has its middle near 295, while the
    // title must be centred on 281.
    const Span allied = SpanOn(quads, 90, 116, 475);
    const Span axis = SpanOn(quads, 93, 553, 915);
    ASSERT_GT(allied.quads, 0);
    ASSERT_GT(axis.quads, 0);
    EXPECT_NEAR((allied.left + allied.right) / 2, 281, 2);
    EXPECT_NEAR((axis.left + axis.right) / 2, 728, 2);
    for (int row = 0; row < 3; ++row)
    {
        // The three rows are at 630, 669 and 708. Only the right edge of a tally is fixed, as its
        // left edge moves with the number of digits; the label between the two tallies is fixed at
        // its left edge instead.
        const float y = 630.0f + 39 * row;
        const Span axisTally = SpanOn(quads, y, 100, 218);
        const Span alliedTally = SpanOn(quads, y, 480, 586);
        ASSERT_GT(axisTally.quads, 0) << row;
        ASSERT_GT(alliedTally.quads, 0) << row;
        EXPECT_NEAR(axisTally.right, 217, 1) << row;
        EXPECT_NEAR(alliedTally.right, 585, 1) << row;
        EXPECT_NEAR(SpanOn(quads, y, 224, 560).left, 225, 1) << row;
    }
}

// The report's arrows scroll its wrapped lines five at a time: down stops with
// the text's last line in the box's last place, never past it (no blank place
// below the last line), up stops at the first line; a text of five lines or
// fewer does not scroll. Every drawn line stands inside the report's box.
TEST_F(Debriefing, TheReportScrollsToItsLastLineAndNoFurther)
{
    gfx::Device* device = DemoInterfaceDevice();
    if (!device) GTEST_SKIP() << "no drawing device";
    FinishBattle();
    current_options->SetGameKind(0);
    Enter();
    HB_Util::Font* font = Screen().textFont.Get();
    ASSERT_NE(font, nullptr);
    // The lengths lie on both sides of the five places in the box: 1, 4 and 5 must stay put, 6 is
    // the shortest that scrolls.
    for (int lines : {1, 4, 5, 6, 7, 12})
    {
        SCOPED_TRACE(lines);
        // A report of exactly `lines` wrapped lines, each ending with its number.
        std::string text;
        // Adds words until the wrapped text reaches the wanted number of lines. The test on word
        // forces at least one word in, whatever the count for an empty text is. Numbered words
        // make each line different, so comparing text shows which line was drawn.
        for (int word = 0; font->CountWrappedLines(text, 1.0f, 687) < lines || word == 0; ++word)
            text += (text.empty() ? "" : " ") + std::string("line") + std::to_string(word);
        ASSERT_EQ(font->CountWrappedLines(text, 1.0f, 687), lines);
        std::vector<std::string> wrapped;
        // SplitLine puts the first wrapped line in line and the remainder in next; the swap makes
        // that remainder the text for the next round, until nothing is left.
        for (std::string rest = text, line, next; !rest.empty(); rest.swap(next))
        {
            font->SplitLine(rest, 1.0f, 687, line, next);
            wrapped.push_back(line);
        }
        // Replaces the battle's own report after entry. Text, line count and first line belong
        // together, so all three are set.
        Screen().victoryText = text;
        Screen().victoryTextLines = lines;
        Screen().victoryTextFirstLine = 0;
        auto drawn = [&]
        {
            std::vector<HB_Util::DrawnText> texts;
            HB_Util::SetTextObserver(
                [&](const HB_Util::DrawnText& t)
                {
                    // Picks the report's lines out of everything drawn by their left edge at 172
                    // and a top from 410 up to 600. That range is wider than the box, so a line
                    // slightly outside it is still collected and fails the limits checked later.
                    if (std::abs(t.left - 172) < 1 && t.top >= 410 && t.top < 600) texts.push_back(t);
                });
            hbtest::OnExit observerGuard([] { HB_Util::SetTextObserver(nullptr); });
            device->BeginScene();
            Screen().Render();
            device->EndScene();
            return texts;
        };
        // Three clicks more than there are lines, so the surplus ones press against the stop at
        // the end.
        for (int i = 0; i < lines + 3; ++i) Click(117, 528);  // down
        const int last = std::max(0, lines - 5);
        EXPECT_EQ(Screen().victoryTextFirstLine, last);
        const std::vector<HB_Util::DrawnText> shown = drawn();
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(std::min(lines, 5)));
        EXPECT_EQ(shown.front().text, wrapped[static_cast<std::size_t>(last)]);
        EXPECT_EQ(shown.back().text, wrapped.back());
        for (const HB_Util::DrawnText& t : shown)
        {
            EXPECT_GE(t.top, 417.0f) << t.text;
            EXPECT_LE(t.bottom, 579.0f) << t.text;
        }
        for (int i = 0; i < lines + 3; ++i) Click(117, 473);  // up
        EXPECT_EQ(Screen().victoryTextFirstLine, 0);
        EXPECT_EQ(drawn().front().text, wrapped.front());
    }
}
}  // namespace
