/*
 * Checks the real order messages against the turn engine. The fixture links the controller to the
 * engine and then replaces only the input and picking links, so a click travels through the real
 * builder into the engine's phase queues and its replay list. The engine must be running before
 * the links are used and until the controller is gone. The last two tests call the builder alone
 * and check the class, kind and fields of what it makes.
 */
#include <gtest/gtest.h>

#include "Net/net_manager.h"
#include "Net/orders.h"
#include "battle_ui/order_arrows.h"
#include "battle_ui/order_events.h"
#include "battle_ui/order_graphics.h"
#include "scenario/soldier.h"

namespace
{

// The turn engine for one test, gone again whatever the test's outcome.
struct TurnEngine
{
    // Starts the one global engine and stops it in the destructor, so a failed ASSERT cannot leave
    // it running for the next test.
    TurnEngine() { HB_Net::Init(); }
    ~TurnEngine() { HB_Net::Shutdown(); }
    HB_Net::NetManager& operator*() const { return *HB_Net::GetNetManager(); }
};

// Clicks here need no models: picking finds ground only, so a fire order always becomes an attack
// on a location.
class OrderMessages : public testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the assignments below, so that the test's own input links are the ones
        // that stay.
        LinkOrdersToTurnEngine(links);
        links.keyHeld = [this](int k) { return shift && (k == 42 || k == 54); };
        links.buttonWentDown = [this](int b) { return b == 0 && click; };
        links.pixelRay = [](std::int32_t x, std::int32_t y, kit::V3& s, kit::V3& e)
        {
            s = {static_cast<float>(x), 50, static_cast<float>(y)};
            e = {static_cast<float>(x), -50, static_cast<float>(y)};
            return true;
        };
        links.mousePosition = [this](std::int32_t& x, std::int32_t& y)
        {
            x = mx;
            y = my;
        };
        links.findAgainstLine =
            [](const kit::V3& s, const kit::V3&, int mask, std::vector<OrderPickHit>& hits)
        {
            // Height 2 instead of 0, so that the middle coordinate of a sent point shows that the
            // picked height was kept.
            if (mask == 1) hits.push_back({{s.x, 2, s.z}, nullptr});
        };
        controller.SetLinks(links);
        man.group_slot = 2;
    }
    // The first update picks the point and the second commits it with the button down.
    void Click(int x, int y)
    {
        mx = x;
        my = y;
        controller.Update(0.067f);
        click = true;
        controller.Update(0.067f);
        click = false;
    }
    // Declared first, so the engine exists before the controller and is shut down after it.
    TurnEngine engine;
    OrderControllerLinks links;
    ArrowGraphicsClass arrows;
    OrderGraphicsManager sets{arrows};
    OrderControllerClass controller{sets};
    soldier man;
    bool shift = false, click = false;
    int mx = 0, my = 0;
};

TEST_F(OrderMessages, AClickGoesIntoTheTurnEngineQueueAndTheReplayList)
{
    (*engine).currentPhase = HB_Net::kPhaseBattle;
    (*engine).frameEnd = 40;
    ASSERT_TRUE(controller.StartMode(ORDER_MODE_MARCH, &man));
    Click(30, 70);
    ASSERT_EQ((*engine).eventQueues[HB_Net::kPhaseBattle].GetCount(), 1);
    // The cast tests the message class: another class gives null and stops the test before its
    // fields are read.
    auto* move = dynamic_cast<HB_Net::OrderMove*>((*engine).eventQueues[HB_Net::kPhaseBattle].At(0));
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->mode, HB_Net::MOVE_MARCH);
    EXPECT_EQ(move->group, 2);
    EXPECT_EQ(move->chained, 0);
    // The order is for the running phase, so it takes the engine's frameEnd as its turn.
    EXPECT_EQ(move->turn, 40);
    EXPECT_EQ(move->playerIndex, 0);
    EXPECT_FLOAT_EQ(move->point[0], 30.0f);
    EXPECT_FLOAT_EQ(move->point[1], 2.0f);
    EXPECT_FLOAT_EQ(move->point[2], 70.0f);
    EXPECT_EQ((*engine).replay.GetCount(), 1);
}

TEST_F(OrderMessages, DeploymentCopiesKeepTheirClassAndFields)
{
    (*engine).currentPhase = HB_Net::kPhaseDeployment;
    (*engine).frameEnd = 20;
    shift = true;
    ASSERT_TRUE(controller.StartMode(ORDER_MODE_DEFEND, &man));
    Click(5, 6);
    // Starting a new mode with Shift held keeps the defend order in the queue, so both go out on
    // release.
    ASSERT_TRUE(controller.StartMode(ORDER_MODE_FIRE, &man));
    Click(7, 8);
    shift = false;
    controller.Update(0.067f);
    auto& battle = (*engine).eventQueues[HB_Net::kPhaseBattle];
    auto& deployment = (*engine).eventQueues[HB_Net::kPhaseDeployment];
    // Each order given during deployment is sent twice, once for the battle queue and once for the
    // deployment queue. That makes two in each and four in the replay list.
    ASSERT_EQ(battle.GetCount(), 2);
    ASSERT_EQ(deployment.GetCount(), 2);
    auto* defend = dynamic_cast<HB_Net::OrderDefend*>(battle.At(0));
    auto* defendCopy = dynamic_cast<HB_Net::OrderDefend*>(deployment.At(0));
    auto* fire = dynamic_cast<HB_Net::OrderAttackLocation*>(battle.At(1));
    auto* fireCopy = dynamic_cast<HB_Net::OrderAttackLocation*>(deployment.At(1));
    ASSERT_TRUE(defend && defendCopy && fire && fireCopy);
    // The two must be separate objects, since each has its own phase and turn.
    EXPECT_NE(static_cast<HB_Net::Event*>(defend), static_cast<HB_Net::Event*>(defendCopy));
    EXPECT_EQ(defend->phase, HB_Net::kPhaseBattle);
    EXPECT_EQ(defendCopy->phase, HB_Net::kPhaseDeployment);
    // The battle order is set to turn 1, while its deployment copy takes the current frameEnd of
    // 20.
    EXPECT_EQ(defend->turn, 1);
    EXPECT_EQ(defendCopy->turn, 20);
    EXPECT_FLOAT_EQ(defendCopy->facing[0], 5.0f);
    // With no deploy move ahead of them, both queues start with this order, so both have 0 here
    // and 1 for the fire order.
    EXPECT_EQ(defend->chained, 0);
    EXPECT_EQ(defendCopy->chained, 0);
    EXPECT_EQ(fire->chained, 1);
    EXPECT_EQ(fireCopy->chained, 1);
    EXPECT_EQ(fireCopy->mode, HB_Net::FIRE_SHOOT);
    EXPECT_EQ((*engine).replay.GetCount(), 4);
}

TEST(OrderMessageBuilder, DescribesEachClassWithItsKind)
{
    OrderEventBuilder b = MakeOrderMessageBuilder();
    struct Case
    {
        // Holds a reference, so the events live as long as the table.
        HB_Util::RefPtr<HB_Net::Event> event;
        OrderEventClass cls;
        int kind;
    };
    const Case cases[] = {
        {b.move(0, 1, 2, {}), OrderEventClass::Move, 2},
        {b.attackGroup(0, 1, 1, 4), OrderEventClass::AttackGroup, 1},
        {b.attackLocation(0, 1, 1, {}), OrderEventClass::AttackLocation, 1},
        {b.defend(0, 1, 0, {}), OrderEventClass::Defend, 0},
        {b.support(0, 2, {}), OrderEventClass::Support, 2},
    };
    for (const Case& c : cases)
    {
        // Starts at a value that no case expects, so a describe that did not write the kind would
        // fail, even for defend with its 0.
        std::int32_t kind = -7;
        EXPECT_EQ(b.describe(*c.event, kind), c.cls);
        EXPECT_EQ(kind, c.kind);
        // The copy must keep the concrete class, both as describe reports it and as GetClass
        // returns it.
        HB_Util::RefPtr<HB_Net::Event> copy = b.copy(*c.event);
        ASSERT_TRUE(copy);
        EXPECT_EQ(b.describe(*copy, kind), c.cls);
        EXPECT_EQ(copy->GetClass(), c.event->GetClass());
    }
}

TEST(OrderMessageBuilder, PointsGroupsAndTargetsGoIntoTheirFields)
{
    using namespace HB_Net;
    OrderEventBuilder b = MakeOrderMessageBuilder();
    const kit::V3 p{1.5f, 2.5f, 3.5f};
    // Exact comparison is fine here: 1.5, 2.5 and 3.5 have exact float values and are only stored,
    // not computed with.
    auto samePoint = [&p](const float(&f)[3]) { return f[0] == p.x && f[1] == p.y && f[2] == p.z; };
    // The RefPtrs own the messages; the typed pointers below only borrow them.
    HB_Util::RefPtr<Event> move = b.move(1, 6, 2, p);
    HB_Util::RefPtr<Event> location = b.attackLocation(1, 7, 1, p);
    HB_Util::RefPtr<Event> defend = b.defend(1, 8, 0, p);
    HB_Util::RefPtr<Event> group = b.attackGroup(1, 9, 0, 13);
    HB_Util::RefPtr<Event> support = b.support(1, 2, p);
    auto* m = dynamic_cast<OrderMove*>(move.Get());
    auto* l = dynamic_cast<OrderAttackLocation*>(location.Get());
    auto* d = dynamic_cast<OrderDefend*>(defend.Get());
    auto* g = dynamic_cast<OrderAttackGroup*>(group.Get());
    auto* s = dynamic_cast<OrderSupport*>(support.Get());
    ASSERT_TRUE(m && l && d && g && s);
    EXPECT_TRUE(samePoint(m->point));
    EXPECT_TRUE(samePoint(l->point));
    // A defend order keeps its point in facing, not in a field named point.
    EXPECT_TRUE(samePoint(d->facing));
    EXPECT_TRUE(samePoint(s->point));
    // One number checks four groups: 6, 7, 8 and 9 each take a decimal place, so a swapped or
    // wrong group changes the sum. Support has no group and is left out.
    EXPECT_EQ(m->group * 1000 + l->group * 100 + d->group * 10 + g->group, 6789);
    EXPECT_EQ(g->target, 13);
    for (Event* e : {move.Get(), location.Get(), defend.Get(), group.Get(), support.Get()})
        EXPECT_EQ(e->playerIndex, 1);
}

}  // namespace
