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
// Finding the insertion place fast: only a node whose f is greater than that
// of every node before it (a "record") can be the first with f >= a new f,
// and records stand in increasing f. Once a walk down the list grows long,
// the records are kept in an ordered set of f (a three-level bit set), so an
// insertion finds its place without walking; a pop or a changed f re-marks
// the records after it only until the marks agree again.
//
// One search runs at a time; starting another abandons an unfinished one.
//
// A search made in one call (route) is not run when its end is known
// beforehand: a goal that cannot be reached (not enterable, or in a pocket
// of enterable cells that holds nothing next to the start) while the start
// reaches at least `budget` cells. Every one of those cells would be taken
// from the open list before the list runs dry, so the budget runs out with
// no path, which is what such a search gives. Two floods over the grid tell
// it, at a fraction of the search's cost per cell.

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

// 24 bytes (grids are at most 2048 cells across); h is worked out again when
// needed and g is kept in the cell's slot, where the check of every neighbour reads it.
struct path_node
{
    std::int32_t f = 0;
    std::int32_t parent = -1;
    std::int32_t next_open = -1;  // the next node of the open list, -1 at its end
    std::int32_t previous_open = -1;
    std::int16_t x = 0, z = 0;
    std::uint8_t successors = 0;  // bit k: the neighbour in direction k was reached from here
    bool closed = false;
    bool record = false;  // open, and its f is greater than every f before it in the list
};
static_assert(sizeof(path_node) == 24);

// An ordered set of small integers (0 .. size - 1) with the least member not
// below a value; each member maps to one node.
class path_key_set
{
public:
    void resize(std::int32_t size);
    std::int32_t size() const { return size_; }
    void insert(std::int32_t key, std::int32_t node)
    {
        const std::size_t i = static_cast<std::size_t>(key);
        nodes_[i] = node;
        std::uint64_t& word = level_[0][i >> 6];
        // Most keys land in a word that holds others already: the upper levels are set.
        if (word != 0)
            word |= std::uint64_t{1} << (i & 63);
        else
            insert_into_empty_word(i);
    }
    // The node of member `key`, -1 when `key` is not a member.
    std::int32_t node_of(std::int32_t key) const { return nodes_[static_cast<std::size_t>(key)]; }
    // `key` (a member) maps to `node` from now on.
    void retarget(std::int32_t key, std::int32_t node) { nodes_[static_cast<std::size_t>(key)] = node; }
    // Removes `key` when it maps to `node` (a later insert may have taken it over).
    void erase(std::int32_t key, std::int32_t node);
    // The node of the least member >= key, -1 when there is none.
    std::int32_t node_from(std::int32_t key) const;
    // The node of the greatest member < key, -1 when there is none.
    std::int32_t node_before(std::int32_t key) const;
    std::int32_t count() const;

private:
    void insert_into_empty_word(std::size_t i);
    std::int32_t size_ = 0;
    // Level 0 holds the members, level k + 1 the non-empty words of level k; all three in one block.
    std::vector<std::uint64_t> bits_;
    std::uint64_t* level_[3] = {};
    std::size_t words_[3] = {};
    std::vector<std::int32_t> nodes_;  // -1 for a key that is not a member
};

class path_finder
{
public:
    static constexpr int kRouteBudget = 7500;

    // True when finished (request.points/point_count hold the path, maybe
    // none); false when the budget ran out first (call again to continue).
    bool search(path_request& request, const path_grid& grid, grid_point start, grid_point goal, int budget);
    // A search in one call, kept for no later call: as search, but an
    // unfinished one is cancelled, and one that would spend its whole
    // budget without reaching the goal (see above) is not run.
    bool route(path_request& request, const path_grid& grid, grid_point start, grid_point goal, int budget);
    void cancel(path_request& request);
    // Neighbour visits of the last call (none for one given up unsearched).
    int visits() const { return visits_; }
    // Tests: the open list of an unfinished search is linked both ways and, when the
    // record set is kept, its marks and the set hold exactly the list's records.
    bool open_list_consistent() const;
    bool records_kept() const { return records_on_; }

private:
    // Cells a goal's pocket may hold for the search to be known unfinished.
    static constexpr int kPocketCells = 1024;
    // True when a search from start (in the grid) could not reach goal
    // (in the grid, not start) before taking `budget` nodes from the open list.
    bool out_of_reach(const path_grid& grid, grid_point start, grid_point goal, int budget);
    bool finish(path_request& request, int endNode);
    void grow_pool();
    struct cell_slot;
    // A new open node on (x, z), reached from `parent`; `slot` is its cell's.
    void open_node(int parent, int x, int z, std::int32_t g, int cost, cell_slot& slot);
    // `parent` reaches `node` in g steps, fewer than before.
    void improve(int parent, int node, std::int32_t g);
    void propagate(int from);
    void push_open(int node);
    int pop_open();
    // Node `node` (open) takes f `f`; the records after it are marked again.
    void set_open_f(int node, std::int32_t f);
    // Marks records from `from` on, given the greatest f before it now and as
    // it was, until the two agree.
    void mark_records(int from, std::int64_t before, std::int64_t oldBefore);
    void clear_open();
    void drop_records();
    void build_records();
    void give_up_records();
    std::int32_t key_of(std::int32_t f) const { return f + kKeyOffset; }
    static constexpr std::int32_t kKeyOffset = 512;

    const path_grid* grid_ = nullptr;
    grid_point goal_{};
    // The node pool, kept across searches; node_count_ of them are this search's.
    std::vector<path_node> nodes_;
    std::int32_t node_count_ = 0;
    std::int32_t open_head_ = -1;  // the open list, linked through next_open
    std::int32_t open_tail_ = -1;
    path_key_set records_;         // the records' f (as keys)
    bool records_on_ = false;      // the record set is kept (else insertions walk the list)
    bool records_barred_ = false;  // an f outside the set's range: this search walks
    static constexpr int kWalkLimit = 48;
    std::vector<std::int32_t> closed_;  // in closing order
    struct cell_slot
    {
        std::uint32_t stamp = 0;  // the slot is this search's when it equals stamp_
        // The cell's node; below 0, ~call: the cell could not be entered in that call
        // of this search (the grid cannot change within a call, only between them).
        std::int32_t node = -1;
        std::int32_t g = 0;  // the node's steps from the start; read with the slot, so kept here
    };
    cell_slot& slot_of(const path_node& n)
    {
        return cell_slots_[static_cast<std::size_t>(n.x) * static_cast<std::size_t>(depth_) +
                           static_cast<std::size_t>(n.z)];
    }
    std::vector<cell_slot> cell_slots_;
    std::vector<std::int32_t> stack_;
    // The floods of out_of_reach: a cell is marked when it equals flood_stamp_.
    std::vector<std::uint32_t> flood_marks_;
    std::vector<std::int32_t> flood_queue_;  // the runs' seeds, x << 16 | z
    std::uint32_t flood_stamp_ = 0;
    std::uint32_t stamp_ = 0;
    std::int32_t call_ = 0;             // calls of this search before the running one
    std::int32_t call_first_node_ = 0;  // the nodes from here on were made in the running call
    std::uint32_t search_id_ = 0;
    int visits_ = 0;
    int width_ = 0, depth_ = 0;
};
