// The simulation library on its own: this program links nothing of the view
// (no window, drawing or sound) and plays the demo battle, the computer on
// both sides, from a demo data folder the demodata program wrote beforehand
// (HB_SIM_DATA, else the build's simulation_data). With HB_SIM_TRACE_OUT set it
// writes the battle's state hash after every tick, for the whole program's
// test that compares it with its own (tests/battle/simulation_library_test.cpp).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "Net/net_manager.h"
#include "demodata/deployment_step.h"
#include "platform/kit/random.h"
#include "platform/sys/diag.h"
#include "sai/map_manager.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_state_hash.h"
#include "scenario/battle_tick.h"
#include "scenario/battle_world.h"
#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "util/options.h"
#include "util/random.h"
#include "util/stopwatch.h"

namespace
{
namespace fs = std::filesystem;

constexpr std::uint32_t kSeed = 77;
// Ten minutes of game time, the demo battle's time limit.
constexpr std::int32_t kBattleMs = 600000;

fs::path DataFolder()
{
    const char* folder = std::getenv("HB_SIM_DATA");
    return folder && *folder ? fs::path(folder) : fs::path(HB_SIMULATION_DATA_DEFAULT);
}

// The demo world's cover map takes a while to build: the cache the other
// headless battles keep (see the demo data's headless battle).
fs::path CoverCache()
{
    const char* folder = std::getenv("HB_COVER_CACHE");
    return (folder && *folder ? fs::path(folder) : fs::temp_directory_path() / "halbrinth_cover_cache") /
           "Crossroads.cov";
}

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
    return FitMen(0) == 0 || FitMen(1) == 0 || HB_Util::GameClockNow() > kBattleMs;
}

// A copy of the data folder to play in (the battle writes its cover map
// there), the working folder while it lives, and the battle set up in it as
// the headless battle of the demo data does: the roster against the computer
// on both sides, a new turn engine, the generators seeded.
class SimulationBattle
{
public:
    SimulationBattle()
        : folder_(fs::temp_directory_path() / ("halbrinth_simulation_" + std::to_string(::getpid()))),
          previous_(fs::current_path())
    {
        std::error_code ec;
        fs::remove_all(folder_, ec);
        fs::copy(DataFolder(), folder_, fs::copy_options::recursive, ec);
        if (ec) return;
        fs::current_path(folder_);
        previousSink_ = sys::SetMessageBoxSink([](std::string_view, std::string_view) {});
        free_data_base_tables();
        create_data_base_tables();
        load_data_bases();
        current_options = new AIOptionsC;
        roster_ = SAI::current_player_manager;
        if (!roster_) return;
        current_options->SetGameKind(0);
        current_options->saved_game = false;
        roster_->ClearPlayers();
        roster_->CreateDefaultPlayers();
        roster_->SetupVsComputer();
        roster_->LoadForces(current_options->GetScenarioFolder() + "Crossroads.scn");
        current_options->scenario_name = "Crossroads";
        HB_Net::Shutdown();
        HB_Net::Init();
        HB_Net::NetManager* engine = HB_Net::GetNetManager();
        engine->sessionSeed = kSeed;
        HB_Util::srand(kSeed);
        kit::RandomSeed(kSeed);
        const fs::path cover = folder_ / "models/world/Crossroads.cov";
        if (fs::exists(CoverCache(), ec) && !fs::exists(cover, ec)) fs::copy_file(CoverCache(), cover, ec);
        if (!start_battle("Crossroads")) return;
        // As the battle screen's load does: the victory locations' holders follow the battle.
        SAI::MapManager().Activate();
        engine->running = true;
        roster_->SetComputerPlaysAll(true);
        // The battle stands still in its deployment until the start event; the
        // players' set-up runs on the next ticks.
        engine->currentPhase = HB_Net::kPhaseDeployment;
        engine->started = false;
        current_scenario->pause();
        current_scenario->started = false;
        roster_->SetPendingInput(SAI::CPlayerManager::kInputBattleLoaded);
        deployment_.Begin();
        ok_ = true;
    }

    ~SimulationBattle()
    {
        end_battle();
        battle_shutdown_headless_world();
        HB_Net::Shutdown();
        if (roster_)
        {
            roster_->ClearPlayers();
            roster_->SetComputerPlaysAll(false);
        }
        current_options.Reset();
        free_data_base_tables();
        sys::SetMessageBoxSink(std::move(previousSink_));
        std::error_code ec;
        fs::current_path(previous_, ec);
        fs::remove_all(folder_, ec);
    }

    bool ok() const { return ok_; }

    // One pass of the main loop's local path: the battle's tick, then the turn engine's.
    void Tick()
    {
        HB_Net::NetManager* engine = HB_Net::GetNetManager();
        const bool standsStill = engine->stalled || engine->paused;
        battle_tick(standsStill ? 0 : engine->millisecondsPerTurn);
        HB_Net::Tick();
        deployment_.AfterTick(*engine, *roster_);
    }

    std::uint64_t Hash() const { return battle_state_hash(HB_Net::GetNetManager()->turn); }

private:
    fs::path folder_, previous_;
    sys::MessageBoxSink previousSink_;
    SAI::CPlayerManager* roster_ = nullptr;
    bool ok_ = false;
    demodata::DeploymentStep deployment_;
};

TEST(SimulationOnly, PlaysTheDemoBattleToItsEnd)
{
    ASSERT_TRUE(fs::exists(DataFolder() / "game/battles/Crossroads.scn")) << DataFolder();
    SimulationBattle battle;
    ASSERT_TRUE(battle.ok());
    std::vector<std::uint64_t> hashes;
    while (!BattleOver() && hashes.size() < 20000)
    {
        battle.Tick();
        hashes.push_back(battle.Hash());
    }
    EXPECT_TRUE(BattleOver());
    EXPECT_GT(hashes.size(), 100u);
    // The battle moved: its hash is not the same from tick to tick.
    EXPECT_NE(hashes.front(), hashes.back());
    if (const char* out = std::getenv("HB_SIM_TRACE_OUT"))
    {
        std::ofstream file(out);
        for (std::uint64_t h : hashes) file << std::hex << h << "\n";
        file << std::dec << "end " << FitMen(0) << " " << FitMen(1) << " " << HB_Util::GameClockNow() << "\n";
    }
}

}  // namespace
