#include "sim/cover_map.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>
#include <tuple>

#include "platform/sys/diag.h"
#include "platform/sys/file.h"
#include "platform/sys/threads.h"
#include "sim/detail/exact_divide.h"
#include "sim/detail/sight_walk.h"
#include "sim/line_of_sight.h"

namespace
{
constexpr std::int32_t kCoverWeather = 10;  // the build's own weather, whatever the scenario's
constexpr double kPi = 3.14159265358979323846;

// Blocking distances are summed exactly as integers in units of 2^-23 cells:
// every distance sqrt(dx^2 + dz^2) >= 1 is a float whose last bit is at least
// 2^-23, so the sum does not depend on the order the lines are taken in.
constexpr double kDistanceScale = 8388608.0;

std::int64_t scaled_distance(float d)
{
    return static_cast<std::int64_t>(static_cast<double>(d) * kDistanceScale);
}

float cell_distance(int dx, int dz)
{
    const float fx = static_cast<float>(dx), fz = static_cast<float>(dz);
    return std::sqrt(fx * fx + fz * fz);
}

struct sector_sums
{
    std::int32_t lines[8] = {};
    std::int32_t blocked[8] = {};
    std::int64_t distance[8] = {};
};

cover_cell store(const sector_sums& s)
{
    cover_cell out{};
    for (int k = 0; k < 8; ++k)
    {
        const auto bytes = cover_sector_bytes(s.lines[k], s.blocked[k], s.distance[k]);
        out[static_cast<std::size_t>(2 * k)] = bytes[0];
        out[static_cast<std::size_t>(2 * k + 1)] = bytes[1];
    }
    return out;
}

std::int32_t eye_eighths(const terrain_grid& grid, int x, int z)
{
    return sight_detail::eighths(grid.centre_height(x, z) + 1.5f);
}
}  // namespace

std::array<std::uint8_t, 2> cover_sector_bytes(int lines, int blocked, std::int64_t scaledDistanceSum)
{
    if (lines <= 0) return {0, 0};
    const std::int64_t share = static_cast<std::int64_t>(blocked) * 255 / lines;
    const std::int64_t whole = scaledDistanceSum >> 23;  // trunc of the exact sum
    // Real worlds can have mean distances past 255: they stay at 255 instead of wrapping.
    const std::int64_t mean = std::min<std::int64_t>(whole / lines, 255);
    return {static_cast<std::uint8_t>(share), static_cast<std::uint8_t>(mean)};
}

int cover_sector(int dx, int dz)
{
    // Heading 0 along -Z, pi/2 along +X, in [0, 2 pi).
    double heading = std::atan2(static_cast<double>(dx), -static_cast<double>(dz));
    if (heading < 0.0) heading += 2.0 * kPi;
    if (heading <= kPi / 8.0 || heading >= 15.0 * kPi / 8.0) return 0;
    for (int k = 1; k < 8; ++k)
        if (heading > k * kPi / 4.0 - kPi / 8.0 && heading <= k * kPi / 4.0 + kPi / 8.0) return k;
    return 0;
}

cover_cell cover_cell_reference(const terrain_grid& grid, int x, int z)
{
    const int w = grid.width(), h = grid.depth();
    world_point eye = grid.cell_centre(x, z);
    eye.y += 1.5f;
    sector_sums s;
    for (int sx = 0; sx < w; ++sx)
        for (int sz = 0; sz < h; ++sz)
        {
            if (std::abs(sx - x) <= 1 && std::abs(sz - z) <= 1) continue;
            world_point target = grid.cell_centre(sx, sz);
            target.y += 1.5f;
            const int k = cover_sector(sx - x, sz - z);
            ++s.lines[k];
            float distance = 0.0f;
            std::int32_t obscuration = 0;
            if (!cover_sight_line(grid, eye, target, kCoverWeather, distance, obscuration))
            {
                ++s.blocked[k];
                s.distance[k] += scaled_distance(distance);
            }
        }
    return store(s);
}

std::vector<cover_cell> build_cover_cells_reference(const terrain_grid& grid)
{
    std::vector<cover_cell> out(static_cast<std::size_t>(std::max(0, grid.cell_count())));
    for (int x = 0; x < grid.width(); ++x)
        for (int z = 0; z < grid.depth(); ++z)
            out[static_cast<std::size_t>(grid.cell_index(x, z))] = cover_cell_reference(grid, x, z);
    return out;
}

namespace
{
// The fast build. Lines from one eye whose walks visit the same first cells
// and take the same decision at every step up to a stop stop in the same cell.
// Each decision (ground, opaque element, cost band, nothing) depends on the
// line only through its clearance, which grows with the line's slope, so a
// blocked walk yields the interval of slopes for which every decision up to
// its stop stays the same. Later lines from the same eye through the same
// first cells with a slope in that interval reuse the result without walking.
// Prefixes are keyed exactly by their cell sequence at a few depths.
constexpr int kLevels = 6;
constexpr int kLevelDepth[kLevels] = {4, 8, 16, 32, 64, 99};

struct cached_stop
{
    std::uint32_t stamp = 0;  // eye + 1
    std::int64_t lo = 0, hi = -1;
    std::int64_t distance = 0;
};

std::int64_t ceil_div(std::int64_t a, std::int64_t b)  // b > 0
{
    return a / b + ((a % b) > 0 ? 1 : 0);
}

struct interval_walk
{
    bool blocked = false;
    int stop_step = 0, stop_x = 0, stop_z = 0;
    std::int64_t lo = INT64_MIN, hi = INT64_MAX;
};

// The cover walk (weather 10, no smoke) that also narrows the slope interval.
// Heights must be >= 0 so that the rounding is floor((h + 32768) / 65536).
interval_walk walk_with_interval(const terrain_cell* cells, int rowStride, const element_info* elements,
                                 int x0, int z0, std::int32_t y0, int x1, int z1, std::int32_t y1)
{
    interval_walk out;
    const int dx = std::abs(x1 - x0), dz = std::abs(z1 - z0);
    const int sx = x1 >= x0 ? 1 : -1, sz = z1 >= z0 ? 1 : -1;
    const bool majorX = dx > dz;
    const int n = majorX ? dx : dz;
    const int m = majorX ? dz : dx;
    if (n == 0) return out;
    std::int64_t h = static_cast<std::int64_t>(y0) * 65536;
    const std::int64_t slope = (static_cast<std::int64_t>(y1 - y0) * 65536) / n;
    const std::int64_t base = static_cast<std::int64_t>(y0) * 65536 + 32768;
    int e = n / 2;
    int x = x0, z = z0;
    std::int32_t obs = 0;
    constexpr std::int64_t kInf = INT64_MAX / 4;
    for (int i = 0; i < n; ++i)
    {
        const terrain_cell c = cells[x * rowStride + z];
        const std::int64_t g = static_cast<std::int64_t>(c >> cell_bits::kHeightShift);
        const std::int64_t clearance = h / 65536 + ((h >> 15) & 1) - g;
        bool stop = false;
        std::int64_t cLo = -kInf, cHi = kInf;  // the clearances that take the same decision here
        if (clearance <= 0)
        {
            cHi = 0;
            stop = true;
        }
        else if (i != 0)
        {
            const element_info& el = elements[c & cell_bits::kElement];
            if (el.height >= clearance)
            {
                cLo = 1;
                cHi = el.height;
                if (el.flags & 1)
                    stop = true;
                else
                {
                    const int band = clearance <= 6 ? 0 : clearance <= 12 ? 1 : clearance <= 16 ? 2 : 3;
                    static constexpr std::int64_t kBandLo[4] = {1, 7, 13, 17}, kBandHi[4] = {6, 12, 16, kInf};
                    cLo = std::max<std::int64_t>(1, kBandLo[band]);
                    cHi = std::min<std::int64_t>(el.height, kBandHi[band]);
                    obs = static_cast<std::int32_t>(2u * static_cast<std::uint32_t>(obs) +
                                                    static_cast<std::uint32_t>(el.sight_cost[band]));
                }
            }
            else
            {
                cLo = std::max<std::int64_t>(1, static_cast<std::int64_t>(el.height) + 1);
            }
        }
        if (i != 0)
        {
            // clearance >= A  <=>  slope >= ceil(((A + g) * 65536 - base) / i); <= B likewise.
            if (cLo > -kInf) out.lo = std::max(out.lo, ceil_div((cLo + g) * 65536 - base, i));
            if (cHi < kInf) out.hi = std::min(out.hi, ceil_div((cHi + g + 1) * 65536 - base, i) - 1);
        }
        if (!stop)
        {
            obs = static_cast<std::int32_t>(static_cast<std::uint32_t>(obs) +
                                            static_cast<std::uint32_t>(kCoverWeather));
            stop = obs >= 1000;
        }
        if (stop)
        {
            out.blocked = true;
            out.stop_step = i;
            out.stop_x = x;
            out.stop_z = z;
            return out;
        }
        h += slope;
        if (majorX)
            x += sx;
        else
            z += sz;
        e += m;
        if (e >= n)
        {
            e -= n;
            if (majorX)
                z += sz;
            else
                x += sx;
        }
    }
    return out;
}

// The cover walk of sight_detail::walk (weather 10, no smoke) with the cell
// index stepped directly and the start cell taken out of the loop. Returns
// false when the line is clear; else the stop cell's offset from the start.
bool plain_cover_walk(const terrain_cell* cells, int rowStride, const element_info* elements, int x0, int z0,
                      std::int32_t y0, int x1, int z1, std::int32_t y1, int& stopDx, int& stopDz)
{
    const int dx = std::abs(x1 - x0), dz = std::abs(z1 - z0);
    const int sx = x1 >= x0 ? 1 : -1, sz = z1 >= z0 ? 1 : -1;
    const bool majorX = dx > dz;
    const int n = majorX ? dx : dz;
    const int m = majorX ? dz : dx;
    if (n == 0) return false;
    std::int64_t h = static_cast<std::int64_t>(y0) * 65536;
    const std::int64_t slope = (static_cast<std::int64_t>(y1 - y0) * 65536) / n;
    const std::ptrdiff_t majorStep = majorX ? sx * rowStride : sz;
    const std::ptrdiff_t minorStep = majorX ? sz : sx * rowStride;
    const terrain_cell* p = cells + static_cast<std::ptrdiff_t>(x0) * rowStride + z0;
    int e = n / 2, minor = 0, i = 0;
    std::uint32_t obs = 0;
    bool stop = static_cast<std::int64_t>(h / 65536 + ((h >> 15) & 1)) -
                    static_cast<std::int64_t>(*p >> cell_bits::kHeightShift) <=
                0;
    if (!stop)
    {
        obs += static_cast<std::uint32_t>(kCoverWeather);
        stop = static_cast<std::int32_t>(obs) >= 1000;
    }
    while (!stop)
    {
        if (++i >= n) return false;
        h += slope;
        p += majorStep;
        e += m;
        if (e >= n)
        {
            e -= n;
            p += minorStep;
            ++minor;
        }
        const terrain_cell c = *p;
        const std::int64_t clearance =
            h / 65536 + ((h >> 15) & 1) - static_cast<std::int64_t>(c >> cell_bits::kHeightShift);
        if (clearance <= 0) break;
        const element_info& el = elements[c & cell_bits::kElement];
        if (el.height >= clearance)
        {
            if (el.flags & 1) break;
            const int band = clearance <= 6 ? 0 : clearance <= 12 ? 1 : clearance <= 16 ? 2 : 3;
            obs = 2u * obs + static_cast<std::uint32_t>(el.sight_cost[band]);
        }
        obs += static_cast<std::uint32_t>(kCoverWeather);
        stop = static_cast<std::int32_t>(obs) >= 1000;
    }
    stopDx = majorX ? sx * i : sx * minor;
    stopDz = majorX ? sz * minor : sz * i;
    return true;
}

// The sweep build. The cells a line walks depend only on the ratio a = M / N
// of its minor and major lengths: step i lands on minor offset
// floor(1/2 + i a), because the walk's error term starts at N / 2. So for one
// eye and one octant, the lines fall into direction classes bounded by
// a = (2k - 1) / 2i, and every line of a class walks the same cells for its
// first 100 steps, which is as far as any line gets (the weather alone
// reaches 1000 by step 99). At each step the decision (ground, opaque
// element, cost band, nothing) depends on a line only through its sight
// height, which grows with its slope once the height is >= 0; so one walk per
// node of the class tree carries a sorted partition of slopes into pieces
// that are still going (with their obscuration) or stopped at a step. Each
// target then reads its stop from its class's partition; a line shorter than
// its stop step is clear. The tree is kept small: a node walks only the
// slopes its classes' lines have (a range-min table over the classes), and
// slopes whose sight line passes above the cell's ground and element take the
// weather without any threshold. Most nodes have one child and are stepped in
// a loop.
constexpr int kSweepDepth = 100;            // steps 0 .. 99
constexpr std::int32_t kNever = INT32_MAX;  // a line that is clear
constexpr std::int64_t kExactDivide = std::int64_t{1} << 40;
// 1 / i for the steps of a sight line.
const std::array<double, 100> kInverse = []
{
    std::array<double, 100> v{};
    for (int i = 1; i < 100; ++i) v[static_cast<std::size_t>(i)] = 1.0 / i;
    return v;
}();

std::int64_t floor_div(std::int64_t a, std::int64_t b)  // b > 0
{
    return a / b - ((a % b) < 0 ? 1 : 0);
}

// The classes every eye shares: the breakpoints (2k - 1) / 2i, i = 1 .. 99,
// in increasing order, and the class of every (N, M).
struct direction_classes
{
    using fraction = std::pair<std::int32_t, std::int32_t>;  // p / q, reduced
    int n = 0;
    std::vector<fraction> bp;
    std::vector<std::uint16_t> rank;     // class of (N, M) at N * n + M, M <= N < n
    std::vector<std::int32_t> bp_index;  // index in bp of (2k - 1) / 2i at i * kSweepDepth + k
    static bool less(const fraction& a, const fraction& b)
    {
        return static_cast<std::int64_t>(a.first) * b.second < static_cast<std::int64_t>(b.first) * a.second;
    }
    static fraction reduced(int p, int q)
    {
        const int g = std::gcd(p, q);
        return {p / g, q / g};
    }

    // The tree the sweep walks: breakpoint b splits its classes at step
    // q / 2 (bp[b] = p / q reduced, first met as (2k - 1) / 2i at i = q / 2),
    // so the nodes' class ranges are those of the tree whose root is the
    // breakpoint met first and whose subtrees lie between a node and its
    // neighbours. Node ids: class r is r, breakpoint b is count() + b.
    std::vector<std::int32_t> bp_step;
    std::vector<std::int32_t> left, right;     // per breakpoint, the child nodes' ids
    std::vector<std::int32_t> children_first;  // breakpoints, every one after its children
    std::int32_t root = 0;

    void make_tree()
    {
        const int c = count(), nb = static_cast<int>(bp.size());
        bp_step.resize(bp.size());
        for (int b = 0; b < nb; ++b)
            bp_step[static_cast<std::size_t>(b)] = bp[static_cast<std::size_t>(b)].second / 2;
        left.assign(bp.size(), -1);
        right.assign(bp.size(), -1);
        std::vector<std::int32_t> stack;
        for (int b = 0; b < nb; ++b)
        {
            std::int32_t last = -1;
            while (!stack.empty() &&
                   bp_step[static_cast<std::size_t>(stack.back())] > bp_step[static_cast<std::size_t>(b)])
            {
                last = stack.back();
                stack.pop_back();
            }
            left[static_cast<std::size_t>(b)] = last < 0 ? b : c + last;  // class b lies just below bp[b]
            if (!stack.empty()) right[static_cast<std::size_t>(stack.back())] = c + b;
            stack.push_back(b);
        }
        for (int b = 0; b < nb; ++b)
            if (right[static_cast<std::size_t>(b)] < 0) right[static_cast<std::size_t>(b)] = b + 1;
        root = stack.empty() ? 0 : c + stack.front();
        children_first.resize(bp.size());
        std::iota(children_first.begin(), children_first.end(), 0);
        std::stable_sort(
            children_first.begin(), children_first.end(),
            [&](std::int32_t a, std::int32_t b)
            { return bp_step[static_cast<std::size_t>(a)] > bp_step[static_cast<std::size_t>(b)]; });
    }
    // The node whose classes are [r0, r1): the later of its two bounding
    // breakpoints is its parent.
    std::int32_t node_of(int r0, int r1) const
    {
        if (r1 - r0 == 1) return r0;
        const int c = count();
        const bool hasLow = r0 > 0, hasHigh = r1 < c;
        if (!hasLow && !hasHigh) return root;
        const std::size_t a = static_cast<std::size_t>(r0 - 1), z = static_cast<std::size_t>(r1 - 1);
        if (!hasHigh || (hasLow && bp_step[a] > bp_step[z])) return right[a];
        return left[z];
    }

    void make(int size)
    {
        n = size;
        for (int i = 1; i < kSweepDepth; ++i)
            for (int k = 1; k <= i; ++k) bp.push_back(reduced(2 * k - 1, 2 * i));
        std::sort(bp.begin(), bp.end(), less);
        bp.erase(std::unique(bp.begin(), bp.end()), bp.end());
        make_tree();
        bp_index.assign(static_cast<std::size_t>(kSweepDepth * kSweepDepth), -1);
        for (int i = 1; i < kSweepDepth; ++i)
            for (int k = 1; k <= i; ++k)
                bp_index[static_cast<std::size_t>(i * kSweepDepth + k)] = static_cast<std::int32_t>(
                    std::lower_bound(bp.begin(), bp.end(), reduced(2 * k - 1, 2 * i), less) - bp.begin());
        rank.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
        for (int major = 1; major < n; ++major)
        {
            std::size_t r = 0;  // the breakpoints <= M / N
            for (int minor = 0; minor <= major; ++minor)
            {
                while (r < bp.size() && static_cast<std::int64_t>(bp[r].first) * major <=
                                            static_cast<std::int64_t>(minor) * bp[r].second)
                    ++r;
                rank[static_cast<std::size_t>(major * n + minor)] = static_cast<std::uint16_t>(r);
            }
        }
    }
    int count() const { return static_cast<int>(bp.size()) + 1; }
};

// A vector of plain records whose shrinking and pushing stay inline: the
// sweep pushes and pops pieces millions of times per eye.
template <class T>
struct pod_stack
{
    std::vector<T> v;
    std::size_t n = 0;
    std::size_t size() const { return n; }
    bool empty() const { return n == 0; }
    T* data() { return v.data(); }
    const T* data() const { return v.data(); }
    T* begin() { return v.data(); }
    T* end() { return v.data() + n; }
    const T* begin() const { return v.data(); }
    const T* end() const { return v.data() + n; }
    T& operator[](std::size_t i) { return v[i]; }
    const T& operator[](std::size_t i) const { return v[i]; }
    T& back() { return v[n - 1]; }
    void clear() { n = 0; }
    void reserve(std::size_t k)
    {
        if (k > v.size()) v.resize(k);
    }
    // Growing leaves the new records as they were: the callers write them.
    void resize(std::size_t k)
    {
        reserve(k);
        n = k;
    }
    void push_back(T t)
    {
        if (n == v.size()) v.resize(std::max<std::size_t>(64, 2 * v.size()));
        v[n++] = t;
    }
};

struct going_piece
{
    std::int64_t lo, hi;  // slopes
    std::int32_t obs;
};
struct stopped_piece
{
    std::int64_t lo, hi;  // slopes
    std::int32_t stop;    // the step, or -1: walk these lines one by one
    std::int64_t distance;
};

// The sectors of one octant's lines: a row of major length N has sector
// `low` below minor length split[N] and `high` from there on.
struct octant_sectors
{
    int low = 0, high = 0;
    std::vector<std::int32_t> split;
};

// Everything the fast build reads, laid out once for all threads.
struct cover_build
{
    // The ground and elements as they were at set-up: the battle marks its
    // own grid while workers read this copy.
    std::vector<terrain_cell> cells;
    element_lookup elements{};
    int w = 0, h = 0;
    bool reuse = false;         // every eye stands at height >= 0
    bool sweep = false;         // the world is square
    bool below_zero = false;    // some eyes stand below height 0
    direction_classes classes;  // for the sweep
    std::int32_t eye_min = 0, eye_max = 0;
    bool double_divide = false;             // slopes divide exactly in double
    std::array<octant_sectors, 8> octants;  // for the sweep
    std::vector<std::int32_t> eye;          // eye height in eighths per cell
    std::vector<std::int32_t> eye_t;        // the same at z * w + x
    // Per cell, the ground plus its element's height (at most INT32_MAX),
    // and the same at z * w + x: the sweep's tests against the highest
    // thing in a cell then read one word instead of two dependent ones.
    std::vector<std::int32_t> top, top_t;
    std::vector<std::uint8_t> sector;         // per offset (dx + w - 1) * (2h - 1) + dz + h - 1
    std::vector<std::int64_t> distance;       // scaled stop distance per offset
    std::vector<std::int64_t> near_distance;  // the same for i * kSweepDepth + j, 0 <= i, j < kSweepDepth
    std::vector<std::int32_t> major;          // the walk's length per offset
    std::vector<std::int32_t> prefix;         // kLevels prefix ids per offset, -1 past its length
    std::size_t prefix_count = 0;

    // Each octant's rows run from the axis's sector into the diagonal's;
    // false if some row does not.
    bool make_octants()
    {
        for (int o = 0; o < 8; ++o)
        {
            const bool majorX = (o & 4) != 0;
            const int sMaj = (o & 2) ? 1 : -1, sMin = (o & 1) ? 1 : -1;
            auto sector_of = [&](int n, int m)
            {
                return static_cast<int>(majorX ? sector[offset(sMaj * n, sMin * m)]
                                               : sector[offset(sMin * m, sMaj * n)]);
            };
            octant_sectors& sec = octants[static_cast<std::size_t>(o)];
            sec.split.assign(static_cast<std::size_t>(w), 0);
            if (w < 2) continue;
            sec.low = sector_of(1, 0);
            sec.high = sector_of(1, 1);
            for (int n = 2; n < w; ++n)
            {
                const int mFrom = sMin > 0 ? 0 : 1, mTop = majorX ? n - 1 : n;
                int split = mTop + 1;
                for (int m = mFrom; m <= mTop; ++m)
                {
                    const int k = sector_of(n, m);
                    if (k == sec.high)
                        split = std::min(split, m);
                    else if (k != sec.low || split <= mTop)
                        return false;
                }
                sec.split[static_cast<std::size_t>(n)] = split;
            }
        }
        return true;
    }

    std::size_t offset(int dx, int dz) const
    {
        return static_cast<std::size_t>(dx + w - 1) * static_cast<std::size_t>(2 * h - 1) +
               static_cast<std::size_t>(dz + h - 1);
    }

    void make_prefixes()
    {
        const std::size_t offsets = sector.size();
        major.assign(offsets, 0);
        prefix.assign(offsets * kLevels, -1);
        struct keyed
        {
            std::uint64_t a, b;
            std::uint32_t octant;
            std::uint32_t off;
        };
        std::vector<std::vector<keyed>> levels(kLevels);
        for (int dx = -(w - 1); dx < w; ++dx)
            for (int dz = -(h - 1); dz < h; ++dz)
            {
                const std::size_t off = offset(dx, dz);
                const int adx = std::abs(dx), adz = std::abs(dz);
                const bool majorX = adx > adz;
                const int n = majorX ? adx : adz, m = majorX ? adz : adx;
                major[off] = n;
                const std::uint32_t octant = (majorX ? 4u : 0u) | (dx >= 0 ? 2u : 0u) | (dz >= 0 ? 1u : 0u);
                // Minor steps into cells 1 .. min(n - 1, 99), one bit each.
                std::uint64_t bits[2] = {0, 0};
                int e = n / 2;
                const int depth = std::min(n - 1, 99);
                for (int i = 1; i <= depth; ++i)
                {
                    e += m;
                    if (e >= n)
                    {
                        e -= n;
                        bits[(i - 1) / 64] |= 1ull << ((i - 1) % 64);
                    }
                }
                for (int l = 0; l < kLevels; ++l)
                {
                    const int d = kLevelDepth[l];
                    if (d > depth) break;
                    const std::uint64_t a = d >= 64 ? bits[0] : (bits[0] & ((1ull << d) - 1));
                    const std::uint64_t b = d > 64 ? (bits[1] & ((1ull << (d - 64)) - 1)) : 0;
                    levels[static_cast<std::size_t>(l)].push_back(
                        {a, b, octant, static_cast<std::uint32_t>(off)});
                }
            }
        std::int32_t next = 0;
        for (int l = 0; l < kLevels; ++l)
        {
            auto& v = levels[static_cast<std::size_t>(l)];
            std::sort(v.begin(), v.end(),
                      [](const keyed& p, const keyed& q)
                      { return std::tie(p.octant, p.a, p.b) < std::tie(q.octant, q.a, q.b); });
            for (std::size_t i = 0; i < v.size(); ++i)
            {
                if (i > 0 &&
                    !(v[i].octant == v[i - 1].octant && v[i].a == v[i - 1].a && v[i].b == v[i - 1].b))
                    ++next;
                prefix[static_cast<std::size_t>(v[i].off) * kLevels + static_cast<std::size_t>(l)] = next;
            }
            if (!v.empty()) ++next;
        }
        prefix_count = static_cast<std::size_t>(next);
    }

    // One eye by plain walks, or by reusing its earlier walks (`cache`, sized prefix_count).
    cover_cell cell(int x, int z, std::vector<cached_stop>& cache) const
    {
        const terrain_cell* cells = this->cells.data();
        const element_info* elements = this->elements.data();
        {
            sector_sums s;
            const std::int32_t y0 = eye[static_cast<std::size_t>(x * w + z)];
            const std::uint32_t stamp = static_cast<std::uint32_t>(x * w + z) + 1;
            for (int sx = 0; sx < w; ++sx)
            {
                const std::int32_t* eyeRow = &eye[static_cast<std::size_t>(sx * w)];
                const std::size_t rowOffset = offset(sx - x, -z);
                for (int sz = 0; sz < h; ++sz)
                {
                    if (std::abs(sx - x) <= 1 && std::abs(sz - z) <= 1) continue;
                    const std::size_t off = rowOffset + static_cast<std::size_t>(sz);
                    const int k = sector[off];
                    ++s.lines[k];
                    if (!reuse)
                    {
                        int stopDx = 0, stopDz = 0;
                        if (plain_cover_walk(cells, w, elements, x, z, y0, sx, sz, eyeRow[sz], stopDx,
                                             stopDz))
                        {
                            ++s.blocked[k];
                            s.distance[k] += distance[offset(stopDx, stopDz)];
                        }
                        continue;
                    }
                    const std::int64_t slope =
                        (static_cast<std::int64_t>(eyeRow[sz] - y0) * 65536) / major[off];
                    const std::int32_t* ids = &prefix[off * kLevels];
                    bool hit = false;
                    for (int l = 0; l < kLevels && ids[l] >= 0; ++l)
                    {
                        const cached_stop& c = cache[static_cast<std::size_t>(ids[l])];
                        if (c.stamp == stamp && slope >= c.lo && slope <= c.hi)
                        {
                            ++s.blocked[k];
                            s.distance[k] += c.distance;
                            hit = true;
                            break;
                        }
                    }
                    if (hit) continue;
                    const interval_walk end =
                        walk_with_interval(cells, w, elements, x, z, y0, sx, sz, eyeRow[sz]);
                    if (!end.blocked) continue;
                    const std::int64_t d = distance[offset(end.stop_x - x, end.stop_z - z)];
                    ++s.blocked[k];
                    s.distance[k] += d;
                    for (int l = 0; l < kLevels && ids[l] >= 0; ++l)
                        if (kLevelDepth[l] >= end.stop_step)
                        {
                            cache[static_cast<std::size_t>(ids[l])] = {stamp, end.lo, end.hi, d};
                            break;
                        }
                }
            }
            return store(s);
        }
    }
};

// Tests: the sweep's slopes taken without the vector instructions.
std::atomic<bool> g_plain_slopes{false};

// One thread's scratch for sweeping the lines from one eye.
struct cover_sweeper
{
    const cover_build& b;
    const terrain_cell* cells;
    const element_info* elements;
    // Set for a worker: once it reads true the cell is given up part-way (its
    // sums are then incomplete and must not be stored), so that the map's
    // release never waits out a starved worker's whole cell.
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
    explicit cover_sweeper(const cover_build& build)
        : b(build), cells(build.cells.data()), elements(build.elements.data())
    {
        class_piece.resize(static_cast<std::size_t>(b.classes.count()));
        class_end.resize(class_piece.size());
        class_search.resize(class_piece.size());
        class_far.resize(class_piece.size());

        bp_bin.resize(b.classes.bp.size());
        for (std::size_t r = 0; r < bp_bin.size(); ++r)
            bp_bin[r] = std::min<std::int32_t>(
                kBins - 1, static_cast<std::int32_t>(static_cast<std::int64_t>(b.classes.bp[r].first) *
                                                     kBins / b.classes.bp[r].second));
        class_lo.resize(2 * class_piece.size() - 1);
        class_hi.resize(class_lo.size());
        going.reserve(1 << 12);
        stops.reserve(1 << 12);
    }

    int x0 = 0, z0 = 0;
    // The current octant: how far its steps and minor offsets reach inside
    // the grid, and the index steps of each.
    int to_major = 0, to_minor = 0;
    std::ptrdiff_t eye_at = 0, major_step = 0, minor_step = 0;
    std::int32_t y0 = 0;
    std::int64_t Y0 = 0;
    bool majorX = false;
    int sMaj = 1, sMin = 1;
    std::int64_t win_lo[kSweepDepth] = {}, win_hi[kSweepDepth] = {};
    // Along the current path of the class tree: the slopes still walking, per
    // node, and the slopes stopped so far (each stops once).
    pod_stack<going_piece> going;
    pod_stack<stopped_piece> stops;
    pod_stack<stopped_piece> leaf_pieces;  // per leaf, sorted by slope
    pod_stack<std::int64_t> leaf_hi;       // their highest slopes, for the searches
    // Per node of the class tree (see direction_classes), the lowest and
    // highest slope of its classes' lines from this eye (in the octant being
    // swept); the classes' own come first.
    std::vector<std::int64_t> class_lo, class_hi;
    std::vector<std::int32_t> bp_bin;  // per breakpoint, the ratio bin it lies in

    // Every node's slopes from its children's, one pass over the tree.
    void make_spans()
    {
        const auto& dc = b.classes;
        const std::int32_t c = dc.count();
        std::int64_t* lo = class_lo.data();
        std::int64_t* hi = class_hi.data();
        for (const std::int32_t k : dc.children_first)
        {
            const std::size_t l = static_cast<std::size_t>(dc.left[static_cast<std::size_t>(k)]);
            const std::size_t r = static_cast<std::size_t>(dc.right[static_cast<std::size_t>(k)]);
            lo[c + k] = std::min(lo[l], lo[r]);
            hi[c + k] = std::max(hi[l], hi[r]);
        }
    }
    // The slopes of the lines of classes [r0, r1), a node of the class tree.
    void span(int r0, int r1, std::int64_t& lo, std::int64_t& hi) const
    {
        const std::size_t k = static_cast<std::size_t>(b.classes.node_of(r0, r1));
        lo = class_lo[k];
        hi = class_hi[k];
    }
    pod_stack<std::int64_t> slopes;  // of the octant's lines, row by row
    const bool vector_slopes =
        sight_detail::rises_in_vectors() && !g_plain_slopes.load(std::memory_order_relaxed);
    std::vector<std::uint32_t> class_piece;  // per class, its leaf's first piece
    std::vector<std::uint32_t> class_end;    // per class, its leaf's sentinel
    // Per class, what its lines' lookups read, together in one record: the
    // pieces to search and the piece its last line fell in. A class's lines
    // come row by row, further out along nearly one direction, and the
    // ground's height changes slowly there, so the next slope lies close by.
    // A class whose lines all fall in one piece searches a copy of it alone.
    struct class_lookup
    {
        std::uint32_t first, last, end;
    };
    std::vector<class_lookup> class_search;
    // Per class, for its far lines: the slopes whose first piece reaching
    // them is the one the last far line fell in, and that piece's distance
    // for this class. Mostly the next line's slope lies there too: one read.
    struct far_hint
    {
        std::int64_t lo, hi;
        std::int64_t distance;
    };
    std::vector<far_hint> class_far;

    // Far lines that pass above every ground and element they can meet only
    // take the weather until it stops them. To find them cheaply the octant's
    // ratios are cut into bins: bin_top[b * kSweepDepth + i] is the highest
    // ground + element over the cells that lines with a ratio in bin b visit
    // at steps i .. 99 (-1: none); stored at i * kBins + b.
    static constexpr int kBins = 64;
    static constexpr int kBinsAtMost = 8;  // wider subtrees are not tried
    // Tops are kept at most INT32_MAX, which no sight height passes: 32-bit
    // rows are quicker to fill and fold.
    std::vector<std::int32_t> bin_top = std::vector<std::int32_t>(kBins * kSweepDepth, -1);
    int bin_rows = 0;  // rows 1 .. bin_rows may hold values

    void make_bins(int toMajor, int toMinor)
    {
        const int last = std::min(toMajor, kSweepDepth - 1);
        // Rows past `last` stay -1: only the rows an earlier octant filled are cleared.
        if (bin_rows > last)
            std::fill(bin_top.begin() + (last + 1) * kBins, bin_top.begin() + (bin_rows + 1) * kBins, -1);
        bin_rows = last;
        // From the last row up, each row starting as the one after it: the
        // tops from step i on are folded as the rows are filled.
        for (int i = last; i >= 1; --i)
        {
            std::int32_t* t = &bin_top[static_cast<std::size_t>(i * kBins)];
            if (i + 1 < kSweepDepth)
                std::copy_n(t + kBins, kBins, t);
            else
                std::fill_n(t, kBins, -1);
            // Step i's cells, j = 0 .. toMinor, lie along one row of the tops or of their transpose.
            int x, z;
            if (!cell_at(i, 0, x, z)) continue;
            const std::int32_t* tops = majorX ? &b.top[static_cast<std::size_t>(x * b.w + z)]
                                              : &b.top_t[static_cast<std::size_t>(z * b.w + x)];
            // Lines at (i, j) have ratios in [(2j - 1) / 2i, (2j + 1) / 2i): bins
            // lo = floor((2j - 1) kBins / 2i) .. hi = floor((2j + 1) kBins / 2i),
            // and j's hi is j + 1's lo. The quotient goes up by kBins / i a cell.
            const int add = kBins / i, addRest = kBins % i;
            int upper = kBins / (2 * i), rest = kBins / 2 % i;  // floor(kBins / 2i)
            int lo = 0;
            const int jTop = std::min(i, toMinor);
            if (add == 0)
            {
                // A cell reaches at most the next bin: two updates, no loop.
                for (int j = 0; j <= jTop; ++j)
                {
                    const std::int32_t top = tops[sMin * j];
                    const int hi = std::min(kBins - 1, upper);
                    t[lo] = std::max(t[lo], top);
                    t[hi] = std::max(t[hi], top);
                    lo = upper;
                    rest += addRest;
                    if (rest >= i)
                    {
                        rest -= i;
                        ++upper;
                    }
                }
                continue;
            }
            for (int j = 0; j <= jTop; ++j)
            {
                const std::int32_t top = tops[sMin * j];
                const int hi = std::min(kBins - 1, upper);
                for (int k = lo; k <= hi; ++k) t[k] = std::max(t[k], top);
                lo = upper;
                upper += add;
                rest += addRest;
                if (rest >= i)
                {
                    rest -= i;
                    ++upper;
                }
            }
        }
    }

    // The step at which weather alone stops a line entering step i with obs.
    static std::int32_t weather_stop(int i, std::int32_t obs)
    {
        return static_cast<std::int32_t>(i - 1 + (1009 - static_cast<std::int64_t>(obs)) / kCoverWeather);
    }
    // A stopped piece whose distance depends on the class (the stop cell).
    static constexpr std::int64_t kPerClass = -1;
    std::int64_t class_distance(std::size_t r, std::int32_t stop) const
    {
        const auto& dc = b.classes;
        const direction_classes::fraction lo = r == 0 ? direction_classes::fraction{0, 1} : dc.bp[r - 1];
        const std::int64_t j =
            (static_cast<std::int64_t>(lo.second) + 2ll * stop * lo.first) / (2ll * lo.second);
        return b.near_distance[static_cast<std::size_t>(stop * kSweepDepth + j)];
    }

    // True when every slope in [first, first + count) of `going` within
    // [wl, wh] passes above all the classes' cells from step i on (bins
    // [b0, b1]) and is stopped by the weather by step 99.
    bool clear_above(int i, int b0, int b1, std::size_t first, std::size_t count, std::int64_t wl,
                     std::int64_t wh) const
    {
        if (count == 0) return false;
        std::int64_t a = INT64_MAX;
        for (std::size_t t = 0; t < count; ++t)
        {
            const going_piece& p = going[first + t];
            if (std::max(p.lo, wl) > std::min(p.hi, wh)) continue;
            if (weather_stop(i, p.obs) >= kSweepDepth) return false;
            a = std::min(a, std::max(p.lo, wl));
        }
        if (a == INT64_MAX) return false;
        // The sight height is linear in the step: lowest at step i or 99.
        const std::int64_t h = (std::min(Y0 + i * a, Y0 + (kSweepDepth - 1) * a) + 32768) >> 16;
        // Mostly some bin reaches it: stop at the first.
        const std::int32_t* row = &bin_top[static_cast<std::size_t>(i * kBins)];
        for (int k = b0; k <= b1; ++k)
            if (row[k] >= h) return false;
        return true;
    }

    // The slopes of the lines to row[sMin * m], M in [mFrom, mTop], of major length n, from M = mFrom on.
    const std::int64_t* row_slopes(const std::int32_t* row, int n, int mFrom, int mTop)
    {
        const std::size_t at = slopes.size();
        slopes.resize(at + static_cast<std::size_t>(mTop - mFrom + 1));
        std::int64_t* out = slopes.data() + at;
        if (b.double_divide && n < sight_detail::kInverses)
        {
            // Rises are below 2^40.
            if (vector_slopes)
            {
                sight_detail::divide_rises(row, sMin, y0, n, mFrom, mTop - mFrom + 1, out);
                return out;
            }
            for (int m = mFrom; m <= mTop; ++m)
                out[m - mFrom] =
                    sight_detail::divide_truncated(static_cast<std::int64_t>(row[sMin * m] - y0) * 65536, n);
        }
        else
            for (int m = mFrom; m <= mTop; ++m)
                out[m - mFrom] = static_cast<std::int64_t>(row[sMin * m] - y0) * 65536 / n;
        return out;
    }

    // Step i's cell of a line whose minor offset there is j; false outside the grid.
    bool cell_at(int i, int j, int& x, int& z) const
    {
        x = majorX ? x0 + sMaj * i : x0 + sMin * j;
        z = majorX ? z0 + sMin * j : z0 + sMaj * i;
        return x >= 0 && z >= 0 && x < b.w && z < b.h;
    }

    [[gnu::always_inline]] void stop(std::int64_t lo, std::int64_t hi, int i, std::int64_t d,
                                     std::size_t first)
    {
        if (lo > hi) return;
        if (stops.size() > first && stops.back().hi + 1 == lo)
        {
            stops.back().hi = hi;
            return;
        }
        stops.push_back({lo, hi, i, d});
    }
    [[gnu::always_inline]] void go(std::int64_t lo, std::int64_t hi, std::int32_t obs, int i, std::int64_t d,
                                   std::size_t first, std::size_t stopFirst)
    {
        if (lo > hi) return;
        obs = static_cast<std::int32_t>(static_cast<std::uint32_t>(obs) +
                                        static_cast<std::uint32_t>(kCoverWeather));
        if (obs >= 1000)
        {
            stop(lo, hi, i, d, stopFirst);
            return;
        }
        if (going.size() > first && going.back().hi + 1 == lo && going.back().obs == obs)
        {
            going.back().hi = hi;
            return;
        }
        going.push_back({lo, hi, obs});
    }

    // The lowest slope whose sight height at step i is at least v.
    std::int64_t at_least(int i, std::int64_t v) const
    {
        const std::int64_t a = 65536 * v - Y0 - 32768;
        // A divide costs more than the rest of the step. Below 2^40 the
        // product with 1 / i lies within 2^-11 of a / i, while a / i is an
        // integer or at least 1 / i away from one: its truncation is a / i
        // truncated, or one off where a / i is whole, which the two
        // corrections put right.
        if (a > -kExactDivide && a < kExactDivide)
        {
            std::int64_t t = static_cast<std::int64_t>(static_cast<double>(a) * kInverse[i]);
            t += static_cast<std::int64_t>(t * i < a);
            t -= static_cast<std::int64_t>((t - 1) * i >= a);
            return t;
        }
        return -floor_div(-a, i);
    }

    // Step i through the cell word c at (i, j) of the slopes [first, first +
    // count) of `going`: the ones going on are appended to `going`, the
    // stopped ones to `stops`; slopes outside [wl, wh] are dropped.
    void step(int i, int j, terrain_cell c, std::size_t first, std::size_t count, std::int64_t wl,
              std::int64_t wh)
    {
        const std::size_t out = going.size(), stopOut = stops.size();
        const std::int64_t g = static_cast<std::int64_t>(c >> cell_bits::kHeightShift);
        const element_info& el = elements[c & cell_bits::kElement];
        // The small table stays in cache; the whole offset table does not.
        const std::int64_t d = b.near_distance[static_cast<std::size_t>(i * kSweepDepth + j)];
        auto at_least = [&](std::int64_t v) { return this->at_least(i, v); };
        const bool element = el.height >= 1;
        const std::int64_t top = g + std::max<std::int64_t>(el.height, 0);
        bool thresholds = false;
        std::int64_t tGround = 0, tAbove = 0, tBand[3] = {};
        for (std::size_t t = 0; t < count; ++t)
        {
            const going_piece p = going[first + t];
            // Slopes outside the window belong to no line this long: dropped.
            std::int64_t a = std::max(p.lo, wl);
            const std::int64_t z = std::min(p.hi, wh);
            if (a > z) continue;
            // Below height 0 the walk's rounding gives 1 from -1/2 to just
            // below 0 and at most 0 further down, and the ground is >= 0: the
            // deeper slopes stop, the others meet the ground and the element
            // with a clearance of 1 - g.
            if (Y0 + i * a < 0)
            {
                const std::int64_t deep = floor_div(-32769 - Y0, i), negative = floor_div(-1 - Y0, i);
                stop(a, std::min(z, deep), i, d, stopOut);
                const std::int64_t na = std::max(a, deep + 1), nz = std::min(z, negative);
                if (g >= 1 || (element && (el.flags & 1)))
                    stop(na, nz, i, d, stopOut);
                else if (element)
                    go(na, nz,
                       static_cast<std::int32_t>(2u * static_cast<std::uint32_t>(p.obs) +
                                                 static_cast<std::uint32_t>(el.sight_cost[0])),
                       i, d, out, stopOut);
                else
                    go(na, nz, p.obs, i, d, out, stopOut);
                a = std::max(a, negative + 1);
                if (a > z) continue;
            }
            // A piece whose lowest line passes above the ground and the
            // element only adds the weather.
            if (((Y0 + i * a + 32768) >> 16) > top)
            {
                go(a, z, p.obs, i, d, out, stopOut);
                continue;
            }
            if (!thresholds)
            {
                thresholds = true;
                tGround = at_least(g + 1);
                tAbove = element ? at_least(g + static_cast<std::int64_t>(el.height) + 1) : tGround;
                // The bands only split the slopes that pass through a see-through element.
                if (element && !(el.flags & 1))
                {
                    tBand[0] = at_least(g + 7);
                    tBand[1] = at_least(g + 13);
                    tBand[2] = at_least(g + 17);
                }
            }
            stop(a, std::min(z, tGround - 1), i, d, stopOut);
            if (element)
            {
                const std::int64_t ea = std::max(a, tGround), ez = std::min(z, tAbove - 1);
                if (el.flags & 1)
                    stop(ea, ez, i, d, stopOut);
                else
                    for (int band = 0; band < 4; ++band)
                    {
                        const std::int64_t ba = band == 0 ? ea : std::max(ea, tBand[band - 1]);
                        const std::int64_t bz = band == 3 ? ez : std::min(ez, tBand[band] - 1);
                        const std::int32_t obs = static_cast<std::int32_t>(
                            2u * static_cast<std::uint32_t>(p.obs) +
                            static_cast<std::uint32_t>(el.sight_cost[static_cast<std::size_t>(band)]));
                        go(ba, bz, obs, i, d, out, stopOut);
                    }
            }
            go(std::max(a, tAbove), z, p.obs, i, d, out, stopOut);
        }
    }

    // As `step`. Mostly one piece meets a cell with no element, its lowest
    // lines at the ground: those stop, the rest go on, done here without the
    // call and the loop.
    [[gnu::always_inline]] void step_one(int i, int j, terrain_cell c, std::size_t first, std::size_t count,
                                         std::int64_t wl, std::int64_t wh)
    {
        if (count == 1 && elements[c & cell_bits::kElement].height < 1)
        {
            const going_piece p = going[first];
            const std::int64_t a = std::max(p.lo, wl), z = std::min(p.hi, wh);
            if (a <= z && Y0 + i * a >= 0)
            {
                const std::size_t out = going.size(), stopOut = stops.size();
                const std::int64_t g = static_cast<std::int64_t>(c >> cell_bits::kHeightShift);
                const std::int64_t d = b.near_distance[static_cast<std::size_t>(i * kSweepDepth + j)];
                if (((Y0 + i * a + 32768) >> 16) > g)
                    go(a, z, p.obs, i, d, out, stopOut);
                else
                {
                    const std::int64_t tGround = at_least(i, g + 1);
                    stop(a, std::min(z, tGround - 1), i, d, stopOut);
                    go(std::max(a, tGround), z, p.obs, i, d, out, stopOut);
                }
                return;
            }
        }
        step(i, j, c, first, count, wl, wh);
    }

    // How a leaf ends the slopes still going: they cannot exist (past the
    // grid's edge), are walked line by line (an obscuration that wrapped
    // round), or only take the weather from here to their stop.
    enum class leaf_end
    {
        none,
        walk,
        weather
    };

    // Neighbours that stop alike are one piece: shorter lookups.
    static bool joins(const stopped_piece& q, const stopped_piece& p)
    {
        return q.hi + 1 == p.lo && q.stop == p.stop && q.distance == p.distance;
    }

    void leaf(int r0, int r1, std::size_t first, std::size_t count, bool walk)
    {
        leaf(r0, r1, first, count, walk ? leaf_end::walk : leaf_end::none, 0, 0, -1);
    }
    void leaf(int r0, int r1, std::size_t first, std::size_t count, leaf_end end, int i, std::int64_t wl,
              std::int64_t wh)
    {
        const std::size_t begin = leaf_pieces.size();
        // Mostly in order already (the ground takes the lowest slopes
        // first): neighbours that stop alike are joined as they come, for
        // shorter lookups, and only a leaf out of order is sorted after.
        bool sorted = true;
        auto put = [&](const stopped_piece& p)
        {
            if (leaf_pieces.size() > begin)
            {
                stopped_piece& q = leaf_pieces.back();
                if (joins(q, p))
                {
                    q.hi = p.hi;
                    return;
                }
                sorted = sorted && q.lo < p.lo;
            }
            leaf_pieces.push_back(p);
        };
        // Only the pieces some line of these classes can fall in.
        std::int64_t lo = 0, hi = 0;
        span(r0, r1, lo, hi);
        for (const stopped_piece& p : stops)
            if (p.hi >= lo && p.lo <= hi) put(p);
        if (end == leaf_end::walk)
            for (std::size_t t = 0; t < count; ++t) put({going[first + t].lo, going[first + t].hi, -1, 0});
        if (end == leaf_end::weather)
            for (std::size_t t = 0; t < count; ++t)
            {
                const going_piece& p = going[first + t];
                const std::int64_t a = std::max(p.lo, wl), z = std::min(p.hi, wh);
                if (a <= z) put({a, z, weather_stop(i, p.obs), kPerClass});
            }
        if (!sorted)
        {
            std::sort(leaf_pieces.begin() + static_cast<std::ptrdiff_t>(begin), leaf_pieces.end(),
                      [](const stopped_piece& p, const stopped_piece& q) { return p.lo < q.lo; });
            std::size_t kept = begin;
            for (std::size_t t = begin; t < leaf_pieces.size(); ++t)
            {
                const stopped_piece& p = leaf_pieces[t];
                if (kept > begin)
                {
                    stopped_piece& q = leaf_pieces[kept - 1];
                    if (joins(q, p))
                    {
                        q.hi = p.hi;
                        continue;
                    }
                }
                leaf_pieces[kept++] = p;
            }
            leaf_pieces.resize(kept);
        }
        leaf_pieces.push_back({INT64_MAX, INT64_MAX, kNever, 0});
        leaf_hi.resize(leaf_pieces.size());
        for (std::size_t t = begin; t < leaf_pieces.size(); ++t) leaf_hi[t] = leaf_pieces[t].hi;
        for (int r = r0; r < r1; ++r)
        {
            class_piece[static_cast<std::size_t>(r)] = static_cast<std::uint32_t>(begin);
            class_end[static_cast<std::size_t>(r)] = static_cast<std::uint32_t>(leaf_pieces.size() - 1);
        }
    }

    // The classes [r0, r1), whose lines have walked to step i - 1 with the
    // slopes [first, first + count) of `going` still walking, take step i.
    // Most nodes have one child: those steps loop here instead of recursing.
    void node(int i, int r0, int r1, std::size_t first, std::size_t count)
    {
        const std::size_t goingMark = going.size(), stopMark = stops.size();
        // Only slopes some line of these classes has, and that are long
        // enough to get here, need walking on.
        std::int64_t spanLo = 0, spanHi = 0;
        span(r0, r1, spanLo, spanHi);
        const auto& dc = b.classes;
        const direction_classes::fraction lo =
            r0 == 0 ? direction_classes::fraction{0, 1} : dc.bp[static_cast<std::size_t>(r0 - 1)];
        // Minor offset floor(1/2 + i lo) of the lowest ratio, kept as a quotient
        // and remainder of (q + 2 i p) / 2q: lo <= 1 adds at most one per step.
        const std::int64_t twoQ = 2ll * lo.second, twoP = 2ll * lo.first;
        // The ratio bins these classes' lines can lie in (see make_bins).
        const direction_classes::fraction hi =
            r1 == dc.count() ? direction_classes::fraction{1, 1} : dc.bp[static_cast<std::size_t>(r1 - 1)];
        const int b0 = r0 == 0 ? 0 : bp_bin[static_cast<std::size_t>(r0 - 1)];
        const int b1 = r1 == dc.count() ? kBins - 1 : bp_bin[static_cast<std::size_t>(r1 - 1)];
        const bool clear_bins = b1 - b0 < kBinsAtMost;
        const int iFirst = i;
        // The first step at which some ratio (2j + 1) / 2i falls inside these
        // classes, the step of the breakpoint that splits them; before it
        // every line of the node steps to the lowest ratio's cell.
        int splitFrom = kSweepDepth;
        if (r1 - r0 >= 2)
        {
            const std::int32_t id = dc.node_of(r0, r1);
            splitFrom = id >= dc.count() ? dc.bp_step[static_cast<std::size_t>(id - dc.count())] : 0;
        }
        // Below 2^16: a 32-bit divide.
        const std::int32_t num0 = lo.second + i * 2 * lo.first;
        int j = num0 / (2 * lo.second);
        std::int64_t num = num0 - j * (2 * lo.second);
        // While one cell at a time lies wholly below the lowest slope still
        // going, a step only adds the weather: it is counted in `pending`
        // and added to the pieces (this node's own) before the next real step.
        std::int64_t minLo = INT64_MAX;
        std::int32_t maxObs = INT32_MIN, pending = 0;
        auto bounds = [&]()
        {
            minLo = INT64_MAX;
            maxObs = INT32_MIN;
            for (std::size_t t = 0; t < count; ++t)
            {
                minLo = std::min(minLo, going[first + t].lo);
                maxObs = std::max(maxObs, going[first + t].obs);
            }
        };
        bounds();
        auto add_pending = [&]()
        {
            if (pending == 0) return;
            for (std::size_t t = 0; t < count; ++t) going[first + t].obs += pending;
            if (count != 0) maxObs += pending;
            pending = 0;
        };
        // The next step at which a clear way to the end is looked for, and
        // how far on the look after it: each failed look doubles the gap, as
        // a way that was not clear mostly stays so. Where a cell reaches the
        // lowest slope still going it cannot be clear.
        int tryAt = i, gap = 8;
        // The index of the lowest ratio's cell at step i.
        std::ptrdiff_t atJ = eye_at + i * major_step + j * minor_step;
        for (;; ++i)
        {
            if (i > iFirst)
            {
                num += twoP;
                atJ += major_step;
                if (num >= twoQ)
                {
                    num -= twoQ;
                    ++j;
                    atJ += minor_step;
                }
            }
            // The higher ratios step one further from the breakpoint (2j + 1) / 2i on.
            // Compared as fractions first: the breakpoint's index is only
            // looked up where it falls inside these classes.
            int split = r1;
            if (i >= splitFrom && j + 1 <= i &&
                (r1 == dc.count() || (2 * j + 1) * hi.second < 2 * i * hi.first))
                split =
                    r0 > 0 && (2 * j + 1) * lo.second <= 2 * i * lo.first
                        ? r0
                        : std::min(r1, dc.bp_index[static_cast<std::size_t>(i * kSweepDepth + j + 1)] + 1);
            const bool branch = split > r0 && split < r1;
            const int jj = split == r1 ? j : j + 1;
            // The octant's steps and offsets stay inside up to its edges: no
            // coordinates needed, and the cell's index is read only inside.
            const bool inside = i <= to_major && jj <= to_minor;
            const std::size_t at = static_cast<std::size_t>(jj == j ? atJ : atJ + minor_step);
            if (!branch && inside && i + 1 < kSweepDepth &&
                static_cast<std::int64_t>(maxObs) + pending + kCoverWeather < 1000)
            {
                // No sight height reaches INT32_MAX, so the clamped top decides alike.
                const std::int64_t top = b.top[at];
                const std::int64_t a = std::max(minLo, std::max(win_lo[i], spanLo));
                if (((Y0 + i * a + 32768) >> 16) > top)
                {
                    // Now and then see whether the rest of the way is as clear.
                    if (clear_bins && i >= tryAt)
                    {
                        add_pending();
                        if (clear_above(i, b0, b1, first, count, std::max(win_lo[i], spanLo),
                                        std::min(win_hi[i], spanHi)))
                        {
                            leaf(r0, r1, first, count, leaf_end::weather, i, std::max(win_lo[i], spanLo),
                                 std::min(win_hi[i], spanHi));
                            break;
                        }
                        tryAt = i + gap;
                        gap *= 2;
                    }
                    pending += kCoverWeather;
                    // The steps after it up to the split, the edge, the last
                    // step or the next try, in a tight loop while they too
                    // only take the weather: their cell is the lowest ratio's.
                    const int iStop = std::min(std::min(splitFrom, kSweepDepth - 1),
                                               std::min(to_major + 1, clear_bins ? tryAt : kSweepDepth));
                    const std::int64_t aLow = std::max(minLo, spanLo);
                    while (i + 1 < iStop)
                    {
                        const int i2 = i + 1;
                        std::int64_t num2 = num + twoP;
                        int j2 = j;
                        std::ptrdiff_t at2 = atJ + major_step;
                        if (num2 >= twoQ)
                        {
                            num2 -= twoQ;
                            ++j2;
                            at2 += minor_step;
                        }
                        if (j2 > to_minor ||
                            static_cast<std::int64_t>(maxObs) + pending + kCoverWeather >= 1000)
                            break;
                        const std::int64_t a2 = std::max(aLow, win_lo[i2]);
                        if (((Y0 + i2 * a2 + 32768) >> 16) <= b.top[static_cast<std::size_t>(at2)]) break;
                        i = i2;
                        num = num2;
                        j = j2;
                        atJ = at2;
                        pending += kCoverWeather;
                    }
                    continue;
                }
            }
            add_pending();
            tryAt = std::max(tryAt, i + 1);
            if (branch && clear_bins &&
                clear_above(i, b0, b1, first, count, std::max(win_lo[i], spanLo),
                            std::min(win_hi[i], spanHi)))
            {
                leaf(r0, r1, first, count, leaf_end::weather, i, std::max(win_lo[i], spanLo),
                     std::min(win_hi[i], spanHi));
                break;
            }
            if (branch)
            {
                child(i, r0, split, j, first, count);
                child(i, split, r1, j + 1, first, count);
                break;
            }
            if (!inside)
            {
                leaf(r0, r1, first, count, false);
                break;
            }
            const std::size_t out = going.size();
            step_one(i, jj, cells[at], first, count, std::max(win_lo[i], spanLo),
                     std::min(win_hi[i], spanHi));
            const std::size_t n = going.size() - out;
            if (n == 0 || i + 1 >= kSweepDepth)
            {
                leaf(r0, r1, out, n, n != 0);
                break;
            }
            first = out;
            count = n;
            bounds();
        }
        going.resize(goingMark);
        stops.resize(stopMark);
    }

    // Step i of the classes [r0, r1), all at minor offset j, then on down.
    void child(int i, int r0, int r1, int j, std::size_t first, std::size_t count)
    {
        int x, z;
        if (!cell_at(i, j, x, z))
        {
            leaf(r0, r1, first, count, false);
            return;
        }
        std::int64_t wl = 0, wh = 0;
        span(r0, r1, wl, wh);
        const std::size_t out = going.size(), stopOut = stops.size();
        step_one(
            i, j,
            cells[static_cast<std::size_t>(x) * static_cast<std::size_t>(b.w) + static_cast<std::size_t>(z)],
            first, count, std::max(win_lo[i], wl), std::min(win_hi[i], wh));
        const std::size_t n = going.size() - out;
        if (n == 0 || i + 1 >= kSweepDepth)
            leaf(r0, r1, out, n, n != 0);
        else
            node(i + 1, r0, r1, out, n);
        going.resize(out);
        stops.resize(stopOut);
    }

    // The first of class r's pieces whose highest slope reaches v, looked for
    // from the piece of the class's last line on.
    std::uint32_t piece_reaching(std::size_t r, std::int64_t v)
    {
        // The near pieces are read where the caller reads the found one next.
        const stopped_piece* h = leaf_pieces.data();
        class_lookup& c = class_search[r];
        const std::uint32_t first = c.first, end = c.end;
        std::uint32_t q = c.last;
        if (h[q].hi >= v)
        {
            if (q > first && h[q - 1].hi >= v)
                q = q - 1 > first && h[q - 2].hi >= v ? lower_bound_hi(first, q - 2, v) : q - 1;
        }
        else if (h[q + 1].hi >= v)
            ++q;  // the sentinel ends every leaf: q + 1 <= end
        else
            q = lower_bound_hi(q + 2, end, v);
        c.last = q;
        return q;
    }
    // The first index in [from, to] whose highest slope reaches v; h[to] does.
    std::uint32_t lower_bound_hi(std::uint32_t from, std::uint32_t to, std::int64_t v) const
    {
        const std::int64_t* h = leaf_hi.data() + from;
        std::size_t len = to + 1 - from;
        while (len > 1)
        {
            const std::size_t half = len / 2;
            h = h[half - 1] < v ? h + half : h;
            len -= half;
        }
        return static_cast<std::uint32_t>(h - leaf_hi.data());
    }

    // The minor offset floor((n / 2 + i m) / n) at step i < 100 of the line to (n, m).
    static int minor_at(int i, int m, int n)
    {
        const int a = n / 2 + i * m;
        return n < sight_detail::kInverses ? static_cast<int>(sight_detail::divide_truncated(a, n)) : a / n;
    }

    // The scaled distance to where the line to (n, m) stops in piece p.
    std::int64_t stop_distance(const stopped_piece& p, int m, int n) const
    {
        if (p.distance != kPerClass) return p.distance;
        return b.near_distance[static_cast<std::size_t>(p.stop * kSweepDepth + minor_at(p.stop, m, n))];
    }

    // The line to (n, m) of the current octant, walked plainly.
    void walk_line(int n, int m, int k, sector_sums& s) const
    {
        const int tx = majorX ? x0 + sMaj * n : x0 + sMin * m;
        const int tz = majorX ? z0 + sMin * m : z0 + sMaj * n;
        int stopDx = 0, stopDz = 0;
        if (plain_cover_walk(cells, b.w, elements, x0, z0, y0, tx, tz,
                             b.eye[static_cast<std::size_t>(tx * b.w + tz)], stopDx, stopDz))
        {
            ++s.blocked[k];
            s.distance[k] += b.distance[b.offset(stopDx, stopDz)];
        }
    }

    cover_cell cell(int x, int z)
    {
        sector_sums s;
        add_octants(x, z, 0, 8, s);
        return store(s);
    }

    // The lines of octants [from, to) from the eye at (x, z) added to `s`: a
    // cell may be computed in parts, in any order, with the same sums.
    void add_octants(int x, int z, int from, int to, sector_sums& s)
    {
        x0 = x;
        z0 = z;
        y0 = b.eye[static_cast<std::size_t>(x * b.w + z)];
        Y0 = static_cast<std::int64_t>(y0) * 65536;
        const std::int64_t g0 = static_cast<std::int64_t>(cells[static_cast<std::size_t>(x * b.w + z)] >>
                                                          cell_bits::kHeightShift);
        const bool startBlocked = y0 - g0 <= 0;  // every line stops in its own cell
        const std::int64_t dyMin = b.eye_min - y0, dyMax = b.eye_max - y0;
        // A line still walking at step i is longer than i, so its slope lies in
        // this window; and its sight height there is >= 0 unless some targets lie below 0.
        for (int i = 1; i < kSweepDepth; ++i)
        {
            win_lo[i] = std::max(dyMin < 0 ? floor_div(dyMin * 65536, i + 1) : 0,
                                 b.below_zero ? INT64_MIN : -floor_div(Y0, i));
            win_hi[i] = dyMax > 0 ? floor_div(dyMax * 65536, i + 1) : 0;
        }
        for (int octant = from; octant < to && !cancelled(); ++octant)
        {
            majorX = (octant & 4) != 0;
            sMaj = (octant & 2) ? 1 : -1;
            sMin = (octant & 1) ? 1 : -1;
            const int toMajor = majorX ? (sMaj > 0 ? b.w - 1 - x : x) : (sMaj > 0 ? b.h - 1 - z : z);
            const int toMinor = majorX ? (sMin > 0 ? b.h - 1 - z : z) : (sMin > 0 ? b.w - 1 - x : x);
            if (toMajor < 2) continue;
            to_major = toMajor;
            to_minor = toMinor;
            eye_at = static_cast<std::ptrdiff_t>(x) * b.w + z;
            major_step = majorX ? static_cast<std::ptrdiff_t>(sMaj) * b.w : sMaj;
            minor_step = majorX ? sMin : static_cast<std::ptrdiff_t>(sMin) * b.w;
            leaf_pieces.clear();
            going.clear();
            stops.clear();
            const octant_sectors& sec = b.octants[static_cast<std::size_t>(octant)];
            const int mFrom = sMin > 0 ? 0 : 1;
            // Every line of the octant counts in its sector; a row of N splits into two sectors at one M.
            for (int n = 2; n <= toMajor; ++n)
            {
                const int mTop = std::min(majorX ? n - 1 : n, toMinor);
                if (mTop < mFrom) continue;
                const int split = std::clamp(sec.split[static_cast<std::size_t>(n)], mFrom, mTop + 1);
                s.lines[sec.low] += split - mFrom;
                s.lines[sec.high] += mTop + 1 - split;
                if (startBlocked)
                {
                    s.blocked[sec.low] += split - mFrom;
                    s.blocked[sec.high] += mTop + 1 - split;
                }
            }
            if (startBlocked) continue;
            make_bins(toMajor, toMinor);
            std::fill_n(class_lo.begin(), class_piece.size(), INT64_MAX);
            std::fill_n(class_hi.begin(), class_piece.size(), INT64_MIN);
            slopes.clear();
            // A row of fixed N is contiguous in the eye heights or in their transpose.
            const std::int32_t* eyes = majorX ? b.eye.data() : b.eye_t.data();
            const int rowAt = majorX ? x : z, colAt = majorX ? z : x;
            auto row_of = [&](int n)
            { return eyes + static_cast<std::ptrdiff_t>(rowAt + sMaj * n) * b.w + colAt; };
            for (int n = 2; n <= toMajor; ++n)
            {
                const int mTop = std::min(majorX ? n - 1 : n, toMinor);
                const std::uint16_t* rank = &b.classes.rank[static_cast<std::size_t>(n * b.classes.n)];
                const std::int32_t* row = row_of(n);
                const std::int64_t* slope = row_slopes(row, n, mFrom, mTop);
                for (int m = mFrom; m <= mTop; ++m)
                {
                    const std::size_t r = rank[m];
                    class_lo[r] = std::min(class_lo[r], slope[m - mFrom]);
                    class_hi[r] = std::max(class_hi[r], slope[m - mFrom]);
                }
            }
            make_spans();
            going.push_back({win_lo[1], win_hi[1], kCoverWeather});
            node(1, 0, b.classes.count(), 0, 1);
            // The lines' searches start at their lowest slope's piece. A class
            // whose lines all fall in one piece gets that piece alone, spanning
            // every slope and with its own distance: its search ends at once.
            for (std::size_t r = 0; r < class_piece.size(); ++r)
            {
                if (class_lo[r] > class_hi[r]) continue;
                const stopped_piece* p = &leaf_pieces[class_piece[r]];
                while (p->hi < class_lo[r]) ++p;
                const std::uint32_t at = static_cast<std::uint32_t>(p - leaf_pieces.data());
                class_search[r] = {at, at, class_end[r]};
                class_far[r] = {INT64_MAX, INT64_MIN, 0};  // looked up at the first far line
                stopped_piece only{INT64_MIN, INT64_MAX, 0, 0};
                if (p->lo > class_hi[r])
                    only = {INT64_MIN, INT64_MAX, kNever, 0};
                else if (p->lo <= class_lo[r] && p->hi >= class_hi[r] && p->stop >= 0)
                    only = {INT64_MIN, INT64_MAX, p->stop,
                            p->distance == kPerClass ? class_distance(r, p->stop) : p->distance};
                else
                    continue;
                class_far[r] = {INT64_MIN, INT64_MAX, only.distance};
                const std::uint32_t own = static_cast<std::uint32_t>(leaf_pieces.size());
                leaf_pieces.push_back(only);
                leaf_hi.resize(leaf_pieces.size());
                leaf_hi[own] = INT64_MAX;
                class_search[r] = {own, own, own};
            }
            const std::int64_t* rowSlopes = slopes.data();
            for (int n = 2; n <= toMajor && !cancelled(); ++n)
            {
                const int mTop = std::min(majorX ? n - 1 : n, toMinor);
                const std::uint16_t* rank = &b.classes.rank[static_cast<std::size_t>(n * b.classes.n)];
                const int split = std::clamp(sec.split[static_cast<std::size_t>(n)], mFrom, mTop + 1);
                const std::int64_t* slope = rowSlopes;
                rowSlopes += mTop - mFrom + 1;
                // The row's lines below the split count in sector `low`, the rest in `high`.
                for (int half = 0; half < 2; ++half)
                {
                    const int mA = half == 0 ? mFrom : split, mB = half == 0 ? split : mTop + 1;
                    const int k = half == 0 ? sec.low : sec.high;
                    std::int32_t blocked = 0;
                    std::int64_t distance = 0;
                    if (n >= kSweepDepth)
                    {
                        // The weather stops every line this long: only its distance is looked up.
                        blocked = mB - mA;
                        for (int m = mA; m < mB; ++m)
                        {
                            const std::size_t r = rank[m];
                            const std::int64_t v = slope[m - mFrom];
                            far_hint& f = class_far[r];
                            if (v >= f.lo && v <= f.hi)
                            {
                                distance += f.distance;
                                continue;
                            }
                            const std::uint32_t q = piece_reaching(r, v);
                            const stopped_piece* p = &leaf_pieces[q];
                            if (p->stop < 0)
                            {
                                --blocked;  // the walk counts it
                                walk_line(n, m, k, s);
                                continue;
                            }
                            // The class's lines all step to one minor offset at the stop.
                            f = {q > class_search[r].first ? p[-1].hi + 1 : INT64_MIN, p->hi,
                                 stop_distance(*p, m, n)};
                            distance += f.distance;
                        }
                        s.blocked[k] += blocked;
                        s.distance[k] += distance;
                        continue;
                    }
                    for (int m = mA; m < mB; ++m)
                    {
                        // The first piece reaching this slope; every leaf ends in a sentinel.
                        const std::size_t r = rank[m];
                        const std::int64_t v = slope[m - mFrom];
                        const stopped_piece* p = &leaf_pieces[piece_reaching(r, v)];
                        if (p->stop < 0 && p->lo <= v)
                        {
                            walk_line(n, m, k, s);
                            continue;
                        }
                        const bool stopped = p->lo <= v && p->stop < n;
                        blocked += stopped;
                        if (stopped) distance += stop_distance(*p, m, n);
                    }
                    s.blocked[k] += blocked;
                    s.distance[k] += distance;
                }
            }
        }
    }
};
}  // namespace

// One thread's scratch for computing cells.
struct cover_scratch
{
    std::unique_ptr<cover_sweeper> sweeper;
    std::vector<cached_stop> cache;
};

class cover_engine
{
public:
    cover_engine(const terrain_grid& grid, cover_method method);
    std::unique_ptr<cover_scratch> make_scratch() const
    {
        auto s = std::make_unique<cover_scratch>();
        if (b_.sweep)
            s->sweeper = std::make_unique<cover_sweeper>(b_);
        else if (b_.reuse)
            s->cache.assign(b_.prefix_count, cached_stop{});
        return s;
    }
    cover_cell compute(int x, int z, cover_scratch& scratch) const
    {
        return b_.sweep ? scratch.sweeper->cell(x, z) : b_.cell(x, z, scratch.cache);
    }
    // A worker's scratch gives up a cell part-way once `stop` reads true (the
    // sweep only: the other ways' cells are quick). Its bytes are then wrong.
    static void give_up_on(cover_scratch& scratch, const std::atomic<bool>& stop)
    {
        if (scratch.sweeper) scratch.sweeper->cancel = &stop;
    }
    // The sweep computes a cell an octant at a time, in any order, with the
    // same sums; the other ways compute it whole.
    bool in_octants() const { return b_.sweep; }
    // The octant's lines from the eye at (x, z) added to `s` (in_octants only).
    void add_octant(int x, int z, int octant, sector_sums& s, cover_scratch& scratch) const
    {
        scratch.sweeper->add_octants(x, z, octant, octant + 1, s);
    }
    // The octants (a bit each) whose lines count in sector k: a sector's
    // bytes are final once they are in.
    std::uint8_t sector_octants(int k) const
    {
        std::uint8_t bits = 0;
        for (int o = 0; o < 8; ++o)
        {
            const octant_sectors& sec = b_.octants[static_cast<std::size_t>(o)];
            if (sec.low == k || sec.high == k) bits = static_cast<std::uint8_t>(bits | 1u << o);
        }
        return bits;
    }
    int width() const { return b_.w; }
    int depth() const { return b_.h; }

private:
    cover_build b_;
};

cover_engine::cover_engine(const terrain_grid& grid, cover_method method)
{
    cover_build& b = b_;
    b.cells = grid.cells();
    b.elements = grid.elements();
    b.w = grid.width();
    b.h = grid.depth();
    b.eye.resize(static_cast<std::size_t>(grid.cell_count()));
    for (int x = 0; x < b.w; ++x)
        for (int z = 0; z < b.h; ++z) b.eye[static_cast<std::size_t>(x * b.w + z)] = eye_eighths(grid, x, z);
    const std::size_t offsets = static_cast<std::size_t>(2 * b.w - 1) * static_cast<std::size_t>(2 * b.h - 1);
    b.sector.resize(offsets);
    b.distance.resize(offsets);
    for (int dx = -(b.w - 1); dx < b.w; ++dx)
        for (int dz = -(b.h - 1); dz < b.h; ++dz)
        {
            b.sector[b.offset(dx, dz)] = static_cast<std::uint8_t>(cover_sector(dx, dz));
            b.distance[b.offset(dx, dz)] = scaled_distance(cell_distance(dx, dz));
        }
    b.near_distance.resize(static_cast<std::size_t>(kSweepDepth * kSweepDepth));
    for (int i = 0; i < kSweepDepth; ++i)
        for (int j = 0; j < kSweepDepth; ++j)
            b.near_distance[static_cast<std::size_t>(i * kSweepDepth + j)] =
                scaled_distance(cell_distance(i, j));
    b.eye_t.resize(b.eye.size());
    for (int x = 0; x < b.w; ++x)
        for (int z = 0; z < b.h; ++z)
            b.eye_t[static_cast<std::size_t>(z * b.w + x)] = b.eye[static_cast<std::size_t>(x * b.w + z)];
    b.top.resize(b.cells.size());
    b.top_t.resize(b.cells.size());
    for (int x = 0; x < b.w; ++x)
        for (int z = 0; z < b.h; ++z)
        {
            const terrain_cell c = b.cells[static_cast<std::size_t>(x * b.w + z)];
            const std::int32_t top = static_cast<std::int32_t>(std::min<std::int64_t>(
                static_cast<std::int64_t>(c >> cell_bits::kHeightShift) +
                    std::max<std::int64_t>(b.elements[c & cell_bits::kElement].height, 0),
                INT32_MAX));
            b.top[static_cast<std::size_t>(x * b.w + z)] = top;
            b.top_t[static_cast<std::size_t>(z * b.w + x)] = top;
        }
    b.eye_min = *std::min_element(b.eye.begin(), b.eye.end());
    b.eye_max = *std::max_element(b.eye.begin(), b.eye.end());
    // Both shortcuts need sight heights >= 0, where they grow with the slope.
    b.reuse = method == cover_method::reuse && b.eye_min >= 0;
    const bool wide = cover_automatic_method(grid) == cover_method::sweep;
    // An eye below 0 stands below its own cell's ground: every line stops
    // there. Lines from the others to targets below 0 are swept like the rest.
    b.sweep = method == cover_method::sweep || (method == cover_method::automatic && wide);
    b.below_zero = b.eye_min < 0;
    if (b.reuse) b.make_prefixes();
    if (b.sweep) b.sweep = b.w == b.h && b.make_octants();
    if (b.sweep) b.classes.make(b.w);
    b.double_divide = static_cast<std::int64_t>(b.eye_max) - b.eye_min < (std::int64_t{1} << 24);
}

namespace
{
std::atomic<int> sweepFromOverride{-1};
// The game's first sweep of begun cells' sums.
constexpr int kFirstPartialSweep = 1 << 14;
std::atomic<int> partialSweepFrom{kFirstPartialSweep};
}  // namespace

void set_cover_partial_sweep_from(int cells)
{
    partialSweepFrom.store(cells < 0 ? kFirstPartialSweep : cells, std::memory_order_relaxed);
}

void set_cover_sweep_from_width(int width)
{
    sweepFromOverride.store(width < 0 ? -1 : width, std::memory_order_relaxed);
}

cover_method cover_automatic_method(const terrain_grid& grid)
{
    if (const int from = sweepFromOverride.load(std::memory_order_relaxed); from >= 0)
        return grid.width() == grid.depth() && grid.width() >= from ? cover_method::sweep
                                                                    : cover_method::plain;
    const element_lookup& elements = grid.elements();
    std::size_t withElement = 0;
    for (const terrain_cell c : grid.cells()) withElement += elements[c & cell_bits::kElement].height >= 1;
    const bool crowded = withElement * kCoverCrowdedOneIn >= grid.cells().size();
    const int from = crowded ? kCoverSweepFromWidthCrowded : kCoverSweepFromWidth;
    return std::max(grid.width(), grid.depth()) >= from ? cover_method::sweep : cover_method::plain;
}

namespace
{
std::atomic<int> threadStartsLeft{-1};

// False when the system has no thread to give (a full process table, no
// memory for a stack): the caller goes on with the threads it has.
template <typename Work>
bool start_cover_thread(std::vector<std::thread>& pool, Work&& work)
{
    try
    {
        int left = threadStartsLeft.load(std::memory_order_relaxed);
        while (left > 0 && !threadStartsLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
        {
        }
        if (left == 0)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        pool.emplace_back(std::forward<Work>(work));
        return true;
    }
    catch (const std::system_error& e)
    {
        sys::DebugOut(std::string("cover map: no more threads could be started (") + e.what() + ")\n");
        return false;
    }
}
}  // namespace

void limit_cover_thread_starts(int starts)
{
    threadStartsLeft.store(starts < 0 ? -1 : starts, std::memory_order_relaxed);
}

void use_plain_cover_slopes(bool plain)
{
    g_plain_slopes.store(plain, std::memory_order_relaxed);
}

std::vector<cover_cell> build_cover_cells(const terrain_grid& grid, int threads, cover_method method)
{
    std::vector<cover_cell> out(static_cast<std::size_t>(std::max(0, grid.cell_count())));
    build_cover_columns(grid, 0, grid.width(), threads, out, method);
    return out;
}

void build_cover_columns(const terrain_grid& grid, int x0, int x1, int threads, std::vector<cover_cell>& out,
                         cover_method method)
{
    if (grid.cell_count() <= 0 || out.size() != static_cast<std::size_t>(grid.cell_count())) return;
    x0 = std::clamp(x0, 0, grid.width());
    x1 = std::clamp(x1, x0, grid.width());
    const cover_engine engine(grid, method);
    std::atomic<int> next{x0};
    auto work = [&]()
    {
        const std::unique_ptr<cover_scratch> scratch = engine.make_scratch();
        for (int x; (x = next.fetch_add(1)) < x1;)
            for (int z = 0; z < engine.depth(); ++z)
                out[static_cast<std::size_t>(x * engine.width() + z)] = engine.compute(x, z, *scratch);
    };
    const int n = std::clamp(threads, 1, 64);
    std::vector<std::thread> pool;
    // The columns are shared out as they are taken: fewer threads only take longer.
    for (int t = 1; t < n && start_cover_thread(pool, work); ++t)
    {
    }
    work();
    for (std::thread& t : pool) t.join();
}

namespace
{
// Bytes 0-15 of a block from its 16 cells (cell(x, z) for x, z in 0..3).
template <class CellAt>
void block_bytes(cover_block& out, CellAt cellAt)
{
    for (int d = 0; d < 8; ++d)
    {
        const int c = (d % 2 == 0) ? d : (d + 6) % 8;
        const int c1 = (c + 7) % 8, c2 = (c + 1) % 8;
        int shares = 0, distances = 0;
        for (int x = 0; x < 4; ++x)
            for (int z = 0; z < 4; ++z)
            {
                const cover_cell v = cellAt(x, z);
                shares += (3 * v[static_cast<std::size_t>(2 * c)] + v[static_cast<std::size_t>(2 * c1)] +
                           v[static_cast<std::size_t>(2 * c2)]) *
                          20 / 100;
                distances +=
                    (3 * v[static_cast<std::size_t>(2 * c + 1)] + v[static_cast<std::size_t>(2 * c1 + 1)] +
                     v[static_cast<std::size_t>(2 * c2 + 1)]) *
                    20 / 100;
            }
        out[static_cast<std::size_t>(d)] = static_cast<std::uint8_t>(shares / 16);
        out[static_cast<std::size_t>(8 + d)] = static_cast<std::uint8_t>(distances / 16);
    }
}

// Bytes 18 and 19 of block (bx, bz): the means of element values 10 and 14.
std::array<std::uint8_t, 2> block_words(const terrain_grid& grid, int bx, int bz)
{
    std::int64_t w10 = 0, w14 = 0;
    for (int x = 4 * bx; x < 4 * bx + 4; ++x)
        for (int z = 4 * bz; z < 4 * bz + 4; ++z)
        {
            const element_info& e = grid.element_of(grid.cell(x, z));
            w10 += e.word10;
            w14 += e.word14;
        }
    return {static_cast<std::uint8_t>(static_cast<std::uint64_t>(w10 / 16)),
            static_cast<std::uint8_t>(static_cast<std::uint64_t>(w14 / 16))};
}
}  // namespace

std::vector<cover_block> build_cover_blocks(const terrain_grid& grid, const std::vector<cover_cell>& cells)
{
    const int across = grid.width() / 4, along = grid.depth() / 4;
    std::vector<cover_block> blocks(static_cast<std::size_t>(std::max(0, across * along)));
    for (int b = 0; b < across * along; ++b)
    {
        const int bx = b / across, bz = b % along;
        cover_block& out = blocks[static_cast<std::size_t>(b)];
        block_bytes(out,
                    [&](int x, int z) -> const cover_cell&
                    { return cells[static_cast<std::size_t>(grid.cell_index(4 * bx + x, 4 * bz + z))]; });
        const auto words = block_words(grid, bx, bz);
        out[18] = words[0];
        out[19] = words[1];
    }
    return blocks;
}

namespace
{
struct fnv
{
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <class T>
    void value(const T& v)
    {
        bytes(&v, sizeof v);
    }
};

void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
constexpr std::uint8_t kMagic[4] = {'H', 'B', 'C', 'V'};
// The layout before the trailer: a 24-byte header (magic, version 1, W, H,
// key) in front of the cells. Read as the Part reads files it would be
// taken for cells shifted by 24 bytes, so it is rebuilt instead.
constexpr std::size_t kOldHeaderSize = 24;

// The cells and the row table of a W x H file.
std::size_t body_size(std::size_t w, std::size_t n)
{
    return 16 * n + 4 * w;
}

// FNV-1a, 32-bit, of the cells and the row table: a torn or damaged file of ours is rebuilt.
std::uint32_t body_checksum(const std::uint8_t* p, std::size_t size)
{
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

std::vector<std::uint8_t> file_bytes_for(int width, int depth, std::uint64_t key,
                                         const std::vector<cover_cell>& cells)
{
    const std::size_t w = static_cast<std::size_t>(width), n = cells.size();
    const std::size_t body = body_size(w, n);
    std::vector<std::uint8_t> out(body + kCoverTrailerSize);
    for (std::size_t i = 0; i < n; ++i) std::memcpy(out.data() + 16 * i, cells[i].data(), 16);
    for (std::size_t x = 0; x < w; ++x) put32(out.data() + 16 * n + 4 * x, static_cast<std::uint32_t>(x * w));
    std::uint8_t* t = out.data() + body;
    std::memcpy(t, kMagic, 4);
    put32(t + 4, kCoverFileVersion);
    put32(t + 8, static_cast<std::uint32_t>(width));
    put32(t + 12, static_cast<std::uint32_t>(depth));
    put32(t + 16, static_cast<std::uint32_t>(key));
    put32(t + 20, static_cast<std::uint32_t>(key >> 32));
    put32(t + 24, body_checksum(out.data(), body));
    return out;
}

constexpr std::uint8_t kMissing = 0, kClaimed = 1, kDone = 3;
const cover_cell kNoCover{};

int workerOverride = -1;
}  // namespace

std::uint64_t cover_key(const terrain_grid& grid)
{
    fnv f;
    f.value(kCoverFileVersion);
    f.value(grid.width());
    f.value(grid.depth());
    const world_point o = grid.origin();
    f.value(std::bit_cast<std::uint32_t>(o.x));
    f.value(std::bit_cast<std::uint32_t>(o.z));
    for (int x = 0; x < grid.width(); ++x)
        for (int z = 0; z < grid.depth(); ++z)
        {
            // Only the ground and the elements shape the cover, not run-time marks.
            f.value(
                static_cast<std::uint32_t>(grid.cell(x, z) & ~(cell_bits::kSmoke | cell_bits::kReserved |
                                                               cell_bits::kOccupied | cell_bits::kBlocked)));
            f.value(eye_eighths(grid, x, z));
        }
    for (const element_info& e : grid.elements())
    {
        f.value(e.height);
        f.value(e.flags);
        f.value(e.sight_cost);
        f.value(e.word10);
        f.value(e.word14);
    }
    return f.h;
}

std::vector<std::uint8_t> cover_map::file_bytes(const terrain_grid& grid,
                                                const std::vector<cover_cell>& cells)
{
    return file_bytes_for(grid.width(), grid.depth(), cover_key(grid), cells);
}

bool cover_map::parse_file(const terrain_grid& grid, const std::vector<std::uint8_t>& bytes,
                           std::vector<cover_cell>& cells, std::vector<std::int32_t>& rows)
{
    if (grid.cell_count() <= 0) return false;
    const std::size_t w = static_cast<std::size_t>(grid.width());
    const std::size_t n = static_cast<std::size_t>(grid.cell_count());
    const std::size_t body = body_size(w, n);
    if (bytes.size() < body) return false;
    const std::uint8_t* p = bytes.data();
    if (bytes.size() == kOldHeaderSize + body && std::memcmp(p, kMagic, 4) == 0 && get32(p + 4) == 1 &&
        get32(p + 8) == static_cast<std::uint32_t>(grid.width()) &&
        get32(p + 12) == static_cast<std::uint32_t>(grid.depth()))
        return false;
    // Past the row table either our trailer or, as the Part allows, anything.
    if (bytes.size() >= body + 4 && std::memcmp(p + body, kMagic, 4) == 0)
    {
        const std::uint8_t* t = p + body;
        const std::uint64_t key = cover_key(grid);
        if (bytes.size() != body + kCoverTrailerSize || get32(t + 4) != kCoverFileVersion ||
            get32(t + 8) != static_cast<std::uint32_t>(grid.width()) ||
            get32(t + 12) != static_cast<std::uint32_t>(grid.depth()) ||
            get32(t + 16) != static_cast<std::uint32_t>(key) ||
            get32(t + 20) != static_cast<std::uint32_t>(key >> 32) || get32(t + 24) != body_checksum(p, body))
            return false;
    }
    std::vector<cover_cell> read(n);
    for (std::size_t i = 0; i < n; ++i) std::memcpy(read[i].data(), p + 16 * i, 16);
    std::vector<std::int32_t> table(w);
    for (std::size_t x = 0; x < w; ++x) table[x] = static_cast<std::int32_t>(get32(p + 16 * n + 4 * x));
    cells = std::move(read);
    rows = std::move(table);
    return true;
}

int cover_worker_count()
{
    if (workerOverride >= 0) return workerOverride;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(1, cores - 2);
}

void set_cover_worker_count(int workers)
{
    workerOverride = workers < 0 ? -1 : std::min(workers, 64);
}

namespace
{
std::atomic<bool> keepStoreOrder{false};
// Which claimed cell a worker holds: none, every one, or that cell alone.
constexpr int kHoldNone = -2, kHoldEvery = -1;
std::atomic<int> holdCell{kHoldNone};
bool HoldsCell(int index)
{
    const int held = holdCell.load(std::memory_order_relaxed);
    return held == kHoldEvery || held == index;
}
std::atomic<bool> holdWorkerCounts{false};
}  // namespace

void hold_cover_workers(bool hold)
{
    holdCell.store(hold ? kHoldEvery : kHoldNone, std::memory_order_relaxed);
}

void hold_cover_workers_on(int cell)
{
    holdCell.store(cell < 0 ? kHoldNone : cell, std::memory_order_relaxed);
}

void hold_cover_worker_counts(bool hold)
{
    holdWorkerCounts.store(hold, std::memory_order_relaxed);
}

void keep_cover_store_order(bool keep)
{
    keepStoreOrder.store(keep, std::memory_order_relaxed);
}

struct cover_map::store_log
{
    std::mutex mutex;
    std::vector<int> order;
};

std::vector<int> cover_map::store_order() const
{
    if (!storeLog_) return {};
    const std::lock_guard<std::mutex> lock(storeLog_->mutex);
    return storeLog_->order;
}

// ---------------------------------------------------------------- cover_map

struct cover_map::workers
{
    std::vector<std::thread> threads;
    std::atomic<bool> stop{false};
    std::atomic<int> cursor{0};  // the next cell in index order
    std::mutex mutex;            // guards `preferred`
    std::deque<int> preferred;   // cells to do before the cursor's, the back first
    std::deque<int> soon;        // cells to do before `preferred`, the front first

    // Out of the idle class (set_workers_urgent).
    std::atomic<bool> urgent{false};

    // Pops cells off `list` (its back or front) until one still missing, or
    // -1 when the list runs out; the ones passed over are done or in hand.
    static int take_missing(std::deque<int>& list, bool fromBack, const std::atomic<std::uint8_t>* state)
    {
        while (!list.empty())
        {
            const int c = fromBack ? list.back() : list.front();
            if (fromBack)
                list.pop_back();
            else
                list.pop_front();
            if (state[static_cast<std::size_t>(c)].load(std::memory_order_relaxed) == kMissing) return c;
        }
        return -1;
    }
};

cover_map::cover_map() = default;

cover_map::~cover_map()
{
    release();
}

bool cover_map::allocate(const terrain_grid& grid)
{
    release();
    if (grid.cell_count() <= 0) return false;
    count_ = grid.cell_count();
    width_ = grid.width();
    depth_ = grid.depth();
    words_ = std::make_unique<std::atomic<std::uint64_t>[]>(2 * static_cast<std::size_t>(count_));
    state_ = std::make_unique<std::atomic<std::uint8_t>[]>(static_cast<std::size_t>(count_));
    if (keepStoreOrder.load(std::memory_order_relaxed)) storeLog_ = std::make_unique<store_log>();
    for (int i = 0; i < count_; ++i)
        state_[static_cast<std::size_t>(i)].store(kMissing, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    finished_.store(false, std::memory_order_relaxed);
    rows_.resize(static_cast<std::size_t>(width_));
    for (int x = 0; x < width_; ++x) rows_[static_cast<std::size_t>(x)] = x * width_;
    const int across = width_ / 4, along = depth_ / 4;
    blocks_.assign(static_cast<std::size_t>(across * along), cover_block{});
    block_done_.assign(blocks_.size(), 0);
    block_words_.resize(2 * blocks_.size());
    for (int b = 0; b < across * along; ++b)
    {
        const auto words = block_words(grid, b / across, b % along);
        block_words_[static_cast<std::size_t>(2 * b)] = words[0];
        block_words_[static_cast<std::size_t>(2 * b + 1)] = words[1];
    }
    return true;
}

bool cover_map::load_or_build(const terrain_grid& grid, const std::string& worldName, int workers)
{
    if (count_ != grid.cell_count() || width_ != grid.width() || !state_)
        if (!allocate(grid)) return false;
    if (grid.cell_count() <= 0) return false;
    path_ = worldName + ".cov";
    saved_ = false;
    // The cache is optional: probe quietly, no error box for a missing file.
    std::vector<cover_cell> read;
    std::vector<std::int32_t> rows;
    if (sys::FileSize(path_) < 0)
        sys::DebugOut("cover_map::load_or_build() - no cover cache " + path_ + ", building it\n");
    else
    {
        std::vector<std::uint8_t> bytes;
        if (sys::ReadWholeFile(path_, bytes) && parse_file(grid, bytes, read, rows))
        {
            rows_ = std::move(rows);
            for (int i = 0; i < count_; ++i)
            {
                store_cell(i, read[static_cast<std::size_t>(i)]);
                state_[static_cast<std::size_t>(i)].store(kDone, std::memory_order_relaxed);
            }
            done_.store(count_, std::memory_order_release);
            saved_ = true;
            const std::vector<cover_block> blocks = build_cover_blocks(grid, read);
            for (std::size_t b = 0; b < blocks.size(); ++b)
            {
                blocks_[b] = blocks[b];
                block_done_[b] = 1;
            }
            return true;
        }
        sys::DebugOut("cover_map::load_or_build() - cover cache " + path_ + " does not fit, rebuilding\n");
    }
    key_ = cover_key(grid);
    engine_ = std::make_unique<const cover_engine>(grid, cover_method::automatic);
    scratch_ = engine_->make_scratch();
    partial_.reset();
    octants_.reset();
    start_workers(workers);
    sys::DebugOut("cover_map::load_or_build() - " +
                  std::to_string(workers_ ? workers_->threads.size() : std::size_t{0}) +
                  " worker threads fill the map in\n");
    return false;
}

void cover_map::start_workers(int count)
{
    if (count <= 0) return;
    workers_ = std::make_unique<workers>();
    workers& w = *workers_;
    // Cells no worker takes are computed where they are read.
    for (int t = 0; t < std::min(count, 64); ++t)
        if (!start_cover_thread(
                w.threads,
                [this, &w]()
                {
                    // Below every thread of the game from the start: nothing
                    // ever waits for a worker, so a starved one holds up nobody.
                    sys::LowerThisThreadPriority();
                    bool lifted = false;
                    const std::unique_ptr<cover_scratch> scratch = engine_->make_scratch();
                    cover_engine::give_up_on(*scratch, w.stop);
                    while (!w.stop.load(std::memory_order_relaxed))
                    {
                        // Urgency is also set from outside; this catches a
                        // change made before the thread had lowered itself.
                        if (const bool urgent = w.urgent.load(std::memory_order_relaxed); urgent != lifted)
                        {
                            lifted = urgent;
                            if (urgent)
                                sys::RestoreThisThreadPriority();
                            else
                                sys::LowerThisThreadPriority();
                        }
                        int index = -1;
                        {
                            const std::lock_guard<std::mutex> lock(w.mutex);
                            index = w.take_missing(w.soon, false, state_.get());
                            if (index < 0) index = w.take_missing(w.preferred, true, state_.get());
                        }
                        if (index < 0 && (index = w.cursor.fetch_add(1, std::memory_order_relaxed)) >= count_)
                            return;
                        std::uint8_t expected = kMissing;
                        if (!state_[static_cast<std::size_t>(index)].compare_exchange_strong(
                                expected, kClaimed, std::memory_order_acq_rel))
                            continue;
                        for (int held = 0;
                             held < 30000 && HoldsCell(index) && !w.stop.load(std::memory_order_relaxed);
                             ++held)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        const cover_cell bytes = engine_->compute(index / width_, index % width_, *scratch);
                        // Told to stop, the cell may have been given up part-way: never stored.
                        if (w.stop.load(std::memory_order_relaxed)) return;
                        publish(index, bytes, true);
                    }
                }))
            break;
    // With no worker at all, the reading thread computes every cell itself.
    if (w.threads.empty()) workers_.reset();
}

static_assert(sizeof(cover_cell) == 2 * sizeof(std::uint64_t));

void cover_map::store_cell(int index, const cover_cell& bytes) const
{
    std::uint64_t w[2];
    std::memcpy(w, bytes.data(), sizeof w);
    const std::size_t i = 2 * static_cast<std::size_t>(index);
    words_[i].store(w[0], std::memory_order_relaxed);
    words_[i + 1].store(w[1], std::memory_order_relaxed);
}

cover_cell cover_map::load_cell(int index) const
{
    const std::size_t i = 2 * static_cast<std::size_t>(index);
    const std::uint64_t w[2] = {words_[i].load(std::memory_order_relaxed),
                                words_[i + 1].load(std::memory_order_relaxed)};
    cover_cell bytes;
    std::memcpy(bytes.data(), w, sizeof w);
    return bytes;
}

std::vector<cover_cell> cover_map::stored_cells() const
{
    std::vector<cover_cell> out(static_cast<std::size_t>(count_));
    for (int i = 0; i < count_; ++i) out[static_cast<std::size_t>(i)] = load_cell(i);
    return out;
}

bool cover_map::publish(int index, const cover_cell& bytes, bool worker) const
{
    std::atomic<std::uint8_t>& state = state_[static_cast<std::size_t>(index)];
    if (state.load(std::memory_order_acquire) == kDone) return false;
    // Every thread that computes a cell writes the same bytes, word by word:
    // a late copy changes nothing, and no reader ever waits for a writer that
    // may get no core.
    store_cell(index, bytes);
    std::uint8_t s = state.load(std::memory_order_relaxed);
    while (s != kDone)
        if (state.compare_exchange_weak(s, kDone, std::memory_order_acq_rel))
        {
            for (int held = 0; worker && held < 30000 && holdWorkerCounts.load(std::memory_order_relaxed);
                 ++held)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            done_.fetch_add(1, std::memory_order_acq_rel);
            if (storeLog_)
            {
                const std::lock_guard<std::mutex> lock(storeLog_->mutex);
                storeLog_->order.push_back(index);
            }
            return true;
        }
    return false;
}

bool cover_map::claim_and_compute(int index, cover_scratch& scratch) const
{
    std::uint8_t expected = kMissing;
    if (!state_[static_cast<std::size_t>(index)].compare_exchange_strong(expected, kClaimed,
                                                                         std::memory_order_acq_rel))
        return false;
    publish(index, engine_->compute(index / width_, index % width_, scratch));
    return true;
}

cover_cell cover_map::compute_here(int index) const
{
    const std::size_t i = static_cast<std::size_t>(index);
    std::uint8_t expected = kMissing;
    const bool claimed = state_[i].compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel);
    if (!claimed && expected == kDone) return load_cell(index);
    // Missing, or in a worker's hands: computed here all the same, since the
    // worker may not get a core for a long while. Octants already done for
    // sector reads are not done again.
    cover_cell bytes;
    if (engine_->in_octants())
    {
        bool stored = false;
        add_octants_here(index, 0xff, 8, stored);
        bytes = load_cell(index);
    }
    else
    {
        bytes = engine_->compute(index / width_, index % width_, *scratch_);
        publish(index, bytes);
    }
    ++computedHere_;
    if (!claimed) ++takenFromWorkers_;
    return bytes;
}

cover_cell cover_map::cell(int index) const
{
    if (index < 0 || index >= count_) return kNoCover;
    const std::size_t i = static_cast<std::size_t>(index);
    if (state_[i].load(std::memory_order_acquire) == kDone) return load_cell(index);
    if (!engine_) return kNoCover;
    return compute_here(index);
}

bool cover_map::cell_in_hand(int index) const
{
    if (index < 0 || index >= count_) return false;
    const std::uint8_t s = state_[static_cast<std::size_t>(index)].load(std::memory_order_acquire);
    return s == kClaimed;
}

bool cover_map::cell_ready(int index) const
{
    return index >= 0 && index < count_ &&
           state_[static_cast<std::size_t>(index)].load(std::memory_order_acquire) == kDone;
}

void cover_map::ensure(const int* indices, int count) const
{
    if (!engine_) return;
    missing_.clear();
    for (int k = 0; k < count; ++k)
    {
        const int i = indices[k];
        if (i >= 0 && i < count_ && !cell_ready(i)) missing_.push_back(i);
    }
    // The unclaimed ones first: a worker may store the others meanwhile.
    for (const int i : missing_)
        if (state_[static_cast<std::size_t>(i)].load(std::memory_order_acquire) == kMissing) compute_here(i);
    for (const int i : missing_)
        if (!cell_ready(i)) compute_here(i);
}

void cover_map::prepare(const std::vector<int>& indices, const std::function<void(int, int)>& progress,
                        std::chrono::steady_clock::time_point deadline, int atLeast) const
{
    if (!engine_) return;
    std::vector<int> missing;
    for (const int i : indices)
        if (i >= 0 && i < count_ && !cell_ready(i)) missing.push_back(i);
    if (missing.empty()) return;
    const int total = static_cast<int>(missing.size());
    int done = 0;
    auto report = [&]()
    {
        done = 0;
        for (const int i : missing) done += cell_ready(i);
        if (progress) progress(done, total);
    };
    // The workers take these before anything else, from the front; this
    // thread too, so that what a deadline leaves is the end of the list.
    prefer_cells(missing, true);
    const auto late = [&] { return std::chrono::steady_clock::now() >= deadline; };
    int here = 0;
    for (const int i : missing)
    {
        if (here >= atLeast && late()) return report();
        if (claim_and_compute(i, *scratch_))
        {
            ++here;
            report();
        }
    }
    // The last few are in the workers' hands, which may get no core before
    // the deadline: computed here too rather than waited for.
    for (const int i : missing)
    {
        if (cell_ready(i)) continue;
        if (late()) return report();
        publish(i, engine_->compute(i / width_, i % width_, *scratch_));
        report();
    }
    report();
}

const cover_block& cover_map::block(int index) const
{
    static const cover_block kNoBlock{};
    if (index < 0 || static_cast<std::size_t>(index) >= blocks_.size()) return kNoBlock;
    const std::size_t b = static_cast<std::size_t>(index);
    if (!block_done_[b])
    {
        const int across = width_ / 4, along = depth_ / 4;
        const int bx = index / across, bz = index % along;
        int cells[16];
        for (int k = 0; k < 16; ++k) cells[k] = (4 * bx + k / 4) * width_ + 4 * bz + k % 4;
        ensure(cells, 16);
        block_bytes(blocks_[b], [&](int x, int z) { return cell((4 * bx + x) * width_ + 4 * bz + z); });
        blocks_[b][18] = block_words_[2 * b];
        blocks_[b][19] = block_words_[2 * b + 1];
        block_done_[b] = 1;
    }
    return blocks_[b];
}

void cover_map::set_workers_urgent(bool urgent) const
{
    if (!workers_ || workers_->urgent.load(std::memory_order_relaxed) == urgent) return;
    workers_->urgent.store(urgent, std::memory_order_relaxed);
    // From here: an idle-class worker may get no core to see the flag itself.
    for (std::thread& t : workers_->threads) sys::SetIdleClass(t, !urgent);
}

bool cover_map::workers_urgent() const
{
    return workers_ && workers_->urgent.load(std::memory_order_relaxed);
}

int cover_map::workers_in_idle_class() const
{
    int count = 0;
    if (workers_)
        for (std::thread& t : workers_->threads) count += sys::InIdleClass(t) ? 1 : 0;
    return count;
}

void cover_map::prefer(int x, int z, int radius) const
{
    if (!workers_ || count_ <= 0 || radius < 0) return;
    const int x0 = std::max(0, x - radius), x1 = std::min(width_ - 1, x + radius);
    const int z0 = std::max(0, z - radius), z1 = std::min(depth_ - 1, z + radius);
    if (x0 > x1 || z0 > z1) return;
    std::vector<int> missing;
    // Far rings first, so that the nearest cells end up at the back, taken first.
    for (int r = radius; r >= 0; --r)
        for (int cx = std::max(x0, x - r); cx <= std::min(x1, x + r); ++cx)
            for (int cz = std::max(z0, z - r); cz <= std::min(z1, z + r); ++cz)
            {
                if (std::max(std::abs(cx - x), std::abs(cz - z)) != r) continue;
                const int c = cx * width_ + cz;
                if (state_[static_cast<std::size_t>(c)].load(std::memory_order_relaxed) == kMissing)
                    missing.push_back(c);
            }
    if (missing.empty()) return;
    workers& w = *workers_;
    const std::lock_guard<std::mutex> lock(w.mutex);
    w.preferred.insert(w.preferred.end(), missing.begin(), missing.end());
    // Old requests give way: the men have moved on.
    constexpr std::size_t kMostPreferred = 1 << 16;
    if (w.preferred.size() > kMostPreferred)
        w.preferred.erase(
            w.preferred.begin(),
            w.preferred.begin() + static_cast<std::ptrdiff_t>(w.preferred.size() - kMostPreferred));
}

void cover_map::prefer_cells(const std::vector<int>& indices, bool now) const
{
    if (!workers_ || count_ <= 0) return;
    std::vector<int> missing;
    for (const int c : indices)
        if (c >= 0 && c < count_ &&
            state_[static_cast<std::size_t>(c)].load(std::memory_order_relaxed) == kMissing)
            missing.push_back(c);
    if (missing.empty()) return;
    workers& w = *workers_;
    const std::lock_guard<std::mutex> lock(w.mutex);
    // A runaway list would only hold up the rest; what is past it is read on demand.
    constexpr std::size_t kMostSoon = 1 << 16;
    if (now)
    {
        w.soon.insert(w.soon.begin(), missing.begin(), missing.end());
        if (w.soon.size() > kMostSoon) w.soon.resize(kMostSoon);
        return;
    }
    const std::size_t room = kMostSoon - std::min(kMostSoon, w.soon.size());
    w.soon.insert(w.soon.end(), missing.begin(),
                  missing.begin() + static_cast<std::ptrdiff_t>(std::min(room, missing.size())));
}

int cover_map::compute_ahead(int most) const
{
    if (!workers_ || !engine_) return 0;
    workers& w = *workers_;
    int computed = 0;
    while (computed < most)
    {
        int index = -1;
        {
            const std::lock_guard<std::mutex> lock(w.mutex);
            index = w.take_missing(w.soon, false, state_.get());
        }
        if (index < 0) break;
        if (claim_and_compute(index, *scratch_)) ++computed;
    }
    computedAhead_ += computed;
    return computed;
}

struct cover_map::partial
{
    int index = -1;      // the cell begun, or none
    bool owned = false;  // claimed by this thread: no worker takes it up beside it
};

struct cover_map::octant_sums
{
    struct sums
    {
        std::uint8_t done = 0;  // a bit per octant
        sector_sums lines;
    };
    // A slot per cell begun (-1: none) into a pool whose freed entries are
    // reused: looked up on every sector read, a plain index beats hashing.
    std::vector<std::int32_t> slot;
    std::vector<sums> pool;
    std::vector<std::int32_t> owner;  // per pool entry, its cell or -1
    std::vector<std::int32_t> free;
    std::size_t live = 0;
    // The next sweep comes when the map has grown to twice what the last
    // one left, so a map of cells still unfinished is not walked on every add.
    std::size_t sweepAt = 0;

    explicit octant_sums(int cells) : slot(static_cast<std::size_t>(cells), -1) {}
    sums* find(int index)
    {
        const std::int32_t k = slot[static_cast<std::size_t>(index)];
        return k < 0 ? nullptr : &pool[static_cast<std::size_t>(k)];
    }
    sums& add(int index)
    {
        std::int32_t k;
        if (!free.empty())
        {
            k = free.back();
            free.pop_back();
            pool[static_cast<std::size_t>(k)] = sums{};
        }
        else
        {
            k = static_cast<std::int32_t>(pool.size());
            pool.emplace_back();
            owner.push_back(-1);
        }
        owner[static_cast<std::size_t>(k)] = index;
        slot[static_cast<std::size_t>(index)] = k;
        ++live;
        return pool[static_cast<std::size_t>(k)];
    }
    void erase(int index)
    {
        const std::int32_t k = slot[static_cast<std::size_t>(index)];
        if (k < 0) return;
        slot[static_cast<std::size_t>(index)] = -1;
        owner[static_cast<std::size_t>(k)] = -1;
        free.push_back(k);
        --live;
    }
};

int cover_map::add_octants_here(int index, std::uint8_t want, int most, bool& stored) const
{
    stored = false;
    if (!octants_) octants_ = std::make_unique<octant_sums>(count_);
    octant_sums& all = *octants_;
    octant_sums::sums* found = all.find(index);
    if (!found)
    {
        // Cells stored since by a worker or a whole read leave their sums behind: cleared now and then.
        const auto first =
            static_cast<std::size_t>(std::max(1, partialSweepFrom.load(std::memory_order_relaxed)));
        if (all.live >= std::max(first, all.sweepAt))
        {
            partialSwept_ += static_cast<std::int64_t>(all.live);
            for (std::size_t k = 0; k < all.owner.size(); ++k)
                if (const std::int32_t cell = all.owner[k]; cell >= 0 && cell_ready(cell)) all.erase(cell);
            all.sweepAt = 2 * all.live;
        }
        found = &all.add(index);
    }
    octant_sums::sums& c = *found;
    int computed = 0;
    for (int o = 0; o < 8 && computed < most; ++o)
    {
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << o);
        if (!(want & bit) || (c.done & bit)) continue;
        engine_->add_octant(index / width_, index % width_, o, c.lines, *scratch_);
        c.done = static_cast<std::uint8_t>(c.done | bit);
        ++computed;
    }
    if (c.done == 0xff)
    {
        const cover_cell bytes = store(c.lines);
        all.erase(index);
        stored = publish(index, bytes);
    }
    return computed;
}

std::array<std::uint8_t, 2> cover_map::sector_bytes(int index, int sector) const
{
    if (index < 0 || index >= count_ || sector < 0 || sector > 7) return {0, 0};
    const std::size_t at = 2 * static_cast<std::size_t>(sector);
    if (!cell_ready(index))
    {
        if (!engine_) return {0, 0};
        if (engine_->in_octants())
        {
            bool stored = false;
            sectorParts_ += add_octants_here(index, engine_->sector_octants(sector), 8, stored);
            if (!cell_ready(index))
            {
                if (const octant_sums::sums* c = octants_->find(index))
                    return cover_sector_bytes(c->lines.lines[sector], c->lines.blocked[sector],
                                              c->lines.distance[sector]);
            }
        }
        else
        {
            const cover_cell bytes = compute_here(index);
            return {bytes[at], bytes[at + 1]};
        }
    }
    const cover_cell bytes = load_cell(index);
    return {bytes[at], bytes[at + 1]};
}

void cover_map::ensure_sector(const int* indices, int count, int sector) const
{
    if (!engine_) return;
    for (int k = 0; k < count; ++k)
        if (!sector_ready(indices[k], sector)) sector_bytes(indices[k], sector);
}

bool cover_map::sector_ready(int index, int sector) const
{
    if (index < 0 || index >= count_ || sector < 0 || sector > 7 || cell_ready(index)) return true;
    if (!engine_ || !engine_->in_octants() || !octants_) return false;
    const octant_sums::sums* found = octants_->find(index);
    if (!found) return false;
    const std::uint8_t want = engine_->sector_octants(sector);
    return (found->done & want) == want;
}

bool cover_map::advance_sector(int index, int sector) const
{
    if (sector_ready(index, sector) || !engine_) return false;
    if (!engine_->in_octants())
    {
        // Computed whole, as ahead of its read: one part, as advance counts it.
        ++partsComputed_;
        std::uint8_t expected = kMissing;
        if (state_[static_cast<std::size_t>(index)].compare_exchange_strong(expected, kClaimed,
                                                                            std::memory_order_acq_rel) ||
            expected == kClaimed)
            computedAhead_ += publish(index, engine_->compute(index / width_, index % width_, *scratch_));
        return true;
    }
    bool stored = false;
    partsComputed_ += add_octants_here(index, engine_->sector_octants(sector), 1, stored);
    computedAhead_ += stored;
    return true;
}

std::vector<int> cover_map::cells_asked_soon(int most) const
{
    std::vector<int> cells;
    if (!workers_ || most <= 0) return cells;
    workers& w = *workers_;
    const std::lock_guard<std::mutex> lock(w.mutex);
    while (!w.soon.empty() && cell_ready(w.soon.front())) w.soon.pop_front();
    // Bounded: a list of done cells deep inside is cleared by the workers as they go.
    constexpr std::size_t kMostLooked = 4096;
    for (std::size_t k = 0; k < w.soon.size() && k < kMostLooked && static_cast<int>(cells.size()) < most;
         ++k)
    {
        const int c = w.soon[k];
        if (!cell_ready(c) && std::find(cells.begin(), cells.end(), c) == cells.end()) cells.push_back(c);
    }
    return cells;
}

int cover_map::cell_begun() const
{
    return partial_ && partial_->index >= 0 && !cell_ready(partial_->index) ? partial_->index : -1;
}

int cover_map::advance(const std::vector<int>& indices, std::chrono::steady_clock::time_point deadline,
                       bool pointWorkers) const
{
    if (!engine_) return 0;
    std::vector<int> missing;
    for (const int i : indices)
        if (i >= 0 && i < count_ && !cell_ready(i)) missing.push_back(i);
    if (!partial_) partial_ = std::make_unique<partial>();
    partial& p = *partial_;
    // The cell begun is carried on while it is still wanted and nobody has stored it.
    if (p.index >= 0 && !cell_ready(p.index) &&
        std::find(missing.begin(), missing.end(), p.index) == missing.end())
    {
        // Dropped: claimed by this thread, it goes back to the workers.
        std::uint8_t held = kClaimed;
        if (p.owned && state_[static_cast<std::size_t>(p.index)].compare_exchange_strong(
                           held, kMissing, std::memory_order_acq_rel))
        {
            prefer_cells({p.index});
            // Workers past the end of the map stop once their lists are empty:
            // one dropped then might be left to nobody, so it is done here.
            if (workers_ && workers_->cursor.load(std::memory_order_relaxed) >= count_ &&
                publish(p.index, engine_->compute(p.index / width_, p.index % width_, *scratch_)))
                ++computedAhead_;
        }
        p.index = -1;
    }
    if (p.index >= 0 && cell_ready(p.index)) p.index = -1;
    if (missing.empty()) return 0;
    if (pointWorkers) prefer_cells(missing, true);
    for (bool first = true;; first = false)
    {
        if (p.index >= 0 && cell_ready(p.index)) p.index = -1;  // another read stored it
        if (p.index < 0)
        {
            // The first cell no worker holds, claimed so that none takes it up
            // beside this thread while the workers take the next ones; when
            // they hold every one, the first of theirs all the same (they may
            // get no core).
            int pick = -1;
            bool owned = false;
            for (const int c : missing)
            {
                std::uint8_t expected = kMissing;
                if (state_[static_cast<std::size_t>(c)].compare_exchange_strong(expected, kClaimed,
                                                                                std::memory_order_acq_rel))
                {
                    pick = c;
                    owned = true;
                    break;
                }
            }
            for (std::size_t k = 0; pick < 0 && k < missing.size(); ++k)
                if (!cell_ready(missing[k])) pick = missing[k];
            if (pick < 0) break;
            p = partial{};
            p.index = pick;
            p.owned = owned;
        }
        if (!first && std::chrono::steady_clock::now() >= deadline) break;
        ++partsComputed_;
        if (engine_->in_octants())
        {
            // The octants are kept with the cell: a sector read may have done some already.
            bool stored = false;
            add_octants_here(p.index, 0xff, 1, stored);
            computedAhead_ += stored;
        }
        else if (publish(p.index, engine_->compute(p.index / width_, p.index % width_, *scratch_)))
            ++computedAhead_;
        if (cell_ready(p.index)) p.index = -1;
    }
    int left = 0;
    for (const int i : missing) left += !cell_ready(i);
    return left;
}

void cover_map::finish() const
{
    if (!engine_) return;
    for (int i = 0; i < count_; ++i) claim_and_compute(i, *scratch_);
    // What the workers still hold is done again here: they may get no core.
    for (int i = 0; i < count_; ++i)
        if (!cell_ready(i)) publish(i, engine_->compute(i / width_, i % width_, *scratch_));
    finished_.store(true, std::memory_order_release);
}

std::vector<cover_cell> cover_map::cells() const
{
    finish();
    return stored_cells();
}

bool cover_map::save_when_complete()
{
    if (saved_ || path_.empty() || !complete()) return false;
    saved_ = true;
    const std::vector<std::uint8_t> bytes = file_bytes_for(width_, depth_, key_, stored_cells());
    // A file that cannot be written is not reported: the map is whole for this battle.
    sys::WriteFileReplacing(path_, bytes.data(), bytes.size());
    return true;
}

void cover_map::release()
{
    if (workers_)
    {
        workers_->stop.store(true, std::memory_order_relaxed);
        // In the idle class a worker may wait seconds for a busy core even to see the stop.
        for (std::thread& t : workers_->threads) sys::LiftFromIdleClass(t);
        for (std::thread& t : workers_->threads) t.join();
        workers_.reset();
    }
    scratch_.reset();
    partial_.reset();
    octants_.reset();
    engine_.reset();
    words_.reset();
    state_.reset();
    storeLog_.reset();
    done_.store(0, std::memory_order_relaxed);
    finished_.store(false, std::memory_order_relaxed);
    computedHere_ = takenFromWorkers_ = computedAhead_ = partsComputed_ = sectorParts_ = 0;
    partialSwept_ = 0;
    count_ = width_ = depth_ = 0;
    rows_.clear();
    blocks_.clear();
    block_done_.clear();
    block_words_.clear();
    path_.clear();
    saved_ = false;
}
