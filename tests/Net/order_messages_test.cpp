#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Net/net_manager.h"
#include "Net/net_session.h"
#include "Net/orders.h"
#include "net_test_support.h"
#include "sai/map_manager.h"
#include "sai/player_manager.h"
#include "sai/sector_map.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "support/guards.h"
#include "util/grid_bounds.h"
#include "util/object_stream.h"

namespace
{
using namespace nettest;
using namespace HB_Net;
using HB_Util::ObjectStream;
using HB_Util::RefPtr;

Bytes Header(std::int32_t phase, std::int64_t turn, std::int32_t player)
{
    return Cat({I32(0), I32(phase), I64(turn), I32(player)});
}

Bytes F32(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return I32(static_cast<std::int32_t>(bits));
}

RefPtr<HB_Util::Object> ReadWhole(const Bytes& bytes)
{
    ObjectStream in;
    if (!in.ReadBuffer(bytes.data(), static_cast<int>(bytes.size()), 0) || in.GetCount() != 1) return {};
    return RefPtr<HB_Util::Object>(in.GetAt(0));
}

// A battle of eight groups, 0-3 on side 0 and 4-7 on side 1, on a field of
// 2 x 2 land patches (360 x 360 units from the origin); player 1 plays side 1.
class OrderMessages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Init();
        engine = GetNetManager();
        roster = SAI::current_player_manager;
        ASSERT_NE(roster, nullptr);
        roster->CreateDefaultPlayers();
        roster->SetupVsComputer();
        previousBounds = TerrainGridBounds;
        GridBoundsSource source;
        source.landPatchesX = source.landPatchesZ = 2;
        source.logicCellsX = source.logicCellsZ = 144;
        TerrainGridBounds.Init(source);
        previousBattle = current_scenario;
        current_scenario = new scenario();
        current_scenario->set_defaults();
        scenario::clear_slot_arrays();
        for (int i = 0; i < 8; ++i)
        {
            const int slot = current_scenario->new_group();
            ASSERT_EQ(slot, i);
            group_slots[static_cast<std::size_t>(slot)]->side = i < 4 ? 0 : 1;
        }
    }
    void TearDown() override
    {
        current_scenario->delete_battle_units();
        scenario::clear_slot_arrays();
        current_scenario = previousBattle;
        TerrainGridBounds = previousBounds;
        roster->ClearPlayers();
        roster->SetupVsComputer();
        Shutdown();
    }

    NetManager* engine = nullptr;
    SAI::CPlayerManager* roster = nullptr;
    RefPtr<scenario> previousBattle;
    TerrainGridBoundsClass previousBounds;
};

TEST_F(OrderMessages, ExactBytesAndSizes)
{
    engine->currentPhase = kPhaseBattle;
    engine->frameEnd = 40;
    // OrderMove: 4 + "OrderMove" 9 + 4 + header 16 + group 4 + chained 1 + mode 4 + x y z 12 = 54.
    RefPtr<OrderMove> move(new OrderMove(1, 5, MOVE_MARCH, true, 12.5f, 1.0f, -3.25f));
    const Bytes moveBytes = Cat(
        {Str("OrderMove"), Header(4, 40, 1), I32(5), Bytes{1}, I32(1), F32(12.5f), F32(1.0f), F32(-3.25f)});
    EXPECT_EQ(moveBytes.size(), 54u);
    EXPECT_EQ(Serialise(move.Get()), moveBytes);

    struct Row
    {
        RefPtr<Order> order;
        int afterHeader;
        int total;
    };
    const Row rows[] = {
        {RefPtr<Order>(move.Get()), 21, 54},
        {RefPtr<Order>(new OrderAttackGroup(0, 1, FIRE_SHOOT, false, 6)), 13, 53},
        {RefPtr<Order>(new OrderAttackLocation(0, 1, FIRE_SMOKE, false, 1.0f, 2.0f, 3.0f)), 21, 64},
        {RefPtr<Order>(new OrderDefend(0, 2, false, 4.0f, 5.0f, 6.0f)), 17, 52},
        {RefPtr<Order>(new OrderSupport(1, SUPPORT_AIR, false, 7.0f, 8.0f, 9.0f)), 21, 57},
    };
    for (const Row& row : rows)
    {
        const std::string name = row.order->GetClass()->name;
        SCOPED_TRACE(name);
        const Bytes bytes = Serialise(row.order.Get());
        EXPECT_EQ(static_cast<int>(bytes.size()), row.total);
        EXPECT_EQ(static_cast<int>(bytes.size()) - (8 + static_cast<int>(name.size()) + 16), row.afterHeader);
        EXPECT_EQ(row.order->GetSerializedSize(), row.total);
        // Read back through the factory, every byte consumed, into the same bytes.
        RefPtr<HB_Util::Object> back = ReadWhole(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetClass(), row.order->GetClass());
        EXPECT_EQ(Serialise(back.Get()), bytes);
    }
    // A support order carries group -1 on the wire, whatever it was built with.
    RefPtr<OrderSupport> support(new OrderSupport(1, SUPPORT_ARTILLERY, false, 1.0f, 1.0f, 1.0f));
    const Bytes supportBytes = Serialise(support.Get());
    EXPECT_EQ(Bytes(supportBytes.begin() + 4 + 12 + 4 + 16, supportBytes.begin() + 4 + 12 + 4 + 20), I32(-1));
}

// The memory size is the event's 24 bytes past the object, the order's 8, then
// the kind's own fields: those after the group and the chained byte on the wire.
TEST_F(OrderMessages, MemorySizeCountsEachKindsOwnFields)
{
    struct Row
    {
        RefPtr<Order> order;
        int ownFields;
    };
    const Row rows[] = {
        {RefPtr<Order>(new OrderMove(1, 5, MOVE_MARCH, true, 12.5f, 1.0f, -3.25f)), 16},
        {RefPtr<Order>(new OrderAttackGroup(0, 1, FIRE_SHOOT, false, 6)), 8},
        {RefPtr<Order>(new OrderAttackLocation(0, 1, FIRE_SMOKE, false, 1.0f, 2.0f, 3.0f)), 16},
        {RefPtr<Order>(new OrderDefend(0, 2, false, 4.0f, 5.0f, 6.0f)), 12},
        {RefPtr<Order>(new OrderSupport(1, SUPPORT_AIR, false, 7.0f, 8.0f, 9.0f)), 16},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.order->GetClass()->name);
        EXPECT_EQ(row.order->GetMemorySize() - row.order->HB_Util::Object::GetMemorySize(),
                  24 + 8 + row.ownFields);
    }
}

TEST_F(OrderMessages, StreamsThatDoNotRead)
{
    const Bytes tail = Cat({I32(5), Bytes{0}, I32(1), F32(1.0f), F32(0.0f), F32(1.0f)});
    const Bytes good = Cat({Str("OrderMove"), Header(4, 10, 0), tail});
    ASSERT_TRUE(ReadWhole(good));
    struct Row
    {
        const char* what;
        Bytes bytes;
    };
    std::vector<Row> rows = {
        {"the abstract order", Cat({Str("Order"), Header(4, 10, 0), I32(5), Bytes{0}})},
        {"chained 2", Cat({Str("OrderMove"), Header(4, 10, 0), I32(5), Bytes{2}, I32(1), F32(1.0f), F32(0.0f),
                           F32(1.0f)})},
        {"support for a group", Cat({Str("OrderSupport"), Header(4, 10, 1), I32(3), Bytes{0}, I32(0),
                                     F32(1.0f), F32(0.0f), F32(1.0f)})},
    };
    // A cut at every length of a good message fails whole.
    for (std::size_t cut = 1; cut < good.size(); ++cut)
        rows.push_back({"cut", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut))});
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.what) + " at " + std::to_string(row.bytes.size()));
        ObjectStream in;
        EXPECT_FALSE(in.ReadBuffer(row.bytes.data(), static_cast<int>(row.bytes.size()), 0));
        EXPECT_EQ(in.GetCount(), 0);
    }
    for (const char* name :
         {"OrderMove", "OrderAttackGroup", "OrderAttackLocation", "OrderDefend", "OrderSupport"})
        EXPECT_NE(HB_Util::ClassRegistry::FindFactory(name), nullptr) << name;
    EXPECT_EQ(HB_Util::ClassRegistry::FindFactory("Order"), nullptr);
}

TEST_F(OrderMessages, PhaseAndTurnStamps)
{
    engine->frameEnd = 70;
    struct Row
    {
        const char* what;
        std::int32_t enginePhase;
        RefPtr<Order> (*make)();
        std::int32_t phase;
        std::int64_t turn;
    };
    const Row rows[] = {
        {"deploy move in deployment", kPhaseDeployment,
         [] { return RefPtr<Order>(new OrderMove(0, 1, MOVE_DEPLOY, false, 1, 0, 1)); }, 3, 70},
        {"deploy move in the battle", kPhaseBattle,
         [] { return RefPtr<Order>(new OrderMove(0, 1, MOVE_DEPLOY, false, 1, 0, 1)); }, 3, 0},
        {"assault in the battle", kPhaseBattle,
         [] { return RefPtr<Order>(new OrderMove(0, 1, MOVE_ASSAULT, false, 1, 0, 1)); }, 4, 70},
        {"cautious move in deployment", kPhaseDeployment,
         [] { return RefPtr<Order>(new OrderMove(0, 1, MOVE_CAUTIOUS, false, 1, 0, 1)); }, 4, 0},
        {"defend in deployment", kPhaseDeployment,
         [] { return RefPtr<Order>(new OrderDefend(0, 1, false, 1, 0, 1)); }, 4, 0},
        {"fire in the battle", kPhaseBattle,
         [] { return RefPtr<Order>(new OrderAttackGroup(0, 1, FIRE_SHOOT, false, 5)); }, 4, 70},
        {"support in the battle", kPhaseBattle,
         [] { return RefPtr<Order>(new OrderSupport(0, SUPPORT_NAVAL, false, 1, 0, 1)); }, 4, 70},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        engine->currentPhase = row.enginePhase;
        RefPtr<Order> order = row.make();
        EXPECT_EQ(order->phase, row.phase);
        EXPECT_EQ(order->turn, row.turn);
    }
}

// The host keeps only the client's orders for its own groups, with sane values.
TEST_F(OrderMessages, HostFilterOnClientOrders)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        const char* what;
        RefPtr<Event> order;
        bool kept;
    };
    RefPtr<OrderMove> hostPlayerIndex(new OrderMove(0, 5, MOVE_ASSAULT, false, 10, 0, 10));
    RefPtr<OrderMove> badMode(new OrderMove(1, 5, MOVE_ASSAULT, false, 10, 0, 10));
    badMode->mode = 4;
    RefPtr<OrderMove> badChained(new OrderMove(1, 5, MOVE_ASSAULT, false, 10, 0, 10));
    badChained->chained = 7;
    RefPtr<OrderSupport> supportForGroup(new OrderSupport(1, SUPPORT_ARTILLERY, false, 10, 0, 10));
    supportForGroup->group = 5;
    const Row rows[] = {
        {"move of its own group", RefPtr<Event>(new OrderMove(1, 5, MOVE_MARCH, false, 10, 0, 10)), true},
        {"move on the field's far edge", RefPtr<Event>(new OrderMove(1, 7, MOVE_MARCH, true, 360, 0, 360)),
         true},
        {"defend", RefPtr<Event>(new OrderDefend(1, 4, false, 500, 0, -20)), true},
        {"fire at a host group", RefPtr<Event>(new OrderAttackGroup(1, 6, FIRE_SHOOT, false, 2)), true},
        {"smoke at a point", RefPtr<Event>(new OrderAttackLocation(1, 6, FIRE_SMOKE, false, 5, 0, 5)), true},
        {"support as the client", RefPtr<Event>(new OrderSupport(1, SUPPORT_AIR, false, 5, 0, 5)), true},
        {"a host group", RefPtr<Event>(new OrderMove(1, 2, MOVE_MARCH, false, 10, 0, 10)), false},
        {"the host's player index", RefPtr<Event>(hostPlayerIndex.Get()), false},
        {"support as the host", RefPtr<Event>(new OrderSupport(0, SUPPORT_AIR, false, 5, 0, 5)), false},
        {"support naming a group", RefPtr<Event>(supportForGroup.Get()), false},
        {"support kind 3", RefPtr<Event>(new OrderSupport(1, 3, false, 5, 0, 5)), false},
        {"group past the table", RefPtr<Event>(new OrderMove(1, 8, MOVE_MARCH, false, 10, 0, 10)), false},
        {"group 280", RefPtr<Event>(new OrderDefend(1, 280, false, 1, 0, 1)), false},
        {"group -1", RefPtr<Event>(new OrderDefend(1, -1, false, 1, 0, 1)), false},
        {"move mode 4", RefPtr<Event>(badMode.Get()), false},
        {"chained 7", RefPtr<Event>(badChained.Get()), false},
        {"NaN x", RefPtr<Event>(new OrderMove(1, 5, MOVE_MARCH, false, nan, 0, 10)), false},
        {"infinite z", RefPtr<Event>(new OrderAttackLocation(1, 5, FIRE_SHOOT, false, 1, 0, inf)), false},
        {"NaN height", RefPtr<Event>(new OrderSupport(1, SUPPORT_AIR, false, 5, nan, 5)), false},
        {"NaN facing", RefPtr<Event>(new OrderDefend(1, 5, false, 1, 0, nan)), false},
        {"off the field", RefPtr<Event>(new OrderMove(1, 5, MOVE_MARCH, false, 361, 0, 10)), false},
        {"past the far end", RefPtr<Event>(new OrderMove(1, 5, MOVE_MARCH, false, 10, 0, 361)), false},
        {"high up", RefPtr<Event>(new OrderAttackLocation(1, 5, FIRE_SHOOT, false, 10, 90000, 10)), true},
        {"above any height", RefPtr<Event>(new OrderAttackLocation(1, 5, FIRE_SHOOT, false, 10, 2e5f, 10)),
         false},
        {"support above any height", RefPtr<Event>(new OrderSupport(1, SUPPORT_AIR, false, 5, -2e5f, 5)),
         false},
        {"facing far away", RefPtr<Event>(new OrderDefend(1, 5, false, 2e5f, 0, 1)), false},
        {"before the field", RefPtr<Event>(new OrderAttackLocation(1, 5, FIRE_SHOOT, false, 10, 0, -1)),
         false},
        {"fire at its own side", RefPtr<Event>(new OrderAttackGroup(1, 5, FIRE_SHOOT, false, 6)), false},
        {"fire at group 9", RefPtr<Event>(new OrderAttackGroup(1, 5, FIRE_SHOOT, false, 9)), false},
        {"fire mode 2", RefPtr<Event>(new OrderAttackGroup(1, 5, 2, false, 1)), false},
        {"fire mode 2 at a point", RefPtr<Event>(new OrderAttackLocation(1, 5, 2, false, 5, 0, 5)), false},
        {"fire mode -1 at a point", RefPtr<Event>(new OrderAttackLocation(1, 5, -1, false, 5, 0, 5)), false},
    };
    std::vector<std::string> lines;
    hbtest::DebugSinkGuard sink([&](std::string_view line) { lines.emplace_back(line); });
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        lines.clear();
        EXPECT_EQ(AcceptClientEvent(*row.order), row.kept);
        // One debug line for each order the check itself refuses.
        const bool checked = row.order->playerIndex == 1;
        EXPECT_EQ(lines.size(), row.kept || !checked ? 0u : 1u);
    }
    // The check itself refuses the host's index too, not only the class filter before it.
    EXPECT_FALSE(IsClientOrderAcceptable(*hostPlayerIndex));
    // Without a battle no order is taken.
    RefPtr<scenario> battle = current_scenario;
    current_scenario = nullptr;
    hbtest::OnExit restore([&] { current_scenario = battle; });
    RefPtr<Event> move(new OrderMove(1, 5, MOVE_MARCH, false, 10, 0, 10));
    EXPECT_FALSE(AcceptClientEvent(*move));
}

// The host re-checks a client's deploy move against the client's own territory.
TEST_F(OrderMessages, ClientDeploysOnlyInItsTerritory)
{
    SAI::CMapManager& manager = SAI::MapManager();
    const bool hadMap = manager.GetCurrentMap() != nullptr;
    manager.Init();
    hbtest::OnExit restore(
        [&]
        {
            manager.Resize(0, 0);
            if (!hadMap) manager.Shutdown();
        });
    manager.Resize(36, 36);  // sectors of about 10 units on this field
    ASSERT_TRUE(manager.ClaimSector({5, 5, 1, 1}, 0));
    ASSERT_TRUE(manager.ClaimSector({20, 20, 1, 0}, 0));
    RefPtr<Event> inside(new OrderMove(1, 5, MOVE_DEPLOY, false, 55.0f, 0.0f, 55.0f));
    RefPtr<Event> hostLand(new OrderMove(1, 5, MOVE_DEPLOY, false, 205.0f, 0.0f, 205.0f));
    RefPtr<Event> nobodys(new OrderMove(1, 5, MOVE_DEPLOY, false, 300.0f, 0.0f, 300.0f));
    RefPtr<Event> marchThere(new OrderMove(1, 5, MOVE_MARCH, false, 205.0f, 0.0f, 205.0f));
    EXPECT_TRUE(AcceptClientEvent(*inside));
    EXPECT_FALSE(AcceptClientEvent(*hostLand));
    EXPECT_FALSE(AcceptClientEvent(*nobodys));
    EXPECT_TRUE(AcceptClientEvent(*marchThere));  // only deployment is bound to the territory
}

// Executing an order is the last check on every machine, whatever carried it there: an order
// for a group of another player's side does nothing; one for the player's own group is taken.
TEST_F(OrderMessages, ExecuteActsOnlyForTheOrdersOwnGroups)
{
    std::vector<std::string> lines;
    hbtest::DebugSinkGuard sink([&](std::string_view line) { lines.emplace_back(line); });
    struct Row
    {
        const char* what;
        std::int32_t player, group;
        bool taken;
    } rows[] = {
        {"player 1, its own group", 1, 5, true},   {"player 1, a group of side 0", 1, 2, false},
        {"player 0, its own group", 0, 1, true},   {"player 0, a group of side 1", 0, 6, false},
        {"a player past the roster", 9, 5, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        lines.clear();
        full_group& g = *group_slots[static_cast<std::size_t>(row.group)];
        ASSERT_EQ(g.orders.count, 0);
        RefPtr<OrderDefend> order(new OrderDefend(row.player, row.group, false, 100, 0, 20));
        order->Execute();
        EXPECT_EQ(g.orders.count, row.taken ? 1 : 0);
        EXPECT_EQ(lines.size(), row.taken ? 0u : 1u);
        if (!row.taken && !lines.empty())
        {
            EXPECT_NE(lines[0].find("Order::Execute() - dropped OrderDefend"), std::string::npos) << lines[0];
        }
        g.orders.reset();
    }
}

}  // namespace
