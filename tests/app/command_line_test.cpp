#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_env.h"

namespace
{

TEST(CommandLine, Choices)
{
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
    };
    for (const Case& c : cases)
    {
        CommandLineChoice choice = ParseCommandLine(c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(choice.mode, c.mode) << joined;
        EXPECT_EQ(choice.playerName, c.name) << joined;
        EXPECT_EQ(choice.address, c.address) << joined;
    }
}

TEST(CommandLine, InstallSettings)
{
    auto defaults = sys::InstallSettings::Parse("");
    EXPECT_EQ(VideosFolderFromSettings(defaults), "Videos\\");
    auto cd = sys::InstallSettings::Parse("CD Drive = E:\nInstall Type = 0\n");
    EXPECT_EQ(VideosFolderFromSettings(cd), "E:\\Videos\\");
    auto other = sys::InstallSettings::Parse("CD Drive = E:\nInstall Type = 2\n");
    EXPECT_EQ(VideosFolderFromSettings(other), "Videos\\");

    hbtest::TempWorkDir dir;
    std::filesystem::create_directories(dir.Path() / "install");
    auto before = std::filesystem::current_path();
    EXPECT_TRUE(ReadInstallPath(defaults));
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_TRUE(
        ReadInstallPath(sys::InstallSettings::Parse("Install Path = " + (dir.Path() / "install").string())));
    EXPECT_EQ(std::filesystem::current_path(), dir.Path() / "install");
    EXPECT_FALSE(ReadInstallPath(sys::InstallSettings::Parse("Install Path = /nonexistent/folder")));
}

}  // namespace
