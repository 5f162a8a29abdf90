#pragma once
// The order controller's events as the turn engine's order messages, and the
// turn engine as the road every order takes (Enqueue, then the replay list).

#include "battle_ui/order_controller.h"

OrderEventBuilder MakeOrderMessageBuilder();
// Fills the links the turn engine serves: phase, frame end, local player,
// Enqueue and the replay list. Without a turn engine they answer phase 4,
// frame end 0 and send nothing.
void LinkOrdersToTurnEngine(OrderControllerLinks& links);
