#include "support/gl_test_main.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "support/sanitizers.h"

#if HB_ADDRESS_SANITIZER
// The driver's dynamic thread-local blocks confuse the leak checker's thread
// scan at exit (it crashes now and then); not intercepting __tls_get_addr
// keeps it from following them. Options from the environment still win.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif

int RunGlTests(int argc, char** argv)
{
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    dlopen("libEGL_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
