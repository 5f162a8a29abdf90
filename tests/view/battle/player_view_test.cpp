// What the local player's screen draws of the demo battle's units: render
// flags per atomic, the view-distance cut with its level-of-detail distance,
// a tank's crew figure by its hatch; and that none of it touches the battle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "demodata/headless_battle.h"
#include "env/world/clump_wrapper.h"
#include "platform/kit/model.h"
#include "platform/kit/world.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/shells.h"
#include "sim/vehicle.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "util/options.h"
#include "view/battle_view.h"
#include "view/environment.h"
#include "view/unit_view.h"

namespace
{
// One tick, and the view's share of it (what the local screen draws).
void TickAndShow(demodata::HeadlessBattle& battle)
{
    battle.Tick();
    PlayBattlePresentation();
}

// A unit's visibility step and the view's drawing of it, as a tick does them.
void ShowAfterVisibility(soldier& unit)
{
    unit.update_player_visibility(0);
    ShowUnit(unit);
}

constexpr std::uint32_t kDrawn = kit::kAtomicCollisionTest | kit::kAtomicRender;
constexpr std::uint32_t kHitOnly = kit::kAtomicCollisionTest;

// The camera and the options' view distance and rule, put back when the guard goes.
class ViewGuard
{
public:
    ViewGuard()
    {
        GetEnvironmentCameraPosition(camera_);
        if (current_options)
        {
            distance_ = current_options->view_distance;
            visible_ = current_options->rule_enemies_visible;
        }
    }
    ~ViewGuard()
    {
        SetEnvironmentCameraPosition(camera_[0], camera_[1], camera_[2]);
        if (current_options)
        {
            current_options->view_distance = distance_;
            current_options->rule_enemies_visible = visible_;
        }
    }
    ViewGuard(const ViewGuard&) = delete;
    ViewGuard& operator=(const ViewGuard&) = delete;

private:
    float camera_[3] = {};
    float distance_ = 100.0f;
    bool visible_ = false;
};

void View(const world_point& camera, float distance)
{
    SetEnvironmentCameraPosition(camera.x, camera.y, camera.z);
    current_options->view_distance = distance;
}

soldier* Find(int side, soldier_kind kind)
{
    for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
        if (s->side == side && s->kind == kind && s->crew_role != 1 && s->is_fit() && s->current_wrapper() &&
            (kind == SOLDIER_MAN || s->get_vehicle()))
            return s;
    return nullptr;
}

std::vector<std::uint32_t> Flags(const soldier& s)
{
    std::vector<std::uint32_t> out;
    for (const kit::Atomic* a : s.current_wrapper()->GetClump()->Atomics()) out.push_back(a->flags);
    return out;
}

std::uint32_t FlagsOf(const kit::Atomic* a)
{
    return a ? a->flags : 0xFFFFFFFFu;
}

kit::Atomic* CrewFigure(const soldier& tank)
{
    const vehicle* v = tank.get_vehicle();
    const auto& atomics = tank.current_wrapper()->GetClump()->Atomics();
    for (int i = 0; i < v->crew_figure_count; ++i)
        if (std::find(atomics.begin(), atomics.end(), v->crew_figures[i]) != atomics.end())
            return v->crew_figures[i];
    return nullptr;
}
}  // namespace

TEST(PlayerView, FlagsFollowSightAndTheViewDistance)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "a", 7);
    ASSERT_TRUE(battle.ok());
    hbtest::OnExit noShells{[] { free_shells(); }};
    ViewGuard guard;
    soldier* own = Find(0, SOLDIER_MAN);
    soldier* enemy = Find(1, SOLDIER_MAN);
    ASSERT_TRUE(own && enemy);
    const world_point eye{own->position.x + 30.0f, own->position.y, own->position.z + 40.0f};

    View(eye, 1000.0f);
    TickAndShow(battle);
    EXPECT_TRUE(own->shown);
    EXPECT_TRUE(UnitViewStateOf(own->slot).rendered);
    for (std::uint32_t f : Flags(*own)) EXPECT_EQ(f, kDrawn);
    EXPECT_NEAR(own->current_wrapper()->GetClump()->LODDistance(), 50.0f, 0.01f);

    // Beyond the view distance: still shown (the cut is for drawing), but not drawn.
    View(eye, 49.0f);
    TickAndShow(battle);
    EXPECT_TRUE(own->shown);
    EXPECT_EQ(own->shown_code, 3);
    EXPECT_FALSE(UnitViewStateOf(own->slot).rendered);
    for (std::uint32_t f : Flags(*own)) EXPECT_EQ(f, kHitOnly);
    EXPECT_EQ(own->current_wrapper()->GetClump()->LODDistance(), 45678.0f);
    // A new animation out of view keeps him undrawn.
    const int before = own->anim.current_animation;
    for (int code : {1, 2, 19, 208, 211})
        if (own->start_animation(code) != before) break;
    EXPECT_NE(own->anim.current_animation, before);
    for (std::uint32_t f : Flags(*own)) EXPECT_EQ(f, kHitOnly);

    // An enemy nobody has seen is hit-tested only, unless the rule shows every enemy.
    View(enemy->position, 1000.0f);
    enemy->spotted = false;
    enemy->spotted_time = 0;
    TickAndShow(battle);
    if (!enemy->spotted)
    {
        EXPECT_FALSE(UnitViewStateOf(enemy->slot).rendered);
        for (std::uint32_t f : Flags(*enemy)) EXPECT_EQ(f, kHitOnly);
    }
    current_options->rule_enemies_visible = true;
    TickAndShow(battle);
    EXPECT_TRUE(UnitViewStateOf(enemy->slot).rendered);
    for (std::uint32_t f : Flags(*enemy)) EXPECT_EQ(f, kDrawn);
}

TEST(PlayerView, ATanksCrewShowsByItsHatchAndItsHiddenPartsNever)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "a", 7);
    ASSERT_TRUE(battle.ok());
    hbtest::OnExit noShells{[] { free_shells(); }};
    ViewGuard guard;
    soldier* tank = Find(0, SOLDIER_VEHICLE);
    ASSERT_NE(tank, nullptr);
    vehicle& v = *tank->get_vehicle();
    View(tank->position, 1000.0f);
    TickAndShow(battle);
    ASSERT_TRUE(UnitViewStateOf(tank->slot).rendered);
    kit::Atomic* crew = CrewFigure(*tank);
    ASSERT_NE(crew, nullptr);
    ASSERT_TRUE(v.hidden_atomics[0] && v.hidden_atomics[1]);

    struct Row
    {
        const char* what;
        int hatch, life;
        std::uint32_t crew;
    };
    const Row rows[] = {
        {"hatch closed", 0, 1, 0},
        {"hatch open", 1, 1, kDrawn},
        {"closed again", 0, 1, 0},
        {"knocked out, closed", 0, 3, kDrawn},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        v.hatch_open = static_cast<std::uint8_t>(row.hatch);
        tank->life_state = row.life;
        // A unit past life state 2 is no longer ticked: its last visibility step is the one
        // of the tick that knocked it out.
        if (row.life >= 3)
            ShowAfterVisibility(*tank);
        else
            TickAndShow(battle);
        EXPECT_EQ(FlagsOf(crew), row.crew);
        EXPECT_EQ(FlagsOf(v.hidden_atomics[0]), 0u);
        EXPECT_EQ(FlagsOf(v.hidden_atomics[1]), 0u);
        // Every other part is drawn.
        for (const kit::Atomic* a : tank->current_wrapper()->GetClump()->Atomics())
        {
            if (a != crew && a != v.hidden_atomics[0] && a != v.hidden_atomics[1])
            {
                EXPECT_EQ(a->flags, kDrawn);
            }
        }
    }
    tank->life_state = 1;
    // Out of the view: every part is hit-tested only, the hidden ones stay hidden.
    View({tank->position.x + 500.0f, tank->position.y, tank->position.z}, 100.0f);
    TickAndShow(battle);
    EXPECT_FALSE(UnitViewStateOf(tank->slot).rendered);
    EXPECT_EQ(FlagsOf(crew), kHitOnly);
    EXPECT_EQ(FlagsOf(v.hidden_atomics[0]), 0u);
}

TEST(PlayerView, WhatIsDrawnNeverChangesTheBattle)
{
    hbtest::TempWorkDir dir;
    ViewGuard guard;
    std::vector<std::uint64_t> hashes[2];
    for (int run = 0; run < 2; ++run)
    {
        demodata::HeadlessBattle battle(dir.Path() / ("b" + std::to_string(run)), 7);
        ASSERT_TRUE(battle.ok());
        hbtest::OnExit noShells{[] { free_shells(); }};
        // One player sees everything close up, the other nothing at all.
        if (run == 0)
            View({150.0f, 10.0f, 150.0f}, 1000.0f);
        else
            View({-5000.0f, 10.0f, -5000.0f}, 0.0f);
        for (int t = 0; t < 300; ++t)
        {
            TickAndShow(battle);
            hashes[run].push_back(battle.Hash());
        }
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

TEST(PlayerView, AGunsCrewGoesWhenTheGunIsAbandoned)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "a", 7);
    ASSERT_TRUE(battle.ok());
    hbtest::OnExit noShells{[] { free_shells(); }};
    ViewGuard guard;
    current_options->rule_enemies_visible = true;
    soldier* gun = Find(1, SOLDIER_GUN);
    ASSERT_NE(gun, nullptr);
    vehicle& v = *gun->get_vehicle();
    View(gun->position, 1000.0f);
    // The demo gun's model has no crew figure: one of its parts stands in for him.
    kit::Atomic* figure = nullptr;
    for (kit::Atomic* a : gun->current_wrapper()->GetClump()->Atomics())
        if (a != v.hidden_atomics[0] && a != v.hidden_atomics[1]) figure = a;
    ASSERT_NE(figure, nullptr);
    v.crew_figures[0] = figure;
    v.crew_figure_count = 1;
    ShowAfterVisibility(*gun);
    ASSERT_TRUE(UnitViewStateOf(gun->slot).rendered);
    EXPECT_EQ(figure->flags, kDrawn);
    v.status[vehicle::kAbandoned] = 1;
    ShowAfterVisibility(*gun);
    EXPECT_EQ(figure->flags, 0u);
}

// A new battle's unit may take a dead one's slot and address: nothing of what the view kept
// of the old one is his, and his model's flags are set on his first step even where he
// stays undrawn.
TEST(PlayerView, AUnitInAReusedSlotStartsWithNothingOfTheOldOne)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "a", 7);
    ASSERT_TRUE(battle.ok());
    hbtest::OnExit noShells{[] { free_shells(); }};
    ViewGuard guard;
    soldier* own = Find(0, SOLDIER_MAN);
    ASSERT_NE(own, nullptr);
    const world_point eye{own->position.x + 30.0f, own->position.y, own->position.z + 40.0f};
    View(eye, 1000.0f);
    TickAndShow(battle);
    ASSERT_TRUE(UnitViewStateOf(own->slot).rendered);
    for (std::uint32_t f : Flags(*own)) ASSERT_EQ(f, kDrawn);

    // The slots emptied and filled again with the same units, as a next battle may.
    const auto groups = group_slots;
    const auto teams = team_slots;
    const auto soldiers = soldier_slots;
    const auto vehicles = vehicle_slots;
    const auto weapons = weapon_slots;
    scenario::clear_slot_arrays();
    group_slots = groups;
    team_slots = teams;
    soldier_slots = soldiers;
    vehicle_slots = vehicles;
    weapon_slots = weapons;
    EXPECT_FALSE(UnitViewStateOf(own->slot).rendered);

    View(eye, 1.0f);
    TickAndShow(battle);
    EXPECT_FALSE(UnitViewStateOf(own->slot).rendered);
    for (std::uint32_t f : Flags(*own)) EXPECT_EQ(f, kHitOnly);
    // Out of range and empty slots read as nothing kept.
    EXPECT_FALSE(UnitViewStateOf(-1).rendered);
    EXPECT_FALSE(UnitViewStateOf(kSoldierSlots).rendered);
    EXPECT_EQ(UnitViewStateOf(kSoldierSlots - 1).engine_sound_slot, unit_view_state::kNoSound);
}
