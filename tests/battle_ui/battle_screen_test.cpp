// The battle screen played through the scripted-input harness over the demo battle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "Net/chat.h"
#include "Net/net_manager.h"
#include "Net/orders.h"
#include "battle_ui/in_game_screen.h"
#include "battle_ui/order_arrows.h"
#include "battle_ui/order_controller.h"
#include "battle_ui/orders_menu.h"
#include "platform/kit/image.h"
#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "screen_steps.h"
#include "support/guards.h"
#include "support/scripted_battle.h"
#include "support/test_env.h"
#include "ui/draw2d.h"
#include "ui/font.h"
#include "ui/interface_controller.h"
#include "ui/screen_id.h"
#include "util/object_stream.h"
#include "util/options.h"

using hbtest::Changed;

namespace
{
// Keyboard scan codes for the harness's Press, KeyDown and KeyUp, not characters; the chat test
// enters its text through Type instead.
constexpr std::uint8_t kP = 25, kV = 47, kX = 45, kEscape = 1, kEnter = 28, kShift = 42;

// Compares whole entries, so a sound has to be given with its prefix and full name, such as
// "speech:2" or "2d:ClickF.wav"; a part of an entry does not match.
bool Has(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

// The orders of the battle phase the turn engine has taken, from its replay list.
template <class T>
std::vector<T*> Replayed()
{
    // The type alone picks the entries, and they come out in the order of the replay list, so
    // out[0] is the oldest T. Without an engine the result is empty. The vector holds bare
    // pointers and keeps nothing alive; use them while the engine still has its list.
    std::vector<T*> out;
    const HB_Net::NetManager* engine = HB_Net::GetNetManager();
    for (int i = 0; engine && i < engine->replay.GetCount(); ++i)
        if (auto* o = dynamic_cast<T*>(engine->replay.GetAt(i))) out.push_back(o);
    return out;
}

// Gives each test its own working directory and a freshly built battle with frames on. Tests drive
// it by input calls followed by Run for some ticks, then look at the screen, the order controller,
// the engine's replay list or the pixels of a frame. State is not shared between tests through the
// fixture, but within one test the steps build on each other.
class BattleScreen : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so the tests may use harness
        // without checking it or the frames again.
        harness = std::make_unique<hbtest::ScriptedBattle>(dir.Path(), 7, true);
        ASSERT_TRUE(harness->FramesEnabled());
        ASSERT_TRUE(harness->ok());
    }
    // Ends the battle while the working directory still exists. Guards declared in a test body
    // have already run by now, so they may still use the engine.
    void TearDown() override { harness.reset(); }

    // The first group of the panel row and the pixel over its first man.
    full_group* Squad() { return get_group(harness->Screen().rowGroup[0]); }
    // Projects the ground point under the man, with height 0 rather than his own. The pixel holds
    // for the place he stands in now; work it out again after he has moved.
    void PixelOfMan(const soldier& man, std::int32_t& x, std::int32_t& y)
    {
        hbtest::ScriptedBattle::PixelOf({man.position.x, 0, man.position.z}, x, y);
    }

    // Must stay declared before harness: members are destroyed in reverse order, so the directory
    // outlasts the harness even without TearDown.
    hbtest::TempWorkDir dir;
    std::unique_ptr<hbtest::ScriptedBattle> harness;
};

TEST_F(BattleScreen, LoadLeavesTheScreenInChargeAndTheFadeEventQueued)
{
    InGameScreen& s = harness->Screen();
    EXPECT_EQ(CurrentScreenId, 12);
    EXPECT_TRUE(s.loaded);
    EXPECT_TRUE(HB_Net::GetNetManager()->running);
    EXPECT_TRUE(Has(harness->Sounds(), "music:amb_gunshotsnobirds(lower).wav"));
    ASSERT_NE(s.rowGroup[0], -1);
    EXPECT_EQ(s.selectedRow, 0);
    EXPECT_NE(harness->Selected(), nullptr);  // panel 0's unit for orders
    // A panel without a group holds -1 and is passed over; a filled one has to show a group of the
    // local side.
    for (int p = 0; p < InGameScreen::kPanels; ++p)
    {
        if (s.rowGroup[p] != -1)
        {
            EXPECT_EQ(get_group(s.rowGroup[p])->side, s.localSide);
        }
    }
}

// Goes through one chain of steps, each needing the state the last one left: the click on the man
// selects him and opens the menu, the menu row starts the march mode, the mouse places the arrow,
// and a second click sends the order. Only then is the defend order given by key, so the group's
// current order is seen to change from kind 1 to kind 3.
TEST_F(BattleScreen, SelectMoveByMenuDefendByKeyAndTheSquadCarriesThemOut)
{
    full_group* squad = Squad();
    ASSERT_NE(squad, nullptr);
    soldier* man = squad->first_soldier;
    ASSERT_NE(man, nullptr);
    // Select another group first, so the click on the man is what selects him.
    harness->Screen().selectedRow = -1;
    std::int32_t x, y;
    PixelOfMan(*man, x, y);
    // The man must stand above the HUD band, or the click below would land on the HUD instead of
    // on him.
    ASSERT_LT(y, kBattleScreenHudTop);
    harness->Click(x, y);
    EXPECT_EQ(harness->Screen().selectedGroup, squad);
    ASSERT_NE(harness->Selected(), nullptr);
    EXPECT_EQ(harness->Selected()->group_slot, squad->slot);
    // The orders menu opened on the selection; its March row starts the mode.
    ASSERT_EQ(harness->Stack().TopScreen(), &TheOrdersMenu());
    gfx::Image before;
    // Taken before the mode starts, as the picture without the distance text to compare with
    // later.
    ASSERT_TRUE(harness->ReadFrame(before));
    harness->Click(100, 99);
    ASSERT_EQ(harness->Orders().mode, ORDER_MODE_MARCH);
    EXPECT_NE(harness->Stack().TopScreen(), &TheOrdersMenu());
    // A point 30 units along x and 10 along z from the man, far enough away for a real march. It
    // is turned into a pixel for the mouse, and the arrow's end is then checked against the world
    // point.
    const kit::V3 goal{man->position.x + 30.0f, 0.0f, man->position.z + 10.0f};
    std::int32_t gx, gy;
    hbtest::ScriptedBattle::PixelOf(goal, gx, gy);
    harness->MouseTo(gx, gy);
    harness->Run(2);
    EXPECT_EQ(harness->Arrows().CountInUse(), 1);
    const OrderArrow* arrow = harness->Arrows().Arrow(0);
    EXPECT_EQ(arrow->colour, ARROW_ORANGE);
    // PixelOf gives whole pixels, so the way from world to screen and back loses a little; half a
    // unit takes up that rounding.
    EXPECT_NEAR(arrow->end.x, goal.x, 0.5f);
    EXPECT_TRUE(harness->Orders().orderDistanceShown);
    gfx::Image placing;
    ASSERT_TRUE(harness->ReadFrame(placing));
    // The distance text over the HUD band, and the band itself drawn.
    EXPECT_GT(Changed(before, placing, 400, 555, 620, 570), 0);

    // The click on the ground ends the mode, frees the arrow and puts the order into the replay
    // list, all without further ticks being run by the test. The group itself takes the order up
    // later, hence the 30 ticks before its current order is read.
    harness->Click(gx, gy);
    EXPECT_FALSE(harness->Orders().IsActive());
    EXPECT_EQ(harness->Arrows().CountInUse(), 0);
    auto moves = Replayed<HB_Net::OrderMove>();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0]->mode, HB_Net::MOVE_MARCH);
    EXPECT_EQ(moves[0]->group, squad->slot);
    EXPECT_TRUE(Has(harness->Sounds(), "speech:2"));
    harness->Run(30);
    EXPECT_EQ(squad->orders.get_current().kind, 1);  // the march is the group's order

    // Defend by key: V, then a click towards the facing point.
    harness->MouseTo(gx + 40, gy);
    harness->Press(kV);
    harness->Run(2);
    ASSERT_EQ(harness->Orders().mode, ORDER_MODE_DEFEND);
    EXPECT_TRUE(Has(harness->Sounds(), "2d:ClickF.wav"));
    // The defend mode shows eight arrows where the march showed one.
    EXPECT_EQ(harness->Arrows().CountInUse(), 8);
    harness->Click(gx + 40, gy);
    auto defends = Replayed<HB_Net::OrderDefend>();
    ASSERT_EQ(defends.size(), 1u);
    EXPECT_EQ(defends[0]->group, squad->slot);
    harness->Run(30);
    EXPECT_EQ(squad->orders.get_current().kind, 3);

    // Pause and unpause: "PAUSED" shows, then goes.
    harness->Press(kP);
    // The pause is not expected on the tick of the key press; it gets 25 ticks to come through
    // before the engine's flag is read. The same holds for the unpause.
    harness->Run(25);
    ASSERT_TRUE(HB_Net::GetNetManager()->paused);
    gfx::Image paused;
    ASSERT_TRUE(harness->ReadFrame(paused));
    harness->Press(kP);
    harness->Run(25);
    ASSERT_FALSE(HB_Net::GetNetManager()->paused);
    gfx::Image running;
    ASSERT_TRUE(harness->ReadFrame(running));
    EXPECT_GT(Changed(paused, running, 462, 309, 560, 335), 0);
}

// From the end of the battle to the debriefing the screen says the battle is
// over, rather than standing unchanged.
TEST_F(BattleScreen, TheEndOfTheBattleIsShownUntilTheDebriefing)
{
    std::vector<std::string> texts;
    // The observer gets each text drawn while a frame is made, so the test can count exact strings
    // instead of comparing pixels.
    HB_Util::SetTextObserver([&](const HB_Util::DrawnText& t) { texts.push_back(t.text); });
    // Declared after texts, so it runs first and takes the observer away before the vector it
    // writes to is destroyed, also when an ASSERT leaves the test early.
    hbtest::OnExit observerGuard([] { HB_Util::SetTextObserver(nullptr); });
    gfx::Image frame;
    ASSERT_TRUE(harness->ReadFrame(frame));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "THE BATTLE IS OVER"), 0);
    harness->Screen().SetBattleOver();
    // Drops the texts of the first frame, so the count of 1 below means one drawing in one frame.
    texts.clear();
    ASSERT_TRUE(harness->ReadFrame(frame));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "THE BATTLE IS OVER"), 1);
}

TEST_F(BattleScreen, ShiftQueuedOrdersAreSentWhenShiftIsReleasedOverThePanels)
{
    full_group* squad = Squad();
    ASSERT_NE(squad, nullptr);
    harness->Press(kX);
    harness->Run(1);
    ASSERT_EQ(harness->Orders().mode, ORDER_MODE_MARCH);
    // While Shift is down, each click on the ground adds an order to the controller's pending ones
    // instead of sending it, so two clicks give a count of 2.
    harness->KeyDown(kShift);
    harness->Click(300, 200);
    harness->Click(340, 220);
    EXPECT_EQ(harness->Orders().PendingCount(), 2);
    // The release has to work where a click would not give an order: the mouse is taken off the
    // battlefield first, and both orders must still go out.
    harness->MouseTo(500, 650);  // over the HUD band
    harness->Run(1);
    harness->KeyUp(kShift);
    harness->Run(1);
    EXPECT_EQ(harness->Orders().PendingCount(), 0);
    EXPECT_EQ(Replayed<HB_Net::OrderMove>().size(), 2u);
}

TEST_F(BattleScreen, HudClicksNeverReachTheOrderControllerAndEscapeAsksToSurrender)
{
    harness->Press(kX);
    harness->Run(1);
    ASSERT_TRUE(harness->Orders().IsActive());
    // The mode must survive this click and no move order may appear, which shows that the HUD band
    // keeps the click to itself.
    harness->Click(500, 560);  // the HUD band
    EXPECT_TRUE(harness->Orders().IsActive());
    EXPECT_TRUE(Replayed<HB_Net::OrderMove>().empty());
    // With a mode active, Escape drops the mode and endDelay stays 0. In battle_road_test.cpp the
    // same key, pressed with no mode active, brings up the surrender pop-up.
    harness->Press(kEscape);
    harness->Run(1);
    EXPECT_FALSE(harness->Orders().IsActive());
    EXPECT_FLOAT_EQ(harness->Screen().endDelay, 0.0f);
}

TEST_F(BattleScreen, ChatLinesGoThroughTheTurnEngine)
{
    // Enter both opens the chat line and closes it. The first pair of presses sends nothing, which
    // the history count of 1 at the end proves together with the "hi" sent after it.
    harness->Press(kEnter);
    harness->Run(1);
    ASSERT_TRUE(harness->Screen().chatOpen);
    harness->Press(kEnter);  // an empty line sends nothing
    harness->Run(1);
    EXPECT_FALSE(harness->Screen().chatOpen);
    harness->Press(kEnter);
    harness->Run(1);
    harness->Type("hi");
    harness->Run(1);
    harness->Press(kEnter);
    // The line travels through the turn engine before it reaches the history, so it is given 25
    // ticks rather than one.
    harness->Run(25);
    EXPECT_FALSE(harness->Screen().chatOpen);
    ASSERT_EQ(HB_Net::Chat::GetHistoryCount(), 1);
    EXPECT_EQ(std::string(HB_Net::Chat::GetHistoryEntry(0)->GetText()), "hi");
}

// One side of a network battle whose other machine sends no turn: nothing
// comes in until the test hands over bytes.
class SilentPeerLink : public HB_Net::SessionLink
{
public:
    // The role decides the player index as well: the host is player 0 and the client player 1.
    explicit SilentPeerLink(bool host) : host_(host) {}
    bool IsConnected() const override { return true; }
    bool IsHost() const override { return host_; }
    bool IsNetworkGame() const override { return true; }
    int GetLocalPlayerIndex() const override { return host_ ? 0 : 1; }
    // Both sends report success and drop the bytes, so the engine sees a working connection on
    // which simply nothing is answered.
    bool ServerSendAll(const std::uint8_t*, int) override { return true; }
    bool ClientSend(const std::uint8_t*, int) override { return true; }
    bool ServerReceive(std::vector<std::uint8_t>& b) override { return Take(b); }
    bool ClientReceive(std::vector<std::uint8_t>& b) override { return Take(b); }
    // Messages for the engine, oldest first. Public, so that a test can append one when the other
    // machine's turn is to arrive.
    std::deque<std::vector<std::uint8_t>> incoming;

private:
    // Hands over one message per call, moved out of the queue. When nothing is waiting it returns
    // false and leaves b as it was; that is what makes the engine wait.
    bool Take(std::vector<std::uint8_t>& b)
    {
        if (incoming.empty()) return false;
        b = std::move(incoming.front());
        incoming.pop_front();
        return true;
    }
    bool host_;
};

// While the battle's turn waits for the other machine's for two seconds and
// more, the screen says whom it waits for and how long, on the host and on
// the client; it says nothing in a shorter wait, and the text goes once the
// turn comes.
TEST_F(BattleScreen, AWaitForTheOtherPlayerIsShownAfterTwoSeconds)
{
    // Static, so that the lambda below can read it without a capture. Time moves only where the
    // test changes this value, not with the harness's ticks.
    static std::uint32_t now = 0;
    hbtest::MillisecondSourceGuard clock([] { return now; });
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    ASSERT_NE(engine, nullptr);
    // Both roles use the same engine and battle, so each pass has to leave the engine as it found
    // it.
    for (const bool host : {true, false})
    {
        SCOPED_TRACE(host ? "host" : "client");
        // With a limit of 2000 ms the clock starts at 4294966295, which is 1001 ms before it wraps
        // to 0. Adding 1999 then gives 998, and only an unsigned difference still yields a wait of
        // 1999 ms; comparing the two readings directly would go wrong.
        now = 0xFFFFFFFFu - InGameScreen::kPeerWaitShownMs / 2;  // the wait spans the clock's wrap
        SilentPeerLink link(host);
        engine->SetSessionLink(&link);
        engine->connected = true;
        engine->lobbyLeft = true;
        // Declared after link and so run before it is destroyed: the engine must let go of its
        // pointer to the link first. It also covers an ASSERT that leaves the test early, and
        // clears the waiting state before the next role's pass.
        hbtest::OnExit restore(
            [engine]
            {
                engine->SetSessionLink(nullptr);
                engine->connected = false;
                engine->lobbyLeft = false;
                engine->peerWaiting = false;
                engine->clientFrame.Reset();
            });
        // Runs until the engine needs the other machine's turn, for at most 40 ticks. The clock
        // stands still meanwhile, so the wait starts at exactly the value set above.
        for (int i = 0; i < 40 && !engine->peerWaiting; ++i) harness->Run(1);
        ASSERT_TRUE(engine->peerWaiting);
        ASSERT_TRUE(engine->stalled);
        // Where the text stands, over the battlefield's middle.
        auto changed = [](const gfx::Image& a, const gfx::Image& b)
        { return Changed(a, b, 262, 370, 762, 430); };
        gfx::Image before, early, shown, later, after;
        ASSERT_TRUE(harness->ReadFrame(before));
        // One millisecond short of the limit: the frame must match the one from the start of the
        // wait, pixel for pixel. That can be asked because the stalled battle does not move.
        now += InGameScreen::kPeerWaitShownMs - 1;
        harness->Run(1);
        ASSERT_TRUE(harness->ReadFrame(early));
        EXPECT_EQ(changed(before, early), 0) << "a short wait is the game's pace";
        // This single millisecond brings the wait to the limit itself, at which the text must
        // already stand.
        now += 1;
        harness->Run(1);
        ASSERT_TRUE(harness->ReadFrame(shown));
        EXPECT_GT(changed(before, shown), 300);
        // For looking at the picture by eye: when the variable is set, the host's frame is written
        // to the path it holds. The client's pass writes nothing, so it does not replace that
        // picture.
        if (const char* out = std::getenv("HB_PEER_WAIT_PNG"); out && host) kit::WritePng(out, shown);
        // The seconds count on.
        now += 10000;
        harness->Run(1);
        ASSERT_TRUE(harness->ReadFrame(later));
        // With a limit of 2000 ms the wait has gone from 2000 to 12000 ms, so the lower line
        // changes from 2 s to 12 s. That line lies in rows 400 to 429; the heading lies in rows
        // 370 to 399 and must not change.
        EXPECT_GT(Changed(shown, later, 262, 400, 762, 430), 0);
        EXPECT_EQ(Changed(shown, later, 262, 370, 762, 400), 0) << "the heading stays";

        // The other machine's turn comes: the battle goes on and the text goes.
        HB_Util::RefPtr<HB_Net::Frame> frame;
        // Each role waits for the other's kind of frame: the host for a client frame, the client
        // for a host frame.
        if (host)
            frame = new HB_Net::ClientFrame;
        else
            frame = new HB_Net::HostFrame;
        // The frame is stamped with frameEnd, the turn at which the engine has stalled, so that it
        // is taken as the missing one.
        frame->turn = engine->frameEnd;
        // The frame goes in as serialized bytes, so the engine reads it the same way as one that
        // came over a connection.
        HB_Util::ObjectStream stream;
        stream.Add(frame.Get());
        std::vector<std::uint8_t> bytes;
        stream.WriteBuffer(bytes);
        link.incoming.push_back(bytes);
        harness->Run(1);
        EXPECT_FALSE(engine->peerWaiting);
        EXPECT_FALSE(engine->stalled);
        ASSERT_TRUE(harness->ReadFrame(after));
        EXPECT_EQ(changed(before, after), 0);
    }
}

// PeerWaitTexts needs no screen, so its wording and limits are checked without building a battle.
TEST(BattleScreenTexts, AWaitForTheOtherPlayer)
{
    struct Row
    {
        std::uint32_t waitedMs;
        const char* name;
        const char* heading;
        const char* line;
    };
    // The rows stand at the edges: 1999 ms still gives two empty texts and 2000 ms gives the first
    // message. Seconds are cut, not rounded up to the next one, so 125400 ms reads 125 s, and an
    // empty name turns into "The other player".
    for (const Row& row :
         {Row{0, "Gunner", "", ""}, Row{1999, "Gunner", "", ""},
          Row{2000, "Gunner", "WAITING FOR THE OTHER PLAYER", "Gunner's turn is 2 s late"},
          Row{125400, "", "WAITING FOR THE OTHER PLAYER", "The other player's turn is 125 s late"}})
    {
        SCOPED_TRACE(row.waitedMs);
        // Filled beforehand, so the rows that expect empty texts show that the call clears both
        // strings rather than leaving them alone.
        std::string heading = "x", line = "y";
        InGameScreen::PeerWaitTexts(row.waitedMs, row.name, heading, line);
        EXPECT_EQ(heading, row.heading);
        EXPECT_EQ(line, row.line);
    }
}

TEST_F(BattleScreen, LeavingTheBattleLeavesNoModeOrderOrSelection)
{
    harness->Press(kX);
    harness->Run(1);
    // Shift is not released in this test: that would send the order, and there would be nothing
    // pending when the screen goes.
    harness->KeyDown(kShift);
    harness->Click(300, 200);
    ASSERT_EQ(harness->Orders().PendingCount(), 1);
    // The controller, the arrows and the orders menu live on after the screen is popped. A mode,
    // an order or a soldier pointer left in them would carry over into the next battle.
    harness->Stack().PopScreen();
    EXPECT_FALSE(harness->Screen().loaded);
    EXPECT_FALSE(harness->Orders().IsActive());
    EXPECT_EQ(harness->Orders().PendingCount(), 0);
    EXPECT_EQ(harness->Selected(), nullptr);
    EXPECT_EQ(TheOrdersMenu().unit, nullptr);
    EXPECT_EQ(harness->Arrows().CountInUse(), 0);
}

}  // namespace

namespace
{
TEST_F(BattleScreen, ASelectedManWhoFallsLeavesTheSelectionToAnAbleMan)
{
    soldier* man = harness->Selected();
    ASSERT_NE(man, nullptr);
    // An active mode is tied to this man, so his fall has to end the mode as well as the
    // selection.
    ASSERT_TRUE(harness->Orders().StartMode(ORDER_MODE_ASSAULT, man));
    // Set directly, without a shot being fired; the next tick has to notice it. Conditions 1 and 2
    // are the ones accepted below for the man who takes over.
    man->condition = 4;
    harness->Run(1);
    EXPECT_FALSE(harness->Orders().IsActive());
    soldier* next = harness->Selected();
    EXPECT_NE(next, man);
    // The selection may also come out empty, which is right if the group has no other able man; a
    // successor, though, must be from the same group.
    if (next)
    {
        EXPECT_TRUE(next->condition == 1 || next->condition == 2);
        EXPECT_EQ(next->group_slot, man->group_slot);
    }
    // With nobody able left, nobody is selected and the hot keys start nothing.
    for (soldier* s = Squad()->first_soldier; s; s = s->list_next[5]) s->condition = 4;
    harness->Run(1);
    EXPECT_EQ(harness->Selected(), nullptr);
    // 45 is the X key, which starts a march in the tests above as long as a man is selected.
    harness->Press(45);
    harness->Run(1);
    EXPECT_FALSE(harness->Orders().IsActive());
}
}  // namespace

namespace
{
// More own groups than panels and more men in a group than slots: the row and the slots stop
// at their sizes, and a man the slots cannot list leaves the slot selection as it was.
TEST(BattleScreenLimits, TwentyOneGroupsAndThirteenMenFillTwentyPanelsAndTwelveSlots)
{
    hbtest::TempWorkDir dir;
    // The last argument turns frames off; this test reads the screen's fields and no pixels.
    hbtest::ScriptedBattle harness(dir.Path(), 7, false);
    ASSERT_TRUE(harness.ok());
    InGameScreen& screen = harness.Screen();
    full_group* first = get_group(screen.rowGroup[0]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->first_soldier, nullptr);
    const std::int32_t side = first->side;

    std::vector<full_group*> own;
    for (int slot = 0; slot < kGroupSlots; ++slot)
        if (full_group* g = get_group(slot); g && g->side == side && g->row() != -1) own.push_back(g);
    // Fills up to 21 groups, one more than the 20 panels. The battle's own groups count towards
    // that number: with 5 of them, 16 are added.
    while (own.size() < 21)
    {
        full_group* g = get_group(current_scenario->new_group());
        ASSERT_NE(g, nullptr);
        // Side, facts and status come from the first group, so that the new one is a full
        // candidate for the panel row; the panels are checked below for both side and icon.
        g->side = side;
        g->facts = first->facts;
        g->status = first->status;
        own.push_back(g);
    }
    // Walks the group's chain of men, linked through list_next[5], to its last man and counts on
    // the way. New men are hung on at that end.
    soldier* last = first->first_soldier;
    int men = 1;
    while (last->list_next[5])
    {
        last = last->list_next[5];
        ++men;
    }
    const std::int32_t key = first->first_soldier->unit_row_copy.word[unit_row::kKey];
    // Fills up to 13 men, one more than the 12 slots. Since each is added at the end, last is the
    // man for whom no slot remains.
    for (; men < 13; ++men)
    {
        // The new man is made from the key of the first man's unit row and then given the same
        // side, kind and group, so he belongs with the others.
        soldier* s = get_soldier(current_scenario->new_soldier(key, false));
        ASSERT_NE(s, nullptr);
        s->side = side;
        s->kind = first->first_soldier->kind;
        s->group_slot = first->slot;
        last->list_next[5] = s;
        last = s;
    }

    // The screen built again over the larger battle.
    harness.Stack().PopScreen();
    harness.Stack().PushScreen(&screen, 0);
    ASSERT_TRUE(screen.loaded);
    // A copy, because it is sorted below while the screen's own order is still needed to check
    // that the first group kept panel 0.
    std::vector<std::int32_t> rows(screen.rowGroup.begin(), screen.rowGroup.end());
    for (int p = 0; p < InGameScreen::kPanels; ++p)
    {
        ASSERT_NE(rows[p], -1) << p;
        EXPECT_EQ(get_group(rows[p])->side, side) << p;
        EXPECT_TRUE(screen.rowIcon[p]) << p;
    }
    // std::unique finds only neighbouring equals, so the rows are sorted first. It returns the end
    // when no group stands twice.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(std::unique(rows.begin(), rows.end()), rows.end()) << "a group on two panels";
    ASSERT_EQ(screen.rowGroup[0], first->slot);
    for (int s = 0; s < InGameScreen::kSlots; ++s) EXPECT_NE(screen.slotSoldier[s], -1) << s;
    EXPECT_EQ(std::count(screen.slotSoldier.begin(), screen.slotSoldier.end(), last->slot), 0);

    // The thirteenth man: the group stays, the slot selection stays, no frame marks him.
    screen.SelectSoldier(screen.slotSoldier[2]);
    // The starting point for the next step: slot 2 chosen with its frame shown, so that each of
    // the values below could visibly change.
    ASSERT_EQ(screen.selectedSlot, 2);
    ASSERT_TRUE(screen.highlightShown);
    soldier* before = screen.selectedSoldier;
    screen.SelectSoldier(last->slot);
    EXPECT_EQ(screen.selectedRow, 0);
    EXPECT_EQ(screen.selectedSlot, 2);
    EXPECT_EQ(screen.selectedSoldier, before);
    EXPECT_FALSE(screen.highlightShown);
}
}  // namespace

namespace
{
// Only the support the local player still has keeps its button: one kind at a time, then none.
TEST(BattleScreenSupport, ButtonsFollowTheSupportLeftToTheLocalPlayer)
{
    hbtest::TempWorkDir dir;
    hbtest::ScriptedBattle harness(dir.Path(), 7, false);
    ASSERT_TRUE(harness.ok());
    struct Case
    {
        int kind;  // counter index: 0-3 artillery, 4 naval, 5-8 air; -1 none
        bool artillery, air, naval;
    };
    const Case cases[] = {{0, true, false, false},
                          {2, true, false, false},
                          {5, false, true, false},
                          {4, false, false, true},
                          {-1, false, false, false}};
    InGameScreen& screen = harness.Screen();
    for (const Case& c : cases)
    {
        // Starts each case with no support on either side, so that nothing is left over from the
        // case before.
        for (auto& counts : current_scenario->support_counts)
            for (std::int32_t& n : counts) n = 0;
        if (c.kind >= 0) current_scenario->support_counts[0][c.kind] = 1;
        // The other player's support plays no part.
        for (std::int32_t& n : current_scenario->support_counts[1]) n = 1;
        // The screen is taken down and built again, so that its buttons are set from the changed
        // counts.
        harness.Stack().PopScreen();
        harness.Stack().PushScreen(&screen, 0);
        ASSERT_TRUE(screen.loaded);
        ASSERT_NE(screen.GetGadget(3), nullptr);
        // Gadget 3 is the artillery button, 4 the air button and 5 the naval one. For kind 5, an
        // air counter, only gadget 4 may be enabled, although the other player has one of each.
        EXPECT_EQ(screen.GetGadget(3)->enabled, c.artillery) << c.kind;
        EXPECT_EQ(screen.GetGadget(4)->enabled, c.air) << c.kind;
        EXPECT_EQ(screen.GetGadget(5)->enabled, c.naval) << c.kind;
    }
}

// The jump map's dots: own groups in action blue, the selected group yellow and smaller,
// enemies red only after deployment and only when spotted or when every enemy is shown.
TEST_F(BattleScreen, JumpMapDotsShowOwnGroupsAndEnemiesOnlyWhenTheyMayBeSeen)
{
    std::vector<HB_UI::RecordedQuad> quads;
    const HB_UI::QuadRecorder previous =
        HB_UI::SetQuadRecorder([&quads](const HB_UI::RecordedQuad& q) { quads.push_back(q); });
    // Puts back the recorder that was set before. It is declared after quads, so recording into
    // the vector stops before the vector is gone.
    hbtest::OnExit restore([&previous] { HB_UI::SetQuadRecorder(previous); });
    BattleScreenLinks& links = GetBattleScreenLinks();
    // A battlefield of 900 by 900 units on a map of 180 by 180 pixels gives 0.2 pixel per unit,
    // which makes the positions below easy to work out: 450 units lie 90 pixels from the map's
    // edge.
    links.worldExtent = [](float& w, float& d) { w = d = 900.0f; };
    InGameScreen& screen = harness->Screen();
    ASSERT_NE(screen.selectedGroup, nullptr);
    int own = 0, enemies = 0;
    for (int slot = 0; slot < kGroupSlots; ++slot)
        if (full_group* g = get_group(slot); g && g->status == GROUP_IN_ACTION)
        {
            // Sets all groups in action to unseen and counts them by side; the expected numbers of
            // dots are built from these two counts.
            g->visibility = 0;
            (g->side == screen.localSide ? own : enemies) += 1;
        }
    ASSERT_GT(enemies, 0);
    // Dots of the jump map by size: 4 x 4 blue or red, 3 x 3 yellow.
    auto count = [&quads](float size)
    {
        // Vertex 0 is the top left corner and vertex 3 the bottom right, so their difference is
        // the quad's size. The limits on x and y keep out quads of the same size elsewhere on the
        // HUD.
        int n = 0;
        for (const HB_UI::RecordedQuad& q : quads)
            if (q.vertices[0].x >= 830 && q.vertices[0].y < 200 &&
                std::fabs(q.vertices[3].x - q.vertices[0].x - size) < 0.01f &&
                std::fabs(q.vertices[3].y - q.vertices[0].y - size) < 0.01f)
                ++n;
        return n;
    };
    struct Case
    {
        const char* name;
        std::int32_t phase;
        bool everyEnemy;
        bool spotted;
        // Expected 4 x 4 dots. The selected group is drawn 3 x 3, hence own - 1; enemies come on
        // top only where they may be seen.
        int fourByFour;
    };
    const Case cases[] = {
        {"deployment, all shown", HB_Net::kPhaseDeployment, true, true, own - 1},
        {"battle, unseen", HB_Net::kPhaseBattle, false, false, own - 1},
        {"battle, spotted", HB_Net::kPhaseBattle, false, true, own - 1 + enemies},
        {"battle, every enemy shown", HB_Net::kPhaseBattle, true, false, own - 1 + enemies},
    };
    const bool everyBefore = current_options->rule_enemies_visible;
    const std::int32_t phaseBefore = HB_Net::GetNetManager()->currentPhase;
    // Options and phase belong to the whole program, not to this test, so they are put back
    // however the test ends.
    hbtest::OnExit back(
        [everyBefore, phaseBefore]
        {
            current_options->rule_enemies_visible = everyBefore;
            HB_Net::GetNetManager()->currentPhase = phaseBefore;
        });
    for (const Case& c : cases)
    {
        HB_Net::GetNetManager()->currentPhase = c.phase;
        current_options->rule_enemies_visible = c.everyEnemy;
        for (int slot = 0; slot < kGroupSlots; ++slot)
            if (full_group* g = get_group(slot); g && g->side != screen.localSide)
                g->visibility = c.spotted ? 3 : 0;
        // RenderHud is called directly, without a tick, so the values set above cannot change
        // before drawing; clearing first makes the counts those of one drawing.
        quads.clear();
        screen.RenderHud();
        EXPECT_EQ(count(4.0f), c.fourByFour) << c.name;
        EXPECT_EQ(count(3.0f), 1) << c.name;
    }
    // An enemy out of action is never drawn.
    for (int slot = 0; slot < kGroupSlots; ++slot)
        if (full_group* g = get_group(slot); g && g->side != screen.localSide) g->status = GROUP_SURRENDERED;
    // The last case left the battle phase on and every enemy shown, so nothing but their status
    // can keep these groups off the map.
    quads.clear();
    screen.RenderHud();
    EXPECT_EQ(count(4.0f), own - 1);

    // The camera marker: the camera over the battlefield's centre facing 45 degrees puts the
    // marker's top right corner on the map's centre, unturned, and leaves culling counter-clockwise.
    links.cameraPose = [](float(&p)[3], float& yaw)
    {
        // The centre lies at 839 + 450 * 0.2 = 929 across and 5 + 450 * 0.2 = 95 down, the corner
        // looked for below. The yaw is a quarter of pi, 45 degrees.
        p[0] = 450.0f;
        p[1] = 30.0f;
        p[2] = 450.0f;
        yaw = 0.78539816f;
        return true;
    };
    // (The slot highlight, drawn last, would set its own culling.)
    const bool highlight = screen.highlightShown;
    screen.highlightShown = false;
    quads.clear();
    screen.RenderHud();
    screen.highlightShown = highlight;
    const auto marker =
        std::find_if(quads.begin(), quads.end(),
                     [](const HB_UI::RecordedQuad& q)
                     { return std::fabs(q.vertices[1].x - 929.0f) < 0.01f && q.vertices[1].y == 95.0f; });
    ASSERT_NE(marker, quads.end());
    // Vertex 2 is the bottom left corner: 16 pixels left of 929 and 16 below 95, so the marker is
    // an upright square of 16 x 16.
    EXPECT_NEAR(marker->vertices[2].x, 913.0f, 1e-3f);
    EXPECT_NEAR(marker->vertices[2].y, 111.0f, 1e-3f);
    EXPECT_EQ(marker->alphaBlend, 1u);
    EXPECT_EQ(marker->zEnable, 0u);
    ASSERT_NE(HB_UI::InterfaceDevice(), nullptr);
    EXPECT_EQ(HB_UI::InterfaceDevice()->GetRenderState(gfx::RenderState::CullMode), gfx::Cull::CCW);

    // The camera may stand 20 units beyond the battlefield's edges, and a group at an edge:
    // the marker and the dots stay on the map (839, 5)-(1019, 185), whatever the yaw.
    static float cameraX = 0, cameraZ = 0, cameraYaw = 0;
    // Reads the pose from statics, so the loops below can move the camera without setting a new
    // function for each step.
    links.cameraPose = [](float(&p)[3], float& yaw)
    {
        p[0] = cameraX;
        p[1] = 30.0f;
        p[2] = cameraZ;
        yaw = cameraYaw;
        return true;
    };
    // Units 0 to 900 fit the map exactly, so -20 would come out at 839 - 4 = 835 and 920 at 1023,
    // both off the map before the marker's own size is even counted. Corners and edges are tried,
    // as a marker can leave on one side or on two.
    const float edges[][2] = {{-20, -20}, {920, 920}, {-20, 450}, {450, 920}, {920, -20}};
    for (const auto& edge : edges)
        for (const float yaw : {0.0f, 1.0f, 2.5f, 4.0f, 5.5f})
        {
            SCOPED_TRACE(testing::Message() << edge[0] << "," << edge[1] << " yaw " << yaw);
            cameraX = edge[0];
            cameraZ = edge[1];
            cameraYaw = yaw;
            quads.clear();
            screen.highlightShown = false;
            screen.RenderHud();
            screen.highlightShown = highlight;
            ASSERT_TRUE(screen.cameraArrow && screen.cameraArrow->surface);
            // Found by its texture, since its place changes with each pose and cannot be used to
            // look for it.
            const auto arrow = std::find_if(quads.begin(), quads.end(),
                                            [&screen](const HB_UI::RecordedQuad& q)
                                            { return q.texture == screen.cameraArrow->surface.get(); });
            ASSERT_NE(arrow, quads.end());
            // All four corners are checked, because a turned square reaches further out than an
            // upright one; the small margin is for float rounding.
            for (const auto& corner : arrow->vertices)
            {
                EXPECT_GE(corner.x, 839.0f - 1e-3f);
                EXPECT_LE(corner.x, 1019.0f + 1e-3f);
                EXPECT_GE(corner.y, 5.0f - 1e-3f);
                EXPECT_LE(corner.y, 185.0f + 1e-3f);
            }
        }
    for (int slot = 0; slot < kGroupSlots; ++slot)
        if (full_group* g = get_group(slot); g && g->side == screen.localSide)
        {
            // Outside to the left by 5 units and past the far end by 50: unbounded, the point
            // would lie at 838 across and 195 down. The dots must be held in the map's bottom left
            // corner instead, at 839 and 185.
            g->centre.x = -5.0f;
            g->centre.z = 950.0f;
        }
    quads.clear();
    screen.RenderHud();
    // The groups outside are moved to the edge, not left out, so the number of dots stays the
    // same.
    EXPECT_EQ(count(4.0f), own - 1);
    for (const HB_UI::RecordedQuad& q : quads)
        if (std::fabs(q.vertices[3].x - q.vertices[0].x - 4.0f) < 0.01f && q.vertices[0].y < 200)
        {
            EXPECT_NEAR(q.vertices[0].x, 839.0f, 0.5f);  // drawn half a pixel up and left
            EXPECT_NEAR(q.vertices[3].y, 185.0f, 0.5f);
        }
}
}  // namespace

namespace
{
// A slot's grenade, smoke, weapon and ammunition pictures follow its man; a man with no
// weapon slot in use shows neither weapon nor ammunition.
TEST(BattleScreenHud, SlotPicturesFollowTheMansGrenadesWeaponAndAmmunition)
{
    hbtest::TempWorkDir dir;
    hbtest::ScriptedBattle harness(dir.Path(), 7, false);
    ASSERT_TRUE(harness.ok());
    InGameScreen& screen = harness.Screen();
    ASSERT_FALSE(screen.weaponPictures.empty()) << "the local side carries weapons";
    // States are handed out from 1 without gaps or repeats. The map's own order need not be that
    // of the states, so they are collected and sorted before being counted through.
    std::int32_t expected = 1;
    for (const auto& [picture, state] : screen.weaponPictures) EXPECT_GE(picture, 0);
    std::vector<std::int32_t> states;
    for (const auto& entry : screen.weaponPictures) states.push_back(entry.second);
    std::sort(states.begin(), states.end());
    for (std::int32_t state : states) EXPECT_EQ(state, expected++) << "states 1..n in order first met";
    // One state more than there are pictures, as state 0 means no weapon shown.
    for (int s = 0; s < InGameScreen::kSlots; ++s)
        ASSERT_EQ(screen.slotWeapon[s]->StateCount(), static_cast<int>(screen.weaponPictures.size()) + 1);

    ASSERT_NE(screen.slotSoldier[0], -1);
    soldier* man = get_soldier(screen.slotSoldier[0]);
    ASSERT_NE(man, nullptr);
    struct Case
    {
        const char* name;
        std::int32_t frag, stick, smoke;
        std::int32_t chosenType, typeInUse;
        // Expected states. A picture for grenades or smoke is either off or on, whatever the
        // number carried; the ammunition state is the type plus 1.
        int grenade, smokeState, ammo;
    };
    const Case cases[] = {
        {"no grenades, chosen type 1", 0, 0, 0, 1, 0, 0, 0, 2},
        {"a grenade of type 1", 1, 0, 0, -1, 2, 1, 0, 3},
        {"a grenade of type 2 and smoke", 0, 2, 1, -1, -1, 1, 1, 1},
        {"type outside the pictures", 0, 0, 3, 7, 0, 0, 1, 0},
    };
    // With no slot chosen and no engagement, the man falls back on a weapon slot of his own, which
    // the next check needs to exist. No case below touches the weapon, so its expected state is
    // the same throughout.
    man->fire.chosen_slot = -1;
    man->fire.engaged = false;
    ASSERT_GE(man->current_weapon_slot(), 0);
    const auto weapon = screen.weaponPictures.find(man->weapon_picture(man->current_weapon_slot()));
    ASSERT_NE(weapon, screen.weaponPictures.end());
    for (const Case& c : cases)
    {
        man->ammunition[3][1] = c.frag;
        man->ammunition[3][2] = c.stick;
        man->ammunition[3][3] = c.smoke;
        // A chosen type other than -1 goes before the type in use: chosen 1 with 0 in use gives
        // state 2. With -1 chosen, type 2 in use gives 3, and -1 for both falls back on type 0,
        // state 1. Type 7 has no picture and gives 0.
        man->fire.chosen_type = c.chosenType;
        man->fire.ammunition_type = c.typeInUse;
        // Refreshes the pictures without running a tick, so the battle cannot change the man's
        // values between setting and checking them.
        screen.RefreshHud();
        EXPECT_EQ(screen.slotGrenade[0]->state, c.grenade) << c.name;
        EXPECT_EQ(screen.slotSmoke[0]->state, c.smokeState) << c.name;
        EXPECT_EQ(screen.slotWeapon[0]->state, weapon->second) << c.name;
        EXPECT_EQ(screen.slotAmmo[0]->state, c.ammo) << c.name;
    }
    // Engaged with no weapon slot: nothing to show.
    man->fire.engaged = true;
    // While engaged, the man's weapon slot is taken from here, so -1 leaves him without a current
    // weapon even though he still carries one.
    man->fire.weapon_slot = -1;
    ASSERT_EQ(man->current_weapon_slot(), -1);
    screen.RefreshHud();
    EXPECT_EQ(screen.slotWeapon[0]->state, 0);
    EXPECT_EQ(screen.slotAmmo[0]->state, 0);
}
}  // namespace
