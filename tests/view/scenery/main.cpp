// Draws through OpenGL: see RunGlTests.
#include "support/gl_test_main.h"

int main(int argc, char** argv)
{
    return RunGlTests(argc, argv);
}
