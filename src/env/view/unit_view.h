#pragma once
// What the local player's screen draws of a unit: render flags per atomic, the
// level-of-detail distance, the view-distance cut and the crew figures of a
// vehicle by its hatch. Drawing only: the battle never reads any of it, and
// none of it enters the state hash (each machine draws for its own player).

class soldier;

// False beyond the options' view distance from the camera; sets the model's
// level-of-detail distance.
bool UnitWithinViewDistance(soldier& unit);
// Sets every atomic of the unit's current model for `rendered`, crew figures by the hatch.
void ApplyUnitRenderFlags(soldier& unit);
// The view's step of a unit after the tick: drawn while shown (soldier::shown, the
// battle's) and within the view distance; the flags follow when that changes, and
// every tick for a gun or vehicle. A crewman goes with his vehicle.
void ShowUnit(soldier& unit);
