#include "app/command_line.h"

#include <filesystem>
#include <system_error>

#include "ui/interface_controller.h"

namespace
{
constexpr std::size_t kValueLength = 15;  // the lobbies keep 16 bytes with the terminator

std::string CutValue(std::string_view v)
{
    return std::string(v.substr(0, kValueLength));
}
}  // namespace

CommandLineChoice ParseCommandLine(const std::vector<std::string>& arguments)
{
    // The program path is not part of what is searched: a home folder named
    // like "ghost" must not start a network game.
    std::string line;
    for (std::size_t i = 1; i < arguments.size(); ++i)
    {
        if (i > 1) line += ' ';
        line += arguments[i];
    }
    CommandLineChoice choice;
    const bool host = line.find("host") != std::string::npos;
    const bool client = !host && line.find("client") != std::string::npos;
    if (!host && !client) return choice;

    std::string first, second;
    std::size_t dash = line.rfind('-');
    if (dash != std::string::npos)
    {
        first = line.substr(dash + 1);
        // The blank before the '-' goes too; "client -ADDR-Name" has none, and
        // cutting there would take the address's last character.
        line.resize(dash > 0 && line[dash - 1] == ' ' ? dash - 1 : dash);
    }
    if (host)
    {
        choice.mode = StartMode::HostLobby;
        choice.playerName = CutValue(first);
        choice.address = "127.0.0.1";
        return choice;
    }
    dash = line.rfind('-');
    if (dash != std::string::npos) second = line.substr(dash + 1);
    choice.mode = StartMode::JoinLobby;
    choice.playerName = CutValue(first);
    choice.address = CutValue(second);
    return choice;
}

bool ReadInstallPath(const sys::InstallSettings& settings)
{
    auto path = settings.GetString("Install Path");
    if (!path || path->empty()) return true;
    std::error_code ec;
    std::filesystem::current_path(*path, ec);
    return !ec;
}

std::string ReadInstallSettings(const sys::InstallSettings& settings)
{
    const std::string folder = settings.GetInt("Install Type", 1) == 0
                                   ? settings.GetString("CD Drive", "") + "\\Videos\\"
                                   : std::string("Videos\\");
    SetVideoFolder(folder);
    return folder;
}
