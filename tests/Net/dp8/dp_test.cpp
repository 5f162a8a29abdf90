// The transport front, client and server together on 127.0.0.1, with ports
// chosen by the system; one test also runs the client in a second process.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Net/dp8/dp_client.h"
#include "Net/dp8/dp_hosts.h"
#include "Net/dp8/dp_server.h"
#include "Net/dp8/dp_transport.h"
#include "platform/sys/diag.h"
#include "platform/sys/file.h"
#include "support/child_process.h"
#include "support/guards.h"
#include "support/test_env.h"

extern char** environ;

namespace
{

using namespace std::chrono_literals;

struct Call
{
    std::int32_t code;
    std::string name;     // a dp_player's name
    std::string address;  // a dp_player's address
    bool hasPointer;
};

std::vector<Call> gHostCalls;
std::vector<Call> gClientCalls;

void HostCallback(std::int32_t code, void* pointer)
{
    Call c{code, {}, {}, pointer != nullptr};
    if (pointer && (code == 0 || code == 2 || code == 5))
    {
        const auto* p = static_cast<const dp_player*>(pointer);
        c.name = p->name;
        c.address = p->address;
    }
    gHostCalls.push_back(c);
}

void ClientCallback(std::int32_t code, void* pointer)
{
    gClientCalls.push_back({code, {}, {}, pointer != nullptr});
}

std::size_t CountOf(const std::vector<Call>& calls, std::int32_t code)
{
    std::size_t n = 0;
    for (const auto& c : calls) n += c.code == code;
    return n;
}

// Pumps the transport until the condition holds or the time is up.
template <class Pred>
bool PumpUntil(Pred pred, std::chrono::milliseconds limit = 60000ms)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until)
    {
        dp_update();
        if (pred()) return true;
        std::this_thread::sleep_for(1ms);
    }
    dp_update();
    return pred();
}

std::vector<std::string> LogLines()
{
    dp_log_flush();
    std::ifstream in("dp_log.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class DpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_ = net::GetTuning();
        net::Tuning t = saved_;
        t.listenAddress = "127.0.0.1";
        t.defaultPort = 0;  // a settings port of 0 then hosts on any free port
        // Generous waits: a search ends at the host's answer and a connect when
        // it is made, so only a machine under load ever waits them out.
        t.enumRetryIntervalMs = 1000;
        t.connectTimeoutMs = 10000;
        net::SetTuning(t);
        oldBox_ =
            sys::SetMessageBoxSink([this](std::string_view caption, std::string_view text)
                                   { boxes_.push_back(std::string(caption) + ": " + std::string(text)); });
        gHostCalls.clear();
        gClientCalls.clear();
        hosts_clear();
    }
    void TearDown() override
    {
        dp_shutdown();
        dp_log_flush();  // its lines go to this test's folder
        hosts_clear();
        net::SetProvidersForTest(std::nullopt);
        sys::SetMessageBoxSink(oldBox_);
        net::SetTuning(saved_);
    }

    // A join at a port where nobody listens: with nobody to answer slowly, a
    // short search will do.
    static bool JoinWhereNobodyAnswers(const char* name)
    {
        const net::Tuning before = net::GetTuning();
        net::Tuning t = before;
        t.enumRetryIntervalMs = 30;
        net::SetTuning(t);
        const bool joined = client_join(name, "127.0.0.1", 9, nullptr, nullptr, 0);
        net::SetTuning(before);
        return joined;
    }

    // Hosts on a free port and returns it.
    std::uint16_t Host(const char* name = "Host")
    {
        dp_settings settings;
        settings.port = 0;
        EXPECT_TRUE(server_host(name, settings, 2, "", nullptr, HostCallback));
        EXPECT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 1) == 1; }));
        return server_listening_port();
    }

    hbtest::TempWorkDir dir_;
    net::Tuning saved_;
    sys::MessageBoxSink oldBox_;
    std::vector<std::string> boxes_;
};

std::vector<std::uint8_t> Take(bool host)
{
    std::uint32_t sender = 0, size = 0;
    std::int8_t first = 0;
    std::vector<std::uint8_t> bytes;
    const bool ok =
        host ? server_receive(0, sender, bytes, size, first) : client_receive(0, sender, bytes, size, first);
    if (ok)
    {
        EXPECT_EQ(size, bytes.size());
    }
    return bytes;
}

TEST_F(DpTest, HostJoinExchangeLeaveAndLog)
{
    std::uint8_t flag = 7;
    ASSERT_TRUE(dp_startup(&flag));
    EXPECT_EQ(flag, 0);
    const auto port = Host();
    EXPECT_TRUE(dp_is_host());
    EXPECT_TRUE(dp_is_connected());
    ASSERT_EQ(gHostCalls.size(), 1u);
    EXPECT_FALSE(gHostCalls[0].hasPointer);
    EXPECT_EQ(server_player_count(), 1);
    EXPECT_STREQ(server_players()[0].name, "Host");
    EXPECT_TRUE(server_send_all("x", 1));  // nobody to send to yet
    EXPECT_TRUE(server_pending_sends().empty());

    ASSERT_TRUE(client_join("Gunner", "127.0.0.1", port, nullptr, nullptr, 0));
    client_set_session_callback(ClientCallback);
    EXPECT_TRUE(client_is_connected());
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 0) == 1; }));
    EXPECT_EQ(gHostCalls[1].name, "Gunner");
    EXPECT_EQ(gHostCalls[1].address, "127.0.0.1");
    EXPECT_EQ(server_player_count(), 2);

    // One byte travels as eight: the byte and seven zeros.
    ASSERT_TRUE(client_send("\x41", 1));
    ASSERT_TRUE(PumpUntil([] { return server_received_count() == 1; }));
    std::uint32_t sender = 0, size = 0;
    std::int8_t first = 0;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(server_receive(0, sender, bytes, size, first));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x41, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(first, 0x41);
    EXPECT_EQ(sender, server_players()[1].player_id);
    EXPECT_FALSE(server_receive(0, sender, bytes, size, first));
    ASSERT_TRUE(PumpUntil([] { return CountOf(gClientCalls, 4) == 1; }));

    // More than the 32-entry queue before the client reads: nothing is lost.
    for (std::uint8_t i = 0; i < 40; ++i)
    {
        const std::uint8_t m[9] = {i, 1, 2, 3, 4, 5, 6, 7, 8};
        ASSERT_TRUE(server_send_all(m, sizeof m));
    }
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 4) == 40 && client_received_count() == 32; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(client_received_count(), 32u);
    EXPECT_TRUE(server_pending_sends().empty());
    for (std::uint8_t i = 0; i < 40; ++i)
    {
        std::vector<std::uint8_t> got;
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                got = Take(false);
                return !got.empty();
            }))
            << "message " << int(i);
        EXPECT_EQ(got.size(), 9u);
        EXPECT_EQ(got[0], i);
    }
    EXPECT_TRUE(Take(false).empty());

    // The client leaves.
    client_shutdown();
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 2) == 1; }));
    EXPECT_EQ(gHostCalls.back().name, "Gunner");
    EXPECT_EQ(server_player_count(), 1);

    // Another joins; two sends are still pending when the host shuts down.
    ASSERT_TRUE(client_join("Second", "127.0.0.1", port, nullptr, nullptr, 0));
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 0) == 2; }));
    ASSERT_TRUE(server_send_all("ab", 2));
    ASSERT_TRUE(server_send_all("cd", 2));
    const auto ids = server_pending_sends();
    ASSERT_EQ(ids.size(), 2u);
    dp_shutdown();
    dp_shutdown();  // harmless
    EXPECT_FALSE(dp_is_host());
    EXPECT_FALSE(client_is_initialized());

    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 9u);
    // The transport's own build date and time, "Mmm dd yyyy hh:mm:ss": this file may have been
    // built on another day, so only the form is compared.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(DP: startup [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} )"
                                                      R"([0-9]{2}:[0-9]{2}:[0-9]{2})")))
        << lines[0];
    EXPECT_EQ(lines[1], "DP: found TCP/IP");
    EXPECT_EQ(lines[2], "DP: Gunner joined");
    EXPECT_EQ(lines[3], "DP: Gunner left");
    EXPECT_EQ(lines[4], "DP: Second joined");
    EXPECT_EQ(lines[5], "DP: server_shutdown : send id : " + std::to_string(ids.front().send_id));
    EXPECT_EQ(lines[6], "DP: server_shutdown : send id : " + std::to_string(ids.back().send_id));
    EXPECT_EQ(ids.front().send_id, ids.back().send_id + 1);
    EXPECT_EQ(lines[7].rfind("DP: shutdown ", 0), 0u);
    EXPECT_EQ(lines[8], lines[7]);
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

TEST_F(DpTest, RefusedAndFailedJoins)
{
    ASSERT_TRUE(dp_startup(nullptr));
    // No host: false, and the client may try again.
    net::Tuning t = net::GetTuning();
    EXPECT_FALSE(JoinWhereNobodyAnswers("Early"));
    EXPECT_TRUE(client_is_initialized());
    EXPECT_FALSE(client_is_connected());
    // Too long an address is refused, not cut.
    EXPECT_FALSE(client_join("Early", "127.000.000.0001", 9, nullptr, nullptr, 0));
    EXPECT_EQ(LogLines().back(), "DP: client_join : host address too long");

    // A session that already has its two players.
    net::Server other;
    ASSERT_EQ(other.Initialize([](const net::Message&) { return net::kOk; }), net::kOk);
    net::ApplicationDesc desc;
    desc.application = dp_application_guid;
    desc.maxPlayers = 2;
    net::Address device;
    device.AddComponent("port", std::uint32_t{0});
    ASSERT_EQ(other.Host(desc, device), net::kOk);
    net::Client occupant;
    ASSERT_EQ(occupant.Initialize([](const net::Message&) { return net::kOk; }), net::kOk);
    net::Address at = device;
    at.AddComponent("hostname", "127.0.0.1");
    at.AddComponent("port", std::uint32_t{other.ListeningPort()});
    ASSERT_EQ(occupant.Connect(desc, at, device, nullptr, 0), net::kOk);
    EXPECT_FALSE(client_join("Third", "127.0.0.1", other.ListeningPort(), nullptr, nullptr, 0));
    EXPECT_EQ(client_last_refusal(), net::kSessionFull);
    EXPECT_TRUE(boxes_.empty());
    occupant.Close();
    other.Close();

    // Now a host of our own: the same client joins.
    hosts_clear();
    const auto port = Host();
    ASSERT_TRUE(client_join("Late", "127.0.0.1", port, nullptr, nullptr, 0));
    (void)t;
}

TEST_F(DpTest, LostHostEndsTheConnection)
{
    ASSERT_TRUE(dp_startup(nullptr));
    const auto port = Host();
    ASSERT_TRUE(client_join("Gunner", "127.0.0.1", port, nullptr, nullptr, 0));
    client_set_session_callback(ClientCallback);
    server_shutdown();
    EXPECT_FALSE(dp_is_host());
    // Once the client has noticed the end it is no longer connected and the
    // loss is reported once (callback 3), never as an error box.
    EXPECT_TRUE(PumpUntil([] { return !dp_is_connected(); }));
    EXPECT_FALSE(client_is_connected());
    EXPECT_EQ(CountOf(gClientCalls, 3), 1u);
    dp_update();
    EXPECT_EQ(CountOf(gClientCalls, 3), 1u);
    EXPECT_FALSE(client_send("ping", 4));
    EXPECT_TRUE(boxes_.empty());
}

// What the host sent before it went is read before the client hears of the
// end (the last frame may carry the client's own cancel); unread, it holds
// the end back only for a while.
TEST_F(DpTest, TheHostsLastMessagesComeBeforeItsEnd)
{
    ASSERT_TRUE(dp_startup(nullptr));
    const auto port = Host();
    ASSERT_TRUE(client_join("Gunner", "127.0.0.1", port, nullptr, nullptr, 0));
    client_set_session_callback(ClientCallback);
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 0) == 1; }));
    ASSERT_TRUE(server_send_all("last one", 8));
    ASSERT_TRUE(PumpUntil([] { return client_received_count() == 1; }));
    server_shutdown();
    EXPECT_FALSE(PumpUntil([] { return CountOf(gClientCalls, 3) > 0; }, 300ms));
    EXPECT_TRUE(dp_is_connected());
    const auto bytes = Take(false);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "last one");
    EXPECT_TRUE(PumpUntil([] { return CountOf(gClientCalls, 3) == 1; }, 1000ms));
    EXPECT_FALSE(dp_is_connected());

    // Left unread, the message does not keep a dead host connected.
    gClientCalls.clear();
    gHostCalls.clear();
    const auto again = Host();
    ASSERT_TRUE(client_join("Gunner", "127.0.0.1", again, nullptr, nullptr, 0));
    client_set_session_callback(ClientCallback);
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 0) == 1; }));
    ASSERT_TRUE(server_send_all("unread", 6));
    ASSERT_TRUE(PumpUntil([] { return client_received_count() == 1; }));
    server_shutdown();
    EXPECT_TRUE(PumpUntil([] { return CountOf(gClientCalls, 3) == 1; }, 5000ms));
    EXPECT_FALSE(dp_is_connected());
    EXPECT_TRUE(boxes_.empty());
}

// A client that joins and leaves before the host's next tick: the host finds
// it gone when it reads its name. That is a departure: no box, no entry, no
// join or leave reported, and the next client joins as usual.
TEST_F(DpTest, PlayerGoneBeforeHostTickIsADeparture)
{
    ASSERT_TRUE(dp_startup(nullptr));
    const auto port = Host();
    ASSERT_TRUE(client_join("Brief", "127.0.0.1", port, nullptr, nullptr, 0));
    client_shutdown();
    // Both the arrival and the departure wait for the host's tick.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (server_system_count() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(server_system_count(), 2u);
    dp_update();
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
    EXPECT_EQ(server_player_count(), 1);
    EXPECT_EQ(CountOf(gHostCalls, 0), 0u);
    EXPECT_EQ(CountOf(gHostCalls, 2), 0u);

    ASSERT_TRUE(client_join("Stays", "127.0.0.1", port, nullptr, nullptr, 0));
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 0) == 1; }));
    EXPECT_EQ(gHostCalls.back().name, "Stays");
    EXPECT_EQ(server_player_count(), 2);
    EXPECT_TRUE(boxes_.empty());
}

// A client whose connection goes between the host's last look at its table
// and its next send (the player closed the program) has left: the send is
// no error, nothing is reported as the session's loss, and its departure
// follows; the host hosts on and the next client joins.
TEST_F(DpTest, AClientGoneJustBeforeASendHasLeftTheSessionGoesOn)
{
    ASSERT_TRUE(dp_startup(nullptr));
    const auto port = Host();
    ASSERT_TRUE(client_join("Gunner", "127.0.0.1", port, nullptr, nullptr, 0));
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 0) == 1; }));
    client_shutdown();
    // The host's worker has seen the connection close; its game thread has not.
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (server_system_count() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(server_system_count(), 1u);
    ASSERT_EQ(server_player_count(), 2);
    EXPECT_TRUE(server_send_all("to nobody", 9));
    EXPECT_TRUE(server_send_all("again", 5));
    EXPECT_EQ(CountOf(gHostCalls, 3), 0u);
    dp_update();
    EXPECT_EQ(CountOf(gHostCalls, 3), 0u);
    ASSERT_EQ(CountOf(gHostCalls, 2), 1u);
    EXPECT_EQ(gHostCalls.back().name, "Gunner");
    EXPECT_EQ(server_player_count(), 1);
    EXPECT_TRUE(server_is_hosting());

    ASSERT_TRUE(client_join("Next", "127.0.0.1", port, nullptr, nullptr, 0));
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 0) == 2; }));
    ASSERT_TRUE(server_send_all("welcome!", 8));
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(PumpUntil([&] { return !(got = Take(false)).empty(); }));
    EXPECT_EQ(std::string(got.begin(), got.end()), "welcome!");
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

// What a client sent before it left is not handed to the game once its
// departure has been taken: it may belong to a session that is over.
TEST_F(DpTest, ALeaversMessagesAreDropped)
{
    ASSERT_TRUE(dp_startup(nullptr));
    const auto port = Host();
    ASSERT_TRUE(client_join("Gone", "127.0.0.1", port, nullptr, nullptr, 0));
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 0) == 1; }));
    ASSERT_TRUE(client_send("stale one", 9));
    ASSERT_TRUE(PumpUntil([] { return server_received_count() == 1; }));
    client_shutdown();
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 2) == 1; }));
    EXPECT_TRUE(Take(true).empty());

    // The next one's long name reaches the host cut to 31 characters.
    const std::string longName = "Oberleutnant Friedrich von Brauchitsch";
    ASSERT_TRUE(client_join(longName.c_str(), "127.0.0.1", port, nullptr, nullptr, 0));
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 0) == 2; }));
    EXPECT_EQ(gHostCalls.back().name, longName.substr(0, 31));
    ASSERT_TRUE(client_send("fresh one", 9));
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(PumpUntil([&] { return !(got = Take(true)).empty(); }));
    EXPECT_EQ(std::string(got.begin(), got.end()), "fresh one");
}

// The host drops its client and goes on hosting: from the drop on nothing
// more goes to it (no lost connection while its departure is on its way) and
// nothing it sent is handed to the game; the departure is reported once, and
// the next client takes the seat.
// The host's clock, moved by hand: how long a joiner waits.
std::atomic<std::uint32_t> gNowMs{5000};

TEST_F(DpTest, ADroppedClientLeavesTheSeatAndTheSessionGoesOn)
{
    gNowMs = 5000;
    hbtest::MillisecondSourceGuard clock([] { return gNowMs.load(); });
    ASSERT_TRUE(dp_startup(nullptr));
    const auto port = Host();
    ASSERT_TRUE(client_join("Pest", "127.0.0.1", port, nullptr, nullptr, 0));
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 0) == 1; }));
    ASSERT_TRUE(client_send("before the drop", 15));
    ASSERT_TRUE(PumpUntil([] { return server_received_count() == 1; }));
    server_drop_clients();
    // Before the departure is taken: sending is no error and sends nothing.
    EXPECT_TRUE(server_send_all("after", 5));
    EXPECT_TRUE(server_pending_sends().empty());
    EXPECT_TRUE(Take(true).empty());
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 2) == 1; }));
    EXPECT_EQ(gHostCalls.back().name, "Pest");
    EXPECT_EQ(CountOf(gHostCalls, 3), 0u);
    EXPECT_EQ(server_player_count(), 1);
    EXPECT_TRUE(server_is_hosting());
    client_shutdown();

    // Its address is not barred: a player behind it takes the seat at once.
    ASSERT_TRUE(client_join("Next", "127.0.0.1", port, nullptr, nullptr, 0));
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 0) == 2; }));
    EXPECT_EQ(gHostCalls.back().name, "Next");
    EXPECT_EQ(gHostCalls.back().address, "127.0.0.1");
    ASSERT_TRUE(server_send_all("welcome!", 8));
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(PumpUntil([&] { return !(got = Take(false)).empty(); }));
    EXPECT_EQ(std::string(got.begin(), got.end()), "welcome!");
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
    const auto lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DP: dropping Pest"), lines.end());
}

// The first messages of the "Gunner" clients below: "proof!!!" passes,
// "other!!!" is refused with "why", anything else is not a client's.
struct ProofCheckGuard
{
    ProofCheckGuard()
    {
        server_set_proof_check(
            [](const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& reply)
            {
                ++checks;
                const std::string text(bytes, bytes + size);
                if (text == "proof!!!") return static_cast<int>(dp_proof_passed);
                if (text != "other!!!") return static_cast<int>(dp_proof_not_a_client);
                reply.assign({'w', 'h', 'y'});
                return static_cast<int>(dp_proof_refused);
            });
        checks = 0;
    }
    ~ProofCheckGuard() { server_set_proof_check(nullptr); }
    static inline int checks = 0;  // first messages checked
    ProofCheckGuard(const ProofCheckGuard&) = delete;
    ProofCheckGuard& operator=(const ProofCheckGuard&) = delete;
};

// With a check on the first message, a client waits unseen until that
// message passes: one that says nothing is let go after the wait of 2 s, one
// the check refuses is answered, reported and let go at its next message,
// one that sends more than one message first is let go at once, and the one
// that passes takes the seat with its message handed on.
TEST_F(DpTest, JoinersWaitUnseenUntilTheirFirstMessagePasses)
{
    gNowMs = 5000;
    hbtest::MillisecondSourceGuard clock([] { return gNowMs.load(); });
    ProofCheckGuard guard;
    ASSERT_TRUE(dp_startup(nullptr));
    const auto port = Host();

    ASSERT_TRUE(client_join("Silent", "127.0.0.1", port, nullptr, nullptr, 0));
    ASSERT_TRUE(PumpUntil([] { return server_joiner_count() == 1; }));
    gNowMs += 1999;
    for (int i = 0; i < 20; ++i) dp_update();
    EXPECT_EQ(server_joiner_count(), 1u);
    gNowMs += 1;
    dp_update();
    EXPECT_EQ(server_joiner_count(), 0u);
    client_shutdown();

    ASSERT_TRUE(client_join("Other", "127.0.0.1", port, nullptr, nullptr, 0));
    ASSERT_TRUE(client_send("other!!!", 8));
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 5) == 1; }));
    EXPECT_EQ(gHostCalls.back().name, "Other");
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(PumpUntil([&] { return !(got = Take(false)).empty(); }));
    EXPECT_EQ(std::string(got.begin(), got.end()), "why");
    EXPECT_EQ(server_joiner_count(), 1u);
    ASSERT_TRUE(client_send("and more", 8));
    ASSERT_TRUE(PumpUntil([] { return server_joiner_count() == 0; }));
    client_shutdown();

    // Both its messages are in before the host looks: even a good one goes with it.
    ASSERT_TRUE(client_join("Chatty", "127.0.0.1", port, nullptr, nullptr, 0));
    ASSERT_TRUE(client_send("proof!!!", 8));
    ASSERT_TRUE(client_send("proof!!!", 8));
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (server_received_count() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(server_received_count(), 2u);
    dp_update();
    EXPECT_EQ(server_joiner_count(), 0u);
    EXPECT_EQ(server_received_count(), 0u);
    EXPECT_EQ(CountOf(gHostCalls, 0), 0u);
    client_shutdown();

    ASSERT_TRUE(client_join("Gunner", "127.0.0.1", port, nullptr, nullptr, 0));
    ASSERT_TRUE(client_send("proof!!!", 8));
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 0) == 1; }));
    EXPECT_EQ(gHostCalls.back().name, "Gunner");
    EXPECT_EQ(server_player_count(), 2);
    ASSERT_TRUE(PumpUntil([&] { return !(got = Take(true)).empty(); }));
    EXPECT_EQ(std::string(got.begin(), got.end()), "proof!!!");
    EXPECT_EQ(CountOf(gHostCalls, 2), 0u);  // the ones let go were never seen as players
    EXPECT_EQ(CountOf(gHostCalls, 3), 0u);
    // Their connections' ends came: nothing of them is kept.
    EXPECT_TRUE(PumpUntil([] { return server_removed_count() == 0; }));
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
    const auto lines = LogLines();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "DP: server_destroy_player : player not found"),
              lines.end());
}

// Joiners of the game thread's own making, on bare sessions: each connects
// from its loopback address, sends `first` once (nothing when empty), and
// comes back at the next Rejoin whenever the host lets it go.
class Pests
{
public:
    Pests(std::uint16_t port, int count, int addresses, std::string first)
        : first_(std::move(first)), addresses_(addresses)
    {
        desc_.flags = net::kSessionClientServer;
        desc_.application = dp_application_guid;
        device_.SetProvider(net::kProviderTcpIp);
        device_.AddComponent("port", std::uint32_t{0});
        host_ = device_;
        host_.AddComponent("hostname", "127.0.0.1");
        host_.AddComponent("port", std::uint32_t{port});
        pests_.resize(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < pests_.size(); ++i) Join(i);
    }
    ~Pests()
    {
        for (auto& p : pests_)
            if (p.client) p.client->Close();
    }
    Pests(const Pests&) = delete;
    Pests& operator=(const Pests&) = delete;

    // Every pest that was let go joins again (refused ones try again next time).
    void Rejoin()
    {
        for (std::size_t i = 0; i < pests_.size(); ++i)
            if (!pests_[i].client || pests_[i].ended->load()) Join(i);
    }
    int joins = 0;
    int refusals = 0;

private:
    struct Pest
    {
        std::unique_ptr<net::Client> client;
        std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
    };

    void Join(std::size_t i)
    {
        Pest& p = pests_[i];
        if (p.client) p.client->Close();
        p.client = std::make_unique<net::Client>();
        p.ended = std::make_shared<std::atomic<bool>>(false);
        p.client->Initialize(
            [ended = p.ended](const net::Message& m)
            {
                if (m.kind == net::MessageKind::TerminateSession) *ended = true;
                return net::kOk;
            });
        p.client->SetClientInfo("Pest");
        const net::Tuning before = net::GetTuning();
        net::Tuning t = before;
        t.clientAddress = "127.0.0." + std::to_string(10 + static_cast<int>(i) % addresses_);
        net::SetTuning(t);
        const net::Result r = p.client->Connect(desc_, host_, device_, nullptr, 0);
        net::SetTuning(before);
        if (r != net::kOk)
        {
            ++refusals;
            p.client.reset();
            return;
        }
        ++joins;
        if (!first_.empty()) p.client->Send(first_.data(), first_.size(), nullptr);
    }

    std::string first_;
    int addresses_;
    net::ApplicationDesc desc_;
    net::Address device_;
    net::Address host_;
    std::vector<Pest> pests_;
};

// Any number of joiners that never prove themselves (silent, sending what no
// client sends, or other data; from one address or several; back at once when
// let go) fill no room a player cannot enter: a client that proves itself at
// once is seated, from the pests' own address too. The room holds 64: past
// that the address with the most joiners makes room from its own, and more
// than the session takes at once (twice the room) never hold it.
TEST_F(DpTest, NoNumberOfJoinersKeepsAPlayerOut)
{
    ProofCheckGuard guard;
    struct Row
    {
        int pests;
        int addresses;
        const char* first;
        const char* player;  // the player's address; the pests' are 127.0.0.10 on
    };
    const Row rows[] = {
        {9, 1, "", "127.0.0.10"},          {9, 1, "", "127.0.0.2"},           {20, 1, "", "127.0.0.10"},
        {50, 4, "", "127.0.0.11"},         {140, 1, "", "127.0.0.2"},         {70, 7, "", "127.0.0.3"},
        {30, 3, "garbage!", "127.0.0.10"}, {30, 3, "other!!!", "127.0.0.11"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.pests) + " pests from " + std::to_string(row.addresses) +
                     " addresses sending \"" + row.first + "\", the player from " + row.player);
        gHostCalls.clear();
        ASSERT_TRUE(dp_startup(nullptr));
        const auto port = Host();
        Pests pests(port, row.pests, row.addresses, row.first);
        EXPECT_EQ(pests.refusals, 0);
        for (int i = 0; i < 20; ++i)
        {
            dp_update();
            pests.Rejoin();
        }
        net::Tuning t = net::GetTuning();
        t.clientAddress = row.player;
        net::SetTuning(t);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(client_join("Gunner", "127.0.0.1", port, nullptr, nullptr, 0));
        ASSERT_TRUE(client_send("proof!!!", 8));
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                pests.Rejoin();
                return CountOf(gHostCalls, 0) == 1;
            },
            30000ms));
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::printf(
            "  %d pests, %d addresses, \"%s\", player %s: seated after %lld ms, %d pest joins, "
            "%zu let go for room\n",
            row.pests, row.addresses, row.first, row.player, static_cast<long long>(ms.count()), pests.joins,
            server_room_evictions());
        EXPECT_EQ(gHostCalls.back().name, "Gunner");
        EXPECT_EQ(server_player_count(), 2);
        if (row.pests > static_cast<int>(dp_joiners_max))
        {
            EXPECT_GT(server_room_evictions(), 0u);
        }
        // Seated, it is sent to; newcomers are turned away.
        ASSERT_TRUE(server_send_all("welcome!", 8));
        std::vector<std::uint8_t> got;
        ASSERT_TRUE(PumpUntil([&] { return !(got = Take(false)).empty(); }));
        EXPECT_EQ(std::string(got.begin(), got.end()), "welcome!");
        EXPECT_EQ(Pests(port, 1, 1, "").refusals, 1);
        EXPECT_EQ(server_player_count(), 2);
        EXPECT_EQ(CountOf(gHostCalls, 2), 0u);
        client_shutdown();
        dp_shutdown();
        t.clientAddress.clear();
        net::SetTuning(t);
    }
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

// Two clients prove themselves in the same pass: the one that came first is
// seated, the other waits for the seat 6 s and is let go (the game is full),
// and newcomers are refused meanwhile. When the seated player leaves while a
// joiner is still proving itself, that joiner holds no seat: the next player
// joins and is seated.
TEST_F(DpTest, TheSeatWithJoinersAtOnce)
{
    gNowMs = 5000;
    hbtest::MillisecondSourceGuard clock([] { return gNowMs.load(); });
    ProofCheckGuard guard;
    ASSERT_TRUE(dp_startup(nullptr));
    server_set_full_reply({'f', 'u', 'l', 'l'});
    const auto port = Host();
    auto first = std::make_unique<Pests>(port, 1, 1, "proof!!!");
    ASSERT_TRUE(client_join("Gunner", "127.0.0.1", port, nullptr, nullptr, 0));
    ASSERT_TRUE(client_send("proof!!!", 8));
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (server_received_count() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(server_received_count(), 2u);
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 0) == 1 && server_player_waiting(); }));
    EXPECT_EQ(gHostCalls.back().name, "Pest");
    EXPECT_EQ(server_player_count(), 2);
    EXPECT_EQ(Pests(port, 1, 1, "").refusals, 1);
    gNowMs += 5999;
    for (int i = 0; i < 20; ++i) dp_update();
    EXPECT_TRUE(server_player_waiting());
    gNowMs += 1;
    dp_update();
    EXPECT_FALSE(server_player_waiting());
    EXPECT_EQ(server_joiner_count(), 0u);
    EXPECT_EQ(CountOf(gHostCalls, 0), 1u);
    auto lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DP: Gunner: the game is full"), lines.end());
    // It is told so before its connection ends.
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(PumpUntil([&] { return !(got = Take(false)).empty(); }));
    EXPECT_EQ(std::string(got.begin(), got.end()), "full");
    ASSERT_TRUE(PumpUntil([] { return !client_is_connected(); }));
    client_shutdown();

    // The seated one leaves; a silent joiner comes, then a player who is seated.
    first.reset();
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 2) == 1; }));
    Pests silent(port, 1, 1, "");
    EXPECT_EQ(silent.refusals, 0);
    ASSERT_TRUE(PumpUntil([] { return server_joiner_count() == 1; }));
    ASSERT_TRUE(client_join("Next", "127.0.0.1", port, nullptr, nullptr, 0));
    ASSERT_TRUE(client_send("proof!!!", 8));
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 0) == 2; }));
    EXPECT_EQ(gHostCalls.back().name, "Next");
    // It leaves while the silent one is still in its wait: the seat is free.
    client_shutdown();
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 2) == 2; }));
    EXPECT_EQ(server_joiner_count(), 1u);
    ASSERT_TRUE(client_join("Third", "127.0.0.1", port, nullptr, nullptr, 0));
    ASSERT_TRUE(client_send("proof!!!", 8));
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 0) == 3; }));
    EXPECT_EQ(gHostCalls.back().name, "Third");
    EXPECT_EQ(server_joiner_count(), 1u);
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

// A client whose first message carries the proof's mark keeps its place in
// the full room while joiners from its own address that send nothing, what
// no client sends or other data come back as fast as they can, however long
// the host's game thread is away; and its message is checked before those of
// the joiners that came before it, each of which would take a pass.
TEST_F(DpTest, AJoinerProvingItselfKeepsItsPlaceAndIsCheckedFirst)
{
    ProofCheckGuard guard;
    ASSERT_TRUE(dp_startup(nullptr));
    server_set_proof_mark({'p', 'r', 'o', 'o', 'f'});
    const auto port = Host();
    net::Tuning t = net::GetTuning();
    t.clientAddress = "127.0.0.10";  // the pests' first address
    net::SetTuning(t);
    ASSERT_TRUE(client_join("Gunner", "127.0.0.1", port, nullptr, nullptr, 0));
    ASSERT_TRUE(client_send("proof!!!", 8));
    auto until = std::chrono::steady_clock::now() + 30s;
    while (server_received_count() < 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(server_received_count(), 1u);
    for (const char* first : {"", "garbage!", "other!!!"})
    {
        SCOPED_TRACE(std::string("pests sending \"") + first + "\"");
        const std::size_t before = server_room_evictions();
        until = std::chrono::steady_clock::now() + 60s;
        Pests pests(port, 70, 1, first);
        while (server_room_evictions() < before + 3 * dp_joiners_max &&
               std::chrono::steady_clock::now() < until)
            pests.Rejoin();
        ASSERT_GE(server_room_evictions(), before + 3 * dp_joiners_max);
    }
    EXPECT_EQ(CountOf(gHostCalls, 0), 0u);  // the game thread has not looked yet
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 0) == 1; }));
    EXPECT_EQ(gHostCalls.back().name, "Gunner");
    client_shutdown();
    // Every pest's end has come and nothing of them is left.
    ASSERT_TRUE(PumpUntil(
        []
        {
            return CountOf(gHostCalls, 2) == 1 && server_joiner_count() == 0 && server_removed_count() == 0 &&
                   server_received_count() == 0;
        }));

    // Twelve with other data have their first messages in before it: each
    // would be answered in a pass of its own.
    const std::size_t refusals = CountOf(gHostCalls, 5);
    Pests others(port, 12, 1, "other!!!");
    until = std::chrono::steady_clock::now() + 30s;
    while (server_received_count() < 12 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(client_join("Next", "127.0.0.1", port, nullptr, nullptr, 0));
    ASSERT_TRUE(client_send("proof!!!", 8));
    // Each message comes after its sender's join: all thirteen are in.
    while (server_received_count() < 13 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(server_received_count(), 13u);
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 0) == 2; }));
    EXPECT_EQ(gHostCalls.back().name, "Next");
    EXPECT_EQ(CountOf(gHostCalls, 5), refusals);
    EXPECT_EQ(server_player_count(), 2);
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

// Joiners whose first messages all wait at once are checked a few a pass:
// what one pass does for them is bounded however many come.
TEST_F(DpTest, APassChecksAFewFirstMessages)
{
    ProofCheckGuard guard;
    ASSERT_TRUE(dp_startup(nullptr));
    const auto port = Host();
    Pests pests(port, 12, 3, "garbage!");
    const auto until = std::chrono::steady_clock::now() + 30s;
    while ((server_received_count() < 12 || server_system_count() < 12) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(server_received_count(), 12u);
    dp_update();
    EXPECT_EQ(ProofCheckGuard::checks, 4);
    EXPECT_EQ(server_joiner_count(), 8u);
    ASSERT_TRUE(PumpUntil([] { return server_joiner_count() == 0; }));
    EXPECT_EQ(ProofCheckGuard::checks, 12);
}

// The log's file blocks (a pipe nobody reads): the callers of dp_log do not
// wait for it, and the lines follow once it is read.
TEST_F(DpTest, ALogThatCannotBeWrittenHoldsUpNoCaller)
{
    ASSERT_EQ(::mkfifo("dp_log.txt", 0600), 0);
    auto logged = std::async(std::launch::async, [] { dp_log("while the disk is stuck"); });
    const bool returned = logged.wait_for(10s) == std::future_status::ready;
    // Reading the pipe lets the log's writer (or a caller stuck in it) go on.
    const int fd = ::open("dp_log.txt", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::string text;
    char buffer[256];
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until)
    {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
        std::this_thread::sleep_for(1ms);
    }
    logged.wait();
    dp_log_flush();
    ::close(fd);
    ::unlink("dp_log.txt");
    EXPECT_TRUE(returned);
    EXPECT_EQ(text, "DP: while the disk is stuck\n");
}

// The game ends the whole session from inside the departure callback when a
// client drops in the middle of a game. The callback still reads the leaving
// player's name, and the emptied table is not touched again afterwards.
TEST_F(DpTest, ADepartureCallbackMayEndTheSession)
{
    ASSERT_TRUE(dp_startup(nullptr));
    dp_settings settings;
    settings.port = 0;
    static std::string leftName;
    leftName.clear();
    auto endsSession = [](std::int32_t code, void* pointer)
    {
        HostCallback(code, pointer);
        if (code != 2 || !pointer) return;
        leftName = static_cast<const dp_player*>(pointer)->name;
        server_shutdown();
    };
    ASSERT_TRUE(server_host("Host", settings, 2, "", nullptr, endsSession));
    const auto port = server_listening_port();
    ASSERT_TRUE(client_join("Gunner", "127.0.0.1", port, nullptr, nullptr, 0));
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 0) == 1; }));
    client_shutdown();
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 2) == 1; }));
    EXPECT_EQ(leftName, "Gunner");
    EXPECT_FALSE(dp_is_host());
    EXPECT_EQ(server_player_count(), 0);
    // Hosting again starts from a clean table.
    gHostCalls.clear();
    const auto again = Host("Again");
    ASSERT_NE(again, 0);
    EXPECT_EQ(server_player_count(), 1);
    EXPECT_TRUE(boxes_.empty());
}

// A typed address joins the host that answers there or fails; a host found by
// an earlier search is not joined in its place.
TEST_F(DpTest, TypedAddressJoinsThatHostOrFails)
{
    ASSERT_TRUE(dp_startup(nullptr));
    const auto port = Host();
    ASSERT_TRUE(client_join("First", "127.0.0.1", port, nullptr, nullptr, 0));
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 0) == 1; }));
    client_shutdown();
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 2) == 1; }));
    {
        std::lock_guard lock(hosts_lock());
        ASSERT_EQ(hosts_list().size(), 1u);  // still listed
    }
    // Nobody answers on port 9.
    EXPECT_FALSE(JoinWhereNobodyAnswers("Second"));
    EXPECT_FALSE(client_is_connected());
    std::this_thread::sleep_for(50ms);
    dp_update();
    EXPECT_EQ(CountOf(gHostCalls, 0), 1u);
    // The listed host answers again when asked at its own address.
    EXPECT_TRUE(client_join("Third", "127.0.0.1", port, nullptr, nullptr, 0));
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 0) == 2; }));
    EXPECT_EQ(gHostCalls.back().name, "Third");
    EXPECT_TRUE(boxes_.empty());
}

// A send that the session could not finish, on the host and on the client.
TEST_F(DpTest, FailedSendCompletions)
{
    ASSERT_TRUE(dp_startup(nullptr));
    std::atomic<int> breakAt{-1};  // the host's send that breaks its connection
    std::atomic<int> clientBreakAt{-1};
    net::SetFaultInjectorForTest(
        [&](net::FaultSite site, std::uint64_t index)
        {
            const int at = site == net::FaultSite::ServerSend   ? breakAt.load()
                           : site == net::FaultSite::ClientSend ? clientBreakAt.load()
                                                                : -1;
            return at >= 0 && index == static_cast<std::uint64_t>(at) ? net::Fault{net::FaultAction::Close, 0}
                                                                      : net::Fault{};
        });
    struct Guard
    {
        ~Guard() { net::SetFaultInjectorForTest({}); }
    } guard;

    // Host: the first send completes (callback 4), the second fails: its target
    // leaves the table and its record stays in the pending list; the
    // connection's end comes first and is reported as a departure.
    const auto port = Host();
    breakAt = 1;
    ASSERT_TRUE(client_join("Gunner", "127.0.0.1", port, nullptr, nullptr, 0));
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 0) == 1; }));
    ASSERT_TRUE(server_send_all("one", 3));
    ASSERT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 4) == 1; }));
    ASSERT_TRUE(server_send_all("two", 3));
    ASSERT_TRUE(PumpUntil([] { return server_player_count() == 1; }));
    std::this_thread::sleep_for(20ms);
    dp_update();
    EXPECT_EQ(CountOf(gHostCalls, 4), 1u);
    // Its departure is reported once, as for a client that left; the session goes on.
    EXPECT_EQ(CountOf(gHostCalls, 2), 1u);
    EXPECT_EQ(CountOf(gHostCalls, 3), 0u);
    EXPECT_TRUE(server_is_hosting());
    ASSERT_EQ(server_pending_sends().size(), 1u);
    EXPECT_EQ(server_pending_sends().front().first_byte, 't');
    const auto lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DP: send_complete : failed"), lines.end());

    // Client: the first send completes (callback 4), the second fails: the
    // client is reset (not connected, still initialised, no callback after it).
    breakAt = -1;
    clientBreakAt = 1;
    client_shutdown();
    ASSERT_TRUE(client_join("Again", "127.0.0.1", port, nullptr, nullptr, 0));
    client_set_session_callback(ClientCallback);
    ASSERT_TRUE(client_send("one", 3));
    ASSERT_TRUE(PumpUntil([] { return CountOf(gClientCalls, 4) == 1; }));
    ASSERT_TRUE(client_send("two", 3));
    ASSERT_TRUE(PumpUntil([] { return !client_is_connected(); }));
    std::this_thread::sleep_for(20ms);
    dp_update();
    EXPECT_EQ(CountOf(gClientCalls, 4), 1u);
    EXPECT_TRUE(client_is_initialized());
    EXPECT_FALSE(client_send("three", 5));
    EXPECT_EQ(CountOf(gClientCalls, 3), 1u);  // only the lost session; the reset silenced the rest
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(DpTest, StartupFailsWithoutUsableProvider)
{
    net::SetProvidersForTest(std::vector<std::pair<net::ServiceInfo, std::vector<net::ServiceInfo>>>{});
    EXPECT_FALSE(dp_startup(nullptr));
    auto lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "DP: startup failed");

    net::SetProvidersForTest(std::vector<std::pair<net::ServiceInfo, std::vector<net::ServiceInfo>>>{
        {{net::kProviderTcpIp, "TCP/IP"}, {}}});
    EXPECT_FALSE(dp_startup(nullptr));
    lines = LogLines();
    ASSERT_EQ(lines.size(), 3u);  // the log starts afresh
    EXPECT_EQ(lines[1], "DP: found TCP/IP");
    EXPECT_EQ(lines[2], "DP: startup failed");
    EXPECT_TRUE(dp_providers().empty());
    EXPECT_FALSE(provider_available(2));
}

TEST_F(DpTest, AddressesFromSettings)
{
    const net::Guid lan = *net::Guid::Parse("{00000000-0000-0000-0000-000000000001}");
    const net::Guid wan = *net::Guid::Parse("{00000000-0000-0000-0000-000000000002}");
    const net::Guid com = *net::Guid::Parse("{00000000-0000-0000-0000-000000000003}");
    net::SetProvidersForTest(std::vector<std::pair<net::ServiceInfo, std::vector<net::ServiceInfo>>>{
        {{net::kProviderTcpIp, "TCP/IP"}, {{wan, "WAN link"}, {lan, "LAN"}}},
        {{net::kProviderSerial, "Serial"}, {{com, "COM1"}}}});
    ASSERT_TRUE(dp_startup(nullptr));
    ASSERT_EQ(dp_providers().size(), 2u);
    EXPECT_EQ(dp_providers()[0].name, "Serial");  // newest first
    EXPECT_EQ(dp_providers()[1].devices[0].name, "LAN");
    EXPECT_EQ(current_provider_kind(), -1);

    struct Row
    {
        std::int32_t kind, adapter, port;
        const char* address;
        bool withHost, ok;
        std::string deviceUrl;
        std::string hostUrl;
    };
    const std::string sp = "provider=" + net::kProviderTcpIp.ToString() + ";";
    const Row rows[] = {
        // kind 2 takes the WAN device whatever the adapter says
        {2, 1, 1944, "10.1.2.3", true, true, "device=" + wan.ToString() + ";",
         "hostname=10.1.2.3;port=1944;"},
        {2, 0, 0, "", true, true, "device=" + wan.ToString() + ";",
         ""},  // adapter 0 reads as 1; no components
        {3, 1, 1944, "", false, true, "device=" + lan.ToString() + ";port=1944;", {}},
        {3, 2, 0, "", false, true, "device=" + wan.ToString() + ";", {}},
        {3, 3, 1944, "", false, false, {}, {}},  // no third device
        {3, -1, 1944, "", false, false, {}, {}},
        {3, 1, 65535, "", false, true, "device=" + lan.ToString() + ";port=65535;", {}},
        {3, 1, 65536, "", false, false, {}, {}},  // not a port
        {3, 1, -1, "", false, false, {}, {}},
        {1, 1, 1944, "", false, false, {}, {}},  // names no provider
        {6, 1, 1944, "", false, false, {}, {}},
        {0, 1, 1944, "", false, false, {}, {}},  // no IPX here
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message()
                     << "kind " << row.kind << " adapter " << row.adapter << " port " << row.port);
        dp_settings s;
        s.provider = row.kind;
        s.adapter = row.adapter;
        s.port = row.port;
        dp_copy_text(s.address, sizeof s.address, row.address);
        std::unique_ptr<net::Address> device, host;
        ASSERT_EQ(build_addresses(device, row.withHost ? &host : nullptr, s), row.ok);
        if (!row.ok)
        {
            EXPECT_FALSE(device);
            EXPECT_EQ(current_provider_kind(), -1);
            continue;
        }
        EXPECT_EQ(s.adapter, row.adapter == 0 ? 1 : row.adapter);
        EXPECT_EQ(current_provider_kind(), dp_kind_tcpip);
        EXPECT_EQ(device->Url(), "hb-net:/" + sp + row.deviceUrl);
        if (row.withHost)
        {
            EXPECT_EQ(host->Url(), "hb-net:/" + sp + row.hostUrl);
        }
    }
    dp_settings serial;
    serial.provider = 4;
    serial.baud_rate = 19200;
    std::unique_ptr<net::Address> device;
    ASSERT_TRUE(build_addresses(device, nullptr, serial));
    EXPECT_EQ(device->Url(), "hb-net:/provider=" + net::kProviderSerial.ToString() +
                                 ";device=" + com.ToString() +
                                 ";baud=19200;flowcontrol=NONE;parity=NONE;stopbits=1;port=1944;");
    EXPECT_EQ(current_provider_kind(), dp_kind_serial);
    EXPECT_TRUE(provider_available(6));
    EXPECT_EQ(find_provider(6), nullptr);
}

TEST_F(DpTest, HostingRefusals)
{
    ASSERT_TRUE(dp_startup(nullptr));
    dp_settings settings;
    settings.port = 0;
    const std::string longName(256, 'n');
    EXPECT_FALSE(server_host("Host", settings, 2, longName.c_str(), nullptr, HostCallback));
    EXPECT_FALSE(server_is_initialized());
    // A port in use: nothing left running.
    const auto port = Host();
    dp_settings again;
    again.port = port;
    server_shutdown();
    net::Server holder;
    ASSERT_EQ(holder.Initialize([](const net::Message&) { return net::kOk; }), net::kOk);
    net::Address device;
    device.AddComponent("port", std::uint32_t{port});
    ASSERT_EQ(holder.Host({}, device), net::kOk);
    EXPECT_FALSE(server_host("Host", again, 2, "", nullptr, HostCallback));
    // The cause is kept for the caller's box; the transport shows none.
    EXPECT_EQ(server_last_host_failure(), net::kAddressInUse);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(server_is_initialized());
}

// Answers from three sessions, then one known again: newest first, and the
// known one refreshed where it stands.
// A host joined and left over and over logs without end: the log moves
// aside before it passes its limit of 1 MiB, and only one older file is
// kept, so the newest lines are always there and the two files stay bounded.
// Logging costs the caller no wait for the disk.
TEST_F(DpTest, TheLogIsBoundedAndKeepsItsNewestLines)
{
    constexpr std::int64_t kLimit = 1 << 20;
    const std::string filler(3000, 'x');
    const int lines = static_cast<int>(3 * kLimit / 3000) + 7;
    for (int i = 0; i < lines; ++i) dp_log("%d %s", i, filler.c_str());
    dp_log_flush();
    const std::int64_t size = sys::FileSize("dp_log.txt");
    const std::int64_t old = sys::FileSize(dp_log_old_file);
    EXPECT_GT(size, 0);
    EXPECT_LE(size, kLimit);
    EXPECT_GT(old, kLimit - 3100);
    EXPECT_LE(old, kLimit);
    const auto kept = LogLines();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), "DP: " + std::to_string(lines - 1) + " " + filler);
    // Each line whole, none lost between the two files.
    std::ifstream in(dp_log_old_file);
    std::string last;
    for (std::string line; std::getline(in, line);) last = line;
    const int lastOld = std::stoi(last.substr(4));
    EXPECT_EQ(kept.front(), "DP: " + std::to_string(lastOld + 1) + " " + filler);
    // A new start begins both afresh.
    ASSERT_TRUE(dp_startup(nullptr));
    dp_log_flush();
    EXPECT_EQ(sys::FileSize(dp_log_old_file), -1);
    EXPECT_LT(sys::FileSize("dp_log.txt"), 4096);
}

TEST(DpHosts, NewestFirstAndRefreshedInPlace)
{
    hosts_clear();
    net::Address device;
    device.AddComponent("port", std::uint32_t{0});
    auto answer = [&](std::uint8_t instance, const char* name, std::uint32_t latency)
    {
        net::Address sender;
        sender.AddComponent("hostname", "127.0.0.1");
        sender.AddComponent("port", std::uint32_t{1000} + instance);
        net::ApplicationDesc desc;
        desc.application = dp_application_guid;
        desc.instance.bytes[0] = instance;
        desc.sessionName = name;
        net::Message m;
        m.kind = net::MessageKind::EnumHostsResponse;
        m.sender = &sender;
        m.device = &device;
        m.application = &desc;
        m.roundTripMs = latency;
        hosts_add_response(m);
    };
    answer(1, "one", 10);
    answer(2, "two", 20);
    answer(3, "three", 30);
    answer(1, "one again", 11);
    std::vector<std::string> order;
    {
        std::lock_guard lock(hosts_lock());
        for (const auto& h : hosts_list())
            order.push_back(h.session_name + " " + std::to_string(h.latency_ms) + " " +
                            h.host_address->Url());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"three 30 hb-net:/hostname=127.0.0.1;port=1003;",
                                               "two 20 hb-net:/hostname=127.0.0.1;port=1002;",
                                               "one again 11 hb-net:/hostname=127.0.0.1;port=1001;"}));
    hosts_clear();
}

TEST(DpText, ConversionsAndBoundedCopies)
{
    std::u16string wide;
    EXPECT_EQ(narrow_to_wide("Gunner", wide), 6u);
    std::string back;
    EXPECT_EQ(wide_to_narrow(u"Jürgen 𝄞", back), std::string("Jürgen 𝄞").size());
    EXPECT_EQ(back, "Jürgen 𝄞");
    EXPECT_EQ(narrow_to_wide("J\xFCrgen", wide), 6u);  // a stray Latin-1 byte stands for itself
    EXPECT_EQ(wide[1], u'\u00FC');
    // Overlong forms ("/" in two bytes) and encoded surrogates are not UTF-8:
    // each byte stands for itself, so no separator hides in a name.
    EXPECT_EQ(narrow_to_wide("\xC0\xAF", wide), 2u);
    EXPECT_EQ(wide, (std::u16string{0xC0, 0xAF}));
    EXPECT_EQ(narrow_to_wide("\xE0\x80\xAF", wide), 3u);
    EXPECT_EQ(narrow_to_wide("\xED\xA0\x80", wide), 3u);
    EXPECT_EQ(wide[0], 0xED);
    EXPECT_EQ(limit_wide_length("abcdef", 3), "abc");
    EXPECT_EQ(limit_wide_length("ab𝄞", 3), "ab");  // never half a pair
    char field[4];
    EXPECT_TRUE(dp_copy_text(field, sizeof field, "abc"));
    EXPECT_FALSE(dp_copy_text(field, sizeof field, "abcd"));
    EXPECT_STREQ(field, "abc");
}

// The client half of the two-process test; skipped unless started by it.
TEST(DpTwoProcess, ChildJoinsAndEchoes)
{
    const char* portText = std::getenv("HB_DP_CHILD_PORT");
    if (!portText) GTEST_SKIP() << "started only by DpTwoProcess.HostInOneClientInAnother";
    hbtest::TempWorkDir dir;
    net::Tuning t = net::GetTuning();
    t.enumRetryIntervalMs = 1000;  // the search ends at the host's answer
    net::SetTuning(t);
    ASSERT_TRUE(dp_startup(nullptr));
    ASSERT_TRUE(client_join("Child", "127.0.0.1", std::atoi(portText), nullptr, nullptr, 0));
    for (std::uint8_t i = 0; i < 5; ++i)
    {
        const std::uint8_t m[16] = {i};
        ASSERT_TRUE(client_send(m, sizeof m));
    }
    ASSERT_TRUE(PumpUntil(
        []
        {
            const auto got = Take(false);
            return got.size() == 8 && got[0] == 'b';
        }));
    dp_shutdown();
}

TEST_F(DpTest, HostInOneClientInAnother)
{
    ASSERT_TRUE(dp_startup(nullptr));
    const auto port = Host();
    const pid_t child =
        hbtest::SpawnSelf("DpTwoProcess.ChildJoinsAndEchoes", {"HB_DP_CHILD_PORT=" + std::to_string(port)});
    ASSERT_GT(child, 0);

    const bool joined = PumpUntil([] { return CountOf(gHostCalls, 0) == 1; }, 10000ms);
    std::size_t received = 0;
    if (joined)
    {
        EXPECT_EQ(gHostCalls.back().name, "Child");
        PumpUntil(
            [&]
            {
                while (!Take(true).empty()) ++received;
                return received == 5;
            });
        EXPECT_TRUE(server_send_all("bye", 3));
    }
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + 15s;
    while (waitpid(child, &status, WNOHANG) == 0)
    {
        dp_update();
        if (std::chrono::steady_clock::now() > until)
        {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(joined);
    EXPECT_EQ(received, 5u);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(PumpUntil([] { return CountOf(gHostCalls, 2) == 1; }));
}

}  // namespace
