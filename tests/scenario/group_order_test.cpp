/*
 * These tests pin down the rules of a single order and of the queue that holds up to 20 of them.
 * The order test runs each setter over a range of kinds and checks what a refusal leaves behind.
 * The queue tests follow count and current through replaces, appends and a reset, then the
 * fallbacks for indexes outside the queue. The last one compares morale changes with a full table.
 * Each test builds its own objects, so they can run in any order.
 */
#include "scenario/group_order.h"

#include <gtest/gtest.h>

namespace
{
const world_point kP{10.0f, 0.0f, 20.0f};

// An empty order is invalid and holds -1 rather than 0, since 0 is a real kind. One coordinate of
// each point stands for the whole point.
void ExpectEmpty(const AIGroupOrder& o)
{
    EXPECT_FALSE(o.valid);
    EXPECT_EQ(o.kind, -1);
    EXPECT_EQ(o.value, -1);
    EXPECT_EQ(o.point_a.x, -1.0f);
    EXPECT_EQ(o.point_b.z, -1.0f);
    EXPECT_EQ(o.facing, -1);
    EXPECT_EQ(o.target_group, -1);
}

TEST(AIGroupOrder, SetUpAcceptsOnlyItsKinds)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; kP is at
        // namespace scope, so they can still use it.
        bool (*set)(AIGroupOrder&, int kind);
        std::vector<int> accepted;
    };
    const Case cases[] = {
        {"move", [](AIGroupOrder& o, int k) { return o.set_move(k, 7, kP); }, {0, 1, 2}},
        {"fire location", [](AIGroupOrder& o, int k) { return o.set_fire_location(k, 7, kP); }, {4, 6}},
        {"fire group", [](AIGroupOrder& o, int k) { return o.set_fire_group(k, 7, 12); }, {4, 5}},
        {"defend", [](AIGroupOrder& o, int k) { return o.set_defend(k, 7, 90, 100, 45); }, {3}},
    };
    for (const Case& c : cases)
    {
        // The accepted kinds run from 0 to 6, so -1 and 7 test one step beyond each end. Kind 4 is
        // taken by both fire setters, 5 only by the group one and 6 only by the location one.
        for (int kind = -1; kind <= 7; ++kind)
        {
            SCOPED_TRACE(std::string(c.what) + " kind " + std::to_string(kind));
            AIGroupOrder o;
            // A setter that refused without clearing would leave this valid kind 0 order in place,
            // and ExpectEmpty would fail.
            o.set_move(0, 1, kP);  // something to be emptied first
            const bool expected = std::find(c.accepted.begin(), c.accepted.end(), kind) != c.accepted.end();
            EXPECT_EQ(c.set(o, kind), expected);
            EXPECT_EQ(o.valid, expected);
            if (!expected)
                ExpectEmpty(o);
            else
            {
                EXPECT_EQ(o.kind, kind);
                EXPECT_EQ(o.value, 7);
            }
        }
    }
    // Smoke at a group carries no points; a move sets both points.
    AIGroupOrder smoke;
    ASSERT_TRUE(smoke.set_fire_group(4, 3, 9));
    EXPECT_EQ(smoke.point_a.x, -1.0f);
    EXPECT_EQ(smoke.target_group, 9);
    AIGroupOrder move;
    ASSERT_TRUE(move.set_move(1, 3, kP));
    EXPECT_EQ(move.point_a.z, 20.0f);
    EXPECT_EQ(move.point_b.x, 10.0f);
    EXPECT_EQ(move.reserved[0], -1);
}

TEST(AIGroupOrderList, AddReplaceAndAppendRules)
{
    AIGroupOrderList list;
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.current, -1);
    EXPECT_TRUE(list.queue_mode);

    // A replace whose kind does not fit leaves an empty queue with current 0.
    EXPECT_FALSE(list.add_move(false, 4, 1, kP));
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.current, 0);

    ASSERT_TRUE(list.add_move(false, 0, 1, kP));
    ASSERT_TRUE(list.add_defend(true, 3, 2, 90, 100, 45));
    ASSERT_TRUE(list.add_fire_group(true, 5, 3, 4));
    // Moved off 0 so that the return to order 0 after the next append can be seen.
    list.current = 2;
    // Appending to a queue of 3 stores at 3 and sends the unit back to order 0.
    ASSERT_TRUE(list.add_fire_location(true, 6, 4, kP));
    EXPECT_EQ(list.count, 4);
    EXPECT_EQ(list.current, 0);
    EXPECT_EQ(list.orders[3].kind, 6);
    EXPECT_TRUE(list.last_is_move() == false);

    // Fill to 20; the 21st append fails and changes nothing.
    while (list.count < 20) ASSERT_TRUE(list.add_move(true, 1, list.count, kP));
    // A successful append would set current to 0, so a 5 that survives shows the refused one left
    // it alone.
    list.current = 5;
    EXPECT_FALSE(list.add_move(true, 1, 99, kP));
    EXPECT_EQ(list.count, 20);
    EXPECT_EQ(list.current, 5);
    // The fill loop uses the count before each append as the value, so slot 19 holds 19; a 99 here
    // would mean the refused order had overwritten it.
    EXPECT_EQ(list.orders[19].value, 19);

    // A replace empties everything and stores one.
    ASSERT_TRUE(list.add_defend(false, 3, 50, 0, 10, 20));
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.current, 0);
    // Lowering count is not enough: the old orders behind slot 0 must be cleared too.
    for (int i = 1; i < AIGroupOrderList::kMaxOrders; ++i) EXPECT_FALSE(list.orders[i].valid) << i;
}

TEST(AIGroupOrderList, QueriesDefaultToDefendAndOrderZero)
{
    AIGroupOrderList list;
    EXPECT_EQ(list.kind_at(-1), 3);
    EXPECT_EQ(list.kind_at(0), 3);
    EXPECT_EQ(list.immediate_kind(), 3);
    EXPECT_FALSE(list.get_current().valid);

    ASSERT_TRUE(list.add_move(false, 2, 1, kP));
    ASSERT_TRUE(list.add_defend(true, 3, 2, 90, 100, 45));
    EXPECT_EQ(list.kind_at(0), 2);
    // Order 0 is of kind 2 here, so the 3 is the defend default: past the end, kind_at does not
    // fall back to order 0 as order_at does.
    EXPECT_EQ(list.kind_at(list.count), 3);
    EXPECT_TRUE(list.is_move(0));
    EXPECT_FALSE(list.is_move(1));
    // Outside, one past the end included: a copy of order 0.
    for (int index : {-1, list.count, 7, AIGroupOrderList::kMaxOrders})
        EXPECT_EQ(list.order_at(index).kind, 2) << index;
    EXPECT_EQ(list.get_current().kind, 2);

    // The immediate order is kept apart from the queue, and its kind reads as 3 until a valid one
    // is set.
    list.immediate.set_fire_group(5, 1, 3);
    EXPECT_EQ(list.immediate_kind(), 5);

    list.morale.state = 4;
    list.done = list.repeat = list.state_changed = true;
    list.queue_mode = false;
    list.reset();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.current, -1);
    EXPECT_FALSE(list.immediate.valid);
    EXPECT_TRUE(list.queue_mode);
    EXPECT_FALSE(list.done || list.repeat || list.state_changed);
    EXPECT_EQ(list.morale.state, 4);  // the morale record stays
}

TEST(AIGroupOrderList, MoraleTransitions)
{
    // Rows are the present state, columns the wanted one. No state leads to itself, 3 leads only
    // to 4 or 5, and nothing leaves 5.
    const bool allowed[6][6] = {
        {false, true, true, true, true, true},     {true, false, true, true, true, true},
        {true, true, false, false, false, true},   {false, false, false, false, true, true},
        {false, false, false, false, false, true}, {false, false, false, false, false, false},
    };
    AIGroupOrderList list;
    for (int from = -1; from <= 6; ++from)
    {
        for (int to = -1; to <= 6; ++to)
        {
            list.morale.state = from;
            // The range checks come first so that -1 and 6 never index the table.
            const bool expected = from >= 0 && from < 6 && to >= 0 && to < 6 && allowed[from][to];
            EXPECT_EQ(list.morale_transition_allowed(to), expected) << from << " -> " << to;
        }
    }
    // Without a battle no target group is valid.
    list.morale.target_group = 0;
    EXPECT_FALSE(list.morale_target_valid());
    EXPECT_EQ(list.morale_target(), nullptr);
}
}  // namespace
