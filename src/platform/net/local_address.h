#pragma once
// The address a host tells its players: the first IPv4 address of this
// machine that is not a loopback address. A host-name lookup is not used:
// on many Linux systems it answers 127.0.1.1, which no other machine reaches.

#include <string>
#include <vector>

namespace net
{

// Dotted text, or empty when the machine has no such address.
std::string LocalIPv4Address();
// Every such address in interface order, each once (a host shows them all:
// only the player knows which network the other machine is on).
std::vector<std::string> LocalIPv4Addresses();
// The choices alone, over dotted addresses in interface order (tests).
std::string PickLocalIPv4Address(const std::vector<std::string>& dotted);
std::vector<std::string> PickLocalIPv4Addresses(const std::vector<std::string>& dotted);

}  // namespace net
