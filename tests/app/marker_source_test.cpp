// What the unit markers read of the running battle: the demo battle headless,
// its soldiers as marker units, and the squares the markers then plan.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/marker_source.h"
#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "util/options.h"
#include "view/markers_state.h"
#include "view/soldier_markers.h"

namespace
{

// Walks the scenario's soldier list through link 6 and returns the first entry of the side that is
// of kind SOLDIER_MAN, skipping other kinds. It reads current_scenario unchecked, so a battle must
// exist first; a side without such a soldier gives nullptr.
soldier* FirstOfSide(int side)
{
    for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
        if (s->side == side && s->kind == SOLDIER_MAN) return s;
    return nullptr;
}

TEST(MarkerSource, NoBattleNoUnits)
{
    MarkerFrame frame;
    // Three leftover units make the later emptiness check prove that filling clears a reused
    // frame.
    frame.units.resize(3);
    FillMarkerFrame(frame, nullptr, false);
    EXPECT_FALSE(frame.battleRunning);
    EXPECT_TRUE(frame.units.empty());
}

TEST(MarkerSource, TheDemoBattleGivesEveryListedUnitAndTheSelectedOneItsMarker)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    for (int i = 0; i < 3; ++i) battle.Tick();
    soldier* own = FirstOfSide(0);
    ASSERT_NE(own, nullptr);
    // With the scenario's own selection cleared, the selected unit found in the frame can only
    // come from the soldier passed in.
    current_scenario->selected_soldier = -1;
    current_scenario->selected_team = -2;
    current_scenario->selected_group = -2;

    MarkerFrame frame;
    FillMarkerFrame(frame, own, false);
    ASSERT_TRUE(frame.battleRunning);
    int listed = 0;
    // Counts along the same link as FirstOfSide but without its filter, so units of every kind and
    // side must appear in the frame.
    for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6]) ++listed;
    ASSERT_EQ(static_cast<int>(frame.units.size()), listed);
    ASSERT_NE(frame.selectedUnit, nullptr);
    EXPECT_EQ(frame.selectedUnit->slot, own->slot);
    EXPECT_EQ(frame.selectedSoldier, -1);
    const MarkerUnit& first = frame.units.front();
    const soldier& s0 = *current_scenario->first_soldier;
    EXPECT_EQ(first.slot, s0.slot);
    EXPECT_EQ(first.side, s0.side);
    EXPECT_EQ(first.kind, s0.kind);
    EXPECT_EQ(first.visible, s0.shown);
    EXPECT_EQ(first.displayedCondition, s0.condition);
    // Positions are compared within half a unit, while the other fields must match exactly.
    EXPECT_NEAR(first.position.x, s0.position.x, 0.5f);
    EXPECT_NEAR(first.position.z, s0.position.z, 0.5f);
    EXPECT_EQ(frame.markersForAll, current_options->show_unit_markers);

    // The selected private stands on his side's selection marker.
    SoldierDataGraphicsController markers;
    std::vector<SoldierDataGraphicsController::Drawn> drawn;
    markers.Plan(frame, drawn);
    ASSERT_FALSE(drawn.empty());
    // The side number doubles as the texture index here: for a soldier of side 0, some planned
    // marker must carry texture 0.
    EXPECT_TRUE(
        std::any_of(drawn.begin(), drawn.end(), [&](const auto& d) { return d.texture == own->side; }));

    // The highlight key is read as it stands.
    const std::uint8_t held = SpaceKeyHeld;
    // SpaceKeyHeld outlives the test, so the guard is set up before the write and puts the old
    // value back on leaving.
    hbtest::OnExit restore([held] { SpaceKeyHeld = held; });
    SpaceKeyHeld = 1;
    FillMarkerFrame(frame, own, true);
    EXPECT_TRUE(frame.highlighting);
    EXPECT_TRUE(frame.orderBeingPlaced);
}

TEST(MarkerSource, ReadingTheGroupOrdersLeavesTheBattleAsItWas)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    // Before the first tick no group has planned its default defence yet.
    const std::uint64_t before = battle.Hash();
    MarkerFrame frame;
    FillMarkerFrame(frame, FirstOfSide(0), false);
    ASSERT_TRUE(frame.groupOrder);
    int shown = 0;
    for (int g = 0; g < current_scenario->group_count; ++g)
    {
        MarkerOrder order;
        // Every query must answer false; an unchanged hash then shows that asking did not make a
        // group plan.
        if (frame.groupOrder(g, order)) ++shown;
    }
    EXPECT_EQ(battle.Hash(), before);
    EXPECT_EQ(shown, 0);
}

}  // namespace
