/*
 * Answers questions about the running battle by reading the global `current_scenario` and its
 * group slots. The link keeps no state of its own, so one object serves battle after battle. A
 * method that tests the pointer and finds it null returns false, 0 or -1, or skips its
 * end-of-battle step.
 */
#include "sai/scenario_battle.h"

#include "sai/detail/battle_link.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"

namespace SAI
{
namespace
{
class ScenarioLink final : public detail::BattleLink
{
public:
    bool HasBattle() const override { return static_cast<bool>(current_scenario); }
    int GetDefeatedSide() const override { return current_scenario ? current_scenario->defeated_side : -1; }
    int GetForceValue(int playerIndex, int side) const override
    {
        if (!current_scenario) return 0;
        int value = 0;
        // A `group_count` above `kGroupSlots` still stops at the last slot. Player and side must
        // both match: two such groups of 5 and 7 give 12.
        for (int slot = 0; slot < current_scenario->group_count && slot < kGroupSlots; ++slot)
        {
            const full_group* g = get_group(slot);
            if (g && g->player == playerIndex && g->side == side) value += g->strength;
        }
        return value;
    }
    int GetGroupPlayerIndex(int groupSlot) const override
    {
        const full_group* g = get_group(groupSlot);
        return g ? g->player : -1;
    }
    void ResolveCaptures() override
    {
        if (current_scenario) current_scenario->resolve_captures();
    }
    void AwardExperience() override
    {
        if (current_scenario) current_scenario->award_experience();
    }
    void ReorganiseAfterBattle() override
    {
        if (current_scenario) current_scenario->reorganise_after_battle();
    }
    void AwardMedals(int side, int resultLevel, bool humanPlayer) override
    {
        if (current_scenario) current_scenario->award_medals(side, resultLevel, humanPlayer);
    }
};
}  // namespace

detail::BattleLink& ScenarioBattle()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static ScenarioLink link;
    return link;
}

}  // namespace SAI
