// The demo operation headless: its first battle played to its end and saved
// through the roster's end-of-battle steps, the second battle set up from that
// save, and a save that fails on a full disk leaving the first one in place.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "demodata/headless_battle.h"
#include "platform/kit/random.h"
#include "platform/sys/file.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/saved_forces.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "util/object_stream.h"
#include "util/options.h"
#include "util/random.h"

namespace
{
constexpr int kGroupLink = 5;

struct SavedMan
{
    std::int32_t groupKey;
    std::string name;
    std::int32_t rank;
    std::int32_t medals[6];

    bool operator==(const SavedMan& o) const
    {
        return groupKey == o.groupKey && name == o.name && rank == o.rank &&
               std::equal(std::begin(medals), std::end(medals), std::begin(o.medals));
    }
};

SavedMan Describe(std::int32_t key, const soldier& s)
{
    SavedMan m{key, std::string(s.facts.get_name()), s.facts.word[soldier_facts::kRank], {}};
    for (int k = 0; k < 6; ++k) m.medals[k] = s.facts.word[soldier_facts::kFirstMedal + k];
    return m;
}

std::string FileBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts a battle of the demo operation; `continued` reads the roster and the
// forces from the save, and `screenReadsForces` then adds the scenario's
// forces as the task-force screen does.
bool StartOperationBattle(const std::string& name, bool continued, bool screenReadsForces = false)
{
    SAI::CPlayerManager& roster = *SAI::current_player_manager;
    current_options->SetGameKind(1);
    current_options->campaign_folder = "River Line\\";
    current_options->save_name = "op1";
    current_options->scenario_name = name;
    current_options->saved_game = continued;
    if (continued)
    {
        if (roster.LoadPlayers(std::string(current_options->GetSavePath())) != 2) return false;
        if (screenReadsForces) roster.LoadForces(current_options->GetScenarioPath());
    }
    else
    {
        roster.ClearPlayers();
        roster.CreateDefaultPlayers();
        roster.LoadForces(current_options->GetScenarioFolder() + name + ".scn");
    }
    roster.SetupVsComputer();
    if (!start_battle(name)) return false;
    current_scenario->start();
    return true;
}

int GroupsOfSide(int side)
{
    int n = 0;
    for (int i = 0; i < current_scenario->group_count; ++i)
        if (const full_group* g = get_group(i); g && g->side == side) ++n;
    return n;
}
}  // namespace

// The computer's side is beaten in the first battle, so its saved player holds
// nothing; the second battle still gives it the scenario's three groups and the
// grenadiers it buys from its reserve with its 110 points, whether or not the
// task-force screen read the scenario first, and the battle goes on.
TEST(OperationSave, TheContinuedBattleHasTheEnemyItsScenarioGives)
{
    for (bool screenReadsForces : {false, true})
    {
        SCOPED_TRACE(screenReadsForces ? "forces read by the screen" : "forces read by the battle");
        hbtest::TempWorkDir dir;
        demodata::HeadlessBattle battle(dir.Path() / "op", 11);
        ASSERT_TRUE(battle.ok());
        SAI::CPlayerManager& roster = *SAI::current_player_manager;
        end_battle();
        ASSERT_TRUE(StartOperationBattle("River Line", false));
        for (int i = 0; i < 30; ++i) battle.Tick();
        current_scenario->defeated_side = 1;
        current_scenario->finish();
        roster.EndBattle();
        ASSERT_TRUE(save_forces(*current_options, roster, *current_scenario));
        end_battle();

        ASSERT_TRUE(StartOperationBattle("River Line 2", true, screenReadsForces));
        EXPECT_EQ(roster.GetPurchasePoints(1), 0);
        EXPECT_EQ(GroupsOfSide(1), 4);
        EXPECT_GT(GroupsOfSide(0), 0);
        for (int i = 0; i < 30; ++i) battle.Tick();
        EXPECT_EQ(current_scenario->defeated_side, -1);
        EXPECT_FALSE(current_scenario->ended);
        end_battle();
    }
}

TEST(OperationSave, TheSecondBattleStartsFromTheFirstBattlesSurvivors)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "op", 11);
    ASSERT_TRUE(battle.ok());
    ASSERT_NE(SAI::current_player_manager, nullptr);
    SAI::CPlayerManager& roster = *SAI::current_player_manager;
    end_battle();

    ASSERT_TRUE(StartOperationBattle("River Line", false));
    for (int i = 0; i < 30; ++i) battle.Tick();
    // The battle ends with one US man fallen and the Axis side beaten.
    soldier* fallen = nullptr;
    for (int i = 0; i < current_scenario->soldier_count; ++i)
    {
        soldier* s = get_soldier(i);
        if (s && s->side == 0 && s->is_man() && s->slot != 0 && !fallen) fallen = s;
    }
    ASSERT_NE(fallen, nullptr);
    fallen->condition = 4;
    current_scenario->defeated_side = 1;
    current_scenario->finish();
    roster.EndBattle();
    ASSERT_NE(current_scenario->result_list, nullptr);
    // The debriefing: the player hands out a medal of his quota to his first man.
    int decorated = -1;
    for (int kind = 0; kind < 5 && decorated < 0; ++kind)
        if (current_scenario->medals_left(0, kind) > 0) decorated = kind;
    ASSERT_GE(decorated, 0);
    ASSERT_TRUE(current_scenario->award_medal(0, 0, decorated, true));

    std::vector<SavedMan> saved;
    for (const full_group* g = current_scenario->result_list; g; g = g->next_group)
    {
        if (g->status != GROUP_IN_ACTION || g->side != 0) continue;
        for (const soldier* s = g->first_soldier; s; s = s->list_next[kGroupLink])
            if (s->is_man()) saved.push_back(Describe(g->key(), *s));
    }
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.front().medals[decorated], 1);
    ASSERT_TRUE(save_forces(*current_options, roster, *current_scenario));
    const std::string firstSave = FileBytes("game/save/operations/op1.sav");
    ASSERT_FALSE(firstSave.empty());
    end_battle();

    ASSERT_TRUE(StartOperationBattle("River Line 2", true));
    std::vector<SavedMan> carried;
    for (int i = 0; i < current_scenario->group_count; ++i)
    {
        const full_group* g = get_group(i);
        if (!g || g->side != 0) continue;
        for (const soldier* s = g->first_soldier; s; s = s->list_next[kGroupLink])
            if (s->is_man()) carried.push_back(Describe(g->key(), *s));
    }
    // Every saved man comes back, in his group of the same key, with name, rank and medals.
    for (const SavedMan& m : saved)
    {
        SCOPED_TRACE(m.name);
        EXPECT_NE(std::find(carried.begin(), carried.end(), m), carried.end());
    }

    // The second battle's save fails on a full disk: the first save stays.
    current_scenario->finish();
    roster.EndBattle();
    {
        sys::SyncFunction previous = sys::SetSyncFunction([](int) { return false; });
        hbtest::OnExit restore([&] { sys::SetSyncFunction(previous); });
        EXPECT_FALSE(save_forces(*current_options, roster, *current_scenario));
    }
    EXPECT_EQ(FileBytes("game/save/operations/op1.sav"), firstSave);
}

// A saved man's name goes to no new man of his side, whether or not his group is in the battle:
// with the draws that hand out the first man's name of each side, the battle built from a save
// holding those two names (one man of each side, in groups the battle does not have) names its
// first men otherwise.
TEST(OperationSave, NoNewManTakesTheNameOfASavedManOfHisSide)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "op", 11);
    ASSERT_TRUE(battle.ok());
    SAI::CPlayerManager& roster = *SAI::current_player_manager;
    end_battle();
    current_options->SetGameKind(1);
    current_options->campaign_folder = "River Line\\";
    current_options->save_name = "op1";
    current_options->scenario_name = "River Line";

    // A man of each side whose unit row picks from that side's names.
    std::int32_t unitKey[2] = {-1, -1};
    for (int i = 0; i < Unit_data_base->count; ++i)
    {
        const unit_row& r = Unit_data_base->rows[static_cast<std::size_t>(i)];
        const int side = r.word[unit_row::kClass];
        if ((side == 0 || side == 1) && unitKey[side] < 0) unitKey[side] = r.word[unit_row::kKey];
    }
    ASSERT_GE(unitKey[0], 0);
    ASSERT_GE(unitKey[1], 0);
    auto writeSave = [&](const std::string& usName, const std::string& geName)
    {
        HB_Util::ObjectStream stream;
        auto* header = new scenario();
        header->group_count = 2;
        ASSERT_TRUE(stream.Add(header));
        const std::string names[2] = {usName, geName};
        for (int side = 0; side < 2; ++side)
        {
            auto* g = new full_group();
            g->reset_for_scenario();
            g->facts.word[group_facts::kKey] = 990000 + side;  // a group the battle does not have
            g->status = GROUP_IN_ACTION;
            g->side = side;
            g->members = 1;
            ASSERT_TRUE(stream.Add(g));
            auto* s = new soldier();
            s->kind = SOLDIER_MAN;
            s->condition = 1;
            s->facts.word[soldier_facts::kKey] = unitKey[side];
            s->facts.set_name(names[side]);
            ASSERT_TRUE(stream.Add(s));
        }
        sys::MakeFolders(std::string(current_options->GetSaveFolder()));
        ASSERT_TRUE(stream.WriteFile(current_options->GetSavePath()));
    };
    // The battle's forces from the scenario, the saved men from the save; the men's names by side.
    auto build = [&]
    {
        std::vector<std::string> names[2];
        HB_Util::srand(11);
        kit::RandomSeed(11);
        current_options->saved_game = true;
        roster.ClearPlayers();
        roster.CreateDefaultPlayers();
        roster.LoadForces(current_options->GetScenarioFolder() + "River Line.scn");
        roster.SetupVsComputer();
        EXPECT_TRUE(start_battle("River Line"));
        for (int i = 0; i < current_scenario->soldier_count; ++i)
            if (const soldier* s = get_soldier(i); s && s->is_man() && (s->side == 0 || s->side == 1))
                names[s->side].emplace_back(s->facts.get_name());
        end_battle();
        return std::to_array({names[0], names[1]});
    };

    writeSave("Nobody Here", "Niemand Hier");
    const auto drawn = build();
    ASSERT_FALSE(drawn[0].empty());
    ASSERT_FALSE(drawn[1].empty());
    writeSave(drawn[0][0], drawn[1][0]);
    const auto named = build();
    for (int side = 0; side < 2; ++side)
    {
        ASSERT_EQ(named[side].size(), drawn[side].size());
        // The same draws, but the saved man's name is passed over.
        EXPECT_NE(named[side][0], drawn[side][0]) << side;
        for (const std::string& name : named[side]) EXPECT_NE(name, drawn[side][0]) << side;
    }
}

// A fallen man of a group that stays effective, with no ineffective group to give a man, is
// replaced by a recruit whose values are rolled; low rolls go below 0. The next battle's man of
// that name carries the values the debriefing showed, the low ones too.
TEST(OperationSave, RecruitsCarryTheirRolledValuesIntoTheNextBattle)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "op", 11);
    ASSERT_TRUE(battle.ok());
    SAI::CPlayerManager& roster = *SAI::current_player_manager;
    end_battle();
    HB_Util::srand(11);
    kit::RandomSeed(11);
    ASSERT_TRUE(StartOperationBattle("River Line", false));
    // Recruits of untried units: their experience is the roll's variation alone.
    for (int i = 0; i < Unit_data_base->count; ++i)
        Unit_data_base->facts[static_cast<std::size_t>(i)].word[soldier_facts::kExperience] = 0;
    // The last man of every US group of three men or more falls.
    for (int i = 0; i < current_scenario->group_count; ++i)
    {
        const full_group* g = get_group(i);
        if (!g || g->side != 0) continue;
        std::vector<soldier*> men;
        for (soldier* s = g->first_soldier; s; s = s->list_next[kGroupLink])
            if (s->is_man()) men.push_back(s);
        if (men.size() >= 3) men.back()->condition = 4;
    }
    current_scenario->defeated_side = 1;
    current_scenario->finish();
    roster.EndBattle();

    std::map<std::string, std::vector<std::int32_t>> recruits;  // name -> words 8-14
    bool belowZero = false;
    for (const full_group* g = current_scenario->result_list; g; g = g->next_group)
        for (const soldier* s = g->first_soldier; s; s = s->list_next[kGroupLink])
        {
            const soldier* live = get_soldier(s->slot);
            if (!s->is_man() || !live || live->condition != 4 || s->condition != 1) continue;
            std::vector<std::int32_t>& values = recruits[std::string(s->facts.get_name())];
            for (int w = soldier_facts::kFirstAttribute; w <= soldier_facts::kLastAttribute; ++w)
                values.push_back(s->facts.word[w]);
            belowZero = belowZero || s->facts.word[soldier_facts::kExperience] < 0;
        }
    ASSERT_GE(recruits.size(), 2u);
    ASSERT_TRUE(belowZero);
    ASSERT_TRUE(save_forces(*current_options, roster, *current_scenario));
    end_battle();

    ASSERT_TRUE(StartOperationBattle("River Line", true));
    int found = 0;
    for (int i = 0; i < current_scenario->soldier_count; ++i)
    {
        const soldier* s = get_soldier(i);
        if (!s || !s->is_man() || s->side != 0) continue;
        const auto it = recruits.find(std::string(s->facts.get_name()));
        if (it == recruits.end()) continue;
        ++found;
        for (int w = soldier_facts::kFirstAttribute; w <= soldier_facts::kLastAttribute; ++w)
            EXPECT_EQ(s->facts.word[w],
                      it->second[static_cast<std::size_t>(w - soldier_facts::kFirstAttribute)])
                << it->first << " word " << w;
    }
    EXPECT_EQ(found, static_cast<int>(recruits.size()));
    end_battle();
}

// The men carried into the next battle keep their names, and the men who fill the gaps after it
// take other names: no two men of a side share a name in the battle or in its results.
TEST(OperationSave, NewMenTakeNoVeteransName)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "op", 11);
    ASSERT_TRUE(battle.ok());
    SAI::CPlayerManager& roster = *SAI::current_player_manager;
    end_battle();
    auto expectNoNameTwice = [](const char* when, auto&& groups)
    {
        std::map<std::string, int> names;
        for (const full_group* g : groups)
        {
            if (g->side != 0 || g->status != GROUP_IN_ACTION) continue;
            for (const soldier* s = g->first_soldier; s; s = s->list_next[kGroupLink])
                if (s->is_man()) ++names[std::string(s->facts.get_name())];
        }
        EXPECT_GT(names.size(), 4u) << when;
        for (const auto& [name, count] : names) EXPECT_EQ(count, 1) << when << ": " << name;
    };
    auto battleGroups = []
    {
        std::vector<const full_group*> groups;
        for (int i = 0; i < current_scenario->group_count; ++i)
            if (const full_group* g = get_group(i)) groups.push_back(g);
        return groups;
    };
    auto resultGroups = []
    {
        std::vector<const full_group*> groups;
        for (const full_group* g = current_scenario->result_list; g; g = g->next_group) groups.push_back(g);
        return groups;
    };
    // Each battle loses every other US man; the Axis side is beaten.
    auto loseHalf = []
    {
        int n = 0;
        for (int i = 0; i < current_scenario->soldier_count; ++i)
            if (soldier* s = get_soldier(i); s && s->side == 0 && s->is_man() && n++ % 2 == 1)
                s->condition = 4;
        current_scenario->defeated_side = 1;
        current_scenario->finish();
    };

    // Each battle of a session starts from the session's seed.
    auto seed = []
    {
        HB_Util::srand(11);
        kit::RandomSeed(11);
    };
    seed();
    ASSERT_TRUE(StartOperationBattle("River Line", false));
    for (int i = 0; i < 30; ++i) battle.Tick();
    loseHalf();
    roster.EndBattle();
    expectNoNameTwice("after the first battle", resultGroups());
    ASSERT_TRUE(save_forces(*current_options, roster, *current_scenario));
    end_battle();

    // The same ground again (as a campaign sends a beaten force back): the same draws as the
    // first battle, whose men are the veterans now.
    seed();
    ASSERT_TRUE(StartOperationBattle("River Line", true));
    expectNoNameTwice("in the second battle", battleGroups());
    for (int i = 0; i < 30; ++i) battle.Tick();
    loseHalf();
    roster.EndBattle();
    expectNoNameTwice("after the second battle", resultGroups());
    end_battle();
}
