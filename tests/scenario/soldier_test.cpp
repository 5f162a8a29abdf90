#include "scenario/soldier.h"
#include "platform/kit/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "battle_fixture.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/full_group.h"
#include "sim/soldier_tick.h"
#include "sim/test_world.h"
#include "util/object_stream.h"
#include "util/options.h"

namespace
{
// The object part of a soldier with an empty object name: "soldier" and two lengths.
constexpr int kObjectPart = 4 + 7 + 4;

class Soldiers : public BattleTest
{
protected:
    soldier& NewMan(std::int32_t key = 1000, int side = 0)
    {
        const int slot = current_scenario->new_soldier(key, false);
        EXPECT_GE(slot, 0);
        soldier& s = *soldier_slots[static_cast<std::size_t>(slot)];
        s.side = side;
        return s;
    }
    unit_row& Row(std::int32_t key)
    {
        return Unit_data_base->rows[static_cast<std::size_t>(find_unit_row(key))];
    }
};

TEST_F(Soldiers, ByteFormOfMenAndOfGunsAndVehicles)
{
    soldier& man = NewMan();
    man.facts.set_name("abc");
    man.group_slot = 7;
    man.facts.word[soldier_facts::kRank] = 3;
    man.facts.word[27] = 11;
    man.facts.word[39] = 2;
    EXPECT_EQ(man.GetSerializedSize(), kObjectPart + 95);

    soldier* copy = new soldier(man);  // the stream owns the copy
    EXPECT_EQ(man.stream_value, -1);
    EXPECT_EQ(copy->stream_value, -1);  // carried by the copy, yet written as 0
    HB_Util::ObjectStream out;
    ASSERT_TRUE(out.Add(copy));
    std::vector<std::uint8_t> block;
    ASSERT_TRUE(out.WriteBuffer(block));
    ASSERT_EQ(static_cast<int>(block.size()), kObjectPart + 95);
    // After the object part: 0, key 1000, group slot 7, "abc".
    const std::vector<std::uint8_t> head = {0, 0, 0, 0, 0xE8, 3, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), block.begin() + kObjectPart));

    HB_Util::ObjectStream in;
    ASSERT_TRUE(in.ReadBuffer(block.data(), static_cast<int>(block.size()), 0));
    auto* back = static_cast<soldier*>(in.GetAt(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->facts.get_name(), "abc");
    EXPECT_EQ(back->group_slot, 7);
    EXPECT_EQ(back->facts.word[soldier_facts::kRank], 3);
    EXPECT_EQ(back->facts.word[27], 11);
    EXPECT_EQ(back->facts.word[39], 2);
    EXPECT_FALSE(back->model_created);
    EXPECT_EQ(back->stream_value, 0);
    EXPECT_EQ(back->Checksum(), man.Checksum());

    // Guns and vehicles add nothing to a stream, and say so.
    soldier& tank = *soldier_slots[static_cast<std::size_t>(current_scenario->new_soldier(1100, true))];
    EXPECT_EQ(tank.GetSerializedSize(), 0);
    EXPECT_EQ(tank.Checksum(), 0);
    HB_Util::ObjectStream mixed;
    ASSERT_TRUE(mixed.Add(new soldier(man)));
    soldier* tankCopy = new soldier(tank);
    ASSERT_TRUE(mixed.Add(tankCopy));
    std::vector<std::uint8_t> mixedBlock;
    ASSERT_TRUE(mixed.WriteBuffer(mixedBlock));
    EXPECT_EQ(mixedBlock, block);
}

TEST_F(Soldiers, AmmunitionFollowsSupplyLevel)
{
    unit_row& row = Row(1000);
    for (int w = unit_row::kFirstAmmo; w < unit_row::kFirstAmmo + 20; ++w) row.word[w] = 0;
    row.word[unit_row::kFirstAmmo + 1] = 10;  // slot 0, type 1
    struct Case
    {
        int level, low, high;
    };
    for (const Case& c : {Case{0, 8, 12}, Case{1, 7, 11}, Case{2, 4, 8}})
    {
        current_scenario->supply_status[0] = c.level;
        int seen_low = 100, seen_high = -1;
        for (std::uint32_t seed = 1; seed <= 300; ++seed)
        {
            soldier s;
            s.slot = 0;
            s.side = 0;
            s.facts.word[soldier_facts::kUnitClass] = find_unit_row(1000);
            HB_Util::srand(seed);
            const int t1 = HB_Util::rand() % 5000;
            const int t2 = HB_Util::rand() % 90000;
            const int r1 = HB_Util::rand(), r2 = HB_Util::rand();
            const int factor = c.level == 0 ? 1000 : (c.level == 1 ? 900 : 600);
            const int expected = (10 * (factor + r2 % 200 - r1 % 200) + 500) / 1000;
            HB_Util::srand(seed);
            s.scen_init_unit();
            EXPECT_EQ(s.situation_timer.period, static_cast<std::uint32_t>(t1));
            EXPECT_EQ(s.smoke_timer.period, static_cast<std::uint32_t>(t2));
            // The slot-0 instance took one magazine of type 1.
            ASSERT_EQ(s.ammunition[0][1] + 1, expected) << "seed " << seed;
            EXPECT_EQ(s.unit_row_copy.word[unit_row::kFirstAmmo + 1], expected);
            seen_low = std::min(seen_low, expected);
            seen_high = std::max(seen_high, expected);
            EXPECT_EQ(s.fire.weapon_slot, 0);
            EXPECT_EQ(s.fire.ammunition_type, 1);
            EXPECT_EQ(s.fire.default_slot, 0);
        }
        EXPECT_GE(seen_low, c.low);
        EXPECT_LE(seen_high, c.high);
    }
}

// A saved man's values index tables (rank, group slot) or enter sums; garbled
// ones fail the whole read.
TEST_F(Soldiers, GarbledRecordsAreRefused)
{
    soldier& man = NewMan();
    man.facts.set_name("abc");
    man.group_slot = 7;
    man.facts.word[soldier_facts::kRank] = 3;
    // After the object part: 0, key, group slot, "abc" (7 bytes), words 7-14, 27-31, 34-39.
    constexpr int kKey = 4, kGroupSlot = 8, kWord7 = 19, kWord27 = 51, kWord34 = 71;
    ExpectGarbledReads(new soldier(man), kObjectPart,
                       {{"as written", kGroupSlot, 7, true},
                        {"rank 99", kWord7, 99, false},
                        {"rank -2", kWord7, -2, false},
                        {"highest rank", kWord7, 7, true},
                        {"one past the highest rank", kWord7, 8, false},
                        {"attribute 50000", kWord7 + 2 * 4, 50000, false},
                        {"attribute -5000", kWord7 + 7 * 4, -5000, false},
                        {"attribute at the edge", kWord7 + 7 * 4, 2000, true},
                        {"negative battle count", kWord27, -1, false},
                        {"medal count 10000", kWord34 + 5 * 4, 10000, false},
                        {"medal count 9999", kWord34 + 5 * 4, 9999, true},
                        {"key past the unit keys", kKey, 100000, false},
                        {"key -2", kKey, -2, false},
                        {"group slot past the array", kGroupSlot, kGroupSlots, false},
                        {"last group slot", kGroupSlot, kGroupSlots - 1, true},
                        {"group slot -2", kGroupSlot, -2, false}});
}

TEST_F(Soldiers, NoBaseDrawsNothingAndGrenadesAreNoDefaultWeapon)
{
    unit_row& row = Row(1000);
    for (int w = unit_row::kFirstAmmo; w < unit_row::kFirstAmmo + 20; ++w) row.word[w] = (w % 2) ? -3 : 0;
    row.word[unit_row::kFirstAmmo + 15 + 1] = 4;  // grenades only: slot 3, type 1
    soldier& s = NewMan();
    HB_Util::srand(99);
    HB_Util::rand();
    HB_Util::rand();
    HB_Util::rand();
    HB_Util::rand();
    const std::uint32_t after = HB_Util::GetRandState();
    HB_Util::srand(99);
    s.scen_init_unit();
    EXPECT_EQ(HB_Util::GetRandState(), after);  // two timers and one pair for the grenades
    EXPECT_EQ(s.fire.weapon_slot, -1);
    EXPECT_EQ(s.fire.default_slot, -1);
    EXPECT_GT(s.ammunition[3][1], 0);
    EXPECT_EQ(s.ammunition[0][0], 0);
    EXPECT_EQ(s.carried_weapons[3], 1);
    EXPECT_EQ(s.carried_weapons[4], 0);
    EXPECT_GE(s.carried_weapons[0], 0);  // the rifle instance exists, unloaded
    const weapon_instance* rifle = get_weapon_instance(s.carried_weapons[0]);
    ASSERT_NE(rifle, nullptr);
    EXPECT_FALSE(rifle->loaded());
    EXPECT_EQ(rifle->rounds, 8);  // a magazine's worth either way
    EXPECT_EQ(s.carried_weapons[1], -1);
}

TEST_F(Soldiers, WeaponInstanceLoadsFirstTypeInStock)
{
    soldier& s = NewMan();
    s.ammunition[1][0] = 0;
    s.ammunition[1][2] = 3;
    s.ammunition[1][4] = 5;
    const int smg = find_weapon_row(1003);
    const int index = s.create_weapon_instance(smg, 1);
    const weapon_instance* w = get_weapon_instance(index);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->loaded_type, 2);
    EXPECT_EQ(w->previous_type, 2);
    EXPECT_EQ(w->requested_type, 2);
    EXPECT_EQ(s.ammunition[1][2], 2);
    EXPECT_TRUE(w->loaded());
    EXPECT_TRUE(w->flags & weapon_instance::kFlagGiven);
    EXPECT_EQ(w->rounds, 30);
    EXPECT_EQ(w->magazine_average, (0 + 0 + 2 + 5) / 4);
    EXPECT_EQ(w->owner_slot, s.slot);
    EXPECT_EQ(w->weapon_slot, 1);

    // Every instance slot taken: none is created and the slot stays empty.
    while (current_scenario->new_weapon_instance() >= 0)
    {
    }
    EXPECT_EQ(s.create_weapon_instance(smg, 0), -1);
}

TEST_F(Soldiers, UsingAmmunitionReloads)
{
    soldier& s = NewMan();
    s.fire = fire_state{};
    s.ammunition[0][0] = 4;
    s.carried_weapons[0] = s.create_weapon_instance(find_weapon_row(1003), 0);
    weapon_instance* w = get_weapon_instance(s.carried_weapons[0]);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(s.ammunition[0][0], 3);
    EXPECT_EQ(s.current_weapon_slot(), 0);
    EXPECT_EQ(s.rounds_available(0, 0), 30 + 90);
    w->rounds = 1;
    w->requested_type = 2;  // no magazines of type 2: the loaded type stays
    EXPECT_EQ(s.use_ammunition(w), 30 + 2 * 30);
    EXPECT_EQ(s.ammunition[0][0], 2);
    EXPECT_EQ(w->loaded_type, 0);
    EXPECT_EQ(w->rounds, 30);
    EXPECT_EQ(s.use_ammunition(w), 29 + 60);

    // Out of magazines: the weapon empties.
    s.ammunition[0][0] = 0;
    w->rounds = 1;
    EXPECT_EQ(s.use_ammunition(w), 0);
    EXPECT_FALSE(w->loaded());
    EXPECT_EQ(w->loaded_type, -1);

    // Grenades count magazines; close combat always has one.
    s.fire.chosen_slot = 3;
    s.fire.chosen_type = 1;
    s.ammunition[3][1] = 2;
    EXPECT_EQ(s.use_ammunition(nullptr), 1);
    EXPECT_EQ(s.rounds_available(3, 1), 1);
    EXPECT_EQ(s.rounds_available(4, 0), 1);
    EXPECT_EQ(s.rounds_available(2, 0), 0);
    EXPECT_EQ(s.rounds_available(0, 9), 0);
}

TEST_F(Soldiers, CurrentWeaponSlotOrder)
{
    soldier s;
    EXPECT_EQ(s.current_weapon_slot(), 1);  // nothing carried at all
    s.carried_weapons[3] = 1;
    EXPECT_EQ(s.current_weapon_slot(), 3);
    s.fire.default_slot = 2;
    EXPECT_EQ(s.current_weapon_slot(), 2);
    s.fire.engaged = true;
    s.fire.weapon_slot = 1;
    EXPECT_EQ(s.current_weapon_slot(), 1);
    s.crew_role = 1;
    EXPECT_EQ(s.current_weapon_slot(), 0);
    s.fire.chosen_slot = 4;
    EXPECT_EQ(s.current_weapon_slot(), 4);
}

TEST_F(Soldiers, WeaponNamesAndPictures)
{
    soldier& us = NewMan(1000, 0);
    us.battle_reset();
    EXPECT_EQ(us.weapon_name(0), "M1 rifle");
    EXPECT_EQ(us.weapon_picture(0), 3);
    EXPECT_EQ(us.weapon_name(4), "Close combat");
    EXPECT_EQ(us.weapon_picture(4), 1);
    EXPECT_EQ(us.weapon_picture(3), 2);
    EXPECT_EQ(us.weapon_picture(1), -1);  // no weapon there
    EXPECT_EQ(us.weapon_name(1), "");
    EXPECT_EQ(us.weapon_picture(9), -1);

    soldier& ge = NewMan(12000, 1);
    ge.battle_reset();
    EXPECT_EQ(ge.weapon_picture(4), 11);  // row 0 stands for the row keyed 12000
    EXPECT_EQ(ge.weapon_picture(3), 12);  // row 1 for 12001
    EXPECT_EQ(ge.weapon_picture(0), 13);
}

TEST_F(Soldiers, RankClass)
{
    struct Case
    {
        int kind, crew, rank, rankClass;
    };
    const Case cases[] = {{0, 0, 0, 0}, {0, 0, 5, 1}, {0, 0, 6, 1},  {0, 0, 7, 4}, {0, 1, 4, 2},
                          {0, 1, 5, 5}, {0, 1, 9, 4}, {2, 0, 5, -1}, {1, 1, 3, -1}};
    for (const Case& c : cases)
    {
        soldier s;
        s.kind = c.kind;
        s.crew_role = c.crew;
        s.facts.word[soldier_facts::kRank] = c.rank;
        s.set_rank_class();
        EXPECT_EQ(s.facts.word[25], c.rankClass) << c.kind << "/" << c.crew << "/" << c.rank;
        if (c.kind != 0)
        {
            EXPECT_EQ(s.facts.word[soldier_facts::kRank], 0);
        }
    }
}

TEST_F(Soldiers, RolledAttributes)
{
    soldier& s = NewMan();
    const soldier_facts& tmpl = Unit_data_base->facts[static_cast<std::size_t>(find_unit_row(1000))];
    s.facts.word[soldier_facts::kRank] = 2;
    HB_Util::srand(7);
    int m[7], sign[7];
    for (int i = 0; i < 7; ++i)
    {
        m[i] = HB_Util::rand() % 150;
        sign[i] = (HB_Util::rand() & 1) ? 1 : -1;
    }
    HB_Util::srand(7);
    s.roll_attributes();  // no group: bonus 0
    for (int w = 8; w <= 14; ++w) EXPECT_EQ(s.facts.word[w], tmpl.word[w] + 40 + sign[w - 8] * m[w - 8]) << w;
    EXPECT_EQ(s.morale_threshold, s.facts.word[9]);

    // A group of quality 5 adds 75 to the morale threshold, experience, word 11 and the second skill only.
    const int groupSlot = current_scenario->new_group();
    ASSERT_GE(groupSlot, 0);
    const int row = find_group_row(1000);
    Group_data_base->rows[static_cast<std::size_t>(row)].word[group_row::kQuality] = 5;
    group_slots[static_cast<std::size_t>(groupSlot)]->facts.word[group_facts::kRow] = row;
    s.group_slot = groupSlot;
    HB_Util::srand(7);
    s.roll_attributes();
    const int bonus[7] = {0, 75, 75, 75, 0, 0, 75};
    for (int w = 8; w <= 14; ++w)
        EXPECT_EQ(s.facts.word[w], tmpl.word[w] + 40 + bonus[w - 8] + sign[w - 8] * m[w - 8]) << w;
    EXPECT_EQ(s.morale_threshold, s.facts.word[9]);
    s.group_slot = -1;

    current_options = new AIOptionsC();
    current_options->rule_no_variation = true;
    s.roll_attributes();
    for (int w = 8; w <= 14; ++w) EXPECT_EQ(s.facts.word[w], tmpl.word[w]) << w;
    current_options = nullptr;
}

TEST_F(Soldiers, TakeOverRecordOrRecruit)
{
    soldier& s = NewMan();
    soldier veteran;
    veteran.kind = SOLDIER_MAN;
    veteran.condition = 1;
    veteran.facts.set_name("Veteran");
    veteran.facts.word[soldier_facts::kRank] = 99;         // from a file: clamped
    veteran.facts.word[9] = 5000;                          // past what the roll and the gains give: bounded
    veteran.facts.word[soldier_facts::kExperience] = -40;  // a low roll: kept
    veteran.facts.word[27] = 4;
    veteran.facts.word[34] = 1;
    s.take_over_record(veteran, false, kit::Random);
    EXPECT_EQ(s.facts.get_name(), "Veteran");
    EXPECT_EQ(s.facts.word[soldier_facts::kRank], 7);
    EXPECT_EQ(s.facts.word[9], soldier_facts::kHighestAttribute);
    EXPECT_EQ(s.facts.word[soldier_facts::kExperience], -40);
    EXPECT_EQ(s.facts.word[27], 4);
    EXPECT_EQ(s.facts.word[34], 1);
    EXPECT_EQ(s.condition, 1);

    veteran.condition = 2;  // wounded: a new recruit comes instead
    s.stream_value = -1;
    s.take_over_record(veteran, false, kit::Random);
    EXPECT_EQ(s.stream_value, 0);
    EXPECT_NE(s.facts.get_name(), "Veteran");
    EXPECT_FALSE(s.facts.get_name().empty());
    EXPECT_EQ(s.facts.word[34], 0);
    EXPECT_EQ(s.facts.word[27], 0);
    EXPECT_EQ(s.unit_row_copy.name(), s.facts.get_name());
}

TEST_F(Soldiers, MedalsRaiseAndTakeBackExactly)
{
    soldier s;
    s.facts.word[9] = 600;
    EXPECT_EQ(s.award_medal(0), 40);  // 100 * (1000 - 600) / 1000
    EXPECT_EQ(s.facts.word[9], 640);
    EXPECT_EQ(s.facts.word[47], 40);
    EXPECT_EQ(s.facts.word[34], 1);
    const int second = s.award_medal(2);  // 50 * 360 / 1000 = 18
    EXPECT_EQ(second, 18);
    EXPECT_EQ(s.facts.word[47], 18);
    // The first award's own gain comes off, not the latest one's (word 47).
    EXPECT_TRUE(s.revoke_medal(0));
    EXPECT_EQ(s.facts.word[9], 618);
    EXPECT_EQ(s.facts.word[47], -40);
    EXPECT_EQ(s.facts.word[34], 0);
    EXPECT_FALSE(s.revoke_medal(0));  // never given (any more): nothing changes
    EXPECT_EQ(s.facts.word[9], 618);
    EXPECT_TRUE(s.revoke_medal(2));
    EXPECT_EQ(s.facts.word[9], 600);  // back where it started
    EXPECT_EQ(s.award_medal(5), 0);   // counted, no gain
    EXPECT_EQ(s.facts.word[39], 1);
    EXPECT_TRUE(s.revoke_medal(5));
    EXPECT_EQ(s.facts.word[9], 600);
    EXPECT_EQ(s.award_medal(6), 0);
    EXPECT_FALSE(s.revoke_medal(-1));

    // A medal of an earlier battle (a counter with no gain kept here) is taken back without a change of
    // value.
    s.facts.word[35] = 1;
    EXPECT_TRUE(s.revoke_medal(1));
    EXPECT_EQ(s.facts.word[9], 600);
    EXPECT_EQ(s.facts.word[35], 0);
}
}  // namespace

TEST_F(Soldiers, WeaponAnimationFollowsTheFirstCarriedWeaponButNotAPanzerfaust)
{
    soldier& s = NewMan();
    for (std::int32_t& c : s.carried_weapons) c = -1;
    for (auto& row : s.ammunition) row[0] = 5;
    const int smg = find_weapon_row(1003);
    ASSERT_GE(smg, 0);
    weapon_row& row = Weapon_data_base->rows[static_cast<std::size_t>(smg)];
    const weapon_row saved = row;
    row.word[weapon_row::kAnimationClass] = 1;
    row.word[weapon_row::kAnimationId] = 1003;
    s.carried_weapons[1] = s.create_weapon_instance(smg, 1);
    ASSERT_GE(s.carried_weapons[1], 0);
    s.anim_weapon_class = 0;
    s.update_weapon_animation();
    EXPECT_EQ(s.anim_weapon_class, 1);
    EXPECT_EQ(s.animation_base(), 500);
    // Model codes 12027-12029 leave the animation weapon unchanged.
    row.word[weapon_row::kAnimationClass] = 8;
    row.word[weapon_row::kAnimationId] = 12027;
    s.update_weapon_animation();
    EXPECT_EQ(s.anim_weapon_class, 1);
    // A class outside the 13 folders is refused too.
    row.word[weapon_row::kAnimationId] = 1003;
    row.word[weapon_row::kAnimationClass] = 13;
    s.update_weapon_animation();
    EXPECT_EQ(s.anim_weapon_class, 1);
    row = saved;
}

// Every tick the weapon held sets the animations: the forced slot, else the one being fired, else
// the selected one, else the first filled; grenades, close combat and empty hands change nothing.
// At set-up the first weapon of slots 0-2 sets them, and an unarmed man gets his side's bare hands.
TEST_F(Soldiers, WeaponAnimationByTheSlotHeld)
{
    const int first = find_weapon_row(1003);
    const int second = find_weapon_row(1001);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_NE(first, second);
    weapon_row& a = Weapon_data_base->rows[static_cast<std::size_t>(first)];
    weapon_row& b = Weapon_data_base->rows[static_cast<std::size_t>(second)];
    a.word[weapon_row::kAnimationClass] = 1;
    a.word[weapon_row::kAnimationId] = 1003;
    b.word[weapon_row::kAnimationClass] = 2;
    b.word[weapon_row::kAnimationId] = 1001;
    struct Case
    {
        const char* what;
        std::int32_t forced, firing, selected;
        bool engaged;
        std::int32_t cls;
    } cases[] = {
        {"the first filled slot", -1, -1, -1, false, 1}, {"the selected slot", -1, -1, 2, false, 2},
        {"the slot being fired", -1, 2, 0, true, 2},     {"the forced slot", 2, 0, 0, true, 2},
        {"a forced grenade", 3, 2, 2, true, 7},          {"firing close combat", -1, 4, 2, true, 7},
        {"an empty selected slot", -1, -1, 1, false, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        soldier& s = NewMan();
        for (std::int32_t& w : s.carried_weapons) w = -1;
        s.carried_weapons[0] = s.create_weapon_instance(first, 0);
        s.carried_weapons[2] = s.create_weapon_instance(second, 2);
        s.fire.chosen_slot = c.forced;
        s.fire.weapon_slot = c.firing;
        s.fire.default_slot = c.selected;
        s.fire.engaged = c.engaged;
        s.anim_weapon_class = 7;
        s.update_weapon_animation();
        EXPECT_EQ(s.anim_weapon_class, c.cls);
    }
    // Unarmed: each tick keeps what set-up gave; set-up gives the side's bare hands.
    for (int side : {0, 1})
    {
        soldier& s = NewMan(1000, side);
        for (std::int32_t& w : s.carried_weapons) w = -1;
        s.anim_weapon_class = 7;
        s.anim_weapon_id = 5;
        s.update_weapon_animation();
        EXPECT_EQ(s.anim_weapon_class, 7);
        s.choose_weapon_animation();
        EXPECT_EQ(s.anim_weapon_class, 0);
        EXPECT_EQ(s.anim_weapon_id, side == 1 ? 12001 : 1001);
        // Set-up takes the first weapon of slots 0-2, whatever its model code.
        s.carried_weapons[1] = s.create_weapon_instance(second, 1);
        b.word[weapon_row::kAnimationId] = 12028;
        s.choose_weapon_animation();
        EXPECT_EQ(s.anim_weapon_class, 2);
        EXPECT_EQ(s.anim_weapon_id, 12028);
        b.word[weapon_row::kAnimationId] = 1001;
    }
}

TEST_F(Soldiers, ATargetSlotThatNamesNoFitSoldierIsDropped)
{
    soldier& s = NewMan();
    soldier& enemy = NewMan(1000, 1);
    const bool wasRunning = current_scenario->running;
    current_scenario->running = true;
    struct row
    {
        const char* what;
        std::int32_t slot;
        int condition;
        std::int32_t kept;
    } rows[] = {
        {"past the slot table", 5000, 1, -1},         {"below -1", -7, 1, -1},
        {"an empty slot", kSoldierSlots - 1, 1, -1},  {"a killed soldier", enemy.slot, 4, -1},
        {"a fit soldier", enemy.slot, 1, enemy.slot},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        enemy.condition = r.condition;
        s.fire.engaged = true;
        s.fire.target_slot = r.slot;
        s.update_timers(100);
        EXPECT_EQ(s.fire.target_slot, r.kept);
    }
    current_scenario->running = wasRunning;
}

// Posing reads the protection and concealment of the new cell for the unit's
// stance (element words 9 + stance and 13 + stance); a gun or vehicle carries its
// crew, who read theirs for the stance of their seat.
TEST_F(Soldiers, PosingReadsTheCellsCoverAndConcealmentForTheStance)
{
    test_world world(16, 16);
    world.set(2, 3, 4);
    auto previous =
        exchange_battle_terrain_grid(std::make_unique<terrain_grid>(make_grid(world, make_elements())));
    hbtest::OnExit restore{[&] { exchange_battle_terrain_grid(std::move(previous)); }};
    ASSERT_TRUE(elements_data_base->at(4));
    for (int w = 0; w < 8; ++w)
    {
        elements_data_base->rows[0].word[9 + w] = 1 + w;   // open: 1-4 and 5-8
        elements_data_base->rows[4].word[9 + w] = 11 + w;  // brush: 11-14 and 15-18
    }
    const world_point brush{2 * 2.5f + 1.25f, 0.0f, 3 * 2.5f + 1.25f};
    const world_point open{8 * 2.5f + 1.25f, 0.0f, 8 * 2.5f + 1.25f};

    struct Row
    {
        int stance;
        world_point at;
        int cover, concealment;
    } rows[] = {{0, brush, 11, 15}, {1, brush, 12, 16}, {2, brush, 13, 17},
                {3, brush, 14, 18}, {0, open, 1, 5},    {2, open, 3, 7}};
    soldier& man = NewMan();
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.stance);
        man.stance = r.stance;
        man.set_pose(r.at, 0.0f);
        EXPECT_EQ(man.cover, r.cover);
        EXPECT_EQ(man.concealment, r.concealment);
    }

    const int slot = current_scenario->new_group();
    full_group& g = *group_slots[static_cast<std::size_t>(slot)];
    g.reset_for_scenario();
    g.side = g.player = 0;
    ASSERT_TRUE(g.build_from_row(1001, nullptr, kit::Random));  // a tank and its crew
    soldier* tank = g.first_soldier;
    ASSERT_TRUE(tank && tank->kind == SOLDIER_VEHICLE);
    soldier* crew = tank->list_next[5];
    ASSERT_NE(crew, nullptr);
    tank->stance = 2;
    crew->stance = 1;
    tank->set_pose(brush, 1.0f);
    EXPECT_EQ(tank->cover, 13);
    // His seat sets his stance: at the turret gun he stands in the hatch (3).
    const weapon_instance* seat = get_weapon_instance(crew->carried_weapons[0]);
    ASSERT_NE(seat, nullptr);
    ASSERT_EQ(seat->mount_kind, 1);
    EXPECT_EQ(crew->stance, 3);
    EXPECT_EQ(crew->cover, 14);
    EXPECT_EQ(crew->concealment, 18);
}

// Each tick a man faces the soldier in his target slot; with none, and no
// target point held, the last attacker who fired on him. Never while moving or
// turning, and a turn already waiting is not queued again.
TEST_F(Soldiers, FacingTheTargetOrTheLastAttacker)
{
    struct restore
    {
        std::array<float, 3> saved = stance_turn_seconds;
        ~restore() { stance_turn_seconds = saved; }
    } guard;
    stance_turn_seconds = {1.0f, 1.0f, 1.0f};
    soldier& man = NewMan();
    soldier& east = NewMan(12000, 1);
    soldier& north = NewMan(12000, 1);
    east.position = {10.0f, 0.0f, 0.0f};    // heading pi/2
    north.position = {0.0f, 0.0f, -10.0f};  // heading 0
    constexpr float kHalfPi = 1.5707964f;

    struct Row
    {
        const char* what;
        int action;
        bool target, turnWaiting, pointHeld;
        int firedOn;
        bool turns;
        float towards;
    } rows[] = {
        {"the target", 1, true, false, false, 0, true, kHalfPi},
        {"the target, while firing", 13, true, false, false, 0, true, kHalfPi},
        {"not while moving", 21, true, false, false, 0, false, 0.0f},
        {"not while running", 22, true, false, false, 0, false, 0.0f},
        {"not while crawling", 20, true, false, false, 0, false, 0.0f},
        {"not while turning", 4, true, false, false, 0, false, 0.0f},
        {"a turn already waits", 1, true, true, false, 0, false, 0.0f},
        {"the attacker", 1, false, false, false, 2, true, kHalfPi},
        {"not without fire", 1, false, false, false, 0, false, 0.0f},
        {"not with a point held", 1, false, false, true, 2, false, 0.0f},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        man.clear_actions();
        man.life_state = 1;
        man.action = r.action;
        man.heading = man.desired_heading = 0.0f;
        man.fire.target_slot = r.target ? east.slot : -1;
        man.fire.target_point.y = r.pointHeld ? 0.0f : -1.0f;
        man.fired_on_count = r.firedOn;
        man.last_attacker = &east;
        if (r.turnWaiting) man.queue_action(4, -1, 0, 0);
        man.turn_to_target();
        const int waiting = r.turnWaiting ? 1 : 0;
        EXPECT_EQ(man.find_action(4) >= 0 && man.actions.entries[static_cast<std::size_t>(waiting)].type == 4,
                  r.turns);
        if (r.turns)
        {
            EXPECT_NEAR(man.desired_heading, r.towards, 1e-4f);
        }
    }

    // A small turn is taken at once.
    man.clear_actions();
    man.action = 1;
    man.heading = 0.1f;
    man.fire.target_slot = north.slot;
    man.turn_to_target();
    EXPECT_EQ(man.heading, 0.0f);
    EXPECT_EQ(man.find_action(4), -1);

    // The tick faces the target after moving.
    man.clear_actions();
    man.heading = 0.0f;
    man.fire.target_slot = east.slot;
    man.tick(50);
    EXPECT_NEAR(man.desired_heading, kHalfPi, 1e-4f);
    EXPECT_GE(man.find_action(4), 0);
}

// Halting drops the rest of the route's waypoints: the next end of a path
// reports the arrival instead of walking on along the old route.
TEST_F(Soldiers, HaltingDropsTheOldRoutesWaypoints)
{
    soldier& man = NewMan();
    man.life_state = man.condition = 1;
    man.path_count = 3;
    man.path_index = 1;
    man.path[1].point = {20.0f, 0.0f, 20.0f};
    man.halt();
    EXPECT_EQ(man.path_index, 0);
    EXPECT_EQ(man.path_count, 0);
    EXPECT_EQ(man.destination.x, man.position.x);
    EXPECT_EQ(man.destination.z, man.position.z);
    man.orders.done = false;
    man.next_waypoint(0);
    EXPECT_TRUE(man.orders.done);
    EXPECT_EQ(man.find_action(21), -1);
}

// A halted man stands to the best cover close by; a crewman stays where he is.
TEST_F(Soldiers, AHaltedManStandsToCoverCloseBy)
{
    test_world world(16, 16);
    world.set(4, 3, 4);
    auto previous =
        exchange_battle_terrain_grid(std::make_unique<terrain_grid>(make_grid(world, make_elements())));
    hbtest::OnExit restore{[&] { exchange_battle_terrain_grid(std::move(previous)); }};
    for (int i = 0; i < elements_data_base->count; ++i)
        for (int k = 24; k <= 26; ++k) elements_data_base->rows[static_cast<std::size_t>(i)].word[k] = 100;
    elements_data_base->rows[4].word[13 + 1] = 50;  // brush hides a crouching man
    for (int crewRole : {0, 1})
    {
        SCOPED_TRACE(crewRole);
        soldier& man = NewMan();
        man.life_state = man.condition = 1;
        man.stance = 1;
        man.crew_role = crewRole;
        man.position = {11.0f, 0.0f, 11.0f};
        man.halt();
        EXPECT_FLOAT_EQ(man.destination.x, crewRole == 0 ? 10.0f : 11.0f);
        EXPECT_FLOAT_EQ(man.destination.z, crewRole == 0 ? 7.5f : 11.0f);
        EXPECT_EQ(man.action, 1);
    }
}
