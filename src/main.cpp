// The program's entry point: start-up, the main loop and shut-down live in src/app.
#include <string>
#include <vector>

#include "app/app_main.h"
#include "platform/sys/settings.h"

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv, argv + argc);
    AppOptions options = AppOptionsFromEnvironment(sys::InstallSettings::Load());
    return WinMain(arguments, options);
}
