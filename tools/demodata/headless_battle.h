#pragma once
// The demo battle with no window, GL context or sound device: the demo data
// written into a folder of its own (the working folder while it lives), the
// roster against the computer, the turn engine in one-player play, and
// "game\\battles\\Crossroads.scn" set up by start_battle. Each Tick is one pass of
// the main loop's local path: the battle's share of the frame step with the
// turn engine's tick length (0 while it stands still), then the turn engine's
// Tick, which runs the scripted orders queued for that turn.
//
// One instance at a time (it uses the process's battle, roster and turn engine).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "demodata/deployment_step.h"
#include "platform/sys/diag.h"

namespace SAI
{
class CPlayerManager;
}

namespace demodata
{

// A move order for the group in `group` to (x, z), queued at `turn`.
struct scripted_order
{
    std::int64_t turn = 0;
    int group = 0;
    float x = 0.0f, z = 0.0f;
    std::int32_t kind = 1;  // march
};

class HeadlessBattle
{
public:
    // Writes the demo data under `folder` (created) and starts the battle with
    // the generators seeded from `seed`. ok() tells whether it started.
    HeadlessBattle(const std::filesystem::path& folder, std::uint32_t seed,
                   const std::string& scenario = "Crossroads", bool startNow = true);
    ~HeadlessBattle();
    HeadlessBattle(const HeadlessBattle&) = delete;
    HeadlessBattle& operator=(const HeadlessBattle&) = delete;

    bool ok() const { return ok_; }
    // Sets up the battle again (without ending the one running): the roster's
    // forces from the demo scenario (from `scenario` itself when
    // `forcesFromScenario`), a new turn engine, the generators seeded, then
    // start_battle of `scenario` from the battles folder, or from the custom
    // battles' folder when `customBattle`.
    bool Start(const std::string& scenario, bool customBattle, std::uint32_t seed,
               bool forcesFromScenario = false);
    // Everything but the battle: the roster against the computer, a new turn
    // engine in the menus' phase, the generators seeded, the options naming
    // `scenario` (kind 0), and the cached cover map in place. For a run that
    // goes through the front end, whose task-force screen builds the battle.
    bool PrepareFrontEnd(const std::string& scenario, std::uint32_t seed);
    // Hands the cover map a battle built to the cache for later battles
    // (completing it first when the battle started without one).
    void KeepCoverMap();
    // Whether Start takes the cached cover map and keeps a whole one for later
    // battles (the default); without, the battle starts with no ".cov" and its
    // cover map fills in on demand and behind it.
    void UseCoverCache(bool use) { coverCache_ = use; }
    // How Start builds the battle (start_battle unless set).
    void BuildWith(std::function<bool(std::string_view)> build) { build_ = std::move(build); }
    // One pass; the orders of `script` whose turn is the current turn are queued first.
    void Tick(const std::vector<scripted_order>& script = {});
    // The roster sets up every player's brain and starts the computer
    // players (player 1, or both with `bothSides`); kept for later Starts.
    // Their orders go through the turn engine. As in the game, a battle with
    // computer players begins in the deployment phase: the players' plans
    // place every group in its side's territory, and the first ticks carry
    // those deployment moves out; then the start event begins the battle
    // phase (the turn counter starts again at 0) and the computers think.
    void EnableComputerPlayers(bool bothSides);
    // True until the start event has run (the battle phase follows within a frame).
    bool Deploying() const { return deployment_.deploying; }
    std::int64_t Turn() const;
    std::uint64_t Hash() const;
    // The message boxes shown since construction ("caption: text").
    const std::vector<std::string>& Boxes() const { return boxes_; }

private:
    std::filesystem::path folder_, previous_;
    SAI::CPlayerManager* roster_ = nullptr;  // the program's roster
    std::vector<std::string> boxes_;
    sys::MessageBoxSink previousSink_;
    bool ok_ = false;
    void BeginDeployment();

    bool computerPlayers_ = false;
    DeploymentStep deployment_;
    bool coverCache_ = true;
    std::function<bool(std::string_view)> build_;
};

// Writes the demo data the battle needs under root: data bases, scenarios and the demo world.
bool WriteHeadlessBattleData(const std::filesystem::path& root);

// For a network session, where the session owns the roster, the options and
// the turn engine: writes the demo data under root (the working folder) and
// loads its data bases.
bool PrepareSessionBattleData(const std::filesystem::path& root);
// Starts `scenario` from the options' scenario folder on the turn engine as it
// runs, with the roster's forces from that file; both machines call it at the
// same executed frame. The demo cover map comes from and goes to the cache,
// unless `coverCache` is false: then the battle starts with no ".cov".
bool StartSessionBattle(const std::filesystem::path& root, const std::string& scenario,
                        bool coverCache = true);

}  // namespace demodata
