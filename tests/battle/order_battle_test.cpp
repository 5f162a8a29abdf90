// Order messages through the turn engine in the demo battle: carried out by
// the groups, run again from a replay file to the same hashes, and forged
// orders dropped without a trace in the state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Net/net_manager.h"
#include "Net/net_session.h"
#include "Net/orders.h"
#include "demodata/headless_battle.h"
#include "sai/player_manager.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "support/test_env.h"

namespace
{
using namespace HB_Net;
using HB_Util::RefPtr;

struct timed_order
{
    std::int64_t turn;
    RefPtr<Order> order;
};

// Mid-frame, so an order queued then always runs at the next frame's end.
bool MidFrame(const NetManager& e)
{
    return e.turn % 10 == 5;
}

// Queues each order at its turn as the screens do: into the engine and the replay list.
void TickWith(demodata::HeadlessBattle& battle, std::vector<timed_order>& script)
{
    NetManager& e = *GetNetManager();
    for (timed_order& t : script)
        if (t.turn == e.turn)
        {
            t.order->turn = e.frameEnd;
            e.Enqueue(t.order.Get());
            e.replay.Add(t.order.Get());
        }
    battle.Tick();
}

world_point CentreOf(int slot)
{
    full_group* g = get_group(slot);
    g->update_centre();
    return g->centre;
}

TEST(OrderBattle, ScriptedOrdersAreCarriedOutAndReplayToTheSameHashes)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    ASSERT_TRUE(current_scenario->started);
    // The orders alone: nobody takes the enemy standing within reach under fire.
    current_scenario->basic_training = true;
    const full_group* squad = get_group(0);
    ASSERT_NE(squad, nullptr);
    const world_point start = CentreOf(0);
    const world_point target{start.x + 15.0f, 0.0f, start.z - 25.0f};
    std::vector<timed_order> script = {
        {25, RefPtr<Order>(new OrderMove(0, 0, MOVE_MARCH, false, target.x, 0.0f, target.z))},
        {605, RefPtr<Order>(new OrderDefend(0, 0, false, target.x, 0.0f, target.z - 100.0f))},
        {705,
         RefPtr<Order>(new OrderAttackLocation(0, 0, FIRE_SHOOT, false, target.x, 0.0f, target.z - 60.0f))},
        {805, RefPtr<Order>(new OrderMove(0, 0, MOVE_CAUTIOUS, false, start.x, 0.0f, start.z))},
    };
    std::vector<std::uint64_t> first;
    std::vector<std::int32_t> kinds;
    float closest = 1e9f;
    for (int t = 0; t < 1400; ++t)
    {
        TickWith(battle, script);
        first.push_back(battle.Hash());
        const world_point c = CentreOf(0);
        if (t < 600) closest = std::min(closest, std::hypot(c.x - target.x, c.z - target.z));
        if (t == 620 || t == 720 || t == 820) kinds.push_back(squad->orders.get_current().kind);
    }
    // The squad marched to its point, defended, fired (queued), and withdrew toward its start.
    EXPECT_LT(closest, 6.0f);
    EXPECT_EQ(kinds, (std::vector<std::int32_t>{ORDER_DEFEND, ORDER_FIRE_LOCATION, ORDER_CAUTION}));
    const world_point end = CentreOf(0);
    EXPECT_LT(std::hypot(end.x - start.x, end.z - start.z),
              std::hypot(target.x - start.x, target.z - start.z));

    // Saved as a replay, read back and run again from the same start: the same hashes every tick.
    const std::string file = (dir.Path() / "orders.rpl").string();
    ASSERT_EQ(GetNetManager()->replay.GetCount(), 4);
    ASSERT_TRUE(GetNetManager()->replay.Save(file));
    Replay loaded;
    ASSERT_TRUE(loaded.Load(file));
    ASSERT_EQ(loaded.GetCount(), 4);
    ASSERT_TRUE(battle.Start("demo", false, 7));
    current_scenario->basic_training = true;
    std::vector<RefPtr<Order>> pending;
    for (int i = 0; i < loaded.GetCount(); ++i)
    {
        HB_Util::Object* o = loaded.GetAt(i);
        ASSERT_NE(AsOrder(*static_cast<Event*>(o)), nullptr);
        pending.emplace_back(static_cast<Order*>(o));
    }
    for (int t = 0; t < 1400; ++t)
    {
        NetManager& e = *GetNetManager();
        for (RefPtr<Order>& o : pending)
            if (o && o->turn == e.frameEnd && MidFrame(e))
            {
                e.Enqueue(o.Get());
                o = nullptr;
            }
        battle.Tick();
        ASSERT_EQ(battle.Hash(), first[static_cast<std::size_t>(t)]) << "tick " << t;
    }
}

TEST(OrderBattle, ForgedOrdersAreDroppedWithoutATrace)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    hbtest::TempWorkDir dir;
    std::vector<std::uint64_t> clean;
    {
        demodata::HeadlessBattle battle(dir.Path() / "a", 5);
        ASSERT_TRUE(battle.ok());
        for (int t = 0; t < 120; ++t)
        {
            battle.Tick();
            clean.push_back(battle.Hash());
        }
    }
    demodata::HeadlessBattle battle(dir.Path() / "b", 5);
    ASSERT_TRUE(battle.ok());
    const int groups = current_scenario->group_count;
    ASSERT_GT(groups, 2);
    // A group of the side player 1 does not play (player 1 is the client in a network game).
    const int clientSide = SAI::current_player_manager->GetPlayerSide(1);
    int foreign = -1, own = -1;
    for (int g = 0; g < groups; ++g)
        if (const full_group* p = get_group(g))
        {
            if (p->side != clientSide && foreign < 0) foreign = g;
            if (p->side == clientSide && own < 0) own = g;
        }
    ASSERT_GE(foreign, 0);
    ASSERT_GE(own, 0);
    RefPtr<OrderMove> badMode(new OrderMove(1, own, MOVE_MARCH, false, 50, 0, 50));
    badMode->mode = 9;
    RefPtr<OrderSupport> badKind(new OrderSupport(1, SUPPORT_AIR, false, 50, 0, 50));
    badKind->kind = 3;
    struct Row
    {
        const char* what;
        RefPtr<Order> order;
    };
    const Row rows[] = {
        {"another player's group", RefPtr<Order>(new OrderMove(1, foreign, MOVE_MARCH, false, 50, 0, 50))},
        {"a group past the table", RefPtr<Order>(new OrderMove(1, groups, MOVE_MARCH, false, 50, 0, 50))},
        {"group 280", RefPtr<Order>(new OrderDefend(1, 280, false, 50, 0, 50))},
        {"group -1", RefPtr<Order>(new OrderAttackLocation(1, -1, FIRE_SHOOT, false, 50, 0, 50))},
        {"NaN x", RefPtr<Order>(new OrderMove(1, own, MOVE_MARCH, false, nan, 0, 50))},
        {"infinite z", RefPtr<Order>(new OrderAttackLocation(1, own, FIRE_SHOOT, false, 50, 0, inf))},
        {"NaN facing", RefPtr<Order>(new OrderDefend(1, own, false, 50, nan, 50))},
        {"infinite support point", RefPtr<Order>(new OrderSupport(1, SUPPORT_ARTILLERY, false, -inf, 0, 50))},
        {"an unknown move mode", RefPtr<Order>(badMode.Get())},
        {"an unknown support kind", RefPtr<Order>(badKind.Get())},
        {"fire at its own side", RefPtr<Order>(new OrderAttackGroup(1, own, FIRE_SHOOT, false, own))},
        {"fire at a group past the table",
         RefPtr<Order>(new OrderAttackGroup(1, own, FIRE_SHOOT, false, 279))},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The host's filter keeps none of them out of a client frame ...
        EXPECT_FALSE(AcceptClientEvent(*row.order));
    }
    for (int t = 0; t < 120; ++t)
    {
        // ... and none of them changes the battle when it runs anyway (as on a machine that took it).
        if (t == 20)
            for (const Row& row : rows)
            {
                // A foreign order is well formed: only the host's filter can tell it from the host's own.
                if (row.order->group == foreign) continue;
                row.order->turn = GetNetManager()->frameEnd;
                GetNetManager()->Enqueue(row.order.Get());
            }
        battle.Tick();
        ASSERT_EQ(battle.Hash(), clean[static_cast<std::size_t>(t)]) << "tick " << t;
    }
}

}  // namespace
