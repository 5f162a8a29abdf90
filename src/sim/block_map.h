#pragma once
// The block map: one control_block per 4 x 4 cells, holding which side holds
// the block and how dangerous each side finds it. Casualties, lost vehicles
// and explosions raise the danger; decay_danger lowers it every 90 s of game
// time towards the floor. Units enter as small records, so a test needs no
// battle: the set-up fills them from the soldier slots.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "scenario/world_point.h"
#include "sim/path_grid.h"
#include "sim/terrain_grid.h"

struct control_block
{
    std::uint8_t owner = 255;  // 255 none, 0 or 1 the side, 254 contested
    std::array<std::int32_t, 4> danger{};
    std::array<std::int32_t, 4> floor{};
};

// A unit as the owner rules see it, addressed by its slot.
struct block_unit
{
    int side = 0;
    int kind = 0;  // 0 man, 1 gun, 2 vehicle, 3 other vehicle record
    int condition = 0;
    bool out_of_action = false;
    bool vehicle_fit = false;  // guns and vehicles: their vehicle unit is fit
    bool crew = false;
    int block = 0;  // the unit's current block
    int rank = 0;
};

class block_map
{
public:
    // Soldier capacity: every unit's block fits in one refresh pass.
    static constexpr int kRefreshCapacity = 280;

    // Sizes for the grid and clears every block; the decay timer starts again.
    void build(const terrain_grid& grid);
    void release();

    // Out-of-range results give block 0 (and -1 only when there are no blocks).
    int block_of_cell(int cell) const;
    grid_square square_bounds(int bx, int bz, int r) const;
    // Decides and stores the owner from the path grid's occupants; `units` is indexed by slot.
    int evaluate_owner(int block, const path_grid& paths, std::span<const block_unit> units);
    int weighted_owner(int block, const path_grid& paths, std::span<const block_unit> units) const;
    // `order` lists the slots in the scenario's soldier-list order.
    void refresh_owners(std::span<const int> order, std::span<const block_unit> units,
                        const path_grid& paths);

    bool raise_danger_for_casualty(const block_unit* unit);
    bool raise_danger_for_vehicle_loss(const block_unit* vehicleUnit);
    bool raise_danger_by_blast(const terrain_grid& grid, const world_point& p, int strength, int radius);
    // Call every battle tick with the game clock; acts at the first call after
    // build and then every 90000 ms.
    void decay_danger(std::uint32_t gameMs);

    int across() const { return across_; }
    int along() const { return along_; }
    int count() const { return static_cast<int>(blocks_.size()); }
    control_block& at(int b) { return blocks_[static_cast<std::size_t>(b)]; }
    const control_block& at(int b) const { return blocks_[static_cast<std::size_t>(b)]; }

private:
    int width_ = 0, depth_ = 0;  // cells across x and along z
    int across_ = 0, along_ = 0;
    std::vector<control_block> blocks_;
    bool timer_started_ = false;
    std::uint32_t timer_start_ = 0;
    std::uint32_t timer_period_ = 0;
};

// The countdown timer's callback: refresh_owners on the battle's block map.
void refresh_block_owners(block_map& blocks, std::span<const int> order, std::span<const block_unit> units,
                          const path_grid& paths);

// v raised by k: 1000 - (1000 - v) * (1000 - k) / 1000.
std::int32_t raise_value(std::int32_t v, std::int32_t k);
