/*
 * Turns a pixel into a battlefield segment and a segment into a list of hits, finding the soldier
 * behind each model through a lookup installed from outside.
 */
#include "battle_ui/battle_pick.h"

#include "env/world/collision.h"
#include "platform/kit/draw/camera.h"
#include "view/camera.h"

namespace
{
std::function<soldier*(const Collideable*)> soldierLookup;
}

void SetSoldierModelLookup(std::function<soldier*(const Collideable*)> lookup)
{
    soldierLookup = std::move(lookup);
}

bool BattleCameraRay(std::int32_t x, std::int32_t y, kit::V3& start, kit::V3& end)
{
    kit::Camera* camera = BattleCamera.GetRwCamera();
    // Without a camera start and end are left untouched.
    if (!camera) return false;
    const kit::Line line = kit::CameraPixelRay(camera, static_cast<float>(x), static_cast<float>(y));
    start = line.start;
    end = line.end;
    return true;
}

void BattleHits(const kit::V3& start, const kit::V3& end, int mask, std::vector<OrderPickHit>& hits)
{
    // Cleared first, so a miss leaves an empty list.
    hits.clear();
    if (!FindAllAgainstLine(start, end, mask)) return;
    // The shared count is held to 0..kCapacity, so the loop stays inside entries.
    const int n = HitList.count < 0
                      ? 0
                      : (HitList.count > HitListType::kCapacity ? HitListType::kCapacity : HitList.count);
    for (int i = 0; i < n; ++i)
    {
        const HitEntry& h = HitList.entries[i];
        soldier* unit = h.owner && soldierLookup ? soldierLookup(h.owner) : nullptr;
        hits.push_back({{h.x, h.y, h.z}, unit});
    }
}
