// The program's own battle frame at 1024 x 768 (offscreen, llvmpipe): the
// program started as a player starts it, a battle of 280 men (140 a side, in
// squads with their weapons, tanks and guns, both sides played by the
// computer) on the village world (HB_BENCH_WORLD names another demo world,
// "biggest" the full-size one), the battle screen with its HUD, and
// the main loop's render (world, men, effects, markers, HUD, shown through
// the gamma ramp) from a low and a high camera. The battle runs one tick
// between frames, outside the timing, so men move and animate as in play.
//
// Run with LP_NUM_THREADS=2 for the target machine. Counters: the median
// frame's wall and main-thread CPU milliseconds, GL draw calls and the draws
// asked of the device per frame, men alive and men that moved; the label
// names the world, the force, the cover map's state and llvmpipe's threads.
// A frame counts only when the world itself is on it: the 3D scene drawn and
// no one colour (the fog, the clear colour) filling the view above the HUD.
// Set HB_BENCH_PNG_DIR to write the last frame of each view as a picture.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Net/net_manager.h"
#include "app/app_main.h"
#include "app/main_loop.h"
#include "battle_ui/in_game_screen.h"
#include "demodata/demo_data_bases.h"
#include "demodata/headless_battle.h"
#include "demodata/interface_art.h"
#include "platform/gfx/device.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/image.h"
#include "platform/sys/diag.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/cover_schedule.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/cover_map.h"
#include "support/bench_clock.h"
#include "support/headless_program.h"
#include "ui/interface_controller.h"
#include "ui/screen_id.h"
#include "view/camera.h"

namespace
{
namespace fs = std::filesystem;

// The biggest world file of the data set (the full-size world once there is one).
std::string BiggestWorld(const fs::path& root)
{
    std::string best = "Crossroads.wld";
    std::uintmax_t bestSize = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root / "models/world", ec))
    {
        if (entry.path().extension() != ".wld") continue;
        const std::uintmax_t size = entry.file_size(ec);
        if (size > bestSize || (size == bestSize && entry.path().filename().string() < best))
        {
            best = entry.path().filename().string();
            bestSize = size;
        }
    }
    return best;
}

// The world of the benchmark's battle.
std::string BenchWorld(const fs::path& root)
{
    const char* name = std::getenv("HB_BENCH_WORLD");
    const std::string world = name && *name ? name : "Village";
    return world == "biggest" ? BiggestWorld(root) : world + ".wld";
}

// A scenario of the given groups, each side on a wide block of sectors.
std::string ScenarioText(const std::string& world, const std::vector<int>& us, const std::vector<int>& ge)
{
    std::string t = "[Environment]\nWORLDFILE = \"models\\world\\" + world + "\"\n\n";
    auto groups = [&](int side, const std::vector<int>& keys)
    {
        t += "[GROUPS_" + std::to_string(side) + "]\nNUM_GROUPS = " + std::to_string(keys.size()) + "\n";
        for (std::size_t i = 0; i < keys.size(); ++i)
            t += "GROUP_ID_" + std::to_string(i) + " = " + std::to_string(keys[i]) + "\n";
        t += "NUM_RESERVE = 0\n\n";
    };
    groups(0, us);
    groups(1, ge);
    // Wide blocks of sectors for each side, far apart.
    auto control = [&](int side, int firstColumn)
    {
        t += "[CONTROL_" + std::to_string(side) + "]\n";
        int n = 0;
        std::string lines;
        for (int c = firstColumn; c < firstColumn + 6; ++c)
            for (int r = 8; r < 28; ++r)
                lines += "LOCATION_" + std::to_string(n++) + " = <" + std::to_string(c) + " 0 " +
                         std::to_string(r) + ">\n";
        t += "NUM_CONTROL = " + std::to_string(n) + "\n" + lines + "\n";
    };
    control(0, 1);
    control(1, 29);
    t += "[VICTORY_LOCATIONS]\nNUM_VLOCS = 2\n\n";
    t += "[VLOC_0]\nCONTROL = 0\nLOCATION = <3 0 17>\nPOINT_VALUE = 2\n\n";
    t += "[VLOC_1]\nCONTROL = 1\nLOCATION = <32 0 17>\nPOINT_VALUE = 3\n\n";
    for (int side = 0; side < 2; ++side)
    {
        t += "[SUPPORT_LIST_" + std::to_string(side) + "]\n";
        for (int k = 0; k < 9; ++k) t += "SUPPORT_" + std::to_string(k) + " = 0\n";
        t += "\n";
    }
    t += "[MISCELLANEOUS]\nPURCHASE_POINTS_0 = 60\nPURCHASE_POINTS_1 = 60\nSUPPLY_STATUS = 1\nWEATHER = 0\n"
         "GROUND_CONDITION = 0\n\n[LINKS]\n";
    for (int i = 0; i < 5; ++i) t += "SCENARIO_" + std::to_string(i) + " = \"\"\n";
    t += "\n[BRIEFING_TEXT]\nBRIEFING_0 = \"Hold the line.\"\nBRIEFING_1 = \"Hold the "
         "line.\"\n\n[END_OF_FILE]\n";
    return t;
}

// The program with its battle screen over a 280-man battle; made once per process.
class BattleProgram : public HeadlessProgram
{
public:
    BattleProgram() : HeadlessProgram("hb_battle_frame_bench")
    {
        if (!WriteDemoDataBases(folder_))
        {
            Fail("no data bases");
            return;
        }
        AppOptions options;
        options.visible = false;
        if (!AppInit({"halbrinth"}, options))
        {
            Fail("start-up failed");
            return;
        }
        started_ = true;
        battle_ = std::make_unique<demodata::HeadlessBattle>(folder_ / "battle", 7u, "Crossroads", false);
        const fs::path root = fs::current_path();
        if (!demodata::WriteDemoInterface(root))
        {
            Fail("no interface art");
            return;
        }
        // 280 slots: 18 Allied squads of 7 and 4 tank sections of 4 (142), 20 Axis
        // squads of 6, 3 gun and 3 tank sections of 3 (138); vehicles spread through the lists.
        std::vector<int> us, ge;
        for (int i = 0; i < 22; ++i) us.push_back(i % 5 == 4 ? 1001 : 1000);
        for (int i = 0; i < 26; ++i)
            ge.push_back(i % 4 == 1 && i < 12 ? 12001 : i % 4 == 3 && i < 12 ? 12002 : 12000);
        std::ofstream(root / "game/battles/bench280.scn", std::ios::binary)
            << ScenarioText(world_ = BenchWorld(root), us, ge);
        battle_->EnableComputerPlayers(true);
        if (!battle_->Start("bench280", false, 7u, true))
        {
            Fail("the battle did not start: " + error_);
            return;
        }
        stack_ = InterfaceControllerClass::Current();
        if (!stack_)
        {
            Fail("no screen stack");
            return;
        }
        while (stack_->TopScreen()) stack_->PopScreen();
        stack_->PushScreen(&TheInGameScreen(), 0);
        for (int i = 0; i < 200 && (CurrentScreenId != kBattleScreenId || TheInGameScreen().IsFading()); ++i)
            Tick();
        if (CurrentScreenId != kBattleScreenId)
        {
            Fail("no battle screen");
            return;
        }
        // The computer players set up, the sides meet and their men set off.
        MarkPositions();
        for (int i = 0; i < 600 && Count().moved < 40; ++i) Tick();
        ok_ = true;
    }

    const std::string& world() const { return world_; }

    void Tick() { TickLoop(); }

    struct Men
    {
        int alive = 0, moved = 0, perSide[2] = {0, 0};
    };
    Men Count() const
    {
        Men m;
        for (const soldier* s : soldier_slots)
        {
            if (!s) continue;
            if (s->side >= 0 && s->side < 2) ++m.perSide[s->side];
            if (!s->is_fit()) continue;
            ++m.alive;
            if (Moved(*s)) ++m.moved;
        }
        return m;
    }

private:
    std::string world_;
};

BattleProgram& Program()
{
    static BattleProgram program;
    return program;
}

// Camera placements: behind the Allied men at a man's eye height looking at
// the enemy across the field, and high above and behind the middle looking down.
void PlaceCamera(bool low)
{
    float centre[2][3] = {};
    int count[2] = {0, 0};
    for (const soldier* s : soldier_slots)
        if (s && (s->side == 0 || s->side == 1))
        {
            centre[s->side][0] += s->position.x;
            centre[s->side][1] += s->position.y;
            centre[s->side][2] += s->position.z;
            ++count[s->side];
        }
    for (int side = 0; side < 2; ++side)
        for (float& c : centre[side]) c /= static_cast<float>(std::max(1, count[side]));
    float dx = centre[1][0] - centre[0][0], dz = centre[1][2] - centre[0][2];
    const float length = std::max(1.0f, std::hypot(dx, dz));
    dx /= length;
    dz /= length;
    const float yaw = std::atan2(dx, dz);
    if (low)
    {
        BattleCamera.SetPosition(centre[0][0] - dx * 20.0f, centre[0][1] + 2.5f, centre[0][2] - dz * 20.0f);
        BattleCamera.SetAngles(yaw, 0.05f, 0.0f);
    }
    else
    {
        // As high as a player looks over the field, near enough that the land is not lost in the fog.
        const float mx = (centre[0][0] + centre[1][0]) * 0.5f, mz = (centre[0][2] + centre[1][2]) * 0.5f;
        BattleCamera.SetPosition(mx - dx * 60.0f, centre[0][1] + 60.0f, mz - dz * 60.0f);
        BattleCamera.SetAngles(yaw, 0.6f, 0.0f);
    }
    BattleCamera.Update(0.0f);
}

void BM_BattleFrame(benchmark::State& state)
{
    const bool low = state.range(0) == 0;
    BattleProgram& program = Program();
    if (!program.ok())
    {
        state.SkipWithError(program.error().c_str());
        return;
    }
    const cover_map* cover = battle_cover_map();
    const char* threads = std::getenv("LP_NUM_THREADS");
    state.SetLabel(std::string(low ? "low view" : "high view") + ", HUD, world " + program.world() +
                   ", 280 men (US 18 squads + 4 tank sections, German 20 squads + 3 gun + 3 tank sections)" +
                   ", cover cells " + std::to_string(cover ? cover->cells_done() : 0) + "/" +
                   std::to_string(cover ? cover->cell_count() : 0) + ", llvmpipe threads " +
                   (threads ? threads : "default"));
    gfx::Device* device = kit::GetDevice();
    kit::Camera* camera = BattleCamera.GetRwCamera();
    // Warm-up: shaders and textures of the view made before the timing.
    for (int i = 0; i < 5; ++i)
    {
        program.Tick();
        PlaceCamera(low);
        Render(camera);
    }
    std::vector<double> wall, cpu, process;
    const gfx::DeviceStats before = device->Stats();
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        program.Tick();
        PlaceCamera(low);
        state.ResumeTiming();
        const double w0 = WallMs(), c0 = ThreadCpuMs(), p0 = ProcessCpuMs();
        Render(camera);
        wall.push_back(WallMs() - w0);
        cpu.push_back(ThreadCpuMs() - c0);
        process.push_back(ProcessCpuMs() - p0);
        ++frames;
    }
    const gfx::DeviceStats after = device->Stats();
    gfx::Image img;
    device->ReadBack(img);
    // The world must fill the view above the HUD: no one colour (the fog or
    // the clear colour, with the jump map or markers alone over it) covers
    // most of it, and the 3D scene was drawn.
    std::map<std::uint32_t, int> colours;
    int samples = 0;
    for (int y = 0; y < 540; y += 4)
        for (int x = 0; x < 1024; x += 4)
        {
            const std::uint8_t* p = img.Pixel(x, y);
            // Near colours count as one (fog shades the land towards its colour).
            ++colours[(p[0] >> 4) << 8 | (p[1] >> 4) << 4 | p[2] >> 4];
            ++samples;
        }
    int most = 0;
    for (const auto& [colour, count] : colours) most = std::max(most, count);
    const double sceneDraws =
        static_cast<double>((after.draws - after.screenDraws) - (before.draws - before.screenDraws)) /
        static_cast<double>(std::max<std::int64_t>(1, frames));
    const BattleProgram::Men men = program.Count();
    if (most > samples * 3 / 4 || sceneDraws < 100) state.SkipWithError("the world is not on the frame");
    if (men.alive < 200 || men.moved < 20) state.SkipWithError("the men are not alive and moving");
    if (men.perSide[0] + men.perSide[1] < kSoldierSlots) state.SkipWithError("fewer than 280 men");
    if (const char* dir = std::getenv("HB_BENCH_PNG_DIR"))
        kit::WritePng(fs::path(dir) / (low ? "battle_low.png" : "battle_high.png"), img);
    const double perFrame = frames > 0 ? 1.0 / static_cast<double>(frames) : 0.0;
    state.counters["median_wall_ms"] = Median(wall);
    state.counters["median_cpu_ms"] = Median(cpu);
    state.counters["median_process_cpu_ms"] = Median(process);
    state.counters["gl_draws"] = static_cast<double>(after.glDraws - before.glDraws) * perFrame;
    state.counters["draws"] = static_cast<double>(after.draws - before.draws) * perFrame;
    state.counters["screen_draws"] = static_cast<double>(after.screenDraws - before.screenDraws) * perFrame;
    state.counters["screen_gl_draws"] =
        static_cast<double>(after.screenGlDraws - before.screenGlDraws) * perFrame;
    state.counters["scene_draws"] = sceneDraws;
    // Draws of models from meshes, and meshes written while timed (the models were drawn before).
    state.counters["mesh_draws"] = static_cast<double>(after.meshDraws - before.meshDraws) * perFrame;
    state.counters["meshes_made"] = static_cast<double>(after.meshesMade - before.meshesMade);
    state.counters["one_colour_share"] = static_cast<double>(most) / std::max(1, samples);
    state.counters["men"] = men.perSide[0] + men.perSide[1];
    state.counters["alive"] = men.alive;
    state.counters["moved"] = men.moved;
}
// A fixed count of frames: the battle runs the same ticks under them every time.
BENCHMARK(BM_BattleFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(200);
}  // namespace
