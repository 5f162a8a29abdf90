/*
 * Lets the player choose between hosting and joining a network game and turns that choice into a
 * running session. Load ends whatever battle or session is left over and builds the gadgets;
 * HandleInput checks the fields and raises flags; Update acts on them, so the blocking connection
 * attempt and the changes of screen happen there. The two static flags carry a Proceed click
 * through two updates, and transition with transitionTimer delays leaving until the fade has run.
 * The free functions supply and check names, addresses and checksums.
 */
#include "ui/screens/multiplayer_screen.h"

#include <algorithm>
#include <cctype>

#include "Net/dp8/dp_transport.h"
#include "Net/net_manager.h"
#include "Net/net_session.h"
#include "platform/net/local_address.h"
#include "platform/net/net.h"
#include "platform/sys/settings.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/scenario.h"
#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "ui/popups/message_box.h"
#include "ui/screen_id.h"
#include "ui/screens/lobby_screens.h"
#include "ui/screens/main_menu.h"
#include "util/common_tables.h"
#include "util/data_checksums.h"
#include "util/options.h"
#include "view/audio/audio_layer.h"

bool MultiplayerScreen::proceedRequested = false;
bool MultiplayerScreen::connectPending = false;

namespace
{
// The values are gadget slots, and HandleInput walks them from kSwitch to kAddress, so they must
// stay contiguous with those two at the ends.
enum Gadgets
{
    kSwitch = 0,
    kProceed = 1,
    kBack = 2,
    kName = 3,
    kAddress = 4
};

LocalAddressSource addressSource = nullptr;

// Creates the options on first use, so callers can take the reference without a null check.
AIOptionsC& Options()
{
    if (!current_options) current_options = new AIOptionsC();
    return *current_options;
}

// The cast is unchecked: index must be kName or kAddress, the slots MakeField fills. An empty slot
// comes back as null.
HB_UI::TextEdit* Field(const GameWindowClass& s, int index)
{
    return static_cast<HB_UI::TextEdit*>(s.GetGadget(index));
}

std::string FieldText(const GameWindowClass& s, int index)
{
    const HB_UI::TextEdit* f = Field(s, index);
    return f ? f->GetText() : std::string();
}

HB_UI::TextEdit* MakeField(GameWindowClass& s, int index, const HB_UI::Rect& r, int length)
{
    auto* field = new HB_UI::TextEdit();
    s.SetGadget(field, index);
    field->SetFont("Times_AA_14");
    field->SetFontScale(2.0f);
    field->SetColor(0, 0, 0, 255);
    field->SetMaxLength(length);
    field->SetRect(r.left, r.top, r.right, r.bottom);
    return field;
}

HB_UI::Button* MakeCableButton(GameWindowClass& s, int index, const char* image1, const char* image2,
                               const HB_UI::Rect& r)
{
    auto* b = new HB_UI::Button();
    b->SetStateImage(1, image1, 8);
    b->SetStateImage(2, image2, 8);
    b->SetRect(r);
    b->SetHoverSound("highbeep.wav");
    b->SetClickSound("ClickD.wav");
    s.SetGadget(b, index);
    return b;
}

// True only for the fade-in. Update waits for that one but keeps running in the fade to black,
// because its leave timer must count down then.
bool FadingFromBlack(const GameWindowClass& s)
{
    return s.fading && !s.fadeToBlack;
}

void ShowOk(const std::string& text)
{
    ShowMessageBox(text, MSGBOX_OK, nullptr, nullptr);
}
}  // namespace

// Without a net manager, or when no cause is known, the plain failure text stands alone; otherwise
// the cause follows after two spaces.
std::string HostFailedText()
{
    const HB_Net::NetManager* net = HB_Net::GetNetManager();
    const std::string cause =
        net ? HB_Net::HostFailureCause(net->lastError, net->connectionSettings.port) : "";
    return cause.empty() ? std::string(kCreateFailedText) : std::string(kCreateFailedText) + "  " + cause;
}

LocalAddressSource SetLocalAddressSource(LocalAddressSource source)
{
    const LocalAddressSource old = addressSource;
    addressSource = source;
    return old;
}

std::string GetLocalAddress()
{
    return addressSource ? addressSource() : net::LocalIPv4Address();
}

std::vector<std::string> GetLocalAddresses()
{
    if (!addressSource) return net::LocalIPv4Addresses();
    std::string one = addressSource();
    if (one.empty()) return {};
    return {std::move(one)};
}

bool IsUsablePlayerName(const std::string& name)
{
    if (name.empty() || name.size() > static_cast<std::size_t>(kPlayerNameLength)) return false;
    const bool printable = std::all_of(name.begin(), name.end(),
                                       [](char c)
                                       {
                                           const auto u = static_cast<unsigned char>(c);
                                           return u >= 0x20 && u < 0x7F;
                                       });
    return printable && name.find_first_not_of(' ') != std::string::npos;
}

// A usable stored name wins unless it is the placeholder. Otherwise the login name is filtered and
// cut: "Map-Room 12 north" loses the hyphen and blanks and stops at ten characters as
// "MapRoom12n".
std::string ProposedPlayerName(const std::string& stored, const std::string& userName)
{
    if (stored != HB_Util::kDefaultPlayerName && IsUsablePlayerName(stored)) return stored;
    std::string name;
    for (char c : userName)
    {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) == 0 && c != '.' && c != '_') continue;
        if (name.size() == static_cast<std::size_t>(kPlayerNameLength)) break;
        name += c;
    }
    // Fails when the filter left nothing, or when the locale let a letter outside ASCII through.
    if (IsUsablePlayerName(name)) return name;
    return IsUsablePlayerName(stored) ? stored : std::string(HB_Util::kDefaultPlayerName);
}

bool IsUsableAddress(const std::string& address)
{
    if (address.empty() || address.size() > static_cast<std::size_t>(kAddressLength) || address[0] == '-')
        return false;
    return std::all_of(address.begin(), address.end(),
                       [](char c)
                       {
                           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                                  (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
                       });
}

std::string JoinAddressToShow(const std::string& kept)
{
    // The options' first-run "0.0.0.0" names no machine a player can reach.
    if (!IsUsableAddress(kept) || kept == "0.0.0.0") return std::string(kJoinAddressDefault);
    return kept;
}

bool EnsureDataFileChecksums(void (*onOk)())
{
    if (HB_Util::DataFileChecksumsComplete()) return true;
    // A file missing at an earlier visit may be there now; two machines
    // comparing a partial table would compare zeros.
    HB_Util::ResetDataFileChecksums();
    if (HB_Util::ComputeDataFileChecksums() && HB_Util::DataFileChecksumsComplete()) return true;
    ShowMessageBox(kMissingFileText + HB_Util::ChecksumLastError(), MSGBOX_OK, onOk, nullptr);
    return false;
}

MultiplayerScreen::MultiplayerScreen() : GameWindowClass(false)
{
    flags = SCREEN_FLAG_OPAQUE | SCREEN_FLAG_SHOW_CURSOR;
}

MultiplayerScreen::~MultiplayerScreen() = default;

void MultiplayerScreen::Load()
{
    // A second Load while loaded would repeat the clean-up below and close a live session.
    if (loaded) return;
    GameWindowClass::Load();
    CurrentScreenId = SCREEN_MULTIPLAYER;
    // A battle that ended with a lost connection is still up: it ends here, before
    // a new session sets up the roster. Ended later (by the scenario selection), it
    // would take the new session's players with it.
    if (current_scenario) end_battle();
    if (SAI::current_player_manager) SAI::current_player_manager->CreateDefaultPlayers();
    if (HB_Net::NetManager* net = HB_Net::GetNetManager())
    {
        net->RequestPhase(HB_Net::kPhaseMenus);
        // Closing also when the transport already thinks it is down: the link and the roster go back.
        if (dp_is_connected() || net->connected) net->CloseSession();
        // Nor does the lost battle's clock run or stand paused into the next session.
        net->started = false;
        net->paused = false;
    }
    proceedRequested = connectPending = false;
    hostMode = true;
    // A loss reported while this screen was leaving belongs to that visit.
    connectionLost = false;
    transition = -1;
    transitionTimer = 1.0f;
    enteredAddress.clear();

    SetBackground(0, "Multiplayer\\Multiplayer_Screen.bmp", 0);
    if (HB_Util::Bitmap* b = GetBackground(0))
    {
        b->DestRect = HB_Util::Rect{0, 0, 1024, 768};
        b->TilesDirty = true;
    }
    SelectBackground(0);
    auto* sw = new HB_UI::Switch();
    sw->SetStateImage(0, "Gizmos\\Basic_Switch_L.bmp", 0);
    sw->SetStateImage(1, "Gizmos\\Basic_Switch_R.bmp", 0);
    sw->SetRect(HB_UI::Rect{718, 180, 802, 296});
    sw->SetClickSound("ClickD.wav");
    sw->SetState(hostMode ? 0 : 1);
    SetGadget(sw, kSwitch);
    MakeCableButton(*this, kProceed, "Gizmos\\B_Cable_1.bmp", "Gizmos\\B_cable_1.bmp", {908, 655, 991, 739});
    MakeCableButton(*this, kBack, "Gizmos\\A_Cable_1.bmp", "Gizmos\\A_cable_1.bmp", {33, 658, 110, 737});
    HB_UI::TextEdit* name = MakeField(*this, kName, {355, 422, 670, 474}, kPlayerNameLength);
    // The stored name is cut to the field's length before it is judged, so a longer one can
    // survive as its first ten characters instead of being refused for its size.
    name->SetText(ProposedPlayerName(Options().player_name.substr(0, kPlayerNameLength), sys::UserName()),
                  true);
    HB_UI::TextEdit* address = MakeField(*this, kAddress, {355, 625, 670, 675}, kAddressLength);
    address->SetAllowedCharacters("0123456789.-abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    address->SetText(GetLocalAddress().substr(0, kAddressLength), true);
    address->SetEnabled(!hostMode);

    EnsureDataFileChecksums(nullptr);
    StartFade(false, 0.4f);
    loaded = true;
}

void MultiplayerScreen::Unload()
{
    if (!loaded) return;
    GameWindowClass::Unload();
}

bool MultiplayerScreen::HandleInput(float dt)
{
    // Once a way out is chosen no further click counts, which keeps Back from being taken twice
    // during the fade.
    if (IsFading() || transition >= 0) return false;
    const bool used = GameWindowClass::HandleInput(dt);
    HB_UI::TextEdit* name = Field(*this, kName);
    HB_UI::TextEdit* address = Field(*this, kAddress);
    AIOptionsC& o = Options();
    // Copies the fields into the options in memory. When hosting, the address field shows this
    // machine's own address, which must not replace the host address kept for joining.
    auto keepFields = [&]
    {
        o.player_name = FieldText(*this, kName).substr(0, AIOptionsC::kMaxShortText);
        if (!hostMode) o.network_address = FieldText(*this, kAddress).substr(0, AIOptionsC::kMaxShortText);
    };
    // The switch comes first, so a Proceed handled in the same pass already sees the new mode. A
    // refused Proceed breaks out, and Back is then not looked at in that pass.
    for (int i = kSwitch; i <= kAddress; ++i)
    {
        HB_UI::Gadget* g = GetGadget(i);
        if (!g || !g->clicked) continue;
        if (i == kSwitch)
        {
            // The switch turns its own picture in its next Update.
            hostMode = !hostMode;
            if (!address) continue;
            if (!hostMode)
            {
                address->SetText(JoinAddressToShow(o.network_address.substr(0, kAddressLength)), true);
                address->SetEnabled(true);
            }
            else
            {
                // The typed address is saved before the next line overwrites it with the local
                // one; switching back to join shows it again if it is usable.
                o.network_address = address->GetText().substr(0, AIOptionsC::kMaxShortText);
                address->SetText(GetLocalAddress().substr(0, kAddressLength), true);
                address->SetEnabled(false);
            }
        }
        else if (i == kProceed)
        {
            // Kept in a member because the join happens in a later Update.
            enteredAddress = FieldText(*this, kAddress);
            // Hosting uses no address: a machine without one can still host.
            if (!hostMode && !IsUsableAddress(enteredAddress))
            {
                ShowOk(kEnterAddressText);
                break;
            }
            if (!name || !IsUsablePlayerName(name->GetText()))
            {
                ShowOk(kEnterNameText);
                break;
            }
            if (!EnsureDataFileChecksums(nullptr)) break;
            keepFields();
            proceedRequested = true;
        }
        else if (i == kBack)
        {
            keepFields();
            transition = 2;
            // Longer than the 0.4 second fade, so the screen is black before Update swaps it.
            transitionTimer = 0.5f;
            StartFade(true, 0.4f);
        }
    }
    return used;
}

// Works in stages: a Proceed request puts up the box, the next update connects, and after that the
// timer decides when to leave. Each of the first two stages returns early, so the timer does not
// run in them.
void MultiplayerScreen::Update(float dt)
{
    GameWindowClass::Update(dt);
    update_music();
    if (FadingFromBlack(*this)) return;
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    HB_Net::NetManager* net = HB_Net::GetNetManager();
    if (proceedRequested)
    {
        // Shown one update before the blocking call, so that it is drawn.
        ShowMessageBox(kInitializingText, 0, nullptr, nullptr);
        proceedRequested = false;
        connectPending = true;
        return;
    }
    if (connectPending)
    {
        // Cleared before the attempt, so one click leads to one try whatever the result.
        connectPending = false;
        bool ok = false;
        if (net)
        {
            // Player 0 takes the name just typed; the session sets the roles.
            if (SAI::current_player_manager) SAI::current_player_manager->CreateDefaultPlayers();
            ok = hostMode ? net->HostSession() : net->JoinSession(enteredAddress.c_str());
        }
        // The waiting box has to go before a result box is shown; popped afterwards, the result
        // would be what is taken down.
        if (stack) stack->PopScreenIfTop(&TheMessageBox());
        if (ok)
        {
            transition = 1;
            transitionTimer = 0.5f;
            StartFade(true, 0.4f);
        }
        else if (hostMode)
        {
            ShowOk(HostFailedText());
        }
        else
        {
            ShowOk(net && net->lastError == static_cast<std::int32_t>(net::kSessionFull) ? kGameFullText
                                                                                         : kJoinFailedText);
        }
        return;
    }
    // Runs below zero while the screen idles; each way out sets it afresh.
    transitionTimer -= dt;
    if (transitionTimer > 0 || !stack) return;
    // A way out already chosen takes precedence over a lost connection.
    if (transition < 0 && connectionLost)
    {
        // The flag is dropped first, then the whole stack is emptied, whatever lies on it, and
        // this screen becomes the only one.
        connectionLost = false;
        while (stack->TopScreen()) stack->PopScreen();
        stack->PushScreen(this, 0);
    }
    else if (transition == 1)
    {
        // Reset at once, so that a further update of this lasting object cannot leave a second
        // time.
        transition = -1;
        stack->PopScreenIfTop(this);
        if (hostMode)
            stack->PushScreen(&TheMPHostScreen(), 0);
        else
            stack->PushScreen(&TheMPJoinScreen(), 0);
    }
    else if (transition == 2)
    {
        transition = -1;
        stack->PopScreenIfTop(this);
        // Leaving for the main menu ends the session; the way to a lobby above leaves it open for
        // the game to come.
        if (net) net->CloseSession();
        stack->PushScreen(&TheMainMenuScreen(), 0);
    }
}

// Only marks the loss and starts the fade; Update rebuilds the stack once the half second is over.
// The fade also blocks input while it runs.
void MultiplayerScreen::OnConnectionLost()
{
    transitionTimer = 0.5f;
    StartFade(true, 0.4f);
    connectionLost = true;
}

void MultiplayerScreen::Render()
{
    GameWindowClass::Render();
    RenderFade();
}

MultiplayerScreen& TheMultiplayerScreen()
{
    static MultiplayerScreen screen;
    return screen;
}
