// The full-size battle's picture: "Hedgerows" on its 576 x 576 bocage world,
// both sides played by the computer, started as the program starts it, with the
// battle screen and its HUD over it, carried through its deployment phase
// until the battle runs; then the main loop's own render, from wherever the
// program's battle camera stands (placed by the battle's start and moved by
// the game alone), with the options as they come (trees shown), from the
// data set written as the program finds it installed, and no ".cov" (the
// cover map fills in behind the battle, as a player first meets it). The battle
// runs one tick between pictures, outside the timing, so men move and animate
// as in play; the picture's main-thread CPU and wall milliseconds are timed.
// The target: a median of at most 20 ms main-thread CPU.
//
// It warms up first and then checks what it measured: the full-size world and
// battle, men alive and moving, trees drawn, the 3D scene drawn, and pictures
// that changed while timed. Anything else is an error, never a smaller run.
// Run with LP_NUM_THREADS=2 for the target machine. HB_BENCH_PNG_DIR=<folder>
// writes the last picture.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Net/net_manager.h"
#include "app/app_main.h"
#include "app/main_loop.h"
#include "battle_ui/in_game_screen.h"
#include "demodata/demo_data_bases.h"
#include "demodata/demo_effects.h"
#include "demodata/demo_models.h"
#include "demodata/demo_scenery.h"
#include "demodata/deployment_step.h"
#include "demodata/headless_battle.h"
#include "demodata/interface_art.h"
#include "env/world/height_field.h"
#include "env/world/land_system.h"
#include "platform/gfx/device.h"
#include "platform/input/devices.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/image.h"
#include "platform/sys/diag.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/cover_schedule.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/cover_map.h"
#include "support/bench_clock.h"
#include "support/headless_program.h"
#include "ui/interface_controller.h"
#include "ui/screen_id.h"
#include "util/options.h"
#include "view/camera.h"
#include "view/environment.h"
#include "view/trees.h"

namespace
{
namespace fs = std::filesystem;

constexpr int kFullWorldCells = 576;

// The program with its battle screen over the full-size battle, past its
// deployment; made once per process.
class FullBattleProgram : public HeadlessProgram
{
public:
    FullBattleProgram() : HeadlessProgram("hb_full_battle_frame") { ok_ = SetUp(); }

    bool SetUp()
    {
        // The data set as the program finds it installed: its trees, buildings
        // and effects are loaded at the start.
        if (!WriteDemoDataBases(folder_) || !demodata::WriteDemoModels(folder_) ||
            !demodata::WriteDemoScenery(folder_) || !demodata::WriteDemoEffects(folder_) ||
            !demodata::WriteDemoInterface(folder_))
            return Fail("the data set could not be written");
        AppOptions options;
        options.visible = false;
        if (!AppInit({"halbrinth"}, options)) return Fail("start-up failed");
        started_ = true;
        // The seconds a player spends in the menus: the camera's opening move ends there.
        for (int i = 0; i < 60; ++i) FrameStep(67);
        battle_ = std::make_unique<demodata::HeadlessBattle>(folder_, 1u, "Hedgerows", false);
        // As a player first plays it: no ".cov", the cover map filling in behind the battle.
        std::error_code ignored;
        fs::remove(folder_ / "models/world/Bocage.cov", ignored);
        battle_->UseCoverCache(false);
        battle_->EnableComputerPlayers(true);
        if (!battle_->Start("Hedgerows", false, 1u, true)) return Fail("Hedgerows did not start: " + error_);
        const cover_map* cover = battle_cover_map();
        if (!cover || cover->cell_count() != kFullWorldCells * kFullWorldCells)
            return Fail("Hedgerows is not on the full-size world");
        if (!current_scenario || current_scenario->soldier_count < 250) return Fail("fewer than 250 men");
        if (!battle_->Deploying()) return Fail("the battle did not begin with its deployment");
        stack_ = InterfaceControllerClass::Current();
        if (!stack_) return Fail("no screen stack");
        while (stack_->TopScreen()) stack_->PopScreen();
        stack_->PushScreen(&TheInGameScreen(), 0);
        // The mouse rests over the field (at a frame edge it would scroll the camera).
        InputDevices().OnMouseMotion(512, 300, 0, 0, 0);
        // The deployment, as the battle screen's Start switch ends it.
        deployment_.Begin();
        for (int i = 0; i < 3000 && deployment_.deploying; ++i) Tick();
        if (deployment_.deploying) return Fail("the deployment did not end");
        for (int i = 0; i < 200 && (CurrentScreenId != kBattleScreenId || TheInGameScreen().IsFading()); ++i)
            Tick();
        if (CurrentScreenId != kBattleScreenId) return Fail("no battle screen");
        // The computer players' first orders carried out: men on the move.
        MarkPositions();
        for (int i = 0; i < 3000 && Count().moved < 40; ++i) Tick();
        if (Count().moved < 40) return Fail("the men did not set off");
        return true;
    }

    // One pass of the loop's tick: the frame step and the turn engine, the
    // computer players started once the roster runs, and the deployment's end.
    void Tick()
    {
        TickLoop();
        HB_Net::NetManager* engine = HB_Net::GetNetManager();
        SAI::CPlayerManager* roster = SAI::current_player_manager;
        if (engine && roster) deployment_.AfterTick(*engine, *roster);
        // A turn held for its cover cells: the time the loop would sleep computes them.
        for (int i = 0; i < 30 && engine && engine->stalled && idleWork_ && idleWork_(); ++i)
        {
        }
    }

    using HeadlessProgram::MarkPositions;

    struct Men
    {
        int all = 0, alive = 0, moved = 0;
    };
    Men Count() const
    {
        Men m;
        for (const soldier* s : soldier_slots)
        {
            if (!s || s->kind != SOLDIER_MAN) continue;
            ++m.all;
            if (!s->is_fit()) continue;
            ++m.alive;
            if (Moved(*s)) ++m.moved;
        }
        return m;
    }

private:
    demodata::DeploymentStep deployment_;
    bool (*idleWork_)() = DefaultMainLoopHooks().idleWork;
};

FullBattleProgram& Program()
{
    static FullBattleProgram program;
    return program;
}

// Pixels (of every fourth in each direction) that differ between two pictures,
// in the land's part: below the sky (whose clouds drift with the clock) and above the HUD.
int Changed(const gfx::Image& a, const gfx::Image& b)
{
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (int y = a.height * 3 / 8; y < a.height * 7 / 10; y += 4)
        for (int x = 0; x < a.width; x += 4)
        {
            const std::uint8_t *p = a.Pixel(x, y), *q = b.Pixel(x, y);
            n += p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
        }
    return n;
}

std::string View()
{
    float at[3], angles[3];
    BattleCamera.GetPosition(at);
    BattleCamera.GetAngles(angles);
    char text[160];
    std::snprintf(text, sizeof text, "camera at (%.0f, %.0f, %.0f) yaw %.2f pitch %.2f",
                  static_cast<double>(at[0]), static_cast<double>(at[1]), static_cast<double>(at[2]),
                  static_cast<double>(angles[0]), static_cast<double>(angles[1]));
    return text;
}

void BM_FullBattleFrame(benchmark::State& state)
{
    FullBattleProgram& program = Program();
    if (!program.ok())
    {
        state.SkipWithError(program.error().c_str());
        return;
    }
    if (current_options && !current_options->show_trees)
    {
        state.SkipWithError("the options hide the trees");
        return;
    }
    gfx::Device* device = kit::GetDevice();
    void (*render)() = DefaultMainLoopHooks().render;
    if (!device || !render)
    {
        state.SkipWithError("no device or render");
        return;
    }
    // Warm-up: the view's textures, meshes and shaders made before the timing.
    for (int i = 0; i < 10; ++i)
    {
        program.Tick();
        render();
    }
    gfx::Image first, last;
    device->ReadBack(first);
    program.MarkPositions();
    std::vector<double> wall, cpu, process;
    const gfx::DeviceStats before = device->Stats();
    std::int64_t frames = 0;
    std::size_t trees = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        program.Tick();
        state.ResumeTiming();
        const double w0 = WallMs(), c0 = ThreadCpuMs(), p0 = ProcessCpuMs();
        render();
        wall.push_back(WallMs() - w0);
        cpu.push_back(ThreadCpuMs() - c0);
        process.push_back(ProcessCpuMs() - p0);
        trees += static_cast<std::size_t>(Trees::DrawnLastFrame());
        ++frames;
    }
    const gfx::DeviceStats after = device->Stats();
    device->ReadBack(last);
    const double perFrame = 1.0 / static_cast<double>(std::max<std::int64_t>(1, frames));
    const double sceneDraws =
        static_cast<double>((after.draws - after.screenDraws) - (before.draws - before.screenDraws)) *
        perFrame;
    const double treesDrawn = static_cast<double>(trees) * perFrame;
    const FullBattleProgram::Men men = program.Count();
    const int changed = Changed(first, last);
    state.SetLabel("world Bocage " + std::to_string(kFullWorldCells) + "x" + std::to_string(kFullWorldCells) +
                   ", Hedgerows after deployment, both sides by the computer, " + std::to_string(men.all) +
                   " men (" + std::to_string(men.alive) + " fit, " + std::to_string(men.moved) + " moved), " +
                   std::to_string(static_cast<int>(treesDrawn)) + " trees drawn, battle screen with HUD, " +
                   View());
    if (const char* dir = std::getenv("HB_BENCH_PNG_DIR"))
        kit::WritePng(fs::path(dir) / "full_battle.png", last);
    state.counters["median_wall_ms"] = Median(wall);
    state.counters["median_cpu_ms"] = Median(cpu);
    state.counters["median_process_cpu_ms"] = Median(process);
    state.counters["gl_draws"] = static_cast<double>(after.glDraws - before.glDraws) * perFrame;
    state.counters["draws"] = static_cast<double>(after.draws - before.draws) * perFrame;
    state.counters["scene_draws"] = sceneDraws;
    state.counters["mesh_draws"] = static_cast<double>(after.meshDraws - before.meshDraws) * perFrame;
    state.counters["trees_drawn"] = treesDrawn;
    // What the models' meshes written to GL hold, since the start (trees' placed copies among them).
    state.counters["mesh_mb"] = static_cast<double>(after.meshBytes) / 1e6;
    state.counters["men"] = men.all;
    state.counters["alive"] = men.alive;
    state.counters["moved"] = men.moved;
    state.counters["pixels_changed"] = changed;
    std::string wrong;
    if (men.alive < 200 || men.moved < 20) wrong += " the men are not alive and moving;";
    if (treesDrawn < 100) wrong += " fewer than 100 trees drawn;";
    if (sceneDraws < 300) wrong += " the world is not on the picture;";
    if (changed < 500) wrong += " the pictures did not change while timed;";
    if (!wrong.empty())
        state.SkipWithError((wrong + " " + std::to_string(men.alive) + " fit, " + std::to_string(men.moved) +
                             " moved, " + std::to_string(treesDrawn) + " trees, " +
                             std::to_string(sceneDraws) + " 3D draws, " + std::to_string(changed) +
                             " pixels changed, " + View())
                                .c_str());
}
// A fixed count of pictures: the battle runs the same ticks under them every time.
BENCHMARK(BM_FullBattleFrame)->Unit(benchmark::kMillisecond)->Iterations(150);
}  // namespace
