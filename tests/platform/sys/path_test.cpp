#include "platform/sys/path.h"
#include "platform/sys/file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "support/test_env.h"

namespace
{

TEST(SysPath, ResolvesBackslashesAndCaseUnderWorkingFolder)
{
    hbtest::TempWorkDir dir;
    dir.Write("Data/Base/Mini_data.txt", "abc");
    EXPECT_EQ(sys::ResolvePath("Data\\Base\\Mini_data.txt"), "Data/Base/Mini_data.txt");
    EXPECT_EQ(sys::ResolvePath("data\\base\\MINI_DATA.TXT"), "Data/Base/Mini_data.txt");
    EXPECT_EQ(sys::ResolvePath("DATA/base\\mini_data.txt"), "Data/Base/Mini_data.txt");
    // A missing tail keeps the existing part's spelling and the rest as written.
    EXPECT_EQ(sys::ResolvePath("data\\base\\New\\File.sav"), "Data/Base/New/File.sav");

    std::FILE* a = sys::OpenFile("Data\\Base\\Mini_data.txt", "rb");
    std::FILE* b = sys::OpenFile("data\\base\\MINI_DATA.TXT", "rb");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::fclose(a);
    std::fclose(b);
    EXPECT_EQ(sys::FileSize("data\\BASE\\mini_data.TXT"), 3);
    EXPECT_EQ(sys::FileSize("data\\base\\none.txt"), -1);
    EXPECT_EQ(sys::FileSize("data\\base"), -1);
    EXPECT_EQ(sys::OpenFile("data\\base", "rb"), nullptr);
}

// A folder last changed this long ago: what is read of it can be kept.
void MakeOld(const std::filesystem::path& folder)
{
    std::filesystem::last_write_time(
        folder, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(30));
}

TEST(SysPath, EachFolderIsReadOnceWhileItStaysAsItWas)
{
    hbtest::TempWorkDir dir;
    dir.Write("Textures/Sky/Clouds.bmp", "x");
    for (const char* folder : {"Textures/Sky", "Textures", "."}) MakeOld(dir.Path() / folder);
    sys::ForgetFolderListings();
    const std::uint64_t before = sys::FolderReads();
    // Found, found in another case, and missing (a search through a list of folders).
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_EQ(sys::ResolvePath("textures\\sky\\CLOUDS.bmp"), "Textures/Sky/Clouds.bmp");
        EXPECT_EQ(sys::ResolvePath("Textures\\Sky\\Clouds_MIP2.bmp"), "Textures/Sky/Clouds_MIP2.bmp");
        EXPECT_EQ(sys::FileSize("textures\\sky\\cloudsMASK.bmp"), -1);
    }
    EXPECT_EQ(sys::FolderReads() - before, 3u) << "the working folder, Textures and Textures/Sky";

    // Changed from outside: read again, and the new name is seen.
    dir.Write("Textures/Sky/Rain.bmp", "y");
    EXPECT_EQ(sys::ResolvePath("TEXTURES\\SKY\\rain.BMP"), "Textures/Sky/Rain.bmp");
    EXPECT_EQ(sys::FolderReads() - before, 4u);
    std::filesystem::remove(dir.Path() / "Textures/Sky/Clouds.bmp");
    EXPECT_EQ(sys::FileSize("textures\\sky\\clouds.bmp"), -1);

    // Just changed: names found are answered from what was read, a name not
    // found is looked for again (it may have come under the same time stamp).
    dir.Write("Textures/Sky/Snow.bmp", "z");
    EXPECT_EQ(sys::ResolvePath("textures\\sky\\snow.bmp"), "Textures/Sky/Snow.bmp");
    const std::uint64_t read = sys::FolderReads();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(sys::ResolvePath("textures\\sky\\SNOW.bmp"), "Textures/Sky/Snow.bmp");
    EXPECT_EQ(sys::FolderReads(), read);
    EXPECT_EQ(sys::FileSize("textures\\sky\\hail.bmp"), -1);
    EXPECT_EQ(sys::FolderReads(), read + 1);
}

TEST(SysPath, FilesTheGameWritesAreFoundAtOnce)
{
    hbtest::TempWorkDir dir;
    dir.Write("Saves/Old.sav", "x");
    MakeOld(dir.Path() / "Saves");
    EXPECT_EQ(sys::ResolvePath("saves\\new.sav"), "Saves/new.sav");  // not there yet

    const char bytes[3] = {1, 2, 3};
    ASSERT_TRUE(sys::WriteFileReplacing("Saves\\New.sav", bytes, 3));
    EXPECT_EQ(sys::ResolvePath("saves\\NEW.SAV"), "Saves/New.sav");
    std::FILE* f = sys::OpenFile("Saves\\Log.txt", "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(sys::FileSize("SAVES\\log.TXT"), 0);
    ASSERT_TRUE(sys::MakeFolders("Saves\\Campaign"));
    EXPECT_EQ(sys::ResolvePath("saves\\CAMPAIGN\\x"), "Saves/Campaign/x");
    ASSERT_TRUE(sys::RemoveFile("saves\\new.sav"));
    EXPECT_EQ(sys::FileSize("Saves\\New.sav"), -1);
    EXPECT_EQ(sys::ResolvePath("saves\\old.SAV"), "Saves/Old.sav");

    // The game's own write is the folder's latest change: what is read with it
    // is kept, and names it lacks are not looked for again.
    ASSERT_TRUE(sys::WriteFileReplacing("Saves\\Other.sav", bytes, 3));
    const std::uint64_t read = sys::FolderReads();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(sys::FileSize("saves\\missing.sav"), -1);
    EXPECT_EQ(sys::ResolvePath("saves\\OTHER.sav"), "Saves/Other.sav");
    EXPECT_EQ(sys::FolderReads(), read);
}

// The same relative path names other folders from other working folders.
TEST(SysPath, ListingsBelongToFoldersNotToTheirNames)
{
    hbtest::TempWorkDir first;
    first.Write("Maps/Alpha.wld", "x");
    MakeOld(first.Path() / "Maps");
    EXPECT_EQ(sys::ResolvePath("maps\\alpha.wld"), "Maps/Alpha.wld");
    {
        hbtest::TempWorkDir second;
        second.Write("maps/BETA.wld", "x");
        MakeOld(second.Path() / "maps");
        EXPECT_EQ(sys::ResolvePath("Maps\\Beta.wld"), "maps/BETA.wld");
        EXPECT_EQ(sys::ResolvePath("maps\\alpha.wld"), "maps/alpha.wld");
    }
}

TEST(SysPath, PatternMatching)
{
    struct Case
    {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.scn", "Town.SCN", true}, {"*.scn", "town.scn.bak", false},    {"*.", "README", true},
        {"*.", "a.txt", false},      {"music*.wav", "Music01.wav", true}, {"music*.wav", "amusic.wav", false},
        {"?.txt", "a.txt", true},    {"?.txt", "ab.txt", false},          {"*", "anything.x", true},
        {"a*b*c", "aXXbYYc", true},  {"a*b*c", "aXXbYY", false},          {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sys::MatchPattern(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(SysPath, FindFilesListsMatchingFilesSortedWithoutRegardToCase)
{
    hbtest::TempWorkDir dir;
    for (const char* name : {"b.scn", "A.SCN", "a.scn", "C.scn", "_x.scn", "a.ext"})
        dir.Write(std::string("game/battles/") + name, "");
    dir.Write("game/battles/sub.scn/x", "");  // a folder named like a match is not a file
    EXPECT_EQ(sys::FindFiles("Game\\Battles\\*.scn"),
              (std::vector<std::string>{"_x.scn", "A.SCN", "a.scn", "b.scn", "C.scn"}));
    EXPECT_TRUE(sys::FindFiles("nowhere\\*.scn").empty());
}

TEST(SysPath, NamesWithoutExtensionListFoldersToo)
{
    hbtest::TempWorkDir dir;
    // Operation folders, each holding its scenario, as the selection screen looks for them.
    dir.Write("game/operations/Overlord/Overlord.scn", "");
    dir.Write("game/operations/cobra/cobra.scn", "");
    dir.Write("game/operations/Bagration/x", "");
    dir.Write("game/operations/old.bak/old.scn", "");  // a dot: not a name without an extension
    dir.Write("game/operations/readme", "");
    dir.Write("game/operations/notes.txt", "");
    EXPECT_EQ(sys::FindFiles("game\\operations\\*."),
              (std::vector<std::string>{"Bagration", "cobra", "Overlord", "readme"}));
    // Other patterns list files only.
    EXPECT_EQ(sys::FindFiles("game\\operations\\*"), (std::vector<std::string>{"notes.txt", "readme"}));
}

TEST(SysPath, PlainNames)
{
    struct Case
    {
        const char* name;
        bool folder;
        bool ok;
    } cases[] = {
        {"town.scn", false, true},   {"My Battle", false, true}, {"", false, false},
        {"..", false, false},        {"a..b", false, false},     {"a/b", false, false},
        {"a\\b", false, false},      {"C:x", false, false},      {"Ops\\", true, true},
        {"Ops\\", false, false},     {"Ops\\\\", true, false},   {"\\", true, false},
        {"tab\tname", false, false}, {".hidden", false, true},
    };
    for (const Case& c : cases) EXPECT_EQ(sys::IsPlainName(c.name, c.folder), c.ok) << '"' << c.name << '"';
    EXPECT_TRUE(sys::IsPlainName(std::string(64, 'a')));
    EXPECT_FALSE(sys::IsPlainName(std::string(65, 'a')));
}

}  // namespace
