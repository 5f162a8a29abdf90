/*
 * Builds the battle grid and marks smoke and blocking on it. The sizes are fixed first, then the
 * build copies the world's type bytes and packs element, blocked flag, neighbour bits and height
 * into one word per cell. World positions reach the cells through one clamping conversion, so a
 * point outside the world lands on an edge cell. Smoke and blocking then change single bit fields
 * of those words in place. Changes that a sight line could notice also draw a new revision number,
 * which makes results remembered under the old number stale.
 */
#include "sim/terrain_grid.h"

#include <algorithm>
#include <atomic>
#include <cmath>

// An empty string means the size is accepted, and set_dimensions tests for exactly that. The
// square test comes first, so the range test needs to look at the width alone.
std::string grid_size_error(int width, int depth)
{
    if (width != depth)
        return "The world is " + std::to_string(width) + " x " + std::to_string(depth) +
               " cells; battle grids must be square.";
    if (width < kMinGridCells || width > kMaxGridCells)
        return "The world is " + std::to_string(width) + " cells across; battle grids must be " +
               std::to_string(kMinGridCells) + " to " + std::to_string(kMaxGridCells) + " cells across.";
    return {};
}

element_lookup make_element_lookup(const element_table* table)
{
    element_lookup out{};
    if (!table) return out;
    for (int t = 0; t < 128; ++t)
    {
        const element_row* r = table->at(t);
        // A missing row leaves the record all zero. Its passable values are then 0, so
        // neighbours_passable treats that element as closed to each movement class.
        if (!r) continue;
        element_info& e = out[static_cast<std::size_t>(t)];
        e.height = r->word[element_row::kHeight];
        e.flags = r->word[element_row::kFlags];
        for (int i = 0; i < 4; ++i) e.sight_cost[static_cast<std::size_t>(i)] = r->word[17 + i];
        // Move values are percentages; a step costs 100 minus one, so a wild
        // value in the file must not overflow that or a route's sum of steps.
        constexpr std::int32_t kMoveLimit = 10000;
        for (int i = 0; i < 3; ++i)
            e.stance_move[static_cast<std::size_t>(i)] = std::clamp(r->word[24 + i], -kMoveLimit, kMoveLimit);
        for (int i = 0; i < 5; ++i)
            e.passable[static_cast<std::size_t>(i)] = std::clamp(r->word[27 + i], -kMoveLimit, kMoveLimit);
        e.word10 = r->word[10];
        e.word14 = r->word[14];
    }
    return out;
}

bool load_element_table()
{
    return read_elements_data_base("data\\base\\3d_elements.txt");
}

namespace
{
// Shared by all grids, so two grids never hold the same number and a result remembered for one
// cannot match another.
std::atomic<std::uint64_t> last_sight_revision{0};

// A grid coordinate truncated toward zero and kept inside [0, n-1]; NaN goes to 0.
int clamp_cell(float v, int n)
{
    // Written as a negated test because NaN fails every comparison and so lands here too.
    if (!(v > 0.0f)) return 0;
    // Compared as floats before the cast, since converting a float too large for int is undefined.
    if (v >= static_cast<float>(n)) return n - 1;
    return std::min(static_cast<int>(v), n - 1);
}
}  // namespace

void terrain_grid::sight_cells_changed()
{
    // The first number handed out is 1; 0 stays with a grid that has not been set up. Relaxed
    // order is enough because only uniqueness matters.
    sight_revision_ = last_sight_revision.fetch_add(1, std::memory_order_relaxed) + 1;
}

int terrain_grid::set_dimensions(const terrain_source& world)
{
    // Emptied before the size test, so a refused world leaves cell_count_ at 0 and build_cells
    // then returns false.
    release();
    const int w = world.logic_width(), h = world.logic_depth();
    if (!grid_size_error(w, h).empty()) return 0;
    width_ = w;
    depth_ = h;
    widthF_ = static_cast<float>(w);
    depthF_ = static_cast<float>(h);
    cell_count_ = w * h;
    origin_ = world.origin();
    sight_cells_changed();
    return cell_count_;
}

bool terrain_grid::build_cells(const terrain_source& world, const element_table* elements)
{
    if (cell_count_ <= 0) return false;
    elements_ = make_element_lookup(elements);
    const std::size_t n = static_cast<std::size_t>(cell_count_);
    cells_.assign(n + 2, 0);
    heights_.assign(n, 0.0f);
    types_.assign(n, 0);
    rows_.assign(static_cast<std::size_t>(width_) + 2, 0);
    // All type bytes are copied before any word is built, because neighbours_passable looks at
    // cells on every side, including rows the main loop has not reached.
    for (int x = 0; x < width_; ++x)
        for (int z = 0; z < depth_; ++z)
            types_[static_cast<std::size_t>(cell_index(x, z))] = world.logic_type(x, z);
    const bool land = world.has_land();
    for (int x = 0; x < width_; ++x)
    {
        rows_[static_cast<std::size_t>(x)] = x * width_;
        for (int z = 0; z < depth_; ++z)
        {
            // Sampled at the cell centre, where the path grid and the cover map stand.
            const float wx = static_cast<float>(x) * 2.5f + origin_.x + 1.25f;
            const float wz = static_cast<float>(z) * 2.5f + origin_.z + 1.25f;
            float height = land ? world.ground_height(wx, wz) : 2.0f * 2.5f + origin_.y;
            if (!std::isfinite(height)) height = origin_.y;
            const std::size_t i = static_cast<std::size_t>(cell_index(x, z));
            heights_[i] = height;
            // Heights are stored in eighths with the fraction cut: 12.3 becomes 98.4, then 98,
            // which reads back as 12.25. Negative heights become 0 in the word, while heights_
            // keeps the sampled value.
            const float eighths = std::clamp(height * 8.0f, 0.0f, 65535.0f);
            terrain_cell c = static_cast<terrain_cell>(eighths) << cell_bits::kHeightShift;
            c |= types_[i];  // the type byte: element in 0-6, blocked in 7
            // The class bits mean "not passable", so a set bit closes the cell. Class 1 has no bit
            // in the word.
            if (!neighbours_passable(x, z, 0)) c |= cell_bits::kClass0;
            if (!neighbours_passable(x, z, 2)) c |= cell_bits::kClass2;
            if (!neighbours_passable(x, z, 3)) c |= cell_bits::kClass3;
            if (!neighbours_passable(x, z, 4)) c |= cell_bits::kClass4;
            cells_[i] = c;
        }
    }
    // Cover eyes stand on the origin's height when no land is loaded.
    if (!land) std::fill(heights_.begin(), heights_.end(), origin_.y);
    sight_cells_changed();
    return true;
}

// origin_ and elements_ keep their old values, so test cell_count() to learn whether the grid is
// usable.
void terrain_grid::release()
{
    cells_.clear();
    heights_.clear();
    types_.clear();
    rows_.clear();
    width_ = depth_ = cell_count_ = 0;
    widthF_ = depthF_ = 0.0f;
    sight_cells_changed();
}

// Tests the eight cells around (x, z), not the cell itself. Border cells fail at once because part
// of their ring lies outside the grid. The blocked bit is masked off, so only the element decides.
bool terrain_grid::neighbours_passable(int x, int z, int movementClass) const
{
    if (x - 1 < 0 || z - 1 < 0 || x + 1 >= width_ || z + 1 >= depth_) return false;
    if (movementClass < 0 || movementClass > 4) return false;
    static constexpr int kDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
    static constexpr int kDz[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    for (int k = 0; k < 8; ++k)
    {
        const std::uint8_t type = types_[static_cast<std::size_t>(cell_index(x + kDx[k], z + kDz[k]))];
        if (elements_[type & 0x7F].passable[static_cast<std::size_t>(movementClass)] == 0) return false;
    }
    return true;
}

int terrain_grid::neighbour_cell(int cell, int direction) const
{
    // One step in x is a whole row of width_ cells and one step in z is a single cell. With a
    // width of 100, direction 3 takes cell 505 (5, 5) to 606 (6, 6). From the last z of a row,
    // direction 2 runs on into the next row, so callers must check the edge.
    switch (direction)
    {
        case 0:
            return cell - width_;
        case 1:
            return cell - width_ + 1;
        case 2:
            return cell + 1;
        case 3:
            return cell + width_ + 1;
        case 4:
            return cell + width_;
        case 5:
            return cell + width_ - 1;
        case 6:
            return cell - 1;
        case 7:
            return cell - width_ - 1;
        default:
            return cell;
    }
}

grid_square terrain_grid::square_bounds(int x, int z, int r) const
{
    return {std::max(0, x - r), std::min(x + r, width_ - 1), std::max(0, z - r), std::min(z + r, depth_ - 1)};
}

void terrain_grid::cell_of(const world_point& p, int& x, int& z) const
{
    // 0.4 is 1 / 2.5, the inverse of the cell size: 12 units from the origin gives 4.8, so cell 4.
    // The grid must not be empty, or the clamp yields -1.
    x = clamp_cell((p.x - origin_.x) * 0.4f, width_);
    z = clamp_cell((p.z - origin_.z) * 0.4f, depth_);
}

void terrain_grid::clamp_to_grid(float (&v)[3]) const
{
    // Needs the dimensions set; with a width of 0 the upper limit would fall below the lower,
    // which std::clamp does not allow.
    v[0] = std::clamp(v[0], 0.0f, widthF_ - 1.0f);
    v[1] = std::clamp(v[1], 0.0f, static_cast<float>(kVerticalCells) - 1.0f);
    v[2] = std::clamp(v[2], 0.0f, depthF_ - 1.0f);
}

world_point terrain_grid::cell_centre(int x, int z) const
{
    return {static_cast<float>(x) * 2.5f + origin_.x + 1.25f, centre_height(x, z),
            static_cast<float>(z) * 2.5f + origin_.z + 1.25f};
}

int terrain_grid::add_density(int cell, int times)
{
    terrain_cell& c = cells_[static_cast<std::size_t>(cell)];
    int d = static_cast<int>((c & cell_bits::kSmoke) >> cell_bits::kSmokeShift);
    // Stops at 3, the most two bits can hold; a further step would carry into the reserved bit.
    for (int i = 0; i < times && d < 3; ++i) ++d;
    c = (c & ~cell_bits::kSmoke) | (static_cast<terrain_cell>(d) << cell_bits::kSmokeShift);
    return d;
}

void terrain_grid::add_smoke(const world_point& p, int radiusUnits)
{
    if (cell_count_ <= 0) return;
    sight_cells_changed();
    int cx, cz;
    cell_of(p, cx, cz);
    // World units become whole cells, at least 1. A radius of 20 gives r = 8 and a core of 8 / 3 =
    // 2, so cells near the centre gain two steps and the outer ones gain one.
    const int r = std::max(1, static_cast<int>(static_cast<float>(radiusUnits) * 0.4f));
    const grid_square s = square_bounds(cx, cz, r);
    for (int x = s.x0; x < s.x1; ++x)
        for (int z = s.z0; z < s.z1; ++z) add_density(cell_index(x, z), 1);
    const int core = r / 3;
    // A radius under 3 cells has no core square, so the centre cell alone takes the second step.
    if (core == 0)
    {
        add_density(cell_index(cx, cz), 1);
        return;
    }
    const grid_square k = square_bounds(cx, cz, core);
    for (int x = k.x0; x < k.x1; ++x)
        for (int z = k.z0; z < k.z1; ++z) add_density(cell_index(x, z), 1);
}

// The radius is in cells here, not in world units as in add_smoke, and the density drops straight
// to 0 however often smoke was added.
void terrain_grid::clear_smoke(const world_point& p, int radiusCells)
{
    if (cell_count_ <= 0) return;
    int cx, cz;
    cell_of(p, cx, cz);
    const grid_square s = square_bounds(cx, cz, radiusCells);
    for (int x = s.x0; x < s.x1; ++x)
        for (int z = s.z0; z < s.z1; ++z)
            cells_[static_cast<std::size_t>(cell_index(x, z))] &= ~cell_bits::kSmoke;
    sight_cells_changed();
}

void terrain_grid::mark_blocked(const world_point& p, float radiusUnits, bool set)
{
    if (cell_count_ <= 0 || !std::isfinite(radiusUnits)) return;
    int cx, cz;
    cell_of(p, cx, cz);
    // The upper limit keeps the cast and the multiplication by 10 inside int. A radius of 12.7
    // becomes 12, then 120 / 25 = 4 cells.
    const float clamped = std::clamp(radiusUnits, 0.0f, 100000.0f);
    const int r = static_cast<int>(clamped) * 10 / 25;
    const grid_square s = square_bounds(cx, cz, r);
    for (int x = s.x0; x < s.x1; ++x)
        for (int z = s.z0; z < s.z1; ++z)
        {
            terrain_cell& c = cells_[static_cast<std::size_t>(cell_index(x, z))];
            c = set ? (c | cell_bits::kBlocked) : (c & ~cell_bits::kBlocked);
        }
}

int terrain_grid::footprint_cells(const world_point& p, int size, int mode, int direction)
{
    if (cell_count_ <= 0 || size <= 0) return 0;
    // At 30 the square fills all 900 entries of scratch_; the stretched band, 2s by s / 2, never
    // needs more.
    const int s = std::min(size, 30);
    int a = s, b = s;
    bool diagonal = false;
    if (mode == 1)
    {
        if (direction == 0 || direction == 4)
            a = 2 * s, b = s / 2;
        else if (direction == 2 || direction == 6)
            a = s / 2, b = 2 * s;
        else if (direction >= 1 && direction <= 7)
            diagonal = true;
    }
    // A band can be wider than a small world; it stays inside.
    a = std::min(a, width_);
    b = std::min(b, depth_);
    if (a <= 0 || b <= 0) return 0;
    int cx, cz;
    cell_of(p, cx, cz);
    int count = 0;
    if (!diagonal)
    {
        // Shifts the centre so that the whole rectangle fits. With a = 5 the centre may run from 2
        // to width_ - 3, as the cells reach two to either side; an even a reaches one cell less on
        // the high side.
        cx = std::clamp(cx, a / 2, width_ - a / 2 - (a & 1));
        cz = std::clamp(cz, b / 2, depth_ - b / 2 - (b & 1));
        for (int j = 0; j < a; ++j)
            for (int i = 0; i < b; ++i)
                scratch_[static_cast<std::size_t>(count++)] = cell_index(cx + j - a / 2, cz + i - b / 2);
        return count;
    }
    // Runs of s cells, each cell one row and one column on; runs one row apart.
    const int colStep = (direction == 1 || direction == 5) ? 1 : -1;
    const int runStep = (direction == 1 || direction == 7) ? 1 : -1;
    // The slanted shape can span 2n - 1 cells in x but only n in z, hence half the width against
    // the full depth. On a small world this returns fewer than s * s cells.
    const int n = std::min({s, width_ / 2, depth_});
    // Offsets of cell (i, j) from the first: x = i + j * runStep, z = i * colStep.
    const int xLo = runStep > 0 ? 0 : -(n - 1), xHi = runStep > 0 ? 2 * (n - 1) : n - 1;
    const int zLo = colStep > 0 ? 0 : -(n - 1), zHi = colStep > 0 ? n - 1 : 0;
    // Puts the middle of the shape's extent on the point's cell. With n = 4 and runStep 1 the x
    // offsets run 0 to 6, so x0 starts at cx - 3, and the clamps then hold it within 0 to width_ -
    // 7.
    int x0 = cx - (xLo + xHi) / 2, z0 = cz - (zLo + zHi) / 2;
    x0 = std::clamp(x0, -xLo, width_ - 1 - xHi);
    z0 = std::clamp(z0, -zLo, depth_ - 1 - zHi);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            scratch_[static_cast<std::size_t>(count++)] = cell_index(x0 + i + j * runStep, z0 + i * colStep);
    return count;
}
