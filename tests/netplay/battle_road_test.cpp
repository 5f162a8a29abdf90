// A network battle on the program itself, in two processes on 127.0.0.1:
// "host -Ann" and "client -127.0.0.1-Bob", each with the real start-up, main
// loop and screens and no window, run at full speed (a tick on every pass
// with time behind it) and driven by scripted mouse input and the order
// controller, as a player would drive them.
//
// Both go through the lobbies; the host proceeds to the scenario selection
// and its Task force sends the demo battle; both buy a group on the task-force
// screen and press Start; in the deployment each places a group by hand and
// presses Start; in the battle each gives a march, a defend and a fire order.
// Each process logs one line per executed frame with the battle state hash,
// and the logs must agree line for line. Then the client is killed: the host
// shows the lost connection and its OK leads back to the multiplayer screen.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Net/dp8/dp_server.h"
#include "Net/game_events.h"
#include "Net/net_manager.h"
#include "Net/orders.h"
#include "app/app_main.h"
#include "app/main_loop.h"
#include "battle_ui/in_game_screen.h"
#include "battle_ui/order_controller.h"
#include "battle_ui/task_force_screen.h"
#include "demodata/demo_data_bases.h"
#include "demodata/demo_models.h"
#include "demodata/demo_scenarios.h"
#include "demodata/demo_scenery.h"
#include "demodata/demo_world.h"
#include "demodata/headless_battle.h"
#include "demodata/interface_art.h"
#include "demodata/sounds.h"
#include "platform/input/devices.h"
#include "platform/net/net.h"
#include "platform/sys/diag.h"
#include "sai/map_manager.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_state_hash.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "support/child_process.h"
#include "support/test_env.h"
#include "ui/connection_lost.h"
#include "ui/interface_controller.h"
#include "ui/popups/message_box.h"
#include "ui/screen_id.h"
#include "ui/screen_input.h"
#include "ui/screens/game_screen.h"
#include "ui/screens/lobby_screens.h"
#include "ui/screens/multiplayer_screen.h"
#include "util/options.h"
#include "util/random.h"
#include "view/camera.h"

extern char** environ;

namespace
{
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A child gives up only when its test is gone or after this long: the test
// decides by the children's progress, and a loaded machine may be slow.
constexpr auto kChildLimit = 30min;
// The test fails when the children's logs stand still this long.
constexpr auto kStall = 120s;
// Battle time both sides play before the client is killed.
constexpr std::int32_t kBattleMs = 180000;

using hbtest::ReadFile;
using hbtest::WriteFile;

// ---------------------------------------------------------------- one process

std::string Describe(const HB_Net::Event& e)
{
    std::ostringstream s;
    s << e.GetClass()->name << "(" << e.phase << "," << e.turn << "," << e.playerIndex << ")";
    if (const auto* o = dynamic_cast<const HB_Net::Order*>(&e)) s << "g" << o->group;
    if (const auto* m = dynamic_cast<const HB_Net::OrderMove*>(&e)) s << "m" << m->mode;
    return s.str();
}

// Logs every executed frame with the state hash, and counts the orders a
// player gave for groups of the other side.
class FrameLog : public HB_Net::NetManager::FrameObserver
{
public:
    explicit FrameLog(const fs::path& file) { log_.open(file); }

    void BeforeExecute(const HB_Net::HostFrame& frame) override
    {
        const HB_Net::NetManager& e = *HB_Net::GetNetManager();
        // A frame that still runs here after the other machine is gone is no longer shared.
        after_ = shared_ && !e.Link().IsNetworkGame();
        shared_ = shared_ || e.Link().IsNetworkGame();
        std::ostringstream s;
        s << "end=" << e.frameEnd << " ph=" << e.currentPhase << " t=" << e.gameTime << " |";
        for (int i = 0; i < frame.GetCount(); ++i)
        {
            const HB_Net::Event& event = *frame.At(i);
            s << " " << Describe(event);
            const auto* order = dynamic_cast<const HB_Net::Order*>(&event);
            const full_group* g = order ? get_group(order->group) : nullptr;
            const SAI::CPlayerManager* roster = SAI::current_player_manager;
            if (g && roster && g->side != roster->GetPlayerSide(order->playerIndex)) ++foreignOrders;
            const auto* move = dynamic_cast<const HB_Net::OrderMove*>(&event);
            if (move && move->mode == HB_Net::MOVE_DEPLOY)
            {
                ++deployMoves;
                // The same placement in two frames: both machines sent one plan.
                std::ostringstream key;
                key << move->group << "@" << move->point[0] << "," << move->point[2];
                if (!placements.emplace(key.str(), e.frameEnd).second && placements[key.str()] != e.frameEnd)
                    ++repeatedDeployMoves;
            }
            if (order && event.phase == HB_Net::kPhaseBattle)
                ordersBy[event.playerIndex].insert(event.GetClass()->name);
        }
        line_ = s.str();
    }

    void AfterExecute() override
    {
        if (after_) return;
        const HB_Net::NetManager& e = *HB_Net::GetNetManager();
        HB_Util::StateHash hash;
        feed_battle_state(hash, e.turn);
        const std::uint32_t rand = HB_Util::GetRandState();
        hash.Add(&rand, sizeof rand);
        // The players' brains plan on both machines alike, for both players.
        if (SAI::current_player_manager) SAI::current_player_manager->FeedState(hash);
        log_ << line_ << " | ph'=" << e.currentPhase << " battle=" << BattleActive << " hash=" << std::hex
             << hash.Value() << std::dec << "\n"
             << std::flush;
    }

    int foreignOrders = 0;
    int deployMoves = 0;
    int repeatedDeployMoves = 0;
    std::map<std::string, std::int64_t> placements;
    std::map<int, std::set<std::string>> ordersBy;

private:
    std::ofstream log_;
    std::string line_;
    bool shared_ = false, after_ = false;
};

// Full speed: every pass with time behind it runs one whole turn.
std::int32_t OneTurn()
{
    const HB_Net::NetManager* e = HB_Net::GetNetManager();
    return e ? e->millisecondsPerTurn : 67;
}

// A picture now and then keeps the drawing in the road without paying for one every tick.
void SomePictures()
{
    static int n = 0;
    if (++n % 25 == 0) Render(BattleCamera.GetRwCamera());
}

// Moves the mouse, presses and releases the left button, one step per tick.
class Clicker
{
public:
    void Click(int x, int y)
    {
        if (step_ > 0) return;
        x_ = x, y_ = y, step_ = 4;
    }
    // Busy until the tick after the release, which is the one that reads it.
    bool Busy() const { return step_ > 0; }
    void Tick()
    {
        input::Devices& d = InputDevices();
        if (step_ == 4) d.OnMouseMotion(x_, y_, 0, 0, 0);
        if (step_ == 3) d.OnMouseButton(0, true, 0);
        if (step_ == 2) d.OnMouseButton(0, false, 0);
        if (step_ > 0) --step_;
    }

private:
    int x_ = 0, y_ = 0, step_ = 0;
};

fs::path CoverCache()
{
    const char* folder = std::getenv("HB_COVER_CACHE");
    return (folder && *folder ? fs::path(folder) : fs::temp_directory_path() / "halbrinth_cover_cache") /
           "Crossroads.cov";
}

class Process
{
public:
    Process(bool host, const fs::path& out)
        : host_(host), out_(out), log_(out / (host ? "host.log" : "client.log"))
    {
        const fs::path root = fs::current_path();
        ok_ = WriteDemoDataBases(root) && demodata::WriteDemoScenarios(root) &&
              demodata::WriteDemoModels(root) && demodata::WriteDemoWorlds(root) &&
              demodata::WriteDemoScenery(root) && demodata::WriteDemoSounds(root) &&
              demodata::WriteDemoInterface(root);
        std::error_code ec;
        // The demo world's cover map, built once by the test before the players meet.
        fs::copy_file(CoverCache(), root / "models/world/Crossroads.cov",
                      fs::copy_options::overwrite_existing, ec);
        // The client has the scenario only from the host.
        if (!host) fs::remove(root / "game/battles/Crossroads.scn", ec);
        ::setenv("HALBRINTH_SETTINGS", (root / "install.ini").string().c_str(), 1);
        sys::SetDebugSink([this](std::string_view line) { trace_ << "debug " << line << std::flush; });
        sys::SetMessageBoxSink([this](std::string_view c, std::string_view t)
                               { notes_ << "box " << c << "|" << t << "\n"; });
        net::Tuning t = net::GetTuning();
        t.listenAddress = "127.0.0.1";
        t.defaultPort = 0;
        t.enumRetryIntervalMs = 1000;  // the search ends at the host's answer
        net::SetTuning(t);
        AppOptions options;
        options.visible = false;
        const std::vector<std::string> line =
            host ? std::vector<std::string>{"halbrinth", "host", "-Ann"}
                 : std::vector<std::string>{"halbrinth", "client", "-127.0.0.1-Bob"};
        ok_ = ok_ && AppInit(line, options);
        hooks_ = DefaultMainLoopHooks();
        hooks_.elapsedTime = &OneTurn;
        hooks_.render = &SomePictures;
        hooks_.waitEvent = nullptr;
        InputDevices().OnFocus(true);
        if (HB_Net::NetManager* e = HB_Net::GetNetManager()) e->SetFrameObserver(&log_);
    }

    bool ok() const { return ok_; }
    void SetPort(int port)
    {
        if (HB_Net::NetManager* e = HB_Net::GetNetManager()) e->connectionSettings.port = port;
    }

    // One pass; the clicker and the settle count move on with each tick.
    void Pass()
    {
        std::this_thread::sleep_for(1ms);
        const std::int32_t before = LoopTickCount();
        MainLoopPass(hooks_);
        if (LoopTickCount() == before) return;
        clicker.Tick();
        InterfaceControllerClass* stack = InterfaceControllerClass::Current();
        GameWindowClass* top = stack ? stack->TopScreen() : nullptr;
        settled_ = top && top == lastTop_ && !top->IsFading() ? settled_ + 1 : 0;
        lastTop_ = top;
        // Where each process stands, for a look when the road stops somewhere.
        ++ticks_;
        {
            const HB_Net::NetManager* e = HB_Net::GetNetManager();
            std::ostringstream state;
            state << " screen=" << CurrentScreenId << " top="
                  << (top == &TheMessageBox() ? TheMessageBox().text : std::string(top ? "screen" : "none"))
                  << " depth=" << (stack ? stack->Depth() : 0) << " phase=" << (e ? e->currentPhase : -1)
                  << " network=" << SAI::current_player_manager->IsNetworkGame();
            if (state.str() != lastState_ || ticks_ % 500 == 0)
                trace_ << "tick " << ticks_ << state.str() << " t=" << (e ? e->gameTime : 0) << "\n"
                       << std::flush;
            lastState_ = state.str();
        }
        Script();
    }

    bool Settled(const GameWindowClass* screen, int ticks = 10) const
    {
        const InterfaceControllerClass* stack = InterfaceControllerClass::Current();
        return stack && stack->TopScreen() == screen && settled_ >= ticks;
    }

    std::ostringstream notes_;
    Clicker clicker;
    bool done = false;
    bool ended = false;

private:
    const HB_Net::NetManager& Engine() const { return *HB_Net::GetNetManager(); }
    int LocalSide() const { return SAI::current_player_manager->GetLocalPlayerSide(); }

    // The men of a side that can take an order, in slot order.
    std::vector<soldier*> Men(bool own) const
    {
        std::vector<soldier*> men;
        for (soldier* man : soldier_slots)
            if (man && man->is_fit() && man->group_slot >= 0 && (man->side == LocalSide()) == own)
                men.push_back(man);
        return men;
    }

    // A man of a group not yet ordered in this battle.
    soldier* FreshMan()
    {
        for (soldier* man : Men(true))
            if (!ordered_.count(man->group_slot))
            {
                ordered_.insert(man->group_slot);
                return man;
            }
        // Fewer groups than orders: the first group takes the rest.
        const std::vector<soldier*> men = Men(true);
        return men.empty() ? nullptr : men.front();
    }

    // An order through the battle's order controller, as a click on the ground would give it.
    bool Order(std::int32_t mode, soldier* man, const kit::V3& point)
    {
        OrderControllerClass* orders = BattleOrderController();
        if (!orders || !man || !orders->StartMode(mode, man)) return false;
        orders->pickPoint = point;
        const bool given = orders->Commit();
        if (!given) orders->Cancel();
        return given;
    }

    void Script()
    {
        InterfaceControllerClass* stack = InterfaceControllerClass::Current();
        if (!stack) return;
        if (host_ && Settled(&TheMPHostScreen(), 3))
        {
            HB_UI::Gadget* proceed = TheMPHostScreen().GetGadget(0);
            if (proceed && proceed->enabled) clicker.Click(949, 697);
        }
        if (!clickedTaskForce_ && Settled(&TheGameScreen()))
        {
            clickedTaskForce_ = true;
            notes_ << "selection=" << current_options->scenario_name << "\n";
            clicker.Click(949, 697);
        }
        if (Settled(&TheTaskForceScreen()) && !clicker.Busy())
        {
            TaskForceScreen& tf = TheTaskForceScreen();
            const int p = std::clamp(tf.shownPlayer, 0, 2);
            if (!bought_)
            {
                bought_ = true;
                chosenBefore_ = tf.chosenLists[p].GetTotalCount();
                clicker.Click(200, 141 + TaskForceScreen::kRowHeight / 2);
            }
            else if (!pressedStart_)
            {
                pressedStart_ = true;
                notes_ << "bought=" << (tf.chosenLists[p].GetTotalCount() > chosenBefore_) << "\n";
                clicker.Click(949, 697);
            }
        }
        if (CurrentScreenId != kBattleScreenId || !BattleActive) return;
        const std::int32_t phase = Engine().currentPhase;
        if (phase == HB_Net::kPhaseDeployment && Settled(&TheInGameScreen(), 20) && !started_ &&
            !clicker.Busy())
        {
            // Place one group by hand near the middle of the own sector nearest to one of its men
            // (beside the middle, where the plan puts groups).
            soldier* man = FreshMan();
            bool placed = false;
            float best = 1e30f;
            kit::V3 to{};
            for (const SAI::SectorCell& cell : SAI::MapManager().GetSectors())
            {
                float c[3];
                cell.GetCentre(c);
                const float dx = man ? c[0] - man->position.x : 0, dz = man ? c[2] - man->position.z : 0;
                if (cell.owner == LocalSide() && dx * dx + dz * dz < best)
                    best = dx * dx + dz * dz, to = {c[0] + 1.5f, c[1], c[2] + 1.5f};
            }
            if (man && best < 1e30f) placed = Order(ORDER_MODE_DEPLOY, man, to);
            notes_ << "deployed by hand=" << placed << "\n";
            started_ = true;
            clicker.Click(811, 751);
        }
        if (phase != HB_Net::kPhaseBattle) return;
        const std::int32_t t =
            Engine().gameTime - (battleStart_ < 0 ? (battleStart_ = Engine().gameTime) : battleStart_);
        const std::vector<soldier*> enemies = Men(false);
        if (t > 5000 && orderStep_ == 0)
        {
            soldier* man = FreshMan();
            kit::V3 to{man ? man->position.x : 0, 0, man ? man->position.z : 0};
            if (man && !enemies.empty())
            {
                // Thirty metres toward the enemy.
                const float dx = enemies.front()->position.x - to.x, dz = enemies.front()->position.z - to.z;
                const float len = std::max(1.0f, std::sqrt(dx * dx + dz * dz));
                to.x += dx / len * 30.0f, to.z += dz / len * 30.0f;
            }
            notes_ << "march=" << Order(ORDER_MODE_MARCH, man, to) << "\n";
            ++orderStep_;
        }
        if (t > 15000 && orderStep_ == 1)
        {
            soldier* man = FreshMan();
            notes_ << "defend="
                   << Order(ORDER_MODE_DEFEND, man,
                            {man ? man->position.x : 0, man ? man->position.y : 0, man ? man->position.z : 0})
                   << "\n";
            ++orderStep_;
        }
        if (t > 25000 && orderStep_ == 2)
        {
            soldier* man = FreshMan();
            OrderControllerClass* orders = BattleOrderController();
            bool fired = false;
            if (man && orders && !enemies.empty() && orders->StartMode(ORDER_MODE_FIRE, man))
                fired = orders->IssueAttackGroup(enemies.front()->group_slot);
            notes_ << "fire=" << fired << "\n";
            ++orderStep_;
        }
        if (t >= kBattleMs && !done)
        {
            done = true;
            notes_ << "foreign orders=" << log_.foreignOrders << " deploy moves>0=" << (log_.deployMoves > 0)
                   << " repeated=" << log_.repeatedDeployMoves << "\n";
            for (const auto& [player, kinds] : log_.ordersBy)
            {
                notes_ << "player " << player << ":";
                for (const std::string& k : kinds) notes_ << " " << k;
                notes_ << "\n";
            }
            WriteFile(out_ / (host_ ? "host_done" : "client_done"), notes_.str());
        }
    }

public:
    // After the client is gone: the host confirms the box and goes back.
    void Ending()
    {
        InterfaceControllerClass* stack = InterfaceControllerClass::Current();
        if (!stack || ended) return;
        // One OK per box: the box stays on top while it fades out.
        if (stack->TopScreen() != &TheMessageBox()) boxAnswered_ = false;
        if (Settled(&TheMessageBox(), 3) && !clicker.Busy() && !boxAnswered_)
        {
            boxAnswered_ = true;
            boxes_ << TheMessageBox().text << "\n";
            clicker.Click(512, 433);
        }
        if (!boxes_.str().empty() && Settled(&TheMultiplayerScreen()))
        {
            ended = true;
            std::ostringstream end;
            end << "top=multiplayer depth=" << stack->Depth()
                << " network=" << SAI::current_player_manager->IsNetworkGame() << "\n"
                << boxes_.str();
            WriteFile(out_ / "host_end", end.str());
        }
    }

private:
    bool host_;
    fs::path out_;
    FrameLog log_;
    std::ofstream trace_{out_ / (host_ ? "host.trace" : "client.trace")};
    MainLoopHooks hooks_;
    bool ok_ = false;
    int settled_ = 0;
    const GameWindowClass* lastTop_ = nullptr;
    bool clickedTaskForce_ = false, bought_ = false, pressedStart_ = false, started_ = false;
    int chosenBefore_ = 0;
    std::int32_t battleStart_ = -1;
    int orderStep_ = 0;
    std::set<int> ordered_;
    std::ostringstream boxes_;
    int ticks_ = 0;
    std::string lastState_;
    bool boxAnswered_ = false;
};

int RunChild(bool host, const fs::path& out, int port)
{
    Process p(host, out);
    if (!p.ok()) return 3;
    p.SetPort(host ? 0 : port);
    bool portWritten = false;
    const pid_t parent = getppid();
    const auto until = std::chrono::steady_clock::now() + kChildLimit;
    while (std::chrono::steady_clock::now() < until && !hbtest::ParentGone(parent))
    {
        p.Pass();
        if (host && !portWritten && server_listening_port() != 0)
        {
            portWritten = true;
            WriteFile(out / "port", std::to_string(server_listening_port()));
        }
        if (host && p.done) p.Ending();
        if (p.ended) return 0;
    }
    return 4;
}

TEST(NetplayBattleChild, Run)
{
    const char* role = std::getenv("HB_BATTLE_ROLE");
    if (!role) GTEST_SKIP() << "started only by the NetplayBattle tests";
    hbtest::TempWorkDir dir;
    const fs::path out = std::getenv("HB_BATTLE_OUT");
    const int port = std::atoi(std::getenv("HB_BATTLE_PORT"));
    const int result = RunChild(std::string(role) == "host", out, port);
    std::fflush(nullptr);
    _exit(result);  // no static tear-down races with the transport threads
}

// ---------------------------------------------------------------- the test

pid_t Spawn(const std::string& role, const fs::path& out, int port)
{
    std::vector<std::string> vars = {"HB_BATTLE_ROLE=" + role, "HB_BATTLE_OUT=" + out.string(),
                                     "HB_BATTLE_PORT=" + std::to_string(port), "SDL_VIDEODRIVER=offscreen",
                                     "SDL_AUDIODRIVER=dummy"};
    return hbtest::SpawnSelf("NetplayBattleChild.Run", std::move(vars));
}

using hbtest::ChildGuard;
using hbtest::FromFirstMergedFrame;
using hbtest::WaitWhileProgressing;

TEST(NetplayBattle, TwoPlayersBuyDeployAndFightThroughTheScreensWithEqualState)
{
    hbtest::TempWorkDir dir;
    const fs::path out = dir.Path();
    hbtest::KeepFolder keep{out, "HB_BATTLE_KEEP"};  // keeps the logs for a look afterwards
    // The demo world's cover map is slow the first time: build it (cached) before the players meet.
    {
        demodata::HeadlessBattle warm(out / "warm", 1);
        ASSERT_TRUE(warm.ok());
    }
    // The children's progress: the frames and the screens they log as they go.
    const auto progress = [&]
    {
        return hbtest::FileBytes(
            {out / "host.log", out / "client.log", out / "host.trace", out / "client.trace"});
    };
    ChildGuard host{Spawn("host", out, 0)};
    ASSERT_GT(host.pid, 0);
    ASSERT_TRUE(WaitWhileProgressing([&] { return fs::exists(out / "port"); }, progress, kStall));
    ChildGuard client{Spawn("client", out, std::stoi(ReadFile(out / "port")))};
    ASSERT_GT(client.pid, 0);
    ASSERT_TRUE(WaitWhileProgressing(
        [&] { return fs::exists(out / "host_done") && fs::exists(out / "client_done"); }, progress, kStall))
        << "host log " << ReadFile(out / "host.log").size() << " bytes, client log "
        << ReadFile(out / "client.log").size() << " bytes";
    kill(client.pid, SIGKILL);
    client.Wait(10s);
    int hostResult = -1;
    ASSERT_TRUE(WaitWhileProgressing(
        [&]
        {
            hostResult = host.Wait(0ms);
            return hostResult != -1;
        },
        progress, kStall));
    EXPECT_EQ(hostResult, 0);

    // Each side went through the screens and gave its orders by itself.
    for (const char* who : {"host_done", "client_done"})
    {
        const std::string notes = ReadFile(out / who);
        SCOPED_TRACE(who);
        for (const char* line : {"selection=Crossroads\n", "bought=1\n", "deployed by hand=1\n", "march=1\n",
                                 "defend=1\n", "fire=1\n", "foreign orders=0 deploy moves>0=1 repeated=0\n"})
            EXPECT_NE(notes.find(line), std::string::npos) << line << " in\n" << notes;
        EXPECT_EQ(notes.find("box "), std::string::npos) << notes;
    }
    // Both players' battle orders ran on the host.
    const std::string hostNotes = ReadFile(out / "host_done");
    for (const char* line : {"player 0: OrderAttackGroup OrderDefend OrderMove\n",
                             "player 1: OrderAttackGroup OrderDefend OrderMove\n"})
        EXPECT_NE(hostNotes.find(line), std::string::npos) << line << " in\n" << hostNotes;

    // The same frames with the same state on both machines from the first merged frame on.
    const auto hostLog = FromFirstMergedFrame(out / "host.log");
    const auto clientLog = FromFirstMergedFrame(out / "client.log");
    ASSERT_FALSE(clientLog.empty());
    const std::size_t common = std::min(hostLog.size(), clientLog.size());
    for (std::size_t i = 0; i < common; ++i) ASSERT_EQ(clientLog[i], hostLog[i]) << "frame line " << i;
    const auto battle =
        std::count_if(clientLog.begin(), clientLog.begin() + static_cast<long>(common),
                      [](const std::string& l) { return l.find(" ph=4 ") != std::string::npos; });
    EXPECT_GE(battle * 10 * 67, kBattleMs * 9 / 10);
    for (const char* event : {"TaskForceData(", "DataLoaded", "EventStartGame(", "OrderMove(3,",
                              "OrderMove(4,", "OrderDefend(4,", "OrderAttackGroup(4,"})
        EXPECT_TRUE(std::any_of(clientLog.begin(), clientLog.begin() + static_cast<long>(common),
                                [&](const std::string& l) { return l.find(event) != std::string::npos; }))
            << event;

    // The client gone: the host confirmed the lost connection and is on the multiplayer screen alone.
    EXPECT_EQ(ReadFile(out / "host_end"),
              std::string("top=multiplayer depth=1 network=0\n") + HB_Net::kConnectionLostText + "\n");
}

}  // namespace
