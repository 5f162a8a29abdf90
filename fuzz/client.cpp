// The client side of the transport through a real socket: a plain listener
// takes the client's hello and answers with the input (welcome, then message
// frames), then closes. The target waits until the client has seen the end.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/net.h"
#include "support/fuzz_support.h"
#include "support/loopback.h"

namespace
{
int listener = -1;
std::uint16_t port = 0;

// What the listener answers the next connection with.
std::mutex mutex;
std::condition_variable changed;
std::vector<std::uint8_t> answer;
bool sessionOver = false;

void Serve()
{
    for (;;)
    {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        std::uint8_t length[4];
        std::vector<std::uint8_t> reply;
        {
            std::lock_guard lock(mutex);
            reply = answer;
        }
        // The hello first, so the answer cannot overtake it.
        if (fuzz::ReadExactly(fd, length, 4, 5000))
        {
            std::vector<std::uint8_t> hello(length[0] | length[1] << 8 | length[2] << 16);
            if (length[3] == 0 && fuzz::ReadExactly(fd, hello.data(), hello.size(), 5000))
                fuzz::SendAll(fd, reply.data(), reply.size());
        }
        ::shutdown(fd, SHUT_WR);
        fuzz::DrainUntilClosed(fd, 5000);
        ::close(fd);
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Quiet();
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at = fuzz::LoopbackAddress(0);
    socklen_t len = sizeof at;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::listen(listener, 4) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len) != 0)
        std::abort();
    port = ntohs(at.sin_port);
    std::thread(Serve).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        std::lock_guard lock(mutex);
        answer.assign(data, data + size);
        sessionOver = false;
    }
    net::Client client;
    const auto handler = [](const net::Message& m)
    {
        if (m.kind == net::MessageKind::TerminateSession)
        {
            std::lock_guard lock(mutex);
            sessionOver = true;
            changed.notify_all();
        }
        return net::kOk;
    };
    net::ApplicationDesc desc;
    desc.flags = net::kSessionClientServer;
    desc.application = *net::Guid::Parse(fuzz::kApplicationGuid);
    net::Address device;
    device.SetProvider(net::kProviderTcpIp);
    device.AddComponent("port", 0u);
    net::Address host = device;
    host.AddComponent("port", port);
    host.AddComponent("hostname", fuzz::kLoopback);
    if (client.Initialize(handler) != net::kOk || client.SetClientInfo("Client") != net::kOk) std::abort();
    if (client.Connect(desc, host, device, nullptr, 0) == net::kOk)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(5), [] { return sessionOver; });
    }
    client.Close();
    return 0;
}
