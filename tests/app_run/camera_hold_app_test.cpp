// The battle camera as the player drives it on the battle screen, through the
// program's own main loop and input pass, on every world of the demo data: each
// camera key and the mouse at each screen edge held for ten seconds must leave
// the picture over the battlefield, and no tick may move the camera much further
// than the keys move it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Net/net_manager.h"
#include "app/app_main.h"
#include "app/main_loop.h"
#include "battle_ui/battle_pick.h"
#include "battle_ui/in_game_screen.h"
#include "demodata/demo_data_bases.h"
#include "demodata/demo_scenery.h"
#include "demodata/headless_battle.h"
#include "demodata/interface_art.h"
#include "env/world/height_field.h"
#include "env/world/land_system.h"
#include "platform/gfx/device.h"
#include "platform/input/devices.h"
#include "platform/kit/draw/camera.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/draw/render.h"
#include "platform/kit/image.h"
#include "scenario/scenario.h"
#include "support/guards.h"
#include "support/sanitizers.h"
#include "support/test_env.h"
#include "ui/interface_controller.h"
#include "ui/screen_id.h"
#include "util/grid_bounds.h"
#include "view/camera.h"
#include "view/environment.h"
#include "view/render_list.h"

namespace fs = std::filesystem;

namespace
{
// Every pass with time behind it runs one whole turn.
std::int32_t OneTurn()
{
    const HB_Net::NetManager* e = HB_Net::GetNetManager();
    return e ? e->millisecondsPerTurn : 67;
}

// The picture is drawn only when a test looks at it.
bool drawNext = false;
void DrawWhenAsked()
{
    if (!drawNext) return;
    drawNext = false;
    Render(BattleCamera.GetRwCamera());
}

// One world of the data set, through the battle that plays on it: a school's or
// a battle's file, or the demo battle moved to another world as the editor saves it.
struct WorldCase
{
    const char* name;   // the custom battle's name
    const char* from;   // the scenario file it copies
    const char* world;  // the world to put in its place (null: the file's own)
    bool clear;         // the weather set clear, where nothing beyond the field fades into mist
};

const WorldCase kWorlds[] = {
    {"Communications School", "game/Basic/Communications School.scn", nullptr, false},
    {"Infantry School", "game/Basic/Infantry School.scn", nullptr, false},
    {"On Crossroads II", "game/battles/Crossroads.scn", "Crossroads II.wld", false},
    {"On Crossroads II in clear weather", "game/battles/Crossroads.scn", "Crossroads II.wld", true},
    {"Hedgerows", "game/battles/Hedgerows.scn", nullptr, false},
};

// A held input: a key's scancode, or the mouse at a screen edge.
struct Held
{
    const char* what;
    int key;     // SDL scancode, 0: none
    int mx, my;  // where the mouse rests
    bool turns;  // a turn: the keys do not move the camera, the hold does
    bool backs;  // backs the camera up towards the edge behind it
};

const Held kHeld[] = {
    {"W", 26, 512, 384, false, false},
    {"S", 22, 512, 384, false, true},
    {"Q", 20, 512, 384, false, false},
    {"E", 8, 512, 384, false, false},
    {"A", 4, 512, 384, true, false},
    {"D", 7, 512, 384, true, false},
    {"R", 21, 512, 384, false, false},
    {"F", 9, 512, 384, false, false},
    {"the mouse at the east edge", 0, 1023, 384, false, false},
    {"the mouse at the west edge", 0, 0, 384, false, false},
    {"the mouse at the north edge", 0, 512, 0, false, false},
    {"the mouse at the south edge", 0, 512, 767, false, true},
};

class BattleScreenCamera : public ::testing::TestWithParam<WorldCase>
{
protected:
    // The scenery too: the world-edge skirt is drawn with the land.
    void SetUp() override
    {
        ASSERT_TRUE(WriteDemoDataBases(dir_.Path()));
        ASSERT_TRUE(demodata::WriteDemoScenery(dir_.Path()));
    }

    void TearDown() override
    {
        if (stack_) stack_->PopAllScreens();
        battle_.reset();
        if (started_) AppShutdown();
    }

    // The program started, the battle on `w` set up and its battle screen shown.
    void StartOn(const WorldCase& w)
    {
        AppOptions options;
        options.visible = false;
        ASSERT_TRUE(AppInit({"halbrinth"}, options));
        started_ = true;
        hooks_ = DefaultMainLoopHooks();
        hooks_.elapsedTime = &OneTurn;
        hooks_.render = &DrawWhenAsked;
        hooks_.waitEvent = nullptr;
        hooks_.idleWork = nullptr;
        battle_ = std::make_unique<demodata::HeadlessBattle>(dir_.Path() / "battle", 7u, "Crossroads", false);
        ASSERT_TRUE(demodata::WriteDemoInterface(fs::current_path()));
        fs::create_directories("game/save/custombattles");
        std::ifstream in(w.from, std::ios::binary);
        ASSERT_TRUE(in) << w.from;
        std::stringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        if (w.world)
        {
            const std::size_t at = s.find("Crossroads.wld");
            ASSERT_NE(at, std::string::npos);
            s.replace(at, std::string("Crossroads.wld").size(), w.world);
        }
        if (w.clear)
        {
            const std::size_t at = s.find("WEATHER = ");
            ASSERT_NE(at, std::string::npos);
            s[at + std::string("WEATHER = ").size()] = '0';
        }
        std::ofstream(fs::path("game/save/custombattles") / (std::string(w.name) + ".scn"), std::ios::binary)
            << s;
        stack_ = InterfaceControllerClass::Current();
        name_ = w.name;
        Begin();
        width_ = TerrainGridBounds.worldWidth;
        depth_ = TerrainGridBounds.worldDepth;
        ASSERT_GT(width_, 0.0f);
    }

    // The battle set up anew and its screen shown: a school is decided within a minute
    // or two, and its debriefing would take the camera's controls away.
    void Begin()
    {
        if (stack_) stack_->PopAllScreens();
        battle_->UseCoverCache(false);
        ASSERT_TRUE(battle_->Start(name_, true, 7u, true)) << name_;
        stack_ = InterfaceControllerClass::Current();
        ASSERT_NE(stack_, nullptr);
        while (stack_->TopScreen()) stack_->PopScreen();
        stack_->PushScreen(&TheInGameScreen(), 0);
        InputDevices().OnFocus(true);
        InputDevices().OnMouseMotion(512, 384, 0, 0, 0);
        for (int i = 0; i < 400 && (CurrentScreenId != 12 || TheInGameScreen().IsFading()); ++i)
            ASSERT_TRUE(MainLoopPass(hooks_));
        ASSERT_EQ(CurrentScreenId, 12);
        // The battle's first view is placed at its first ticks.
        for (int i = 0; i < 10; ++i) OneTick();
    }

    // Begins again once the battle is decided.
    void Fresh()
    {
        if (!Running()) Begin();
    }

    static bool Running() { return CurrentScreenId == 12 && current_scenario && !current_scenario->decided; }

    void OneTick()
    {
        const std::int32_t before = LoopTickCount();
        for (int i = 0; i < 500 && LoopTickCount() == before; ++i)
        {
            clock_ += 5;
            ASSERT_TRUE(MainLoopPass(hooks_));
        }
        ASSERT_GT(LoopTickCount(), before);
    }

    static std::vector<float> Position()
    {
        float p[3];
        BattleCamera.GetPosition(p);
        return {p[0], p[1], p[2]};
    }

    // What the ray through pixel (x, y) of the camera as drawn meets, marched in
    // steps of 2 until it meets the land (on the field) or the flat ground around
    // it (beyond).
    enum class Meets
    {
        Sky,
        Field,
        Beyond
    };
    Meets RayMeets(const HeightField* field, int x, int y) const
    {
        kit::V3 s, e;
        if (!BattleCameraRay(x, y, s, e)) return Meets::Beyond;
        const float dx = e.x - s.x, dy = e.y - s.y, dz = e.z - s.z;
        const int steps = static_cast<int>(std::sqrt(dx * dx + dy * dy + dz * dz) / 2.0f) + 1;
        bool wasOn = false;
        for (int i = 0; i <= steps; ++i)
        {
            const float f = static_cast<float>(i) / static_cast<float>(steps);
            const float px = s.x + dx * f, py = s.y + dy * f, pz = s.z + dz * f;
            const bool on = px >= 0.0f && px <= width_ && pz >= 0.0f && pz <= depth_;
            float ground = 0.0f;
            if (on && field) field->GetHeight(px, pz, ground);
            if (py > ground)
            {
                wasOn = on;
                continue;
            }
            // A ray that comes onto the field below its edge passes under the land, which
            // has no side there: it shows the ground beyond.
            return on && (wasOn || i == 0) ? Meets::Field : Meets::Beyond;
        }
        return Meets::Sky;
    }

    static float GroundAt(float x, float z)
    {
        const HeightField* field = Field();
        float ground = 0.0f;
        if (field) field->GetHeight(x, z, ground);
        return ground;
    }

    static const HeightField* Field()
    {
        EnvironmentObjects objects;
        GetEnvironmentObjects(objects);
        return objects.land ? objects.land->heightField.get() : nullptr;
    }

    // The share of the picture above the HUD that shows the ground beyond the
    // field, through every 8th pixel's ray. The sky counts as neither.
    float ShareBeyondField() const
    {
        const HeightField* field = Field();
        int beyond = 0, all = 0;
        for (int y = 4; y < 553; y += 8)
            for (int x = 4; x < 1024; x += 8)
            {
                ++all;
                if (RayMeets(field, x, y) == Meets::Beyond) ++beyond;
            }
        return static_cast<float>(beyond) / static_cast<float>(all);
    }

    static gfx::Image Drawn()
    {
        drawNext = true;
        DrawWhenAsked();
        gfx::Image img;
        EXPECT_TRUE(kit::GetDevice()->ReadBack(img));
        return img;
    }

    // The picture as drawn: the share of every 8th pixel above the HUD where the
    // world-edge skirt shows (the frame differs from one drawn without it) though
    // the pixel's ray meets the field, and the share where the skirt shows at all.
    std::pair<float, float> SkirtDrawn() const
    {
        Renderable* skirt = nullptr;
        for (Renderable* r = FirstRenderable(); r; r = r->next)
            if (std::string_view(r->GetName()) == "Skirt") skirt = r;
        if (!skirt) return {1.0f, 1.0f};
        const gfx::Image with = Drawn();
        skirt->visible = 0;
        const gfx::Image without = Drawn();
        skirt->visible = 1;
        if (with.width != 1024 || without.width != 1024 || with.height < 553 || without.height < 553)
            return {1.0f, 1.0f};
        const HeightField* field = Field();
        int overField = 0, shown = 0, all = 0;
        for (int y = 4; y < 553; y += 8)
            for (int x = 4; x < 1024; x += 8)
            {
                ++all;
                const std::uint8_t *a = with.Pixel(x, y), *b = without.Pixel(x, y);
                if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) <= 3) continue;
                ++shown;
                if (RayMeets(field, x, y) == Meets::Field) ++overField;
            }
        return {static_cast<float>(overField) / static_cast<float>(all),
                static_cast<float>(shown) / static_cast<float>(all)};
    }

    void Picture(const std::string& name)
    {
        const char* out = std::getenv("HB_CAMERA_PICTURES");
        if (!out) return;
        drawNext = true;
        Render(BattleCamera.GetRwCamera());
        gfx::Image img;
        if (kit::GetDevice()->ReadBack(img)) kit::WritePng(fs::path(out) / (name + ".png"), img);
    }

    hbtest::TempWorkDir dir_;
    std::vector<std::string> boxes_;
    hbtest::EnvironmentGuard settings_{"HALBRINTH_SETTINGS", (dir_.Path() / "install.ini").string()};
    hbtest::MessageBoxSinkGuard box_{[this](std::string_view c, std::string_view t)
                                     { boxes_.push_back(std::string(c) + "|" + std::string(t)); }};
    hbtest::DebugSinkGuard debug_{[](std::string_view) {}};
    std::uint32_t clock_ = 1000;
    hbtest::MillisecondSourceGuard time_{[this] { return clock_; }};
    std::unique_ptr<demodata::HeadlessBattle> battle_;
    InterfaceControllerClass* stack_ = nullptr;
    MainLoopHooks hooks_;
    bool started_ = false;
    float width_ = 0.0f, depth_ = 0.0f;
    std::string name_;
};

// The keys' step in one tick at normal speed; no tick moves the camera more than twice that.
constexpr float kStep = 42.0f * 0.067f;

// From the battle's first view, and from a jump-map click near an edge with the camera
// looking out of the field (from its height or from a man's eye), each camera key and
// the mouse at each screen edge held for ten seconds: no tick moves the camera more than
// twice the keys' step, and at the end what lies beyond the field fills no more than a
// strip of the picture above the HUD (less for the keys that back the camera up to an
// edge, where the ground nearest the camera, just above the HUD, would show it). From the
// first view, moving and climbing keep it so throughout. The picture as drawn agrees: the
// ground beyond shows nowhere the field lies, and hardly more than the rays find.
TEST_P(BattleScreenCamera, EachKeyAndMouseEdgeHeldTenSecondsKeepsThePictureOverTheField)
{
    const WorldCase& w = GetParam();
    StartOn(w);
    ASSERT_FALSE(HasFatalFailure());
    input::Devices& devices = InputDevices();
    const std::vector<float> first = Position();
    float firstAngles[3];
    BattleCamera.GetAngles(firstAngles);
    constexpr float kPi = 3.14159265f;
    struct Start
    {
        const char* what;
        int px, py;  // the jump map's pixel clicked (0: none)
        float yaw;
        bool low;  // from the height of a view that followed a man, 3 above the ground
    } starts[] = {{"the first view", 0, 0, 0.0f, false},
                  {"a jump east", 1013, 95, kPi / 2, false},
                  {"a jump south", 929, 179, kPi, false},
                  {"a low jump east", 990, 95, kPi / 2 - 0.009f, true}};
    for (const Start& st : starts)
        for (int i = 0, tries = 0; i < static_cast<int>(std::size(kHeld)); ++i)
        {
            const Held& h = kHeld[i];
            Fresh();
            ASSERT_FALSE(HasFatalFailure());
            const std::string what = std::string(w.name) + ", " + st.what + ", " + h.what;
            BattleCamera.SetAngles(firstAngles[0], firstAngles[1], 0);
            BattleCamera.SetPosition(first[0], st.low ? GroundAt(first[0], first[2]) + 3.0f : first[1],
                                     first[2]);
            BattleCamera.SetFollowing(false);
            devices.OnMouseMotion(512, 384, 0, 0, 0);
            OneTick();
            if (st.px)
            {
                BattleCamera.SetAngles(st.yaw, firstAngles[1], 0);
                const float tx = static_cast<float>(st.px - 839) * width_ / 180.0f,
                            tz = static_cast<float>(st.py - 5) * depth_ / 180.0f;
                // The screen's first click after it opens can go to its gadgets' hover.
                for (int attempt = 0; attempt < 3; ++attempt)
                {
                    devices.OnMouseMotion(st.px, st.py, 0, 0, 0);
                    OneTick();
                    devices.OnMouseButton(0, true, 0);
                    OneTick();
                    devices.OnMouseButton(0, false, 0);
                    OneTick();
                    const std::vector<float> q = Position();
                    if (std::hypot(q[0] - tx, q[2] - tz) < 3.0f) break;
                }
                OneTick();
                const std::vector<float> q = Position();
                ASSERT_LT(std::hypot(q[0] - tx, q[2] - tz), 3.0f) << what << ": the jump";
                // The start's own check: where the jump looks depends on the ticks it
                // took, which a sanitizer's slower passes change; the holds below hold
                // whatever it shows.
                if (!st.low && !HB_ADDRESS_SANITIZER && !HB_THREAD_SANITIZER)
                {
                    ASSERT_GT(ShareBeyondField(), 0.5f) << what << ": the jump looks out of the field";
                }
            }
            std::vector<float> p = Position();
            devices.OnMouseMotion(h.mx, h.my, 0, 0, 0);
            if (h.key) devices.OnKey(h.key, true, 0);
            hbtest::OnExit release(
                [&devices, &h]
                {
                    if (h.key) devices.OnKey(h.key, false, 0);
                    devices.OnMouseMotion(512, 384, 0, 0, 0);
                });
            float most = 0.0f, mostShare = 0.0f;
            for (int t = 0; t < 150; ++t)
            {
                OneTick();
                ASSERT_FALSE(HasFatalFailure());
                const std::vector<float> now = Position();
                most = std::max(most, std::hypot(now[0] - p[0], now[2] - p[2]));
                p = now;
                if (!st.px && !h.turns && t % 10 == 9) mostShare = std::max(mostShare, ShareBeyondField());
            }
            if (!Running() && ++tries < 3)
            {
                // The battle was decided during the hold: again on a new one.
                --i;
                continue;
            }
            tries = 0;
            const float share = ShareBeyondField();
            const std::pair<float, float> skirt = SkirtDrawn();
            Picture(what);
            EXPECT_LE(most, 2.0f * kStep + 0.01f) << what << ": the largest move in a tick";
            EXPECT_LE(share, h.backs ? 0.2f : 0.35f) << what << ": the share beyond the field after 10 s";
            EXPECT_LE(mostShare, 0.35f) << what << ": the share beyond the field while held";
            // What is drawn agrees: the ground beyond shows only where the rays leave the field.
            EXPECT_LE(skirt.first, 0.02f)
                << what << ": the share of the field drawn over by the ground beyond";
            EXPECT_LE(skirt.second, share + 0.05f)
                << what << ": the share of the picture drawn as the ground beyond";
        }
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

// Seeded walks over every camera key (with Shift and Ctrl), the mouse edges and the
// jump map: no tick moves the camera more than twice the keys' step at that tick's speed.
TEST_P(BattleScreenCamera, ASeededWalkOverEveryKeyMovesTheCameraAtMostTwiceTheKeysStep)
{
    const WorldCase& w = GetParam();
    StartOn(w);
    ASSERT_FALSE(HasFatalFailure());
    input::Devices& devices = InputDevices();
    BattleCamera.SetFollowing(false);
    const int keys[] = {26, 22, 20, 8, 4, 7, 21, 9};
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n)
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    std::vector<int> down;
    auto releaseAll = [&]
    {
        for (int k : down) devices.OnKey(k, false, 0);
        down.clear();
        devices.OnKey(225, false, 0);
        devices.OnKey(224, false, 0);
        devices.OnMouseMotion(512, 384, 0, 0, 0);
    };
    hbtest::OnExit release(releaseAll);
    float most = 0.0f;
    for (int segment = 0; segment < 40; ++segment)
    {
        Fresh();
        ASSERT_FALSE(HasFatalFailure());
        // The keys let go in a tick of their own: a key let go and another pressed
        // between two ticks would both count for the next.
        releaseAll();
        OneTick();
        const std::uint32_t kind = next(10);
        if (kind == 0)
        {
            // A jump somewhere on the map, taken in a tick of its own.
            devices.OnMouseMotion(840 + static_cast<int>(next(179)), 6 + static_cast<int>(next(179)), 0, 0,
                                  0);
            OneTick();
            devices.OnMouseButton(0, true, 0);
            OneTick();
            devices.OnMouseButton(0, false, 0);
            OneTick();
            devices.OnMouseMotion(512, 384, 0, 0, 0);
            OneTick();
            continue;
        }
        const bool shift = next(4) == 0, ctrl = !shift && next(4) == 0;
        if (shift) devices.OnKey(225, true, 0);
        if (ctrl) devices.OnKey(224, true, 0);
        for (std::uint32_t n = 1 + next(3); n > 0; --n)
        {
            // Ctrl+Q ends the program; End strafes left as Q does.
            int k = keys[next(8)];
            if (ctrl && k == 20) k = 77;
            devices.OnKey(k, true, 0);
            down.push_back(k);
        }
        if (next(3) == 0)
        {
            const int edge = static_cast<int>(next(4));
            devices.OnMouseMotion(edge == 0   ? 1023
                                  : edge == 1 ? 0
                                              : 512,
                                  edge == 2   ? 0
                                  : edge == 3 ? 767
                                              : 384,
                                  0, 0, 0);
        }
        const float step = (shift ? 126.0f : ctrl ? 10.5f : 42.0f) * 0.067f;
        std::vector<float> p = Position();
        for (int t = 5 + static_cast<int>(next(40)); t > 0; --t)
        {
            OneTick();
            ASSERT_FALSE(HasFatalFailure());
            const std::vector<float> now = Position();
            const float moved = std::hypot(now[0] - p[0], now[2] - p[2]);
            most = std::max(most, moved / step);
            EXPECT_LE(moved, 2.0f * step + 0.01f)
                << w.name << ", segment " << segment << " at " << now[0] << "," << now[2];
            p = now;
        }
    }
    EXPECT_GT(most, 0.5f) << "the keys moved the camera";
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

INSTANTIATE_TEST_SUITE_P(EveryWorld, BattleScreenCamera, ::testing::ValuesIn(kWorlds),
                         [](const ::testing::TestParamInfo<WorldCase>& info)
                         {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

}  // namespace
