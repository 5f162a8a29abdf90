#include "sai/task_force.h"

#include <algorithm>

#include "sai/map_manager.h"
#include "sai/player.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "util/archive.h"
#include "util/random.h"

namespace SAI
{

CTaskForce::CTaskForce(CPlayer& owner) : owner_(owner)
{
    busyWatch_.Start();
    actWatch_.Start();
    reviewWatch_.Start();
    delayWatch_.Start();
    objectiveWatch_.Start();
}

CTaskForce::~CTaskForce()
{
    Shutdown();
}

void CTaskForce::BuildMachines()
{
    lifeMachine_ = std::make_unique<StateMachine>(kLifeNew);
    auto starting = std::make_unique<MachineState>(kLifeStarting, 1);
    starting->AddTransition(kLifeStarted, kLifeRunning);
    auto running = std::make_unique<MachineState>(kLifeRunning, 1);
    running->AddTransition(kLifeStop, kLifeStopped);
    auto stopped = std::make_unique<MachineState>(kLifeStopped, 1);
    stopped->AddTransition(kLifeStart, kLifeStarting);
    auto fresh = std::make_unique<MachineState>(kLifeNew, 1);
    fresh->AddTransition(kLifeStart, kLifeStarting);
    lifeMachine_->AddState(std::move(starting));
    lifeMachine_->AddState(std::move(running));
    lifeMachine_->AddState(std::move(stopped));
    lifeMachine_->AddState(std::move(fresh));

    missionMachine_ = std::make_unique<StateMachine>(startMission_);
    for (int m = kMissionHold; m <= kMissionReinforce; ++m)
    {
        auto state = std::make_unique<MachineState>(m, 4);
        for (int target = kMissionHold; target <= kMissionObjective; ++target)
            if (target != m) state->AddTransition(target + 5, target);
        missionMachine_->AddState(std::move(state));
    }
    missionMachine_->AddState(std::make_unique<MachineState>(kMissionObjective, 1));

    readinessMachine_ = std::make_unique<StateMachine>(kBusy);
    auto busy = std::make_unique<MachineState>(kBusy, 1);
    busy->AddTransition(kSetReady, kReady);
    auto ready = std::make_unique<MachineState>(kReady, 1);
    ready->AddTransition(kSetBusy, kBusy);
    readinessMachine_->AddState(std::move(busy));
    readinessMachine_->AddState(std::move(ready));

    life_ = kLifeNew;
    mission_ = startMission_;
    readiness_ = kBusy;
}

void CTaskForce::Init(int id, int startMission, int playerIndex, int side)
{
    id_ = id;
    startMission_ = startMission;
    playerIndex_ = playerIndex;
    side_ = side;
    BuildMachines();
    active_ = true;
    targetGroup_ = -1;
    followGroup_ = -1;
    objectiveSector_ = -1;
    delay_ = static_cast<std::uint32_t>(HB_Util::rand() % 1000) * 100u;
}

void CTaskForce::Shutdown()
{
    if (!active_) return;
    lifeMachine_.reset();
    missionMachine_.reset();
    readinessMachine_.reset();
    pendingLife_ = kLifeStop;
    active_ = false;
}

void CTaskForce::AddGroup(int groupSlot)
{
    if (!get_group(groupSlot)) return;
    groups_.insert(groupSlot);
    CheckAttackerGroups();
}

void CTaskForce::CheckAttackerGroups()
{
    for (int slot : groups_)
        if (const full_group* g = get_group(slot))
        {
            const int code = GroupTypeCode(*g);
            if ((code >= 14 && code <= 16) || code == 20) pendingMission_ = kToAttack;
        }
}

void CTaskForce::CheckGroupsDone()
{
    for (int slot : groups_)
        if (owner_.IsGroupDone(slot) != 1) return;
    SetReady();
}

float CTaskForce::GetStrength() const
{
    float value = 0.0f, price = 0.0f;
    for (int slot : groups_)
        if (const full_group* g = get_group(slot))
        {
            value += static_cast<float>(g->strength);
            price += static_cast<float>(g->base_strength);
        }
    return price > 0.0f ? value / price : 0.0f;
}

void CTaskForce::UpdateCentre()
{
    if (groups_.empty()) return;
    full_group* g = get_group(*groups_.begin());
    if (!g) return;
    g->update_centre();
    centre_[0] = g->centre.x;
    centre_[1] = g->centre.y;
    centre_[2] = g->centre.z;
}

void CTaskForce::Update()
{
    if (!active_) return;
    Review();
    ApplyInputs();
    RunStates();
}

void CTaskForce::ApplyInputs()
{
    if (!active_) return;
    life_ = lifeMachine_->ApplyInput(pendingLife_);
    mission_ = missionMachine_->ApplyInput(pendingMission_);
    readiness_ = readinessMachine_->ApplyInput(pendingReadiness_);
}

void CTaskForce::Act()
{
    switch (mission_)
    {
        case kMissionHold:
            HoldAction();
            break;
        case kMissionAttack:
            AttackAction();
            break;
        case kMissionAdvance:
            AdvanceAction();
            break;
        case kMissionReinforce:
            ReinforceAction();
            break;
        case kMissionObjective:
            ObjectiveAction();
            break;
        default:
            break;
    }
}

void CTaskForce::RunStates()
{
    if (life_ == kLifeStarting)
    {
        pendingReadiness_ = kSetReady;
        pendingLife_ = kLifeStarted;
        OnStart();
    }
    if (actWatch_.Elapsed() > kActGapMs)
    {
        if (readiness_ == kReady)
        {
            Act();
            busyWatch_.Start();
            pendingReadiness_ = kSetBusy;
        }
        actWatch_.Start();
    }
    if (readiness_ == kBusy && life_ == kLifeRunning && busyWatch_.Elapsed() > kBusyLimitMs) SetReady();
}

void CTaskForce::Review()
{
    if (life_ != kLifeRunning) return;
    if (reviewWatch_.Elapsed() > kReviewGapMs)
    {
        UpdateCentre();
        if (owner_.IsDefensive()) CheckDamagedGroups();
        CheckLosses();
        // Between acts too: a group that came within a throw of the enemy attacks.
        for (int slot : groups_) AttackInReach(slot);
        reviewWatch_.Start();
    }
    if (delayWatch_.Elapsed() > delay_)
    {
        if ((objectiveWatch_.Elapsed() > kObjectiveWaitMs || owner_.IsEnemyWeak()) && objectiveSector_ == -1)
        {
            if (COwnershipMap* map = MapManager().GetCurrentMap())
            {
                const int sector = map->TakeNextObjective(side_, centre_[0], centre_[1], centre_[2]);
                if (sector != -1)
                {
                    objectiveSector_ = sector;
                    pendingMission_ = kToObjective;
                }
            }
        }
        delayWatch_.Start();
        delay_ = static_cast<std::uint32_t>(HB_Util::rand() % 1000) * 100u + 20u;
    }
}

void CTaskForce::CheckDamagedGroups()
{
    for (int slot : groups_)
    {
        const full_group* g = get_group(slot);
        if (g && g->strength_per_mille > 0 && g->strength_per_mille < 900)
        {
            followGroup_ = slot;
            pendingMission_ = kToReinforce;
            FollowGroup();
            return;
        }
        pendingMission_ = kToHold;
    }
}

void CTaskForce::CheckLosses()
{
    const float strength = GetStrength();
    if (strength > 0.25f && strength < 0.99f && !groups_.empty()) owner_.RequestHelp(id_, *groups_.begin());
}

int CTaskForce::FirstActiveGroup() const
{
    for (int slot : groups_)
        if (const full_group* g = get_group(slot); g && g->strength_per_mille > 0) return slot;
    return -1;
}

void CTaskForce::FeedState(HB_Util::StateHash& hash) const
{
    auto put = [&](auto v) { hash.Add(&v, sizeof v); };
    put(static_cast<std::int32_t>(Kind()));
    put(static_cast<std::int32_t>(id_));
    put(static_cast<std::int32_t>(side_));
    put(static_cast<std::int32_t>(playerIndex_));
    put(static_cast<std::int32_t>(active_));
    put(static_cast<std::int32_t>(followed_));
    put(static_cast<std::int32_t>(targetGroup_));
    put(static_cast<std::int32_t>(followGroup_));
    for (float f : centre_) put(f);
    put(life_);
    put(pendingLife_);
    put(startMission_);
    put(mission_);
    put(pendingMission_);
    put(readiness_);
    put(pendingReadiness_);
    put(defendPoint_.x);
    put(defendPoint_.y);
    put(busyWatch_.startTime);
    put(actWatch_.startTime);
    put(reviewWatch_.startTime);
    put(delayWatch_.startTime);
    put(objectiveWatch_.startTime);
    put(delay_);
    put(static_cast<std::int32_t>(objectiveSector_));
    put(static_cast<std::int32_t>(groups_.size()));
    for (int slot : groups_) put(static_cast<std::int32_t>(slot));
    if (const auto* fire = dynamic_cast<const CIndirectFireTF*>(this)) put(fire->FireWatchStart());
    if (const auto* commander = dynamic_cast<const CCommanderTF*>(this))
        put(static_cast<std::int32_t>(commander->GetFollowedId()));
}

}  // namespace SAI
