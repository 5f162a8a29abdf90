#include "Net/dp8/dp_client.h"

#include <cstring>
#include <deque>
#include <mutex>

#include "Net/dp8/detail/inbox.h"
#include "Net/dp8/dp_hosts.h"
#include "platform/sys/clock.h"

namespace
{

std::unique_ptr<net::Client> gClient;
bool gInitialized = false;
std::unique_ptr<net::Address> gDevice;
std::unique_ptr<net::Address> gHost;
bool gConnected = false;
dp_session_callback gCallback = nullptr;
net::Result gLastRefusal = 0;
std::string gName;

std::mutex gHandlerLock;
dp_detail::Inbox gInbox{dp_receive_queue_size};

// The end of a connection waits while messages that came before it are still
// unread (a frame carrying our own cancel must run, not be lost with the
// session), but no longer than both this time and this many updates: a slow
// machine reads its next frame only after several passes.
constexpr std::uint32_t kEndHoldMs = 2000;
constexpr int kEndHoldUpdates = 60;
std::deque<net::Message> gSystemWaiting;
bool gEndHeld = false;
std::uint32_t gEndHeldSince = 0;
int gEndHeldUpdates = 0;

net::Result client_handler(const net::Message& m)
{
    std::lock_guard handler(gHandlerLock);
    switch (m.kind)
    {
        case net::MessageKind::EnumHostsResponse:
            hosts_add_response(m);
            break;
        case net::MessageKind::ConnectComplete:
        case net::MessageKind::SendComplete:
        case net::MessageKind::TerminateSession:
            gInbox.AddSystem(m);
            break;
        case net::MessageKind::Receive:
            return gInbox.QueueReceived(m);
        default:
            break;
    }
    return net::kOk;
}

void release_client()
{
    gDevice.reset();
    gHost.reset();
    if (gClient)
    {
        gClient->CancelAll();
        gClient->Close();
        gClient.reset();
    }
    gInitialized = false;
    gConnected = false;
}

bool client_init(dp_settings& settings)
{
    if (!gInitialized)
    {
        gClient = std::make_unique<net::Client>();
        if (gClient->Initialize(client_handler) != net::kOk)
        {
            release_client();
            return false;
        }
        gInitialized = true;
    }
    // A later join may name another host.
    if (!build_addresses(gDevice, &gHost, settings))
    {
        release_client();
        return false;
    }
    return true;
}

// `search` is set to the number of this search.
bool hosts_enumerate(std::uint32_t& search)
{
    net::ProviderCaps caps;
    if (!gDevice->Provider() || net::GetProviderCaps(*gDevice->Provider(), caps) != net::kOk)
        return DP_ERROR_BOX(net::kProviderNotFound);
    net::ApplicationDesc desc;
    desc.application = dp_application_guid;
    search = hosts_begin_search();
    const net::Result r =
        gClient->EnumHosts(desc, gHost.get(), *gDevice, 1, 0, 3 * caps.defaultEnumRetryIntervalMs);
    if (r != net::kOk) return DP_ERROR_BOX(r);
    return true;
}

struct ChosenHost
{
    net::Address host;
    net::Address device;
    net::ApplicationDesc desc;
};

bool client_connect(const char* player_name, const ChosenHost& entry, const char* password,
                    const void* connect_data, std::size_t connect_size)
{
    client_clear_queues();
    // client_set_info: the name is kept whole and sent as at most 31 characters.
    gName = limit_wide_length(player_name ? player_name : "", 255);
    if (gClient->SetClientInfo(limit_wide_length(gName, 31)) != net::kOk) return false;
    net::ApplicationDesc desc;
    desc.flags = net::kSessionClientServer;
    if (password)
    {
        desc.flags |= net::kSessionRequirePassword;
        desc.password = password;
    }
    desc.application = entry.desc.application;
    desc.instance = entry.desc.instance;
    gCallback = nullptr;
    const net::Result r = gClient->Connect(desc, entry.host, entry.device, connect_data, connect_size);
    if (r == net::kSessionFull || r == net::kHostRejected)
    {
        gLastRefusal = r;
        return false;
    }
    if (r != net::kOk) return DP_ERROR_BOX(r);
    gConnected = true;
    return true;
}

void client_reset()
{
    gClient->CancelAll();
    gClient->Close();
    gConnected = false;
    gClient->Initialize(client_handler);
    gCallback = nullptr;
}

}  // namespace

bool client_join(const char* player_name, const char* host_address, std::int32_t port, const char* password,
                 const void* connect_data, std::size_t connect_size)
{
    if (!provider_available(dp_kind_tcpip)) return false;
    dp_settings settings;
    settings.provider = 2;
    settings.adapter = 1;
    settings.port = port;
    if (!dp_copy_text(settings.address, sizeof settings.address, host_address ? host_address : ""))
    {
        dp_log("client_join : host address too long");
        return false;
    }
    if (!client_init(settings)) return false;
    std::uint32_t search = 0;
    if (!hosts_enumerate(search)) return false;
    // A typed address joins a host that answered there, now, or nothing: the
    // list still holds every host found before. Without an address nothing
    // was searched and the newest host found earlier is tried.
    const bool directed = settings.address[0] != '\0';
    // Copied out so that no lock is held across the synchronous Connect: a
    // late search answer would otherwise wait on it inside the handler lock.
    ChosenHost chosen;
    {
        std::lock_guard lock(hosts_lock());
        const dp_host* entry = nullptr;
        for (const auto& h : hosts_list())
            if (!directed || h.search == search)
            {
                entry = &h;
                break;
            }
        if (!entry || !entry->host_address || !entry->device_address) return false;
        chosen.host = *entry->host_address;
        chosen.device = *entry->device_address;
        chosen.desc = entry->desc;
    }
    return client_connect(player_name, chosen, password, connect_data, connect_size);
}

void client_set_session_callback(dp_session_callback callback)
{
    gCallback = callback;
}

net::Result client_last_refusal()
{
    return gLastRefusal;
}

bool client_is_connected()
{
    return gConnected;
}

bool client_is_initialized()
{
    return gInitialized;
}

bool client_send(const void* bytes, std::size_t size)
{
    if (!gClient || (size != 0 && !bytes)) return false;
    std::uint8_t padded[8] = {};
    if (size < sizeof padded)
    {
        if (size != 0) std::memcpy(padded, bytes, size);
        bytes = padded;
        size = sizeof padded;
    }
    const net::Result r = gClient->Send(bytes, size, nullptr);
    if (r == net::kNoConnection)
    {
        if (gCallback) gCallback(3, nullptr);
        return false;
    }
    if (r == net::kPending || r >= 0) return true;
    return DP_ERROR_BOX(r);
}

bool client_receive(std::size_t position, std::uint32_t& sender, std::vector<std::uint8_t>& bytes,
                    std::uint32_t& size, std::int8_t& first_byte)
{
    bool resume = false;
    if (!gInbox.TakeReceived(position, nullptr, sender, bytes, resume)) return false;
    size = static_cast<std::uint32_t>(bytes.size());
    first_byte = bytes.empty() ? 0 : static_cast<std::int8_t>(bytes[0]);
    if (resume && gClient) gClient->ResumeReceive();
    return true;
}

void client_update()
{
    for (const auto& m : gInbox.TakeSystem()) gSystemWaiting.push_back(m);
    while (!gSystemWaiting.empty())
    {
        const net::Message& front = gSystemWaiting.front();
        const bool ends = front.kind == net::MessageKind::TerminateSession ||
                          (front.kind == net::MessageKind::SendComplete && front.result != net::kOk);
        if (ends && gInbox.ReceivedCount() > 0)
        {
            const std::uint32_t now = sys::Milliseconds();
            if (!gEndHeld)
            {
                gEndHeld = true;
                gEndHeldSince = now;
                gEndHeldUpdates = 0;
            }
            ++gEndHeldUpdates;
            // Unsigned difference: safe across the wrap.
            if (now - gEndHeldSince < kEndHoldMs || gEndHeldUpdates <= kEndHoldUpdates) return;
        }
        gEndHeld = false;
        const net::Message m = front;
        gSystemWaiting.pop_front();
        // A callback may shut the client down, which empties the waiting list.
        switch (m.kind)
        {
            case net::MessageKind::ConnectComplete:
                gConnected = m.result == net::kOk;
                break;
            case net::MessageKind::SendComplete:
                if (m.result != net::kOk && gClient) client_reset();
                if (gCallback) gCallback(4, nullptr);
                break;
            case net::MessageKind::TerminateSession:
                // The host is gone: no longer connected, and the turn engine
                // hears of it now rather than through a send that never comes
                // (a machine that is not connected sends as the host side).
                if (gConnected)
                {
                    gConnected = false;
                    if (gCallback) gCallback(3, nullptr);
                }
                break;
            default:
                break;
        }
    }
}

void client_clear_queues()
{
    gSystemWaiting.clear();
    gEndHeld = false;
    const bool resume = gInbox.Clear();
    if (resume && gClient) gClient->ResumeReceive();
}

void client_shutdown()
{
    if (!gInitialized) return;
    release_client();
    client_clear_queues();
}

std::size_t client_received_count()
{
    return gInbox.ReceivedCount();
}
