#include "sim/path_finder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdlib>

namespace
{
// The eight neighbours in the order a node visits them.
constexpr int kDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int kDz[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

// Set bits of each byte (the target's popcount may be a library call).
constexpr auto kBitCount = []
{
    std::array<std::uint8_t, 256> bits{};
    for (int i = 0; i < 256; ++i)
        bits[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(std::popcount(static_cast<unsigned>(i)));
    return bits;
}();

std::int32_t squared_distance(int x, int z, grid_point g)
{
    const std::int64_t dx = x - g.x, dz = z - g.z;
    return static_cast<std::int32_t>(dx * dx + dz * dz);
}
}  // namespace

// --- the record set ---

void path_key_set::resize(std::int32_t size)
{
    size_ = size;
    std::size_t words = (static_cast<std::size_t>(size) + 63) / 64, total = 0;
    for (std::size_t& level : words_)
    {
        level = std::max<std::size_t>(words, 1);
        total += level;
        words = (words + 63) / 64;
    }
    bits_.assign(total, 0);
    std::uint64_t* at = bits_.data();
    for (int k = 0; k < 3; ++k)
    {
        level_[k] = at;
        at += words_[k];
    }
    nodes_.assign(static_cast<std::size_t>(size), -1);
}

void path_key_set::insert_into_empty_word(std::size_t i)
{
    for (std::uint64_t* level : level_)
    {
        const bool wasEmpty = level[i >> 6] == 0;
        level[i >> 6] |= std::uint64_t{1} << (i & 63);
        if (!wasEmpty) break;
        i >>= 6;
    }
}

void path_key_set::erase(std::int32_t key, std::int32_t node)
{
    std::size_t i = static_cast<std::size_t>(key);
    if (nodes_[i] != node) return;
    nodes_[i] = -1;
    for (std::uint64_t* level : level_)
    {
        level[i >> 6] &= ~(std::uint64_t{1} << (i & 63));
        if (level[i >> 6] != 0) break;
        i >>= 6;
    }
}

std::int32_t path_key_set::count() const
{
    std::int32_t members = 0;
    for (std::size_t w = 0; w < words_[0]; ++w) members += std::popcount(level_[0][w]);
    return members;
}

std::int32_t path_key_set::node_from(std::int32_t key) const
{
    if (key < 0) key = 0;
    if (key >= size_) return -1;
    // Up while the rest of the word is empty, then down along the first set bits.
    std::size_t i = static_cast<std::size_t>(key);
    int level = 0;
    for (;; ++level)
    {
        const std::uint64_t* bits = level_[level];
        std::size_t word = i >> 6;
        if (word >= words_[level]) return -1;
        std::uint64_t rest = bits[word] & (~std::uint64_t{0} << (i & 63));
        // The top level is scanned to its end.
        if (level == 2)
            while (!rest && ++word < words_[2]) rest = bits[word];
        if (rest)
        {
            i = (word << 6) + static_cast<std::size_t>(std::countr_zero(rest));
            break;
        }
        if (level == 2) return -1;
        // Nothing left in this word: start at the next word one level up.
        i = word + 1;
    }
    for (; level > 0; --level)
        i = (i << 6) + static_cast<std::size_t>(std::countr_zero(level_[level - 1][i]));
    return nodes_[i];
}

std::int32_t path_key_set::node_before(std::int32_t key) const
{
    if (key > size_) key = size_;
    if (key <= 0) return -1;
    // The greatest member below key: up while the word has nothing below, then down along
    // the last set bits.
    std::size_t i = static_cast<std::size_t>(key - 1);
    int level = 0;
    for (;; ++level)
    {
        const std::uint64_t* bits = level_[level];
        std::size_t word = i >> 6;
        std::uint64_t rest = bits[word] & (~std::uint64_t{0} >> (63 - (i & 63)));
        if (level == 2)
            while (!rest && word > 0) rest = bits[--word];
        if (rest)
        {
            i = (word << 6) + static_cast<std::size_t>(63 - std::countl_zero(rest));
            break;
        }
        if (level == 2 || word == 0) return -1;
        i = word - 1;
    }
    for (; level > 0; --level)
        i = (i << 6) + static_cast<std::size_t>(63 - std::countl_zero(level_[level - 1][i]));
    return nodes_[i];
}

// --- the open list ---

void path_finder::grow_pool()
{
    const std::size_t size = std::max<std::size_t>(1024, nodes_.size() * 2);
    nodes_.resize(size);
}

void path_finder::mark_records(int from, std::int64_t before, std::int64_t oldBefore)
{
    // `before` is the greatest f before `from` now, `oldBefore` as it was: once they agree,
    // every mark from there on is right.
    for (int at = from; at >= 0 && before != oldBefore; at = nodes_[static_cast<std::size_t>(at)].next_open)
    {
        path_node& n = nodes_[static_cast<std::size_t>(at)];
        const bool record = n.f > before;
        if (record != n.record)
        {
            if (record)
                records_.insert(key_of(n.f), at);
            else
                records_.erase(key_of(n.f), at);
            n.record = record;
        }
        before = std::max<std::int64_t>(before, n.f);
        oldBefore = std::max<std::int64_t>(oldBefore, n.f);
    }
}

void path_finder::drop_records()
{
    for (int p = open_head_; p >= 0; p = nodes_[static_cast<std::size_t>(p)].next_open)
    {
        path_node& q = nodes_[static_cast<std::size_t>(p)];
        if (q.record) records_.erase(key_of(q.f), p);
        q.record = false;
    }
}

void path_finder::build_records()
{
    std::int64_t before = LLONG_MIN;
    for (int p = open_head_; p >= 0; p = nodes_[static_cast<std::size_t>(p)].next_open)
    {
        const std::int32_t key = key_of(nodes_[static_cast<std::size_t>(p)].f);
        if (key < 0 || key >= records_.size())
        {
            records_barred_ = true;
            return;
        }
    }
    for (int p = open_head_; p >= 0; p = nodes_[static_cast<std::size_t>(p)].next_open)
    {
        path_node& q = nodes_[static_cast<std::size_t>(p)];
        q.record = q.f > before;
        if (q.record) records_.insert(key_of(q.f), p), before = q.f;
    }
    records_on_ = true;
}

void path_finder::give_up_records()
{
    drop_records();
    records_on_ = false;
    records_barred_ = true;
}

void path_finder::push_open(int node)
{
    path_node& x = nodes_[static_cast<std::size_t>(node)];
    const std::int32_t f = x.f;
    const std::int32_t key = key_of(f);
    // An f outside the set's range (odd step costs from the data): this search walks the list.
    if (records_on_ && (key < 0 || key >= records_.size())) give_up_records();
    int at, walked = 0;
    bool equal = false;
    if (records_on_)
    {
        // Most new nodes share their f with a record: that record is the place.
        at = records_.node_of(key);
        equal = at >= 0;
        if (!equal) at = records_.node_from(key);
    }
    else
    {
        at = open_head_;
        while (at >= 0 && nodes_[static_cast<std::size_t>(at)].f < f)
        {
            at = nodes_[static_cast<std::size_t>(at)].next_open;
            ++walked;
        }
    }
    const int previous = at >= 0 ? nodes_[static_cast<std::size_t>(at)].previous_open : open_tail_;
    x.next_open = at;
    x.previous_open = previous;
    if (previous < 0)
        open_head_ = node;
    else
        nodes_[static_cast<std::size_t>(previous)].next_open = node;
    if (at < 0)
        open_tail_ = node;
    else
        nodes_[static_cast<std::size_t>(at)].previous_open = node;
    x.record = false;
    if (!records_on_)
    {
        // Short lists are walked; a long walk starts the record set.
        if (walked > kWalkLimit && !records_barred_) build_records();
        return;
    }
    // Everything before the new node is below f: it is a record. The node after it is the
    // first with f >= f, a record: it stays one unless its f is equal, when the new node
    // takes its key.
    x.record = true;
    if (equal)
    {
        records_.retarget(key, node);
        nodes_[static_cast<std::size_t>(at)].record = false;
    }
    else
        records_.insert(key, node);
}

int path_finder::pop_open()
{
    const int node = open_head_;
    path_node& n = nodes_[static_cast<std::size_t>(node)];
    if (n.record) records_.erase(key_of(n.f), node);
    n.record = false;
    open_head_ = n.next_open;
    if (open_head_ >= 0)
        nodes_[static_cast<std::size_t>(open_head_)].previous_open = -1;
    else
        open_tail_ = -1;
    n.next_open = n.previous_open = -1;
    if (open_head_ >= 0 && records_on_) mark_records(open_head_, LLONG_MIN, n.f);
    return node;
}

void path_finder::set_open_f(int node, std::int32_t f)
{
    path_node& n = nodes_[static_cast<std::size_t>(node)];
    if (n.f == f) return;
    if (records_on_ && (key_of(f) < 0 || key_of(f) >= records_.size())) give_up_records();
    if (!records_on_)
    {
        n.f = f;
        return;
    }
    // A node under a record before it that is lowered stays under it and changes nothing.
    if (!n.record && f < n.f)
    {
        n.f = f;
        return;
    }
    // The greatest f before the node: the record before it.
    std::int64_t before = LLONG_MIN;
    if (n.record)
    {
        const std::int32_t p = records_.node_before(key_of(n.f));
        if (p >= 0) before = nodes_[static_cast<std::size_t>(p)].f;
        records_.erase(key_of(n.f), node);
        n.record = false;
    }
    else
        for (int p = n.previous_open; p >= 0; p = nodes_[static_cast<std::size_t>(p)].previous_open)
            if (nodes_[static_cast<std::size_t>(p)].record)
            {
                before = nodes_[static_cast<std::size_t>(p)].f;
                break;
            }
    const std::int64_t oldBefore = std::max<std::int64_t>(before, n.f);
    n.f = f;
    if (f > before)
    {
        n.record = true;
        records_.insert(key_of(f), node);
    }
    mark_records(n.next_open, std::max<std::int64_t>(before, f), oldBefore);
}

bool path_finder::open_list_consistent() const
{
    std::int64_t before = LLONG_MIN;
    int records = 0, previous = -1;
    for (int p = open_head_; p >= 0; p = nodes_[static_cast<std::size_t>(p)].next_open)
    {
        const path_node& q = nodes_[static_cast<std::size_t>(p)];
        if (q.previous_open != previous || q.closed) return false;
        previous = p;
        const bool record = q.f > before;
        before = std::max<std::int64_t>(before, q.f);
        if (!records_on_)
        {
            if (q.record) return false;
            continue;
        }
        if (q.record != record) return false;
        if (record && (++records, records_.node_from(key_of(q.f)) != p)) return false;
        // A key maps to its record, and only a member key maps to a node.
        const int mapped = records_.node_of(key_of(q.f));
        if (record ? mapped != p
                   : mapped >= 0 && (!nodes_[static_cast<std::size_t>(mapped)].record ||
                                     nodes_[static_cast<std::size_t>(mapped)].f != q.f))
            return false;
    }
    return previous == open_tail_ && (!records_on_ || records_.count() == records);
}

void path_finder::clear_open()
{
    if (records_on_) drop_records();
    records_on_ = records_barred_ = false;
    node_count_ = 0;
    open_head_ = open_tail_ = -1;
    closed_.clear();
}

void path_finder::cancel(path_request& request)
{
    request.visits = 0;
    request.point_count = 0;
    request.points.clear();
    request.search_id = 0;
    clear_open();
    if (search_id_ != 0) ++search_id_;  // an unfinished request cannot continue
}

[[gnu::flatten]] bool path_finder::search(path_request& request, const path_grid& grid, grid_point start,
                                          grid_point goal, int budget)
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
    // A grid rebuilt to another size starts a new search.
    const bool resume = request.search_id != 0 && request.search_id == search_id_ && grid_ == &grid &&
                        goal == goal_ && w == width_ && d == depth_;
    if (!resume)
    {
        clear_open();
        grid_ = &grid;
        goal_ = goal;
        width_ = w;
        depth_ = d;
        const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(d);
        if (cell_slots_.size() != cells)
        {
            cell_slots_.assign(cells, cell_slot{});
            stamp_ = 0;
            // Every f a search on this grid gives with step costs of the data's usual range:
            // h + g with g at most the cell count, plus a step cost.
            const std::int64_t range = static_cast<std::int64_t>(w - 1) * (w - 1) +
                                       static_cast<std::int64_t>(d - 1) * (d - 1) +
                                       static_cast<std::int64_t>(cells) + 2 * kKeyOffset;
            records_.resize(static_cast<std::int32_t>(std::min<std::int64_t>(range, 1 << 28)));
        }
        if (++stamp_ == 0)
        {
            std::fill(cell_slots_.begin(), cell_slots_.end(), cell_slot{});
            stamp_ = 1;
        }
        request.points.clear();
        request.point_count = 0;
        request.search_id = ++search_id_;
        call_ = 0;
        path_node s;
        s.x = static_cast<std::int16_t>(start.x);
        s.z = static_cast<std::int16_t>(start.z);
        s.f = squared_distance(start.x, start.z, goal);
        if (nodes_.empty()) grow_pool();
        nodes_[0] = s;
        node_count_ = 1;
        const std::size_t i = static_cast<std::size_t>(start.x) * static_cast<std::size_t>(d) +
                              static_cast<std::size_t>(start.z);
        cell_slots_[i] = {stamp_, 0, 0};
        push_open(0);
    }
    else
        ++call_;
    call_first_node_ = node_count_;
    const std::int32_t blockedMark = ~call_;
    const std::uint32_t stamp = stamp_;
    const std::int32_t firstNode = call_first_node_;
    cell_slot* const slots = cell_slots_.data();
    const std::uintptr_t rowBytes = static_cast<std::uintptr_t>(d) * sizeof(cell_slot);
    const terrain_grid& terrain = *grid.terrain();
    // A man's cost by element type, for cells without marks; read directly when the
    // terrain cells have the path grid's indices (the grid is square).
    const bool man = !(grid.routed.kind == 1 || grid.routed.kind == 2) && terrain.width() == d && w == d;
    std::int32_t typeCost[128];
    if (man)
        for (int t = 0; t < 128; ++t)
            typeCost[t] = grid.man_step_cost(terrain.elements()[static_cast<std::size_t>(t)]);
    const terrain_cell* const cells = terrain.cells().data();
    constexpr terrain_cell kMarks = cell_bits::kReserved | cell_bits::kOccupied | cell_bits::kBlocked;
    int visits = 0;
    for (int spent = 0; spent < budget; ++spent)
    {
        if (open_head_ < 0)
        {
            visits_ += visits;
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
        path_node& popped = nodes_[static_cast<std::size_t>(n)];
        popped.closed = true;
        closed_.push_back(n);
        const int x = popped.x, z = popped.z;
        if (x == goal.x && z == goal.z)
        {
            visits_ += visits;
            return finish(request, n);
        }
        const bool inside = x > 0 && z > 0 && x < w - 1 && z < d - 1;
        const std::ptrdiff_t here = static_cast<std::ptrdiff_t>(x) * d + z;
        // The addresses of the slots of the rows x - 1, x and x + 1 at z, as integers: at the
        // border a row is off the grid, and its address is never turned into a pointer.
        const std::uintptr_t mid = reinterpret_cast<std::uintptr_t>(slots + here);
        const std::uintptr_t row[3] = {mid - rowBytes, mid, mid + rowBytes};
        const std::int32_t g = slots[here].g + 1;
        // The popped node's successors are gathered here and stored once; a node
        // opened below may move the pool, so nothing holds a reference across it.
        unsigned reached = 0;
        // Neighbour K: its offsets and bit are constants and each test its own branch, which a
        // predictor learns per direction.
        auto visit = [&]<int K>(std::integral_constant<int, K>)
        {
            constexpr int dx = kDx[K], dz = kDz[K];
            const int nx = x + dx, nz = z + dz;
            // Only border cells check the bounds.
            if (!inside && (nx < 0 || nz < 0 || nx >= w || nz >= d)) return;
            cell_slot& slot = *reinterpret_cast<cell_slot*>(row[dx + 1] + dz * sizeof(cell_slot));
            if (slot.stamp == stamp)
            {
                const std::int32_t existing = slot.node;
                if (existing >= 0)
                {
                    // A node made in this call stands on a cell that can be entered; one from
                    // an earlier call is asked again.
                    if (existing < firstNode && grid.step_cost(nx, nz) == -1) [[unlikely]]
                        return;
                    reached |= 1u << K;
                    if (g < slot.g) [[unlikely]]
                    {
                        nodes_[static_cast<std::size_t>(n)].successors = static_cast<std::uint8_t>(reached);
                        improve(n, existing, g);
                    }
                    return;
                }
                if (existing == blockedMark) return;
            }
            int cost;
            if (man && inside)
            {
                const terrain_cell c = cells[here + (dx == 0 ? 0 : dx > 0 ? d : -d) + dz];
                cost = (c & kMarks) ? -1 : typeCost[c & cell_bits::kElement];
            }
            else
                cost = grid.step_cost(nx, nz);
            if (cost == -1)
            {
                slot = {stamp, blockedMark, 0};
                return;
            }
            open_node(n, nx, nz, g, cost, slot);
            reached |= 1u << K;
        };
        visit(std::integral_constant<int, 0>{});
        visit(std::integral_constant<int, 1>{});
        visit(std::integral_constant<int, 2>{});
        visit(std::integral_constant<int, 3>{});
        visit(std::integral_constant<int, 4>{});
        visit(std::integral_constant<int, 5>{});
        visit(std::integral_constant<int, 6>{});
        visit(std::integral_constant<int, 7>{});
        // Every neighbour reached is one visit.
        visits += kBitCount[reached];
        nodes_[static_cast<std::size_t>(n)].successors = static_cast<std::uint8_t>(reached);
    }
    visits_ += visits;
    request.visits += visits_;
    return false;
}

void path_finder::open_node(int parent, int x, int z, std::int32_t g, int cost, cell_slot& slot)
{
    if (static_cast<std::size_t>(node_count_) == nodes_.size()) grow_pool();
    const int index = node_count_++;
    path_node& s = nodes_[static_cast<std::size_t>(index)];
    s.f = static_cast<std::int32_t>(static_cast<std::int64_t>(squared_distance(x, z, goal_)) + g + cost);
    s.parent = parent;
    s.x = static_cast<std::int16_t>(x);
    s.z = static_cast<std::int16_t>(z);
    s.successors = 0;
    s.closed = false;
    slot = {stamp_, index, g};
    push_open(index);
}

void path_finder::improve(int parent, int node, std::int32_t g)
{
    path_node& e = nodes_[static_cast<std::size_t>(node)];
    e.parent = parent;
    slot_of(e).g = g;
    const std::int32_t f = squared_distance(e.x, e.z, goal_) + g;
    if (e.closed)
    {
        e.f = f;
        propagate(node);
    }
    else
        set_open_f(node, f);
}

void path_finder::propagate(int from)
{
    stack_.clear();
    auto relax = [this](int p)
    {
        const path_node& pn = nodes_[static_cast<std::size_t>(p)];
        const std::int32_t g = slot_of(pn).g + 1;
        const int x = pn.x, z = pn.z;
        // Successors in the order they were reached: by direction. Their cells keep their
        // nodes for the whole search.
        for (unsigned bits = pn.successors; bits != 0; bits &= bits - 1)
        {
            const int k = std::countr_zero(bits);
            cell_slot& slot =
                cell_slots_[static_cast<std::size_t>(x + kDx[k]) * static_cast<std::size_t>(depth_) +
                            static_cast<std::size_t>(z + kDz[k])];
            const int s = slot.node;
            path_node& sn = nodes_[static_cast<std::size_t>(s)];
            if (g < slot.g)
            {
                slot.g = g;
                const std::int32_t f = squared_distance(sn.x, sn.z, goal_) + g;
                sn.parent = p;
                if (sn.closed)
                    sn.f = f;
                else
                    set_open_f(s, f);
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

bool path_finder::route(path_request& request, const path_grid& grid, grid_point start, grid_point goal,
                        int budget)
{
    if (!grid.empty())
    {
        const int w = grid.width(), d = grid.depth();
        const grid_point s{std::clamp(start.x, 0, w - 1), std::clamp(start.z, 0, d - 1)};
        const grid_point g{std::clamp(goal.x, 0, w - 1), std::clamp(goal.z, 0, d - 1)};
        if (!(s == g) && out_of_reach(grid, s, g, budget))
        {
            cancel(request);
            visits_ = 0;
            return false;
        }
    }
    const bool done = search(request, grid, start, goal, budget);
    if (!done) cancel(request);
    return done;
}

bool path_finder::out_of_reach(const path_grid& grid, grid_point start, grid_point goal, int budget)
{
    const int w = grid.width(), d = grid.depth();
    const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(d);
    if (flood_marks_.size() != cells)
    {
        flood_marks_.assign(cells, 0);
        flood_stamp_ = 0;
    }
    const terrain_grid& terrain = *grid.terrain();
    // Whether the routed unit can enter a cell: the search's own test (step cost not -1),
    // read straight from the terrain cells for a man on a square grid, as the search does.
    const bool man = !(grid.routed.kind == 1 || grid.routed.kind == 2) && terrain.width() == d && w == d;
    bool typeOpen[128];
    if (man)
        for (int t = 0; t < 128; ++t)
            typeOpen[t] = grid.man_step_cost(terrain.elements()[static_cast<std::size_t>(t)]) != -1;
    const terrain_cell* const terrainCells = terrain.cells().data();
    constexpr terrain_cell kMarks = cell_bits::kReserved | cell_bits::kOccupied | cell_bits::kBlocked;
    auto enterable = [&](int x, int z)
    {
        if (!man) return grid.step_cost(x, z) != -1;
        const terrain_cell c = terrainCells[static_cast<std::size_t>(x) * static_cast<std::size_t>(d) +
                                            static_cast<std::size_t>(z)];
        return !(c & kMarks) && typeOpen[c & cell_bits::kElement];
    };
    // A flood from `from` over enterable cells (`from` itself is taken as it is), a run of
    // cells along z at a time. It ends when `stop` is next to a cell taken, when it has
    // taken `limit` cells, or when it runs dry.
    enum class flood_end
    {
        dry,
        limit,
        stop
    };
    auto flood = [&](grid_point from, grid_point stop, int limit)
    {
        if (++flood_stamp_ == 0)
        {
            std::fill(flood_marks_.begin(), flood_marks_.end(), 0);
            flood_stamp_ = 1;
        }
        const std::uint32_t stamp = flood_stamp_;
        std::uint32_t* const marks = flood_marks_.data();
        auto index = [d](int x, int z)
        { return static_cast<std::size_t>(x) * static_cast<std::size_t>(d) + static_cast<std::size_t>(z); };
        auto free = [&](int x, int z) { return marks[index(x, z)] != stamp && enterable(x, z); };
        auto next_to_stop = [&](int x, int z0, int z1)
        { return std::abs(stop.x - x) <= 1 && stop.z >= z0 - 1 && stop.z <= z1 + 1; };
        // Seeds: cells (x << 16 | z) whose run is to be taken, unless taken or closed by then.
        flood_queue_.clear();
        auto seed = [&](int x, int z) { flood_queue_.push_back(static_cast<std::int32_t>(x << 16 | z)); };
        int taken = 0;
        if (enterable(from.x, from.z))
            seed(from.x, from.z);
        else
        {
            marks[index(from.x, from.z)] = stamp;
            if (next_to_stop(from.x, from.z, from.z)) return flood_end::stop;
            if (++taken >= limit) return flood_end::limit;
            for (int k = 0; k < 8; ++k)
            {
                const int nx = from.x + kDx[k], nz = from.z + kDz[k];
                if (nx >= 0 && nz >= 0 && nx < w && nz < d) seed(nx, nz);
            }
        }
        while (!flood_queue_.empty())
        {
            const std::int32_t at = flood_queue_.back();
            flood_queue_.pop_back();
            const int x = at >> 16, z = at & 0xFFFF;
            if (!free(x, z)) continue;
            int z0 = z, z1 = z;
            while (z0 > 0 && free(x, z0 - 1)) --z0;
            while (z1 < d - 1 && free(x, z1 + 1)) ++z1;
            std::fill(marks + index(x, z0), marks + index(x, z1) + 1, stamp);
            taken += z1 - z0 + 1;
            if (next_to_stop(x, z0, z1)) return flood_end::stop;
            if (taken >= limit) return flood_end::limit;
            // The rows beside: every run of free cells touching this one, diagonals included.
            for (const int nx : {x - 1, x + 1})
            {
                if (nx < 0 || nx >= w) continue;
                bool inRun = false;
                for (int nz = std::max(z0 - 1, 0), end = std::min(z1 + 1, d - 1); nz <= end; ++nz)
                {
                    const bool open = free(nx, nz);
                    if (open && !inRun) seed(nx, nz);
                    inRun = open;
                }
            }
        }
        return flood_end::dry;
    };
    // The goal's pocket: a goal that cannot be entered is never reached; else its
    // enterable cells must run dry without a cell next to the start.
    const bool goalOpen = enterable(goal.x, goal.z);
    if (goalOpen && flood(goal, start, kPocketCells) != flood_end::dry) return false;
    // The start reaches `budget` cells, the goal not among them: each is taken from the
    // open list in turn, and the budget is spent before the list runs dry.
    const grid_point nowhere{-2, -2};
    return flood(start, goalOpen ? goal : nowhere, budget) == flood_end::limit;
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
            if (request.points.size() > static_cast<std::size_t>(node_count_)) break;
        }
        const std::size_t steps = request.points.size() - 1;
        if (steps > 32767)
            request.points.clear();
        else
            request.point_count = static_cast<std::int16_t>(steps);
    }
    request.visits += visits_;
    request.search_id = 0;
    clear_open();
    return true;
}
