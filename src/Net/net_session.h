#pragma once
// Network sessions: the turn engine's link to the dp8 transport while this
// machine hosts or has joined a session, the two session callbacks, and the
// host's check on the events of the client's frames.
//
// NetManager::HostSession and NetManager::JoinSession install the link;
// NetManager::CloseSession ends the transport session, returns the roster to
// play against the computer, clears every barrier and task-force flag and
// restores the one-player link. Every connection-loss path (the transport's
// report, the watchdog, a message that does not read) closes the session
// whatever the transport still thinks.
//
// The join carries the build identifier as its connect data; a host refuses
// a client of another build (their floating point may differ), and the
// client shows kOtherBuildText. A client of this build takes the seat only
// with its first frame, whose data checksums must match the host's: the seat
// goes to the first client that completes its join, whatever others connect
// meanwhile and say nothing or send anything else. One with other data is
// answered with a frame that runs the mismatch on it (it closes and shows
// kDataMismatchText), and the host's lobby shows kDataMismatchLobbyText.
//
// In the host's lobby a client whose connection goes is a departure (a chat
// line, hosting goes on), however the transport learns of it; past the lobby
// it is a lost connection unless its quit or cancel is on its way.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Net/net_manager.h"

namespace HB_Net
{

// The session callbacks (dp_session_callback): 0 a client joined, 1 the
// host's own player created, 2 a player left, 3 connection lost, 4 a send
// completed, 5 a joining client with other data was turned away. The
// pointer of 0, 2 and 5 is the player's dp_player entry.
void HostSessionCallback(std::int32_t code, void* pointer);
void ClientSessionCallback(std::int32_t code, void* pointer);

// Closes any message box, closes the session, and outside the debriefing
// phase shows kConnectionLostText with OK back to the multiplayer screen.
void LostConnection();

// The host's check on one event of a client frame: only the classes a client
// may raise, with the client's player index (1; -1 for DataChecksum and
// EventFileMissing; the owner 1 for TaskForceData). Orders go to the order
// check (SetClientOrderCheck); without one they are refused. False drops the
// event (one debug line).
bool AcceptClientEvent(Event& event);
using ClientOrderCheck = bool (*)(Event& order);
// Installed by the order messages; returns the previous check.
ClientOrderCheck SetClientOrderCheck(ClientOrderCheck check);

// Why hosting failed, in words a player can act on, for the result a failed
// HostSession leaves in lastError and the port it tried. Empty for kOk.
std::string HostFailureCause(std::int32_t result, std::int32_t port);

// This program's build: the compiler, its version and the target. Two
// machines play together only with equal identifiers.
const std::string& BuildIdentifier();
// Tests play another build; an empty text restores the real one.
void SetBuildIdentifierForTest(const std::string& identifier);

// Sees every session callback code before it is handled (tests, diagnostics).
using SessionCallbackObserver = std::function<void(bool host, std::int32_t code)>;
void SetSessionCallbackObserver(SessionCallbackObserver observer);

// The link over the dp8 transport and the roster.
class DpSessionLink : public SessionLink
{
public:
    void Update() override;
    bool IsConnected() const override;
    bool IsHost() const override;
    bool ServerSendAll(const std::uint8_t* bytes, int size) override;
    bool ClientSend(const std::uint8_t* bytes, int size) override;
    bool ServerReceive(std::vector<std::uint8_t>& bytes) override;
    bool ClientReceive(std::vector<std::uint8_t>& bytes) override;
    bool IsNetworkGame() const override;
    int GetLocalPlayerIndex() const override;
    std::uint32_t NewSessionSeed() override;
    bool AcceptClientEvent(Event& event) override;
    void CloseSession() override;
    void CloseMessageBox() override;
    void ShowConnectionLost() override;
    void DropClient() override;
    bool PlayerWaiting() const override;
    void OpenSeat(bool open) override;
};

// The one session link of the program.
DpSessionLink& SessionLinkInstance();

}  // namespace HB_Net
