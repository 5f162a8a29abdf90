#pragma once
// How a model lies on sloping ground. Drawing only: the heights come from a
// query the caller passes (the land's height field in a battle), never from
// anything the simulation keeps.

#include "scenario/world_point.h"

struct model_tilt
{
    float pitch = 0.0f;  // along the heading, positive when the front is lower
    float roll = 0.0f;   // across it, positive when the side (heading + pi/2) is lower
};

using ground_height_query = float (*)(float x, float z);

// The tilt of a model at `at` facing `heading`, from the ground two units ahead
// and two to the side of it. A whole gun or vehicle (`wholeUnit`) also samples
// behind and on the other side, so it rests across its length; a man lies from
// his own point. A null query gives no tilt.
model_tilt ground_tilt(const world_point& at, float heading, bool wholeUnit, ground_height_query height);
