#include "demodata/headless_battle.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "Net/event.h"
#include "Net/net_manager.h"
#include "demodata/demo_data_bases.h"
#include "demodata/demo_models.h"
#include "demodata/demo_scenarios.h"
#include "demodata/demo_world.h"
#include "platform/kit/random.h"
#include "platform/sys/diag.h"
#include "sai/map_manager.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_state_hash.h"
#include "scenario/battle_tick.h"
#include "scenario/battle_world.h"
#include "scenario/cover_schedule.h"
#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "util/options.h"
#include "util/random.h"

namespace demodata
{
namespace
{
namespace fs = std::filesystem;

// A move order that runs through the turn engine like a player's order.
class ScriptedMove : public HB_Net::Event
{
public:
    ScriptedMove(std::int64_t eventTurn, const scripted_order& order)
        : Event(HB_Net::kPhaseBattle, eventTurn, 0), order_(order)
    {
    }
    void Execute() override
    {
        full_group* g = get_group(order_.group);
        if (!g) return;
        g->orders.add_move(false, order_.kind, static_cast<std::int32_t>(turn), {order_.x, 0.0f, order_.z});
        // Until the group's think hands its orders to the men, the script does:
        // each man gets his place in a loose line around the point and a move.
        int k = 0;
        for (soldier* s = g->first_soldier; s; s = s->list_next[5])
        {
            if (s->crew_role == 1 || !s->is_fit()) continue;
            const world_point point{order_.x + static_cast<float>(k % 4) * 2.5f - 3.75f, 0.0f,
                                    order_.z + static_cast<float>(k / 4) * 2.5f};
            ++k;
            s->clear_path();
            s->set_destination(point, 0);
            s->queue_action(21, -1, 0, 0);
        }
    }

private:
    scripted_order order_;
};

// The cover map of a demo world takes a while to build; keep the files the
// battles write and hand them to later battles (a battle checks its file
// against its grid and rebuilds a file that does not match).
fs::path CoverCacheFolder()
{
    const char* folder = std::getenv("HB_COVER_CACHE");
    return folder && *folder ? fs::path(folder) : fs::temp_directory_path() / "halbrinth_cover_cache";
}

void CopyCoverIn(const fs::path& root)
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(CoverCacheFolder(), ec))
    {
        if (e.path().extension() != ".cov") continue;
        const fs::path target = root / "models/world" / e.path().filename();
        if (!fs::exists(target, ec)) fs::copy_file(e.path(), target, ec);
    }
}

void CopyCoverOut(const fs::path& root)
{
    // A battle that started without the file builds the whole map once here,
    // so that later battles read it.
    finish_battle_cover_map();
    std::error_code ec;
    fs::create_directories(CoverCacheFolder(), ec);
    for (const auto& e : fs::directory_iterator(root / "models/world", ec))
    {
        if (e.path().extension() != ".cov") continue;
        // Beside the cache and renamed over it, so a reader never sees half a file.
        const fs::path cached = CoverCacheFolder() / e.path().filename();
        const fs::path temporary = cached.string() + "." + std::to_string(::getpid());
        std::error_code copyError;
        if (fs::copy_file(e.path(), temporary, fs::copy_options::overwrite_existing, copyError))
            fs::rename(temporary, cached, copyError);
        fs::remove(temporary, copyError);
    }
}
}  // namespace

bool WriteHeadlessBattleData(const fs::path& root)
{
    return WriteDemoDataBases(root) && WriteDemoScenarios(root) && WriteDemoWorlds(root) &&
           WriteDemoModels(root);
}

bool PrepareSessionBattleData(const fs::path& root)
{
    if (!WriteHeadlessBattleData(root)) return false;
    free_data_base_tables();
    create_data_base_tables();
    load_data_bases();
    return true;
}

bool StartSessionBattle(const fs::path& root, const std::string& scenarioName, bool coverCache)
{
    SAI::CPlayerManager* roster = SAI::current_player_manager;
    if (!roster || !current_options) return false;
    roster->LoadForces(current_options->GetScenarioFolder() + scenarioName + ".scn");
    if (coverCache) CopyCoverIn(root);
    if (!start_battle(scenarioName)) return false;
    if (coverCache) CopyCoverOut(root);
    return true;
}

HeadlessBattle::HeadlessBattle(const fs::path& folder, std::uint32_t seed, const std::string& scenarioName,
                               bool startNow)
    : folder_(folder), previous_(fs::current_path())
{
    fs::create_directories(folder_);
    fs::current_path(folder_);
    previousSink_ =
        sys::SetMessageBoxSink([this](std::string_view caption, std::string_view text)
                               { boxes_.push_back(std::string(caption) + ": " + std::string(text)); });
    if (!WriteHeadlessBattleData(folder_)) return;
    free_data_base_tables();
    create_data_base_tables();
    load_data_bases();
    current_options = new AIOptionsC;
    roster_ = SAI::current_player_manager;
    if (startNow)
        Start(scenarioName, false, seed);
    else
        PrepareFrontEnd(scenarioName, seed);
}

void HeadlessBattle::KeepCoverMap()
{
    CopyCoverOut(folder_);
}

bool HeadlessBattle::PrepareFrontEnd(const std::string& scenarioName, std::uint32_t seed)
{
    ok_ = false;
    if (!roster_ || !current_options) return false;
    current_options->SetGameKind(0);
    current_options->saved_game = false;
    current_options->scenario_name = scenarioName;
    roster_->ClearPlayers();
    roster_->CreateDefaultPlayers();
    roster_->SetupVsComputer();
    HB_Net::Shutdown();
    HB_Net::Init();
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    engine->sessionSeed = seed;
    HB_Util::srand(seed);
    kit::RandomSeed(seed);
    CopyCoverIn(folder_);
    return true;
}

bool HeadlessBattle::Start(const std::string& scenarioName, bool customBattle, std::uint32_t seed,
                           bool forcesFromScenario)
{
    ok_ = false;
    if (!roster_ || !current_options) return false;
    // The forces come from the demo scenario, as a purchase screen would leave
    // them, or from the scenario itself, as the selection reads a scenario's task force.
    current_options->SetGameKind(0);
    current_options->saved_game = customBattle && forcesFromScenario;
    roster_->ClearPlayers();
    roster_->CreateDefaultPlayers();
    roster_->SetupVsComputer();
    roster_->LoadForces(current_options->GetScenarioFolder() +
                        (forcesFromScenario ? scenarioName : "Crossroads") + ".scn");
    current_options->saved_game = customBattle;
    current_options->scenario_name = scenarioName;

    // A new turn engine: turn 0, game time 0.
    HB_Net::Shutdown();
    HB_Net::Init();
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    engine->sessionSeed = seed;
    HB_Util::srand(seed);
    kit::RandomSeed(seed);
    if (coverCache_) CopyCoverIn(folder_);
    ok_ = build_ ? build_(scenarioName) : start_battle(scenarioName);
    if (!ok_) return false;
    if (coverCache_) CopyCoverOut(folder_);
    // As the battle screen's load does: the victory locations' holders follow the battle.
    SAI::MapManager().Activate();
    engine->running = true;
    deployment_.deploying = false;
    if (computerPlayers_)
    {
        BeginDeployment();
        return true;
    }
    engine->currentPhase = HB_Net::kPhaseBattle;
    engine->started = true;
    current_scenario->start();
    return true;
}

void HeadlessBattle::BeginDeployment()
{
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    if (!engine || !current_scenario) return;
    // The battle stands still until the start event; the players' set-up runs on the next ticks.
    engine->currentPhase = HB_Net::kPhaseDeployment;
    engine->started = false;
    current_scenario->pause();
    current_scenario->started = false;
    deployment_.Begin();
    roster_->SetPendingInput(SAI::CPlayerManager::kInputBattleLoaded);
}

void HeadlessBattle::EnableComputerPlayers(bool bothSides)
{
    if (!roster_) return;
    computerPlayers_ = true;
    roster_->SetComputerPlaysAll(bothSides);
    // A battle already set up and not yet played goes back to its deployment.
    if (ok_ && current_scenario && HB_Net::GetNetManager() && HB_Net::GetNetManager()->gameTime == 0)
        BeginDeployment();
    else
        roster_->SetPendingInput(SAI::CPlayerManager::kInputBattleLoaded);
}

HeadlessBattle::~HeadlessBattle()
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
    std::error_code ignored;
    fs::current_path(previous_, ignored);
}

void HeadlessBattle::Tick(const std::vector<scripted_order>& script)
{
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    if (!engine) return;
    for (const scripted_order& order : script)
        if (order.turn == engine->turn) engine->Enqueue(new ScriptedMove(engine->frameEnd, order));
    const bool standsStill = engine->stalled || engine->paused;
    battle_tick(standsStill ? 0 : engine->millisecondsPerTurn);
    HB_Net::Tick();
    deployment_.AfterTick(*engine, *roster_);
}

std::int64_t HeadlessBattle::Turn() const
{
    const HB_Net::NetManager* engine = HB_Net::GetNetManager();
    return engine ? engine->turn : 0;
}

std::uint64_t HeadlessBattle::Hash() const
{
    return battle_state_hash(Turn());
}

}  // namespace demodata
