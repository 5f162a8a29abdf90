#include "platform/kit/spline.h"

#include <algorithm>
#include <cmath>

namespace kit
{

struct Spline
{
    std::vector<V3> points;
    int degree = 1;
    std::vector<float> knots;
    // The derivative, a B-spline of one degree less over the inner knots, made once
    // (a walker asks for the tangent every tick).
    std::vector<V3> tangentPoints;
    std::vector<float> tangentKnots;
};

namespace
{
// de Boor evaluation of a clamped B-spline of `degree` over `knots`.
V3 Evaluate(const std::vector<V3>& pts, int degree, const std::vector<float>& knots, float t)
{
    const int n = static_cast<int>(pts.size());
    // Knot span k with knots[k] <= t < knots[k+1], the last span taking t = 1.
    int k = degree;
    while (k < n - 1 && t >= knots[k + 1]) ++k;
    V3 d[4];  // degree <= 3
    std::copy(pts.begin() + (k - degree), pts.begin() + k + 1, d);
    for (int r = 1; r <= degree; ++r)
        for (int j = degree; j >= r; --j)
        {
            const int i = j + k - degree;
            const float denom = knots[i + degree + 1 - r] - knots[i];
            const float a = denom > 0 ? (t - knots[i]) / denom : 0.0f;
            d[j] = Add(Scale(d[j - 1], 1 - a), Scale(d[j], a));
        }
    return d[degree];
}

std::vector<float> ClampedKnots(int count, int degree)
{
    std::vector<float> knots;
    const int inner = count - degree - 1;
    for (int i = 0; i <= degree; ++i) knots.push_back(0.0f);
    for (int i = 1; i <= inner; ++i) knots.push_back(static_cast<float>(i) / static_cast<float>(inner + 1));
    for (int i = 0; i <= degree; ++i) knots.push_back(1.0f);
    return knots;
}
}  // namespace

Spline* SplineCreate(const std::vector<V3>& controlPoints)
{
    if (controlPoints.size() < 2 || controlPoints.size() > 65536) return nullptr;
    auto* s = new Spline();
    s->points = controlPoints;
    s->degree = std::min(3, static_cast<int>(controlPoints.size()) - 1);
    s->knots = ClampedKnots(static_cast<int>(controlPoints.size()), s->degree);
    const int p = s->degree, n = static_cast<int>(s->points.size());
    for (int i = 0; i + 1 < n; ++i)
    {
        const float span = s->knots[i + p + 1] - s->knots[i + 1];
        s->tangentPoints.push_back(
            span > 0 ? Scale(Sub(s->points[i + 1], s->points[i]), static_cast<float>(p) / span) : V3{});
    }
    if (p == 1)
        s->tangentKnots = {0.0f, 1.0f};  // one segment
    else
        s->tangentKnots.assign(s->knots.begin() + 1, s->knots.end() - 1);
    return s;
}

void SplineDestroy(Spline* spline)
{
    delete spline;
}

int SplineNumControlPoints(const Spline* s)
{
    return s ? static_cast<int>(s->points.size()) : 0;
}

V3 SplineFindPosition(const Spline* s, float t)
{
    if (!s) return {};
    t = std::clamp(std::isnan(t) ? 0.0f : t, 0.0f, 1.0f);
    return Evaluate(s->points, s->degree, s->knots, t);
}

V3 SplineFindTangent(const Spline* s, float t)
{
    if (!s) return {};
    t = std::clamp(std::isnan(t) ? 0.0f : t, 0.0f, 1.0f);
    return Evaluate(s->tangentPoints, s->degree - 1, s->tangentKnots, t);
}

bool SplineFindMatrix(const Spline* s, int, float t, V3 up, Matrix& out)
{
    if (!s) return false;
    V3 at = SplineFindTangent(s, t);
    if (Normalize(at) == 0) return false;
    V3 right = Cross(up, at);
    if (Normalize(right) == 0) return false;
    V3 u = Cross(at, right);
    Normalize(u);
    out.right = right;
    out.up = u;
    out.at = at;
    out.pos = SplineFindPosition(s, t);
    return true;
}

}  // namespace kit
