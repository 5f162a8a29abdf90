// The world-file container and the environment's load life cycle, headless.
#include "env/world/world_file.h"

#include <gtest/gtest.h>

#include "env/world/land_system.h"
#include "env/world/terrain_logic_grid.h"
#include "support/test_env.h"
#include "view/environment.h"
#include "view/scenery.h"
#include "view/world_support.h"

namespace
{
using worldtest::Bytes;
using worldtest::DebugLines;
using worldtest::HeadlessEnvironment;

// WorldFileVersion is program-wide and never reset by loads: each test puts it back.
class WorldFile : public testing::Test
{
protected:
    void SetUp() override { savedVersion_ = WorldFileVersion; }
    void TearDown() override { WorldFileVersion = savedVersion_; }
    bool Load(const Bytes& file)
    {
        // The file is written with forward slashes and loaded with backslashes, so a load through
        // here also needs backslashes taken as folder separators.
        dir_.Write("models/world/t.wld", file.Str());
        return LoadEnvironment("models\\world\\t.wld");
    }
    hbtest::TempWorkDir dir_;
    // Declared after dir_ and so destroyed before it: the environment shuts down while the folder
    // it loaded from still exists.
    HeadlessEnvironment env_;

private:
    std::int32_t savedVersion_ = -1;
};

TEST_F(WorldFile, HeaderAndEndLoadWithAnEmptyLand)
{
    DebugLines lines;
    EXPECT_TRUE(Load(Bytes().Header(1).End()));
    EXPECT_FALSE(env_.Objects().land->Loaded());
    EXPECT_EQ(WorldFileVersion, 1);
    EXPECT_EQ(lines.text,
              "LoadEnvironment: Enter\n"
              "LoadEnvironment() - Loading file: models\\world\\t.wld\n"
              "LoadEnvironment() - Ready to parse World file.\n"
              "Read Header from WLD file. Version 1 found.\n");
}

TEST_F(WorldFile, EndOfFileBeforeChunk12FailsWithoutHanging)
{
    EXPECT_FALSE(Load(Bytes().Header(1)));
    // The bare type 12 without its trailing int32 is cut too.
    EXPECT_FALSE(Load(Bytes().Header(1).I(12)));
}

TEST_F(WorldFile, UnknownChunkIsReportedAndSkippedBySize)
{
    DebugLines lines;
    // 20 bytes after the size; then a chunk 2 and a chunk 4 skipped silently.
    Bytes f;
    f.Header(1).I(7).I(20).Zero(20).I(2).I(8).Zero(8).I(4).I(4).I(0).End();
    EXPECT_TRUE(Load(f));
    EXPECT_NE(lines.text.find("Got Unknown chunk: Type 7, size 20\n"), std::string::npos);
    EXPECT_EQ(lines.text.find("Type 2"), std::string::npos);
    EXPECT_EQ(lines.text.find("Type 4"), std::string::npos);
}

TEST_F(WorldFile, OwnersNotYetBuiltAreSkippedWithOneLine)
{
    SetWorldChunkReader(19, {});  // as before the trees' owner exists
    DebugLines lines;
    Bytes f;
    // A chunk's size takes in its end marker: five 4-byte values, 20 bytes, and the 4-byte marker
    // make the 24 reported.
    f.Header(1).Chunk(19, Bytes().I(1).F(5).F(5).I(0).I(0)).End();
    EXPECT_TRUE(Load(f));
    EXPECT_NE(lines.text.find("no reader for chunk 19 yet, skipped 24 bytes\n"), std::string::npos);
}

TEST_F(WorldFile, VersionSurvivesALaterOldHeader)
{
    ASSERT_TRUE(Load(Bytes().Header(1).End()));
    DebugLines lines;
    // Old header: version 5, second int 1, 2048 reserved bytes, no marker.
    EXPECT_TRUE(Load(Bytes().I(0).I(2056).I(5).I(1).Zero(2048).End()));
    // The first load left 1 and the old header's 5 is only logged, so this need not be the version
    // of the file loaded last.
    EXPECT_EQ(WorldFileVersion, 1);
    EXPECT_NE(lines.text.find("Read OLD Header from WLD file. Version 5 found.\n"), std::string::npos);
}

TEST_F(WorldFile, OldHeaderBodyMustHoldItsFields)
{
    struct Row
    {
        const char* what;
        std::int32_t second, size;
        bool ok;
    };
    // Second int 1: 2048 reserved bytes follow; anything else: two more int32 first.
    for (const Row& r : {Row{"plain", 1, 2056, true}, Row{"two more ints", 0, 2064, true},
                         Row{"two more ints missing", 0, 2056, false}, Row{"reserved cut", 1, 2052, false}})
    {
        Bytes f;
        // The zeros fill the chunk to its stated size, less the 8 bytes of the two int32 before
        // them, so only the fields can fall short. With second int 0 the body needs 8 + 8 + 2048 =
        // 2064 bytes; 2056 is 8 too few.
        f.I(0).I(r.size).I(5).I(r.second).Zero(static_cast<std::size_t>(r.size) - 8).End();
        EXPECT_EQ(Load(f), r.ok) << r.what;
    }
}

TEST_F(WorldFile, SizesThatWouldSeekBackOrOffTheFileFail)
{
    struct Row
    {
        const char* what;
        std::int32_t size;
    };
    // The chunk's type is at 2064, its size at 2068, its body at 2072. A size of -8 would lead
    // from 2072 back to 2064, to the same chunk again; 3 has no room for the 4-byte marker;
    // 0x7FFFFFFF added to the offset no longer fits a signed 32-bit number.
    for (const Row& r : {Row{"negative", -8}, Row{"below the marker", 3}, Row{"past the file", 4000},
                         Row{"huge", 0x7FFFFFFF}})
    {
        DebugLines lines;
        Bytes f;
        f.Header(1).I(7).I(r.size).Zero(8).End();
        EXPECT_FALSE(Load(f)) << r.what;
        EXPECT_NE(lines.text.find("bad chunk: Type 7 at offset 2064"), std::string::npos)
            << r.what << lines.text;
    }
}

TEST_F(WorldFile, AReaderThatOverrunsItsChunkFailsTheLoad)
{
    // A grid body claiming 2 x 2 cells (36 bytes) in a chunk sized for 20.
    Bytes f;
    // The size of 24 is 20 bytes of body and 4 in the marker's place. The 16 zero bytes after them
    // are enough for all four cells, so running out of file cannot be what fails the load.
    f.Header(1).I(13).I(24).I(2).I(2).F(0).F(0).F(0).I(14).Zero(16).End();
    DebugLines lines;
    EXPECT_FALSE(Load(f));
    EXPECT_NE(lines.text.find("bad chunk: Type 13 at offset 2064"), std::string::npos);
    EXPECT_EQ(env_.Objects().logicGrid->Width(), 0);
}

TEST_F(WorldFile, AnyReaderThatReadsIntoTheEndMarkerFailsTheLoad)
{
    // A reader that takes 8 bytes from a 4-byte body has eaten the marker.
    SetWorldChunkReader(40, [](FileStream& s, std::int64_t) { return s.Seek(8, 1); });
    hbtest::OnExit forget([] { SetWorldChunkReader(40, {}); });
    Bytes f;
    // Body and marker make a size of 8, so the reader goes from 2072 to 2080, exactly the chunk's
    // end, and its Seek succeeds. Only a limit at the marker's start, 2076, tells that it went too
    // far.
    f.Header(1).Chunk(40, Bytes().I(0)).End();
    DebugLines lines;
    EXPECT_FALSE(Load(f));
    EXPECT_NE(lines.text.find("bad chunk: Type 40 at offset 2064 (body read past its chunk)"),
              std::string::npos)
        << lines.text;
}

TEST_F(WorldFile, ReadersAreResynchronisedToTheChunkSize)
{
    // A grid chunk with 8 spare bytes before its marker: the next chunk is still found.
    Bytes grid;
    grid.I(1).I(1).F(0).F(0).F(0).I(7).Zero(8);
    Bytes f;
    // The marker comes after the spare bytes, so the loader has to move on by the chunk's size,
    // not from where the reader stopped, to meet chunk 19.
    f.Header(1).Chunk(13, grid).Chunk(19, Bytes().I(0)).End();
    DebugLines lines;
    EXPECT_TRUE(Load(f));
    EXPECT_NE(lines.text.find("chunk 13 left 8 bytes unread"), std::string::npos);
    EXPECT_EQ(env_.Objects().logicGrid->GetCell(0, 0)[0], 7);
}

TEST_F(WorldFile, FileStreamBasics)
{
    dir_.Write("a.bin", std::string("\x01\x00\x00\x00\x02\x00\x00\x00", 8));
    FileStream s("a.bin", "rb");
    ASSERT_NE(s.GetFile(), nullptr);
    EXPECT_EQ(s.Size(), 8);
    std::int32_t v = 0;
    EXPECT_TRUE(s.ReadInt(v));
    EXPECT_EQ(v, 1);
    EXPECT_EQ(s.Tell(), 4);
    // The stream is at 4, so five back is before the start; 9 is past the 8 bytes.
    EXPECT_FALSE(s.Seek(-5, 1));
    EXPECT_FALSE(s.Seek(9, 0));
    EXPECT_TRUE(s.Seek(4, 0));
    EXPECT_TRUE(s.ReadInt(v));
    EXPECT_EQ(v, 2);
    EXPECT_FALSE(s.ReadInt(v));
    s.Close();
    s.Close();
    EXPECT_EQ(s.GetFile(), nullptr);
    EXPECT_EQ(FileStream(std::string(300, 'a'), "rb").GetFile(), nullptr);
    // 299 characters is the longest path kept.
    const std::string longest = std::string(200, 'd') + "/" + std::string(98, 'f');
    // Split over a folder because common file systems take no single name longer than 255 bytes:
    // 200 + 1 + 98 = 299.
    dir_.Write(longest, "x");
    FileStream l(longest, "rb");
    EXPECT_NE(l.GetFile(), nullptr);
    EXPECT_EQ(l.GetPath(), longest);
}

TEST(Environment, LoadBeforeStartUpFailsAndOpensNothing)
{
    ShutdownEnvironmentSystem();
    DebugLines lines;
    EXPECT_FALSE(LoadEnvironment("models\\world\\none.wld"));
    EXPECT_EQ(lines.text,
              "LoadEnvironment: Enter\n"
              "LoadEnvironment(): EnvLib_LandSystem was NULL. Make sure you initialized the environment "
              "system.\n");
}

TEST(Environment, MissingFileIsReported)
{
    hbtest::TempWorkDir dir;
    HeadlessEnvironment env;
    DebugLines lines;
    EXPECT_FALSE(LoadEnvironment("models\\world\\none.wld"));
    EXPECT_NE(lines.text.find("LoadEnvironment() - Error opening file.\n"), std::string::npos);
}

TEST(Environment, PontDuHocHidesTheSkirtByItsExactName)
{
    hbtest::TempWorkDir dir;
    HeadlessEnvironment env;
    SkirtClass skirt;
    SetEnvironmentSkirt(&skirt);
    // Declared after skirt, so it runs before skirt is destroyed and the environment is not left
    // with a dangling pointer.
    hbtest::OnExit forget([] { SetEnvironmentSkirt(nullptr); });
    // The folder holds no such file, so the result is not checked: the skirt is hidden or shown by
    // the path, even when the load fails.
    LoadEnvironment("models\\world\\Pont du Hoc.wld");
    EXPECT_TRUE(skirt.IsHidden());
    LoadEnvironment("models\\world\\PONT DU HOC.wld");
    EXPECT_FALSE(skirt.IsHidden());
}

TEST(Environment, HeadlessObjectsAndShutdown)
{
    {
        HeadlessEnvironment env;
        const EnvironmentObjects o = env.Objects();
        EXPECT_NE(o.land, nullptr);
        EXPECT_NE(o.logicGrid, nullptr);
        EXPECT_NE(o.textureManager, nullptr);
        EXPECT_EQ(o.sky, nullptr);
        EXPECT_TRUE(HasWorldChunkReader(25));
        EXPECT_TRUE(HasWorldChunkReader(13));
    }
    // The block's end ran the shutdown. The objects are asked for afresh, since a copy taken
    // earlier would keep its old pointers.
    EnvironmentObjects o;
    GetEnvironmentObjects(o);
    EXPECT_EQ(o.land, nullptr);
    EXPECT_FALSE(HasWorldChunkReader(25));
}

}  // namespace
