// The demo battle played by the computer: both machines and a replay agree,
// and the computer attacks a player that only holds its ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "Net/net_manager.h"
#include "Net/orders.h"
#include "demodata/headless_battle.h"
#include "sai/ai_order.h"
#include "sai/map_manager.h"
#include "sai/player_manager.h"
#include "sai/sector_map.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/cover_map.h"
#include "sim/vehicle.h"
#include "support/guards.h"
#include "support/sanitizers.h"
#include "support/test_env.h"
#include "util/grid_bounds.h"
#include "util/stopwatch.h"

namespace
{
struct SentRecord
{
    std::int64_t turn;
    SAI::AIOrder order;
    world_point from;  // the group's centre when the order left
    // The other side's groups still in action then (an abandoned tank's crew is no target).
    std::vector<world_point> enemies;
    // Then, whether the order's point lies on a victory location that the order's side held.
    bool ownLocation = false;
};
std::vector<SentRecord>& Sent()
{
    static std::vector<SentRecord> sent;
    return sent;
}
// Records when each order left, then sends it on as usual.
void RecordAndSend(const SAI::AIOrder& order)
{
    const HB_Net::NetManager* engine = HB_Net::GetNetManager();
    const full_group* g = get_group(order.group);
    std::vector<world_point> enemies;
    if (g)
        for (int i = 0; i < current_scenario->group_count; ++i)
            if (const full_group* e = get_group(i); e && e->side != g->side && e->status == GROUP_IN_ACTION)
                enemies.push_back(e->centre);
    bool ownLocation = false;
    if (const SAI::COwnershipMap* map = SAI::MapManager().GetCurrentMap(); map && g && !map->sectors.empty())
    {
        const int index = map->WorldToIndex(order.point[0], order.point[2]);
        ownLocation = std::find(map->victory_locations.begin(), map->victory_locations.end(), index) !=
                          map->victory_locations.end() &&
                      map->GetSectorAt(index).holder == g->side;
    }
    Sent().push_back(
        {engine ? engine->turn : -1, order, g ? g->centre : world_point{}, enemies, ownLocation});
    SAI::SendAIOrderToTurnEngine(order);
}

// Ten minutes of game time, the battle's time limit here (nothing in the
// demo battle ends it sooner while no shot is fired).
constexpr std::int32_t kBattleMs = 600000;
// The hash comparisons need no decided battle; under the sanitizers they play
// two minutes so the program stays within minutes.
#if HB_ADDRESS_SANITIZER
constexpr std::int32_t kHashedBattleMs = 120000;
#else
constexpr std::int32_t kHashedBattleMs = kBattleMs;
#endif

std::int32_t GameMs()
{
    return HB_Util::GameClockNow();
}

// How many of the groups stand in a sector the side owns (at the given
// centres, or where they are now when none are given).
int InGroundOf(int side, const std::set<int>& groups, const std::map<int, world_point>& at)
{
    const SAI::COwnershipMap& map = *SAI::MapManager().GetCurrentMap();
    int n = 0;
    for (int g : groups)
    {
        const world_point c = at.empty() ? get_group(g)->centre : at.at(g);
        if (map.GetSectorAt(map.WorldToIndex(c.x, c.z)).owner == side) ++n;
    }
    return n;
}

// Men still fit to fight on a side.
int FitMen(int side)
{
    int n = 0;
    for (int g = 0; g < current_scenario->group_count; ++g)
        if (const full_group* p = get_group(g); p->side == side && p->status == GROUP_IN_ACTION)
            n += p->fit_count;
    return n;
}

// The battle's end: a side with nobody left to fight, or the time limit.
bool BattleOver(std::int32_t limitMs = kBattleMs)
{
    return FitMen(0) == 0 || FitMen(1) == 0 || GameMs() > limitMs;
}

class ComputerBattle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Sent().clear();
        previous_ = SAI::SetAIOrderSink(&RecordAndSend);
    }
    void TearDown() override { SAI::SetAIOrderSink(previous_); }
    SAI::AIOrderSink previous_ = nullptr;
};
}  // namespace

// Computer players deploy as in the game: their plans place every group in its side's
// territory during the deployment phase, and only then does the battle start and its clock run.
TEST_F(ComputerBattle, GroupsDeployInTheirTerritoryBeforeTheBattleStarts)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 5, "Crossroads", false);
    battle.EnableComputerPlayers(true);
    ASSERT_TRUE(battle.Start("Crossroads", false, 5));
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    ASSERT_TRUE(battle.Deploying());
    EXPECT_EQ(engine->currentPhase, HB_Net::kPhaseDeployment);
    for (int i = 0; i < 400 && battle.Deploying(); ++i)
    {
        EXPECT_EQ(GameMs(), 0) << "the clock stands still in the deployment";
        battle.Tick();
    }
    ASSERT_FALSE(battle.Deploying());
    EXPECT_TRUE(current_scenario->started);
    for (int i = 0; i < 20 && engine->currentPhase != HB_Net::kPhaseBattle; ++i) battle.Tick();
    EXPECT_EQ(engine->currentPhase, HB_Net::kPhaseBattle);
    const SAI::COwnershipMap& map = *SAI::MapManager().GetCurrentMap();
    ASSERT_GT(current_scenario->group_count, 0);
    // Each group stands in (or, spread round its sector's centre, at the edge of) its territory.
    const float sector = TerrainGridBounds.worldWidth / 36.0f;
    for (int g = 0; g < current_scenario->group_count; ++g)
    {
        full_group* p = get_group(g);
        ASSERT_NE(p, nullptr);
        p->update_centre();
        bool home = false;
        for (float dx : {-sector, 0.0f, sector})
            for (float dz : {-sector, 0.0f, sector})
                home |=
                    map.GetSectorAt(map.WorldToIndex(p->centre.x + dx, p->centre.z + dz)).owner == p->side;
        EXPECT_TRUE(home) << "group " << g << " at " << p->centre.x << "," << p->centre.z;
    }
    for (int t = 0; t < 30; ++t) battle.Tick();
    EXPECT_GT(GameMs(), 0);
}

// Run in a child process by the test below: the hash of every tick of a
// battle the computer plays on both sides, then how many orders each sent.
TEST_F(ComputerBattle, PrintHashes)
{
    const char* out = std::getenv("HB_AI_HASH_OUT");
    if (!out) GTEST_SKIP() << "run by BothSidesPlayTheSameBattleInTwoProcesses";
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 77);
    ASSERT_TRUE(battle.ok());
    battle.EnableComputerPlayers(true);
    std::ofstream file(out);
    while (!BattleOver(kHashedBattleMs))
    {
        battle.Tick();
        file << std::hex << battle.Hash() << "\n";
    }
    file << std::dec << "end " << FitMen(0) << " " << FitMen(1) << " " << GameMs() << "\n";
    int byPlayer[2] = {0, 0};
    for (const SentRecord& r : Sent())
        if (r.order.player == 0 || r.order.player == 1) ++byPlayer[r.order.player];
    file << std::dec << "orders " << byPlayer[0] << " " << byPlayer[1] << "\n";
}

TEST_F(ComputerBattle, BothSidesPlayTheSameBattleInTwoProcesses)
{
    hbtest::TempWorkDir dir;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::string texts[2];
    for (int run = 0; run < 2; ++run)
    {
        const std::filesystem::path out = dir.Path() / ("hashes" + std::to_string(run));
        const std::string command = "HB_AI_HASH_OUT=\"" + out.string() + "\" \"" + self.string() +
                                    "\" --gtest_filter=ComputerBattle.PrintHashes > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(out);
        std::stringstream s;
        s << in.rdbuf();
        texts[run] = s.str();
    }
    // One line per tick until the end, and both computers gave orders.
    EXPECT_GT(std::count(texts[0].begin(), texts[0].end(), '\n'), 100);
    ASSERT_NE(texts[0].find("end "), std::string::npos);
    const std::size_t at = texts[0].rfind("orders ");
    ASSERT_NE(at, std::string::npos);
    int first = 0, second = 0;
    std::istringstream(texts[0].substr(at + 7)) >> first >> second;
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);
    EXPECT_EQ(texts[0], texts[1]);
}

// The battle the computer plays on both sides, saved as a replay and run again
// through the replay console's path with both computers thinking: they give
// no orders of their own while their recorded ones are fed, so nothing runs
// twice and the battle reaches the same end.
TEST_F(ComputerBattle, TheReplayOfItsOrdersReachesTheSameEnd)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 31);
    ASSERT_TRUE(battle.ok());
    battle.EnableComputerPlayers(true);
    // Started again with both computers from the start, as the replay will be
    // (a computer player 0 also buys from its reserve).
    ASSERT_TRUE(battle.Start("Crossroads", false, 31));
    std::vector<std::uint64_t> played;  // every 25th tick's hash and the last one's
    while (!BattleOver(kHashedBattleMs))
    {
        battle.Tick();
        played.push_back(played.size() % 25 == 0 || BattleOver(kHashedBattleMs) ? battle.Hash() : 0);
    }
    // The replay list kept every order sent.
    const std::size_t sent = Sent().size();
    std::size_t battleOrders = 0;
    for (const SentRecord& r : Sent()) battleOrders += !SAI::IsDeploymentOrder(r.order);
    ASSERT_GT(battleOrders, 0u);
    HB_Net::Replay& list = HB_Net::GetNetManager()->replay;
    ASSERT_EQ(list.GetCount(), static_cast<int>(sent));
    const std::string file = (dir.Path() / "computer.rpl").string();
    ASSERT_TRUE(list.Save(file));

    ASSERT_TRUE(battle.Start("Crossroads", false, 31));
    Sent().clear();
    HB_Net::NetManager& engine = *HB_Net::GetNetManager();
    ASSERT_TRUE(engine.replay.Load(file));
    engine.RunReplay();
    ASSERT_TRUE(engine.Replaying());
    for (std::size_t tick = 0; tick < played.size(); ++tick)
    {
        battle.Tick();
        if (tick % 25 == 0 || tick + 1 == played.size())
        {
            ASSERT_EQ(battle.Hash(), played[tick]) << "tick " << tick;
        }
    }
    // The brains thought alike (their orders reached the sink), but none went on.
    EXPECT_EQ(Sent().size(), sent);
    EXPECT_EQ(engine.replay.GetCount(), static_cast<int>(sent));
}

TEST_F(ComputerBattle, TheComputerAttacksAPlayerThatHoldsItsGround)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 12);
    ASSERT_TRUE(battle.ok());
    battle.EnableComputerPlayers(false);  // player 0 gives no order at all
    // Rifles do not hurt a tank, and the computer's guns are not yet fired by their crews on their
    // own, so the player's tank would hold its ground alone: it is left empty, and the computer
    // meets the player's infantry.
    for (soldier* s = current_scenario->first_soldier; s; s = s->list_next[6])
        if (s->side == 0 && s->kind == SOLDIER_VEHICLE && s->get_vehicle()) s->get_vehicle()->abandon();
    std::vector<int> enemies;
    std::set<int> computerGroups;
    for (int g = 0; g < current_scenario->group_count; ++g)
    {
        if (get_group(g)->side == 0) enemies.push_back(g);
        if (get_group(g)->side == 1) computerGroups.insert(g);
    }
    ASSERT_FALSE(enemies.empty());
    std::map<int, world_point> startCentres;
    for (int g : computerGroups)
    {
        get_group(g)->update_centre();
        startCentres[g] = get_group(g)->centre;
    }
    while (GameMs() <= kBattleMs) battle.Tick();
    // Men who face their attackers and answer them hold out longer: the computer
    // gets up to twice the time limit to take ground.
    while (GameMs() <= 2 * kBattleMs && InGroundOf(0, computerGroups, {}) == 0) battle.Tick();

    ASSERT_FALSE(SAI::current_player_manager->GetPlayer(1)->IsDefensive());

    auto nearestEnemy = [&](const std::vector<world_point>& centres, float x, float z)
    {
        float best = 1.0e9f;
        for (const world_point& c : centres) best = std::min(best, std::hypot(c.x - x, c.z - z));
        return best;
    };
    std::set<int> attacking;
    int marches = 0;
    for (const SentRecord& r : Sent())
    {
        if (SAI::IsDeploymentOrder(r.order)) continue;  // every player deploys at set-up
        EXPECT_EQ(r.order.player, 1);                   // in battle the scripted player sends nothing
        if (r.order.kind != SAI::AIOrder::kMove) continue;
        ++marches;
        // Every march closes on the player's groups in action when it left, or goes for
        // a victory location the computer did not hold then.
        const SAI::COwnershipMap& map = *SAI::MapManager().GetCurrentMap();
        const int index = map.WorldToIndex(r.order.point[0], r.order.point[2]);
        const bool location = std::find(map.victory_locations.begin(), map.victory_locations.end(), index) !=
                              map.victory_locations.end();
        const bool closing = nearestEnemy(r.enemies, r.order.point[0], r.order.point[2]) <
                             nearestEnemy(r.enemies, r.from.x, r.from.z);
        EXPECT_TRUE(closing || (location && !r.ownLocation))
            << "group " << r.order.group << " from " << r.from.x << "," << r.from.z << " to "
            << r.order.point[0] << "," << r.order.point[2] << " turn " << r.turn;
        attacking.insert(r.order.group);
    }
    EXPECT_GT(marches, 0);
    EXPECT_FALSE(attacking.empty());
    for (int g : attacking) EXPECT_EQ(computerGroups.count(g), 1u);
    // The player loses ground: a computer group ends inside its territory, where none stood at the
    // start, or the computer ends holding every victory location, the one before the player's line
    // too (the locations lie on nobody's ground).
    EXPECT_EQ(InGroundOf(0, computerGroups, startCentres), 0);
    const SAI::COwnershipMap& map = *SAI::MapManager().GetCurrentMap();
    const bool holdsAll = std::all_of(map.victory_locations.begin(), map.victory_locations.end(),
                                      [&](int index) { return map.GetSectorAt(index).holder == 1; });
    EXPECT_TRUE(holdsAll || InGroundOf(0, computerGroups, {}) > 0);
}

TEST_F(ComputerBattle, APlayerThatAttacksMeetsADefence)
{
    // One battle can end even, and one side's losses swing by half from seed to
    // seed; over a dozen seeds the attack must cost the player about as many men
    // as the computer loses (both sides surrender and an assault runs, so a
    // defence no longer wins twice over).
    int attackerLosses = 0, defenderLosses = 0;
    for (std::uint32_t seed = 1; seed <= 12; ++seed)
    {
        Sent().clear();
        hbtest::TempWorkDir dir;
        demodata::HeadlessBattle battle(dir.Path() / "b", seed);
        ASSERT_TRUE(battle.ok());
        battle.EnableComputerPlayers(false);
        // Both of the player's groups march past the computer's victory location at (305, 175)
        // on its line at (325, 175).
        const std::vector<demodata::scripted_order> attack = {{30, 0, 320.0f, 175.0f, 1},
                                                              {30, 1, 325.0f, 170.0f, 1}};
        battle.Tick(attack);
        const int attackers = FitMen(0), defenders = FitMen(1);
        // Played until decided (well inside the time limit on every seed), so
        // the sanitizer run stays short; the losses are those of the end.
        while (!BattleOver()) battle.Tick(attack);
        // The computer fought in the battle.
        int battleOrders = 0;
        for (const SentRecord& r : Sent())
            battleOrders += !SAI::IsDeploymentOrder(r.order) && r.order.player == 1;
        EXPECT_GT(battleOrders, 0) << "seed " << seed;
        attackerLosses += attackers - FitMen(0);
        defenderLosses += defenders - FitMen(1);
    }
    EXPECT_GE(5 * attackerLosses, 4 * defenderLosses) << attackerLosses << " vs " << defenderLosses;
}

// The full-size battle's deployment, as the computer plans it for both sides: each side stands
// along its line facing the enemy, from one flank of the field to the other (its groups west and
// east of the field's middle, the eastern farm's flank included), and none in its rear or on a
// flank away from the enemy.
TEST(FullSizeDeployment, EachSideStandsAlongTheLineFacingTheEnemy)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 1, "Hedgerows", false);
    battle.UseCoverCache(false);
    set_cover_worker_count(0);  // the cells the men read, on this thread
    hbtest::OnExit workers([] { set_cover_worker_count(-1); });
    battle.EnableComputerPlayers(true);
    ASSERT_TRUE(battle.Start("Hedgerows", false, 1, true));
    if (HB_Net::NetManager* engine = HB_Net::GetNetManager())
        engine->SetCoverCheck([](const HB_Net::HostFrame&) { return true; });
    for (int i = 0; i < 2000 && battle.Deploying(); ++i) battle.Tick();
    ASSERT_FALSE(battle.Deploying());
    const SAI::COwnershipMap& map = *SAI::MapManager().GetCurrentMap();
    // The rows of each side's line facing the enemy: the US holds the south, the Axis the north.
    float westmost[2] = {36.0f, 36.0f}, eastmost[2] = {-1.0f, -1.0f};
    int groups[2] = {0, 0};
    for (int slot = 0; slot < current_scenario->group_count; ++slot)
    {
        full_group* g = get_group(slot);
        if (!g || (g->side != 0 && g->side != 1)) continue;
        g->update_centre();
        float x = g->centre.x, z = g->centre.z;
        map.WorldToSector(x, z);
        SCOPED_TRACE(testing::Message()
                     << "side " << g->side << " group " << slot << " at sector (" << x << "," << z << ")");
        ++groups[g->side];
        if (g->side == 0)
            EXPECT_GE(z, 7.0f) << "behind the Allied line";
        else
            EXPECT_LE(z, 20.0f) << "behind the Axis line";
        westmost[g->side] = std::min(westmost[g->side], x);
        eastmost[g->side] = std::max(eastmost[g->side], x);
    }
    for (int side = 0; side < 2; ++side)
    {
        SCOPED_TRACE(testing::Message() << "side " << side);
        EXPECT_GE(groups[side], 14);
        EXPECT_LT(westmost[side], 9.0f);
        EXPECT_GT(eastmost[side], 25.0f);
    }
}
