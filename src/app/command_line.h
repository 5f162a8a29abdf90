#pragma once
// Start-up choices from the install settings and the command line.

#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/settings.h"

enum class StartMode
{
    MainMenu,
    HostLobby,  // create a network game at once
    JoinLobby,  // join a network game at once
};

struct CommandLineChoice
{
    StartMode mode = StartMode::MainMenu;
    std::string playerName;  // at most 15 characters
    std::string address;     // at most 15 characters; "127.0.0.1" for a host
};

// "host" or "client" anywhere in the arguments after the program path ("host"
// wins); the values follow the last '-' characters: "... host -Name" or
// "... client -Address -Name". Values are cut to 15 characters; a missing value is empty.
CommandLineChoice ParseCommandLine(const std::vector<std::string>& arguments);

// The working folder from "Install Path" (unchanged when missing); false when
// the folder given cannot be entered.
bool ReadInstallPath(const sys::InstallSettings& settings);

// Sets the videos folder from "CD Drive" and "Install Type": the drive + "\\Videos\\" for
// install type 0, else "Videos\\" (also when the type is missing); returns it.
std::string ReadInstallSettings(const sys::InstallSettings& settings);
