// A tank's commander's hatch in the demo battle, and a crewman's area fire.
#include <gtest/gtest.h>

#include <vector>

#include "demodata/headless_battle.h"
#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/group_order.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/shells.h"
#include "sim/vehicle.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "util/stopwatch.h"

namespace
{
soldier* FirstVehicle(int side)
{
    for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
        if (s->kind == SOLDIER_VEHICLE && s->side == side && s->get_vehicle()) return s;
    return nullptr;
}

// The group type of a group's row, put back when the guard goes.
class GroupTypeGuard
{
public:
    GroupTypeGuard(const full_group& g, int type) : row_(g.row())
    {
        group_row* r = Group_data_base ? Group_data_base->at(row_) : nullptr;
        if (!r) return;
        old_ = r->word[group_row::kGroupType];
        r->word[group_row::kGroupType] = type;
        set_ = true;
    }
    ~GroupTypeGuard()
    {
        group_row* r = Group_data_base ? Group_data_base->at(row_) : nullptr;
        if (set_ && r) r->word[group_row::kGroupType] = old_;
    }
    GroupTypeGuard(const GroupTypeGuard&) = delete;
    GroupTypeGuard& operator=(const GroupTypeGuard&) = delete;

private:
    int row_ = -1, old_ = 0;
    bool set_ = false;
};

struct hatch_run
{
    std::vector<std::uint64_t> hashes;
    std::vector<int> hatch;  // the flag at every tick
    bool commander = false;
};

// The German tank (the American one is knocked out early in the demo battle): a defence
// of range 150 from tick 5 (the hatch opens), the group engaged at tick 300 (it closes).
hatch_run RunHatch(const std::filesystem::path& folder, int groupType)
{
    hatch_run out;
    demodata::HeadlessBattle battle(folder, 7);
    EXPECT_TRUE(battle.ok());
    if (!battle.ok()) return out;
    free_shells();
    soldier* tank = FirstVehicle(1);
    EXPECT_NE(tank, nullptr);
    if (!tank) return out;
    full_group* g = get_group(tank->group_slot);
    EXPECT_NE(g, nullptr);
    if (!g) return out;
    GroupTypeGuard type(*g, groupType);
    // Nobody opens fire on his own: the test says when the group is engaged.
    current_scenario->basic_training = true;
    const vehicle* v = tank->get_vehicle();
    out.commander = v->hatch_commander != 0;
    for (int t = 0; t < 600; ++t)
    {
        if (t == 5) g->orders.immediate.set_defend(ORDER_DEFEND, 0, 180, 150, 90);
        if (t == 300) g->last_engaged = HB_Util::GameClockNow();
        battle.Tick();
        out.hashes.push_back(battle.Hash());
        out.hatch.push_back(v->hatch_open);
    }
    return out;
}

int FirstTickWith(const std::vector<int>& flags, int from, int value)
{
    for (int t = from; t < static_cast<int>(flags.size()); ++t)
        if (flags[static_cast<std::size_t>(t)] == value) return t;
    return -1;
}
}  // namespace

TEST(HatchBattle, ATanksHatchOpensUnderAWideDefenceAndClosesWhenEngaged)
{
    hbtest::TempWorkDir dir;
    const hatch_run a = RunHatch(dir.Path() / "a", 12);
    const hatch_run b = RunHatch(dir.Path() / "b", 12);
    ASSERT_EQ(a.hatch.size(), 600u);
    EXPECT_TRUE(a.commander);
    const int opened = FirstTickWith(a.hatch, 0, 1);
    // The check runs every 5 s (75 ticks of 67 ms): each change comes at the next one.
    ASSERT_GE(opened, 5) << "the hatch never opened";
    EXPECT_LE(opened, 5 + 76);
    EXPECT_EQ(FirstTickWith(a.hatch, opened, 0), FirstTickWith(a.hatch, 300, 0))
        << "closed before it was engaged";
    const int closed = FirstTickWith(a.hatch, 300, 0);
    EXPECT_GE(closed, 300) << "the hatch never closed";
    EXPECT_LE(closed, 300 + 76);
    EXPECT_EQ(a.hashes, b.hashes);
    EXPECT_EQ(a.hatch, b.hatch);
    // A tank group of type 8 never works its hatch.
    const hatch_run c = RunHatch(dir.Path() / "c", 8);
    EXPECT_TRUE(c.commander);
    EXPECT_EQ(FirstTickWith(c.hatch, 0, 1), -1);
}

TEST(CrewFire, EveryAreaFireOfACrewmanEndsItsBurst)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "a", 7);
    ASSERT_TRUE(battle.ok());
    free_shells();
    hbtest::OnExit noShells{[] { free_shells(); }};
    soldier* tank = FirstVehicle(1);
    ASSERT_NE(tank, nullptr);
    soldier* gunner = nullptr;
    for (soldier* s = current_scenario->first_soldier; s && !gunner; s = s->list_next[6])
        if (s->crew_role == 1 && s->vehicle_unit == tank && s->is_fit() &&
            get_weapon_instance(s->carried_weapons[0]))
            gunner = s;
    ASSERT_NE(gunner, nullptr);
    int otherRounds = 0;
    // Smoke and the other rounds alike: the burst ends after its shots.
    for (int type : {3, 0, 1})
    {
        SCOPED_TRACE(type);
        fire_state& f = gunner->fire;
        f.reset_target();
        f.weapon_slot = 0;
        f.ammunition_type = type;
        f.area_fire = 1;
        f.target_point = {tank->position.x + 60.0f, tank->position.y, tank->position.z};
        f.distance = 60.0f;
        f.burst = 2;
        f.shots_fired = 0;
        f.engaged = true;
        gunner->fire_delay = 0;
        if (gunner->rounds_available(0, type) < 2) continue;  // a type the mount does not carry
        // The round in the breech goes first, whichever type was asked for.
        auto carried = [&]
        {
            int all = 0;
            for (int t = 0; t < 4; ++t) all += gunner->rounds_available(0, t);
            return all;
        };
        const int rounds = carried();
        EXPECT_TRUE(gunner->fire_area_shot());
        EXPECT_TRUE(f.engaged);
        EXPECT_EQ(f.shots_fired, 1);
        EXPECT_TRUE(gunner->fire_area_shot());
        EXPECT_FALSE(f.engaged);
        EXPECT_EQ(f.shots_fired, 0);
        EXPECT_EQ(gunner->fire_delay, 3000);
        EXPECT_EQ(carried(), rounds - 2);
        if (type != 3) ++otherRounds;
    }
    EXPECT_GT(otherRounds, 0) << "the mount carries no round but smoke";
}
