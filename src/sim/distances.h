#pragma once
// The distance measures the simulation uses; heights never enter them.

#include "scenario/world_point.h"

// max(|ax - bx|, |trunc(az - bz)|): the x difference is not truncated.
float chebyshev_distance(const world_point& a, const world_point& b);
// max(|trunc(ax - bx)|, |trunc(az - bz)|); differences past the int range saturate.
int chebyshev_distance_int(const world_point& a, const world_point& b);
// max(|x1 - x2|, |z1 - z2|) on block or cell coordinates.
int block_distance(int x1, int z1, int x2, int z2);
