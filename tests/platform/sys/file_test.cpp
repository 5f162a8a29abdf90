#include "platform/sys/file.h"
#include "platform/sys/clock.h"
#include "platform/sys/diag.h"
#include "platform/sys/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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

// The names in a folder, so a test sees that no temporary was left beside a save.
std::vector<std::string> Names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SysFile, ReplacingWriteKeepsOldFileOnFailure)
{
    hbtest::TempWorkDir dir;
    dir.Write("save/options.sav", "old");
    ASSERT_TRUE(sys::WriteFileReplacing("SAVE\\options.sav", "new!", 4));
    EXPECT_EQ(Slurp(dir.Path() / "save/options.sav"), "new!");
    EXPECT_EQ(Names(dir.Path() / "save"), std::vector<std::string>{"options.sav"});

    // A target in a folder that does not exist cannot be written; nothing appears.
    EXPECT_FALSE(sys::WriteFileReplacing("nofolder\\x.sav", "a", 1));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "nofolder"));

    // A target that is a folder cannot be replaced: the folder and its contents stay.
    dir.Write("save/folder/inside.txt", "keep");
    EXPECT_FALSE(sys::WriteFileReplacing("save\\folder", "a", 1));
    EXPECT_EQ(Slurp(dir.Path() / "save/folder/inside.txt"), "keep");
    EXPECT_EQ(Names(dir.Path() / "save"), (std::vector<std::string>{"folder", "options.sav"}));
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
    EXPECT_EQ(Names(dir.Path() / "save"), std::vector<std::string>{"game.sav"});

    // Once renamed the save is in place, even if the folder cannot be synced.
    failFiles = false;
    failFolders = true;
    EXPECT_TRUE(sys::WriteFileReplacing("save\\game.sav", "kept", 4));
    EXPECT_EQ(Slurp(target), "kept");
}

TEST(SysFile, TwoWritersOfOneFileEachLeaveAWholeFile)
{
    hbtest::TempWorkDir dir;
    dir.Write("options.sav", "old");
    const auto target = dir.Path() / "options.sav";
    // Syncing is not what is tested here; without it the writers overlap often.
    SyncHook hook([](int) { return true; });
    const std::string a(300000, 'a'), b(200000, 'b');
    std::atomic<bool> failed{false};
    auto writer = [&](const std::string& text)
    {
        for (int i = 0; i < 40; ++i)
            if (!sys::WriteFileReplacing("options.sav", text.data(), text.size())) failed = true;
    };
    std::vector<std::string> seen;
    {
        std::jthread first(writer, std::cref(a)), second(writer, std::cref(b));
        for (int i = 0; i < 200; ++i) seen.push_back(Slurp(target));
    }
    EXPECT_FALSE(failed);
    seen.push_back(Slurp(target));
    int bad = 0;
    for (const std::string& s : seen)
        if (s != "old" && s != a && s != b) ++bad;
    EXPECT_EQ(bad, 0) << "of " << seen.size() << " reads, some saw an empty or mixed file";
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"options.sav"});
}

// A save cut short (the program killed while it wrote) leaves its temporary
// beside the file; the next save of that file removes it. A temporary a save
// still writes, and every other name, stays: the user's own files named like
// the file and a few letters, other programs' files (one being written now)
// and temporaries of other files.
TEST(SysFile, ASaveRemovesOnlyTheTemporariesEarlierSavesOfItsFileLeft)
{
    struct Case
    {
        const char* folder;
        const char* file;  // the save's game path
        const char* name;  // the file's name in the folder
    };
    for (const Case& c :
         {Case{"save", "SAVE\\s.sav", "s.sav"}, Case{"game/replays", "game\\replays\\battle1", "battle1"},
          Case{".", "options.sav", "options.sav"}})
    {
        SCOPED_TRACE(c.file);
        hbtest::TempWorkDir dir;
        const auto folder = dir.Path() / c.folder;
        const std::string n = c.name;
        const auto write = [&](const std::string& name, const std::string& text)
        { dir.Write((std::filesystem::path(c.folder) / name).string(), text); };
        write(n, "old");
        write(n + ".hbtmp-a1B2c3", "cut short");
        write(n + ".hbtmp-ZZZZZZ", "cut short too");
        const std::vector<std::string> others = {
            n + ".backup",
            n + ".old123",
            n + ".second",
            n + ".final2",
            n + ".a1B2c3",
            n + ".XXXXXX",
            n + ".hbtmp-a1B2c",
            n + ".hbtmp-a1B2c34",
            n + ".hbtmp-a1-2c3",
            n + ".hbtmp-a1B2c3.x",
            n + "hbtmp-a1B2c3",
            n + ".hbtmp_a1B2c3",
            n + ".HBTMP-a1B2c3",
            n + "x.hbtmp-a1B2c3",
            "x" + n + ".hbtmp-a1B2c3",
            ".hbtmp-a1B2c3",
            "other.sav.hbtmp-a1B2c3",
        };
        for (const std::string& name : others) write(name, "not ours");
        std::filesystem::create_directory(folder / (n + ".hbtmp-folder"));
        std::filesystem::create_symlink(n, folder / (n + ".hbtmp-linkto"));
        write(n + ".hbtmp-Q9q9Q9", "written now");
        {
            // Held as a save under way holds its temporary; another program
            // writes a file of the old pattern's form, unlocked.
            const int fd = ::open((folder / (n + ".hbtmp-Q9q9Q9")).c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
            std::ofstream beingWritten(folder / (n + ".part01"), std::ios::binary);
            beingWritten << "half";
            beingWritten.flush();
            ASSERT_TRUE(sys::WriteFileReplacing(c.file, "new", 3));
            beingWritten << " more";
            ::close(fd);
        }
        EXPECT_EQ(Slurp(folder / n), "new");
        std::vector<std::string> expected = others;
        expected.insert(expected.end(),
                        {n, n + ".hbtmp-Q9q9Q9", n + ".hbtmp-folder", n + ".hbtmp-linkto", n + ".part01"});
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Names(folder), expected);
        for (const std::string& name : others) EXPECT_EQ(Slurp(folder / name), "not ours") << name;
        EXPECT_EQ(Slurp(folder / (n + ".hbtmp-Q9q9Q9")), "written now");
        EXPECT_EQ(Slurp(folder / (n + ".part01")), "half more");

        // No longer held: the next save removes it.
        ASSERT_TRUE(sys::WriteFileReplacing(c.file, "newer", 5));
        EXPECT_FALSE(std::filesystem::exists(folder / (n + ".hbtmp-Q9q9Q9")));
        EXPECT_TRUE(std::filesystem::exists(folder / (n + ".backup")));
    }
}

// The temporary a save writes carries the marker the clean-ups look for.
TEST(SysFile, ASavesTemporaryIsNamedWithTheMarker)
{
    hbtest::TempWorkDir dir;
    dir.Write("save/game.sav", "old");
    std::vector<std::string> during;
    SyncHook hook(
        [&](int fd)
        {
            struct stat st = {};
            if (::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) during = Names(dir.Path() / "save");
            return true;
        });
    ASSERT_TRUE(sys::WriteFileReplacing("save\\game.sav", "new", 3));
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during[0], "game.sav");
    EXPECT_EQ(during[1].size(), std::string("game.sav.hbtmp-").size() + 6) << during[1];
    EXPECT_EQ(during[1].rfind("game.sav.hbtmp-", 0), 0u) << during[1];
}

// The start-up's sweep of a folder the program writes: every marked temporary
// no save holds goes, whatever file it was for (files that are never saved
// again keep none); everything else stays, and links to folders are not followed.
TEST(SysFile, TheSweepOfAFolderRemovesOnlyStaleMarkedTemporaries)
{
    hbtest::TempWorkDir dir;
    const std::vector<std::string> stale = {
        "game/save/custombattles/Mine.scn.hbtmp-a1B2c3", "game/save/operations/op.sav.hbtmp-000000",
        "game/replays/battle1.hbtmp-zzzzzz", "game/battles/new.scn.hbtmp-Q1w2E3"};
    const std::vector<std::string> kept = {
        "game/save/custombattles/Mine.scn",   "game/save/custombattles/Mine.scn.a1B2c3",
        "game/save/operations/op.sav.backup", "game/save/operations/op.sav.old123",
        "game/replays/battle1.second",        "game/replays/battle1.final2",
        "game/replays/battle1.hbtmp-a1B2c",   "game/replays/battle1.hbtmp-a1B2c3.x",
        "game/replays/battle1.hbtmp-a1_2c3",  "outside/w.cov.hbtmp-a1B2c3",
        "game/battles/live.scn.hbtmp-L0ck3d"};
    for (const std::string& name : stale) dir.Write(name, "cut short");
    for (const std::string& name : kept) dir.Write(name, "keep");
    std::filesystem::create_directory_symlink(dir.Path() / "outside", dir.Path() / "game/link");
    const int fd = ::open((dir.Path() / "game/battles/live.scn.hbtmp-L0ck3d").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    // Without its subfolders a folder's own sweep leaves theirs.
    EXPECT_EQ(sys::RemoveStaleTemporaries("GAME", false), 0);
    for (const std::string& name : stale) EXPECT_TRUE(std::filesystem::exists(dir.Path() / name)) << name;

    EXPECT_EQ(sys::RemoveStaleTemporaries("Game", true), static_cast<int>(stale.size()));
    ::close(fd);
    for (const std::string& name : stale) EXPECT_FALSE(std::filesystem::exists(dir.Path() / name)) << name;
    for (const std::string& name : kept) EXPECT_EQ(Slurp(dir.Path() / name), "keep") << name;
    // The working folder itself, by either name.
    dir.Write("options.sav.backup", "keep");
    dir.Write("options.sav.hbtmp-r00t00", "cut short");
    EXPECT_EQ(sys::RemoveStaleTemporaries(".", false), 1);
    dir.Write("options.sav.hbtmp-r00t01", "cut short");
    EXPECT_EQ(sys::RemoveStaleTemporaries("", false), 1);
    EXPECT_EQ(Slurp(dir.Path() / "options.sav.backup"), "keep");
    // A folder that does not exist has nothing to sweep.
    EXPECT_EQ(sys::RemoveStaleTemporaries("nofolder", true), 0);
}

// A start-up's sweep racing saves of another running copy of the program:
// every save still renames a whole file, none fails for a temporary swept
// from under it, and none is left behind.
TEST(SysFile, TheSweepNeverTakesATemporaryASaveWrites)
{
    hbtest::TempWorkDir dir;
    dir.Write("options.sav", "old");
    SyncHook hook([](int) { return true; });
    const std::string a(100000, 'a'), b(50000, 'b');
    std::atomic<bool> failed{false}, done{false};
    auto writer = [&](const std::string& text)
    {
        for (int i = 0; i < 60; ++i)
            if (!sys::WriteFileReplacing("options.sav", text.data(), text.size())) failed = true;
    };
    int sweeps = 0;
    {
        std::jthread sweeper(
            [&]
            {
                while (!done)
                {
                    sys::RemoveStaleTemporaries(".", false);
                    ++sweeps;
                }
            });
        {
            std::jthread first(writer, std::cref(a)), second(writer, std::cref(b));
        }
        done = true;
    }
    EXPECT_FALSE(failed);
    EXPECT_GT(sweeps, 0);
    const std::string last = Slurp(dir.Path() / "options.sav");
    EXPECT_TRUE(last == a || last == b);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"options.sav"});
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
