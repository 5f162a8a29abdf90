#pragma once
// The valour-medal quotas a side hands out after a battle, and the awards made
// from them until the next set-up.
//
// Each side keeps its own state: setting up one side's quotas leaves every
// other side's quotas, count and awards as they were, so that the two players
// of a network game can set up their sides in turn and both award.
//
// The operations are members of `scenario` (award_medals, award_medal,
// medals_left); this header holds the state they share. Main thread only.

#include <array>
#include <cstdint>

// The index of a soldier's six medal counters: 0-4 valour medals from quotas,
// kind 0 the rarest; 5 the wound medal.
enum MedalKind : std::int32_t
{
    MEDAL_VALOUR_FIRST = 0,
    MEDAL_VALOUR_LAST = 4,
    MEDAL_WOUND = 5,
};

inline constexpr int kMedalSides = 4;
// Valour kinds 0-4 come from quotas; kind 5 is the wound medal.
inline constexpr int kValourMedalKinds = 5;
inline constexpr int kWoundMedal = MEDAL_WOUND;
inline constexpr int kMedalTiers = 7;
// The most awards any tier allows.
inline constexpr int kMedalEntries = 8;

struct medal_tier_row
{
    std::int32_t fit_men_per_divisor;
    std::int32_t quota[kValourMedalKinds];
    std::int32_t awards_at_most;
};
// Tier 0 is the most generous; tier 6 gives nothing.
extern const std::array<medal_tier_row, kMedalTiers> medal_tiers;

struct side_medal_state
{
    std::int32_t medal_tier = kMedalTiers - 1;
    std::int32_t medal_cap = 0;
    std::int32_t medals_awarded = 0;
    std::int32_t medal_quota[kValourMedalKinds] = {};
    // The awards in the order they were made; -1 where empty.
    std::int32_t awarded_kind[kMedalEntries] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::int32_t awarded_slot[kMedalEntries] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

// By side 0-3; every side at tier 6 with nothing to give at program start.
extern std::array<side_medal_state, kMedalSides> medal_state;

// Back to the program-start state (for tests and a new session).
void reset_medal_state();

// The tier for n fit men and a result level 0-4 (any other level divides by 5).
int medal_tier_for(int fitMen, int resultLevel);
