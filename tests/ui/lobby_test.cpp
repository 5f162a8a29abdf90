// The multiplayer screen, the host and join lobbies and the lost-connection
// road, headless at the game's tick. The host side runs a real session on
// 127.0.0.1 (any free port); a bare transport client plays the other machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "Net/chat.h"
#include "Net/data_check.h"
#include "Net/dp8/dp_client.h"
#include "Net/dp8/dp_server.h"
#include "Net/dp8/dp_transport.h"
#include "Net/frame.h"
#include "Net/game_events.h"
#include "Net/net_manager.h"
#include "Net/net_screens.h"
#include "Net/net_session.h"
#include "Net/packet.h"
#include "Net/setup_messages.h"
#include "demodata/interface_art.h"
#include "platform/net/local_address.h"
#include "platform/net/net.h"
#include "sai/player_manager.h"
#include "ui/connection_lost.h"
#include "ui/font.h"
#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "ui/popups/message_box.h"
#include "ui/screen_id.h"
#include "ui/screens/game_screen.h"
#include "ui/screens/lobby_screens.h"
#include "ui/screens/main_menu.h"
#include "ui/screens/map_screen.h"
#include "ui/screens/multiplayer_screen.h"
#include "ui_fixture.h"
#include "util/common_tables.h"
#include "util/data_checksums.h"
#include "util/options.h"

namespace
{
using namespace std::chrono_literals;
using uitest::Mouse;

// Centres of clicks in screen pixels for the Proceed and Back buttons and, below, the host/join
// switch. The tests press buttons by position, as a player does, so a moved button has to be moved
// here too. The message box's OK is clicked at 512, 433 throughout.
constexpr int kProceedX = 949, kProceedY = 697, kBackX = 71, kBackY = 697;
constexpr int kSwitchX = 760, kSwitchY = 238;

// A fixed answer in place of the machine's real address, so the host's address field can be
// compared with an exact text on any computer. The addressGuard member installs it.
std::string FakeLocalAddress()
{
    return "192.168.7.9";
}

// Gives each test its own data directory, options, roster, network manager and screen stack, and
// points the program's globals at them. The screens themselves are shared objects that live on
// between tests, so TearDown has to undo what a test set on them.
class LobbyTest : public uitest::UiTest
{
protected:
    // The order matters: the data files and the tuning are in place before HB_Net::Init, and the
    // manager exists before Net() is used. The roster and the screen sink follow, and the stack
    // starts last, when what the screens reach for is there.
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(demodata::WriteDemoInterface(dir.Path()));
        // One small file for each name in the table, so the data check finds the set complete.
        // AMissingDataFileRefusesNetworkPlayUntilItIsThere removes one of them.
        for (std::string_view name : HB_Util::kDataFileNames)
            dir.Write("Data/Base/" + std::string(name), "data of " + std::string(name));
        // The checksum table is shared by the whole process; results computed from an earlier
        // test's directory must not count for this one.
        HB_Util::ResetDataFileChecksums();
        net::Tuning t = savedTuning_;
        t.listenAddress = "127.0.0.1";
        // Port 0 lets the system choose a free port, so parallel runs do not collide. The port
        // really opened is read back with server_listening_port().
        t.defaultPort = 0;
        // Generous: a search ends at the host's answer, a connect when made.
        // The tests of joins nobody answers shorten the search (NobodyAnswers).
        t.connectTimeoutMs = 10000;
        t.enumRetryIntervalMs = 1000;
        net::SetTuning(t);
        // Holds a reference to the former options while the test's own take their place; TearDown
        // hands them back.
        saved_ = current_options;
        current_options = new AIOptionsC();
        current_options->menu_music = false;
        current_options->player_name = "Ann";
        HB_Net::Init();
        Net().connectionSettings.port = 0;
        // The fixture owns the roster and the global is only a plain pointer to it, so TearDown
        // clears the global before the roster is destroyed.
        roster_ = std::make_unique<SAI::CPlayerManager>();
        SAI::current_player_manager = roster_.get();
        roster_->CreateDefaultPlayers();
        HB_Net::SetScreenSink(&TheInterfaceScreenSink());
        HB_Net::ScenarioFileReady = false;
        CurrentScreenId = 0;
        stack_.Start();
    }
    // Takes things down from the top: the screens leave while the session, roster and options
    // still exist, then the session and both transport ends close, and only then do the roster and
    // the network manager go.
    void TearDown() override
    {
        stack_.PopAllScreens();
        // Net() dereferences the manager, so its presence is checked first, for a SetUp that
        // stopped before HB_Net::Init.
        if (HB_Net::GetNetManager()) Net().CloseSession();
        client_shutdown();
        dp_shutdown();
        // A test that ended early may leave these requests set. The screens are shared, so the
        // next test to open a lobby would host, join or go on by itself.
        TheMPHostScreen().autoStart = false;
        TheMPJoinScreen().autoJoin = false;
        TheMPJoinScreen().hostProceeded = false;
        HB_Net::ScenarioFileReady = false;
        HB_Net::SetScreenSink(nullptr);
        HB_Net::Chat::ClearHistory();
        // The history and its limit belong to the Chat class, not to a lobby object, so the
        // five-line limit of a lobby would otherwise reach the next test.
        HB_Net::Chat::SetHistoryLimit(0);
        for (int id = 11; id <= 13; ++id) SetConnectionLostScreen(id, nullptr, nullptr);
        CurrentScreenId = 0;
        SAI::current_player_manager = nullptr;
        roster_.reset();
        HB_Net::Shutdown();
        current_options = saved_;
        HB_Util::ResetDataFileChecksums();
        net::SetTuning(savedTuning_);
        UiTest::TearDown();
    }
    // One pass of the game loop in a fixed order: input, screens, network, picture. The step is
    // 0.067 s of game time, about 15 passes a second, whatever the real time spent. Tests that
    // must see a queued event before the network pass call HandleInput alone instead.
    void Tick(const ScreenInputRecord& in = {})
    {
        SetScreenInput(in);
        stack_.HandleInput(0.067f);
        stack_.Update(0.067f);
        HB_Net::Tick();
        stack_.Render();
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) Tick();
    }
    // Three passes: the pointer arrives, the button goes down, the button comes up in the same
    // place. Pressing and releasing in one pass would give the gadget no change to see.
    void Click(int x, int y)
    {
        Tick(Mouse(x, y));
        Tick(Mouse(x, y, true));
        Tick(Mouse(x, y));
    }
    // The second pass has no key in it, so two calls in a row count as two separate presses.
    void Key(std::uint8_t code)
    {
        ScreenInputRecord r;
        r.wentDown[code] = 1;
        Tick(r);
        Tick();
    }
    // Waits in real time, because sockets need it, while each pass still advances the game by
    // 0.067 s; screen timers therefore run much faster than the clock. The short sleep leaves the
    // processor to the transport. The condition is looked at once more after the limit, so a
    // success on the last moment counts.
    template <class Pred>
    bool TickUntil(Pred pred, std::chrono::milliseconds limit = 60000ms)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until)
        {
            Tick();
            if (pred()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return pred();
    }
    // Eight passes, 0.54 s of game time, go by before the test touches the screen.
    void Open(GameWindowClass& screen)
    {
        stack_.PushScreen(&screen, 0);
        Ticks(8);
    }
    // The cast is unchecked: the index must be that of a text field. On the multiplayer screen 3
    // is the name and 4 the address; in the join lobby 1 is the chat line.
    HB_UI::TextEdit* Field(GameWindowClass& s, int index)
    {
        return static_cast<HB_UI::TextEdit*>(s.GetGadget(index));
    }
    // The text of the message box when it is the top screen. An empty result therefore also stands
    // for no box being on top.
    std::string Box() const
    {
        return stack_.TopScreen() == &TheMessageBox() ? TheMessageBox().text : std::string();
    }
    // A bare transport client of this build joins the hosted session and
    // sends the first frame a client sends, with this machine's data checksums.
    bool JoinAsClient(const char* name)
    {
        // The build identifier travels with the join request as its extra data. The host must be
        // listening already, since the port is asked from the server in this same process.
        const std::string& build = HB_Net::BuildIdentifier();
        if (!client_join(name, "127.0.0.1", server_listening_port(), nullptr, build.data(), build.size()))
            return false;
        // The host's own table (one process): as the multiplayer screen computes it before hosting.
        HB_Util::ComputeDataFileChecksums();
        // A client frame carrying only the checksum event, packed and sent as the raw bytes a real
        // client would send. A packet that cannot be serialized counts as a failed join.
        HB_Util::RefPtr<HB_Net::ClientFrame> frame(new HB_Net::ClientFrame);
        frame->AddEvent(HB_Net::DataChecksum::FromLocalTable());
        HB_Util::RefPtr<HB_Net::Packet> packet(new HB_Net::Packet(frame.Get()));
        const std::vector<std::uint8_t>* bytes = packet->Serialize();
        return bytes && client_send(bytes->data(), bytes->size());
    }
    static HB_Net::NetManager& Net() { return *HB_Net::GetNetManager(); }
    // Joins go to a port where nobody answers: a short search will do.
    static void NobodyAnswers()
    {
        // Starts from the tuning SetUp installed, so the other values stay. It must be called
        // before the join is begun, and TearDown restores the original tuning.
        net::Tuning t = net::GetTuning();
        t.enumRetryIntervalMs = 30;
        net::SetTuning(t);
        Net().connectionSettings.port = 1;
    }

    // Read while the fixture is being built, before SetUp changes the tuning, so it holds the
    // values to return to.
    net::Tuning savedTuning_ = net::GetTuning();
    HB_Util::RefPtr<AIOptionsC> saved_;
    std::unique_ptr<SAI::CPlayerManager> roster_;
    InterfaceControllerClass stack_;
    // The capture itself makes the switch: building the guard installs the fake source and keeps
    // the former one. A test may install yet another source, as the hosting test without a network
    // does, and the former one still comes back at the end.
    hbtest::OnExit addressGuard{[old = SetLocalAddressSource(&FakeLocalAddress)]
                                { SetLocalAddressSource(old); }};
};

// ---------------------------------------------------------------- rules

TEST(LobbyRules, LocalAddressSkipsLoopback)
{
    EXPECT_EQ(net::PickLocalIPv4Address({"127.0.0.1", "127.0.1.1", "10.0.0.4", "192.168.1.2"}), "10.0.0.4");
    EXPECT_EQ(net::PickLocalIPv4Address({"127.0.0.1", "127.0.1.1"}), "");
    // The unspecified address and text that is no address are passed over rather than ending the
    // search.
    EXPECT_EQ(net::PickLocalIPv4Address({"0.0.0.0", "not an address", "172.16.0.1"}), "172.16.0.1");
    EXPECT_EQ(net::PickLocalIPv4Address({}), "");
}

TEST(LobbyRules, NamesAndAddressesAreCheckedBeforeUse)
{
    struct Case
    {
        const char* text;
        bool name, address;
    };
    // The limits shown by the table: ten characters make a name and eleven do not, while eleven
    // still do for an address and seventeen do not. A space inside, a leading dash or a slash is
    // allowed in a name but not in an address. Control characters and bytes outside ASCII are
    // refused in both.
    const Case cases[] = {
        {"Ann", true, true},           {"", false, false},
        {"   ", false, false},         {"Ann Lee", true, false},
        {"0123456789", true, true},    {"0123456789A", false, true},
        {"a\tb", false, false},        {"192.168.1.20", false, true},
        {"host-1.lan", true, true},    {"-x", true, false},
        {"a/b", true, false},          {"12345678901234567", false, false},
        {"caf\xc3\xa9", false, false}, {"a\x7F", false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsUsablePlayerName(c.text), c.name) << c.text;
        EXPECT_EQ(IsUsableAddress(c.text), c.address) << c.text;
    }
}

// Only indexes 0 and 1 have a player here; -1, -5 and 7 fall outside the roster and must give the
// system's label instead of reading a player that is not there.
TEST_F(LobbyTest, ChatLinesNameTheirSenderAndStrangersAreTheSystem)
{
    roster_->SetPlayerName(1, "Bob");
    struct Case
    {
        int sender;
        const char* shown;
    };
    for (const Case& c : {Case{-1, "System: hi"}, Case{0, "Ann: hi"}, Case{1, "Bob: hi"},
                          Case{7, "System: hi"}, Case{-5, "System: hi"}})
    {
        HB_Util::RefPtr<HB_Net::Chat> line(new HB_Net::Chat(c.sender, "hi", HB_Net::Chat::kEverybody));
        // Set by hand, so the index under test is certain whatever the constructor stored.
        line->playerIndex = c.sender;
        EXPECT_EQ(LobbyChatLine(*line), c.shown) << c.sender;
    }
}

// Two players of one name are told apart by their roles, the same on both
// machines; what the other player sent as a name is shown fit for the screen.
TEST_F(LobbyTest, ChatLinesTellTwoPlayersOfOneNameApartAndShowHostileNamesSafely)
{
    struct Case
    {
        bool network;
        const char *host, *client, *hostShown, *clientShown;
    };
    // These differ only in their last character, at place 301. Once cut for the screen they look
    // the same, so the roles must be added by comparing the shown names, not the stored ones. The
    // strings must outlive the table, which keeps only pointers to them.
    const std::string longName(300, 'x'), longerName = longName + "y";
    // Names are compared without regard to case, so Ann and ann get their roles too. Each
    // unprintable byte becomes one question mark: escape, newline and 0xFF in the fourth case give
    // three of them, while the printable "[2J" stays.
    const Case cases[] = {
        {true, "Ann", "Ann", "Ann (host)", "Ann (client)"},
        {true, "Ann", "ann", "Ann (host)", "ann (client)"},
        {true, "Ann", "Bob", "Ann", "Bob"},
        {false, "Ann", "Ann", "Ann", "Ann"},  // against the computer nobody is confused
        {true, "Ann", "A\x1b[2J\n\xff", "Ann", "A?[2J??"},
        {true, "Ann", longName.c_str(), "Ann", "xxxxxxxxxxxxxxx"},
        {true, longName.c_str(), longerName.c_str(), "xxxxxxxxxxxxxxx (host)", "xxxxxxxxxxxxxxx (client)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.host) + " / " + c.client);
        if (c.network)
            roster_->SetupNetworkHost();
        else
            roster_->SetupVsComputer();
        roster_->SetPlayerName(0, c.host);
        roster_->SetPlayerName(1, c.client);
        for (int sender : {0, 1})
        {
            HB_Util::RefPtr<HB_Net::Chat> line(new HB_Net::Chat(sender, "hi", HB_Net::Chat::kEverybody));
            line->playerIndex = sender;
            EXPECT_EQ(LobbyChatLine(*line), std::string(sender == 0 ? c.hostShown : c.clientShown) + ": hi");
        }
        EXPECT_EQ(std::string(roster_->GetPlayerName(1)), c.client);  // what is kept and sent is untouched
    }
}

// The name field offers the login name while the options hold only the placeholder.
TEST(LobbyRules, TheNameFieldStartsWithTheLoginNameInPlaceOfThePlaceholder)
{
    struct Case
    {
        const char *stored, *user, *proposed;
    };
    // A usable stored name wins over the login name. Otherwise the login name loses the characters
    // that do not fit and is cut to ten: "very-long.user" becomes "verylong.user" and then
    // "verylong.u". If nothing is left of it, the placeholder itself is proposed.
    const Case cases[] = {
        {"Player", "jsmith", "jsmith"},
        {"Ann", "jsmith", "Ann"},
        {"Player", "very-long.user", "verylong.u"},
        {"Player", "", "Player"},
        {"Player", "-\x01\xc3\xa9", "Player"},
        {"", "bob", "bob"},
        {"", "", "Player"},
        {"a\tb", "", "Player"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ProposedPlayerName(c.stored, c.user), c.proposed) << c.stored << " / " << c.user;
        // Whatever went in, the proposal must pass the screen's own check, or Proceed would refuse
        // a name the player never typed.
        EXPECT_TRUE(IsUsablePlayerName(ProposedPlayerName(c.stored, c.user)));
    }
}

// ---------------------------------------------------------------- multiplayer screen

TEST_F(LobbyTest, FieldsAreCheckedAndTheJoinAddressSurvivesSwitching)
{
    // Set before the screen opens, because the join field is filled from the options.
    current_options->network_address = "10.1.1.1";
    Open(TheMultiplayerScreen());
    MultiplayerScreen& s = TheMultiplayerScreen();
    EXPECT_EQ(CurrentScreenId, 5);
    ASSERT_TRUE(s.hostMode);
    EXPECT_EQ(Field(s, 3)->GetText(), "Ann");
    EXPECT_EQ(Field(s, 4)->GetText(), "192.168.7.9");
    // While hosting, the field only shows this machine's address, so it cannot be edited.
    EXPECT_FALSE(Field(s, 4)->enabled);

    // The switch's picture follows the choice: state 0 shows HOST, state 1 JOIN.
    Click(kSwitchX, kSwitchY);
    ASSERT_FALSE(s.hostMode);
    EXPECT_EQ(s.GetGadget(0)->state, 1);
    EXPECT_TRUE(Field(s, 4)->enabled);
    EXPECT_EQ(Field(s, 4)->GetText(), "10.1.1.1");
    Field(s, 4)->SetText("10.2.2.2", true);
    Click(kSwitchX, kSwitchY);
    EXPECT_EQ(s.GetGadget(0)->state, 0);
    EXPECT_EQ(Field(s, 4)->GetText(), "192.168.7.9");
    Click(kSwitchX, kSwitchY);
    EXPECT_EQ(s.GetGadget(0)->state, 1);
    EXPECT_EQ(Field(s, 4)->GetText(), "10.2.2.2");

    struct Case
    {
        const char* name;
        const char* address;
        const char* box;
    };
    // The three switches above left the screen in join mode, where the address counts. Each case
    // spoils one field and leaves the other usable, so the box must name the right one.
    for (const Case& c : {Case{"Ann", "", kEnterAddressText}, Case{"Ann", "10.0.0.1;rm", kEnterAddressText},
                          Case{"", "10.0.0.1", kEnterNameText}, Case{"  ", "10.0.0.1", kEnterNameText}})
    {
        Field(s, 3)->SetText(c.name, true);
        Field(s, 4)->SetText(c.address, true);
        Click(kProceedX, kProceedY);
        EXPECT_EQ(Box(), c.box) << c.name << "/" << c.address;
        // A refused entry must not leave a request behind, or the screen would begin to connect
        // once the box is closed.
        EXPECT_FALSE(MultiplayerScreen::proceedRequested);
        Click(512, 433);  // OK
        Ticks(2);
        ASSERT_EQ(stack_.TopScreen(), &s);
    }
}

// A first run keeps "0.0.0.0", which no join reaches: the field offers this
// machine instead, and a kept address a join could use stays as it was.
TEST_F(LobbyTest, TheJoinFieldOffersAnAddressAJoinCanReach)
{
    struct Case
    {
        const char* kept;
        const char* shown;
    };
    for (const Case& c : {Case{"0.0.0.0", "127.0.0.1"}, Case{"", "127.0.0.1"}, Case{"-x", "127.0.0.1"},
                          Case{"10.1.1.1", "10.1.1.1"}, Case{"host-1.lan", "host-1.lan"}})
        EXPECT_EQ(JoinAddressToShow(c.kept), c.shown) << c.kept;

    // The rest of the test relies on fresh options holding the default address, so this is checked
    // first.
    ASSERT_EQ(current_options->network_address, HB_Util::kDefaultNetworkAddress);
    Open(TheMultiplayerScreen());
    Click(kSwitchX, kSwitchY);
    ASSERT_FALSE(TheMultiplayerScreen().hostMode);
    EXPECT_EQ(Field(TheMultiplayerScreen(), 4)->GetText(), "127.0.0.1");
}

TEST(LobbyRules, TheHostLobbyTellsWhereToJoin)
{
    struct Case
    {
        std::vector<std::string> addresses;
        int port;
        const char* line;
    };
    // At most two addresses are named, in the order given, so the third of the second case is left
    // out. With no address the line falls back to loopback and says so. Port 0 means nothing is
    // open, and the line is empty.
    const Case cases[] = {
        {{"192.168.7.9"}, 1944, "192.168.7.9, port 1944"},
        {{"10.0.0.4", "192.168.1.2", "172.16.0.1"}, 2000, "10.0.0.4 or 192.168.1.2, port 2000"},
        {{}, 1944, "127.0.0.1, port 1944 (no network: this computer only)"},
        {{"10.0.0.4"}, 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(HostJoinLine(c.addresses, c.port), c.line) << c.port;
    // The list form drops loopback, unspecified and unreadable entries like the single one, and
    // also a repeated address, keeping the order of first appearance.
    EXPECT_EQ(
        net::PickLocalIPv4Addresses({"127.0.0.1", "10.0.0.4", "10.0.0.4", "0.0.0.0", "x", "172.16.0.1"}),
        (std::vector<std::string>{"10.0.0.4", "172.16.0.1"}));
}

TEST_F(LobbyTest, HostingNeedsNoAddressAndLeadsToTheHostLobby)
{
    // An empty address stands for a machine without a network. Hosting must not depend on it.
    SetLocalAddressSource([] { return std::string(); });
    Open(TheMultiplayerScreen());
    Field(TheMultiplayerScreen(), 3)->SetText("Ann", true);
    Click(kProceedX, kProceedY);
    EXPECT_EQ(Box(), kInitializingText);
    ASSERT_TRUE(TickUntil([&] { return stack_.TopScreen() == &TheMPHostScreen(); }));
    EXPECT_EQ(stack_.Depth(), 1);
    EXPECT_TRUE(dp_is_connected());
    EXPECT_NE(server_listening_port(), 0);
    EXPECT_EQ(current_options->player_name, "Ann");
    // The lobby shows where the other machine joins: the port really open.
    std::vector<std::string> drawn;
    HB_Util::SetTextObserver([&](const HB_Util::DrawnText& t) { drawn.push_back(t.text); });
    // The observer writes into the local list. Declared after it, the guard is destroyed first, so
    // the observer is gone before the list is.
    hbtest::OnExit observerGuard{[] { HB_Util::SetTextObserver(nullptr); }};
    Tick();
    const std::string line = HostJoinLine({}, server_listening_port());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), line), drawn.end()) << line;
}

// The port is taken by another program: the screen's box says which port and what to do.
TEST_F(LobbyTest, HostingOnAPortInUseSaysWhichPortAndWhatToDo)
{
    // Takes a port for real: bound to 0, the socket gets a free one from the system, and
    // getsockname tells which. The socket stays open until the test ends, so the host cannot get
    // that port.
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(taken, 0);
    hbtest::OnExit closeTaken([taken] { ::close(taken); });
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = 0;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&at), &len), 0);
    const int port = ntohs(at.sin_port);
    Net().connectionSettings.port = port;
    std::vector<std::string> transportBoxes;
    // Collects the message boxes raised outside the screen stack, so the test can show there were
    // none.
    hbtest::MessageBoxSinkGuard boxes{[&](std::string_view caption, std::string_view text) {
        transportBoxes.push_back(std::string(caption) + "|" + std::string(text));
    }};

    Open(TheMultiplayerScreen());
    Field(TheMultiplayerScreen(), 3)->SetText("Ann", true);
    Click(kProceedX, kProceedY);
    const std::string expected = std::string(kCreateFailedText) + "  Port " + std::to_string(port) +
                                 " is in use by another program. Close it and try again.";
    ASSERT_TRUE(TickUntil([&] { return Box() == expected; })) << Box();
    // Only that box: no raw one naming a line of the transport before it.
    EXPECT_TRUE(transportBoxes.empty()) << transportBoxes.front();
    EXPECT_EQ(Net().lastError, net::kAddressInUse);
    EXPECT_FALSE(dp_is_connected());

    // The causes a player can act on, and a code for the rest.
    EXPECT_EQ(HB_Net::HostFailureCause(net::kOk, 1944), "");
    EXPECT_EQ(HB_Net::HostFailureCause(net::kProviderNotFound, 1944),
              "No network is available on this computer.");
    EXPECT_EQ(HB_Net::HostFailureCause(net::kFailed, 1944),
              "The network could not be opened on port 1944 (error 80004005).");
}

TEST_F(LobbyTest, AJoinToAnAddressThatDoesNotAnswerSaysSo)
{
    NobodyAnswers();
    Open(TheMultiplayerScreen());
    Click(kSwitchX, kSwitchY);
    Field(TheMultiplayerScreen(), 4)->SetText("127.0.0.1", true);
    Click(kProceedX, kProceedY);
    ASSERT_TRUE(TickUntil([&] { return Box() == kJoinFailedText; }));
    // The address is stored although the join failed, so the player finds it again for another
    // try.
    EXPECT_EQ(current_options->network_address, "127.0.0.1");
    Click(512, 433);
    Ticks(2);
    EXPECT_EQ(stack_.TopScreen(), &TheMultiplayerScreen());
    // The failed attempt must not leave the roster set up for a network game.
    EXPECT_FALSE(roster_->IsNetworkGame());
}

TEST_F(LobbyTest, AMissingDataFileRefusesNetworkPlayUntilItIsThere)
{
    // The missing file is reported twice, first on opening the screen and again on Proceed, since
    // closing the first box mends nothing.
    std::filesystem::remove(dir.Path() / "Data/Base" / std::string(HB_Util::kDataFileNames[4]));
    Open(TheMultiplayerScreen());
    EXPECT_EQ(Box(), kMissingFileText + std::string(HB_Util::kDataFileNames[4]));
    Click(512, 433);
    Ticks(3);
    ASSERT_EQ(stack_.TopScreen(), &TheMultiplayerScreen());
    Click(kProceedX, kProceedY);
    EXPECT_EQ(Box(), kMissingFileText + std::string(HB_Util::kDataFileNames[4]));
    EXPECT_FALSE(MultiplayerScreen::proceedRequested);
    Click(512, 433);
    Ticks(3);

    // The content differs from what SetUp wrote: hosting needs the file to be there and readable,
    // not to have a certain text. Proceed looks at the files anew, without the screen being
    // reopened.
    dir.Write("Data/Base/" + std::string(HB_Util::kDataFileNames[4]), "back again");
    Click(kProceedX, kProceedY);
    EXPECT_TRUE(HB_Util::DataFileChecksumsComplete());
    ASSERT_TRUE(TickUntil([&] { return stack_.TopScreen() == &TheMPHostScreen(); }));
}

TEST_F(LobbyTest, LoadClosesASessionAndBackGoesToTheMainMenu)
{
    // A session left open from before; the screen's Load must close it and return the network to
    // the menu phase.
    ASSERT_TRUE(Net().HostSession());
    Open(TheMultiplayerScreen());
    EXPECT_FALSE(dp_is_connected());
    EXPECT_EQ(Net().requestedPhase, HB_Net::kPhaseMenus);
    // Leaving by Back keeps the edited name as well, not only Proceed.
    Field(TheMultiplayerScreen(), 3)->SetText("Zed", true);
    Click(kBackX, kBackY);
    Ticks(10);
    EXPECT_EQ(stack_.TopScreen(), &TheMainMenuScreen());
    EXPECT_EQ(current_options->player_name, "Zed");
}

TEST_F(LobbyTest, ALossDuringBackIsNotCarriedIntoTheNextVisit)
{
    // The screen is one shared object, so a loss noted during the fade would still be set at the
    // next opening. It would then empty the stack and leave a depth of 1.
    Open(TheMultiplayerScreen());
    Click(kBackX, kBackY);
    ReturnToMultiplayerScreen();  // reported while Back fades: Back goes first
    Ticks(10);
    ASSERT_EQ(stack_.TopScreen(), &TheMainMenuScreen());
    while (stack_.TopScreen()) stack_.PopScreen();
    stack_.PushScreen(&TheMainMenuScreen(), 0);
    Open(TheMultiplayerScreen());
    Ticks(20);
    EXPECT_EQ(stack_.Depth(), 2);  // the menu is still below: nothing emptied the stack
}

// ---------------------------------------------------------------- lobbies

TEST_F(LobbyTest, HostProceedFollowsTheClientAndTellsItOnLeaving)
{
    ASSERT_TRUE(Net().HostSession());
    Open(TheMPHostScreen());
    EXPECT_EQ(CurrentScreenId, 6);
    HB_UI::Gadget* proceed = TheMPHostScreen().GetGadget(0);
    EXPECT_FALSE(proceed->enabled);
    // A click on the disabled button must start nothing: transition stays at -1, the value for no
    // way out chosen.
    Click(kProceedX, kProceedY);
    EXPECT_EQ(TheMPHostScreen().transition, -1);

    // Proceed opens up once the client has joined and its first frame is in, and shuts again when
    // the client goes. The host can therefore not go on alone.
    ASSERT_TRUE(JoinAsClient("Bob"));
    ASSERT_TRUE(TickUntil([&] { return proceed->enabled; }));
    client_shutdown();
    ASSERT_TRUE(TickUntil([&] { return !proceed->enabled; }));
    // Back with nobody there sends nothing.
    const int queued = Net().eventQueues[HB_Net::kPhaseEveryFrame].GetCount();
    Click(kBackX, kBackY);
    EXPECT_EQ(Net().eventQueues[HB_Net::kPhaseEveryFrame].GetCount(), queued);
    Ticks(10);
    EXPECT_EQ(stack_.TopScreen(), &TheMultiplayerScreen());
}

TEST_F(LobbyTest, HostProceedTellsTheClientAndGoesToTheSelection)
{
    ASSERT_TRUE(Net().HostSession());
    Open(TheMPHostScreen());
    ASSERT_TRUE(JoinAsClient("Bob"));
    HB_UI::Gadget* proceed = TheMPHostScreen().GetGadget(0);
    ASSERT_TRUE(TickUntil([&] { return proceed->enabled; }));
    // The queue of the phase current now. The reference is taken before the click, as proceeding
    // may change the phase.
    const HB_Net::EventQueue& queue = Net().eventQueues[static_cast<std::size_t>(Net().currentPhase)];
    const int before = queue.GetCount();
    // The click is spelled out so that its last step is HandleInput alone. A full Tick would run
    // the network pass, which may take the event from the queue before it is counted.
    Tick(Mouse(kProceedX, kProceedY));
    Tick(Mouse(kProceedX, kProceedY, true));
    SetScreenInput(Mouse(kProceedX, kProceedY));
    stack_.HandleInput(0.067f);
    ASSERT_EQ(queue.GetCount(), before + 1);
    EXPECT_EQ(queue.At(before)->GetClass(), &HB_Net::EventHostToScenario::ClassInfo);
    EXPECT_EQ(queue.At(before)->playerIndex, 0);
    ASSERT_TRUE(TickUntil([&] { return stack_.TopScreen() == &TheGameScreen(); }));
    EXPECT_EQ(stack_.Depth(), 1);
}

TEST_F(LobbyTest, ChatFieldSendsOnEnterAndEmptiesOnEscape)
{
    Open(TheMPJoinScreen());
    EXPECT_EQ(CurrentScreenId, 7);
    HB_UI::TextEdit* chat = Field(TheMPJoinScreen(), 1);
    // The chat line has the focus from the start, so the player can type without clicking first.
    EXPECT_EQ(TheMPJoinScreen().focusGadget.Get(), chat);
    EXPECT_EQ(chat->maxLength, kLobbyChatLength);
    const HB_Net::EventQueue& queue = Net().eventQueues[HB_Net::kPhaseEveryFrame];
    const int before = queue.GetCount();
    Key(UiKey::Enter);
    EXPECT_EQ(queue.GetCount(), before);  // empty: nothing
    chat->SetText("hello there", true);
    Key(UiKey::Escape);
    EXPECT_EQ(chat->GetText(), "");
    EXPECT_EQ(queue.GetCount(), before);
    chat->SetText("hello there", true);
    // Again HandleInput alone, so the line is still queued when it is looked at.
    ScreenInputRecord enter;
    enter.wentDown[UiKey::Enter] = 1;
    SetScreenInput(enter);
    stack_.HandleInput(0.067f);
    ASSERT_EQ(queue.GetCount(), before + 1);
    const auto* line = static_cast<const HB_Net::Chat*>(queue.At(before));
    ASSERT_EQ(line->GetClass(), &HB_Net::Chat::ClassInfo);
    EXPECT_EQ(std::string(line->GetText()), "hello there");
    EXPECT_EQ(line->playerIndex, 0);
    EXPECT_EQ(line->target, HB_Net::Chat::kEverybody);
    EXPECT_EQ(chat->GetText(), "");

    // Six lines: the lobby keeps and draws the last five, one row each.
    for (int i = 0; i < 6; ++i)
    {
        HB_Util::RefPtr<HB_Net::Chat> l(
            new HB_Net::Chat(-1, "line " + std::to_string(i), HB_Net::Chat::kEverybody));
        // Executing the line is what enters it in the history. The one typed above was only
        // queued, so the history holds just these.
        l->Execute();
    }
    ASSERT_EQ(HB_Net::Chat::GetHistoryCount(), 5);
    EXPECT_EQ(std::string(HB_Net::Chat::GetHistoryEntry(0)->GetText()), "line 1");
    uitest::QuadLog log;
    TheMPJoinScreen().Render();
    // Turns the height of each glyph into a row of 50 pixels starting at 240: a glyph at y 300
    // gives 60 / 50, row 1. The area reaches to 520, so a sixth line would show up as row 5 and
    // fail the comparison.
    std::set<int> rows;
    for (const auto& q : log.quads)
        if (q.vertices[0].x >= 350 && q.vertices[0].x < 680 && q.vertices[0].y >= 240 &&
            q.vertices[0].y < 520 && q.vertices[1].x - q.vertices[0].x < 40)  // glyphs, not the background
            rows.insert((static_cast<int>(q.vertices[0].y) - 240) / 50);
    EXPECT_EQ(rows, (std::set<int>{0, 1, 2, 3, 4}));
}

// Keys typed faster than the pictures: a pass brings the text of several
// lines, each ended by its Enter (its character 10). Each line goes out as
// typed, none merged with the next, and what follows the last Enter waits in
// the field; in both lobbies.
TEST_F(LobbyTest, LinesTypedInOnePassGoOutOneByOne)
{
    struct Row
    {
        std::vector<std::string> passes;
        std::vector<std::string> sent;
        std::string left;
    };
    // In the second case the first pass ends without an Enter, so "abc" waits and goes out joined
    // to "de". Enters on an empty line send nothing, as in the third.
    const Row rows[] = {
        {{"hi\nyo\n"}, {"hi", "yo"}, ""},
        {{"abc", "de\nfg"}, {"abcde"}, "fg"},
        {{"\n\nok\n\n"}, {"ok"}, ""},
        {{"one\ntwo\nthree"}, {"one", "two"}, "three"},
    };
    for (GameWindowClass* lobby : {static_cast<GameWindowClass*>(&TheMPJoinScreen()),
                                   static_cast<GameWindowClass*>(&TheMPHostScreen())})
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.passes.front());
            Open(*lobby);
            auto* chat = dynamic_cast<HB_UI::TextEdit*>(lobby->focusGadget.Get());
            ASSERT_NE(chat, nullptr);
            const HB_Net::EventQueue& queue = Net().eventQueues[HB_Net::kPhaseEveryFrame];
            std::vector<std::string> sent;
            for (const std::string& typed : row.passes)
            {
                ScreenInputRecord r;
                r.typed = typed;
                r.wentDown[UiKey::Space] = 1;  // a letter's key
                // The key can be down only once in a pass however many lines were typed, so two
                // Enters are told apart only by the newline characters in the text.
                if (typed.find('\n') != std::string::npos) r.wentDown[UiKey::Enter] = 1;
                const int before = queue.GetCount();
                SetScreenInput(r);
                stack_.HandleInput(0.067f);
                // Looks only at events added by this pass, and only at chat lines, since the queue
                // may hold others.
                for (int i = before; i < queue.GetCount(); ++i)
                    if (const auto* line = dynamic_cast<const HB_Net::Chat*>(queue.At(i)))
                        sent.emplace_back(line->GetText());
            }
            EXPECT_EQ(sent, row.sent);
            EXPECT_EQ(chat->GetText(), row.left);
            // The same screen object is opened again for the next row, so it must leave the stack
            // first; reopening also begins the next row with an empty field.
            stack_.PopScreen();
        }
}

TEST_F(LobbyTest, TheJoinLobbyWaitsForTheHostAndTheScenarioFile)
{
    Open(TheMPJoinScreen());
    // The kind of box a client has open while it waits; the lobby must be able to leave from
    // beneath it.
    ShowMessageBox(HB_Net::kHostEnteredScenarioText, MSGBOX_CANCEL, nullptr, &HB_Net::SendClientCanceled);
    Tick();
    // Two conditions are needed, in either order of arrival: the host's word and the scenario
    // file. Here the word comes first, and twenty passes without the file must change nothing.
    TheMPJoinScreen().SetHostProceeded();
    Ticks(20);
    EXPECT_EQ(stack_.TopScreen(), &TheMessageBox());  // the file has not arrived
    HB_Net::ScenarioFileReady = true;
    Ticks(12);
    EXPECT_EQ(stack_.TopScreen(), &TheGameScreen());
    EXPECT_EQ(stack_.Depth(), 1);
    // Cleared on leaving, or the next visit to the lobby would go on without a host.
    EXPECT_FALSE(TheMPJoinScreen().hostProceeded);
}

// ---------------------------------------------------------------- command line

TEST_F(LobbyTest, CommandLineHostingHappensOnceAndALaterHostWorks)
{
    // The request is stored before the screen is pushed, because the lobby acts on it once it is
    // open. It hosts by itself, without the multiplayer screen before it.
    TheMPHostScreen().SetAutoStart("Ann", "127.0.0.1");
    Open(TheMPHostScreen());
    ASSERT_TRUE(TickUntil([&] { return dp_is_connected(); }));
    EXPECT_FALSE(TheMPHostScreen().autoStart);
    EXPECT_EQ(stack_.TopScreen(), &TheMPHostScreen());
    EXPECT_EQ(std::string(roster_->GetPlayerName(0)), "Ann");

    // Back, then host again by hand: the lobby's Load must not host a second time.
    Click(kBackX, kBackY);
    ASSERT_TRUE(TickUntil([&] { return stack_.TopScreen() == &TheMultiplayerScreen(); }));
    Ticks(8);
    Click(kProceedX, kProceedY);
    ASSERT_TRUE(TickUntil([&] { return stack_.TopScreen() == &TheMPHostScreen(); }));
    Ticks(10);
    EXPECT_EQ(Box(), "");
    EXPECT_EQ(stack_.TopScreen(), &TheMPHostScreen());
    EXPECT_TRUE(dp_is_connected());
}

TEST_F(LobbyTest, CommandLineJoinTriesOnceASecondForTwentySeconds)
{
    NobodyAnswers();
    TheMPJoinScreen().SetAutoJoin("Bob", "127.0.0.1");
    Open(TheMPJoinScreen());
    MPJoinScreen& s = TheMPJoinScreen();
    ASSERT_TRUE(TickUntil([&] { return s.joinAttempts == 1; }));
    EXPECT_EQ(Box(), kInitializingText);
    Ticks(7);  // 0.47 s
    EXPECT_EQ(s.joinAttempts, 1);
    // With the seven passes before, 17 x 0.067 s is 1.14 s of game time: past one second, so a
    // second try, but not yet two.
    Ticks(10);
    EXPECT_EQ(s.joinAttempts, 2);
    // The limit is real time, but the tries are spaced in game time, which the loop runs through
    // faster. The flag drops only when the last try has failed.
    ASSERT_TRUE(TickUntil([&] { return !s.autoJoin; }, 30000ms));
    EXPECT_EQ(s.joinAttempts, kAutoJoinAttempts);
    EXPECT_EQ(Box(), kCreateFailedText);
    // OK leads back to the multiplayer screen.
    Click(512, 433);
    ASSERT_TRUE(TickUntil([&] { return stack_.TopScreen() == &TheMultiplayerScreen(); }));
    EXPECT_EQ(stack_.Depth(), 1);
}

// The command line passes by the name field, so its name needs the same check; a refusal must come
// before anything is opened.
TEST_F(LobbyTest, ACommandLineNameThatIsNotUsableLeadsBack)
{
    TheMPHostScreen().SetAutoStart("\x01\x02", "");
    Open(TheMPHostScreen());
    ASSERT_TRUE(TickUntil([&] { return Box() == kEnterNameText; }));
    EXPECT_FALSE(dp_is_connected());
    Click(512, 433);
    ASSERT_TRUE(TickUntil([&] { return stack_.TopScreen() == &TheMultiplayerScreen(); }));
}

// ---------------------------------------------------------------- lost connection

TEST_F(LobbyTest, ALostConnectionEmptiesTheStackToTheMultiplayerScreen)
{
    struct Case
    {
        GameWindowClass* screen;
        int id;
    };
    for (const Case& c : {Case{&TheMPHostScreen(), 6}, Case{&TheMPJoinScreen(), 7}, Case{&TheGameScreen(), 8},
                          Case{&TheMultiplayerScreen(), 5}})
    {
        while (stack_.TopScreen()) stack_.PopScreen();
        // The main menu lies below each screen, so a final depth of 1 shows that the whole stack
        // was emptied and not just the top replaced.
        stack_.PushScreen(&TheMainMenuScreen(), 0);
        Open(*c.screen);
        ASSERT_EQ(CurrentScreenId, c.id);
        ShowMessageBox("Connection lost. Press okay to abort.", MSGBOX_OK, &ReturnToMultiplayerScreen,
                       nullptr);
        Tick();
        Click(512, 433);
        Ticks(2);
        // The lost screen first fades out; the stack may not be emptied until that is done.
        EXPECT_NE(stack_.Depth(), 1) << c.id;  // still fading
        Ticks(12);
        EXPECT_EQ(stack_.TopScreen(), &TheMultiplayerScreen()) << c.id;
        EXPECT_EQ(stack_.Depth(), 1) << c.id;
    }
}

TEST_F(LobbyTest, AStaleOrQuietIdOnlyClosesTheBox)
{
    // The join lobby was left for the main menu: its id remains.
    Open(TheMPJoinScreen());
    while (stack_.TopScreen()) stack_.PopScreen();
    Open(TheMainMenuScreen());
    // The main menu does not set the id, so the lobby's 7 stays behind. The id alone must not
    // decide: the lobby is no longer on the stack, so it is not marked as lost.
    ASSERT_EQ(CurrentScreenId, 7);
    ReturnToMultiplayerScreen();
    EXPECT_FALSE(TheMPJoinScreen().connectionLost);
    Ticks(20);
    EXPECT_EQ(stack_.TopScreen(), &TheMainMenuScreen());

    // The briefing text (9) does nothing either.
    CurrentScreenId = 9;
    ShowMessageBox("Connection lost. Press okay to abort.", MSGBOX_OK, &ReturnToMultiplayerScreen, nullptr);
    Tick();
    Click(512, 433);
    Ticks(20);
    EXPECT_EQ(stack_.TopScreen(), &TheMainMenuScreen());
    EXPECT_EQ(stack_.Depth(), 1);
}

TEST_F(LobbyTest, LaterScreensRegisterTheirOwnWayOut)
{
    // The least a screen needs to be pushed: the base class loads, then loaded is set by hand, as
    // there is no artwork to read.
    struct Later : GameWindowClass
    {
        Later() : GameWindowClass(false) { flags = SCREEN_FLAG_OPAQUE; }
        void Load() override
        {
            GameWindowClass::Load();
            loaded = true;
        }
    };
    // Static, so the handler can count without capturing anything. The counter is set to zero
    // separately, because a static keeps its value if the test is repeated in one process.
    static Later later;
    static int calls = 0;
    calls = 0;
    SetConnectionLostScreen(12, &later, [] { ++calls; });
    stack_.PushScreen(&later, 0);
    // Set by hand, since this screen does not announce an id of its own. The handler runs only
    // when the current id is registered and its screen is on the stack.
    CurrentScreenId = 12;
    ReturnToMultiplayerScreen();
    EXPECT_EQ(calls, 1);
    stack_.PopScreen();
    ReturnToMultiplayerScreen();  // no longer on the stack
    EXPECT_EQ(calls, 1);
    // Removes the registration, so the table keeps no pointer to a screen that belongs to this
    // test.
    SetConnectionLostScreen(12, nullptr, nullptr);
}

}  // namespace
