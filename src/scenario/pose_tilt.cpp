/*
 * Samples the ground height around a point and turns pairs of samples into the pitch and roll at
 * which a model lies there.
 */
#include "scenario/pose_tilt.h"

#include <cmath>

#include "env/world/clump_wrapper.h"

model_tilt ground_tilt(const world_point& at, float heading, bool wholeUnit, ground_height_query height)
{
    model_tilt tilt;
    if (!height) return tilt;
    // The wrapper's forward (sin h, 0, -cos h) and side (the forward of h + pi/2), twice over.
    const float fx = 2.0f * std::sin(heading), fz = -2.0f * std::cos(heading);
    // The side is the forward turned a quarter: at heading 0 the forward offset is (0, -2) and the
    // side offset (2, 0).
    const float sx = -fz, sz = fx;
    auto ground = [&](float dx, float dz) -> kit::V3
    {
        const float x = at.x + dx, z = at.z + dz;
        return {x, height(x, z), z};
    };
    const kit::V3 centre = ground(0.0f, 0.0f);
    const kit::V3 back = wholeUnit ? ground(-fx, -fz) : centre;
    const kit::V3 left = wholeUnit ? ground(-sx, -sz) : centre;
    tilt.pitch = ClumpWrapperClass::PitchBetween(back, ground(fx, fz));
    tilt.roll = ClumpWrapperClass::RollBetween(left, ground(sx, sz));
    // One angle that is not finite drops both, so the model lies level.
    if (!std::isfinite(tilt.pitch) || !std::isfinite(tilt.roll)) tilt = {};
    return tilt;
}
