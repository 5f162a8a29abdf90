#include "sai/group_list.h"

#include <algorithm>
#include <limits>

#include "scenario/data_bases.h"

namespace SAI
{

const HB_Util::ClassDescriptor GroupList::ClassInfo{&HB_Util::Object::ClassInfo, "GroupList"};

int GroupList::Register()
{
    return HB_Util::RegisterClass<GroupList>();
}

void GroupList::Read(HB_Util::ObjectStream& stream)
{
    entries_.clear();
    HB_Util::ReadArchive ar(stream);
    Serialize(ar);
    refused_ = ar.Refused();
    if (stream.IsBad()) entries_.clear();
}

bool GroupList::EntriesValid(const std::vector<GroupListEntry>& entries)
{
    std::vector<std::int32_t> seen;
    seen.reserve(entries.size());
    for (const GroupListEntry& e : entries)
    {
        if (!IsValidType(e.type) || e.count < 0 || e.count > kMaxCount || e.freeCount < 0 ||
            e.freeCount > kMaxCount)
            return false;
        seen.push_back(e.type);
    }
    std::sort(seen.begin(), seen.end());
    return std::adjacent_find(seen.begin(), seen.end()) == seen.end();
}

int GroupList::GetMemorySize() const
{
    return Object::GetMemorySize() + 16;
}

GroupListEntry GroupList::GetEntry(int index) const
{
    if (index < 0 || index >= GetSize()) return {};
    return entries_[static_cast<std::size_t>(index)];
}

GroupListEntry* GroupList::FindEntry(int type)
{
    for (GroupListEntry& e : entries_)
    {
        if (e.type == type) return &e;
    }
    return nullptr;
}

const GroupListEntry* GroupList::FindEntry(int type) const
{
    return const_cast<GroupList*>(this)->FindEntry(type);
}

int GroupList::GetCount(int type) const
{
    const GroupListEntry* e = FindEntry(type);
    return e ? e->count : 0;
}

int GroupList::GetFreeCount(int type) const
{
    const GroupListEntry* e = FindEntry(type);
    return e ? e->freeCount : 0;
}

int GroupList::GetTotalCount() const
{
    std::int64_t total = 0;
    for (const GroupListEntry& e : entries_) total += e.count;
    return static_cast<int>(std::clamp<std::int64_t>(total, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
}

int GroupList::GetCost() const
{
    std::int64_t total = 0;
    for (const GroupListEntry& e : entries_)
        total += static_cast<std::int64_t>(GetGroupPrice(e.type)) * e.count;
    return static_cast<int>(std::clamp<std::int64_t>(total, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
}

bool GroupList::IsValidType(int type)
{
    return Group_data_base && type >= 0 && type < Group_data_base->count;
}

int GroupList::GetGroupPrice(int type)
{
    if (!IsValidType(type)) return 0;
    return Group_data_base->rows[static_cast<std::size_t>(type)].word[group_row::kPoints];
}

bool GroupList::Add(int type)
{
    if (!IsValidType(type)) return false;
    if (GroupListEntry* e = FindEntry(type))
        ++e->count;
    else
        entries_.push_back({type, 1, 0});
    return true;
}

bool GroupList::AddFree(int type)
{
    if (!IsValidType(type)) return false;
    if (GroupListEntry* e = FindEntry(type))
        ++e->freeCount;
    else
        entries_.push_back({type, 0, 1});
    return true;
}

bool GroupList::Remove(int type)
{
    if (!IsValidType(type)) return false;
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const GroupListEntry& e) { return e.type == type; });
    if (it == entries_.end() || (it->count <= 0 && it->freeCount <= 0)) return false;
    if (it->freeCount >= 1)
        --it->freeCount;
    else
        --it->count;
    if (it->count <= 0 && it->freeCount <= 0) entries_.erase(it);
    return true;
}

void GroupList::Compact()
{
    for (GroupListEntry& e : entries_) e.freeCount = 0;
    std::erase_if(entries_, [](const GroupListEntry& e) { return e.count <= 0; });
}

void GroupList::Assign(const GroupList& other)
{
    if (&other == this) return;
    entries_.clear();
    entries_.reserve(other.entries_.size());
    for (const GroupListEntry& e : other.entries_) entries_.push_back({e.type, e.count, 0});
}

}  // namespace SAI
