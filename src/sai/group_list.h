#pragma once
// A streamable list of group types (rows of the group data base) with a count
// and a free count per type: a player's force or reserve, or a purchase
// screen's list.
//
// Invariants kept by Add/AddFree/Remove: each type occurs once, entries keep
// the order in which their types were first added, every type added is a row
// of the group table (so no table means nothing can be added).
//
// Stream form: class name "GroupList", object name, i32 n, then n entries of
// i32 type, count, free count. Lists arrive from saved files and from the
// other player, so Read refuses a list whose n, types or counts are out of
// range: the list is left empty, WasRefused() turns true and the stream is
// marked bad, which fails the whole read it belongs to.

#include <cstdint>
#include <vector>

#include "util/archive.h"
#include "util/object.h"
#include "util/object_stream.h"

namespace SAI
{

struct GroupListEntry
{
    std::int32_t type = -1;
    std::int32_t count = 0;
    std::int32_t freeCount = 0;

    bool operator==(const GroupListEntry&) const = default;

    template <class Archive>
    void Serialize(Archive& ar)
    {
        ar.Value(type);
        ar.Value(count);
        ar.Value(freeCount);
    }
};

class GroupList : public HB_Util::Object
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;
    static int Register();

    // Limits on what Read accepts: no more entries than the group table has
    // rows, no count beyond what any screen could build.
    static constexpr int kMaxEntries = 500;
    static constexpr int kMaxCount = 1000;

    const HB_Util::ClassDescriptor* GetClass() const override { return &ClassInfo; }
    // The object name, n and the entries; see the header comment for refusal.
    void Read(HB_Util::ObjectStream& stream) override;
    HB_STREAMED_OUTPUT
    int GetMemorySize() const override;

    template <class Archive>
    void Serialize(Archive& ar)
    {
        Object::Serialize(ar);
        ar.List(entries_, kMaxEntries, 12);
        if constexpr (Archive::kReading) ar.Check(EntriesValid(entries_));
    }

    int GetSize() const { return static_cast<int>(entries_.size()); }
    bool IsEmpty() const { return entries_.empty(); }
    // The entry at a position; {-1, 0, 0} outside 0..size-1.
    GroupListEntry GetEntry(int index) const;
    // Count or free count of the type's entry, 0 when absent.
    int GetCount(int type) const;
    int GetFreeCount(int type) const;
    // Sum of the counts (free counts not included).
    int GetTotalCount() const;
    // Sum of price x count (free groups cost nothing), saturated to 32 bits.
    int GetCost() const;

    // True when the type is a row of the current group table.
    static bool IsValidType(int type);
    // Purchase price of a group type (its row's point value); 0 for an invalid type.
    static int GetGroupPrice(int type);

    // One more group (count) or free group (free count) of the type; false,
    // list unchanged, for a type outside the table.
    bool Add(int type);
    bool AddFree(int type);
    // One group fewer, taken from the free count first; the entry goes when
    // both reach 0. False, list unchanged, for an invalid or absent type.
    bool Remove(int type);
    // Drops every free count and then every entry whose count is 0; order kept.
    void Compact();
    void Clear() { entries_.clear(); }
    // Becomes a copy of `other` with free counts 0; nothing when other is this list.
    void Assign(const GroupList& other);

    // True when the last Read refused what it found.
    bool WasRefused() const { return refused_; }

private:
    // Types in the table, counts in range, each type once.
    static bool EntriesValid(const std::vector<GroupListEntry>& entries);
    GroupListEntry* FindEntry(int type);
    const GroupListEntry* FindEntry(int type) const;

    std::vector<GroupListEntry> entries_;
    bool refused_ = false;
};

}  // namespace SAI
