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

#include "demodata/full_battle.h"
#include "demodata/headless_battle.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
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
    demodata::HeadlessBattle battle(folder, seed, "demo", false);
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
        {"demo",
         1,
         1500,
         {0xb2de08474a738690ULL, 0xfdc3c10e0ea7d407ULL, 0xc043f696d44d970cULL, 0xc5d6dbb108be96ffULL,
          0x59b8d808a7849ba0ULL, 0x07cf6303e4ed217dULL, 0xfc72d5a6fb9f2bf4ULL}},
        {"demo",
         7,
         1500,
         {0xabf44186c648e060ULL, 0xac5c66f3ee0bfe25ULL, 0x5a1aabd0208d5bfeULL, 0x7276b6c6d66cece7ULL,
          0x397a1849a534f6dbULL, 0x768a8b0da49a5c7aULL, 0xdbcfb9273363a814ULL}},
        {"village",
         3,
         1500,
         {0x1e1325b08188d6ebULL, 0x0b290e553e21f886ULL, 0x79bda5ab41e8022aULL, 0x9235f1721e2f57c0ULL,
          0x6bb9f2c69c5c6d29ULL, 0x601c392f2a3ba8c5ULL, 0xd380fca2f30041baULL}},
        // 274 men; the men meet and fight from about tick 300 on.
        {"full",
         1,
         1500,
         {0xb0767dd4a80082a4ULL, 0xa0857e159ed98734ULL, 0x994eac3441bfea22ULL, 0xa6fe88a637a9ecdfULL,
          0x75579d3930d0df9bULL, 0x3a79d9ed8e7ba60dULL, 0x041e7ac4091a6249ULL}},
        {"full", 2, 250, {0x8a3590993f450501ULL, 0x3f850286697421a5ULL}},
    };
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers check the demo battles only: the full-size ones take minutes there.
    std::erase_if(cases, [](const TraceCase& c) { return std::string(c.scenario) != "demo"; });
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
