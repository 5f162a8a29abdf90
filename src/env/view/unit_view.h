#pragma once
// What the local player's screen draws of a unit: render flags per atomic, the
// level-of-detail distance, the view-distance cut and the crew figures of a
// vehicle by its hatch. Drawing only: the battle never reads any of it, and
// none of it enters the state hash (each machine draws for its own player).

#include <cstdint>

class soldier;

// What the view keeps of each unit, by the unit's slot (kSoldierSlots of
// them): how its model is tilted and whether it is drawn on the local screen,
// and its running engine sound. Emptied when a battle ends and when the world
// changes, so no slot speaks for an earlier battle's unit.
struct UnitViewRecord
{
    // The model's tilt along and across its heading on sloping ground (radians,
    // positive dips the front and the right side).
    float model_pitch = 0.0f;
    float model_roll = 0.0f;
    // Drawn on the local screen.
    bool rendered = false;
    // The running engine sound (30: no slot).
    std::int32_t engine_sound_slot = 30;
    std::int32_t engine_sound_id = 0;
};
// The record of the unit in `slot`; null outside the slot range.
UnitViewRecord* UnitView(std::int32_t slot);
// The unit's record; units without a slot share one spare record.
UnitViewRecord& UnitViewOf(const soldier& unit);
// Every record back to its defaults.
void ClearUnitViews();
// The records not at their defaults (tests).
int UnitViewsInUse();

// Sets the unit's tilt in its record from the ground under it (a prone man, a
// gun or a vehicle lies along the land; a standing man and a building floor
// are level), and puts it into the model's root pose.
void TiltUnitToGround(const soldier& unit);

// False beyond the options' view distance from the camera; sets the model's
// level-of-detail distance.
bool UnitWithinViewDistance(soldier& unit);
// Sets every atomic of the unit's current model for its record's `rendered`, crew figures by the hatch.
void ApplyUnitRenderFlags(soldier& unit);
// The view's step of a unit after the tick: drawn while shown (soldier::shown, the
// battle's) and within the view distance; the flags follow when that changes, and
// every tick for a gun or vehicle. A drawn unit is tilted to the ground and posed.
// A crewman goes with his vehicle.
void ShowUnit(soldier& unit);
