#pragma once
// A unit's route as the soldier carries it: a spline through the cell
// centres on the ground, plus the list of cells with 8-way directions. The
// route owns its spline; sim/route.h builds it from a found path.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/kit/spline.h"
#include "scenario/world_point.h"
#include "util/state_fields.h"

struct route_cell
{
    std::int32_t x = 0, z = 0;
    std::int32_t direction = -1;  // towards the next entry: 0 -X, 1 -X-Z, 2 -Z, ... 7 -X+Z; -1 none

    template <class Self, class Visit>
    static void visit_state(Self& s, Visit&& visit)
    {
        visit(s.x);
        visit(s.z);
        visit(s.direction);
    }
};
// Its size changes with its fields: a new one is visited in visit_state or named there as not state.
static_assert(sizeof(route_cell) == 12);

struct spline_deleter
{
    void operator()(kit::Spline* s) const { kit::SplineDestroy(s); }
};

struct unit_route
{
    std::unique_ptr<kit::Spline, spline_deleter> spline;
    std::vector<world_point> control_points;
    world_point first_point{};
    world_point end_point{};
    float progress = 0.0f;
    float length = 0.0f;
    bool densified = false;
    std::vector<route_cell> cells;  // cell_count + 1 entries, start cell first
    int cell_count = 0;
    int cell_index = 0;

    template <class Self, class Visit>
    static void visit_state(Self& s, Visit&& visit)
    {
        visit(presence(s.spline));
        visit(s.control_points);
        visit(s.first_point);
        visit(s.end_point);
        visit(s.progress);
        visit(s.length);
        visit(s.densified);
        visit(s.cells);
        visit(s.cell_count);
        visit(s.cell_index);
    }
};
// Its size changes with its fields: a new one is visited in visit_state or named there as not state.
static_assert(sizeof(unit_route) == 104);
