/*
 * Carries the final state of a battle between the two machines. Capture packs the soldier slots
 * into a flat byte table, which Execute unpacks into the same slots on the client, so both sides
 * must agree on slot numbers and on the order of the seven bytes. Medals travel singly and are
 * applied through the current scenario.
 */
#include "Net/battle_end.h"

#include <new>

#include "Net/net_manager.h"
#include "Net/net_screens.h"
#include "sai/player_manager.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"

namespace HB_Net
{

const HB_Util::ClassDescriptor DataSync::ClassInfo{&Event::ClassInfo, "DataSync"};
const HB_Util::ClassDescriptor MedalData::ClassInfo{&Event::ClassInfo, "MedalData"};

DataSync* DataSync::Capture()
{
    auto* sync = new (std::nothrow) DataSync;
    if (!sync) return nullptr;
    for (int slot = 0; slot < kSlots; ++slot)
    {
        const soldier* s = soldier_slots[static_cast<std::size_t>(slot)];
        // An empty slot keeps the zeros of the constructor, and Execute recognises it by its
        // condition byte.
        if (!s) continue;
        // Slot 3 starts at byte 21: tallies in 21 to 25, condition in 26, the flag in 27.
        std::uint8_t* v = sync->values + slot * kValues;
        // Only the low byte travels, so a tally of 300 arrives as 44.
        for (int k = 0; k < 5; ++k)
            v[k] = static_cast<std::uint8_t>(s->facts.word[soldier_facts::kFirstKills + k] & 0xFF);
        v[5] = static_cast<std::uint8_t>(s->condition & 0xFF);
        v[6] = s->out_of_action ? 1 : 0;
    }
    return sync;
}

void DataSync::Execute()
{
    NetManager* engine = GetNetManager();
    if (!engine || !engine->IsConnectedClient()) return;
    // Only the end of a battle may take the host's figures; they count whatever the screens show.
    if (engine->currentPhase != kPhaseBattle) return;
    Screens().SetEndBattleReady();
    for (int slot = 0; slot < kSlots; ++slot)
    {
        soldier* s = soldier_slots[static_cast<std::size_t>(slot)];
        const std::uint8_t* v = values + slot * kValues;
        if (!s || v[5] == 0) continue;  // condition 0: no soldier in the host's slot
        for (int k = 0; k < 5; ++k) s->facts.word[soldier_facts::kFirstKills + k] = v[k];
        s->condition = v[5];
        s->out_of_action = v[6] != 0;
    }
}

void MedalData::Execute()
{
    NetManager* engine = GetNetManager();
    const int local = engine ? engine->Link().GetLocalPlayerIndex() : 0;
    // Without an engine the local index falls back to 0. The range test also keeps other indices
    // away from GetPlayerSide.
    if (playerIndex == local || (playerIndex != 0 && playerIndex != 1)) return;
    if (!current_scenario || !SAI::current_player_manager) return;
    const int side = SAI::current_player_manager->GetPlayerSide(playerIndex);
    if (current_scenario->medals_left(side, kind) > 0) current_scenario->award_medal(side, slot, kind, true);
}

}  // namespace HB_Net
