// The editor's scenario played as a custom battle, headless: every group and
// location the editor placed is found by the battle's readers.
#include <gtest/gtest.h>

#include <set>

#include "demodata/headless_battle.h"
#include "editor/editor_document.h"
#include "sai/map_manager.h"
#include "sai/player.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/victory_locations.h"
#include "support/test_env.h"

TEST(EditorToBattle, ADemoScenarioFromTheEditorPlaysAsACustomBattle)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 11);
    ASSERT_TRUE(battle.ok());

    // The editor on the demo world: New, pick "Crossroads", build, check, Save as "Demo".
    SAI::CMapManager editorMap;
    BriefingTexts texts;
    EditorDocument doc(editorMap, texts);
    doc.Load();
    ASSERT_TRUE(doc.PickWorld("Crossroads"));
    ASSERT_TRUE(doc.AddForceGroup(find_group_row(1001)));
    ASSERT_TRUE(doc.AddForceGroup(find_group_row(12001)));
    ASSERT_TRUE(doc.AddReserveGroup(find_group_row(12000)));
    int column = 0, row = 0;
    doc.map_tool = 6;
    for (int x = 480; x < 540; x += 5)  // a drag along the map's left edge
    {
        ASSERT_TRUE(EditorDocument::MouseToSector(x, 300, column, row));
        doc.PaintTerritory(column, row);
    }
    doc.map_tool = 7;
    for (int c = 30; c < 34; ++c) doc.PaintTerritory(c, 17);
    doc.map_tool = 0;
    ASSERT_TRUE(doc.PlaceVictoryLocation(2, 16));
    doc.map_tool = 3;
    ASSERT_TRUE(doc.PlaceVictoryLocation(31, 17));
    doc.map_tool = 4;
    ASSERT_TRUE(doc.PlaceVictoryLocation(18, 18));
    doc.supply_status[0] = 1;
    doc.supply_status[1] = 2;
    doc.weather = 2;
    doc.StepSupport(1, 0, 1);
    std::string failure;
    ASSERT_TRUE(doc.CheckBeforeSave(failure)) << failure;
    ASSERT_TRUE(doc.WriteScenario("Demo")) << doc.message;

    // The selection: a saved custom battle "Demo", task force, Start.
    ASSERT_TRUE(battle.Start("Demo", true, 11, true));
    EXPECT_TRUE(battle.Boxes().empty()) << battle.Boxes().front();

    // Every group placed is in the slot arrays, on its side.
    std::multiset<std::pair<int, int>> groups;  // (side, key)
    for (const full_group* g : group_slots)
        if (g) groups.insert({g->side, g->key()});
    EXPECT_EQ(groups.count({0, 1001}), 1u);
    EXPECT_EQ(groups.count({1, 12001}), 1u);
    // Only those: no purchase points, so the computer buys nothing from its reserve,
    // and nothing of the demo battle's own forces.
    EXPECT_EQ(groups.size(), 2u);
    SAI::CPlayerManager* roster = SAI::current_player_manager;
    ASSERT_NE(roster, nullptr);
    const int allied = roster->FindPlayerBySide(0);
    ASSERT_GE(allied, 0);
    EXPECT_EQ(roster->GetPlayerGroups(allied)->GetCount(find_group_row(1001)), 1);
    EXPECT_EQ(roster->GetPlayerGroups(allied)->GetTotalCount(), 1);
    EXPECT_EQ(roster->GetPlayerReserve(roster->FindPlayerBySide(1))->GetCount(find_group_row(12000)), 1);

    // Supply by side (the human player is Allied), weather and support.
    const scenario& s = *current_scenario;
    EXPECT_EQ(s.supply_status[0], 1);
    EXPECT_EQ(s.supply_status[1], 2);
    EXPECT_EQ(s.weather, 2);

    // Territory and locations as the editor left them.
    SAI::CMapManager& map = SAI::MapManager();
    for (const SAI::SectorCell& c : editorMap.GetSectors())
    {
        if (c.owner == 0 || c.owner == 1)
        {
            EXPECT_EQ(map.GetSectorOwner(c.X, c.Y), c.owner) << c.X << "," << c.Y;
        }
        if (c.holder >= 0)
        {
            EXPECT_EQ(map.GetSector(c.X, c.Y).points, c.points) << c.X << "," << c.Y;
        }
    }
    ASSERT_NE(battle_victory_locations, nullptr);
    ASSERT_EQ(battle_victory_locations->count, 3);
    std::set<std::pair<int, int>> flags;
    for (int i = 0; i < battle_victory_locations->count; ++i)
    {
        const auto& r = battle_victory_locations->records[static_cast<std::size_t>(i)];
        flags.insert({r.sector_x, r.sector_z});
    }
    EXPECT_EQ(flags, (std::set<std::pair<int, int>>{{2, 16}, {31, 17}, {18, 18}}));

    for (int i = 0; i < 20; ++i) battle.Tick();
    EXPECT_GT(battle.Turn(), 0);
}
