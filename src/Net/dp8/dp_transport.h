#pragma once
// The network transport's front: start-up and shut-down, the per-tick pump,
// the provider list, the connection settings and the addresses built from
// them, the "dp_log.txt" log, the error box and the text conversions.
//
// Plain functions over global state, all called on the game thread. Session
// events reach the turn engine only through its dp_session_callback, and only
// inside dp_update or during a send.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/net.h"

// Received messages each side keeps before it holds the session back.
constexpr std::size_t dp_receive_queue_size = 32;

// The game's application identity, hosted and searched for.
extern const net::Guid dp_application_guid;

// Connection settings; fixed fields keep their sizes, every copy is bounded.
struct dp_settings
{
    std::int32_t provider = 2;
    std::int32_t adapter = 1;
    char address[16] = {};  // host name or dotted IPv4 address (client side)
    std::int32_t port = 1944;
    char phone_number[64] = {};
    char modem_name[64] = {};
    char com_port_name[64] = {};
    std::int32_t baud_rate = 0;
    std::int32_t stop_bits = 0;
    std::int32_t parity = 0;
    std::int32_t flow_control = 0;
};

// Session events: 0 client joined (its dp_player), 1 host player created,
// 2 player left (its dp_player), 3 connection lost, 4 send completed (the
// server's dp_pending_send; none on the client), 5 a joining client refused
// by the server's proof check (its dp_player).
using dp_session_callback = void (*)(std::int32_t code, void* pointer);

constexpr std::int32_t dp_kind_ipx = 0;
constexpr std::int32_t dp_kind_tcpip = 1;
constexpr std::int32_t dp_kind_serial = 4;
constexpr std::int32_t dp_kind_modem = 5;
constexpr std::int32_t dp_kind_unknown = -2;  // a provider no lookup asks for

struct dp_device
{
    std::string name;
    net::Guid guid;
};

struct dp_provider
{
    std::int32_t kind = dp_kind_unknown;
    std::string name;
    net::Guid guid;
    std::vector<dp_device> devices;  // newest first, as enumerated in reverse
};

bool dp_startup(std::uint8_t* flag);
void dp_update();
// Harmless when nothing is running and when called twice.
void dp_shutdown();
bool dp_is_host();
bool dp_is_connected();

bool provider_available(std::int32_t settings_kind);
const dp_provider* find_provider(std::int32_t settings_kind);
std::int32_t current_provider_kind();
// The provider list, newest first (empty when not started).
const std::vector<dp_provider>& dp_providers();
// How many providers the last start-up was told of.
int dp_provider_count();

// Builds the device address and, when `host` is given, the host address.
// On failure both are left empty and the result is false.
bool build_addresses(std::unique_ptr<net::Address>& device, std::unique_ptr<net::Address>* host,
                     dp_settings& settings);

// Appends "DP: <text>\n" to "dp_log.txt" (the text cut at 4095 characters).
// A line that would take the file past dp_log_limit_bytes first moves it to
// "dp_log.old.txt" (replacing the one there): a host that is joined and left
// over and over keeps at most two files of the newest lines. Any thread; the
// line is written soon after by the log's own thread, so that no caller waits
// for the disk. Lines past dp_log_queue_bytes waiting to be written are
// dropped, and counted in a line of their own.
inline constexpr std::int64_t dp_log_limit_bytes = std::int64_t{1} << 20;
inline constexpr std::size_t dp_log_queue_bytes = std::size_t{4} << 20;
inline constexpr const char* dp_log_old_file = "dp_log.old.txt";
void dp_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Returns once every line logged before the call is in the file (or lost).
void dp_log_flush();
// The transport's "error" box; always false.
bool dp_error_box(net::Result result, const char* file, int line);
#define DP_ERROR_BOX(result) dp_error_box((result), __FILE__, __LINE__)

// Text conversions for names: narrow text is UTF-8 (a byte that is not part of
// valid UTF-8 stands for itself, as Latin-1); wide text is UTF-16. Each returns
// the length written.
std::size_t narrow_to_wide(std::string_view text, std::u16string& wide);
std::size_t wide_to_narrow(std::u16string_view wide, std::string& text);
// Keeps at most `max_wide` UTF-16 units of the text (never half a pair).
std::string limit_wide_length(std::string_view text, std::size_t max_wide);

// Bounded copy into a fixed field; false when the text did not fit.
bool dp_copy_text(char* field, std::size_t field_size, std::string_view text);
