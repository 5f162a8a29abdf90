// Tanks and guns in the demo battle, headless: a tank drives, turns its turret
// on a squad, fires and hits; a gun crew fires only within its traverse; the
// run hashes the same twice; a main gun with a big flash is spent on its key frame;
// rifle fire never hurts a tank, a tank gun knocks one out; a gun shot is spent once.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "demodata/headless_battle.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/group_order.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/shells.h"
#include "sim/terrain_grid.h"
#include "sim/vehicle.h"
#include "sim/weapon_evaluation.h"
#include "support/guards.h"
#include "support/test_env.h"

namespace
{
constexpr float kPi = 3.14159265358979f;

// Walks the scenario's unit list and returns the first unit of that side and kind that has a
// vehicle. Null when there is none, so each test asserts the result before using it.
soldier* VehicleUnit(int side, int kind)
{
    for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
        if (s->side == side && s->kind == kind && s->get_vehicle()) return s;
    return nullptr;
}

// Men are matched by the address of their vehicle's unit, so pass the unit's own record, not a
// copy. Men who are no longer fit are included; callers filter them where it matters.
std::vector<soldier*> Crew(const soldier& unit)
{
    std::vector<soldier*> crew;
    for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
        if (s->crew_role == 1 && s->vehicle_unit == &unit) crew.push_back(s);
    return crew;
}

// The side's men on foot. Vehicle and gun crews (crew_role 1) are left out, so placing or counting
// the squad does not touch them. Men already hit stay in the list, and Hit depends on that.
std::vector<soldier*> Squad(int side)
{
    std::vector<soldier*> men;
    for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
        if (s->side == side && s->kind == SOLDIER_MAN && s->crew_role != 1) men.push_back(s);
    return men;
}

// Stands the side's squad in a line at x, from z on.
void PlaceSquad(int side, float x, float z)
{
    int i = 0;
    for (soldier* s : Squad(side))
    {
        // The height is kept and the men stand 3 units apart: from z = 150 they are at 150, 153,
        // 156 and so on.
        const world_point p{x, s->position.y, z + 3.0f * static_cast<float>(i++)};
        s->set_pose(p, 0.0f);
        // The destination moves with the man, so no goal from before the move is left.
        s->destination = p;
    }
}

// Headings are radians from north, which is lower z, and grow toward the east: heading h points
// along (sin h, -cos h), so half pi faces higher x.
void Place(soldier& unit, float x, float z, float heading)
{
    const world_point p{x, unit.position.y, z};
    unit.set_pose(p, heading);
    unit.destination = p;
}

// Counts men whose condition is no longer 1. It reads the present state, not a tally of hits, so a
// man hit twice counts once.
int Hit(int side)
{
    int n = 0;
    for (soldier* s : Squad(side)) n += s->condition != 1 ? 1 : 0;
    return n;
}

// The shortest angle between two bearings across the wrap: 0.1 and 6.2 differ by 6.1, more than
// pi, which gives about 0.18. Only one turn is undone, so the two must be less than a full turn
// apart.
float Gap(float a, float b)
{
    float d = std::fabs(a - b);
    return d > kPi ? 2.0f * kPi - d : d;
}
}  // namespace

TEST(VehicleBattle, ATankDrivesTurnsItsTurretOnASquadAndFires)
{
    hbtest::TempWorkDir dir;
    // One hash for each tick of each run, 3600 in all. Comparing the whole lists at the end
    // catches runs that part for a while, not just runs that end differently.
    std::vector<std::uint64_t> hashes[2];
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        // Both runs get the same number but a directory of their own, so the second cannot pick up
        // files the first one wrote.
        demodata::HeadlessBattle battle(dir.Path() / ("b" + std::to_string(run)), 7);
        ASSERT_TRUE(battle.ok());
        current_scenario->basic_training = true;  // only the fire this test orders
        // The shells in flight are reached through free functions, not through the battle object,
        // and they feed the state hash. A shell left from an earlier run would make the two lists
        // of hashes differ.
        free_shells();
        soldier* tank = VehicleUnit(0, SOLDIER_VEHICLE);
        ASSERT_NE(tank, nullptr);
        vehicle& v = *tank->get_vehicle();
        ASSERT_NE(v.turret_frame, nullptr);  // the model's parts were found
        EXPECT_EQ(v.turret_flag, 1);
        EXPECT_EQ(v.wheel_count, 12);   // the Sherman's six road wheels a side
        ASSERT_GE(v.mount_crew[4], 0);  // the main gun is manned
        PlaceSquad(1, 150.0f, 150.0f);
        Place(*tank, 100.0f, 170.0f, 0.0f);  // facing north, the squad to the east

        // Drive 20 units north.
        const world_point start = tank->position;
        // The order is for the tank's group and is dated one turn past the present one. The same
        // script is handed to each of the 600 ticks below.
        const std::vector<demodata::scripted_order> script{
            {battle.Turn() + 1, tank->group_slot, 100.0f, 150.0f, 1}};
        float wheel = v.wheels[0].angle;
        // Both are latched over the whole drive: the route may be used up by the last tick, and a
        // wheel is compared with its angle one tick earlier because it can come round to its
        // starting angle again.
        bool rolled = false, hadRoute = false;
        for (int t = 0; t < 600; ++t)
        {
            battle.Tick(script);
            hadRoute |= tank->has_route();
            rolled |= v.wheels[0].angle != wheel;
            wheel = v.wheels[0].angle;
            hashes[run].push_back(battle.Hash());
        }
        EXPECT_TRUE(hadRoute);
        EXPECT_TRUE(rolled);
        // Half of the 20 units ordered is enough, which leaves room for a tank that stops short.
        EXPECT_GT(std::hypot(tank->position.x - start.x, tank->position.z - start.z), 10.0f);

        // The crew opens fire on the nearest man; sight counts from now on, and the tank's own
        // infantry stands far off, so the squad's losses are the tank's.
        current_scenario->basic_training = false;
        PlaceSquad(0, 20.0f, 20.0f);
        // The German gun and tank are left empty: only the squad faces the tank.
        for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
            if (s->side == 1 && s->kind != SOLDIER_MAN && s->get_vehicle()) s->get_vehicle()->abandon();
        // Taken once, before the fight, as the yardstick for how far the turret has swung.
        const float hull = tank->heading;
        bool turned = false;
        int shells = 0;
        for (int t = 0; t < 3000; ++t)
        {
            if (t % 10 == 0)
                for (soldier* c : Crew(*tank))
                {
                    // A man already engaged is left alone, so his attack is not started afresh
                    // every ten ticks.
                    if (!c->is_fit() || c->fire.engaged) continue;
                    soldier* best = nullptr;
                    float bestD = 1e9f;
                    for (soldier* e : Squad(1))
                    {
                        const float d =
                            std::hypot(e->position.x - tank->position.x, e->position.z - tank->position.z);
                        // The nearest man who can still fight. The strict comparison keeps the
                        // first in list order on a tie, so both runs choose alike.
                        if (e->is_fit() && !e->out_of_action && d < bestD) bestD = d, best = e;
                    }
                    // The result is not checked: a crewman whose order is refused is still not
                    // engaged and is asked again ten ticks later.
                    if (best) c->fire_at_unit(best->slot, false, false);
                }
            // The squad holds its fire: the test watches the tank's.
            for (soldier* e : Squad(1))
            {
                // Set again before each tick, because the tick itself may count the delay down or
                // give the man a new target.
                e->fire_delay = 100000;
                e->fire.engaged = false;
            }
            const std::size_t before = shells_in_flight().size();
            battle.Tick();
            // Counts ticks in which the list grew, not shells: two launched together count as one,
            // and a launch that coincides with a landing does not show. It is a lower bound,
            // enough for the check that some were fired.
            shells += static_cast<int>(shells_in_flight().size() > before);
            hashes[run].push_back(battle.Hash());
            // The turret must have a target bearing, have reached it, and point well away from the
            // old hull heading. Bearing 1.55 with target 1.57 and hull 0.1 passes: the gaps are
            // 0.02 and 1.45.
            if (v.turret_target != 0.0f && Gap(v.turret_bearing, v.turret_target) < 0.05f &&
                Gap(v.turret_bearing, hull) > 0.5f)
                turned = true;
        }
        EXPECT_TRUE(turned);  // the turret came round toward the squad, the hull did not
        EXPECT_GT(shells, 0);
        EXPECT_GT(Hit(1), 0);
        RecordProperty("squad_hit", Hit(1));
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

TEST(VehicleBattle, AGunCrewFiresWithinItsTraverseOnly)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    free_shells();
    // Everyone else stands far off and holds fire.
    PlaceSquad(0, 20.0f, 20.0f);
    PlaceSquad(1, 30.0f, 20.0f);
    for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
        if (s->kind != SOLDIER_MAN && s->get_vehicle() && s->kind != SOLDIER_GUN) s->get_vehicle()->abandon();
    soldier* gun = VehicleUnit(1, SOLDIER_GUN);
    ASSERT_NE(gun, nullptr);
    vehicle& v = *gun->get_vehicle();
    // Fixed in place: it cannot turn to follow the target.
    v.status[vehicle::kImmobilised] = 1;
    const std::vector<soldier*> crew = Crew(*gun);
    ASSERT_FALSE(crew.empty());
    soldier* layer = nullptr;
    // The man who fires the gun is the one whose first carried weapon is the very instance mounted
    // on the vehicle.
    for (soldier* c : crew)
        if (v.weapon_at(0, 0) == c->carried_weapons[0]) layer = c;
    ASSERT_NE(layer, nullptr);
    const struct
    {
        float bearing;  // of the target from the gun's heading
        bool fires;
    } rows[] = {{0.2f, true}, {1.2f, false}, {-1.2f, false}, {-0.3f, true}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.bearing);
        // The gun, the target and the layer are all reset for each row, so a shot or an action
        // from one bearing does not carry over to the next.
        Place(*gun, 120.0f, 150.0f, 0.5f);
        gun->clear_actions();
        // One enemy man at 40 units on that bearing.
        soldier* target = nullptr;
        // Without a break this ends on the last fit man. He is looked up anew for each row because
        // an earlier row may have hit the previous target.
        for (soldier* s : Squad(0))
            if (s->is_fit()) target = s;
        ASSERT_NE(target, nullptr);
        // The bearing is added to the gun's heading of 0.5. For 0.2 the sum is 0.7, which puts the
        // man at about x = 145.8, z = 119.4.
        const float h = 0.5f + r.bearing;
        Place(*target, 120.0f + 40.0f * std::sin(h), 150.0f - 40.0f * std::cos(h), 0.0f);
        target->spotted = true;
        layer->fire.reset_target();
        // Below zero means ready here: the loop gives the fire order only then, so a delay left
        // from the previous row would hold it back.
        layer->fire_delay = -1;
        int fired = 0;
        // A row that should fire stops at its first shell; one that should not has to stay silent
        // for all 400 ticks.
        for (int t = 0; t < 400 && fired == 0; ++t)
        {
            if (!layer->fire.engaged && layer->fire_delay < 0) layer->fire_at_unit(target->slot, false, true);
            // Shells are matched by firer, so another unit's shell does not count. The look comes
            // before the tick, so a launch is noticed on the next pass.
            for (const shell_in_flight& s : shells_in_flight()) fired += s.firer == layer->slot ? 1 : 0;
            for (soldier* s : Squad(0)) s->fire_delay = 100000;
            battle.Tick();
        }
        EXPECT_EQ(fired > 0, r.fires);
        // The next row has the same firer, so a shell still in flight would count as its shot at
        // once.
        free_shells();
    }
}

TEST(VehicleBattle, AMainGunWithABigFlashIsSpentOnItsKeyFrameOnly)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    free_shells();
    soldier* tank = VehicleUnit(0, SOLDIER_VEHICLE);
    ASSERT_NE(tank, nullptr);
    vehicle& v = *tank->get_vehicle();
    const int main = v.row.word[vehicle_row::kMainMountKind];
    ASSERT_TRUE(main == 0 || main == 1);
    // Each mount kind has its crew in a block of four: with main = 1 the main gunner is entry 4
    // and the hull gunner entry 0.
    soldier* gunner = get_soldier(v.mount_crew[main * 4]);
    soldier* hullGunner = get_soldier(v.mount_crew[(1 - main) * 4]);
    ASSERT_NE(gunner, nullptr);
    ASSERT_NE(hullGunner, nullptr);
    Place(*tank, 100.0f, 150.0f, 0.0f);
    soldier* target = Squad(1).front();
    Place(*target, 100.0f, 170.0f, 0.0f);

    weapon_row* rows[2] = {};
    int flashWas[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        const weapon_instance* w = get_weapon_instance((i == 0 ? gunner : hullGunner)->carried_weapons[0]);
        ASSERT_NE(w, nullptr);
        rows[i] = Weapon_data_base->at(w->weapon_row);
        ASSERT_NE(rows[i], nullptr);
        flashWas[i] = rows[i]->word[weapon_row::kFlash];
    }
    // The flashes are written into the weapon data base's own rows, not copies. The guard puts
    // them back on every way out, including a failed ASSERT, which returns from the test early.
    hbtest::OnExit restore{[&]
                           {
                               for (int i = 0; i < 2; ++i) rows[i]->word[weapon_row::kFlash] = flashWas[i];
                           }};
    // The hull gun's flash is big too: only the main gun waits for its key frame.
    rows[1]->word[weapon_row::kFlash] = 40;
    // Fills the fire state by hand, so each case starts from a fresh burst with no shots fired.
    // The impact point is copied after set_target so that it follows this target and not the last
    // one.
    auto aim = [&](soldier& c)
    {
        c.fire.engaged = true;
        c.fire.target_slot = target->slot;
        c.fire.target_vehicle = -1;
        c.fire.weapon_slot = 0;
        c.fire.ammunition_type = get_weapon_instance(c.carried_weapons[0])->loaded_type;
        c.fire.area_fire = 0;
        c.fire.burst = 5;
        c.fire.shots_fired = 0;
        c.fire.set_target(c, target, target->position);
        c.fire.impact_point = c.fire.target_point;
    };
    const struct
    {
        int flash;
        soldier* crewman;
        // The main gun changes over between a flash of 20 and 21. The hull gun's own flash stays
        // at 40, above that limit, and it must still spend at launch; the 21 in its case goes to
        // the main gun's row.
        bool launchSpends;  // else the key frame does
    } cases[] = {{20, gunner, true}, {21, gunner, false}, {21, hullGunner, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flash);
        SCOPED_TRACE(c.crewman == gunner ? "main gun" : "hull gun");
        rows[0]->word[weapon_row::kFlash] = c.flash;
        soldier& s = *c.crewman;
        const int perShot = (c.crewman == gunner ? rows[0] : rows[1])->word[weapon_row::kRoundsPerShot];
        aim(s);
        const int before = s.rounds_available(0, s.fire.ammunition_type);
        // There must be rounds for a whole shot and some to spare, or the difference checked below
        // could be cut short by an empty weapon.
        ASSERT_GT(before, perShot);
        s.launch_shot();
        EXPECT_EQ(s.rounds_available(0, s.fire.ammunition_type), before - (c.launchSpends ? perShot : 0));
        EXPECT_EQ(s.fire.shots_fired, c.launchSpends ? 1 : 0);
    }
    // Either way, a main gun's shot on its key frame is spent and counted once.
    for (int flash : {20, 21})
    {
        SCOPED_TRACE(flash);
        rows[0]->word[weapon_row::kFlash] = flash;
        aim(*gunner);
        // Set by hand and followed by a direct call. No tick runs between the two counts, so
        // nothing else can spend rounds.
        gunner->key_frame_fire = 1;
        const int before = gunner->rounds_available(0, gunner->fire.ammunition_type);
        gunner->fire_key_frame_shot();
        EXPECT_EQ(gunner->rounds_available(0, gunner->fire.ammunition_type),
                  before - rows[0]->word[weapon_row::kRoundsPerShot]);
        EXPECT_EQ(gunner->fire.shots_fired, 1);
    }
}

TEST(VehicleBattle, RifleFireNeverHurtsATankAndATankGunKnocksOneOut)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    free_shells();
    soldier* tank = VehicleUnit(0, SOLDIER_VEHICLE);
    soldier* panzer = VehicleUnit(1, SOLDIER_VEHICLE);
    ASSERT_NE(tank, nullptr);
    ASSERT_NE(panzer, nullptr);
    // One hit of the shooter's chosen weapon on the target vehicle, as fire_at_unit aims it.
    auto hit = [](soldier& shooter, soldier& target)
    {
        // The order matters: the weapon is chosen for the target just set, and the penetration
        // needs that weapon, its ammunition and the range. The hit is then applied with no flight
        // and no ticks. A failed ASSERT in here leaves only the lambda, not the test.
        shooter.fire.reset_target();
        shooter.fire.target_slot = target.slot;
        shooter.fire.target_vehicle = target.vehicle_slot;
        shooter.fire.set_target(shooter, &target, target.position);
        ASSERT_TRUE(shooter.choose_weapon(false, true, false, false));
        const weapon_row& row = *Weapon_data_base->at(shooter.weapon_row(shooter.fire.weapon_slot));
        shooter.fire.penetration =
            penetration_at_range(row, shooter.fire.ammunition_type, shooter.fire.range);
        shooter.hit_target_vehicle();
    };

    vehicle& v = *tank->get_vehicle();
    const int crew = v.living_crew;
    ASSERT_GT(crew, 1);
    Place(*tank, 100.0f, 150.0f, 0.0f);
    soldier* rifleman = Squad(1).front();
    // Point blank, from the front, the side, the rear and the other side.
    const float around[4][2] = {{0.0f, 8.0f}, {8.0f, 0.0f}, {0.0f, -8.0f}, {-8.0f, 0.0f}};
    // 200 shots from each of the four places in turn; shot 5, for instance, uses entry 1 and
    // stands at x = 108, z = 150.
    for (int shot = 0; shot < 800; ++shot)
    {
        Place(*rifleman, 100.0f + around[shot % 4][0], 150.0f + around[shot % 4][1], 0.0f);
        hit(*rifleman, *tank);
    }
    EXPECT_EQ(v.living_crew, crew);
    for (int s = 0; s < 20; ++s) EXPECT_EQ(v.status[s], 0) << "status " << s;

    // The tank's main gun gets through the other tank's armour at that range.
    vehicle& p = *panzer->get_vehicle();
    const int main = v.row.word[vehicle_row::kMainMountKind];
    soldier* gunner = get_soldier(v.mount_crew[main * 4]);
    ASSERT_NE(gunner, nullptr);
    // Heading pi points to higher z, away from the tank at z = 150, so the shots come from behind
    // at 20 units.
    Place(*panzer, 100.0f, 170.0f, kPi);
    int shots = 0;
    // Stops at the first hit that empties or destroys the vehicle, and gives up after 20, so
    // armour that holds fails the test instead of hanging it.
    while (shots < 20 && !p.abandoned() && !p.destroyed())
    {
        hit(*gunner, *panzer);
        ++shots;
    }
    EXPECT_TRUE(p.abandoned() || p.destroyed());
    RecordProperty("gun_hits_to_knock_out", shots);
}

TEST(VehicleBattle, AVehicleTargetTakesItsCellsCoverAndAManHisOwn)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    const terrain_grid* grid = battle_terrain_grid();
    ASSERT_NE(grid, nullptr);
    soldier* tank = VehicleUnit(0, SOLDIER_VEHICLE);
    ASSERT_NE(tank, nullptr);
    std::vector<soldier*> squad = Squad(1);
    ASSERT_GE(squad.size(), 2u);
    soldier& rifleman = *squad[0];
    // A cell behind a vehicle screen and one in the open, where the demo world has them.
    struct Cell
    {
        world_point at;
        int direction;
    };
    std::vector<Cell> cells;
    bool open = false, screened = false;
    for (int x = 4; x < grid->width() - 4 && !(open && screened); ++x)
        for (int z = 4; z < grid->depth() - 4; ++z)
        {
            const element_row* e =
                elements_data_base->at(static_cast<int>(grid->cell(x, z) & cell_bits::kElement));
            if (!e) continue;
            const bool screen = e->word[23] != 0;
            // Looks at the flag for this cell's own sort, so at most one screened and one open
            // cell are kept. It also skips the rest of the column once both are found.
            if (screen ? screened : open) continue;
            const world_point o = grid->origin();
            // The centre of the cell, at 2.5 units a cell: x = 4 lies 4.5 x 2.5 = 11.25 units from
            // the grid's origin.
            cells.push_back({{o.x + (static_cast<float>(x) + 0.5f) * 2.5f, 0.0f,
                              o.z + (static_cast<float>(z) + 0.5f) * 2.5f},
                             screen ? 0 : 2});
            (screen ? screened : open) = true;
        }
    // Only the open cell is required. Whether a screened one was found is recorded, and without it
    // the loop below checks just the open case.
    ASSERT_TRUE(open);
    RecordProperty("screened_cell", screened ? 1 : 0);
    for (const Cell& c : cells)
    {
        SCOPED_TRACE(c.direction);
        Place(*tank, c.at.x, c.at.z, 0.0f);
        Place(rifleman, c.at.x + 10.0f, c.at.z, 0.0f);
        tank->spotted = true;
        rifleman.clear_actions();
        rifleman.fire_delay = -1;
        ASSERT_TRUE(rifleman.fire_at_unit(tank->slot, false, false));
        ASSERT_EQ(rifleman.fire.area_fire, 0);
        int x = 0, z = 0;
        // The cell is looked up again from where the tank now stands, so the expected values come
        // from its real position.
        grid->cell_of(tank->position, x, z);
        const element_row& e =
            *elements_data_base->at(static_cast<int>(grid->cell(x, z) & cell_bits::kElement));
        // Cover starts at word 9 and concealment at word 13, with one entry for each direction:
        // the open cell's direction 2 reads words 11 and 15, the screened cell's 0 reads 9 and 13.
        EXPECT_EQ(rifleman.fire.target_cover, e.word[9 + c.direction]);
        EXPECT_EQ(rifleman.fire.target_concealment, e.word[13 + c.direction]);
    }
    // A man keeps his own.
    soldier& other = *squad[1];
    soldier* man = Squad(0).front();
    Place(*tank, 20.0f, 20.0f, 0.0f);
    Place(*man, cells[0].at.x, cells[0].at.z, 0.0f);
    Place(other, cells[0].at.x + 15.0f, cells[0].at.z, 0.0f);
    man->spotted = true;
    // Two different values set by hand, so a mix-up of the two would show. No tick runs in this
    // test, so they still stand when the shot is aimed.
    man->cover = 17;
    man->concealment = 23;
    other.clear_actions();
    other.fire_delay = -1;
    ASSERT_TRUE(other.fire_at_unit(man->slot, false, false));
    ASSERT_EQ(other.fire.target_slot, man->slot);  // aimed, not at his point
    EXPECT_EQ(other.fire.target_cover, 17);
    EXPECT_EQ(other.fire.target_concealment, 23);
}

TEST(VehicleBattle, AGunShotOnItsKeyFrameSpendsOneShotAndOneShell)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    free_shells();
    soldier* gun = VehicleUnit(1, SOLDIER_GUN);
    ASSERT_NE(gun, nullptr);
    vehicle& v = *gun->get_vehicle();
    soldier* layer = nullptr;
    for (soldier* c : Crew(*gun))
        if (v.weapon_at(0, 0) == c->carried_weapons[0]) layer = c;
    ASSERT_NE(layer, nullptr);
    Place(*gun, 120.0f, 150.0f, 0.5f);
    soldier* target = Squad(0).front();
    Place(*target, 120.0f + 40.0f * std::sin(0.5f), 150.0f - 40.0f * std::cos(0.5f), 0.0f);
    v.status[vehicle::kImmobilised] = 1;
    battle.Tick();  // the mounts take the gun's new heading
    // Cleared again after the tick, because the last check wants exactly one shell in flight.
    free_shells();
    weapon_instance* w = get_weapon_instance(layer->carried_weapons[0]);
    ASSERT_NE(w, nullptr);
    const weapon_row& row = *Weapon_data_base->at(w->weapon_row);
    layer->fire.engaged = true;
    layer->fire.target_slot = target->slot;
    layer->fire.target_vehicle = -1;
    layer->fire.weapon_slot = 0;
    layer->fire.ammunition_type = w->loaded_type;
    layer->fire.area_fire = 0;
    // A burst of three, so that spending the whole burst at once would show in both the rounds and
    // the shot count.
    layer->fire.burst = 3;
    layer->fire.shots_fired = 0;
    layer->fire.set_target(*layer, target, target->position);
    layer->fire.impact_point = layer->fire.target_point;
    layer->key_frame_fire = 1;
    // The chosen ammunition must have a shell radius, since the count of shells in flight below
    // relies on it.
    ASSERT_GT(row.word[weapon_row::kFirstShellRadius + layer->fire.ammunition_type], 0);
    const int before = layer->rounds_available(0, layer->fire.ammunition_type);
    layer->fire_key_frame_shot();
    EXPECT_EQ(layer->rounds_available(0, layer->fire.ammunition_type),
              before - row.word[weapon_row::kRoundsPerShot]);
    EXPECT_EQ(layer->fire.shots_fired, 1);
    EXPECT_EQ(shells_in_flight().size(), 1u);
    free_shells();
}

TEST(VehicleBattle, ATankUnderADefenceOrderEngagesASquadOnItsOwn)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    free_shells();
    // Declared after the battle, so it runs before the battle is destroyed, and it also runs when
    // an ASSERT ends the test early.
    hbtest::OnExit noShells{[] { free_shells(); }};
    soldier* tank = VehicleUnit(0, SOLDIER_VEHICLE);
    ASSERT_NE(tank, nullptr);
    // Only the German squad faces the tank, 60 units east, holding its fire; the US squad stands far off.
    for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
        if (s->side == 1 && s->kind != SOLDIER_MAN && s->get_vehicle()) s->get_vehicle()->abandon();
    Place(*tank, 100.0f, 150.0f, 0.5f * kPi);
    PlaceSquad(1, 160.0f, 140.0f);
    PlaceSquad(0, 20.0f, 20.0f);
    for (soldier* e : Squad(1)) e->spotted = true;
    full_group* g = get_group(tank->group_slot);
    ASSERT_NE(g, nullptr);
    // The only order given, and it goes to the group. The test never calls fire_at_unit, so any
    // target the crew takes is their own choice.
    g->orders.immediate.set_defend(ORDER_DEFEND, 0, 180, 150, 90);
    bool crewEngaged = false;
    for (int t = 0; t < 900; ++t)
    {
        for (soldier* e : Squad(1))
        {
            e->fire_delay = 100000;
            e->fire.engaged = false;
        }
        battle.Tick();
        // Latched, because a crewman may have finished with his target by the last tick.
        for (const soldier* c : Crew(*tank)) crewEngaged |= c->fire.engaged != 0;
    }
    EXPECT_TRUE(crewEngaged) << "the tank's crew never opened fire on their own";
    EXPECT_GT(Hit(1), 0);
}
