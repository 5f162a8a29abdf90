/*
 * Runs the two network lobbies as screens on the interface stack, with chat, background and the
 * leaving timer shared in LobbyScreen. Input handling records a choice and starts a fade; Update
 * counts transitionTimer down during that fade and then swaps screens. A lobby started from the
 * command line goes through the same Update, which puts up a box in one pass and does the slow
 * network work in a later one. Since each lobby is a single object used for visit after visit,
 * Load has to reset what the last visit left.
 */
#include "ui/screens/lobby_screens.h"

#include <string>
#include <string_view>

#include "Net/chat.h"
#include "Net/dp8/dp_server.h"
#include "Net/dp8/dp_transport.h"
#include "Net/game_events.h"
#include "Net/net_manager.h"
#include "Net/net_screens.h"
#include "Net/setup_messages.h"
#include "platform/net/net.h"
#include "sai/player_manager.h"
#include "ui/connection_lost.h"
#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "ui/popups/message_box.h"
#include "ui/screen_id.h"
#include "ui/screen_input.h"
#include "ui/screens/game_screen.h"
#include "ui/screens/multiplayer_screen.h"
#include "util/options.h"
#include "view/audio/audio_layer.h"

namespace
{
constexpr std::size_t kAutoNameLength = 49;
// Room for the longest dotted IPv4 address: four groups of three digits and three dots, 12 + 3 =
// 15.
constexpr std::size_t kAutoAddressLength = 15;
// Chat rows start at y 250 and lie 50 apart, so the five lines of the history begin at 250, 300,
// 350, 400 and 450. The wrap width is 675 - 350 + 1 = 326.
constexpr int kChatLeft = 350, kChatTop = 250, kChatRight = 675, kChatRow = 50;

// Makes the options on first use, so a name from the command line can be stored even when nothing
// has created them yet.
AIOptionsC& Options()
{
    if (!current_options) current_options = new AIOptionsC();
    return *current_options;
}

// True for the fade in but not for the fade out. Update stops early on it, and the leaving timer
// must keep running while the screen goes black.
bool FadingFromBlack(const GameWindowClass& s)
{
    return s.fading && !s.fadeToBlack;
}

int LocalIndex()
{
    return SAI::current_player_manager ? SAI::current_player_manager->GetLocalPlayerIndex() : 0;
}

// Clears boxes and screens alike, then pushes the given one so that the stack does not stay empty.
// Without a stack nothing happens.
void EmptyStackTo(GameWindowClass& screen)
{
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    if (!stack) return;
    while (stack->TopScreen()) stack->PopScreen();
    stack->PushScreen(&screen, 0);
}

// The target is pushed whether or not self was on top, so a box lying over self has to be popped
// first, as MPJoinScreen::Update does.
void ReplaceWith(GameWindowClass& self, GameWindowClass& target)
{
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    if (!stack) return;
    stack->PopScreenIfTop(&self);
    stack->PushScreen(&target, 0);
}

// The local player's roster name and the options' name become the command line's.
void TakeAutoName(const std::string& name)
{
    // The options take the name cut to their own limit; the roster below gets it as passed in.
    Options().player_name = name.substr(0, AIOptionsC::kMaxShortText);
    if (SAI::current_player_manager) SAI::current_player_manager->SetPlayerName(LocalIndex(), name);
}
}  // namespace

std::string LobbyChatLine(const HB_Net::Chat& line)
{
    const int sender = line.playerIndex;
    if (sender != 0 && sender != 1) return "System: " + std::string(line.GetText());
    // Without a player manager the name is empty and the line starts with the colon.
    const std::string name =
        SAI::current_player_manager ? SAI::current_player_manager->GetShownPlayerName(sender) : std::string();
    return name + ": " + std::string(line.GetText());
}

// With addresses A, B and C and port 5000 the result is "A or B, port 5000"; C is left out.
std::string HostJoinLine(const std::vector<std::string>& addresses, int port)
{
    if (port <= 0) return {};
    const std::string at = ", port " + std::to_string(port);
    if (addresses.empty()) return std::string(kJoinAddressDefault) + at + " (no network: this computer only)";
    std::string line = addresses[0];
    if (addresses.size() > 1) line += " or " + addresses[1];
    return line + at;
}

// ---------------------------------------------------------------- shared

LobbyScreen::LobbyScreen(int chatGadget) : GameWindowClass(false), chatGadget_(chatGadget)
{
    flags = SCREEN_FLAG_OPAQUE | SCREEN_FLAG_SHOW_CURSOR;
}

LobbyScreen::~LobbyScreen()
{
    lobbyFont = nullptr;
}

// Common first half of both Load methods. The caller checks loaded beforehand, then adds its own
// buttons, starts the fade and sets loaded. The automatic name, address and start flag are left
// alone, because they are set before the screen is loaded.
void LobbyScreen::LoadLobby(int screenId, const char* background)
{
    GameWindowClass::Load();
    CurrentScreenId = screenId;
    lobbyFont = HB_Util::Font::Load("Times_AA_14");
    if (lobbyFont)
    {
        lobbyFont->red = lobbyFont->green = lobbyFont->blue = 0;
        lobbyFont->alpha = 255;
    }
    transitionTimer = 1.0f;
    // -1 means that no way out is chosen. The other values belong to the derived screen: 0 is
    // Proceed and 1 Back for the host, while 0 is Back for the join lobby.
    transition = -1;
    connectionLost = false;
    SetBackground(0, background, 0);
    if (HB_Util::Bitmap* b = GetBackground(0))
    {
        b->DestRect = HB_Util::Rect{0, 0, 1024, 768};
        b->TilesDirty = true;
    }
    SelectBackground(0);
    auto* chat = new HB_UI::TextEdit();
    SetGadget(chat, chatGadget_);
    chat->SetFont("Times_AA_14");
    chat->SetFontScale(1.25f);
    chat->SetColor(0, 0, 0, 255);
    chat->SetMaxLength(kLobbyChatLength);
    chat->SetRect(179, 104, 813, 146);
    chat->SetText("", true);
    SetFocusGadget(chat);
    // The history is static and outlives the screen, so lines of an earlier session would show up
    // here if it were kept.
    HB_Net::Chat::ClearHistory();
    HB_Net::Chat::SetHistoryLimit(kLobbyHistoryLines);
    // Armed on each visit, but Update looks at these two only while autoStart or autoJoin is set,
    // so an ordinary visit shows no box.
    autoShowBox = true;
    autoConnect = false;
}

void LobbyScreen::Unload()
{
    if (!loaded) return;
    GameWindowClass::Unload();
    lobbyFont = nullptr;
}

// Works on the typed text first and on key states only if that text held no Enter. For the typed
// text "ab", Enter, "cd" the first round puts "ab" in the field and sends it, and the second
// leaves "cd" there unsent. The cast relies on LoadLobby having put a TextEdit in this slot.
void LobbyScreen::HandleChatKeys()
{
    auto* chat = static_cast<HB_UI::TextEdit*>(GetGadget(chatGadget_));
    if (!chat) return;
    const ScreenInputRecord& in = CurrentScreenInput();
    auto send = [chat]
    {
        // An empty field sends nothing. Without a net manager the text is dropped, yet the field
        // is still emptied.
        if (chat->GetText().empty()) return;
        if (HB_Net::NetManager* net = HB_Net::GetNetManager())
            net->Enqueue(new HB_Net::Chat(LocalIndex(), chat->GetText(), HB_Net::Chat::kEverybody));
        chat->SetText("", true);
    };
    // A slow picture brings several lines in one pass: Enter's place among
    // the letters (its character 10) ends each. A record with Enter but no
    // text for it takes the Enter after the text.
    bool enterSeen = false;
    std::string_view text = in.typed;
    for (;;)
    {
        // Without a further Enter this is npos, and substr then takes all the rest.
        const std::size_t end = text.find('\n');
        if (in.AnyWentDown() && chat == focusGadget.Get())
            chat->OnTextInput(std::string(text.substr(0, end)));
        if (end == std::string_view::npos) break;
        send();
        enterSeen = true;
        text.remove_prefix(end + 1);
    }
    // The same Enter also counts as a key that went down. Going on would send the unfinished text
    // typed after it. Escape is passed over in such a pass too.
    if (enterSeen) return;
    if (in.WentDown(UiKey::Enter))
        send();
    else if (in.WentDown(UiKey::Escape))
        chat->SetText("", true);
}

void LobbyScreen::PassTypedText(const ScreenInputRecord& in)
{
    // Any other focused gadget still gets its text through the base class.
    if (focusGadget && focusGadget.Get() == GetGadget(chatGadget_)) return;
    GameWindowClass::PassTypedText(in);
}

// Checks the name alone; MPJoinScreen::AutoJoinSession checks the address itself.
bool LobbyScreen::UsableAutoTexts()
{
    if (!IsUsablePlayerName(autoName))
    {
        ShowMessageBox(kEnterNameText, MSGBOX_OK, &ReturnToMultiplayerScreen, nullptr);
        return false;
    }
    return true;
}

// The timer is 0.1 s longer than the fade, so the swap in Update comes after the screen has gone
// black.
void LobbyScreen::StartLeaving()
{
    transitionTimer = 0.5f;
    StartFade(true, 0.4f);
}

// Starts the 0.5 s anew even if the player is already leaving, and keeps transition as it is. The
// host's Update tests connectionLost before transition, so the loss decides where it goes.
void LobbyScreen::OnConnectionLost()
{
    StartLeaving();
    connectionLost = true;
}

void LobbyScreen::Render()
{
    GameWindowClass::Render();
    if (lobbyFont)
    {
        // Counts drawn lines rather than history entries, so a null entry leaves no empty row.
        int drawn = 0;
        for (int i = 0; i < HB_Net::Chat::GetHistoryCount(); ++i)
        {
            const HB_Net::Chat* line = HB_Net::Chat::GetHistoryEntry(i);
            if (!line) continue;
            lobbyFont->DrawWrappedText(LobbyChatLine(*line), kChatLeft, kChatTop + kChatRow * drawn, 1.0f,
                                       kChatRight - kChatLeft + 1, 0, 2, 0);
            ++drawn;
        }
    }
    RenderLobbyTexts();
    RenderFade();
}

// ---------------------------------------------------------------- host

MPHostScreen::MPHostScreen() : LobbyScreen(2) {}

// Only notes the request. Update acts on it once the lobby is loaded and has faded in.
void MPHostScreen::SetAutoStart(const std::string& name, const std::string& address)
{
    autoName = name.substr(0, kAutoNameLength);
    autoAddress = address.substr(0, kAutoAddressLength);
    autoStart = true;
}

void MPHostScreen::Load()
{
    if (loaded) return;
    LoadLobby(SCREEN_MP_HOST, "Multiplayer\\Multiplayer_Host.bmp");
    localAddresses = GetLocalAddresses();
    // Slots 0 and 1 are the numbers HandleInput and Update look up; the constructor gave slot 2 to
    // the chat field.
    auto* proceed = new HB_UI::Button();
    proceed->SetStateImage(1, "Gizmos\\B_cable_1.bmp", 8);
    proceed->SetStateImage(2, "Gizmos\\B_cable_1.bmp", 8);
    proceed->SetStateImage(3, "Gizmos\\B_cable_2.bmp", 8);
    proceed->SetRect(HB_UI::Rect{908, 655, 991, 739});
    proceed->SetHoverSound("highbeep.wav");
    proceed->SetClickSound("ClickD.wav");
    // Stays off until Update finds a client connected.
    proceed->SetEnabled(false);
    SetGadget(proceed, 0);
    auto* back = new HB_UI::Button();
    back->SetStateImage(1, "Gizmos\\A_cable_1.bmp", 8);
    back->SetStateImage(2, "Gizmos\\A_cable_1.bmp", 8);
    back->SetRect(HB_UI::Rect{33, 658, 110, 737});
    back->SetHoverSound("highbeep.wav");
    back->SetClickSound("ClickD.wav");
    SetGadget(back, 1);
    StartFade(false, 0.4f);
    loaded = true;
}

void MPHostScreen::RenderLobbyTexts()
{
    if (!lobbyFont) return;
    // The port the session listens on; before it is open, the one it will open.
    const HB_Net::NetManager* net = HB_Net::GetNetManager();
    int port = dp_is_connected() ? server_listening_port() : 0;
    if (port == 0 && net) port = net->connectionSettings.port;
    const std::string line = HostJoinLine(localAddresses, port);
    const float scale = 1.25f;
    const int middle = (kJoinLineTop + kJoinLineBottom) / 2;
    // The paper's middle is x (179 + 813) / 2 = 496 and y (578 + 620) / 2 = 599. With a tallest
    // glyph of 20 the text moves up by 20 * 1.25 / 2, cut to 12, and is drawn at y 587.
    lobbyFont->DrawText(line, (kJoinLineLeft + kJoinLineRight) / 2,
                        middle - static_cast<int>(static_cast<float>(lobbyFont->TallestGlyph) * scale / 2),
                        scale, 2);
}

// Input is ignored during any fade and once a way out is chosen, so a second click can't queue the
// event or the quit again. A pass with a button click leaves the chat keys unread.
bool MPHostScreen::HandleInput(float dt)
{
    if (IsFading() || transition >= 0) return false;
    const bool used = GameWindowClass::HandleInput(dt);
    HB_Net::NetManager* net = HB_Net::GetNetManager();
    HB_UI::Gadget* proceed = GetGadget(0);
    HB_UI::Gadget* back = GetGadget(1);
    if (proceed && proceed->clicked && proceed->enabled)
    {
        transition = 0;
        StartLeaving();
        if (net)
            net->Enqueue(new HB_Net::EventHostToScenario(net->currentPhase, net->frameEnd, LocalIndex()));
    }
    else if (back && back->clicked)
    {
        transition = 1;
        StartLeaving();
        if (net && net->connected && dp_is_connected()) HB_Net::SendPlayerQuit();
    }
    else
    {
        HandleChatKeys();
    }
    return used;
}

void MPHostScreen::AutoCreateSession()
{
    // Whatever happens below, a later visit is an ordinary one.
    autoStart = false;
    // The checks run in this order and the first to fail ends the attempt, before the roster is
    // touched.
    if (!EnsureDataFileChecksums(&ReturnToMultiplayerScreen) || !UsableAutoTexts()) return;
    if (SAI::current_player_manager)
    {
        // The roster is made and set up for the host before TakeAutoName writes to the local
        // player's entry in it.
        SAI::current_player_manager->CreateDefaultPlayers();
        SAI::current_player_manager->SetupNetworkHost();
    }
    TakeAutoName(autoName);
    // The initialisation box goes before hosting is tried, so that a failure box is the one left
    // on top.
    if (InterfaceControllerClass* stack = InterfaceControllerClass::Current())
        stack->PopScreenIfTop(&TheMessageBox());
    HB_Net::NetManager* net = HB_Net::GetNetManager();
    if (!net || !net->HostSession())
        ShowMessageBox(HostFailedText(), MSGBOX_OK, &ReturnToMultiplayerScreen, nullptr);
}

void MPHostScreen::Update(float dt)
{
    GameWindowClass::Update(dt);
    update_music();
    // Neither the timer nor the automatic start moves until the fade in is over.
    if (FadingFromBlack(*this)) return;
    transitionTimer -= dt;
    if (autoStart)
    {
        // Showing the box and hosting take two passes. In a single pass hosting would hold up the
        // program before the box could be drawn.
        if (autoShowBox)
        {
            ShowMessageBox(kInitializingText, 0, nullptr, nullptr);
            autoShowBox = false;
            autoConnect = true;
        }
        else if (autoConnect)
        {
            autoConnect = false;
            AutoCreateSession();
        }
    }
    // While nobody is leaving, Proceed follows the connection on each pass, so it goes off again
    // if the client drops out. The timer's value doesn't matter here, as StartLeaving sets it
    // afresh.
    if (transition < 0 && !connectionLost)
    {
        const HB_Net::NetManager* net = HB_Net::GetNetManager();
        if (HB_UI::Gadget* proceed = GetGadget(0))
            proceed->SetEnabled(net && net->connected && dp_is_connected());
        return;
    }
    if (transitionTimer > 0) return;
    if (connectionLost)
    {
        connectionLost = false;
        transition = -1;
        // The whole stack is cleared, since a loss can come while a box lies over the lobby.
        EmptyStackTo(TheMultiplayerScreen());
    }
    else if (transition == 0)
    {
        transition = -1;
        ReplaceWith(*this, TheGameScreen());
    }
    else if (transition == 1)
    {
        transition = -1;
        ReplaceWith(*this, TheMultiplayerScreen());
    }
}

// ---------------------------------------------------------------- join

MPJoinScreen::MPJoinScreen() : LobbyScreen(1) {}

void MPJoinScreen::SetAutoJoin(const std::string& name, const std::string& address)
{
    autoName = name.substr(0, kAutoNameLength);
    autoAddress = address.substr(0, kAutoAddressLength);
    autoJoin = true;
}

void MPJoinScreen::Load()
{
    if (loaded) return;
    LoadLobby(SCREEN_MP_JOIN, "Multiplayer\\Multiplayer_Join.bmp");
    auto* back = new HB_UI::Button();
    back->SetStateImage(1, "Gizmos\\A_cable_1.bmp", 8);
    back->SetStateImage(2, "Gizmos\\A_cable_1.bmp", 8);
    back->SetRect(HB_UI::Rect{33, 658, 110, 737});
    back->SetHoverSound("highbeep.wav");
    back->SetClickSound("ClickD.wav");
    SetGadget(back, 0);
    // autoJoin is not reset here, because it is set before Load. A joinWait of 0 lets the first
    // attempt go as soon as its turn comes in Update.
    hostProceeded = false;
    proceedFadeStarted = false;
    joinAttempts = 0;
    joinWait = 0;
    StartFade(false, 0.4f);
    loaded = true;
}

bool MPJoinScreen::HandleInput(float dt)
{
    // Once the host has gone on, Back and chat stay shut, also while the scenario file is still
    // awaited.
    if (IsFading() || transition >= 0 || hostProceeded) return false;
    const bool used = GameWindowClass::HandleInput(dt);
    HB_UI::Gadget* back = GetGadget(0);
    if (back && back->clicked)
    {
        transition = 0;
        StartLeaving();
        // No event: the host learns of it from its transport.
        if (HB_Net::NetManager* net = HB_Net::GetNetManager()) net->CloseSession();
    }
    else
    {
        HandleChatKeys();
    }
    return used;
}

// The checks and the roster setup belong to the first attempt; later ones go straight to joining.
// Clearing autoJoin ends the series, and Update then clears autoConnect.
void MPJoinScreen::AutoJoinSession()
{
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    if (joinAttempts == 0)
    {
        if (!EnsureDataFileChecksums(&ReturnToMultiplayerScreen) || !UsableAutoTexts())
        {
            autoJoin = false;
            return;
        }
        if (!IsUsableAddress(autoAddress))
        {
            autoJoin = false;
            ShowMessageBox(kEnterAddressText, MSGBOX_OK, &ReturnToMultiplayerScreen, nullptr);
            return;
        }
        if (SAI::current_player_manager)
        {
            SAI::current_player_manager->CreateDefaultPlayers();
            SAI::current_player_manager->SetupNetworkClient();
        }
        TakeAutoName(autoName);
    }
    ++joinAttempts;
    joinWait = kAutoJoinInterval;
    HB_Net::NetManager* net = HB_Net::GetNetManager();
    const bool joined = net && net->JoinSession(autoAddress.c_str());
    if (joined)
    {
        autoJoin = false;
        if (stack) stack->PopScreenIfTop(&TheMessageBox());
        return;
    }
    // Another build never becomes a match: its box says why, and OK leads back.
    const bool refused = net && net->lastError == static_cast<std::int32_t>(net::kHostRejected);
    // Failures 1 to 19 return here with the box still up; the 20th goes on to the failure text. A
    // refusal goes on at once, whatever the count.
    if (!refused && joinAttempts < kAutoJoinAttempts) return;
    autoJoin = false;
    if (stack) stack->PopScreenIfTop(&TheMessageBox());
    ShowMessageBox(refused ? HB_Net::kOtherBuildText : kCreateFailedText, MSGBOX_OK,
                   &ReturnToMultiplayerScreen, nullptr);
}

void MPJoinScreen::Update(float dt)
{
    GameWindowClass::Update(dt);
    update_music();
    if (FadingFromBlack(*this)) return;
    transitionTimer -= dt;
    if (autoJoin)
    {
        if (autoShowBox)
        {
            ShowMessageBox(kInitializingText, 0, nullptr, nullptr);
            autoShowBox = false;
            autoConnect = true;
        }
        else if (autoConnect)
        {
            // One attempt per interval, the box up meanwhile: a host still starting gets its 20 s.
            joinWait -= dt;
            if (joinWait <= 0) AutoJoinSession();
            if (!autoJoin) autoConnect = false;
        }
    }
    // The host's going on and the file's readiness may come in either order, and the fade starts
    // when both hold. Without proceedFadeStarted each pass would set the timer back to 0.5 s and
    // the lobby would never be left.
    if (hostProceeded && HB_Net::ScenarioFileReady && !proceedFadeStarted)
    {
        StartLeaving();
        proceedFadeStarted = true;
        return;
    }
    if (transitionTimer > 0) return;
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    if (!stack) return;
    // Tested first, so a match that is ready wins over a lost connection and over Back.
    if (hostProceeded && HB_Net::ScenarioFileReady)
    {
        hostProceeded = false;
        // A box on top would keep ReplaceWith from popping this lobby.
        stack->PopScreenIfTop(&TheMessageBox());
        ReplaceWith(*this, TheGameScreen());
    }
    else if (connectionLost)
    {
        connectionLost = false;
        transition = -1;
        EmptyStackTo(TheMultiplayerScreen());
    }
    else if (transition == 0)
    {
        transition = -1;
        ReplaceWith(*this, TheMultiplayerScreen());
    }
}

// Built on the first call and kept until the program ends, so pointers to it on the stack stay
// valid.
MPHostScreen& TheMPHostScreen()
{
    static MPHostScreen screen;
    return screen;
}

MPJoinScreen& TheMPJoinScreen()
{
    static MPJoinScreen screen;
    return screen;
}
