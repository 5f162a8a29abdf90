#pragma once
// What the unit markers read of the running battle, gathered once per frame.
// Drawing only: nothing here changes the battle (a group's order is read
// without planning the default defence, which is simulation state).

class soldier;
struct MarkerFrame;

// Fills `frame` from the current scenario: its selection, the battle's soldier
// list in list order, the marker switches of the options, the highlight key and
// the local side. `selected` is the input controller's selected soldier (or
// null); `orderBeingPlaced` hides the order display while an order is placed.
// Outside a battle the frame says the battle is not running and holds no units.
void FillMarkerFrame(MarkerFrame& frame, soldier* selected, bool orderBeingPlaced);
