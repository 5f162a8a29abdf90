#include "platform/net/detail/connection.h"

#include "platform/net/detail/wire.h"

namespace net::detail
{

Worker::Worker() : guard_(asio::make_work_guard(io_)), thread_([this] { io_.run(); }) {}

Worker::~Worker()
{
    Stop({});
}

void Worker::Stop(std::function<void()> last)
{
    if (!thread_.joinable())
        return;
    asio::post(io_, [this, last = std::move(last)] {
        if (last)
            last();
        io_.stop();
    });
    guard_.reset();
    thread_.join();
}

Connection::Connection(asio::ip::tcp::socket socket, std::uint32_t maxBody)
    : socket_(std::move(socket)), maxBody_(maxBody)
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
    asio::async_read(socket_, asio::buffer(header_), [self = shared_from_this()](asio::error_code ec, std::size_t) {
        if (ec)
            return self->Close();
        const std::uint32_t size = ReadLength(self->header_.data());
        // Checked before any allocation: a peer cannot make us reserve more.
        if (size == 0 || size > self->maxBody_)
            return self->Close();
        self->ReadBody(size);
    });
}

void Connection::ReadBody(std::uint32_t size)
{
    body_.resize(size);
    asio::async_read(socket_, asio::buffer(body_), [self = shared_from_this()](asio::error_code ec, std::size_t) {
        if (ec)
            return self->Close();
        self->Dispatch();
    });
}

void Connection::Dispatch()
{
    if (!open_)
        return;
    switch (events_.frame(body_.data(), body_.size()))
    {
        case Verdict::Continue:
            if (open_)
                ReadHeader();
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
    if (!holding_ || !open_)
        return;
    holding_ = false;
    Dispatch();
}

void Connection::QueueWrite(std::vector<std::uint8_t> frame, void* context, bool notify)
{
    if (!open_)
    {
        if (notify && events_.written)
            events_.written(context, kConnectionLost);
        return;
    }
    writes_.push_back({std::move(frame), context, notify});
    if (!writing_)
        WriteNext();
}

void Connection::WriteNext()
{
    if (writes_.empty())
    {
        writing_ = false;
        if (closeAfterWrites_)
            Close();
        return;
    }
    writing_ = true;
    asio::async_write(socket_, asio::buffer(writes_.front().bytes),
                      [self = shared_from_this()](asio::error_code ec, std::size_t) {
                          // A closed connection has reported every write already.
                          if (!self->open_)
                              return;
                          if (ec)
                              return self->Close();
                          Out done = std::move(self->writes_.front());
                          self->writes_.pop_front();
                          if (done.notify && self->events_.written)
                              self->events_.written(done.context, kOk);
                          if (self->open_)
                              self->WriteNext();
                      });
}

void Connection::CancelQueuedWrites()
{
    if (writes_.size() <= 1)
        return;
    // The front one may be on its way; the rest have not started.
    std::deque<Out> cancelled(std::make_move_iterator(writes_.begin() + 1), std::make_move_iterator(writes_.end()));
    writes_.erase(writes_.begin() + 1, writes_.end());
    for (auto& w : cancelled)
        if (w.notify && events_.written)
            events_.written(w.context, kUserCancel);
}

void Connection::CloseAfterWrites()
{
    closeAfterWrites_ = true;
    if (!writing_)
        Close();
}

void Connection::Close()
{
    if (!open_.exchange(false))
        return;
    asio::error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    holding_ = false;
    body_.clear();
    body_.shrink_to_fit();
    if (events_.closed)
        events_.closed();
    std::deque<Out> failed;
    failed.swap(writes_);
    for (auto& w : failed)
        if (w.notify && events_.written)
            events_.written(w.context, kConnectionLost);
}

}  // namespace net::detail
