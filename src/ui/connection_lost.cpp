/*
 * Finds the screen that must react to a lost connection and passes the turn engine's requests on
 * to the interface. Lookup turns CurrentScreenId into a screen and its leaving call, either built
 * in or taken from the table that SetConnectionLostScreen fills. InterfaceScreenSink forwards to
 * the free functions and to the registered battle screen calls, and Callback lets a message box
 * button start the same return path.
 */
#include "ui/connection_lost.h"

#include <array>

#include "Net/game_events.h"
#include "ui/interface_controller.h"
#include "ui/popups/message_box.h"
#include "ui/screen_id.h"
#include "ui/screens/game_screen.h"
#include "ui/screens/lobby_screens.h"
#include "ui/screens/map_screen.h"
#include "ui/screens/multiplayer_screen.h"

namespace
{
struct Entry
{
    GameWindowClass* screen = nullptr;
    ConnectionLostCall onLost = nullptr;
};

constexpr std::int32_t kFirstId = 5, kLastId = 13;
// Indexed by id - kFirstId, so id 12 is slot 7. Only the slots of ids 11 to 13 are written or
// read.
std::array<Entry, kLastId - kFirstId + 1> registered{};
BattleScreenCalls battleScreen;

Entry Lookup(std::int32_t id)
{
    switch (id)
    {
        case SCREEN_MULTIPLAYER:
            return {&TheMultiplayerScreen(), [] { TheMultiplayerScreen().OnConnectionLost(); }};
        case SCREEN_MP_HOST:
            return {&TheMPHostScreen(), [] { TheMPHostScreen().OnConnectionLost(); }};
        case SCREEN_MP_JOIN:
            return {&TheMPJoinScreen(), [] { TheMPJoinScreen().OnConnectionLost(); }};
        case 8:
            return {&TheGameScreen(), [] { TheGameScreen().OnConnectionLost(); }};
        case 10:
            return {&TheMapScreen(), [] { TheMapScreen().OnConnectionLost(); }};
        case 11:
        case 12:
        case 13:
            return registered[static_cast<std::size_t>(id - kFirstId)];
        default:
            // An empty Entry, which ReturnToMultiplayerScreen takes as nothing to do.
            return {};
    }
}

MessageBoxCallback Callback(HB_Net::BoxAction action)
{
    switch (action)
    {
        case HB_Net::BoxAction::ReturnToMultiplayerScreen:
            return &ReturnToMultiplayerScreen;
        case HB_Net::BoxAction::SendClientCanceled:
            return &HB_Net::SendClientCanceled;
        default:
            return nullptr;
    }
}
}  // namespace

void SetConnectionLostScreen(std::int32_t id, GameWindowClass* screen, ConnectionLostCall onLost)
{
    if (id < 11 || id > kLastId) return;
    // Half a pair is stored as an empty entry, so a slot holds both pointers or neither.
    registered[static_cast<std::size_t>(id - kFirstId)] = screen && onLost ? Entry{screen, onLost} : Entry{};
}

void ReturnToMultiplayerScreen()
{
    const Entry entry = Lookup(CurrentScreenId);
    // The null tests must come first, because loaded is read through the pointer.
    if (!entry.screen || !entry.onLost || !entry.screen->loaded) return;
    const InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    if (!stack || !stack->IsOnStack(entry.screen)) return;
    entry.onLost();
}

void InterfaceScreenSink::ShowMessageBox(std::string_view text, int buttons, HB_Net::BoxAction onOk,
                                         HB_Net::BoxAction onCancel)
{
    ::ShowMessageBox(std::string(text), buttons, Callback(onOk), Callback(onCancel));
}

void InterfaceScreenSink::CloseMessageBox()
{
    ::CloseMessageBox();
}

// The leading :: matters: without it the method would call itself without end.
void InterfaceScreenSink::ReturnToMultiplayerScreen()
{
    ::ReturnToMultiplayerScreen();
}

void InterfaceScreenSink::SetHostProceeded()
{
    TheMPJoinScreen().SetHostProceeded();
}

void SetBattleScreenCalls(BattleScreenCalls calls)
{
    battleScreen = std::move(calls);
}

bool InterfaceScreenSink::IsBattleScreenLoaded() const
{
    // Calling an empty std::function throws, so each call is tested before use.
    return battleScreen.isLoaded && battleScreen.isLoaded();
}

void InterfaceScreenSink::StartFadeIn()
{
    // IsBattleScreenLoaded is virtual, so a derived sink's answer also decides whether the fade
    // starts.
    if (IsBattleScreenLoaded() && battleScreen.startFadeIn) battleScreen.startFadeIn();
}

InterfaceScreenSink& TheInterfaceScreenSink()
{
    static InterfaceScreenSink sink;
    return sink;
}
