#pragma once
// The guaranteed client/server message session: one host, a few clients, every
// message delivered whole and in order over TCP, hosts found over UDP.
//
// Error convention: every call returns a Result; 0 (kOk) or kPending is
// success, anything else names the failure. Nothing throws.
//
// Threads: each Client and Server runs one worker thread of its own. The
// handler given to Initialize is called only on that thread, one call at a
// time, and never after Close returns. The other methods are called from one
// thread (the game thread), never from inside the handler.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net
{

using Result = std::int32_t;
using PlayerId = std::uint32_t;

constexpr Result MakeResult(std::uint32_t code)
{
    return static_cast<Result>(code);
}

constexpr Result kOk = 0;
constexpr Result kPending = MakeResult(0x8000000Au);  // an asynchronous send was accepted
constexpr Result kFailed = MakeResult(0x80004005u);
constexpr Result kBufferTooSmall = MakeResult(0x80158100u);
constexpr Result kInvalidParam = MakeResult(0x80158140u);
constexpr Result kInvalidApplication = MakeResult(0x80158180u);  // host of another application
constexpr Result kInvalidInstance = MakeResult(0x801581A0u);     // the session is no longer hosted
constexpr Result kInvalidPassword = MakeResult(0x801581C0u);
constexpr Result kInvalidPlayer = MakeResult(0x801581E0u);
constexpr Result kInvalidHostAddress = MakeResult(0x80158200u);
constexpr Result kAlreadyInitialized = MakeResult(0x80158220u);
constexpr Result kNotInitialized = MakeResult(0x80158240u);
constexpr Result kAlreadyConnected = MakeResult(0x80158260u);
constexpr Result kAddressInUse = MakeResult(0x80158280u);    // the listening port is taken
constexpr Result kHostRejected = MakeResult(0x80158410u);    // the host's handler refused
constexpr Result kConnectionLost = MakeResult(0x80158440u);  // a send that could not finish
constexpr Result kNoConnection = MakeResult(0x80158480u);    // no session to send on
constexpr Result kNoResponse = MakeResult(0x801584A0u);      // nobody answered the connect
constexpr Result kUserCancel = MakeResult(0x80158560u);
constexpr Result kSessionFull = MakeResult(0x80158610u);
constexpr Result kProviderNotFound = MakeResult(0x80158700u);
// Returned by a handler for a Receive it cannot take now: the session keeps
// the message, stops reading that peer, and offers the message again after
// ResumeReceive. Nothing is dropped.
constexpr Result kReceiveBusy = MakeResult(0x00158001u);

struct Guid
{
    std::array<std::uint8_t, 16> bytes{};

    bool IsZero() const;
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
    std::string ToString() const;
    static std::optional<Guid> Parse(std::string_view text);
    static Guid Random();
    friend bool operator==(const Guid&, const Guid&) = default;
};

// A provider (the only one offered is TCP/IP) and its devices.
extern const Guid kProviderTcpIp;
extern const Guid kProviderIpx;
extern const Guid kProviderSerial;
extern const Guid kProviderModem;

struct ServiceInfo
{
    Guid guid;
    std::string name;
};

struct ProviderCaps
{
    std::uint32_t defaultEnumRetryIntervalMs = 0;
};

// Lists the providers (provider == nullptr) or the devices of one provider.
// kProviderNotFound for a provider that is not offered.
Result EnumServiceProviders(const Guid* provider, std::vector<ServiceInfo>& out);
Result GetProviderCaps(const Guid& provider, ProviderCaps& caps);

// An address: provider, device and named components ("hostname" text, "port"
// number, ...). A copy is a duplicate.
class Address
{
public:
    void SetProvider(const Guid& provider) { provider_ = provider; }
    const std::optional<Guid>& Provider() const { return provider_; }
    void SetDevice(const Guid& device) { device_ = device; }
    const std::optional<Guid>& Device() const { return device_; }

    // Adding a key again replaces its value (and keeps its place).
    void AddComponent(std::string_view key, std::string_view text);
    void AddComponent(std::string_view key, std::uint32_t number);
    bool GetString(std::string_view key, std::string& out) const;
    bool GetNumber(std::string_view key, std::uint32_t& out) const;

    // "hb-net:/provider={..};device={..};hostname=127.0.0.1;port=1944;"
    // (components in the order added, each ended by ';').
    std::string Url() const;

private:
    struct Component
    {
        std::string key;
        bool isNumber = false;
        std::string text;
        std::uint32_t number = 0;
    };
    std::optional<Guid> provider_;
    std::optional<Guid> device_;
    std::vector<Component> components_;
};

constexpr std::uint32_t kSessionClientServer = 0x1;
constexpr std::uint32_t kSessionRequirePassword = 0x80;

struct ApplicationDesc
{
    std::uint32_t flags = 0;
    Guid instance;                 // chosen by the host when zero
    Guid application;              // hosts answer and accept only their own application
    std::uint32_t maxPlayers = 0;  // counts the host's own player; 0 means no limit
    std::uint32_t currentPlayers = 0;
    std::string sessionName;
    std::string password;
};

enum class MessageKind
{
    EnumHostsResponse,  // client: a host answered the search
    ConnectComplete,    // client: result of Connect
    SendComplete,       // both: one per accepted send: result and the send's context
    TerminateSession,   // client: the host closed the session
    Receive,            // both: one message from player
    CreatePlayer,       // server: the host's own player first, then each client
    DestroyPlayer,      // server: a client left or was destroyed
    IndicateConnect,    // server: a client asks to join; a non-zero answer refuses it
                        // (kSessionFull as such, any other as kHostRejected)
};

// Pointers in a message are valid during the handler call only.
struct Message
{
    MessageKind kind = MessageKind::Receive;
    Result result = kOk;
    PlayerId player = 0;                 // Receive: the sender; Create/DestroyPlayer: the player
    void* context = nullptr;             // SendComplete: the context given to the send
    const std::uint8_t* data = nullptr;  // Receive; IndicateConnect: the connect data
    std::size_t size = 0;
    const Address* sender = nullptr;               // EnumHostsResponse: the host's address;
                                                   // IndicateConnect, a client's CreatePlayer:
                                                   // the client's ("hostname", "port")
    const Address* device = nullptr;               // EnumHostsResponse: the device searched on
    const ApplicationDesc* application = nullptr;  // EnumHostsResponse
    std::uint32_t roundTripMs = 0;
    const std::string* playerName = nullptr;  // IndicateConnect
};

using Handler = std::function<Result(const Message&)>;

// Limits and waits; tests shorten them. The listen address is the host's
// bind address when the device address names no "hostname".
struct Tuning
{
    std::uint32_t enumRetryIntervalMs = 500;
    std::uint32_t connectTimeoutMs = 5000;
    // A connection that has not finished its handshake by then is closed.
    std::uint32_t handshakeTimeoutMs = 2000;
    // A closing host waits this long at most for its last messages to reach
    // the clients and for them to hang up.
    std::uint32_t closeLingerMs = 500;
    std::uint16_t defaultPort = 1944;  // when an address carries no "port"
    std::string listenAddress = "0.0.0.0";
    // A client's own address for its connection; empty lets the system choose.
    // Tests on one machine give each client a loopback address of its own.
    std::string clientAddress;
};
Tuning GetTuning();
void SetTuning(const Tuning& tuning);

// Largest message a session carries; a peer announcing more is disconnected.
constexpr std::size_t kMaxMessageBytes = std::size_t{4} << 20;

// Replaces the provider table (each with its devices); nullopt restores the
// machine's own. For tests of a machine without providers.
void SetProvidersForTest(std::optional<std::vector<std::pair<ServiceInfo, std::vector<ServiceInfo>>>> table);

// Faults put into every session of the process at chosen points, for tests of
// lost, late and failed messages. Only data messages (after the handshake)
// are counted and offered.
enum class FaultSite
{
    ServerSend,     // the host is about to write a message
    ClientSend,     // the client is about to write a message
    ServerReceive,  // the host has read a message, before its handler sees it
    ClientReceive,  // the client has read a message, before its handler sees it
    Accept,         // the host is about to accept a connection
};
enum class FaultAction
{
    Pass,
    Drop,   // send: not written, yet reported sent; receive: discarded
    Delay,  // held for delayMs; the messages behind it wait too
    Close,  // the connection closes instead (its sends complete with kConnectionLost)
    Fail,   // Accept only: fails as when the process is out of file descriptors
};
struct Fault
{
    FaultAction action = FaultAction::Pass;
    std::uint32_t delayMs = 0;
};
// `index` counts that connection's messages at that site from 0; for Accept
// it counts the host's accept attempts from 0. Called on worker threads,
// possibly at once from several: it must be thread-safe. An empty function
// removes the injector.
using FaultInjector = std::function<Fault(FaultSite site, std::uint64_t index)>;
void SetFaultInjectorForTest(FaultInjector injector);

class Client
{
public:
    Client();
    ~Client();  // closes
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    Result Initialize(Handler handler);
    Result SetClientInfo(std::string_view name);
    // Sends one query to the host address's "hostname" and "port" (count
    // times, retryMs apart) and waits timeoutMs, delivering EnumHostsResponse
    // for each answer. An address of one host (not a broadcast or multicast
    // one) can answer only once: the wait ends with its answer. Without a
    // "hostname" nothing is searched: it returns kOk at once (no broadcast).
    Result EnumHosts(const ApplicationDesc& desc, const Address* host, const Address& device,
                     std::uint32_t count, std::uint32_t retryMs, std::uint32_t timeoutMs);
    // Synchronous: ConnectComplete is delivered before it returns.
    Result Connect(const ApplicationDesc& desc, const Address& host, const Address& device,
                   const void* connectData, std::size_t connectSize);
    // Guaranteed and asynchronous: kPending, then one SendComplete with context.
    // kNoConnection when no session is open.
    Result Send(const void* bytes, std::size_t size, void* context);
    // Completes the sends not yet started with kUserCancel.
    Result CancelAll();
    // Offers a message held after kReceiveBusy again.
    void ResumeReceive();
    // Ends the session and the worker; Initialize may be called again.
    Result Close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class Server
{
public:
    Server();
    ~Server();  // closes
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    Result Initialize(Handler handler);
    Result SetServerInfo(std::string_view name);
    // Listens on the device address's "port" (0: any free port, see
    // ListeningPort) for TCP and UDP; CreatePlayer for the host's own player
    // follows on the worker. kAddressInUse when the port is taken.
    // Connections still in their handshake: at most 16, 8 from one address;
    // a new one evicts the oldest (of its address when that address is at its
    // limit), and each is closed after Tuning::handshakeTimeoutMs. A failed
    // accept is retried after a wait that grows to half a second.
    Result Host(const ApplicationDesc& desc, const Address& device);
    std::uint16_t ListeningPort() const;
    Result GetApplicationDesc(ApplicationDesc& out) const;
    // Changes the session name and password.
    Result SetApplicationDesc(const ApplicationDesc& desc);
    Result SendTo(PlayerId player, const void* bytes, std::size_t size, void* context);
    Result GetClientInfo(PlayerId player, std::string& name) const;
    // "hostname=a.b.c.d;port=n" in the address's Url.
    Result GetClientAddress(PlayerId player, Address& out) const;
    // Ends that client's connection once what was sent to it is written (or
    // after Tuning::closeLingerMs); DestroyPlayer follows.
    Result DestroyClient(PlayerId player);
    // Ends that client's connection at once: nothing still queued for it is
    // written; DestroyPlayer follows. The one call the handler may make (it
    // makes room for a newcomer without waiting for the game thread).
    Result DisconnectClient(PlayerId player);
    void ResumeReceive();
    Result Close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace net
