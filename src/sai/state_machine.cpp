#include "sai/state_machine.h"

#include <algorithm>

namespace SAI
{

MachineState::MachineState(std::int32_t id, int slotCount)
    : id_(id), slots_(static_cast<std::size_t>(std::max(slotCount, 1)))
{
}

int MachineState::AddTransition(std::int32_t input, std::int32_t target)
{
    if (target == 0) return -1;
    for (std::size_t i = 0; i < slots_.size(); ++i)
    {
        if (slots_[i].target == 0)
        {
            slots_[i] = {input, target};
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::int32_t MachineState::NextState(std::int32_t input) const
{
    for (const Slot& slot : slots_)
    {
        if (slot.target == 0) break;
        if (slot.input == input) return slot.target;
    }
    return id_;
}

bool StateMachine::AddState(std::unique_ptr<MachineState>&& state)
{
    if (!state) return false;
    const std::int32_t id = state->GetId();
    if (states_.count(id)) return false;
    states_.emplace(id, std::move(state));
    return true;
}

MachineState* StateMachine::FindState(std::int32_t id) const
{
    auto it = states_.find(id);
    return it == states_.end() ? nullptr : it->second.get();
}

std::int32_t StateMachine::ApplyInput(std::int32_t input)
{
    if (current_ == 0) return 0;
    const MachineState* state = FindState(current_);
    current_ = state ? state->NextState(input) : 0;
    return current_;
}

}  // namespace SAI
