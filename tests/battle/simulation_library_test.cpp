// The simulation library alone plays the same battle as the whole program:
// the demo battle with the computer on both sides, hashed after every tick
// here (with the view linked) and by the simulation-only test program
// (tests/simulation, which links nothing of the view) on the same data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "demodata/headless_battle.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "support/test_env.h"
#include "util/stopwatch.h"

namespace
{
int FitMen(int side)
{
    int n = 0;
    for (int g = 0; g < current_scenario->group_count; ++g)
        if (const full_group* p = get_group(g); p && p->side == side && p->status == GROUP_IN_ACTION)
            n += p->fit_count;
    return n;
}

bool BattleOver()
{
    return FitMen(0) == 0 || FitMen(1) == 0 || HB_Util::GameClockNow() > 600000;
}
}  // namespace

TEST(SimulationLibrary, PlaysTheDemoBattleAsTheWholeProgramDoes)
{
    const std::filesystem::path simulation =
        std::filesystem::path(std::getenv("HB_BINARY_DIR")) / "test_simulation";
    ASSERT_TRUE(std::filesystem::exists(simulation)) << simulation;
    hbtest::TempWorkDir dir;
    std::ostringstream whole;
    {
        demodata::HeadlessBattle battle(dir.Path() / "b", 77);
        ASSERT_TRUE(battle.ok());
        battle.EnableComputerPlayers(true);
        int ticks = 0;
        while (!BattleOver() && ticks++ < 20000)
        {
            battle.Tick();
            whole << std::hex << battle.Hash() << "\n";
        }
        whole << std::dec << "end " << FitMen(0) << " " << FitMen(1) << " " << HB_Util::GameClockNow()
              << "\n";
    }
    const std::filesystem::path out = dir.Path() / "simulation_hashes";
    const std::string command =
        "HB_SIM_DATA=\"" + (dir.Path() / "b").string() + "\" HB_SIM_TRACE_OUT=\"" + out.string() + "\" \"" +
        simulation.string() + "\" --gtest_filter=SimulationOnly.PlaysTheDemoBattleToItsEnd > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    std::stringstream alone;
    alone << in.rdbuf();
    const std::string trace = whole.str();
    EXPECT_GT(std::count(trace.begin(), trace.end(), '\n'), 100);
    EXPECT_EQ(alone.str(), trace);
}
