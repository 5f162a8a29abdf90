// The session on loopback: host and clients in one process, 127.0.0.1 only,
// every port chosen by the system.

#include <gtest/gtest.h>
#include <asio.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "platform/net/detail/wire.h"
#include "platform/net/net.h"

namespace
{

using namespace std::chrono_literals;

// Both ids are parsed during static initialization and the result is dereferenced unchecked, so
// the text must be a well-formed Guid. This one is the default for hosts and clients alike, and
// UrlAndGuidText compares it with the same text again.
const net::Guid kApp = *net::Guid::Parse("{7C1D3B90-5A2E-4F6B-8E04-2D9B6A1C3F57}");
// No host in these tests runs under this id, so a connect or a search with it has to fail. The
// codec tests also use it as an instance, so that instance and application hold different values
// and a swap of the two would show.
const net::Guid kOtherApp = *net::Guid::Parse("{11111111-2222-3333-4444-555555555555}");

// What a handler saw, in order, with a wait for a condition.
class Recorder
{
public:
    // A Message passes its data, sender and application by pointer. An Event owns copies of them,
    // so a test can look at it long after the handler has returned.
    struct Event
    {
        net::MessageKind kind;
        net::Result result;
        net::PlayerId player;
        // For a SendComplete this is the pointer that was given to Send or SendTo. The tests
        // compare it and never dereference it, so a plain number or any address will do.
        void* context;
        std::vector<std::uint8_t> data;
        std::string text;  // EnumHostsResponse: the sender's Url
        // Stays default-constructed when the message carried no application.
        net::ApplicationDesc desc;
    };

    // The returned function captures this, so the Recorder has to outlive the server or client
    // that holds it. The tests declare each Recorder before its session object, which makes it the
    // later of the two to be destroyed.
    net::Handler Handler()
    {
        return [this](const net::Message& m)
        {
            // The session may call from another thread than the test body, so everything below,
            // including the busy check, runs under the mutex.
            std::lock_guard lock(mutex_);
            // This test comes before anything is stored: a refused Receive leaves no event and
            // does not raise held_, so its later redelivery is recorded once. With busyAfter_ at
            // 5, messages find held_ at 0 to 4 and pass, and the sixth finds 5 and is refused.
            // Other kinds of message are never refused.
            if (m.kind == net::MessageKind::Receive && busy_ && held_ >= busyAfter_) return net::kReceiveBusy;
            Event e{m.kind, m.result, m.player, m.context, {}, {}, {}};
            // A message without a payload has a null data pointer, and its event keeps an empty
            // vector.
            if (m.data) e.data.assign(m.data, m.data + m.size);
            if (m.sender) e.text = m.sender->Url();
            if (m.application) e.desc = *m.application;
            if (m.kind == net::MessageKind::Receive) ++held_;
            events_.push_back(std::move(e));
            cv_.notify_all();
            // For an IndicateConnect this answer lets the client in, so a host with a plain
            // Recorder admits whoever passes the session's own checks.
            return net::kOk;
        };
    }

    // The predicate runs with the mutex held and gets the event list directly. It must not call
    // Count or Of, which would lock the same non-recursive mutex again. Events are never removed,
    // so a wait that starts after the event arrived succeeds at once; false means the limit ran
    // out.
    template <class Pred>
    bool WaitFor(Pred pred, std::chrono::milliseconds limit = 60000ms)
    {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, limit, [&] { return pred(events_); });
    }

    // A snapshot that does not wait. Use it after a WaitFor, or where the call under test has
    // already ended.
    std::size_t Count(net::MessageKind kind)
    {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& e : events_) n += e.kind == kind;
        return n;
    }

    // Returns copies in order of arrival, so the caller can index them without the lock. An index
    // is valid only if a wait or a size check has first shown that many events.
    std::vector<Event> Of(net::MessageKind kind)
    {
        std::lock_guard lock(mutex_);
        std::vector<Event> out;
        for (const auto& e : events_)
            if (e.kind == kind) out.push_back(e);
        return out;
    }

    // Receives beyond `after` are refused as busy until released.
    void SetBusyAfter(std::size_t after)
    {
        std::lock_guard lock(mutex_);
        busy_ = true;
        // The threshold is compared with held_, which counts from the Recorder's construction and
        // not from this call. With 0 and nothing received yet, the very first Receive is refused.
        busyAfter_ = after;
    }
    // This ends the refusals but does not fetch what was held back. The test must call
    // ResumeReceive on the session afterwards, in that order, or the redelivered message could be
    // refused again.
    void Release()
    {
        std::lock_guard lock(mutex_);
        busy_ = false;
    }

    // Builds a predicate for WaitFor that asks for at least n events of a kind. Surplus events
    // satisfy it too, so tests that need an exact number check the size afterwards.
    static auto Has(net::MessageKind kind, std::size_t n = 1)
    {
        return [kind, n](const std::deque<Event>& ev)
        {
            std::size_t c = 0;
            for (const auto& e : ev) c += e.kind == kind;
            return c >= n;
        };
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    // Grows at the end only, so its order is the order in which the handler was called.
    std::deque<Event> events_;
    bool busy_ = false;
    std::size_t busyAfter_ = 0;
    // Receives accepted so far. Neither SetBusyAfter nor Release resets it.
    std::size_t held_ = 0;
};

// The tuning is shared by the whole process, so the fixture saves it before a test and puts it
// back afterwards. A test may therefore call SetTuning freely without affecting the next one.
class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_ = net::GetTuning();
        // Starts from the saved values so that settings not named here keep theirs.
        net::Tuning t = saved_;
        t.listenAddress = "127.0.0.1";
        t.enumRetryIntervalMs = 40;
        t.connectTimeoutMs = 10000;  // a connect ends when made or refused
        net::SetTuning(t);
    }
    void TearDown() override { net::SetTuning(saved_); }

    static net::ApplicationDesc Desc(const net::Guid& app = kApp)
    {
        net::ApplicationDesc d;
        d.flags = net::kSessionClientServer;
        d.application = app;
        // The host's own player takes one of the two places, so one client fits and a second is
        // refused.
        d.maxPlayers = 2;
        return d;
    }

    // An address without a hostname: it names the local end. Port 0 leaves the choice to the
    // system, which keeps hosts of parallel test runs from colliding.
    static net::Address Device(std::uint32_t port)
    {
        net::Address a;
        a.SetProvider(net::kProviderTcpIp);
        a.AddComponent("port", port);
        return a;
    }

    // The same address with a hostname added, which makes it a target for Connect or EnumHosts.
    static net::Address HostAt(std::uint16_t port)
    {
        net::Address a = Device(port);
        a.AddComponent("hostname", "127.0.0.1");
        return a;
    }

    // Hosts with kApp on a free port.
    void StartHost(net::Server& server, Recorder& rec, const net::Guid& app = kApp)
    {
        // A failed ASSERT returns from StartHost only, and the calling test carries on. The
        // handler goes in first, since hosting already reports the host's own player through it.
        ASSERT_EQ(server.Initialize(rec.Handler()), net::kOk);
        ASSERT_EQ(server.SetServerInfo("Host"), net::kOk);
        ASSERT_EQ(server.Host(Desc(app), Device(0)), net::kOk);
        // The port was requested as 0, so the real number can be read only once Host has
        // succeeded. Clients need it to connect.
        ASSERT_NE(server.ListeningPort(), 0);
    }

    // Connect gives its outcome as the return value, so the caller can expect success or a
    // particular refusal. The checks here are EXPECT because Google Test's ASSERT works only in
    // functions that return void.
    net::Result Join(net::Client& client, Recorder& rec, std::uint16_t port, const std::string& name)
    {
        EXPECT_EQ(client.Initialize(rec.Handler()), net::kOk);
        EXPECT_EQ(client.SetClientInfo(name), net::kOk);
        return client.Connect(Desc(), HostAt(port), Device(0), nullptr, 0);
    }

    // A host with one client "Gunner" joined: the client's id on the host (0 when it failed).
    net::PlayerId HostAndJoin(net::Server& server, Recorder& hostRec, net::Client& client,
                              Recorder& clientRec)
    {
        // Two CreatePlayer events are needed because the first is the host's own player; the
        // client is the one at index 1. The wait matters even after a successful Join, since the
        // host records the event in its own time.
        StartHost(server, hostRec);
        if (Join(client, clientRec, server.ListeningPort(), "Gunner") != net::kOk ||
            !hostRec.WaitFor(Recorder::Has(net::MessageKind::CreatePlayer, 2)))
            return 0;
        return hostRec.Of(net::MessageKind::CreatePlayer)[1].player;
    }

    net::Tuning saved_;
};

// The phases build on one another: the client's id found after joining identifies the sender of
// the bulk messages, then serves as the target of the reply, and at the end must match the
// destroyed player.
TEST_F(SessionTest, LoopbackPlayersMessagesAndDisconnect)
{
    Recorder hostRec;
    net::Server server;
    StartHost(server, hostRec);
    Recorder clientRec;
    net::Client client;
    ASSERT_EQ(Join(client, clientRec, server.ListeningPort(), "Gunner"), net::kOk);
    // No wait is needed: the event has to be there by the time Connect returns.
    ASSERT_EQ(clientRec.Count(net::MessageKind::ConnectComplete), 1u);
    EXPECT_EQ(clientRec.Of(net::MessageKind::ConnectComplete)[0].result, net::kOk);

    ASSERT_TRUE(hostRec.WaitFor(Recorder::Has(net::MessageKind::CreatePlayer, 2)));
    const auto created = hostRec.Of(net::MessageKind::CreatePlayer);
    const net::PlayerId clientId = created[1].player;
    EXPECT_NE(created[0].player, clientId);  // the host's own player came first
    std::string name;
    ASSERT_EQ(server.GetClientInfo(clientId, name), net::kOk);
    EXPECT_EQ(name, "Gunner");
    net::Address address;
    ASSERT_EQ(server.GetClientAddress(clientId, address), net::kOk);
    EXPECT_NE(address.Url().find("hostname=127.0.0.1;"), std::string::npos) << address.Url();
    // The host's own player has an id like any other but is not a client, so the lookup refuses
    // it.
    EXPECT_EQ(server.GetClientInfo(created[0].player, name), net::kInvalidPlayer);

    // 1000 messages of random sizes keep their bytes, boundaries and order.
    std::mt19937 rng(1944);
    // Sizes run from 8 to 65536 bytes, so messages differ in length and a lost boundary would
    // shift the data of those after it.
    std::uniform_int_distribution<std::size_t> size(8, 64 * 1024);
    std::vector<std::vector<std::uint8_t>> sent;
    for (int i = 0; i < 1000; ++i)
    {
        std::vector<std::uint8_t> m(size(rng));
        for (auto& b : m) b = static_cast<std::uint8_t>(rng());
        // The first byte is the message number modulo 256, so message 256 starts with 0 again. It
        // helps to recognise a message; the full comparison below is what proves the order.
        m[0] = static_cast<std::uint8_t>(i);
        // kPending means the message was taken and its result follows as a SendComplete. The
        // context is i + 1 rather than i so that message 0 does not get a null pointer.
        ASSERT_EQ(
            client.Send(m.data(), m.size(), reinterpret_cast<void*>(static_cast<std::uintptr_t>(i + 1))),
            net::kPending);
        // Moving a vector hands over its heap block, so the bytes given to Send stay at the same
        // address while the message is on its way.
        sent.push_back(std::move(m));
    }
    ASSERT_TRUE(hostRec.WaitFor(Recorder::Has(net::MessageKind::Receive, 1000), 20000ms));
    ASSERT_TRUE(clientRec.WaitFor(Recorder::Has(net::MessageKind::SendComplete, 1000)));
    const auto got = hostRec.Of(net::MessageKind::Receive);
    // The wait was satisfied by 1000 or more, so this line is what would catch a duplicate.
    ASSERT_EQ(got.size(), 1000u);
    for (std::size_t i = 0; i < got.size(); ++i)
    {
        ASSERT_EQ(got[i].data, sent[i]) << "message " << i;
        ASSERT_EQ(got[i].player, clientId);
    }
    const auto done = clientRec.Of(net::MessageKind::SendComplete);
    for (std::size_t i = 0; i < done.size(); ++i)
    {
        EXPECT_EQ(done[i].result, net::kOk);
        // Completions have to come in the order of the sends: the first carries context 1 and the
        // last 1000.
        EXPECT_EQ(done[i].context, reinterpret_cast<void*>(static_cast<std::uintptr_t>(i + 1)));
    }

    // The other way, to the client, with the host's player as the sender.
    const std::uint8_t hello[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(server.SendTo(clientId, hello, sizeof hello, nullptr), net::kPending);
    ASSERT_TRUE(clientRec.WaitFor(Recorder::Has(net::MessageKind::Receive)));
    EXPECT_EQ(clientRec.Of(net::MessageKind::Receive)[0].data, std::vector<std::uint8_t>(hello, hello + 8));
    // The client sees the host's player under the same id that the host got in its own first
    // CreatePlayer.
    EXPECT_EQ(clientRec.Of(net::MessageKind::Receive)[0].player, created[0].player);
    // Waits until the host's send is finished, so that closing the client cannot cut it short.
    ASSERT_TRUE(hostRec.WaitFor(Recorder::Has(net::MessageKind::SendComplete)));

    client.Close();
    ASSERT_TRUE(hostRec.WaitFor(Recorder::Has(net::MessageKind::DestroyPlayer)));
    EXPECT_EQ(hostRec.Of(net::MessageKind::DestroyPlayer)[0].player, clientId);
    EXPECT_EQ(client.Send(hello, sizeof hello, nullptr), net::kNoConnection);
    // The host has reported DestroyPlayer by now, so its side of the connection is gone as well
    // and the old id leads nowhere.
    EXPECT_EQ(server.SendTo(clientId, hello, sizeof hello, nullptr), net::kNoConnection);
}

// One host goes through the refusals in turn, with the first client connected throughout, and is
// then closed to leave a port that nobody answers on.
TEST_F(SessionTest, RefusalsAndHostEnd)
{
    Recorder hostRec;
    net::Server server;
    StartHost(server, hostRec);
    // Kept in a variable because the last step still needs the number after the server has closed.
    const auto port = server.ListeningPort();
    Recorder r1, r2, r3;
    net::Client first, second, stranger;
    ASSERT_EQ(Join(first, r1, port, "One"), net::kOk);
    // A third player (host + one client is the limit of 2).
    EXPECT_EQ(Join(second, r2, port, "Two"), net::kSessionFull);
    // A refused connect also reports ConnectComplete, with the same result that Connect returned.
    EXPECT_EQ(r2.Of(net::MessageKind::ConnectComplete).at(0).result, net::kSessionFull);
    // Another application.
    ASSERT_EQ(stranger.Initialize(r3.Handler()), net::kOk);
    // The session is full at this point, yet the answer is kInvalidApplication and not
    // kSessionFull: the application is checked before the room.
    EXPECT_EQ(stranger.Connect(Desc(kOtherApp), HostAt(port), Device(0), nullptr, 0),
              net::kInvalidApplication);
    ASSERT_TRUE(hostRec.WaitFor(Recorder::Has(net::MessageKind::CreatePlayer, 2)));
    // Both refused connects have ended by now, so a count of exactly two shows that neither was
    // given a player, not even for a moment.
    EXPECT_EQ(hostRec.Count(net::MessageKind::CreatePlayer), 2u);

    // A port already hosted on.
    Recorder otherRec;
    net::Server other;
    ASSERT_EQ(other.Initialize(otherRec.Handler()), net::kOk);
    // This device names a port instead of 0, so the second host has to fail rather than move to
    // another one.
    EXPECT_EQ(other.Host(Desc(), Device(port)), net::kAddressInUse);

    // The host going away: the client hears of it and cannot send.
    const auto firstId = hostRec.Of(net::MessageKind::CreatePlayer)[1].player;
    // Ends this one client while the host itself keeps running; the host is closed further down.
    ASSERT_EQ(server.DestroyClient(firstId), net::kOk);
    ASSERT_TRUE(r1.WaitFor(Recorder::Has(net::MessageKind::TerminateSession)));
    ASSERT_TRUE(hostRec.WaitFor(Recorder::Has(net::MessageKind::DestroyPlayer)));
    const std::uint8_t b[8] = {};
    EXPECT_EQ(first.Send(b, 8, nullptr), net::kNoConnection);

    // Nobody listening: refused at once.
    server.Close();
    Recorder r4;
    net::Client late;
    EXPECT_EQ(Join(late, r4, port, "Late"), net::kNoResponse);
}

TEST_F(SessionTest, HostSearchAnswersOnlyItsApplication)
{
    Recorder hostRec;
    net::Server server;
    StartHost(server, hostRec);
    Recorder rec;
    net::Client client;
    ASSERT_EQ(client.Initialize(rec.Handler()), net::kOk);
    const auto host = HostAt(server.ListeningPort());

    // A search that finds nothing still returns kOk. Without a matching answer it runs until its
    // 150 ms are over, and the count can be checked straight after because the search has ended.
    ASSERT_EQ(client.EnumHosts(Desc(kOtherApp), &host, Device(0), 1, 0, 150), net::kOk);
    EXPECT_EQ(rec.Count(net::MessageKind::EnumHostsResponse), 0u);

    // A search of one host's address ends at its answer, however long it may wait.
    const auto searchStart = std::chrono::steady_clock::now();
    ASSERT_EQ(client.EnumHosts(Desc(), &host, Device(0), 1, 0, 120000), net::kOk);
    // The bound is half of the 120 s the search was allowed, so waiting the time out fails while a
    // slow machine still passes.
    EXPECT_LT(std::chrono::steady_clock::now() - searchStart, std::chrono::seconds(60));
    const auto found = rec.Of(net::MessageKind::EnumHostsResponse);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].desc.application, kApp);
    EXPECT_EQ(found[0].desc.maxPlayers, 2u);
    // Searching does not join, so the host's own player is the only one counted.
    EXPECT_EQ(found[0].desc.currentPlayers, 1u);
    net::ApplicationDesc hosted;
    ASSERT_EQ(server.GetApplicationDesc(hosted), net::kOk);
    // Desc sets no instance, so the expected value has to be read back from the running session.
    EXPECT_EQ(found[0].desc.instance, hosted.instance);
    EXPECT_NE(found[0].text.find("hostname=127.0.0.1;port=" + std::to_string(server.ListeningPort()) + ";"),
              std::string::npos)
        << found[0].text;

    // No hostname: nothing is searched.
    const auto device = Device(0);
    EXPECT_EQ(client.EnumHosts(Desc(), &device, device, 1, 0, 50), net::kOk);
    // The Recorder still holds the answer of the search before, so an unchanged count of one means
    // that this search added nothing.
    EXPECT_EQ(rec.Count(net::MessageKind::EnumHostsResponse), 1u);
}

// The host takes 5 of 40 messages and refuses the next. The test checks that the rest are kept,
// not lost or reordered, and arrive after the release.
TEST_F(SessionTest, BusyReceiverHoldsMessagesUntilResumed)
{
    Recorder hostRec;
    net::Server server;
    StartHost(server, hostRec);
    Recorder clientRec;
    net::Client client;
    ASSERT_EQ(Join(client, clientRec, server.ListeningPort(), "Slow"), net::kOk);
    hostRec.SetBusyAfter(5);
    for (std::uint8_t i = 0; i < 40; ++i)
    {
        std::uint8_t m[8] = {i};
        ASSERT_EQ(client.Send(m, sizeof m, nullptr), net::kPending);
    }
    // All 40 sends complete although the host's handler has accepted only 5: a SendComplete says
    // nothing about the receiving handler having taken the message.
    ASSERT_TRUE(clientRec.WaitFor(Recorder::Has(net::MessageKind::SendComplete, 40)));
    // Gives a sixth message that slipped through time to show up before the count is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(hostRec.Count(net::MessageKind::Receive), 5u);
    hostRec.Release();
    // Must follow Release. The message refused earlier is offered again from here, with those
    // behind it after it.
    server.ResumeReceive();
    ASSERT_TRUE(hostRec.WaitFor(Recorder::Has(net::MessageKind::Receive, 40)));
    const auto got = hostRec.Of(net::MessageKind::Receive);
    ASSERT_EQ(got.size(), 40u);
    // The refused message carries the number 5, so got[5] proves that it was offered again in its
    // place and neither skipped nor doubled.
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].data[0], i);
}

// Raw bytes on the host's port: a huge announced length, garbage, a data frame
// before the handshake, random bytes. Each connection is dropped; the host
// keeps serving.
TEST_F(SessionTest, MalformedFramesCloseOnlyThatConnection)
{
    Recorder hostRec;
    net::Server server;
    StartHost(server, hostRec);
    const auto port = server.ListeningPort();
    // The context is never run, because the raw sockets here use synchronous calls only.
    asio::io_context io;
    const asio::ip::tcp::endpoint at(asio::ip::make_address("127.0.0.1"), port);

    // Sends the bytes and reports whether the host then closed the connection.
    auto closedAfter = [&](const std::vector<std::uint8_t>& bytes)
    {
        asio::ip::tcp::socket s(io);
        s.connect(at);
        asio::write(s, asio::buffer(bytes));
        // Set after the write, so that the bytes go out whole, and before the reads, so that a
        // host which keeps the connection open cannot block the test.
        s.non_blocking(true);
        std::uint8_t buf[64];
        const auto until = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < until)
        {
            asio::error_code ec;
            s.read_some(asio::buffer(buf), ec);
            // Data from the host or a would-block error does not count as closed; the loop goes on
            // until the two seconds are over. A reset counts like an orderly end, since the host
            // may close with bytes still unread.
            if (ec == asio::error::eof || ec == asio::error::connection_reset) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    };
    // A frame starts with four length bytes, lowest first, so these give 0x7FFFFFFF. No body
    // follows: the host has to act on the announcement alone.
    EXPECT_TRUE(closedAfter({0xFF, 0xFF, 0xFF, 0x7F}));                 // 2 GiB announced
    EXPECT_TRUE(closedAfter({0x00, 0x00, 0x00, 0x00}));                 // empty body
    // The length of 5 covers the kind byte 3 and four bytes of data, so the frame is well formed
    // and wrong only in coming first.
    EXPECT_TRUE(closedAfter({0x05, 0x00, 0x00, 0x00, 3, 1, 2, 3, 4}));  // data before the handshake
    // The length of 3 matches the three bytes that follow, so the frame is complete and it is the
    // hello inside that is too short.
    EXPECT_TRUE(closedAfter({0x03, 0x00, 0x00, 0x00, 1, 0, 0}));        // a cut hello

    std::mt19937 rng(7);
    const auto stop = std::chrono::steady_clock::now() + 3s;
    // At most 200 connections or three seconds, whichever ends first, to bound the run on a slow
    // machine.
    for (int i = 0; i < 200 && std::chrono::steady_clock::now() < stop; ++i)
    {
        std::vector<std::uint8_t> junk(1 + rng() % 200);
        for (auto& b : junk) b = static_cast<std::uint8_t>(rng());
        asio::ip::tcp::socket s(io);
        s.connect(at);
        asio::error_code ec;
        // The host may drop the connection while the bytes are still being written, so the error
        // is taken into ec instead of being thrown.
        asio::write(s, asio::buffer(junk), ec);
    }

    Recorder clientRec;
    net::Client client;
    // A normal client still gets in after all the broken connections, which is the real proof that
    // the host survived them.
    EXPECT_EQ(Join(client, clientRec, port, "After"), net::kOk);
    EXPECT_EQ(hostRec.Count(net::MessageKind::Receive), 0u);
}

// Raw sockets on the host's port that never finish a handshake.
class IdleSockets
{
public:
    explicit IdleSockets(std::uint16_t port) : at_(asio::ip::make_address("127.0.0.1"), port) {}

    // From `from` when given (any 127.x.y.z is this machine), so that a test
    // can stand for several machines.
    void Open(std::size_t n, const char* from = nullptr)
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            sockets_.emplace_back(io_);
            if (from)
            {
                // To choose the source address the socket must be opened and bound before it
                // connects; port 0 lets the system pick the port. Without from, connect opens the
                // socket itself.
                sockets_.back().open(asio::ip::tcp::v4());
                sockets_.back().bind({asio::ip::make_address(from), 0});
            }
            sockets_.back().connect(at_);
            // Every other one starts a frame and stops, as a slow sender would.
            if (i % 2 == 1)
            {
                // Two of the four length bytes, so the host cannot even know the size of the frame
                // yet.
                const std::uint8_t partial[2] = {0x10, 0x00};
                asio::write(sockets_.back(), asio::buffer(partial));
            }
            // Comes after the connect and the write, which should block; from here on Closed can
            // poll without waiting.
            sockets_.back().non_blocking(true);
        }
    }
    // Whether the host has closed socket i (EOF or reset seen), without waiting.
    bool Closed(std::size_t i)
    {
        std::uint8_t buf[16];
        asio::error_code ec;
        sockets_.at(i).read_some(asio::buffer(buf), ec);
        // The finding is kept in closed_, so a socket once seen closed stays closed whatever a
        // later read reports.
        if (ec == asio::error::eof || ec == asio::error::connection_reset) closed_.insert(i);
        return closed_.count(i) != 0;
    }
    bool WaitClosed(std::size_t i, std::chrono::milliseconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        // The socket is looked at before the clock, so even a limit of zero gives one real check.
        while (!Closed(i))
        {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    std::size_t Size() const { return sockets_.size(); }

private:
    // Declared before the sockets and so destroyed after them, as Asio requires of the context
    // they were made with.
    asio::io_context io_;
    asio::ip::tcp::endpoint at_;
    std::deque<asio::ip::tcp::socket> sockets_;
    std::set<std::size_t> closed_;
};

// Removes the fault injector however the test ends.
struct FaultGuard
{
    // The injector is shared by the whole process, hence a guard that also works when an ASSERT
    // leaves the test early. The tests create it before their server and client, so it stays in
    // place while those shut down, and after the variables its function refers to.
    explicit FaultGuard(net::FaultInjector injector) { net::SetFaultInjectorForTest(std::move(injector)); }
    ~FaultGuard() { net::SetFaultInjectorForTest({}); }
    // A copy would remove the injector as soon as it was destroyed, while the first guard still
    // needed it.
    FaultGuard(const FaultGuard&) = delete;
    FaultGuard& operator=(const FaultGuard&) = delete;
};

// Sockets held open without a handshake once kept every player out: the host
// now evicts the oldest pending connection for a new one.
TEST_F(SessionTest, IdleSocketsHeldOpenDoNotKeepAPlayerOut)
{
    // Both numbers matter: 8 fills the allowance of one address exactly, so the player is the
    // ninth, while 50 goes far beyond all limits. The player comes from the same address as the
    // idle sockets.
    for (const std::size_t idle : {std::size_t{8}, std::size_t{50}})
    {
        SCOPED_TRACE(idle);
        Recorder hostRec;
        net::Server server;
        StartHost(server, hostRec);
        IdleSockets sockets(server.ListeningPort());
        sockets.Open(idle);
        Recorder clientRec;
        net::Client client;
        // The clock starts once the idle sockets are open, so the limit below covers the join
        // alone.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Join(client, clientRec, server.ListeningPort(), "Real"), net::kOk);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_TRUE(hostRec.WaitFor(Recorder::Has(net::MessageKind::CreatePlayer, 2)));
    }
}

// One address holds at most 8 pending connections: a ninth evicts that
// address's oldest, and the newest ones stay. An idle connection is closed
// once the handshake time has passed.
TEST_F(SessionTest, PendingConnectionsPerAddressAndHandshakeTime)
{
    // Looks at a fresh Tuning, that is the built-in default, and not at the values this fixture
    // has set.
    EXPECT_LE(net::Tuning{}.handshakeTimeoutMs, 2000u);
    net::Tuning t = net::GetTuning();
    t.handshakeTimeoutMs = 20000;  // only eviction closes anything here
    // Set before the host starts, as for each host in this test. The copy came from GetTuning, so
    // the loopback address chosen in SetUp is kept.
    net::SetTuning(t);
    {
        Recorder hostRec;
        net::Server server;
        StartHost(server, hostRec);
        IdleSockets sockets(server.ListeningPort());
        // With 8 allowed, socket 8 pushes out socket 0 and socket 9 pushes out socket 1. Sockets 2
        // to 9 remain.
        sockets.Open(10);
        EXPECT_TRUE(sockets.WaitClosed(0, 3s));
        EXPECT_TRUE(sockets.WaitClosed(1, 3s));
        // Time for a wrong further eviction to show before the others are checked.
        std::this_thread::sleep_for(50ms);
        for (std::size_t i = 2; i < sockets.Size(); ++i) EXPECT_FALSE(sockets.Closed(i)) << i;
    }

    // Sixteen pending connections in all, whatever their addresses: one more
    // from a third machine evicts the oldest of all, and only that one.
    {
        Recorder hostRec;
        net::Server server;
        StartHost(server, hostRec);
        IdleSockets sockets(server.ListeningPort());
        // Two addresses with 8 each reach the total of 16 without either going over its own limit,
        // so the next eviction can come only from the total.
        sockets.Open(8, "127.0.0.2");
        sockets.Open(8, "127.0.0.3");
        // Lets the host accept all sixteen first, so that the seventeenth is the one that goes
        // over.
        std::this_thread::sleep_for(50ms);
        sockets.Open(1, "127.0.0.4");
        EXPECT_TRUE(sockets.WaitClosed(0, 3s));
        std::this_thread::sleep_for(50ms);
        for (std::size_t i = 1; i < sockets.Size(); ++i) EXPECT_FALSE(sockets.Closed(i)) << i;
    }

    t.handshakeTimeoutMs = 150;
    net::SetTuning(t);
    Recorder hostRec;
    net::Server server;
    StartHost(server, hostRec);
    IdleSockets sockets(server.ListeningPort());
    const auto start = std::chrono::steady_clock::now();
    // Socket 0 sends nothing and socket 1 stops after two bytes, so both kinds of idling have to
    // run into the time limit.
    sockets.Open(2);
    EXPECT_TRUE(sockets.WaitClosed(0, 3s));
    EXPECT_TRUE(sockets.WaitClosed(1, 3s));
    // The clock started before the sockets were opened, so the measured time cannot be too short
    // for that reason. The 5 ms below the configured 150 allow for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 145ms);

    // The handshake time no longer applies once a player is in.
    Recorder clientRec;
    net::Client client;
    ASSERT_EQ(Join(client, clientRec, server.ListeningPort(), "Stays"), net::kOk);
    // More than twice the 150 ms, so a handshake timer still running would have closed the
    // connection by now.
    std::this_thread::sleep_for(400ms);
    const std::uint8_t m[4] = {1, 9, 4, 4};
    ASSERT_EQ(client.Send(m, sizeof m, nullptr), net::kPending);
    EXPECT_TRUE(hostRec.WaitFor(Recorder::Has(net::MessageKind::Receive)));
    EXPECT_EQ(hostRec.Count(net::MessageKind::DestroyPlayer), 0u);
    EXPECT_EQ(clientRec.Count(net::MessageKind::TerminateSession), 0u);
}

// Accepting that fails (as when out of file descriptors) is retried after a
// growing wait, not at once in a loop; the host accepts again afterwards.
TEST_F(SessionTest, FailedAcceptsBackOff)
{
    // Atomic because the injector may run on the session's thread while the test changes and reads
    // these. They come before the guard, which keeps references to them.
    std::atomic<bool> failing{true};
    std::atomic<int> attempts{0};
    FaultGuard guard(
        [&](net::FaultSite site, std::uint64_t)
        {
            // A default Fault lets the operation go ahead. Once failing is cleared the injector
            // stays installed but no longer interferes or counts.
            if (site != net::FaultSite::Accept || !failing) return net::Fault{};
            ++attempts;
            return net::Fault{net::FaultAction::Fail, 0};
        });
    Recorder hostRec;
    net::Server server;
    StartHost(server, hostRec);
    // Hosting has succeeded although no accept does; this is the time in which the host has to
    // keep trying.
    std::this_thread::sleep_for(300ms);
    failing = false;
    EXPECT_GE(attempts.load(), 2);
    // The lower bound shows that the host tries again at all, and the upper bound that it waits in
    // between: a loop without waits would make far more than 12 attempts in 300 ms.
    EXPECT_LE(attempts.load(), 12);
    Recorder clientRec;
    net::Client client;
    EXPECT_EQ(Join(client, clientRec, server.ListeningPort(), "After"), net::kOk);
}

// The frame-size limit is raised after the handshake: a 1 MiB message and one
// of the largest size travel both ways intact; one byte more is refused.
TEST_F(SessionTest, MegabyteMessagesBothWays)
{
    Recorder hostRec;
    net::Server server;
    StartHost(server, hostRec);
    Recorder clientRec;
    net::Client client;
    ASSERT_EQ(Join(client, clientRec, server.ListeningPort(), "Big"), net::kOk);
    ASSERT_TRUE(hostRec.WaitFor(Recorder::Has(net::MessageKind::CreatePlayer, 2)));
    const net::PlayerId clientId = hostRec.Of(net::MessageKind::CreatePlayer)[1].player;

    std::mt19937 rng(1);
    // The first message is 1048576 bytes long, the second exactly the largest size allowed.
    std::vector<std::vector<std::uint8_t>> messages{std::vector<std::uint8_t>(std::size_t{1} << 20),
                                                    std::vector<std::uint8_t>(net::kMaxMessageBytes)};
    for (auto& m : messages)
        for (auto& b : m) b = static_cast<std::uint8_t>(rng());
    for (const auto& m : messages)
    {
        ASSERT_EQ(client.Send(m.data(), m.size(), nullptr), net::kPending);
        // Both directions are queued without waiting for each other, so large frames are under way
        // in each at the same time.
        ASSERT_EQ(server.SendTo(clientId, m.data(), m.size(), nullptr), net::kPending);
    }
    ASSERT_TRUE(hostRec.WaitFor(Recorder::Has(net::MessageKind::Receive, 2), 20000ms));
    ASSERT_TRUE(clientRec.WaitFor(Recorder::Has(net::MessageKind::Receive, 2), 20000ms));
    for (std::size_t i = 0; i < messages.size(); ++i)
    {
        // Compared inside EXPECT_TRUE so that a failure prints the index instead of megabytes of
        // bytes.
        EXPECT_TRUE(hostRec.Of(net::MessageKind::Receive)[i].data == messages[i]) << i;
        EXPECT_TRUE(clientRec.Of(net::MessageKind::Receive)[i].data == messages[i]) << i;
    }
    const std::vector<std::uint8_t> tooBig(net::kMaxMessageBytes + 1);
    // The size is refused in the return value, before anything is queued, so the connection
    // survives, as the last check confirms.
    EXPECT_EQ(client.Send(tooBig.data(), tooBig.size(), nullptr), net::kInvalidParam);
    EXPECT_EQ(server.SendTo(clientId, tooBig.data(), tooBig.size(), nullptr), net::kInvalidParam);
    EXPECT_EQ(hostRec.Count(net::MessageKind::DestroyPlayer), 0u);
}

// A connection that breaks while a send is under way: that send completes with
// kConnectionLost (those before it with kOk), on either side, and both sides
// hear that the session is over.
TEST_F(SessionTest, FailedSendCompletionsOnEitherSide)
{
    for (const bool fromHost : {false, true})
    {
        SCOPED_TRACE(fromHost ? "host sends" : "client sends");
        const net::FaultSite site = fromHost ? net::FaultSite::ServerSend : net::FaultSite::ClientSend;
        // Created anew in each round, because the site to break depends on who sends.
        FaultGuard guard(
            [site](net::FaultSite at, std::uint64_t index) {
                // Messages are counted from 0, so index 1 is the second one: the first goes
                // through and the second finds its connection closed.
                return at == site && index == 1 ? net::Fault{net::FaultAction::Close, 0} : net::Fault{};
            });
        Recorder hostRec, clientRec;
        net::Server server;
        net::Client client;
        const net::PlayerId clientId = HostAndJoin(server, hostRec, client, clientRec);
        ASSERT_NE(clientId, 0u);
        const std::uint8_t m[8] = {1};
        // The two addresses serve just as distinct non-null values to tell the completions apart.
        void* const contexts[2] = {&hostRec, &clientRec};
        for (void* context : contexts)
        {
            const net::Result r =
                fromHost ? server.SendTo(clientId, m, sizeof m, context) : client.Send(m, sizeof m, context);
            ASSERT_EQ(r, net::kPending);
        }
        Recorder& sender = fromHost ? hostRec : clientRec;
        ASSERT_TRUE(sender.WaitFor(Recorder::Has(net::MessageKind::SendComplete, 2)));
        const auto done = sender.Of(net::MessageKind::SendComplete);
        EXPECT_EQ(done[0].result, net::kOk);
        EXPECT_EQ(done[0].context, contexts[0]);
        // The broken send still gets its completion, with its own context. A caller that frees
        // buffers on SendComplete can rely on that here too.
        EXPECT_EQ(done[1].result, net::kConnectionLost);
        EXPECT_EQ(done[1].context, contexts[1]);
        EXPECT_TRUE(hostRec.WaitFor(Recorder::Has(net::MessageKind::DestroyPlayer)));
        EXPECT_TRUE(clientRec.WaitFor(Recorder::Has(net::MessageKind::TerminateSession)));
    }
}

// The test fault injector itself: a dropped message never arrives, a delayed
// one arrives late with those behind it still in order.
TEST_F(SessionTest, FaultInjectorDropsAndDelays)
{
    // Of messages 0 to 3 the host drops number 1 on receipt, and the client holds number 2 back
    // for 150 ms. Number 3 has to wait behind it, so the host records 0, 2, 3.
    FaultGuard guard(
        [](net::FaultSite site, std::uint64_t index)
        {
            if (site == net::FaultSite::ServerReceive && index == 1)
                return net::Fault{net::FaultAction::Drop, 0};
            if (site == net::FaultSite::ClientSend && index == 2)
                return net::Fault{net::FaultAction::Delay, 150};
            return net::Fault{};
        });
    Recorder hostRec;
    net::Server server;
    StartHost(server, hostRec);
    Recorder clientRec;
    net::Client client;
    ASSERT_EQ(Join(client, clientRec, server.ListeningPort(), "Gunner"), net::kOk);
    const auto start = std::chrono::steady_clock::now();
    for (std::uint8_t i = 0; i < 4; ++i)
    {
        const std::uint8_t m[8] = {i};
        ASSERT_EQ(client.Send(m, sizeof m, nullptr), net::kPending);
    }
    ASSERT_TRUE(hostRec.WaitFor(Recorder::Has(net::MessageKind::Receive, 3)));
    // Number 2 and those after it cannot arrive before the delay is over; the 10 ms of slack allow
    // for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 140ms);
    ASSERT_TRUE(clientRec.WaitFor(Recorder::Has(net::MessageKind::SendComplete, 4)));
    // Time for the dropped message to turn up after all, which the exact count below would catch.
    std::this_thread::sleep_for(20ms);
    const auto got = hostRec.Of(net::MessageKind::Receive);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].data[0], 0);
    EXPECT_EQ(got[1].data[0], 2);
    EXPECT_EQ(got[2].data[0], 3);
    // All four sends succeed, the dropped one included, because it was lost on the receiving side
    // after it had been sent.
    for (const auto& done : clientRec.Of(net::MessageKind::SendComplete)) EXPECT_EQ(done.result, net::kOk);
}

// The host ending a client, or the whole session, right after sending: the
// messages still on their way (held back here) reach the client before its
// session ends; a client that never hangs up is cut off after the linger time.
TEST_F(SessionTest, MessagesSentBeforeTheHostEndsArrive)
{
    for (const bool destroyFirst : {false, true})
    {
        SCOPED_TRACE(destroyFirst ? "client destroyed, then the host closes" : "the host closes");
        FaultGuard guard(
            [](net::FaultSite at, std::uint64_t index)
            {
                // Delays the first message by 150 ms, and the second queues behind it, so both are
                // still unsent when the host ends the client or closes.
                return at == net::FaultSite::ServerSend && index == 0
                           ? net::Fault{net::FaultAction::Delay, 150}
                           : net::Fault{};
            });
        Recorder hostRec, clientRec;
        net::Server server;
        net::Client client;
        const net::PlayerId clientId = HostAndJoin(server, hostRec, client, clientRec);
        ASSERT_NE(clientId, 0u);
        for (std::uint8_t i = 0; i < 2; ++i)
        {
            const std::uint8_t m[8] = {i};
            ASSERT_EQ(server.SendTo(clientId, m, sizeof m, nullptr), net::kPending);
        }
        if (destroyFirst)
        {
            ASSERT_EQ(server.DestroyClient(clientId), net::kOk);
        }
        server.Close();
        ASSERT_TRUE(clientRec.WaitFor(Recorder::Has(net::MessageKind::TerminateSession)));
        // Read as soon as the end of the session has been seen, without another wait: both
        // messages must have come before it.
        const auto got = clientRec.Of(net::MessageKind::Receive);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].data[0], 0);
        EXPECT_EQ(got[1].data[0], 1);
    }

    // A client that holds its messages and never hangs up does not keep the host waiting.
    Recorder hostRec, clientRec;
    net::Server server;
    net::Client client;
    const net::PlayerId clientId = HostAndJoin(server, hostRec, client, clientRec);
    ASSERT_NE(clientId, 0u);
    // With a limit of 0 the client refuses its first message and stops taking data, so it does not
    // get as far as the end of the session.
    clientRec.SetBusyAfter(0);
    const std::uint8_t m[8] = {};
    ASSERT_EQ(server.SendTo(clientId, m, sizeof m, nullptr), net::kPending);
    const auto start = std::chrono::steady_clock::now();
    server.Close();
    // Close waits for clients to hang up, but not without limit; this bounds the whole call.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    clientRec.Release();
    // The client notices the end once it takes messages again, so the wait below depends on this
    // call.
    client.ResumeReceive();
    ASSERT_TRUE(clientRec.WaitFor(Recorder::Has(net::MessageKind::TerminateSession)));
}

TEST(WireAddress, UrlAndGuidText)
{
    net::Address a;
    a.AddComponent("hostname", "10.0.0.1");
    a.AddComponent("port", std::uint32_t{1944});
    // Adding a component that exists replaces its value: the Url has a single hostname, the later
    // one, and still ahead of the port.
    a.AddComponent("hostname", "127.0.0.1");
    EXPECT_EQ(a.Url(), "hb-net:/hostname=127.0.0.1;port=1944;");
    std::uint32_t port = 0;
    EXPECT_TRUE(a.GetNumber("port", port));
    EXPECT_EQ(port, 1944u);
    std::string text;
    // The port was stored as a number, and reading it as a string fails rather than converts.
    EXPECT_FALSE(a.GetString("port", text));
    EXPECT_EQ(kApp.ToString(), "{7C1D3B90-5A2E-4F6B-8E04-2D9B6A1C3F57}");
    // The refused texts each differ in one respect: a digit short, a plus sign for a dash, round
    // brackets for braces, and a letter that is not hexadecimal.
    EXPECT_FALSE(net::Guid::Parse("{7C1D3B90-5A2E-4F6B-8E04-2D9B6A1C3F5}"));
    EXPECT_FALSE(net::Guid::Parse("{7C1D3B90+5A2E-4F6B-8E04-2D9B6A1C3F57}"));
    EXPECT_FALSE(net::Guid::Parse("(7C1D3B90-5A2E-4F6B-8E04-2D9B6A1C3F57)"));
    EXPECT_FALSE(net::Guid::Parse("{7C1D3B90-5A2E-4F6B-8E04-2D9B6A1C3F5Z}"));
    EXPECT_EQ(net::Guid::Parse("7c1d3b90-5a2e-4f6b-8e04-2d9b6a1c3f57"), kApp);  // bare, lower case
}

// A hand-driven peer on a loopback socket: whatever bytes a test writes, and
// whole frames read back with a time limit (never a blocking read).
class RawSocket
{
public:
    // Takes over a socket that is already connected. The io_context it was made with has to
    // outlive this object.
    explicit RawSocket(asio::ip::tcp::socket socket) : socket_(std::move(socket))
    {
        socket_.non_blocking(true);
    }

    void Send(const std::vector<std::uint8_t>& bytes)
    {
        // A write on a non-blocking socket could stop halfway with would_block. Switching to
        // blocking for its duration sends all bytes, and the reads afterwards poll again.
        socket_.non_blocking(false);
        asio::write(socket_, asio::buffer(bytes));
        socket_.non_blocking(true);
    }
    // One frame body; nullopt when the peer closes or the time runs out first.
    std::optional<std::vector<std::uint8_t>> ReadFrame(std::chrono::milliseconds limit = 60000ms)
    {
        std::vector<std::uint8_t> head(4);
        if (!ReadExactly(head, limit)) return std::nullopt;
        // The first four bytes give the length of the body, which is read next. The limit applies
        // to the two reads separately, so a call can take up to twice as long.
        std::vector<std::uint8_t> body(net::detail::ReadLength(head.data()));
        if (!ReadExactly(body, limit)) return std::nullopt;
        return body;
    }
    bool ClosedWithin(std::chrono::milliseconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        std::uint8_t buf[256];
        while (std::chrono::steady_clock::now() < until)
        {
            asio::error_code ec;
            // Whatever the peer still sends is read and thrown away, since an end of stream shows
            // only after the data before it. ReadFrame is therefore of no use afterwards.
            socket_.read_some(asio::buffer(buf), ec);
            if (ec == asio::error::eof || ec == asio::error::connection_reset) return true;
            // Any other error also means that the connection is unusable, so it counts as closed;
            // would_block means it is open and merely quiet.
            if (ec && ec != asio::error::would_block && ec != asio::error::try_again) return true;
            if (ec) std::this_thread::sleep_for(2ms);
        }
        return false;
    }

private:
    bool ReadExactly(std::vector<std::uint8_t>& out, std::chrono::milliseconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        std::size_t got = 0;
        // An empty target returns true at once, which suits a frame with an empty body. After a
        // failure the target may be partly filled.
        while (got < out.size())
        {
            if (std::chrono::steady_clock::now() > until) return false;
            asio::error_code ec;
            got += socket_.read_some(asio::buffer(out.data() + got, out.size() - got), ec);
            if (ec == asio::error::would_block || ec == asio::error::try_again)
                std::this_thread::sleep_for(1ms);
            else if (ec)
                return false;
        }
        return true;
    }

    asio::ip::tcp::socket socket_;
};

// Gives the complete frame with its length prefix, ready for RawSocket::Send.
std::vector<std::uint8_t> DataFrame(const std::vector<std::uint8_t>& message)
{
    return net::detail::EncodeData(message.data(), message.size());
}

// A joined peer that breaks the protocol is dropped; only its well-formed
// messages before that reached the host.
TEST_F(SessionTest, ForgedFramesFromAJoinedPeerDropIt)
{
    namespace w = net::detail;
    Recorder hostRec;
    net::Server server;
    StartHost(server, hostRec);
    asio::io_context io;
    const asio::ip::tcp::endpoint at(asio::ip::make_address("127.0.0.1"), server.ListeningPort());
    w::Hello hello;
    hello.application = kApp;
    hello.name = "Raw";
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> frame;
    };
    std::vector<std::uint8_t> tooLong(4);
    // Writes the length lowest byte first, as the wire has it: 0x0102 would become 02 01 00 00.
    // Only the length is sent, so the host must refuse it without waiting for a body.
    for (int i = 0; i < 4; ++i) tooLong[i] = static_cast<std::uint8_t>((w::kMaxDataBody + 1) >> (8 * i));
    const Case cases[] = {
        {"an empty frame", {0, 0, 0, 0}},
        {"a second hello", w::EncodeHello(hello)},
        {"a welcome", w::EncodeWelcome({net::kOk, 1, 2})},
        {"an unknown kind", {1, 0, 0, 0, 9}},
        {"more than the largest message announced", tooLong},
    };
    std::size_t round = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        asio::ip::tcp::socket s(io);
        s.connect(at);
        RawSocket peer(std::move(s));
        peer.Send(w::EncodeHello(hello));
        const auto answer = peer.ReadFrame();
        ASSERT_TRUE(answer);
        w::Welcome welcome;
        ASSERT_TRUE(w::DecodeWelcome(answer->data(), answer->size(), welcome));
        ASSERT_EQ(welcome.result, net::kOk);
        // A correct message goes ahead of the bad frame, to show that the drop does not swallow
        // what came before it.
        peer.Send(DataFrame({'o', 'k'}));
        peer.Send(c.frame);
        EXPECT_TRUE(peer.ClosedWithin(2s));
        ++round;
        // The session has room for one client, so the next peer would be refused as long as this
        // one is still counted.
        ASSERT_TRUE(hostRec.WaitFor(Recorder::Has(net::MessageKind::DestroyPlayer, round)));
    }
    const auto got = hostRec.Of(net::MessageKind::Receive);
    // One good message per round: the bad frames themselves never reached the handler.
    ASSERT_EQ(got.size(), round);
    for (const auto& e : got) EXPECT_EQ(e.data, (std::vector<std::uint8_t>{'o', 'k'}));

    // Before the handshake a frame may not be larger than a hello can be:
    // dropped at once, long before the handshake time is up.
    net::Tuning t = net::GetTuning();
    // With twenty seconds for the handshake, a close within 1500 ms can only come from the size
    // check. The new value is set before a second host is started for it.
    t.handshakeTimeoutMs = 20000;
    net::SetTuning(t);
    Recorder laterRec;
    net::Server later;
    StartHost(later, laterRec);
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), later.ListeningPort()});
    RawSocket peer(std::move(s));
    std::vector<std::uint8_t> big(4);
    for (int i = 0; i < 4; ++i) big[i] = static_cast<std::uint8_t>((w::kMaxHandshakeBody + 1) >> (8 * i));
    peer.Send(big);
    EXPECT_TRUE(peer.ClosedWithin(1500ms));
}

// What the host checks before it lets a client in, in order: password, then
// the session instance, then its own handler (which sees the name and the
// connect data).
TEST_F(SessionTest, AdmissionChecksPasswordInstanceAndTheHostsVerdict)
{
    Recorder hostRec;
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> asked;
    // The test's own handler answers IndicateConnect itself and passes all other messages on to
    // this one, so the usual waits on hostRec still work.
    auto record = hostRec.Handler();
    net::Server server;
    ASSERT_EQ(server.Initialize(
                  [&](const net::Message& m)
                  {
                      if (m.kind != net::MessageKind::IndicateConnect) return record(m);
                      std::lock_guard lock(mutex);
                      // Both are copied out of the message into strings for the comparison at the
                      // end.
                      asked.emplace_back(*m.playerName,
                                         std::string(reinterpret_cast<const char*>(m.data), m.size));
                      return asked.back().second == "refuse" ? net::kFailed : net::kOk;
                  }),
              net::kOk);
    net::ApplicationDesc hosted = Desc();
    hosted.flags |= net::kSessionRequirePassword;
    hosted.password = "Overlord";
    ASSERT_EQ(server.Host(hosted, Device(0)), net::kOk);
    // Reads the description back for its instance, which the cases below need to address this very
    // session.
    ASSERT_EQ(server.GetApplicationDesc(hosted), net::kOk);

    struct Case
    {
        const char* what;
        bool sendPassword;
        std::string password;
        bool otherInstance;
        std::string data;
        net::Result expected;
    };
    const Case cases[] = {
        {"no password", false, "Overlord", false, "x", net::kInvalidPassword},
        {"wrong password", true, "overlord", false, "x", net::kInvalidPassword},
        {"another session", true, "Overlord", true, "x", net::kInvalidInstance},
        {"the host refuses", true, "Overlord", false, "refuse", net::kHostRejected},
        {"let in", true, "Overlord", false, "welcome", net::kOk},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        net::ApplicationDesc d = Desc();
        // The first case fills in the right password but leaves out the flag, and is still
        // refused: the text alone does not count.
        d.flags = net::kSessionClientServer | (c.sendPassword ? net::kSessionRequirePassword : 0);
        d.password = c.password;
        // A random Guid stands for a session other than the one being hosted.
        d.instance = c.otherInstance ? net::Guid::Random() : hosted.instance;
        Recorder rec;
        net::Client client;
        ASSERT_EQ(client.Initialize(rec.Handler()), net::kOk);
        ASSERT_EQ(client.SetClientInfo("Gunner"), net::kOk);
        // The refused clients take no place, so the last case still finds room.
        EXPECT_EQ(client.Connect(d, HostAt(server.ListeningPort()), Device(0), c.data.data(), c.data.size()),
                  c.expected);
        if (c.expected == net::kOk)
        {
            EXPECT_TRUE(hostRec.WaitFor(Recorder::Has(net::MessageKind::CreatePlayer, 2)));
        }
    }
    // Held to the end of the test. It is declared after the server, so it is released before the
    // server is destroyed.
    std::lock_guard lock(mutex);
    // Only the last two cases got as far as the handler; the wrong passwords and the wrong
    // instance were turned away without asking it.
    const std::vector<std::pair<std::string, std::string>> expected = {{"Gunner", "refuse"},
                                                                       {"Gunner", "welcome"}};
    EXPECT_EQ(asked, expected);

    // A later change keeps the session client/server and takes only the password bit.
    net::ApplicationDesc changed = hosted;
    // In goes 0x4 and out comes kSessionClientServer alone: the stray bit is dropped, the session
    // kind is kept, and the password requirement set when hosting is gone.
    changed.flags = 0x4;
    ASSERT_EQ(server.SetApplicationDesc(changed), net::kOk);
    ASSERT_EQ(server.GetApplicationDesc(changed), net::kOk);
    EXPECT_EQ(changed.flags, net::kSessionClientServer);
}

TEST_F(SessionTest, ConnectRefusesBadArgumentsBeforeDialling)
{
    Recorder hostRec;
    net::Server server;
    StartHost(server, hostRec);
    Recorder rec;
    net::Client client;
    ASSERT_EQ(client.Initialize(rec.Handler()), net::kOk);
    net::Address wide = HostAt(0);
    // Replaces the port 0 from HostAt. With the host on port 5000 this gives 70536, whose low 16
    // bits are 5000 again, so a silent cut to 16 bits would reach a live host and succeed.
    wide.AddComponent("port", std::uint32_t{0x10000} + server.ListeningPort());  // would wrap onto the host
    EXPECT_EQ(client.Connect(Desc(), wide, Device(0), nullptr, 0), net::kInvalidHostAddress);
    EXPECT_EQ(client.Connect(Desc(), HostAt(0), Device(0), nullptr, 0), net::kInvalidHostAddress);
    // 65537 bytes, one more than 64 KiB.
    const std::vector<std::uint8_t> tooMuch(64 * 1024 + 1);
    EXPECT_EQ(
        client.Connect(Desc(), HostAt(server.ListeningPort()), Device(0), tooMuch.data(), tooMuch.size()),
        net::kInvalidParam);
    // The same client connects after three refusals, so a refused call leaves nothing behind that
    // blocks the next.
    ASSERT_EQ(client.Connect(Desc(), HostAt(server.ListeningPort()), Device(0), nullptr, 0), net::kOk);
    EXPECT_EQ(client.Connect(Desc(), HostAt(server.ListeningPort()), Device(0), nullptr, 0),
              net::kAlreadyConnected);
}

// A host that breaks the protocol after letting the client in ends the
// session; what it sent well before that is delivered from its player.
TEST_F(SessionTest, ForgedHostFramesEndTheSession)
{
    namespace w = net::detail;
    asio::io_context io;
    // This listener plays the host, so the test decides byte by byte what the client receives.
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    Recorder rec;
    net::Client client;
    ASSERT_EQ(client.Initialize(rec.Handler()), net::kOk);
    ASSERT_EQ(client.SetClientInfo("Gunner"), net::kOk);
    // Connect does not return before the welcome, which this thread has to send, so it runs on
    // another one. The future is declared after the client and the acceptor, and its destructor
    // waits for the call, so the captured references stay valid.
    auto joined = std::async(
        std::launch::async,
        [&] { return client.Connect(Desc(), HostAt(acceptor.local_endpoint().port()), Device(0), "hi", 2); });
    RawSocket host(acceptor.accept());
    const auto frame = host.ReadFrame();
    ASSERT_TRUE(frame);
    w::Hello hello;
    ASSERT_TRUE(w::DecodeHello(frame->data(), frame->size(), hello));
    EXPECT_EQ(hello.application, kApp);
    EXPECT_EQ(hello.name, "Gunner");
    EXPECT_EQ(hello.connectData, (std::vector<std::uint8_t>{'h', 'i'}));
    // The numbers are the host's player id, 7, and the client's own, 9.
    host.Send(w::EncodeWelcome({net::kOk, 7, 9}));
    ASSERT_EQ(joined.get(), net::kOk);
    host.Send(DataFrame({5, 6}));
    // A second welcome is valid in itself but not allowed after the handshake, and that is what
    // ends the session.
    host.Send(w::EncodeWelcome({net::kOk, 7, 9}));
    ASSERT_TRUE(rec.WaitFor(Recorder::Has(net::MessageKind::TerminateSession)));
    const auto got = rec.Of(net::MessageKind::Receive);
    ASSERT_EQ(got.size(), 1u);
    // A data frame carries no sender, so the client takes the id from the welcome.
    EXPECT_EQ(got[0].player, 7u);
    EXPECT_EQ(got[0].data, (std::vector<std::uint8_t>{5, 6}));
    EXPECT_TRUE(host.ClosedWithin(2s));
}

// Only an answer that carries the search's token and application counts;
// stray and forged datagrams are ignored.
TEST_F(SessionTest, HostSearchIgnoresForgedAnswers)
{
    namespace w = net::detail;
    asio::io_context io;
    asio::ip::udp::socket fake(io, {asio::ip::make_address("127.0.0.1"), 0});
    // Non-blocking, so that the thread can watch its deadline and end even if no query ever comes.
    fake.non_blocking(true);
    std::atomic<bool> answered{false};
    std::thread responder(
        [&]
        {
            const auto until = std::chrono::steady_clock::now() + 60s;
            std::uint8_t buf[1500];
            while (!answered && std::chrono::steady_clock::now() < until)
            {
                asio::ip::udp::endpoint from;
                asio::error_code ec;
                const std::size_t n = fake.receive_from(asio::buffer(buf), from, 0, ec);
                w::Query q;
                // Nothing received and a datagram that is no query are treated alike: wait a
                // little and try again.
                if (ec || !w::DecodeQuery(buf, n, q))
                {
                    std::this_thread::sleep_for(1ms);
                    continue;
                }
                w::Answer a;
                // The token is copied from the query; this is what ties an answer to its search.
                a.token = q.token;
                a.port = 1944;
                a.application = q.application;
                a.maxPlayers = 2;
                a.currentPlayers = 1;
                a.sessionName = "Ours";
                w::Answer wrongToken = a, otherApp = a;
                // Flips a single bit, so this answer differs from the right one by its token, and
                // by a name that would show if it were accepted.
                wrongToken.token ^= 0x100;
                wrongToken.sessionName = "Stale";
                otherApp.application = kOtherApp;
                otherApp.sessionName = "Other";
                // The genuine answer goes last. The search ends at the first one it accepts, so a
                // forged one let through would be found in its place.
                for (const auto& reply :
                     {w::EncodeAnswer(wrongToken), w::EncodeAnswer(otherApp),
                      std::vector<std::uint8_t>{'H', 'B', 'A', '1', 0}, w::EncodeAnswer(a)})
                    fake.send_to(asio::buffer(reply), from, 0, ec);
                answered = true;
            }
        });
    Recorder rec;
    net::Client client;
    ASSERT_EQ(client.Initialize(rec.Handler()), net::kOk);
    const auto host = HostAt(fake.local_endpoint().port());
    EXPECT_EQ(client.EnumHosts(Desc(), &host, Device(0), 1, 0, 60000), net::kOk);  // ends at the answer
    // Joined before the results are read, and before the socket and the flag used by the thread go
    // away.
    responder.join();
    EXPECT_TRUE(answered);
    const auto found = rec.Of(net::MessageKind::EnumHostsResponse);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].desc.sessionName, "Ours");
    EXPECT_EQ(found[0].desc.maxPlayers, 2u);
    EXPECT_EQ(found[0].desc.currentPlayers, 1u);
    // The port in the Url is the one from the answer, 1944, and not the port the datagram came
    // from.
    EXPECT_NE(found[0].text.find("port=1944;"), std::string::npos) << found[0].text;
}

// Builds a hello body by hand, so each field can break its own limit.
std::vector<std::uint8_t> HelloBody(std::size_t nameBytes, std::uint8_t flag, std::uint32_t dataLength,
                                    std::size_t dataBytes, std::size_t trailing = 0)
{
    // This is the body alone, starting with the kind byte and without the length prefix, as
    // DecodeHello expects it.
    std::vector<std::uint8_t> b{net::detail::kFrameHello};
    b.insert(b.end(), kApp.bytes.begin(), kApp.bytes.end());
    b.insert(b.end(), 16, 0);
    // The name length takes two bytes, lowest first: 300, which is 0x012C, becomes 2C 01.
    b.push_back(static_cast<std::uint8_t>(nameBytes));
    b.push_back(static_cast<std::uint8_t>(nameBytes >> 8));
    b.insert(b.end(), nameBytes, 'n');
    b.push_back(flag);
    // The password "pw" with its two-byte length is present whatever the flag says, so the flag
    // can be tested by itself.
    b.insert(b.end(), {2, 0, 'p', 'w'});
    // The announced length is separate from the number of bytes that follow, so the two can
    // disagree, as in the case with 10 announced and 9 present.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(dataLength >> (8 * i)));
    b.insert(b.end(), dataBytes, 7);
    b.insert(b.end(), trailing, 0);
    return b;
}

TEST(WireCodec, HelloLimitsAndRoundTrip)
{
    namespace w = net::detail;
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> body;
        bool ok;
    };
    const Case cases[] = {
        {"plain", HelloBody(4, 1, 3, 3), true},
        {"name at the limit", HelloBody(w::kMaxNameBytes, 0, 0, 0), true},
        {"name over the limit", HelloBody(w::kMaxNameBytes + 1, 0, 0, 0), false},
        {"password flag neither 0 nor 1", HelloBody(4, 2, 0, 0), false},
        {"connect data at the limit", HelloBody(4, 0, w::kMaxConnectData, w::kMaxConnectData), true},
        {"connect data over the limit", HelloBody(4, 0, w::kMaxConnectData + 1, w::kMaxConnectData + 1),
         false},
        {"connect data cut short", HelloBody(4, 0, 10, 9), false},
        {"a byte left over", HelloBody(4, 0, 0, 0, 1), false},
        {"not a hello", {w::kFrameWelcome}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        w::Hello out;
        // A marker value that shows whether a failed decode has written to the target.
        out.name = "before";
        EXPECT_EQ(w::DecodeHello(c.body.data(), c.body.size(), out), c.ok);
        if (!c.ok)
        {
            EXPECT_EQ(out.name, "before");  // a refused frame leaves the target alone
        }
    }
    w::Hello plain;
    ASSERT_TRUE(w::DecodeHello(cases[0].body.data(), cases[0].body.size(), plain));
    EXPECT_TRUE(plain.hasPassword);
    EXPECT_EQ(plain.password, "pw");
    EXPECT_EQ(plain.connectData, (std::vector<std::uint8_t>{7, 7, 7}));

    // The encoder cuts what a host would refuse, so a long name still joins.
    w::Hello h;
    h.application = kApp;
    h.instance = kOtherApp;
    // Name and connect data are each 10 bytes over what DecodeHello accepts, so the decode below
    // succeeds only if the encoder has shortened both.
    h.name = std::string(w::kMaxNameBytes + 10, 'x');
    h.connectData.assign(w::kMaxConnectData + 10, 3);
    const auto frame = w::EncodeHello(h);
    // The prefix counts the body without its own four bytes.
    ASSERT_EQ(w::ReadLength(frame.data()), frame.size() - 4);
    w::Hello got;
    ASSERT_TRUE(w::DecodeHello(frame.data() + 4, frame.size() - 4, got));
    EXPECT_EQ(got.instance, kOtherApp);
    EXPECT_EQ(got.name, std::string(w::kMaxNameBytes, 'x'));
    EXPECT_FALSE(got.hasPassword);
    EXPECT_EQ(got.connectData.size(), w::kMaxConnectData);
}

TEST(WireCodec, WelcomeQueryAndAnswerRefuseAnyOtherShape)
{
    namespace w = net::detail;
    // Strips the length prefix, since DecodeWelcome takes the body. Answers and queries travel as
    // datagrams, have no prefix and are passed whole.
    const auto body = [](std::vector<std::uint8_t> frame)
    { return std::vector(frame.begin() + 4, frame.end()); };
    const auto welcome = body(w::EncodeWelcome({net::kSessionFull, 1, 2}));
    w::Answer a;
    a.token = 0x01020304;
    a.port = 1944;
    a.instance = kOtherApp;
    a.application = kApp;
    a.maxPlayers = 2;
    a.currentPlayers = 1;
    a.sessionName = "Kursk";
    const auto answer = w::EncodeAnswer(a);
    const auto query = w::EncodeQuery({kApp, 77});

    w::Welcome wel;
    ASSERT_TRUE(w::DecodeWelcome(welcome.data(), welcome.size(), wel));
    EXPECT_EQ(wel.result, net::kSessionFull);
    EXPECT_EQ(wel.host, 1u);
    EXPECT_EQ(wel.client, 2u);
    w::Answer gotA;
    ASSERT_TRUE(w::DecodeAnswer(answer.data(), answer.size(), gotA));
    EXPECT_EQ(gotA.token, a.token);
    EXPECT_EQ(gotA.port, 1944);
    EXPECT_EQ(gotA.instance, kOtherApp);
    EXPECT_EQ(gotA.application, kApp);
    EXPECT_EQ(gotA.maxPlayers, 2u);
    EXPECT_EQ(gotA.currentPlayers, 1u);
    EXPECT_EQ(gotA.sessionName, "Kursk");
    w::Query gotQ;
    ASSERT_TRUE(w::DecodeQuery(query.data(), query.size(), gotQ));
    EXPECT_EQ(gotQ.application, kApp);
    EXPECT_EQ(gotQ.token, 77u);

    // One byte more, one byte less, or a broken magic: each refused.
    const auto longer = [](std::vector<std::uint8_t> v)
    {
        v.push_back(0);
        return v;
    };
    const auto shorter = [](std::vector<std::uint8_t> v)
    {
        v.pop_back();
        return v;
    };
    const auto badMagic = [](std::vector<std::uint8_t> v)
    {
        // Changes one bit in the second byte and keeps the length, so the refusal must come from
        // the content.
        v[1] ^= 0x20;
        return v;
    };
    for (const auto& v : {longer(welcome), shorter(welcome)})
        EXPECT_FALSE(w::DecodeWelcome(v.data(), v.size(), wel));
    // Includes a correct query given to the answer decoder, and the loop below does the reverse,
    // so the two kinds of datagram cannot be mistaken for each other.
    for (const auto& v : {longer(answer), shorter(answer), badMagic(answer), query})
        EXPECT_FALSE(w::DecodeAnswer(v.data(), v.size(), gotA));
    for (const auto& v : {longer(query), shorter(query), badMagic(query), answer})
        EXPECT_FALSE(w::DecodeQuery(v.data(), v.size(), gotQ));
    // The targets still hold what was decoded first: a refused datagram does not touch them.
    EXPECT_EQ(gotA.sessionName, "Kursk");
    EXPECT_EQ(gotQ.token, 77u);
}

}  // namespace
