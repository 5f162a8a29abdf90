#include "sai/state_machine.h"

#include <gtest/gtest.h>

namespace
{
using SAI::MachineState;
using SAI::StateMachine;

TEST(StateMachine, PendingInputKeepsOrMovesTheState)
{
    StateMachine m(3);
    auto idle = std::make_unique<MachineState>(3, 1);
    idle->AddTransition(5, 1);
    ASSERT_TRUE(m.AddState(std::move(idle)));
    ASSERT_TRUE(m.AddState(std::make_unique<MachineState>(1, 1)));

    EXPECT_EQ(m.ApplyInput(4), 3);  // no transition: stays
    EXPECT_EQ(m.ApplyInput(4), 3);
    EXPECT_EQ(m.ApplyInput(5), 1);
    EXPECT_EQ(m.ApplyInput(5), 1);  // state 1 has nothing for 5
    EXPECT_EQ(m.GetCurrentState(), 1);
}

TEST(StateMachine, UnknownStateEndsTheMachineForGood)
{
    StateMachine m(7);  // never added
    ASSERT_TRUE(m.AddState(std::make_unique<MachineState>(1, 1)));
    EXPECT_EQ(m.ApplyInput(1), 0);
    EXPECT_EQ(m.ApplyInput(1), 0);

    StateMachine zero(0);
    ASSERT_TRUE(zero.AddState(std::make_unique<MachineState>(1, 1)));
    EXPECT_EQ(zero.ApplyInput(5), 0);
}

TEST(StateMachine, DuplicateStateStaysWithTheCaller)
{
    StateMachine m(2);
    auto first = std::make_unique<MachineState>(2, 1);
    first->AddTransition(1, 9);
    ASSERT_TRUE(m.AddState(std::move(first)));
    auto second = std::make_unique<MachineState>(2, 1);
    second->AddTransition(1, 8);
    EXPECT_FALSE(m.AddState(std::move(second)));
    ASSERT_NE(second, nullptr);  // not taken
    EXPECT_EQ(m.FindState(2)->NextState(1), 9);
    EXPECT_EQ(m.FindState(3), nullptr);
}

TEST(MachineState, SlotsFillInOrderAndOverflowIsDropped)
{
    MachineState one(5, 0);  // at least one slot
    EXPECT_EQ(one.GetSlotCount(), 1);
    for (int input : {0, 1, 5, 99}) EXPECT_EQ(one.NextState(input), 5);

    MachineState two(4, 2);
    EXPECT_EQ(two.AddTransition(6, 1), 0);
    EXPECT_EQ(two.AddTransition(6, 2), 1);    // same input: the earlier wins
    EXPECT_EQ(two.AddTransition(10, 5), -1);  // full: dropped
    EXPECT_EQ(two.NextState(6), 1);
    EXPECT_EQ(two.NextState(10), 4);

    MachineState three(4, 1);
    EXPECT_EQ(three.AddTransition(3, 0), -1);  // a target of 0 would read as a free slot
    EXPECT_EQ(three.AddTransition(3, 2), 0);
}
}  // namespace
