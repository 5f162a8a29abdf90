#include <cstdio>
#include <mutex>
#include <random>

#include "platform/net/net.h"

namespace net
{
namespace
{

constexpr Guid MakeGuid(std::uint32_t a, std::uint16_t b, std::uint16_t c, std::uint64_t d)
{
    Guid g;
    for (int i = 0; i < 4; ++i)
        g.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(a >> (24 - 8 * i));
    g.bytes[4] = static_cast<std::uint8_t>(b >> 8);
    g.bytes[5] = static_cast<std::uint8_t>(b);
    g.bytes[6] = static_cast<std::uint8_t>(c >> 8);
    g.bytes[7] = static_cast<std::uint8_t>(c);
    for (int i = 0; i < 8; ++i)
        g.bytes[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(d >> (56 - 8 * i));
    return g;
}

// The one device of the TCP/IP provider: every local IPv4 interface.
const Guid kTcpIpDevice = MakeGuid(0x4E1A7C02u, 0x93D5, 0x4B60, 0x8F2E11C7A45B3D90ull);

std::mutex gMutex;
Tuning gTuning;
std::optional<std::vector<std::pair<ServiceInfo, std::vector<ServiceInfo>>>> gProviders;

std::vector<std::pair<ServiceInfo, std::vector<ServiceInfo>>> ProviderTable()
{
    std::lock_guard lock(gMutex);
    if (gProviders) return *gProviders;
    return {{ServiceInfo{kProviderTcpIp, "TCP/IP"}, {ServiceInfo{kTcpIpDevice, "Local TCP/IP adapter"}}}};
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

const Guid kProviderTcpIp = MakeGuid(0x9B3E6A10u, 0x2C47, 0x4D81, 0xA5F0C3E29B174D68ull);
const Guid kProviderIpx = MakeGuid(0x9B3E6A11u, 0x2C47, 0x4D81, 0xA5F0C3E29B174D68ull);
const Guid kProviderSerial = MakeGuid(0x9B3E6A12u, 0x2C47, 0x4D81, 0xA5F0C3E29B174D68ull);
const Guid kProviderModem = MakeGuid(0x9B3E6A13u, 0x2C47, 0x4D81, 0xA5F0C3E29B174D68ull);

bool Guid::IsZero() const
{
    for (auto b : bytes)
        if (b != 0) return false;
    return true;
}

std::string Guid::ToString() const
{
    char text[40];
    const auto& b = bytes;
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

std::optional<Guid> Guid::Parse(std::string_view text)
{
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36) return std::nullopt;
    Guid g;
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();)
    {
        if (i == 8 || i == 13 || i == 18 || i == 23)
        {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int hi = HexDigit(text[i]);
        const int lo = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        if (hi < 0 || lo < 0 || n >= 16) return std::nullopt;
        g.bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    if (n != 16) return std::nullopt;
    return g;
}

Guid Guid::Random()
{
    static std::mutex m;
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard lock(m);
    Guid g;
    for (std::size_t i = 0; i < 16; i += 8)
    {
        const std::uint64_t v = engine();
        for (std::size_t k = 0; k < 8; ++k) g.bytes[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    g.bytes[6] = static_cast<std::uint8_t>((g.bytes[6] & 0x0F) | 0x40);
    g.bytes[8] = static_cast<std::uint8_t>((g.bytes[8] & 0x3F) | 0x80);
    return g;
}

void Address::AddComponent(std::string_view key, std::string_view text)
{
    for (auto& c : components_)
        if (c.key == key)
        {
            c.isNumber = false;
            c.text = text;
            return;
        }
    components_.push_back({std::string(key), false, std::string(text), 0});
}

void Address::AddComponent(std::string_view key, std::uint32_t number)
{
    for (auto& c : components_)
        if (c.key == key)
        {
            c.isNumber = true;
            c.text.clear();
            c.number = number;
            return;
        }
    components_.push_back({std::string(key), true, {}, number});
}

bool Address::GetString(std::string_view key, std::string& out) const
{
    for (const auto& c : components_)
        if (c.key == key && !c.isNumber)
        {
            out = c.text;
            return true;
        }
    return false;
}

bool Address::GetNumber(std::string_view key, std::uint32_t& out) const
{
    for (const auto& c : components_)
        if (c.key == key && c.isNumber)
        {
            out = c.number;
            return true;
        }
    return false;
}

std::string Address::Url() const
{
    std::string url = "hb-net:/";
    if (provider_) url += "provider=" + provider_->ToString() + ";";
    if (device_) url += "device=" + device_->ToString() + ";";
    for (const auto& c : components_)
        url += c.key + "=" + (c.isNumber ? std::to_string(c.number) : c.text) + ";";
    return url;
}

Tuning GetTuning()
{
    std::lock_guard lock(gMutex);
    return gTuning;
}

void SetTuning(const Tuning& tuning)
{
    std::lock_guard lock(gMutex);
    gTuning = tuning;
}

void SetProvidersForTest(std::optional<std::vector<std::pair<ServiceInfo, std::vector<ServiceInfo>>>> table)
{
    std::lock_guard lock(gMutex);
    gProviders = std::move(table);
}

Result EnumServiceProviders(const Guid* provider, std::vector<ServiceInfo>& out)
{
    const auto table = ProviderTable();
    out.clear();
    if (provider == nullptr)
    {
        for (const auto& p : table) out.push_back(p.first);
        return kOk;
    }
    for (const auto& p : table)
        if (p.first.guid == *provider)
        {
            out = p.second;
            return kOk;
        }
    return kProviderNotFound;
}

Result GetProviderCaps(const Guid& provider, ProviderCaps& caps)
{
    std::vector<ServiceInfo> devices;
    if (EnumServiceProviders(&provider, devices) != kOk) return kProviderNotFound;
    caps.defaultEnumRetryIntervalMs = GetTuning().enumRetryIntervalMs;
    return kOk;
}

}  // namespace net
