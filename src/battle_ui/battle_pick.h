#pragma once
// Picking on the battlefield: the battle camera's ray through a pixel and the
// hits of a segment, each with the soldier whose current model was hit.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/kit/types.h"

class soldier;
class Collideable;

// One hit of a line test: the point, and the soldier whose current model was
// hit (null for land, trees, buildings and other models).
struct OrderPickHit
{
    kit::V3 point{};
    soldier* unit = nullptr;
};

// The battle camera's line through a pixel, near to far clip. False without a camera.
bool BattleCameraRay(std::int32_t x, std::int32_t y, kit::V3& start, kit::V3& end);
// FindAllAgainstLine with the type mask (1 land, 8 models), the shared hit list
// copied out in order.
void BattleHits(const kit::V3& start, const kit::V3& end, int mask, std::vector<OrderPickHit>& hits);
// Which soldier owns a collision model; the unit models install it (until then no model is a soldier's).
void SetSoldierModelLookup(std::function<soldier*(const Collideable*)> lookup);
