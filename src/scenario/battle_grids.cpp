/*
 * Owns the terrain, block and path grids of the current battle and is the one place that builds,
 * swaps and frees them. A build reads the loaded world into the terrain first, then derives blocks
 * and paths from it, and at the end hands the sector map its height, owner and cover callbacks.
 * Queries go from a world point to a terrain cell and from there to a block, while soldiers are
 * reduced to small unit records for the ownership rules. Release undoes this in the other
 * direction, with users of the grids detached before the grids go.
 */
#include <algorithm>
#include <memory>
#include <vector>

#include "env/world/smokes.h"
#include "env/world/world_environment.h"
#include "sai/map_manager.h"
#include "sai/sector_map.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_state_hash.h"
#include "scenario/battle_world.h"
#include "scenario/cover_schedule.h"
#include "scenario/data_bases.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "scenario/victory_locations.h"
#include "sim/block_map.h"
#include "sim/cover_map.h"
#include "sim/path_grid.h"
#include "sim/terrain_grid.h"
#include "util/archive.h"
#include "util/grid_bounds.h"

namespace
{
// Non-null does not mean built: a build that fails part-way leaves all three allocated until the
// next release.
std::unique_ptr<terrain_grid> battleTerrain;
std::unique_ptr<block_map> battleBlocks;
std::unique_ptr<path_grid> battlePaths;

// The loaded world as the grids read it.
class loaded_world_source final : public terrain_source
{
public:
    int logic_width() const override { return battle_logic_width(); }
    int logic_depth() const override { return battle_logic_depth(); }
    world_point origin() const override
    {
        return {TerrainGridBounds.originX, TerrainGridBounds.originY, TerrainGridBounds.originZ};
    }
    bool has_land() const override { return battle_level_loaded(); }
    float ground_height(float x, float z) const override { return battle_ground_height(x, z); }
    std::uint8_t logic_type(int x, int z) const override { return battle_logic_type(x, z); }
};

// A soldier as the block-owner rules see it.
block_unit BlockUnit(const soldier& s)
{
    block_unit u;
    u.side = s.side;
    u.kind = s.kind;
    u.condition = s.condition;
    u.out_of_action = s.out_of_action;
    const soldier* vehicleUnit = s.vehicle_unit;
    // False for a plain man. For other kinds the fitness of the linked vehicle unit decides, and
    // the soldier's own only when there is no link.
    u.vehicle_fit = s.kind != SOLDIER_MAN && (vehicleUnit ? vehicleUnit->is_fit() : s.is_fit());
    u.crew = s.crew_role == 1;
    u.rank = s.facts.word[soldier_facts::kRank];
    // Without both grids the block keeps the default of block_unit.
    if (battleTerrain && battleBlocks)
    {
        int x = 0, z = 0;
        battleTerrain->cell_of(s.position, x, z);
        u.block = battleBlocks->block_of_cell(battleTerrain->cell_index(x, z));
    }
    return u;
}

// The block under a world point, or -1 without grids.
int BlockUnder(float x, float z)
{
    if (!battleTerrain || !battleBlocks || battleBlocks->count() == 0) return -1;
    int cx = 0, cz = 0;
    battleTerrain->cell_of({x, 0.0f, z}, cx, cz);
    return battleBlocks->block_of_cell(battleTerrain->cell_index(cx, cz));
}

// Holds no state and looks the grids up on each call, so a pointer to it outlives a rebuild or an
// exchange.
class block_access final : public victory_block_access
{
public:
    int block_count() const override { return battleBlocks ? battleBlocks->count() : 0; }
    int sector_block(int x, int z, world_point& centre) const override
    {
        const SAI::COwnershipMap* map = SAI::MapManager().GetCurrentMap();
        if (!map || !battleTerrain) return -1;
        // The half steps to the middle of the sector; SectorToWorld then converts both values in
        // place.
        float wx = static_cast<float>(x) + 0.5f, wz = static_cast<float>(z) + 0.5f;
        map->SectorToWorld(wx, wz);
        const int block = BlockUnder(wx, wz);
        if (block < 0) return -1;
        int cx = 0, cz = 0;
        battleTerrain->cell_of({wx, 0.0f, wz}, cx, cz);
        const world_point origin = battleTerrain->origin();
        constexpr float kCell = 2.5f;
        // Integer division snaps the cell to its 4 by 4 block, and the 2 moves to the block's
        // middle. Cell 6 gives 6 / 4 * 4 = 4, then 4 + 2 = 6 cells, so 15 units from the origin.
        centre = {origin.x + (static_cast<float>(cx / 4 * 4) + 2.0f) * kCell, 0.0f,
                  origin.z + (static_cast<float>(cz / 4 * 4) + 2.0f) * kCell};
        return block;
    }
    void set_block_owner(int block, int side) override
    {
        if (!battleBlocks || block < 0 || block >= battleBlocks->count()) return;
        // A side other than 0 or 1 is stored as 255, which BlockOwnerAt reads back as -1.
        battleBlocks->at(block).owner = (side == 0 || side == 1) ? static_cast<std::uint8_t>(side) : 255;
    }
    int evaluate_block_owner(int block) override
    {
        if (!battleBlocks || !battlePaths) return -1;
        // Indexed by soldier slot: an empty slot keeps a default unit so that later ones do not
        // shift.
        std::vector<block_unit> units(soldier_slots.size());
        for (std::size_t i = 0; i < soldier_slots.size(); ++i)
            if (const soldier* s = soldier_slots[i]) units[i] = BlockUnit(*s);
        return battleBlocks->evaluate_owner(block, *battlePaths, units);
    }
};
block_access blockAccess;

// The sector map reads the block under a sector's centre.
int BlockOwnerAt(float x, float z)
{
    const int block = BlockUnder(x, z);
    if (block < 0) return -1;
    // The signed cast turns the unowned mark 255 into -1, the same answer as for a point without a
    // block.
    return static_cast<std::int8_t>(battleBlocks->at(block).owner);
}
// The computer's cover score of the cover block under a point: the first
// compass sector's two bytes and the two terrain averages.
int CoverScoreAt(float x, float z)
{
    const cover_map* cover = battle_cover_map();
    if (!battleTerrain || !cover || cover->block_count() == 0) return 0;
    int cx = 0, cz = 0;
    battleTerrain->cell_of({x, 0.0f, z}, cx, cz);
    const int along = battleTerrain->depth() / 4, across = battleTerrain->width() / 4;
    if (along <= 0 || across <= 0) return 0;
    // Cells left over when a side is not a multiple of 4 count to the last block: at a width of 42
    // there are 10 blocks across, and cell 41 gives 10, clamped to 9.
    const int bx = std::clamp(cx / 4, 0, across - 1), bz = std::clamp(cz / 4, 0, along - 1);
    // Blocks run along z first: with 10 blocks along, bx 2 and bz 1 give index 21.
    const int index = bx * along + bz;
    if (index >= cover->block_count()) return 0;
    int cells[16];
    for (int k = 0; k < 16; ++k) cells[k] = (4 * bx + k / 4) * battleTerrain->width() + 4 * bz + k % 4;
    const cover_read_reason why("the computer's cover score of a block");
    note_cover_reads(*cover, cells, 16, -1);
    const cover_block& b = cover->block(index);
    return b[0] + b[8] + b[18] + b[19];
}
}  // namespace

bool build_battle_grids(bool withCoverMap)
{
    // Drops the callbacks and the cover work of an earlier grid before that grid is replaced.
    release_battle_grids();
    battleTerrain = std::make_unique<terrain_grid>();
    battleBlocks = std::make_unique<block_map>();
    battlePaths = std::make_unique<path_grid>();
    const loaded_world_source world;
    if (battleTerrain->set_dimensions(world) == 0) return false;
    // The blocks need the dimensions only, so they come before the cells are filled; the paths are
    // built after the cells.
    battleBlocks->build(*battleTerrain);
    if (!battleTerrain->build_cells(world, elements_data_base.get())) return false;
    if (!battlePaths->build(*battleTerrain)) return false;
    if (withCoverMap && !start_battle_cover(*battleTerrain)) return false;
    // Installed last, so a failed build leaves the sector map without callbacks into half-built
    // grids.
    SAI::CMap::SetGroundQueries(&battle_terrain_height, &BlockOwnerAt);
    SAI::CMap::SetCoverQuery(&CoverScoreAt);
    return true;
}

namespace
{
// The smoke marks leave the grid before it goes; the next battle tick hands
// the smoke the grid in place then.
void DetachSmoke()
{
    if (SmokeController* smokes = GetWorldObjects().smokes) smokes->SetTerrainGrid(nullptr);
}
}  // namespace

void release_battle_grids()
{
    // Smoke, sector map and cover work let go of the grids before these are freed. Null grids are
    // fine here, as on the first build.
    DetachSmoke();
    SAI::CMap::SetGroundQueries(nullptr, nullptr);
    SAI::CMap::SetCoverQuery(nullptr);
    end_battle_cover();
    battlePaths.reset();
    battleBlocks.reset();
    battleTerrain.reset();
}

victory_block_access* battle_block_access()
{
    return battleBlocks ? &blockAccess : nullptr;
}

// Run by the battle's countdown timers, which scenario::end_deployment sets up; the argument is
// unused.
void refresh_battle_block_owners(int)
{
    const scenario* battle = current_scenario.Get();
    if (!battle || !battleBlocks || !battlePaths) return;
    std::vector<block_unit> units(soldier_slots.size());
    for (std::size_t i = 0; i < soldier_slots.size(); ++i)
        if (const soldier* s = soldier_slots[i]) units[i] = BlockUnit(*s);
    // Slots in the order of the scenario's own soldier list, which may differ from slot order;
    // each entry indexes units, hence the range check.
    std::vector<int> order;
    for (const soldier* s = battle->first_soldier; s; s = s->list_next[6])
        if (s->slot >= 0 && s->slot < static_cast<int>(units.size())) order.push_back(s->slot);
    refresh_block_owners(*battleBlocks, order, units, *battlePaths);
}

path_grid* battle_path_grid()
{
    return battlePaths.get();
}

const terrain_grid* battle_terrain_grid()
{
    return battleTerrain.get();
}

std::unique_ptr<terrain_grid> exchange_battle_terrain_grid(std::unique_ptr<terrain_grid> grid)
{
    DetachSmoke();
    // The caller receives the previous grid and owns it. The smoke was detached first because its
    // marks lie on the outgoing grid.
    battleTerrain.swap(grid);
    return grid;
}

const block_map* battle_block_map()
{
    return battleBlocks.get();
}

std::unique_ptr<block_map> exchange_battle_block_map(std::unique_ptr<block_map> blocks)
{
    // BlockUnder looks up cell indices of the terrain grid in these blocks, so the new map must
    // fit the terrain in place.
    battleBlocks.swap(blocks);
    return blocks;
}

terrain_grid* battle_terrain_to_update()
{
    return battleTerrain.get();
}

block_map* battle_blocks_to_update()
{
    return battleBlocks.get();
}

block_unit battle_block_unit(const soldier& s)
{
    return BlockUnit(s);
}

void feed_battle_grids(HB_Util::StateHash& hash)
{
    const bool present = battleTerrain && battleBlocks && battlePaths;
    const std::uint8_t flag = present ? 1 : 0;
    // The flag goes in first, so a state without grids still adds a byte to the hash.
    hash.Add(&flag, 1);
    if (!present) return;
    const std::vector<terrain_cell>& cells = battleTerrain->cells();
    // Raw bytes: equal states hash alike only if every byte of a cell agrees, padding included.
    hash.Add(cells.data(), cells.size() * sizeof(terrain_cell));
    for (int b = 0; b < battleBlocks->count(); ++b)
    {
        const control_block& c = battleBlocks->at(b);
        hash.Add(&c.owner, 1);
        hash.Add(c.danger.data(), sizeof c.danger);
        hash.Add(c.floor.data(), sizeof c.floor);
    }
    for (int i = 0; i < battlePaths->width() * battlePaths->depth(); ++i)
    {
        const path_cell& c = battlePaths->cell(i);
        // Copied to 16 bits so that the hashed size does not depend on the field's type.
        const std::int16_t occupant = c.occupant;
        hash.Add(&c.mask, 1);
        hash.Add(&occupant, sizeof occupant);
    }
}

void decay_battle_danger(std::uint32_t gameMs)
{
    // Without a block map, as after end_battle, there is nothing to decay.
    if (battleBlocks) battleBlocks->decay_danger(gameMs);
}
