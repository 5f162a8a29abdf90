#pragma once
// The program started headless in a folder of its own, as the frame
// benchmarks run it: its start-up environment, one pass of the main loop's
// tick, and a teardown that leaves nothing behind.

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "Net/net_manager.h"
#include "app/app_main.h"
#include "app/main_loop.h"
#include "demodata/headless_battle.h"
#include "platform/sys/diag.h"
#include "sai/player_manager.h"
#include "scenario/soldier.h"
#include "ui/interface_controller.h"

class HeadlessProgram
{
public:
    HeadlessProgram(const HeadlessProgram&) = delete;
    HeadlessProgram& operator=(const HeadlessProgram&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

protected:
    // Works in a fresh temporary folder named after `name` and the process.
    explicit HeadlessProgram(const std::string& name)
    {
        namespace fs = std::filesystem;
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // SDL would turn SIGTERM into a quit event that no benchmark reads: the run must end on it.
        setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
        previous_ = fs::current_path();
        folder_ = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::current_path(folder_);
        setenv("HALBRINTH_SETTINGS", (folder_ / "install.ini").c_str(), 1);
        sys::SetMessageBoxSink([this](std::string_view c, std::string_view t)
                               { error_ = std::string(c) + ": " + std::string(t); });
        sys::SetDebugSink([](std::string_view) {});
    }

    ~HeadlessProgram()
    {
        if (stack_) stack_->PopAllScreens();
        battle_.reset();
        if (started_) AppShutdown();
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // One pass of the loop's tick: the frame step and the turn engine, the
    // computer players started once the roster runs.
    void TickLoop()
    {
        HB_Net::NetManager* engine = HB_Net::GetNetManager();
        const bool still = !engine || engine->stalled || engine->paused;
        FrameStep(still ? 0 : (engine ? engine->millisecondsPerTurn : 67));
        SAI::CPlayerManager* roster = SAI::current_player_manager;
        if (!computerStarted_ && roster && roster->GetState() == SAI::CPlayerManager::kStateRunning)
        {
            roster->StartComputerPlayers();
            computerStarted_ = true;
        }
        HB_Net::Tick();
    }

    // Where each man stands now: Moved tells whether he has moved since.
    void MarkPositions()
    {
        for (const soldier* s : soldier_slots)
            if (s) start_[s->slot] = s->position;
    }
    bool Moved(const soldier& s) const
    {
        const world_point& p = start_[s.slot];
        return std::hypot(s.position.x - p.x, s.position.z - p.z) > 0.5f;
    }

    bool Fail(const std::string& why)
    {
        error_ = why;
        return false;
    }

    std::filesystem::path previous_, folder_;
    std::unique_ptr<demodata::HeadlessBattle> battle_;
    InterfaceControllerClass* stack_ = nullptr;
    std::string error_;
    bool started_ = false, ok_ = false;
    world_point start_[kSoldierSlots] = {};

private:
    bool computerStarted_ = false;
};
