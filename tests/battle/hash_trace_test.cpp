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
         {0x22974c7259064e59ULL, 0x655a77561e69ac50ULL, 0x7cfafb46054cd95aULL, 0x891a99671ead4f01ULL,
          0x9cc8b5bc24fea134ULL, 0xe044281b498e944aULL, 0x2430a85d4146f50eULL}},
        {"Crossroads",
         7,
         1500,
         {0x34321453a4201bddULL, 0x86cfdb7d69cd34d3ULL, 0xf04da8ad2132351aULL, 0x4aa593c172a5fc40ULL,
          0x05048a2c1c141377ULL, 0xbb310d856f64d3c5ULL, 0xbaf3d2a179408d2aULL}},
        {"Village Church",
         3,
         1500,
         {0x8fd63f1c809db54fULL, 0x7c00b8aee4d2b271ULL, 0x6f3fb4894e09b8bfULL, 0x37d8f2538f9fcd3cULL,
          0xd3334f2e2ac4e2f1ULL, 0xf163f2a1536b4be8ULL, 0xe738052ba90a95b8ULL}},
        // 274 men; the men meet and fight from about tick 300 on.
        {"full",
         1,
         1500,
         {0x815906cc223fc57fULL, 0x22c686836f19b828ULL, 0xe6e65c925f35304eULL, 0x2eda8574aa7fb45eULL,
          0x0aaa80c42fd52b9cULL, 0x9a8322b7d47be427ULL, 0x840f551baf66624dULL}},
        {"full", 2, 250, {0x68aa2f0afc3bd358ULL, 0x8b9fcf7c1af2c9aaULL}},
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
