#pragma once
// What the session's worker thread hands the game thread, on either side of
// the transport: system messages (a queue that grows: none may be lost) and
// received messages (a bounded queue with back-pressure). Each queue has its
// own lock; no lock is held across a session call.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/net/net.h"

namespace dp_detail
{

class Inbox
{
public:
    explicit Inbox(std::size_t capacity) : capacity_(capacity) {}

    // Worker thread: keeps the message without its payload.
    void AddSystem(const net::Message& m);
    // Worker thread: kReceiveBusy when full (the session holds the message and
    // stops reading until room is made).
    net::Result QueueReceived(const net::Message& m);

    // Game thread: the system messages queued so far, oldest first.
    std::vector<net::Message> TakeSystem();
    // Game thread: moves the received message at `position` out (0 the oldest),
    // first dropping every message whose sender `dropped` names. `resume` is set
    // when the session was held back and must be told to read on.
    // Messages whose sender `held` names stay where they are and are not counted.
    bool TakeReceived(std::size_t position, const std::function<bool(std::uint32_t)>& dropped,
                      std::uint32_t& sender, std::vector<std::uint8_t>& bytes, bool& resume,
                      const std::function<bool(std::uint32_t)>& held = {});
    // Game thread: how many messages of `sender` are queued, and when
    // `oldest` is given a copy of the oldest of them (left in the queue).
    std::size_t PeekFrom(std::uint32_t sender, std::vector<std::uint8_t>* oldest);
    // Game thread: drops every message of `sender`; true when the session was
    // held back and must be told to read on.
    bool DropFrom(std::uint32_t sender);
    // Empties both queues; true when the session was held back.
    bool Clear();
    std::size_t ReceivedCount();
    std::size_t SystemCount();

private:
    struct Received
    {
        std::uint32_t sender = 0;
        std::vector<std::uint8_t> bytes;
    };

    const std::size_t capacity_;
    std::mutex systemLock_;
    std::vector<net::Message> system_;
    std::mutex receiveLock_;
    std::deque<Received> received_;
    bool paused_ = false;
};

}  // namespace dp_detail
