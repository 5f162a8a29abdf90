// The scenario selection headless: the lists from disk, the settings and
// where they go, the list and its rows, corrupt and unreadable selections,
// and the network host and client.
#include <memory>

#include "Net/event.h"
#include "Net/net_manager.h"
#include "Net/setup_messages.h"
#include "demodata/demo_scenarios.h"
#include "demodata/interface_art.h"
#include "sai/player_manager.h"
#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "ui/popups/message_box.h"
#include "ui/screens/game_screen.h"
#include "ui/screens/main_menu.h"
#include "ui_fixture.h"
#include "util/object_stream.h"
#include "util/options.h"

namespace
{
using uitest::Mouse;

// The keys the scenario check reads, nothing more.
const char* kScenario =
    "[ENVIRONMENT]\nWORLDFILE = \"models\\world\\Crossroads.wld\"\n[CONTROL_0]\nNUM_CONTROL = 1\nLOCATION_0 "
    "= <2 0 "
    "16>\n"
    "[CONTROL_1]\nNUM_CONTROL = 1\nLOCATION_0 = <31 0 16>\n[VICTORY_LOCATIONS]\nNUM_VLOCS = 0\n";

// Opaque and without drawing of its own: it stands in for the next screen, and tests merely check
// whether it reached the top.
struct StubScreen : GameWindowClass
{
    StubScreen() : GameWindowClass(false) { flags = SCREEN_FLAG_OPAQUE; }
};

// Runs the scenario selection against a temporary game folder, with a real network manager and
// player roster. Files, options and the network role are set up first and Open() comes after them,
// since the screen takes its list and its role from them as it loads.
class GameScreenTest : public uitest::UiTest
{
protected:
    // The network manager is started before the roster is made, and the global roster pointer is
    // set before the default players are created. `taskForce_` is a fixture member whose address
    // is stored globally, so TearDown() has to clear it.
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(demodata::WriteDemoInterface(dir.Path()));
        saved_ = current_options;
        current_options = new AIOptionsC();
        current_options->menu_music = false;
        HB_Net::Init();
        roster_ = std::make_unique<SAI::CPlayerManager>();
        SAI::current_player_manager = roster_.get();
        roster_->CreateDefaultPlayers();
        ResetGameScreenDirections();
        SetTaskForceScreen(&taskForce_);
        SetMapScreen(nullptr);
        stack_.Start();
    }
    // Undoes SetUp() from the top down: screens go while the roster, network and options they use
    // still exist, and the global roster pointer is cleared before the roster is deleted, so it
    // never dangles.
    void TearDown() override
    {
        stack_.PopAllScreens();
        SetTaskForceScreen(nullptr);
        SetMapScreen(nullptr);
        SAI::current_player_manager = nullptr;
        roster_.reset();
        HB_Net::Shutdown();
        current_options = saved_;
        UiTest::TearDown();
    }
    // The number is padded to three digits, so sorting by name gives the same order as counting
    // and entry 20 is S020. Another prefix gives names that can't be confused with those of an
    // earlier scan.
    void Battles(int count, const char* prefix = "S")
    {
        for (int i = 0; i < count; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof name, "game/battles/%s%03d.scn", prefix, i);
            dir.Write(name, kScenario);
        }
    }
    gfx::Image Tick(const ScreenInputRecord& in = {})
    {
        SetScreenInput(in);
        stack_.HandleInput(0.067f);
        stack_.Update(0.067f);
        dev().Clear(gfx::kClearTarget | gfx::kClearZBuffer, gfx::Argb(255, 255, 0, 255));
        stack_.Render();
        return Frame();
    }
    // Pushing the screen loads it with whatever is on disk and in the options at that moment. The
    // eight ticks let it settle before a test clicks.
    void Open()
    {
        stack_.PushScreen(&TheGameScreen(), 0);
        for (int i = 0; i < 8; ++i) Tick();
    }
    void Click(int x, int y)
    {
        Tick(Mouse(x, y));
        Tick(Mouse(x, y, true));
        Tick(Mouse(x, y));
    }
    // The press lasts one tick and an empty tick follows, so calling this again counts as a new
    // press and not as one long one.
    void Key(std::uint8_t code)
    {
        ScreenInputRecord r;
        r.wentDown[code] = 1;
        Tick(r);
        Tick();
    }
    // Usable between SetUp() and TearDown() only, since it dereferences the manager that
    // HB_Net::Init() creates and Shutdown() removes.
    static HB_Net::NetManager& Net() { return *HB_Net::GetNetManager(); }

    HB_Util::RefPtr<AIOptionsC> saved_;
    std::unique_ptr<SAI::CPlayerManager> roster_;
    InterfaceControllerClass stack_;
    StubScreen taskForce_;
};

TEST(GameScreenRules, CyclingTurnsAtEitherEnd)
{
    bool up = true;
    std::vector<int> seen;
    // `up` is passed by reference and remembers the direction between calls. From 0 the state
    // climbs to 3, turns, falls to 0 and turns again, so neither end is shown twice in a row.
    for (int s = 0, i = 0; i < 8; ++i) seen.push_back(s = CycleState(s, 3, up));
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 2, 1, 0, 1, 2}));
    up = true;
    EXPECT_EQ(CycleState(2, 2, up), 1);  // a state set at the end steps back in
    EXPECT_FALSE(up);
    // The three choices are 15, 30 and 45 minutes in milliseconds. Choice 3 and values out of
    // range, negative ones too, give -1, which is no limit.
    for (auto [choice, ms] : {std::pair{0, 900000}, {1, 1800000}, {2, 2700000}, {3, -1}, {7, -1}, {-1, -1}})
        EXPECT_EQ(TurnEngineTimeLimit(choice), ms) << choice;
    // A speed outside 0 to 2 falls back to the 67 ms of speed 1.
    for (auto [speed, ms] : {std::pair{0, 50}, {1, 67}, {2, 100}, {3, 67}})
        EXPECT_EQ(TurnEngineMilliseconds(speed), ms) << speed;
}

TEST_F(GameScreenTest, TheSixListsFromDisk)
{
    dir.Write("game/battles/A.scn", kScenario);
    dir.Write("game/battles/B.scn", kScenario);
    dir.Write("game/operations/Op1/Op1.scn", kScenario);
    dir.Write("game/operations/Empty/other.scn", kScenario);  // no scenario named like its folder
    dir.Write("game/campaigns/Camp/Camp.scn", kScenario);
    dir.Write("game/save/custombattles/C.scn", kScenario);
    {
        // The save is written by the options' own writer, so the scan has a real stream to read.
        // Its file name, S1, differs from its scenario, Op1, which lets the checks tell the two
        // apart.
        AIOptionsC save;
        save.game_kind = 1;
        save.saved_game = true;
        save.scenario_name = "Op1";
        save.SetCampaignFolder("Op1");
        save.save_name = "S1";
        HB_Util::ObjectStream stream;
        ASSERT_TRUE(save.WriteScenarioOptions(stream));
        // The folder is made by hand because nothing earlier in this test has written a file below
        // it.
        std::filesystem::create_directories(dir.Path() / "game/save/operations");
        ASSERT_TRUE(stream.WriteFile("game\\save\\operations\\S1.sav"));
    }
    struct Case
    {
        int kind;
        bool saved;
        std::vector<std::string> entries;
    } cases[] = {{0, false, {"A", "B"}}, {0, true, {"C"}},  {1, false, {"Op1"}},
                 {2, false, {"Camp"}},   {1, true, {"S1"}}, {2, true, {}}};
    GameScreen& screen = TheGameScreen();
    for (const Case& c : cases)
    {
        current_options->game_kind = c.kind;
        current_options->saved_game = c.saved;
        screen.ScanList();
        // `entries` has a fixed size and its first `entryCount` places are in use, so the
        // comparison copies just those.
        std::vector<std::string> got(screen.entries.begin(), screen.entries.begin() + screen.entryCount);
        EXPECT_EQ(got, c.entries) << c.kind << " " << c.saved;
    }
    // The saved operation replaces the selection with the save's.
    current_options->game_kind = 1;
    current_options->saved_game = true;
    // A value no file has, so the later check can pass only if the selection really wrote the name
    // from the save.
    current_options->scenario_name = "x";
    screen.ScanList();
    screen.selectedIndex = 0;
    EXPECT_TRUE(screen.ApplySelection());
    EXPECT_EQ(current_options->scenario_name, "Op1");
    // The folder was set as Op1; it is kept with a backslash at the end.
    EXPECT_EQ(current_options->campaign_folder, "Op1\\");
    EXPECT_EQ(current_options->save_name, "S1");
}

TEST_F(GameScreenTest, AtMostAHundredEntriesAndNoStaleNames)
{
    // One more than the list can hold. S000 to S099 fill places 0 to 99 and S100 is left out.
    Battles(101);
    GameScreen& screen = TheGameScreen();
    screen.ScanList();
    EXPECT_EQ(screen.entryCount, 100);
    EXPECT_EQ(screen.entries[99], "S099");
    std::filesystem::remove_all(dir.Path() / "game/battles");
    // A shorter second scan with new names: place 3 held S003 before and has to be empty now.
    Battles(3, "T");
    screen.ScanList();
    EXPECT_EQ(screen.entryCount, 3);
    EXPECT_TRUE(screen.entries[3].empty());  // an earlier scan leaves nothing behind
}

TEST_F(GameScreenTest, SettingsCycleAndReachTheTurnEngine)
{
    Battles(2);
    Open();
    std::vector<int> limits;
    // Starting from choice 0, seven clicks give 1, 2, 3, 2, 1, 0, 1, so both turning points are
    // covered. The limit is read from the network manager after each click, which shows that a
    // change goes through at once.
    for (int i = 0; i < 7; ++i)
    {
        Click(528, 685);
        limits.push_back(Net().timeLimit);
    }
    EXPECT_EQ(limits, (std::vector<int>{1800000, 2700000, -1, 2700000, 1800000, 900000, 1800000}));
    EXPECT_EQ(current_options->time_limit, 1);
    std::vector<int> speeds;
    // Speed starts at 1 and runs 2, 1, 0, 1. The gadget's state has to match the option after
    // every click.
    for (int i = 0; i < 4; ++i)
    {
        Click(360, 380);
        speeds.push_back(Net().millisecondsPerTurn);
        EXPECT_EQ(current_options->game_speed, TheGameScreen().GetGadget(20)->state);
    }
    EXPECT_EQ(speeds, (std::vector<int>{100, 67, 50, 67}));
    Click(120, 270);  // Allied experience from 1
    Click(120, 270);
    EXPECT_EQ(current_options->experience_level[0], 1);  // 2, then back to 1
    // Realism: each switch turned off adds a step on the dial.
    Click(368, 460);
    Click(368, 521);
    EXPECT_TRUE(current_options->rule_no_morale);
    EXPECT_TRUE(current_options->rule_no_variation);
    EXPECT_EQ(TheGameScreen().GetGadget(0)->state, 2);
    // Side and aim.
    Click(238, 120);
    EXPECT_EQ(current_options->player_side, 1);
    EXPECT_EQ(roster_->GetPlayerSide(0), 1);
    EXPECT_EQ(roster_->GetPlayerSide(1), 0);
    // Read from the options and not assumed, so the test holds whatever the default is, as long as
    // it is below the limit of 9.
    const int aim = current_options->accuracy_level;
    Click(373, 736);
    EXPECT_EQ(current_options->accuracy_level, aim + 1);
    EXPECT_EQ(static_cast<HB_UI::TextEdit*>(TheGameScreen().GetGadget(15))->text, std::to_string(aim + 1));
}

TEST_F(GameScreenTest, RestoredEntryScrollsAndARowClickSelectsByGlyphHeight)
{
    Battles(25);
    current_options->scenario_name = "S020";
    Open();
    GameScreen& screen = TheGameScreen();
    EXPECT_EQ(screen.selectedIndex, 20);
    // The window shows 15 rows. Entry 20 is brought in as the last of them, so the first row shown
    // is 20 - 14 = 6.
    EXPECT_EQ(screen.firstVisible, 6);
    ASSERT_TRUE(screen.listFont);
    const int row = screen.listFont->WidestGlyph + 1;
    // Three full rows below the top plus half a row lands in the middle of the fourth row: 6 + 3 =
    // entry 9.
    Click(700, 121 + 3 * row + row / 2);  // the fourth row shown
    EXPECT_EQ(screen.selectedIndex, 9);
    EXPECT_EQ(current_options->scenario_name, "S009");
    // Up and Down: stop at the ends, scroll by one row past the window.
    for (int i = 0; i < 12; ++i) Key(UiKey::Up);
    EXPECT_EQ(screen.selectedIndex, 0);
    EXPECT_EQ(screen.firstVisible, 0);
    // Rows 0 to 14 are in view, so the first fourteen presses don't scroll. The fifteenth selects
    // row 15 and moves the window down by one.
    for (int i = 0; i < 15; ++i) Key(UiKey::Down);
    EXPECT_EQ(screen.selectedIndex, 15);
    EXPECT_EQ(screen.firstVisible, 1);
}

TEST_F(GameScreenTest, AClickBelowTheListAndAimAtNineStopAtTheirEnds)
{
    Battles(5);
    current_options->accuracy_level = 9;
    Open();
    GameScreen& screen = TheGameScreen();
    // A row number past the end is pulled back to the last entry, 4, and is not used as an index.
    Click(700, 300);  // row 11 of a list of five
    EXPECT_EQ(screen.selectedIndex, 4);
    EXPECT_EQ(current_options->scenario_name, "S004");
    Click(373, 736);
    EXPECT_EQ(current_options->accuracy_level, 9);
}

TEST_F(GameScreenTest, AListClickWithoutUsableGlyphsSelectsNothing)
{
    Battles(5);
    Open();
    GameScreen& screen = TheGameScreen();
    ASSERT_TRUE(screen.listFont);
    HB_Util::Font* font = screen.listFont.Get();
    const std::int32_t widest = font->WidestGlyph;
    hbtest::OnExit restore{[font, widest] { font->WidestGlyph = widest; }};
    font->WidestGlyph = -1;  // the row height would be 0
    // With a usable font this point, 45 pixels below the top of the list, would be a lower row.
    // Staying on entry 0 shows that the click is dropped before the position is divided by the row
    // height.
    Click(700, 166);
    EXPECT_EQ(screen.selectedIndex, 0);
    // The second way to have no row height: no font at all. The click must again leave the
    // selection where it is.
    screen.listFont = nullptr;
    Click(700, 200);
    EXPECT_EQ(screen.selectedIndex, 0);
}

TEST_F(GameScreenTest, ACorruptScenarioShowsTheMessageAndNothingMoves)
{
    // The only file on disk, so it is the one selected. It has the section but none of the keys
    // the scenario check needs.
    dir.Write("game/battles/Bad.scn", "[ENVIRONMENT]\n");
    Open();
    Click(949, 697);  // task force
    EXPECT_EQ(stack_.TopScreen(), &TheMessageBox());
    EXPECT_EQ(TheMessageBox().text, kCorruptScenarioText);
    // The message goes on top and the selection screen doesn't start its way out, so closing the
    // message returns the player to the same list.
    EXPECT_FALSE(TheGameScreen().leaving);
}

TEST_F(GameScreenTest, AnEmptyListSaysWhyAndWhatToDo)
{
    dir.Write("game/campaigns/Camp/Camp.scn", kScenario);
    // Left on by an operation played from its save, with no saved campaign on disk.
    current_options->game_kind = 1;
    current_options->saved_game = true;
    Open();
    Click(800, 540);  // campaign
    ASSERT_EQ(current_options->game_kind, 2);
    ASSERT_EQ(TheGameScreen().entryCount, 0);
    EXPECT_FALSE(TheGameScreen().GetGadget(7)->enabled);
    // Empty list text comes in separate lines: the first names what is missing, the second tells
    // the player which switch to change.
    const auto lines = TheGameScreen().EmptyListText();
    EXPECT_EQ(lines[0], "No saved campaigns.");
    EXPECT_NE(lines[1].find("SAVED GAME off"), std::string::npos) << lines[1];
    // The words are drawn in the list pane.
    auto inkIn = [](const gfx::Image& img, int top, int bottom)
    {
        // Counts near-black pixels in the list pane between two heights; a pixel counts when each
        // of its channels is below 60, so the magenta clear colour can't be mistaken for text.
        int ink = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 542; x < 906; ++x)
            {
                const std::uint8_t* p = img.Pixel(x, y);
                if (p[0] < 60 && p[1] < 60 && p[2] < 60) ++ink;
            }
        return ink;
    };
    const gfx::Image empty = Tick();
    EXPECT_GT(inkIn(empty, 121, 160), 50);
    // With the switch off the campaign is listed and the words are gone.
    Click(746, 672);
    ASSERT_FALSE(current_options->saved_game);
    ASSERT_EQ(TheGameScreen().entryCount, 1);
    EXPECT_EQ(TheGameScreen().EmptyListText()[0], "");
    EXPECT_TRUE(TheGameScreen().GetGadget(7)->enabled);
}

TEST_F(GameScreenTest, AnUnreadableSaveClearsTheSelection)
{
    dir.Write("game/save/operations/Broken.sav", "not a stream");
    current_options->game_kind = 1;
    current_options->saved_game = true;
    // A leftover name from before. If it survived the failed read, the player could go on with a
    // scenario that isn't in the list.
    current_options->scenario_name = "Old";
    Open();
    EXPECT_TRUE(current_options->scenario_name.empty());
    EXPECT_FALSE(TheGameScreen().GetGadget(7)->enabled);
    EXPECT_FALSE(TheGameScreen().GetGadget(8)->enabled);
}

TEST_F(GameScreenTest, AClickBetweenTheKindZonesChangesNothing)
{
    Battles(1);
    Open();
    // This point lies in the gadget but between two of its zones, so neither its state nor the
    // list may change. The click at 650 then shows that the neighbouring zone does respond.
    Click(608, 540);
    EXPECT_EQ(TheGameScreen().GetGadget(3)->state, 0);
    EXPECT_EQ(TheGameScreen().entryCount, 1);
    Click(650, 540);  // operation
    EXPECT_EQ(current_options->game_kind, 1);
    EXPECT_EQ(TheGameScreen().entryCount, 0);
    EXPECT_FALSE(TheGameScreen().GetGadget(7)->enabled);
}

TEST_F(GameScreenTest, TheHostSendsTheSelectionThenProceeds)
{
    Battles(1);
    // The role is set before Open() so that the screen already knows it is the host when it loads.
    roster_->SetupNetworkHost();
    Open();
    Click(949, 697);
    ASSERT_TRUE(TheGameScreen().toTaskForce)
        << (stack_.TopScreen() == &TheMessageBox() ? TheMessageBox().text : "");
    // The selection waits in the session queue, while the event that moves the players on goes to
    // the queue of the current phase. Each is expected to hold exactly one.
    const HB_Net::EventQueue& setup = Net().eventQueues[HB_Net::kPhaseSession];
    ASSERT_EQ(setup.GetCount(), 1);
    const auto* data = static_cast<const HB_Net::ScenarioData*>(setup.At(0));
    // The kind is checked before the fields are read, since the cast above does no check of its
    // own. In this message -1 stands in both `turn` and `playerIndex`, so it is bound to neither a
    // turn nor a player.
    ASSERT_TRUE(data->IsKindOf(HB_Net::ScenarioData::ClassInfo));
    EXPECT_EQ(data->turn, -1);
    EXPECT_EQ(data->playerIndex, -1);
    EXPECT_EQ(data->scenarioName, "S000");
    const HB_Net::EventQueue& menus = Net().eventQueues[static_cast<std::size_t>(Net().currentPhase)];
    ASSERT_EQ(menus.GetCount(), 1);
    // The second event is stamped with the end of the current frame, unlike the selection with its
    // turn of -1.
    EXPECT_EQ(menus.At(0)->turn, Net().frameEnd);
    for (int i = 0; i < 8; ++i) Tick();
    EXPECT_EQ(stack_.TopScreen(), &taskForce_);
}

// The selection message carries no save and no folder, so the host may start
// a new operation but not a saved one.
TEST_F(GameScreenTest, TheHostCannotTakeASavedOperationIntoANetworkGame)
{
    // Not used while the saved-game switch is on; it is what the list finds once the switch goes
    // off in the second half.
    dir.Write("game/operations/Op1/Op1.scn", kScenario);
    {
        AIOptionsC save;
        save.game_kind = 1;
        save.saved_game = true;
        save.scenario_name = "Op1";
        save.SetCampaignFolder("Op1");
        save.save_name = "S1";
        HB_Util::ObjectStream stream;
        ASSERT_TRUE(save.WriteScenarioOptions(stream));
        std::filesystem::create_directories(dir.Path() / "game/save/operations");
        ASSERT_TRUE(stream.WriteFile("game\\save\\operations\\S1.sav"));
    }
    roster_->SetupNetworkHost();
    current_options->game_kind = 1;
    current_options->saved_game = true;
    Open();
    ASSERT_EQ(current_options->save_name, "S1");
    ASSERT_TRUE(TheGameScreen().GetGadget(7)->enabled);
    Click(949, 697);  // task force
    EXPECT_EQ(stack_.TopScreen(), &TheMessageBox());
    EXPECT_EQ(TheMessageBox().text, kNetworkSavedMissionText);
    EXPECT_FALSE(TheGameScreen().leaving);
    // The refusal comes before anything is queued, so clients are not told of a selection the host
    // then can't start.
    for (int phase = 0; phase < HB_Net::kPhaseCount; ++phase)
        EXPECT_EQ(Net().eventQueues[static_cast<std::size_t>(phase)].GetCount(), 0) << phase;

    // The same operation started anew goes out.
    stack_.PopScreen();
    Click(740, 670);  // the saved-game switch off
    ASSERT_FALSE(current_options->saved_game);
    ASSERT_EQ(current_options->scenario_name, "Op1");
    Click(949, 697);
    ASSERT_TRUE(TheGameScreen().toTaskForce)
        << (stack_.TopScreen() == &TheMessageBox() ? TheMessageBox().text : "");
    const HB_Net::EventQueue& setup = Net().eventQueues[HB_Net::kPhaseSession];
    ASSERT_EQ(setup.GetCount(), 1);
    const auto* data = static_cast<const HB_Net::ScenarioData*>(setup.At(0));
    EXPECT_EQ(data->gameKind, 1);
    EXPECT_EQ(data->savedGame, 0);
    EXPECT_EQ(data->scenarioName, "Op1");
}

TEST_F(GameScreenTest, OnTheClientOnlyMapTaskForceAndBackWork)
{
    Battles(3);
    // Has to be set before Open(), so that the list comes up on the host's choice and not on its
    // first entry.
    current_options->scenario_name = "S001";  // as the host sent it
    roster_->SetupNetworkClient();
    Open();
    GameScreen& screen = TheGameScreen();
    ASSERT_TRUE(screen.isClient);
    // The settings are switched off as gadgets, so a client can't drift from what the host sent.
    // Gadget 0 is the realism dial and is in neither list.
    for (int i : {1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20})
        EXPECT_FALSE(screen.GetGadget(i)->enabled) << i;
    for (int i : {6, 7, 8}) EXPECT_TRUE(screen.GetGadget(i)->enabled) << i;
    Key(UiKey::Down);
    Key(UiKey::Up);
    EXPECT_EQ(current_options->scenario_name, "S001");
    Click(949, 697);
    for (int i = 0; i < 8; ++i) Tick();
    EXPECT_EQ(stack_.TopScreen(), &taskForce_)
        << (stack_.TopScreen() == &TheMessageBox() ? TheMessageBox().text : "");
    // The client moves on by itself and queues no events, where the host queues two for the same
    // click.
    for (int phase = 0; phase < HB_Net::kPhaseCount; ++phase)
        EXPECT_EQ(Net().eventQueues[static_cast<std::size_t>(phase)].GetCount(), 0) << phase;
}

TEST_F(GameScreenTest, BackGoesToTheMainMenu)
{
    Battles(1);
    Open();
    Click(70, 697);
    // Seven or fewer updates finish the way out, so eight ticks are enough for the main menu to be
    // on top.
    for (int i = 0; i < 8; ++i) Tick();
    EXPECT_EQ(stack_.TopScreen(), &TheMainMenuScreen());
}

}  // namespace
