// What a task force does when it acts: one order per group, queued with its
// player. Orders are never chained and carry the owning player's index (the
// side, when needed, comes from the group).
#include <algorithm>
#include <cmath>

#include "sai/map_manager.h"
#include "sai/player.h"
#include "sai/player_manager.h"
#include "sai/task_force.h"
#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"

namespace SAI
{

namespace
{
// The fixed point a group faces when it has nowhere to go.
constexpr float kNowhere[3] = {50.0f, 50.0f, 50.0f};
constexpr float kApproachMin = 10.0f;
constexpr float kApproachMax = 100.0f;

float PlaneDistance(const world_point& a, const float (&b)[3])
{
    const float dx = a.x - b[0], dz = a.z - b[2];
    return std::sqrt(dx * dx + dz * dz);
}

constexpr int kGroupLink = 5;  // soldier::list_next: the group's chain

// How far a fit man throws what bursts: the farthest explosive load he still carries of the
// built-in weapon that only a forced attack uses (a grenade); 0 when none.
int ForcedWeaponReach(const soldier& s)
{
    constexpr int kForcedSlot = 3, kSmoke = 3;
    if (s.kind != SOLDIER_MAN || s.crew_role == 1 || !s.is_fit() || s.out_of_action) return 0;
    const weapon_row* row = Weapon_data_base ? Weapon_data_base->at(s.weapon_row(kForcedSlot)) : nullptr;
    if (!row) return 0;
    int reach = 0;
    for (int t = 0; t < 5; ++t)
        if (t != kSmoke && s.rounds_available(kForcedSlot, t) > 0)
            reach = std::max(reach, row->word[weapon_row::kFirstMaxRange + t]);
    return reach;
}

// How far the enemy group's nearest man who can still be fought is from a man of the own group
// who can throw at him, as the square of the plane distance; -1 when none is within a throw.
float ReachSquared(const full_group& own, const full_group& enemy)
{
    float best = -1.0f;
    for (const soldier* s = own.first_soldier; s; s = s->list_next[kGroupLink])
    {
        const float reach = static_cast<float>(ForcedWeaponReach(*s));
        if (reach <= 0.0f) continue;
        for (const soldier* t = enemy.first_soldier; t; t = t->list_next[kGroupLink])
        {
            if (!t->is_fit() || t->out_of_action || t->crew_role == 1) continue;
            const float dx = t->position.x - s->position.x, dz = t->position.z - s->position.z;
            const float d2 = dx * dx + dz * dz;
            if (d2 <= reach * reach && (best < 0.0f || d2 < best)) best = d2;
        }
    }
    return best;
}

// Sector centre of a sector index of the current map; false without a map.
bool SectorCentre(int index, float (&out)[3])
{
    const COwnershipMap* map = MapManager().GetCurrentMap();
    if (!map || map->sectors.empty()) return false;
    map->GetSectorAt(index).GetCentre(out);
    return true;
}
}  // namespace

void CTaskForce::Queue(const AIOrder& order)
{
    owner_.QueueOrder(order);
}

bool CTaskForce::ApproachPoint(const full_group& from, const full_group& target, float (&out)[3])
{
    if (target.status != GROUP_IN_ACTION) return false;
    const float dx = target.centre.x - from.centre.x, dz = target.centre.z - from.centre.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (!std::isfinite(d) || d < kApproachMin) return false;
    // Two thirds of the way, at most 100 units per order.
    const float step = std::min(d * 2.0f / 3.0f, kApproachMax);
    out[0] = from.centre.x + dx / d * step;
    out[2] = from.centre.z + dz / d * step;
    out[1] = CMap::GroundHeight(out[0], out[2]);
    return true;
}

bool CTaskForce::AttackInReach(int slot)
{
    const full_group* own = get_group(slot);
    // A shaken group follows its own plan and takes no order.
    if (!own || own->status != GROUP_IN_ACTION || own->orders.morale.state != 0 || !current_player_manager)
        return false;
    // The enemy group in action nearest to a throw, the first of equal reach in roster and slot order.
    int nearest = -1;
    float best = 0.0f;
    for (const auto& enemy : current_player_manager->GetEnemyPlayers(side_))
        for (const auto& [enemySlot, mark] : enemy->GetOwnGroups())
        {
            const full_group* g = get_group(enemySlot);
            if (!g || g->status != GROUP_IN_ACTION) continue;
            const float d2 = ReachSquared(*own, *g);
            if (d2 >= 0.0f && (nearest == -1 || d2 < best)) best = d2, nearest = enemySlot;
        }
    if (nearest == -1) return false;
    // A group already attacking that group goes on by itself.
    if (own->orders.queue_mode && own->orders.is_valid(own->orders.current))
    {
        const AIGroupOrder current = own->orders.get_current();
        if (current.kind == ORDER_FIRE_GROUP && current.target_group == nearest) return true;
    }
    Queue(AIOrder::AttackGroup(playerIndex_, slot, nearest));
    return true;
}

void CTaskForce::ChooseTarget()
{
    targetGroup_ = -1;
    if (!current_player_manager) return;
    for (const auto& enemy : current_player_manager->GetEnemyPlayers(side_))
        for (const auto& [slot, mark] : enemy->GetOwnGroups())
        {
            full_group* g = get_group(slot);
            if (!g) continue;
            g->update_centre();
            UpdateCentre();
            const float d = std::min(PlaneDistance(g->centre, centre_), 1.0e7f);
            if (g->status == GROUP_IN_ACTION && static_cast<int>(d) < 1000000) targetGroup_ = slot;
        }
}

void CTaskForce::ChooseArmouredTarget()
{
    targetGroup_ = -1;
    if (current_player_manager)
        for (const auto& enemy : current_player_manager->GetEnemyPlayers(side_))
            for (const auto& [slot, mark] : enemy->GetOwnGroups())
            {
                full_group* g = get_group(slot);
                if (!g || !IsArmouredTypeCode(GroupTypeCode(*g))) continue;
                g->update_centre();
                UpdateCentre();
                const float d = std::min(PlaneDistance(g->centre, centre_), 1.0e7f);
                if (g->status == GROUP_IN_ACTION && static_cast<int>(d) < 1000000) targetGroup_ = slot;
            }
    if (targetGroup_ == -1) ChooseTarget();
}

void CTaskForce::HoldAction()
{
    if (!owner_.IsDefensive() || startMission_ != kMissionHold)
    {
        AttackMove();
        return;
    }
    const COwnershipMap* map = MapManager().GetCurrentMap();
    const std::vector<int> held = map ? map->GetHeldVictoryLocations(side_) : std::vector<int>{};
    if (!held.empty())
    {
        const SectorCell s = map->GetSectorAt(held.front());
        defendPoint_ = {static_cast<float>(s.X), static_cast<float>(s.Y)};
    }
    else
    {
        const SectorPoint front = owner_.GetFrontSector();
        const FrontDirection dir = owner_.GetFrontDirection();
        defendPoint_ = {front.x - 3.0f * dir.x, front.y - 3.0f * dir.z};
    }
    DefendAt();
}

void CTaskForce::DefendAt()
{
    const COwnershipMap* map = MapManager().GetCurrentMap();
    if (!map || map->sectors.empty()) return;
    map->ClampPoint(defendPoint_);
    float point[3];
    map->GetSectorAt(map->GetIndex(static_cast<int>(defendPoint_.x), static_cast<int>(defendPoint_.y)))
        .GetCentre(point);
    for (int slot : groups_)
        if (!AttackInReach(slot)) Queue(AIOrder::Defend(playerIndex_, slot, point));
}

void CTaskForce::AdvanceAction()
{
    if (!owner_.IsDefensive()) AttackMove();
}

void CTaskForce::AttackAction()
{
    AttackGroups();
}

void CTaskForce::ReinforceAction()
{
    FollowGroup();
}

void CTaskForce::AttackMove()
{
    for (int slot : groups_)
    {
        if (AttackInReach(slot)) continue;
        if (startMission_ == kMissionHold)
            ChooseArmouredTarget();
        else
            ChooseTarget();
        full_group* own = get_group(slot);
        full_group* target = get_group(targetGroup_);
        float point[3];
        bool moving = false;
        if (own && target)
        {
            target->update_centre();
            moving = ApproachPoint(*own, *target, point);
        }
        if (moving)
            Queue(AIOrder::Move(playerIndex_, slot, AIOrder::kMarch, point));
        else
            Queue(AIOrder::Defend(playerIndex_, slot, kNowhere));
    }
}

void CTaskForce::AttackGroups()
{
    for (int slot : groups_)
    {
        ChooseTarget();
        if (targetGroup_ != -1) Queue(AIOrder::AttackGroup(playerIndex_, slot, targetGroup_));
    }
}

void CTaskForce::FollowGroup()
{
    for (int slot : groups_)
    {
        if (followGroup_ == -1) return;
        full_group* follow = get_group(followGroup_);
        // A broken group runs for its own lines: following it would take the helpers along.
        if (!follow || follow->status != GROUP_IN_ACTION || follow->orders.morale.state >= 3)
        {
            followGroup_ = -1;
            continue;
        }
        follow->update_centre();
        const full_group* own = get_group(slot);
        float point[3];
        if (own && ApproachPoint(*own, *follow, point))
            Queue(AIOrder::Move(playerIndex_, slot, AIOrder::kMarch, point));
        else
            Queue(AIOrder::Defend(playerIndex_, slot, kNowhere));
    }
}

void CTaskForce::Reinforce(int groupSlot)
{
    followGroup_ = groupSlot;
    pendingMission_ = kToReinforce;
    FollowGroup();
}

void CTaskForce::ObjectiveAction()
{
    if (objectiveSector_ == -1) return;
    // An objective the side holds is done with: on to the next location the side does not
    // hold, a fresh one first; with every location held, after the enemy that is left.
    if (COwnershipMap* map = MapManager().GetCurrentMap();
        map && !map->sectors.empty() && map->GetSectorAt(objectiveSector_).holder == side_)
    {
        UpdateCentre();
        int next = map->TakeNextObjective(side_, centre_[0], centre_[1], centre_[2]);
        if (next == -1) next = map->NearestLocationNotHeld(side_, centre_[0], centre_[2]);
        if (next == -1)
        {
            AttackMove();
            return;
        }
        objectiveSector_ = next;
    }
    float point[3];
    if (!SectorCentre(objectiveSector_, point)) return;
    for (int slot : groups_)
        if (!AttackInReach(slot)) Queue(AIOrder::Move(playerIndex_, slot, AIOrder::kMarch, point));
}

CIndirectFireTF::CIndirectFireTF(CPlayer& owner) : CTaskForce(owner)
{
    fireWatch_.Start();
}

void CIndirectFireTF::FireAtTarget()
{
    if (fireWatch_.Elapsed() <= kFireDelayMs) return;
    for (int slot : GetGroups())
    {
        ChooseTarget();
        full_group* target = get_group(GetTargetGroup());
        if (!target) continue;
        target->update_centre();
        const float point[3] = {target->centre.x, target->centre.y, target->centre.z};
        Queue(AIOrder::AttackLocation(GetPlayerIndex(), slot, point));
    }
}

void CCommanderTF::FindFollowGroup()
{
    owner_.ClaimTaskForce(*this, followedId_);
    const CTaskForce* followed = owner_.FindTaskForce(followedId_);
    SetFollowGroup(followed ? followed->FirstActiveGroup() : -1);
}

void CCommanderTF::FollowAction()
{
    if (followedId_ == -1)
        FindFollowGroup();
    else if (GetFollowGroup() == -1)
    {
        // The followed group fell: go on with the next active group of that task force.
        const CTaskForce* followed = owner_.FindTaskForce(followedId_);
        SetFollowGroup(followed ? followed->FirstActiveGroup() : -1);
    }
    FollowGroup();
}

}  // namespace SAI
