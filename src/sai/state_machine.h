#pragma once
// Small numbered-state machines for the computer opponent (roster, players,
// task forces). The machine does no work: its owner keeps a pending input,
// applies it on every update (the input is not consumed) and then acts on the
// state it lands in. An input without a transition keeps the state.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace SAI
{

// One state: a fixed number of {input, target} slots; target 0 marks a free
// slot, and used slots always come first.
class MachineState
{
public:
    // A request for fewer than one slot gives one.
    MachineState(std::int32_t id, int slotCount);

    std::int32_t GetId() const { return id_; }
    int GetSlotCount() const { return static_cast<int>(slots_.size()); }
    // Stores the pair in the first free slot and returns its position; -1 (pair
    // dropped) when every slot is used or the target is 0 (0 means "free").
    int AddTransition(std::int32_t input, std::int32_t target);
    // Target of the first used slot with this input, else this state's own id.
    std::int32_t NextState(std::int32_t input) const;

private:
    struct Slot
    {
        std::int32_t input = 0;
        std::int32_t target = 0;
    };
    std::int32_t id_;
    std::vector<Slot> slots_;
};

class StateMachine
{
public:
    explicit StateMachine(std::int32_t initialState) : current_(initialState) {}
    StateMachine(const StateMachine&) = delete;
    StateMachine& operator=(const StateMachine&) = delete;

    // Takes the state unless one with its id is stored; then false, and the
    // offered state stays with the caller.
    bool AddState(std::unique_ptr<MachineState>&& state);
    // The stored state, or null. Owned by the machine.
    MachineState* FindState(std::int32_t id) const;
    // The new current state: 0 stays 0; a current id without a stored state
    // ends the machine at 0; otherwise that state's NextState(input).
    std::int32_t ApplyInput(std::int32_t input);
    std::int32_t GetCurrentState() const { return current_; }

private:
    std::int32_t current_;
    std::map<std::int32_t, std::unique_ptr<MachineState>> states_;
};

}  // namespace SAI
