// The two-process lockstep run: a host process and a client process on
// 127.0.0.1 drive the turn engine with scripted events through every phase,
// each writing one line per executed frame (frame end, phase, game time, the
// events with their headers, the seeds, the generators and a state hash).
// The test process starts them, stops the host for 3 s, starts a third
// process that must be refused, kills the client, and compares the logs.
//
// The battle is the demo battle with no window or device: both processes
// write the demo data, the client gets the scenario file from the host, and
// both call start_battle in the first deployment frame. Neither has the
// world's ".cov": each fills its cover map on demand and with a different
// number of workers, so the two compute different cells first. The main loop's pass
// is the battle's tick (0 ms while stalled or paused) and then the turn
// engine's Tick. Each line's hash is the battle state hash after the frame.
//
// Orders: every fifth battle frame each player sends a move for one group of
// its own side as an order message through the turn engine; the client's go
// through the host's check. The client also forges orders (another side's
// group, a point off the field, the host's player index) that the host drops.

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
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Net/chat.h"
#include "Net/data_check.h"
#include "Net/dp8/dp_server.h"
#include "Net/dp8/dp_transport.h"
#include "Net/game_events.h"
#include "Net/net_manager.h"
#include "Net/net_screens.h"
#include "Net/net_session.h"
#include "Net/orders.h"
#include "Net/ping.h"
#include "Net/setup_messages.h"
#include "demodata/demo_scenarios.h"
#include "demodata/headless_battle.h"
#include "platform/net/net.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_state_hash.h"
#include "scenario/battle_tick.h"
#include "scenario/cover_schedule.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "sim/cover_map.h"
#include "support/child_process.h"
#include "support/test_env.h"
#include "util/archive.h"
#include "util/common_tables.h"
#include "util/data_checksums.h"
#include "util/options.h"
#include "util/random.h"

extern char** environ;

namespace
{
using namespace std::chrono_literals;
using namespace HB_Net;
using HB_Util::RefPtr;
namespace fs = std::filesystem;

// Frames of phase 4 before the end-battle barrier (the long run sets more).
int BattleFrames()
{
    const char* text = std::getenv("HB_NETPLAY_BATTLE_FRAMES");
    return text ? std::max(100, std::atoi(text)) : 250;
}
// A child runs while its parent waits for it (the parent's waits end when the
// logs stop growing, or a child ends or loses its connection, then it kills
// the children); the limit only ends an orphan whose parent could not.
constexpr auto kChildLimit = 30min;

// ---------------------------------------------------------------- battle hooks

// The state after each frame: the battle's (the empty state's before it starts) and the engine's.
std::uint64_t BattleHashHook(const NetManager& engine)
{
    HB_Util::StateHash hash;
    feed_battle_state(hash, engine.turn);
    const std::uint32_t rand = HB_Util::GetRandState();
    const std::uint32_t kit = HB_Util::GetKitRandomSeed();
    hash.Add(&rand, sizeof rand);
    hash.Add(&kit, sizeof kit);
    hash.Add(&engine.currentPhase, sizeof engine.currentPhase);
    hash.Add(&engine.gameTime, sizeof engine.gameTime);
    const std::uint8_t flags[] = {engine.started, engine.paused};
    hash.Add(flags, sizeof flags);
    return hash.Value();
}

// The x of every forged order: it must not appear in either log.
constexpr float kForgedX = 7.25f;
constexpr std::int32_t kForgedSeed = -424242;

// The slots of the groups of a side, in slot order.
std::vector<int> GroupsOfSide(int side)
{
    std::vector<int> slots;
    for (int i = 0; current_scenario && i < current_scenario->group_count; ++i)
        if (const full_group* g = get_group(i); g && g->side == side) slots.push_back(i);
    return slots;
}

// The battle phase's orders after its frame `battleFrame`: every fifth frame
// one move (assault, march or cautious; every fourth one chained) for a group
// of the local player's side, to a point that differs per player.
void SendScriptedOrders(NetManager& engine, int battleFrame, int localPlayer)
{
    if (battleFrame % 5 != 0 || !SAI::current_player_manager) return;
    const std::vector<int> own = GroupsOfSide(SAI::current_player_manager->GetPlayerSide(localPlayer));
    if (own.empty()) return;
    const int n = battleFrame / 5;
    const float x = 40.0f + static_cast<float>((n * 37 + 11 * localPlayer) % 280);
    const float z = 40.0f + static_cast<float>((n * 53 + 17 * localPlayer) % 280);
    engine.Enqueue(new OrderMove(localPlayer, own[static_cast<std::size_t>(n) % own.size()], n % 3,
                                 n % 4 == 3, x, 0.0f, z));
}

// Groups of the side whose order queue holds a move: what the order messages left behind.
int MovingGroups(int side)
{
    int n = 0;
    for (int slot : GroupsOfSide(side))
        if (const full_group* g = get_group(slot); g && g->orders.count > 0 && g->orders.last_is_move()) ++n;
    return n;
}

// Orders a cheating client might send; the host must drop every one.
void ForgeOrders(NetManager& engine, int localPlayer)
{
    if (!SAI::current_player_manager) return;
    const std::vector<int> theirs = GroupsOfSide(SAI::current_player_manager->GetPlayerSide(1 - localPlayer));
    const std::vector<int> own = GroupsOfSide(SAI::current_player_manager->GetPlayerSide(localPlayer));
    if (!theirs.empty())
        engine.Enqueue(new OrderMove(localPlayer, theirs[0], MOVE_MARCH, false, kForgedX, 0, 60));
    if (own.empty()) return;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    engine.Enqueue(new OrderMove(localPlayer, own[0], MOVE_MARCH, false, kForgedX, 0, nan));
    engine.Enqueue(new OrderMove(localPlayer, own[0], MOVE_MARCH, false, kForgedX, 0, 1.0e9f));
    engine.Enqueue(new OrderMove(1 - localPlayer, own[0], MOVE_MARCH, false, kForgedX, 0, 60));
    if (!theirs.empty())
        engine.Enqueue(new OrderMove(1 - localPlayer, theirs[0], MOVE_MARCH, false, kForgedX, 0, 60));
}

// Milliseconds on the machine's steady clock, which every process reads alike.
long long SteadyMs(std::chrono::steady_clock::time_point t = std::chrono::steady_clock::now())
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// One pass of the main loop: the battle's share of the frame step, then the turn engine.
void Step()
{
    const NetManager* e = GetNetManager();
    if (BattleActive && e) battle_tick(e->stalled || e->paused ? 0 : e->millisecondsPerTurn);
    Tick();
}

// ---------------------------------------------------------------- one process

class Screens : public ScreenSink
{
public:
    // The connection ended without a goodbye: the file says so at once, so
    // that the test stops waiting on the other child.
    void ShowMessageBox(std::string_view text, int, BoxAction, BoxAction) override
    {
        if (text != kConnectionLostText || droppedFile.empty()) return;
        const NetManager* e = GetNetManager();
        std::ostringstream s;
        s << text;
        if (e)
            s << " (phase " << e->currentPhase << ", turn " << e->turn << ", frame end " << e->frameEnd
              << ")";
        hbtest::WriteFile(droppedFile, s.str() + "\n");
    }
    void SetTaskForcesReady() override { taskForcesReady = true; }
    void SetDataLoadedReady() override { dataLoadedReady = true; }
    void SetEndBattleReady() override { endBattleReady = true; }
    void StopMusic() override {}
    void StopAllSounds() override {}
    void PlayMusic(std::string_view) override {}

    bool taskForcesReady = false;
    bool dataLoadedReady = false;
    bool endBattleReady = false;
    fs::path droppedFile;
};

std::string Describe(const Event& e)
{
    std::ostringstream s;
    s << e.GetClass()->name << "(" << e.phase << "," << e.turn << "," << e.playerIndex << ")";
    if (e.GetClass() == &SeedRandom::ClassInfo) s << "=" << static_cast<const SeedRandom&>(e).seed;
    if (e.GetClass() == &Chat::ClassInfo) s << "[" << static_cast<const Chat&>(e).GetText() << "]";
    if (e.GetClass() == &EventPhaseChange::ClassInfo)
        s << "->" << static_cast<const EventPhaseChange&>(e).requested;
    if (const auto* move = dynamic_cast<const OrderMove*>(&e))
        s << " g=" << move->group << " m=" << move->mode << " c=" << int(move->chained) << " @"
          << move->point[0] << "," << move->point[2];
    if (e.GetClass() == &TaskForceData::ClassInfo)
        s << "owner" << static_cast<const TaskForceData&>(e).owner << "/"
          << static_cast<const TaskForceData&>(e).points;
    return s.str();
}

class Player : public NetManager::FrameObserver
{
public:
    Player(bool host, const fs::path& out) : host_(host), out_(out)
    {
        log_.open(out / (host ? "host.log" : "client.log"));
        screens.droppedFile = out / (host ? "host_dropped" : "client_dropped");
    }

    void BeforeExecute(const HostFrame& frame) override
    {
        NetManager& e = *GetNetManager();
        std::ostringstream s;
        s << "end=" << e.frameEnd << " ph=" << e.currentPhase << " t=" << e.gameTime << " p=" << e.paused
          << " |";
        for (int i = 0; i < frame.GetCount(); ++i)
        {
            s << " " << Describe(*frame.At(i));
            if (frame.At(i)->GetClass() == &EventEndBattle::ClassInfo && ++endBattles_ == 2)
            {
                battleOver_ = true;
                // How the cover map was filled while the battle ran.
                hbtest::WriteFile(out_ / (host_ ? "host_cover" : "client_cover"),
                                  "here=" + std::to_string(coverHere_) + " done=" +
                                      std::to_string(coverDone_) + " of=" + std::to_string(coverCount_) +
                                      " workers=" + std::to_string(cover_worker_count()) + "\n");
            }
        }
        line_ = s.str();
        turnBefore_ = e.turn;
    }

    void AfterExecute() override
    {
        NetManager& e = *GetNetManager();
        if (const cover_map* cover = battle_cover_map(); cover && BattleActive)
        {
            // Cells the battle read before the workers had them: computed on its thread.
            coverHere_ = cover->cells_computed_here();
            coverDone_ = cover->cells_done();
            coverCount_ = cover->cell_count();
        }
        std::ostringstream s;
        s << " | ph'=" << e.currentPhase << " reset=" << (e.turn < turnBefore_)
          << " rand=" << HB_Util::GetRandState() << " kit=" << HB_Util::GetKitRandomSeed()
          << " battle=" << BattleActive << " moving=" << MovingGroups(0) << "/" << MovingGroups(1)
          << " hash=" << std::hex << BattleHashHook(e);
        log_ << line_ << s.str() << "\n" << std::flush;
        Script(e);
    }

    void Script(NetManager& e)
    {
        if (e.currentPhase != phase_) phase_ = e.currentPhase, inPhase_ = 0;
        const int n = ++inPhase_;
        const int local = e.Link().GetLocalPlayerIndex();
        if (!e.connected) return;
        switch (phase_)
        {
            case kPhaseSession:  // the lobbies and the task-force screen
                if (host_ && n == 2)
                {
                    e.Enqueue(ScenarioData::FromOptions());
                    e.Enqueue(new EventProceedToTaskForce(e.currentPhase, e.frameEnd, -1));
                }
                if (!sentForce_ && n >= 8 && (host_ || ScenarioFileReady))
                {
                    sentForce_ = true;
                    e.Enqueue(new TaskForceData(SAI::GroupList(), SAI::GroupList(), 100 + local, local));
                }
                if (screens.taskForcesReady && !loaded_) loaded_ = true, SendDataLoaded();
                if (screens.dataLoadedReady && !asked2_) asked2_ = true, e.RequestPhase(kPhaseMenus);
                break;
            case kPhaseMenus:
                if (!host_ && n == 3) Forge(e);
                if (n == 5) e.RequestPhase(kPhaseDeployment);
                break;
            case kPhaseDeployment:
                if (n == 1 && !demodata::StartSessionBattle(fs::current_path(), "Crossroads", false))
                    log_ << "start_battle failed\n";
                if (n == 3) e.StartGame();
                break;
            case kPhaseBattle:
                SendScriptedOrders(e, n, local);
                if (!host_ && n == 12) ForgeOrders(e, local);
                if (host_ && n == 20) e.PauseGame();
                if (!host_ && n == 30) e.UnpauseGame();
                if (!host_ && n == 40) e.Enqueue(new Chat(local, "hello", Chat::kEverybody));
                // The host ends the battle only once the test has stopped and resumed it.
                if (!endSent_ && n >= BattleFrames() && (!host_ || fs::exists(out_ / "resumed")))
                {
                    endSent_ = true;
                    SendEndBattle();
                }
                break;
            default:
                break;
        }
    }

    // What a cheating client might put in its frame; the host must drop all of it.
    static void Forge(NetManager& e)
    {
        const std::int32_t ph = e.currentPhase;
        const std::int64_t end = e.frameEnd;
        // A seed no host gives: its own are milliseconds since it started.
        e.Enqueue(new SeedRandom(0, -1, -1, kForgedSeed));
        e.Enqueue(new EventEndGame(ph, end, 1));
        e.Enqueue(new EventFileMismatch(ph, end, -1));
        e.Enqueue(new EventHostToScenario(ph, end, 1));
        e.Enqueue(new EventStartGame(ph, end, 0));
        e.Enqueue(new Chat(0, "spoof host", Chat::kEverybody));
        e.Enqueue(new Chat(-1, "spoof system", Chat::kEverybody));
        e.Enqueue(new TaskForceData(SAI::GroupList(), SAI::GroupList(), 5, 0));
        RefPtr<ScenarioData> evil(ScenarioData::FromOptions());
        evil->scenarioName = "evil";
        e.Enqueue(evil.Get());
    }

    Screens screens;
    bool battleOver_ = false;

private:
    bool host_;
    fs::path out_;
    std::ofstream log_;
    std::string line_;
    std::int64_t turnBefore_ = 0;
    int phase_ = -1;
    int inPhase_ = 0;
    bool endSent_ = false;
    int endBattles_ = 0;
    bool sentForce_ = false, loaded_ = false, asked2_ = false;
    int coverHere_ = 0, coverDone_ = 0, coverCount_ = 0;
};

using hbtest::ReadFile;
using hbtest::WriteFile;

// Transport, options, data files and roster of one child process.
void SetUpChild(const char* name)
{
    net::Tuning t = net::GetTuning();
    t.listenAddress = "127.0.0.1";
    t.defaultPort = 0;
    t.enumRetryIntervalMs = 1000;  // the search ends at the host's answer
    net::SetTuning(t);
    demodata::PrepareSessionBattleData(fs::current_path());
    HB_Util::ComputeDataFileChecksums();
    current_options = RefPtr<AIOptionsC>(new AIOptionsC);
    current_options->player_name = name;
    current_options->scenario_name = "Crossroads";
    current_options->game_kind = 0;
    current_options->game_speed = 2;
    if (const char* workers = std::getenv("HB_COVER_WORKERS")) set_cover_worker_count(std::atoi(workers));
    Init();
    SAI::current_player_manager->CreateDefaultPlayers();
    SAI::current_player_manager->SetupVsComputer();
    Chat::SetHistoryLimit(5);
}

int RunHost(const fs::path& out)
{
    SetUpChild("Boss");
    NetManager& e = *GetNetManager();
    Player player(true, out);
    SetScreenSink(&player.screens);
    e.SetFrameObserver(&player);
    std::vector<std::int32_t> codes;
    SetSessionCallbackObserver([&](bool, std::int32_t code) { codes.push_back(code); });
    e.connectionSettings.port = 0;  // any free port: runs side by side never meet
    if (!e.HostSession()) return 2;
    const pid_t parent = getppid();
    const auto until = std::chrono::steady_clock::now() + kChildLimit;
    auto running = [&] { return std::chrono::steady_clock::now() < until && !hbtest::ParentGone(parent); };
    while (server_listening_port() == 0 && running()) Tick();
    WriteFile(out / "port", std::to_string(server_listening_port()));

    bool left = false;
    int framesAfterLeft = 0;
    std::int64_t lastEnd = e.frameEnd;
    while (running())
    {
        Step();
        if (!left && std::count(codes.begin(), codes.end(), 2) > 0) left = true;
        if (left && e.frameEnd != lastEnd && ++framesAfterLeft > 5) break;
        lastEnd = e.frameEnd;
        std::this_thread::sleep_for(500us);
    }
    std::ostringstream done;
    for (std::int32_t c : codes) done << "code " << c << "\n";
    done << "connected=" << e.connected << " network=" << SAI::current_player_manager->IsNetworkGame()
         << " endBattleReady=" << player.screens.endBattleReady << "\n";
    dp_log_flush();
    done << (ReadFile("dp_log.txt").find("DP: Gunner joined") != std::string::npos ? "joined-logged\n" : "");
    WriteFile(out / "host_done", done.str());
    e.SetFrameObserver(nullptr);
    e.CloseSession();
    Shutdown();
    return 0;
}

int RunClient(const fs::path& out, int port)
{
    SetUpChild("Gunner");
    fs::remove("game/battles/Crossroads.scn");  // the host sends it
    NetManager& e = *GetNetManager();
    e.connectionSettings.port = port;
    Player player(false, out);
    SetScreenSink(&player.screens);
    e.SetFrameObserver(&player);
    Tick();
    if (!e.JoinSession("127.0.0.1")) return 3;
    std::ofstream stalls(out / "client_stalls");
    bool wasStalled = false;
    std::int32_t stallTime = 0;
    auto stallStart = std::chrono::steady_clock::now();
    bool doneWritten = false;
    const pid_t parent = getppid();
    const auto until = std::chrono::steady_clock::now() + kChildLimit;
    while (std::chrono::steady_clock::now() < until && !hbtest::ParentGone(parent))
    {
        Step();
        if (e.stalled && !wasStalled)
        {
            stallTime = e.gameTime;
            stallStart = std::chrono::steady_clock::now();
            // Written at once, with the steady clock's time the parent reads too; the
            // frame end last: a line read half-written holds no frame end.
            stalls << "stall since=" << SteadyMs(stallStart) << " ph=" << e.currentPhase
                   << " started=" << e.started << " turn=" << e.turn << " end=" << e.frameEnd << std::flush;
        }
        if (!e.stalled && wasStalled)
        {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - stallStart)
                                .count();
            // The tick that ends a stall advances one turn: the time before it is the stall's.
            const std::int32_t before = e.gameTime - ((e.started && !e.paused) ? e.millisecondsPerTurn : 0);
            stalls << " ms=" << ms << " frozen=" << (before == stallTime) << " ph'=" << e.currentPhase
                   << " started'=" << e.started << "\n"
                   << std::flush;
        }
        wasStalled = e.stalled;
        if (player.battleOver_ && !doneWritten)
        {
            std::ostringstream done;
            demodata::WriteDemoScenarios("reference");
            const std::string scn = ReadFile("game/battles/Crossroads.scn");
            done << "ready=" << ScenarioFileReady
                 << " file=" << (!scn.empty() && scn == ReadFile("reference/game/battles/Crossroads.scn"))
                 << " host=" << SAI::current_player_manager->GetPlayerName(0) << "\n";
            WriteFile(out / "client_done", done.str());
            doneWritten = true;
        }
        std::this_thread::sleep_for(500us);
    }
    return 4;  // killed before this, normally
}

int RunThird(const fs::path& out, int port)
{
    SetUpChild("Third");
    NetManager& e = *GetNetManager();
    e.connectionSettings.port = port;
    const bool joined = e.JoinSession("127.0.0.1");
    WriteFile(out / "third",
              "joined=" + std::to_string(joined) + " lastError=" + std::to_string(e.lastError));
    Shutdown();
    return 0;
}

TEST(NetLockstepChild, Run)
{
    const char* role = std::getenv("HB_NETPLAY_ROLE");
    if (!role) GTEST_SKIP() << "started only by NetLockstep.TwoProcesses";
    hbtest::TempWorkDir dir;
    const fs::path out = std::getenv("HB_NETPLAY_OUT");
    const int port = std::getenv("HB_NETPLAY_PORT") ? std::atoi(std::getenv("HB_NETPLAY_PORT")) : 0;
    const std::string r = role;
    const int result = r == "host"     ? RunHost(out)
                       : r == "client" ? RunClient(out, port)
                                       : RunThird(out, port);
    EXPECT_EQ(result, 0);
    std::fflush(nullptr);
    _exit(result);  // no static tear-down races with the transport threads
}

// ---------------------------------------------------------------- the test

pid_t Spawn(const std::string& role, const fs::path& out, int port, int battleFrames)
{
    // The host fills its cover map with one worker, the client with four.
    std::vector<std::string> vars = {"HB_NETPLAY_ROLE=" + role, "HB_NETPLAY_OUT=" + out.string(),
                                     "HB_NETPLAY_PORT=" + std::to_string(port),
                                     "HB_NETPLAY_BATTLE_FRAMES=" + std::to_string(battleFrames),
                                     std::string("HB_COVER_WORKERS=") + (role == "host" ? "1" : "4")};
    return hbtest::SpawnSelf("NetLockstepChild.Run", std::move(vars));
}

std::vector<std::string> Lines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // A process killed mid-line leaves a partial last line.
    const std::string text = ReadFile(path);
    if (!text.empty() && text.back() != '\n' && !lines.empty()) lines.pop_back();
    return lines;
}

using hbtest::ChildGuard;
using hbtest::WaitFor;

// What ended a child that should still be playing: its exit (the child is
// not reaped, so its guard still can) and its lost connection; empty while it plays.
std::string ChildTrouble(const char* role, pid_t pid, const fs::path& out)
{
    std::string seen;
    siginfo_t info{};
    if (pid > 0 && waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid)
    {
        seen = std::string("the ") + role + " ended (" + (info.si_code == CLD_EXITED ? "exit " : "signal ") +
               std::to_string(info.si_status) + ")";
    }
    const fs::path dropped = out / (std::string(role) + "_dropped");
    if (fs::exists(dropped))
    {
        std::string text = ReadFile(dropped);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        seen += (seen.empty() ? "the " + std::string(role) : std::string(" after it")) +
                " lost its connection: " + text;
    }
    return seen;
}

std::string Field(const std::string& line, const std::string& key)
{
    const std::size_t at = line.find(key + "=");
    if (at == std::string::npos) return {};
    const std::size_t from = at + key.size() + 1;
    return line.substr(from, line.find(' ', from) - from);
}

void RunTwoProcesses(int battleFrames)
{
    hbtest::TempWorkDir dir;
    const fs::path out = dir.Path();
    hbtest::KeepFolder keep{out, "HB_NETPLAY_KEEP"};  // keeps the logs for a look afterwards
    ChildGuard host{Spawn("host", out, 0, battleFrames)};
    ASSERT_GT(host.pid, 0);
    // A loaded machine (or a sanitizer build filling the cover map) is slow, not
    // stuck: the waits last as long as the children's logs grow.
    const auto logs = [&] { return hbtest::FileBytes({out / "host.log", out / "client.log"}); };
    ChildGuard client;
    // A child that ends or drops the other ends the wait at once: the other's
    // log may go on growing, alone.
    const auto trouble = [&]
    {
        std::string seen = ChildTrouble("host", host.pid, out);
        const std::string other = ChildTrouble("client", client.pid, out);
        if (!other.empty()) seen += (seen.empty() ? "" : "; ") + other;
        return seen;
    };
    const auto await = [&](auto done, const char* what) -> ::testing::AssertionResult
    {
        std::string seen;
        const bool ok = hbtest::WaitWhileProgressing(
            [&]
            {
                if (done()) return true;
                seen = trouble();
                return !seen.empty();
            },
            logs, 60s);
        if (ok && seen.empty()) return ::testing::AssertionSuccess();
        const auto last = [&](const char* file)
        {
            const auto lines = Lines(out / file);
            return lines.empty() ? std::string("none") : lines.back();
        };
        return ::testing::AssertionFailure()
               << "waiting for " << what << ": " << (seen.empty() ? "the logs stopped growing" : seen)
               << "\nlast host frame: " << last("host.log") << "\nlast client frame: " << last("client.log");
    };
    ASSERT_TRUE(await([&] { return fs::exists(out / "port"); }, "the host's port"));
    const int port = std::stoi(ReadFile(out / "port"));
    ASSERT_GT(port, 0);
    client.pid = Spawn("client", out, port, battleFrames);
    ASSERT_GT(client.pid, 0);

    // A third player while both play: the session is full.
    ASSERT_TRUE(await([&] { return Lines(out / "client.log").size() >= 20; }, "20 client frames"));
    ChildGuard third{Spawn("third", out, port, battleFrames)};
    EXPECT_EQ(third.Wait(30s), 0);
    EXPECT_EQ(ReadFile(out / "third"), "joined=0 lastError=" + std::to_string(net::kSessionFull));

    // Stop the host in the battle for 3 s.
    ASSERT_TRUE(await(
        [&]
        {
            const auto lines = Lines(out / "host.log");
            return std::count_if(lines.begin(), lines.end(),
                                 [](const std::string& l)
                                 { return l.find(" ph=4 ") != std::string::npos; }) >= 60;
        },
        "60 battle frames"));
    // The client is let on until it has held at its frame end for 2.5 s: a
    // cover wait of its own (a busy machine) may come first.
    kill(host.pid, SIGSTOP);
    std::this_thread::sleep_for(3s);
    const auto heldAtFrameEnd = [&]
    {
        // The stall still open: the line after the last newline.
        const std::string text = ReadFile(out / "client_stalls");
        const std::string l = text.substr(text.rfind('\n') + 1);
        const std::string end = Field(l, "end");
        return Field(l, "ms").empty() && !end.empty() && Field(l, "turn") == end && Field(l, "ph") == "4" &&
               Field(l, "started") == "1" && std::stoll(Field(l, "since")) <= SteadyMs() - 2500;
    };
    WaitFor(heldAtFrameEnd, 30s);
    const long long resumedAt = SteadyMs();
    kill(host.pid, SIGCONT);
    WriteFile(out / "resumed", "");

    ASSERT_TRUE(await([&] { return fs::exists(out / "client_done"); }, "the end of the battle"));
    kill(client.pid, SIGKILL);
    client.Wait(10s);
    // Longer than the watchdog: on a loaded machine the host may only learn of
    // the departure from it.
    EXPECT_EQ(host.Wait(90s), 0);

    const auto hostLog = Lines(out / "host.log");
    const auto clientLog = Lines(out / "client.log");
    // From the first merged frame on (the one with the client's checksums) the logs agree line by line.
    auto firstMerged = [](const std::vector<std::string>& log)
    {
        return std::find_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.find("DataChecksum") != std::string::npos; });
    };
    const auto h0 = firstMerged(hostLog);
    const auto c0 = firstMerged(clientLog);
    ASSERT_NE(h0, hostLog.end());
    ASSERT_NE(c0, clientLog.end());
    const std::vector<std::string> host_(h0, hostLog.end());
    const std::vector<std::string> client_(c0, clientLog.end());
    ASSERT_LE(client_.size(), host_.size());
    ASSERT_GE(client_.size(), 200u);  // at least 2000 turns
    for (std::size_t i = 0; i < client_.size(); ++i) ASSERT_EQ(client_[i], host_[i]) << "frame line " << i;

    // The first merged frame: the host's phase request, the joined line, the
    // callback's seed, the merge's seed, then the client's phase request and checksums.
    std::vector<std::string> classes;
    {
        const std::string events = host_[0].substr(0, host_[0].find(" | ph'"));
        const std::regex name("([A-Za-z]+)\\(-?[0-9]");
        for (auto m = std::sregex_iterator(events.begin(), events.end(), name); m != std::sregex_iterator();
             ++m)
            classes.push_back((*m)[1]);
    }
    EXPECT_EQ(classes, (std::vector<std::string>{"EventPhaseChange", "Chat", "SeedRandom", "SeedRandom",
                                                 "EventPhaseChange", "DataChecksum"}));
    EXPECT_NE(host_[0].find("[Gunner has joined the game.]"), std::string::npos);
    EXPECT_EQ(Field(host_[0], "ph'"), "1");
    EXPECT_EQ(Field(host_[0], "reset"), "1");

    // Every phase, each frame once, frame ends by 10 except after a reset.
    std::map<std::string, int> count;
    for (std::size_t i = 0; i < client_.size(); ++i)
    {
        count[Field(client_[i], "ph")]++;
        if (i == 0) continue;
        const long end = std::stol(Field(client_[i], "end"));
        const long previous = std::stol(Field(client_[i - 1], "end"));
        EXPECT_EQ(end, Field(client_[i - 1], "reset") == "1" ? 10 : previous + 10) << client_[i];
    }
    EXPECT_GT(count["1"], 0);
    EXPECT_GT(count["2"], 0);
    EXPECT_GT(count["3"], 0);
    EXPECT_GE(count["4"], battleFrames);
    // The battle ran in every battle frame and its state moved.
    std::set<std::string> battleHashes;
    for (const std::string& l : client_)
    {
        if (Field(l, "ph") != "4") continue;
        EXPECT_EQ(Field(l, "battle"), "1") << l;
        battleHashes.insert(Field(l, "hash"));
    }
    EXPECT_GE(battleHashes.size(), static_cast<std::size_t>(battleFrames));

    auto occurrences = [&](const std::string& what)
    {
        int n = 0;
        for (const std::string& l : client_)
            for (std::size_t at = l.find(what); at != std::string::npos; at = l.find(what, at + 1)) ++n;
        return n;
    };
    // The scripted events each ran once; the file went over and the welcome arrived.
    EXPECT_EQ(occurrences("ScenarioData("), 1);
    EXPECT_EQ(occurrences("EventFileMissing("), 1);
    EXPECT_EQ(occurrences("FileXfer("), 1);
    EXPECT_EQ(occurrences("ClientWelcome("), 1);
    EXPECT_EQ(occurrences("owner0/100"), 1);
    EXPECT_EQ(occurrences("owner1/101"), 1);
    EXPECT_EQ(occurrences("EventDataLoaded("), 2);
    EXPECT_EQ(occurrences("[hello]"), 1);
    EXPECT_EQ(occurrences("EventEndBattle(4"), 2);
    EXPECT_EQ(occurrences("start_battle failed"), 0);
    // Both players' orders ran on both machines; the forged ones on neither.
    const int hostOrders = occurrences("OrderMove(4,") - occurrences(",1) g=");
    const int clientOrders = occurrences(",1) g=");
    EXPECT_GE(hostOrders, battleFrames / 5 - 2);
    EXPECT_GE(clientOrders, battleFrames / 5 - 2);
    // They reached the groups of both sides.
    EXPECT_TRUE(std::any_of(client_.begin(), client_.end(),
                            [](const std::string& l)
                            {
                                const std::string m = Field(l, "moving");
                                return !m.empty() && m[0] != '0' && m.substr(m.find('/') + 1) != "0";
                            }));
    std::ostringstream forgedX;
    forgedX << "@" << kForgedX;
    EXPECT_EQ(occurrences(forgedX.str()), 0);
    // Forged client events are in neither log.
    const std::string forgedSeed = ")=" + std::to_string(kForgedSeed) + " ";
    for (const char* forged : {"spoof", "EventEndGame", "EventFileMismatch", "EventHostToScenario",
                               forgedSeed.c_str(), "owner0/5", "EventStartGame(2"})
    {
        EXPECT_EQ(occurrences(forged), 0) << forged;
    }

    // Paused frames: the turn goes on, the game time stands.
    const auto pause =
        std::find_if(client_.begin(), client_.end(),
                     [](const std::string& l) { return l.find("EventPauseGame") != std::string::npos; });
    const auto unpause =
        std::find_if(pause, client_.end(),
                     [](const std::string& l) { return l.find("EventUnpauseGame") != std::string::npos; });
    ASSERT_NE(pause, client_.end());
    ASSERT_NE(unpause, client_.end());
    ASSERT_GT(unpause - pause, 3);
    for (auto l = pause + 1; l <= unpause; ++l) EXPECT_EQ(Field(*l, "t"), Field(*(pause + 1), "t"));
    EXPECT_NE(Field(*(unpause + 2), "t"), Field(*unpause, "t"));

    // While the host was stopped the client held at its frame end, its clock
    // stopped, and went on in the battle once the host did. Its other stalls
    // wait for cover or for the host's loading.
    const std::string stalls = ReadFile(out / "client_stalls");
    bool heldForHost = false;
    std::istringstream stallLines(stalls);
    for (std::string l; std::getline(stallLines, l);)
    {
        if (Field(l, "ms").empty()) continue;
        const long long since = std::stoll(Field(l, "since"));
        if (since > resumedAt || since + std::stoll(Field(l, "ms")) < resumedAt) continue;
        heldForHost = true;
        EXPECT_EQ(Field(l, "turn"), Field(l, "end")) << l;
        EXPECT_GE(std::stol(Field(l, "ms")), 2500) << l;
        EXPECT_EQ(Field(l, "frozen"), "1") << l;
        EXPECT_EQ(Field(l, "ph'") + Field(l, "started'"), "41") << l;
    }
    EXPECT_TRUE(heldForHost) << "resumed at " << resumedAt << "\n" << stalls;

    // The client's side of things.
    EXPECT_EQ(ReadFile(out / "client_done"), "ready=1 file=1 host=Boss\n");

    // Both filled their cover maps while they played, differently: the equal
    // hashes above did not depend on which cells were done first.
    auto cover = [&](const char* file, const char* key)
    {
        const std::string text = ReadFile(out / file);
        const std::string value = Field(text, key);
        return value.empty() ? -1 : std::stoi(value);
    };
    EXPECT_EQ(cover("host_cover", "workers"), 1);
    EXPECT_EQ(cover("client_cover", "workers"), 4);
    for (const char* file : {"host_cover", "client_cover"})
    {
        SCOPED_TRACE(ReadFile(out / file));
        EXPECT_GT(cover(file, "of"), 0);
        EXPECT_GT(cover(file, "done"), 0);
    }
    EXPECT_GT(cover("host_cover", "here") + cover("client_cover", "here"), 0)
        << "the battle read cells before the workers had them";

    // Departure: the host announces it and goes on alone.
    const std::string hostDone = ReadFile(out / "host_done");
    EXPECT_NE(hostDone.find("code 1\ncode 0\n"), std::string::npos) << hostDone;
    EXPECT_NE(hostDone.find("code 2\n"), std::string::npos) << hostDone;
    EXPECT_NE(hostDone.find("connected=0 network=0 endBattleReady=1"), std::string::npos) << hostDone;
    EXPECT_NE(hostDone.find("joined-logged"), std::string::npos) << hostDone;
    const auto left = std::find_if(hostLog.begin(), hostLog.end(),
                                   [](const std::string& l)
                                   { return l.find("[Gunner has left the game.]") != std::string::npos; });
    ASSERT_NE(left, hostLog.end());
    EXPECT_GE(hostLog.end() - left, 3);
}

TEST(NetLockstep, TwoProcesses)
{
    RunTwoProcesses(250);
}

// 10,000 battle turns; outside the default run (HB_NETPLAY_LONG=1 runs it).
TEST(NetLockstep, LongRun)
{
    if (!std::getenv("HB_NETPLAY_LONG")) GTEST_SKIP() << "set HB_NETPLAY_LONG=1 for the 10,000-turn run";
    const auto start = std::chrono::steady_clock::now();
    RunTwoProcesses(1000);
    std::cout << "long run: 10000 battle turns, equal hashes, "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                       start)
                     .count()
              << " ms\n";
}

}  // namespace
