/*
 * Drives the roster through a game: which player sits at which index and side in each role, what
 * forces and points they hold, how a battle is scored, and how the state machine runs from StartAI
 * to StopAI. FakeBattle takes the place of the battle behind both interfaces the roster asks; it
 * gives scores set by the test and logs the end-of-battle calls in one string, so their order is
 * checked along with their number. RosterTest connects it to a new roster and installs its own
 * current_options, from which the local player's name, the experience level and the game kind are
 * taken. The battle tests depend on order: players are created first, then the AI is started, then
 * inputs are set and Update is called to act on them.
 */
#include "sai/player_manager.h"

#include <gtest/gtest.h>

#include <map>

#include "sai/detail/battle_link.h"
#include "sai_fixture.h"
#include "support/test_env.h"
#include "util/options.h"

namespace
{
using SAI::CPlayer;
using SAI::CPlayerManager;
using SAI::GroupList;
using SAI::GroupListEntry;
using namespace saitest;

// A battle that reports fixed values and records the end-of-battle calls.
class FakeBattle : public SAI::detail::BattleLink, public SAI::detail::VictoryPointSource
{
public:
    bool HasBattle() const override { return exists; }
    int GetDefeatedSide() const override { return defeated; }
    // A player without an entry has force 0, so a test can leave out or clear what it does not
    // need. The second argument plays no part in the answer.
    int GetForceValue(int playerIndex, int) const override
    {
        auto it = force.find(playerIndex);
        return it == force.end() ? 0 : it->second;
    }
    int GetGroupPlayerIndex(int) const override { return -1; }
    void ResolveCaptures() override { calls += "captures;"; }
    void AwardExperience() override { calls += "experience;"; }
    void ReorganiseAfterBattle() override { calls += "reorganise;"; }
    void AwardMedals(int side, int level, bool human) override
    {
        calls += "medals " + std::to_string(side) + " " + std::to_string(level) +
                 (human ? " human;" : " computer;");
    }
    // Asked by side, while GetForceValue is asked by player index. The two agree for default
    // players, where player 0 has side 0 and player 1 has side 1.
    int GetVictoryPoints(int side) const override
    {
        auto it = points.find(side);
        return it == points.end() ? 0 : it->second;
    }

    bool exists = true;
    // With -1 no side is defeated and the scores decide; 0 or 1 names a side that loses whatever
    // the scores are.
    int defeated = -1;
    std::map<int, int> force;
    std::map<int, int> points;
    std::string calls;
};

class RosterTest : public GroupTableTest
{
protected:
    void SetUp() override
    {
        GroupTableTest::SetUp();
        // The options are global, so the earlier ones are kept here and put back in TearDown;
        // otherwise later tests would run with this test's name and game kind.
        savedOptions_ = current_options;
        current_options = new AIOptionsC;
        current_options->player_name = "Gunner";
        roster_.SetBattleLink(&battle_);
        roster_.SetVictoryPointSource(&battle_);
    }
    void TearDown() override
    {
        current_options = savedOptions_;
        GroupTableTest::TearDown();
    }

    HB_Util::RefPtr<AIOptionsC> savedOptions_;
    // Declared before roster_ and so destroyed after it, because the roster is given pointers to
    // this object in SetUp.
    FakeBattle battle_;
    CPlayerManager roster_;
};

TEST_F(RosterTest, DefaultPlayersAndRoles)
{
    EXPECT_NE(SAI::current_player_manager, nullptr);  // the program's own roster
    // Constructing a second roster must not take over the global pointer.
    EXPECT_NE(SAI::current_player_manager, &roster_);

    roster_.CreateDefaultPlayers();
    ASSERT_EQ(roster_.GetPlayerCount(), 2);
    EXPECT_EQ(roster_.GetPlayerName(0), "Gunner");
    EXPECT_EQ(roster_.GetPlayerSide(0), 0);
    EXPECT_EQ(roster_.GetPlayerName(1), "HAL2000");
    EXPECT_EQ(roster_.GetPlayerSide(1), 1);
    EXPECT_EQ(roster_.GetPlayer(1)->GetIndex(), 1);
    // -1 stands for no result yet; the fake battle has no scores at this point.
    EXPECT_EQ(roster_.GetBattleResult(0), -1);

    // One row per role: the setup method to call and what the roster must then report. The local
    // player takes the name from the options, the other one gets a name that depends on the role.
    struct Role
    {
        const char* what;
        void (CPlayerManager::*setup)();
        bool network, host;
        int local;
        bool computer1;
        const char *name0, *name1;
    };
    const Role roles[] = {
        {"vs computer", &CPlayerManager::SetupVsComputer, false, true, 0, true, "Gunner", "COMPUTER"},
        {"network host", &CPlayerManager::SetupNetworkHost, true, true, 0, false, "Gunner", "UNINITIALIZED"},
        {"network client", &CPlayerManager::SetupNetworkClient, true, false, 1, false, "UNINITIALIZED",
         "Gunner"},
    };
    // The roles follow one another on the same roster without a rebuild, so each setup has to
    // replace what the one before left. The network host row, for example, needs player 1 to stop
    // being the computer and to lose the name COMPUTER.
    for (const Role& r : roles)
    {
        SCOPED_TRACE(r.what);
        (roster_.*r.setup)();
        EXPECT_EQ(roster_.IsNetworkGame(), r.network);
        EXPECT_EQ(roster_.IsHost(), r.host);
        EXPECT_EQ(roster_.GetLocalPlayerIndex(), r.local);
        EXPECT_EQ(roster_.GetRemotePlayerIndex(), 1 - r.local);
        EXPECT_FALSE(roster_.IsComputerPlayer(0));
        EXPECT_EQ(roster_.IsComputerPlayer(1), r.computer1);
        EXPECT_EQ(roster_.IsHumanPlayer(1), !r.computer1);
        // This is 1 in the network roles too, where neither player is a computer. The index alone
        // does not tell whether a computer plays; IsComputerPlayer does.
        EXPECT_EQ(roster_.GetComputerPlayerIndex(), 1);
        EXPECT_EQ(roster_.GetPlayerName(0), r.name0);
        EXPECT_EQ(roster_.GetPlayerName(1), r.name1);
        EXPECT_EQ(roster_.GetLocalPlayerSide(), roster_.GetPlayerSide(r.local));
    }
}

TEST_F(RosterTest, SidesFromTheOtherPlayer)
{
    roster_.CreateDefaultPlayers();
    roster_.SetupNetworkClient();
    // The host's side settles the client's: the host takes 1, so the client, local player 1, gets
    // 0.
    roster_.SetHostPlayer("Host", 1);
    EXPECT_EQ(roster_.GetPlayerName(0), "Host");
    EXPECT_EQ(roster_.GetPlayerSide(0), 1);
    EXPECT_EQ(roster_.GetPlayerSide(1), 0);
    EXPECT_EQ(roster_.GetLocalPlayerSide(), 0);
    roster_.SetHostPlayer("Host", 0);
    EXPECT_EQ(roster_.GetPlayerSide(1), 1);
    roster_.SetHostPlayer("Host", -1);  // a host without a side yet: the client takes side 0
    EXPECT_EQ(roster_.GetPlayerSide(1), 0);

    roster_.SetupNetworkHost();
    roster_.SetPlayerSide(0, 0);
    // The same rule seen from the host: the client's side is worked out in this call from the side
    // player 0 has now, so 0 gives 1 here and 1 gives 0 further down.
    roster_.SetClientPlayer("Client");
    EXPECT_EQ(roster_.GetPlayerName(1), "Client");
    EXPECT_EQ(roster_.GetPlayerSide(1), 1);
    roster_.SetPlayerSide(0, 1);
    roster_.SetClientPlayer("Client");
    EXPECT_EQ(roster_.GetPlayerSide(1), 0);

    // Player 0 now has side 1 and player 1 side 0. With index and side crossed like this, a lookup
    // that mixed them up would give the wrong answer.
    EXPECT_EQ(roster_.FindPlayerBySide(1), 0);
    EXPECT_EQ(roster_.FindPlayerBySide(0), 1);
    EXPECT_EQ(roster_.FindPlayerBySide(2), -1);
    // The argument is a side, not a player index: the enemies of side 1 are the players on another
    // side, here player 1 with side 0. Nobody is on side 2, so both players are its enemies.
    auto enemies = roster_.GetEnemyPlayers(1);
    ASSERT_EQ(enemies.size(), 1u);
    EXPECT_EQ(enemies[0].Get(), roster_.GetPlayer(1));
    EXPECT_EQ(roster_.GetEnemyPlayers(2).size(), 2u);

    EXPECT_EQ(OtherSide(0), 1);
    EXPECT_EQ(OtherSide(1), 0);
    // Values other than 0 and 1 have no opposite and come back unchanged, so an unset side of -1
    // stays unset.
    EXPECT_EQ(OtherSide(2), 2);
    EXPECT_EQ(OtherSide(-1), -1);
}

// A client's session ends (the host left the debriefing, or the connection
// was lost): the roster plays against the computer, but the client is still
// player 1 with its own side for what it shows of the game just played, however
// often the session is closed, until the roster is built again.
TEST_F(RosterTest, AClientKeepsItsOwnSideWhenItsSessionEnds)
{
    roster_.CreateDefaultPlayers();
    roster_.SetupNetworkClient();
    roster_.SetHostPlayer("Host", 0);  // the client plays the Axis
    ASSERT_EQ(roster_.GetLocalPlayerSide(), 1);
    // The second pass starts from a roster that has already left network mode, so the client's
    // place has to be remembered apart from the network flag.
    for (int close = 0; close < 2; ++close)
    {
        roster_.SetupVsComputer();
        EXPECT_FALSE(roster_.IsNetworkGame());
        EXPECT_EQ(roster_.GetLocalPlayerIndex(), 1);
        EXPECT_EQ(roster_.GetLocalPlayerSide(), 1);
        // The host's name stays although the computer now holds its place; COMPUTER is not written
        // over it here.
        EXPECT_EQ(roster_.GetPlayerName(0), "Host");
        EXPECT_EQ(roster_.GetPlayerName(1), "Gunner");
        EXPECT_FALSE(roster_.IsComputerPlayer(1));
        EXPECT_TRUE(roster_.IsComputerPlayer(0));
        EXPECT_EQ(roster_.GetComputerPlayerIndex(), 0);
    }
    // Built again, straight from client mode: an ordinary game against the computer.
    roster_.SetupNetworkClient();
    // Building the roster again is what ends the client's claim to index 1. Without this call the
    // next SetupVsComputer would keep the local player at 1, as it did in the loop above.
    roster_.CreateDefaultPlayers();
    roster_.SetupVsComputer();
    EXPECT_EQ(roster_.GetLocalPlayerIndex(), 0);
    EXPECT_EQ(roster_.GetComputerPlayerIndex(), 1);
    EXPECT_EQ(roster_.GetPlayerName(1), "COMPUTER");
    // A host's roster falls back with the host as player 0, as always.
    roster_.SetupNetworkHost();
    roster_.SetupVsComputer();
    EXPECT_EQ(roster_.GetLocalPlayerIndex(), 0);
    EXPECT_TRUE(roster_.IsComputerPlayer(1));
}

TEST_F(RosterTest, EmptyRosterAndBadIndicesAreHarmless)
{
    // Nothing built yet, or emptied by StopAI before a lost session is closed.
    roster_.SetupNetworkHost();
    roster_.SetupVsComputer();
    EXPECT_FALSE(roster_.IsNetworkGame());  // the flags still follow the role
    roster_.SetupNetworkClient();
    roster_.SetClientPlayer("x");
    roster_.SetHostPlayer("x", 0);
    roster_.ComputeBattleResults();
    EXPECT_EQ(roster_.GetBattleResult(0), -1);
    roster_.PurchaseForComputerPlayers();
    roster_.StartComputerPlayers();
    roster_.GroupOrdersDone(3);
    // The role setups and name setters change existing players but create none, so the roster is
    // still empty.
    EXPECT_EQ(roster_.GetPlayerCount(), 0);

    roster_.CreateDefaultPlayers();
    // 2 is the first index past the two players, and -1 is what lookups such as FindPlayerBySide
    // return when they find nobody.
    for (int bad : {-1, 2, 7})
    {
        SCOPED_TRACE(bad);
        // Getters answer a bad index with a neutral value: null, -1, an empty name or 0 points.
        // Callers that use the returned list pointers must therefore check them for null.
        EXPECT_EQ(roster_.GetPlayer(bad), nullptr);
        EXPECT_EQ(roster_.GetPlayerSide(bad), -1);
        EXPECT_EQ(roster_.GetPlayerName(bad), "");
        EXPECT_EQ(roster_.GetPurchasePoints(bad), 0);
        EXPECT_EQ(roster_.GetPlayerGroups(bad), nullptr);
        EXPECT_EQ(roster_.GetPlayerReserve(bad), nullptr);
        EXPECT_EQ(roster_.GetBattleResult(bad), -1);
        // The setters have no result to compare; the test needs them to return without touching a
        // player that does not exist.
        roster_.SetPlayerSide(bad, 0);
        roster_.SetPlayerName(bad, "x");
        roster_.SetPurchasePoints(bad, 5);
        roster_.SetPlayerGroups(bad, GroupList());
    }
}

TEST_F(RosterTest, ListsAndPointsByIndex)
{
    roster_.CreateDefaultPlayers();
    roster_.GetPlayerGroups(0)->Add(3);
    GroupList given;
    given.Add(4);
    given.AddFree(4);
    roster_.SetPlayerReserve(1, given);
    // The list is taken over as Assign does it, without the free counts, so {4, 1, 1} arrives as
    // {4, 1, 0}.
    EXPECT_EQ(roster_.GetPlayerReserve(1)->GetEntry(0), (GroupListEntry{4, 1, 0}));
    roster_.SetPlayerGroups(1, *roster_.GetPlayerGroups(0));
    EXPECT_EQ(roster_.GetPlayerGroups(1)->GetCount(3), 1);
    roster_.SetPurchasePoints(1, 70);
    EXPECT_EQ(roster_.GetPurchasePoints(1), 70);
}

// One scored battle. Forces belong to player indices, points to sides, and level0 is the
// experience level stored for side 0: level 0 multiplies that side's score by 1.25, level 2 by
// 0.75, and level 1 leaves it as it is. Results run from 4 for the clearest win to 0 for the
// clearest defeat and add up to 4, unless both are -1.
struct ResultCase
{
    const char* what;
    int force0, force1, points0, points1, defeated, level0;
    int result0, result1;
};

TEST_F(RosterTest, ResultLevelsFromScoresExperienceAndDefeat)
{
    // The lower score is divided by the higher one: below 0.5 gives 4 and 0, from 0.5 to below 0.9
    // gives 3 and 1, and from 0.9 up is a draw with 2 and 2. The rows sit at the borders: 49/100
    // and 50/100 fall on either side of 0.5, and 899/1000 = 0.899 just misses the draw. A defeated
    // side overrides the scores, so side 0 loses even with 1000 against 0.
    const ResultCase cases[] = {
        {"100/49", 100, 49, 0, 0, -1, 1, 4, 0},
        {"100/50", 100, 50, 0, 0, -1, 1, 3, 1},
        {"100/90", 100, 90, 0, 0, -1, 1, 2, 2},
        {"1000/899", 1000, 899, 0, 0, -1, 1, 3, 1},
        {"player 1 wins", 40, 100, 0, 0, -1, 1, 0, 4},
        {"equal", 70, 70, 0, 0, -1, 1, 2, 2},
        {"0/0 leaves -1", 0, 0, 0, 0, -1, 1, -1, -1},
        {"victory points count 50 each", 0, 100, 2, 0, -1, 1, 2, 2},
        {"defeated side 0", 1000, 0, 0, 0, 0, 1, 0, 4},
        {"defeated side 1", 0, 1000, 0, 0, 1, 1, 4, 0},
        // Level 0 on side 0: 7 -> 8 (8.75 truncated), so 8/10 = 0.8.
        {"level 0 scales up", 7, 10, 0, 0, -1, 0, 1, 3},
        // 72 x 1.25 = 90 exactly, so 90/100 is a draw; a factor of 1.2 would give 86, a minor defeat.
        {"level 0 factor is 1.25", 72, 100, 0, 0, -1, 0, 2, 2},
        // Level 2 on side 0: 7 -> 5; 5/10 = 0.5.
        {"level 2 scales down", 7, 10, 0, 0, -1, 2, 1, 3},
        // Level 2 turns 10 into 7; 6/7 < 0.9.
        {"level 2 on the winner", 10, 6, 0, 0, -1, 2, 3, 1},
        // 20 x 0.75 = 15 and 14/15 is a draw; a factor of 0.8 would give 16, a minor victory.
        {"level 2 factor is 0.75", 20, 14, 0, 0, -1, 2, 2, 2},
        // The locations are scaled too: 2 x 50 x 1.25 = 125 against 113 is a draw, unscaled a minor defeat.
        {"level scales the locations", 0, 113, 2, 0, -1, 0, 2, 2},
    };
    for (const ResultCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // New players start with result -1. Without the rebuild, the 0/0 row would still show the
        // draw of the row before it.
        roster_.CreateDefaultPlayers();
        battle_.force = {{0, c.force0}, {1, c.force1}};
        battle_.points = {{0, c.points0}, {1, c.points1}};
        battle_.defeated = c.defeated;
        current_options->experience_level[0] = c.level0;
        // The getter works the result out from the current scores itself; ComputeBattleResults is
        // not called in this test.
        EXPECT_EQ(roster_.GetBattleResult(0), c.result0);
        EXPECT_EQ(roster_.GetBattleResult(1), c.result1);
    }

    // With no scores the last results stay.
    roster_.CreateDefaultPlayers();
    battle_.force = {{0, 100}, {1, 10}};
    current_options->experience_level[0] = 1;
    ASSERT_EQ(roster_.GetBattleResult(0), 4);
    battle_.force.clear();
    EXPECT_EQ(roster_.GetBattleResult(0), 4);
}

// Follows the machine through its states, idle, set up, running and battle over, with one Update
// per step. EndBattle is called at three points to show that its steps run a single time.
TEST_F(RosterTest, BattleMachineRunsOnceThroughAndEndsOnce)
{
    roster_.CreateDefaultPlayers();
    roster_.SetupVsComputer();
    current_options->game_kind = 1;  // operation: reorganise
    battle_.force = {{0, 100}, {1, 40}};

    roster_.Update();  // not started: nothing
    EXPECT_FALSE(roster_.IsStarted());
    roster_.StopAI();  // a tear-down without a battle keeps the roster the front end built
    EXPECT_EQ(roster_.GetPlayerCount(), 2);
    EXPECT_EQ(roster_.GetPendingInput(), 0);
    roster_.StartAI();
    EXPECT_TRUE(roster_.IsStarted());
    // StartAI leaves the battle-over input pending. It has no effect in the idle state, so the
    // machine rests until kInputBattleLoaded is set.
    EXPECT_EQ(roster_.GetPendingInput(), CPlayerManager::kInputBattleOver);
    roster_.Update();
    EXPECT_EQ(roster_.GetState(), CPlayerManager::kStateIdle);  // 8 is ignored while idle

    roster_.SetPendingInput(CPlayerManager::kInputBattleLoaded);
    roster_.Update();
    EXPECT_EQ(roster_.GetState(), CPlayerManager::kStateSetUp);
    // Entering the set-up state hands both players their set-up input and queues kInputSetUpHanded
    // for the roster itself, so the next Update goes on to running without help from outside.
    EXPECT_EQ(roster_.GetPlayer(0)->GetPendingInput(), CPlayer::kInputSetUp);
    EXPECT_EQ(roster_.GetPlayer(1)->GetPendingInput(), CPlayer::kInputSetUp);
    EXPECT_EQ(roster_.GetPendingInput(), CPlayerManager::kInputSetUpHanded);

    roster_.Update();
    EXPECT_EQ(roster_.GetState(), CPlayerManager::kStateRunning);
    // The Update that reaches the running state already steps the players once, so they are
    // setting up here and not still waiting. The next Update finishes their set-up.
    EXPECT_EQ(roster_.GetPlayer(0)->GetState(), CPlayer::kStateSettingUp);  // players stepped
    roster_.Update();
    EXPECT_EQ(roster_.GetPlayer(0)->GetState(), CPlayer::kStateWaiting);  // set up, waiting

    roster_.StartComputerPlayers();
    // The input is replaced just for the computer, player 1 since SetupVsComputer. It begins to
    // think at the following Update.
    EXPECT_EQ(roster_.GetPlayer(1)->GetPendingInput(), CPlayer::kInputStartThinking);
    EXPECT_EQ(roster_.GetPlayer(0)->GetPendingInput(), CPlayer::kInputSetUpDone);  // human: untouched
    roster_.Update();
    EXPECT_EQ(roster_.GetPlayer(1)->GetState(), CPlayer::kStateThinking);

    roster_.EndBattle();
    // The order counts: captures, experience and reorganising come before the medals. 40/100 is
    // below 0.5, so the results are 4 and 0, and these are the levels passed on with the medals.
    EXPECT_EQ(battle_.calls, "captures;experience;reorganise;medals 0 4 human;medals 1 0 computer;");
    roster_.EndBattle();  // before the machine has moved: still once
    roster_.Update();
    EXPECT_EQ(roster_.GetState(), CPlayerManager::kStateBattleOver);
    // Taken after the battle-over state is reached. A further Update must leave the computer
    // player exactly here.
    const int thinkingState = roster_.GetPlayer(1)->GetState();
    roster_.Update();
    EXPECT_EQ(roster_.GetPlayer(1)->GetState(), thinkingState);  // players no longer stepped
    // This time the machine has already reached the battle-over state, where the steps must not
    // run again either.
    roster_.EndBattle();
    EXPECT_EQ(battle_.calls, "captures;experience;reorganise;medals 0 4 human;medals 1 0 computer;");

    roster_.StopAI();
    EXPECT_FALSE(roster_.IsStarted());
    // Stopping a started machine empties the roster, unlike the StopAI before StartAI above, which
    // kept both players. Code that runs after it has to cope with a roster of no players.
    EXPECT_EQ(roster_.GetPlayerCount(), 0);
    EXPECT_EQ(roster_.GetPendingInput(), CPlayerManager::kInputStop);
    roster_.Update();  // stopped: nothing
}

TEST_F(RosterTest, EndBattleStepsFollowTheGameKindAndTheBattle)
{
    struct Case
    {
        int kind;
        bool battle;
        const char* calls;
    };
    // Kinds 0 and 3 skip reorganising and kind 2 includes it, as kind 1 does in the test above.
    // The kind 1 row has no battle instead, and then none of the steps run.
    for (const Case& c :
         {Case{0, true, "captures;experience;medals 0 2 human;medals 1 2 human;"},
          Case{2, true, "captures;experience;reorganise;medals 0 2 human;medals 1 2 human;"},
          Case{3, true, "captures;experience;medals 0 2 human;medals 1 2 human;"}, Case{1, false, ""}})
    {
        SCOPED_TRACE(c.kind);
        // Needed in each pass, because the StopAI at the end of the pass before has emptied the
        // roster.
        roster_.CreateDefaultPlayers();
        // In a network game neither player is the computer, so both medal calls report a human.
        // The equal forces of 50 give a draw, level 2 for both.
        roster_.SetupNetworkHost();
        battle_.force = {{0, 50}, {1, 50}};
        battle_.exists = c.battle;
        battle_.calls.clear();
        current_options->game_kind = c.kind;
        roster_.StartAI();
        roster_.EndBattle();
        EXPECT_EQ(battle_.calls, c.calls);
        EXPECT_EQ(roster_.GetPendingInput(), CPlayerManager::kInputBattleOver);
        roster_.StopAI();
    }

    // A training battle ends itself with input 8: closing its screen afterwards gives nothing.
    roster_.CreateDefaultPlayers();
    // The last row set this to false. Without a battle the call log would be empty anyway, and the
    // check below would prove nothing.
    battle_.exists = true;
    battle_.calls.clear();
    roster_.StartAI();
    roster_.SetPendingInput(CPlayerManager::kInputBattleLoaded);
    roster_.Update();
    roster_.SetPendingInput(CPlayerManager::kInputBattleOver);
    roster_.Update();
    ASSERT_EQ(roster_.GetState(), CPlayerManager::kStateBattleOver);
    // The battle-over state was reached without an earlier EndBattle, so this call finds the
    // battle finished and awards nothing.
    roster_.EndBattle();
    EXPECT_EQ(battle_.calls, "");
    roster_.StopAI();
}

TEST_F(RosterTest, ForcesFromTheScenarioAndComputerPurchase)
{
    hbtest::TempWorkDir dir;
    // The fixture's keys are 5000 plus the row, so 3 and 5003 name the same group and end up as
    // one entry with count 2. Side 1 gets a reserve but no groups, which leaves the purchase below
    // as the source of its force.
    dir.Write("forces.scn",
              "[GROUPS_0]\nNUM_GROUPS=2\nGROUP_ID_0=3\nGROUP_ID_1=5003\n"
              "[GROUPS_1]\nNUM_RESERVE=1\nRESERVE_ID_0=6\n"
              "[MISCELLANEOUS]\nPURCHASE_POINTS_0=100\nPURCHASE_POINTS_1=25\n");
    roster_.CreateDefaultPlayers();
    roster_.SetupVsComputer();
    EXPECT_FALSE(roster_.LoadForces("missing.scn"));
    EXPECT_FALSE(roster_.LoadForces(""));
    ASSERT_TRUE(roster_.LoadForces("forces.scn"));
    EXPECT_EQ(roster_.GetPlayerGroups(0)->GetEntry(0), (GroupListEntry{3, 2, 0}));
    EXPECT_EQ(roster_.GetPurchasePoints(0), 100);
    EXPECT_EQ(roster_.GetPurchasePoints(1), 25);

    roster_.GetPlayerReserve(0)->Add(8);
    roster_.PurchaseForComputerPlayers();
    EXPECT_EQ(roster_.GetPlayerGroups(1)->GetCount(6), 1);  // the computer bought
    // A group costs 10 here, so 25 points become 15.
    EXPECT_EQ(roster_.GetPurchasePoints(1), 15);
    EXPECT_EQ(roster_.GetPlayerReserve(0)->GetCount(8), 1);  // the human did not

    roster_.SetupNetworkHost();  // no computer in a network game
    roster_.GetPlayerReserve(1)->Add(6);
    roster_.PurchaseForComputerPlayers();
    // The group stays in the reserve although the first purchase left 15 points, enough for
    // another one at 10: in this role no player is bought for.
    EXPECT_EQ(roster_.GetPlayerReserve(1)->GetCount(6), 1);
}

TEST_F(RosterTest, SavedPlayersRoundTripAndBadFilesAreRefused)
{
    hbtest::TempWorkDir dir;
    roster_.CreateDefaultPlayers();
    // Gives player 0 side 1 and player 1 side 0, the reverse of the defaults, so a load that
    // merely rebuilt default players would not pass.
    roster_.SetHostPlayer("Sarge", 1);
    roster_.GetPlayerGroups(0)->Add(2);
    roster_.GetPlayerReserve(1)->AddFree(9);
    roster_.SetPurchasePoints(1, 33);
    {
        HB_Util::ObjectStream out;
        ASSERT_TRUE(roster_.AddPlayersToStream(out));
        EXPECT_FALSE(roster_.AddPlayersToStream(out));  // already listed
        ASSERT_TRUE(out.WriteFile("forces.sav"));
    }

    CPlayerManager other;
    // The return value is the number of players taken over, with 0 for a failure. A caller can
    // thus test for 2 or for nonzero.
    EXPECT_EQ(other.LoadPlayers("absent.sav"), 0);
    ASSERT_EQ(other.LoadPlayers("forces.sav"), 2);
    EXPECT_EQ(other.GetPlayerName(0), "Sarge");
    EXPECT_EQ(other.GetPlayerSide(0), 1);
    EXPECT_EQ(other.GetPlayerSide(1), 0);
    EXPECT_EQ(other.GetPlayerGroups(0)->GetEntry(0), (GroupListEntry{2, 1, 0}));
    // Saving keeps free counts, unlike SetPlayerReserve, which drops them.
    EXPECT_EQ(other.GetPlayerReserve(1)->GetEntry(0), (GroupListEntry{9, 0, 1}));
    EXPECT_EQ(other.GetPurchasePoints(1), 33);
    // Results are not part of the saved player and start again at -1.
    EXPECT_EQ(other.GetBattleResult(1), -1);
    EXPECT_EQ(other.GetPlayer(1)->GetState(), CPlayer::kStateWaiting);

    // Files that would leave the roster unusable change nothing.
    auto player = [](int index, int side)
    {
        auto* p = new CPlayer;
        p->Init(index);
        // Has to follow Init, which sets the side back to -1.
        p->SetSide(side);
        p->SetPlayerName("Bad");
        return p;
    };
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> players;  // index, side
    };
    // A usable file holds exactly two players, in index order, with sides in range. Swapped
    // indices are refused even though both players are present, because a player's place in the
    // roster has to match its index.
    const Case cases[] = {
        {"one player", {{0, 0}}},
        {"three players", {{0, 0}, {1, 1}, {1, 1}}},
        {"no players", {}},
        {"index 7", {{0, 0}, {7, 1}}},
        {"indices swapped", {{1, 0}, {0, 1}}},
        {"side 5", {{0, 5}, {1, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HB_Util::ObjectStream out;
        out.Add(new AIOptionsC);  // other objects are skipped
        for (auto [index, side] : c.players) out.Add(player(index, side));
        ASSERT_TRUE(out.WriteFile("bad.sav"));
        // The roster loaded from the good file must survive each refusal, so the check of the
        // records has to come before the old players are replaced.
        EXPECT_EQ(other.LoadPlayers("bad.sav"), 0);
        EXPECT_EQ(other.GetPlayerCount(), 2);
        EXPECT_EQ(other.GetPlayerName(0), "Sarge");
        // A stream built in memory gets the same checks as one read from a file.
        EXPECT_EQ(other.ReadPlayers(out), 0);
        EXPECT_EQ(other.GetPlayerName(0), "Sarge");
    }
    // Another object beside two good players is skipped, not counted as a player.
    {
        HB_Util::ObjectStream out;
        out.Add(new AIOptionsC);
        out.Add(player(0, 1));
        out.Add(new AIOptionsC);
        out.Add(player(1, 0));
        ASSERT_TRUE(out.WriteFile("mixed.sav"));
        CPlayerManager mixed;
        EXPECT_EQ(mixed.LoadPlayers("mixed.sav"), 2);
        // Player 0 is the second object in the file, so it was found by its class and not by its
        // position.
        EXPECT_EQ(mixed.GetPlayerSide(0), 1);
    }
    // The length 17 is given because the text contains zero bytes, at which a plain C string would
    // end. The data stops in the middle of the class name CPlayer.
    dir.Write("broken.sav", std::string("\x01\0\0\0\x0a\0\0\0\x07\0\0\0CPlay", 17));
    EXPECT_EQ(other.LoadPlayers("broken.sav"), 0);
    EXPECT_EQ(other.GetPlayerName(0), "Sarge");
}
}  // namespace
