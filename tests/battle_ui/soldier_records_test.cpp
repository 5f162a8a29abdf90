// The soldier records and the medal award over the finished demo battle.
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Net/battle_end.h"
#include "after_battle_fixture.h"
#include "battle_ui/soldier_detail_screen.h"
#include "demodata/interface_art.h"
#include "platform/gfx/device.h"
#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/medals.h"
#include "support/scripted_battle.h"
#include "ui/draw2d.h"
#include "ui/font.h"
#include "ui/gadgets/text_edit.h"
#include "ui/texture.h"

namespace
{
using abtest::AfterBattle;
// Index of the link in list_next that chains the members of one group, starting at first_soldier.
constexpr int kGroupLink = 5;

// For side 0 the state is the rank plus one: 3 gives 4 and 7 gives 8. For side 1 the unit picks
// the run of pictures: rank 7 of unit 12001 ends one run at 16 and rank 0 of unit 12002 begins the
// next at 17. Ranks -1 and 8, unit 12006 and side 2 lie outside the tables and give 0.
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
    // The bar is 24 high and 999 fills it. 499 x 24 / 999 is 11.99, cut to 11, so the top lies at
    // 25 - 11 = 14. Values above the scale are held at the full bar and negative ones at the empty
    // bar, down to the smallest int.
    struct Case
    {
        int value, top;
    } cases[] = {{999, 1},  {499, 25 - 11}, {249, 25 - 5}, {0, 25},
                 {1000, 1}, {-1, 25},       {-999, 25},    {std::numeric_limits<int>::min(), 25}};
    for (const Case& c : cases) EXPECT_EQ(BarTop(1, 25, c.value), c.top) << c.value;
}

class SoldierRecords : public AfterBattle
{
protected:
    SoldierDetailScreen& Screen() { return TheSoldierDetailScreen(); }
    // The battle has to be finished before the screen is pushed, since the screen reads its
    // results on entry. The wait for the fade is bounded, so a fade that never ends cannot hang
    // the run.
    void Enter()
    {
        FinishBattle();
        stack.PushScreen(&Screen(), 0);
        for (int i = 0; i < 8 && Screen().IsFading(); ++i) Tick();
    }
    // The row buttons' centre.
    void ClickRow(int row) { Click(480, 274 + 26 * row); }
    // Looked up afresh on each call, so it follows a change of the selected group.
    full_group* Selected() { return get_group(Screen().selectedGroupSlot); }
    // Keeps the order of the group's chain and leaves out guns and vehicles, as the screen's list
    // does. While nothing is scrolled, entry i is therefore the man in row i.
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
    // Buttons are 44 wide with a gap of 2, so the second one starts at 106.
    EXPECT_EQ(buttons[0].gadget->drawRect, (HB_UI::Rect{60, 517, 104, 546}));
    EXPECT_EQ(buttons[0].gadget->state, 1);  // selected, in action
    if (buttons[1].gadget)
    {
        EXPECT_EQ(buttons[1].gadget->drawRect.left, 106);
        EXPECT_EQ(buttons[1].gadget->state, 0);
    }
    // The count is capped at one more than the visible rows, so a larger group does not report its
    // full strength here.
    EXPECT_EQ(Screen().menCount,
              std::min<int>(static_cast<int>(Men(*Selected()).size()), SoldierDetailScreen::visibleRows + 1));
    EXPECT_EQ(Screen().medalSelector, 0);
    // The group's member count: every code of its row, also those that led to the first unit row.
    const group_row* row = Group_data_base->at(Screen().selectedGroupType);
    ASSERT_NE(row, nullptr);
    int codes = 0;
    for (int m = 0; m < group_row::kMemberCount; ++m) codes += row->word[group_row::kFirstCode + m] > 0;
    // With a single code a wrong count of 1 could pass unnoticed, so the row must have several.
    ASSERT_GT(codes, 1);
    // The static_cast relies on gadget 15 being a text field. A null gadget stays null through the
    // cast, so the check that follows still works.
    auto* members = static_cast<HB_UI::TextEdit*>(Screen().GetGadget(15));
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(members->GetText(), std::to_string(codes));
}

// The states pair the two conditions: 0 is in action and 1 the same when selected, 3 is out of
// action and 2 the same when selected.
TEST_F(SoldierRecords, AGroupOutOfActionShowsRedAndBlueWhenSelected)
{
    Enter();
    const int side = Roster().GetLocalPlayerSide();
    auto& buttons = Screen().groupButtons[static_cast<std::size_t>(side)];
    ASSERT_TRUE(buttons[1].gadget) << "the demo side needs two groups";
    get_group(buttons[1].slot)->status = GROUP_SURRENDERED;
    // The status was changed behind the screen's back, so the side is shown again to make the
    // buttons take it over.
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
    // This copies the whole slot array. The guard puts it back on every way out of the test, a
    // failed ASSERT included, and checks the scenario for null because it may be gone by then.
    auto saved = group_slots;
    hbtest::OnExit restore(
        [&, count]
        {
            group_slots = saved;
            if (current_scenario) current_scenario->group_count = count;
        });
    // The same group is entered up to 25 times, which is enough to pass the limit of 20 buttons
    // whatever the scenario already holds.
    for (int i = count; i < count + 25 && i < kGroupSlots; ++i) group_slots[static_cast<std::size_t>(i)] = g;
    current_scenario->group_count = count + 25;
    // Enter is not used here, because the slots have to be filled after the battle ends and before
    // the screen opens.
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
    // The screens are closed while the filled slots still stand, since the guard restores them
    // only when the test body ends.
    stack.PopAllScreens();
}

TEST_F(SoldierRecords, TheSideSwitchKeepsTheSideWhenTheOtherHasNoPlayer)
{
    Enter();
    const int side = Roster().GetLocalPlayerSide();
    // There are two players, so 1 minus the local index is the other one. Moving him to the local
    // side leaves the opposite side without a player, and the switch has nobody to show.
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
    // The selector runs against the medal kinds: 3 stands for kind 2 here and 1 for kind 4 in the
    // tests below, so the kind is 5 minus the selector.
    ASSERT_EQ(Screen().medalSelector, 3);  // kind 2
    EXPECT_EQ(current_scenario->medals_left(side, 2), 1);

    const std::vector<soldier*> men = Men(*Selected());
    ASSERT_GE(men.size(), 2u);
    soldier& first = *men[0];
    // A threshold of 600 leaves 400 up to 1000, and the gain is a share of that remainder. It
    // comes to a whole 20, so rounding plays no part in the check.
    first.facts.word[soldier_facts::kMoraleThreshold] = 600;
    // The queue may already hold medal events, so the test compares against this count and not
    // against zero.
    const int queuedBefore = Queued<HB_Net::MedalData>(5);
    ClickRow(0);
    EXPECT_EQ(first.facts.word[soldier_facts::kFirstMedal + 2], 1);
    EXPECT_EQ(first.facts.word[soldier_facts::kMoraleThreshold], 620);  // 50 x 400 / 1000
    EXPECT_EQ(first.facts.word[soldier_facts::kMedalGain], 20);
    EXPECT_EQ(current_scenario->medals_left(side, 2), 0);
    ASSERT_EQ(Queued<HB_Net::MedalData>(5), queuedBefore + 1);
    // New events go to the end of the queue, so the last entry is the one the click sent. The
    // dynamic_cast gives null if it is of another type.
    const HB_Net::EventQueue& q = Engine().eventQueues[5];
    const auto* sent = dynamic_cast<HB_Net::MedalData*>(q.At(q.GetCount() - 1));
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->slot, first.slot);
    EXPECT_EQ(sent->kind, 2);
    EXPECT_EQ(sent->turn, -1);
    EXPECT_EQ(sent->playerIndex, Roster().GetLocalPlayerIndex());

    // The one medal of kind 2 is spent, so the second man must gain nothing and no event may go
    // out to the other player.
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
    // Collected while the first member still counts as a man. Once he is the gun, the rows begin
    // at men[1], and row 1 shows men[2]. An award that counted the gun as a row would reach men[1]
    // instead.
    std::vector<soldier*> men = Men(*g);
    ASSERT_GE(men.size(), 3u);
    // The group's first member becomes its gun.
    soldier* gun = g->first_soldier;
    gun->kind = SOLDIER_GUN;
    hbtest::OnExit restore([gun] { gun->kind = SOLDIER_MAN; });
    // Pushed by hand, since the kind has to change before the screen builds its list of men.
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
    // The scroll may go as far as the number of men beyond the visible rows. With two men too
    // many, steps is 2, and five clicks down must still leave the scroll at 2. The three extra
    // clicks up test the stop at 0 in the same way.
    const int steps = men > SoldierDetailScreen::visibleRows ? men - SoldierDetailScreen::visibleRows : 0;
    for (int i = 0; i < steps + 3; ++i) Click(99, 375);
    EXPECT_EQ(Screen().soldierScroll, steps);
    for (int i = 0; i < steps + 3; ++i) Click(99, 320);
    EXPECT_EQ(Screen().soldierScroll, 0);
}

// The quad drawn exactly over (left, top, right, bottom), or null.
const HB_UI::RecordedQuad* QuadAt(const std::vector<HB_UI::RecordedQuad>& quads, float l, float t, float r,
                                  float b)
{
    for (const HB_UI::RecordedQuad& q : quads)
    {
        // The bounds start inside out, so the first vertex replaces all four. Taking the extremes
        // makes the order of the vertices irrelevant.
        float ql = 1e9f, qt = 1e9f, qr = -1e9f, qb = -1e9f;
        for (const HB_UI::Vertex2D& v : q.vertices)
        {
            ql = std::min(ql, v.x);
            qt = std::min(qt, v.y);
            qr = std::max(qr, v.x);
            qb = std::max(qb, v.y);
        }
        // 0.6 lets a half-pixel offset through but not a whole pixel. The result points into the
        // caller's vector and holds until that vector changes.
        if (std::abs(ql - l) < 0.6f && std::abs(qt - t) < 0.6f && std::abs(qr - r) < 0.6f &&
            std::abs(qb - b) < 0.6f)
            return &q;
    }
    return nullptr;
}
std::uint32_t Rgb(const HB_UI::RecordedQuad& q)
{
    // The top byte is dropped, so alpha does not count, and the first vertex speaks for the whole
    // quad.
    return q.vertices[0].color & 0xFFFFFFu;
}

TEST_F(SoldierRecords, RowsShowMedalsBarsAndTheCapturedIcon)
{
    gfx::Device* device = DemoInterfaceDevice();
    if (!device) GTEST_SKIP() << "no drawing device";
    Enter();
    const int side = Roster().GetLocalPlayerSide();
    const std::vector<soldier*> men = Men(*Selected());
    ASSERT_GE(men.size(), 3u);
    // One row for each look: a fit man, a captured man who is otherwise fit, and a wounded man
    // whose experience has dropped below zero.
    men[0]->condition = 1;
    men[1]->condition = 1;
    men[1]->out_of_action = true;
    men[2]->condition = 2;
    men[2]->out_of_action = false;
    men[2]->facts.word[soldier_facts::kExperience] = -40;  // attributes may fall below 0
    ASSERT_TRUE(current_scenario->award_medal(side, -1, 0, true));
    Screen().medalSelector = 1;  // kind 4
    ClickRow(0);
    ASSERT_EQ(men[0]->facts.word[soldier_facts::kFirstMedal + 4], 1);

    std::vector<HB_UI::RecordedQuad> quads;
    HB_UI::QuadRecorder old =
        HB_UI::SetQuadRecorder([&](const HB_UI::RecordedQuad& q) { quads.push_back(q); });
    // Declared after quads and old, so it runs before they are destroyed, and the recorder never
    // outlives the vector it writes to.
    hbtest::OnExit recorderGuard([&] { HB_UI::SetQuadRecorder(std::move(old)); });
    device->BeginScene();
    Screen().Render();
    device->EndScene();

    // Row 0: the small medal first at x 435 (after a wound medal, if he has one), the
    // attribute-1 bar blue after the rise, the condition bar full and green.
    const int wound = men[0]->facts.word[soldier_facts::kFirstMedal + 5] > 0 ? 1 : 0;
    // Rows lie 26 apart: the bars of row 0 run from 263 to 287, those of row 1 from 289 to 313 and
    // those of row 2 from 315 to 339. A wound medal takes the first place and pushes the next one
    // 18 to the right.
    EXPECT_NE(QuadAt(quads, 435 + 18 * wound, 262, 452 + 18 * wound, 289), nullptr);
    // The expected top comes from the attribute as it stands after the award, so the bar has to
    // show the risen value.
    const HB_UI::RecordedQuad* rise = QuadAt(quads, 602, BarTop(263, 287, men[0]->facts.word[9]), 630, 287);
    ASSERT_NE(rise, nullptr);
    EXPECT_EQ(Rgb(*rise), 0x0000FFu);
    const HB_UI::RecordedQuad* fit = QuadAt(quads, 544, 263, 572, 287);
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(Rgb(*fit), 0x009600u);
    // Row 1: captured, the icon in the attribute-1 bar's place.
    const HB_UI::RecordedQuad* icon = QuadAt(quads, 602, 289, 630, 313);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(Rgb(*icon), 0xFFFFFFu);
    // Row 2: wounded, the condition bar 499 / 999 high and red.
    const HB_UI::RecordedQuad* wounded = QuadAt(quads, 544, 339 - 11, 572, 339);
    ASSERT_NE(wounded, nullptr);
    EXPECT_EQ(Rgb(*wounded), 0xC80000u);
    // Row 2's experience below 0: an empty bar, not a full one.
    EXPECT_EQ(QuadAt(quads, 631, 315, 659, 339), nullptr);
}

TEST_F(SoldierRecords, KillNumbersStandInTheirColumns)
{
    gfx::Device* device = DemoInterfaceDevice();
    if (!device) GTEST_SKIP() << "no drawing device";
    Enter();
    const std::vector<soldier*> men = Men(*Selected());
    ASSERT_GE(men.size(), 2u);
    // Kills from the played battle are wiped for every man, so the numbers found later come from
    // the two records alone.
    for (soldier* s : men)
        for (int k = soldier_facts::kFirstKills; k <= soldier_facts::kLastKills; ++k) s->facts.word[k] = 0;
    // Row 0 killed 3 men and 1 officer and nothing else; row 1 knocked out
    // 2 + 5 vehicles of the first two classes and 6 of the third.
    const int record0[5] = {3, 1, 0, 0, 0}, record1[5] = {0, 0, 2, 5, 6};
    for (int k = 0; k < 5; ++k)
    {
        men[0]->facts.word[soldier_facts::kFirstKills + k] = record0[k];
        men[1]->facts.word[soldier_facts::kFirstKills + k] = record1[k];
    }
    std::vector<HB_Util::DrawnText> texts;
    HB_Util::SetTextObserver([&](const HB_Util::DrawnText& t) { texts.push_back(t); });
    hbtest::OnExit observerGuard([] { HB_Util::SetTextObserver(nullptr); });
    device->BeginScene();
    Screen().Render();
    device->EndScene();
    HB_Util::SetTextObserver(nullptr);

    // The numbers of a row, by the column each ends at.
    auto row = [&](int r)
    {
        std::map<int, std::string> at;
        const float top = 263.0f + 26.0f * static_cast<float>(r), bottom = top + 24.0f;
        for (const HB_Util::DrawnText& t : texts)
        {
            const float mid = (t.top + t.bottom) * 0.5f;
            // Text left of 750 belongs to other columns. The middle of the text decides its row,
            // so a glyph box that reaches over the row's edge is still placed correctly.
            if (t.left < 750 || mid < top || mid >= bottom) continue;
            // The numbers are right-aligned, so the right edge names the column however many
            // digits there are. The map sorts by it, which makes begin the leftmost column and
            // rbegin the rightmost.
            at[static_cast<int>(std::lround(t.right))] = t.text;
        }
        return at;
    };
    const std::map<int, std::string> killer = row(0), tankHunter = row(1);
    ASSERT_EQ(killer.size(), 1u);
    EXPECT_EQ(killer.begin()->second, "4");
    EXPECT_NEAR(killer.begin()->first, 775, 1);
    ASSERT_EQ(tankHunter.size(), 2u);
    EXPECT_EQ(tankHunter.begin()->second, "7");
    EXPECT_NEAR(tankHunter.begin()->first, 820, 1);
    EXPECT_EQ(tankHunter.rbegin()->second, "6");
    EXPECT_NEAR(tankHunter.rbegin()->first, 877, 1);
}

// The condition column says what became of each man: a killed man's bar is
// empty, and the word KIA stands in it rather than a bare 0; the other
// conditions keep their bar and number, and a captured man killed later
// still shows the flag in his third bar's place.
TEST_F(SoldierRecords, AKilledManReadsKiaInTheConditionColumn)
{
    gfx::Device* device = DemoInterfaceDevice();
    if (!device) GTEST_SKIP() << "no drawing device";
    Enter();
    const std::vector<soldier*> men = Men(*Selected());
    ASSERT_GE(men.size(), 1u);
    // Conditions 1, 2 and 3 stand at 999, 499 and 249 on the bar scale. The printed number is a
    // tenth of that with the fraction cut, so 499 reads 49 and its bar is 11 high. Both 0 and 4
    // count as killed.
    struct Case
    {
        std::int32_t condition;
        bool captured;
        const char* shown;
        int barHeight;  // of the condition bar, 0: none drawn
    } cases[] = {
        {1, false, "99", 24}, {2, false, "49", 11}, {3, false, "24", 5},
        {4, false, "KIA", 0}, {0, false, "KIA", 0}, {4, true, "KIA", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.condition) + (c.captured ? " captured" : ""));
        men[0]->condition = c.condition;
        men[0]->out_of_action = c.captured;
        std::vector<HB_Util::DrawnText> texts;
        std::vector<HB_UI::RecordedQuad> quads;
        HB_Util::SetTextObserver([&](const HB_Util::DrawnText& t) { texts.push_back(t); });
        HB_UI::QuadRecorder old =
            HB_UI::SetQuadRecorder([&](const HB_UI::RecordedQuad& q) { quads.push_back(q); });
        // The guard lives inside the loop, so each case removes its observers before its own
        // vectors go and the next case starts with empty ones.
        hbtest::OnExit guard(
            [&]
            {
                HB_Util::SetTextObserver(nullptr);
                HB_UI::SetQuadRecorder(std::move(old));
            });
        device->BeginScene();
        Screen().Render();
        device->EndScene();
        std::vector<std::string> inColumn;
        for (const HB_Util::DrawnText& t : texts)
        {
            const float mid = (t.top + t.bottom) * 0.5f, centre = (t.left + t.right) * 0.5f;
            if (mid >= 263 && mid < 287 && centre > 544 && centre < 572) inColumn.push_back(t.text);
        }
        // Comparing whole lists also rules out a second text in the cell, such as a 0 drawn
        // beneath the KIA.
        EXPECT_EQ(inColumn, std::vector<std::string>{c.shown});
        const HB_UI::RecordedQuad* bar =
            c.barHeight ? QuadAt(quads, 544, 287 - c.barHeight, 572, 287) : nullptr;
        if (c.barHeight)
        {
            ASSERT_NE(bar, nullptr);
        }
        for (const HB_UI::RecordedQuad& q : quads)
        {
            float top = 1e9f, left = 1e9f;
            for (const HB_UI::Vertex2D& v : q.vertices)
            {
                top = std::min(top, v.y);
                left = std::min(left, v.x);
            }
            // Looks for any other quad that starts at the column's left edge and has its top
            // within the row. The addresses can be compared because bar points into this same
            // vector.
            if (std::abs(left - 544) < 0.6f && top > 262 && top < 286 && &q != bar)
                ADD_FAILURE() << "a second condition bar from " << top;
        }
        // A full attribute bar would cover the same rectangle as the flag, so the white colour is
        // what tells them apart.
        const HB_UI::RecordedQuad* flag = QuadAt(quads, 602, 263, 630, 287);
        EXPECT_EQ(flag && Rgb(*flag) == 0xFFFFFFu, c.captured) << "the flag";
    }
}

TEST_F(SoldierRecords, BackReturnsToTheDebriefing)
{
    Enter();
    Click(70, 700);
    // The change of screens takes some ticks, so the debriefing gets up to 30 to reach the top.
    EXPECT_TRUE(RunUntilTop(&TheDebriefingScreen(), 30));
}
}  // namespace
