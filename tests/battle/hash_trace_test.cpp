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
    demodata::HeadlessBattle battle(folder, seed, "Crossroads", false);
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
         {0x11bf1accb2b41e1dULL, 0x0716891c77a3af02ULL, 0x9efc87cb6211f465ULL, 0x2a95d642bdba2f02ULL,
          0xad18ba468165444eULL, 0xf5d88bd021b099a7ULL, 0x495db76b8c09df99ULL}},
        {"Crossroads",
         7,
         1500,
         {0x74e9dd7bd1932bbbULL, 0x344d9372ce302460ULL, 0x96eea95310345eb8ULL, 0xdff01f73c0b62373ULL,
          0x7006b74165509019ULL, 0xe3272240213a07c1ULL, 0xbd497b0295058a79ULL}},
        {"Village Church",
         3,
         1500,
         {0x5dd4684a38f7e031ULL, 0x70624bf7dd4ad146ULL, 0x44f3e435a18350dfULL, 0x5e9fa611c8598f08ULL,
          0x564e4b42abc05c67ULL, 0x7d2b5794967e299fULL, 0xc38a4d5bd3afe2d7ULL}},
        // 274 men; the men meet and fight from about tick 300 on.
        {"full",
         1,
         1500,
         {0xf9f95b6e5b5419ebULL, 0x695f780d50c1f0e0ULL, 0xc2b988d747359f03ULL, 0xd4fe01c40c7fd36bULL,
          0x9ad19c6f5d18da31ULL, 0xd8fa1ace1301c332ULL, 0x4960f3f8f870d5b4ULL}},
        {"full", 2, 250, {0x06aab2d4731f5bf2ULL, 0x24edf6fdc993b9acULL}},
    };
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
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
