/*
 * Creates the soldier, group and vehicle records and brings them back to an empty state, over
 * fixed fields in plain word arrays. Each constructor zeroes the words and then calls reset, which
 * writes only some of them, so what a record must keep survives later resets. Names go in through
 * put_text_field and come out through text_field, which finds their end by the zero padding.
 */
#include "scenario/facts.h"

soldier_list side_soldier_lists[4];
soldier_list second_side_soldier_lists[4];

void put_text_field(char* field, std::size_t room, std::string_view text, std::size_t maxChars)
{
    if (!field || room == 0) return;
    std::memset(field, 0, room);
    std::size_t n = text.size();
    if (n > maxChars) n = maxChars;
    // The last byte stays free for the terminating zero: 30 characters with maxChars 27 and a room
    // of 28 copy 27.
    if (n > room - 1) n = room - 1;
    // A missing column is an empty view whose data may be null: copying from null is undefined.
    if (n > 0) std::memcpy(field, text.data(), n);
}

std::string_view text_field(const char* field, std::size_t room)
{
    // A field with no zero byte yields all `room` characters.
    std::size_t n = 0;
    while (n < room && field[n] != '\0') ++n;
    return std::string_view(field, n);
}

soldier_facts::soldier_facts()
{
    std::memset(word, 0, sizeof word);
    reset();
}

void soldier_facts::reset()
{
    set_name("Quimbrell");
    word[kRank] = word[kUnitClass] = word[kKey] = word[kTeamRole] = -1;
    // The second skill (word 14) is kept.
    for (int w = kFirstAttribute; w < kSecondSkill; ++w) word[w] = 0;
    word[kBattleFileValue] = 0;
    for (int w = kFirstKills; w <= kLastBattleCount; ++w) word[w] = 0;
    for (int w = kFirstFurtherCount; w <= kLastFurtherCount; ++w) word[w] = 0;
}

group_facts::group_facts()
{
    std::memset(word, 0, sizeof word);
    reset();
}

void group_facts::reset()
{
    set_name("Unknown");
    word[kRow] = -1;
    for (int m = 0; m < kMemberSlots; ++m) word[kFirstMember + m] = -1;
    word[kReference] = -1;
    // The third count (word 72) is kept.
    word[kFirstCount] = word[kFirstCount + 1] = word[kFirstCount + 3] = 0;
    flag() = 0;
    word[kLaterCount] = word[kLaterCount + 1] = 0;
}

vehicle_facts::vehicle_facts()
{
    std::memset(word, 0, sizeof word);
    flag[0] = flag[1] = false;
    reset();
}

void vehicle_facts::reset()
{
    set_name("Unknown");
    word[kReference] = -1;
    word[kFirstCount] = word[kFirstCount + 1] = 0;
    flag[0] = flag[1] = false;
}
