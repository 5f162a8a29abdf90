#pragma once
// The battlefield order controller: an order mode chosen by a key, the
// orders menu or a support button, plus the mouse, becomes orders for one
// unit. While a mode is placed the mouse ray is cast onto the land every frame
// and each waypoint shows as an order graphic set; a left click commits, a
// right click cancels.
//
// At group level a click becomes an order event that waits in the pending
// queue; the queue is sent on the first pass without Shift held (so a plain
// click sends in its own frame), through the turn engine, never straight into
// the battle. At soldier and team level a click acts on the unit at once.
//
// Everything the controller reads or calls around it comes through
// OrderControllerLinks, so a battle, a test or nothing at all can stand
// behind it; an empty link reads as "no" / 0 / does nothing. The controller
// holds the unit as a raw pointer: whoever ends the battle must call
// EndBattle first. Main thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "Net/event.h"
#include "battle_ui/battle_pick.h"
#include "platform/kit/types.h"
#include "util/object.h"

class OrderGraphicsManager;
struct OrderGraphicSet;
class soldier;

enum OrderMode : std::int32_t
{
    ORDER_MODE_NONE = 0,
    ORDER_MODE_ASSAULT,
    ORDER_MODE_MARCH,
    ORDER_MODE_CAUTION,
    ORDER_MODE_FIRE,
    ORDER_MODE_DEFEND,
    ORDER_MODE_SMOKE,
    ORDER_MODE_DEPLOY,
    ORDER_MODE_ARTILLERY,
    ORDER_MODE_AIR,
    ORDER_MODE_NAVAL
};

enum OrderLevel : std::int32_t
{
    ORDER_LEVEL_SOLDIER = 0,
    ORDER_LEVEL_TEAM = 1,
    ORDER_LEVEL_GROUP = 2
};

// The order event classes as the controller sees them. The builders return a
// new event (no references yet) or null; the event's own constructor sets its
// phase and turn.
enum class OrderEventClass
{
    Other,
    Move,
    Defend,
    AttackGroup,
    AttackLocation,
    Support
};
struct OrderEventBuilder
{
    std::function<HB_Net::Event*(std::int32_t player, std::int32_t group, std::int32_t kind,
                                 const kit::V3&point)>
        move, attackLocation, defend;
    std::function<HB_Net::Event*(std::int32_t player, std::int32_t group, std::int32_t kind,
                                 std::int32_t target)>
        attackGroup;
    std::function<HB_Net::Event*(std::int32_t player, std::int32_t kind, const kit::V3& point)> support;
    // A new event of the same class carrying every field.
    std::function<HB_Net::Event*(const HB_Net::Event&)> copy;
    std::function<void(HB_Net::Event&, std::int32_t chained)> setChained;
    // Class and kind (0 for classes without one).
    std::function<OrderEventClass(const HB_Net::Event&, std::int32_t& kind)> describe;
};

struct OrderControllerLinks
{
    // Input of this frame.
    std::function<void(std::int32_t& x, std::int32_t& y)> mousePosition;
    std::function<bool(int button)> buttonWentDown;  // 0 left, 1 right
    std::function<bool(int code)> keyHeld;           // DirectInput codes
    std::function<bool(int code)> keyWentDown;
    // The battle camera's ray through a pixel, near to far clip.
    std::function<bool(std::int32_t x, std::int32_t y, kit::V3& start, kit::V3& end)> pixelRay;
    // Every hit of the segment with the type mask (1 land, 8 models), in list order.
    std::function<void(const kit::V3& start, const kit::V3& end, int mask, std::vector<OrderPickHit>& hits)>
        findAgainstLine;

    // The battle.
    std::function<std::int32_t()> orderLevel;
    std::function<std::int32_t()> phase;
    std::function<std::int64_t()> frameEnd;
    std::function<std::int32_t()> localPlayer;
    std::function<std::int32_t(std::int32_t player)> playerSide;
    std::function<bool()> basicTraining;
    std::function<bool(const kit::V3& point)> inOwnTerritory;
    std::function<bool()> onBattleScreen;
    // The position of the unit's current model.
    std::function<kit::V3(const soldier& unit)> modelPosition;
    // The 0-5 state of a group.
    std::function<std::int32_t(std::int32_t group)> groupState;
    // The input controller's selected soldier.
    std::function<const soldier*()> selectedSoldier;

    // Out.
    OrderEventBuilder events;
    std::function<void(HB_Net::Event& event)> enqueue;    // the turn engine's queue
    std::function<void(HB_Net::Event& event)> addReplay;  // the replay list
    std::function<void(std::int32_t spokenEvent, std::int32_t side)> playSpeech;
    std::function<void(const soldier& unit)> releaseCameraFocus;

    // Soldier and team level (level is 0 or 1).
    std::function<void(soldier& unit, int level, const kit::V3& point)> fireAt;
    std::function<void(soldier& unit, int level, const kit::V3& point)> deployAt;
    // Route entry index 0-39 of the soldier, its team and its group.
    std::function<void(soldier& unit, int level, int index, const kit::V3& point, int kind)> setRouteEntry;
    // Starts the route of `count` entries with the move kind of the mode.
    std::function<void(soldier& unit, int level, int count, int moveKind)> startRoute;
};

class OrderControllerClass
{
public:
    static constexpr int kMaxWaypoints = 40;

    explicit OrderControllerClass(OrderGraphicsManager& graphics);
    // Discards the pending orders and gives the waypoint sets back.
    ~OrderControllerClass();
    OrderControllerClass(const OrderControllerClass&) = delete;
    OrderControllerClass& operator=(const OrderControllerClass&) = delete;

    void SetLinks(OrderControllerLinks links) { links_ = std::move(links); }
    OrderControllerLinks& Links() { return links_; }

    bool IsActive() const { return mode != ORDER_MODE_NONE; }
    // Modes 1-7 need a unit: without one (given or kept) nothing starts and the result is false.
    bool StartMode(std::int32_t newMode, soldier* newUnit);
    void ChangeMode(std::int32_t newMode);
    void Cancel();
    // True when a click was consumed.
    bool Update(float dt);
    // The Shift release: acknowledges, cancels and sends the pending orders.
    // Update runs it; the battle screen runs it every pass too, so a release
    // over the panels is not lost.
    void CheckShift();
    // Leaves every trace of a battle: mode, unit, waypoints and pending orders.
    void EndBattle();

    bool Commit();
    bool IssueMove();
    bool IssueAttackLocation();
    bool IssueAttackGroup(std::int32_t targetGroup);
    bool IssueDefend();
    bool IssueSupport();
    void QueueOrder(HB_Net::Event* event);
    void FlushOrders();
    void DiscardOrders();
    bool PlayAcknowledgement();
    bool BeginWaypoint(std::int32_t newMode);
    bool PickGround(kit::V3& out);
    soldier* PickSoldier(kit::V3& out);
    // The hit of the mouse ray nearest its start among those of the mask; false without one.
    bool NearestHit(int mask, OrderPickHit& out) const;
    bool AddWaypointOrMove();
    bool UpdateMoveDirect(float dt);
    // A soldier-level order at one clicked ground point (fire or deploy): right click cancels.
    using PointLink = std::function<void(soldier& unit, int level, const kit::V3& point)>;
    bool UpdatePointOrder(float dt, const PointLink& act);
    bool UpdateFireDirect(float dt);
    bool UpdateDefendDirect(float dt);
    bool UpdateSmokeDirect(float dt);
    bool UpdateDeployDirect(float dt);

    // The spoken reply of an event class and kind (-1: none).
    static std::int32_t SpokenEventFor(OrderEventClass kind, std::int32_t orderKind);
    // The reply of a group answering in the group state.
    static std::int32_t GroupStateReply(std::int32_t state);

    std::int32_t PendingCount() const { return static_cast<std::int32_t>(pendingOrders.size()); }
    OrderGraphicSet* Waypoint(int k) const { return k >= 1 && k <= waypointCount ? waypoints[k] : nullptr; }

    std::int32_t mode = ORDER_MODE_NONE;
    soldier* unit = nullptr;
    std::int32_t mouseX = 0, mouseY = 0;
    std::uint8_t leftClicked = 0, rightClicked = 0;
    kit::V3 rayStart{}, rayEnd{};
    kit::V3 pickPoint{};
    OrderGraphicSet* waypoints[kMaxWaypoints + 1] = {};
    std::int32_t waypointCount = 0;
    std::deque<HB_Util::RefPtr<HB_Net::Event>> pendingOrders;
    std::uint8_t shiftHeld = 0;
    // Shown by the battle screen as "<distance> METERS".
    std::uint8_t orderDistanceShown = 0;
    float orderDistance = 0.0f;

private:
    std::int32_t Level() const;
    std::int32_t Phase() const;
    bool ShiftDown() const;
    bool Key(int code) const;
    bool KeyWent(int code) const;
    void FollowMouse(float dt, bool showDistance);
    void SetFirstStart();
    bool FinishIssue(HB_Net::Event* event, bool isDeployMove);
    std::int32_t GroupOfUnit() const;
    void EndMode();

    OrderGraphicsManager& graphics_;
    OrderControllerLinks links_;
    std::int32_t routeKinds_[kMaxWaypoints + 1] = {};
};
