// The demo data's soldier names as a battle hands them out: a squad of the
// full-size battle, drawn from the name lists by the game's own picker, holds
// no man twice.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "demodata/full_battle.h"
#include "demodata/headless_battle.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "support/test_env.h"

TEST(SoldierNames, NoSquadOfTheDemoBattlesHoldsAManTwice)
{
    // The full-size battle's 274 men first, then more battles in the same run, as a player plays
    // them: the picker hands a name out once a run before it lets one come back, so the later
    // battles draw from lists the earlier ones have used up in part.
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 1, "Crossroads", false);
    const std::string full = demodata::FullBattleOnTheVillage(dir.Path() / "b");
    ASSERT_FALSE(full.empty());
    const std::pair<std::string, std::uint32_t> battles[] = {
        {full, 1}, {"Village Church", 2}, {"Crossroads", 3}, {full, 4}};
    for (const auto& [scenario, seed] : battles)
    {
        ASSERT_TRUE(battle.Start(scenario, false, seed, true)) << scenario;
        std::map<int, std::set<std::string>> squads;  // group slot -> names of its men
        int men = 0;
        for (int i = 0; i < current_scenario->soldier_count; ++i)
        {
            const soldier* s = get_soldier(i);
            if (!s || s->kind != SOLDIER_MAN) continue;
            ++men;
            const std::string man(s->facts.get_name());
            EXPECT_NE(man, "Unknown") << scenario;
            EXPECT_TRUE(squads[s->group_slot].insert(man).second)
                << scenario << " seed " << seed << ": group slot " << s->group_slot << " has two men named "
                << man;
        }
        EXPECT_GT(men, 8) << scenario;
    }
}
