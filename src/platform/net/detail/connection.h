#pragma once
// One framed TCP connection, used by both sides. Every method but IsOpen runs
// on the owner's worker thread.

#include <array>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/net/net.h"

namespace net::detail
{

// The installed fault for that point; Pass when no injector is installed.
Fault InjectFault(FaultSite site, std::uint64_t index);

// Runs one io_context on a thread of its own until Stop.
class Worker
{
public:
    Worker();
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    asio::io_context& Io() { return io_; }
    // Runs `last` on the worker (it closes what is open), then ends the
    // worker and joins it. Handlers still queued are destroyed, not run.
    void Stop(std::function<void()> last);

private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::thread thread_;
};

class Connection : public std::enable_shared_from_this<Connection>
{
public:
    enum class Verdict
    {
        Continue,  // read on
        Hold,      // keep this frame and stop reading until Resume
        Close,     // a protocol error: drop the connection
    };
    struct Events
    {
        std::function<Verdict(const std::uint8_t* body, std::size_t size)> frame;
        std::function<void(void* context, Result result)> written;  // for writes with notify
        std::function<void()> closed;  // once, before the failed writes are reported
        // The closures must not own the connection (no shared_ptr to it).
    };

    // `hostSide` picks the fault sites (FaultSite) this connection answers to.
    Connection(asio::ip::tcp::socket socket, std::uint32_t maxBody, bool hostSide);

    void Start(Events events);
    void SetMaxBody(std::uint32_t maxBody) { maxBody_ = maxBody; }
    void QueueWrite(std::vector<std::uint8_t> frame, void* context, bool notify);
    // Reports the writes not yet started as cancelled.
    void CancelQueuedWrites();
    // Closes once everything queued has been written (a refusal's answer).
    void CloseAfterWrites();
    // Writes what is queued, ends this side's stream and closes when the peer
    // ends its own, or after `limit`: what was sent before a close arrives.
    // `done` runs once the connection has closed (at once when it is closed).
    void Linger(std::chrono::milliseconds limit, std::function<void()> done);
    void Resume();
    void Close();
    bool IsOpen() const { return open_.load(); }
    const std::string& RemoteIp() const { return remoteIp_; }
    std::uint16_t RemotePort() const { return remotePort_; }

private:
    struct Out
    {
        std::vector<std::uint8_t> bytes;
        void* context;
        bool notify;
        bool faultChecked = false;
    };
    void ReadHeader();
    void ReadBody(std::uint32_t size);
    void Dispatch();
    void WriteNext();
    void EndSend();
    void RunLingerDone();
    // False when an injected fault has taken the frame over.
    bool PassSendFault(Out& out);
    bool PassReceiveFault();

    asio::ip::tcp::socket socket_;
    asio::steady_timer writeDelay_;
    asio::steady_timer readDelay_;
    asio::steady_timer lingerTimer_;
    std::uint32_t maxBody_;
    FaultSite sendSite_;
    FaultSite receiveSite_;
    std::uint64_t sentData_ = 0;
    std::uint64_t receivedData_ = 0;
    bool bodyChecked_ = false;
    std::array<std::uint8_t, 4> header_{};
    std::vector<std::uint8_t> body_;
    bool holding_ = false;
    bool writing_ = false;
    bool closeAfterWrites_ = false;
    bool lingering_ = false;
    std::vector<std::function<void()>> lingerDone_;
    std::deque<Out> writes_;
    std::atomic<bool> open_{true};
    Events events_;
    std::string remoteIp_;
    std::uint16_t remotePort_ = 0;
};

}  // namespace net::detail
