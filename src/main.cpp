// The program's entry point. Start-up, the main loop and shut-down live in src/app.
#include <cstdio>

#include "app/class_registration.h"

int main(int, char**)
{
    std::fprintf(stderr, "Halbrinth: the program does not open its window yet; only the libraries and tests are built.\n");
    return 0;
}
