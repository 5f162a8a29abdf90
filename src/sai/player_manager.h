#pragma once
// The roster of the two players of a battle: who plays which side, which
// player sits at this machine, whether the game is networked, which player is
// the computer, each player's force and reserve, and the result levels after a
// battle. It also steps the computer opponent once per tick.
//
// Roles follow from two flags: a player is the computer only in a game that is
// not networked and at index 1; the local index is 1 on a network client and
// 0 otherwise.
//
// Indices come from the other player and from files, so every per-index call
// checks its index: getters answer -1, empty or null outside the roster, and
// setters do nothing. Role setters on a roster without two players set the
// flags and leave the (missing) players alone.
//
// Battle sequence: StartAI (state 3, idle) -> SetPendingInput(5) when the
// battle screen has loaded -> next Update enters set-up (state 1: every player
// gets input 10) -> next Update enters running (state 2: players updated every
// tick) -> EndBattle (input 8) -> battle over (state 4) -> StopAI, which also
// empties the roster. A pending input is re-applied on every Update until it
// is replaced.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sai/group_list.h"
#include "sai/player.h"
#include "sai/state_machine.h"
#include "util/hb_string.h"
#include "util/object.h"
#include "util/object_stream.h"

namespace HB_Util
{
class StateHash;
}

namespace SAI
{
namespace detail
{
class BattleLink;
class VictoryPointSource;
}  // namespace detail

// 0 major defeat, 1 minor defeat, 2 draw, 3 minor victory, 4 major victory;
// -1 while none has been computed.
enum ResultLevel : std::int32_t
{
    kNoResult = -1,
    kMajorDefeat = 0,
    kMinorDefeat = 1,
    kDraw = 2,
    kMinorVictory = 3,
    kMajorVictory = 4
};

class CPlayerManager
{
public:
    // Roster states and inputs.
    enum : std::int32_t
    {
        kStateSetUp = 1,
        kStateRunning = 2,
        kStateIdle = 3,
        kStateBattleOver = 4
    };
    enum : std::int32_t
    {
        kInputBattleLoaded = 5,
        kInputSetUpHanded = 6,
        kInputStop = 7,
        kInputBattleOver = 8
    };
    static constexpr int kComputerPlayerIndex = 1;

    // The first roster constructed becomes current_player_manager.
    CPlayerManager();
    ~CPlayerManager();
    CPlayerManager(const CPlayerManager&) = delete;
    CPlayerManager& operator=(const CPlayerManager&) = delete;

    // --- roster building and roles ---
    // Releases every player and empties the result list.
    void ClearPlayers();
    // Player 0 named from the options on side 0, player 1 "HAL2000" on side 1.
    void CreateDefaultPlayers();
    // Not networked, host; player 1 "COMPUTER". A client's roster that falls
    // back so (its session ended) keeps player 1 as the local player, so that
    // what it shows of the game just played (debriefing, result film) is still
    // its own side's, until the roster is built again (CreateDefaultPlayers,
    // ClearPlayers) or a session sets it up.
    void SetupVsComputer();
    // Networked, host; player 1 "UNINITIALIZED".
    void SetupNetworkHost();
    // Networked, client; player 0 "UNINITIALIZED", player 1 named from the options.
    void SetupNetworkClient();
    // Host, when the client joins: player 1 takes the name and the side other than player 0's.
    void SetClientPlayer(const std::string& name);
    // Client, when welcomed: player 0 takes name and side, player 1 the other side.
    void SetHostPlayer(const std::string& name, int side);

    int GetPlayerCount() const { return static_cast<int>(players_.size()); }
    bool IsNetworkGame() const { return network_; }
    bool IsHost() const { return host_; }
    bool IsComputerPlayer(int index) const
    {
        return !network_ && (index == GetComputerPlayerIndex() || (computerPlaysAll_ && index == keptLocal_));
    }
    // The computer plays both players of a game that is not networked (demo
    // and test battles); off by default and kept through roster rebuilds.
    void SetComputerPlaysAll(bool all) { computerPlaysAll_ = all; }
    bool IsHumanPlayer(int index) const { return !IsComputerPlayer(index); }
    int GetLocalPlayerIndex() const { return network_ ? (host_ ? 0 : 1) : keptLocal_; }
    int GetRemotePlayerIndex() const { return 1 - GetLocalPlayerIndex(); }
    int GetComputerPlayerIndex() const { return keptLocal_ == 0 ? kComputerPlayerIndex : 0; }

    // --- per-index queries and setters ---
    // The player record, or null outside the roster. The roster keeps its reference.
    CPlayer* GetPlayer(int index) const;
    int GetPlayerSide(int index) const;  // -1 outside the roster
    void SetPlayerSide(int index, int side);
    HB_Util::String GetPlayerName(int index) const;  // empty outside the roster
    // The name as the screens show it: printable, at most kShownNameLength
    // characters, and in a network game where both players go by the same name
    // followed by " (host)" or " (client)", alike on both machines. What is
    // stored and sent stays GetPlayerName.
    std::string GetShownPlayerName(int index) const;
    void SetPlayerName(int index, const std::string& name);
    int GetPurchasePoints(int index) const;  // 0 outside the roster
    void SetPurchasePoints(int index, int points);
    // The lists themselves, to read and change in place; null outside the roster.
    GroupList* GetPlayerGroups(int index) const;
    GroupList* GetPlayerReserve(int index) const;
    // Copies with GroupList::Assign (free counts 0).
    void SetPlayerGroups(int index, const GroupList& list);
    void SetPlayerReserve(int index, const GroupList& list);
    int GetLocalPlayerSide() const { return GetPlayerSide(GetLocalPlayerIndex()); }
    // The first index whose player has the side, -1 when none.
    int FindPlayerBySide(int side) const;
    // Every player whose side differs from `side`, in roster order.
    std::vector<HB_Util::RefPtr<CPlayer>> GetEnemyPlayers(int side) const;
    FrontDirection GetPlayerFrontDirection(int index) const;

    // --- forces and saved players ---
    // Parses the scenario key file; when that succeeds every player adds its
    // groups, reserve and points from it. Returns the parse result.
    bool LoadForces(std::string_view path);
    // Adds every player in index order; false at the first refusal.
    bool AddPlayersToStream(HB_Util::ObjectStream& stream) const;
    // Reads saved players: 0, roster unchanged, when the file is missing,
    // broken, or does not hold exactly two usable players with indices 0 and 1
    // in that order; else the roster is replaced and 2 returned.
    int LoadPlayers(std::string_view path);
    // The same check and replacement on a stream already read (other objects skipped).
    int ReadPlayers(const HB_Util::ObjectStream& stream);
    // Every computer player that was restored from a save and has read no
    // scenario since (CPlayer::AwaitsScenarioForces) adds its groups, reserve
    // and points from the scenario key file. Returns how many did; 0 when the
    // file cannot be parsed.
    int LoadForcesOfRestoredComputerPlayers(std::string_view path);
    // Every computer player buys its force from its reserve.
    void PurchaseForComputerPlayers();

    // --- battle control ---
    // A new machine in state 3, pending input 8, started.
    void StartAI();
    // When started: every player released, the machine deleted, pending input 7, not started.
    void StopAI();
    // One step of the machine and the work of the new state; nothing while not started.
    void Update();
    // Every computer player starts thinking.
    void StartComputerPlayers();
    // The player that owns the group marks it done (the battle link names the
    // player; without one, the player whose brain holds the group).
    void GroupOrdersDone(int groupSlot);
    // Pending input 8 and, with a battle, the end-of-battle steps and medals.
    // Does nothing in state 4 or when already called since the last StartAI.
    void EndBattle();
    // Computes every result afresh and returns the index's entry (-1 outside the roster).
    int GetBattleResult(int index);
    void ComputeBattleResults();

    // The roster's machine and every player's brain, for the battle's state hash.
    void FeedState(HB_Util::StateHash& hash) const;

    bool IsStarted() const { return started_; }
    std::int32_t GetState() const { return state_; }
    std::int32_t GetPendingInput() const { return pendingInput_; }
    // The battle screen sends 5 when loaded; a training battle sends 8.
    void SetPendingInput(std::int32_t input) { pendingInput_ = input; }

    // The battle and map behind the results and the end-of-battle steps; null
    // means none. Not owned; must outlive its use or be replaced by null.
    void SetBattleLink(detail::BattleLink* link) { battle_ = link; }
    void SetVictoryPointSource(detail::VictoryPointSource* source) { victoryPoints_ = source; }

private:
    void BuildStateMachine();
    void RunState();
    void AppendPlayer(HB_Util::RefPtr<CPlayer> player);

    std::unique_ptr<StateMachine> machine_;
    std::int32_t state_ = 0;
    std::int32_t pendingInput_ = 0;
    bool started_ = false;
    bool battleEnded_ = false;
    std::vector<HB_Util::RefPtr<CPlayer>> players_;
    bool network_ = false;
    bool host_ = false;
    bool computerPlaysAll_ = false;
    // The local player's index out of a network game: 1 after a client's session ended.
    int keptLocal_ = 0;
    // Set up as a client and not rebuilt since: its fall back keeps player 1 local.
    bool clientSession_ = false;
    std::vector<std::int32_t> results_;
    detail::BattleLink* battle_ = nullptr;
    detail::VictoryPointSource* victoryPoints_ = nullptr;
};

// The program's roster; set by the first roster constructed, cleared by its destructor.
extern CPlayerManager* current_player_manager;

// A name from anywhere (the other player too) made fit to show: characters
// outside printable ASCII become '?', at most kShownNameLength characters.
inline constexpr std::size_t kShownNameLength = 15;
std::string ShownName(std::string_view name);

}  // namespace SAI

// 1 for 0, 0 for 1, any other side unchanged.
inline int OtherSide(int side)
{
    return side == 0 ? 1 : side == 1 ? 0 : side;
}
