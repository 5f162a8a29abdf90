/*
 * Builds the provider table, turns settings into transport addresses, passes the frame's update
 * and the shutdown on to the host and client sides, and keeps the log and the text conversions.
 * dp_startup fills gProviders, and build_addresses looks up its provider and device there, so it
 * fails until a startup has succeeded. gCurrent and gCurrentKind record the provider of the last
 * successful build_addresses and are cleared by a failed one and by FreeProviders. Log lines pass
 * from dp_log through a queue to a single writer thread, which appends them to a file of limited
 * size.
 */
#include "Net/dp8/dp_transport.h"

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "Net/dp8/dp_client.h"
#include "Net/dp8/dp_server.h"
#include "platform/sys/diag.h"
#include "platform/sys/file.h"
#include "platform/sys/path.h"

const net::Guid dp_application_guid = *net::Guid::Parse("{7C1D3B90-5A2E-4F6B-8E04-2D9B6A1C3F57}");

namespace
{

constexpr const char* kLogFile = "dp_log.txt";
// In the compiler's forms "Sep 25 2002" and "08:22:47".
constexpr const char* kBuildDate = __DATE__;
constexpr const char* kBuildTime = __TIME__;

// Both lists in here are filled by inserting at the front, so they run in the reverse of the
// transport's order. gCurrent points into this vector: whatever changes the vector must clear
// gCurrent too, as FreeProviders does.
std::vector<dp_provider> gProviders;
int gProviderCount = 0;
const dp_provider* gCurrent = nullptr;
std::int32_t gCurrentKind = -1;

std::int32_t KindOf(const net::Guid& guid)
{
    if (guid == net::kProviderIpx) return dp_kind_ipx;
    if (guid == net::kProviderTcpIp) return dp_kind_tcpip;
    if (guid == net::kProviderSerial) return dp_kind_serial;
    if (guid == net::kProviderModem) return dp_kind_modem;
    return dp_kind_unknown;
}

void FreeProviders()
{
    gProviders.clear();
    gProviderCount = 0;
    gCurrent = nullptr;
    gCurrentKind = -1;
}

// One provider that reports no devices, or whose devices cannot be listed, fails the whole
// enumeration. The entries added until then stay in gProviders, and dp_startup clears them on
// false.
bool enum_service_providers()
{
    // Enumeration needs a live client object, as hosting and joining do.
    net::Client client;
    if (client.Initialize([](const net::Message&) { return net::kOk; }) != net::kOk) return false;
    std::vector<net::ServiceInfo> providers;
    if (net::EnumServiceProviders(nullptr, providers) != net::kOk || providers.empty()) return false;
    gProviderCount = static_cast<int>(providers.size());
    for (const auto& info : providers)
    {
        dp_provider p;
        p.kind = KindOf(info.guid);
        p.name = info.name;
        p.guid = info.guid;
        dp_log("found %s", p.name.c_str());
        std::vector<net::ServiceInfo> devices;
        if (net::EnumServiceProviders(&info.guid, devices) != net::kOk || devices.empty()) return false;
        // Devices enumerated as A, B, C are stored as C, B, A, and settings.adapter counts from 1
        // in the stored order, so adapter 1 is C.
        for (const auto& d : devices) p.devices.insert(p.devices.begin(), dp_device{d.name, d.guid});
        gProviders.insert(gProviders.begin(), std::move(p));
    }
    return true;
}

// Maps the provider number in the settings, where 2 and 3 both mean TCP/IP. Null, as for 1 or a
// negative number, makes build_addresses fail.
const net::Guid* ProviderGuidFor(std::int32_t settings_kind)
{
    switch (settings_kind)
    {
        case 0:
            return &net::kProviderIpx;
        case 2:
        case 3:
            return &net::kProviderTcpIp;
        case 4:
            return &net::kProviderSerial;
        case 5:
            return &net::kProviderModem;
        default:
            return nullptr;
    }
}

}  // namespace

namespace
{

// The log's lines are written by a thread of their own: a line costs its
// caller a copy into the queue, whoever calls (the game thread, or the
// session's worker under its handler lock), however slow the disk.
class LogWriter
{
public:
    LogWriter() : thread_([this] { Run(); }) {}
    // The lines still queued are written; a file that blocks for good (a
    // pipe nobody reads) does not hold up the program's exit.
    ~LogWriter()
    {
        // The wait releases the mutex so that Run can finish its batch and set finished_. The lock
        // is let go before the join.
        std::unique_lock lock(mutex_);
        stop_ = true;
        wake_.notify_all();
        const bool done = idle_.wait_for(lock, std::chrono::seconds(2), [&] { return finished_; });
        lock.unlock();
        if (done)
            thread_.join();
        else
            thread_.detach();
    }
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    void Add(std::string line)
    {
        // The folder is read before the lock is taken, so a slow file system call does not hold up
        // other callers or the writer.
        std::filesystem::path folder = Folder();
        {
            std::lock_guard lock(mutex_);
            // A full queue drops the new line and keeps the older ones. Only the count survives,
            // and it is written at the head of the next batch.
            if (queuedBytes_ + line.size() > dp_log_queue_bytes)
            {
                ++dropped_;
                return;
            }
            // The size is added before the move below, which may leave the line empty.
            queuedBytes_ += line.size();
            queue_.push_back(Item{std::move(line), std::move(folder), false});
        }
        wake_.notify_all();
    }

    // Both files go; lines added later start a new log.
    void Reset()
    {
        std::filesystem::path folder = Folder();
        {
            std::lock_guard lock(mutex_);
            // The reset travels through the queue like a line, so lines logged before it cannot
            // turn up in the new log. It takes no part in the byte limit and is never dropped.
            queue_.push_back(Item{{}, std::move(folder), true});
        }
        wake_.notify_all();
    }

    // Waits for what is queued at the time of the call, not for lines added later. With 5 items
    // already taken and 3 still queued it waits until written_ reaches 8, which covers a batch the
    // writer is still working on.
    void Flush()
    {
        std::unique_lock lock(mutex_);
        const std::uint64_t wanted = added_ + queue_.size();
        idle_.wait(lock, [&] { return written_ >= wanted || stop_; });
    }

private:
    struct Item
    {
        std::string line;
        std::filesystem::path folder;  // the working folder when it was logged
        bool reset = false;
    };

    // The log is the working folder's, as when it was written at once.
    static std::filesystem::path Folder()
    {
        std::error_code ec;
        std::filesystem::path folder = std::filesystem::current_path(ec);
        return ec ? std::filesystem::path(".") : folder;
    }

    void Run()
    {
        std::unique_lock lock(mutex_);
        for (;;)
        {
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            // Stopping alone does not end the loop: what is still queued is written first.
            if (queue_.empty() && stop_)
            {
                finished_ = true;
                idle_.notify_all();
                return;
            }
            std::deque<Item> batch;
            // Taking the whole queue in one swap lets the lock go during the disk work, so Add
            // never waits for a write. The byte count restarts at 0 with the emptied queue, and
            // lines added meanwhile form the next batch.
            batch.swap(queue_);
            added_ += batch.size();
            queuedBytes_ = 0;
            const std::uint64_t dropped = dropped_;
            dropped_ = 0;
            lock.unlock();
            Write(batch, dropped);
            lock.lock();
            // Counted only after Write has closed the file, so the lines are in it when Flush
            // returns. Lines that could not be written count as well, or Flush would wait for them
            // without end.
            written_ += batch.size();
            idle_.notify_all();
        }
    }

    // Appends the batch, moving the file aside before a line would take it
    // past dp_log_limit_bytes. The file is opened once a batch and closed
    // after it, so it is whole on disk between batches.
    void Write(const std::deque<Item>& batch, std::uint64_t dropped)
    {
        std::FILE* f = nullptr;
        std::filesystem::path open;
        auto close = [&]
        {
            if (f) std::fclose(f);
            f = nullptr;
        };
        auto append = [&](const std::filesystem::path& folder, const std::string& text)
        {
            const std::filesystem::path file = folder / kLogFile;
            // Items of one batch may come from different working folders; the open file is kept
            // only while the path stays the same.
            if (f && open != file) close();
            if (!f)
            {
                std::error_code ec;
                const bool existed = std::filesystem::exists(file, ec);
                const auto size = existed ? std::filesystem::file_size(file, ec) : 0;
                // A size that cannot be read counts as 0, so the limit then applies only to what
                // is appended from here on.
                size_ = ec ? 0 : static_cast<std::int64_t>(size);
                f = std::fopen(file.c_str(), "a");
                open = file;
                if (f && !existed) sys::NoteChangedFile(file);
            }
            if (!f) return;  // the line is lost, nothing else
            // The 5 extra bytes are the "DP: " prefix and the line end: "startup failed" has 14
            // characters and takes 19 bytes.
            const auto length = static_cast<std::int64_t>(text.size()) + 5;
            // An empty file takes its line whatever the length; moving it aside would gain no
            // room.
            if (size_ > 0 && size_ + length > dp_log_limit_bytes)
            {
                close();
                const std::filesystem::path old = folder / dp_log_old_file;
                std::error_code ec;
                std::filesystem::rename(file, old, ec);
                if (ec) std::filesystem::remove(file, ec);  // bounded even where it cannot be kept
                sys::NoteChangedFile(old);
                f = std::fopen(file.c_str(), "a");
                open = file;
                sys::NoteChangedFile(file);
                size_ = 0;
                if (!f) return;
            }
            std::fprintf(f, "DP: %s\n", text.c_str());
            size_ += length;
        };
        if (dropped > 0 && !batch.empty())
            append(batch.front().folder,
                   std::to_string(dropped) + " lines dropped: the log could not keep up");
        for (const Item& item : batch)
        {
            if (item.reset)
            {
                // The file is closed before it is removed, so the next line opens a new one and
                // reads its size afresh.
                close();
                std::error_code ec;
                std::filesystem::remove(item.folder / kLogFile, ec);
                std::filesystem::remove(item.folder / dp_log_old_file, ec);
                sys::NoteChangedFile(item.folder / kLogFile);
                continue;
            }
            append(item.folder, item.line);
        }
        close();
    }

    // Guards the queue, the counters and the two flags. size_ is left out because only the writer
    // thread uses it.
    std::mutex mutex_;
    // wake_ tells the writer of new items or a stop; idle_ tells Flush and the destructor that a
    // batch is written or the thread has finished.
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Item> queue_;
    std::size_t queuedBytes_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t added_ = 0;    // items taken from the queue
    std::uint64_t written_ = 0;  // items written
    bool stop_ = false;
    bool finished_ = false;
    std::int64_t size_ = 0;  // writer thread only
    std::thread thread_;     // last: starts once the rest is made
};

LogWriter& Log()
{
    // Made at the first log call, which also starts the thread, and destroyed at program exit,
    // when the destructor writes out the rest.
    static LogWriter writer;
    return writer;
}

}  // namespace

bool dp_startup(std::uint8_t* flag)
{
    // Queued ahead of the startup line, so that line is the first in the new log.
    Log().Reset();
    dp_log("startup %s %s", kBuildDate, kBuildTime);
    FreeProviders();
    if (!enum_service_providers() || gProviders.empty())
    {
        FreeProviders();
        dp_log("startup failed");
        return false;
    }
    // The flag is touched only on success; a caller that passes one must not read it after a
    // failure.
    if (flag) *flag = 0;
    return true;
}

void dp_update()
{
    if (server_is_initialized()) server_update();
    if (client_is_initialized()) client_update();
}

void dp_shutdown()
{
    if (server_is_initialized()) server_shutdown();
    if (client_is_initialized()) client_shutdown();
    FreeProviders();
    dp_log("shutdown %s %s", kBuildDate, kBuildTime);
}

bool dp_is_host()
{
    // True as soon as the server object is initialized, even before a session is being hosted;
    // dp_is_connected tells the two apart.
    return server_is_initialized();
}

bool dp_is_connected()
{
    // While a server is initialized its hosting state alone decides, and the client is not asked.
    if (server_is_initialized()) return server_is_hosting();
    return client_is_connected();
}

bool provider_available(std::int32_t settings_kind)
{
    if (settings_kind == 2 || settings_kind == 3 || settings_kind == 6) settings_kind = dp_kind_tcpip;
    for (const auto& p : gProviders)
        if (p.kind == settings_kind) return true;
    return false;
}

// The result points into gProviders and is valid until FreeProviders runs. Numbers other than 2
// and 3 are compared with the stored kinds as they are, so the IPX, serial and modem kinds must
// keep the numbers ProviderGuidFor uses (0, 4 and 5).
const dp_provider* find_provider(std::int32_t settings_kind)
{
    if (settings_kind == 2 || settings_kind == 3) settings_kind = dp_kind_tcpip;
    for (const auto& p : gProviders)
        if (p.kind == settings_kind) return &p;
    return nullptr;
}

std::int32_t current_provider_kind()
{
    return gCurrent ? gCurrentKind : -1;
}

const std::vector<dp_provider>& dp_providers()
{
    return gProviders;
}

int dp_provider_count()
{
    return gProviderCount;
}

// A null `host` means this side listens, and the port then goes into the device address. With
// `host` given, the port and the name or phone number go into the host address, and the device
// address holds only provider and device. Both outputs are null after a failure.
bool build_addresses(std::unique_ptr<net::Address>& device, std::unique_ptr<net::Address>* host,
                     dp_settings& settings)
{
    // Adapter 0 means the first one, and the caller's settings are changed to say so.
    if (settings.adapter == 0) settings.adapter = 1;
    gCurrent = nullptr;
    gCurrentKind = -1;
    device.reset();
    if (host) host->reset();
    auto fail = [&]
    {
        device.reset();
        if (host) host->reset();
        return false;
    };

    const net::Guid* sp = ProviderGuidFor(settings.provider);
    const dp_provider* node = find_provider(settings.provider);
    if (!sp || !node || settings.adapter < 0 ||
        static_cast<std::size_t>(settings.adapter) > node->devices.size() || settings.port < 0 ||
        settings.port > 0xFFFF)
        return fail();
    auto dev = std::make_unique<net::Address>();
    std::unique_ptr<net::Address> hst = host ? std::make_unique<net::Address>() : nullptr;
    dev->SetProvider(*sp);
    if (hst) hst->SetProvider(*sp);

    const dp_device* chosen = &node->devices[static_cast<std::size_t>(settings.adapter - 1)];
    // Provider 2 prefers the first device whose name starts with "WAN" over the chosen adapter,
    // and keeps the chosen one when there is none. The adapter number must be in range either way.
    if (settings.provider == 2)
        for (const auto& d : node->devices)
            if (d.name.rfind("WAN", 0) == 0)
            {
                chosen = &d;
                break;
            }
    dev->SetDevice(chosen->guid);

    net::Address& target = hst ? *hst : *dev;
    const auto port = static_cast<std::uint32_t>(settings.port);
    // strnlen stops at the end of the array, so a field filled to its last byte without a
    // terminator is still read within bounds.
    const std::string address(settings.address, strnlen(settings.address, sizeof settings.address));
    const std::string phone(settings.phone_number,
                            strnlen(settings.phone_number, sizeof settings.phone_number));
    switch (node->kind)
    {
        case dp_kind_ipx:
            // Port 0 is left out here and for TCP/IP, while serial and modem pass it on as a
            // value.
            if (port != 0) target.AddComponent("port", port);
            break;
        case dp_kind_tcpip:
            // A host name only ever names the host to reach; the listening side has none.
            if (hst && !address.empty()) target.AddComponent("hostname", address);
            if (port != 0) target.AddComponent("port", port);
            break;
        case dp_kind_serial:
            target.AddComponent("baud", static_cast<std::uint32_t>(settings.baud_rate));
            target.AddComponent("flowcontrol", "NONE");
            target.AddComponent("parity", "NONE");
            target.AddComponent("stopbits", "1");
            target.AddComponent("port", port);
            break;
        case dp_kind_modem:
            if (hst && !phone.empty()) target.AddComponent("phonenumber", phone);
            target.AddComponent("baud", std::uint32_t{56000});
            target.AddComponent("flowcontrol", "NONE");
            target.AddComponent("parity", "NONE");
            target.AddComponent("stopbits", "1");
            target.AddComponent("port", port);
            break;
        default:
            return fail();
    }
    // Results and the current provider are set only now, so no failure path leaves them half made.
    device = std::move(dev);
    if (host) *host = std::move(hst);
    gCurrent = node;
    gCurrentKind = node->kind;
    return true;
}

// The text is formatted on the caller's thread, so the arguments need not outlive the call.
// Anything past 4095 characters is cut off.
void dp_log(const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Log().Add(text);
}

void dp_log_flush()
{
    Log().Flush();
}

bool dp_error_box(net::Result, const char* file, int line)
{
    const char* slash = std::strrchr(file, '/');
    char text[512];
    std::snprintf(text, sizeof text, "%d : %s", line, slash ? slash + 1 : file);
    sys::MessageBox("error", text, sys::BoxIcon::Error);
    return false;
}

// Decodes UTF-8 strictly and takes each byte that does not fit as a character of its own value, so
// no input is refused. C3 A9 gives the single unit 00E9, and a lone E9 gives 00E9 too.
std::size_t narrow_to_wide(std::string_view text, std::u16string& wide)
{
    wide.clear();
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;)
    {
        const unsigned char c = s[i];
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        // The length is checked before the loop below reads the following bytes, so a sequence cut
        // off at the end of the text is not read past.
        bool ok = len != 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k)
        {
            ok = (s[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Smallest value allowed for each sequence length, which refuses overlong forms: C0 80
        // decodes to 0, below 0x80, and so becomes the two units 00C0 and 0080.
        static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok)
        {
            wide.push_back(static_cast<char16_t>(c));
            ++i;
            continue;
        }
        if (cp >= 0x10000)
        {
            // Values past 16 bits become a surrogate pair: 1F600 less 10000 is F600, whose upper
            // bits 3D give D83D and whose lower ten bits 200 give DE00.
            cp -= 0x10000;
            wide.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
        else
            wide.push_back(static_cast<char16_t>(cp));
        i += len;
    }
    return wide.size();
}

std::size_t wide_to_narrow(std::u16string_view wide, std::string& text)
{
    text.clear();
    for (std::size_t i = 0; i < wide.size(); ++i)
    {
        char32_t cp = wide[i];
        // A high surrogate followed by a low one is joined, and ++i steps over the second half. A
        // half without its partner becomes FFFD, so the output stays valid UTF-8.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[++i] - 0xDC00);
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD;
        if (cp < 0x80)
            text.push_back(static_cast<char>(cp));
        else if (cp < 0x800)
        {
            text.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else if (cp < 0x10000)
        {
            text.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            text.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else
        {
            text.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            text.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return text.size();
}

// The limit counts UTF-16 units, not bytes or characters. The text is converted both ways even
// when it is short enough, so stray bytes come back as proper UTF-8.
std::string limit_wide_length(std::string_view text, std::size_t max_wide)
{
    std::u16string wide;
    narrow_to_wide(text, wide);
    if (wide.size() > max_wide)
    {
        std::size_t keep = max_wide;
        // A cut between the halves of a pair drops the first half too: "ab" and one pair, limited
        // to 3 units, gives "ab".
        if (keep > 0 && wide[keep - 1] >= 0xD800 && wide[keep - 1] <= 0xDBFF) --keep;
        wide.resize(keep);
    }
    std::string out;
    wide_to_narrow(wide, out);
    return out;
}

// Returns false when the text was cut, and the field is terminated unless its size is 0. A field
// of 4 holds "abc" whole; "abcd" is stored as "abc" and returns false.
bool dp_copy_text(char* field, std::size_t field_size, std::string_view text)
{
    if (field_size == 0) return false;
    const std::size_t n = text.size() < field_size ? text.size() : field_size - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
    return n == text.size();
}
