#include "platform/net/detail/connection.h"

#include <mutex>

#include "platform/net/detail/wire.h"

namespace net
{
namespace
{
std::atomic<bool> gFaultsOn{false};
std::mutex gFaultMutex;
std::shared_ptr<const FaultInjector> gInjector;

bool IsDataFrame(const std::vector<std::uint8_t>& frame)
{
    return frame.size() > 4 && frame[4] == detail::kFrameData;
}
}  // namespace

void SetFaultInjectorForTest(FaultInjector injector)
{
    std::lock_guard lock(gFaultMutex);
    gInjector = injector ? std::make_shared<const FaultInjector>(std::move(injector)) : nullptr;
    gFaultsOn = gInjector != nullptr;
}

}  // namespace net

namespace net::detail
{

Fault InjectFault(FaultSite site, std::uint64_t index)
{
    // Production never installs one: one atomic load per message.
    if (!gFaultsOn.load(std::memory_order_relaxed)) return {};
    std::shared_ptr<const FaultInjector> injector;
    {
        std::lock_guard lock(gFaultMutex);
        injector = gInjector;
    }
    return injector ? (*injector)(site, index) : Fault{};
}

Worker::Worker() : guard_(asio::make_work_guard(io_)), thread_([this] { io_.run(); }) {}

Worker::~Worker()
{
    Stop({});
}

void Worker::Stop(std::function<void()> last)
{
    if (!thread_.joinable()) return;
    asio::post(io_,
               [this, last = std::move(last)]
               {
                   if (last) last();
                   io_.stop();
               });
    guard_.reset();
    thread_.join();
}

Connection::Connection(asio::ip::tcp::socket socket, std::uint32_t maxBody, bool hostSide)
    : socket_(std::move(socket)),
      writeDelay_(socket_.get_executor()),
      readDelay_(socket_.get_executor()),
      lingerTimer_(socket_.get_executor()),
      maxBody_(maxBody),
      sendSite_(hostSide ? FaultSite::ServerSend : FaultSite::ClientSend),
      receiveSite_(hostSide ? FaultSite::ServerReceive : FaultSite::ClientReceive)
{
    asio::error_code ec;
    const auto remote = socket_.remote_endpoint(ec);
    if (!ec)
    {
        remoteIp_ = remote.address().to_string();
        remotePort_ = remote.port();
    }
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
}

void Connection::Start(Events events)
{
    events_ = std::move(events);
    ReadHeader();
}

void Connection::ReadHeader()
{
    asio::async_read(socket_, asio::buffer(header_),
                     [self = shared_from_this()](asio::error_code ec, std::size_t)
                     {
                         if (ec) return self->Close();
                         const std::uint32_t size = ReadLength(self->header_.data());
                         // Checked before any allocation: a peer cannot make us reserve more.
                         if (size == 0 || size > self->maxBody_) return self->Close();
                         self->ReadBody(size);
                     });
}

void Connection::ReadBody(std::uint32_t size)
{
    body_.resize(size);
    bodyChecked_ = false;
    asio::async_read(socket_, asio::buffer(body_),
                     [self = shared_from_this()](asio::error_code ec, std::size_t)
                     {
                         if (ec) return self->Close();
                         self->Dispatch();
                     });
}

bool Connection::PassReceiveFault()
{
    if (bodyChecked_ || body_.empty() || body_[0] != kFrameData) return true;
    bodyChecked_ = true;
    const Fault fault = InjectFault(receiveSite_, receivedData_++);
    switch (fault.action)
    {
        case FaultAction::Drop:
            ReadHeader();
            return false;
        case FaultAction::Delay:
            readDelay_.expires_after(std::chrono::milliseconds(fault.delayMs));
            readDelay_.async_wait(
                [self = shared_from_this()](asio::error_code ec)
                {
                    if (!ec) self->Dispatch();
                });
            return false;
        case FaultAction::Close:
            Close();
            return false;
        default:
            return true;
    }
}

void Connection::Dispatch()
{
    if (!open_ || !PassReceiveFault()) return;
    switch (events_.frame(body_.data(), body_.size()))
    {
        case Verdict::Continue:
            if (open_) ReadHeader();
            break;
        case Verdict::Hold:
            holding_ = true;
            break;
        case Verdict::Close:
            Close();
            break;
    }
}

void Connection::Resume()
{
    if (!holding_ || !open_) return;
    holding_ = false;
    Dispatch();
}

void Connection::QueueWrite(std::vector<std::uint8_t> frame, void* context, bool notify)
{
    if (!open_)
    {
        if (notify && events_.written) events_.written(context, kConnectionLost);
        return;
    }
    writes_.push_back({std::move(frame), context, notify});
    if (!writing_) WriteNext();
}

void Connection::WriteNext()
{
    if (writes_.empty())
    {
        writing_ = false;
        if (closeAfterWrites_)
            Close();
        else if (lingering_)
            EndSend();
        return;
    }
    writing_ = true;
    if (!PassSendFault(writes_.front())) return;
    asio::async_write(socket_, asio::buffer(writes_.front().bytes),
                      [self = shared_from_this()](asio::error_code ec, std::size_t)
                      {
                          // A closed connection has reported every write already.
                          if (!self->open_) return;
                          if (ec) return self->Close();
                          Out done = std::move(self->writes_.front());
                          self->writes_.pop_front();
                          if (done.notify && self->events_.written) self->events_.written(done.context, kOk);
                          if (self->open_) self->WriteNext();
                      });
}

bool Connection::PassSendFault(Out& out)
{
    if (out.faultChecked || !IsDataFrame(out.bytes)) return true;
    out.faultChecked = true;
    const Fault fault = InjectFault(sendSite_, sentData_++);
    switch (fault.action)
    {
        case FaultAction::Drop:
        {
            Out done = std::move(writes_.front());
            writes_.pop_front();
            if (done.notify && events_.written) events_.written(done.context, kOk);
            if (open_) WriteNext();
            return false;
        }
        case FaultAction::Delay:
            writeDelay_.expires_after(std::chrono::milliseconds(fault.delayMs));
            writeDelay_.async_wait(
                [self = shared_from_this()](asio::error_code ec)
                {
                    if (!ec && self->open_) self->WriteNext();
                });
            return false;
        case FaultAction::Close:
            Close();
            return false;
        default:
            return true;
    }
}

void Connection::CancelQueuedWrites()
{
    if (writes_.size() <= 1) return;
    // The front one may be on its way; the rest have not started.
    std::deque<Out> cancelled(std::make_move_iterator(writes_.begin() + 1),
                              std::make_move_iterator(writes_.end()));
    writes_.erase(writes_.begin() + 1, writes_.end());
    for (auto& w : cancelled)
        if (w.notify && events_.written) events_.written(w.context, kUserCancel);
}

void Connection::CloseAfterWrites()
{
    closeAfterWrites_ = true;
    if (!writing_) Close();
}

void Connection::Linger(std::chrono::milliseconds limit, std::function<void()> done)
{
    if (done) lingerDone_.push_back(std::move(done));
    if (!open_) return RunLingerDone();
    if (lingering_) return;
    lingering_ = true;
    lingerTimer_.expires_after(limit);
    lingerTimer_.async_wait(
        [self = shared_from_this()](asio::error_code ec)
        {
            if (!ec) self->Close();
        });
    if (!writing_) EndSend();
}

void Connection::EndSend()
{
    // The peer reads everything written, then the end; its own end closes this one.
    asio::error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
}

void Connection::Close()
{
    if (!open_.exchange(false)) return RunLingerDone();
    asio::error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    writeDelay_.cancel();
    readDelay_.cancel();
    lingerTimer_.cancel();
    holding_ = false;
    body_.clear();
    body_.shrink_to_fit();
    if (events_.closed) events_.closed();
    std::deque<Out> failed;
    failed.swap(writes_);
    for (auto& w : failed)
        if (w.notify && events_.written) events_.written(w.context, kConnectionLost);
    RunLingerDone();
}

void Connection::RunLingerDone()
{
    auto done = std::move(lingerDone_);
    lingerDone_.clear();
    for (auto& d : done) d();
}

}  // namespace net::detail
