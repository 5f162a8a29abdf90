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
         {0xf9ea2bce1e9411a5ULL, 0xc295c4fb8d433643ULL, 0xddb12a7ab6e1c9b9ULL, 0x4a3aa643d8e67f4cULL,
          0xbd1dcc7f625e063aULL, 0x60474bac3cd3d955ULL, 0xddf71d8510c2548fULL}},
        {"Crossroads",
         7,
         1500,
         {0x6a2b665b076ef70dULL, 0x9656558f9d47b8a3ULL, 0x837f37dc0f02c66eULL, 0x46c0b2d85b5f0d46ULL,
          0xe1b8dce44f11d4b5ULL, 0xbf103c9dae3f4848ULL, 0xbbd6eb8074c8daa4ULL}},
        {"Village Church",
         3,
         1500,
         {0xa1cc598cf752a76cULL, 0xa708105f7695d0aaULL, 0x0b7a71c34e686caeULL, 0x9595a0becad3bda6ULL,
          0xaaedddaabb5ea0d7ULL, 0xf3b885fb5767c733ULL, 0x877f5dfb1b20978cULL}},
        // 274 men; the men meet and fight from about tick 300 on.
        {"full",
         1,
         1500,
         {0xd206698d570bf413ULL, 0x97c9657849122243ULL, 0x350ac3cb22c613c2ULL, 0xc91aaa4ce699ce23ULL,
          0x8ea400117a4b0e1dULL, 0x42b1d03d89b9e177ULL, 0x61f2cdd0c0dbd857ULL}},
        {"full", 2, 250, {0xcb5294aba0cb6dc4ULL, 0x7fb61e045cc4b399ULL}},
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
