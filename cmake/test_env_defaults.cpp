// Linked into every test program: headless SDL and the tree locations, unless
// the environment already says otherwise. Runs before main and before any test.
#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// CTest runs each program in shards, shuffled and repeated, through GoogleTest's
// environment variables. They are read once the run starts; a test that starts
// a program of its own (a second process of a network game, a headless battle)
// must not pass them on, or the child would skip its test or run it twice.
class ForgetRunSettings : public testing::Environment
{
public:
    void SetUp() override
    {
        for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE",
                                 "GTEST_SHUFFLE", "GTEST_REPEAT", "GTEST_RANDOM_SEED", "GTEST_FILTER"})
            unsetenv(name);
    }
};

struct TestEnvironmentDefaults
{
    TestEnvironmentDefaults()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("HB_SOURCE_DIR", HB_SOURCE_DIR_DEFAULT, 0);
        setenv("HB_BINARY_DIR", HB_BINARY_DIR_DEFAULT, 0);
        testing::AddGlobalTestEnvironment(new ForgetRunSettings);
    }
};
const TestEnvironmentDefaults defaults;
}  // namespace
