#pragma once
// What the local player's screen draws of a unit: render flags per atomic, the
// level-of-detail distance, the view-distance cut and the crew figures of a
// vehicle by its hatch; and what the view keeps of each unit by its slot (drawn
// or not, its engine sound). The battle never reads any of it, and none of it
// enters the state hash (each machine draws and plays for its own player).

#include <cstdint>

class soldier;
class SoundEffectPlayer;

// What the view keeps of a unit beside the battle's record, by the unit's slot.
struct unit_view_state
{
    static constexpr std::int32_t kNoSound = 30;
    bool rendered = false;  // drawn on the local screen
    // The running engine sound (view/engine_sound.h).
    std::int32_t engine_sound_slot = kNoSound;
    std::int32_t engine_sound_id = 0;
};

// The view's state of `unit`. It starts afresh when the unit's slot last held another
// unit, or a unit of battles gone (scenario/scenario.h, soldier_slots_generation), so
// nothing of a dead battle's unit passes to the one now in its slot. A unit outside the
// slots has one scratch entry of its own.
unit_view_state& UnitViewState(const soldier& unit);
// The view's state of the unit in `slot`; the defaults for an empty slot, one out of range
// or one the view has kept nothing of yet.
unit_view_state UnitViewStateOf(std::int32_t slot);
// The battle's units are gone: their engine sounds still playing on `sounds` stop (null:
// none to stop) and every entry goes.
void ForgetUnitViewStates(SoundEffectPlayer* sounds);

// False beyond the options' view distance from the camera; sets the model's
// level-of-detail distance.
bool UnitWithinViewDistance(soldier& unit);
// Sets every atomic of the unit's current model for whether it is drawn, crew figures by the hatch.
void ApplyUnitRenderFlags(soldier& unit);
// The view's step of a unit after the tick: drawn while shown (soldier::shown, the
// battle's) and within the view distance; the flags follow when that changes, and
// every tick for a gun or vehicle. A crewman goes with his vehicle.
void ShowUnit(soldier& unit);
