#pragma once
// The hosts found by the client's searches, newest first. The list is kept
// between searches; an answer from a known session refreshes its entry.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/net.h"

struct dp_host
{
    std::unique_ptr<net::Address> host_address;    // where the host answered
    std::unique_ptr<net::Address> device_address;  // the device it answered on
    net::ApplicationDesc desc;                     // application and instance (the key)
    std::string session_name;
    std::uint32_t latency_ms = 0;
    std::uint32_t search = 0;  // the search that last heard from it (hosts_begin_search)
};

// Guards the list. Taken on the worker thread inside the handler lock, and on
// the game thread only to copy an entry out (never across a Connect).
std::mutex& hosts_lock();
// The list itself; hold hosts_lock() while using it.
std::vector<dp_host>& hosts_list();

// One ENUM_HOSTS_RESPONSE (worker thread, under the handler lock).
void hosts_add_response(const net::Message& message);
void hosts_clear();
// Starts a new search: answers from now on carry its number, which it returns.
// Game thread, before the search.
std::uint32_t hosts_begin_search();
