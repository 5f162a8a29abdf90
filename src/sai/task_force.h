#pragma once
// Task forces: one to three groups of a player that act together. A task
// force chooses a mission, queues one order per group with its player, waits
// until the groups are done (or 120 s) and chooses again, at most every 10 s.
//
// Three machines (see state_machine.h): life (4 new, 1 starting, 2 running,
// 3 stopped), mission (1 hold, 2 attack, 3 advance, 4 reinforce, 5 objective,
// final) and readiness (2 busy, 1 ready). Everything is timed on the game
// clock and draws only from the simulation's generator, so both machines of
// a network game run the same task forces.
//
// Ownership: the player owns its task forces; a task force keeps a reference
// to its player, which outlives it. Groups are held as slots and looked up
// in the current battle on use; a slot without a group is skipped.

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "sai/sector_map.h"
#include "sai/state_machine.h"
#include "util/stopwatch.h"

class full_group;

namespace HB_Util
{
class StateHash;
}

namespace SAI
{

class CPlayer;

class CTaskForce
{
public:
    enum : std::int32_t
    {
        kLifeStarting = 1,
        kLifeRunning = 2,
        kLifeStopped = 3,
        kLifeNew = 4
    };
    enum : std::int32_t
    {
        kLifeStart = 5,
        kLifeStarted = 6,
        kLifeStop = 7
    };
    enum : std::int32_t
    {
        kMissionHold = 1,
        kMissionAttack = 2,
        kMissionAdvance = 3,
        kMissionReinforce = 4,
        kMissionObjective = 5
    };
    // Mission inputs 6..10 lead to missions 1..5.
    enum : std::int32_t
    {
        kToHold = 6,
        kToAttack = 7,
        kToAdvance = 8,
        kToReinforce = 9,
        kToObjective = 10
    };
    enum : std::int32_t
    {
        kReady = 1,
        kBusy = 2
    };
    enum : std::int32_t
    {
        kSetReady = 3,
        kSetBusy = 4
    };
    static constexpr std::uint32_t kActGapMs = 10000;
    static constexpr std::uint32_t kReviewGapMs = 10000;
    static constexpr std::uint32_t kBusyLimitMs = 120000;
    static constexpr std::uint32_t kObjectiveWaitMs = 600000;

    explicit CTaskForce(CPlayer& owner);
    virtual ~CTaskForce();
    CTaskForce(const CTaskForce&) = delete;
    CTaskForce& operator=(const CTaskForce&) = delete;

    // Review, the machines' pending inputs, then the work of their states.
    void Update();
    // Builds the machines; draws one number for the first objective delay.
    void Init(int id, int startMission, int playerIndex, int side);
    void Shutdown();

    virtual void OnStart() {}
    // Deployment at set-up: the offensive or the defensive plan.
    virtual void Plan() {}
    virtual void HoldAction();
    virtual void AdvanceAction();
    virtual void AttackAction();
    virtual void ReinforceAction();
    void ObjectiveAction();
    // Kind name for the hash and debug lines: 1 tank, 2 infantry, 3 indirect fire, 4 commander.
    virtual int Kind() const { return 0; }

    // Takes a group of the battle; a group of an attacking kind asks for mission 2.
    void AddGroup(int groupSlot);
    void CheckAttackerGroups();
    bool HasGroup(int groupSlot) const { return groups_.count(groupSlot) != 0; }
    // Ready once the player marks every group done.
    void CheckGroupsDone();
    void SetReady() { pendingReadiness_ = kSetReady; }
    // Sum of the groups' values over the sum of their prices; 0 without a price.
    float GetStrength() const;
    void UpdateCentre();
    void Review();
    void ApplyInputs();
    void RunStates();
    void CheckDamagedGroups();
    void CheckLosses();

    // Actions (orders go to the player's queue).
    void ChooseTarget();
    void ChooseArmouredTarget();
    void DefendAt();
    void AttackMove();
    // A group of which a fit man is within a grenade's throw of a man of an enemy group in action
    // is ordered to attack the nearest such group (its teams' forced attack throws the grenades);
    // true when ordered or already attacking it, false for a shaken group or none within a throw.
    bool AttackInReach(int slot);
    void AttackGroups();
    void FollowGroup();
    // Follows the group at once and asks for mission 4.
    void Reinforce(int groupSlot);
    // The first group whose strength per mille is above 0; -1 when none.
    int FirstActiveGroup() const;

    // Deployment plans: every placement is a deploy move sent at once.
    void PlanOffensive();
    void PlanDefensive();

    void FeedState(HB_Util::StateHash& hash) const;

    int GetId() const { return id_; }
    int GetSide() const { return side_; }
    int GetPlayerIndex() const { return playerIndex_; }
    int GetStartMission() const { return startMission_; }
    std::int32_t GetLifeState() const { return life_; }
    std::int32_t GetMission() const { return mission_; }
    std::int32_t GetReadiness() const { return readiness_; }
    std::int32_t GetPendingMission() const { return pendingMission_; }
    void SetPendingMission(std::int32_t input) { pendingMission_ = input; }
    void SetPendingLife(std::int32_t input) { pendingLife_ = input; }
    const std::set<int>& GetGroups() const { return groups_; }
    int GetTargetGroup() const { return targetGroup_; }
    int GetFollowGroup() const { return followGroup_; }
    void SetFollowGroup(int slot) { followGroup_ = slot; }
    int GetObjectiveSector() const { return objectiveSector_; }
    std::uint32_t GetDelay() const { return delay_; }
    bool IsFollowed() const { return followed_; }
    void SetFollowed(bool followed) { followed_ = followed; }
    const float* GetCentre() const { return centre_; }
    SectorPoint GetDefendPoint() const { return defendPoint_; }

protected:
    CPlayer& owner_;
    void Queue(const struct AIOrder& order);
    // Where a group's march toward another ends; false when there is none.
    static bool ApproachPoint(const full_group& from, const full_group& target, float (&out)[3]);
    // Places the group in the map's live sector and sends its deploy move.
    void Place(COwnershipMap& map, std::vector<int>& unplaced, const SectorCell& sector);
    // The first neighbour of the side with an empty group list, or null.
    bool FreeNeighbour(const COwnershipMap& map, const SectorCell& sector, SectorCell& out) const;
    void PlaceInTerritory(COwnershipMap& map, std::vector<int>& unplaced,
                          const std::vector<SectorCell>& owned);

private:
    void BuildMachines();
    void Act();

    int targetGroup_ = -1;
    int followGroup_ = -1;
    float centre_[3] = {0.0f, 0.0f, 0.0f};
    std::unique_ptr<StateMachine> lifeMachine_, missionMachine_, readinessMachine_;
    std::int32_t life_ = 0, pendingLife_ = 0;
    std::int32_t startMission_ = 0, mission_ = 0, pendingMission_ = 0;
    std::int32_t readiness_ = 0, pendingReadiness_ = 0;
    int id_ = 0;
    int side_ = -1;
    int playerIndex_ = -1;
    bool followed_ = false;
    SectorPoint defendPoint_;
    bool active_ = false;
    GameClockStopwatch busyWatch_, actWatch_, reviewWatch_, delayWatch_;
    std::uint32_t delay_ = 0;
    GameClockStopwatch objectiveWatch_;
    int objectiveSector_ = -1;
    std::set<int> groups_;
};

class CTankTF : public CTaskForce
{
public:
    using CTaskForce::CTaskForce;
    void Plan() override;
    void AttackAction() override { AttackMove(); }
    int Kind() const override { return 1; }
};

class CInfantryTF : public CTaskForce
{
public:
    using CTaskForce::CTaskForce;
    void Plan() override;
    int Kind() const override { return 2; }
};

class CIndirectFireTF : public CTaskForce
{
public:
    static constexpr std::uint32_t kFireDelayMs = 120000;
    explicit CIndirectFireTF(CPlayer& owner);
    void OnStart() override { fireWatch_.Start(); }
    void Plan() override;
    void HoldAction() override { FireAtTarget(); }
    void AdvanceAction() override { FireAtTarget(); }
    void AttackAction() override { FireAtTarget(); }
    void ReinforceAction() override { FireAtTarget(); }
    int Kind() const override { return 3; }
    void FireAtTarget();
    std::int32_t FireWatchStart() const { return fireWatch_.startTime; }

private:
    GameClockStopwatch fireWatch_;
};

class CCommanderTF : public CTaskForce
{
public:
    using CTaskForce::CTaskForce;
    void Plan() override;
    void HoldAction() override { FollowAction(); }
    void AdvanceAction() override { FollowAction(); }
    void AttackAction() override { FollowAction(); }
    void ReinforceAction() override { FollowAction(); }
    int Kind() const override { return 4; }
    void FollowAction();
    void FindFollowGroup();
    int GetFollowedId() const { return followedId_; }

private:
    int followedId_ = -1;
};

}  // namespace SAI
