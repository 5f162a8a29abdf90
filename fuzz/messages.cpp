// Network messages as the turn engine takes them from the transport: the first
// byte picks the side (even: host, odd: client), the rest is one message. The
// engine reads it, merges a client frame or takes a host frame, and runs the
// frame at its end.
#include <cstdint>
#include <vector>

#include "Net/class_registration.h"
#include "Net/net_manager.h"
#include "support/fuzz_support.h"
#include "util/random.h"

namespace
{
class FuzzLink : public HB_Net::SessionLink
{
public:
    bool host = true;
    std::vector<std::uint8_t> message;
    bool pending = true;

    bool IsConnected() const override { return true; }
    bool IsHost() const override { return host; }
    bool ServerSendAll(const std::uint8_t*, int) override { return true; }
    bool ClientSend(const std::uint8_t*, int) override { return true; }
    bool ServerReceive(std::vector<std::uint8_t>& bytes) override { return Take(bytes); }
    bool ClientReceive(std::vector<std::uint8_t>& bytes) override { return Take(bytes); }
    bool IsNetworkGame() const override { return true; }
    int GetLocalPlayerIndex() const override { return host ? 0 : 1; }
    // The host's own check stands in: events of the client's player only.
    bool AcceptClientEvent(HB_Net::Event& event) override { return event.playerIndex == 1; }

private:
    bool Take(std::vector<std::uint8_t>& bytes)
    {
        if (!pending) return false;
        pending = false;
        bytes = message;
        return true;
    }
};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Quiet();
    fuzz::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = (HB_Net::RegisterCommonClasses(), true);
    (void)registered;
    if (size < 1) return -1;
    HB_Util::SetRandState(1);
    FuzzLink link;
    link.host = data[0] % 2 == 0;
    link.message.assign(data + 1, data + size);
    HB_Net::NetManager engine;
    engine.SetSessionLink(&link);
    engine.watchdogEnabled = false;
    engine.connected = true;
    engine.running = true;
    engine.started = true;
    for (int i = 0; i < 12; ++i) engine.Tick();
    engine.SetSessionLink(nullptr);
    return 0;
}
