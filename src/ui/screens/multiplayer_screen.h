#pragma once
// The entry to network play: host or join, a player name and the host's
// address, Proceed and Back. Proceed shows the initialisation box, and the
// next update hosts or joins through the turn engine (blocking) and then
// leaves for the host or join lobby. Every Load resets the roster, asks for
// the menu phase and closes any session, so a session lives only from a
// successful Proceed until the player leaves the network game.
//
// Network play needs all data-file checksums: while any is missing the
// screen says which file and Proceed tries again before it goes on.

#include <string>
#include <vector>

#include "Net/net_screens.h"
#include "ui/game_window.h"

inline constexpr const char* kEnterAddressText = "Please enter an IP address.";
inline constexpr const char* kEnterNameText = "Please enter a name.";
inline constexpr const char* kInitializingText = "Initializing TCP/IP. Please Wait.";
inline constexpr const char* kCreateFailedText = "Failed to create game session.";
inline constexpr const char* kGameFullText = HB_Net::kGameFullText;
inline constexpr const char* kJoinFailedText = "Failed to join game session.";
inline constexpr const char* kMissingFileText = "Error! Unable to open or locate file: ";
inline constexpr int kPlayerNameLength = 10;
inline constexpr int kAddressLength = 16;

// kCreateFailedText followed by why the last hosting failed, when the turn
// engine knows (a port in use, no network).
std::string HostFailedText();

class MultiplayerScreen : public GameWindowClass
{
public:
    MultiplayerScreen();
    ~MultiplayerScreen() override;
    bool HandleInput(float dt) override;
    void Render() override;
    void Update(float dt) override;
    void Load() override;
    void Unload() override;
    void OnConnectionLost();

    bool hostMode = true;
    bool connectionLost = false;
    std::string enteredAddress;
    float transitionTimer = 1.0f;
    int transition = -1;  // -1 none, 1 to the lobby, 2 back to the main menu

    static bool proceedRequested;
    static bool connectPending;
};

MultiplayerScreen& TheMultiplayerScreen();

// The address the host field shows (the platform's local address unless a
// test sets its own source; null restores it).
using LocalAddressSource = std::string (*)();
LocalAddressSource SetLocalAddressSource(LocalAddressSource source);
std::string GetLocalAddress();
// Every address of this machine another one may reach it at (the source's
// one address while a test sets it).
std::vector<std::string> GetLocalAddresses();

// A player name the game accepts: 1-10 printable characters, not all blanks.
bool IsUsablePlayerName(const std::string& name);
// The name the name field starts with: the stored one, unless it is still the
// options' placeholder; then the user's login name, kept to letters, digits,
// '.' and '_' and to the field's length, or the placeholder when none is left.
std::string ProposedPlayerName(const std::string& stored, const std::string& userName);
// A host address the game tries: 1-16 characters of letters, digits, '.' and
// '-', no leading '-' (dotted IPv4 or a plain host name).
bool IsUsableAddress(const std::string& address);
// The join field's text for the address kept in the options: that address,
// or this machine's loopback when it is not one a join can reach.
inline constexpr const char* kJoinAddressDefault = "127.0.0.1";
std::string JoinAddressToShow(const std::string& kept);

// True when the data-file checksums are all there, computing them again when
// an earlier run missed a file; false after showing which file is missing
// (OK with `onOk`).
bool EnsureDataFileChecksums(void (*onOk)());
