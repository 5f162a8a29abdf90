// A tank's damaged and knocked-out looks in the demo battle, headless, and the
// flash and tracer of a crewman's mounted weapon.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "demodata/headless_battle.h"
#include "platform/kit/frame.h"
#include "scenario/data_bases.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/animation_codes.h"
#include "sim/presentation.h"
#include "sim/shells.h"
#include "sim/unit_models.h"
#include "sim/vehicle.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "view/battle_view.h"
#include "view/muzzle_flashes.h"
#include "view/tracers.h"

namespace
{
soldier* Tank(int side)
{
    for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
        if (s->side == side && s->kind == SOLDIER_VEHICLE && s->get_vehicle()) return s;
    return nullptr;
}

soldier* EnemyMan(int side)
{
    for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
        if (s->side != side && s->kind == SOLDIER_MAN && s->crew_role != 1 && s->is_fit()) return s;
    return nullptr;
}

void Place(soldier& unit, float x, float z, float heading)
{
    const world_point p{x, unit.position.y, z};
    unit.set_pose(p, heading);
    unit.destination = p;
}

constexpr int kTankModel = 8001, kDamagedModel = 8002, kWreckModel = 8003;
}  // namespace

// The worse look wins: once knocked out, even the death animation keeps the wreck; a damaged
// tank shows its damaged model for everything but its death. Both runs hash the same although
// the model change re-reads the mount frames that mount_can_bear reads.
TEST(VehicleLooks, ADamagedTankShowsItsDamagedModelAndAKnockedOutOneItsWreck)
{
    hbtest::TempWorkDir dir;
    std::vector<std::uint64_t> hashes[2];
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        demodata::HeadlessBattle battle(dir.Path() / ("b" + std::to_string(run)), 7);
        ASSERT_TRUE(battle.ok());
        free_shells();
        soldier* tank = Tank(0);
        ASSERT_NE(tank, nullptr);
        vehicle& v = *tank->get_vehicle();
        auto shown = [&] { return tank->model_set().loaded_model; };
        auto tickUntil = [&](int model)
        {
            for (int t = 0; t < 300 && shown() != model; ++t)
            {
                battle.Tick();
                hashes[run].push_back(battle.Hash());
            }
            return shown();
        };
        for (int t = 0; t < 30; ++t)
        {
            battle.Tick();
            hashes[run].push_back(battle.Hash());
        }
        EXPECT_EQ(shown(), kTankModel);

        v.immobilise();
        EXPECT_EQ(tickUntil(kDamagedModel), kDamagedModel);
        // The damaged model carries the same frames: the turret and the mounts are found again.
        EXPECT_NE(v.turret_frame, nullptr);
        EXPECT_NE(v.mount_parts[4].frame, nullptr);
        for (int t = 0; t < 60; ++t)
        {
            battle.Tick();
            hashes[run].push_back(battle.Hash());
        }
        EXPECT_EQ(shown(), kDamagedModel);
        const int base = tank->animation_base();
        // Its death plays on the tank's own model (row word + 11 keeps its row).
        tank->start_animation(DEATH);
        EXPECT_EQ(tank->anim.current_animation, base + 12);
        EXPECT_EQ(shown(), kTankModel);
        tank->start_animation(RANDOM_REST);
        EXPECT_EQ(shown(), kDamagedModel);
        hashes[run].push_back(battle.Hash());

        v.abandon();
        EXPECT_EQ(tickUntil(kWreckModel), kWreckModel);
        tank->start_animation(DEATH);
        EXPECT_EQ(shown(), kWreckModel);
        for (int t = 0; t < 60; ++t)
        {
            battle.Tick();
            hashes[run].push_back(battle.Hash());
        }
        EXPECT_EQ(shown(), kWreckModel);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

// A crewman's shot: a flash of his weapon's kind at his mount's muzzle (the main gun's at the
// barrel's length along its frame), made visible with its pause set, and the tracer from there.
TEST(VehicleLooks, ACrewmansShotFlashesAtHisMountsMuzzleAndHisTracerLeavesIt)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    free_shells();
    // The controllers a device would make; headless battles have none.
    TracerControllerClass tracers(nullptr);
    MuzzleFlashController flashes;
    ASSERT_EQ(Tracers, &tracers);
    ASSERT_EQ(MuzzleFlashes, &flashes);
    soldier* tank = Tank(0);
    ASSERT_NE(tank, nullptr);
    vehicle& v = *tank->get_vehicle();
    const int main = v.row.word[vehicle_row::kMainMountKind];
    ASSERT_TRUE(main == 0 || main == 1);
    soldier* gunner = get_soldier(v.mount_crew[main * 4]);
    soldier* hullGunner = get_soldier(v.mount_crew[(1 - main) * 4]);
    ASSERT_NE(gunner, nullptr);
    ASSERT_NE(hullGunner, nullptr);
    Place(*tank, 100.0f, 150.0f, 0.3f);
    soldier* target = EnemyMan(0);
    ASSERT_NE(target, nullptr);
    Place(*target, 100.0f, 175.0f, 0.0f);
    battle.Tick();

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
    // The demo's tank weapons flash, the main gun's small enough to be spent when launched.
    EXPECT_EQ(flashWas[0], 20);
    EXPECT_EQ(flashWas[1], 8);
    hbtest::OnExit restore{[&]
                           {
                               for (int i = 0; i < 2; ++i) rows[i]->word[weapon_row::kFlash] = flashWas[i];
                           }};
    const struct
    {
        const char* name;
        bool mainGun;
        int flash;
        bool area;
        bool flashes, traces;
    } cases[] = {
        {"main gun", true, 12, false, true, true},
        {"hull gun", false, 5, false, true, true},
        {"hull gun without a flash", false, 0, false, false, true},
        {"hull gun at a point", false, 5, true, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        flashes.Clear();
        tracers.Clear();
        soldier& s = c.mainGun ? *gunner : *hullGunner;
        const weapon_instance* w = get_weapon_instance(s.carried_weapons[0]);
        ASSERT_NE(w, nullptr);
        rows[c.mainGun ? 0 : 1]->word[weapon_row::kFlash] = c.flash;
        s.fire.engaged = true;
        s.fire.target_slot = c.area ? -1 : target->slot;
        s.fire.target_vehicle = -1;
        s.fire.weapon_slot = 0;
        s.fire.ammunition_type = w->loaded_type;
        s.fire.area_fire = c.area ? 1 : 0;
        s.fire.burst = 5;
        s.fire.shots_fired = 0;
        s.fire.impact_point = target->position;
        battle_presentation().clear();
        s.launch_shot();
        PlayBattlePresentation();  // the view shows the shot

        const mount_part& part = v.mount_parts[w->mount_kind * 4 + w->mount_index];
        ASSERT_NE(part.frame, nullptr);
        kit::Frame* gunFrame = part.barrel ? part.barrel : part.frame;
        const kit::Matrix& m = kit::FrameGetLTM(gunFrame);
        const float reach = c.mainGun ? v.main_gun_length : 0.0f;
        if (c.mainGun)
        {
            EXPECT_GT(reach, 1.0f);
        }
        const kit::V3 muzzle{m.pos.x + m.at.x * reach, m.pos.y + m.at.y * reach, m.pos.z + m.at.z * reach};
        // The posed tank's muzzle, not the model's own space.
        EXPECT_LT(std::hypot(muzzle.x - tank->position.x, muzzle.z - tank->position.z), 6.0f);
        EXPECT_GT(muzzle.y, tank->position.y + 0.5f);

        ASSERT_EQ(flashes.ActiveCount(), c.flashes ? 1 : 0);
        if (c.flashes)
        {
            const MuzzleFlashRecord& r = flashes.records[0];
            EXPECT_EQ(r.weaponFrame, gunFrame);
            EXPECT_EQ(r.visible, 1);
            EXPECT_FLOAT_EQ(r.pause, 0.0125f);
            EXPECT_EQ(r.oneShot, 1);
            EXPECT_EQ(r.localPoint != nullptr, !c.mainGun);  // the main gun's flash stands at a distance
            // Placed where it fired: PlaceAtDistance adds 0.05 along the frame's up.
            const float up = c.mainGun ? 0.05f : 0.0f;
            EXPECT_NEAR(r.placement.m[3][0], muzzle.x + m.up.x * up, 1e-3f);
            EXPECT_NEAR(r.placement.m[3][1], muzzle.y + m.up.y * up, 1e-3f);
            EXPECT_NEAR(r.placement.m[3][2], muzzle.z + m.up.z * up, 1e-3f);
        }
        int flying = 0;
        for (const TracerRecord& r : tracers.records) flying += r.active ? 1 : 0;
        ASSERT_EQ(flying, c.traces ? 1 : 0);
        if (c.traces)
        {
            const TracerRecord& r = tracers.records[0];
            EXPECT_NEAR(r.firing.x, muzzle.x, 1e-3f);
            EXPECT_NEAR(r.firing.y, muzzle.y, 1e-3f);
            EXPECT_NEAR(r.firing.z, muzzle.z, 1e-3f);
            // Not from the crewman inside the hull.
            EXPECT_GT(std::hypot(r.firing.x - s.position.x, r.firing.z - s.position.z) +
                          std::fabs(r.firing.y - (s.position.y + 1.0f)),
                      0.1f);
        }
    }
}
