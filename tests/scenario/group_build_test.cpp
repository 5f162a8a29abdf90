#include "platform/kit/random.h"
#include "scenario/full_group.h"

#include <gtest/gtest.h>

#include <cstring>

#include "battle_fixture.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "sim/vehicle.h"
#include "util/object_stream.h"

namespace
{
class Groups : public BattleTest
{
protected:
    group_row& Row(std::int32_t key)
    {
        return Group_data_base->rows[static_cast<std::size_t>(find_group_row(key))];
    }
    void SetCodes(group_row& r, const std::vector<int>& codes)
    {
        for (int m = 0; m < group_row::kMemberCount; ++m)
            r.word[group_row::kFirstCode + m] =
                m < static_cast<int>(codes.size()) ? codes[static_cast<std::size_t>(m)] : -1;
    }
    full_group& NewGroup(int side = 0)
    {
        const int slot = current_scenario->new_group();
        EXPECT_GE(slot, 0);
        full_group& g = *group_slots[static_cast<std::size_t>(slot)];
        g.reset_for_scenario();
        g.side = side;
        g.player = side;
        return g;
    }
    static std::vector<const soldier*> Members(const team& t)
    {
        std::vector<const soldier*> v;
        for (const soldier* s = t.first_member; s; s = s->list_next[4]) v.push_back(s);
        return v;
    }
};

TEST_F(Groups, TeamsInAscendingNumberMembersInRowOrder)
{
    SetCodes(Row(1000), {200000 + 1000, 1001, 200000 + 1001, 1000});
    full_group& g = NewGroup();
    ASSERT_TRUE(g.build_from_row(1000, nullptr, kit::Random));
    EXPECT_EQ(g.facts.get_name(), "Rifle squad");
    EXPECT_EQ(g.key(), 1000);
    EXPECT_EQ(g.row(), find_group_row(1000));
    ASSERT_EQ(g.team_count, 2);
    const team& first = *g.first_team;
    const team& second = *first.next_in_group;
    EXPECT_EQ(first.slot, 0);
    EXPECT_EQ(second.slot, 1);
    auto a = Members(first), b = Members(second);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(a[0]->facts.word[soldier_facts::kKey], 1001);
    EXPECT_EQ(a[1]->facts.word[soldier_facts::kKey], 1000);
    EXPECT_EQ(b[0]->facts.word[soldier_facts::kKey], 1000);
    EXPECT_EQ(b[1]->facts.word[soldier_facts::kKey], 1001);
    // Soldier slots follow the order of creation; every member carries his team.
    EXPECT_EQ(a[0]->slot, 0);
    EXPECT_EQ(b[1]->slot, 3);
    EXPECT_EQ(b[1]->team_slot, second.slot);
    EXPECT_EQ(b[1]->team_index, 1);
    EXPECT_EQ(b[1]->group_slot, g.slot);
    EXPECT_EQ(g.soldier_count, 4);
    EXPECT_EQ(g.members, 4);
    EXPECT_EQ(g.base_strength, 60);
    EXPECT_EQ(g.strength, 60);
    EXPECT_EQ(g.strength_per_mille, 1000);
    EXPECT_TRUE(g.can_fire && g.can_move);
    // Armed infantry searches cover in a footprint of 3; names and attributes are rolled.
    EXPECT_TRUE(first.armed);
    EXPECT_EQ(a[0]->cover_search_size, 3);
    EXPECT_FALSE(a[0]->facts.get_name().empty());
    EXPECT_EQ(a[0]->condition, 1);
}

TEST_F(Groups, VehicleGroupCrewAndStrength)
{
    group_row& r = Row(1001);
    SetCodes(r, {1002, 1002, 1002, 1002});
    r.word[group_row::kPoints] = 10;
    full_group& g = NewGroup();
    ASSERT_TRUE(g.build_from_row(1001, nullptr, kit::Random));
    EXPECT_EQ(g.soldier_count, 5);
    EXPECT_EQ(g.members, 4);
    ASSERT_NE(g.vehicle_record, nullptr);
    ASSERT_EQ(g.team_count, 1);
    const team& t = *g.first_team;
    EXPECT_EQ(t.vehicle_record, g.vehicle_record);
    EXPECT_EQ(t.kind, SOLDIER_VEHICLE);
    auto crew = Members(t);
    ASSERT_EQ(crew.size(), 5u);
    const soldier& tank = *crew[0];
    EXPECT_EQ(tank.kind, SOLDIER_VEHICLE);
    EXPECT_EQ(tank.vehicle_record, t.vehicle_slot);
    EXPECT_EQ(g.vehicle_record->unit, &tank);
    EXPECT_EQ(tank.facts.get_name(), "M4 Sherman");  // the US tank by its name
    EXPECT_EQ(tank.cover_search_size, 2);
    for (std::size_t i = 1; i < crew.size(); ++i)
    {
        EXPECT_EQ(crew[i]->crew_role, 1);
        EXPECT_EQ(crew[i]->vehicle_unit, &tank);
        EXPECT_EQ(crew[i]->vehicle_slot, t.vehicle_slot);
        EXPECT_EQ(crew[i]->mount_index, 0);  // the crewman's seat: his slot-0 row, 0
    }
    // Three armed mounts with ammunition (the turret gun, the hull MG, the coax): the first three
    // fit crewmen man them in the order main kind, other kind, mount by mount; the fourth carries nothing.
    const vehicle& v = *g.vehicle_record;
    const int column[] = {4, 0, 5};
    for (int i = 0; i < 3; ++i)
    {
        const soldier* man = crew[static_cast<std::size_t>(i + 1)];
        EXPECT_EQ(v.mount_crew[column[i]], man->slot) << i;
        EXPECT_EQ(man->carried_weapons[0], v.weapon_at(column[i] / 4, column[i] % 4));
        EXPECT_EQ(man->fire.chosen_slot, 0);
    }
    for (int p : {1, 2, 3, 6, 7}) EXPECT_EQ(v.mount_crew[p], -1) << p;
    EXPECT_EQ(crew[4]->carried_weapons[0], -1);
    // The mounts hold instances of their weapon rows.
    const weapon_instance* gun = get_weapon_instance(g.vehicle_record->weapon_at(1, 0));
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->weapon_row, find_weapon_row(1050));
    EXPECT_EQ(gun->mount_kind, 1);
    EXPECT_TRUE(g.vehicle_record->has_weapon(0, 0));
    EXPECT_TRUE(g.vehicle_record->has_weapon(1, 1));
    EXPECT_FALSE(g.vehicle_record->has_weapon(0, 1));
    EXPECT_EQ(g.vehicle_record->weapon_at(2, 0), -1);
    EXPECT_EQ(g.vehicle_record->supply_factor, 900);

    EXPECT_EQ(g.strength, 10);
    g.vehicle_record->status[vehicle::kImmobilised] = 1;
    g.update_strength();
    EXPECT_EQ(g.strength, 5);
    EXPECT_EQ(g.strength_per_mille, 500);
    EXPECT_FALSE(g.can_move);
    g.vehicle_record->status[vehicle::kDestroyed] = 1;
    g.update_strength();
    EXPECT_EQ(g.strength, 0);

    // A gun or vehicle record streams nothing; the group streams 16 bytes.
    EXPECT_EQ(g.GetSerializedSize() - g.HB_Util::Object::GetSerializedSize(), 16);
}

TEST_F(Groups, SupplyFactorBySideOfTheTeam)
{
    current_scenario->supply_status[0] = 2;
    struct Case
    {
        int side, factor;
    };
    for (const Case& c : {Case{0, 600}, Case{1, 900}, Case{2, 900}})
    {
        full_group& g = NewGroup(c.side);
        ASSERT_TRUE(g.build_from_row(12001, nullptr, kit::Random));
        ASSERT_NE(g.vehicle_record, nullptr);
        EXPECT_EQ(g.vehicle_record->supply_factor, c.factor) << c.side;
        EXPECT_EQ(g.first_team->kind, SOLDIER_GUN);
    }
}

TEST_F(Groups, SavedMenTakenOverOnlyWithTheirUnitKey)
{
    SetCodes(Row(1000), {1000, 1001});
    full_group saved;
    saved.facts.word[8] = 1000;
    soldier same, other;
    same.facts.set_name("Kept Name");
    same.facts.word[soldier_facts::kKey] = 1000;
    same.facts.word[soldier_facts::kRank] = 5;
    same.facts.word[36] = 2;
    other.facts.set_name("Wrong Key");
    other.facts.word[soldier_facts::kKey] = 1000;  // the second member is a 1001
    saved.first_soldier = &same;
    same.list_next[5] = &other;

    full_group& g = NewGroup();
    ASSERT_TRUE(g.build_from_row(1000, &saved, kit::Random));
    auto members = Members(*g.first_team);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0]->facts.get_name(), "Kept Name");
    EXPECT_EQ(members[0]->unit_row_copy.name(), "Kept Name");
    EXPECT_EQ(members[0]->facts.word[soldier_facts::kRank], 5);
    EXPECT_EQ(members[0]->facts.word[25], 1);
    EXPECT_EQ(members[0]->facts.word[36], 2);
    EXPECT_NE(members[1]->facts.get_name(), "Wrong Key");
    EXPECT_EQ(members[1]->facts.word[36], 0);

    // A saved group of another key gives nobody.
    full_group& h = NewGroup();
    saved.facts.word[8] = 12000;
    ASSERT_TRUE(h.build_from_row(1000, &saved, kit::Random));
    EXPECT_NE(Members(*h.first_team)[0]->facts.get_name(), "Kept Name");
}

int drawsTaken = 0;
std::uint32_t FirstPositionAlways()
{
    ++drawsTaken;
    return 0;
}

TEST_F(Groups, NamesAreDrawnFromTheGeneratorTheSetUpPasses)
{
    // One battle set-up: a fresh slot array, the seed event, one squad of 7 men.
    auto setUp = [&](std::uint32_t seed)
    {
        current_scenario->delete_battle_units();
        scenario::clear_slot_arrays();
        clear_used_names();
        HB_Util::srand(seed);
        kit::RandomSeed(seed);
        full_group& g = NewGroup();
        EXPECT_TRUE(g.build_from_row(1000, nullptr, kit::Random));
        std::vector<std::string> names;
        for (const soldier* s = g.first_soldier; s; s = s->list_next[5])
            names.emplace_back(s->facts.get_name());
        EXPECT_EQ(names.size(), 7u);
        return std::make_tuple(names, HB_Util::GetRandState(), kit::RandomState());
    };
    // Two machines seeded alike name every soldier alike and leave the generator alike.
    const auto first = setUp(2024);
    const auto second = setUp(2024);
    EXPECT_EQ(first, second);
    // Another seed gives other names; seeding back gives the first ones again.
    const auto other = setUp(77);
    EXPECT_NE(std::get<0>(other), std::get<0>(first));
    EXPECT_EQ(setUp(2024), first);

    // Only the generator passed in is drawn from: a draw of 0 always picks position 1,
    // and the draw is taken again when that position was handed out.
    current_scenario->delete_battle_units();
    scenario::clear_slot_arrays();
    clear_used_names();
    drawsTaken = 0;
    full_group& g = NewGroup();
    ASSERT_TRUE(g.build_from_row(1000, nullptr, FirstPositionAlways));
    for (const soldier* s = g.first_soldier; s; s = s->list_next[5])
        EXPECT_EQ(s->facts.get_name(), "James Abernathy");
    EXPECT_EQ(drawsTaken, 1 + 2 * 6);
}

TEST_F(Groups, MissingRowsAndFullArraysStopCleanly)
{
    // A member without a unit row and a vehicle without a row are left out.
    group_row& r = Row(1001);
    SetCodes(r, {4242, 1002});
    r.word[group_row::kVehicleKey] = 4343;
    full_group& g = NewGroup();
    EXPECT_TRUE(g.build_from_row(1001, nullptr, kit::Random));
    EXPECT_EQ(g.vehicle_record, nullptr);
    EXPECT_EQ(g.soldier_count, 1);

    full_group& none = NewGroup();
    EXPECT_FALSE(none.build_from_row(777, nullptr, kit::Random));
    EXPECT_EQ(none.team_count, 0);

    // With two soldier slots left, a squad of seven stops after two.
    while (current_scenario->soldier_count < kSoldierSlots - 2) current_scenario->new_soldier(1000, false);
    full_group& squad = NewGroup();
    EXPECT_FALSE(squad.build_from_row(1000, nullptr, kit::Random));
    EXPECT_EQ(squad.soldier_count, 2);
    EXPECT_EQ(current_scenario->soldier_count, kSoldierSlots);
    EXPECT_EQ(squad.members, 2);
}

TEST_F(Groups, ByteFormChecksumAndCopy)
{
    full_group& g = NewGroup();
    ASSERT_TRUE(g.build_from_row(12000, nullptr, kit::Random));
    g.group_id = 0x11223344;
    g.SetName("g");
    HB_Util::ObjectStream out;
    full_group* copy = new full_group(g);
    ASSERT_TRUE(out.Add(copy));
    std::vector<std::uint8_t> block;
    ASSERT_TRUE(out.WriteBuffer(block));
    // i32 10 "full_group", i32 1 "g", then id, key 12000, slot 0, members 6.
    const std::vector<std::uint8_t> expected = {10,   0,   0, 0, 'f', 'u', 'l', 'l',  '_',  'g',  'r',  'o',
                                                'u',  'p', 1, 0, 0,   0,   'g', 0x44, 0x33, 0x22, 0x11, 0xE0,
                                                0x2E, 0,   0, 0, 0,   0,   0,   6,    0,    0,    0};
    EXPECT_EQ(block, expected);
    std::uint8_t x = 0;
    for (std::uint8_t b : expected) x ^= b;
    EXPECT_EQ(g.Checksum(), x);
    EXPECT_EQ(g.RefCount(), 0);  // the checksum left the slot's group alone

    // The copy keeps identity and strength, not links, route or name.
    EXPECT_EQ(copy->first_team, nullptr);
    EXPECT_EQ(copy->first_soldier, nullptr);
    EXPECT_EQ(copy->facts.get_name(), "Unknown");
    EXPECT_EQ(copy->strength, g.strength);
    EXPECT_EQ(copy->facts.word[9], g.facts.word[9]);

    HB_Util::ObjectStream in;
    ASSERT_TRUE(in.ReadBuffer(block.data(), static_cast<int>(block.size()), 0));
    auto* back = static_cast<full_group*>(in.GetAt(0));
    EXPECT_EQ(back->group_id, 0x11223344);
    EXPECT_EQ(back->key(), 12000);
    EXPECT_EQ(back->members, 6);
}

TEST_F(Groups, GarbledRecordsAreRefused)
{
    full_group& g = NewGroup();
    ASSERT_TRUE(g.build_from_row(12000, nullptr, kit::Random));
    // Object part "full_group", no name; then id, key, slot, members.
    constexpr int kObjectPart = 4 + 10 + 4;
    constexpr int kId = 0, kKey = 4, kSlot = 8, kMembers = 12;
    ExpectGarbledReads(new full_group(g), kObjectPart,
                       {{"any id", kId, -12345, true},
                        {"slot 99999", kSlot, 99999, false},
                        {"slot past the array", kSlot, kGroupSlots, false},
                        {"last slot", kSlot, kGroupSlots - 1, true},
                        {"slot -2", kSlot, -2, false},
                        {"members -7", kMembers, -7, false},
                        {"more members than member slots", kMembers, group_facts::kMemberSlots + 1, false},
                        {"every member slot", kMembers, group_facts::kMemberSlots, true},
                        {"key -2", kKey, -2, false}});
}

TEST_F(Groups, StrengthCases)
{
    full_group& g = NewGroup();
    ASSERT_TRUE(g.build_from_row(1000, nullptr, kit::Random));  // 7 men, base 60
    soldier* first = g.first_soldier;
    first->condition = 3;
    first->list_next[5]->condition = 4;
    g.update_strength();
    EXPECT_EQ(g.fit_count, 5);
    EXPECT_EQ(g.able_count, 6);
    EXPECT_EQ(g.strength, 60 + 5 - 7);
    g.base_strength = 0;  // a group type worth nothing
    g.update_strength_value();
    EXPECT_EQ(g.strength_per_mille, 0);
    for (soldier* s = g.first_soldier; s; s = s->list_next[5]) s->condition = 4;
    g.base_strength = 60;
    g.update_strength();
    EXPECT_EQ(g.strength, 0);
    EXPECT_EQ(g.status, GROUP_KILLED);
}

TEST_F(Groups, DeploymentOffsetsAndFacing)
{
    std::vector<int> twelve(12, 1000);
    SetCodes(Row(1000), twelve);
    full_group& g = NewGroup(0);
    ASSERT_TRUE(g.build_from_row(1000, nullptr, kit::Random));
    team& t = *g.first_team;
    ASSERT_EQ(t.member_count, 12);
    t.destination = world_point{100.0f, 0.0f, 200.0f};
    t.deploy_members();
    auto members = Members(t);
    for (std::size_t i = 0; i < members.size(); ++i)
    {
        const world_point& o = team_formation_offsets[i % 10];
        EXPECT_FLOAT_EQ(members[i]->position.x, 100.0f + o.x) << i;
        EXPECT_FLOAT_EQ(members[i]->position.z, 200.0f + o.z + 0.15f) << i;
        EXPECT_FLOAT_EQ(members[i]->heading, t.facing);
    }
    // Not running and no enemy direction known: face along -z.
    EXPECT_FLOAT_EQ(t.facing, 0.0f);
    EXPECT_FLOAT_EQ(g.threat_heading, t.facing);
    t.update_centre();
    EXPECT_TRUE(t.active);
    EXPECT_NEAR(t.centre.x, 100.0f, 1.0f);

    // Running: face the mean centre of the other side's teams.
    full_group& enemy = NewGroup(1);
    ASSERT_TRUE(enemy.build_from_row(12000, nullptr, kit::Random));
    for (team* e = enemy.first_team; e; e = e->next_in_group) e->centre = world_point{200.0f, 0.0f, 200.0f};
    current_scenario->running = true;
    EXPECT_NEAR(t.facing_to_enemy(world_point{100.0f, 0.0f, 200.0f}), 3.14159265f / 2.0f, 1e-5f);

    // A vehicle team puts everyone on the destination itself.
    full_group& tanks = NewGroup(0);
    ASSERT_TRUE(tanks.build_from_row(1001, nullptr, kit::Random));
    team& vt = *tanks.first_team;
    vt.destination = world_point{50.0f, 0.0f, 60.0f};
    vt.deploy_members();
    for (const soldier* s : Members(vt))
    {
        EXPECT_FLOAT_EQ(s->position.x, 50.0f);
        EXPECT_FLOAT_EQ(s->position.z, 60.15f);
    }
    tanks.update_centre();
    EXPECT_TRUE(tanks.any_team_active);
}

TEST_F(Groups, TeamRefusesPastThirtyMembers)
{
    const int ts = current_scenario->new_team();
    team& t = *team_slots[static_cast<std::size_t>(ts)];
    for (int i = 0; i < team::kMaxMembers; ++i)
        ASSERT_EQ(t.add_soldier(current_scenario->new_soldier(1000, false), nullptr, kit::Random), i + 1);
    const int extra = current_scenario->new_soldier(1000, false);
    EXPECT_EQ(t.add_soldier(extra, nullptr, kit::Random), -1);
    EXPECT_EQ(t.member_count, team::kMaxMembers);
    EXPECT_EQ(soldier_slots[static_cast<std::size_t>(extra)]->team_slot, -1);
    EXPECT_EQ(t.add_soldier(-1, nullptr, kit::Random), -1);
}
}  // namespace
