// Seeded battles played by the computer on both sides give the same state
// hashes tick after tick as they did when the figures below were taken: the
// speed work on the tick (route search, posing, animations, target choice)
// must leave every battle bit for bit as it was. Each case folds the hash of
// every tick into one value and keeps it at every checkpoint, so a change
// shows where it first appeared. HB_TRACE_PRINT=1 prints the figures.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demodata/demo_scenery.h"
#include "demodata/full_battle.h"
#include "demodata/headless_battle.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "support/sanitizers.h"
#include "support/test_env.h"

namespace
{
constexpr int kCheckpointTicks = 250;

struct TraceCase
{
    const char* scenario;  // "full": the full-size battle's forces on the village world
    std::uint32_t seed;
    int ticks;  // battle ticks after the deployment
    std::vector<std::uint64_t> checkpoints;
};

struct Trace
{
    int men = 0;
    std::vector<std::uint64_t> checkpoints;
};

std::uint64_t Fold(std::uint64_t folded, std::uint64_t hash)
{
    // FNV-1a over the hash's bytes.
    for (int i = 0; i < 8; ++i)
    {
        folded ^= (hash >> (8 * i)) & 0xFF;
        folded *= 1099511628211ULL;
    }
    return folded;
}

Trace Play(const std::filesystem::path& folder, const char* name, std::uint32_t seed, int ticks)
{
    Trace t;
    demodata::HeadlessBattle battle(folder, seed, "Crossroads", false);
    // The world a player plays: its houses, trees and objects stand on it.
    if (!demodata::WriteDemoScenery(folder)) return t;
    std::string scenario = name;
    // Always the same world, whatever cover maps this machine has cached.
    if (scenario == "full") scenario = demodata::FullBattleOnTheVillage(folder);
    battle.EnableComputerPlayers(true);
    if (scenario.empty() || !battle.Start(scenario, false, seed, true)) return t;
    std::uint64_t folded = 14695981039346656037ULL;
    for (int i = 0; i < 2000 && battle.Deploying(); ++i)
    {
        battle.Tick();
        folded = Fold(folded, battle.Hash());
    }
    for (int i = 0; i < current_scenario->soldier_count; ++i)
        if (const soldier* s = get_soldier(i); s && s->kind == SOLDIER_MAN) ++t.men;
    t.checkpoints.push_back(folded);
    for (int i = 1; i <= ticks; ++i)
    {
        battle.Tick();
        folded = Fold(folded, battle.Hash());
        if (i % kCheckpointTicks == 0 || i == ticks) t.checkpoints.push_back(folded);
    }
    return t;
}

std::string Hex(const std::vector<std::uint64_t>& values)
{
    std::string s;
    char text[32];
    for (std::uint64_t v : values)
    {
        std::snprintf(text, sizeof text, "0x%016" PRIx64 "ULL, ", v);
        s += text;
    }
    return s;
}
}  // namespace

TEST(HashTrace, SeededBattlesPlayAsBefore)
{
    const bool print = std::getenv("HB_TRACE_PRINT") != nullptr;
    // The folded hashes after the deployment and at every 250 ticks of battle (and the last).
    std::vector<TraceCase> cases = {
        {"Crossroads",
         1,
         1500,
         {0xbd7ab8487403ce8fULL, 0x05399bd09f12eb76ULL, 0x43e5396683b68a2aULL, 0xaf38a2819cf0eca8ULL,
          0xc253fa03c0a067b6ULL, 0xd22f123db6efffe5ULL, 0xdcec686ffb4694fcULL}},
        {"Crossroads",
         7,
         1500,
         {0xec9a08583617431dULL, 0xc8804a2fd0fa102aULL, 0x4e549e40dc28e6a2ULL, 0xb327b3bca37a33eeULL,
          0x6b546c43b2485d88ULL, 0xee5fb7800c829d93ULL, 0x0c99faafe59da7b3ULL}},
        {"Village Church",
         3,
         1500,
         {0x6734f4cb51292121ULL, 0xe521e76563862d67ULL, 0xbde311852dc207ccULL, 0x515e7681b24ba1deULL,
          0x37d448d44f82a7f5ULL, 0xa59a8aaa84ded946ULL, 0x49f03a5aab72ec3dULL}},
        // 274 men; the men meet and fight from about tick 300 on.
        {"full",
         1,
         1500,
         {0x2d193b17703b5bd7ULL, 0xa51af61bab0afd91ULL, 0x2ac7bbaa98b7d9c7ULL, 0xec4c00f1395d1b9eULL,
          0x15bcf7505445f124ULL, 0x43d033e5d54dfbb0ULL, 0x55979797c9ac392dULL}},
        {"full", 2, 250, {0x8ecc1c8341b821f4ULL, 0xbd1f34cb713b3404ULL}},
    };
#if HB_ADDRESS_SANITIZER || HB_THREAD_SANITIZER
    // The sanitizers check the demo battles only: the full-size ones take minutes there.
    std::erase_if(cases, [](const TraceCase& c) { return std::string(c.scenario) != "Crossroads"; });
#endif
    for (const TraceCase& c : cases)
    {
        hbtest::TempWorkDir dir;
        const Trace t = Play(dir.Path() / "b", c.scenario, c.seed, c.ticks);
        ASSERT_FALSE(t.checkpoints.empty()) << c.scenario << " seed " << c.seed << " did not start";
        if (std::string(c.scenario) == "full")
        {
            EXPECT_GE(t.men, 250);
        }
        if (print)
        {
            std::printf("{\"%s\", %u, %d, {%s}},  // %d men\n", c.scenario, c.seed, c.ticks,
                        Hex(t.checkpoints).c_str(), t.men);
        }
        else
        {
            EXPECT_EQ(Hex(t.checkpoints), Hex(c.checkpoints)) << c.scenario << " seed " << c.seed;
        }
    }
}
