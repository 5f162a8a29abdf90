// The map preview: the local side's briefing, scrolling bounds, "PAUSED",
// back through end_battle to the selection, the level released on unload.
#include "ui/screens/map_screen.h"
#include "Net/net_manager.h"
#include "demodata/interface_art.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/scenario.h"
#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "ui/screen_id.h"
#include "ui/screens/game_screen.h"
#include "ui/screens/main_menu.h"
#include "ui_fixture.h"
#include "util/options.h"

namespace
{
using uitest::Mouse;

// The fixture's level hook counts here each time the screen asks for the level to be released.
int unloads = 0;
bool levelLoaded = false;

class MapScreenTest : public uitest::ScreenStackTest
{
protected:
    void SetUp() override
    {
        ScreenStackTest::SetUp();
        ASSERT_TRUE(demodata::WriteDemoInterface(dir.Path()));
        // The reference held here keeps the previous options alive while the global points at the
        // test's own; TearDown puts it back. The scenario is handled the same way.
        savedOptions_ = current_options;
        current_options = new AIOptionsC();
        current_options->menu_music = false;
        savedScenario_ = current_scenario;
        current_scenario = new scenario();
        current_scenario->texts[15] = "Allied orders: hold the bridge.";
        current_scenario->texts[16] = "Axis orders: take the bridge.";
        HB_Net::Init();
        roster_ = std::make_unique<SAI::CPlayerManager>();
        SAI::current_player_manager = roster_.get();
        roster_->CreateDefaultPlayers();
        unloads = 0;
        // The hooks report this flag as the state of the level, so each test starts with a level
        // to release. The release hook clears it, so a second unload finds nothing loaded.
        levelLoaded = true;
        stack_.Start();
    }
    void TearDown() override
    {
        // The screens are popped first, while the roster, the net manager and the scenario set up
        // for them still exist.
        stack_.PopAllScreens();
        // The global is a plain pointer into roster_, so it is cleared before the roster is
        // destroyed.
        SAI::current_player_manager = nullptr;
        roster_.reset();
        HB_Net::Shutdown();
        current_scenario = savedScenario_;
        current_options = savedOptions_;
        BattleActive = false;
        ScreenStackTest::TearDown();
    }
    void Open() { ScreenStackTest::Open(TheMapScreen()); }
    // The cast is unchecked: gadget 1 of the map screen has to remain a TextEdit.
    HB_UI::TextEdit& Briefing() { return *static_cast<HB_UI::TextEdit*>(TheMapScreen().GetGadget(1)); }

    HB_Util::RefPtr<AIOptionsC> savedOptions_;
    HB_Util::RefPtr<scenario> savedScenario_;
    std::unique_ptr<SAI::CPlayerManager> roster_;
    // Installed when the fixture is constructed, before SetUp, and undone in its destructor, after
    // TearDown. The pops in TearDown therefore still reach these fakes and not the real level.
    hbtest::OnExit levelGuard_{[old = SetLevelHooks({[] { return levelLoaded; },
                                                     []
                                                     {
                                                         ++unloads;
                                                         levelLoaded = false;
                                                     }})] { SetLevelHooks(old); }};
};

TEST_F(MapScreenTest, ShowsTheLocalSidesBriefingOverTheWorld)
{
    // Side 1 reads texts[16], the Axis orders; the scrolling tests leave the side alone and fill
    // texts[15] instead.
    roster_->SetPlayerSide(0, 1);
    Open();
    EXPECT_EQ(CurrentScreenId, 10);
    EXPECT_EQ(TheMapScreen().flags & SCREEN_FLAG_OPAQUE, 0u);
    EXPECT_EQ(Briefing().text, "Axis orders: take the bridge.");
    EXPECT_FLOAT_EQ(Briefing().scale, 0.8f);
    // A side that is neither shows no briefing.
    stack_.PopScreen();
    roster_->SetPlayerSide(0, 2);
    Open();
    EXPECT_EQ(Briefing().text, "");
}

TEST_F(MapScreenTest, DownStopsAtLineCountLessTheVisibleLinesLessOne)
{
    std::string text;
    for (int i = 0; i < 40; ++i) text += "WORD" + std::to_string(i) + " MMMMM WWWWW MMMMM WWWW ";
    // The loop makes 10 pieces of 29 characters and 30 of 30, 1190 in all, so the text is cut to
    // 1024.
    current_scenario->texts[15] = text.substr(0, 1024);
    Open();
    ASSERT_TRUE(TheMapScreen().textFont);
    const int v = BriefingVisibleLines(TheMapScreen().textFont.Get());
    // Integer division: a widest glyph of 14 would give 118 / 14 = 8 lines.
    EXPECT_EQ(v, 118 / TheMapScreen().textFont->WidestGlyph);
    const int lines = Briefing().GetLineCount();
    // With more than v + 2 lines the lower bound is at least 2, so one step up from it can still
    // be told from the top.
    ASSERT_GT(lines, v + 2);
    // More clicks than there are lines, so only the bound can stop the scrolling. With 20 lines
    // and v = 8 it stops at 11, and one click on the upper arrow gives 10.
    for (int i = 0; i < lines + 3; ++i) Click(151, 700);
    EXPECT_EQ(briefingFirstLine, lines - v - 1);
    Click(151, 640);
    EXPECT_EQ(briefingFirstLine, lines - v - 2);
    for (int i = 0; i < lines + 3; ++i) Click(151, 640);
    EXPECT_EQ(briefingFirstLine, 0);
}

TEST_F(MapScreenTest, AFontWithoutGlyphsScrollsNothing)
{
    EXPECT_EQ(BriefingVisibleLines(nullptr), 0);
    std::string text;
    for (int i = 0; i < 40; ++i) text += "line of briefing text number " + std::to_string(i) + " ";
    current_scenario->texts[15] = text;
    Open();
    HB_Util::Font* font = TheMapScreen().textFont.Get();
    ASSERT_NE(font, nullptr);
    const std::int32_t widest = font->WidestGlyph;
    // The test changes the font object itself, so the width is put back on leaving the scope.
    hbtest::OnExit restore{[font, widest] { font->WidestGlyph = widest; }};
    font->WidestGlyph = 0;
    EXPECT_EQ(BriefingVisibleLines(font), 0);
    Click(151, 700);  // would divide by zero
    EXPECT_EQ(briefingFirstLine, 0);
}

TEST_F(MapScreenTest, PausedTextWhileTheTurnEngineIsPaused)
{
    Open();
    uitest::QuadLog log;
    TheMapScreen().Render();
    // The same screen drawn without the pause gives the baseline; the paused drawing must add
    // quads to it.
    const std::size_t unpaused = log.quads.size();
    log.quads.clear();
    HB_Net::GetNetManager()->paused = true;
    TheMapScreen().Render();
    ASSERT_GT(log.quads.size(), unpaused);
    bool found = false;
    for (const auto& q : log.quads)
        if (q.vertices[0].x == 462.0f && q.vertices[0].y == 309.0f)
        {
            found = true;
            // Vertex 0 is the top left corner and vertex 3 lies on the lower edge, so the
            // difference is the glyph height at scale 1.5: 20 would become 30.
            EXPECT_NEAR(q.vertices[3].y - q.vertices[0].y, TheMapScreen().textFont->TallestGlyph * 1.5f,
                        0.01f);
        }
    EXPECT_TRUE(found);
}

TEST_F(MapScreenTest, BackEndsThePreviewAndReturnsToTheSelection)
{
    // Set by hand, so that finding it false later shows that the battle was ended.
    BattleActive = true;
    Open();
    Click(70, 720);
    for (int i = 0; i < 8; ++i) Tick();
    EXPECT_FALSE(BattleActive);  // end_battle ran
    EXPECT_EQ(stack_.TopScreen(), &TheGameScreen());
    EXPECT_EQ(unloads, 1);  // the level still loaded is released on unload
    EXPECT_EQ(briefingFirstLine, 0);
}

TEST_F(MapScreenTest, ALostConnectionLeavesOnlyTheMultiplayerScreen)
{
    struct Lobby : GameWindowClass
    {
        Lobby() : GameWindowClass(false) {}
    } lobby, below;
    // Target 2 is global and would otherwise keep pointing at the local lobby after the test.
    const hbtest::OnExit restore{[] { SetMainMenuTarget(2, nullptr); }};
    SetMainMenuTarget(2, &lobby);
    // An extra screen under the map: a final depth of 1 shows that it was removed too, not just
    // the map screen.
    stack_.PushScreen(&below, 0);
    Open();
    TheMapScreen().OnConnectionLost();
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_EQ(stack_.Depth(), 1);
    EXPECT_EQ(stack_.TopScreen(), &lobby);
    // lobby and below are locals, so they must leave the stack before they go out of scope; the
    // pop in TearDown would come too late.
    stack_.PopAllScreens();
}

}  // namespace
