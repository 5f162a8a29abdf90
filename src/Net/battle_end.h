#pragma once
// After a network battle: the host's final soldier figures for the client,
// and each medal a player gives in the soldier records for the other machine.
//
// DataSync: 280 slots of seven bytes (five kill tallies, condition, out of
// action; the low 8 bits of each), slot by slot. A received one is refused
// when a condition is above 4 or a flag above 1; it acts only on a connected
// client in the battle phase with the battle screen loaded.
//
// MedalData: slot i32, kind i32; refused unless the slot is 0-279 and the kind
// 0-4. The awarding machine, and any machine for an awarding player other than
// 0 or 1, does nothing.

#include <array>
#include <cstdint>

#include "Net/event.h"

namespace HB_Net
{

class DataSync : public EventOf<DataSync>
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;
    static constexpr int kSlots = 280;
    static constexpr int kValues = 7;

    // Phase 4, turn -1, player 0, all zero.
    DataSync() : EventOf(4, -1, 0) {}
    // The figures of every soldier in the slots now.
    static DataSync* Capture();

    template <class Archive>
    void Serialize(Archive& ar)
    {
        Event::Serialize(ar);
        ar.Values(values);
        if constexpr (Archive::kReading)
        {
            for (int slot = 0; slot < kSlots; ++slot)
                ar.Check(values[slot * kValues + 5] <= 4 && values[slot * kValues + 6] <= 1);
        }
    }
    void Execute() override;

    std::uint8_t values[kSlots * kValues] = {};
};

class MedalData : public EventOf<MedalData>
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;

    MedalData() = default;
    // Phase 5, turn -1, the awarding player.
    MedalData(std::int32_t awardingPlayer, std::int32_t soldierSlot, std::int32_t medalKind)
        : EventOf(5, -1, awardingPlayer), slot(soldierSlot), kind(medalKind)
    {
    }

    template <class Archive>
    void Serialize(Archive& ar)
    {
        Event::Serialize(ar);
        ar.Value(slot);
        ar.Value(kind);
        ar.Check(slot >= 0 && slot < DataSync::kSlots && kind >= 0 && kind <= 4);
    }
    void Execute() override;

    std::int32_t slot = 0;
    std::int32_t kind = 0;
};

}  // namespace HB_Net
