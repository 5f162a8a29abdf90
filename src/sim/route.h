#pragma once
// Turning a found cell path into a unit's route: a spline through the cell
// centres on the ground, plus the list of cells with 8-way directions.
//
// Call order, per route: plan_route books the destination cell, vacates the
// unit's cell for the search, searches with the route budget and marks the
// unit's cell occupied again. The route record is scenario/unit_route.h.

#include <functional>

#include "scenario/unit_route.h"
#include "scenario/world_point.h"
#include "sim/path_finder.h"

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
