/*
 * Searches a route by closing the front node of the open list, one node for each round of the
 * budget, until the goal is closed or no open node is left. The lists, the cell map and the
 * parents all refer to nodes by index, which stays valid while the vector grows. run calls
 * propagate when a closed node gets a shorter way, and build to write the points. The state stays
 * in the object, so a new search needs a new object.
 */
#pragma once
// The plain route search that path_finder must match step for step: an open
// list with linear insertion before the first node whose f (as it is now,
// lowered or not) is equal or greater, nodes found by walking the lists.

#include <cstdlib>
#include <list>
#include <map>
#include <utility>
#include <vector>

#include "sim/path_finder.h"

struct reference_search
{
    struct node
    {
        // g counts steps and h is the squared distance to the goal. The start has parent -1, which
        // ends the walk in build.
        int f, h, g, x, z, parent;
        std::vector<int> successors;
        bool closed = false;
    };
    std::vector<node> nodes;
    std::list<int> open;
    std::vector<int> closed;  // closing order
    std::map<std::pair<int, int>, int> at;
    int visits = 0;  // neighbours reached, over every call

    // A search that ran out of budget continues from where it stopped when called again.
    bool run(const path_grid& grid, grid_point s, grid_point goal, int budget,
             std::vector<grid_point>& points)
    {
        points.clear();
        if (s == goal) return true;
        auto h = [&](int x, int z) { return (x - goal.x) * (x - goal.x) + (z - goal.z) * (z - goal.z); };
        auto find = [&](int x, int z)
        {
            const auto it = at.find({x, z});
            return it == at.end() ? -1 : it->second;
        };
        if (nodes.empty())
        {
            at[{s.x, s.z}] = 0;
            nodes.push_back({h(s.x, s.z), h(s.x, s.z), 0, s.x, s.z, -1, {}, false});
            open.push_back(0);
        }
        for (int spent = 0; spent < budget; ++spent)
        {
            // Finding the list empty takes a round of its own: if the last node is closed with the
            // last of the budget, the route comes with the next call. Among equally near nodes the
            // one closed first wins.
            if (open.empty())
            {
                int best = -1, bestD = 0;
                for (int n : closed)
                {
                    const int d = std::abs(goal.x - nodes[n].x) + std::abs(goal.z - nodes[n].z);
                    if (best < 0 || d < bestD) best = n, bestD = d;
                }
                return build(best, points);
            }
            const int n = open.front();
            open.pop_front();
            nodes[n].closed = true;
            closed.push_back(n);
            if (nodes[n].x == goal.x && nodes[n].z == goal.z) return build(n, points);
            static constexpr int kDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
            static constexpr int kDz[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
            for (int k = 0; k < 8; ++k)
            {
                const int nx = nodes[n].x + kDx[k], nz = nodes[n].z + kDz[k];
                if (nx < 0 || nz < 0 || nx >= grid.width() || nz >= grid.depth()) continue;
                const int cost = grid.step_cost(nx, nz);
                // Other negative costs are valid and lower f.
                if (cost == -1) continue;
                const int g = nodes[n].g + 1;
                const int e = find(nx, nz);
                if (e >= 0)
                {
                    nodes[n].successors.push_back(e);
                    ++visits;
                    if (g < nodes[e].g)
                    {
                        nodes[e].g = g;
                        // The step cost added on opening drops out here. With h = 9 and cost 100,
                        // a node opened at g = 5 has f = 114, and 13 once g is 4. An open node
                        // keeps its place in the list.
                        nodes[e].f = nodes[e].h + g;
                        nodes[e].parent = n;
                        if (nodes[e].closed) propagate(e);
                    }
                    continue;
                }
                const int hh = h(nx, nz);
                nodes.push_back({hh + g + cost, hh, g, nx, nz, n, {}, false});
                const int id = static_cast<int>(nodes.size()) - 1;
                at[{nx, nz}] = id;
                auto it = open.begin();
                while (it != open.end() && nodes[*it].f < nodes[id].f) ++it;
                open.insert(it, id);
                nodes[n].successors.push_back(id);
                ++visits;
            }
        }
        return false;
    }
    void propagate(int from)
    {
        std::vector<int> stack{from};
        while (!stack.empty())
        {
            const int p = stack.back();
            stack.pop_back();
            // A node and its parent can be successors of each other. The walk still ends, because
            // a node is pushed only when its g falls.
            for (int s : nodes[p].successors)
                if (nodes[p].g + 1 < nodes[s].g)
                {
                    nodes[s].g = nodes[p].g + 1;
                    nodes[s].f = nodes[s].h + nodes[s].g;
                    nodes[s].parent = p;
                    stack.push_back(s);
                }
        }
    }
    bool build(int end, std::vector<grid_point>& points)
    {
        // Writes from the end back to the start, so the front point is where the route ends.
        for (int n = end; n >= 0; n = nodes[n].parent) points.push_back({nodes[n].x, nodes[n].z});
        return true;
    }
};
