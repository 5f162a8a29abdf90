// The program's screens look the same whether the device gathers screen-space
// draws into batches or sends every draw to GL on its own: the main menu, the
// options, multiplayer, game and editor screens, and the battle screen with
// the world, its men and the HUD, each drawn by the main loop's render both
// ways and compared pixel by pixel. HB_FRAME_DIR=<folder> keeps the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Net/net_manager.h"
#include "app/app_main.h"
#include "app/main_loop.h"
#include "battle_ui/in_game_screen.h"
#include "demodata/demo_data_bases.h"
#include "demodata/demo_scenarios.h"
#include "demodata/demo_scenery.h"
#include "demodata/demo_world.h"
#include "demodata/headless_battle.h"
#include "demodata/interface_art.h"
#include "editor/editor_screen.h"
#include "env/world/height_field.h"
#include "env/world/land_system.h"
#include "env/world/tree_placements.h"
#include "platform/gfx/device.h"
#include "platform/input/devices.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/draw/render.h"
#include "platform/kit/image.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "ui/draw2d.h"
#include "ui/interface_controller.h"
#include "ui/screen_id.h"
#include "ui/screens/game_screen.h"
#include "ui/screens/main_menu.h"
#include "ui/screens/multiplayer_screen.h"
#include "ui/screens/options_screen.h"
#include "util/options.h"
#include "view/camera.h"
#include "view/environment.h"
#include "view/environment_settings.h"
#include "view/trees.h"

namespace
{
namespace fs = std::filesystem;

struct Comparison
{
    int differing = 0;  // pixels with a channel more than 2 apart
    int worst = 0;      // the largest channel difference
};

Comparison Compare(const gfx::Image& a, const gfx::Image& b)
{
    Comparison c;
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
    {
        c.differing = -1;
        return c;
    }
    for (std::size_t i = 0; i < a.rgba.size(); i += 4)
    {
        int most = 0;
        for (std::size_t k = 0; k < 3; ++k) most = std::max(most, std::abs(a.rgba[i + k] - b.rgba[i + k]));
        c.worst = std::max(c.worst, most);
        if (most > 2) ++c.differing;
    }
    return c;
}

// How many pixels differ from the top-left one: a frame of one colour draws nothing.
int Busy(const gfx::Image& img)
{
    int n = 0;
    const std::uint8_t* first = img.Pixel(0, 0);
    for (int y = 0; y < img.height; y += 2)
        for (int x = 0; x < img.width; x += 2)
        {
            const std::uint8_t* p = img.Pixel(x, y);
            n += (p[0] != first[0] || p[1] != first[1] || p[2] != first[2]) ? 1 : 0;
        }
    return n;
}

class ScreenFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto& root = dir_.Path();
        ASSERT_TRUE(WriteDemoDataBases(root) && demodata::WriteDemoScenarios(root) &&
                    demodata::WriteDemoWorlds(root) && demodata::WriteDemoInterface(root));
    }

    // One frame of the main loop's render, read back.
    static gfx::Image Draw()
    {
        Render(BattleCamera.GetRwCamera());
        gfx::Image img;
        EXPECT_TRUE(kit::GetDevice()->ReadBack(img));
        return img;
    }

    // The frame drawn in batches and one draw at a time: both must agree and
    // show something, and the interface's quads take few GL draws for their textures.
    void Check(const std::string& name)
    {
        SCOPED_TRACE(name);
        gfx::Device& device = *kit::GetDevice();
        std::set<const gfx::Surface*> textures;
        std::size_t quads = 0;
        const gfx::DeviceStats before = device.Stats();
        gfx::Image batched;
        {
            HB_UI::QuadRecorder old = HB_UI::SetQuadRecorder(
                [&](const HB_UI::RecordedQuad& q)
                {
                    textures.insert(q.texture);
                    ++quads;
                });
            hbtest::OnExit restore([&] { HB_UI::SetQuadRecorder(std::move(old)); });
            batched = Draw();
        }
        const gfx::DeviceStats after = device.Stats();
        gfx::Image single;
        {
            device.SetBatching(false);
            hbtest::OnExit restore([&] { device.SetBatching(true); });
            single = Draw();
        }
        // Models that are not skinned drawn from meshes, against the same streamed.
        gfx::Image streamed;
        {
            kit::SetModelBuffers(false);
            hbtest::OnExit restore([] { kit::SetModelBuffers(true); });
            streamed = Draw();
        }
        const Comparison m = Compare(batched, streamed);
        EXPECT_EQ(m.differing, 0) << "the models drawn from meshes differ from the streamed ones, worst "
                                  << m.worst;
        if (const char* out = std::getenv("HB_FRAME_DIR"))
            kit::WritePng(fs::path(out) / (name + ".png"), batched);
        EXPECT_GT(Busy(batched), 2000) << "the screen drew next to nothing";
        const Comparison c = Compare(batched, single);
        EXPECT_EQ(c.differing, 0) << "worst channel difference " << c.worst;
        // Screen-space draws that are not the interface's quads (markers, the
        // frame-rate line) may each take a draw of their own.
        const std::uint64_t others = after.screenDraws - before.screenDraws - quads;
        EXPECT_LE(after.screenGlDraws - before.screenGlDraws, 3 * textures.size() + others)
            << quads << " quads of " << textures.size() << " textures";
        // The men's parts share materials: a battle's 3D draws go to GL in a third fewer at least.
        const std::uint64_t sceneDraws =
            (after.draws - after.screenDraws) - (before.draws - before.screenDraws);
        const std::uint64_t sceneGlDraws =
            (after.glDraws - after.screenGlDraws) - (before.glDraws - before.screenGlDraws);
        if (sceneDraws > 100)
        {
            EXPECT_LT(sceneGlDraws * 3, sceneDraws * 2)
                << sceneDraws << " 3D draws, " << sceneGlDraws << " GL";
        }
    }

    // What the trees alone ask of the device and of GL in a frame: the frame
    // drawn without them, then with them (each unlike the frame before, so both go to GL).
    struct Draws
    {
        std::uint64_t draws = 0, glDraws = 0;
    };
    static Draws TreeDraws()
    {
        gfx::Device& device = *kit::GetDevice();
        auto frame = [&device]
        {
            const gfx::DeviceStats a = device.Stats();
            Draw();
            const gfx::DeviceStats b = device.Stats();
            return Draws{b.draws - a.draws, b.glDraws - a.glDraws};
        };
        Draws without;
        {
            current_options->show_trees = false;
            hbtest::OnExit restore([] { current_options->show_trees = true; });
            without = frame();
        }
        const Draws with = frame();
        return {with.draws - without.draws, with.glDraws - without.glDraws};
    }

    // Ticks of the loop without its clock, so the frames do not depend on time.
    // Ticks until the pushed battle screen has faded in, then 20 turns more.
    static void FadeInTheBattleScreen()
    {
        for (int i = 0; i < 200 && (CurrentScreenId != kBattleScreenId || TheInGameScreen().IsFading()); ++i)
            Ticks(1);
        ASSERT_EQ(CurrentScreenId, kBattleScreenId);
        Ticks(20);
    }

    // Each side's men's centre (x, z); false when a side has none.
    static bool SideCentres(float centre[2][2])
    {
        int count[2] = {0, 0};
        for (const soldier* s : soldier_slots)
            if (s && (s->side == 0 || s->side == 1))
            {
                centre[s->side][0] += s->position.x;
                centre[s->side][1] += s->position.z;
                ++count[s->side];
            }
        if (count[0] == 0 || count[1] == 0) return false;
        for (int side = 0; side < 2; ++side)
            for (int k = 0; k < 2; ++k) centre[side][k] /= static_cast<float>(count[side]);
        return true;
    }

    // The camera 15 m behind the Allied men's centre, looking at the enemy's.
    static void LookAtTheEnemyFromBehindTheAlliedMen()
    {
        float centre[2][2] = {};
        ASSERT_TRUE(SideCentres(centre));
        const float dx = centre[1][0] - centre[0][0], dz = centre[1][1] - centre[0][1];
        const float length = std::hypot(dx, dz);
        BattleCamera.SetPosition(centre[0][0] - dx / length * 15.0f, 3.0f,
                                 centre[0][1] - dz / length * 15.0f);
        BattleCamera.SetAngles(std::atan2(dx, dz), 0.2f, 0.0f);
        BattleCamera.Update(0.0f);
    }

    // A wood of the data set's five tree kinds, mixed, of differing sizes, in
    // rows across the view from behind the Allied men, besides the world's
    // own trees; the camera `back` m before its first row, 6 m up. Then the
    // trees in view, as the frame step finds them.
    static void LookIntoAWood(float back)
    {
        float centre[2][2] = {};
        ASSERT_TRUE(SideCentres(centre));
        float dx = centre[1][0] - centre[0][0], dz = centre[1][1] - centre[0][1];
        const float length = std::hypot(dx, dz);
        dx /= length;
        dz /= length;
        std::vector<TreePlacement> wood = TreePlacements::Loaded();
        const int kinds[] = {0, 3, 5, 7, 13};
        for (int row = 0; row < 8; ++row)
            for (int across = -5; across <= 5; ++across)
            {
                const float ahead = 10.0f * static_cast<float>(row) + 2.5f * static_cast<float>(across & 1);
                const float side = 7.0f * static_cast<float>(across);
                TreePlacement t;
                t.x = centre[0][0] + dx * ahead + dz * side;
                t.z = centre[0][1] + dz * ahead - dx * side;
                t.kind = kinds[(row * 11 + across + 5) % 5];
                t.scale = 0.8f + 0.1f * static_cast<float>((row + across + 5) % 5);
                wood.push_back(t);
            }
        Trees::Place(wood);
        float ground = 0.0f;
        EnvironmentObjects objects;
        GetEnvironmentObjects(objects);
        const float x = centre[0][0] - dx * back, z = centre[0][1] - dz * back;
        if (objects.land && objects.land->heightField) objects.land->heightField->GetHeight(x, z, ground);
        BattleCamera.SetPosition(x, ground + 6.0f, z);
        BattleCamera.SetAngles(std::atan2(dx, dz), 0.15f, 0.0f);
        BattleCamera.Update(0.0f);
        float at[3];
        BattleCamera.GetPosition(at);
        SetEnvironmentCameraPosition(at[0], at[1], at[2]);
        // The land's patches in view are known after a frame; the trees in view after their update.
        Draw();
        ASSERT_NE(Trees::Updater(), nullptr);
        Trees::Updater()->Update(0.0f);
    }

    static void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            HB_Net::NetManager* engine = HB_Net::GetNetManager();
            const bool still = !engine || engine->stalled || engine->paused;
            FrameStep(still ? 0 : (engine ? engine->millisecondsPerTurn : 67));
            HB_Net::Tick();
        }
    }

    hbtest::TempWorkDir dir_;
    hbtest::EnvironmentGuard settings_{"HALBRINTH_SETTINGS", (dir_.Path() / "install.ini").string()};
    hbtest::MessageBoxSinkGuard box_{[](std::string_view, std::string_view) {}};
    hbtest::DebugSinkGuard debug_{[](std::string_view) {}};
};

TEST_F(ScreenFrames, MenusAndTheBattleScreenLookTheSameDrawnInBatches)
{
    AppOptions options;
    options.visible = false;
    // The trees and buildings, loaded at the start as the program loads them.
    ASSERT_TRUE(demodata::WriteDemoScenery(dir_.Path()));
    ASSERT_TRUE(AppInit({"halbrinth"}, options));
    hbtest::OnExit shutdown([] { AppShutdown(); });
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    ASSERT_NE(stack, nullptr);
    GameWindowClass* const menus[] = {&TheMainMenuScreen(), &TheOptionsScreen(), &TheMultiplayerScreen(),
                                      &TheGameScreen(), &TheEditorScreen()};
    const char* const names[] = {"main_menu", "options", "multiplayer", "game", "editor"};
    for (int i = 0; i < 5; ++i)
    {
        while (stack->TopScreen()) stack->PopScreen();
        stack->PushScreen(menus[i], 0);
        Ticks(15);  // past the fade in
        ASSERT_EQ(stack->TopScreen(), menus[i]) << names[i];
        Check(names[i]);
    }
    while (stack->TopScreen()) stack->PopScreen();

    // The demo battle under the battle screen, seen from behind the Allied men.
    demodata::HeadlessBattle battle(dir_.Path() / "battle", 7u);
    ASSERT_TRUE(battle.ok());
    ASSERT_TRUE(demodata::WriteDemoInterface(fs::current_path()));
    stack->PushScreen(&TheInGameScreen(), 0);
    ASSERT_NO_FATAL_FAILURE(FadeInTheBattleScreen());
    ASSERT_NO_FATAL_FAILURE(LookAtTheEnemyFromBehindTheAlliedMen());
    Check("battle");

    // Trees, from their meshes against streamed one by one: a wood seen from
    // before it, and from within, where the nearest fade.
    for (const float back : {30.0f, -12.0f})
    {
        ASSERT_NO_FATAL_FAILURE(LookIntoAWood(back));
        const std::vector<Tree*>& drawn = Trees::DrawList();
        EXPECT_GE(drawn.size(), 40u);
        std::set<int> kinds;
        int fading = 0;
        for (const Tree* t : drawn)
        {
            kinds.insert(t->kind);
            fading += t->fade < 1.0f;
        }
        EXPECT_EQ(kinds.size(), 5u);
        if (back < 0)
        {
            EXPECT_GE(fading, 1);
        }
        // The opaque trees of a kind and level go to GL as one draw, the fading ones one each.
        ASSERT_NE(current_options, nullptr);
        ASSERT_TRUE(current_options->show_trees);
        const Draws trees = TreeDraws();
        const int drawnTrees = Trees::DrawnLastFrame();
        std::set<int> models;
        for (const Tree* t : drawn)
            if (t->fade >= 1.0f) models.insert(t->kind * Trees::kLevels + t->level);
        EXPECT_GE(drawnTrees, 30);
        EXPECT_LE(trees.glDraws, models.size() + static_cast<std::uint64_t>(fading))
            << drawnTrees << " trees drawn, " << fading << " fading, " << models.size()
            << " kinds and levels";
        EXPECT_LT(trees.draws * 2, static_cast<std::uint64_t>(drawnTrees)) << drawnTrees << " trees drawn";
        Check(back < 0 ? "wood_within" : "wood");
    }
    stack->PopAllScreens();
}

int ChannelDistance(const std::uint8_t* p, const DrawnFog& fog)
{
    return (std::abs(p[0] - fog.red) + std::abs(p[1] - fog.green) + std::abs(p[2] - fog.blue)) / 3;
}

// The far ground: in each column of the world's part of the picture, the few
// rows under the first one the clear frame draws something other than its sky.
struct FarGround
{
    std::vector<std::pair<int, int>> pixels;
    double MeanDistance(const gfx::Image& img, const DrawnFog& fog) const
    {
        double sum = 0;
        for (auto [x, y] : pixels) sum += ChannelDistance(img.Pixel(x, y), fog);
        return pixels.empty() ? 1e9 : sum / static_cast<double>(pixels.size());
    }
};

// Columns whose first row off the sky lies near the middle one: the horizon,
// not a tank, a man or the interface standing above it.
FarGround FindFarGround(const gfx::Image& clear, int worldBottom)
{
    const std::uint8_t* sky = clear.Pixel(clear.width / 2, 4);
    std::vector<std::pair<int, int>> firsts;
    for (int x = 0; x < clear.width; x += 4)
        for (int y = 4; y < worldBottom; ++y)
        {
            const std::uint8_t* p = clear.Pixel(x, y);
            if (std::abs(p[0] - sky[0]) + std::abs(p[1] - sky[1]) + std::abs(p[2] - sky[2]) < 12) continue;
            firsts.emplace_back(x, y);
            break;
        }
    FarGround far;
    if (firsts.empty()) return far;
    std::vector<int> rows;
    for (auto [x, y] : firsts) rows.push_back(y);
    std::nth_element(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(rows.size() / 2), rows.end());
    const int horizon = rows[rows.size() / 2];
    for (auto [x, y] : firsts)
        if (std::abs(y - horizon) <= 6)
            for (int k = 2; k < 8 && y + k < worldBottom; ++k) far.pixels.emplace_back(x, y + k);
    return far;
}

// Whether the world's part of two pictures (above the interface) is the same.
int DifferingAbove(const gfx::Image& a, const gfx::Image& b, int bottom)
{
    int n = 0;
    for (int y = 0; y < bottom; ++y)
        for (int x = 0; x < a.width; ++x)
        {
            const std::uint8_t *p = a.Pixel(x, y), *q = b.Pixel(x, y);
            n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 6;
        }
    return n;
}

// The battle's weather is drawn: in fog the far field fades into the fog's
// colour, in clear weather (and for a weather value out of range) it keeps the
// world's own look. The simulation's weather value is only read.
TEST_F(ScreenFrames, TheBattleIsDrawnInItsWeather)
{
    AppOptions options;
    options.visible = false;
    ASSERT_TRUE(AppInit({"halbrinth"}, options));
    hbtest::OnExit shutdown([] { AppShutdown(); });
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    while (stack->TopScreen()) stack->PopScreen();
    demodata::HeadlessBattle battle(dir_.Path() / "battle", 7u);
    ASSERT_TRUE(battle.ok());
    ASSERT_TRUE(demodata::WriteDemoInterface(fs::current_path()));
    stack->PushScreen(&TheInGameScreen(), 0);
    hbtest::OnExit pop([stack] { stack->PopAllScreens(); });
    for (int i = 0; i < 200 && (CurrentScreenId != kBattleScreenId || TheInGameScreen().IsFading()); ++i)
        Ticks(1);
    ASSERT_EQ(CurrentScreenId, kBattleScreenId);
    ASSERT_TRUE(current_scenario);
    const std::int32_t weather = current_scenario->weather;
    hbtest::OnExit restore([weather] { current_scenario->weather = weather; });
    EnvironmentObjects objects;
    GetEnvironmentObjects(objects);
    ASSERT_NE(objects.settings, nullptr);
    ASSERT_NE(objects.land, nullptr);
    const std::uint32_t worldArgb = objects.settings->FogArgb();
    const float worldStart = objects.settings->fogStart, worldEnd = objects.settings->fogEnd;

    // Low over the land near its west edge, looking level east across it.
    ASSERT_NE(objects.land->heightField, nullptr);
    const HeightField& field = *objects.land->heightField;
    ASSERT_GT(field.SizeX(), 300.0f) << "the far side of the land lies within the fog";
    const float x = 0.1f * field.SizeX(), z = 0.5f * field.SizeZ();
    float ground = 0.0f;
    field.GetHeight(x, z, ground);
    BattleCamera.SetPosition(x, ground + 6.0f, z);
    BattleCamera.SetAngles(std::atan2(1.0f, 0.0f), 0.05f, 0.0f);
    BattleCamera.Update(0.0f);

    auto drawIn = [&](std::int32_t w)
    {
        current_scenario->weather = w;
        return Draw();
    };
    const gfx::Image clear = drawIn(0);
    const gfx::Image light = drawIn(2);
    const gfx::Image heavy = drawIn(3);
    const gfx::Image rain = drawIn(1);
    const gfx::Image night = drawIn(4);
    if (const char* out = std::getenv("HB_FRAME_DIR"))
    {
        kit::WritePng(fs::path(out) / "weather_clear.png", clear);
        kit::WritePng(fs::path(out) / "weather_light_fog.png", light);
        kit::WritePng(fs::path(out) / "weather_heavy_fog.png", heavy);
        kit::WritePng(fs::path(out) / "weather_rain.png", rain);
        kit::WritePng(fs::path(out) / "weather_night.png", night);
    }
    EXPECT_GT(Busy(clear), 2000);

    // Far off the ground fades into the fog, thicker in heavy fog; near by
    // the ground and the men still show through light fog.
    const FarGround far = FindFarGround(clear, clear.height * 2 / 3);
    ASSERT_GT(far.pixels.size(), 300u);
    const DrawnFog lightFog = objects.settings->FogFor(2, 0.0f);
    const DrawnFog heavyFog = objects.settings->FogFor(3, 0.0f);
    EXPECT_LT(far.MeanDistance(light, lightFog), 10.0);
    EXPECT_LT(far.MeanDistance(heavy, heavyFog), 4.0);
    EXPECT_GT(far.MeanDistance(clear, lightFog), 40.0) << "clear weather is not misty";
    const int nearRow = clear.height * 2 / 3;
    int nearMisted = 0;
    for (int x = 0; x < clear.width; x += 4)
        nearMisted += ChannelDistance(light.Pixel(x, nearRow), lightFog) < 10;
    EXPECT_LT(nearMisted, clear.width / 40) << "light fog hides the ground at the men's feet";

    // Out of range is clear; the world's own settings were never touched.
    for (std::int32_t w : {-1, 5, 1000})
    {
        SCOPED_TRACE(w);
        EXPECT_EQ(DifferingAbove(drawIn(w), clear, clear.height * 2 / 3), 0);
    }
    EXPECT_EQ(objects.settings->FogArgb(), worldArgb);
    EXPECT_EQ(objects.settings->fogStart, worldStart);
    EXPECT_EQ(objects.settings->fogEnd, worldEnd);
}

// The main menu with nothing happening: the loop's ticks draw the same frame,
// which is shown once and then left alone; the mouse moving shows it again.
TEST_F(ScreenFrames, AnIdleMainMenuIsShownOnceAndThenLeftAlone)
{
    AppOptions options;
    options.visible = false;
    ASSERT_TRUE(AppInit({"halbrinth"}, options));
    hbtest::OnExit shutdown([] { AppShutdown(); });
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    while (stack->TopScreen()) stack->PopScreen();
    stack->PushScreen(&TheMainMenuScreen(), 0);
    auto tick = []
    {
        Ticks(1);
        Render(BattleCamera.GetRwCamera());
    };
    for (int i = 0; i < 15; ++i) tick();  // past the fade in
    gfx::Device& device = *kit::GetDevice();
    const gfx::DeviceStats before = device.Stats();
    for (int i = 0; i < 30; ++i) tick();
    gfx::DeviceStats after = device.Stats();
    EXPECT_EQ(after.presents - before.presents, 30u);
    EXPECT_LE(after.framesShown - before.framesShown, 1u);
    EXPECT_GE(after.framesUnchanged - before.framesUnchanged, 29u);
    EXPECT_LE(after.glDraws - before.glDraws, 40u) << "an idle menu is not drawn again";

    // A hidden window may or may not have the focus yet; the mouse moves only in a focused one.
    // The cursor goes somewhere it is not: input keeps its position from an earlier start.
    InputDevices().OnFocus(true);
    int x = 0, y = 0;
    InputDevices().CursorPosition(x, y);
    const int to = x == 400 ? 410 : 400;
    InputDevices().OnMouseMotion(to, 300, to - x, 300 - y, 0);
    tick();
    const gfx::DeviceStats moved = device.Stats();
    EXPECT_EQ(moved.framesShown - after.framesShown, 1u) << "the cursor moved: the frame is shown";
}

}  // namespace

// A full-frame magenta quad drawn with the world (after it, before the screens).
class WorldMarker : public Renderable
{
public:
    WorldMarker() : Renderable(9000, "TestWorldMarker") {}
    void Render() override
    {
        gfx::Device& d = *kit::GetDevice();
        using RS = gfx::RenderState;
        const std::uint32_t fog = d.GetRenderState(RS::FogEnable), z = d.GetRenderState(RS::ZEnable),
                            cull = d.GetRenderState(RS::CullMode);
        d.SetRenderState(RS::FogEnable, 0);
        d.SetRenderState(RS::ZEnable, 0);
        d.SetRenderState(RS::CullMode, gfx::Cull::None);
        d.SetTexture(0, nullptr);
        struct V
        {
            float x, y, z, rhw;
            std::uint32_t colour;
        };
        const std::uint32_t magenta = gfx::Argb(255, 255, 0, 255);
        const V v[4] = {{-1, -1, 0, 1, magenta},
                        {1025, -1, 0, 1, magenta},
                        {-1, 769, 0, 1, magenta},
                        {1025, 769, 0, 1, magenta}};
        const std::uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
        EXPECT_TRUE(d.DrawIndexedPrimitive(gfx::Primitive::TriangleList, gfx::Fvf::XyzRhw | gfx::Fvf::Diffuse,
                                           v, 4, idx, 6));
        d.SetRenderState(RS::FogEnable, fog);
        d.SetRenderState(RS::ZEnable, z);
        d.SetRenderState(RS::CullMode, cull);
    }
    std::int32_t GetDrawnCount() override { return 0; }
};

// The frame as it stands just before the screens draw over it.
class FrameBeforeScreens : public Renderable
{
public:
    FrameBeforeScreens() : Renderable(9999, "TestFrameBeforeScreens") {}
    void Render() override { EXPECT_TRUE(kit::GetDevice()->ReadBack(frame)); }
    std::int32_t GetDrawnCount() override { return 0; }
    gfx::Image frame;
};

// Magenta pixels of the rows [top, bottom).
int MagentaRows(const gfx::Image& img, int top, int bottom)
{
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < img.width; ++x)
        {
            const std::uint8_t* p = img.Pixel(x, y);
            n += p[0] > 150 && p[1] < 100 && p[2] > 150 ? 1 : 0;
        }
    return n;
}

// The HUD band's picture is opaque: the world is not drawn under it, and the
// frame comes out the same as when it is.
TEST_F(ScreenFrames, TheWorldIsNotDrawnUnderTheOpaqueHud)
{
    AppOptions options;
    options.visible = false;
    ASSERT_TRUE(AppInit({"halbrinth"}, options));
    hbtest::OnExit shutdown([] { AppShutdown(); });
    hbtest::OnExit clip([] { SetWorldClip(true); });
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    while (stack->TopScreen()) stack->PopScreen();
    demodata::HeadlessBattle battle(dir_.Path() / "battle", 7u);
    ASSERT_TRUE(battle.ok());
    ASSERT_TRUE(demodata::WriteDemoInterface(fs::current_path()));
    stack->PushScreen(&TheInGameScreen(), 0);
    hbtest::OnExit pop([stack] { stack->PopAllScreens(); });
    ASSERT_NO_FATAL_FAILURE(FadeInTheBattleScreen());
    // Behind the Allied men looking at the enemy: the men and the land reach under the HUD band.
    ASSERT_NO_FATAL_FAILURE(LookAtTheEnemyFromBehindTheAlliedMen());

    const HB_Util::Rect open = stack->UncoveredPart(1024, 768);
    EXPECT_EQ(open, (HB_Util::Rect{0, 0, 1024, kBattleScreenHudTop}));
    {
        WorldMarker marker;
        FrameBeforeScreens before;
        for (const bool clipped : {true, false})
        {
            SCOPED_TRACE(clipped ? "clipped" : "not clipped");
            SetWorldClip(clipped);
            Draw();
            ASSERT_EQ(before.frame.width, 1024);
            EXPECT_EQ(MagentaRows(before.frame, 0, kBattleScreenHudTop), 1024 * kBattleScreenHudTop);
            const int under = MagentaRows(before.frame, kBattleScreenHudTop, 768);
            if (clipped)
                EXPECT_EQ(under, 0) << "the world was drawn under the HUD";
            else
                EXPECT_EQ(under, 1024 * (768 - kBattleScreenHudTop));
        }
    }
    SetWorldClip(false);
    const gfx::Image whole = Draw();
    SetWorldClip(true);
    const gfx::Image clippedFrame = Draw();
    EXPECT_GT(Busy(clippedFrame), 2000);
    EXPECT_EQ(clippedFrame.rgba, whole.rgba) << "the frame changed where the world is kept off";
    if (const char* out = std::getenv("HB_FRAME_DIR"))
        kit::WritePng(fs::path(out) / "battle_hud.png", clippedFrame);

    // Faded, the band no longer hides what lies beneath: the world is drawn whole.
    HB_Util::Bitmap* band = TheInGameScreen().GetBackground(0);
    ASSERT_NE(band, nullptr);
    band->alpha = 0.5f;
    hbtest::OnExit opaque([band] { band->alpha = 1.0f; });
    EXPECT_EQ(stack->UncoveredPart(1024, 768), (HB_Util::Rect{0, 0, 1024, 768}));
}
