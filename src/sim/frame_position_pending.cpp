// Least behaviour of a frame's world position until the per-soldier models
// pose their frames: the point at the unit's eye height above its position.
#include <algorithm>

#include "scenario/soldier.h"

bool soldier::frame_position(world_point& out, const anim_record* /*record*/, int /*frame*/) const
{
    out = position;
    out.y += eye_height[std::clamp(stance, 0, 2)];
    return true;
}
