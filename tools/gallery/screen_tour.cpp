#include "gallery/screen_tour.h"

#include <cmath>
#include <functional>
#include <utility>

#include "Net/chat.h"
#include "Net/net_manager.h"
#include "app/app_main.h"
#include "app/main_loop.h"
#include "battle_ui/basic_training_screen.h"
#include "battle_ui/battle_popups.h"
#include "battle_ui/debriefing_screen.h"
#include "battle_ui/in_game_screen.h"
#include "battle_ui/orders_menu.h"
#include "battle_ui/soldier_detail_screen.h"
#include "battle_ui/task_force_screen.h"
#include "editor/briefing_text_screen.h"
#include "editor/editor_screen.h"
#include "platform/input/devices.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_world.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "ui/interface_controller.h"
#include "ui/popups/message_box.h"
#include "ui/popups/save_popup.h"
#include "ui/screen_id.h"
#include "ui/screens/game_screen.h"
#include "ui/screens/intro_screens.h"
#include "ui/screens/lobby_screens.h"
#include "ui/screens/main_menu.h"
#include "ui/screens/map_screen.h"
#include "ui/screens/multiplayer_screen.h"
#include "ui/screens/options_screen.h"
#include "util/options.h"
#include "view/camera.h"

namespace gallery
{
namespace
{
// The most passes a wait counted in engine turns takes: far more than any
// busy machine needs, so that only a loop that stopped running turns ends it.
constexpr std::int32_t kPassesAtMost = 6000;

// The real render, and what the tour asks of the next picture.
void (*realRender)() = nullptr;
std::function<void()> beforeNext, afterNext;
bool captured = false;

void RenderHook()
{
    if (beforeNext) beforeNext();
    if (realRender) realRender();
    if (afterNext) afterNext();
    if (beforeNext || afterNext) captured = true;
    beforeNext = nullptr;
    afterNext = nullptr;
}

class Tour
{
public:
    Tour(const TourCallbacks& callbacks, std::string& error) : callbacks_(callbacks), error_(error)
    {
        hooks_ = DefaultMainLoopHooks();
        realRender = hooks_.render;
        hooks_.render = &RenderHook;
    }
    ~Tour()
    {
        beforeNext = nullptr;
        afterNext = nullptr;
        realRender = nullptr;
    }

    InterfaceControllerClass* Stack() const { return InterfaceControllerClass::Current(); }

    // Passes until `done` holds or `limit` ticks have run; false on a quit or the limit.
    bool RunUntil(const std::function<bool()>& done, int limit, const char* what)
    {
        const std::int32_t start = LoopTickCount();
        while (!done())
        {
            if (!MainLoopPass(hooks_))
            {
                error_ = std::string("the program quit while waiting for ") + what;
                return false;
            }
            if (LoopTickCount() - start > limit)
            {
                error_ = std::string("gave up waiting for ") + what;
                return false;
            }
        }
        return true;
    }
    // Passes until `done` holds or the turn engine has run `turns` turns. Turns
    // held for cover (on a busy machine the workers may get little of a core)
    // do not count, so only a battle that runs and still never gets there
    // gives up; a loop that runs no turn at all stops after many passes.
    bool RunUntilTurns(const std::function<bool()>& done, std::int64_t turns, const char* what)
    {
        HB_Net::NetManager* engine = HB_Net::GetNetManager();
        if (!engine) return RunUntil(done, static_cast<int>(turns), what);
        const std::int64_t start = engine->turn;
        const std::int32_t firstPass = LoopTickCount();
        while (!done())
        {
            if (!MainLoopPass(hooks_))
            {
                error_ = std::string("the program quit while waiting for ") + what;
                return false;
            }
            if (engine->turn - start > turns || LoopTickCount() - firstPass > kPassesAtMost)
            {
                error_ = std::string("gave up waiting for ") + what + " (" +
                         std::to_string(engine->turn - start) + " turns, " +
                         std::to_string(LoopTickCount() - firstPass) + " passes, phase " +
                         std::to_string(engine->currentPhase) + ", frame end " +
                         std::to_string(engine->frameEnd) + ", turn " + std::to_string(engine->turn) + ")";
                return false;
            }
        }
        return true;
    }
    bool Ticks(int n)
    {
        const std::int32_t start = LoopTickCount();
        return RunUntil([&] { return LoopTickCount() - start >= n; }, n + 1, "ticks");
    }

    // Empties the stack and pushes the screens bottom first.
    void Show(std::initializer_list<GameWindowClass*> screens)
    {
        while (Stack()->TopScreen()) Stack()->PopScreen();
        for (GameWindowClass* s : screens) Stack()->PushScreen(s, 0);
    }

    // Waits for every screen on the stack to stop fading, lets the screens
    // update a few times, then draws the stop's picture.
    bool Stop(const std::string& name)
    {
        auto settled = [this]
        {
            GameWindowClass* top = Stack()->TopScreen();
            return top && !top->IsFading();
        };
        if (!RunUntil(settled, 200, name.c_str()) || !Ticks(4)) return false;
        const std::string stop = name;
        if (callbacks_.atStop) callbacks_.atStop(stop);
        if (callbacks_.beforeFrame) beforeNext = [this, stop] { callbacks_.beforeFrame(stop); };
        if (callbacks_.afterFrame) afterNext = [this, stop] { callbacks_.afterFrame(stop); };
        if (!beforeNext && !afterNext) return true;
        captured = false;
        return RunUntil([] { return captured; }, 5, name.c_str());
    }

    // A left click at (x, y): pressed in one tick, released in the next.
    bool Click(int x, int y)
    {
        input::Devices& devices = InputDevices();
        devices.OnMouseMotion(x, y, 0, 0, 0);
        if (!Ticks(1)) return false;
        devices.OnMouseButton(0, true, 0);
        if (!Ticks(1)) return false;
        devices.OnMouseButton(0, false, 0);
        return Ticks(2);
    }

    bool FrontEnd();
    bool Battle();
    bool AfterBattle();
    bool Editor();

private:
    const TourCallbacks& callbacks_;
    std::string& error_;
    MainLoopHooks hooks_;
};

// Puts the camera behind the local side's men, looking towards the enemy.
void AimCameraAtTheFront()
{
    const int side = TheInGameScreen().localSide;
    double own[3] = {0, 0, 0}, enemy[3] = {0, 0, 0};
    int owns = 0, enemies = 0;
    for (soldier* man : soldier_slots)
    {
        if (!man) continue;
        double* sum = man->side == side ? own : enemy;
        (man->side == side ? owns : enemies)++;
        sum[0] += man->position.x;
        sum[2] += man->position.z;
    }
    if (owns == 0) return;
    for (double& v : own) v /= owns;
    if (enemies > 0)
        for (double& v : enemy) v /= enemies;
    else
        enemy[2] = own[2] - 50.0;
    double dx = enemy[0] - own[0], dz = enemy[2] - own[2];
    const double length = std::sqrt(dx * dx + dz * dz);
    if (length < 1.0) return;
    dx /= length;
    dz /= length;
    // The camera pitches by its height above the ground (12.5 degrees at 10 units):
    // 45 units back the men stand in the middle of the view.
    const float x = static_cast<float>(own[0] - dx * 45.0), z = static_cast<float>(own[2] - dz * 45.0);
    BattleCamera.SetPosition(x, battle_ground_height(x, z) + 10.0f, z);
    // Heading 0 looks along -z and pi/2 along +x.
    BattleCamera.SetAngles(static_cast<float>(std::atan2(dx, -dz)), 0.22f, 0.0f);
}

void AddChat(std::int32_t sender, const char* text)
{
    HB_Util::RefPtr<HB_Net::Chat> line = new HB_Net::Chat(sender, text, HB_Net::Chat::kEverybody);
    line->Execute();
}

bool Tour::FrontEnd()
{
    Show({&TheIntroVideoScreen()});
    if (!Ticks(12) || !Stop("intro_video")) return false;

    // The cursor on the first choice, as a player about to press it.
    InputDevices().OnMouseMotion(176, 236, 0, 0, 0);
    Show({&TheMainMenuScreen()});
    if (!Stop("main_menu")) return false;
    InputDevices().OnMouseMotion(700, 150, 0, 0, 0);

    Show({&TheOptionsScreen()});
    if (!Stop("options")) return false;

    current_options->SetGameKind(0);
    current_options->saved_game = false;
    current_options->scenario_name = "";
    Show({&TheGameScreen()});
    if (!Stop("scenario_selection")) return false;
    current_options->SetGameKind(1);
    Show({&TheGameScreen()});
    if (!Stop("scenario_selection_operations")) return false;
    current_options->SetGameKind(0);
    Show({&TheGameScreen()});
    if (!Ticks(2)) return false;
    const std::string battle = TheGameScreen().entryCount > 0 ? TheGameScreen().entries[0] : std::string();
    if (battle.empty())
    {
        error_ = "the demo data set lists no battle";
        return false;
    }

    Show({});
    if (!load_battle_world(battle))
    {
        error_ = "the map preview of " + battle + " did not load";
        return false;
    }
    Show({&TheMapScreen()});
    if (!Stop("map_screen")) return false;
    Show({});
    end_battle();

    Show({&TheMultiplayerScreen()});
    if (!Stop("multiplayer")) return false;
    ShowMessageBox("Please enter a name.", 1, nullptr, nullptr);
    if (!Stop("message_box")) return false;

    Show({&TheMPHostScreen()});
    HB_Net::Chat::ClearHistory();
    AddChat(-1, "Kowalski has joined the game.");
    AddChat(0, "Ready when you are. Battle at the crossroads?");
    AddChat(1, "Agreed. I will take the Axis side this time, so pick the scenario and we go.");
    if (!Stop("host_lobby")) return false;
    Show({&TheMPJoinScreen()});
    HB_Net::Chat::ClearHistory();
    AddChat(-1, "Connected to the host.");
    if (!Stop("join_lobby")) return false;

    Show({&TheBasicTrainingScreen()});
    if (!Stop("basic_training")) return false;
    return true;
}

bool Tour::Battle()
{
    current_options->SetGameKind(0);
    current_options->saved_game = false;
    current_options->scenario_name = "";
    Show({&TheGameScreen()});
    if (!Ticks(2)) return false;
    Show({&TheTaskForceScreen()});
    if (!Stop("task_force")) return false;

    // What a click on Start does in a one-player game.
    TaskForceScreen::startRequested = true;
    TheTaskForceScreen().taskForcesReady = true;
    TheTaskForceScreen().dataLoadedReady = true;
    auto inBattle = [this]
    {
        return CurrentScreenId == SCREEN_IN_GAME && Stack()->TopScreen() == &TheInGameScreen() &&
               !TheInGameScreen().IsFading();
    };
    if (!RunUntil(inBattle, 600, "the battle screen")) return false;
    // The cursor in the middle: at an edge it would scroll the camera away.
    InputDevices().OnMouseMotion(700, 150, 0, 0, 0);
    if (!Stop("deployment")) return false;
    // The player ends the deployment; the battle runs a few seconds.
    HB_Net::GetNetManager()->StartGame();
    if (!Ticks(callbacks_.battleTicks)) return false;
    AimCameraAtTheFront();
    if (!Ticks(2) || !Stop("battle")) return false;

    TheOrdersMenu().unit = TheInGameScreen().selectedSoldier;
    Stack()->PushScreen(&TheOrdersMenu(), 0);
    if (!Stop("orders_menu")) return false;
    Stack()->PopScreen();

    Stack()->PushScreen(&TheInGameBriefingScreen(), 0);
    if (!Stop("battle_briefing")) return false;
    Stack()->PopScreen();

    Stack()->PushScreen(&TheSurrenderPopUpScreen(), 0);
    if (!Stop("surrender")) return false;
    Stack()->PopScreen();

    // A player who paused and then gave up, while the surrender waits for its
    // turn. Only the screen is told: the battle itself goes on to the debriefing
    // stop as before.
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    engine->PauseGame();
    if (!RunUntilTurns([engine] { return engine->paused; }, 60, "the pause")) return false;
    TheInGameScreen().NoteSurrenderSent();
    if (!Stop("battle_surrendering")) return false;
    engine->UnpauseGame();
    return RunUntilTurns([engine] { return !engine->paused; }, 60, "the end of the pause");
}

bool Tour::AfterBattle()
{
    // The end of a battle: every screen popped (the battle screen's unload
    // records the results), then the debriefing.
    Show({&TheDebriefingScreen()});
    if (!Stop("debriefing")) return false;

    TheSavePopup().saveName = "Operation Lumberjack";
    TheSavePopup().finishCallback = nullptr;
    Stack()->PushScreen(&TheSavePopup(), 0);
    if (!Stop("save_popup")) return false;
    Stack()->PopScreen();

    ShowMessageBox("Waiting for other player.  Pressing cancel will terminate your game", 2, nullptr,
                   nullptr);
    if (!Stop("message_box_cancel")) return false;
    CloseMessageBox();

    Show({&TheSoldierDetailScreen()});
    if (!Stop("soldier_records")) return false;
    Show({});
    end_battle();
    return true;
}

bool Tour::Editor()
{
    Show({&TheEditorScreen()});
    if (!Stop("editor")) return false;
    // The shipped-scenarios button, then the first file of the list.
    if (!Click(970, 692) || !Click(640, 620)) return false;
    if (!Stop("editor_scenario")) return false;
    Stack()->PushScreen(&TheBriefingTextScreen(), 0);
    if (!Stop("editor_briefing")) return false;
    Show({});
    return true;
}
}  // namespace

const std::vector<std::string>& TourStops()
{
    static const std::vector<std::string> stops = {"intro_video",
                                                   "main_menu",
                                                   "options",
                                                   "scenario_selection",
                                                   "scenario_selection_operations",
                                                   "map_screen",
                                                   "multiplayer",
                                                   "message_box",
                                                   "host_lobby",
                                                   "join_lobby",
                                                   "basic_training",
                                                   "task_force",
                                                   "battle",
                                                   "orders_menu",
                                                   "battle_briefing",
                                                   "surrender",
                                                   "battle_surrendering",
                                                   "debriefing",
                                                   "save_popup",
                                                   "message_box_cancel",
                                                   "soldier_records",
                                                   "editor",
                                                   "editor_scenario",
                                                   "editor_briefing"};
    return stops;
}

bool RunScreenTour(const TourCallbacks& callbacks, std::string& error)
{
    AppOptions options;
    options.visible = false;
    if (!AppInit({"halbrinth"}, options))
    {
        error = "the program did not start";
        return false;
    }
    bool ok;
    {
        Tour tour(callbacks, error);
        ok = tour.FrontEnd() && tour.Battle() && tour.AfterBattle() && tour.Editor();
        if (InterfaceControllerClass* stack = InterfaceControllerClass::Current())
            while (stack->TopScreen()) stack->PopScreen();
    }
    AppShutdown();
    return ok;
}

}  // namespace gallery
