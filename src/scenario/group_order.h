#pragma once
// One order of a group, team or soldier, and the queue of up to 20 orders
// with the immediate order, the order-cycle flags and the morale record.
//
// No operation reports more than false: a full queue refuses an appended
// order, a kind that does not fit refuses the set-up, and queries outside the
// queue answer with order 0 or kind 3 (defend).

#include <cstdint>

#include "scenario/world_point.h"
#include "util/stopwatch.h"

class full_group;

enum group_order_kind : std::int32_t
{
    ORDER_ASSAULT = 0,
    ORDER_MARCH = 1,
    ORDER_CAUTION = 2,
    ORDER_DEFEND = 3,
    ORDER_SMOKE = 4,
    ORDER_FIRE_GROUP = 5,
    ORDER_FIRE_LOCATION = 6,
};

class AIGroupOrder
{
public:
    AIGroupOrder() { clear(); }
    virtual ~AIGroupOrder() { clear(); }
    AIGroupOrder(const AIGroupOrder&) = default;
    AIGroupOrder& operator=(const AIGroupOrder&) = default;

    // Each empties the order first; the result is `valid`.
    bool set_move(std::int32_t kind, std::int32_t value, const world_point& point);           // kinds 0-2
    bool set_fire_location(std::int32_t kind, std::int32_t value, const world_point& point);  // kinds 4, 6
    bool set_fire_group(std::int32_t kind, std::int32_t value, std::int32_t group);           // kinds 4, 5
    bool set_defend(std::int32_t kind, std::int32_t value, std::int32_t facing, std::int32_t range,
                    std::int32_t arc);  // kind 3
    void clear();
    bool is_move() const { return valid && kind >= ORDER_ASSAULT && kind <= ORDER_CAUTION; }

    bool valid = false;
    std::int32_t kind = -1;
    std::int32_t value = -1;  // the turn that created the order
    std::int32_t reserved[2] = {-1, -1};
    world_point point_a{-1.0f, -1.0f, -1.0f};
    world_point point_b{-1.0f, -1.0f, -1.0f};
    std::int32_t facing = -1;  // whole degrees, 0 along -z
    std::int32_t range = -1;
    std::int32_t arc = -1;
    std::int32_t target_group = -1;

    template <class Self, class Visit>
    static void visit_state(Self& s, Visit&& visit)
    {
        visit(s.valid);
        visit(s.kind);
        visit(s.value);
        visit(s.reserved);
        visit(s.point_a);
        visit(s.point_b);
        visit(s.facing);
        visit(s.range);
        visit(s.arc);
        visit(s.target_group);
    }
};
// Its size changes with its fields: a new one is visited in visit_state or named there as not state.
static_assert(sizeof(AIGroupOrder) == 72);

struct morale_record
{
    std::int32_t state = 0;  // group morale state 0-5, or a soldier's morale level 0-6
    std::int32_t previous_state = -1;
    IntervalTimer timer;
    std::int32_t target_group = -1;

    template <class Self, class Visit>
    static void visit_state(Self& s, Visit&& visit)
    {
        visit(s.state);
        visit(s.previous_state);
        visit(s.timer);
        visit(s.target_group);
    }
};
// Its size changes with its fields: a new one is visited in visit_state or named there as not state.
static_assert(sizeof(morale_record) == 20);

class AIGroupOrderList
{
public:
    static constexpr int kMaxOrders = 20;

    AIGroupOrderList();
    virtual ~AIGroupOrderList() = default;
    // Owners never copy their list: a copied owner starts with a new empty one.
    AIGroupOrderList(const AIGroupOrderList&) = delete;
    AIGroupOrderList& operator=(const AIGroupOrderList&) = delete;

    // Replace (append false) empties the queue first; append to a full queue
    // fails with nothing changed. `current` becomes 0 in every other case,
    // whether the order was stored or not.
    bool add_move(bool append, std::int32_t kind, std::int32_t value, const world_point& point);
    bool add_fire_location(bool append, std::int32_t kind, std::int32_t value, const world_point& point);
    bool add_fire_group(bool append, std::int32_t kind, std::int32_t value, std::int32_t group);
    bool add_defend(bool append, std::int32_t kind, std::int32_t value, std::int32_t facing,
                    std::int32_t range, std::int32_t arc);

    // Orders, immediate order and flags back to new; the morale record stays.
    void reset();
    void clear_queue();

    AIGroupOrder order_at(int index) const;
    AIGroupOrder get_current() const { return order_at(current); }
    AIGroupOrder get_immediate() const { return immediate; }
    bool is_valid(int index) const;
    bool is_move(int index) const;
    std::int32_t kind_at(int index) const;
    std::int32_t immediate_kind() const;
    // True when the last queued order is a valid move.
    bool last_is_move() const { return is_move(count - 1); }

    bool morale_transition_allowed(std::int32_t new_state) const;
    static bool morale_transition_allowed(std::int32_t from, std::int32_t to);
    bool morale_target_valid() const;
    // The group in the morale record's target slot, or null.
    full_group* morale_target() const;

    AIGroupOrder orders[kMaxOrders];
    std::int32_t count = 0;
    std::int32_t current = -1;
    bool state_changed = false;
    bool queue_mode = true;
    AIGroupOrder immediate;
    bool done = false;
    bool repeat = false;
    morale_record morale;

    template <class Self, class Visit>
    static void visit_state(Self& s, Visit&& visit)
    {
        visit(s.count);
        visit(s.orders);
        visit(s.current);
        visit(s.state_changed);
        visit(s.queue_mode);
        visit(s.immediate);
        visit(s.done);
        visit(s.repeat);
        visit(s.morale);
    }

private:
    // Steps 1, 2 and 4 around one set-up call.
    template <class SetUp>
    bool add(bool append, SetUp setUp);
};
// Its size changes with its fields: a new one is visited in visit_state or named there as not state.
static_assert(sizeof(AIGroupOrderList) == 1560);
