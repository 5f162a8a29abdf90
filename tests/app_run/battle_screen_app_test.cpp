// The battle screen on the program's own start-up and main loop: the turn
// engine's fade-in event must reach it through the program's screen sink, and
// a click on a soldier's model must find the soldier through the program's
// picking.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Net/chat.h"
#include "Net/net_manager.h"
#include "Net/net_screens.h"
#include "Net/orders.h"
#include "app/app_main.h"
#include "app/main_loop.h"
#include "battle_ui/battle_flow_sink.h"
#include "battle_ui/battle_pick.h"
#include "battle_ui/in_game_screen.h"
#include "battle_ui/order_controller.h"
#include "battle_ui/task_force_screen.h"
#include "demodata/demo_data_bases.h"
#include "demodata/headless_battle.h"
#include "demodata/interface_art.h"
#include "env/world/clump_wrapper.h"
#include "platform/input/devices.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/terrain_grid.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "ui/interface_controller.h"
#include "ui/screen_id.h"
#include "ui/screen_input.h"
#include "ui/screens/lobby_screens.h"
#include "ui/texture.h"
#include "util/options.h"
#include "view/battle_view.h"
#include "view/camera.h"
#include "view/render_list.h"
#include "view/soldier_markers.h"

namespace
{

// The orders the turn engine holds: queued for a phase, or already in the replay list.
template <class T>
std::vector<T*> Sent()
{
    std::vector<T*> out;
    const HB_Net::NetManager* engine = HB_Net::GetNetManager();
    if (!engine) return out;
    for (const HB_Net::EventQueue& queue : engine->eventQueues)
        for (int i = 0; i < queue.GetCount(); ++i)
            if (auto* o = dynamic_cast<T*>(queue.At(i))) out.push_back(o);
    for (int i = 0; i < engine->replay.GetCount(); ++i)
        if (auto* o = dynamic_cast<T*>(engine->replay.GetAt(i))) out.push_back(o);
    return out;
}

class AppBattleScreen : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(WriteDemoDataBases(dir_.Path())); }

    // The program started, then the demo battle set up and the battle screen pushed on
    // the program's stack; passes run until its fade-in ends (or a limit).
    void StartBattleScreen()
    {
        AppOptions options;
        options.visible = false;
        ASSERT_TRUE(AppInit({"halbrinth"}, options));
        started_ = true;
        battle_ = std::make_unique<demodata::HeadlessBattle>(dir_.Path() / "battle", 7u);
        ASSERT_TRUE(battle_->ok());
        ASSERT_TRUE(demodata::WriteDemoInterface(std::filesystem::current_path()));
        stack_ = InterfaceControllerClass::Current();
        ASSERT_NE(stack_, nullptr);
        while (stack_->TopScreen()) stack_->PopScreen();
        stack_->PushScreen(&TheInGameScreen(), 0);
        for (int i = 0; i < 200 && (CurrentScreenId != 12 || TheInGameScreen().IsFading()); ++i)
            ASSERT_TRUE(MainLoopPass(hooks_));
    }

    // Passes until the main loop has run one more tick (a pass may only take a window event).
    void OneTick()
    {
        const std::int32_t before = LoopTickCount();
        for (int i = 0; i < 500 && LoopTickCount() == before; ++i) ASSERT_TRUE(MainLoopPass(hooks_));
        ASSERT_GT(LoopTickCount(), before);
    }

    // The camera looks at the man's model through the frame's centre (the camera's frame
    // follows its pose at its next update, so aim twice).
    static void AimAt(const soldier& man)
    {
        kit::V3 centre;
        man.current_wrapper()->GetPosition(centre);
        centre.y += 0.9f;
        BattleCamera.Update(0.0f);
        for (int pass = 0; pass < 2; ++pass)
        {
            kit::V3 s, e;
            ASSERT_TRUE(BattleCameraRay(512, 384, s, e));
            const kit::V3 d{e.x - s.x, e.y - s.y, e.z - s.z};
            const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            ASSERT_GT(len, 0.0f);
            BattleCamera.SetPosition(centre.x - d.x / len * 15.0f, centre.y - d.y / len * 15.0f,
                                     centre.z - d.z / len * 15.0f);
            BattleCamera.Update(0.0f);
        }
    }

    // A left click at the frame's centre, pressed in one tick and released in the next.
    void ClickCentre()
    {
        InputDevices().OnMouseButton(0, true, 0);
        OneTick();
        InputDevices().OnMouseButton(0, false, 0);
        OneTick();
    }

    void TearDown() override
    {
        if (stack_) stack_->PopAllScreens();
        battle_.reset();
        if (started_) AppShutdown();
    }

    hbtest::TempWorkDir dir_;
    std::vector<std::string> boxes_;
    hbtest::EnvironmentGuard settings_{"HALBRINTH_SETTINGS", (dir_.Path() / "install.ini").string()};
    hbtest::MessageBoxSinkGuard box_{[this](std::string_view c, std::string_view t)
                                     { boxes_.push_back(std::string(c) + "|" + std::string(t)); }};
    hbtest::DebugSinkGuard debug_{[](std::string_view) {}};
    std::unique_ptr<demodata::HeadlessBattle> battle_;
    InterfaceControllerClass* stack_ = nullptr;
    MainLoopHooks hooks_ = DefaultMainLoopHooks();
    bool started_ = false;
};

// The program has one screen sink: the lobby's call and the task-force screen's
// barrier both reach their screens through it.
TEST_F(AppBattleScreen, TheProgramsSinkServesTheLobbiesAndTheBattleScreens)
{
    AppOptions options;
    options.visible = false;
    ASSERT_TRUE(AppInit({"halbrinth"}, options));
    started_ = true;
    TheMPJoinScreen().hostProceeded = false;
    TheTaskForceScreen().taskForcesReady = false;
    HB_Net::Screens().SetHostProceeded();
    HB_Net::Screens().SetTaskForcesReady();
    EXPECT_TRUE(TheMPJoinScreen().hostProceeded);
    EXPECT_TRUE(TheTaskForceScreen().taskForcesReady);
    TheMPJoinScreen().hostProceeded = false;
    TheTaskForceScreen().taskForcesReady = false;
}

TEST_F(AppBattleScreen, TheHostsFadeEventBringsTheBattleScreenOutOfBlack)
{
    StartBattleScreen();
    ASSERT_EQ(CurrentScreenId, 12);
    EXPECT_TRUE(TheBattleFlowScreenSink().IsBattleScreenLoaded());
    // Without the program's sink passing the event on, the screen stays black and deaf.
    EXPECT_FALSE(TheInGameScreen().IsFading());
    // The jump map shows the loaded world's picture.
    ASSERT_NE(TheInGameScreen().GetGadget(6), nullptr);
    const HB_Util::Bitmap* jump = TheInGameScreen().GetGadget(6)->GetStateImage(0);
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(InGameScreen::JumpMapFile(CurrentWorldName), "JumpMaps\\Crossroads_jump.bmp");
    stack_->PopAllScreens();
    EXPECT_FALSE(TheBattleFlowScreenSink().IsBattleScreenLoaded()) << "an unloaded screen is not the battle";
}

TEST_F(AppBattleScreen, ClicksOnModelsSelectAnOwnManAndAimHisFireAtAnEnemy)
{
    StartBattleScreen();
    ASSERT_EQ(CurrentScreenId, 12);
    ASSERT_FALSE(TheInGameScreen().IsFading());
    const std::int32_t side = SAI::current_player_manager->GetLocalPlayerSide();
    soldier* target = nullptr;
    for (soldier* man : soldier_slots)
        if (man && man->side == side && man->current_wrapper() && man != TheInGameScreen().selectedSoldier)
        {
            target = man;
            break;
        }
    ASSERT_NE(target, nullptr) << "the demo battle's own men have models";
    kit::V3 centre;
    target->current_wrapper()->GetPosition(centre);
    centre.y += 0.9f;

    // Straight down through the model: the program's picking names its soldier.
    std::vector<OrderPickHit> hits;
    BattleHits({centre.x, centre.y + 50.0f, centre.z}, {centre.x, centre.y - 50.0f, centre.z}, 8, hits);
    ASSERT_FALSE(hits.empty());
    bool named = false;
    for (const OrderPickHit& h : hits) named = named || h.unit == target;
    EXPECT_TRUE(named);

    // The cursor rests at the frame's centre: at an edge it would scroll the camera away.
    input::Devices& devices = InputDevices();
    devices.OnFocus(true);
    devices.OnMouseMotion(512, 384, 0, 0, 0);
    OneTick();
    AimAt(*target);
    ClickCentre();
    EXPECT_EQ(TheInGameScreen().selectedSoldier, target);

    // A fire click on an enemy's model orders the man's group to attack the enemy's group.
    soldier* enemy = nullptr;
    for (soldier* man : soldier_slots)
        if (man && man->side != side && man->current_wrapper())
        {
            enemy = man;
            break;
        }
    ASSERT_NE(enemy, nullptr);
    OrderControllerClass* orders = BattleOrderController();
    ASSERT_NE(orders, nullptr);
    // An order's player index names the side its checks use.
    ASSERT_TRUE(orders->Links().playerSide);
    for (int player : {0, 1})
        EXPECT_EQ(orders->Links().playerSide(player), SAI::current_player_manager->GetPlayerSide(player));
    ASSERT_NE(SAI::current_player_manager->GetPlayerSide(0), SAI::current_player_manager->GetPlayerSide(1));
    ASSERT_TRUE(orders->StartMode(ORDER_MODE_FIRE, target));
    AimAt(*enemy);
    ClickCentre();
    const std::vector<HB_Net::OrderAttackGroup*> attacks = Sent<HB_Net::OrderAttackGroup>();
    ASSERT_FALSE(attacks.empty());
    EXPECT_EQ(attacks.front()->group, target->group_slot);
    EXPECT_EQ(attacks.front()->target, enemy->group_slot);
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

// The program's unit markers read the running battle: units stand on markers.
TEST_F(AppBattleScreen, TheProgramsUnitMarkersShowTheBattlesUnits)
{
    StartBattleScreen();
    OneTick();
    SoldierDataGraphicsController* markers = nullptr;
    for (Renderable* r = FirstRenderable(); r && !markers; r = r->next)
        if (std::string(r->GetName()) == "SoldierMarkers")
            markers = dynamic_cast<SoldierDataGraphicsController*>(r);
    ASSERT_NE(markers, nullptr);
    std::vector<SoldierDataGraphicsController::Drawn> drawn;
    markers->PlanFromSource(drawn);
    EXPECT_FALSE(drawn.empty());
}

// The end of a battle drops the managed textures through the view's links,
// once, when the view plays the battle's records after its objects are gone.
TEST_F(AppBattleScreen, TheEndOfABattleEvictsTheManagedTextures)
{
    AppOptions options;
    options.visible = false;
    ASSERT_TRUE(AppInit({"halbrinth"}, options));
    started_ = true;
    battle_ = std::make_unique<demodata::HeadlessBattle>(dir_.Path() / "battle", 7u);
    ASSERT_TRUE(battle_->ok());
    ASSERT_TRUE(BattleActive);
    const std::uint32_t before = HB_Util::Texture::EvictionCount();
    battle_.reset();
    EXPECT_FALSE(BattleActive);
    EXPECT_EQ(current_scenario, nullptr);
    EXPECT_EQ(HB_Util::Texture::EvictionCount(), before) << "the battle only tells the view";
    PlayBattlePresentation();
    EXPECT_EQ(HB_Util::Texture::EvictionCount(), before + 1);
    PlayBattlePresentation();
    EXPECT_EQ(HB_Util::Texture::EvictionCount(), before + 1);
}

// While the chat line is open, W types a letter and leaves the camera where it is.
TEST_F(AppBattleScreen, CameraKeysRestWhileTheChatLineIsOpen)
{
    StartBattleScreen();
    // The cursor rests at the frame's centre: at an edge it would scroll the camera away.
    input::Devices& devices = InputDevices();
    devices.OnFocus(true);
    devices.OnMouseMotion(512, 384, 0, 0, 0);
    OneTick();
    float start[3];
    BattleCamera.GetPosition(start);
    BattleCamera.SetPosition(start[0], start[1], start[2]);
    BattleCamera.SetFollowing(false);
    TheInGameScreen().chatOpen = true;
    devices.OnKey(26, true, 0);  // W
    hbtest::OnExit release(
        [&devices]
        {
            devices.OnKey(26, false, 0);
            TheInGameScreen().chatOpen = false;
        });
    OneTick();
    OneTick();
    float p[3];
    BattleCamera.GetPosition(p);
    EXPECT_FLOAT_EQ(p[0], start[0]);
    EXPECT_FLOAT_EQ(p[2], start[2]);
    TheInGameScreen().chatOpen = false;
    OneTick();
    OneTick();
    BattleCamera.GetPosition(p);
    EXPECT_GT(std::fabs(p[0] - start[0]) + std::fabs(p[2] - start[2]), 0.5f);
}

// Keys typed faster than the pictures come: however many of them a pass
// brings, each reaches the chat line in the order typed, and Enter opens or
// sends the line where it was typed. Letters of the line that are also
// battle keys (hot keys, P) do nothing else. A table of how many key events
// reach each poll, up to all of them at once (one slow picture), with the
// game running or paused.
TEST_F(AppBattleScreen, EveryKeyTypedReachesTheChatLineWhateverThePictureRate)
{
    StartBattleScreen();
    input::Devices& devices = InputDevices();
    devices.OnFocus(true);
    devices.OnMouseMotion(512, 384, 0, 0, 0);
    OneTick();
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    ASSERT_NE(engine, nullptr);
    OrderControllerClass* orders = BattleOrderController();
    ASSERT_NE(orders, nullptr);

    // SDL scan codes of what is typed: letters, digits, space, Enter; '%' is Shift and 5.
    constexpr int kShift = 225, kReturn = 40;
    std::vector<std::pair<int, bool>> events;
    auto tap = [&events](int code)
    {
        events.emplace_back(code, true);
        events.emplace_back(code, false);
    };
    auto type = [&](const std::string& text)
    {
        for (char c : text)
        {
            if (c >= 'a' && c <= 'z')
                tap(4 + (c - 'a'));
            else if (c == ' ')
                tap(44);
            else if (c == '\n')
                tap(kReturn);
            else if (c == '%')
            {
                events.emplace_back(kShift, true);
                tap(34);
                events.emplace_back(kShift, false);
            }
        }
    };
    // Two lines, each opened and sent with Enter, the second with P and hot-key letters in it.
    type("\nbattle chat %n\n\npz bcv\n");
    ASSERT_GT(events.size(), static_cast<std::size_t>(input::kEventBufferSize));

    // The chat lines the turn engine holds, oldest first: run, in the frame, queued.
    auto lines = [engine]
    {
        std::vector<std::string> out;
        for (int i = 0; i < HB_Net::Chat::GetHistoryCount(); ++i)
            if (const HB_Net::Chat* line = HB_Net::Chat::GetHistoryEntry(i))
                out.emplace_back(line->GetText());
        if (engine->hostFrame)
            for (int i = 0; i < engine->hostFrame->GetCount(); ++i)
                if (auto* c = dynamic_cast<const HB_Net::Chat*>(engine->hostFrame->At(i)))
                    out.emplace_back(c->GetText());
        const HB_Net::EventQueue& queue = engine->eventQueues[HB_Net::kPhaseEveryFrame];
        for (int i = 0; i < queue.GetCount(); ++i)
            if (auto* c = dynamic_cast<const HB_Net::Chat*>(queue.At(i))) out.emplace_back(c->GetText());
        return out;
    };

    struct Row
    {
        std::size_t perPoll;
        bool paused;
    };
    for (const Row& row : {Row{5, false}, Row{events.size(), false}, Row{13, true}, Row{events.size(), true}})
    {
        SCOPED_TRACE("key events a poll: " + std::to_string(row.perPoll) + (row.paused ? ", paused" : ""));
        HB_Net::Chat::ClearHistory();
        for (HB_Net::EventQueue& queue : engine->eventQueues) queue.Clear();
        if (engine->hostFrame) engine->hostFrame->Clear();
        engine->paused = row.paused;
        hbtest::OnExit unpause([engine] { engine->paused = false; });
        ASSERT_FALSE(TheInGameScreen().chatOpen);
        for (std::size_t i = 0; i < events.size(); i += row.perPoll)
        {
            for (std::size_t k = i; k < std::min(events.size(), i + row.perPoll); ++k)
                devices.OnKey(events[k].first, events[k].second, 0);
            OneTick();
            EXPECT_EQ(engine->paused, row.paused) << "P was a letter of the line";
            EXPECT_FALSE(orders->IsActive()) << "a letter of the line started an order";
        }
        EXPECT_FALSE(TheInGameScreen().chatOpen);
        EXPECT_EQ(lines(), (std::vector<std::string>{"battle chat %n", "pz bcv"}));
        EXPECT_FALSE(TheInGameScreen().surrenderRequested);
    }
}

// W pressed and released between two ticks is not held at the poll, yet
// moves the camera one tick's way, and only once.
TEST_F(AppBattleScreen, AKeyTappedBetweenTwoTicksMovesTheCameraOnce)
{
    StartBattleScreen();
    input::Devices& devices = InputDevices();
    devices.OnFocus(true);
    devices.OnMouseMotion(512, 384, 0, 0, 0);  // not at an edge
    OneTick();
    BattleCamera.SetFollowing(false);
    OneTick();
    auto position = []
    {
        float p[3];
        BattleCamera.GetPosition(p);
        return std::vector<float>{p[0], p[1], p[2]};
    };
    const std::vector<float> start = position();
    devices.OnKey(26, true, 0);  // W
    devices.OnKey(26, false, 0);
    // The camera's frame takes its new pose at its next update.
    OneTick();
    OneTick();
    const std::vector<float> moved = position();
    // 42 units a second for one tick of 67 ms.
    EXPECT_NEAR(std::hypot(moved[0] - start[0], moved[2] - start[2]), 42.0f * 0.067f, 0.5f);
    OneTick();
    OneTick();
    EXPECT_EQ(position(), moved);
}

// A second click on the selected man's slot has the camera follow him: the soldier tick
// brings it behind him. The HUD's state light shows his group's state.
TEST_F(AppBattleScreen, ASecondClickOnTheSelectedManHasTheCameraFollowHimAndTheStateLightShowsHisGroup)
{
    StartBattleScreen();
    ASSERT_EQ(CurrentScreenId, 12);
    ASSERT_NE(current_options.Get(), nullptr);
    struct restore
    {
        bool onSelect = current_options->orders_menu_on_select;
        ~restore()
        {
            if (current_options) current_options->orders_menu_on_select = onSelect;
            BattleCamera.ClearFollowTarget();
        }
    } guard;
    current_options->orders_menu_on_select = false;  // a second click would open the orders menu
    InGameScreen& screen = TheInGameScreen();
    const std::int32_t side = SAI::current_player_manager->GetLocalPlayerSide();
    soldier* man = nullptr;
    for (soldier* s : soldier_slots)
        if (s && s->side == side && s->is_man() && s->is_fit() && s->crew_role == 0) man = man ? man : s;
    ASSERT_NE(man, nullptr);
    screen.SelectSoldier(man->slot);
    int slot = -1;
    for (int i = 0; i < static_cast<int>(screen.slotSoldier.size()); ++i)
        if (screen.slotSoldier[static_cast<std::size_t>(i)] == man->slot) slot = i;
    ASSERT_GE(slot, 0) << "the man's group is shown";
    input::Devices& devices = InputDevices();
    devices.OnFocus(true);
    devices.OnMouseMotion(512, 384, 0, 0, 0);  // at an edge the cursor would scroll the camera away
    OneTick();
    BattleCamera.SetPosition(man->position.x + 60.0f, man->position.y + 40.0f, man->position.z + 60.0f);
    screen.OnSoldierSlotClicked(slot);
    if (screen.selectedSlot == slot && BattleCamera.FollowedSoldier() != man->slot)
        screen.OnSoldierSlotClicked(slot);
    EXPECT_EQ(BattleCamera.FollowedSoldier(), man->slot);
    EXPECT_EQ(BattleCamera.FollowedGroup(), man->group_slot);
    // Each tick starts a 0.3 s move to the eye point: the camera closes in on it.
    for (int t = 0; t < 30; ++t) OneTick();
    float at[3];
    BattleCamera.GetPosition(at);
    // Behind him along his heading (the camera's height rules may lift it).
    const kit::V3 eye = FollowEye({man->position.x, man->position.y, man->position.z}, std::sin(man->heading),
                                  -std::cos(man->heading), man->kind);
    EXPECT_LT(std::hypot(at[0] - eye.x, at[2] - eye.z), 1.0f);

    // His group in state 2 shows light 4; the link missing would read state 0 (light 1).
    full_group* g = get_group(man->group_slot);
    ASSERT_NE(g, nullptr);
    int row = -1;
    for (int p = 0; p < static_cast<int>(screen.rowGroup.size()); ++p)
        if (screen.rowGroup[static_cast<std::size_t>(p)] == g->slot) row = p;
    ASSERT_GE(row, 0);
    ASSERT_GT(g->strength, 0);
    const std::int32_t kept = g->orders.morale.state;
    g->orders.morale.state = 2;
    screen.RefreshHud();
    ASSERT_NE(screen.rowStateLight[static_cast<std::size_t>(row)].Get(), nullptr);
    EXPECT_EQ(screen.rowStateLight[static_cast<std::size_t>(row)]->state, 4);
    g->orders.morale.state = kept;
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

// A click on the jump map takes the camera there, even while it follows a man: the
// follow ends, as a camera key ends it, instead of pulling the camera back behind him.
TEST_F(AppBattleScreen, AJumpMapClickTakesAFollowingCameraThereAndKeepsItThere)
{
    StartBattleScreen();
    ASSERT_EQ(CurrentScreenId, 12);
    struct restore
    {
        ~restore() { BattleCamera.ClearFollowTarget(); }
    } guard;
    const std::int32_t side = SAI::current_player_manager->GetLocalPlayerSide();
    soldier* man = nullptr;
    for (soldier* s : soldier_slots)
        if (s && s->side == side && s->is_man() && s->is_fit() && s->crew_role == 0) man = man ? man : s;
    ASSERT_NE(man, nullptr);
    input::Devices& devices = InputDevices();
    devices.OnFocus(true);
    devices.OnMouseMotion(512, 384, 0, 0, 0);
    OneTick();
    BattleCamera.SetFollowTarget(man->slot, man->group_slot);
    for (int t = 0; t < 20; ++t) OneTick();
    float at[3];
    BattleCamera.GetPosition(at);
    const kit::V3 eye = FollowEye({man->position.x, man->position.y, man->position.z}, std::sin(man->heading),
                                  -std::cos(man->heading), man->kind);
    ASSERT_LT(std::hypot(at[0] - eye.x, at[2] - eye.z), 2.5f) << "behind the man";

    // The map's pixel (x, y) stands for the world point ((x - 839) w / 180, (y - 5) d / 180).
    const terrain_grid* grid = battle_terrain_grid();
    ASSERT_NE(grid, nullptr);
    const float w = static_cast<float>(grid->width()) * 2.5f, d = static_cast<float>(grid->depth()) * 2.5f;
    // The map's pixel farthest from the man, a few pixels in from its edges.
    int px = 845, py = 11;
    for (int x : {845, 1013})
        for (int y : {11, 179})
        {
            auto dist = [&](int mx, int my) {
                return std::hypot((mx - 839) * w / 180.0f - man->position.x,
                                  (my - 5) * d / 180.0f - man->position.z);
            };
            if (dist(x, y) > dist(px, py)) px = x, py = y;
        }
    const float tx = (px - 839) * w / 180.0f, tz = (py - 5) * d / 180.0f;
    devices.OnMouseMotion(px, py, 0, 0, 0);
    OneTick();
    devices.OnMouseButton(0, true, 0);
    OneTick();
    devices.OnMouseButton(0, false, 0);
    for (int t = 0; t < 15; ++t) OneTick();
    BattleCamera.GetPosition(at);
    EXPECT_LT(std::hypot(at[0] - tx, at[2] - tz), 3.0f)
        << "the camera at " << at[0] << "," << at[2] << " not at the map's point " << tx << "," << tz;
    EXPECT_FALSE(BattleCamera.IsFollowing());
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

// Leaving a move mode takes the man out of the battle camera's focus and turns focus off;
// leaving any other mode leaves the camera's focus alone.
TEST_F(AppBattleScreen, LeavingAMoveModeReleasesTheCamerasFocusOnTheUnit)
{
    StartBattleScreen();
    ASSERT_EQ(CurrentScreenId, 12);
    const std::int32_t side = SAI::current_player_manager->GetLocalPlayerSide();
    soldier* man = nullptr;
    for (soldier* s : soldier_slots)
        if (!man && s && s->side == side && s->is_man() && s->current_wrapper()) man = s;
    ASSERT_NE(man, nullptr);
    ClumpWrapperClass* model = man->current_wrapper();
    struct restore
    {
        ClumpWrapperClass* model;
        ~restore()
        {
            BattleCamera.RemoveFocus(model);
            BattleCamera.SetFocusMode(false);
        }
    } guard{model};
    OrderControllerClass* orders = BattleOrderController();
    ASSERT_NE(orders, nullptr);
    const struct
    {
        std::int32_t mode;
        bool released;
    } cases[] = {{ORDER_MODE_ASSAULT, true},
                 {ORDER_MODE_MARCH, true},
                 {ORDER_MODE_CAUTION, true},
                 {ORDER_MODE_FIRE, false},
                 {ORDER_MODE_DEFEND, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        BattleCamera.RemoveFocus(model);
        ASSERT_EQ(BattleCamera.AddFocus(model), 1);
        BattleCamera.SetFocusMode(true);
        ASSERT_TRUE(BattleCamera.IsFocusActive());
        ASSERT_TRUE(orders->StartMode(c.mode, man));
        orders->Cancel();
        EXPECT_EQ(BattleCamera.IsFocusActive(), !c.released) << "focus mode";
        BattleCamera.SetFocusMode(true);
        EXPECT_EQ(BattleCamera.IsFocusActive(), !c.released) << "the model in the focus list";
    }
}
}  // namespace
