#pragma once
// One player of a battle: roster index, side, name, force and reserve of
// groups, purchase points, and the brain that plays the player's groups.
//
// Stream form ("CPlayer"): class name, object name, i32 index, name, i32 side,
// the force and the reserve each as a whole "GroupList" (class name first),
// i32 purchase points. Only the record is stored; a player read back gets a
// fresh brain. Read refuses (fails the whole stream read) an index other than
// 0 or 1, a side outside -1..1, a list under another class name, or a list the
// list itself refuses.
//
// Ownership: reference counted (HB_Util::Object); the roster holds its players
// through RefPtr. The brain is shut down when the player is destroyed.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sai/ai_order.h"
#include "sai/group_list.h"
#include "sai/sector_map.h"
#include "sai/state_machine.h"
#include "sai/task_force.h"
#include "util/archive.h"
#include "util/hb_string.h"
#include "util/object.h"
#include "util/object_stream.h"
#include "util/stopwatch.h"

class ParserClass;

namespace HB_Util
{
class StateHash;
}

namespace SAI
{

// A direction on the sector grid (columns, rows).
struct FrontDirection
{
    float x = 0.0f;
    float z = 0.0f;
};

class CPlayer : public HB_Util::Object
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;
    static int Register();

    // Longest name taken from a saved file; the screens show at most this.
    static constexpr std::size_t kMaxNameLength = 15;
    // Most groups a computer player buys.
    static constexpr int kMaxPurchasedGroups = 20;
    // NUM_GROUPS / NUM_RESERVE beyond this are cut to it (one list cannot hold more types).
    static constexpr int kMaxListedGroups = 500;

    // Brain states and inputs.
    enum : std::int32_t
    {
        kStateThinking = 1,
        kStateRunning = 2,
        kStateStopped = 3,
        kStateWaiting = 4,
        kStateSettingUp = 5
    };
    enum : std::int32_t
    {
        kInputStartThinking = 6,
        kInputThinkingDone = 7,
        kInputShutDown = 8,
        kInputSetUpDone = 9,
        kInputSetUp = 10
    };
    // Game time a computer player waits after the battle starts before it thinks.
    static constexpr std::uint32_t kThinkDelayMs = 3000;
    // Game time between two orders leaving the queue (so at most one per tick).
    static constexpr std::uint32_t kOrderGapMs = 10;
    static constexpr std::uint32_t kFirstSupportMs = 120000;
    static constexpr std::uint32_t kSupportGapMs = 60000;

    // Index 0, side -1, name "PLAYER", empty lists, no points, no brain.
    CPlayer();
    ~CPlayer() override;
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // Index = index, name "PLAYER", side -1, points 0, a fresh brain (state 4,
    // pending input 9, active). The lists are kept.
    void Init(int index);

    const HB_Util::ClassDescriptor* GetClass() const override { return &ClassInfo; }
    // Reads the record (names cut to kMaxNameLength) and gives it a fresh brain, as Init does.
    void Read(HB_Util::ObjectStream& stream) override;
    HB_STREAMED_OUTPUT
    int GetMemorySize() const override;

    template <class Archive>
    void Serialize(Archive& ar)
    {
        Object::Serialize(ar);
        ar.Value(index_);
        ar.Text(name_);
        ar.Value(side_);
        ar.Check((index_ == 0 || index_ == 1) && side_ >= -1 && side_ <= 1);
        ar.Nested(force_);
        ar.Nested(reserve_);
        ar.Value(purchasePoints_);
    }

    int GetIndex() const { return index_; }
    int GetSide() const { return side_; }
    void SetSide(int side) { side_ = side; }
    const HB_Util::String& GetPlayerName() const { return name_; }
    void SetPlayerName(const std::string& name) { name_ = name; }
    int GetPurchasePoints() const { return purchasePoints_; }
    void SetPurchasePoints(int points) { purchasePoints_ = points; }
    GroupList& GetForce() { return force_; }
    const GroupList& GetForce() const { return force_; }
    GroupList& GetReserve() { return reserve_; }
    const GroupList& GetReserve() const { return reserve_; }
    // Copies with GroupList::Assign (free counts 0).
    void SetForce(const GroupList& list) { force_.Assign(list); }
    void SetReserve(const GroupList& list) { reserve_.Assign(list); }

    // Index 0 or 1, side -1, 0 or 1, and lists that were not refused.
    bool IsUsableRecord() const;
    // True from Read until the next LoadForces or Init: a player restored from
    // a save holds only what its last battle left it. Not part of the record.
    bool AwaitsScenarioForces() const { return awaitsScenarioForces_; }

    // Adds the player's groups, reserve and points from a parsed scenario file
    // (sections "GROUPS_<side>" and "MISCELLANEOUS"). A GROUP_ID_i / RESERVE_ID_i
    // value names the group table's row with that key, else a row index; other
    // values are skipped with a debug line. False, nothing read, without a
    // parsed file or with a side other than 0 or 1.
    bool LoadForces(ParserClass& parser);
    // Buys groups from the reserve into the force in reserve order while the
    // points last, at most kMaxPurchasedGroups groups in the force.
    void Purchase();

    // --- the brain ---
    // One step of the brain's machine and the work of the state it lands in.
    void Update();
    // Restarts the think stopwatch and sets the pending input to 6.
    void StartThinking();
    // Marks one of the player's groups done; false when it is not the player's.
    bool GroupDone(int groupSlot);
    // The group's done mark; -1 for a group that is not the player's.
    int IsGroupDone(int groupSlot) const;
    FrontDirection GetFrontDirection() const { return frontDirection_; }
    // Column and row of the player's front sector.
    SectorPoint GetFrontSector() const { return frontSector_; }
    // When active: pending input 8, the task forces, the machine and the
    // queued orders destroyed, inactive.
    void Shutdown();

    // Set-up: own groups, task forces, deployment plans (the roster's input 10).
    void SetUp();
    void ClassifyGroups(std::map<int, int> (&classes)[6]) const;
    void CreateTaskForces();
    void Plan();
    void DecideDefensive();
    void ComputeFront();
    // The queue keeps the order until SendQueuedOrder hands it on.
    void QueueOrder(const AIOrder& order) { queue_.push_back(order); }
    void SendQueuedOrder();
    // A task force is losing strength: another one helps when defending, and
    // support is asked for on its own timetable.
    void RequestHelp(int taskForceId, int groupSlot);
    void ChooseSupportTarget();
    void RequestSupport();
    // Null when no task force has the id. Owned by the player.
    CTaskForce* FindTaskForce(int id) const;
    // Gives the commander the id of the first task force nobody follows yet
    // (commanders themselves are never followed); -1 when there is none.
    void ClaimTaskForce(CCommanderTF& commander, int& followedId);
    bool IsEnemyWeak() const;
    // Sum of the current values of the own groups.
    int GetForceValue() const;

    bool IsDefensive() const { return defensive_ != 0; }
    void SetDefensive(bool defensive) { defensive_ = defensive ? 1 : 0; }
    const std::map<int, std::int32_t>& GetOwnGroups() const { return doneMarks_; }
    int GetOwnGroupCount() const { return static_cast<int>(doneMarks_.size()); }
    const std::vector<std::unique_ptr<CTaskForce>>& GetTaskForces() const { return taskForces_; }
    const std::deque<AIOrder>& GetQueuedOrders() const { return queue_; }
    int GetSupportTarget() const { return supportTarget_; }
    // Everything of the brain that decides later orders.
    void FeedState(HB_Util::StateHash& hash) const;

    bool IsActive() const { return active_; }
    std::int32_t GetState() const { return state_; }
    std::int32_t GetPendingInput() const { return pendingInput_; }
    void SetPendingInput(std::int32_t input) { pendingInput_ = input; }

private:
    void BuildStateMachine();
    void RunState();
    void Think();
    void FindArmouredTarget();
    bool ReadGroupIds(ParserClass& parser, const char* countKey, const char* idKey, GroupList& list);

    // The record.
    std::int32_t index_ = 0;
    std::int32_t side_ = -1;
    HB_Util::String name_;
    GroupList force_;
    GroupList reserve_;
    std::int32_t purchasePoints_ = 0;
    bool awaitsScenarioForces_ = false;

    // The brain.
    std::map<int, std::int32_t> doneMarks_;  // group slot -> -1 / 1
    GameClockStopwatch thinkStopwatch_;
    std::unique_ptr<StateMachine> machine_;
    std::int32_t state_ = 0;
    std::int32_t pendingInput_ = 0;
    bool active_ = false;
    FrontDirection frontDirection_;
    SectorPoint frontSector_;
    std::vector<std::unique_ptr<CTaskForce>> taskForces_;
    std::deque<AIOrder> queue_;
    GameClockStopwatch orderGapStopwatch_;
    GameClockStopwatch supportStopwatch_;
    bool firstSupportRequested_ = false;
    std::int32_t supportTarget_ = -1;
    std::int32_t defensive_ = 0;
};

// Whether a group type code counts as armour to the target choices (9-16, 18-20).
bool IsArmouredTypeCode(int code);
// The group type code of a group's row (its type word, the one that also marks
// vehicle groups; not the nationality code of the data file); -1 without a row.
int GroupTypeCode(const full_group& group);

}  // namespace SAI
