#include "Net/dp8/dp_server.h"

#include <atomic>

#include "Net/dp8/detail/inbox.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/sys/clock.h"

namespace
{

std::unique_ptr<net::Server> gServer;
net::Result gHostFailure = net::kOk;
bool gInitialized = false;
bool gHosting = false;
dp_session_callback gCallback = nullptr;
std::string gSessionName;

std::mutex gHandlerLock;
dp_detail::Inbox gInbox{dp_receive_queue_size};

dp_player gPlayers[dp_player_table_size];
int gCount = 0;
std::list<dp_pending_send> gPending;
std::uint32_t gSendCounter = 0;
// Players that left the table; what they sent before is no longer used.
std::set<std::uint32_t> gRemoved;

// Set on the game thread before hosting, read on the worker thread.
std::atomic<dp_connect_check> gConnectCheck{nullptr};

// Clients that joined and have not yet taken the seat (game thread).
struct Joiner
{
    dp_player entry;
    std::uint32_t since = 0;  // when it joined, was refused, or proved itself
    bool refused = false;     // told why it may not play; let go at its next message
    bool proven = false;      // passed; waits for the seat with its first message queued
};
std::vector<Joiner> gJoiners;
dp_proof_check gProofCheck = nullptr;
std::uint32_t gSeats = 0;  // the session's players, the host's own included
// Every seat is held: a newcomer is refused at once, unless the game has
// opened the seat to others. Written by the game thread, read by the worker.
std::atomic<bool> gSeatsFull{false};
std::atomic<bool> gSeatOpen{false};

// The waiting room as the session's worker sees it, oldest first, under
// gHandlerLock: the worker makes room for a newcomer at once, so that no
// number of joiners that never prove themselves can keep a player out, even
// while the game thread is busy. The game thread takes out those it seats or
// lets go.
struct RoomPlace
{
    std::uint32_t id = 0;
    std::string ip;
    bool spoke = false;   // its first message has come
    bool marked = false;  // and carries the proof's mark: it is proving itself
    bool proven = false;
};
std::vector<RoomPlace> gRoom;
std::atomic<bool> gRoomOpen{false};    // joiners wait in the room (a proof check is set)
std::size_t gEvicted = 0;              // under gHandlerLock
std::vector<std::uint8_t> gProofMark;  // under gHandlerLock
// Sent to a joiner that proved itself and waited for the held seat in vain.
std::vector<std::uint8_t> gFullReply;

// How long a place is kept when the room is full: a joiner that proved itself
// longest, one proving itself (its first message carries the mark) longer
// than one that is silent or sent anything else. A flood of joiners that
// never prove themselves, from any address, so never pushes out a client
// that sent its proof as it joined.
int keep_rank(const RoomPlace& p)
{
    return p.proven ? 2 : p.marked ? 1 : 0;
}

// Worker thread, under gHandlerLock. Of the places kept least long
// (keep_rank), the address holding the most gives up its oldest: a machine
// that fills the room makes room from its own joiners, never from another's.
void make_room()
{
    if (gRoom.size() <= dp_joiners_max) return;
    const std::size_t newcomer = gRoom.size() - 1;
    std::size_t victim = newcomer;
    std::size_t victimLoad = 0;
    for (const int rank : {0, 1, 2})
    {
        for (std::size_t i = 0; i < newcomer; ++i)
        {
            if (keep_rank(gRoom[i]) != rank) continue;
            const auto load = static_cast<std::size_t>(std::count_if(
                gRoom.begin(), gRoom.end(), [&](const RoomPlace& p) { return p.ip == gRoom[i].ip; }));
            if (load > victimLoad)
            {
                victim = i;
                victimLoad = load;
            }
        }
        if (victim != newcomer) break;
    }
    if (victim == newcomer) return;
    // Its connection just ends; its DestroyPlayer tells the game thread.
    if (gServer) gServer->DisconnectClient(gRoom[victim].id);
    gRoom.erase(gRoom.begin() + static_cast<std::ptrdiff_t>(victim));
    ++gEvicted;
}

void leave_room(std::uint32_t id)
{
    std::erase_if(gRoom, [id](const RoomPlace& p) { return p.id == id; });
}

// Worker thread, under gHandlerLock: a joiner's first message is looked at
// for the proof's mark as it comes, however far behind the game thread is.
void note_first_message(const net::Message& m)
{
    for (RoomPlace& p : gRoom)
    {
        if (p.id != m.player) continue;
        if (p.spoke) return;
        p.spoke = true;
        p.marked =
            !gProofMark.empty() && m.data &&
            std::search(m.data, m.data + m.size, gProofMark.begin(), gProofMark.end()) != m.data + m.size;
        return;
    }
}

net::Result server_handler(const net::Message& m)
{
    std::lock_guard handler(gHandlerLock);
    switch (m.kind)
    {
        case net::MessageKind::CreatePlayer:
            // A client's carries its address; the host's own player has none.
            if (gRoomOpen.load() && m.sender)
            {
                std::string ip;
                m.sender->GetString("hostname", ip);
                gRoom.push_back({m.player, ip, false});
                make_room();
            }
            gInbox.AddSystem(m);
            break;
        case net::MessageKind::DestroyPlayer:
            leave_room(m.player);
            gInbox.AddSystem(m);
            break;
        case net::MessageKind::SendComplete:
            gInbox.AddSystem(m);
            break;
        case net::MessageKind::Receive:
            if (gRoomOpen.load()) note_first_message(m);
            return gInbox.QueueReceived(m);
        case net::MessageKind::IndicateConnect:
            if (gSeatsFull.load() && !gSeatOpen.load()) return net::kSessionFull;
            // The session refuses a third player itself; we refuse another build.
            if (const dp_connect_check check = gConnectCheck.load(); check && !check(m.data, m.size))
            {
                dp_log("refused a client of another build");
                return net::kHostRejected;
            }
            break;
        default:
            break;
    }
    return net::kOk;
}

bool server_init()
{
    gServer = std::make_unique<net::Server>();
    if (gServer->Initialize(server_handler) != net::kOk)
    {
        gServer.reset();
        return false;
    }
    gInitialized = true;
    return true;
}

// Hosting failures are recorded for server_last_host_failure: the caller's box
// names the cause (a port in use) so a player can act on it.
bool server_set_info(const char* name)
{
    dp_copy_text(gPlayers[0].name, sizeof gPlayers[0].name, name ? name : "");
    const net::Result r = gServer->SetServerInfo(limit_wide_length(gPlayers[0].name, 63));
    if (r != net::kOk)
    {
        gHostFailure = r;
        return false;
    }
    return true;
}

bool server_set_session_name(const char* name)
{
    const std::string text = name ? name : "";
    std::u16string wide;
    if (narrow_to_wide(text, wide) >= 256)
    {
        gHostFailure = net::kInvalidParam;
        return false;
    }
    gSessionName = text;
    net::ApplicationDesc desc;
    net::Result r = gServer->GetApplicationDesc(desc);
    if (r != net::kOk)
    {
        gHostFailure = r;
        return false;
    }
    desc.sessionName = gSessionName;
    r = gServer->SetApplicationDesc(desc);
    if (r != net::kOk)
    {
        gHostFailure = r;
        return false;
    }
    return true;
}

int find_player(std::uint32_t id)
{
    for (int i = 0; i < gCount; ++i)
        if (gPlayers[i].player_id == id) return i;
    return -1;
}

void publish_seats()
{
    gSeatsFull = gProofCheck && gSeats != 0 && static_cast<std::uint32_t>(gCount) >= gSeats;
}

void remove_entry(int index)
{
    gRemoved.insert(gPlayers[index].player_id);
    for (int i = index; i + 1 < gCount; ++i) gPlayers[i] = gPlayers[i + 1];
    --gCount;
    gPlayers[gCount] = dp_player{};
    publish_seats();
}

bool server_remove_player(std::uint32_t id)
{
    const int index = find_player(id);
    if (index < 0) return false;
    remove_entry(index);
    return true;
}

int find_joiner(std::uint32_t id)
{
    for (std::size_t i = 0; i < gJoiners.size(); ++i)
        if (gJoiners[i].entry.player_id == id) return static_cast<int>(i);
    return -1;
}

// Its connection ends; nothing it sent is handed on. One that was told why it
// may not play gets what was sent to it first, and so does one that waited
// for the held seat in vain: it is told the game is full.
void let_joiner_go(std::size_t index, bool full)
{
    const std::uint32_t id = gJoiners[index].entry.player_id;
    const bool told = gJoiners[index].refused || (full && !gFullReply.empty());
    gJoiners.erase(gJoiners.begin() + static_cast<std::ptrdiff_t>(index));
    {
        std::lock_guard handler(gHandlerLock);
        leave_room(id);
    }
    gRemoved.insert(id);
    if (gInbox.DropFrom(id)) gServer->ResumeReceive();
    if (full && !gFullReply.empty()) gServer->SendTo(id, gFullReply.data(), gFullReply.size(), nullptr);
    const net::Result r = told ? gServer->DestroyClient(id) : gServer->DisconnectClient(id);
    if (r != net::kOk && r != net::kInvalidPlayer) DP_ERROR_BOX(r);
}

struct PlaceState
{
    bool kept = false;    // the worker has not made room with it
    bool marked = false;  // its first message carries the proof's mark
};

// Where the joiner stands in the room; when `proven`, marks it as having
// proved itself.
PlaceState keep_place(std::uint32_t id, bool proven)
{
    std::lock_guard handler(gHandlerLock);
    for (RoomPlace& p : gRoom)
        if (p.id == id)
        {
            p.proven = p.proven || proven;
            return {true, p.marked};
        }
    return {};
}

void seat_joiner(std::size_t index)
{
    dp_player& seat = gPlayers[gCount];
    seat = gJoiners[index].entry;
    gJoiners.erase(gJoiners.begin() + static_cast<std::ptrdiff_t>(index));
    {
        std::lock_guard handler(gHandlerLock);
        leave_room(seat.player_id);
    }
    ++gCount;
    publish_seats();
    dp_log("%s joined", seat.name);
    if (gCallback) gCallback(0, &seat);
}

// One sweep of check_joiners; true when it made a callback (the pass ends).
// With `markedOnly` only first messages that carry the proof's mark are
// checked.
bool sweep_joiners(bool markedOnly, std::uint32_t now, bool seatHeld, std::size_t& checks)
{
    for (std::size_t i = 0; i < gJoiners.size();)
    {
        Joiner& j = gJoiners[i];
        const std::uint32_t id = j.entry.player_id;
        const std::size_t count = gInbox.PeekFrom(id, nullptr);
        // Unsigned difference: safe across the clock's wrap.
        const std::uint32_t waited = now - j.since;
        const PlaceState place = keep_place(id, false);
        bool letGo = false;
        if (!place.kept)
            letGo = true;  // made room for a newcomer; its end is on its way
        else if (j.refused)
            letGo = count > 0 || waited >= dp_join_wait_ms;  // it has until then to read why
        else if (j.proven)
            letGo = count > 1 || (seatHeld && waited >= dp_join_hold_ms);
        else
            letGo = count > 1 || (count == 0 && waited >= dp_join_wait_ms);
        if (letGo)
        {
            const bool full = place.kept && j.proven && count <= 1;
            if (full) dp_log("%s: the game is full", j.entry.name);
            let_joiner_go(i, full);
            continue;
        }
        if (j.proven && !seatHeld)
        {
            seat_joiner(i);
            return true;
        }
        if (j.proven || j.refused || count == 0 || checks == dp_proofs_per_update ||
            (markedOnly && !place.marked))
        {
            ++i;
            continue;
        }
        ++checks;
        std::vector<std::uint8_t> first;
        gInbox.PeekFrom(id, &first);
        std::vector<std::uint8_t> reply;
        const int verdict = gProofCheck(first.data(), first.size(), reply);
        if (verdict == dp_proof_passed)
        {
            j.proven = true;
            j.since = now;
            keep_place(id, true);
            if (seatHeld)
            {
                ++i;
                continue;
            }
            seat_joiner(i);
            return true;
        }
        if (verdict != dp_proof_refused)
        {
            let_joiner_go(i, false);
            continue;
        }
        if (gInbox.DropFrom(id)) gServer->ResumeReceive();
        if (!reply.empty()) gServer->SendTo(id, reply.data(), reply.size(), nullptr);
        j.refused = true;
        j.since = now;
        dp_log("refused %s", j.entry.name);
        dp_player refused = j.entry;
        if (gCallback) gCallback(5, &refused);
        return true;
    }
    return false;
}

// Seats the oldest joiner that has proved itself, answers the ones the check
// refuses, and lets go of those that send too much or nothing in time, and of
// proven ones that waited for the seat in vain. A pass checks at most
// dp_proofs_per_update first messages, so that joiners coming and going
// cannot hold the game thread, and those carrying the proof's mark first:
// however many others wait to be checked, a player proving itself is not
// kept waiting behind them. At most one callback a pass: it may end the
// session.
void check_joiners()
{
    const std::uint32_t now = sys::Milliseconds();
    const bool seatHeld = gSeats != 0 && static_cast<std::uint32_t>(gCount) >= gSeats;
    std::size_t checks = 0;
    if (sweep_joiners(true, now, seatHeld, checks)) return;
    sweep_joiners(false, now, seatHeld, checks);
}

void server_create_player(std::uint32_t id)
{
    // The table is full: the session's own limit should never let this happen.
    if (gCount >= static_cast<int>(dp_player_table_size)) return;
    dp_player& entry = gPlayers[gCount];
    entry.player_id = id;
    if (gCount == 0)
    {
        gCount = 1;
        if (gCallback) gCallback(1, nullptr);
        return;
    }
    // A client that joined and left before this tick is gone already: that is
    // a departure, not an error. Its DestroyPlayer follows; nothing is added.
    auto gone = [&entry, id](net::Result result)
    {
        if (result == net::kInvalidPlayer)
        {
            dp_log("server_create_player : player already left");
            gRemoved.insert(id);
        }
        else
        {
            DP_ERROR_BOX(result);
        }
        entry = dp_player{};
    };
    std::string name;
    net::Result r = gServer->GetClientInfo(id, name);
    if (r != net::kOk) return gone(r);
    dp_copy_text(entry.name, sizeof entry.name, name);
    entry.address[0] = '\0';
    if (current_provider_kind() == dp_kind_tcpip)
    {
        net::Address address;
        r = gServer->GetClientAddress(id, address);
        if (r != net::kOk) return gone(r);
        const std::string url = address.Url();
        const auto at = url.find("hostname=");
        if (at != std::string::npos)
        {
            const auto from = at + 9;
            const auto end = url.find(';', from);
            dp_copy_text(entry.address, sizeof entry.address,
                         url.substr(from, end == std::string::npos ? std::string::npos : end - from));
        }
    }
    if (gProofCheck)
    {
        // It waits, unseen, until it has proved itself.
        gJoiners.push_back({entry, sys::Milliseconds(), false});
        entry = dp_player{};
        return;
    }
    dp_log("%s joined", entry.name);
    ++gCount;
    if (gCallback) gCallback(0, &entry);
}

// A connection's end comes after all it sent: what is still queued of it is
// dropped and its id forgotten, so that clients joining and leaving without
// end leave nothing behind. True when it had been removed already.
bool forget_player(std::uint32_t id)
{
    if (gInbox.DropFrom(id)) gServer->ResumeReceive();
    return gRemoved.erase(id) != 0;
}

void server_destroy_player(std::uint32_t id)
{
    if (const int joiner = find_joiner(id); joiner >= 0)
    {
        // Gone before it proved itself: the game never saw it.
        gJoiners.erase(gJoiners.begin() + joiner);
        forget_player(id);
        return;
    }
    const int index = find_player(id);
    if (index < 0)
    {
        // One let go or already gone when it was to be added needs no line.
        if (!forget_player(id)) dp_log("server_destroy_player : player not found");
        return;
    }
    dp_log("%s left", gPlayers[index].name);
    // Out of the table before the callback: it may end the whole session.
    dp_player leaving = gPlayers[index];
    remove_entry(index);
    forget_player(id);
    if (gCallback) gCallback(2, &leaving);
}

void send_complete(void* context, net::Result result)
{
    auto it = gPending.begin();
    while (it != gPending.end() && &*it != context) ++it;
    if (it == gPending.end()) return;
    if (result != net::kOk)
    {
        dp_log("send_complete : failed");
        const std::uint32_t target = it->target;
        server_remove_player(target);
        // Its connection is of no further use; ending it also stops its messages.
        gServer->DestroyClient(target);
        return;
    }
    if (gCallback) gCallback(4, &*it);
    gPending.erase(it);
}

void clear_queues()
{
    gInbox.Clear();
}

}  // namespace

bool server_host(const char* player_name, dp_settings& settings, std::uint32_t max_players,
                 const char* session_name, const char* password, dp_session_callback callback)
{
    gCallback = callback;
    gHostFailure = net::kFailed;
    if (!gInitialized && !server_init()) return false;
    std::unique_ptr<net::Address> device;
    if (!provider_available(settings.provider) || !build_addresses(device, nullptr, settings))
    {
        server_shutdown();
        gHostFailure = net::kProviderNotFound;
        return false;
    }
    if (!server_set_info(player_name))
    {
        server_shutdown();
        return false;
    }
    net::ApplicationDesc desc;
    desc.flags = net::kSessionClientServer;
    if (password)
    {
        desc.flags |= net::kSessionRequirePassword;
        desc.password = password;
    }
    desc.application = dp_application_guid;
    gSeats = max_players;
    gJoiners.clear();
    publish_seats();
    {
        std::lock_guard handler(gHandlerLock);
        gRoom.clear();
        gEvicted = 0;
    }
    gRoomOpen = gProofCheck != nullptr;
    gSeatOpen = false;
    // Joiners proving themselves need room beside the seats, and those the
    // room has just let go may not have ended yet.
    desc.maxPlayers = gProofCheck && max_players != 0
                          ? max_players + 2 * static_cast<std::uint32_t>(dp_joiners_max)
                          : max_players;
    const net::Result r = gServer->Host(desc, *device);
    device.reset();
    if (r != net::kOk)
    {
        server_shutdown();
        gHostFailure = r;
        return false;
    }
    if (!server_set_session_name(session_name))
    {
        server_shutdown();
        return false;
    }
    gHosting = true;
    gHostFailure = net::kOk;
    return true;
}

net::Result server_last_host_failure()
{
    return gHostFailure;
}

bool server_send_all(const void* bytes, std::size_t size)
{
    if (!gServer || (size != 0 && !bytes)) return false;
    std::uint8_t padded[8] = {};
    if (size < sizeof padded)
    {
        if (size != 0) std::memcpy(padded, bytes, size);
        bytes = padded;
        size = sizeof padded;
    }
    if (gCount < 2) return true;
    for (int i = 1; i < gCount; ++i)
    {
        if (gRemoved.count(gPlayers[i].player_id) != 0) continue;  // dropped, its departure not yet reported
        gPending.push_front({gSendCounter++, gPlayers[i].player_id,
                             static_cast<std::int8_t>(*static_cast<const std::uint8_t*>(bytes))});
        const net::Result r = gServer->SendTo(gPlayers[i].player_id, bytes, size, &gPending.front());
        if (r == net::kPending || r >= 0) continue;
        // Not handed over: no completion will ever come for it.
        gPending.pop_front();
        if (r == net::kNoConnection)
        {
            // That client's connection has just gone (its departure is on its
            // way, callback 2): one client leaving is not the session's loss,
            // and the others still get the message.
            gRemoved.insert(gPlayers[i].player_id);
            continue;
        }
        return DP_ERROR_BOX(r);
    }
    return true;
}

bool server_receive(std::size_t position, std::uint32_t& sender, std::vector<std::uint8_t>& bytes,
                    std::uint32_t& size, std::int8_t& first_byte)
{
    bool resume = false;
    // Messages of players already removed are discarded on the way; those of
    // joiners wait for their verdict.
    const bool found = gInbox.TakeReceived(
        position, [](std::uint32_t player) { return gRemoved.count(player) != 0; }, sender, bytes, resume,
        [](std::uint32_t player) { return find_joiner(player) >= 0; });
    if (found)
    {
        size = static_cast<std::uint32_t>(bytes.size());
        first_byte = bytes.empty() ? 0 : static_cast<std::int8_t>(bytes[0]);
    }
    if (resume && gServer) gServer->ResumeReceive();
    return found;
}

void server_drop_clients()
{
    if (!gServer) return;
    for (int i = 1; i < gCount; ++i)
    {
        dp_log("dropping %s", gPlayers[i].name);
        // Nothing more goes to it or comes from it; it stays in the table until
        // its departure is reported, so that the report finds it.
        gRemoved.insert(gPlayers[i].player_id);
        const net::Result r = gServer->DestroyClient(gPlayers[i].player_id);
        // One that has just gone needs no ending.
        if (r != net::kOk && r != net::kInvalidPlayer) DP_ERROR_BOX(r);
    }
}

bool server_is_initialized()
{
    return gInitialized;
}

bool server_is_hosting()
{
    return gHosting;
}

void server_update()
{
    for (const auto& m : gInbox.TakeSystem())
    {
        if (!gServer) break;
        switch (m.kind)
        {
            case net::MessageKind::CreatePlayer:
                server_create_player(m.player);
                break;
            case net::MessageKind::DestroyPlayer:
                server_destroy_player(m.player);
                break;
            case net::MessageKind::SendComplete:
                send_complete(m.context, m.result);
                break;
            default:
                break;
        }
    }
    if (gServer && gProofCheck) check_joiners();
}

void server_shutdown()
{
    if (!gInitialized) return;
    if (gServer)
    {
        for (int i = 1; i < gCount; ++i)
        {
            const net::Result r = gServer->DestroyClient(gPlayers[i].player_id);
            // One that has just gone needs no ending.
            if (r != net::kOk && r != net::kInvalidPlayer) DP_ERROR_BOX(r);
        }
        gServer->Close();
        gServer.reset();
    }
    for (auto& p : gPlayers) p = dp_player{};
    gCount = 0;
    gJoiners.clear();
    gSeats = 0;
    publish_seats();
    gRoomOpen = false;
    gSeatOpen = false;
    gCallback = nullptr;
    for (const auto& p : gPending) dp_log("server_shutdown : send id : %d", static_cast<int>(p.send_id));
    gPending.clear();
    clear_queues();
    gRemoved.clear();
    {
        std::lock_guard handler(gHandlerLock);
        gRoom.clear();
        gEvicted = 0;
        gProofMark.clear();
    }
    gFullReply.clear();
    gInitialized = false;
    gHosting = false;
}

const dp_player* server_players()
{
    return gPlayers;
}

int server_player_count()
{
    return gCount;
}

const std::list<dp_pending_send>& server_pending_sends()
{
    return gPending;
}

std::size_t server_received_count()
{
    return gInbox.ReceivedCount();
}

std::size_t server_system_count()
{
    return gInbox.SystemCount();
}

std::uint16_t server_listening_port()
{
    return gServer ? gServer->ListeningPort() : 0;
}

void server_set_connect_check(dp_connect_check check)
{
    gConnectCheck = check;
}

void server_set_proof_check(dp_proof_check check)
{
    gProofCheck = check;
}

void server_set_proof_mark(std::vector<std::uint8_t> mark)
{
    std::lock_guard handler(gHandlerLock);
    gProofMark = std::move(mark);
}

void server_set_full_reply(std::vector<std::uint8_t> reply)
{
    gFullReply = std::move(reply);
}

std::size_t server_joiner_count()
{
    return gJoiners.size();
}

void server_open_seat(bool open)
{
    gSeatOpen = open && gRoomOpen.load();
}

bool server_player_waiting()
{
    for (const Joiner& j : gJoiners)
        if (j.proven) return true;
    return false;
}

std::size_t server_room_evictions()
{
    std::lock_guard handler(gHandlerLock);
    return gEvicted;
}

std::size_t server_removed_count()
{
    return gRemoved.size();
}
