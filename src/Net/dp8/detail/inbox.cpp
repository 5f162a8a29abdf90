#include "Net/dp8/detail/inbox.h"

namespace dp_detail
{

void Inbox::AddSystem(const net::Message& m)
{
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
    messages.swap(system_);
    return messages;
}

bool Inbox::TakeReceived(std::size_t position, const std::function<bool(std::uint32_t)>& dropped,
                         std::uint32_t& sender, std::vector<std::uint8_t>& bytes, bool& resume)
{
    std::lock_guard lock(receiveLock_);
    bool madeRoom = false;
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
    if (received_.size() > position)
    {
        const auto it = received_.begin() + static_cast<std::ptrdiff_t>(position);
        sender = it->sender;
        bytes = std::move(it->bytes);
        received_.erase(it);
        madeRoom = true;
        found = true;
    }
    resume = madeRoom && paused_;
    if (resume) paused_ = false;
    return found;
}

bool Inbox::Clear()
{
    {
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
