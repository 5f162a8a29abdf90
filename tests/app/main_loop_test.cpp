#include "app/main_loop.h"
#include "Net/net_manager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "demodata/headless_battle.h"
#include "platform/input/devices.h"
#include "platform/sys/clock.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/cover_schedule.h"
#include "sim/cover_map.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "ui/screen_id.h"
#include "view/registry.h"

namespace
{

int switches = 0;
bool lastSwitch = false;
void OnSwitch(bool active)
{
    ++switches;
    lastSwitch = active;
}

// The window's state (and the quit flag) as at start-up while a test lives,
// and put back after it.
class WindowState
{
public:
    WindowState()
        : active_(WindowActive),
          shown_(WindowShown),
          minimised_(WindowMinimised),
          skip_(SkipFirstActivateApp),
          quit_(AppState.quit)
    {
        WindowActive = WindowShown = 1;
        WindowMinimised = 0;
        SkipFirstActivateApp = 1;
        AppState.quit = 0;
        switches = 0;
        lastSwitch = false;
    }
    ~WindowState()
    {
        WindowActive = active_;
        WindowShown = shown_;
        WindowMinimised = minimised_;
        SkipFirstActivateApp = skip_;
        AppState.quit = quit_;
    }
    WindowState(const WindowState&) = delete;
    WindowState& operator=(const WindowState&) = delete;

private:
    std::uint8_t active_, shown_, minimised_, skip_;
    std::int32_t quit_;
};

TEST(MainLoopClock, FrameDeltaAndPlayTime)
{
    WindowState state;
    std::uint32_t now = 5000;
    hbtest::MillisecondSourceGuard clock([&] { return now; });
    ResetFrameClock();
    PlayTimeMs = 0;
    WindowActive = 1;
    WindowMinimised = 0;
    CurrentScreenId = kBattleScreenId;
    now += 70;
    EXPECT_EQ(UpdateFrameDelta(false), 70);
    EXPECT_EQ(FrameDelta, 70);
    EXPECT_EQ(PlayTimeMs, 70);
    EXPECT_EQ(LastPassTimeMs(), 5070u);
    HB_Net::GetElapsedTime();  // the turn engine now counts from this pass
    now += 30;
    UpdateFrameDelta(true);  // paused: no play time
    EXPECT_EQ(PlayTimeMs, 70);
    EXPECT_EQ(HB_Net::GetElapsedTime(), 30) << "each pass tells the turn engine its time stamp";
    WindowMinimised = 1;
    now += 2000;
    EXPECT_EQ(UpdateFrameDelta(false), 2000);  // the raw difference is still returned
    EXPECT_EQ(FrameDelta, 0);
    WindowMinimised = 0;
    WindowActive = 0;  // shown but without the focus: no time either
    now += 50;
    EXPECT_EQ(UpdateFrameDelta(false), 50);
    EXPECT_EQ(FrameDelta, 0);
    EXPECT_EQ(PlayTimeMs, 70);
    WindowActive = 1;
    CurrentScreenId = 0;
    now = 10;  // the 32-bit clock wraps
    ResetFrameClock();
    now = 0xFFFFFFF0u;
    ResetFrameClock();
    now = 0x10;
    EXPECT_EQ(UpdateFrameDelta(false), 0x20);

    std::int64_t ticks = 123456789;
    hbtest::PerformanceSourceGuard counter([&] { return ticks; }, 10000);
    PerformanceTimer.Init();
    EXPECT_EQ(PerformanceTimer.countsPerMs, 10);
    EXPECT_EQ(PerformanceTimer.GetMilliseconds(), 12345678);
}

TEST(MainLoopClock, WindowEvents)
{
    WindowState state;
    sys::Event e;
    e.type = sys::EventType::Activate;
    e.active = true;
    EXPECT_FALSE(MainWindowProc(e, &OnSwitch));
    EXPECT_EQ(switches, 0);  // the first activation changes nothing
    sys::Event minimise;
    minimise.type = sys::EventType::Minimise;
    minimise.minimised = true;
    MainWindowProc(minimise, &OnSwitch);
    EXPECT_EQ(WindowMinimised, 1);
    EXPECT_EQ(WindowShown, 0);
    EXPECT_EQ(WindowActive, 1);
    EXPECT_EQ(switches, 0);  // minimising alone switches nothing
    e.active = false;
    MainWindowProc(e, &OnSwitch);
    EXPECT_EQ(WindowActive, 0);
    EXPECT_EQ(WindowMinimised, 1);  // losing the focus keeps the window minimised
    EXPECT_EQ(WindowShown, 0);
    EXPECT_EQ(switches, 1);
    EXPECT_FALSE(lastSwitch);
    minimise.minimised = false;
    MainWindowProc(minimise, &OnSwitch);
    EXPECT_EQ(WindowShown, 1);
    EXPECT_EQ(WindowMinimised, 0);
    EXPECT_EQ(WindowActive, 0);
    e.active = true;
    MainWindowProc(e, &OnSwitch);
    EXPECT_EQ(WindowActive, 1);
    EXPECT_TRUE(lastSwitch);

    sys::Event wheel;
    wheel.type = sys::EventType::MouseWheel;
    wheel.wheelDelta = -120;
    wheel.keyFlags = sys::kKeyFlagMiddleButton;
    MainWindowProc(wheel);
    EXPECT_EQ(MouseWheelDelta, -120);
    EXPECT_EQ(MouseWheelKeys, 1);
    EXPECT_EQ(MouseWheelDeltaMiddle, -120);

    // While the program is quitting, the focus no longer switches the application.
    AppState.quit = 1;
    e.active = false;
    MainWindowProc(e, &OnSwitch);
    EXPECT_EQ(WindowActive, 0);
    EXPECT_EQ(switches, 2);
    EXPECT_TRUE(lastSwitch);

    sys::Event close;
    close.type = sys::EventType::Close;
    EXPECT_TRUE(MainWindowProc(close));
}

}  // namespace

#include "util/grid_bounds.h"

namespace
{
TEST(GridBounds, InitAndConversions)
{
    GridBoundsSource s;
    s.landPatchesX = 8;
    s.landPatchesZ = 8;
    s.logicCellsX = 576;
    s.logicCellsZ = 500;
    TerrainGridBounds.Init(s);
    EXPECT_EQ(TerrainGridBounds.worldWidth, 1440.0f);
    EXPECT_EQ(TerrainGridBounds.worldDepth, 1440.0f);
    EXPECT_EQ(TerrainGridBounds.lastCellX, 572.0f);
    EXPECT_EQ(TerrainGridBounds.lastCellY, 76.0f);
    EXPECT_EQ(TerrainGridBounds.lastCellZ, 496.0f);
    float v[3] = {7.4f, 0.0f, 0.0f};
    TerrainGridBounds.WorldToGrid(v);
    EXPECT_NEAR(v[0], 2.96f, 1e-5f);
    EXPECT_EQ(static_cast<int>(v[0]), 2);
    float g[3] = {2.0f, 0.0f, 1.0f};
    TerrainGridBounds.GridToWorld(g);
    EXPECT_EQ(g[0], 5.0f);
    EXPECT_EQ(g[2], 2.5f);
    TerrainGridBoundsClass again = TerrainGridBounds;
    TerrainGridBounds.Init(s);
    EXPECT_EQ(again.worldWidth, TerrainGridBounds.worldWidth);
    EXPECT_EQ(again.lastCellX, TerrainGridBounds.lastCellX);
}
}  // namespace

#include "app/app_state.h"
#include "app/tick_log.h"

namespace
{
// A scripted turn engine and clock for the loop.
struct LoopScript
{
    static inline std::uint32_t now = 0, lastElapsedAt = 0;
    static inline std::vector<int> steps;
    static inline int renders = 0, netTicks = 0, waits = 0;
    static inline std::vector<std::uint32_t> waitTimeouts;
    static inline bool still = false;
    static inline std::vector<sys::Event> events;

    static void Reset()
    {
        now = 100000;
        lastElapsedAt = now;
        steps.clear();
        renders = netTicks = waits = 0;
        waitTimeouts.clear();
        still = false;
        events.clear();
    }
    static bool Step(std::int32_t ms)
    {
        steps.push_back(ms);
        return true;
    }
    static void Net() { ++netTicks; }
    static void Draw() { ++renders; }
    static std::int32_t PerTurn() { return 67; }
    static bool Still() { return still; }
    static bool Paused() { return still; }
    static std::int32_t Elapsed()
    {
        auto d = static_cast<std::int32_t>(now - lastElapsedAt);
        lastElapsedAt = now;
        return d;
    }
    // No event comes; the wait takes its whole time.
    static bool Wait(sys::Event&, std::uint32_t timeoutMs)
    {
        ++waits;
        waitTimeouts.push_back(timeoutMs);
        now += timeoutMs;
        return false;
    }
    static bool Poll(sys::Event& e)
    {
        if (events.empty()) return false;
        e = events.front();
        events.erase(events.begin());
        return true;
    }
    static MainLoopHooks Hooks()
    {
        MainLoopHooks h;
        h.frameStep = &Step;
        h.netTick = &Net;
        h.render = &Draw;
        h.millisecondsPerTurn = &PerTurn;
        h.standsStill = &Still;
        h.paused = &Paused;
        h.elapsedTime = &Elapsed;
        h.waitEvent = &Wait;
        h.pollEvent = &Poll;
        return h;
    }
};

class MainLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoopScript::Reset();
        ResetFrameClock();
        TickAccumulator = 0;
    }
    WindowState window_;
    hbtest::MillisecondSourceGuard clock_{[] { return LoopScript::now; }};
};

TEST_F(MainLoopTest, CatchesUpOneTickPerPass)
{
    const MainLoopHooks hooks = LoopScript::Hooks();
    LoopScript::now += 2000;
    for (int pass = 1; pass <= 31; ++pass)
    {
        const std::size_t before = LoopScript::steps.size();
        ASSERT_TRUE(MainLoopPass(hooks));
        EXPECT_EQ(LoopScript::steps.size() - before, pass <= 30 ? 1u : 0u) << "pass " << pass;
        LoopScript::now += 1;
    }
    EXPECT_EQ(LoopScript::renders, 30);
    EXPECT_EQ(LoopScript::netTicks, 30);
    for (int ms : LoopScript::steps) EXPECT_EQ(ms, 67);
}

TEST_F(MainLoopTest, PausedTicksStandStillAndMinimisedWaits)
{
    const MainLoopHooks hooks = LoopScript::Hooks();
    LoopScript::still = true;
    LoopScript::now += 70;
    MainLoopPass(hooks);
    ASSERT_EQ(LoopScript::steps.size(), 1u);
    EXPECT_EQ(LoopScript::steps[0], 0);  // game time stands still
    EXPECT_EQ(LoopScript::renders, 1);

    // A pass with nothing due sleeps until the next turn instead of spinning.
    const int waitsBefore = LoopScript::waits;
    MainLoopPass(hooks);
    EXPECT_GT(LoopScript::waits, waitsBefore);

    LoopScript::still = false;
    sys::Event minimise;
    minimise.type = sys::EventType::Minimise;
    minimise.minimised = true;
    LoopScript::events.push_back(minimise);
    MainLoopPass(hooks);  // the event is this pass's message
    EXPECT_EQ(WindowShown, 0);
    const std::size_t steps = LoopScript::steps.size();
    LoopScript::waitTimeouts.clear();
    for (int i = 0; i < 5; ++i) MainLoopPass(hooks);
    EXPECT_EQ(LoopScript::steps.size(), steps);  // nothing runs while minimised
    // Every minimised pass blocks on the event queue instead of spinning.
    EXPECT_EQ(LoopScript::waitTimeouts, std::vector<std::uint32_t>(5, 1000));

    sys::Event restore;
    restore.type = sys::EventType::Minimise;
    restore.minimised = false;
    LoopScript::events.push_back(restore);
    MainLoopPass(hooks);
    LoopScript::now += 1;
    MainLoopPass(hooks);
    // The minimised time arrives in one piece and is worked off one tick per pass.
    EXPECT_EQ(LoopScript::steps.size(), steps + 1);
    EXPECT_GT(TickAccumulator, 4000);
}

TEST_F(MainLoopTest, InputEventsAreNotPassMessages)
{
    const MainLoopHooks hooks = LoopScript::Hooks();
    for (int i = 0; i < 100; ++i)
    {
        sys::Event motion;
        motion.type = sys::EventType::MouseMotion;
        motion.x = i;
        LoopScript::events.push_back(motion);
    }
    LoopScript::now += 67;
    MainLoopPass(hooks);
    EXPECT_EQ(LoopScript::steps.size(), 1u);  // the burst did not starve the tick
    EXPECT_TRUE(LoopScript::events.empty());

    // A held key's repeats are not new presses: the keyboard's buffer gets one down and one up.
    input::Devices& devices = InputDevices();
    hbtest::OnExit release([&devices] { devices.OnFocus(false); });
    devices.OnFocus(true);
    const input::Result acquired = devices.AcquireKeyboard();
    ASSERT_TRUE(acquired == input::Result::Ok || acquired == input::Result::AlreadyAcquired);
    input::BufferedEvent buffer[input::kEventBufferSize];
    int count = 0;
    devices.ReadKeyEvents(buffer, input::kEventBufferSize, count);  // whatever came before
    for (int i = 0; i < 5; ++i)
    {
        sys::Event key;
        key.type = sys::EventType::Key;
        key.scancode = 4;  // A
        key.down = i < 4;
        key.repeat = i > 0 && i < 4;
        LoopScript::events.push_back(key);
    }
    LoopScript::now += 67;
    MainLoopPass(hooks);
    devices.ReadKeyEvents(buffer, input::kEventBufferSize, count);
    EXPECT_EQ(count, 2);

    sys::Event close;
    close.type = sys::EventType::Close;
    LoopScript::events.push_back(close);
    EXPECT_FALSE(MainLoopPass(hooks));
    EXPECT_EQ(AppState.quit, 1);
    EXPECT_FALSE(MainLoopPass(hooks));
}

TEST_F(MainLoopTest, MinimisedThenUnfocusedKeepsWaiting)
{
    const MainLoopHooks hooks = LoopScript::Hooks();
    auto push = [](sys::EventType type, bool flag)
    {
        sys::Event e;
        e.type = type;
        e.minimised = e.active = flag;
        LoopScript::events.push_back(e);
    };
    push(sys::EventType::Minimise, true);
    push(sys::EventType::Activate, false);
    MainLoopPass(hooks);
    MainLoopPass(hooks);
    EXPECT_EQ(WindowShown, 0);
    EXPECT_EQ(WindowActive, 0);
    LoopScript::waitTimeouts.clear();
    for (int i = 0; i < 3; ++i) MainLoopPass(hooks);
    EXPECT_EQ(LoopScript::waitTimeouts, std::vector<std::uint32_t>(3, 1000));

    // Focus alone does not show a minimised window.
    push(sys::EventType::Activate, true);
    MainLoopPass(hooks);
    LoopScript::waitTimeouts.clear();
    MainLoopPass(hooks);
    EXPECT_EQ(LoopScript::waitTimeouts, std::vector<std::uint32_t>{1000});
    EXPECT_TRUE(LoopScript::steps.empty());

    push(sys::EventType::Minimise, false);
    MainLoopPass(hooks);
    MainLoopPass(hooks);
    EXPECT_EQ(LoopScript::steps.size(), 1u);
}

TEST_F(MainLoopTest, EndsByItselfAfterTheSetTime)
{
    const std::uint32_t start = LoopScript::now;
    EXPECT_EQ(MainLoop(LoopScript::Hooks(), 500), 0);
    EXPECT_EQ(AppState.quit, 1);
    EXPECT_GE(LoopScript::now - start, 500u);
    EXPECT_LT(LoopScript::now - start, 600u);
    EXPECT_GE(LoopScript::steps.size(), 6u);
}

// A turn that takes about 3 ms of the thread's CPU.
// Spins on the thread's CPU clock for `us`.
void SpinCpu(std::int64_t us)
{
    const std::int64_t until = sys::ThreadCpuMicroseconds() + us;
    volatile std::uint64_t spin = 0;
    while (sys::ThreadCpuMicroseconds() < until) spin = spin + 1;
}

// The turn's parts and the picture, each taking known CPU or wall time.
bool BusyStep(std::int32_t ms)
{
    SpinCpu(3000);
    return LoopScript::Step(ms);
}
void BusyNet()
{
    SpinCpu(2000);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    LoopScript::Net();
}
void SleepyDraw()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    LoopScript::Draw();
}

TEST_F(MainLoopTest, TheTickLogWritesEachTurnsTimesAndStillRunsTheTurn)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("hb_tick_log_" + std::to_string(::getpid()) + ".txt");
    MainLoopHooks hooks = LoopScript::Hooks();
    hooks.frameStep = &BusyStep;
    hooks.netTick = &BusyNet;
    hooks.render = &SleepyDraw;
    const MainLoopHooks plain = hooks;
    EXPECT_FALSE(StartTickLog((path / "no_such_folder" / "log").string(), hooks));
    EXPECT_EQ(hooks.frameStep, plain.frameStep);
    EXPECT_EQ(hooks.render, plain.render);
    ASSERT_TRUE(StartTickLog(path.string(), hooks));
    ASSERT_TRUE(StartTickLog(path.string(), hooks))
        << "started again on the hooks it wraps: they stay as they are";
    // Two turns are due, then a pass has none (it sleeps until the next), then the third.
    LoopScript::now += 2 * 67 + 6;
    int passes = 0;
    while (LoopScript::steps.size() < 3 && passes < 10)
    {
        ASSERT_TRUE(MainLoopPass(hooks));
        LoopScript::now += 1;
        ++passes;
    }
    EXPECT_EQ(passes, 4) << "a pass without a turn between the turns";
    // A picture with no turn of its own writes no line.
    hooks.render();
    StopTickLog();
    EXPECT_EQ(LoopScript::steps.size(), 3u);
    EXPECT_EQ(LoopScript::netTicks, 3);
    EXPECT_EQ(LoopScript::renders, 4);

    std::ifstream in(path);
    std::string line;
    std::vector<std::vector<long long>> turns;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::vector<long long> v;
        for (long long x; fields >> x;) v.push_back(x);
        turns.push_back(v);
    }
    std::filesystem::remove(path);
    ASSERT_EQ(turns.size(), 3u) << "a line for each turn, none for a pass or a picture without one";
    const HB_Net::NetManager* engine = HB_Net::GetNetManager();
    for (const auto& t : turns)
    {
        ASSERT_EQ(t.size(), 7u);
        EXPECT_EQ(t[1], engine ? engine->currentPhase : -1);
        EXPECT_GE(t[3], 4900) << "the turn's CPU takes in the frame step and the engine's tick";
        EXPECT_GE(t[4], 14900) << "its wall time, the engine's sleep with it";
        EXPECT_LE(t[3] + 8000, t[4]) << "the turn's CPU and wall time in their columns";
        EXPECT_GE(t[6], 19900) << "the picture's wall time";
        EXPECT_LE(t[5] + 15000, t[6]) << "the picture's CPU, apart from the turn's and from its wall time";
    }
    EXPECT_LE(turns[0][0], turns[2][0]);
}

// Idle work on the script's clock: each piece takes `pieceMs`; after the
// `eventAfter`-th a window event comes; `left` pieces there are to do.
struct IdleScript
{
    static inline std::vector<std::uint32_t> startedAt;
    static inline std::uint32_t pieceMs = 5;
    static inline int left = 1000, eventAfter = -1;
    static inline bool (*real)() = nullptr;  // also runs this, when set

    static void Reset()
    {
        startedAt.clear();
        pieceMs = 5;
        left = 1000;
        eventAfter = -1;
        real = nullptr;
    }
    static bool Piece()
    {
        if (left <= 0) return false;
        if (real && !real()) return false;
        --left;
        startedAt.push_back(LoopScript::now);
        LoopScript::now += pieceMs;
        if (static_cast<int>(startedAt.size()) == eventAfter)
        {
            sys::Event wheel;
            wheel.type = sys::EventType::MouseWheel;
            wheel.wheelDelta = 240;
            LoopScript::events.push_back(wheel);
        }
        return true;
    }
    static MainLoopHooks Hooks()
    {
        MainLoopHooks h = LoopScript::Hooks();
        h.idleWork = &Piece;
        return h;
    }
};

class MainLoopIdleTest : public MainLoopTest
{
protected:
    void SetUp() override
    {
        MainLoopTest::SetUp();
        IdleScript::Reset();
    }
    // Runs the turn that is due, so that the next pass has nothing due for a whole turn.
    void RunDueTurn(const MainLoopHooks& hooks)
    {
        LoopScript::now += 1;
        LoopScript::lastElapsedAt = LoopScript::now;
        TickAccumulator = 67;
        const std::size_t steps = LoopScript::steps.size();
        MainLoopPass(hooks);
        ASSERT_EQ(LoopScript::steps.size(), steps + 1);
        LoopScript::waitTimeouts.clear();
        IdleScript::startedAt.clear();
    }
};

TEST_F(MainLoopIdleTest, TimeBeforeTheNextTurnGoesToIdleWorkThatEndsBeforeTheTurnIsDue)
{
    const MainLoopHooks hooks = IdleScript::Hooks();
    for (int turn = 0; turn < 3; ++turn)
    {
        RunDueTurn(hooks);
        const std::uint32_t due = LoopScript::now + 67;
        MainLoopPass(hooks);
        // Most of the turn went to the work, none of it past the turn's time,
        // and the rest was slept.
        EXPECT_GE(IdleScript::startedAt.size(), 10u) << "turn " << turn;
        for (const std::uint32_t at : IdleScript::startedAt) EXPECT_LE(at + IdleScript::pieceMs, due);
        EXPECT_EQ(LoopScript::now, due);
        ASSERT_EQ(LoopScript::waitTimeouts.size(), 1u);
        EXPECT_LT(LoopScript::waitTimeouts[0], 67u - 5u * 10u);
        const std::size_t steps = LoopScript::steps.size();
        MainLoopPass(hooks);
        EXPECT_EQ(LoopScript::steps.size(), steps + 1) << "the turn runs once its time has come";
    }
}

// A piece starts only when the piece as long as the longest recent one, and
// the margin, end before the next turn is due.
TEST_F(MainLoopIdleTest, APieceStartsOnlyWhenItEndsWithTheMarginBeforeTheTurn)
{
    const MainLoopHooks hooks = IdleScript::Hooks();
    IdleScript::pieceMs = 6;
    const struct
    {
        std::uint32_t dueInMs;
        std::size_t pieces;
    } cases[] = {
        {10, 1},  // 4 ms left after the first: too few for a second
        {8, 0},   // the pieces are known to take 6 ms now: none fits with the margin
        {10, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "due in " << c.dueInMs);
        RunDueTurn(hooks);
        LoopScript::now += 67 - c.dueInMs;
        const std::uint32_t due = LoopScript::now + c.dueInMs;
        MainLoopPass(hooks);
        EXPECT_EQ(IdleScript::startedAt.size(), c.pieces);
        EXPECT_EQ(LoopScript::now, due) << "the rest slept";
    }
}

// A few slow pieces (the machine busy for a moment) raise the estimate; once
// the pieces are quick again it comes down all the way, so the last few ms
// before a turn are used again.
TEST_F(MainLoopIdleTest, AfterSlowPiecesTheEstimateComesBackDown)
{
    const MainLoopHooks hooks = IdleScript::Hooks();
    IdleScript::pieceMs = 7;
    RunDueTurn(hooks);
    MainLoopPass(hooks);
    ASSERT_FALSE(IdleScript::startedAt.empty());
    IdleScript::pieceMs = 1;
    for (int turn = 0; turn < 3; ++turn)
    {
        RunDueTurn(hooks);
        MainLoopPass(hooks);
    }
    RunDueTurn(hooks);
    LoopScript::now += 67 - 6;
    MainLoopPass(hooks);
    EXPECT_EQ(IdleScript::startedAt.size(), 3u) << "1 ms pieces with 6 ms to the turn and a 3 ms margin";
}

TEST_F(MainLoopIdleTest, AWindowEventEndsTheIdleWorkAfterThePieceUnderWay)
{
    const MainLoopHooks hooks = IdleScript::Hooks();
    RunDueTurn(hooks);
    IdleScript::eventAfter = 2;
    MouseWheelDelta = 0;
    const int waits = LoopScript::waits;
    MainLoopPass(hooks);
    EXPECT_EQ(IdleScript::startedAt.size(), 2u);
    EXPECT_EQ(LoopScript::waits, waits) << "no sleep with an event waiting";
    MainLoopPass(hooks);
    EXPECT_EQ(MouseWheelDelta, 240) << "the next pass takes the event";
    EXPECT_EQ(IdleScript::startedAt.size(), 2u);
}

TEST_F(MainLoopIdleTest, WithNoIdleWorkLeftThePassSleepsTheWholeTurn)
{
    // The game's own work: nothing while no battle's cover map fills in.
    ASSERT_NE(DefaultMainLoopHooks().idleWork, nullptr);
    EXPECT_FALSE(DefaultMainLoopHooks().idleWork());
    for (bool withHook : {true, false})
    {
        MainLoopHooks hooks = IdleScript::Hooks();
        if (!withHook) hooks.idleWork = nullptr;
        IdleScript::left = 0;
        RunDueTurn(hooks);
        MainLoopPass(hooks);
        EXPECT_TRUE(IdleScript::startedAt.empty());
        EXPECT_EQ(LoopScript::waitTimeouts, std::vector<std::uint32_t>{67}) << "hook " << withHook;
    }
    // Work that runs out part way: the rest of the turn is slept in one wait.
    IdleScript::left = 3;
    const MainLoopHooks hooks = IdleScript::Hooks();
    RunDueTurn(hooks);
    MainLoopPass(hooks);
    EXPECT_EQ(IdleScript::startedAt.size(), 3u);
    EXPECT_EQ(LoopScript::waitTimeouts, std::vector<std::uint32_t>{67 - 3 * 5});
}

// The game's idle work on a real battle whose cover map fills in with no
// workers: the pieces are parts of cover cells, each a piece of the loop.
TEST_F(MainLoopIdleTest, ABattleFillingItsCoverMapHasItsCellsComputedInTheIdleTime)
{
    hbtest::TempWorkDir dir;
    set_cover_worker_count(0);
    hbtest::OnExit workers([] { set_cover_worker_count(-1); });
    demodata::HeadlessBattle battle(dir.Path(), 5, "Crossroads", false);
    battle.UseCoverCache(false);
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path() / "models/world", ignored))
        if (e.path().extension() == ".cov") std::filesystem::remove(e.path(), ignored);
    ASSERT_TRUE(battle.Start("Crossroads", false, 5));
    const cover_map* cover = battle_cover_map();
    ASSERT_TRUE(cover && !cover->complete());
    IdleScript::real = &advance_battle_cover_in_idle_time;
    const MainLoopHooks hooks = IdleScript::Hooks();
    RunDueTurn(hooks);
    const int parts = cover->cell_parts_computed(), done = cover->cells_done();
    const std::uint32_t due = LoopScript::now + 67;
    MainLoopPass(hooks);
    const int pieces = static_cast<int>(IdleScript::startedAt.size());
    EXPECT_GE(pieces, 10);
    EXPECT_EQ(cover->cell_parts_computed() - parts, pieces);
    EXPECT_GT(cover->cells_done(), done);
    EXPECT_EQ(battle_cover_idle_work_done().parts, pieces);
    EXPECT_EQ(LoopScript::now, due);
}

// Writes "name phase dt" for every update it gets.
class PhaseProbe : public Updateable
{
public:
    PhaseProbe(const char* name, bool alsoPhase0, std::vector<std::string>& log)
        : Updateable(90000, name), log_(log)
    {
        phase0 = alsoPhase0 ? 1 : 0;
    }
    void Update(float dt) override
    {
        log_.push_back(std::string(GetName()) + " " + std::to_string(CurrentUpdatePhase) + " " +
                       std::to_string(static_cast<int>(dt * 1000.0f + 0.5f)));
    }

private:
    std::vector<std::string>& log_;
};

TEST(FrameStep, PhaseZeroRunsBeforePhaseOneEveryTick)
{
    std::vector<std::string> log;
    PhaseProbe model("model", true, log);
    PhaseProbe screen("screen", false, log);
    FrameStep(50);
    FrameStep(0);  // game time stands still: both phases run with the last tick length
    const std::vector<std::string> expected = {"model 0 50", "model 1 50", "screen 1 50",
                                               "model 0 50", "model 1 50", "screen 1 50"};
    EXPECT_EQ(log, expected);
}

TEST(FrameStep, TickLengthAndStillTicks)
{
    FrameStep(67);
    EXPECT_EQ(TickMs, 67);
    EXPECT_FLOAT_EQ(TickSeconds, 0.067f);
    FrameStep(0);  // keeps the last non-zero tick
    EXPECT_EQ(TickMs, 67);
    FrameStep(50);
    EXPECT_EQ(TickMs, 50);
}
}  // namespace
