#pragma once
// The host and join lobbies: the last five chat lines, a chat field (Enter
// sends the line to both machines, Escape empties it), and the way on.
//
// The host's Proceed is usable only while a client is connected; it tells
// the client and goes to the scenario selection. The join lobby follows to
// the scenario selection once the host has gone on to the task forces and
// the scenario file is known to match. Back returns to the multiplayer
// screen (the host tells a connected client; the client just closes).
//
// Started from the command line, a lobby first shows the initialisation
// box, then hosts, or tries to join once a second for up to 20 s. That
// happens at the first Load after start-up only: a later visit is a normal
// one, whose session the multiplayer screen made.

#include <string>
#include <vector>

#include "ui/font.h"
#include "ui/game_window.h"

namespace HB_Net
{
class Chat;
}

inline constexpr int kLobbyHistoryLines = 5;
inline constexpr int kLobbyChatLength = 40;
inline constexpr int kAutoJoinAttempts = 20;
inline constexpr float kAutoJoinInterval = 1.0f;

// The text a lobby draws for a chat line: "System: " for the system (-1) and
// for any sender that is not one of the two players, else the roster name.
std::string LobbyChatLine(const HB_Net::Chat& line);

// What the host lobby tells its player to pass on: where the other machine
// joins. Up to two of the machine's addresses; with none, this computer's
// loopback (a second copy of the game here can still join). Empty while no
// port is open.
std::string HostJoinLine(const std::vector<std::string>& addresses, int port);
// The paper the host lobby writes that line on.
inline constexpr int kJoinLineLeft = 179, kJoinLineTop = 578, kJoinLineRight = 813, kJoinLineBottom = 620;

class LobbyScreen : public GameWindowClass
{
public:
    explicit LobbyScreen(int chatGadget);
    ~LobbyScreen() override;
    void Render() override;
    void Unload() override;
    void OnConnectionLost();

    float transitionTimer = 1.0f;
    int transition = -1;
    bool connectionLost = false;
    std::string autoName;     // at most 49 characters
    std::string autoAddress;  // at most 15 characters
    bool autoShowBox = true;
    bool autoConnect = false;
    HB_Util::RefPtr<HB_Util::Font> lobbyFont;

protected:
    // Background, the chat field at `chatGadget`, fonts, history and flags.
    void LoadLobby(int screenId, const char* background);
    // The chat field's text, Enter and Escape, in the order typed: each
    // Enter sends what came before it in the field, and what follows goes
    // into the field for the next line.
    void HandleChatKeys();
    // The chat field has its text from HandleChatKeys.
    void PassTypedText(const ScreenInputRecord& in) override;
    // Name and address from the command line, checked; false after a box
    // that leads back to the multiplayer screen.
    bool UsableAutoTexts();
    void StartLeaving();
    // Texts of the screen's own, drawn over the chat and under the fade.
    virtual void RenderLobbyTexts() {}

private:
    int chatGadget_;
};

class MPHostScreen : public LobbyScreen
{
public:
    MPHostScreen();
    bool HandleInput(float dt) override;
    void Update(float dt) override;
    void Load() override;

    void SetAutoStart(const std::string& name, const std::string& address);
    void AutoCreateSession();

    bool autoStart = false;
    // The machine's addresses as the lobby was entered.
    std::vector<std::string> localAddresses;

protected:
    void RenderLobbyTexts() override;
};

class MPJoinScreen : public LobbyScreen
{
public:
    MPJoinScreen();
    bool HandleInput(float dt) override;
    void Update(float dt) override;
    void Load() override;

    void SetAutoJoin(const std::string& name, const std::string& address);
    void SetHostProceeded() { hostProceeded = true; }
    // One command-line join attempt; the next waits kAutoJoinInterval.
    void AutoJoinSession();

    bool hostProceeded = false;
    bool autoJoin = false;
    bool proceedFadeStarted = false;
    int joinAttempts = 0;
    float joinWait = 0;
};

MPHostScreen& TheMPHostScreen();
MPJoinScreen& TheMPJoinScreen();
