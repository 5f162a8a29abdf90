// Medals after a battle: the wound medal, the valour quotas by tier, the
// computer's automatic awards and the player's awards from his side's quota.
#include "scenario/medals.h"

#include <algorithm>

#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "util/random.h"

// Rows must stay in falling order of fit_men_per_divisor, since medal_tier_for takes the first row
// that matches; the last row is its fallback. In each row awards_at_most is the sum of the quotas,
// for example 1+1+1+2+3 = 8. A larger sum would also need a larger kMedalEntries.
const std::array<medal_tier_row, kMedalTiers> medal_tiers = {{
    {50, {1, 1, 1, 2, 3}, 8},
    {30, {0, 1, 1, 2, 3}, 7},
    {20, {0, 0, 1, 1, 2}, 4},
    {10, {0, 0, 0, 1, 2}, 3},
    {5, {0, 0, 0, 0, 2}, 2},
    {1, {0, 0, 0, 0, 1}, 1},
    {-999, {0, 0, 0, 0, 0}, 0},
}};

std::array<side_medal_state, kMedalSides> medal_state;

namespace
{
bool valid_side(int side)
{
    return side >= 0 && side < kMedalSides;
}

// The man of `side` in `slot`, or null (not a soldier of this scenario, another side, a gun or vehicle).
soldier* man_of_side(const scenario& sc, int side, int slot)
{
    // soldier_count belongs to the scenario passed in, while the array is global and of fixed
    // size, so the slot is held against both.
    if (slot < 0 || slot >= sc.soldier_count || slot >= kSoldierSlots) return nullptr;
    soldier* s = soldier_slots[static_cast<std::size_t>(slot)];
    return (s && s->side == side && s->is_man()) ? s : nullptr;
}

std::int32_t medals_held(const soldier& s, int kind)
{
    return s.facts.word[soldier_facts::kFirstMedal + kind];
}

std::int32_t kills(const soldier& s, int kind)
{
    return s.facts.word[soldier_facts::kFirstKills + kind];
}
}  // namespace

void reset_medal_state()
{
    medal_state.fill(side_medal_state{});
}

// Divides the fit men by 5 at level 0 down to 1 at level 4, so a higher level gives more medals
// for the same strength. With 60 fit men, level 0 gives 12 and tier 3, while level 4 gives 60 and
// tier 0. The division drops the remainder: 4 fit men at level 0 give 0 and tier 6.
int medal_tier_for(int fitMen, int resultLevel)
{
    static constexpr int kDivisor[5] = {5, 4, 3, 2, 1};
    const int divisor = (resultLevel >= 0 && resultLevel <= 4) ? kDivisor[resultLevel] : 5;
    const int q = fitMen / divisor;
    for (int tier = 0; tier < kMedalTiers - 1; ++tier)
    {
        if (q >= medal_tiers[static_cast<std::size_t>(tier)].fit_men_per_divisor) return tier;
    }
    return kMedalTiers - 1;
}

// Gives the wound medals and finds the tier in one walk over the side's men. A manual call then
// only sets up the quotas for later award_medal calls; an automatic one hands out the valour
// medals at once. Each call gives the wound medals again, so it belongs once after a battle.
bool scenario::award_medals(int side, int resultLevel, bool manual)
{
    if (!valid_side(side)) return false;
    int fit = 0, wounded = 0;
    for (int slot = 0; slot < soldier_count && slot < kSoldierSlots; ++slot)
    {
        soldier* s = man_of_side(*this, side, slot);
        if (!s) continue;
        if (s->condition >= 2 && s->condition <= 4)
        {
            s->award_medal(kWoundMedal);
            ++wounded;
        }
        else
        {
            ++fit;
        }
    }
    const int tier = medal_tier_for(fit, resultLevel);
    if (manual) return award_medal(side, -1, tier, true);

    // The automatic awards spend a local copy of the quotas, so medal_state keeps whatever it
    // held.
    const medal_tier_row& row = medal_tiers[static_cast<std::size_t>(tier)];
    std::int32_t quota[kValourMedalKinds];
    std::copy(std::begin(row.quota), std::end(row.quota), quota);
    const int passes = std::min(fit + wounded, static_cast<int>(row.awards_at_most));
    std::array<bool, kSoldierSlots> decorated{};
    // Each pass decorates one man, the best score among those not yet decorated, with the rarest
    // kind still in the quota. At tier 3 the quota is {0, 0, 0, 1, 2}: the first winner gets kind
    // 3, the next two kind 4.
    for (int pass = 0; pass < passes; ++pass)
    {
        int winner = -1;
        int best = 0;
        // The draw adds 0 to 9 to a man's score. Two kills of kind 0 count 10 and so beat any man
        // without kills, while a single one counts 5 and can lose to him.
        for (int slot = 0; slot < soldier_count && slot < kSoldierSlots; ++slot)
        {
            const soldier* s = man_of_side(*this, side, slot);
            if (!s) continue;
            // Every man draws, also one who cannot win, so the draws do not depend on earlier winners.
            const int score = 5 * kills(*s, 0) + 3 * (kills(*s, 1) + kills(*s, 2)) + kills(*s, 3) +
                              4 * kills(*s, 4) + HB_Util::rand() % 10;
            if (decorated[static_cast<std::size_t>(slot)]) continue;
            // The test for no winner yet lets a man with score 0 win. On equal scores the lower
            // slot stays ahead.
            if (winner < 0 || score > best)
            {
                winner = slot;
                best = score;
            }
        }
        if (winner < 0) break;
        for (int kind = 0; kind < kValourMedalKinds; ++kind)
        {
            if (quota[kind] <= 0) continue;
            soldier_slots[static_cast<std::size_t>(winner)]->award_medal(kind);
            --quota[kind];
            break;
        }
        decorated[static_cast<std::size_t>(winner)] = true;
    }
    return true;
}

// Serves three uses: slot -1 sets up the side's quotas, otherwise `give` chooses between awarding
// a medal and taking it back. The set-up has to come first, because until then the cap and all
// quotas are 0.
bool scenario::award_medal(int side, int soldierSlot, int kind, bool give)
{
    if (!valid_side(side)) return false;
    side_medal_state& state = medal_state[static_cast<std::size_t>(side)];
    if (soldierSlot == -1)
    {
        // Set-up: `kind` is the tier. Only this side's state starts afresh.
        const bool known = kind >= 0 && kind < kMedalTiers;
        // An unknown tier still resets the side, to the last tier with nothing to give, and
        // reports false.
        const int tier = known ? kind : kMedalTiers - 1;
        const medal_tier_row& row = medal_tiers[static_cast<std::size_t>(tier)];
        state = side_medal_state{};
        state.medal_tier = tier;
        state.medal_cap = row.awards_at_most;
        std::copy(std::begin(row.quota), std::end(row.quota), state.medal_quota);
        return known;
    }
    soldier* s = man_of_side(*this, side, soldierSlot);
    if (!s || kind < 0 || kind >= kValourMedalKinds) return false;

    if (give)
    {
        // A man who already holds the medal counts as a success without spending quota or adding
        // an entry, even when nothing is left to give.
        const bool held = medals_held(*s, kind) >= 1;
        if (state.medals_awarded >= state.medal_cap || state.medals_awarded >= kMedalEntries ||
            state.medal_quota[kind] <= 0)
            return held;
        if (held) return true;
        const int at = state.medals_awarded++;
        state.awarded_kind[at] = kind;
        state.awarded_slot[at] = soldierSlot;
        s->award_medal(kind);
        --state.medal_quota[kind];
        return true;
    }

    // A quota still at its full size means that no medal of this kind was given since the set-up,
    // so there is nothing to take back.
    const std::int32_t fullQuota = medal_tiers[static_cast<std::size_t>(state.medal_tier)].quota[kind];
    if (state.medal_quota[kind] >= fullQuota || state.medals_awarded == 0) return false;
    int at = 0;
    while (at < state.medals_awarded &&
           (state.awarded_kind[at] != kind || state.awarded_slot[at] != soldierSlot))
        ++at;
    // Only a medal given from this quota is taken back: a man's earlier medals stay.
    if (at == state.medals_awarded) return true;
    s->revoke_medal(kind);
    ++state.medal_quota[kind];
    // Closes the gap so that the entries stay in order of award and the first medals_awarded of
    // them are the used ones. Taking back entry 1 of three moves entry 2 to 1 and leaves -1 in 2.
    for (int i = at; i + 1 < kMedalEntries; ++i)
    {
        state.awarded_kind[i] = state.awarded_kind[i + 1];
        state.awarded_slot[i] = state.awarded_slot[i + 1];
    }
    state.awarded_kind[kMedalEntries - 1] = state.awarded_slot[kMedalEntries - 1] = -1;
    --state.medals_awarded;
    return true;
}

int scenario::medals_left(int side, int kind) const
{
    if (!valid_side(side) || kind < 0 || kind >= kValourMedalKinds) return 0;
    return medal_state[static_cast<std::size_t>(side)].medal_quota[kind];
}
