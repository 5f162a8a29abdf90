#pragma once
// Sight lines over the terrain cells: one integer walk from the start cell
// towards the end cell (never examining the end cell) that stops where the
// ground or an opaque element reaches the line, and adds up an obscuration
// from smoke, elements and the weather; 1000 or more blocks the view.
// End points outside the grid are clamped to its border cells first.

#include <array>
#include <cstdint>
#include <vector>

#include "scenario/world_point.h"
#include "sim/terrain_grid.h"

// Obscuration added for every cell a sight line walks; the scenario's weather
// selects it. 0 until a scenario sets it.
extern std::int32_t weather_sight_cost;

// Spotting and aiming: true when the target is visible from the eye; then
// `obscuration` holds the total (the caller keeps it as the viewer's
// sight_obscuration). Eye and target heights are taken as given.
bool sight_line_clear(const terrain_grid& grid, const world_point& eye, const world_point& target,
                      std::int32_t& obscuration);

// sight_line_clear's answer for lines between numbered viewers (the battle's
// soldier slots), remembered per pair: men who stay put look at the same men
// tick after tick. An answer is reused only while the end cells, the heights
// in eighths, the weather and the grid's sight revision are all as they were,
// so it is always the walk's own. Slots outside [0, slots) are walked every time.
// Not shared between threads.
class sight_pair_memo
{
    struct pair;

public:
    explicit sight_pair_memo(int slots);
    bool clear(const terrain_grid& grid, int from, int to, const world_point& eye, const world_point& target);
    // What clear() would answer from memory alone, walking nothing and changing
    // nothing: 1 clear, 0 blocked, -1 when no valid answer is remembered.
    int known(const terrain_grid& grid, int from, int to, const world_point& eye,
              const world_point& target) const;

    // known() for one eye and many targets in turn, the eye's cell and row
    // looked up once. Reads the memo live, so clear() may be asked between
    // targets for the same eye; the memo must outlive it. Knows nothing once
    // the grid's sight revision or the weather differs from when it was made.
    class eye_lines
    {
    public:
        int known(const terrain_grid& grid, int to, const world_point& target) const;

    private:
        friend class sight_pair_memo;
        const pair* pairs_ = nullptr;  // the eye's row of the table; null: nothing known
        std::uint64_t revision_ = 0;
        std::int32_t weather_ = 0;
        std::uint32_t generation_ = 0;
        int slots_ = 0;
    };
    eye_lines lines_from(const terrain_grid& grid, int from, const world_point& eye) const;

private:
    struct row
    {
        std::uint64_t revision = 0;
        std::int32_t x0 = 0, z0 = 0, y0 = 0, weather = 0;
        std::uint32_t generation = 0;  // 0: nothing remembered
    };
    struct pair
    {
        std::uint32_t generation = 0;
        std::int32_t y1 = 0;
        std::uint16_t x1 = 0, z1 = 0;
        bool clear = false;
    };
    int slots_ = 0;
    std::vector<row> rows_;
    std::vector<pair> pairs_;  // from * slots + to
};

// The cover map's walk: no smoke, weather cost passed in. When blocked,
// `distance` is the distance in cells from the start cell to the stopping cell.
// The obscuration doubles at each element like the other walks.
bool cover_sight_line(const terrain_grid& grid, const world_point& start, const world_point& end,
                      std::int32_t weather, float& distance, std::int32_t& obscuration);

// Eye heights above the ground by unit kind 0-3 (the scenario's sight heights).
using sight_heights = std::array<float, 4>;
inline constexpr sight_heights kDefaultSightHeights{0.67f, 1.5f, 2.0f, 3.0f};

// The fire arrow: true when the walk reached the end (or stopped in the start
// cell). distances[k] (k = 0-2) is set to the distance in cells to the cell
// where the obscuration first reached thresholds[k]; when the walk stops,
// distances[3] is the distance to the stopping cell. The caller zeroes them.
bool trace_line_of_sight(const terrain_grid& grid, const world_point& start, const world_point& end,
                         int startKind, int endKind, std::array<float, 4>& distances,
                         const std::array<std::int32_t, 4>& thresholds,
                         const sight_heights& heights = kDefaultSightHeights);
