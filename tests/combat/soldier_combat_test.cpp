// Morale, cover moves, death, surrender and hits on soldiers in a battle's slots.
#include <gtest/gtest.h>

#include "platform/kit/random.h"
#include "scenario/battle_fixture.h"
#include "scenario/full_group.h"
#include "scenario/soldier.h"
#include "sim/combat.h"
#include "sim/combat_rules.h"
#include "sim/cover_search.h"
#include "sim/shells.h"
#include "sim/test_world.h"
#include "sim/think_rules.h"
#include "sim/vehicle.h"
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
    std::uint32_t kitState = kit::RandomState();
    hbtest::OnExit kitBack{[] {}};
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
    man.take_hit(3, 1, nullptr);
    EXPECT_EQ(man.condition, 2);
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

TEST_F(SoldierCombat, GrenadeOfNoFirerFliesTheThrowTime)
{
    const world_point a{0.0f, 0.0f, 0.0f}, b{20.0f, 0.0f, 0.0f};
    const int ms = create_shell(1, a, b, 1, false, -1);
    EXPECT_EQ(ms, static_cast<int>(grenade_flight_seconds(a, b) * 1000.0f));
    EXPECT_GT(ms, 0);
}

TEST_F(SoldierCombat, FullPenetrationKillsTheWholeCrewAndDestroys)
{
    const int gslot = current_scenario->new_group();
    ASSERT_GE(gslot, 0);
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
    v.armour_class = 2;
    v.living_crew = 3;
    tank.vehicle_slot = vslot;
    g.first_soldier = &tank;
    soldier* last = &tank;
    std::vector<soldier*> crew;
    for (int i = 0; i < 3; ++i)
    {
        soldier& c = NewMan();
        c.crew_role = 1;
        last->list_next[5] = &c;
        last = &c;
        crew.push_back(&c);
    }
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
