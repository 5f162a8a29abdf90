#pragma once
// The host side of the transport: hosts a session of at most two players,
// keeps the player table, sends every message to each client, queues what
// the clients send and reports joins, departures and
// completed sends through the session callback inside server_update.
//
// Locks and queues as on the client (dp_client.h): a full receive queue
// holds the next message back instead of dropping it. Messages from a player
// that has left the table are discarded by server_receive.

#include <cstdint>
#include <list>
#include <vector>

#include "Net/dp8/dp_transport.h"

constexpr std::size_t dp_player_table_size = 8;

struct dp_player
{
    std::uint32_t player_id = 0;
    char name[256] = {};
    char address[16] = {};  // the client's IP address text, empty for the host
};

struct dp_pending_send
{
    std::uint32_t send_id = 0;
    std::uint32_t target = 0;
    std::int8_t first_byte = 0;
};

// Checks a joining client's connect data (worker thread); false refuses the
// join with kHostRejected. Null accepts every client. Set before hosting.
using dp_connect_check = bool (*)(const std::uint8_t* data, std::size_t size);
void server_set_connect_check(dp_connect_check check);

// The host's check on a joining client's first message (game thread). With
// a check set before hosting, a client that connects waits in a room of
// dp_joiners_max places, unseen by the session callback, until its first
// message passes; the seat goes to the oldest joiner that has passed, not to
// the first that connected. A full room lets a joiner go for a newcomer at
// once on the session's thread: the oldest of the address holding the most
// places among those that have sent nothing or no proof's mark, else among
// those carrying the mark, and one that has passed last. The message that passed stays
// queued for server_receive. A joiner that sends more before it is seated,
// or nothing for dp_join_wait_ms, is let go; one that has passed while the
// seat is held waits dp_join_hold_ms for it (server_player_waiting), then is
// let go (the game is full). One refused is handed `reply` (it is told why),
// reported (callback 5, its dp_player) and let go at its next message or
// after dp_join_wait_ms. Null (the default) seats each client as it connects.
enum dp_proof : int
{
    dp_proof_passed = 0,
    dp_proof_refused = 1,      // answered with `reply`, then let go
    dp_proof_not_a_client = 2  // let go at once
};
using dp_proof_check = int (*)(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& reply);
void server_set_proof_check(dp_proof_check check);
// A first message holding these bytes is proving itself (looked at on the
// worker thread as it comes): when the room is full, joiners that have sent
// nothing or anything else are let go before it, and it is checked before
// them. Cleared at shut-down; set before hosting.
void server_set_proof_mark(std::vector<std::uint8_t> mark);
// Sent to a joiner that proved itself and waited for the held seat in vain,
// before it is let go (none when empty). Cleared at shut-down.
void server_set_full_reply(std::vector<std::uint8_t> reply);
inline constexpr std::size_t dp_joiners_max = 64;
// A real client sends its first frame one frame (10 turns) after it joins.
inline constexpr std::uint32_t dp_join_wait_ms = 2000;
inline constexpr std::uint32_t dp_join_hold_ms = 6000;
// First messages checked in one server_update at most; the rest wait a pass.
inline constexpr std::size_t dp_proofs_per_update = 4;
std::size_t server_joiner_count();
// A joiner has proved itself and waits for the seat.
bool server_player_waiting();
// With the seat held, newcomers are refused (kSessionFull) unless the seat is
// open: the game opens it while its client does not keep up, so that another
// may prove itself and wait. Closed at hosting and shut-down.
void server_open_seat(bool open);
// Joiners let go to make room for newcomers since hosting (tests).
std::size_t server_room_evictions();
// Players let go or gone whose connection's end is still to come (tests).
std::size_t server_removed_count();

bool server_host(const char* player_name, dp_settings& settings, std::uint32_t max_players,
                 const char* session_name, const char* password, dp_session_callback callback);
// Why the last server_host failed (kOk after a success): the transport's
// result, kProviderNotFound when no network provider or device could be
// used, kFailed when the server object could not be made. server_host shows
// no box of its own: the caller tells the player.
net::Result server_last_host_failure();
// Pads messages below 8 bytes to 8; true with no client to send to. A
// client whose connection has gone (or whose send failed) is not sent to
// again and its departure is reported (callback 2) by a later server_update:
// one client leaving never ends the session.
bool server_send_all(const void* bytes, std::size_t size);
bool server_receive(std::size_t position, std::uint32_t& sender, std::vector<std::uint8_t>& bytes,
                    std::uint32_t& size, std::int8_t& first_byte);
// Ends every client's connection; the session goes on, and each departure
// is reported (callback 2) by a later server_update as for a client that left.
// Its address is not barred: a player may share it, and a joiner that has
// proved itself meanwhile is seated before the dropped one can prove itself again.
void server_drop_clients();
bool server_is_initialized();
bool server_is_hosting();
void server_update();
void server_shutdown();

// The table (entry 0 is the host's own player) and its count.
const dp_player* server_players();
int server_player_count();
// Sends not yet completed, newest first.
const std::list<dp_pending_send>& server_pending_sends();
std::size_t server_received_count();
// Session reports waiting for the next server_update (for tests and diagnostics).
std::size_t server_system_count();
// The port the session listens on (the one chosen when the settings gave 0).
std::uint16_t server_listening_port();
