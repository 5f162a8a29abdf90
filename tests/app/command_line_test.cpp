/*
 * Table-driven checks of the start-up choices: the program arguments, the install settings and one
 * environment variable go in as text, and the parsed results are compared with expected values.
 * The argument and option tests only read return values. The install test also watches two
 * program-wide states, the videos folder and the working folder, so its steps build on each other
 * and must keep their order.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/app_main.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "ui/interface_controller.h"

namespace
{

TEST(CommandLine, Choices)
{
    // The first argument is the program's own path and picks no mode: "/home/ghost/halbrinth"
    // contains "host" yet gives the main menu. In later arguments the word may sit inside a longer
    // one, so "/games/hostile/client" hosts. Name and address are cut to 15 characters, and a lone
    // dash value is the name, not the address.
    struct Case
    {
        std::vector<std::string> args;
        StartMode mode;
        const char* name;
        const char* address;
    } cases[] = {
        {{"/home/ghost/halbrinth"}, StartMode::MainMenu, "", ""},
        {{"/home/ghost/halbrinth", "-x"}, StartMode::MainMenu, "", ""},
        {{"halbrinth", "host", "-Kurt"}, StartMode::HostLobby, "Kurt", "127.0.0.1"},
        {{"halbrinth", "client", "-192.168.0.7", "-Hans"}, StartMode::JoinLobby, "Hans", "192.168.0.7"},
        // Without a blank between the values the address keeps its last character.
        {{"halbrinth", "client", "-127.0.0.1-Bob"}, StartMode::JoinLobby, "Bob", "127.0.0.1"},
        {{"halbrinth", "client", "-10.0.0.25-", "-Eva"}, StartMode::JoinLobby, "Eva", ""},
        {{"halbrinth", "client", "host", "-Anna"}, StartMode::HostLobby, "Anna", "127.0.0.1"},  // host wins
        {{"halbrinth", "/games/hostile/client", "-1.2.3.4", "-Bo"}, StartMode::HostLobby, "Bo", "127.0.0.1"},
        {{"halbrinth", "host"}, StartMode::HostLobby, "", "127.0.0.1"},
        {{"halbrinth", "client", "-Solo"}, StartMode::JoinLobby, "Solo", ""},
        {{"halbrinth", "client"}, StartMode::JoinLobby, "", ""},
        {{"halbrinth", "host", "-ANameFarLongerThanFifteen"},
         StartMode::HostLobby,
         "ANameFarLongerT",
         "127.0.0.1"},
        {{"halbrinth", "-client"}, StartMode::JoinLobby, "client", ""},
        {{"halbrinth", "client", "-averyveryverylongservername", "-Eve"},
         StartMode::JoinLobby,
         "Eve",
         "averyveryverylo"},
    };
    for (const Case& c : cases)
    {
        CommandLineChoice choice = ParseCommandLine(c.args);
        std::string joined;
        // The arguments are joined into one line so that a failed check names its row of the
        // table.
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(choice.mode, c.mode) << joined;
        EXPECT_EQ(choice.playerName, c.name) << joined;
        EXPECT_EQ(choice.address, c.address) << joined;
    }
}

TEST(CommandLine, InstallSettings)
{
    // The videos folder is program-wide: put back whatever it was.
    struct VideoFolderGuard
    {
        // Read when the guard is built, before the first call that changes the folder, and written
        // back by the destructor.
        std::string kept = GetVideoFolder();
        ~VideoFolderGuard() { SetVideoFolder(kept); }
    } videoFolder;
    auto defaults = sys::InstallSettings::Parse("");
    EXPECT_EQ(ReadInstallSettings(defaults), "Videos\\");
    EXPECT_EQ(GetVideoFolder(), "Videos\\");
    // With install type 0 the videos are read from the CD drive; type 2 below ignores the drive
    // and goes back to the local folder. Each call has to set the folder and return the same text.
    auto cd = sys::InstallSettings::Parse("CD Drive = E:\nInstall Type = 0\n");
    EXPECT_EQ(ReadInstallSettings(cd), "E:\\Videos\\");
    EXPECT_EQ(GetVideoFolder(), "E:\\Videos\\");
    auto other = sys::InstallSettings::Parse("CD Drive = E:\nInstall Type = 2\n");
    EXPECT_EQ(ReadInstallSettings(other), "Videos\\");
    EXPECT_EQ(GetVideoFolder(), "Videos\\");

    hbtest::TempWorkDir dir;
    std::filesystem::create_directories(dir.Path() / "install");
    auto before = std::filesystem::current_path();
    // Settings without an install path count as success and leave the working folder alone.
    EXPECT_TRUE(ReadInstallPath(defaults));
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_TRUE(
        ReadInstallPath(sys::InstallSettings::Parse("Install Path = " + (dir.Path() / "install").string())));
    EXPECT_EQ(std::filesystem::current_path(), dir.Path() / "install");
    // A folder that can't be entered gives false. The last check of the test shows that neither
    // this call nor the empty value moved the working folder.
    EXPECT_FALSE(ReadInstallPath(sys::InstallSettings::Parse("Install Path = /nonexistent/folder")));
    // An empty value is no folder to go to: the working folder stays.
    EXPECT_TRUE(ReadInstallPath(sys::InstallSettings::Parse("Install Path =\n")));
    EXPECT_EQ(std::filesystem::current_path(), dir.Path() / "install");
}

TEST(CommandLine, OptionsFromTheSettingsAndTheEnvironment)
{
    const struct
    {
        const char* settings;
        // No value means the variable is unset, which differs from the set but empty string in the
        // table; both leave the settings in force.
        std::optional<std::string> env;
        bool fullscreen;
        std::uint32_t quitAfterMs;
    } cases[] = {
        {"", std::nullopt, false, 0},
        {"Fullscreen = 1\n", std::nullopt, true, 0},
        {"Fullscreen = 2\n", std::nullopt, false, 0},  // only 1 asks for the full screen
        {"QuitAfterMs = 500\n", std::nullopt, false, 500},
        {"QuitAfterMs = -5\n", std::nullopt, false, 0},
        {"QuitAfterMs = 500\n", "250", false, 250},
        {"QuitAfterMs = 500\n", "25x", false, 500},  // not a whole number: the settings hold
        {"QuitAfterMs = 500\n", "", false, 500},
        {"", "-3", false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.settings) + " / " + c.env.value_or("(unset)"));
        // The guard must stand before the options are read, and it lives for one pass, so each row
        // meets its own environment.
        hbtest::EnvironmentGuard env("HALBRINTH_QUIT_AFTER_MS", c.env);
        const AppOptions o = AppOptionsFromEnvironment(sys::InstallSettings::Parse(c.settings));
        EXPECT_EQ(o.fullscreen, c.fullscreen);
        EXPECT_EQ(o.quitAfterMs, c.quitAfterMs);
    }
}

}  // namespace
