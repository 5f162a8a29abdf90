#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "platform/net/detail/connection.h"
#include "platform/net/detail/resolve.h"
#include "platform/net/detail/wire.h"

namespace net
{

using asio::ip::tcp;
using asio::ip::udp;
using detail::Connection;

namespace detail
{

std::optional<asio::ip::address> ResolveHost(asio::io_context& io, const std::string& hostname)
{
    asio::error_code ec;
    const auto direct = asio::ip::make_address(hostname, ec);
    if (!ec) return direct;
    tcp::resolver resolver(io);
    const auto results = resolver.resolve(hostname, "", ec);
    if (ec) return std::nullopt;
    std::optional<asio::ip::address> any;
    for (const auto& r : results)
    {
        if (r.endpoint().address().is_v4()) return r.endpoint().address();
        if (!any) any = r.endpoint().address();
    }
    return any;
}

std::uint16_t PortOf(const Address& address, bool& valid)
{
    std::uint32_t port = 0;
    valid = true;
    if (!address.GetNumber("port", port)) return GetTuning().defaultPort;
    if (port > 0xFFFF) valid = false;
    return static_cast<std::uint16_t>(port);
}

}  // namespace detail

namespace
{

struct ConnectState
{
    explicit ConnectState(asio::io_context& io) : timer(io), socket(io) {}
    std::promise<Result> promise;
    bool done = false;
    bool established = false;
    asio::steady_timer timer;
    tcp::socket socket;
    std::weak_ptr<Connection> conn;
};

struct Search
{
    explicit Search(asio::io_context& io) : socket(io), timer(io) {}
    udp::socket socket;
    asio::steady_timer timer;
    udp::endpoint target;
    udp::endpoint from;
    std::array<std::uint8_t, 1500> buffer{};
    std::vector<std::uint8_t> query;
    std::uint32_t token = 0;
    Guid application;
    Address device;
    std::chrono::steady_clock::time_point sentAt;
    std::uint32_t triesLeft = 0;
    std::uint32_t retryMs = 0;
    bool stopped = false;
    // A search of one host's address is over at its answer.
    bool oneHost = false;
    std::mutex answerMutex;
    std::condition_variable answerCame;
    bool answered = false;
};

// True for an address that only one host can answer from: not multicast,
// not the limited broadcast, not a v4 address whose last byte is 255 (the
// usual subnet broadcast; such a host address still works, only slower).
bool IsOneHost(const asio::ip::address& ip)
{
    if (ip.is_multicast()) return false;
    if (ip.is_v4()) return (ip.to_v4().to_uint() & 0xFFu) != 0xFFu;
    return true;
}

}  // namespace

struct Client::Impl
{
    Handler handler;
    bool initialized = false;
    std::string name;
    std::unique_ptr<detail::Worker> worker;
    bool closing = false;  // worker thread only

    mutable std::mutex mutex;  // guards conn and hostId
    std::shared_ptr<Connection> conn;
    PlayerId hostId = 0;

    asio::io_context& Io()
    {
        if (!worker) worker = std::make_unique<detail::Worker>();
        return worker->Io();
    }

    Result Deliver(const Message& m) const
    {
        if (closing || !handler) return kOk;
        return handler(m);
    }

    void Finish(const std::shared_ptr<ConnectState>& st, Result result)
    {
        if (st->done) return;
        st->done = true;
        st->timer.cancel();
        asio::error_code ec;
        st->socket.close(ec);
        if (result != kOk)
            if (auto c = st->conn.lock()) c->Close();
        Message m;
        m.kind = MessageKind::ConnectComplete;
        m.result = result;
        Deliver(m);
        st->promise.set_value(result);
    }

    Connection::Verdict OnFrame(const std::shared_ptr<ConnectState>& st, Connection* raw,
                                const std::uint8_t* body, std::size_t size)
    {
        if (!st->established)
        {
            detail::Welcome w;
            if (!detail::DecodeWelcome(body, size, w))
            {
                Finish(st, kNoResponse);
                return Connection::Verdict::Close;
            }
            if (w.result != kOk)
            {
                Finish(st, w.result);
                return Connection::Verdict::Close;
            }
            st->established = true;
            raw->SetMaxBody(detail::kMaxDataBody);
            {
                std::lock_guard lock(mutex);
                conn = raw->shared_from_this();
                hostId = w.host;
            }
            Finish(st, kOk);
            return Connection::Verdict::Continue;
        }
        if (body[0] != detail::kFrameData) return Connection::Verdict::Close;
        Message m;
        m.kind = MessageKind::Receive;
        m.player = hostId;
        m.data = body + 1;
        m.size = size - 1;
        return Deliver(m) == kReceiveBusy ? Connection::Verdict::Hold : Connection::Verdict::Continue;
    }

    void OnClosed(const std::shared_ptr<ConnectState>& st, Connection* raw)
    {
        if (!st->done) return Finish(st, kNoResponse);
        if (!st->established) return;
        {
            std::lock_guard lock(mutex);
            if (conn.get() == raw) conn.reset();
        }
        Message m;
        m.kind = MessageKind::TerminateSession;
        m.result = kConnectionLost;
        Deliver(m);
    }

    void OnSent(void* context, Result result) const
    {
        Message m;
        m.kind = MessageKind::SendComplete;
        m.result = result;
        m.context = context;
        Deliver(m);
    }

    void StartConnect(const std::shared_ptr<ConnectState>& st, tcp::endpoint endpoint, detail::Hello hello,
                      std::uint32_t timeoutMs)
    {
        st->timer.expires_after(std::chrono::milliseconds(timeoutMs));
        st->timer.async_wait(
            [this, st](asio::error_code ec)
            {
                if (!ec) Finish(st, kNoResponse);
            });
        st->socket.async_connect(
            endpoint,
            [this, st, hello = std::move(hello)](asio::error_code ec)
            {
                if (st->done) return;
                if (ec) return Finish(st, kNoResponse);
                auto c =
                    std::make_shared<Connection>(std::move(st->socket), detail::kMaxHandshakeBody, false);
                st->conn = c;
                Connection* raw = c.get();
                Connection::Events events;
                events.frame = [this, st, raw](const std::uint8_t* body, std::size_t size)
                { return OnFrame(st, raw, body, size); };
                events.written = [this](void* context, Result result) { OnSent(context, result); };
                events.closed = [this, st, raw] { OnClosed(st, raw); };
                c->Start(std::move(events));
                c->QueueWrite(detail::EncodeHello(hello), nullptr, false);
            });
    }

    void ReceiveAnswers(const std::shared_ptr<Search>& s)
    {
        s->socket.async_receive_from(asio::buffer(s->buffer), s->from,
                                     [this, s](asio::error_code ec, std::size_t n)
                                     {
                                         if (s->stopped || ec == asio::error::operation_aborted) return;
                                         if (!ec) OnAnswer(*s, n);
                                         ReceiveAnswers(s);
                                     });
    }

    void OnAnswer(Search& s, std::size_t n) const
    {
        detail::Answer a;
        if (!detail::DecodeAnswer(s.buffer.data(), n, a) || a.token != s.token ||
            a.application != s.application)
            return;
        Address sender;
        sender.SetProvider(s.device.Provider().value_or(kProviderTcpIp));
        sender.AddComponent("hostname", s.from.address().to_string());
        sender.AddComponent("port", std::uint32_t{a.port});
        ApplicationDesc desc;
        desc.flags = kSessionClientServer;
        desc.instance = a.instance;
        desc.application = a.application;
        desc.maxPlayers = a.maxPlayers;
        desc.currentPlayers = a.currentPlayers;
        desc.sessionName = a.sessionName;
        const auto elapsed = std::chrono::steady_clock::now() - s.sentAt;
        Message m;
        m.kind = MessageKind::EnumHostsResponse;
        m.sender = &sender;
        m.device = &s.device;
        m.application = &desc;
        m.roundTripMs = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
        Deliver(m);
        if (!s.oneHost) return;
        std::lock_guard lock(s.answerMutex);
        s.answered = true;
        s.answerCame.notify_all();
    }

    void SendQuery(const std::shared_ptr<Search>& s)
    {
        if (s->stopped || s->triesLeft == 0) return;
        --s->triesLeft;
        s->sentAt = std::chrono::steady_clock::now();
        asio::error_code ec;
        s->socket.send_to(asio::buffer(s->query), s->target, 0, ec);
        if (s->triesLeft == 0) return;
        s->timer.expires_after(std::chrono::milliseconds(s->retryMs));
        s->timer.async_wait(
            [this, s](asio::error_code e)
            {
                if (!e) SendQuery(s);
            });
    }
};

Client::Client() : impl_(std::make_unique<Impl>()) {}

Client::~Client()
{
    Close();
}

Result Client::Initialize(Handler handler)
{
    if (impl_->initialized) return kAlreadyInitialized;
    impl_->handler = std::move(handler);
    impl_->initialized = true;
    return kOk;
}

Result Client::SetClientInfo(std::string_view name)
{
    if (!impl_->initialized) return kNotInitialized;
    impl_->name = std::string(name.substr(0, detail::kMaxNameBytes));
    return kOk;
}

Result Client::EnumHosts(const ApplicationDesc& desc, const Address* host, const Address& device,
                         std::uint32_t count, std::uint32_t retryMs, std::uint32_t timeoutMs)
{
    if (!impl_->initialized) return kNotInitialized;
    std::string hostname;
    if (host == nullptr || !host->GetString("hostname", hostname) || hostname.empty()) return kOk;
    bool portValid = false;
    const std::uint16_t port = detail::PortOf(*host, portValid);
    auto& io = impl_->Io();
    const auto ip = detail::ResolveHost(io, hostname);
    if (!ip || !portValid || port == 0) return kInvalidHostAddress;

    const std::uint32_t interval = retryMs != 0 ? retryMs : GetTuning().enumRetryIntervalMs;
    auto s = std::make_shared<Search>(io);
    s->target = udp::endpoint(*ip, port);
    s->application = desc.application;
    s->device = device;
    s->token =
        static_cast<std::uint32_t>(Guid::Random().bytes[0]) << 24 | (Guid::Random().bytes[1] << 8) | 1u;
    s->query = detail::EncodeQuery({desc.application, s->token});
    s->triesLeft = count == 0 ? 1 : count;
    s->retryMs = interval;
    s->oneHost = IsOneHost(*ip);
    asio::error_code ec;
    s->socket.open(s->target.protocol(), ec);
    if (ec) return kFailed;
    asio::post(io,
               [this, s]
               {
                   impl_->ReceiveAnswers(s);
                   impl_->SendQuery(s);
               });
    {
        std::unique_lock lock(s->answerMutex);
        s->answerCame.wait_for(lock, std::chrono::milliseconds(timeoutMs != 0 ? timeoutMs : 3 * interval),
                               [&s] { return s->answered; });
    }
    // No answer reaches the handler once this returns.
    std::promise<void> stopped;
    asio::post(io,
               [s, &stopped]
               {
                   s->stopped = true;
                   asio::error_code e;
                   s->timer.cancel();
                   s->socket.close(e);
                   stopped.set_value();
               });
    stopped.get_future().wait();
    return kOk;
}

Result Client::Connect(const ApplicationDesc& desc, const Address& host, const Address&,
                       const void* connectData, std::size_t connectSize)
{
    if (!impl_->initialized) return kNotInitialized;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->conn && impl_->conn->IsOpen()) return kAlreadyConnected;
    }
    std::string hostname;
    if (!host.GetString("hostname", hostname) || hostname.empty()) return kInvalidHostAddress;
    bool portValid = false;
    const std::uint16_t port = detail::PortOf(host, portValid);
    auto& io = impl_->Io();
    const auto ip = detail::ResolveHost(io, hostname);
    if (!ip || !portValid || port == 0) return kInvalidHostAddress;
    if (connectSize > detail::kMaxConnectData || (connectSize != 0 && connectData == nullptr))
        return kInvalidParam;

    detail::Hello hello;
    hello.application = desc.application;
    hello.instance = desc.instance;
    hello.name = impl_->name;
    hello.hasPassword = (desc.flags & kSessionRequirePassword) != 0;
    hello.password = desc.password.substr(0, detail::kMaxNameBytes);
    if (connectSize != 0)
    {
        const auto* b = static_cast<const std::uint8_t*>(connectData);
        hello.connectData.assign(b, b + connectSize);
    }
    auto st = std::make_shared<ConnectState>(io);
    auto result = st->promise.get_future();
    const Tuning tuning = GetTuning();
    const std::uint32_t timeoutMs = tuning.connectTimeoutMs;
    if (!tuning.clientAddress.empty())
    {
        asio::error_code ec;
        const auto own = asio::ip::make_address(tuning.clientAddress, ec);
        if (!ec) st->socket.open(own.is_v4() ? tcp::v4() : tcp::v6(), ec);
        if (!ec) st->socket.bind(tcp::endpoint(own, 0), ec);
        if (ec) return kInvalidParam;
    }
    asio::post(io, [this, st, endpoint = tcp::endpoint(*ip, port), hello = std::move(hello),
                    timeoutMs]() mutable { impl_->StartConnect(st, endpoint, std::move(hello), timeoutMs); });
    return result.get();
}

Result Client::Send(const void* bytes, std::size_t size, void* context)
{
    if (size > kMaxMessageBytes || (size != 0 && bytes == nullptr)) return kInvalidParam;
    std::shared_ptr<Connection> c;
    {
        std::lock_guard lock(impl_->mutex);
        c = impl_->conn;
    }
    if (!c || !c->IsOpen() || !impl_->worker) return kNoConnection;
    asio::post(impl_->worker->Io(), [c, frame = detail::EncodeData(bytes, size), context]() mutable
               { c->QueueWrite(std::move(frame), context, true); });
    return kPending;
}

Result Client::CancelAll()
{
    if (!impl_->worker) return kOk;
    asio::post(impl_->worker->Io(),
               [this]
               {
                   std::shared_ptr<Connection> c;
                   {
                       std::lock_guard lock(impl_->mutex);
                       c = impl_->conn;
                   }
                   if (c) c->CancelQueuedWrites();
               });
    return kOk;
}

void Client::ResumeReceive()
{
    if (!impl_->worker) return;
    asio::post(impl_->worker->Io(),
               [this]
               {
                   std::shared_ptr<Connection> c;
                   {
                       std::lock_guard lock(impl_->mutex);
                       c = impl_->conn;
                   }
                   if (c) c->Resume();
               });
}

Result Client::Close()
{
    if (impl_->worker)
    {
        impl_->worker->Stop(
            [this]
            {
                impl_->closing = true;
                std::shared_ptr<Connection> c;
                {
                    std::lock_guard lock(impl_->mutex);
                    c = impl_->conn;
                }
                if (c) c->Close();
            });
        {
            std::lock_guard lock(impl_->mutex);
            impl_->conn.reset();
            impl_->hostId = 0;
        }
        // Sockets go before the io_context that they belong to.
        impl_->worker.reset();
    }
    impl_->closing = false;
    impl_->handler = {};
    impl_->initialized = false;
    return kOk;
}

}  // namespace net
