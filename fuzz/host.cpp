// The host side of the transport through a real socket: the input is what a
// client sends after connecting (hello, then message frames), followed by the
// client's close. The target waits until the host has closed its end.
#include <cstdint>
#include <memory>

#include "platform/net/net.h"
#include "support/fuzz_support.h"
#include "support/loopback.h"

namespace
{
std::unique_ptr<net::Server> server;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Quiet();
    net::Tuning tuning = net::GetTuning();
    tuning.listenAddress = fuzz::kLoopback;
    net::SetTuning(tuning);
    server = std::make_unique<net::Server>();
    net::ApplicationDesc desc;
    desc.flags = net::kSessionClientServer;
    desc.application = *net::Guid::Parse(fuzz::kApplicationGuid);
    desc.maxPlayers = 2;
    desc.sessionName = "fuzz";
    net::Address device;
    device.SetProvider(net::kProviderTcpIp);
    device.AddComponent("port", 0u);
    if (server->Initialize([](const net::Message&) { return net::kOk; }) != net::kOk ||
        server->SetServerInfo("Host") != net::kOk || server->Host(desc, device) != net::kOk)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    const sockaddr_in to = fuzz::LoopbackAddress(server->ListeningPort());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
    {
        fuzz::SendAll(fd, data, size);
        ::shutdown(fd, SHUT_WR);
        fuzz::DrainUntilClosed(fd, 5000);
    }
    ::close(fd);
    return 0;
}
