/*
 * Passes messages from the session's worker thread to the game thread through two separately
 * locked queues. System messages are always accepted, while received ones are refused once the
 * capacity is reached. A refusal sets paused_, and the next call that makes room clears it and
 * reports so to its caller, who must then tell the session to read on, since nothing here does.
 */
#include "Net/dp8/detail/inbox.h"

namespace dp_detail
{

void Inbox::AddSystem(const net::Message& m)
{
    // The payload is not copied, so its pointer is cleared rather than kept beyond the call.
    net::Message copy = m;
    copy.data = nullptr;
    copy.size = 0;
    std::lock_guard lock(systemLock_);
    system_.push_back(copy);
}

net::Result Inbox::QueueReceived(const net::Message& m)
{
    std::lock_guard lock(receiveLock_);
    if (received_.size() >= capacity_)
    {
        // The refused message is not stored here. The flag is set under the same lock that guards
        // removals, so a removal cannot miss it.
        paused_ = true;
        return net::kReceiveBusy;
    }
    received_.push_back({m.player, std::vector<std::uint8_t>(m.data, m.data + m.size)});
    return net::kOk;
}

std::vector<net::Message> Inbox::TakeSystem()
{
    std::vector<net::Message> messages;
    std::lock_guard lock(systemLock_);
    // The swap empties the queue in one step and keeps the lock short.
    messages.swap(system_);
    return messages;
}

bool Inbox::TakeReceived(std::size_t position, const std::function<bool(std::uint32_t)>& dropped,
                         std::uint32_t& sender, std::vector<std::uint8_t>& bytes, bool& resume,
                         const std::function<bool(std::uint32_t)>& held)
{
    std::lock_guard lock(receiveLock_);
    bool madeRoom = false;
    // Dropping comes before counting, so position refers to the messages that remain.
    if (dropped)
    {
        for (auto it = received_.begin(); it != received_.end();)
        {
            if (dropped(it->sender))
            {
                it = received_.erase(it);
                madeRoom = true;
            }
            else
            {
                ++it;
            }
        }
    }
    bool found = false;
    auto it = received_.begin();
    for (std::size_t passed = 0; it != received_.end(); ++it)
    {
        // With senders 7, 5, 7, 9 queued and 7 held, position 0 is the message from 5 and position
        // 1 the one from 9. A position past the end leaves sender and bytes untouched.
        if (held && held(it->sender)) continue;
        if (passed++ == position) break;
    }
    if (it != received_.end())
    {
        sender = it->sender;
        bytes = std::move(it->bytes);
        received_.erase(it);
        madeRoom = true;
        found = true;
    }
    // Dropped messages make room too, so resume can be true although nothing was found.
    resume = madeRoom && paused_;
    if (resume) paused_ = false;
    return found;
}

std::size_t Inbox::PeekFrom(std::uint32_t sender, std::vector<std::uint8_t>* oldest)
{
    std::lock_guard lock(receiveLock_);
    std::size_t count = 0;
    // The order of the tests matters: only matching messages are counted, and the count is still 0
    // just for the oldest, so one copy is made.
    for (const Received& r : received_)
        if (r.sender == sender && count++ == 0 && oldest) *oldest = r.bytes;
    return count;
}

bool Inbox::DropFrom(std::uint32_t sender)
{
    std::lock_guard lock(receiveLock_);
    const std::size_t before = received_.size();
    std::erase_if(received_, [sender](const Received& r) { return r.sender == sender; });
    const bool resume = received_.size() != before && paused_;
    if (resume) paused_ = false;
    return resume;
}

bool Inbox::Clear()
{
    {
        // The inner scope releases this lock before the other is taken, so the two are not held
        // together.
        std::lock_guard lock(systemLock_);
        system_.clear();
    }
    std::lock_guard lock(receiveLock_);
    received_.clear();
    const bool resume = paused_;
    paused_ = false;
    return resume;
}

std::size_t Inbox::ReceivedCount()
{
    std::lock_guard lock(receiveLock_);
    return received_.size();
}

std::size_t Inbox::SystemCount()
{
    std::lock_guard lock(systemLock_);
    return system_.size();
}

}  // namespace dp_detail
