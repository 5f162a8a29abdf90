// The network road through the screens in two processes on 127.0.0.1: a host
// started as "host -Ann" and a client as "client -127.0.0.1-Bob", each with
// the screen stack and the turn engine and no window, driven by scripted
// clicks at the game's tick.
//
// The host's lobby waits for the client, Proceed takes it to the scenario
// selection, and its Task force sends the demo scenario. The client waits in
// its lobby under the host's "Please wait" box until the file has come over,
// then follows to its selection and its Task force. A stand-in for the
// task-force screen (its own work item) plays the two barriers, loads the
// demo battle as the second passes and asks for deployment; the players'
// set-up (which draws from the simulation's generator) begins with it. Each
// process logs one line per executed frame with the battle state hash.
// Then the host is killed: the client shows the lost connection, and OK
// takes it back to the multiplayer screen alone.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Net/chat.h"
#include "Net/dp8/dp_server.h"
#include "Net/dp8/dp_transport.h"
#include "Net/game_events.h"
#include "Net/net_manager.h"
#include "Net/net_screens.h"
#include "Net/net_session.h"
#include "Net/setup_messages.h"
#include "demodata/headless_battle.h"
#include "platform/net/net.h"
#include "platform/sys/path.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_state_hash.h"
#include "scenario/battle_tick.h"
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

extern char** environ;

namespace
{
using namespace std::chrono_literals;
using namespace HB_Net;
namespace fs = std::filesystem;

// A child gives up only when its test is gone or after this long: the test
// decides by the children's progress, and a loaded machine may be slow.
constexpr auto kChildLimit = 30min;
// The test fails when the children's frame logs stand still this long.
constexpr auto kStall = 120s;
constexpr int kBattleFrames = 40;

using hbtest::ReadFile;
using hbtest::WriteFile;

// ---------------------------------------------------------------- one process

// The task-force screen's share of the road, until that screen exists: it
// counts as the network-aware screen 11 and leaves like the others when the
// connection is lost.
class TaskForceStandIn : public GameWindowClass
{
public:
    TaskForceStandIn() : GameWindowClass(false) { flags = SCREEN_FLAG_OPAQUE; }
    void Load() override
    {
        if (loaded) return;
        GameWindowClass::Load();
        CurrentScreenId = 11;
        lost = false;
        loaded = true;
    }
    void Update(float dt) override
    {
        GameWindowClass::Update(dt);
        if (!lost) return;
        lost = false;
        if (InterfaceControllerClass* stack = InterfaceControllerClass::Current())
        {
            while (stack->TopScreen()) stack->PopScreen();
            stack->PushScreen(&TheMultiplayerScreen(), 0);
        }
    }
    bool lost = false;
};

TaskForceStandIn& TheTaskForceStandIn()
{
    static TaskForceStandIn screen;
    return screen;
}

class Screens : public InterfaceScreenSink
{
public:
    void SetTaskForcesReady() override { taskForcesReady = true; }
    void SetDataLoadedReady() override { dataLoadedReady = true; }
    void StopMusic() override {}
    void StopAllSounds() override {}
    void PlayMusic(std::string_view) override {}
    bool taskForcesReady = false;
    bool dataLoadedReady = false;
};

std::string Describe(const Event& e)
{
    std::ostringstream s;
    s << e.GetClass()->name << "(" << e.phase << "," << e.turn << "," << e.playerIndex << ")";
    if (e.GetClass() == &SeedRandom::ClassInfo) s << "=" << static_cast<const SeedRandom&>(e).seed;
    if (e.GetClass() == &Chat::ClassInfo) s << "[" << static_cast<const Chat&>(e).GetText() << "]";
    return s.str();
}

std::uint64_t AiHash()
{
    HB_Util::StateHash h;
    if (SAI::current_player_manager) SAI::current_player_manager->FeedState(h);
    return h.Value();
}

// Logs each executed frame and plays the task-force stand-in's part.
class Player : public NetManager::FrameObserver
{
public:
    Player(bool host, const fs::path& out) { log_.open(out / (host ? "host.log" : "client.log")); }

    void BeforeExecute(const HostFrame& frame) override
    {
        const NetManager& e = *GetNetManager();
        // Once the other machine is gone (the end of the road), a frame already
        // received still runs here against the roster of a game alone; it is no
        // longer part of the shared game.
        afterTheGame_ = shared_ && !e.Link().IsNetworkGame();
        shared_ = shared_ || e.Link().IsNetworkGame();
        std::ostringstream s;
        s << "end=" << e.frameEnd << " ph=" << e.currentPhase << " t=" << e.gameTime << " |";
        for (int i = 0; i < frame.GetCount(); ++i) s << " " << Describe(*frame.At(i));
        line_ = s.str();
    }

    void AfterExecute() override
    {
        NetManager& e = *GetNetManager();
        if (afterTheGame_) return;
        HB_Util::StateHash hash;
        feed_battle_state(hash, e.turn);
        const std::uint32_t rand = HB_Util::GetRandState();
        hash.Add(&rand, sizeof rand);
        const SAI::CPlayerManager* roster = SAI::current_player_manager;
        log_ << line_ << " | ph'=" << e.currentPhase << " battle=" << BattleActive
             << " roster=" << (roster ? roster->GetState() : -1) << " ai=" << std::hex << AiHash()
             << " hash=" << hash.Value() << std::dec << "\n"
             << std::flush;
        if (e.currentPhase != phase_) phase_ = e.currentPhase, inPhase_ = 0;
        ++inPhase_;
        // Like the task-force screen, the battle is loaded before deployment is asked for.
        if (screens.dataLoadedReady && !battleLoaded_)
        {
            battleLoaded_ = true;
            if (!demodata::StartSessionBattle(fs::current_path(), "Crossroads"))
                log_ << "start_battle failed\n";
        }
        if (phase_ == kPhaseDeployment && inPhase_ == 3) e.StartGame();
        if (phase_ == kPhaseBattle) ++battleFrames;
    }

    // The barriers of the task-force screen, once it is up.
    void TaskForce(NetManager& e)
    {
        if (InterfaceControllerClass::Current()->TopScreen() != &TheTaskForceStandIn()) return;
        const int local = e.Link().GetLocalPlayerIndex();
        if (!sentForce_)
        {
            sentForce_ = true;
            e.Enqueue(new TaskForceData(SAI::GroupList(), SAI::GroupList(), 100 + local, local));
        }
        if (screens.taskForcesReady && !sentLoaded_) sentLoaded_ = true, SendDataLoaded();
        if (screens.dataLoadedReady && !askedDeployment_)
            askedDeployment_ = true, e.RequestPhase(kPhaseDeployment);
    }

    Screens screens;
    int battleFrames = 0;

private:
    std::ofstream log_;
    std::string line_;
    int phase_ = -1;
    int inPhase_ = 0;
    bool shared_ = false, afterTheGame_ = false;
    bool sentForce_ = false, sentLoaded_ = false, askedDeployment_ = false, battleLoaded_ = false;
};

// Presses and releases the left button at a point over three passes.
class Clicker
{
public:
    void Click(int x, int y)
    {
        if (step_ > 0) return;
        x_ = x, y_ = y, step_ = 3;
    }
    bool Busy() const { return step_ > 0; }
    ScreenInputRecord Next()
    {
        ScreenInputRecord r;
        r.mouseX = x_;
        r.mouseY = y_;
        if (step_ > 0) r.buttonDown[0] = step_-- == 2;
        return r;
    }

private:
    int x_ = 0, y_ = 0, step_ = 0;
};

struct World
{
    explicit World(bool host, const fs::path& out) : player(host, out)
    {
        net::Tuning t = net::GetTuning();
        t.listenAddress = "127.0.0.1";
        t.defaultPort = 0;
        t.enumRetryIntervalMs = 1000;  // the search ends at the host's answer
        net::SetTuning(t);
        demodata::PrepareSessionBattleData(fs::current_path());
        current_options = HB_Util::RefPtr<AIOptionsC>(new AIOptionsC);
        current_options->menu_music = false;
        current_options->game_kind = 0;
        current_options->game_speed = 2;
        HB_Net::Init();
        if (!SAI::current_player_manager) roster = std::make_unique<SAI::CPlayerManager>();
        SAI::current_player_manager->CreateDefaultPlayers();
        SetScreenSink(&player.screens);
        SetTaskForceScreen(&TheTaskForceStandIn());
        SetConnectionLostScreen(11, &TheTaskForceStandIn(), [] { TheTaskForceStandIn().lost = true; });
        GetNetManager()->SetFrameObserver(&player);
        stack.Start();
    }

    // One pass of the main loop: input, the screens, the battle, the turn engine.
    void Pass()
    {
        SetScreenInput(clicker.Next());
        stack.HandleInput(0.067f);
        stack.Update(0.067f);
        NetManager& e = *GetNetManager();
        if (BattleActive) battle_tick(e.stalled || e.paused ? 0 : e.millisecondsPerTurn);
        Tick();
        player.TaskForce(e);
        GameWindowClass* top = stack.TopScreen();
        settled_ = top && top == lastTop_ && !top->IsFading() ? settled_ + 1 : 0;
        lastTop_ = top;
        std::this_thread::sleep_for(1ms);
    }

    // The top screen has been up and still for `passes` passes.
    bool Settled(const GameWindowClass* screen, int passes = 10) const
    {
        return stack.TopScreen() == screen && settled_ >= passes;
    }

    std::unique_ptr<SAI::CPlayerManager> roster;
    Player player;
    InterfaceControllerClass stack;
    Clicker clicker;

private:
    int settled_ = 0;
    const GameWindowClass* lastTop_ = nullptr;
};

// The client cancels on the host's "Please wait" box instead of playing.
bool CancelMode()
{
    const char* mode = std::getenv("HB_ROAD_MODE");
    return mode && std::string(mode) == "cancel";
}

// The client's data files differ from the host's: it is turned away in the lobby.
bool MismatchMode()
{
    const char* mode = std::getenv("HB_ROAD_MODE");
    return mode && std::string(mode) == "mismatch";
}

std::vector<std::string> ChatLines()
{
    std::vector<std::string> lines;
    for (int i = 0; i < Chat::GetHistoryCount(); ++i) lines.emplace_back(Chat::GetHistoryEntry(i)->GetText());
    return lines;
}

std::string EndState(const World& w)
{
    std::ostringstream end;
    end << "top=" << (w.stack.TopScreen() == &TheMultiplayerScreen() ? "multiplayer" : "other")
        << " depth=" << w.stack.Depth() << " network=" << SAI::current_player_manager->IsNetworkGame()
        << " connected=" << dp_is_connected() << "\n";
    return end.str();
}

int RunHost(const fs::path& out)
{
    World w(true, out);
    GetNetManager()->connectionSettings.port = 0;
    TheMPHostScreen().SetAutoStart("Ann", "127.0.0.1");
    w.stack.PushScreen(&TheMPHostScreen(), 0);
    std::ostringstream notes;
    std::ostringstream boxes;
    bool portWritten = false, proceedWasOff = false, clickedTaskForce = false;
    int passesSinceLeft = 0;
    const pid_t parent = getppid();
    const auto until = std::chrono::steady_clock::now() + kChildLimit;
    while (std::chrono::steady_clock::now() < until && !hbtest::ParentGone(parent))
    {
        w.Pass();
        if (!portWritten && server_listening_port() != 0)
        {
            portWritten = true;
            WriteFile(out / "port", std::to_string(server_listening_port()));
        }
        HB_UI::Gadget* proceed = TheMPHostScreen().GetGadget(0);
        if (w.stack.TopScreen() == &TheMPHostScreen() && proceed && !proceed->enabled) proceedWasOff = true;
        if (MismatchMode())
        {
            // The host stays in its lobby, hosting, and says why the client went:
            // it never took the seat.
            const auto lines = ChatLines();
            const bool left = std::find(lines.begin(), lines.end(),
                                        std::string("Bob") + kDataMismatchLobbyText) != lines.end() &&
                              server_joiner_count() == 0;
            // A few more passes: a seat wrongly taken would show by then.
            passesSinceLeft = left ? passesSinceLeft + 1 : 0;
            if (passesSinceLeft > 3 && w.Settled(&TheMPHostScreen()))
            {
                std::ostringstream end;
                end << "top=" << (w.stack.TopScreen() == &TheMPHostScreen() ? "host lobby" : "other")
                    << " hosting=" << server_is_hosting() << " connected=" << GetNetManager()->connected
                    << " proceed=" << (proceed && proceed->enabled) << "\n";
                for (const std::string& line : lines) end << line << "\n";
                WriteFile(out / "host_end", end.str());
                return 0;
            }
            continue;
        }
        if (w.Settled(&TheMPHostScreen(), 3) && proceed && proceed->enabled) w.clicker.Click(949, 697);
        if (CancelMode())
        {
            const bool box = w.stack.TopScreen() == &TheMessageBox();
            if (box && TheMessageBox().text == kClientLeftText && !w.clicker.Busy())
                w.clicker.Click(512, 433);
            if (!box && w.Settled(&TheMultiplayerScreen()))
            {
                WriteFile(out / "host_end", EndState(w));
                return 0;
            }
            continue;
        }
        if (!clickedTaskForce && w.Settled(&TheGameScreen()))
        {
            clickedTaskForce = true;
            notes << "host selection=" << current_options->scenario_name << "\n";
            w.clicker.Click(949, 697);
        }
        if (w.player.battleFrames >= kBattleFrames + 5 && !fs::exists(out / "host_done"))
        {
            notes << "proceedWasOff=" << proceedWasOff << "\n";
            WriteFile(out / "host_done", notes.str());
        }
        // The client killed in the battle: the host confirms the lost connection.
        const bool box = w.stack.TopScreen() == &TheMessageBox();
        if (box && !w.clicker.Busy() && w.Settled(&TheMessageBox(), 3))
        {
            boxes << TheMessageBox().text << "\n";
            w.clicker.Click(512, 433);
        }
        if (!boxes.str().empty() && w.Settled(&TheMultiplayerScreen()))
        {
            WriteFile(out / "host_end", EndState(w) + boxes.str());
            return 0;
        }
    }
    return 4;  // killed before this
}

int RunClient(const fs::path& out, int port)
{
    World w(false, out);
    fs::remove("game/battles/Crossroads.scn");  // the host sends it
    if (MismatchMode())
    {
        std::ofstream names(sys::ResolvePath("Data\\Base\\USNames.txt"), std::ios::app | std::ios::binary);
        names << "Q\n";  // its checksum differs from the host's now
    }
    GetNetManager()->connectionSettings.port = port;
    TheMPJoinScreen().SetAutoJoin("Bob", "127.0.0.1");
    w.stack.PushScreen(&TheMPJoinScreen(), 0);
    std::ostringstream notes;
    bool sawWaitBox = false, clickedTaskForce = false, reported = false, sawLost = false;
    const pid_t parent = getppid();
    const auto until = std::chrono::steady_clock::now() + kChildLimit;
    while (std::chrono::steady_clock::now() < until && !hbtest::ParentGone(parent))
    {
        w.Pass();
        const bool box = w.stack.TopScreen() == &TheMessageBox();
        if (box && TheMessageBox().text == kHostEnteredScenarioText && !sawWaitBox)
        {
            sawWaitBox = true;
            notes << "wait box over the join lobby=" << w.stack.IsOnStack(&TheMPJoinScreen())
                  << " file ready then=" << ScenarioFileReady << "\n";
        }
        if (MismatchMode())
        {
            if (box && TheMessageBox().text != kInitializingText && !w.clicker.Busy() &&
                w.Settled(&TheMessageBox(), 3))
            {
                notes << TheMessageBox().text << "\n";
                w.clicker.Click(512, 433);
            }
            if (!notes.str().empty() && w.Settled(&TheMultiplayerScreen()))
            {
                WriteFile(out / "client_end", EndState(w) + notes.str());
                break;
            }
            continue;
        }
        if (CancelMode())
        {
            // Until the box has faded in it takes no clicks.
            if (box && TheMessageBox().text == kHostEnteredScenarioText && w.Settled(&TheMessageBox(), 3) &&
                !w.clicker.Busy())
                w.clicker.Click(509, 431);
            // Were the frame with the cancel lost on its way (the host closing too early),
            // the client would see a lost connection: OK ends the run, and the check of
            // the client's log for its own cancel fails.
            if (box && TheMessageBox().text == kConnectionLostText && w.Settled(&TheMessageBox(), 3) &&
                !w.clicker.Busy())
                w.clicker.Click(512, 433);
            if (sawWaitBox && w.Settled(&TheMultiplayerScreen()))
            {
                WriteFile(out / "client_end", EndState(w));
                break;
            }
            continue;
        }
        if (!clickedTaskForce && w.Settled(&TheGameScreen()))
        {
            clickedTaskForce = true;
            notes << "client selection=" << current_options->scenario_name
                  << " isClient=" << TheGameScreen().isClient << " depth=" << w.stack.Depth() << "\n";
            w.clicker.Click(949, 697);
        }
        if (w.player.battleFrames >= kBattleFrames + 5 && !reported)
        {
            reported = true;
            WriteFile(out / "client_battle", notes.str());
        }
        if (box && TheMessageBox().text == kConnectionLostText && !w.clicker.Busy())
        {
            sawLost = true;
            w.clicker.Click(512, 433);
        }
        if (sawLost && w.Settled(&TheMultiplayerScreen()))
        {
            WriteFile(out / "client_end", EndState(w));
            break;
        }
    }
    GetNetManager()->SetFrameObserver(nullptr);
    return 0;
}

TEST(NetplayRoadChild, Run)
{
    const char* role = std::getenv("HB_ROAD_ROLE");
    if (!role) GTEST_SKIP() << "started only by the NetplayRoad tests";
    hbtest::TempWorkDir dir;
    const fs::path out = std::getenv("HB_ROAD_OUT");
    const int port = std::atoi(std::getenv("HB_ROAD_PORT"));
    const int result = std::string(role) == "host" ? RunHost(out) : RunClient(out, port);
    EXPECT_EQ(result, 0);
    std::fflush(nullptr);
    _exit(result);  // no static tear-down races with the transport threads
}

// ---------------------------------------------------------------- the test

pid_t Spawn(const std::string& role, const fs::path& out, int port, const std::string& mode = "play")
{
    std::vector<std::string> vars = {"HB_ROAD_ROLE=" + role, "HB_ROAD_OUT=" + out.string(),
                                     "HB_ROAD_PORT=" + std::to_string(port), "HB_ROAD_MODE=" + mode};
    return hbtest::SpawnSelf("NetplayRoadChild.Run", std::move(vars));
}

using hbtest::ChildGuard;
using hbtest::FromFirstMergedFrame;
using hbtest::WaitWhileProgressing;

// The pair's progress: the frames both log as they run them.
auto Progress(const fs::path& out)
{
    return [out] { return hbtest::FileBytes({out / "host.log", out / "client.log"}); };
}

// The child's exit code once it has ended, while the pair makes progress; -1 when it stalls.
int WaitForExit(ChildGuard& child, const fs::path& out)
{
    int result = -1;
    WaitWhileProgressing(
        [&]
        {
            result = child.Wait(0ms);
            return result != -1;
        },
        Progress(out), kStall);
    return result;
}

TEST(NetplayRoad, HostAndClientReachTheBattle)
{
    hbtest::TempWorkDir dir;
    const fs::path out = dir.Path();
    hbtest::KeepFolder keep{out, "HB_ROAD_KEEP"};  // keeps the logs for a look afterwards
    // The demo world's cover map is slow the first time: build it (cached) before the players meet.
    {
        demodata::HeadlessBattle warm(out / "warm", 1);
        ASSERT_TRUE(warm.ok());
    }
    ChildGuard host{Spawn("host", out, 0)};
    ASSERT_GT(host.pid, 0);
    ASSERT_TRUE(WaitWhileProgressing([&] { return fs::exists(out / "port"); }, Progress(out), kStall));
    ChildGuard client{Spawn("client", out, std::stoi(ReadFile(out / "port")))};
    ASSERT_GT(client.pid, 0);
    ASSERT_TRUE(WaitWhileProgressing(
        [&] { return fs::exists(out / "host_done") && fs::exists(out / "client_battle"); }, Progress(out),
        kStall))
        << ReadFile(out / "client.log").size();
    kill(host.pid, SIGKILL);
    host.Wait(10s);
    EXPECT_EQ(WaitForExit(client, out), 0);

    const std::string hostNotes = ReadFile(out / "host_done");
    EXPECT_NE(hostNotes.find("host selection=Crossroads\n"), std::string::npos) << hostNotes;
    EXPECT_NE(hostNotes.find("proceedWasOff=1"), std::string::npos) << hostNotes;
    const std::string clientNotes = ReadFile(out / "client_battle");
    EXPECT_NE(clientNotes.find("wait box over the join lobby=1"), std::string::npos) << clientNotes;
    EXPECT_NE(clientNotes.find("client selection=Crossroads isClient=1 depth=1"), std::string::npos)
        << clientNotes;

    // Both ran the same frames with the same state from the first merged frame on.
    const auto hostLog = FromFirstMergedFrame(out / "host.log");
    const auto clientLog = FromFirstMergedFrame(out / "client.log");
    ASSERT_FALSE(clientLog.empty());
    const std::size_t common = std::min(hostLog.size(), clientLog.size());
    for (std::size_t i = 0; i < common; ++i) ASSERT_EQ(clientLog[i], hostLog[i]) << "frame line " << i;
    const auto battle =
        std::count_if(clientLog.begin(), clientLog.begin() + static_cast<long>(common),
                      [](const std::string& l) { return l.find(" ph=4 ") != std::string::npos; });
    EXPECT_GE(battle, kBattleFrames);
    // The players' set-up ran in those frames, on both machines alike.
    EXPECT_TRUE(std::any_of(clientLog.begin(), clientLog.begin() + static_cast<long>(common),
                            [](const std::string& l) { return l.find(" roster=2 ") != std::string::npos; }));
    for (const char* event : {"EventHostToScenario(", "ScenarioData(", "EventProceedToTaskForce(",
                              "FileXfer(", "EventStartGame("})
    {
        EXPECT_NE(std::find_if(clientLog.begin(), clientLog.end(),
                               [&](const std::string& l) { return l.find(event) != std::string::npos; }),
                  clientLog.end())
            << event;
    }
    EXPECT_EQ(ReadFile(out / "client.log").find("start_battle failed"), std::string::npos);

    // The host gone: the client confirmed the lost connection and is back on the multiplayer screen alone.
    EXPECT_EQ(ReadFile(out / "client_end"), "top=multiplayer depth=1 network=0 connected=0\n");
}

// The client's process dies in the battle: no goodbye comes, so the host
// shows the lost connection (not that the client left) and OK takes it back
// to the multiplayer screen alone, instead of playing on against nobody.
TEST(NetplayRoad, AKilledClientIsALostConnectionOnTheHost)
{
    hbtest::TempWorkDir dir;
    const fs::path out = dir.Path();
    hbtest::KeepFolder keep{out, "HB_ROAD_KEEP"};  // keeps the logs for a look afterwards
    {
        demodata::HeadlessBattle warm(out / "warm", 1);
        ASSERT_TRUE(warm.ok());
    }
    ChildGuard host{Spawn("host", out, 0)};
    ASSERT_GT(host.pid, 0);
    ASSERT_TRUE(WaitWhileProgressing([&] { return fs::exists(out / "port"); }, Progress(out), kStall));
    ChildGuard client{Spawn("client", out, std::stoi(ReadFile(out / "port")))};
    ASSERT_GT(client.pid, 0);
    ASSERT_TRUE(WaitWhileProgressing(
        [&] { return fs::exists(out / "host_done") && fs::exists(out / "client_battle"); }, Progress(out),
        kStall));
    kill(client.pid, SIGKILL);
    client.Wait(10s);
    EXPECT_EQ(WaitForExit(host, out), 0);
    EXPECT_EQ(ReadFile(out / "host_end"),
              std::string("top=multiplayer depth=1 network=0 connected=0\n") + kConnectionLostText + "\n");
}

// The client gives up while the host chooses: both end on the multiplayer
// screen, the host after confirming that the client has left.
TEST(NetplayRoad, TheClientsCancelBringsBothBack)
{
    hbtest::TempWorkDir dir;
    const fs::path out = dir.Path();
    hbtest::KeepFolder keep{out, "HB_ROAD_KEEP"};  // keeps the logs for a look afterwards
    ChildGuard host{Spawn("host", out, 0, "cancel")};
    ASSERT_GT(host.pid, 0);
    ASSERT_TRUE(WaitWhileProgressing([&] { return fs::exists(out / "port"); }, Progress(out), kStall));
    ChildGuard client{Spawn("client", out, std::stoi(ReadFile(out / "port")), "cancel")};
    ASSERT_GT(client.pid, 0);
    EXPECT_EQ(WaitForExit(client, out), 0);
    EXPECT_EQ(WaitForExit(host, out), 0);
    EXPECT_EQ(ReadFile(out / "client_end"), "top=multiplayer depth=1 network=0 connected=0\n");
    EXPECT_EQ(ReadFile(out / "host_end"), "top=multiplayer depth=1 network=0 connected=0\n");
    EXPECT_NE(ReadFile(out / "client.log").find("EventClientCanceled(1,"), std::string::npos);
}

}  // namespace

namespace
{
// The client's data files differ: it never takes the seat; it is told so
// and goes back to the multiplayer screen, while the host stays in its
// lobby, still hosting, with a line saying why the client went.
TEST(NetplayRoad, AClientWithOtherDataIsTurnedAwayAndTheHostGoesOnHosting)
{
    hbtest::TempWorkDir dir;
    const fs::path out = dir.Path();
    hbtest::KeepFolder keep{out, "HB_ROAD_KEEP"};  // keeps the logs for a look afterwards
    ChildGuard host{Spawn("host", out, 0, "mismatch")};
    ASSERT_GT(host.pid, 0);
    ASSERT_TRUE(WaitWhileProgressing([&] { return fs::exists(out / "port"); }, Progress(out), kStall));
    ChildGuard client{Spawn("client", out, std::stoi(ReadFile(out / "port")), "mismatch")};
    ASSERT_GT(client.pid, 0);
    EXPECT_EQ(WaitForExit(client, out), 0);
    EXPECT_EQ(WaitForExit(host, out), 0);
    EXPECT_EQ(ReadFile(out / "client_end"),
              std::string("top=multiplayer depth=1 network=0 connected=0\n") + kDataMismatchText + "\n");
    const std::string hostEnd = ReadFile(out / "host_end");
    EXPECT_EQ(hostEnd.rfind("top=host lobby hosting=1 connected=0 proceed=0\n", 0), 0u) << hostEnd;
    EXPECT_NE(hostEnd.find(std::string("Bob") + kDataMismatchLobbyText + "\n"), std::string::npos) << hostEnd;
}
}  // namespace
