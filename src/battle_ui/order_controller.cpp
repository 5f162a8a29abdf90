/*
 * Turns an order mode and mouse input into orders, and keeps one graphic set for each waypoint
 * being placed. Update reads the input, refreshes the mouse ray and then branches on the level: at
 * group level Commit passes to an Issue method that builds an event and queues it, while at the
 * other levels the click goes to the unit through a link. CheckShift ends each Update and sends
 * the queue once Shift is up. Mode, unit, waypoints and pickPoint are shared by all these steps,
 * and Cancel clears the first three, so anything that needs them must run before it.
 */
#include "battle_ui/order_controller.h"

#include <cmath>

#include "battle_ui/order_graphics.h"
#include "scenario/soldier.h"

namespace
{
constexpr int kKeyLeftShift = 42, kKeyRightShift = 54;
// Z, X and C choose move kind 0, 1 or 2 for a waypoint added with Shift; A, S and D do the same
// for the click that starts the route.
constexpr int kKeyZ = 44, kKeyX = 45, kKeyC = 46;
constexpr int kKeyA = 30, kKeyS = 31, kKeyD = 32;
constexpr int kMaskLand = 1, kMaskModels = 8;

// Modes from assault to smoke are their own shape numbers. ORDER_SHAPE_NONE also serves as the
// answer for an invalid mode, and StartMode, ChangeMode and BeginWaypoint refuse on it.
std::int32_t ShapeForMode(std::int32_t mode)
{
    if (mode >= ORDER_MODE_ASSAULT && mode <= ORDER_MODE_SMOKE) return mode;
    if (mode == ORDER_MODE_DEPLOY) return ORDER_SHAPE_DEPLOY;
    if (mode >= ORDER_MODE_ARTILLERY && mode <= ORDER_MODE_NAVAL) return ORDER_SHAPE_TARGET;
    return ORDER_SHAPE_NONE;
}

float Distance(const kit::V3& a, const kit::V3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
}  // namespace

OrderControllerClass::OrderControllerClass(OrderGraphicsManager& graphics) : graphics_(graphics) {}

// Releases the sets directly instead of calling Cancel, so no link is called and the unit is not
// touched during destruction. The graphics manager must outlive the controller.
OrderControllerClass::~OrderControllerClass()
{
    DiscardOrders();
    for (int k = 1; k <= waypointCount; ++k) graphics_.Release(waypoints[k]);
}

std::int32_t OrderControllerClass::Level() const
{
    // An unset link means group level here, not 0, so clicks take the event path.
    return links_.orderLevel ? links_.orderLevel() : ORDER_LEVEL_GROUP;
}

std::int32_t OrderControllerClass::Phase() const
{
    // An unset link counts as the battle phase, so FinishIssue makes no deployment copy.
    return links_.phase ? links_.phase() : HB_Net::kPhaseBattle;
}

bool OrderControllerClass::Key(int code) const
{
    return links_.keyHeld && links_.keyHeld(code);
}

bool OrderControllerClass::KeyWent(int code) const
{
    return links_.keyWentDown && links_.keyWentDown(code);
}

bool OrderControllerClass::ShiftDown() const
{
    return Key(kKeyLeftShift) || Key(kKeyRightShift);
}

std::int32_t OrderControllerClass::GroupOfUnit() const
{
    return unit ? unit->group_slot : -1;
}

bool OrderControllerClass::StartMode(std::int32_t newMode, soldier* newUnit)
{
    // A null unit keeps the one already held, and a given unit is kept even if the start then
    // fails.
    if (newUnit) unit = newUnit;
    // Unit orders without a unit would name no group.
    if (newMode >= ORDER_MODE_ASSAULT && newMode <= ORDER_MODE_DEPLOY && !unit) return false;
    if (ShapeForMode(newMode) == ORDER_SHAPE_NONE) return false;
    mode = newMode;
    if (!BeginWaypoint(newMode)) return false;
    return true;
}

// Replaces only the newest waypoint; earlier ones keep their place and shape. The old set is
// released first, so its place is free when BeginWaypoint takes a new one.
void OrderControllerClass::ChangeMode(std::int32_t newMode)
{
    if (ShapeForMode(newMode) == ORDER_SHAPE_NONE) return;
    if (waypointCount > 0)
    {
        graphics_.Release(waypoints[waypointCount]);
        waypoints[waypointCount] = nullptr;
        --waypointCount;
    }
    mode = newMode;
    // If no new set could be had, the mode goes on only while an earlier waypoint remains.
    if (!BeginWaypoint(newMode) && waypointCount == 0) EndMode();
}

void OrderControllerClass::EndMode()
{
    mode = ORDER_MODE_NONE;
    unit = nullptr;
}

// Drops the placement but leaves the pending orders alone, which lets CheckShift call it just
// before sending them.
void OrderControllerClass::Cancel()
{
    // Must come before EndMode, which clears both the mode and the unit tested here.
    if (mode >= ORDER_MODE_ASSAULT && mode <= ORDER_MODE_CAUTION && unit && links_.releaseCameraFocus)
        links_.releaseCameraFocus(*unit);
    for (int k = 1; k <= waypointCount; ++k)
    {
        graphics_.Release(waypoints[k]);
        waypoints[k] = nullptr;
    }
    waypointCount = 0;
    EndMode();
}

void OrderControllerClass::EndBattle()
{
    Cancel();
    DiscardOrders();
    shiftHeld = 0;
    orderDistanceShown = 0;
}

bool OrderControllerClass::BeginWaypoint(std::int32_t newMode)
{
    // Waypoints count from 1 and slot 0 stays unused, so the array has 41 places for 40 waypoints.
    // Asking for one more cancels the whole placement.
    if (waypointCount >= kMaxWaypoints)
    {
        Cancel();
        return false;
    }
    const std::int32_t shape = ShapeForMode(newMode);
    if (shape == ORDER_SHAPE_NONE) return false;
    OrderGraphicSet* set = graphics_.Take(unit, shape);
    if (!set) return false;
    ++waypointCount;
    waypoints[waypointCount] = set;
    routeKinds_[waypointCount] = 0;
    // Each leg starts where the previous one ended. The first has no predecessor and gets its
    // start from SetFirstStart.
    if (waypointCount > 1) set->start = waypoints[waypointCount - 1]->end;
    graphics_.Build(set);
    return true;
}

// Called on every active pass, so the first leg stays attached to the unit while it moves.
void OrderControllerClass::SetFirstStart()
{
    if (unit && waypointCount > 0 && links_.modelPosition) waypoints[1]->start = links_.modelPosition(*unit);
}

void OrderControllerClass::FollowMouse(float dt, bool showDistance)
{
    kit::V3 p;
    // When the ray misses the land, pickPoint and the graphic keep their last values.
    if (!PickGround(p)) return;
    pickPoint = p;
    if (waypointCount <= 0) return;
    OrderGraphicSet* top = waypoints[waypointCount];
    top->end = pickPoint;
    graphics_.Update(top, dt);
    // The distance is a group-level display; soldier and team orders show none.
    if (showDistance && mode <= ORDER_MODE_DEPLOY && links_.onBattleScreen && links_.onBattleScreen())
    {
        // Straight line from the first start to the cursor, not the sum of the legs: two legs of
        // 30 and 40 at a right angle show 50.
        orderDistance = Distance(waypoints[1]->start, top->end);
        orderDistanceShown = 1;
    }
}

bool OrderControllerClass::Update(float dt)
{
    bool result = false;
    if (IsActive())
    {
        if (links_.mousePosition) links_.mousePosition(mouseX, mouseY);
        leftClicked = links_.buttonWentDown && links_.buttonWentDown(0) ? 1 : 0;
        rightClicked = links_.buttonWentDown && links_.buttonWentDown(1) ? 1 : 0;
        // Every pick in this pass uses this ray, so it must be set before the level branches.
        if (links_.pixelRay) links_.pixelRay(mouseX, mouseY, rayStart, rayEnd);
        if (Level() == ORDER_LEVEL_GROUP)
        {
            SetFirstStart();
            // Tested before the left button, so a right click wins when both go down in one frame.
            // It also drops orders already queued with Shift.
            if (rightClicked)
            {
                orderDistanceShown = 0;
                Cancel();
                if (!pendingOrders.empty()) DiscardOrders();
                result = true;
            }
            else if (leftClicked)
            {
                // Runs before FollowMouse, so a move or defend order uses the pickPoint of an
                // earlier pass.
                Commit();
                result = true;
            }
            // The click above may have ended the mode, so it is tested again.
            if (IsActive()) FollowMouse(dt, true);
        }
        else
        {
            switch (mode)
            {
                case ORDER_MODE_ASSAULT:
                case ORDER_MODE_MARCH:
                case ORDER_MODE_CAUTION:
                    result = UpdateMoveDirect(dt);
                    break;
                case ORDER_MODE_FIRE:
                    result = UpdateFireDirect(dt);
                    break;
                case ORDER_MODE_DEFEND:
                    result = UpdateDefendDirect(dt);
                    break;
                case ORDER_MODE_SMOKE:
                    result = UpdateSmokeDirect(dt);
                    break;
                case ORDER_MODE_DEPLOY:
                    result = UpdateDeployDirect(dt);
                    break;
                default:
                    break;
            }
        }
    }
    // Runs even when no mode is active, because orders can still be waiting after their placement
    // has ended. A plain click is queued by Commit and sent here in the same call.
    CheckShift();
    return result;
}

void OrderControllerClass::CheckShift()
{
    shiftHeld = ShiftDown() ? 1 : 0;
    if (shiftHeld || pendingOrders.empty()) return;
    // Reads the front of the queue, so it has to come before FlushOrders empties it.
    PlayAcknowledgement();
    orderDistanceShown = 0;
    Cancel();
    FlushOrders();
}

bool OrderControllerClass::NearestHit(int mask, OrderPickHit& out) const
{
    if (!links_.findAgainstLine) return false;
    std::vector<OrderPickHit> hits;
    links_.findAgainstLine(rayStart, rayEnd, mask, hits);
    // Nearest the eye: the land or the model in front is the one the player points at.
    float best = 1e10f;
    const OrderPickHit* found = nullptr;
    for (const OrderPickHit& h : hits)
    {
        const float d = Distance(h.point, rayStart);
        // The strict comparison keeps the first of several hits at equal distance.
        if (d < best)
        {
            best = d;
            found = &h;
        }
    }
    if (!found) return false;
    out = *found;
    return true;
}

bool OrderControllerClass::PickGround(kit::V3& out)
{
    OrderPickHit hit;
    // A miss leaves the caller's point unchanged.
    if (!NearestHit(kMaskLand, hit)) return false;
    out = hit.point;
    return true;
}

soldier* OrderControllerClass::PickSoldier(kit::V3& out)
{
    OrderPickHit hit;
    if (!NearestHit(kMaskModels, hit)) return nullptr;
    out = hit.point;
    // Can be null although the point was written, when the nearest model hit carries no unit.
    return hit.unit;
}

bool OrderControllerClass::Commit()
{
    switch (mode)
    {
        case ORDER_MODE_ASSAULT:
        case ORDER_MODE_MARCH:
        case ORDER_MODE_CAUTION:
            return IssueMove();
        case ORDER_MODE_FIRE:
        {
            // Starts as the current pickPoint, so a ray that meets no model keeps the ground
            // point. Any model hit replaces it, even one without a soldier.
            kit::V3 hit = pickPoint;
            soldier* target = PickSoldier(hit);
            pickPoint = hit;
            const bool training = links_.basicTraining && links_.basicTraining();
            // The man under the cursor names the target group whatever his side:
            // the group itself refuses to attack its own side.
            if (target && !training) return IssueAttackGroup(target->group_slot);
            return IssueAttackLocation();
        }
        case ORDER_MODE_DEFEND:
            return IssueDefend();
        case ORDER_MODE_SMOKE:
            return IssueAttackLocation();
        case ORDER_MODE_DEPLOY:
            // A refused click leaves the mode active, so the player can choose another point. An
            // unset territory link refuses every point.
            if (links_.inOwnTerritory && links_.inOwnTerritory(pickPoint)) return IssueMove();
            return false;
        case ORDER_MODE_ARTILLERY:
        case ORDER_MODE_AIR:
        case ORDER_MODE_NAVAL:
            return IssueSupport();
        default:
            return false;
    }
}

// Queues the event and, during deployment, a second one marked for the deployment phase. A march
// order given then makes two entries; a deploy move makes one.
bool OrderControllerClass::FinishIssue(HB_Net::Event* event, bool isDeployMove)
{
    if (!event) return false;
    // Takes a reference to the new event, so it stays alive until the copy has been made.
    HB_Util::RefPtr<HB_Net::Event> hold(event);
    QueueOrder(event);
    if (Phase() == HB_Net::kPhaseDeployment && !isDeployMove && links_.events.copy)
    {
        if (HB_Net::Event* copy = links_.events.copy(*event))
        {
            copy->phase = HB_Net::kPhaseDeployment;
            QueueOrder(copy);
        }
    }
    return true;
}

bool OrderControllerClass::IssueMove()
{
    if (Level() != ORDER_LEVEL_GROUP || !links_.events.move) return false;
    std::int32_t kind;
    switch (mode)
    {
        case ORDER_MODE_ASSAULT:
            kind = 0;
            break;
        case ORDER_MODE_MARCH:
            kind = 1;
            break;
        case ORDER_MODE_CAUTION:
            kind = 2;
            break;
        case ORDER_MODE_DEPLOY:
            kind = 3;
            break;
        default:
            return false;
    }
    const std::int32_t player = links_.localPlayer ? links_.localPlayer() : 0;
    // If no event was made, the mode and waypoints stay as they are and the player can click
    // again.
    if (!FinishIssue(links_.events.move(player, GroupOfUnit(), kind, pickPoint), kind == 3)) return false;
    shiftHeld = ShiftDown() ? 1 : 0;
    // With Shift held the same mode goes on with a new leg. On the fortieth waypoint BeginWaypoint
    // cancels instead, but the orders already queued are still sent when Shift is released.
    if (shiftHeld)
        BeginWaypoint(mode);
    else
    {
        orderDistanceShown = 0;
        Cancel();
    }
    return true;
}

bool OrderControllerClass::IssueAttackLocation()
{
    if (Level() != ORDER_LEVEL_GROUP || !links_.events.attackLocation) return false;
    if (mode != ORDER_MODE_FIRE && mode != ORDER_MODE_SMOKE) return false;
    const std::int32_t player = links_.localPlayer ? links_.localPlayer() : 0;
    if (!FinishIssue(
            links_.events.attackLocation(player, GroupOfUnit(), mode == ORDER_MODE_SMOKE ? 1 : 0, pickPoint),
            false))
        return false;
    // Attack orders do not chain: the placement ends even with Shift held. The event still waits
    // in the queue, because CheckShift reads the keys again.
    shiftHeld = 0;
    orderDistanceShown = 0;
    Cancel();
    return true;
}

bool OrderControllerClass::IssueAttackGroup(std::int32_t targetGroup)
{
    if (Level() != ORDER_LEVEL_GROUP || !links_.events.attackGroup) return false;
    if (mode != ORDER_MODE_FIRE && mode != ORDER_MODE_SMOKE) return false;
    const std::int32_t player = links_.localPlayer ? links_.localPlayer() : 0;
    if (!FinishIssue(
            links_.events.attackGroup(player, GroupOfUnit(), mode == ORDER_MODE_SMOKE ? 1 : 0, targetGroup),
            false))
        return false;
    shiftHeld = 0;
    orderDistanceShown = 0;
    Cancel();
    return true;
}

bool OrderControllerClass::IssueDefend()
{
    if (Level() != ORDER_LEVEL_GROUP || !links_.events.defend || mode != ORDER_MODE_DEFEND) return false;
    const std::int32_t player = links_.localPlayer ? links_.localPlayer() : 0;
    if (!FinishIssue(links_.events.defend(player, GroupOfUnit(), 0, pickPoint), false)) return false;
    shiftHeld = 0;
    orderDistanceShown = 0;
    Cancel();
    return true;
}

bool OrderControllerClass::IssueSupport()
{
    if (Level() != ORDER_LEVEL_GROUP || !links_.events.support) return false;
    if (mode < ORDER_MODE_ARTILLERY || mode > ORDER_MODE_NAVAL) return false;
    const std::int32_t player = links_.localPlayer ? links_.localPlayer() : 0;
    // Artillery, air and naval become kinds 0, 1 and 2. No group is passed, which is why StartMode
    // accepts these modes without a unit.
    if (!FinishIssue(links_.events.support(player, mode - ORDER_MODE_ARTILLERY, pickPoint), false))
        return false;
    shiftHeld = 0;
    orderDistanceShown = 0;
    Cancel();
    return true;
}

void OrderControllerClass::QueueOrder(HB_Net::Event* event)
{
    if (event) pendingOrders.emplace_back(event);
}

// Sends the queue in the order it was filled. The first event of each phase is marked unchained
// and later ones chained, counted apart for each phase: phases 4, 3, 4, 3 are marked 0, 0, 1, 1.
void OrderControllerClass::FlushOrders()
{
    bool firstOfPhase[2] = {true, true};  // phases 3 and 4
    const std::int32_t current = Phase();
    const std::int64_t frameEnd = links_.frameEnd ? links_.frameEnd() : 0;
    while (!pendingOrders.empty())
    {
        // Moved out before the pop, so the event stays alive through the calls below. This
        // reference ends with the loop pass, so a receiver that keeps the event needs its own.
        HB_Util::RefPtr<HB_Net::Event> event = std::move(pendingOrders.front());
        pendingOrders.pop_front();
        // An event for the running phase gets the end of the current frame; one for another phase
        // gets turn 1.
        event->turn = event->phase == current ? frameEnd : 1;
        if (event->phase == HB_Net::kPhaseDeployment || event->phase == HB_Net::kPhaseBattle)
        {
            bool& first = firstOfPhase[event->phase - HB_Net::kPhaseDeployment];
            if (links_.events.setChained) links_.events.setChained(*event, first ? 0 : 1);
            first = false;
        }
        if (links_.enqueue) links_.enqueue(*event);
        if (links_.addReplay) links_.addReplay(*event);
    }
}

void OrderControllerClass::DiscardOrders()
{
    pendingOrders.clear();
}

std::int32_t OrderControllerClass::SpokenEventFor(OrderEventClass kind, std::int32_t orderKind)
{
    switch (kind)
    {
        case OrderEventClass::Move:
            if (orderKind == 1) return 2;
            if (orderKind == 2) return 3;
            // Deploy moves have no spoken reply, and PlayAcknowledgement stops on the negative
            // value.
            if (orderKind == 3) return -1;
            return 1;
        case OrderEventClass::Defend:
            return 4;
        case OrderEventClass::AttackGroup:
        case OrderEventClass::AttackLocation:
            return orderKind == 1 ? 6 : 5;
        case OrderEventClass::Support:
            if (orderKind == 1) return 30;
            if (orderKind == 2) return 32;
            return 28;
        default:
            return 1;
    }
}

std::int32_t OrderControllerClass::GroupStateReply(std::int32_t state)
{
    switch (state)
    {
        case 1:
            return 33;
        case 2:
            return 35;
        case 3:
            return 34;
        case 4:
        case 5:
            return 16;
        // State 0 would also end here, but PlayAcknowledgement filters it out and keeps the reply
        // of the order itself.
        default:
            return 15;
    }
}

// Only the first pending order is answered, however many are sent together. The result is true
// whenever the queue held something, even if nothing was spoken.
bool OrderControllerClass::PlayAcknowledgement()
{
    if (pendingOrders.empty()) return false;
    const HB_Net::Event& first = *pendingOrders.front();
    std::int32_t kind = 0;
    const OrderEventClass cls =
        links_.events.describe ? links_.events.describe(first, kind) : OrderEventClass::Other;
    std::int32_t spoken = SpokenEventFor(cls, kind);
    if (spoken < 0) return true;
    // In battle the state of the selected soldier's group can replace the reply. A march order
    // normally gives 2, but with state 3 the answer becomes 34.
    if (Phase() == HB_Net::kPhaseBattle && links_.selectedSoldier && links_.groupState)
        if (const soldier* selected = links_.selectedSoldier())
        {
            const std::int32_t state = links_.groupState(selected->group_slot);
            if (state != 0) spoken = GroupStateReply(state);
        }
    const std::int32_t side = links_.playerSide ? links_.playerSide(first.playerIndex) : 0;
    if (links_.playSpeech) links_.playSpeech(spoken, side);
    return true;
}

// --- soldier and team level ---

bool OrderControllerClass::UpdateMoveDirect(float dt)
{
    SetFirstStart();
    if (rightClicked)
    {
        orderDistanceShown = 0;
        Cancel();
        return false;
    }
    // The click picks the ground itself, so it uses this frame's ray and needs no FollowMouse
    // first.
    if (leftClicked) return AddWaypointOrMove();
    FollowMouse(dt, false);
    return false;
}

bool OrderControllerClass::UpdatePointOrder(float dt, const PointLink& act)
{
    SetFirstStart();
    if (rightClicked)
    {
        orderDistanceShown = 0;
        Cancel();
        return false;
    }
    if (leftClicked)
    {
        // A click that misses the land does nothing and leaves the mode active.
        if (PickGround(pickPoint))
        {
            // Must come before Cancel, which clears the unit.
            if (unit && act) act(*unit, Level(), pickPoint);
            orderDistanceShown = 0;
            Cancel();
        }
        return false;
    }
    FollowMouse(dt, false);
    return false;
}

bool OrderControllerClass::UpdateFireDirect(float dt)
{
    return UpdatePointOrder(dt, links_.fireAt);
}

bool OrderControllerClass::UpdateDeployDirect(float dt)
{
    return UpdatePointOrder(dt, links_.deployAt);
}

bool OrderControllerClass::UpdateDefendDirect(float dt)
{
    SetFirstStart();
    if (rightClicked) orderDistanceShown = 0;
    if (rightClicked || leftClicked)
    {
        Cancel();
        return false;
    }
    FollowMouse(dt, false);
    return false;
}

bool OrderControllerClass::UpdateSmokeDirect(float dt)
{
    return UpdateDefendDirect(dt);
}

bool OrderControllerClass::AddWaypointOrMove()
{
    kit::V3 p;
    if (!PickGround(p) || waypointCount <= 0 || !unit) return false;
    pickPoint = p;
    const int n = waypointCount;
    const int level = Level();
    waypoints[n]->end = pickPoint;
    // A new waypoint inherits the kind of the one before it; the first takes the mode's own, so
    // march (2) gives kind 1.
    std::int32_t kind = n > 1 ? routeKinds_[n - 1] : mode - 1;
    if (ShiftDown())
    {
        if (n >= kMaxWaypoints) return false;
        // These must go down in the same frame as the click, while A, S and D below only need to
        // be held. In both groups the last matching key wins.
        if (KeyWent(kKeyZ)) kind = 0;
        if (KeyWent(kKeyX)) kind = 1;
        if (KeyWent(kKeyC)) kind = 2;
        routeKinds_[n] = kind;
        // Waypoint k is route entry k - 1: the routes hold 40 entries.
        if (links_.setRouteEntry) links_.setRouteEntry(*unit, level, n - 1, pickPoint, kind);
        // The mode doubles as the shape here, which holds for the move modes that reach this
        // point.
        OrderGraphicSet* next = graphics_.Take(unit, mode);
        // The route entry is already written, but the count has not grown, so the next click
        // writes the same entry again.
        if (!next) return false;
        next->start = pickPoint;
        graphics_.Build(next);
        ++waypointCount;
        waypoints[waypointCount] = next;
        return false;
    }
    if (Key(kKeyA)) kind = 0;
    if (Key(kKeyS)) kind = 1;
    if (Key(kKeyD)) kind = 2;
    routeKinds_[n] = kind;
    // Writes the whole route again, including entries stored by earlier Shift clicks. Three
    // waypoints fill entries 0, 1 and 2 and start a route with count 3.
    for (int k = 1; k <= n; ++k)
        if (links_.setRouteEntry)
            links_.setRouteEntry(*unit, level, k - 1, waypoints[k]->end, routeKinds_[k]);
    // The start kind comes from the mode, not from the keys, which only affect single entries. It
    // must run before Cancel clears the mode and the unit.
    if (links_.startRoute) links_.startRoute(*unit, level, n, mode - 1);
    orderDistanceShown = 0;
    Cancel();
    return false;
}
