// The demo battle set up headless from its scenario file, ticked through the
// turn engine's local path, and its state hash.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demodata/demo_world.h"
#include "demodata/headless_battle.h"
#include "sai/map_manager.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_tick.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/scenario_files.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "scenario/victory_locations.h"
#include "sim/block_map.h"
#include "sim/cover_map.h"
#include "sim/presentation.h"
#include "sim/shells.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "util/grid_bounds.h"

namespace
{
std::vector<demodata::scripted_order> Script(float x)
{
    // Side 0's squad marches early; side 1's vehicle group later.
    return {{30, 0, x, 150.0f, 1}, {450, 2, 200.0f, 120.0f, 0}, {1200, 1, 90.0f, 60.0f, 2}};
}

bool AllSlotsEmpty()
{
    for (const auto* p : group_slots)
        if (p) return false;
    for (const auto* p : team_slots)
        if (p) return false;
    for (const auto* p : soldier_slots)
        if (p) return false;
    for (const auto* p : vehicle_slots)
        if (p) return false;
    for (const auto* p : weapon_slots)
        if (p) return false;
    return true;
}
}  // namespace

TEST(HeadlessBattle, TheDemoBattleStartsFromItsScenarioFile)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    EXPECT_TRUE(battle.Boxes().empty()) << battle.Boxes().front();
    EXPECT_TRUE(BattleActive);
    const scenario& s = *current_scenario;
    EXPECT_EQ(s.group_count, 7);  // two and four a side, and the computer buys one from its reserve
    EXPECT_GT(s.soldier_count, 8);
    // The third group built (slot 2) deploys at (60, 60, 100) and its teams stand there.
    const full_group* third = get_group(2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->deploy_point.x, 60.0f);
    EXPECT_EQ(third->deploy_point.y, 60.0f);
    EXPECT_EQ(third->deploy_point.z, 100.0f);
    EXPECT_EQ(third->side, 1);
    ASSERT_NE(third->first_team, nullptr);
    EXPECT_EQ(third->first_team->destination.x, 60.0f);
    EXPECT_EQ(third->first_team->destination.z, 100.0f);
    // Territory and victory locations of the demo scenario.
    SAI::CMapManager& map = SAI::MapManager();
    EXPECT_EQ(map.GetSectorOwner(3, 17), 0);
    EXPECT_EQ(map.GetSectorOwner(32, 17), 1);
    EXPECT_EQ(map.GetSectorOwner(18, 18), 2);
    EXPECT_EQ(map.GetSector(30, 17).points, 3);  // on nobody's ground before the Axis line
    EXPECT_EQ(map.GetSectorOwner(30, 17), 2);
    EXPECT_EQ(map.GetCurrentMap()->GetFrontierSectors(0).size(), 10u);  // the edge of a 3 x 4 block
    // The local player (side 0) stands in its own territory in the west, not in the east; the height
    // of the point plays no part.
    ASSERT_EQ(SAI::current_player_manager->GetLocalPlayerSide(), 0);
    for (const float height : {0.0f, 500.0f})
    {
        EXPECT_TRUE(map.IsInOwnTerritory(35.0f, height, 175.0f)) << height;
        EXPECT_FALSE(map.IsInOwnTerritory(325.0f, height, 175.0f)) << height;
    }
    ASSERT_NE(battle_victory_locations, nullptr);
    ASSERT_EQ(battle_victory_locations->count, 3);
    EXPECT_EQ(battle_victory_locations->records[1].position.x, 305.0f);
    EXPECT_GE(battle_victory_locations->records[1].block, 0);
    // The companion's console line and the scenario's world.
    ASSERT_EQ(ConsoleLines.lines.size(), 1u);
    EXPECT_EQ(ConsoleLines.lines[0], "fps off");
    EXPECT_EQ(scenario_world_file, "models\\world\\Crossroads.wld");
    EXPECT_NE(battle_terrain_grid(), nullptr);
    // Every man stands on the ground of the world.
    for (const soldier* m = s.first_soldier; m; m = m->list_next[6])
    {
        EXPECT_GT(m->position.x, 0.0f);
        EXPECT_LT(m->position.x, 360.0f);
    }
}

TEST(HeadlessBattle, ASecondStartReplacesEverythingAndTheEndClearsEverySlot)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    const std::uint64_t first = battle.Hash();
    const scenario* before = current_scenario.Get();
    const int soldiers = current_scenario->soldier_count;
    ASSERT_TRUE(battle.Start("Crossroads", false, 7));
    EXPECT_NE(current_scenario.Get(), before);
    EXPECT_EQ(current_scenario->soldier_count, soldiers);
    EXPECT_EQ(battle.Hash(), first);  // the same battle, whatever ran before
    end_battle();
    EXPECT_FALSE(BattleActive);
    EXPECT_EQ(current_scenario.Get(), nullptr);
    EXPECT_EQ(battle_victory_locations, nullptr);
    EXPECT_EQ(battle_terrain_grid(), nullptr);
    EXPECT_TRUE(AllSlotsEmpty());
}

TEST(HeadlessBattle, AScenarioWhoseWorldDoesNotLoadLeavesNoBattle)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 7);
    ASSERT_TRUE(battle.ok());
    // A world whose file reads, but whose ground is no battlefield: 144 x 72 cells, not square.
    demodata::DemoWorldOptions oblong;
    oblong.patchesX = 2;
    oblong.patchesZ = 1;
    ASSERT_TRUE(demodata::WriteDemoWorld(dir.Path() / "b/models/world/Oblong.wld", oblong));
    const struct
    {
        const char* name;
        const char* world;
        const char* message;  // what the player is told beside the file's own errors
    } cases[] = {{"noworld", "models\\world\\missing.wld", nullptr},
                 {"escape", "..\\..\\Crossroads.wld", nullptr},
                 {"noon", "models\\noon.wld", nullptr},
                 {"oblong", "models\\world\\Oblong.wld", kNeedWorldText}};
    for (const auto& c : cases)
    {
        std::ofstream(dir.Path() / "b/game/battles" / (std::string(c.name) + ".scn"))
            << "[ENVIRONMENT]\nWORLDFILE = \"" << c.world << "\"\n";
        EXPECT_FALSE(battle.Start(c.name, false, 7)) << c.name;
        std::vector<std::string> messages;
        for (const presentation_record& r : battle_presentation().records())
            if (r.what == presentation_kind::message) messages.push_back(r.text ? r.text : "(no text)");
        EXPECT_EQ(messages, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.name;
        EXPECT_FALSE(BattleActive);
        EXPECT_EQ(current_scenario.Get(), nullptr);
        EXPECT_TRUE(AllSlotsEmpty());
    }
    EXPECT_FALSE(battle.Start("no_such_battle", false, 7));
    EXPECT_FALSE(battle.Start("..\\battles\\demo", false, 7));
    EXPECT_FALSE(BattleActive);
    EXPECT_TRUE(battle.Start("Crossroads", false, 7));
}

TEST(HeadlessBattle, ACustomBattleReadsBackIntoTheSameBattle)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 11);
    ASSERT_TRUE(battle.ok());
    const std::uint64_t original = battle.Hash();
    ASSERT_TRUE(write_custom_battle("copy"));
    ASSERT_TRUE(battle.Start("copy", true, 11));
    EXPECT_EQ(battle.Hash(), original);
    // Without its own companion the custom battle runs the default one's lines: none.
    EXPECT_TRUE(ConsoleLines.lines.empty());
}

TEST(HeadlessBattle, SameOrdersSameHashesAndAnotherOrderAnotherHash)
{
    hbtest::TempWorkDir dir;
    std::vector<std::uint64_t> a, b;
    {
        demodata::HeadlessBattle battle(dir.Path() / "b", 3);
        ASSERT_TRUE(battle.ok());
        for (int t = 0; t < 600; ++t)
        {
            battle.Tick(Script(100.0f));
            a.push_back(battle.Hash());
        }
        ASSERT_TRUE(battle.Start("Crossroads", false, 3));
        for (int t = 0; t < 600; ++t)
        {
            battle.Tick(Script(t < 0 ? 0.0f : 101.0f));
            b.push_back(battle.Hash());
        }
    }
    ASSERT_EQ(a.size(), b.size());
    // Equal until the changed order runs (queued at turn 30, run at its frame's end), different after.
    EXPECT_EQ(a[30], b[30]);
    EXPECT_NE(a[45], b[45]);
    EXPECT_NE(a.back(), b.back());
    // The hash moves with the turn and game clock.
    EXPECT_NE(a[1], a[2]);
}

// A battle started while another was not ended takes none of its shells in flight.
TEST(HeadlessBattle, ANewBattleStartsWithNoShellsInFlight)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 3);
    ASSERT_TRUE(battle.ok());
    create_shell(2, {100.0f, 0.0f, 100.0f}, {300.0f, 0.0f, 100.0f}, 0, true, 0);
    ASSERT_EQ(shells_in_flight().size(), 1u);
    ASSERT_TRUE(battle.Start("Crossroads", false, 3));
    EXPECT_TRUE(shells_in_flight().empty());
}

// Once the battle has ended nothing on the field moves any more, and the
// tick's own timers are part of the state both machines compare.
TEST(HeadlessBattle, AnEndedBattleStandsStillAndTheTickTimersAreHashed)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 3);
    ASSERT_TRUE(battle.ok());
    // While the squad still marches: later it meets the enemy, and men stand through their bursts.
    for (int t = 0; t < 100; ++t) battle.Tick(Script(100.0f));

    const std::uint64_t before = battle.Hash();
    reset_battle_tick_timers();
    EXPECT_NE(battle.Hash(), before);

    const auto positions = []
    {
        std::vector<float> out;
        for (const soldier* m = current_scenario->first_soldier; m; m = m->list_next[6])
            out.insert(out.end(), {m->position.x, m->position.y, m->position.z});
        return out;
    };
    const std::vector<float> marching = positions();
    for (int t = 0; t < 30; ++t) battle_tick(67);
    const std::vector<float> moved = positions();
    ASSERT_NE(moved, marching);  // men are on the move
    current_scenario->ended = true;
    for (int t = 0; t < 30; ++t) battle_tick(67);
    EXPECT_EQ(positions(), moved);
}

// Victory locations set block owners by index: one outside the map changes nothing.
TEST(HeadlessBattle, BlockOwnersAreSetOnlyInsideTheMap)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 3);
    ASSERT_TRUE(battle.ok());
    victory_block_access* access = battle_block_access();
    const block_map* blocks = battle_block_map();
    ASSERT_NE(access, nullptr);
    ASSERT_NE(blocks, nullptr);
    const int count = blocks->count();
    ASSERT_EQ(access->block_count(), count);
    ASSERT_GT(count, 0);
    const std::uint64_t before = battle.Hash();
    for (const int outside : {-1, count, count + 1}) access->set_block_owner(outside, 1);
    EXPECT_EQ(battle.Hash(), before);
    access->set_block_owner(count - 1, 1);
    EXPECT_EQ(blocks->at(count - 1).owner, 1);
    access->set_block_owner(count - 1, 7);  // no side: unowned
    EXPECT_EQ(blocks->at(count - 1).owner, 255);
}

// As on the battle screen, the victory locations' holders follow who stands on their blocks.
TEST(HeadlessBattle, TheVictoryLocationsHoldersFollowTheBattle)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 3);
    ASSERT_TRUE(battle.ok());
    SAI::COwnershipMap* map = SAI::MapManager().GetCurrentMap();
    ASSERT_NE(map, nullptr);
    ASSERT_FALSE(map->victory_locations.empty());
    victory_block_access* access = battle_block_access();
    ASSERT_NE(access, nullptr);
    for (int b = 0; b < access->block_count(); ++b) access->set_block_owner(b, 0);
    // The holders are looked at again every 15 s of the battle.
    for (int t = 0; t < 16000 / 67 + 2; ++t) battle.Tick();
    for (int index : map->victory_locations)
        EXPECT_EQ(map->GetSectorAt(index).holder, 0) << "location " << index;
}

// On the full-size world a sector is four blocks across: each flag stands on the block under its
// sector's centre, whose owner decides the sector's holder, so a location stays with the side
// whose territory holds it until the enemy stands on that block.
TEST(HeadlessBattle, TheFullSizeBattlesFlagsStandWhereTheirHoldersAreDecided)
{
    // Only the cover cells the battle reads are computed: no workers fill the 576 x 576 map.
    set_cover_worker_count(0);
    hbtest::OnExit workers([] { set_cover_worker_count(-1); });
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 3, "Hedgerows", false);
    battle.UseCoverCache(false);
    ASSERT_TRUE(battle.Start("Hedgerows", false, 3, true));
    const SAI::COwnershipMap* map = SAI::MapManager().GetCurrentMap();
    const block_map* blocks = battle_block_map();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(blocks, nullptr);
    ASSERT_NE(battle_victory_locations, nullptr);
    const victory_location_table& table = *battle_victory_locations;
    ASSERT_GT(table.count, 0);
    std::vector<int> held;
    int points[2] = {0, 0};
    for (int i = 0; i < table.count; ++i)
    {
        const victory_location_table::record& r = table.records[static_cast<std::size_t>(i)];
        float x = static_cast<float>(r.sector_x) + 0.5f, z = static_cast<float>(r.sector_z) + 0.5f;
        map->SectorToWorld(x, z);
        EXPECT_NEAR(r.position.x, x, 5.0f) << "location " << i;
        EXPECT_NEAR(r.position.z, z, 5.0f) << "location " << i;
        ASSERT_GE(r.block, 0);
        // Every location lies on nobody's ground: its block starts unowned and nobody holds it.
        EXPECT_EQ(r.holder, 2) << "location " << i;
        EXPECT_EQ(blocks->at(r.block).owner, 255) << "location " << i;
        held.push_back(2);
    }
    ASSERT_GE(table.count, 2);
    EXPECT_EQ(SAI::MapManager().GetVictoryPoints(0), 0);
    EXPECT_EQ(SAI::MapManager().GetVictoryPoints(1), 0);
    // The first flag's block taken by the Allies and the second's by the Axis, as men standing on
    // them take them; nobody moves: at the holders' refresh every 15 s the sector map reads the
    // blocks under the flags.
    block_map* live = battle_blocks_to_update();
    ASSERT_NE(live, nullptr);
    for (int side = 0; side < 2; ++side)
    {
        live->at(table.records[static_cast<std::size_t>(side)].block).owner = static_cast<std::uint8_t>(side);
        held[static_cast<std::size_t>(side)] = side;
        points[side] = table.records[static_cast<std::size_t>(side)].points;
    }
    for (int t = 0; t < 16000 / 67 + 2; ++t) battle.Tick();
    // However the game clock stood when the map was made, a refresh reads them now.
    SAI::MapManager().GetCurrentMap()->RefreshVictoryLocationHolders();
    for (int i = 0; i < table.count; ++i)
    {
        const victory_location_table::record& r = table.records[static_cast<std::size_t>(i)];
        EXPECT_EQ(map->GetSectorAt(map->GetIndex(r.sector_x, r.sector_z)).holder,
                  held[static_cast<std::size_t>(i)])
            << "location " << i;
        if (held[static_cast<std::size_t>(i)] != 2)
        {
            EXPECT_EQ(r.holder, held[static_cast<std::size_t>(i)]) << "location " << i;
        }
    }
    EXPECT_EQ(SAI::MapManager().GetVictoryPoints(0), points[0]);
    EXPECT_EQ(SAI::MapManager().GetVictoryPoints(1), points[1]);
}

// Run in a child process by the test below: prints the hash of every 100th tick.
TEST(HeadlessBattle, PrintHashes)
{
    const char* out = std::getenv("HB_BATTLE_HASH_OUT");
    if (!out) GTEST_SKIP() << "run by TwoProcessesPrintTheSameHashes";
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 2024);
    ASSERT_TRUE(battle.ok());
    std::ofstream file(out);
    for (int t = 1; t <= 2000; ++t)
    {
        battle.Tick(Script(100.0f));
        if (t % 100 == 0) file << t << " " << std::hex << battle.Hash() << std::dec << "\n";
    }
}

TEST(HeadlessBattle, TwoProcessesPrintTheSameHashes)
{
    hbtest::TempWorkDir dir;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::string texts[2];
    for (int run = 0; run < 2; ++run)
    {
        const std::filesystem::path out = dir.Path() / ("hashes" + std::to_string(run));
        const std::string command = "HB_BATTLE_HASH_OUT=\"" + out.string() + "\" \"" + self.string() +
                                    "\" --gtest_filter=HeadlessBattle.PrintHashes > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(out);
        std::stringstream s;
        s << in.rdbuf();
        texts[run] = s.str();
    }
    EXPECT_EQ(std::count(texts[0].begin(), texts[0].end(), '\n'), 20);
    EXPECT_EQ(texts[0], texts[1]);
}

namespace
{
// The records of the kinds the program acts on around the view, in order, as "kind unit".
std::vector<std::string> ProgramRecords()
{
    std::vector<std::string> out;
    for (const presentation_record& r : battle_presentation().records()) switch (r.what)
        {
            case presentation_kind::camera_placed:
                out.push_back("camera " + std::to_string(static_cast<int>(r.at.y)));
                break;
            case presentation_kind::camera_follow_cleared:
                out.push_back("follow cleared");
                break;
            case presentation_kind::selection:
                out.push_back("select " + std::to_string(r.unit));
                break;
            case presentation_kind::play_time_reset:
                out.push_back("play time");
                break;
            case presentation_kind::textures_released:
                out.push_back("textures");
                break;
            case presentation_kind::message:
                out.push_back(std::string("message ") + (r.text ? r.text : "(none)"));
                break;
            default:
                break;
        }
    return out;
}
}  // namespace

// Nothing of the program is installed: what it would do about the set-up and
// the end comes out as records, and the battle plays all the same.
TEST(HeadlessBattle, TheSetUpAndTheEndTellTheProgramInRecords)
{
    hbtest::TempWorkDir dir;
    demodata::HeadlessBattle battle(dir.Path() / "b", 3);
    ASSERT_TRUE(battle.ok());
    EXPECT_EQ(ProgramRecords(),
              (std::vector<std::string>{"select 0", "camera 50", "play time", "follow cleared"}));
    const presentation_record* placed = nullptr;
    for (const presentation_record& r : battle_presentation().records())
        if (r.what == presentation_kind::camera_placed) placed = &r;
    ASSERT_NE(placed, nullptr);
    EXPECT_FLOAT_EQ(placed->at.x, TerrainGridBounds.worldWidth * 0.5f);
    EXPECT_FLOAT_EQ(placed->at.z, TerrainGridBounds.worldDepth * 0.5f);
    EXPECT_FLOAT_EQ(placed->to.x, 0.01f);
    for (int i = 0; i < 30; ++i) battle.Tick();
    EXPECT_NE(get_soldier(0), nullptr);
    battle_presentation().clear();
    end_battle();
    EXPECT_EQ(ProgramRecords(), (std::vector<std::string>{"select -1", "textures"}));
    EXPECT_EQ(get_soldier(0), nullptr);
}
