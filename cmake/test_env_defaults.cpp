// Linked into every test program: headless SDL and the tree locations, unless
// the environment already says otherwise. Runs before main and before any test.
#include <cstdlib>

namespace
{
struct TestEnvironmentDefaults
{
    TestEnvironmentDefaults()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("HB_SOURCE_DIR", HB_SOURCE_DIR_DEFAULT, 0);
        setenv("HB_BINARY_DIR", HB_BINARY_DIR_DEFAULT, 0);
    }
};
const TestEnvironmentDefaults defaults;
}  // namespace
