#include "sim/path_finder.h"

#include <algorithm>
#include <cstdlib>

namespace
{
std::int32_t squared_distance(int x, int z, grid_point g)
{
    const std::int64_t dx = x - g.x, dz = z - g.z;
    return static_cast<std::int32_t>(dx * dx + dz * dz);
}
}  // namespace

int path_finder::node_at(int x, int z) const
{
    const std::size_t i =
        static_cast<std::size_t>(x) * static_cast<std::size_t>(depth_) + static_cast<std::size_t>(z);
    return cell_slots_[i].stamp == stamp_ ? cell_slots_[i].node : -1;
}

void path_finder::push_open(int node)
{
    const std::int32_t f = nodes_[static_cast<std::size_t>(node)].f;
    int previous = -1, at = open_head_;
    while (at >= 0 && nodes_[static_cast<std::size_t>(at)].f < f)
    {
        previous = at;
        at = nodes_[static_cast<std::size_t>(at)].next_open;
    }
    nodes_[static_cast<std::size_t>(node)].next_open = at;
    if (previous < 0)
        open_head_ = node;
    else
        nodes_[static_cast<std::size_t>(previous)].next_open = node;
}

int path_finder::pop_open()
{
    const int node = open_head_;
    open_head_ = nodes_[static_cast<std::size_t>(node)].next_open;
    nodes_[static_cast<std::size_t>(node)].next_open = -1;
    return node;
}

void path_finder::cancel(path_request& request)
{
    request = path_request{};
    nodes_.clear();
    open_head_ = -1;
    closed_.clear();
    if (search_id_ != 0) ++search_id_;  // an unfinished request cannot continue
}

bool path_finder::search(path_request& request, const path_grid& grid, grid_point start, grid_point goal,
                         int budget)
{
    visits_ = 0;
    if (grid.empty())
    {
        cancel(request);
        return true;
    }
    const int w = grid.width(), d = grid.depth();
    start.x = std::clamp(start.x, 0, w - 1);
    start.z = std::clamp(start.z, 0, d - 1);
    goal.x = std::clamp(goal.x, 0, w - 1);
    goal.z = std::clamp(goal.z, 0, d - 1);
    if (start == goal)
    {
        cancel(request);
        return true;
    }
    const bool resume =
        request.search_id != 0 && request.search_id == search_id_ && grid_ == &grid && goal == goal_;
    if (!resume)
    {
        grid_ = &grid;
        goal_ = goal;
        width_ = w;
        depth_ = d;
        const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(d);
        if (cell_slots_.size() != cells)
        {
            cell_slots_.assign(cells, cell_slot{});
            stamp_ = 0;
        }
        if (++stamp_ == 0)
        {
            std::fill(cell_slots_.begin(), cell_slots_.end(), cell_slot{});
            stamp_ = 1;
        }
        nodes_.clear();
        open_head_ = -1;
        closed_.clear();
        request.points.clear();
        request.point_count = 0;
        request.search_id = ++search_id_;
        path_node s;
        s.x = start.x;
        s.z = start.z;
        s.h = squared_distance(start.x, start.z, goal);
        s.f = s.h;
        nodes_.push_back(s);
        const std::size_t i = static_cast<std::size_t>(start.x) * static_cast<std::size_t>(d) +
                              static_cast<std::size_t>(start.z);
        cell_slots_[i] = {stamp_, 0};
        push_open(0);
    }
    for (int spent = 0; spent < budget; ++spent)
    {
        if (open_head_ < 0)
        {
            // Unreachable: the closed node nearest the goal, earliest closed on a tie.
            int best = -1;
            std::int64_t bestD = 0;
            for (int n : closed_)
            {
                const path_node& p = nodes_[static_cast<std::size_t>(n)];
                const std::int64_t md = std::abs(goal.x - p.x) + std::abs(goal.z - p.z);
                if (best < 0 || md < bestD) best = n, bestD = md;
            }
            return finish(request, best);
        }
        const int n = pop_open();
        nodes_[static_cast<std::size_t>(n)].closed = true;
        closed_.push_back(n);
        const int x = nodes_[static_cast<std::size_t>(n)].x, z = nodes_[static_cast<std::size_t>(n)].z;
        if (x == goal.x && z == goal.z) return finish(request, n);
        static constexpr int kDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
        static constexpr int kDz[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
        for (int k = 0; k < 8; ++k)
        {
            const int nx = x + kDx[k], nz = z + kDz[k];
            if (nx < 0 || nz < 0 || nx >= w || nz >= d) continue;
            const int cost = grid.step_cost(nx, nz);
            if (cost == -1) continue;
            visit(n, nx, nz, cost);
        }
    }
    request.visits += visits_;
    return false;
}

void path_finder::visit(int parent, int nx, int nz, int cost)
{
    ++visits_;
    const std::int32_t g = nodes_[static_cast<std::size_t>(parent)].g + 1;
    auto record = [this](int p, int s)
    {
        path_node& pn = nodes_[static_cast<std::size_t>(p)];
        if (pn.successor_count < 8) pn.successors[pn.successor_count++] = s;
    };
    const int existing = node_at(nx, nz);
    if (existing >= 0)
    {
        record(parent, existing);
        path_node& e = nodes_[static_cast<std::size_t>(existing)];
        if (g < e.g)
        {
            e.parent = parent;
            e.g = g;
            e.f = e.h + g;
            if (e.closed) propagate(existing);
        }
        return;
    }
    path_node s;
    s.x = nx;
    s.z = nz;
    s.g = g;
    s.h = squared_distance(nx, nz, goal_);
    s.f = static_cast<std::int32_t>(static_cast<std::int64_t>(s.h) + g + cost);
    s.parent = parent;
    const int index = static_cast<int>(nodes_.size());
    nodes_.push_back(s);
    const std::size_t i =
        static_cast<std::size_t>(nx) * static_cast<std::size_t>(depth_) + static_cast<std::size_t>(nz);
    cell_slots_[i] = {stamp_, index};
    push_open(index);
    record(parent, index);
}

void path_finder::propagate(int from)
{
    stack_.clear();
    auto relax = [this](int p)
    {
        const path_node pn = nodes_[static_cast<std::size_t>(p)];
        for (int s : pn.successors)
        {
            if (s < 0) break;
            path_node& sn = nodes_[static_cast<std::size_t>(s)];
            if (pn.g + 1 < sn.g)
            {
                sn.g = pn.g + 1;
                sn.f = sn.h + sn.g;
                sn.parent = p;
                stack_.push_back(s);
            }
        }
    };
    relax(from);
    while (!stack_.empty())
    {
        const int p = stack_.back();
        stack_.pop_back();
        relax(p);
    }
}

bool path_finder::finish(path_request& request, int endNode)
{
    request.points.clear();
    request.point_count = 0;
    if (endNode >= 0)
    {
        for (int n = endNode; n >= 0; n = nodes_[static_cast<std::size_t>(n)].parent)
        {
            request.points.push_back(
                {nodes_[static_cast<std::size_t>(n)].x, nodes_[static_cast<std::size_t>(n)].z});
            // A parent chain can never be longer than the nodes made.
            if (request.points.size() > nodes_.size()) break;
        }
        const std::size_t steps = request.points.size() - 1;
        if (steps > 32767)
            request.points.clear();
        else
            request.point_count = static_cast<std::int16_t>(steps);
    }
    request.visits += visits_;
    request.search_id = 0;
    nodes_.clear();
    open_head_ = -1;
    closed_.clear();
    return true;
}
