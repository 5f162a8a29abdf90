#pragma once
// Turning a found cell path into a unit's route: a spline through the cell
// centres on the ground, plus the list of cells with 8-way directions.
//
// Call order, per route: plan_route books the destination cell, vacates the
// unit's cell for the search, searches with the route budget and marks the
// unit's cell occupied again. The route owns its spline.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/kit/spline.h"
#include "scenario/world_point.h"
#include "sim/path_finder.h"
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

// What plan_route reads and marks: the path grid and search, the unit, the
// cell it stands on and the ground (the kit's place-on-ground).
struct route_planning
{
    path_grid* grid = nullptr;
    path_finder* finder = nullptr;
    route_unit unit;
    int current_cell = -1;
    std::function<float(float x, float z)> ground_height;
    // Out: the destination point on the ground and its cell (booked as reserved when a route exists).
    world_point destination{};
    int destination_cell = -1;
};

// Builds `route` from S to D. False when there is no route (under 2.5 units inside D's cell,
// no path, or nothing nearer than the start); the unit's cell is occupied
// again either way.
bool plan_route(route_planning& plan, const world_point& start, const world_point& destination,
                unit_route& route);
