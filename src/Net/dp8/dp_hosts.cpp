/*
 * Keeps one entry per session instance in a mutex-guarded list, stamping each answer with the
 * search number current when it arrives.
 */
#include "Net/dp8/dp_hosts.h"

namespace
{
std::mutex gLock;
std::vector<dp_host> gHosts;
std::uint32_t gSearch = 0;  // guarded by gLock
}  // namespace

std::mutex& hosts_lock()
{
    return gLock;
}

std::vector<dp_host>& hosts_list()
{
    return gHosts;
}

void hosts_add_response(const net::Message& message)
{
    if (!message.sender || !message.device || !message.application) return;
    std::lock_guard lock(gLock);
    dp_host* entry = nullptr;
    for (auto& h : gHosts)
        if (h.desc.instance == message.application->instance) entry = &h;
    dp_host fresh;
    // A known instance is overwritten in place and keeps its position; only a new one goes to the
    // front.
    dp_host& target = entry ? *entry : fresh;
    target.host_address = std::make_unique<net::Address>(*message.sender);
    target.device_address = std::make_unique<net::Address>(*message.device);
    target.desc = *message.application;
    target.session_name = message.application->sessionName;
    target.latency_ms = message.roundTripMs;
    target.search = gSearch;
    if (!entry) gHosts.insert(gHosts.begin(), std::move(fresh));
}

std::uint32_t hosts_begin_search()
{
    std::lock_guard lock(gLock);
    // The first search gets 1; a late answer to it that arrives after the second began is stamped
    // 2.
    return ++gSearch;
}

void hosts_clear()
{
    std::lock_guard lock(gLock);
    gHosts.clear();
}
