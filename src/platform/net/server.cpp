/*
 * Hosts a multiplayer session over TCP and answers discovery queries over UDP on the same port
 * number. Public calls look up players under the mutex and post connection work to the worker's
 * io_context, where sockets and frames are handled. An accepted socket waits in the pending list
 * until its hello passes Admit; then it gets a row in the player table and its data frames go to
 * the handler as messages. Initialize has to come before Host, and Close undoes both.
 */
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>

#include "platform/net/detail/connection.h"
#include "platform/net/detail/resolve.h"
#include "platform/net/detail/wire.h"

namespace net
{

using asio::ip::tcp;
using asio::ip::udp;
using detail::Connection;

namespace
{

// Connections that have not finished their handshake. A new one evicts the
// oldest rather than being turned away, so idle sockets held open cannot keep
// a real player out; the limit per address keeps one machine from evicting
// everybody else's.
constexpr std::size_t kMaxPendingConnections = 16;
constexpr std::size_t kMaxPendingPerAddress = 8;

// Waits after a failed accept (out of file descriptors: the connection stays
// in the backlog and accepting again at once fails again at once).
constexpr std::uint32_t kFirstAcceptBackoffMs = 20;
constexpr std::uint32_t kMaxAcceptBackoffMs = 500;

// Handshake state of one connection. The connection's event callbacks share ownership of it, so it
// needs no table of its own.
struct Peer
{
    explicit Peer(asio::io_context& io) : timer(io) {}
    PlayerId id = 0;  // 0 until the handshake is accepted
    asio::steady_timer timer;
};

// One outgoing UDP answer. Asio does not copy the buffer it is given, so the bytes must live until
// the send completes.
struct Reply
{
    std::vector<std::uint8_t> bytes;
    udp::endpoint to;
};

}  // namespace

// Callbacks on the worker capture this object's address, so it must outlive the worker; Close
// destroys the worker before Impl goes.
struct Server::Impl
{
    Handler handler;
    bool initialized = false;
    std::string name;
    std::unique_ptr<detail::Worker> worker;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<asio::steady_timer> acceptRetry;
    std::uint32_t acceptBackoffMs = 0;  // worker thread only
    std::uint64_t acceptAttempts = 0;   // worker thread only
    std::unique_ptr<udp::socket> udpSocket;
    // One buffer and one sender endpoint are enough, because the next receive starts only after
    // Answer has finished with them.
    std::array<std::uint8_t, 1500> udpBuffer{};
    udp::endpoint udpFrom;
    bool closing = false;                            // worker thread only
    std::list<std::shared_ptr<Connection>> pending;  // worker thread only, oldest first

    struct Player
    {
        std::shared_ptr<Connection> conn;
        std::string name;
        std::string ip;
        std::uint16_t port = 0;
    };
    mutable std::mutex mutex;            // guards everything below
    std::map<PlayerId, Player> players;  // clients only
    ApplicationDesc desc;
    // Host sets these to 1 and 2, so the first client becomes player 2 and id 0 stays free to mark
    // an unfinished handshake.
    PlayerId hostId = 0;
    PlayerId nextId = 0;
    std::uint16_t port = 0;
    bool hosting = false;

    // The player's connection, or null for one not (or no longer) in the table.
    std::shared_ptr<Connection> ConnectionOf(PlayerId player) const
    {
        std::lock_guard lock(mutex);
        const auto it = players.find(player);
        return it == players.end() ? nullptr : it->second.conn;
    }

    // Lets what was sent reach the clients before the sockets close (a last
    // frame, a goodbye): no more players or messages are taken, each client's
    // connection writes its queue and ends; waits at most Tuning::closeLingerMs.
    void LingerOnClose()
    {
        // Held by shared_ptr, because the wait can time out and return while callbacks are still
        // outstanding.
        struct Wait
        {
            std::mutex m;
            std::condition_variable cv;
            std::size_t left = 0;
            // Tells the zero that means finished from the zero before the posted step has run.
            bool started = false;
        };
        auto wait = std::make_shared<Wait>();
        const auto limit = std::chrono::milliseconds(GetTuning().closeLingerMs);
        // Runs on the worker because closing and the sockets belong to that thread. The caller
        // must be on another thread, or the wait below would block the very step it waits for.
        asio::post(worker->Io(),
                   [this, wait, limit]
                   {
                       // From here Deliver skips the handler, so clients that end while lingering
                       // produce no DestroyPlayer messages.
                       closing = true;
                       asio::error_code ec;
                       if (acceptor) acceptor->close(ec);
                       if (udpSocket) udpSocket->close(ec);
                       std::vector<std::shared_ptr<Connection>> conns;
                       {
                           // Copied out because OnClosed takes the same mutex and erases rows,
                           // which would disturb a loop over the live table.
                           std::lock_guard lock(mutex);
                           for (const auto& p : players) conns.push_back(p.second.conn);
                       }
                       {
                           // The full count goes in before the first Linger call, so an early
                           // completion cannot bring it to zero too soon. The lock ends here
                           // because the callbacks take it too.
                           std::lock_guard lock(wait->m);
                           wait->left = conns.size();
                       }
                       for (const auto& c : conns)
                           c->Linger(limit,
                                     [wait]
                                     {
                                         std::lock_guard lock(wait->m);
                                         --wait->left;
                                         wait->cv.notify_all();
                                     });
                       std::lock_guard lock(wait->m);
                       wait->started = true;
                       wait->cv.notify_all();
                   });
        // The extra 100 ms lets connections that use up the whole limit still report: a limit of
        // 500 ms gives a wait of about 600.
        std::unique_lock lock(wait->m);
        wait->cv.wait_for(lock, limit + std::chrono::milliseconds(100),
                          [&] { return wait->started && wait->left == 0; });
    }

    // With no handler, or while closing, the answer is kOk, which Admit reads as consent. Callers
    // must not hold the mutex, since the handler may call Server methods that lock it.
    Result Deliver(const Message& m) const
    {
        if (closing || !handler) return kOk;
        return handler(m);
    }

    void Accept()
    {
        if (detail::InjectFault(FaultSite::Accept, acceptAttempts++).action == FaultAction::Fail)
        {
            // The injected failure is posted, so it arrives as a separate step like a real
            // completion and takes the same backoff path.
            asio::post(worker->Io(),
                       [this] { Accepted(asio::error::no_descriptors, tcp::socket(worker->Io())); });
            return;
        }
        acceptor->async_accept([this](asio::error_code ec, tcp::socket socket)
                               { Accepted(ec, std::move(socket)); });
    }

    // An abort or closing ends the accept loop. Other errors go through the retry timer, and a
    // success clears the backoff.
    void Accepted(asio::error_code ec, tcp::socket socket)
    {
        if (closing || ec == asio::error::operation_aborted) return;
        if (ec) return AcceptFailed();
        acceptBackoffMs = 0;
        OnAccepted(std::move(socket));
        Accept();
    }

    // The wait doubles with each failure in a row, and clamp lifts the first from 0: 20, 40, 80,
    // 160, 320, then 500 because 640 is over the limit.
    void AcceptFailed()
    {
        acceptBackoffMs = std::clamp(acceptBackoffMs * 2, kFirstAcceptBackoffMs, kMaxAcceptBackoffMs);
        acceptRetry->expires_after(std::chrono::milliseconds(acceptBackoffMs));
        acceptRetry->async_wait(
            [this](asio::error_code ec)
            {
                if (!ec && !closing) Accept();
            });
    }

    // Makes room for one more pending connection from `ip`.
    void EvictForNewcomer(const std::string& ip)
    {
        std::shared_ptr<Connection> victim;
        // The address limit is checked first. With 16 pending, 8 of them from this address, that
        // address loses its oldest connection, even if another address has an older one.
        const auto fromIp =
            std::count_if(pending.begin(), pending.end(), [&](const auto& c) { return c->RemoteIp() == ip; });
        if (static_cast<std::size_t>(fromIp) >= kMaxPendingPerAddress)
            victim = *std::find_if(pending.begin(), pending.end(),
                                   [&](const auto& c) { return c->RemoteIp() == ip; });
        else if (pending.size() >= kMaxPendingConnections)
            victim = pending.front();
        // Closing reports through OnClosed, which takes it out of the list.
        if (victim) victim->Close();
    }

    void OnAccepted(tcp::socket socket)
    {
        auto c = std::make_shared<Connection>(std::move(socket), detail::kMaxHandshakeBody, true);
        EvictForNewcomer(c->RemoteIp());
        auto peer = std::make_shared<Peer>(worker->Io());
        pending.push_back(c);
        // The connection stores these callbacks, so a shared_ptr to it in them would make it keep
        // itself alive.
        Connection* raw = c.get();
        // Deadline for the hello. The weak_ptr keeps the timer from prolonging the life of a
        // connection that is already gone.
        peer->timer.expires_after(std::chrono::milliseconds(GetTuning().handshakeTimeoutMs));
        peer->timer.async_wait(
            [weak = std::weak_ptr<Connection>(c)](asio::error_code ec)
            {
                if (ec) return;
                if (auto conn = weak.lock()) conn->Close();
            });
        Connection::Events events;
        events.frame = [this, raw, peer](const std::uint8_t* body, std::size_t size)
        { return OnFrame(raw, *peer, body, size); };
        events.written = [this](void* context, Result result)
        {
            Message m;
            m.kind = MessageKind::SendComplete;
            m.result = result;
            m.context = context;
            Deliver(m);
        };
        events.closed = [this, raw, peer] { OnClosed(raw, *peer); };
        c->Start(std::move(events));
    }

    void DropPending(Connection* raw)
    {
        pending.remove_if([raw](const auto& c) { return c.get() == raw; });
    }

    Result Admit(const detail::Hello& hello, const Connection& from)
    {
        {
            std::lock_guard lock(mutex);
            if (hello.application != desc.application) return kInvalidApplication;
            if (!hello.instance.IsZero() && hello.instance != desc.instance) return kInvalidInstance;
            if ((desc.flags & kSessionRequirePassword) != 0 &&
                (!hello.hasPassword || hello.password != desc.password))
                return kInvalidPassword;
            // The 1 is the host, who has no row in players. With maxPlayers 4, the third client
            // sees 1 + 2 and passes, the fourth sees 1 + 3 and is refused; 0 means no limit.
            if (desc.maxPlayers != 0 && 1 + players.size() >= desc.maxPlayers) return kSessionFull;
        }
        // The lock has ended, so the handler may call Server methods. The message points at the
        // hello and a local address, so its pointers hold only until the handler returns.
        Message m;
        m.kind = MessageKind::IndicateConnect;
        m.data = hello.connectData.data();
        m.size = hello.connectData.size();
        m.playerName = &hello.name;
        Address sender;
        sender.SetProvider(kProviderTcpIp);
        sender.AddComponent("hostname", from.RemoteIp());
        sender.AddComponent("port", std::uint32_t{from.RemotePort()});
        m.sender = &sender;
        // The handler may say the seat is not free for this client just now.
        const Result answer = Deliver(m);
        // Only kSessionFull passes through; other refusals become kHostRejected, so the handler's
        // own codes do not reach the client.
        return answer == kOk ? kOk : answer == kSessionFull ? kSessionFull : kHostRejected;
    }

    Connection::Verdict OnFrame(Connection* raw, Peer& peer, const std::uint8_t* body, std::size_t size)
    {
        if (peer.id == 0)
        {
            detail::Hello hello;
            if (!detail::DecodeHello(body, size, hello)) return Connection::Verdict::Close;
            peer.timer.cancel();
            const Result verdict = Admit(hello, *raw);
            if (verdict != kOk)
            {
                // Tells the client why before the connection ends. peer.id stays 0, so OnClosed
                // only drops it from pending and reports no DestroyPlayer for a player that was
                // not announced.
                raw->QueueWrite(detail::EncodeWelcome({verdict, 0, 0}), nullptr, false);
                raw->CloseAfterWrites();
                return Connection::Verdict::Hold;
            }
            PlayerId id = 0;
            {
                // The table takes its reference before DropPending gives one up, and the row
                // exists before the handler hears of the player, so the handler can already look
                // the player up.
                std::lock_guard lock(mutex);
                id = nextId++;
                players[id] = Player{raw->shared_from_this(), hello.name, raw->RemoteIp(), raw->RemotePort()};
            }
            peer.id = id;
            DropPending(raw);
            raw->SetMaxBody(detail::kMaxDataBody);
            // Queued before CreatePlayer is delivered: a SendTo from the handler is posted for
            // later, so its data follows the welcome.
            raw->QueueWrite(detail::EncodeWelcome({kOk, hostId, id}), nullptr, false);
            Message m;
            m.kind = MessageKind::CreatePlayer;
            m.player = id;
            Address sender;
            sender.SetProvider(kProviderTcpIp);
            sender.AddComponent("hostname", raw->RemoteIp());
            sender.AddComponent("port", std::uint32_t{raw->RemotePort()});
            m.sender = &sender;
            Deliver(m);
            return Connection::Verdict::Continue;
        }
        if (body[0] != detail::kFrameData) return Connection::Verdict::Close;
        Message m;
        m.kind = MessageKind::Receive;
        m.player = peer.id;
        m.data = body + 1;
        m.size = size - 1;
        // A busy handler puts this connection on hold until ResumeReceive; other results let
        // reading go on.
        return Deliver(m) == kReceiveBusy ? Connection::Verdict::Hold : Connection::Verdict::Continue;
    }

    // The row is erased before DestroyPlayer is delivered, so a handler that looks the player up
    // already gets kInvalidPlayer.
    void OnClosed(Connection* raw, Peer& peer)
    {
        peer.timer.cancel();
        if (peer.id == 0) return DropPending(raw);
        {
            std::lock_guard lock(mutex);
            players.erase(peer.id);
        }
        Message m;
        m.kind = MessageKind::DestroyPlayer;
        m.player = peer.id;
        Deliver(m);
    }

    void ReceiveQueries()
    {
        udpSocket->async_receive_from(asio::buffer(udpBuffer), udpFrom,
                                      [this](asio::error_code ec, std::size_t n)
                                      {
                                          if (closing || ec == asio::error::operation_aborted) return;
                                          if (!ec) Answer(n);
                                          ReceiveQueries();
                                      });
    }

    // Malformed queries and queries for another application get no reply.
    void Answer(std::size_t n)
    {
        detail::Query q;
        if (!detail::DecodeQuery(udpBuffer.data(), n, q)) return;
        detail::Answer a;
        {
            std::lock_guard lock(mutex);
            if (q.application != desc.application) return;
            a.token = q.token;
            a.port = port;
            a.instance = desc.instance;
            a.application = desc.application;
            a.maxPlayers = desc.maxPlayers;
            a.currentPlayers = static_cast<std::uint32_t>(1 + players.size());
            a.sessionName = desc.sessionName;
        }
        // udpFrom is copied because the next receive may overwrite it while this send is under
        // way. The empty completion handler exists to keep the reply alive.
        auto reply = std::make_shared<Reply>(Reply{detail::EncodeAnswer(a), udpFrom});
        udpSocket->async_send_to(asio::buffer(reply->bytes), reply->to,
                                 [reply](asio::error_code, std::size_t) {});
    }

    // Binds TCP and UDP to the same port number (any free one for port 0).
    Result Bind(const asio::ip::address& ip, std::uint16_t wanted)
    {
        auto& io = worker->Io();
        // For port 0 the system picks a TCP port whose number may be taken for UDP, so both
        // sockets are dropped and a new port is tried, up to 16 times. A fixed port gets one try,
        // as a retry would ask for the same number.
        for (int attempt = 0; attempt < 16; ++attempt)
        {
            asio::error_code ec;
            acceptor = std::make_unique<tcp::acceptor>(io);
            const tcp::endpoint at(ip, wanted);
            acceptor->open(at.protocol(), ec);
            // Each step runs only if the one before worked, so ec keeps the first error. The
            // option must precede bind to affect it.
            if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
            if (!ec) acceptor->bind(at, ec);
            if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
            if (ec)
            {
                acceptor.reset();
                return ec == asio::error::address_in_use ? kAddressInUse : kFailed;
            }
            const std::uint16_t chosen = acceptor->local_endpoint(ec).port();
            udpSocket = std::make_unique<udp::socket>(io);
            const udp::endpoint uat(ip, chosen);
            udpSocket->open(uat.protocol(), ec);
            if (!ec) udpSocket->bind(uat, ec);
            if (!ec)
            {
                port = chosen;
                return kOk;
            }
            udpSocket.reset();
            acceptor.reset();
            if (wanted != 0) return ec == asio::error::address_in_use ? kAddressInUse : kFailed;
        }
        return kAddressInUse;
    }
};

Server::Server() : impl_(std::make_unique<Impl>()) {}

Server::~Server()
{
    Close();
}

Result Server::Initialize(Handler handler)
{
    if (impl_->initialized) return kAlreadyInitialized;
    impl_->handler = std::move(handler);
    impl_->initialized = true;
    return kOk;
}

Result Server::SetServerInfo(std::string_view name)
{
    if (!impl_->initialized) return kNotInitialized;
    impl_->name = std::string(name.substr(0, detail::kMaxNameBytes));
    return kOk;
}

// The steps that can return an error come before the session data is filled in, so a refused call
// leaves hosting false.
Result Server::Host(const ApplicationDesc& desc, const Address& device)
{
    if (!impl_->initialized) return kNotInitialized;
    if (impl_->worker) return kAlreadyInitialized;
    if (device.Provider() && *device.Provider() != kProviderTcpIp) return kProviderNotFound;
    std::string hostname;
    if (!device.GetString("hostname", hostname) || hostname.empty()) hostname = GetTuning().listenAddress;
    bool portValid = false;
    const std::uint16_t port = detail::PortOf(device, portValid);
    if (!portValid) return kInvalidParam;
    impl_->worker = std::make_unique<detail::Worker>();
    const auto ip = detail::ResolveHost(impl_->worker->Io(), hostname);
    const Result bound = ip ? impl_->Bind(*ip, port) : kInvalidHostAddress;
    if (bound != kOk)
    {
        impl_->worker.reset();
        return bound;
    }
    impl_->acceptRetry = std::make_unique<asio::steady_timer>(impl_->worker->Io());
    impl_->acceptBackoffMs = 0;
    impl_->acceptAttempts = 0;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->desc = desc;
        impl_->desc.flags |= kSessionClientServer;
        if (impl_->desc.instance.IsZero()) impl_->desc.instance = Guid::Random();
        impl_->hostId = 1;
        impl_->nextId = 2;
        impl_->hosting = true;
    }
    auto& io = impl_->worker->Io();
    // The host's own player is reported before any client can be accepted.
    asio::post(io,
               [this]
               {
                   Message m;
                   m.kind = MessageKind::CreatePlayer;
                   m.player = impl_->hostId;
                   impl_->Deliver(m);
                   // Clients may already be waiting, since Bind has the acceptor listening; they
                   // are taken up only from here.
                   impl_->Accept();
                   impl_->ReceiveQueries();
               });
    return kOk;
}

// If the session was hosted on port 0, this tells the caller which number the system chose.
std::uint16_t Server::ListeningPort() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->hosting ? impl_->port : 0;
}

Result Server::GetApplicationDesc(ApplicationDesc& out) const
{
    std::lock_guard lock(impl_->mutex);
    if (!impl_->hosting) return kNotInitialized;
    out = impl_->desc;
    // Counted on request, because the stored desc is not updated as players come and go.
    out.currentPlayers = static_cast<std::uint32_t>(1 + impl_->players.size());
    return kOk;
}

// Takes over only the name, the password and the password flag; the ids and the player limit stay
// as hosted. Clients already in are unaffected, since only Admit checks the password.
Result Server::SetApplicationDesc(const ApplicationDesc& desc)
{
    std::lock_guard lock(impl_->mutex);
    if (!impl_->hosting) return kNotInitialized;
    impl_->desc.sessionName = desc.sessionName.substr(0, detail::kMaxNameBytes);
    impl_->desc.password = desc.password;
    impl_->desc.flags = (desc.flags & kSessionRequirePassword) | kSessionClientServer;
    return kOk;
}

Result Server::SendTo(PlayerId player, const void* bytes, std::size_t size, void* context)
{
    if (size > kMaxMessageBytes || (size != 0 && bytes == nullptr)) return kInvalidParam;
    std::shared_ptr<Connection> c;
    {
        std::lock_guard lock(impl_->mutex);
        const auto it = impl_->players.find(player);
        if (it != impl_->players.end()) c = it->second.conn;
    }
    if (!c || !c->IsOpen() || !impl_->worker) return kNoConnection;
    // The frame is built on the calling thread, so the caller may reuse its buffer once SendTo
    // returns. The lambda holds the connection even if the player's row is erased meanwhile.
    asio::post(impl_->worker->Io(), [c, frame = detail::EncodeData(bytes, size), context]() mutable
               { c->QueueWrite(std::move(frame), context, true); });
    return kPending;
}

Result Server::GetClientInfo(PlayerId player, std::string& name) const
{
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->players.find(player);
    if (it == impl_->players.end()) return kInvalidPlayer;
    name = it->second.name;
    return kOk;
}

Result Server::GetClientAddress(PlayerId player, Address& out) const
{
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->players.find(player);
    if (it == impl_->players.end()) return kInvalidPlayer;
    Address a;
    a.SetProvider(kProviderTcpIp);
    a.AddComponent("hostname", it->second.ip);
    a.AddComponent("port", std::uint32_t{it->second.port});
    out = a;
    return kOk;
}

// Lets the client's queue be written within the linger limit, whereas DisconnectClient calls Close
// without it. The row is not erased here but in OnClosed.
Result Server::DestroyClient(PlayerId player)
{
    const std::shared_ptr<Connection> c = impl_->ConnectionOf(player);
    if (!c) return kInvalidPlayer;
    const auto limit = std::chrono::milliseconds(GetTuning().closeLingerMs);
    asio::post(impl_->worker->Io(), [c, limit] { c->Linger(limit, {}); });
    return kOk;
}

Result Server::DisconnectClient(PlayerId player)
{
    const std::shared_ptr<Connection> c = impl_->ConnectionOf(player);
    if (!c) return kInvalidPlayer;
    if (!impl_->worker) return kNoConnection;
    asio::post(impl_->worker->Io(), [c] { c->Close(); });
    return kOk;
}

// Resumes every client in the table, since Impl keeps no record of which ones are on hold.
void Server::ResumeReceive()
{
    if (!impl_->worker) return;
    asio::post(impl_->worker->Io(),
               [this]
               {
                   std::vector<std::shared_ptr<Connection>> conns;
                   {
                       // The lock covers only the copy, because handling a resumed frame may take
                       // the mutex again.
                       std::lock_guard lock(impl_->mutex);
                       for (const auto& p : impl_->players) conns.push_back(p.second.conn);
                   }
                   for (const auto& c : conns) c->Resume();
               });
}

// Works in two stages: LingerOnClose lets the clients' queues drain, then Stop closes what is
// left, pending connections included. Without a session it only resets the fields at the end.
Result Server::Close()
{
    if (impl_->worker)
    {
        impl_->LingerOnClose();
        impl_->worker->Stop(
            [this]
            {
                impl_->closing = true;
                asio::error_code ec;
                if (impl_->acceptor) impl_->acceptor->close(ec);
                if (impl_->acceptRetry) impl_->acceptRetry->cancel();
                if (impl_->udpSocket) impl_->udpSocket->close(ec);
                // A copy, because closing a connection can lead to OnClosed, which removes entries
                // from pending and players.
                std::vector<std::shared_ptr<Connection>> conns(impl_->pending.begin(), impl_->pending.end());
                {
                    std::lock_guard lock(impl_->mutex);
                    for (const auto& p : impl_->players) conns.push_back(p.second.conn);
                }
                for (const auto& c : conns) c->Close();
            });
        {
            std::lock_guard lock(impl_->mutex);
            impl_->players.clear();
            impl_->hosting = false;
            impl_->port = 0;
        }
        impl_->pending.clear();
        // Sockets go before the io_context that they belong to.
        impl_->acceptor.reset();
        impl_->acceptRetry.reset();
        impl_->udpSocket.reset();
        impl_->worker.reset();
    }
    // The worker is gone, so this thread may write its field; otherwise a later session would
    // start with Deliver muted.
    impl_->closing = false;
    impl_->handler = {};
    impl_->initialized = false;
    return kOk;
}

}  // namespace net
