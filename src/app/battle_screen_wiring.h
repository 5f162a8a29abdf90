#pragma once
// Connects the battle screen, the order controller, the fire-arrow sight
// source and the battlefield picking to the devices, the battle camera, the
// turn engine and the running battle. Start-up wires once the objects exist;
// shut-down unwires before deleting them.

class InputClass;
class DirectInputClass;
class InputControllerClass;
class OrderControllerClass;
class OrderGraphicsManager;
class SoundEffectPlayer;
class soldier;
class Collideable;

void WireBattleScreen(InputClass& input, DirectInputClass& direct, InputControllerClass& picking,
                      OrderControllerClass& orders, OrderGraphicsManager& graphics,
                      SoundEffectPlayer* sounds);
void UnwireBattleScreen(InputControllerClass* picking, OrderControllerClass* orders,
                        OrderGraphicsManager* graphics);
// The battle set-up's and end's selection: the wired input controller's.
void SetBattleSelection(soldier* selected);
// The soldier whose current model is `model` (the battlefield picking's lookup); null for
// anything else.
soldier* SoldierOfModel(const Collideable* model);
