#include "sai/player.h"

#include <string>

#include "platform/sys/diag.h"
#include "scenario/data_bases.h"
#include "util/parser.h"

namespace SAI
{

const HB_Util::ClassDescriptor CPlayer::ClassInfo{&HB_Util::Object::ClassInfo, "CPlayer"};

int CPlayer::Register()
{
    return HB_Util::RegisterClass<CPlayer>();
}

CPlayer::CPlayer() : name_("PLAYER") {}

CPlayer::~CPlayer()
{
    Shutdown();
}

void CPlayer::Init(int index)
{
    index_ = index;
    name_ = "PLAYER";
    side_ = -1;
    BuildStateMachine();
    purchasePoints_ = 0;
    awaitsScenarioForces_ = false;
}

void CPlayer::Read(HB_Util::ObjectStream& stream)
{
    HB_Util::ReadFields(*this, stream);
    if (name_.size() > kMaxNameLength) name_.resize(kMaxNameLength);
    BuildStateMachine();  // the record only: the brain starts fresh, as after Init
    awaitsScenarioForces_ = true;
}

int CPlayer::GetMemorySize() const
{
    return Object::GetMemorySize() + static_cast<int>(name_.size()) + 348;
}

bool CPlayer::IsUsableRecord() const
{
    return (index_ == 0 || index_ == 1) && side_ >= -1 && side_ <= 1 && !force_.WasRefused() &&
           !reserve_.WasRefused();
}

namespace
{
// A scenario names a group by its key; older files give the row index. A key
// wins where a value could be both.
int GroupRowFromScenarioValue(std::int32_t value)
{
    const int byKey = find_group_row(value);
    if (byKey >= 0) return byKey;
    if (GroupList::IsValidType(value)) return value;
    return -1;
}
}  // namespace

bool CPlayer::ReadGroupIds(ParserClass& parser, const char* countKey, const char* idKey, GroupList& list)
{
    const ParserValue* countValue = parser.FindValue(countKey);
    if (!countValue) return false;
    int n = countValue->integer;
    if (n > kMaxListedGroups)
    {
        sys::DebugOut("CPlayer::LoadForces() - " + std::string(countKey) + " " + std::to_string(n) +
                      " cut to " + std::to_string(kMaxListedGroups) + ".\n");
        n = kMaxListedGroups;
    }
    for (int i = 0; i < n; ++i)
    {
        const std::string key = idKey + std::to_string(i);
        const ParserValue* idValue = parser.FindValue(key);
        if (!idValue) continue;
        const int row = GroupRowFromScenarioValue(idValue->integer);
        if (row < 0 || !list.Add(row))
        {
            sys::DebugOut("CPlayer::LoadForces() - " + key + " = " + std::to_string(idValue->integer) +
                          " names no group; skipped.\n");
        }
    }
    return true;
}

bool CPlayer::LoadForces(ParserClass& parser)
{
    if (!parser.IsLoaded()) return false;
    if (side_ != 0 && side_ != 1) return false;
    const std::string sideText = std::to_string(side_);
    awaitsScenarioForces_ = false;

    if (parser.SelectSection("GROUPS_" + sideText))
    {
        ReadGroupIds(parser, "NUM_GROUPS", "GROUP_ID_", force_);
        ReadGroupIds(parser, "NUM_RESERVE", "RESERVE_ID_", reserve_);
    }
    purchasePoints_ = 0;
    if (parser.SelectSection("MISCELLANEOUS"))
    {
        if (const ParserValue* points = parser.FindValue("PURCHASE_POINTS_" + sideText))
            purchasePoints_ = points->integer;
    }
    return true;
}

void CPlayer::Purchase()
{
    int bought = force_.GetTotalCount();
    for (;;)
    {
        if (purchasePoints_ < 1 || reserve_.IsEmpty() || bought >= kMaxPurchasedGroups) break;
        // One pass in reserve order; an entry that moves up into a freed
        // position waits for the next pass.
        for (int i = 0; i < reserve_.GetSize(); ++i)
        {
            const GroupListEntry entry = reserve_.GetEntry(i);
            if (!GroupList::IsValidType(entry.type)) continue;  // never buyable
            const int price = GroupList::GetGroupPrice(entry.type);
            if (purchasePoints_ > 0 && price <= purchasePoints_ && bought < kMaxPurchasedGroups)
            {
                force_.Add(entry.type);
                reserve_.Remove(entry.type);
                purchasePoints_ -= price;
                ++bought;
            }
        }
        // Every pass that leaves an affordable entry behind has bought at least
        // one group, so the loop ends within kMaxPurchasedGroups passes.
        bool affordable = false;
        for (int i = 0; i < reserve_.GetSize() && !affordable; ++i)
        {
            const int type = reserve_.GetEntry(i).type;
            affordable = GroupList::IsValidType(type) && GroupList::GetGroupPrice(type) <= purchasePoints_;
        }
        if (!affordable) break;
    }
    if (force_.IsEmpty())
        sys::DebugOut("CPlayer::Purchase() - player " + std::to_string(index_) + " bought no group.\n");
}

}  // namespace SAI
