#pragma once
// Where an address points: its "hostname" (name or dotted address) and "port".

#include <asio.hpp>
#include <optional>

#include "platform/net/net.h"

namespace net::detail
{

// The first IPv4 (else any) address of the hostname; nullopt when it names none.
std::optional<asio::ip::address> ResolveHost(asio::io_context& io, const std::string& hostname);
std::uint16_t PortOf(const Address& address, bool& valid);

}  // namespace net::detail
