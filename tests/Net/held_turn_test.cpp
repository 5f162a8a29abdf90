// Two turn engines in one process, a host and its client, joined by an
// in-memory wire. One of them holds a frame back as if its cover cells were
// still being computed, longer than the watchdog's two periods: the other
// must not drop it, and the game goes on once the hold ends. A machine that
// really stops, or holds past the longest hold, still gets dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Net/frame.h"
#include "Net/game_events.h"
#include "Net/net_manager.h"
#include "Net/packet.h"
#include "Net/ping.h"
#include "net_test_support.h"
#include "support/guards.h"

namespace
{
using namespace nettest;
using HB_Net::NetManager;
using HB_Util::RefPtr;

std::uint32_t now = 0;

// What each machine sends, in order, until the other takes it.
struct Wire
{
    std::deque<Bytes> toHost, toClient;
};

class WireLink : public HB_Net::SessionLink
{
public:
    WireLink(Wire& wire, bool host) : wire_(wire), host_(host) {}

    bool IsConnected() const override { return open; }
    bool IsHost() const override { return host_; }
    bool IsNetworkGame() const override { return true; }
    int GetLocalPlayerIndex() const override { return host_ ? 0 : 1; }
    bool ServerSendAll(const std::uint8_t* b, int n) override { return Send(b, n); }
    bool ClientSend(const std::uint8_t* b, int n) override { return Send(b, n); }
    bool ServerReceive(std::vector<std::uint8_t>& b) override { return Receive(b); }
    bool ClientReceive(std::vector<std::uint8_t>& b) override { return Receive(b); }
    std::uint32_t NewSessionSeed() override { return 4242; }
    bool AcceptClientEvent(HB_Net::Event& e) override
    {
        e.playerIndex = 1;
        return e.GetClass() == &TestOrder::ClassInfo;
    }
    void CloseSession() override { open = false; }
    void ShowConnectionLost() override
    {
        ++lost;
        lostAt = now;
    }

    void DropClient() override { ++drops; }

    bool open = true;
    int lost = 0;
    int drops = 0;  // the host's lobby let its client go
    std::uint32_t lostAt = 0;
    int pings = 0;           // the watchdog's own
    int replies = 0;         // answers to the other's
    int holdingReplies = 0;  // of which said that this machine holds its turn

private:
    bool Send(const std::uint8_t* b, int n)
    {
        if (!open) return false;
        RefPtr<HB_Net::Packet> packet(new HB_Net::Packet(b, n));
        if (const auto* ping = dynamic_cast<const HB_Net::Ping*>(packet->GetObject()))
        {
            ++(ping->sequence < 0 ? replies : pings);
            holdingReplies += ping->sequence == HB_Net::Ping::kHoldingReply;
        }
        (host_ ? wire_.toClient : wire_.toHost).emplace_back(b, b + n);
        return true;
    }
    bool Receive(std::vector<std::uint8_t>& b)
    {
        std::deque<Bytes>& in = host_ ? wire_.toHost : wire_.toClient;
        if (!open || in.empty()) return false;
        b = std::move(in.front());
        in.pop_front();
        return true;
    }

    Wire& wire_;
    bool host_;
};

// One line per frame run: its end and the values of its orders.
class FrameLog : public NetManager::FrameObserver
{
public:
    void BeforeExecute(const HB_Net::HostFrame& frame) override
    {
        std::string line = std::to_string(frame.turn) + ":";
        for (int i = 0; i < frame.GetCount(); ++i)
            if (const auto* order = dynamic_cast<const TestOrder*>(frame.At(i)))
                line += " " + std::to_string(order->value);
        lines.push_back(line);
    }
    void AfterExecute() override {}

    std::vector<std::string> lines;
};

struct Machine
{
    Machine(Wire& wire, bool host, bool lobbyLeft) : link(wire, host)
    {
        // The frame before the session is the machine's own, as when a client joins.
        engine.currentPhase = HB_Net::kPhaseBattle;
        engine.running = true;
        engine.Tick();
        engine.SetSessionLink(&link);
        engine.connected = true;
        engine.lobbyLeft = lobbyLeft;
        engine.clientHeardMs = now;
        engine.SetFrameObserver(&log);
    }
    ~Machine() { engine.SetFrameObserver(nullptr); }
    bool Ran(std::int64_t end) const
    {
        const std::string prefix = std::to_string(end) + ":";
        for (const std::string& l : log.lines)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }

    WireLink link;
    NetManager engine;
    FrameLog log;
};

class HeldTurn : public ::testing::Test
{
protected:
    void SetUp() override { Start(); }
    void TearDown() override { TestOrder::log.clear(); }

    // A fresh pair of machines at turn 0, in the battle phase. A host that
    // has not left its lobby is one that went straight from it to the battle.
    void Start(bool lobbyLeft = true)
    {
        now = 0xFFFF0000u;  // the hold spans the clock's wrap
        TestOrder::log.clear();
        client.reset();
        host.reset();
        wire = std::make_unique<Wire>();
        host = std::make_unique<Machine>(*wire, true, lobbyLeft);
        client = std::make_unique<Machine>(*wire, false, lobbyLeft);
        heldPasses = 0;
        passes_ = 0;
        holdBegan_ = false;
    }

    // One pass of both main loops, 50 real milliseconds apart; each side
    // gives an order every seventh pass.
    void Pass(bool hostTicks = true, bool clientTicks = true)
    {
        now += 50;
        ++passes_;
        if (hostTicks)
        {
            if (passes_ % 7 == 0) host->engine.Enqueue(new TestOrder(HB_Net::kPhaseBattle, 1000 + passes_));
            host->engine.Tick();
        }
        if (clientTicks)
        {
            if (passes_ % 7 == 3) client->engine.Enqueue(new TestOrder(HB_Net::kPhaseBattle, 2000 + passes_));
            client->engine.Tick();
        }
    }
    // Holds the frame for `end` on the machine from the first time it would
    // run until `forMs` later.
    void HoldFrame(Machine& m, std::int64_t end, std::uint32_t forMs)
    {
        m.engine.SetCoverCheck(
            [this, end, forMs](const HB_Net::HostFrame& frame)
            {
                if (frame.turn != end) return true;
                if (!holdBegan_)
                {
                    holdBegan_ = true;
                    holdStart_ = now;
                }
                ++heldPasses;
                return now - holdStart_ >= forMs;
            });
    }

    // The client's program runs no more frames, but its connection answers
    // every ping with `reply`, as a stuck or forged peer's would.
    void ClientAnswersPingsOnly(std::int32_t reply)
    {
        while (!wire->toClient.empty())
        {
            const Bytes b = std::move(wire->toClient.front());
            wire->toClient.pop_front();
            RefPtr<HB_Net::Packet> packet(new HB_Net::Packet(b.data(), static_cast<int>(b.size())));
            const auto* ping = dynamic_cast<const HB_Net::Ping*>(packet->GetObject());
            if (!ping || ping->sequence < 0) continue;
            RefPtr<HB_Net::Ping> answer(new HB_Net::Ping(0, -1, 1, reply));
            wire->toHost.push_back(Serialise(answer.Get()));
        }
    }

    hbtest::MillisecondSourceGuard clock{[] { return now; }};
    std::unique_ptr<Wire> wire;
    std::unique_ptr<Machine> host, client;
    int heldPasses = 0;

private:
    int passes_ = 0;
    bool holdBegan_ = false;
    std::uint32_t holdStart_ = 0;
};

TEST_F(HeldTurn, AHeldMachineAnswersPingsAndTheGameGoesOnWhenItsHoldEnds)
{
    constexpr std::uint32_t kHoldMs = HB_Net::kHeldFrameWaitMs - 10000;
    static_assert(kHoldMs > HB_Net::kFrameWaitMs + 10000, "the hold outlasts a plain frame wait");
    constexpr std::int64_t kHeld = 100;
    struct Row
    {
        const char* what;
        bool hostHolds;
        bool lobbyLeft;
    };
    for (const Row& row : {Row{"the host holds", true, true}, Row{"the client holds", false, true},
                           Row{"the client holds, the host never left its lobby", false, false}})
    {
        SCOPED_TRACE(row.what);
        const bool hostHolds = row.hostHolds;
        Start(row.lobbyLeft);
        Machine& held = hostHolds ? *host : *client;
        Machine& other = hostHolds ? *client : *host;
        HoldFrame(held, kHeld, kHoldMs);

        std::size_t mostAhead = 0;
        for (int i = 0; i < 20000 && !(host->Ran(300) && client->Ran(300)); ++i)
        {
            Pass();
            mostAhead = std::max(mostAhead, held.engine.FramesAhead());
            ASSERT_EQ(host->link.lost + client->link.lost + host->link.drops, 0)
                << "dropped after " << heldPasses << " held passes";
        }
        // The hold was real and long: the held side stood still for more than two periods.
        EXPECT_GE(static_cast<std::uint64_t>(heldPasses) * 50u, kHoldMs);
        ASSERT_TRUE(host->Ran(300) && client->Ran(300));
        // The waiting side's watchdog pinged and the held side answered.
        EXPECT_GE(other.link.pings, 2);
        EXPECT_GE(held.link.replies, 2);
        EXPECT_EQ(held.link.holdingReplies, held.link.replies);
        // The client's next frame reached the held host during the hold and waited there.
        EXPECT_EQ(mostAhead, hostHolds ? 1u : 0u);
        // Both ran the same frames with the same orders, none lost.
        std::vector<std::string> h(host->log.lines.begin() + 1, host->log.lines.end());
        std::vector<std::string> c(client->log.lines.begin() + 1, client->log.lines.end());
        c.resize(std::min(c.size(), h.size()));
        h.resize(c.size());
        EXPECT_EQ(h, c);
        int orders = 0;
        for (const std::string& l : h) orders += static_cast<int>(std::count(l.begin(), l.end(), ' '));
        EXPECT_GE(orders, 40);

        // Now the held machine stops for good: the other drops it within its two periods.
        const std::uint32_t stoppedAt = now;
        for (int i = 0; i < 2000 && other.link.lost == 0; ++i) Pass(!hostHolds, hostHolds);
        EXPECT_EQ(other.link.lost, 1);
        EXPECT_LE(other.link.lostAt - stoppedAt, 2 * HB_Net::kWatchdogPeriodMs + 1000);
        EXPECT_FALSE(other.engine.connected);
    }
}

// A hold that never ends: the holding answers keep the other waiting up to
// the longest hold from the start of its wait, then it is a lost connection,
// on either side. Its screen can tell how long it has waited all along.
TEST_F(HeldTurn, AHoldPastTheLongestHoldEndsAsALostConnection)
{
    constexpr std::int64_t kHeld = 100;
    struct Row
    {
        const char* what;
        bool hostHolds;
        bool lobbyLeft;
    };
    for (const Row& row : {Row{"the host holds", true, true}, Row{"the client holds", false, true},
                           Row{"the client holds, the host never left its lobby", false, false}})
    {
        SCOPED_TRACE(row.what);
        Start(row.lobbyLeft);
        Machine& held = row.hostHolds ? *host : *client;
        Machine& other = row.hostHolds ? *client : *host;
        HoldFrame(held, kHeld, 0xFFFFFFFFu);

        bool waiting = false;
        std::uint32_t waitBegan = 0, longestShown = 0;
        for (int i = 0; i < 20000 && other.link.lost == 0; ++i)
        {
            Pass();
            const std::uint32_t shown = other.engine.PeerWaitMs();
            if (!waiting && other.engine.peerWaiting)
            {
                waiting = true;
                waitBegan = now;
                EXPECT_EQ(shown, 0u);
            }
            if (waiting && other.link.lost == 0)
            {
                ASSERT_TRUE(other.engine.peerWaiting);
                EXPECT_EQ(shown, now - waitBegan);  // the holding answers do not start it again
                longestShown = std::max(longestShown, shown);
            }
        }
        ASSERT_TRUE(waiting);
        ASSERT_EQ(other.link.lost, 1);
        EXPECT_EQ(held.link.lost, 0);
        // The held side said it held every time it was asked, so only the longest hold ended it.
        EXPECT_GE(held.link.holdingReplies, 2);
        EXPECT_EQ(held.link.holdingReplies, held.link.replies);
        EXPECT_GE(other.link.lostAt - waitBegan, HB_Net::kHeldFrameWaitMs);
        EXPECT_LE(other.link.lostAt - waitBegan, HB_Net::kHeldFrameWaitMs + 100);
        EXPECT_GE(longestShown, HB_Net::kHeldFrameWaitMs - 100);
        EXPECT_FALSE(other.engine.connected);
        EXPECT_EQ(other.engine.PeerWaitMs(), 0u);
        EXPECT_FALSE(other.Ran(kHeld + 10));
    }
}

// Frames that come while the held frame waits (the lockstep never sends one
// so early: a forged or broken peer's) neither replace nor join the held
// frame: they run after it, one a frame end, in the order they came, as they
// would had they stayed in the transport. More than the engine keeps do stay
// there, behind the ones it kept.
TEST_F(HeldTurn, FramesThatComeDuringTheHoldRunAfterTheHeldOneInOrder)
{
    HoldFrame(*client, 50, 3 * HB_Net::kWatchdogPeriodMs);
    for (int i = 0; i < 20000 && heldPasses == 0; ++i) Pass();
    ASSERT_EQ(client->engine.turn, 50);
    ASSERT_TRUE(client->engine.frameReady);

    constexpr int kEarly = static_cast<int>(HB_Net::kFramesAheadLimit) + 2;
    auto sendEarly = [this](int n)
    {
        RefPtr<HB_Net::HostFrame> forged(new HB_Net::HostFrame);
        forged->turn = 60 + 10 * n;
        forged->AddEvent(new TestOrder(HB_Net::kPhaseBattle, 900 + n));
        wire->toClient.push_back(Serialise(forged.Get()));
    };
    sendEarly(0);
    RefPtr<HB_Net::Ping> ping(new HB_Net::Ping(0, -1, 0, 1));
    wire->toClient.push_back(Serialise(ping.Get()));
    for (int n = 1; n < kEarly; ++n) sendEarly(n);
    const int repliesBefore = client->link.replies;
    Pass();
    EXPECT_EQ(client->engine.FramesAhead(), HB_Net::kFramesAheadLimit);
    EXPECT_EQ(client->link.replies, repliesBefore + 1);  // the ping behind the first was answered
    EXPECT_FALSE(client->Ran(50));

    const std::int64_t last = 60 + 10 * (kEarly - 1);
    for (int i = 0; i < 20000 && !client->Ran(last); ++i) Pass();
    ASSERT_TRUE(client->Ran(last));
    std::vector<std::string> expected;
    for (int n = 0; n < kEarly; ++n)
        expected.push_back(std::to_string(60 + 10 * n) + ": " + std::to_string(900 + n));
    ASSERT_GE(client->log.lines.size(), expected.size() + 1);
    const std::vector<std::string> ran(client->log.lines.end() - static_cast<std::ptrdiff_t>(expected.size()),
                                       client->log.lines.end());
    EXPECT_EQ(ran, expected);
    const std::string held = *(client->log.lines.end() - static_cast<std::ptrdiff_t>(expected.size()) - 1);
    EXPECT_EQ(held.rfind("50:", 0), 0u) << held;
    EXPECT_EQ(held.find(" 90"), std::string::npos) << held;
}

// A client whose connection answers pings but whose frames stop: the host's
// battle, held at the frame end, ends as a lost connection once the frame is
// a minute late, not before; a client that says it holds its own turn keeps
// the game waiting up to the longest hold, and meanwhile the host's
// surrender or quit still goes through within the leave's wait.
TEST_F(HeldTurn, TheHostAlwaysGetsOutOfAGameWhoseClientSendsNoFrames)
{
    struct Answer
    {
        const char* what;
        std::int32_t reply;
        std::uint32_t waitMs;
    };
    for (const Answer& answer :
         {Answer{"plain answers", HB_Net::Ping::kReply, HB_Net::kFrameWaitMs},
          Answer{"holding answers", HB_Net::Ping::kHoldingReply, HB_Net::kHeldFrameWaitMs}})
    {
        SCOPED_TRACE(answer.what);
        Start();
        // Both run until the host has run frames of the client's.
        for (int i = 0; i < 2000 && !host->Ran(60); ++i) Pass();
        ASSERT_TRUE(host->Ran(60));

        std::uint32_t stalledAt = 0;
        for (int i = 0; i < 4000 && host->link.lost == 0; ++i)
        {
            Pass(true, false);
            ClientAnswersPingsOnly(answer.reply);
            if (stalledAt == 0 && host->engine.stalled) stalledAt = now;
        }
        ASSERT_NE(stalledAt, 0u);
        ASSERT_EQ(host->link.lost, 1);
        EXPECT_GE(host->link.pings, 2);  // the watchdog's pings were answered: it never gave up
        EXPECT_GE(host->link.lostAt - stalledAt, answer.waitMs - 50);
        EXPECT_LE(host->link.lostAt - stalledAt, answer.waitMs + 100);
        EXPECT_FALSE(host->engine.connected);
    }

    struct Row
    {
        const char* what;
        bool surrender;
    };
    for (const Row& row : {Row{"surrender", true}, Row{"quit", false}})
    {
        SCOPED_TRACE(row.what);
        Start();
        for (int i = 0; i < 2000 && !host->Ran(60); ++i) Pass();
        ASSERT_TRUE(host->Ran(60));
        // Holding answers: the host waits on, past the frame's wait.
        const std::uint32_t waitFrom = now;
        while (now - waitFrom < HB_Net::kFrameWaitMs + 10000)
        {
            Pass(true, false);
            ClientAnswersPingsOnly(HB_Net::Ping::kHoldingReply);
        }
        ASSERT_EQ(host->link.lost, 0);
        ASSERT_TRUE(host->engine.stalled);
        ASSERT_TRUE(host->engine.connected);
        // The host's player leaves.
        const std::uint32_t askedAt = now;
        if (row.surrender)
            host->engine.Enqueue(new HB_Net::EventSurrender(HB_Net::kPhaseBattle, host->engine.frameEnd, 0));
        else
            host->engine.Enqueue(new HB_Net::EventPlayerQuit(0, -1, 0));
        for (int i = 0; i < 4000 && host->link.lost == 0; ++i)
        {
            Pass(true, false);
            ClientAnswersPingsOnly(HB_Net::Ping::kHoldingReply);
        }
        ASSERT_EQ(host->link.lost, 1);
        EXPECT_GE(host->link.lostAt - askedAt, HB_Net::kLeaveWaitMs);
        EXPECT_LE(host->link.lostAt - askedAt, HB_Net::kLeaveWaitMs + 100);
        EXPECT_FALSE(host->engine.connected);
    }
}

}  // namespace
