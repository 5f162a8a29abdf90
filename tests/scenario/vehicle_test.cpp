// The per-battle vehicle record: stocks, crew on the mounts, outcomes, model
// parts found by frame tags, and the per-tick motion of those parts.
#include "sim/vehicle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "battle_fixture.h"
#include "platform/kit/frame.h"
#include "platform/kit/model.h"
#include "platform/kit/random.h"
#include "platform/kit/world.h"
#include "scenario/full_group.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "sim/presentation.h"
#include "sim/shells.h"
#include "sim/soldier_tick.h"
#include "support/guards.h"

namespace
{
constexpr float kPi = 3.14159265358979f;

// Lets a unique_ptr release a clump through ClumpDestroy in place of delete.
struct ClumpDeleter
{
    void operator()(kit::Clump* c) const { kit::ClumpDestroy(c); }
};
using ClumpPtr = std::unique_ptr<kit::Clump, ClumpDeleter>;

// Builds vehicles in two ways. TankGroup goes through the whole group set-up with a crew on the
// mounts, while Bare links one record to one unit and skips weapons and crew. TankRow and GroupRow
// return the data base's own rows, so a change has to be made before the build that reads it.
class Vehicles : public BattleTest
{
protected:
    vehicle_row& TankRow()
    {
        return Vehicle_data_base->rows[static_cast<std::size_t>(find_vehicle_row(1100))];
    }
    group_row& GroupRow(std::int32_t key)
    {
        return Group_data_base->rows[static_cast<std::size_t>(find_group_row(key))];
    }
    // A tank section of `crew` crewmen, built the way the battle builds it.
    full_group& TankGroup(int crew)
    {
        group_row& r = GroupRow(1001);
        // The first crew member words get soldier code 1002 and the remaining ones -1, which
        // leaves those places empty.
        for (int m = 0; m < group_row::kMemberCount; ++m)
            r.word[group_row::kFirstCode + m] = m < crew ? 1002 : -1;
        const int slot = current_scenario->new_group();
        full_group& g = *group_slots[static_cast<std::size_t>(slot)];
        g.reset_for_scenario();
        g.side = g.player = 0;
        EXPECT_TRUE(g.build_from_row(1001, nullptr, kit::Random));
        return g;
    }
    // Every unit and vehicle record of the case goes, so the next starts from empty slots.
    void DropUnits()
    {
        current_scenario->delete_battle_units();
        for (vehicle*& v : vehicle_slots)
        {
            delete v;
            v = nullptr;
        }
        scenario::clear_slot_arrays();
    }
    // A bare record and unit of kind `kind` for the part tests.
    vehicle& Bare(int kind, soldier*& unit)
    {
        const int s = current_scenario->new_soldier(1100, true);
        unit = soldier_slots[static_cast<std::size_t>(s)];
        const int vslot = current_scenario->new_vehicle();
        vehicle& v = *vehicle_slots[static_cast<std::size_t>(vslot)];
        v.reset(vslot);
        v.row = TankRow();
        v.unit = unit;
        v.unit_slot = unit->slot;
        unit->vehicle_slot = vslot;
        unit->kind = kind;
        unit->action = 1;
        unit->life_state = 0;
        return v;
    }
};

// --- set-up, stocks, crew ---

TEST_F(Vehicles, ArmourClassByVehicleClass)
{
    const struct
    {
        int vehicleClass, armour;
    } rows[] = {{0, 2}, {3, 2}, {4, 1}, {5, 1}, {6, 3}, {9, 3}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.vehicleClass);
        // Written to the data base row, because setup is given a row number and reads the class
        // from there.
        TankRow().word[vehicle_row::kVehicleClass] = r.vehicleClass;
        team t;
        vehicle v;
        v.reset(0);
        ASSERT_TRUE(v.setup(t, find_vehicle_row(1100), 1000));
        EXPECT_EQ(v.armour_class, r.armour);
        EXPECT_EQ(t.kind, r.armour);
    }
}

// A stock is (a + 600 - b) * base / 1000, with a and b drawn from 0 to 99. For a base of 10, a =
// 50 and b = 20 give 630 * 10 / 1000 = 6, and over the whole range the result is 5 or 6. A base of
// 3 gives 1 or 2.
TEST_F(Vehicles, StocksAreDrawnInOrderAndNeverZero)
{
    vehicle_row& base = TankRow();
    // With the other stocks at 0, four draws account for both results. The zero stocks that come
    // earlier must not draw, or the numbers replayed below would no longer line up.
    for (int i = 0; i < 40; ++i) base.word[vehicle_row::kFirstStocks + i] = 0;
    // Stocks lie five ammunition types to a mount, so the word is 5 * mount + type.
    base.word[vehicle_row::kFirstStocks + 1] = 10;      // primary mount 0, type 1
    base.word[vehicle_row::kSecondStocks + 5 * 2] = 3;  // secondary mount 2, type 0
    for (std::uint32_t seed = 1; seed < 200; ++seed)
    {
        SCOPED_TRACE(seed);
        HB_Util::srand(seed);
        // The added draw comes first, the subtracted one second; primary before secondary.
        const int a1 = HB_Util::rand() % 100, b1 = HB_Util::rand() % 100;
        const int a2 = HB_Util::rand() % 100, b2 = HB_Util::rand() % 100;
        const int first = (a1 + 600 - b1) * 10 / 1000;
        const int second = std::max(1, (a2 + 600 - b2) * 3 / 1000);
        HB_Util::srand(seed);
        team t;
        vehicle v;
        v.reset(0);
        ASSERT_TRUE(v.setup(t, find_vehicle_row(1100), 600));
        EXPECT_EQ(v.stock(0, 0, 1), first);
        EXPECT_TRUE(first == 5 || first == 6);
        EXPECT_EQ(v.stock(1, 2, 0), second);
        EXPECT_GE(second, 1);
        // The minimum of 1 is for stocks the row provides; a stock of 0 in the row stays 0.
        EXPECT_EQ(v.stock(0, 0, 0), 0);
        EXPECT_EQ(v.stock(0, 1, 0), 0);
    }
}

// mount_crew holds the primary mounts at 0 to 3 and the secondary ones at 4 to 7. Two men fill
// mount 0 primary and then mount 0 secondary, entries 0 and 4, before primary mount 1 gets its
// turn.
TEST_F(Vehicles, CrewMansMainKindThenOtherKindMountByMount)
{
    // Mount 0: a primary and a secondary weapon; mount 1: a primary one; primary is the main kind.
    vehicle_row& base = TankRow();
    const int mg = find_weapon_row(1006);
    for (int m = 0; m < 4; ++m)
        base.word[vehicle_row::kFirstWeapon + m] = base.word[vehicle_row::kSecondWeapon + m] = -1;
    base.word[vehicle_row::kFirstWeapon + 0] = base.word[vehicle_row::kFirstWeapon + 1] = mg;
    base.word[vehicle_row::kSecondWeapon + 0] = find_weapon_row(1050);
    // Type 0 for primary mounts 0 and 1; the second word is 5 further on because each mount has
    // five types.
    base.word[vehicle_row::kFirstStocks + 0] = base.word[vehicle_row::kFirstStocks + 5] = 50;
    base.word[vehicle_row::kSecondStocks + 1] = 20;
    base.word[vehicle_row::kMainMountKind] = 0;
    {
        full_group& g = TankGroup(2);
        const vehicle& v = *g.vehicle_record;
        EXPECT_GE(v.mount_crew[0], 0);   // mount 0 main (primary)
        EXPECT_EQ(v.mount_crew[1], -1);  // no one left for mount 1
        EXPECT_NE(v.mount_crew[0], v.mount_crew[4]);
        // The rest reads the secondary mount's man.
        const soldier* secondary = get_soldier(v.mount_crew[4]);  // mount 0 other (secondary)
        ASSERT_NE(secondary, nullptr);
        // A man carries the weapon of the mount he was given, so his first carried weapon tells
        // where he sits.
        EXPECT_EQ(secondary->carried_weapons[0], v.weapon_at(1, 0));
    }
    // A mount whose stocks are all 0 is passed over.
    for (int t = 0; t < 5; ++t) base.word[vehicle_row::kFirstStocks + t] = 0;
    // The stocks are read when a group is built, so the changed row needs a new group. With
    // primary mount 0 empty, the two men take secondary mount 0 and primary mount 1.
    full_group& g = TankGroup(2);
    const vehicle& v = *g.vehicle_record;
    EXPECT_EQ(v.mount_crew[0], -1);
    EXPECT_GE(v.mount_crew[4], 0);
    EXPECT_GE(v.mount_crew[1], 0);
}

// Posing a vehicle seats its crew: a man on a hull mount crouches facing the
// hull, one on a turret weapon stands in the hatch facing the turret, one on a
// mount that traverses on its own faces that mount, and a man with no weapon
// crouches facing the hull.
TEST_F(Vehicles, CrewTakeTheStanceAndHeadingOfTheirSeat)
{
    vehicle_row& base = TankRow();
    const int mg = find_weapon_row(1006);
    for (int m = 0; m < 4; ++m)
        base.word[vehicle_row::kFirstWeapon + m] = base.word[vehicle_row::kSecondWeapon + m] = -1;
    base.word[vehicle_row::kFirstWeapon + 0] = base.word[vehicle_row::kFirstWeapon + 1] = mg;
    base.word[vehicle_row::kSecondWeapon + 0] = find_weapon_row(1050);
    base.word[vehicle_row::kFirstStocks + 0] = base.word[vehicle_row::kFirstStocks + 5] = 50;
    base.word[vehicle_row::kSecondStocks + 1] = 20;
    base.word[vehicle_row::kMainMountKind] = 0;
    // Four men for three armed mounts, so one is left without a weapon and covers the last row of
    // the table.
    full_group& g = TankGroup(4);
    vehicle& v = *g.vehicle_record;
    soldier& tank = *v.unit;
    ASSERT_GE(v.mount_crew[0], 0);
    ASSERT_GE(v.mount_crew[1], 0);
    ASSERT_GE(v.mount_crew[4], 0);
    soldier* spare = nullptr;
    for (soldier* s = tank.list_next[5]; s; s = s->list_next[5])
    {
        // Stance 2 and heading 5 match none of the expected seats, so a man whom set_pose passed
        // over would be caught.
        s->stance = 2;
        s->heading = 5.0f;
        if (s->carried_weapons[0] < 0) spare = s;
    }
    ASSERT_NE(spare, nullptr);
    // Mount 1 has a model part turned a quarter round; the turret is turned half round.
    kit::Frame* part = kit::FrameCreate();
    // The record has to let go of the frame before the frame is destroyed. The guard does both
    // even if an ASSERT leaves the test early.
    hbtest::OnExit dropPart{[&]
                            {
                                v.mount_parts[1].frame = nullptr;
                                kit::FrameDestroy(part);
                            }};
    kit::FrameRotate(part, {0, 1, 0}, 90.0f, kit::Combine::Replace);
    v.mount_parts[1].frame = part;
    // The turret angle is in degrees relative to the hull, while headings are in radians: 180 adds
    // pi to the hull's 1.0.
    v.turret_angle = 180.0f;
    const float hull = 1.0f;
    tank.set_pose({100.0f, 0.0f, 100.0f}, hull);
    const float partHeading = v.part_heading(1);
    // Makes sure the mount's own heading is far enough from the hull's for the table to tell the
    // two apart.
    ASSERT_GT(std::fabs(partHeading - hull), 0.5f);
    const struct
    {
        const char* what;
        const soldier* man;
        int stance;
        float heading;
    } seats[] = {
        {"hull machine gun", get_soldier(v.mount_crew[0]), 1, hull},
        {"turret gun", get_soldier(v.mount_crew[4]), 3, hull + kPi},
        {"mount with its own traverse", get_soldier(v.mount_crew[1]), 1, partHeading},
        {"no weapon", spare, 1, hull},
    };
    for (const auto& s : seats)
    {
        SCOPED_TRACE(s.what);
        ASSERT_NE(s.man, nullptr);
        EXPECT_EQ(s.man->stance, s.stance);
        EXPECT_NEAR(s.man->heading, s.heading, 1e-4f);
        // The factor is 8 / (2 pi), which turns a heading into one of eight sectors: 1.0 gives 1
        // and 1 + pi gives 5.27, cut to 5.
        EXPECT_EQ(s.man->direction8, static_cast<int>(s.man->heading * 1.2732395f));
        EXPECT_EQ(s.man->position.x, 100.0f);
    }
    // A turret brought round past north wraps the man's heading into [0, 2 pi).
    v.turret_angle = 350.0f;
    tank.set_pose({100.0f, 0.0f, 100.0f}, 6.0f);
    // 350 degrees is 6.109 radians, so the sum is 12.109 and one full turn less gives 5.825.
    const float wrapped = 6.0f + 350.0f * 0.017453292f - 2.0f * kPi;
    const soldier* turretMan = get_soldier(v.mount_crew[4]);
    ASSERT_NE(turretMan, nullptr);
    EXPECT_NEAR(turretMan->heading, wrapped, 1e-4f);
}

// With two men the main gun and the hull machine gun are manned and the coaxial one, entry 5, is
// empty. Knocking out the main gun frees its man, and the next assignment puts him on the coaxial
// gun.
TEST_F(Vehicles, NoCrewOnAnAbandonedVehicleOrAKnockedOutMount)
{
    // The demo tank: main gun on secondary mount 0, hull MG primary 0, coax secondary 1.
    full_group& g = TankGroup(2);
    vehicle& v = *g.vehicle_record;
    ASSERT_GE(v.mount_crew[4], 0);
    ASSERT_GE(v.mount_crew[0], 0);
    EXPECT_EQ(v.mount_crew[5], -1);
    EXPECT_TRUE(v.knock_out_mount(1, 0));
    // Mount status uses the same numbering as mount_crew, so secondary mount 0 is entry 4. The
    // general damaged flag is set along with it.
    EXPECT_TRUE(v.status[4] && v.status[vehicle::kDamaged]);
    EXPECT_TRUE(v.weapon_disabled(1, 0));
    v.assign_crew_to_weapons();
    EXPECT_EQ(v.mount_crew[4], -1);
    EXPECT_GE(v.mount_crew[0], 0);
    EXPECT_GE(v.mount_crew[5], 0);
    // Kind 2 and mount 4 are one past the last valid values and are refused.
    EXPECT_FALSE(v.knock_out_mount(2, 0));
    EXPECT_FALSE(v.knock_out_mount(0, 4));
    EXPECT_TRUE(v.knock_out_mount(0, 3));  // no weapon there: true, nothing marked
    EXPECT_EQ(v.status[3], 0);
    // Abandoned status overrides the state of the single mounts: nobody is seated, and the men
    // lose the weapon they carried from a mount.
    v.status[vehicle::kAbandoned] = 1;
    v.assign_crew_to_weapons();
    for (int p = 0; p < 8; ++p) EXPECT_EQ(v.mount_crew[p], -1);
    for (const soldier* s = g.first_soldier; s; s = s->list_next[5])
        EXPECT_TRUE(s->kind != SOLDIER_MAN || s->carried_weapons[0] == -1);
}

// A tank team lays smoke through the first mount with smoke rounds, a man on
// it and the range: secondary mounts before primary ones.
TEST_F(Vehicles, ATankTeamLaysSmokeThroughItsMount)
{
    struct Case
    {
        const char* what;
        bool gunSmoke, mgSmoke;  // smoke stock on the main gun (secondary 0), the hull MG (primary 0)
        float range;
        bool abandoned;
        int firingMount;          // mount_crew index of the man who fires, -1 none
        bool shortSmoke = false;  // the mounts' smoke range 150, every other range 1000
    };
    const Case cases[] = {
        {"smoke on the main gun", true, false, 200.0f, false, 4},
        {"smoke on both: the secondary mount first", true, true, 200.0f, false, 4},
        {"smoke on the hull MG only", false, true, 200.0f, false, 0},
        {"no smoke rounds", false, false, 200.0f, false, -1},
        {"beyond the smoke range", true, false, 1600.0f, false, -1},
        {"abandoned", true, false, 200.0f, true, -1},
        {"beyond the smoke range, within the others", true, true, 200.0f, false, -1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        vehicle_row& base = TankRow();
        // Written before TankGroup, since the build turns the row's stocks into the vehicle's own.
        base.word[vehicle_row::kSecondStocks + 3] = c.gunSmoke ? 6 : 0;
        base.word[vehicle_row::kFirstStocks + 3] = c.mgSmoke ? 6 : 0;
        full_group& g = TankGroup(3);
        vehicle& v = *g.vehicle_record;
        ASSERT_GE(v.mount_crew[4], 0);
        ASSERT_GE(v.mount_crew[0], 0);
        team& t = *g.first_team;
        for (soldier* s = g.first_soldier; s; s = s->list_next[5])
        {
            s->condition = 1;
            s->fire_delay = -1;
            // Everyone is put at one point, so the distance to the target is c.range for both
            // mounts.
            s->set_pose({100.0f, 0.0f, 100.0f}, 0.0f);
        }
        t.update_centre();
        g.update_capabilities();
        // Whether the group can lay smoke follows from the stocks alone, so the cases beyond the
        // range still expect true here.
        EXPECT_EQ(g.can_smoke, c.gunSmoke || c.mgSmoke);
        if (c.abandoned) v.status[vehicle::kAbandoned] = 1;
        std::vector<std::pair<weapon_row*, weapon_row>> saved;
        // The weapon rows are shared data, so the edits must be undone after each case. If both
        // mounts use one row, the second copy already holds the changed ranges, and restoring in
        // forward order would leave those in place.
        hbtest::OnExit restoreRows{[&]
                                   {
                                       // Backwards: both mounts may share one row.
                                       for (auto it = saved.rbegin(); it != saved.rend(); ++it)
                                           *it->first = it->second;
                                   }};
        if (c.shortSmoke)
            for (int p : {0, 4})
            {
                weapon_row& w =
                    Weapon_data_base
                        ->rows[static_cast<std::size_t>(get_soldier(v.mount_crew[p])->weapon_row(0))];
                saved.emplace_back(&w, w);
                // With smoke reaching 150 and the other types 1000, a target at 200 separates a
                // check of the smoke range from a check of any other range.
                for (int type = 0; type < 5; ++type)
                    w.word[weapon_row::kFirstMaxRange + type] = type == 3 ? 150 : 1000;
            }
        const world_point point{100.0f, 0.0f, 100.0f - c.range};
        soldier* tank = nullptr;
        for (soldier* s = g.first_soldier; s; s = s->list_next[5])
            if (s->kind != SOLDIER_MAN) tank = s;
        ASSERT_NE(tank, nullptr);
        // A value other than 0, so that turning to the point, which lies at heading 0, becomes
        // visible.
        tank->desired_heading = 1.0f;
        EXPECT_EQ(t.fire_smoke(point), c.firingMount >= 0);
        // No mount could lay it: the tank turns to the point instead.
        if (c.firingMount < 0 && !c.abandoned)
        {
            EXPECT_EQ(tank->desired_heading, 0.0f);
        }
        // Both mounts are checked in each case, because a second mount firing as well would be
        // just as wrong as the wrong one firing.
        for (int p : {0, 4})
        {
            const soldier& man = *get_soldier(v.mount_crew[p]);
            SCOPED_TRACE(p);
            EXPECT_EQ(man.fire.engaged, p == c.firingMount);
            if (p == c.firingMount)
            {
                EXPECT_EQ(man.fire.ammunition_type, 3);
                EXPECT_FLOAT_EQ(man.fire.target_point.z, point.z);
                EXPECT_GT(man.fire.burst, 0);
            }
        }
        DropUnits();
    }
}

// A gun or vehicle does not aim itself: it stops and hands the point to its
// team, which lays smoke through a mount or attacks with the crew. On contact
// an engaged gun lays smoke with chance 800 in 1000, a vehicle with 500.
TEST_F(Vehicles, GunsAndVehiclesFireThroughTheirTeamAndLaySmokeOnContact)
{
    // Builds a tank group whose only possible smoke is on the main gun, then changes the kind of
    // its unit. The same group can so stand for a gun or a vehicle.
    auto ready = [this](int unitKind, bool smokeStock) -> full_group&
    {
        TankRow().word[vehicle_row::kSecondStocks + 3] = smokeStock ? 6 : 0;
        TankRow().word[vehicle_row::kFirstStocks + 3] = 0;
        full_group& g = TankGroup(3);
        for (soldier* s = g.first_soldier; s; s = s->list_next[5])
        {
            s->condition = 1;
            s->fire_delay = -1;
            s->set_pose({100.0f, 0.0f, 100.0f}, 0.0f);
        }
        g.first_team->update_centre();
        g.vehicle_record->unit->kind = unitKind;
        return g;
    };
    // Entry 4 is secondary mount 0, the main gun, where ready puts the smoke rounds.
    auto gunner = [](full_group& g) { return get_soldier(g.vehicle_record->mount_crew[4]); };
    auto done = [this] { DropUnits(); };
    const world_point point{100.0f, 0.0f, 40.0f};

    // Told to lay smoke or fire at a point or a man, the gun or vehicle stops and its crew do it.
    struct HandOff
    {
        int kind;
        int how;  // 0 smoke on the point, 1 fire on the point, 2 fire at a man there
    };
    for (const HandOff h : {HandOff{SOLDIER_VEHICLE, 0}, HandOff{SOLDIER_VEHICLE, 1}, HandOff{SOLDIER_GUN, 2},
                            HandOff{SOLDIER_VEHICLE, 2}})
    {
        SCOPED_TRACE(testing::Message() << "kind " << h.kind << " how " << h.how);
        full_group& g = ready(h.kind, h.how != 2);
        soldier& unit = *g.vehicle_record->unit;
        // A destination 200 away, so that stopping shows: afterwards the destination equals the
        // unit's own position.
        unit.destination = {100.0f, 0.0f, 300.0f};
        if (h.how == 2)
        {
            const int enemySlot = current_scenario->new_soldier(1000, false);
            ASSERT_GE(enemySlot, 0);
            soldier& enemy = *soldier_slots[static_cast<std::size_t>(enemySlot)];
            // The target needs the opposite side and is placed on the same point that the other
            // cases fire at, so one position check serves them all.
            enemy.side = 1 - unit.side;
            enemy.condition = 1;
            enemy.set_pose(point, 0.0f);
            EXPECT_TRUE(unit.fire_at_unit(enemySlot, false, false));
        }
        else
            EXPECT_TRUE(unit.fire_at_location(point, h.how == 0, false));
        EXPECT_FLOAT_EQ(unit.destination.z, unit.position.z);  // it stopped
        // The unit itself must not count as firing; the engagement belongs to the men on its
        // mounts.
        EXPECT_FALSE(unit.fire.engaged);
        bool crewFired = false;
        for (soldier* s = g.first_soldier; s; s = s->list_next[5])
            if (s->kind == SOLDIER_MAN && s->fire.engaged)
            {
                crewFired = true;
                EXPECT_FLOAT_EQ(s->fire.target_point.z, point.z);
                if (h.how != 2)
                {
                    EXPECT_EQ(s->fire.ammunition_type == 3, h.how == 0);
                }
            }
        EXPECT_TRUE(crewFired);
        done();
    }

    struct Case
    {
        int kind;
        int chance;
    };
    for (const Case c : {Case{SOLDIER_GUN, 800}, Case{SOLDIER_VEHICLE, 500}})
    {
        SCOPED_TRACE(c.kind);
        int fired = 0;
        for (std::uint32_t k = 1; k <= 24; ++k)
        {
            // The product wraps around in 32 bits, which is well defined for an unsigned type.
            // Neighbouring values of k end up as seeds far apart.
            const std::uint32_t seed = k * 2654435761u;  // spread, so the first draws spread
            full_group& g = ready(c.kind, true);
            soldier& unit = *g.vehicle_record->unit;
            g.engaged = true;
            // 200 from the vehicle, a distance at which the main gun could lay smoke in the test
            // before.
            g.threat_point = {100.0f, 0.0f, -100.0f};
            unit.smoke_timer.period = 0;
            HB_Util::srand(seed);
            // The test takes the draw first and then sets the seed again for the real call. A draw
            // of 650 means smoke for a gun, which needs less than 800, but none for a vehicle,
            // which needs less than 500.
            const bool expected = HB_Util::rand() % 1000 < c.chance;
            HB_Util::srand(seed);
            EXPECT_EQ(unit.smoke_contact(), expected) << "seed " << seed;
            const soldier* gun = gunner(g);
            ASSERT_NE(gun, nullptr);
            EXPECT_EQ(gun->fire.engaged, expected) << "seed " << seed;
            // The wait is set whether or not the draw succeeded, so a failed attempt cannot be
            // repeated on the next tick.
            EXPECT_EQ(unit.smoke_timer.period, 90000u);
            if (expected)
            {
                EXPECT_EQ(gun->fire.ammunition_type, 3);
            }
            fired += expected;
            done();
        }
        // Both outcomes must turn up among the 24 seeds, otherwise the comparison with the
        // expected draw would prove little.
        EXPECT_GT(fired, 0);
        EXPECT_LT(fired, 24);

        // Without smoke in any mount: nothing, and no draw.
        full_group& g = ready(c.kind, false);
        soldier& unit = *g.vehicle_record->unit;
        g.engaged = true;
        g.threat_point = {100.0f, 0.0f, -100.0f};
        unit.smoke_timer.period = 0;
        // An unchanged state shows that the smoke check comes before the draw.
        const std::uint32_t state = HB_Util::GetRandState();
        EXPECT_FALSE(unit.smoke_contact());
        EXPECT_EQ(HB_Util::GetRandState(), state);
        done();
    }
}

// --- outcomes ---

TEST_F(Vehicles, AbandoningAndImmobilisingChangeThePoseOnce)
{
    full_group& g = TankGroup(3);
    vehicle& v = *g.vehicle_record;
    soldier& tank = *v.unit;
    tank.clear_actions();
    EXPECT_TRUE(v.immobilise());
    EXPECT_TRUE(v.immobilised());
    const int queued = tank.find_action(24);
    EXPECT_GE(queued, 0);
    // Set by hand to stand for the queued action having been reached. The next call still reports
    // success but must not queue the pose a second time.
    tank.action = 24;  // showing the disabled pose
    tank.clear_actions();
    EXPECT_TRUE(v.immobilise());
    EXPECT_LT(tank.find_action(24), 0);  // not queued again

    tank.action = 1;
    tank.clear_actions();
    EXPECT_TRUE(v.abandon());
    EXPECT_GE(tank.find_action(25), 0);
    EXPECT_EQ(tank.condition, 3);
    EXPECT_EQ(g.status, GROUP_VEHICLE_ABANDONED);
    // The men who are still fit drop to morale level 6; those who are not fit are left out of the
    // check.
    for (const soldier* s = g.first_soldier; s; s = s->list_next[5])
        EXPECT_TRUE(s->kind != SOLDIER_MAN || !s->is_fit() || s->morale_level == 6);
    tank.clear_actions();
    // Here the test leaves the tank's action alone, and the repeated call still returns true
    // without queueing the pose.
    EXPECT_TRUE(v.abandon());
    EXPECT_LT(tank.find_action(25), 0);
}

// Every vehicle and gun group of the data set reports a knocked-out mount, an immobilised vehicle
// and a loss, by the kind of its group: tanks in one voice, guns in another, the same for both sides.
TEST_F(Vehicles, TheDataSetsVehicleGroupsSpeakTheirReportsByKind)
{
    struct Row
    {
        std::int32_t key;
        int side;
        int knockedOut, immobilised, destroyed;
    };
    // Event numbers by kind of group: 9, 8 and 10 for the tanks and 25, 24 and 26 for the guns.
    // Each kind appears once for either side, so a number that depended on the side would fail.
    const Row rows[] = {
        {1001, 0, 9, 8, 10}, {12002, 1, 9, 8, 10}, {1004, 0, 25, 24, 26}, {12001, 1, 25, 24, 26}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << "group " << r.key);
        const int slot = current_scenario->new_group();
        ASSERT_GE(slot, 0);
        full_group& g = *group_slots[static_cast<std::size_t>(slot)];
        g.reset_for_scenario();
        g.side = g.player = r.side;
        ASSERT_TRUE(g.build_from_row(r.key, nullptr, kit::Random));
        ASSERT_NE(g.vehicle_record, nullptr);
        vehicle& v = *g.vehicle_record;
        int mountKind = -1, mount = -1;
        // Looks for the first armed mount, primary ones before secondary. A mount without a weapon
        // would be no use, since knocking it out marks nothing.
        for (int k = 0; k < 2 && mountKind < 0; ++k)
            for (int m = 0; m < 4 && mountKind < 0; ++m)
                if (get_weapon_instance(v.weapon_at(k, m))) mountKind = k, mount = m;
        ASSERT_GE(mountKind, 0) << "no weapon on any mount";
        const int shooterSlot = current_scenario->new_soldier(r.side == 0 ? 12000 : 1000, false);
        soldier& shooter = *soldier_slots[static_cast<std::size_t>(shooterSlot)];
        shooter.side = 1 - r.side;
        // Clears what was recorded while the group was being built, leaving just the three reports
        // to compare.
        battle_presentation().clear();
        EXPECT_TRUE(v.knock_out_mount(mountKind, mount));
        EXPECT_TRUE(v.immobilise());
        v.destroy(&shooter, false);
        std::vector<std::pair<int, int>> spoken;  // event, side
        for (const presentation_record& p : battle_presentation().records())
            if (p.what == presentation_kind::speech) spoken.emplace_back(p.number, p.side);
        // The first two reports are spoken for the vehicle's own side and the loss for the
        // shooter's side. The list also fixes their order.
        const std::vector<std::pair<int, int>> expected = {
            {r.knockedOut, r.side}, {r.immobilised, r.side}, {r.destroyed, 1 - r.side}};
        EXPECT_EQ(spoken, expected);
        DropUnits();
    }
}

// A kill is counted in one of three words of the shooter's facts, chosen by the class of the
// victim's group, and destroy returns true when one was counted. The explosion is added to the
// shells in flight as weapon row 4 with ammunition 1.
TEST_F(Vehicles, DestroyingCreditsTheShooterAndExplodes)
{
    full_group& g = TankGroup(3);
    vehicle& v = *g.vehicle_record;
    const int shooterSlot = current_scenario->new_soldier(1000, false);
    soldier& shooter = *soldier_slots[static_cast<std::size_t>(shooterSlot)];
    shooter.side = 1;
    const std::size_t shells = shells_in_flight().size();
    // The tank section's class picks the counter word.
    const int c = g.row_data()->word[group_row::kClass];
    // Class 9 or 18 counts in word 29, class 12 or 19 in word 30, class 15 or 20 in word 31. Any
    // other class counts nowhere, shown as -1.
    const int word = ((c >= 8 && c <= 10) || c == 18)    ? 29
                     : ((c >= 11 && c <= 13) || c == 19) ? 30
                     : ((c >= 14 && c <= 16) || c == 20) ? 31
                                                         : -1;
    const int before = word >= 0 ? shooter.facts.word[word] : 0;
    EXPECT_EQ(v.destroy(&shooter, true), word >= 0);
    EXPECT_TRUE(v.destroyed() && v.immobilised());
    // max keeps the index valid when word is -1; the comparison then reads word 0 and expects 0.
    EXPECT_EQ(shooter.facts.word[std::max(word, 0)], word >= 0 ? before + 1 : before);
    ASSERT_EQ(shells_in_flight().size(), shells + 1);
    EXPECT_EQ(shells_in_flight().back().weapon_row, 4);
    EXPECT_EQ(shells_in_flight().back().ammo, 1);
    // Without a group nothing is credited.
    vehicle lone;
    lone.reset(0);
    EXPECT_FALSE(lone.destroy(&shooter, true));
    EXPECT_TRUE(lone.destroyed());
    EXPECT_EQ(shells_in_flight().size(), shells + 1);
}

// The traverse is 30 degrees, 0.5236 radians, to either side. A primary mount measures from the
// hull's 0.2, so 0.5 off bears and 0.54 does not.
TEST_F(Vehicles, AMountBearsWithinItsTraverse)
{
    soldier* unit = nullptr;
    vehicle& v = Bare(SOLDIER_VEHICLE, unit);
    unit->heading = 0.2f;
    const int row = find_weapon_row(1006);
    weapon_row& wr = Weapon_data_base->rows[static_cast<std::size_t>(row)];
    wr.word[weapon_row::kTraverse] = 30;
    weapon_instance w;
    w.weapon_row = row;
    w.mount_kind = 0;
    w.mount_index = 1;
    const struct
    {
        float heading;
        bool bears;
    } rows[] = {{0.2f, true},       {0.2f + 0.5f, true},        {0.2f + 0.54f, false}, {0.0f, true},
                {6.2831853f, true}, {6.2831853f - 0.4f, false}, {3.3f, false}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.heading);
        EXPECT_EQ(v.mount_can_bear(r.heading, &w), r.bears);
    }
    // A secondary mount refers to the turret.
    w.mount_kind = 1;
    // The turret bearing lies far from the hull, so the two references give opposite answers: 3.3
    // is 0.3 from the turret and now bears, while the hull's own 0.2 does not.
    v.turret_bearing = 3.0f;
    EXPECT_TRUE(v.mount_can_bear(3.3f, &w));
    EXPECT_FALSE(v.mount_can_bear(0.2f, &w));
    EXPECT_FALSE(v.mount_can_bear(0.2f, nullptr));
    // The call returns the stock as it then stands for that mount and type, and -1 when the third
    // argument is 2.
    EXPECT_EQ(v.use_ammunition(3, 1, 0, 0), v.stock(0, 0, 1));
    EXPECT_EQ(v.use_ammunition(1, 1, 2, 0), -1);
}

// --- model parts ---

kit::Frame* Child(kit::Frame* parent, kit::V3 offset)
{
    kit::Frame* f = kit::FrameCreate();
    kit::FrameTranslate(f, offset, kit::Combine::Replace);
    kit::FrameAddChild(parent, f);
    return f;
}

// Attaches the text as a user data array named tag, the form in which setup_model_parts finds it
// on a frame.
void Tag(kit::Frame* f, const std::string& text)
{
    kit::UserDataArray a;
    a.name = "tag";
    a.format = kit::UserDataFormat::Text;
    a.texts = {text};
    kit::FrameUserData(f)->push_back(std::move(a));
}

// An empty Skin object is enough to mark the geometry as skinned, which is what sets a crew figure
// apart from an ordinary part.
kit::Atomic* Add(kit::Clump* c, kit::Frame* f, bool skinned = false)
{
    kit::Atomic* a = kit::AtomicCreate();
    a->frame = f;
    kit::Geometry* g = kit::GeometryCreate(3);
    if (skinned) g->skin = std::make_unique<kit::Skin>();
    kit::AtomicSetGeometry(a, g);
    kit::GeometryDestroy(g);
    kit::ClumpAddAtomic(c, a);
    return a;
}

// A small model with one root frame, built part by part. Tagged hangs an atomic on each part
// unless told not to, because a mount tag on a frame without one is not read. Barrels are made
// with Child and Tag alone and are found all the same.
struct Model
{
    ClumpPtr clump{kit::ClumpCreate()};
    kit::Frame* root = nullptr;
    Model()
    {
        root = kit::FrameCreate();
        clump->SetFrame(root);
    }
    kit::Frame* Tagged(const std::string& text, kit::V3 at = {0, 0, 0}, bool atomic = true)
    {
        kit::Frame* f = Child(root, at);
        Tag(f, text);
        if (atomic) Add(clump.get(), f);
        return f;
    }
};

// The first number of a tag selects the part: 100 the turret, 105 to 108 primary mounts 0 to 3, 1
// and 2 a wheel on that side, 300 the muzzle, 2000 a hidden atomic. The numbers after a mount tag
// are its low and high arc.
TEST_F(Vehicles, TagsFindTurretMountsWheelsMuzzleAndHiddenAtomics)
{
    soldier* unit = nullptr;
    vehicle& v = Bare(SOLDIER_VEHICLE, unit);
    v.row.word[vehicle_row::kVehicleClass] = 0;
    // This word turns up below as the centre of the turret's part, mount_parts[4].
    v.row.word[140] = 10;
    Model m;
    kit::Frame* turret = m.Tagged("100 45 60");
    kit::Frame* hull = m.Tagged("105 120 360");
    kit::Frame* side = m.Tagged("107\t30");  // arc high missing: stays -1
    m.Tagged("108 90 91");                   // 90 stays, above 90 becomes 89
    m.Tagged("104 10 10 109");               // ignored tags
    // A word that is not a number reads as 0 and is passed over, so the 300 behind it still names
    // the muzzle.
    kit::Frame* muzzle = m.Tagged("crewman 300");
    kit::Frame* wheel = m.Tagged("1 3.0");
    kit::Frame* bare = m.Tagged("2");  // no roll length
    kit::Frame* hidden = m.Tagged("2000");
    m.Tagged("105 10 10", {0, 0, 0}, false);  // no atomic: not read
    kit::Atomic* figure = Add(m.clump.get(), m.root, true);
    // Cleared first, so the 1 checked below must come from the set-up.
    v.turret_flag = 0;
    EXPECT_EQ(v.setup_model_parts(v.slot, m.clump.get()), 1);
    EXPECT_EQ(v.turret_frame, turret);
    EXPECT_EQ(v.turret_flag, 1);
    EXPECT_EQ(v.mount_parts[4].frame, turret);
    EXPECT_EQ(v.mount_parts[4].arc_low, 45);
    EXPECT_EQ(v.mount_parts[4].arc_high, 60);
    EXPECT_EQ(v.mount_parts[4].centre, 10);
    // Still the first frame tagged 105, with its own arcs. The second one had no atomic, or it
    // would have replaced them with 10 and 10.
    EXPECT_EQ(v.mount_parts[0].frame, hull);
    // An arc above 90 becomes 89 unless it is 360, which stands: 120 and 360 are stored as 89 and
    // 360.
    EXPECT_EQ(v.mount_parts[0].arc_low, 89);
    EXPECT_EQ(v.mount_parts[0].arc_high, 360);
    EXPECT_EQ(v.mount_parts[2].frame, side);
    EXPECT_EQ(v.mount_parts[2].arc_low, 30);
    EXPECT_EQ(v.mount_parts[2].arc_high, -1);
    // Mount 1 has no tag in the model, so its frame stays null and its arc stays at -1.
    EXPECT_EQ(v.mount_parts[1].frame, nullptr);
    EXPECT_EQ(v.mount_parts[1].arc_low, -1);
    EXPECT_EQ(v.mount_parts[3].arc_low, 90);
    EXPECT_EQ(v.mount_parts[3].arc_high, 89);
    EXPECT_EQ(v.muzzle_frame, muzzle);
    ASSERT_EQ(v.wheel_count, 2);
    EXPECT_EQ(v.wheels[0].frame, wheel);
    EXPECT_EQ(v.wheels[0].side, 1);
    EXPECT_FLOAT_EQ(v.wheels[0].roll_length, 3.0f);
    // The starting angle is not fixed by the tag, so only its range from 0 up to 360 can be
    // checked.
    EXPECT_GE(v.wheels[0].angle, 0.0f);
    EXPECT_LT(v.wheels[0].angle, 360.0f);
    EXPECT_EQ(v.wheels[1].frame, bare);
    EXPECT_FLOAT_EQ(v.wheels[1].roll_length, 0.0f);
    EXPECT_EQ(v.hidden_atomics[0]->frame, hidden);
    EXPECT_EQ(v.hidden_atomics[1], nullptr);
    EXPECT_EQ(v.crew_figures[0], figure);
    EXPECT_EQ(v.crew_figure_count, 1);
}

// A model may hold more parts than the record has room for. Of 40 wheels 30 are kept and of 120
// figures 100, and the set-up still reports success. The oversized texts check that tag reading is
// bounded too.
TEST_F(Vehicles, ExtraWheelsAndCrewFiguresAreLeftOut)
{
    soldier* unit = nullptr;
    vehicle& v = Bare(SOLDIER_VEHICLE, unit);
    Model m;
    for (int i = 0; i < 40; ++i) m.Tagged("1 2.0");
    for (int i = 0; i < 120; ++i) m.Tagged("1500");
    m.Tagged(std::string(5000, '7'));           // one long token
    m.Tagged(std::string(2000, ' ') + "2000");  // past the bounded text: not read
    EXPECT_EQ(v.setup_model_parts(v.slot, m.clump.get()), 1);
    EXPECT_EQ(v.wheel_count, 30);
    EXPECT_EQ(v.crew_figure_count, 100);
    EXPECT_NE(v.crew_figures[99], nullptr);
    // The 2000 lies behind 2000 spaces, beyond the length that is read, so no hidden atomic is
    // found.
    EXPECT_EQ(v.hidden_atomics[0], nullptr);
}

// For vehicle class 2 the skinned figure is not stored, yet slot 0 stays reserved for it. The
// tagged figures start at slot 1, and the count of 3 includes the empty slot.
TEST_F(Vehicles, SkinnedFigureSlotStaysEmptyForWord24Of2)
{
    soldier* unit = nullptr;
    vehicle& v = Bare(SOLDIER_VEHICLE, unit);
    v.row.word[vehicle_row::kVehicleClass] = 2;
    Model m;
    Add(m.clump.get(), m.root, true);
    kit::Frame* f = m.Tagged("1501");
    kit::Frame* last = m.Tagged("1569");
    m.Tagged("1570");  // past the figure tags
    EXPECT_EQ(v.setup_model_parts(v.slot, m.clump.get()), 1);
    EXPECT_EQ(v.crew_figures[0], nullptr);
    ASSERT_NE(v.crew_figures[1], nullptr);
    EXPECT_EQ(v.crew_figures[1]->frame, f);
    ASSERT_NE(v.crew_figures[2], nullptr);
    EXPECT_EQ(v.crew_figures[2]->frame, last);
    EXPECT_EQ(v.crew_figures[3], nullptr);
    EXPECT_EQ(v.crew_figure_count, 3);
}

// The number after a barrel tag is a weapon key. Mounts 0, 2 and 3 carry the same gun and each
// gets its own barrel; tag 506 lands on mount 2, so the tag number does not simply count mounts.
// Mount 1 has no weapon and gets none.
TEST_F(Vehicles, BarrelsGoToTheMountsCarryingTheirWeapon)
{
    soldier* unit = nullptr;
    vehicle& v = Bare(SOLDIER_VEHICLE, unit);
    v.row.word[vehicle_row::kVehicleClass] = 0;
    const int mg = find_weapon_row(1006);
    const int key = Weapon_data_base->at(mg)->word[weapon_row::kKey];
    for (int m = 0; m < 4; ++m)
        v.row.word[vehicle_row::kFirstWeapon + m] = v.row.word[vehicle_row::kSecondWeapon + m] = -1;
    v.row.word[vehicle_row::kFirstWeapon + 0] = mg;
    v.row.word[vehicle_row::kFirstWeapon + 2] = mg;
    v.row.word[vehicle_row::kFirstWeapon + 3] = mg;
    // Made after the weapon words are written, since Bare leaves the record without instances and
    // the barrels are matched to the weapons on the mounts.
    ASSERT_TRUE(v.create_weapon_instances());
    Model m;
    kit::Frame* mount0 = m.Tagged("105 30 30", {1, 0, 0});
    kit::Frame* mount2 = m.Tagged("107 30 30", {-1, 0, 0});
    kit::Frame* b0 = Child(mount0, {0, 0, 2});
    Tag(b0, "505 " + std::to_string(key));
    kit::Frame* b1 = Child(mount2, {0, 0, 1});
    Tag(b1, "506 " + std::to_string(key));
    kit::Frame* stray = Child(m.root, {0, 0, 0});
    Tag(stray, "507 99999");  // no weapon of that key: changes nothing
    kit::Frame* mount3 = m.Tagged("108 30 30", {0, 0, 1});
    kit::Frame* b3 = Child(mount3, {0, 0, 1});
    Tag(b3, "508 " + std::to_string(key));
    kit::Frame* muzzle = m.Tagged("200", {1, 0, 3});
    EXPECT_EQ(v.setup_model_parts(v.slot, m.clump.get()), 1);
    EXPECT_EQ(v.mount_parts[0].barrel, b0);
    EXPECT_EQ(v.mount_parts[2].barrel, b1);
    EXPECT_EQ(v.mount_parts[1].barrel, nullptr);
    EXPECT_EQ(v.mount_parts[3].barrel, b3);
    // No turret: the main gun is primary mount 0's, from its barrel to the muzzle.
    EXPECT_EQ(v.turret_flag, 0);
    EXPECT_EQ(v.muzzle_frame, muzzle);
    // The barrel stands at z = 0 + 2 and the muzzle at z = 3 on the same x, so the length is 1. A
    // mount's muzzle offset is the barrel's place relative to the mount: 2 for mount 0 and 1 for
    // mount 2.
    EXPECT_NEAR(v.main_gun_length, 1.0f, 1e-5f);
    EXPECT_NEAR(v.mount_parts[0].muzzle_offset.z, 2.0f, 1e-5f);
    EXPECT_NEAR(v.mount_parts[2].muzzle_offset.z, 1.0f, 1e-5f);

    // A gun keeps its turret flag as it was and gets no muzzle offsets.
    soldier* gunUnit = nullptr;
    vehicle& gun = Bare(SOLDIER_GUN, gunUnit);
    gun.row.word[vehicle_row::kVehicleClass] = 4;
    gun.turret_flag = 0;
    Model g;
    kit::Frame* shield = g.Tagged("100 120 360", {0, 0, 0});
    Tag(Child(shield, {0, 0, 2}), "500 " + std::to_string(key));
    // Turret frame and arcs are found as for a tank, with 120 again stored as 89.
    EXPECT_EQ(gun.setup_model_parts(gun.slot, g.clump.get()), 1);
    EXPECT_EQ(gun.turret_frame, shield);
    EXPECT_EQ(gun.turret_flag, 0);
    EXPECT_EQ(gun.mount_parts[4].arc_low, 89);
    EXPECT_EQ(gun.mount_parts[4].arc_high, 360);
    EXPECT_FLOAT_EQ(gun.mount_parts[4].muzzle_offset.z, 0.0f);
}

// Plain functions, tested without a battle. Odd input yields a bounded result and no error: null
// and empty text give no tokens, and extra tokens are dropped.
TEST(VehicleTags, TokensAndNumbers)
{
    EXPECT_EQ(tag_tokens(" 100\t45\r\n60 ").size(), 3u);
    EXPECT_TRUE(tag_tokens("").empty());
    EXPECT_TRUE(tag_tokens(nullptr).empty());
    std::string many;
    for (int i = 0; i < 40; ++i) many += std::to_string(i) + " ";
    EXPECT_EQ(static_cast<int>(tag_tokens(many.c_str()).size()), kMaxTagTokens);
    // Only the first kMaxTagText characters are read.
    EXPECT_EQ(tag_tokens((std::string(kMaxTagText, ' ') + "7").c_str()).size(), 0u);
    EXPECT_EQ(tag_int("105"), 105);
    EXPECT_EQ(tag_int("crewman"), 0);
    // Digits at the start count and the rest is ignored; text without leading digits gives 0.
    EXPECT_EQ(tag_int("12abc"), 12);
    // Too large a whole number is held at 1000000000, while a real number too large for a float
    // becomes 0 and not infinity.
    EXPECT_EQ(tag_int("99999999999999999"), 1000000000);
    EXPECT_FLOAT_EQ(tag_real("3.0"), 3.0f);
    EXPECT_FLOAT_EQ(tag_real("x"), 0.0f);
    EXPECT_FLOAT_EQ(tag_real("1e99"), 0.0f);
}

// --- motion ---

TEST_F(Vehicles, MovingVehicleTurnsAtTheModeFactor)
{
    soldier* unit = nullptr;
    vehicle& v = Bare(SOLDIER_VEHICLE, unit);
    v.row.set_real(29, 30.0f);
    v.move_mode = 4;
    // Having a spline is what makes the unit count as moving, so that the mode factor applies.
    unit->route.spline.reset(kit::SplineCreate({{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}}));
    unit->action = 4;
    unit->anim.turn_left = false;
    unit->heading = 1.0f;
    unit->turn_vehicle(1.0f);
    EXPECT_NEAR(unit->heading - 1.0f, 12.0f * 0.017453292f, 1e-5f);
    EXPECT_NEAR(v.hull_turn_step, 12.0f * 0.017453292f, 1e-5f);
    // The animation is slowed by the same factor as the turn, which keeps the two in step.
    EXPECT_FLOAT_EQ(unit->anim.animation_speed, 0.4f);
    unit->anim.turn_left = true;
    unit->turn_vehicle(0.5f);
    EXPECT_NEAR(v.hull_turn_step, -6.0f * 0.017453292f, 1e-5f);
    // Without a route the whole rate; a rate of 0 does not turn; another action clears the step.
    unit->route.spline.reset();
    unit->turn_vehicle(1.0f);
    EXPECT_NEAR(v.hull_turn_step, -30.0f * 0.017453292f, 1e-5f);
    v.row.set_real(29, 0.0f);
    unit->turn_vehicle(1.0f);
    EXPECT_FLOAT_EQ(v.hull_turn_step, 0.0f);
    unit->action = 1;
    unit->turn_vehicle(1.0f);
    EXPECT_FLOAT_EQ(v.hull_turn_step, 0.0f);
    const struct
    {
        int mode;
        float factor;
    } modes[] = {{2, 1.0f}, {3, 0.1f}, {4, 0.4f}, {5, 0.95f}, {6, 1.0f}, {7, 1.0f}};
    for (const auto& m : modes)
    {
        v.move_mode = m.mode;
        float x = 10.0f;
        // The function scales its argument in place and also returns the factor, so x starts from
        // 10 again for each mode.
        EXPECT_FLOAT_EQ(unit->move_mode_factor(x), m.factor) << m.mode;
        EXPECT_FLOAT_EQ(x, 10.0f * m.factor) << m.mode;
    }
}

TEST_F(Vehicles, TurnTimeComesFromTheRowsRealTurnRate)
{
    soldier* unit = nullptr;
    vehicle& v = Bare(SOLDIER_VEHICLE, unit);
    v.row.set_real(29, 30.0f);
    unit->heading = 0.0f;
    unit->clear_actions();
    // A quarter turn at 30 degrees per second: 3 s of turning.
    unit->turn_towards({unit->position.x + 50.0f, unit->position.y, unit->position.z}, 0);
    const int i = unit->find_action_value(208);
    ASSERT_GE(i, 0);
    EXPECT_NEAR(unit->actions.entries[i].duration, 3000, 2);
    // Moving in mode 4, the rate is 0.4 of it.
    unit->clear_actions();
    // On a route in mode 4 the rate is 30 * 0.4 = 12 degrees per second, and 90 / 12 gives 7.5
    // seconds. The old entry was cleared, so the search can only find the new one.
    v.move_mode = 4;
    unit->route.spline.reset(kit::SplineCreate({{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}}));
    unit->turn_towards({unit->position.x + 50.0f, unit->position.y, unit->position.z}, 0);
    const int j = unit->find_action_value(208);
    ASSERT_GE(j, 0);
    EXPECT_NEAR(unit->actions.entries[j].duration, 7500, 3);
    // A rate of 0 does not turn.
    unit->route.spline.reset();
    unit->clear_actions();
    // Dividing the angle by this rate would give no usable duration, so no turn may be queued at
    // all.
    v.row.set_real(29, 0.0f);
    unit->turn_towards({unit->position.x + 50.0f, unit->position.y, unit->position.z}, 0);
    EXPECT_LT(unit->find_action_value(208), 0);
}

TEST_F(Vehicles, GunsAndInfantryTurnOnTheSpotAndStopOnTheHeading)
{
    soldier* gun = nullptr;
    Bare(SOLDIER_GUN, gun);
    gun->action = 4;
    gun->heading = 1.0f;
    gun->desired_heading = 1.5f;
    gun->anim.turn_left = false;
    // A gun turns 0.2244 radians in a second: 1.0 goes to 1.2244 and then 1.4488. The third step
    // would reach 1.6732, beyond the wanted 1.5, so the heading is set to 1.5 exactly and the
    // animation stops.
    gun->turn_in_place(1.0f);
    EXPECT_NEAR(gun->heading, 1.22439769f, 1e-6f);
    EXPECT_FLOAT_EQ(gun->anim.animation_speed, 1.0f);
    gun->turn_in_place(1.0f);
    gun->turn_in_place(1.0f);
    EXPECT_FLOAT_EQ(gun->heading, 1.5f);
    EXPECT_FLOAT_EQ(gun->anim.animation_speed, 0.0f);
    EXPECT_FLOAT_EQ(gun->anim.playback_multiplier, 0.0f);

    const int s = current_scenario->new_soldier(1000, false);
    soldier& man = *soldier_slots[static_cast<std::size_t>(s)];
    man.kind = SOLDIER_MAN;
    man.action = 4;
    man.crew_role = 0;
    man.heading = 0.5f;
    // Far enough away that the steps below are not cut short by reaching it.
    man.desired_heading = 3.0f;
    man.anim.turn_left = false;
    // The frame count comes from the animation's record; the demo rifle turn (4) has 15 frames.
    man.anim.current_animation = 4;
    const anim_record* rec = animation_record_for(4);
    ASSERT_NE(rec, nullptr);
    const int frames = std::max(1, rec->word[anim_record::kFrameCount]);
    man.turn_in_place(0.1f);
    // The turn is 15 / frames * time * pi, so with 15 frames a tenth of a second gives 0.314
    // radians. An animation with more frames turns the man more slowly.
    EXPECT_NEAR(man.heading - 0.5f, 15.0f / static_cast<float>(frames) * 0.1f * kPi, 1e-5f);
    // A record without frames turns as one frame, never to infinity.
    man.anim.current_animation = 11999;
    man.heading = 0.5f;
    man.turn_in_place(0.01f);
    EXPECT_TRUE(std::isfinite(man.heading));
    // Crew and vehicles do not turn here.
    man.crew_role = 1;
    const float h = man.heading;
    man.turn_in_place(1.0f);
    EXPECT_FLOAT_EQ(man.heading, h);
}

// Target and bearing are headings in radians, while the turret's angle and step are degrees
// relative to the hull. At 20 degrees per second half a second swings 10 degrees, well short of
// the 28.6 to the target at 1.5.
TEST_F(Vehicles, TurretTraversesToItsTargetAndStops)
{
    soldier* unit = nullptr;
    vehicle& v = Bare(SOLDIER_VEHICLE, unit);
    v.row.set_real(31, 20.0f);
    Model m;
    kit::Frame* turret = m.Tagged("100 360 360");
    ASSERT_EQ(v.setup_model_parts(v.slot, m.clump.get()), 1);
    ASSERT_EQ(v.turret_frame, turret);
    unit->heading = 1.0f;
    v.turret_target = 1.005f;  // 0.005 off: no step
    unit->traverse_turret(0.05f);
    EXPECT_FLOAT_EQ(v.turret_step, 0.0f);
    EXPECT_FLOAT_EQ(v.turret_angle, 0.0f);
    v.turret_target = 1.5f;
    unit->traverse_turret(0.5f);
    EXPECT_FLOAT_EQ(v.turret_step, 10.0f);
    EXPECT_FLOAT_EQ(v.turret_angle, 10.0f);
    // A target closer than one tick's swing is met, not passed.
    v.turret_angle = 0.0f;
    v.turret_target = 1.05f;
    unit->traverse_turret(0.5f);
    // 0.05 radians is 2.86 degrees, less than the 10 the turret could swing, so the step is cut to
    // that. The second call then finds it on target and takes no step.
    EXPECT_NEAR(v.turret_step, 0.05f * 57.295776f, 1e-3f);
    unit->traverse_turret(0.5f);
    EXPECT_NEAR(v.turret_bearing, 1.05f, 1e-4f);
    EXPECT_FLOAT_EQ(v.turret_step, 0.0f);
    // Going down wraps into [0, 360]; the step never passes the target.
    v.turret_target = 0.5f;
    v.turret_angle = 0.0f;
    // Ten seconds of ticks for a swing of 28.6 degrees that needs about 1.5, so the turret has
    // long settled. The tolerance allows for the small error at which no further step is taken.
    for (int i = 0; i < 200; ++i) unit->traverse_turret(0.05f);
    EXPECT_NEAR(v.turret_bearing, 0.5f, 0.011f);
    EXPECT_GE(v.turret_angle, 0.0f);
    EXPECT_LE(v.turret_angle, 360.0f);
    EXPECT_FLOAT_EQ(v.turret_step, 0.0f);
    // The frame is turned by the stored angle (heading up = rotation down about Y).
    kit::Matrix* mm = kit::FrameGetMatrix(turret);
    *mm = kit::Matrix{};
    kit::FrameUpdate(turret);
    v.turret_target = 0.0f;
    v.turret_angle = 90.0f;
    unit->traverse_turret(0.05f);
    // Needs the full 90 degrees: a turret one degree off, which is one tick at this rate, would
    // read -0.99985 and miss the tolerance.
    EXPECT_NEAR(kit::FrameGetLTM(turret).at.x, -1.0f, 1e-5f);
}

// The tag allows 30 degrees one way and 20 the other. The mount is asked to go 2 radians, 115
// degrees, in either direction and has to stop at 20 and at -30.
TEST_F(Vehicles, LimitedMountStopsAtItsArc)
{
    soldier* unit = nullptr;
    vehicle& v = Bare(SOLDIER_VEHICLE, unit);
    Model m;
    kit::Frame* mg = m.Tagged("105 30 20");
    ASSERT_EQ(v.setup_model_parts(v.slot, m.clump.get()), 1);
    ASSERT_EQ(v.mount_parts[0].frame, mg);
    // A window that does not wrap past north and leaves both bearings asked for outside it.
    v.mount_parts[0].centre = 180;
    for (const float target : {2.0f, -2.0f})
    {
        SCOPED_TRACE(target);
        v.mount_parts[0].angle = 0.0f;
        // Each tick starts the frame from identity, so rotations do not pile up on it from one
        // pass to the next.
        for (int i = 0; i < 100; ++i)
        {
            *kit::FrameGetMatrix(mg) = kit::Matrix{};
            kit::FrameUpdate(mg);
            // Always short of the bearing: it keeps asking.
            v.mount_parts[0].desired_bearing = std::fmod(v.part_heading(0) + target + 6.2831853f, 6.2831853f);
            unit->traverse_mounts(0.1f);
        }
        EXPECT_FLOAT_EQ(v.mount_parts[0].angle, target > 0 ? 20.0f : -30.0f);
    }
    // Mount part 4 rides with the turret and is never stepped here.
    v.mount_parts[4].frame = mg;
    v.mount_parts[4].desired_bearing = 1.0f;
    unit->traverse_mounts(0.1f);
    // The angle stays 0 although a bearing was asked for, since the loop over the mounts leaves
    // this part to the turret.
    EXPECT_FLOAT_EQ(v.mount_parts[4].angle, 0.0f);
}

// A wheel turns 360 degrees for each roll length covered, so a distance of 1 with a length of 3
// gives 120. On the spot there is no distance, and the roll follows the playback of the turning
// animation.
TEST_F(Vehicles, WheelsRollWithDistanceAndTurnsOnTheSpot)
{
    soldier* unit = nullptr;
    vehicle& v = Bare(SOLDIER_VEHICLE, unit);
    Model m;
    m.Tagged("1 3.0");
    m.Tagged("2 3.0");
    m.Tagged("1");  // no roll length: never rolls
    ASSERT_EQ(v.setup_model_parts(v.slot, m.clump.get()), 1);
    v.wheels[0].angle = 300.0f;
    v.wheels[1].angle = 0.0f;
    v.wheels[2].angle = 10.0f;
    unit->action = 1;
    unit->roll_wheels(1.0f, 0.05f);
    EXPECT_NEAR(v.wheels[0].angle, 61.0f, 1e-3f);
    EXPECT_NEAR(v.wheels[1].angle, 120.0f, 1e-3f);
    EXPECT_FLOAT_EQ(v.wheels[2].angle, 10.0f);
    // Turning right on the spot without a route: side 1 rolls, side 2 stays.
    unit->action = 4;
    unit->anim.turn_left = false;
    unit->anim.playback_multiplier = 0.6f;
    v.wheels[0].angle = v.wheels[1].angle = 0.0f;
    unit->roll_wheels(0.0f, 0.05f);
    // 0.6 / 3 * 100 is 20 degrees, for the side on the outside of a right turn.
    EXPECT_NEAR(v.wheels[0].angle, 0.6f / 3.0f * 100.0f, 1e-4f);
    EXPECT_FLOAT_EQ(v.wheels[1].angle, 0.0f);
    EXPECT_FLOAT_EQ(v.wheels[2].angle, 10.0f);
    // A gun rolls its other side backward, at a fifth of the rate.
    unit->kind = SOLDIER_GUN;
    unit->anim.turn_left = true;
    v.wheels[0].angle = v.wheels[1].angle = 0.0f;
    unit->roll_wheels(0.0f, 0.05f);
    // 0.6 / 3 * 20 is 4 degrees. Turning left, side 2 goes forward by 4 while side 1 goes back by
    // 4, and the negative angle is kept as it is.
    EXPECT_NEAR(v.wheels[1].angle, 0.6f / 3.0f * 20.0f, 1e-4f);
    EXPECT_NEAR(v.wheels[0].angle, -0.6f / 3.0f * 20.0f, 1e-4f);
}
}  // namespace
