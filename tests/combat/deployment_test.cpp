// Where the demo battle's men stand when it starts.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/path_grid.h"
#include "support/test_env.h"

namespace
{

// Each man who stands on his own feet takes a cell of his own at the start: two on one
// spot cannot be told apart by a click and both draw the same fire.
TEST(Deployment, NoTwoMenStartOnOneCell)
{
    hbtest::TempWorkDir dir;
    for (std::uint32_t seed : {7u, 8u, 21u})
    {
        demodata::HeadlessBattle battle(dir.Path() / ("b" + std::to_string(seed)), seed);
        ASSERT_TRUE(battle.ok());
        const path_grid* grid = battle_path_grid();
        ASSERT_NE(grid, nullptr);
        std::map<int, const soldier*> taken;
        int men = 0;
        for (const soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
        {
            if (s->kind != SOLDIER_MAN || s->crew_role == 1 || !s->is_fit()) continue;
            ++men;
            const int cell = grid->cell_index_at(s->position);
            ASSERT_GE(cell, 0) << "slot " << s->slot;
            const auto [at, fresh] = taken.emplace(cell, s);
            EXPECT_TRUE(fresh) << "seed " << seed << ": slots " << at->second->slot << " and " << s->slot
                               << " share cell " << cell;
            // The cell is marked taken, so later searches pass it over.
            EXPECT_GE(grid->cell(cell).occupant, 0) << "seed " << seed << ": slot " << s->slot;
        }
        EXPECT_GT(men, 8);
    }
}

}  // namespace
