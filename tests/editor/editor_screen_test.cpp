// The editor screen driven by scripted mouse and keyboard records, with the
// demo art, data bases and worlds: a second visit, the world list, painting,
// counters, the purchase-points field, and Save through the checks and the
// save pop-up.
#include <filesystem>

#include "demodata/demo_data_bases.h"
#include "demodata/demo_world.h"
#include "demodata/interface_art.h"
#include "editor/briefing_text_screen.h"
#include "editor/editor_screen.h"
#include "sai/map_manager.h"
#include "scenario/data_bases.h"
#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "ui/popups/message_box.h"
#include "ui/popups/save_popup.h"
#include "ui/ui_fixture.h"

namespace
{
using uitest::Mouse;

class EditorScreenTest : public uitest::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(demodata::WriteDemoInterface(dir.Path()));
        ASSERT_TRUE(WriteDemoDataBases(dir.Path()));
        ASSERT_TRUE(demodata::WriteDemoWorlds(dir.Path()));
        create_data_base_tables();
        load_data_bases();
        // Values kept across visits start from a known state.
        EditorDocument& d = editor.document;
        d.current_side = d.category = d.map_tool = 0;
        d.purchase_points[0] = d.purchase_points[1] = 0;
        d.briefing = BriefingTexts{};
    }
    void TearDown() override
    {
        stack.PopAllScreens();
        free_data_base_tables();
        SAI::MapManager().Init();
        UiTest::TearDown();
    }
    void Tick(const ScreenInputRecord& in)
    {
        SetScreenInput(in);
        stack.HandleInput(0.05f);
        stack.Update(0.05f);
    }
    void Click(int x, int y)
    {
        Tick(Mouse(x, y));
        Tick(Mouse(x, y, true));
        Tick(Mouse(x, y, false));
    }
    void Open()
    {
        stack.PushScreen(&editor, 0);
        for (int i = 0; i < 12; ++i) Tick(Mouse(0, 0));  // the fade in
        ASSERT_FALSE(editor.IsFading());
    }
    void PickDemoWorld()
    {
        Click(970, 630);  // New
        ASSERT_EQ(editor.fileMode, EDITOR_FILES_WORLDS);
        const auto it = std::find(editor.files.begin(), editor.files.end(), "Crossroads");
        ASSERT_NE(it, editor.files.end());
        Click(650, 615 + 17 * static_cast<int>(it - editor.files.begin()) + 5);
        ASSERT_TRUE(editor.document.WorldLoaded());
    }
    InterfaceControllerClass stack;
    EditorScreen& editor = TheEditorScreen();
};

TEST_F(EditorScreenTest, ASecondVisitKeepsSideCategoryAndToolAndStartsEmpty)
{
    Open();
    Click(400, 115);  // Axis
    Click(260, 67);   // category 2
    Click(880, 40);   // tool 6
    Click(100, 100);  // Axis category 2: the Pak section into the reserve
    EXPECT_EQ(editor.document.GetReserveCount(1), 1);
    Click(398, 200);  // support counter 0 + 1
    EXPECT_EQ(editor.document.support[1][0], 1);
    stack.PopAllScreens();
    EXPECT_FALSE(editor.loaded);

    Open();
    EXPECT_EQ(editor.document.current_side, 1);
    EXPECT_EQ(editor.document.category, 2);
    EXPECT_EQ(editor.document.map_tool, 6);
    EXPECT_EQ(editor.document.GetReserveCount(1), 0);
    EXPECT_EQ(editor.document.support[1][0], 0);
    EXPECT_FALSE(editor.document.WorldLoaded());
    EXPECT_FALSE(editor.GetGadget(53)->enabled);  // Save
    EXPECT_TRUE(editor.GetGadget(22)->enabled);   // briefing
    EXPECT_FALSE(editor.GetGadget(13)->enabled);  // the chosen switch is locked on
    EXPECT_EQ(editor.GetGadget(13)->state, 1);
}

TEST_F(EditorScreenTest, SupplyAndWeatherSwitchesSetTheirOwnValues)
{
    Open();
    auto clickGadget = [this](int index)
    {
        const HB_UI::Rect r = editor.GetGadget(index)->drawRect;
        Tick(Mouse(0, 0));  // a switch freed by the last click takes the mouse from the next pass
        Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    EditorDocument& d = editor.document;
    for (int side = 0; side < 2; ++side)
    {
        clickGadget(12 + side);
        ASSERT_EQ(d.current_side, side);
        for (int supply : {2, 0, 1})
        {
            clickGadget(14 + supply);
            EXPECT_EQ(d.supply_status[side], supply) << side;
        }
    }
    for (int weather : {4, 0, 3, 1, 2})
    {
        clickGadget(17 + weather);
        EXPECT_EQ(d.weather, weather);
    }
}

TEST_F(EditorScreenTest, BuildPaintCountAndSaveThroughTheChecksAndThePopup)
{
    Open();
    PickDemoWorld();
    EXPECT_TRUE(editor.GetGadget(53)->enabled);
    EXPECT_EQ(editor.fileMode, EDITOR_FILES_NONE);

    // Counters: plus up to 99 and no further; minus disabled at 0.
    EXPECT_FALSE(editor.GetGadget(33)->enabled);
    for (int i = 0; i < 101; ++i) Click(398, 200);
    EXPECT_EQ(editor.document.support[0][0], 99);
    EXPECT_FALSE(editor.GetGadget(32)->enabled);
    Click(420, 200);
    EXPECT_EQ(editor.document.support[0][0], 98);

    // Purchase points typed as "0042" store 42 and show "42".
    Click(200, 730);
    ScreenInputRecord typed = Mouse(200, 730);
    typed.wentDown[UiKey::End] = 1;
    typed.typed = "\b0042";
    Tick(typed);
    Tick(Mouse(200, 730));
    EXPECT_EQ(editor.document.purchase_points[0], 42);
    EXPECT_EQ(static_cast<HB_UI::TextEdit*>(editor.GetGadget(59))->GetText(), "42");

    // Save before there are groups or territory: the first check's message.
    Click(970, 720);
    ASSERT_TRUE(IsMessageBoxShown());
    Click(500, 430);
    ASSERT_FALSE(IsMessageBoxShown());

    // Groups for both sides: available row -> reserve -> force.
    Click(100, 100);
    Click(100, 260);
    Click(400, 115);
    Click(100, 100);
    Click(100, 260);
    EXPECT_EQ(editor.document.GetForceCount(0), 1);
    EXPECT_EQ(editor.document.GetForceCount(1), 1);

    // A drag with Axis paint over the right of the map, then Allied on the left.
    Click(914, 40);  // tool 7
    for (int x = 950; x < 1000; x += 4) Tick(Mouse(x, 300, true));
    Tick(Mouse(1000, 300, false));
    Click(880, 40);  // tool 6
    for (int x = 480; x < 520; x += 4) Tick(Mouse(x, 300, true));
    Tick(Mouse(520, 300, false));
    EXPECT_TRUE(editor.document.SideControlsTerritory(0));
    EXPECT_TRUE(editor.document.SideControlsTerritory(1));
    int column = 0, row = 0;
    ASSERT_TRUE(EditorDocument::MouseToSector(490, 300, column, row));
    EXPECT_EQ(SAI::MapManager().GetSectorOwner(column, row), 0);
    // A victory location with tool 0.
    Click(570, 40);
    Click(700, 300);
    ASSERT_TRUE(EditorDocument::MouseToSector(700, 300, column, row));
    EXPECT_EQ(SAI::MapManager().GetSector(column, row).holder, 0);

    Click(970, 720);  // Save: the checks pass, the pop-up opens
    ASSERT_TRUE(stack.IsOnStack(&TheSavePopup()));
    // The name is typed straight away, without a click on its field, and Return finishes.
    typed = Mouse(970, 720);
    typed.wentDown[UiKey::Space] = 1;
    typed.typed = "Demo";
    Tick(typed);
    ScreenInputRecord finish = Mouse(970, 720);
    finish.wentDown[UiKey::Enter] = 1;
    Tick(finish);
    Tick(Mouse(970, 720));
    EXPECT_FALSE(stack.IsOnStack(&TheSavePopup()));
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "game/save/custombattles/Demo.scn"));
    // The player is told it worked and where to find the battle.
    ASSERT_TRUE(IsMessageBoxShown());
    EXPECT_EQ(TheMessageBox().text, SavedScenarioText("Demo"));
    EXPECT_NE(TheMessageBox().text.find("SAVED GAME"), std::string::npos);
    // Return closes it, as its OK button does.
    ScreenInputRecord enter = Mouse(400, 390);
    enter.wentDown[UiKey::Enter] = 1;
    Tick(enter);
    Tick(Mouse(400, 390));
    ASSERT_FALSE(IsMessageBoxShown());

    // The saved scenario is in the custom list and reads back.
    Click(970, 660);
    ASSERT_EQ(editor.fileMode, EDITOR_FILES_CUSTOM);
    ASSERT_EQ(editor.files, (std::vector<std::string>{"Demo"}));
    editor.document.ClearGroupLists();
    Click(650, 620);
    EXPECT_EQ(editor.document.GetForceCount(1), 1);
    EXPECT_EQ(editor.document.support[0][0], 98);

    // The briefing button opens the pop-up over the editor.
    Click(500, 725);
    EXPECT_EQ(stack.TopScreen(), &TheBriefingTextScreen());
}

// A quick drag with a territory tool reads the pointer only now and then: every
// sector between two reads is painted, not only the ones read.
TEST_F(EditorScreenTest, AQuickDragPaintsEverySectorItCrosses)
{
    Open();
    PickDemoWorld();
    Click(880, 40);  // tool 6, Allied territory
    ASSERT_EQ(editor.document.map_tool, 6);
    // Across and down the map, 45 pixels (three sectors) a read.
    int x = 480, y = 100;
    Tick(Mouse(x, y));
    for (; x < 1000; x += 45, y += 9) Tick(Mouse(x, y, true));
    Tick(Mouse(x, y, false));
    int first = 0, last = 0, row = 0;
    ASSERT_TRUE(EditorDocument::MouseToSector(480, 100, first, row));
    ASSERT_TRUE(EditorDocument::MouseToSector(x - 45, 100, last, row));
    for (int column = first; column <= last; ++column)
    {
        int owned = 0;
        for (int r = 0; r < EditorDocument::kMapSectors; ++r)
            owned += SAI::MapManager().GetSectorOwner(column, r) == 0 ? 1 : 0;
        EXPECT_GE(owned, 1) << "column " << column << " was crossed but not painted";
    }
    // Released and pressed again elsewhere: no line is drawn from where the last drag ended.
    Tick(Mouse(480, 550));
    Tick(Mouse(480, 550, true));
    Tick(Mouse(482, 550, false));
    int c0 = 0, r0 = 0;
    // Half-way between where the drag ended (975, 199) and the new press.
    ASSERT_TRUE(EditorDocument::MouseToSector(727, 374, c0, r0));
    EXPECT_NE(SAI::MapManager().GetSectorOwner(c0, r0), 0);
}

// The territory tools wear the pictures of the major locations ("X1"): a chosen
// tool's picture lets its button's own label ("X") show through it.
TEST_F(EditorScreenTest, AChosenMapToolShowsItsOwnLabel)
{
    Open();
    for (int gadget = 23; gadget <= 31; ++gadget)
    {
        HB_Util::Bitmap* lit = editor.GetGadget(gadget)->GetStateImage(1);
        ASSERT_NE(lit, nullptr) << gadget;
        ASSERT_TRUE(lit->IsLoaded()) << gadget;
        HB_Util::Rect covered;
        EXPECT_FALSE(lit->OpaqueRect(0, covered)) << gadget << " hides its label when chosen";
    }
}

}  // namespace
