#pragma once
// Points in world units and the 24-byte waypoints of routes and paths.

#include <cstdint>

struct world_point
{
    float x = 0.0f, y = 0.0f, z = 0.0f;

    template <class Self, class Visit>
    static void visit_state(Self& s, Visit&& visit)
    {
        visit(s.x);
        visit(s.y);
        visit(s.z);
    }
};
// Its size changes with its fields: a new one is visited in visit_state or named there as not state.
static_assert(sizeof(world_point) == 12);

inline world_point operator+(const world_point& a, const world_point& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline world_point operator-(const world_point& a, const world_point& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// A route or path point: where, how to move there (order kinds 0-2), two spare values.
struct route_waypoint
{
    world_point point;
    std::int32_t move_kind = 1;
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;

    template <class Self, class Visit>
    static void visit_state(Self& s, Visit&& visit)
    {
        visit(s.point);
        visit(s.move_kind);
        visit(s.value1);
        visit(s.value2);
    }
};
static_assert(sizeof(route_waypoint) == 24);

inline constexpr int kRouteWaypoints = 40;

// Heading in [0, 2pi) of the vector's x-z direction: 0 toward -z, pi/2 toward +x.
float heading_of_vector(const world_point& v);
