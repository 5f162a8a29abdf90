/*
 * Drives OrderControllerClass frame by frame without a game around it. The fixture fills every
 * link the controller needs with lambdas: input and picking read plain members, the event builders
 * make FakeOrder objects, and the outputs append to lists. A test starts a mode, moves and clicks
 * through Frame and Click, and then reads those lists. At group level clicks become queued order
 * events, while at soldier and team level they write a route or fire directly. Many tests also
 * check that the waypoint sets and arrows are back in their pools once a mode has ended.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "battle_ui/order_arrows.h"
#include "battle_ui/order_controller.h"
#include "battle_ui/order_graphics.h"
#include "env/world/height_field.h"
#include "scenario/soldier.h"

namespace
{

// An order event standing in for the real classes: what the controller sets and reads.
class FakeOrder : public HB_Net::Event
{
public:
    // The base takes phase, turn and player, so the class is the one argument kept here.
    FakeOrder(OrderEventClass c, std::int32_t phase, std::int64_t turn, std::int32_t player)
        : Event(phase, turn, player), cls(c)
    {
    }
    ~FakeOrder() override = default;
    OrderEventClass cls;
    // A builder that does not take a field leaves its default, so -1 in a sent order means that it
    // carries no group or target.
    std::int32_t group = -1, kind = 0, target = -1, chained = -1;
    kit::V3 point{};
};

// A copy of an event's fields at the moment it was queued, so the checks do not depend on how long
// the event lives. enqueue fills it by position, so its member order must match that list.
struct Sent
{
    OrderEventClass cls;
    std::int32_t phase, kind, chained, group, target, player;
    std::int64_t turn;
    kit::V3 point;
};

// One setRouteEntry call. The link passes the point before the kind, but the members here have the
// kind first.
struct RouteEntry
{
    int level, index, kind;
    kit::V3 point;
};

// Holds the controller with its real arrow and waypoint pools, the input it will read, and
// everything it sends out. GoogleTest builds a new fixture for each test, so nothing carries over
// between them.
class OrderController : public testing::Test
{
protected:
    void SetUp() override
    {
        // Flat land at height 0, so an order's point depends on x and z alone.
        ASSERT_TRUE(flat.Assign(2, 2, {0, 0, 0, 0}));
        arrows.SetHeightField(&flat);
        own.side = 0;
        own.group_slot = 3;
        own.position = {10, 0, 10};
        enemyNear.side = 1;
        enemyNear.group_slot = 7;
        enemyFar.side = 1;
        enemyFar.group_slot = 8;
        ownOther.side = 0;
        ownOther.group_slot = 4;

        OrderControllerLinks l;
        l.mousePosition = [this](std::int32_t& x, std::int32_t& y)
        {
            x = mouseX;
            y = mouseY;
        };
        // Button 0 is the left one; any other number reads the right one.
        l.buttonWentDown = [this](int b) { return b == 0 ? left : right; };
        l.keyHeld = [this](int k) { return held.count(k) != 0; };
        l.keyWentDown = [this](int k) { return went.count(k) != 0; };
        // Straight down through the pixel taken as ground x and z.
        l.pixelRay = [](std::int32_t x, std::int32_t y, kit::V3& s, kit::V3& e)
        {
            // The ray is vertical, so a click at pixel (50, 60) picks the ground at x = 50, z =
            // 60, and the checks can use the pixel numbers directly.
            s = {static_cast<float>(x), 100, static_cast<float>(y)};
            e = {static_cast<float>(x), -100, static_cast<float>(y)};
            return true;
        };
        l.findAgainstLine =
            [this](const kit::V3& s, const kit::V3&, int mask, std::vector<OrderPickHit>& hits)
        {
            // Mask 1 asks for the ground and gets one hit with no soldier. Mask 8 asks for models
            // and gets the test's own list, whatever the ray is.
            if (mask == 1) hits.push_back({{s.x, 0, s.z}, nullptr});
            if (mask == 8) hits = modelHits;
        };
        l.orderLevel = [this] { return level; };
        l.phase = [this] { return phase; };
        // Fixed, so an order for the running phase can be recognised by turn 500.
        l.frameEnd = [] { return std::int64_t{500}; };
        l.localPlayer = [] { return 0; };
        l.playerSide = [](std::int32_t p) { return p; };
        l.basicTraining = [this] { return training; };
        // The border lies at x = 100: a deploy click at 30 is inside and one at 150 outside.
        l.inOwnTerritory = [](const kit::V3& p) { return p.x < 100; };
        l.onBattleScreen = [] { return true; };
        l.modelPosition = [](const soldier& s) { return kit::V3{s.position.x, s.position.y, s.position.z}; };
        l.groupState = [this](std::int32_t) { return groupState; };
        l.selectedSoldier = [this]() -> const soldier* { return &own; };
        // An event for the running phase gets turn 500, one for another phase gets 0. The
        // controller has to replace that 0 itself, which the deployment test checks. The builders
        // below capture this lambda by copy, so it outlives SetUp.
        auto make = [this](OrderEventClass c, std::int32_t p, std::int32_t player)
        { return new FakeOrder(c, p, p == phase ? 500 : 0, player); };
        l.events.move = [=](std::int32_t player, std::int32_t group, std::int32_t kind, const kit::V3& pt)
        {
            // Kind 3 is the deploy move and belongs to phase 3. The other moves belong to phase 4,
            // even when they are given during deployment.
            auto* e = make(OrderEventClass::Move, kind == 3 ? 3 : 4, player);
            e->group = group;
            e->kind = kind;
            e->point = pt;
            return e;
        };
        l.events.attackLocation =
            [=](std::int32_t player, std::int32_t group, std::int32_t kind, const kit::V3& pt)
        {
            auto* e = make(OrderEventClass::AttackLocation, 4, player);
            e->group = group;
            e->kind = kind;
            e->point = pt;
            return e;
        };
        // The kind is not stored, so a defend order keeps 0.
        l.events.defend = [=](std::int32_t player, std::int32_t group, std::int32_t, const kit::V3& pt)
        {
            auto* e = make(OrderEventClass::Defend, 4, player);
            e->group = group;
            e->point = pt;
            return e;
        };
        l.events.attackGroup =
            [=](std::int32_t player, std::int32_t group, std::int32_t kind, std::int32_t target)
        {
            auto* e = make(OrderEventClass::AttackGroup, 4, player);
            e->group = group;
            e->kind = kind;
            e->target = target;
            return e;
        };
        // Support belongs to no group, so the group stays -1.
        l.events.support = [=](std::int32_t player, std::int32_t kind, const kit::V3& pt)
        {
            auto* e = make(OrderEventClass::Support, 4, player);
            e->kind = kind;
            e->point = pt;
            return e;
        };
        l.events.copy = [](const HB_Net::Event& e) -> HB_Net::Event*
        {
            // The cast holds because each event the controller gets here was made by one of these
            // builders or by this copy.
            auto* c = new FakeOrder(static_cast<const FakeOrder&>(e));
            return c;
        };
        l.events.setChained = [](HB_Net::Event& e, std::int32_t c)
        { static_cast<FakeOrder&>(e).chained = c; };
        l.events.describe = [](const HB_Net::Event& e, std::int32_t& kind)
        {
            kind = static_cast<const FakeOrder&>(e).kind;
            return static_cast<const FakeOrder&>(e).cls;
        };
        l.enqueue = [this](HB_Net::Event& e)
        {
            const auto& f = static_cast<FakeOrder&>(e);
            sent.push_back(
                {f.cls, f.phase, f.kind, f.chained, f.group, f.target, f.playerIndex, f.turn, f.point});
        };
        l.addReplay = [this](HB_Net::Event&) { ++replayed; };
        l.playSpeech = [this](std::int32_t spoken, std::int32_t) { speech.push_back(spoken); };
        // Entries are appended, not overwritten by index, so a test also sees how often and in
        // what order the controller wrote them.
        l.setRouteEntry = [this](soldier&, int lv, int index, const kit::V3& p, int kind) {
            route.push_back({lv, index, kind, p});
        };
        l.startRoute = [this](soldier&, int, int count, int kind)
        {
            // Keeps the last call only; -1 in both members means that no route was started.
            routeCount = count;
            routeKind = kind;
        };
        l.fireAt = [this](soldier&, int, const kit::V3& p) { firedAt.push_back(p); };
        controller.SetLinks(l);
    }

    // One frame with the mouse at (x, z); the click flags last this frame only.
    void Frame(int x, int z, bool click = false, bool rightClick = false)
    {
        // Clicks and keys that went down are cleared after the update, as they count for one
        // frame. Keys in held stay down until the test clears them, which is how Shift spans
        // several clicks.
        mouseX = x;
        mouseY = z;
        left = click;
        right = rightClick;
        controller.Update(0.067f);
        left = right = false;
        went.clear();
    }
    // Two updates. A key put in went before this call is used up by the first one, so a test that
    // needs it on the click itself must call Frame twice.
    void Click(int x, int z)
    {
        Frame(x, z);  // the click commits the point picked the frame before
        Frame(x, z, true);
    }

    // The order matters: sets refers to arrows and controller to sets, and arrows is given the
    // address of flat. Members are destroyed in reverse, so each goes before the one it uses.
    HeightField flat;
    ArrowGraphicsClass arrows;
    OrderGraphicsManager sets{arrows};
    OrderControllerClass controller{sets};
    soldier own, ownOther, enemyNear, enemyFar;
    int mouseX = 0, mouseY = 0;
    bool left = false, right = false, training = false;
    std::set<int> held, went;
    // The defaults are group level in phase 4, with a group whose state does not change the spoken
    // reply.
    std::int32_t level = ORDER_LEVEL_GROUP, phase = 4, groupState = 0;
    std::vector<OrderPickHit> modelHits;
    std::vector<Sent> sent;
    int replayed = 0;
    std::vector<std::int32_t> speech;
    std::vector<RouteEntry> route;
    int routeCount = -1, routeKind = -1;
    std::vector<kit::V3> firedAt;
};

// Follows one order from the cursor to the queue. Moving shows one arrow and the distance; the
// click sends one event with turn 500 and chained 0, and then gives every waypoint and arrow back.
TEST_F(OrderController, PlainClickSendsOneMoveInItsFrameAndEndsTheMode)
{
    ASSERT_TRUE(controller.StartMode(ORDER_MODE_ASSAULT, &own));
    Frame(50, 60);
    EXPECT_EQ(controller.orderDistanceShown, 1);
    EXPECT_EQ(arrows.CountInUse(), 1);
    Frame(50, 60, true);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].cls, OrderEventClass::Move);
    EXPECT_EQ(sent[0].kind, 0);
    EXPECT_EQ(sent[0].chained, 0);
    EXPECT_EQ(sent[0].turn, 500);
    EXPECT_EQ(sent[0].player, 0);
    EXPECT_EQ(sent[0].group, 3);
    EXPECT_FLOAT_EQ(sent[0].point.x, 50.0f);
    EXPECT_FLOAT_EQ(sent[0].point.z, 60.0f);
    EXPECT_EQ(replayed, 1);
    EXPECT_EQ(speech, std::vector<std::int32_t>{1});
    EXPECT_EQ(controller.mode, ORDER_MODE_NONE);
    EXPECT_EQ(controller.waypointCount, 0);
    EXPECT_EQ(controller.PendingCount(), 0);
    EXPECT_EQ(arrows.CountInUse(), 0);
    EXPECT_EQ(sets.InUseCount(), 0);
}

TEST_F(OrderController, EachMoveModeSendsItsOwnKindAndReply)
{
    struct Case
    {
        std::int32_t mode, kind, spoken;
    };
    const Case cases[] = {{ORDER_MODE_ASSAULT, 0, 1}, {ORDER_MODE_MARCH, 1, 2}, {ORDER_MODE_CAUTION, 2, 3}};
    // The same controller runs all three cases, so each click must also leave it ready for the
    // next StartMode.
    for (const Case& c : cases)
    {
        sent.clear();
        speech.clear();
        ASSERT_TRUE(controller.StartMode(c.mode, &own));
        Click(30, 40);
        ASSERT_EQ(sent.size(), 1u) << c.mode;
        EXPECT_EQ(sent[0].kind, c.kind) << c.mode;
        EXPECT_EQ(speech, std::vector<std::int32_t>{c.spoken}) << c.mode;
    }
}

// With Shift down, each click queues its order and opens a waypoint at the end of the last one.
// Three clicks therefore give three pending orders and four waypoints, the fourth still following
// the cursor.
TEST_F(OrderController, ShiftClicksChainAndAreSentOnRelease)
{
    ASSERT_TRUE(controller.StartMode(ORDER_MODE_ASSAULT, &own));
    held = {42};
    Click(20, 0);
    Click(40, 0);
    Click(60, 0);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(controller.PendingCount(), 3);
    ASSERT_EQ(controller.waypointCount, 4);
    // Waypoints are numbered from 1, so this compares 2 with 1, 3 with 2 and 4 with 3.
    for (int k = 2; k <= 4; ++k)
    {
        ASSERT_NE(controller.Waypoint(k), nullptr);
        ASSERT_NE(controller.Waypoint(k - 1), nullptr);
        EXPECT_FLOAT_EQ(controller.Waypoint(k)->start.x, controller.Waypoint(k - 1)->end.x);
    }
    held.clear();
    // Releasing Shift is enough: the next update sends the queue without a click. The open fourth
    // waypoint adds no order, and the whole chain gets one reply.
    Frame(60, 0);
    ASSERT_EQ(sent.size(), 3u);
    const int chained[3] = {0, 1, 1};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(sent[i].kind, 0);
        EXPECT_EQ(sent[i].chained, chained[i]);
        EXPECT_FLOAT_EQ(sent[i].point.x, 20.0f * (i + 1));
    }
    EXPECT_EQ(speech, std::vector<std::int32_t>{1});
    EXPECT_FALSE(controller.IsActive());
    EXPECT_EQ(arrows.CountInUse(), 0);
}

TEST_F(OrderController, DeploymentSendsEachOrderTwiceAndDeployMovesOnceInsideTerritory)
{
    phase = 3;
    ASSERT_TRUE(controller.StartMode(ORDER_MODE_DEPLOY, &own));
    // Key 54 works as Shift just as 42 does.
    held = {54};
    Click(150, 0);  // outside own territory: nothing, the mode stays
    EXPECT_EQ(controller.PendingCount(), 0);
    EXPECT_EQ(controller.mode, ORDER_MODE_DEPLOY);
    Click(30, 0);
    // The queued deploy move survives the change of mode, so one chain can mix a deploy move with
    // marches.
    controller.ChangeMode(ORDER_MODE_MARCH);
    Click(70, 0);
    Click(80, 0);
    held.clear();
    Frame(80, 0);
    ASSERT_EQ(sent.size(), 5u);
    struct Want
    {
        int phase, kind, chained;
        std::int64_t turn;
        float x;
    };
    // The deploy move (phase 3), then each march as phase 4 plus its phase-3 copy.
    const Want want[5] = {
        {3, 3, 0, 500, 30}, {4, 1, 0, 1, 70}, {3, 1, 1, 500, 70}, {4, 1, 1, 1, 80}, {3, 1, 1, 500, 80}};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(sent[i].phase, want[i].phase) << i;
        EXPECT_EQ(sent[i].kind, want[i].kind) << i;
        EXPECT_EQ(sent[i].chained, want[i].chained) << i;
        EXPECT_EQ(sent[i].turn, want[i].turn) << i;
        EXPECT_FLOAT_EQ(sent[i].point.x, want[i].x) << i;
    }
    EXPECT_TRUE(speech.empty());  // the first pending order is a deploy move: no reply
}

TEST_F(OrderController, RightClickDropsQueuedOrdersAndTheFortyFirstWaypointCancels)
{
    ASSERT_TRUE(controller.StartMode(ORDER_MODE_MARCH, &own));
    held = {42};
    Click(20, 0);
    Click(40, 0);
    // The right button ends the mode and empties the queue while Shift is still down.
    Frame(40, 0, false, true);
    EXPECT_EQ(controller.PendingCount(), 0);
    EXPECT_FALSE(controller.IsActive());
    held.clear();
    // Shift is up in this frame, so an order left in the queue would be sent now.
    Frame(0, 0);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(speech.empty());

    held = {42};
    ASSERT_TRUE(controller.StartMode(ORDER_MODE_MARCH, &own));
    // The mode opens with one waypoint, so 39 clicks bring the count to 40.
    for (int i = 0; i < 39; ++i) Click(i, 5);
    EXPECT_EQ(controller.waypointCount, 40);
    EXPECT_TRUE(controller.IsActive());
    Click(50, 5);  // its order is queued, but no 41st waypoint
    EXPECT_FALSE(controller.IsActive());
    EXPECT_EQ(controller.waypointCount, 0);
    EXPECT_EQ(sets.InUseCount(), 0);
    // Reaching the limit closes the mode but keeps the queue, unlike a right click. Shift is still
    // held, so the 40 orders wait.
    EXPECT_EQ(controller.PendingCount(), 40);
}

// The man under the cursor names the target group whatever his side; only
// basic training or no man at all makes the click a point to fire at.
TEST_F(OrderController, FireClickTargetsTheGroupOfTheNearestManOfEitherSide)
{
    struct Case
    {
        const char* name;
        std::vector<OrderPickHit> hits;
        bool training;
        OrderEventClass cls;
        int target;
        // Compared only for orders that aim at a location; the 0 in the other cases is not read.
        float x;
    };
    const Case cases[] = {
        {"nearer enemy in front of a farther one",
         {{{5, -50, 5}, &enemyFar}, {{5, 20, 5}, &enemyNear}},
         false,
         OrderEventClass::AttackGroup,
         7,
         0},
        {"a man of another own group: his group",
         {{{6, 30, 9}, &ownOther}},
         false,
         OrderEventClass::AttackGroup,
         4,
         0},
        {"a man of the ordered group: his group",
         {{{6, 30, 9}, &own}},
         false,
         OrderEventClass::AttackGroup,
         3,
         0},
        {"an own man in front of an enemy: the own man's group",
         {{{5, -50, 5}, &enemyNear}, {{6, 30, 9}, &ownOther}},
         false,
         OrderEventClass::AttackGroup,
         4,
         0},
        {"basic training: always a location",
         {{{7, 30, 9}, &enemyNear}},
         true,
         OrderEventClass::AttackLocation,
         -1,
         7},
        {"no model: the ground point", {}, false, OrderEventClass::AttackLocation, -1, 40},
    };
    for (const Case& c : cases)
    {
        sent.clear();
        modelHits = c.hits;
        training = c.training;
        ASSERT_TRUE(controller.StartMode(ORDER_MODE_FIRE, &own));
        Click(40, 9);
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(sent[0].cls, c.cls) << c.name;
        EXPECT_EQ(sent[0].target, c.target) << c.name;
        if (c.cls == OrderEventClass::AttackLocation)
        {
            EXPECT_FLOAT_EQ(sent[0].point.x, c.x) << c.name;
        }
        EXPECT_FALSE(controller.IsActive());
    }
}

// Smoke shares its event class with fire at a location and differs by kind 1. The three support
// modes share one class, with kinds 0, 1 and 2.
TEST_F(OrderController, DefendSmokeAndSupportOrdersAndTheirReplies)
{
    struct Case
    {
        int mode;
        OrderEventClass cls;
        int kind, group, spoken;
    };
    for (Case c : {Case{ORDER_MODE_DEFEND, OrderEventClass::Defend, 0, 3, 4},
                   Case{ORDER_MODE_SMOKE, OrderEventClass::AttackLocation, 1, 3, 6},
                   Case{ORDER_MODE_ARTILLERY, OrderEventClass::Support, 0, -1, 28},
                   Case{ORDER_MODE_AIR, OrderEventClass::Support, 1, -1, 30},
                   Case{ORDER_MODE_NAVAL, OrderEventClass::Support, 2, -1, 32}})
    {
        sent.clear();
        speech.clear();
        // A group of -1 in the table also means that the mode is started without a unit.
        ASSERT_TRUE(controller.StartMode(c.mode, c.group < 0 ? nullptr : &own)) << c.mode;
        Click(25, 25);
        ASSERT_EQ(sent.size(), 1u) << c.mode;
        EXPECT_EQ(sent[0].cls, c.cls);
        EXPECT_EQ(sent[0].kind, c.kind);
        EXPECT_EQ(sent[0].group, c.group);
        EXPECT_EQ(speech, std::vector<std::int32_t>{c.spoken}) << c.mode;
    }
    // A selected group that is not in action answers with its state.
    for (auto [state, reply] : {std::pair{1, 33}, {2, 35}, {3, 34}, {4, 16}, {5, 16}, {9, 15}})
    {
        // The state takes the place of the mode's own reply: an assault would answer 1, but state
        // 1 gives 33. States 4 and 5 share reply 16.
        groupState = state;
        speech.clear();
        ASSERT_TRUE(controller.StartMode(ORDER_MODE_ASSAULT, &own));
        Click(25, 25);
        EXPECT_EQ(speech, std::vector<std::int32_t>{reply}) << state;
    }
}

// A refused start must leave nothing behind: no active mode and no waypoint set taken from the
// pool. The values 0 and 11 are not modes, so they are refused even with a unit.
TEST_F(OrderController, UnitModesNeedAUnitAndSupportModesDoNot)
{
    for (int mode = ORDER_MODE_ASSAULT; mode <= ORDER_MODE_DEPLOY; ++mode)
    {
        EXPECT_FALSE(controller.StartMode(mode, nullptr)) << mode;
        EXPECT_FALSE(controller.IsActive());
        EXPECT_EQ(sets.InUseCount(), 0);
    }
    EXPECT_FALSE(controller.StartMode(11, &own));
    EXPECT_FALSE(controller.StartMode(0, &own));
    controller.Cancel();
    EXPECT_TRUE(controller.StartMode(ORDER_MODE_ARTILLERY, nullptr));
}

// The first waypoint belongs to an order already queued, so only the open one changes. The new one
// takes over its start at x = 20, which keeps the chain joined, and the unit stays the same.
TEST_F(OrderController, ChangeModeReplacesOnlyTheTopWaypoint)
{
    ASSERT_TRUE(controller.StartMode(ORDER_MODE_ASSAULT, &own));
    held = {42};
    Click(20, 0);
    EXPECT_EQ(controller.waypointCount, 2);
    controller.ChangeMode(ORDER_MODE_DEFEND);
    ASSERT_EQ(controller.waypointCount, 2);
    ASSERT_NE(controller.Waypoint(2), nullptr);
    EXPECT_EQ(controller.Waypoint(2)->shape, ORDER_SHAPE_DEFEND);
    EXPECT_FLOAT_EQ(controller.Waypoint(2)->start.x, 20.0f);
    EXPECT_EQ(controller.unit, &own);
}

// The battle ends with Shift down and an order waiting. EndBattle has to empty the queue as well
// as close the mode, or the later frame without Shift would send that order.
TEST_F(OrderController, EndingTheBattleLeavesNothingForTheNextOne)
{
    ASSERT_TRUE(controller.StartMode(ORDER_MODE_ASSAULT, &own));
    held = {42};
    Click(20, 0);
    ASSERT_EQ(controller.PendingCount(), 1);
    controller.EndBattle();
    EXPECT_FALSE(controller.IsActive());
    EXPECT_EQ(controller.unit, nullptr);
    EXPECT_EQ(controller.PendingCount(), 0);
    EXPECT_EQ(sets.InUseCount(), 0);
    EXPECT_EQ(arrows.CountInUse(), 0);
    held.clear();
    Frame(0, 0);
    EXPECT_TRUE(sent.empty());
}

// Below group level the clicks fill a route instead of queueing events. Waypoint k is stored as
// entry k - 1.
TEST_F(OrderController, SoldierLevelRouteFillsEntriesFromZero)
{
    level = ORDER_LEVEL_SOLDIER;
    ASSERT_TRUE(controller.StartMode(ORDER_MODE_CAUTION, &own));
    held = {42};
    Click(20, 0);
    // Set again before the second frame because Frame clears it. The key has to be down in the
    // click frame too, as that is the one that writes the entry.
    went = {44};  // Z went down: this entry assaults
    Frame(40, 0);
    went = {44};
    Frame(40, 0, true);
    // Releasing Shift does not end a route as it ends a group chain; the next plain click does.
    held.clear();
    Click(60, 0);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(routeCount, 3);
    EXPECT_EQ(routeKind, 2);
    std::set<int> indices;
    for (const RouteEntry& r : route)
    {
        EXPECT_GE(r.index, 0);
        EXPECT_LT(r.index, 40);
        indices.insert(r.index);
    }
    EXPECT_EQ(indices, (std::set<int>{0, 1, 2}));
    // Each Shift click wrote its own entry as it went.
    ASSERT_EQ(route.size(), 5u);
    EXPECT_EQ(route[0].index, 0);
    EXPECT_EQ(route[1].index, 1);
    // The last copy pass holds the route: entry k - 1 is waypoint k's end.
    ASSERT_GE(route.size(), 3u);
    const RouteEntry* last = &route[route.size() - 3];
    const float xs[3] = {20, 40, 60};
    // The first entry keeps caution, kind 2. Z turned the second into an assault, kind 0, and the
    // third keeps that choice.
    const int kinds[3] = {2, 0, 0};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(last[i].index, i);
        EXPECT_FLOAT_EQ(last[i].point.x, xs[i]);
        EXPECT_EQ(last[i].kind, kinds[i]) << i;
    }
    EXPECT_FALSE(controller.IsActive());
}

TEST_F(OrderController, SoldierLevelRouteStopsAtFortyWaypoints)
{
    level = ORDER_LEVEL_SOLDIER;
    ASSERT_TRUE(controller.StartMode(ORDER_MODE_MARCH, &own));
    held = {42};
    // At the limit a route just stops growing, where a group chain would cancel its mode. The
    // plain click below then starts it with 40 entries.
    for (int i = 0; i < 45; ++i) Click(i, 5);
    EXPECT_EQ(controller.waypointCount, 40);
    held.clear();
    Click(60, 5);
    EXPECT_EQ(routeCount, 40);
    for (const RouteEntry& r : route)
    {
        EXPECT_GE(r.index, 0);
        EXPECT_LT(r.index, 40);
    }
    EXPECT_FALSE(controller.IsActive());
    EXPECT_EQ(sets.InUseCount(), 0);
}

// Fire goes straight to the soldier through fireAt and ends the mode. A support click at this
// level sends nothing and leaves the mode open.
TEST_F(OrderController, SoldierLevelFireActsAtOnceAndSupportModesWaitForCancel)
{
    level = ORDER_LEVEL_TEAM;
    ASSERT_TRUE(controller.StartMode(ORDER_MODE_FIRE, &own));
    Click(33, 44);
    ASSERT_EQ(firedAt.size(), 1u);
    EXPECT_FLOAT_EQ(firedAt[0].x, 33.0f);
    EXPECT_FALSE(controller.IsActive());
    ASSERT_TRUE(controller.StartMode(ORDER_MODE_AIR, nullptr));
    Click(10, 10);
    EXPECT_TRUE(controller.IsActive());
    EXPECT_TRUE(sent.empty());
}

// At soldier and team level the waypoint follows the mouse, but the order distance
// is a group-level display: it is never shown there.
TEST_F(OrderController, SoldierAndTeamLevelsShowNoOrderDistance)
{
    for (std::int32_t lv : {ORDER_LEVEL_SOLDIER, ORDER_LEVEL_TEAM})
        for (std::int32_t m : {ORDER_MODE_ASSAULT, ORDER_MODE_FIRE, ORDER_MODE_DEFEND, ORDER_MODE_DEPLOY})
        {
            SCOPED_TRACE(testing::Message() << "level " << lv << " mode " << m);
            level = lv;
            ASSERT_TRUE(controller.StartMode(m, &own));
            Frame(50, 60);
            ASSERT_NE(controller.Waypoint(1), nullptr);
            EXPECT_FLOAT_EQ(controller.Waypoint(1)->end.x, 50.0f);
            EXPECT_FLOAT_EQ(controller.Waypoint(1)->end.z, 60.0f);
            EXPECT_EQ(controller.orderDistanceShown, 0);
            // Ends the mode so that the next combination starts from an idle controller.
            controller.Cancel();
        }
}
}  // namespace
