#include "platform/net/local_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>

namespace net
{

std::vector<std::string> PickLocalIPv4Addresses(const std::vector<std::string>& dotted)
{
    std::vector<std::string> picked;
    for (const std::string& a : dotted)
    {
        in_addr parsed{};
        if (inet_pton(AF_INET, a.c_str(), &parsed) != 1) continue;
        const std::uint32_t host = ntohl(parsed.s_addr);
        if ((host >> 24) == 127 || host == 0) continue;
        if (std::find(picked.begin(), picked.end(), a) == picked.end()) picked.push_back(a);
    }
    return picked;
}

std::string PickLocalIPv4Address(const std::vector<std::string>& dotted)
{
    const std::vector<std::string> picked = PickLocalIPv4Addresses(dotted);
    return picked.empty() ? std::string() : picked.front();
}

namespace
{
std::vector<std::string> InterfaceAddresses()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::vector<std::string> dotted;
    for (const ifaddrs* i = list; i; i = i->ifa_next)
    {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) dotted.emplace_back(text);
    }
    freeifaddrs(list);
    return dotted;
}
}  // namespace

std::string LocalIPv4Address()
{
    return PickLocalIPv4Address(InterfaceAddresses());
}

std::vector<std::string> LocalIPv4Addresses()
{
    return PickLocalIPv4Addresses(InterfaceAddresses());
}

}  // namespace net
