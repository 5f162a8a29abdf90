#include "platform/sys/file.h"
#include "platform/sys/clock.h"
#include "platform/sys/diag.h"
#include "platform/sys/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/guards.h"
#include "support/test_env.h"

namespace
{

std::string Slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SysFile, ReplacingWriteKeepsOldFileOnFailure)
{
    hbtest::TempWorkDir dir;
    dir.Write("save/options.sav", "old");
    ASSERT_TRUE(sys::WriteFileReplacing("SAVE\\options.sav", "new!", 4));
    EXPECT_EQ(Slurp(dir.Path() / "save/options.sav"), "new!");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "save/options.sav.tmp"));

    // A target in a folder that does not exist cannot be written; nothing appears.
    EXPECT_FALSE(sys::WriteFileReplacing("nofolder\\x.sav", "a", 1));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "nofolder"));

    // A target that is a folder cannot be replaced: the folder and its contents stay.
    dir.Write("save/folder/inside.txt", "keep");
    EXPECT_FALSE(sys::WriteFileReplacing("save\\folder", "a", 1));
    EXPECT_EQ(Slurp(dir.Path() / "save/folder/inside.txt"), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "save/folder.tmp"));
}

// Replaces the sync call while it lives.
class SyncHook
{
public:
    explicit SyncHook(sys::SyncFunction f) : old_(sys::SetSyncFunction(std::move(f))) {}
    ~SyncHook() { sys::SetSyncFunction(std::move(old_)); }
    SyncHook(const SyncHook&) = delete;
    SyncHook& operator=(const SyncHook&) = delete;

private:
    sys::SyncFunction old_;
};

TEST(SysFile, ReplacingWriteSyncsTheFileBeforeTheRenameAndTheFolderAfter)
{
    hbtest::TempWorkDir dir;
    dir.Write("save/game.sav", "old");
    const auto target = dir.Path() / "save/game.sav";
    struct Seen
    {
        bool folder;
        long long size;
        std::string target;
    };
    std::vector<Seen> seen;
    bool failFiles = false, failFolders = false;
    SyncHook hook(
        [&](int fd)
        {
            struct stat st = {};
            EXPECT_EQ(::fstat(fd, &st), 0);
            const bool folder = S_ISDIR(st.st_mode);
            seen.push_back({folder, static_cast<long long>(st.st_size), Slurp(target)});
            return folder ? !failFolders : !failFiles;
        });
    ASSERT_TRUE(sys::WriteFileReplacing("Save\\game.sav", "new contents", 12));
    ASSERT_EQ(seen.size(), 2u);
    // The whole temporary is synced while the old file is still the target.
    EXPECT_FALSE(seen[0].folder);
    EXPECT_EQ(seen[0].size, 12);
    EXPECT_EQ(seen[0].target, "old");
    // The folder after the rename.
    EXPECT_TRUE(seen[1].folder);
    EXPECT_EQ(seen[1].target, "new contents");

    // A file that cannot be put on disk is not renamed over the old one.
    failFiles = true;
    EXPECT_FALSE(sys::WriteFileReplacing("save\\game.sav", "lost", 4));
    EXPECT_EQ(Slurp(target), "new contents");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "save/game.sav.tmp"));

    // Once renamed the save is in place, even if the folder cannot be synced.
    failFiles = false;
    failFolders = true;
    EXPECT_TRUE(sys::WriteFileReplacing("save\\game.sav", "kept", 4));
    EXPECT_EQ(Slurp(target), "kept");
}

TEST(SysFile, ReadWholeFile)
{
    hbtest::TempWorkDir dir;
    std::string big(200000, 'x');
    big[12345] = 'y';
    dir.Write("Big.bin", big);
    std::vector<std::uint8_t> bytes{1, 2, 3};
    ASSERT_TRUE(sys::ReadWholeFile("big.BIN", bytes));
    ASSERT_EQ(bytes.size(), big.size());
    EXPECT_EQ(bytes[12345], 'y');
    std::vector<std::uint8_t> untouched{9};
    EXPECT_FALSE(sys::ReadWholeFile("missing.bin", untouched));
    EXPECT_EQ(untouched, std::vector<std::uint8_t>{9});
}

TEST(SysSettings, ParsesKeysWithoutCaseAndFallsBack)
{
    auto s = sys::InstallSettings::Parse(
        "# install settings\r\n[Halbrinth]\r\nInstall Path = /opt/halbrinth\r\ncd drive=\"D:\\\\\"\r\n"
        "Install Type = 0\nFullscreen = yes\n");
    EXPECT_EQ(s.GetString("install path", ""), "/opt/halbrinth");
    EXPECT_EQ(s.GetString("CD Drive", ""), "D:\\\\");
    EXPECT_EQ(s.GetInt("Install Type", 1), 0);
    EXPECT_EQ(s.GetInt("Fullscreen", 0), 0);  // not a number: the fallback
    EXPECT_EQ(s.GetInt("Missing", 1), 1);
    EXPECT_FALSE(s.GetString("Missing").has_value());

    auto none = sys::InstallSettings::Load("/nonexistent/halbrinth/install.ini");
    EXPECT_EQ(none.GetInt("Install Type", 1), 1);
}

TEST(SysSettings, LocationFromEnvironment)
{
    {
        hbtest::EnvironmentGuard settings("HALBRINTH_SETTINGS", "/tmp/x.ini");
        EXPECT_EQ(sys::InstallSettings::DefaultLocation(), "/tmp/x.ini");
    }
    hbtest::EnvironmentGuard noSettings("HALBRINTH_SETTINGS", std::nullopt);
    hbtest::EnvironmentGuard config("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(sys::InstallSettings::DefaultLocation(), "/tmp/cfg/halbrinth/install.ini");
}

TEST(SysDiag, SinksCaptureDebugLinesAndBoxes)
{
    std::string lines;
    {
        hbtest::DebugSinkGuard sink([&](std::string_view t) { lines += t; });
        sys::DebugOut("Render() - RwCameraClear failed!\n");
    }
    EXPECT_EQ(lines, "Render() - RwCameraClear failed!\n");

    std::vector<std::string> boxes;
    {
        hbtest::MessageBoxSinkGuard sink([&](std::string_view c, std::string_view t)
                                         { boxes.push_back(std::string(c) + "|" + std::string(t)); });
        EXPECT_EQ(sys::MessageBox("Halbrinth Application Error", "Unable to open x", sys::BoxIcon::Error), 1);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Halbrinth Application Error|Unable to open x");
}

// The display presenter shows a box only when no test sink takes it, and is
// restored like the sinks.
TEST(SysDiag, PresenterShowsBoxesNoSinkTakes)
{
    static std::vector<std::string> shown;
    shown.clear();
    const sys::MessageBoxPresenter old = sys::SetMessageBoxPresenter(
        [](std::string_view c, std::string_view t, sys::BoxIcon icon) {
            shown.push_back(std::string(c) + "|" + std::string(t) + "|" +
                            std::to_string(static_cast<int>(icon)));
        });
    struct Restore
    {
        sys::MessageBoxPresenter old;
        ~Restore() { sys::SetMessageBoxPresenter(old); }
    } restore{old};

    EXPECT_EQ(sys::MessageBox("Caption", "Shown", sys::BoxIcon::Warning), 1);
    {
        hbtest::MessageBoxSinkGuard sink([](std::string_view, std::string_view) {});
        EXPECT_EQ(sys::MessageBox("Caption", "Taken by the sink", sys::BoxIcon::Error), 1);
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Caption|Shown|" + std::to_string(static_cast<int>(sys::BoxIcon::Warning)));
}

TEST(SysClock, ReplaceableSources)
{
    std::uint32_t now = 1000;
    {
        hbtest::MillisecondSourceGuard clock([&] { return now; });
        EXPECT_EQ(sys::Milliseconds(), 1000u);
        now = 1067;
        EXPECT_EQ(sys::Milliseconds(), 1067u);
    }  // the real clock again
    std::uint32_t a = sys::Milliseconds();
    sys::SleepMs(2);
    EXPECT_GE(sys::Milliseconds() - a, 1u);

    std::int64_t ticks = 5;
    {
        hbtest::PerformanceSourceGuard counter([&] { return ticks; }, 100);
        EXPECT_EQ(sys::PerformanceCounter(), 5);
        EXPECT_EQ(sys::PerformanceFrequency(), 100);
    }
    {
        // A zero frequency would divide by zero in every frame-time sum.
        hbtest::PerformanceSourceGuard counter([&] { return ticks; }, 0);
        EXPECT_EQ(sys::PerformanceFrequency(), 1);
    }
    EXPECT_EQ(sys::PerformanceFrequency(), 1000000000);
}

}  // namespace
