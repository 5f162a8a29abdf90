#pragma once
// The order messages: every order a player gives to a group, and every call
// for support fire, travels as one of these events and runs on both machines
// at the same turn, where Execute hands it to execute_group_order.
//
// Wire form after the event header (little-endian): group i32, chained u8,
// then the kind's own fields:
//   OrderMove            mode i32, x y z f32      (21 bytes after the header)
//   OrderAttackGroup     fire mode i32, target i32 (13)
//   OrderAttackLocation  fire mode i32, x y z f32 (21)
//   OrderDefend          facing x y z f32          (17)
//   OrderSupport         kind i32, x y z f32       (21; group always -1)
// Reading refuses only a chained byte other than 0 or 1 and a support order
// whose group is not -1; the values' ranges and the sender are checked where
// the order is taken (IsClientOrderAcceptable, execute_group_order).
//
// "Order" itself is known by name but has no factory: a stream naming it fails.

#include <cstdint>

#include "Net/event.h"

namespace HB_Net
{

// Move modes, fire modes and support kinds as they travel.
enum MoveMode : std::int32_t
{
    MOVE_ASSAULT = 0,
    MOVE_MARCH = 1,
    MOVE_CAUTIOUS = 2,
    MOVE_DEPLOY = 3,
};
enum FireMode : std::int32_t
{
    FIRE_SHOOT = 0,
    FIRE_SMOKE = 1,
};
enum SupportKind : std::int32_t
{
    SUPPORT_ARTILLERY = 0,
    SUPPORT_AIR = 1,
    SUPPORT_NAVAL = 2,
};

class Order : public Event
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;

    Order() = default;
    Order(std::int32_t eventPhase, std::int64_t eventTurn, std::int32_t eventPlayer, std::int32_t groupSlot,
          bool isChained)
        : Event(eventPhase, eventTurn, eventPlayer), group(groupSlot), chained(isChained ? 1 : 0)
    {
    }
    Order(const Order& other) : Event(other), group(other.group), chained(other.chained) {}
    ~Order() override = 0;

    const HB_Util::ClassDescriptor* GetClass() const override { return &ClassInfo; }
    HB_STREAMED_OBJECT
    int GetMemorySize() const override { return Event::GetMemorySize() + 8; }

    template <class Archive>
    void Serialize(Archive& ar)
    {
        Event::Serialize(ar);
        ar.Value(group);
        ar.Value(chained);
        ar.Check(chained <= 1);
    }
    // Hands the order to execute_group_order; its result is not used.
    void Execute() override;

    // The receiving group's slot; -1 in a support order.
    std::int32_t group = -1;
    // 0 replaces the group's orders, 1 appends.
    std::uint8_t chained = 0;

protected:
    // The turn-stamp rule: the engine's frame end when `orderPhase` is its
    // current phase, else 0 (also without a turn engine).
    static std::int64_t StampTurn(std::int32_t orderPhase);
};

// Every order kind's class, stream form, state-hash feed and memory size,
// from the kind's own field list (Order's fields first).
template <class Kind>
class OrderOf : public EventOf<Kind, Order>
{
public:
    using EventOf<Kind, Order>::EventOf;
};

class OrderMove : public OrderOf<OrderMove>
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;

    OrderMove() = default;
    // Phase 3 for a deploy move, else 4.
    OrderMove(std::int32_t player, std::int32_t groupSlot, std::int32_t moveMode, bool isChained, float x,
              float y, float z);

    template <class Archive>
    void Serialize(Archive& ar)
    {
        Order::Serialize(ar);
        ar.Value(mode);
        ar.Values(point);
    }

    std::int32_t mode = -1;
    float point[3] = {0.0f, 0.0f, 0.0f};
};

class OrderAttackGroup : public OrderOf<OrderAttackGroup>
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;

    OrderAttackGroup() = default;
    OrderAttackGroup(std::int32_t player, std::int32_t groupSlot, std::int32_t fireMode, bool isChained,
                     std::int32_t targetGroup);

    template <class Archive>
    void Serialize(Archive& ar)
    {
        Order::Serialize(ar);
        ar.Value(mode);
        ar.Value(target);
    }

    std::int32_t mode = -1;
    std::int32_t target = -1;
};

class OrderAttackLocation : public OrderOf<OrderAttackLocation>
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;

    OrderAttackLocation() = default;
    OrderAttackLocation(std::int32_t player, std::int32_t groupSlot, std::int32_t fireMode, bool isChained,
                        float x, float y, float z);

    template <class Archive>
    void Serialize(Archive& ar)
    {
        Order::Serialize(ar);
        ar.Value(mode);
        ar.Values(point);
    }

    std::int32_t mode = -1;
    float point[3] = {0.0f, 0.0f, 0.0f};
};

class OrderDefend : public OrderOf<OrderDefend>
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;

    OrderDefend() = default;
    OrderDefend(std::int32_t player, std::int32_t groupSlot, bool isChained, float x, float y, float z);

    template <class Archive>
    void Serialize(Archive& ar)
    {
        Order::Serialize(ar);
        ar.Values(facing);
    }

    float facing[3] = {0.0f, 0.0f, 0.0f};
};

class OrderSupport : public OrderOf<OrderSupport>
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;

    OrderSupport() = default;
    // Group -1, phase 4.
    OrderSupport(std::int32_t player, std::int32_t supportKind, bool isChained, float x, float y, float z);

    template <class Archive>
    void Serialize(Archive& ar)
    {
        Order::Serialize(ar);
        ar.Value(kind);
        ar.Values(point);
        ar.Check(group == -1);
    }

    std::int32_t kind = -1;
    float point[3] = {0.0f, 0.0f, 0.0f};
};

// The order's class when the event is one of the five, else null.
const Order* AsOrder(const Event& event);
Order* AsOrder(Event& event);

// Whether an order may reach the battle at all: its class is one of the
// five, a battle is running, a named group exists, modes and kinds are in
// their sets, a target group exists and is of another side, and every point
// is finite and on the battlefield. Execute drops any order that fails, on
// both machines alike, so a malformed order never touches the battle. It also
// drops, with a debug line, an order that is not its player's: a player index
// outside the roster, a group of another side than that player's, or a deploy
// move outside that side's territory, whether the order was given here, came
// in a host's frame or from a replay file.
bool IsOrderWellFormed(const Event& event);

// The host's check on the client's orders (player 1), installed through
// SetClientOrderCheck by InstallClientOrderCheck. Refusals give one debug line.
bool IsClientOrderAcceptable(Event& order);
void InstallClientOrderCheck();

}  // namespace HB_Net
