#pragma once
// A* route search over the path grid, for the grid's routed unit.
//
// g counts steps, h is the squared straight-line distance in cells to the
// goal, and a new node's f is h + g + its step cost (the cost enters only
// then). The open list pops its head. A new node goes in before the first
// listed node whose f is equal or greater, so among equal f the newest comes
// first; a node whose g improves later has its f lowered but keeps its place,
// and later insertions compare against the lowered f. An unreachable goal
// gives the path to the closed node nearest the goal by the Manhattan
// measure, the earliest closed on a tie. The budget is the number of nodes
// taken from the open list in one call.
//
// One search runs at a time; starting another abandons an unfinished one.

#include <cstdint>
#include <vector>

#include "sim/path_grid.h"

struct grid_point
{
    std::int32_t x = 0, z = 0;
    bool operator==(const grid_point&) const = default;
};

struct path_request
{
    std::int32_t visits = 0;       // neighbour visits of earlier calls
    std::int16_t point_count = 0;  // steps; points holds point_count + 1 entries, goal first, start last
    std::vector<grid_point> points;
    std::uint32_t search_id = 0;  // the search this request may continue, 0 none
};

struct path_node
{
    std::int32_t f = 0, h = 0, g = 0;
    std::int32_t x = 0, z = 0;
    std::int32_t parent = -1;
    std::int32_t successors[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::int32_t next_open = -1;  // the next node of the open list, -1 at its end
    std::uint8_t successor_count = 0;
    bool closed = false;
};

class path_finder
{
public:
    static constexpr int kRouteBudget = 7500;

    // True when finished (request.points/point_count hold the path, maybe
    // none); false when the budget ran out first (call again to continue).
    bool search(path_request& request, const path_grid& grid, grid_point start, grid_point goal, int budget);
    void cancel(path_request& request);
    // Neighbour visits of the last call.
    int visits() const { return visits_; }

private:
    bool finish(path_request& request, int endNode);
    int node_at(int x, int z) const;
    void visit(int parent, int nx, int nz, int cost);
    void propagate(int from);
    void push_open(int node);
    int pop_open();

    const path_grid* grid_ = nullptr;
    grid_point goal_{};
    std::vector<path_node> nodes_;
    std::int32_t open_head_ = -1;       // the open list, linked through next_open
    std::vector<std::int32_t> closed_;  // in closing order
    struct cell_slot
    {
        std::uint32_t stamp = 0;  // the slot is this search's when it equals stamp_
        std::int32_t node = -1;
    };
    std::vector<cell_slot> cell_slots_;
    std::vector<std::int32_t> stack_;
    std::uint32_t stamp_ = 0;
    std::uint32_t search_id_ = 0;
    int visits_ = 0;
    int width_ = 0, depth_ = 0;
};
