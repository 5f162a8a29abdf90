#pragma once
// What the command line asks of the network lobbies: host at once, or join a
// given address at once, with the player name it gave. Start-up sets it before
// the first screen is pushed; the host and join lobbies read it when they load.
// Placeholder: the lobby screens are not built yet, so nothing reads it but the
// tests; it stays set for the rest of the run.

#include <string>
#include <string_view>

struct LobbyAutoStartRecord
{
    bool autoStart = false;   // the host lobby creates the network game at once
    bool autoJoin = false;    // the join lobby joins `autoAddress` at once
    std::string autoName;     // at most 49 characters
    std::string autoAddress;  // at most 15 characters
};

const LobbyAutoStartRecord& LobbyAutoStart();

// Texts longer than the lobbies keep are cut.
void SetLobbyAutoStart(std::string_view name, std::string_view address);
void SetLobbyAutoJoin(std::string_view name, std::string_view address);
// Back to nothing asked (tests).
void ResetLobbyAutoStart();
