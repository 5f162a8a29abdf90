#include "ui/lobby_auto_start.h"

namespace
{
constexpr std::size_t kNameLength = 49;
constexpr std::size_t kAddressLength = 15;

LobbyAutoStartRecord record;

void Fill(std::string_view name, std::string_view address)
{
    record.autoName.assign(name.substr(0, kNameLength));
    record.autoAddress.assign(address.substr(0, kAddressLength));
}
}  // namespace

const LobbyAutoStartRecord& LobbyAutoStart()
{
    return record;
}

void SetLobbyAutoStart(std::string_view name, std::string_view address)
{
    Fill(name, address);
    record.autoStart = true;
}

void SetLobbyAutoJoin(std::string_view name, std::string_view address)
{
    Fill(name, address);
    record.autoJoin = true;
}

void ResetLobbyAutoStart()
{
    record = LobbyAutoStartRecord{};
}
