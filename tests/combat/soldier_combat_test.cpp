// Morale, cover moves, death, surrender and hits on soldiers in a battle's slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/kit/random.h"
#include "scenario/battle_fixture.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "sim/animation_codes.h"
#include "sim/combat.h"
#include "sim/combat_rules.h"
#include "sim/cover_search.h"
#include "sim/shells.h"
#include "sim/test_world.h"
#include "sim/think_rules.h"
#include "sim/unit_model_files.h"
#include "sim/vehicle.h"
#include "util/archive.h"
#include "util/grid_bounds.h"
#include "util/random.h"

namespace
{
class SoldierCombat : public BattleTest
{
protected:
    void SetUp() override
    {
        BattleTest::SetUp();
        free_shells();
    }
    void TearDown() override
    {
        free_shells();
        TerrainGridBounds = boundsBefore;
        BattleTest::TearDown();
    }
    soldier& NewMan(int side = 0, world_point at = {100.0f, 0.0f, 100.0f})
    {
        const int slot = current_scenario->new_soldier(side == 0 ? 1000 : 12000, false);
        EXPECT_GE(slot, 0);
        soldier& s = *soldier_slots[static_cast<std::size_t>(slot)];
        s.battle_reset();
        s.side = side;
        s.position = at;
        s.facts.word[soldier_facts::kMoraleThreshold] = 1000;
        s.set_morale(2);
        return s;
    }
    // A vehicle of demo row 1100 in a group of its own, its crew listed behind its unit.
    vehicle& NewCrewedVehicle(int crewCount, int armourClass, std::vector<soldier*>& crew)
    {
        const int gslot = current_scenario->new_group();
        EXPECT_GE(gslot, 0);
        full_group& g = *group_slots[static_cast<std::size_t>(gslot)];
        g.slot = gslot;
        const int tslot = current_scenario->new_soldier(1100, true);
        soldier& tank = *soldier_slots[static_cast<std::size_t>(tslot)];
        tank.battle_reset();
        tank.kind = SOLDIER_VEHICLE;
        tank.side = 0;
        const int vslot = current_scenario->new_vehicle();
        vehicle& v = *vehicle_slots[static_cast<std::size_t>(vslot)];
        v.slot = vslot;
        v.row = *Vehicle_data_base->at(find_vehicle_row(1100));
        v.unit = &tank;
        v.group_slot = gslot;
        v.side = 0;
        v.armour_class = armourClass;
        v.living_crew = crewCount;
        tank.vehicle_slot = vslot;
        g.first_soldier = &tank;
        soldier* last = &tank;
        for (int i = 0; i < crewCount; ++i)
        {
            soldier& c = NewMan();
            c.crew_role = 1;
            last->list_next[5] = &c;
            last = &c;
            crew.push_back(&c);
        }
        return v;
    }
    // One land patch of 72 cells of 2.5 units, so that world points map onto a hand-made
    // grid; the bounds in place before come back at tear-down.
    void UseOnePatchOf72Cells()
    {
        GridBoundsSource source;
        source.landPatchesX = source.landPatchesZ = 1;
        source.logicCellsX = source.logicCellsZ = 72;
        TerrainGridBounds.Init(source);
    }
    std::uint32_t kitState = kit::RandomState();
    hbtest::OnExit kitBack{[] {}};
    const TerrainGridBoundsClass boundsBefore = TerrainGridBounds;
};
}  // namespace

TEST_F(SoldierCombat, LeaderBonusByRankRadiusAndOwnRank)
{
    soldier& man = NewMan();
    soldier& leader = NewMan(0, {130.0f, 0.0f, 100.0f});
    man.facts.word[soldier_facts::kRank] = 0;
    leader.facts.word[soldier_facts::kRank] = 3;
    EXPECT_EQ(man.leader_bonus(), 200);
    leader.position.x = 131.0f;
    EXPECT_EQ(man.leader_bonus(), 0);
    // The soldier's own rank counts; an enemy leader never does.
    man.facts.word[soldier_facts::kRank] = 2;
    EXPECT_EQ(man.leader_bonus(), 150);
    leader.position.x = 101.0f;
    leader.side = 1;
    EXPECT_EQ(man.leader_bonus(), 150);
}

TEST_F(SoldierCombat, MoraleChecksFollowThresholdAndDanger)
{
    soldier& man = NewMan();
    // No group: class factor 1000. Threshold 1000, danger 300 -> v in 501..899: no change, two draws.
    man.facts.word[soldier_facts::kMoraleThreshold] = 1000;
    man.set_morale(2);
    man.danger = 300;
    HB_Util::srand(5);
    std::uint32_t expected = 5;
    for (int i = 0; i < 2; ++i) expected = expected * 214013u + 2531011u;
    man.check_morale();
    EXPECT_EQ(man.morale_level, 2);
    EXPECT_EQ(HB_Util::GetRandState(), expected);
    // Danger beyond any threshold worsens one level per check until 6.
    man.danger = 2000;
    for (int level = 3; level <= 6; ++level)
    {
        man.check_morale();
        EXPECT_EQ(man.morale_level, level);
    }
    man.check_morale();
    EXPECT_EQ(man.morale_level, 6);
    EXPECT_EQ(man.orders.morale.state, 6);
    EXPECT_EQ(man.fire_delay_factor, 1800);
    EXPECT_EQ(man.morale_threshold, 700);
    EXPECT_FALSE(man.set_morale(7));
    EXPECT_EQ(man.morale_level, 6);
}

// The class factor comes from the group row's class column (word 20), not from
// the class of its type code (word 13), which tells the sides apart.
TEST_F(SoldierCombat, MoraleTakesTheClassFactorFromTheGroupsClassColumn)
{
    soldier& man = NewMan(1);
    man.facts.word[soldier_facts::kRank] = 0;
    const int gslot = current_scenario->new_group();
    ASSERT_GE(gslot, 0);
    full_group& g = *group_slots[static_cast<std::size_t>(gslot)];
    g.slot = gslot;
    g.facts.word[group_facts::kRow] = find_group_row(12000);
    man.group_slot = gslot;
    group_row& row = Group_data_base->rows[static_cast<std::size_t>(find_group_row(12000))];
    const group_row kept = row;
    hbtest::OnExit restore{[&] { row = kept; }};
    struct Row
    {
        int classColumn, typeClass;
        bool worsens;
    };
    // Threshold 1000, danger 700: factor 500 gives v in -399..-1, factor 1000 in 101..499.
    const Row rows[] = {{0, 11, true}, {1, 11, true}, {3, 0, false}, {3, 11, false}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message()
                     << "class column " << r.classColumn << ", type class " << r.typeClass);
        row.word[group_row::kGroupClass] = r.classColumn;
        row.word[group_row::kClass] = r.typeClass;
        for (std::uint32_t seed : {1u, 7u, 99u})
        {
            man.set_morale(2);
            man.danger = 700;
            HB_Util::srand(seed);
            man.check_morale();
            EXPECT_EQ(man.morale_level, r.worsens ? 3 : 2) << seed;
        }
    }
}

// The posture of a move: by the order kind, and a man's march goes to ground
// under fire or in a dangerous block; guns and vehicles by the kind alone.
// The pace follows a man's stance and a vehicle's move mode.
TEST_F(SoldierCombat, MovesTakeTheirPostureAndPaceFromKindDangerAndFire)
{
    soldier& man = NewMan();
    std::vector<soldier*> crew;
    vehicle& v = NewCrewedVehicle(1, 2, crew);
    soldier& tank = *v.unit;
    struct Row
    {
        const char* what;
        soldier* unit;
        std::int32_t kind, danger, firedOn;
        int posture;
    };
    const Row rows[] = {
        {"assault", &man, ORDER_ASSAULT, 0, 0, 0},
        {"assault under fire", &man, ORDER_ASSAULT, 900, 2, 0},
        {"march", &man, ORDER_MARCH, 0, 0, 1},
        {"march in a block of danger 500", &man, ORDER_MARCH, 500, 0, 1},
        {"march in a block of danger 501", &man, ORDER_MARCH, 501, 0, 2},
        {"march under fire", &man, ORDER_MARCH, 0, 1, 2},
        {"cautious move", &man, ORDER_CAUTION, 0, 0, 2},
        {"tank march under fire", &tank, ORDER_MARCH, 900, 1, 1},
        {"tank cautious move", &tank, ORDER_CAUTION, 0, 0, 2},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        r.unit->danger = r.danger;
        r.unit->fired_on_count = r.firedOn;
        EXPECT_EQ(r.unit->posture_for_move(r.kind), r.posture);
    }
    for (int stance = 0; stance < 3; ++stance)
    {
        man.stance = stance;
        EXPECT_EQ(man.move_pace(), 20 + stance) << stance;
    }
    const std::pair<int, int> modes[] = {{3, 20}, {4, 21}, {5, 22}, {2, 21}, {6, 21}};
    for (const auto& [mode, pace] : modes)
    {
        v.move_mode = mode;
        EXPECT_EQ(tank.move_pace(), pace) << mode;
    }
}

// A check that passes the threshold may recover a level; a crewman at level 2
// or better rolls twice as high and so recovers half as often.
TEST_F(SoldierCombat, CrewmenAtLevelTwoOrBetterRecoverHalfAsOften)
{
    soldier& man = NewMan();
    man.facts.word[soldier_facts::kRank] = 0;
    man.danger = 0;
    struct Row
    {
        int crew, level;
    };
    int recovered = 0;
    for (const Row r : {Row{0, 2}, Row{1, 2}, Row{1, 3}, Row{1, 1}})
        for (std::uint32_t seed = 1; seed <= 1500; ++seed)
        {
            SCOPED_TRACE(testing::Message() << "crew " << r.crew << " level " << r.level << " seed " << seed);
            man.crew_role = r.crew;
            man.set_morale(r.level);
            HB_Util::srand(seed);
            const int r1 = HB_Util::rand(), r2 = HB_Util::rand();
            // No leader, no group, no danger.
            const int threshold = man.morale_threshold;
            const int v = threshold + r2 % 200 - r1 % 200;
            int h = v > threshold ? HB_Util::rand() % 1000 : 0;
            if (r.crew == 1 && r.level <= 2) h *= 2;
            const bool better = v > threshold && h < recover_chance(r.level);
            HB_Util::srand(seed);
            man.check_morale();
            EXPECT_EQ(man.morale_level, better ? r.level - 1 : r.level);
            recovered += better ? 1 : 0;
        }
    EXPECT_GT(recovered, 0);
    man.crew_role = 0;
}

TEST_F(SoldierCombat, CoverSearchOnAHandMadeGrid)
{
    test_world world(10, 10);
    element_table elements = make_elements();
    elements.rows[4].word[13 + 1] = 50;  // brush gives crouching men 50 more
    world.set(3, 3, 4);
    world.set(6, 6, 4);
    terrain_grid grid = make_grid(world, elements);
    ASSERT_GT(grid.cell_count(), 0);
    // One brush cell reserved: the search must take the other.
    grid.cells()[static_cast<std::size_t>(grid.cell_index(3, 3))] |= cell_bits::kReserved;
    cover_search_input in;
    in.grid = &grid;
    in.elements = &elements;
    in.stance = 1;
    for (std::uint32_t seed = 1; seed <= 20; ++seed)
    {
        HB_Util::srand(seed);
        world_point p{12.0f, 0.0f, 12.0f};
        ASSERT_GE(search_cover_cell(in, p, 10, 0.0f, 0, 0), 0);
        EXPECT_FLOAT_EQ(p.x, 15.0f);
        EXPECT_FLOAT_EQ(p.z, 15.0f);
    }
    // A brush cell that is occupied, blocked or of an element flagged 4 is passed over as well.
    elements.rows[9] = elements.rows[4];
    elements.rows[9].word[element_row::kFlags] |= 4;
    const struct
    {
        const char* what;
        terrain_cell mark;
        int element;
    } marks[] = {
        {"occupied", cell_bits::kOccupied, 4}, {"blocked", cell_bits::kBlocked, 4}, {"flag 4", 0, 9}};
    for (const auto& mk : marks)
    {
        SCOPED_TRACE(mk.what);
        test_world marked(10, 10);
        marked.set(3, 3, mk.element);
        marked.set(6, 6, 4);
        terrain_grid g = make_grid(marked, elements);
        g.cells()[static_cast<std::size_t>(g.cell_index(3, 3))] |= mk.mark;
        in.grid = &g;
        for (std::uint32_t seed = 1; seed <= 10; ++seed)
        {
            HB_Util::srand(seed);
            world_point p{12.0f, 0.0f, 12.0f};
            ASSERT_GE(search_cover_cell(in, p, 10, 0.0f, 0, 0), 0);
            EXPECT_FLOAT_EQ(p.x, 15.0f);
            EXPECT_FLOAT_EQ(p.z, 15.0f);
        }
    }
    // Nothing passable anywhere: -1, the point stays, and every size 2..20 drew once.
    for (auto& row : elements.rows)
        for (int k = 24; k <= 31; ++k) row.word[k] = 0;
    terrain_grid closed = make_grid(world, elements);
    in.grid = &closed;
    HB_Util::srand(11);
    std::uint32_t expected = 11;
    for (int i = 2; i <= 20; ++i) expected = expected * 214013u + 2531011u;
    world_point p{12.0f, 0.0f, 12.0f};
    EXPECT_EQ(search_cover_cell(in, p, 0, 0.0f, 0, 0), -1);
    EXPECT_FLOAT_EQ(p.x, 12.0f);
    EXPECT_FLOAT_EQ(p.z, 12.0f);
    EXPECT_EQ(HB_Util::GetRandState(), expected);
}

TEST_F(SoldierCombat, CoverMovesStanceSearchSizeAndDelay)
{
    soldier& mg = NewMan();
    mg.anim_weapon_class = 5;
    mg.move_to_cover({120.0f, 0.0f, 120.0f}, 2, 1, 0);
    EXPECT_EQ(mg.move_posture, 1);  // a machine gunner cannot go prone
    EXPECT_EQ(mg.cover_search_size, 5);
    EXPECT_FLOAT_EQ(mg.destination.x, 120.0f);  // no grids: the point stays

    // A delay range of 0 or less adds nothing and takes no draw.
    for (int range : {0, -3})
    {
        soldier& man = NewMan();
        HB_Util::srand(21);
        man.move_to_cover({110.0f, 0.0f, 110.0f}, 0, range, 250);
        EXPECT_EQ(HB_Util::GetRandState(), 21u) << range;
        EXPECT_EQ(man.cover_search_size, 6);
        EXPECT_GE(man.find_action(21), 0);
        EXPECT_EQ(man.actions.entries[static_cast<std::size_t>(man.find_action(21))].duration, 250);
    }
    // A range of 1 still draws once.
    soldier& man = NewMan();
    HB_Util::srand(21);
    man.move_to_cover({110.0f, 0.0f, 110.0f}, 1, 1, 0);
    EXPECT_EQ(HB_Util::GetRandState(), 21u * 214013u + 2531011u);
}

TEST_F(SoldierCombat, DeathAndSurrender)
{
    soldier& dying = NewMan();
    dying.life_state = 3;
    dying.die();
    EXPECT_EQ(dying.condition, 4);
    EXPECT_LT(dying.find_action(26), 0);
    EXPECT_EQ(dying.wound_count, 1);

    soldier& shot = NewMan();
    shot.die();
    EXPECT_EQ(shot.condition, 4);
    EXPECT_GE(shot.find_action(26), 0);
    const int before = shot.wound_count;
    shot.action = 26;
    shot.die();  // already dying: nothing more
    EXPECT_EQ(shot.wound_count, before);

    soldier& man = NewMan();
    man.surrender();
    EXPECT_TRUE(man.out_of_action);
    EXPECT_EQ(man.surrender_marker, 6);
    EXPECT_GE(man.find_action(14), 0);
}

TEST_F(SoldierCombat, SurrenderingVehicleShowsItsKnockedOutModel)
{
    const int slot = current_scenario->new_soldier(1100, true);
    ASSERT_GE(slot, 0);
    soldier& tank = *soldier_slots[static_cast<std::size_t>(slot)];
    const int vslot = current_scenario->new_vehicle();
    vehicle& v = *vehicle_slots[static_cast<std::size_t>(vslot)];
    v.slot = vslot;
    v.row = *Vehicle_data_base->at(find_vehicle_row(1100));
    v.unit = &tank;
    tank.vehicle_slot = vslot;
    tank.kind = SOLDIER_VEHICLE;
    tank.action = 1;
    tank.surrender();
    EXPECT_EQ(v.knocked_out_model, v.row.word[vehicle_row::kAnimationBase] + 28);
    // The knocked-out pose queues 25, surrender then 14: 14 is what remains.
    EXPECT_GE(tank.find_action(14), 0);
    EXPECT_EQ(tank.surrender_marker, 6);
}

TEST_F(SoldierCombat, WoundsEscalateAndLowerMorale)
{
    soldier& man = NewMan();
    man.set_morale(5);
    ASSERT_EQ(man.wound_count, 0);
    man.take_hit(3, 1, nullptr);
    EXPECT_EQ(man.condition, 2);
    EXPECT_EQ(man.wound_count, 1);
    EXPECT_EQ(man.morale_level, 6);
    man.take_hit(3, 1, nullptr);  // wounded again: incapacitated
    EXPECT_EQ(man.condition, 3);
    EXPECT_EQ(man.life_state, 3);

    soldier& victim = NewMan(1);
    soldier& shooter = NewMan(0);
    const int kills = shooter.facts.word[soldier_facts::kFirstKills];
    victim.take_hit(2, 3, &shooter);
    EXPECT_EQ(victim.condition, 4);
    EXPECT_EQ(victim.life_state, 4);
    EXPECT_EQ(shooter.facts.word[soldier_facts::kFirstKills], kills + 1);
}

TEST_F(SoldierCombat, PostureAndHatchChoices)
{
    EXPECT_EQ(posture_for_weapon(1014, 0, 0, 99999), 0);
    EXPECT_EQ(posture_for_weapon(12027, 0, 1000, 0), 1);
    EXPECT_EQ(posture_for_weapon(-1, 200, 500, 99999), 1);  // no enemy left: a hidden man crouches
    EXPECT_EQ(posture_for_weapon(-1, 199, 500, 99999), 0);
    EXPECT_EQ(posture_for_weapon(-1, 200, 501, 99999), 0);
    // Defend order, range 150, not engaged: opens; engaged: closes; march: unchanged.
    EXPECT_EQ(hatch_decision(3, true, 150, false), 1);
    EXPECT_EQ(hatch_decision(3, true, 150, true), -1);
    EXPECT_EQ(hatch_decision(1, true, 500, false), 0);
    EXPECT_EQ(hatch_decision(6, true, 150, false), 0);
    EXPECT_EQ(hatch_decision(0, false, -1, false), 1);
    EXPECT_EQ(hatch_decision(2, true, 999, false), -1);
}

TEST_F(SoldierCombat, ShellsLandInCreationOrderAndNewOnesWaitAPass)
{
    static std::vector<int> landed;
    landed.clear();
    const shell_explosion_hook old = set_shell_explosion_hook(
        [](const shell_in_flight& s)
        {
            landed.push_back(s.ammo);
            // An explosion that creates a shell with no flight time at all.
            if (s.ammo == 0) create_shell(s.weapon_row, s.impact, s.impact, 4, false, -1);
        });
    hbtest::OnExit restore([old] { set_shell_explosion_hook(old); });
    const int rifle = find_weapon_row(1002);
    ASSERT_GE(rifle, 0);
    const world_point a{0.0f, 0.0f, 0.0f}, b{150.0f, 0.0f, 0.0f};
    const int t = create_shell(rifle, a, b, 0, true, -1);
    create_shell(rifle, a, b, 1, true, -1);
    EXPECT_EQ(t, shell_flight_ms(Weapon_data_base->at(rifle)->word[weapon_row::kKind], 150.0f));
    update_shells(t);  // 0 left: still flying
    EXPECT_TRUE(landed.empty());
    update_shells(1);
    ASSERT_EQ(landed.size(), 2u);
    EXPECT_EQ(landed[0], 0);
    EXPECT_EQ(landed[1], 1);
    // The shell the first explosion made waits for the next pass, then lands at once.
    ASSERT_EQ(shells_in_flight().size(), 1u);
    EXPECT_EQ(shells_in_flight()[0].remaining_ms, 0);
    update_shells(1);
    ASSERT_EQ(landed.size(), 3u);
    EXPECT_EQ(landed[2], 4);
    EXPECT_TRUE(shells_in_flight().empty());
}

TEST_F(SoldierCombat, EveryFieldOfAShellInFlightReachesTheStateHash)
{
    const int rifle = find_weapon_row(1002);
    ASSERT_GE(rifle, 0);
    // Another row of the same kind flies the same time: only the row itself differs.
    const int kind = Weapon_data_base->at(rifle)->word[weapon_row::kKind];
    int other = -1;
    for (int r = 2; r < Weapon_data_base->count && other < 0; ++r)
        if (r != rifle && Weapon_data_base->at(r)->word[weapon_row::kKind] == kind) other = r;
    ASSERT_GE(other, 0);
    const world_point a{10.0f, 0.0f, 10.0f}, b{150.0f, 0.0f, 10.0f};
    auto hash_of = [](const std::function<void()>& make)
    {
        free_shells();
        make();
        HB_Util::StateHash h;
        feed_shells(h);
        return h.Value();
    };
    const std::uint64_t base = hash_of([&] { create_shell(rifle, a, b, 0, true, 3); });
    EXPECT_EQ(hash_of([&] { create_shell(rifle, a, b, 0, true, 3); }), base);
    const struct
    {
        const char* field;
        std::function<void()> make;
    } variants[] = {
        {"start",
         [&] {
             create_shell(rifle, {10.0f, 1.0f, 10.0f}, b, 0, true, 3);
         }},
        {"impact",
         [&] {
             create_shell(rifle, a, {150.0f, 0.0f, 11.0f}, 0, true, 3);
         }},
        {"flight time left",
         [&]
         {
             create_shell(rifle, a, b, 0, true, 3);
             update_shells(1);
         }},
        {"weapon row", [&] { create_shell(other, a, b, 0, true, 3); }},
        {"ammunition type", [&] { create_shell(rifle, a, b, 1, true, 3); }},
        {"firer", [&] { create_shell(rifle, a, b, 0, true, 4); }},
        {"aimed", [&] { create_shell(rifle, a, b, 0, false, 3); }},
        {"count", [&] { create_shell(rifle, a, b, 0, true, 3), create_shell(rifle, a, b, 0, true, 3); }},
    };
    for (const auto& v : variants) EXPECT_NE(hash_of(v.make), base) << v.field;
}

TEST_F(SoldierCombat, GrenadeOfNoFirerFliesTheThrowTime)
{
    const world_point a{0.0f, 0.0f, 0.0f}, b{20.0f, 0.0f, 0.0f};
    const int ms = create_shell(1, a, b, 1, false, -1);
    EXPECT_EQ(ms, static_cast<int>(grenade_flight_seconds(a, b) * 1000.0f));
    // Thrown from 1.5 above the start over an arc of 8: v = sqrt(2 x 9.8 x 8), T = 2v / 9.8.
    EXPECT_EQ(ms, 2555);
}

TEST_F(SoldierCombat, FullPenetrationKillsTheWholeCrewAndDestroys)
{
    std::vector<soldier*> crew;
    vehicle& v = NewCrewedVehicle(3, 2, crew);
    soldier& tank = *v.unit;
    soldier& shooter = NewMan(1);
    const int kills = shooter.facts.word[soldier_facts::kFirstKills];
    v.apply_damage(0, 0, 4, 0, &shooter);
    for (const soldier* c : crew) EXPECT_EQ(c->condition, 4);
    EXPECT_EQ(v.living_crew, 0);
    EXPECT_TRUE(v.destroyed());
    EXPECT_EQ(tank.condition, 4);
    EXPECT_EQ(shooter.facts.word[soldier_facts::kFirstKills], kills + 3);
    EXPECT_TRUE(shells_in_flight().empty());
}

TEST_F(SoldierCombat, OfficersKillsCoverAndRepeatedWounds)
{
    // Rank 5 and above counts as an officer, below as a man.
    for (const int rank : {4, 5})
    {
        soldier& victim = NewMan(1);
        soldier& shooter = NewMan(0);
        victim.facts.word[soldier_facts::kRank] = rank;
        const int men = shooter.facts.word[soldier_facts::kFirstKills];
        const int officers = shooter.facts.word[soldier_facts::kFirstKills + 1];
        victim.take_hit(3, 3, &shooter);
        EXPECT_EQ(shooter.facts.word[soldier_facts::kFirstKills], men + (rank < 5 ? 1 : 0)) << rank;
        EXPECT_EQ(shooter.facts.word[soldier_facts::kFirstKills + 1], officers + (rank >= 5 ? 1 : 0)) << rank;
    }
    // A wound worsens morale by two levels.
    soldier& man = NewMan();
    man.set_morale(2);
    man.take_hit(3, 1, nullptr);
    EXPECT_EQ(man.morale_level, 4);
    // Cover alone can stop a hit; with neither armour nor cover nothing stops it and nothing is drawn.
    for (std::int32_t& a : man.armour) a = 0;
    HB_Util::srand(8);
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(man.armour_stops(3, 0, 100));
    const std::uint32_t before = HB_Util::GetRandState();
    EXPECT_FALSE(man.armour_stops(3, 1000, 0));
    EXPECT_EQ(HB_Util::GetRandState(), before);
}

TEST_F(SoldierCombat, ASatchelCarrierWoundedMayBlowHisChargeOnce)
{
    soldier& probe = NewMan();
    ASSERT_GE(probe.weapon_row(0), 0);
    std::int32_t& key = Weapon_data_base->at(probe.weapon_row(0))->word[::weapon_row::kKey];
    const std::int32_t previousKey = key;
    hbtest::OnExit keyBack{[&] { key = previousKey; }};
    for (const int k : {1021, 12034, 12036, 1002})
    {
        key = k;
        free_shells();
        HB_Util::srand(21);
        int blown = 0;
        for (int i = 0; i < 30; ++i)
        {
            soldier& man = NewMan(0, {50.0f + i, 0.0f, 60.0f});
            const std::size_t before = shells_in_flight().size();
            man.take_hit(3, 1, nullptr);
            if (shells_in_flight().size() == before) continue;
            ++blown;
            const shell_in_flight& s = shells_in_flight().back();
            EXPECT_EQ(s.ammo, 4);
            EXPECT_EQ(s.impact.x, man.position.x);
            EXPECT_EQ(s.start.x, s.impact.x);
            // Marked: a second wound never blows it again.
            const std::size_t after = shells_in_flight().size();
            man.take_hit(3, 1, nullptr);
            EXPECT_EQ(shells_in_flight().size(), after);
        }
        if (k == 1002)
        {
            EXPECT_EQ(blown, 0);
        }
        else
        {
            EXPECT_GT(blown, 5) << k;
            EXPECT_LT(blown, 25) << k;
        }
    }
}

TEST_F(SoldierCombat, VehiclePartArmourAndHitWeightsByFacing)
{
    const int vslot = current_scenario->new_vehicle();
    vehicle& v = *vehicle_slots[static_cast<std::size_t>(vslot)];
    for (int w = 100; w < 140; ++w) v.row.word[w] = w;
    for (int f = 0; f < 4; ++f)
    {
        EXPECT_EQ(v.part_armour(0, f), 104 + f);
        EXPECT_EQ(v.part_armour(1, f), 108);
        EXPECT_EQ(v.part_armour(2, f), 109 + f);
        EXPECT_EQ(v.part_armour(3, f), 113 + f);
        EXPECT_EQ(v.part_armour(4, f), 118);
        EXPECT_EQ(v.part_armour(5, f), 119);
    }
    // Front and rear share one set, the side has its own, the top weighs parts 0, 3 and 2.
    EXPECT_EQ(v.part_weights(0), (std::array<int, 5>{120, 121, 122, 123, 124}));
    EXPECT_EQ(v.part_weights(1), (std::array<int, 5>{125, 126, 127, 128, 129}));
    EXPECT_EQ(v.part_weights(2), (std::array<int, 5>{120, 121, 122, 123, 124}));
    EXPECT_EQ(v.part_weights(3), (std::array<int, 5>{131, 0, 133, 132, 0}));
    EXPECT_EQ(v.rest_weight(), 130);
}

TEST_F(SoldierCombat, CrewLossesAndOutcomesByDamageLevel)
{
    const struct
    {
        const char* what;
        int crew, armourClass, level, effect, dead;
        bool destroyed, abandoned;
        std::size_t shells;
    } rows[] = {
        {"a level equal to the crew kills them all; no explosion", 2, 2, 2, 0, 2, true, false, 0},
        {"level 4 kills them all", 3, 3, 4, 0, 3, true, false, 0},
        {"one of three lost: class 2 is abandoned", 3, 2, 1, 0, 1, false, true, 0},
        {"one of three lost: class 3 fights on", 3, 3, 1, 0, 1, false, false, 0},
        {"destroyed outright: the wreck explodes", 3, 3, 0, 10, 0, true, false, 1},
        {"a level above 4 kills nobody", 2, 2, 5, 0, 0, false, false, 0},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        free_shells();
        std::vector<soldier*> crew;
        vehicle& v = NewCrewedVehicle(r.crew, r.armourClass, crew);
        HB_Util::srand(17);
        v.apply_damage(0, 0, r.level, r.effect, nullptr);
        int dead = 0;
        for (const soldier* c : crew) dead += c->condition == 4 ? 1 : 0;
        EXPECT_EQ(dead, r.dead);
        EXPECT_EQ(v.living_crew, r.crew - r.dead);
        EXPECT_EQ(v.destroyed(), r.destroyed);
        EXPECT_EQ(v.abandoned(), r.abandoned);
        ASSERT_EQ(shells_in_flight().size(), r.shells);
        if (r.shells == 1)
        {
            // The burning wreck: weapon row 4, ammunition type 1, at the vehicle.
            EXPECT_EQ(shells_in_flight()[0].weapon_row, 4);
            EXPECT_EQ(shells_in_flight()[0].ammo, 1);
        }
    }
}

TEST_F(SoldierCombat, StoppedHitsOnAVehicle)
{
    std::vector<soldier*> crew;
    vehicle& v = NewCrewedVehicle(2, 2, crew);
    for (int w = 104; w <= 119; ++w) v.row.word[w] = 10;
    HB_Util::srand(4);
    // Type 2 against part 4 is always stopped, without a draw; elsewhere the armour decides.
    const std::uint32_t before = HB_Util::GetRandState();
    EXPECT_TRUE(v.armour_stops(4, 0, 2, 10000, 0));
    EXPECT_EQ(HB_Util::GetRandState(), before);
    EXPECT_FALSE(v.armour_stops(3, 0, 2, 10000, 0));
    EXPECT_FALSE(v.armour_stops(4, 0, 1, 10000, 0));
    // The part's no-effect chance p per cent, else one level for each of three rolls below 30.
    for (const int p : {0, 50, 100})
        for (const int armourClass : {1, 2})
        {
            v.row.word[134 + 2] = p;
            v.armour_class = armourClass;
            for (int i = 0; i < 300; ++i)
            {
                const std::uint32_t s = HB_Util::GetRandState();
                int roll[4];
                for (int& x : roll) x = HB_Util::rand() % 100;
                HB_Util::SetRandState(s);
                int level = 0;
                if (roll[0] >= p)
                    for (int k = 1; k < 4; ++k) level += roll[k] < 30 ? 1 : 0;
                if (armourClass == 1) level = level <= 1 ? 0 : 4;
                ASSERT_EQ(v.stopped_damage(2), level) << p << " " << armourClass << " " << i;
            }
        }
}

TEST_F(SoldierCombat, ASupportRoundBecomesAShellOnlyWithAShellRadius)
{
    const int rifle = find_weapon_row(1002);
    ASSERT_GE(rifle, 0);
    std::int32_t& radius = Weapon_data_base->at(rifle)->word[::weapon_row::kFirstShellRadius + 1];
    const std::int32_t previous = radius;
    hbtest::OnExit radiusBack{[&] { radius = previous; }};
    const world_point p{40.0f, 2.0f, 40.0f};
    for (const int r : {0, 1, 2})
    {
        free_shells();
        radius = r;
        EXPECT_EQ(support_fire_impact({rifle, 1, p, nullptr}), r >= 1) << r;
        ASSERT_EQ(shells_in_flight().size(), r >= 1 ? 1u : 0u) << r;
        if (r >= 1)
        {
            // From one unit above the point, with no firer.
            EXPECT_EQ(shells_in_flight()[0].start.y, 3.0f);
            EXPECT_EQ(shells_in_flight()[0].impact.y, 2.0f);
            EXPECT_EQ(shells_in_flight()[0].firer, -1);
        }
    }
}

TEST_F(SoldierCombat, AShellReachesOnlyUnitsCloserThanItsRadius)
{
    const int rifle = find_weapon_row(1002);
    ASSERT_GE(rifle, 0);
    std::int32_t& radius = Weapon_data_base->at(rifle)->word[::weapon_row::kFirstShellRadius];
    const std::int32_t previous = radius;
    hbtest::OnExit radiusBack{[&] { radius = previous; }};
    radius = 9;
    soldier& man = NewMan();
    const world_point p{300.0f, 0.0f, 300.0f};
    // A unit the blast reaches draws its hit location; one it misses draws nothing.
    auto state_after = [&](float dx)
    {
        man.position = {p.x + dx, 0.0f, p.z};
        HB_Util::srand(3);
        shell_explosion(p, -1, rifle, 0);
        return HB_Util::GetRandState();
    };
    const std::uint32_t untouched = state_after(100.0f);
    EXPECT_EQ(state_after(9.0f), untouched) << "distance equal to the radius";
    EXPECT_EQ(state_after(9.9f), untouched) << "truncated to 9";
    man.crew_role = 1;
    EXPECT_EQ(state_after(8.9f), untouched) << "a crew member is hit through his vehicle";
    man.crew_role = 0;
    EXPECT_NE(state_after(8.9f), untouched) << "distance 8";
}

TEST_F(SoldierCombat, AFireStartsWhenAThirdOfItsSquareCatches)
{
    UseOnePatchOf72Cells();
    test_world world(72, 72);
    for (int x = 0; x < 72; ++x)
        for (int z = 0; z < 72; ++z) world.set(x, z, 4);  // flammable brush
    const element_table elements = make_elements();
    auto grid = std::make_unique<terrain_grid>(make_grid(world, elements));
    std::unique_ptr<terrain_grid> previous = exchange_battle_terrain_grid(std::move(grid));
    hbtest::OnExit restore{[&] { exchange_battle_terrain_grid(std::move(previous)); }};
    const int rifle = find_weapon_row(1002);
    ASSERT_GE(rifle, 0);
    ::weapon_row& row = *Weapon_data_base->at(rifle);
    const ::weapon_row saved = row;
    hbtest::OnExit rowBack{[&] { row = saved; }};
    row.word[::weapon_row::kKey] = 3001;            // an ordinary shell: 200 per mille a cell
    row.word[::weapon_row::kFirstShellRadius] = 9;  // (9 / 3) * 10 / 25 = 1 cell: a 3 x 3 square
    const world_point p{30 * 2.5f + 1.25f, 0.0f, 30 * 2.5f + 1.25f};
    int fires = 0;
    for (std::uint32_t seed = 1; seed <= 300; ++seed)
    {
        HB_Util::srand(seed);
        int caught = 0;
        for (int i = 0; i < 9; ++i) caught += HB_Util::rand() % 1000 < 200 ? 1 : 0;
        const std::uint32_t after = HB_Util::GetRandState();
        HB_Util::srand(seed);
        const bool fire = start_fire_at_impact(p, rifle, 0);
        EXPECT_EQ(HB_Util::GetRandState(), after) << "one roll for each cell of the square";
        ASSERT_EQ(fire, caught * 3 >= 9) << seed << " " << caught;
        fires += fire ? 1 : 0;
    }
    EXPECT_GT(fires, 0);
    EXPECT_LT(fires, 300);
}

TEST_F(SoldierCombat, VehicleStocksInstancesCrewArcsAndCredit)
{
    // A base stock of 1 at the lowest supply still gives one round, never 0.
    vehicle_row& base = *Vehicle_data_base->at(find_vehicle_row(1100));
    const vehicle_row savedBase = base;
    hbtest::OnExit baseBack{[&] { base = savedBase; }};
    base.word[vehicle_row::kFirstStocks + 2] = 1;
    for (std::uint32_t seed = 1; seed <= 20; ++seed)
    {
        HB_Util::srand(seed);
        team t;
        vehicle lone;
        lone.reset(0);
        ASSERT_TRUE(lone.setup(t, find_vehicle_row(1100), 600));
        EXPECT_EQ(lone.stock(0, 0, 2), 1) << seed;
    }
    // Instances are made mount by mount, the secondary weapon before the primary one.
    std::vector<soldier*> crew;
    vehicle& v = NewCrewedVehicle(2, 2, crew);
    ASSERT_TRUE(v.create_weapon_instances());
    const int s0 = v.weapon_at(1, 0), p0 = v.weapon_at(0, 0), s1 = v.weapon_at(1, 1);
    ASSERT_GE(s0, 0);
    EXPECT_LT(s0, p0);
    EXPECT_LT(p0, s1);
    // An incapacitated crewman mans nothing; the fit one takes the first mount.
    crew[0]->condition = 3;
    v.assign_crew_to_weapons();
    int manned = 0;
    for (const std::int32_t c : v.mount_crew)
    {
        EXPECT_NE(c, crew[0]->slot);
        manned += c == crew[1]->slot ? 1 : 0;
    }
    EXPECT_EQ(manned, 1);
    // A mount bears up to its traverse exactly.
    const int rifle = find_weapon_row(1002);
    std::int32_t& traverse = Weapon_data_base->at(rifle)->word[::weapon_row::kTraverse];
    const std::int32_t previousTraverse = traverse;
    hbtest::OnExit traverseBack{[&] { traverse = previousTraverse; }};
    traverse = 30;
    weapon_instance w;
    w.weapon_row = rifle;
    w.mount_kind = 0;
    w.mount_index = 1;
    v.unit->heading = 0.0f;
    const float a = 30.0f * 0.017453292f;
    EXPECT_TRUE(v.mount_can_bear(a, &w));
    EXPECT_TRUE(v.mount_can_bear(6.2831855f - a, &w));
    EXPECT_FALSE(v.mount_can_bear(a + 0.01f, &w));
    // The disabled pose is shown the first time only.
    v.unit->action = 1;
    v.unit->clear_actions();
    EXPECT_TRUE(v.immobilise());
    EXPECT_GE(v.unit->find_action(24), 0);
    v.unit->action = 1;
    v.unit->clear_actions();
    EXPECT_TRUE(v.immobilise());
    EXPECT_LT(v.unit->find_action(24), 0);
    // Destroyed by its own side: nobody is credited, and that is no failure.
    soldier& ally = NewMan(0);
    EXPECT_TRUE(v.destroy(&ally, false));
    EXPECT_TRUE(v.destroyed());
}

TEST_F(SoldierCombat, ABlastOnAVehicleMeetsTheCoverColumnOfItsGround)
{
    UseOnePatchOf72Cells();
    test_world world(72, 72);
    for (int x = 0; x < 72; ++x)
        for (int z = 0; z < 72; ++z) world.set(x, z, 9);
    auto grid = std::make_unique<terrain_grid>(make_grid(world, make_elements()));
    std::unique_ptr<terrain_grid> previous = exchange_battle_terrain_grid(std::move(grid));
    hbtest::OnExit restore{[&] { exchange_battle_terrain_grid(std::move(previous)); }};
    ASSERT_TRUE(elements_data_base && elements_data_base->at(9));
    element_row& ground = elements_data_base->rows[9];
    const element_row savedGround = ground;
    hbtest::OnExit groundBack{[&] { ground = savedGround; }};
    const int rifle = find_weapon_row(1002);
    ASSERT_GE(rifle, 0);
    std::int32_t& radius = Weapon_data_base->at(rifle)->word[::weapon_row::kFirstShellRadius];
    const std::int32_t previousRadius = radius;
    hbtest::OnExit radiusBack{[&] { radius = previousRadius; }};
    radius = 9;
    // Vehicle-screen column 23 set: cover from column 13, else from column 15. Cover 1000
    // stops the blast (nothing happens); none lets it through to part 5, which destroys.
    const struct
    {
        int screen, column13, column15;
        bool destroyed;
    } rows[] = {{1, 1000, 0, false}, {0, 1000, 0, true}, {0, 0, 1000, false}, {1, 0, 1000, true}};
    for (const auto& r : rows)
    {
        ground.word[23] = r.screen;
        ground.word[13] = r.column13;
        ground.word[15] = r.column15;
        std::vector<soldier*> crew;
        vehicle& v = NewCrewedVehicle(1, 2, crew);
        for (int w = 104; w <= 139; ++w) v.row.word[w] = 0;  // no armour, every hit on part 5
        v.row.word[139] = 100;                               // a stopped hit on part 5 does nothing
        v.unit->position = {50.0f, 0.0f, 50.0f};
        HB_Util::srand(5);
        shell_explosion({52.0f, 0.0f, 50.0f}, -1, rifle, 0);
        EXPECT_EQ(v.destroyed(), r.destroyed) << r.screen << " " << r.column13 << " " << r.column15;
    }
}

TEST_F(SoldierCombat, AFireBurnsGunsFartherOutThanVehicles)
{
    // Radius 2: men and vehicles burn below trunc(2.5) = 2, guns below trunc(5) = 5.
    const struct
    {
        int kind;
        float distance;
        bool destroyed;
    } rows[] = {{SOLDIER_VEHICLE, 1.0f, true},
                {SOLDIER_VEHICLE, 2.0f, false},
                {SOLDIER_GUN, 4.0f, true},
                {SOLDIER_GUN, 5.0f, false}};
    for (const auto& r : rows)
    {
        std::vector<soldier*> crew;
        vehicle& v = NewCrewedVehicle(1, 2, crew);
        v.unit->kind = r.kind;
        v.unit->condition = 1;
        v.unit->position = {200.0f + r.distance, 0.0f, 200.0f};
        burn_units_in_radius({200.0f, 0.0f, 200.0f}, 2.0f);
        EXPECT_EQ(v.destroyed(), r.destroyed) << r.kind << " " << r.distance;
    }
}

TEST_F(SoldierCombat, SupportFireFromAboveIsATopHit)
{
    const int vslot = current_scenario->new_vehicle();
    vehicle& v = *vehicle_slots[static_cast<std::size_t>(vslot)];
    v.row = *Vehicle_data_base->at(find_vehicle_row(1100));
    v.row.word[131] = 0;  // no weight on the top set: every top hit goes to part 5
    v.row.word[132] = v.row.word[133] = v.row.word[130] = 0;
    for (std::uint32_t seed = 1; seed <= 50; ++seed)
    {
        HB_Util::srand(seed);
        int part = -1, facing = -1;
        v.roll_hit({0.0f, -50.0f, 0.0f}, 0.0f, part, facing);
        EXPECT_EQ(facing, 3);
        EXPECT_EQ(part, 5);
    }
}

// A man without a weapon in slots 0-2 takes the bare-handed animation set of his side.
TEST_F(SoldierCombat, UnarmedMenTakeTheirSidesBareHandedAnimations)
{
    for (int side : {0, 1})
    {
        soldier& man = NewMan(side);
        for (int i = 0; i < 3; ++i) man.carried_weapons[i] = -1;
        man.anim_weapon_class = 7;
        man.anim_weapon_id = 5;
        man.choose_weapon_animation();
        EXPECT_EQ(man.anim_weapon_class, 0) << side;
        EXPECT_EQ(man.anim_weapon_id, side == 0 ? 1001 : 12001) << side;
    }
}

// A wall hides a point from a man unless it lies within 5 units of him, and a
// weapon that needs sight fires at a hidden point only that close.
TEST_F(SoldierCombat, AWallHidesAPointBeyondFiveUnits)
{
    UseOnePatchOf72Cells();
    test_world world(72, 72);
    for (int z = 0; z < 72; ++z) world.set(5, z, 1);  // a sight-blocking wall across x 12.5-15
    const element_table elements = make_elements();
    struct Row
    {
        const char* what;
        bool wall;
        float distance;
        bool seen;
    };
    const Row rows[] = {
        {"behind the wall, 4 units", true, 4.0f, true},
        {"behind the wall, 6 units", true, 6.0f, false},
        {"open ground, 6 units", false, 6.0f, true},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        test_world open(72, 72);
        auto grid = std::make_unique<terrain_grid>(make_grid(r.wall ? world : open, elements));
        std::unique_ptr<terrain_grid> previous = exchange_battle_terrain_grid(std::move(grid));
        hbtest::OnExit restore{[&] { exchange_battle_terrain_grid(std::move(previous)); }};
        soldier& man = NewMan(0, {11.0f, 0.0f, 15.0f});
        man.fire_delay = -1;
        man.carried_weapons[1] = man.carried_weapons[2] = -1;  // the rifle alone, a weapon that needs sight
        ASSERT_GE(man.weapon_row(0), 0);
        std::int32_t& mode = Weapon_data_base->at(man.weapon_row(0))->word[::weapon_row::kFireMode];
        const std::int32_t previousMode = mode;
        hbtest::OnExit modeBack{[&] { mode = previousMode; }};
        mode = 2;
        const world_point point{11.0f + r.distance, 0.0f, 15.0f};
        EXPECT_EQ(man.can_see_point(point), r.seen);
        man.clear_actions();
        EXPECT_EQ(man.fire_at_location(point, false, false), r.seen);
    }
}

TEST_F(SoldierCombat, FireAtUnitChecksTheWeaponsRange)
{
    soldier& shooter = NewMan(0);
    ASSERT_GE(shooter.weapon_row(0), 0);
    const ::weapon_row& rifle = *Weapon_data_base->at(shooter.weapon_row(0));
    const int type = shooter.fire.chosen_type >= 0 ? shooter.fire.chosen_type : 0;
    const int maxRange = rifle.word[::weapon_row::kFirstMaxRange + type];
    ASSERT_GT(maxRange, 20);
    const struct
    {
        int offset;
        bool accepted;
    } rows[] = {{0, true}, {1, false}};
    for (const auto& r : rows)
    {
        soldier& target = NewMan(1, {100.0f + static_cast<float>(maxRange + r.offset), 0.0f, 100.0f});
        target.spotted = true;
        shooter.clear_actions();
        shooter.fire_delay = -1;
        EXPECT_EQ(shooter.fire_at_unit(target.slot, false, false), r.accepted) << r.offset;
        EXPECT_EQ(shooter.fire.engaged, r.accepted);
        EXPECT_EQ(shooter.find_action(13) >= 0, r.accepted);
        if (r.accepted)
        {
            EXPECT_EQ(shooter.fire.target_slot, target.slot);
            EXPECT_EQ(target.fired_on_count, 1);
            EXPECT_GE(shooter.fire.burst, 1);
            EXPECT_LE(shooter.fire.burst, 7);
        }
        else
            EXPECT_EQ(shooter.fire.target_slot, -1);
    }
    // No second order while a fire action waits.
    soldier& near = NewMan(1, {150.0f, 0.0f, 100.0f});
    near.spotted = true;
    shooter.fire_delay = -1;
    EXPECT_TRUE(shooter.fire_at_unit(near.slot, false, false));
    shooter.fire_delay = -1;
    EXPECT_FALSE(shooter.fire_at_unit(near.slot, false, false));
}

TEST_F(SoldierCombat, CloseCombatByDistance)
{
    const struct
    {
        float distance;
        bool forced;
        bool result;
        int queued;  // action expected in the queue, 0 none
    } rows[] = {
        {7.0f, false, true, 21}, {4.0f, false, true, 23}, {12.0f, false, false, 0}, {12.0f, true, true, 21}};
    for (const auto& r : rows)
    {
        soldier& a = NewMan(0);
        soldier& b = NewMan(1, {100.0f + r.distance, 0.0f, 100.0f});
        a.spotted = b.spotted = true;
        a.fire.target_slot = b.slot;
        a.clear_actions();
        EXPECT_EQ(a.close_to_melee(r.forced), r.result) << r.distance;
        if (r.queued)
        {
            EXPECT_GE(a.find_action(r.queued), 0) << r.distance;
        }
        if (r.queued == 23)
        {
            EXPECT_FALSE(a.close_assault[0]);
            EXPECT_EQ(b.fire.target_slot, a.slot);  // the target fights back
        }
        if (r.queued == 21)
        {
            EXPECT_TRUE(a.close_assault[0]);
            EXPECT_NEAR(a.destination.x, 100.0f + r.distance / 2.0f, 0.01f);
        }
    }
}

TEST_F(SoldierCombat, ABurstOfNShotsSpendsNShotsOfRoundsAndCountsN)
{
    // Headless: no model is ever posed, so every shot is spent by the fire animation's end, once
    // its fire action has taken effect: an end while that action still waits fires nothing.
    soldier& shooter = NewMan(0);
    shooter.clear_actions();
    shooter.fire_delay = -1;
    ASSERT_TRUE(shooter.fire_at_location({140.0f, 0.0f, 100.0f}, false, false));
    const int slot = shooter.fire.weapon_slot, type = shooter.fire.ammunition_type;
    ASSERT_GE(slot, 0);
    ASSERT_LE(slot, 2);
    const ::weapon_row& row = *Weapon_data_base->at(shooter.weapon_row(slot));
    const int perShot = row.word[::weapon_row::kRoundsPerShot];
    ASSERT_GE(perShot, 1);
    const int before = shooter.rounds_available(slot, type);
    constexpr int kBurst = 4;
    ASSERT_GE(before, kBurst * perShot);
    shooter.fire.burst = kBurst;
    const int code = fire_code_for_stance(shooter.stance);
    for (int shot = 1; shot <= kBurst; ++shot)
    {
        SCOPED_TRACE(shot);
        ASSERT_TRUE(shooter.fire.engaged);
        ASSERT_GE(shooter.find_action(13), 0);
        shooter.continue_fire_sequence(code);
        EXPECT_EQ(shooter.rounds_available(slot, type), before - (shot - 1) * perShot);
        shooter.clear_actions();  // the fire action takes effect
        shooter.continue_fire_sequence(code);
        EXPECT_EQ(shooter.rounds_available(slot, type), before - shot * perShot);
        EXPECT_EQ(shooter.fire.shots_fired, shot < kBurst ? shot : 0);
    }
    EXPECT_FALSE(shooter.fire.engaged);  // the burst ended on its last shot, not before or after
    shooter.continue_fire_sequence(code);
    EXPECT_EQ(shooter.rounds_available(slot, type), before - kBurst * perShot);
}

TEST_F(SoldierCombat, AreaFireSpreadsWiderOnAMiss)
{
    soldier& shooter = NewMan(0);
    shooter.clear_actions();
    shooter.fire_delay = -1;
    const world_point target{350.0f, 0.0f, 100.0f};
    ASSERT_TRUE(shooter.fire_at_location(target, false, false));
    const ::weapon_row& row = *Weapon_data_base->at(shooter.weapon_row(shooter.fire.weapon_slot));
    const float r = std::max(
        100.0f, static_cast<float>(row.word[::weapon_row::kFirstMaxRange + shooter.fire.ammunition_type]));
    shooter.fire.burst = 1000;  // no burst end in between
    int misses = 0, hits = 0;
    HB_Util::srand(77);
    for (int shot = 0; shot < 12; ++shot)
    {
        ASSERT_TRUE(shooter.fire.engaged) << shot;
        const float m = shooter.hit_multiplier();
        const float chance = hit_chance(shooter.fire.distance, 0, r, m);
        const std::uint32_t state = HB_Util::GetRandState();
        float u[5];  // the hit roll, then u0-u3
        for (float& x : u) x = static_cast<float>(HB_Util::rand() % 1000) * 0.001f;
        HB_Util::SetRandState(state);
        // A quarter of (1.5 - m) of the distance on a miss, a tenth on a hit.
        const float spread = shooter.fire.distance * (1.5f - m) * (u[0] > chance ? 0.25f : 0.1f);
        (u[0] > chance ? misses : hits) += 1;
        const world_point aim = shooter.fire.target_point;
        ASSERT_TRUE(shooter.fire_area_shot());
        EXPECT_FLOAT_EQ(shooter.fire.impact_point.x, aim.x + (u[2] - u[1]) * spread) << shot;
        EXPECT_FLOAT_EQ(shooter.fire.impact_point.z, aim.z + (u[4] - u[3]) * spread) << shot;
        shooter.fire.shots_fired = 0;
    }
    EXPECT_GT(misses, 0);
    EXPECT_GT(hits, 0);
}

// Under a defend order a man takes magazines from fallen men of his side close by,
// up to what his unit row gives him, and not more often than every two minutes.
TEST_F(SoldierCombat, AmmunitionIsTakenFromNearbyCasualtiesUpToTheUnitRow)
{
    const int gslot = current_scenario->new_group();
    ASSERT_GE(gslot, 0);
    full_group& g = *group_slots[static_cast<std::size_t>(gslot)];
    g.slot = gslot;
    ASSERT_EQ(g.current_order_kind(), ORDER_DEFEND);
    soldier& taker = NewMan(0, {100.0f, 0.0f, 100.0f});
    taker.group_slot = gslot;
    weapon_instance* mine = get_weapon_instance(taker.carried_weapons[0]);
    ASSERT_NE(mine, nullptr);
    constexpr int kAmmo = unit_row::kFirstAmmo;
    struct Row
    {
        const char* what;
        world_point at;
        int side, condition, crew;
        std::uint8_t flags;  // the taker's weapon flags
        bool moved;
    };
    const Row rows[] = {
        {"a fallen man 9 units off", {109.0f, 0.0f, 91.0f}, 0, 3, 0, 0, true},
        {"a dead man", {100.0f, 0.0f, 109.5f}, 0, 4, 0, 0, true},
        {"10 units off", {110.0f, 0.0f, 100.0f}, 0, 3, 0, 0, false},
        {"a wounded man still fights", {101.0f, 0.0f, 100.0f}, 0, 2, 0, 0, false},
        {"an enemy", {101.0f, 0.0f, 100.0f}, 1, 3, 0, 0, false},
        {"a crewman", {101.0f, 0.0f, 100.0f}, 0, 3, 1, 0, false},
        {"weapon flag 2", {101.0f, 0.0f, 100.0f}, 0, 3, 0, 2, false},
        {"a disabled weapon", {101.0f, 0.0f, 100.0f}, 0, 3, 0, weapon_instance::kFlagDisabled, false},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        soldier& donor = NewMan(r.side, r.at);
        donor.condition = r.condition;
        donor.crew_role = r.crew;
        get_weapon_instance(donor.carried_weapons[0])->weapon_row = mine->weapon_row;  // an enemy's too
        for (int s = 1; s < 3; ++s) taker.carried_weapons[s] = donor.carried_weapons[s] = -1;
        mine->flags = r.flags;
        for (int s = 0; s < 4; ++s)
            for (int t = 0; t < soldier::kAmmoTypes; ++t) taker.ammunition[s][t] = donor.ammunition[s][t] = 0;
        for (int t = 0; t < 20; ++t) taker.unit_row_copy.word[kAmmo + t] = 0;
        // Slot 0: type 0 short by 3 with 5 to give, type 1 short by 2 with 1 to give, type 2 full.
        taker.unit_row_copy.word[kAmmo + 0] = 6;
        taker.unit_row_copy.word[kAmmo + 1] = 4;
        taker.unit_row_copy.word[kAmmo + 2] = 1;
        taker.ammunition[0][0] = 3;
        taker.ammunition[0][1] = 2;
        taker.ammunition[0][2] = 1;
        donor.ammunition[0][0] = 5;
        donor.ammunition[0][1] = 1;
        donor.ammunition[0][2] = 4;
        // Slot 3 (grenades) needs no weapon: the cap is the row's fourth group.
        taker.unit_row_copy.word[kAmmo + 15 + 4] = 2;
        donor.ammunition[3][4] = 7;
        taker.share_timer.Restart(0);
        const bool moved = taker.share_ammunition();
        EXPECT_EQ(taker.share_timer.period, 120000u);
        const bool weaponsShared = r.moved;
        const bool grenadesShared = r.moved || r.flags != 0;
        EXPECT_EQ(moved, weaponsShared || grenadesShared);
        EXPECT_EQ(taker.ammunition[0][0], weaponsShared ? 6 : 3);
        EXPECT_EQ(donor.ammunition[0][0], weaponsShared ? 2 : 5);
        EXPECT_EQ(taker.ammunition[0][1], weaponsShared ? 3 : 2);
        EXPECT_EQ(donor.ammunition[0][1], weaponsShared ? 0 : 1);
        EXPECT_EQ(taker.ammunition[0][2], 1);
        EXPECT_EQ(donor.ammunition[0][2], 4);
        EXPECT_EQ(taker.ammunition[3][4], grenadesShared ? 2 : 0);
        EXPECT_EQ(donor.ammunition[3][4], grenadesShared ? 5 : 7);
        // The next pass waits for the timer.
        donor.ammunition[3][4] = 7;
        taker.ammunition[3][4] = 0;
        EXPECT_FALSE(taker.share_ammunition());
        donor.condition = 1;  // out of the next row's way
        donor.side = 1;
    }
    mine->flags = 0;
    // Nothing to take: a full pouch is not a transfer.
    soldier& fallen = NewMan(0, {101.0f, 0.0f, 100.0f});
    fallen.condition = 3;
    for (int s = 1; s < 5; ++s) fallen.carried_weapons[s] = -1;
    for (auto& slot : fallen.ammunition)
        for (std::int32_t& n : slot) n = 0;
    fallen.ammunition[0][2] = 4;
    taker.share_timer.Restart(0);
    EXPECT_FALSE(taker.share_ammunition());
    EXPECT_EQ(fallen.ammunition[0][2], 4);
    // Only a defend order shares.
    fallen.ammunition[0][0] = 4;
    ASSERT_TRUE(g.orders.immediate.set_move(ORDER_MARCH, 1, {150.0f, 0.0f, 150.0f}));
    ASSERT_NE(g.current_order_kind(), ORDER_DEFEND);
    taker.share_timer.Restart(0);
    EXPECT_FALSE(taker.share_ammunition());
    EXPECT_EQ(fallen.ammunition[0][0], 4);
}

// A target scores its own worth, closeness, the weapon's reach, whether it is
// already under fire and whom it fires at, plus a draw below 5.
TEST_F(SoldierCombat, TargetScoresByDistanceReachAndWhomTheTargetFiresAt)
{
    soldier& shooter = NewMan(0, {100.0f, 0.0f, 100.0f});
    soldier& buddy = NewMan(0, {90.0f, 0.0f, 100.0f});
    soldier& target = NewMan(1);
    shooter.group_slot = buddy.group_slot = 3;
    target.group_slot = -1;
    ASSERT_GE(shooter.weapon_row(0), 0);
    std::int32_t& reach = Weapon_data_base->at(shooter.weapon_row(0))->word[32];
    const std::int32_t previousReach = reach;
    hbtest::OnExit reachBack{[&] { reach = previousReach; }};
    struct Row
    {
        const char* what;
        float dx;
        int reach, firedOn;
        int aimsAt;  // 0 nobody, 1 the shooter, 2 his buddy
        int expected;
    };
    const Row rows[] = {
        {"3 units, reach 100", 3.0f, 100, 0, 0, 80 + 10},
        {"10 units", 10.0f, 100, 0, 0, 10 + 8},
        {"11 units", 11.0f, 100, 0, 0, 5 + 8},
        {"25 units", 25.0f, 100, 0, 0, 5 + 5},
        {"26 units", 26.0f, 100, 0, 0, 0 + 5},
        {"reach 40 at 30 units", 30.0f, 40, 0, 0, 10 - 15},
        {"reach 29 at 30 units", 30.0f, 29, 0, 0, -10},
        {"reach 30 at 30 units, a step of 1", 30.0f, 30, 0, 0, 10 - 30},
        {"reach 19 has no step", 3.0f, 19, 0, 0, 80 - 10},
        {"under fire already", 26.0f, 100, 2, 0, 5 - 5},
        {"firing at the shooter", 26.0f, 100, 0, 1, 5 + 15},
        {"firing at his group", 26.0f, 100, 0, 2, 5 + 5},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        target.position = {100.0f + r.dx, 0.0f, 100.0f};
        target.facts.word[16] = 40;
        target.fired_on_count = r.firedOn;
        target.fire.target_slot = r.aimsAt == 1 ? shooter.slot : (r.aimsAt == 2 ? buddy.slot : -1);
        reach = r.reach;
        for (std::uint32_t seed : {3u, 11u})
        {
            HB_Util::srand(seed);
            const int draw = HB_Util::rand() % 5;
            HB_Util::srand(seed);
            EXPECT_EQ(shooter.target_score(&target), 40 + r.expected + draw) << seed;
        }
    }
    // Nobody to score: gone, out of the fight or a crewman.
    EXPECT_EQ(shooter.target_score(nullptr), -1);
    target.condition = 4;
    EXPECT_EQ(shooter.target_score(&target), -1);
    target.condition = 1;
    target.crew_role = 1;
    EXPECT_EQ(shooter.target_score(&target), -1);
}

// A wound inserts the wound animation of the man's stance, not his rest.
TEST_F(SoldierCombat, AWoundPlaysAWoundAnimationOfHisStance)
{
    const struct
    {
        int stance;
        int low, high;  // relative indices of the stance's wounds
    } rows[] = {{0, 87, 96}, {1, 67, 74}, {2, 77, 86}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.stance);
        soldier& man = NewMan();
        man.stance = r.stance;
        man.action = 1;
        man.take_hit(3, 1, nullptr);
        ASSERT_EQ(man.condition, 2);
        EXPECT_GE(man.actions.find_value(INSERT_ACTION), 0);
        const int rel = man.anim.select(man, INSERT_ACTION) - man.animation_base();
        EXPECT_GE(rel, r.low);
        EXPECT_LE(rel, r.high);
    }
}

// When his death animation ends, the dead man's target and attacker are freed.
TEST_F(SoldierCombat, TheEndOfADeathAnimationReleasesHisFireLinks)
{
    soldier& dead = NewMan(0);
    soldier& hisTarget = NewMan(1, {120.0f, 0.0f, 100.0f});
    soldier& attacker = NewMan(1, {80.0f, 0.0f, 100.0f});
    // Each link as an aimed burst makes it: the target's count raised by its shooter.
    dead.fire.target_slot = hisTarget.slot;
    dead.mark_fired_on(hisTarget);
    dead.last_attacker = &attacker;
    dead.close_assault[0] = dead.close_assault[2] = true;
    attacker.fire.engaged = true;
    attacker.fire.target_slot = dead.slot;
    attacker.mark_fired_on(dead);
    attacker.fire_delay = -1;
    attacker.clear_actions();
    ASSERT_EQ(hisTarget.fired_on_count, 1);
    ASSERT_EQ(dead.fired_on_count, 1);

    dead.action = 25;  // not yet his death action: nothing is released
    dead.anim.current_animation = dead.animation_base() + 35;
    dead.animation_ended();
    EXPECT_EQ(dead.fire.target_slot, hisTarget.slot);
    EXPECT_TRUE(attacker.fire.engaged);

    dead.action = 26;
    dead.anim.current_animation = dead.animation_base() + 35;
    dead.animation_ended();
    EXPECT_EQ(dead.fire.target_slot, -1);
    EXPECT_EQ(hisTarget.fired_on_count, 0);
    EXPECT_EQ(dead.last_attacker, nullptr);
    EXPECT_FALSE(dead.close_assault[0]);
    EXPECT_FALSE(dead.close_assault[2]);
    EXPECT_FALSE(attacker.fire.engaged);  // his burst at the dead man is over
    EXPECT_EQ(attacker.fire_delay, 3000);
    EXPECT_EQ(dead.fired_on_count, 0);
    EXPECT_EQ(dead.anim.animation_speed, 0.0f);
}

// An aimed burst raises its target's fired_on_count once; whichever way the fire ends,
// the count comes down by exactly that one, and never twice.
TEST_F(SoldierCombat, EachAimedBurstHoldsOneCountOnItsTarget)
{
    struct Case
    {
        const char* what;
        std::function<void(soldier& shooter, soldier& target, soldier& other)> end;
        int count;  // the target's count after it; his second shooter holds one throughout
    };
    const Case cases[] = {
        {"aimed at him again after a halt emptied the queue",
         [](soldier& s, soldier& t, soldier&)
         {
             s.halt();
             s.fire_delay = -1;
             ASSERT_TRUE(s.fire_at_unit(t.slot, false, false));
         },
         2},
        {"aimed at another man",
         [](soldier& s, soldier&, soldier& o)
         {
             s.clear_actions();
             s.fire_delay = -1;
             ASSERT_TRUE(s.fire_at_unit(o.slot, false, false));
         },
         1},
        {"close combat refused at a dead man",
         [](soldier& s, soldier&, soldier& o)
         {
             // Within reach the weapon choice takes close combat, which a dead man refuses
             // only after his count was raised.
             o.position = {s.position.x + 4.0f, 0.0f, s.position.z};
             o.condition = 4;
             s.clear_actions();
             s.fire_delay = -1;
             ASSERT_FALSE(s.fire_at_unit(o.slot, false, false));
             EXPECT_EQ(o.fired_on_count, 0);
         },
         1},
        {"fire at a point",
         [](soldier& s, soldier&, soldier&)
         {
             s.clear_actions();
             s.fire_delay = -1;
             s.fire_at_location({130.0f, 0.0f, 110.0f}, false, false);
         },
         1},
        {"the burst's end", [](soldier& s, soldier&, soldier&) { s.end_burst(); }, 1},
        {"the next shot at him incapacitated",
         [](soldier& s, soldier& t, soldier&)
         {
             t.condition = 3;
             EXPECT_FALSE(s.fire_shot());
         },
         1},
        {"the shooter falls", [](soldier& s, soldier&, soldier&) { s.take_hit(3, 3, nullptr); }, 1},
        {"the shooter moves to cover",
         [](soldier& s, soldier&, soldier&) {
             s.move_to_cover({90.0f, 0.0f, 100.0f}, 1, 0, 0);
         },
         1},
        {"the think step after a halt",
         [](soldier& s, soldier&, soldier&)
         {
             s.halt();
             s.fire_delay = -1;
             s.execute_order();
             EXPECT_FALSE(s.fire.engaged);
         },
         1},
        {"the target is killed",
         [](soldier& s, soldier& t, soldier&)
         {
             t.condition = 4;
             s.drop_dead_target();
         },
         1},
        {"the end of the shooter's death", [](soldier& s, soldier&, soldier&) { s.release_fire_links(); }, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        soldier& shooter = NewMan(0);
        soldier& second = NewMan(0, {100.0f, 0.0f, 104.0f});
        soldier& target = NewMan(1, {140.0f, 0.0f, 100.0f});
        soldier& other = NewMan(1, {140.0f, 0.0f, 108.0f});
        target.spotted = other.spotted = true;
        for (soldier* s : {&shooter, &second})
        {
            s->clear_actions();
            s->fire_delay = -1;
            ASSERT_TRUE(s->fire_at_unit(target.slot, false, false));
        }
        ASSERT_EQ(target.fired_on_count, 2);
        c.end(shooter, target, other);
        EXPECT_EQ(target.fired_on_count, c.count);
        // Whatever else ends his fire later takes nothing more off the target.
        if (c.count == 1)
        {
            shooter.end_burst();
            shooter.release_fire_links();
            shooter.drop_dead_target();
            EXPECT_EQ(target.fired_on_count, 1);
        }
    }
}

// His attacker's burst ends with his death only while it is still aimed at him.
TEST_F(SoldierCombat, TheEndOfADeathLeavesHisAttackersFireAtAnotherMan)
{
    soldier& dead = NewMan(0);
    soldier& other = NewMan(0, {100.0f, 0.0f, 108.0f});
    soldier& attacker = NewMan(1, {140.0f, 0.0f, 100.0f});
    other.spotted = true;
    dead.last_attacker = &attacker;
    attacker.clear_actions();
    attacker.fire_delay = -1;
    ASSERT_TRUE(attacker.fire_at_unit(other.slot, false, false));
    dead.release_fire_links();
    EXPECT_EQ(dead.last_attacker, nullptr);
    EXPECT_TRUE(attacker.fire.engaged);
    EXPECT_EQ(attacker.fire.target_slot, other.slot);
    EXPECT_EQ(other.fired_on_count, 1);
}

// A man standing on a building's floor is fired at where he stands, as area fire.
TEST_F(SoldierCombat, AManOnABuildingFloorIsFiredAtWhereHeStands)
{
    UseOnePatchOf72Cells();
    const element_table elements = make_elements();
    const struct
    {
        const char* what;
        bool floor;
        int building;
        bool aimed;
    } rows[] = {
        {"on a floor of a building", true, 0, false},
        {"on a floor with no building found", true, -1, true},
        {"in the open", false, 0, true},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        test_world world(72, 72);
        if (r.floor)
            for (int x = 10; x <= 14; ++x)
                for (int z = 4; z <= 8; ++z) world.set(x, z, 3);
        auto grid = std::make_unique<terrain_grid>(make_grid(world, elements));
        std::unique_ptr<terrain_grid> previous = exchange_battle_terrain_grid(std::move(grid));
        hbtest::OnExit restore{[&] { exchange_battle_terrain_grid(std::move(previous)); }};
        soldier& shooter = NewMan(0, {11.0f, 0.0f, 15.0f});
        soldier& target = NewMan(1, {31.0f, 0.0f, 15.0f});
        target.spotted = true;
        target.building_index = r.building;
        shooter.clear_actions();
        shooter.fire_delay = -1;
        ASSERT_TRUE(shooter.fire_at_unit(target.slot, false, false));
        EXPECT_TRUE(shooter.fire.engaged);
        EXPECT_EQ(shooter.fire.target_slot, r.aimed ? target.slot : -1);
        EXPECT_EQ(target.fired_on_count, r.aimed ? 1 : 0);
        EXPECT_FLOAT_EQ(shooter.fire.target_point.x, 31.0f);
    }
}

// Area fire rates the weapons as area fire: a hard-hitting weapon that is not rated
// against men is chosen for a point, the weapon rated against men for a man.
TEST_F(SoldierCombat, AreaFireChoosesByTheAreaRating)
{
    soldier& shooter = NewMan(0);
    const int rifleRow = shooter.weapon_row(0);
    const int smgRow = find_weapon_row(1003);
    ASSERT_GE(rifleRow, 0);
    ASSERT_GE(smgRow, 0);
    ASSERT_NE(rifleRow, smgRow);
    ::weapon_row& rifle = *Weapon_data_base->at(rifleRow);
    ::weapon_row& smg = *Weapon_data_base->at(smgRow);
    const ::weapon_row rifleBefore = rifle, smgBefore = smg;
    hbtest::OnExit rowsBack{[&] { rifle = rifleBefore, smg = smgBefore; }};
    // Type 0 alone, no blast, no shell; the rifle is rated against men, the other is not
    // but penetrates far better.
    for (::weapon_row* w : {&rifle, &smg})
    {
        for (int t = 0; t < 5; ++t)
        {
            w->word[::weapon_row::kFirstBlastRadius + t] = 0;
            w->word[::weapon_row::kFirstShellRadius + t] = 0;
        }
        w->word[::weapon_row::kMinRange] = 0;
        w->word[::weapon_row::kFireMode] = 2;
        w->word[::weapon_row::kRoundsPerShot] = 1;
        w->word[::weapon_row::kFirstMaxRange] = 600;
    }
    rifle.word[::weapon_row::kFlags] = 1;
    smg.word[::weapon_row::kFlags] = 0;
    for (int i = 65; i <= 84; ++i) rifle.word[i] = 4, smg.word[i] = 400;
    shooter.carried_weapons[1] = shooter.create_weapon_instance(smgRow, 1);
    ASSERT_GE(shooter.carried_weapons[1], 0);
    for (int t = 0; t < 5; ++t) shooter.ammunition[1][t] = 0;
    shooter.ammunition[1][0] = 5;
    ASSERT_GT(shooter.rounds_available(0, 0), 0);
    ASSERT_GT(shooter.rounds_available(1, 0), 0);

    shooter.clear_actions();
    shooter.fire_delay = -1;
    ASSERT_TRUE(shooter.fire_at_location({140.0f, 0.0f, 100.0f}, false, false));
    EXPECT_EQ(shooter.fire.weapon_slot, 1);
    EXPECT_EQ(shooter.fire.ammunition_type, 0);

    soldier& target = NewMan(1, {140.0f, 0.0f, 100.0f});
    target.spotted = true;
    shooter.clear_actions();
    shooter.fire_delay = -1;
    ASSERT_TRUE(shooter.fire_at_unit(target.slot, false, false));
    EXPECT_EQ(shooter.fire.weapon_slot, 0);
}

// Aimed fire at a vehicle stops once the vehicle's group has surrendered.
TEST_F(SoldierCombat, AimedFireStopsAtAVehicleOutOfAction)
{
    std::vector<soldier*> crew;
    vehicle& v = NewCrewedVehicle(2, 2, crew);
    soldier& tank = *v.unit;
    tank.condition = 1;
    full_group& g = *get_group(v.group_slot);
    soldier& shooter = NewMan(1, {140.0f, 0.0f, 100.0f});
    const int type = shooter.fire.chosen_type >= 0 ? shooter.fire.chosen_type : 0;
    ASSERT_GT(shooter.rounds_available(0, type), 0);
    for (const int status : {0, static_cast<int>(GROUP_SURRENDERED)})
    {
        SCOPED_TRACE(status);
        g.status = status;
        shooter.fire.engaged = true;
        shooter.fire.weapon_slot = 0;
        shooter.fire.ammunition_type = type;
        shooter.fire.target_slot = tank.slot;
        shooter.fire.target_vehicle = v.slot;
        shooter.fire.burst = 5;
        shooter.fire.shots_fired = 0;
        shooter.fire.target_point = tank.position;
        shooter.fire.distance = 40.0f;
        EXPECT_EQ(shooter.fire_shot(), status == 0);
        EXPECT_EQ(shooter.fire.engaged, status == 0);
    }
}

// Slots 3 and 4 hold the grenade and close-combat rows, not weapon instances: a grenade
// thrower plays his throw whatever the instance of that number is, and a man with no
// carried weapon fires from slot 1.
TEST_F(SoldierCombat, GrenadeAndCloseCombatSlotsHoldNoInstance)
{
    soldier& first = NewMan(0);
    soldier& man = NewMan(0, {120.0f, 0.0f, 100.0f});
    weapon_instance* other = get_weapon_instance(man.carried_weapons[3]);
    ASSERT_NE(other, nullptr);  // an instance of some man's weapon has that number
    std::int32_t& key = Weapon_data_base->at(other->weapon_row)->word[::weapon_row::kKey];
    const std::int32_t keyBefore = key;
    hbtest::OnExit keyBack{[&] { key = keyBefore; }};
    key = 12027;  // a panzerfaust

    man.stance = 1;
    man.action = 13;
    man.fire.engaged = true;
    man.fire.weapon_slot = 3;
    man.anim.override_active = false;
    man.animate_for_state();
    EXPECT_EQ(man.anim.current_code, 8);  // the crouched throw, not the panzerfaust

    first.fire.engaged = false;
    first.fire.chosen_slot = -1;
    for (int s = 0; s <= 2; ++s) first.carried_weapons[s] = -1;
    EXPECT_EQ(first.key_frame_slot(), 1);
}

// A rifleman with grenades, against men: a forced man throws within the grenade's reach and
// fires his rifle beyond it; an unforced man never throws; within 10 units he closes in.
TEST_F(SoldierCombat, AForcedManThrowsHisGrenadeWithinItsReach)
{
    soldier& man = NewMan(0);
    ASSERT_NE(Weapon_data_base->at(man.weapon_row(3)), nullptr);
    ASSERT_GT(man.rounds_available(3, 1), 0) << "the demo rifleman carries grenades";
    const struct
    {
        int range;
        bool forced;
        int slot;
    } cases[] = {
        {12, true, 3}, {25, true, 3}, {12, false, 0}, {40, true, 0}, {5, true, 4}, {5, false, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "range " << c.range << (c.forced ? ", forced" : ""));
        man.fire.reset_target();
        man.fire.target_point = {100.0f, 0.0f, 100.0f + static_cast<float>(c.range)};
        man.fire.range = c.range;
        man.fire.distance = static_cast<float>(c.range);
        ASSERT_TRUE(man.choose_weapon(false, false, false, c.forced));
        EXPECT_EQ(man.fire.weapon_slot, c.slot);
        if (c.slot == 3)
        {
            EXPECT_EQ(man.fire.ammunition_type, 1) << "the high-explosive grenade";
        }
    }
}
