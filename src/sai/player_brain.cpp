// The brain of a player: set-up into task forces, the front and the
// deployment plans, thinking once the battle has run 3 s, then running the
// task forces every tick and sending their orders, one per tick, through the
// turn engine. It reads the battle but never changes it: every effect is an
// order, so both machines and a replay compute the same battle.
#include <algorithm>
#include <cmath>

#include "sai/map_manager.h"
#include "sai/player.h"
#include "sai/player_manager.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "sim/presentation.h"
#include "util/archive.h"
#include "util/random.h"

namespace SAI
{

// Support types the brain asks for: 0 artillery, 1 air, 2 naval.
bool PlayerHasSupport(int playerIndex, int supportType)
{
    if (!current_scenario) return false;
    switch (supportType)
    {
        case 0:
            return current_scenario->has_artillery(playerIndex);
        case 1:
            return current_scenario->has_air_support(playerIndex);
        case 2:
            return current_scenario->has_naval_support(playerIndex);
        default:
            return false;
    }
}

bool IsArmouredTypeCode(int code)
{
    return (code >= 9 && code <= 16) || (code >= 18 && code <= 20);
}

int GroupTypeCode(const full_group& group)
{
    const group_row* row = group.row_data();
    return row ? row->word[group_row::kGroupType] : -1;
}

namespace
{
float PlaneDistance(const world_point& a, const float (&b)[3])
{
    const float dx = a.x - b[0], dz = a.z - b[2];
    return std::sqrt(dx * dx + dz * dz);
}
}  // namespace

void CPlayer::BuildStateMachine()
{
    machine_ = std::make_unique<StateMachine>(kStateWaiting);
    auto thinking = std::make_unique<MachineState>(kStateThinking, 1);
    thinking->AddTransition(kInputThinkingDone, kStateRunning);
    auto running = std::make_unique<MachineState>(kStateRunning, 1);
    running->AddTransition(kInputShutDown, kStateStopped);
    auto stopped = std::make_unique<MachineState>(kStateStopped, 1);
    stopped->AddTransition(kInputStartThinking, kStateThinking);
    auto waiting = std::make_unique<MachineState>(kStateWaiting, 2);
    waiting->AddTransition(kInputStartThinking, kStateThinking);
    waiting->AddTransition(kInputSetUp, kStateSettingUp);
    auto settingUp = std::make_unique<MachineState>(kStateSettingUp, 2);
    settingUp->AddTransition(kInputSetUpDone, kStateWaiting);
    settingUp->AddTransition(kInputStartThinking, kStateThinking);
    machine_->AddState(std::move(thinking));
    machine_->AddState(std::move(running));
    machine_->AddState(std::move(stopped));
    machine_->AddState(std::move(waiting));
    machine_->AddState(std::move(settingUp));
    state_ = kStateWaiting;
    pendingInput_ = kInputSetUpDone;
    doneMarks_.clear();
    taskForces_.clear();
    queue_.clear();
    frontDirection_ = {};
    frontSector_ = {};
    firstSupportRequested_ = false;
    supportTarget_ = -1;
    defensive_ = 0;
    // Zero, not "now": a player may be built before the battle's clock exists.
    orderGapStopwatch_.startTime = 0;
    supportStopwatch_.startTime = 0;
    thinkStopwatch_.startTime = 0;
    active_ = true;
}

void CPlayer::Update()
{
    if (!active_ || !machine_) return;
    state_ = machine_->ApplyInput(pendingInput_);
    RunState();
}

void CPlayer::RunState()
{
    switch (state_)
    {
        case kStateThinking:
            if (thinkStopwatch_.Elapsed() > kThinkDelayMs)
            {
                Think();
                pendingInput_ = kInputThinkingDone;
            }
            supportStopwatch_.Start();
            break;
        case kStateRunning:
            for (std::size_t i = 0; i < taskForces_.size(); ++i) taskForces_[i]->Update();
            SendQueuedOrder();
            break;
        case kStateSettingUp:
            SetUp();
            Plan();
            MapManager().ShowSectorOutlines(
                current_player_manager ? current_player_manager->GetLocalPlayerSide() : 0);
            pendingInput_ = kInputSetUpDone;
            present_camera_jump();
            break;
        default:
            break;
    }
}

void CPlayer::Think()
{
    for (auto& [slot, mark] : doneMarks_) mark = 1;
    for (auto& tf : taskForces_)
    {
        tf->SetPendingLife(CTaskForce::kLifeStart);
        tf->CheckGroupsDone();
    }
}

void CPlayer::StartThinking()
{
    thinkStopwatch_.Start();
    pendingInput_ = kInputStartThinking;
}

bool CPlayer::GroupDone(int groupSlot)
{
    auto it = doneMarks_.find(groupSlot);
    if (it == doneMarks_.end()) return false;
    it->second = 1;
    for (auto& tf : taskForces_)
        if (tf->HasGroup(groupSlot))
        {
            tf->CheckGroupsDone();
            break;
        }
    return true;
}

int CPlayer::IsGroupDone(int groupSlot) const
{
    auto it = doneMarks_.find(groupSlot);
    return it == doneMarks_.end() ? -1 : it->second;
}

void CPlayer::Shutdown()
{
    if (!active_) return;
    pendingInput_ = kInputShutDown;
    taskForces_.clear();
    machine_.reset();
    queue_.clear();
    doneMarks_.clear();
    active_ = false;
}

// --- set-up ---

void CPlayer::SetUp()
{
    doneMarks_.clear();
    taskForces_.clear();
    if (!current_scenario) return;
    const int count = std::clamp<int>(current_scenario->group_count, 0, kGroupSlots);
    for (int slot = 0; slot < count; ++slot)
    {
        const full_group* g = get_group(slot);
        if (g && g->side == side_) doneMarks_[slot] = -1;
    }
    CreateTaskForces();
}

namespace
{
enum ClassMap
{
    kIndirect = 0,
    kCommand = 1,
    kInfantry = 2,
    kArmour11 = 3,
    kArmour14 = 4,
    kArmour8 = 5
};

int ClassOfCode(int code)
{
    if (code == 7 || code == 20) return kIndirect;
    if (code >= 17 && code <= 19) return kCommand;
    if (code >= 11 && code <= 13) return kArmour11;
    if (code >= 14 && code <= 16) return kArmour14;
    if (code >= 8 && code <= 10) return kArmour8;
    return kInfantry;  // below 8 and 21 on (and a group without a row)
}

// Takes the lowest slot of the map; -1 when it is empty.
int TakeFirst(std::map<int, int>& map)
{
    if (map.empty()) return -1;
    const int slot = map.begin()->first;
    map.erase(map.begin());
    return slot;
}
}  // namespace

void CPlayer::ClassifyGroups(std::map<int, int> (&classes)[6]) const
{
    for (auto& c : classes) c.clear();
    for (const auto& [slot, mark] : doneMarks_)
    {
        const full_group* g = get_group(slot);
        if (!g) continue;
        const int code = GroupTypeCode(*g);
        classes[ClassOfCode(code)][slot] = code;
    }
}

void CPlayer::CreateTaskForces()
{
    std::map<int, int> classes[6];
    ClassifyGroups(classes);
    auto create = [&](std::unique_ptr<CTaskForce> tf, std::initializer_list<int> slots, int mission)
    {
        CTaskForce& ref = *tf;
        taskForces_.push_back(std::move(tf));
        for (int slot : slots)
            if (slot >= 0) ref.AddGroup(slot);
        ref.Init(static_cast<int>(taskForces_.size()), mission, index_, side_);
    };
    while (!classes[kArmour11].empty())
    {
        const int a = TakeFirst(classes[kArmour11]);
        create(std::make_unique<CTankTF>(*this), {a, TakeFirst(classes[kInfantry])}, 1);
    }
    while (!classes[kCommand].empty())
        create(std::make_unique<CCommanderTF>(*this), {TakeFirst(classes[kCommand])}, 1);
    while (!classes[kIndirect].empty())
    {
        const int a = TakeFirst(classes[kIndirect]);
        create(std::make_unique<CIndirectFireTF>(*this), {a, TakeFirst(classes[kIndirect])}, 1);
    }
    while (!classes[kArmour8].empty())
    {
        const int a = TakeFirst(classes[kArmour8]);
        create(std::make_unique<CTankTF>(*this), {a, TakeFirst(classes[kInfantry])}, 1);
    }
    while (!classes[kArmour14].empty())
        create(std::make_unique<CTankTF>(*this), {TakeFirst(classes[kArmour14])}, 1);
    while (!classes[kInfantry].empty())
    {
        const int a = TakeFirst(classes[kInfantry]);
        create(std::make_unique<CInfantryTF>(*this), {a, TakeFirst(classes[kInfantry])}, 3);
    }
}

void CPlayer::Plan()
{
    DecideDefensive();
    ComputeFront();
    // One draw per step, so both machines shuffle alike.
    for (std::size_t k = 1; k < taskForces_.size(); ++k)
    {
        const int r = HB_Util::rand() & 32767;
        std::swap(taskForces_[k], taskForces_[static_cast<std::size_t>(r) % k]);
    }
    for (std::size_t i = 0; i < taskForces_.size(); ++i) taskForces_[i]->Plan();
    if (COwnershipMap* map = MapManager().GetCurrentMap()) map->ClearGroupIds();
}

void CPlayer::DecideDefensive()
{
    int enemies = 0;
    if (current_player_manager)
        for (const auto& enemy : current_player_manager->GetEnemyPlayers(side_))
            enemies += enemy->GetOwnGroupCount();
    defensive_ = enemies > GetOwnGroupCount() ? 1 : 0;
}

void CPlayer::ComputeFront()
{
    frontDirection_ = {};
    frontSector_ = {};
    const COwnershipMap* map = MapManager().GetCurrentMap();
    if (!map) return;
    const std::vector<SectorCell> pair = map->FindClosestOpposingSectors();
    if (pair.size() == 2 && (side_ == 0 || side_ == 1))
    {
        const SectorCell& own = pair[static_cast<std::size_t>(side_)];
        const SectorCell& enemy = pair[static_cast<std::size_t>(1 - side_)];
        frontSector_ = {static_cast<float>(own.X), static_cast<float>(own.Y)};
        frontDirection_ = {static_cast<float>(enemy.X - own.X), static_cast<float>(enemy.Y - own.Y)};
        return;
    }
    // No facing pair: the middle of the own territory, else of the grid, and no direction.
    const std::vector<SectorCell> own = map->GetSectorsOfSide(side_);
    if (own.empty())
    {
        frontSector_ = {static_cast<float>(map->width / 2), static_cast<float>(map->height / 2)};
        return;
    }
    long sx = 0, sy = 0;
    for (const SectorCell& s : own)
    {
        sx += s.X;
        sy += s.Y;
    }
    const long n = static_cast<long>(own.size());
    frontSector_ = {static_cast<float>(sx / n), static_cast<float>(sy / n)};
}

// --- running ---

void CPlayer::SendQueuedOrder()
{
    if (queue_.empty()) return;
    if (orderGapStopwatch_.Elapsed() > kOrderGapMs)
    {
        const AIOrder order = queue_.front();
        queue_.pop_front();
        SendAIOrder(order);
    }
    orderGapStopwatch_.Start();
}

void CPlayer::RequestHelp(int taskForceId, int groupSlot)
{
    if (defensive_)
        for (auto& tf : taskForces_)
            if (tf->GetStartMission() != CTaskForce::kMissionReinforce && tf->GetId() != taskForceId)
            {
                tf->Reinforce(groupSlot);
                break;
            }
    const std::uint32_t wait = firstSupportRequested_ ? kSupportGapMs : kFirstSupportMs;
    if (supportStopwatch_.Elapsed() > wait)
    {
        firstSupportRequested_ = true;
        ChooseSupportTarget();
        RequestSupport();
        supportStopwatch_.Start();
    }
}

void CPlayer::FindArmouredTarget()
{
    if (!current_player_manager) return;
    for (const auto& enemy : current_player_manager->GetEnemyPlayers(side_))
        for (const auto& [slot, mark] : enemy->GetOwnGroups())
        {
            const full_group* g = get_group(slot);
            if (g && g->status == GROUP_IN_ACTION && IsArmouredTypeCode(GroupTypeCode(*g)))
            {
                supportTarget_ = slot;
                return;
            }
        }
}

void CPlayer::ChooseSupportTarget()
{
    supportTarget_ = -1;
    FindArmouredTarget();
    if (supportTarget_ != -1 || !current_player_manager) return;
    float centre[3] = {0.0f, 0.0f, 0.0f};
    if (const COwnershipMap* map = MapManager().GetCurrentMap())
    {
        const int x = static_cast<int>(frontSector_.x), y = static_cast<int>(frontSector_.y);
        map->GetSectorAt(map->GetIndex(x, y)).GetCentre(centre);
    }
    int best = 1000000;
    for (const auto& enemy : current_player_manager->GetEnemyPlayers(side_))
        for (const auto& [slot, mark] : enemy->GetOwnGroups())
        {
            full_group* g = get_group(slot);
            if (!g) continue;
            g->update_centre();
            const float d = std::min(PlaneDistance(g->centre, centre), 1.0e7f);
            const int whole = static_cast<int>(d);
            if (g->status == GROUP_IN_ACTION && whole < best)
            {
                best = whole;
                supportTarget_ = slot;
            }
        }
}

void CPlayer::RequestSupport()
{
    int type = -1;
    for (int t = 0; t < 3 && type < 0; ++t)
        if (PlayerHasSupport(index_, t)) type = t;
    if (type < 0 || supportTarget_ == -1) return;
    full_group* target = get_group(supportTarget_);
    if (!target) return;
    target->update_centre();
    const float point[3] = {target->centre.x, target->centre.y, target->centre.z};
    QueueOrder(AIOrder::Support(index_, type, point));
}

CTaskForce* CPlayer::FindTaskForce(int id) const
{
    for (const auto& tf : taskForces_)
        if (tf->GetId() == id) return tf.get();
    return nullptr;
}

void CPlayer::ClaimTaskForce(CCommanderTF& commander, int& followedId)
{
    followedId = -1;
    for (auto& tf : taskForces_)
    {
        if (tf.get() == &commander || tf->Kind() == 4 || tf->IsFollowed()) continue;
        tf->SetFollowed(true);
        followedId = tf->GetId();
        return;
    }
}

bool CPlayer::IsEnemyWeak() const
{
    if (!current_player_manager) return false;
    int total = 0, inAction = 0;
    for (const auto& enemy : current_player_manager->GetEnemyPlayers(side_))
        for (const auto& [slot, mark] : enemy->GetOwnGroups())
        {
            const full_group* g = get_group(slot);
            if (!g) continue;
            ++total;
            if (g->status == GROUP_IN_ACTION) ++inAction;
        }
    if (total == 0) return false;
    return inAction * 2 < total || total < 3;
}

int CPlayer::GetForceValue() const
{
    int sum = 0;
    for (const auto& [slot, mark] : doneMarks_)
        if (const full_group* g = get_group(slot)) sum += g->strength;
    return sum;
}

void CPlayer::FeedState(HB_Util::StateHash& hash) const
{
    auto put = [&](auto v) { hash.Add(&v, sizeof v); };
    put(static_cast<std::int32_t>(active_));
    put(state_);
    put(pendingInput_);
    put(defensive_);
    put(frontDirection_.x);
    put(frontDirection_.z);
    put(frontSector_.x);
    put(frontSector_.y);
    put(thinkStopwatch_.startTime);
    put(orderGapStopwatch_.startTime);
    put(supportStopwatch_.startTime);
    put(static_cast<std::int32_t>(firstSupportRequested_));
    put(supportTarget_);
    put(static_cast<std::int32_t>(doneMarks_.size()));
    for (const auto& [slot, mark] : doneMarks_)
    {
        put(static_cast<std::int32_t>(slot));
        put(mark);
    }
    put(static_cast<std::int32_t>(queue_.size()));
    for (const AIOrder& o : queue_)
    {
        put(o.kind);
        put(o.player);
        put(o.group);
        put(o.mode);
        put(o.targetGroup);
        put(o.chained);
        for (float f : o.point) put(f);
    }
    put(static_cast<std::int32_t>(taskForces_.size()));
    for (const auto& tf : taskForces_) tf->FeedState(hash);
}

}  // namespace SAI
