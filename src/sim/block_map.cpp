/*
 * Tracks, for each 4 x 4 block of cells, which side holds it and how much danger each of four
 * sides sees there. build sizes the blocks, so it has to run before the rest has anything to work
 * on. evaluate_owner settles one block from the units on its cells, while refresh_owners walks a
 * unit list and re-weighs only disputed blocks; both hand mixed blocks to weighted_owner.
 * Casualties, vehicle losses and blasts push danger up through raise_value, and decay_danger pulls
 * it back to the floor that casualties and losses have lifted.
 */
#include "sim/block_map.h"

#include <algorithm>

// Closes k thousandths of the gap between v and 1000, so repeated raises approach 1000 without
// passing it while both stay within 0-1000: 0 raised by 100 gives 100, and by 100 again gives 190.
std::int32_t raise_value(std::int32_t v, std::int32_t k)
{
    // The product of two 32-bit differences needs 64 bits; the clamp then makes the narrowing cast
    // safe for extreme inputs.
    const std::int64_t r =
        1000 - (1000 - static_cast<std::int64_t>(v)) * (1000 - static_cast<std::int64_t>(k)) / 1000;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(r, INT32_MIN, INT32_MAX));
}

void block_map::build(const terrain_grid& grid)
{
    depth_ = grid.depth();
    width_ = grid.width();
    across_ = grid.width() / 4;
    along_ = grid.depth() / 4;
    // max keeps a negative product from becoming a huge size_t. assign also overwrites blocks of
    // an earlier build, so they start unowned and without danger.
    blocks_.assign(static_cast<std::size_t>(std::max(0, across_ * along_)), control_block{});
    // The decay timer belongs to this battle, not to the program's history.
    timer_started_ = false;
    timer_period_ = 0;
}

void block_map::release()
{
    blocks_.clear();
    across_ = along_ = depth_ = width_ = 0;
}

int block_map::block_of_cell(int cell) const
{
    if (blocks_.empty()) return -1;
    // Cells are numbered along z first: with a depth of 40, cell 85 is x 2, z 5, which gives bx 0
    // and bz 1.
    if (cell < 0 || depth_ <= 0 || cell / depth_ >= width_) return 0;
    // Edge cells past the last whole block fall into the last one.
    const int bx = std::min((cell / depth_) / 4, across_ - 1);
    const int bz = std::min((cell % depth_) / 4, along_ - 1);
    const int b = bx * across_ + bz;
    return (b >= 0 && b < count()) ? b : 0;
}

// Both ends are inclusive and clipped to the map: r 1 around bx 0 covers x 0 to 1.
grid_square block_map::square_bounds(int bx, int bz, int r) const
{
    return {std::max(0, bx - r), std::min(bx + r, across_ - 1), std::max(0, bz - r),
            std::min(bz + r, along_ - 1)};
}

namespace
{
const block_unit* unit_at(std::span<const block_unit> units, int slot)
{
    return (slot >= 0 && static_cast<std::size_t>(slot) < units.size())
               ? &units[static_cast<std::size_t>(slot)]
               : nullptr;
}
bool is_fit(const block_unit& u)
{
    return u.condition == 1 || u.condition == 2;
}
}  // namespace

// Sums weights per side over the block's cells and returns the heaviest side, or -2 when nobody
// counts or no side reaches half. It stores nothing; the callers write the owner.
int block_map::weighted_owner(int block, const path_grid& paths, std::span<const block_unit> units) const
{
    if (block < 0 || block >= count() || paths.empty()) return -2;
    const int bx = block / across_, bz = block % along_;
    std::array<int, 16> seen{};
    int seenCount = 0;
    std::array<int, 4> sideOrder{};
    std::array<std::int64_t, 4> weight{};
    int sides = 0;
    std::int64_t total = 0;
    for (int x = bx * 4; x < bx * 4 + 4; ++x)
        for (int z = bz * 4; z < bz * 4 + 4; ++z)
        {
            const int slot = paths.cell(paths.row_table()[static_cast<std::size_t>(x)] + z).occupant;
            const block_unit* u = unit_at(units, slot);
            if (!u || !is_fit(*u) || u->out_of_action) continue;
            // A unit standing on several cells counts once. The block has 16 cells, so 16 entries
            // cannot overflow.
            if (std::find(seen.begin(), seen.begin() + seenCount, slot) != seen.begin() + seenCount) continue;
            seen[static_cast<std::size_t>(seenCount++)] = slot;
            // One gun or vehicle weighs as much as eight men.
            const int w = u->kind != 0 ? 8 : 1;
            int s = 0;
            while (s < sides && sideOrder[static_cast<std::size_t>(s)] != u->side) ++s;
            if (s == sides)
            {
                if (sides == 4) continue;
                sideOrder[static_cast<std::size_t>(sides++)] = u->side;
            }
            weight[static_cast<std::size_t>(s)] += w;
            total += w;
        }
    if (sides == 0) return -2;
    int best = 0;
    for (int s = 1; s < sides; ++s)
        if (weight[static_cast<std::size_t>(s)] > weight[static_cast<std::size_t>(best)]) best = s;
    // Exactly half is enough: 8 against 8 tests 16 < 16 and leaves the side met first as owner,
    // while 8, 8 and 8 tests 16 < 24 and gives -2.
    if (2 * weight[static_cast<std::size_t>(best)] < total) return -2;
    return sideOrder[static_cast<std::size_t>(best)];
}

// A block with one side present goes to that side without weighing. Men count by their condition,
// kinds 1 to 3 by vehicle_fit.
int block_map::evaluate_owner(int block, const path_grid& paths, std::span<const block_unit> units)
{
    if (block < 0 || block >= count() || paths.empty()) return -1;
    control_block& b = at(block);
    const int bx = block / across_, bz = block % along_;
    int firstSide = -1;
    bool both = false, any = false;
    for (int x = bx * 4; x < bx * 4 + 4; ++x)
        for (int z = bz * 4; z < bz * 4 + 4; ++z)
        {
            const block_unit* u =
                unit_at(units, paths.cell(paths.row_table()[static_cast<std::size_t>(x)] + z).occupant);
            if (!u || u->out_of_action) continue;
            const bool counts =
                (u->kind == 0) ? is_fit(*u) : (u->kind >= 1 && u->kind <= 3 && u->vehicle_fit);
            if (!counts) continue;
            if (!any)
                firstSide = u->side, any = true;
            else if (u->side != firstSide)
                both = true;
        }
    int result;
    // With nobody counting, the last holder keeps the block. The signed cast turns the stored 255
    // into -1 and 254 into -2.
    if (!any)
        result = static_cast<std::int8_t>(b.owner);
    else if (!both)
        result = firstSide;
    else
        result = weighted_owner(block, paths, units);
    // A result of -2 wraps to 254, the contested mark, and -1 to 255, no owner.
    b.owner = static_cast<std::uint8_t>(result);
    return result;
}

void block_map::refresh_owners(std::span<const int> order, std::span<const block_unit> units,
                               const path_grid& paths)
{
    if (blocks_.empty()) return;
    // Disputed blocks, each listed once. Once the list is full, further blocks keep their present
    // owner.
    std::array<int, kRefreshCapacity> list{};
    int listed = 0;
    for (int slot : order)
    {
        const block_unit* u = unit_at(units, slot);
        if (!u) continue;
        if (!(is_fit(*u) || (u->kind >= 1 && u->kind <= 3))) continue;
        if (u->block < 0 || u->block >= count()) continue;
        control_block& b = at(u->block);
        // The first unit in order claims an unowned block at once, so a later unit of another side
        // already finds a holder and gets the block listed. A contested block matches no side and
        // is listed again.
        if (b.owner == 255)
            b.owner = static_cast<std::uint8_t>(u->side);
        else if (b.owner == static_cast<std::uint8_t>(u->side))
            continue;
        else if (listed < kRefreshCapacity &&
                 std::find(list.begin(), list.begin() + listed, u->block) == list.begin() + listed)
            list[static_cast<std::size_t>(listed++)] = u->block;
    }
    // Weighing waits until the walk is over, so the units were compared with the holders from
    // before it.
    for (int i = 0; i < listed; ++i)
    {
        const int w = weighted_owner(list[static_cast<std::size_t>(i)], paths, units);
        // -2 also comes back when no fit unit is found on the block's cells, so such a block
        // becomes contested too.
        at(list[static_cast<std::size_t>(i)]).owner = static_cast<std::uint8_t>(w == -2 ? 254 : w);
    }
}

bool block_map::raise_danger_for_casualty(const block_unit* u)
{
    if (!u || u->crew || (u->kind >= 1 && u->kind <= 3)) return false;
    if (u->block < 0 || u->block >= count() || u->side < 0 || u->side > 3) return false;
    control_block& b = at(u->block);
    const bool senior = u->rank >= 5;
    const std::size_t s = static_cast<std::size_t>(u->side);
    // The floor rises by half as much as the danger and is capped at 500. Two senior losses in a
    // fresh block give floor 100 then 190, and danger 200 then 360.
    b.floor[s] = std::min(raise_value(b.floor[s], senior ? 100 : 50), 500);
    b.danger[s] = std::min(raise_value(b.danger[s], senior ? 200 : 100), 1000);
    return true;
}

bool block_map::raise_danger_for_vehicle_loss(const block_unit* u)
{
    if (!u || u->block < 0 || u->block >= count() || u->side < 0 || u->side > 3) return false;
    control_block& b = at(u->block);
    const std::size_t s = static_cast<std::size_t>(u->side);
    // From zero the floor goes 200, 360, 488, and the fourth loss would give 591 but stops at 500.
    b.floor[s] = std::min(raise_value(b.floor[s], 200), 500);
    b.danger[s] = std::min(raise_value(b.danger[s], 400), 1000);
    return true;
}

bool block_map::raise_danger_by_blast(const terrain_grid& grid, const world_point& p, int strength,
                                      int radius)
{
    if (blocks_.empty() || grid.cell_count() <= 0) return false;
    int cx, cz;
    grid.cell_of(p, cx, cz);
    const int bx = std::min(cx / 4, across_ - 1), bz = std::min(cz / 4, along_ - 1);
    // Radius in blocks, rounded to the nearest ten: 4 gives 0, 14 gives 1, 15 gives 2. The 64-bit
    // sum keeps the + 5 from overflowing.
    const int rb = radius < 0 ? 0 : static_cast<int>((static_cast<std::int64_t>(radius) + 5) / 10);
    if (rb == 0)
    {
        // A blast raises the danger of all four sides and leaves the floors alone, so decay can
        // remove it again.
        for (std::int32_t& d : at(bx * across_ + bz).danger) d = raise_value(d, strength);
        return true;
    }
    // Strength falls off by one step per ring: strength 400 with radius 19 gives 20 a step and two
    // rings, so the centre gets 60, the first ring 40, the outer 20.
    const std::int64_t per = static_cast<std::int64_t>(strength) / (static_cast<std::int64_t>(radius) + 1);
    const grid_square s = square_bounds(bx, bz, rb);
    for (int x = s.x0; x <= s.x1; ++x)
        for (int z = s.z0; z <= s.z1; ++z)
        {
            const int dist = std::max(std::abs(x - bx), std::abs(z - bz));
            const std::int64_t k = std::clamp<std::int64_t>(per * (rb - dist + 1), INT32_MIN, INT32_MAX);
            for (std::int32_t& d : at(x * across_ + z).danger)
                d = raise_value(d, static_cast<std::int32_t>(k));
        }
    return true;
}

void block_map::decay_danger(std::uint32_t gameMs)
{
    if (!timer_started_)
    {
        timer_started_ = true;
        timer_start_ = gameMs;
        timer_period_ = 0;
    }
    // The period is 0 on the first call after build, so that call decays at once. The unsigned
    // difference stays right when the clock wraps.
    if (gameMs - timer_start_ < timer_period_) return;
    timer_period_ = 90000;
    timer_start_ = gameMs;
    for (control_block& b : blocks_)
        for (std::size_t s = 0; s < 4; ++s)
        {
            // Takes off a tenth but stops at the floor: danger 200 over floor 100 goes 180, 162,
            // 146 and so on down to 100.
            if (b.floor[s] < b.danger[s])
                b.danger[s] = std::max(b.floor[s], b.danger[s] - b.danger[s] / 10);
            else
                b.danger[s] = b.floor[s];
        }
}

void refresh_block_owners(block_map& blocks, std::span<const int> order, std::span<const block_unit> units,
                          const path_grid& paths)
{
    blocks.refresh_owners(order, units, paths);
}
