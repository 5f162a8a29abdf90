// The soldier records and the medal award over the finished demo battle.
#include <vector>

#include "Net/battle_end.h"
#include "after_battle_fixture.h"
#include "battle_ui/soldier_detail_screen.h"
#include "scenario/full_group.h"
#include "scenario/medals.h"

namespace
{
using abtest::AfterBattle;
constexpr int kGroupLink = 5;

TEST(SoldierRecordsTables, RankPicturesBySideRankAndUnit)
{
    struct Case
    {
        int side, rank;
        std::int32_t unit;
        std::int32_t state;
    } cases[] = {{0, 3, 1000, 4},   {0, 0, 0, 1},      {0, 7, 1003, 8},  {0, 8, 1000, 0},   {1, 0, 12002, 17},
                 {1, 7, 12001, 16}, {1, 2, 12005, 27}, {1, 0, 12006, 0}, {1, -1, 12000, 0}, {2, 1, 1000, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RankPictureState(c.side, c.rank, c.unit), c.state)
            << c.side << " " << c.rank << " " << c.unit;
}

TEST(SoldierRecordsTables, BarsFillFromTheBottomOnTheThousandScale)
{
    struct Case
    {
        int value, top;
    } cases[] = {{999, 1}, {499, 25 - 11}, {249, 25 - 5}, {0, 25}, {1000, 1}, {-1, 1}};
    for (const Case& c : cases) EXPECT_EQ(BarTop(1, 25, c.value), c.top) << c.value;
}

class SoldierRecords : public AfterBattle
{
protected:
    SoldierDetailScreen& Screen() { return TheSoldierDetailScreen(); }
    void Enter()
    {
        FinishBattle();
        stack.PushScreen(&Screen(), 0);
        for (int i = 0; i < 8 && Screen().IsFading(); ++i) Tick();
    }
    // The row buttons' centre.
    void ClickRow(int row) { Click(480, 274 + 26 * row); }
    full_group* Selected() { return get_group(Screen().selectedGroupSlot); }
    std::vector<soldier*> Men(const full_group& g)
    {
        std::vector<soldier*> men;
        for (soldier* s = g.first_soldier; s; s = s->list_next[kGroupLink])
            if (s->is_man()) men.push_back(s);
        return men;
    }
};

TEST_F(SoldierRecords, IconsRowsAndTheLocalSideFirst)
{
    Enter();
    const int side = Roster().GetLocalPlayerSide();
    ASSERT_NE(Selected(), nullptr);
    EXPECT_EQ(Selected()->side, side);
    const auto& buttons = Screen().groupButtons[static_cast<std::size_t>(side)];
    ASSERT_TRUE(buttons[0].gadget);
    EXPECT_EQ(buttons[0].gadget->drawRect, (HB_UI::Rect{60, 517, 104, 546}));
    EXPECT_EQ(buttons[0].gadget->state, 1);  // selected, in action
    if (buttons[1].gadget)
    {
        EXPECT_EQ(buttons[1].gadget->drawRect.left, 106);
        EXPECT_EQ(buttons[1].gadget->state, 0);
    }
    EXPECT_EQ(Screen().menCount,
              std::min<int>(static_cast<int>(Men(*Selected()).size()), SoldierDetailScreen::visibleRows + 1));
    EXPECT_EQ(Screen().medalSelector, 0);
}

TEST_F(SoldierRecords, AGroupOutOfActionShowsRedAndBlueWhenSelected)
{
    Enter();
    const int side = Roster().GetLocalPlayerSide();
    auto& buttons = Screen().groupButtons[static_cast<std::size_t>(side)];
    ASSERT_TRUE(buttons[1].gadget) << "the demo side needs two groups";
    get_group(buttons[1].slot)->status = GROUP_SURRENDERED;
    Screen().ShowSide(side);
    EXPECT_EQ(buttons[1].gadget->state, 3);
    Screen().SelectGroup(1);
    EXPECT_EQ(buttons[1].gadget->state, 2);
    EXPECT_EQ(buttons[0].gadget->state, 0);
}

TEST_F(SoldierRecords, MoreThanTwentyGroupsOfASideShowTheFirstTwenty)
{
    FinishBattle();
    // The scenario's own force has no limit: fill the slots with one side's group.
    const int count = current_scenario->group_count;
    ASSERT_GT(count, 0);
    full_group* g = get_group(0);
    ASSERT_NE(g, nullptr);
    auto saved = group_slots;
    hbtest::OnExit restore(
        [&, count]
        {
            group_slots = saved;
            if (current_scenario) current_scenario->group_count = count;
        });
    for (int i = count; i < count + 25 && i < kGroupSlots; ++i) group_slots[static_cast<std::size_t>(i)] = g;
    current_scenario->group_count = count + 25;
    stack.PushScreen(&Screen(), 0);
    Run(2);
    int shown = 0;
    for (const auto& b : Screen().groupButtons[static_cast<std::size_t>(g->side)])
        if (b.gadget) ++shown;
    EXPECT_EQ(shown, SoldierDetailScreen::kMaxGroupButtons);
    // The other side's places hold only its own groups.
    for (const auto& b : Screen().groupButtons[static_cast<std::size_t>(1 - g->side)])
    {
        if (b.gadget)
        {
            EXPECT_NE(get_group(b.slot)->side, g->side);
        }
    }
    stack.PopAllScreens();
}

TEST_F(SoldierRecords, TheSideSwitchKeepsTheSideWhenTheOtherHasNoPlayer)
{
    Enter();
    const int side = Roster().GetLocalPlayerSide();
    Roster().SetPlayerSide(1 - Roster().GetLocalPlayerIndex(), side);
    ASSERT_EQ(Roster().FindPlayerBySide(1 - side), -1);
    const int before = Screen().shownPlayer;
    Click(870, 100);
    EXPECT_EQ(Screen().shownPlayer, before);
    EXPECT_EQ(Screen().ShownSide(), side);
}

TEST_F(SoldierRecords, TheSelectorWrapsAndAMedalGoesOnceOutOfThePool)
{
    Enter();
    const int side = Roster().GetLocalPlayerSide();
    // Quota level 2: one medal of kind 2, none higher.
    ASSERT_TRUE(current_scenario->award_medal(side, -1, 2, true));
    Click(98, 97);  // up from 0 wraps to 5
    EXPECT_EQ(Screen().medalSelector, 5);
    Click(98, 140);
    EXPECT_EQ(Screen().medalSelector, 0);
    for (int i = 0; i < 3; ++i) Click(98, 140);
    ASSERT_EQ(Screen().medalSelector, 3);  // kind 2
    EXPECT_EQ(current_scenario->medals_left(side, 2), 1);

    const std::vector<soldier*> men = Men(*Selected());
    ASSERT_GE(men.size(), 2u);
    soldier& first = *men[0];
    first.facts.word[soldier_facts::kMoraleThreshold] = 600;
    const int queuedBefore = Queued<HB_Net::MedalData>(5);
    ClickRow(0);
    EXPECT_EQ(first.facts.word[soldier_facts::kFirstMedal + 2], 1);
    EXPECT_EQ(first.facts.word[soldier_facts::kMoraleThreshold], 620);  // 50 x 400 / 1000
    EXPECT_EQ(first.facts.word[soldier_facts::kMedalGain], 20);
    EXPECT_EQ(current_scenario->medals_left(side, 2), 0);
    ASSERT_EQ(Queued<HB_Net::MedalData>(5), queuedBefore + 1);
    const HB_Net::EventQueue& q = Engine().eventQueues[5];
    const auto* sent = dynamic_cast<HB_Net::MedalData*>(q.At(q.GetCount() - 1));
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->slot, first.slot);
    EXPECT_EQ(sent->kind, 2);
    EXPECT_EQ(sent->turn, -1);
    EXPECT_EQ(sent->playerIndex, Roster().GetLocalPlayerIndex());

    ClickRow(1);
    EXPECT_EQ(men[1]->facts.word[soldier_facts::kFirstMedal + 2], 0);
    EXPECT_EQ(Queued<HB_Net::MedalData>(5), queuedBefore + 1);  // an empty pool sends nothing
}

// A gun or vehicle ahead of the men is not listed, so row 0 is the first man.
TEST_F(SoldierRecords, AnAwardGoesToTheManShownInTheRow)
{
    FinishBattle();
    const int side = Roster().GetLocalPlayerSide();
    full_group* g = nullptr;
    for (int i = 0; i < current_scenario->group_count && !g; ++i)
        if (get_group(i) && get_group(i)->side == side) g = get_group(i);
    ASSERT_NE(g, nullptr);
    std::vector<soldier*> men = Men(*g);
    ASSERT_GE(men.size(), 3u);
    // The group's first member becomes its gun.
    soldier* gun = g->first_soldier;
    gun->kind = SOLDIER_GUN;
    hbtest::OnExit restore([gun] { gun->kind = SOLDIER_MAN; });
    stack.PushScreen(&Screen(), 0);
    for (int i = 0; i < 8 && Screen().IsFading(); ++i) Tick();
    ASSERT_EQ(Selected(), g);
    ASSERT_TRUE(current_scenario->award_medal(side, -1, 0, true));
    Screen().medalSelector = 1;  // kind 4
    ClickRow(1);
    EXPECT_EQ(men[2]->facts.word[soldier_facts::kFirstMedal + 4], 1) << "row 1 shows the second man";
    EXPECT_EQ(men[1]->facts.word[soldier_facts::kFirstMedal + 4], 0);
    stack.PopAllScreens();
}

TEST_F(SoldierRecords, ScrollingStopsAtTheLastMan)
{
    Enter();
    const int men = static_cast<int>(Men(*Selected()).size());
    const int steps = men > SoldierDetailScreen::visibleRows ? men - SoldierDetailScreen::visibleRows : 0;
    for (int i = 0; i < steps + 3; ++i) Click(99, 375);
    EXPECT_EQ(Screen().soldierScroll, steps);
    for (int i = 0; i < steps + 3; ++i) Click(99, 320);
    EXPECT_EQ(Screen().soldierScroll, 0);
}

TEST_F(SoldierRecords, BackReturnsToTheDebriefing)
{
    Enter();
    Click(70, 700);
    EXPECT_TRUE(RunUntilTop(&TheDebriefingScreen(), 30));
}
}  // namespace
