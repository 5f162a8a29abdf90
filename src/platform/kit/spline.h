#pragma once
// Open B-splines through N control points. The curve is a clamped uniform
// B-spline of degree min(3, N - 1): it starts at the first control point and
// ends at the last, with t running from 0 to 1. N = 2 is the straight line,
// N = 3 a clamped quadratic. The tangent is the derivative with respect to t.

#include <vector>

#include "platform/kit/types.h"

namespace kit
{

struct Spline;

// Null for fewer than 2 points.
Spline* SplineCreate(const std::vector<V3>& controlPoints);
void SplineDestroy(Spline* spline);
int SplineNumControlPoints(const Spline* spline);
// t is clamped to [0, 1].
V3 SplineFindPosition(const Spline* spline, float t);
V3 SplineFindTangent(const Spline* spline, float t);

constexpr int kSplinePathSmooth = 10;
// A frame on the path at t: at = the unit tangent, right = up x at, up = at x
// right, position = the point. False for a null spline, a zero tangent or a
// tangent parallel to `up`.
bool SplineFindMatrix(const Spline* spline, int pathKind, float t, V3 up, Matrix& out);

}  // namespace kit
