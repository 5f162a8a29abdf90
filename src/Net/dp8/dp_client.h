#pragma once
// The client side of the transport: host search, connect, send to the host,
// and the queues that the worker thread fills and the game thread drains.
//
// Locks: the handler lock first, then at most one of the system-queue lock,
// the receive-queue lock or the host list's lock. The game thread takes the
// system-queue lock only to move the queued messages out, the receive-queue
// lock for one client_receive, and never holds a lock across a session call.
//
// A full receive queue (32 messages) does not drop: the session holds the
// next message and stops reading until client_receive makes room.

#include <cstdint>
#include <vector>

#include "Net/dp8/dp_transport.h"

// The whole join: provider, settings, search, connect. With an address, only
// a host that answered this search there is joined; with an empty one (no
// search) the newest host of an earlier search. False when no host
// answered, the host refused (see client_last_refusal) or a call failed; the
// client then stays initialised and may join again. An address longer than
// 15 characters is refused, not cut.
bool client_join(const char* player_name, const char* host_address, std::int32_t port, const char* password,
                 const void* connect_data, std::size_t connect_size);
void client_set_session_callback(dp_session_callback callback);
net::Result client_last_refusal();
bool client_is_connected();
bool client_is_initialized();
// Pads messages below 8 bytes to 8 with zero bytes; true when accepted.
bool client_send(const void* bytes, std::size_t size);
// Takes the message at `position` (0 the oldest); the caller owns `bytes`.
// False, with nothing changed, when the queue holds no such message.
bool client_receive(std::size_t position, std::uint32_t& sender, std::vector<std::uint8_t>& bytes,
                    std::uint32_t& size, std::int8_t& first_byte);
// Handles what the session reported. The host's end of the session makes the
// client not connected and calls the session callback with 3 (connection lost).
void client_update();
void client_shutdown();
void client_clear_queues();
// How many received messages wait (for tests and diagnostics).
std::size_t client_received_count();
