#pragma once
// What the game remembers about a soldier, a group or team, and a vehicle
// beyond its data-base row, and the intrusive soldier list.
//
// The facts records are plain word arrays: the data-base reader and the
// streaming code address them word by word, and they are copied as blocks.

#include <cstdint>
#include <cstring>
#include <string_view>

// Copies at most maxChars characters of text into a zero-filled field of `room`
// bytes, always leaving a terminating zero. An empty text (also one with no
// data) leaves the field all zero; a null field or a room of 0 is left alone.
void put_text_field(char* field, std::size_t room, std::string_view text, std::size_t maxChars);
// The text of a field of `room` bytes, up to its first zero byte.
std::string_view text_field(const char* field, std::size_t room);

struct soldier_facts
{
    static constexpr int kWords = 51;
    static constexpr int kRank = 7;
    // Words 8-14: the seven rolled attributes.
    static constexpr int kFirstAttribute = 8, kLastAttribute = 14;
    static constexpr int kMoraleThreshold = 9;
    static constexpr int kExperience = 10;
    static constexpr int kPromotionAttribute = 11;  // the one a promotion raises
    static constexpr int kFirstSkill = 13, kSecondSkill = 14;
    // The range a carried-over attribute keeps: the roll varies the unit file's value by rank,
    // group quality and chance (a few hundred either way, below 0 too), and the gains move it
    // toward 1000. A saved value outside it is brought to its nearest end.
    static constexpr std::int32_t kLowestAttribute = -999, kHighestAttribute = 1999;
    static constexpr int kNationality = 15;
    // Words 16-21: values from the unit file; word 20 is cleared with the battle state.
    static constexpr int kFirstFileValue = 16, kBattleFileValue = 20, kLastFileValue = 21;
    static constexpr int kUnitClass = 22;
    static constexpr int kKey = 23;
    static constexpr int kTeamRole = 24;
    static constexpr int kRankClass = 25;
    // Words 27-31: the kill counters c0-c4; 27-33 all counts of the battle.
    static constexpr int kFirstKills = 27, kLastKills = 31, kLastBattleCount = 33;
    // Words 34-39: the medal counters of kinds 0-5.
    static constexpr int kFirstMedal = 34, kLastMedal = 39;
    static constexpr int kFirstFurtherCount = 40, kLastFurtherCount = 43;
    // The last gain each of these values had.
    static constexpr int kFirstSkillGain = 46, kMedalGain = 47, kPromotionGain = 48, kSecondSkillGain = 49;
    static constexpr int kExperienceGain = 50;

    std::int32_t word[kWords];

    // A new record: all words 0, then reset (name "Quimbrell", references -1).
    soldier_facts();
    // Clears the battle state; the medal counters and kept values stay.
    void reset();

    char* name() { return reinterpret_cast<char*>(word); }
    std::string_view get_name() const { return text_field(reinterpret_cast<const char*>(word), 28); }
    void set_name(std::string_view text) { put_text_field(name(), 28, text, 25); }
};
static_assert(sizeof(soldier_facts) == 204);

struct group_facts
{
    static constexpr int kWords = 77;
    // Word 7: the group's data-base row (-1 none); word 8: its group key.
    static constexpr int kRow = 7, kKey = 8;
    static constexpr int kFirstMember = 9;
    static constexpr int kMemberSlots = 30;
    // Word 69: a reference (-1 none); counts in words 70-73 and 75-76 around the flag word.
    static constexpr int kReference = 69, kFirstCount = 70, kFlagWord = 74, kLaterCount = 75;

    std::int32_t word[kWords];

    group_facts();
    void reset();

    std::string_view get_name() const { return text_field(reinterpret_cast<const char*>(word), 28); }
    void set_name(std::string_view text) { put_text_field(reinterpret_cast<char*>(word), 28, text, 27); }
    // Byte 0 of the flag word.
    std::uint8_t& flag() { return reinterpret_cast<std::uint8_t*>(&word[kFlagWord])[0]; }
};
static_assert(sizeof(group_facts) == 308);

struct vehicle_facts
{
    static constexpr int kWords = 11;
    static constexpr int kReference = 8, kFirstCount = 9;

    std::int32_t word[kWords];
    bool flag[2];

    vehicle_facts();
    void reset();

    std::string_view get_name() const { return text_field(reinterpret_cast<const char*>(word), 32); }
    void set_name(std::string_view text) { put_text_field(reinterpret_cast<char*>(word), 32, text, 31); }
};

// Number of next pointers every soldier carries: 0-3 the per-side lists, 4 the
// team's, 5 the group's, 6 the scenario's.
inline constexpr int kSoldierLinkCount = 7;

// An intrusive singly linked list through entry `link` of each member's
// `list_next` array. Nothing is allocated; members must outlive their time in
// the list. A list whose link index is outside 0-6 holds nothing.
template <class Member>
class basic_soldier_list
{
public:
    Member* head = nullptr;
    int link = 0;

    basic_soldier_list() = default;
    explicit basic_soldier_list(int linkIndex) : link(linkIndex) {}

    bool valid_link() const { return link >= 0 && link < kSoldierLinkCount; }

    bool contains(const Member* s) const
    {
        if (!s || !valid_link()) return false;
        for (const Member* m = head; m; m = m->list_next[link])
        {
            if (m == s) return true;
        }
        return false;
    }

    // False when already in the list (or no soldier); otherwise appended last.
    bool append(Member* s)
    {
        if (!s || !valid_link() || contains(s)) return false;
        s->list_next[link] = nullptr;
        if (!head)
        {
            head = s;
            return true;
        }
        Member* last = head;
        while (last->list_next[link]) last = last->list_next[link];
        last->list_next[link] = s;
        return true;
    }

    // Unlinks the soldier when present; true in both cases.
    bool remove(Member* s)
    {
        if (!s || !valid_link()) return true;
        Member* previous = nullptr;
        for (Member* m = head; m; previous = m, m = m->list_next[link])
        {
            if (m != s) continue;
            if (previous)
                previous->list_next[link] = m->list_next[link];
            else
                head = m->list_next[link];
            m->list_next[link] = nullptr;
            break;
        }
        return true;
    }

    void clear(int linkIndex)
    {
        head = nullptr;
        link = linkIndex;
    }
};

class soldier;
using soldier_list = basic_soldier_list<soldier>;

// The two program-wide arrays of four side lists (index = side 0-3), empty at start.
extern soldier_list side_soldier_lists[4];
extern soldier_list second_side_soldier_lists[4];
