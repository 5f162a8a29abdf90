// A world file as a battle loads it: the chunks, the ground, the logic grid
// and the element table, then the battle's terrain grid, block map, path grid
// and, for small grids, the cover map (built and written beside the world).
#include <cstdint>
#include <filesystem>

#include "demodata/demo_world.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_world.h"
#include "scenario/cover_schedule.h"
#include "sim/cover_map.h"
#include "sim/terrain_grid.h"
#include "support/demo_tables.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Quiet();
    fuzz::LoadDemoTables();
    set_cover_worker_count(0);  // cells only when read
    // The element table and textures the demo worlds read from the working folder.
    if (!demodata::WriteDemoWorlds(fuzz::Scratch())) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::WriteInput("models/world/fuzz.wld", data, size);
    std::error_code ec;
    std::filesystem::remove(fuzz::Scratch() / "models/world/fuzz.cov", ec);
    if (battle_load_level("models\\world\\fuzz.wld"))
    {
        const int w = battle_logic_width(), h = battle_logic_depth();
        fuzz::Expect(w > 0 && h > 0, "a loaded world has a logic grid");
        // Cover maps cost (w h)^2 sight lines: only small grids build one here.
        if (build_battle_grids(w * h <= 24 * 24))
        {
            const terrain_grid* grid = battle_terrain_grid();
            fuzz::Expect(grid && grid->width() == w && grid->depth() == h,
                         "the terrain grid has the world's size");
            const cover_map* cover = battle_cover_map();
            fuzz::Expect(!cover || (cover->cells().size() ==
                                        static_cast<std::size_t>(w) * static_cast<std::size_t>(h) &&
                                    cover->cell_count() == w * h),
                         "the cover map has a cell per grid cell");
        }
        release_battle_grids();
    }
    battle_unload_level();
    return 0;
}
