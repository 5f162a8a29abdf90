// The battlefield picking of the input controller: who may be selected, and
// when nothing is.
#include <gtest/gtest.h>

#include <vector>

#include "app/input.h"
#include "app/input_controller.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"

namespace
{
// Empties a soldier slot at the end of a test, however it ends.
struct ClearSlotOnExit
{
    // An index into the program-wide soldier slots. The tests put local soldiers there, and a
    // pointer left behind would outlive them.
    int slot;
    ~ClearSlotOnExit() { soldier_slots[static_cast<std::size_t>(slot)] = nullptr; }
};

class InputPick : public testing::Test
{
protected:
    void SetUp() override
    {
        // Side 0 is the side localSide reports below, so this man may be selected and the one on
        // side 1 may not. The slot numbers differ so that the reported one can be told apart.
        own.side = 0;
        own.slot = 4;
        enemy.side = 1;
        enemy.slot = 9;
        BattlePickLinks l;
        // The links read the fixture's fields at the time of each call, so a test can change a
        // field after SetUp and the next Update sees it.
        l.paused = [this] { return paused; };
        l.screenId = [this] { return screen; };
        l.leftPresses = [this] { return presses; };
        l.mousePosition = [](std::int32_t& x, std::int32_t& y)
        {
            x = 10;
            y = 20;
        };
        // A ray far longer than the picking segment, straight along +x.
        l.pixelRay = [this](std::int32_t, std::int32_t, kit::V3& s, kit::V3& e)
        {
            s = {0, 0, 0};
            e = {5000, 0, 0};
            // Counts the casts, so a test can tell a pick that was never tried from one that found
            // nobody.
            ++rays;
            return true;
        };
        l.findAgainstLine =
            [this](const kit::V3&, const kit::V3& e, int mask, std::vector<OrderPickHit>& hits)
        {
            // Keeps what the controller asked for and answers with the hits the test prepared,
            // whatever the segment; no real geometry is searched.
            segmentEnd = e;
            lastMask = mask;
            hits = modelHits;
        };
        l.localSide = [] { return 0; };
        l.selectSoldier = [this](std::int32_t slot) { selectedSlots.push_back(slot); };
        controller.SetPickLinks(l);
    }

    InputClass records;
    InputControllerClass controller{records};
    soldier own, enemy;
    bool paused = false;
    // The starting values allow a selection: screen 12, not paused, one left press. Each test
    // departs from them where it needs to.
    std::int32_t screen = 12, presses = 1;
    int rays = 0, lastMask = 0;
    kit::V3 segmentEnd{};
    std::vector<OrderPickHit> modelHits;
    std::vector<std::int32_t> selectedSlots;
};

TEST_F(InputPick, AnOwnSoldierIsSelectedAndHisSlotShown)
{
    modelHits = {{{300, 0, 0}, &own}};
    controller.Update(0.067f);
    EXPECT_EQ(controller.selectedSoldier, &own);
    EXPECT_EQ(selectedSlots, std::vector<std::int32_t>{4});
    EXPECT_EQ(lastMask, 8);
    // The link returns a ray 5000 long, and the search must get one that ends at 1000.
    EXPECT_FLOAT_EQ(segmentEnd.x, 1000.0f);  // the ray cut to 1000 units
}

TEST_F(InputPick, NothingIsSelectedWhenThePickMustNotSelect)
{
    struct Case
    {
        const char* name;
        bool paused;
        std::int32_t screen, presses;
        std::vector<OrderPickHit> hits;
        bool rayCast;
    };
    // Most rows spoil one condition of a pick that would succeed. In the tree row the tree is
    // listed second but is nearer, 200 against 500, and carries no soldier: it must block the man
    // behind it, so distance decides and not the order of the list.
    const Case cases[] = {
        {"paused", true, 12, 1, {{{300, 0, 0}, &own}}, false},
        {"no left press", false, 12, 0, {{{300, 0, 0}, &own}}, false},
        {"map screen casts but selects nothing", false, 10, 1, {{{300, 0, 0}, &own}}, true},
        {"another screen", false, 8, 1, {{{300, 0, 0}, &own}}, false},
        {"an enemy", false, 12, 1, {{{300, 0, 0}, &enemy}}, true},
        {"a tree in front of the man", false, 12, 1, {{{500, 0, 0}, &own}, {{200, 0, 0}, nullptr}}, true},
        {"nothing hit", false, 12, 1, {}, true},
    };
    for (const Case& c : cases)
    {
        // One controller serves all the rows, so the selection and the records are cleared first;
        // otherwise a wrong selection in one row would fail the next ones too.
        controller.selectedSoldier = nullptr;
        selectedSlots.clear();
        rays = 0;
        paused = c.paused;
        screen = c.screen;
        presses = c.presses;
        modelHits = c.hits;
        controller.Update(0.067f);
        EXPECT_EQ(controller.selectedSoldier, nullptr) << c.name;
        EXPECT_TRUE(selectedSlots.empty()) << c.name;
        EXPECT_EQ(rays != 0, c.rayCast) << c.name;
    }
}

TEST_F(InputPick, TheNearestOfEqualHitsIsTheEarliestAndSelectionMarksTheScenario)
{
    soldier second;
    second.side = 0;
    second.slot = 6;
    // Both men are 300 away, so the distance can't decide and the first in the list has to win.
    modelHits = {{{300, 0, 0}, &own}, {{300, 0, 0}, &second}};
    struct Restore
    {
        // Keeps a reference to the earlier scenario, so it stays alive while the test's own takes
        // its place.
        HB_Util::RefPtr<scenario> previous = current_scenario;
        ~Restore() { current_scenario = previous; }
    } restore;
    HB_Util::RefPtr<scenario> battle = new scenario();
    current_scenario = battle;
    // The three marks start with different values to show which one changes. The -2 is passed over
    // as not in use, team 5 is the first in use and becomes -1, and group 2 behind it is left
    // alone.
    battle->selected_soldier = -2;
    battle->selected_team = 5;
    battle->selected_group = 2;
    controller.Update(0.067f);
    EXPECT_EQ(controller.selectedSoldier, &own);
    EXPECT_EQ(battle->selected_soldier, -2);
    EXPECT_EQ(battle->selected_team, -1);  // the first entry in use
    EXPECT_EQ(battle->selected_group, 2);
    controller.SetSelectedSoldier(nullptr);
    EXPECT_EQ(controller.selectedSoldier, nullptr);
}

}  // namespace

// The selection is read through the battle's slots: once the battle lets its
// man go (the slot cleared or another in it), nothing reads as selected, even
// before the view hears that the selection is cleared.
TEST_F(InputPick, TheSelectionGoesWithTheBattlesMan)
{
    // The index must equal the man's own slot number, 4, since the selection is looked up there.
    soldier_slots[4] = &own;
    soldier other;
    // Declared after the other soldier, so it empties the slot before that soldier is destroyed.
    ClearSlotOnExit guard{4};
    controller.SetSelectedSoldier(&own);
    EXPECT_EQ(controller.GetSelectedSoldier(), &own);
    // The slot is still filled, but by another man. A check for an empty slot alone would miss
    // this; the occupant has to be the very man who was selected.
    soldier_slots[4] = &other;
    EXPECT_EQ(controller.GetSelectedSoldier(), nullptr);
    soldier_slots[4] = nullptr;
    EXPECT_EQ(controller.GetSelectedSoldier(), nullptr);
    // Clearing must also work when the selected man has already left his slot.
    controller.SetSelectedSoldier(nullptr);
    EXPECT_EQ(controller.GetSelectedSoldier(), nullptr);
}
