// The game events, chat, set-up, data-check and battle-end messages: exact
// bytes, refused input, and what each does on the host, on a client and in
// a one-player game.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Net/battle_end.h"
#include "Net/chat.h"
#include "Net/data_check.h"
#include "Net/dp8/dp_server.h"
#include "Net/game_events.h"
#include "Net/net_manager.h"
#include "Net/net_screens.h"
#include "Net/net_session.h"
#include "Net/setup_messages.h"
#include "net_test_support.h"
#include "sai/map_manager.h"
#include "sai/player_manager.h"
#include "scenario/medals.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "util/common_tables.h"
#include "util/data_checksums.h"
#include "util/grid_bounds.h"
#include "util/object_stream.h"
#include "util/options.h"

namespace
{
using namespace nettest;
using namespace HB_Net;
using HB_Util::ObjectStream;
using HB_Util::RefPtr;

Bytes Header(std::int32_t phase, std::int64_t turn, std::int32_t player)
{
    return Cat({I32(0), I32(phase), I64(turn), I32(player)});
}

// The one object of a message, or null when the bytes do not read whole.
RefPtr<HB_Util::Object> ReadWhole(const Bytes& bytes)
{
    ObjectStream in;
    if (!in.ReadBuffer(bytes.data(), static_cast<int>(bytes.size()), 0) || in.GetCount() != 1) return {};
    return RefPtr<HB_Util::Object>(in.GetAt(0));
}

class RecordingScreens : public ScreenSink
{
public:
    void ShowMessageBox(std::string_view text, int buttons, BoxAction, BoxAction) override
    {
        calls.push_back("Box " + std::to_string(buttons) + " " + std::string(text));
    }
    void CloseMessageBox() override { calls.push_back("CloseMessageBox"); }
    void ReturnToMultiplayerScreen() override { calls.push_back("ReturnToMultiplayerScreen"); }
    void SetHostProceeded() override { calls.push_back("SetHostProceeded"); }
    void SetRemoteTaskForce(const SAI::GroupList&, const SAI::GroupList&, std::int32_t points) override
    {
        calls.push_back("SetRemoteTaskForce " + std::to_string(points));
    }
    void SetTaskForcesReady() override { calls.push_back("SetTaskForcesReady"); }
    void SetDataLoadedReady() override { calls.push_back("SetDataLoadedReady"); }
    void SetEndBattleReady() override { calls.push_back("SetEndBattleReady"); }
    void SetBattleOver() override { calls.push_back("SetBattleOver"); }
    void StartFadeIn() override { calls.push_back("StartFadeIn"); }
    void SetContinueReady() override { calls.push_back("SetContinueReady"); }
    void ClearDebugLines() override {}
    void StopMusic() override { calls.push_back("StopMusic"); }
    void StopAllSounds() override { calls.push_back("StopAllSounds"); }
    void PlayMusic(std::string_view file) override { calls.push_back("PlayMusic " + std::string(file)); }

    std::vector<std::string> calls;
};

class RoleLink : public SessionLink
{
public:
    bool IsConnected() const override { return connectedLink; }
    bool IsHost() const override { return host; }
    bool IsNetworkGame() const override { return network; }
    int GetLocalPlayerIndex() const override { return (network && !host) ? 1 : 0; }
    void CloseSession() override
    {
        ++closes;
        connectedLink = false;
    }

    bool network = false;
    bool host = true;
    bool connectedLink = false;
    int closes = 0;
};

class NetMessages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Init();
        engine = GetNetManager();
        engine->SetSessionLink(&link);
        previousSink = SetScreenSink(&screens);
        previousOptions = current_options;
        current_options = RefPtr<AIOptionsC>(new AIOptionsC);
        roster = SAI::current_player_manager;  // the program's roster
        ASSERT_NE(roster, nullptr);
        roster->CreateDefaultPlayers();
        roster->SetupVsComputer();
        ResetBarriers();
        TaskForceData::ResetFlags();
        FileXfer::CancelExpectedFile();
        ScenarioFileReady = false;
        Chat::ClearHistory();
        Chat::SetHistoryLimit(5);
    }
    void TearDown() override
    {
        Chat::ClearHistory();
        Chat::SetHistoryLimit(0);
        ResetBarriers();
        TaskForceData::ResetFlags();
        FileXfer::CancelExpectedFile();
        ScenarioFileReady = false;
        roster->ClearPlayers();
        roster->SetupVsComputer();
        current_options = previousOptions;
        SetScreenSink(previousSink);
        Shutdown();
    }

    // The roles of the three kinds of machine.
    void OnePlayer() { link.network = false, link.host = true, link.connectedLink = false; }
    void Host() { link.network = true, link.host = true, link.connectedLink = true; }
    void Client() { link.network = true, link.host = false, link.connectedLink = true; }

    template <class T>
    static void Run(std::int32_t player)
    {
        RefPtr<T> e(new T(engine->currentPhase, engine->frameEnd, player));
        e->Execute();
    }
    // Class names of every queued event, queue by queue.
    std::vector<std::string> Queued() const
    {
        std::vector<std::string> names;
        for (const EventQueue& q : engine->eventQueues)
            for (int i = 0; i < q.GetCount(); ++i) names.push_back(q.At(i)->GetClass()->name);
        return names;
    }
    void ClearQueues()
    {
        for (EventQueue& q : engine->eventQueues) q.Clear();
    }

    static inline NetManager* engine = nullptr;
    RoleLink link;
    RecordingScreens screens;
    ScreenSink* previousSink = nullptr;
    RefPtr<AIOptionsC> previousOptions;
    SAI::CPlayerManager* roster = nullptr;
};

TEST(NetMessageBytes, ExactWireForms)
{
    struct Row
    {
        const char* what;
        RefPtr<HB_Util::Object> object;
        Bytes bytes;
        std::size_t total;
    };
    RefPtr<TaskForceData> tf(new TaskForceData);
    tf->points = 120;
    tf->owner = 1;
    RefPtr<ScenarioData> sd(new ScenarioData);
    sd->phase = 1;
    sd->turn = -1;
    sd->playerIndex = -1;
    sd->gameKind = 1;
    sd->timeLimit = 2;
    sd->gameSpeed = 0;
    sd->experience[0] = 2;
    sd->experience[1] = 0;
    sd->options[1] = 1;
    sd->hostSide = 1;
    sd->setting = 7;
    sd->savedGame = 1;
    sd->scenarioName = "x";
    sd->checksum = 0xA5;
    const std::uint8_t table[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    RefPtr<FileXfer> xfer(new FileXfer);
    xfer->phase = 0, xfer->turn = -1, xfer->playerIndex = -1;
    xfer->path = "p.scn";
    xfer->content = {9, 8, 7};
    RefPtr<DataSync> sync(new DataSync);
    sync->values[0] = 44;
    sync->values[5] = 2;
    sync->values[279 * 7 + 6] = 1;
    Bytes syncBody(1960, 0);
    syncBody[0] = 44, syncBody[5] = 2, syncBody[279 * 7 + 6] = 1;

    const Row rows[] = {
        // Header-only: 4 + name + 4 (empty object name) + 16.
        {"start game", RefPtr<HB_Util::Object>(new EventStartGame(3, 40, 1)),
         Cat({Str("EventStartGame"), Header(3, 40, 1)}), 38},
        {"file missing", RefPtr<HB_Util::Object>(new EventFileMissing(1, 20, -1)),
         Cat({Str("EventFileMissing"), Header(1, 20, -1)}), 40},
        // The phase change carries the phase asked for: 40 + 4.
        {"phase change", RefPtr<HB_Util::Object>(new EventPhaseChange(0, -1, 0, 4)),
         Cat({Str("EventPhaseChange"), Header(0, -1, 0), I32(4)}), 44},
        // Chat: 28 + 4 + n + 4.
        {"chat", RefPtr<HB_Util::Object>(new Chat(1, "hi", -2)),
         Cat({Str("Chat"), Header(0, -1, 1), Str("hi"), I32(-2)}), 38},
        {"welcome", RefPtr<HB_Util::Object>(new ClientWelcome("Ann", 1)),
         Cat({Str("ClientWelcome"), Header(1, -1, -1), Str("Ann"), I32(1)}), 48},
        // Settings: 36 + 41 + n; reserved bytes 0.
        {"scenario data", RefPtr<HB_Util::Object>(sd.Get()),
         Cat({Str("ScenarioData"), Header(1, -1, -1), I32(1), I32(2), I32(0), I32(2), I32(0),
              Bytes{0, 1, 0, 0}, I32(1), I32(7), Bytes{1, 0, 0, 0}, Str("x"), Bytes{0xA5}}),
         78},
        // Two empty lists, chosen first: 37 + 2 x 21 + 8.
        {"task force", RefPtr<HB_Util::Object>(tf.Get()),
         Cat({Str("TaskForceData"), Header(-1, -2, -3), Str("GroupList"), I32(0), I32(0), Str("GroupList"),
              I32(0), I32(0), I32(120), I32(1)}),
         87},
        {"checksums", RefPtr<HB_Util::Object>(new DataChecksum(table, 13)),
         Cat({Str("DataChecksum"), Header(0, -1, -1), I32(13), Bytes(table, table + 13)}), 53},
        {"file", RefPtr<HB_Util::Object>(xfer.Get()),
         Cat({Str("FileXfer"), Header(0, -1, -1), Str("p.scn"), I32(3), Bytes{9, 8, 7}}), 48},
        {"data sync", RefPtr<HB_Util::Object>(sync.Get()), Cat({Str("DataSync"), Header(4, -1, 0), syncBody}),
         1992},
        {"medal", RefPtr<HB_Util::Object>(new MedalData(1, 17, 3)),
         Cat({Str("MedalData"), Header(5, -1, 1), I32(17), I32(3)}), 41},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.bytes.size(), row.total);
        EXPECT_EQ(Serialise(row.object.Get()), row.bytes);
        EXPECT_EQ(row.object->GetSerializedSize(), static_cast<int>(row.total));
        RefPtr<HB_Util::Object> back = ReadWhole(row.bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetClass(), row.object->GetClass());
        EXPECT_EQ(Serialise(back.Get()), row.bytes);
        // Every cut fails whole.
        for (std::size_t cut = 0; cut < row.bytes.size(); cut += (cut < 64 ? 1 : 97))
        {
            const Bytes part(row.bytes.begin(), row.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_FALSE(ReadWhole(part)) << "cut at " << cut;
        }
    }
}

// Values a peer may send that the reader refuses: the whole message is dropped.
TEST(NetMessageBytes, RefusedValues)
{
    const std::string longText(256, 'a');
    Bytes sync(1960, 0);
    sync[7 * 3 + 5] = 9;  // condition 9
    Bytes syncFlag(1960, 0);
    syncFlag[6] = 2;
    struct Row
    {
        const char* what;
        Bytes bytes;
    };
    const Row rows[] = {
        {"chat text over 255 bytes", Cat({Str("Chat"), Header(0, -1, 1), Str(longText), I32(-2)})},
        {"chat target 3", Cat({Str("Chat"), Header(0, -1, 1), Str("x"), I32(3)})},
        {"chat length past the end",
         Cat({Str("Chat"), Header(0, -1, 1), I32(0x7FFFFFFF), Bytes{'a'}, I32(-2)})},
        {"welcome side 5", Cat({Str("ClientWelcome"), Header(1, -1, -1), Str("A"), I32(5)})},
        {"scenario host side 2",
         Cat({Str("ScenarioData"), Header(1, -1, -1), I32(0), I32(0), I32(0), I32(0), I32(0),
              Bytes{0, 0, 0, 0}, I32(2), I32(0), Bytes{0, 0, 0, 0}, Str("x"), Bytes{0}})},
        {"task force owner 3", Cat({Str("TaskForceData"), Header(1, -1, -1), Str("GroupList"), I32(0), I32(0),
                                    Str("GroupList"), I32(0), I32(0), I32(0), I32(3)})},
        {"task force negative points", Cat({Str("TaskForceData"), Header(1, -1, -1), Str("GroupList"), I32(0),
                                            I32(0), Str("GroupList"), I32(0), I32(0), I32(-1), I32(1)})},
        {"task force list of another class",
         Cat({Str("TaskForceData"), Header(1, -1, -1), Str("Chat"), I32(0), I32(0), Str("GroupList"), I32(0),
              I32(0), I32(0), I32(1)})},
        {"task force list count past the end",
         Cat({Str("TaskForceData"), Header(1, -1, -1), Str("GroupList"), I32(0), I32(1000000),
              Str("GroupList"), I32(0), I32(0), I32(0), I32(1)})},
        {"checksum count 1000", Cat({Str("DataChecksum"), Header(0, -1, -1), I32(1000), Bytes(1000, 0)})},
        {"checksum count past the end", Cat({Str("DataChecksum"), Header(0, -1, -1), I32(13), Bytes(5, 0)})},
        {"checksum count negative", Cat({Str("DataChecksum"), Header(0, -1, -1), I32(-1)})},
        {"file size past the end",
         Cat({Str("FileXfer"), Header(0, -1, -1), Str("x.scn"), I32(100), Bytes(10, 0)})},
        {"file size over the cap",
         Cat({Str("FileXfer"), Header(0, -1, -1), Str("x.scn"), I32(FileXfer::kMaxFileBytes + 1)})},
        {"file over the cap with all its bytes",
         Cat({Str("FileXfer"), Header(0, -1, -1), Str("x.scn"), I32(FileXfer::kMaxFileBytes + 1),
              Bytes(FileXfer::kMaxFileBytes + 1, 'q')})},
        {"file path over 260 bytes",
         Cat({Str("FileXfer"), Header(0, -1, -1), Str(std::string(261, 'p')), I32(0)})},
        {"data sync condition 9", Cat({Str("DataSync"), Header(4, -1, 0), sync})},
        {"data sync flag 2", Cat({Str("DataSync"), Header(4, -1, 0), syncFlag})},
        {"medal kind 5", Cat({Str("MedalData"), Header(5, -1, 1), I32(3), I32(5)})},
        {"medal slot 280", Cat({Str("MedalData"), Header(5, -1, 1), I32(280), I32(0)})},
        {"medal slot -1, the quota set-up", Cat({Str("MedalData"), Header(5, -1, 1), I32(-1), I32(2)})},
        {"phase change to 9", Cat({Str("EventPhaseChange"), Header(0, -1, 1), I32(9)})},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(ReadWhole(row.bytes));
    }
    // Control characters (DEL too) are blanked, not refused; other bytes stay.
    RefPtr<HB_Util::Object> chat =
        ReadWhole(Cat({Str("Chat"), Header(0, -1, 1), Str("a\nb\x1b\x7f\xc3\xa9"), I32(-2)}));
    ASSERT_TRUE(chat);
    EXPECT_EQ(static_cast<Chat*>(chat.Get())->GetText(), "a b  \xc3\xa9");
    // A line typed longer than a message may carry is cut, so that it still reads.
    RefPtr<Chat> typed(new Chat(0, std::string(300, 'w'), Chat::kEverybody));
    EXPECT_EQ(typed->GetText().size(), Chat::kMaxTextBytes);
    EXPECT_TRUE(ReadWhole(Serialise(typed.Get())));
}

TEST(NetMessageBytes, EveryMessageClassIsRegistered)
{
    for (const char* name : {"Chat",
                             "ClientWelcome",
                             "DataChecksum",
                             "ScenarioData",
                             "TaskForceData",
                             "FileXfer",
                             "MedalData",
                             "DataSync",
                             "EventStartGame",
                             "EventPauseGame",
                             "EventUnpauseGame",
                             "EventSurrender",
                             "EventHostToScenario",
                             "EventProceedToTaskForce",
                             "EventEndGame",
                             "EventDataLoaded",
                             "EventStartInGameFade",
                             "EventPlayerQuit",
                             "EventClientCanceled",
                             "EventFileMismatch",
                             "EventFileMissing",
                             "EventPhaseChange",
                             "EventEndBattle",
                             "EventContinueOp"})
        EXPECT_NE(HB_Util::ClassRegistry::FindFactory(name), nullptr) << name;
}

TEST_F(NetMessages, OnePlayerBarriersPassAtOnce)
{
    OnePlayer();
    Run<EventStartGame>(0);
    EXPECT_TRUE(engine->started);
    EXPECT_EQ(screens.calls, (std::vector<std::string>{"CloseMessageBox"}));  // no waiting text
    EXPECT_EQ(engine->requestedPhase, kPhaseBattle);
    screens.calls.clear();
    Run<EventDataLoaded>(0);
    Run<EventEndBattle>(0);
    Run<EventContinueOp>(0);
    EXPECT_EQ(screens.calls,
              (std::vector<std::string>{"SetDataLoadedReady", "SetEndBattleReady", "SetContinueReady"}));
    RefPtr<EventPhaseChange> change(new EventPhaseChange(0, -1, 0, 3));
    engine->turn = 55;
    change->Execute();
    EXPECT_EQ(engine->currentPhase, 3);
    EXPECT_EQ(engine->turn, 0);
}

// The players' set-up draws from the simulation's generator, so the roster
// hears that the battle screen is up from the deployment phase change, which
// runs at the same turn on both machines.
TEST_F(NetMessages, DeploymentStartsThePlayersSetUp)
{
    OnePlayer();
    hbtest::OnExit stop([&] { roster->StopAI(); });
    struct Case
    {
        const char* name;
        bool started;
        std::int32_t phase;
        std::int32_t pending;
    };
    const Case cases[] = {
        {"deployment", true, kPhaseDeployment, SAI::CPlayerManager::kInputBattleLoaded},
        {"another phase", true, kPhaseBattle, SAI::CPlayerManager::kInputBattleOver},
        {"no battle loaded", false, kPhaseDeployment, SAI::CPlayerManager::kInputStop},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        roster->StartAI();
        if (!c.started) roster->StopAI();
        RefPtr<EventPhaseChange> change(new EventPhaseChange(0, -1, 0, c.phase));
        change->Execute();
        EXPECT_EQ(roster->GetPendingInput(), c.pending);
    }
    // Once set up, a second deployment request leaves the players alone.
    roster->StartAI();
    roster->SetPendingInput(SAI::CPlayerManager::kInputBattleLoaded);
    roster->Update();
    ASSERT_EQ(roster->GetState(), SAI::CPlayerManager::kStateSetUp);
    RefPtr<EventPhaseChange> again(new EventPhaseChange(0, -1, 0, kPhaseDeployment));
    again->Execute();
    EXPECT_EQ(roster->GetPendingInput(), SAI::CPlayerManager::kInputSetUpHanded);
}

TEST_F(NetMessages, NetworkBarriersWaitForBothPlayers)
{
    Host();
    // The local player's start shows the waiting text; the same player again does not pass.
    Run<EventStartGame>(0);
    EXPECT_EQ(screens.calls, (std::vector<std::string>{std::string("Box 0 ") + kWaitingForDeploymentText}));
    Run<EventStartGame>(0);
    EXPECT_FALSE(engine->started);
    // An index outside the two players touches nothing.
    Run<EventStartGame>(7);
    Run<EventStartGame>(-1);
    EXPECT_FALSE(BarrierFlag(Barrier::StartGame, 1));
    EXPECT_FALSE(engine->started);
    screens.calls.clear();
    Run<EventStartGame>(1);  // the other player's: no text, the step is taken
    EXPECT_TRUE(engine->started);
    EXPECT_EQ(screens.calls, (std::vector<std::string>{"CloseMessageBox"}));
    EXPECT_FALSE(BarrierFlag(Barrier::StartGame, 0));

    // Either order; the end-battle pair clears on a client too.
    Client();
    Run<EventEndBattle>(1);
    Run<EventEndBattle>(0);
    EXPECT_FALSE(BarrierFlag(Barrier::EndBattle, 0));
    EXPECT_FALSE(BarrierFlag(Barrier::EndBattle, 1));
    EXPECT_EQ(std::count(screens.calls.begin(), screens.calls.end(), "SetEndBattleReady"), 0);

    // A session end clears a half-passed barrier.
    Run<EventDataLoaded>(0);
    EXPECT_TRUE(BarrierFlag(Barrier::DataLoaded, 0));
    engine->CloseSession();
    EXPECT_FALSE(BarrierFlag(Barrier::DataLoaded, 0));
}

TEST_F(NetMessages, BothMachinesTakeTheHostsPhase)
{
    // Different requests in either order: both machines go where the host asked.
    for (const bool hostFirst : {true, false})
    {
        Client();
        engine->currentPhase = 1;
        RefPtr<EventPhaseChange> fromClient(new EventPhaseChange(0, -1, 1, 5));
        RefPtr<EventPhaseChange> fromHost(new EventPhaseChange(0, -1, 0, 2));
        (hostFirst ? fromHost : fromClient)->Execute();
        EXPECT_EQ(engine->currentPhase, 1);  // waits for the other player's
        (hostFirst ? fromClient : fromHost)->Execute();
        EXPECT_EQ(engine->currentPhase, 2);
    }
    // A forged change of no player is passed over and leaves the host's request waiting.
    engine->currentPhase = 1;
    RefPtr<EventPhaseChange> fromHost(new EventPhaseChange(0, -1, 0, 2));
    fromHost->Execute();
    for (const std::int32_t player :
         {-1, 2, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()})
    {
        SCOPED_TRACE(player);
        RefPtr<EventPhaseChange> forged(new EventPhaseChange(0, -1, player, 4));
        forged->Execute();
        EXPECT_EQ(engine->currentPhase, 1);
    }
    RefPtr<EventPhaseChange> fromClient(new EventPhaseChange(0, -1, 1, 5));
    fromClient->Execute();
    EXPECT_EQ(engine->currentPhase, 2);
}

TEST_F(NetMessages, PauseUnpauseAndSurrender)
{
    OnePlayer();
    current_options->ambient_track = 0;
    Run<EventUnpauseGame>(0);  // not paused: nothing, no ambient track
    EXPECT_TRUE(screens.calls.empty());
    Run<EventPauseGame>(0);
    EXPECT_TRUE(engine->paused);
    Run<EventUnpauseGame>(0);
    EXPECT_FALSE(engine->paused);
    EXPECT_EQ(screens.calls, (std::vector<std::string>{"StopMusic", "StopAllSounds", "StopMusic",
                                                       std::string("PlayMusic ") + kBirdsAmbientFile}));
    // A pause handed to the unpause handler does nothing.
    engine->paused = true;
    RefPtr<EventPauseGame> pause(new EventPauseGame(2, 10, 0));
    HandleEventUnpauseGame(pause.Get());
    EXPECT_TRUE(engine->paused);

    RefPtr<scenario> battle(new scenario);
    RefPtr<scenario> previous = current_scenario;
    current_scenario = battle;
    hbtest::OnExit restore([&] { current_scenario = previous; });
    roster->SetPlayerSide(1, 1);
    ClearQueues();
    Run<EventSurrender>(1);
    EXPECT_EQ(battle->defeated_side, 1);
    EXPECT_EQ(Queued(), (std::vector<std::string>{"EventUnpauseGame"}));
    ClearQueues();
    Run<EventSurrender>(-1);  // no such player: ignored
    EXPECT_TRUE(Queued().empty());
}

// The handlers drive the battle through the scenario's own start, pause and
// resume: a training battle's computer opponent stands down at the start.
TEST_F(NetMessages, TheBattleFlagsFollowTheStartPauseAndUnpauseEvents)
{
    RefPtr<scenario> previous = current_scenario;
    hbtest::OnExit restore([&] { current_scenario = previous; });
    for (const bool training : {false, true})
    {
        SCOPED_TRACE(training);
        OnePlayer();
        ResetBarriers();
        engine->paused = false;
        RefPtr<scenario> battle(new scenario);
        battle->basic_training = training;
        current_scenario = battle;
        roster->StartAI();
        roster->SetPendingInput(SAI::CPlayerManager::kInputBattleLoaded);  // the battle screen is up
        Run<EventStartGame>(0);
        EXPECT_TRUE(battle->started);
        EXPECT_TRUE(battle->running);
        EXPECT_EQ(roster->GetPendingInput(),
                  training ? SAI::CPlayerManager::kInputBattleOver : SAI::CPlayerManager::kInputBattleLoaded);
        Run<EventPauseGame>(0);
        EXPECT_FALSE(battle->running);
        Run<EventUnpauseGame>(0);
        EXPECT_TRUE(battle->running);
        // An ended battle stays stopped through a pause and its unpause.
        battle->finish();
        Run<EventPauseGame>(0);
        Run<EventUnpauseGame>(0);
        EXPECT_FALSE(battle->running);
        EXPECT_TRUE(battle->ended);
        roster->StopAI();
    }
}

TEST_F(NetMessages, QuitsAndCancels)
{
    Host();
    engine->connected = true;
    Run<EventPlayerQuit>(0);  // the local player's own: back, no text, the session stays
    EXPECT_EQ(screens.calls, (std::vector<std::string>{"ReturnToMultiplayerScreen"}));
    EXPECT_EQ(link.closes, 0);
    screens.calls.clear();
    // The client's goodbye on the host: the text, and the session is left for the
    // client to close, so the frame that carries the goodbye still reaches it.
    for (const bool cancel : {false, true})
    {
        SCOPED_TRACE(cancel ? "cancel" : "quit");
        engine->peerLeaving = false;
        screens.calls.clear();
        if (cancel)
            Run<EventClientCanceled>(1);
        else
            Run<EventPlayerQuit>(1);
        EXPECT_EQ(screens.calls.back(), std::string("Box 1 ") + kClientLeftText);
        EXPECT_EQ(link.closes, 0);
        EXPECT_TRUE(engine->connected);
        EXPECT_TRUE(engine->peerLeaving);
    }

    // The host's goodbye on the client: the client closes at once.
    Client();
    screens.calls.clear();
    Run<EventHostToScenario>(0);
    EXPECT_EQ(screens.calls, (std::vector<std::string>{std::string("Box 2 ") + kHostEnteredScenarioText}));
    screens.calls.clear();
    engine->connected = true;
    Run<EventPlayerQuit>(0);
    EXPECT_EQ(screens.calls.back(), std::string("Box 1 ") + kHostLeftText);
    EXPECT_EQ(link.closes, 1);
    EXPECT_FALSE(engine->connected);
    // Past the host's lobby a mismatch on either machine ends the session with the text.
    Host();
    engine->connected = true;
    engine->lobbyLeft = true;
    screens.calls.clear();
    Run<EventFileMismatch>(-1);
    EXPECT_FALSE(engine->connected);
    EXPECT_EQ(screens.calls, (std::vector<std::string>{std::string("Box 1 ") + kDataMismatchText}));
    // In the host's lobby only the client goes: a line, the drop at its next
    // frame, no box, and the session stays.
    // The same when the client, faster, has run it and gone before the host does.
    for (const bool clientStillThere : {true, false})
    {
        SCOPED_TRACE(clientStillThere);
        Host();
        engine->connected = clientStillThere;
        engine->lobbyLeft = false;
        engine->clientName = "Gunner";
        screens.calls.clear();
        ClearQueues();
        const int closes = link.closes;
        Run<EventFileMismatch>(-1);
        EXPECT_EQ(engine->connected, clientStillThere);
        EXPECT_EQ(link.closes, closes);
        EXPECT_TRUE(link.connectedLink);  // still hosting
        EXPECT_TRUE(screens.calls.empty());
        EXPECT_EQ(engine->dropClient, clientStillThere);
        ASSERT_EQ(engine->eventQueues[0].GetCount(), 1);
        const auto* line = static_cast<const Chat*>(engine->eventQueues[0].At(0));
        EXPECT_EQ(std::string(line->GetText()), std::string("Gunner") + kDataMismatchLobbyText);
        ClearQueues();
        engine->dropClient = false;
    }
}

// The host hears that the client's connection went. In the lobby that is the
// client going back; past it, only a goodbye that has run or is about to run
// makes it a departure, and anything else is a lost connection.
TEST_F(NetMessages, AClientDroppingPastTheLobbyIsALostConnection)
{
    struct Case
    {
        const char* name;
        bool lobbyLeft, peerLeaving, goodbyeInFrame;
        bool lost;
    };
    const Case cases[] = {
        {"in the lobby", false, false, false, false},
        {"in the game, without a goodbye", true, false, false, true},
        {"after the client's goodbye ran", true, true, false, false},
        {"with its goodbye in the frame not yet run", true, false, true, false},
    };
    dp_player client;
    std::snprintf(client.name, sizeof client.name, "%s", "Bob");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Host();
        roster->SetupNetworkHost();
        engine->connected = true;
        engine->lobbyLeft = c.lobbyLeft;
        engine->peerLeaving = c.peerLeaving;
        engine->hostFrame = new HostFrame;
        RefPtr<EventClientCanceled> goodbye(new EventClientCanceled(1, engine->frameEnd, 1));
        if (c.goodbyeInFrame) engine->hostFrame->AddEvent(goodbye.Get());
        engine->frameReady = true;
        ClearQueues();
        screens.calls.clear();
        link.closes = 0;

        HostSessionCallback(2, &client);

        EXPECT_FALSE(engine->connected);
        if (c.lost)
        {
            EXPECT_EQ(screens.calls.back(), std::string("Box 1 ") + kConnectionLostText);
            EXPECT_EQ(link.closes, 1);
            EXPECT_TRUE(Queued().empty());
        }
        else
        {
            EXPECT_TRUE(screens.calls.empty());
            EXPECT_EQ(link.closes, 0);
            EXPECT_EQ(Queued(), (std::vector<std::string>{"Chat"}));
            // A goodbye still to run keeps the network game, so that it shows the client left.
            EXPECT_EQ(roster->IsNetworkGame(), c.goodbyeInFrame);
        }
        engine->frameReady = false;
        engine->hostFrame.Reset();
        engine->lobbyLeft = engine->peerLeaving = false;
    }
}

// The host's connection ends on the client. With the client's own cancel or
// quit in the host frame it has received but not run, the host has merely
// closed after sending it: no lost connection, the session stays until that
// frame runs. Anything else is a lost connection.
TEST_F(NetMessages, TheHostClosingAfterTheClientsGoodbyeIsNoLostConnection)
{
    struct Case
    {
        const char* name;
        int goodbye;  // 0 none, 1 cancel, 2 quit
        int from;
        bool lost;
    };
    const Case cases[] = {
        {"no goodbye in the frame", 0, 1, true},
        {"its cancel in the frame", 1, 1, false},
        {"its quit in the frame", 2, 1, false},
        {"the host's quit in the frame", 2, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Client();
        roster->SetupNetworkClient();
        engine->connected = true;
        engine->lobbyLeft = true;
        engine->hostFrame = new HostFrame;
        RefPtr<Event> goodbye;
        if (c.goodbye == 1) goodbye = new EventClientCanceled(1, engine->frameEnd, c.from);
        if (c.goodbye == 2) goodbye = new EventPlayerQuit(kPhaseEveryFrame, -1, c.from);
        if (goodbye) engine->hostFrame->AddEvent(goodbye.Get());
        engine->frameReady = true;
        screens.calls.clear();
        link.closes = 0;

        ClientSessionCallback(3, nullptr);

        if (c.lost)
        {
            ASSERT_FALSE(screens.calls.empty());
            EXPECT_EQ(screens.calls.back(), std::string("Box 1 ") + kConnectionLostText);
            EXPECT_EQ(link.closes, 1);
        }
        else
        {
            EXPECT_TRUE(screens.calls.empty());
            EXPECT_EQ(link.closes, 0);
        }
        engine->frameReady = false;
        engine->hostFrame.Reset();
        engine->lobbyLeft = false;
    }
}

TEST_F(NetMessages, ChatHistory)
{
    OnePlayer();
    for (int i = 0; i < 6; ++i)
    {
        RefPtr<Chat> line(new Chat(0, "line " + std::to_string(i), Chat::kEverybody));
        line->Execute();
    }
    ASSERT_EQ(Chat::GetHistoryCount(), 5);
    EXPECT_EQ(Chat::GetHistoryEntry(0)->GetText(), "line 1");
    EXPECT_EQ(Chat::GetHistoryEntry(4)->GetText(), "line 5");
    EXPECT_EQ(Chat::GetHistoryEntry(5), nullptr);
    EXPECT_EQ(Chat::GetHistoryEntry(-1), nullptr);
    // Lowering the limit removes nothing until the next line.
    Chat::SetHistoryLimit(0);
    EXPECT_EQ(Chat::GetHistoryCount(), 5);
    RefPtr<Chat> once(new Chat(0, "gone", Chat::kEverybody));
    once->Execute();
    EXPECT_EQ(Chat::GetHistoryCount(), 0);

    // Target 1 is kept on the client only.
    Chat::SetHistoryLimit(5);
    RefPtr<Chat> toClient(new Chat(-1, "psst", 1));
    Host();
    toClient->Execute();
    EXPECT_EQ(Chat::GetHistoryCount(), 0);
    Client();
    toClient->Execute();
    EXPECT_EQ(Chat::GetHistoryCount(), 1);
    // A sender the roster does not have is not kept.
    RefPtr<Chat> stranger(new Chat(5, "who", Chat::kEverybody));
    stranger->Execute();
    EXPECT_EQ(Chat::GetHistoryCount(), 1);
    // Serialised size of an empty line: the event's 28 + 8.
    RefPtr<Chat> empty(new Chat(0, "", Chat::kEverybody));
    EXPECT_EQ(empty->GetSerializedSize(), 36);
}

TEST_F(NetMessages, WelcomeActsOnAConnectedClientOnly)
{
    RefPtr<ClientWelcome> welcome(new ClientWelcome("Boss", 1));
    Host();
    welcome->Execute();
    EXPECT_NE(std::string(roster->GetPlayerName(0)), "Boss");
    Client();
    welcome->Execute();
    EXPECT_EQ(std::string(roster->GetPlayerName(0)), "Boss");
    EXPECT_EQ(roster->GetPlayerSide(0), 1);
    EXPECT_EQ(roster->GetPlayerSide(1), 0);
}

// A welcome built with a side outside the two (never read off the wire:
// the reader refuses it) changes neither player of the roster.
TEST_F(NetMessages, WelcomeWithASideOutsideTheTwoChangesNothing)
{
    Client();
    const int side0 = roster->GetPlayerSide(0), side1 = roster->GetPlayerSide(1);
    const std::string name0 = roster->GetPlayerName(0);
    for (const std::int32_t side :
         {-1, 2, 5, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()})
    {
        SCOPED_TRACE(side);
        RefPtr<ClientWelcome> welcome(new ClientWelcome("Boss", side));
        welcome->Execute();
        EXPECT_EQ(roster->GetPlayerSide(0), side0);
        EXPECT_EQ(roster->GetPlayerSide(1), side1);
        EXPECT_EQ(std::string(roster->GetPlayerName(0)), name0);
    }
}

// Each barrier's pair of flags stands beside the next barrier's: asking for a
// player or a barrier outside the table must read as unset, whatever the
// neighbouring flags hold.
TEST_F(NetMessages, BarrierFlagsOutsideThePlayersAndBarriersReadUnset)
{
    Host();
    auto raiseAll = [](std::int32_t player)
    {
        ResetBarriers();
        Run<EventStartGame>(player);
        Run<EventDataLoaded>(player);
        RefPtr<EventPhaseChange> change(new EventPhaseChange(0, -1, player, kPhaseSession));
        change->Execute();
        Run<EventEndBattle>(player);
        Run<EventContinueOp>(player);
    };
    constexpr int kBarriers = static_cast<int>(Barrier::Count);
    for (const std::int32_t raised : {0, 1})
    {
        SCOPED_TRACE(raised);
        raiseAll(raised);
        for (int b = 0; b < kBarriers; ++b)
        {
            SCOPED_TRACE(b);
            const auto barrier = static_cast<Barrier>(b);
            EXPECT_EQ(BarrierFlag(barrier, raised), true);
            EXPECT_EQ(BarrierFlag(barrier, 1 - raised), false);
            for (const int player : {-1, 2, 3, -2, 7})
                EXPECT_FALSE(BarrierFlag(barrier, player)) << "player " << player;
        }
        for (const int b : {-1, kBarriers, kBarriers + 1})
            for (const int player : {0, 1})
                EXPECT_FALSE(BarrierFlag(static_cast<Barrier>(b), player)) << "barrier " << b;
    }
    // An event of a player outside the two raises nothing for any barrier.
    ResetBarriers();
    for (const std::int32_t player : {-1, 2, 5})
    {
        Run<EventStartGame>(player);
        Run<EventDataLoaded>(player);
        Run<EventEndBattle>(player);
        Run<EventContinueOp>(player);
    }
    for (int b = 0; b < kBarriers; ++b)
        for (const int player : {0, 1}) EXPECT_FALSE(BarrierFlag(static_cast<Barrier>(b), player));
}

class NetFiles : public NetMessages
{
protected:
    hbtest::TempWorkDir dir;

    RefPtr<ScenarioData> Settings(const std::string& name, std::uint8_t checksum)
    {
        RefPtr<ScenarioData> d(new ScenarioData);
        d->phase = 1, d->turn = -1, d->playerIndex = -1;
        d->scenarioName = name;
        d->checksum = checksum;
        return d;
    }
    static std::uint8_t Xor(const std::string& bytes)
    {
        std::uint8_t c = 0;
        for (char b : bytes) c ^= static_cast<std::uint8_t>(b);
        return c;
    }
    int CountQueued(const char* name) const
    {
        const auto names = Queued();
        return static_cast<int>(std::count(names.begin(), names.end(), name));
    }
};

TEST_F(NetFiles, ScenarioDataClampsAndSides)
{
    dir.Write("game/battles/x.scn", "abc");
    struct Row
    {
        std::int32_t timeLimit, speed, setting, hostSide;
        bool client;
        std::int32_t storedLimit, engineLimit, storedSpeed, msPerTurn, storedSetting, side;
    };
    const Row rows[] = {
        {7, 5, 12, 1, false, 3, 1234, 2, 99, 9, 1},   // out of range: stored clamped, engine unchanged
        {4, 3, 10, 0, false, 3, 1234, 2, 99, 9, 0},   // one past each range
        {-1, -1, 0, 1, false, 3, 1234, 0, 99, 0, 1},  // below each range
        {0, 0, -3, 0, false, 0, 900000, 0, 50, 0, 0},
        {3, 2, 4, 1, true, 3, -1, 2, 100, 4, 0},  // the client plays the other side
        {1, 1, 9, 0, true, 1, 1800000, 1, 67, 9, 1},
    };
    for (const Row& r : rows)
    {
        r.client ? Client() : Host();
        engine->timeLimit = 1234;
        engine->millisecondsPerTurn = 99;
        RefPtr<ScenarioData> d = Settings("x", Xor("abc"));
        d->timeLimit = r.timeLimit, d->gameSpeed = r.speed, d->setting = r.setting, d->hostSide = r.hostSide;
        d->Execute();
        EXPECT_EQ(current_options->time_limit, r.storedLimit);
        EXPECT_EQ(engine->timeLimit, r.engineLimit);
        EXPECT_EQ(current_options->game_speed, r.storedSpeed);
        EXPECT_EQ(engine->millisecondsPerTurn, r.msPerTurn);
        EXPECT_EQ(current_options->accuracy_level, r.storedSetting);
        EXPECT_EQ(current_options->player_side, r.side);
        EXPECT_TRUE(ScenarioFileReady);
    }
    // A game kind outside 0-3 is a custom battle: its file is looked for (and
    // would be written) in the battles folder, nowhere else.
    Client();
    for (const std::int32_t kind : {4, -1, 0x7FFFFFFF})
    {
        SCOPED_TRACE(kind);
        ScenarioFileReady = false;
        RefPtr<ScenarioData> d = Settings("x", Xor("abc"));
        d->gameKind = kind;
        d->Execute();
        EXPECT_EQ(current_options->game_kind, 0);
        EXPECT_TRUE(ScenarioFileReady);
    }
}

TEST_F(NetFiles, ScenarioChecksumAndRefusedNames)
{
    dir.Write("game/battles/x.scn", "abc");
    Client();
    Settings("x", Xor("abc"))->Execute();
    EXPECT_TRUE(ScenarioFileReady);
    EXPECT_EQ(CountQueued("EventFileMissing"), 0);
    Settings("x", Xor("abd"))->Execute();  // one byte differs
    EXPECT_FALSE(ScenarioFileReady);
    EXPECT_EQ(CountQueued("EventFileMissing"), 1);
    EXPECT_TRUE(FileXfer::IsFileExpected());

    // A name that would be a path stores nothing and ends the session.
    ClearQueues();
    current_options->scenario_name = "keep";
    engine->connected = true;
    for (const char* bad : {"..\\x", "a/b", "c:x", "", "..", "x\x01"})
    {
        SCOPED_TRACE(bad);
        screens.calls.clear();
        Settings(bad, 0)->Execute();
        EXPECT_EQ(std::string(current_options->scenario_name), "keep");
        ASSERT_FALSE(screens.calls.empty());
        EXPECT_EQ(screens.calls.back(), std::string("Box 1 ") + kDataMismatchText);
    }
    EXPECT_TRUE(Queued().empty());
    EXPECT_FALSE(engine->connected);
}

// The message names no folder: a client finds a new operation or campaign in
// the folder named like its first scenario, whatever it chose last itself.
TEST_F(NetFiles, TheClientFindsTheHostsOperationOrCampaign)
{
    dir.Write("game/operations/Op1/Op1.scn", "op");
    dir.Write("game/operations/Mine/Op1.scn", "other");  // the client's own last choice
    dir.Write("game/campaigns/Camp/Camp.scn", "camp");
    dir.Write("game/battles/B.scn", "battle");
    struct Row
    {
        const char* what;
        std::int32_t kind;
        const char* name;
        const char* bytes;  // the host's file
        const char* folder;
    };
    const Row rows[] = {
        {"new operation", 1, "Op1", "op", "Op1\\"},
        {"new campaign", 2, "Camp", "camp", "Camp\\"},
        {"battle", 0, "B", "battle", ""},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        // The host's selection as its scenario screen leaves it.
        Host();
        current_options->game_kind = r.kind;
        current_options->scenario_name = r.name;
        ASSERT_TRUE(current_options->SetCampaignFolder(r.kind == 0 ? std::string() : std::string(r.name)));
        current_options->save_name = "default";
        RefPtr<ScenarioData> sent(ScenarioData::FromOptions());
        ASSERT_EQ(sent->checksum, Xor(r.bytes));
        sent->Execute();  // the host's own copy: its folder stays
        EXPECT_TRUE(ScenarioFileReady);
        EXPECT_EQ(std::string(current_options->GetScenarioPath()),
                  std::string(current_options->GetScenarioFolder()) + r.name + ".scn");

        // The client last played its own operation, kept under its own save name.
        Client();
        ClearQueues();
        ScenarioFileReady = false;
        current_options->game_kind = 1;
        ASSERT_TRUE(current_options->SetCampaignFolder("Mine"));
        current_options->save_name = "MySave";
        sent->Execute();
        EXPECT_TRUE(ScenarioFileReady);
        EXPECT_TRUE(Queued().empty());
        EXPECT_EQ(std::string(current_options->campaign_folder), r.folder);
        EXPECT_EQ(std::string(current_options->save_name), "default");
    }
    // A missing operation file is asked for, and lands in the operation's folder.
    Client();
    ClearQueues();
    engine->connected = true;
    RefPtr<ScenarioData> op = Settings("Op2", Xor("op2"));
    op->gameKind = 1;
    op->Execute();
    EXPECT_FALSE(ScenarioFileReady);
    EXPECT_EQ(CountQueued("EventFileMissing"), 1);
    RefPtr<FileXfer> xfer(new FileXfer);
    xfer->path = "game\\operations\\Op2\\Op2.scn";
    xfer->content = {'o', 'p', '2'};
    xfer->Execute();
    EXPECT_TRUE(ScenarioFileReady);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "game" / "operations" / "Op2" / "Op2.scn"));

    // A saved operation or campaign needs the host's save and folder: the client
    // stores nothing and leaves the game.
    for (const std::int32_t kind : {1, 2})
    {
        SCOPED_TRACE(kind);
        Client();
        ClearQueues();
        screens.calls.clear();
        engine->connected = true;
        current_options->scenario_name = "keep";
        current_options->save_name = "MySave";
        RefPtr<ScenarioData> saved = Settings("Op1", Xor("op"));
        saved->gameKind = kind;
        saved->savedGame = 1;
        saved->Execute();
        EXPECT_EQ(std::string(current_options->scenario_name), "keep");
        EXPECT_EQ(std::string(current_options->save_name), "MySave");
        EXPECT_FALSE(engine->connected);
        ASSERT_FALSE(screens.calls.empty());
        EXPECT_EQ(screens.calls.back(), std::string("Box 1 ") + kDataMismatchText);
        EXPECT_TRUE(Queued().empty());
    }
}

TEST_F(NetFiles, DataChecksumsOnTheHost)
{
    for (std::string_view name : HB_Util::kDataFileNames)
        dir.Write("Data/Base/" + std::string(name), std::string(name));
    HB_Util::ResetDataFileChecksums();
    hbtest::OnExit reset([] { HB_Util::ResetDataFileChecksums(); });
    ASSERT_TRUE(HB_Util::ComputeDataFileChecksums());
    auto table = HB_Util::DataFileChecksumTable();

    Host();
    RefPtr<DataChecksum> same(new DataChecksum(table.data(), 13));
    same->Execute();
    EXPECT_EQ(CountQueued("EventFileMismatch"), 0);
    table[4] ^= 1;
    RefPtr<DataChecksum> differs(new DataChecksum(table.data(), 13));
    differs->Execute();
    EXPECT_EQ(CountQueued("EventFileMismatch"), 1);
    ClearQueues();
    RefPtr<DataChecksum> short5(new DataChecksum(HB_Util::DataFileChecksumTable().data(), 5));
    short5->Execute();  // fewer than 13 counts as different
    EXPECT_EQ(CountQueued("EventFileMismatch"), 1);
    ClearQueues();
    std::vector<std::uint8_t> longer(HB_Util::DataFileChecksumTable().begin(),
                                     HB_Util::DataFileChecksumTable().end());
    longer.push_back(0);
    RefPtr<DataChecksum> long14(new DataChecksum(longer.data(), 14));
    long14->Execute();  // the right table with a byte more (a manifest we do not have) differs too
    EXPECT_EQ(CountQueued("EventFileMismatch"), 1);
    ClearQueues();
    Client();
    differs->Execute();  // compared on the host only
    EXPECT_TRUE(Queued().empty());
}

TEST_F(NetFiles, DataManifestTravelsAfterTheTable)
{
    for (std::string_view name : HB_Util::kDataFileNames)
        dir.Write("Data/Base/" + std::string(name), std::string(name));
    dir.Write("models/man.mdl", "model");
    dir.Write("models/walk.ani", "walk");
    HB_Util::ResetDataFileChecksums();
    hbtest::OnExit reset(
        []
        {
            HB_Util::ResetDataFileChecksums();
            SetDataManifestFiles({});
        });
    ASSERT_TRUE(HB_Util::ComputeDataFileChecksums());
    const std::vector<std::string> files = {"models\\man.mdl", "models\\walk.ani"};

    // Names, contents, order and a missing file all change the hash.
    const std::uint64_t base = DataManifestHash(files);
    EXPECT_EQ(DataManifestHash(files), base);
    EXPECT_NE(DataManifestHash({files[1], files[0]}), base);
    EXPECT_NE(DataManifestHash({"models\\man.mdl", "models\\gone.ani"}), base);
    dir.Write("models/empty.ani", "");
    EXPECT_NE(DataManifestHash({"models\\empty.ani"}), DataManifestHash({"models\\none.ani"}));

    // The client's message as it will be sent: the table, then the manifest.
    SetDataManifestFiles(files);
    ASSERT_EQ(DataManifestBytes().size(), 8u);
    RefPtr<DataChecksum> local(DataChecksum::FromLocalTable());
    ASSERT_EQ(local->bytes.size(), 21u);
    Host();
    local->Execute();
    EXPECT_EQ(CountQueued("EventFileMismatch"), 0);
    // A client whose animation differs, or that sends no manifest, plays other data.
    dir.Write("models/walk.ani", "walk!");
    SetDataManifestFiles(files);
    local->Execute();
    EXPECT_EQ(CountQueued("EventFileMismatch"), 1);
    ClearQueues();
    RefPtr<DataChecksum> tableOnly(new DataChecksum(HB_Util::DataFileChecksumTable().data(), 13));
    tableOnly->Execute();
    EXPECT_EQ(CountQueued("EventFileMismatch"), 1);
    ClearQueues();
    // Without a manifest the message is the 13 table bytes alone, as before.
    SetDataManifestFiles({});
    EXPECT_EQ(RefPtr<DataChecksum>(DataChecksum::FromLocalTable())->bytes.size(), 13u);
    tableOnly->Execute();
    EXPECT_TRUE(Queued().empty());
}

TEST_F(NetFiles, FileTransferNames)
{
    namespace fs = std::filesystem;
    const fs::path target = dir.Path() / "game" / "battles" / "x.scn";
    const std::string content = "scenario bytes";
    struct Row
    {
        const char* what;
        const char* path;
        bool expected;  // a transfer was asked for
        std::string bytes;
        bool written;
    };
    const Row rows[] = {
        {"folders and dots reduce to the name", "a\\b\\..\\x.scn", true, content, true},
        {"slashes too", "../../x.scn", true, content, true},
        {"an empty file", "x.scn", true, "", true},
        {"a folder", "dir\\", true, content, false},
        {"a drive", "C:x.scn", true, content, false},
        {"dot dot", "a\\..", true, content, false},
        {"another name", "other.scn", true, content, false},
        {"nobody asked", "x.scn", false, content, false},
        {"another checksum", "x.scn", true, "tampered", false},
    };
    Client();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        fs::remove(target);
        ScenarioFileReady = false;
        engine->connected = true;
        link.connectedLink = true;
        FileXfer::CancelExpectedFile();
        const std::string sent = row.bytes;
        if (row.expected)
            FileXfer::ExpectScenarioFile("x",
                                         Xor(row.what == std::string("another checksum") ? content : sent));
        RefPtr<FileXfer> xfer(new FileXfer);
        xfer->path = row.path;
        xfer->content.assign(sent.begin(), sent.end());
        xfer->Execute();
        EXPECT_EQ(fs::exists(target), row.written);
        EXPECT_EQ(ScenarioFileReady, row.written);
        if (row.written)
        {
            EXPECT_EQ(fs::file_size(target), sent.size());
            EXPECT_FALSE(FileXfer::IsFileExpected());  // a second copy is not asked for
        }
    }
    // A target that cannot be written leaves the client waiting for the file.
    fs::remove(target);
    fs::create_directories(target / "in the way");
    engine->connected = true;
    link.connectedLink = true;
    FileXfer::ExpectScenarioFile("x", Xor(content));
    ScenarioFileReady = false;
    RefPtr<FileXfer> blocked(new FileXfer);
    blocked->path = "x.scn";
    blocked->content.assign(content.begin(), content.end());
    blocked->Execute();
    EXPECT_FALSE(ScenarioFileReady);
    EXPECT_TRUE(FileXfer::IsFileExpected());
    fs::remove_all(target);
    // Nothing is written on the host.
    Host();
    FileXfer::ExpectScenarioFile("x", Xor(content));
    fs::remove(target);
    RefPtr<FileXfer> xfer(new FileXfer);
    xfer->path = "x.scn";
    xfer->content.assign(content.begin(), content.end());
    xfer->Execute();
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(NetFiles, HostSendsTheFileOrEndsTheGame)
{
    Host();
    current_options->scenario_name = "x";
    dir.Write("game/battles/x.scn", std::string(1024, 'q'));
    Run<EventFileMissing>(-1);
    ASSERT_EQ(engine->eventQueues[0].GetCount(), 1);
    auto* xfer = static_cast<FileXfer*>(engine->eventQueues[0].At(0));
    ASSERT_EQ(xfer->GetClass(), &FileXfer::ClassInfo);
    EXPECT_EQ(xfer->content.size(), 1024u);
    EXPECT_EQ(xfer->GetSerializedSize(), 40 + static_cast<int>(xfer->path.size()) + 1024);
    ClearQueues();
    current_options->scenario_name = "missing";
    Run<EventFileMissing>(-1);  // cannot read it: no undefined bytes go out
    EXPECT_EQ(Queued(), (std::vector<std::string>{"EventFileMismatch"}));
    // A file too large for any client to take ends the game rather than leave it waiting.
    ClearQueues();
    current_options->scenario_name = "huge";
    dir.Write("game/battles/huge.scn", std::string(FileXfer::kMaxFileBytes + 1, 'q'));
    Run<EventFileMissing>(-1);
    EXPECT_EQ(Queued(), (std::vector<std::string>{"EventFileMismatch"}));
    current_options->scenario_name = "exact";
    dir.Write("game/battles/exact.scn", std::string(FileXfer::kMaxFileBytes, 'q'));
    ClearQueues();
    Run<EventFileMissing>(-1);
    EXPECT_EQ(Queued(), (std::vector<std::string>{"FileXfer"}));
    // The same request run on the client sends nothing and ends nothing.
    ClearQueues();
    Client();
    Run<EventFileMissing>(-1);
    EXPECT_TRUE(Queued().empty());
}

TEST_F(NetMessages, TaskForcesPassInEitherOrderOnce)
{
    for (const bool ownFirst : {true, false})
    {
        Client();
        screens.calls.clear();
        RefPtr<TaskForceData> own(new TaskForceData(SAI::GroupList(), SAI::GroupList(), 10, 1));
        RefPtr<TaskForceData> other(new TaskForceData(SAI::GroupList(), SAI::GroupList(), 20, 0));
        (ownFirst ? own : other)->Execute();
        (ownFirst ? other : own)->Execute();
        EXPECT_EQ(std::count(screens.calls.begin(), screens.calls.end(), "SetTaskForcesReady"), 1);
        EXPECT_EQ(std::count(screens.calls.begin(), screens.calls.end(), "SetRemoteTaskForce 20"), 1);
        EXPECT_FALSE(TaskForceData::OwnKnown());
        EXPECT_FALSE(TaskForceData::OtherKnown());
    }
}

TEST_F(NetMessages, DataSyncOnTheClientInTheBattle)
{
    soldier host;
    host.facts.word[soldier_facts::kFirstKills] = 300;
    host.facts.word[soldier_facts::kFirstKills + 4] = 200;  // all eight bits travel
    host.condition = 2;
    host.out_of_action = true;
    soldier_slots[3] = &host;
    hbtest::OnExit clearSlot(
        []
        {
            soldier_slots[3] = nullptr;
            soldier_slots[4] = nullptr;
        });
    RefPtr<DataSync> sync(DataSync::Capture());
    EXPECT_EQ(sync->values[3 * 7], 44);  // the low 8 bits of 300
    EXPECT_EQ(sync->values[3 * 7 + 4], 200);
    soldier_slots[3] = nullptr;

    soldier mine;
    mine.condition = 1;
    soldier_slots[4] = &mine;  // the host had nobody there
    Client();
    soldier_slots[3] = &mine;
    engine->currentPhase = kPhaseBattle - 1;
    sync->Execute();  // not in a battle: nothing taken
    EXPECT_TRUE(screens.calls.empty());
    EXPECT_EQ(mine.condition, 1);
    // In the battle the host's figures count whatever the screens show (this sink knows
    // of no battle screen at all); the screens are only told.
    engine->currentPhase = kPhaseBattle;
    sync->Execute();
    EXPECT_EQ(screens.calls, (std::vector<std::string>{"SetEndBattleReady"}));
    EXPECT_EQ(mine.facts.word[soldier_facts::kFirstKills], 44);
    EXPECT_EQ(mine.facts.word[soldier_facts::kFirstKills + 4], 200);
    EXPECT_EQ(mine.condition, 2);
    EXPECT_TRUE(mine.out_of_action);
    // The empty host slot left slot 4 alone (same soldier object, taken from slot 3 only once).
    Host();
    screens.calls.clear();
    sync->Execute();
    EXPECT_TRUE(screens.calls.empty());
}

TEST_F(NetMessages, MedalComesOutOfTheAwardersQuotaOnTheOtherMachine)
{
    reset_medal_state();
    RefPtr<scenario> battle(new scenario);
    RefPtr<scenario> previous = current_scenario;
    current_scenario = battle;
    soldier man;
    man.side = 1;
    man.condition = 1;
    soldier_slots[7] = &man;
    battle->soldier_count = 8;
    hbtest::OnExit restore(
        [&]
        {
            soldier_slots[7] = nullptr;
            current_scenario = previous;
            reset_medal_state();
        });
    ASSERT_TRUE(battle->award_medal(1, -1, 0, true));  // side 1's quotas of the best tier
    int kind = 0;
    while (kind < 5 && battle->medals_left(1, kind) <= 0) ++kind;
    ASSERT_LT(kind, 5);
    const int left = battle->medals_left(1, kind);

    // The host plays side 1 and gave the medal there; the client gives the same one.
    roster->SetPlayerSide(0, 1);
    roster->SetPlayerSide(1, 0);
    RefPtr<MedalData> fromHost(new MedalData(0, 7, kind));
    Host();
    fromHost->Execute();  // the sender's own: not given twice
    EXPECT_EQ(man.facts.word[soldier_facts::kFirstMedal + kind], 0);
    Client();
    fromHost->Execute();
    EXPECT_EQ(man.facts.word[soldier_facts::kFirstMedal + kind], 1);
    EXPECT_EQ(battle->medals_left(1, kind), left - 1);
    // An awarding player outside the roster gives nothing.
    RefPtr<MedalData> stray(new MedalData(4, 7, kind));
    stray->Execute();
    EXPECT_EQ(battle->medals_left(1, kind), left - 1);
}

}  // namespace

namespace
{
using namespace nettest;
using namespace HB_Net;
using HB_Util::RefPtr;

// The host keeps from a client frame only what a client may raise, as the client.
TEST(HostFilter, ClientEventsByClassAndPlayer)
{
    struct Row
    {
        const char* what;
        RefPtr<Event> event;
        bool kept;
    };
    RefPtr<TaskForceData> ownTf(new TaskForceData(SAI::GroupList(), SAI::GroupList(), 0, 1));
    RefPtr<TaskForceData> hostTf(new TaskForceData(SAI::GroupList(), SAI::GroupList(), 0, 0));
    RefPtr<DataChecksum> checksumsAsPlayer(new DataChecksum(nullptr, 0));
    checksumsAsPlayer->playerIndex = 1;
    const Row rows[] = {
        {"start game as the client", RefPtr<Event>(new EventStartGame(3, 10, 1)), true},
        {"start game as the host", RefPtr<Event>(new EventStartGame(3, 10, 0)), false},
        {"phase change as the client", RefPtr<Event>(new EventPhaseChange(0, -1, 1, 2)), true},
        {"phase change as the host", RefPtr<Event>(new EventPhaseChange(0, -1, 0, 2)), false},
        {"pause", RefPtr<Event>(new EventPauseGame(4, 10, 1)), true},
        {"quit", RefPtr<Event>(new EventPlayerQuit(0, -1, 1)), true},
        {"chat from the client", RefPtr<Event>(new Chat(1, "hi", -2)), true},
        {"chat as the system", RefPtr<Event>(new Chat(-1, "hi", -2)), false},
        {"chat as the host", RefPtr<Event>(new Chat(0, "hi", -2)), false},
        {"checksums", RefPtr<Event>(new DataChecksum(nullptr, 0)), true},
        {"checksums as a player", RefPtr<Event>(checksumsAsPlayer.Get()), false},
        {"file missing", RefPtr<Event>(new EventFileMissing(1, 10, -1)), true},
        {"file missing as a player", RefPtr<Event>(new EventFileMissing(1, 10, 1)), false},
        {"own task force", RefPtr<Event>(ownTf.Get()), true},
        {"the host's task force", RefPtr<Event>(hostTf.Get()), false},
        {"medal", RefPtr<Event>(new MedalData(1, 3, 0)), true},
        {"seed", RefPtr<Event>(new SeedRandom(0, -1, -1, 5)), false},
        {"end game", RefPtr<Event>(new EventEndGame(1, 10, 1)), false},
        {"file mismatch", RefPtr<Event>(new EventFileMismatch(1, 10, -1)), false},
        {"in-game fade", RefPtr<Event>(new EventStartInGameFade(4, 10, 1)), false},
        {"host to scenario", RefPtr<Event>(new EventHostToScenario(1, 10, 1)), false},
        {"settings", RefPtr<Event>(new ScenarioData), false},
        {"welcome", RefPtr<Event>(new ClientWelcome("x", 0)), false},
        {"file", RefPtr<Event>(new FileXfer), false},
        {"data sync", RefPtr<Event>(new DataSync), false},
        {"an order without the order check", RefPtr<Event>(new TestOrder(4, 1)), false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(AcceptClientEvent(*row.event), row.kept);
    }
}

}  // namespace
