// Mesa's software driver is unloaded at exit, which makes the leak checker of
// sanitizer builds report its allocations from an unknown module. Keeping the
// driver loaded for the life of the process lets those reports resolve clean.
#include <dlfcn.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    dlopen("libEGL_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
