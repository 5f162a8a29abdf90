// Order messages through the turn engine in the demo battle: carried out by
// the groups, run again from a replay file to the same hashes, and forged
// orders dropped without a trace in the state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Net/frame.h"
#include "Net/net_manager.h"
#include "Net/net_session.h"
#include "Net/orders.h"
#include "Net/packet.h"
#include "Net/ping.h"
#include "demodata/headless_battle.h"
#include "platform/kit/random.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/vehicle.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "util/options.h"
#include "util/random.h"

namespace
{
using namespace HB_Net;
using HB_Util::RefPtr;

struct timed_order
{
    std::int64_t turn;
    RefPtr<Order> order;
};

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
    // Turns ending in 1 give the order on the tick that fills the next frame; the others after it.
    std::vector<timed_order> script = {
        {25, RefPtr<Order>(new OrderMove(0, 0, MOVE_MARCH, false, target.x, 0.0f, target.z))},
        {601, RefPtr<Order>(new OrderDefend(0, 0, false, target.x, 0.0f, target.z - 100.0f))},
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
    ASSERT_TRUE(battle.Start("Crossroads", false, 7));
    current_scenario->basic_training = true;
    NetManager& e = *GetNetManager();
    ASSERT_TRUE(e.replay.Load(file));
    ASSERT_EQ(e.replay.GetCount(), 4);
    e.RunReplay();
    for (int t = 0; t < 1400; ++t)
    {
        battle.Tick();
        ASSERT_EQ(battle.Hash(), first[static_cast<std::size_t>(t)]) << "tick " << t;
    }
}

// A battle started again in this process on the same turn engine, as the
// front end's next battle is: the roster's forces, the generators seeded, start_battle.
void StartAnotherBattle(std::uint32_t seed)
{
    SAI::CPlayerManager* roster = SAI::current_player_manager;
    ASSERT_NE(roster, nullptr);
    roster->ClearPlayers();
    roster->CreateDefaultPlayers();
    roster->SetupVsComputer();
    roster->LoadForces(current_options->GetScenarioFolder() + "Crossroads.scn");
    HB_Util::srand(seed);
    kit::RandomSeed(seed);
    ASSERT_TRUE(start_battle("Crossroads"));
    NetManager& e = *GetNetManager();
    e.currentPhase = kPhaseBattle;
    e.started = true;
    current_scenario->start();
    current_scenario->basic_training = true;
}

// The move mode sets the pace: an assault runs upright (22), a march goes at
// the average pace crouched (21), a cautious move crawls (20); a heavy machine
// gun's crew never lies down and so never crawls.
TEST(OrderBattle, EachMoveModeMovesAtItsPace)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    struct Row
    {
        std::int32_t mode, pace, stance;
    };
    const Row rows[] = {{MOVE_ASSAULT, 22, 2}, {MOVE_MARCH, 21, 1}, {MOVE_CAUTIOUS, 20, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.mode);
        ASSERT_TRUE(battle.Start("Crossroads", false, 7));
        current_scenario->basic_training = true;
        const world_point start = CentreOf(0);
        std::vector<timed_order> script = {
            {25,
             RefPtr<Order>(new OrderMove(0, 0, row.mode, false, start.x + 15.0f, 0.0f, start.z - 25.0f))}};
        std::map<const soldier*, int> moving, offPace, sideways;
        std::map<const soldier*, world_point> was;
        for (int t = 0; t < 500; ++t)
        {
            for (soldier* s = get_group(0)->first_soldier; s; s = s->list_next[5]) was[s] = s->position;
            TickWith(battle, script);
            for (soldier* s = get_group(0)->first_soldier; s; s = s->list_next[5])
            {
                if (!s->is_man() || s->crew_role == 1 || !s->has_route() ||
                    s->anim.distance_per_cycle <= 0.0f)
                    continue;
                // He faces the way he goes.
                const float dx = s->position.x - was[s].x, dz = s->position.z - was[s].z;
                if (std::hypot(dx, dz) > 0.01f &&
                    (dx * std::sin(s->heading) - dz * std::cos(s->heading)) < 0.7f * std::hypot(dx, dz))
                    ++sideways[s];
                const bool heavy = s->anim_weapon_class == 5 || s->anim_weapon_class == 7 ||
                                   s->anim_weapon_class == 11 || s->anim_weapon_class == 12;
                const std::int32_t pace = heavy && row.pace == 20 ? 21 : row.pace;
                ++moving[s];
                if (s->action != pace || s->stance != (pace - 20)) ++offPace[s];
            }
        }
        EXPECT_GE(moving.size(), 3u);
        for (const auto& [man, ticks] : moving)
        {
            SCOPED_TRACE(man->slot);
            EXPECT_GT(ticks, 20);
            EXPECT_EQ(offPace[man], 0);
            EXPECT_LT(sideways[man], ticks / 10);
        }
    }
}

// Two battles in one run: the replay saved after the second holds that battle
// alone, stamped from its start, and runs again to the same hashes.
TEST(OrderBattle, TheSecondBattlesReplayHoldsThatBattleAlone)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    current_scenario->basic_training = true;
    const world_point a = CentreOf(0);
    std::vector<timed_order> firstBattle = {
        {25, RefPtr<Order>(new OrderMove(0, 0, MOVE_MARCH, false, a.x + 20.0f, 0.0f, a.z - 20.0f))},
        {295, RefPtr<Order>(new OrderMove(0, 1, MOVE_MARCH, false, a.x - 20.0f, 0.0f, a.z - 20.0f))},
    };
    // Ends on a frame's run, with the order of turn 295 still waiting in the battle queue.
    for (int t = 0; t < 301; ++t) TickWith(battle, firstBattle);
    NetManager& e = *GetNetManager();
    ASSERT_EQ(e.replay.GetCount(), 2);

    StartAnotherBattle(11);
    ASSERT_FALSE(HasFatalFailure());
    const world_point b = CentreOf(0);
    // Given at these ticks of the second battle, whatever the turn counter shows.
    std::vector<timed_order> secondBattle = {
        {15, RefPtr<Order>(new OrderMove(0, 0, MOVE_CAUTIOUS, false, b.x - 15.0f, 0.0f, b.z - 30.0f))},
        {207, RefPtr<Order>(new OrderDefend(0, 0, false, b.x, 0.0f, b.z - 200.0f))},
    };
    std::vector<std::uint64_t> hashes;
    for (int t = 0; t < 401; ++t)
    {
        for (timed_order& o : secondBattle)
            if (o.turn == t)
            {
                o.order->turn = e.frameEnd;
                e.Enqueue(o.order.Get());
                e.replay.Add(o.order.Get());
            }
        battle.Tick();
        hashes.push_back(battle.Hash());
    }
    const std::string file = (dir.Path() / "second.rpl").string();
    ASSERT_EQ(e.replay.GetCount(), 2);
    ASSERT_TRUE(e.replay.Save(file));

    StartAnotherBattle(11);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(e.replay.Load(file));
    e.RunReplay();
    for (int t = 0; t < 401; ++t)
    {
        battle.Tick();
        ASSERT_EQ(battle.Hash(), hashes[static_cast<std::size_t>(t)]) << "tick " << t;
    }
}

// The other machine of a network game, inside this process: what it sends
// arrives at this machine's next receive. As the host it merges each client
// frame behind a fresh seed and its own orders due; as the client it sends a
// frame, with its orders due, for every host frame it receives.
class OtherMachine : public SessionLink
{
public:
    // `orders` are the other player's, given when its frame for that turn or later is made.
    OtherMachine(bool weAreHost, std::vector<timed_order> orders)
        : weAreHost_(weAreHost), orders_(std::move(orders))
    {
    }

    bool IsConnected() const override { return true; }
    bool IsHost() const override { return weAreHost_; }
    bool IsNetworkGame() const override { return true; }
    int GetLocalPlayerIndex() const override { return weAreHost_ ? 0 : 1; }
    std::uint32_t NewSessionSeed() override { return seed_ += 7919; }
    bool AcceptClientEvent(Event& event) override { return HB_Net::AcceptClientEvent(event); }

    // The host's side: a client frame is always waiting, made when asked for.
    bool ServerReceive(std::vector<std::uint8_t>& bytes) override
    {
        RefPtr<ClientFrame> frame(new ClientFrame);
        Give(*frame);
        return Bytes(frame.Get(), bytes);
    }
    bool ServerSendAll(const std::uint8_t*, int) override { return true; }

    // The client's side: each client frame sent comes back merged as the next host frame.
    bool ClientSend(const std::uint8_t* bytes, int size) override
    {
        RefPtr<Packet> in(new Packet(bytes, size));
        const auto* sent = dynamic_cast<const ClientFrame*>(in->GetObject());
        return sent && Merge(*sent);
    }
    // The host frame a client waits for before it has sent anything.
    bool SendFirstFrame() { return Merge(ClientFrame()); }
    bool ClientReceive(std::vector<std::uint8_t>& bytes) override
    {
        if (inbox_.empty()) return false;
        bytes = std::move(inbox_.front());
        inbox_.pop_front();
        return true;
    }

private:
    bool Merge(const ClientFrame& sent)
    {
        RefPtr<HostFrame> merged(new HostFrame);
        merged->phase = kPhaseBattle;
        merged->turn = GetNetManager()->frameEnd;
        merged->AddEvent(
            new SeedRandom(kPhaseEveryFrame, -1, -1, static_cast<std::int32_t>(NewSessionSeed())));
        Give(*merged);
        for (int i = 0; i < sent.GetCount(); ++i)
            if (HB_Net::AcceptClientEvent(*sent.At(i))) merged->AddEvent(sent.At(i));
        std::vector<std::uint8_t> out;
        if (!Bytes(merged.Get(), out)) return false;
        inbox_.push_back(std::move(out));
        return true;
    }
    // The other player's orders due by the current frame end go into the frame.
    void Give(Frame& frame)
    {
        const std::int64_t end = GetNetManager()->frameEnd;
        for (timed_order& o : orders_)
            if (o.order && o.turn <= end)
            {
                o.order->turn = end;
                frame.AddEvent(o.order.Get());
                o.order.Reset();
            }
    }
    static bool Bytes(HB_Util::Object* object, std::vector<std::uint8_t>& out)
    {
        RefPtr<Packet> packet(new Packet(object));
        const std::vector<std::uint8_t>* bytes = packet->Serialize();
        if (!bytes) return false;
        out = *bytes;
        return true;
    }

    bool weAreHost_;
    std::vector<timed_order> orders_;
    std::uint32_t seed_ = 1;
    std::deque<std::vector<std::uint8_t>> inbox_;
};

// Either machine of a network game saves its replay; run again alone from the
// same start it gives the same hashes at every tick. The client's own orders
// reach the host a frame late, and each machine also runs the other player's
// orders and the host's seeds: the replay holds each with the turn it ran at.
TEST(OrderBattle, ANetworkMachinesReplayRunsAgainToTheSameHashes)
{
    for (const bool host : {false, true})
    {
        SCOPED_TRACE(host ? "host" : "client");
        hbtest::TempWorkDir dir;
        demodata::HeadlessBattle battle(dir.Path() / "b", 7);
        ASSERT_TRUE(battle.ok());
        current_scenario->basic_training = true;
        const int clientSide = SAI::current_player_manager->GetPlayerSide(1);
        int hostGroup = -1, clientGroup = -1;
        for (int g = 0; g < current_scenario->group_count; ++g)
            if (const full_group* p = get_group(g))
            {
                if (p->side != clientSide && hostGroup < 0) hostGroup = g;
                if (p->side == clientSide && clientGroup < 0) clientGroup = g;
            }
        ASSERT_GE(hostGroup, 0);
        ASSERT_GE(clientGroup, 0);
        const world_point h = CentreOf(hostGroup), c = CentreOf(clientGroup);
        const int own = host ? hostGroup : clientGroup, other = host ? clientGroup : hostGroup;
        const int ownPlayer = host ? 0 : 1, otherPlayer = host ? 1 : 0;
        const world_point ownFrom = host ? h : c, otherFrom = host ? c : h;
        // Turns ending in 1 give the order on the tick that fills a frame.
        std::vector<timed_order> ownOrders = {
            {25, RefPtr<Order>(new OrderMove(ownPlayer, own, MOVE_MARCH, false, ownFrom.x + 10.0f, 0.0f,
                                             ownFrom.z + 5.0f))},
            {131, RefPtr<Order>(new OrderDefend(ownPlayer, own, false, ownFrom.x, 0.0f, ownFrom.z + 100.0f))},
        };
        std::vector<timed_order> otherOrders = {
            {40, RefPtr<Order>(new OrderMove(otherPlayer, other, MOVE_CAUTIOUS, false, otherFrom.x - 10.0f,
                                             0.0f, otherFrom.z))},
        };
        OtherMachine machine(host, otherOrders);
        NetManager& e = *GetNetManager();
        e.SetSessionLink(&machine);
        e.connected = true;
        hbtest::OnExit restore{[]
                               {
                                   if (NetManager* engine = GetNetManager())
                                   {
                                       engine->connected = false;
                                       engine->SetSessionLink(nullptr);
                                   }
                               }};
        // A client that has not been sent its first frame waits for it.
        if (!host && !e.frameReady)
        {
            ASSERT_TRUE(machine.SendFirstFrame());
        }
        std::vector<std::uint64_t> first;
        for (int t = 0; t < 400; ++t)
        {
            TickWith(battle, ownOrders);
            ASSERT_FALSE(e.stalled) << "tick " << t;
            first.push_back(battle.Hash());
        }
        // Both players' orders ran and moved their groups.
        EXPECT_GT(std::hypot(CentreOf(own).x - ownFrom.x, CentreOf(own).z - ownFrom.z), 3.0f);
        EXPECT_GT(std::hypot(CentreOf(other).x - otherFrom.x, CentreOf(other).z - otherFrom.z), 3.0f);
        // Each order once, stamped with the turn it ran at (the frame ends of the run).
        int orders = 0, seeds = 0;
        for (int i = 0; i < e.replay.GetCount(); ++i)
        {
            const auto* event = dynamic_cast<const Event*>(e.replay.GetAt(i));
            ASSERT_NE(event, nullptr);
            EXPECT_EQ(event->turn % e.frameLength, 0);
            if (AsOrder(*event)) ++orders;
            if (dynamic_cast<const SeedRandom*>(event)) ++seeds;
        }
        EXPECT_EQ(orders, 3);
        EXPECT_GT(seeds, 30);

        const std::string file = (dir.Path() / "network.rpl").string();
        ASSERT_TRUE(e.replay.Save(file));
        e.connected = false;
        e.SetSessionLink(nullptr);
        ASSERT_TRUE(battle.Start("Crossroads", false, 7));
        current_scenario->basic_training = true;
        NetManager& again = *GetNetManager();
        ASSERT_TRUE(again.replay.Load(file));
        again.RunReplay();
        for (int t = 0; t < 400; ++t)
        {
            battle.Tick();
            ASSERT_EQ(battle.Hash(), first[static_cast<std::size_t>(t)]) << "tick " << t;
        }
    }
}

// Groups ordered onto the cell an enemy man stands on go as near as they can.
// The tank needs a free patch of 3 x 3 cells; its route to a cell beside the
// man used to search the whole field in vain, so it stood and tried again every
// 3 s. Nobody has to try again, and both groups close on the man.
TEST(OrderBattle, GroupsOrderedOntoTheEnemyGoAsNearAsTheyCan)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    current_scenario->basic_training = true;
    int tanks = -1, squad = -1;
    const soldier* enemy = nullptr;
    for (int g = 0; g < current_scenario->group_count; ++g)
    {
        const full_group* p = get_group(g);
        if (p->side == 0 && p->vehicle_record && tanks < 0) tanks = g;
        if (p->side == 0 && !p->vehicle_record && squad < 0) squad = g;
        if (p->side == 1 && !enemy)
            for (const soldier* s = p->first_soldier; s && !enemy; s = s->list_next[5])
                if (s->kind == SOLDIER_MAN && s->crew_role != 1) enemy = s;
    }
    ASSERT_GE(tanks, 0);
    ASSERT_GE(squad, 0);
    ASSERT_NE(enemy, nullptr);
    const world_point target = enemy->position;
    auto movers = [](int group)
    {
        std::vector<const soldier*> v;
        for (const soldier* s = get_group(group)->first_soldier; s; s = s->list_next[5])
            if (s->crew_role != 1) v.push_back(s);
        return v;
    };
    auto distance = [&](const soldier* s)
    { return std::hypot(s->position.x - target.x, s->position.z - target.z); };
    std::vector<timed_order> script = {
        {20, RefPtr<Order>(new OrderMove(0, tanks, MOVE_MARCH, false, target.x, 0.0f, target.z))},
        {20, RefPtr<Order>(new OrderMove(0, squad, MOVE_MARCH, false, target.x, 0.0f, target.z))},
    };
    const soldier* tank = get_group(tanks)->vehicle_record->unit;
    ASSERT_NE(tank, nullptr);
    const world_point tankStart = tank->position;
    float tankWent = 0.0f;
    for (int t = 0; t < 900; ++t)
    {
        TickWith(battle, script);
        tankWent =
            std::max(tankWent, std::hypot(tank->position.x - tankStart.x, tank->position.z - tankStart.z));
    }
    EXPECT_GT(tankWent, 5.0f);
    for (int g : {tanks, squad})
        for (const soldier* s : movers(g))
        {
            SCOPED_TRACE(s->slot);
            EXPECT_EQ(s->move_retries, 0);
            EXPECT_LT(distance(s), 12.0f) << "at " << s->position.x << ", " << s->position.z;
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
        {"player 0 for a group of player 1",
         RefPtr<Order>(new OrderMove(0, own, MOVE_MARCH, false, 50, 0, 50))},
        {"player 0 attacking with a group of player 1",
         RefPtr<Order>(new OrderAttackGroup(0, own, FIRE_SHOOT, false, foreign))},
        {"player 2", RefPtr<Order>(new OrderDefend(2, own, false, 50, 0, 50))},
        {"support of player 2", RefPtr<Order>(new OrderSupport(2, SUPPORT_ARTILLERY, false, 50, 0, 50))},
        {"support of player -1", RefPtr<Order>(new OrderSupport(-1, SUPPORT_NAVAL, false, 50, 0, 50))},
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
    std::vector<std::string> lines;
    hbtest::DebugSinkGuard sink([&](std::string_view line) { lines.emplace_back(line); });
    for (int t = 0; t < 120; ++t)
    {
        // ... and none of them changes the battle when it runs anyway (as on a machine that took it,
        // or given here), each dropped with a line.
        if (t == 20)
            for (const Row& row : rows)
            {
                row.order->turn = GetNetManager()->frameEnd;
                GetNetManager()->Enqueue(row.order.Get());
                GetNetManager()->replay.Add(row.order.Get());
            }
        battle.Tick();
        ASSERT_EQ(battle.Hash(), clean[static_cast<std::size_t>(t)]) << "tick " << t;
    }
    const auto dropped =
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) { return l.rfind("Order::Execute() - dropped", 0) == 0; });
    EXPECT_EQ(dropped, static_cast<long>(std::size(rows)));

    // A replay file holding them runs to the same hashes.
    const std::string file = (dir.Path() / "forged.rpl").string();
    ASSERT_TRUE(GetNetManager()->replay.Save(file));
    ASSERT_TRUE(battle.Start("Crossroads", false, 5));
    ASSERT_TRUE(GetNetManager()->replay.Load(file));
    ASSERT_EQ(GetNetManager()->replay.GetCount(), static_cast<int>(std::size(rows)));
    GetNetManager()->RunReplay();
    for (int t = 0; t < 120; ++t)
    {
        battle.Tick();
        ASSERT_EQ(battle.Hash(), clean[static_cast<std::size_t>(t)]) << "replay tick " << t;
    }
}

}  // namespace
