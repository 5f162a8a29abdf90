/*
 * Keeps the two players of a battle, decides from a few flags who is local, remote or computer,
 * drives the battle's small state machine and grades the outcome. A roster has to be built or read
 * before the role set-ups, because those only rename players that already exist. Per-index calls
 * go through GetPlayer, which does the range check for them. While started, Update applies the
 * pending input to the machine and then does the work of the state it lands in. EndBattle queues
 * the final input and hands out medals from results that combine force, victory points and
 * experience.
 */
#include "sai/player_manager.h"

#include "util/archive.h"

#include "platform/sys/file.h"
#include "platform/sys/path.h"
#include "sai/detail/battle_link.h"
#include "util/options.h"
#include "util/parser.h"

namespace SAI
{

// Null before any constructor runs, since this is constant initialisation, so the roster
// constructed below can test it reliably.
CPlayerManager* current_player_manager = nullptr;

namespace
{
// The program's one roster, alive from start-up to exit.
CPlayerManager programRoster;

const char* const kComputerName = "HAL2000";
const char* const kVsComputerName = "COMPUTER";
// Shown for the other machine's player until SetClientPlayer or SetHostPlayer supplies the real
// name.
const char* const kUninitializedName = "UNINITIALIZED";

// Player name from the options; without options the player keeps its name.
void NameFromOptions(CPlayer& player)
{
    if (current_options) player.SetPlayerName(current_options->player_name);
}

int ExperienceLevel(int side)
{
    // -1 matches neither level that ScaleByExperience treats specially, so without options scores
    // stay unscaled.
    return current_options ? current_options->GetExperienceLevel(side) : -1;
}

// Experience scales a side's score: green troops count more, veterans less.
int ScaleByExperience(int value, int level)
{
    // The cast drops the fraction: 101 becomes 126 here (126.25) and 75 at level 2 (75.75).
    if (level == 0) return static_cast<int>(static_cast<float>(value) * 1.25f);
    if (level == 2) return static_cast<int>(static_cast<float>(value) * 0.75f);
    return value;
}
}  // namespace

CPlayerManager::CPlayerManager()
{
    // Later rosters leave the pointer alone, so a temporary one does not take over from the first.
    if (!current_player_manager) current_player_manager = this;
}

CPlayerManager::~CPlayerManager()
{
    // Empties the roster only if the AI was started; otherwise the members release the players
    // themselves.
    StopAI();
    if (current_player_manager == this) current_player_manager = nullptr;
}

// --- roster building and roles ---

void CPlayerManager::ClearPlayers()
{
    // Makes index 0 local again outside a network game. The network, host and computer-plays-all
    // flags survive a rebuild.
    keptLocal_ = 0;
    clientSession_ = false;
    players_.clear();
    results_.clear();
}

void CPlayerManager::AppendPlayer(HB_Util::RefPtr<CPlayer> player)
{
    // Both lists grow together, so a new player has a result entry at its own index, at kNoResult
    // until one is computed.
    players_.push_back(std::move(player));
    results_.push_back(kNoResult);
}

void CPlayerManager::CreateDefaultPlayers()
{
    ClearPlayers();
    for (int index = 0; index < 2; ++index)
    {
        HB_Util::RefPtr<CPlayer> player(new CPlayer);
        player->Init(index);
        AppendPlayer(player);
    }
    NameFromOptions(*players_[0]);
    players_[0]->SetSide(0);
    players_[1]->SetPlayerName(kComputerName);
    players_[1]->SetSide(1);
}

void CPlayerManager::SetupVsComputer()
{
    // Must be read before the next line clears it. A second call finds the flag false but leaves
    // keptLocal_ at 1, so the fall back holds when repeated. With keptLocal_ at 1,
    // GetComputerPlayerIndex answers 0.
    if (clientSession_) keptLocal_ = 1;
    clientSession_ = false;
    network_ = false;
    host_ = true;
    // A client's game just played keeps its players as they were.
    if (keptLocal_ != 0 || GetPlayerCount() < 2) return;
    NameFromOptions(*players_[0]);
    players_[1]->SetPlayerName(kVsComputerName);
}

void CPlayerManager::SetupNetworkHost()
{
    // Drops the local index kept from an earlier client session, which would otherwise return once
    // network_ is false again.
    keptLocal_ = 0;
    clientSession_ = false;
    network_ = true;
    host_ = true;
    if (GetPlayerCount() < 2) return;
    NameFromOptions(*players_[0]);
    players_[1]->SetPlayerName(kUninitializedName);
}

void CPlayerManager::SetupNetworkClient()
{
    keptLocal_ = 0;
    // Remembered so that a later SetupVsComputer knows player 1 was the one at this machine.
    clientSession_ = true;
    network_ = true;
    host_ = false;
    if (GetPlayerCount() < 2) return;
    players_[0]->SetPlayerName(kUninitializedName);
    NameFromOptions(*players_[1]);
}

void CPlayerManager::SetClientPlayer(const std::string& name)
{
    if (GetPlayerCount() < 2) return;
    players_[1]->SetPlayerName(name);
    // Any side other than 0 for the host gives the client 0; host side 0 gives the client 1. The
    // host's side must therefore be set before this call.
    players_[1]->SetSide(players_[0]->GetSide() != 0 ? 0 : 1);
}

void CPlayerManager::SetHostPlayer(const std::string& name, int side)
{
    if (GetPlayerCount() < 2) return;
    players_[0]->SetPlayerName(name);
    players_[0]->SetSide(side);
    players_[1]->SetSide(side == 0 ? 1 : 0);
}

// --- per-index queries and setters ---

CPlayer* CPlayerManager::GetPlayer(int index) const
{
    if (index < 0 || index >= GetPlayerCount()) return nullptr;
    return players_[static_cast<std::size_t>(index)].Get();
}

int CPlayerManager::GetPlayerSide(int index) const
{
    const CPlayer* p = GetPlayer(index);
    return p ? p->GetSide() : -1;
}

std::string ShownName(std::string_view name)
{
    // Cuts by bytes before replacing, so a character encoded in several bytes shows as several
    // question marks. An empty name stays empty.
    std::string shown(name.substr(0, kShownNameLength));
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    return shown;
}

std::string CPlayerManager::GetShownPlayerName(int index) const
{
    const CPlayer* p = GetPlayer(index);
    if (!p) return {};
    // The suffix is added after the cut, so a shown name can reach 24 characters: 15 plus the 9 of
    // " (client)".
    std::string shown = ShownName(std::string(p->GetPlayerName()));
    if (!network_ || GetPlayerCount() < 2 || (index != 0 && index != 1)) return shown;
    // Two players of one name could not tell from the lobby or the chat who said what.
    if (sys::EqualNoCase(shown, ShownName(std::string(GetPlayerName(1 - index)))))
        shown += index == 0 ? " (host)" : " (client)";
    return shown;
}

void CPlayerManager::SetPlayerSide(int index, int side)
{
    if (CPlayer* p = GetPlayer(index)) p->SetSide(side);
}

HB_Util::String CPlayerManager::GetPlayerName(int index) const
{
    const CPlayer* p = GetPlayer(index);
    return p ? p->GetPlayerName() : HB_Util::String();
}

void CPlayerManager::SetPlayerName(int index, const std::string& name)
{
    if (CPlayer* p = GetPlayer(index)) p->SetPlayerName(name);
}

int CPlayerManager::GetPurchasePoints(int index) const
{
    const CPlayer* p = GetPlayer(index);
    return p ? p->GetPurchasePoints() : 0;
}

void CPlayerManager::SetPurchasePoints(int index, int points)
{
    if (CPlayer* p = GetPlayer(index)) p->SetPurchasePoints(points);
}

GroupList* CPlayerManager::GetPlayerGroups(int index) const
{
    CPlayer* p = GetPlayer(index);
    return p ? &p->GetForce() : nullptr;
}

GroupList* CPlayerManager::GetPlayerReserve(int index) const
{
    CPlayer* p = GetPlayer(index);
    return p ? &p->GetReserve() : nullptr;
}

void CPlayerManager::SetPlayerGroups(int index, const GroupList& list)
{
    if (CPlayer* p = GetPlayer(index)) p->SetForce(list);
}

void CPlayerManager::SetPlayerReserve(int index, const GroupList& list)
{
    if (CPlayer* p = GetPlayer(index)) p->SetReserve(list);
}

int CPlayerManager::FindPlayerBySide(int side) const
{
    for (int i = 0; i < GetPlayerCount(); ++i)
    {
        if (players_[static_cast<std::size_t>(i)]->GetSide() == side) return i;
    }
    return -1;
}

std::vector<HB_Util::RefPtr<CPlayer>> CPlayerManager::GetEnemyPlayers(int side) const
{
    std::vector<HB_Util::RefPtr<CPlayer>> enemies;
    for (const auto& p : players_)
    {
        // Copies the reference, so the returned list holds its players independently of later
        // roster changes.
        if (p->GetSide() != side) enemies.push_back(p);
    }
    return enemies;
}

FrontDirection CPlayerManager::GetPlayerFrontDirection(int index) const
{
    const CPlayer* p = GetPlayer(index);
    return p ? p->GetFrontDirection() : FrontDirection{};
}

// --- forces and saved players ---

bool CPlayerManager::LoadForces(std::string_view path)
{
    ParserClass parser;
    // Parsed once for all players; a failure returns before any player is touched.
    if (path.empty() || !parser.ParseFile(path)) return false;
    for (auto& p : players_) p->LoadForces(parser);
    return true;
}

bool CPlayerManager::AddPlayersToStream(HB_Util::ObjectStream& stream) const
{
    for (const auto& p : players_)
    {
        // A refusal ends the loop without taking back players already added, so the caller should
        // discard the stream on false.
        if (!stream.Add(p.Get())) return false;
    }
    return true;
}

int CPlayerManager::LoadPlayers(std::string_view path)
{
    if (sys::FileSize(path) < 0) return 0;
    HB_Util::ObjectStream stream;
    if (!stream.ReadFile(path)) return 0;
    return ReadPlayers(stream);
}

int CPlayerManager::ReadPlayers(const HB_Util::ObjectStream& stream)
{
    // A saved file decides who plays which side in the next battle, so only a
    // complete roster replaces this one.
    std::vector<HB_Util::RefPtr<CPlayer>> read;
    for (int i = 0; i < stream.GetCount(); ++i)
    {
        HB_Util::Object* o = stream.GetAt(i);
        // The class check is what makes the downcast valid; null entries and other objects are
        // passed over.
        if (o && o->IsKindOf(CPlayer::ClassInfo)) read.emplace_back(static_cast<CPlayer*>(o));
    }
    if (read.size() != 2) return 0;
    for (std::size_t i = 0; i < read.size(); ++i)
    {
        // The stored index must equal the position, because roles and results are looked up by
        // position. Players saved in the order 1, 0 are refused.
        if (!read[i]->IsUsableRecord() || read[i]->GetIndex() != static_cast<int>(i)) return 0;
    }
    // Only reached once both records have passed, so a rejected file leaves the present roster
    // intact.
    ClearPlayers();
    for (auto& p : read) AppendPlayer(p);
    return GetPlayerCount();
}

int CPlayerManager::LoadForcesOfRestoredComputerPlayers(std::string_view path)
{
    bool any = false;
    for (int i = 0; i < GetPlayerCount(); ++i)
        any = any || (IsComputerPlayer(i) && players_[static_cast<std::size_t>(i)]->AwaitsScenarioForces());
    if (!any) return 0;
    ParserClass parser;
    if (path.empty() || !parser.ParseFile(path)) return 0;
    int loaded = 0;
    for (int i = 0; i < GetPlayerCount(); ++i)
    {
        CPlayer& p = *players_[static_cast<std::size_t>(i)];
        // Counts only players whose own load succeeded, so 0 can also mean that none of them took
        // forces from the file.
        if (IsComputerPlayer(i) && p.AwaitsScenarioForces() && p.LoadForces(parser)) ++loaded;
    }
    return loaded;
}

void CPlayerManager::PurchaseForComputerPlayers()
{
    for (int i = 0; i < GetPlayerCount(); ++i)
    {
        // False for every index in a network game, so nothing is bought there.
        if (IsComputerPlayer(i)) players_[static_cast<std::size_t>(i)]->Purchase();
    }
}

// --- battle control ---

void CPlayerManager::BuildStateMachine()
{
    // Idle leaves only on input 5. Set-up and running both accept input 8, so a battle can end
    // before it has run a tick. The number given to each state equals the transitions added to it,
    // so change the two together.
    machine_ = std::make_unique<StateMachine>(kStateIdle);
    auto setUp = std::make_unique<MachineState>(kStateSetUp, 2);
    setUp->AddTransition(kInputSetUpHanded, kStateRunning);
    setUp->AddTransition(kInputBattleOver, kStateBattleOver);
    auto running = std::make_unique<MachineState>(kStateRunning, 2);
    running->AddTransition(kInputStop, kStateIdle);
    running->AddTransition(kInputBattleOver, kStateBattleOver);
    auto idle = std::make_unique<MachineState>(kStateIdle, 1);
    idle->AddTransition(kInputBattleLoaded, kStateSetUp);
    auto over = std::make_unique<MachineState>(kStateBattleOver, 2);
    over->AddTransition(kInputStop, kStateIdle);
    // Input 6 leads from battle over back to running; the 8 that led here has no transition in
    // this state.
    over->AddTransition(kInputSetUpHanded, kStateRunning);
    machine_->AddState(std::move(setUp));
    machine_->AddState(std::move(running));
    machine_->AddState(std::move(idle));
    machine_->AddState(std::move(over));
}

void CPlayerManager::StartAI()
{
    BuildStateMachine();
    // Set by hand, because state_ is otherwise copied from the machine only in Update.
    state_ = kStateIdle;
    pendingInput_ = kInputBattleOver;  // ignored while idle
    // Without this reset EndBattle would return at once in the next battle.
    battleEnded_ = false;
    started_ = true;
}

void CPlayerManager::StopAI()
{
    // Without a start the roster is left alone, so players prepared beforehand survive a stray
    // call.
    if (!started_) return;
    ClearPlayers();
    machine_.reset();
    pendingInput_ = kInputStop;
    started_ = false;
}

void CPlayerManager::Update()
{
    if (!started_ || !machine_) return;
    // The input is applied before the state's work. After input 5, the first Update reaches set-up
    // and queues 6, the second reaches running and updates the players in that same call, and
    // later ones stay there because running has no transition for 6.
    state_ = machine_->ApplyInput(pendingInput_);
    RunState();
}

void CPlayerManager::RunState()
{
    switch (state_)
    {
        case kStateSetUp:
            for (auto& p : players_) p->SetPendingInput(CPlayer::kInputSetUp);
            // Queued here so that set-up lasts one Update; an EndBattle before the next one
            // replaces it with 8.
            pendingInput_ = kInputSetUpHanded;
            break;
        case kStateRunning:
            // A player's update may not change the roster, but index order is kept
            // and a copy of the references guards against it anyway.
            for (auto players = players_; auto& p : players) p->Update();
            break;
        // Idle and battle over do no work, so players are no longer updated once the battle has
        // ended.
        default:
            break;
    }
}

void CPlayerManager::FeedState(HB_Util::StateHash& hash) const
{
    // Equal-sized 32-bit values leave no padding bytes to disturb the hash. Their order, and that
    // of the players after them, is part of the result.
    const std::int32_t v[] = {started_ ? 1 : 0, state_, pendingInput_,
                              static_cast<std::int32_t>(players_.size())};
    hash.Add(v, sizeof v);
    for (const auto& p : players_) p->FeedState(hash);
}

void CPlayerManager::StartComputerPlayers()
{
    for (int i = 0; i < GetPlayerCount(); ++i)
    {
        if (IsComputerPlayer(i)) players_[static_cast<std::size_t>(i)]->StartThinking();
    }
}

void CPlayerManager::GroupOrdersDone(int groupSlot)
{
    if (battle_)
    {
        // An owner index outside the roster yields null and the order is dropped; the return below
        // keeps it from reaching the search by brain.
        if (CPlayer* p = GetPlayer(battle_->GetGroupPlayerIndex(groupSlot))) p->GroupDone(groupSlot);
        return;
    }
    // Without a battle link each brain still knows its own groups.
    for (auto& p : players_)
        if (p->GroupDone(groupSlot)) break;
}

void CPlayerManager::EndBattle()
{
    // The guard also covers a second call before the next Update has taken
    // the machine to state 4: experience and medals are given once.
    if (state_ == kStateBattleOver || battleEnded_) return;
    battleEnded_ = true;
    pendingInput_ = kInputBattleOver;
    // Without a battle only the machine's input changes, and no medals are given.
    if (!battle_ || !battle_->HasBattle()) return;
    // The medal loop computes the results after these steps, so the scores are read from the
    // battle as they leave it.
    battle_->ResolveCaptures();
    battle_->AwardExperience();
    const int kind = current_options ? current_options->game_kind : 0;
    if (kind == 1 || kind == 2) battle_->ReorganiseAfterBattle();
    for (int i = 0; i < GetPlayerCount(); ++i)
    {
        // GetBattleResult recomputes the whole list on each pass, so no separate call to
        // ComputeBattleResults is needed first.
        battle_->AwardMedals(GetPlayerSide(i), GetBattleResult(i), IsHumanPlayer(i));
    }
}

int CPlayerManager::GetBattleResult(int index)
{
    ComputeBattleResults();
    // Checked against the result list, not the players, because that is what is indexed here.
    if (index < 0 || index >= static_cast<int>(results_.size())) return kNoResult;
    return results_[static_cast<std::size_t>(index)];
}

void CPlayerManager::ComputeBattleResults()
{
    const int count = GetPlayerCount();
    if (count < 2) return;
    results_.resize(static_cast<std::size_t>(count), kNoResult);

    // A defeated side settles the matter without scores: its players get a major defeat and all
    // others a major victory. -1 means no side was defeated.
    const int defeated = battle_ && battle_->HasBattle() ? battle_->GetDefeatedSide() : -1;
    if (defeated != -1)
    {
        for (int i = 0; i < count; ++i)
        {
            results_[static_cast<std::size_t>(i)] =
                GetPlayerSide(i) == defeated ? kMajorDefeat : kMajorVictory;
        }
        return;
    }

    std::vector<int> scores(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const int side = GetPlayerSide(i);
        // Each victory point counts 50, and a missing source counts as none.
        const int locations = 50 * (victoryPoints_ ? victoryPoints_->GetVictoryPoints(side) : 0);
        const int force = battle_ ? battle_->GetForceValue(i, side) : 0;
        const int level = ExperienceLevel(side);
        // The parts are truncated separately: at level 0, force 103 and locations 50 give 128 + 62
        // = 190, while scaling the sum would give 191.
        scores[static_cast<std::size_t>(i)] =
            ScaleByExperience(force, level) + ScaleByExperience(locations, level);
    }

    int winner = -1;
    int best = 0;
    for (int i = 0; i < count; ++i)
    {
        // Strictly greater, so a tie keeps the lower index, and scores of 0 or less never make a
        // winner. This also guarantees that best is above 0 when it becomes the divisor below.
        if (scores[static_cast<std::size_t>(i)] > best)
        {
            best = scores[static_cast<std::size_t>(i)];
            winner = i;
        }
    }
    if (winner < 0 || winner > 1) return;  // nobody scored; the two-player rule needs 0 or 1

    const int other = 1 - winner;
    // The loser's share of the winner's score sets the grade. Against 100, a score of 45 is a
    // major defeat, 50 or 80 a minor one, and 95 a draw; equal scores give 1 and also a draw.
    const float x = static_cast<float>(scores[static_cast<std::size_t>(other)]) / static_cast<float>(best);
    // Both start as a draw, which stands when neither threshold below applies.
    int winnerLevel = kDraw, otherLevel = kDraw;
    if (x < 0.5f)
    {
        winnerLevel = kMajorVictory;
        otherLevel = kMajorDefeat;
    }
    else if (x < 0.9f)
    {
        winnerLevel = kMinorVictory;
        otherLevel = kMinorDefeat;
    }
    results_[static_cast<std::size_t>(winner)] = winnerLevel;
    results_[static_cast<std::size_t>(other)] = otherLevel;
}

}  // namespace SAI
